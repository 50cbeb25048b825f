// The scene's nearest-hit and shadow queries against the former recursive walks kept in
// tests/render/ReferenceRayWalk.h: the same answers, hit polygons and distance bits on random ray sets,
// rays along the axes, rays through shared edges and corners, stacked coincident triangles, grazing rays,
// scaled scenes and meshes of several sizes. The nearest query answers from the wide hierarchy or, on
// ties and near box faces, from the packed walk; the tests count both and check the wide hierarchy's own
// answer (least accepted distance, ties) against a scan of every polygon.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "RayTraceTestSupport.h"
#include "ReferenceRayWalk.h"

using namespace raytest;

namespace {

class RayWalkIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = MakeScene(CColor(), CColor());
        opaque = MakeMaterial(CColor(0.5f, 0.5f, 0.5f), 0.1f, 0.6f, 0, 1, 0, 1);
        clear = MakeMaterial(CColor(0.5f, 0.5f, 0.5f, 0.0f, 0.6f), 0.1f, 0.6f, 0, 1, 0, 1);
    }
    void TearDown() override {
        scene->Release();
        opaque->Release();
        clear->Release();
    }

    // Nearest hits of both walks, and a second ray from each hit that leaves the hit polygon.
    void CompareNearest(const KTRayTraceScene& trace, KTTraceRay ray, int& hits) {
        for (int bounce = 0; bounce < 2; ++bounce) {
            KTTraceRay former = ray;
            bool wide = false;
            const bool ours = trace.IntersectNearest(ray, &wide);
            ++(wide ? wideAnswers : packedAnswers);
            ASSERT_EQ(ours, reference::IntersectNearest(*trace.GetRoot(), former));
            ASSERT_EQ(ray.hitPolygon, former.hitPolygon);
            ASSERT_EQ(ray.hitObject, former.hitObject);
            ASSERT_EQ(Bits(ray.distance), Bits(former.distance));
            ASSERT_EQ(Bits(ray.u), Bits(former.u));
            ASSERT_EQ(Bits(ray.v), Bits(former.v));
            ASSERT_EQ(Bits(ray.w), Bits(former.w));
            ASSERT_EQ(Bits(ray.hitPoint.x), Bits(former.hitPoint.x));
            ASSERT_EQ(Bits(ray.hitPoint.y), Bits(former.hitPoint.y));
            ASSERT_EQ(Bits(ray.hitPoint.z), Bits(former.hitPoint.z));
            if (!ours)
                return;
            ++hits;
            KTTraceRay next;
            next.origin = ray.hitPoint;
            next.direction = CSVector(-ray.direction.x, ray.direction.y, -ray.direction.z);
            next.originPolygon = ray.hitPolygon;
            next.Prepare();
            ray = next;
        }
    }

    // The shadow search towards a light at distance: the answer and the occluder it kept.
    void CompareShadow(const KTRayTraceScene& trace, KTTraceRay ray, float distance, int& blocked) {
        ray.distance = distance;
        ray.flags |= KTTraceRay::kLightRay;
        ray.shadowDistance = KTTraceRay::kNoHit;
        KTTraceRay former = ray;
        const bool ours = trace.IntersectShadow(ray);
        ASSERT_EQ(ours, reference::IntersectShadow(*trace.GetRoot(), former));
        ASSERT_EQ(ray.hitPolygon, former.hitPolygon);
        ASSERT_EQ(Bits(ray.shadowDistance), Bits(former.shadowDistance));
        blocked += ours;
    }

    // The wide hierarchy's own answer against a scan of every polygon: the least distance the hit test
    // accepts and whether two polygons share it.
    void CompareWideWithScan(const KTRayTraceScene& trace, const KTTraceRay& ray) {
        KTWideHierarchy::Nearest nearest;
        ASSERT_TRUE(trace.GetWideHierarchy().FindNearest(ray, trace.GetMinimumHitDistance(),
                                                         ray.originPolygon, nearest));
        float least = ray.distance;
        int sharing = 0;
        for (int p = 0; p < trace.GetPolygonCount(); ++p) {
            KTTraceRay one = ray;
            if (!trace.GetPolygon(p)->vertex[0] || !trace.GetPolygon(p)->IntersectNearest(one))
                continue;
            if (one.distance < least) {
                least = one.distance;
                sharing = 1;
            } else if (one.distance == least) {
                ++sharing;
            }
        }
        ASSERT_EQ(nearest.found, sharing > 0);
        if (sharing == 0)
            return;
        ASSERT_EQ(Bits(nearest.t), Bits(least));
        ASSERT_EQ(nearest.tie, sharing > 1);
    }

    CSceneObject* scene = nullptr;
    CMaterial* opaque = nullptr;
    CMaterial* clear = nullptr;
    int wideAnswers = 0, packedAnswers = 0;
};

// A bumpy closed sphere of about rings x segments x 2 triangles around centre, scaled.
FlatMesh* MakeBlob(int rings, int segments, double scale = 1.0, V3 centre = {}) {
    auto* blob = new FlatMesh;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
            const double r = scale * (2.0 + 0.3 * std::sin(5 * th) * std::cos(7 * ph));
            blob->Vertex(centre + V3{r * std::sin(th) * std::cos(ph), r * std::cos(th),
                                     r * std::sin(th) * std::sin(ph)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            blob->Tri(a, b, b + segments);
            blob->Tri(b + segments, a + segments, a);
        }
    return blob;
}

// Two soups of random triangles (one opaque, one see-through), a tenth of them repeated exactly.
TEST_F(RayWalkIdentityTest, RandomRaysThroughOverlappingSoups) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> at(-10, 10), near(-1.5, 1.5);
    for (CMaterial* material : {opaque, clear}) {
        auto* soup = new FlatMesh;
        for (int i = 0; i < 2500; ++i) {
            const V3 c{at(random), at(random), at(random)};
            const int a = soup->Vertex(c + V3{near(random), near(random), near(random)});
            const int b = soup->Vertex(c + V3{near(random), near(random), near(random)});
            const int d = soup->Vertex(c + V3{near(random), near(random), near(random)});
            soup->Tri(a, b, d);
            if (i % 10 == 0)
                soup->Tri(a, b, d);
        }
        Place(scene, soup, {material});
    }
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_NE(trace.GetRoot(), nullptr);
    int hits = 0, blocked = 0;
    for (int i = 0; i < 6000; ++i) {
        const V3 o = i % 2 ? V3{at(random) * 2, at(random) * 2, at(random) * 2}
                           : V3{at(random) / 2, at(random) / 2, at(random) / 2};
        const V3 d{near(random), near(random), near(random)};
        CompareNearest(trace, MakeRay(o, d), hits);
        CompareShadow(trace, MakeRay(o, d), float(5 + i % 20), blocked);
    }
    EXPECT_GT(hits, 3000);
    EXPECT_GT(blocked, 500);
    // Coincident triangles tie: the packed walk answers those.
    EXPECT_GT(packedAnswers, 10);
    EXPECT_GT(wideAnswers, 10 * packedAnswers);
    for (int i = 0; i < 300; ++i)
        CompareWideWithScan(trace, MakeRay(V3{at(random), at(random), at(random)} * 1.5,
                                           {near(random), near(random), near(random)}));
}

// A checker floor of unit squares: rays straight down (two zero direction components) and slanted rays
// aimed at grid lines and corners, where neighbouring triangles meet the ray at the same distance.
TEST_F(RayWalkIdentityTest, RaysThroughSharedEdgesAndAlongTheAxes) {
    auto* floor = new FlatMesh;
    AddChecker(*floor, 0, -20, 20, -20, 20);
    Place(scene, floor, {opaque, clear});
    auto* wall = new FlatMesh;
    for (int i = -5; i < 5; ++i)
        wall->Quad({double(i), 0, -3}, {double(i), 4, -3}, {double(i + 1), 4, -3}, {double(i + 1), 0, -3});
    Place(scene, wall, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    int hits = 0, blocked = 0;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> cell(-19, 19);
    for (int i = 0; i < 4000; ++i) {
        const double x = cell(random) + (i % 4 == 0 ? 0.0 : i % 4 == 1 ? 0.5 : 0.25);
        const double z = cell(random) + (i % 3 == 0 ? 0.0 : 0.5);
        CompareNearest(trace, MakeRay({x, 5, z}, {0, -1, 0}), hits);
        CompareNearest(trace, MakeRay({x + 3, 6, z + 2}, {-3, -6, -2}), hits);
        CompareNearest(trace, MakeRay({x, 1, 10}, {0, 0, -1}), hits);
        CompareShadow(trace, MakeRay({x, 0.001, z}, {1, 2, 1}), 30, blocked);
        CompareShadow(trace, MakeRay({x, 2, 5}, {0, 0, -1}), 10, blocked);
    }
    EXPECT_GT(hits, 8000);
    EXPECT_GT(blocked, 100);
    // Rays through shared edges and corners meet neighbours at the same distance.
    EXPECT_GT(packedAnswers, 500);
    EXPECT_GT(wideAnswers, 2000);
    for (int i = 0; i < 300; ++i) {
        const double x = cell(random) + (i % 2 ? 0.0 : 0.5), z = cell(random) + (i % 3 ? 0.0 : 0.5);
        CompareWideWithScan(trace, MakeRay({x + 3, 6, z + 2}, {-3, -6, -2}));
        CompareWideWithScan(trace, MakeRay({x, 5, z}, {0, -1, 0}));
    }
}

// A closed bumpy sphere of about 6,000 triangles seen from all sides, as the ray benchmark traces it.
TEST_F(RayWalkIdentityTest, RandomRaysAtAClosedMesh) {
    Place(scene, MakeBlob(63, 48), {opaque});
    KTRayTraceScene trace(scene, nullptr);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-1, 1);
    int hits = 0, blocked = 0;
    for (int i = 0; i < 20000; ++i) {
        const V3 o = Unit({u(random), u(random), u(random)}) * 6;
        const V3 d = V3{u(random) * 2, u(random) * 2, u(random) * 2} - o;
        CompareNearest(trace, MakeRay(o, d), hits);
        CompareShadow(trace, MakeRay(o * 0.1, o), 20, blocked);
    }
    EXPECT_GT(hits, 15000);
    EXPECT_GT(blocked, 1000);
}

// Closed meshes of about 600, 6,000 and 60,000 triangles, as the ray benchmark traces them, and rays that
// graze the surface along its outline (nearly in the planes of the triangles they meet).
TEST_F(RayWalkIdentityTest, MeshesOfSeveralSizesAndGrazingRays) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const auto [rings, segments] : {std::pair{10, 30}, std::pair{31, 96}, std::pair{99, 302}}) {
        CSceneObject* sized = MakeScene(CColor(), CColor());
        Place(sized, MakeBlob(rings, segments), {opaque});
        KTRayTraceScene trace(sized, nullptr);
        int hits = 0, blocked = 0;
        for (int i = 0; i < 4000; ++i) {
            const V3 o = Unit({u(random), u(random), u(random)}) * 6;
            CompareNearest(trace, MakeRay(o, V3{u(random) * 2, u(random) * 2, u(random) * 2} - o), hits);
            // Aimed at a point just off the outline seen from o: the ray skims the surface.
            const V3 side = Unit(V3{u(random), u(random), u(random)});
            const V3 towards = Unit(V3{0, 0, 0} - o);
            const V3 across = Unit(side - towards * Dot(side, towards));
            const V3 target = across * (2.0 + 0.3 * u(random));
            CompareNearest(trace, MakeRay(o, target - o), hits);
            CompareShadow(trace, MakeRay(target * 1.2, target * -1.0), 6, blocked);
        }
        EXPECT_GT(hits, 4000);
        EXPECT_GT(blocked, 100);
        for (int i = 0; i < (rings < 50 ? 200 : 20); ++i) {
            const V3 o = Unit({u(random), u(random), u(random)}) * 6;
            const V3 across = Unit(V3{u(random), u(random), u(random)});
            CompareWideWithScan(trace, MakeRay(o, across * 2.1 - o));
        }
        sized->Release();
    }
    EXPECT_GT(wideAnswers, 20 * packedAnswers);
}

// The same mesh a thousandth and ten thousand times as large, seen from near and from far away.
TEST_F(RayWalkIdentityTest, ScaledScenesAndDistantOrigins) {
    std::mt19937 random(13);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const double scale : {1e-3, 1e4}) {
        CSceneObject* scaled = MakeScene(CColor(), CColor());
        Place(scaled, MakeBlob(31, 48, scale, V3{3, -2, 1} * scale), {opaque});
        KTRayTraceScene trace(scaled, nullptr);
        int hits = 0;
        for (int i = 0; i < 3000; ++i) {
            const V3 o =
                V3{3, -2, 1} * scale + Unit({u(random), u(random), u(random)}) * (i % 2 ? 6 : 600) * scale;
            const V3 aim = V3{3, -2, 1} * scale + V3{u(random), u(random), u(random)} * 2 * scale;
            CompareNearest(trace, MakeRay(o, aim - o), hits);
        }
        EXPECT_GT(hits, 1500);
        scaled->Release();
    }
}

// A hit polygon given beforehand is left out only until the first hit of the former walk; rays from a hit
// leave their own polygon out throughout; rays with a component not finite answer as the former walk.
TEST_F(RayWalkIdentityTest, GivenHitPolygonsAndRaysNotFinite) {
    Place(scene, MakeBlob(31, 48), {opaque});
    auto* floor = new FlatMesh;
    AddChecker(*floor, -2.5, -6, 6, -6, 6);
    Place(scene, floor, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    std::mt19937 random(19);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> pick(0, trace.GetPolygonCount() - 1);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const V3 o = Unit({u(random), u(random), u(random)}) * 6;
        KTTraceRay ray = MakeRay(o, V3{u(random), u(random), u(random)} * 2 - o);
        ray.hitPolygon = trace.GetPolygon(pick(random));
        if (i % 3 == 0)
            ray.originPolygon = ray.hitPolygon;
        CompareNearest(trace, ray, hits);
    }
    EXPECT_GT(hits, 1500);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const CSVector& o : {CSVector(nan, 0, 6), CSVector(0, inf, 6), CSVector(0, 0, 6)})
        for (const CSVector& d : {CSVector(0, 0, -1), CSVector(nan, 0, -1), CSVector(0, -inf, 0),
                                  CSVector(1e-30f, 1e-30f, -1), CSVector(0, 0, 0)}) {
            KTTraceRay ray;
            ray.origin = o;
            ray.direction = d;
            ray.Prepare();
            CompareNearest(trace, ray, hits);
        }
}

// The hit test takes points up to 0.00001 of an edge beyond two of a triangle's edges, so a ray can hit a
// triangle just outside its box, where the former walk never looks; rays straight down and slanted rays
// through that band, over lone triangles and over a second triangle beneath.
TEST_F(RayWalkIdentityTest, HitsJustBeyondATrianglesBox) {
    auto* band = new FlatMesh;
    for (int i = 0; i < 8; ++i) {
        const double x = 3.0 * i, h = 0.25 * i;
        band->Tri(band->Vertex({x, h, 0}), band->Vertex({x + 1, h, 0}), band->Vertex({x, h, 1}));
        if (i % 2)
            band->Tri(band->Vertex({x - 1, h - 0.5, -1}), band->Vertex({x + 2, h - 0.5, -1}),
                      band->Vertex({x - 1, h - 0.5, 2}));
    }
    Place(scene, band, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    int hits = 0;
    for (int i = 0; i < 8; ++i)
        for (const double off : {-9e-6, -4e-6, -1e-6, 0.0, 1e-6}) {
            for (const double along : {0.1, 0.5, 0.9}) {
                const double x = 3.0 * i, h = 0.25 * i;
                // Beyond the edge at z = 0, and beyond the long edge from (x + 1, 0) to (x, 1).
                const V3 points[2] = {{x + along, h, off}, {x + along + off, h, 1 - along + off}};
                for (const V3& p : points) {
                    for (const V3& d : {V3{0, -1, 0}, V3{0.001, -1, 0.002}, V3{0.3, -1, -0.2}}) {
                        const KTTraceRay ray = MakeRay(p - Unit(d) * 3.0, d);
                        CompareNearest(trace, ray, hits);
                        CompareWideWithScan(trace, ray);
                    }
                }
            }
        }
    EXPECT_GT(hits, 300);
    // Those outside the box are left to the former walk.
    EXPECT_GT(packedAnswers, 20);
}

// Floors of overlapping triangles at one height, each box flat: a ray's entry into such a box may round
// just past its hit there, and a second floor's hit may lie between the two, which the packed walk then
// finds first. Random slanted rays from above, over floors at several heights and sizes.
TEST_F(RayWalkIdentityTest, OverlappingFlatFloorsAtOneHeight) {
    auto* floors = new FlatMesh;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> corner(-1.0, 1.0);
    for (int level = 0; level < 4; ++level) {
        const double h = -1.0 + 0.37 * level, size = 3.0 * (level + 1);
        for (int k = 0; k < 6; ++k) {
            const V3 a{size * corner(random) - size, h, size * corner(random) - size};
            const V3 b{size * corner(random) + size, h, size * corner(random) - size};
            const V3 c{size * corner(random), h, size * corner(random) + size};
            floors->Tri(floors->Vertex(a), floors->Vertex(b), floors->Vertex(c));
        }
    }
    Place(scene, floors, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    std::uniform_real_distribution<double> spread(-4.0, 4.0), slant(-1.0, 1.0);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const V3 o{spread(random), 3.0 + spread(random) + 4.0, spread(random)};
        const V3 d{slant(random), -1.0, slant(random)};
        CompareNearest(trace, MakeRay(o, d), hits);
    }
    EXPECT_GT(hits, 15000);
    EXPECT_GT(wideAnswers, hits / 4);
}

// Clusters of one to eight triangles around points far apart, each left whole in a leaf of up to eight
// (two blocks of four): tilted triangles crossing one another, some repeated exactly, so that the nearest
// hit, its ties and the hit polygon left out on the second ray fall in either block of a leaf; both node
// and leaf tests, with AVX and without.
TEST_F(RayWalkIdentityTest, ClustersFillingLeavesOfUpToEightTriangles) {
    auto* clusters = new FlatMesh;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> tilt(-0.3, 0.3);
    std::vector<V3> centres;
    for (int size = 1; size <= 8; ++size)
        for (int copy = 0; copy < 3; ++copy) {
            const V3 c{20.0 * size, 15.0 * copy, 0.0};
            centres.push_back(c);
            for (int k = 0; k < size; ++k) {
                const bool repeat = k > 0 && (k + copy) % 3 == 0;
                const double a = repeat ? 0.0 : tilt(random), b = repeat ? 0.0 : tilt(random);
                const double lift = repeat ? 0.0 : 0.05 * k;
                clusters->Tri(clusters->Vertex(c + V3{-1.0, -1.0, lift - a - b}),
                              clusters->Vertex(c + V3{1.5, -1.0, lift + 1.5 * a - b}),
                              clusters->Vertex(c + V3{-1.0, 1.5, lift - a + 1.5 * b}));
            }
        }
    Place(scene, clusters, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_FALSE(trace.GetWideHierarchy().IsEmpty());
    std::uniform_real_distribution<double> aim(-1.2, 1.2), slant(-0.6, 0.6);
    int hits = 0;
    for (const bool avx : {true, false}) {
        trace.SetWideVectors(avx);
        for (int i = 0; i < 6000; ++i) {
            const V3 c = centres[size_t(i) % centres.size()];
            // Straight down the z axis now and then, so that the node test's parallel axes are taken too.
            const V3 d = i % 5 == 0 ? V3{0.0, 0.0, -1.0} : V3{slant(random), slant(random), -1.0};
            const V3 target = c + V3{aim(random), aim(random), 0.0};
            const KTTraceRay ray = MakeRay(target - d * 4.0, d);
            CompareNearest(trace, ray, hits);
            CompareWideWithScan(trace, ray);
        }
    }
    EXPECT_GT(hits, 6000);
    EXPECT_GT(wideAnswers, hits / 4);
}

// A corner that is not a number: the scene answers from the packed walk alone.
TEST_F(RayWalkIdentityTest, ACornerThatIsNotANumber) {
    Place(scene, MakeBlob(31, 48), {opaque});
    auto* far = new FlatMesh;
    far->Tri(far->Vertex({0, 0, std::nan("")}), far->Vertex({1, 0, 3}), far->Vertex({0, 1, 3}));
    Place(scene, far, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    EXPECT_TRUE(trace.GetWideHierarchy().IsEmpty());
    std::mt19937 random(23);
    std::uniform_real_distribution<double> u(-1, 1);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const V3 o = Unit({u(random), u(random), u(random)}) * 6;
        CompareNearest(trace, MakeRay(o, V3{u(random), u(random), u(random)} * 2 - o), hits);
    }
    EXPECT_GT(hits, 250);
    EXPECT_EQ(wideAnswers, 0);
}

} // namespace
