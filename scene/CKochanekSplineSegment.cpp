/*
 * Turns four control points and four tangent weights into the coefficients of a cubic, then
 * evaluates it by parameter, by travelled length or by progress of the first channel. Init has to
 * come before a SetGeometry call, because the weights are multiplied into the coefficients there
 * and later changes to them have no effect until the geometry is set again. The length and change
 * queries share one approach: sample the curve at evenly spaced parameters, sum the steps between
 * samples, and let WalkTo find the chord where the wanted fraction is reached.
 */
#include "scene/CKochanekSplineSegment.h"

#include <cmath>

#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"

void CKochanekSplineSegment::Init(double w0, double w1, double w2, double w3) {
    m_w0 = w0;
    m_w1 = w1;
    m_w2 = w2;
    m_w3 = w3;
}

// With tangents T1 = w0(P1 - P0) + w1(P2 - P1) and T2 = w2(P2 - P1) + w3(P3 - P2), the rows are
// the Hermite form collected by control point; the s^3 row, for example, is 2P1 - 2P2 + T1 + T2.
// The first three rows each sum to 0 and the last to 1, so moving the four points together moves
// the curve unchanged. Weights of 0.5 throughout give the Catmull-Rom rows, the first being -0.5,
// 1.5, -1.5, 0.5.
CMatrix CKochanekSplineSegment::GetBasis() const {
    CMatrix b;
    const double w0 = m_w0, w1 = m_w1, w2 = m_w2, w3 = m_w3;
    const double rows[4][4] = {
        {-w0, w0 - w1 + 2.0 - w2, w1 - 2.0 + w2 - w3, w3},
        {2.0 * w0, w2 - 2.0 * (w0 - w1) - 3.0, 3.0 - 2.0 * w1 - (w2 - w3), -w3},
        {-w0, w0 - w1, w1, 0.0},
        {0.0, 1.0, 0.0, 0.0},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            b.m[r][c] = rows[r][c];
    return b;
}

void CKochanekSplineSegment::SetGeometry(const CMatrix& geometry) {
    GetBasis().Multiply(geometry, m_coefficients);
}

void CKochanekSplineSegment::SetGeometry1(double p0, double p1, double p2, double p3) {
    CMatrix g;
    g.SetZero();
    // Clears the unused columns, so those channels evaluate to 0 and add nothing to chord lengths.
    g.m[0][0] = p0;
    g.m[1][0] = p1;
    g.m[2][0] = p2;
    g.m[3][0] = p3;
    SetGeometry(g);
}

void CKochanekSplineSegment::SetGeometry2(const CVector2D& p0, const CVector2D& p1, const CVector2D& p2,
                                          const CVector2D& p3) {
    CMatrix g;
    g.SetZero();
    const CVector2D* p[4] = {&p0, &p1, &p2, &p3};
    for (int r = 0; r < 4; ++r) {
        g.m[r][0] = p[r]->x;
        g.m[r][1] = p[r]->y;
    }
    SetGeometry(g);
}

void CKochanekSplineSegment::SetGeometry3(const CVector& p0, const CVector& p1, const CVector& p2,
                                          const CVector& p3) {
    CMatrix g;
    g.SetZero();
    const CVector* p[4] = {&p0, &p1, &p2, &p3};
    for (int r = 0; r < 4; ++r) {
        g.m[r][0] = p[r]->x;
        g.m[r][1] = p[r]->y;
        g.m[r][2] = p[r]->z;
    }
    SetGeometry(g);
}

void CKochanekSplineSegment::SetGeometry4(const CQuaternion& p0, const CQuaternion& p1, const CQuaternion& p2,
                                          const CQuaternion& p3) {
    // No SetZero here, because the loop fills the sixteen elements.
    CMatrix g;
    const CQuaternion* p[4] = {&p0, &p1, &p2, &p3};
    for (int r = 0; r < 4; ++r) {
        g.m[r][0] = p[r]->S;
        g.m[r][1] = p[r]->V.x;
        g.m[r][2] = p[r]->V.y;
        g.m[r][3] = p[r]->V.z;
    }
    SetGeometry(g);
}

// s is not clamped, so values outside 0 to 1 extrapolate the cubic. Quaternion channels are
// blended as plain numbers, and the result is not normalised.
CKochanekSplineSegment::Point CKochanekSplineSegment::Evaluate(double s) const {
    const double powers[4] = {s * s * s, s * s, s, 1.0};
    Point out{};
    for (int c = 0; c < 4; ++c)
        out[c] = powers[0] * m_coefficients.m[0][c] + powers[1] * m_coefficients.m[1][c] +
                 powers[2] * m_coefficients.m[2][c] + powers[3] * m_coefficients.m[3][c];
    return out;
}

// Both ends are included, which makes 31 points for 30 chords. They are evenly spaced in s, not in
// distance.
void CKochanekSplineSegment::ChordPoints(Point (&points)[kChords + 1]) const {
    for (int i = 0; i <= kChords; ++i)
        points[i] = Evaluate(double(i) / kChords);
}

static double ChordLength(const CKochanekSplineSegment::Point& a, const CKochanekSplineSegment::Point& b) {
    double sum = 0.0;
    for (int c = 0; c < 4; ++c)
        sum += (b[c] - a[c]) * (b[c] - a[c]);
    return std::sqrt(sum);
}

double CKochanekSplineSegment::GetLength() const {
    Point points[kChords + 1];
    ChordPoints(points);
    double length = 0.0;
    for (int i = 1; i <= kChords; ++i)
        length += ChordLength(points[i - 1], points[i]);
    return length;
}

// The steps are signed, so movement back and forth cancels: a channel going 0, 5, 3 changes by 3,
// not 7.
double CKochanekSplineSegment::GetNetChange1() const {
    Point points[kChords + 1];
    ChordPoints(points);
    double change = 0.0;
    for (int i = 1; i <= kChords; ++i)
        change += points[i][0] - points[i - 1][0];
    return change;
}

// Walks the chords with the running sums of the steps and returns the point at the fraction x of the
// total, interpolated straight within the first chord whose running fraction reaches x; the end point
// when none does (x above 1, or a total of 0).
CKochanekSplineSegment::Point CKochanekSplineSegment::WalkTo(const Point (&points)[kChords + 1],
                                                             const double (&steps)[kChords + 1], double total,
                                                             double x) const {
    // With steps 2, 3, 5 and x = 0.35, the running fractions are 0.2 and 0.5, so the second chord
    // is taken with e = (0.35 - 0.2) / (0.5 - 0.2) = 0.5. steps[0] is unused.
    double sum = 0.0;
    for (int i = 1; i <= kChords; ++i) {
        double previous = sum;
        sum += steps[i];
        // The tolerance absorbs rounding in x and the sums. A negative total works as well, since
        // sums and total then share a sign; a total of 0 with zero steps gives NaN, which fails
        // the test.
        if (sum / total >= x - 1e-10) {
            double e = 0.0;
            // A step too small to alter the sum would make this a division by zero; e stays 0 and
            // the chord's start is returned.
            if (sum - steps[i] != sum)
                e = (x - previous / total) / (sum / total - previous / total);
            Point out{};
            for (int c = 0; c < 4; ++c)
                out[c] = points[i - 1][c] + e * (points[i][c] - points[i - 1][c]);
            return out;
        }
    }
    return points[kChords];
}

CKochanekSplineSegment::Point CKochanekSplineSegment::EvaluateAtLength(double x) const {
    Point points[kChords + 1];
    ChordPoints(points);
    double steps[kChords + 1] = {};
    double length = 0.0;
    for (int i = 1; i <= kChords; ++i) {
        steps[i] = ChordLength(points[i - 1], points[i]);
        // Added in the same order as in WalkTo, so the last running fraction there comes out as
        // exactly 1.
        length += steps[i];
    }
    return WalkTo(points, steps, length, x);
}

CKochanekSplineSegment::Point CKochanekSplineSegment::EvaluateAtChange1(double x) const {
    Point points[kChords + 1];
    ChordPoints(points);
    double steps[kChords + 1] = {};
    double change = 0.0;
    for (int i = 1; i <= kChords; ++i) {
        // Steps keep their sign: for a channel falling from 10 to 4 the total is -6, and dividing
        // by it still yields fractions rising towards 1.
        steps[i] = points[i][0] - points[i - 1][0];
        change += steps[i];
    }
    // No net change: the fractions are undefined; the segment's end is the answer.
    if (change == 0.0)
        return points[kChords];
    return WalkTo(points, steps, change, x);
}
