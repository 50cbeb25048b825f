// Evaluating key-frame lists of 1 to 1,000 keys at 10^5 times spread over the animation and beyond
// its ends. The bracketing is a binary search over the list's key index, so the cost per evaluation
// grows with log(keys); BM_KeyFrameWalk brackets the same list by walking it from the first key.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

namespace {

constexpr int kTimes = 100000;

template <class List, class Key, class Value> void Fill(List& list, int keys, Value (*valueAt)(int)) {
    for (int i = 0; i < keys; ++i) {
        Key* key = new Key(valueAt(i));
        key->SetTimes(10.0 * i);
        key->EnableUndo();
        list.AddTail(key);
    }
}

CVector Wave(int i) {
    return CVector(i, (i % 3) - 1.0, (i % 7) * 0.5);
}

CQuaternion Spin(int i) {
    return CQuaternion(0.3 * i, CVector(1, (i % 5) - 2.0, 0.5));
}

// Times over the whole span and 10 beyond either end: in a scattered order, or ascending as in playback.
std::vector<double> Times(int keys, bool inOrder = false) {
    std::vector<double> times(kTimes);
    const double span = 10.0 * keys + 20.0;
    for (int i = 0; i < kTimes; ++i)
        times[size_t(i)] = -10.0 + span * double(inOrder ? i : (int64_t(i) * 7919) % kTimes) / kTimes;
    return times;
}

template <class List, class Key, class Value>
void Evaluate(benchmark::State& state, Value (*valueAt)(int), bool inOrder = false) {
    const int keys = int(state.range(0));
    List list;
    Fill<List, Key>(list, keys, valueAt);
    const std::vector<double> times = Times(keys, inOrder);
    Value out{};
    for (auto _ : state) {
        for (double t : times)
            list.Evaluate(t, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
}

void BM_VectorKeys(benchmark::State& state) {
    Evaluate<CVectorKeyFrameList, CVectorKeyFrame>(state, &Wave);
}
void BM_VectorKeysInOrder(benchmark::State& state) {
    Evaluate<CVectorKeyFrameList, CVectorKeyFrame>(state, &Wave, true);
}
void BM_TranslationKeys(benchmark::State& state) {
    Evaluate<CTranslationKeyFrameList, CTranslationKeyFrame>(state, &Wave);
}
void BM_RotationKeys(benchmark::State& state) {
    Evaluate<CRotationKeyFrameList, CRotationKeyFrame>(state, &Spin);
}

// The bracketing walk from the first key, for comparison.
void BM_KeyFrameWalk(benchmark::State& state) {
    const int keys = int(state.range(0));
    CVectorKeyFrameList list;
    Fill<CVectorKeyFrameList, CVectorKeyFrame>(list, keys, &Wave);
    const std::vector<double> times = Times(keys);
    const KTKeyFrame* found = nullptr;
    for (auto _ : state) {
        for (double t : times) {
            const double ft = float(t);
            found = list.GetLastKey();
            for (KTPosition pos = list.GetHeadPosition(); pos;) {
                const KTKeyFrame* key = static_cast<const KTKeyFrame*>(list.GetNext(pos));
                if (key->GetStartTime() >= ft) {
                    found = key;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
}

} // namespace

BENCHMARK(BM_VectorKeys)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorKeysInOrder)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslationKeys)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationKeys)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyFrameWalk)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
