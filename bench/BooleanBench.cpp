// Union of two overlapping latitude-longitude spheres of n triangles each, through the polygon sets
// and BSP trees (fill, classify both ways, merge with T-junction corners, write triangles).

#include <benchmark/benchmark.h>

#include "tests/geometry/BOPTestSupport.h"

namespace {

// The union of a and b in each iteration, with the triangle counts of an input and of the result.
void RunUnions(benchmark::State& state, const TestMesh& a, const TestMesh& b) {
    size_t triangles = 0;
    for (auto _ : state) {
        KTBOPOutput out;
        RunBoolean(1, &a, &b, out);
        triangles = out.triangles.size();
    }
    state.counters["input triangles"] = static_cast<double>(a.triangles.size());
    state.counters["output triangles"] = static_cast<double>(triangles);
}

void BM_BooleanSphereUnion(benchmark::State& state) {
    // 2 * segments * (rings - 1) triangles with rings - 1 = segments / 2.
    const int segments = static_cast<int>(state.range(0));
    RunUnions(state, Sphere({0, 0, 0}, 1, segments, segments / 2 + 1),
              Sphere({0.5, 0.3, 0.2}, 1, segments, segments / 2 + 1));
}
BENCHMARK(BM_BooleanSphereUnion)->Arg(30)->Arg(32)->Arg(56)->Arg(100)->Unit(benchmark::kMillisecond);

// Union of two grid slabs offset by a third of a square in x and y: every top square of one overlaps
// four of the other's in the shared top plane, and the bottoms likewise.
void BM_BooleanCoplanarGrids(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunUnions(state, GridSlab(n, 0, 0), GridSlab(n, 1.0 / (3 * n), 1.0 / (3 * n)));
}
BENCHMARK(BM_BooleanCoplanarGrids)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
