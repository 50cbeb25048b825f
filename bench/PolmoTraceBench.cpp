// Scan conversion and tracing of one frame of the vector engine: a 1024 x 768 view at sampling
// factor 4 covered by a triangle mesh.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/KTEdgeSegment.h"
#include "render/KTPolmo.h"
#include "render/KTPolmoTracer.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"

namespace {

// Drives the scan and trace stages by hand, without the engine's projection. BuildMesh puts
// triangles directly in sample units, 4096 x 3072 for this view, into an engine that lives through
// the whole run. Each iteration then sorts the polygons into row tables, walks the rows while an
// active list fills the tracer's newest row, and moves the traced layer into an edge list.
constexpr int kWidth = 1024, kHeight = 768, kFactor = 4;

// A k x k grid of quads (2 k^2 triangles) over the view, in sample units, with a wavy depth.
void BuildMesh(KTPolmo& engine, int k) {
    std::vector<CVector> pts;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
            // The last grid line falls at 1023 * 4 = 4092 across and 767 * 4 = 3068 down, so the
            // wobble of up to 3 stays below 4096 and 3072.
            const double x = (kWidth - 1.0) * kFactor * i / k, y = (kHeight - 1.0) * kFactor * j / k;
            pts.emplace_back(x + 3 * std::sin(j * 1.3), y + 3 * std::cos(i * 0.7),
                             1e6 * (2 + std::sin(i + j)));
        }
    // The corners below use grid indices as they are, which takes an engine that holds no vertices
    // yet.
    engine.AddVertices(pts.data(), int(pts.size()));
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
            const int tri[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& t : tri) {
                KTPolygon* p = engine.NewPolygon();
                for (int v : t)
                    p->AddVertex(v, 0xFFFFFFFF);
                p->ComputeArea();
            }
        }
}

void BM_PolmoScanAndTrace(benchmark::State& state) {
    KTPolmo engine;
    BuildMesh(engine, int(state.range(0)));
    engine.m_samplingFactor = kFactor;
    // These tolerances are static, so they outlast this engine; they are set again after the loop
    // for whatever runs next.
    KTPolmo::s_edgeTolerance = KTPolmo::s_pointTolerance = 0.01;
    const int cells = kWidth * kFactor, rows = kHeight * kFactor;
    for (auto _ : state) {
        KTScanEdgeTable edges;
        KTPolygonRowTable table;
        edges.SetSize(rows);
        table.SetSize(rows);
        for (int i = 0; i < engine.GetPolygonCount(); ++i)
            engine.GetPolygon(i)->PrepareScan(table, edges);
        KTPolmoTracer tracer;
        tracer.m_engine = &engine;
        // Two columns more than the cells: the scan writes from column 1, which leaves one spare
        // at either end.
        tracer.SetSize(cells + 2, 3, rows);
        tracer.SetSliverWidth(kFactor);
        KTPolmoTracer::SetFitParameters(5.0, kFactor);
        tracer.SetPenRows(0);
        KTTraceLayer* layer = tracer.CreateLayer(KTTraceLayer::kStyled);
        KTPolygonList active(3);
        // Runs one pass beyond the last row. That pass scans nothing but still traces and
        // advances.
        for (int i = 0; i <= rows; ++i) {
            tracer.SelectLayer(layer);
            if (i < rows) {
                if (i < table.GetSize())
                    active.AddTail(table.GetRow(i));
                active.ScanRow(i, tracer.NewestOwnerRow() + 1, tracer.NewestRegionRow() + 1,
                               tracer.NewestDepthRow() + 1, cells, false, &tracer.NewestOwnerRange());
            }
            tracer.RemoveSlivers();
            tracer.TraceRows(false, false);
            tracer.NextRow();
        }
        tracer.FreePools();
        KTEdgeSegmentList out(32);
        tracer.TransferLayer(&out, nullptr, layer);
        // The engine is kept between iterations, so its points are emptied for the next one to
        // start alike.
        engine.GetPoints().SetSize(0);
        benchmark::DoNotOptimize(out.GetCount());
    }
    KTPolmo::s_edgeTolerance = KTPolmo::s_pointTolerance = 1e-8;
    state.counters["triangles"] = engine.GetPolygonCount();
}

} // namespace

BENCHMARK(BM_PolmoScanAndTrace)->Arg(22)->Arg(71)->Arg(173)->Unit(benchmark::kMillisecond);
