// The primitive tools' pages driven as a person drives them: typed values clamped into the tool and the
// preview, spins stepping by their arrows, the cone's and torus's ratios, the polyhedron's weights, and
// text that is no number changing nothing.
#include "modeler/ui/KTModelerPrimitivePages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "scene/CCameraObject.h"
#include "foundation/CMatrix.h"
#include "geometry/KTMeshTriangle.h"
#include "render/CDrawingParameters.h"
#include "render/KTProjection.h"
#include "modeler/KTModelerToolGenerators.h"
#include "modeler/ui/KTPreviewViewportWindow.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

#include <wx/checkbox.h>

namespace {

using Bar = KTModelerPropertyBar;

class PrimitivePagesTest : public modelerbar::ModelerBarTest {
protected:
    template <class Tool> Tool* ToolAt(int index) { return static_cast<Tool*>(Modeler().GetTool(index)); }
    // The sphere tool chosen and its page, with the preview, shown.
    KTModelerSphereSettings* SpherePage() {
        Modeler().SelectTool(KTModeler::kSphere, true);
        return ShowPage<KTModelerSphereSettings>(Bar::kSphere);
    }
    // A click on the upper or lower arrow of a spin.
    static void ClickSpin(wxWindow* page, int id, bool up) {
        wxWindow* spin = page->FindWindow(id);
        ASSERT_NE(spin, nullptr);
        const wxSize s = spin->GetClientSize();
        guitest::Click(spin, wxPoint(s.x / 2, up ? s.y / 4 : s.y * 3 / 4));
        guitest::PumpUntilIdle();
    }
};

TEST_F(PrimitivePagesTest, TypedCountsAreClampedIntoTheToolTheSpinAndThePreview) {
    Modeler().SelectTool(KTModeler::kCube, true);
    auto* box = ShowPage<KTModelerBoxSettings>(Bar::kBox);
    auto* tool = ToolAt<KTModelerToolBox>(KTModeler::kCube);
    auto* preview = static_cast<CCubeObject*>(box->GetPreviewMesh());
    ASSERT_NE(preview, nullptr);
    Type(box, 1732, "70");
    EXPECT_EQ(Text(box, 1732), "64");
    EXPECT_EQ(tool->m_widthSegments, 64);
    EXPECT_EQ(box->GetCounts()[0]->number.SpinPosition(), 64);
    EXPECT_EQ(preview->GetBox().widthSegments, 64);
    Type(box, 1734, "0");
    EXPECT_EQ(Text(box, 1734), "1");
    EXPECT_EQ(tool->m_heightSegments, 1);

    Modeler().SelectTool(KTModeler::kSphere, true);
    auto* page = ShowPage<KTModelerSphereSettings>(Bar::kSphere);
    auto* sphere = ToolAt<KTModelerToolSphere>(KTModeler::kSphere);
    auto* shown = static_cast<CSphereObject*>(page->GetPreviewMesh());
    Type(page, 1787, "2.5");
    EXPECT_EQ(Text(page, 1787), "3");
    EXPECT_EQ(sphere->m_rings, 3);
    Type(page, 1787, "12");
    Type(page, 1787, "3.7");
    EXPECT_EQ(Text(page, 1787), "3.7");
    EXPECT_EQ(sphere->m_rings, 3);
    EXPECT_EQ(shown->GetRings(), 3);
    // The spin's arrows step the rings by one, into the tool and the preview.
    ClickSpin(page, 1788, true);
    EXPECT_EQ(sphere->m_rings, 4);
    EXPECT_EQ(Text(page, 1787), "4");
    EXPECT_EQ(shown->GetRings(), 4);
    Type(page, 1790, "20");
    EXPECT_EQ(sphere->m_segments, 20);
    EXPECT_EQ(shown->GetSegments(), 20);
}

TEST_F(PrimitivePagesTest, TheConeRatioIsKeptInZeroToOneAndTheCappedBoxFollowsTheTool) {
    Modeler().SelectTool(KTModeler::kCone, true);
    auto* page = ShowPage<KTModelerConeSettings>(Bar::kCone);
    auto* tool = ToolAt<KTModelerToolCone>(KTModeler::kCone);
    auto* cone = static_cast<CConeObject*>(page->GetPreviewMesh());
    Type(page, 2072, "1.5");
    EXPECT_EQ(Text(page, 2072), "1.00");
    EXPECT_DOUBLE_EQ(tool->m_topRatio, 1.0);
    EXPECT_DOUBLE_EQ(cone->GetTopRadius(), cone->GetBottomRadius());
    Type(page, 2072, "-1");
    EXPECT_EQ(Text(page, 2072), "0.00");
    EXPECT_DOUBLE_EQ(tool->m_topRatio, 0.0);
    EXPECT_DOUBLE_EQ(cone->GetTopRadius(), 0.0);

    // A click that gives the box the tool's own state changes nothing.
    auto* capped = wxDynamicCast(page->FindWindow(1581), wxCheckBox);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->GetValue(), tool->m_capped != 0);
    wxCommandEvent same(wxEVT_CHECKBOX, 1581);
    same.SetEventObject(capped);
    page->ProcessWindowEvent(same);
    EXPECT_EQ(tool->m_capped, 1);
    guitest::Click(capped, wxPoint(8, capped->GetClientSize().y / 2));
    guitest::PumpUntilIdle();
    EXPECT_EQ(tool->m_capped, 0);
    EXPECT_FALSE(cone->IsCapped());
}

TEST_F(PrimitivePagesTest, TheTorusRatioStaysWithinItsRangeAndSetsThePreviewRadii) {
    Modeler().SelectTool(KTModeler::kTorus, true);
    auto* page = ShowPage<KTModelerTorusSettings>(Bar::kTorus);
    auto* tool = ToolAt<KTModelerToolTorus>(KTModeler::kTorus);
    auto* torus = static_cast<CTorusObject*>(page->GetPreviewMesh());
    struct Case {
        const char* typed;
        const char* shown;
        double ratio;
    };
    for (const Case& c : {Case{"0", "0.01", 0.01}, Case{"5", "0.99", 0.99}, Case{"0.6", "0.6", 0.6}}) {
        Type(page, 2075, c.typed);
        EXPECT_EQ(Text(page, 2075), c.shown) << c.typed;
        EXPECT_NEAR(tool->m_tubeRatio, c.ratio, 1e-6) << c.typed;
    }
    EXPECT_NEAR(torus->GetRingRadius(), 0.4, 1e-6);
    EXPECT_NEAR(torus->GetTubeRadius(), 0.1, 1e-6);
    // Up against the range's end the spin goes no further.
    Type(page, 2075, "0.99");
    ClickSpin(page, 2076, true);
    EXPECT_NEAR(tool->m_tubeRatio, 0.99, 1e-6);
}

TEST_F(PrimitivePagesTest, PolyhedronWeightsKeepTheirSumAndFaceHeightsAreNotClamped) {
    Modeler().SelectTool(KTModeler::kPolyhedron, true);
    auto* page = ShowPage<KTModelerPolyhedronSettings>(Bar::kPolyhedron);
    auto* tool = ToolAt<KTModelerToolPolyhedron>(KTModeler::kPolyhedron);
    auto* shown = static_cast<CPolyhedronObject*>(page->GetPreviewMesh());
    Type(page, 1692, "0");
    Type(page, 1695, "0.5");
    Type(page, 1692, "0.7");
    EXPECT_EQ(Text(page, 1695), "0.30");
    EXPECT_NEAR(tool->m_shapeParameters.x, 0.7, 1e-6);
    EXPECT_NEAR(tool->m_shapeParameters.y, 0.3, 1e-6);
    EXPECT_NEAR(shown->GetShapeWeights().x, 0.7, 1e-6);
    Type(page, 1717, "25000");
    EXPECT_EQ(Text(page, 1717), "25000");
    EXPECT_DOUBLE_EQ(tool->m_axisScale.x, 25000.0);
    EXPECT_DOUBLE_EQ(shown->GetFaceHeights().x, 25000.0);
    // A kind's radio button sets the tool's kind and the preview's.
    auto* radio = page->FindWindow(1700);
    ASSERT_NE(radio, nullptr);
    guitest::Click(radio, wxPoint(8, radio->GetClientSize().y / 2));
    guitest::PumpUntilIdle();
    EXPECT_EQ(tool->m_kind, 2);
    guitest::Click(page->FindWindow(1698), wxPoint(8, 8));
    guitest::PumpUntilIdle();
    EXPECT_EQ(tool->m_kind, 0);
    EXPECT_EQ(shown->GetType(), 0);
}

TEST_F(PrimitivePagesTest, TextThatIsNoNumberChangesNothingAndShowsTheValueAgain) {
    Modeler().SelectTool(KTModeler::kCube, true);
    auto* box = ShowPage<KTModelerBoxSettings>(Bar::kBox);
    auto* tool = ToolAt<KTModelerToolBox>(KTModeler::kCube);
    Type(box, 1736, "5");
    ASSERT_EQ(tool->m_depthSegments, 5);
    const int steps =
        UndoManager::GetUndoStack() != nullptr ? UndoManager::GetUndoStack()->GetStepCount() : 0;
    for (const wxString& text : {wxString(), wxString("abc"), wxString(100000, '9'), wxString(100000, 'x')}) {
        Paste(box, 1736, text);
        EXPECT_EQ(tool->m_depthSegments, 5) << text.Left(10);
        EXPECT_EQ(Text(box, 1736), "5") << text.Left(10);
    }
    EXPECT_EQ(UndoManager::GetUndoStack() != nullptr ? UndoManager::GetUndoStack()->GetStepCount() : 0,
              steps);
}

TEST_F(PrimitivePagesTest, ThePyramidPageOnlyRefreshesItsPreview) {
    Modeler().SelectTool(KTModeler::kPyramid, true);
    auto* page = ShowPage<KTModelerPyramidSettings>(Bar::kPyramid);
    EXPECT_TRUE(page->GetCounts().empty());
    ASSERT_NE(page->GetPreviewMesh(), nullptr);
    EXPECT_TRUE(page->UpdateControls());
    ASSERT_NE(page->GetPreviewWindow(), nullptr);
    EXPECT_EQ(page->GetPreviewWindow()->GetController().GetMesh(), page->GetPreviewMesh());
    EXPECT_GT(static_cast<CMeshObject*>(page->GetPreviewMesh())->GetTriangleCount(), 0);
}

} // namespace

namespace {

TEST_F(PrimitivePagesTest, ThePreviewOrbitsWithALeftDragAndKeepsItsCameraWhenASettingChanges) {
    auto* page = SpherePage();
    KTPreviewViewportWindow* preview = page->GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
    KTPreviewViewportController& controller = preview->GetController();
    CCameraObject* camera = controller.GetCamera();
    ASSERT_NE(camera, nullptr);
    guitest::PumpUntilIdle();
    const wxImage shot = guitest::ScreenShot(preview);
    guitest::SavePicture(shot, "modeler/preview_sphere");
    // The sphere covers the middle of the preview: its pixel differs from the corner's background.
    const int w = shot.GetWidth(), h = shot.GetHeight();
    EXPECT_NE(shot.GetBlue(w / 2, h / 2) * 65536 + shot.GetGreen(w / 2, h / 2) * 256 +
                  shot.GetRed(w / 2, h / 2),
              shot.GetBlue(2, 2) * 65536 + shot.GetGreen(2, 2) * 256 + shot.GetRed(2, 2));

    // A setting regenerates the preview without moving the camera.
    const CVector eye = camera->GetPathPosition();
    Type(page, 1787, "8");
    EXPECT_EQ(static_cast<CSphereObject*>(page->GetPreviewMesh())->GetRings(), 8);
    EXPECT_NEAR((camera->GetPathPosition() - eye).Length(), 0.0, 1e-9);

    // A left drag inside the ball turns the eye about the target at the same distance.
    const CVector target = camera->GetPosition();
    const double distance = (eye - target).Length();
    const wxSize size = preview->GetClientSize();
    guitest::MoveMouse(preview, wxPoint(size.x / 2, size.y / 2));
    guitest::MouseDown();
    guitest::MoveMouse(preview, wxPoint(size.x / 2 + 8, size.y / 2));
    guitest::MoveMouse(preview, wxPoint(size.x / 2 + 16, size.y / 2 + 4));
    guitest::PumpUntilIdle();
    EXPECT_TRUE(controller.IsNavigating());
    // Losing the focus in the middle of the drag ends the navigation.
    guitest::FocusWindow(Edit(page, 1790));
    guitest::PumpUntilIdle();
    EXPECT_FALSE(controller.IsNavigating());
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_GT((camera->GetPathPosition() - eye).Length(), 1e-6);
    EXPECT_NEAR((camera->GetPathPosition() - target).Length(), distance, 1e-6 * distance);
}

// The preview's sphere drawn where its vertices project: nothing outside their bounds, the surface at
// the middle of every triangle that faces the eye and just inside the outermost vertices.
TEST_F(PrimitivePagesTest, ThePreviewsPrimitiveCoversItsProjectedBounds) {
    auto* page = SpherePage();
    KTPreviewViewportWindow* preview = page->GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
    KTPreviewViewportController& controller = preview->GetController();
    CCameraObject* camera = controller.GetCamera();
    auto* sphere = dynamic_cast<CMeshObject*>(page->GetPreviewMesh());
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(sphere, nullptr);
    const KTProjection& p = controller.GetDrawingParameters().projection;
    // The page settles before the picture: the projection drawn is the window's own size.
    ASSERT_TRUE(guitest::WaitFor(
        [&] {
            preview->Refresh();
            guitest::PumpUntilIdle();
            const wxSize client = preview->GetClientSize();
            return p.viewportWidth == client.x && p.viewportHeight == client.y;
        },
        "the preview drawn at its size"));
    const wxImage shot = guitest::ScreenShot(preview);
    guitest::SavePicture(shot, "modeler/preview_sphere_bounds.png");
    ASSERT_FALSE(p.IsOrthographic());
    const int w = shot.GetWidth(), h = shot.GetHeight();
    ASSERT_EQ(w, int(p.viewportWidth));
    ASSERT_EQ(h, int(p.viewportHeight));
    // World to eye to window, as the drawing projects.
    CMatrix toEye = camera->GetWorldMatrix(true);
    ASSERT_TRUE(toEye.Invert());
    CMatrix frustum;
    frustum.SetFrustum(p.frustumLeft, p.frustumLeft + p.frustumWidth, p.frustumTop - p.frustumHeight, p.frustumTop,
                       p.nearPlane, p.farPlane);
    frustum.Transpose();
    auto eyeOf = [&](const CVector& local) { return toEye.TransformPoint(sphere->LocalToWorld(local)); };
    auto windowOf = [&](const CVector& eye) {
        CVector n;
        frustum.TransformPointProjective(eye, n);
        return CVector((n.x + 1) * 0.5 * (w - 1), (h - 1) - (h - 1) * (n.y + 1) * 0.5, 0);
    };
    auto local = [&](int v) {
        const CSVector& q = sphere->GetVertices().PositionAt(v);
        return CVector(q.x, q.y, q.z);
    };
    const wxColour background(shot.GetRed(1, 1), shot.GetGreen(1, 1), shot.GetBlue(1, 1));
    auto drawn = [&](int x, int y) {
        return std::abs(shot.GetRed(x, y) - background.Red()) + std::abs(shot.GetGreen(x, y) - background.Green()) +
                   std::abs(shot.GetBlue(x, y) - background.Blue()) > 24;
    };
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int v = 0; v < sphere->GetVertexCount(); ++v) {
        const CVector q = windowOf(eyeOf(local(v)));
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    ASSERT_GT(x1 - x0, w / 4.0) << "the sphere is framed";
    ASSERT_GT(x0, 2.0);
    ASSERT_LT(x1, w - 3.0);
    // Outside the bounds (2 pixels of edge allowed) nothing of the sphere's shaded grey, which has a
    // touch of blue (the grid's lines are a plain grey, the axes pure colours, the ground blue).
    auto shaded = [&](int x, int y) {
        const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
        return std::abs(r - g) <= 3 && b - r >= 2 && b - r <= 30;
    };
    int outside = 0, inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool out = x < x0 - 2 || x > x1 + 2 || y < y0 - 2 || y > y1 + 2;
            (out ? outside : inside) += shaded(x, y) ? 1 : 0;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, int((x1 - x0) * (y1 - y0) / 2)) << "the sphere's shading fills its bounds";
    // The middle of each triangle facing the eye is drawn (those near the outline left out).
    CVector middle;
    for (int v = 0; v < sphere->GetVertexCount(); ++v)
        middle = middle + eyeOf(local(v));
    middle = middle * (1.0 / sphere->GetVertexCount());
    int facing = 0, missed = 0;
    for (int t = 0; t < sphere->GetTriangleCount(); ++t) {
        const KTMeshTriangle& tri = sphere->GetTriangle(t);
        const CVector centre =
            (eyeOf(local(tri.vertices[0])) + eyeOf(local(tri.vertices[1])) + eyeOf(local(tri.vertices[2]))) *
            (1.0 / 3.0);
        const CVector outward = centre - middle;
        if (outward.Dot(centre) > -0.3 * outward.Length() * centre.Length())
            continue;
        const CVector q = windowOf(centre);
        ++facing;
        missed += drawn(int(std::lround(q.x)), int(std::lround(q.y))) ? 0 : 1;
    }
    EXPECT_GT(facing, 8);
    EXPECT_EQ(missed, 0) << "of " << facing << " triangles facing the eye";
    // Just inside the bounds' four sides, on the line through the middle, the sphere is drawn.
    const int cx = int(std::lround((x0 + x1) / 2)), cy = int(std::lround((y0 + y1) / 2));
    EXPECT_TRUE(drawn(int(x0) + 3, cy));
    EXPECT_TRUE(drawn(int(x1) - 3, cy));
    EXPECT_TRUE(drawn(cx, int(y0) + 3));
    EXPECT_TRUE(drawn(cx, int(y1) - 3));
}

} // namespace
