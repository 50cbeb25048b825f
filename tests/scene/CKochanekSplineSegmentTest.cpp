/*
 * Checks a cubic curve segment that runs from the second of four control points to the third, with
 * four weights shaping its end tangents. Init sets the weights before a SetGeometry call supplies
 * points of one to four channels, and evaluation follows. A point can be asked for by raw
 * parameter, by share of the arc length, or by share of the first channel's net change. The
 * expected values come from working the Hermite form by hand.
 */
#include "scene/CKochanekSplineSegment.h"

#include <gtest/gtest.h>

#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"

namespace {

CKochanekSplineSegment Segment1(double w, double p0, double p1, double p2, double p3) {
    CKochanekSplineSegment s;
    s.Init(w, w, w, w);
    s.SetGeometry1(p0, p1, p2, p3);
    return s;
}

} // namespace

TEST(CKochanekSplineSegment, HalfWeightsGiveTheCatmullRomSegment) {
    // Tangents 0.5 * (P2 - P0) = 1 and 0.5 * (P3 - P1) = 4.5; the Hermite blend at s = 0.5.
    CKochanekSplineSegment s = Segment1(0.5, 0.0, 1.0, 2.0, 10.0);
    EXPECT_NEAR(s.Evaluate(0.5)[0], 0.5 * 1 + 0.125 * 1 + 0.5 * 2 - 0.125 * 4.5, 1e-12);
    EXPECT_NEAR(s.Evaluate(0.25)[0], 0.84375 * 1 + 0.140625 * 1 + 0.15625 * 2 - 0.046875 * 4.5, 1e-12);
}

TEST(CKochanekSplineSegment, EndsAreTheInnerPointsForAnyWeights) {
    // The last two rows go below 0 and above 1, so the ends must hold without the weights being a
    // sensible blend.
    const double weights[][4] = {{0, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5}, {1.5, -0.25, 0.75, 2}, {-1, 3, 0.1, 0}};
    for (const auto& w : weights) {
        CKochanekSplineSegment s;
        s.Init(w[0], w[1], w[2], w[3]);
        s.SetGeometry3(CVector(-4, 2, 9), CVector(1, 2, 3), CVector(7, -5, 0.5), CVector(0, 0, 11));
        const auto a = s.Evaluate(0.0);
        const auto b = s.Evaluate(1.0);
        EXPECT_NEAR(a[0], 1, 1e-12);
        EXPECT_NEAR(a[1], 2, 1e-12);
        EXPECT_NEAR(a[2], 3, 1e-12);
        EXPECT_NEAR(b[0], 7, 1e-12);
        EXPECT_NEAR(b[1], -5, 1e-12);
        EXPECT_NEAR(b[2], 0.5, 1e-12);
        // Three-channel geometry leaves the fourth channel exactly zero.
        EXPECT_EQ(a[3], 0.0);
    }
}

TEST(CKochanekSplineSegment, ZeroWeightsFlattenTheTangents) {
    CKochanekSplineSegment s = Segment1(0.0, 0.0, 1.0, 2.0, 10.0);
    EXPECT_NEAR(s.Evaluate(0.5)[0], 1.5, 1e-12);
    // No slope at either end.
    EXPECT_NEAR((s.Evaluate(1e-4)[0] - 1.0) / 1e-4, 0.0, 1e-3);
    // With flat ends the curve leaves its end by about 3h² for a step h, so this quotient is near
    // 3e-4, within the tolerance of 1e-3.
    EXPECT_NEAR((2.0 - s.Evaluate(1 - 1e-4)[0]) / 1e-4, 0.0, 1e-3);
}

TEST(CKochanekSplineSegment, BasisIsTheTableOfWeights) {
    CKochanekSplineSegment s;
    s.Init(0.25, 0.5, 0.75, 1.0);
    const CMatrix m = s.GetBasis();
    // Rows hold the factors of s³, s², s and 1, columns those of P0 to P3. The third row is the
    // start tangent, 0.25 * (P1 - P0) + 0.5 * (P2 - P1). The first three rows each sum to zero.
    const double expected[4][4] = {{-0.25, 0.25 - 0.5 + 2 - 0.75, 0.5 - 2 + 0.75 - 1, 1},
                                   {0.5, 0.75 - 2 * (0.25 - 0.5) - 3, 3 - 1 - (0.75 - 1), -1},
                                   {-0.25, -0.25, 0.5, 0},
                                   {0, 1, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

TEST(CKochanekSplineSegment, ArcLengthParameter) {
    // Slow at both ends: x(0.25) is 2.03125, but a quarter of the way along is x = 2.5.
    CKochanekSplineSegment s = Segment1(0.5, 0.0, 0.0, 10.0, 10.0);
    EXPECT_NEAR(s.GetLength(), 10.0, 1e-9);
    // Both tangents are 5, so x = 5s + 15s² - 10s³, which gives 1.25 + 0.9375 - 0.15625 here.
    EXPECT_NEAR(s.Evaluate(0.25)[0], 2.03125, 1e-12);
    EXPECT_NEAR(s.EvaluateAtLength(0.25)[0], 2.5, 1e-9);
    EXPECT_EQ(s.EvaluateAtLength(0.0)[0], 0.0);
    EXPECT_NEAR(s.EvaluateAtLength(1.0)[0], 10.0, 1e-9);
    EXPECT_NEAR(s.EvaluateAtLength(7.0)[0], 10.0, 1e-12); // beyond the end: the end point

    // A segment of no length answers with its end, which is also its start.
    CKochanekSplineSegment point = Segment1(0.5, 3.0, 3.0, 3.0, 3.0);
    EXPECT_EQ(point.GetLength(), 0.0);
    EXPECT_EQ(point.EvaluateAtLength(0.5)[0], 3.0);
}

TEST(CKochanekSplineSegment, ChangeOfTheFirstChannel) {
    CKochanekSplineSegment s;
    s.Init(0.5, 0.5, 0.5, 0.5);
    // Channel one falls from 5 to 1; channel two rises alongside.
    s.SetGeometry2(CVector2D(5, 0), CVector2D(5, 0), CVector2D(1, 8), CVector2D(1, 8));
    EXPECT_NEAR(s.GetNetChange1(), -4.0, 1e-12);
    // Half of the change of -4 puts channel one at 3; by symmetry that happens at s = 0.5, where
    // channel two is 4.
    const auto half = s.EvaluateAtChange1(0.5);
    EXPECT_NEAR(half[0], 3.0, 1e-9);
    EXPECT_NEAR(half[1], 4.0, 1e-9);
    EXPECT_EQ(s.EvaluateAtChange1(0.0)[0], 5.0);
    // A first channel that does not move gives the end point.
    CKochanekSplineSegment flat;
    flat.Init(0.5, 0.5, 0.5, 0.5);
    flat.SetGeometry2(CVector2D(2, 0), CVector2D(2, 0), CVector2D(2, 6), CVector2D(2, 6));
    EXPECT_EQ(flat.EvaluateAtChange1(0.5)[1], 6.0);
}

TEST(CKochanekSplineSegment, QuaternionChannelsAreScalarThenVector) {
    CKochanekSplineSegment s;
    s.Init(0.5, 0.5, 0.5, 0.5);
    CQuaternion q(0.5, 1.0, 2.0, 3.0);
    q.multiplier = 7.0; // not a channel
    // Four equal points make a constant curve, so each channel must come back unchanged at an
    // arbitrary parameter.
    s.SetGeometry4(q, q, q, q);
    const auto p = s.Evaluate(0.4);
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 2.0, 1e-12);
    EXPECT_NEAR(p[3], 3.0, 1e-12);
}
