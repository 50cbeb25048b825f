// The scene's shadow search against the former recursive walk in child order (tests/render/
// ReferenceRayWalk.h), every field of the ray record compared bit for bit: the answer, the occluder kept
// (polygon, object, distance, point, weights), the exact shapes' state carried on the ray, the ray's own
// distance, normal and flags. The searches run as the tracer runs them: past each see-through occluder
// from its hit point onward until a blocker or nothing is left. Scenes: opaque soups, see-through soups
// over opaque ones, exact shapes (the test sphere and the program's primitives) among plain meshes, flat
// boxes (axis-aligned quads), with rays along the axes, rays grazing the box faces and rays from points
// on them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "RayTraceTestSupport.h"
#include "ReferenceRayWalk.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"

using namespace raytest;

namespace {

void ExpectSameRecord(const KTTraceRay& ours, const KTTraceRay& former) {
    ASSERT_EQ(ours.hitPolygon, former.hitPolygon);
    ASSERT_EQ(ours.hitObject, former.hitObject);
    ASSERT_EQ(ours.analyticObject, former.analyticObject);
    ASSERT_EQ(ours.analyticInstance, former.analyticInstance);
    ASSERT_EQ(ours.flags, former.flags);
    const float a[] = {ours.shadowDistance, ours.distance, ours.u, ours.v, ours.w,
                       ours.hitPoint.x, ours.hitPoint.y, ours.hitPoint.z, ours.normal.x, ours.normal.y,
                       ours.normal.z, ours.origin.x, ours.origin.y, ours.origin.z};
    const float b[] = {former.shadowDistance, former.distance, former.u, former.v, former.w,
                       former.hitPoint.x, former.hitPoint.y, former.hitPoint.z, former.normal.x,
                       former.normal.y, former.normal.z, former.origin.x, former.origin.y, former.origin.z};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; ++i)
        ASSERT_EQ(Bits(a[i]), Bits(b[i])) << "field " << i;
}

struct Counts {
    int searches = 0, blocked = 0, filtered = 0;
};

// The tracer's loop over one light segment, through the scene's search and through the reference walk
// side by side; each step's record compared.
void CompareSegment(const KTRayTraceScene& trace, KTTraceRay ray, float distance, Counts& counts) {
    ray.distance = distance;
    ray.flags |= KTTraceRay::kLightRay;
    ray.hitPolygon = nullptr;
    KTTraceRay former = ray;
    for (int step = 0; step < 64; ++step) {
        for (KTTraceRay* r : {&ray, &former}) {
            r->hitObject = nullptr;
            r->shadowDistance = KTTraceRay::kNoHit;
            r->analyticObject = nullptr;
            r->Prepare();
        }
        const bool ours = trace.IntersectShadow(ray);
        const bool reference = reference::IntersectShadow(*trace.GetRoot(), former);
        ++counts.searches;
        ASSERT_EQ(ours, reference);
        ExpectSameRecord(ray, former);
        if (ours)
            ++counts.blocked;
        if (ours || !ray.hitObject)
            return;
        ++counts.filtered;
        // On from the occluder, as the tracer goes past a see-through one.
        for (KTTraceRay* r : {&ray, &former}) {
            const float ex = r->hitPoint.x - r->origin.x, ey = r->hitPoint.y - r->origin.y,
                        ez = r->hitPoint.z - r->origin.z;
            const float travelled = std::sqrt(ex * ex + ey * ey + ez * ez);
            r->distance -= travelled;
            r->origin = r->hitPoint;
            r->originPolygon = r->hitPolygon;
        }
        if (!(ray.distance > trace.GetMinimumHitDistance()))
            return;
    }
}

class ShadowWalkIdentityTest : public ::testing::Test {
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

    FlatMesh* Soup(std::mt19937& random, int count, double spread, double size) {
        std::uniform_real_distribution<double> at(-spread, spread), near(-size, size);
        auto* soup = new FlatMesh;
        for (int i = 0; i < count; ++i) {
            const V3 c{at(random), at(random), at(random)};
            const int a = soup->Vertex(c + V3{near(random), near(random), near(random)});
            const int b = soup->Vertex(c + V3{near(random), near(random), near(random)});
            const int d = soup->Vertex(c + V3{near(random), near(random), near(random)});
            soup->Tri(a, b, d, i % 3 == 0 ? 1 : 0);
        }
        return soup;
    }

    // Axis-aligned unit tiles on the three planes through the origin and a row of boxes: flat boxes
    // whose faces the rays below run along and start on.
    void AddFlatBoxes() {
        auto* tiles = new FlatMesh;
        for (int i = -6; i < 6; ++i)
            for (int j = -6; j < 6; ++j) {
                const double x = i, y = j;
                tiles->Quad({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}, (i + j) & 1);
                if ((i + j) % 3 == 0)
                    tiles->Quad({0, x, y}, {0, x + 1, y}, {0, x + 1, y + 1}, {0, x, y + 1}, 1);
                if ((i * j) % 4 == 1)
                    tiles->Quad({x, 0, y}, {x, 0, y + 1}, {x + 1, 0, y + 1}, {x + 1, 0, y}, 0);
            }
        Place(scene, tiles, {opaque, clear});
        auto* boxes = new FlatMesh;
        for (int i = 0; i < 5; ++i) {
            const double x0 = -5 + 2 * i, x1 = x0 + 1, y0 = 1, y1 = 2, z0 = 2, z1 = 3;
            boxes->Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, i & 1);
            boxes->Quad({x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, 0);
            boxes->Quad({x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, 1);
            boxes->Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, 0);
        }
        Place(scene, boxes, {opaque, clear});
    }

    // Random segments, segments along the axes, segments along the tiles' and boxes' faces and from
    // points on them (integer and half coordinates).
    void Run(const KTRayTraceScene& trace, std::mt19937& random, int rays, double spread, Counts& counts) {
        std::uniform_real_distribution<double> at(-spread, spread), unit(-1, 1);
        std::uniform_int_distribution<int> cell(-6, 6), axis(0, 2);
        for (int i = 0; i < rays; ++i) {
            V3 o{at(random), at(random), at(random)};
            V3 d{unit(random), unit(random), unit(random)};
            switch (i % 4) {
            case 1: {
                // Along an axis, on grid lines.
                o = {double(cell(random)), double(cell(random)) * 0.5, double(cell(random))};
                d = {0, 0, 0};
                (&d.x)[axis(random)] = i % 8 < 4 ? 1 : -1;
                break;
            }
            case 2: {
                // In a face plane, grazing the tiles and boxes.
                const int a = axis(random);
                (&o.x)[a] = i % 3 ? double(cell(random)) : 1.0;
                (&d.x)[a] = i % 5 ? 0.0 : 1e-7;
                break;
            }
            case 3: {
                // From a point on a face.
                const int a = axis(random);
                (&o.x)[a] = double(cell(random) / 2);
                break;
            }
            default:
                break;
            }
            if (Dot(d, d) == 0)
                d = {0, 1, 0};
            CompareSegment(trace, MakeRay(o, d), float(2 + (i % 7) * 3), counts);
            if (HasFatalFailure())
                return;
        }
    }

    CSceneObject* scene = nullptr;
    CMaterial* opaque = nullptr;
    CMaterial* clear = nullptr;
};

TEST_F(ShadowWalkIdentityTest, SoupsOpaqueAndSeeThrough) {
    struct Case {
        const char* name;
        int opaqueCount, clearCount;
    };
    const Case cases[] = {{"opaque only", 3000, 0}, {"see-through only", 0, 3000}, {"both", 1500, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::mt19937 random(29);
        if (c.opaqueCount)
            Place(scene, Soup(random, c.opaqueCount, 8, 1.2), {opaque, opaque});
        if (c.clearCount)
            Place(scene, Soup(random, c.clearCount, 8, 1.2), {clear, opaque});
        KTRayTraceScene trace(scene, nullptr);
        ASSERT_NE(trace.GetRoot(), nullptr);
        Counts counts;
        Run(trace, random, 4000, 10, counts);
        if (HasFatalFailure())
            return;
        EXPECT_GT(counts.blocked, 400);
        if (c.clearCount) {
            EXPECT_GT(counts.filtered, 400);
        }
    }
}

// Exact shapes, whose polygons' hits their objects refine, among see-through and opaque plain meshes.
TEST_F(ShadowWalkIdentityTest, ExactShapesAmongPlainMeshes) {
    std::mt19937 random(5);
    Place(scene, new ExactSphere({0, 0, 0}, 1.5), {opaque});
    Place(scene, new ExactSphere({3, 1, -2}, 1.0), {clear});
    PutPrimitive(scene, new CSphereObject, clear, CVector(-3, 0, 1));
    PutPrimitive(scene, new CSphereObject, opaque, CVector(-1, 2.5, -1));
    PutPrimitive(scene, new CCubeObject, clear, CVector(2, -2, 2));
    PutPrimitive(scene, new CConeObject, opaque, CVector(-2.5, -2, -2));
    Place(scene, Soup(random, 800, 5, 0.6), {clear, opaque});
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_NE(trace.GetRoot(), nullptr);
    Counts counts;
    Run(trace, random, 8000, 5, counts);
    if (HasFatalFailure())
        return;
    EXPECT_GT(counts.blocked, 800);
    EXPECT_GT(counts.filtered, 800);
}

TEST_F(ShadowWalkIdentityTest, FlatBoxesAndGrazingRays) {
    AddFlatBoxes();
    PutPrimitive(scene, new CCubeObject, clear, CVector(3.5, 1.5, -3));
    KTRayTraceScene trace(scene, nullptr);
    ASSERT_NE(trace.GetRoot(), nullptr);
    std::mt19937 random(11);
    Counts counts;
    Run(trace, random, 12000, 6, counts);
    if (HasFatalFailure())
        return;
    EXPECT_GT(counts.blocked, 1000);
    EXPECT_GT(counts.filtered, 1000);
}

} // namespace
