// Drawing tests of the rasteriser: every picture is checked pixel by pixel against coverage computed here
// independently (exact polygon areas, or dense point sampling for curves).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "movie/KTColorTransform.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "tests/support/PicturePath.h"

#include <algorithm>

namespace {

constexpr int kS = 4;

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

// Pixel position -> 16.16 sub-pixels.
int32_t F(double v) {
    return int32_t(std::lround(v * kS * 65536.0));
}

double SignedArea(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Sutherland-Hodgman against one half plane a·x + b·y <= c.
Poly ClipHalf(const Poly& in, double a, double b, double c) {
    Poly out;
    for (size_t i = 0; i < in.size(); ++i) {
        Pt p = in[i], q = in[(i + 1) % in.size()];
        double fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
        if (fp <= 0)
            out.push_back(p);
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            double t = fp / (fp - fq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// Clip a polygon by a convex, counter-clockwise-or-clockwise polygon.
Poly ClipConvex(Poly in, const Poly& clip) {
    double orient = SignedArea(clip) > 0 ? 1 : -1;
    for (size_t i = 0; i < clip.size() && !in.empty(); ++i) {
        Pt p = clip[i], q = clip[(i + 1) % clip.size()];
        // Inside is to the left of p->q for a positive orientation.
        double a = (q.y - p.y) * orient, b = -(q.x - p.x) * orient;
        in = ClipHalf(in, a, b, a * p.x + b * p.y);
    }
    return in;
}

Poly PixelSquare(int x, int y) {
    return {{double(x), double(y)}, {x + 1.0, double(y)}, {x + 1.0, y + 1.0}, {double(x), y + 1.0}};
}

double AreaInPixel(const Poly& p, int x, int y) {
    return std::fabs(SignedArea(ClipConvex(p, PixelSquare(x, y))));
}

struct Picture {
    int w, h;
    std::vector<uint32_t> px; // B | G << 8 | R << 16 | A << 24
    uint32_t At(int x, int y) const { return px[size_t(y * w + x)]; }
    int A(int x, int y) const { return int(At(x, y) >> 24); }
    int R(int x, int y) const { return int((At(x, y) >> 16) & 0xFF); }
    int G(int x, int y) const { return int((At(x, y) >> 8) & 0xFF); }
    int B(int x, int y) const { return int(At(x, y) & 0xFF); }
};

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildRasterTables();
        r.SetViewSize(W, H);
        Clear(0);
        r.StartFrame();
    }
    void Clear(uint32_t v) {
        KTMemoryDIB* b = r.GetBitmap();
        for (int y = 0; y < b->GetHeight(); ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(b->GetScanLine(y));
            for (int x = 0; x < b->GetWidth(); ++x)
                row[x] = v;
        }
    }
    Picture Shot() {
        r.FinishFrame();
        return Shot0();
    }
    // The bitmap as it is, without finishing a frame.
    Picture Shot0() {
        Picture p{W, H, std::vector<uint32_t>(size_t(W * H))};
        for (int y = 0; y < H; ++y)
            std::memcpy(&p.px[size_t(y * W)], r.GetBitmap()->GetScanLine(y), size_t(W) * 4);
        return p;
    }
    KTRasterFillStyle* Solid(uint32_t rgba, int32_t key = 1 << 16) {
        styles.emplace_back(std::make_unique<KTRasterFillStyle>());
        styles.back()->SetSolid(key, rgba);
        return styles.back().get();
    }
    KTRasterLineStyle* LineStyle(uint32_t rgba, int32_t widthSub, int32_t key = 1 << 16) {
        lines.emplace_back(std::make_unique<KTRasterLineStyle>());
        lines.back()->SetSolid(key, rgba);
        lines.back()->m_width = widthSub;
        return lines.back().get();
    }
    void AddPoly(const Poly& p, KTRasterFillStyle* fill, KTRasterLineStyle* line = nullptr) {
        for (size_t i = 0; i < p.size(); ++i) {
            const Pt& a = p[i];
            const Pt& b = p[(i + 1) % p.size()];
            r.AddEdge(KTRasterEdge::Line(fill, nullptr, F(a.x), F(a.y), F(b.x), F(b.y)), line);
        }
    }

    static constexpr int W = 16;
    static constexpr int H = 16;
    KTRasterizer r;
    std::vector<std::unique_ptr<KTRasterFillStyle>> styles;
    std::vector<std::unique_ptr<KTRasterLineStyle>> lines;
};

// A pixel of 4 × 4 samples differs from the exact area by the sub-cells a boundary cuts: samples sit at
// the sub-cells' top-right corners, so an edge is drawn up to a sub-cell diagonal off, which costs at
// most about 0.3 of a pixel where one edge crosses it.
constexpr double kEdgeTolerance = 255.0 * 0.3 + 1.5;

void ExpectCoverage(const Picture& p, const std::function<double(int, int)>& area, const char* what,
                    double tolerance = kEdgeTolerance) {
    std::vector<double> exact(size_t(p.w * p.h));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            exact[size_t(y * p.w + x)] = area(x, y);
    auto whole = [&](int x, int y) {
        // Strict only away from boundaries: the pixel and its neighbours all empty or all covered.
        double a = exact[size_t(y * p.w + x)];
        if (a > 1e-9 && a < 1 - 1e-9)
            return false;
        for (int j = std::max(0, y - 1); j <= std::min(p.h - 1, y + 1); ++j)
            for (int i = std::max(0, x - 1); i <= std::min(p.w - 1, x + 1); ++i)
                if (std::fabs(exact[size_t(j * p.w + i)] - a) > 1e-9)
                    return false;
        return true;
    };
    double total = 0, expectedTotal = 0, maxError = 0;
    int partial = 0, bad = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            double a = exact[size_t(y * p.w + x)];
            expectedTotal += a;
            total += p.A(x, y) / 255.0;
            bool strict = whole(x, y);
            partial += !strict;
            double err = std::fabs(p.A(x, y) - a * 255);
            maxError = std::max(maxError, err);
            if (err > (strict ? 0.5 : tolerance) && bad++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") alpha " << p.A(x, y)
                              << ", exact area " << a;
        }
    // Sampling errors of neighbouring boundary pixels mostly cancel: no bias in the drawn area.
    EXPECT_NEAR(total, expectedTotal, 0.1 * partial + 0.5) << what;
    if (getenv("KALVO_RASTER_VERBOSE"))
        printf("%s: max error %.1f, area %.2f / %.2f\n", what, maxError, total, expectedTotal);
}

} // namespace

TEST(RasterTables, SquareRootsAndBilinearWeights) {
    BuildRasterTables();
    const uint8_t* sq = GetRasterSqrtTable();
    const int32_t* bl = GetRasterBilinearTable();
    ASSERT_TRUE(sq && bl);
    BuildRasterTables(); // building again keeps the tables
    EXPECT_EQ(sq, GetRasterSqrtTable());
    for (int i : {0, 1, 3, 4, 15, 16, 17, 255, 256, 1000, 65024, 65025, 65535})
        EXPECT_EQ(sq[i], int(std::sqrt(double(i)))) << i;
    for (int e = 0; e < 64; ++e)
        EXPECT_EQ(bl[e * 4] + bl[e * 4 + 1] + bl[e * 4 + 2] + bl[e * 4 + 3], 8) << e;
    struct {
        int i, j, w0, w1, w2, w3;
    } cases[] = {
        {0, 0, 8, 0, 0, 0}, {4, 4, 2, 2, 2, 2}, {1, 1, 6, 1, 1, 0}, {7, 0, 1, 7, 0, 0}, {3, 5, 2, 1, 3, 2}};
    for (auto c : cases) {
        const int32_t* w = &bl[(c.i * 8 + c.j) * 4];
        EXPECT_EQ(w[0], c.w0) << c.i << "," << c.j;
        EXPECT_EQ(w[1], c.w1) << c.i << "," << c.j;
        EXPECT_EQ(w[2], c.w2) << c.i << "," << c.j;
        EXPECT_EQ(w[3], c.w3) << c.i << "," << c.j;
    }
    // Freed at exit; freeing twice is harmless and building again restores them.
    FreeRasterTables();
    FreeRasterTables();
    EXPECT_EQ(GetRasterSqrtTable(), nullptr);
    BuildRasterTables();
    ASSERT_TRUE(GetRasterSqrtTable());
    EXPECT_EQ(GetRasterSqrtTable()[65535], 255);
}

TEST_F(RasterTest, PolygonsMatchExactArea) {
    struct Case {
        const char* name;
        std::vector<Poly> contours; // even-odd: holes inside outers
    } cases[] = {
        {"square", {{{2.3, 3.6}, {11.7, 3.6}, {11.7, 12.2}, {2.3, 12.2}}}},
        {"aligned square", {{{4, 4}, {12, 4}, {12, 12}, {4, 12}}}},
        {"triangle", {{{1.2, 14.5}, {8.4, 0.7}, {15.1, 11.3}}}},
        {"thin sliver", {{{0.5, 2.2}, {15.5, 3.1}, {15.5, 3.4}}}},
        {"square with hole",
         {{{1, 1}, {15, 1}, {15, 15}, {1, 15}}, {{5.3, 4.6}, {10.2, 4.6}, {10.2, 11.9}, {5.3, 11.9}}}},
        {"ring of triangles", {{{0.5, 0.5}, {15.5, 1.5}, {7.5, 15.5}}, {{6.1, 4.2}, {9.7, 4.4}, {7.8, 9.3}}}},
    };
    for (const Case& c : cases) {
        r.StartFrame();
        Clear(0);
        KTRasterFillStyle* f = Solid(0x204060FF);
        for (const Poly& p : c.contours)
            AddPoly(p, f);
        Picture pic = Shot();
        ExpectCoverage(
            pic,
            [&](int x, int y) {
                double a = AreaInPixel(c.contours[0], x, y);
                for (size_t k = 1; k < c.contours.size(); ++k)
                    a -= AreaInPixel(c.contours[k], x, y);
                return a;
            },
            c.name);
        // Covered pixels carry the style's colour.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (pic.A(x, y) == 255) {
                    EXPECT_EQ(pic.R(x, y), 0x20);
                    EXPECT_EQ(pic.G(x, y), 0x40);
                    EXPECT_EQ(pic.B(x, y), 0x60);
                }
    }
}

TEST_F(RasterTest, EdgeAlphaTakesSixteenthSteps) {
    AddPoly({{1.1, 1.3}, {14.2, 2.9}, {9.6, 14.8}}, Solid(0x000000FF));
    Picture p = Shot();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool level = false;
            for (int k = 0; k <= 16; ++k)
                level |= p.A(x, y) == k * 255 / 16;
            EXPECT_TRUE(level) << x << "," << y << " alpha " << p.A(x, y);
        }
}

TEST_F(RasterTest, OverlappingFillsShowTheUpperStyle) {
    // Red below (depth 1), half-transparent green above (depth 2), each a square.
    Poly lower{{1.5, 1.5}, {10.5, 1.5}, {10.5, 10.5}, {1.5, 10.5}};
    Poly upper{{5.25, 6.75}, {14.75, 6.75}, {14.75, 14.25}, {5.25, 14.25}};
    AddPoly(lower, Solid(0xFF0000FF, 1 << 16));
    AddPoly(upper, Solid(0x00FF0080, 2 << 16));
    Picture p = Shot();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double l = AreaInPixel(lower, x, y), u = AreaInPixel(upper, x, y);
            double both = AreaInPixel(ClipConvex(lower, upper), x, y);
            // Premultiplied samples: red alone, green (alpha 128) alone, green over red.
            double red = 255 * (l - both) + 127 * both;
            double green = 128 * (u - both) + 128 * both;
            double alpha = 255 * (l - both) + 255 * both + 128 * (u - both);
            bool interior = (l < 1e-9 || l > 1 - 1e-9) && (u < 1e-9 || u > 1 - 1e-9);
            double tol = interior ? 1.5 : kEdgeTolerance;
            EXPECT_NEAR(p.R(x, y), red, tol) << x << "," << y;
            EXPECT_NEAR(p.G(x, y), green, tol) << x << "," << y;
            EXPECT_NEAR(p.A(x, y), alpha, tol) << x << "," << y;
        }
}

namespace {

// Dense point sampling of a region: the reference for curved outlines.
double SampledArea(const std::function<bool(double, double)>& inside, int x, int y) {
    constexpr int n = 24;
    int k = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            k += inside(x + (i + 0.5) / n, y + (j + 0.5) / n);
    return double(k) / (n * n);
}

Pt Bezier(Pt s, Pt c, Pt e, double t) {
    double u = 1 - t;
    return {u * u * s.x + 2 * u * t * c.x + t * t * e.x, u * u * s.y + 2 * u * t * c.y + t * t * e.y};
}

double DistanceToCurve(Pt s, Pt c, Pt e, double x, double y) {
    double best = 1e30;
    Pt prev = s;
    for (int i = 1; i <= 400; ++i) {
        Pt q = Bezier(s, c, e, i / 400.0);
        double dx = q.x - prev.x, dy = q.y - prev.y;
        double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((x - prev.x) * dx + (y - prev.y) * dy) / len2, 0.0, 1.0) : 0;
        double ex = prev.x + dx * t - x, ey = prev.y + dy * t - y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
        prev = q;
    }
    return best;
}

} // namespace

TEST_F(RasterTest, StrokedCurveWithRoundCaps) {
    Pt s{2.2, 13.1}, c{4.0, -1.5}, e{13.6, 9.4};
    double halfWidth = 1.25; // 10 sub-pixels wide
    r.AddEdge(KTRasterEdge::Curve(nullptr, nullptr, F(s.x), F(s.y), F(c.x), F(c.y), F(e.x), F(e.y)),
              LineStyle(0x000000FF, 10));
    Picture p = Shot();
    ExpectCoverage(
        p,
        [&](int x, int y) {
            // Pixels well away from the outline or well inside it need no sampling.
            double centre = DistanceToCurve(s, c, e, x + 0.5, y + 0.5);
            if (centre > halfWidth + 0.75)
                return 0.0;
            if (centre < halfWidth - 0.75)
                return 1.0;
            return SampledArea(
                [&](double px, double py) { return DistanceToCurve(s, c, e, px, py) <= halfWidth; }, x, y);
        },
        "stroked curve");
}

TEST_F(RasterTest, FilledDiscOfQuadraticArcs) {
    // A circle of eight arcs on the circumscribed octagon, as round outlines are built.
    double cx = 8.3, cy = 7.6, rad = 6.1;
    KTRasterFillStyle* f = Solid(0x000000FF);
    for (int i = 0; i < 8; ++i) {
        double a0 = i * M_PI / 4, a1 = (i + 1) * M_PI / 4, am = (a0 + a1) / 2;
        double cr = rad / std::cos(M_PI / 8);
        r.AddEdge(KTRasterEdge::Curve(f, nullptr, F(cx + rad * std::cos(a0)), F(cy + rad * std::sin(a0)),
                                      F(cx + cr * std::cos(am)), F(cy + cr * std::sin(am)),
                                      F(cx + rad * std::cos(a1)), F(cy + rad * std::sin(a1))),
                  nullptr);
    }
    Picture p = Shot();
    ExpectCoverage(
        p,
        [&](int x, int y) {
            return SampledArea([&](double px, double py) { return std::hypot(px - cx, py - cy) <= rad; }, x,
                               y);
        },
        "disc");
}

TEST_F(RasterTest, LineWidths) {
    // A line of 1 sub-pixel is widened to one pixel; 6 sub-pixels stay 6 (1.5 pixels). Without the
    // thin-line flag thin lines are widened to half a pixel only.
    struct {
        int32_t width;
        bool thin;
        double drawn;
    } cases[] = {{1, true, 1.0}, {6, true, 1.5}, {16, true, 4.0}, {1, false, 0.5}, {3, false, 0.75}};
    for (auto c : cases) {
        r.StartFrame();
        r.SetThinLines(c.thin);
        Clear(0);
        Pt a{3.0, 2.0}, b{3.0, 14.0};
        r.AddEdge(KTRasterEdge::Line(nullptr, nullptr, F(a.x), F(a.y), F(b.x), F(b.y)),
                  LineStyle(0x000000FF, c.width));
        Picture p = Shot();
        double h = c.drawn / 2;
        ExpectCoverage(
            p,
            [&](int x, int y) {
                return SampledArea(
                    [&](double px, double py) {
                        double dy = py < a.y ? a.y - py : py > b.y ? py - b.y : 0;
                        return std::hypot(px - a.x, dy) <= h;
                    },
                    x, y);
            },
            "line");
    }
}

TEST_F(RasterTest, StrokesUniteWhileFillsToggle) {
    // Two overlapping stroke pieces of one line style: the overlap stays drawn.
    KTRasterLineStyle* line = LineStyle(0x000000FF, 16);
    r.AddEdge(KTRasterEdge::Line(nullptr, nullptr, F(2), F(8), F(10), F(8)), line);
    r.AddEdge(KTRasterEdge::Line(nullptr, nullptr, F(6), F(2), F(6), F(14)), line);
    Picture p = Shot();
    EXPECT_EQ(p.A(6, 8), 255);
    EXPECT_EQ(p.A(5, 7), 255);

    // Two overlapping outlines of one shape with one fill style: the overlap is left empty.
    r.StartFrame();
    Clear(0);
    KTRasterFillStyle* f = Solid(0x000000FF);
    AddPoly({{1, 1}, {9, 1}, {9, 9}, {1, 9}}, f);
    AddPoly({{5, 5}, {13, 5}, {13, 13}, {5, 13}}, f);
    p = Shot();
    EXPECT_EQ(p.A(3, 3), 255);
    EXPECT_EQ(p.A(7, 7), 0);
    EXPECT_EQ(p.A(11, 11), 255);
}

TEST_F(RasterTest, StackDrawsOnlyTheTopTenLayers) {
    // Twelve translucent layers over the whole view; the two lowest are opaque white and black, so the
    // bottom one drawn decides whether they were cut.
    Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    uint32_t colours[12];
    for (int i = 0; i < 12; ++i) {
        colours[i] = i == 0 ? 0xFFFFFF80u : (uint32_t(i * 20) << 24 | 0x00100040u);
        AddPoly(all, Solid(colours[i], (i + 1) << 16));
    }
    Picture p = Shot();
    // Composite of layers 2..11 (top ten) bottom-up with /255 arithmetic.
    double c[4] = {double((colours[2] >> 24) & 0xFF), double((colours[2] >> 16) & 0xFF),
                   double((colours[2] >> 8) & 0xFF), double(colours[2] & 0xFF)};
    for (int i = 3; i < 12; ++i) {
        double a = colours[i] & 0xFF;
        for (int k = 0; k < 3; ++k)
            c[k] = (((colours[i] >> (24 - 8 * k)) & 0xFF) * a + (255 - a) * c[k]) / 255;
        c[3] = a + (255 - a) * c[3] / 255;
    }
    EXPECT_NEAR(p.R(8, 8), c[0], 6);
    EXPECT_NEAR(p.G(8, 8), c[1], 6);
    EXPECT_NEAR(p.B(8, 8), c[2], 6);
    EXPECT_NEAR(p.A(8, 8), c[3], 6);
}

TEST_F(RasterTest, FlatCurveIsDrawnAsItsChord) {
    // The control point lies 1.5 sub-pixels beside the chord's midpoint.
    KTRasterFillStyle* f = Solid(0x000000FF);
    auto draw = [&](bool curve) {
        r.StartFrame();
        Clear(0);
        int32_t mx = F(3.3) + 3 * 65536 / 2;
        if (curve)
            r.AddEdge(KTRasterEdge::Curve(f, nullptr, F(3.3), F(1.1), mx, F(8.0), F(3.3), F(14.9)), nullptr);
        else
            r.AddEdge(KTRasterEdge::Line(f, nullptr, F(3.3), F(1.1), F(3.3), F(14.9)), nullptr);
        r.AddEdge(KTRasterEdge::Line(f, nullptr, F(3.3), F(14.9), F(12.0), F(14.9)), nullptr);
        r.AddEdge(KTRasterEdge::Line(f, nullptr, F(12.0), F(14.9), F(12.0), F(1.1)), nullptr);
        r.AddEdge(KTRasterEdge::Line(f, nullptr, F(12.0), F(1.1), F(3.3), F(1.1)), nullptr);
        return Shot().px;
    };
    EXPECT_EQ(draw(true), draw(false));
}

TEST_F(RasterTest, LinearAndRadialGradients) {
    uint32_t ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = uint32_t(255 - i) << 24 | uint32_t(i) << 8 | 0xFF; // red -> blue
    Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    struct {
        const char* name;
        int32_t type;
        std::function<double(double, double)> t; // ramp position 0..1 at a pixel position
    } cases[] = {
        {"linear", KTRasterFillStyle::kLinearGradient, [](double x, double) { return x / 16; }},
        // Radial: centre (8, 8), radius 8 pixels.
        {"radial", KTRasterFillStyle::kRadialGradient,
         [](double x, double y) { return std::min(1.0, std::hypot(x - 8, y - 8) / 8); }},
    };
    for (auto& c : cases) {
        r.StartFrame();
        Clear(0);
        // Gradient space spans -64..64 (16.16) across the ramp; pixel positions come in × 256. Linear:
        // u = 8·x - 64 (x = 0 .. 16 pixels); radial: (u, v) = 8·(x - 8, y - 8).
        KTFixedMatrix m;
        m.m_a = m.m_d = 8 * 65536 * 256;
        m.m_b = m.m_c = 0;
        m.m_tx = m.m_ty = -64 * 65536;
        styles.emplace_back(std::make_unique<KTRasterFillStyle>());
        styles.back()->SetGradient(1 << 16, c.type, m, ramp, false);
        AddPoly(all, styles.back().get());
        Picture p = Shot();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double t = c.t(x, y);
                EXPECT_NEAR(p.R(x, y), 255 * (1 - t), 3) << c.name << " " << x << "," << y;
                EXPECT_NEAR(p.B(x, y), 255 * t, 3) << c.name << " " << x << "," << y;
                EXPECT_EQ(p.A(x, y), 255);
            }
        // u = 0 takes ramp entry 128; the radial centre takes entry 0.
        if (c.type == KTRasterFillStyle::kLinearGradient)
            EXPECT_EQ(p.B(8, 3), 128);
        else
            EXPECT_EQ(p.B(8, 8), 0);
    }
}

TEST_F(RasterTest, GradientSpreadModesPadMirrorOrRepeatTheRamp) {
    // Ramp entry i has blue i. The ramp spans 4 pixels: linear index 64·x at pixel x; radial index
    // 128·|x − 8| along row 8 around the centre (8, 8).
    uint32_t ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = uint32_t(i) << 8 | 0xFF;
    auto spread = [](int index, int mode) {
        if (mode == 1)
            return (index & 511) < 256 ? index & 511 : 511 - (index & 511);
        return mode == 2 ? index & 255 : std::min(index, 255);
    };
    Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (int32_t type : {KTRasterFillStyle::kLinearGradient, KTRasterFillStyle::kRadialGradient})
        for (int mode : {0, 1, 2}) {
            r.StartFrame();
            Clear(0);
            const bool linear = type == KTRasterFillStyle::kLinearGradient;
            KTFixedMatrix m(32 * 65536 * 256, 0, 0, 32 * 65536 * 256, linear ? -64 * 65536 : -256 * 65536,
                            -256 * 65536);
            styles.emplace_back(std::make_unique<KTRasterFillStyle>());
            styles.back()->SetGradient(1 << 16, type, m, ramp, false, uint8_t(mode));
            AddPoly(all, styles.back().get());
            Picture p = Shot();
            for (int x = 0; x < W; ++x) {
                const int index = linear ? 64 * x : 128 * std::abs(x - 8);
                EXPECT_EQ(p.B(x, 8), spread(index, mode))
                    << std::hex << type << std::dec << " spread " << mode << " x " << x;
            }
        }
}

namespace {

// A 32-bit bitmap whose pixel at (column, block row) is given by a function.
std::unique_ptr<KTMemoryDIB> MakeBitmap(int w, int h, uint32_t (*pixel)(int, int)) {
    auto dib = std::make_unique<KTMemoryDIB>();
    dib->Create(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            std::memcpy(dib->GetRowAddress(y) + x * 4, &v, 4);
        }
    return dib;
}

uint32_t Texel(const KTMemoryDIB& dib, int x, int y) {
    uint32_t v;
    std::memcpy(&v, dib.GetRowAddress(y) + x * 4, 4);
    return v;
}

// Distinct opaque colours: blue = 40·column, green = 50·row, red 200.
uint32_t Distinct(int x, int y) {
    return 0xFF000000u | 200u << 16 | uint32_t(50 * y) << 8 | uint32_t(40 * x);
}

} // namespace

TEST_F(RasterTest, BitmapFillWithTransform) {
    auto dib = MakeBitmap(4, 3, Distinct);
    Poly square{{1, 1}, {15, 1}, {15, 15}, {1, 15}};
    struct Case {
        const char* name;
        int32_t type;
        uint32_t flags;
        KTFixedMatrix m;                            // pixel (16.16) -> bitmap (16.16)
        std::function<uint32_t(int, int)> expected; // interior pixels
    } cases[] = {
        // Clipped, not smoothed: nearest texel, clamped at the borders. The matrix swaps the axes and halves
        // them, with texel (0, 0) at pixel (3, 2): column = (y - 2) / 2, row = (x - 3) / 2.
        {"clipped nearest", 0x43, 0,
         KTFixedMatrix(0, 0x8000, 0x8000, 0, -2 * 0x8000, -3 * 0x8000),
         [&](int x, int y) {
             int col = std::clamp(int(std::floor((y - 2) / 2.0)), 0, 3);
             int row = std::clamp(int(std::floor((x - 3) / 2.0)), 0, 2);
             return Texel(*dib, col, row);
         }},
        // Tiled at whole texels: the coordinates wrap, negative ones to the opposite edge.
        {"tiled whole texels", KTRasterFillStyle::kBitmapTiled, 2,
         KTFixedMatrix(0x10000, 0, 0, 0x10000, -8 << 16, -5 << 16),
         [&](int x, int y) {
             int col = ((x - 8) % 4 + 4) % 4, row = ((y - 5) % 3 + 3) % 3;
             return Texel(*dib, col, row);
         }},
    };
    for (const Case& c : cases) {
        r.StartFrame();
        Clear(0);
        dib->SetFormatFlags(c.flags);
        styles.emplace_back(std::make_unique<KTRasterFillStyle>());
        styles.back()->SetBitmap(1 << 16, c.type, c.m, dib.get(), false);
        AddPoly(square, styles.back().get());
        Picture p = Shot();
        for (int y = 2; y < 15; ++y)
            for (int x = 2; x < 15; ++x)
                EXPECT_EQ(p.At(x, y), c.expected(x, y)) << c.name << " " << x << "," << y;
        ExpectCoverage(
            p, [&](int x, int y) { return AreaInPixel(square, x, y); }, c.name);
    }
}

TEST_F(RasterTest, BitmapFillTypesDecideTilingAndSmoothing) {
    // A 4 × 3 bitmap of texels 2.5 pixels wide, its texel (0, 0) at pixel (3.25, 2.75): each fill type
    // against its definition; the nearest texel is the one under the pixel's top-left corner, a smoothed
    // fill mixes the texels whose centres surround the pixel's centre. What lies outside the bitmap
    // repeats the bitmap (tiled) or its edge texels (clipped).
    auto dib = MakeBitmap(4, 3, Distinct);
    const KTFixedMatrix m(0x6666, 0, 0, 0x6666, -int32_t(3.25 * 0x6666), -int32_t(2.75 * 0x6666));
    auto channel = [&](int col, int row, int shift) { return double((Texel(*dib, col, row) >> shift) & 0xFF); };
    struct Case {
        int32_t type;
        bool clipped, smooth;
    } cases[] = {{0x40, false, true}, {0x41, true, true}, {0x42, false, false}, {0x43, true, false}};
    for (const Case& c : cases) {
        r.StartFrame();
        Clear(0);
        styles.emplace_back(std::make_unique<KTRasterFillStyle>());
        styles.back()->SetBitmap(1 << 16, c.type, m, dib.get(), false);
        AddPoly({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, styles.back().get());
        Picture p = Shot();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double at0 = c.smooth ? 0.5 : 0, texel0 = c.smooth ? 0.5 : 0;
                double u = (x + at0 - 3.25) / 2.5 - texel0, v = (y + at0 - 2.75) / 2.5 - texel0;
                if (c.clipped)
                    u = std::clamp(u, 0.0, 4 - 1e-9), v = std::clamp(v, 0.0, 3 - 1e-9);
                const int X = int(std::floor(u)), Y = int(std::floor(v));
                const double fx = u - X, fy = v - Y;
                auto at = [&](int dx, int dy, int shift) {
                    int col = X + dx, row = Y + dy;
                    col = c.clipped ? std::min(col, 3) : ((col % 4) + 4) % 4;
                    row = c.clipped ? std::min(row, 2) : ((row % 3) + 3) % 3;
                    return channel(col, row, shift);
                };
                for (int shift : {0, 8}) { // blue follows the column, green the row
                    const double want =
                        c.smooth ? (at(0, 0, shift) * (1 - fx) + at(1, 0, shift) * fx) * (1 - fy) +
                                       (at(0, 1, shift) * (1 - fx) + at(1, 1, shift) * fx) * fy
                                 : at(0, 0, shift);
                    // The painters weigh by the top three fraction bits: within an eighth of a texel
                    // step on each axis (steps of up to 120 across and 100 down, at the wrap).
                    const double got = shift ? p.G(x, y) : p.B(x, y);
                    EXPECT_NEAR(got, want, c.smooth ? 32 : 0)
                        << std::hex << c.type << std::dec << " " << x << "," << y;
                }
                EXPECT_EQ(p.A(x, y), 255);
            }
    }
}

TEST_F(RasterTest, TranslucentLayersAndEdgesArePremultipliedAndCompositeByOver) {
    auto over = [](double top, double below, double alpha) { return top + below * (255 - alpha) / 255; };
    {
        // An opaque red square whose right edge halves pixel column 8, over nothing and then behind white.
        AddPoly({{2, 0}, {8.5, 0}, {8.5, 16}, {2, 16}}, Solid(0xFF0000FF));
        Picture p = Shot();
        const int a = p.A(8, 8);
        EXPECT_NEAR(a, 127.5, 1);
        EXPECT_EQ(p.R(8, 8), a); // colour × coverage
        KTMemoryDIB* b = r.GetBitmap();
        EXPECT_TRUE(b->IsPremultiplied());
        // Written to a file, the edge holds straight red.
        ASSERT_TRUE(KTMemoryDIB::WriteImageFile(*b, kalvotest::PicturePath("premultiplied-edge.png").c_str(), "png", false, 90));
        KTMemoryDIB back;
        int severity = 0;
        KTString reason, description;
        ASSERT_TRUE(back.ReadImageFile(kalvotest::PicturePath("premultiplied-edge.png").c_str(), severity, reason, description));
        const uint32_t written = back.GetPixel(8, 8); // alpha << 24 | blue << 16 | green << 8 | red
        EXPECT_EQ(written & 0xFF, 255u);
        EXPECT_EQ((written >> 8) & 0xFFFF, 0u);
        EXPECT_EQ(int(written >> 24), a);
        for (int y = 0; y < H; ++y)
            b->FillRowBehind(0xFFFFFFFFu, y, 0, W);
        p = Shot0();
        EXPECT_NEAR(p.R(8, 8), over(a, 255, a), 1);
        EXPECT_NEAR(p.G(8, 8), over(0, 255, a), 1);
        EXPECT_EQ(p.A(8, 8), 255);
    }
    {
        // Blue at alpha 128 over red at alpha 128, behind white.
        r.StartFrame();
        Clear(0);
        Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        AddPoly(all, Solid(0xFF000080, 1 << 16));
        AddPoly(all, Solid(0x0000FF80, 2 << 16));
        Picture p = Shot();
        const double half = 255 * 128 / 255.0; // premultiplied 255 at alpha 128
        const double red = over(0, half, 128), blue = over(half, 0, 128), alpha = over(128, 128, 128);
        EXPECT_NEAR(p.R(8, 8), red, 1);
        EXPECT_NEAR(p.B(8, 8), blue, 1);
        EXPECT_NEAR(p.A(8, 8), alpha, 1);
        for (int y = 0; y < H; ++y)
            r.GetBitmap()->FillRowBehind(0xFFFFFFFFu, y, 0, W);
        p = Shot0();
        EXPECT_NEAR(p.R(8, 8), over(red, 255, alpha), 1.5);
        EXPECT_NEAR(p.G(8, 8), over(0, 255, alpha), 1.5);
        EXPECT_NEAR(p.B(8, 8), over(blue, 255, alpha), 1.5);
    }
    {
        // Eleven faint layers over an opaque blue one: the top ten are drawn, and the pixel stays opaque
        // and shows the blue under them.
        r.StartFrame();
        Clear(0);
        Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        AddPoly(all, Solid(0x0000FFFF, 1 << 16));
        double c[3] = {0, 0, 255};
        for (int i = 0; i < 11; ++i) {
            AddPoly(all, Solid(0xFF000014, (i + 2) << 16)); // red at alpha 20
            if (i == 0)
                continue;
            c[0] = over(255 * 20 / 255.0, c[0], 20);
            c[2] = over(0, c[2], 20);
        }
        Picture p = Shot();
        EXPECT_EQ(p.A(8, 8), 255);
        EXPECT_NEAR(p.R(8, 8), c[0], 3);
        EXPECT_NEAR(p.B(8, 8), c[2], 3);
    }
}

TEST_F(RasterTest, TiledBitmapBlendsNeighboursAndTakesTheColourTransform) {
    auto dib = MakeBitmap(4, 3, Distinct);
    dib->SetFormatFlags(KTMemoryDIB::kFormatSmooth);
    KTColorTransform cx;
    cx.m_redMultiply = 128; // red halved
    cx.m_blueAdd = 10;
    cx.UpdateIdentityFlag();
    // Half a texel across: each pixel averages a texel and its right neighbour (wrapping at the edge).
    KTFixedMatrix m(0x10000, 0, 0, 0x10000, 0x8000, 0);
    styles.emplace_back(std::make_unique<KTRasterFillStyle>());
    styles.back()->SetBitmap(1 << 16, KTRasterFillStyle::kBitmapTiled, m, dib.get(), false, &cx);
    Poly all{{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    AddPoly(all, styles.back().get());
    Picture p = Shot();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t a = Texel(*dib, x % 4, y % 3), b = Texel(*dib, (x + 1) % 4, y % 3);
            auto mean = [&](int shift) { return (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2.0; };
            EXPECT_NEAR(p.B(x, y), mean(0) + 10, 1) << x << "," << y;
            EXPECT_NEAR(p.G(x, y), mean(8), 1) << x << "," << y;
            EXPECT_NEAR(p.R(x, y), 100, 1) << x << "," << y;
            EXPECT_EQ(p.A(x, y), 255);
        }
}

TEST_F(RasterTest, ClipMaskShowsOnlyTheInside) {
    Poly mask{{2.5, 3.5}, {9.5, 3.5}, {9.5, 13.25}, {2.5, 13.25}};
    Poly shape{{5.75, 1.0}, {14.5, 1.0}, {14.5, 10.5}, {5.75, 10.5}};
    auto clip = std::make_unique<KTRasterFillStyle[]>(2);
    clip[0].SetClipMask(1 << 16);
    clip[1].SetClipMaskPartner(&clip[0]);
    for (size_t i = 0; i < mask.size(); ++i) {
        const Pt &a = mask[i], &b = mask[(i + 1) % mask.size()];
        r.AddEdge(KTRasterEdge::Line(&clip[1], nullptr, F(a.x), F(a.y), F(b.x), F(b.y)), nullptr);
    }
    KTRasterFillStyle* mask0 = &clip[0];
    r.RegisterFillStyles(1 << 16, std::move(clip), 2);
    EXPECT_EQ(r.FindFillStyles(1 << 16), mask0);
    EXPECT_EQ(r.FindFillStyles(2 << 16), nullptr);
    KTRasterFillStyle* f = Solid(0x00FF00FF, 2 << 16);
    f->m_clipLink = r.FindFillStyles(1 << 16);
    AddPoly(shape, f);
    Picture p = Shot();
    Poly both = ClipConvex(shape, mask);
    ExpectCoverage(
        p, [&](int x, int y) { return AreaInPixel(both, x, y); }, "clipped square");
    EXPECT_EQ(p.A(3, 12), 0); // inside the mask only: the mask paints nothing
}

TEST_F(RasterTest, HitTestAnswersTheTopDepth) {
    Poly square{{4, 4}, {10, 4}, {10, 10}, {4, 10}};
    Poly tri{{8, 1}, {15, 5}, {8, 9}};
    Poly mask{{0, 12}, {3, 12}, {3, 15}, {0, 15}};
    struct {
        int x, y, depth;
    } points[] = {
        {5, 5, 3},   // square only
        {8, 7, 5},   // both: the triangle lies above
        {12, 2, -1}, // nothing
        {4, 4, 3},   // the square's top-left corner lies inside
        {10, 9, -1}, // its right edge does not
        {4, 10, -1}, // nor its bottom edge
        {1, 13, -1}, // a clip mask is never hit
    };
    for (auto pt : points) {
        r.StartFrame();
        r.SetClip(pt.x * kS, pt.y * kS, pt.x * kS, pt.y * kS);
        AddPoly(square, Solid(0xFF0000FF, 3 << 16));
        AddPoly(tri, Solid(0x0000FF80, 5 << 16));
        KTRasterFillStyle* m = Solid(0, 7 << 16);
        m->SetClipMask(7 << 16);
        AddPoly(mask, m);
        EXPECT_EQ(r.TopDepthAt(), pt.depth) << pt.x << "," << pt.y;
    }
    // Hit testing draws nothing.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(reinterpret_cast<uint32_t*>(r.GetBitmap()->GetScanLine(y))[x], 0u);
}

TEST_F(RasterTest, OnlyTheClipRectangleIsWritten) {
    struct {
        int32_t x0, y0, x1, y1; // sub-pixels
        int px0, py0, px1, py1; // pixels written, inclusive
    } clips[] = {
        {9, 13, 30, 41, 2, 3, 7, 10},        // widened to whole pixels
        {-50, -7, 1000, 1000, 0, 0, 15, 15}, // limited to the view
        {200, 0, 300, 10, 1, 1, 0, 0},       // beyond the view: nothing
        {30, 30, 10, 10, 1, 1, 0, 0},        // inverted: nothing
    };
    for (auto c : clips) {
        r.StartFrame();
        Clear(0x12345678);
        r.SetClip(c.x0, c.y0, c.x1, c.y1);
        AddPoly({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}, Solid(0x808080FF));
        Picture p = Shot();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inside = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
                EXPECT_EQ(p.At(x, y), inside ? 0xFF808080u : 0x12345678u) << c.x0 << ": " << x << "," << y;
            }
        EXPECT_EQ(r.TopDepthAt(), c.px0 <= c.px1 ? 1 : -1);
    }
}

TEST_F(RasterTest, DegenerateAndFarAwayGeometryDrawsNothingWrong) {
    Poly square{{3.2, 2.7}, {12.6, 2.7}, {12.6, 13.1}, {3.2, 13.1}};
    r.StartFrame();
    KTRasterFillStyle* f = Solid(0x000000FF);
    AddPoly(square, f);
    std::vector<uint32_t> reference = Shot().px;

    r.StartFrame();
    Clear(0);
    KTRasterLineStyle* line = LineStyle(0xFF0000FF, 8, 9 << 16);
    // The same square with repeated corners, plus zero-length edges, a curve collapsed to a point and
    // a curve whose control point sits on its start.
    AddPoly({{3.2, 2.7}, {3.2, 2.7}, {12.6, 2.7}, {12.6, 13.1}, {12.6, 13.1}, {3.2, 13.1}}, f);
    r.AddEdge(KTRasterEdge::Line(f, nullptr, F(5), F(5), F(5), F(5)), nullptr);
    r.AddEdge(KTRasterEdge::Line(nullptr, nullptr, F(5), F(5), F(5), F(5)), line);
    r.AddEdge(KTRasterEdge::Curve(f, nullptr, F(6), F(6), F(6), F(6), F(6), F(6)), line);
    r.AddEdge(KTRasterEdge::Curve(f, f, F(7), F(7), F(7), F(7), F(9), F(8)), nullptr);
    // Far outside the bitmap on every side, with and without strokes.
    for (Pt off : {Pt{5000, 0}, Pt{-5000, 0}, Pt{0, 5000}, Pt{0, -5000}}) {
        Poly far;
        for (const Pt& q : square)
            far.push_back({q.x + off.x, q.y + off.y});
        AddPoly(far, Solid(0x00FF00FF, 2 << 16), line);
    }
    EXPECT_EQ(Shot().px, reference);

    // Huge coordinates: a triangle whose corners lie near the limits of 16.16 sub-pixels covers the view
    // exactly where its one edge through the view says.
    r.StartFrame();
    Clear(0);
    const double big = 8000; // pixels: 8000 × 4 × 65536 is close to 2^31
    Poly huge{{-big, -big}, {big, -big + 2 * big * 0.5}, {-big, big}};
    AddPoly(huge, f);
    r.AddEdge(KTRasterEdge::Line(nullptr, nullptr, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
              LineStyle(0x000000FF, INT32_MAX));
    r.AddEdge(KTRasterEdge::Curve(f, nullptr, INT32_MIN, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX),
              nullptr);
    Picture p = Shot(); // the wild edges make any picture legitimate; it must only stay inside the bitmap
    (void)p;
    r.StartFrame();
    Clear(0);
    AddPoly(huge, f);
    ExpectCoverage(
        Shot(), [&](int x, int y) { return AreaInPixel(huge, x, y); }, "huge triangle");
}

TEST_F(RasterTest, OtherSupersamplingFactors) {
    Poly square{{2, 3}, {9, 3}, {9, 12}, {2, 12}}; // whole pixels: exact at any factor
    for (int s : {1, 2, 8}) {
        KTRasterizer other;
        other.SetSupersampling(s);
        other.SetViewSize(W, H);
        other.StartFrame();
        KTRasterFillStyle* f = Solid(0x000000FF);
        for (size_t i = 0; i < square.size(); ++i) {
            const Pt &a = square[i], &b = square[(i + 1) % square.size()];
            auto g = [s](double v) { return int32_t(v * s * 65536); };
            other.AddEdge(KTRasterEdge::Line(f, nullptr, g(a.x), g(a.y), g(b.x), g(b.y)), nullptr);
        }
        other.FinishFrame();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t v = reinterpret_cast<uint32_t*>(other.GetBitmap()->GetScanLine(y))[x];
                EXPECT_EQ(v >> 24, AreaInPixel(square, x, y) > 0.5 ? 255u : 0u) << s << ": " << x << "," << y;
            }
    }
}

TEST(RasterEdgeList, FindEdgeAtExactThenNear) {
    KTRasterEdgeList list;
    KTRasterEdgeList::Node* a = list.AddTail(KTRasterEdge::Line(nullptr, nullptr, 0, 0, 10, 10));
    KTRasterEdgeList::Node* b = list.AddTail(KTRasterEdge::Line(nullptr, nullptr, 11, 10, 20, 20));
    KTRasterEdgeList::Node* c = list.AddTail(KTRasterEdge::Line(nullptr, nullptr, 30, 30, 10, 10));
    EXPECT_EQ(list.FindEdgeAt(10, 10, nullptr, false), a);
    EXPECT_EQ(list.FindEdgeAt(10, 10, a, true), c);
    EXPECT_EQ(list.FindEdgeAt(10, 10, b, false), c);
    EXPECT_EQ(list.FindEdgeAt(12, 11, nullptr, false), nullptr); // near matches only with a start node
    EXPECT_EQ(list.FindEdgeAt(12, 11, a, false), b);
    EXPECT_EQ(list.FindEdgeAt(13, 11, a, false), nullptr);
    list.RemoveEdge(c);
    EXPECT_EQ(list.FindEdgeAt(10, 10, a, true), b); // near (11, 10)
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(RasterEdgeList, NodesAreReusedAfterRemovals) {
    // Over more than one block of nodes: some removed one by one, then all at once, then the list filled
    // again and a few removed and added once more. No node is handed out twice, and the list holds exactly
    // what was added, in order.
    KTRasterEdgeList list;
    auto line = [](int i) { return KTRasterEdge::Line(nullptr, nullptr, -1, i, 5, i + 7); };
    auto expect = [&](const std::vector<int>& rows) {
        std::vector<int> seen;
        const KTRasterEdgeList::Node* last = nullptr;
        for (const KTRasterEdgeList::Node* n = list.GetHead(); n; last = n, n = n->m_next) {
            EXPECT_EQ(n->m_previous, last);
            EXPECT_EQ(n->m_edge.m_endY, n->m_edge.m_startY + 7);
            seen.push_back(n->m_edge.m_startY);
        }
        EXPECT_EQ(list.GetTail(), last);
        EXPECT_EQ(seen, rows);
        EXPECT_EQ(list.GetCount(), int(rows.size()));
    };
    std::vector<KTRasterEdgeList::Node*> nodes;
    std::vector<int> rows;
    for (int i = 0; i < 700; ++i)
        nodes.push_back(list.AddTail(line(i)));
    for (int i = 0; i < 700; ++i) {
        if (i % 3 == 0)
            list.RemoveEdge(nodes[size_t(i)]);
        else
            rows.push_back(i);
    }
    expect(rows);
    list.RemoveAll();
    expect({});
    nodes.clear();
    rows.clear();
    for (int i = 0; i < 900; ++i) {
        nodes.push_back(list.AddTail(line(i)));
        rows.push_back(i);
    }
    std::vector<KTRasterEdgeList::Node*> sorted = nodes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    expect(rows);
    list.RemoveEdge(nodes[0]);
    list.RemoveEdge(nodes[450]);
    list.AddTail(line(1000));
    list.AddTail(line(1001));
    list.AddTail(line(1002));
    rows.erase(rows.begin() + 450);
    rows.erase(rows.begin());
    rows.insert(rows.end(), {1000, 1001, 1002});
    expect(rows);
    EXPECT_EQ(list.FindEdgeAt(5, 1009, nullptr, false), list.GetTail());
}

TEST_F(RasterTest, RandomWildEdgesStayInsideTheClip) {
    // Edges anywhere in the 32-bit range, curved or not, stroked or not: the frame is drawn inside the
    // clip and nothing else is touched (run under the address sanitizer).
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    auto coord = [&]() {
        switch (next() % 3) {
        case 0:
            return int32_t(next()); // anywhere
        case 1:
            return int32_t(next() % (40u << 18)) - (12 << 18); // around the view
        default:
            return int32_t(next() % 5) * (4 << 16); // few distinct points: coincident ends
        }
    };
    Clear(0x0BADF00D);
    r.SetClip(8, 8, 47, 51);
    KTRasterFillStyle* fills[3] = {Solid(0xFF0000FF, 1 << 16), Solid(0x00FF0080, 2 << 16), nullptr};
    KTRasterLineStyle* line = LineStyle(0x0000FFC0, 6, 3 << 16);
    for (int i = 0; i < 400; ++i) {
        KTRasterFillStyle* a = fills[next() % 3];
        KTRasterFillStyle* b = fills[next() % 3];
        KTRasterEdge e = next() % 2
                             ? KTRasterEdge::Curve(a, b, coord(), coord(), coord(), coord(), coord(), coord())
                             : KTRasterEdge::Line(a, b, coord(), coord(), coord(), coord());
        r.AddEdge(e, next() % 3 == 0 ? line : nullptr);
    }
    Picture p = Shot();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < 2 || x > 11 || y < 2 || y > 12) {
                ASSERT_EQ(p.At(x, y), 0x0BADF00Du) << x << "," << y;
            }
}
