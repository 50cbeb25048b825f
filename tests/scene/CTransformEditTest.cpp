// Editing a transform: the keys each setter leaves in animate mode and out of it, undo of every edit, and
// the whole-animation operations.
#include "scene/CTransform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"

using namespace scenetest;
using namespace transformtest;

namespace {

using TransformEditTest = TransformTestBase;

// Every key of every list: times, flags and the value's numbers, compared exactly.
std::vector<std::vector<double>> Snapshot(const CTransform& t) {
    // Each row starts with the number of its list, so two snapshots are equal only if every list
    // has the same keys in the same order. A key added to one list and lost from another still
    // shows up as a difference.
    std::vector<std::vector<double>> rows;
    // The position in this array becomes the first number of a row: 0 position, 1 rotation, 2
    // scale, 3 shear, 4 path.
    const CKeyFrameList* lists[] = {t.positionKeys, t.rotationKeys, t.scaleKeys, t.shearKeys, t.pathKeys};
    for (int l = 0; l < 5; ++l) {
        for (int i = 0; i < lists[l]->GetKeyCount(); ++i) {
            const KTKeyFrame* key = lists[l]->GetKey(i);
            std::vector<double> row{double(l), key->GetStartTime(), key->GetEndTime(),
                                    double(key->GetFlags())};
            // The key's dynamic type decides which numbers follow. A key that is none of the three
            // types adds only its list number, times and flags.
            if (const auto* v = dynamic_cast<const CVectorKeyFrame*>(key)) {
                row.insert(row.end(), {v->GetValue().x, v->GetValue().y, v->GetValue().z});
            } else if (const auto* r = dynamic_cast<const CRotationKeyFrame*>(key)) {
                const CQuaternion& q = r->Rotation();
                row.insert(row.end(), {q.multiplier, q.S, q.V.x, q.V.y, q.V.z});
            } else if (const auto* b = dynamic_cast<const CBezierTranslationKeyFrame*>(key)) {
                // The path point is recorded with both handles and the tangent mode, so an undo
                // that restores the point but not its handles is caught too.
                const CBezierControlPoint& p = b->GetControlPoint();
                row.insert(row.end(), {p.GetPosition().x, p.GetPosition().y, p.GetPosition().z,
                                       p.GetOutDirection().x, p.GetOutDirection().y, p.GetOutDirection().z,
                                       p.GetOutLength(), p.GetInDirection().x, p.GetInDirection().y,
                                       p.GetInDirection().z, p.GetInLength(), double(p.GetTangentMode())});
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// Gives the number stored in the key. In a position list that is the absolute position only for
// index 0; later keys hold an offset from that first key.
CVector VectorAt(const CVectorKeyFrameList& list, int i) {
    return list.GetVectorKey(i)->GetValue();
}

// A transform with keys at 0 and 10 in every list.
void Animate(CTransform& t) {
    // The set-up edits are not recorded, so the undo asserted in KeysAtAndBetweenKeyTimes has to
    // come from the edit under test. Recording must be turned on again before that edit runs.
    UndoManager::SuppressRecording(true);
    t.SetTime(0);
    t.SetPosition(CVector(1, 0, 0));
    t.SetTime(10);
    // Stored as the offset (3 - 1, 0, 0) = (2, 0, 0) in the key at 10.
    t.SetPosition(CVector(3, 0, 0));
    // Rotation, scale and shear are set at time 10 only. Their keys at 0 keep the starting values,
    // which are the identity, (1, 1, 1) and (0, 0, 0), so at time 5 the scale is 1.5 and the shear
    // 0.25 in x.
    t.SetRotation(Turn(90, 0, 0, 1));
    t.SetScale(CVector(2, 2, 2));
    t.SetShear(CVector(0.5, 0, 0));
    UndoManager::SuppressRecording(false);
}

} // namespace

// Shows what storing offsets means for an edit at the first key: the same SetPosition call either
// leaves the later positions alone or carries them along, depending on animate mode.
TEST_F(TransformEditTest, PositionKeysHoldOffsetsFromTheFirstKey) {
    Held<CTransform> t;
    t->SetTime(10);
    t->SetPosition(CVector(5, 0, 0));
    // One call gives two keys, because a new transform already has a key at time 0 and the setter
    // adds one at the current time.
    ASSERT_EQ(t->positionKeys->GetCount(), 2);
    EXPECT_EQ(VectorAt(*t->positionKeys, 0), CVector(0, 0, 0));
    EXPECT_EQ(t->positionKeys->GetKey(1)->GetStartTime(), 10.0);
    EXPECT_EQ(VectorAt(*t->positionKeys, 1), CVector(5, 0, 0));
    // SetTime evaluates the keys again, so these checks read the stored animation and not the
    // value left behind by the setter.
    t->SetTime(0);
    EXPECT_EQ(t->position, CVector(0, 0, 0));
    t->SetTime(10);
    EXPECT_EQ(t->position, CVector(5, 0, 0));

    // Animate mode at the first key: the later keys keep their absolute positions.
    CTransform keep(*t);
    keep.SetTime(0);
    keep.SetPosition(CVector(1, 0, 0));
    EXPECT_EQ(VectorAt(*keep.positionKeys, 0), CVector(1, 0, 0));
    // The first key moved by 1, so the later offset drops from 5 to 4 and the absolute position at
    // 10 is still 1 + 4 = 5.
    EXPECT_EQ(VectorAt(*keep.positionKeys, 1), CVector(4, 0, 0));
    keep.SetTime(10);
    EXPECT_EQ(keep.position, CVector(5, 0, 0));

    // Animate mode off: the whole motion moves.
    CTransform move(*t);
    move.SetTime(0);
    move.ClearAnimateMode();
    move.SetPosition(CVector(1, 0, 0));
    EXPECT_EQ(VectorAt(*move.positionKeys, 0), CVector(1, 0, 0));
    // The offset stays 5 while the first key moves to 1, so the position at 10 becomes 1 + 5 = 6.
    EXPECT_EQ(VectorAt(*move.positionKeys, 1), CVector(5, 0, 0));
    move.SetTime(10);
    EXPECT_EQ(move.position, CVector(6, 0, 0));
}

// Runs each edit on a freshly animated transform, checks the keys it leaves, then undoes and
// redoes it. A new case needs only a row in the table and gets the undo check with it.
TEST_F(TransformEditTest, KeysAtAndBetweenKeyTimes) {
    // In check, the second argument is a copy taken just before the edit, already evaluated at the
    // case's time.
    struct Case {
        std::string name;
        double time;
        bool animate;
        std::function<void(CTransform&)> edit;
        std::function<void(const CTransform&, const CTransform& before)> check;
    };
    // Lambdas in the table capture this by reference, so it has to be declared before the table
    // and outlive it.
    const CQuaternion tilt = Turn(30, 1, 0, 0);
    const std::vector<Case> cases = {
        {"scale at a key", 10, true, [](CTransform& t) { t.SetScale(CVector(3, 3, 3)); },
         [](const CTransform& t, const CTransform&) {
             // A failed ASSERT inside a lambda leaves only that lambda. The loop still goes on to
             // the undo and redo checks of the same case.
             ASSERT_EQ(t.scaleKeys->GetCount(), 2);
             EXPECT_EQ(VectorAt(*t.scaleKeys, 0), CVector(1, 1, 1));
             EXPECT_EQ(VectorAt(*t.scaleKeys, 1), CVector(3, 3, 3));
         }},
        {"scale between keys", 5, true, [](CTransform& t) { t.SetScale(CVector(3, 3, 3)); },
         [](const CTransform& t, const CTransform&) {
             // Time 5 has no key, so one is inserted between those at 0 and 10, with start and end
             // both at 5.
             ASSERT_EQ(t.scaleKeys->GetCount(), 3);
             EXPECT_EQ(t.scaleKeys->GetKey(1)->GetStartTime(), 5.0);
             EXPECT_EQ(t.scaleKeys->GetKey(1)->GetEndTime(), 5.0);
             EXPECT_EQ(VectorAt(*t.scaleKeys, 1), CVector(3, 3, 3));
         }},
        {"scale with animate mode off", 5, false, [](CTransform& t) { t.SetScale(CVector(3, 3, 3)); },
         [](const CTransform& t, const CTransform&) {
             ASSERT_EQ(t.scaleKeys->GetCount(), 2);
             // Out of animate mode the difference is added to every key. The scale at 5 was 1.5
             // and 3 is wanted, so 1.5 is added: 1 becomes 2.5 and 2 becomes 3.5.
             EXPECT_EQ(VectorAt(*t.scaleKeys, 0), CVector(2.5, 2.5, 2.5));
             EXPECT_EQ(VectorAt(*t.scaleKeys, 1), CVector(3.5, 3.5, 3.5));
         }},
        {"shear between keys", 5, true, [](CTransform& t) { t.SetShear(CVector(0, 1, 0)); },
         [](const CTransform& t, const CTransform&) {
             ASSERT_EQ(t.shearKeys->GetCount(), 3);
             EXPECT_EQ(VectorAt(*t.shearKeys, 1), CVector(0, 1, 0));
         }},
        {"shear with animate mode off", 5, false, [](CTransform& t) { t.SetShear(CVector(0, 1, 0)); },
         [](const CTransform& t, const CTransform&) {
             // The shear at 5 was (0.25, 0, 0), so the difference is (-0.25, 1, 0). Added to the
             // keys 0 and 0.5 in x, it gives -0.25 and 0.25.
             EXPECT_EQ(VectorAt(*t.shearKeys, 0), CVector(-0.25, 1, 0));
             EXPECT_EQ(VectorAt(*t.shearKeys, 1), CVector(0.25, 1, 0));
         }},
        {"position between keys", 5, true, [](CTransform& t) { t.SetPosition(CVector(10, 0, 0)); },
         [](const CTransform& t, const CTransform&) {
             ASSERT_EQ(t.positionKeys->GetCount(), 3);
             EXPECT_EQ(VectorAt(*t.positionKeys, 0), CVector(1, 0, 0));
             // The new key holds 10 - 1 = 9 as its offset from the first key. The last key still
             // holds 2, so the absolute position at 10 remains 3.
             EXPECT_EQ(VectorAt(*t.positionKeys, 1), CVector(9, 0, 0));
             EXPECT_EQ(VectorAt(*t.positionKeys, 2), CVector(2, 0, 0));
         }},
        {"position with animate mode off", 5, false, [](CTransform& t) { t.SetPosition(CVector(10, 0, 0)); },
         [](const CTransform& t, const CTransform& before) {
             ASSERT_EQ(t.positionKeys->GetCount(), 2);
             // Only the first key takes the shift, measured from the position evaluated at time 5.
             // The other key is an offset and so follows without being changed.
             ExpectNear(VectorAt(*t.positionKeys, 0),
                        CVector(1, 0, 0) + (CVector(10, 0, 0) - before.position));
             EXPECT_EQ(VectorAt(*t.positionKeys, 1), CVector(2, 0, 0));
         }},
        {"rotation at a key", 10, true, [&](CTransform& t) { t.SetRotation(tilt); },
         [&](const CTransform& t, const CTransform&) {
             ASSERT_EQ(t.rotationKeys->GetCount(), 2);
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(), tilt);
         }},
        {"rotation with animate mode off goes to time 0", 5, false,
         [&](CTransform& t) { t.SetRotation(tilt); },
         [&](const CTransform& t, const CTransform&) {
             ASSERT_EQ(t.rotationKeys->GetCount(), 2);
             // Unlike scale and shear, the difference is not spread over the keys: the new
             // rotation replaces the key at 0 and the key at 10 keeps its 90 degrees.
             ExpectNear(t.rotationKeys->GetRotationKey(0)->Rotation(), tilt);
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(), Turn(90, 0, 0, 1));
             // The edit writes at time 0 although the transform stands at 5, so it must leave the
             // caller's time and mode as they were.
             EXPECT_EQ(t.GetTime(), 5.0);
             EXPECT_FALSE(t.IsAnimateMode());
         }},
        {"turn about an axis at a key", 10, true, [](CTransform& t) { t.RotateAboutAxis(90, 0, 2, 0); },
         [](const CTransform& t, const CTransform&) {
             // The axis was given as (0, 2, 0), yet the result equals a turn about the unit axis:
             // its length does not affect the angle. The new turn is the first factor and the old
             // rotation the second.
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(),
                        CQuaternion::Multiply(Turn(90, 0, 1, 0), Turn(90, 0, 0, 1)));
             ExpectNear(t.rotationKeys->GetRotationKey(0)->Rotation(), CQuaternion());
         }},
        {"turn about an axis with animate mode off turns every key", 5, false,
         [](CTransform& t) { t.RotateAboutAxisF(90, 0, 1, 0); },
         [](const CTransform& t, const CTransform&) {
             // The key at 0 was the identity, so it becomes the turn itself, while the key at 10
             // gets the turn combined with its old rotation.
             ExpectNear(t.rotationKeys->GetRotationKey(0)->Rotation(), Turn(90, 0, 1, 0));
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(),
                        CQuaternion::Multiply(Turn(90, 0, 1, 0), Turn(90, 0, 0, 1)));
         }},
        {"euler turn adds to the rotation", 10, true, [](CTransform& t) { t.SetEulerRotation(0, 0, -90); },
         [](const CTransform& t, const CTransform&) {
             // The key at 10 held 90 degrees about z; adding -90 about the same axis gives the
             // identity. Had the call replaced the rotation, the key would hold -90.
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(), CQuaternion());
         }},
        {"rotation shifting the keys", 10, true,
         [](CTransform& t) { t.SetRotationShiftingKeys(CQuaternion()); },
         [](const CTransform& t, const CTransform&) {
             // The turn that brings the key at 10 to the identity is applied to every key.
             ExpectNear(t.rotationKeys->GetRotationKey(1)->Rotation(), CQuaternion());
             // The key at 10 needs -90 degrees about z to reach the identity, and the same turn
             // takes the key at 0 from the identity to -90.
             ExpectNear(t.rotationKeys->GetRotationKey(0)->Rotation(), Turn(-90, 0, 0, 1));
             EXPECT_TRUE(t.IsAnimateMode());
         }},
        {"multiplied scale is keyed only in animate mode", 10, true,
         [](CTransform& t) { t.MultiplyScale(CVector(2, 1, 0.5)); },
         [](const CTransform& t, const CTransform&) {
             // The product is taken per component: (2, 2, 2) times (2, 1, 0.5) is (4, 2, 1).
             EXPECT_EQ(VectorAt(*t.scaleKeys, 1), CVector(4, 2, 1));
         }},
        {"multiplied scale out of animate mode", 10, false,
         [](CTransform& t) { t.MultiplyScale(CVector(2, 1, 1)); },
         [](const CTransform& t, const CTransform&) {
             // Here the product lives only in the scale field and the keys stay as they were. The
             // step must still be one that can be undone, since the loop asserts Undo for this
             // case as well.
             EXPECT_EQ(VectorAt(*t.scaleKeys, 1), CVector(2, 2, 2));
             EXPECT_EQ(t.scale, CVector(4, 2, 2));
         }},
        {"reset rotation out of animate mode", 5, false, [](CTransform& t) { t.ResetRotation(); },
         [](const CTransform& t, const CTransform&) {
             ExpectNear(t.rotationKeys->GetRotationKey(0)->Rotation(), CQuaternion());
         }},
        {"store current values at a new time", 5, true,
         [](CTransform& t) { EXPECT_TRUE(t.StoreCurrentValuesAsKeys()); },
         [](const CTransform& t, const CTransform& before) {
             // The casts give the list elements one common type, which the braces need. The path
             // list is not counted here.
             for (const CKeyFrameList* list : {static_cast<const CKeyFrameList*>(t.positionKeys),
                                               static_cast<const CKeyFrameList*>(t.rotationKeys),
                                               static_cast<const CKeyFrameList*>(t.scaleKeys),
                                               static_cast<const CKeyFrameList*>(t.shearKeys)})
                 EXPECT_EQ(list->GetCount(), 3);
             // A copy is evaluated at 5 again, so the values compared come from the new keys and
             // not from fields that the call merely left alone.
             CTransform again(t);
             again.SetTime(5);
             ExpectNear(again.scale, before.scale);
             ExpectNear(again.position, before.position);
         }},
        {"pivot moves but the object stays", 10, true, [](CTransform& t) { t.MovePivot(CVector(1, 2, 3)); },
         [](const CTransform& t, const CTransform& before) {
             EXPECT_TRUE(Near(FromCMatrix(t.matrix), FromCMatrix(before.matrix), 1e-9));
             // The position goes from (3, 0, 0) to (4, 2, 3), while the matrix stays equal to
             // within 1e-9.
             EXPECT_EQ(t.position, before.position + CVector(1, 2, 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CTransform> t;
        Animate(*t);
        t->SetTime(c.time);
        if (!c.animate)
            t->ClearAnimateMode();
        // Taken after SetTime and the mode change, so its position, scale and matrix are the
        // values at the case's time.
        const CTransform before(*t);
        const auto keysBefore = Snapshot(*t);
        Step([&] { c.edit(*t); });
        c.check(*t, before);
        // One undo step gives the previous keys back exactly; redo the edited ones.
        const auto keysAfter = Snapshot(*t);
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(Snapshot(*t), keysBefore);
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_EQ(Snapshot(*t), keysAfter);
        // Both histories are emptied while the transform still exists, so the next case cannot
        // undo or redo a step that belongs to this one.
        m_undo.RemoveAll();
        m_redo.RemoveAll();
    }
}

TEST_F(TransformEditTest, NewKeysTakeTheTimeInSinglePrecision) {
    Held<CTransform> t;
    t->SetTime(0.1);
    t->SetScale(CVector(2, 2, 2));
    ASSERT_EQ(t->scaleKeys->GetCount(), 2);
    // The key's time is 0.1 rounded to float and widened again, about 0.1000000015, which differs
    // from the double 0.1.
    EXPECT_EQ(t->scaleKeys->GetKey(1)->GetStartTime(), double(0.1f));
    EXPECT_NE(t->scaleKeys->GetKey(1)->GetStartTime(), 0.1);
    // The same time finds that key again.
    t->SetScale(CVector(3, 3, 3));
    // The search for an existing key has to allow for the same rounding. Comparing the double 0.1
    // exactly with the stored time would miss the key and add a third.
    EXPECT_EQ(t->scaleKeys->GetCount(), 2);
    EXPECT_EQ(VectorAt(*t->scaleKeys, 1), CVector(3, 3, 3));
}

// In path mode the object looks from its path position towards its position, so scale, shear and
// moves that bring those two points together have to leave everything untouched, without a
// notification.
TEST_F(TransformEditTest, PathModeRefusals) {
    Held<CTransform> t;
    t->RelabelRotationList();
    t->ResetRotation();
    t->SetPathPosition(CVector(0, 0, 10));
    // Attached after the set-up, so that the codes of the set-up calls do not count against the
    // check for an empty list.
    CodeRecorder recorder;
    t->AddChangeListener(&recorder);
    const auto keys = Snapshot(*t);
    const CMatrix m = t->matrix;
    t->SetScale(CVector(2, 2, 2));
    t->SetShear(CVector(1, 0, 0));
    // This and the next call would each leave only 0.000001 between the two points, too little to
    // give a direction of sight, so both are refused.
    t->SetPosition(CVector(0, 0, 10.000001));
    t->SetPathPosition(CVector(0, 0, 0.000001));
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_EQ(Snapshot(*t), keys);
    // A tolerance of 0 requires the matrix to be unchanged to the last bit, not just recomputed to
    // nearly the same numbers.
    EXPECT_TRUE(Near(FromCMatrix(t->matrix), FromCMatrix(m), 0));
    EXPECT_EQ(t->scale, CVector(1, 1, 1));

    // Roll keys hold plain angles; out of animate mode the angles add.
    t->SetTime(10);
    t->SetRoll(0.5);
    EXPECT_EQ(recorder.codes, std::vector<int>{3700});
    ASSERT_EQ(t->rotationKeys->GetCount(), 2);
    // S holds the angle itself rather than the scalar part of a quaternion, which is why it can be
    // compared exactly with 0.5.
    EXPECT_EQ(t->rotationKeys->GetRotationKey(1)->Rotation().S, 0.5);
    t->ClearAnimateMode();
    t->SetRoll(0.75);
    // The roll at 10 was 0.5 and 0.75 is wanted, so 0.25 is added to both keys: 0 becomes 0.25 and
    // 0.5 becomes 0.75.
    EXPECT_EQ(t->rotationKeys->GetRotationKey(0)->Rotation().S, 0.25);
    EXPECT_EQ(t->rotationKeys->GetRotationKey(1)->Rotation().S, 0.75);
    EXPECT_EQ(t->rotationKeys->GetRotationKey(1)->Rotation().V, CVector());
    // The recorder is a local declared after the transform and is destroyed first, so it must be
    // detached or the transform would keep a dangling pointer.
    t->RemoveChangeListener(&recorder);
}

TEST_F(TransformEditTest, SettersNotifyAfterUpdating) {
    Held<CTransform> t;
    CodeRecorder recorder;
    t->AddChangeListener(&recorder);
    // The edits run in this order on one transform, so each starts from the state the earlier ones
    // left. Edits that change several parts send several codes, and the order of the codes is part
    // of what is checked.
    const std::vector<std::pair<std::function<void()>, std::vector<int>>> cases = {
        {[&] { t->SetPosition(CVector(1, 0, 0)); }, {3702}},
        {[&] { t->SetPathPosition(CVector(1, 0, 0)); }, {3701}},
        {[&] { t->OffsetPathPosition(CVector(1, 0, 0)); }, {3701}},
        {[&] { t->SetScale(CVector(2, 1, 1)); }, {3703}},
        {[&] { t->SetShear(CVector(1, 0, 0)); }, {3704}},
        {[&] { t->SetRotation(Turn(10, 0, 1, 0)); }, {3700}},
        {[&] { t->SetPivot(CVector(1, 1, 1)); }, {3702, 3702}},
        {[&] { t->ShiftPathByLocalOffset(CVector(1, 1, 1)); }, {3702, 3701}},
        {[&] { t->MoveOrigin(CVector(2, 0, 0)); }, {3701}},
        {[&] { t->ScalePositionKeys(2); }, {3702, 3701, 3703}},
    };
    for (const auto& [edit, codes] : cases) {
        recorder.codes.clear();
        edit();
        EXPECT_EQ(recorder.codes, codes);
        // Each edit must refresh the inverse together with the matrix; no SetTime is called here
        // that could bring them back in step.
        EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
    }
    t->RemoveChangeListener(&recorder);
}

TEST_F(TransformEditTest, ResetAndDefaults) {
    Held<CTransform> t;
    t->SetPosition(CVector(1, 2, 3));
    t->SetPathPosition(CVector(4, 5, 6));
    t->SetScale(CVector(2, 2, 2));
    t->SetRotation(Turn(40, 0, 1, 0));
    // Takes the current values as the ones Reset goes back to. SetIdentity afterwards changes the
    // values but must leave these defaults alone.
    t->StoreDefaults();
    t->SetIdentity();
    EXPECT_TRUE(Near(FromCMatrix(t->matrix), Identity(), 1e-12));
    t->SetTime(10);
    t->Reset();
    EXPECT_EQ(t->position, CVector(1, 2, 3));
    EXPECT_EQ(t->scale, CVector(2, 2, 2));
    EXPECT_EQ(t->pathPosition, CVector(4, 5, 6));
    ExpectNear(t->rotation, Turn(40, 0, 1, 0));
    // Reset works through the keys like any other edit: at time 10 in animate mode it adds a
    // second position key beside the one at 0.
    EXPECT_EQ(t->positionKeys->GetCount(), 2);
    // The values already equal the defaults, so a second call has nothing to change and returns
    // false.
    EXPECT_FALSE(t->Reset());
}

TEST_F(TransformEditTest, WholeAnimations) {
    Held<CTransform> source;
    Animate(*source);

    // Copying takes only lists with motion; rotations start from the target's own orientation.
    Held<CTransform> target;
    target->SetRotation(Turn(90, 1, 0, 0));
    target->SetScale(CVector(5, 5, 5));
    Held<CTransform> still;
    target->CopyAnimation(*still, true, false, true, true, true, 0);
    // The source has a single key in each list, which counts as no motion, so the target keeps its
    // own keys and its scale of 5.
    EXPECT_EQ(target->positionKeys->GetCount(), 1);
    EXPECT_EQ(VectorAt(*target->scaleKeys, 0), CVector(5, 5, 5));
    target->CopyAnimation(*source, true, true, true, false, true, 2);
    ASSERT_EQ(target->positionKeys->GetCount(), 2);
    // The last argument scales the position offsets: the source's offset 2 times 2 gives 4.
    EXPECT_EQ(VectorAt(*target->positionKeys, 1), CVector(4, 0, 0));
    ExpectNear(target->rotationKeys->GetRotationKey(1)->Rotation(),
               CQuaternion::Multiply(Turn(90, 0, 0, 1), Turn(90, 1, 0, 0)));
    // With the fourth flag off, the shear list keeps its one key although the source has two.
    EXPECT_EQ(target->shearKeys->GetCount(), 1);
    // The target must be registered with the keys it received. The cast selects the listener base,
    // which is the pointer type the key's list is searched for.
    EXPECT_TRUE(target->positionKeys->GetKey(1)->GetChangeListeners().Find(
        static_cast<KTChangeListener*>(target.get())));

    // Mirroring in x: positions mirrored, a turn about (ax, ay, az) becomes one about (ax, -ay, -az).
    Held<CTransform> mirrored;
    mirrored->SetTime(10);
    mirrored->SetPosition(CVector(2, 3, 4));
    mirrored->SetRotation(Turn(50, 1, 2, 3));
    CMatrix mirror;
    mirror.SetScale(-1, 1, 1);
    mirrored->TransformKeys(mirror);
    EXPECT_EQ(VectorAt(*mirrored->positionKeys, 1), CVector(-2, 3, 4));
    // Mirroring the axis in x gives (-1, 2, 3) but also reverses the sense of the turn. Minus 50
    // degrees about that axis is the same as 50 degrees about (1, -2, -3).
    ExpectNear(mirrored->rotationKeys->GetRotationKey(1)->Rotation(), Turn(50, 1, -2, -3));
    EXPECT_EQ(mirrored->position, CVector(-2, 3, 4));

    // Assignment copies values, defaults, matrices, flags and keys, not the mode or the time.
    Held<CTransform> copy;
    copy->SetTime(3);
    copy->ClearAnimateMode();
    *copy = *source;
    EXPECT_EQ(Snapshot(*copy), Snapshot(*source));
    // The value is the source's (3, 0, 0), evaluated at time 10, although the copy stands at time
    // 3. Assignment does not evaluate the keys again.
    EXPECT_EQ(copy->position, source->position);
    EXPECT_TRUE(Near(FromCMatrix(copy->inverseMatrix), FromCMatrix(source->inverseMatrix), 0));
    EXPECT_EQ(copy->GetTime(), 3.0);
    EXPECT_FALSE(copy->IsAnimateMode());

    // Clearing leaves one key at time 0 in every list.
    copy->ClearAnimation(false);
    EXPECT_FALSE(copy->HasAnimation());
    EXPECT_EQ(copy->GetAnimationEndTime(), 0.0);

    // Scaling key times, and the lists offered to the time line.
    source->ScaleKeyTimes(2);
    // The key at 10 lands on 21 and not 20, so the times are not simply multiplied by the factor.
    // The path test expects the same result for a path key at 10.
    EXPECT_EQ(source->positionKeys->GetKey(1)->GetStartTime(), 21.0);
    CKeyFrameListArray lists;
    source->CollectKeyFrameLists(lists);
    // All five lists are offered, including those with a single key. The path list comes first, an
    // order that differs from the one in Snapshot.
    ASSERT_EQ(lists.GetSize(), 5);
    EXPECT_EQ(lists.GetList(0), source->pathKeys);
    EXPECT_EQ(lists.GetList(1), source->positionKeys);
    EXPECT_EQ(lists.GetList(4), source->shearKeys);
}

TEST_F(TransformEditTest, MergingKeys) {
    Held<CTransform> t;
    // The transform takes ownership of added keys. This one has the default time 0, where a key
    // already exists, so the pointer must not be used after the call.
    auto* atZero = new CVectorKeyFrame(CVector(7, 7, 7));
    atZero->EnableUndo();
    t->AddScaleKey(atZero); // merged into the key at 0 and deleted
    EXPECT_EQ(t->scaleKeys->GetCount(), 1);
    EXPECT_EQ(VectorAt(*t->scaleKeys, 0), CVector(7, 7, 7));
    auto* later = new CTranslationKeyFrame(CVector(1, 0, 0));
    later->EnableUndo();
    // The time is set before the key is added, because it decides whether the key is merged or
    // inserted. No key exists at 4, so this one is kept and the pointer stays valid.
    later->SetTimes(4);
    t->AddPositionKey(later);
    EXPECT_EQ(t->positionKeys->GetCount(), 2);
    EXPECT_TRUE(later->GetChangeListeners().Find(static_cast<KTChangeListener*>(t.get())));
    // A null key is ignored and leaves the list with the key it had.
    t->AddRotationKey(nullptr);
    t->AddShearKey(nullptr);
    EXPECT_EQ(t->rotationKeys->GetCount(), 1);
}

TEST_F(TransformEditTest, ConcatenateFoldsAParentIn) {
    Held<CTransform> parent, child;
    parent->SetPathPosition(CVector(10, 0, 0));
    parent->SetRotation(Turn(90, 0, 0, 1));
    parent->SetScale(CVector(2, 2, 2));
    child->SetPathPosition(CVector(1, 0, 0));
    child->SetTime(10);
    child->SetScale(CVector(3, 3, 3));
    // The time stands between the child's keys at 0 and 10, so a fold that works through the key
    // times and forgets to return would be noticed below.
    child->SetTime(4);
    child->Concatenate(*parent);
    EXPECT_TRUE(child->IsAnimateMode());
    EXPECT_EQ(child->GetTime(), 4.0);
    // The parent's scale 2 multiplies the child's key: 2 * 3 = 6.
    EXPECT_EQ(VectorAt(*child->scaleKeys, 1), CVector(6, 6, 6));
    ExpectNear(child->rotationKeys->GetRotationKey(0)->Rotation(), Turn(90, 0, 0, 1));
    // The child's point (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees about z to (0, 2,
    // 0) and moved by the parent's (10, 0, 0).
    ExpectNear(child->pathPosition, CVector(10, 2, 0), 1e-12);
}

TEST_F(TransformEditTest, LocalAndRelativeCopies) {
    Held<CTransform> reference, source;
    reference->SetPathPosition(CVector(5, 0, 0));
    reference->SetTime(3);
    source->SetPosition(CVector(1, 0, 0));
    source->SetTime(10);
    source->SetPosition(CVector(3, 0, 0));
    Held<CTransform> local(reference->MakeLocalCopy(*source, 2));
    // The first key is taken relative to the reference and then scaled: (1 - 5) * 2 = -8. The
    // offset in the next key has no origin to subtract and is only scaled: 2 * 2 = 4.
    EXPECT_EQ(VectorAt(*local->positionKeys, 0), CVector(-8, 0, 0));
    EXPECT_EQ(VectorAt(*local->positionKeys, 1), CVector(4, 0, 0));
    // Making the copy must not leave the reference at another time.
    EXPECT_EQ(reference->GetTime(), 3.0);
    Held<CTransform> relative(reference->MakeRelativeCopy(*source, 3));
    // The numbers fit (1 + 5) * 3 = 18 for the first key, while the offset 2 is stored unscaled,
    // unlike in the local copy.
    EXPECT_EQ(VectorAt(*relative->positionKeys, 0), CVector(18, 0, 0));
    EXPECT_EQ(VectorAt(*relative->positionKeys, 1), CVector(2, 0, 0));
    // A source without motion keeps its single key.
    Held<CTransform> still;
    still->SetPosition(CVector(1, 1, 1));
    Held<CTransform> same(reference->MakeLocalCopy(*still, 2));
    // Neither the reference's 5 nor the factor 2 is applied to a list with a single key.
    EXPECT_EQ(VectorAt(*same->positionKeys, 0), CVector(1, 1, 1));
}
