#include "movie/KTFixedMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Real(int32_t fixed) {
    return fixed / 65536.0;
}

// The matrix in doubles: a, b, c, d as reals, the translation in its own unit.
struct Exact {
    double a, b, c, d, tx, ty;
    explicit Exact(const KTFixedMatrix& m)
        : a(Real(m.m_a)), b(Real(m.m_b)), c(Real(m.m_c)), d(Real(m.m_d)), tx(m.m_tx), ty(m.m_ty) {}
    Exact Inverse() const {
        double det = a * d - b * c;
        Exact r = *this;
        r.a = d / det, r.b = -b / det, r.c = -c / det, r.d = a / det;
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
};

} // namespace

TEST(KTFixedMatrix, TransformsWithArithmeticShifts) {
    KTFixedMatrix m;
    EXPECT_EQ(m.TransformPoint(KTIntPoint(3, 4)), KTIntPoint(3, 4));
    m.m_a = 0x20000;
    EXPECT_EQ(m.TransformPoint(KTIntPoint(3, 4)), KTIntPoint(6, 4));
    KTFixedMatrix half(0x8000, 0, 0, 0x8000, 0, 0);
    EXPECT_EQ(half.TransformPoint(KTIntPoint(-1, 1)), KTIntPoint(-1, 0)); // (-1 × 0x8000) >> 16 = -1
    // Each product is shifted on its own: (1 × 0x8000) >> 16 + (1 × 0x8000) >> 16 = 0.
    KTFixedMatrix skew(0x8000, 0x8000, 0x8000, 0x8000, 10, 20);
    EXPECT_EQ(skew.TransformPoint(KTIntPoint(1, 1)), KTIntPoint(10, 20));
    EXPECT_EQ(skew.TransformVector(KTIntPoint(4, 2)), KTIntPoint(3, 3));
    // 64-bit products: 3.0 × 0x20000000 overflows 32 bits only in between.
    KTFixedMatrix three(0x30000, 0, 0, KTFixedMatrix::kOne, 0, 0);
    EXPECT_EQ(three.TransformPoint(KTIntPoint(0x20000000, -7)), KTIntPoint(0x60000000, -7));

    KTIntPoint in[2] = {{2, 3}, {-5, 1}}, out[2];
    KTFixedMatrix t(0x18000, 0x4000, -0x2000, 0x10000, 100, -50);
    t.TransformPoints(2, in, out);
    EXPECT_EQ(out[0], t.TransformPoint(in[0]));
    t.TransformPointsTo16(2, in, out);
    EXPECT_EQ(out[0],
              KTIntPoint(0x18000 * 2 - 0x2000 * 3 + (100 << 16), 0x4000 * 2 + 0x10000 * 3 - (50 << 16)));

    EXPECT_EQ(t.TransformRect(KTIntRect(3, 3, 3, 3)), KTIntRect(0, 0, 0, 0));
    KTFixedMatrix rotate;
    rotate.SetRotation(90 << 16);
    EXPECT_EQ(rotate.m_a, 0);
    EXPECT_EQ(rotate.m_b, 0x10000);
    EXPECT_EQ(rotate.m_c, -0x10000);
    EXPECT_EQ(rotate.TransformRect(KTIntRect(0, 0, 10, 20)), KTIntRect(-20, 0, 0, 10));
}

TEST(KTFixedMatrix, MultiplyMatchesDoubleArithmetic) {
    KTFixedMatrix scale, move, both;
    scale.SetScale(0x20000, 0x30000);
    move.SetTranslation(5, 7);
    scale.Multiply(move, both); // scale, then move
    EXPECT_EQ(both.TransformPoint(KTIntPoint(1, 1)), KTIntPoint(7, 10));
    move.Multiply(scale, both); // move, then scale
    EXPECT_EQ(both.TransformPoint(KTIntPoint(1, 1)), KTIntPoint(12, 24));

    const KTFixedMatrix cases[] = {{0x18000, 0x4000, -0x2000, 0x10000, 100, -50},
                                   {0x0B505, 0x0B505, -0x0B505, 0x0B505, 2000, 3000},
                                   {-0x30000, 0x1234, 0x789A, 0x7000, -40000, 12345},
                                   {0x100, 0, 0, 0x100000, 7, 9}};
    for (const KTFixedMatrix& p : cases)
        for (const KTFixedMatrix& q : cases) {
            KTFixedMatrix r = p;
            r.Concat(q);
            Exact e(p), f(q);
            // Each 16.16 word collects at most two truncations, each under one unit.
            EXPECT_NEAR(r.m_a, (f.a * e.a + f.c * e.b) * 65536, 2.0);
            EXPECT_NEAR(r.m_b, (f.b * e.a + f.d * e.b) * 65536, 2.0);
            EXPECT_NEAR(r.m_c, (f.a * e.c + f.c * e.d) * 65536, 2.0);
            EXPECT_NEAR(r.m_d, (f.b * e.c + f.d * e.d) * 65536, 2.0);
            EXPECT_NEAR(r.m_tx, f.a * e.tx + f.c * e.ty + f.tx, 2.0);
            EXPECT_NEAR(r.m_ty, f.b * e.tx + f.d * e.ty + f.ty, 2.0);
        }
}

TEST(KTFixedMatrix, InvertMatchesDoubleArithmetic) {
    const KTFixedMatrix cases[] = {
        {0x18000, 0x4000, -0x2000, 0x10000, 100, -50},     {0x0B505, 0x0B505, -0x0B505, 0x0B505, 2000, 3000},
        {-0x30000, 0x1234, 0x789A, 0x7000, -40000, 12345}, {0x10000, 0x100, 0x200, 0x10000, 1, 2},
        {0x40000000, 0x1000, 0, 0x40000000, 5, 5},         {0x300, 0x100, -0x80, 0x200, 10, 10},
    };
    for (const KTFixedMatrix& m : cases) {
        KTFixedMatrix inv = m;
        inv.Invert();
        Exact e = Exact(m).Inverse();
        // One unit for the division, plus what the normalising shifts of large entries drop.
        double tolerance = std::max(1.0, std::fabs(e.a * 65536) / 32768.0);
        EXPECT_NEAR(inv.m_a, e.a * 65536, tolerance) << m.m_a;
        EXPECT_NEAR(inv.m_b, e.b * 65536, tolerance) << m.m_a;
        EXPECT_NEAR(inv.m_c, e.c * 65536, tolerance) << m.m_a;
        EXPECT_NEAR(inv.m_d, e.d * 65536, tolerance) << m.m_a;
        EXPECT_NEAR(inv.m_tx, e.tx, 2.0 + std::fabs(e.tx) / 32768.0) << m.m_a;
        EXPECT_NEAR(inv.m_ty, e.ty, 2.0 + std::fabs(e.ty) / 32768.0) << m.m_a;
        // The inverse undoes the matrix to within a unit or two (where the forward transform keeps the
        // point's precision).
        Exact forward(m);
        if (std::fabs(forward.a * forward.d - forward.b * forward.c) < 0.25)
            continue;
        KTIntPoint p(1000, -700);
        KTIntPoint back = inv.TransformPoint(m.TransformPoint(p));
        EXPECT_NEAR(back.x, p.x, 3) << m.m_a;
        EXPECT_NEAR(back.y, p.y, 3) << m.m_a;
    }

    // Scale only: 2^32 / a, with a zero scale giving 0 instead of a division by zero.
    KTFixedMatrix s(0x20000, 0, 0, 0, 100, 30);
    s.Invert();
    EXPECT_EQ(s.m_a, 0x8000);
    EXPECT_EQ(s.m_d, 0);
    EXPECT_EQ(s.m_tx, -50);
    EXPECT_EQ(s.m_ty, 0);
    KTFixedMatrix zero(0, 0, 0, 0x10000, 1, 1);
    zero.Invert();
    EXPECT_EQ(zero.m_a, 0);
    // Singular with skew: the identity.
    KTFixedMatrix singular(0x10000, 0x20000, 0x20000, 0x40000, 9, 9);
    singular.Invert();
    EXPECT_EQ(singular, KTFixedMatrix());
    KTFixedMatrix nothing(0, 0, 0, 0, 5, 5); // all zero with skew words zero: the scale-only path
    nothing.Invert();
    EXPECT_EQ(nothing.m_a, 0);

    // Overflow: inverses that do not fit 16.16 saturate instead of wrapping.
    KTFixedMatrix tiny(1, 0, 0, -1, 0, 0);
    tiny.Invert();
    EXPECT_EQ(tiny.m_a, INT32_MAX);
    EXPECT_EQ(tiny.m_d, INT32_MIN);
    KTFixedMatrix nearSingular(0x10000, 0x10000, 0x10000, 0x10001, 0, 0);
    nearSingular.Invert();
    EXPECT_EQ(nearSingular.m_a, INT32_MAX);
    EXPECT_EQ(nearSingular.m_b, INT32_MIN);
    KTFixedMatrix hugeMove(0x100, 0, 0, 0x100, 0x7FFFFFFF, INT32_MIN);
    hugeMove.Invert();
    EXPECT_EQ(hugeMove.m_tx, INT32_MIN);
    EXPECT_EQ(hugeMove.m_ty, INT32_MAX);
}

TEST(KTFixedMatrix, FitRectAndScaleLength) {
    KTFixedMatrix fit;
    fit.FitRect(KTIntRect(0, 0, 100, 50), KTIntRect(0, 0, 200, 200));
    EXPECT_EQ(fit.m_a, 0x20000);
    EXPECT_EQ(fit.m_d, 0x20000);
    EXPECT_EQ(fit.m_b, 0);
    // Centred vertically: the source's middle row maps to the destination's middle.
    EXPECT_EQ(fit.m_tx, 99 - ((49 * 0x20000) >> 16));
    EXPECT_EQ(fit.m_ty, 99 - ((24 * 0x20000) >> 16));
    EXPECT_EQ(fit.TransformPoint(KTIntPoint(0, 0)).y, 51);
    EXPECT_EQ(fit.TransformPoint(KTIntPoint(100, 50)).y, 151);
    fit.FitRect(KTIntRect(5, 5, 5, 6), KTIntRect(0, 0, 10, 10)); // degenerate source: side 1
    EXPECT_EQ(fit.m_a, 10 << 16);

    KTFixedMatrix identity;
    EXPECT_NEAR(identity.ScaleLength(1000, false), 1000, 2);
    KTFixedMatrix doubled;
    doubled.SetScale(0x20000, 0x20000);
    EXPECT_NEAR(doubled.ScaleLength(300, false), 600, 2);
    KTFixedMatrix shrink;
    shrink.SetScale(0x100, 0x100);
    EXPECT_EQ(shrink.ScaleLength(20, false), 0);
    EXPECT_EQ(shrink.ScaleLength(20, true), 1);
    EXPECT_EQ(shrink.ScaleLength(0, true), 0);
}
