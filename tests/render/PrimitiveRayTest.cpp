// The primitives' rays: the sphere's exact test against the closed-form intersection, and the meshes of
// the other primitives through the ray-trace scene against a brute-force double-precision triangle test.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "RayTraceTestSupport.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "render/CTraceState.h"
#include "scene/CRay.h"

using namespace raytest;

namespace {

V3 ToV3(const CVector& v) {
    return {v.x, v.y, v.z};
}
V3 ToV3(const CSVector& v) {
    return {v.x, v.y, v.z};
}

// MakeScene returns the scene with one reference held for the caller, and TearDown gives it back
// even when a failed ASSERT leaves the test body early. A test that makes no scene leaves the
// pointer null, hence the check.
class PrimitiveRayTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (scene)
            scene->Release();
    }
    CSceneObject* scene = nullptr;
};

// The direction is stored as given, so callers pass a unit vector to make the distances true
// lengths. Prepare comes last because it works on the fields set before it; changing one
// afterwards calls for another Prepare.
KTTraceRay RayAlong(V3 o, V3 d, float distance = KTTraceRay::kNoHit) {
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
    // The scale is the same on the three axes, so the surface stays a sphere and the closed form
    // applies with radius 1.25 * 2 = 2.5.
    sphere->MultiplyScale(CVector(2.0, 2.0, 2.0));
    CTransform world;
    sphere->GetWorldTransform(world, true, nullptr);
    // The centre is taken through the world matrix rather than read from the position, so the
    // reference sphere follows whatever centre the object reports in its own frame.
    const CVector c = world.matrix.TransformPoint(sphere->GetCentre());
    const double r = 1.25 * 2.0;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-6, 6), dir(-1, 1);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const V3 o{at(random), at(random), at(random)};
        const V3 d = Unit({dir(random), dir(random), dir(random)});
        // HitSphere gives -1 for a miss and the far root when the origin lies inside the sphere,
        // so rays starting inside count as hits too.
        const double expected = HitSphere(o, d, {c.x, c.y, c.z}, r, 1e-6);
        KTTraceRay ray = RayAlong(o, d);
        const int answer = sphere->IntersectAnalytic(ray, world, 0);
        // Only the sign is compared, since the answer may be 1 for a hit, 0 for a miss or -1 where
        // there is no exact surface. The assertion stops the test because the checks below need
        // both sides to agree on a hit.
        ASSERT_EQ(answer > 0, expected > 0) << i;
        if (answer <= 0)
            continue;
        ++hits;
        const V3 p = o + d * expected;
        // The tolerance is absolute up to distance 1 and relative beyond it, as a float loses
        // absolute precision with size: at distance 8 it allows 8e-4.
        EXPECT_NEAR(ray.distance, expected, 1e-4 * std::max(1.0, expected)) << i;
        EXPECT_NEAR(ray.hitPoint.x, p.x, 1e-4) << i;
        const V3 n = Unit(p - V3{c.x, c.y, c.z});
        EXPECT_NEAR(ray.normal.x, n.x, 1e-4) << i;
        EXPECT_NEAR(ray.normal.y, n.y, 1e-4) << i;
        EXPECT_NEAR(ray.normal.z, n.z, 1e-4) << i;
        // A shadow ray stopping short of the hit sees nothing.
        KTTraceRay shortRay = RayAlong(o, d, float(expected * 0.9));
        // Mode 1 respects the ray's distance as a limit: with the sphere at 5 the limit is 4.5,
        // and the answer must be 0.
        EXPECT_EQ(sphere->IntersectAnalytic(shortRay, world, 1), 0) << i;
    }
    // Guards against a run in which nearly every ray misses and the checks on hits pass without
    // having tested anything.
    EXPECT_GT(hits, 40);
}

// One ray record asked again and again, its origin, direction or limit changed, or another placement
// or shape asked, answers as a fresh record does each time (a shape's miss is kept by the ray).
TEST_F(PrimitiveRayTest, ARayAskedAgainAnswersAsAFreshOne) {
    scene = MakeScene(CColor(), CColor());
    auto* sphere = new CSphereObject;
    auto* cone = new CConeObject;
    Place(scene, sphere, {});
    Place(scene, cone, {});
    sphere->SetRadius(1.0);
    sphere->Regenerate();
    cone->Regenerate();
    CTransform here, there;
    here.SetMatricesIdentity();
    there.SetMatricesIdentity();
    there.SetMatrixTranslation(CVector(0.0, 2.0, 0.0));
    // One question: which shape, under which placement, along which ray, up to which distance and
    // in which mode (0 for the nearest hit, 1 for a shadow test with a limit).
    struct Ask {
        C3DObject* shape;
        const CTransform* placement;
        V3 o, d;
        float distance;
        int mode;
    };
    // The order of the rows matters, because each one changes just a part of the question before
    // it. With radius 1, a ray at y = 2 misses the sphere at the origin but passes through the
    // centre of the one moved up by 2, so a miss remembered without its placement would give a
    // wrong answer in the third row.
    const Ask asks[] = {
        {sphere, &here, {-5, 2, 0}, {1, 0, 0}, 100, 1},     // misses
        {sphere, &here, {-5, 2, 0}, {1, 0, 0}, 100, 1},     // the same miss
        {sphere, &there, {-5, 2, 0}, {1, 0, 0}, 100, 1},    // another placement: hits
        {sphere, &here, {-5, 2, 0}, {1, 0, 0}, 100, 1},     // misses again
        {sphere, &here, {-5, 0.5, 0}, {1, 0, 0}, 100, 1},   // another origin: hits
        {sphere, &here, {-5, 2, 0}, {1, 0, 0}, 100, 1},     // misses
        {sphere, &here, {-5, 2, 0}, Unit({5, -2, 0}), 100, 1}, // another direction: hits
        {sphere, &here, {-5, 0, 0}, {1, 0, 0}, 2, 1},       // stops short: misses
        {sphere, &here, {-5, 0, 0}, {1, 0, 0}, 5, 1},       // a longer limit: hits
        {sphere, &here, {-5, 0, 0}, {1, 0, 0}, 2, 1},       // misses
        {sphere, &here, {-5, 0, 0}, {1, 0, 0}, 2, 0},       // the nearest-hit refinement: hits
        {cone, &here, {-5, 5, 0}, {1, 0, 0}, 100, 1},       // misses
        {sphere, &there, {-5, 4, 0}, {1, 0, 0}, 100, 1},    // misses
        {cone, &here, {-5, 0, 0}, {1, 0, 0}, 100, 1},       // hits
    };
    // Declared outside the loop so that anything the record keeps from one question is still there
    // for the next.
    KTTraceRay reused;
    int hits = 0;
    for (size_t i = 0; i < std::size(asks); ++i) {
        const Ask& a = asks[i];
        KTTraceRay fresh = RayAlong(a.o, a.d, a.distance);
        // Only these three fields are rewritten; the hit point, the normal and any kept state stay
        // from the previous question, and Prepare has to make the record valid again.
        reused.origin = fresh.origin;
        reused.direction = fresh.direction;
        reused.distance = fresh.distance;
        reused.Prepare();
        const int expected = a.shape->IntersectAnalytic(fresh, *a.placement, a.mode);
        const int answer = a.shape->IntersectAnalytic(reused, *a.placement, a.mode);
        ASSERT_EQ(answer, expected) << i;
        if (expected > 0) {
            ++hits;
            // Both records go through the same arithmetic on the same input, so the results must
            // agree bit for bit, not just closely.
            EXPECT_EQ(Bits(reused.hitPoint.x), Bits(fresh.hitPoint.x)) << i;
            EXPECT_EQ(Bits(reused.hitPoint.y), Bits(fresh.hitPoint.y)) << i;
            EXPECT_EQ(Bits(reused.distance), Bits(fresh.distance)) << i;
        }
    }
    // The hits are the rows marked so at indices 2, 4, 6, 8, 10 and 13. The fixed count catches a
    // fault that fresh and reused records share, which comparing them with each other cannot show.
    EXPECT_EQ(hits, 6);
}

// Möller–Trumbore in double precision.
double HitTriangle(V3 o, V3 d, V3 a, V3 b, V3 c) {
    const V3 e1 = b - a, e2 = c - a;
    const V3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    const double det = Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane or the triangle
    // has no area; leaving here keeps the divisions below finite.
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
    // Hits behind the origin or practically on it are dropped.
    return t > 1e-5 ? t : -1;
}

TEST_F(PrimitiveRayTest, PrimitiveMeshesMatchABruteForceTriangleTest) {
    scene = MakeScene(CColor(), CColor());
    auto* cone = new CConeObject;
    auto* cylinder = new CCylinderObject;
    auto* cube = new CCubeObject;
    // The casts give the list a single element type; pointers to three different classes would not
    // deduce one.
    for (CMeshObject* mesh : {static_cast<CMeshObject*>(cone), static_cast<CMeshObject*>(cylinder),
                              static_cast<CMeshObject*>(cube)}) {
        Place(scene, mesh, {});
        mesh->Regenerate();
    }
    cylinder->SetPosition(CVector(3, 0, 0));
    cube->SetPosition(CVector(-3, 0.5, 1));
    cube->RotateAboutAxis(30.0, CVector(0, 1, 0));
    // Built only after the meshes have been moved and turned, so that the tracer and the triangles
    // computed below describe the same placement.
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
                // The stored positions are floats; they are widened before the transform so that
                // the reference triangles pick up no further single-precision rounding.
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
        // Targets fill a flat box of ±3.6 by ±1.8 by ±1.8 around the three meshes, which stand
        // near x = -3, 0 and 3, so a good share of the rays hit something.
        const V3 target{at(random) * 0.6, at(random) * 0.3, at(random) * 0.3};
        const V3 d = Unit(target - o);
        double best = -1;
        for (const auto& t : triangles) {
            const double h = HitTriangle(o, d, t[0], t[1], t[2]);
            // A negative best means nothing found yet, so the first hit is always taken and later
            // ones only when nearer.
            if (h > 0 && (best < 0 || h < best))
                best = h;
        }
        KTTraceRay ray = RayAlong(o, d);
        const bool hit = trace.IntersectNearest(ray);
        // Rays grazing an edge may go either way in single precision; they are rare.
        if (hit != (best > 0)) {
            // Disagreements in either direction are counted here, and the limit of 3 in 1500 at
            // the end keeps a real fault from hiding among them.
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

// World rays through a placed primitive, in its local frame: origin, unit direction and the factor from
// local to world distances.
struct LocalRay {
    V3 o, d;
    double scale;
};
// A world distance t along d covers t * L in the local frame, so callers divide local distances by
// scale to get world ones. Under a uniform scale of 2, L is 0.5 and a local distance of 3 is 6 in
// the world.
LocalRay ToLocal(const CTransform& world, V3 o, V3 d) {
    const CVector lo = world.inverseMatrix.TransformPoint(CVector(o.x, o.y, o.z));
    CVector ld = world.inverseMatrix.TransformVector(CVector(d.x, d.y, d.z));
    const double L = ld.Length();
    ld = ld * (1.0 / L);
    return {{lo.x, lo.y, lo.z}, {ld.x, ld.y, ld.z}, L};
}
// Normals go through the transposed inverse, which keeps them perpendicular to the surface under
// uneven scales, where the plain matrix would tilt them. The input need not be unit length.
V3 NormalToWorld(const CTransform& world, V3 n) {
    return Unit(ToV3(world.inverseMatrix.TransformVectorTransposed(CVector(n.x, n.y, n.z))));
}

// One world ray through the scene model's tracer (double precision): the object's hierarchy built with
// its render transform at its world placement, the hit and its surface; distance -1 for a miss.
struct DoubleHit {
    double distance = -1;
    V3 normal;
    // Null when the exact surface was hit, and not null when a triangle was.
    const void* item = nullptr;
};
DoubleHit TraceDouble(C3DObject* object, V3 o, V3 d) {
    // The render-space calls below take no placement argument, so the world transform must be in
    // renderTransform before the hierarchy is built and the ray traced.
    object->GetWorldTransform(object->renderTransform, true, nullptr);
    object->BuildBoundsTree();
    CTraceState state(4, 4, nullptr);
    CRay* ray = state.PushRay();
    ray->origin = CVector(o.x, o.y, o.z);
    ray->direction = CVector(d.x, d.y, d.z);
    DoubleHit hit;
    if (!object->IntersectRayChildrenInRenderSpace(&state))
        return hit;
    // The surface is computed only after a hit, and the normal is read after that. EXPECT is used
    // because ASSERT can only stand in a function returning void.
    EXPECT_EQ(object->ComputeHitSurfaceInRenderSpace(&state), 1);
    hit.distance = ray->distance;
    hit.normal = ToV3(ray->normal);
    hit.item = ray->hitItem;
    return hit;
}

struct ConeCase {
    const char* name;
    double top, bottom, height;
    bool capped, cylinder;
};

// The cone and cylinder against the surface x² + z² = ρ(y)², ρ linear from the bottom to the top
// radius over −h/2 … h/2, and the cap discs, solved here in the centred frame.
TEST_F(PrimitiveRayTest, ConeAndCylinderMatchTheClosedForm) {
    const ConeCase cases[] = {
        {"pointed capped cone", 0.0, 0.5, 1.0, true, false},
        {"truncated capped cone", 0.2, 0.7, 1.5, true, false},
        {"open truncated cone", 0.3, 0.6, 1.2, false, false},
        {"capped cylinder", 0.5, 0.5, 2.0, true, true},
        {"open cylinder", 0.4, 0.4, 1.0, false, true},
    };
    scene = MakeScene(CColor(), CColor());
    for (const ConeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cones of earlier cases stay in the scene, but every question goes straight to this cone,
        // so they cannot get in the way.
        auto* cone = new CConeObject;
        Place(scene, cone, {});
        cone->SetCylinder(c.cylinder);
        cone->SetHeight(c.height);
        cone->SetRadii(c.top, c.bottom);
        cone->SetCapped(c.capped);
        cone->Regenerate();
        cone->SetPosition(CVector(0.5, -0.5, 1.0));
        cone->RotateAboutAxis(35.0, CVector(1, 0, 1));
        // The uneven scale makes local and world lengths differ by direction, which puts the
        // distance factor and the normal transform to the test.
        cone->MultiplyScale(CVector(1.5, 0.8, 1.2));
        CTransform world;
        cone->GetWorldTransform(world, true, nullptr);
        const double rb = c.bottom, rt = c.top, h = c.height, slope = (rt - rb) / h;
        // For the truncated cone the slope is (0.2 - 0.7) / 1.5 = -1/3, and at y = 0 the radius is
        // 0.7 - 0.25 = 0.45.
        auto rho = [&](double y) { return rb + slope * (y + h / 2); };
        std::mt19937 random(17);
        std::uniform_real_distribution<double> at(-4, 4), near(-1, 1);
        int hits = 0, caps = 0;
        for (int i = 0; i < 800; ++i) {
            const V3 o{at(random), at(random), at(random)};
            const V3 d = Unit(V3{0.5, -0.5, 1.0} + V3{near(random), near(random), near(random)} - o);
            const LocalRay l = ToLocal(world, o, d);
            double best = -1;
            V3 normal;
            // Set when the ray passes within rounding of an edge or a tangent, where single and
            // double precision may fairly disagree; such rays are left out.
            bool rim = false;
            // Keeps the nearest candidate in front of the origin together with its normal, so
            // sides and caps can be offered in any order.
            auto consider = [&](double s, V3 n) {
                if (s > 1e-3 && (best < 0 || s < best)) {
                    best = s;
                    normal = n;
                }
            };
            // Side: (ox + s dx)² + (oz + s dz)² = (ρ0 + slope (oy + s dy))², ρ0 = ρ(0) - 0.
            const double r0 = rho(l.o.y);
            // A falls to zero when the ray runs parallel to a line on the side, as along a
            // cylinder's axis; the equation is then no longer quadratic, and the side is skipped.
            const double A = l.d.x * l.d.x + l.d.z * l.d.z - slope * slope * l.d.y * l.d.y;
            const double B = 2 * (l.o.x * l.d.x + l.o.z * l.d.z - slope * r0 * l.d.y);
            const double C = l.o.x * l.o.x + l.o.z * l.o.z - r0 * r0;
            const double disc = B * B - 4 * A * C;
            if (std::fabs(A) > 1e-9 && disc >= 0)
                for (double s : {(-B - std::sqrt(disc)) / (2 * A), (-B + std::sqrt(disc)) / (2 * A)}) {
                    const V3 q = l.o + l.d * s;
                    if (std::fabs(std::fabs(q.y) - h / 2) < 1e-6 || disc < 1e-9)
                        rim = true;
                    // The quadratic describes an endless double cone; this keeps the part between
                    // the two ends and refuses points where the radius would be negative.
                    if (q.y >= -h / 2 && q.y <= h / 2 && rho(q.y) >= 0)
                        consider(s, {q.x, -rho(q.y) * slope, q.z});
                }
            if (c.capped && std::fabs(l.d.y) > 1e-9)
                for (double plane : {h / 2, -h / 2}) {
                    const double s = (plane - l.o.y) / l.d.y;
                    const V3 q = l.o + l.d * s;
                    // Each cap has the radius of its own end; a pointed cone's top cap shrinks to
                    // a single point.
                    const double R = plane > 0 ? rt : rb;
                    if (std::fabs(q.x * q.x + q.z * q.z - R * R) < 1e-6)
                        rim = true;
                    if (q.x * q.x + q.z * q.z <= R * R)
                        consider(s, {0, plane > 0 ? 1.0 : -1.0, 0});
                }
            if (rim)
                continue;
            KTTraceRay ray = RayAlong(o, d);
            const int answer = cone->IntersectAnalytic(ray, world, 0);
            ASSERT_EQ(answer > 0, best > 0) << i;
            // The scene model's tracer meets the exact surface in double precision, not the triangles.
            const DoubleHit exact = TraceDouble(cone, o, d);
            ASSERT_EQ(exact.distance > 0, best > 0) << i;
            if (answer <= 0)
                continue;
            ++hits;
            // Cap normals have y of exactly 1 or -1, while a side normal's y stays within 0.25 for
            // these shapes, so the test tells the two apart.
            caps += normal.y == 1.0 || normal.y == -1.0;
            const double t = best / l.scale;
            EXPECT_NEAR(ray.distance, t, 2e-5 * std::max(1.0, t)) << i;
            const V3 p = o + d * t;
            EXPECT_NEAR(ray.hitPoint.x, p.x, 1e-4) << i;
            EXPECT_NEAR(ray.hitPoint.y, p.y, 1e-4) << i;
            const V3 n = NormalToWorld(world, normal);
            EXPECT_NEAR(Dot(ToV3(ray.normal), n), 1.0, 1e-5) << i;
            // The double-precision tracer is held to a far tighter limit than the float ray record
            // above, which also rules out that it met the flat facets.
            EXPECT_NEAR(exact.distance, t, 1e-9 * std::max(1.0, t)) << i;
            EXPECT_NEAR(Dot(exact.normal, n), 1.0, 1e-12) << i;
            EXPECT_EQ(exact.item, nullptr) << i;
            KTTraceRay shadow = RayAlong(o, d, float(t * 0.99));
            EXPECT_EQ(cone->IntersectAnalytic(shadow, world, 1), 0) << i;
        }
        EXPECT_GT(hits, 150);
        // Open shapes never offer a cap as a candidate, so their count stays 0.
        if (c.capped) {
            EXPECT_GT(caps, 10);
        }
    }
}

TEST_F(PrimitiveRayTest, ConeAxisAndMirroredHalf) {
    scene = MakeScene(CColor(), CColor());
    auto* cylinder = new CCylinderObject;
    auto* cone = new CConeObject;
    Place(scene, cylinder, {});
    Place(scene, cone, {});
    cylinder->SetCylinder(true);
    cylinder->Regenerate();
    cone->Regenerate();
    CTransform identity;
    identity.SetMatricesIdentity();
    // Down the axis of the capped cylinder: the top cap first, facing up.
    KTTraceRay down = RayAlong({0, 5, 0}, {0, -1, 0});
    ASSERT_EQ(cylinder->IntersectAnalytic(down, identity, 0), 1);
    // The cylinder is centred on the origin, so its top lies at half its height; a height of 2
    // would be met at distance 4.
    EXPECT_NEAR(down.distance, 5 - cylinder->GetHeight() / 2, 1e-5);
    EXPECT_NEAR(down.normal.y, 1.0, 1e-6);
    KTTraceRay up = RayAlong({0, -5, 0}, {0, 1, 0});
    ASSERT_EQ(cylinder->IntersectAnalytic(up, identity, 0), 1);
    // The bottom cap's normal points down, out of the solid and against the ray.
    EXPECT_NEAR(up.normal.y, -1.0, 1e-6);
    // Above the pointed cone's apex, the double cone's upper half is no surface.
    const double apexY = cone->GetHeight() / 2;
    // Passes 0.3 above the apex, where the equation alone would still find the mirrored cone; the
    // answer must be a plain miss, 0, not -1.
    KTTraceRay across = RayAlong({-3, apexY + 0.3, 0}, {1, 0, 0});
    EXPECT_EQ(cone->IntersectAnalytic(across, identity, 0), 0);
    // Converted to a plain mesh there is no exact surface.
    const DoubleHit exactTop = TraceDouble(cone, {0.2, 5, 0.1}, {0, -1, 0});
    EXPECT_EQ(exactTop.item, nullptr);
    cone->ConvertToMesh(false);
    KTTraceRay again = RayAlong({0, 5, 0}, {0, -1, 0});
    // -1 differs from 0: the shape has no exact surface to ask, so the triangles must decide.
    EXPECT_EQ(cone->IntersectAnalytic(again, identity, 0), -1);
    CRay plain;
    EXPECT_EQ(cone->IntersectAnalyticShape(&plain, &identity), -1);
    // The double path then meets its triangles: the facets lie inside the exact side.
    const DoubleHit facet = TraceDouble(cone, {0.2, 5, 0.1}, {0, -1, 0});
    ASSERT_GT(facet.distance, 0);
    EXPECT_NE(facet.item, nullptr);
    // The facets cut below the curved side, so a ray coming down reaches them slightly later than
    // the exact cone.
    EXPECT_GT(facet.distance, exactTop.distance + 1e-6);
}

// The torus against the nearest root of (|p|² + R² − r²)² − 4R²(x² + y²) along the ray, found here by
// stepping and bisection.
TEST_F(PrimitiveRayTest, TorusMatchesTheNearestRootOfItsSurface) {
    scene = MakeScene(CColor(), CColor());
    auto* torus = new CTorusObject;
    Place(scene, torus, {});
    const double R = 1.2, r = 0.4;
    torus->SetRadii(R, r);
    torus->Regenerate();
    torus->SetPosition(CVector(-0.5, 0.3, 0.8));
    torus->RotateAboutAxis(50.0, CVector(1, 0.5, 0));
    torus->MultiplyScale(CVector(1.5, 1.0, 0.7));
    CTransform world;
    torus->GetWorldTransform(world, true, nullptr);
    // Negative inside the tube and positive outside, so a change of sign marks the surface. At
    // (1.2, 0, 0), in the middle of the tube, it is 2.72² - 5.76 * 1.44, about -0.9; at the
    // origin, in the hole, it is 1.28², about 1.64.
    auto f = [&](V3 p) {
        const double q = Dot(p, p) + R * R - r * r;
        return q * q - 4 * R * R * (p.x * p.x + p.y * p.y);
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<double> at(-5, 5), near(-1.5, 1.5);
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const V3 o{at(random), at(random), at(random)};
        const V3 d = Unit(V3{-0.5, 0.3, 0.8} + V3{near(random), near(random), near(random)} - o);
        const LocalRay l = ToLocal(world, o, d);
        double best = -1;
        bool grazing = false;
        const double step = 1e-3;
        // Starts slightly along the ray, so a crossing right at the origin is not taken as a hit.
        double previous = f(l.o + l.d * 1e-3);
        for (double s = 1e-3 + step; s < 30; s += step) {
            const double value = f(l.o + l.d * s);
            // Either direction of change counts, so a ray starting inside the tube finds its way
            // out.
            if ((previous < 0) != (value < 0)) {
                double a = s - step, b = s;
                for (int k = 0; k < 60; ++k) {
                    const double m = (a + b) / 2;
                    // If the middle has the same sign as a, the root lies in the other half. Sixty
                    // halvings of a 0.001 interval use up the precision of a double.
                    if ((f(l.o + l.d * a) < 0) == (f(l.o + l.d * m) < 0))
                        a = m;
                    else
                        b = m;
                }
                best = (a + b) / 2;
                break;
            }
            // A near-tangent pass shows as a small minimum without a sign change.
            if (std::fabs(value) < 1e-3)
                grazing = true;
            previous = value;
        }
        // A sample this close to zero just before a true crossing also drops the ray. That costs
        // some hits but no accuracy, and the minimum of 150 below must still be reached.
        if (grazing)
            continue;
        KTTraceRay ray = RayAlong(o, d);
        const int answer = torus->IntersectAnalytic(ray, world, 0);
        ASSERT_EQ(answer > 0, best > 0) << i;
        const DoubleHit exact = TraceDouble(torus, o, d);
        ASSERT_EQ(exact.distance > 0, best > 0) << i;
        if (answer <= 0)
            continue;
        ++hits;
        const double t = best / l.scale;
        EXPECT_NEAR(ray.distance, t, 2e-5 * std::max(1.0, t)) << i;
        const V3 q = l.o + l.d * best;
        const double F = std::sqrt(q.x * q.x + q.y * q.y);
        // The normal runs from the nearest point of the tube's centre circle to the hit. For q =
        // (1.6, 0, 0) that point is (1.2, 0, 0), leaving (0.4, 0, 0). F cannot be zero, as the
        // surface stays at least R - r = 0.8 from the axis.
        const V3 n = NormalToWorld(world, q - V3{R * q.x / F, R * q.y / F, 0});
        EXPECT_NEAR(Dot(ToV3(ray.normal), n), 1.0, 1e-4) << i;
        EXPECT_NEAR(exact.distance, t, 1e-8 * std::max(1.0, t)) << i;
        EXPECT_NEAR(Dot(exact.normal, n), 1.0, 1e-8) << i;
        EXPECT_EQ(exact.item, nullptr) << i;
    }
    EXPECT_GT(hits, 150);
}

// The function is static and works on plain numbers, so no scene is made here.
TEST_F(PrimitiveRayTest, RayHitsBoundingRing) {
    struct Case {
        const char* name;
        V3 o, d;
        bool hit;
    };
    // The region 0 <= z <= 1, 1 <= x² + y² <= 4.
    const Case cases[] = {
        {"down through the top face", {1.5, 0, 3}, {0, 0, -1}, true},
        {"down through the hole", {0, 0, 3}, {0, 0, -1}, false},
        {"up through the bottom face", {0, 1.5, -2}, {0, 0, 1}, true},
        {"sideways into the outer wall", {5, 0, 0.5}, {-1, 0, 0}, true},
        {"sideways above", {5, 0, 1.5}, {-1, 0, 0}, false},
        {"flat, inside the slab, from the hole", {0, 0, 0.5}, {1, 0, 0}, true},
        {"pointing away", {5, 0, 0.5}, {1, 0, 0}, false},
        {"along z outside the ring", {3, 0, 3}, {0, 0, -1}, false},
    };
    // The last four arguments are the lowest and highest z and then the squares of the inner and
    // outer radius: 1 and 4 stand for radii 1 and 2.
    for (const Case& c : cases)
        EXPECT_EQ(CTorusObject::RayHitsBoundingRing(CVector(c.o.x, c.o.y, c.o.z), CVector(c.d.x, c.d.y, c.d.z), 0, 1,
                                                    1, 4),
                  c.hit)
            << c.name;
}

// A sphere of at least 8 segments and rings leaves its triangles out of the hierarchy and is traced by
// its exact surface in the scene model's tracer; coarser spheres trace their triangles.
TEST_F(PrimitiveRayTest, SphereHierarchyRuleAndExactDoubleTest) {
    scene = MakeScene(CColor(), CColor());
    auto* sphere = new CSphereObject;
    Place(scene, sphere, {});
    sphere->SetRadius(1.5);
    sphere->Regenerate();
    sphere->BuildBoundsTree();
    // No hierarchy is expected at the default segments and rings, and the rays below must still
    // hit, which only the exact surface can provide.
    EXPECT_EQ(sphere->GetBoundsTree(), nullptr);
    sphere->GetWorldTransform(sphere->renderTransform, true, nullptr);
    const CVector c = sphere->renderTransform.matrix.TransformPoint(sphere->GetCentre());
    std::mt19937 random(31);
    std::uniform_real_distribution<double> at(-5, 5), dir(-1, 1);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const V3 o{at(random), at(random), at(random)};
        // Rays aim at points in a box of ±2 around the centre, wider than the radius of 1.5, so
        // that both hits and misses occur.
        const V3 d = Unit(V3{c.x, c.y, c.z} + V3{dir(random), dir(random), dir(random)} * 2.0 - o);
        const double expected = HitSphere(o, d, {c.x, c.y, c.z}, 1.5, 1e-6);
        // A new state for every ray, so no hit carries over from the one before.
        CTraceState state(4, 4, nullptr);
        CRay* ray = state.PushRay();
        ray->origin = CVector(o.x, o.y, o.z);
        ray->direction = CVector(d.x, d.y, d.z);
        const bool hit = sphere->IntersectRayChildrenInRenderSpace(&state);
        ASSERT_EQ(hit, expected > 0) << i;
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(ray->distance, expected, 1e-9 * std::max(1.0, expected));
        ASSERT_EQ(sphere->ComputeHitSurfaceInRenderSpace(&state), 1);
        const V3 n = Unit(o + d * expected - V3{c.x, c.y, c.z});
        EXPECT_NEAR(Dot({ray->normal.x, ray->normal.y, ray->normal.z}, n), 1.0, 1e-9);
    }
    EXPECT_GT(hits, 100);
    // Six segments fall below the limit of 8. The mesh must be regenerated before the hierarchy is
    // built, so that the tree holds the coarse triangles.
    sphere->SetSegments(6);
    sphere->Regenerate();
    sphere->BuildBoundsTree();
    ASSERT_NE(sphere->GetBoundsTree(), nullptr);
    CTraceState state(4, 4, nullptr);
    CRay* ray = state.PushRay();
    ray->origin = CVector(c.x, c.y, c.z + 5);
    ray->direction = CVector(0, 0, -1);
    ASSERT_TRUE(sphere->IntersectRayChildrenInRenderSpace(&state));
    EXPECT_NE(ray->hitItem, nullptr);
    // The facets lie inside the sphere: at most 1 - cos 30° of the radius nearer the centre.
    EXPECT_GE(ray->distance, 3.5 - 1e-9);
    // From 5 above the centre the exact sphere would be met at 3.5, and the deepest facet at 5 -
    // 1.5 * 0.866, about 3.701.
    EXPECT_LE(ray->distance, 5.0 - 1.5 * std::cos(M_PI / 6) + 1e-6);
}

} // namespace
