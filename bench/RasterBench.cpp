// Rasteriser throughput on the three benchmark scenes of tests/support/RasterWorkloads.h at 1024 × 768:
// a sparse scene of 300 mixed shapes, 5,000 overlapping translucent polygons with curved sides, and 2,000
// translucent strokes 1–20 pixels wide. KTRasterizer (4 × 4 supersampling) against cairo's image surface
// with its default antialiasing (analytic coverage) and with CAIRO_ANTIALIAS_FAST (cairo's 4 × 4 sample
// grid), from the same paths. Skia draws the same scenes in scripts/bench-raster (Node.js), which reads
// the scenes and frames these benchmarks write when KALVO_RASTER_DUMP names a folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "tests/support/RasterWorkloads.h"

#ifdef KALVO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

namespace rw = raster_workloads;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

std::string DumpPath(const char* name, int workload, const char* ext) {
    const char* dir = std::getenv("KALVO_RASTER_DUMP");
    if (!dir || !*dir)
        return "";
    return std::string(dir) + "/" + rw::WorkloadName(workload) + "-" + name + "." + ext;
}

// The frame as top-down rows of premultiplied blue, green, red, alpha bytes.
void DumpPixels(const std::string& path, const uint8_t* const* rows, int width, int height) {
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        for (int y = 0; y < height; ++y)
            std::fwrite(rows[y], 4, size_t(width), f);
        std::fclose(f);
    }
}

// The scene as text, one shape per line: "F rrggbbaa n" (even-odd fill) or "S rrggbbaa width n" (round
// stroke), followed by n segments "x0 y0 cx cy x1 y1 curved".
void DumpScene(int workload, const std::vector<rw::Shape>& shapes) {
    const std::string path = DumpPath("scene", workload, "txt");
    if (path.empty())
        return;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "%d %d\n", kWidth, kHeight);
    for (const rw::Shape& s : shapes) {
        if (s.stroke)
            std::fprintf(f, "S %08x %.17g %zu\n", s.rgba, s.width, s.path.size());
        else
            std::fprintf(f, "F %08x %zu\n", s.rgba, s.path.size());
        for (const rw::Seg& g : s.path)
            std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g %d\n", g.x0, g.y0, g.cx, g.cy, g.x1, g.y1,
                         g.curved ? 1 : 0);
    }
    std::fclose(f);
}

void Counters(benchmark::State& state, size_t shapes) {
    state.counters["shapes/s"] =
        benchmark::Counter(double(shapes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpx/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Args: the workload; 0 over a transparent frame, 1 over an opaque white background (a movie's frame).
void BM_RasterKalvo(benchmark::State& state) {
    BuildRasterTables();
    const int workload = int(state.range(0));
    const bool opaque = state.range(1) != 0;
    const std::vector<rw::Shape> shapes = rw::Make(workload, kWidth, kHeight);
    KTRasterizer r;
    r.SetViewSize(kWidth, kHeight);
    const auto styles = rw::MakeStyles<KTRasterLineStyle>(shapes, r.GetSupersampling());
    KTRasterLineStyle background;
    background.SetSolid(0, 0xFFFFFFFF);
    for (auto _ : state) {
        rw::Draw<KTRasterizer, KTRasterEdge>(r, shapes, styles, opaque ? &background : nullptr);
        benchmark::DoNotOptimize(r.GetBitmap()->GetBits());
    }
    DumpScene(workload, shapes);
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < kHeight; ++y)
        rows.push_back(r.GetBitmap()->GetScanLine(y));
    DumpPixels(DumpPath(opaque ? "kalvo-opaque" : "kalvo", workload, "bgra"), rows.data(), kWidth, kHeight);
    Counters(state, shapes.size());
}
BENCHMARK(BM_RasterKalvo)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"workload", "opaque"})
    ->Unit(benchmark::kMillisecond);

#ifdef KALVO_HAVE_CAIRO
// Args: the workload; 0 cairo's default antialiasing, 1 its 4 × 4 grid (CAIRO_ANTIALIAS_FAST); 0 over a
// transparent frame, 1 over an opaque white background.
void BM_RasterCairo(benchmark::State& state) {
    const int workload = int(state.range(0));
    const bool grid = state.range(1) != 0;
    const bool opaque = state.range(2) != 0;
    const std::vector<rw::Shape> shapes = rw::Make(workload, kWidth, kHeight);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, grid ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (opaque) {
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_paint(cr);
        }
        for (const rw::Shape& s : shapes) {
            cairo_new_path(cr);
            cairo_move_to(cr, s.path[0].x0, s.path[0].y0);
            for (const rw::Seg& g : s.path) {
                if (g.curved) {
                    // The quadratic as the equivalent cubic.
                    cairo_curve_to(cr, g.x0 + 2.0 / 3 * (g.cx - g.x0), g.y0 + 2.0 / 3 * (g.cy - g.y0),
                                   g.x1 + 2.0 / 3 * (g.cx - g.x1), g.y1 + 2.0 / 3 * (g.cy - g.y1), g.x1,
                                   g.y1);
                } else {
                    cairo_line_to(cr, g.x1, g.y1);
                }
            }
            cairo_set_source_rgba(cr, (s.rgba >> 24) / 255.0, ((s.rgba >> 16) & 0xFF) / 255.0,
                                  ((s.rgba >> 8) & 0xFF) / 255.0, (s.rgba & 0xFF) / 255.0);
            if (s.stroke) {
                cairo_set_line_width(cr, s.width);
                cairo_stroke(cr);
            } else {
                cairo_close_path(cr);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < kHeight; ++y)
        rows.push_back(data + size_t(y) * size_t(stride));
    const std::string who = std::string(grid ? "cairo-4x4" : "cairo") + (opaque ? "-opaque" : "");
    DumpPixels(DumpPath(who.c_str(), workload, "bgra"), rows.data(), kWidth, kHeight);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    Counters(state, shapes.size());
}
BENCHMARK(BM_RasterCairo)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"workload", "grid4x4", "opaque"})
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace
