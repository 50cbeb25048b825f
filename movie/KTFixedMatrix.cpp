/*
 * Applies, combines and inverts 2D matrices in 16.16 fixed point. Products are formed in 64 bits
 * and brought back by an arithmetic shift, which rounds towards minus infinity. Invert and FitRect
 * saturate terms that outgrow 32 bits, while the transforms and Multiply narrow without a check,
 * so their callers must keep results in range. TransformPoint builds on TransformVector, and
 * TransformRect and ScaleLength build on those two.
 */
#include "movie/KTFixedMatrix.h"

#include "foundation/FixedMath.h"

#include <algorithm>
#include <cstdlib>

namespace {

// (a·b) >> 16 in 64 bits.
int64_t Mul16(int64_t a, int64_t b) {
    return (a * b) >> 16;
}

// A 64-bit value shifted left (s > 0) or right (s < 0).
int64_t ShiftBy(int64_t v, int s) {
    return s >= 0 ? v * (int64_t(1) << s) : v >> -s;
}

} // namespace

void KTFixedMatrix::SetScale(int32_t sx, int32_t sy) {
    *this = KTFixedMatrix(sx, 0, 0, sy, 0, 0);
}

void KTFixedMatrix::SetTranslation(int32_t tx, int32_t ty) {
    *this = KTFixedMatrix(kOne, 0, 0, kOne, tx, ty);
}

void KTFixedMatrix::SetRotation(int32_t angle) {
    int32_t cosine = FixedCos(angle, 16, 16), sine = FixedSin(angle, 16, 16);
    *this = KTFixedMatrix(cosine, sine, -sine, cosine, 0, 0);
}

// Each product is rounded down on its own: at scale 0.5 an x of 1 gives 0 but -1 gives -1. The
// tests for zero only save work, since a zero term adds nothing.
KTIntPoint KTFixedMatrix::TransformVector(const KTIntPoint& p) const {
    int64_t x = Mul16(m_a, p.x), y = Mul16(m_d, p.y);
    if (m_c != 0)
        x += Mul16(m_c, p.y);
    if (m_b != 0)
        y += Mul16(m_b, p.x);
    return KTIntPoint(int32_t(x), int32_t(y));
}

KTIntPoint KTFixedMatrix::TransformPoint(const KTIntPoint& p) const {
    KTIntPoint v = TransformVector(p);
    return KTIntPoint(int32_t(int64_t(v.x) + m_tx), int32_t(int64_t(v.y) + m_ty));
}

void KTFixedMatrix::TransformPoints(int count, const KTIntPoint* in, KTIntPoint* out) const {
    for (int i = 0; i < count; ++i)
        out[i] = TransformPoint(in[i]);
}

void KTFixedMatrix::TransformPointsTo16(int count, const KTIntPoint* in, KTIntPoint* out) const {
    for (int i = 0; i < count; ++i) {
        // The fraction survives here: a scale of 1.5 takes x = 1 to 0x18000, where TransformPoint
        // gives 1. Results must lie from -32768 to just under 32768 to fit 16.16.
        int64_t x = int64_t(m_a) * in[i].x + int64_t(m_c) * in[i].y + int64_t(m_tx) * kOne;
        int64_t y = int64_t(m_b) * in[i].x + int64_t(m_d) * in[i].y + int64_t(m_ty) * kOne;
        out[i] = KTIntPoint(int32_t(x), int32_t(y));
    }
}

KTIntRect KTFixedMatrix::TransformRect(const KTIntRect& r) const {
    // A single point gives the zero rectangle wherever it lies; a rectangle with no width but some
    // height is still transformed.
    if (r.xmin == r.xmax && r.ymin == r.ymax)
        return KTIntRect(0, 0, 0, 0);
    KTIntRect out = KTIntRect::Unset();
    for (const KTIntPoint& corner : {KTIntPoint(r.xmin, r.ymin), KTIntPoint(r.xmax, r.ymin),
                                     KTIntPoint(r.xmin, r.ymax), KTIntPoint(r.xmax, r.ymax)})
        out.IncludePoint(TransformPoint(corner));
    return out;
}

void KTFixedMatrix::Multiply(const KTFixedMatrix& o, KTFixedMatrix& out) const {
    // The result is built in a local because out may be this matrix or o. Order matters: scale 2
    // followed by translation 10 gives tx = 10, the reverse gives tx = 20.
    KTFixedMatrix r;
    r.m_a = int32_t(Mul16(o.m_a, m_a) + Mul16(o.m_c, m_b));
    r.m_b = int32_t(Mul16(o.m_b, m_a) + Mul16(o.m_d, m_b));
    r.m_c = int32_t(Mul16(o.m_a, m_c) + Mul16(o.m_c, m_d));
    r.m_d = int32_t(Mul16(o.m_b, m_c) + Mul16(o.m_d, m_d));
    r.m_tx = int32_t(Mul16(o.m_a, m_tx) + Mul16(o.m_c, m_ty) + o.m_tx);
    r.m_ty = int32_t(Mul16(o.m_b, m_tx) + Mul16(o.m_d, m_ty) + o.m_ty);
    out = r;
}

void KTFixedMatrix::Invert() {
    if (m_b == 0 && m_c == 0) {
        // 2^32 divided by a 16.16 value is its 16.16 reciprocal: 0x20000 gives 0x8000. On this
        // path a zero scale stays zero and the matrix does not become the identity.
        int64_t a = m_a == 0 ? 0 : (int64_t(1) << 32) / m_a;
        int64_t d = m_d == 0 ? 0 : (int64_t(1) << 32) / m_d;
        m_a = FixedSaturate32(a);
        m_d = FixedSaturate32(d);
        m_tx = FixedSaturate32(-Mul16(m_a, m_tx));
        m_ty = FixedSaturate32(-Mul16(m_d, m_ty));
        return;
    }
    // The top bit of m is that of the largest term. m cannot be zero, as b or c is nonzero here,
    // so the loops below end.
    uint32_t m = uint32_t(std::abs(int64_t(m_a))) | uint32_t(std::abs(int64_t(m_b))) |
                 uint32_t(std::abs(int64_t(m_c))) | uint32_t(std::abs(int64_t(m_d)));
    // Scale so that the determinant keeps as many bits as 64 bits allow.
    int f = 0;
    while (m < (1u << 24))
        f += 6, m <<= 6;
    while (m < (1u << 29))
        f += 1, m <<= 1;
    int g = 32 - 2 * f;
    int64_t det;
    if (g > 0) {
        // Each product is shifted before the subtraction, since the difference of two full
        // products could overflow 64 bits. In the other branch the terms are small enough to need
        // no shift.
        det = ((int64_t(m_d) * m_a) >> g) - ((int64_t(m_c) * m_b) >> g);
    } else {
        g = 0;
        det = int64_t(m_d) * m_a - int64_t(m_c) * m_b;
    }
    // The shift can also bring a tiny determinant to zero; the translation is then lost along with
    // the rest.
    if (det == 0) {
        SetIdentity();
        return;
    }
    // This gives the terms the determinant's scale. For a = b = d = 1.0 and c = 0, f is 13, g is
    // 6, s is 10 and det is 2^26, so the new a is 2^42 / 2^26 = 0x10000.
    const int s = 16 - g;
    const int64_t a = ShiftBy(m_a, s), b = ShiftBy(m_b, s), c = ShiftBy(m_c, s), d = ShiftBy(m_d, s);
    m_a = FixedSaturate32(d * kOne / det);
    m_b = FixedSaturate32(-(b * kOne) / det);
    m_c = FixedSaturate32(-(c * kOne) / det);
    m_d = FixedSaturate32(a * kOne / det);
    // The inverse translation needs the new a to d with the old tx and ty, so both sums are
    // finished before either field is stored.
    int64_t x = Mul16(m_a, m_tx) + Mul16(m_c, m_ty);
    int64_t y = Mul16(m_b, m_tx) + Mul16(m_d, m_ty);
    m_tx = FixedSaturate32(-x);
    m_ty = FixedSaturate32(-y);
}

void KTFixedMatrix::FitRect(const KTIntRect& src, const KTIntRect& dst) {
    int64_t w = int64_t(src.xmax) - src.xmin, h = int64_t(src.ymax) - src.ymin;
    // Empty or reversed source sides count as 1, which avoids a division by zero.
    if (w < 2)
        w = 1;
    if (h < 2)
        h = 1;
    int64_t sx = ((int64_t(dst.xmax) - dst.xmin) * kOne) / w;
    int64_t sy = ((int64_t(dst.ymax) - dst.ymin) * kOne) / h;
    int32_t scale = FixedSaturate32(std::min(sx, sy));
    // The maximum is taken as exclusive. Fitting 0..100 into 0..200 on both axes gives scale 2,
    // centres 49 and 99, and a translation of 99 - 98 = 1.
    auto centre = [](int32_t lo, int32_t hi) { return (int64_t(lo) + hi - 1) >> 1; };
    m_a = m_d = scale;
    m_b = m_c = 0;
    m_tx = FixedSaturate32(centre(dst.xmin, dst.xmax) - Mul16(centre(src.xmin, src.xmax), scale));
    m_ty = FixedSaturate32(centre(dst.ymin, dst.ymax) - Mul16(centre(src.ymin, src.ymax), scale));
}

int32_t KTFixedMatrix::ScaleLength(int32_t length, bool atLeastOne) const {
    KTIntPoint v = TransformVector(KTIntPoint(length, length));
    // 46341 / 65536 is about 1/√2, which undoes the √2 that the diagonal vector brings in.
    int32_t result = int32_t((int64_t(v.Length()) * 46341) >> 16);
    if (atLeastOne && length > 0 && result <= 0)
        result = 1;
    return result;
}
