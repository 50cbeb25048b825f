#pragma once
// The rasteriser's benchmark scenes, from a fixed seed, in pixel coordinates: a sparse scene of 300 mixed
// shapes, 5,000 overlapping translucent polygons with curved sides, and 2,000 translucent strokes 1–20
// pixels wide. Shared by the benchmarks (which also draw them with cairo and Skia) and by the test that
// compares the rasteriser with its reference.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace raster_workloads {

struct Seg {
    double x0, y0, cx, cy, x1, y1;
    bool curved;
};

struct Shape {
    std::vector<Seg> path; // closed for fills, open for strokes
    uint32_t rgba = 0;     // 0xRRGGBBAA
    bool stroke = false;
    double width = 0; // pixels, strokes only
};

enum Workload { kSparse = 0, kDensePolygons = 1, kStrokes = 2 };

inline const char* WorkloadName(int w) {
    return w == kSparse ? "sparse" : w == kDensePolygons ? "polygons" : "strokes";
}

class Random {
public:
    explicit Random(uint32_t seed) : m_seed(seed) {}
    double Next() {
        m_seed = m_seed * 1103515245u + 12345u;
        return double((m_seed >> 8) & 0xFFFF) / 65535.0;
    }

private:
    uint32_t m_seed;
};

inline uint32_t Colour(Random& rnd, double alphaFrom, double alphaSpan) {
    const uint32_t r = uint32_t(rnd.Next() * 255);
    const uint32_t g = uint32_t(rnd.Next() * 255);
    const uint32_t b = uint32_t(rnd.Next() * 255);
    const uint32_t a = uint32_t(alphaFrom + rnd.Next() * alphaSpan);
    return r << 24 | g << 16 | b << 8 | a;
}

// Corners of a star-shaped polygon of n sides around (cx, cy).
inline std::vector<std::pair<double, double>> Corners(Random& rnd, double cx, double cy, double r, int n) {
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < n; ++k) {
        double a = 2 * M_PI * k / n, rr = r * (0.5 + rnd.Next() * 0.5);
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return pts;
}

// A closed polygon; curved sides bulge outward through a control point.
inline void ClosePolygon(Shape& s, const std::vector<std::pair<double, double>>& pts, double cx, double cy,
                         bool curved) {
    const size_t n = pts.size();
    for (size_t k = 0; k < n; ++k) {
        auto [x0, y0] = pts[k];
        auto [x1, y1] = pts[(k + 1) % n];
        if (!curved) {
            s.path.push_back({x0, y0, 0, 0, x1, y1, false});
        } else {
            double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            s.path.push_back({x0, y0, cx + (mx - cx) * 1.6, cy + (my - cy) * 1.6, x1, y1, true});
        }
    }
}

// An open path of curves through the points.
inline void OpenCurves(Shape& s, Random& rnd, const std::vector<std::pair<double, double>>& pts, double r) {
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        auto [x0, y0] = pts[k];
        auto [x1, y1] = pts[k + 1];
        s.path.push_back({x0, y0, (x0 + x1) / 2 + (rnd.Next() - 0.5) * r,
                          (y0 + y1) / 2 + (rnd.Next() - 0.5) * r, x1, y1, true});
    }
}

// 300 shapes scaled to the view: a third each of polygons, curved blobs and stroked curves 1–5 wide.
inline std::vector<Shape> Sparse(int width, int height, int count = 300) {
    std::vector<Shape> shapes;
    Random rnd(12345);
    const double scale = std::min(width, height) / 480.0;
    for (int i = 0; i < count; ++i) {
        Shape s;
        double cx = rnd.Next() * width, cy = rnd.Next() * height;
        double r = (10 + rnd.Next() * 50) * scale;
        s.rgba = Colour(rnd, 128, 127);
        int kind = i % 3;
        int n = 3 + int(rnd.Next() * 6);
        auto pts = Corners(rnd, cx, cy, r, n);
        if (kind == 0 || kind == 1) {
            ClosePolygon(s, pts, cx, cy, kind == 1);
        } else {
            OpenCurves(s, rnd, pts, r);
            s.stroke = true;
            s.width = (1 + rnd.Next() * 4) * scale;
        }
        shapes.push_back(std::move(s));
    }
    return shapes;
}

// Overlapping translucent polygons (radius 20–120 pixels at 1024 × 768), half of them with curved sides.
inline std::vector<Shape> DensePolygons(int width, int height, int count = 5000) {
    std::vector<Shape> shapes;
    Random rnd(4242);
    const double scale = std::min(width, height) / 768.0;
    for (int i = 0; i < count; ++i) {
        Shape s;
        double cx = rnd.Next() * width, cy = rnd.Next() * height;
        double r = (20 + rnd.Next() * 100) * scale;
        s.rgba = Colour(rnd, 40, 160);
        auto pts = Corners(rnd, cx, cy, r, 3 + int(rnd.Next() * 8));
        ClosePolygon(s, pts, cx, cy, i % 2 == 1);
        shapes.push_back(std::move(s));
    }
    return shapes;
}

// Translucent strokes of two to four curves, 1–20 pixels wide.
inline std::vector<Shape> Strokes(int width, int height, int count = 2000) {
    std::vector<Shape> shapes;
    Random rnd(777);
    const double scale = std::min(width, height) / 768.0;
    for (int i = 0; i < count; ++i) {
        Shape s;
        double cx = rnd.Next() * width, cy = rnd.Next() * height;
        double r = (20 + rnd.Next() * 80) * scale;
        s.rgba = Colour(rnd, 60, 195);
        auto pts = Corners(rnd, cx, cy, r, 3 + int(rnd.Next() * 3));
        OpenCurves(s, rnd, pts, r);
        s.stroke = true;
        s.width = (1 + rnd.Next() * 19) * scale;
        shapes.push_back(std::move(s));
    }
    return shapes;
}

inline std::vector<Shape> Make(int workload, int width, int height) {
    return workload == kSparse          ? Sparse(width, height)
           : workload == kDensePolygons ? DensePolygons(width, height)
                                        : Strokes(width, height);
}

inline int32_t SubPixels(double v, int s) {
    return int32_t(std::lround(v * s * 65536));
}

// One raster line style per shape (fills use it as their fill style): key = (index + 1) << 16.
template <class LineStyle>
std::vector<std::unique_ptr<LineStyle>> MakeStyles(const std::vector<Shape>& shapes, int s) {
    std::vector<std::unique_ptr<LineStyle>> styles;
    for (size_t i = 0; i < shapes.size(); ++i) {
        auto st = std::make_unique<LineStyle>();
        st->SetSolid(int32_t(i + 1) << 16, shapes[i].rgba);
        st->m_width = int32_t(std::lround(shapes[i].width * s));
        styles.push_back(std::move(st));
    }
    return styles;
}

// One frame of the shapes: fills even-odd through their edges' first fill, strokes through the line style;
// over a background style covering the view (key 0) when one is given, as a movie's frame has.
template <class Rasterizer, class Edge, class LineStyle>
void Draw(Rasterizer& r, const std::vector<Shape>& shapes,
          const std::vector<std::unique_ptr<LineStyle>>& styles, LineStyle* background = nullptr) {
    const int s = r.GetSupersampling();
    r.StartFrame();
    if (background) {
        const int32_t far = 1 << 30;
        r.AddEdge(Edge::Line(background, nullptr, -far / 2, -far / 2, -far / 2, far / 2), nullptr);
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape& sh = shapes[i];
        LineStyle* st = styles[i].get();
        for (const Seg& g : sh.path) {
            Edge e = g.curved ? Edge::Curve(nullptr, nullptr, SubPixels(g.x0, s), SubPixels(g.y0, s),
                                            SubPixels(g.cx, s), SubPixels(g.cy, s), SubPixels(g.x1, s),
                                            SubPixels(g.y1, s))
                              : Edge::Line(nullptr, nullptr, SubPixels(g.x0, s), SubPixels(g.y0, s),
                                           SubPixels(g.x1, s), SubPixels(g.y1, s));
            if (sh.stroke) {
                r.AddEdge(e, st);
            } else {
                e.m_fillA = st;
                r.AddEdge(e, nullptr);
            }
        }
    }
    r.FinishFrame();
}

} // namespace raster_workloads
