// Rasteriser throughput: one frame of a few hundred filled and stroked shapes (polygons, curved blobs,
// stroked curves), drawn by KTRasterizer with 4 × 4 supersampling and, for comparison, by cairo with its
// default (analytic coverage) antialiasing from the same paths.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"

#ifdef KALVO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

struct Seg {
    double x0, y0, cx, cy, x1, y1;
    bool curved;
};

struct Shape {
    std::vector<Seg> path; // closed for fills, open for strokes
    uint32_t rgba;         // 0xRRGGBBAA
    bool stroke;
    double width; // pixels, strokes only
};

// A fixed scene scaled to the view: a third each of polygons, curved blobs and stroked curves.
std::vector<Shape> MakeScene(int width, int height, int count) {
    std::vector<Shape> shapes;
    uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    const double scale = std::min(width, height) / 480.0;
    for (int i = 0; i < count; ++i) {
        Shape s;
        double cx = rnd() * width, cy = rnd() * height;
        double r = (10 + rnd() * 50) * scale;
        s.rgba = uint32_t(rnd() * 255) << 24 | uint32_t(rnd() * 255) << 16 | uint32_t(rnd() * 255) << 8 |
                 uint32_t(128 + rnd() * 127);
        int kind = i % 3;
        int n = 3 + int(rnd() * 6);
        std::vector<std::pair<double, double>> pts;
        for (int k = 0; k < n; ++k) {
            double a = 2 * M_PI * k / n, rr = r * (0.5 + rnd() * 0.5);
            pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        if (kind == 0 || kind == 1) {
            for (int k = 0; k < n; ++k) {
                auto [x0, y0] = pts[size_t(k)];
                auto [x1, y1] = pts[size_t((k + 1) % n)];
                if (kind == 0) {
                    s.path.push_back({x0, y0, 0, 0, x1, y1, false});
                } else {
                    // Bulge the side outward through a control point.
                    double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
                    s.path.push_back({x0, y0, cx + (mx - cx) * 1.6, cy + (my - cy) * 1.6, x1, y1, true});
                }
            }
            s.stroke = false;
            s.width = 0;
        } else {
            for (int k = 0; k + 1 < n; ++k) {
                auto [x0, y0] = pts[size_t(k)];
                auto [x1, y1] = pts[size_t(k + 1)];
                s.path.push_back({x0, y0, (x0 + x1) / 2 + (rnd() - 0.5) * r,
                                  (y0 + y1) / 2 + (rnd() - 0.5) * r, x1, y1, true});
            }
            s.stroke = true;
            s.width = (1 + rnd() * 4) * scale;
        }
        shapes.push_back(std::move(s));
    }
    return shapes;
}

constexpr int kShapes = 300;

int32_t Sub(double v) {
    return int32_t(std::lround(v * 4 * 65536));
}

void DrawKalvo(KTRasterizer& r, const std::vector<Shape>& shapes,
               std::vector<std::unique_ptr<KTRasterLineStyle>>& styles) {
    r.StartFrame();
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        KTRasterLineStyle* st = styles[i].get();
        for (const Seg& g : s.path) {
            KTRasterEdge e =
                g.curved ? KTRasterEdge::Curve(nullptr, nullptr, Sub(g.x0), Sub(g.y0), Sub(g.cx), Sub(g.cy),
                                               Sub(g.x1), Sub(g.y1))
                         : KTRasterEdge::Line(nullptr, nullptr, Sub(g.x0), Sub(g.y0), Sub(g.x1), Sub(g.y1));
            if (s.stroke) {
                r.AddEdge(e, st);
            } else {
                e.m_fillA = st;
                r.AddEdge(e, nullptr);
            }
        }
    }
    r.FinishFrame();
}

void BM_KalvoRaster(benchmark::State& state) {
    BuildRasterTables();
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<Shape> shapes = MakeScene(w, h, kShapes);
    KTRasterizer r;
    r.SetViewSize(w, h);
    std::vector<std::unique_ptr<KTRasterLineStyle>> styles;
    for (size_t i = 0; i < shapes.size(); ++i) {
        auto st = std::make_unique<KTRasterLineStyle>();
        st->SetSolid(int32_t(i + 1) << 16, shapes[i].rgba);
        st->m_width = int32_t(std::lround(shapes[i].width * 4));
        styles.push_back(std::move(st));
    }
    for (auto _ : state) {
        DrawKalvo(r, shapes, styles);
        benchmark::DoNotOptimize(r.GetBitmap()->GetBits());
    }
    state.counters["shapes/s"] =
        benchmark::Counter(double(kShapes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpx/s"] = benchmark::Counter(w * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KalvoRaster)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

#ifdef KALVO_HAVE_CAIRO
void BM_CairoRaster(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<Shape> shapes = MakeScene(w, h, kShapes);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const Shape& s : shapes) {
            cairo_new_path(cr);
            cairo_move_to(cr, s.path[0].x0, s.path[0].y0);
            for (const Seg& g : s.path) {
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
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["shapes/s"] =
        benchmark::Counter(double(kShapes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpx/s"] = benchmark::Counter(w * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CairoRaster)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
#endif

} // namespace
