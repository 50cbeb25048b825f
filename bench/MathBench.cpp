// Polynomial solves, matrix products, inverses and decompositions, fixed-point trigonometry.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/FixedMath.h"
#include "foundation/PolynomialSolver.h"

namespace {

// Quartics (highest coefficient first) with four real roots in -10 ... 10, or, for every other
// one, a complex pair as well.
std::vector<std::vector<double>> MakeQuartics(int count, int order = 4) {
    // The fixed seed makes each call with the same count and order return the same polynomials, so
    // the quartic and Sturm benchmarks below run on identical input.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(-10, 10);
    std::vector<std::vector<double>> out;
    for (int i = 0; i < count; ++i) {
        std::vector<double> c{1.0};
        for (int k = 0; k < order; ++k) {
            // For even i each root comes straight from the generator. For odd i only the first two
            // do; the rest are made positive, between 0.1 and 10.1.
            const double r = k < 2 || i % 2 == 0 ? d(rng) : std::fabs(d(rng)) + 0.1;
            c.push_back(0.0);
            // Multiplies the polynomial in place by (x - r). It runs from the end down because
            // c[j] needs the old c[j - 1]. With c = {1, -2} and r = 3, the appended zero gives {1,
            // -2, 0}, then c[2] = 0 + 6 and c[1] = -2 - 3, so the result is {1, -5, 6}.
            for (size_t j = c.size() - 1; j > 0; --j)
                c[j] -= r * c[j - 1];
        }
        if (i % 2 == 1)
            c.back() += 50.0; // lift the curve: some roots become complex
        out.push_back(c);
    }
    return out;
}

void BM_SolveQuartic(benchmark::State& state) {
    const auto polys = MakeQuartics(1024);
    double roots[4];
    size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the inputs without a division. It works because 1024 is a power
        // of two, so it must change together with the count passed to MakeQuartics.
        benchmark::DoNotOptimize(SolveQuartic(polys[i++ & 1023].data(), roots));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveQuartic);

void BM_SturmSolveQuartic(benchmark::State& state) {
    const auto polys = MakeQuartics(1024);
    double roots[4];
    size_t i = 0;
    for (auto _ : state) {
        // The interval -20 to 20 leaves a margin around the roots that MakeQuartics draws, which
        // lie between -10 and 10.1 before the odd polynomials are lifted.
        benchmark::DoNotOptimize(SturmSolveInInterval(4, polys[i++ & 1023].data(), roots, -20, 20));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SturmSolveQuartic);

void BM_SturmSolveOrder(benchmark::State& state) {
    const int order = int(state.range(0));
    const auto polys = MakeQuartics(256, order);
    // Sized for the highest order supported, so an Arg added below must not exceed
    // kMaxPolynomialOrder.
    double roots[kMaxPolynomialOrder];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SturmSolveInInterval(order, polys[i++ & 255].data(), roots, -20, 20));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SturmSolveOrder)->Arg(8)->Arg(12);

CMatrix RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-2, 2);
    CMatrix m;
    for (auto& row : m.m)
        for (double& e : row)
            e = d(rng);
    return m;
}

void BM_MatrixMultiply(benchmark::State& state) {
    std::mt19937 rng(1);
    const CMatrix a = RandomMatrix(rng), b = RandomMatrix(rng);
    CMatrix r;
    for (auto _ : state) {
        a.Multiply(b, r);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInvert(benchmark::State& state) {
    std::mt19937 rng(2);
    const CMatrix a = RandomMatrix(rng);
    for (auto _ : state) {
        // Each iteration inverts a fresh copy, so the input is the same every time. The copy is
        // inside the timed loop and counts in the result.
        CMatrix m = a;
        benchmark::DoNotOptimize(m.Invert());
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixInvert);

void BM_MatrixDecompose(benchmark::State& state) {
    CMatrix s, r, t;
    s.SetScale(1.5, 2, 0.5);
    r.SetRotation(CVector(1, 2, 3), 40);
    t.SetTranslation(CVector(4, 5, 6));
    // Composed once before the loop, so that the three products stay out of the timing. Scale,
    // rotation and translation are all non-trivial, which gives Decompose something to find in
    // each part.
    const CMatrix m = s * r * t;
    CQuaternion q;
    CVector tr, sc, sh;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Decompose(q, tr, sc, sh));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixDecompose);

void BM_TransformSPoints(benchmark::State& state) {
    // The output is allocated up front with one element per input point, as the transform writes
    // through a bare pointer and count.
    std::vector<CSVector> pts(size_t(state.range(0)), CSVector(1, 2, 3)), out(pts.size());
    CMatrix m;
    m.SetRotation(CVector(0, 1, 1), 30);
    for (auto _ : state) {
        m.TransformSPointsTo(pts.data(), out.data(), int(pts.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformSPoints)->Arg(1024);

void BM_FixedSinCos(benchmark::State& state) {
    int32_t a = 0;
    for (auto _ : state) {
        // Adding the two results lets a single DoNotOptimize keep both calls alive.
        benchmark::DoNotOptimize(FixedSin(a, 16, 16) + FixedCos(a, 16, 16));
        a += 0x12345;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedSinCos);

void BM_FixedAtan2(benchmark::State& state) {
    // The start values and steps move the argument through three quadrants: y turns positive after
    // 136 steps (-5000 + 136 * 37 = 32) and x negative after 273 (3000 - 273 * 11 = -3).
    int32_t y = -5000, x = 3000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FixedAtan2(y, x, 16, 16));
        y += 37;
        x -= 11;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedAtan2);

} // namespace
