/*
 * Checks key frames on their own, outside any list: easing and spline arithmetic, time units,
 * undo, change notifications, cloning and the stored record. The arithmetic tests work on plain
 * local keys, while the fixture tests add the undo manager and the program-wide time unit and
 * frame rate. A key takes its unit flag from the program setting when it is constructed, so tests
 * set the unit first and construct keys afterwards. Undo tests hold the key through Held and make
 * changes inside Step, since a change outside a step leaves no record.
 */
#include "scene/KTKeyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CVectorKeyFrame.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

class KeyFrameTest : public UndoTest {};

// Takes ease in first, whereas the case table below lists ease out first.
KTKeyFrame KeyWithEasing(double easeIn, double easeOut) {
    KTKeyFrame k;
    k.SetEaseIn(easeIn);
    k.SetEaseOut(easeOut);
    return k;
}

} // namespace

TEST(KTKeyFrameMath, EaseParameter) {
    struct Case {
        double easeOut, easeIn, u, expected;
    } cases[] = {
        {2, 0, 0.5, 0.125},   // u^3
        {2, 2, 0.5, 0.5},     // both: symmetric about the middle
        {2, 2, 0.25, 0.0625}, // 0.5 * 0.5^3
        {1, 1, 0.75, 0.875},  // 1 - 0.5 * 0.5^2
        {0, 2, 0.5, 0.875},   // 1 - 0.5^3
        {1e-10, 0, 0.3, 0.3}, // exactly epsilon is no easing
        {2, 1e-10, 0.3, 0.3}, // nor on the other side
        {-1, 0, 0.3, 0.3},    // negative values behave as 0
        {0, 0, 0.3, 0.3},
    };
    // A span between two keys is eased by the ease out of the earlier key and the ease in of the
    // later one, so each key gets 0 for the side that must not matter. With both set, the halves
    // are computed apart: for 1 and 1 at u = 0.75 the second half gives 1 - 0.5 * (2 * 0.25)^2 =
    // 0.875.
    for (const Case& c : cases) {
        KTKeyFrame before = KeyWithEasing(0, c.easeOut);
        KTKeyFrame after = KeyWithEasing(c.easeIn, 0);
        EXPECT_NEAR(before.EaseParameter(c.u, after), c.expected, 1e-15)
            << c.easeOut << " " << c.easeIn << " " << c.u;
    }
}

TEST(KTKeyFrameMath, SplineWeightsFollowTheFlags) {
    KTKeyFrame k;
    double w[4];
    k.GetSplineWeights(w);
    for (double x : w)
        EXPECT_EQ(x, 0.5);
    // Each weight is 0.5 * (1 - tension) * (1 ± bias) * (1 ± continuity), and the four differ only
    // in the signs. Bias 0.5 and continuity 0.25 give 0.9375, 0.1875, 0.5625 and 0.3125, all
    // different, so swapped weights would show.
    k.SetBias(0.5);
    k.SetContinuity(0.25);
    k.GetSplineWeights(w);
    EXPECT_DOUBLE_EQ(w[0], 0.5 * 1.5 * 1.25);
    EXPECT_DOUBLE_EQ(w[1], 0.5 * 0.5 * 0.75);
    EXPECT_DOUBLE_EQ(w[2], 0.5 * 1.5 * 0.75);
    EXPECT_DOUBLE_EQ(w[3], 0.5 * 0.5 * 1.25);
    // Tension 1 makes the common factor zero whatever the bias and continuity are. That the two
    // cleared flags really take bias and continuity out is only shown by the last loop, where
    // every weight is back at 0.5.
    k.ClearFlags(KTKeyFrame::kBiasInUse | KTKeyFrame::kContinuityInUse);
    k.SetTension(1.0);
    k.GetSplineWeights(w);
    for (double x : w)
        EXPECT_EQ(x, 0.0);
    // A stored tension without its flag has no effect.
    k.ClearFlags(KTKeyFrame::kTensionInUse);
    k.GetSplineWeights(w);
    for (double x : w)
        EXPECT_EQ(x, 0.5);
}

TEST(KTKeyFrameMath, ContainsTimeWithTolerance) {
    KTKeyFrame k;
    k.SetStartAndEnd(10, 12);
    // The accepted times miss the range by 0.0005 and 0.0009, the refused ones by 0.002, so the
    // tolerance must lie between these and apply at both ends.
    EXPECT_TRUE(k.ContainsTime(9.9995));
    EXPECT_TRUE(k.ContainsTime(12.0009));
    EXPECT_FALSE(k.ContainsTime(9.998));
    EXPECT_FALSE(k.ContainsTime(12.002));
}

TEST_F(KeyFrameTest, DefaultsFollowTheProgramUnit) {
    SetAnimationTimeInSeconds(false);
    EXPECT_EQ(KTKeyFrame().GetFlags(), 0xEu);
    SetAnimationTimeInSeconds(true);
    // The seconds unit adds one high bit to the default flags; the low bits 0xE are the same in
    // both units.
    EXPECT_EQ(KTKeyFrame().GetFlags(), 0x1000000Eu);
}

TEST_F(KeyFrameTest, ConvertsBetweenFramesAndSeconds) {
    SetAnimationFrameRate(12);
    SetAnimationTimeInSeconds(false);
    KTKeyFrame zero, eleven;
    eleven.SetStartAndEnd(11, 23);
    // Frames count from zero, so a frame converts as (frame + 1) / rate: (11 + 1) / 12 = 1 and (23
    // + 1) / 12 = 2. Time 0 is an exception and stays 0 in both directions, where the formula
    // would give 1/12 and, on the way back, -1.
    SetAnimationTimeInSeconds(true);
    zero.ConvertTimeUnit();
    eleven.ConvertTimeUnit();
    EXPECT_EQ(zero.GetStartTime(), 0.0);
    EXPECT_EQ(eleven.GetStartTime(), 1.0);
    EXPECT_EQ(eleven.GetEndTime(), 2.0);
    EXPECT_TRUE(eleven.GetFlags() & KTKeyFrame::kTimesInSeconds);
    // Converting again in the same unit changes nothing.
    eleven.ConvertTimeUnit();
    EXPECT_EQ(eleven.GetStartTime(), 1.0);
    SetAnimationTimeInSeconds(false);
    eleven.ConvertTimeUnit();
    zero.ConvertTimeUnit();
    EXPECT_EQ(eleven.GetStartTime(), 11.0);
    EXPECT_EQ(eleven.GetEndTime(), 23.0);
    EXPECT_EQ(zero.GetStartTime(), 0.0);
    EXPECT_FALSE(eleven.GetFlags() & KTKeyFrame::kTimesInSeconds);
}

TEST_F(KeyFrameTest, ScaleTimesByTheProgramUnit) {
    SetAnimationTimeInSeconds(false);
    KTKeyFrame k;
    k.SetStartAndEnd(0, 11);
    // In frames the scaling works on the one-based number: (0 + 1) * 2 - 1 = 1 and (11 + 1) * 2 -
    // 1 = 23. In seconds it is a plain product.
    k.ScaleTimes(2);
    EXPECT_EQ(k.GetStartTime(), 1.0);
    EXPECT_EQ(k.GetEndTime(), 23.0);
    SetAnimationTimeInSeconds(true);
    k.SetStartAndEnd(0, 1.5);
    k.ScaleTimes(2);
    EXPECT_EQ(k.GetStartTime(), 0.0);
    EXPECT_EQ(k.GetEndTime(), 3.0);
}

// Each setter alone in a step: undo restores the value from before, redo brings the new one back.
TEST_F(KeyFrameTest, UndoAndRedoOfEverySetter) {
    struct Case {
        const char* name;
        std::function<void(KTKeyFrame&)> change;
        // Cases that move both ends fold them into one number, start * 100 + end, so a single
        // comparison covers both. The initial 1 and 5 read as 105, and scaling by 3 in frames
        // gives 5 and 17, read as 517.
        std::function<double(const KTKeyFrame&)> read;
    } cases[] = {
        {"bias", [](KTKeyFrame& k) { k.SetBias(0.7); }, [](const KTKeyFrame& k) { return k.GetBias(); }},
        {"continuity", [](KTKeyFrame& k) { k.SetContinuity(-0.3); },
         [](const KTKeyFrame& k) { return k.GetContinuity(); }},
        {"tension", [](KTKeyFrame& k) { k.SetTension(0.9); },
         [](const KTKeyFrame& k) { return k.GetTension(); }},
        {"ease in", [](KTKeyFrame& k) { k.SetEaseIn(2); }, [](const KTKeyFrame& k) { return k.GetEaseIn(); }},
        {"ease out", [](KTKeyFrame& k) { k.SetEaseOut(3); },
         [](const KTKeyFrame& k) { return k.GetEaseOut(); }},
        {"start", [](KTKeyFrame& k) { k.SetStartTime(4); },
         [](const KTKeyFrame& k) { return k.GetStartTime(); }},
        {"end", [](KTKeyFrame& k) { k.SetEndTime(9); }, [](const KTKeyFrame& k) { return k.GetEndTime(); }},
        {"times", [](KTKeyFrame& k) { k.SetTimes(6); },
         [](const KTKeyFrame& k) { return k.GetStartTime() * 100 + k.GetEndTime(); }},
        {"start and end", [](KTKeyFrame& k) { k.SetStartAndEnd(2, 8); },
         [](const KTKeyFrame& k) { return k.GetStartTime() * 100 + k.GetEndTime(); }},
        {"scale", [](KTKeyFrame& k) { k.ScaleTimes(3); },
         [](const KTKeyFrame& k) { return k.GetStartTime() * 100 + k.GetEndTime(); }},
        {"set flags", [](KTKeyFrame& k) { k.SetFlags(KTKeyFrame::kConstantSpeed); },
         [](const KTKeyFrame& k) { return double(k.GetFlags()); }},
        {"clear flags", [](KTKeyFrame& k) { k.ClearFlags(KTKeyFrame::kTensionInUse); },
         [](const KTKeyFrame& k) { return double(k.GetFlags()); }},
    };
    SetAnimationTimeInSeconds(false);
    for (const Case& c : cases) {
        Held<CVectorKeyFrame> key;
        // Set outside the step, so this is the state undo has to return to and not a change of its
        // own.
        key->SetStartAndEnd(1, 5);
        const double before = c.read(*key);
        Step([&] { c.change(*key); });
        const double after = c.read(*key);
        // Without a visible change the undo and redo checks below would pass without proving
        // anything.
        ASSERT_NE(before, after) << c.name;
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(c.read(*key), before) << c.name;
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_EQ(c.read(*key), after) << c.name;
        // The second undo shows that redo left the record able to restore the old value again.
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(c.read(*key), before) << c.name;
    }
}

// A key that already recorded in a step records nothing more with the merge flag: undo restores
// only the first change unless the force-record counter was raised around the others.
TEST_F(KeyFrameTest, SeveralChangesInOneStepFollowTheMergeRule) {
    Held<CVectorKeyFrame> key;
    Step([&] {
        key->SetBias(0.2);
        key->SetBias(0.4);
        key->SetEaseIn(5);
    });
    EXPECT_EQ(m_undo.GetRecordCount(), 1);
    UndoManager::Undo();
    EXPECT_EQ(key->GetBias(), 0.0);
    EXPECT_EQ(key->GetEaseIn(), 5.0);
    // Redo brings back the state found when undo ran, hence 0.4 and not the 0.2 of the change that
    // made the record.
    UndoManager::Redo();
    EXPECT_EQ(key->GetBias(), 0.4);

    Held<CVectorKeyFrame> forced;
    Step([&] {
        // Stays alive to the end of the lambda, so it covers all three setters, including the one
        // of the subclass.
        KTUndoForceRecord force;
        forced->SetBias(0.2);
        forced->SetEaseIn(5);
        forced->SetValue(CVector(1, 2, 3));
    });
    UndoManager::Undo();
    EXPECT_EQ(forced->GetBias(), 0.0);
    EXPECT_EQ(forced->GetEaseIn(), 0.0);
    EXPECT_EQ(forced->GetValue(), CVector(0, 0, 0));
    UndoManager::Redo();
    EXPECT_EQ(forced->GetBias(), 0.2);
    EXPECT_EQ(forced->GetEaseIn(), 5.0);
    EXPECT_EQ(forced->GetValue(), CVector(1, 2, 3));

    // Outside a step nothing is recorded.
    Held<CVectorKeyFrame> loose;
    const int records = m_undo.GetRecordCount();
    loose->SetTension(1);
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    // The one reference is that of Held; an undo record holding the key would raise the count.
    EXPECT_EQ(loose->GetRefCount(), 1);
}

TEST_F(KeyFrameTest, UndoKeepsAConvertedUnit) {
    SetAnimationFrameRate(12);
    SetAnimationTimeInSeconds(false);
    Held<CVectorKeyFrame> key;
    key->SetStartAndEnd(11, 11);
    SetAnimationTimeInSeconds(true);
    Step([&] { key->ConvertTimeUnit(); });
    EXPECT_EQ(m_undo.GetRecordCount(), 1); // the flag change merged into the conversion's record
    // Undo does not bring back frame 11: the key still reads (11 + 1) / 12 = 1 second and keeps
    // the seconds flag, in agreement with the program unit set above.
    UndoManager::Undo();
    EXPECT_EQ(key->GetStartTime(), 1.0);
    EXPECT_TRUE(key->GetFlags() & KTKeyFrame::kTimesInSeconds);
}

TEST_F(KeyFrameTest, SettersNotifyWithTheirCodeAndTheKey) {
    struct Recorder : KTChangeListener {
        std::vector<int> codes;
        void* data = nullptr;
        void OnChange(KTChangeObject*, int code, void* d) override {
            codes.push_back(code);
            data = d;
        }
    } recorder;
    Held<CRotationKeyFrame> key;
    key->AddChangeListener(&recorder);
    key->SetEaseOut(1);
    key->SetStartTime(3);
    key->SetValue(CQuaternion(0.5, 0.5, 0.5, 0.5));
    // Switching to the opposite unit makes sure the conversion has work to do, whichever unit was
    // in force when the key was built.
    SetAnimationTimeInSeconds(!IsAnimationTimeInSeconds());
    key->ConvertTimeUnit();
    // Four calls give five codes because ConvertTimeUnit changes both the times and the unit flag;
    // the last two are its own.
    EXPECT_EQ(recorder.codes, (std::vector<int>{2213, 2209, 3000, 2204, 2214}));
    EXPECT_EQ(recorder.data, key.get());
    key->RemoveChangeListener(&recorder);
}

TEST_F(KeyFrameTest, ClonesCopyEveryFieldAndOnlySubclassClonesAreManaged) {
    CVectorKeyFrame original(CVector(1, 2, 3));
    original.SetStartAndEnd(4, 5);
    original.SetBias(0.25);
    original.SetEaseIn(1.5);
    original.SetReserved(77);
    KTKeyFrame* copy = original.Clone();
    ASSERT_TRUE(copy->IsKindOf(KT_RUNTIME_CLASS(CVectorKeyFrame)));
    auto* vectorCopy = static_cast<CVectorKeyFrame*>(copy);
    EXPECT_EQ(vectorCopy->GetValue(), CVector(1, 2, 3));
    EXPECT_EQ(vectorCopy->GetStartTime(), 4.0);
    EXPECT_EQ(vectorCopy->GetEndTime(), 5.0);
    EXPECT_EQ(vectorCopy->GetBias(), 0.25);
    EXPECT_EQ(vectorCopy->GetEaseIn(), 1.5);
    EXPECT_EQ(vectorCopy->GetReserved(), 77);
    EXPECT_TRUE(copy->IsUndoEnabled());
    // The clone comes without a reference held for the caller, so one has to be taken before
    // Release can bring the count to zero. The base class copy further down is not managed and is
    // deleted directly.
    copy->AddRef();
    copy->Release(); // deletes the managed copy

    KTKeyFrame base;
    KTKeyFrame* baseCopy = base.Clone();
    EXPECT_FALSE(baseCopy->IsUndoEnabled());
    delete baseCopy;
}

TEST_F(KeyFrameTest, RecordLayoutAndRoundTrip) {
    SetAnimationTimeInSeconds(false);
    KTKeyFrame k;
    k.SetEaseIn(1.25);
    k.SetEaseOut(2.5);
    k.SetFlags(KTKeyFrame::kConstantSpeed);
    k.SetStartAndEnd(3, 7);
    k.SetBias(0.5);
    k.SetTension(0.75);
    Bytes stored = Store([&](KTArchive& ar) { k.Serialize(ar); });
    // The order is version, ease in, ease out, flags, and then the end time before the start time.
    // The flags are the default 0xE with the constant speed bit added, as SetFlags adds bits and
    // keeps the others.
    EXPECT_EQ(stored, ByteWriter().U32(2).F64(1.25).F64(2.5).U32(0xF).F64(7).F64(3).bytes());

    KTKeyFrame back;
    // Given a value beforehand to show that loading resets what the record lacks, instead of
    // leaving it alone.
    back.SetContinuity(0.9);
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetEaseIn(), 1.25);
    EXPECT_EQ(back.GetEaseOut(), 2.5);
    EXPECT_EQ(back.GetFlags(), 0xFu);
    EXPECT_EQ(back.GetStartTime(), 3.0);
    EXPECT_EQ(back.GetEndTime(), 7.0);
    // Bias, continuity and tension are not stored.
    EXPECT_EQ(back.GetBias(), 0.0);
    EXPECT_EQ(back.GetContinuity(), 0.0);
    EXPECT_EQ(back.GetTension(), 0.0);
}

TEST_F(KeyFrameTest, OlderAndBadRecords) {
    // At 10 frames a second the conversion on loading is 0.5 * 10 - 1 = 4 and 1.0 * 10 - 1 = 9.
    SetAnimationFrameRate(10);
    SetAnimationTimeInSeconds(false);
    // Version 1: two ignored doubles, flags, end, start, one more ignored double; stored in seconds, so
    // loading converts 0.5 s and 1 s to frames 4 and 9.
    Bytes v1 = ByteWriter().U32(1).F64(9).F64(9).U32(0x1000000E).F64(1.0).F64(0.5).F64(9).bytes();
    KTKeyFrame k;
    // A version 1 record carries no easing, so this value must be reset to 0 by the load.
    k.SetEaseIn(3);
    ASSERT_EQ(Load(v1, [&](KTArchive& ar) { k.Serialize(ar); }), 0);
    EXPECT_EQ(k.GetEaseIn(), 0.0);
    EXPECT_EQ(k.GetEaseOut(), 0.0);
    EXPECT_EQ(k.GetStartTime(), 4.0);
    EXPECT_EQ(k.GetEndTime(), 9.0);
    // The seconds bit of the stored flags is gone, since the times now are frames.
    EXPECT_EQ(k.GetFlags(), 0xEu);

    // Nothing follows the version number, so getting badSchema and not endOfFile shows that the
    // version is refused before any field is read.
    EXPECT_EQ(Load(ByteWriter().U32(3).bytes(), [&](KTArchive& ar) { k.Serialize(ar); }),
              KTArchiveException::badSchema);
    // The record breaks off after the end time, so reading the start time fails.
    EXPECT_EQ(Load(ByteWriter().U32(2).F64(1).F64(1).U32(0).F64(1).bytes(),
                   [&](KTArchive& ar) { k.Serialize(ar); }),
              KTArchiveException::endOfFile);
    EXPECT_EQ(k.GetStartTime(), 4.0); // a cut record changes no time
}
