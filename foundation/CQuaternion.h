#pragma once
// CQuaternion: a rotation (S, V) with a multiplier that scales the angle travelled when interpolating
// away from it. Every operation that makes a new quaternion gives it multiplier 1; only assignment
// and copying carry the multiplier over.

#include <cmath>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

class CMatrix;
class KTArchive;

// |a| with the sign of b (b >= 0 gives |a|).
inline double CopySign(double a, double b) {
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

class CQuaternion : public KTObject {
    KT_DECLARE_SERIAL(CQuaternion)

    double multiplier = 1.0;
    double S = 1.0;
    CVector V;

    CQuaternion() = default;
    CQuaternion(const CQuaternion&) = default;
    CQuaternion& operator=(const CQuaternion&) = default;
    // Angle in radians about the axis (a copy of the axis is normalised; a zero axis stays zero).
    CQuaternion(double angle, const CVector& axis);
    CQuaternion(double s, double vx, double vy, double vz) : S(s), V(vx, vy, vz) {}
    // From a rotation matrix in column-vector form (the transpose of what SetRotation(q) builds).
    explicit CQuaternion(const CMatrix& m) { SetFromMatrix(m); }

    void SetFromMatrix(const CMatrix& m);
    // S = 1, V = 0; the multiplier stays.
    void SetIdentity() {
        S = 1.0;
        V.Set(0.0, 0.0, 0.0);
    }
    // The multiplier stays.
    void Set(double s, double vx, double vy, double vz) {
        S = s;
        V.Set(vx, vy, vz);
    }
    // Exact comparison of S and V; the multiplier is ignored.
    bool operator!=(const CQuaternion& o) const {
        return S != o.S || V.x != o.V.x || V.y != o.V.y || V.z != o.V.z;
    }
    bool operator==(const CQuaternion& o) const { return !(*this != o); }

    // Hamilton product q (x) r.
    static CQuaternion Multiply(const CQuaternion& q, const CQuaternion& r);
    // q (x) Inverse(r).
    static CQuaternion MultiplyInverse(const CQuaternion& q, const CQuaternion& r);
    // (0, p) (x) q and q (x) (0, p).
    static CQuaternion MultiplyVectorLeft(const CVector& p, const CQuaternion& q);
    static CQuaternion MultiplyVectorRight(const CVector& p, const CQuaternion& q);
    static CQuaternion Add(const CQuaternion& q, const CQuaternion& r);
    static CQuaternion Subtract(const CQuaternion& q, const CQuaternion& r);
    static double Dot(const CQuaternion& q, const CQuaternion& r) { return q.S * r.S + q.V.Dot(r.V); }
    static CQuaternion Scale(double k, const CQuaternion& q) {
        return CQuaternion(k * q.S, k * q.V.x, k * q.V.y, k * q.V.z);
    }
    CQuaternion Scale(double k) const { return Scale(k, *this); }
    // this = this (x) Inverse(r).
    void DivideBy(const CQuaternion& r);
    CQuaternion Negate() const { return CQuaternion(-S, -V.x, -V.y, -V.z); }
    CQuaternion Conjugate() const { return CQuaternion(S, -V.x, -V.y, -V.z); }
    // (S, -V) / (S^2 + |V|^2), with no test for zero.
    CQuaternion Inverse() const;
    double NormSquared() const { return S * S + V.LengthSquared(); }
    // FALSE and unchanged for the zero quaternion.
    bool Normalize();
    // (acos S, V / sin): S becomes the half-angle.
    CQuaternion Log() const;
    // (cos S, sin S * V): S is read as a half-angle and V as a unit axis.
    CQuaternion Exp() const;
    // Angle in degrees and unit axis; angle 0 and axis (0, 1, 0) when V is zero.
    void GetAxisAngle(double& degrees, CVector& axis) const;
    // this = CQuaternion(angle, axis) (x) this, tiny V components cleared, multiplier 1.
    void Rotate(double angle, const CVector& axis);

    CQuaternion& operator*=(double k) {
        S *= k;
        V *= k;
        return *this;
    }
    CQuaternion& operator/=(double k) {
        S /= k;
        V /= k;
        return *this;
    }

    // The rotation-key interpolation: no shorter-arc correction; the multiplier scales the angle.
    CQuaternion Interpolate(const CQuaternion& other, double t) const;
    // Spherical interpolation along the shorter arc (linear when the two are very close).
    CQuaternion Slerp(const CQuaternion& other, double t) const;
    CQuaternion BlendCubic(const CQuaternion& other, double t) const;

    // (X, Y, Z) in degrees with the rotation, in column-vector form, equal to Rz(Z) Ry(Y) Rx(X).
    void GetEulerAngles(double& x, double& y, double& z) const;
    // q_z(y) (x) q_y(z) (x) q_x(x): the first angle turns about x, the second about z, the third about y.
    void SetFromEuler(double first, double second, double third);
    // The inverse of SetFromEuler.
    void GetEulerXZY(double& first, double& second, double& third) const;

    KTString Format() const;
    KTString FormatAxisAngle() const;
    KTString FormatEuler() const;

    // Record: version 1, multiplier, S, then V as a CVector record. A stored S that is not a number
    // loads as the identity (the multiplier is kept).
    void Serialize(KTArchive& ar) override;
};

inline CQuaternion operator*(double k, const CQuaternion& q) {
    return CQuaternion::Scale(k, q);
}
inline CQuaternion operator*(const CQuaternion& q, double k) {
    return CQuaternion::Scale(k, q);
}
