// Evaluation of a transform's key lists into its matrices, checked against matrices built in the test.
#include "scene/CTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"

using namespace scenetest;
using namespace transformtest;

namespace {

using TransformTest = TransformTestBase;

// A key holds its value from start to end, so equal times make a key of a single instant. The {0,
// 6} key below still gives its own value at time 5.
struct VectorKey {
    double start, end;
    CVector value;
};
// The axis need not have unit length: the cases pass (1, 1, 0) as it stands.
struct TurnKey {
    double start, end;
    double degrees;
    CVector axis;
};

// A new transform's lists already hold one key at time 0, so that key is removed first; otherwise
// it would take part in the evaluation. The translation flag picks the key class. In the position
// list, later keys hold offsets from the first key, while scale and shear keys hold the full
// value.
void Fill(CKeyFrameList& list, const std::vector<VectorKey>& keys, bool translation) {
    list.RemoveAllAndFree(false);
    for (const VectorKey& k : keys) {
        if (translation)
            AddKey<CTranslationKeyFrame>(list, k.start, k.end, k.value);
        else
            AddKey<CVectorKeyFrame>(list, k.start, k.end, k.value);
    }
}

// Each turn is stored as the quaternion of its own angle and axis. Unlike position keys, a later
// rotation key is not relative to the first.
void Fill(CKeyFrameList& list, const std::vector<TurnKey>& keys) {
    list.RemoveAllAndFree(false);
    for (const TurnKey& k : keys)
        AddKey<CRotationKeyFrame>(list, k.start, k.end, Turn(k.degrees, k.axis.x, k.axis.y, k.axis.z));
}

// One row gives the keys of four lists, a time and the values expected there. The expected values
// are typed in rather than computed from the keys, so the test does not repeat the evaluation it
// checks.
struct PlacementCase {
    std::string name;
    std::vector<VectorKey> position;
    std::vector<TurnKey> rotation;
    std::vector<VectorKey> scale;
    std::vector<VectorKey> shear;
    double time;
    // The values the lists give at the time, worked out by hand.
    CVector expectedPosition;
    double expectedDegrees;
    CVector expectedAxis;
    CVector expectedScale; // as the matrix takes it (0 already replaced)
    CVector expectedShear;
};

} // namespace

// Each case fills the lists of a new transform, evaluates one time and compares the matrix with a
// product built from the expected values. The order of the factors matters: position, scale,
// shear, rotation, then path position.
TEST_F(TransformTest, PlacementMatrixFollowsTheKeys) {
    const CVector z(0, 0, 1), tilted(1, 1, 0);
    // Position adds the offset key to the first: (1, 2, 3) + (4, 0, -1) = (5, 2, 2) from time 10
    // on. In the third case time 5 is inside the first position key's span, which ends at 6, so
    // the position stays (1, 2, 3), while scale x is halfway from 1 to 3, giving 2, and the turn
    // is half of 90 degrees. Times -1 and 25 take the nearest end key's values; nothing is
    // extrapolated.
    const std::vector<PlacementCase> cases = {
        {"single keys hold everywhere",
         {{0, 0, {1, 2, 3}}},
         {{0, 0, 30, tilted}},
         {{0, 0, {2, 3, 4}}},
         {{0, 0, {0.5, 0.25, -0.75}}},
         5,
         {1, 2, 3},
         30,
         tilted,
         {2, 3, 4},
         {0.5, 0.25, -0.75}},
        {"at the last key the position is the first key plus the offset",
         {{0, 0, {1, 2, 3}}, {10, 10, {4, 0, -1}}},
         {{0, 0, 0, z}, {10, 10, 90, z}},
         {{0, 0, {1, 1, 1}}, {10, 10, {3, 1, 1}}},
         {{0, 0, {0, 0, 0}}, {10, 10, {0, 0, 0.5}}},
         10,
         {5, 2, 2},
         90,
         z,
         {3, 1, 1},
         {0, 0, 0.5}},
        {"between keys: linear scale and shear, a steady turn, a held position",
         {{0, 6, {1, 2, 3}}, {10, 10, {4, 0, -1}}},
         {{0, 0, 0, z}, {10, 10, 90, z}},
         {{0, 0, {1, 1, 1}}, {10, 10, {3, 1, 1}}},
         {{0, 0, {0, 0, 0}}, {10, 10, {1, 0, 0}}},
         5,
         {1, 2, 3},
         45,
         z,
         {2, 1, 1},
         {0.5, 0, 0}},
        {"before the first key",
         {{2, 2, {1, 2, 3}}, {10, 10, {4, 0, -1}}},
         {{2, 2, 20, tilted}, {10, 10, 90, z}},
         {{2, 2, {2, 2, 2}}, {10, 10, {3, 1, 1}}},
         {{2, 2, {0.1, 0, 0}}, {10, 10, {1, 0, 0}}},
         -1,
         {1, 2, 3},
         20,
         tilted,
         {2, 2, 2},
         {0.1, 0, 0}},
        {"after the last key",
         {{2, 2, {1, 2, 3}}, {10, 10, {4, 0, -1}}},
         {{2, 2, 20, tilted}, {10, 10, 90, z}},
         {{2, 2, {2, 2, 2}}, {10, 10, {3, 1, 1}}},
         {{2, 2, {0.1, 0, 0}}, {10, 10, {1, 0, 0}}},
         25,
         {5, 2, 2},
         90,
         z,
         {3, 1, 1},
         {1, 0, 0}},
        {"a zero scale component becomes 0.00001",
         {{0, 0, {0, 0, 0}}},
         {{0, 0, 0, z}},
         {{0, 0, {0, 2, 1}}},
         {{0, 0, {0, 0, 0}}},
         0,
         {0, 0, 0},
         0,
         z,
         {0.00001, 2, 1},
         {0, 0, 0}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CTransform> t;
        Fill(*t->positionKeys, c.position, true);
        Fill(*t->rotationKeys, c.rotation);
        Fill(*t->scaleKeys, c.scale, false);
        Fill(*t->shearKeys, c.shear, false);
        // Evaluation has to follow all four fills, because it is what reads the lists and rebuilds
        // both matrices.
        t->SetTime(c.time);
        // The path list keeps its constructed key, so the last factor is a translation by zero; it
        // is written out to show where the path position enters.
        const M4 expected = Translate(c.expectedPosition.x, c.expectedPosition.y, c.expectedPosition.z) *
                            Scale(c.expectedScale.x, c.expectedScale.y, c.expectedScale.z) *
                            Shear(c.expectedShear.x, c.expectedShear.y, c.expectedShear.z) *
                            Rotate(c.expectedDegrees, c.expectedAxis.x, c.expectedAxis.y, c.expectedAxis.z) *
                            Translate(0, 0, 0);
        EXPECT_TRUE(Near(FromCMatrix(t->matrix), expected, 1e-9));
        // This also covers the zero scale case: with 0.00001 in place of 0 the matrix still has an
        // inverse.
        EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
    }
}

// After RelabelRotationList the same lists are read differently: the position is the target looked
// at, the path position is the eye, and the rotation key carries a roll angle about the line of
// sight.
TEST_F(TransformTest, PathModeAimsRollsAndPlaces) {
    struct Case {
        std::string name;
        CVector eye, target;
        double roll;
        CVector up; // the up direction the aiming uses
    };
    const CVector worldUp(0, 1, 0);
    // The last two cases look along the y axis, parallel to the usual up direction, which then
    // cannot fix the orientation. They expect (0, 0, -1) when looking down and (0, 0, 1) when
    // looking up.
    const std::vector<Case> cases = {
        {"looking at the origin from +z", {0, 0, 10}, {0, 0, 0}, 0, worldUp},
        {"oblique with a roll", {3, 4, 5}, {-1, 2, 0}, 0.7, worldUp},
        {"rolled the other way", {-2, 1, 8}, {1, 1, 1}, -1.2, worldUp},
        {"looking straight down", {0, 10, 0}, {0, 0, 0}, 0, {0, 0, -1}},
        {"looking straight up, rolled", {1, -10, 2}, {1, 5, 2}, 0.4, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CTransform> t;
        t->RelabelRotationList();
        Fill(*t->positionKeys, {{0, 0, c.target}}, true);
        // The roll travels in the quaternion's scalar part as a plain angle in radians, so this is
        // not a unit quaternion. The expected matrix converts it to degrees, 0.7 becoming about
        // 40.1.
        t->rotationKeys->GetRotationKey(0)->SetValue(CQuaternion(c.roll, 0, 0, 0));
        t->SetPathPosition(c.eye);
        t->SetTime(0);
        // The sight runs from the eye to the target, and its direction sets the sign of the roll.
        const CVector sight = c.target - c.eye;
        const M4 expected = Aim(c.eye, c.target, c.up) *
                            Rotate(c.roll * 180.0 / kPi, sight.x, sight.y, sight.z) *
                            Translate(c.eye.x, c.eye.y, c.eye.z);
        EXPECT_TRUE(Near(FromCMatrix(t->matrix), expected, 1e-9));
        EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
        EXPECT_FALSE(t->IsMatrixSingular());
    }

    // The camera on the +z axis: third row (0, 0, 1), fourth row the eye.
    Held<CTransform> camera;
    camera->RelabelRotationList();
    camera->ResetRotation();
    // No roll means S = 0 here, whereas the quaternion of no turn has S = 1, which would be read
    // as a roll of one radian.
    EXPECT_EQ(camera->rotationKeys->GetRotationKey(0)->Rotation().S, 0.0);
    camera->SetPathPosition(CVector(0, 0, 10));
    camera->SetTime(0);
    // The target is still the origin, so the sight runs along -z with y up. That needs no turn,
    // and only the move to the eye remains.
    EXPECT_TRUE(Near(FromCMatrix(camera->matrix), Translate(0, 0, 10), 1e-12));

    // Looking down is the limit of looking nearly down from the +z side.
    Held<CTransform> down, nearlyDown;
    for (CTransform* t : {down.get(), nearlyDown.get()}) {
        t->RelabelRotationList();
        t->ResetRotation();
    }
    down->SetPathPosition(CVector(0, 10, 0));
    // The offset of 1e-7 over a height of 10 tilts the sight by about 1e-8 radians, enough to keep
    // it from being parallel to the up direction and far below the 1e-6 tolerance.
    nearlyDown->SetPathPosition(CVector(0, 10, 1e-7));
    down->SetTime(0);
    nearlyDown->SetTime(0);
    EXPECT_TRUE(Near(FromCMatrix(down->matrix), FromCMatrix(nearlyDown->matrix), 1e-6));
}

// When the matrix cannot be inverted, the transform reports it and leaves the last good inverse in
// place. Callers must therefore ask IsMatrixSingular before pairing the two matrices.
TEST_F(TransformTest, SingularMatrixKeepsThePreviousInverse) {
    Held<CTransform> t;
    t->RelabelRotationList();
    t->SetPathPosition(CVector(0, 0, 10));
    t->SetTime(0);
    ASSERT_FALSE(t->IsMatrixSingular());
    // A copy is needed, since the member itself is what the later evaluation might overwrite.
    const CMatrix inverse = t->inverseMatrix;
    // The target moved onto the eye by a key: the aiming has no direction.
    t->positionKeys->GetVectorKey(0)->SetValue(CVector(0, 0, 10));
    // The time has not changed, yet this call must evaluate again to pick up the edited key.
    t->SetTime(0);
    EXPECT_TRUE(t->IsMatrixSingular());
    EXPECT_FALSE(t->UpdateMatrix());
    // The tolerance of 0 asks for the old inverse itself, not one computed again with rounding.
    EXPECT_TRUE(Near(FromCMatrix(t->inverseMatrix), FromCMatrix(inverse), 0));
    EXPECT_FALSE(t->inverseMatrix.IsEqual(t->matrix));
    // Moving the target away again gives a sound pair.
    t->positionKeys->GetVectorKey(0)->SetValue(CVector(0, 0, 0));
    t->SetTime(0);
    EXPECT_FALSE(t->IsMatrixSingular());
    EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
}

TEST_F(TransformTest, NewAndCopiedTransforms) {
    Held<CTransform> t;
    // The casts give the braced list one element type; with differing pointer types the loop would
    // not compile.
    for (CKeyFrameList* list :
         {static_cast<CKeyFrameList*>(t->positionKeys), static_cast<CKeyFrameList*>(t->rotationKeys),
          static_cast<CKeyFrameList*>(t->scaleKeys), static_cast<CKeyFrameList*>(t->shearKeys),
          static_cast<CKeyFrameList*>(t->pathKeys)}) {
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->GetFirstKey()->GetStartTime(), 0.0);
        EXPECT_TRUE(list->IsUndoEnabled());
    }
    EXPECT_EQ(t->scaleKeys->GetVectorKey(0)->GetValue(), CVector(1, 1, 1));
    EXPECT_TRUE(t->IsAnimateMode());
    EXPECT_FALSE(t->IsPathMode());
    // A single key per list does not count as animation; the copy below, with two position keys,
    // does.
    EXPECT_FALSE(t->HasAnimation());
    for (double time : {0.0, 7.0, -3.0}) {
        t->SetTime(time);
        EXPECT_TRUE(Near(FromCMatrix(t->matrix), Identity(), 0));
        EXPECT_TRUE(Near(FromCMatrix(t->inverseMatrix), Identity(), 0));
    }
    // Building records nothing.
    EXPECT_EQ(m_undo.GetRecordCount(), 0);

    // A copy of a source at time 7 out of animate mode.
    t->SetTime(0);
    t->SetPosition(CVector(1, 0, 0));
    t->SetTime(10);
    // In animate mode this adds a second key at time 10 instead of changing the first. It is
    // stored as an offset, (3, 0, 0) - (1, 0, 0) = (2, 0, 0), which is the value the copy is
    // checked for.
    t->SetPosition(CVector(3, 0, 0));
    t->SetTime(7);
    t->ClearAnimateMode();
    const int records = m_undo.GetRecordCount();
    CTransform copy(*t);
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    EXPECT_EQ(copy.GetTime(), 7.0);
    EXPECT_FALSE(copy.IsAnimateMode());
    ASSERT_EQ(copy.positionKeys->GetCount(), 2);
    EXPECT_EQ(copy.positionKeys->GetVectorKey(1)->GetValue(), CVector(2, 0, 0));
    // The copy owns keys of its own, so editing one transform's keys leaves the other's alone.
    EXPECT_NE(copy.positionKeys->GetFirstKey(), t->positionKeys->GetFirstKey());
    EXPECT_EQ(copy.position, t->position);
    EXPECT_TRUE(Near(FromCMatrix(copy.matrix), FromCMatrix(t->matrix), 0));
    EXPECT_TRUE(copy.HasAnimation());
    EXPECT_EQ(copy.GetAnimationEndTime(), 10.0);
}

TEST_F(TransformTest, EvaluationNotifiesChangedValuesInOrder) {
    Held<CTransform> t;
    CodeRecorder recorder;
    t->AddChangeListener(&recorder);
    Fill(*t->positionKeys, {{0, 0, {0, 0, 0}}, {10, 10, {1, 0, 0}}}, true);
    Fill(*t->rotationKeys, {{0, 0, 0, {0, 0, 1}}, {10, 10, 90, {0, 0, 1}}});
    Fill(*t->scaleKeys, {{0, 0, {1, 1, 1}}, {10, 10, {2, 2, 2}}}, false);
    Fill(*t->shearKeys, {{0, 0, {0, 0, 0}}, {10, 10, {1, 0, 0}}}, false);
    // Codes sent while the lists were being filled are dropped, so that only those of the
    // evaluation are compared.
    recorder.codes.clear();
    t->SetTime(5);
    // Four lists move and four codes are expected. Comparing whole vectors also fails on a wrong
    // order, a repeat or an extra code, such as one for the path, whose single key does not move.
    EXPECT_EQ(recorder.codes, (std::vector<int>{3702, 3700, 3703, 3704}));
    EXPECT_TRUE(t->GetFlags() & CAnimatedObject::kChangedByEvaluation);
    // Nothing moves: no notification, the changed bit clear, the matrices rebuilt.
    recorder.codes.clear();
    // The matrix is spoiled on purpose: if evaluation skipped the rebuild when no value changed,
    // the zero matrix would remain and the inverse check would fail.
    t->matrix.SetZero();
    t->SetTime(5);
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_FALSE(t->GetFlags() & CAnimatedObject::kChangedByEvaluation);
    EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
    // The recorder is declared after the transform and so is destroyed first; it has to be taken
    // off the listener list before that.
    t->RemoveChangeListener(&recorder);
}

// A key added straight to a list, not through the transform's setters, must still get the
// transform as a listener. Undo and redo of that key then update the transform without a SetTime
// call.
TEST_F(TransformTest, KeysInsertedByOtherCodeReachTheTransform) {
    Held<CTransform> t;
    CodeRecorder recorder;
    t->AddChangeListener(&recorder);
    CVectorKeyFrame* key = AddKey<CVectorKeyFrame>(*t->scaleKeys, 10, 10, CVector(2, 2, 2));
    EXPECT_TRUE(key->GetChangeListeners().Find(static_cast<KTChangeListener*>(t.get())));
    // Undoing a key change re-evaluates the transform and passes the change on.
    t->SetTime(10);
    Step([&] { key->SetValue(CVector(4, 4, 4)); });
    // Setting a key's value does not evaluate by itself: the scale is still the one computed by
    // SetTime(10).
    EXPECT_EQ(t->scale, CVector(2, 2, 2));
    recorder.codes.clear();
    UndoManager::Undo();
    EXPECT_EQ(t->scale, CVector(2, 2, 2));
    UndoManager::Redo();
    // This is the telling check. After the undo the scale would be (2, 2, 2) even if nothing had
    // been evaluated, but (4, 4, 4) can only come from evaluating on redo.
    EXPECT_EQ(t->scale, CVector(4, 4, 4));
    EXPECT_NE(std::find(recorder.codes.begin(), recorder.codes.end(), CVectorKeyFrame::changeValue),
              recorder.codes.end());
    t->RemoveChangeListener(&recorder);
}

TEST_F(TransformTest, MatrixOperations) {
    Held<CTransform> a, b;
    a->SetMatrixTranslation(CVector(1, 2, 3));
    EXPECT_TRUE(Near(FromCMatrix(a->matrix), Translate(1, 2, 3), 0));
    EXPECT_TRUE(InverseHolds(a->matrix, a->inverseMatrix));
    b->SetMatrixEuler(30, 40, 50);
    // The angles are given in the order x, y, z, while the product has the z turn leftmost and the
    // x turn rightmost.
    EXPECT_TRUE(
        Near(FromCMatrix(b->matrix), Rotate(50, 0, 0, 1) * Rotate(40, 0, 1, 0) * Rotate(30, 1, 0, 0), 1e-12));
    EXPECT_TRUE(InverseHolds(b->matrix, b->inverseMatrix));
    a->PostMultiplyMatrices(*b);
    EXPECT_TRUE(InverseHolds(a->matrix, a->inverseMatrix));
    // Multiplying by b and then by its inverse cancels out, so a is back at its translation apart
    // from rounding.
    a->MultiplyByInverse(*b);
    EXPECT_TRUE(Near(FromCMatrix(a->matrix), Translate(1, 2, 3), 1e-12));
    a->MultiplyBy(*b);
    EXPECT_TRUE(InverseHolds(a->matrix, a->inverseMatrix));
    b->SetMatrixScale(CVector(2, 0, 4));
    EXPECT_EQ(b->matrix.m[1][1], double(0.00001f));
    // The substitute for a zero scale is a float constant. Widened to double it is slightly below
    // 0.00001, so its reciprocal is a little over 100000.
    EXPECT_EQ(b->inverseMatrix.m[1][1], 100000.00252621254);
    EXPECT_EQ(b->inverseMatrix.m[2][2], 0.25);
    b->SetMatricesIdentity();
    EXPECT_TRUE(Near(FromCMatrix(b->inverseMatrix), Identity(), 0));
}

TEST_F(TransformTest, PlaybackAfterKeyEditsAnswersAsAFreshCopy) {
    // SetTime starts loading the keys around the previous bracketing before it evaluates: after keys
    // were removed, added or retimed, that bracketing may lie past the list's end or name freed keys.
    // Each step's matrices must still be those of a copy that evaluates the time first.
    KTUndoSuppressor quiet;
    Held<CTransform> t;
    // Puts a key in all five lists at times 0, 10, 20 and so on. SetTime comes first because the
    // setters write their key at the current time. The variation s cycles from 0 to 0.6, so the z
    // scale never falls below 0.7.
    auto animate = [&](int keys) {
        for (int k = 0; k < keys; ++k) {
            t->SetTime(10.0 * k);
            const double s = 0.1 * (k % 7);
            t->SetPosition(CVector(k + s, s - 1.0, 2.0 * s));
            t->SetPathPosition(CVector(s, k * 0.5, -s));
            t->RotateAboutAxis(15.0 + k, 1.0, s, 0.5);
            t->SetScale(CVector(1.0 + s, 1.0, 1.0 - 0.5 * s));
            t->SetShear(CVector(0.1 * s, 0.0, -0.1 * s));
        }
    };
    // The order matters: t evaluates first, starting from what it remembers of the previous time,
    // and only then is the copy made and evaluated. The bytes are compared, so even a difference
    // in the last bit or in the sign of a zero fails.
    auto expectAsFreshCopy = [&](double time) {
        t->SetTime(time);
        CTransform copy(*t);
        copy.SetTime(time);
        EXPECT_EQ(std::memcmp(&copy.matrix, &t->matrix, sizeof(CMatrix)), 0) << time;
        EXPECT_EQ(std::memcmp(&copy.inverseMatrix, &t->inverseMatrix, sizeof(CMatrix)), 0) << time;
    };
    animate(12);
    // The keys run from 0 to 110. The times jump forwards and backwards, past the last key and
    // before the first, so the remembered bracketing is often far from the one needed.
    for (double time : {0.0, 3.7, 55.0, 109.0, 200.0, -5.0, 64.2})
        expectAsFreshCopy(time);
    // The latest bracketing near the end, then the tail keys go: the lists shrink under it.
    expectAsFreshCopy(105.0);
    for (CKeyFrameList* list :
         {static_cast<CKeyFrameList*>(t->positionKeys), static_cast<CKeyFrameList*>(t->rotationKeys),
          static_cast<CKeyFrameList*>(t->scaleKeys), static_cast<CKeyFrameList*>(t->shearKeys),
          static_cast<CKeyFrameList*>(t->pathKeys)}) {
        // Only the keys at 0 and 10 stay, while the last evaluation, at 105, lay between the keys
        // at 100 and 110.
        while (list->GetCount() > 2)
            list->RemoveTail();
    }
    for (double time : {105.0, 12.0, 5.0, 0.0})
        expectAsFreshCopy(time);
    // Down to one key each, then animated again past the old end.
    for (CKeyFrameList* list :
         {static_cast<CKeyFrameList*>(t->positionKeys), static_cast<CKeyFrameList*>(t->pathKeys)})
        list->RemoveTail();
    // Position and path now have one key while the other lists have two, so lists of different
    // lengths are evaluated together.
    for (double time : {0.0, 8.0})
        expectAsFreshCopy(time);
    animate(20);
    // Key 3 stood at time 30 and is moved beyond its neighbour at 40. The times 46 and 47.5 lie on
    // either side of its new start, and 31 is close to its old one.
    t->positionKeys->GetKey(3)->SetStartTime(47.0);
    for (double time : {190.0, 46.0, 47.5, 31.0, 0.0})
        expectAsFreshCopy(time);
}
