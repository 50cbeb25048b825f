// The selection of a scene document: select all and clearing the selection (which dissolves the
// temporary group) over n objects, and an array of n clones built from one clone.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include "bench/PageBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchsupport::Application;

// A document with its own undo stacks installed and n cubes in its scene.
std::unique_ptr<CAppDoc> Document(int64_t n) {
    Application();
    auto doc = std::make_unique<CAppDoc>();
    doc->BuildScene();
    UndoManager::Install(&doc->GetUndoStack(), &doc->GetRedoStack(), doc->GetUndoStepCounter());
    KTUndoSuppressor suppress;
    for (int64_t i = 0; i < n; ++i) {
        auto* cube = new CCubeObject;
        cube->EnableUndo();
        doc->GetScene()->AddChild(cube);
        cube->SetPathPosition(CVector(double(i % 100), double(i / 100), 0.0));
    }
    return doc;
}

void SelectAll(CAppDoc& doc) {
    wxCommandEvent selectAll(wxEVT_MENU, cmd::kSelectAll);
    doc.ProcessEvent(selectAll);
}

void BM_SelectAll(benchmark::State& state) {
    std::unique_ptr<CAppDoc> doc = Document(state.range(0));
    for (auto _ : state) {
        SelectAll(*doc);
        benchmark::DoNotOptimize(doc->GetSelectedObject());
        // Undone, the scene holds its objects as before.
        state.PauseTiming();
        UndoManager::Undo();
        doc->GetRedoStack().RemoveAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    UndoManager::Reset();
}
BENCHMARK(BM_SelectAll)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Clearing the selection of the whole scene: the temporary group gives every object back.
void BM_ClearSelection(benchmark::State& state) {
    std::unique_ptr<CAppDoc> doc = Document(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        SelectAll(*doc);
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->ClearSelection(0));
        state.PauseTiming();
        doc->GetUndoStack().RemoveAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    UndoManager::Reset();
}
BENCHMARK(BM_ClearSelection)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BuildArray(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CAppDoc> doc = Document(1);
        doc->SelectObject(doc->GetScene()->GetChildAt(0), 1, 0);
        // A grid of n places, the selected clone's included: counts (9, 9, n / 100 - 1), n a multiple of 100.
        auto* settings = new KTCloneArraySettings{9, 9, int32_t(n / 100 - 1), 1.0, 1.0, 1.0};
        doc->DuplicateAsClone(settings, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->BuildArray());
        state.PauseTiming();
        UndoManager::Reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildArray)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
