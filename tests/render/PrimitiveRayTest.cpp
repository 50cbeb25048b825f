// The primitives' rays: the sphere's exact test against the closed-form intersection, and the meshes of
// the other primitives through the ray-trace scene against a brute-force double-precision triangle test.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "RayTraceTestSupport.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"

using namespace raytest;

namespace {

class PrimitiveRayTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (scene)
            scene->Release();
    }
    CSceneObject* scene = nullptr;
};

KTTraceRay MakeRay(V3 o, V3 d, float distance = KTTraceRay::kNoHit) {
    KTTraceRay ray;
    ray.origin = CSVector(float(o.x), float(o.y), float(o.z));
    ray.direction = CSVector(float(d.x), float(d.y), float(d.z));
    ray.distance = distance;
    ray.Prepare();
    return ray;
}

TEST_F(PrimitiveRayTest, SphereMatchesTheClosedForm) {
    scene = MakeScene(CColor(), CColor());
    auto* sphere = new CSphereObject;
    Place(scene, sphere, {});
    sphere->SetRadius(1.25);
    sphere->Regenerate();
    sphere->SetPosition(CVector(0.5, -1.0, 2.0));
    sphere->MultiplyScale(CVector(2.0, 2.0, 2.0));
    CTransform world;
    sphere->GetWorldTransform(world, true, nullptr);
    const CVector c = world.matrix.TransformPoint(sphere->GetCentre());
    const double r = 1.25 * 2.0;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-6, 6), dir(-1, 1);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const V3 o{at(random), at(random), at(random)};
        const V3 d = Unit({dir(random), dir(random), dir(random)});
        const double expected = HitSphere(o, d, {c.x, c.y, c.z}, r, 1e-6);
        KTTraceRay ray = MakeRay(o, d);
        const int answer = sphere->IntersectAnalytic(ray, world, 0);
        ASSERT_EQ(answer > 0, expected > 0) << i;
        if (answer <= 0)
            continue;
        ++hits;
        const V3 p = o + d * expected;
        EXPECT_NEAR(ray.distance, expected, 1e-4 * std::max(1.0, expected)) << i;
        EXPECT_NEAR(ray.hitPoint.x, p.x, 1e-4) << i;
        const V3 n = Unit(p - V3{c.x, c.y, c.z});
        EXPECT_NEAR(ray.normal.x, n.x, 1e-4) << i;
        EXPECT_NEAR(ray.normal.y, n.y, 1e-4) << i;
        EXPECT_NEAR(ray.normal.z, n.z, 1e-4) << i;
        // A shadow ray stopping short of the hit sees nothing.
        KTTraceRay shortRay = MakeRay(o, d, float(expected * 0.9));
        EXPECT_EQ(sphere->IntersectAnalytic(shortRay, world, 1), 0) << i;
    }
    EXPECT_GT(hits, 40);
}

// Möller–Trumbore in double precision.
double HitTriangle(V3 o, V3 d, V3 a, V3 b, V3 c) {
    const V3 e1 = b - a, e2 = c - a;
    const V3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    const double det = Dot(e1, p);
    if (std::fabs(det) < 1e-12)
        return -1;
    const V3 s = o - a;
    const double u = Dot(s, p) / det;
    if (u < 0 || u > 1)
        return -1;
    const V3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
    const double v = Dot(d, q) / det;
    if (v < 0 || u + v > 1)
        return -1;
    const double t = Dot(e2, q) / det;
    return t > 1e-5 ? t : -1;
}

TEST_F(PrimitiveRayTest, PrimitiveMeshesMatchABruteForceTriangleTest) {
    scene = MakeScene(CColor(), CColor());
    auto* cone = new CConeObject;
    auto* cylinder = new CCylinderObject;
    auto* cube = new CCubeObject;
    for (CMeshObject* mesh : {static_cast<CMeshObject*>(cone), static_cast<CMeshObject*>(cylinder),
                              static_cast<CMeshObject*>(cube)}) {
        Place(scene, mesh, {});
        mesh->Regenerate();
    }
    cylinder->SetPosition(CVector(3, 0, 0));
    cube->SetPosition(CVector(-3, 0.5, 1));
    cube->RotateAboutAxis(30.0, CVector(0, 1, 0));
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_GT(trace.GetPolygonCount(), 20);
    // The world triangles of every mesh, computed here.
    std::vector<std::array<V3, 3>> triangles;
    for (CMeshObject* mesh : {static_cast<CMeshObject*>(cone), static_cast<CMeshObject*>(cylinder),
                              static_cast<CMeshObject*>(cube)}) {
        CTransform w;
        mesh->GetWorldTransform(w, true, nullptr);
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            std::array<V3, 3> t;
            for (int k = 0; k < 3; ++k) {
                const CSVector& p = mesh->GetVertices().PositionAt(mesh->GetTriangle(i).vertices[k]);
                const CVector q = w.matrix.TransformPoint(CVector(p.x, p.y, p.z));
                t[size_t(k)] = {q.x, q.y, q.z};
            }
            triangles.push_back(t);
        }
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-6, 6), dir(-1, 1);
    int hits = 0, grazing = 0;
    for (int i = 0; i < 1500; ++i) {
        const V3 o{at(random), at(random), at(random)};
        const V3 target{at(random) * 0.6, at(random) * 0.3, at(random) * 0.3};
        const V3 d = Unit(target - o);
        double best = -1;
        for (const auto& t : triangles) {
            const double h = HitTriangle(o, d, t[0], t[1], t[2]);
            if (h > 0 && (best < 0 || h < best))
                best = h;
        }
        KTTraceRay ray = MakeRay(o, d);
        const bool hit = trace.GetRoot()->IntersectNearest(ray);
        // Rays grazing an edge may go either way in single precision; they are rare.
        if (hit != (best > 0)) {
            ++grazing;
            continue;
        }
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(ray.distance, best, 1e-3 * std::max(1.0, best)) << i;
    }
    EXPECT_GT(hits, 100);
    EXPECT_LE(grazing, 3);
}

} // namespace
