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
                                  transparent);
                } else if (style->IsBitmap()) {
                    auto* b = static_cast<KTFillStyleBitmap*>(style);
                    const KTFixedMatrix mapping = FillMapping(b->m_matrix, S, q, s, 65536);
                    if (b->m_bitmap) {
                        const int32_t a = mapping.m_a < 0 ? -mapping.m_a : mapping.m_a;
                        const bool exact =
                            a >= 0xFFF1 && a <= 0x10010 && mapping.m_b == 0 && mapping.m_c == 0;
                        uint32_t flags = b->m_bitmap->GetFormatFlags() & ~KTMemoryDIB::kFormatSmooth;
                        b->m_bitmap->SetFormatFlags(exact ? flags : flags | KTMemoryDIB::kFormatSmooth);
                    }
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
                r.m_width = S.ScaleLength(q.ScaleLength(style->m_width, true), true);
                r.m_clipLink = clip;
            }
            lines = styles.get();
            raster.RegisterLineStyles(key, std::move(styles), lineCount);
        }
    }

    // Points: by S, then by q into 16.16 supersampled pixels.
    std::vector<KTIntPoint> scaled(static_cast<size_t>(count)), placed(static_cast<size_t>(count));
    S.TransformPoints(count, m_points.GetData(), scaled.data());
    q.TransformPointsTo16(count, scaled.data(), placed.data());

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
        const KTIntPoint& a = placed[e.m_start];
        const KTIntPoint& b = placed[e.m_end];
        if (e.IsCurved()) {
            const KTIntPoint& c = placed[size_t(e.m_control)];
            raster.AddEdge(KTRasterEdge::Curve(fill1, fill0, a.x, a.y, c.x, c.y, b.x, b.y), line);
        } else {
            raster.AddEdge(KTRasterEdge::Line(fill1, fill0, a.x, a.y, b.x, b.y), line);
        }
    }
    return true;
}
