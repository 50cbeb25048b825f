// The extrude tool driven by events in an off-screen front view on the unit cube whose front face
// (z = 1) is selected: a click takes the extrusion back, a drag along the normals moves the new face
// by the pointer's travel along the window's up direction at any zoom, a constrained drag moves it on
// the free axis only, and vertex or edge modes extrude nothing.
#include "modeler/KTModelerToolExtrude.h"

#include <gtest/gtest.h>

#include "foundation/KTArchive.h"
#include "scene/CCameraObject.h"
#include "tests/modeler/ModelerToolTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace modelertest;

namespace {

kalvotest::Bytes Record(CMeshObject& mesh) {
    return kalvotest::Store([&](KTArchive& ar) { mesh.Serialize(ar); });
}

class ExtrudeToolTest : public ToolTest {
protected:
    // The cube's front face selected in face mode, the extrude tool current.
    void Prepare(bool alongNormals) {
        AttachMesh(Shape::cube);
        modeler.SetSelectionMode(3, true);
        mesh->ClearSelection();
        mesh->SetFaceFlag(2, true, 0x2);
        mesh->SetFaceFlag(3, true, 0x2);
        mesh->RefreshModelerLists();
        modeler.ChooseExtrude(!alongNormals, 0, 0, 0, false);
        ASSERT_EQ(modeler.GetCurrentTool(), modeler.GetTool(KTModeler::kExtrude));
        modeler.smoothNormalsForMoves = 0;
        modeler.codes.clear();
    }
    void Restart() {
        modeler.EndEdit();
        scene->RemoveChild(mesh, 0);
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        m_step = 0;
    }
    // The selected vertices' positions (the extruded copies after a press).
    std::vector<CSVector> Selected() const {
        std::vector<CSVector> p;
        for (int i : VerticesWith(*mesh, 0x2))
            p.push_back(mesh->GetVertices()[i].position);
        return p;
    }
    KTModelerViewportController* Front() { return View(kFront); }
};

TEST_F(ExtrudeToolTest, AClickWithoutMovementLeavesTheMeshAndTheUndoListAsTheyWere) {
    Prepare(true);
    const kalvotest::Bytes before = Record(*mesh);
    const auto p = At(Front(), CVector(0.5, 0.5, 1.0));
    Drag(Front(), {p});
    EXPECT_FALSE(modeler.GetCurrentTool()->IsDragging());
    EXPECT_TRUE(Record(*mesh) == before);
    EXPECT_EQ(GetUndoStepDescription(&m_undo), nullptr);
}

TEST_F(ExtrudeToolTest, AlongTheNormalsTheNewFaceFollowsThePointersTravelUpTheWindowAtAnyZoom) {
    for (double zoom : {1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        Prepare(true);
        CCameraObject* camera = Front()->GetCamera();
        camera->SetTargetDistance(camera->GetTargetDistance() * zoom);
        Front()->Resize(kWidth, kHeight);
        const auto press = At(Front(), CVector(0.5, 0.5, 1.0));
        const std::array<int, 2> to{press[0] + 7, press[1] - 30};
        const CVector c(0.5, 0.5, 1.0);
        // Window up is world +y in the front view: the travel in scene units.
        const double t = (Under(Front(), to, c) - Under(Front(), press, c)).y;
        ASSERT_GT(t, 0.0);
        const int triangles = mesh->GetTriangleCount();
        Drag(Front(), {press, {press[0] + 3, press[1] - 10}, to});
        EXPECT_EQ(mesh->GetTriangleCount(), triangles + 8);
        const auto moved = Selected();
        ASSERT_EQ(moved.size(), 4u);
        for (const CSVector& p : moved) {
            EXPECT_NEAR(p.z, 1.0 + t, 1e-5);
            EXPECT_TRUE(p.x == 0.0f || p.x == 1.0f);
            EXPECT_TRUE(p.y == 0.0f || p.y == 1.0f);
        }
        EXPECT_EQ(m_step, 1);
        Restart();
    }
}

TEST_F(ExtrudeToolTest, WithYConstrainedADiagonalDragMovesTheNewFaceInYOnly) {
    Prepare(false);
    modeler.SetConstraintAxes(0, 1, 0, false);
    const CVector c(0.5, 0.5, 1.0);
    const auto press = At(Front(), c);
    const std::array<int, 2> to{press[0] + 25, press[1] - 25};
    const CVector travel = Under(Front(), to, c) - Under(Front(), press, c);
    Drag(Front(), {press, to});
    const auto moved = Selected();
    ASSERT_EQ(moved.size(), 4u);
    for (const CSVector& p : moved) {
        EXPECT_EQ(p.z, 1.0f);
        EXPECT_TRUE(p.x == 0.0f || p.x == 1.0f);
        EXPECT_TRUE(std::fabs(p.y - travel.y) < 1e-5 || std::fabs(p.y - 1.0 - travel.y) < 1e-5);
    }
}

TEST_F(ExtrudeToolTest, APressInVertexOrEdgeModeExtrudesNothing) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Prepare(true);
        modeler.selectionMode = mode;
        auto* tool = static_cast<KTModelerToolExtrude*>(modeler.GetTool(KTModeler::kExtrude));
        const kalvotest::Bytes before = Record(*mesh);
        const auto p = At(Front(), CVector(0.5, 0.5, 1.0));
        Front()->SetCapture(true);
        tool->m_hovering = 1;
        Send(Front(), KTEvent::kButtonDown, p[0], p[1], 1);
        Send(Front(), KTEvent::kDrag, p[0], p[1] - 30, 1);
        Send(Front(), KTEvent::kButtonUp, p[0], p[1] - 30, 1);
        Front()->SetCapture(false);
        EXPECT_TRUE(Record(*mesh) == before);
        EXPECT_EQ(m_step, 0);
        Restart();
    }
}

TEST_F(ExtrudeToolTest, CtrlHandsThePressToTheSelector) {
    Prepare(true);
    const int triangles = mesh->GetTriangleCount();
    const auto p = At(Front(), CVector(0.5, 0.5, 1.0));
    Drag(Front(), {p, {p[0], p[1] - 30}}, KTEvent::kCtrl);
    EXPECT_EQ(mesh->GetTriangleCount(), triangles);
    EXPECT_EQ(m_step, 0);
}

} // namespace
