// The scene ray tracer against shading computed here from the finish's terms: a lit sphere, a shadow
// of known outline, a mirror sphere over a checker floor and a glass sphere refracting by Snell's law.
// The camera's raster view draws through the same tracer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RayTraceTestSupport.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CCameraObject.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

// Summed terms can pass full brightness where a bitmap channel cannot: with the lit sphere's
// finish red may reach 0.8 × (0.1 + 0.6) + 0.5 + 0.4 = 1.46, which has to be compared as 1.
double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// With phong and specular left at 0 the powers in Shade are multiplied away, so the two sizes
// matter just when their strength is set.
struct Finish {
    double ambient = 0.1, diffuse = 0.6, phong = 0.0, phongSize = 20, specular = 0.0, specularSize = 20;
};

// Ambient, diffuse (|L·N|), phong on the mirrored ray and specular on the half vector, as the finish
// defines them, for a white light.
V3 Shade(const Finish& f, V3 surface, V3 ambientLight, V3 d, V3 n, V3 toLight, bool lit) {
    // The ambient term needs no light source, so it is all that remains of a point in shadow.
    V3 c{surface.x * f.ambient * ambientLight.x, surface.y * f.ambient * ambientLight.y,
         surface.z * f.ambient * ambientLight.z};
    if (!lit)
        return c;
    // The absolute value makes the result independent of which way n points. It would also light a
    // surface from behind, so the caller has to settle the lit side and pass it as lit.
    const double ln = std::fabs(Dot(toLight, n));
    c = c + surface * (ln * f.diffuse);
    // Mirrors the view ray about the normal: d = (0, 0, -1) on n = (0, 0, 1) gives a dot product
    // of -1 and r = (0, 0, 1), straight back. This needs n to have unit length.
    const V3 r = d - n * (2 * Dot(d, n));
    const double phong = std::pow(std::fabs(Dot(toLight, r)), f.phongSize) * f.phong;
    // Halfway between the light and the viewer, who is at -d. The averaged vector is shorter than
    // one unit, hence the division by its length before the power is taken.
    const V3 h = (toLight + d * -1.0) * 0.5;
    const double highlight =
        std::pow(std::fabs(Dot(n, h)) / std::sqrt(Dot(h, h)), f.specularSize) * f.specular;
    // Highlights take the light's white and not the surface colour, so they raise all three
    // channels equally.
    return c + V3{1, 1, 1} * (phong + highlight);
}

// A failed ASSERT_NEAR returns from this helper alone: the pixel is not counted, yet the caller's
// loop goes on to the next one.
void ExpectPixel(const KTMemoryDIB& image, int row, int column, V3 expected, double tolerance, int& checked) {
    double rgb[3];
    PixelChannels(image, row, column, rgb);
    const double e[3] = {Clamp01(expected.x), Clamp01(expected.y), Clamp01(expected.z)};
    for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(rgb[k], e[k], tolerance) << "pixel " << row << "," << column << " channel " << k;
    ++checked;
}

class RayTracerTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the scene is released on each way out. It stays null
    // if a test stops before making one. Materials are released by the tests themselves.
    void TearDown() override {
        if (scene)
            scene->Release();
    }
    CSceneObject* scene = nullptr;
};

TEST_F(RayTracerTest, LitSphereFollowsTheFinishTerms) {
    scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
    const V3 centre{0, 0, -5}, light{4, 5, 1};
    const V3 surface{0.8, 0.4, 0.2};
    // These values repeat the arguments of MakeMaterial below, since Shade works from this struct
    // and the tracer from the material. Change both together.
    Finish f;
    f.phong = 0.5;
    f.phongSize = 20;
    f.specular = 0.4;
    f.specularSize = 30;
    CMaterial* material = MakeMaterial(CColor(0.8f, 0.4f, 0.2f), 0.1f, 0.6f, 0.5f, 20, 0.4f, 30);
    auto* sphere = new ExactSphere(centre, 1.5);
    Place(scene, sphere, {material});
    AddPointLight(scene, light, CColor(1, 1, 1));
    View view;
    KTMemoryDIB image;
    RenderWorld(scene, view, image);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("raytrace_lit_sphere.png").c_str(), "png", true, 90);

    int checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            // Distance from the centre to the ray's line by Pythagoras: the squared length of s
            // less the squared part along d, for a unit d. The max keeps rounding from putting a
            // tiny negative number under the root when the ray passes through the centre.
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            // At the silhouette a minute numerical difference turns a hit into a miss, so rays
            // passing between 1.45 and 1.55 from the centre are left out.
            if (std::fabs(closest - 1.5) < 0.05)
                continue;
            const double t = HitSphere(o, d, centre, 1.5);
            if (t < 0) {
                ExpectPixel(image, row, column, {0, 0, 0}, 1.5 / 255, checked);
                continue;
            }
            // The light is at a finite distance, so its direction is taken anew from each surface
            // point.
            const V3 p = o + d * t, n = Unit(p - centre), l = Unit(light - p);
            // The far side of the sphere shades itself.
            const double ln = Dot(l, n);
            // Highlights do not fade to zero where the light grazes the surface, so the colour
            // jumps between lit and unlit there. This narrow band is skipped.
            if (std::fabs(ln) < 0.02)
                continue;
            ExpectPixel(image, row, column, Shade(f, surface, {1, 1, 1}, d, n, l, ln > 0), 3.0 / 255,
                        checked);
        }
    // Guards the skips above: if the conditions came to reject nearly all pixels, the loops would
    // pass without having compared anything.
    EXPECT_GT(checked, 3000);
    material->Release();
}

} // namespace

namespace {

// Floor colours: ambient-only materials show their colour exactly.
const V3 kRed{0.9, 0.1, 0.1}, kBlue{0.1, 0.2, 0.9};

// Hands back both materials, which the caller releases after use. Their order in Place matters:
// surface 0 is red and surface 1 is blue, the choice FloorColour makes through CheckerSurface.
void AddCheckerFloor(CSceneObject* scene, CMaterial*& a, CMaterial*& b, double height) {
    // Ambient 1 under the scene's white ambient light, with no other term, leaves 0.9 × 1 × 1 =
    // 0.9, so distance and light position do not enter the expected colour. The numbers must agree
    // with kRed and kBlue.
    a = MakeMaterial(CColor(0.9f, 0.1f, 0.1f), 1.0f, 0.0f, 0.0f, 20, 0.0f, 20);
    b = MakeMaterial(CColor(0.1f, 0.2f, 0.9f), 1.0f, 0.0f, 0.0f, 20, 0.0f, 20);
    auto* floor = new FlatMesh;
    // The same extent is written out again in FloorColour, which has to follow if this one
    // changes.
    AddChecker(*floor, height, -30, 30, -60, 10);
    Place(scene, floor, {a, b});
}

// The checker colour where the ray meets the floor; false when it misses it or lands near a border.
bool FloorColour(V3 o, V3 d, double height, V3& colour) {
    // A level or rising ray cannot come down to a floor below it. Leaving here also keeps the
    // division below away from zero.
    if (d.y >= -1e-6)
        return false;
    // From height 0 with d.y = -0.5, a floor at -2 is reached at t = 4.
    const double t = (height - o.y) / d.y;
    const V3 q = o + d * t;
    if (q.x < -30 || q.x > 30 || q.z < -60 || q.z > 10)
        return false;
    // Cells are one unit wide, and floor keeps the fraction positive on the negative side as well:
    // -0.3 gives 0.7. A fraction such as 0.98 is too near the next cell to tell which colour a
    // slightly different ray would meet.
    const double fx = q.x - std::floor(q.x), fz = q.z - std::floor(q.z);
    if (fx < 0.04 || fx > 0.96 || fz < 0.04 || fz > 0.96)
        return false;
    colour = CheckerSurface(q.x, q.z) ? kBlue : kRed;
    return true;
}

// Snell's law; false on total internal reflection.
bool Refract(V3 d, V3 n, double eta, V3& out) {
    // Turns the normal against the ray, so callers can pass the sphere's outward normal both on
    // entering and on leaving.
    if (Dot(n, d) > 0)
        n = n * -1.0;
    const double c = -Dot(n, d);
    // The squared cosine of the refracted angle. With a cosine c of 0.6, leaving glass at eta 1.5
    // gives 1 - 2.25 × 0.64 = -0.44, total reflection, while entering at 1 / 1.5 gives about 0.72.
    const double k = 1 - eta * eta * (1 - c * c);
    if (k < 0)
        return false;
    out = Unit(d * eta + n * (eta * c - std::sqrt(k)));
    return true;
}

TEST_F(RayTracerTest, ShadowOfASphereOnAPlaneHasItsOutline) {
    scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
    const V3 centre{0, 0, -5}, light{0.5, 6, -4};
    const double floorY = -2;
    // Neither material has a highlight, so a lit floor point depends on its ambient part and the
    // light's angle alone.
    CMaterial* ground = MakeMaterial(CColor(0.5f, 0.7f, 0.3f), 0.2f, 0.7f, 0.0f, 20, 0.0f, 20);
    CMaterial* ball = MakeMaterial(CColor(0.9f, 0.9f, 0.9f), 0.2f, 0.7f, 0.0f, 20, 0.0f, 20);
    auto* floor = new FlatMesh;
    floor->Quad({-20, floorY, -40}, {-20, floorY, 5}, {20, floorY, 5}, {20, floorY, -40});
    Place(scene, floor, {ground});
    Place(scene, new ExactSphere(centre, 1.0), {ball});
    CLightObject* lamp = AddPointLight(scene, light, CColor(1, 1, 1));
    View view;
    view.ey = 1.5;
    KTMemoryDIB image;
    RenderWorld(scene, view, image);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("raytrace_shadow.png").c_str(), "png", true, 90);

    int shadowed = 0, lit = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            // Leaves out rays that meet or graze the ball and those that do not descend to the
            // floor, so every remaining pixel shows floor or what lies beyond its far edge.
            if (closest < 1.05 || d.y >= -1e-6)
                continue;
            const V3 p = o + d * ((floorY - o.y) / d.y);
            if (p.z < -40)
                continue;
            const V3 toLight = light - p;
            const V3 l = Unit(toLight);
            const V3 q = p - centre;
            // How far the line from the floor point to the light passes from the ball's centre. A
            // value near the radius of 1 puts the point on the shadow's outline, where either
            // answer would do.
            const double miss = std::sqrt(std::max(0.0, Dot(q, q) - Dot(q, l) * Dot(q, l)));
            if (std::fabs(miss - 1.0) < 0.01)
                continue;
            // The hit distance need not be compared with the light's: the light at height 6 is
            // well above the ball, whose top is at 1, so a hit on the way up comes before the
            // light.
            const bool inShadow = HitSphere(p, l, centre, 1.0) > 0;
            // The factors 0.2 and 0.7 repeat the ground's ambient and diffuse strengths. The
            // floor's normal is vertical, which makes |L·N| simply |l.y|. In shadow red stays at
            // 0.5 × 0.2 = 0.1.
            V3 expected = V3{0.5, 0.7, 0.3} * 0.2;
            if (!inShadow)
                expected = expected + V3{0.5, 0.7, 0.3} * (std::fabs(l.y) * 0.7);
            (inShadow ? shadowed : lit) += 1;
            ExpectPixel(image, row, column, expected, 3.0 / 255, checked);
        }
    // Both counts are needed: a tracer without shadows or one shading everything would otherwise
    // show only as missing samples.
    EXPECT_GT(shadowed, 40);
    EXPECT_GT(lit, 400);
    // The tracer keeps its own memory of the blocker; the shared light is not written.
    EXPECT_EQ(lamp->GetShadowHint().object, nullptr);
    ground->Release();
    ball->Release();
}

TEST_F(RayTracerTest, MirrorSphereReflectsTheCheckerFloor) {
    scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
    const V3 centre{0, 0, -5};
    const double floorY = -2;
    CMaterial *a, *b;
    AddCheckerFloor(scene, a, b, floorY);
    // Black with all shading terms at zero and a full white reflection colour, so a pixel on the
    // sphere is exactly what the mirrored ray sees.
    CMaterial* mirror = MakeMaterial(CColor(0, 0, 0), 0.0f, 0.0f, 0.0f, 20, 0.0f, 20, CColor(1, 1, 1));
    Place(scene, new ExactSphere(centre, 1.5), {mirror});
    View view;
    KTMemoryDIB image;
    RenderWorld(scene, view, image);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("raytrace_mirror.png").c_str(), "png", true, 90);

    int reflected = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            if (std::fabs(closest - 1.5) < 0.05)
                continue;
            const double t = HitSphere(o, d, centre, 1.5);
            V3 colour;
            if (t < 0) {
                if (FloorColour(o, d, floorY, colour))
                    ExpectPixel(image, row, column, colour, 2.0 / 255, checked);
                continue;
            }
            const V3 p = o + d * t, n = Unit(p - centre);
            const V3 r = d - n * (2 * Dot(d, n));
            // The mirrored ray starts at the sphere's surface point, not at the eye, so the floor
            // lookup is given p and r.
            if (FloorColour(p, r, floorY, colour)) {
                ExpectPixel(image, row, column, colour, 2.0 / 255, checked);
                ++reflected;
            } else if (r.y > 0.05) {
                // A ray that clearly rises leaves the scene and shows the black background. Nearly
                // level rays and those landing near a checker border are not compared.
                ExpectPixel(image, row, column, {0, 0, 0}, 2.0 / 255, checked);
            }
        }
    // Counts floor colours seen in the mirror, not those seen directly, which would reach a total
    // without any reflection taking place.
    EXPECT_GT(reflected, 200);
    for (CMaterial* m : {a, b, mirror})
        m->Release();
}

TEST_F(RayTracerTest, GlassSphereRefractsBySnellsLaw) {
    scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
    const V3 centre{0, 0, -5};
    const double floorY = -2, index = 1.5;
    CMaterial *a, *b;
    AddCheckerFloor(scene, a, b, floorY);
    // The glass has no ambient, diffuse or highlight part, so the expected pixel is the plain
    // floor colour at the end of the twice bent ray.
    CMaterial* glass = MakeMaterial(CColor(1, 1, 1, 0, 1), 0.0f, 0.0f, 0.0f, 20, 0.0f, 20);
    auto* ball = new ExactSphere(centre, 1.5, 48, 96);
    Place(scene, ball, {glass});
    // The refraction index is set on the object and not on its material.
    ball->SetRefractionIndex(index);
    View view;
    KTMemoryDIB image;
    RenderWorld(scene, view, image);
    KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("raytrace_glass.png").c_str(), "png", true, 90);

    int refracted = 0, checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            // The rim band is three times the mirror's. At 1.35 from the centre the sine of the
            // incidence angle is already 1.35 / 1.5 = 0.9, and beyond that a small deviation
            // swings the leaving ray far across the floor.
            if (std::fabs(closest - 1.5) < 0.15)
                continue;
            const double t = HitSphere(o, d, centre, 1.5);
            V3 colour;
            if (t < 0) {
                if (FloorColour(o, d, floorY, colour))
                    ExpectPixel(image, row, column, colour, 2.0 / 255, checked);
                continue;
            }
            // In at p1 by 1/1.5, out at p2 by 1.5.
            const V3 p1 = o + d * t;
            V3 inside, out;
            // Going into the denser medium cannot reflect totally: k is at least 1 - 1 / 2.25,
            // about 0.56. A failure here means the geometry is wrong.
            ASSERT_TRUE(Refract(d, Unit(p1 - centre), 1.0 / index, inside));
            // p1 lies on the sphere, so the small last argument keeps the search from finding the
            // starting point again instead of the far side.
            const double t2 = HitSphere(p1, inside, centre, 1.5, 1e-6);
            ASSERT_GT(t2, 0);
            const V3 p2 = p1 + inside * t2;
            // A chord meets a sphere at the same angle at both ends, so a ray that came in also
            // gets out, and this guard matters for rounding alone.
            if (!Refract(inside, Unit(p2 - centre), index, out))
                continue;
            if (FloorColour(p2, out, floorY, colour)) {
                ExpectPixel(image, row, column, colour, 2.0 / 255, checked);
                ++refracted;
            }
        }
    EXPECT_GT(refracted, 200);
    for (CMaterial* m : {a, b, glass})
        m->Release();
}

} // namespace

// The views' drawing entry under the raster flag renders through the tracer into the target bitmap:
// the same picture as the camera's raster render, a lit sphere on the background.
TEST_F(RayTracerTest, RasterViewDrawsTheTracedPictureThroughTheCamera) {
    scene = MakeScene(CColor(0, 0, 1), CColor(1, 1, 1));
    CMaterial* red = MakeMaterial(CColor(1, 0, 0), 0.2f, 0.8f, 0.0f, 20, 0.0f, 20);
    Place(scene, new ExactSphere({0, 0, 0}, 1.0), {red});
    AddPointLight(scene, {0, 0, 10}, CColor(1, 1, 1));
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->SetDefaultView();
    // Draws through one of the two entries into a fresh 40 × 30 bitmap. Fresh parameters for each
    // call keep the flags of one from reaching the other.
    auto render = [&](KTMemoryDIB& image, bool raster) {
        image.Create(40, 30, 32);
        CDrawingParameters parameters;
        parameters.targetBitmap = &image;
        camera->SetupProjection(&parameters, 0, 0, false);
        if (!raster)
            return camera->RenderRaster(&parameters);
        parameters.drawFlags = kDrawRaster | kDrawChildren | kDrawFilled;
        return camera->DrawScene(&parameters);
    };
    KTMemoryDIB viewImage, rasterImage;
    ASSERT_EQ(render(viewImage, true), 1);
    ASSERT_EQ(render(rasterImage, false), 1);
    KTMemoryDIB::WriteImageFile(viewImage, kalvotest::PicturePath("raytrace_raster_view.png").c_str(), "png", true, 90);
    // Exact equality without a tolerance: both entries are expected to run the same tracer over
    // the same projection.
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 40; ++column)
            ASSERT_EQ(viewImage.GetPixel(row, column), rasterImage.GetPixel(row, column)) << row << "," << column;
    // Equal pictures could both be empty, so the middle must be red from the ball and the corner
    // blue from the background.
    double centre[3], corner[3];
    PixelChannels(viewImage, 15, 20, centre);
    PixelChannels(viewImage, 0, 0, corner);
    EXPECT_GT(centre[0], 0.5);
    EXPECT_LT(centre[2], 0.1);
    EXPECT_NEAR(corner[2], 1.0, 1e-6);
    EXPECT_NEAR(corner[0], 0.0, 1e-6);

    // Without a bitmap to render into there is nothing to draw.
    CDrawingParameters none;
    camera->SetupProjection(&none, 40, 30, false);
    none.drawFlags = kDrawRaster;
    EXPECT_EQ(camera->DrawScene(&none), 0);
    red->Release();
}
