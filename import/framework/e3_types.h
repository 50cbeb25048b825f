#pragma once
// Value records of the import framework, shared with its reader plug-ins: float vectors and boxes,
// matrices (16 doubles, row-vector form, translation in the fourth row), quaternions (x, y, z, w),
// rotation records, affine parts and the entries of the point dictionaries. Everything here is inline,
// so a plug-in that includes this header needs nothing else of the framework.

#include <cmath>
#include <cstdint>

// A COLORREF: 0x00BBGGRR.
using COLORREF3D = uint32_t;

struct VECTOR3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void SetAll(float a) { x = y = z = a; }
    void Set(float nx, float ny, float nz) {
        x = nx;
        y = ny;
        z = nz;
    }
    void Add(const VECTOR3D& a, const VECTOR3D& b) { Set(a.x + b.x, a.y + b.y, a.z + b.z); }
    void Subtract(const VECTOR3D& a, const VECTOR3D& b) { Set(a.x - b.x, a.y - b.y, a.z - b.z); }
    void MultiplyComponents(const VECTOR3D& a, const VECTOR3D& b) { Set(a.x * b.x, a.y * b.y, a.z * b.z); }
    static float Dot(const VECTOR3D& a, const VECTOR3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // this := a x b
    void Cross(const VECTOR3D& a, const VECTOR3D& b) {
        Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    void Scale(const VECTOR3D& v, float s) { Set(v.x * s, v.y * s, v.z * s); }
    void Divide(const VECTOR3D& v, float s) { Set(v.x / s, v.y / s, v.z / s); }
    static int Equal(const VECTOR3D& a, const VECTOR3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    int Differs(float ox, float oy, float oz) const { return x != ox || y != oy || z != oz; }
    void ScaleBy(float s) { Set(x * s, y * s, z * s); }
    void AddScalar(float s) { Set(x + s, y + s, z + s); }
    void SubtractScalar(float s) { Set(x - s, y - s, z - s); }
    void DivideBy(float s) { Set(x / s, y / s, z / s); }
    void AddVector(const VECTOR3D& v) { Set(x + v.x, y + v.y, z + v.z); }
    void Negated(VECTOR3D& out) const { out.Set(-x, -y, -z); }
    // Ties go to the later component.
    float MaxComponent() const {
        float m = x;
        if (y >= m)
            m = y;
        if (z >= m)
            m = z;
        return m;
    }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero vector becomes (1/sqrt 3, 1/sqrt 3, 1/sqrt 3).
    void Normalize() {
        float length = Length();
        if (length == 0.0f)
            SetAll(0.57735026f);
        else
            DivideBy(length);
    }
    void Clamp(float lo, float hi) {
        x = x < lo ? lo : (x > hi ? hi : x);
        y = y < lo ? lo : (y > hi ? hi : y);
        z = z < lo ? lo : (z > hi ? hi : z);
    }
    void ColorFromRef(COLORREF3D c) {
        Set(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f);
    }
    // Each channel as the low byte of int(value x 255); values that no int holds give 0.
    COLORREF3D ColorToRef() const {
        auto channel = [](float v) -> uint32_t {
            float scaled = v * 255.0f;
            if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
                return 0;
            return uint32_t(int32_t(scaled)) & 0xFF;
        };
        return channel(x) | (channel(y) << 8) | (channel(z) << 16);
    }
};

// Two floats: texture coordinates u, v.
struct VECTOR2D {
    float u = 0.0f;
    float v = 0.0f;
};

// Minimum x, y, z then maximum x, y, z; empty when min x > max x.
struct BOX3D {
    VECTOR3D minPoint;
    VECTOR3D maxPoint;

    void MakeEmpty() {
        minPoint.SetAll(1e38f);
        maxPoint.SetAll(-1e38f);
    }
    void Zero() {
        minPoint.SetAll(0.0f);
        maxPoint.SetAll(0.0f);
    }
    bool IsEmpty() const { return minPoint.x > maxPoint.x; }
    void SetFromCorners(const VECTOR3D& lo, const VECTOR3D& hi) {
        minPoint = lo;
        maxPoint = hi;
    }
    void SetFromCentre(float cx, float cy, float cz, float hx, float hy, float hz) {
        minPoint.Set(cx - hx, cy - hy, cz - hz);
        maxPoint.Set(cx + hx, cy + hy, cz + hz);
    }
    void ExtendByPoint(const VECTOR3D& p) {
        minPoint.Set(p.x < minPoint.x ? p.x : minPoint.x, p.y < minPoint.y ? p.y : minPoint.y,
                     p.z < minPoint.z ? p.z : minPoint.z);
        maxPoint.Set(p.x > maxPoint.x ? p.x : maxPoint.x, p.y > maxPoint.y ? p.y : maxPoint.y,
                     p.z > maxPoint.z ? p.z : maxPoint.z);
    }
    void ExtendByBox(const BOX3D& b) {
        ExtendByPoint(b.minPoint);
        ExtendByPoint(b.maxPoint);
    }
    // Zero unless min x lies below max x.
    void Size(VECTOR3D& out) const {
        if (minPoint.x < maxPoint.x)
            out.Subtract(maxPoint, minPoint);
        else
            out.SetAll(0.0f);
    }
    void Centre(VECTOR3D& out) const {
        if (minPoint.x < maxPoint.x)
            out.Set((minPoint.x + maxPoint.x) / 2, (minPoint.y + maxPoint.y) / 2,
                    (minPoint.z + maxPoint.z) / 2);
        else
            out.SetAll(0.0f);
    }
    // Keeps the centre; each side becomes f x its size.
    void ScaleAboutCentre(float f) {
        VECTOR3D c, s;
        Centre(c);
        Size(s);
        VECTOR3D half;
        half.Scale(s, f * 0.5f);
        minPoint.Subtract(c, half);
        maxPoint.Add(c, half);
    }
    int Differs(const BOX3D& b) const {
        return minPoint.Differs(b.minPoint.x, b.minPoint.y, b.minPoint.z) ||
               maxPoint.Differs(b.maxPoint.x, b.maxPoint.y, b.maxPoint.z);
    }
    // Bit 0 of the index picks max x, bit 1 max y, bit 2 max z.
    void Corners(VECTOR3D out[8]) const {
        for (int i = 0; i < 8; ++i)
            out[i].Set((i & 1) ? maxPoint.x : minPoint.x, (i & 2) ? maxPoint.y : minPoint.y,
                       (i & 4) ? maxPoint.z : minPoint.z);
    }
};

// 4 x 4 doubles, row-vector form: p' = p x M, translation in m[3][0..2].
struct MATRIX3D {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// A quaternion, w the scalar part.
struct QUAT3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    void Set(float nw, float nx, float ny, float nz) {
        w = nw;
        x = nx;
        y = ny;
        z = nz;
    }
};

// Axis (not necessarily unit length) and angle in radians.
struct AXISANGLE3D {
    VECTOR3D axis{0.0f, 0.0f, 1.0f};
    float angle = 0.0f;
};

// A rotation about an axis through a point.
struct AXISROTATION3D {
    VECTOR3D point;
    VECTOR3D axis{0.0f, 0.0f, 1.0f};
    float angle = 0.0f;
};

// The same with the matrix it yields.
struct AXISROTATIONMATRIX3D {
    AXISROTATION3D rotation;
    MATRIX3D matrix;
};

// Parts of an affine matrix (polar decomposition): translation t, rotation q, stretch rotation u,
// stretch factors k and sign f. Quaternions and vectors are x, y, z, w.
struct AFFINEPARTS {
    double t[4] = {0, 0, 0, 0};
    double q[4] = {0, 0, 0, 1};
    double u[4] = {0, 0, 0, 1};
    double k[4] = {1, 1, 1, 0};
    double f = 1.0;
};

// The float form: translation and stretch factors without their w.
struct AFFINEPARTSF {
    float t[3] = {0, 0, 0};
    float q[4] = {0, 0, 0, 1};
    float u[4] = {0, 0, 0, 1};
    float k[3] = {1, 1, 1};
    float f = 1.0f;
};

// Entries of the point dictionaries, in insertion order through next.
struct POINTENTRY3D {
    POINTENTRY3D* next;
    int32_t index;
    VECTOR3D point;
};

struct POINTENTRY2D {
    POINTENTRY2D* next;
    int32_t index;
    VECTOR2D point;
};

class e3_MATERIAL;

// Lighting state of one vertex, or of one face corner split from its vertex by the smoothing angle.
// The screen position is 24.8 fixed point and a depth, or three floats when the scene keeps floats.
struct SHADE3D {
    uint8_t state;
    VECTOR3D normal;
    e3_MATERIAL* material;
    COLORREF3D color;
    uint32_t reserved;
    union {
        int32_t fixed[3];
        float real[3];
    } screen;
    // The vertex record a corner record was split from; null for vertex records.
    SHADE3D* parent;
};

// The part of a triangle that plug-ins reach through GetFace.
struct FACEDATA3D {
    // 0x8 mark, 0x80 the viewer's facing flag.
    uint16_t faceFlags;
    e3_MATERIAL* material;
    uint32_t index[3];
    uint32_t texIndex[3];
    SHADE3D* shades[3];
};

struct FACE3D {
    VECTOR3D normal;
    COLORREF3D color;
    uint32_t reserved;
    FACEDATA3D data;
};

// The part of a polygon or line item that plug-ins reach through GetPolygon.
struct POLYDATA3D {
    // 0x1 line item (a polyline, not a filled polygon), 0x8 mark.
    uint16_t polyFlags;
    e3_MATERIAL* material;
    int16_t count;
    // count 32-bit indices from the scene pool; texIndex may be null.
    uint32_t* index;
    uint32_t* texIndex;
    SHADE3D** shades;
};

struct POLY3D {
    VECTOR3D normal;
    COLORREF3D color;
    uint32_t reserved;
    POLYDATA3D data;
};
