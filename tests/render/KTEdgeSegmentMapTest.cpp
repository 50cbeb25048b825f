#include "render/KTEdgeSegmentMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "render/KTPolmo.h"
#include "render/KTPolmoTracer.h"

namespace {

// Records between points of a small screen-space layout (y down), with the engine's angles.
struct Layer {
    std::vector<std::pair<double, double>> points;
    KTEdgeSegmentList list{8};
    KTEdgeSegmentMap map;

    explicit Layer(std::vector<std::pair<double, double>> pts) : points(std::move(pts)) {}
    ~Layer() { map.DeleteFans(); }

    KTEdgeSegment* Add(int s, int e, int left, int right, uint32_t flags = 0) {
        KTEdgeSegment r;
        r.startPoint = s;
        r.endPoint = e;
        r.leftRegion = left;
        r.rightRegion = right;
        r.flags = flags;
        const double dx = points[size_t(e)].first - points[size_t(s)].first;
        const double dy = points[size_t(e)].second - points[size_t(s)].second;
        r.startAngle = KTPolmoTracer::Angle(dx, dy);
        r.endAngle = KTPolmoTracer::Angle(-dx, -dy);
        return list.RecordAt(list.AddTail(r));
    }
    std::vector<KTEdgeSegment> Records() {
        std::vector<KTEdgeSegment> out;
        for (KTPosition p = list.GetHeadPosition(); p;)
            out.push_back(list.GetNext(p));
        return out;
    }
    bool AllConsistent() {
        for (KTPosition p = map.GetStartPosition(); p;) {
            uint32_t key;
            void* fan;
            map.GetNextAssoc(p, key, fan);
            KTEdgeFan& f = *static_cast<KTEdgeFan*>(fan);
            if (!map.IsConsistent(key) || !f.OrientFrom(int32_t(key)) || !f.ConsistentIds())
                return false;
        }
        return true;
    }
};

} // namespace

TEST(KTEdgeSegmentMapTest, BuildLeavesOutEqualSidesAndDropsPointRecords) {
    Layer l({{0, 0}, {10, 0}, {10, 10}});
    l.Add(0, 1, 3, 3); // equal ids: kept in the list, not indexed
    l.Add(2, 2, 1, 2); // one point: removed from the list
    l.Add(1, 2, 1, 2); // indexed at points 1 and 2
    l.map.Build(l.list);
    EXPECT_EQ(l.list.GetCount(), 2);
    EXPECT_EQ(l.map.FanAt(0), nullptr);
    ASSERT_NE(l.map.FanAt(1), nullptr);
    ASSERT_NE(l.map.FanAt(2), nullptr);
    EXPECT_EQ(l.map.FanAt(1)->GetCount(), 1);
    EXPECT_EQ(l.map.GetList(), &l.list);
}

TEST(KTEdgeSegmentMapTest, CoincidentRecordsMergeTheirIds) {
    struct Case {
        const char* name;
        bool reverseSecond; // the second record runs the other way
        bool closed;        // the edge is a side of triangle 0-1-2 (X = 1 outside, Z = 3 inside)
        int l1, r1, l2, r2;
        int left, right; // the survivor's ids, seen from point 0
    } cases[] = {
        // Y|Z and X|Y in one direction: the zero-width region Y between them disappears.
        {"cancel", false, true, 2, 3, 1, 2, 1, 3},
        // The same pair given the other way round (Y|X seen from its start).
        {"cancel reversed", true, true, 2, 3, 2, 1, 1, 3},
        // Two records keep an id on each side (equal or not): both sides become -2, and a lone edge
        // without a valid id keeps them.
        {"two on each side", false, false, 1, 3, 2, 3, -2, -2},
    };
    for (const Case& c : cases) {
        Layer l({{0, 0}, {10, 0}, {0, 10}});
        l.Add(0, 1, c.l1, c.r1);
        if (c.reverseSecond)
            l.Add(1, 0, c.l2, c.r2, KTEdgeSegment::kOutline);
        else
            l.Add(0, 1, c.l2, c.r2, KTEdgeSegment::kOutline);
        if (c.closed) {
            l.Add(1, 2, 1, 3);
            l.Add(2, 0, 1, 3);
        }
        l.map.Build(l.list);
        const auto records = l.Records();
        ASSERT_EQ(records.size(), c.closed ? 3u : 1u) << c.name;
        KTEdgeSegment r = records[0];
        if (r.startPoint == 1)
            r.Reverse();
        EXPECT_EQ(r.startPoint, 0) << c.name;
        EXPECT_EQ(r.endPoint, 1) << c.name;
        EXPECT_EQ(r.leftRegion, c.left) << c.name;
        EXPECT_EQ(r.rightRegion, c.right) << c.name;
        EXPECT_TRUE(r.IsOutline()) << c.name; // the flag of any record of the group survives
        EXPECT_EQ(l.map.FanAt(0)->GetCount(), c.closed ? 2 : 1) << c.name;
        if (c.closed) {
            EXPECT_TRUE(l.AllConsistent()) << c.name;
        }
    }
}

TEST(KTEdgeSegmentMapTest, AWrongIdIsOutvotedAroundItsFace) {
    // Triangle 0-1-2 clockwise on screen: region 5 on the right of every record, 0 outside; one
    // record says 7 inside, so the fans at its two ends cannot be ordered consistently.
    Layer l({{0, 0}, {10, 0}, {0, 10}});
    l.Add(0, 1, 0, 5);
    l.Add(1, 2, 0, 7);
    l.Add(2, 0, 0, 5);
    l.map.Build(l.list);
    for (const KTEdgeSegment& r : l.Records()) {
        KTEdgeSegment t = r;
        // Orientation may have changed; the inside stays on the side facing the triangle.
        const bool clockwise = (t.startPoint == 0 && t.endPoint == 1) ||
                               (t.startPoint == 1 && t.endPoint == 2) ||
                               (t.startPoint == 2 && t.endPoint == 0);
        if (!clockwise)
            t.Reverse();
        EXPECT_EQ(t.rightRegion, 5);
        EXPECT_EQ(t.leftRegion, 0);
    }
    EXPECT_TRUE(l.AllConsistent());
}

TEST(KTEdgeSegmentMapTest, AFaceWithoutIdsKeepsTheIdOfItsLastSide) {
    // Inside ids all negative except where the walk ends: each face takes its last side's id.
    Layer l({{0, 0}, {10, 0}, {0, 10}});
    l.Add(0, 1, 0, -3);
    l.Add(1, 2, 0, -4);
    l.Add(2, 0, 0, -5);
    l.map.Build(l.list);
    std::set<int> inside;
    for (const KTEdgeSegment& r : l.Records()) {
        KTEdgeSegment t = r;
        if (!((t.startPoint == 0 && t.endPoint == 1) || (t.startPoint == 1 && t.endPoint == 2) ||
              (t.startPoint == 2 && t.endPoint == 0)))
            t.Reverse();
        inside.insert(t.rightRegion);
        EXPECT_EQ(t.leftRegion, 0);
    }
    ASSERT_EQ(inside.size(), 1u); // one id all round, one of the three negative ones
    EXPECT_LT(*inside.begin(), -2);
    EXPECT_TRUE(l.AllConsistent());
}

TEST(KTEdgeSegmentMapTest, FindLoopCollectsRunsBetweenJunctions) {
    // A square 0-1-2-3 and a tail 1-4-5 hanging off point 1: point 1 has three records.
    Layer l({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 0}, {30, 0}});
    l.Add(0, 1, 0, 1);
    l.Add(1, 2, 0, 1);
    l.Add(2, 3, 0, 1);
    l.Add(3, 0, 0, 1);
    l.Add(1, 4, 0, 2);
    l.Add(4, 5, 0, 2);
    l.list.ResetUse(false);
    l.map.Build(l.list);
    std::vector<int> sizes;
    std::multiset<const KTEdgeSegment*> seen;
    for (int i = 0; i < 10; ++i) {
        KTEdgeFan run(16);
        if (!l.map.FindLoop(run))
            break;
        sizes.push_back(run.GetCount());
        for (KTPosition p = run.GetHeadPosition(); p; p = run.Next(p))
            seen.insert(run.RecordAt(p));
    }
    // Every record is collected exactly once, in runs that never pass through point 1.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(std::set<const KTEdgeSegment*>(seen.begin(), seen.end()).size(), 6u);
    for (int n : sizes)
        EXPECT_LE(n, 4);
    KTEdgeFan none(16);
    EXPECT_FALSE(l.map.FindLoop(none));
}

TEST(KTEdgeSegmentMapTest, TracedLayersResolveConsistently) {
    // A checkerboard of two regions inside a background border, traced and converted as the engine
    // does, then indexed: every fan ends consistent and each record still separates two regions.
    const int w = 40, h = 40;
    KTPolmo engine;
    engine.m_samplingFactor = 4;
    KTPolmoTracer tracer;
    tracer.m_engine = &engine;
    tracer.SetSize(w + 2, 3, h);
    tracer.SetSliverWidth(1);
    KTPolmoTracer::SetFitParameters(0.0, 4);
    tracer.SetPenRows(0);
    KTTraceLayer* layer = tracer.CreateLayer(0);
    for (int i = 0; i <= h; ++i) {
        tracer.SelectLayer(layer);
        if (i < h) {
            int32_t* row = tracer.NewestRegionRow();
            for (int x = 0; x < w; ++x) {
                const bool in = x >= 4 && x < 36 && i >= 4 && i < 36;
                row[x + 1] = in ? 1 + ((x - 4) / 8 + (i - 4) / 8) % 2 : 0;
            }
            row[w + 2] = 1;
            row[w + 3] = w;
        }
        tracer.RemoveLayerSlivers();
        tracer.TraceRows(false, false);
        tracer.NextRow();
    }
    tracer.FreePools();
    KTEdgeSegmentList list(32);
    tracer.TransferLayer(&list, nullptr, layer);
    ASSERT_GT(list.GetCount(), 0);
    KTEdgeSegmentMap map;
    map.Build(list);
    bool consistent = true;
    for (KTPosition p = map.GetStartPosition(); p;) {
        uint32_t key;
        void* fan;
        map.GetNextAssoc(p, key, fan);
        KTEdgeFan& f = *static_cast<KTEdgeFan*>(fan);
        consistent = consistent && f.OrientFrom(int32_t(key)) && f.ConsistentIds();
    }
    EXPECT_TRUE(consistent);
    for (KTPosition p = list.GetHeadPosition(); p;) {
        const KTEdgeSegment& r = list.GetNext(p);
        EXPECT_NE(r.leftRegion, r.rightRegion);
        EXPECT_GE(r.leftRegion, 0);
        EXPECT_GE(r.rightRegion, 0);
    }
    map.DeleteFans();
}
