// The vector engine end to end: scene input, Render, TransferResults into a movie, and the movie's
// rasteriser drawing the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTPolygonTree.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct Scene {
    KTPolmo engine{128};
    KTVectorStyles defaults;
    int materialBase = -1;

    Scene() {
        defaults.SetFillMode(0); // flat colour
        engine.SetDefaultStyles(defaults);
        engine.Reset();
        engine.flags = KTPolmo::kRedrawStatic;
        engine.minimumSampling = 8;
        PolmoViewVolume v;
        v.left = -1, v.top = 0.75, v.width = 2, v.height = 1.5, v.nearPlane = 1, v.farPlane = 100;
        v.viewportWidth = kWidth, v.viewportHeight = kHeight;
        engine.SetProjection(v, false);
        MaterialRecord m;
        m.diffuse = KTColorRGBA(0x808080FF);
        materialBase = engine.AddMaterials(&m, 1);
    }
    // A triangle of one flat colour at camera-space corners.
    KTPolygon* Triangle(const CVector& a, const CVector& b, const CVector& c, uint32_t colour) {
        const CVector pts[3] = {a, b, c};
        const int first = engine.AddVertices(pts, 3);
        CVector n;
        CVector::CrossProduct(b - a, c - a, n);
        const int normal = engine.AddNormal(n * (1.0 / n.Length()));
        KTPolygon* p = engine.NewPolygon();
        p->m_material = materialBase;
        p->SetStyles(-2);
        for (int k = 0; k < 3; ++k)
            p->AddVertex(first + k, normal, colour);
        return p;
    }
    // Screen pixel of a camera-space point, as the engine maps it.
    static void Screen(const CVector& p, double& x, double& y) {
        const double xn = p.x / -p.z, yn = p.y / (-p.z * 0.75);
        x = (xn + 1) * 0.5 * kWidth;
        y = kHeight - kHeight * (yn + 1) * 0.5;
    }
};

struct Frame {
    KTRenderer movie;
    Frame() {
        movie.SetBackgroundColor(0xFFFFFFFF);
        movie.SetMovieRect(KTIntRect(0, 0, kWidth * 20, kHeight * 20));
        movie.SetViewRect(KTIntRect(0, 0, kWidth, kHeight));
        movie.SetFrameCount(2);
    }
    uint32_t Pixel(int x, int y) const { // 0xRRGGBB
        const uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void Save(const std::string& name) const {
        KTMemoryDIB::WriteImageFile(*movie.GetBitmap(), (std::string(KALVO_BINARY_DIR) + "/" + name).c_str(),
                                    "PNG", true, 100);
    }
};

double Inside(double px, double py, const double (&t)[3][2]) {
    // Signed distance-like test: positive inside a counter- or clockwise triangle.
    double s[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        s[i] = (t[j][0] - t[i][0]) * (py - t[i][1]) - (t[j][1] - t[i][1]) * (px - t[i][0]);
    }
    const bool pos = s[0] > 0 && s[1] > 0 && s[2] > 0, neg = s[0] < 0 && s[1] < 0 && s[2] < 0;
    return pos || neg;
}

} // namespace

TEST(KTPolmoRenderTest, NearerTrianglesHideFartherOnesInTheMovieFrame) {
    Scene s;
    // A red square far away, a blue triangle in front of its middle.
    const CVector q[4] = {{-3, -2, -6}, {3, -2, -6}, {3, 2, -6}, {-3, 2, -6}};
    s.Triangle(q[0], q[1], q[2], 0xFF0000FF);
    s.Triangle(q[0], q[2], q[3], 0xFF0000FF);
    const CVector t[3] = {{-1, -1, -3}, {1, -1, -3}, {0, 1.2, -3}};
    s.Triangle(t[0], t[1], t[2], 0x0000FFFF);
    ASSERT_TRUE(s.engine.Render(true));
    Frame f;
    ASSERT_TRUE(s.engine.TransferResults(&f.movie, 0));
    f.movie.RenderFrame(0, true);
    f.Save("polmo_render_two_layers.png");

    double tri[3][2], sq[4][2];
    for (int k = 0; k < 3; ++k)
        Scene::Screen(t[k], tri[k][0], tri[k][1]);
    for (int k = 0; k < 4; ++k)
        Scene::Screen(q[k], sq[k][0], sq[k][1]);
    int checked = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Skip pixels near any edge.
            bool near = false;
            for (double dx : {-1.5, 1.5})
                for (double dy : {-1.5, 1.5})
                    near = near || Inside(px + dx, py + dy, tri) != Inside(px, py, tri) ||
                           (px + dx > sq[0][0]) != (px > sq[0][0]) ||
                           (px + dx > sq[1][0]) != (px > sq[1][0]) ||
                           (py + dy > sq[2][1]) != (py > sq[2][1]) || (py + dy > sq[0][1]) != (py > sq[0][1]);
            if (near)
                continue;
            const bool inSquare = px > sq[0][0] && px < sq[1][0] && py > sq[2][1] && py < sq[0][1];
            const uint32_t want = Inside(px, py, tri) ? 0x0000FF : (inSquare ? 0xFF0000 : 0xFFFFFF);
            ++checked;
            const uint32_t got = f.Pixel(x, y);
            // The background is whatever the movie clears to: anything but a face colour.
            if (want == 0xFFFFFF ? got == 0x0000FF || got == 0xFF0000 : got != want)
                ++wrong;
        }
    }
    EXPECT_GT(checked, kWidth * kHeight / 2);
    EXPECT_EQ(wrong, 0);
}

namespace {

// Area (pixels) and centroid of the region of one value in a traced layer.
struct RegionMeasure {
    double area = 0, cx = 0, cy = 0;
};

RegionMeasure Measure(KTPolmo& e, const KTEdgeSegmentList& list, int32_t value) {
    RegionMeasure m;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const KTEdgeSegment& r = list.GetNext(pos);
        const double sign = r.rightRegion == value ? 1 : (r.leftRegion == value ? -1 : 0);
        if (sign == 0 || r.leftRegion == r.rightRegion)
            continue;
        const CVector2D a = e.GetPoints()[r.startPoint], b = e.GetPoints()[r.endPoint];
        const double cross = a.x * b.y - b.x * a.y;
        m.area += sign * cross / 2;
        m.cx += sign * (a.x + b.x) * cross / 6;
        m.cy += sign * (a.y + b.y) * cross / 6;
    }
    if (m.area != 0) {
        m.cx /= m.area;
        m.cy /= m.area;
    }
    m.area = std::fabs(m.area);
    return m;
}

double TriangleArea(const double (&t)[3][2]) {
    return std::fabs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) /
           2;
}

} // namespace

TEST(KTPolmoRenderTest, ShadowAndHighlightLayersMatchTheirGeometry) {
    Scene s;
    s.engine.flags = KTPolmo::kRedrawStatic | KTPolmo::kShadows | KTPolmo::kHighlights;
    MaterialRecord shiny;
    shiny.diffuse = KTColorRGBA(0x404040FF);
    shiny.highlight = KTColorRGBA(0xFFFFFFFF);
    shiny.shininess = 40.0f;
    const int material = s.engine.AddMaterials(&shiny, 1);
    const CVector light(4, 0, -2);
    s.engine.AddLight(KTColorRGBA(0xFFFFFFFF), light, true, true);
    // A floor plane facing the eye, and a triangle between it and the light.
    const CVector q[4] = {{-9, -7, -10}, {9, -7, -10}, {9, 7, -10}, {-9, 7, -10}};
    for (KTPolygon* p : {s.Triangle(q[0], q[1], q[2], 0x808080FF), s.Triangle(q[0], q[2], q[3], 0x808080FF)})
        p->m_material = material;
    const CVector t[3] = {{-1, -1, -6}, {1, -1, -6}, {0, 1.2, -6}};
    s.Triangle(t[0], t[1], t[2], 0x0000FFFF);
    ASSERT_TRUE(s.engine.Render(true));

    // The shadow: the triangle projected from the light onto the plane z = -10.
    double shadow[3][2];
    for (int k = 0; k < 3; ++k) {
        const double u = (-10 - light.z) / (t[k].z - light.z);
        Scene::Screen(light + (t[k] - light) * u, shadow[k][0], shadow[k][1]);
    }
    const RegionMeasure m = Measure(s.engine, s.engine.m_shadows.segments, 1);
    const double want = TriangleArea(shadow);
    EXPECT_NEAR(m.area, want, 0.1 * want);
    EXPECT_NEAR(m.cx, (shadow[0][0] + shadow[1][0] + shadow[2][0]) / 3, 0.5);
    EXPECT_NEAR(m.cy, (shadow[0][1] + shadow[1][1] + shadow[2][1]) / 3, 0.5);

    // The highlight's levels ring the point whose normal bisects the directions to eye and light:
    // on the plane that is where the line from the eye to the light's mirror image crosses it.
    const CVector mirror(light.x, light.y, -20 - light.z);
    double hx, hy;
    Scene::Screen(mirror * (-10 / mirror.z), hx, hy);
    int top = 0;
    for (int level = 1; level <= s.engine.highlightLevels; ++level) {
        if (Measure(s.engine, s.engine.m_highlights.segments, int32_t(material | level << 24)).area > 0)
            top = level;
    }
    ASSERT_GT(top, 0);
    // The peak lies inside the brightest level's region (crossings of a ray to the right).
    const int32_t value = int32_t(material | top << 24);
    int crossings = 0;
    for (KTPosition pos = s.engine.m_highlights.segments.GetHeadPosition(); pos;) {
        const KTEdgeSegment& r = s.engine.m_highlights.segments.GetNext(pos);
        if ((r.leftRegion == value) == (r.rightRegion == value))
            continue;
        const CVector2D a = s.engine.GetPoints()[r.startPoint], b = s.engine.GetPoints()[r.endPoint];
        if ((a.y > hy) != (b.y > hy) && a.x + (hy - a.y) * (b.x - a.x) / (b.y - a.y) > hx)
            ++crossings;
    }
    EXPECT_EQ(crossings % 2, 1) << hx << " " << hy;
    const RegionMeasure peak = Measure(s.engine, s.engine.m_highlights.segments, value);
    EXPECT_NEAR(peak.cx, hx, 2.0);
    EXPECT_NEAR(peak.cy, hy, 2.0);
}

TEST(KTPolmoRenderTest, AnEngineResetBetweenFramesDrawsWhatAFreshEngineDraws) {
    // An opaque square behind a translucent triangle (stacked regions) and an opaque one in front.
    auto build = [](Scene& s) {
        const CVector q[4] = {{-3, -2, -6}, {3, -2, -6}, {3, 2, -6}, {-3, 2, -6}};
        s.Triangle(q[0], q[1], q[2], 0xFF0000FF);
        s.Triangle(q[0], q[2], q[3], 0xFF0000FF);
        s.Triangle({-1, -1, -4}, {1.5, -1, -4}, {0, 1.2, -4}, 0x0000FF80);
        s.Triangle({0.5, 0.2, -3}, {2, 0.2, -3}, {1, 1.4, -3}, 0x00FF00FF);
    };
    auto picture = [](Scene& s) {
        EXPECT_TRUE(s.engine.Render(true));
        Frame f;
        EXPECT_TRUE(s.engine.TransferResults(&f.movie, 0));
        f.movie.RenderFrame(0, true);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(f.Pixel(x, y));
        return pixels;
    };
    Scene fresh;
    build(fresh);
    const std::vector<uint32_t> want = picture(fresh);

    Scene reused;
    build(reused);
    picture(reused);
    reused.engine.Reset();
    // Nothing of the traced frame is left in the scan tables.
    KTPolmo& e = reused.engine;
    for (KTScanEdgeTable* t : {&e.m_staticEdges, &e.m_movingEdges, &e.m_translucentEdges})
        EXPECT_EQ(t->GetSize(), 0);
    for (KTPolygonRowTable* t : {&e.m_staticRows, &e.m_movingRows, &e.m_translucentRows})
        EXPECT_EQ(t->GetSize(), 0);
    EXPECT_EQ(e.m_firstExtraId, 0);
    EXPECT_EQ(e.m_extraIdCount, 0);
    e.flags = KTPolmo::kRedrawStatic;
    MaterialRecord m;
    m.diffuse = KTColorRGBA(0x808080FF);
    reused.materialBase = e.AddMaterials(&m, 1);
    build(reused);
    EXPECT_EQ(picture(reused), want);
}

TEST(KTPolmoRenderTest, ReflectionRegionIsTheMirrorImageOfTheObjectInFront) {
    Scene s;
    s.engine.flags = KTPolmo::kRedrawStatic | KTPolmo::kReflections;
    s.engine.reflectionDepth = 1;
    MaterialRecord mirror;
    mirror.diffuse = KTColorRGBA(0x202020FF);
    mirror.reflection = KTColorRGBA(0xFFFFFFFF);
    const int mirrorMaterial = s.engine.AddMaterials(&mirror, 1);
    // A mirror wall at z = -10 facing the eye, and a triangle off to the side in front of it.
    const CVector q[4] = {{-9, -7, -10}, {9, -7, -10}, {9, 7, -10}, {-9, 7, -10}};
    for (KTPolygon* p : {s.Triangle(q[0], q[1], q[2], 0x808080FF), s.Triangle(q[0], q[2], q[3], 0x808080FF)})
        p->m_material = mirrorMaterial;
    const CVector t[3] = {{2.0, -0.6, -4}, {3.2, -0.6, -4}, {2.4, 0.8, -4}};
    s.Triangle(t[0], t[1], t[2], 0x00FF00FF);
    ASSERT_TRUE(s.engine.Render(true));

    // The mirror image: the triangle reflected in the plane z = -10, as the eye sees it.
    double image[3][2];
    for (int k = 0; k < 3; ++k)
        Scene::Screen(CVector(t[k].x, t[k].y, -20 - t[k].z), image[k][0], image[k][1]);
    // Every reflected region (any value but 0) together.
    std::vector<int32_t> values;
    for (KTPosition pos = s.engine.m_reflections.segments.GetHeadPosition(); pos;) {
        const KTEdgeSegment& r = s.engine.m_reflections.segments.GetNext(pos);
        for (int32_t v : {r.leftRegion, r.rightRegion})
            if (v > 0 && std::find(values.begin(), values.end(), v) == values.end())
                values.push_back(v);
    }
    ASSERT_FALSE(values.empty());
    RegionMeasure all;
    for (int32_t v : values) {
        const RegionMeasure m = Measure(s.engine, s.engine.m_reflections.segments, v);
        all.cx += m.cx * m.area;
        all.cy += m.cy * m.area;
        all.area += m.area;
    }
    all.cx /= all.area;
    all.cy /= all.area;
    const double want = TriangleArea(image);
    EXPECT_NEAR(all.area, want, 0.15 * want);
    EXPECT_NEAR(all.cx, (image[0][0] + image[1][0] + image[2][0]) / 3, 0.5);
    EXPECT_NEAR(all.cy, (image[0][1] + image[1][1] + image[2][1]) / 3, 0.5);
    // The image sits nearer the middle of the view than the triangle itself (it lies farther away).
    double direct[3][2];
    for (int k = 0; k < 3; ++k)
        Scene::Screen(t[k], direct[k][0], direct[k][1]);
    EXPECT_LT(all.cx, (direct[0][0] + direct[1][0] + direct[2][0]) / 3 - 5);
}
