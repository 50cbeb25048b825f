// The modeler's drawing: one viewport paint of the edited mesh with its overlays (every face selected,
// the selection overlays drawn), off screen, on grids of 10^3, 10^4 and 6·10^4 triangles; the texture
// mapper's paint and one falloff selection on one group of 10^3 and 10^4 triangles.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerTextureMapper.h"
#include "modeler/KTModelerViewportController.h"
#include "scene/CSceneObject.h"

namespace {

// Times three operations of the modeler on a grid mesh: a viewport paint, a texture mapper paint
// and a falloff selection. Each benchmark builds its own EditedGrid, which makes the mesh,
// attaches the modeler and selects the faces, then takes the view it needs from that modeler. The
// paints create an off-screen context, then size and fit the view before the timed loop; the
// falloff selection creates no context.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A square grid of about the triangle count, texture coordinates from its positions, every face
// selected, edited by the modeler in a scene.
struct EditedGrid {
    explicit EditedGrid(int triangles) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        mesh = new CMeshObject;
        mesh->EnableUndo();
        auto* surface = new CSurfaceMaterial;
        surface->EnableUndo();
        mesh->GetSurfaces()->SetAtGrow(0, surface);
        // Rounding down keeps the mesh at or just under the requested count: 1000 gives 22 x 22
        // squares, 968 triangles. Needs at least 2 triangles, or n is 0 and the next line divides
        // by it.
        const int n = int(std::sqrt(triangles / 2.0));
        const int m = triangles / (2 * n);
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= n; ++i)
                mesh->AddVertex(CSVector(float(i) / n, float(j) / m, 0.0f));
        // Vertices were added row by row, n + 1 to a row. Indices must fit 16 bits: 60000
        // triangles give 174 x 174 = 30276 vertices.
        auto at = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
        auto tri = [&](uint16_t a, uint16_t b, uint16_t c) {
            KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
            const uint16_t v[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                t.vertices[k] = v[k];
                const CSVector& p = mesh->GetVertices().PositionAt(v[k]);
                t.u[k] = p.x;
                t.v[k] = p.y;
            }
        };
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i) {
                // Both halves share the diagonal and wind the same way, so the whole grid faces
                // one side.
                tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                tri(at(i + 1, j + 1), at(i, j + 1), at(i, j));
            }
        {
            KTUndoSuppressor quiet;
            mesh->FinishGeometry();
            mesh->RebuildDrawList();
        }
        scene->AddChild(mesh);
        modeler.Attach(scene, mesh);
        // The selection below is per face, so mesh edit mode is switched on if attaching left no
        // mesh in edit.
        if (!modeler.editMesh)
            modeler.SetMeshEditMode(true);
        // The flags are written straight into the triangles, so the selection is counted once
        // after the loop.
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            mesh->GetTriangle(i).modelerFlags |= KTMeshTriangle::kSelected;
        mesh->CountFaceSelection();
    }
    ~EditedGrid() {
        // The edit ends while the scene reference is still held; the modeler itself is destroyed
        // only after this body.
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        scene->Release();
    }
    KTModeler modeler;
    CSceneObject* scene = nullptr;
    CMeshObject* mesh = nullptr;
};

void BM_ModelerViewportPaint(benchmark::State& state) {
    EditedGrid grid(int(state.range(0)));
    KTModelerViewportController* v = grid.modeler.GetViewport(1);
    v->GetContext().SetOffscreenSize(kWidth, kHeight);
    if (!v->GetContext().Create(KTGLRenderingContext::kBitmapFlags, 24)) {
        state.SkipWithError("no off-screen context");
        return;
    }
    v->Resize(kWidth, kHeight);
    v->FrameEditedObject();
    for (auto _ : state) {
        v->MakeCurrent();
        v->Draw();
        // GL may queue commands, so waiting for them to complete puts the rendering itself inside
        // the timed iteration.
        glFinish();
        v->Release();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelerViewportPaint)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_TextureMapperPaint(benchmark::State& state) {
    EditedGrid grid(int(state.range(0)));
    KTModelerTextureMapper* mapper = grid.modeler.GetTextureMapper();
    mapper->GetContext().SetOffscreenSize(kWidth, kHeight);
    if (!mapper->CreateContext(KTGLRenderingContext::kBitmapFlags, 24)) {
        state.SkipWithError("no off-screen context");
        return;
    }
    mapper->Resize(kWidth, kHeight);
    mapper->FitUVWindow(true);
    for (auto _ : state) {
        mapper->GetContext().MakeCurrent();
        mapper->Draw();
        glFinish();
        mapper->GetContext().Release();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextureMapperPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextureMapperFalloff(benchmark::State& state) {
    EditedGrid grid(int(state.range(0)));
    KTModelerTextureMapper* mapper = grid.modeler.GetTextureMapper();
    // In the order of adding, 10000 requested gives triangle 4970 of 9940, whose first corner is
    // at u = 35/70, v = 35/71, near the middle.
    const KTMeshTriangle& seed = grid.mesh->GetTriangle(grid.mesh->GetTriangleCount() / 2);
    for (auto _ : state)
        mapper->SelectWithFalloff(seed.u[0], seed.v[0], KTModelerTextureMapper::kCornerSelected);
}
BENCHMARK(BM_TextureMapperFalloff)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
