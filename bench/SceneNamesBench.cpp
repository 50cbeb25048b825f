// Export names of a scene whose objects all share one name (every name after the first is numbered,
// then drawn at random), and a clone's ray query against the places of its array.

#include <benchmark/benchmark.h>

#include "render/CTraceState.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

namespace {

void BM_MakeExportNames(benchmark::State& state) {
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    for (int i = 0; i < state.range(0); ++i) {
        auto* object = new C3DObject;
        object->EnableUndo();
        object->SetName("Box");
        scene->AddChild(object);
    }
    for (auto _ : state)
        scene->MakeExportNames(16, " .", nullptr);
    state.SetComplexityN(state.range(0));
    scene->Release();
}
BENCHMARK(BM_MakeExportNames)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A source answering every ray with a miss, so that every place of the array is tested.
class MissingSource : public C3DObject {
public:
    bool IntersectRay(CTraceState*, CTransform*) override { return false; }
};

void BM_CloneArrayRay(benchmark::State& state) {
    auto* source = new MissingSource;
    source->EnableUndo();
    source->AddRef();
    auto* clone = new KTCloneObject;
    clone->EnableUndo();
    clone->AddRef();
    clone->SetSource(source, nullptr);
    clone->SetArrayCountX(int(state.range(0)));
    clone->SetArrayCountY(int(state.range(0)));
    clone->SetArraySpacingX(1.0);
    clone->SetArraySpacingY(1.0);
    CTraceState hits(8, 8, nullptr);
    CRay* ray = hits.PushRay();
    ray->direction = CVector(0, 0, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(clone->IntersectRay(&hits, clone->GetTransform()));
    state.SetComplexityN((state.range(0) + 1) * (state.range(0) + 1));
    clone->Release();
    source->Release();
}
BENCHMARK(BM_CloneArrayRay)->Arg(3)->Arg(10)->Arg(30)->Complexity();

} // namespace
