// SWF files played in a real player, the Ruffle web player in headless Chromium, and compared with what
// the movie's own rasteriser draws: exported frames, each exported on its own, and files laid out in
// the format's own terms, read by the movie's reader. The pictures go to <build>/test-output/ruffle/.

#include "export/KTRenderSWFFilter.h"

#include "movie/JPEGGlue.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTSWFReader.h"
#include "tests/export/ExportTestMovies.h"
#include "tests/export/PictureCompare.h"
#include "tests/export/RufflePlayer.h"
#include "tests/movie/SwfBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 200, kHeight = 150;

fs::path OutputDir() {
    return fs::path(KALVO_BINARY_DIR) / "test-output" / "ruffle";
}

// Shapes, a stroke, two fills on one shared edge, a curve with a linear gradient, a radial gradient
// under a mask, a bitmap with alpha, colour transforms; three frames with place, move and remove.
void PlayerMovie(KTRenderer& movie) {
    MakeMovie(movie, 3, kWidth, kHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    Rectangle(movie, 1, KTIntRect(0, 0, 1200, 800), 0xE03020FF, 0x101010FF, 60);
    TwinSquares(movie, 2, 600, 0x20A040FF, 0x2040E0FF);
    // The 32768-twip gradient square over the shape's 1200 twips.
    CurvedPeak(movie, 3, 1200, 1000,
               Gradient(KTFillStyleGradient::kLinear, KTFixedMatrix(2400, 0, 0, 2400, 600, 500),
                        {{0, 0xFFD000FF}, {255, 0x6000C0FF}}));
    const KTFillStyleGradient radial =
        Gradient(KTFillStyleGradient::kRadial, KTFixedMatrix(2000, 0, 0, 2000, 500, 500),
                 {{0, 0xFFFFFFFF}, {128, 0x00B0B0FF}, {255, 0x003050FF}});
    FilledPolygon(movie, 4, Corners(KTIntRect(0, 0, 1000, 1000)), &radial);
    // The mask: a diamond.
    Polygon(movie, 5, {{500, 0}, {1000, 500}, {500, 1000}, {0, 500}}, 0x000000FF);
    Rectangle(movie, 9, KTIntRect(0, 0, 1400, 300), 0x8040C0FF);
    // A 32 × 32 bitmap whose right part is transparent.
    BitmapSquare(movie, 6, 8, 32, [](int x, int y, uint8_t* px) {
        const bool inside = x < 20;
        px[0] = inside ? uint8_t(y * 8) : 0, px[1] = inside ? uint8_t(x * 12) : 0;
        px[2] = inside ? 200 : 0, px[3] = inside ? 255 : 0;
    });

    Place(movie, 0, 1, 1, Translate(400, 400));
    Place(movie, 0, 2, 2, Translate(2000, 300));
    KTRenderPlaceObject tinted(3, 3, Translate(300, 1600));
    KTColorTransform cx;
    cx.m_redMultiply = 160, cx.m_blueAdd = 50;
    tinted.SetColorTransform(cx);
    AddTag(movie, 0, tinted);
    KTRenderPlaceObject mask(5, 4, Translate(1900, 1500));
    // The mask clips depth 5 and not its clip depth 6, which a player's mask would cover.
    mask.SetClipDepth(6);
    AddTag(movie, 0, mask);
    Place(movie, 0, 4, 5, Translate(2100, 1500));
    Place(movie, 0, 9, 6, Translate(1700, 2200));
    Place(movie, 0, 6, 7, Translate(3200, 400));
    Move(movie, 1, 1, Translate(700, 600));
    KTRenderPlaceObject faded(2);
    faded.SetMove();
    KTColorTransform half;
    half.m_alphaMultiply = 128;
    faded.SetColorTransform(half);
    AddTag(movie, 1, faded);
    Remove(movie, 2, 2);
    Place(movie, 2, 3, 8, KTFixedMatrix(0xB505, 0xB505, -0xB505, 0xB505, 2600, 300));
}

using ruffle::MissingTools;
using ruffle::Played;

bool Play(const std::string& run, const std::vector<Played>& files) {
    return ruffle::Play(OutputDir(), run, files, kWidth, kHeight);
}

// What the player showed of the file against the movie's own drawing of frame f.
void ExpectPlayedAsDrawn(KTRenderer& movie, int f, const std::string& name) {
    const uint32_t bg = movie.GetBackgroundColor();
    const uint8_t background[3] = {uint8_t(bg >> 24), uint8_t(bg >> 16), uint8_t(bg >> 8)};
    ExpectDrawnAlike(Reference(movie, f), ReadPng(OutputDir() / (name + "-ruffle.png")), background,
                     OutputDir(), name);
}

using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;
using Bytes = std::vector<uint8_t>;

// Shape records in 16-bit fields: outlines of straight edges, each with fill style 1 (0: none) on its
// right and a line style (0: none).
struct Outline {
    std::vector<std::pair<int, int>> points; // twips, closed when the fill is set
    int fill = 1, line = 0;
};

// DefineShape (code 2) or DefineShape3 (code 32, colours with alpha) from style arrays (count included).
Bytes Shape(int code, int id, const KTIntRect& bounds, const Bytes& fills, const Bytes& lines,
            const std::vector<Outline>& outlines) {
    SwfBits s;
    s.U16(uint32_t(id)).Rect(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax).Raw(fills).Raw(lines);
    s.Align();
    s.Bits(2, 4), s.Bits(2, 4);
    for (const Outline& o : outlines) {
        s.Bits(0, 1), s.Bits(0x0F, 5); // line, fill 1, fill 0, move to
        s.Bits(16, 5), s.Signed(o.points[0].first, 16), s.Signed(o.points[0].second, 16);
        s.Bits(0, 2), s.Bits(uint32_t(o.fill), 2), s.Bits(uint32_t(o.line), 2);
        const size_t n = o.points.size(), edges = o.fill ? n : n - 1;
        for (size_t k = 0; k < edges; ++k) {
            const auto [x0, y0] = o.points[k];
            const auto [x1, y1] = o.points[(k + 1) % n];
            s.Bits(1, 1), s.Bits(1, 1), s.Bits(16 - 2, 4), s.Bits(1, 1);
            s.Signed(x1 - x0, 16), s.Signed(y1 - y0, 16);
        }
    }
    s.Bits(0, 1), s.Bits(0, 5);
    s.Align();
    return Tag(code, s.bytes);
}

std::vector<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Bytes Solid(uint32_t rgba, bool alpha) {
    return SwfBits().U8(1).U8(0).Rgb(rgba, alpha).bytes;
}

Bytes NoStyles() {
    return SwfBits().U8(0).bytes;
}

Bytes PlaceAt(int id, int depth, int tx, int ty, int clipDepth = -1) {
    SwfBits b;
    b.U8(uint32_t((id ? 0x02 : 0) | 0x04 | (clipDepth >= 0 ? 0x40 : 0))).U16(uint32_t(depth));
    if (id)
        b.U16(uint32_t(id));
    b.Matrix(0x10000, 0, 0, 0x10000, tx, ty);
    if (clipDepth >= 0)
        b.U16(uint32_t(clipDepth));
    return Tag(26, b.bytes);
}

void Collect(void* user, const uint8_t* bytes, size_t count) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), bytes, bytes + count);
}

// A JPEG of width × height pixels; pixel gives blue, green, red of (x, row).
Bytes Jpeg(int width, int height, const std::function<void(int, int, uint8_t*)>& pixel) {
    KTMemoryDIB dib;
    dib.Create(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = dib.GetRowAddress(y) + x * 4;
            pixel(x, y, p);
            p[3] = 255;
        }
    Bytes out;
    EXPECT_GT(JPEGEncodeBitmap(dib, 100, Collect, &out), 0);
    return out;
}

// Sprites whose children share effective depths with root objects and with another instance;
// overlapping translucent fills; lines of 2, 4 and 8 pixels; a gradient record whose count byte
// carries a spread mode; DefineBitsJPEG3 of partial alpha (colour premultiplied); bitmap fills clipped
// and tiled, smoothed and not; a mask with content at its clip depth. The second frame removes the
// first sprite instance and stops the player there; one frame writes the first frame only.
Bytes ReaderMovie(int frames) {
    // Shapes 1 and 2: opaque squares; sprite 10 places shape 2 at its depth 1.
    const Bytes shapes = Join({Shape(2, 1, KTIntRect(0, 0, 600, 600), Solid(0xD02020FF, false), NoStyles(),
                                     {{Box(0, 0, 600, 600)}}),
                               Shape(2, 2, KTIntRect(0, 0, 600, 600), Solid(0x2040D0FF, false), NoStyles(),
                                     {{Box(0, 0, 600, 600)}})});
    const Bytes sprite =
        Tag(39, Join({SwfBits().U16(10).U16(1).bytes, PlaceAt(2, 1, 0, 700), Tag(1, {}), Tag(0, {})}));
    // Shapes 3 and 4: half-transparent squares.
    const Bytes translucent = Join({Shape(32, 3, KTIntRect(0, 0, 800, 800), Solid(0xFF000080, true),
                                          NoStyles(), {{Box(0, 0, 800, 800)}}),
                                    Shape(32, 4, KTIntRect(0, 0, 800, 800), Solid(0x0000FF80, true),
                                          NoStyles(), {{Box(0, 0, 800, 800)}})});
    // Shape 5: three horizontal lines of 40, 80 and 160 twips.
    SwfBits lineStyles;
    lineStyles.U8(3);
    for (int width : {40, 80, 160})
        lineStyles.U16(uint32_t(width)).Rgb(0x203040FF, false);
    Outline thin{{{0, 100}, {700, 100}}, 0, 1}, medium{{{0, 400}, {700, 400}}, 0, 2},
        thick{{{0, 800}, {700, 800}}, 0, 3};
    const Bytes lines =
        Shape(2, 5, KTIntRect(-80, 20, 780, 880), NoStyles(), lineStyles.bytes, {thin, medium, thick});
    // Shape 6: a linear gradient square; count byte 0x42 is two stops in reflect mode, which the
    // square never shows past its ends.
    SwfBits gradient;
    gradient.U8(1).U8(0x10).Matrix(1600, 0, 0, 1600, 400, 400).U8(0x42);
    gradient.U8(0).Rgb(0xFFD000FF, true).U8(255).Rgb(0x6000C0FF, true);
    const Bytes gradientShape =
        Shape(32, 6, KTIntRect(0, 0, 800, 800), gradient.bytes, NoStyles(), {{Box(0, 0, 800, 800)}});
    // Bitmap 20: DefineBitsJPEG3 of 16 × 8 pixels, the left half opaque, the right half at alpha 128
    // (colour premultiplied); shape 7 shows it clipped and smoothed at 60 twips per pixel.
    auto colour = [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(40 + 10 * y), p[1] = uint8_t(200 - 8 * x), p[2] = 220;
    };
    const Bytes jpeg3 = Jpeg(16, 8, [&](int x, int y, uint8_t* p) {
        colour(x, y, p);
        if (x >= 8)
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t((p[ch] * 128 + 127) / 255);
    });
    std::vector<uint8_t> alpha(16 * 8);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = i % 16 < 8 ? 255 : 128;
    uLongf packedSize = compressBound(uLong(alpha.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size()));
    packed.resize(packedSize);
    const Bytes bitmap20 =
        Tag(35, Join({SwfBits().U16(20).U32(uint32_t(jpeg3.size())).bytes, jpeg3, packed}), true);
    auto bitmapFill = [](int type, int id, int scale) {
        SwfBits f;
        f.U8(1).U8(uint32_t(type)).U16(uint32_t(id)).Matrix(scale << 16, 0, 0, scale << 16, 0, 0);
        return f.bytes;
    };
    const Bytes jpegShape = Shape(32, 7, KTIntRect(0, 0, 960, 480), bitmapFill(0x41, 20, 60), NoStyles(),
                                  {{Box(0, 0, 960, 480)}});
    // Bitmap 21: a 4 × 4 checker of opaque JPEG; shapes 8 and 9 show it at 80 twips per pixel over
    // twice its size, not smoothed: clipped (edge pixels carried on) and tiled.
    const Bytes checker = Jpeg(8, 8, [](int x, int y, uint8_t* p) {
        const bool light = ((x / 2) + (y / 2)) % 2 == 0;
        p[0] = p[1] = p[2] = light ? 235 : 30;
    });
    const Bytes bitmap21 = Tag(21, Join({SwfBits().U16(21).bytes, checker}), true);
    const Bytes clippedShape =
        Shape(2, 8, KTIntRect(0, 0, 640, 640), bitmapFill(0x43, 21, 40), NoStyles(), {{Box(0, 0, 640, 640)}});
    const Bytes tiledShape =
        Shape(2, 9, KTIntRect(0, 0, 640, 640), bitmapFill(0x42, 21, 40), NoStyles(), {{Box(0, 0, 640, 640)}});
    // Shapes 11 and 12: the mask (a square) and a band that crosses it.
    const Bytes maskShapes = Join({Shape(2, 11, KTIntRect(0, 0, 500, 500), Solid(0x000000FF, false),
                                         NoStyles(), {{Box(0, 0, 500, 500)}}),
                                   Shape(2, 12, KTIntRect(0, 0, 900, 200), Solid(0x20A040FF, false),
                                         NoStyles(), {{Box(0, 0, 900, 200)}})});

    const Bytes tags =
        Join({Tag(9, SwfBits().Rgb(0xF0E8D0FF, false).bytes), shapes, sprite, translucent, lines,
              gradientShape, bitmap20, jpegShape, bitmap21, clippedShape, tiledShape, maskShapes,
              // The sprite's child sits at 1 + 1, where shape 1 is placed; the second
              // instance's child at 3 + 1.
              PlaceAt(10, 1, 200, 200), PlaceAt(1, 2, 300, 300), PlaceAt(10, 3, 900, 200),
              PlaceAt(3, 5, 1700, 200), PlaceAt(4, 6, 2100, 600), PlaceAt(5, 7, 3000, 300),
              PlaceAt(6, 8, 200, 1900), PlaceAt(7, 9, 1100, 1900), PlaceAt(8, 10, 2300, 1900),
              PlaceAt(9, 11, 3100, 1900), PlaceAt(11, 12, 1300, 2450, 13), PlaceAt(12, 13, 1100, 2600),
              PlaceAt(12, 14, 1100, 2350), Tag(1, {})});
    // DoAction: stop.
    const Bytes second = Join({Tag(28, SwfBits().U16(1).bytes), Tag(12, {0x07, 0x00}), Tag(1, {})});
    return movietest::File("FWS", Join({tags, frames > 1 ? second : Bytes(), Tag(0, {})}), frames, 0x0C00,
                           kWidth * 20, kHeight * 20);
}

// One case of the fill table: a file whose single shape covers the whole frame with one fill style.
struct FillCase {
    const char* name;
    Bytes fill;                                                    // the fill style array (count included)
    Bytes bitmaps;                                                 // definition tags the fill names
    bool alpha;                                                    // DefineShape3
    std::array<int32_t, 6> place = {0x10000, 0, 0, 0x10000, 0, 0}; // the shape's place matrix
};

Bytes FillCaseMovie(const FillCase& c) {
    const Bytes shape = Shape(c.alpha ? 32 : 2, 1, KTIntRect(0, 0, kWidth * 20, kHeight * 20), c.fill,
                              NoStyles(), {{Box(0, 0, kWidth * 20, kHeight * 20)}});
    return movietest::File(
        "FWS",
        Join({Tag(9, SwfBits().Rgb(0x808080FF, false).bytes), c.bitmaps, shape,
              Tag(26, SwfBits()
                          .U8(0x06)
                          .U16(1)
                          .U16(1)
                          .Matrix(c.place[0], c.place[1], c.place[2], c.place[3], c.place[4], c.place[5])
                          .bytes),
              Tag(1, {}), Tag(0, {})}),
        1, 0x0C00, kWidth * 20, kHeight * 20);
}

// A gradient fill style: type 0x10 linear or 0x12 radial; spread 0 pad, 1 reflect, 2 repeat; interpolation
// 0 in the colours as given, 1 in linear RGB; matrix a, b, c, d (16.16) and translation (twips).
Bytes GradientFill(int type, int spread, int interpolation, std::array<int32_t, 6> m,
                   const std::vector<std::pair<int, uint32_t>>& points) {
    SwfBits f;
    f.U8(1).U8(uint32_t(type)).Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    f.U8(uint32_t(spread << 6 | interpolation << 4 | int(points.size())));
    for (const auto& [ratio, rgba] : points)
        f.U8(uint32_t(ratio)).Rgb(rgba, true);
    return f.bytes;
}

// A bitmap fill style of the given type (0x40 tiled smoothed, 0x41 clipped smoothed, 0x42 tiled, 0x43
// clipped) naming bitmap id through the matrix.
Bytes BitmapFill(int type, int id, std::array<int32_t, 6> m) {
    SwfBits f;
    f.U8(1).U8(uint32_t(type)).U16(uint32_t(id)).Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    return f.bytes;
}

// The fill table's cases: gradients in every spread mode, linear RGB interpolation, smoothed and
// unsmoothed bitmaps clipped and tiled at 1:1 with a sub-pixel offset and enlarged, a clipped bitmap far
// right of where its shape starts, tiles turned by their fill matrix or by the shape's place matrix.
std::vector<FillCase> FillCases() {
    const std::vector<std::pair<int, uint32_t>> ramp = {
        {0, 0xE02020FF}, {160, 0xF0D040FF}, {255, 0x2040D0FF}};
    const std::vector<std::pair<int, uint32_t>> twoStops = {{0, 0xFF0000FF}, {255, 0x0000FFFF}};
    // The gradient square (±16384) over 1200 twips around (1500, 1200); a ninth of that for radials.
    const int32_t k = 0x10000 * 1200 / 32768;
    const std::array<int32_t, 6> linear = {k, 0, 0, k, 1500, 1200};
    const std::array<int32_t, 6> radial = {k, 0, 0, k, 2000, 1500};
    // Turned by 30° and stretched 1.5 × along its own x.
    const double cs = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    auto turned = [&](double sx, double sy, int32_t tx, int32_t ty) {
        return std::array<int32_t, 6>{int32_t(std::lround(k * sx * cs)),
                                      int32_t(std::lround(k * sx * sn)),
                                      int32_t(std::lround(-k * sy * sn)),
                                      int32_t(std::lround(k * sy * cs)),
                                      tx,
                                      ty};
    };
    // Bitmaps mostly in brightness (the JPEG coding subsamples chroma). 30: 16 × 16 texels about 30 levels
    // apart, which enlarged smoothed ramps from one texel centre to the next; 31: 32 × 32 texels that change
    // slowly, for 1:1 (where every sharp texel step is an edge of the comparison); 32: 8 × 8 texels in
    // 2 × 2 blocks of four colours, whose flat insides show any seam along a texel boundary.
    const Bytes bitmap30 =
        Tag(21,
            Join({SwfBits().U16(30).bytes, Jpeg(16, 16,
                                                [](int x, int y, uint8_t* p) {
                                                    const int v =
                                                        60 + ((x * 5 + y * 3 + (x * y) % 5) % 6) * 28;
                                                    p[0] = uint8_t(v), p[1] = uint8_t(v + 10),
                                                    p[2] = uint8_t(v - 20 + x);
                                                })}),
            true);
    const Bytes bitmap31 = Tag(21,
                               Join({SwfBits().U16(31).bytes, Jpeg(32, 32,
                                                                   [](int x, int y, uint8_t* p) {
                                                                       const int v = 40 + 5 * x + 2 * y +
                                                                                     (x / 8 + y / 8) % 2 * 3;
                                                                       p[0] = uint8_t(v),
                                                                       p[1] = uint8_t(250 - 4 * y),
                                                                       p[2] = uint8_t(60 + 3 * y);
                                                                   })}),
                               true);
    const Bytes bitmap32 =
        Tag(21,
            Join({SwfBits().U16(32).bytes,
                  Jpeg(8, 8,
                       [](int x, int y, uint8_t* p) {
                           static const uint8_t colours[4][3] = {
                               {230, 230, 230}, {40, 40, 40}, {60, 160, 220}, {200, 120, 40}};
                           const uint8_t* c = colours[((x / 2) % 2) + 2 * ((y / 2) % 2)];
                           p[0] = c[0], p[1] = c[1], p[2] = c[2];
                       })}),
            true);
    auto scaled = [](double twipsPerTexel, int32_t tx, int32_t ty) {
        const int32_t f = int32_t(std::lround(twipsPerTexel * 65536));
        return std::array<int32_t, 6>{f, 0, 0, f, tx, ty};
    };
    auto rotated = [&](double twipsPerTexel, int32_t tx, int32_t ty) {
        const double f = twipsPerTexel * 65536;
        return std::array<int32_t, 6>{int32_t(std::lround(f * cs)),
                                      int32_t(std::lround(f * sn)),
                                      int32_t(std::lround(-f * sn)),
                                      int32_t(std::lround(f * cs)),
                                      tx,
                                      ty};
    };
    return {
        {"linear-pad", GradientFill(0x10, 0, 0, linear, ramp), {}, true},
        {"linear-reflect", GradientFill(0x10, 1, 0, linear, ramp), {}, true},
        {"linear-repeat", GradientFill(0x10, 2, 0, linear, ramp), {}, true},
        {"radial-pad", GradientFill(0x12, 0, 0, radial, ramp), {}, true},
        {"radial-reflect", GradientFill(0x12, 1, 0, radial, ramp), {}, true},
        {"radial-repeat", GradientFill(0x12, 2, 0, radial, ramp), {}, true},
        {"linear-reflect-turned", GradientFill(0x10, 1, 0, turned(1.5, 1, 1800, 1400), ramp), {}, true},
        {"radial-repeat-turned", GradientFill(0x12, 2, 0, turned(1.5, 0.75, 2100, 1300), ramp), {}, true},
        {"linear-rgb", GradientFill(0x10, 0, 1, linear, twoStops), {}, true},
        {"smooth-clipped-offset", BitmapFill(0x41, 31, scaled(20, 1007, 513)), bitmap31, false},
        {"smooth-tiled-offset", BitmapFill(0x40, 31, scaled(20, 1007, 513)), bitmap31, false},
        {"smooth-clipped-4x", BitmapFill(0x41, 30, scaled(80, 600, 200)), bitmap30, false},
        {"smooth-tiled-4x", BitmapFill(0x40, 30, scaled(80, 600, 200)), bitmap30, false},
        {"clipped-far", BitmapFill(0x43, 32, scaled(80, 2400, 1000)), bitmap32, false},
        {"tiled-turned", BitmapFill(0x42, 32, rotated(200, 500, 300)), bitmap32, false},
        {"tiled-placed-turned", BitmapFill(0x42, 32, scaled(60, 0, 0)), bitmap32, false,
         rotated(1, 1000, -1000)},
        {"smooth-tiled-turned", BitmapFill(0x40, 30, rotated(80, 500, 300)), bitmap30, false},
        // Flat blocks smoothed and turned: a seam along texel boundaries shows as a line in the blocks.
        {"smooth-tiled-turned-blocks", BitmapFill(0x40, 32, rotated(200, 500, 300)), bitmap32, false},
    };
}

} // namespace

// Skips when the player cannot run here; the pictures go to out.
class RufflePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = MissingTools();
        if (!missing.empty())
            GTEST_SKIP() << "the SWF player comparison needs the player: " << missing;
        fs::create_directories(out);
    }
    const RasterTables tables;
    const fs::path out = OutputDir();
};

TEST_F(RufflePlayer, FilesInTheFormatsOwnTermsPlayAsTheReaderDrawsThem) {
    // A player shows a file's first frame, or its second when that stops.
    std::vector<Played> played;
    for (int frames : {1, 2}) {
        const Bytes single = ReaderMovie(frames);
        const fs::path swf = out / ("reader" + std::to_string(frames - 1) + ".swf");
        std::ofstream(swf, std::ios::binary)
            .write(reinterpret_cast<const char*>(single.data()), std::streamsize(single.size()));
        played.push_back({swf, "reader" + std::to_string(frames - 1)});
    }
    ASSERT_TRUE(Play("reader", played)) << "the player failed; see " << (out / "reader-capture.log");

    const Bytes file = ReaderMovie(2);
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    KTRenderer movie;
    ASSERT_EQ(reader.ReadMemory(file.data(), file.size(), &movie), 1) << reader.GetError().GetString();
    movie.SetViewRect(KTIntRect(0, 0, kWidth, kHeight));
    ExpectPlayedAsDrawn(movie, 0, "reader0");
    ExpectPlayedAsDrawn(movie, 1, "reader1");
}

TEST_F(RufflePlayer, ExportedFramesPlayAsTheMovieDrawsThem) {

    KTRenderer movie;
    PlayerMovie(movie);
    std::vector<Played> played;
    for (int f : {0, 1, 2}) {
        KTRenderSWFFilter filter;
        const fs::path swf = out / ("frame" + std::to_string(f) + ".swf");
        ASSERT_TRUE(filter.ExportMovieFrames(&movie, swf.c_str(), 1, &f)) << filter.GetErrorText();
        played.push_back({swf, "frame" + std::to_string(f)});
    }
    ASSERT_TRUE(Play("export", played)) << "the player failed; see " << (out / "export-capture.log");
    for (int f : {0, 1, 2})
        ExpectPlayedAsDrawn(movie, f, "frame" + std::to_string(f));
}

// The fill table, one test a case, so that the cases play side by side.
class RufflePlayerFill : public RufflePlayer, public ::testing::WithParamInterface<FillCase> {};

namespace {

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

std::string FillCaseName(const ::testing::TestParamInfo<FillCase>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::vector<FillCase> GradientFillCases() {
    std::vector<FillCase> cases;
    for (FillCase& c : FillCases())
        if (c.bitmaps.empty())
            cases.push_back(std::move(c));
    return cases;
}

} // namespace

TEST_P(RufflePlayerFill, SpreadGradientsAndBitmapSamplesPlayAsTheReaderDrawsThem) {
    const FillCase& c = GetParam();
    const std::string name = std::string("fill-") + c.name;
    const Bytes file = FillCaseMovie(c);
    const fs::path swf = out / (name + ".swf");
    std::ofstream(swf, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(Play(name, {{swf, name}})) << "the player failed; see " << (out / (name + "-capture.log"));
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    KTRenderer movie;
    ASSERT_EQ(reader.ReadMemory(file.data(), file.size(), &movie), 1) << reader.GetError().GetString();
    movie.SetViewRect(KTIntRect(0, 0, kWidth, kHeight));
    ExpectPlayedAsDrawn(movie, 0, name);
}

INSTANTIATE_TEST_SUITE_P(Fills, RufflePlayerFill, ::testing::ValuesIn(FillCases()), FillCaseName);

// The gradient cases of the fill table, read and written again by the SWF writer.
class RufflePlayerExportedFill : public RufflePlayerFill {};

TEST_P(RufflePlayerExportedFill, ReadAndExportedSpreadGradientsPlayAsTheMovieDrawsThem) {
    const FillCase& c = GetParam();
    const std::string name = std::string("export-") + c.name;
    const Bytes file = FillCaseMovie(c);
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    KTRenderer movie;
    ASSERT_EQ(reader.ReadMemory(file.data(), file.size(), &movie), 1) << reader.GetError().GetString();
    movie.SetViewRect(KTIntRect(0, 0, kWidth, kHeight));
    const fs::path swf = out / (name + ".swf");
    KTRenderSWFFilter filter;
    const int frame = 0;
    ASSERT_TRUE(filter.ExportMovieFrames(&movie, swf.c_str(), 1, &frame)) << filter.GetErrorText();
    ASSERT_TRUE(Play(name, {{swf, name}})) << "the player failed; see " << (out / (name + "-capture.log"));
    ExpectPlayedAsDrawn(movie, 0, name);
}

INSTANTIATE_TEST_SUITE_P(GradientFills, RufflePlayerExportedFill, ::testing::ValuesIn(GradientFillCases()),
                         FillCaseName);
