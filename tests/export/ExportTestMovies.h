#pragma once
// Small movies for the export tests, built through the movie's build interface.

#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include "movie/KTMemoryDIB.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace exporttest {

// A movie of width × height pixels (20 twips each) with the given number of empty frames.
inline void MakeMovie(KTRenderer& movie, int frames, int width = 40, int height = 40) {
    movie.SetMovieRect(KTIntRect(0, 0, width * 20, height * 20));
    movie.SetViewRect(KTIntRect(0, 0, width, height));
    movie.SetFrameCount(frames);
}

// A closed polygon shape with one fill style inside (null: none) and an optional line, in twips.
inline void FilledPolygon(KTRenderer& movie, int id, const std::vector<KTIntPoint>& points,
                          const KTFillStyle* fill, uint32_t line = 0, uint16_t lineWidth = 0) {
    KTIntRect bounds = KTIntRect::Unset();
    for (const KTIntPoint& p : points)
        bounds = bounds.IsUnset() ? KTIntRect(p.x, p.y, p.x, p.y)
                                  : KTIntRect(std::min(bounds.xmin, p.x), std::min(bounds.ymin, p.y),
                                              std::max(bounds.xmax, p.x), std::max(bounds.ymax, p.y));
    movie.BeginShape(id, bounds);
    if (fill) {
        movie.AddShapeFillStyle(1, *fill);
        movie.SelectShapeFillStyle(1, 1, false);
    }
    if (line) {
        movie.AddShapeLineStyle(1, KTLineStyle(line, lineWidth));
        movie.SelectShapeLineStyle(1, false);
    }
    const int first = movie.AddShapePoints(points.data(), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + int(i));
        e.m_end = uint32_t(first + int((i + 1) % points.size()));
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
}

inline void Polygon(KTRenderer& movie, int id, const std::vector<KTIntPoint>& points, uint32_t fill,
                    uint32_t line = 0, uint16_t lineWidth = 0) {
    const KTFillStyleColor solid(fill);
    FilledPolygon(movie, id, points, fill ? &solid : nullptr, line, lineWidth);
}

inline std::vector<KTIntPoint> Corners(const KTIntRect& r) {
    return {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
}

inline void Rectangle(KTRenderer& movie, int id, const KTIntRect& r, uint32_t fill, uint32_t line = 0,
                      uint16_t lineWidth = 0) {
    Polygon(movie, id, Corners(r), fill, line, lineWidth);
}

// Two squares of the side sharing their middle edge, which carries both fills: left and right.
inline void TwinSquares(KTRenderer& movie, int id, int side, uint32_t left, uint32_t right) {
    movie.BeginShape(id, KTIntRect(0, 0, 2 * side, side));
    movie.AddShapeFillStyle(1, KTFillStyleColor(left));
    movie.AddShapeFillStyle(2, KTFillStyleColor(right));
    const KTIntPoint q[6] = {{0, 0}, {side, 0}, {2 * side, 0}, {2 * side, side}, {side, side}, {0, side}};
    const int b = movie.AddShapePoints(q, 6);
    auto edge = [&](int s, int e, int f0, int f1) {
        movie.SelectShapeFillStyle(0, f0, false);
        movie.SelectShapeFillStyle(1, f1, false);
        KTRenderEdge r;
        r.m_start = uint32_t(b + s), r.m_end = uint32_t(b + e);
        movie.AddShapeStyledEdge(r);
    };
    edge(0, 1, 0, 1), edge(1, 4, 2, 1), edge(4, 5, 0, 1), edge(5, 0, 0, 1);
    edge(1, 2, 0, 2), edge(2, 3, 0, 2), edge(3, 4, 0, 2);
    movie.EndShape();
}

// A peak over a curved base, width × height twips, with the fill inside.
inline void CurvedPeak(KTRenderer& movie, int id, int width, int height, const KTFillStyle& fill) {
    movie.BeginShape(id, KTIntRect(0, 0, width, height));
    movie.AddShapeFillStyle(1, fill);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint c[4] = {{0, height}, {width, height}, {width / 2, 0}, {width / 2, height * 7 / 10}};
    const int k = movie.AddShapePoints(c, 4);
    KTRenderEdge arc;
    arc.m_start = uint32_t(k + 1), arc.m_end = uint32_t(k), arc.m_control = k + 3;
    movie.AddShapeStyledEdge(arc);
    KTRenderEdge side;
    side.m_start = uint32_t(k), side.m_end = uint32_t(k + 2);
    movie.AddShapeStyledEdge(side);
    side.m_start = uint32_t(k + 2), side.m_end = uint32_t(k + 1);
    movie.AddShapeStyledEdge(side);
    movie.EndShape();
}

inline KTFillStyleGradient Gradient(uint8_t type, const KTFixedMatrix& m,
                                    std::vector<std::pair<uint8_t, uint32_t>> stops) {
    KTFillStyleGradient g;
    g.m_type = type;
    g.m_matrix = m;
    for (auto [ratio, color] : stops)
        g.AddPoint(ratio, KTColorRGBA(color));
    return g;
}

// A bitmap of pixels × pixels (32 bits with alpha; pixel gives blue, green, red, alpha of (x, row)) under
// bitmapId, shown by a clipped bitmap fill in a square shape, one pixel per 20 twips.
inline KTMemoryDIB* BitmapSquare(KTRenderer& movie, int shapeId, int bitmapId, int pixels,
                                 const std::function<void(int x, int y, uint8_t* bgra)>& pixel) {
    KTMemoryDIB* bitmap = movie.BeginBitmap(bitmapId);
    bitmap->Create(pixels, pixels, 32);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            pixel(x, y, bitmap->GetRowAddress(y) + x * 4);
    bitmap->SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    movie.EndBitmap();
    KTFillStyleBitmap fill;
    fill.m_bitmap = bitmap;
    fill.m_bitmapId = bitmapId;
    fill.m_fillType = KTFillStyleBitmap::kClipped;
    fill.m_matrix = KTFixedMatrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    fill.UpdateTransparency();
    FilledPolygon(movie, shapeId, Corners(KTIntRect(0, 0, pixels * 20, pixels * 20)), &fill);
    return bitmap;
}

inline KTFixedMatrix Translate(int x, int y) {
    KTFixedMatrix m;
    m.SetTranslation(x, y);
    return m;
}

// Adds the tag to frame f of the root timeline.
inline void AddTag(KTRenderer& movie, int f, const KTRenderControlTag& tag) {
    movie.GetRootTimeline()->GetFrame(f)->AddTag(tag, false);
    movie.InvalidateReplay();
}

inline void Place(KTRenderer& movie, int f, int id, int depth, const KTFixedMatrix& m = KTFixedMatrix()) {
    AddTag(movie, f, KTRenderPlaceObject(id, depth, m));
}

inline void Move(KTRenderer& movie, int f, int depth, const KTFixedMatrix& m) {
    KTRenderPlaceObject move(depth);
    move.SetMove();
    move.SetMatrix(m);
    AddTag(movie, f, move);
}

inline void Remove(KTRenderer& movie, int f, int depth) {
    AddTag(movie, f, KTRenderRemoveObject(depth));
}

} // namespace exporttest
