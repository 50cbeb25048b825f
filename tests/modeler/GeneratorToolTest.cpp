// The primitive generators driven by events in off-screen front, left, top and perspective viewports:
// the finished mesh fills the box dragged between window points computed here for a wanted world
// box (its depth from the tool's weights, uniform with Ctrl or in perspective), the primitives stay
// closed and outward oriented after the fit (CGAL), and the drag's life cycle: nothing for a click or
// a right press, the generating bit during the drag, one undo step, the join with the edit mesh in
// mesh-edit mode and the refusal of a mesh that would not fit.
#include "modeler/KTModelerToolGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/CSphereObject.h"
#include "tests/modeler/ModelerToolTestSupport.h"
#include "tests/support/ResourceEnvironment.h"

using namespace modelertest;

namespace {

class GeneratorToolTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        testsupport::ResourceEnvironment().SetUp();
    }
    // An empty plain mesh as the edited root (object mode) or a cube (mesh-edit mode).
    void AttachRoot(bool meshEdit) {
        if (meshEdit) {
            AttachMesh(Shape::cube);
            ASSERT_TRUE(modeler.meshEditMode);
        } else {
            auto* group = new C3DObject;
            group->EnableUndo();
            group->SetIsGroup(true);
            scene->AddChild(group);
            modeler.Attach(scene.get(), group);
            root = group;
            ASSERT_FALSE(modeler.meshEditMode);
        }
        modeler.codes.clear();
    }
    // Drags the tool from world point a to b (at the depth of the origin) in the viewport; the
    // pointer's real points in space come back.
    CMeshObject* DragBox(int tool, int view, const CVector& a, const CVector& b, int modifiers = 0) {
        modeler.StartTool(tool);
        KTModelerViewportController* v = View(view);
        const auto pa = At(v, a), pb = At(v, b);
        pressed = Under(v, pa, CVector());
        current = Under(v, pb, CVector());
        const std::array<int, 2> mid{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2};
        Send(v, KTEvent::kPointerMove, pa[0], pa[1]);
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, pa[0], pa[1], 1, modifiers);
        Send(v, KTEvent::kDrag, mid[0], mid[1], 1, modifiers);
        Send(v, KTEvent::kDrag, pb[0], pb[1], 1, modifiers);
        auto* generator = static_cast<KTModelerToolMeshGenerator*>(modeler.GetTool(tool));
        CMeshObject* made = generator->m_generatedMesh;
        generatingDuringDrag = made && (made->GetModelerFlags() & CMeshObject::kGeneratingMesh);
        Send(v, KTEvent::kButtonUp, pb[0], pb[1], 1, modifiers);
        v->SetCapture(false);
        return made;
    }
    static void ExpectBox(const CMeshObject& m, const CVector& centre, const CVector& size) {
        CSVector min, max;
        m.GetWorldVertexBounds(min, max);
        for (int a = 0; a < 3; ++a) {
            const double lo = a == 0 ? min.x : a == 1 ? min.y : min.z;
            const double hi = a == 0 ? max.x : a == 1 ? max.y : max.z;
            const double c = a == 0 ? centre.x : a == 1 ? centre.y : centre.z;
            const double s = a == 0 ? size.x : a == 1 ? size.y : size.z;
            EXPECT_NEAR(lo, c - s / 2, 1e-5) << "axis " << a;
            EXPECT_NEAR(hi, c + s / 2, 1e-5) << "axis " << a;
        }
    }
    CVector Extent() const {
        const CVector d = current - pressed;
        return CVector(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    }
    CVector Middle() const { return (pressed + current) * 0.5; }
    const KTString* LastStepName() const { return GetUndoStepDescription(&m_undo); }

    C3DObject* root = nullptr;
    CVector pressed, current;
    bool generatingDuringDrag = false;
};

TEST_F(GeneratorToolTest, TheFittedMeshFillsTheDraggedBoxWithItsDepthFromTheWeights) {
    struct Case {
        const char* name;
        int tool;
        int view;
        CVector a, b;
        // The depth size: 0 the x size, 1 the mean of the two plane sizes, 2 one.
        int depth;
        double nominalDepth;
    } cases[] = {
        {"sphere in front", KTModeler::kSphere, kFront, {0, 0, 0}, {2, 1, 0}, 0, 2.0},
        {"sphere in left", KTModeler::kSphere, kLeft, {0, 0, 0}, {0, 1, 2}, 1, 1.5},
        {"sphere in top", KTModeler::kSphere, kTop, {0, 0, 0}, {2, 0, 1}, 1, 1.5},
        {"cube in front", KTModeler::kCube, kFront, {0, 0, 0}, {2, 1, 0}, 2, 1.0},
        {"cube in left", KTModeler::kCube, kLeft, {0, 0, 0}, {0, 1, 2}, 2, 1.0},
        {"cube in top", KTModeler::kCube, kTop, {0, 0, 0}, {2, 0, 1}, 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachRoot(false);
        CMeshObject* made = DragBox(c.tool, c.view, c.a, c.b);
        ASSERT_NE(made, nullptr);
        KTModelerViewportController* v = View(c.view);
        const CVector e = Extent();
        double plane[2];
        int n = 0, depthAxis = 0;
        for (int a = 0; a < 3; ++a) {
            if (v->GetPlaneAxis(a))
                plane[n++] = a == 0 ? e.x : a == 1 ? e.y : e.z;
            else
                depthAxis = a;
        }
        const double depth = c.depth == 0 ? e.x : c.depth == 1 ? (plane[0] + plane[1]) / 2 : 1.0;
        EXPECT_NEAR(depth, c.nominalDepth, 0.05);
        CVector size = e, centre = Middle();
        (depthAxis == 0 ? size.x : depthAxis == 1 ? size.y : size.z) = depth;
        ExpectBox(*made, centre, size);
        EXPECT_TRUE(IsClosedAndOutward(*made));
        modeler.EndEdit();
        scene->RemoveChild(root, 0);
        m_undo.RemoveAll();
    }
}

TEST_F(GeneratorToolTest, CtrlMakesTheShapeUniformAndAFlatDragGivesTheSmallestSize) {
    AttachRoot(false);
    // 3 x 0.5 with Ctrl: 0.5 on every axis about the box's centre.
    CMeshObject* uniform = DragBox(KTModeler::kSphere, kFront, {0, 0, 0}, {3, 0.5, 0}, KTEvent::kCtrl);
    ASSERT_NE(uniform, nullptr);
    const double s = std::min(Extent().x, Extent().y);
    EXPECT_NEAR(s, 0.5, 0.05);
    ExpectBox(*uniform, Middle(), CVector(s, s, s));
    // A drag along x alone: the y size is 0.001.
    CMeshObject* flat = DragBox(KTModeler::kCube, kFront, {0, 0, 0}, {2, 0, 0});
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(Extent().y, 0.0);
    ExpectBox(*flat, Middle(), CVector(Extent().x, 0.001, 1.0));
}

TEST_F(GeneratorToolTest, APerspectiveDragIsUniformAndCentredOnTheOrigin) {
    AttachRoot(false);
    CMeshObject* made = DragBox(KTModeler::kSphere, kPerspective, {0.2, 0.1, 0}, {1.5, 0.9, 0});
    ASSERT_NE(made, nullptr);
    const CVector e = Extent();
    double s = 1000000.0;
    for (double x : {e.x, e.y, e.z})
        if (x > 0.00001 && x < 1000000.0)
            s = std::min(s, x);
    ExpectBox(*made, CVector(), CVector(s, s, s));
}

TEST_F(GeneratorToolTest, EveryClosedPrimitiveStaysClosedAndOutwardAfterTheFit) {
    AttachRoot(false);
    for (int tool : {KTModeler::kSphere, KTModeler::kGeoSphere, KTModeler::kCube, KTModeler::kPyramid,
                     KTModeler::kCone, KTModeler::kCylinder, KTModeler::kTorus, KTModeler::kPolyhedron}) {
        SCOPED_TRACE(tool);
        CMeshObject* made = DragBox(tool, kFront, {-1, -0.5, 0}, {1.5, 1.2, 0});
        ASSERT_NE(made, nullptr);
        EXPECT_GT(made->GetTriangleCount(), 0);
        EXPECT_TRUE(IsClosedAndOutward(*made));
        CSVector min, max;
        made->GetWorldVertexBounds(min, max);
        EXPECT_LE(max.x - min.x, Extent().x + 1e-5);
        EXPECT_LE(max.y - min.y, Extent().y + 1e-5);
    }
    // The plane is the open one: one side, filling the box in the view plane.
    CMeshObject* plane = DragBox(KTModeler::kPlane, kFront, {-1, -0.5, 0}, {1.5, 1.2, 0});
    ASSERT_NE(plane, nullptr);
    CSVector min, max;
    plane->GetWorldVertexBounds(min, max);
    EXPECT_NEAR(max.x - min.x, Extent().x, 1e-5);
    EXPECT_NEAR(max.y - min.y, Extent().y, 1e-5);
}

TEST_F(GeneratorToolTest, TheTorusRadiiFollowTheTubeRatio) {
    double ring, tube;
    KTModelerToolTorus::RadiiFor(0.6, ring, tube);
    EXPECT_NEAR(ring, 0.4, 1e-12);
    EXPECT_NEAR(tube, 0.1, 1e-12);
    KTModelerToolTorus::RadiiFor(1.0, ring, tube);
    EXPECT_NEAR(ring, 0.5, 1e-12);
    EXPECT_NEAR(tube, 0.0, 1e-12);
    // The default torus dragged in the front view: the ring fills the box, the tube is a fifth of the
    // depth, which is the x size.
    AttachRoot(false);
    CMeshObject* made = DragBox(KTModeler::kTorus, kFront, {0, 0, 0}, {2, 1, 0});
    ASSERT_NE(made, nullptr);
    ExpectBox(*made, Middle(), CVector(Extent().x, Extent().y, 0.2 * Extent().x));
}

TEST_F(GeneratorToolTest, AClickOrARightPressBuildsNothing) {
    AttachRoot(false);
    const int children = root->GetChildCount();
    modeler.StartTool(KTModeler::kSphere);
    KTModelerViewportController* v = View(kFront);
    for (int buttons : {KTEvent::kLeftButton, KTEvent::kRightButton}) {
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, 100, 80, buttons);
        if (buttons == KTEvent::kRightButton)
            Send(v, KTEvent::kDrag, 140, 120, buttons);
        Send(v, KTEvent::kButtonUp, 140, 120, buttons);
        v->SetCapture(false);
    }
    EXPECT_EQ(root->GetChildCount(), children);
    EXPECT_EQ(m_step, 0);
    EXPECT_FALSE(modeler.generating);
}

TEST_F(GeneratorToolTest, InObjectModeTheDragMakesOneNewNamedObject) {
    AttachRoot(false);
    const int children = root->GetChildCount();
    CMeshObject* first = DragBox(KTModeler::kSphere, kFront, {0, 0, 0}, {2, 1, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(generatingDuringDrag);
    EXPECT_FALSE(first->GetModelerFlags() & CMeshObject::kGeneratingMesh);
    EXPECT_FALSE(modeler.generating);
    EXPECT_EQ(UndoManager::GetSuppressionCount(), 0u);
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    EXPECT_EQ(root->GetChildCount(), children + 1);
    EXPECT_EQ(first->GetParent(), root);
    EXPECT_EQ(modeler.GetSelectedObject(), first);
    EXPECT_EQ(m_step, 1);
    ASSERT_NE(LastStepName(), nullptr);
    EXPECT_STREQ(LastStepName()->GetString(), "New Mesh");
    EXPECT_STREQ(first->GetName().GetString(), "Sphere 1");
    // The next sphere takes the tool's next number.
    CMeshObject* second = DragBox(KTModeler::kSphere, kFront, {0, 0, 0}, {1, 1, 0});
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName().GetString(), "Sphere 2");
    // Undo takes the object away again.
    modeler.Undo();
    EXPECT_EQ(root->GetChildCount(), children + 1);
    modeler.Undo();
    EXPECT_EQ(root->GetChildCount(), children);
}

TEST_F(GeneratorToolTest, InMeshEditModeThePrimitiveJoinsTheEditMesh) {
    AttachRoot(true);
    const int triangles = mesh->GetTriangleCount();
    const int children = scene->GetChildCount();
    CMeshObject* made = DragBox(KTModeler::kCube, kFront, {2, 0, 0}, {3, 1, 0});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(mesh->GetTriangleCount(), triangles + 12);
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(mesh->GetChildCount(), 0);
    EXPECT_EQ(m_step, 1);
    ASSERT_NE(LastStepName(), nullptr);
    EXPECT_STREQ(LastStepName()->GetString(), "Append Mesh");
    EXPECT_EQ(UndoManager::GetSuppressionCount(), 0u);
    modeler.Undo();
    EXPECT_EQ(mesh->GetTriangleCount(), triangles);
}

TEST_F(GeneratorToolTest, APrimitiveThatWouldNotFitTheEditMeshIsRefusedButBuildsAsAnObject) {
    // The sphere's own triangle count, from a sphere built here with the tool's parameters.
    int sphereTriangles = 0;
    {
        KTUndoSuppressor quiet;
        CSphereObject sphere;
        sphere.SetSegments(16);
        sphere.SetRings(16);
        sphere.SetRadius(0.5);
        sphere.Regenerate();
        sphereTriangles = sphere.GetTriangleCount();
    }
    ASSERT_GT(sphereTriangles, 0);
    // An edit mesh that the sphere takes to exactly 65,535 triangles.
    mesh = new CMeshObject;
    mesh->EnableUndo();
    {
        KTUndoSuppressor quiet;
        meshtest::MakeGrid(*mesh, 100, 100);
        const int vertices = mesh->GetVertexCount();
        while (mesh->GetTriangleCount() < 65535 - sphereTriangles) {
            const int t = mesh->AddTriangle();
            const int i = t % (vertices - 2);
            KTMeshTriangle& tri = mesh->GetTriangle(t);
            tri.vertices[0] = uint16_t(i);
            tri.vertices[1] = uint16_t(i + 1);
            tri.vertices[2] = uint16_t(i + 2);
        }
        mesh->FinishGeometry();
        mesh->RebuildDrawList();
    }
    scene->AddChild(mesh);
    modeler.Attach(scene.get(), mesh);
    ASSERT_TRUE(modeler.meshEditMode);
    EXPECT_EQ(modeler.CheckMeshCapacity(mesh), 1);
    const int triangles = mesh->GetTriangleCount();
    modeler.errors.clear();
    EXPECT_EQ(DragBox(KTModeler::kSphere, kFront, {2, 0, 0}, {3, 1, 0}), nullptr);
    EXPECT_EQ(modeler.errors, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(mesh->GetTriangleCount(), triangles);
    EXPECT_EQ(m_step, 0);
    // In object mode the same sphere is a mesh of its own.
    modeler.SetMeshEditMode(false);
    modeler.errors.clear();
    CMeshObject* made = DragBox(KTModeler::kSphere, kFront, {2, 0, 0}, {3, 1, 0});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(modeler.errors.empty());
    EXPECT_EQ(made->GetTriangleCount(), sphereTriangles);
    EXPECT_EQ(mesh->GetTriangleCount(), triangles);
}

C3DObject* ProvideGroup(void* user) {
    return static_cast<C3DObject*>(user);
}

TEST_F(GeneratorToolTest, ADragWithNothingEditedBeginsTheEditWithTheProvidedObject) {
    auto* group = new C3DObject;
    group->EnableUndo();
    group->SetIsGroup(true);
    scene->AddChild(group);
    modeler.Attach(scene.get(), nullptr);
    modeler.SetObjectProvider(&ProvideGroup, group);
    ASSERT_EQ(modeler.GetEditedRoot(), nullptr);
    CMeshObject* made = DragBox(KTModeler::kSphere, kFront, {0, 0, 0}, {2, 1, 0});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(modeler.GetEditedRoot(), group);
    EXPECT_EQ(made->GetParent(), group);
    EXPECT_FALSE(modeler.implicitBegin);
    EXPECT_EQ(UndoManager::GetSuppressionCount(), 0u);
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    ASSERT_NE(LastStepName(), nullptr);
    EXPECT_STREQ(LastStepName()->GetString(), "New Mesh");
    modeler.Undo();
    EXPECT_EQ(made->GetParent(), nullptr);
}

} // namespace
