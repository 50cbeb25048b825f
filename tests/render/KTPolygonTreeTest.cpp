/*
 * Checks the ray hierarchy against a plain scan of every polygon, then the building of the tree,
 * the rules for recording a hit, and the grouping of neighbouring polygons. Ray tests fill an
 * engine with triangles, let PrepareGeometry build the tree and query it from the root. A ray
 * carries both the query and its answer, so each query starts from a fresh one. The grouping test
 * needs no tree: it links triangles through shared scan edges and floods group ids across them.
 */
#include "render/KTPolygonTree.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"

namespace {

// Every three consecutive points form one triangle, so polygon i owns points 3i to 3i + 2 and
// tests can name polygons by number. The flags and polygons have to be in place before
// PrepareGeometry runs.
struct RayScene {
    KTPolmo engine;
    explicit RayScene(const std::vector<CVector>& pts) {
        engine.flags = KTPolmo::kShadows;
        engine.AddVertices(pts.data(), int(pts.size()));
        for (int i = 0; i + 2 < int(pts.size()); i += 3) {
            KTPolygon* p = engine.NewPolygon();
            for (int k = 0; k < 3; ++k)
                p->AddVertex(i + k, 0xFFFFFFFF);
        }
        engine.PrepareGeometry();
    }
    KTPolygonTreeNode* Root() { return engine.GetRayRoot(); }
};

// PrepareSlabs comes last because it works from the origin and direction; a change to either
// afterwards would leave its values stale.
KTPolmoRay Ray(const CVector& o, const CVector& d) {
    KTPolmoRay r;
    r.origin = o;
    r.direction = d;
    r.PrepareSlabs();
    return r;
}

} // namespace

TEST(KTPolygonTreeTest, QueriesEqualABruteForceScan) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> U(-50, 50), S(-4, 4), D(-1, 1);
    for (int scene = 0; scene < 4; ++scene) {
        std::vector<CVector> pts;
        for (int i = 0; i < 300; ++i) {
            const CVector c(U(rng), U(rng), U(rng));
            for (int k = 0; k < 3; ++k)
                pts.push_back(c + CVector(S(rng), S(rng), S(rng)));
        }
        RayScene s(pts);
        ASSERT_NE(s.Root(), nullptr);
        int hits = 0;
        for (int q = 0; q < 400; ++q) {
            const CVector o(U(rng), U(rng), U(rng));
            CVector d(D(rng), D(rng), D(rng));
            if (q % 2 == 0) // aimed at a triangle's corner region
                d = pts[size_t(q) % pts.size()] + CVector(D(rng), D(rng), D(rng)) - o;
            // Leaves the ray parallel to two faces of every box, the case where a slab test would
            // divide by zero.
            if (q % 10 == 0)
                d.y = 0; // a zero direction component
            KTPolmoRay brute = Ray(o, d);
            bool any = false;
            // IntersectRay stands before the || so that it runs for every polygon. The other way
            // round, the scan would stop at its first hit and not find the nearest.
            for (int i = 0; i < s.engine.GetPolygonCount(); ++i)
                any = s.engine.GetPolygon(i)->IntersectRay(brute) || any;
            KTPolmoRay nearest = Ray(o, d);
            EXPECT_EQ(s.Root()->FindNearest(nearest), any);
            KTPolmoRay blocked = Ray(o, d);
            EXPECT_EQ(s.Root()->FindAny(blocked), any);
            if (!any)
                continue;
            ++hits;
            // The tolerance is relative to the distance. The polygons are compared only when the
            // distances agree to 1e-12, as near ties may pick either one.
            EXPECT_NEAR(nearest.nearest, brute.nearest, 1e-9 * brute.nearest);
            if (std::fabs(nearest.nearest - brute.nearest) > 1e-12)
                continue;
            EXPECT_EQ(nearest.hitPolygon, brute.hitPolygon);
        }
        // Guards against a run in which nearly all rays miss and the comparison proves little.
        EXPECT_GT(hits, 40);
    }
}

TEST(KTPolygonTreeTest, SmallScenesBuildOneRootAndGrowingKeepsNodes) {
    RayScene s(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    ASSERT_NE(s.Root(), nullptr);
    EXPECT_EQ(s.Root()->childCount, 3);
    // Three leaves and the root make four nodes. Children lie side by side from firstChild, and a
    // childCount of 0 marks a leaf.
    EXPECT_EQ(s.engine.GetRayTree().m_nextNode, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.engine.GetRayTree().GetItem(s.Root()->firstChild + i)->childCount, 0);

    // Leaves strung out along x make the sweep split off single items: more nodes than 2 x leaves.
    KTPolygonTree tree;
    tree.SetSize(8);
    std::vector<KTPolygonTreeNode*> leaves;
    for (int i = 0; i < 8; ++i) {
        KTPolygonTreeNode* leaf = tree.GetItem(i);
        leaf->minimum = CVector(std::pow(3.0, i), 0, 0);
        leaf->extent = CVector(1, 1, 1);
        leaves.push_back(leaf);
    }
    // The leaves were filled in by hand, so the count of used nodes is set to match; BuildRoot
    // takes no arguments and puts its inner nodes after them.
    tree.m_nextNode = 8;
    KTPolygonTreeNode* root = tree.BuildRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->minimum.x, 1.0, 1e-6);
    // The last leaf starts at 3^7 = 2187 and is 1 wide, so the root has to end at 2188.
    EXPECT_NEAR(root->minimum.x + root->extent.x, std::pow(3.0, 7) + 1, 1e-3);
    // Every leaf is still reachable below the root.
    std::vector<const KTPolygonTreeNode*> stack{root};
    int found = 0;
    while (!stack.empty()) {
        const KTPolygonTreeNode* n = stack.back();
        stack.pop_back();
        if (n->childCount == 0) {
            ++found;
            continue;
        }
        for (int i = 0; i < n->childCount; ++i)
            stack.push_back(tree.GetItem(n->firstChild + i));
    }
    EXPECT_EQ(found, 8);
}

TEST(KTPolygonTreeTest, AnyStopsAtTheFirstBlockerAndExcludedPolygonsNeverHit) {
    // Two parallel triangles across the ray; the far one comes first in item order.
    RayScene s({{-1, -1, -10}, {3, -1, -10}, {-1, 3, -10}, {-1, -1, -2}, {3, -1, -2}, {-1, 3, -2}});
    KTPolmoRay any = Ray(CVector(0, 0, 0), CVector(0, 0, -1));
    ASSERT_TRUE(s.Root()->FindAny(any));
    KTPolmoRay nearest = Ray(CVector(0, 0, 0), CVector(0, 0, -1));
    ASSERT_TRUE(s.Root()->FindNearest(nearest));
    EXPECT_EQ(nearest.hitPolygon, s.engine.GetPolygon(1));
    EXPECT_DOUBLE_EQ(nearest.nearest, 2.0);
    // Starts in the plane of polygon 1. Excluding that polygon keeps the ray from hitting its own
    // starting surface, and it goes on to polygon 0.
    KTPolmoRay from = Ray(CVector(0, 0, -2), CVector(0, 0, -1));
    from.excluded = s.engine.GetPolygon(1);
    ASSERT_TRUE(s.Root()->FindNearest(from));
    EXPECT_EQ(from.hitPolygon, s.engine.GetPolygon(0));
    // A hit exactly at the nearest distance is not recorded; a parallel ray misses.
    KTPolmoRay capped = Ray(CVector(0, 0, 0), CVector(0, 0, -1));
    capped.nearest = 2.0;
    EXPECT_FALSE(s.engine.GetPolygon(1)->IntersectRay(capped));
    // Runs along x within the plane of polygon 1, and so parallel to both triangles.
    KTPolmoRay parallel = Ray(CVector(0, 0, -2), CVector(1, 0, 0));
    EXPECT_FALSE(s.Root()->FindNearest(parallel));
    KTPolmoRay copy(nearest);
    EXPECT_EQ(copy.hitPolygon, nearest.hitPolygon);
    copy.Reset();
    EXPECT_EQ(copy.nearest, 1e17);
    EXPECT_EQ(copy.hitPolygon, nullptr);
}

TEST(KTPolygonGroupTest, GroupsFloodAcrossNonOutlineEdgesOnly) {
    // A strip of three triangles; the edge between the second and third is an outline.
    KTPolmo engine;
    const CVector pts[5] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {20, 10, 0}};
    engine.AddVertices(pts, 5);
    const int tri[3][3] = {{0, 1, 2}, {1, 3, 2}, {1, 4, 3}};
    // All three triangles go through the same tables; that is how neighbours come to hold the same
    // edge object.
    KTScanEdgeTable edges;
    KTPolygonRowTable rows;
    edges.SetSize(20);
    rows.SetSize(20);
    KTVectorStyles styles; // no fill mode: grouped
    KTPolygon* p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = engine.NewPolygon();
        for (int k : tri[i])
            p[i]->AddVertex(k, 0xFFFFFFFF);
        p[i]->m_styles = &styles;
        p[i]->m_flags |= KTPolygon::kRegionFill;
        p[i]->ComputeArea();
        p[i]->PrepareScan(rows, edges);
    }
    // Edges exist only after PrepareScan, so the outline bit cannot be set earlier.
    p[1]->m_edges[0]->m_flags |= KTScanEdge::kOutline; // edge 1-3, shared with the third
    EXPECT_EQ(p[1]->m_edges[0], p[2]->m_edges[2]);
    // The flood crosses edge 1-2 into the second triangle and stops at the outline 1-3, leaving
    // the third for group 9.
    EXPECT_TRUE(p[0]->AssignGroup(7));
    EXPECT_FALSE(p[1]->AssignGroup(8)); // already grouped
    EXPECT_TRUE(p[2]->AssignGroup(9));
    EXPECT_EQ(p[0]->m_groupId, 7);
    EXPECT_EQ(p[1]->m_groupId, 7);
    EXPECT_EQ(p[2]->m_groupId, 9);
    // Differs: the shared edge's outline bit decides; other materials always differ.
    EXPECT_EQ(p[0]->Differs(*p[1]), 0);
    EXPECT_EQ(p[1]->Differs(*p[2]), 1);
    EXPECT_EQ(p[1]->Differs(*p[1]), 0);
    // The first and third triangles share no edge, so the material alone makes them differ.
    p[2]->m_material = 3;
    EXPECT_EQ(p[0]->Differs(*p[2]), 1);
}
