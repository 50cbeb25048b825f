// The wide hierarchy's walk with AVX (a node's eight boxes at once) against the same walk without: the same
// answer of the wide walk (found, tie, lane and the bits of t, u and v) and the same nearest hits of the
// scene on rays with every direction component set and with one or two of them zero (the walk's two
// node tests), through coincident triangles, along a floor's grid lines, over a large closed mesh with
// rays that skim its outline, and with the ray's own polygon left out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "RayTraceTestSupport.h"
#include "foundation/KTMachine.h"

using namespace raytest;

namespace {

class WideWalkVectorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = MakeScene(CColor(), CColor());
        opaque = MakeMaterial(CColor(0.5f, 0.5f, 0.5f), 0.1f, 0.6f, 0, 1, 0, 1);
    }
    void TearDown() override {
        scene->Release();
        opaque->Release();
    }

    // The ray through both walks, then the ray on from its hit (leaving the hit polygon out).
    void Compare(KTRayTraceScene& trace, KTTraceRay ray) {
        for (int bounce = 0; bounce < 2; ++bounce) {
            KTWideHierarchy::Nearest answers[2];
            KTTraceRay hits[2] = {ray, ray};
            bool walked[2], hit[2];
            for (const bool avx : {true, false}) {
                trace.SetWideVectors(avx);
                walked[avx] = trace.GetWideHierarchy().FindNearest(ray, trace.GetMinimumHitDistance(),
                                                                   ray.originPolygon, answers[avx]);
                hit[avx] = trace.IntersectNearest(hits[avx]);
            }
            ASSERT_EQ(walked[0], walked[1]);
            ASSERT_EQ(answers[0].found, answers[1].found);
            ASSERT_EQ(answers[0].tie, answers[1].tie);
            if (answers[0].found) {
                ASSERT_EQ(answers[0].lane, answers[1].lane);
                ASSERT_EQ(Bits(answers[0].t), Bits(answers[1].t));
                ASSERT_EQ(Bits(answers[0].u), Bits(answers[1].u));
                ASSERT_EQ(Bits(answers[0].v), Bits(answers[1].v));
                ++found;
                ties += answers[0].tie;
            }
            ASSERT_EQ(hit[0], hit[1]);
            ASSERT_EQ(hits[0].hitPolygon, hits[1].hitPolygon);
            ASSERT_EQ(hits[0].hitObject, hits[1].hitObject);
            ASSERT_EQ(Bits(hits[0].distance), Bits(hits[1].distance));
            ASSERT_EQ(Bits(hits[0].u), Bits(hits[1].u));
            ASSERT_EQ(Bits(hits[0].v), Bits(hits[1].v));
            if (!hit[0])
                return;
            KTTraceRay next;
            next.origin = hits[0].hitPoint;
            next.direction = CSVector(-ray.direction.x, ray.direction.y, -ray.direction.z);
            next.originPolygon = hits[0].hitPolygon;
            next.Prepare();
            ray = next;
        }
    }

    CSceneObject* scene = nullptr;
    CMaterial* opaque = nullptr;
    int found = 0, ties = 0;
};

TEST_F(WideWalkVectorsTest, TheMachineDecidesTheDefault) {
    Place(scene, new FlatMesh, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    EXPECT_EQ(trace.GetWideHierarchy().GetWideVectors(), kt::MachineHasAvx());
    trace.SetWideVectors(true);
    EXPECT_EQ(trace.GetWideHierarchy().GetWideVectors(), kt::MachineHasAvx());
    trace.SetWideVectors(false);
    EXPECT_FALSE(trace.GetWideHierarchy().GetWideVectors());
}

// Random triangles with a tenth repeated exactly (ties), random rays.
TEST_F(WideWalkVectorsTest, SoupWithCoincidentTriangles) {
    if (!kt::MachineHasAvx())
        GTEST_SKIP() << "no AVX";
    std::mt19937 random(29);
    std::uniform_real_distribution<double> at(-10, 10), near(-1.5, 1.5);
    auto* soup = new FlatMesh;
    for (int i = 0; i < 3000; ++i) {
        const V3 c{at(random), at(random), at(random)};
        const int a = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int b = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int d = soup->Vertex(c + V3{near(random), near(random), near(random)});
        soup->Tri(a, b, d);
        if (i % 10 == 0)
            soup->Tri(a, b, d);
    }
    Place(scene, soup, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    for (int i = 0; i < 5000; ++i)
        Compare(trace, MakeRay(V3{at(random), at(random), at(random)} * 1.5,
                               {near(random), near(random), near(random)}));
    EXPECT_GT(found, 3000);
    EXPECT_GT(ties, 20);
}

// A checker floor and a wall: rays straight down, along an axis and slanted, at grid lines and corners.
TEST_F(WideWalkVectorsTest, RaysAlongTheAxesAndTheGrid) {
    if (!kt::MachineHasAvx())
        GTEST_SKIP() << "no AVX";
    auto* floor = new FlatMesh;
    AddChecker(*floor, 0, -20, 20, -20, 20);
    auto* wall = new FlatMesh;
    for (int i = -5; i < 5; ++i)
        wall->Quad({double(i), 0, -3}, {double(i), 4, -3}, {double(i + 1), 4, -3}, {double(i + 1), 0, -3});
    Place(scene, floor, {opaque});
    Place(scene, wall, {opaque});
    KTRayTraceScene trace(scene, nullptr);
    std::mt19937 random(31);
    std::uniform_int_distribution<int> cell(-19, 19);
    for (int i = 0; i < 3000; ++i) {
        const double x = cell(random) + (i % 4 == 0 ? 0.0 : i % 4 == 1 ? 0.5 : 0.25);
        const double z = cell(random) + (i % 3 == 0 ? 0.0 : 0.5);
        Compare(trace, MakeRay({x, 5, z}, {0, -1, 0}));
        Compare(trace, MakeRay({x, 1, 10}, {0, 0, -1}));
        Compare(trace, MakeRay({x, 3, z}, {0, -1, 0.5}));
        Compare(trace, MakeRay({x + 3, 6, z + 2}, {-3, -6, -2}));
    }
    EXPECT_GT(found, 8000);
    EXPECT_GT(ties, 500);
}

// A closed bumpy sphere of about 60,000 triangles from all sides, and rays that skim its outline.
TEST_F(WideWalkVectorsTest, LargeClosedMeshAndGrazingRays) {
    if (!kt::MachineHasAvx())
        GTEST_SKIP() << "no AVX";
    auto* blob = new FlatMesh;
    const int rings = 99, segments = 302;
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
    std::mt19937 random(37);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 4000; ++i) {
        const V3 o = Unit({u(random), u(random), u(random)}) * 6;
        Compare(trace, MakeRay(o, V3{u(random) * 2, u(random) * 2, u(random) * 2} - o));
        const V3 towards = Unit(V3{0, 0, 0} - o);
        const V3 side = Unit(V3{u(random), u(random), u(random)});
        const V3 across = Unit(side - towards * Dot(side, towards));
        Compare(trace, MakeRay(o, across * (2.0 + 0.3 * u(random)) - o));
    }
    EXPECT_GT(found, 6000);
}

} // namespace
