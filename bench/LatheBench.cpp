// Building the mesh of a lathe: a closed wavy profile of k curved segments (k = 8, 32, 128, 160) turned
// through 270 degrees in 32 steps (8 and 16 steps for the smallest profile too), smooth, with both caps
// triangulated by the extrusion builder; and the exact ray test of the same lathe (every profile segment a
// polynomial of degree 6) in the scene ray tracer's single precision and the scene model's double precision.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"

namespace {

CBezierControlPoint* Point(const CVector& p, const CVector& tangent, double length) {
    auto* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetTangentMode(CBezierControlPoint::corner);
    point->SetPosition(p);
    point->SetOutDirection(tangent);
    point->SetOutLength(length);
    point->SetInDirection(CVector(-tangent.x, -tangent.y, -tangent.z));
    point->SetInLength(length);
    return point;
}

// A ring of k points around (0.6, 0) whose radius waves, traced clockwise.
void WavyProfile(CBezierPath& path, int k) {
    for (int i = 0; i < k; ++i) {
        const double a = -2 * M_PI * i / k;
        const double r = 0.3 + 0.05 * std::sin(5 * a);
        const CVector p(0.6 + r * std::cos(a), r * std::sin(a), 0);
        CBezierControlPoint* point = Point(p, CVector(std::sin(a), -std::cos(a), 0), 2 * M_PI * r / k / 3);
        if (i == 0)
            point->SetStartsSubPath(true);
        if (i == k - 1)
            point->SetClosesSubPath(true);
        path.AddControlPoint(point);
    }
    path.UpdateLength();
}

// A 270-degree lathe of the given sweep steps over a wavy profile of the given segments (held; release
// it).
CBezierLatheObject* WavyLathe(int segments, int steps = 32) {
    CBezierPath profile;
    WavyProfile(profile, segments);
    auto* lathe = new CBezierLatheObject;
    lathe->AddRef();
    lathe->SetSweepAngle(270.0);
    lathe->SetSegments(steps);
    lathe->SetProfile(profile);
    return lathe;
}

void BM_LatheBuild(benchmark::State& state) {
    KTUndoSuppressor suppress;
    CBezierLatheObject* lathe = WavyLathe(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        lathe->BuildGeometry();
        benchmark::DoNotOptimize(lathe->GetTriangleCount());
    }
    state.counters["triangles"] = lathe->GetTriangleCount();
    state.counters["vertices"] = lathe->GetVertexCount();
    lathe->Release();
}

// Fewer sweep steps at the small end: up to 96 samples are spread over even the smallest profile, and
// past 160 segments the mesh would pass its 16-bit indices.
BENCHMARK(BM_LatheBuild)
    ->Args({8, 8})
    ->Args({8, 16})
    ->Args({8, 32})
    ->Args({32, 32})
    ->Args({128, 32})
    ->Args({160, 32})
    ->ArgNames({"segments", "steps"})
    ->Unit(benchmark::kMillisecond);

// Rays from a sphere of radius 3 towards points near the lathe; range(1): 0 single, 1 double precision.
void BM_LatheExactRay(benchmark::State& state) {
    KTUndoSuppressor suppress;
    CBezierLatheObject* lathe = WavyLathe(int(state.range(0)));
    lathe->BuildGeometry();
    CTransform identity;
    identity.SetMatricesIdentity();
    const int kRays = 2000;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<CVector> origins, directions;
    for (int i = 0; i < kRays; ++i) {
        CVector o(u(random), u(random), u(random));
        o.Normalize();
        o = o * 3.0;
        CVector d = CVector(u(random) * 0.9, u(random) * 0.4, u(random) * 0.9) - o;
        d.Normalize();
        origins.push_back(o);
        directions.push_back(d);
    }
    const bool exactDouble = state.range(1) != 0;
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const CVector& o = origins[size_t(i)];
            const CVector& d = directions[size_t(i)];
            if (exactDouble) {
                CRay ray;
                ray.origin = o;
                ray.direction = d;
                hits += lathe->IntersectAnalyticShape(&ray, &identity) > 0;
            } else {
                KTTraceRay ray;
                ray.origin = CSVector(float(o.x), float(o.y), float(o.z));
                ray.direction = CSVector(float(d.x), float(d.y), float(d.z));
                hits += lathe->IntersectAnalytic(ray, identity, 0) > 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRays);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRays);
    lathe->Release();
}

BENCHMARK(BM_LatheExactRay)
    ->ArgsProduct({{8, 32, 128}, {0, 1}})
    ->ArgNames({"segments", "double"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
