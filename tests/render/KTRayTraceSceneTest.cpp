// The ray-trace scene: flattening, the polygon ray test's edges and the hierarchy against a brute-force
// scan of every polygon.

#include <gtest/gtest.h>

#include <random>

#include "RayTraceTestSupport.h"

using namespace raytest;

namespace {

class RayTraceSceneTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (scene)
            scene->Release();
    }
    CSceneObject* scene = nullptr;
};

TEST_F(RayTraceSceneTest, HierarchyAnswersEqualABruteForceScan) {
    scene = MakeScene(CColor(), CColor());
    auto* soup = new FlatMesh;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-10, 10), near(-1, 1);
    for (int i = 0; i < 3000; ++i) {
        const V3 c{at(random), at(random), at(random)};
        const int a = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int b = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int d = soup->Vertex(c + V3{near(random), near(random), near(random)});
        soup->Tri(a, b, d);
    }
    Place(scene, soup, {});
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_EQ(trace.GetPolygonCount(), 3000);
    ASSERT_NE(trace.GetRoot(), nullptr);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const V3 o{at(random) * 1.5, at(random) * 1.5, at(random) * 1.5};
        const V3 d{near(random), near(random), near(random)};
        KTTraceRay tree = MakeRay(o, d);
        const bool treeHit = trace.IntersectNearest(tree);
        KTTraceRay scan = MakeRay(o, d);
        bool scanHit = false;
        for (int p = 0; p < trace.GetPolygonCount(); ++p)
            scanHit = trace.GetPolygon(p)->IntersectNearest(scan) || scanHit;
        ASSERT_EQ(treeHit, scanHit) << i;
        if (!scanHit)
            continue;
        ++hits;
        EXPECT_EQ(tree.hitPolygon, scan.hitPolygon) << i;
        EXPECT_FLOAT_EQ(tree.distance, scan.distance) << i;
    }
    EXPECT_GT(hits, 100);
}

TEST_F(RayTraceSceneTest, PolygonTestEdges) {
    scene = MakeScene(CColor(), CColor());
    auto* mesh = new FlatMesh;
    // The triangle (0,0,0) (1,0,0) (0,1,0) in the plane z = 0.
    mesh->Tri(mesh->Vertex({0, 0, 0}), mesh->Vertex({1, 0, 0}), mesh->Vertex({0, 1, 0}));
    Place(scene, mesh, {});
    KTRayTraceScene trace(scene, nullptr);
    KTScenePolygon* p = trace.GetPolygon(0);
    struct Case {
        V3 origin, direction;
        bool hit;
    } cases[] = {
        {{0.25, 0.25, 1}, {0, 0, -1}, true},    {{0.5, 0.500005, 1}, {0, 0, -1}, true}, // u + v = 1.000005
        {{0.5, 0.50002, 1}, {0, 0, -1}, false},                                         // u + v = 1.00002
        {{-0.5, 0.25, 0}, {1, 0, 0}, false},                                            // along the plane
        {{0.25, 0.25, 1}, {0, 0, 1}, false},                                            // behind the origin
    };
    for (const Case& c : cases) {
        KTTraceRay ray = MakeRay(c.origin, c.direction);
        EXPECT_EQ(p->IntersectNearest(ray), c.hit) << c.origin.x << " " << c.origin.y;
    }
    // The weights blend the corner normals; here all corners share the plane normal.
    KTTraceRay ray = MakeRay({0.2, 0.3, 1}, {0, 0, -1});
    ASSERT_TRUE(p->IntersectNearest(ray));
    EXPECT_NEAR(ray.u, 0.2f, 1e-6);
    EXPECT_NEAR(ray.v, 0.3f, 1e-6);
    EXPECT_NEAR(ray.distance, 1.0f, 1e-6);
}

TEST_F(RayTraceSceneTest, SmoothNormalsBlendAlongAnEdge) {
    scene = MakeScene(CColor(), CColor());
    auto* mesh = new ExactSphere({0, 0, 0}, 1.0, 4, 8);
    Place(scene, mesh, {});
    KTRayTraceScene trace(scene, nullptr);
    // On the edge from corner 0 to corner 2 (u = 0) the normal is the blend of those corners', not
    // corner 0's alone.
    KTScenePolygon* p = trace.GetPolygon(10);
    KTTraceRay ray;
    ray.u = 0.0f;
    ray.v = 0.5f;
    ray.w = 0.5f;
    p->ComputeHitNormal(ray);
    const CSVector& a = *p->normal[0];
    const CSVector& c = *p->normal[2];
    const V3 expected = Unit({a.x + c.x, a.y + c.y, a.z + c.z});
    EXPECT_NEAR(ray.normal.x, expected.x, 1e-5);
    EXPECT_NEAR(ray.normal.y, expected.y, 1e-5);
    EXPECT_NEAR(ray.normal.z, expected.z, 1e-5);
}

TEST_F(RayTraceSceneTest, LargeScenesRaiseOnlyTheirOwnMinimumHitDistance) {
    scene = MakeScene(CColor(), CColor());
    auto* mesh = new FlatMesh;
    const double h = 1e6 / std::sqrt(3.0) / 2;
    mesh->Tri(mesh->Vertex({-h, -h, -h}), mesh->Vertex({h, h, h}), mesh->Vertex({h, -h, h}));
    Place(scene, mesh, {});
    KTRayTraceScene large(scene, nullptr);
    EXPECT_NEAR(large.GetMinimumHitDistance(), 1e-4f, 1e-7);

    CSceneObject* small = MakeScene(CColor(), CColor());
    auto* unit = new FlatMesh;
    unit->Tri(unit->Vertex({0, 0, 0}), unit->Vertex({1, 0, 0}), unit->Vertex({0, 1, 0}));
    Place(small, unit, {});
    KTRayTraceScene second(small, nullptr);
    EXPECT_FLOAT_EQ(second.GetMinimumHitDistance(), 0.00001f);
    small->Release();
}

} // namespace

namespace {

// A triangle naming a vertex beyond its mesh's own (here the count itself, which the shared table's
// base offset would turn into the next mesh's first vertex) is left out with a message; the mesh's
// sound triangles and the next mesh stay.
TEST_F(RayTraceSceneTest, ATriangleBeyondItsMeshsVerticesIsLeftOut) {
    scene = MakeScene(CColor(), CColor());
    auto* first = new FlatMesh;
    first->SetName("first");
    first->Tri(first->Vertex({0, 0, 0}), first->Vertex({1, 0, 0}), first->Vertex({0, 1, 0}));
    first->Tri(0, 1, 3);
    Place(scene, first, {});
    auto* second = new FlatMesh;
    // Its first vertex is where the bad corner would land: (5, 5, 0).
    second->Tri(second->Vertex({5, 5, 0}), second->Vertex({6, 5, 0}), second->Vertex({5, 6, 0}));
    Place(scene, second, {});
    KTRayTraceScene trace(scene, nullptr);
    EXPECT_EQ(trace.GetRejectedTriangleCount(), 1);
    EXPECT_STREQ(trace.GetRejectionMessage().GetString(),
                 "Triangle 1 of \"first\" names vertex 3 of 3 vertices; the triangle is left out.");
    // The stretched triangle (0,0)-(1,0)-(5,5) would cover (2, 1.5); the sound ones answer as before.
    const struct {
        V3 origin;
        bool hit;
    } rays[] = {{{2, 1.5, 1}, false}, {{0.25, 0.25, 1}, true}, {{5.25, 5.25, 1}, true}};
    for (const auto& r : rays) {
        KTTraceRay ray = MakeRay(r.origin, {0, 0, -1});
        EXPECT_EQ(trace.IntersectNearest(ray), r.hit) << r.origin.x;
    }
}

} // namespace
