// Appending to a KTPtrArray with the archive's fixed grow-by of 64 and with the automatic step,
// against std::vector: the per-element cost should stay flat as the array grows.

#include "foundation/KTPtrArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void AppendAll(benchmark::State& state, int growBy) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        KTPtrArray array;
        array.SetSize(0, growBy);
        for (int i = 0; i < n; ++i)
            array.Add(reinterpret_cast<void*>(uintptr_t(i)));
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KTPtrArrayAddGrowBy64(benchmark::State& state) {
    AppendAll(state, 64);
}
void BM_KTPtrArrayAddAutomatic(benchmark::State& state) {
    AppendAll(state, 0);
}

void BM_StdVectorPushBack(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<void*> array;
        for (int i = 0; i < n; ++i)
            array.push_back(reinterpret_cast<void*>(uintptr_t(i)));
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_KTPtrArrayAddGrowBy64)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_KTPtrArrayAddAutomatic)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_StdVectorPushBack)->Range(1 << 10, 1 << 20);
