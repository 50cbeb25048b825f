// The object block of copy and cut: a group of n children below another group (so that the copy stores
// it in world placement) with the scene's 100 materials, written into a memory file, and the block read
// back into a fresh object and material list.

#include "app/AppClipboard.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "scene/C3DObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Holds one reference on the scene and drops it in the destructor. The copied pointer is only a
// way into the tree and must not be used after that. Don't copy a Tree, as each copy would release
// the scene again.
struct Tree {
    explicit Tree(int children) {
        // Stays in force to the end of the constructor, so building the tree records no undo
        // steps.
        KTUndoSuppressor suppress;
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        auto* outer = new C3DObject;
        outer->EnableUndo();
        scene->AddChild(outer);
        // An offset on the outer group makes the world placement of the copied group differ from
        // its local one.
        outer->SetPathPosition(CVector(1, 2, 3));
        copied = new C3DObject;
        copied->EnableUndo();
        outer->AddChild(copied);
        for (int i = 0; i < children; ++i) {
            auto* child = new C3DObject;
            child->EnableUndo();
            // Each child gets its own name and position, so no two are stored with identical data.
            child->SetName(("child " + std::to_string(i)).c_str());
            child->SetPathPosition(CVector(i * 0.01, 0, 0));
            copied->AddChild(child);
        }
        for (int i = 0; i < 100; ++i) {
            auto* material = new CMaterial;
            material->EnableUndo();
            material->SetName(("material " + std::to_string(i)).c_str());
            scene->AddMaterial(material);
        }
    }
    ~Tree() { scene->Release(); }
    CSceneObject* scene = nullptr;
    C3DObject* copied = nullptr;
};

void BM_CopyObjectBlock(benchmark::State& state) {
    Tree tree(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        // The vector is created anew in each iteration, so its allocation is part of the measured
        // copy.
        const std::vector<uint8_t> block = BuildObjectBlock(tree.copied, tree.scene->GetMaterialList());
        bytes = block.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["block bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyObjectBlock)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadObjectBlock(benchmark::State& state) {
    Tree tree(int(state.range(0)));
    // Built once before the loop, leaving only the reading to be timed.
    const std::vector<uint8_t> block = BuildObjectBlock(tree.copied, tree.scene->GetMaterialList());
    for (auto _ : state) {
        KTUndoSuppressor suppress;
        // A new list each time, so materials from one round can't be found by the next. It is
        // declared before the object is read and outlives it, since the object is deleted within
        // the same iteration.
        CMaterialList materials(10);
        C3DObject* object = ReadObjectBlock(block.data(), block.size(), materials);
        benchmark::DoNotOptimize(object);
        // The caller owns the object read back. Its deletion falls within the timed part.
        delete object;
    }
    state.counters["block bytes"] = double(block.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_ReadObjectBlock)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
