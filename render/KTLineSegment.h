#pragma once
// KTLineSegment: a segment with its unit direction and its normal in the xy plane, with point
// location and segment intersection; its lengths, fractions and distances are rounded to single
// precision. KTDoubleLineSegment keeps the same fields and gives the signed distance in full double
// precision.

#include "foundation/CVector.h"

#include <cstdint>

// The fields both segment types share, in their stored order.
struct KTSegmentGeometry {
    CVector m_direction; // unit vector from start to end; zero when they coincide
    CVector m_start;
    CVector m_end;
    uint32_t m_tag = 0; // the users' own word
    CVector m_normal;   // (-direction.y, direction.x, 0) normalised

    void Clear() { *this = KTSegmentGeometry(); }
    void SetStart(const CVector& p) {
        m_start = p;
        Update();
    }
    void SetEnd(const CVector& p) {
        m_end = p;
        Update();
    }
    void SetPoints(const CVector& p, const CVector& q) {
        m_start = p;
        m_end = q;
        Update();
    }
    // Direction from start to end (left as computed when its length is 0), then the normal.
    void Update();
    double LengthDouble() const { return (m_end - m_start).Length(); }
};

class KTLineSegment : public KTSegmentGeometry {
public:
    // Position codes of LocatePoint and LocateCollinearPoint; only kInside has bit 0x2 set.
    static constexpr uint32_t kInside = 0x82;
    static constexpr uint32_t kAtStart = 0x84;
    static constexpr uint32_t kAtEnd = 0x88;
    // Flags of ClassifyIntersection.
    static constexpr uint32_t kParallel = 256;
    static constexpr uint32_t kThisInside = 0x2, kThisStart = 0x4, kThisEnd = 0x8;
    static constexpr uint32_t kOtherInside = 0x10, kOtherStart = 0x20, kOtherEnd = 0x40;

    KTLineSegment() = default;
    KTLineSegment(const CVector& start, const CVector& end) { SetPoints(start, end); }

    float Length() const { return float(LengthDouble()); }
    // Distance from the segment's line, positive on the normal's side; 0 for the start point itself.
    float SignedDistance(const CVector& point) const;
    // 1 with the crossing of the two lines (in the xy plane) and its fraction along this segment, or
    // 256 for parallel lines (point (0, 0, 0), t = -1).
    uint32_t IntersectLines(const KTLineSegment& other, CVector& point, double& t) const;
    // Where the crossing lies on each segment (flags above), 256 for parallel lines, 0 for no
    // crossing inside both.
    uint32_t ClassifyIntersection(const KTLineSegment& other, CVector& point, double& t) const;
    // Whether the point lies on the segment: a position code and its fraction, else 0 and t = -1.
    uint32_t LocatePoint(const CVector& point, double& t) const;
    uint32_t LocateCollinearPoint(const CVector& point, double& t) const;

private:
    uint32_t PositionCode(double& t) const;
};

class KTDoubleLineSegment : public KTSegmentGeometry {
public:
    KTDoubleLineSegment() = default;
    KTDoubleLineSegment(const CVector& start, const CVector& end) { SetPoints(start, end); }
    double SignedDistance(const CVector& point) const;
};
