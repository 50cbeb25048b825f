#pragma once
// Small vector and point value types: CVector (3 doubles), CSVector (3 floats), CSVector2D (2 floats),
// CVector2D (2 doubles) and CBVector (three 32-bit truth values). All but CBVector are plain values,
// trivially copyable, embedded by value in arrays, meshes and records.

#include <cstdint>

#include "foundation/KTString.h"

class KTArchive;

class CVector {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr CVector() = default;
    constexpr CVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    void Set(double ax, double ay, double az) {
        x = ax;
        y = ay;
        z = az;
    }
    // Copies x, y, z unless source and destination are the same.
    void CopyFrom(const CVector& source) {
        if (&source != this)
            *this = source;
    }
    // Copies the first three doubles of another record (a projected vertex, for example).
    void CopyFromRecord(const double* record) {
        x = record[0];
        y = record[1];
        z = record[2];
    }
    template <class Record>
    requires requires(const Record& r) { double(r.x) + double(r.y) + double(r.z); }
    void CopyFromRecord(const Record& record) {
        x = record.x;
        y = record.y;
        z = record.z;
    }
    // this = k * source.
    void SetScaled(const CVector& source, double k) {
        x = k * source.x;
        y = k * source.y;
        z = k * source.z;
    }
    // TRUE when some component differs by more than 0.00001.
    bool DiffersFrom(const CVector& other) const;
    // this += k * v.
    void AddScaled(const CVector& v, float k) {
        x += k * v.x;
        y += k * v.y;
        z += k * v.z;
    }
    void Clamp(double lo, double hi);

    double Dot(const CVector& o) const { return x * o.x + y * o.y + z * o.z; }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const;
    // FALSE and unchanged when the length is exactly 0.
    bool Normalize();
    // out = this / length; the caller ensures a non-zero vector.
    void GetNormalized(CVector& out) const;
    // Normalises this vector and the other in place; their dot product, or 0 when either is zero.
    double CosAngle(CVector& other);
    // Normalises this vector and the other in place; out = this x other, or (0, 0, 0) when either is zero.
    void Cross(CVector& other, CVector& out);
    // The plain cross product out = a x b (out may alias a or b).
    static void CrossProduct(const CVector& a, const CVector& b, CVector& out);
    // this = a - b.
    void Subtract(const CVector& a, const CVector& b) {
        x = a.x - b.x;
        y = a.y - b.y;
        z = a.z - b.z;
    }
    double Distance(const CVector& point) const;
    // out = (p - this) * k.
    void ScaledDifference(const CVector& p, double k, CVector& out) const;

    static void ResetBounds(CVector& min, CVector& max);
    static void ExtendBounds(const CVector& point, CVector& min, CVector& max);
    void ExtendBoundsWith(CVector& min, CVector& max) const { ExtendBounds(*this, min, max); }

    // "(x, y, z)" with three decimals and a line feed.
    KTString Format() const;

    CVector& operator+=(const CVector& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CVector& operator-=(const CVector& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CVector& operator*=(double k) {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }
    CVector& operator/=(double k) {
        x /= k;
        y /= k;
        z /= k;
        return *this;
    }
    CVector operator+(const CVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CVector operator-(const CVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    CVector operator-() const { return {-x, -y, -z}; }
    CVector operator*(double k) const { return {x * k, y * k, z * k}; }
    bool operator==(const CVector& o) const = default;

    // Record: version 1, then x, y, z as doubles; a component that is not a number loads as 0.
    void Serialize(KTArchive& ar);
    // The three doubles without a version.
    void SerializeRaw(KTArchive& ar);
};

inline CVector operator*(double k, const CVector& v) {
    return v * k;
}

class CSVector {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr CSVector() = default;
    constexpr CSVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }
    void SetFrom2D(float ax, float ay) {
        x = ax;
        y = ay;
        z = 0.0f;
    }
    // x, y copied, z = 0.
    void SetXY(const CSVector& o) {
        x = o.x;
        y = o.y;
        z = 0.0f;
    }
    void SetFromShorts(int16_t ax, int16_t ay, int16_t az) {
        x = ax;
        y = ay;
        z = az;
    }
    void SetFromShorts(int16_t ax, int16_t ay) {
        x = ax;
        y = ay;
        z = 0.0f;
    }
    void AddShorts(int16_t ax, int16_t ay, int16_t az) {
        x += ax;
        y += ay;
        z += az;
    }
    void SubtractShorts(int16_t ax, int16_t ay, int16_t az) {
        x -= ax;
        y -= ay;
        z -= az;
    }

    CSVector& operator+=(const CSVector& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CSVector& operator-=(const CSVector& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CSVector& operator+=(float k) {
        x += k;
        y += k;
        z += k;
        return *this;
    }
    CSVector& operator-=(float k) {
        x -= k;
        y -= k;
        z -= k;
        return *this;
    }
    CSVector& operator*=(float k) {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }
    CSVector& operator/=(float k) {
        x /= k;
        y /= k;
        z /= k;
        return *this;
    }
    // Component-wise division.
    CSVector& operator/=(const CSVector& o) {
        x /= o.x;
        y /= o.y;
        z /= o.z;
        return *this;
    }
    void MultiplyComponents(const CSVector& o) {
        x *= o.x;
        y *= o.y;
        z *= o.z;
    }
    CSVector operator*(float k) const { return {x * k, y * k, z * k}; }
    CSVector operator+(const CSVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CSVector operator-(const CSVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    bool operator==(const CSVector& o) const = default;
    // Dot product computed in double, rounded to float.
    float Dot(const CSVector& o) const { return float(double(x) * o.x + double(y) * o.y + double(z) * o.z); }
    // this += k * v.
    void AddScaled(const CSVector& v, float k) {
        x = float(x + double(k) * v.x);
        y = float(y + double(k) * v.y);
        z = float(z + double(k) * v.z);
    }
    void Clamp(float lo, float hi);

    // Length summed and rooted in double, rounded to float once; LengthDouble keeps the double.
    float Length() const { return float(LengthDouble()); }
    double LengthDouble() const;
    // The length is rounded to float first; FALSE and unchanged when it is 0.
    bool Normalize();
    void GetNormalized(CSVector& out) const;
    // Normalises both in place; their dot product, or 0 when either is zero.
    float CosAngle(CSVector& other);
    // out = this x other, without normalisation (out may alias this or other).
    void Cross(const CSVector& other, CSVector& out) const;
    float Distance(const CSVector& point) const;
    // out = (v - this) * k, k rounded to float first.
    void ScaledDifference(const CSVector& v, double k, CSVector& out) const;
    // The largest absolute component; index receives 0, 1 or 2 (ties go to z, then y).
    float GetMaxComponent(int& index) const;
    // TRUE when each coordinate is within 0.001 (inclusive).
    bool IsNear(const CSVector& o) const;

    static void ResetBounds(CSVector& min, CSVector& max);
    static void ExtendBounds(const CSVector& point, CSVector& min, CSVector& max);

    // Record: version 1, then x, y, z as floats; a component that is not a number loads as 0.
    void Serialize(KTArchive& ar);
};

class CSVector2D {
public:
    float x = 0.0f, y = 0.0f;

    constexpr CSVector2D() = default;
    constexpr CSVector2D(float ax, float ay) : x(ax), y(ay) {}

    void Set(float ax, float ay) {
        x = ax;
        y = ay;
    }
    // The sum and the root are rounded to float.
    float Length() const;
    bool Normalize();
    void GetNormalized(CSVector2D& out) const;
    void Scaled(float k, CSVector2D& out) const {
        out.x = x * k;
        out.y = y * k;
    }
    // out = this - other.
    void Difference(const CSVector2D& other, CSVector2D& out) const {
        out.x = x - other.x;
        out.y = y - other.y;
    }
    float Distance(const CSVector2D& point) const;
    void ScaledDifference(const CSVector2D& p, float k, CSVector2D& out) const {
        out.x = (p.x - x) * k;
        out.y = (p.y - y) * k;
    }
    float CosAngle(CSVector2D& other);
    void Add(float ax, float ay) {
        x += ax;
        y += ay;
    }
    void Subtract(float ax, float ay) {
        x -= ax;
        y -= ay;
    }
    void AddShorts(int16_t ax, int16_t ay) {
        x += ax;
        y += ay;
    }
    void SubtractShorts(int16_t ax, int16_t ay) {
        x -= ax;
        y -= ay;
    }
    CSVector2D& operator+=(const CSVector2D& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CSVector2D& operator-=(const CSVector2D& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const CSVector2D& o) const = default;

    // Record: version 1, then x, y as floats (loaded as they are).
    void Serialize(KTArchive& ar);
};

class CVector2D {
public:
    double x = 0.0, y = 0.0;

    constexpr CVector2D() = default;
    constexpr CVector2D(double ax, double ay) : x(ax), y(ay) {}

    void Set(double ax, double ay) {
        x = ax;
        y = ay;
    }
    double Length() const;
    bool Normalize();
    void GetNormalized(CVector2D& out) const;
    void Scaled(double k, CVector2D& out) const {
        out.x = x * k;
        out.y = y * k;
    }
    void Difference(const CVector2D& other, CVector2D& out) const {
        out.x = x - other.x;
        out.y = y - other.y;
    }
    double Distance(const CVector2D& point) const;
    void ScaledDifference(const CVector2D& p, double k, CVector2D& out) const {
        out.x = (p.x - x) * k;
        out.y = (p.y - y) * k;
    }
    double CosAngle(CVector2D& other);
    CVector2D& operator+=(const CVector2D& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CVector2D& operator-=(const CVector2D& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const CVector2D& o) const = default;

    // Record: version 1, then x, y as doubles.
    void Serialize(KTArchive& ar);
};

// Three 32-bit truth values, one per axis (the per-axis flags of a ray's box test).
class CBVector {
public:
    int32_t x = 0, y = 0, z = 0;

    CBVector() = default;
    CBVector(const CBVector&) = default;
    CBVector& operator=(const CBVector&) = default;
    virtual ~CBVector() = default;

    // Record: version 1, then the three words.
    virtual void Serialize(KTArchive& ar);
};
