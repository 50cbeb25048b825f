/*
 * Checks keys that hold a whole list of control points as a shape: blending two shapes at a time,
 * making a key between two others, and storing and copying a key. The fixture builds short keys
 * whose point positions and handle lengths carry the same number, so one blend can be checked in
 * two places. Evaluation writes into a point list that the test has filled beforehand.
 */
#include "scene/CBezierKeyFrame.h"

#include <gtest/gtest.h>

#include "foundation/KTArchive.h"
#include "scene/CAnimationParameters.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// The time unit is a program-wide setting, so SetUp forces frames after the base set-up; otherwise
// a value left by another test could change how key times are read.
class ShapeKeyTest : public scenetest::UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
    // A key at t whose shape holds points at the given x positions.
    CBezierKeyFrame* AddKey(CBezierKeyFrameList& list, double t, std::initializer_list<double> xs) {
        // Undo stays suppressed for the whole build, so that making the keys is not recorded as
        // something to undo.
        KTUndoSuppressor suppress;
        CBezierKeyFrame* key = new CBezierKeyFrame;
        key->EnableUndo();
        key->SetTimes(t);
        for (double x : xs) {
            CBezierControlPoint* p = new CBezierControlPoint;
            p->EnableUndo();
            p->SetPosition({x, 0, 0});
            p->SetOutLength(x);
            key->GetShape()->AddTail(p);
        }
        list.InsertSorted(key);
        return key;
    }
    // Gives Evaluate default points to overwrite; a point it does not reach keeps its default
    // position, which the first test relies on.
    void Fill(CBezierControlPointList& points, int n) {
        KTUndoSuppressor suppress;
        for (int i = 0; i < n; ++i) {
            CBezierControlPoint* p = new CBezierControlPoint;
            p->EnableUndo();
            points.AddTail(p);
        }
    }
};

} // namespace

TEST_F(ShapeKeyTest, EvaluationBlendsAsFarAsTheShortestList) {
    CBezierKeyFrameList keys;
    AddKey(keys, 0, {0, 1, 7});
    AddKey(keys, 10, {10, 3});
    CBezierControlPointList points;
    Fill(points, 3);
    // Time 5 is halfway between the keys: the first point moves to (0 + 10) / 2 = 5 and the second
    // out length is (1 + 3) / 2 = 2.
    EXPECT_TRUE(keys.Evaluate(5, &points));
    EXPECT_EQ(points.PointAt(0)->GetPosition(), CVector(5, 0, 0));
    EXPECT_EQ(points.PointAt(1)->GetOutLength(), 2);
    EXPECT_EQ(points.PointAt(2)->GetPosition(), CVector()); // beyond the shorter key
    // The result tells whether the points changed, so a second evaluation at the same time gives
    // false.
    EXPECT_FALSE(keys.Evaluate(5, &points));
    // Past the last key its shape is held: x is 10 at time 20.
    EXPECT_TRUE(keys.Evaluate(20, &points));
    EXPECT_EQ(points.PointAt(0)->GetPosition(), CVector(10, 0, 0));
    EXPECT_FALSE(keys.Evaluate(5, static_cast<CBezierControlPointList*>(nullptr)));
    CBezierKeyFrameList empty;
    EXPECT_FALSE(empty.Evaluate(5, &points));
}

TEST_F(ShapeKeyTest, NewKeyHoldsTheShapeAtItsTime) {
    CBezierKeyFrameList keys;
    CBezierKeyFrame* first = AddKey(keys, 0, {0, 2});
    AddKey(keys, 10, {10, 4});
    {
        KTUndoSuppressor suppress;
        first->SetEaseOut(1);
    }
    CBezierKeyFrame* key = static_cast<CBezierKeyFrame*>(keys.NewKeyAt(5));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetStartTime(), 5.0);
    // The ease of 1 on the first key is not carried over to the new key.
    EXPECT_EQ(key->GetEaseOut(), 0.0);
    CBezierControlPointList points;
    Fill(points, 2);
    // The expected shape comes from evaluating the list, not from a plain midpoint, because the
    // first key's ease-out shifts the blend.
    keys.Evaluate(5, &points);
    ASSERT_EQ(key->GetShape()->GetCount(), 2);
    EXPECT_EQ(key->GetShape()->PointAt(0)->GetPosition(), points.PointAt(0)->GetPosition());
    EXPECT_EQ(key->GetShape()->PointAt(1)->GetOutLength(), points.PointAt(1)->GetOutLength());
    // The test has not inserted this key into a list, so taking and dropping a reference lets the
    // count dispose of it.
    key->AddRef();
    key->Release();
}

TEST_F(ShapeKeyTest, RecordAndCopies) {
    CBezierKeyFrameList keys;
    CBezierKeyFrame* key = AddKey(keys, 4, {1, 2});
    key->SetReserved(7);
    const Bytes bytes = Store([&](KTArchive& ar) { key->Serialize(ar); });
    // The record starts with version 1 and ends with the reserved value.
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 7u);
    CBezierKeyFrame back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetStartTime(), 4.0);
    EXPECT_EQ(back.GetReserved(), 7);
    ASSERT_EQ(back.GetShape()->GetCount(), 2);
    EXPECT_EQ(back.GetShape()->PointAt(1)->GetPosition(), CVector(2, 0, 0));
    Bytes bad = bytes;
    PutWord(bad, 0, 2);
    EXPECT_EQ(Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema);

    CBezierKeyFrame copy(*key);
    // The copy owns points of its own with equal values, so editing one key's shape leaves the
    // other alone.
    EXPECT_NE(copy.GetShape()->PointAt(0), key->GetShape()->PointAt(0));
    EXPECT_EQ(copy.GetShape()->PointAt(0)->GetPosition(), key->GetShape()->PointAt(0)->GetPosition());
}
