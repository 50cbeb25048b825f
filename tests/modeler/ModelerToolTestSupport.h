/*
 * Gives tool tests a scene, a modeler with a sized GL context per viewport, and helpers that turn
 * world points into pointer events. A test puts a mesh into the scene and the modeler, projects
 * world points to pixels with At, feeds them in through Send or Drag, then reads the vertices back
 * with Positions. Under maps a pixel back to the world, so expected values can start from the
 * rounded pixel. The mesh pointer is shared state and must be set before Positions is called.
 */
#pragma once
// A modeler with off-screen (EGL) viewports over a scene built here, for the tests that drive its tools
// by events at window points projected from world points.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CSceneObject.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace modelertest {

// CGAL's polygon mesh of the triangles is closed and outward oriented.
bool IsClosedAndOutward(const CMeshObject& mesh);

inline CVector ToDouble(const CSVector& v) {
    return CVector(v.x, v.y, v.z);
}

class ToolTest : public scenetest::UndoTest {
protected:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 180;
    // Viewport indices: 0 left, 1 front, 2 top, 3 perspective.
    enum { kLeft = 0, kFront = 1, kTop = 2, kPerspective = 3 };

    void SetUp() override {
        UndoTest::SetUp();
        for (int i = 0; i < KTModeler::kViewports; ++i) {
            KTModelerViewportController* v = modeler.GetViewport(i);
            v->GetContext().SetOffscreenSize(kWidth, kHeight);
            // A failed assertion leaves SetUp at once, and the test body is then not run.
            ASSERT_TRUE(v->GetContext().Create(KTGLRenderingContext::kBitmapFlags, 24));
            v->Resize(kWidth, kHeight);
        }
        scene->RemoveAllSystemLights();
    }
    void TearDown() override {
        // Tests that already ended their edit have no edited root left, so the edit is not ended
        // twice.
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        UndoTest::TearDown();
    }
    static CMeshObject* NewMesh(Shape shape) {
        auto* mesh = new CMeshObject;
        mesh->EnableUndo();
        // Lives to the end of the function, so it covers the shape, FinishGeometry and
        // RebuildDrawList, but not EnableUndo above.
        KTUndoSuppressor quiet;
        if (shape == Shape::cube)
            meshtest::MakeCube(*mesh);
        else if (shape == Shape::grid)
            meshtest::MakeGrid(*mesh, 4, 3);
        else
            meshtest::MakeCappedCylinder(*mesh, 6, 3);
        mesh->FinishGeometry();
        mesh->RebuildDrawList();
        return mesh;
    }
    CMeshObject* AttachMesh(Shape shape) {
        mesh = NewMesh(shape);
        scene->AddChild(mesh);
        modeler.Attach(scene.get(), mesh);
        // Drops the codes recorded while attaching, so a test sees just those that its own actions
        // cause.
        modeler.codes.clear();
        return mesh;
    }
    KTModelerViewportController* View(int index) { return modeler.GetViewport(index); }

    std::array<int, 2> At(KTModelerViewportController* v, const CVector& world) {
        // Rounding to whole pixels can shift the point by up to half a pixel on each axis, so
        // Under(At(p)) is near p but not equal to it.
        const CVector w = v->WorldToWindow(world);
        return {int(std::lround(w.x)), int(std::lround(w.y))};
    }
    // The world point under the window point at the depth of the world point.
    CVector Under(KTModelerViewportController* v, const std::array<int, 2>& p, const CVector& atDepthOf) {
        // A pixel alone fixes just a line through space; the window z of the projected reference
        // point picks the position on it.
        return v->WindowToWorld(CVector(p[0], p[1], v->WorldToWindow(atDepthOf).z), false);
    }
    void Send(KTModelerViewportController* v, int kind, int x, int y, int buttons = 0, int modifiers = 0) {
        v->HandleEvent(KTEvent(kind, x, y, buttons, modifiers));
    }
    // Hover at the first point, press, drag through the points, release at the last.
    void Drag(KTModelerViewportController* v, std::initializer_list<std::array<int, 2>> points,
              int modifiers = 0, int buttons = KTEvent::kLeftButton) {
        // The list must hold at least one point. With exactly one, the press and release follow
        // each other with no drag event between.
        const std::array<int, 2> first = *points.begin();
        Send(v, KTEvent::kPointerMove, first[0], first[1], 0, modifiers);
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, first[0], first[1], buttons, modifiers);
        std::array<int, 2> last = first;
        for (auto it = points.begin() + 1; it != points.end(); ++it) {
            Send(v, KTEvent::kDrag, (*it)[0], (*it)[1], buttons, modifiers);
            last = *it;
        }
        Send(v, KTEvent::kButtonUp, last[0], last[1], buttons, modifiers);
        v->SetCapture(false);
    }
    // Returns copies, so a snapshot taken before a drag stays valid for comparison afterwards.
    std::vector<CSVector> Positions() const {
        std::vector<CSVector> p;
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            p.push_back(mesh->GetVertices()[i].position);
        return p;
    }
    static void ExpectNear(const CVector& a, const CVector& b, double tolerance) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    scenetest::Held<CSceneObject> scene;
    // Declared after the scene and therefore destroyed before it.
    RecordingModeler modeler;
    CMeshObject* mesh = nullptr;
};

} // namespace modelertest
