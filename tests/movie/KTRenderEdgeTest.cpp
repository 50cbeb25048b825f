/*
 * Exercises shape edges, the lists that hold them, the index that groups them by point, and the
 * point array that supplies their coordinates. Edges name their points by index, so
 * ComputeEdgeAngles needs both the points and the edge list, and KTRenderEdgeMap::Build then sorts
 * the references at a point by the resulting angles. The map tests skip that step and set what
 * angles they need by hand, so they run without points. References point at edges stored inside a
 * KTRenderEdgeList, so that list has to stay alive and keep those nodes while the references are
 * in use.
 */
#include <gtest/gtest.h>

#include "movie/KTPointArray.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderEdgeMap.h"
#include "tests/support/ArchiveBytes.h"

namespace {

// A control of -1 marks a straight edge; otherwise it is the index of the curve's control point.
// Angles, direction and used flags keep their defaults, so tests that depend on them set them
// afterwards.
KTRenderEdge Edge(uint32_t s, uint32_t e, int32_t fill0, int32_t fill1, int32_t control = -1) {
    KTRenderEdge edge;
    edge.m_start = s;
    edge.m_end = e;
    edge.m_control = control;
    edge.m_fillStyle0 = fill0;
    edge.m_fillStyle1 = fill1;
    return edge;
}

// Keeps the list's order, so callers can compare it directly. A null list, which GetList gives for
// a point without references, yields an empty vector.
std::vector<KTRenderEdge*> Refs(const KTEdgeRefList* list) {
    std::vector<KTRenderEdge*> out;
    for (KTEdgeRefList::Node* n = list ? list->GetHead() : nullptr; n; n = n->m_next)
        out.push_back(n->m_edge);
    return out;
}

} // namespace

TEST(RenderEdge, AnglesLeaveEachEndPoint) {
    KTPointArray pts;
    for (KTIntPoint p : {KTIntPoint(0, 0), KTIntPoint(100, 0), KTIntPoint(0, 100), KTIntPoint(100, 100)})
        pts.Add(p);
    KTRenderEdgeList edges;
    edges.AddTail(Edge(0, 1, -1, -1));    // toward +x
    edges.AddTail(Edge(0, 2, -1, -1));    // toward +y
    edges.AddTail(Edge(0, 3, -1, -1, 1)); // a curve through the control point (100, 0)
    edges.AddTail(Edge(0, 9, -1, -1));    // an index outside the points
    // Angles are stored as 2π - atan2 in units of 1/10000 radian, cut to an integer and kept
    // within one turn: π/2 gives 3π/2, stored as 47123. The angle at the end point looks back
    // along the edge, so the edge toward +x has atan2 = π there and stores 31415.
    ComputeEdgeAngles(pts, edges);
    KTRenderEdgeList::Node* n = edges.GetHead();
    EXPECT_EQ(n->m_edge.m_angleStart, 62831); // atan2 = 0 -> 2π
    EXPECT_EQ(n->m_edge.m_angleEnd, 31415);
    n = n->m_next;
    EXPECT_EQ(n->m_edge.m_angleStart, 47123); // atan2 = π/2 -> 2π - π/2
    EXPECT_EQ(n->m_edge.m_angleEnd, 15707);
    n = n->m_next;
    EXPECT_EQ(n->m_edge.m_angleStart, 62831); // toward the control point (100, 0)
    EXPECT_EQ(n->m_edge.m_angleEnd, 15707);   // from (100, 100) up to (100, 0): atan2 = -π/2
    n = n->m_next;
    // An edge with a bad index keeps 0 at both ends. That differs from a real direction of 0,
    // which is stored as 62831.
    EXPECT_EQ(n->m_edge.m_angleStart, 0);
    EXPECT_EQ(n->m_edge.m_angleEnd, 0);
}

TEST(RenderEdge, NodeBlocksGrowWithTheList) {
    // Blocks of 4, 4, 8, 16, ... up to the block size: a list holds at most about twice its edges, and
    // freed nodes are reused before a new block is made.
    struct Case {
        // For block size 64, 100 edges need 4 + 4 + 8 + 16 + 32 + 64 = 128 nodes, and 200 edges
        // need two more blocks of 64, making 256. A block size below 4 also caps the first block:
        // 5 edges in blocks of 2 take 6 nodes.
        int blockSize, edges, capacity;
    } cases[] = {{64, 1, 4}, {64, 5, 8}, {64, 100, 128}, {64, 200, 256}, {2, 5, 6}, {1, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << ", edges " << c.edges);
        KTRenderEdgeList edges(c.blockSize);
        for (int i = 0; i < c.edges; ++i)
            edges.AddTail(Edge(uint32_t(i), uint32_t(i + 1), 1, 2));
        EXPECT_EQ(edges.GetCapacity(), c.capacity);
        edges.RemoveAt(edges.GetHead());
        edges.AddTail(Edge(9, 9, 1, 2));
        EXPECT_EQ(edges.GetCapacity(), c.capacity);
        // With several edges the second one, starting at 1, has become the head. With a single
        // edge the removal empties the list, so the edge just added is the head and its block is a
        // new one of 4.
        uint32_t expected = c.edges > 1 ? 1 : 9;
        EXPECT_EQ(edges.GetHead()->m_edge.m_start, expected);
        while (edges.GetCount())
            edges.RemoveAt(edges.GetTail());
        // Removing the last edge releases the blocks too, not just the nodes.
        EXPECT_EQ(edges.GetCapacity(), 0);
    }
}

TEST(RenderEdge, ListOperations) {
    KTRenderEdgeList edges(2); // small blocks: several blocks are chained and released
    for (uint32_t i = 0; i < 5; ++i)
        edges.AddTail(Edge(i, i + 1, 1, 2));
    edges.AddHead(Edge(7, 3, 1, 1));
    EXPECT_EQ(edges.GetCount(), 6);
    KTRenderEdgeList::Node* first = edges.FindByPoint(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->m_edge.m_start, 7u); // the head touches 3 at its end
    // The last argument skips the given node, so the search goes on behind it and finds 2 -> 3.
    // With false the given node is itself a candidate, as the next search shows.
    KTRenderEdgeList::Node* second = edges.FindByPoint(3, first, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_edge.m_end, 3u);
    EXPECT_EQ(edges.FindByPoint(3, second, false), second);
    EXPECT_EQ(edges.FindByPoint(42), nullptr);

    KTEdgeRefList touching;
    edges.CollectTouching(1, touching); // the head has fill 1 on both sides: not collected
    EXPECT_EQ(touching.GetCount(), 5);

    for (KTRenderEdgeList::Node* n = edges.GetHead(); n; n = n->m_next)
        n->m_edge.m_usedFlags = 0xFF;
    edges.ClearUsedFlags();
    // Only the two lowest bits are the used flags that get cleared; the other six survive, 0xFF
    // becoming 0xFC.
    EXPECT_EQ(edges.GetHead()->m_edge.m_usedFlags, 0xFC);

    KTRenderEdgeList copy(edges);
    EXPECT_EQ(copy.GetCount(), 6);
    EXPECT_EQ(edges.RemoveHead().m_start, 7u);
    while (edges.GetCount())
        edges.RemoveAt(edges.GetTail());
    EXPECT_EQ(edges.GetHead(), nullptr);
    edges.AddTail(Edge(1, 2, 0, 0)); // usable again after all blocks went
    EXPECT_EQ(edges.GetCount(), 1);
    // The copy has its own nodes, so emptying the original leaves its tail 4 -> 5 intact.
    EXPECT_EQ(copy.GetTail()->m_edge.m_end, 5u);
}

TEST(RenderEdgeMap, BuildOrdersByAngleAndDropsLoops) {
    KTRenderEdgeList edges;
    // The tag travels in fill 0, so the order can be read back from the references.
    auto add = [&](uint32_t s, uint32_t e, uint16_t as, uint16_t ae, int32_t tag) {
        KTRenderEdge x = Edge(s, e, tag, -1);
        x.m_angleStart = as;
        x.m_angleEnd = ae;
        edges.AddTail(x);
    };
    add(0, 1, 300, 10, 1);
    add(2, 0, 10, 100, 2);
    add(0, 0, 5, 5, 3); // a loop: dropped
    add(0, 3, 200, 10, 4);
    add(1, 0, 10, 300, 5); // the same geometric edge as the first, reversed: goes before it
    KTRenderEdgeMap map(64);
    map.Build(edges);
    EXPECT_EQ(edges.GetCount(), 4);
    std::vector<int32_t> order;
    for (KTRenderEdge* e : Refs(map.GetList(0)))
        order.push_back(e->m_fillStyle0);
    // Point 0 is sorted by the angle each edge has at that point: tag 2 ends there at 100, tag 4
    // starts at 200, and tags 5 and 1 tie at 300.
    EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 5, 1}));
    // Each reference knows its twin at the other end.
    KTEdgeRefList::Node* n = map.GetList(0)->GetHead();
    ASSERT_TRUE(n->m_twin);
    EXPECT_EQ(n->m_twinList, map.GetList(2));
    EXPECT_EQ(n->m_twin->m_edge, n->m_edge);
    map.RemoveAllLists();
    EXPECT_EQ(map.GetList(0), nullptr);
}

TEST(RenderEdgeMap, BestContinuation) {
    // Current edge 0 -> 1 traversed forward: left fill 5, right fill 6. Candidates at point 1.
    struct Case {
        const char* name;
        std::vector<KTRenderEdge> candidates; // in angle order
        int expected;                         // index into candidates, -1 none
    } cases[] = {
        {"both fills win over one", {Edge(1, 2, 5, 9), Edge(1, 3, 5, 6)}, 1},
        {"earlier of two single matches", {Edge(1, 2, 9, 6), Edge(1, 3, 5, 9)}, 0},
        {"ending at the junction swaps fills", {Edge(1, 2, 5, 9), Edge(3, 1, 6, 5)}, 1},
        {"no match still continues", {Edge(1, 2, 8, 9)}, 0},
        {"used edges are skipped", {Edge(1, 2, 5, 6), Edge(1, 3, 7, 7)}, 1},
        {"nothing at the junction", {}, -1},
    };
    for (const Case& c : cases) {
        KTRenderEdgeList edges;
        KTRenderEdgeList::Node* current = edges.AddTail(Edge(0, 1, 5, 6));
        current->m_edge.m_direction = 1;
        current->m_edge.m_angleEnd = 0;
        std::vector<KTRenderEdge*> stored;
        uint16_t angle = 100;
        for (const KTRenderEdge& e : c.candidates) {
            KTRenderEdgeList::Node* n = edges.AddTail(e);
            // Both ends get the same angle, so the candidate's order holds whether it starts or
            // ends at the junction: 200 for the first, 300 for the second.
            n->m_edge.m_angleStart = n->m_edge.m_angleEnd = angle += 100;
            // The address stays valid while more edges are added, because growth adds blocks and
            // does not move nodes.
            stored.push_back(&n->m_edge);
        }
        if (std::string(c.name) == "used edges are skipped")
            stored[0]->m_usedFlags = 3;
        KTRenderEdgeMap map;
        map.Build(edges);
        KTRenderEdge* best = map.FindBestContinuation(&edges, current->m_edge);
        EXPECT_EQ(best, c.expected < 0 ? nullptr : stored[size_t(c.expected)]) << c.name;

        // The reference-list form scores every reference it finds at the junction, used or not.
        KTEdgeRefList refs;
        for (KTRenderEdgeList::Node* n = edges.GetHead(); n; n = n->m_next)
            refs.AddTail(&n->m_edge);
        KTEdgeRefList::Node* r = refs.FindBestContinuation(current->m_edge);
        // The current edge is among these references as well, yet it is never its own
        // continuation: with no candidates the result is null.
        int expectedRef = std::string(c.name) == "used edges are skipped" ? 0 : c.expected;
        EXPECT_EQ(r ? r->m_edge : nullptr, expectedRef < 0 ? nullptr : stored[size_t(expectedRef)]) << c.name;
    }
    // Traversed backwards the junction is the start and the sides exchange.
    KTRenderEdgeList edges;
    KTRenderEdgeList::Node* current = edges.AddTail(Edge(0, 1, 5, 6));
    current->m_edge.m_direction = -1;
    KTRenderEdgeList::Node* a = edges.AddTail(Edge(0, 4, 5, 6));
    KTRenderEdgeList::Node* b = edges.AddTail(Edge(0, 3, 6, 5));
    a->m_edge.m_angleStart = 10;
    b->m_edge.m_angleStart = 20;
    KTRenderEdgeMap map;
    map.Build(edges);
    // Going from 1 to 0 the left fill is 6 and the right 5. Edge b matches both and wins, although
    // a comes first by angle and matches neither.
    EXPECT_EQ(map.FindBestContinuation(&edges, current->m_edge), &b->m_edge);
}

TEST(RenderEdgeMap, RemovingAReferenceUnlinksItsTwin) {
    KTRenderEdgeList edges;
    edges.AddTail(Edge(0, 1, 1, 2));
    KTRenderEdgeMap map;
    map.Build(edges);
    KTEdgeRefList* atStart = map.GetList(0);
    KTEdgeRefList* atEnd = map.GetList(1);
    atStart->RemoveAt(atStart->GetHead());
    EXPECT_EQ(atStart->GetCount(), 0);
    EXPECT_EQ(atEnd->GetHead()->m_twin, nullptr);
    // The reference at the end outlives its twin, and the edge itself remains in the edge list.
    // Removing from an empty list gives null.
    EXPECT_EQ(atEnd->RemoveHead(), &edges.GetHead()->m_edge);
    EXPECT_EQ(atEnd->RemoveHead(), nullptr);
}

TEST(PointArray, GrowsAndStores) {
    KTPointArray pts;
    pts.SetSize(3, 2);
    pts.SetAtGrow(5, KTIntPoint(-7, 8));
    EXPECT_EQ(pts.GetCount(), 6);
    EXPECT_EQ(pts[5], KTIntPoint(-7, 8));
    // Slots opened by growing past the old size read as (0, 0), and so does an index beyond the
    // count.
    EXPECT_EQ(pts[4], KTIntPoint(0, 0));
    EXPECT_EQ(pts.Add(KTIntPoint(1, 2)), 6);
    EXPECT_EQ(pts.GetAt(99), KTIntPoint(0, 0));

    kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { pts.Serialize(ar); });
    // Two 4-byte header fields, then 8 bytes for each of the 7 points.
    ASSERT_EQ(bytes.size(), 8u + 7 * 8);
    EXPECT_EQ(bytes[0], 1); // version 1, then count 7
    EXPECT_EQ(bytes[4], 7);
    KTPointArray back;
    EXPECT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back[i], pts[i]);
}

TEST(PointArray, RejectsBadRecords) {
    const kalvotest::Bytes wrongVersion = kalvotest::ByteWriter().U32(2).U32(0).bytes();
    KTPointArray pts;
    EXPECT_EQ(kalvotest::Load(wrongVersion, [&](KTArchive& ar) { pts.Serialize(ar); }),
              KTArchiveException::badSchema);
    // A count far beyond the data: the read ends with the data, without reserving the whole count.
    const kalvotest::Bytes hostile = kalvotest::ByteWriter().U32(1).U32(0x7FFFFFFF).U32(5).U32(6).bytes();
    EXPECT_EQ(kalvotest::Load(hostile, [&](KTArchive& ar) { pts.Serialize(ar); }),
              KTArchiveException::endOfFile);
    // Reserving the stated count at 8 bytes a point would take about 16 GiB; the bound still
    // leaves room for growing in limited steps before the data runs out.
    EXPECT_LE(pts.GetCount(), 4096);
}
