/*
 * Checks the geometry helpers for line segments, planes and triangle texture coordinates against
 * values worked out by hand. Most segment tests walk a table of cases, so a new case is one more
 * row, and the row's name or point is printed on failure. The segment derives its direction and
 * normal from its two end points, and the distance tests rely on that normal for their sign. The
 * texture map is set up once from the corners and then queried per point.
 */
#include "render/KTLineSegment.h"
#include "render/KTPlaneEquation.h"
#include "render/KTTriangleUVMap.h"

#include <gtest/gtest.h>

#include <cmath>

// The normal is the direction turned a quarter left in the xy plane, so (0, 1) gives (-1, 0).
// Coincident ends leave both vectors zero.
TEST(KTLineSegment, DirectionNormalAndTag) {
    KTLineSegment s({1, 1, 0}, {1, 4, 0});
    EXPECT_EQ(s.m_direction, CVector(0, 1, 0));
    EXPECT_EQ(s.m_normal, CVector(-1, 0, 0));
    EXPECT_EQ(s.m_tag, 0u);
    EXPECT_FLOAT_EQ(s.Length(), 3.0f);
    KTLineSegment degenerate({2, 2, 2}, {2, 2, 2});
    EXPECT_EQ(degenerate.m_direction, CVector());
    EXPECT_EQ(degenerate.m_normal, CVector());
    s.m_tag = 7;
    KTLineSegment copy = s;
    EXPECT_EQ(copy.m_tag, 7u);
    copy.Clear();
    EXPECT_EQ(copy.m_end, CVector());
    EXPECT_EQ(copy.m_tag, 0u);
}

TEST(KTLineSegment, SignedDistanceBySide) {
    KTLineSegment s({0, 0, 0}, {4, 0, 0}); // normal (0, 1, 0)
    KTDoubleLineSegment d({0, 0, 0}, {4, 0, 0});
    struct Case {
        CVector p;
        double expected;
    } cases[] = {{{2, 0, 0}, 0},  {{7, 0, 0}, 0},       {{2, 3, 0}, 3}, {{2, -3, 0}, -3},
                 {{-1, 1, 0}, 1}, {{0.1, 0.3, 0}, 0.3}, {{0, 0, 0}, 0}};
    // Distance is measured to the endless line, so (7, 0, 0), beyond the end at x = 4, still gives
    // 0.
    for (const Case& c : cases) {
        EXPECT_NEAR(s.SignedDistance(c.p), c.expected, 1e-6) << c.p.Format().GetString();
        EXPECT_NEAR(d.SignedDistance(c.p), c.expected, 1e-12) << c.p.Format().GetString();
        EXPECT_NEAR(double(s.SignedDistance(c.p)), d.SignedDistance(c.p), 1e-6);
    }
    // The float form rounds, the double form does not.
    const CVector p(1.0 / 3.0, 1.0 / 7.0, 0);
    EXPECT_EQ(double(s.SignedDistance(p)), double(float(s.SignedDistance(p))));
    // The distance here is 1/7, which a float cannot hold exactly, so narrowing the double changes
    // it.
    EXPECT_NE(d.SignedDistance(p), double(float(d.SignedDistance(p))));
}

// In the expected flags the low digit places the crossing on the first segment (2 inside, 4 start,
// 8 end) and the next digit on the other (1 inside, 2 start, 4 end). Parallel lines give 256
// alone.
TEST(KTLineSegment, IntersectionFlags) {
    struct Case {
        const char* what;
        CVector a0, a1, b0, b1;
        uint32_t flags;
        double t;
    } cases[] = {
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 256, -1},
        {"end meets start", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 5, 0}, 0x28, 1},
        {"crossing inside both", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 0x12, 0.5},
        {"start meets end", {0, 0, 0}, {2, 0, 0}, {0, -3, 0}, {0, 0, 0}, 0x44, 0},
        {"lines cross beyond this", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0, 3},
        {"lines cross beyond the other", {0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {2, 3, 0}, 0, 0.5},
    };
    for (const Case& c : cases) {
        KTLineSegment a(c.a0, c.a1), b(c.b0, c.b1);
        CVector point;
        // 99 matches no row, so an output left unwritten fails. The fraction is expected even when
        // the flags are 0.
        double t = 99;
        EXPECT_EQ(a.ClassifyIntersection(b, point, t), c.flags) << c.what;
        EXPECT_NEAR(t, c.t, 1e-7) << c.what; // fractions divide by the float length
    }
    KTLineSegment a({0, 0, 0}, {4, 0, 0}), b({1, -1, 0}, {1, 1, 0});
    CVector point;
    double t;
    EXPECT_EQ(a.IntersectLines(b, point, t), 1u);
    EXPECT_EQ(point, CVector(1, 0, 0));
    EXPECT_DOUBLE_EQ(t, 0.25);
}

// The point 0.000001 past the start has a raw fraction of 5e-7, yet exactly 0 is expected to
// within 1e-9: near the start it snaps.
TEST(KTLineSegment, LocatePoint) {
    KTLineSegment s({1, 1, 0}, {3, 1, 0});
    struct Case {
        CVector p;
        uint32_t code;
        double t;
    } cases[] = {{{3, 1, 0}, 136, 1}, {{1.000001, 1, 0}, 132, 0}, {{2, 1, 0}, 130, 0.5}, {{4, 1, 0}, 0, -1},
                 {{2, 2, 0}, 0, -1},  {{1, 1, 0}, 0, -1},         {{0, 1, 0}, 0, -1}};
    for (const Case& c : cases) {
        double t = 99, tc = 99;
        EXPECT_EQ(s.LocatePoint(c.p, t), c.code) << c.p.Format().GetString();
        EXPECT_NEAR(t, c.t, 1e-9);
        EXPECT_EQ(s.LocateCollinearPoint(c.p, tc), c.code) << c.p.Format().GetString();
        EXPECT_NEAR(tc, c.t, 1e-9);
        EXPECT_EQ((c.code & 0x2) != 0, c.code == KTLineSegment::kInside);
    }
}

TEST(KTPlaneEquation, DefaultEvaluateNormalize) {
    KTPlaneEquation plane;
    EXPECT_EQ(plane.Evaluate({5, 6, 2}), 2.0);
    plane.Set(0, 3, 4, 10);
    // The normal's length is 5, and d is divided by it too: 10 becomes 2.
    plane.Normalize();
    EXPECT_DOUBLE_EQ(plane.b, 0.6);
    EXPECT_DOUBLE_EQ(plane.c, 0.8);
    EXPECT_DOUBLE_EQ(plane.d, 2.0);
    plane.Set(0, 0, 0, 5);
    // A zero normal has no length to divide by, so d stays 5.
    plane.Normalize();
    EXPECT_EQ(plane.d, 5.0);
}

TEST(KTTriangleUVMap, CornersAndInterior) {
    // Corners relative to the first one.
    const CVector corners[3] = {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}};
    const CSVector2D uv0(0.1f, 0.2f), uv1(0.9f, 0.3f), uv2(0.4f, 0.8f);
    KTTriangleUVMap map;
    map.Setup(corners);
    EXPECT_EQ(map.m_axis, 1); // P2 - P1 = (-3, 3, 0): x is not larger than y, y is larger than z
    auto expectUV = [&](const CVector& x, float u, float v) {
        CSVector2D uv = map.Map(x, corners, uv0, uv1, uv2);
        EXPECT_NEAR(uv.x, u, 1e-6) << x.Format().GetString();
        EXPECT_NEAR(uv.y, v, 1e-6) << x.Format().GetString();
    };
    expectUV(corners[0], uv0.x, uv0.y);
    expectUV(corners[1], uv1.x, uv1.y);
    expectUV(corners[2], uv2.x, uv2.y);
    // Barycentric reference at the centroid.
    const CVector centroid = (corners[0] + corners[1] + corners[2]) * (1.0 / 3.0);
    expectUV(centroid, (uv0.x + uv1.x + uv2.x) / 3, (uv0.y + uv1.y + uv2.y) / 3);
    // And at a point weighted 0.5, 0.2, 0.3.
    const CVector x = corners[1] * 0.2 + corners[2] * 0.3;
    // The first corner is the origin, so its weight of 0.5 adds nothing to x but still counts in
    // the expected coordinates.
    expectUV(x, 0.5f * uv0.x + 0.2f * uv1.x + 0.3f * uv2.x, 0.5f * uv0.y + 0.2f * uv1.y + 0.3f * uv2.y);
}
