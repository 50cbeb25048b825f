#pragma once
// KTIntPoint and KTIntRect: the integer value types of the vector side. Coordinates are 32-bit
// integers used as twips or as 16.16 fixed point. Angles are 16.16 degrees and factors 16.16; every
// product with a factor is formed in 64 bits and shifted right arithmetically by 16.

#include <cstdint>

class KTIntPoint {
public:
    int32_t x = 0, y = 0;

    constexpr KTIntPoint() = default;
    constexpr KTIntPoint(int32_t ax, int32_t ay) : x(ax), y(ay) {}

    bool operator==(const KTIntPoint&) const = default;

    // |x| + |y| - min(|x|, |y|) / 2.
    int32_t FastLength() const;
    // (dx + dy - min(dx, dy)) >> 1 over the absolute differences.
    int32_t FastDistance(const KTIntPoint& other) const;
    // Table-interpolated exact length and distance.
    int32_t Length() const;
    int32_t Distance(const KTIntPoint& other) const;
    // The angle of this point, or of (other - this), in 16.16 degrees.
    int32_t Angle() const;
    int32_t AngleTo(const KTIntPoint& other) const;
    // this + (cos, sin)(angle) * radius; PolarVector without adding this point.
    KTIntPoint PolarOffset(int32_t radius, int32_t angle) const;
    static KTIntPoint PolarVector(int32_t radius, int32_t angle);
    // other + (this - other) * t: t = 0 gives other, t = 1.0 (0x10000) this point.
    KTIntPoint Lerp(const KTIntPoint& other, int32_t t) const;
    void Scale(int32_t factor);
    // Scales to the new length when the exact length is above 0.
    void SetLength(int32_t newLength);
    KTIntPoint ShiftLeft(int n) const;
    // Each coordinate + 2^(n-1), shifted right arithmetically by n.
    KTIntPoint ShiftRightRound(int n) const;
    // The point of the segment a-b at this point's position along its steeper axis, clamped to the ends.
    KTIntPoint SegmentPointAt(const KTIntPoint& a, const KTIntPoint& b) const;
    // The exact distance to the segment a-b; the nearest point found goes to out.
    int32_t DistanceToSegment(const KTIntPoint& a, const KTIntPoint& b, KTIntPoint& out) const;
};

class KTIntRect {
public:
    // Any field equal to kUnset marks the rectangle unset.
    static constexpr int32_t kUnset = INT32_MIN;
    static constexpr int32_t kMaximumMin = -0x400000;
    static constexpr int32_t kMaximumMax = 0x3FFFFF;

    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;

    constexpr KTIntRect() = default;
    constexpr KTIntRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
        : xmin(x0), ymin(y0), xmax(x1), ymax(y1) {}
    static constexpr KTIntRect Unset() { return KTIntRect(kUnset, kUnset, kUnset, kUnset); }

    bool operator==(const KTIntRect&) const = default;

    bool IsUnset() const { return xmin == kUnset || ymin == kUnset || xmax == kUnset || ymax == kUnset; }
    // Minimum equals maximum in both axes.
    bool IsEmpty() const { return xmin == xmax && ymin == ymax; }
    void SetUnset() { *this = Unset(); }

    // Min and max taken per axis from two corners.
    void SetNormalized(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void SetNormalized(const KTIntPoint& a, const KTIntPoint& b) { SetNormalized(a.x, a.y, b.x, b.y); }
    void SetToPoint(const KTIntPoint& p) { *this = KTIntRect(p.x, p.y, p.x, p.y); }
    void SetMaximum() { *this = KTIntRect(kMaximumMin, kMaximumMin, kMaximumMax, kMaximumMax); }

    // Inclusive on all sides.
    bool PtInRect(const KTIntPoint& p) const {
        return xmin <= p.x && p.x <= xmax && ymin <= p.y && p.y <= ymax;
    }
    // Half-open: the maxima are outside.
    bool PtInRectHalfOpen(const KTIntPoint& p) const {
        return xmin <= p.x && p.x < xmax && ymin <= p.y && p.y < ymax;
    }

    void Inflate(int32_t dx, int32_t dy);
    void Inflate(const KTIntPoint& d) { Inflate(d.x, d.y); }
    // xmin -= r.xmin, ymin -= r.ymin, xmax += r.xmax, ymax += r.ymax.
    void Inflate(const KTIntRect& r);
    void Deflate(int32_t dx, int32_t dy) { Inflate(-dx, -dy); }
    void Deflate(const KTIntPoint& d) { Inflate(-d.x, -d.y); }
    void Offset(int32_t dx, int32_t dy);
    void Offset(const KTIntPoint& d) { Offset(d.x, d.y); }
    // Swaps min and max where reversed.
    void Normalize();
    KTIntPoint ClampPoint(const KTIntPoint& p) const;

    // this = bounding rectangle of a and b (an unset operand gives the other); TRUE when empty.
    bool Union(const KTIntRect& a, const KTIntRect& b);
    // An unset rectangle becomes the point, else each axis is extended; TRUE when empty.
    bool IncludePoint(const KTIntPoint& p);
    // this = a intersected with b, validated; either unset gives an unset result and FALSE.
    bool Intersect(const KTIntRect& a, const KTIntRect& b);
    // TRUE when max >= min in both axes; otherwise all four fields become 0 and FALSE.
    bool Validate();
    // FALSE for an empty or unset rectangle and when the two are apart; touching edges intersect.
    bool Intersects(const KTIntRect& other) const;

    // Empty gives all zeros, unset stays unset, otherwise every field shifted.
    KTIntRect ShiftLeft(int n) const;
    KTIntRect ShiftRightRound(int n) const;

    KTIntPoint Size() const { return KTIntPoint(xmax - xmin, ymax - ymin); }
    int32_t DiagonalLength() const { return Size().Length(); }
    KTIntPoint Center() const;
    // 0 (xmin, ymax), 1 (xmax, ymax), 2 (xmax, ymin), 3 (xmin, ymin), 4 (centre x, ymax),
    // 5 (xmax, centre y), 6 (centre x, ymin), 7 (xmin, centre y), any other kind the centre.
    KTIntPoint GetAnchorPoint(int kind) const;
    // Kinds 0-2, 1-3, 4-6, 5-7 are opposite; any other kind gives the centre.
    KTIntPoint GetOppositeAnchorPoint(int kind) const;
    // 0 inside (inclusive), else the exact distance to the point clamped into the rectangle.
    int32_t DistanceToPoint(const KTIntPoint& p) const;
    // The exact length of the gaps per axis (0 where they overlap).
    int32_t DistanceToRect(const KTIntRect& other) const;
};
