/*
 * Checks keys that hold a vector or a rotation against their byte records, their undo steps and
 * their reset. The record tests build the expected bytes by hand with ByteWriter, compare them
 * with what Store captured, then pass them to Load, which gives 0 on success or the cause of the
 * archive exception. ValueKeyTest turns animation time in seconds off before each test, and the
 * expected records hold key times just as they were set.
 */
#include "scene/CVectorKeyFrame.h"

#include <gtest/gtest.h>

#include <limits>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "scene/CRotationKeyFrame.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

class ValueKeyTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
};

// The base key's record for a key at time t with default flags.
ByteWriter& BaseKey(ByteWriter& w, double t) {
    // Returns the writer it was given, so a test can chain the fields of its own key type straight
    // after the base part.
    return w.U32(2).F64(0).F64(0).U32(0xE).F64(t).F64(t);
}

} // namespace

TEST_F(ValueKeyTest, VectorAndTranslationRecords) {
    CTranslationKeyFrame key(CVector(1.5, -2, 8));
    key.SetTimes(6);
    key.SetReserved(-3);
    key.SetReserved2(41);
    Bytes stored = Store([&](KTArchive& ar) { key.Serialize(ar); });
    ByteWriter expected;
    // The translation key puts its own version word before the vector key's record, so two words
    // stand here where the bare CVectorKeyFrame record below starts with one.
    expected.U32(1).U32(1);
    BaseKey(expected, 6).U32(1).F64(1.5).F64(-2).F64(8).I32(-3).I32(41);
    EXPECT_EQ(stored, expected.bytes());

    CTranslationKeyFrame back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetValue(), CVector(1.5, -2, 8));
    EXPECT_EQ(back.GetStartTime(), 6.0);
    EXPECT_EQ(back.GetReserved(), -3);
    EXPECT_EQ(back.GetReserved2(), 41);

    // A component stored as not-a-number loads as 0.
    ByteWriter nan;
    nan.U32(1);
    BaseKey(nan, 0).U32(1).F64(1).F64(std::numeric_limits<double>::quiet_NaN()).F64(3).I32(0);
    CVectorKeyFrame repaired;
    ASSERT_EQ(Load(nan.bytes(), [&](KTArchive& ar) { repaired.Serialize(ar); }), 0);
    EXPECT_EQ(repaired.GetValue(), CVector(1, 0, 3));

    // The record ends after the version word, so badSchema shows that the version is tested before
    // anything more is read.
    for (uint32_t badVersion : {0u, 2u}) {
        ByteWriter bad;
        bad.U32(badVersion);
        EXPECT_EQ(Load(bad.bytes(), [&](KTArchive& ar) { repaired.Serialize(ar); }),
                  KTArchiveException::badSchema);
    }
    ByteWriter badVector;
    badVector.U32(1);
    // The key's own version is right here; the vector inside it carries the refused version 2.
    BaseKey(badVector, 0).U32(2);
    EXPECT_EQ(Load(badVector.bytes(), [&](KTArchive& ar) { repaired.Serialize(ar); }),
              KTArchiveException::badSchema);
}

TEST_F(ValueKeyTest, RotationRecordKeepsTheMultiplier) {
    CQuaternion q(0.5, 0.5, -0.5, 0.5);
    q.multiplier = 2.0;
    CRotationKeyFrame key(q);
    key.SetTimes(3);
    key.SetReserved(9);
    Bytes stored = Store([&](KTArchive& ar) { key.Serialize(ar); });
    ByteWriter expected;
    expected.U32(1);
    // Multiplier first, then S, then V with a version word of its own, and the reserved number
    // last.
    BaseKey(expected, 3).U32(1).F64(2.0).F64(0.5).U32(1).F64(0.5).F64(-0.5).F64(0.5).I32(9);
    EXPECT_EQ(stored, expected.bytes());

    CRotationKeyFrame back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetRotation().multiplier, 2.0);
    EXPECT_EQ(back.GetRotation().S, 0.5);
    EXPECT_EQ(back.GetRotation().V, CVector(0.5, -0.5, 0.5));
    EXPECT_EQ(back.GetReserved(), 9);
}

TEST_F(ValueKeyTest, UndoOfValues) {
    Held<CVectorKeyFrame> vectorKey(CVector(1, 1, 1));
    Step([&] { vectorKey->SetValue(CVector(4, 5, 6)); });
    UndoManager::Undo();
    EXPECT_EQ(vectorKey->GetValue(), CVector(1, 1, 1));
    UndoManager::Redo();
    EXPECT_EQ(vectorKey->GetValue(), CVector(4, 5, 6));

    // An undone rotation comes back with S and V, and multiplier 1.
    CQuaternion start(0.0, 0.0, 1.0, 0.0);
    start.multiplier = 3.0;
    Held<CRotationKeyFrame> rotationKey(start);
    CQuaternion turned(0.6, 0.8, 0.0, 0.0);
    turned.multiplier = 5.0;
    Step([&] { rotationKey->SetValue(turned); });
    EXPECT_EQ(rotationKey->GetRotation().multiplier, 5.0);
    UndoManager::Undo();
    EXPECT_EQ(rotationKey->GetRotation().S, 0.0);
    EXPECT_EQ(rotationKey->GetRotation().V, CVector(0, 1, 0));
    EXPECT_EQ(rotationKey->GetRotation().multiplier, 1.0);
    UndoManager::Redo();
    EXPECT_EQ(rotationKey->GetRotation().S, 0.6);
    // Redo gives 1 and not the 5 set before, since the undo state holds no multiplier.
    EXPECT_EQ(rotationKey->GetRotation().multiplier, 1.0);

    // Key codes of the base still apply to value keys.
    Step([&] { rotationKey->SetEaseOut(2); });
    UndoManager::Undo();
    EXPECT_EQ(rotationKey->GetEaseOut(), 0.0);
}

TEST_F(ValueKeyTest, RotationResetLeavesMultiplierAndTimes) {
    CQuaternion q(0.0, 1.0, 0.0, 0.0);
    q.multiplier = 2.0;
    CRotationKeyFrame key(q);
    key.SetStartAndEnd(2, 4);
    key.SetEaseIn(1);
    key.SetReserved(5);
    key.Reset();
    // Reset gives the value of no rotation, S 1 and V 0, and clears the reserved number; the
    // multiplier, times and ease stay.
    EXPECT_EQ(key.GetRotation().S, 1.0);
    EXPECT_EQ(key.GetRotation().V, CVector(0, 0, 0));
    EXPECT_EQ(key.GetRotation().multiplier, 2.0);
    EXPECT_EQ(key.GetReserved(), 0);
    EXPECT_EQ(key.GetStartTime(), 2.0);
    EXPECT_EQ(key.GetEaseIn(), 1.0);
}
