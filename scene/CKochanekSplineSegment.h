#pragma once
// CKochanekSplineSegment: one cubic segment of a tension/continuity/bias spline from P1 (s = 0) to P2
// (s = 1), shaped by the neighbours P0 and P3, in power form: a 4x4 coefficient matrix whose rows are
// the coefficients of s^3, s^2, s and 1 and whose columns are up to four channels.

#include <array>

#include "foundation/CMatrix.h"
#include "foundation/KTObject.h"

class CQuaternion;
class CVector;
class CVector2D;

class CKochanekSplineSegment : public KTObject {
public:
    using Point = std::array<double, 4>;
    static constexpr int kChords = 30;

    CKochanekSplineSegment() { m_coefficients.SetIdentity(); }
    CKochanekSplineSegment(const CKochanekSplineSegment&) = default;
    CKochanekSplineSegment& operator=(const CKochanekSplineSegment&) = default;

    // w0, w1: weights of P1 - P0 and P2 - P1 in the tangent leaving P1; w2, w3: weights of P2 - P1 and
    // P3 - P2 in the tangent arriving at P2.
    void Init(double w0, double w1, double w2, double w3);
    CMatrix GetBasis() const;

    void SetGeometry1(double p0, double p1, double p2, double p3);
    void SetGeometry2(const CVector2D& p0, const CVector2D& p1, const CVector2D& p2, const CVector2D& p3);
    void SetGeometry3(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3);
    // Channels S, Vx, Vy, Vz of each quaternion (the multiplier is not used).
    void SetGeometry4(const CQuaternion& p0, const CQuaternion& p1, const CQuaternion& p2,
                      const CQuaternion& p3);

    // [s^3 s^2 s 1] x coefficients.
    Point Evaluate(double s) const;
    // Length over 30 chords, in all four channels.
    double GetLength() const;
    // The point at the fraction x of the length along the chords (straight within a chord).
    Point EvaluateAtLength(double x) const;
    // Signed change of the first channel over the segment.
    double GetNetChange1() const;
    // The point at which the first channel has made the fraction x of its net change.
    Point EvaluateAtChange1(double x) const;

    const CMatrix& GetCoefficients() const { return m_coefficients; }

private:
    void SetGeometry(const CMatrix& geometry);
    void ChordPoints(Point (&points)[kChords + 1]) const;
    Point WalkTo(const Point (&points)[kChords + 1], const double (&steps)[kChords + 1], double total,
                 double x) const;

    double m_w0 = 0.0;
    double m_w1 = 0.0;
    double m_w2 = 0.0;
    double m_w3 = 0.0;
    CMatrix m_coefficients;
};
