// An animated bezier path of 25 to 400 points (four shape keys 10 frames apart) evaluated at
// 10^5 times scattered over the animation: BM_BezierShapeKeys only blends the keys into the path's
// points; BM_BezierPathSetTime is the path's own evaluation, which also brings the cached length up
// to date (51 samples per segment). BM_PathKeys moves an object along a path of 10, 100 or 1,000 path
// keys (arc-length evaluation of one segment per time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CBezierTranslationKeyFrame.h"

namespace {

constexpr int kTimes = 100000;

std::vector<double> Times(double span) {
    std::vector<double> times(kTimes);
    for (int i = 0; i < kTimes; ++i)
        times[size_t(i)] = span * double((int64_t(i) * 7919) % kTimes) / kTimes;
    return times;
}

CBezierControlPoint* NewPoint(const CVector& p, const CVector& handle) {
    CBezierControlPoint* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetPosition(p);
    point->SetOutDirection(NormalizedOr(handle, CVector(1, 0, 0)));
    point->SetOutLength(handle.Length());
    point->SetInDirection(NormalizedOr(-handle, CVector(-1, 0, 0)));
    point->SetInLength(handle.Length());
    return point;
}

// A closed star-like outline whose points breathe from key to key.
CBezierPath* AnimatedPath(int points) {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    path->AddRef();
    for (int i = 0; i < points; ++i) {
        const double a = 2 * 3.141592653589793 * i / points, r = 10 + (i % 2);
        path->AddControlPoint(
            NewPoint({r * std::cos(a), r * std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}));
    }
    path->SetClosed(true);
    path->SetAnimateMode();
    for (int k = 1; k < 4; ++k) {
        path->SetTime(10.0 * k);
        for (int i = 0; i < points; ++i)
            path->MovePointBy(path->GetPoints()->PointAt(i), 0.1 * k * (i % 3), 0.2 * k);
    }
    path->ClearAnimateMode();
    return path;
}

void BM_BezierShapeKeys(benchmark::State& state) {
    CBezierPath* path = AnimatedPath(int(state.range(0)));
    const std::vector<double> times = Times(30);
    for (auto _ : state) {
        for (double t : times)
            path->GetKeys()->Evaluate(t, path->GetPoints());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
    path->Release();
}

void BM_BezierPathSetTime(benchmark::State& state) {
    CBezierPath* path = AnimatedPath(int(state.range(0)));
    const std::vector<double> times = Times(30);
    for (auto _ : state) {
        for (double t : times)
            path->SetTime(t);
        benchmark::DoNotOptimize(path->GetLength());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
    path->Release();
}

void BM_PathKeys(benchmark::State& state) {
    const int keys = int(state.range(0));
    CBezierTranslationKeyFrameList list;
    {
        KTUndoSuppressor suppress;
        for (int i = 0; i < keys; ++i) {
            CBezierTranslationKeyFrame* key = new CBezierTranslationKeyFrame;
            key->EnableUndo();
            key->SetTimes(10.0 * i);
            key->SetPosition({10.0 * i, 5.0 * (i % 2), 0});
            list.AddTail(key);
        }
        list.OnKeysChanged(); // smooth handles through the keys
    }
    const std::vector<double> times = Times(10.0 * keys);
    CVector out;
    for (auto _ : state) {
        for (double t : times)
            list.Evaluate(t, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
}

} // namespace

BENCHMARK(BM_BezierShapeKeys)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierPathSetTime)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PathKeys)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
