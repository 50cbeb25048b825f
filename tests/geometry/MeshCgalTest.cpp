// The mesh object's edits on closed meshes checked with CGAL's polygon-mesh processing: the result is a
// closed, outward-oriented surface whose volume is what CGAL computes for the input transformed the
// same way, and the mesh's face normals agree with CGAL's.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Surface_mesh.h>

#include <functional>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "tests/geometry/MeshTestSupport.h"

using namespace meshtest;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The mesh as CGAL sees it; faces CGAL refuses (non-manifold or inconsistently wound) fail the test.
Mesh ToCgal(const CMeshObject& m) {
    Mesh out;
    // CGAL hands back its own vertex handles, so this list maps the mesh's vertex number i to the
    // handle at v[i], which the face loop uses to translate triangle corners.
    std::vector<Mesh::Vertex_index> v;
    for (int i = 0; i < m.GetVertexCount(); ++i) {
        const CSVector& p = m.GetVertices().PositionAt(i);
        v.push_back(out.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    }
    for (int t = 0; t < m.GetTriangleCount(); ++t) {
        const uint16_t* c = m.GetTriangle(t).vertices;
        const Mesh::Face_index f = out.add_face(v[c[0]], v[c[1]], v[c[2]]);
        // A refused face is recorded as a failure but does not stop the conversion, so the
        // remaining triangles are still added.
        EXPECT_NE(f, Mesh::null_face()) << "triangle " << t;
    }
    return out;
}

// What Inspect measured. For a surface with a border, outward stays false and volume 0.0, because
// neither is computed for it.
struct Check {
    bool closed;
    bool outward;
    double volume;
};

// Converts the mesh, measures it with CGAL and compares normals on the way. Call it after
// FinishGeometry, since the mesh's stored face normals are read here.
Check Inspect(const CMeshObject& m) {
    Mesh mesh = ToCgal(m);
    Check c{CGAL::is_closed(mesh), false, 0.0};
    // Orientation and enclosed volume are defined only for a closed surface, so CGAL is asked for
    // them only then.
    if (c.closed) {
        c.outward = PMP::is_outward_oriented(mesh);
        c.volume = PMP::volume(mesh);
    }
    // Face normals: the mesh's against CGAL's, face by face.
    int t = 0;
    // Faces are visited in the order they were added, so t names the matching triangle as long as
    // ToCgal had no face refused.
    for (Mesh::Face_index f : mesh.faces()) {
        const Kernel::Vector_3 n = PMP::compute_face_normal(f, mesh);
        const CSVector& ours = FaceNormalOf(m, t++);
        EXPECT_NEAR(ours.x, n.x(), 1e-4);
        EXPECT_NEAR(ours.y, n.y(), 1e-4);
        EXPECT_NEAR(ours.z, n.z(), 1e-4);
    }
    return c;
}

// The second unit cube is shifted to x 3..4, clear of the first at 0..1, so the result is two
// separate closed pieces with a total volume of 2.
void MakeTwoCubes(CMeshObject& mesh) {
    MakeCube(mesh);
    CMeshObject other;
    MakeCube(other);
    CTransform away;
    away.SetPosition(CVector(3, 0, 0));
    away.UpdateMatrix();
    other.TransformGeometry(away, false);
    other.FinishGeometry();
    mesh.FinishGeometry();
    mesh.AppendMesh(other, true, false, false, false);
}

} // namespace

TEST(MeshCgal, EditsKeepClosedMeshesClosedAndOutward) {
    struct Case {
        const char* name;
        std::function<void(CMeshObject&)> build;
        std::function<void(CMeshObject&)> edit;
        double volumeFactor;
    } cases[] = {
        {"scale", [](CMeshObject& m) { MakeCube(m); }, [](CMeshObject& m) { m.ScaleGeometry(2.0); }, 8.0},
        {"mirror x", [](CMeshObject& m) { MakeCylinder(m, 12); },
         [](CMeshObject& m) {
             CMatrix mirror;
             mirror.SetScale(CVector(-1, 1, 1));
             // A mirror turns every triangle's winding inside out. Unless the edit reverses the
             // corners as well, CGAL reports an inward surface with a negative volume.
             m.TransformKeys(mirror);
         },
         1.0},
        {"mirror z", [](CMeshObject& m) { MakeSphere(m, 16, 8); },
         [](CMeshObject& m) {
             CMatrix mirror;
             mirror.SetScale(CVector(1, 1, -1));
             m.TransformKeys(mirror);
         },
         1.0},
        {"append", [](CMeshObject& m) { MakeCube(m); },
         [](CMeshObject& m) {
             CMeshObject copy;
             copy.CopyGeometryFrom(m);
             // The cube has 8 vertices, so the appended ones are 8 to 15, the range shifted below.
             m.AppendMesh(copy, true, false, false, false);
             // Moved apart so that the two copies do not overlap.
             for (int i = 8; i < 16; ++i)
                 m.GetVertices()[i].position.x += 5.0f;
         },
         2.0},
        {"transform", [](CMeshObject& m) { MakeSphere(m, 12, 6); },
         [](CMeshObject& m) {
             CTransform place;
             place.SetPosition(CVector(1, 2, 3));
             // Only the scale changes the volume, by 1 x 3 x 1 = 3; the translation leaves it
             // alone.
             place.SetScale(CVector(1, 3, 1));
             place.UpdateMatrix();
             m.TransformGeometry(place, true);
         },
         3.0},
        {"convert", [](CMeshObject& m) { MakeTwoCubes(m); },
         [](CMeshObject& m) {
             m.SetRuntimeClassWord(&C3DObject::s_runtimeClass);
             // Both cubes must survive: losing one would leave a closed, outward surface, and only
             // the volume, 1 instead of 2, would show it.
             m.ConvertToMesh(false);
         },
         1.0},
        {"copy", [](CMeshObject& m) { MakeCylinder(m, 7); },
         [](CMeshObject& m) {
             CMeshObject copy;
             copy.CopyGeometryFrom(m);
             // With the mesh emptied first, the geometry checked afterwards can only have come
             // from the copy.
             m.ClearGeometry();
             m.CopyGeometryFrom(copy);
         },
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTUndoSuppressor quiet;
        CMeshObject mesh;
        c.build(mesh);
        mesh.FinishGeometry();
        const Check before = Inspect(mesh);
        // A bad starting mesh ends the whole test, later cases included, as the comparison after
        // the edit would mean nothing.
        ASSERT_TRUE(before.closed);
        ASSERT_TRUE(before.outward);
        c.edit(mesh);
        mesh.FinishGeometry();
        const Check after = Inspect(mesh);
        EXPECT_TRUE(after.closed);
        EXPECT_TRUE(after.outward);
        // The tolerance is relative to the expected volume: a cube of volume 1 scaled by 2 must
        // give 8 within 0.0008.
        EXPECT_NEAR(after.volume, before.volume * c.volumeFactor, 1e-4 * before.volume * c.volumeFactor);
    }
}

TEST(MeshCgal, DegenerateCleanUpKeepsTheSurfaceClosed) {
    // A cube with a zero-area sliver (a repeated vertex index) and a loose vertex: conversion removes
    // them and the remaining surface is the closed cube.
    KTUndoSuppressor quiet;
    CMeshObject mesh;
    MakeCube(mesh);
    // This becomes vertex 8, after the cube's 0 to 7. Only the sliver refers to it, so it is loose
    // once that triangle goes.
    mesh.AddVertex(CSVector(9, 9, 9));
    const int sliver = mesh.AddTriangle();
    mesh.GetTriangle(sliver).vertices[0] = 0;
    mesh.GetTriangle(sliver).vertices[1] = 0;
    mesh.GetTriangle(sliver).vertices[2] = 8;
    mesh.RemoveDegenerateTriangles();
    mesh.FinishGeometry();
    // Counted separately because an unused vertex has no edges and would not make Inspect report
    // an open surface.
    EXPECT_EQ(mesh.GetVertexCount(), 8);
    const Check c = Inspect(mesh);
    EXPECT_TRUE(c.closed);
    EXPECT_TRUE(c.outward);
    EXPECT_NEAR(c.volume, 1.0, 1e-9);
}
