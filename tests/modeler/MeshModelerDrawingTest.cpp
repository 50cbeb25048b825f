// A mesh under the modeler drawn off screen (EGL) through a view camera, with a head light set up here:
// the selection overlays in their colours at the window positions the test projects (selected edges
// red, the active vertex green, other selected vertices red, highlighted vertices orange; selected
// faces in the overlay's outline colours, red and blue exchanged in object mode), hidden faces left
// out and the ghosted look stippled; and picking through the camera, which names the mesh's vertices,
// edges (through slivers beside them) and faces. Pictures go to pictures/render/ of the build's bin
// folder.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "scene/KTHitStruct.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ViewerPixels.h"

using namespace gltest;
using namespace modelertest;
using namespace scenetest;

namespace {

constexpr uint16_t kHighlighted = 0x1;
constexpr uint16_t kSelected = 0x2;
constexpr uint32_t kViewDrawing = kDrawContent | kDrawChildren | kDrawFilled;

const Rgb kRed{{255, 0, 0}};
const Rgb kGreen{{0, 255, 0}};
const Rgb kHighlightedVertex{{242, 166, 0}};

class MeshModelerDrawingTest : public UndoTest, protected ViewerPixels {
protected:
    MeshModelerDrawingTest() : ViewerPixels(240, 180, 50.0) {}
    void Start(Shape shape, const CVector& eye, const CVector& target, double fov = 50.0) {
        scene->RemoveAllSystemLights();
        scene->SetBackgroundColor(CColor(0, 0, 0));
        viewer = scene->CreateViewCamera("view");
        ASSERT_NE(viewer, nullptr);
        viewer->GetTransform()->RelabelRotationList();
        viewer->SetPathPosition(eye);
        viewer->SetPosition(target);
        viewer->SetRoll(0.0);
        viewer->SetObjectFlagBits(C3DObject::kHidden);
        SetPerspective(drawing.Parameters(), drawing.Width(), drawing.Height(), fov, 1.0, 100.0);
        mesh = std::make_unique<ModelerMesh>(shape);
        scene->AddChild(mesh->mesh);
        modeler.editMesh = mesh->mesh;
        (*mesh)->BeginModelerEdit(&modeler);
        // The modeler's edit mesh is selected in the scene and carries its whole-mesh selected mark.
        (*mesh)->SetObjectFlagBits(C3DObject::kSelected);
        (*mesh)->SetModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
    }
    void TearDown() override {
        if (mesh) {
            (*mesh)->EndModelerEdit();
            mesh.reset();
        }
        UndoTest::TearDown();
    }


    // The modeler viewport's drawing of the scene, lit by one white head light.
    void Draw(const std::string& picture, uint32_t flags = kViewDrawing) {
        drawing.Begin(0, 0, 0);
        const GLfloat position[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        drawing.Parameters().drawFlags = flags;
        EXPECT_TRUE(viewer->DrawSceneThroughCamera(&drawing.Parameters()));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        drawing.End();
        drawing.Save(picture);
    }

    // The four-name records of a pick of the window rectangle (a point when both corners agree).
    std::vector<KTHitStruct> Pick(int x0, int y0, int x1, int y1, int size, uint32_t extra = 0) {
        CDrawingParameters& parameters = drawing.Parameters();
        parameters.glContext = &drawing.Dib().GetContext();
        parameters.drawFlags = kViewDrawing | kDrawPicking;
        parameters.extraDrawFlags = extra;
        std::vector<uint32_t> buffer(1 << 16);
        KTPickRequest request;
        request.parameters = &parameters;
        request.rect.xmin = x0;
        request.rect.ymin = y0;
        request.rect.xmax = x1;
        request.rect.ymax = y1;
        request.minimumSize = size;
        request.buffer = buffer.data();
        request.bufferSize = int(buffer.size());
        const int count = viewer->PickScene(request);
        parameters.extraDrawFlags = 0;
        std::vector<KTHitStruct> hits;
        for (const KTGLHitRecord& record : KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count)) {
            KTHitStruct hit;
            if (KTHitStruct::FromRecord(record, hit))
                hits.push_back(hit);
        }
        return hits;
    }
    std::vector<KTHitStruct> PickAt(const CVector& world, int size, uint32_t extra = 0) {
        const auto p = PixelOf(world);
        return Pick(p[0], p[1], p[0], p[1], size, extra);
    }
    C3DObject* ObjectOf(const KTHitStruct& hit) {
        return hit.ResolveObject(drawing.Dib().GetContext().GetPickNames());
    }

    Held<CSceneObject> scene;
    RecordingModeler modeler;
    std::unique_ptr<ModelerMesh> mesh;
};

// An oblique view of the unit cube: the faces z = 1 (triangles 2, 3), x = 1 (10, 11) and y = 1 (6, 7)
// face the eye.
const CVector kCubeEye(2.6, 2.1, 3.4);
const CVector kCubeCentre(0.5, 0.5, 0.5);

TEST_F(MeshModelerDrawingTest, EdgeAndVertexOverlaysShowTheSelectionInTheirColours) {
    Start(Shape::cube, kCubeEye, kCubeCentre);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    // Edge mode: the front right edge (5, 7) selected.
    modeler.selectionMode = 2;
    m.SetEdgeFlag(Key(5, 7), true, kSelected);
    Draw("modeler_cube_selected_edge");
    EXPECT_TRUE(AnyNear(CVector(1, 0.5, 1), 1, kRed, 40));
    EXPECT_FALSE(AnyNear(CVector(0.5, 1, 1), 1, kRed, 40));

    // Vertex mode: 7 active, 5 and 3 selected, 6 highlighted.
    modeler.selectionMode = 0;
    m.ClearSelection();
    for (int v : {7, 5, 3})
        m.SetVertexFlag(v, true, kSelected);
    m.SetVertexFlag(6, true, kHighlighted);
    m.SetActiveVertex(7);
    Draw("modeler_cube_vertices");
    EXPECT_TRUE(AnyNear(CVector(1, 1, 1), 1, kGreen, 40));
    EXPECT_TRUE(AnyNear(CVector(1, 0, 1), 1, kRed, 40));
    EXPECT_TRUE(AnyNear(CVector(1, 1, 0), 1, kRed, 40));
    EXPECT_TRUE(AnyNear(CVector(0, 1, 1), 1, kHighlightedVertex, 40));
    EXPECT_FALSE(AnyNear(CVector(0, 0, 1), 2, kRed, 60));
}

TEST_F(MeshModelerDrawingTest, SelectedFacesShowTheOutlineColoursExchangedInObjectMode) {
    Start(Shape::cube, kCubeEye, kCubeCentre);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    const CVector front(0.5, 0.5, 1), side(1, 0.5, 0.5);
    modeler.selectionMode = 3;
    m.SetFaceFlag(2, true, kSelected);
    m.SetFaceFlag(3, true, kSelected);
    Draw("modeler_cube_selected_face");
    const Rgb selected = At(front), plain = At(side);
    EXPECT_GT(selected[0], selected[1] + 20) << selected;
    EXPECT_GT(selected[1], selected[2] + 20) << selected;
    // The other faces in the plain overlay colours: green above red and blue.
    EXPECT_GT(plain[1], plain[0]) << plain;
    EXPECT_EQ(plain[0], plain[2]) << plain;

    // Object mode: the whole object selected, its faces in the colours with red and blue exchanged.
    modeler.meshEditMode = 0;
    modeler.selectionMode = 6;
    m.ClearSelection();
    m.ClearModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
    m.SetObjectSelection(true, kSelected, nullptr);
    Draw("modeler_cube_object_mode");
    for (const CVector& at : {front, side}) {
        const Rgb c = At(at);
        EXPECT_GT(c[2], c[1] + 20) << c;
        EXPECT_GT(c[1], c[0] + 20) << c;
    }
    EXPECT_NEAR(At(front)[2], selected[0], 3);
}

TEST_F(MeshModelerDrawingTest, HiddenFacesAreLeftOutAndAGhostedObjectIsStippled) {
    Start(Shape::cube, kCubeEye, kCubeCentre);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    modeler.selectionMode = 3;
    m.SetFaceFlag(10, true, kSelected);
    m.SetFaceFlag(11, true, kSelected);
    m.HideSelected();
    Draw("modeler_cube_hidden_face");
    // Through the hidden face x = 1 the inside of the cube is culled: the background shows.
    const Rgb background = drawing.Pixel(2, 2);
    EXPECT_EQ(At(CVector(1, 0.5, 0.5)), background);
    EXPECT_NE(At(CVector(0.5, 0.5, 1)), background);

    // Ghosted, in its own white material: the stipple leaves three of four pixels of each row of the
    // face empty.
    Held<CMaterial> material;
    material->SetTime(0.0);
    EXPECT_EQ(m.SetSurfaceMaterial(0, material.get(), false, false), 1);
    m.UnhideAll();
    modeler.ghostOthers = 1;
    m.ClearModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
    Draw("modeler_cube_ghosted");
    const auto centre = PixelOf(CVector(0.5, 0.5, 1));
    int lit = 0;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            lit += drawing.Pixel(centre[0] + dx, centre[1] + dy) != background;
    EXPECT_EQ(lit, 16);
}

// The open grid of 4 x 3 squares in the plane z = 0, seen straight on.
const CVector kGridEye(2, 1.5, 8);
const CVector kGridCentre(2, 1.5, 0);

TEST_F(MeshModelerDrawingTest, PickingInAVertexModeNamesEveryVertexUnderTheSquare) {
    Start(Shape::grid, kGridEye, kGridCentre);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    for (int mode : {0, 1}) {
        modeler.selectionMode = mode;
        // A band around the vertices (1, 1), (2, 1), (1, 2), (2, 2).
        const auto a = PixelOf(CVector(0.7, 0.7, 0)), b = PixelOf(CVector(2.3, 2.3, 0));
        std::set<int> expected;
        for (int v = 0; v < m.GetVertexCount(); ++v) {
            const auto w =
                WindowOfWorld(CVector(m.GetVertices()[v].position.x, m.GetVertices()[v].position.y, 0));
            if (w[0] > std::min(a[0], b[0]) && w[0] < std::max(a[0], b[0]) && w[1] > std::min(a[1], b[1]) &&
                w[1] < std::max(a[1], b[1]))
                expected.insert(v);
        }
        ASSERT_EQ(expected.size(), 4u);
        std::set<int> named;
        for (const KTHitStruct& hit : Pick(a[0], a[1], b[0], b[1], 7)) {
            EXPECT_EQ(ObjectOf(hit), mesh->mesh);
            EXPECT_EQ(hit.mode, uint32_t(mode));
            if (hit.kind == 0)
                named.insert(int(hit.index));
            else
                EXPECT_EQ(hit.kind, 2u);
        }
        EXPECT_EQ(named, expected) << mode;
    }
    // Only the selected vertices with bit 0x1 of the second flag word.
    modeler.selectionMode = 0;
    m.SetVertexFlag(7, true, kSelected);
    const auto a = PixelOf(CVector(0.7, 0.7, 0)), b = PixelOf(CVector(2.3, 2.3, 0));
    std::set<int> named;
    for (const KTHitStruct& hit : Pick(a[0], a[1], b[0], b[1], 7, 0x1))
        if (hit.kind == 0)
            named.insert(int(hit.index));
    EXPECT_EQ(named, std::set<int>{7});
}

TEST_F(MeshModelerDrawingTest, EdgesAnswerThroughSliversLeaningTowardsTheirFaces) {
    // So narrow a view that 0.001 units fill the picture: the slivers are 0.0005 wide.
    struct Case {
        int a, b;
        bool below, above;
    } cases[] = {
        // A border edge of the bottom row has a face only above it; an inner edge on both sides.
        {0, 1, false, true},
        {6, 7, true, true},
        // The top border: a face only below.
        {16, 17, true, false},
    };
    Start(Shape::grid, CVector(0.5, 0, 6), CVector(0.5, 0, 0), 0.01);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    modeler.selectionMode = 2;
    for (const Case& c : cases) {
        const CSVector pa = m.GetVertices()[c.a].position, pb = m.GetVertices()[c.b].position;
        const CVector middle((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, 0);
        viewer->SetPathPosition(middle + CVector(0, 0, 6));
        viewer->SetPosition(middle);
        for (const auto& [dy, expected] : {std::pair{-0.0002, c.below}, std::pair{0.0002, c.above}}) {
            int edges = 0;
            for (const KTHitStruct& hit : PickAt(middle + CVector(0, dy, 0), 4)) {
                EXPECT_EQ(hit.kind, 1u);
                EXPECT_EQ(hit.index, Key(c.a, c.b));
                ++edges;
            }
            EXPECT_EQ(edges, expected ? 1 : 0) << c.a << "-" << c.b << " at " << dy;
        }
        // Picked in edge mode, the mesh selects the edge.
        m.ClearSelection();
        for (const KTHitStruct& hit : PickAt(middle + CVector(0, c.above ? 0.0002 : -0.0002, 0), 4))
            ObjectOf(hit)->ModelerPick(hit, true, true, kSelected);
        EXPECT_EQ(EdgesWith(m, kSelected), std::set<uint32_t>{Key(c.a, c.b)});
    }
}

TEST_F(MeshModelerDrawingTest, FacesAreNamedByTheirKindInEachMode) {
    Start(Shape::grid, kGridEye, kGridCentre);
    ASSERT_TRUE(drawing.IsReady());
    CMeshObject& m = **mesh;
    // The centre of square (1, 1)'s first triangle: corners (1, 1), (2, 1), (2, 2); triangle 2 (4 + 1).
    const CVector inside(1.7, 1.3, 0);
    const int triangle = 2 * (1 * 4 + 1);
    struct Case {
        int mode;
        uint32_t kind;
    } cases[] = {{3, 2}, {4, 3}, {5, 3}, {6, 4}};
    for (const Case& c : cases) {
        modeler.selectionMode = c.mode;
        const auto hits = PickAt(inside, 1);
        ASSERT_EQ(hits.size(), 1u) << c.mode;
        EXPECT_EQ(ObjectOf(hits[0]), mesh->mesh);
        EXPECT_EQ(hits[0].mode, uint32_t(c.mode));
        EXPECT_EQ(hits[0].kind, c.kind);
        EXPECT_EQ(hits[0].index, uint32_t(triangle));
    }
    // Selected only: the selected-face list under the index 1.
    modeler.selectionMode = 3;
    m.SetFaceFlag(triangle, true, kSelected);
    m.RefreshModelerLists();
    auto selected = PickAt(inside, 1, 0x1);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].index, 1u);
    EXPECT_TRUE(PickAt(CVector(0.3, 0.5, 0), 1, 0x1).empty());
    // Modes without mesh picking.
    for (int mode : {8, 9, 10}) {
        modeler.selectionMode = mode;
        EXPECT_TRUE(PickAt(inside, 7).empty()) << mode;
    }
}

} // namespace
