// The mesh object's finishing pass: edge map, normals with smoothing and triangle plane data, on UV
// spheres of 10^3, 10^4 and 6·10^4 triangles, in each smoothing mode.

#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"

namespace {

// A UV sphere of 2 * segments * (rings - 1) triangles on one surface.
void MakeSphere(CMeshObject& mesh, int segments, int rings) {
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh.GetSurfaces()->SetAtGrow(0, surface);
    // The index arithmetic below depends on this order: vertex 0 is the north pole, then come
    // rings - 1 circles of segments vertices each, then the south pole. With 25 segments and 21
    // rings the south pole is 1 + 20 * 25 = 501.
    mesh.AddVertex(CSVector(0, 1, 0));
    for (int r = 1; r < rings; ++r) {
        const double phi = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2.0 * M_PI * s / segments;
            mesh.AddVertex(CSVector(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
                                    float(-std::sin(phi) * std::sin(theta))));
        }
    }
    const int south = mesh.AddVertex(CSVector(0, -1, 0));
    // The remainder closes each circle: with 25 segments, at(1, 25) is vertex 1 again, the same as
    // at(1, 0).
    auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    auto tri = [&mesh](int a, int b, int c) {
        KTMeshTriangle& t = mesh.GetTriangle(mesh.AddTriangle());
        t.vertices[0] = uint16_t(a);
        t.vertices[1] = uint16_t(b);
        t.vertices[2] = uint16_t(c);
    };
    for (int s = 0; s < segments; ++s) {
        tri(0, at(1, s), at(1, s + 1));
        // Joins each circle to the next; the poles get single triangles instead. With 21 rings a
        // segment has 19 * 2 + 2 = 40 triangles, so 25 segments make 1000.
        for (int r = 1; r + 1 < rings; ++r) {
            tri(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            tri(at(r + 1, s + 1), at(r, s + 1), at(r, s));
        }
        tri(south, at(rings - 1, s + 1), at(rings - 1, s));
    }
}

void BM_MeshFinishGeometry(benchmark::State& state) {
    const int segments = int(state.range(0)), rings = int(state.range(1));
    // Declared before the mesh, so it is destroyed after it and covers the mesh's whole lifetime.
    KTUndoSuppressor quiet;
    CMeshObject mesh;
    MakeSphere(mesh, segments, rings);
    mesh.SetSmoothingMode(int(state.range(2)), false);
    for (auto _ : state) {
        // Invalidated in every iteration, so that a pass cannot simply reuse the normals of the
        // one before.
        mesh.InvalidateNormals();
        mesh.UpdateTrianglePlanes();
        benchmark::DoNotOptimize(mesh.GetNormals().GetSize());
    }
    state.counters["triangles"] = mesh.GetTriangleCount();
    state.SetItemsProcessed(state.iterations() * mesh.GetTriangleCount());
}

// segments, rings, smoothing mode: 1000, 10000 and 60000 triangles.
BENCHMARK(BM_MeshFinishGeometry)
    ->Args({25, 21, 1})
    ->Args({100, 51, 1})
    ->Args({300, 101, 1})
    ->Args({25, 21, 2})
    ->Args({100, 51, 2})
    ->Args({300, 101, 2})
    ->Unit(benchmark::kMicrosecond);

} // namespace
