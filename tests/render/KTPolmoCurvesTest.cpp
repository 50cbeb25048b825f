// Curve fitting along an output layer's chains and the repair of straight records crossing curves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/KTEdgeSegmentMap.h"
#include "render/KTPolmo.h"
#include "render/KTPolmoTracer.h"

namespace {

// An open chain of straight records through the points, region 1 on the right, 0 on the left.
struct Chain {
    KTPolmo engine;
    KTEdgeSegmentList list{32};
    KTEdgeSegmentMap map;

    explicit Chain(const std::vector<CVector2D>& pts, double tolerance = 5.0) {
        engine.Reset();
        engine.curveTolerance = tolerance;
        engine.m_samplingFactor = 4;
        std::vector<int> index;
        for (const CVector2D& p : pts)
            index.push_back(engine.AddPoint2DExact(p));
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            KTEdgeSegment r;
            r.startPoint = index[i];
            r.endPoint = index[i + 1];
            r.leftRegion = 0;
            r.rightRegion = 1;
            r.startAngle = KTPolmoTracer::Angle(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
            r.endAngle = KTPolmoTracer::Angle(pts[i].x - pts[i + 1].x, pts[i].y - pts[i + 1].y);
            list.AddTail(r);
        }
        map.Build(list);
    }
    ~Chain() { map.DeleteFans(); }
    int Curves() const {
        int n = 0;
        for (KTPosition p = list.GetHeadPosition(); p;)
            n += list.GetNext(p).controlPoint >= 0;
        return n;
    }
    // Every record is held by the fans at both its ends, and the fans hold nothing else.
    bool Indexed() const {
        int entries = 0;
        for (KTPosition p = map.GetStartPosition(); p;) {
            uint32_t key;
            void* fan;
            map.GetNextAssoc(p, key, fan);
            entries += static_cast<KTEdgeFan*>(fan)->GetCount();
        }
        for (KTPosition p = list.GetHeadPosition(); p;) {
            const KTEdgeSegment& r = list.GetNext(p);
            for (int32_t point : {r.startPoint, r.endPoint}) {
                KTEdgeFan* f = map.FanAt(uint32_t(point));
                if (!f || !f->Find(&r))
                    return false;
            }
        }
        return entries == 2 * list.GetCount();
    }
};

// An arc of radius r about (cx, cy) from angle a0 to a1 in n pieces, then a straight tail.
std::vector<CVector2D> ArcThenLine(double r, double a0, double a1, int n) {
    std::vector<CVector2D> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        pts.emplace_back(100 + r * std::cos(a), 100 + r * std::sin(a));
    }
    const CVector2D last = pts.back();
    for (int i = 1; i <= 4; ++i)
        pts.emplace_back(last.x + 15 * i, last.y + 40 * i); // turns away sharply
    return pts;
}

} // namespace

TEST(KTPolmoCurvesTest, AnArcFollowedByAFailedExtensionBecomesOneCurve) {
    // A pie slice: the arc, then straight back through the centre to the arc's start (closed, region 1
    // inside as every real layer's boundaries are).
    std::vector<CVector2D> pie = ArcThenLine(60, 0.0, 0.8, 10);
    pie.resize(11);
    pie.insert(pie.begin(), CVector2D(100, 100));
    pie.push_back(pie.front());
    Chain c(pie);
    const int before = c.list.GetCount();
    c.engine.FitLayerCurves(c.list, c.map);
    EXPECT_LT(c.list.GetCount(), before);
    EXPECT_GE(c.Curves(), 1);
    EXPECT_TRUE(c.Indexed());
    // The curve replaces arc records: its ends and its middle lie on the circle, and it keeps the
    // regions of the records it replaced.
    const KTEdgeSegment* curve = nullptr;
    for (KTPosition p = c.list.GetHeadPosition(); p;) {
        const KTEdgeSegment& r = c.list.GetNext(p);
        if (r.controlPoint >= 0)
            curve = &r;
    }
    ASSERT_NE(curve, nullptr);
    const CVector2D a = c.engine.GetPoints()[curve->startPoint], b = c.engine.GetPoints()[curve->endPoint];
    const CVector2D k = c.engine.GetPoints()[curve->controlPoint];
    auto radius = [](double x, double y) { return std::hypot(x - 100, y - 100); };
    EXPECT_NEAR(radius(a.x, a.y), 60, 1e-6);
    EXPECT_NEAR(radius(b.x, b.y), 60, 1e-6);
    EXPECT_GT(std::hypot(b.x - a.x, b.y - a.y), 3 * 60 * 0.08); // spans three records at least
    EXPECT_NEAR(radius(0.25 * a.x + 0.5 * k.x + 0.25 * b.x, 0.25 * a.y + 0.5 * k.y + 0.25 * b.y), 60, 2.0);
    EXPECT_EQ(std::min(curve->leftRegion, curve->rightRegion), 0);
    EXPECT_EQ(std::max(curve->leftRegion, curve->rightRegion), 1);
}

TEST(KTPolmoCurvesTest, RunsThatCannotBeFittedStayAsTraced) {
    struct Case {
        const char* name;
        std::vector<CVector2D> pts;
        double tolerance;
    } cases[] = {
        {"two records", {{0, 0}, {10, 5}, {20, 0}}, 5.0},
        {"within two of the chord", {{0, 0}, {10, 1}, {20, 1.5}, {30, 1}, {40, 0}, {50, 0.5}}, 5.0},
        {"tolerance 0", ArcThenLine(60, 0.0, 1.2, 10), 0.0},
        // The fit still holds at the chain's end: nothing is applied.
        {"arc to the end",
         [] {
             std::vector<CVector2D> p;
             for (int i = 0; i <= 10; ++i)
                 p.emplace_back(100 + 60 * std::cos(0.08 * i), 100 + 60 * std::sin(0.08 * i));
             return p;
         }(),
         5.0},
    };
    for (const Case& k : cases) {
        Chain c(k.pts, k.tolerance);
        const int before = c.list.GetCount();
        c.engine.FitLayerCurves(c.list, c.map);
        EXPECT_EQ(c.list.GetCount(), before) << k.name;
        EXPECT_EQ(c.Curves(), 0) << k.name;
    }
}

TEST(KTPolmoCurvesTest, ControlPointsLieOverTheChordsMiddlePart) {
    CVector2D k;
    EXPECT_FALSE(KTPolmo::RunControlPoint({0, 0}, {10, 0}, {5, 0}, k)); // centroid on the chord
    ASSERT_TRUE(KTPolmo::RunControlPoint({0, 0}, {10, 0}, {5, 2}, k));
    EXPECT_NEAR(k.x, 5, 1e-4); // 2 * 5 - 10 / 2
    EXPECT_NEAR(std::fabs(k.y), 4, 1e-5);
    ASSERT_TRUE(KTPolmo::RunControlPoint({0, 0}, {10, 0}, {9.8, 2}, k));
    EXPECT_NEAR(k.x, 9, 1e-4); // clamped to 90 % of the chord
    ASSERT_TRUE(KTPolmo::RunControlPoint({10, 10}, {0, 10}, {9.9, 12}, k));
    EXPECT_NEAR(k.x, 9, 1e-4); // chords running the other way clamp the same
}

TEST(KTPolmoCurvesTest, StraightRecordsCuttingThroughACurveAreBent) {
    KTPolmo e;
    e.Reset();
    e.m_samplingFactor = 4;
    auto record = [&](CVector2D a, CVector2D b, int control = -1) {
        KTEdgeSegment r;
        r.startPoint = e.AddPoint2DExact(a);
        r.endPoint = e.AddPoint2DExact(b);
        r.controlPoint = control;
        return r;
    };
    const int k = e.AddPoint2DExact(CVector2D(10, 20));
    const KTEdgeSegment curve = record({0, 0}, {20, 0}, k); // peaks at y = 10
    EXPECT_TRUE(e.CrossesCurve(record({5, -5}, {15, 15}), curve));
    EXPECT_FALSE(e.CrossesCurve(record({0, 5}, {20, 5}), curve));      // horizontal: never
    EXPECT_FALSE(e.CrossesCurve(record({10, 20}, {10, 40}), curve));   // beyond the curve
    EXPECT_FALSE(e.CrossesCurve(record({0.2, -5}, {0.2, 15}), curve)); // within 5 % of its end

    KTEdgeSegmentList list(8);
    list.AddTail(curve);
    list.AddTail(record({5, -5}, {15, 15}));
    list.AddTail(record({30, 0}, {30, 1})); // far away: stays straight
    e.RepairCrossings(list);
    auto it = list.GetHeadPosition();
    list.GetNext(it);
    const KTEdgeSegment& bent = list.GetNext(it);
    ASSERT_GE(bent.controlPoint, 0);
    // Bulging off the record's middle (10, 5) along its normal (-dy, dx) by factor / 4 = 1, raised to 2.
    const CVector2D m = e.GetPoints()[bent.controlPoint];
    EXPECT_NEAR(m.x, 10 - 2 * 20 / std::sqrt(500.0), 1e-5);
    EXPECT_NEAR(m.y, 5 + 2 * 10 / std::sqrt(500.0), 1e-5);
    EXPECT_LT(list.GetTail().controlPoint, 0);
    // A record shorter than twice the offset bends by half its length.
    KTEdgeSegment tiny = record({50, 0}, {50, 1});
    e.m_samplingFactor = 8;
    e.BendEdge(tiny);
    EXPECT_NEAR(std::fabs(e.GetPoints()[tiny.controlPoint].x - 50), 0.5, 1e-6);
}
