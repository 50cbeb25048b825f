// The packed hierarchy's nearest-hit and shadow walks against the former recursive walks kept in
// tests/render/ReferenceRayWalk.h: the same answers, hit polygons and distance bits on random ray sets,
// rays along the axes, rays through shared edges and corners, and stacked coincident triangles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "RayTraceTestSupport.h"
#include "ReferenceRayWalk.h"

using namespace raytest;

namespace {

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

KTTraceRay MakeRay(V3 o, V3 d) {
    KTTraceRay ray;
    ray.origin = CSVector(float(o.x), float(o.y), float(o.z));
    const V3 u = Unit(d);
    ray.direction = CSVector(float(u.x), float(u.y), float(u.z));
    ray.Prepare();
    return ray;
}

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
            const bool ours = trace.IntersectNearest(ray);
            ASSERT_EQ(ours, reference::IntersectNearest(*trace.GetRoot(), former));
            ASSERT_EQ(ray.hitPolygon, former.hitPolygon);
            ASSERT_EQ(Bits(ray.distance), Bits(former.distance));
            ASSERT_EQ(Bits(ray.u), Bits(former.u));
            ASSERT_EQ(Bits(ray.v), Bits(former.v));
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

    CSceneObject* scene = nullptr;
    CMaterial* opaque = nullptr;
    CMaterial* clear = nullptr;
};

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
}

// A closed bumpy sphere of about 6,000 triangles seen from all sides, as the ray benchmark traces it.
TEST_F(RayWalkIdentityTest, RandomRaysAtAClosedMesh) {
    auto* blob = new FlatMesh;
    const int rings = 63, segments = 48;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
            const double r = 2.0 + 0.3 * std::sin(5 * th) * std::cos(7 * ph);
            blob->Vertex(
                {r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            blob->Tri(a, b, b + segments);
            blob->Tri(b + segments, a + segments, a);
        }
    Place(scene, blob, {opaque});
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

} // namespace
