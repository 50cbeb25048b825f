// Interpolation of vector, translation and rotation key lists, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

using namespace scenetest;

namespace {

constexpr double kPi = 3.14159265358979323846;

class InterpolationTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
};

template <class Key, class Value>
Key* Add(CKeyFrameList& list, double start, double end, const Value& value) {
    auto* key = new Key(value);
    key->SetStartAndEnd(start, end);
    key->EnableUndo();
    list.AddTail(key);
    return key;
}

CVectorKeyFrame* AddVector(CKeyFrameList& list, double t, const CVector& v, double end = -1) {
    return Add<CVectorKeyFrame>(list, t, end < 0 ? t : end, v);
}

CTranslationKeyFrame* AddPosition(CKeyFrameList& list, double t, const CVector& v) {
    return Add<CTranslationKeyFrame>(list, t, t, v);
}

CRotationKeyFrame* AddRotation(CKeyFrameList& list, double t, const CQuaternion& q) {
    return Add<CRotationKeyFrame>(list, t, t, q);
}

CVector At(CVectorKeyFrameList& list, double t) {
    CVector v(-99, -99, -99);
    list.Evaluate(t, v);
    return v;
}

CQuaternion At(CRotationKeyFrameList& list, double t) {
    CQuaternion q;
    list.Evaluate(t, q);
    return q;
}

// A turn of the given degrees about an axis.
CQuaternion Turn(double degrees, const CVector& axis) {
    return CQuaternion(degrees * kPi / 180.0, axis);
}

void ExpectRotation(const CQuaternion& q, double degrees, const CVector& axis, const char* what) {
    CQuaternion expected = Turn(degrees, axis);
    EXPECT_NEAR(q.S, expected.S, 1e-9) << what;
    EXPECT_NEAR(q.V.x, expected.V.x, 1e-9) << what;
    EXPECT_NEAR(q.V.y, expected.V.y, 1e-9) << what;
    EXPECT_NEAR(q.V.z, expected.V.z, 1e-9) << what;
}

} // namespace

TEST_F(InterpolationTest, VectorKeysBlendLinearlyWithEasing) {
    CVectorKeyFrameList list;
    CVector untouched(7, 7, 7);
    EXPECT_FALSE(list.Evaluate(3, untouched)); // no keys: the output stays
    EXPECT_EQ(untouched, CVector(7, 7, 7));

    CVectorKeyFrame* first = AddVector(list, 0, CVector(0, 0, 0));
    CVectorKeyFrame* second = AddVector(list, 10, CVector(10, 0, 0));
    EXPECT_EQ(At(list, 2.5), CVector(2.5, 0, 0));
    EXPECT_EQ(At(list, -4), CVector(0, 0, 0));  // before the first key
    EXPECT_EQ(At(list, 13), CVector(10, 0, 0)); // after the last
    first->SetEaseOut(1);
    EXPECT_EQ(At(list, 5), CVector(2.5, 0, 0)); // u^2 at u = 0.5
    second->SetEaseIn(1);
    EXPECT_EQ(At(list, 5), CVector(5, 0, 0));      // symmetric easing passes the middle at the middle
    EXPECT_EQ(At(list, 2.5), CVector(1.25, 0, 0)); // 0.5 * (2 * 0.25)^2 * 10
    EXPECT_EQ(At(list, 7.5), CVector(8.75, 0, 0));

    // Three keys, the middle one holding until 14: the motion to the last key starts at 14.
    CVectorKeyFrameList three;
    AddVector(three, 0, CVector(0, 0, 0));
    AddVector(three, 10, CVector(0, 10, 0), 14);
    AddVector(three, 20, CVector(0, 10, 30));
    EXPECT_EQ(At(three, 5), CVector(0, 5, 0));
    EXPECT_EQ(At(three, 12), CVector(0, 10, 0));
    EXPECT_EQ(At(three, 17), CVector(0, 10, 15));
}

TEST_F(InterpolationTest, EvaluateAnswersWhetherTheValueMoved) {
    CVectorKeyFrameList list;
    AddVector(list, 0, CVector(0, 0, 0));
    AddVector(list, 10, CVector(10, 0, 0));
    CVector v;
    EXPECT_TRUE(list.Evaluate(4, v));
    EXPECT_FALSE(list.Evaluate(4, v));
    EXPECT_FALSE(list.Evaluate(4.000001, v)); // within 1e-5
    CRotationKeyFrameList rotations;
    AddRotation(rotations, 0, CQuaternion());
    AddRotation(rotations, 10, Turn(90, CVector(0, 0, 1)));
    CQuaternion q;
    EXPECT_TRUE(rotations.Evaluate(4, q));
    EXPECT_FALSE(rotations.Evaluate(4, q));
    double s = 0;
    EXPECT_TRUE(rotations.EvaluateScalar(4, s));
    EXPECT_FALSE(rotations.EvaluateScalar(4, s));
}

TEST_F(InterpolationTest, TranslationKeysAfterTheFirstAreOffsets) {
    CTranslationKeyFrameList list;
    AddPosition(list, 0, CVector(5, 0, 0));
    AddPosition(list, 10, CVector(0, 10, 0));
    EXPECT_EQ(At(list, 10), CVector(5, 10, 0));
    EXPECT_EQ(At(list, -1), CVector(5, 0, 0));
    EXPECT_EQ(At(list, 30), CVector(5, 10, 0));
    // With two keys the neighbours repeat the ends: the path is straight.
    const CVector half = At(list, 5);
    EXPECT_NEAR(half.x, 5, 1e-12);
    EXPECT_NEAR(half.y, 5, 1e-12);
}

TEST_F(InterpolationTest, TranslationSplineAndConstantSpeed) {
    CTranslationKeyFrameList list;
    AddPosition(list, 0, CVector(0, 0, 0));
    CTranslationKeyFrame* middle = AddPosition(list, 10, CVector(10, 0, 0));
    AddPosition(list, 20, CVector(20, 0, 0));
    // Leaving 10 with tangent 10, arriving at 20 with tangent 5 (its successor is itself):
    // 0.5 * 10 + 0.125 * 10 + 0.5 * 20 - 0.125 * 5.
    EXPECT_NEAR(At(list, 15).x, 15.625, 1e-12);
    EXPECT_NEAR(At(list, 5).x, 0.5 * 0 + 0.125 * 5 + 0.5 * 10 - 0.125 * 10, 1e-12);
    middle->SetFlags(KTKeyFrame::kConstantSpeed);
    EXPECT_NEAR(At(list, 15).x, 15.0, 1e-9);
    EXPECT_NEAR(At(list, 12).x, 12.0, 1e-9);
}

TEST_F(InterpolationTest, SplineThroughCollinearKeysStaysOnTheLine) {
    const CVector origin(1, -2, 3);
    const CVector direction(2, 1, -2);
    CTranslationKeyFrameList list;
    const double along[] = {0, 1, 7, 8, 20};
    const double times[] = {0, 3, 10, 11, 30};
    for (int i = 0; i < 5; ++i)
        AddPosition(list, times[i], i == 0 ? origin : direction * along[i]);
    for (double t = -2; t <= 32; t += 0.37) {
        const CVector p = At(list, t) - origin;
        CVector cross;
        CVector::CrossProduct(p, direction, cross);
        EXPECT_NEAR(cross.Length(), 0.0, 1e-9) << t;
    }
}

TEST_F(InterpolationTest, RotationKeysTurnAsTheyAreGiven) {
    const CVector z(0, 0, 1);
    struct Case {
        const char* what;
        CQuaternion to;
        bool constantSpeed;
        double degrees;
        CVector axis;
    } cases[] = {
        {"quarter turn, direct blend", Turn(90, z), true, 45, z},
        {"quarter turn, spline", Turn(90, z), false, 45, z},
        {"135 degrees, the short way", Turn(135, z), true, 67.5, z},
        // The same orientation as an eighth turn about z, given in the other hemisphere: there is no
        // correction to the shorter arc, so halfway is a turn of 157.5 degrees about -z.
        {"eighth turn given the long way, direct", CQuaternion(-std::cos(kPi / 8), 0, 0, -std::sin(kPi / 8)),
         true, 157.5, CVector(0, 0, -1)},
        {"eighth turn given the long way, spline", CQuaternion(-std::cos(kPi / 8), 0, 0, -std::sin(kPi / 8)),
         false, 157.5, CVector(0, 0, -1)},
    };
    for (const Case& c : cases) {
        CRotationKeyFrameList list;
        CRotationKeyFrame* first = AddRotation(list, 0, CQuaternion());
        AddRotation(list, 10, c.to);
        if (c.constantSpeed)
            first->SetFlags(KTKeyFrame::kConstantSpeed);
        ExpectRotation(At(list, 5), c.degrees, c.axis, c.what);
    }

    // A multiplier of 2 on the first key doubles the angle travelled by the direct blend.
    CRotationKeyFrameList doubled;
    CQuaternion identity;
    identity.multiplier = 2.0;
    AddRotation(doubled, 0, identity)->SetFlags(KTKeyFrame::kConstantSpeed);
    AddRotation(doubled, 10, Turn(90, z));
    ExpectRotation(At(doubled, 5), 90, z, "multiplier 2");

    // A key alone, or a time outside the keys, gives the key's rotation normalised.
    CRotationKeyFrameList single;
    AddRotation(single, 4, CQuaternion(2, 0, 0, 2));
    ExpectRotation(At(single, 0), 90, z, "single key");
}

// Three keys: the spline bends the axis of the first turn toward the next one while the angle grows
// with the eased parameter. With all weights 0.5 the segment's axis channels at the middle are
// 1.125 L1 - 0.0625 L3, L1 = (pi/4, z) and L3 = (pi/4, x) the logarithms of the two turns.
TEST_F(InterpolationTest, RotationSplineBendsTheAxisThroughTheNeighbours) {
    CRotationKeyFrameList list;
    AddRotation(list, 0, CQuaternion());
    const CQuaternion quarterZ = Turn(90, CVector(0, 0, 1));
    AddRotation(list, 10, quarterZ);
    AddRotation(list, 20, CQuaternion::Multiply(quarterZ, Turn(90, CVector(1, 0, 0))));
    CVector axis(-0.0625, 0, 1.125);
    axis.Normalize();
    const CQuaternion expected(std::cos(kPi / 8), std::sin(kPi / 8) * axis.x, 0, std::sin(kPi / 8) * axis.z);
    const CQuaternion q = At(list, 5);
    EXPECT_NEAR(q.S, expected.S, 1e-10);
    EXPECT_NEAR(q.V.x, expected.V.x, 1e-10);
    EXPECT_NEAR(q.V.y, expected.V.y, 1e-10);
    EXPECT_NEAR(q.V.z, expected.V.z, 1e-10);
    ExpectRotation(At(list, 10), 90, CVector(0, 0, 1), "on the middle key");
}

TEST_F(InterpolationTest, RotationScalarChannel) {
    CRotationKeyFrameList list;
    double s = -1;
    EXPECT_FALSE(list.EvaluateScalar(1, s));
    EXPECT_EQ(s, -1);
    CRotationKeyFrame* first = AddRotation(list, 0, CQuaternion(1, 0, 0, 0));
    AddRotation(list, 10, CQuaternion(0, 1, 0, 0));
    list.EvaluateScalar(5, s);
    EXPECT_NEAR(s, 0.5, 1e-12);
    list.EvaluateScalar(2.5, s);
    EXPECT_NEAR(s, 0.84375 - 0.140625 * 0.5 + 0.046875 * 0.5, 1e-12); // slow out of a repeated end key
    first->SetFlags(KTKeyFrame::kConstantSpeed);
    list.EvaluateScalar(2.5, s);
    EXPECT_NEAR(s, 0.75, 1e-9); // uniform in value
    // The scalar channel uses the plain parameter: easing has no effect on it.
    first->SetEaseOut(3);
    list.EvaluateScalar(2.5, s);
    EXPECT_NEAR(s, 0.75, 1e-9);
    list.EvaluateScalar(-3, s);
    EXPECT_EQ(s, 1.0);
}

TEST_F(InterpolationTest, WholeListEdits) {
    Held<CVectorKeyFrameList> list;
    AddVector(*list, 0, CVector(1, 2, 3));
    AddVector(*list, 10, CVector(-1, 0, 4));
    Step([&] {
        list->OffsetValues(CVector(1, 1, 1));
        list->MultiplyValues(2);
    });
    EXPECT_EQ(list->GetVectorKey(0)->GetValue(), CVector(4, 6, 8));
    EXPECT_EQ(list->GetVectorKey(1)->GetValue(), CVector(0, 2, 10));
    UndoManager::Undo(); // each key keeps the value from before the step
    EXPECT_EQ(list->GetVectorKey(0)->GetValue(), CVector(1, 2, 3));
    EXPECT_EQ(list->GetVectorKey(1)->GetValue(), CVector(-1, 0, 4));

    CRotationKeyFrameList rotations;
    AddRotation(rotations, 0, Turn(90, CVector(0, 0, 1)));
    rotations.PreMultiplyAll(Turn(90, CVector(0, 0, 1)));
    ExpectRotation(rotations.GetRotationKey(0)->GetRotation(), 180, CVector(0, 0, 1), "premultiplied");
}
