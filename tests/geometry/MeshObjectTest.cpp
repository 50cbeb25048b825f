/*
 * Checks what a mesh derives from its triangles: face and corner normals, plane data, the edge
 * map, and how the smoothing settings work with undo. Typically a test fills a mesh with points
 * and corner indices, sets the smoothing mode and angle without updating, and lets FinishGeometry
 * compute the rest. Corner normals are indices into a normal array shared by the whole mesh, so
 * tests ask both whether two corners hold the same index and which vector it gives. Expected
 * vectors are worked out by hand or averaged from the face normals around a vertex.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "scene/CNamedObjectList.h"
#include "tests/geometry/MeshTestSupport.h"

using namespace meshtest;

namespace {

void ExpectNear(const CSVector& a, const CSVector& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

CSVector Unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return CSVector(x / l, y / l, z / l);
}

// The expected smooth corner normal: the unweighted average of the face normals of the listed
// triangles, normalised.
CSVector AverageOf(const CMeshObject& mesh, const std::vector<int>& tris) {
    // A triangle listed twice would weigh double. The fans built below hold a triangle once,
    // because its three corners are different vertices.
    CSVector sum;
    for (int t : tris)
        sum += FaceNormalOf(mesh, t);
    return Unit(sum.x, sum.y, sum.z);
}

} // namespace

TEST(MeshObject, DefaultConstruction) {
    CMeshObject mesh;
    EXPECT_EQ(mesh.GetTriangleCount(), 0);
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    // Even an empty mesh has one normal, so index 0 refers to an existing entry.
    ASSERT_EQ(mesh.GetNormals().GetSize(), 1);
    EXPECT_EQ(mesh.GetNormals()[0].x, 0.0f);
    EXPECT_EQ(mesh.GetSmoothingMode(), 1);
    EXPECT_EQ(mesh.GetSmoothingAngle(), 30.0f);
    EXPECT_EQ(mesh.GetMeshFlags(), CMeshObject::kStoresGeometry | CMeshObject::kTextured);
    EXPECT_EQ(mesh.GetActiveMorphGroupIndex(), -1);
    EXPECT_EQ(mesh.GetCachedMin().x, 2e10f);
    EXPECT_EQ(mesh.GetCachedMax().z, -2e10f);
    EXPECT_EQ(mesh.IsMesh(), 1);
    EXPECT_EQ(mesh.AsMesh(), &mesh);
    EXPECT_FALSE(mesh.IsDerivedMesh());
    EXPECT_EQ(mesh.GetModelerFlags(), CMeshObject::kAllChanged);
    EXPECT_EQ(mesh.GetDefaultNameId(), 21515u);
}

TEST(MeshObject, CubeCornerNormalsBelowAndAboveNinetyDegrees) {
    CMeshObject mesh;
    MakeCube(mesh);
    {
        KTUndoSuppressor quiet;
        // Passing false postpones the update, so mode and angle are both in place before
        // FinishGeometry computes the normals.
        mesh.SetSmoothingMode(CMeshObject::smoothAngle, false);
        mesh.SetSmoothingAngle(89.0f, false);
    }
    mesh.FinishGeometry();
    // Creased everywhere: every corner carries its face's axis normal.
    const CSVector axes[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // MakeCube emits two triangles per face in the order of the axes table, so t / 2 is the face:
    // triangles 4 and 5 belong to (0, -1, 0).
    for (int t = 0; t < 12; ++t) {
        ExpectNear(FaceNormalOf(mesh, t), axes[t / 2], 1e-6f, "face");
        for (int c = 0; c < 3; ++c)
            ExpectNear(CornerNormal(mesh, t, c), axes[t / 2], 1e-6f, "flat corner");
        // The flag is set although the corners came out flat: smoothing was tried and the
        // 90-degree edges exceeded the limit of 89.
        EXPECT_TRUE(mesh.GetTriangle(t).shadingFlags & KTMeshTriangle::kSmoothed);
    }
    {
        KTUndoSuppressor quiet;
        // With true the setter updates the normals itself, so no FinishGeometry call follows.
        mesh.SetSmoothingAngle(91.0f, true);
    }
    // Smooth across the edges: the corner at vertex 0 (the origin) averages the triangles touching it,
    // each counted once: faces z=0 (triangles 0, 1), y=0 (4, 5) and x=0 (8, 9) with both halves.
    for (int t = 0; t < 12; ++t) {
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = mesh.GetTriangle(t).vertices[c];
            std::vector<int> fan;
            for (int u = 0; u < 12; ++u)
                for (uint16_t w : mesh.GetTriangle(u).vertices)
                    if (w == v)
                        fan.push_back(u);
            ExpectNear(CornerNormal(mesh, t, c), AverageOf(mesh, fan), 1e-5f, "smooth corner");
        }
    }
    // At the origin both halves of the three faces meet: the normal points along -(1, 1, 1).
    ExpectNear(CornerNormal(mesh, 0, 0), Unit(-1, -1, -1), 1e-5f, "origin");
    // At vertex 1 = (1, 0, 0): face z=0 gives triangle 1 only, y=0 triangle 4 only, x=1 both 10 and
    // 11: (0, 0, -1) + (0, -1, 0) + 2 (1, 0, 0).
    ExpectNear(CornerNormal(mesh, 1, 1), Unit(2, -1, -1), 1e-5f, "vertex 1");
}

TEST(MeshObject, SmoothingModesAndGroups) {
    struct Case {
        int mode;
        float angle;
        // Bit masks compared in mode 1. 1 and 3 have bit 0 in common and share a normal, 1 and 2
        // have no common bit, and 0 has none to offer. The words below must agree as well: 0
        // against 5 keeps the normals apart although both masks are 1.
        uint32_t groups[2];
        uint32_t words[2];
        bool shared;
    } cases[] = {
        {0, 180.0f, {1, 1}, {0, 0}, false}, {1, 30.0f, {1, 3}, {0, 0}, true},
        {1, 30.0f, {1, 2}, {0, 0}, false},  {1, 30.0f, {1, 1}, {0, 5}, false},
        {1, 30.0f, {0, 1}, {0, 0}, false},  {2, 30.0f, {0, 0}, {0, 0}, false}, // fold of 45 degrees below
        {2, 46.0f, {0, 0}, {0, 0}, true},   {2, 0.0f, {1, 1}, {0, 0}, false},
    };
    for (const Case& k : cases) {
        // The face normals are (0, 0, 1) and (0, 0.7071, 0.7071). Their dot product, 0.7071, is
        // the cosine of 45 degrees, so in mode 2 a limit of 30 splits the edge and 46 joins it.
        CMeshObject mesh;
        // Two triangles on the edge (0, 1), folded by 45 degrees.
        Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -0.70710678f, 0.70710678f}},
             {{0, 1, 2}, {1, 0, 3}});
        {
            KTUndoSuppressor quiet;
            mesh.SetSmoothingMode(k.mode, false);
            mesh.SetSmoothingAngle(k.angle, false);
        }
        for (int t = 0; t < 2; ++t) {
            mesh.GetTriangle(t).smoothingGroups = k.groups[t];
            mesh.GetTriangle(t).smoothingWord = k.words[t];
        }
        mesh.FinishGeometry();
        const KTMeshTriangle& a = mesh.GetTriangle(0);
        const KTMeshTriangle& b = mesh.GetTriangle(1);
        // Corner 0 of a and corner 1 of b are vertex 0.
        EXPECT_EQ(a.cornerNormals[0] == b.cornerNormals[1], k.shared) << k.mode << " " << k.angle;
        // Picks the cases where triangle a is not smoothed at all: flat mode, an angle limit of 0,
        // or no group. The other unshared cases are left out because smoothing ran there and found
        // no partner, as with 30 degrees against the 45-degree fold.
        if (!k.shared && (k.mode == 0 || (k.mode == 2 && k.angle <= 0) || (k.mode == 1 && !k.groups[0]))) {
            EXPECT_FALSE(a.shadingFlags & KTMeshTriangle::kSmoothed);
            EXPECT_EQ(a.cornerNormals[0], a.faceNormal);
        }
    }
}

TEST(MeshObject, ReversedNeighbourCountsAsSmooth) {
    CMeshObject mesh;
    // The same triangle twice with opposite windings: the angle test ignores orientation.
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}}, {{0, 1, 2}, {1, 0, 3}});
    {
        KTUndoSuppressor quiet;
        mesh.SetSmoothingMode(2, false);
        mesh.SetSmoothingAngle(1.0f, false);
    }
    // The face normals are (0, 0, 1) and (0, 0, -1), 180 degrees apart, yet a limit of 1 degree
    // must join them because the planes are parallel.
    mesh.FinishGeometry();
    EXPECT_EQ(mesh.GetTriangle(0).cornerNormals[0], mesh.GetTriangle(1).cornerNormals[1]);
}

TEST(MeshObject, CylinderAndSphereCornerNormals) {
    CMeshObject cylinder;
    const int n = 16;
    MakeCylinder(cylinder, n);
    {
        KTUndoSuppressor quiet;
        // The angle stays at its default of 30. Neighbouring sides differ by 360 / 16 = 22.5
        // degrees and blend, while the 90-degree rim does not.
        cylinder.SetSmoothingMode(2, false);
    }
    cylinder.FinishGeometry();
    for (int t = 0; t < cylinder.GetTriangleCount(); ++t) {
        // MakeCylinder emits four triangles per segment, two for the side and then two for the
        // caps, so the remainder tells them apart.
        const bool cap = (t % 4) >= 2;
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = cylinder.GetTriangle(t).vertices[c];
            if (cap) {
                // The 90-degree rim is a crease: caps stay flat.
                ExpectNear(CornerNormal(cylinder, t, c), FaceNormalOf(cylinder, t), 1e-6f, "cap");
                continue;
            }
            std::vector<int> fan;
            for (int u = 0; u < cylinder.GetTriangleCount(); ++u)
                if ((u % 4) < 2)
                    for (uint16_t w : cylinder.GetTriangle(u).vertices)
                        if (w == v)
                            fan.push_back(u);
            const CSVector expected = AverageOf(cylinder, fan);
            ExpectNear(CornerNormal(cylinder, t, c), expected, 1e-5f, "side");
            EXPECT_NEAR(expected.y, 0.0f, 1e-6f);
        }
    }

    CMeshObject sphere;
    MakeSphere(sphere, 24, 12);
    {
        KTUndoSuppressor quiet;
        sphere.SetSmoothingMode(2, false);
        sphere.SetSmoothingAngle(45.0f, false);
    }
    sphere.FinishGeometry();
    // Every vertex is inside a closed smooth fan: one normal per vertex, close to the radius.
    std::map<uint16_t, uint32_t> normalOf;
    for (int t = 0; t < sphere.GetTriangleCount(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const KTMeshTriangle& tri = sphere.GetTriangle(t);
            // emplace keeps the first index stored for a vertex and returns that entry on later
            // visits, so the next check compares this corner with the first one found.
            auto [it, fresh] = normalOf.emplace(tri.vertices[c], tri.cornerNormals[c]);
            EXPECT_EQ(it->second, tri.cornerNormals[c]) << "vertex " << tri.vertices[c];
            std::vector<int> fan;
            for (int u = 0; u < sphere.GetTriangleCount(); ++u)
                for (uint16_t w : sphere.GetTriangle(u).vertices)
                    if (w == tri.vertices[c])
                        fan.push_back(u);
            ExpectNear(CornerNormal(sphere, t, c), AverageOf(sphere, fan), 1e-5f, "fan");
            // The sphere has radius 1 about the origin, so a position is also the ideal normal.
            // Averaged flat facets merely come close to it, hence the wide tolerance.
            const CSVector& p = sphere.GetVertices().PositionAt(tri.vertices[c]);
            ExpectNear(CornerNormal(sphere, t, c), p, 0.05f, "radial");
        }
    }
    // The poles average all 24 triangles around them exactly onto the axis.
    ExpectNear(CornerNormal(sphere, 0, 0), CSVector(0, 1, 0), 1e-5f, "pole");
}

TEST(MeshObject, DegenerateTrianglesGiveFiniteNormals) {
    CMeshObject mesh;
    // Triangle 1 has two coincident corners, triangle 2 repeats a vertex index.
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {1, 3, 2}, {0, 0, 2}});
    // Triangles 1 and 2 have no area, so their cross product is zero and dividing by its length
    // would give NaN. The loop covers the modes because with smoothing such a normal could also
    // reach a neighbour's average.
    for (int mode = 0; mode < 3; ++mode) {
        {
            KTUndoSuppressor quiet;
            mesh.SetSmoothingMode(mode, false);
        }
        mesh.FinishGeometry();
        mesh.UpdateTrianglePlanes();
        for (int i = 0; i < mesh.GetNormals().GetSize(); ++i) {
            const CSVector& v = mesh.GetNormals()[i];
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
        }
        for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
            const CSVector& j = mesh.GetTriangle(t).interpolation;
            EXPECT_TRUE(std::isfinite(j.x) && std::isfinite(j.y) && std::isfinite(j.z));
            EXPECT_TRUE(std::isfinite(mesh.GetTriangle(t).planeConstant));
        }
    }
}

TEST(MeshObject, LargeSmoothFanWalksWithoutDeepRecursion) {
    // A disc of many triangles around one centre: the walk visits them all iteratively.
    CMeshObject mesh;
    const int n = 40000;
    std::vector<CSVector> p{{0, 0, 0}};
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        p.push_back(CSVector(float(std::cos(a)), float(std::sin(a)), 0));
    }
    // The modulo closes the disc: the last triangle is (0, 40000, 1). With the centre there are
    // 40001 vertices, still within reach of 16-bit corner indices.
    for (int i = 0; i < n; ++i)
        t.push_back({0, 1 + i, 1 + (i + 1) % n});
    Fill(mesh, p, t);
    mesh.FinishGeometry();
    const uint32_t centre = mesh.GetTriangle(0).cornerNormals[0];
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(mesh.GetTriangle(i).cornerNormals[0], centre);
    ExpectNear(mesh.GetNormals()[int(centre)], CSVector(0, 0, 1), 1e-5f, "disc");
}

TEST(MeshObject, PlaneDataAndCompaction) {
    CMeshObject mesh;
    // Counter-clockwise from +z, lifted to z = 2.
    Fill(mesh, {{0, 0, 2}, {2, 0, 2}, {0, 1, 2}}, {{0, 1, 2}});
    mesh.UpdateTrianglePlanes();
    const KTMeshTriangle& t = mesh.GetTriangle(0);
    ExpectNear(FaceNormalOf(mesh, 0), CSVector(0, 0, 1), 1e-6f, "normal");
    // The constant is -(n . p) = -(1 * 2) = -2, and the dominant axis is 2 because z is the
    // normal's largest component.
    EXPECT_FLOAT_EQ(t.planeConstant, -2.0f);
    EXPECT_EQ(t.dominantAxis, 2);
    // (p1.x - p0.x)(p1.y - p2.y) = 2 * -1 is not above (p1.y - p0.y)(p1.x - p2.x) = 0: not flipped.
    EXPECT_FALSE(t.shadingFlags & KTMeshTriangle::kFlipped);
    // Edge axis of q2 - q1 = (-2, 1, 0): x.
    EXPECT_EQ(t.edgeAxis, 0);
    // J . (x - p0) is 0 at p0 and 1 on the opposite edge.
    const CSVector& j = t.interpolation;
    // p0 has x = y = 0 and the triangle is flat in z, so two products are enough. The expected J
    // is (0.5, 1): 0.5 * 2 = 1 at p1, 1 * 1 = 1 at p2, and 0.5 + 0.5 = 1 halfway between them.
    auto along = [&](float x, float y) { return j.x * x + j.y * y; };
    EXPECT_NEAR(along(2, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(along(0, 1), 1.0f, 1e-5f);
    EXPECT_NEAR(along(1, 0.5f), 1.0f, 1e-5f);

    // Recomputing leaves the old entries behind until CompactNormals renumbers.
    mesh.GetTriangle(0).modelerFlags |= KTMeshTriangle::kFaceNormalStale | 0x7000;
    const int before = mesh.GetNormals().GetSize();
    mesh.GetNormals().Add(CSVector(9, 9, 9));
    mesh.UpdateDirtyNormals(true);
    EXPECT_LE(mesh.GetNormals().GetSize(), before);
    // t is a reference, so it shows the renumbered indices. The set drops repeats: as many
    // distinct indices as there are entries, with none past the end, means the array holds no
    // unused normal.
    std::set<uint32_t> used{t.faceNormal, t.cornerNormals[0], t.cornerNormals[1], t.cornerNormals[2]};
    EXPECT_EQ(int(used.size()), mesh.GetNormals().GetSize());
    for (uint32_t i : used)
        EXPECT_LT(i, uint32_t(mesh.GetNormals().GetSize()));
}

TEST(MeshObject, SmoothingSettersRecordAndNotifyOnlyOnChange) {
    KTUndoRecordList undo(64), redo(64);
    int32_t step = 0;
    // The manager receives pointers to these locals, so Reset has to run before they go out of
    // scope.
    UndoManager::Install(&undo, &redo, &step);
    {
        auto* mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        MakeCube(*mesh);
        mesh->FinishGeometry();
        UndoManager::BeginStep("angle");
        mesh->SetSmoothingAngle(30.0f, true);
        EXPECT_EQ(undo.GetRecordCount(), 1); // the step marker only, unfilled
        // A real change, with the update postponed: the normals become invalid and the edge map is
        // emptied. Undo must bring back the angle and valid normals as well.
        mesh->SetSmoothingAngle(60.0f, false);
        UndoManager::EndStep();
        EXPECT_FALSE(mesh->GetMeshFlags() & CMeshObject::kNormalsValid);
        EXPECT_TRUE(mesh->GetEdgeMap().IsEmpty());
        UndoManager::Undo();
        EXPECT_EQ(mesh->GetSmoothingAngle(), 30.0f);
        EXPECT_TRUE(mesh->GetMeshFlags() & CMeshObject::kNormalsValid);
        UndoManager::Redo();
        EXPECT_EQ(mesh->GetSmoothingAngle(), 60.0f);
        // The records concern this mesh, so both lists are emptied before its reference is given
        // up.
        undo.RemoveAll();
        redo.RemoveAll();
        mesh->Release();
    }
    UndoManager::Reset();
}

TEST(MeshObject, EdgeMapRecordsTrianglesOppositesAndMarkers) {
    CMeshObject mesh;
    // A quad (0, 1, 2, 3) as two triangles sharing the diagonal 0-2: the first marks it (3: corner 2 to
    // 0), the second marks its edge 2-3 (1: corner 0 to 1).
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 3, 0}});
    mesh.GetTriangle(0).SetEdgeMarker(3);
    mesh.GetTriangle(1).SetEdgeMarker(1);
    mesh.BuildEdgeMap();
    EXPECT_EQ(mesh.GetEdgeMap().GetCount(), 5);
    const KTModelerEdge* diagonal = mesh.GetEdgeMap().Find(KTMeshTriangle::EdgeKey(0, 2));
    ASSERT_NE(diagonal, nullptr);
    EXPECT_EQ(diagonal->count, 2);
    EXPECT_EQ(diagonal->triangles[0], 0);
    EXPECT_EQ(diagonal->triangles[1], 1);
    // The end points follow the first triangle, whose third edge runs from corner 2 to corner 0,
    // so A is 2 although the lookup named (0, 2). The opposites are the corners off the edge: 1 in
    // triangle 0 and 3 in triangle 1.
    EXPECT_EQ(diagonal->vertexA, 2);
    EXPECT_EQ(diagonal->vertexB, 0);
    EXPECT_EQ(diagonal->opposite1, 1);
    EXPECT_EQ(diagonal->opposite2, 3);
    EXPECT_TRUE(diagonal->flags & KTModelerEdge::kMarked);
    EXPECT_TRUE(mesh.GetEdgeMap().Find(KTMeshTriangle::EdgeKey(2, 3))->flags & KTModelerEdge::kMarked);
    EXPECT_FALSE(mesh.GetEdgeMap().Find(KTMeshTriangle::EdgeKey(0, 1))->flags & KTModelerEdge::kMarked);
    EXPECT_EQ(mesh.GetMarkedEdgeCount(), 2);
    C3DSurfaceCounter stats;
    mesh.CountSurfaces(stats, false);
    EXPECT_EQ(stats.triangles, 2);
    EXPECT_EQ(stats.edges, 5);
    EXPECT_EQ(stats.vertices, 4);
    EXPECT_EQ(stats.total, 1);
}

TEST(ModelerEdgeMap, HashIterationAndRemoval) {
    EXPECT_EQ(KTMeshTriangle::EdgeKey(5, 3), 0x00050003u);
    EXPECT_EQ(KTModelerEdgeMap::Hash(0x00050003u, 2048), 0u);
    // The results agree with the key shifted right by 4, modulo the table size. The larger index
    // goes into the high half whatever the argument order, so the keys are 0x12340042 and
    // 0x7FFF0042. Shifted, both have 4 in the low 11 bits that 2048 keeps, so different edges can
    // land in one bucket.
    EXPECT_EQ(KTModelerEdgeMap::Hash(KTMeshTriangle::EdgeKey(0x1234, 0x42), 2048), 4u);
    EXPECT_EQ(KTModelerEdgeMap::Hash(KTMeshTriangle::EdgeKey(0x42, 0x7FFF), 2048), 4u);
    KTModelerEdgeMap map(4);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    for (uint16_t i = 0; i < 40; ++i)
        map[KTMeshTriangle::EdgeKey(i, uint16_t(i + 1))].AddTriangle(i);
    EXPECT_EQ(map.GetCount(), 40);
    std::set<uint32_t> seen;
    // GetNextAssoc moves pos on and leaves it null after the last entry. The test assumes no
    // order, so it gathers the keys in a set.
    for (void* pos = map.GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        map.GetNextAssoc(pos, key, edge);
        seen.insert(key);
        EXPECT_EQ(edge->count, 1);
    }
    EXPECT_EQ(seen.size(), 40u);
    KTModelerEdgeMap copy;
    copy = map;
    EXPECT_EQ(copy.GetCount(), 40);
    EXPECT_EQ(copy.Find(KTMeshTriangle::EdgeKey(7, 8))->triangles[0], 7);
    for (uint16_t i = 0; i < 40; ++i)
        EXPECT_TRUE(map.RemoveKey(KTMeshTriangle::EdgeKey(i, uint16_t(i + 1))));
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map[1].AddTriangle(3);
    EXPECT_EQ(map.GetCount(), 1);
    // A list grows by two up to 254 entries.
    KTModelerEdge& busy = map[2];
    // Of the 300 additions the last 46 are dropped without an error, so a count of 254 can mean
    // that the list is incomplete.
    for (int i = 0; i < 300; ++i)
        busy.AddTriangle(uint16_t(i));
    EXPECT_EQ(busy.count, 254);
}

TEST(ModelerEdgeMap, ListsKeepTheirEntriesThroughGrowthCopiesAndReuse) {
    // Lists of one to seven entries (the first two held in the record), copied, emptied and rebuilt
    // from recycled records.
    KTModelerEdgeMap map(3);
    // Later rounds reuse records given back by Empty, and an edge's list length changes between
    // rounds: edge 6 has 7 entries, then 1, then 2. Remains of a longer list would show up in the
    // counts or values.
    for (int round = 0; round < 3; ++round) {
        for (uint16_t e = 0; e < 20; ++e) {
            KTModelerEdge& edge = map[KTMeshTriangle::EdgeKey(e, uint16_t(e + 100))];
            // The value encodes round, edge and position. k stays below 10, so no two values are
            // alike, and the largest, 2190, fits 16 bits.
            for (int k = 0; k < 1 + (e + round) % 7; ++k)
                edge.AddTriangle(uint16_t(1000 * round + 10 * e + k));
        }
        KTModelerEdgeMap copy;
        copy = map;
        // The original is read back along with the copy, so copying must leave its lists intact
        // too.
        for (const KTModelerEdgeMap* m :
             {static_cast<const KTModelerEdgeMap*>(&map), static_cast<const KTModelerEdgeMap*>(&copy)}) {
            for (uint16_t e = 0; e < 20; ++e) {
                const KTModelerEdge* edge = m->Find(KTMeshTriangle::EdgeKey(e, uint16_t(e + 100)));
                ASSERT_NE(edge, nullptr);
                ASSERT_EQ(edge->count, 1 + (e + round) % 7);
                for (int k = 0; k < edge->count; ++k)
                    EXPECT_EQ(edge->triangles[k], 1000 * round + 10 * e + k) << round << " " << e << " " << k;
            }
        }
        map.Empty();
        EXPECT_EQ(map.GetCount(), 0);
    }
}
