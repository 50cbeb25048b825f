#pragma once
// Shared pieces of the vector text writers' tests: the comparison scene, running outside tools and
// reading files back.

#include "tests/export/ExportTestMovies.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace exporttest {

constexpr int kSceneWidth = 200, kSceneHeight = 150;

// Opaque and translucent fills, a linear and a three-stop radial gradient with an uneven middle stop,
// opaque strokes, and three frames in which objects persist, move and go.
inline void ComparisonScene(KTRenderer& movie) {
    MakeMovie(movie, 3, kSceneWidth, kSceneHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    Rectangle(movie, 1, KTIntRect(0, 0, 1200, 800), 0xE03020FF, 0x101010FF, 60);
    Polygon(movie, 2, {{0, 0}, {1400, 200}, {700, 1100}}, 0x2040E080);

    movie.BeginShape(3, KTIntRect(0, 0, 1600, 1000));
    KTFillStyleGradient g;
    g.m_type = KTFillStyleGradient::kLinear;
    g.m_matrix = KTFixedMatrix(3200, 0, 0, 3200, 800, 500); // the gradient square over 1600 twips
    g.AddPoint(0, KTColorRGBA(0xFFD000FF));
    g.AddPoint(255, KTColorRGBA(0x6000C0FF));
    movie.AddShapeFillStyle(1, g);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint c[4] = {{0, 0}, {1600, 0}, {1600, 1000}, {0, 1000}};
    const int k = movie.AddShapePoints(c, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(k + i), e.m_end = uint32_t(k + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    movie.BeginShape(4, KTIntRect(0, 0, 1000, 1000));
    KTFillStyleGradient r;
    r.m_type = KTFillStyleGradient::kRadial;
    r.m_matrix = KTFixedMatrix(2000, 0, 0, 2000, 500, 500);
    r.AddPoint(0, KTColorRGBA(0xFFFFFFFF));
    r.AddPoint(64, KTColorRGBA(0x00B0B0FF));
    r.AddPoint(255, KTColorRGBA(0x003050FF));
    movie.AddShapeFillStyle(1, r);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint s[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const int m = movie.AddShapePoints(s, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(m + i), e.m_end = uint32_t(m + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    // An open stroke.
    movie.BeginShape(5, KTIntRect(0, 0, 1200, 400));
    movie.AddShapeLineStyle(1, KTLineStyle(0x205020FF, 80));
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint z[3] = {{0, 400}, {600, 0}, {1200, 400}};
    const int zi = movie.AddShapePoints(z, 3);
    for (int i = 0; i < 2; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(zi + i), e.m_end = uint32_t(zi + i + 1);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    Place(movie, 0, 1, 1, Translate(400, 400));
    Place(movie, 0, 3, 2, Translate(2000, 300));
    Place(movie, 0, 4, 3, Translate(400, 1600));
    Place(movie, 0, 2, 4, Translate(1000, 1000));
    Place(movie, 1, 5, 5, Translate(2200, 2300));
    Move(movie, 1, 1, Translate(700, 600));
    Remove(movie, 2, 2);
    Move(movie, 2, 3, KTFixedMatrix(0xB505, 0xB505, -0xB505, 0xB505, 2600, 1300));
}

// A bitmap of width × height texels whose colours change slowly (so sampling differences stay small) and
// differ in every corner (so a turned or flipped picture shows).
inline KTMemoryDIB* RampBitmap(KTRenderer& movie, int bitmapId, int width, int height) {
    KTMemoryDIB* bitmap = movie.BeginBitmap(bitmapId);
    bitmap->Create(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap->GetRowAddress(y) + x * 4;
            p[0] = uint8_t(40 + 160 * x / width), p[1] = uint8_t(200 - 150 * y / height),
            p[2] = uint8_t(60 + 100 * (x + y) / (width + height)), p[3] = 255;
        }
    bitmap->SetFormatFlags(0);
    movie.EndBitmap();
    return bitmap;
}

inline KTFillStyleBitmap BitmapFill(KTMemoryDIB* bitmap, int bitmapId, uint8_t type, const KTFixedMatrix& m) {
    KTFillStyleBitmap fill;
    fill.m_bitmap = bitmap;
    fill.m_bitmapId = bitmapId;
    fill.m_fillType = type;
    fill.m_matrix = m;
    fill.UpdateTransparency();
    return fill;
}

inline void PlaceWith(KTRenderer& movie, int f, int id, int depth, const KTFixedMatrix& m,
                      const KTColorTransform* cx, int32_t clipDepth = -1) {
    KTRenderPlaceObject tag(id, depth, m);
    if (cx)
        tag.SetColorTransform(*cx);
    if (clipDepth >= 0)
        tag.SetClipDepth(clipDepth);
    AddTag(movie, f, tag);
}

inline KTColorTransform ColorTransform(int32_t redMultiply, int32_t greenAdd, int32_t blueMultiply,
                                       int32_t alphaMultiply = 256) {
    KTColorTransform cx;
    cx.m_redMultiply = redMultiply, cx.m_greenAdd = greenAdd, cx.m_blueMultiply = blueMultiply;
    cx.m_alphaMultiply = alphaMultiply;
    cx.UpdateIdentityFlag();
    return cx;
}

// Bitmap fills (clipped and smoothed at one texel a pixel, tiled and unsmoothed at two pixels a texel
// under a rotation, clipped beyond its bitmap so the edge texels repeat), colour transforms of solid,
// gradient, stroke and bitmap fills, and a mask over a gradient and a stroke that moves in frame 1 and
// goes in frame 2, where the gradient is recoloured. With translucent, one colour transform also lowers
// alpha.
inline void FeatureScene(KTRenderer& movie, bool translucent) {
    MakeMovie(movie, 3, kSceneWidth, kSceneHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    KTMemoryDIB* ramp = RampBitmap(movie, 20, 24, 16);
    const KTFillStyleBitmap clipped =
        BitmapFill(ramp, 20, KTFillStyleBitmap::kClipped, KTFixedMatrix(20 << 16, 0, 0, 20 << 16, 0, 0));
    // 24 × 16 texels shown over 30 × 20 pixels: the right and lower edge texels repeat.
    FilledPolygon(movie, 1, Corners(KTIntRect(0, 0, 600, 400)), &clipped);
    const KTFillStyleBitmap tiled =
        BitmapFill(ramp, 20, 0x42, KTFixedMatrix(0, 40 << 16, -(40 << 16), 0, 100, 60));
    FilledPolygon(movie, 2, {{0, 0}, {1400, 100}, {900, 1200}, {100, 900}}, &tiled);
    Rectangle(movie, 3, KTIntRect(0, 0, 800, 500), 0x3080C0FF, 0x101010FF, 60);
    movie.BeginShape(4, KTIntRect(0, 0, 2000, 1200));
    KTFillStyleGradient g;
    g.m_type = KTFillStyleGradient::kLinear;
    g.m_matrix = KTFixedMatrix(4000, 0, 0, 4000, 1000, 600);
    g.AddPoint(0, KTColorRGBA(0xFFD000FF));
    g.AddPoint(255, KTColorRGBA(0x6000C0FF));
    movie.AddShapeFillStyle(1, g);
    movie.SelectShapeFillStyle(1, 1, false);
    movie.AddShapeLineStyle(1, KTLineStyle(0x205020FF, 80));
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint c[4] = {{0, 0}, {2000, 0}, {2000, 1200}, {0, 1200}};
    const int k = movie.AddShapePoints(c, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(k + i), e.m_end = uint32_t(k + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    // The mask: an octagon with two fill styles (its area is their union), a line it does not clip by.
    movie.BeginShape(5, KTIntRect(0, 0, 1200, 1200));
    movie.AddShapeFillStyle(1, KTFillStyleColor(0x000000FF));
    movie.AddShapeFillStyle(2, KTFillStyleColor(0xFFFFFFFF));
    movie.AddShapeLineStyle(1, KTLineStyle(0xFF0000FF, 200));
    const KTIntPoint o[9] = {{350, 0},    {850, 0}, {1200, 350}, {1200, 850}, {850, 1200},
                             {350, 1200}, {0, 850}, {0, 350},    {600, 600}};
    const int b = movie.AddShapePoints(o, 9);
    for (int i = 0; i < 8; ++i) {
        movie.SelectShapeFillStyle(0, 0, false);
        movie.SelectShapeFillStyle(1, i < 4 ? 1 : 2, false);
        movie.SelectShapeLineStyle(i == 2 ? 1 : 0, false);
        KTRenderEdge e;
        e.m_start = uint32_t(b + i), e.m_end = uint32_t(b + (i + 1) % 8);
        movie.AddShapeStyledEdge(e);
    }
    // The inner edges between the two styles.
    movie.SelectShapeLineStyle(0, false);
    for (int i : {0, 4}) {
        movie.SelectShapeFillStyle(0, 1, false);
        movie.SelectShapeFillStyle(1, 2, false);
        KTRenderEdge e;
        e.m_start = uint32_t(b + i), e.m_end = uint32_t(b + 8);
        if (i == 4)
            std::swap(e.m_start, e.m_end);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    const KTColorTransform warm = ColorTransform(128, 60, 300);
    const KTColorTransform faded = ColorTransform(200, -40, 256, translucent ? 150 : 256);
    PlaceWith(movie, 0, 2, 1, Translate(2400, 200), nullptr);
    PlaceWith(movie, 0, 1, 2, Translate(300, 300), nullptr);
    PlaceWith(movie, 0, 1, 3, Translate(300, 1100), &warm);
    PlaceWith(movie, 0, 3, 4, Translate(1200, 300), &faded);
    PlaceWith(movie, 0, 5, 10, Translate(600, 1400), nullptr, 13);
    PlaceWith(movie, 0, 4, 11, Translate(400, 1500), nullptr);
    PlaceWith(movie, 0, 3, 12, Translate(900, 2000), &warm);
    PlaceWith(movie, 0, 3, 14, Translate(3000, 2200), nullptr);
    Move(movie, 1, 10, Translate(1200, 1500));
    Remove(movie, 2, 10);
    KTRenderPlaceObject recolour(11);
    recolour.SetMove();
    recolour.SetColorTransform(warm);
    AddTag(movie, 2, recolour);
}

// Adds the tag to frame f of sprite id's timeline.
inline void AddSpriteTag(KTRenderer& movie, int id, int f, const KTRenderControlTag& tag) {
    static_cast<KTRenderSpriteDef*>(movie.GetDictionary().Lookup(id))->GetFrame(f)->AddTag(tag, false);
    movie.InvalidateReplay();
}

// Opaque sprites over three frames: sprite 30 (two frames, starting again in frame 2: a square that
// moves, a triangle that joins it, a stroke) placed on its own, scaled and recoloured, and inside sprite 31,
// turned and clipped by 31's own mask, while a mask of the root timeline clips sprite 31 as a whole (the
// masks nest). Sprite 31 moves in frame 1; a plain rectangle stays throughout.
inline void SpriteScene(KTRenderer& movie) {
    MakeMovie(movie, 3, kSceneWidth, kSceneHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    Rectangle(movie, 40, KTIntRect(0, 0, 600, 600), 0xD03020FF);
    Polygon(movie, 41, {{0, 0}, {700, 100}, {300, 600}}, 0x2050E0FF);
    Polygon(movie, 42, {{0, 300}, {300, 0}, {600, 300}, {300, 600}}, 0x30A040FF);
    Polygon(movie, 43, {{0, 700}, {700, 0}, {1400, 700}, {700, 1400}}, 0x000000FF); // sprite 31's mask
    Rectangle(movie, 44, KTIntRect(0, 0, 2400, 1500), 0x000000FF);                  // the root's mask
    movie.BeginShape(45, KTIntRect(0, 0, 900, 300));
    movie.AddShapeLineStyle(1, KTLineStyle(0x603010FF, 60));
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint z[3] = {{0, 300}, {450, 0}, {900, 300}};
    const int zi = movie.AddShapePoints(z, 3);
    for (int i = 0; i < 2; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(zi + i), e.m_end = uint32_t(zi + i + 1);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    Rectangle(movie, 46, KTIntRect(0, 0, 500, 300), 0x8040A0FF, 0x101010FF, 40);

    movie.BeginSprite(30, 2);
    movie.EndSprite();
    AddSpriteTag(movie, 30, 0, KTRenderPlaceObject(40, 1, Translate(0, 0)));
    AddSpriteTag(movie, 30, 0, KTRenderPlaceObject(45, 3, Translate(0, 700)));
    KTRenderPlaceObject move(1);
    move.SetMove();
    move.SetMatrix(Translate(400, 200));
    AddSpriteTag(movie, 30, 1, move);
    AddSpriteTag(movie, 30, 1, KTRenderPlaceObject(41, 2, Translate(200, 300)));

    movie.BeginSprite(31, 1);
    movie.EndSprite();
    KTRenderPlaceObject mask(43, 1, Translate(0, -300));
    mask.SetClipDepth(3);
    AddSpriteTag(movie, 31, 0, mask);
    KTFixedMatrix turned(0xDDB4, 0x7FFF, -0x7FFF, 0xDDB4, 500, 0); // 30 degrees
    AddSpriteTag(movie, 31, 0, KTRenderPlaceObject(30, 2, turned));
    AddSpriteTag(movie, 31, 0, KTRenderPlaceObject(42, 4, Translate(800, 700)));

    KTRenderPlaceObject rootMask(44, 1, Translate(1800, 300));
    rootMask.SetClipDepth(5);
    AddTag(movie, 0, rootMask);
    AddTag(movie, 0, KTRenderPlaceObject(31, 3, Translate(1300, 200)));
    KTRenderPlaceObject alone(30, 6, KTFixedMatrix(0xC000, 0, 0, 0xC000, 200, 1500));
    alone.SetColorTransform(ColorTransform(128, 90, 256));
    AddTag(movie, 0, alone);
    AddTag(movie, 0, KTRenderPlaceObject(46, 7, Translate(200, 300)));
    Move(movie, 1, 3, Translate(1600, 400));
}

// A 120 × 40 pixel movie of one rectangle over its whole area, filled by a gradient of the given type,
// spread and interpolation from black to white whose ramp runs over pixels 40 to 80 only.
inline void SpreadScene(KTRenderer& movie, uint8_t type, uint8_t spread, uint8_t interpolation) {
    MakeMovie(movie, 1, 120, 40);
    movie.SetBackgroundColor(0xFFFFFFFF);
    // The gradient square is 32768 units wide: a scale of 1600/65536 spans 800 twips.
    KTFillStyleGradient g = Gradient(type, KTFixedMatrix(1600, 0, 0, 1600, 1200, 400),
                                     {{0, 0x000000FF}, {255, 0xFFFFFFFF}});
    g.m_spread = spread;
    g.m_interpolation = interpolation;
    FilledPolygon(movie, 1, Corners(KTIntRect(0, 0, 2400, 800)), &g);
    Place(movie, 0, 1, 1);
}

// The first element of text that starts with open (up to its closing '>'), or empty.
inline std::string ElementText(const std::string& text, const std::string& open) {
    const size_t at = text.find(open);
    if (at == std::string::npos)
        return {};
    const size_t end = text.find('>', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The exit status of a shell command.
inline int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HasTool(const char* name) {
    return RunCommand(std::string("command -v ") + name + " > /dev/null 2>&1") == 0;
}

// A path quoted for the shell.
inline std::string Quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether a text file has a line feed not preceded by a carriage return.
inline bool HasBareLineFeed(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
    return false;
}

} // namespace exporttest
