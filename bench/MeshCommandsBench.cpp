// The modeler's commands on meshes of about 10^3, 10^4 and 6·10^4 triangles: extrusion, flat and smooth
// subdivision (beside CGAL's Loop subdivision of the same closed mesh), splitting at centroids, splitting
// edges, welding, duplicating and deleting faces. Selections are sized so that every result stays under
// the 65,534-triangle limit; each iteration starts from a fresh copy of the mesh (copy time excluded).

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"

namespace {

constexpr uint16_t kSelected = 0x2;

void AddSurface(CMeshObject& mesh) {
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh.GetSurfaces()->SetAtGrow(0, surface);
}

void Triangle(CMeshObject& mesh, int a, int b, int c) {
    KTMeshTriangle& t = mesh.GetTriangle(mesh.AddTriangle());
    t.vertices[0] = uint16_t(a);
    t.vertices[1] = uint16_t(b);
    t.vertices[2] = uint16_t(c);
}

// An open grid of n x m squares; with separateRows every row of squares has its own vertices, so that
// the rows meet along seams of coincident vertices.
void MakeGrid(CMeshObject& mesh, int n, int m, bool separateRows) {
    AddSurface(mesh);
    mesh.GetVertices().Reserve(separateRows ? 2 * (n + 1) * m : (n + 1) * (m + 1));
    mesh.GetTriangles().Reserve(2 * n * m);
    if (!separateRows) {
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= n; ++i)
                mesh.AddVertex(CSVector(float(i), float(j), 0.0f));
    }
    for (int j = 0; j < m; ++j) {
        int base = 0;
        if (separateRows) {
            base = mesh.GetVertexCount();
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i <= n; ++i)
                    mesh.AddVertex(CSVector(float(i), float(j + r), 0.0f));
        }
        auto at = [&](int i, int r) { return separateRows ? base + r * (n + 1) + i : (j + r) * (n + 1) + i; };
        for (int i = 0; i < n; ++i) {
            Triangle(mesh, at(i, 0), at(i + 1, 0), at(i + 1, 1));
            Triangle(mesh, at(i + 1, 1), at(i, 1), at(i, 0));
        }
    }
}

// A closed UV sphere of s segments and r rings: 2 s (r - 1) triangles.
void MakeSphere(CMeshObject& mesh, int s, int r) {
    AddSurface(mesh);
    mesh.AddVertex(CSVector(0, 1, 0));
    for (int k = 1; k < r; ++k)
        for (int i = 0; i < s; ++i) {
            const double phi = M_PI * k / r, theta = 2.0 * M_PI * i / s;
            mesh.AddVertex(CSVector(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
                                    float(-std::sin(phi) * std::sin(theta))));
        }
    const int south = mesh.AddVertex(CSVector(0, -1, 0));
    auto at = [s](int k, int i) { return 1 + (k - 1) * s + (i % s); };
    for (int i = 0; i < s; ++i) {
        Triangle(mesh, 0, at(1, i), at(1, i + 1));
        for (int k = 1; k + 1 < r; ++k) {
            Triangle(mesh, at(k, i), at(k + 1, i), at(k + 1, i + 1));
            Triangle(mesh, at(k + 1, i + 1), at(k, i + 1), at(k, i));
        }
        Triangle(mesh, south, at(r - 1, i + 1), at(r - 1, i));
    }
}

// A mesh under the modeler in face mode, and a pristine copy that every iteration starts from.
struct Fixture {
    explicit Fixture(const std::function<void(CMeshObject&)>& build) {
        build(source);
        source.FinishGeometry();
        modeler.selectionMode = 3;
        modeler.weldTolerance = 0;
        modeler.editMesh = &mesh;
    }
    // The copy, its faces [0, faces) selected (with their vertices), its edge map built.
    void Reset(int faces) {
        mesh.SetModeler(nullptr);
        mesh.CopyGeometryFrom(source);
        mesh.SetModeler(&modeler);
        mesh.BuildEdgeMap();
        mesh.ClearSelection();
        for (int i = 0; i < faces; ++i) {
            KTMeshTriangle& t = mesh.GetTriangle(i);
            t.modelerFlags |= kSelected;
            for (uint16_t v : t.vertices)
                mesh.GetVertices()[v].flags |= kSelected;
        }
        mesh.SetModelerFlagBits(CMeshObject::kAllChanged);
    }
    ~Fixture() { mesh.SetModeler(nullptr); }

    KTUndoSuppressor quiet;
    KTModeler modeler;
    CMeshObject source;
    CMeshObject mesh;
};

// Grid sizes for about 10^3, 10^4 and 6·10^4 triangles.
void GridSizes(benchmark::internal::Benchmark* b) {
    b->Args({25, 20})->Args({100, 50})->Args({300, 100});
}

// Spheres of 10^3, 10^4 and 6·10^4 triangles.
void SphereSizes(benchmark::internal::Benchmark* b) {
    b->Args({25, 21})->Args({100, 51})->Args({300, 101});
}

// Runs the command on a fresh copy each iteration; the result's triangle count is reported.
void Run(benchmark::State& state, Fixture& f, int faces, const std::function<void(CMeshObject&)>& command) {
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset(faces);
        state.ResumeTiming();
        command(f.mesh);
    }
    state.counters["triangles"] = f.source.GetTriangleCount();
    state.counters["selected"] = faces;
    state.counters["result"] = f.mesh.GetTriangleCount();
}

// How many faces a command that adds `perFace` triangles per selected face may take.
int Fitting(const CMeshObject& mesh, int perFace) {
    return std::min(mesh.GetTriangleCount(), (65000 - mesh.GetTriangleCount()) / perFace);
}

void BM_MeshExtrudeEveryFace(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    Run(state, f, f.source.GetTriangleCount(), [](CMeshObject& m) {
        int a, b;
        m.ExtrudeSelection(true, a, b);
    });
}
BENCHMARK(BM_MeshExtrudeEveryFace)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

void BM_MeshSubdivide(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    Run(state, f, std::max(1, Fitting(f.source, 4)), [](CMeshObject& m) { m.SubdivideSelection(); });
}
BENCHMARK(BM_MeshSubdivide)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

void BM_MeshSmoothSubdivide(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeSphere(m, int(state.range(0)), int(state.range(1))); });
    Run(state, f, std::max(1, Fitting(f.source, 4)),
        [](CMeshObject& m) { m.SmoothSubdivideSelection(false); });
}
BENCHMARK(BM_MeshSmoothSubdivide)->Apply(SphereSizes)->Unit(benchmark::kMillisecond);

// CGAL's Loop subdivision of the whole sphere, one step (its mesh copied in each iteration, untimed).
void BM_CgalLoopSubdivision(benchmark::State& state) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
    Fixture f([&](CMeshObject& m) { MakeSphere(m, int(state.range(0)), int(state.range(1))); });
    Surface sphere;
    std::vector<Surface::Vertex_index> v;
    for (int i = 0; i < f.source.GetVertexCount(); ++i) {
        const CSVector& p = f.source.GetVertices()[i].position;
        v.push_back(sphere.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    }
    for (int t = 0; t < f.source.GetTriangleCount(); ++t) {
        const uint16_t* c = f.source.GetTriangle(t).vertices;
        sphere.add_face(v[c[0]], v[c[1]], v[c[2]]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Surface copy = sphere;
        state.ResumeTiming();
        CGAL::Subdivision_method_3::Loop_subdivision(copy, CGAL::parameters::number_of_iterations(1));
        benchmark::DoNotOptimize(copy.number_of_faces());
    }
    state.counters["triangles"] = f.source.GetTriangleCount();
}
BENCHMARK(BM_CgalLoopSubdivision)->Apply(SphereSizes)->Unit(benchmark::kMillisecond);

void BM_MeshSplitAtCentroids(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    Run(state, f, std::max(1, Fitting(f.source, 3)),
        [](CMeshObject& m) { m.SplitSelectedFacesAtCentroid(); });
}
BENCHMARK(BM_MeshSplitAtCentroids)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

void BM_MeshSplitEdges(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    // The diagonals of the first squares: each inner edge adds two triangles.
    const int edges = std::max(1, Fitting(f.source, 2) / 2);
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset(0);
        for (int i = 0; i < edges; ++i) {
            const KTMeshTriangle& t = f.mesh.GetTriangle(2 * i);
            f.mesh.SetEdgeFlag(KTMeshTriangle::EdgeKey(t.vertices[0], t.vertices[2]), true, kSelected);
        }
        state.ResumeTiming();
        f.mesh.SplitSelectedEdges();
    }
    state.counters["triangles"] = f.source.GetTriangleCount();
    state.counters["selected"] = edges;
    state.counters["result"] = f.mesh.GetTriangleCount();
}
BENCHMARK(BM_MeshSplitEdges)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

// Rows of squares with their own vertices, welded along their seams.
void BM_MeshWeldSeams(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), true); });
    Run(state, f, f.source.GetTriangleCount(), [](CMeshObject& m) { m.WeldSelectedVertices(); });
    state.counters["vertices"] = f.mesh.GetVertexCount();
}
BENCHMARK(BM_MeshWeldSeams)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

void BM_MeshDuplicateFaces(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    Run(state, f, std::max(1, Fitting(f.source, 1)), [](CMeshObject& m) {
        std::vector<uint16_t> map;
        m.DuplicateSelectedFaces(map);
    });
}
BENCHMARK(BM_MeshDuplicateFaces)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

void BM_MeshDeleteHalfTheFaces(benchmark::State& state) {
    Fixture f([&](CMeshObject& m) { MakeGrid(m, int(state.range(0)), int(state.range(1)), false); });
    Run(state, f, f.source.GetTriangleCount() / 2, [](CMeshObject& m) { m.DeleteSelectedFaces(); });
}
BENCHMARK(BM_MeshDeleteHalfTheFaces)->Apply(GridSizes)->Unit(benchmark::kMillisecond);

} // namespace
