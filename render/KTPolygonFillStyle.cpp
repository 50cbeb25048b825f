// The fill styles of polygons: none, solid, or a linear gradient laid across the triangle.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "foundation/CMatrix.h"
#include "foundation/KTCheckedConvert.h"
#include "movie/KTFillStyle.h"
#include "movie/KTVectorStyles.h"
#include "render/KTGradientList.h"
#include "render/KTLineSegment.h"
#include "render/KTPolygon.h"

namespace {

int Channel(uint32_t colour, int k) { // 0 red, 1 green, 2 blue, 3 alpha
    return int((colour >> (24 - 8 * k)) & 0xFF);
}

CVector FlatPoint(const KTProjectedVertex& v) {
    return CVector(v.x, v.y, 0.0);
}

} // namespace

// The bits are tried in the order 0x40, 0x10, 0x1, and the first that applies decides. A polygon
// without styles is treated as 0x1 and takes its first vertex colour.
KTFillStyle* KTPolygon::CreateFillStyle() const {
    const uint32_t bits = m_styles ? m_styles->GetFillBits() : 0x1;
    const int n = m_ring.GetCount();
    if (bits & 0x40) {
        if (n == 0)
            return nullptr;
        float sum[4] = {0, 0, 0, 0};
        // Lies below any real difference, so a ring with a single vertex, which has no pairs to
        // compare, ends up with the mean colour.
        int largest = -1000000;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 4; ++c) {
                sum[c] += float(Channel(m_ring.m_colours[i], c));
                for (int j = i + 1; j < n; ++j) {
                    const int d = Channel(m_ring.m_colours[i], c) - Channel(m_ring.m_colours[j], c);
                    largest = std::max(largest, std::abs(d));
                }
            }
        }
        // A gradient is worth making only when some channel differs by 4 or more. Reds of 100, 102
        // and 103 differ by 3 at most and become a solid 101.
        if (largest >= 4 && n == 3)
            return CreateTriangleGradient();
        uint32_t mean = 0;
        for (int c = 0; c < 4; ++c)
            mean |= uint32_t(int(sum[c] / float(n))) << (24 - 8 * c);
        return new KTFillStyleColor(mean);
    }
    if (bits & 0x10)
        return new KTFillStyleColor(m_flatColour);
    if ((bits & 0x1) && n > 0)
        return new KTFillStyleColor(m_ring.m_colours[0]);
    return nullptr;
}

KTFillStyle* KTPolygon::CreateTriangleGradient() const {
    if (m_ring.GetCount() != 3)
        return nullptr;
    KTGradientList stops(10);
    for (int i = 0; i < 3; ++i) {
        auto stop = std::make_unique<KTGradientStop>();
        const uint32_t colour = m_ring.m_colours[i];
        float squares = 0.0f;
        for (int c = 0; c < 4; ++c)
            squares += float(Channel(colour, c) * Channel(colour, c));
        stop->ringPosition = i;
        stop->magnitude = squares < 0.00001f ? 0.0f : std::sqrt(squares);
        stop->colour = colour;
        // The list takes over the stop and keeps the stops ordered by magnitude, which the head
        // and tail reads below depend on.
        stops.InsertSorted(stop.release());
    }
    KTGradientStop* first = stops.StopAt(stops.GetHeadPosition());
    KTGradientStop* last = stops.StopAt(stops.GetTailPosition());
    const float min = first->magnitude, max = last->magnitude;
    // Different colours can have equal magnitudes, such as pure red and pure blue of equal alpha.
    // There is then no direction to follow, and the rescaling below would divide by zero.
    if (max - min < 0.00001f)
        return new KTFillStyleColor(m_ring.m_colours[0]);
    KTGradientStop* middle = nullptr;
    for (KTPosition pos = stops.GetHeadPosition(); pos;) {
        KTGradientStop* s = static_cast<KTGradientStop*>(stops.GetNext(pos));
        // Rescales to 0 .. 1: magnitudes 100, 150, 300 become 0, 0.25, 1. The loop overwrites the
        // end stops too, so min and max have to be copies taken beforehand.
        s->magnitude = (s->magnitude - min) / (max - min);
        if (!middle && s != first && s != last)
            middle = s;
    }
    return MakeLinearGradient(*first, *middle, *last);
}

// Builds the gradient whose value is 0 at the first corner, 1 at the last and t at the middle one.
// Only the first and last colours become gradient points; the middle corner just steers the
// direction.
KTFillStyleGradient* KTPolygon::MakeLinearGradient(const KTGradientStop& first, const KTGradientStop& middle,
                                                   const KTGradientStop& last) const {
    const CVector pf = FlatPoint(GetVertex(first.ringPosition));
    const CVector pm = FlatPoint(GetVertex(middle.ringPosition));
    const CVector pl = FlatPoint(GetVertex(last.ringPosition));
    const float t = middle.magnitude;

    // The iso-line through the first corner: along it (and its parallels) the value is constant, and
    // the middle corner lies on the parallel of value t.
    KTDoubleLineSegment line;
    // At t = 0 the middle corner shares the value of the first, so the iso-line runs through both.
    if (t < 0.00001f) {
        line.SetPoints(pf, pm);
    } else {
        CVector u = pl - pf;
        const double p = u.Length();
        CVector f = pm - pf;
        const double g = f.Length();
        u *= 1.0 / p;
        f *= 1.0 / g;
        const double h = std::atan2(u.y, u.x);
        const double i = std::atan2(f.y, f.x);
        // Solves for the line direction at which the distances of the middle and last corners have
        // the ratio t. With first (0,0), last (4,0), middle (0,2) and t = 0.5, k is 1 and theta is
        // -45 degrees; the distances are 1.41 and 2.83.
        const double k = p * double(t) / g;
        const double theta = h + std::atan2(std::sin(h - i), k - std::cos(h - i));
        line.SetPoints(pf, pf + CVector(std::cos(theta), std::sin(theta), 0.0));
    }
    double e = line.SignedDistance(pl);
    // Reversing the line flips its normal, so that it points from the first corner towards the
    // last and e is a positive length.
    if (e < 0) {
        const CVector start = line.m_start, end = line.m_end;
        line.SetPoints(end, start);
        e = line.SignedDistance(pl);
    }
    const CVector n = line.m_normal;
    const CVector s = pf;
    const CVector end = s + n * e;
    const double alpha = std::atan2(n.y, n.x) * 180.0 / 3.141592653589793;

    CMatrix scale, rotation, translation;
    // An x extent of 32768 units is brought to e * 20; e = 100 gives a factor of about 0.061.
    scale.SetScale(e * 20.0 / 32768.0, 1.0, 1.0);
    rotation.SetRotation(CVector(0.0, 0.0, 1.0), alpha);
    translation.SetTranslation(s + n * (e / 2.0));
    // Translation sits in row 3, so the leftmost factor acts first. Scaling has to precede the
    // rotation to stretch along the gradient's own axis, and the translation then centres it
    // halfway between s and end.
    const CMatrix m = scale * rotation * translation;

    auto* gradient = new KTFillStyleGradient;
    gradient->m_type = KTFillStyleGradient::kLinear;
    gradient->AddPoint(0, KTColorRGBA(first.colour));
    gradient->AddPoint(255, KTColorRGBA(last.colour));
    // The linear part is stored in 1/65536 steps and the offset in 1/20 steps, both cut towards
    // zero.
    gradient->m_matrix =
        KTFixedMatrix(KTTruncate<int32_t>(m.m[0][0] * 65536.0), KTTruncate<int32_t>(m.m[0][1] * 65536.0),
                      KTTruncate<int32_t>(m.m[1][0] * 65536.0), KTTruncate<int32_t>(m.m[1][1] * 65536.0),
                      KTTruncate<int32_t>(m.m[3][0] * 20.0), KTTruncate<int32_t>(m.m[3][1] * 20.0));
    // The end points are kept in hundredths, so 1.25 is stored as 125.
    gradient->m_startX = KTTruncate<int32_t>(s.x * 100.0);
    gradient->m_startY = KTTruncate<int32_t>(s.y * 100.0);
    gradient->m_endX = KTTruncate<int32_t>(end.x * 100.0);
    gradient->m_endY = KTTruncate<int32_t>(end.y * 100.0);
    return gradient;
}
