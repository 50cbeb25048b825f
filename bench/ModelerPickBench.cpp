// The modeler's picks through an off-screen (EGL) viewport controller: the hover hit test over the
// selection at the centre of the view and a 400 x 400-pixel rubber band picking faces, on one edited grid mesh of
// 10^3, 10^4 and 6·10^4 triangles, and in object mode on 10^5 triangles in two meshes.

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolSelector.h"
#include "modeler/KTModelerViewportController.h"
#include "scene/CSceneObject.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A grid of n x m squares (2nm triangles) on one surface, placed with its lower left corner at x0.
CMeshObject* NewGrid(int n, int m, float x0) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh->GetSurfaces()->SetAtGrow(0, surface);
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddVertex(CSVector(x0 + float(i), float(j), 0.0f));
    auto at = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
    auto tri = [mesh](uint16_t a, uint16_t b, uint16_t c) {
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = a;
        t.vertices[1] = b;
        t.vertices[2] = c;
    };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tri(at(i + 1, j + 1), at(i, j + 1), at(i, j));
        }
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

// A scene with the grids under one edited root, seen in the modeler's front viewport.
struct PickScene {
    PickScene(int n, int m, int meshes) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        C3DObject* root = nullptr;
        if (meshes == 1) {
            root = NewGrid(n, m, 0.0f);
        } else {
            root = new C3DObject;
            root->EnableUndo();
            for (int i = 0; i < meshes; ++i)
                root->AddChild(NewGrid(n, m, float(i * (n + 1))));
        }
        scene->AddChild(root);
        viewport = modeler.GetViewport(1);
        viewport->GetContext().SetOffscreenSize(kWidth, kHeight);
        ok = viewport->GetContext().Create(KTGLRenderingContext::kBitmapFlags, 24);
        viewport->Resize(kWidth, kHeight);
        modeler.Attach(scene, root);
        modeler.preHighlight = 0;
        // The hit test is over the selection: every face is selected.
        if (modeler.meshEditMode) {
            modeler.SetSelectionMode(3, false);
            modeler.editMesh->SelectAll();
            modeler.editMesh->RefreshModelerLists();
        }
    }
    ~PickScene() {
        modeler.EndEdit();
        scene->Release();
    }

    KTUndoSuppressor quiet;
    KTModeler modeler;
    CSceneObject* scene = nullptr;
    KTModelerViewportController* viewport = nullptr;
    bool ok = false;
};

// Grids of about 10^3, 10^4 and 6·10^4 triangles in one mesh; 10^5 in two.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({25, 20, 1})->Args({100, 50, 1})->Args({300, 100, 1})->Args({250, 100, 2});
}

void BM_ModelerHitTestAt(benchmark::State& state) {
    PickScene s(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    if (!s.ok) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.modeler.HitTestAt(s.viewport, kWidth / 2, kHeight / 2));
    state.counters["triangles"] = double(2 * state.range(0) * state.range(1) * state.range(2));
}
BENCHMARK(BM_ModelerHitTestAt)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_ModelerRubberBandPick(benchmark::State& state) {
    PickScene s(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    if (!s.ok) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    KTModelerToolSelector* selector = s.modeler.GetSelector();
    for (auto _ : state) {
        selector->m_pickRect = KTIntRect(120, 40, 520, 440);
        selector->m_band = 1;
        benchmark::DoNotOptimize(selector->PickAt(s.viewport, true, 2));
    }
    selector->m_band = 0;
    state.counters["triangles"] = double(2 * state.range(0) * state.range(1) * state.range(2));
}
BENCHMARK(BM_ModelerRubberBandPick)->Apply(Sizes)->Unit(benchmark::kMillisecond);

} // namespace
