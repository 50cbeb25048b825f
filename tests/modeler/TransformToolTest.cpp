// The mover, rotator and scaler driven by events in off-screen viewports: drags of the edit mesh's
// selection against positions worked out here, the limits of the scale factors, axis constraints,
// object drags with their one open undo step and their notifications, texture edit mode, and the
// hand-over of every other event to the selector.
#include "modeler/KTModelerToolMover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modeler/KTModelerToolSelector.h"
#include "scene/CTransform.h"
#include "tests/modeler/ModelerToolTestSupport.h"

using namespace modelertest;

namespace {

class TransformToolTest : public ToolTest {
protected:
    // The cube in mesh-edit mode with every surface selected, and the tool current.
    void SelectCubeWith(int tool) {
        // The selection is made and the modeler lists refreshed before the tool becomes current.
        // The snapshot comes last, so it holds the positions from which the drag starts.
        AttachMesh(Shape::cube);
        mesh->SelectAll();
        mesh->RefreshModelerLists();
        modeler.SelectTool(tool, true);
        before = Positions();
        // The point that the scaling and rotation tests expect to stay fixed, and the depth at
        // which pointer travel is measured.
        centre = CVector(0.5, 0.5, 0.5);
    }
    // A press on the cube's front face (z = 1) in the front view.
    std::array<int, 2> OnFront(KTModelerViewportController* v, double x = 0.5, double y = 0.5) {
        return At(v, CVector(x, y, 1.0));
    }
    // The edit ended and the mesh taken out of the scene, for the next case.
    void Restart() {
        // The edit ends while the mesh is still in the scene. Zeroing m_step lets the next case
        // expect exactly one step again; mesh is stale until the next attach.
        modeler.EndEdit();
        scene->RemoveChild(mesh, 0);
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        m_step = 0;
    }
    // The largest absolute difference between matching entries, so a bound on it holds for each of
    // the 16 entries.
    static double Difference(const CMatrix& a, const CMatrix& b) {
        double d = 0;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                d = std::max(d, std::fabs(a.m[r][k] - b.m[r][k]));
        return d;
    }
    std::vector<CSVector> before;
    CVector centre;
};

// The factor is travel / 5 + 1, held at 0.00001 or more: 5 units give 2, 2.5 give 1.5, and -10
// would give -1 and is raised to the minimum.
TEST_F(TransformToolTest, ScalerFactorsFollowTheDragAlongEachAxisAndNeverFallBelowTheMinimum) {
    struct Case {
        double dx;
        double expected;
    } cases[] = {{5.0, 2.0}, {-10.0, 0.00001}, {2.5, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        SelectCubeWith(KTModeler::kScaler);
        KTModelerViewportController* v = View(kFront);
        const auto press = OnFront(v);
        // The press point is taken at the depth of the centre, not on the face that was hit,
        // because the travel below is measured at that same depth.
        const CVector pressWorld = Under(v, press, centre);
        const auto to = At(v, pressWorld + CVector(c.dx, 0, 0));
        // The stop halfway shows that factors do not build up: for 5 units the middle event alone
        // means 1.5 and the last one 2, so the end result must be 2 and not 1.5 * 2 = 3.
        Drag(v, {press, At(v, pressWorld + CVector(c.dx / 2, 0, 0)), to});
        // The factor of the pointer's real travel (whole pixels) along x.
        const double travel = (Under(v, to, centre) - pressWorld).x;
        const double f = std::max(travel / 5.0 + 1.0, 0.00001);
        // The wide tolerance absorbs the pixel rounding of the target. The vertex checks below use
        // f itself and can be much tighter.
        EXPECT_NEAR(f, c.expected, 0.05);
        const auto after = Positions();
        for (size_t i = 0; i < after.size(); ++i) {
            // Scaling is about the centre: with f = 2 a vertex at x = 1 goes to 0.5 + 0.5 * 2 =
            // 1.5, and one at x = 0 goes to -0.5.
            EXPECT_NEAR(after[i].x, centre.x + (before[i].x - centre.x) * f, 1e-5);
            EXPECT_NEAR(after[i].y, before[i].y, 1e-6);
            EXPECT_NEAR(after[i].z, before[i].z, 1e-6);
        }
        // Two drag events between press and release still make a single undo step.
        EXPECT_EQ(m_step, 1);
        Restart();
    }
}

// A press on the pivot has no distance from it against which the drag could be measured. The
// expected result is the minimum factor, however far the pointer then travels.
TEST_F(TransformToolTest, UniformScalingPressedOnThePivotGivesTheMinimumFactor) {
    SelectCubeWith(KTModeler::kScaler);
    modeler.uniformScale = 1;
    KTModelerViewportController* v = View(kFront);
    auto* scaler = static_cast<KTModelerToolScaler*>(modeler.GetTool(KTModeler::kScaler));
    const auto press = OnFront(v);
    // The user's pivot at the press point in space.
    const CVector pivot = Under(v, press, centre);
    // Mode and point are both set before RecomputePivot, so the recomputed pivot is the user's
    // point rather than the selection's centre.
    scaler->m_pivotMode = KTModelerToolScaler::kPivotUser;
    scaler->m_userPoint = CSVector(float(pivot.x), float(pivot.y), float(pivot.z));
    scaler->RecomputePivot(false);
    Drag(v, {press, {press[0] + 30, press[1] - 20}});
    const auto after = Positions();
    // All three axes shrink here, so each vertex ends within 0.00001 of its former distance from
    // the pivot, which is below the tolerance.
    for (size_t i = 0; i < after.size(); ++i)
        ExpectNear(ToDouble(after[i]), pivot + (ToDouble(before[i]) - pivot) * 0.00001, 1e-5);
}

TEST_F(TransformToolTest, RotatorTurnsByTheAngleBetweenThePressAndCurrentDirections) {
    SelectCubeWith(KTModeler::kRotator);
    KTModelerViewportController* v = View(kFront);
    const auto press = OnFront(v, 0.9, 0.5);
    const auto to = OnFront(v, 0.6, 0.95);
    // Both directions start at the centre and are taken at its depth. Apart from rounding they are
    // (0.4, 0) and (0.1, 0.45), about 1.35 radians apart.
    const CVector a = Under(v, press, centre) - centre, b = Under(v, to, centre) - centre;
    Drag(v, {press, to});
    CVector axis;
    CVector::CrossProduct(a, b, axis);
    const double angle = std::acos(a.Dot(b) / (a.Length() * b.Length()));
    // Guards the test itself: a tiny turn would let the position checks pass with hardly any
    // rotation.
    ASSERT_GT(angle, 0.5);
    // The arc cosine gives no direction, so the sign comes from the cross product: a positive z
    // means counterclockwise as seen in the front view.
    const double turn = axis.z > 0 ? angle : -angle;
    const auto after = Positions();
    for (size_t i = 0; i < after.size(); ++i) {
        const CVector p = ToDouble(before[i]) - centre;
        const CVector expected(std::cos(turn) * p.x - std::sin(turn) * p.y,
                               std::sin(turn) * p.x + std::cos(turn) * p.y, p.z);
        ExpectNear(ToDouble(after[i]), centre + expected, 1e-4);
    }
    // The same drag in the top view with only z free: the axis lies in the xz plane's normal, y.
    m_undo.RemoveAll();
    modeler.SetConstraintAxes(0, 0, 1, false);
    KTModelerViewportController* top = View(kTop);
    const auto topPress = At(top, CVector(0.9, 1.0, 0.5));
    const auto topTo = At(top, CVector(0.6, 1.0, 0.95));
    // A new snapshot is needed because the first drag has already turned the cube away from the
    // positions in before.
    const auto held = Positions();
    Drag(top, {topPress, topTo});
    // Turning about y needs an axis that is not free, so the drag must leave the vertices exactly
    // as they were.
    EXPECT_EQ(Positions(), held);
}

TEST_F(TransformToolTest, MoverMovesTheSelectionByThePointersTravelOnTheFreeAxes) {
    SelectCubeWith(KTModeler::kMover);
    KTModelerViewportController* v = View(kFront);
    // With just x free, the vertical part of the drag has to be dropped: a travel of about (0.9,
    // 0.8) moves the cube by (0.9, 0, 0).
    modeler.SetConstraintAxes(1, 0, 0, false);
    const auto press = OnFront(v);
    const auto to = OnFront(v, 1.4, 1.3);
    const CVector travel = Under(v, to, centre) - Under(v, press, centre);
    // The stop at (0.8, 0.9) must not add to the result; the total is the travel from the press to
    // the last point.
    Drag(v, {press, OnFront(v, 0.8, 0.9), to});
    const auto after = Positions();
    for (size_t i = 0; i < after.size(); ++i)
        ExpectNear(ToDouble(after[i]), ToDouble(before[i]) + CVector(travel.x, 0, 0), 1e-5);
    EXPECT_EQ(m_step, 1);
    // Undo gives the positions back.
    modeler.Undo();
    // Compared without tolerance: undo has to bring back the same float values, not merely move
    // the vertices back by about the same amount.
    EXPECT_EQ(Positions(), before);
}

TEST_F(TransformToolTest, ObjectDragsKeepOneStepOpenAndNotifyTheView) {
    struct Case {
        int tool;
        int code;
    } cases[] = {{KTModeler::kMover, KTModeler::kNotifyObjectMoved},
                 {KTModeler::kRotator, KTModeler::kNotifyObjectRotated},
                 {KTModeler::kScaler, KTModeler::kNotifyObjectScaled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // A group holding the cube is edited in object mode; a click selects the cube.
        auto* group = new C3DObject;
        group->EnableUndo();
        group->SetIsGroup(true);
        mesh = NewMesh(Shape::cube);
        group->AddChild(mesh);
        scene->AddChild(group);
        modeler.Attach(scene.get(), group);
        // In mesh-edit mode the drag would act on vertices, and the object's matrix checked below
        // would not be what is tested.
        ASSERT_FALSE(modeler.meshEditMode);
        KTModelerViewportController* v = View(kFront);
        const auto press = At(v, CVector(0.8, 0.7, 1.0));
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, press[0], press[1], 1);
        Send(v, KTEvent::kButtonUp, press[0], press[1], 1);
        v->SetCapture(false);
        ASSERT_EQ(modeler.GetSelectedObject(), mesh);
        mesh->RefreshModelerLists();
        modeler.SelectTool(c.tool, true);
        // Cleared after the click and the tool change, so a code found later must come from the
        // drag.
        modeler.codes.clear();
        // A copy, since the drag changes the mesh's own matrix.
        const CMatrix start = mesh->GetTransform()->matrix;
        const auto to = At(v, CVector(1.6, 1.5, 1.0));
        // The same order of events as in Drag, sent one by one so that the nesting depth can be
        // checked between them.
        Send(v, KTEvent::kPointerMove, press[0], press[1]);
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, press[0], press[1], 1);
        EXPECT_TRUE(modeler.GetCurrentTool()->IsDragging());
        // The press opens the undo step, the drag event must work inside it without opening
        // another, and the release closes it.
        EXPECT_EQ(UndoManager::GetNestingDepth(), 1u);
        Send(v, KTEvent::kDrag, to[0], to[1], 1);
        EXPECT_EQ(UndoManager::GetNestingDepth(), 1u);
        Send(v, KTEvent::kButtonUp, to[0], to[1], 1);
        v->SetCapture(false);
        EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
        EXPECT_EQ(m_step, 1);
        EXPECT_NE(std::find(modeler.codes.begin(), modeler.codes.end(), c.code), modeler.codes.end());
        // Makes sure that the drag had an effect; otherwise the undo check below would pass on an
        // unchanged matrix.
        EXPECT_GT(Difference(mesh->GetTransform()->matrix, start), 0.01);
        modeler.Undo();
        EXPECT_LT(Difference(mesh->GetTransform()->matrix, start), 1e-9);
        modeler.EndEdit();
        // Restart does not fit here, because the scene's child is the group and the mesh hangs
        // below it.
        scene->RemoveChild(group, 0);
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        m_step = 0;
    }
}

TEST_F(TransformToolTest, InTextureEditModeTheToolsChangeTheSelectedFacesTextureTransforms) {
    for (int tool : {KTModeler::kMover, KTModeler::kRotator, KTModeler::kScaler}) {
        SCOPED_TRACE(tool);
        AttachMesh(Shape::cube);
        mesh->SelectAll();
        mesh->RefreshModelerLists();
        modeler.SetTextureEditMode(true);
        ASSERT_TRUE(modeler.textureEditMode);

        modeler.SelectTool(tool, true);
        before = Positions();
        KTModelerViewportController* v = View(kFront);
        const auto press = At(v, CVector(0.9, 0.5, 1.0));
        const auto to = At(v, CVector(0.6, 0.9, 1.0));
        // The press counts as one over the selection (the hover pick of texture edit mode is the
        // drawing's).
        auto* transform = static_cast<KTModelerToolTransform*>(modeler.GetCurrentTool());
        // Drag is not used because it begins with a pointer move; the hover state is set by hand
        // and the press follows directly.
        v->SetCapture(true);
        transform->m_hovering = 1;
        Send(v, KTEvent::kButtonDown, press[0], press[1], 1);
        Send(v, KTEvent::kDrag, to[0], to[1], 1);
        Send(v, KTEvent::kButtonUp, to[0], to[1], 1);
        v->SetCapture(false);
        // In this mode the drag may alter texture values but not the geometry.
        EXPECT_EQ(Positions(), before);
        // Every face is selected, so the first triangle can stand for the selection.
        const KTMeshTriangle& t = mesh->GetTriangle(0);
        if (tool == KTModeler::kMover) {
            // Pixels over half the window's diagonal, y upwards; the offset moves against it.
            const double scale = std::hypot(double(kWidth), double(kHeight)) / 2.0;
            EXPECT_NEAR(t.textureOffset.x, -(to[0] - press[0]) / scale, 1e-6);
            EXPECT_NEAR(t.textureOffset.y, -(press[1] - to[1]) / scale, 1e-6);
        } else if (tool == KTModeler::kRotator) {
            const CVector c = v->WorldToWindow(CVector(0.5, 0.5, 0.5));
            // Window y grows downwards, so it is subtracted from the centre's to get
            // counterclockwise angles. The press lies near 0 and the target near 1.33 radians, so
            // the difference needs no wrapping.
            const double a0 = std::atan2(c.y - press[1], press[0] - c.x);
            const double a1 = std::atan2(c.y - to[1], to[0] - c.x);
            EXPECT_NEAR(t.textureAngle, -(a1 - a0), 1e-5);
        } else {
            // Divided by the factors of the pointer's travel in space.
            const CVector c(0.5, 0.5, 0.5);
            // The travel is about (-0.3, 0.4), which gives factors of 0.94 and 1.08 and hence
            // texture scales near 1.064 and 0.926.
            const CVector d = Under(v, to, c) - Under(v, press, c);
            EXPECT_NEAR(t.textureScale.x, 1.0 / (d.x / 5 + 1), 1e-5);
            EXPECT_NEAR(t.textureScale.y, 1.0 / (d.y / 5 + 1), 1e-5);
        }
        Restart();
    }
}

TEST_F(TransformToolTest, AnIdleMoverHandsTheInputToTheSelector) {
    AttachMesh(Shape::cube);
    modeler.SelectTool(KTModeler::kMover, true);
    KTModelerTool* mover = modeler.GetTool(KTModeler::kMover);
    KTModelerViewportController* v = View(kFront);
    // Nothing selected: the pointer over the cube is not over the selection.
    const auto p = At(v, CVector(0.5, 0.5, 1.0));
    Send(v, KTEvent::kPointerMove, p[0], p[1]);
    // While the pointer is not over a selection, the mover reports the selector's cursor as its
    // own.
    EXPECT_EQ(mover->GetCursorId(), modeler.GetSelector()->GetCursorId());
    EXPECT_EQ(modeler.cursorId, modeler.GetSelector()->GetCursorId());
    // A click selects through the selector.
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, p[0], p[1], 1);
    Send(v, KTEvent::kButtonUp, p[0], p[1], 1);
    v->SetCapture(false);
    // The count is brought up to date before it is read.
    mesh->CountFaceSelection();
    EXPECT_GT(mesh->GetSelectedFaceCount(), 0);
    // The click changed the selection but must not have recorded an undo step.
    EXPECT_EQ(m_step, 0);
    // Now over the selection, the mover's cursor; with Ctrl the selector's again.
    mesh->RefreshModelerLists();
    Send(v, KTEvent::kPointerMove, p[0] + 3, p[1] + 5);
    EXPECT_EQ(modeler.cursorId, 2);
    Send(v, KTEvent::kPointerMove, p[0], p[1], 0, KTEvent::kCtrl);
    EXPECT_NE(modeler.cursorId, 2);
}

// The whole cube is selected, so the same drag without Ctrl would move it. With Ctrl the events
// must reach the selector although the mover stays the current tool.
TEST_F(TransformToolTest, CtrlDragWithTheMoverStartsARubberBand) {
    SelectCubeWith(KTModeler::kMover);
    KTModelerViewportController* v = View(kFront);
    auto* selector = modeler.GetSelector();
    const auto press = OnFront(v);
    Send(v, KTEvent::kPointerMove, press[0], press[1], 0, KTEvent::kCtrl);
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, press[0], press[1], 1, KTEvent::kCtrl);
    Send(v, KTEvent::kDrag, press[0] + 40, press[1] + 30, 1, KTEvent::kCtrl);
    // Checked before the release, while the band is still being drawn.
    EXPECT_TRUE(selector->IsTracking());
    EXPECT_TRUE(selector->HasBand());
    EXPECT_FALSE(modeler.GetCurrentTool()->IsDragging());
    Send(v, KTEvent::kButtonUp, press[0] + 40, press[1] + 30, 1, KTEvent::kCtrl);
    v->SetCapture(false);
    EXPECT_EQ(Positions(), before);
    EXPECT_EQ(m_step, 0);
}

} // namespace

namespace {

TEST_F(TransformToolTest, TheScalersCentreFollowsANudgedSelection) {
    SelectCubeWith(KTModeler::kScaler);
    const CSVector start = modeler.pivotPoint;
    // For a key event the last argument carries the key, in the place where pointer events carry
    // their modifiers.
    KTEvent key(KTEvent::kKeyDown, 0, 0, 0, KTEvent::kRight);
    View(kFront)->HandleEvent(key);
    // The change is flagged before the selection is counted again, and the pivot is checked after
    // both. It must have left its old place and match the selection's new centre exactly.
    mesh->SetModelerFlagBits(CMeshObject::kVerticesChanged);
    mesh->CountVertexSelection();
    EXPECT_NE(modeler.pivotPoint, start);
    EXPECT_EQ(modeler.pivotPoint, mesh->GetSelectionWorldCentre());
    View(kFront)->HandleEvent(KTEvent(KTEvent::kKeyUp, 0, 0, 0, 0));
}

} // namespace

namespace {

// The drag goes by about (-0.6, 0.2, 0), a step of length 0.632. The object must move by (-0.632,
// 0.2, 0): x takes the signed length, while y and z keep the step's own parts.
TEST_F(TransformToolTest, AnObjectMovedAlongNormalsTakesTheStepsLengthOnXAndIgnoresConstraints) {
    auto* group = new C3DObject;
    group->EnableUndo();
    group->SetIsGroup(true);
    mesh = NewMesh(Shape::cube);
    group->AddChild(mesh);
    scene->AddChild(group);
    modeler.Attach(scene.get(), group);
    KTModelerViewportController* v = View(kFront);
    const auto press = At(v, CVector(0.8, 0.7, 1.0));
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, press[0], press[1], 1);
    Send(v, KTEvent::kButtonUp, press[0], press[1], 1);
    v->SetCapture(false);
    ASSERT_EQ(modeler.GetSelectedObject(), mesh);
    mesh->RefreshModelerLists();
    modeler.SelectTool(KTModeler::kMover, true);
    modeler.moveAlongNormals = 1;
    // Leaves just z free, so the expected movement in x and y shows that the constraint is not
    // applied in this mode.
    modeler.SetConstraintAxes(0, 0, 1, false);
    const CVector origin = mesh->GetWorldOrigin();
    const CVector pivot = mesh->GetWorldPivot();
    // Left and up: the components sum below zero, so x becomes minus the step's length.
    const auto to = At(v, CVector(0.2, 0.9, 1.0));
    // Measured at the depth of the object's pivot, from the same rounded pixels that the drag
    // sends.
    const CVector step = Under(v, to, pivot) - Under(v, press, pivot);
    // The sign of x depends on this sum, here about -0.4, so the test stops if the projection ever
    // gives another sign.
    ASSERT_LT(step.x + step.y + step.z, 0.0);
    Drag(v, {press, to});
    ExpectNear(mesh->GetWorldOrigin() - origin, CVector(-step.Length(), step.y, step.z), 1e-5);
}

} // namespace
