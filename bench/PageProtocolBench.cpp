// One edit of a settings page through the page edit protocol (the undo step with the setter, the
// object's rebuild, the scene root's bounds and the document's notification) on a sphere in a scene of
// n objects: every spin step of a drag repeats it.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "pages/KTPageProtocol.h"
#include "scene/CSceneObject.h"

#include "bench/PageBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchsupport::Application;

void BM_PageProtocolEdit(benchmark::State& state) {
    Application();
    auto doc = std::make_unique<CAppDoc>();
    doc->BuildScene();
    UndoManager::Install(&doc->GetUndoStack(), &doc->GetRedoStack(), doc->GetUndoStepCounter());
    CSphereObject* sphere = nullptr;
    {
        KTUndoSuppressor suppress;
        for (int64_t i = 1; i < state.range(0); ++i) {
            auto* cube = new CCubeObject;
            cube->EnableUndo();
            doc->GetScene()->AddChild(cube);
            cube->SetPathPosition(CVector(double(i % 100), double(i / 100), 0.0));
            cube->Regenerate();
        }
        sphere = new CSphereObject;
        sphere->EnableUndo();
        doc->GetScene()->AddChild(sphere);
        sphere->Regenerate();
        doc->GetScene()->UpdateBounds();
    }
    KTChangeListener listener;
    KTValueEdit value;
    value.undoStringId = 0;
    value.rebuild = true;
    value.get = [sphere] { return sphere->GetRadius(); };
    value.set = [sphere](double v) { sphere->SetRadius(v); };
    const KTPageEditContext page{&listener, 0x1, sphere, doc.get()};
    int64_t edits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApplyEditedValue(value, page, (edits & 1) != 0 ? 1.0 : 1.5));
        if (++edits % 256 == 0) {
            state.PauseTiming();
            doc->GetUndoStack().RemoveAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    doc->GetUndoStack().RemoveAll();
    UndoManager::Reset();
}
BENCHMARK(BM_PageProtocolEdit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
