// Shapes drawn through a movie, compared with coverage computed here: geometry far outside the view, and
// masks in the root timeline and inside sprites.

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "tests/support/PicturePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};
const RasterTables g_tables;

constexpr uint32_t kRed = 0xFF0000FF;

// One edge in twips; curved when it has a control point.
struct Edge {
    double x0, y0, x1, y1;
    std::optional<std::pair<double, double>> control;
};

// A shape of one solid fill on side 1 of every edge.
void Shape(KTRenderer& movie, int id, const std::vector<Edge>& edges, uint32_t color) {
    movie.BeginShape(id, KTIntRect(-1000000, -1000000, 1000000, 1000000));
    movie.AddShapeFillStyle(1, KTFillStyleColor(color));
    movie.SelectShapeFillStyle(1, 1, false);
    for (const Edge& e : edges) {
        KTRenderEdge r;
        r.m_start = uint32_t(movie.AddShapePoint(KTIntPoint(int32_t(e.x0), int32_t(e.y0))));
        r.m_end = uint32_t(movie.AddShapePoint(KTIntPoint(int32_t(e.x1), int32_t(e.y1))));
        if (e.control)
            r.m_control =
                movie.AddShapePoint(KTIntPoint(int32_t(e.control->first), int32_t(e.control->second)));
        movie.AddShapeStyledEdge(r);
    }
    movie.EndShape();
}

std::vector<Edge> Box(double x0, double y0, double x1, double y1) {
    return {{x0, y0, x1, y0, {}}, {x1, y0, x1, y1, {}}, {x1, y1, x0, y1, {}}, {x0, y1, x0, y0, {}}};
}

// A 40 × 40 pixel view of a 640 × 640 twip movie: one pixel is exactly 16 twips (four sub-pixels of 4 twips).
void MakeMovie(KTRenderer& movie) {
    movie.SetMovieRect(KTIntRect(0, 0, 640, 640));
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    movie.SetFrameCount(1);
}

void SavePicture(const KTRenderer& movie, std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    KTMemoryDIB::WriteImageFile(*movie.GetBitmap(), kalvotest::PicturePath(name + ".png").c_str(), "png", true, 90);
}

// Bytes blue, green, red, alpha of pixel (x, y) from the top.
const uint8_t* PixelBytes(const KTRenderer& movie, int x, int y) {
    return movie.GetBitmap()->GetScanLine(y) + x * 4;
}

// The share of pixel (x, y) where inside(x, y in twips) holds, from 16 × 16 samples.
double Coverage(int px, int py, const std::function<bool(double, double)>& inside) {
    int n = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            n += inside(16.0 * px + i + 0.5, 16.0 * py + j + 0.5);
    return n / 256.0;
}

// Every pixel's alpha against the coverage of the region. The rasteriser takes 4 × 4 samples at
// sub-pixel corners, so the region is also tried moved by up to one sub-pixel (4 twips) each way, and
// the alpha must lie within the coverages found, give or take one sample (16 levels).
void ExpectCoverage(const KTRenderer& movie, const std::string& what,
                    const std::function<bool(double, double)>& inside) {
    SavePicture(movie, what);
    int bad = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            double lo = 255, hi = 0;
            for (double dy : {-4.0, 0.0, 4.0})
                for (double dx : {-4.0, 0.0, 4.0}) {
                    const double c =
                        255 * Coverage(x, y, [&](double u, double v) { return inside(u + dx, v + dy); });
                    lo = std::min(lo, c), hi = std::max(hi, c);
                }
            const int got = PixelBytes(movie, x, y)[3];
            if ((got < lo - 16 || got > hi + 16) && bad++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") alpha " << got << ", coverage "
                              << lo << " .. " << hi;
        }
    EXPECT_EQ(bad, 0) << what;
}

} // namespace

TEST(KTRenderGeometry, ShapesFarOutsideTheViewDrawOnlyWhatReachesIt) {
    const double F = 170000;
    // The parabola y = (x - 400)² / 400 + 200 from x = -19600 to 20400: its ends lie a million twips
    // down, its control point a million up.
    const double D = 20000, kD2 = D * D / 400;
    struct Case {
        const char* what;
        std::vector<Edge> edges;
        std::function<bool(double, double)> inside;
    } cases[] = {
        {"left edge far left", Box(-F, 200, 400, 600),
         [](double x, double y) { return x < 400 && y > 200 && y < 600; }},
        {"right edge far right", Box(400, 200, F, 600),
         [](double x, double y) { return x > 400 && y > 200 && y < 600; }},
        {"top edge far up", Box(200, -F, 600, 400),
         [](double x, double y) { return x > 200 && x < 600 && y < 400; }},
        {"bottom edge far down", Box(200, 400, 600, F),
         [](double x, double y) { return x > 200 && x < 600 && y > 400; }},
        {"around the view", Box(-F, -F, F, F), [](double, double) { return true; }},
        {"wholly far left", Box(-2 * F, 0, -F, 800), [](double, double) { return false; }},
        {"wholly far below", Box(0, 10 * F, 800, 11 * F), [](double, double) { return false; }},
        {"slanted edge from far away",
         {{-200000, -150000, 1000, 900, {}},
          {1000, 900, 200000, -150000, {}},
          {200000, -150000, -200000, -150000, {}}},
         [](double x, double y) {
             // above the line through (-200000, -150000) and (1000, 900)
             return (x + 200000) * (900 + 150000) - (y + 150000) * (1000 + 200000) > 0 && y < 900;
         }},
        {"curve through far points",
         {{400 - D, 200 + kD2, 400 + D, 200 + kD2, std::pair{400.0, 200 - kD2}},
          {400 + D, 200 + kD2, 400 - D, 200 + kD2, {}}},
         [](double x, double y) { return y > (x - 400) * (x - 400) / 400 + 200; }},
    };
    for (const Case& c : cases) {
        KTRenderer movie;
        MakeMovie(movie);
        Shape(movie, 1, c.edges, kRed);
        movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
        movie.RenderFrame(0, true);
        ExpectCoverage(movie, c.what, c.inside);
    }
}

TEST(KTRenderGeometry, FarPlacementsDrawWhatReachesTheView) {
    // A near shape moved far left by its placement, with its right part still in view.
    KTRenderer movie;
    MakeMovie(movie);
    Shape(movie, 1, Box(0, 200, 170400, 600), kRed);
    KTFixedMatrix m;
    m.SetTranslation(-170000, 0);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, m), false);
    movie.RenderFrame(0, true);
    ExpectCoverage(movie, "placed far left",
                   [](double x, double y) { return x < 400 && y > 200 && y < 600; });
}

namespace {

// Places character id at depth with its clip depth (none when negative) on the timeline being built.
void Place(KTRenderer& movie, int id, int depth, int clipDepth = -1) {
    KTRenderPlaceObject tag(id, depth, KTFixedMatrix());
    if (clipDepth >= 0)
        tag.SetClipDepth(clipDepth);
    movie.AddControlTag(tag, false);
}

bool Left(double x, double) {
    return x < 400;
}
bool Top(double, double y) {
    return y < 300;
}
bool Bottom(double, double y) {
    return y > 450;
}
bool Middle(double x, double) {
    return x > 160 && x < 480;
}

} // namespace

TEST(KTRenderGeometry, MasksClipTheirOwnTimelinesDepthsAndWhatTheyContain) {
    // Shapes: 1 the whole view, 2 the left part (x < 400), 3 the top (y < 300), 4 the bottom (y > 450),
    // 5 a middle column (160 < x < 480). All red and opaque, so the alpha shows the union of what is
    // drawn.
    auto shapes = [](KTRenderer& movie) {
        MakeMovie(movie);
        Shape(movie, 1, Box(-100, -100, 740, 740), kRed);
        Shape(movie, 2, Box(-100, -100, 400, 740), kRed);
        Shape(movie, 3, Box(-100, -100, 740, 300), kRed);
        Shape(movie, 4, Box(-100, 450, 740, 740), kRed);
        Shape(movie, 5, Box(160, -100, 480, 740), kRed);
    };
    struct Case {
        const char* what;
        std::function<void(KTRenderer&)> build;
        std::function<bool(double, double)> inside;
    } cases[] = {
        {"root mask over shapes",
         [](KTRenderer& movie) {
             Place(movie, 2, 2, 5); // mask: left
             Place(movie, 3, 3);    // clipped
             Place(movie, 4, 5);    // depth 5 is not clipped
         },
         [](double x, double y) { return (Left(x, y) && Top(x, y)) || Bottom(x, y); }},
        {"root mask over a sprite",
         [](KTRenderer& movie) {
             movie.BeginSprite(20, 1);
             Place(movie, 3, 1);
             Place(movie, 4, 7);
             movie.EndSprite();
             Place(movie, 2, 2, 5); // mask: left
             Place(movie, 20, 4);   // the sprite and all it holds are clipped
             Place(movie, 5, 9);    // not clipped
         },
         [](double x, double y) { return (Left(x, y) && (Top(x, y) || Bottom(x, y))) || Middle(x, y); }},
        {"mask inside a sprite",
         [](KTRenderer& movie) {
             movie.BeginSprite(20, 1);
             Place(movie, 2, 1, 3); // mask: left, for the sprite's depth 2
             Place(movie, 3, 2);    // clipped
             Place(movie, 5, 4);    // not clipped
             movie.EndSprite();
             Place(movie, 20, 10);
             Place(movie, 4, 2); // the root's depth 2 is not the sprite's
         },
         [](double x, double y) { return (Left(x, y) && Top(x, y)) || Middle(x, y) || Bottom(x, y); }},
        {"masks inside nested sprites",
         [](KTRenderer& movie) {
             movie.BeginSprite(21, 1); // inner: a mask over the whole view shape
             Place(movie, 3, 1, 4);    // mask: top
             Place(movie, 1, 2);       // clipped by the top and by the outer masks
             Place(movie, 4, 6);       // clipped only by the outer masks
             movie.EndSprite();
             movie.BeginSprite(20, 1); // outer: a mask over the inner sprite
             Place(movie, 5, 1, 3);    // mask: middle column
             Place(movie, 21, 2);
             movie.EndSprite();
             Place(movie, 2, 1, 9); // root mask: left
             Place(movie, 20, 5);
         },
         [](double x, double y) { return Left(x, y) && Middle(x, y) && (Top(x, y) || Bottom(x, y)); }},
    };
    for (const Case& c : cases) {
        KTRenderer movie;
        shapes(movie);
        c.build(movie);
        movie.RenderFrame(0, true);
        ExpectCoverage(movie, c.what, c.inside);
    }
}
