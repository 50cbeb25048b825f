// The modeler's moves, turns and scalings of a mesh's selection, checked in world coordinates against
// matrices built here (weighted by the soft selection in mode 1), mirroring with the morph targets,
// aligning, collapsing and snapping, the capacity checks of extrusion and edge splits, the triangle
// count of a tessellation, and the removal of tiny triangles.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/CMatrix.h"
#include "geometry/KTMeshMorphGroup.h"
#include "tests/modeler/MeshModelerTestSupport.h"

using namespace modelertest;

namespace {

constexpr uint16_t kSelected = 0x2;

CVector WorldOf(const CMeshObject& mesh, int v) {
    const CSVector& p = mesh.GetVertices()[v].position;
    return mesh.GetWorldMatrix(true).TransformPoint(CVector(p.x, p.y, p.z));
}

CVector LocalOf(const CMeshObject& mesh, int v) {
    const CSVector& p = mesh.GetVertices()[v].position;
    return CVector(p.x, p.y, p.z);
}

void ExpectNear(const CVector& a, const CVector& b, double tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The grid placed off the origin and turned, so that local and world differ.
void Place(CMeshObject& mesh) {
    mesh.SetPathPosition(CVector(1, -2, 0.5));
    mesh.SetEulerRotation(CVector(20, -35, 60));
}

} // namespace

TEST(MeshTransform, TessellationCountsTrianglesByTheSelectedFaces) {
    struct Case {
        int faces;
        float amount;
        int expected;
    } cases[] = {
        {10, 0.5f, 40},
        {10, 1.0f, 80},
        {30, 0.25f, 120},
        {30, 1.0f, 120},
        {0, 1.0f, 0},
        {10, 0.0f, 0},
        // m = 8, b = 12: c = 1 gives m, c = 3 or more 3m.
        {2, 0.1f, 8},
        {2, 0.25f, 24},
        {2, 5.0f, 24},
    };
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::cylinder, &modeler);
    ASSERT_GE(mesh->GetTriangleCount(), 30);
    for (const Case& c : cases) {
        mesh->ClearSelection();
        for (int t = 0; t < c.faces; ++t)
            mesh->SetFaceFlag(t, true, kSelected);
        EXPECT_EQ(mesh->SubdivisionTriangleCount(c.amount), c.expected) << c.faces << " at " << c.amount;
    }
}

TEST(MeshTransform, MovesTakeTheWorldStepIntoTheMeshWeightedInMode1) {
    for (int mode : {0, 1}) {
        RecordingModeler modeler;
        modeler.selectionMode = mode;
        ModelerMesh mesh(Shape::grid, &modeler);
        Place(*mesh);
        const std::vector<int> chosen{0, 6, 7, 13};
        for (size_t i = 0; i < chosen.size(); ++i) {
            mesh->GetVertices()[chosen[i]].flags = kSelected;
            mesh->GetVertices()[chosen[i]].weight = uint16_t(65535 / (i + 1));
        }
        std::vector<CVector> before;
        for (int v = 0; v < mesh->GetVertexCount(); ++v)
            before.push_back(WorldOf(*mesh, v));
        const CVector step(0.3, -1.2, 2.0);
        mesh->MoveSelected(step, false, false);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const bool moves = mesh->GetVertices()[v].flags & kSelected;
            const double w = mode == 1 ? mesh->GetVertices()[v].weight / 65535.0 : 1.0;
            ExpectNear(WorldOf(*mesh, v), before[size_t(v)] + (moves ? step * w : CVector()), 1e-5, "moved");
        }
        EXPECT_EQ(modeler.redraw, 1);
        // The centroid follows, in both frames.
        CVector sum;
        for (int v : chosen)
            sum = sum + LocalOf(*mesh, v);
        ExpectNear(
            CVector(mesh->GetSelectionCentre().x, mesh->GetSelectionCentre().y, mesh->GetSelectionCentre().z),
            sum * 0.25, 1e-5, "local centroid");
    }
}

TEST(MeshTransform, AMoveAlongNormalsGoesAsFarAsTheWorldStepWhateverTheTurn) {
    // The grid faces +z; turned about z it still faces +z, and a step of d along x moves it d outwards.
    for (double turn : {0.0, 45.0, 180.0, -45.0}) {
        for (bool vertexNormals : {false, true}) {
            RecordingModeler modeler;
            modeler.selectionMode = 3;
            ModelerMesh mesh(Shape::grid, &modeler);
            mesh->SetEulerRotation(CVector(0, 0, turn));
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                mesh->GetVertices()[v].flags = kSelected;
            mesh->MoveSelected(CVector(0.25, 0, 0), true, vertexNormals);
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                EXPECT_NEAR(mesh->GetVertices()[v].position.z, 0.25, 1e-5) << turn << " " << v;
            // A negative step goes inwards.
            mesh->MoveSelected(CVector(-0.5, 0, 0), true, vertexNormals);
            EXPECT_NEAR(mesh->GetVertices()[3].position.z, -0.25, 1e-5) << turn;
        }
    }
}

TEST(MeshTransform, TurnsAboutAWorldAxisTurnWeightedVerticesByTheirShareOfTheAngle) {
    for (int mode : {0, 1}) {
        RecordingModeler modeler;
        modeler.selectionMode = mode;
        ModelerMesh mesh(Shape::cube, &modeler);
        Place(*mesh);
        for (int v = 0; v < 8; ++v) {
            mesh->GetVertices()[v].flags = v % 2 ? kSelected : 0;
            mesh->GetVertices()[v].weight = uint16_t(v * 8000);
        }
        std::vector<CVector> before;
        for (int v = 0; v < 8; ++v)
            before.push_back(WorldOf(*mesh, v));
        const CVector point(0.5, 1.0, -1.0), axis(1, 2, -0.5);
        const double degrees = 70.0;
        mesh->RotateSelectedAboutAxis(degrees, point, axis);
        for (int v = 0; v < 8; ++v) {
            const bool moves = v % 2 != 0;
            const double w = mode == 1 ? mesh->GetVertices()[v].weight / 65535.0 : 1.0;
            CMatrix r;
            r.SetRotation(axis, moves ? degrees * w : 0.0);
            ExpectNear(WorldOf(*mesh, v), point + r.TransformVector(before[size_t(v)] - point), 1e-4,
                       "turned");
        }
    }
}

TEST(MeshTransform, EulerTurnsMoveTheSelectionInComponentModeAndTheObjectOtherwise) {
    RecordingModeler modeler;
    modeler.selectionMode = 0;
    ModelerMesh mesh(Shape::cube, &modeler);
    mesh->SetPathPosition(CVector(2, 0, 0));
    mesh->GetVertices()[7].flags = kSelected;
    const CVector before = WorldOf(*mesh, 7), unselected = WorldOf(*mesh, 0), centre(2, 0, 0);
    mesh->RotateSelectedEuler(CVector(0, 0, 90), centre);
    CMatrix r;
    r.SetEulerRotation(0, 0, 90);
    ExpectNear(WorldOf(*mesh, 7), centre + r.TransformVector(before - centre), 1e-5, "vertex");
    ExpectNear(WorldOf(*mesh, 0), unselected, 1e-6, "unselected");
    // Object mode: the mesh itself turns and the view hears code 10.
    modeler.meshEditMode = 0;
    modeler.codes.clear();
    const CSVector local = mesh->GetVertices()[7].position;
    mesh->RotateSelectedEuler(CVector(0, 0, 90), centre);
    EXPECT_EQ(mesh->GetVertices()[7].position.x, local.x);
    EXPECT_EQ(modeler.codes, std::vector<int>{10});
}

TEST(MeshTransform, ScalingInLocalOrWorldAxes) {
    RecordingModeler modeler;
    modeler.selectionMode = 0;
    ModelerMesh mesh(Shape::cube, &modeler);
    for (int v = 0; v < 8; ++v)
        mesh->GetVertices()[v].flags = kSelected;
    const CVector centre(0.5, 0.5, 0.5);
    mesh->ScaleSelected(CVector(2, 3, 0.5), centre, true);
    for (int v = 0; v < 8; ++v) {
        const CVector p(v & 1, (v >> 1) & 1, (v >> 2) & 1);
        ExpectNear(LocalOf(*mesh, v),
                   CVector(0.5 + 2 * (p.x - 0.5), 0.5 + 3 * (p.y - 0.5), 0.5 + 0.5 * (p.z - 0.5)), 1e-6,
                   "local axes");
    }

    // Under a parent stretching x by 2, world factors (3, 1, 1) about a world centre scale the child's
    // own x by 3 about that centre seen in the child.
    ModelerMesh parent(Shape::cube);
    ModelerMesh child(Shape::cube, &modeler);
    parent->SetScale(CVector(2, 1, 1));
    parent->AddChild(child.mesh);
    for (int v = 0; v < 8; ++v)
        child->GetVertices()[v].flags = kSelected;
    const CVector world(1, 0.5, 0.5), local(0.5, 0.5, 0.5);
    child->ScaleSelected(CVector(3, 1, 1), world, false);
    for (int v = 0; v < 8; ++v) {
        const CVector p(v & 1, (v >> 1) & 1, (v >> 2) & 1);
        ExpectNear(LocalOf(*child, v), CVector(local.x + 3 * (p.x - local.x), p.y, p.z), 1e-5, "world axes");
    }
    parent->RemoveChild(child.mesh, 0);
}

TEST(MeshTransform, WeightedScaleFactorsKeepTheirSignAboveTheLimit) {
    RecordingModeler modeler;
    modeler.selectionMode = 1;
    ModelerMesh mesh(Shape::cube, &modeler);
    const uint16_t weights[8] = {65535, 32768, 0, 65535, 65535, 65535, 65535, 65535};
    for (int v = 0; v < 8; ++v) {
        mesh->GetVertices()[v].flags = kSelected;
        mesh->GetVertices()[v].weight = weights[v];
    }
    const CVector centre(0, 0, 0);
    // x by -0.000001 (below the limit: -0.00001), y by 0 (+0.00001), z by 3.
    mesh->ScaleSelected(CVector(-0.000001, 0, 3), centre, true);
    for (int v = 0; v < 8; ++v) {
        const double w = weights[v] / 65535.0;
        auto factor = [w](double s) {
            const double f = (s - 1) * w + 1;
            return std::fabs(f) < 0.00001 ? (s < 0 ? -0.00001 : 0.00001) : f;
        };
        const CVector p(v & 1, (v >> 1) & 1, (v >> 2) & 1);
        ExpectNear(LocalOf(*mesh, v), CVector(factor(-0.000001) * p.x, factor(0) * p.y, factor(3) * p.z),
                   1e-6, "weighted");
    }
    // Vertex 3 at full weight: x by -0.00001, y by +0.00001.
    EXPECT_NEAR(mesh->GetVertices()[3].position.x, -0.00001, 1e-9);
    EXPECT_NEAR(mesh->GetVertices()[3].position.y, 0.00001, 1e-9);
}

TEST(MeshTransform, MirrorAlignCollapseAndSnap) {
    RecordingModeler modeler;
    modeler.selectionMode = 0;
    ModelerMesh mesh(Shape::cube, &modeler);
    // A morph group of vertices 4-7 with a target: its stored positions are mirrored too.
    for (int v : {4, 5, 6, 7})
        mesh->GetVertices()[v].flags = kSelected;
    ASSERT_EQ(mesh->AddMorphGroup(), 0);
    mesh->ClearSelection();
    for (int v : {1, 3, 5, 7})
        mesh->GetVertices()[v].flags = kSelected;
    mesh->SetFaceFlag(10, true, kSelected);
    const uint16_t before[3] = {mesh->GetTriangle(10).vertices[0], mesh->GetTriangle(10).vertices[1],
                                mesh->GetTriangle(10).vertices[2]};
    mesh->MirrorSelected(0);
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(mesh->GetVertices()[v].position.x, (v & 1) ? -1.0f : 0.0f) << v;
    const KTMeshMorphTarget* target = mesh->GetActiveMorphGroup()->GetTarget(0);
    for (int i = 0; i < target->m_positions.GetSize(); ++i)
        EXPECT_LE(target->m_positions[i].position.x, 0.0f);
    EXPECT_EQ(mesh->GetTriangle(10).vertices[0], before[2]);
    EXPECT_EQ(mesh->GetTriangle(10).vertices[2], before[0]);

    // Align on y to the average (0.5), then to the active vertex.
    mesh->AlignSelected(1);
    for (int v : {1, 3, 5, 7})
        EXPECT_FLOAT_EQ(mesh->GetVertices()[v].position.y, 0.5f);
    mesh->GetVertices()[5].position.z = 4.0f;
    mesh->SetActiveVertex(5);
    mesh->AlignSelected(2);
    for (int v : {1, 3, 5, 7})
        EXPECT_FLOAT_EQ(mesh->GetVertices()[v].position.z, 4.0f);
    mesh->CollapseSelected();
    for (int v : {1, 3, 7})
        EXPECT_EQ(mesh->GetVertices()[v].position.y, mesh->GetVertices()[5].position.y);
    // Snapping floors onto the grid: -0.3 on a grid of 1 gives -1; 0.7 on 0.25 gives 0.5.
    mesh->SetActiveVertex(CMeshObject::kNone);
    mesh->GetVertices()[1].position = CSVector(-0.3f, 0.7f, 1.99f);
    mesh->SnapSelectedToGrid();
    EXPECT_EQ(mesh->GetVertices()[1].position.x, -1.0f);
    EXPECT_EQ(mesh->GetVertices()[1].position.y, 0.0f);
    EXPECT_EQ(mesh->GetVertices()[1].position.z, 1.0f);
    modeler.gridSize = 0.25f;
    mesh->GetVertices()[3].position = CSVector(0.7f, -0.3f, 0.0f);
    mesh->SnapSelectedToGrid();
    EXPECT_EQ(mesh->GetVertices()[3].position.x, 0.5f);
    EXPECT_EQ(mesh->GetVertices()[3].position.y, -0.5f);
    // Nothing selected: nothing to align to.
    mesh->ClearSelection();
    const CSVector kept = mesh->GetVertices()[0].position;
    mesh->AlignSelected(0);
    mesh->CollapseSelected();
    EXPECT_EQ(mesh->GetVertices()[0].position.x, kept.x);
}

TEST(MeshTransform, CapacityChecksOfExtrusionAndMarkedEdges) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::cube, &modeler);
    int t = 0, u = 0;
    EXPECT_FALSE(mesh->CanExtrudeSelectedFaces(t, u));
    // One face of the cube: four border edges (its diagonal is inside the selection).
    mesh->SetFaceFlag(0, true, kSelected);
    mesh->SetFaceFlag(1, true, kSelected);
    EXPECT_TRUE(mesh->CanExtrudeSelectedFaces(t, u));
    // Every face: no border, nothing to extrude.
    for (int f = 0; f < 12; ++f)
        mesh->SetFaceFlag(f, true, kSelected);
    EXPECT_FALSE(mesh->CanExtrudeSelectedFaces(t, u));
    EXPECT_EQ(t, 0);

    // Edge markers on both halves of each quad name its diagonal.
    EXPECT_FALSE(mesh->CanSplitMarkedEdges());
    for (int f = 0; f < 12; ++f)
        mesh->GetTriangle(f).SetEdgeMarker(3);
    mesh->BuildEdgeMap();
    EXPECT_EQ(mesh->GetMarkedEdgeCount(), 6);
    EXPECT_TRUE(mesh->CanSplitMarkedEdges());
}

TEST(MeshTransform, ExtrusionBeyondTheLimitReportsWhatItWouldNeed) {
    RecordingModeler modeler;
    // A grid of 1,000 x 32 squares (64,000 triangles).
    CMeshObject* mesh = new CMeshObject;
    mesh->EnableUndo();
    mesh->AddRef();
    {
        KTUndoSuppressor quiet;
        meshtest::MakeGrid(*mesh, 1000, 32);
        mesh->BuildEdgeMap();
    }
    mesh->SetModeler(&modeler);
    // The first triangle of every second square in the bottom three rows: each alone, with three
    // border edges.
    int selected = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 260; ++i, ++selected)
            mesh->SetFaceFlag(2 * (j * 1000 + 2 * i), true, kSelected);
    int t = 0, u = 0;
    EXPECT_FALSE(mesh->CanExtrudeSelectedFaces(t, u));
    EXPECT_EQ(t, 64000 + 2 * 3 * selected);
    EXPECT_EQ(u, 0);
    mesh->SetModeler(nullptr);
    mesh->Release();
}

TEST(MeshTransform, TinyTrianglesGoWithTheirLooseVertices) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::grid, &modeler);
    // A sliver far thinner than the limit, on three new vertices.
    const int a = mesh->AddVertex(CSVector(0, 0, 1));
    const int b = mesh->AddVertex(CSVector(1, 0, 1));
    const int c = mesh->AddVertex(CSVector(0.5f, 0.000001f, 1));
    KTMeshTriangle& sliver = mesh->GetTriangle(mesh->AddTriangle());
    sliver.vertices[0] = uint16_t(a);
    sliver.vertices[1] = uint16_t(b);
    sliver.vertices[2] = uint16_t(c);
    const int triangles = mesh->GetTriangleCount(), vertices = mesh->GetVertexCount();
    mesh->RemoveTinyTriangles();
    EXPECT_EQ(mesh->GetTriangleCount(), triangles - 1);
    EXPECT_EQ(mesh->GetVertexCount(), vertices - 3);
}
