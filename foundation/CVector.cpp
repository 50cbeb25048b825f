/*
 * Implements length, normalisation, angle, distance, bounding-box and archive operations for the
 * double and float vector types. The float types do most of their arithmetic in double and round
 * the results, which limits overflow and cancellation. The CosAngle methods and CVector::Cross
 * build on Normalize and so change both operands. A bounding box must be started with ResetBounds
 * before points are added by ExtendBounds. Each versioned record begins with a version number that
 * is checked before any component is read.
 */
#include "foundation/CVector.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

namespace {
// The single-precision constant the comparisons use.
constexpr double kDiffTolerance = double(0.00001f);
constexpr double kBoundsLimit = 2e10;
} // namespace

// ---------------------------------------------------------------- CVector

bool CVector::DiffersFrom(const CVector& o) const {
    // Each axis is compared separately and a difference equal to the tolerance does not count. A
    // NaN component compares false, so it is not reported as a difference.
    return std::fabs(x - o.x) > kDiffTolerance || std::fabs(y - o.y) > kDiffTolerance ||
           std::fabs(z - o.z) > kDiffTolerance;
}

void CVector::Clamp(double lo, double hi) {
    for (double* c : {&x, &y, &z}) {
        if (*c > hi)
            *c = hi;
        else if (*c < lo)
            *c = lo;
    }
}

double CVector::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

bool CVector::Normalize() {
    const double len = Length();
    if (len == 0.0)
        return false;
    x /= len;
    y /= len;
    z /= len;
    return true;
}

void CVector::GetNormalized(CVector& out) const {
    // The length is taken before anything is written, so out may be this vector. A zero vector
    // yields NaN components.
    const double len = Length();
    out.x = x / len;
    out.y = y / len;
    out.z = z / len;
}

double CVector::CosAngle(CVector& other) {
    // Both calls run before the test, so the other vector is normalised even when this one is
    // zero; joining the calls with && would skip it. Rounding can leave the result slightly
    // outside -1 to 1, which matters to a caller using acos.
    const bool a = Normalize();
    const bool b = other.Normalize();
    return (a && b) ? Dot(other) : 0.0;
}

void CVector::Cross(CVector& other, CVector& out) {
    const bool a = Normalize();
    const bool b = other.Normalize();
    // The result's length is the sine of the angle, not 1: (2, 0, 0) and (3, 3, 0) give (0, 0,
    // 0.707).
    if (a && b)
        CrossProduct(*this, other, out);
    else
        out.Set(0.0, 0.0, 0.0);
}

void CVector::CrossProduct(const CVector& a, const CVector& b, CVector& out) {
    // All three components are computed before out is written, because out may be one of the
    // operands.
    const double cx = a.y * b.z - a.z * b.y;
    const double cy = a.z * b.x - a.x * b.z;
    const double cz = a.x * b.y - a.y * b.x;
    out.Set(cx, cy, cz);
}

double CVector::Distance(const CVector& p) const {
    return (p - *this).Length();
}

void CVector::ScaledDifference(const CVector& p, double k, CVector& out) const {
    out.Set((p.x - x) * k, (p.y - y) * k, (p.z - z) * k);
}

void CVector::ResetBounds(CVector& min, CVector& max) {
    // The box starts inverted, min above max, so the first point sets both corners: x = 5 gives
    // min.x = max.x = 5. Until a point is added it stays inverted, and coordinates beyond 2e10 in
    // size fall outside this scheme.
    min.Set(kBoundsLimit, kBoundsLimit, kBoundsLimit);
    max.Set(-kBoundsLimit, -kBoundsLimit, -kBoundsLimit);
}

void CVector::ExtendBounds(const CVector& p, CVector& min, CVector& max) {
    // The argument order matters: std::min and std::max return their first argument when a
    // comparison with NaN fails, so a NaN coordinate leaves the box as it was.
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

KTString CVector::Format() const {
    KTString text;
    text.Format("(%.3f, %.3f, %.3f)\n", x, y, z);
    return text;
}

// ---------------------------------------------------------------- CSVector

void CSVector::Clamp(float lo, float hi) {
    for (float* c : {&x, &y, &z}) {
        if (*c > hi)
            *c = hi;
        else if (*c < lo)
            *c = lo;
    }
}

double CSVector::LengthDouble() const {
    // Squaring in double avoids float overflow: a component of 1e20 squares to 1e40, beyond the
    // float range.
    return std::sqrt(double(x) * x + double(y) * y + double(z) * z);
}

bool CSVector::Normalize() {
    const float len = Length();
    if (len == 0.0f)
        return false;
    x = float(double(x) / len);
    y = float(double(y) / len);
    z = float(double(z) / len);
    return true;
}

void CSVector::GetNormalized(CSVector& out) const {
    const float len = Length();
    out.Set(float(double(x) / len), float(double(y) / len), float(double(z) / len));
}

float CSVector::CosAngle(CSVector& other) {
    const bool a = Normalize();
    const bool b = other.Normalize();
    return (a && b) ? Dot(other) : 0.0f;
}

void CSVector::Cross(const CSVector& o, CSVector& out) const {
    // A product of two floats is exact in double, so nearly equal products lose less when
    // subtracted.
    const double cx = double(y) * o.z - double(z) * o.y;
    const double cy = double(z) * o.x - double(x) * o.z;
    const double cz = double(x) * o.y - double(y) * o.x;
    out.Set(float(cx), float(cy), float(cz));
}

float CSVector::Distance(const CSVector& p) const {
    const double dx = double(p.x) - x, dy = double(p.y) - y, dz = double(p.z) - z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void CSVector::ScaledDifference(const CSVector& v, double k, CSVector& out) const {
    const double kf = float(k);
    out.Set(float((double(v.x) - x) * kf), float((double(v.y) - y) * kf), float((double(v.z) - z) * kf));
}

float CSVector::GetMaxComponent(int& index) const {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    // The >= tests settle ties, and the sign is dropped: (2, -2, 1) returns 2 with index 1.
    if (az >= ax && az >= ay) {
        index = 2;
        return az;
    }
    if (ay >= ax) {
        index = 1;
        return ay;
    }
    index = 0;
    return ax;
}

bool CSVector::IsNear(const CSVector& o) const {
    constexpr double tol = double(0.001f);
    // A NaN coordinate fails the comparison and makes the vectors not near, whereas
    // CVector::DiffersFrom treats NaN as no difference.
    return std::fabs(double(x) - o.x) <= tol && std::fabs(double(y) - o.y) <= tol &&
           std::fabs(double(z) - o.z) <= tol;
}

void CSVector::ResetBounds(CSVector& min, CSVector& max) {
    const float b = float(kBoundsLimit);
    min.Set(b, b, b);
    max.Set(-b, -b, -b);
}

void CSVector::ExtendBounds(const CSVector& p, CSVector& min, CSVector& max) {
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

// ---------------------------------------------------------------- CSVector2D

float CSVector2D::Length() const {
    // The squared sum passes through float here, unlike in CSVector, so small vectors vanish
    // sooner: (1e-30, 0) sums to 1e-60, which rounds to 0, and Normalize then returns false.
    const float sum = float(double(x) * x + double(y) * y);
    return float(std::sqrt(double(sum)));
}

bool CSVector2D::Normalize() {
    const float len = Length();
    if (len == 0.0f)
        return false;
    x = float(double(x) / len);
    y = float(double(y) / len);
    return true;
}

void CSVector2D::GetNormalized(CSVector2D& out) const {
    const float len = Length();
    out.Set(float(double(x) / len), float(double(y) / len));
}

float CSVector2D::Distance(const CSVector2D& p) const {
    // The differences are rounded to float before squaring, whereas CSVector::Distance forms them
    // in double.
    return CSVector2D(p.x - x, p.y - y).Length();
}

float CSVector2D::CosAngle(CSVector2D& other) {
    const bool a = Normalize();
    const bool b = other.Normalize();
    return (a && b) ? float(double(x) * other.x + double(y) * other.y) : 0.0f;
}

// ---------------------------------------------------------------- CVector2D

double CVector2D::Length() const {
    return std::sqrt(x * x + y * y);
}

bool CVector2D::Normalize() {
    const double len = Length();
    if (len == 0.0)
        return false;
    x /= len;
    y /= len;
    return true;
}

void CVector2D::GetNormalized(CVector2D& out) const {
    const double len = Length();
    out.Set(x / len, y / len);
}

double CVector2D::Distance(const CVector2D& p) const {
    return CVector2D(p.x - x, p.y - y).Length();
}

double CVector2D::CosAngle(CVector2D& other) {
    const bool a = Normalize();
    const bool b = other.Normalize();
    return (a && b) ? x * other.x + y * other.y : 0.0;
}

// ---------------------------------------------------------------- archive records

namespace {
void ReadVersionOne(KTArchive& ar) {
    // This consumes the version number, so it must run exactly once, before the components are
    // read.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
}
double NumberOrZero(double v) {
    // Only NaN is replaced; infinities pass through.
    return std::isnan(v) ? 0.0 : v;
}
float NumberOrZero(float v) {
    return std::isnan(v) ? 0.0f : v;
}
} // namespace

void CVector::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        SerializeRaw(ar);
        return;
    }
    ReadVersionOne(ar);
    SerializeRaw(ar);
    // The NaN filter sits here and not in SerializeRaw, so code that calls SerializeRaw directly
    // receives the stored values unchanged.
    Set(NumberOrZero(x), NumberOrZero(y), NumberOrZero(z));
}

void CVector::SerializeRaw(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDouble(x);
        ar.WriteDouble(y);
        ar.WriteDouble(z);
    } else {
        // Separate declarations fix the reading order as x, y, z; calls placed directly in the
        // argument list of Set could run in any order.
        const double ax = ar.ReadDouble(), ay = ar.ReadDouble(), az = ar.ReadDouble();
        Set(ax, ay, az);
    }
}

void CSVector::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteFloat(x);
        ar.WriteFloat(y);
        ar.WriteFloat(z);
        return;
    }
    ReadVersionOne(ar);
    const float ax = ar.ReadFloat(), ay = ar.ReadFloat(), az = ar.ReadFloat();
    Set(NumberOrZero(ax), NumberOrZero(ay), NumberOrZero(az));
}

void CSVector2D::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteFloat(x);
        ar.WriteFloat(y);
        return;
    }
    ReadVersionOne(ar);
    const float ax = ar.ReadFloat(), ay = ar.ReadFloat();
    Set(ax, ay);
}

void CVector2D::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDouble(x);
        ar.WriteDouble(y);
        return;
    }
    ReadVersionOne(ar);
    const double ax = ar.ReadDouble(), ay = ar.ReadDouble();
    Set(ax, ay);
}

void CBVector::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        // The casts preserve the bit pattern both ways: -1 is written as 0xFFFFFFFF and loads as
        // -1, so values other than 0 and 1 survive.
        ar.WriteDWord(uint32_t(x));
        ar.WriteDWord(uint32_t(y));
        ar.WriteDWord(uint32_t(z));
        return;
    }
    ReadVersionOne(ar);
    const int32_t ax = int32_t(ar.ReadDWord()), ay = int32_t(ar.ReadDWord()), az = int32_t(ar.ReadDWord());
    x = ax;
    y = ay;
    z = az;
}
