#include "render/KTPolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "movie/KTFillStyle.h"
#include "movie/KTVectorStyles.h"
#include "render/KTPolmo.h"

namespace {

struct Triangle {
    KTPolmo engine;
    KTPolygon* polygon = nullptr;
    KTVectorStyles styles;

    // Screen points (pixels) and colours 0xRRGGBBAA; fill bits for the styles (0: no styles).
    Triangle(const CVector (&points)[3], const uint32_t (&colours)[3], uint32_t fillBits) {
        engine.Reset();
        const int first = engine.AddVertices(points, 3);
        polygon = engine.NewPolygon();
        for (int i = 0; i < 3; ++i)
            polygon->AddVertex(first + i, colours[i]);
        if (fillBits) {
            styles.SetFlags(fillBits);
            polygon->m_styles = &styles;
        }
        polygon->ComputeFlatColour();
    }
};

uint32_t SolidColour(const KTFillStyle* f) {
    return f && f->IsSolid() ? static_cast<const KTFillStyleColor*>(f)->m_color.GetWord() : 0xDEADBEEF;
}

double Magnitude(uint32_t c) {
    double s = 0;
    for (int k = 0; k < 4; ++k) {
        const double v = double((c >> (8 * k)) & 0xFF);
        s += v * v;
    }
    return std::sqrt(s);
}

// The gradient ratio at a screen point: the point in twips taken back through the gradient's matrix
// into the gradient square (-16384 .. 16384 along x), mapped onto 0 .. 255.
double RatioAt(const KTFillStyleGradient& g, const CVector& pixel) {
    const KTFixedMatrix& m = g.m_matrix;
    const double a = m.m_a / 65536.0, b = m.m_b / 65536.0, c = m.m_c / 65536.0, d = m.m_d / 65536.0;
    const double px = pixel.x * 20.0 - m.m_tx, py = pixel.y * 20.0 - m.m_ty;
    const double det = a * d - b * c;
    const double gx = (d * px - c * py) / det;
    return (gx + 16384.0) / 32768.0 * 255.0;
}

} // namespace

TEST(KTPolygonFillStyleTest, FillBitsAndColoursChooseTheStyle) {
    const CVector pts[3] = {{10, 10, 0}, {200, 20, 0}, {60, 180, 0}};
    struct Case {
        uint32_t fillBits;
        uint32_t colours[3];
        uint32_t solid; // expected solid colour; 0 for a gradient, 1 for no fill
    } cases[] = {
        {0x001, {0x11223344, 0x55667788, 0x99AABBCC}, 0x11223344}, // flat: first vertex
        {0x000, {0x11223344, 0x55667788, 0x99AABBCC}, 0x11223344}, // no styles act as flat
        {0x010, {0x10203040, 0x20304050, 0x30405061}, 0x20304050}, // flat colour (truncated mean)
        {0x050, {0x10203040, 0x20304050, 0x30405060}, 0},          // shaded wins over bit 4
        {0x040, {0x808080FF, 0x808080FF, 0x808080FF}, 0x808080FF}, // one colour: solid
        {0x040, {0x808080FF, 0x838180FF, 0x81837FFD}, 0x81817FFE}, // at most 3 apart: truncated mean
        {0x040, {0x808080FF, 0x848080FF, 0x808080FF}, 0},          // 4 apart: gradient
        {0x040, {0xFF0000FF, 0x0000FFFF, 0x00FF00FF}, 0xFF0000FF}, // one magnitude: ring position 0
        {0x002, {0x11223344, 0x55667788, 0x99AABBCC}, 1},          // another mode: no fill
        {0x100, {0x11223344, 0x55667788, 0x99AABBCC}, 1},
    };
    for (const auto& c : cases) {
        Triangle t(pts, c.colours, c.fillBits);
        std::unique_ptr<KTFillStyle> f(t.polygon->CreateFillStyle());
        if (c.solid == 1) {
            EXPECT_EQ(f, nullptr) << std::hex << c.fillBits;
        } else if (c.solid == 0) {
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->IsGradient()) << std::hex << c.fillBits;
        } else {
            EXPECT_EQ(SolidColour(f.get()), c.solid) << std::hex << c.fillBits << " " << c.colours[1];
        }
    }
}

TEST(KTPolygonFillStyleTest, GradientReproducesTheCornerRatios) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0.0, 600.0);
    std::uniform_int_distribution<int> byte(0, 255);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        CVector pts[3];
        for (CVector& p : pts)
            p = CVector(coord(rng), coord(rng), 0);
        // Corners far enough apart that a twip of rounding moves the ratio by well under one.
        const double area = std::fabs((pts[1].x - pts[0].x) * (pts[2].y - pts[0].y) -
                                      (pts[2].x - pts[0].x) * (pts[1].y - pts[0].y));
        if (area < 20000)
            continue;
        uint32_t colours[3];
        for (uint32_t& c : colours)
            c = uint32_t(byte(rng)) << 24 | uint32_t(byte(rng)) << 16 | uint32_t(byte(rng)) << 8 | 0xFF;
        // Every other case gets two corners of equal lowest magnitude.
        if (trial % 4 == 1)
            colours[2] = colours[0] < colours[1] ? colours[0] : colours[1];
        Triangle t(pts, colours, 0x40);
        std::unique_ptr<KTFillStyle> f(t.polygon->CreateFillStyle());
        ASSERT_NE(f, nullptr);
        if (!f->IsGradient())
            continue;
        const auto& g = static_cast<const KTFillStyleGradient&>(*f);
        int order[3] = {0, 1, 2};
        std::stable_sort(order, order + 3, [&](int a, int b) {
            return float(Magnitude(colours[a])) < float(Magnitude(colours[b]));
        });
        const double lo = float(Magnitude(colours[order[0]])), hi = float(Magnitude(colours[order[2]]));
        const double mid = (float(Magnitude(colours[order[1]])) - lo) / (hi - lo);
        EXPECT_NEAR(RatioAt(g, pts[order[0]]), 0.0, 1.0) << trial;
        EXPECT_NEAR(RatioAt(g, pts[order[2]]), 255.0, 1.0) << trial;
        EXPECT_NEAR(RatioAt(g, pts[order[1]]), mid * 255.0, 1.0) << trial;
        ASSERT_EQ(g.m_count, 2);
        EXPECT_EQ(g.m_ratios[0], 0);
        EXPECT_EQ(g.m_ratios[1], 255);
        EXPECT_EQ(g.m_colors[0].GetWord(), colours[order[0]]);
        EXPECT_EQ(g.m_colors[1].GetWord(), colours[order[2]]);
        EXPECT_EQ(g.m_type, KTFillStyleGradient::kLinear);
        // The axis starts at the darkest corner, in hundredths of a pixel.
        EXPECT_EQ(g.m_startX, int(pts[order[0]].x * 100));
        EXPECT_EQ(g.m_startY, int(pts[order[0]].y * 100));
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(KTPolygonFillStyleTest, DegenerateTriangleGivesAFiniteGradient) {
    const CVector pts[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const uint32_t colours[3] = {0x000000FF, 0x808080FF, 0xFFFFFFFF};
    Triangle t(pts, colours, 0x40);
    std::unique_ptr<KTFillStyle> f(t.polygon->CreateFillStyle());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->IsGradient());
    const auto& g = static_cast<const KTFillStyleGradient&>(*f);
    EXPECT_EQ(g.m_colors[0].GetWord(), 0x000000FFu);
    EXPECT_EQ(g.m_colors[1].GetWord(), 0xFFFFFFFFu);
}
