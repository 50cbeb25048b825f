// Mouse input on the modeler's front viewport through the harness, at points projected through the
// controller: clicks on an edge and a face select them, the mover drags the
// selection by the pointer's travel in scene units, a capture lost mid-drag ends the drag as one undo
// step, and the sphere tool builds its sphere in the box the drag covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <string>
#include <vector>

#include <wx/event.h>

#include "geometry/KTMeshTriangle.h"
#include "geometry/KTModelerEdgeMap.h"
#include "modeler/KTModelerTextureMapper.h"
#include "tests/support/gui/Scripts.h"
#include "modeler/ui/KTModelerTextureMapperView.h"
#include "modeler/ui/KTModelerViewportView.h"
#include "tests/modeler/ui/ModelerViewTestSupport.h"

namespace {

CVector WorldOf(CMeshObject* mesh, int vertex) {
    const CSVector& p = mesh->GetVertices().PositionAt(vertex);
    return mesh->LocalToWorld(CVector(p.x, p.y, p.z));
}

class ViewportInputTest : public ModelerViewTest {
protected:
    void SetUp() override {
        ModelerViewTest::SetUp();
        if (HasFatalFailure())
            return;
        guitest::SendCommand(frame, 10692);
        guitest::PumpUntilIdle();
        front = view->GetViewportWindow(1);
        c = front->GetController();
        ASSERT_EQ(c->GetViewKind(), 1);
        ASSERT_TRUE(guitest::WaitFor([&] { return front->IsShownOnScreen() && c->GetHeight() > 100; },
                                     "the front viewport laid out"));
        view->FrameEditedObject();
        guitest::PumpUntilIdle();
        mesh = Modeler().editMesh;
        ASSERT_NE(mesh, nullptr);
        int x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const wxPoint p = Projected(c, mesh, i);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        square = wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
        ASSERT_GT(square.width, 40);
    }

    void Mode(int command) {
        ASSERT_TRUE(guitest::QueryCommand(frame, command).enabled) << command;
        guitest::SendCommand(frame, command);
        guitest::PumpUntilIdle();
        mesh->ClearSelection();
    }

    // Keys of the selected edges.
    std::vector<uint32_t> SelectedEdges() {
        std::vector<uint32_t> keys;
        for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
            const KTMeshTriangle& tri = mesh->GetTriangle(t);
            for (int k = 0; k < 3; ++k) {
                const uint32_t key = KTMeshTriangle::EdgeKey(tri.vertices[k], tri.vertices[(k + 1) % 3]);
                const KTModelerEdge* edge = mesh->GetEdgeMap().Find(key);
                if (edge != nullptr && (edge->flags & KTModelerEdge::kSelected) &&
                    std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(key);
            }
        }
        return keys;
    }

    void Drag(const wxPoint& from, const wxPoint& to) {
        guitest::MoveMouse(front, from);
        guitest::MouseDown();
        for (int step = 1; step <= 4; ++step)
            guitest::MoveMouse(front, from + wxPoint((to.x - from.x) * step / 4, (to.y - from.y) * step / 4));
        guitest::MouseUp();
        guitest::PumpUntilIdle();
    }

    KTModelerViewportView* front = nullptr;
    KTModelerViewportController* c = nullptr;
    CMeshObject* mesh = nullptr;
    wxRect square;
};

TEST_F(ViewportInputTest, ClicksSelectTheEdgeAndFaceUnderThePointer) {
    // The bottom edge of the square, at its midpoint.
    const wxPoint bottom((square.GetLeft() + square.GetRight()) / 2, square.GetBottom());
    Mode(10615);
    ASSERT_EQ(Modeler().GetSelectionMode(), 2);
    guitest::Click(front, bottom);
    guitest::PumpUntilIdle();
    const std::vector<uint32_t> edges = SelectedEdges();
    ASSERT_FALSE(edges.empty()) << "clicked at " << bottom.x << ", " << bottom.y;
    for (uint32_t key : edges) {
        const wxPoint a = Projected(c, mesh, int(key >> 16)), b = Projected(c, mesh, int(key & 0xFFFF));
        EXPECT_LE(std::abs((a.x + b.x) / 2 - bottom.x) + std::abs((a.y + b.y) / 2 - bottom.y), 4) << key;
    }

    // A face of the front, at the square's middle.
    Mode(10616);
    ASSERT_EQ(Modeler().GetSelectionMode(), 3);
    // Away from the diagonals of the face's two triangles.
    const wxPoint middle(square.GetLeft() + square.width / 5, square.GetTop() + square.height / 2);
    guitest::Click(front, middle);
    guitest::PumpUntilIdle();
    const int faces = SelectedFaceCount(mesh);
    EXPECT_GE(faces, 1);
    EXPECT_LE(faces, 2) << "one face of the front (two triangles at most)";
    // The mesh's own count, which the pages read, follows once the lists are rebuilt (as a paint does).
    mesh->RefreshModelerLists();
    EXPECT_EQ(mesh->GetSelectedFaceCount(), faces);
}

// A Ctrl+click right after a click comes from the toolkit as a double click: it is a press all the same.
TEST_F(ViewportInputTest, ACtrlClickDeselectsWhatItPicksAndKeepsTheRest) {
    enum Kind { kVertices, kEdges, kFaces };
    const struct {
        const char* name;
        int command;
        Kind kind;
        wxPoint at;
    } cases[] = {
        {"vertex", 10613, kVertices, square.GetBottomLeft()},
        {"edge", 10615, kEdges, wxPoint(square.GetLeft() + square.width / 2, square.GetBottom())},
        {"face", 10616, kFaces,
         wxPoint(square.GetLeft() + square.width / 5, square.GetTop() + square.height / 2)},
    };
    Kind kind = kVertices;
    // The selected elements of the mode's own kind.
    auto selected = [&] {
        return kind == kVertices ? int(SelectedVertices(mesh).size())
               : kind == kEdges  ? int(SelectedEdges().size())
                                 : SelectedFaceCount(mesh);
    };
    auto ctrlClick = [&](const wxPoint& at) {
        guitest::KeyDown(WXK_CONTROL);
        guitest::Click(front, at);
        guitest::KeyUp(WXK_CONTROL);
        guitest::PumpUntilIdle();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kind = c.kind;
        Mode(c.command);
        // A click at once followed by a Ctrl+click at the same point.
        guitest::Click(front, c.at);
        guitest::PumpUntilIdle();
        ASSERT_GT(selected(), 0) << "the click selected nothing";
        ctrlClick(c.at);
        EXPECT_EQ(selected(), 0) << "the Ctrl+click left its own pick selected";

        // With everything selected by a band, the Ctrl+click takes out only what it picks.
        Drag(square.GetBottomRight() + wxPoint(10, 10), square.GetTopLeft() - wxPoint(10, 10));
        const int all = selected();
        ASSERT_GT(all, 1);
        ctrlClick(c.at);
        const int left = selected();
        EXPECT_LT(left, all) << "the Ctrl+click deselected nothing";
        EXPECT_GT(left, 0) << "the Ctrl+click deselected everything";
        // A plain click adds it back.
        guitest::Click(front, c.at);
        guitest::PumpUntilIdle();
        EXPECT_EQ(selected(), all);
    }
}

// In the edge and face modes the vertices of what is selected move with it: once the edge or face is
// deselected, a nudge leaves its vertices where they are.
TEST_F(ViewportInputTest, ANudgeAfterACtrlClickDeselectMovesNothingInTheEdgeAndFaceModes) {
    const struct {
        const char* name;
        int command;
        wxPoint at;
    } cases[] = {
        {"edge", 10615, wxPoint(square.GetLeft() + square.width / 2, square.GetBottom())},
        {"face", 10616, wxPoint(square.GetLeft() + square.width / 5, square.GetTop() + square.height / 2)},
    };
    auto positions = [&] {
        std::vector<CVector> all;
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            all.push_back(WorldOf(mesh, i));
        return all;
    };
    auto moved = [&](const std::vector<CVector>& before) {
        int n = 0;
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            n += (WorldOf(mesh, i) - before[size_t(i)]).Length() > 1e-5 ? 1 : 0;
        return n;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Mode(k.command);
        guitest::Click(front, k.at);
        guitest::PumpUntilIdle();
        ASSERT_FALSE(SelectedVertices(mesh).empty()) << "the click's pick marks its vertices";
        guitest::KeyDown(WXK_CONTROL);
        guitest::Click(front, k.at);
        guitest::KeyUp(WXK_CONTROL);
        guitest::PumpUntilIdle();
        EXPECT_TRUE(SelectedVertices(mesh).empty()) << "vertices of the deselected element stay selected";
        std::vector<CVector> before = positions();
        guitest::SendCommand(frame, 10824);
        guitest::PumpUntilIdle();
        EXPECT_EQ(moved(before), 0) << "the nudge moved the deselected element's vertices";

        // Selected again, the same nudge moves it.
        guitest::Click(front, k.at);
        guitest::PumpUntilIdle();
        before = positions();
        guitest::SendCommand(frame, 10824);
        guitest::PumpUntilIdle();
        EXPECT_GT(moved(before), 0) << "the nudge moved nothing";
    }
}

TEST_F(ViewportInputTest, TheMoverDragsTheSelectionByThePointersTravelAndALostCaptureEndsTheDragAsOneStep) {
    Mode(10613);
    // A band round the whole cube, from the lower right (the caption is at the upper left).
    Drag(square.GetBottomRight() + wxPoint(10, 10), square.GetTopLeft() - wxPoint(10, 10));
    ASSERT_EQ(int(SelectedVertices(mesh).size()), mesh->GetVertexCount());
    guitest::SendCommand(frame, 10624);
    guitest::PumpUntilIdle();
    std::vector<CVector> before;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        before.push_back(WorldOf(mesh, i));
    // Scene units per pixel along the window's x, from two projected points.
    const CVector o = c->WorldToWindow(CVector(0, 0, 0)), e = c->WorldToWindow(CVector(1, 0, 0));
    const double pixelsPerUnit = std::fabs(e.x - o.x);
    ASSERT_GT(pixelsPerUnit, 1.0);
    // The press on a selected vertex (the mover takes presses over the selection), at the lower left.
    const wxPoint from = square.GetBottomLeft();
    Drag(from, from + wxPoint(40, 0));
    double travel = 0.0;
    for (int i = 0; i < mesh->GetVertexCount(); ++i) {
        const CVector d = WorldOf(mesh, i) - before[size_t(i)];
        travel = std::max(travel, std::fabs(d.x));
        EXPECT_NEAR(d.y, 0.0, 1e-3) << i;
    }
    EXPECT_NEAR(travel, 40.0 / pixelsPerUnit, 2.0 / pixelsPerUnit) << "moved by the pointer's travel";

    // A second drag whose capture is lost half way: the drag ends there, and one undo takes back just it.
    std::vector<CVector> afterFirst;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        afterFirst.push_back(WorldOf(mesh, i));
    const wxPoint at = square.GetBottomLeft() + wxPoint(40, 0);
    guitest::MoveMouse(front, at);
    guitest::MouseDown();
    guitest::MoveMouse(front, at + wxPoint(10, 0));
    guitest::MoveMouse(front, at + wxPoint(30, 0));
    guitest::PumpUntilIdle();
    ASSERT_TRUE(front->GetWindowFlags() & KTModelerViewportView::kLeftHeld);
    wxMouseCaptureLostEvent lost(front->GetId());
    lost.SetEventObject(front);
    front->GetEventHandler()->ProcessEvent(lost);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_FALSE(front->GetWindowFlags() & KTModelerViewportView::kLeftHeld);
    EXPECT_GT(std::fabs(WorldOf(mesh, 0).x - afterFirst[0].x), 1e-3) << "the lost drag moved the mesh";
    ASSERT_TRUE(guitest::QueryCommand(frame, 10551).enabled);
    guitest::SendCommand(frame, 10551);
    guitest::PumpUntilIdle();
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        EXPECT_NEAR((WorldOf(mesh, i) - afterFirst[size_t(i)]).Length(), 0.0, 1e-4) << i;
    guitest::SendCommand(frame, 10551);
    guitest::PumpUntilIdle();
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        EXPECT_NEAR((WorldOf(mesh, i) - before[size_t(i)]).Length(), 0.0, 1e-4) << i;
}

TEST_F(ViewportInputTest, TheSphereToolBuildsItsSphereInTheBoxTheDragCovers) {
    C3DObject* root = Modeler().GetEditedRoot();
    ASSERT_NE(root, nullptr);
    const int children = root->GetChildCount();
    const int triangles = mesh->GetTriangleCount();
    const int vertices = mesh->GetVertexCount();
    ASSERT_TRUE(guitest::QueryCommand(frame, 10500).enabled);
    guitest::SendCommand(frame, 10500);
    guitest::PumpUntilIdle();
    ASSERT_TRUE(guitest::QueryCommand(frame, 10500).checked);
    // A box to the lower right of the cube, inside the window.
    const wxSize size = front->GetClientSize();
    const wxPoint from(std::min(square.GetRight() + 20, size.x - 80),
                       std::min(square.GetBottom() + 10, size.y - 80));
    const wxPoint to = from + wxPoint(60, 60);
    Drag(from, to);
    // The sphere joins the edited object (a new mesh, or the edit mesh's triangles).
    const bool added = root->GetChildCount() > children || Modeler().editMesh != mesh ||
                       mesh->GetTriangleCount() > triangles;
    ASSERT_TRUE(added);
    CMeshObject* sphere = Modeler().editMesh;
    ASSERT_NE(sphere, nullptr);
    // Its vertices project inside the dragged box (a pixel or two of rounding).
    int x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
    // Appended to the edit mesh, after the cube's vertices.
    const int first = sphere == mesh ? vertices : 0;
    for (int i = first; i < sphere->GetVertexCount(); ++i) {
        const wxPoint p = Projected(c, sphere, i);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    EXPECT_NEAR(x0, from.x, 3);
    EXPECT_NEAR(y0, from.y, 3);
    EXPECT_NEAR(x1, to.x, 3);
    EXPECT_NEAR(y1, to.y, 3);
}

} // namespace

namespace {

TEST_F(ViewportInputTest, InTextureEditModeACornerDraggedInTheMapperWindowMovesItsTextureCoordinates) {
    Mode(10616);
    Drag(square.GetBottomRight() + wxPoint(10, 10), square.GetTopLeft() - wxPoint(10, 10));
    ASSERT_GT(SelectedFaceCount(mesh), 0);
    view->SetActiveViewport(c);
    ASSERT_TRUE(guitest::QueryCommand(frame, 10765).enabled);
    guitest::SendCommand(frame, 10765);
    guitest::PumpUntilIdle();
    ASSERT_TRUE(Modeler().textureEditMode);
    KTModelerTextureMapperView* window = view->GetMapperWindow();
    ASSERT_TRUE(guitest::WaitFor([&] { return window->IsShownOnScreen() && window->GetClientSize().x > 100; },
                                 "the mapper shown"));
    KTModelerTextureMapper* mapper = Modeler().GetTextureMapper();
    ASSERT_NE(mapper, nullptr);
    // A corner of a selected face inside the window, away from the edges.
    int tri = -1, corner = 0;
    wxPoint at;
    const wxSize size = window->GetClientSize();
    for (int t = 0; t < mesh->GetTriangleCount() && tri < 0; ++t) {
        const KTMeshTriangle& f = mesh->GetTriangle(t);
        if (!(f.modelerFlags & KTMeshTriangle::kSelected))
            continue;
        for (int k = 0; k < 3 && tri < 0; ++k) {
            const CSVector2D p = mapper->UVToWindow(f.u[k], f.v[k]);
            if (p.x > 20 && p.x < size.x - 40 && p.y > 20 && p.y < size.y - 20) {
                tri = t, corner = k;
                at = wxPoint(int(std::lround(p.x)), int(std::lround(p.y)));
            }
        }
    }
    ASSERT_GE(tri, 0) << "a corner inside the mapper";
    const float u0 = mesh->GetTriangle(tri).u[corner], v0 = mesh->GetTriangle(tri).v[corner];
    guitest::MoveMouse(window, at);
    guitest::MouseDown();
    for (int step = 1; step <= 4; ++step)
        guitest::MoveMouse(window, at + wxPoint(5 * step, 0));
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    const CSVector2D expected = mapper->WindowToUV(float(at.x + 20), float(at.y));
    EXPECT_NEAR(mesh->GetTriangle(tri).u[corner], expected.x, 0.02);
    EXPECT_NEAR(mesh->GetTriangle(tri).v[corner], v0, 0.02);
    EXPECT_GT(std::fabs(mesh->GetTriangle(tri).u[corner] - u0), 0.01);
    guitest::SendCommand(frame, 10551);
    guitest::PumpUntilIdle();
    EXPECT_NEAR(mesh->GetTriangle(tri).u[corner], u0, 1e-5) << "one undo step";
    guitest::SendCommand(frame, 10765);
}

} // namespace

namespace {

TEST_F(ViewportInputTest, AnEditSavedFromTheModelerOpensAgainWithTheEditAndTheModelerState) {
    Mode(10613);
    Drag(square.GetBottomRight() + wxPoint(10, 10), square.GetTopLeft() - wxPoint(10, 10));
    guitest::SendCommand(frame, 10624);
    guitest::PumpUntilIdle();
    const CVector first = WorldOf(mesh, 0);
    Drag(square.GetBottomLeft(), square.GetBottomLeft() + wxPoint(30, 0));
    std::vector<CVector> edited;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        edited.push_back(WorldOf(mesh, i));
    ASSERT_GT((edited[0] - first).Length(), 1e-3) << "the drag moved the mesh";
    guitest::SendCommand(frame, 10694);
    guitest::PumpUntilIdle();
    ASSERT_EQ(Modeler().viewportLayout, 5);

    const std::filesystem::path file = guitest::HomeFolder() / "modeler-edit.q3d";
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        ASSERT_TRUE(doc->SaveAs());
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    CAppDoc* again = scenes->OpenDocumentFile(wxString::FromUTF8(file.string()), true);
    ASSERT_NE(again, nullptr);
    opened.push_back(again);
    guitest::PumpUntilIdle();
    C3DObject* cubeAgain = again->GetScene()->FindChild("Cube", false);
    ASSERT_NE(cubeAgain, nullptr);
    {
        KTUndoSuppressor suppress;
        again->SwitchToModeler(cubeAgain);
    }
    guitest::PumpUntilIdle();
    ASSERT_EQ(again->GetMode(), CAppDoc::kModeModeler);
    KTAppModelerView* viewAgain = again->FindModelerView();
    ASSERT_NE(viewAgain, nullptr);
    KTModeler& m = viewAgain->GetModeler();
    EXPECT_EQ(m.viewportLayout, 5) << "the modeler state kept";
    if (!m.meshEditMode)
        guitest::SendCommand(frame, 10550);
    guitest::PumpUntilIdle();
    CMeshObject* meshAgain = m.editMesh;
    ASSERT_NE(meshAgain, nullptr);
    ASSERT_EQ(meshAgain->GetVertexCount(), int(edited.size()));
    for (int i = 0; i < meshAgain->GetVertexCount(); ++i)
        EXPECT_NEAR((WorldOf(meshAgain, i) - edited[size_t(i)]).Length(), 0.0, 1e-3)
            << "the edit kept, " << i;
    m.modified = 0;
}

} // namespace
