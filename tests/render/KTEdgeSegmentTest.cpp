#include "render/KTEdgeSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

KTEdgeSegment Seg(int s, int e, int left, int right, int control = -1) {
    KTEdgeSegment r;
    r.startPoint = s;
    r.endPoint = e;
    r.leftRegion = left;
    r.rightRegion = right;
    r.controlPoint = control;
    return r;
}

// Regions (left, right) of a fan's records in order.
std::vector<std::pair<int, int>> Regions(const KTEdgeFan& fan) {
    std::vector<std::pair<int, int>> out;
    for (KTPosition p = fan.GetHeadPosition(); p; p = fan.Next(p))
        out.emplace_back(fan.RecordAt(p)->leftRegion, fan.RecordAt(p)->rightRegion);
    return out;
}

std::vector<const KTEdgeSegment*> Records(const KTEdgeFan& fan) {
    std::vector<const KTEdgeSegment*> out;
    for (KTPosition p = fan.GetHeadPosition(); p; p = fan.Next(p))
        out.push_back(fan.RecordAt(p));
    return out;
}

// A small planar graph: points on a grid, records with their angles, a fan per point, pairs linked.
struct Graph {
    std::vector<std::pair<double, double>> points;
    KTEdgeSegmentList list{8};
    std::vector<KTEdgeFan> fans;

    explicit Graph(std::vector<std::pair<double, double>> pts)
        : points(std::move(pts)), fans(points.size()) {}

    static uint32_t Angle(double dx, double dy) {
        double a = std::atan2(dy, dx);
        if (a < 0)
            a += 2 * std::numbers::pi;
        return uint32_t(a * 1e8);
    }
    KTEdgeSegment* Add(int s, int e, int left = 0, int right = 0) {
        KTEdgeSegment r = Seg(s, e, left, right);
        const double dx = points[size_t(e)].first - points[size_t(s)].first;
        const double dy = points[size_t(e)].second - points[size_t(s)].second;
        r.startAngle = Angle(dx, dy);
        r.endAngle = Angle(-dx, -dy);
        return list.RecordAt(list.AddTail(r));
    }
    void Index() {
        for (KTPosition p = list.GetHeadPosition(); p;) {
            KTEdgeSegment* r = &list.GetNext(p);
            KTPosition a = fans[size_t(r->startPoint)].Insert(r, r->startPoint);
            KTPosition b = fans[size_t(r->endPoint)].Insert(r, r->endPoint);
            fans[size_t(r->startPoint)].Link(a, &fans[size_t(r->endPoint)], b);
        }
    }
};

} // namespace

TEST(KTEdgeSegmentTest, ReverseSwapsEndsAndSidesAndTwiceRestores) {
    KTEdgeSegment r = Seg(3, 7, 11, 12, 5);
    r.startAngle = 0xF0000001u;
    r.endAngle = 17;
    r.leftFill = 1;
    r.rightFill = 2;
    r.leftDepth = 100;
    r.rightDepth = 200;
    r.spare = 9;
    r.direction = 1;
    r.flags = KTEdgeSegment::kOutline | KTEdgeSegment::kUseLeft;
    r.stackEntries = 0x0201;
    KTEdgeSegment v = r;
    v.Reverse();
    EXPECT_EQ(v.startPoint, 7);
    EXPECT_EQ(v.endPoint, 3);
    EXPECT_EQ(v.startAngle, 17u);
    EXPECT_EQ(v.endAngle, 0xF0000001u);
    EXPECT_EQ(v.leftFill, 2);
    EXPECT_EQ(v.rightFill, 1);
    EXPECT_EQ(v.leftRegion, 12);
    EXPECT_EQ(v.rightRegion, 11);
    EXPECT_EQ(v.leftDepth, 200u);
    EXPECT_EQ(v.rightDepth, 100u);
    EXPECT_EQ(v.flags, KTEdgeSegment::kOutline | KTEdgeSegment::kUseRight);
    EXPECT_EQ(v.stackEntries, 0x0102);
    EXPECT_EQ(v.controlPoint, 5);
    EXPECT_EQ(v.spare, 9);
    EXPECT_EQ(v.direction, 1);
    v.Reverse();
    EXPECT_EQ(std::memcmp(&v, &r, sizeof r), 0);

    EXPECT_TRUE(Seg(1, 2, 0, 0).IsSameEdge(Seg(2, 1, 5, 6)));
    EXPECT_FALSE(Seg(1, 2, 0, 0, 4).IsSameEdge(Seg(1, 2, 0, 0, 8)));
    EXPECT_FALSE(Seg(1, 2, 0, 0).IsSameEdge(Seg(1, 3, 0, 0)));
}

TEST(KTEdgeSegmentTest, ListMergeTakesOverTheRegionsOfCoincidentRecords) {
    struct Case {
        KTEdgeSegment stored, added;
        int count, left, right; // the list after the merge; left/right of the stored record
    } cases[] = {
        {Seg(1, 2, 5, 6), Seg(1, 2, 4, 5), 1, 4, 6},    // same way, stored left = added right
        {Seg(1, 2, 5, 6), Seg(1, 2, 4, 7), 1, 5, 6},    // same way, no shared side: unchanged
        {Seg(1, 2, 5, 6), Seg(2, 1, 5, 9), 1, 9, 6},    // other way round: merged, not appended
        {Seg(1, 2, 5, 6), Seg(2, 1, 6, 5), 1, 5, 6},    // other way, lefts differ: unchanged
        {Seg(1, 2, 5, 6), Seg(1, 2, 5, 6, 3), 2, 5, 6}, // another control point: a new record
    };
    for (const auto& c : cases) {
        KTEdgeSegmentList list;
        list.AddTail(c.stored);
        list.AddOrMerge(c.added);
        ASSERT_EQ(list.GetCount(), c.count);
        EXPECT_EQ(list.GetHead().leftRegion, c.left);
        EXPECT_EQ(list.GetHead().rightRegion, c.right);
    }
    KTEdgeSegmentList a, b;
    a.AddTail(Seg(1, 2, 5, 6));
    b.AddTail(Seg(2, 1, 5, 8));
    b.AddTail(Seg(2, 3, 1, 2));
    a.MergeAll(b);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetHead().leftRegion, 8);
    EXPECT_EQ(a.IndexOf(Seg(3, 2, 0, 0)), 1);
    EXPECT_EQ(a.IndexOf(Seg(3, 4, 0, 0)), -1);
    EXPECT_TRUE(a.Remove(&a.GetTail()));
    EXPECT_FALSE(a.Remove(&b.GetHead()));
    EXPECT_EQ(a.GetCount(), 1);
}

TEST(KTEdgeSegmentTest, FanMergeFollowsTheSharedSide) {
    struct Case {
        KTEdgeSegment stored, added;
        int left, right;
    } cases[] = {
        {Seg(1, 2, 5, 6), Seg(1, 2, 4, 5), 4, 6}, // same way: added right = stored left
        {Seg(1, 2, 5, 6), Seg(1, 2, 6, 7), 5, 7}, // same way: stored right = added left
        {Seg(1, 2, 5, 6), Seg(1, 2, 8, 9), 5, 6}, // same way, nothing shared
        {Seg(1, 2, 5, 6), Seg(2, 1, 5, 9), 9, 6}, // other way: lefts equal
        {Seg(1, 2, 5, 6), Seg(2, 1, 7, 6), 5, 7}, // other way: rights equal
        {Seg(1, 2, 5, 6), Seg(2, 1, 7, 8), 8, 6}, // other way: added right differs from stored left
        {Seg(1, 2, 5, 6), Seg(2, 1, 7, 5), 5, 6}, // other way: added right is stored left
    };
    for (const auto& c : cases) {
        KTEdgeSegment stored = c.stored, added = c.added;
        KTEdgeFan fan;
        ASSERT_NE(fan.AddOrMerge(&stored), nullptr);
        EXPECT_EQ(fan.AddOrMerge(&added), nullptr);
        EXPECT_EQ(fan.GetCount(), 1);
        EXPECT_EQ(stored.leftRegion, c.left) << c.added.leftRegion << c.added.rightRegion;
        EXPECT_EQ(stored.rightRegion, c.right) << c.added.leftRegion << c.added.rightRegion;
    }
}

TEST(KTEdgeSegmentTest, TouchingAndContinuationPickTheMatchingFills) {
    KTEdgeSegmentList list;
    auto add = [&](int s, int e, int lf, int rf) {
        KTEdgeSegment r = Seg(s, e, 0, 0);
        r.leftFill = lf;
        r.rightFill = rf;
        return list.AddTail(r);
    };
    KTPosition r = add(0, 1, 1, 2);
    KTPosition c1 = add(1, 5, 1, 3); // leaves the end: left matches
    KTPosition c2 = add(6, 1, 2, 1); // arrives at the end: crossed, both match
    KTPosition c3 = add(1, 7, 1, 2); // leaves the end, both match, but later
    add(8, 9, 1, 2);                 // elsewhere
    KTEdgeSegment& rec = list.GetAt(r);
    rec.direction = 1;
    EXPECT_EQ(list.FindContinuation(rec), c2);
    list.GetAt(c2).SetUse();
    EXPECT_EQ(list.FindContinuation(rec), c3);
    list.GetAt(c3).SetUse(KTEdgeSegment::kUseLeft); // half used still counts
    EXPECT_EQ(list.FindContinuation(rec, c3, true), nullptr);
    list.GetAt(c3).SetUse();
    EXPECT_EQ(list.FindContinuation(rec), c1);
    // Going on at the start point: a record leaving the start is compared crossed.
    rec.direction = -1;
    KTPosition c4 = add(0, 4, 2, 1);
    EXPECT_EQ(list.FindContinuation(rec), c4);

    EXPECT_EQ(list.FindTouching(1), r);
    EXPECT_EQ(list.FindTouching(1, r), r);
    EXPECT_EQ(list.FindTouching(1, r, true), c1);
    EXPECT_EQ(list.FindTouching(1, c1, true), nullptr); // c2, c3 used
    list.ResetUse(false);
    EXPECT_EQ(list.FindTouching(1, c1, true), c2);
    list.GetAt(c2).flags |= KTEdgeSegment::kOutline;
    list.ResetUse(true);
    EXPECT_TRUE(list.GetAt(r).IsUsed());
    EXPECT_FALSE(list.GetAt(c2).IsUsed());
    EXPECT_EQ(list.FindTouching(1), c2);
}

TEST(KTEdgeSegmentTest, FanOrdersByAngleAndRemovesPairs) {
    KTEdgeSegment a = Seg(0, 1, 0, 0), b = Seg(2, 0, 0, 0), c = Seg(0, 3, 0, 0), d = Seg(3, 0, 0, 0);
    a.startAngle = 300;
    b.endAngle = 0xFFFFFFF0u; // unsigned order: last
    c.startAngle = 100;
    d.endAngle = 100; // the same undirected edge as c at the same angle: goes before it
    KTEdgeFan fan;
    fan.Insert(&a, 0);
    fan.Insert(&b, 0);
    fan.Insert(&c, 0);
    fan.Insert(&d, 0);
    EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&d, &c, &a, &b}));
    EXPECT_EQ(fan.IndexOf(&a), 2);
    EXPECT_EQ(fan.Find(Seg(1, 0, 0, 0)), fan.Find(&a));

    KTEdgeFan other;
    KTPosition pa = fan.Find(&a);
    KTPosition qa = other.AddTail(&a);
    fan.Link(pa, &other, qa);
    EXPECT_EQ(other.EntryAt(qa).partner, pa);
    EXPECT_EQ(other.EntryAt(qa).partnerFan, &fan);
    fan.RemovePair(pa);
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&d, &c, &b}));

    fan.MoveAfter(fan.Find(&d), fan.Find(&b));
    EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&c, &b, &d}));
    fan.MoveBefore(fan.Find(&d), fan.Find(&c));
    EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&d, &c, &b}));
    EXPECT_EQ(fan.FindOpen(&d, false), &c);
    c.flags = KTEdgeSegment::kUseLeft | KTEdgeSegment::kUseRight;
    b.flags = KTEdgeSegment::kOutline;
    EXPECT_EQ(fan.FindOpen(&d, false), &b);
    EXPECT_EQ(fan.FindOpen(&b, true), nullptr);
}

TEST(KTEdgeSegmentTest, WalkFaceGoesRoundOneFace) {
    // A unit square 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1) with the diagonal 0-2.
    Graph g({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    KTEdgeSegment* s01 = g.Add(0, 1);
    KTEdgeSegment* s12 = g.Add(1, 2);
    KTEdgeSegment* s23 = g.Add(2, 3);
    KTEdgeSegment* s30 = g.Add(3, 0);
    KTEdgeSegment* s02 = g.Add(0, 2);
    g.Index();
    // Forward goes on to the next record in ascending angle order at each far end: from 0-1 that is
    // the outer boundary; backward from 0-1 and forward from the diagonal give the lower triangle.
    KTEdgeFan outer;
    g.fans[0].WalkFace(g.fans[0].Find(s01), true, outer);
    EXPECT_EQ(Records(outer), (std::vector<const KTEdgeSegment*>{s01, s12, s23, s30}));
    KTEdgeFan back;
    g.fans[0].WalkFace(g.fans[0].Find(s01), false, back);
    EXPECT_EQ(Records(back), (std::vector<const KTEdgeSegment*>{s01, s12, s02}));
    KTEdgeFan lower;
    g.fans[0].WalkFace(g.fans[0].Find(s02), true, lower);
    EXPECT_EQ(Records(lower), (std::vector<const KTEdgeSegment*>{s02, s12, s01}));
    KTEdgeFan upper;
    g.fans[0].WalkFace(g.fans[0].Find(s02), false, upper);
    EXPECT_EQ(Records(upper), (std::vector<const KTEdgeSegment*>{s02, s23, s30}));
}

TEST(KTEdgeSegmentTest, TakeChainStopsWhereThreeRecordsMeet) {
    // A path 0-1-2-3 where 3 also meets 4 and 5; 0 is an open end.
    Graph g({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {4, -1}});
    KTEdgeSegment* s01 = g.Add(0, 1);
    KTEdgeSegment* s12 = g.Add(1, 2);
    KTEdgeSegment* s23 = g.Add(2, 3);
    g.Add(3, 4);
    g.Add(3, 5);
    g.Index();
    KTEdgeFan chain;
    ASSERT_TRUE(g.fans[0].TakeChain(chain));
    EXPECT_EQ(Records(chain), (std::vector<const KTEdgeSegment*>{s01, s12, s23}));
    EXPECT_TRUE(s01->IsUsed() && s12->IsUsed() && s23->IsUsed());
    KTEdgeFan again;
    EXPECT_FALSE(g.fans[0].TakeChain(again));
    EXPECT_FALSE(g.fans[3].TakeChain(again)); // partners at 4 and 5 are single ends, 2's record is used

    // A closed triangle: the chain comes round and stops at the first used record.
    Graph t({{0, 0}, {1, 0}, {0, 1}});
    KTEdgeSegment* a = t.Add(0, 1);
    KTEdgeSegment* b = t.Add(1, 2);
    KTEdgeSegment* c = t.Add(2, 0);
    t.Index();
    KTEdgeFan loop;
    ASSERT_TRUE(t.fans[0].TakeChain(loop));
    EXPECT_EQ(loop.GetCount(), 3);
    EXPECT_EQ(Records(loop), (std::vector<const KTEdgeSegment*>{a, b, c}));
}

TEST(KTEdgeSegmentTest, OrientingTurnsRecordsToFollowEachOther) {
    KTEdgeSegment a = Seg(1, 0, 0, 0), b = Seg(0, 2, 0, 0), c = Seg(3, 0, 0, 0);
    KTEdgeFan fan;
    for (KTEdgeSegment* r : {&a, &b, &c})
        fan.AddTail(r);
    EXPECT_TRUE(fan.OrientFrom(0));
    EXPECT_EQ(a.startPoint, 0);
    EXPECT_EQ(b.startPoint, 0);
    EXPECT_EQ(c.startPoint, 0);
    KTEdgeSegment d = Seg(4, 5, 0, 0);
    fan.AddTail(&d);
    EXPECT_FALSE(fan.OrientFrom(0));

    struct Case {
        KTEdgeSegment a, b, c;
        int chain[4]; // a.start, a.end = b.start, b.end = c.start, c.end
    } cases[] = {
        {Seg(0, 1, 0, 0), Seg(1, 2, 0, 0), Seg(3, 2, 0, 0), {0, 1, 2, 3}}, // only the third turns
        {Seg(0, 1, 0, 0), Seg(2, 1, 0, 0), Seg(2, 3, 0, 0), {0, 1, 2, 3}}, // b ends at a's end
        {Seg(1, 0, 0, 0), Seg(1, 2, 0, 0), Seg(2, 3, 0, 0), {0, 1, 2, 3}}, // b starts at a's start
        {Seg(1, 0, 0, 0), Seg(2, 1, 0, 0), Seg(2, 3, 0, 0), {0, 1, 2, 3}}, // b ends at a's start
    };
    for (auto& k : cases) {
        KTEdgeFan chain;
        chain.AddTail(&k.a);
        chain.AddTail(&k.b);
        chain.AddTail(&k.c);
        chain.OrientChain();
        EXPECT_EQ(k.a.startPoint, k.chain[0]);
        EXPECT_EQ(k.a.endPoint, k.chain[1]);
        EXPECT_EQ(k.b.startPoint, k.chain[1]);
        EXPECT_EQ(k.b.endPoint, k.chain[2]);
        EXPECT_EQ(k.c.startPoint, k.chain[2]);
        EXPECT_EQ(k.c.endPoint, k.chain[3]);
    }
}

TEST(KTEdgeSegmentTest, IdsAroundAPointAreCheckedBalancedAndReordered) {
    // Regions A=1, B=2, C=3 around a point: each record's right region is its predecessor's left.
    KTEdgeSegment r1 = Seg(0, 1, 1, 3), r2 = Seg(0, 2, 2, 1), r3 = Seg(0, 3, 3, 2);
    {
        KTEdgeFan fan;
        for (KTEdgeSegment* r : {&r1, &r2, &r3})
            fan.AddTail(r);
        EXPECT_TRUE(fan.ConsistentIds());
        EXPECT_TRUE(fan.RegionsBalance());
        EXPECT_TRUE(fan.FixIds());
        EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&r1, &r2, &r3}));
    }
    {
        // Out of order; region C is met on a right side before any left side and still balances.
        KTEdgeFan fan;
        for (KTEdgeSegment* r : {&r1, &r3, &r2})
            fan.AddTail(r);
        EXPECT_FALSE(fan.ConsistentIds());
        EXPECT_TRUE(fan.RegionsBalance());
        EXPECT_TRUE(fan.FixIds());
        EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&r1, &r2, &r3}));
        EXPECT_TRUE(fan.ConsistentIds());
    }
    {
        // Region 1 on two left sides and no right side: cannot be ordered, nothing moves.
        KTEdgeSegment x = Seg(0, 1, 1, 3), y = Seg(0, 2, 1, 2), z = Seg(0, 3, 3, 2);
        KTEdgeFan fan;
        for (KTEdgeSegment* r : {&x, &z, &y})
            fan.AddTail(r);
        EXPECT_FALSE(fan.RegionsBalance());
        EXPECT_FALSE(fan.FixIds());
        EXPECT_EQ(Records(fan), (std::vector<const KTEdgeSegment*>{&x, &z, &y}));
    }
    {
        // Records with equal regions are skipped by the consistency walk; two negative ids unbalance.
        KTEdgeSegment same = Seg(0, 4, 7, 7), neg = Seg(0, 5, -1, -2);
        KTEdgeFan fan;
        for (KTEdgeSegment* r : {&r1, &same, &r2, &r3})
            fan.AddTail(r);
        EXPECT_TRUE(fan.ConsistentIds());
        fan.AddTail(&neg);
        EXPECT_FALSE(fan.RegionsBalance());
    }
}

TEST(KTEdgeSegmentTest, CollectAtTakesRecordsBorderingARegion) {
    KTEdgeSegmentList list;
    list.AddTail(Seg(0, 1, 4, 5));
    list.AddTail(Seg(1, 2, 4, 4)); // both sides the region: not a border
    list.AddTail(Seg(2, 3, 6, 4));
    list.AddTail(Seg(3, 4, 6, 7));
    KTEdgeFan fan;
    list.CollectAt(4, fan);
    EXPECT_EQ(Regions(fan), (std::vector<std::pair<int, int>>{{4, 5}, {6, 4}}));
    EXPECT_EQ(fan.RecordAt(fan.GetHeadPosition()), &list.GetHead());
}
