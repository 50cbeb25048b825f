/*
 * Builds a cubic from two control points and answers questions about its position, direction,
 * length and extent. SetEndPoints must run first: it turns four points into power-form
 * coefficients, which the evaluation methods then read without going back to the control points.
 * Queries by parameter t use the polynomial directly, while queries by fraction of length walk a
 * polyline of kChords pieces through FindChord. The straightness test and the screen box read the
 * control points themselves.
 */
#include "geometry/CBezierPathSegment.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/CBezierControlPoint.h"

namespace {

CVector Row(const CMatrix& c, int k) {
    return CVector(c.m[k][0], c.m[k][1], c.m[k][2]);
}

// Truncation toward zero that never converts a value outside the 32-bit range (or not a number).
int32_t TruncateToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    // The lower limit is -INT32_MAX, not INT32_MIN, so a result can be negated without overflow.
    if (v <= -2147483647.0)
        return -INT32_MAX;
    return int32_t(v);
}

} // namespace

const CMatrix& CBezierPathSegment::GetBasis() {
    static const CMatrix basis = [] {
        CMatrix b;
        // Row k gives the weights of the four points in the coefficient of t^k. Row 1, for
        // example, is -3, 3, 0, 0, so the linear coefficient is 3 * (out handle - start).
        const double values[16] = {1, 0, 0, 0, -3, 3, 0, 0, 3, -6, 3, 0, -1, 3, -3, 1};
        b.SetFromArray(values);
        return b;
    }();
    return basis;
}

// Both pointers must be non-null, since they are read at once. They are stored without taking a
// reference, and the coefficients are a snapshot: moving a control point later has no effect until
// this is called again.
int CBezierPathSegment::SetEndPoints(CBezierControlPoint* first, CBezierControlPoint* second) {
    m_first = first;
    m_second = second;
    CMatrix g;
    g.SetZero();
    const CVector rows[4] = {first->GetPosition(), first->GetOutHandle(), second->GetInHandle(),
                             second->GetPosition()};
    for (int r = 0; r < 4; ++r) {
        g.m[r][0] = rows[r].x;
        g.m[r][1] = rows[r].y;
        g.m[r][2] = rows[r].z;
    }
    m_coefficients = GetBasis() * g;
    m_gap = second->StartsSubPath();
    return 0;
}

CVector CBezierPathSegment::GetStartPoint() const {
    return m_first ? m_first->GetPosition() : CVector();
}

CVector CBezierPathSegment::GetEndPoint() const {
    return m_second ? m_second->GetPosition() : CVector();
}

// Horner's scheme: three multiplications by t, working from the cubic row down to the constant
// one.
CVector CBezierPathSegment::Evaluate(const CMatrix& c, double t) {
    return Row(c, 0) + t * (Row(c, 1) + t * (Row(c, 2) + t * Row(c, 3)));
}

CVector CBezierPathSegment::GetPoint(double t) const {
    return Evaluate(m_coefficients, t);
}

CVector CBezierPathSegment::GetDerivative(double t) const {
    const CMatrix& c = m_coefficients;
    return Row(c, 1) + (2.0 * t) * Row(c, 2) + (3.0 * t * t) * Row(c, 3);
}

CVector CBezierPathSegment::GetSecondDerivative(double t) const {
    return 2.0 * Row(m_coefficients, 2) + (6.0 * t) * Row(m_coefficients, 3);
}

CVector CBezierPathSegment::GetTangent(double t) const {
    CVector d = GetDerivative(t);
    d.Normalize();
    return d;
}

// Exchanges x and y without changing a sign, which mirrors the direction in the line x = y: (1, 0,
// 0) becomes (0, 1, 0).
CVector CBezierPathSegment::GetSwappedTangent(double t) const {
    const CVector d = GetDerivative(t);
    CVector swapped(d.y, d.x, d.z);
    swapped.Normalize();
    return swapped;
}

double CBezierPathSegment::GetLength() const {
    double length = 0.0;
    CVector previous = Row(m_coefficients, 0);
    // Sample 0 coincides with the starting value of previous, so the first pass adds nothing and
    // 51 samples give 50 chords.
    for (int i = 0; i <= kChords; ++i) {
        const CVector p = GetPoint(double(i) / kChords);
        length += (p - previous).Length();
        previous = p;
    }
    return length;
}

// Chord i runs from sample i - 1 to sample i, so chord 0 is the empty step at the start. Callers
// rule out a near-zero length first, because the sums are divided by it.
bool CBezierPathSegment::FindChord(double f, int& chord, double& d, CVector* from, CVector* to) const {
    const double length = GetLength();
    double sum = 0.0;
    CVector previous = Row(m_coefficients, 0);
    for (int i = 0; i <= kChords; ++i) {
        const CVector p = GetPoint(double(i) / kChords);
        const double step = (p - previous).Length();
        const double before = sum;
        sum += step;
        // The small slack lets f = 1 match the last chord even when rounding leaves the ratio just
        // below f.
        if (f - 1e-10 <= sum / length) {
            chord = i;
            d = step == 0.0 ? 0.0 : (f - before / length) / (sum / length - before / length);
            if (from)
                *from = previous;
            if (to)
                *to = p;
            return true;
        }
        previous = p;
    }
    return false;
}

CVector CBezierPathSegment::GetPointAtFraction(double f) const {
    if (f < 1e-10 || GetLength() < 1e-10)
        return Row(m_coefficients, 0);
    int chord;
    double d;
    CVector from, to;
    if (!FindChord(f, chord, d, &from, &to))
        return GetEndPoint();
    // Interpolates on the chord, so the result lies on the polyline rather than exactly on the
    // curve.
    return from + d * (to - from);
}

CVector CBezierPathSegment::GetTangentAtFraction(double f) const {
    if (f < 1e-10 || GetLength() < 1e-10)
        return GetTangent(0.0);
    int chord;
    double d;
    double t = 0.0;
    if (FindChord(f, chord, d, nullptr, nullptr))
        t = chord == 0 ? 0.0 : (double(chord - 1) + d) / kChords;
    return GetTangent(t);
}

CVector CBezierPathSegment::GetSwappedTangentAtFraction(double f) const {
    const CVector t = GetTangentAtFraction(f);
    CVector swapped(t.y, t.x, t.z);
    swapped.Normalize();
    return swapped;
}

CVector CBezierPathSegment::GetBinormal(double t) const {
    CVector t1, t2;
    // The binormal comes from two tangents a small step apart. Near t = 1 the step is taken
    // backwards, so neither sample passes the end.
    if (t < 1.0 - kTolerance) {
        t1 = GetTangent(t);
        t2 = GetTangent(t + kTolerance);
    } else {
        t1 = GetTangent(t - kTolerance);
        t2 = GetTangent(t);
    }
    CVector b;
    CVector::CrossProduct(t1, t2, b);
    b.Normalize();
    return b;
}

bool CBezierPathSegment::IsStraight() const {
    if (!m_first || !m_second)
        return false;
    if ((m_first->GetTangentMode() == CBezierControlPoint::noHandles &&
         m_second->GetTangentMode() == CBezierControlPoint::noHandles) ||
        (m_first->GetOutLength() < 1e-10 && m_second->GetInLength() < 1e-10))
        return true;
    CVector u = m_second->GetPosition() - m_first->GetPosition();
    u.Normalize();
    // With handles present, the out direction must point along the line between the points and the
    // in direction against it, hence the opposite signs.
    return u.Dot(m_first->GetOutDirection()) > 0.9999999999 &&
           u.Dot(m_second->GetInDirection()) < -0.9999999999;
}

void CBezierPathSegment::ExpandBounds(CVector& minimum, CVector& maximum) const {
    for (int i = 0; i <= kChords; ++i)
        CVector::ExtendBounds(GetPoint(double(i) / kChords), minimum, maximum);
}

void CBezierPathSegment::GetScreenRect(KTIntRect& rect) const {
    // The box starts inverted so that the first point added sets all four sides; without control
    // points it stays inverted.
    int32_t left = INT32_MAX, top = INT32_MAX, right = -INT32_MAX, bottom = -INT32_MAX;
    auto add = [&](const CVector& p) {
        // Half a unit is added or taken away before truncation: x = 10.3 gives right = 10 and left
        // = 9.
        right = std::max(right, TruncateToInt(p.x + 0.5));
        left = std::min(left, TruncateToInt(p.x - 0.5));
        bottom = std::max(bottom, TruncateToInt(p.y + 0.5));
        top = std::min(top, TruncateToInt(p.y - 0.5));
    };
    if (m_first) {
        add(m_first->GetPosition());
        add(m_first->GetOutHandle());
        add(m_first->GetInHandle());
    }
    if (m_second) {
        add(m_second->GetPosition());
        add(m_second->GetOutHandle());
        add(m_second->GetInHandle());
    }
    rect.xmin = left;
    rect.ymin = top;
    rect.xmax = right;
    rect.ymax = bottom;
}
