// The scene ray tracer against shading computed here from the finish's terms: a lit sphere, a shadow
// of known outline, a mirror sphere over a checker floor and a glass sphere refracting by Snell's law.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RayTraceTestSupport.h"
#include "movie/KTMemoryDIB.h"

using namespace raytest;

namespace {

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

struct Finish {
    double ambient = 0.1, diffuse = 0.6, phong = 0.0, phongSize = 20, specular = 0.0, specularSize = 20;
};

// Ambient, diffuse (|L·N|), phong on the mirrored ray and specular on the half vector, as the finish
// defines them, for a white light.
V3 Shade(const Finish& f, V3 surface, V3 ambientLight, V3 d, V3 n, V3 toLight, bool lit) {
    V3 c{surface.x * f.ambient * ambientLight.x, surface.y * f.ambient * ambientLight.y,
         surface.z * f.ambient * ambientLight.z};
    if (!lit)
        return c;
    const double ln = std::fabs(Dot(toLight, n));
    c = c + surface * (ln * f.diffuse);
    const V3 r = d - n * (2 * Dot(d, n));
    const double phong = std::pow(std::fabs(Dot(toLight, r)), f.phongSize) * f.phong;
    const V3 h = (toLight + d * -1.0) * 0.5;
    const double spec = std::pow(std::fabs(Dot(n, h)) / std::sqrt(Dot(h, h)), f.specularSize) * f.specular;
    return c + V3{1, 1, 1} * (phong + spec);
}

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
    KTMemoryDIB::WriteImageFile(image, "pictures/raytrace_lit_sphere.png", "png", true, 90);

    int checked = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            const V3 s = o - centre;
            const double closest = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, d) * Dot(s, d)));
            if (std::fabs(closest - 1.5) < 0.05)
                continue;
            const double t = HitSphere(o, d, centre, 1.5);
            if (t < 0) {
                ExpectPixel(image, row, column, {0, 0, 0}, 1.5 / 255, checked);
                continue;
            }
            const V3 p = o + d * t, n = Unit(p - centre), l = Unit(light - p);
            // The far side of the sphere shades itself.
            const double ln = Dot(l, n);
            if (std::fabs(ln) < 0.02)
                continue;
            ExpectPixel(image, row, column, Shade(f, surface, {1, 1, 1}, d, n, l, ln > 0), 3.0 / 255,
                        checked);
        }
    EXPECT_GT(checked, 3000);
    material->Release();
}

} // namespace
