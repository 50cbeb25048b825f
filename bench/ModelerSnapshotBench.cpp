// The modeler's undo of a mesh command and one fit step of a primitive generator, on open grids of
// about 10^3, 10^4 and 6·10^4 triangles edited by a modeler: BM_ModelerSnapshotAndUndo records one
// command step with the mesh's snapshot and undoes it; BM_GeneratorFitStep moves and scales a mesh
// held by the sphere tool onto a dragged box that changes every iteration.

#include <benchmark/benchmark.h>

#include "bench/ModelerGridSupport.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerTool.h"
#include "scene/CSceneObject.h"

namespace {

const int kGrids[3][2] = {{25, 20}, {100, 50}, {300, 100}};

struct Editing {
    explicit Editing(int grid) {
        UndoManager::Install(&undo, &redo, &steps);
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        mesh = benchsupport::NewModelerGrid(kGrids[grid][0], kGrids[grid][1]);
        scene->AddChild(mesh);
        modeler.Attach(scene, mesh);
    }
    ~Editing() {
        modeler.EndEdit();
        undo.RemoveAll();
        redo.RemoveAll();
        UndoManager::Reset();
        scene->Release();
    }
    KTUndoRecordList undo{1024};
    KTUndoRecordList redo{1024};
    int32_t steps = 0;
    CSceneObject* scene = nullptr;
    CMeshObject* mesh = nullptr;
    KTModeler modeler;
};

void BM_ModelerSnapshotAndUndo(benchmark::State& state) {
    Editing edit(int(state.range(0)));
    for (auto _ : state) {
        BeginUndoStepById(21623, &edit.modeler);
        edit.mesh->SaveUndoSnapshot(21623);
        UndoManager::EndStep();
        edit.modeler.Undo();
        state.PauseTiming();
        edit.redo.RemoveAll();
        state.ResumeTiming();
    }
    state.counters["triangles"] = edit.mesh->GetTriangleCount();
}
BENCHMARK(BM_ModelerSnapshotAndUndo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_GeneratorFitStep(benchmark::State& state) {
    Editing edit(int(state.range(0)));
    for (int i = 0; i < edit.mesh->GetVertexCount(); ++i)
        edit.mesh->SetVertexFlag(i, true, 0x2);
    auto* tool = static_cast<KTModelerToolMeshGenerator*>(edit.modeler.GetTool(KTModeler::kSphere));
    tool->m_generatedMesh = edit.mesh;
    tool->m_planeMask = CSVector(1, 1, 0);
    tool->m_depthWeights = CSVector(1, 1, 0);
    int k = 0;
    for (auto _ : state) {
        const float s = 1.0f + float(k++ % 7) * 0.25f;
        tool->m_boxMin = CSVector(-s, -1.0f, 0.0f);
        tool->m_boxMax = CSVector(s, 2.0f, 0.0f);
        tool->m_targetCentre = CSVector(0.0f, 0.5f * s, 0.0f);
        tool->FitShape(nullptr);
    }
    tool->m_generatedMesh = nullptr;
    state.counters["triangles"] = edit.mesh->GetTriangleCount();
}
BENCHMARK(BM_GeneratorFitStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
