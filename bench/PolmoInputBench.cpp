// The vector engine's input for one frame: a grid mesh of n triangles handed over as the render driver
// does (styles, vertices, normals, material records, polygons with their corners), then the per-polygon
// set-up (plane, styles, projected area) and the two shared-vertex lookups: every corner found again
// among the projected vertices, and every triangle edge filed into the fans of its two end points.

#include "movie/KTVectorStyles.h"
#include "render/KTEdgeSegment.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Feeds one generated height field to separate stages of the engine's input, so that their costs
// can be read apart. Grid holds the mesh as shared vertices plus corner indices, and AddFrame
// copies it into an engine, resetting that engine first. The input and reset benchmarks time the
// two halves of a frame's life on an engine kept across iterations. The lookup and fan benchmarks
// build their own containers from the grid's corners in every iteration, so they start from empty
// ones.
struct Grid {
    int side;
    std::vector<CVector> vertices, normals;
    std::vector<int> corners; // three per triangle

    // The side is rounded up so that 2 * side^2 is at least the requested count: 10000 gives
    // sqrt(5000) = 70.7, so 71 quads a side, 72 x 72 vertices and room for 10082 triangles. The
    // corner loops stop at exactly the requested number.
    explicit Grid(int triangles) : side(int(std::ceil(std::sqrt(triangles / 2.0)))) {
        for (int y = 0; y <= side; ++y) {
            for (int x = 0; x <= side; ++x) {
                const double z = -10.0 - 0.3 * std::sin(x * 0.2) * std::cos(y * 0.3);
                vertices.emplace_back(x * 0.01, y * 0.01, z);
                // One normal per vertex, so a single index serves both arrays.
                normals.emplace_back(0.0, 0.0, 1.0);
            }
        }
        for (int y = 0; y < side && int(corners.size()) < 3 * triangles; ++y) {
            for (int x = 0; x < side && int(corners.size()) < 3 * triangles; ++x) {
                // With side 2, the quad at x = 1, y = 0 has a = 1, b = 2, c = 4, d = 5 and gives
                // triangles (1, 2, 5) and (1, 5, 4), which wind the same way and share the
                // diagonal.
                const int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
                corners.insert(corners.end(), {a, b, d});
                // Matters for odd counts: the last quad then gives one triangle only.
                if (int(corners.size()) < 3 * triangles)
                    corners.insert(corners.end(), {a, d, c});
            }
        }
    }
};

// Styles, vertices, normals and material go in before the polygons, because the polygons store the
// indices those calls return.
void AddFrame(KTPolmo& e, const Grid& g) {
    e.Reset();
    KTVectorStyles styles;
    styles.SetFillMode(6);
    const int slot = e.AddStyles(styles);
    const int vertexBase = e.AddVertices(g.vertices.data(), int(g.vertices.size()));
    const int normalBase = e.AddNormals(g.normals.data(), int(g.normals.size()));
    MaterialRecord m;
    const int materialBase = e.AddMaterials(&m, 1);
    const int n = int(g.corners.size() / 3);
    KTPolygon** polygons = e.AddPolygons(n);
    for (int t = 0; t < n; ++t) {
        KTPolygon* p = polygons[t];
        p->m_material = materialBase;
        p->SetStyles(slot);
        for (int k = 0; k < 3; ++k) {
            const int v = g.corners[size_t(3 * t + k)];
            // Varies the colour from vertex to vertex: v = 1 gives 0x808180FF. From 128 on the sum
            // carries into the top byte, so v = 128 gives 0x810080FF.
            p->AddVertex(vertexBase + v, normalBase + v, 0x808080FFu + uint32_t(v & 0xFF) * 0x10000);
        }
    }
    // No projection runs here, so the grid points are written straight in as camera-space vertices
    // for SetupPlane to read.
    CVectorArray& camera = e.GetCameraVertices();
    camera.SetSize(int(g.vertices.size()));
    for (size_t i = 0; i < g.vertices.size(); ++i)
        camera[int(i)] = g.vertices[i];
}

void BM_PolmoInput(benchmark::State& state) {
    const Grid g(int(state.range(0)));
    KTPolmo e(128);
    for (auto _ : state) {
        // The Reset inside is timed too, and from the second iteration on it has the previous
        // frame to release.
        AddFrame(e, g);
        for (int i = 0; i < e.GetPolygonCount(); ++i) {
            KTPolygon* p = e.GetPolygon(i);
            p->SetupPlane(e.GetCameraVertices(), e.GetNormals());
            p->ResolveStyles();
            p->ComputeArea();
        }
        benchmark::DoNotOptimize(e.GetPolygon(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reset alone, after a frame of n triangles: releasing the frame and compacting the heap.
void BM_PolmoResetAfterFrame(benchmark::State& state) {
    const Grid g(int(state.range(0)));
    KTPolmo e(128);
    for (auto _ : state) {
        state.PauseTiming();
        // The Reset that opens AddFrame finds the engine already emptied by the previous iteration
        // and is not timed, so the measured Reset is the one that meets a full frame.
        AddFrame(e, g);
        state.ResumeTiming();
        e.Reset();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PolmoVertexLookups(benchmark::State& state) {
    const Grid g(int(state.range(0)));
    KTPolmo e(128);
    AddFrame(e, g);
    for (auto _ : state) {
        // A new array per iteration, so the first lookup of a point adds it and later ones find
        // it: 10000 triangles make 30000 lookups on at most 5184 points.
        CClipVectorArray vertices;
        vertices.SetTolerance(KTPolmo::kVertexTolerance);
        vertices.BuildHash(); // as the engine's Reset does
        for (int c : g.corners) {
            KTProjectedVertex v;
            v.SetPoint(g.vertices[size_t(c)]);
            benchmark::DoNotOptimize(vertices.FindOrAdd(v));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An edge shared by two triangles is filed twice, once in each direction, as in a traced frame
// where every region has its own side.
void BM_PolmoEdgeFans(benchmark::State& state) {
    const Grid g(int(state.range(0)));
    for (auto _ : state) {
        KTEdgeSegmentList list(1024);
        std::vector<std::unique_ptr<KTEdgeFan>> fans(g.vertices.size());
        for (size_t t = 0; t + 2 < g.corners.size(); t += 3) {
            for (int k = 0; k < 3; ++k) {
                KTEdgeSegment s;
                s.startPoint = g.corners[t + size_t(k)];
                s.endPoint = g.corners[t + size_t((k + 1) % 3)];
                const CVector d = g.vertices[size_t(s.endPoint)] - g.vertices[size_t(s.startPoint)];
                // Shifts the angle into 0 to 2 pi, which times 1e8 stays below 6.3e8 and fits 32
                // bits. A segment along +x gets startAngle 314159265, and the opposite direction
                // wraps to endAngle 0.
                const double a = std::atan2(d.y, d.x) + std::numbers::pi;
                s.startAngle = uint32_t(a * 1e8);
                s.endAngle = uint32_t(std::fmod(a + std::numbers::pi, 2 * std::numbers::pi) * 1e8);
                s.leftRegion = int(t / 3) + 1;
                list.AddTail(s);
            }
        }
        for (KTPosition pos = list.GetHeadPosition(); pos;) {
            // The fans are given pointers to the list's own elements, hence a second pass once the
            // list is complete. The fans are declared after the list and so are destroyed before
            // it.
            KTEdgeSegment* r = &list.GetNext(pos);
            for (int end : {r->startPoint, r->endPoint}) {
                if (!fans[size_t(end)])
                    fans[size_t(end)] = std::make_unique<KTEdgeFan>(16);
            }
            KTEdgeFan& a = *fans[size_t(r->startPoint)];
            KTEdgeFan& b = *fans[size_t(r->endPoint)];
            // The two inserts may run in either order; a triangle's corners differ, so they go to
            // different fans.
            a.Link(a.Insert(r, r->startPoint), &b, b.Insert(r, r->endPoint));
        }
        benchmark::DoNotOptimize(fans.data());
    }
    // Items are triangles: one stands for three segments and six insertions.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PolmoInput)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolmoResetAfterFrame)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolmoVertexLookups)->Arg(6000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolmoEdgeFans)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
