// Pattern evaluations per second: noise, six-octave turbulence, and the marble, granite and brick
// patterns through the whole pipeline (modulators, raw value, frequency, wave shaper), in double and
// single precision. Evaluation allocates nothing (checked by the materials tests).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "materials/patterns/Noise.h"
#include "materials/patterns/ProceduralPatterns.h"

namespace {

// Measures single evaluations of noise, turbulence and three patterns, each in a double and a
// float variant. Every benchmark builds what it evaluates and hands Run a lambda that picks the
// double or the float form of a point. Run draws both forms from one shared point set, so the two
// precisions are compared on the same positions.
struct NoiseTables {
    NoiseTables() { InitNoiseTables(); }
};

const std::vector<CVector>& Points() {
    // Local statics are initialised once, in order, on the first call. Run calls this before its
    // loop, so the tables are ready before the first evaluation and their setup is not timed.
    static const NoiseTables tables;
    static const std::vector<CVector> points = [] {
        // The fixed seed repeats the same points from run to run.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> d(-50, 50);
        std::vector<CVector> out(1024);
        for (CVector& p : out)
            p.Set(d(rng), d(rng), d(rng));
        return out;
    }();
    return points;
}

// The caller takes over the new object: the turbulence benchmarks hold it in a unique_ptr, the
// marble ones pass it to the pattern's modulators.
CNoiseModulator* SixOctaves() {
    auto* noise = new CNoiseModulator;
    noise->octaves = 6;
    noise->lambda = 2;
    noise->omega = 0.5f;
    return noise;
}

template <class F> void Run(benchmark::State& state, F evaluate) {
    const std::vector<CVector>& points = Points();
    // Converted ahead of the loop, so the narrowing to float is not part of the timing.
    std::vector<CSVector> floats;
    for (const CVector& p : points)
        floats.push_back({float(p.x), float(p.y), float(p.z)});
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and relies on exactly 1024 points, a power
        // of two: i = 1024 gives k = 0 again.
        const size_t k = i++ & 1023;
        benchmark::DoNotOptimize(evaluate(points[k], floats[k]));
    }
    // One item is one evaluation, so the reported items per second are evaluations per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Noise(benchmark::State& state) {
    Run(state, [](const CVector& p, const CSVector&) { return Noise(p); });
}
void BM_NoiseF(benchmark::State& state) {
    Run(state, [](const CVector&, const CSVector& f) { return NoiseF(f); });
}
void BM_Turbulence6(benchmark::State& state) {
    std::unique_ptr<CNoiseModulator> noise(SixOctaves());
    Run(state, [&](const CVector& p, const CSVector&) { return noise->Turbulence(p); });
}
void BM_Turbulence6F(benchmark::State& state) {
    std::unique_ptr<CNoiseModulator> noise(SixOctaves());
    Run(state, [&](const CVector&, const CSVector& f) { return noise->TurbulenceF(f); });
}
void BM_Marble(benchmark::State& state) {
    CMarblePattern marble;
    marble.modulators.AddNoiseModulator(SixOctaves());
    Run(state, [&](const CVector& p, const CSVector&) { return marble.Evaluate(p); });
}
void BM_MarbleF(benchmark::State& state) {
    CMarblePattern marble;
    marble.modulators.AddNoiseModulator(SixOctaves());
    Run(state, [&](const CVector&, const CSVector& f) { return marble.EvaluateF(f); });
}
// No modulator is added here, unlike marble, so the pattern runs just as its constructor leaves
// it.
void BM_Granite(benchmark::State& state) {
    CGranitePattern granite;
    Run(state, [&](const CVector& p, const CSVector&) { return granite.Evaluate(p); });
}
void BM_GraniteF(benchmark::State& state) {
    CGranitePattern granite;
    Run(state, [&](const CVector&, const CSVector& f) { return granite.EvaluateF(f); });
}
void BM_Brick(benchmark::State& state) {
    CBrickPattern brick;
    Run(state, [&](const CVector& p, const CSVector&) { return brick.Evaluate(p); });
}
void BM_BrickF(benchmark::State& state) {
    CBrickPattern brick;
    Run(state, [&](const CVector&, const CSVector& f) { return brick.EvaluateF(f); });
}

} // namespace

BENCHMARK(BM_Noise);
BENCHMARK(BM_NoiseF);
BENCHMARK(BM_Turbulence6);
BENCHMARK(BM_Turbulence6F);
BENCHMARK(BM_Marble);
BENCHMARK(BM_MarbleF);
BENCHMARK(BM_Granite);
BENCHMARK(BM_GraniteF);
BENCHMARK(BM_Brick);
BENCHMARK(BM_BrickF);
