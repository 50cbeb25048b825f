// Drawing a shape definition through the movie's rasteriser.

#include "movie/KTColorTransform.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// (int)(scale × 65536), kept inside 32 bits.
int32_t ScaleFactor(double scale) {
    const double s = scale * 65536.0;
    return s >= double(INT32_MAX) ? INT32_MAX : int32_t(s);
}

// An affine map in doubles: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine {
    double a, b, c, d, tx, ty;
};

// The matrix with its translation × k.
Affine ScaledAffine(const KTFixedMatrix& m, double k) {
    return {m.m_a / 65536.0, m.m_b / 65536.0, m.m_c / 65536.0, m.m_d / 65536.0, m.m_tx * k, m.m_ty * k};
}

int32_t ToFixed(double v) {
    v = std::round(v);
    return v >= double(INT32_MAX) ? INT32_MAX : v <= double(INT32_MIN) ? INT32_MIN : int32_t(v);
}

// The inverse of ((style matrix followed by S) with its translation × k) followed by ((q followed by
// 1/s) with its translation × k): maps rasteriser positions × k to the style's own space × k. Each
// translation is scaled once, by its own factor. The product and its inverse are formed in doubles and
// rounded once, so that small gradient scales keep their precision; a singular product maps by the
// identity.
KTFixedMatrix FillMapping(const KTFixedMatrix& style, const KTFixedMatrix& S, const KTFixedMatrix& q,
                          int supersampling, int64_t k) {
    KTFixedMatrix m;
    style.Multiply(S, m);
    const Affine f = ScaledAffine(m, double(k));
    Affine g = ScaledAffine(q, double(k));
    const double down = supersampling > 0 ? 1.0 / supersampling : 1.0;
    g = {g.a * down, g.b * down, g.c * down, g.d * down, g.tx * down, g.ty * down};
    // f followed by g.
    const Affine p = {g.a * f.a + g.c * f.b, g.b * f.a + g.d * f.b,          g.a * f.c + g.c * f.d,
                      g.b * f.c + g.d * f.d, g.a * f.tx + g.c * f.ty + g.tx, g.b * f.tx + g.d * f.ty + g.ty};
    const double det = p.a * p.d - p.b * p.c;
    if (det == 0 || !std::isfinite(det))
        return KTFixedMatrix();
    const double a = p.d / det, b = -p.b / det, c = -p.c / det, d = p.a / det;
    const double tx = -(a * p.tx + c * p.ty), ty = -(b * p.tx + d * p.ty);
    return KTFixedMatrix(ToFixed(a * 65536.0), ToFixed(b * 65536.0), ToFixed(c * 65536.0),
                         ToFixed(d * 65536.0), ToFixed(tx), ToFixed(ty));
}

// The width of a line of width twips in sub-pixels: the length of the vector (w, w) through q and the
// uniform scale S, divided by √2, rounded once (a line then covers its width); at least 1 for a positive
// width.
int32_t LineWidth(int32_t width, const KTFixedMatrix& q, const KTFixedMatrix& S) {
    if (width <= 0)
        return 0;
    const double vx = (double(q.m_a) + q.m_c) / 65536.0, vy = (double(q.m_b) + q.m_d) / 65536.0;
    const double w = double(width) * (S.m_a / 65536.0) * std::hypot(vx, vy) / std::sqrt(2.0);
    const double r = std::round(w);
    return r >= double(INT32_MAX / 4) ? INT32_MAX / 4 : r < 1 ? 1 : int32_t(r);
}

// Placed points are 16.16 supersampled pixels in 64 bits, so that geometry far outside the view cannot
// wrap.
struct Point64 {
    int64_t x, y;
};

constexpr int64_t kFar = int64_t(1) << 62;

int64_t Clamp64(__int128 v) {
    return int64_t(std::clamp<__int128>(v, -kFar, kFar));
}

// p by S (integer result) and then by q into 16.16, as TransformPoints and TransformPointsTo16 do.
Point64 PlacePoint(const KTFixedMatrix& S, const KTFixedMatrix& q, const KTIntPoint& p) {
    int64_t x = ((int64_t(S.m_a) * p.x) >> 16) + S.m_tx, y = ((int64_t(S.m_d) * p.y) >> 16) + S.m_ty;
    if (S.m_c != 0)
        x += (int64_t(S.m_c) * p.y) >> 16;
    if (S.m_b != 0)
        y += (int64_t(S.m_b) * p.x) >> 16;
    return {Clamp64(__int128(q.m_a) * x + __int128(q.m_c) * y + __int128(q.m_tx) * 65536),
            Clamp64(__int128(q.m_b) * x + __int128(q.m_d) * y + __int128(q.m_ty) * 65536)};
}

// The guard rectangle around the rasteriser's clip, wider than the widest stroke, in 16.16. Edges are
// cut at it before they reach the rasteriser: what lies above, below or right of it goes; what lies
// left of it becomes a vertical edge on its left line over the same y span (so the crossings to its
// left keep their count and direction); what lies inside keeps its geometry.
class EdgeGuard {
public:
    EdgeGuard(const KTIntRect& clip, int64_t margin) {
        auto at = [](int64_t subPixels) { return std::clamp<int64_t>(subPixels * 65536, -kLimit, kLimit); };
        m_x0 = at(int64_t(clip.xmin) - margin);
        m_y0 = at(int64_t(clip.ymin) - margin);
        m_x1 = at(int64_t(clip.xmax) + margin);
        m_y1 = at(int64_t(clip.ymax) + margin);
    }

    void Add(KTRasterizer& raster, KTRasterFillStyle* fillA, KTRasterFillStyle* fillB,
             const KTRasterLineStyle* line, Point64 s, Point64 c, Point64 e, bool curved) const {
        if (!curved)
            c = s;
        const int64_t minX = std::min({s.x, c.x, e.x}), maxX = std::max({s.x, c.x, e.x});
        const int64_t minY = std::min({s.y, c.y, e.y}), maxY = std::max({s.y, c.y, e.y});
        if (maxY < m_y0 || minY > m_y1 || minX > m_x1)
            return;
        if (minX >= m_x0 && maxX <= m_x1 && minY >= m_y0 && maxY <= m_y1) {
            Emit(raster, fillA, fillB, line, s, c, e, curved);
            return;
        }
        // Cut at every guard line the edge crosses; each piece then lies in one cell of the 3 × 3 grid.
        double ts[10];
        int n = 0;
        ts[n++] = 0;
        for (int64_t g : {m_x0, m_x1})
            n += Roots(double(s.x), double(c.x), double(e.x), double(g), curved, ts + n);
        for (int64_t g : {m_y0, m_y1})
            n += Roots(double(s.y), double(c.y), double(e.y), double(g), curved, ts + n);
        ts[n++] = 1;
        for (int i = 1; i < n; ++i) // a handful of values: insertion sort
            for (int j = i; j > 0 && ts[j - 1] > ts[j]; --j)
                std::swap(ts[j - 1], ts[j]);
        Point64 from = s;
        for (int i = 0; i + 1 < n; ++i) {
            const double t0 = ts[i], t1 = ts[i + 1];
            if (t1 <= t0)
                continue;
            const Point64 to = i + 2 == n ? e : At(s, c, e, t1, curved);
            const Point64 mid = At(s, c, e, (t0 + t1) / 2, curved);
            if (mid.x > m_x1 || (mid.x >= m_x0 && (mid.y < m_y0 || mid.y > m_y1))) {
                // right, above or below: gone
            } else if (mid.x < m_x0) {
                const int64_t y0 = std::clamp(from.y, m_y0, m_y1), y1 = std::clamp(to.y, m_y0, m_y1);
                if (y0 != y1)
                    Emit(raster, fillA, fillB, nullptr, {m_x0, y0}, {m_x0, y0}, {m_x0, y1}, false);
            } else {
                const Point64 control = curved ? Blossom(s, c, e, t0, t1) : from;
                Emit(raster, fillA, fillB, line, Inside(from), Inside(control), Inside(to), curved);
            }
            from = to;
        }
    }

private:
    static constexpr int64_t kLimit = INT32_MAX - 1;

    // Parameters t in (0, 1) where the quadratic (or the line from a to b) through a, c, b meets v = g.
    static int Roots(double a, double c, double b, double g, bool curved, double* out) {
        int n = 0;
        auto keep = [&](double t) {
            if (t > 0 && t < 1 && std::isfinite(t))
                out[n++] = t;
        };
        const double A = curved ? a - 2 * c + b : 0, B = curved ? 2 * (c - a) : b - a, C = a - g;
        if (A == 0 || std::abs(A) < 1e-12 * (std::abs(B) + std::abs(C))) {
            if (B != 0)
                keep(-C / B);
            return n;
        }
        const double disc = B * B - 4 * A * C;
        if (disc < 0)
            return 0;
        const double r = std::sqrt(disc);
        const double qv = -0.5 * (B + (B < 0 ? -r : r));
        keep(qv / A);
        if (qv != 0)
            keep(C / qv);
        return n;
    }

    static int64_t Round(double v) { return Clamp64(__int128(std::llround(std::clamp(v, -4.0e18, 4.0e18)))); }

    static Point64 At(Point64 s, Point64 c, Point64 e, double t, bool curved) {
        if (!curved)
            return {Round(s.x + (double(e.x) - s.x) * t), Round(s.y + (double(e.y) - s.y) * t)};
        return Blossom(s, c, e, t, t);
    }

    // The quadratic's blossom: at (t, t) its point, at (t0, t1) the control point of the piece t0 .. t1.
    static Point64 Blossom(Point64 s, Point64 c, Point64 e, double t0, double t1) {
        const double w0 = (1 - t0) * (1 - t1), w1 = t0 * (1 - t1) + t1 * (1 - t0), w2 = t0 * t1;
        return {Round(w0 * double(s.x) + w1 * double(c.x) + w2 * double(e.x)),
                Round(w0 * double(s.y) + w1 * double(c.y) + w2 * double(e.y))};
    }

    // Points of the pieces inside the guard fit 32 bits; a control point off a sharp bend may not.
    static Point64 Inside(Point64 p) {
        return {std::clamp(p.x, -kLimit, kLimit), std::clamp(p.y, -kLimit, kLimit)};
    }

    static void Emit(KTRasterizer& raster, KTRasterFillStyle* fillA, KTRasterFillStyle* fillB,
                     const KTRasterLineStyle* line, Point64 s, Point64 c, Point64 e, bool curved) {
        if (curved)
            raster.AddEdge(KTRasterEdge::Curve(fillA, fillB, int32_t(s.x), int32_t(s.y), int32_t(c.x),
                                               int32_t(c.y), int32_t(e.x), int32_t(e.y)),
                           line);
        else
            raster.AddEdge(
                KTRasterEdge::Line(fillA, fillB, int32_t(s.x), int32_t(s.y), int32_t(e.x), int32_t(e.y)),
                line);
    }

    int64_t m_x0, m_y0, m_x1, m_y1;
};

} // namespace

bool KTRenderShapeDef::Render(KTRenderer& movie, const KTFixedMatrix& matrix, const KTColorTransform* cx,
                              int32_t depth, int32_t clipLayer) {
    const int count = m_points.GetCount();
    if (count == 0)
        return true;
    KTRasterizer& raster = movie.GetRasterizer();
    const int s = raster.GetSupersampling();
    KTFixedMatrix q;
    matrix.Multiply(movie.GetViewMatrix(), q);
    const int32_t scale = ScaleFactor(movie.GetScale());
    KTFixedMatrix S;
    S.SetScale(scale, scale);
    const int32_t key = int32_t(int64_t(depth) * 65536);

    const int fillCount = m_fillStyles.GetSize();
    const int lineCount = m_lineStyles.GetSize();
    KTRasterFillStyle* fills = nullptr;
    KTRasterLineStyle* lines = nullptr;
    KTRasterFillStyle* mask = nullptr;

    if (depth == clipLayer) {
        auto styles = std::make_unique<KTRasterFillStyle[]>(2);
        styles[0].SetClipMask(key);
        styles[1].SetClipMaskPartner(&styles[0]);
        styles[1].m_key = key;
        mask = &styles[1];
        raster.RegisterFillStyles(key, std::move(styles), 2);
    } else {
        KTRasterFillStyle* clip =
            clipLayer >= 0 ? raster.FindFillStyles(int32_t(int64_t(clipLayer) * 65536)) : nullptr;
        if (fillCount > 0) {
            auto styles = std::make_unique<KTRasterFillStyle[]>(size_t(fillCount));
            for (int i = 0; i < fillCount; ++i) {
                KTFillStyle* style = m_fillStyles.GetStyle(i);
                KTRasterFillStyle& r = styles[size_t(i)];
                if (!style) {
                    r.SetSolid(key, 0);
                    continue;
                }
                const int32_t styleKey = key + int32_t(style->m_group) * 256;
                if (style->IsGradient()) {
                    auto* g = static_cast<KTFillStyleGradient*>(style);
                    const uint32_t* ramp = g->m_ramp;
                    bool transparent = g->m_transparent;
                    if (cx) {
                        uint32_t* block = raster.NewRampBlock();
                        transparent = cx->ApplyToBytes(g->m_ramp, block, 256);
                        ramp = block;
                    }
                    r.SetGradient(styleKey, g->m_type, FillMapping(g->m_matrix, S, q, s, 256), ramp,
                                  transparent, g->m_spread);
                } else if (style->IsBitmap()) {
                    auto* b = static_cast<KTFillStyleBitmap*>(style);
                    // The fill type says whether the bitmap is tiled or clipped, smoothed or not.
                    const KTFixedMatrix mapping = FillMapping(b->m_matrix, S, q, s, 65536);
                    if (b->m_bitmap && b->m_bitmap->IsValid())
                        r.SetBitmap(styleKey, b->m_fillType, mapping, b->m_bitmap, b->m_transparent, cx);
                    else
                        r.SetSolid(styleKey, 0); // no bitmap: nothing shows

                } else {
                    uint32_t color = style->GetColor().GetWord();
                    if (cx)
                        cx->ApplyToBytes(&color, &color, 1);
                    r.SetSolid(styleKey, color);
                }
                r.m_clipLink = clip;
            }
            fills = styles.get();
            raster.RegisterFillStyles(key, std::move(styles), fillCount);
        }
        if (lineCount > 0) {
            auto styles = std::make_unique<KTRasterLineStyle[]>(size_t(lineCount));
            for (int i = 0; i < lineCount; ++i) {
                KTLineStyle* style = m_lineStyles.GetStyle(i);
                if (!style)
                    continue;
                KTRasterLineStyle& r = styles[size_t(i)];
                uint32_t color = style->GetColor().GetWord();
                if (cx)
                    cx->ApplyToBytes(&color, &color, 1);
                const KTColorRGBA c(color);
                const int32_t k =
                    (c.blue >> 5) | (c.green >> 5) << 3 | (c.red >> 5) << 6 | int32_t(style->m_group) << 9;
                r.SetSolid(key + ((k + 1) & 0xFFFF), color);
                r.m_width = LineWidth(style->m_width, q, S);
                r.m_clipLink = clip;
            }
            lines = styles.get();
            raster.RegisterLineStyles(key, std::move(styles), lineCount);
        }
    }

    // Points: by S, then by q into 16.16 supersampled pixels, in 64 bits.
    std::vector<Point64> placed(static_cast<size_t>(count));
    const KTIntPoint* points = m_points.GetData();
    for (int i = 0; i < count; ++i)
        placed[size_t(i)] = PlacePoint(S, q, points[i]);
    int64_t widest = s; // thin lines are widened to a pixel
    for (int i = 0; lines && i < lineCount; ++i)
        widest = std::max<int64_t>(widest, lines[i].m_width);
    const EdgeGuard guard(raster.GetClip(), widest + 4 * int64_t(s));

    auto fillAt = [&](int32_t index) -> KTRasterFillStyle* {
        if (index < 0 || index >= fillCount)
            return nullptr;
        return mask ? mask : fills + index;
    };
    for (const KTRenderEdgeList::Node* n = m_edges.GetHead(); n; n = n->m_next) {
        const KTRenderEdge& e = n->m_edge;
        if (e.m_start >= uint32_t(count) || e.m_end >= uint32_t(count) || e.m_control >= count)
            continue;
        KTRasterFillStyle* fill1 = fillAt(e.m_fillStyle1);
        KTRasterFillStyle* fill0 = fillAt(e.m_fillStyle0);
        const KTRasterLineStyle* line = (!mask && lines && e.m_lineStyle >= 0 && e.m_lineStyle < lineCount)
                                            ? lines + e.m_lineStyle
                                            : nullptr;
        const Point64& a = placed[e.m_start];
        const Point64& b = placed[e.m_end];
        const bool curved = e.IsCurved();
        guard.Add(raster, fill1, fill0, line, a, curved ? placed[size_t(e.m_control)] : a, b, curved);
    }
    return true;
}
