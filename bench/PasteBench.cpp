// Pasting an object block of a mesh of 10^4 triangles into scenes of 10^2, 10^3 and 10^4 objects: the
// block read, the insertion (the scene's surface count, the materials relinked, names made unique) and
// its undo step. The pasted object is taken out again between iterations, untimed.

#include <benchmark/benchmark.h>


#include <string>
#include <vector>

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "scene/CSceneObject.h"

namespace {

std::vector<uint8_t> MeshBlock(int triangles) {
    KTUndoSuppressor quiet;
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    mesh->AddRef();
    mesh->SetName("Pasted");
    for (int i = 0; i < triangles; ++i) {
        const float x = float(i % 100), y = float(i / 100);
        const int a = mesh->AddVertex(CSVector(x, y, 0));
        const int b = mesh->AddVertex(CSVector(x + 0.5f, y, 0));
        const int c = mesh->AddVertex(CSVector(x, y + 0.5f, 0.25f));
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = a;
        t.vertices[1] = b;
        t.vertices[2] = c;
    }
    KTMemoryFile file;
    {
        KTArchive ar(&file, KTArchive::store, 4096);
        mesh->WriteObjectFile(ar);
        ar.Close();
    }
    mesh->Release();
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

void BM_PasteIntoScene(benchmark::State& state) {
    // The document takes its settings from the application object; nothing else of it runs.
    if (wxApp::GetInstance() == nullptr)
        wxApp::SetInstance(new CKalvo3DApp);
    const std::vector<uint8_t> block = MeshBlock(10000);
    CAppDoc doc;
    doc.BuildScene();
    CSceneObject* scene = doc.GetScene();
    KTUndoRecordList undo(1024), redo(1024);
    int32_t counter = 0;
    UndoManager::Install(&undo, &redo, &counter);
    {
        KTUndoSuppressor quiet;
        for (int i = 0; i < state.range(0); ++i) {
            auto* cube = new CCubeObject;
            cube->EnableUndo();
            cube->Regenerate();
            cube->SetName(("Box " + std::to_string(i)).c_str());
            scene->AddObject(cube, false, false, false);
        }
    }
    doc.SetFirstInsertionFlag(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.PasteObjectBlock(block.data(), block.size()));
        state.PauseTiming();
        doc.ClearSelection(false);
        {
            KTUndoSuppressor quiet;
            scene->RemoveChild(scene->GetChildAt(scene->GetChildCount() - 1), 1);
        }
        undo.RemoveAll();
        redo.RemoveAll();
        state.ResumeTiming();
    }
    UndoManager::Reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PasteIntoScene)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
