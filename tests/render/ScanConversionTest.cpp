/*
 * Checks the conversion of triangles into rows of cells against rules computed independently in
 * the tests. Polygons are first prepared into edge and row tables, then each row's active polygons
 * write owner, value and depth cells, or stacks of translucent entries. The results are compared
 * with a direct evaluation per cell, with areas, with hand-picked edge cases, and with a second
 * scan that runs from cursors in bands. Preparation must come before scanning, and rows are
 * scanned from the top down because the active list grows as polygons start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/KTCellStack.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"
#include "render/KTScanState.h"
#include "render/KTTraceRunRow.h"

namespace {

// Raster rows in the tracer's layout: cell 0 and cell W + 1 are borders, the dirty range follows.
struct Raster {
    int width, height;
    std::vector<std::vector<KTPolygon*>> owner;
    std::vector<std::vector<int32_t>> value;
    std::vector<std::vector<uint32_t>> depth;
    // The last two value cells hold the dirty range as low and high. Low starts at w + 1 and high
    // at 0, an empty range that the first written span can only narrow from both sides: for w = 20
    // they are 21 and 0. Depths start at the largest value, so a smaller depth wins.
    Raster(int w, int h) : width(w), height(h) {
        owner.assign(size_t(h), std::vector<KTPolygon*>(size_t(w + 2), nullptr));
        value.assign(size_t(h), std::vector<int32_t>(size_t(w + 4), 0));
        depth.assign(size_t(h), std::vector<uint32_t>(size_t(w + 2), 0xFFFFFFFF));
        for (auto& v : value) {
            v[size_t(w + 2)] = w + 1;
            v[size_t(w + 3)] = 0;
        }
    }
};

// Screen-space triangles scan-converted the way the engine's trace pass drives them.
struct ScanScene {
    KTPolmo engine;
    KTScanEdgeTable edges;
    KTPolygonRowTable rows;
    explicit ScanScene(const std::vector<CVector>& points) {
        // The tolerances are static and so shared by every engine. They are set before the
        // vertices go in, and the destructor puts 1e-8 back for the tests that follow; two scenes
        // alive at once would share them.
        KTPolmo::s_edgeTolerance = KTPolmo::s_pointTolerance = 0.01;
        std::vector<CVector> copy = points;
        engine.AddVertices(copy.data(), int(copy.size()));
    }
    ~ScanScene() { KTPolmo::s_edgeTolerance = KTPolmo::s_pointTolerance = 1e-8; }
    KTPolygon* Triangle(int a, int b, int c) {
        KTPolygon* p = engine.NewPolygon();
        p->AddVertex(a, 0xFFFFFFFF);
        p->AddVertex(b, 0xFFFFFFFF);
        p->AddVertex(c, 0xFFFFFFFF);
        p->ComputeArea();
        return p;
    }
    // Sizes both tables before any polygon is prepared into them. The active list then takes in
    // each row's starting polygons just before that row is scanned. The + 1 on each row pointer
    // skips the left border cell, so column c lands in cell c + 1.
    void Scan(Raster& r) {
        edges.SetSize(r.height);
        rows.SetSize(r.height);
        for (int i = 0; i < engine.GetPolygonCount(); ++i)
            engine.GetPolygon(i)->PrepareScan(rows, edges);
        KTPolygonList active(3);
        for (int y = 0; y < r.height; ++y) {
            if (y < rows.GetSize())
                active.AddTail(rows.GetRow(y));
            KTRowRange range{r.width + 1, 0};
            active.ScanRow(y, r.owner[size_t(y)].data() + 1, r.value[size_t(y)].data() + 1,
                           r.depth[size_t(y)].data() + 1, r.width, false, &range);
        }
    }
};

struct Edge {
    double x0, y0, z0, x1, y1, z1; // y0 < y1
    // Divides by the edge's height, so callers must rule out horizontal edges first.
    double X(double y) const { return x0 + (y - y0) * ((x1 - x0) / (y1 - y0)); }
    double Z(double y) const { return z0 + (y - y0) * ((z1 - z0) / (y1 - y0)); }
};

// The scan rule evaluated directly for one triangle and row: its span's columns and left end.
struct Span {
    bool on = false;
    double xl = 0, xr = 0, zl = 0, zr = 0;
};

// Sorts the vertices by height, so the long edge runs from the first to the last and the middle
// vertex splits the other side in two. A span that is off means the triangle has nothing in this
// row.
Span SpanOf(const KTPolygon& p, int row) {
    CVector v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = CVector(p.GetVertex(k).x, p.GetVertex(k).y, p.GetVertex(k).z);
    std::sort(v, v + 3, [](const CVector& a, const CVector& b) { return a.y < b.y; });
    Span s;
    const double t = 0.01;
    // The bottom vertex's row is still included. At the top, the row must not lie before the one
    // that ScanRowOf gives for the first vertex.
    if (row > v[2].y || row < v[0].y - t || row < ScanRowOf(v[0].y))
        return s;
    const Edge lng{v[0].x, v[0].y, v[0].z, v[2].x, v[2].y, v[2].z};
    // A row exactly at the middle vertex belongs to the upper short side.
    const bool upperHalf = row <= v[1].y;
    const CVector& a = upperHalf ? v[0] : v[1];
    const CVector& b = upperHalf ? v[1] : v[2];
    if (b.y - a.y <= 0.01) // the short side is horizontal: only the long edge and one other remain
        return s;
    const Edge sh{a.x, a.y, a.z, b.x, b.y, b.z};
    // The middle vertex lies on one side of the long edge, and that decides which edge bounds the
    // span on the left. The height check above also ensures that the long edge is more than 0.01
    // high, so this division is sound.
    const bool shortLeft = v[1].x < lng.X(v[1].y);
    const Edge& L = shortLeft ? sh : lng;
    const Edge& R = shortLeft ? lng : sh;
    s.on = true;
    s.xl = L.X(row);
    s.xr = R.X(row);
    s.zl = L.Z(row);
    s.zr = R.Z(row);
    return s;
}

// The exact depth the engine aims at for a column of a span: the left end's for the first column.
double ExactDepth(const Span& s, int c) {
    // For a span from 2.25, column 2 takes the depth at 2.25 and column 3 the depth at 3. A span
    // starting at -5 gives column 0 the depth at -5, not the one at 0.
    const double x = c == std::max(int(s.xl), 0) ? s.xl : double(c);
    return s.xr > s.xl ? s.zl + (s.zr - s.zl) * (x - s.xl) / (s.xr - s.xl) : s.zl;
}

// Both ends are truncated and inclusive, so 2.25 to 7.5 covers columns 2 to 7. Truncation goes
// towards zero: a span from -3 to -0.5 still covers column 0, while one ending at -1.5 covers
// nothing.
bool Covers(const Span& s, int c, int width) {
    if (!s.on || s.xr - s.xl < 0)
        return false;
    const int c0 = std::max(int(s.xl), 0), c1 = std::min(int(s.xr), width - 1);
    return c >= c0 && c <= c1;
}

} // namespace

// Compares the scanned raster with a brute-force search over all 40 triangles for each cell. The
// vertices reach beyond the raster on every side, so clipping takes part, and the fixed seed makes
// each run repeat the same triangles.
TEST(ScanConversionTest, EveryCellMatchesTheRuleEvaluatedPerCell) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> X(-10, 110), Y(-5, 85), Z(0, 4e9);
    const int W = 100, H = 80;
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<CVector> pts;
        for (int i = 0; i < 3 * 40; ++i)
            pts.emplace_back(X(rng), Y(rng), Z(rng));
        ScanScene scene(pts);
        for (int i = 0; i < 40; ++i)
            scene.Triangle(3 * i, 3 * i + 1, 3 * i + 2);
        Raster r(W, H);
        scene.Scan(r);
        int checked = 0;
        for (int y = 0; y < H; ++y) {
            for (int c = 0; c < W; ++c) {
                double best = 1e300, second = 1e300;
                KTPolygon* winner = nullptr;
                for (int i = 0; i < 40; ++i) {
                    KTPolygon* p = scene.engine.GetPolygon(i);
                    const Span s = SpanOf(*p, y);
                    if (!Covers(s, c, W))
                        continue;
                    const double d = ExactDepth(s, c);
                    // Keeps the two smallest depths, so that the gap between them shows whether
                    // the winner is clear.
                    if (d < best) {
                        second = best;
                        best = d;
                        winner = p;
                    } else if (d < second) {
                        second = d;
                    }
                }
                // With a single cover, second stays at 1e300 and the cell is checked. With no
                // cover, both stay at 1e300, their difference is 0 and the cell is passed over.
                if (second - best < 4) // nearly equal depths: either polygon may win
                    continue;
                ++checked;
                ASSERT_EQ(r.owner[size_t(y)][size_t(c + 1)], winner) << "cell " << c << "," << y;
                if (!winner)
                    continue;
                EXPECT_EQ(r.value[size_t(y)][size_t(c + 1)], winner->m_index + 1);
                // Stored depths are whole numbers reached by truncated steps, while best is exact,
                // hence the margin of 3.
                EXPECT_NEAR(double(r.depth[size_t(y)][size_t(c + 1)]), best, 3.0);
            }
        }
        // Guards against a trial that skips most cells: more than 4000 of the 8000 must have been
        // compared.
        EXPECT_GT(checked, W * H / 2);
    }
}

TEST(ScanConversionTest, CoveredCellsDifferFromTheAreaByLessThanThePerimeter) {
    std::mt19937 rng(11);
    // The ranges keep every vertex inside the 100 by 80 raster, so no cells are lost to clipping
    // and the count can be held against the full area.
    std::uniform_real_distribution<double> X(2, 98), Y(2, 78);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<CVector> pts;
        for (int i = 0; i < 3; ++i)
            pts.emplace_back(X(rng), Y(rng), 100.0 * i);
        ScanScene scene(pts);
        KTPolygon* p = scene.Triangle(0, 1, 2);
        Raster r(100, 80);
        scene.Scan(r);
        int cells = 0;
        for (auto& row : r.owner)
            cells += int(std::count(row.begin(), row.end(), p));
        const double area = std::fabs(p->m_flatArea) / 2;
        double perimeter = 0;
        for (int k = 0; k < 3; ++k)
            perimeter += (pts[size_t(k)] - pts[size_t((k + 1) % 3)]).Length();
        EXPECT_LE(std::fabs(cells - area), perimeter) << trial;
    }
}

TEST(ScanConversionTest, SharedEdgesAndRowBuckets) {
    // Two triangles sharing the edge 0-2; vertex 3 lies at 9.999995, in row 10.
    ScanScene scene({{0, 0, 0}, {10, 0.005, 0}, {0, 20, 0}, {-10, 9.999995, 0}});
    KTPolygon* a = scene.Triangle(0, 1, 2);
    KTPolygon* b = scene.Triangle(0, 2, 3);
    Raster r(30, 30);
    scene.edges.SetSize(30);
    scene.rows.SetSize(30);
    // Both polygons are prepared into the same tables, which is what lets the second find the edge
    // that the first has already entered.
    a->PrepareScan(scene.rows, scene.edges);
    b->PrepareScan(scene.rows, scene.edges);
    // Three edges each, less the one they share. Edge k runs from vertex k to the next, so it is
    // edge 2 of the first triangle, from 2 to 0, and edge 0 of the second, from 0 to 2: the
    // direction does not matter.
    EXPECT_EQ(scene.edges.GetCount(), 5);
    KTScanEdge* shared = a->m_edges[2];
    EXPECT_EQ(shared, b->m_edges[0]);
    EXPECT_EQ(shared->m_polygons.GetCount(), 2);
    // The edge 0-1 rises by 0.005: horizontal, outside the chains.
    EXPECT_TRUE(a->m_edges[0]->IsHorizontal());
    EXPECT_NE(a->m_scan.m_left, a->m_edges[0]);
    EXPECT_NE(a->m_scan.m_right, a->m_edges[0]);
    EXPECT_EQ(b->m_lastRow, 20);
    EXPECT_EQ(ScanRowOf(9.999995), 10);
    // Both triangles have vertex 0 at height 0 as their top, so both start in row 0.
    EXPECT_EQ(scene.rows.GetRow(0).GetCount(), 2);
    // The left chain of a starts at the vertex of row 0 and is edge 0-2 (x = 0), the right 1-2.
    EXPECT_EQ(a->m_scan.m_left, shared);
}

TEST(ScanConversionTest, SpansAreClampedToTheRow) {
    ScanScene scene({{-5, 0, 0}, {50, 0, 0}, {-5, 10, 0}});
    scene.Triangle(0, 1, 2);
    Raster r(20, 12);
    scene.Scan(r);
    // Row 5: x from -5 to 22.5: columns 0 .. 19 written.
    for (int c = 1; c <= 20; ++c)
        EXPECT_NE(r.owner[5][size_t(c)], nullptr) << c;
    // Cell 0 is the left border and cell 21 the right one; a span clamped wrongly would write
    // there. The dirty range below is in cell numbers, one more than the column.
    EXPECT_EQ(r.owner[5][0], nullptr);
    EXPECT_EQ(r.owner[5][21], nullptr);
    EXPECT_EQ(r.value[5][22], 1);  // dirty low (full-row column)
    EXPECT_EQ(r.value[5][23], 20); // dirty high
}

TEST(ScanConversionTest, TranslucentSpansSkipTheRightColumn) {
    // Scans one opaque and one translucent triangle through separate lists, first with the opaque
    // one in front and then behind. The translucent list needs the depths the opaque pass has
    // written, so the opaque list is scanned first both times.
    ScanScene scene({{2, 0, 100}, {8.5, 0, 100}, {2, 10, 100}, {0, 0, 50}, {20, 0, 50}, {0, 20, 50}});
    KTPolygon* opaque = scene.Triangle(3, 4, 5);
    KTPolygon* glass = scene.Triangle(0, 1, 2);
    // The low byte is alpha; 0x80 makes this vertex half transparent.
    glass->m_ring.m_colours[0] = 0x11223380;
    KTScanEdgeTable& edges = scene.edges;
    edges.SetSize(12);
    scene.rows.SetSize(12);
    glass->PrepareScan(scene.rows, edges);
    opaque->PrepareScan(scene.rows, edges);
    Raster r(20, 12);
    std::vector<KTCellStack> stacks(20);
    KTPolygonList solid(3), clear(3);
    solid.AddTail(opaque);
    clear.AddTail(glass);
    solid.ScanRow(0, r.owner[0].data() + 1, r.value[0].data() + 1, r.depth[0].data() + 1, 20, false);
    // A cell in front of the glass (depth 50 < 100) keeps only its opaque seed.
    clear.ScanStackRow(0, stacks.data(), r.owner[0].data() + 1, r.value[0].data() + 1, r.depth[0].data() + 1,
                       20);
    EXPECT_EQ(stacks[3].GetCount(), 1);
    EXPECT_TRUE(stacks[3].GetEntry(0).IsOpaqueSeed());

    // Now glass in front: move the opaque triangle behind.
    for (int k = 3; k < 6; ++k)
        scene.engine.GetVertices()[k].z = 500;
    // The second pass needs a fresh raster, since the old one still holds the depth 50, and new
    // tables, since the polygons must be prepared again from the moved vertices.
    Raster r2(20, 12);
    KTScanEdgeTable edges2;
    KTPolygonRowTable rows2;
    edges2.SetSize(12);
    rows2.SetSize(12);
    glass->PrepareScan(rows2, edges2);
    opaque->PrepareScan(rows2, edges2);
    // Emptying the lists keeps each polygon from being listed twice when it is added again.
    solid.RemoveAll();
    clear.RemoveAll();
    solid.AddTail(opaque);
    clear.AddTail(glass);
    solid.ScanRow(0, r2.owner[0].data() + 1, r2.value[0].data() + 1, r2.depth[0].data() + 1, 20, false);
    clear.ScanStackRow(0, stacks.data(), r2.owner[0].data() + 1, r2.value[0].data() + 1,
                       r2.depth[0].data() + 1, 20);
    // In row 0 the glass runs from 2 to 8.5, which truncates to columns 2 to 8. Columns 2 to 7
    // hold the glass in front of the opaque seed, and column 8 is the right one, which keeps the
    // seed alone.
    for (int c = 2; c < 8; ++c) {
        ASSERT_EQ(stacks[size_t(c)].GetCount(), 2) << c;
        EXPECT_EQ(stacks[size_t(c)].GetEntry(0).polygon, glass->m_index + 1);
        EXPECT_EQ(stacks[size_t(c)].GetEntry(0).colour, 0x11223300u); // no fill styles: alpha 0
    }
    EXPECT_EQ(stacks[8].GetCount(), 1); // the right column of the span is not written
}

TEST(KTCellStackTest, InsertKeepsDepthOrderTenEntriesAndOpaqueSeeds) {
    auto entry = [](uint32_t colour, uint32_t depth, int region, int polygon) {
        KTCellStackEntry e;
        e.colour = colour;
        e.depth = depth;
        e.region = region;
        e.polygon = polygon;
        return e;
    };
    KTCellStack s;
    // Fills the stack to ten entries with depths 1000 to 10000, so the next inserts meet a full
    // stack.
    for (int i = 0; i < 10; ++i)
        s.InsertByDepth(entry(uint32_t(i), 1000u + 1000u * uint32_t(i), 100 + i, i + 1));
    EXPECT_EQ(s.GetCount(), 10);
    s.InsertByDepth(entry(99, 50000, 7, 8)); // behind ten: ignored
    EXPECT_EQ(s.GetEntry(9).depth, 10000u);
    s.InsertByDepth(entry(98, 10, 7, 8)); // in front: the deepest drops out
    EXPECT_EQ(s.GetCount(), 10);
    EXPECT_EQ(s.GetEntry(0).depth, 10u);
    EXPECT_EQ(s.GetEntry(9).depth, 9000u);
    // Depth 60 is only 50 away from the entry of the same colour at depth 10, so the next entry
    // must still be the one at 1000.
    s.InsertByDepth(entry(98, 60, 7, 8)); // same colour within 100: not stored twice
    EXPECT_EQ(s.GetEntry(1).depth, 1000u);

    KTCellStack seeded;
    seeded.InsertByDepth(entry(0, 500, 3, 3));
    seeded.InsertByDepth(entry(0x10203040, 900, 5, 6)); // behind an opaque seed: dropped
    EXPECT_EQ(seeded.GetCount(), 1);
    // Depth 100 lies in front of the seed at 500, so this entry is kept, unlike the same colour at
    // 900.
    seeded.InsertByDepth(entry(0x10203040, 100, 5, 6));
    EXPECT_EQ(seeded.GetCount(), 2);
    EXPECT_FALSE(seeded.SameRegions(s));
}

TEST(KTCellStackTest, CompositeBlendsFromTheDeepest) {
    KTCellStack s;
    KTCellStackEntry e;
    e.colour = 0x12345678;
    e.depth = 5;
    // Index 0 is the front, so the later insert at 0 pushes this entry behind the red one. A
    // single entry comes back unchanged, with or without a background.
    s.Insert(e, 0);
    EXPECT_EQ(s.Composite(), 0x12345678u);
    EXPECT_EQ(s.CompositeOver(0xFFFFFFFF), 0x12345678u);
    KTCellStackEntry front;
    front.colour = 0xFF000080; // red at alpha 128 in front
    s.Insert(front, 0);
    // red: (255*128 + 127*0x12)/255; alpha: 0x78 + 0x80 = 248.
    const uint32_t c = s.Composite();
    // Integer division truncates: red is 34926 / 255 = 136 and green, where the front entry adds
    // nothing, is 6604 / 255 = 25.
    EXPECT_EQ(c >> 24, uint32_t((255 * 128 + 127 * 0x12) / 255));
    EXPECT_EQ((c >> 16) & 0xFF, uint32_t((127 * 0x34) / 255));
    EXPECT_EQ(c & 0xFF, 248u);
    // Over white: the deep entry at alpha 0x78 first, then the red one; alpha blends too.
    const uint32_t o = s.CompositeOver(0xFFFFFFFF);
    // Green after the deep entry is (6240 + 34425) / 255 = 159; the red entry then leaves 127 *
    // 159 / 255 = 79.
    const uint32_t g1 = (0x34 * 0x78 + (255 - 0x78) * 255) / 255;
    EXPECT_EQ((o >> 16) & 0xFF, (127 * g1) / 255);
}

// A span's depths follow the stepping rule cell for cell, clamped to the depth range, and a cell is taken
// only where nearer than what it holds; spans of every length, both slopes, and ends beyond the range.
TEST(ScanConversionTest, SpanDepthsStepCellByCellAndClamp) {
    const struct {
        double xl, xr, zl, zr;
    } spans[] = {
        {0.3, 0.9, 100, 200},
        {0.5, 1.2, 100, 200},
        {0.5, 3.7, 1000, 10},
        {2.25, 7.5, 5e8, 5e8},
        {0.1, 30.6, 1e3, 4.1e9},
        {0.7, 30.2, 4.29e9, 2e3},
        {0.0, 39.9, 4.2949e9, 4.29499e9},
        {1.5, 35.5, -3e3, 9e8},
        {0.2, 39.0, 2.5e9, -1e9},
        {-4.5, 50, 77, 1.23456789e6},
        {3.3, 3.3, 42, 42},
        {5.9, 12.1, 1e12, 2e12},
    };
    constexpr int W = 40;
    // WriteSpan needs an owner only for its pointer and index, so one polygon with a single vertex
    // is enough; the edges are filled in by hand below.
    KTPolmo engine;
    const CVector pt(0, 0, 0);
    engine.AddVertices(&pt, 1);
    KTPolygon* polygon = engine.NewPolygon();
    polygon->AddVertex(0, 0xFFFFFFFF);
    for (const auto& sp : spans) {
        for (bool prefilled : {false, true}) {
            SCOPED_TRACE(testing::Message() << sp.xl << " .. " << sp.xr << " z " << sp.zl << " .. " << sp.zr
                                            << (prefilled ? " over cells" : ""));
            KTScanEdge left, right;
            // Entry 0 is x and entry 2 is depth; m_currentX must be the truncated x, as it gives
            // the column.
            left.m_current[0] = sp.xl, left.m_current[2] = sp.zl, left.m_currentX = int32_t(sp.xl);
            right.m_current[0] = sp.xr, right.m_current[2] = sp.zr, right.m_currentX = int32_t(sp.xr);
            KTScanState scan;
            scan.m_left = &left, scan.m_right = &right, scan.m_owner = polygon;
            std::vector<KTPolygon*> owner(W + 2, nullptr);
            std::vector<int32_t> value(W + 4, 0);
            value[W + 2] = W + 1, value[W + 3] = 0;
            std::vector<uint32_t> depth(W + 2, 0xFFFFFFFFu);
            if (prefilled) // every third cell holds a depth near the span's middle
                for (int c = 0; c < W + 2; c += 3)
                    depth[size_t(c)] = uint32_t(std::clamp((sp.zl + sp.zr) / 2, 0.0, 4.29e9));
            // The copy is taken before the write, because the expected result depends on what each
            // cell held.
            const std::vector<uint32_t> before = depth;
            KTRowRange range{W + 1, 0};
            scan.WriteSpan(owner.data() + 1, value.data() + 1, depth.data() + 1, W, false, &range);
            // The rule: cell c0 takes the left end's depth, cell c0 + k the sums stepped k - 1 times.
            const double dx = sp.xr - sp.xl, s = dx > 0 ? (sp.zr - sp.zl) / dx : 0.0;
            const int c0 = std::max(int(sp.xl), 0), c1 = std::min(int(sp.xr), W - 1);
            // Clamps before the cast, because converting a double outside the integer's range is
            // undefined.
            const auto trunc = [](double v) { return int64_t(std::clamp(v, -9.0e18, 9.0e18)); };
            // The upper limit is one below the cleared depth 0xFFFFFFFF, so even a span at 1e12 is
            // still nearer than an empty cell and is written.
            const auto clampDepth = [](int64_t d) { return uint32_t(std::clamp<int64_t>(d, 0, 0xFFFFFFFE)); };
            // Splits the slope into a whole part and a fraction in 65536ths. For 0.5 to 3.7 with
            // depths 1000 to 10 the slope is about -309.375, giving -309 and about -24576. The
            // base is 1000 - 154 = 846, and columns 1 to 3 get 846, 536 and 227, as the shift
            // rounds negative fractions down.
            const int64_t si = trunc(s), sf = trunc((s - double(si)) * 65536.0);
            const int64_t base = trunc(sp.zl) + trunc(s * (c0 + 1 - sp.xl));
            for (int c = 0; c < W; ++c) {
                const size_t cell = size_t(c + 1);
                uint32_t expected = before[cell];
                bool taken = false;
                if (c >= c0 && c <= c1) {
                    const int64_t k = c - c0;
                    const uint32_t d = k == 0 ? clampDepth(trunc(sp.zl))
                                              : clampDepth(base + (k - 1) * si + (((k - 1) * sf) >> 16));
                    taken = d < before[cell];
                    if (taken)
                        expected = d;
                }
                // Columns outside the span are checked too: they must keep their old depth, no
                // owner and value 0.
                ASSERT_EQ(depth[cell], expected) << "column " << c;
                ASSERT_EQ(owner[cell], taken ? polygon : nullptr) << "column " << c;
                ASSERT_EQ(value[cell], taken ? polygon->m_index + 1 : 0) << "column " << c;
            }
            if (c1 >= c0) {
                // The range spans all columns of the span, even those that lost the depth test.
                // The flat span from 2.25 over filled cells is refused at cell 3, where the depth
                // is equal, yet low is 3.
                EXPECT_EQ(range.low, c0 + 1);
                EXPECT_EQ(range.high, c1 + 1);
            }
        }
    }
}

TEST(ScanConversionTest, CursorBandsScanAsTheScanStates) {
    // Meshes of small jittered triangles sharing their edges (rows of vertices closer than a row apart,
    // edges shorter than a row): every row's spans scanned from cursors, each band from a copy of the
    // chain taken at its first row with marks of its own, are bit for bit those the polygons' scan
    // states give, at bands of 1, 2, 5 and 16 rows and one band for the view.
    std::mt19937 rng(11);
    const int W = 90, H = 70;
    // Compares doubles by their bytes, which tells 0.0 from -0.0 where == would not.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    struct Row {
        bool any = false;
        KTRowRange range{0, 0};
        std::vector<KTTraceSpan> spans;
    };
    for (int trial = 0; trial < 6; ++trial) {
        // ny runs through 40, 65 and 90 over 80 units of height, so the rows of vertices lie 2,
        // about 1.23 and about 0.89 raster rows apart. Jitter below half a step keeps neighbouring
        // vertices in order.
        const int nx = 10 + trial, ny = 40 + 25 * (trial % 3);
        const double sx = (W + 20.0) / nx, sy = (H + 10.0) / ny;
        std::uniform_real_distribution<double> jitter(-0.45, 0.45), Z(1e8, 4e9);
        std::vector<CVector> pts;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                pts.emplace_back(-10 + sx * (i + jitter(rng)), -5 + sy * (j + jitter(rng)), Z(rng));
        ScanScene scene(pts);
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                // Each vertex row holds nx + 1 points, so c and d lie one row below a and b. The
                // two triangles share the edge between b and c.
                const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
                scene.Triangle(a, b, c);
                scene.Triangle(b, d, c);
            }
        }
        scene.edges.SetSize(H);
        scene.rows.SetSize(H);
        for (int i = 0; i < scene.engine.GetPolygonCount(); ++i)
            scene.engine.GetPolygon(i)->PrepareScan(scene.rows, scene.edges);
        const size_t edges = size_t(scene.edges.GetIndexCount());
        ASSERT_GT(edges, 0u);
        // Cursors first: they read the scan states only as the preparation left them.
        auto scanBands = [&](int bandRows) {
            std::vector<Row> out(static_cast<size_t>(H));
            std::vector<KTScanCursor> chain;
            // One mark per edge index, starting at -1, which is no row number.
            std::vector<int32_t> chainMarks(edges, -1);
            for (int first = 0; first < H; first += bandRows) {
                const int last = std::min(first + bandRows, H);
                // The band works on a copy, so scanning it leaves the chain at the band's first
                // row.
                std::vector<KTScanCursor> band = chain;
                std::vector<int32_t> marks(edges, -1);
                for (int y = first; y < last; ++y) {
                    scene.rows.GetRow(y).AddCursors(band);
                    Row& r = out[size_t(y)];
                    r.range = {W + 1, 0};
                    r.any = KTPolygonList::ScanCursorRow(band, marks.data(), y, W, r.spans, r.range);
                }
                // Walks the chain over the same rows without scanning, so that it stands at the
                // next band's first row. As in the scan, a row's new cursors join before the row
                // is stepped.
                for (int y = first; y < last; ++y) {
                    scene.rows.GetRow(y).AddCursors(chain);
                    KTPolygonList::StepCursorRow(chain, chainMarks.data(), y);
                }
            }
            return out;
        };
        // With 70 rows, bands of 16 leave a last band of 6 rows, from 64 to 69, while H makes a
        // single band.
        const int splits[] = {1, 2, 5, 16, H};
        std::vector<std::vector<Row>> banded;
        for (int b : splits)
            banded.push_back(scanBands(b));
        KTPolygonList active(3);
        size_t spans = 0;
        for (int y = 0; y < H; ++y) {
            active.AddTail(scene.rows.GetRow(y));
            Row ref;
            ref.range = {W + 1, 0};
            ref.any = active.ScanRowSpans(y, W, ref.spans, ref.range);
            spans += ref.spans.size();
            for (size_t s = 0; s < banded.size(); ++s) {
                const Row& r = banded[s][size_t(y)];
                SCOPED_TRACE(::testing::Message() << "trial " << trial << ", bands of " << splits[s]
                                                  << " rows, row " << y);
                ASSERT_EQ(r.any, ref.any);
                ASSERT_EQ(r.range.low, ref.range.low);
                ASSERT_EQ(r.range.high, ref.range.high);
                // Stops on a different count before the loop indexes both lists by the same k.
                ASSERT_EQ(r.spans.size(), ref.spans.size());
                for (size_t k = 0; k < ref.spans.size(); ++k) {
                    const KTTraceSpan &a = r.spans[k], &b = ref.spans[k];
                    EXPECT_EQ(a.first, b.first);
                    EXPECT_EQ(a.last, b.last);
                    EXPECT_EQ(a.owner, b.owner);
                    EXPECT_EQ(a.value, b.value);
                    EXPECT_EQ(bits(a.leftX), bits(b.leftX));
                    EXPECT_EQ(bits(a.width), bits(b.width));
                    EXPECT_EQ(bits(a.leftZ), bits(b.leftZ));
                    EXPECT_EQ(bits(a.rightZ), bits(b.rightZ));
                }
            }
        }
        // Requires more than nx spans per row on average, so that empty rows agreeing with each
        // other cannot pass the test.
        EXPECT_GT(spans, size_t(H) * size_t(nx));
    }
}
