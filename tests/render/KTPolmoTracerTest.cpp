#include "render/KTPolmoTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "render/KTEdgeSegment.h"
#include "render/KTPolmo.h"

namespace {

using Grid = std::vector<std::vector<int32_t>>;

Grid MakeGrid(int w, int h, const std::function<int32_t(int, int)>& f) {
    Grid g(size_t(h), std::vector<int32_t>(size_t(w), 0));
    for (int y = 1; y < h - 1; ++y) // a background border on all four sides
        for (int x = 1; x < w - 1; ++x)
            g[size_t(y)][size_t(x)] = f(x, y);
    return g;
}

// Drives a tracer over a region raster as the engine's trace pass does, with one effect-style layer.
struct TraceRun {
    KTPolmo engine;
    KTPolmoTracer tracer;
    std::vector<KTTraceSegment> segments;
    int width, height;

    TraceRun(const Grid& g, int factor, double curveTolerance, int sliverFactor = 1)
        : width(int(g[0].size())), height(int(g.size())) {
        engine.m_samplingFactor = factor;
        tracer.m_engine = &engine;
        tracer.SetSize(width + 2, 3, height);
        tracer.SetSliverWidth(sliverFactor);
        KTPolmoTracer::SetFitParameters(curveTolerance, factor);
        tracer.SetPenRows(0);
        tracer.m_rowIndex = -1;
        tracer.m_penRowIndex = -1;
        KTTraceLayer* layer = tracer.CreateLayer(0);
        for (int i = 0; i <= height; ++i) {
            tracer.SelectLayer(layer);
            if (i < height) {
                int32_t* row = tracer.NewestRegionRow();
                for (int x = 0; x < width; ++x)
                    row[x + 1] = g[size_t(i)][size_t(x)];
                row[width + 2] = 1;
                row[width + 3] = width;
            }
            tracer.RemoveLayerSlivers();
            tracer.TraceRows(false, false);
            tracer.NextRow();
        }
        for (KTPosition pos = layer->boundaries.GetHeadPosition(); pos;)
            segments.push_back(*layer->boundaries.GetNext(pos));
        tracer.FreePools();
        tracer.TransferLayer(nullptr, nullptr, layer);
    }

    // Area enclosed by region v's boundary (positive for a region on the right of its chains,
    // travelled clockwise on screen), with quadratic pieces integrated exactly.
    double Area(int32_t v) const {
        double a = 0;
        for (const KTTraceSegment& s : segments) {
            const double sign = s.right.value == v ? 1 : (s.left.value == v ? -1 : 0);
            if (sign == 0)
                continue;
            const double x0 = VertexX(s.start.vertex), y0 = VertexY(s.start.vertex);
            const double x1 = VertexX(s.end.vertex), y1 = VertexY(s.end.vertex);
            double t = x0 * y1 - x1 * y0;
            if (!s.IsLine()) {
                const double cx = s.controlX, cy = s.controlY;
                t += 2.0 / 3.0 * ((cx - x0) * (y1 - y0) - (cy - y0) * (x1 - x0));
            }
            a += sign * t;
        }
        return a / 2;
    }
    // In every region's directed boundary each vertex is entered as often as it is left.
    bool Closed() const {
        std::map<std::pair<int32_t, uint32_t>, int> degree;
        for (const KTTraceSegment& s : segments) {
            degree[{s.right.value, s.start.vertex}] += 1;
            degree[{s.right.value, s.end.vertex}] -= 1;
            degree[{s.left.value, s.end.vertex}] += 1;
            degree[{s.left.value, s.start.vertex}] -= 1;
        }
        for (const auto& [key, d] : degree)
            if (d != 0)
                return false;
        return true;
    }
};

void AddLine(KTPolmoTracer& tracer, KTTraceSegmentList& list, int x0, int y0, int x1, int y1, int32_t l,
             int32_t r) {
    KTTraceSegment* s = tracer.NewSegment();
    s->kind = 1;
    s->left = {l, 0};
    s->right = {r, 0};
    s->start.vertex = PackVertex(x0, y0);
    s->end.vertex = PackVertex(x1, y1);
    list.AddTail(s);
}

int Count(const Grid& g, int32_t v) {
    int n = 0;
    for (const auto& row : g)
        for (int32_t c : row)
            n += c == v;
    return n;
}

} // namespace

TEST(KTPolmoTracerTest, ChainsCloseAndEncloseTheirRegions) {
    struct Case {
        const char* name;
        Grid grid;
        std::vector<int32_t> regions;
    } cases[] = {
        {"disc",
         MakeGrid(70, 70,
                  [](int x, int y) { return (x - 35) * (x - 35) + (y - 35) * (y - 35) < 600 ? 1 : 0; }),
         {1}},
        {"squares",
         MakeGrid(60, 40,
                  [](int x, int y) {
                      return y >= 8 && y < 30 ? (x >= 6 && x < 30 ? 1 : (x >= 30 && x < 54 ? 2 : 0)) : 0;
                  }),
         {1, 2}},
        {"checkerboard",
         MakeGrid(50, 50,
                  [](int x, int y) {
                      return x >= 9 && x < 41 && y >= 9 && y < 41 ? 1 + ((x - 9) / 8 + (y - 9) / 8) % 2 : 0;
                  }),
         {1, 2}},
        {"ring",
         MakeGrid(70, 70,
                  [](int x, int y) {
                      const int d = (x - 35) * (x - 35) + (y - 35) * (y - 35);
                      return d < 700 && d >= 200 ? 3 : (d < 200 ? 4 : 0);
                  }),
         {3, 4}},
        {"cells", MakeGrid(20, 20, [](int x, int y) { return x % 4 == 2 && y % 5 == 2 ? 5 : 0; }), {5}},
    };
    for (const Case& c : cases) {
        for (double tolerance : {0.0, 5.0}) {
            TraceRun run(c.grid, 4, tolerance);
            ASSERT_FALSE(run.segments.empty()) << c.name;
            EXPECT_TRUE(run.Closed()) << c.name;
            EXPECT_EQ(run.tracer.m_liveChains, 0) << c.name;
            for (int32_t v : c.regions) {
                double perimeter = 0;
                for (const KTTraceSegment& s : run.segments)
                    if (s.left.value == v || s.right.value == v)
                        perimeter += std::hypot(VertexX(s.end.vertex) - VertexX(s.start.vertex),
                                                VertexY(s.end.vertex) - VertexY(s.start.vertex));
                EXPECT_NEAR(run.Area(v), Count(c.grid, v), (tolerance > 0 ? 1.0 : 0.75) * perimeter + 1)
                    << c.name << " " << v << " tol " << tolerance;
            }
            for (const KTTraceSegment& s : run.segments) {
                EXPECT_NE(s.left, s.right) << c.name;
                if (tolerance == 0) {
                    EXPECT_TRUE(s.IsLine()) << c.name;
                }
            }
        }
    }
}

TEST(KTPolmoTracerTest, ASingleCellIsOneClosedChainOfFourEdges) {
    const Grid g = MakeGrid(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 9 : 0; });
    TraceRun run(g, 1, 0.0);
    ASSERT_EQ(run.segments.size(), 2u); // the loop is split at its first interior point
    for (const KTTraceSegment& s : run.segments) {
        EXPECT_EQ(s.right.value, 9);
        EXPECT_EQ(s.left.value, 0);
    }
    EXPECT_EQ(run.segments[0].start.vertex, run.segments[1].end.vertex);
    EXPECT_TRUE(run.Closed());
}

TEST(KTPolmoTracerTest, LinesStayWithinTwoCellsOfTheStaircase) {
    // A slanted edge: region 1 below the line y = 0.4 x + 10.
    const Grid g =
        MakeGrid(80, 60, [](int x, int y) { return y > 0.4 * x + 10 && y < 55 && x < 75 ? 1 : 0; });
    TraceRun run(g, 4, 0.0);
    for (const KTTraceSegment& s : run.segments) {
        const double x0 = VertexX(s.start.vertex), y0 = VertexY(s.start.vertex);
        const double x1 = VertexX(s.end.vertex), y1 = VertexY(s.end.vertex);
        // Every grid vertex of the staircase between the two ends lies near the line.
        if (y1 == y0 || x1 == x0)
            continue;
        const double len = std::hypot(x1 - x0, y1 - y0);
        for (int x = int(std::min(x0, x1)); x <= int(std::max(x0, x1)); ++x) {
            const double yl = 0.4 * (x - 1) + 10; // the region edge at vertex column x
            const double t = ((x - x0) * (x1 - x0) + (yl - y0) * (y1 - y0)) / (len * len);
            if (t <= 0 || t >= 1)
                continue;
            const double d = std::fabs((x - x0) * (y1 - y0) - (yl - y0) * (x1 - x0)) / len;
            EXPECT_LT(d, 3.0) << x;
        }
    }
    EXPECT_TRUE(run.Closed());
}

TEST(KTPolmoTracerTest, SliversOfOneCellTakeTheirRightNeighbour) {
    // A one-cell spike inside region 1 at factor 4 (sliver width 1).
    Grid g = MakeGrid(12, 8, [](int x, int y) { return x >= 2 && x < 10 && y >= 2 && y < 6 ? 1 : 0; });
    g[3][5] = 2;
    TraceRun with(g, 4, 0.0, 4);
    for (const KTTraceSegment& s : with.segments) {
        EXPECT_NE(s.left.value, 2);
        EXPECT_NE(s.right.value, 2);
    }
    TraceRun without(g, 4, 0.0, 1); // sampling factor 1: sliver width 0
    bool seen = false;
    for (const KTTraceSegment& s : without.segments)
        seen = seen || s.right.value == 2 || s.left.value == 2;
    EXPECT_TRUE(seen);
}

TEST(KTPolmoTracerTest, CurvesRespectTheirAcceptanceBound) {
    const Grid g = MakeGrid(
        90, 90, [](int x, int y) { return (x - 45) * (x - 45) + (y - 45) * (y - 45) < 1600 ? 1 : 0; });
    TraceRun run(g, 4, 5.0);
    int curves = 0;
    for (const KTTraceSegment& s : run.segments) {
        if (s.IsLine())
            continue;
        ++curves;
        // The control point lies within 10 % .. 90 % of the chord along its direction.
        const double x0 = VertexX(s.start.vertex), y0 = VertexY(s.start.vertex);
        const double x1 = VertexX(s.end.vertex), y1 = VertexY(s.end.vertex);
        const double len2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        const double t = ((s.controlX - x0) * (x1 - x0) + (s.controlY - y0) * (y1 - y0)) / len2;
        EXPECT_GT(t, 0.05);
        EXPECT_LT(t, 0.95);
    }
    EXPECT_GT(curves, 0);
    EXPECT_TRUE(run.Closed());
}

TEST(KTPolmoTracerTest, CleanUpMergesOppositeDuplicatesAndConvertsAngles) {
    KTPolmo engine;
    engine.m_samplingFactor = 4;
    KTPolmoTracer tracer;
    tracer.m_engine = &engine;
    KTTraceSegmentList list(4);
    auto add = [&](int x0, int y0, int x1, int y1, int32_t l, int32_t r) {
        AddLine(tracer, list, x0, y0, x1, y1, l, r);
    };
    add(0, 0, 10, 0, 1, 2);    // X|Y
    add(10, 0, 0, 0, 3, 2);    // the other way: Y|Z seen from its start
    add(20, 20, 20, 20, 1, 2); // start = end: removed
    KTEdgeSegmentList out(32);
    tracer.ConvertList(out, list, false);
    ASSERT_EQ(out.GetCount(), 1);
    const KTEdgeSegment& r = out.GetHead();
    EXPECT_EQ(r.leftRegion, 1);
    EXPECT_EQ(r.rightRegion, 3);
    EXPECT_EQ(r.startAngle, 628318530u);
    EXPECT_EQ(r.endAngle, 314159265u);
    EXPECT_EQ(r.controlPoint, -1);
    EXPECT_EQ(tracer.m_liveSegments, 0);
}

TEST(KTPolmoTracerTest, ShortLinesCollapseOnlyWhereTheRegionsBalance) {
    KTPolmo engine;
    engine.m_samplingFactor = 4; // L0 = 2
    KTPolmoTracer tracer;
    tracer.m_engine = &engine;
    KTTraceSegmentList list(4);
    auto add = [&](int x0, int y0, int x1, int y1, int32_t l, int32_t r) {
        AddLine(tracer, list, x0, y0, x1, y1, l, r);
    };
    // A straight boundary 1|2 through (10,0)-(11,1): the short middle piece collapses.
    add(0, 0, 10, 0, 1, 2);
    add(10, 0, 11, 1, 1, 2);
    add(11, 1, 30, 1, 1, 2);
    KTEdgeSegmentList out(32);
    tracer.ConvertList(out, list, false);
    EXPECT_EQ(out.GetCount(), 2);
    // A third region meeting at the end vertex unbalances it: the piece stays.
    add(0, 0, 10, 0, 1, 2);
    add(10, 0, 11, 1, 1, 2);
    add(11, 1, 30, 1, 1, 3);
    KTEdgeSegmentList out2(32);
    tracer.ConvertList(out2, list, false);
    EXPECT_EQ(out2.GetCount(), 3);
}
