// The modeler's preview of a primitive tool's page: one RefreshPreview after a changed setting (the
// primitive regenerated in the private scene and its bounds updated; no window, so no paint) of the
// sphere, the torus and the box at 8, 32 and 64 segments (64 × 64 × 64 for the box).

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "modeler/KTPreviewViewportController.h"

namespace {

template <class Object, class Setup> void RunPreview(benchmark::State& state, Setup setup) {
    KTPreviewViewportController controller;
    auto* object = new Object;
    object->EnableUndo();
    object->AddRef();
    {
        KTUndoSuppressor quiet;
        setup(*object, int(state.range(0)));
        object->Regenerate();
    }
    controller.SetMesh(object);
    for (auto _ : state)
        controller.RefreshPreview();
    state.counters["triangles"] = double(object->GetTriangleCount());
    controller.SetMesh(nullptr);
    object->Release();
}

void BM_PreviewSphere(benchmark::State& state) {
    RunPreview<CSphereObject>(state, [](CSphereObject& s, int n) {
        s.SetRadius(0.5);
        s.SetSegments(n);
        s.SetRings(n);
    });
}

void BM_PreviewTorus(benchmark::State& state) {
    RunPreview<CTorusObject>(state, [](CTorusObject& t, int n) {
        t.SetRingSegments(n);
        t.SetTubeSegments(n);
    });
}

void BM_PreviewBox(benchmark::State& state) {
    RunPreview<CCubeObject>(state, [](CCubeObject& b, int n) {
        b.SetWidthSegments(n);
        b.SetHeightSegments(n);
        b.SetDepthSegments(n);
    });
}

} // namespace

BENCHMARK(BM_PreviewSphere)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTorus)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBox)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
