/*
 * Measures distances to a line segment, intersects two segments and locates points along one.
 * Update derives the unit direction and normal that the other methods rely on, so it must follow a
 * change of the end points. Positions along a segment are fractions t, 0 at the start and 1 at the
 * end, and values within kEpsilon of either are snapped to it.
 */
#include "render/KTLineSegment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 0.00001f;

// Sine of the angle between the unit vector and the direction, 0 when nearly parallel.
template <class Real> Real SineFrom(Real c, Real tolerance) {
    Real s2 = Real(1) - c * c;
    if (std::fabs(s2) < tolerance)
        return 0;
    // Rounding can push c slightly above 1, so the square root is kept from a negative value.
    return std::sqrt(std::max(s2, Real(0)));
}

} // namespace

void KTSegmentGeometry::Update() {
    m_direction = m_end - m_start;
    m_direction.Normalize();
    // The normal is the direction turned 90 degrees counter-clockwise in the xy plane. It is
    // normalised again because a z component in the direction would leave it shorter than 1.
    m_normal = CVector(-m_direction.y, m_direction.x, 0.0);
    m_normal.Normalize();
}

float KTLineSegment::SignedDistance(const CVector& point) const {
    CVector v = point - m_start;
    double d = v.Length();
    float dRounded = float(d);
    if (dRounded == 0.0f)
        return 0.0f;
    CVector unit = v * (1.0 / double(dRounded));
    // The tolerance is on the angle, not the distance: 3 aside at 1000 from the start gives a sine
    // of 0.003 and counts as 0.
    double s = SineFrom<double>(unit.Dot(m_direction), double(kEpsilon));
    float distance = float(s * d);
    // Points on the normal's side are positive. From (0,0) along x, the point (3,4) has d = 5 and
    // sine 0.8, giving 4.
    if (m_normal.Dot(unit) < 0.0)
        distance = -distance;
    return distance;
}

double KTDoubleLineSegment::SignedDistance(const CVector& point) const {
    CVector v = point - m_start;
    double d = v.Length();
    if (d == 0.0)
        return 0.0;
    CVector unit = v * (1.0 / d);
    double distance = SineFrom<double>(unit.Dot(m_direction), 0.00001) * d;
    return m_normal.Dot(unit) < 0.0 ? -distance : distance;
}

uint32_t KTLineSegment::IntersectLines(const KTLineSegment& other, CVector& point, double& t) const {
    double m = m_direction.Dot(other.m_normal);
    if (m == 0.0) {
        t = -1.0;
        point = CVector();
        return kParallel;
    }
    // Treats both segments as endless lines; u is the distance along this one. For (0,0)-(4,0) and
    // (1,-1)-(1,1), m is -1, u is 1 and t is 0.25.
    double u = -other.m_normal.Dot(m_start - other.m_start) / m;
    point = m_start + u * m_direction;
    t = u / double(Length());
    return 1;
}

uint32_t KTLineSegment::ClassifyIntersection(const KTLineSegment& other, CVector& point, double& t) const {
    uint32_t found = IntersectLines(other, point, t);
    if (found == kParallel)
        return kParallel;
    if (found == 0)
        return 0;
    auto classify = [](double& f, uint32_t atStart, uint32_t atEnd, uint32_t inside) -> uint32_t {
        if (std::fabs(f) < kEpsilon) {
            f = 0.0;
            return atStart;
        }
        if (std::fabs(1.0 - f) < kEpsilon) {
            f = 1.0;
            return atEnd;
        }
        return (f >= 0.0 && f <= 1.0) ? inside : 0;
    };
    uint32_t mine = classify(t, kThisStart, kThisEnd, kThisInside);
    if (mine == 0)
        return 0;
    CVector otherPoint;
    double otherT = 0.0;
    // The swapped call gives the crossing's fraction along the other segment, which must also lie
    // within its ends.
    if (other.IntersectLines(*this, otherPoint, otherT) != 1)
        return 0;
    uint32_t theirs = classify(otherT, kOtherStart, kOtherEnd, kOtherInside);
    if (theirs == 0)
        return 0;
    return mine | theirs;
}

uint32_t KTLineSegment::PositionCode(double& t) const {
    if (std::fabs(t) < kEpsilon) {
        t = 0.0;
        return kAtStart;
    }
    if (std::fabs(1.0 - t) < kEpsilon) {
        t = 1.0;
        return kAtEnd;
    }
    if (t >= 0.0 && t <= 1.0)
        return kInside;
    // Unlike the classification above, a miss here overwrites t with -1.
    t = -1.0;
    return 0;
}

uint32_t KTLineSegment::LocatePoint(const CVector& point, double& t) const {
    CVector v = point - m_start;
    double d = v.Length();
    CVector unit;
    if (d != 0.0)
        unit = v * (1.0 / d);
    float length = Length();
    // The point must lie in the segment's direction as seen from its start, so one behind the
    // start fails; one beyond the end is rejected by PositionCode.
    if (length != 0.0f && std::fabs(1.0 - unit.Dot(m_direction)) < kEpsilon) {
        t = double(float(d)) / double(length);
        return PositionCode(t);
    }
    t = -1.0;
    return 0;
}

uint32_t KTLineSegment::LocateCollinearPoint(const CVector& point, double& t) const {
    // The temporary segment supplies the unit direction and length that LocatePoint works out by
    // hand.
    KTLineSegment toPoint(m_start, point);
    float length = Length();
    if (length != 0.0f && std::fabs(1.0 - toPoint.m_direction.Dot(m_direction)) < kEpsilon) {
        t = double(toPoint.Length()) / double(length);
        return PositionCode(t);
    }
    t = -1.0;
    return 0;
}
