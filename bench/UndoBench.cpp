// Recording, undoing and redoing steps: records live in pre-built nodes recycled through a free list,
// so the cost per record should stay flat as steps grow.

#include "foundation/KTUndoObjectUndoList.h"
#include "foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BenchThing : public KTUndoObject {
public:
    void Set(int value) {
        RecordInt(m_value, 1, nullptr, true);
        m_value = value;
        NotifyChange(1);
    }
    void ApplyUndo(KTUndoData* record) override { Set(record->GetInt()); }
    void ApplyRedo(KTUndoData* record) override { Set(record->GetInt()); }

private:
    int m_value = 0;
};

struct Stacks {
    Stacks() { UndoManager::Install(&undo, &redo, &step); }
    ~Stacks() {
        undo.RemoveAll();
        redo.RemoveAll();
        UndoManager::Reset();
    }
    KTUndoRecordList undo{1024};
    KTUndoRecordList redo{1024};
    int32_t step = 0;
};

std::vector<std::unique_ptr<BenchThing>> MakeThings(int n) {
    std::vector<std::unique_ptr<BenchThing>> things;
    for (int i = 0; i < n; ++i) {
        things.push_back(std::make_unique<BenchThing>());
        things.back()->EnableUndo();
        things.back()->AddRef(); // held by the vector, never released to 0
    }
    return things;
}

// One step in which n objects each record a change; the step is dropped again.
void BM_UndoRecordStep(benchmark::State& state) {
    const int n = int(state.range(0));
    auto things = MakeThings(n); // outlives the records that name them
    Stacks stacks;
    int value = 0;
    for (auto _ : state) {
        UndoManager::BeginStep("edit");
        ++value;
        for (auto& thing : things)
            thing->Set(value);
        UndoManager::EndStep();
        UndoManager::DiscardUndoStep();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoRecordStep)->Arg(1000)->Arg(100000);

// Undo then redo of a step of n records.
void BM_UndoRedoStep(benchmark::State& state) {
    const int n = int(state.range(0));
    auto things = MakeThings(n); // outlives the records that name them
    Stacks stacks;
    UndoManager::BeginStep("edit");
    for (auto& thing : things)
        thing->Set(1);
    UndoManager::EndStep();
    for (auto _ : state) {
        UndoManager::Undo();
        UndoManager::Redo();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_UndoRedoStep)->Arg(1000)->Arg(100000);

// n elements appended to an undoable list in one step, then the step undone.
void BM_UndoListAppendAndUndo(benchmark::State& state) {
    const int n = int(state.range(0));
    auto things = MakeThings(n); // outlives the records that name them
    Stacks stacks;
    KTUndoObjectUndoList list(1024);
    for (auto _ : state) {
        UndoManager::BeginStep("append");
        for (auto& thing : things)
            list.AddTail(thing.get());
        UndoManager::EndStep();
        UndoManager::Undo();
        UndoManager::ClearRedoStack();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoListAppendAndUndo)->Arg(1000)->Arg(100000);

} // namespace
