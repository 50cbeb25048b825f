// The texture baker: the bucketed overlap test against the pairwise one on a table of layouts, the
// layout and grid fallback, rasterising and dilation, a baked lit plane (with a shadow and a forced own
// hit) against shading computed here, cancel, worker-count independence and hostile input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "RayTraceTestSupport.h"
#include "export/CExternalFilter.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "render/KTTextureBaker.h"
#include "scene/CMaterialList.h"
#include "scene/KTCloneObject.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

// Fills in the texture coordinates and leaves the rest at its defaults, which suffices for the
// layout functions called here.
KTMeshTriangle UV(float u0, float v0, float u1, float v1, float u2, float v2) {
    KTMeshTriangle t;
    t.u[0] = u0, t.v[0] = v0, t.u[1] = u1, t.v[1] = v1, t.u[2] = u2, t.v[2] = v2;
    return t;
}

// The check as stated for the layout: every (earlier, later) pair, the later's area first.
bool PairwiseRejects(const std::vector<KTMeshTriangle>& layout) {
    // Starting at the second triangle means the first one's area is not looked at. A flat triangle
    // alone is therefore accepted, and one at the front is rejected just when it overlaps a later
    // one.
    for (size_t later = 1; later < layout.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
            if (KTTextureBaker::UVArea(layout[later]) == 0.0f ||
                KTTextureBaker::UVTrianglesOverlap(layout[later], layout[earlier]))
                return true;
    return false;
}

// Passes pointers into the given layout in its order, which matters because the first triangle is
// treated differently from the later ones.
bool BucketedRejects(const std::vector<KTMeshTriangle>& layout) {
    std::vector<const KTMeshTriangle*> order;
    for (const KTMeshTriangle& t : layout)
        order.push_back(&t);
    return KTTextureBaker::LayoutOverlaps(order);
}

// n × n unit cells, each split into two triangles, scaled and moved; gap shrinks each triangle.
std::vector<KTMeshTriangle> Tiles(int n, float scale, float offset, float gap) {
    std::vector<KTMeshTriangle> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The two triangles have their right angles in opposite corners of the cell and legs
            // of scale - gap. With gap 0 they share the diagonal and neighbouring cells share
            // their edges, which must count as touching and not as overlap.
            const float x = offset + i * scale, y = offset + j * scale, s = scale - gap;
            out.push_back(UV(x, y, x + s, y, x, y + s));
            out.push_back(UV(x + scale, y + gap, x + scale, y + scale, x + gap, y + scale));
        }
    return out;
}

std::vector<KTMeshTriangle> RandomTriangles(int n, float size, uint32_t seed) {
    // The fixed seed gives the same triangles in every run, so a mismatch can be reproduced from
    // the case's name and count.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(0.0f, 1.0f), d(-size, size);
    std::vector<KTMeshTriangle> out;
    for (int i = 0; i < n; ++i) {
        const float x = at(random), y = at(random);
        out.push_back(UV(x, y, x + d(random), y + d(random), x + d(random), y + d(random)));
    }
    return out;
}

TEST(TextureBakerLayout, BucketedTestRejectsExactlyWhatThePairwiseTestRejects) {
    struct Case {
        const char* name;
        std::vector<KTMeshTriangle> layout;
    };
    // The small layouts go through orderings, copies, containment and overlaps on either side of
    // the tolerance, with the same pair in both orders where the first triangle's exemption or an
    // equal minimum could change the answer.
    std::vector<Case> cases = {
        {"empty", {}},
        {"single", {UV(0, 0, 1, 0, 0, 1)}},
        {"single flat", {UV(0, 0, 1, 1, 2, 2)}},
        {"flat first", {UV(0, 0, 1, 1, 2, 2), UV(5, 5, 6, 5, 5, 6)}},
        {"flat later", {UV(5, 5, 6, 5, 5, 6), UV(0, 0, 1, 1, 2, 2)}},
        {"point first, far", {UV(9, 9, 9, 9, 9, 9), UV(0, 0, 1, 0, 0, 1)}},
        {"point first, inside", {UV(0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f), UV(0, 0, 1, 0, 0, 1)}},
        {"shared edge", {UV(0, 0, 1, 0, 0, 1), UV(1, 0, 1, 1, 0, 1)}},
        {"same triangle", {UV(0, 0, 1, 0, 0, 1), UV(0, 0, 1, 0, 0, 1)}},
        {"reversed copy", {UV(0, 0, 1, 0, 0, 1), UV(0, 1, 1, 0, 0, 0)}},
        {"inside", {UV(0, 0, 4, 0, 0, 4), UV(0.5f, 0.5f, 1, 0.5f, 0.5f, 1)}},
        {"crossing", {UV(0, 0, 2, 0, 1, 2), UV(0, 1.5f, 2, 1.5f, 1, -0.5f)}},
        {"overlap below tolerance", {UV(0, 0, 1, 0, 0, 1), UV(0.99995f, 0, 2, 0, 0.99995f, 1)}},
        {"overlap above tolerance", {UV(0, 0, 1, 0, 0, 1), UV(0.9f, 0, 2, 0, 0.9f, 1)}},
        {"near miss", {UV(0, 0, 1, 0, 0, 1), UV(0.51f, 0.51f, 1.5f, 0.51f, 0.51f, 1.5f)}},
        {"equal minimum", {UV(0, 0, 1, 0, 0, 1), UV(0, 0, 0.00005f, 0, 0, 0.00005f)}},
        {"equal minimum reversed", {UV(0, 0, 0.00005f, 0, 0, 0.00005f), UV(0, 0, 1, 0, 0, 1)}},
        {"negative", {UV(-3, -3, -2, -3, -3, -2), UV(-2.5f, -2.5f, -1, -2.5f, -2.5f, -1)}},
        {"slivers", {UV(0, 0, 10, 0.001f, 0, 0.0005f), UV(0, 0.0004f, 10, 0.0014f, 10, 0.002f)}},
        {"tiles 12", Tiles(12, 1.0f, 0.0f, 0.01f)},
        {"tiles touching", Tiles(10, 0.1f, 0.0f, 0.0f)},
        {"tiles far out", Tiles(8, 1000.0f, 20000.0f, 1.0f)},
        {"random sparse", RandomTriangles(60, 0.01f, 7)},
        {"random dense", RandomTriangles(300, 0.05f, 11)},
        {"random large", RandomTriangles(40, 0.6f, 13)},
    };
    // A tiled layout with one late triangle laid over an early one, and one covering everything.
    std::vector<KTMeshTriangle> late = Tiles(15, 1.0f, 0.0f, 0.02f);
    // Lies within the first cell but comes after 450 tile triangles, so an early triangle must
    // still be found when the last one is tested.
    late.push_back(UV(0.1f, 0.1f, 0.6f, 0.1f, 0.1f, 0.6f));
    cases.push_back({"late overlap", late});
    std::vector<KTMeshTriangle> cover = Tiles(15, 1.0f, 0.0f, 0.02f);
    // The slanted side runs along x + y = 39, beyond the tiles' outermost corner at 15 + 15 = 30,
    // so this one triangle covers them all.
    cover.insert(cover.begin(), UV(-1, -1, 40, -1, -1, 40));
    cases.push_back({"covering first", cover});
    // Overlaps only far from where the overlapping triangle's box begins.
    std::vector<KTMeshTriangle> sliver = Tiles(15, 1.0f, 0.0f, 0.02f);
    // Its box begins at x = -5, left of all tiles, and the tip reaches x = 7.5. Looking just in
    // the bucket of the box's first corner would find no neighbour.
    sliver.push_back(UV(-5, 7.3f, 7.5f, 7.35f, -5, 7.4f));
    cases.push_back({"sliver reaching in", sliver});
    std::vector<KTMeshTriangle> corner = Tiles(15, 1.0f, 0.0f, 0.02f);
    // The box begins at (5, 5), but the triangle covers x + y ≥ 25 alone, so of the tiles it meets
    // those towards (15, 15). Box overlap by itself would name many wrong candidates.
    corner.insert(corner.begin(), UV(20, 20, 5, 20, 20, 5));
    cases.push_back({"far corner first", corner});
    std::vector<KTMeshTriangle> strip;
    // Two hundred triangles one above the other with 0.1 between them: all share one range in u,
    // so a test sorting by that direction alone gets no help from it.
    for (int k = 0; k < 200; ++k)
        strip.push_back(UV(0, float(k), 1, float(k), 0, float(k) + 0.9f));
    cases.push_back({"column", strip});
    // Counts run from 20 to 110 and sizes from 0.02 to 0.06, both following from the seed: seed
    // 100 gives 50 triangles of size 0.02.
    for (uint32_t seed = 100; seed < 140; ++seed)
        cases.push_back({"random", RandomTriangles(20 + int(seed % 7) * 15, 0.02f + 0.01f * (seed % 5), seed)});

    int rejected = 0;
    for (const Case& c : cases) {
        // The plain pairwise loop is the reference. The bucketed one may be faster but must not
        // differ in a single answer.
        const bool expected = PairwiseRejects(c.layout);
        EXPECT_EQ(BucketedRejects(c.layout), expected) << c.name << " (" << c.layout.size() << ")";
        rejected += expected;
    }
    // The table holds both outcomes in numbers.
    EXPECT_GT(rejected, 10);
    EXPECT_GT(int(cases.size()) - rejected, 10);
}

TEST(TextureBakerLayout, OverlapNeedsInteriorsToMeet) {
    // The second case below shares the diagonal of this triangle, so a common edge by itself must
    // not count as overlap.
    const KTMeshTriangle a = UV(0, 0, 1, 0, 0, 1);
    EXPECT_TRUE(KTTextureBaker::UVTrianglesOverlap(a, UV(0.2f, 0.2f, 0.4f, 0.2f, 0.2f, 0.4f)));
    EXPECT_FALSE(KTTextureBaker::UVTrianglesOverlap(a, UV(1, 0, 1, 1, 0, 1)));
    EXPECT_FALSE(KTTextureBaker::UVTrianglesOverlap(a, UV(2, 2, 3, 2, 2, 3)));
    EXPECT_EQ(KTTextureBaker::UVArea(UV(0, 0, 1, 1, 2, 2)), 0.0f);
}

TEST(TextureBakerLayout, GridPairsHalvesOfNeighbouringSquares) {
    // LayoutGrid writes through pointers into this vector, so it must not grow once they have been
    // taken.
    std::vector<KTMeshTriangle> t(5);
    std::vector<KTMeshTriangle*> p;
    for (KTMeshTriangle& x : t)
        p.push_back(&x);
    KTTextureBaker::LayoutGrid(p);
    // B = 2: four triangles a row, rows 1.5 apart.
    const float expected[5][6] = {{1.25f, 0, 1.25f, 1, 0.25f, 1},
                                  {0, 1, 0, 0, 1, 0},
                                  {2.75f, 0, 2.75f, 1, 1.75f, 1},
                                  {1.5f, 1, 1.5f, 0, 2.5f, 0},
                                  {1.25f, 1.5f, 1.25f, 2.5f, 0.25f, 2.5f}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(t[size_t(i)].u[c], expected[i][2 * c]) << i << " " << c;
            EXPECT_FLOAT_EQ(t[size_t(i)].v[c], expected[i][2 * c + 1]) << i << " " << c;
        }
    std::vector<KTMeshTriangle> copy = t;
    // The fallback has to satisfy the very check that led to it, so the grid itself is run through
    // the pairwise test.
    EXPECT_FALSE(PairwiseRejects(copy));
}

// A square floor at y = 0 over [-2, 2]² made of two triangles carrying u = (x + 2) / 4, v = (z + 2) / 4
// times a factor, in a scene with one point light.
struct FloorScene {
    // A uvScale of 2 lets the coordinates run from 0 to 2. The occluder is optional, as most of
    // the layout tests need just the floor.
    explicit FloorScene(float uvScale = 1.0f, bool withOccluder = false) {
        scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
        // The phong strength of 0.9 is there on purpose for the comparisons: FloorShade has no
        // such term, so a highlight in the baked picture would show as a difference.
        material = MakeMaterial(CColor(0.8f, 0.5f, 0.25f), 0.1f, 0.7f, 0.9f, 10, 0.0f, 20);
        floor = new FlatMesh;
        // The corners are shared, with the triangles meeting along the diagonal from a to c, so a
        // crack in the baked rectangle would appear there.
        const int a = floor->Vertex({-2, 0, -2}), b = floor->Vertex({-2, 0, 2}), c = floor->Vertex({2, 0, 2}),
                  d = floor->Vertex({2, 0, -2});
        floor->Tri(a, b, c);
        floor->Tri(c, d, a);
        for (int i = 0; i < 2; ++i) {
            KTMeshTriangle& t = floor->GetTriangle(i);
            // Marks the triangle as carrying coordinates of its own, the ones written just below.
            t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
            for (int k = 0; k < 3; ++k) {
                // The coordinates follow from the position, so a test can work back from a floor
                // point: x = -2 gives 0, x = 0 gives 0.5 and x = 2 gives 1, each times uvScale.
                const CSVector& p = floor->GetVertices().PositionAt(t.vertices[k]);
                t.u[k] = uvScale * (p.x + 2) / 4;
                t.v[k] = uvScale * (p.z + 2) / 4;
            }
        }
        floor->SetTextured(true);
        Place(scene, floor, {material});
        if (withOccluder) {
            occluderMaterial = MakeMaterial(CColor(0.2f, 0.9f, 0.2f), 0.5f, 0.5f, 0, 20, 0, 20);
            auto* occluder = new FlatMesh;
            // A small square 0.1 above the floor, facing up, over [-0.5, 0.5] × [-0.5, 0.5].
            occluder->Quad({-0.5, 0.1, -0.5}, {-0.5, 0.1, 0.5}, {0.5, 0.1, 0.5}, {0.5, 0.1, -0.5});
            Place(scene, occluder, {occluderMaterial});
        }
        // The light member already has its default value here, and the scene's light takes its
        // position from it now. A test that changes the member later has to move the light object
        // as well.
        AddPointLight(scene, light, CColor(1, 1, 1));
    }
    // Releases the scene before the materials made here. Bakers point at the floor and the scene,
    // so tests declare them after this object and they are destroyed first.
    ~FloorScene() {
        scene->Release();
        material->Release();
        if (occluderMaterial)
            occluderMaterial->Release();
    }
    // The floor point of a texel of the baker's current texel table.
    V3 Point(const KTTextureBaker& baker, int row, int column) const {
        // The texel stores weights for the second and third vertex: the point is a + s (b - a) + t
        // (c - a). On the first triangle s = t = 0.25 gives x = -2 + 1 = -1 and z = -2 + 1 + 1 =
        // 0. Call it after RasterizeGroup and for covered texels only, since the triangle number
        // is used as an index.
        const KTBakeTexel& texel = baker.GetTexel(row, column);
        const KTMeshTriangle& t = floor->GetTriangle(texel.triangle);
        const CSVector& a = floor->GetVertices().PositionAt(t.vertices[0]);
        const CSVector& b = floor->GetVertices().PositionAt(t.vertices[1]);
        const CSVector& c = floor->GetVertices().PositionAt(t.vertices[2]);
        const double s = texel.s, w = texel.t;
        return {a.x + s * (b.x - a.x) + w * (c.x - a.x), a.y + s * (b.y - a.y) + w * (c.y - a.y),
                a.z + s * (b.z - a.z) + w * (c.z - a.z)};
    }
    // The caller owns the returned baker. The new drawing parameters go along with it and are not
    // deleted here.
    KTTextureBaker* MakeBaker(int size, int dilation, bool alpha, int workers = 2) {
        auto* baker = new KTTextureBaker(new CDrawingParameters, floor, scene, size, size, dilation, alpha);
        baker->SetWorkerCount(workers);
        return baker;
    }

    CSceneObject* scene = nullptr;
    CMaterial* material = nullptr;
    CMaterial* occluderMaterial = nullptr;
    FlatMesh* floor = nullptr;
    V3 light{0.7, 3.0, 0.4};
};

TEST(TextureBakerLayout, KeepsTheMeshCoordinatesScaledIntoTheMargin) {
    // Coordinates spanning 0 .. 2 end up spanning 0.025 .. 0.975; the mesh keeps its own.
    FloorScene f(2.0f);
    std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(32, 0, false));
    // The steps build on each other: the group is chosen first, then laid out, then rasterised,
    // each working on what the one before left in the baker.
    baker->SetCurrentGroup(0);
    // True means that the mesh's own coordinates were usable and false that the grid replaced
    // them.
    EXPECT_TRUE(baker->LayoutGroupUV());
    float lo = 1, hi = 0;
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c) {
            const KTMeshTriangle& mesh = f.floor->GetTriangle(i);
            const KTMeshTriangle& baked = baker->GetTriangles()[i];
            // The extent of 2 is brought to 0.95 and moved by 0.025: a coordinate of 0 becomes
            // 0.025 and one of 2 becomes 0.975.
            EXPECT_NEAR(baked.u[c], 0.95f * mesh.u[c] / 2 + 0.025f, 1e-6);
            EXPECT_NEAR(baked.v[c], 0.95f * mesh.v[c] / 2 + 0.025f, 1e-6);
            lo = std::min({lo, baked.u[c], baked.v[c]});
            hi = std::max({hi, baked.u[c], baked.v[c]});
        }
    EXPECT_FLOAT_EQ(lo, 0.025f);
    EXPECT_FLOAT_EQ(hi, 0.975f);
    // The scaling works on the baker's copy of the triangles, so the mesh corner at x = 2 still
    // has its 2.
    EXPECT_FLOAT_EQ(f.floor->GetTriangle(0).u[2], 2.0f);
}

TEST(TextureBakerLayout, HostileCoordinatesTakeTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Coordinates by triangle and then by vertex, written over those FloorScene has made.
    struct Case {
        const char* name;
        float u[2][3], v[2][3];
        // The second triangle in another group: the first is alone.
        bool alone = false;
    };
    // In the overflowing case both ends are finite floats, but their distance of 6e38 is beyond
    // the largest float, about 3.4e38. The lone triangles cannot fail a pair test, so they must be
    // turned down for their extent or values.
    const Case cases[] = {
        {"overlapping", {{0, 0, 1}, {0, 0, 1}}, {{0, 1, 1}, {0, 1, 1}}},
        {"degenerate later", {{0, 0, 1}, {0, 1, 2}}, {{0, 1, 1}, {0, 1, 2}}},
        {"no extent in v", {{0, 1, 2}, {3, 4, 5}}, {{1, 1, 1}, {1, 1, 1}}, true},
        {"everything equal", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, true},
        {"everything equal, two", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
        {"alone, not a number", {{0, 1, 0}, {0, 0, 0}}, {{0, 0, std::nanf("")}, {0, 0, 0}}, true},
        {"not a number", {{0, nan, 1}, {2, 3, 2}}, {{0, 1, 1}, {0, 0, 1}}},
        {"infinite", {{0, inf, 1}, {2, 3, 2}}, {{0, 1, 1}, {0, 0, 1}}},
        {"overflowing extent", {{-3e38f, 0, 0}, {3e38f, 3e38f, 2e38f}}, {{0, 1, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        FloorScene f;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) {
                f.floor->GetTriangle(i).u[k] = c.u[i][k];
                f.floor->GetTriangle(i).v[k] = c.v[i][k];
            }
        // Moving the second triangle to another surface leaves group 0 with one triangle.
        if (c.alone)
            f.floor->GetTriangle(1).surface = 1;
        std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(16, 1, true));
        baker->SetCurrentGroup(0);
        EXPECT_FALSE(baker->LayoutGroupUV()) << c.name;
        // The grid of two triangles, scaled into the margin.
        const KTMeshTriangle& t = baker->GetTriangles()[0];
        // The grid's first vertex has the largest u and the smallest v, so scaling puts it at the
        // right and lower limits, whether one triangle or two are laid out.
        EXPECT_FLOAT_EQ(t.u[0], 0.975f) << c.name;
        EXPECT_FLOAT_EQ(t.v[0], 0.025f) << c.name;
        // The second triangle is checked just when it belongs to the group. The conditions are
        // written as comparisons that must hold, so a value that is not a number fails them too.
        for (int i = 0; i < (c.alone ? 1 : 2); ++i)
            for (int k = 0; k < 3; ++k) {
                const KTMeshTriangle& b = baker->GetTriangles()[i];
                EXPECT_TRUE(b.u[k] >= 0.025f && b.u[k] <= 0.975f && b.v[k] >= 0.025f && b.v[k] <= 0.975f)
                    << c.name;
            }
        baker->RasterizeGroup();
        int covered = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                covered += baker->GetTexel(y, x).triangle >= 0;
        // Shows that the grid really yields texels. A lone triangle fills about half of what the
        // pair does, hence the lower limit.
        EXPECT_GT(covered, c.alone ? 50 : 100) << c.name;
        // Baking it stays within the image and the table.
        EXPECT_EQ(baker->Bake(), 1);
    }
}

TEST(TextureBakerRaster, DilationGrowsTheCoveredAreaByItsCount) {
    FloorScene f;
    int bounds[2][4];
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass bakes without dilation and the second with two steps, all else being
        // equal, so the difference in bounds comes from dilation.
        std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(64, pass * 2, false));
        baker->SetCurrentGroup(0);
        baker->LayoutGroupUV();
        baker->RasterizeGroup();
        int* b = bounds[pass];
        // Starts with an inverted rectangle, so the first covered texel sets all four bounds.
        b[0] = b[1] = 64, b[2] = b[3] = -1;
        int covered = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (baker->GetTexel(y, x).triangle >= 0) {
                    ++covered;
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
                }
        // The covered area is a full rectangle.
        EXPECT_EQ(covered, (b[2] - b[0] + 1) * (b[3] - b[1] + 1));
    }
    // truncate(63 × 0.025) = 1 to truncate(63 × 0.975) = 61, the far edges exclusive.
    EXPECT_EQ(bounds[0][0], 1);
    EXPECT_EQ(bounds[0][1], 1);
    EXPECT_EQ(bounds[0][2], 60);
    EXPECT_EQ(bounds[0][3], 60);
    for (int k = 0; k < 2; ++k) {
        // Growth stops at the image border: 1 - 2 would be -1 and becomes 0, while the far side
        // goes from 60 to 62 and still fits into 64.
        EXPECT_EQ(bounds[1][k], std::max(bounds[0][k] - 2, 0));
        EXPECT_EQ(bounds[1][k + 2], bounds[0][k + 2] + 2);
    }
}

// Ambient plus |L·N| diffuse for a white point light (the baker leaves phong highlights out).
V3 FloorShade(V3 colour, double ambient, double diffuse, V3 point, V3 light, bool lit) {
    V3 c = colour * ambient;
    if (lit) {
        // The floor's normal points straight up, so |L·N| is the height part of the unit vector to
        // the light.
        const V3 l = Unit(light - point);
        c = c + colour * (diffuse * std::fabs(l.y));
    }
    return c;
}

// Whether the segment from the floor point to the light crosses the occluder square at y = 0.1.
bool Shadowed(V3 p, V3 light) {
    // The fraction of the way to the light at which the height is 0.1. From the origin to (0.7, 3,
    // 0.4) it is 1/30, and the crossing at about (0.023, 0.013) falls inside the square, so the
    // point is in shadow.
    const double t = (0.1 - p.y) / (light.y - p.y);
    const V3 q = p + (light - p) * t;
    return std::fabs(q.x) < 0.5 && std::fabs(q.z) < 0.5;
}

bool NearShadowEdge(V3 p, V3 light) {
    const double t = (0.1 - p.y) / (light.y - p.y);
    const V3 q = p + (light - p) * t;
    // The band follows the full lines through the square's edges, so it also drops some clearly
    // lit texels. That costs a few samples and keeps the test simple.
    return std::fabs(std::fabs(q.x) - 0.5) < 0.03 || std::fabs(std::fabs(q.z) - 0.5) < 0.03;
}

TEST(TextureBaker, BakedPlaneMatchesTheShadingAtItsTexels) {
    FloorScene f(1.0f, true);
    const int size = 48;
    std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(size, 1, true, 3));
    // The texel table the bake will make, kept here to find each texel's floor point.
    baker->SetCurrentGroup(0);
    baker->LayoutGroupUV();
    baker->RasterizeGroup();
    std::vector<KTBakeTexel> table;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            table.push_back(baker->GetTexel(i, j));
    // Floor points are worked out before baking, while the table is known to belong to this
    // layout. Entries for uncovered texels keep their default and are not read.
    std::vector<V3> points(table.size());
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            if (table[size_t(i * size + j)].triangle >= 0)
                points[size_t(i * size + j)] = f.Point(*baker, i, j);

    EXPECT_EQ(baker->Bake(), 1);
    EXPECT_FALSE(baker->WasCancelled());
    const KTMemoryDIB* image = baker->GetBitmap(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBitsPerPixel(), 32);
    EXPECT_TRUE(KTMemoryDIB::WriteImageFile(*image, kalvotest::PicturePath("render/baked_floor.png").c_str(), "png", true, 90));

    int lit = 0, shadowed = 0, clear = 0;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            const KTBakeTexel& texel = table[size_t(i * size + j)];
            // Picture rows run opposite to texel rows (v grows upwards).
            const uint32_t pixel = image->GetPixel(size - 1 - i, j);
            if (texel.triangle < 0) {
                // With alpha requested, the top byte tells covered from uncovered: 0 where no
                // triangle reaches, even after dilation, and 255 on the floor.
                EXPECT_EQ(pixel >> 24, 0u) << i << "," << j;
                ++clear;
                continue;
            }
            const V3 p = points[size_t(i * size + j)];
            if (NearShadowEdge(p, f.light))
                continue;
            const bool inShadow = Shadowed(p, f.light);
            // The colour and the factors 0.1 and 0.7 repeat the floor material made in FloorScene.
            const V3 expected = FloorShade({0.8, 0.5, 0.25}, 0.1, 0.7, p, f.light, !inShadow);
            double rgb[3];
            PixelChannels(*image, size - 1 - i, j, rgb);
            // Assertions stop the test at the first wrong pixel, and the tolerance of 2.5 steps
            // out of 255 leaves room for rounding to bytes.
            ASSERT_NEAR(rgb[0], expected.x, 2.5 / 255) << i << "," << j;
            ASSERT_NEAR(rgb[1], expected.y, 2.5 / 255) << i << "," << j;
            ASSERT_NEAR(rgb[2], expected.z, 2.5 / 255) << i << "," << j;
            EXPECT_EQ(pixel >> 24, 255u);
            (inShadow ? shadowed : lit) += 1;
        }
    EXPECT_GT(lit, 1000);
    // The occluder lies 0.1 above the floor, inside the texel rays' start: the floor below it is still
    // shaded on the floor, in its shadow.
    EXPECT_GT(shadowed, 40);
    EXPECT_GT(clear, 0);
}

// An image-mapped floor whose own coordinates run 0 .. 2 (the image twice across) while the baked layout
// squeezes them into the margin: every texel shows the image at the floor's own coordinate there, also
// below the occluder, where the texel's ray meets the occluder first and the hit is put on the floor.
TEST(TextureBaker, ImagesAreLookedUpAtTheMeshsOwnCoordinates) {
    FloorScene f(2.0f, true);
    // White with full ambient and no other term, so the occluder's shadow cannot darken the image
    // and the baked colour is the image's own.
    CMaterial* image = MakeMaterial(CColor(1, 1, 1), 1.0f, 0.0f, 0.0f, 10, 0.0f, 20);
    {
        auto* pattern = new CImagePattern;
        KTMemoryDIB& b = pattern->image.bitmap;
        b.Create(256, 256, 32);
        // The image encodes its own coordinates: red grows with the column and green with the
        // height, rows being counted from the top. A baked pixel can thus be read back as the
        // place that was looked up.
        for (int row = 0; row < 256; ++row)
            for (int column = 0; column < 256; ++column)
                b.SetPixelColor(row, column, CColor(column / 255.0f, (255 - row) / 255.0f, 0.5f));
        // Nearest lookup returns a stored pixel unblended, at most about one step of 1/255 from
        // the coordinate.
        pattern->image.filter = CImage::filterNearest;
        // The finish is copied, changed and set back as a whole, which hands the pattern to the
        // material.
        CFinish finish = image->finish;
        finish.colorMap.SetPattern(pattern);
        image->SetFinish(finish, nullptr);
        image->SetTime(0.0);
    }
    // Replaces the material FloorScene gave to surface 0. The texture coordinates stay on the
    // triangles and are unaffected.
    f.floor->SetSurfaceMaterial(0, image, false, false);
    const int size = 40;
    std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(size, 0, true, 2));
    baker->SetCurrentGroup(0);
    baker->LayoutGroupUV();
    baker->RasterizeGroup();
    std::vector<V3> points(size_t(size * size));
    std::vector<bool> covered(size_t(size * size));
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            if ((covered[size_t(i * size + j)] = baker->GetTexel(i, j).triangle >= 0))
                points[size_t(i * size + j)] = f.Point(*baker, i, j);
    ASSERT_EQ(baker->Bake(), 1);
    const KTMemoryDIB* bitmap = baker->GetBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    KTMemoryDIB::WriteImageFile(*bitmap, kalvotest::PicturePath("render/baked_image_floor.png").c_str(), "png", true, 90);
    int checked = 0, below = 0;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            if (!covered[size_t(i * size + j)])
                continue;
            const V3 p = points[size_t(i * size + j)];
            // The factor 2 is the scene's uvScale. A floor point at x = 1 has u = 1.5, so the
            // second copy of the image is seen at its middle, where red should be 0.5.
            const double u = 2 * (p.x + 2) / 4, v = 2 * (p.z + 2) / 4;
            const double fu = u - std::floor(u), fv = v - std::floor(v);
            // Clear of the image's edges, where the lookup wraps.
            if (fu < 0.02 || fu > 0.98 || fv < 0.02 || fv > 0.98)
                continue;
            double rgb[3];
            PixelChannels(*bitmap, size - 1 - i, j, rgb);
            ASSERT_NEAR(rgb[0], fu, 2.5 / 255) << i << "," << j;
            ASSERT_NEAR(rgb[1], fv, 2.5 / 255) << i << "," << j;
            ++checked;
            // Counts texels directly beneath the occluder. Without them the case of a ray meeting
            // the occluder first could go untested.
            below += std::fabs(p.x) < 0.5 && std::fabs(p.z) < 0.5;
        }
    EXPECT_GT(checked, size * size / 2);
    EXPECT_GT(below, 20);
    image->Release();
}

TEST(TextureBaker, ResultDoesNotDependOnTheWorkerCount) {
    FloorScene f(1.0f, true);
    KTMemoryDIB images[2];
    const int workers[2] = {1, 5};
    for (int k = 0; k < 2; ++k) {
        // Dilation is part of the comparison, as it fills texels beyond the triangles. Without
        // alpha the bitmap has 24 bits.
        std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(40, 2, false, workers[k]));
        baker->Bake();
        // Copied because the baker and its bitmap are gone at the end of each turn.
        images[k] = *baker->GetBitmap(0);
        EXPECT_EQ(images[k].GetBitsPerPixel(), 24);
    }
    int different = 0;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            different += images[0].GetPixel(i, j) != images[1].GetPixel(i, j);
    // Bands may finish in a different order with five workers, but each texel has to come out bit
    // for bit the same.
    EXPECT_EQ(different, 0);
}

TEST(TextureBaker, FewerRowsThanBandsLeaveTheLastBandEverything) {
    // 4 workers give 32 bands over 8 rows: every band but the last is empty.
    FloorScene f;
    std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(8, 2, false, 4));
    baker->Bake();
    int traced = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            traced += baker->GetBitmap(0)->GetPixel(i, j) != 0;
    // Without dilation columns and rows 0 to 5 are covered: truncate(7 × 0.975) = 6, exclusive.
    // Two steps of dilation reach 7, so all 64 texels must have been traced.
    EXPECT_EQ(traced, 64);
}

// A filter whose progress callback answers "cancel" from its n-th call on.
struct CancellingFilter : CExternalFilter {
    explicit CancellingFilter(int n) : cancelAt(n) {
        // The callback has no captures and finds its object through the user data, which therefore
        // has to point here before a bake starts.
        m_userData = this;
        m_progressCallback = [](void* self, int percent) {
            auto* f = static_cast<CancellingFilter*>(self);
            f->percents.push_back(percent);
            // The call is recorded first and then counted, so cancelAt 4 lets three reports pass
            // and answers 1 on the fourth.
            return int(f->percents.size()) >= f->cancelAt ? 1 : 0;
        };
        // Makes itself the current filter but does not undo this on destruction, so the test
        // clears it before going on.
        SetCurrentFilter(this);
    }
    int cancelAt;
    std::vector<int> percents;
};

TEST(TextureBaker, CancelStopsHandingOutBands) {
    FloorScene f;
    const int size = 64;
    {
        // 2 workers, 16 bands of 4 rows: the fourth report cancels, so three bands were traced.
        std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(size, 0, false, 2));
        CancellingFilter filter(4);
        // A cancelled bake still returns 1. WasCancelled is what tells it from a complete one.
        EXPECT_EQ(baker->Bake(), 1);
        EXPECT_TRUE(baker->WasCancelled());
        // Reports come before each band as whole percentages of 16: 100 / 16 = 6.25 gives 6, then
        // 12.5 gives 12 and 18.75 gives 18.
        EXPECT_EQ(filter.percents, (std::vector<int>{0, 6, 12, 18}));
        for (int i = 0; i < size; ++i) {
            int traced = 0;
            // Counts by texel row, which runs opposite to the picture's rows. Three bands of 4
            // rows end at row 11, so row 12 and those above must be untouched.
            for (int j = 0; j < size; ++j)
                traced += baker->GetBitmap(0)->GetPixel(size - 1 - i, j) != 0;
            // Row 0 lies outside the layout's margin.
            if (i == 0 || i >= 12)
                EXPECT_EQ(traced, 0) << "row " << i;
            else
                EXPECT_GT(traced, 0) << "row " << i;
        }
        // The baker's own cancel event is cleared for the next bake.
        CExternalFilter::SetCurrentFilter(nullptr);
        // The same baker is used again, which shows that neither its cancelled state nor the
        // partly filled picture stands in the way of a full bake.
        baker->Bake();
        EXPECT_FALSE(baker->WasCancelled());
        EXPECT_NE(baker->GetBitmap(0)->GetPixel(size / 2, size / 2), 0u);
    }
    {
        // A cancel event set by the caller before the bake: nothing is traced, the event stays set.
        platform::Event cancel(true, true);
        // The event belongs to the caller and the baker gets to it through these parameters, so it
        // has to be entered before baking.
        auto* context = new CDrawingParameters;
        context->cancelEvent = &cancel;
        KTTextureBaker baker(context, f.floor, f.scene, 16, 16, 0, false);
        baker.Bake();
        EXPECT_TRUE(baker.WasCancelled());
        EXPECT_TRUE(cancel.IsSet());
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                EXPECT_EQ(baker.GetBitmap(0)->GetPixel(i, j), 0u);
        // Takes the pointer to the local event out of the parameters before the baker is
        // destroyed.
        context->cancelEvent = nullptr;
    }
}

TEST(TextureBaker, HostileInputBakesNothingOrStaysInside) {
    FloorScene f;
    // Unusable sizes hold nothing to bake.
    for (int size : {0, -5, KTTextureBaker::kMaxSize + 1}) {
        KTTextureBaker baker(nullptr, f.floor, f.scene, size, size, 3, true);
        EXPECT_EQ(baker.GetBitmapCount(), 0);
        EXPECT_EQ(baker.Bake(), 1);
    }
    // No object, an object without triangles.
    KTTextureBaker none(nullptr, nullptr, f.scene, 16, 16, 3, true);
    // Without an object the result is 0, unlike an object that merely has nothing to bake.
    EXPECT_EQ(none.Bake(), 0);
    FlatMesh empty;
    empty.EnableUndo();
    // The mesh has a surface but no triangles, so it is the missing triangles that leave the
    // bitmap count at 0.
    empty.AddSurface("s", f.material);
    KTTextureBaker bare(nullptr, &empty, f.scene, 16, 16, 3, true);
    EXPECT_EQ(bare.GetBitmapCount(), 0);
    EXPECT_EQ(bare.Bake(), 1);
    // A triangle naming a vertex that does not exist and a surface beyond the groups are skipped.
    f.floor->GetTriangle(1).vertices[2] = 999;
    // Between them the two changes make both triangles unusable, one by its vertex and the other
    // by its surface, so the picture must stay empty.
    f.floor->GetTriangle(0).surface = 7;
    {
        // The dilation of 40 exceeds the picture's 16 texels and must neither run past the table
        // nor colour anything when no texel is covered to begin with.
        std::unique_ptr<KTTextureBaker> baker(f.MakeBaker(16, 40, true));
        EXPECT_EQ(baker->Bake(), 1);
        EXPECT_EQ(baker->GetBitmap(0)->GetPixel(8, 8), 0u);
    }
}

} // namespace

namespace {

// The materials a baked object hands to an export: one per surface, named from the object and the
// surface index, showing the baked bitmap.
void ExpectBakedMaterial(CMaterialList& list, const char* name, const KTMemoryDIB& bitmap) {
    ASSERT_EQ(list.GetList().GetCount(), 1);
    // The list was just found to hold a single entry, so its head is the material in question.
    CMaterial* baked = list.GetMaterialAt(list.GetList().GetHeadPosition());
    ASSERT_NE(baked, nullptr);
    EXPECT_STREQ(baked->GetDescription().GetString(), name);
    EXPECT_STREQ(baked->GetName().GetString(), name);
    EXPECT_STREQ(baked->GetIdentifierName().GetString(), name);
    EXPECT_STREQ(baked->xamlKey.GetString(), name);
    // The cast both checks that the colour map shows an image and gives access to its bitmap. It
    // yields null for another kind of pattern or for none.
    auto* pattern = dynamic_cast<CImagePattern*>(baked->finish.colorMap.GetPattern());
    ASSERT_NE(pattern, nullptr);
    const KTMemoryDIB& image = pattern->image.bitmap;
    // Sizes are asserted before the pixels, so the loops below read inside both bitmaps.
    ASSERT_EQ(image.GetWidth(), bitmap.GetWidth());
    ASSERT_EQ(image.GetHeight(), bitmap.GetHeight());
    for (int i = 0; i < bitmap.GetHeight(); ++i)
        for (int j = 0; j < bitmap.GetWidth(); ++j)
            ASSERT_EQ(image.GetPixel(i, j), bitmap.GetPixel(i, j)) << i << "," << j;
}

TEST(TextureBakerObjects, MeshBakesItselfAndHandsOutBakedMaterials) {
    FloorScene f;
    f.floor->SetIdentifierName("Floor");
    KTTextureBakeSettings settings;
    settings.size = 24;
    settings.level = 1;
    settings.alpha = 1;
    // Baking is started at the scene and has to reach the floor as a child, which afterwards keeps
    // a baker of its own.
    EXPECT_TRUE(f.scene->BakeTextures(&settings));
    KTTextureBaker* baker = f.floor->GetTextureBaker();
    ASSERT_NE(baker, nullptr);
    EXPECT_TRUE(f.floor->OwnsTextureBaker());
    ASSERT_NE(baker->GetBitmap(0), nullptr);
    EXPECT_EQ(baker->GetBitmap(0)->GetBitsPerPixel(), 32);
    EXPECT_NE(baker->GetBitmap(0)->GetPixel(12, 12), 0u);
    CMaterialList list;
    list.AddRef();
    EXPECT_TRUE(f.scene->ApplyBakedMaterials(&list));
    // The expected name joins the identifier "Floor" and surface index 0.
    ExpectBakedMaterial(list, "Floor0", *baker->GetBitmap(0));
    // The scene's own material is left as it was.
    EXPECT_EQ(f.material->finish.colorMap.GetPattern(), nullptr);
    list.Release();
}

TEST(TextureBakerObjects, CloneBakesTheSourceAtItsPlaceWithABakerOfItsOwn) {
    FloorScene f;
    // The scene's light took its position when FloorScene was made, so the member used for the
    // expected shading and the light object are both moved. The light is then placed to the clone
    // at x = 6 as it was to the floor at 0.
    f.light = {6.7, 3.0, 0.4};
    auto* light = dynamic_cast<CLightObject*>(f.scene->GetLightList()->GetHead());
    ASSERT_NE(light, nullptr);
    light->SetLightPosition(CVector(f.light.x, f.light.y, f.light.z));
    auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(f.floor, f.scene));
    ASSERT_NE(clone, nullptr);
    clone->SetObjectFlagBits(C3DObject::kUserObject);
    // The key from the scene ties the clone to the floor it stands for, which must be in place
    // before it can bake the floor's mesh.
    clone->SetSourceKey(f.scene->RegisterCloneSource(f.floor));
    f.scene->AddChild(clone);
    // The clone stands 6 units away from its source, so shading done at the source's place would
    // show in the comparison.
    clone->SetPosition(CVector(6, 0, 0));
    clone->SetIdentifierName("Copy");
    KTTextureBakeSettings settings;
    settings.size = 32;
    settings.level = 1;
    EXPECT_TRUE(clone->BakeTextures(&settings));
    KTTextureBaker* baker = clone->GetTextureBaker();
    ASSERT_NE(baker, nullptr);
    // The source's mesh draws from the clone's baker, which stays the clone's.
    EXPECT_EQ(f.floor->GetTextureBaker(), baker);
    EXPECT_FALSE(f.floor->OwnsTextureBaker());

    // The texels against the floor shaded at the clone's place.
    baker->SetCurrentGroup(0);
    baker->LayoutGroupUV();
    baker->RasterizeGroup();
    int checked = 0;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            if (baker->GetTexel(i, j).triangle < 0)
                continue;
            // Point works on the source's own vertices, so the clone's offset is added before
            // shading. There is no occluder here, so each point counts as lit.
            const V3 p = f.Point(*baker, i, j) + V3{6, 0, 0};
            const V3 expected = FloorShade({0.8, 0.5, 0.25}, 0.1, 0.7, p, f.light, true);
            double rgb[3];
            PixelChannels(*baker->GetBitmap(0), 31 - i, j, rgb);
            ASSERT_NEAR(rgb[0], expected.x, 2.5 / 255) << i << "," << j;
            ASSERT_NEAR(rgb[1], expected.y, 2.5 / 255) << i << "," << j;
            ASSERT_NEAR(rgb[2], expected.z, 2.5 / 255) << i << "," << j;
            ++checked;
        }
    // The undilated layout covers rows and columns 0 to 29, which is 900 of the 1024 texels.
    EXPECT_GT(checked, 800);

    CMaterialList list;
    list.AddRef();
    EXPECT_TRUE(clone->ApplyBakedMaterials(&list));
    // The name comes from the clone and not from the floor whose mesh and material were baked.
    ExpectBakedMaterial(list, "Copy0", *baker->GetBitmap(0));
    list.Release();

    // A second bake replaces the baker; deleting it makes the source forget it.
    clone->BakeTextures(&settings);
    // The source must follow to the new baker, as the one it pointed to has been replaced.
    EXPECT_NE(clone->GetTextureBaker(), nullptr);
    EXPECT_EQ(f.floor->GetTextureBaker(), clone->GetTextureBaker());
    clone->DeleteTextureBaker();
    EXPECT_EQ(clone->GetTextureBaker(), nullptr);
    EXPECT_EQ(f.floor->GetTextureBaker(), nullptr);
    // With the borrowed baker gone the source counts as owner again, ready for a bake of its own.
    EXPECT_TRUE(f.floor->OwnsTextureBaker());
    // A clone deleted with its baker leaves the source without it.
    clone->BakeTextures(&settings);
    EXPECT_NE(f.floor->GetTextureBaker(), nullptr);
    // Removing the clone from the scene ends its life, so from here on only the floor is looked
    // at.
    f.scene->RemoveChild(clone, 0);
    EXPECT_EQ(f.floor->GetTextureBaker(), nullptr);
}

TEST(TextureBakerObjects, HiddenObjectsBakeNothing) {
    FloorScene f;
    f.floor->SetObjectFlagBits(C3DObject::kHidden);
    KTTextureBakeSettings settings;
    settings.size = 16;
    // A hidden object is passed over and not treated as a failure, so the call still returns true
    // while no baker appears.
    EXPECT_TRUE(f.scene->BakeTextures(&settings));
    EXPECT_EQ(f.floor->GetTextureBaker(), nullptr);
    CMaterialList list;
    list.AddRef();
    // With no baker to take pictures from, applying succeeds as well and leaves the list empty.
    EXPECT_TRUE(f.scene->ApplyBakedMaterials(&list));
    EXPECT_EQ(list.GetList().GetCount(), 0);
    list.Release();
}

} // namespace
