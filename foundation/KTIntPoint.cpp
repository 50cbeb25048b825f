/*
 * Does integer geometry on points and rectangles: lengths, angles, scaling, nearest points, unions
 * and intersections. Exact distances, for points and rectangles alike, end in one interpolation
 * routine whose table is built on first use and is the only state shared between calls. Rectangle
 * code tests for the unset marker before it compares bounds, because the marker is the smallest
 * 32-bit value and would win a minimum. Clamping and distance queries on a rectangle expect its
 * minima not to exceed its maxima.
 */
#include "foundation/KTIntPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/FixedMath.h"

namespace {

// T[i] = round(2^20 * sqrt(1 + (i / 64)^2)) for i = 0..64, and T[65] = T[64].
struct LengthTable {
    int64_t v[66];
    LengthTable() {
        for (int i = 0; i <= 64; ++i)
            v[i] = std::llround(1048576.0L * std::sqrt(1.0L + (i / 64.0L) * (i / 64.0L)));
        // When both coordinates are equal in size the index is 64, and the interpolation still
        // reads the entry after it, with weight 0.
        v[65] = v[64];
    }
};

const LengthTable& Table() {
    static const LengthTable table;
    return table;
}

// The exact length of (x, y) by table interpolation.
int32_t ExactLength(int64_t x, int64_t y) {
    const int64_t ax = std::llabs(x), ay = std::llabs(y);
    const int64_t a = std::min(ax, ay), b = std::max(ax, ay);
    // The origin has to leave here, as the ratio below divides by b.
    if (b == 0)
        return 0;
    const int64_t r = (a * 65536) / b;
    const int64_t i = r >> 10, f = r & 0x3FF;
    const int64_t* t = Table().v;
    // The weights add 10 bits to the table's 20, so the shift by 14 leaves s in 16.16.
    const int64_t s = ((1024 - f) * t[i] + f * t[i + 1]) >> 14;
    return int32_t((s * b) >> 16);
}

// The shift rounds toward minus infinity: -3 times 0x8000 gives -2, not -1.
int32_t Times(int64_t v, int64_t factor) {
    return int32_t((v * factor) >> 16);
}

} // namespace

// ---------------------------------------------------------------- KTIntPoint

int32_t KTIntPoint::FastLength() const {
    const int64_t ax = std::llabs(int64_t(x)), ay = std::llabs(int64_t(y));
    return int32_t(ax + ay - std::min(ax, ay) / 2);
}

// The expression comes to half the larger difference: differences of 3 and 4 give 2, while
// FastLength of (3, 4) gives 6, so the two results are on different scales.
int32_t KTIntPoint::FastDistance(const KTIntPoint& o) const {
    const int64_t dx = std::llabs(int64_t(o.x) - x), dy = std::llabs(int64_t(o.y) - y);
    return int32_t((dx + dy - std::min(dx, dy)) >> 1);
}

int32_t KTIntPoint::Length() const {
    return ExactLength(x, y);
}

int32_t KTIntPoint::Distance(const KTIntPoint& o) const {
    return ExactLength(int64_t(o.x) - x, int64_t(o.y) - y);
}

int32_t KTIntPoint::Angle() const {
    return FixedAtan2(y, x, 16, 16);
}

int32_t KTIntPoint::AngleTo(const KTIntPoint& o) const {
    return FixedAtan2(int32_t(int64_t(o.y) - y), int32_t(int64_t(o.x) - x), 16, 16);
}

KTIntPoint KTIntPoint::PolarVector(int32_t radius, int32_t angle) {
    return KTIntPoint(Times(FixedCos(angle, 16, 16), radius), Times(FixedSin(angle, 16, 16), radius));
}

KTIntPoint KTIntPoint::PolarOffset(int32_t radius, int32_t angle) const {
    const KTIntPoint v = PolarVector(radius, angle);
    return KTIntPoint(x + v.x, y + v.y);
}

// Works from o, so rounding down applies to the offset: from 20 toward 10 with t = 0x4000, the
// offset -2.5 becomes -3 and the result is 17.
KTIntPoint KTIntPoint::Lerp(const KTIntPoint& o, int32_t t) const {
    return KTIntPoint(o.x + Times(int64_t(x) - o.x, t), o.y + Times(int64_t(y) - o.y, t));
}

void KTIntPoint::Scale(int32_t factor) {
    x = Times(x, factor);
    y = Times(y, factor);
}

void KTIntPoint::SetLength(int32_t newLength) {
    const int32_t length = Length();
    // A zero vector has no direction to keep and would make the divisor 0, so it stays as it is.
    if (length > 0)
        Scale(FixedDiv16(newLength, length));
}

KTIntPoint KTIntPoint::ShiftLeft(int n) const {
    // The mask keeps the count below 32, where the shift is defined; a count of 32 therefore
    // shifts by 0. Bits pushed out at the top are lost.
    const unsigned s = unsigned(n) & 31u;
    return KTIntPoint(int32_t(uint32_t(x) << s), int32_t(uint32_t(y) << s));
}

KTIntPoint KTIntPoint::ShiftRightRound(int n) const {
    return KTIntPoint(FixedShiftRound(x, n), FixedShiftRound(y, n));
}

// Follows the longer axis, so the slope used is at most 1 in size. This is not the perpendicular
// foot: for the segment (0, 0)-(8, 4), the point (4, 9) gives (4, 2).
KTIntPoint KTIntPoint::SegmentPointAt(const KTIntPoint& a, const KTIntPoint& b) const {
    const int32_t dx = int32_t(int64_t(b.x) - a.x), dy = int32_t(int64_t(b.y) - a.y);
    if (std::llabs(int64_t(dx)) < std::llabs(int64_t(dy))) {
        const KTIntPoint& lo = a.y <= b.y ? a : b;
        const KTIntPoint& hi = a.y <= b.y ? b : a;
        if (y < lo.y)
            return lo;
        if (y > hi.y)
            return hi;
        return KTIntPoint(a.x + Times(int64_t(y) - a.y, FixedDiv16(dx, dy)), y);
    }
    const KTIntPoint& lo = a.x <= b.x ? a : b;
    const KTIntPoint& hi = a.x <= b.x ? b : a;
    if (x < lo.x)
        return lo;
    if (x > hi.x)
        return hi;
    return KTIntPoint(x, a.y + Times(int64_t(x) - a.x, FixedDiv16(dy, dx)));
}

int32_t KTIntPoint::DistanceToSegment(const KTIntPoint& a, const KTIntPoint& b, KTIntPoint& out) const {
    const int32_t dx = int32_t(int64_t(b.x) - a.x), dy = int32_t(int64_t(b.y) - a.y);
    const int64_t adx = std::llabs(int64_t(dx)), ady = std::llabs(int64_t(dy));
    // Both slopes stay between 1/32 and 32 in size here and share a sign, so m + n cannot be 0.
    // Segments closer to an axis, such as (330, 10), take the simpler projection below.
    if (dx != 0 && dy != 0 && adx * 32 >= ady && ady * 32 >= adx) {
        // The foot of the perpendicular from this point, from the 16.16 slopes m and n = 1 / m.
        const int64_t m = FixedDiv16(dy, dx), n = FixedDiv16(dx, dy);
        // Setting a.y + m(X - a.x) equal to y - n(X - x) and solving for X gives num / (m + n);
        // the plain y difference is multiplied by 65536 to match the 16.16 slopes. For the segment
        // (0, 0)-(10, 10) and the point (10, 0), the foot is (5, 5).
        const int64_t num = int64_t(x) * n + int64_t(a.x) * m + (int64_t(y) - a.y) * 65536;
        const int64_t fx = num / (m + n);
        const int64_t fy = y - (((fx - x) * n) >> 16);
        const KTIntPoint& lo = a.x <= b.x ? a : b;
        const KTIntPoint& hi = a.x <= b.x ? b : a;
        if (fx < lo.x)
            out = lo;
        else if (fx > hi.x)
            out = hi;
        else
            out = KTIntPoint(int32_t(fx), int32_t(fy));
    } else {
        out = SegmentPointAt(a, b);
    }
    return Distance(out);
}

// ---------------------------------------------------------------- KTIntRect

void KTIntRect::SetNormalized(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    *this = KTIntRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void KTIntRect::Inflate(int32_t dx, int32_t dy) {
    xmin -= dx;
    ymin -= dy;
    xmax += dx;
    ymax += dy;
}

// Uses r as four margins, not as an area: r = (1, 2, 3, 4) turns (0, 0, 10, 10) into (-1, -2, 13,
// 14).
void KTIntRect::Inflate(const KTIntRect& r) {
    xmin -= r.xmin;
    ymin -= r.ymin;
    xmax += r.xmax;
    ymax += r.ymax;
}

void KTIntRect::Offset(int32_t dx, int32_t dy) {
    xmin += dx;
    xmax += dx;
    ymin += dy;
    ymax += dy;
}

void KTIntRect::Normalize() {
    if (xmin > xmax)
        std::swap(xmin, xmax);
    if (ymin > ymax)
        std::swap(ymin, ymax);
}

KTIntPoint KTIntRect::ClampPoint(const KTIntPoint& p) const {
    KTIntPoint q = p;
    if (q.x < xmin)
        q.x = xmin;
    else if (q.x > xmax)
        q.x = xmax;
    if (q.y < ymin)
        q.y = ymin;
    else if (q.y > ymax)
        q.y = ymax;
    return q;
}

// The result is built before it is assigned, so this rectangle may itself be a or b.
bool KTIntRect::Union(const KTIntRect& a, const KTIntRect& b) {
    if (a.IsUnset())
        *this = b;
    else if (b.IsUnset())
        *this = a;
    else
        *this = KTIntRect(std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax),
                          std::max(a.ymax, b.ymax));
    return IsEmpty();
}

// Start from an unset rectangle to gather points. A default one counts as the point (0, 0), so
// adding (5, 5) gives (0, 0, 5, 5).
bool KTIntRect::IncludePoint(const KTIntPoint& p) {
    if (IsUnset()) {
        SetToPoint(p);
    } else {
        xmin = std::min(xmin, p.x);
        ymin = std::min(ymin, p.y);
        xmax = std::max(xmax, p.x);
        ymax = std::max(ymax, p.y);
    }
    return IsEmpty();
}

// Rectangles sharing just an edge give a flat result and TRUE. Rectangles that are apart give all
// zeros, which could also be a real result at the origin, so only the return value tells them
// apart.
bool KTIntRect::Intersect(const KTIntRect& a, const KTIntRect& b) {
    if (a.IsUnset() || b.IsUnset()) {
        SetUnset();
        return false;
    }
    *this = KTIntRect(std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
                      std::min(a.ymax, b.ymax));
    return Validate();
}

bool KTIntRect::Validate() {
    if (xmax >= xmin && ymax >= ymin)
        return true;
    *this = KTIntRect();
    return false;
}

// Stricter than Intersect: a single-point rectangle inside a larger one gives FALSE here but TRUE
// there.
bool KTIntRect::Intersects(const KTIntRect& o) const {
    if (IsUnset() || o.IsUnset() || IsEmpty() || o.IsEmpty())
        return false;
    return !(xmax < o.xmin || o.xmax < xmin || ymax < o.ymin || o.ymax < ymin);
}

KTIntRect KTIntRect::ShiftLeft(int n) const {
    // Must come before the empty test, since a fully unset rectangle has equal fields and would
    // count as empty too.
    if (IsUnset())
        return Unset();
    if (IsEmpty())
        return KTIntRect();
    const KTIntPoint a = KTIntPoint(xmin, ymin).ShiftLeft(n), b = KTIntPoint(xmax, ymax).ShiftLeft(n);
    return KTIntRect(a.x, a.y, b.x, b.y);
}

KTIntRect KTIntRect::ShiftRightRound(int n) const {
    if (IsUnset())
        return Unset();
    if (IsEmpty())
        return KTIntRect();
    const KTIntPoint a = KTIntPoint(xmin, ymin).ShiftRightRound(n),
                     b = KTIntPoint(xmax, ymax).ShiftRightRound(n);
    return KTIntRect(a.x, a.y, b.x, b.y);
}

KTIntPoint KTIntRect::Center() const {
    // The sums are formed in 64 bits so large coordinates cannot overflow; halves round down, so
    // -3 and 0 give -2.
    return KTIntPoint(int32_t((int64_t(xmin) + xmax) >> 1), int32_t((int64_t(ymin) + ymax) >> 1));
}

KTIntPoint KTIntRect::GetAnchorPoint(int kind) const {
    const KTIntPoint c = Center();
    switch (kind) {
    case 0:
        return KTIntPoint(xmin, ymax);
    case 1:
        return KTIntPoint(xmax, ymax);
    case 2:
        return KTIntPoint(xmax, ymin);
    case 3:
        return KTIntPoint(xmin, ymin);
    case 4:
        return KTIntPoint(c.x, ymax);
    case 5:
        return KTIntPoint(xmax, c.y);
    case 6:
        return KTIntPoint(c.x, ymin);
    case 7:
        return KTIntPoint(xmin, c.y);
    default:
        return c;
    }
}

KTIntPoint KTIntRect::GetOppositeAnchorPoint(int kind) const {
    // Without this check the masks below would fold other kinds into valid ones, for example 8
    // into 2.
    if (kind < 0 || kind > 7)
        return Center();
    // 0-3 pair with the kind two on (mod 4); 4-7 likewise.
    return GetAnchorPoint((kind & 4) | ((kind + 2) & 3));
}

int32_t KTIntRect::DistanceToPoint(const KTIntPoint& p) const {
    if (PtInRect(p))
        return 0;
    return p.Distance(ClampPoint(p));
}

int32_t KTIntRect::DistanceToRect(const KTIntRect& o) const {
    // Each gap is positive only when the rectangles are apart on that axis. (0, 0, 10, 10) and
    // (13, 14, 20, 20) have gaps of 3 and 4, so the distance is 5.
    const int64_t gx = std::max<int64_t>({0, int64_t(o.xmin) - xmax, int64_t(xmin) - o.xmax});
    const int64_t gy = std::max<int64_t>({0, int64_t(o.ymin) - ymax, int64_t(ymin) - o.ymax});
    return ExactLength(gx, gy);
}
