/*
 * Checks the contours an extrusion is built from: their direction, normals, point lookup,
 * separation of coinciding points, and sorting into shapes and holes. Single contours are
 * flattened from a ring of points into a vertex array; whole outlines go through a builder, which
 * flattens them and then classifies them. Classification gives each contour a nesting depth and a
 * crossing mark and turns it to the direction these call for. Its results are also compared with a
 * plain reference that tests points against whole contours.
 */
#include <gtest/gtest.h>

#include "ExtrusionTestSupport.h"
#include "geometry/CExtrusionOutline.h"
#include "geometry/CExtrusionPath.h"

using namespace extrusiontest;

namespace {

// A contour over its own array of the given points.
struct Contour {
    // The path works on this array through a pointer, so the array is declared first and outlives
    // it. For the same reason a Contour must not be copied: the copy's path would still refer to
    // the array of the original.
    KTPathVertexArray vertices;
    CExtrusionPath path;
    explicit Contour(const Ring& ring) {
        PolygonPath polygon(ring);
        path.SetVertexArray(&vertices);
        path.FlattenPath(&polygon, 3);
    }
};

} // namespace

TEST(CExtrusionPath, OrientationReversalAndNavigation) {
    Contour c(Square(0, 0, 1, 1)); // (0,0) -> (0,1) -> (1,1) -> (1,0)
    ASSERT_EQ(c.path.GetCount(), 4);
    c.path.UpdateOrientation();
    EXPECT_TRUE(c.path.IsClockwise());
    // Left-hand edge normals point out of the square.
    EXPECT_EQ(c.path.GetEdge(0).m_normal, CVector(-1, 0, 0));
    EXPECT_EQ(c.path.GetEdge(1).m_normal, CVector(0, 1, 0));
    c.path.Reverse();
    // Reverse flips the flag itself; the orientation is then worked out anew from the points and
    // has to agree.
    EXPECT_FALSE(c.path.IsClockwise());
    c.path.UpdateOrientation();
    EXPECT_FALSE(c.path.IsClockwise());
    EXPECT_EQ(c.path.GetPoint(0), CSVector(1, 0, 0));

    // The indices wrap round within the contour, 3 to 0 and 0 to 3, but an index outside it is not
    // wrapped and gives -1. The accessors treat such an index gently: reads give a default point
    // or vertex, writes answer false, and an output argument keeps its value.
    EXPECT_EQ(c.path.NextIndex(3), 0);
    EXPECT_EQ(c.path.NextIndex(4), -1);
    EXPECT_EQ(c.path.PrevIndex(0), 3);
    EXPECT_EQ(c.path.PrevIndex(-1), -1);
    EXPECT_EQ(c.path.GetPoint(-1), CSVector());
    EXPECT_EQ(c.path.GetNextVertex(7).GetFlags(), 0u);
    EXPECT_FALSE(c.path.SetPoint(4, CSVector(9, 9, 9)));
    CSVector untouched(5, 5, 5);
    c.path.GetNextPoint(4, untouched);
    EXPECT_EQ(untouched, CSVector(5, 5, 5));

    Contour empty(Ring{});
    empty.path.UpdateOrientation();
    // A contour without points counts as clockwise.
    EXPECT_TRUE(empty.path.IsClockwise());
    EXPECT_EQ(empty.path.GetCount(), 0);
}

TEST(CExtrusionPath, ContainsPointIncludesUpperEdges) {
    Contour c(Square(0, 0, 1, 1));
    struct Case {
        float x, y;
        int inside;
    } cases[] = {{0.5f, 0.5f, 1}, {1.5f, 0.5f, 0},  {0.5f, 1.0f, 1},
                 {0.5f, 0.0f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 1.5f, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(c.path.ContainsPoint(CSVector(k.x, k.y, 0)), k.inside) << k.x << "," << k.y;
    // The same answer for the reversed square, with the opposite winding.
    EXPECT_EQ(c.path.Winding(0.5, 0.5), 1);
    c.path.Reverse();
    EXPECT_EQ(c.path.Winding(0.5, 0.5), -1);
    EXPECT_EQ(c.path.ContainsPoint(CSVector(0.5f, 0.5f, 0)), 1);
}

TEST(CExtrusionPath, CornerNormalsAndSmoothFlags) {
    Contour one(Ring{{1, 1, 0}});
    KTPathVertex before = one.path.GetVertex(0);
    // One point has no edges to take normals from: the call answers 0 and leaves the vertex as it
    // was.
    EXPECT_EQ(one.path.ComputeCornerNormals(), 0);
    EXPECT_EQ(one.path.GetVertex(0).GetNormal(KTPathVertex::kIncoming),
              before.GetNormal(KTPathVertex::kIncoming));

    KTPathVertexArray vertices;
    PolygonPath square(Square(0, 0, 1, 1), true);
    CExtrusionPath c;
    c.SetVertexArray(&vertices);
    c.FlattenPath(&square, 3);
    ASSERT_EQ(c.ComputeCornerNormals(), 1);
    const KTPathVertex v = c.GetVertex(1); // (0, 1): between the left and the top edge
    EXPECT_EQ(v.GetNormal(KTPathVertex::kIncoming), CVector(-1, 0, 0));
    EXPECT_EQ(v.GetNormal(KTPathVertex::kOutgoing), CVector(0, 1, 0));
    // The corner normal halves the angle between (-1, 0) and (0, 1), which gives (-0.7071,
    // 0.7071). The miter factor is 1 / cos 45° = 1.4142: to move both edges out by 1, the corner
    // must move by that much along its normal.
    EXPECT_NEAR(v.GetNormal(KTPathVertex::kCorner).x, -M_SQRT1_2, 1e-12);
    EXPECT_NEAR(v.GetMiterFactor(), M_SQRT2, 1e-9);
    // A right angle is no smooth joint.
    EXPECT_FALSE(v.IsSmooth());
}

TEST(CExtrusionPath, SeparatesCoincidentPoints) {
    // A contour that returns to an earlier point: the later occurrence moves by 0.001.
    Contour self(Ring{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, -1, 0}, {-1, -1, 0}});
    // The normals are computed first, because the points are moved along them.
    self.path.ComputeCornerNormals();
    self.path.NudgeDuplicatePoints();
    EXPECT_EQ(self.path.GetPoint(0), CSVector(0, 0, 0));
    // Index 3 repeats index 0. The earlier point keeps its place and the later one gives way.
    EXPECT_NEAR(self.path.GetPoint(3).Distance(CSVector(0, 0, 0)), 0.001f, 1e-6f);

    // Two contours sharing a point: the later contour's point moves along its corner normal.
    Outline outline;
    // The second square begins at (1, 1), which is the third point of the first.
    outline.Add(Square(0, 0, 1, 1)).Add(Square(1, 1, 2, 2));
    TestBuilder builder;
    builder.Prepare(outline.list);
    const auto& contours = builder.GetContours();
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[0]->GetPoint(2), CSVector(1, 1, 0));
    const CSVector moved = contours[1]->GetPoint(0);
    EXPECT_NEAR(moved.Distance(CSVector(1, 1, 0)), 0.001f, 1e-6f);
    const CSVector n = contours[1]->GetCornerNormal(0);
    // The corner normal has length 1, so a dot product equal to the whole distance of 0.001 means
    // the point moved straight along it. The absolute value admits either direction.
    EXPECT_NEAR(std::fabs((moved - CSVector(1, 1, 0)).Dot(n)), 0.001f, 1e-6f);
}

TEST(CExtrusionPath, ClassifiesShapesHolesAndCrossings) {
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        std::vector<int> depths;
        std::vector<bool> clockwise;
        std::vector<bool> crossing;
    };
    const Ring hole = Square(1, 1, 3, 3);
    // This hole arrives counter-clockwise, the direction it should end with, while the rings of
    // the nested island all arrive clockwise. So both a contour left as it is and one that has to
    // be turned are covered.
    Ring reversedHole(hole.rbegin(), hole.rend());
    const Case cases[] = {
        {"square with hole", {Square(0, 0, 4, 4), reversedHole}, {0, 1}, {true, false}, {false, false}},
        {"nested island",
         {Square(0, 0, 6, 6), Square(1, 1, 5, 5), Square(2, 2, 4, 4)},
         {0, 1, 2},
         {true, false, true},
         {false, false, false}},
        // The second square's first point lies in the first: its depth counts it, then both cross.
        {"overlapping", {Square(0, 0, 2, 2), Square(1, 1, 3, 3)}, {0, 1}, {true, true}, {true, true}},
        {"apart", {Square(0, 0, 1, 1), Square(2, 0, 3, 1)}, {0, 0}, {true, true}, {false, false}},
    };
    for (const Case& k : cases) {
        Outline outline;
        for (const Ring& r : k.rings)
            outline.Add(r);
        TestBuilder builder;
        builder.FlattenOutline(outline.list);
        // Classification works on the contours that flattening has made, so the two calls have to
        // come in this order.
        builder.ClassifyContours();
        const auto& contours = builder.GetContours();
        ASSERT_EQ(contours.size(), k.rings.size()) << k.name;
        for (size_t i = 0; i < contours.size(); ++i) {
            EXPECT_EQ(contours[i]->GetDepth(), k.depths[i]) << k.name << " " << i;
            EXPECT_EQ(contours[i]->IsClockwise(), k.clockwise[i]) << k.name << " " << i;
            EXPECT_EQ(contours[i]->IsCrossing(), k.crossing[i]) << k.name << " " << i;
            // The flag agrees with CGAL's orientation of the contour as it now runs.
            EXPECT_EQ(ContourClockwise(*contours[i]), contours[i]->IsClockwise()) << k.name;
        }
    }
}

TEST(CExtrusionOutline, BoundsScaleAndInvalidPaths) {
    CExtrusionOutline outline;
    CVector lo, hi;
    outline.GetBounds(lo, hi, true);
    // The bounds of an empty outline are inverted, the low corner above the high one in x and y,
    // so the first point taken in would replace both.
    EXPECT_EQ(lo, CVector(2e10, 2e10, 0));
    EXPECT_EQ(hi, CVector(-2e10, -2e10, 0));
    {
        KTUndoSuppressor suppress;
        // A single point encloses nothing, so of these two paths the square alone survives the
        // removal.
        for (PolygonPath* p : {new PolygonPath(Square(0, 0, 1, 1)), new PolygonPath(Ring{{0, 0, 0}})}) {
            p->EnableUndo();
            outline.AddTail(p);
        }
    }
    CExtrusionOutline::RemoveInvalidPaths(outline);
    EXPECT_EQ(outline.GetCount(), 1);
    // Neither adding the paths nor removing the invalid one counts as a modification; the mark is
    // set by the explicit call below.
    EXPECT_FALSE(outline.IsOutlineModified());
    outline.SetOutlineModified();
    EXPECT_EQ(outline.GetModifiedFlags(), CExtrusionOutline::kModified);
}

namespace {

// The classification as each contour's points against every other contour's whole edge loop.
void ReferenceClassify(const std::vector<CExtrusionPath*>& contours) {
    // All contours are reset before any pair is compared, since a pair can change the marks of
    // both its contours.
    for (CExtrusionPath* c : contours) {
        c->UpdateOrientation();
        c->ClearCrossing();
        c->ResetDepth();
    }
    for (CExtrusionPath* P : contours) {
        if (P->GetCount() < 1)
            continue;
        for (CExtrusionPath* Q : contours) {
            if (Q == P || Q->GetCount() < 1)
                continue;
            // The first point decides the depth: it grows by one for each other contour that
            // contains it.
            const int first = P->ContainsPoint(Q->GetPoint(0));
            if (first)
                Q->IncrementDepth();
            for (int i = 1; i < Q->GetCount(); ++i) {
                // A later point with a different answer means that Q lies on both sides of P, and
                // both are marked. One such point settles the pair. Each pair is visited both
                // ways, so the corners of either contour can reveal the crossing.
                if (P->ContainsPoint(Q->GetPoint(i)) != first) {
                    P->SetCrossing();
                    Q->SetCrossing();
                    break;
                }
            }
        }
    }
    // Turning waits until all pairs are done, because Reverse renumbers the points and a different
    // one would then be the first. Even depths are shapes and run clockwise, odd depths are holes;
    // a crossing contour is treated as a shape.
    for (CExtrusionPath* c : contours) {
        const bool clockwise = c->IsCrossing() || c->GetDepth() % 2 == 0;
        if (c->IsClockwise() != clockwise)
            c->Reverse();
    }
}

// Wavy rings (so that points of one lie on both sides of another's edges), nested and crossing, with
// points on the same horizontal lines as other rings' corners.
std::vector<Ring> ClassificationRings(int points) {
    std::vector<Ring> rings;
    // A circle with seven waves: the radius varies between r (1 - wave) and r (1 + wave). The
    // points run counter-clockwise, or clockwise with reverse set, so the classification meets
    // both directions.
    auto wavy = [&](double cx, double cy, double r, int n, double wave, bool reverse) {
        Ring ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n * (reverse ? -1 : 1);
            const double rr = r * (1 + wave * std::sin(7 * a));
            ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), 0});
        }
        rings.push_back(ring);
    };
    wavy(0, 0, 10, points / 2, 0.05, false);
    // Six separate rings inside the large one, with centres from x = -6 to x = 6 and y alternating
    // between 0 and 2. Those for k = 0 and k = 3 run the other way. For 100 points each has 100 /
    // 20 + 3 = 8, and the large ring has 50.
    for (int k = 0; k < 6; ++k)
        wavy(-6 + 2.4 * k, (k % 2) * 2.0, 1.0, points / 20 + 3, 0.2, k % 3 == 0);
    wavy(-6, 0, 0.4, points / 40 + 3, 0.0, true);   // inside a hole
    wavy(9.5, 0, 1.5, points / 20 + 3, 0.1, false); // across the outer ring
    rings.push_back(Square(-8, -8, -7, -7));
    rings.push_back(Square(-8, -8, -7.5, 12)); // across the outer ring, long sides
    return rings;
}

} // namespace

TEST(CExtrusionPath, ClassificationAnswersAsTheWholeEdgeLoops) {
    for (int points : {100, 1000, 10000}) {
        SCOPED_TRACE(points);
        // Each builder gets an outline of its own, so that turning contours in one cannot affect
        // the other.
        Outline a, b;
        for (const Ring& r : ClassificationRings(points)) {
            a.Add(r);
            b.Add(r);
        }
        TestBuilder built, reference;
        built.FlattenOutline(a.list);
        reference.FlattenOutline(b.list);
        built.ClassifyContours();
        ReferenceClassify(reference.GetContours());
        const auto& got = built.GetContours();
        const auto& expected = reference.GetContours();
        ASSERT_EQ(got.size(), expected.size());
        int crossing = 0, nested = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->GetDepth(), expected[i]->GetDepth()) << i;
            EXPECT_EQ(got[i]->IsCrossing(), expected[i]->IsCrossing()) << i;
            EXPECT_EQ(got[i]->IsClockwise(), expected[i]->IsClockwise()) << i;
            // The counts must agree before the points are compared one by one. Equal points in
            // equal order also show that the same contours were turned.
            ASSERT_EQ(got[i]->GetCount(), expected[i]->GetCount());
            for (int k = 0; k < got[i]->GetCount(); ++k)
                ASSERT_EQ(got[i]->GetPoint(k), expected[i]->GetPoint(k)) << i << " " << k;
            crossing += expected[i]->IsCrossing();
            nested += expected[i]->GetDepth() > 1;
        }
        // Guards against a comparison that proves little: the rings must contain crossing
        // contours, which come at least in pairs, and at least one contour at depth 2 or more.
        EXPECT_GT(crossing, 1);
        EXPECT_GT(nested, 0);
    }
}
