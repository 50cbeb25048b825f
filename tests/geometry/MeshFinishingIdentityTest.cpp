// The mesh object's finishing (edge map, face and corner normals, smoothing, draw list) against the
// former code kept in ReferenceMeshFinishing.h: the same edges in the same iteration order, the same
// normals in the same order with the same bits, the same triangles.

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/geometry/ReferenceMeshFinishing.h"

namespace {

using meshtest::Tri;

// Compares bytes, not values, so it is stricter than ==: 0.0f against -0.0f fails here, while two
// NaNs with the same bits pass.
bool SameBits(const CSVector& a, const CSVector& b) {
    return std::memcmp(&a, &b, sizeof(CSVector)) == 0;
}

// Key, flags, vertices, opposites and triangle list of every edge, in iteration order.
using EdgeRow = std::tuple<uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, std::vector<uint16_t>>;

// Works on the mesh's map and the reference's alike, since both offer the same iteration calls.
// The triangle numbers are copied out of each edge, so comparing two results compares the contents
// of the lists and not their addresses.
template <class Map> std::vector<EdgeRow> EdgesInOrder(const Map& map) {
    std::vector<EdgeRow> rows;
    for (void* pos = map.GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        // Moves pos on to the next entry and sets it to null after the last one, which ends the
        // loop.
        map.GetNextAssoc(pos, key, edge);
        rows.emplace_back(key, edge->flags, edge->vertexA, edge->vertexB, edge->opposite1, edge->opposite2,
                          std::vector<uint16_t>(edge->triangles, edge->triangles + edge->count));
    }
    return rows;
}

// The mesh's normals and triangles against the reference's; the draw list carries the corner normals.
void ExpectSameNormals(const CMeshObject& mesh, const reference::Finishing& ref, bool drawList) {
    const CSVectorArray& normals = mesh.GetNormals();
    // The sizes are asserted before the loops because the loops index the reference with the
    // mesh's counts.
    ASSERT_EQ(normals.GetSize(), int(ref.normals.size()));
    for (int i = 0; i < normals.GetSize(); ++i)
        ASSERT_TRUE(SameBits(normals[i], ref.normals[size_t(i)])) << "normal " << i;
    ASSERT_EQ(mesh.GetTriangleCount(), int(ref.triangles.size()));
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = mesh.GetTriangle(i);
        const KTMeshTriangle& r = ref.triangles[size_t(i)];
        ASSERT_EQ(t.faceNormal, r.faceNormal) << "triangle " << i;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(t.cornerNormals[c], r.cornerNormals[c]) << "triangle " << i << " corner " << c;
        ASSERT_EQ(t.modelerFlags, r.modelerFlags) << "triangle " << i;
        // Only the smoothed bit is compared; other shading flags may differ from the reference
        // without failing the test.
        ASSERT_EQ(t.shadingFlags & KTMeshTriangle::kSmoothed, r.shadingFlags & KTMeshTriangle::kSmoothed);
    }
    if (!drawList)
        return;
    const KTArray<KTMeshDrawVertex>& draw = mesh.GetDrawList();
    ASSERT_EQ(draw.GetSize(), 3 * mesh.GetTriangleCount());
    for (int j = 0; j < mesh.GetTriangleCount(); ++j)
        for (int k = 0; k < 3; ++k) {
            // The draw list holds three entries for each triangle, corner k of triangle j at 3 * j
            // + k, so corner 1 of triangle 2 is entry 7.
            const uint32_t n = ref.triangles[size_t(j)].cornerNormals[k];
            // A corner whose normal number lies past the normals has no normal to look up, and the
            // draw list must then hold a default-constructed vector.
            const CSVector expected = n < ref.normals.size() ? ref.normals[n] : CSVector();
            ASSERT_TRUE(SameBits(draw[3 * j + k].normal, expected)) << "corner " << 3 * j + k;
        }
}

// The reference is finished once and serves both rounds, so the second rebuild has to give exactly
// what the first gave. An ASSERT that fails in ExpectSameNormals leaves only that function, which
// is why the callers ask for fatal failures themselves.
void ExpectFinishedAsTheFormerCode(CMeshObject& mesh) {
    mesh.InvalidateNormals();
    reference::Finishing ref(mesh);
    ref.Finish();
    // Twice: the second rebuild reuses the records the first made.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Without this, round 1 would find the normals of round 0 still valid and would not test a
        // rebuild.
        mesh.InvalidateNormals();
        mesh.UpdateTrianglePlanes();
        ASSERT_EQ(mesh.GetEdgeMap().GetCount(), ref.edgeMap.GetCount());
        ASSERT_EQ(mesh.GetMarkedEdgeCount(), ref.markedEdges);
        ASSERT_EQ(EdgesInOrder(mesh.GetEdgeMap()), EdgesInOrder(ref.edgeMap));
        ExpectSameNormals(mesh, ref, true);
    }
    // With the edge map kept, the smoothing looks the edges up in the map.
    reference::Finishing again(mesh);
    // This reference runs only the smoothing and not Finish, so it takes over the finished edge
    // map instead of building one. The mesh likewise keeps the map from the rounds above.
    again.edgeMap = ref.edgeMap;
    again.RecomputeAllNormals();
    mesh.RecomputeAllNormals();
    ExpectSameNormals(mesh, again, false);
}

// Smoothing groups and words that vary over the triangles, and some edge markers.
void VaryTriangles(CMeshObject& mesh, unsigned seed) {
    // The sequence of mt19937 is fixed by the standard, and plain remainders are used instead of
    // the library's distributions, whose results may differ between implementations. The same seed
    // thus gives the same mesh everywhere.
    std::mt19937 random{seed};
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        KTMeshTriangle& t = mesh.GetTriangle(i);
        // About one triangle in five gets no group; the others get exactly one of the bits 1, 2 or
        // 4, so neighbours share a group in some places and not in others.
        t.smoothingGroups = random() % 5 == 0 ? 0u : 1u << (random() % 3);
        t.smoothingWord = random() % 7 == 0 ? 1u : 0u;
        t.SetEdgeMarker(int(random() % 4));
    }
}

struct Case {
    int mode;
    float angle;
};
// The angles 90 and 45 are those at which the faces of the cube and the sides of the octagonal
// prism meet, so they put the comparison with the limit on a tie. 0 and 180 are the ends of the
// range.
const Case kCases[] = {{CMeshObject::smoothNone, 30.0f},  {CMeshObject::smoothGroups, 30.0f},
                       {CMeshObject::smoothAngle, 30.0f}, {CMeshObject::smoothAngle, 90.0f},
                       {CMeshObject::smoothAngle, 45.0f}, {CMeshObject::smoothAngle, 0.0f},
                       {CMeshObject::smoothAngle, 180.0f}};

void ExpectEveryModeAsTheFormerCode(CMeshObject& mesh) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " angle " << c.angle);
        mesh.SetSmoothingMode(c.mode, false);
        mesh.SetSmoothingAngle(c.angle, false);
        ExpectFinishedAsTheFormerCode(mesh);
        // Stops at the first mode that fails; the trace above names its mode and angle.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(MeshFinishingIdentity, SpheresOfSeveralSizes) {
    KTUndoSuppressor quiet;
    // 80 to 71,400 triangles; the largest passes the 65,535 triangles the edge map takes.
    const int sizes[][2] = {{8, 6}, {25, 21}, {100, 51}, {300, 120}};
    // The triangle count is 2 * a * (b - 1): 2 * 8 * 5 = 80 for the first size and 2 * 300 * 119 =
    // 71,400 for the last.
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        CMeshObject mesh;
        meshtest::MakeSphere(mesh, size[0], size[1]);
        VaryTriangles(mesh, unsigned(size[0]));
        ExpectEveryModeAsTheFormerCode(mesh);
    }
}

TEST(MeshFinishingIdentity, SeamsTiesDegenerateTrianglesAndCrowdedEdges) {
    KTUndoSuppressor quiet;
    {
        SCOPED_TRACE("cube: faces meet at 90 degrees, coplanar pairs");
        CMeshObject mesh;
        meshtest::MakeCube(mesh);
        ExpectEveryModeAsTheFormerCode(mesh);
    }
    {
        SCOPED_TRACE("octagonal prism: sides meet at 45 degrees");
        CMeshObject mesh;
        meshtest::MakeCylinder(mesh, 8);
        ExpectEveryModeAsTheFormerCode(mesh);
    }
    {
        SCOPED_TRACE("cylinder with an open seam of coincident copies");
        CMeshObject mesh;
        meshtest::MakeCappedCylinder(mesh, 24, 6, 0.0f);
        VaryTriangles(mesh, 3);
        ExpectEveryModeAsTheFormerCode(mesh);
    }
    {
        SCOPED_TRACE("grid with degenerate, repeated-corner, out-of-range and crowded triangles");
        CMeshObject mesh;
        meshtest::MakeGrid(mesh, 12, 9);
        // The index n + 3 is out of range only while the grid keeps its n vertices, so the Fill
        // below gets an empty position list and adds triangles alone.
        const int n = mesh.GetVertexCount();
        std::vector<Tri> extra = {{0, 0, 1},     {5, 5, 5},    {0, 1, 2},    {14, 15, 16}, {n + 3, 1, 2},
                                  {1, 2, n + 3}, {20, 21, 40}, {21, 20, 40}, {20, 21, 60}, {20, 21, 80},
                                  {21, 20, 100}, {20, 21, 7},  {3, 3, 4},    {4, 3, 3}};
        // One edge shared by 40 triangles: its list lives outside the record.
        for (int k = 0; k < 40; ++k)
            extra.push_back({30, 31, (k * 7) % n});
        meshtest::Fill(mesh, {}, extra);
        VaryTriangles(mesh, 11);
        ExpectEveryModeAsTheFormerCode(mesh);
    }
    {
        SCOPED_TRACE("fan of 3,000 triangles around the last vertex");
        std::vector<CSVector> p;
        std::vector<Tri> t;
        const int spokes = 3000;
        for (int i = 0; i < spokes; ++i) {
            const double a = 2.0 * M_PI * i / spokes;
            p.push_back(CSVector(float(std::cos(a)), float(std::sin(a)), float(0.1 * std::sin(7 * a))));
        }
        // The hub comes after the rim and so has index 3000. The rim wraps round: the last
        // triangle is (3000, 2999, 0), which closes the fan.
        p.push_back(CSVector(0, 0, 1));
        for (int i = 0; i < spokes; ++i)
            t.push_back({spokes, i, (i + 1) % spokes});
        CMeshObject mesh;
        meshtest::Fill(mesh, p, t);
        ExpectEveryModeAsTheFormerCode(mesh);
    }
}

TEST(MeshFinishingIdentity, EdgeMapAnswersAsTheFormerMapThroughEditsCopiesAndReuse) {
    for (int blockSize : {1, 3, 256}) {
        SCOPED_TRACE(blockSize);
        KTModelerEdgeMap map(blockSize);
        reference::EdgeMap ref(blockSize);
        std::mt19937 random{unsigned(blockSize)};
        for (int round = 0; round < 6; ++round) {
            // The rounds grow from 50 steps to 2,050, so the maps are compared both nearly empty
            // and well filled.
            const int steps = 50 + 400 * round;
            for (int s = 0; s < steps; ++s) {
                const uint32_t key =
                    KTMeshTriangle::EdgeKey(uint16_t(random() % 300), uint16_t(random() % 300));
                if (random() % 4 == 0) {
                    // The key is drawn at random and is often absent, so the answer for a missing
                    // key is compared as well.
                    ASSERT_EQ(map.RemoveKey(key), ref.RemoveKey(key));
                } else {
                    const uint16_t triangle = uint16_t(random() % 1000);
                    // Indexing adds the edge when the key is new; otherwise the triangle joins the
                    // list of the edge already there.
                    map[key].AddTriangle(triangle);
                    ref[key].AddTriangle(triangle);
                }
            }
            ASSERT_EQ(map.GetCount(), ref.GetCount());
            ASSERT_EQ(EdgesInOrder(map), EdgesInOrder(ref));
            // Probe i has i in the upper 16 bits and 37 * i in the lower: probe 2 is 2 * 65536 +
            // 74. Both halves stay below 300 only up to i = 8, so most probes ask for keys that
            // were never added.
            for (uint32_t k = 0; k < 300 * 65536; k += 65536 + 37) {
                const KTModelerEdge* a = map.Find(k);
                const KTModelerEdge* b = ref.Find(k);
                ASSERT_EQ(a == nullptr, b == nullptr) << k;
            }
            KTModelerEdgeMap copy;
            copy = map;
            reference::EdgeMap refCopy;
            refCopy = ref;
            ASSERT_EQ(EdgesInOrder(copy), EdgesInOrder(refCopy));
            // Rounds 0 and 2 leave their edges for the next round to build on. Rounds 1 and 3 end
            // with Empty and round 4 with RemoveAll, so the round after each of them tests
            // refilling a cleared map.
            if (round % 2 == 1) {
                map.Empty();
                ref.Empty();
            } else if (round == 4) {
                map.RemoveAll();
                ref.RemoveAll();
            }
        }
    }
}

} // namespace
