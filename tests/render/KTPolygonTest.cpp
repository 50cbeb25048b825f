/*
 * Checks a polygon's arithmetic against small scenes whose answers can be worked out by hand:
 * plane and normals, signed area, style resolution, and colour levels. Polygons name their
 * vertices by index, so a Scene loads its points first and then makes polygons from its engine.
 * Setup calls write their results into fields of the polygon, and the tests read those fields
 * directly. Pieces made from a parent polygon are tested beside it, because they take styles,
 * material and normals from that parent.
 */
#include "render/KTPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movie/KTVectorStyles.h"
#include "render/KTPolmo.h"

namespace {

// An engine holding the given points both as projected vertices and as camera-space positions.
struct Scene {
    KTPolmo engine;
    explicit Scene(const std::vector<CVector>& points) {
        engine.Reset();
        engine.AddVertices(points.data(), int(points.size()));
        for (const CVector& p : points)
            engine.GetCameraVertices().Add(p);
    }
    // The ring order a, b, c matters: the winding flag and the sign of the area follow from it.
    // The corners get no normal index, so a polygon made here is flat.
    KTPolygon* Triangle(int a, int b, int c, uint32_t colour = 0xFFFFFFFF) {
        KTPolygon* p = engine.NewPolygon();
        p->AddVertex(a, colour);
        p->AddVertex(b, colour);
        p->AddVertex(c, colour);
        return p;
    }
};

// Compares component by component; the default tolerance leaves room for rounding only.
void ExpectNear(const CVector& a, const CVector& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

// The sign is ignored and the largest magnitude wins: (-3, 2, 2.5) gives axis 0. On a tie the
// later axis is taken, so (1, 0, -1) gives 2 and (1, 1, 0) gives 1.
TEST(KTPolygonTest, DominantAxisBreaksTiesTowardsYThenZ) {
    struct Case {
        CVector n;
        int axis;
    } cases[] = {{{1, 0, 0}, 0},  {{0, -1, 0}, 1}, {{0, 0, 1}, 2}, {{1, 1, 0}, 1},
                 {{1, 0, -1}, 2}, {{0, 1, 1}, 2},  {{1, 1, 1}, 2}, {{-3, 2, 2.5}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DominantAxis(c.n), c.axis) << c.n.x << c.n.y << c.n.z;
}

TEST(KTPolygonTest, SetupPlaneGivesPlaneWindingAndNormals) {
    Scene s({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {5, 5, 5}});
    CVectorArray& pos = s.engine.GetCameraVertices();
    CVectorArray& normals = s.engine.GetNormals();
    normals.Add(CVector(0, 0, 1));
    normals.Add(CVector(0, 0.6, 0.8));

    KTPolygon* flat = s.Triangle(0, 1, 2);
    ASSERT_TRUE(flat->SetupPlane(pos, normals));
    ExpectNear(flat->m_normal, CVector(0, 0, 1));
    EXPECT_EQ(flat->m_planeD, 0.0);
    EXPECT_EQ(flat->m_dominantAxis, 2);
    // A = V1 - V0 = (2, 0), B = V1 - V2 = (2, -2): 2 * -2 - 0 < 0, no winding flag.
    EXPECT_FALSE(flat->m_flags & KTPolygon::kWinding);
    EXPECT_FALSE(flat->m_flags & KTPolygon::kSmooth);
    // Compares addresses, not values: a corner without its own normal points at the polygon's
    // normal.
    EXPECT_EQ(flat->m_n[0], &flat->m_normal);

    // The same corners in reverse: A = (0, 2), B = (-2, 2), and 0 * 2 - 2 * -2 = 4 > 0 sets the
    // winding flag.
    KTPolygon* other = s.Triangle(0, 2, 1);
    ASSERT_TRUE(other->SetupPlane(pos, normals));
    ExpectNear(other->m_normal, CVector(0, 0, -1));
    EXPECT_TRUE(other->m_flags & KTPolygon::kWinding);

    // Vertex normals on all three corners make it smooth.
    KTPolygon* smooth = s.engine.NewPolygon();
    // The middle argument is the normal index. Only corner 1 takes the tilted normal, so a blend
    // can be told from a constant.
    smooth->AddVertex(0, 0, 0xFFFFFFFF);
    smooth->AddVertex(1, 1, 0xFFFFFFFF);
    smooth->AddVertex(2, 0, 0xFFFFFFFF);
    ASSERT_TRUE(smooth->SetupPlane(pos, normals));
    EXPECT_TRUE(smooth->m_flags & KTPolygon::kSmooth);
    // The corner points into the caller's array and holds no copy, so the array has to stay in
    // place while the polygon is in use.
    EXPECT_EQ(smooth->m_n[1], &normals[1]);
    // The edge weight is 0 at V0 and 1 on the line V1-V2.
    EXPECT_NEAR(smooth->m_edgeWeight.Dot(pos[1] - pos[0]), 1.0, 1e-12);
    // (1, 1, 0) is the midpoint of V1-V2. An in-plane weight vector of (0.5, 0.5) gives 1 here and
    // at V1 alike.
    EXPECT_NEAR(smooth->m_edgeWeight.Dot(CVector(1, 1, 0) - pos[0]), 1.0, 1e-12);
    CVector out;
    smooth->InterpolateNormal(pos[0], out);
    ExpectNear(out, normals[0]);
    // The edge weight is 1 at this point, so V0's normal has no share. The expected blend (0,
    // 0.45, 0.85) is shorter than 1: the result is not scaled back to unit length.
    smooth->InterpolateNormal(CVector(1.5, 0.5, 0), out); // a quarter of the way from V1 to V2
    ExpectNear(out, normals[1] * 0.75 + normals[0] * 0.25);
    // A piece hands the call to its root.
    KTPolygon piece;
    piece.InitFromParent(smooth);
    piece.InterpolateNormal(CVector(1.5, 0.5, 0), out);
    ExpectNear(out, normals[1] * 0.75 + normals[0] * 0.25);

    // Failures: two equal vertex indices (no flag), a ring of two (flag), an unknown vertex.
    KTPolygon* twice = s.Triangle(0, 1, 1);
    // The return value has to be tested here, since this failure leaves kSkip clear.
    EXPECT_FALSE(twice->SetupPlane(pos, normals));
    EXPECT_FALSE(twice->m_flags & KTPolygon::kSkip);
    KTPolygon* two = s.engine.NewPolygon();
    two->AddVertex(0, 0xFFFFFFFF);
    two->AddVertex(1, 0xFFFFFFFF);
    EXPECT_FALSE(two->SetupPlane(pos, normals));
    EXPECT_TRUE(two->m_flags & KTPolygon::kSkip);
    KTPolygon* unknown = s.Triangle(0, 1, 99);
    EXPECT_FALSE(unknown->SetupPlane(pos, normals));
    EXPECT_TRUE(unknown->m_flags & KTPolygon::kSkip);

    CVector extent, minimum;
    // The corners span 0 to 5 on each axis. GetBounds writes the extent first and the minimum
    // second.
    KTPolygon* skew = s.Triangle(1, 2, 4);
    ASSERT_TRUE(skew->SetupPlane(pos, normals));
    skew->GetBounds(extent, minimum);
    ExpectNear(minimum, CVector(0, 0, 0));
    ExpectNear(extent, CVector(5, 5, 5));
}

TEST(KTPolygonTest, AreaNormalAndSplitPieces) {
    Scene s({{0, 0, 0.5}, {4, 0, 0.5}, {0, 3, 0.5}, {8, 0, 0.5}});
    KTPolygon* p = s.Triangle(0, 1, 2);
    // Twice the signed area, positive for a ring turning clockwise on the screen (y downwards).
    EXPECT_DOUBLE_EQ(p->ComputeArea(), 12.0);
    EXPECT_TRUE(p->m_flags & KTPolygon::kPositiveArea);
    // ComputeArea also records the shortest side, here out of 4, 5 and 3.
    EXPECT_DOUBLE_EQ(p->m_shortestEdge, 3.0);
    KTPolygon* q = s.Triangle(0, 2, 1);
    EXPECT_DOUBLE_EQ(q->ComputeArea(), -12.0);
    EXPECT_FALSE(q->m_flags & KTPolygon::kPositiveArea);
    CVector n;
    // For q this is (0, -3, 0) x (4, -3, 0) = (0, 0, 12), scaled to unit length.
    q->ComputeNormal(n); // (P0 - P1) x (P2 - P1)
    ExpectNear(n, CVector(0, 0, 1));
    p->ComputeNormal(n);
    ExpectNear(n, CVector(0, 0, -1));
    KTPolygon* line = s.Triangle(0, 1, 3);
    // Set by hand to show that ComputeArea clears a stale flag; an area of zero does not count as
    // positive.
    line->m_flags |= KTPolygon::kPositiveArea;
    EXPECT_EQ(line->ComputeArea(), 0.0);
    EXPECT_FALSE(line->m_flags & KTPolygon::kPositiveArea);

    CVectorArray& normals = s.engine.GetNormals();
    normals.Add(CVector(1, 0, 0));
    p->m_material = 4;
    p->SetStyles(-2);
    ASSERT_TRUE(p->SetupPlane(s.engine.GetCameraVertices(), normals));
    KTPolygon* piece = s.engine.NewPolygon();
    piece->InitFromParent(p);
    EXPECT_EQ(piece->m_material, 4);
    EXPECT_EQ(piece->GetStyleSlot(), -2);
    piece->AddVertex(0, 0, 0xFFFFFFFF);
    piece->AddVertex(1, 0, 0xFFFFFFFF);
    EXPECT_FALSE(piece->SetupFromParent(normals));
    // Index -1 means no normal. One such corner is enough to make corner 0 fall back to the
    // polygon's normal, although it names normal 0.
    piece->AddVertex(2, -1, 0xFFFFFFFF);
    EXPECT_TRUE(piece->SetupFromParent(normals));
    EXPECT_EQ(piece->m_n[0], &piece->m_normal); // one corner without a normal
    ExpectNear(piece->m_normal, p->m_normal);
    EXPECT_EQ(piece->GetRoot(), p);
}

TEST(KTPolygonTest, ResolveStylesSetsRegionFillOutlineIdAndFlatColour) {
    struct Case {
        int fillMode, edgeMode; // -1 none
        bool regionFill, outline, flat;
    } cases[] = {
        {0, -1, true, false, false}, {1, 1, true, true, false},  {2, -1, true, false, true},
        {3, 1, true, true, true},    {4, 1, false, false, true}, {5, -1, true, false, false},
        {6, 1, false, false, false}, {-1, 1, true, true, false}, {8, 0, false, false, false},
    };
    // In this table an outline needs both edge mode 1 and a region fill: fill modes 4 and 6 have
    // the edge mode but get no outline.
    for (const auto& c : cases) {
        Scene s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        KTVectorStyles styles;
        styles.SetFillMode(c.fillMode);
        styles.SetEdgeMode(c.edgeMode);
        const int slot = s.engine.AddStyles(styles);
        ASSERT_GE(slot, 0) << c.fillMode;
        // Takes index 0, so that the polygon under test has index 1 and its outline id differs
        // from its index.
        KTPolygon* first = s.Triangle(0, 1, 2, 0x00000000);
        KTPolygon* p = s.engine.NewPolygon();
        p->AddVertex(0, 0x102030FFu);
        p->AddVertex(1, 0x203040FFu);
        p->AddVertex(2, 0x304051FFu);
        p->SetStyles(slot);
        p->ResolveStyles();
        EXPECT_EQ(p->GetStyles(), s.engine.GetStyles(slot));
        EXPECT_EQ(bool(p->m_flags & KTPolygon::kRegionFill), c.regionFill) << c.fillMode;
        // Zero means no outline, which is why the id is the index plus one.
        EXPECT_EQ(p->m_outlineId, c.outline ? p->m_index + 1 : 0) << c.fillMode;
        // The flat colour is the truncated mean per channel: 0x30, 0x40 and 0x51 average 64.33,
        // which becomes 0x40.
        EXPECT_EQ(p->m_flatColour, c.flat ? 0x203040FFu : 0u) << c.fillMode;
        EXPECT_FALSE(p->m_flags & KTPolygon::kSkip);
        EXPECT_EQ(p->m_index, 1);
        // A piece of a polygon takes its root's styles; without styles a polygon is skipped.
        KTPolygon piece;
        piece.InitFromParent(p);
        piece.ResolveStyles();
        EXPECT_EQ(piece.GetRootStyles(), p->GetStyles());
        first->SetStyles(-1);
        first->ResolveStyles();
        EXPECT_TRUE(first->m_flags & KTPolygon::kSkip);
        EXPECT_EQ(first->m_outlineId, 0);
    }
}

TEST(KTPolygonTest, ColourMagnitudesLevelsAndAccumulation) {
    Scene s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    KTPolygon* p = s.engine.NewPolygon();
    // A magnitude is a sum of squared channels with no root taken: 0x0A is 10, giving 100.
    p->AddVertex(0, 0x0A000000u);                      // magnitude 100
    p->AddVertex(1, 0x00140000u);                      // 400
    p->AddVertex(2, 0x00001E00u);                      // 900
    EXPECT_TRUE(p->m_flags & KTPolygon::kTranslucent); // alpha 0
    EXPECT_TRUE(s.engine.flags & KTPolmo::kHasTranslucent);
    int32_t lo, hi;
    p->GetMagnitudeRange(lo, hi);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 900);
    EXPECT_EQ(p->m_ring.m_magnitudes[1], 400);
    const int32_t thresholds[] = {150, 400, 800};
    // Each magnitude is overwritten by the index of the first threshold it does not exceed, so 400
    // against 400 gives level 1. The range has to be read before this call.
    p->AssignLevels(3, thresholds, true);
    EXPECT_EQ(p->m_ring.m_magnitudes[0], 0);
    EXPECT_EQ(p->m_ring.m_magnitudes[1], 1);
    EXPECT_EQ(p->m_ring.m_magnitudes[2], 900); // above every threshold: unchanged
    p->m_ring.m_magnitudes[2] = 3;
    p->m_groupId = 0;
    // Levels 0, 1, 3 around the ring; level 2 lies between vertex 2 (3) and its neighbours 0 and 1.
    float acc[4] = {0, 0, 0, 0};
    // The return value counts the contributions, and their colours are summed, not averaged. Edges
    // that merely end at vertex 1 add nothing more.
    EXPECT_EQ(p->AccumulateLevelColour(1, acc), 2); // vertex 1 itself, and the edge 2 -> 0 crosses 1
    // Edge 2 -> 0: level 3 to 0, at 1: c2 - (c2 - c0) * (3 - 1) / 3 per channel.
    EXPECT_FLOAT_EQ(acc[0], 0 - (0 - 10) * 2 / 3 + 0);
    EXPECT_FLOAT_EQ(acc[1], 20.0f);
    EXPECT_FLOAT_EQ(acc[2], float(30 - (30 - 0) * 2 / 3));
    float none[4] = {0, 0, 0, 0};
    EXPECT_EQ(p->AccumulateLevelColour(7, none), 0);
    EXPECT_EQ(none[0], 0.0f);
    p->m_groupId = 10;
    EXPECT_EQ(p->AccumulateLevelColour(11, none), 2); // levels count with the group id

    // The flat form adds the flat colour's level to the group id and clears the slots.
    p->SetVertexColours(0x14000000u); // 400
    p->ComputeFlatColour();
    EXPECT_EQ(p->m_flatColour, 0x14000000u);
    EXPECT_EQ(p->GetFlatMagnitude(), 400);
    // The flat magnitude 400 falls in level 1, so group 5 becomes 6.
    p->m_groupId = 5;
    p->AssignLevels(3, thresholds, false);
    EXPECT_EQ(p->m_groupId, 6);
    EXPECT_EQ(p->m_ring.m_magnitudes[2], 0);
    KTPolygon q;
    q.m_groupId = 6;
    EXPECT_TRUE(p->SameGroup(q));
    // -1 means no group, so two ungrouped polygons do not match even though their ids are equal.
    q.m_groupId = p->m_groupId = -1;
    EXPECT_FALSE(p->SameGroup(q));
}
