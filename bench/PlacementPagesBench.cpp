// One spin step of the position page and of the rotation page (the setter, the scene root's bounds and
// the document's notification or its refresh after a rotation) on a sphere in scenes of n objects, and
// one step of the general page's array count on a clone of n copies.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTPageProtocol.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include "bench/PageBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchsupport::Application;

// A document whose scene holds n - 1 cubes on a grid and a sphere (returned).
CSphereObject* BuildScene(CAppDoc& doc, int64_t n) {
    doc.BuildScene();
    UndoManager::Install(&doc.GetUndoStack(), &doc.GetRedoStack(), doc.GetUndoStepCounter());
    KTUndoSuppressor suppress;
    for (int64_t i = 1; i < n; ++i) {
        auto* cube = new CCubeObject;
        cube->EnableUndo();
        doc.GetScene()->AddChild(cube);
        cube->SetPathPosition(CVector(double(i % 100), double(i / 100), 0.0));
        cube->Regenerate();
    }
    auto* sphere = new CSphereObject;
    sphere->EnableUndo();
    doc.GetScene()->AddChild(sphere);
    sphere->Regenerate();
    sphere->SetTime(0.0);
    doc.GetScene()->UpdateBounds();
    return sphere;
}

// Runs the step, emptying the undo stack now and then outside the timing.
template <class Step> void RunSteps(benchmark::State& state, CAppDoc& doc, Step step) {
    int64_t steps = 0;
    for (auto _ : state) {
        step(steps);
        if (++steps % 256 == 0) {
            state.PauseTiming();
            doc.GetUndoStack().RemoveAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    doc.GetUndoStack().RemoveAll();
    UndoManager::Reset();
}

void BM_PositionSpinStep(benchmark::State& state) {
    Application();
    auto doc = std::make_unique<CAppDoc>();
    CSphereObject* sphere = BuildScene(*doc, state.range(0));
    KTOriginPivotControls points;
    KTOriginPivotControls::Binding binding;
    binding.undoStringId = 6052;
    const KTValueEdit value = points.Value(0, sphere, binding);
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, sphere, doc.get()};
    RunSteps(state, *doc, [&](int64_t step) {
        benchmark::DoNotOptimize(ApplyEditedValue(value, page, double(step % 100) / 100.0 + 0.01));
    });
}
BENCHMARK(BM_PositionSpinStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RotationSpinStep(benchmark::State& state) {
    Application();
    auto doc = std::make_unique<CAppDoc>();
    CSphereObject* sphere = BuildScene(*doc, state.range(0));
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, sphere, doc.get()};
    RunSteps(state, *doc, [&](int64_t) {
        sphere->RotateAboutLocalAxis(1.0, CVector(0.0, 1.0, 0.0));
        FinishTransformEdit(page);
    });
}
BENCHMARK(BM_RotationSpinStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ArrayCountStep(benchmark::State& state) {
    Application();
    auto doc = std::make_unique<CAppDoc>();
    CSphereObject* sphere = BuildScene(*doc, 1);
    doc->SelectObject(sphere);
    auto* settings = new KTCloneArraySettings;
    settings->countX = int32_t(state.range(0)) - 1;
    settings->spacingX = 1.5;
    auto* clone = dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(settings, true));
    if (clone == nullptr) {
        state.SkipWithError("no clone");
        return;
    }
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, clone, doc.get()};
    KTValueEdit value;
    value.variant = KTValueVariant::kWholeNumber;
    value.undoStringId = 6147;
    value.set = [clone](double v) { clone->SetArrayCountX(int(v)); };
    const double copies = double(state.range(0));
    RunSteps(state, *doc, [&](int64_t step) {
        // Between n and n - 1 copies beside the clone's own place.
        benchmark::DoNotOptimize(ApplyEditedValue(value, page, (step & 1) != 0 ? copies - 1 : copies - 2));
    });
}
BENCHMARK(BM_ArrayCountStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
