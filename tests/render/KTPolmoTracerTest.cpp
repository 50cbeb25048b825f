#include "render/KTPolmoTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "movie/KTMemoryDIB.h"
#include "movie/KTVectorStyles.h"
#include "render/KTEdgeSegment.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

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
    // Grid vertices between a disc cell and a cell outside it.
    std::vector<std::pair<double, double>> boundary;
    for (int vy = 1; vy < 90; ++vy)
        for (int vx = 1; vx < 90; ++vx) {
            int in = 0;
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 0; ++dx)
                    in += g[size_t(vy + dy)][size_t(vx + dx)];
            if (in > 0 && in < 4)
                boundary.emplace_back(vx, vy);
        }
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
        // The staircase vertices the curve replaces (the disc's boundary vertices on the shorter arc
        // from start to end, end excluded) lie within the acceptance bound for n points at fit
        // tolerance T = 10 - 5: each squared distance at most 3 sqrt(n / T), their mean below it.
        const double a0 = std::atan2(y0 - 45, x0 - 45), a1 = std::atan2(y1 - 45, x1 - 45);
        double span = a1 - a0;
        span -= 2 * M_PI * std::round(span / (2 * M_PI));
        std::vector<std::pair<double, double>> stair;
        for (const auto& [vx, vy] : boundary) {
            double d = std::atan2(vy - 45, vx - 45) - a0;
            d -= 2 * M_PI * std::floor(d / (2 * M_PI));
            if (span > 0 ? d < span - 1e-9 : (d == 0 || d > 2 * M_PI + span + 1e-9))
                stair.emplace_back(vx, vy);
        }
        const double n = double(stair.size()), tol = std::sqrt(n / 5.0);
        ASSERT_GE(n, 5 * 4);
        double sum = 0;
        for (const auto& [vx, vy] : stair) {
            double m = 1e300;
            for (int k = 0; k <= 2000; ++k) {
                const double u = k / 2000.0, v = 1 - u;
                const double cx = v * v * x0 + 2 * u * v * s.controlX + u * u * x1;
                const double cy = v * v * y0 + 2 * u * v * s.controlY + u * u * y1;
                m = std::min(m, (cx - vx) * (cx - vx) + (cy - vy) * (cy - vy));
            }
            EXPECT_LE(m, 3 * tol + 0.5); // the control point is kept in whole cells
            sum += m;
        }
        EXPECT_LT(sum / n, tol + 0.25);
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

namespace {

// A square of one styled polygon on background, traced with outline pens of the polygon's styles.
struct PenRun {
    KTPolmo engine;
    KTPolmoTracer tracer;
    KTVectorStyles styles;
    std::vector<KTTraceSegment> pens;
    int penSide = 0;

    PenRun(double points, bool round, int square, int margin) {
        const int factor = 4, w = square + 2 * margin, h = w;
        styles.SetFlags(KTVectorStyles::kPenOutlines | 1);
        styles.SetLineWidth(points);
        styles.SetChoice(round ? 1 : 0);
        styles.SetLineColor(0x336699FF);
        EXPECT_TRUE(styles.BuildPenBitmap(factor));
        penSide = styles.GetPenBitmap()->GetHeight();
        KTPolygon* polygon = engine.NewPolygon();
        polygon->m_styles = &styles;
        polygon->m_outlineId = 1;
        engine.m_samplingFactor = factor;
        tracer.m_engine = &engine;
        tracer.SetSize(w + 2, 3, h);
        tracer.SetSliverWidth(1);
        KTPolmoTracer::SetFitParameters(0.0, factor);
        const int flush = tracer.SetPenRows(penSide);
        tracer.m_rowIndex = -1;
        tracer.m_penRowIndex = -(tracer.m_penLag + 1);
        KTTraceLayer* layer = tracer.CreateLayer(KTTraceLayer::kStyled);
        for (int i = 0; i <= h; ++i) {
            tracer.SelectLayer(layer);
            if (i < h && i >= margin && i < margin + square) {
                int32_t* row = tracer.NewestRegionRow();
                KTPolygon** owners = tracer.NewestOwnerRow();
                uint32_t* depths = tracer.NewestDepthRow();
                for (int x = margin; x < margin + square; ++x) {
                    row[x + 1] = 1;
                    owners[x + 1] = polygon;
                    depths[x + 1] = 1000;
                }
                row[w + 2] = margin + 1;
                row[w + 3] = margin + square;
                tracer.NewestOwnerRange() = {margin + 1, margin + square};
            }
            tracer.TraceRows(false, false);
            tracer.RemovePenSlivers();
            tracer.TracePenRows();
            tracer.NextRow();
        }
        for (int k = 0; k < flush; ++k) {
            tracer.SelectLayer(layer);
            tracer.RemovePenSlivers();
            tracer.TracePenRows();
            tracer.NextRow();
        }
        for (KTPosition pos = layer->pens.GetHeadPosition(); pos;)
            pens.push_back(*layer->pens.GetNext(pos));
        tracer.FreePools();
        tracer.TransferLayer(nullptr, nullptr, layer);
    }
    // Area and extent of the pen regions (every pen region has the pen colour on one side).
    double Area() const {
        double a = 0;
        for (const KTTraceSegment& s : pens) {
            const double sign = s.right.value != 0 ? 1 : -1;
            a += sign * (VertexX(s.start.vertex) * double(VertexY(s.end.vertex)) -
                         VertexX(s.end.vertex) * double(VertexY(s.start.vertex)));
        }
        return a / 2;
    }
};

} // namespace

TEST(KTPolmoTracerTest, PensCoverTheBandAroundTheOutline) {
    // Pen of radius r cells centred on the boundary of a square of side S: a band of
    // 8 S r + (pi - 4) r^2 cells for a round nib and 8 S r for a square one, as thick across the
    // horizontal sides as across the vertical ones.
    const int square = 60;
    for (bool round : {true, false}) {
        for (double points : {1.0, 3.0, 8.0}) {
            PenRun run(points, round, square, 40);
            ASSERT_FALSE(run.pens.empty()) << points;
            for (const KTTraceSegment& s : run.pens) {
                // Pen regions carry the line colour packed red, green, blue, alpha.
                const int32_t v = s.left.value != 0 ? s.left.value : s.right.value;
                EXPECT_EQ(uint32_t(v), 0x336699FFu);
            }
            const double r = run.styles.NibRadius(4) / 20.0;
            const double expected = round ? 8 * square * r + (3.14159265 - 4) * r * r : 8 * square * r;
            // Rasterising the nib costs up to a cell along the band's two borders.
            EXPECT_NEAR(run.Area(), expected, 8.0 * square * 1.0 + 8 * r)
                << points << (round ? " round" : "");
            EXPECT_GT(run.Area(), 0.5 * expected) << points;
            EXPECT_EQ(run.tracer.m_liveChains, 0);
        }
    }
}

TEST(KTPolmoTracerTest, AStampKeepsTheFirstPenAndSkipsClearPixels) {
    KTPolmo engine;
    KTPolmoTracer tracer;
    tracer.m_engine = &engine;
    const int w = 20;
    tracer.SetSize(w + 2, 3, 20);
    tracer.SetPenRows(6); // seven rows, lag 4: a 4-row pen centred on row 4 fills rows 2 .. 5
    tracer.m_rowIndex = 3;
    tracer.m_penRowIndex = 0;
    KTTraceLayer* layer = tracer.CreateLayer(KTTraceLayer::kStyled);
    tracer.SelectLayer(layer);
    auto pen = [](uint32_t bgr) {
        auto b = std::make_unique<KTMemoryDIB>();
        b->Create(4, 4, 32);
        b->Clear();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (!(x == 0 && y == 0)) { // one clear corner pixel
                    uint8_t* p = b->GetScanLine(y) + 4 * x;
                    p[0] = uint8_t(bgr >> 16), p[1] = uint8_t(bgr >> 8), p[2] = uint8_t(bgr), p[3] = 255;
                }
        return b;
    };
    auto red = pen(0x0000FF), blue = pen(0xFF0000);
    tracer.StampPen(red.get(), 10, 0);
    tracer.StampPen(blue.get(), 11, 0);
    // Red covers columns 8 .. 11, blue 9 .. 12; the overlap stays red.
    int redCells = 0, blueCells = 0;
    for (int r = 0; r < 7; ++r) {
        const uint32_t* row = tracer.PenRow(r);
        for (int c = 0; c < w + 2; ++c) {
            redCells += row[c] == 0xFF0000FFu;
            blueCells += row[c] == 0x0000FFFFu;
        }
    }
    EXPECT_EQ(redCells, 15);
    EXPECT_EQ(blueCells, 4); // only its own column 12 was free
    // Stamps near the right border stay within columns 1 .. width - 3.
    tracer.StampPen(blue.get(), w, 0);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(tracer.PenRow(r)[w] & 0xFF, 0u);
        EXPECT_EQ(tracer.PenRow(r)[w + 1] & 0xFF, 0u);
        EXPECT_EQ(tracer.PenRow(r)[19] & 0xFF, r >= 2 && r <= 5 ? 0xFFu : 0u);
    }
    tracer.FreePools();
    tracer.TransferLayer(nullptr, nullptr, layer);
}

TEST(KTPolmoTracerTest, StackedBoundariesDrawTheNearerTranslucentSurfacesPen) {
    // Polygons 0 and 1 translucent, 2 opaque; stacks name them by index + 1.
    KTPolmo engine;
    KTVectorStyles s0, s1, s2;
    for (KTVectorStyles* s : {&s0, &s1, &s2})
        s->SetFlags(KTVectorStyles::kPenOutlines | 1);
    s1.SetPriority(5);
    KTPolygon* p[3];
    const KTVectorStyles* styles[3] = {&s0, &s1, &s2};
    for (int i = 0; i < 3; ++i) {
        p[i] = engine.NewPolygon();
        p[i]->m_styles = styles[i];
    }
    p[0]->m_flags |= KTPolygon::kTranslucent;
    p[1]->m_flags |= KTPolygon::kTranslucent;
    engine.m_depthUnit = 1.0;
    engine.m_depthTolerance = 10.0;
    auto stack = [&](std::initializer_list<int> polygons) {
        KTCellStack s;
        int depth = 100;
        for (int i : polygons) {
            KTCellStackEntry e;
            e.polygon = i + 1;
            e.region = 100 + i;
            e.depth = uint32_t(depth += 100);
            s.Insert(e, s.GetCount());
        }
        return engine.StoreStack(s);
    };
    const int k0 = stack({0}), k1 = stack({1}), k2 = stack({2}), k02 = stack({0, 2}), k00 = stack({0, 0}),
              k2b = stack({2});
    KTPolmoTracer tracer;
    tracer.m_engine = &engine;
    tracer.SetSize(10, 3, 10);
    KTTraceLayer* layer = tracer.CreateLayer(KTTraceLayer::kStacked);
    tracer.SelectLayer(layer);
    struct Case {
        const char* name;
        int a, b;        // stack keys (0 none)
        uint8_t ia, ib;  // entry indices, bit 7 nearer
        uint32_t da, db; // depths
        const KTVectorStyles* want;
    } cases[] = {
        {"nearer translucent side", k0, k2, 0x80, 0, 100, 500, &s0},
        {"nearer side opaque, apart", k2, k0, 0x80, 0, 100, 500, nullptr},
        {"nearer side opaque, touching, no bit 22", k2, k0, 0x80, 0, 100, 105, nullptr},
        {"neither translucent", k2, k2b, 0x80, 0, 100, 500, nullptr},
        {"touching: priority needs bit 22", k0, k1, 0x80, 0, 100, 105, nullptr},
        {"one side only, translucent", k0, 0, 0, 0x7F, 100, 0xFFFFFFFF, &s0},
        {"one side only, opaque, apart", k2, 0, 0, 0x7F, 100, 0xFFFFFFFF, nullptr},
        {"same styles in front, no bit 21", k00, k2, 0x81, 0, 100, 500, nullptr},
        {"different styles in front", k02, k1, 0x80, 0, 100, 500, &s0},
    };
    for (const Case& c : cases) {
        KTTraceBoundary r;
        r.aValue = c.a;
        r.bValue = c.b;
        r.aStack = c.ia;
        r.bStack = c.ib;
        r.aDepth = c.da;
        r.bDepth = c.db;
        EXPECT_EQ(tracer.StackedPenStyles(r), c.want) << c.name;
    }
    // With option bit 22 the touching pair takes the higher priority; with bit 21 a surface in front
    // with the same styles no longer hides the line.
    s0.SetBit22();
    s1.SetBit22();
    KTTraceBoundary touching;
    touching.aValue = k0;
    touching.bValue = k1;
    touching.aStack = 0x80;
    touching.aDepth = 100;
    touching.bDepth = 105;
    EXPECT_EQ(tracer.StackedPenStyles(touching), &s1);
    s0.SetBit21();
    KTTraceBoundary behind;
    behind.aValue = k00;
    behind.bValue = k2;
    behind.aStack = 0x81;
    behind.aDepth = 100;
    behind.bDepth = 500;
    EXPECT_EQ(tracer.StackedPenStyles(behind), &s0);
    tracer.FreePools();
    tracer.TransferLayer(nullptr, nullptr, layer);
}
