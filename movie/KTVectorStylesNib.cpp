// Drawing the pen nib of vector styles through a temporary movie.

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "movie/KTVectorStyles.h"

#include <cmath>
#include <memory>

namespace {

// Draws frame 0 of a movie holding only the nib: a circle of eight quadratic arcs or a square of radius r,
// squeezed by the factor, turned by the angle and moved by (tx, ty).
void DrawNib(KTRenderer& movie, const KTVectorStyles& styles, int32_t r, int32_t tx, int32_t ty) {
    // The shape is built around the origin, because the matrix assembled below scales and turns
    // about that point before moving the nib into place.
    movie.SetFrameCount(1);
    movie.BeginShape(1, KTIntRect(-r, -r, r, r));
    movie.AddShapeFillStyle(1, KTFillStyleColor(styles.GetLineColor()));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeFillStyle(0, 0, false);
    movie.SelectShapeLineStyle(0, false);
    auto edge = [&](KTIntPoint a, KTIntPoint b, const KTIntPoint* control) {
        KTRenderEdge e;
        e.m_start = uint32_t(movie.AddShapePoint(a));
        e.m_end = uint32_t(movie.AddShapePoint(b));
        if (control)
            e.m_control = movie.AddShapePoint(*control);
        movie.AddShapeStyledEdge(e);
    };
    if (styles.GetChoice() & 1) {
        // k is r·tan(22.5°) in 16.16 fixed point, half a side of the octagon around the circle;
        // the 64-bit product keeps a large r from overflowing. For r = 100, k is 41 and h is 70.
        const int32_t k = int32_t(int64_t(r) * 27145 / 65536);
        // A diagonal joint at h lies midway between its two neighbouring control points, so the
        // arcs share a tangent there and the circle shows no corner.
        const int32_t h = (r + k) / 2;
        // On-curve points every 45° from (-r, 0), controls at the corners of the surrounding octagon.
        const KTIntPoint on[8] = {{-r, 0}, {-h, -h}, {0, -r}, {h, -h}, {r, 0}, {h, h}, {0, r}, {-h, h}};
        const KTIntPoint control[8] = {{-r, -k}, {-k, -r}, {k, -r}, {r, -k},
                                       {r, k},   {k, r},   {-k, r}, {-r, k}};
        for (int i = 0; i < 8; ++i)
            edge(on[i], on[(i + 1) % 8], &control[i]);
    } else {
        const KTIntPoint corner[4] = {{-r, -r}, {-r, r}, {r, r}, {r, -r}};
        for (int i = 0; i < 4; ++i)
            edge(corner[i], corner[(i + 1) % 4], nullptr);
    }
    movie.EndShape();

    // A positive factor only shrinks one axis, so the unturned nib stays within the radius r: 2.0
    // halves the height, 0.5 halves the width.
    const double factor = styles.GetFactor();
    KTFixedMatrix m;
    if (factor > 1.0)
        m.SetScale(KTFixedMatrix::kOne, int32_t(65536.0 / factor));
    else
        m.SetScale(int32_t(std::lround(factor * 65536.0)), KTFixedMatrix::kOne);
    KTFixedMatrix turn;
    turn.SetRotation(int32_t(std::lround(styles.GetAmount() * 65536.0)));
    // Squeezing comes before turning, so the flattened axis turns with the nib; the move comes
    // last, so the turn is about the nib's own centre.
    m.Concat(turn);
    KTFixedMatrix move;
    move.SetTranslation(tx, ty);
    m.Concat(move);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, m), false);
    movie.RenderFrame(0, true);
}

} // namespace

// A zero width counts as one hundredth of a point, and a result of 0 becomes 10 twips, a nib one
// pixel across. At magnification 1, 100 hundredths give floor((14.4 + 0.5) / 2) = 7 for a round
// nib and 6 for a square one.
int32_t KTVectorStyles::NibRadius(int magnification) const {
    const uint16_t width = GetLineWidthHundredths();
    const double d = width ? double(magnification) * width : double(magnification);
    const double factor = (m_choice & 1) ? 14.399999999999999 : 12.291839999999999;
    const int32_t r = int32_t(std::floor((d / 100.0 * factor + 0.5) * 0.5));
    return r == 0 ? 10 : r;
}

KTMemoryDIB* KTVectorStyles::RenderLinePreview(int size, int magnification) const {
    const int m = magnification < 1 ? 1 : magnification;
    const int32_t r = NibRadius(m);
    int32_t side = 20 * size;
    if (2 * r + 4 > side)
        side = 20 * (2 * r + 4);
    KTRenderer movie;
    movie.SetBackgroundColor(0xFFFFFFFF);
    movie.GetRasterizer().SetSupersampling(4);
    movie.SetMovieRect(KTIntRect(0, 0, side, side));
    movie.SetViewRect(KTIntRect(0, 0, side / 20, side / 20));
    movie.GetBitmap()->Clear();
    DrawNib(movie, *this, r, side / 2, side / 2);
    auto* preview = new KTMemoryDIB(*movie.GetBitmap());
    for (int32_t y = 0; y < preview->GetHeight(); ++y)
        preview->FillRowBehind(0xFFFFFFFF, y, 0, preview->GetWidth());
    return preview;
}

bool KTVectorStyles::BuildPenBitmap(int samplingFactor) {
    // The old pen goes first, so a false return leaves no pen from earlier settings behind.
    SetPenBitmap(nullptr);
    if (!(m_flags & kPenOutlines))
        return false;
    int32_t r = NibRadius(samplingFactor);
    // Twips become whole pixels, rounded up to an even count: r = 72 gives 144 / 20 = 7, then 8.
    int32_t side = 2 * r / 20;
    if (side & 1)
        ++side;
    // Wider pens are drawn at the largest bitmap (its side kMaxPenSide cells with the border).
    if (side > kMaxPenSide - 2) {
        side = kMaxPenSide - 2;
        // The radius shrinks with the side, 10 twips for each pixel of it, so the nib still spans
        // the bitmap.
        r = 10 * side;
    }
    KTRenderer movie;
    movie.SetBackgroundColor(0xFFFFFF00);
    movie.GetRasterizer().SetSupersampling(1);
    movie.SetMovieRect(KTIntRect(0, 0, 20 * side, 20 * side));
    movie.SetViewRect(KTIntRect(0, 0, side, side));
    movie.GetBitmap()->Clear();
    DrawNib(movie, *this, r, r, r);
    auto pen = std::make_unique<KTMemoryDIB>();
    if (!pen->Create(side + 2, side + 2, 32))
        return false;
    pen->Clear();
    // Copying to (1, 1) leaves a cleared border one cell wide on every side of the nib.
    pen->CopyRectFrom(*movie.GetBitmap(), 1, 1);
    SetPenBitmap(pen.release());
    return true;
}
