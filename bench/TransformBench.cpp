// Evaluating 10^2, 10^3 and 10^4 transforms with 10 keys in every list at a time that moves through the
// animation as in playback; the figure is transforms evaluated per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/UndoManager.h"
#include "scene/CTransform.h"

namespace {

// Measures how fast keyed transforms are evaluated. Animated builds one transform with keys at
// times 0, 10, ... 90, and the benchmark then sets all of them to one shared time that advances in
// each pass. This constant sets both the number of keys and the time at which playback wraps.
constexpr int kKeys = 10;

std::unique_ptr<CTransform> Animated(int seed) {
    KTUndoSuppressor suppress;
    auto t = std::make_unique<CTransform>();
    for (int k = 0; k < kKeys; ++k) {
        // The setters below take no time argument, so the current time must be set first.
        t->SetTime(10.0 * k);
        // Varies the values between transforms and keys, from 0 to 0.6: seed 3 with k = 5 gives
        // 0.1. The z scale below therefore stays at 0.7 or more.
        const double s = 0.1 * ((seed + k) % 7);
        t->SetPosition(CVector(k + s, s - 1.0, 2.0 * s));
        t->SetPathPosition(CVector(s, k * 0.5, -s));
        t->RotateAboutAxis(15.0 + seed % 5, 1.0, s, 0.5);
        t->SetScale(CVector(1.0 + s, 1.0, 1.0 - 0.5 * s));
        t->SetShear(CVector(0.1 * s, 0.0, -0.1 * s));
    }
    return t;
}

void BM_TransformSetTime(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<CTransform>> transforms;
    transforms.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        transforms.push_back(Animated(i));
    double t = 0.0;
    for (auto _ : state) {
        t += 0.37;
        // Wraps past 100: step 270 reaches 99.9 and the next returns to 0. Times from 90 on lie
        // beyond the last key.
        if (t > 10.0 * kKeys)
            t = 0.0;
        for (const auto& transform : transforms)
            transform->SetTime(t);
        // Reading the first transform's matrix requires a count of at least 1.
        benchmark::DoNotOptimize(transforms.front()->matrix.m[3][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

} // namespace

BENCHMARK(BM_TransformSetTime)->Arg(100)->Arg(1000)->Arg(10000);
