// The modeler's undo of a mesh command and one fit step of a primitive generator, on open grids of
// about 10^3, 10^4 and 6·10^4 triangles edited by a modeler: BM_ModelerSnapshotAndUndo records one
// command step with the mesh's snapshot and undoes it; BM_GeneratorFitStep moves and scales a mesh
// held by the sphere tool onto a dragged box that changes every iteration.

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerTool.h"
#include "scene/CSceneObject.h"

namespace {

const int kGrids[3][2] = {{25, 20}, {100, 50}, {300, 100}};

CMeshObject* NewGrid(int n, int m) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    KTUndoSuppressor quiet;
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh->GetSurfaces()->SetAtGrow(0, surface);
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddVertex(CSVector(float(i), float(j), 0.0f));
    auto corner = [&](int i, int j) { return uint16_t(j * (n + 1) + i); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t q[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            for (int h = 0; h < 2; ++h) {
                KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
                t.vertices[0] = q[0];
                t.vertices[1] = q[1 + h];
                t.vertices[2] = q[2 + h];
            }
        }
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

struct Editing {
    explicit Editing(int grid) {
        UndoManager::Install(&undo, &redo, &steps);
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        mesh = NewGrid(kGrids[grid][0], kGrids[grid][1]);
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
