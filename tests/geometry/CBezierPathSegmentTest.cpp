/*
 * Compares the cubic segment between two control points with reference values. Place converts
 * absolute handle ends into the unit direction and length a control point takes, and
 * SegmentFixture builds a segment from the four points of a Cubic. Expected values are worked out
 * by hand or come from the ArcLength helpers, which measure the same Cubic independently. The
 * tests call SetEndPoints again after changing a control point, before they read the segment.
 */
#include "geometry/CBezierPathSegment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "tests/support/ArcLength.h"

using kalvotest::Cubic;

namespace {

// A point at p whose out handle ends at out and in handle at in (mode 2 keeps them apart).
void Place(CBezierControlPoint& point, const CVector& p, const CVector& out, const CVector& in,
           int mode = 2) {
    KTUndoSuppressor suppress;
    point.SetPosition(p);
    point.SetTangentMode(mode);
    // A handle that ends on the point itself has no direction, so the zero vector stands in and
    // the length is 0. For p = (0, 0, 0) and out = (1, 1, 0) the direction is about (0.707, 0.707,
    // 0) and the length about 1.414.
    point.SetOutDirection(NormalizedOr(out - p, CVector()));
    point.SetOutLength((out - p).Length());
    point.SetInDirection(NormalizedOr(in - p, CVector()));
    point.SetInLength((in - p).Length());
}

// The segment is given the addresses of a and b, so a copied fixture would still refer to the
// original's points. Only a's out handle and b's in handle shape the curve; the outer two stay at
// zero length.
struct SegmentFixture {
    CBezierControlPoint a, b;
    CBezierPathSegment segment;
    explicit SegmentFixture(const Cubic& c) {
        Place(a, c.p0, c.p1, c.p0);
        Place(b, c.p3, c.p3, c.p2);
        segment.SetEndPoints(&a, &b);
    }
};

// Cubics of different kinds: straight with uneven handles, a gentle arc, an S, a loop, a cusp, 3D.
const Cubic kCubics[] = {
    {{0, 0, 0}, {0.2, 0, 0}, {2.9, 0, 0}, {3, 0, 0}}, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}},
    {{0, 0, 0}, {2, 3, 0}, {1, -3, 0}, {3, 0, 0}},    {{0, 0, 0}, {4, 3, 0}, {-1, 3, 0}, {3, 0, 0}},
    {{0, 0, 0}, {3, 2, 0}, {0, 2, 0}, {3, 0, 0}},     {{-1, 2, 0.5}, {0, 4, 2}, {3, -1, 1}, {5, 1, -2}},
};

} // namespace

TEST(CBezierPathSegment, PowerFormOfTheHandles) {
    CBezierControlPoint a, b;
    Place(a, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1);
    Place(b, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}, 1);
    CBezierPathSegment s;
    EXPECT_EQ(s.SetEndPoints(&a, &b), 0);
    // Row n holds the factor of t to the power n. With x values 0, 0, 3, 3 the square term is 3 *
    // (0 - 0 + 3) = 9 and the cubic term is 3 - 3 * 3 = -6, so t = 0.5 gives 9 / 4 - 6 / 8 = 1.5.
    const CMatrix c = s.GetCoefficients();
    EXPECT_EQ(CVector(c.m[2][0], c.m[2][1], c.m[2][2]), CVector(9, 0, 0));
    EXPECT_EQ(CVector(c.m[3][0], c.m[3][1], c.m[3][2]), CVector(-6, 0, 0));
    EXPECT_EQ(s.GetPoint(0.5), CVector(1.5, 0, 0));
    EXPECT_NEAR(s.GetLength(), 3, 1e-12);
    EXPECT_TRUE(s.IsStraight());

    Place(a, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, 0);
    Place(b, {3, 0, 0}, {3, 0, 0}, {2, 1, 0}, 0);
    s.SetEndPoints(&a, &b);
    EXPECT_NEAR((s.GetPoint(0.5) - CVector(1.5, 0.75, 0)).Length(), 0, 1e-12);
    EXPECT_FALSE(s.IsStraight());
    // The gap flag comes from the second point.
    {
        KTUndoSuppressor suppress;
        b.SetStartsSubPath(true);
    }
    s.SetEndPoints(&a, &b);
    EXPECT_TRUE(s.IsGap());
}

TEST(CBezierPathSegment, DefaultAndDegenerateSegments) {
    CBezierPathSegment empty;
    EXPECT_EQ(empty.GetPoint(0.5), CVector(1, 0.5, 0.25)); // identity coefficients
    // There is no first point to ask, so the answer is zero and not (1, 0, 0), which the identity
    // coefficients give at t = 0.
    EXPECT_EQ(empty.GetStartPoint(), CVector());
    EXPECT_FALSE(empty.IsStraight());

    CBezierControlPoint a, b;
    Place(a, {2, 2, 2}, {2, 2, 2}, {2, 2, 2});
    Place(b, {2, 2, 2}, {2, 2, 2}, {2, 2, 2});
    CBezierPathSegment s;
    s.SetEndPoints(&a, &b);
    // All control points coincide, so the length is 0. Each fraction, even one past the end, must
    // give the point itself and a zero tangent, with no division by that length.
    for (double f : {0.0, 0.3, 1.0, 2.0}) {
        EXPECT_EQ(s.GetPointAtFraction(f), CVector(2, 2, 2));
        EXPECT_EQ(s.GetTangentAtFraction(f), CVector());
    }
}

TEST(CBezierPathSegment, LengthAgainstGaussLegendre) {
    for (const Cubic& c : kCubics) {
        SegmentFixture f(c);
        const double exact = kalvotest::ArcLength(c);
        const double chords = f.segment.GetLength();
        // An inscribed polyline is never longer than the curve, and 50 chords come within 0.1 %.
        EXPECT_LE(chords, exact + 1e-12);
        EXPECT_NEAR(chords, exact, 1e-3 * exact) << c.p1.Format().GetString();
        for (int i = 0; i <= 10; ++i) {
            const double t = i / 10.0;
            EXPECT_NEAR((f.segment.GetPoint(t) - c.Point(t)).Length(), 0, 1e-12);
            // On the cusp cubic the derivative vanishes at t = 0.5, so there both sides must agree
            // on what normalizing such a vector gives.
            CVector d = c.Derivative(t);
            d.Normalize();
            EXPECT_NEAR((f.segment.GetTangent(t) - d).Length(), 0, 1e-9);
        }
    }
}

TEST(CBezierPathSegment, FractionWalksAgainstGaussLegendre) {
    for (const Cubic& c : kCubics) {
        SegmentFixture f(c);
        const double exact = kalvotest::ArcLength(c);
        EXPECT_EQ(f.segment.GetPointAtFraction(0), c.p0);
        EXPECT_NEAR((f.segment.GetPointAtFraction(1) - c.p3).Length(), 0, 1e-9);
        EXPECT_EQ(f.segment.GetTangentAtFraction(1), f.segment.GetTangent(1));
        for (int i = 1; i < 20; ++i) {
            const double fraction = i / 20.0;
            const double t = kalvotest::ParameterAtLengthFraction(c, fraction);
            // Within a fraction of one chord of the point a true arc-length walk reaches.
            EXPECT_NEAR((f.segment.GetPointAtFraction(fraction) - c.Point(t)).Length(), 0, 2e-3 * exact)
                << "fraction " << fraction;
            // The derivative's length is the speed, whose mean over t from 0 to 1 is the arc
            // length, so the condition below skips spots slower than a fifth of the average. A dot
            // product above 0.99 allows about 8 degrees of difference.
            CVector d = c.Derivative(t);
            const CVector tangent = f.segment.GetTangentAtFraction(fraction);
            // Away from a cusp (where the direction flips within a chord) the tangents agree.
            if (d.Length() > 0.2 * exact) {
                d.Normalize();
                EXPECT_GT(tangent.Dot(d), 0.99) << "fraction " << fraction;
            }
            const CVector swapped = f.segment.GetSwappedTangentAtFraction(fraction);
            EXPECT_NEAR(swapped.x, tangent.y, 1e-12);
            EXPECT_NEAR(swapped.y, tangent.x, 1e-12);
        }
    }
}

TEST(CBezierPathSegment, BinormalBoundsAndScreenRect) {
    // The cubics are picked by index, so the order of kCubics matters. At t = 0.5 the arc's first
    // derivative is (3, 0) and its second is (0, -6), and their cross product points along -z.
    SegmentFixture arc(kCubics[1]);
    EXPECT_NEAR((arc.segment.GetBinormal(0.5) - CVector(0, 0, -1)).Length(), 0, 1e-9); // turning clockwise
    EXPECT_NEAR((arc.segment.GetBinormal(1) - CVector(0, 0, -1)).Length(), 0, 1e-9);
    SegmentFixture straight(kCubics[0]);
    EXPECT_EQ(straight.segment.GetBinormal(0.5), CVector());
    EXPECT_TRUE(straight.segment.IsStraight());

    // The corners start inverted so that the first point replaces both. The top comes out at 0.75,
    // the peak of the curve, and not at the handles' height of 1.
    CVector lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    arc.segment.ExpandBounds(lo, hi);
    EXPECT_EQ(lo, CVector(0, 0, 0));
    EXPECT_NEAR(hi.y, 0.75, 1e-12);
    EXPECT_EQ(hi.x, 3.0);

    KTIntRect rect;
    arc.segment.GetScreenRect(rect);
    EXPECT_EQ(rect.xmin, 0); // int(-0.5) truncates to 0
    EXPECT_EQ(rect.ymin, 0);
    EXPECT_EQ(rect.xmax, 3);
    EXPECT_EQ(rect.ymax, 1);
    // Coordinates beyond the integer range are clamped, never converted unchecked.
    CBezierControlPoint far1, far2;
    // C++ leaves converting a NaN or an out-of-range double to int undefined, so the limits must
    // apply while the values are still doubles. The lower limit is -INT32_MAX, one above
    // INT32_MIN.
    Place(far1, {1e300, -1e300, 0}, {1e300, -1e300, 0}, {1e300, -1e300, 0});
    Place(far2, {std::nan(""), 0, 0}, {0, 0, 0}, {0, 0, 0});
    CBezierPathSegment s;
    s.SetEndPoints(&far1, &far2);
    s.GetScreenRect(rect);
    EXPECT_EQ(rect.xmax, INT32_MAX);
    EXPECT_EQ(rect.ymin, -INT32_MAX);
}
