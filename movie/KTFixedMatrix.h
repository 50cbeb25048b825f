#pragma once
// KTFixedMatrix: the movie's 2D matrix in 16.16 fixed point. A point (x, y) maps to
// x' = a·x + c·y + tx, y' = b·x + d·y + ty; each product is formed in 64 bits and shifted right
// arithmetically by 16 before the terms are added.

#include "foundation/FixedMath.h"
#include "foundation/KTIntPoint.h"
#include "foundation/KTIntRect.h"

#include <cstdint>

class KTFixedMatrix {
public:
    static constexpr int32_t kOne = 0x10000;

    KTFixedMatrix() = default;
    KTFixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
        : m_a(a), m_b(b), m_c(c), m_d(d), m_tx(tx), m_ty(ty) {}

    bool operator==(const KTFixedMatrix&) const = default;

    void SetIdentity() { *this = KTFixedMatrix(); }
    // a = sx, d = sy, the rest 0.
    void SetScale(int32_t sx, int32_t sy);
    // The identity with that translation.
    void SetTranslation(int32_t tx, int32_t ty);
    // angle in 16.16 degrees: a = d = cos, b = sin, c = -sin, no translation.
    void SetRotation(int32_t angle);

    KTIntPoint TransformPoint(const KTIntPoint& p) const;
    // Without the translation.
    KTIntPoint TransformVector(const KTIntPoint& p) const;
    void TransformPoints(int count, const KTIntPoint* in, KTIntPoint* out) const;
    // The same with 16.16 results: the products are not shifted and the translation is shifted left by 16.
    void TransformPointsTo16(int count, const KTIntPoint* in, KTIntPoint* out) const;
    // The bounds of the four transformed corners; (0, 0, 0, 0) for a rectangle that is a single point.
    KTIntRect TransformRect(const KTIntRect& r) const;

    // out := this followed by other (out may be this or other).
    void Multiply(const KTFixedMatrix& other, KTFixedMatrix& out) const;
    // this := this followed by other.
    void Concat(const KTFixedMatrix& other) { Multiply(other, *this); }
    // In place; a singular matrix becomes the identity. Terms too large for 32 bits are saturated.
    void Invert();
    // The matrix that scales src uniformly into dst and centres it there.
    void FitRect(const KTIntRect& src, const KTIntRect& dst);
    // A length (a line width, say) through the matrix: |(length, length) without translation| / √2. With
    // atLeastOne, a positive length never becomes 0.
    int32_t ScaleLength(int32_t length, bool atLeastOne) const;

    int32_t m_a = kOne; // scale x
    int32_t m_b = 0;    // contribution of x to y
    int32_t m_c = 0;    // contribution of y to x
    int32_t m_d = kOne; // scale y
    int32_t m_tx = 0;
    int32_t m_ty = 0;
};
