// Building the mesh of a lathe: a closed wavy profile of k curved segments (k = 8, 32, 128) turned
// through 270 degrees in 32 steps, smooth, with both caps triangulated by the extrusion builder.

#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"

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

void BM_LatheBuild(benchmark::State& state) {
    KTUndoSuppressor suppress;
    CBezierPath profile;
    WavyProfile(profile, int(state.range(0)));
    auto* lathe = new CBezierLatheObject;
    lathe->AddRef();
    lathe->SetSweepAngle(270.0);
    lathe->SetSegments(32);
    lathe->SetProfile(profile);
    for (auto _ : state) {
        lathe->BuildGeometry();
        benchmark::DoNotOptimize(lathe->GetTriangleCount());
    }
    state.counters["triangles"] = lathe->GetTriangleCount();
    state.counters["vertices"] = lathe->GetVertexCount();
    lathe->Release();
}

BENCHMARK(BM_LatheBuild)->Arg(8)->Arg(32)->Arg(128)->ArgName("segments")->Unit(benchmark::kMillisecond);

} // namespace
