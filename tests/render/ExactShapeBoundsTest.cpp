// The exact shapes' balls of the shadow search: a light segment the ball excludes gets no hit from the
// shape's own exact test. Segments end just past (and short of) points the exact test finds on the
// surface, graze it, run along the axes and start far away, for spheres, cones and cylinders under
// several placements; a ball shrunk by a tenth fails the same check.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "RayTraceTestSupport.h"
#include "geometry/CConeObject.h"
#include "geometry/CSphereObject.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"

using namespace raytest;

namespace {

struct Placement {
    const char* name;
    CVector scale, axis;
    double degrees;
    CVector at;
};

const Placement kPlacements[] = {
    {"identity", {1, 1, 1}, {0, 1, 0}, 0.0, {0, 0, 0}},
    {"moved and turned", {1, 1, 1}, {1, 2, 3}, 37.0, {3.5, -1.0, 2.0}},
    {"stretched", {2.0, 0.5, 3.0}, {-1, 1, 0.5}, 71.0, {-2.0, 0.5, 1.0}},
    {"small and far", {0.001, 0.002, 0.001}, {0, 0, 1}, 15.0, {1000.0, -250.0, 40.0}},
};

CTransform Place(const Placement& p) {
    CMatrix scale, rotation, move;
    scale.SetScale(p.scale);
    rotation.SetRotation(p.axis, p.degrees);
    move.SetTranslation(p.at);
    CTransform t;
    t.matrix = scale * rotation * move;
    t.inverseMatrix = t.matrix;
    t.inverseMatrix.Invert();
    return t;
}

KTTraceRay Segment(const CVector& from, CVector direction, double length) {
    direction.Normalize();
    KTTraceRay ray;
    ray.origin = CSVector(float(from.x), float(from.y), float(from.z));
    ray.direction = CSVector(float(direction.x), float(direction.y), float(direction.z));
    ray.distance = float(length);
    ray.Prepare();
    return ray;
}

struct Tally {
    int segments = 0, excluded = 0, hits = 0, wrong = 0;
};

// One segment: when the ball excludes it, the exact test must miss.
void Check(CMeshObject* shape, const CTransform& placement, const KTExactShapeBounds& bounds, const KTTraceRay& ray,
           Tally& tally) {
    KTTraceRay asked = ray;
    const int answer = shape->IntersectAnalytic(asked, placement, 1);
    const bool excluded = bounds.Excludes(ray);
    ++tally.segments;
    tally.hits += answer > 0;
    tally.excluded += excluded;
    tally.wrong += excluded && answer != 0;
}

Tally Probe(CMeshObject* shape, const CTransform& placement, const KTExactShapeBounds& bounds, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0);
    const CVector c(bounds.centre[0], bounds.centre[1], bounds.centre[2]);
    const double r = bounds.radius;
    auto around = [&](double reach) { return c + CVector(unit(random), unit(random), unit(random)) * (r * reach); };
    auto direction = [&] { return CVector(unit(random), unit(random), unit(random)); };
    Tally tally;
    for (int i = 0; i < 4000; ++i) {
        // Surface points: the exact test's own hit on a segment through the shape's ball.
        const CVector from = around(4.0);
        const CVector towards = around(0.8) - from;
        KTTraceRay probe = Segment(from, towards, 1e6);
        if (shape->IntersectAnalytic(probe, placement, 1) > 0) {
            const CVector hit(probe.hitPoint.x, probe.hitPoint.y, probe.hitPoint.z);
            // Ending just past the hit and just short of it, from near and from far, and grazing past it.
            for (double start : {0.01, 0.3, 3.0, 300.0}) {
                const CVector d = direction();
                const CVector o = hit - d * (r * start * share(random) + 1e-9);
                const double reach = (hit - o).Length();
                for (double end : {1.0 + 1e-6, 1.0 - 1e-6, 1.0 + 1e-3})
                    Check(shape, placement, bounds, Segment(o, hit - o, reach * end), tally);
                const CVector past = hit + direction() * (r * 1e-4);
                Check(shape, placement, bounds, Segment(o, past - o, (past - o).Length() * 2.0), tally);
            }
        }
        // Anywhere near, along the axes, and from far away.
        const CVector o = around(3.0);
        Check(shape, placement, bounds, Segment(o, direction(), r * 6.0 * share(random)), tally);
        CVector axis;
        (i % 3 == 0 ? axis.x : i % 3 == 1 ? axis.y : axis.z) = i % 2 ? 1.0 : -1.0;
        Check(shape, placement, bounds, Segment(o, axis, r * 6.0), tally);
        const CVector far = around(2000.0);
        Check(shape, placement, bounds, Segment(far, around(1.2) - far, r * 4000.0), tally);
    }
    return tally;
}

class ExactShapeBoundsTest : public ::testing::Test {
protected:
    void SetUp() override { scene = MakeScene(CColor(), CColor()); }
    void TearDown() override { scene->Release(); }
    template <class T> T* Add(T* shape) {
        raytest::Place(scene, shape, {});
        return shape;
    }
    CSceneObject* scene = nullptr;
};

TEST_F(ExactShapeBoundsTest, AnExcludedSegmentMissesTheShape) {
    std::vector<std::pair<std::string, CMeshObject*>> shapes;
    auto* sphere = Add(new CSphereObject);
    sphere->SetRadius(1.25);
    sphere->Regenerate();
    shapes.emplace_back("sphere", sphere);
    auto* cone = Add(new CConeObject);
    cone->Regenerate();
    shapes.emplace_back("cone", cone);
    auto* frustum = Add(new CConeObject);
    frustum->SetHeight(2.5);
    frustum->SetRadii(0.9, 0.3);
    frustum->Regenerate();
    shapes.emplace_back("frustum, wide at the top", frustum);
    auto* steep = Add(new CConeObject);
    steep->SetHeight(0.2);
    steep->SetRadii(0.0, 2.0);
    steep->SetCapped(false);
    steep->Regenerate();
    shapes.emplace_back("flat open cone", steep);
    auto* cylinder = Add(new CConeObject);
    cylinder->SetCylinder(true);
    cylinder->SetRadii(0.7, 0.7);
    cylinder->Regenerate();
    shapes.emplace_back("cylinder", cylinder);
    unsigned seed = 1;
    for (const auto& [name, shape] : shapes) {
        ASSERT_TRUE(shape->HasExactShape()) << name;
        for (const Placement& p : kPlacements) {
            const CTransform placement = Place(p);
            KTExactShapeBounds bounds;
            ASSERT_TRUE(KTRayTraceScene::MakeExactShapeBounds(shape, placement, bounds)) << name << ", " << p.name;
            const Tally tally = Probe(shape, placement, bounds, seed++);
            EXPECT_EQ(tally.wrong, 0) << name << ", " << p.name;
            // The check means something: many segments hit, and a good share of the others are excluded.
            EXPECT_GT(tally.hits, tally.segments / 10) << name << ", " << p.name;
            // (A steep side's roots lose more: its growth leaves the shape no exclusion to speak of.)
            if (name != "flat open cone") {
                EXPECT_GT(tally.excluded, (tally.segments - tally.hits) / 4) << name << ", " << p.name;
            }
        }
    }
}

TEST_F(ExactShapeBoundsTest, AShrunkBallIsCaught) {
    auto* sphere = Add(new CSphereObject);
    sphere->SetRadius(1.25);
    sphere->Regenerate();
    auto* cone = Add(new CConeObject);
    cone->Regenerate();
    for (CMeshObject* shape : {static_cast<CMeshObject*>(sphere), static_cast<CMeshObject*>(cone)}) {
        const CTransform placement = Place(kPlacements[1]);
        KTExactShapeBounds bounds;
        ASSERT_TRUE(KTRayTraceScene::MakeExactShapeBounds(shape, placement, bounds));
        KTExactShapeBounds shrunk = bounds;
        shrunk.radius *= 0.9;
        shrunk.margin = shrunk.scale = 0.0;
        EXPECT_GT(Probe(shape, placement, shrunk, 7).wrong, 0) << (shape == sphere ? "sphere" : "cone");
    }
}

TEST_F(ExactShapeBoundsTest, OnlySpheresAndConesWithConsistentPlacementsHaveBounds) {
    auto* sphere = Add(new CSphereObject);
    sphere->Regenerate();
    auto* mesh = new CMeshObject;
    raytest::Place(scene, mesh, {});
    KTExactShapeBounds bounds;
    EXPECT_FALSE(KTRayTraceScene::MakeExactShapeBounds(mesh, CTransform(), bounds));
    EXPECT_FALSE(KTRayTraceScene::MakeExactShapeBounds(nullptr, CTransform(), bounds));
    // The inverse not undoing the matrix: no bounds.
    CTransform broken = Place(kPlacements[1]);
    broken.inverseMatrix.m[3][0] += 0.01;
    EXPECT_FALSE(KTRayTraceScene::MakeExactShapeBounds(sphere, broken, bounds));
    EXPECT_TRUE(KTRayTraceScene::MakeExactShapeBounds(sphere, Place(kPlacements[1]), bounds));
}

// The ray-trace scene gives the bounds to the polygons of a sphere and a cone, not to a plain mesh's.
TEST_F(ExactShapeBoundsTest, TheSceneGivesThePrimitivesPolygonsTheirBounds) {
    auto* sphere = Add(new CSphereObject);
    sphere->Regenerate();
    auto* cone = Add(new CConeObject);
    cone->Regenerate();
    cone->SetPosition(CVector(3, 0, 0));
    // A plain mesh: one triangle.
    auto* mesh = new CMeshObject;
    raytest::Place(scene, mesh, {});
    const int v[3] = {mesh->AddVertex(CSVector(-1, -1, -3)), mesh->AddVertex(CSVector(1, -1, -3)),
                      mesh->AddVertex(CSVector(0, 1, -3))};
    KTMeshTriangle& tri = mesh->GetTriangle(mesh->AddTriangle());
    for (int c = 0; c < 3; ++c)
        tri.vertices[c] = uint16_t(v[c]);
    mesh->UpdateTrianglePlanes();
    KTRayTraceScene trace(scene, nullptr);
    int bounded = 0, plain = 0;
    for (int i = 0; i < trace.GetPolygonCount(); ++i) {
        const KTScenePolygon* p = trace.GetPolygon(i);
        if (p->object == sphere || p->object == cone)
            bounded += p->exactBounds != nullptr;
        else
            plain += p->exactBounds == nullptr;
    }
    EXPECT_EQ(bounded, sphere->GetTriangleCount() + cone->GetTriangleCount());
    EXPECT_GT(plain, 0);
}

} // namespace
