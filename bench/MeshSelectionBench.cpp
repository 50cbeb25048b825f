// The mesh's selection under the modeler on open grids of 10^3, 10^4 and 6·10^4 triangles: selecting
// every face with the counts, converting a full vertex selection to faces, refreshing the modeler's
// lists after one face changed, and spreading weights over three rings.

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"

namespace {

// A grid of n x m squares (2nm triangles) on one surface, with its edge map, under the modeler.
struct Grid {
    Grid(int n, int m, int mode) {
        auto* surface = new CSurfaceMaterial;
        surface->EnableUndo();
        mesh.GetSurfaces()->SetAtGrow(0, surface);
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= n; ++i)
                mesh.AddVertex(CSVector(float(i), float(j), 0.0f));
        auto at = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
        auto tri = [this](uint16_t a, uint16_t b, uint16_t c) {
            KTMeshTriangle& t = mesh.GetTriangle(mesh.AddTriangle());
            t.vertices[0] = a;
            t.vertices[1] = b;
            t.vertices[2] = c;
        };
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i) {
                tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                tri(at(i + 1, j + 1), at(i, j + 1), at(i, j));
            }
        mesh.FinishGeometry();
        modeler.selectionMode = mode;
        modeler.falloffRings = 3;
        modeler.editMesh = &mesh;
        mesh.BeginModelerEdit(&modeler);
    }
    ~Grid() { mesh.EndModelerEdit(); }

    KTUndoSuppressor quiet;
    KTModeler modeler;
    CMeshObject mesh;
};

// Grid sizes for about 10^3, 10^4 and 6·10^4 triangles.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({25, 20})->Args({100, 50})->Args({300, 100});
}

void BM_MeshSelectAllWithCounts(benchmark::State& state) {
    Grid grid(int(state.range(0)), int(state.range(1)), 3);
    for (auto _ : state) {
        grid.mesh.SelectAll();
        grid.mesh.CountVertexSelection();
        grid.mesh.CountEdgeSelection();
        grid.mesh.CountFaceSelection();
        benchmark::DoNotOptimize(grid.mesh.GetSelectedFaceCount());
    }
    state.counters["triangles"] = grid.mesh.GetTriangleCount();
}

// From every vertex selected to the faces, and back (the faces are cleared again).
void BM_MeshConvertVerticesToFaces(benchmark::State& state) {
    Grid grid(int(state.range(0)), int(state.range(1)), 0);
    for (int v = 0; v < grid.mesh.GetVertexCount(); ++v)
        grid.mesh.SetVertexFlag(v, true, 0x2);
    for (auto _ : state) {
        grid.mesh.ConvertSelection(0, 3);
        grid.mesh.ConvertSelection(3, 0);
        benchmark::DoNotOptimize(grid.mesh.GetModelerFlags());
    }
    state.counters["triangles"] = grid.mesh.GetTriangleCount();
}

void BM_MeshRefreshListsAfterOneFace(benchmark::State& state) {
    Grid grid(int(state.range(0)), int(state.range(1)), 3);
    bool set = true;
    for (auto _ : state) {
        grid.mesh.SetFaceFlag(7, set, 0x2);
        set = !set;
        grid.mesh.RefreshModelerLists();
        benchmark::DoNotOptimize(grid.mesh.GetIndexList(CMeshObject::selectedFaceList).GetSize());
    }
    state.counters["triangles"] = grid.mesh.GetTriangleCount();
}

void BM_MeshSoftSelectionThreeRings(benchmark::State& state) {
    Grid grid(int(state.range(0)), int(state.range(1)), 1);
    const int middle = grid.mesh.GetVertexCount() / 2;
    for (auto _ : state) {
        grid.mesh.ComputeSoftSelectionWeights(middle, 0x2);
        benchmark::DoNotOptimize(grid.mesh.GetVertices()[middle].weight);
    }
    state.counters["triangles"] = grid.mesh.GetTriangleCount();
}

} // namespace

BENCHMARK(BM_MeshSelectAllWithCounts)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshConvertVerticesToFaces)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshRefreshListsAfterOneFace)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshSoftSelectionThreeRings)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
