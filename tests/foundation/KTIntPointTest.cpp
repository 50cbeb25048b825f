/*
 * Checks integer point and rectangle geometry against hand-computed results, with std::hypot as
 * the reference for random lengths. Angles and blend factors are 16.16 fixed point, so 90 degrees
 * is 90 * 0x10000, while coordinates and distances are plain integers. Several rectangle tests
 * reuse one object from step to step, so an expected value can depend on the calls above it. Two
 * special rectangles recur: the unset one, which a union ignores and an intersection passes on,
 * and the empty one.
 */
#include "foundation/KTIntRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
constexpr int32_t kOne = 0x10000;
}

TEST(KTIntPointTest, Lengths) {
    // The fast values equal the larger coordinate plus half the smaller, rounded up: (3, 4) gives
    // 4 + 2 = 6 and (300, 400) gives 400 + 150 = 550. Signs do not matter.
    struct Case {
        KTIntPoint p;
        int32_t exact, fast;
    } cases[] = {
        {{3, 4}, 5, 6},   {{0, 0}, 0, 0},         {{-7, 0}, 7, 7},
        {{-4, -3}, 5, 6}, {{300, 400}, 500, 550}, {{48, 64}, 80, 88},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.Length(), c.exact) << c.p.x << "," << c.p.y;
        EXPECT_EQ(c.p.FastLength(), c.fast) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(KTIntPoint(0, 0).FastDistance(KTIntPoint(3, 4)), 2);
    EXPECT_EQ(KTIntPoint(1, 1).Distance(KTIntPoint(4, 5)), 5);

    // Linear interpolation between table entries 1/64 apart stays within 3.1e-5 of the true length.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int32_t> d(-4000000, 4000000);
    for (int i = 0; i < 2000; ++i) {
        const KTIntPoint p(d(rng), d(rng));
        const double exact = std::hypot(double(p.x), double(p.y));
        // The extra 1 covers rounding to an integer, which outweighs the relative bound for short
        // vectors.
        ASSERT_NEAR(p.Length(), exact, exact * 3.1e-5 + 1) << p.x << "," << p.y;
    }
    // Large coordinates do not overflow the intermediate products.
    EXPECT_NEAR(KTIntPoint(1000000000, -1000000000).Length(), std::hypot(1e9, 1e9),
                std::hypot(1e9, 1e9) * 3.1e-5);
    EXPECT_EQ(KTIntPoint(INT32_MAX, 0).Length(), INT32_MAX);
}

TEST(KTIntPointTest, AnglesAndPolarOffsets) {
    // Angles grow from +x towards +y and are signed, so the third quadrant gives -135, not 225.
    EXPECT_EQ(KTIntPoint(0, 5).Angle(), 90 * kOne);
    EXPECT_EQ(KTIntPoint(-3, -3).Angle(), -135 * kOne);
    EXPECT_EQ(KTIntPoint(10, 10).AngleTo(KTIntPoint(20, 20)), 45 * kOne);
    EXPECT_EQ(KTIntPoint(10, 10).PolarOffset(100, 90 * kOne), KTIntPoint(10, 110));
    EXPECT_EQ(KTIntPoint::PolarVector(200, 30 * kOne), KTIntPoint(173, 100));
    EXPECT_EQ(KTIntPoint::PolarVector(200, 180 * kOne), KTIntPoint(-200, 0));
}

TEST(KTIntPointTest, FactorsAndShifts) {
    const KTIntPoint a(100, -40), b(0, 60);
    // The factor weighs the receiver, not the argument: 0 yields b and kOne yields a. At one half,
    // x is 0 + 100 / 2 = 50 and y is 60 - 100 / 2 = 10.
    EXPECT_EQ(a.Lerp(b, 0), b);
    EXPECT_EQ(a.Lerp(b, kOne), a);
    EXPECT_EQ(a.Lerp(b, kOne / 2), KTIntPoint(50, 10));

    KTIntPoint s(-3, 10);
    s.Scale(kOne / 2);
    EXPECT_EQ(s, KTIntPoint(-2, 5)) << "arithmetic shift of -1.5";

    KTIntPoint l(3, 4);
    l.SetLength(10);
    EXPECT_EQ(l, KTIntPoint(6, 8));
    KTIntPoint zero;
    // A zero vector has no direction to stretch, so it must stay zero.
    zero.SetLength(10);
    EXPECT_EQ(zero, KTIntPoint(0, 0));

    // Halves round upwards, so 1.5 becomes 2 and -1.5 becomes -1, unlike Scale, which takes -1.5
    // down to -2.
    EXPECT_EQ(KTIntPoint(3, -3).ShiftRightRound(1), KTIntPoint(2, -1));
    EXPECT_EQ(KTIntPoint(-5, 5).ShiftLeft(2), KTIntPoint(-20, 20));
}

TEST(KTIntPointTest, SegmentPointAndDistance) {
    // The result shares p's coordinate on the segment's longer axis and is not the perpendicular
    // foot: at y = 40 on the line to (16, 128), x is 40 * 16 / 128 = 5, whatever p.x is. Past an
    // end, that end is returned.
    struct Seg {
        KTIntPoint p, a, b, at;
    } segs[] = {
        {{50, 40}, {0, 0}, {16, 128}, {5, 40}},   // steep: follows y
        {{0, -5}, {10, 100}, {0, 0}, {0, 0}},     // below the lower end
        {{0, 200}, {0, 0}, {10, 100}, {10, 100}}, // above the upper end
        {{40, 99}, {0, 0}, {128, 16}, {40, 5}},   // shallow: follows x
        {{7, 7}, {3, 4}, {3, 4}, {3, 4}},         // a point segment
    };
    for (const auto& s : segs)
        EXPECT_EQ(s.p.SegmentPointAt(s.a, s.b), s.at) << s.p.x << "," << s.p.y;

    // Distances are cut to integers: (5, 5) lies sqrt(50) = 7.07 from (0, 10), giving 7, and the
    // clamped foot (10, 10) lies 90.55 from (100, 0), giving 90.
    struct Dist {
        KTIntPoint p, a, b, foot;
        int32_t distance;
    } dists[] = {
        {{0, 10}, {-10, -10}, {10, 10}, {5, 5}, 7}, // perpendicular foot
        {{100, 0}, {0, 0}, {10, 10}, {10, 10}, 90}, // foot beyond the end
        {{-50, 0}, {10, 10}, {0, 0}, {0, 0}, 50},   // ends given in either order
        {{50, 30}, {0, 0}, {100, 0}, {50, 0}, 30},  // horizontal
        {{50, 50}, {0, 0}, {1, 100}, {0, 50}, 50},  // nearly vertical: the segment point
    };
    for (const auto& d : dists) {
        // This marker matches no expected foot, so a call that leaves the output unwritten fails.
        KTIntPoint out(-99, -99);
        EXPECT_EQ(d.p.DistanceToSegment(d.a, d.b, out), d.distance) << d.p.x << "," << d.p.y;
        EXPECT_EQ(out, d.foot) << d.p.x << "," << d.p.y;
    }
    // A 3-4-5 slope: the foot (640, -480) and the distance 600, to the precision of 16.16 slopes.
    KTIntPoint out;
    EXPECT_NEAR(KTIntPoint(1000, 0).DistanceToSegment(KTIntPoint(0, 0), KTIntPoint(800, -600), out), 600, 2);
    EXPECT_NEAR(out.x, 640, 2);
    EXPECT_NEAR(out.y, -480, 2);
}

// Union returns true when its result is empty, but Intersect returns true when there is an
// overlap, so the two must not be read alike.
TEST(KTIntRectTest, UnsetUnionsAndIntersections) {
    KTIntRect r;
    EXPECT_FALSE(r.Union(KTIntRect::Unset(), KTIntRect(1, 2, 3, 4)));
    EXPECT_EQ(r, KTIntRect(1, 2, 3, 4));
    r.Union(KTIntRect(1, 2, 3, 4), KTIntRect::Unset());
    EXPECT_EQ(r, KTIntRect(1, 2, 3, 4));
    r.Union(KTIntRect(1, 2, 3, 4), KTIntRect(-5, 3, 2, 9));
    EXPECT_EQ(r, KTIntRect(-5, 2, 3, 9));
    EXPECT_TRUE(r.Union(KTIntRect(2, 2, 2, 2), KTIntRect(2, 2, 2, 2))) << "empty result";

    KTIntRect i(5, 5, 5, 5);
    EXPECT_FALSE(i.Intersect(KTIntRect(0, 0, 10, 10), KTIntRect(20, 20, 30, 30)));
    EXPECT_EQ(i, KTIntRect(0, 0, 0, 0));
    EXPECT_TRUE(i.Intersect(KTIntRect(0, 0, 10, 10), KTIntRect(5, -5, 15, 5)));
    EXPECT_EQ(i, KTIntRect(5, 0, 10, 5));
    EXPECT_FALSE(i.Intersect(KTIntRect(0, 0, 10, 10), KTIntRect(KTIntRect::kUnset, 0, 5, 5)));
    EXPECT_TRUE(i.IsUnset());

    KTIntRect acc = KTIntRect::Unset();
    // True means that the point started an unset rectangle; the later point only stretches it.
    EXPECT_TRUE(acc.IncludePoint(KTIntPoint(3, -2)));
    EXPECT_EQ(acc, KTIntRect(3, -2, 3, -2));
    EXPECT_FALSE(acc.IncludePoint(KTIntPoint(-1, 4)));
    EXPECT_EQ(acc, KTIntRect(-1, -2, 3, 4));

    KTIntRect v(5, 0, 1, 3);
    EXPECT_FALSE(v.Validate());
    EXPECT_EQ(v, KTIntRect(0, 0, 0, 0));
}

TEST(KTIntRectTest, IntersectsAndContainment) {
    const KTIntRect a(0, 0, 10, 10);
    // Both edges count as inside here and in PtInRect; PtInRectHalfOpen leaves out the right edge.
    EXPECT_TRUE(a.Intersects(KTIntRect(10, 10, 20, 20))) << "touching corners";
    EXPECT_FALSE(a.Intersects(KTIntRect(11, 0, 20, 10)));
    EXPECT_FALSE(a.Intersects(KTIntRect(0, -5, 10, -1)));
    EXPECT_FALSE(KTIntRect(3, 3, 3, 3).Intersects(a)) << "empty";
    EXPECT_FALSE(a.Intersects(KTIntRect::Unset()));

    EXPECT_TRUE(a.PtInRect(KTIntPoint(10, 0)));
    EXPECT_FALSE(a.PtInRectHalfOpen(KTIntPoint(10, 0)));
    EXPECT_TRUE(a.PtInRectHalfOpen(KTIntPoint(0, 9)));
    EXPECT_EQ(a.ClampPoint(KTIntPoint(-4, 14)), KTIntPoint(0, 10));
    EXPECT_EQ(a.DistanceToPoint(KTIntPoint(5, 10)), 0);
    EXPECT_EQ(a.DistanceToPoint(KTIntPoint(13, 14)), 5);
    EXPECT_EQ(a.DistanceToRect(KTIntRect(13, 14, 20, 20)), 5);
    EXPECT_EQ(a.DistanceToRect(KTIntRect(5, 20, 6, 30)), 10);
    EXPECT_EQ(a.DistanceToRect(KTIntRect(5, 5, 6, 6)), 0);
}

TEST(KTIntRectTest, EditsShiftsAndAnchors) {
    KTIntRect r;
    r.SetNormalized(10, -2, 4, 8);
    EXPECT_EQ(r, KTIntRect(4, -2, 10, 8));
    r.Inflate(1, 2);
    EXPECT_EQ(r, KTIntRect(3, -4, 11, 10));
    r.Deflate(KTIntPoint(1, 2));
    // Each side takes its own margin: (4, -2, 10, 8) becomes (4 - 1, -2 - 2, 10 + 3, 8 + 4).
    r.Inflate(KTIntRect(1, 2, 3, 4));
    EXPECT_EQ(r, KTIntRect(3, -4, 13, 12));
    r.Offset(-3, 4);
    EXPECT_EQ(r, KTIntRect(0, 0, 10, 16));
    KTIntRect rev(5, 6, 1, 2);
    rev.Normalize();
    EXPECT_EQ(rev, KTIntRect(1, 2, 5, 6));
    KTIntRect max;
    max.SetMaximum();
    EXPECT_EQ(max, KTIntRect(-0x400000, -0x400000, 0x3FFFFF, 0x3FFFFF));
    EXPECT_EQ(KTIntRect(0, 0, 3, 4).DiagonalLength(), 5);
    EXPECT_EQ(KTIntRect(1, 2, 4, 6).Size(), KTIntPoint(3, 4));

    EXPECT_EQ(KTIntRect(3, -3, 5, 7).ShiftRightRound(1), KTIntRect(2, -1, 3, 4));
    EXPECT_EQ(KTIntRect(1, 2, 3, 4).ShiftLeft(4), KTIntRect(16, 32, 48, 64));
    EXPECT_EQ(KTIntRect(7, 7, 7, 7).ShiftLeft(2), KTIntRect());
    EXPECT_TRUE(KTIntRect::Unset().ShiftRightRound(3).IsUnset());

    const KTIntRect a(0, 0, 10, 21);
    // Kinds 0 to 3 are corners, 4 to 7 edge midpoints and 8 the centre, where 21 / 2 is cut to 10.
    // An unknown kind also gives the centre.
    const KTIntPoint anchors[] = {{0, 21},  {10, 21}, {10, 0}, {0, 0}, {5, 21},
                                  {10, 10}, {5, 0},   {0, 10}, {5, 10}};
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(a.GetAnchorPoint(kind), anchors[kind]) << kind;
    EXPECT_EQ(a.GetAnchorPoint(-1), KTIntPoint(5, 10));
    const int opposite[] = {2, 3, 0, 1, 6, 7, 4, 5, 8};
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(a.GetOppositeAnchorPoint(kind), anchors[opposite[kind]]) << kind;
}
