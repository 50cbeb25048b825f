/*
 * Checks the engine's path from camera-space triangles to screen polygons, then the settings it
 * derives for sampling, ray tests and curves. The clipping tests set a projection, add vertices
 * and polygons, and then call PrepareGeometry, ProjectVertices and ClipAndMap in that order,
 * because each step works on the results of the one before. Their reference is a separate clipper
 * written here, which cuts in camera space and compares areas in pixels. The sampling tests skip
 * projection and fill in the depth range by hand before PrepareSampling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "movie/KTVectorStyles.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

namespace {

// The frustum is off centre on both axes, so a mix-up of left with right or top with bottom
// changes the areas.
constexpr double L = -0.8, R = 0.6, B = -0.5, T = 0.7, N = 1.0, F = 50.0;
constexpr int W = 640, H = 480;

PolmoViewVolume View() {
    PolmoViewVolume v;
    v.left = L;
    v.top = T;
    v.width = R - L;
    v.height = T - B;
    v.nearPlane = N;
    v.farPlane = F;
    v.viewportWidth = W;
    v.viewportHeight = H;
    return v;
}

// Camera-space clip against the frustum's six planes, each written as a . p + d >= 0.
std::vector<CVector> ClipInCameraSpace(std::vector<CVector> poly) {
    // The side planes come from the projection x * N / -z. For the left side, x * N / -z >= L
    // becomes N * x + L * z >= 0, as -z is positive in front of the camera. The point (0, 0, -5)
    // gives 4 for the left plane, 3 for the right, 4 for the near and 45 for the far.
    struct Plane {
        double a, b, c, d;
    } planes[] = {{N, 0, L, 0}, {-N, 0, -R, 0}, {0, N, B, 0}, {0, -N, -T, 0}, {0, 0, -1, -N}, {0, 0, 1, F}};
    // Each plane cuts the polygon left by the previous one, and fewer than three corners enclose
    // no area.
    for (const Plane& p : planes) {
        std::vector<CVector> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const CVector& a = poly[i];
            const CVector& b = poly[(i + 1) % poly.size()];
            const double da = p.a * a.x + p.b * a.y + p.c * a.z + p.d;
            const double db = p.a * b.x + p.b * b.y + p.c * b.z + p.d;
            if (da >= 0)
                out.push_back(a);
            // The signed distance changes evenly along the edge, so it is zero at da / (da - db):
            // 3 and -1 give 0.75 of the way to b. The signs differ here, so the divisor is not
            // zero.
            if ((da >= 0) != (db >= 0))
                out.push_back(a + (b - a) * (da / (da - db)));
        }
        poly = out;
        if (poly.size() < 3)
            return {};
    }
    return poly;
}

// Shoelace area in pixels, with y running downwards. The near-plane clip must come first, as it
// keeps -z at N or more for the division. An empty polygon gives 0.
double ScreenArea(const std::vector<CVector>& cam) {
    double area = 0;
    for (size_t i = 0; i < cam.size(); ++i) {
        auto map = [](const CVector& p, double& x, double& y) {
            const double px = p.x * N / -p.z, py = p.y * N / -p.z;
            x = (px - L) / (R - L) * W;
            y = H - (py - B) / (T - B) * H;
        };
        double x0, y0, x1, y1;
        map(cam[i], x0, y0);
        map(cam[(i + 1) % cam.size()], x1, y1);
        area += x0 * y1 - x1 * y0;
    }
    return std::fabs(area) / 2;
}

// The same shoelace sum over corners already mapped to the screen; the absolute value makes the
// winding irrelevant.
double PolygonArea(const KTPolygon& p) {
    double a = 0;
    for (int k = 0; k < 3; ++k) {
        const KTProjectedVertex& u = p.GetVertex(k);
        const KTProjectedVertex& v = p.GetVertex((k + 1) % 3);
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

} // namespace

TEST(PolmoProjectionTest, ClippedTrianglesKeepExactlyTheirVisiblePart) {
    // The fixed seed repeats the same triangles on every run. Z reaches 3, so some corners lie
    // behind the camera.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> X(-8, 8), Z(-30, 3);
    int crossing = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<CVector> tri;
        for (int k = 0; k < 3; ++k)
            tri.emplace_back(X(rng), X(rng), Z(rng));
        KTPolmo engine;
        engine.SetProjection(View(), false);
        engine.AddVertices(tri.data(), 3);
        KTPolygon* p = engine.NewPolygon();
        for (int k = 0; k < 3; ++k)
            p->AddVertex(k, 0xFF0000FF);
        engine.PrepareGeometry();
        engine.ProjectVertices();
        // Read after ProjectVertices has set the flags: the union is 0 only if no corner lies
        // outside a plane.
        const bool inside = (engine.GetVertices()[0].clipFlags | engine.GetVertices()[1].clipFlags |
                             engine.GetVertices()[2].clipFlags) == 0;
        engine.ClipAndMap();
        double area = 0;
        // ClipAndMap appends the visible pieces to the same polygon list and marks the cut
        // original kSkip, so leaving out skipped ones avoids counting an area twice.
        for (int i = 0; i < engine.GetPolygonCount(); ++i) {
            const KTPolygon* q = engine.GetPolygon(i);
            if (!(q->m_flags & KTPolygon::kSkip))
                area += PolygonArea(*q);
        }
        const double expected = ScreenArea(ClipInCameraSpace(tri));
        // The tolerance grows with the area but never drops below 1e-6; a full view of 307200
        // pixels allows about 0.3.
        EXPECT_NEAR(area, expected, 1e-6 * std::max(1.0, expected)) << trial;
        if (!inside) {
            EXPECT_TRUE(p->m_flags & KTPolygon::kSkip);
            if (expected > 0)
                ++crossing;
        }
    }
    // Guards the test itself: without enough partly visible triangles the area check would prove
    // little about clipping.
    EXPECT_GT(crossing, 40);
}

TEST(PolmoProjectionTest, TrianglesOutsideOnePlaneMakeNoPolygons) {
    KTPolmo engine;
    engine.SetProjection(View(), false);
    // The camera looks down -z, so positive z puts the whole triangle behind it. The count stays
    // at 1 because no piece is added.
    const CVector behind[3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 0.5}};
    engine.AddVertices(behind, 3);
    KTPolygon* p = engine.NewPolygon();
    for (int k = 0; k < 3; ++k)
        p->AddVertex(k, 0xFFFFFFFF);
    engine.PrepareGeometry();
    engine.ProjectVertices();
    engine.ClipAndMap();
    EXPECT_EQ(engine.GetPolygonCount(), 1);
    EXPECT_TRUE(p->m_flags & KTPolygon::kSkip);
}

TEST(PolmoProjectionTest, CrossingsInterpolateColourAndTakeTheOutsideNormal) {
    PolmoClipVertex in[3];
    // Clip space: vertex 0 beyond x = w, the others inside.
    in[0].v.x = 3, in[0].v.w = 1, in[0].v.clipFlags = 1, in[0].colour = 0xFF0000FF, in[0].normal = 7;
    in[1].v.x = 0, in[1].v.y = 0.5, in[1].v.w = 1, in[1].colour = 0x00000000, in[1].normal = 1,
    in[1].index = 4;
    in[2].v.x = 0, in[2].v.y = -0.5, in[2].v.w = 1, in[2].colour = 0x00000000, in[2].normal = 2,
    in[2].index = 5;
    // Cutting a triangle by one plane adds at most one corner, so six planes give at most 3 + 6 =
    // 9.
    PolmoClipVertex out[9];
    // The two inside corners stay, and the two edges leaving vertex 0 give one crossing each.
    ASSERT_EQ(KTPolmo::ClipTriangle(in, out), 4);
    int crossings = 0;
    for (int k = 0; k < 4; ++k) {
        // A negative index marks a corner made by clipping; kept corners carry their own index.
        if (out[k].index >= 0)
            continue;
        ++crossings;
        EXPECT_DOUBLE_EQ(out[k].v.x, 1.0);
        EXPECT_EQ(out[k].normal, 7);
        // t = 2/3 from the outside vertex towards the inside one: 255 * (1 - 2/3) = 85.
        EXPECT_EQ(out[k].colour >> 24, 85u);
    }
    EXPECT_EQ(crossings, 2);
    // A vertex exactly on the plane adds no crossing.
    in[0].v.x = 1, in[0].v.clipFlags = 0;
    in[1].v.x = 2, in[1].v.clipFlags = 1;
    in[2].v.x = 2, in[2].v.clipFlags = 1;
    // Only the point on x = w is left of the triangle, which has no area, so nothing is returned.
    EXPECT_EQ(KTPolmo::ClipTriangle(in, out), 0);
}

TEST(PolmoProjectionTest, SamplingFollowsPolygonSizesAndTheViewSize) {
    // Builds count right triangles with legs of length side, 20 apart. Nothing is projected, so
    // PrepareSampling takes x and y as they stand, as pixels.
    auto make = [](double side, int count, int viewport) {
        auto engine = std::make_unique<KTPolmo>();
        PolmoViewVolume v = View();
        v.viewportWidth = v.viewportHeight = viewport;
        engine->SetProjection(v, true);
        std::vector<CVector> pts;
        for (int i = 0; i < count; ++i) {
            const double x = i * 20.0;
            pts.insert(pts.end(), {{x, 0, double(i)}, {x + side, 0, double(i)}, {x, side, 0.5 * i}});
        }
        engine->AddVertices(pts.data(), int(pts.size()));
        KTVectorStyles s;
        s.SetFillMode(0);
        engine->SetDefaultStyles(s);
        for (int i = 0; i < count; ++i) {
            KTPolygon* p = engine->NewPolygon();
            p->SetStyles(-2);
            for (int k = 0; k < 3; ++k)
                p->AddVertex(3 * i + k, 0xFFFFFFFF);
        }
        engine->m_depthMin = 0;
        engine->m_depthMax = count;
        return engine;
    };
    // Area 40 (twice the area 80): b = 24.5, every bin empty, r = 1, factor 4.
    auto big = make(std::sqrt(80.0), 100, 1000);
    big->PrepareSampling();
    EXPECT_EQ(big->m_samplingFactor, 4);
    // The tolerance is 3% of the depth range divided by the sampling factor: 100 * 0.03 / 4 =
    // 0.75.
    EXPECT_NEAR(big->m_depthTolerance, 100 * 0.03 / 4, 1e-12);
    // Tiny polygons: bin 0, r = 25, halved to 12, capped at 8.
    auto tiny = make(0.01, 100, 1000);
    tiny->PrepareSampling();
    EXPECT_EQ(tiny->m_samplingFactor, 8);
    // A view of 20000 pixels traces at the factor that fits its rows, below 4.
    auto wide = make(0.01, 10, 20000);
    wide->PrepareSampling();
    EXPECT_EQ(wide->m_samplingFactor, 1);
    // 1000 * 32 is 32000 and 768 * 42 is 32256, while one step more gives 33000 and 33024. In the
    // second case the smaller side decides, as 1024 * 42 is already 43008.
    EXPECT_EQ(KTPolmo::SamplingLimit(1000, 1000), 32);
    EXPECT_EQ(KTPolmo::SamplingLimit(1024, 768), 42);
    // A flat depth range quantises with the full scale.
    auto flat = make(1, 3, 100);
    // Equal ends make the range 0, which cannot be divided by.
    flat->m_depthMax = flat->m_depthMin = 2;
    flat->PrepareSampling();
    EXPECT_EQ(flat->m_depthScale, 4294967294.0);
}

TEST(PolmoProjectionTest, FacingAwayPolygonsAreSkippedOnlyWhenCulled) {
    KTPolmo engine;
    engine.SetProjection(View(), true);
    const CVector pts[3] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}; // normal z < 0
    engine.AddVertices(pts, 3);
    KTVectorStyles s;
    s.SetFillMode(0);
    engine.SetDefaultStyles(s);
    KTPolygon* kept = engine.NewPolygon();
    KTPolygon* culled = engine.NewPolygon();
    // Both polygons use the same three vertices, so kCull is the only difference between them.
    for (KTPolygon* p : {kept, culled}) {
        p->SetStyles(-2);
        for (int k = 0; k < 3; ++k)
            p->AddVertex(k, 0xFFFFFFFF);
    }
    culled->m_flags |= KTPolygon::kCull;
    engine.m_depthMin = 0, engine.m_depthMax = 1;
    engine.PrepareSampling();
    // Bit 0x1 is set on both polygons, bit 0x10 only on the one with kCull.
    EXPECT_EQ(kept->m_flags & 0x11, 0x1u);
    EXPECT_EQ(culled->m_flags & 0x11, 0x11u);
}

TEST(PolmoProjectionTest, RayToleranceFollowsEachFrame) {
    auto frame = [](double size) {
        KTPolmo engine;
        engine.flags = KTPolmo::kShadows;
        const CVector pts[3] = {{0, 0, -5}, {size, 0, -5}, {0, size, -5}};
        engine.AddVertices(pts, 3);
        KTPolygon* p = engine.NewPolygon();
        for (int k = 0; k < 3; ++k)
            p->AddVertex(k, 0xFFFFFFFF);
        engine.PrepareGeometry();
        EXPECT_NE(engine.GetRayRoot(), nullptr);
        // The tolerance is static and outlives the engine, so each frame has to set it anew; the
        // small frame after the huge one would show a value left over.
        return KTPolmo::s_rayTolerance;
    };
    // The triangle spans sqrt(2) * size, and 1e-10 of that is about 0.014 here. For size 1 it
    // would be 1.4e-10, so the lower limit of 1e-6 applies.
    EXPECT_NEAR(frame(1e8) / (std::sqrt(2.0) * 1e8 * 1e-10), 1.0, 1e-9);
    EXPECT_EQ(frame(1.0), 1e-6);
}

TEST(PolmoProjectionTest, CurveToleranceStaysBelowTen) {
    // Negative input becomes 0 and anything above 9.9 becomes 9.9; values between pass unchanged.
    const double cases[][2] = {{-1, 0}, {0, 0}, {2.5, 2.5}, {9.9, 9.9}, {10, 9.9}, {1e9, 9.9}};
    for (const auto& c : cases)
        EXPECT_EQ(KTPolmo::ClampCurveTolerance(c[0]), c[1]) << c[0];
}
