// The camera's double-precision scan-line renderer against shading computed here from the finish's
// terms: a lit sphere, a shadow of known outline with light filtered through two translucent panes, and
// a mirror sphere reflecting a checker floor; the sampling rules of the anti-alias grid and the lens.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "RayTraceTestSupport.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "movie/KTMemoryDIB.h"
#include "render/CTraceState.h"
#include "scene/CCameraObject.h"
#include "scene/CRay.h"
#include "scene/CSpotLightObject.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The fatal assertion leaves only this helper, so a failing pixel is not added to checked and the
// caller's loop goes on with the next pixel. The counter therefore holds the pixels whose three
// channels all matched.
void ExpectPixel(const KTMemoryDIB& image, int row, int column, V3 expected, double tolerance, int& checked) {
    double rgb[3];
    PixelChannels(image, row, column, rgb);
    const double e[3] = {Clamp01(expected.x), Clamp01(expected.y), Clamp01(expected.z)};
    for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(rgb[k], e[k], tolerance) << "pixel " << row << "," << column << " channel " << k;
    ++checked;
}

// The fixture owns the scene, and through the materials list each material made by Material. Tests
// add shapes and lights, call Render with a View, and then work out the expected colour from the
// rays of that same View, so picture and expectation share one projection.
class ScanlineRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
        camera = scene->AddNewCamera(false, false);
        camera->GetTransform()->SetMatricesIdentity();
        // With adaptive sampling and jitter off and no lens, a pixel's colour comes from one
        // predictable ray. Without this the closed-form colours below would be compared with
        // averages or with shifted rays.
        camera->SetCameraFlags(camera->GetCameraFlags() & ~(CCameraObject::kAdaptiveAntialias |
                                                            CCameraObject::kPixelJitter));
        camera->aperture = 0.0;
    }
    // Each listed material is released once here, so a test must not release what Material
    // returned.
    void TearDown() override {
        for (CMaterial* m : materials)
            m->Release();
        scene->Release();
    }
    // The exponents 20 for phong and 30 for specular are fixed here and repeated as numbers in
    // Shade; changing one place alone breaks the lit sphere test.
    CMaterial* Material(const CColor& colour, float ambient, float diffuse, float phong, float specular,
                        const CColor& reflection = CColor()) {
        materials.push_back(MakeMaterial(colour, ambient, diffuse, phong, 20, specular, 30, reflection));
        return materials.back();
    }
    // The matrix and its inverse are written separately instead of one being derived from the
    // other, so both must get the same centre. The transform notice comes last, when the two
    // agree.
    CSphereObject* Sphere(V3 centre, double radius, CMaterial* material) {
        auto* sphere = new CSphereObject;
        Place(scene, sphere, {material});
        sphere->SetRadius(radius);
        sphere->Regenerate();
        sphere->GetTransform()->SetMatricesIdentity();
        sphere->GetTransform()->matrix.SetTranslation(CVector(centre.x, centre.y, centre.z));
        sphere->GetTransform()->inverseMatrix.SetInverseTranslation(CVector(centre.x, centre.y, centre.z));
        sphere->OnTransformChanged();
        return sphere;
    }
    // The quad must exist before its triangle planes and bounds are computed, so a later change to
    // the corners would need both updates again.
    FlatMesh* Plane(V3 a, V3 b, V3 c, V3 d, std::initializer_list<CMaterial*> with) {
        auto* mesh = new FlatMesh;
        mesh->Quad(a, b, c, d);
        Place(scene, mesh, with);
        mesh->UpdateTrianglePlanes();
        mesh->UpdateBounds();
        return mesh;
    }
    // Returns what RenderRaster returns: 1 for a finished picture, 0 when a row callback stopped
    // it. The scan-line flag is set on each call, so tests that compare with the float tracer set
    // up their own parameters instead.
    int Render(const View& view, KTMemoryDIB& image) {
        image.Create(view.width, view.height, 32);
        CDrawingParameters parameters;
        view.Fill(parameters.projection);
        parameters.targetBitmap = &image;
        parameters.drawFlags |= CCameraObject::kScanlineRender;
        return camera->RenderRaster(&parameters);
    }
    CSceneObject* scene = nullptr;
    CCameraObject* camera = nullptr;
    std::vector<CMaterial*> materials;
};

// Ambient, diffuse (|L·N|), phong on the mirrored ray and specular on the half vector.
V3 Shade(V3 surface, double ambient, double diffuse, double phong, double specular, V3 d, V3 n, V3 l,
         double light) {
    // This is the view direction mirrored at the surface. It has unit length as long as d and n
    // have.
    const V3 r = d - n * (2 * Dot(d, n));
    // The direction d runs from the eye to the surface, so -d points back to the viewer and h lies
    // halfway between viewer and light. It is not of unit length, hence the division by its length
    // in the specular term.
    const V3 h = (l - d) * 0.5;
    const double highlight = std::pow(std::fabs(Dot(l, r)), 20) * phong +
                             std::pow(std::fabs(Dot(n, h)) / std::sqrt(Dot(h, h)), 30) * specular;
    // The light factor scales the diffuse part and the highlights but not the ambient part, and
    // the highlights are white whatever the surface colour. With light 0 the lit sphere keeps 0.1
    // of its surface colour: 0.08, 0.04, 0.02.
    return surface * (ambient + std::fabs(Dot(l, n)) * diffuse * light) + V3{1, 1, 1} * (highlight * light);
}

TEST_F(ScanlineRenderTest, LitSphereFollowsTheFinishTerms) {
    const V3 centre{0.3, -0.2, -5}, light{4, 5, 1}, surface{0.8, 0.4, 0.2};
    Sphere(centre, 1.5, Material(CColor(0.8f, 0.4f, 0.2f), 0.1f, 0.6f, 0.5f, 0.4f));
    AddPointLight(scene, light, CColor(1, 1, 1));
    View view;
    KTMemoryDIB image;
    ASSERT_EQ(Render(view, image), 1);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("scanline_lit_sphere.png").c_str(), "png", true, 90);
    int checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            // Distance of the sphere's centre from the ray's line, by Pythagoras with a unit d.
            // Rounding can push the difference just below zero for a ray through the centre, so it
            // is held at 0 before the root.
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            // In this narrow band round the rim a tiny difference in the ray turns a hit into a
            // miss, so neither colour could be demanded.
            if (std::fabs(closest - 1.5) < 0.02)
                continue;
            const double t = HitSphere(o, d, centre, 1.5);
            if (t < 0) {
                // A ray that misses must show plain black. The tolerance is less than one step of
                // an 8-bit channel, so it covers no visible deviation.
                ExpectPixel(image, row, column, {0, 0, 0}, 0.6 / 255, checked);
                continue;
            }
            const V3 p = o + d * t, n = Unit(p - centre), l = Unit(light - p);
            // The sphere shades its own far side.
            const double ln = Dot(l, n);
            // Near the terminator the sign of L·N, and with it the choice between lit and
            // self-shadowed, hangs on rounding.
            if (std::fabs(ln) < 0.01)
                continue;
            // Shade takes |L·N|, which would light the far side as well. Passing 0 for a negative
            // L·N leaves that side with its ambient part alone.
            ExpectPixel(image, row, column, Shade(surface, 0.1, 0.6, 0.5, 0.4, d, n, l, ln > 0 ? 1 : 0),
                        1.0 / 255, checked);
        }
    // Guards the skips above: a loop that left out nearly everything would otherwise pass without
    // testing anything.
    EXPECT_GT(checked, 3500);
}

// A floor lit from above: the sphere's shadow has the outline of the sphere seen from the light, and
// the light passing both of two translucent panes is filtered by each of them.
TEST_F(ScanlineRenderTest, ShadowOutlineAndLightThroughEveryTranslucentPane) {
    const V3 light{0, 9, -6}, ball{-1.6, 0.2, -6}, surface{0.9, 0.9, 0.9};
    CMaterial* floorMaterial = Material(CColor(0.9f, 0.9f, 0.9f), 0.2f, 0.7f, 0.0f, 0.0f);
    Plane({-20, -1, -30}, {-20, -1, 5}, {20, -1, 5}, {20, -1, -30}, {floorMaterial});
    Sphere(ball, 0.8, Material(CColor(0.5f, 0.5f, 0.5f), 0.2f, 0.7f, 0.0f, 0.0f));
    // The pane has no ambient, diffuse or highlight part of its own, so its whole effect on the
    // floor is to let half of the light through.
    CMaterial* pane = Material(CColor(1.0f, 1.0f, 1.0f, 0.0f, 0.5f), 0.0f, 0.0f, 0.0f, 0.0f);
    // Panes over x in [1, 4], z in [-8, -4], above the view.
    Plane({1, 5, -8}, {1, 5, -4}, {4, 5, -4}, {4, 5, -8}, {pane});
    Plane({1, 6, -8}, {1, 6, -4}, {4, 6, -4}, {4, 6, -8}, {pane});
    AddPointLight(scene, light, CColor(1, 1, 1));
    View view;
    view.width = 96;
    view.height = 64;
    // 1.5 is the picture's width over its height, 96 / 64.
    view.ex = 1.5;
    KTMemoryDIB image;
    ASSERT_EQ(Render(view, image), 1);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("scanline_shadow.png").c_str(), "png", true, 90);
    int shadowed = 0, filtered = 0, lit = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            // Rays that rise or run nearly level do not meet the floor within a useful distance,
            // and the division by d.y below needs a value clear of zero.
            if (d.y >= -1e-3)
                continue;
            const double t = (-1 - o.y) / d.y;
            const V3 p = o + d * t;
            // Only the floor's shading is predicted here, so rays past its far edge and rays that
            // see the ball itself are left out.
            if (p.z < -30 || HitSphere(o, d, ball, 0.8) > 0)
                continue;
            const V3 toLight = light - p;
            const V3 l = Unit(toLight);
            // The shadow's outline: the distance of the ball's centre from the light ray.
            const V3 s = p - ball;
            // The distance is taken to the whole line, yet it decides the shadow correctly because
            // the ball lies wholly between floor and light: its y runs from -0.6 to 1.0, the floor
            // is at -1 and the light at 9. The shadow's middle falls near x = -1.6 * 10 / 8.8 =
            // -1.82.
            const double miss = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, l) * Dot(s, l)));
            if (std::fabs(miss - 0.8) < 0.03)
                continue;
            double factor = miss < 0.8 ? 0.0 : 1.0;
            // Where the light ray crosses the panes' planes.
            int panes = 0;
            bool border = false;
            for (double y : {5.0, 6.0}) {
                // Walks up the light ray to height y; l.y is positive because the light is above
                // the floor. From p = (5, -1, -6) the ray crosses y = 5 at x = 2 and y = 6 at x =
                // 1.5, so both panes count. From x = 3 it crosses at 1.2 and 0.9, so only the
                // lower one does.
                const V3 q = p + l * ((y - p.y) / l.y);
                if (q.x > 1 && q.x < 4 && q.z > -8 && q.z < -4)
                    ++panes;
                // A crossing close to a pane's border could fall on either side in the renderer,
                // so the whole pixel is dropped even if the other pane is hit clearly.
                if (std::fabs(q.x - 1) < 0.03 || std::fabs(q.x - 4) < 0.03 || std::fabs(q.z + 8) < 0.03 ||
                    std::fabs(q.z + 4) < 0.03)
                    border = true;
            }
            if (border)
                continue;
            // Each pane halves the light: one leaves 0.5, two leave 0.25. A pixel in the ball's
            // shadow stays at 0 whatever the number of panes.
            factor *= std::pow(0.5, panes);
            // The shadow is tested first because a shadowed pixel may also have panes in its light
            // ray. Pixels behind exactly one pane are compared below but enter none of the three
            // counts.
            if (factor == 0.0)
                ++shadowed;
            else if (panes == 2)
                ++filtered;
            else if (panes == 0)
                ++lit;
            // With phong and specular at 0 the view direction has no influence; it is passed
            // because Shade takes it. The floor's normal points straight up.
            ExpectPixel(image, row, column, Shade(surface, 0.2, 0.7, 0, 0, d, {0, 1, 0}, l, factor), 1.0 / 255,
                        checked);
        }
    EXPECT_GT(shadowed, 30);
    EXPECT_GT(filtered, 60);
    EXPECT_GT(lit, 500);
}

// A mirror sphere over a checker floor: every reflected ray shows the floor square it meets.
TEST_F(ScanlineRenderTest, MirrorSphereReflectsTheCheckerFloor) {
    // Full ambient and no diffuse part make the floor show its own colour without a light, so the
    // test adds none and the picture depends on ray directions alone.
    CMaterial* red = Material(CColor(0.9f, 0.1f, 0.1f), 1.0f, 0.0f, 0.0f, 0.0f);
    CMaterial* blue = Material(CColor(0.1f, 0.2f, 0.9f), 1.0f, 0.0f, 0.0f, 0.0f);
    auto* floor = new FlatMesh;
    // The height -1.5 and the limits -30 to 30 in x and -60 to 10 in z come back as plain numbers
    // in the checks below; all of them have to change together.
    AddChecker(*floor, -1.5, -30, 30, -60, 10);
    Place(scene, floor, {red, blue});
    floor->UpdateTrianglePlanes();
    const V3 centre{0, 0, -5};
    // Black with every finish term at 0 and full reflection: what the sphere shows is the
    // reflected ray's colour and nothing added to it.
    Sphere(centre, 1.2, Material(CColor(0, 0, 0), 0.0f, 0.0f, 0.0f, 0.0f, CColor(1, 1, 1)));
    View view;
    KTMemoryDIB image;
    ASSERT_EQ(Render(view, image), 1);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("scanline_mirror.png").c_str(), "png", true, 90);
    int reflected = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            // One path serves both cases: the ray starts as the view ray and is replaced by the
            // mirrored one on a hit, so floor seen directly and floor seen in the sphere run
            // through the same checks.
            V3 from = o, along = d;
            const double t = HitSphere(o, d, centre, 1.2);
            if (t > 0) {
                const V3 p = o + d * t, n = Unit(p - centre);
                from = p;
                along = d - n * (2 * Dot(d, n));
            }
            if (along.y >= -1e-6)
                continue;
            const V3 q = from + along * ((-1.5 - from.y) / along.y);
            if (q.x < -30 || q.x > 30 || q.z < -60 || q.z > 10)
                continue;
            // Position inside the unit square, from 0 to 1 for negative coordinates too, since
            // floor rounds down: q.x = -2.3 gives -2.3 + 3 = 0.7.
            const double fx = q.x - std::floor(q.x), fz = q.z - std::floor(q.z);
            // Squares far away shrink below a pixel; keep clear of their borders.
            const double margin = t > 0 ? 0.15 : 0.05;
            if (fx < margin || fx > 1 - margin || fz < margin || fz > 1 - margin)
                continue;
            // The lower limit of 1e-3 keeps the ray's starting point on the sphere from counting
            // as a new hit.
            if (t > 0 && HitSphere(from, along, centre, 1.2, 1e-3) > 0)
                continue;
            const V3 expected = CheckerSurface(q.x, q.z) ? V3{0.1, 0.2, 0.9} : V3{0.9, 0.1, 0.1};
            ExpectPixel(image, row, column, expected, 1.0 / 255, checked);
            // Reflected pixels are counted apart from all checked ones, so plenty of floor seen
            // directly cannot hide a sphere that was hardly tested.
            reflected += t > 0;
        }
    EXPECT_GT(reflected, 150);
    EXPECT_GT(checked, 800);
}

// Anti-alias level n traces the centres of the n × n sub-cells (and the pixel's own sample for even n);
// levels above 9 sample as 9. The lens: a count other than 7, 19, 37 becomes 4 with thresholds computed
// for the count given, confidence 0 or 1 gives no thresholds.
TEST_F(ScanlineRenderTest, SupersampleGridAndLensTables) {
    Sphere({0, 0, -5}, 1.0, Material(CColor(1, 1, 1), 1.0f, 0.0f, 0.0f, 0.0f));
    CDrawingParameters parameters;
    View view;
    view.Fill(parameters.projection);
    // SupersamplePixel is called directly here, without RenderRaster, so the render transform, the
    // trace state, its projection and the first ray have to be prepared by hand. The projection is
    // held by pointer and must outlive the state's use.
    scene->UpdateRenderTransform(nullptr);
    CTraceState state(10, 10, scene);
    state.projection = &parameters.projection;
    ASSERT_NE(state.PushRay(), nullptr);
    // The pixel across the sphere's left rim: its coverage decides the average.
    const double column = 32 - 0.2 * 64 - 0.5, row = 32;
    struct Case {
        int level;
        int samples;
    };
    // Sample counts: n * n for odd levels, n * n + 1 for even ones, so 4 gives 17. Level 12 must
    // give the same 81 as level 9.
    for (const Case c : {Case{2, 5}, Case{3, 9}, Case{4, 17}, Case{9, 81}, Case{12, 81}}) {
        camera->antialiasLevel = c.level;
        int covered = 0;
        // Offsets are u / (n * s). Level 3 has step 1 and reach 1, giving -1/3, 0 and 1/3. Level 4
        // has step 2 and reach 3, giving -3/8, -1/8, 1/8 and 3/8. Odd grids contain the centre,
        // even ones do not.
        const int n = std::min(c.level, 9), s = 2 - n % 2;
        const int d = n % 2 ? (n - 1) / 2 : n - 1;
        int count = 0;
        for (int v = -d; v <= d; v += s)
            for (int u = -d; u <= d; u += s) {
                ++count;
                const double r = row + double(u) / (n * s), col = column + double(v) / (n * s);
                covered += HitSphere({0, 0, 0}, view.Direction(r, col), {0, 0, -5}, 1.0) > 0;
            }
        // Even levels add the centre again (it is the first sample, passed in).
        const bool centreHit = HitSphere({0, 0, 0}, view.Direction(row, column), {0, 0, -5}, 1.0) > 0;
        if (n % 2 == 0) {
            ++count;
            covered += centreHit;
        }
        ASSERT_EQ(count, c.samples) << c.level;
        // The caller supplies the pixel's own sample and gets the average back in the same
        // variable, so it must hold the true centre colour on entry.
        CColor colour = centreHit ? CColor(1, 1, 1, 0, 0) : CColor(0, 0, 0, 0, 0);
        ASSERT_EQ(camera->SupersamplePixel(&state, colour, row, column), 1);
        // The sphere is plain white on black, so the average is simply the covered share: 3 hits
        // out of 5 samples would give a red of 0.6.
        EXPECT_NEAR(colour.m_red, double(covered) / count, 1e-6) << c.level;
        // The samples must leave the ray stack as they found it, with just the ray pushed above;
        // otherwise it would grow from level to level.
        EXPECT_EQ(state.GetDepth(), 1);
    }

    camera->aperture = 0.5;
    camera->lensSampleCount = 10;
    camera->varianceThreshold = 0.01;
    camera->confidence = 0.9;
    camera->PrepareLensSamples();
    EXPECT_TRUE(camera->GetCameraFlags() & CCameraObject::kDepthOfField);
    EXPECT_EQ(camera->lensSampleCount, 4);
    EXPECT_EQ(camera->ringSizes, nullptr);
    // The table is indexed by degrees of freedom less one. A count of 10 gives 9 degrees, where
    // the two chi-square factors cancel and the plain variance threshold remains, although the
    // count itself has become 4 by then.
    EXPECT_NEAR(camera->varianceThresholds[9 - 1], 0.01, 1e-12);
    EXPECT_NEAR(camera->varianceThresholds[0], 0.01 / ChiSquareInverse(9, 0.9) * ChiSquareInverse(1, 0.9), 1e-12);
    for (double confidence : {0.0, 1.0}) {
        // PrepareLensSamples writes to lensSampleCount, which is 4 after the call above, so each
        // round sets it again. 37 is an accepted count and must survive.
        camera->lensSampleCount = 37;
        camera->confidence = confidence;
        camera->PrepareLensSamples();
        EXPECT_EQ(camera->lensSampleCount, 37);
        for (double t : camera->varianceThresholds)
            EXPECT_EQ(t, 0.0);
    }
    // A count of 0 switches depth of field off even though the aperture is still 0.5 from above.
    camera->lensSampleCount = 0;
    camera->PrepareLensSamples();
    EXPECT_FALSE(camera->GetCameraFlags() & CCameraObject::kDepthOfField);
}

// The callback is a plain function without a place for the test's own data, so it counts in a
// global that the test resets before rendering.
int g_rows = 0;
// Only calls with a percentage of 0 or more count as row reports; others are let through. The
// first and last columns must span the 40 pixel wide picture, and returning 0 lets the render go
// on.
int CountRows(CDrawingParameters*, int percent, int first, int last, int, int) {
    if (percent >= 0) {
        ++g_rows;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 39);
    }
    return 0;
}
// Rows count from 0, so row 2 is the third one. Other reports return 0 and do not stop the render.
int StopAtThirdRow(CDrawingParameters*, int percent, int, int, int row, int) {
    return percent >= 0 && row == 2 ? 1 : 0;
}

// Every pixel is counted once, a row report that asks to stop ends the render with 0, and depth of
// field with adaptive anti-aliasing renders the same image twice with one seed.
TEST_F(ScanlineRenderTest, PixelCountStopAndRepeatability) {
    Sphere({0, 0, -5}, 1.0, Material(CColor(1, 0.5f, 0.2f), 0.3f, 0.7f, 0.2f, 0.0f));
    AddPointLight(scene, {3, 3, 0}, CColor(1, 1, 1));
    View view;
    view.width = 40;
    view.height = 30;
    camera->rowCallback = CountRows;
    g_rows = 0;
    KTMemoryDIB image;
    ASSERT_EQ(Render(view, image), 1);
    EXPECT_EQ(g_rows, 30);
    EXPECT_EQ(camera->pixelsDone, 40 * 30);

    camera->rowCallback = StopAtThirdRow;
    EXPECT_EQ(Render(view, image), 0);
    // Without this the stopping callback would also end the two renders compared below.
    camera->rowCallback = nullptr;

    camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kAdaptiveAntialias |
                           CCameraObject::kPixelJitter);
    camera->pixelJitter = 0.5;
    camera->aperture = 0.4;
    camera->focusDistance = 4.0;
    camera->lensSampleCount = 19;
    camera->varianceThreshold = 0.001;
    camera->confidence = 0.9;
    KTMemoryDIB first, second;
    ASSERT_EQ(Render(view, first), 1);
    // Set again so that both renders start from the same count, whatever the first one left in the
    // field.
    camera->lensSampleCount = 19;
    ASSERT_EQ(Render(view, second), 1);
    int differ = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column)
            differ += first.GetPixel(row, column) != second.GetPixel(row, column);
    // There is no tolerance: jitter and lens positions must repeat exactly, as one differing
    // sample can change a pixel.
    EXPECT_EQ(differ, 0);
}

// Snell's law; false on total internal reflection.
bool Refract(V3 d, V3 n, double eta, V3& out) {
    // Turns the normal against the ray, so callers can pass the outward normal both on entering
    // and on leaving the sphere.
    if (Dot(n, d) > 0)
        n = n * -1.0;
    const double c = -Dot(n, d);
    // The squared cosine of the bent ray. Leaving glass with eta 1.5 at c = 0.8 gives 1 - 2.25 *
    // 0.36 = 0.19 and the ray gets out; at c = 0.6 it gives 1 - 2.25 * 0.64 = -0.44 and nothing
    // does. On false, out is left unwritten.
    const double k = 1 - eta * eta * (1 - c * c);
    if (k < 0)
        return false;
    out = Unit(d * eta + n * (eta * c - std::sqrt(k)));
    return true;
}

// A glass sphere over the checker floor: rays bend by Snell's law where they enter and leave it.
TEST_F(ScanlineRenderTest, GlassSphereRefractsBySnellsLaw) {
    CMaterial* red = Material(CColor(0.9f, 0.1f, 0.1f), 1.0f, 0.0f, 0.0f, 0.0f);
    CMaterial* blue = Material(CColor(0.1f, 0.2f, 0.9f), 1.0f, 0.0f, 0.0f, 0.0f);
    const double floorY = -2, index = 1.5, radius = 1.5;
    auto* floor = new FlatMesh;
    AddChecker(*floor, floorY, -30, 30, -60, 10);
    Place(scene, floor, {red, blue});
    floor->UpdateTrianglePlanes();
    const V3 centre{0, 0, -5};
    // Fully transparent and without any finish term of its own, so the floor's colour must arrive
    // unchanged through the ball.
    CSphereObject* ball = Sphere(centre, radius, Material(CColor(1, 1, 1, 0, 1), 0.0f, 0.0f, 0.0f, 0.0f));
    ball->SetRefractionIndex(index);
    View view;
    KTMemoryDIB image;
    ASSERT_EQ(Render(view, image), 1);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("scanline_glass.png").c_str(), "png", true, 90);
    // Returns false where no colour can be demanded: for rays that do not fall, that land beyond
    // the floor, or that land within 0.06 of a square's border. The colour is written only on
    // true.
    auto floorColour = [&](V3 o, V3 d, V3& colour) {
        if (d.y >= -1e-6)
            return false;
        const V3 q = o + d * ((floorY - o.y) / d.y);
        if (q.x < -30 || q.x > 30 || q.z < -60 || q.z > 10)
            return false;
        const double fx = q.x - std::floor(q.x), fz = q.z - std::floor(q.z);
        if (fx < 0.06 || fx > 0.94 || fz < 0.06 || fz > 0.94)
            return false;
        colour = CheckerSurface(q.x, q.z) ? V3{0.1, 0.2, 0.9} : V3{0.9, 0.1, 0.1};
        return true;
    };
    int refracted = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            // The band is wider than in the lit sphere test because near the rim a small change of
            // the ray changes the bent direction strongly.
            if (std::fabs(closest - radius) < 0.1)
                continue;
            const double t = HitSphere(o, d, centre, radius);
            V3 colour;
            if (t < 0) {
                if (floorColour(o, d, colour))
                    ExpectPixel(image, row, column, colour, 1.0 / 255, checked);
                continue;
            }
            const V3 p1 = o + d * t;
            V3 inside, out;
            // Entering uses 1 / 1.5, below 1, so the root's argument stays at 0.55 or more and a
            // refracted ray must exist; a failure here is an error in the test itself.
            ASSERT_TRUE(Refract(d, Unit(p1 - centre), 1.0 / index, inside));
            // The limit 1e-6 skips the entry point, so the hit found is the far side of the
            // sphere.
            const double t2 = HitSphere(p1, inside, centre, radius, 1e-6);
            ASSERT_GT(t2, 0);
            const V3 p2 = p1 + inside * t2;
            // In a sphere the ray meets the far side at the same angle it had after entering, so
            // it can leave again; the check only catches rounding.
            if (!Refract(inside, Unit(p2 - centre), index, out))
                continue;
            if (floorColour(p2, out, colour)) {
                ExpectPixel(image, row, column, colour, 1.0 / 255, checked);
                ++refracted;
            }
        }
    EXPECT_GT(refracted, 200);
}

} // namespace


// Cameras, and lights unless scene flag 0x4 says so, take no part in the scene's bounds, which place the
// directional system lights: a far camera and a far switched-off light leave the traced picture (both
// renderers, shadows of a point light and of a directional light) as it was; with the flag, the far
// light widens the bounds, the directional light moves out with them and its shadow moves.
TEST_F(ScanlineRenderTest, FarCamerasAndLightsLeaveThePictureAsItWas) {
    CLightObject* sun = scene->CreateSystemLight(false);
    ASSERT_TRUE(sun);
    sun->RotateAboutAxis(-40.0, CVector(1, 0, 0));
    sun->RotateAboutAxis(30.0, CVector(0, 1, 0));
    sun->SetColor(CColor(0.5f, 0.5f, 0.4f));
    CMaterial* floorMaterial = Material(CColor(0.9f, 0.9f, 0.9f), 0.1f, 0.7f, 0.0f, 0.0f);
    Plane({-8, -1, -14}, {-8, -1, 2}, {8, -1, 2}, {8, -1, -14}, {floorMaterial});
    Sphere({0.4, 0, -5}, 1.0, Material(CColor(0.3f, 0.6f, 0.9f), 0.1f, 0.6f, 0.4f, 0.3f));
    AddPointLight(scene, {-3, 6, 0}, CColor(0.7f, 0.7f, 0.7f));
    View view;
    view.width = 80;
    view.height = 60;
    view.ey = 0.75;
    // The bounds are brought up to date before each render, because the objects and the scene flag
    // change between calls and the directional light is placed from them.
    auto render = [&](bool scanline, KTMemoryDIB& image) {
        scene->UpdateBounds();
        return RenderCamera(camera, view, scanline, image);
    };
    auto differing = [&](const KTMemoryDIB& a, const KTMemoryDIB& b) {
        int n = 0;
        for (int row = 0; row < view.height; ++row)
            for (int column = 0; column < view.width; ++column)
                n += a.GetPixel(row, column) != b.GetPixel(row, column);
        return n;
    };
    // Index 0 holds the scan-line picture and index 1 the float tracer's; the loops below keep
    // that order so each later picture meets its own reference.
    KTMemoryDIB before[2];
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(render(k == 0, before[k]), 1);
    scene->UpdateBounds();
    const double radius = scene->GetBoundingSphere().GetRadius();

    scene->AddNewCamera(false, false)->SetPathPosition(CVector(300, 0, 0));
    CLightObject* off = AddPointLight(scene, {0, 0, 0}, CColor(1, 1, 1));
    off->SetPathPosition(CVector(0, 300, -300));
    // Switched off, the light adds nothing to the shading, so a changed picture can only come from
    // the bounds.
    off->SetOn(false);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "scan-line renderer" : "float tracer");
        const std::string name = kalvotest::PicturePath(k == 0 ? "bounds_scanline" : "bounds_float");
        // The previous round leaves the flag set, so it is cleared before the unchanged case is
        // rendered.
        scene->ClearSceneFlagBits(CSceneObject::kLightsInBounds);
        KTMemoryDIB after, withLights;
        ASSERT_EQ(render(k == 0, after), 1);
        scene->UpdateBounds();
        EXPECT_NEAR(scene->GetBoundingSphere().GetRadius(), radius, 1e-9);
        EXPECT_EQ(differing(before[k], after), 0);
        scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);
        ASSERT_EQ(render(k == 0, withLights), 1);
        scene->UpdateBounds();
        // The floor's half diagonal is about 11.3, while the light stands about 424 from the
        // origin, so including it must enlarge the sphere many times over.
        EXPECT_GT(scene->GetBoundingSphere().GetRadius(), 10 * radius);
        EXPECT_GT(differing(before[k], withLights), 50);
        KTMemoryDIB::WriteImageFile(after, (name + ".png").c_str(), "png", true, 90);
        KTMemoryDIB::WriteImageFile(withLights, (name + "_lights.png").c_str(), "png", true, 90);
    }
}

// The exact primitives (cone, cylinder, torus, a curved lathe and a half-swept lathe with its caps) in
// both renderers: the scan-line renderer traces their shapes in double precision, the float tracer their
// triangles refined to the same shapes. Away from the outlines (where the float tracer follows the
// facets) and the shadow edges the pictures agree pixel for pixel.
TEST_F(ScanlineRenderTest, ExactPrimitivesLookAlikeInBothRenderers) {
    CMaterial* floorMaterial = Material(CColor(0.8f, 0.8f, 0.8f), 0.2f, 0.7f, 0.0f, 0.0f);
    Plane({-10, -2, -20}, {-10, -2, 2}, {10, -2, 2}, {10, -2, -20}, {floorMaterial});
    // Takes an object already regenerated, then turns it and moves it. Each one gets a material
    // with the same finish, so colour and shape are what set them apart.
    auto place = [&](CMeshObject* object, V3 at, double degrees, CVector axis, const CColor& colour) {
        Place(scene, object, {Material(colour, 0.15f, 0.6f, 0.4f, 0.3f)});
        object->RotateAboutAxis(degrees, axis);
        object->SetPathPosition(CVector(at.x, at.y, at.z));
    };
    auto* cone = new CConeObject;
    cone->SetHeight(1.2);
    cone->SetRadii(0.25, 0.6);
    cone->SetCapped(true);
    cone->Regenerate();
    place(cone, {-1.5, 0.7, -6}, 25.0, CVector(1, 0, 0), CColor(0.9f, 0.5f, 0.2f));
    auto* cylinder = new CConeObject;
    cylinder->SetCylinder(true);
    cylinder->SetHeight(1.2);
    cylinder->SetRadii(0.45, 0.45);
    cylinder->SetCapped(true);
    cylinder->Regenerate();
    place(cylinder, {1.5, 0.7, -6}, 35.0, CVector(1, 0, 1), CColor(0.3f, 0.8f, 0.3f));
    auto* torus = new CTorusObject;
    torus->SetRadii(0.6, 0.22);
    torus->Regenerate();
    place(torus, {-1.5, -1.0, -6}, 60.0, CVector(1, 0, 0), CColor(0.3f, 0.5f, 0.9f));
    CBezierPath vase;
    {
        // Undo recording is suppressed only to the end of this block, while the path is built.
        KTUndoSuppressor suppress;
        vase.AddControlPoint(pathtest::NewPoint({0.3, 0.6, 0}, {0.8, 0.3, 0}, {0.3, 0.9, 0}));
        vase.AddControlPoint(pathtest::NewPoint({0.4, -0.6, 0}, {0.4, -0.9, 0}, {0.9, -0.2, 0}));
        vase.UpdateLength();
    }
    auto* lathe = new CBezierLatheObject;
    lathe->SetProfile(vase);
    lathe->Regenerate();
    place(lathe, {1.5, -1.0, -6}, 0.0, CVector(0, 1, 0), CColor(0.8f, 0.3f, 0.7f));
    CBezierPath ring;
    {
        KTUndoSuppressor suppress;
        for (const CVector& p : {CVector(0.6, 0.3, 0), CVector(0.6, -0.3, 0), CVector(0.3, -0.3, 0), CVector(0.3, 0.3, 0)})
            ring.AddControlPoint(pathtest::NewCorner(p));
        // The flags on the first and last corner make the four points one closed outline, a
        // rectangle from 0.3 to 0.6 in x and from -0.3 to 0.3 in y.
        ring.GetPoints()->PointAt(0)->SetStartsSubPath(true);
        ring.GetPoints()->PointAt(3)->SetClosesSubPath(true);
        ring.UpdateLength();
    }
    auto* half = new CBezierLatheObject;
    // A sweep of 200 degrees leaves the ring open at two cut faces, which the caps close.
    half->SetSweepAngle(200.0);
    half->SetCapped(true);
    half->SetProfile(ring);
    half->Regenerate();
    place(half, {0.0, -0.2, -5}, -60.0, CVector(0, 1, 0), CColor(0.9f, 0.9f, 0.3f));
    AddPointLight(scene, {3, 5, 1}, CColor(1, 1, 1));
    View view;
    view.width = 160;
    view.height = 120;
    view.ey = 0.75;
    KTMemoryDIB pictures[2];
    for (int k = 0; k < 2; ++k) {
        KTMemoryDIB& image = pictures[k];
        image.Create(view.width, view.height, 32);
        CDrawingParameters parameters;
        view.Fill(parameters.projection);
        parameters.targetBitmap = &image;
        if (k == 0)
            parameters.drawFlags |= CCameraObject::kScanlineRender;
        ASSERT_EQ(camera->RenderRaster(&parameters), 1);
    }
    auto channels = [](const KTMemoryDIB& image, int row, int column, double rgb[3]) {
        PixelChannels(image, row, column, rgb);
    };
    // The largest difference of the three channels counts, so a shift in one colour is not
    // averaged away.
    auto gap = [&](const KTMemoryDIB& a, int ra, int ca, const KTMemoryDIB& b, int rb, int cb) {
        double x[3], y[3];
        channels(a, ra, ca, x);
        channels(b, rb, cb, y);
        return std::max({std::fabs(x[0] - y[0]), std::fabs(x[1] - y[1]), std::fabs(x[2] - y[2])});
    };
    // An edge pixel (an outline, a shadow's edge) has a neighbour of clearly other colour in either
    // picture; only there may the facets of the float tracer show.
    auto onEdge = [&](int row, int column) {
        // At the picture's border the clamp repeats the border pixel, which adds a gap of 0 at
        // most and creates no false edge.
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = std::clamp(row + dr, 0, view.height - 1), c = std::clamp(column + dc, 0, view.width - 1);
                for (const KTMemoryDIB& p : pictures)
                    if (gap(p, row, column, p, r, c) > 0.08)
                        return true;
            }
        return false;
    };
    KTMemoryDIB difference;
    difference.Create(view.width, view.height, 32);
    int edges = 0, inner = 0, lit = 0;
    double innerSum = 0, innerWorst = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const double e = gap(pictures[0], row, column, pictures[1], row, column);
            // Differences are drawn eight times as strong to be visible; a gap of 1/8 or more
            // comes out white.
            const float v = float(std::min(1.0, e * 8));
            difference.SetPixelColor(row, column, CColor(v, v, v));
            // The mask drops the top byte, so a black pixel counts as dark whatever stands there.
            lit += (pictures[0].GetPixel(row, column) & 0xFFFFFF) != 0;
            if (onEdge(row, column)) {
                // This counts only those edge pixels that also differ by more than 2.5 / 255, and
                // keeps them out of the strict inner statistics.
                edges += e > 2.5 / 255;
                continue;
            }
            ++inner;
            innerSum += e;
            innerWorst = std::max(innerWorst, e);
        }
    // The pictures are written before the expectations, so they exist for inspection when the
    // comparison fails.
    KTMemoryDIB::WriteImageFile(pictures[0], kalvotest::PicturePath("exact_primitives_scanline.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(pictures[1], kalvotest::PicturePath("exact_primitives_float.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(difference, kalvotest::PicturePath("exact_primitives_difference.png").c_str(), "png", true, 90);
    EXPECT_GT(lit, view.width * view.height / 3);
    // At 160 by 120 the limits are 15360 inner pixels at least and fewer than 384 differing edge
    // pixels. The first keeps the edge rule from excusing most of the picture.
    EXPECT_GT(inner, view.width * view.height * 8 / 10);
    EXPECT_LE(innerWorst, 2.5 / 255);
    EXPECT_LT(innerSum / inner, 0.3 / 255);
    EXPECT_LT(edges, view.width * view.height / 50);
}

// A spot light with a radius on a wall: below the beam's axis the first sample of the light's sphere
// (its top) leaves the cone first, while the others still light the wall. Every sample counts in
// both renderers, so their pictures agree across the whole soft edge.
TEST_F(ScanlineRenderTest, DarkSamplesOfASoftSpotLeaveTheOthersLighting) {
    // Without ambient light the wall is black outside the beam, so the soft edge is made by the
    // lamp's samples alone.
    CMaterial* wall = Material(CColor(0.9f, 0.9f, 0.9f), 0.0f, 0.9f, 0.0f, 0.0f);
    Plane({-6, -6, -6}, {6, -6, -6}, {6, 6, -6}, {-6, 6, -6}, {wall});
    auto* spot = static_cast<CSpotLightObject*>(scene->AddNewLight(true, false, false));
    ASSERT_TRUE(spot);
    spot->GetTransform()->SetMatricesIdentity();
    spot->SetLightPosition(CVector(0, 0, -1));
    spot->SetDirection(CVector(0, 0, -1));
    spot->SetConeAngle(12.0);
    spot->SetFalloffAngle(14.0);
    spot->SetRadius(0.6);
    // With shadows off, only the cone and its falloff decide how much each sample contributes.
    spot->SetCastShadows(false);
    spot->SetColor(CColor(1, 1, 1));
    View view;
    view.width = 96;
    view.height = 96;
    KTMemoryDIB pictures[2];
    for (int k = 0; k < 2; ++k) {
        pictures[k].Create(view.width, view.height, 32);
        CDrawingParameters parameters;
        view.Fill(parameters.projection);
        parameters.targetBitmap = &pictures[k];
        if (k == 0)
            parameters.drawFlags |= CCameraObject::kScanlineRender;
        ASSERT_EQ(camera->RenderRaster(&parameters), 1);
    }
    KTMemoryDIB::WriteImageFile(pictures[0], kalvotest::PicturePath("soft_spot_scanline.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(pictures[1], kalvotest::PicturePath("soft_spot_float.png").c_str(), "png", true, 90);
    int lit = 0;
    double worst = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            double a[3], b[3];
            PixelChannels(pictures[0], row, column, a);
            PixelChannels(pictures[1], row, column, b);
            lit += a[0] > 0.05;
            // No pixel is left out, unlike in the primitives test, because the soft edge is the
            // very part under test.
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(a[c] - b[c]));
        }
    // Two black pictures would agree perfectly, so a minimum of lit pixels is required as well.
    EXPECT_GT(lit, 200);
    EXPECT_LE(worst, 3.0 / 255);
}
