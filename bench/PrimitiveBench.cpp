// Rebuilding the parametric meshes at their default and their largest resolution.
#include <benchmark/benchmark.h>

#include "geometry/CConeObject.h"

namespace {

void BM_RebuildCone(benchmark::State& state) {
    CConeObject cone;
    cone.SetSides(int(state.range(0)));
    cone.SetHeightSegments(int(state.range(1)));
    cone.SetRadii(0.2, 0.5);
    for (auto _ : state) {
        cone.Regenerate();
        benchmark::DoNotOptimize(cone.GetTriangleCount());
    }
    state.counters["triangles"] = cone.GetTriangleCount();
    state.SetItemsProcessed(state.iterations() * cone.GetTriangleCount());
}
BENCHMARK(BM_RebuildCone)->Args({16, 4})->Args({64, 64})->Args({256, 64})->Unit(benchmark::kMicrosecond);

} // namespace
