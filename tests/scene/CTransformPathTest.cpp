// Transforms with path keys: placement along the path and its orientation, path mode, and editing the
// path position with its automatic keys.
#include "scene/CTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"

using namespace scenetest;
using namespace transformtest;

namespace {

using TransformPathTest = TransformTestBase;

CBezierTranslationKeyFrame* AddPathKey(CBezierTranslationKeyFrameList& list, double t, const CVector& p) {
    auto* key = new CBezierTranslationKeyFrame;
    key->EnableUndo();
    key->SetStartAndEnd(t, t);
    key->SetPosition(p);
    list.InsertSorted(key);
    return key;
}

// A straight path: (1, 1, 1) at 0, then the offset (2, 0, 0) at 10.
void StraightPath(CTransform& t) {
    t.pathKeys->RemoveAllAndFree(false);
    AddPathKey(*t.pathKeys, 0, CVector(1, 1, 1));
    AddPathKey(*t.pathKeys, 10, CVector(2, 0, 0));
}

CVector PointAt(const CBezierTranslationKeyFrameList& list, int i) {
    return list.GetPathKey(i)->GetPosition();
}

// The numbers of every path key: times, point, handles, tangent mode.
std::vector<std::vector<double>> PathSnapshot(const CTransform& t) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < t.pathKeys->GetKeyCount(); ++i) {
        const CBezierTranslationKeyFrame* key = t.pathKeys->GetPathKey(i);
        const CBezierControlPoint& p = key->GetControlPoint();
        rows.push_back({key->GetStartTime(), key->GetEndTime(), p.GetPosition().x, p.GetPosition().y,
                        p.GetPosition().z, p.GetOutDirection().x, p.GetOutDirection().y,
                        p.GetOutDirection().z, p.GetOutLength(), p.GetInDirection().x, p.GetInDirection().y,
                        p.GetInDirection().z, p.GetInLength(), double(p.GetTangentMode())});
    }
    return rows;
}

} // namespace

TEST_F(TransformPathTest, PathKeysPlaceTheObject) {
    const std::vector<std::pair<double, CVector>> cases = {
        {-2, {1, 1, 1}}, {0, {1, 1, 1}}, {5, {2, 1, 1}}, {10, {3, 1, 1}}, {20, {3, 1, 1}}};
    Held<CTransform> t;
    t->SetPosition(CVector(0.5, 0, 0));
    t->SetScale(CVector(2, 1, 1));
    t->SetShear(CVector(0, 0.5, 0));
    t->SetRotation(Turn(30, 1, 0, 0));
    StraightPath(*t);
    for (const auto& [time, path] : cases) {
        SCOPED_TRACE(time);
        t->SetTime(time);
        ExpectNear(t->pathPosition, path);
        const M4 expected = Translate(0.5, 0, 0) * Scale(2, 1, 1) * Shear(0, 0.5, 0) * Rotate(30, 1, 0, 0) *
                            Translate(path.x, path.y, path.z);
        EXPECT_TRUE(Near(FromCMatrix(t->matrix), expected, 1e-9));
        EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
    }

    // Following the path: the first key's leaving handle points along +z, the path runs along +x, so
    // the path turns the object by 90 degrees about y after its own rotation.
    t->pathKeys->GetPathKey(0)->SetOutDirection(CVector(0, 0, 1), false);
    t->pathKeys->SetFollowPath(true);
    t->SetTime(5);
    const M4 expected = Translate(0.5, 0, 0) * Scale(2, 1, 1) * Shear(0, 0.5, 0) * Rotate(30, 1, 0, 0) *
                        Rotate(90, 0, 1, 0) * Translate(2, 1, 1);
    EXPECT_TRUE(Near(FromCMatrix(t->matrix), expected, 1e-9));
    EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
    // Along the handle's own direction the path adds no turn.
    t->pathKeys->GetPathKey(0)->SetOutDirection(CVector(1, 0, 0), false);
    t->SetTime(5);
    EXPECT_NEAR(t->pathOrientation.S, 1.0, 1e-9);
}

TEST_F(TransformPathTest, PathModeEyeFollowsThePathKeys) {
    Held<CTransform> camera;
    camera->RelabelRotationList();
    camera->ResetRotation();
    camera->positionKeys->GetVectorKey(0)->SetValue(CVector(0, 2, 0));
    camera->rotationKeys->GetRotationKey(0)->SetValue(CQuaternion(0.3, 0, 0, 0));
    camera->pathKeys->RemoveAllAndFree(false);
    AddPathKey(*camera->pathKeys, 0, CVector(0, 0, 10));
    AddPathKey(*camera->pathKeys, 10, CVector(10, 0, -10));
    const CVector target(0, 2, 0), up(0, 1, 0);
    for (const auto& [time, eye] :
         std::vector<std::pair<double, CVector>>{{0, {0, 0, 10}}, {5, {5, 0, 5}}, {10, {10, 0, 0}}}) {
        SCOPED_TRACE(time);
        camera->SetTime(time);
        ExpectNear(camera->pathPosition, eye);
        const CVector sight = target - eye;
        const M4 expected = Aim(eye, target, up) * Rotate(0.3 * 180.0 / kPi, sight.x, sight.y, sight.z) *
                            Translate(eye.x, eye.y, eye.z);
        EXPECT_TRUE(Near(FromCMatrix(camera->matrix), expected, 1e-9));
        EXPECT_TRUE(InverseHolds(camera->matrix, camera->inverseMatrix));
    }
}

TEST_F(TransformPathTest, PathPositionKeys) {
    struct Case {
        std::string name;
        double time;
        bool animate;
        int count;
        int index;          // the key that holds the new point
        CVector point;      // its stored point
        CVector otherPoint; // the point of the key at 10 (index 1 or 2)
    };
    const std::vector<Case> cases = {
        {"at a key", 10, true, 2, 1, {6, 0, 0}, {6, 0, 0}},
        {"between keys", 5, true, 3, 1, {6, 0, 0}, {2, 0, 0}},
        {"animate mode off moves the first key", 5, false, 2, 0, {6, 1, 1}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CTransform> t;
        StraightPath(*t);
        t->SetTime(c.time);
        if (!c.animate)
            t->ClearAnimateMode();
        const auto before = PathSnapshot(*t);
        Step([&] { t->SetPathPosition(CVector(7, 1, 1)); });
        ASSERT_EQ(t->pathKeys->GetCount(), c.count);
        ExpectNear(PointAt(*t->pathKeys, c.index), c.point);
        ExpectNear(PointAt(*t->pathKeys, c.count - 1), c.otherPoint);
        // The object is where it was put, and stays there when evaluated again.
        t->SetTime(c.time);
        ExpectNear(t->pathPosition, CVector(7, 1, 1), 1e-6);
        const auto after = PathSnapshot(*t);
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(PathSnapshot(*t), before);
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_EQ(PathSnapshot(*t), after);
        m_undo.RemoveAll();
        m_redo.RemoveAll();
    }

    // At the first key the later keys keep their absolute points.
    Held<CTransform> t;
    StraightPath(*t);
    t->SetTime(0);
    t->SetPathPosition(CVector(0, 0, 0));
    ExpectNear(PointAt(*t->pathKeys, 0), CVector(0, 0, 0));
    ExpectNear(PointAt(*t->pathKeys, 1), CVector(3, 1, 1));
    t->SetTime(10);
    ExpectNear(t->pathPosition, CVector(3, 1, 1));
    // Offsetting in animate mode writes the key at the time.
    t->OffsetPathPosition(CVector(0, 1, 0));
    ExpectNear(PointAt(*t->pathKeys, 1), CVector(3, 2, 1));
}

TEST_F(TransformPathTest, EditsThatKeepThePlacement) {
    Held<CTransform> t;
    t->SetRotation(Turn(40, 0, 0, 1));
    t->SetScale(CVector(2, 3, 1));
    StraightPath(*t);
    t->SetTime(5);
    t->ClearAnimateMode();
    const CMatrix before = t->matrix;
    // Moving the pivot out of animate mode shifts both animations so the object stays put.
    t->MovePivot(CVector(1, 2, 3));
    EXPECT_TRUE(Near(FromCMatrix(t->matrix), FromCMatrix(before), 1e-9));
    t->SetTime(5);
    EXPECT_TRUE(Near(FromCMatrix(t->matrix), FromCMatrix(before), 1e-9));

    // Scaling geometry scales path points; the time line sees the path list first.
    t->ScalePositionKeys(2);
    ExpectNear(PointAt(*t->pathKeys, 1), CVector(4, 0, 0));
    CKeyFrameListArray lists;
    t->CollectKeyFrameLists(lists);
    ASSERT_EQ(lists.GetSize(), 5);
    EXPECT_EQ(lists.GetList(0), t->pathKeys);
    t->ScaleKeyTimes(2);
    EXPECT_EQ(t->pathKeys->GetKey(1)->GetStartTime(), 21.0);

    // Mirroring carries the path through the matrix.
    Held<CTransform> m;
    StraightPath(*m);
    m->pathKeys->GetPathKey(0)->SetOutDirection(CVector(1, 1, 0), false);
    CMatrix mirror;
    mirror.SetScale(-1, 1, 1);
    m->TransformKeys(mirror);
    ExpectNear(PointAt(*m->pathKeys, 0), CVector(-1, 1, 1));
    ExpectNear(PointAt(*m->pathKeys, 1), CVector(-2, 0, 0));
    ExpectNear(m->pathKeys->GetPathKey(0)->GetControlPoint().GetOutDirection(), CVector(-1, 1, 0));

    // A matrix that also moves carries the first keys' points with it; offsets and handles only turn.
    Held<CTransform> moved;
    StraightPath(*moved);
    moved->pathKeys->GetPathKey(1)->SetInDirection(CVector(0, 1, 0), false);
    moved->SetTime(10);
    moved->SetPosition(CVector(1, 0, 0));
    CMatrix shift;
    shift.SetTranslation(CVector(5, 0, 0));
    moved->TransformKeys(shift);
    ExpectNear(PointAt(*moved->pathKeys, 0), CVector(6, 1, 1));
    ExpectNear(PointAt(*moved->pathKeys, 1), CVector(2, 0, 0));
    ExpectNear(moved->pathKeys->GetPathKey(1)->GetControlPoint().GetInDirection(), CVector(0, 1, 0));
    ExpectNear(moved->positionKeys->GetVectorKey(0)->GetValue(), CVector(5, 0, 0));
    ExpectNear(moved->positionKeys->GetVectorKey(1)->GetValue(), CVector(1, 0, 0));
    ExpectNear(moved->pathPosition, CVector(8, 1, 1));

    // Selecting and moving a path point.
    m->SelectPathKey(1, 0);
    ExpectNear(m->GetSelectedPathPoint(), CVector(-3, 1, 1));
    m->SetTime(10);
    m->MoveSelectedPathPoint(CVector(-5, 1, 1));
    ExpectNear(m->pathPosition, CVector(-5, 1, 1));
    m->ClearMarked();
    ExpectNear(m->GetSelectedPathPoint(), CVector(0, 0, 0));
}
