/*
 * Checks the float and double vector classes in two and three dimensions, using inputs small
 * enough to work out by hand. The tests share no state and can run in any order. Several
 * operations return their answer through an output argument, and some also change the vectors they
 * work on, so the checks look at operands as well as results. Exact comparison is used where the
 * expected values are representable, and a tolerance where rounding can show.
 */
#include "foundation/CVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<CVector> && std::is_trivially_copyable_v<CSVector> &&
              std::is_trivially_copyable_v<CSVector2D> && std::is_trivially_copyable_v<CVector2D>);
// Three doubles take 24 bytes and three floats 12, so a virtual function or an extra field in
// these types would stop the build here.
static_assert(sizeof(CVector) == 24 && sizeof(CSVector) == 12 && sizeof(CSVector2D) == 8 &&
              sizeof(CVector2D) == 16);

TEST(CVectorTest, NormalizeLeavesZeroVectorsAndScalesOthers) {
    CSVector zero;
    EXPECT_FALSE(zero.Normalize());
    EXPECT_EQ(zero, CSVector(0, 0, 0));
    CSVector v(3, 0, 4);
    // The length is 5, so the components become 3/5 and 4/5.
    EXPECT_TRUE(v.Normalize());
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    CVector d;
    EXPECT_FALSE(d.Normalize());
    EXPECT_EQ(d, CVector(0, 0, 0));
    CVector2D d2(0, 0);
    EXPECT_FALSE(d2.Normalize());
    CSVector2D f2(0, -2);
    EXPECT_TRUE(f2.Normalize());
    EXPECT_EQ(f2, CSVector2D(0, -1));
}

TEST(CVectorTest, CosAngleAndCrossNormaliseTheirInputs) {
    CSVector a(1, 0, 0), zero;
    EXPECT_EQ(a.CosAngle(zero), 0.0f);
    EXPECT_EQ(a, CSVector(1, 0, 0));

    CVector p(2, 0, 0), q(0, 3, 0), out(9, 9, 9);
    // Without scaling the product would be (0, 0, 6). The result of length 1 shows that p and q
    // were normalised first, and both keep their new values.
    p.Cross(q, out);
    EXPECT_EQ(out, CVector(0, 0, 1));
    EXPECT_EQ(p, CVector(1, 0, 0));
    EXPECT_EQ(q, CVector(0, 1, 0));

    CVector z, w(5, 0, 0);
    z.Cross(w, out);
    EXPECT_EQ(out, CVector(0, 0, 0));
    EXPECT_EQ(w, CVector(1, 0, 0)) << "the other vector is still normalised";

    CVector r(4, 0, 0), s(0, 0, 2);
    EXPECT_DOUBLE_EQ(r.CosAngle(s), 0.0);
    CVector u(1, 1, 0), t(2, 0, 0);
    // u becomes about (0.7071, 0.7071, 0) and t becomes (1, 0, 0), so their dot product is the
    // square root of one half.
    EXPECT_NEAR(u.CosAngle(t), std::sqrt(0.5), 1e-15);

    // The plain products keep their inputs.
    CVector a3(2, 0, 0), b3(0, 3, 0), c3;
    CVector::CrossProduct(a3, b3, c3);
    EXPECT_EQ(c3, CVector(0, 0, 6));
    // The z result needs the old x of a3 (2 * 3 = 6), so the components cannot be stored one by
    // one before all are computed.
    CVector::CrossProduct(a3, b3, a3);
    EXPECT_EQ(a3, CVector(0, 0, 6)) << "output may alias an input";
    CSVector fa(2, 0, 0), fb(0, 3, 0), fc;
    fa.Cross(fb, fc);
    EXPECT_EQ(fc, CSVector(0, 0, 6));
}

TEST(CVectorTest, BoundsAndClamp) {
    CSVector lo, hi;
    // The reset box is inside out, with the low corner above the high one, so the first point
    // added sets both corners.
    CSVector::ResetBounds(lo, hi);
    EXPECT_EQ(lo.x, 2e10f);
    EXPECT_EQ(hi.z, -2e10f);
    CSVector::ExtendBounds(CSVector(1, 5, -2), lo, hi);
    CSVector::ExtendBounds(CSVector(3, -1, 0), lo, hi);
    EXPECT_EQ(lo, CSVector(1, -1, -2));
    EXPECT_EQ(hi, CSVector(3, 5, 0));

    CVector dlo, dhi;
    CVector::ResetBounds(dlo, dhi);
    CVector(1, 5, -2).ExtendBoundsWith(dlo, dhi);
    CVector::ExtendBounds(CVector(3, -1, 0), dlo, dhi);
    EXPECT_EQ(dlo, CVector(1, -1, -2));
    EXPECT_EQ(dhi, CVector(3, 5, 0));

    CSVector c(-0.5f, 0.5f, 2);
    c.Clamp(0, 1);
    EXPECT_EQ(c, CSVector(0, 0.5f, 1));
    CVector cd(-0.5, 0.5, 2);
    cd.Clamp(0, 1);
    EXPECT_EQ(cd, CVector(0, 0.5, 1));
}

TEST(CVectorTest, DiffersFromUsesTheSinglePrecisionTolerance) {
    const CVector a(1, 2, 3);
    EXPECT_FALSE(a.DiffersFrom(CVector(1, 2, 3.000005)));
    EXPECT_TRUE(a.DiffersFrom(CVector(1, 2, 3.00002)));
    EXPECT_TRUE(a.DiffersFrom(CVector(0.99998, 2, 3)));
}

TEST(CVectorTest, DifferencesDistancesAndScaledAdds) {
    CVector out;
    // The direction is argument minus object: (2, 4, 0) times 0.5.
    CVector(1, 1, 1).ScaledDifference(CVector(3, 5, 1), 0.5, out);
    EXPECT_EQ(out, CVector(1, 2, 0));
    EXPECT_DOUBLE_EQ(CVector(1, 1, 1).Distance(CVector(4, 5, 1)), 5.0);
    CVector acc(1, 1, 1);
    acc.AddScaled(CVector(2, 0, -2), 0.5f);
    EXPECT_EQ(acc, CVector(2, 1, 0));

    // The factor is rounded to float before use.
    CSVector fo;
    CSVector(0, 0, 0).ScaledDifference(CSVector(1, 0, 0), 0.1, fo);
    EXPECT_EQ(fo.x, float(double(0.1f)));

    CSVector2D d2;
    // Here the direction is object minus argument, the reverse of ScaledDifference: (1 - 4, 1 +
    // 3).
    CSVector2D(1, 1).Difference(CSVector2D(4, -3), d2);
    EXPECT_EQ(d2, CSVector2D(-3, 4));
    EXPECT_FLOAT_EQ(d2.Length(), 5.0f);
    EXPECT_DOUBLE_EQ(CVector2D(1, 1).Distance(CVector2D(4, 5)), 5.0);
    CSVector2D s;
    s.AddShorts(3, -4);
    EXPECT_FLOAT_EQ(s.Length(), 5.0f);
}

TEST(CVectorTest, MaxComponentPrefersZThenYOnTies) {
    struct Case {
        CSVector v;
        int index;
        float value;
    } cases[] = {
        {{1, -3, 2}, 1, 3}, {{-4, 1, 2}, 0, 4}, {{2, 2, 2}, 2, 2}, {{3, -3, 1}, 1, 3}, {{0, 0, 0}, 2, 0},
    };
    // Components compare by magnitude and the magnitude is returned, so -3 beats 2 and yields 3.
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(c.v.GetMaxComponent(index), c.value);
        EXPECT_EQ(index, c.index);
    }
    EXPECT_TRUE(CSVector(1, 2, 3).IsNear(CSVector(1.0009f, 2, 2.9995f)));
    EXPECT_FALSE(CSVector(1, 2, 3).IsNear(CSVector(1.0015f, 2, 3)));
}

TEST(CVectorTest, CopiesFromRecordsAndScales) {
    struct Record {
        double x, y, z, w;
    } r{1, 2, 3, 4};
    CVector v;
    // Only the first three values are taken; w is ignored.
    v.CopyFromRecord(r);
    EXPECT_EQ(v, CVector(1, 2, 3));
    const double raw[3] = {4, 5, 6};
    v.CopyFromRecord(raw);
    EXPECT_EQ(v, CVector(4, 5, 6));
    v.CopyFrom(v);
    EXPECT_EQ(v, CVector(4, 5, 6));
    CVector s;
    s.SetScaled(v, -0.5);
    EXPECT_EQ(s, CVector(-2, -2.5, -3));
}

TEST(CVectorTest, FormatPrintsThreeDecimals) {
    EXPECT_EQ(CVector(1, -2.5, 1.0 / 3).Format(), "(1.000, -2.500, 0.333)\n");
}
