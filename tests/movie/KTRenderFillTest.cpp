// Gradient and bitmap fills placed away from the origin, drawn through a movie and compared with colours
// computed here from the styles' own definitions.

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "tests/support/PicturePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};
const RasterTables g_tables;

struct Rgba {
    double r, g, b, a;
};

// Pixel (x, y) from the top.
Rgba Pixel(const KTRenderer& movie, int x, int y) {
    const uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
    return {double(p[2]), double(p[1]), double(p[0]), double(p[3])};
}

// A 40 × 40 pixel view of a 800 × 800 twip movie (20 twips a pixel) showing one rectangle shape with
// one fill style at depth 1.
void DrawFilled(KTRenderer& movie, const KTFillStyle& fill, const KTIntRect& r) {
    movie.SetMovieRect(KTIntRect(0, 0, 800, 800));
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    movie.SetFrameCount(1);
    movie.BeginShape(1, r);
    movie.AddShapeFillStyle(1, fill);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint p[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
    const int first = movie.AddShapePoints(p, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i);
        e.m_end = uint32_t(first + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    movie.RenderFrame(0, true);
}

// The matrix as doubles, inverted: twips -> style space.
struct Inverse {
    explicit Inverse(const KTFixedMatrix& m) {
        const double a = m.m_a / 65536.0, b = m.m_b / 65536.0, c = m.m_c / 65536.0, d = m.m_d / 65536.0;
        const double det = a * d - b * c;
        ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        tx = m.m_tx, ty = m.m_ty;
    }
    // x' = a·x + c·y + tx, y' = b·x + d·y + ty solved for (x, y).
    void Map(double X, double Y, double& u, double& v) const {
        X -= tx, Y -= ty;
        u = ia * X + ic * Y;
        v = ib * X + id * Y;
    }
    double ia, ib, ic, id, tx, ty;
};

KTFixedMatrix Matrix(double scaleX, double scaleY, double degrees, double tx, double ty) {
    const double t = degrees * M_PI / 180.0;
    return KTFixedMatrix(int32_t(std::lround(scaleX * std::cos(t) * 65536)),
                         int32_t(std::lround(scaleX * std::sin(t) * 65536)),
                         int32_t(std::lround(-scaleY * std::sin(t) * 65536)),
                         int32_t(std::lround(scaleY * std::cos(t) * 65536)), int32_t(tx), int32_t(ty));
}

// The drawn frame as a PNG under the build folder's pictures/ (the tests run in the build's bin/).
void SavePicture(const KTRenderer& movie, std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    KTMemoryDIB::WriteImageFile(*movie.GetBitmap(), kalvotest::PicturePath(name + ".png").c_str(), "png", true, 90);
}

// Compares every pixel of the view's inner area (one pixel away from the shape's edges) with the colour
// the definition gives at the pixel's top-left corner (where the painters sample).
void ExpectPixels(const KTRenderer& movie, const std::string& what, double tolerance,
                  const std::function<Rgba(double x, double y)>& expected) {
    SavePicture(movie, what);
    int bad = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 39; ++x) {
            const Rgba want = expected(20.0 * x, 20.0 * y);
            const Rgba got = Pixel(movie, x, y);
            const double err = std::max({std::abs(want.r - got.r), std::abs(want.g - got.g),
                                         std::abs(want.b - got.b), std::abs(want.a - got.a)});
            if (err > tolerance && bad++ < 5)
                ADD_FAILURE() << what << " pixel (" << x << ", " << y << "): want " << want.r << "," << want.g
                              << "," << want.b << " got " << got.r << "," << got.g << "," << got.b;
        }
    EXPECT_EQ(bad, 0) << what;
}

Rgba Mix(const Rgba& p, const Rgba& q, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

} // namespace

TEST(KTRenderFill, GradientsAwayFromTheOriginFollowTheirMatrix) {
    // Red at ratio 0 to blue at 255; the gradient square spans -16384 .. 16384 in its own space.
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    struct Case {
        const char* what;
        uint8_t type;
        KTFixedMatrix matrix;
    } cases[] = {
        {"linear centred at x = 400", 0x10, Matrix(400.0 / 32768, 400.0 / 32768, 0, 400, 400)},
        {"linear rotated and scaled", 0x10, Matrix(600.0 / 32768, 300.0 / 32768, 30, 350, 450)},
        {"linear off-centre, shifted left", 0x10, Matrix(200.0 / 32768, 200.0 / 32768, 0, 250, 0)},
        {"radial centred at (500, 300)", 0x12, Matrix(400.0 / 16384, 400.0 / 16384, 0, 500, 300)},
        {"radial rotated and scaled", 0x12, Matrix(500.0 / 16384, 250.0 / 16384, -40, 420, 380)},
    };
    for (const Case& c : cases) {
        KTFillStyleGradient g;
        g.m_type = c.type;
        g.m_matrix = c.matrix;
        g.AddPoint(0, KTColorRGBA(0xFF0000FF));
        g.AddPoint(255, KTColorRGBA(0x0000FFFF));
        KTRenderer movie;
        DrawFilled(movie, g, KTIntRect(0, 0, 800, 800));
        const Inverse inv(c.matrix);
        ExpectPixels(movie, c.what, 6, [&](double x, double y) {
            double u, v;
            inv.Map(x, y, u, v);
            const double t = c.type == 0x10 ? (u + 16384) / 32768 : std::sqrt(u * u + v * v) / 16384;
            return Mix(red, blue, t);
        });
    }
}

TEST(KTRenderFill, BitmapFillsFollowTheirMatrix) {
    // A 4 × 4 bitmap (block rows from the start of the pixel block) whose red follows the column and
    // green the row, in steps of 40 so that the painters' three-bit bilinear weights stay within the
    // tolerance while a texel's shift does not.
    KTMemoryDIB bitmap;
    ASSERT_TRUE(bitmap.Create(4, 4, 32));
    static const double kSteps[4] = {60, 100, 140, 100};
    auto texel = [](int col, int row) { return Rgba{kSteps[col], kSteps[row], 200, 255}; };
    for (int row = 0; row < 4; ++row) {
        uint8_t* p = bitmap.GetRowAddress(row);
        for (int col = 0; col < 4; ++col, p += 4) {
            const Rgba t = texel(col, row);
            p[0] = uint8_t(t.b), p[1] = uint8_t(t.g), p[2] = uint8_t(t.r), p[3] = 255;
        }
    }
    struct Case {
        const char* what;
        KTFixedMatrix matrix;
    } cases[] = {
        {"translated", Matrix(60, 60, 0, 330, 170)},
        {"scaled", Matrix(90, 45, 0, 410, 260)},
        {"rotated", Matrix(70, 70, 25, 380, 120)},
    };
    for (const Case& c : cases) {
        KTFillStyleBitmap fill;
        fill.m_fillType = KTFillStyleBitmap::kTiled;
        fill.m_bitmap = &bitmap;
        fill.m_bitmapId = 5;
        fill.m_matrix = c.matrix;
        KTRenderer movie;
        DrawFilled(movie, fill, KTIntRect(0, 0, 800, 800));
        const Inverse inv(c.matrix);
        // Tiled and smoothed: the pixel's centre among the texel centres, bilinear between a texel and
        // its right and lower neighbours, wrapping, weights from the fraction of the position (the
        // painters use its top three bits).
        ExpectPixels(movie, c.what, 20, [&](double x, double y) {
            double u, v;
            inv.Map(x + 10, y + 10, u, v);
            u -= 0.5, v -= 0.5;
            const double fu = std::floor(u), fv = std::floor(v);
            const int X = ((int(fu) % 4) + 4) % 4, Y = ((int(fv) % 4) + 4) % 4;
            const double ax = u - fu, ay = v - fv;
            const Rgba top = Mix(texel(X, Y), texel((X + 1) % 4, Y), ax);
            const Rgba below = Mix(texel(X, (Y + 1) % 4), texel((X + 1) % 4, (Y + 1) % 4), ax);
            return Mix(top, below, ay);
        });
    }
}

TEST(KTRenderFill, DegenerateBitmapMatricesDraw) {
    // Scales of ±1/65536 and 0 map the view far outside 32 bits: the mapping saturates (checked by the
    // sanitizer build) and the fill still draws its edge texels.
    KTMemoryDIB bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2, 32));
    bitmap.Fill(0xFF00FF00);
    for (int32_t a : {-1, 1, 0, INT32_MIN, INT32_MAX})
        for (uint8_t type : {0x40, 0x41, 0x42, 0x43}) {
            KTFillStyleBitmap fill;
            fill.m_fillType = type;
            fill.m_bitmap = &bitmap;
            fill.m_bitmapId = 5;
            fill.m_matrix = KTFixedMatrix(a, 0, 0, a, 0, 0);
            KTRenderer movie;
            DrawFilled(movie, fill, KTIntRect(0, 0, 800, 800));
            EXPECT_EQ(Pixel(movie, 20, 20).a, 255) << a << " " << int(type);
        }
}

TEST(KTRenderFill, PlaceBitmapShowsTheImageItPlaces) {
    // An 8 × 4 image in four colours: left and right halves, first two block rows and last two.
    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(8, 4, 32));
    auto colour = [](int col, int row) {
        return Rgba{col < 4 ? 255.0 : 0.0, row < 2 ? 255.0 : 0.0, col < 4 ? 0.0 : 255.0, 255};
    };
    for (int row = 0; row < 4; ++row) {
        uint8_t* p = image.GetRowAddress(row);
        for (int col = 0; col < 8; ++col, p += 4) {
            const Rgba c = colour(col, row);
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
        }
    }
    KTRenderer movie;
    movie.SetMovieRect(KTIntRect(0, 0, 800, 800));
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    movie.SetFrameCount(1);
    ASSERT_TRUE(movie.PlaceBitmap(image, 0, false));
    SavePicture(movie, "place bitmap");
    // The fill maps image pixel (col, row) to twips (20·col - 1, 20·row - 1), clipped: the nearest pixel,
    // clamped into the image; every row of the image shows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const int col = std::clamp(int(std::floor((20.0 * x + 1) / 20)), 0, 7);
            const int row = std::clamp(int(std::floor((20.0 * y + 1) / 20)), 0, 3);
            const Rgba want = colour(col, row), got = Pixel(movie, x, y);
            EXPECT_EQ(got.r, want.r) << x << ", " << y;
            EXPECT_EQ(got.g, want.g) << x << ", " << y;
            EXPECT_EQ(got.b, want.b) << x << ", " << y;
        }
}
