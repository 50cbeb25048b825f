/*
 * Performs rotation arithmetic on a scalar S and a vector V, converts to and from other rotation
 * forms, and stores the result in archives. Interpolate and BlendCubic rest on Log and Exp: Log
 * splits a unit quaternion into half-angle and axis, the half-angle is scaled, and Exp rebuilds
 * the rotation. Products do not renormalise, so the interpolating methods call Normalize before
 * returning. The axis constructor and Rotate take radians, while GetAxisAngle and the Euler
 * methods use degrees.
 */
#include "foundation/CQuaternion.h"

#include <algorithm>
#include <numbers>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(CQuaternion, KTObject, KT_VERSIONABLE_SCHEMA | 1)

namespace {
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;

// q^k: Log of q with its S scaled by k, Exp, normalised.
CQuaternion Power(const CQuaternion& q, double k) {
    // Scaling the half-angle keeps the axis: a half-angle of 0.6 with k = 1/3 becomes 0.2, a third
    // of the turn.
    CQuaternion l = q.Log();
    l.S *= k;
    CQuaternion r = l.Exp();
    r.Normalize();
    return r;
}
} // namespace

CQuaternion::CQuaternion(double angle, const CVector& axis) {
    CVector a = axis;
    a.Normalize();
    const double s = std::sin(angle / 2.0);
    S = std::cos(angle / 2.0);
    V.Set(a.x * s, a.y * s, a.z * s);
}

void CQuaternion::SetFromMatrix(const CMatrix& m) {
    CVector axis;
    double angle = 0.0;
    m.GetAxisAngle(axis, angle);
    const CQuaternion q(angle, axis);
    S = q.S;
    V = q.V;
}

CQuaternion CQuaternion::Multiply(const CQuaternion& q, const CQuaternion& r) {
    CVector cross;
    CVector::CrossProduct(q.V, r.V, cross);
    const CVector v = r.V * q.S + q.V * r.S + cross;
    return CQuaternion(q.S * r.S - q.V.Dot(r.V), v.x, v.y, v.z);
}

CQuaternion CQuaternion::MultiplyInverse(const CQuaternion& q, const CQuaternion& r) {
    return Multiply(q, r.Inverse());
}

CQuaternion CQuaternion::MultiplyVectorLeft(const CVector& p, const CQuaternion& q) {
    return Multiply(CQuaternion(0.0, p.x, p.y, p.z), q);
}

CQuaternion CQuaternion::MultiplyVectorRight(const CVector& p, const CQuaternion& q) {
    return Multiply(q, CQuaternion(0.0, p.x, p.y, p.z));
}

CQuaternion CQuaternion::Add(const CQuaternion& q, const CQuaternion& r) {
    return CQuaternion(q.S + r.S, q.V.x + r.V.x, q.V.y + r.V.y, q.V.z + r.V.z);
}

CQuaternion CQuaternion::Subtract(const CQuaternion& q, const CQuaternion& r) {
    return CQuaternion(q.S - r.S, q.V.x - r.V.x, q.V.y - r.V.y, q.V.z - r.V.z);
}

void CQuaternion::DivideBy(const CQuaternion& r) {
    const CQuaternion p = MultiplyInverse(*this, r);
    S = p.S;
    V = p.V;
}

CQuaternion CQuaternion::Inverse() const {
    const double n = NormSquared();
    return CQuaternion(S / n, -V.x / n, -V.y / n, -V.z / n);
}

bool CQuaternion::Normalize() {
    const double n = std::sqrt(NormSquared());
    if (n == 0.0)
        return false;
    S /= n;
    V /= n;
    return true;
}

CQuaternion CQuaternion::Log() const {
    // Rounding can push S just past 1, where acos would return NaN.
    const double s = std::clamp(S, -1.0, 1.0);
    const double r = std::sqrt(std::fabs(1.0 - s * s));
    // Near S = 1 or -1 the sine r vanishes and 1 / r would blow up, so a fixed finite factor
    // replaces it. Otherwise V becomes the unit axis: S = 0.6 with |V| = 0.8 gives r = 0.8.
    const CVector v = std::fabs(r) > 1e-10 ? V * (1.0 / r) : V * 1.5707963267948966;
    return CQuaternion(std::acos(s), v.x, v.y, v.z);
}

CQuaternion CQuaternion::Exp() const {
    const double s = std::sin(S);
    return CQuaternion(std::cos(S), V.x * s, V.y * s, V.z * s);
}

void CQuaternion::GetAxisAngle(double& degrees, CVector& axis) const {
    const double len = V.Length();
    if (len == 0.0) {
        degrees = 0.0;
        axis.Set(0.0, 1.0, 0.0);
        return;
    }
    // atan2 cancels a common scale, so unit length is not needed. The result lies between 0 and
    // 360: S = -0.5 with len = 0.866 gives 240.
    degrees = 2.0 * std::atan2(len, S) * kRadToDeg;
    axis = V * (1.0 / len);
}

void CQuaternion::Rotate(double angle, const CVector& axis) {
    const CQuaternion p = Multiply(CQuaternion(angle, axis), *this);
    S = p.S;
    V = p.V;
    // Trigonometric rounding leaves residues such as 6e-17 for cos(pi / 2); clearing them restores
    // the exact zeros that GetAxisAngle tests for.
    for (double* c : {&V.x, &V.y, &V.z})
        if (std::fabs(*c) < 1e-10)
            *c = 0.0;
    multiplier = 1.0;
}

CQuaternion CQuaternion::Interpolate(const CQuaternion& other, double t) const {
    // d is the turn from this to other, applied on the right, so t = 0 gives this and, with
    // multiplier 1, t = 1 gives other. A half-angle of 0.3 with t = 0.5 and multiplier 2 stays
    // 0.3, the full turn.
    CQuaternion d = Multiply(Inverse(), other);
    d.Normalize();
    CQuaternion l = d.Log();
    l.S = multiplier * t * l.S;
    CQuaternion r = Multiply(*this, l.Exp());
    r.Normalize();
    return r;
}

CQuaternion CQuaternion::Slerp(const CQuaternion& other, double t) const {
    double d = Dot(*this, other);
    CQuaternion r;
    // The divisor sin(theta) tends to 0 as the two align, so below about 1.8 degrees a straight
    // blend is used and the final Normalize restores unit length.
    if (d > 0.9995) {
        r = Add(*this, Scale(t, Subtract(other, *this)));
    } else {
        d = std::clamp(d, -1.0, 1.0);
        CQuaternion o = other;
        // A quaternion and its negative are the same rotation, so flipping one shortens the path:
        // d = -0.5 (120 degrees) becomes 0.5 (60 degrees).
        if (d < 0.0) {
            o = other.Negate();
            d = -d;
        }
        const double theta = std::acos(d);
        const double st = std::sin(theta);
        r = Add(Scale(std::sin((1.0 - t) * theta) / st, *this), Scale(std::sin(t * theta) / st, o));
    }
    r.Normalize();
    return CQuaternion(r.S, r.V.x, r.V.y, r.V.z);
}

CQuaternion CQuaternion::BlendCubic(const CQuaternion& other, double t) const {
    // Cumulative cubic Bernstein weights: all 0 at t = 0 and all 1 at t = 1; t = 0.5 gives 0.875,
    // 0.5 and 0.125.
    const double u = 1.0 - t;
    const double b1 = 1.0 - u * u * u;
    const double b2 = 3.0 * t * t - 2.0 * t * t * t;
    const double b3 = t * t * t;

    const CQuaternion a = Power(*this, 1.0 / 3.0);
    const CQuaternion A = Power(a, b1);
    const CQuaternion ai = a.Inverse();
    const CQuaternion g = Power(other, 1.0 / 3.0);
    const CQuaternion G = Power(g, b3);
    const CQuaternion gi = g.Inverse();

    // At t = 1 the product this, a, mid, g cancels down to other. The factor order matters, since
    // quaternion products do not commute.
    CQuaternion mid = Multiply(Multiply(Multiply(ai, Inverse()), other), gi);
    mid.Normalize();
    const CQuaternion B = Power(mid, b2);

    CQuaternion r = Multiply(Multiply(Multiply(*this, A), B), G);
    r.Normalize();
    return r;
}

void CQuaternion::GetEulerAngles(double& x, double& y, double& z) const {
    CMatrix m;
    m.SetRotation(*this);
    const double m13 = m.m[0][2];
    double ax, ay, az;
    if (m13 > -1.0 && m13 < 1.0) {
        ax = std::atan2(-m.m[1][2], m.m[2][2]);
        ay = std::asin(m13);
        az = std::atan2(-m.m[0][1], m.m[0][0]);
    } else {
        // y at a quarter turn: only x - z (or x + z) is determined; z is taken as 0.
        ay = m13 > 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
        // With z = 0 the column-vector rotation has m32 = -sin x and m22 = cos x.
        ax = -std::atan2(-m.m[2][1], m.m[1][1]);
        az = 0.0;
    }
    // SetRotation builds the transpose, which is the inverse rotation: the same factors in reverse
    // order with opposite angles, hence the sign change.
    x = -ax * kRadToDeg;
    y = -ay * kRadToDeg;
    z = -az * kRadToDeg;
}

void CQuaternion::SetFromEuler(double first, double second, double third) {
    // The suffixes follow argument position, not axis: hy turns about z and hz about y. Angles (0,
    // 90, 0) give S = 0.707 and V = (0, 0, 0.707).
    const double hx = first * kDegToRad / 2.0, hy = second * kDegToRad / 2.0, hz = third * kDegToRad / 2.0;
    const double cX = std::cos(hx), sX = std::sin(hx);
    const double cY = std::cos(hy), sY = std::sin(hy);
    const double cZ = std::cos(hz), sZ = std::sin(hz);
    S = cX * cY * cZ + sX * sY * sZ;
    V.x = sX * cY * cZ - cX * sY * sZ;
    V.y = cX * cY * sZ + sX * sY * cZ;
    V.z = cX * sY * cZ - sX * cY * sZ;
}

void CQuaternion::GetEulerXZY(double& first, double& second, double& third) const {
    const double x = V.x, y = V.y, z = V.z;
    first = std::atan2(2.0 * (y * z + x * S), S * S - x * x - y * y + z * z) * kRadToDeg;
    second = std::atan2(2.0 * (x * y + z * S), S * S + x * x - y * y - z * z) * kRadToDeg;
    // asin relies on unit length, and the clamp absorbs rounding past 1. Since third stays within
    // -90 to 90, an input of 120 comes back as a different, equivalent triple.
    third = std::asin(std::clamp(2.0 * (y * S - x * z), -1.0, 1.0)) * kRadToDeg;
}

KTString CQuaternion::Format() const {
    KTString text;
    text.Format("V:(%.3f,%.3f,%.3f)  S:%.3f  Multiplier:%.3f\n", V.x, V.y, V.z, S, multiplier);
    return text;
}

KTString CQuaternion::FormatAxisAngle() const {
    double angle;
    CVector axis;
    GetAxisAngle(angle, axis);
    KTString text;
    text.Format("Axis:(%.3f,%.3f,%.3f) Angle:%.3f\n", axis.x, axis.y, axis.z, angle);
    return text;
}

KTString CQuaternion::FormatEuler() const {
    double a, b, c;
    GetEulerAngles(a, b, c);
    KTString text;
    text.Format("A:%.3f B:%.3f C:%.3f\n", a, b, c);
    return text;
}

void CQuaternion::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDouble(multiplier);
        ar.WriteDouble(S);
        V.Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    multiplier = ar.ReadDouble();
    S = ar.ReadDouble();
    V.Serialize(ar);
    // Tested only after V has been read, so the whole record is consumed even when its values are
    // replaced.
    if (std::isnan(S)) {
        S = 1.0;
        V.Set(0.0, 0.0, 0.0);
    }
}
