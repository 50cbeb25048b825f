#pragma once
// Small movies for the export tests, built through the movie's build interface.

#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <cstdint>
#include <vector>

namespace exporttest {

// A movie of width × height pixels (20 twips each) with the given number of empty frames.
inline void MakeMovie(KTRenderer& movie, int frames, int width = 40, int height = 40) {
    movie.SetMovieRect(KTIntRect(0, 0, width * 20, height * 20));
    movie.SetViewRect(KTIntRect(0, 0, width, height));
    movie.SetFrameCount(frames);
}

// A closed polygon shape with one solid fill inside (and an optional line), in twips.
inline void Polygon(KTRenderer& movie, int id, const std::vector<KTIntPoint>& points, uint32_t fill,
                    uint32_t line = 0, uint16_t lineWidth = 0) {
    KTIntRect bounds = KTIntRect::Unset();
    for (const KTIntPoint& p : points)
        bounds = bounds.IsUnset() ? KTIntRect(p.x, p.y, p.x, p.y)
                                  : KTIntRect(std::min(bounds.xmin, p.x), std::min(bounds.ymin, p.y),
                                              std::max(bounds.xmax, p.x), std::max(bounds.ymax, p.y));
    movie.BeginShape(id, bounds);
    if (fill) {
        movie.AddShapeFillStyle(1, KTFillStyleColor(fill));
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

inline void Rectangle(KTRenderer& movie, int id, const KTIntRect& r, uint32_t fill, uint32_t line = 0,
                      uint16_t lineWidth = 0) {
    Polygon(movie, id, {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}}, fill, line,
            lineWidth);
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
