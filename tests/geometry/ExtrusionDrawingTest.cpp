// Extruded outlines and lathes drawn off screen through the object tree: a bevelled bezier object's
// caps, chamfer and hole where the projection puts them, and a lathe lit as its unit normals say at
// any scale, leaving GL_NORMALIZE as it found it. Pictures go to pictures/render/ of the build's bin
// folder.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "materials/CMaterial.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

template <class T> T* Make() {
    auto* object = new T;
    object->EnableUndo();
    object->AddRef();
    return object;
}

// One white directional light from the upper right (eye space), no ambient light: a surface of
// diffuse colour d and unit normal n shows d * max(n . l, 0).
constexpr double kLight[3] = {0.48, 0.36, 0.8};

void ApplyLight() {
    const float none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const float position[4] = {float(kLight[0]), float(kLight[1]), float(kLight[2]), 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
}

Rgb Lit(const float diffuse[3], double nx, double ny, double nz) {
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double d = std::max((nx * kLight[0] + ny * kLight[1] + nz * kLight[2]) / length, 0.0);
    Rgb out;
    for (size_t i = 0; i < 3; ++i)
        out[i] = int(std::lround(std::clamp(d * diffuse[i], 0.0, 1.0) * 255));
    return out;
}

// A material of one diffuse colour, without ambient and highlight.
CMaterial* NewMaterial(const float colour[3]) {
    auto* material = Make<CMaterial>();
    CFinish finish = material->finish;
    finish.colorMap.baseColor = CColor(colour[0], colour[1], colour[2], 0.0f, 0.0f);
    finish.diffuse = 1.0f;
    finish.phong = 0.0f;
    finish.specular = 0.0f;
    finish.ambient = CRGBColor(0.0f, 0.0f, 0.0f);
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

CBezierPath* Rectangle(double x0, double y0, double x1, double y1) {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    for (const CVector& p : {CVector(x0, y0, 0), CVector(x0, y1, 0), CVector(x1, y1, 0), CVector(x1, y0, 0)})
        path->AppendPoint(pathtest::NewCorner(p));
    path->SetClosed(true);
    path->UpdateLength();
    return path;
}

// A group in eye space (the drawing's model-view matrix starts at identity) holding one object whose
// surfaces all take one material.
struct Scene {
    C3DObject* root = Make<C3DObject>();
    CMaterial* material;

    explicit Scene(const float colour[3]) : material(NewMaterial(colour)) {}
    ~Scene() {
        root->Release();
        material->Release();
    }
    template <class T> T* Add(T* object) {
        for (int s = 0; s < object->GetSurfaceCount(); ++s)
            EXPECT_EQ(object->SetSurfaceMaterial(s, material, false, false), 1);
        root->AddChild(object);
        object->Release();
        return object;
    }
    void Draw(OffscreenDrawing& drawing) {
        drawing.Begin(0, 0, 0);
        ApplyLight();
        drawing.Parameters().drawFlags = kDrawContent | kDrawChildren | kDrawFilled;
        EXPECT_TRUE(root->Draw(&drawing.Parameters()));
        drawing.End();
    }
};

constexpr float kColour[3] = {0.9f, 0.7f, 0.4f};

// A stadium of smooth points: straight sides 1.6 long joined by round ends, 0.8 across.
CBezierPath* Stadium() {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    const CVector p[4] = {{-0.8, -0.4, 0}, {0.8, -0.4, 0}, {0.8, 0.4, 0}, {-0.8, 0.4, 0}};
    const CVector t[4] = {{0.53, 0, 0}, {0.53, 0, 0}, {-0.53, 0, 0}, {-0.53, 0, 0}};
    for (int i = 0; i < 4; ++i)
        path->AddControlPoint(pathtest::NewPoint(p[i], p[i] + t[i], p[i] - t[i]));
    path->SetClosed(true);
    path->UpdateLength();
    return path;
}

// The picture of an outline extruded 0.4 deep with a bevel of 0.1 at both ends, 6 units in front of
// the eye (its +z cap facing it), at a mesh quality.
std::vector<Rgb> DrawOutline(OffscreenDrawing& drawing, const std::vector<CBezierPath*>& paths,
                             uint32_t style, int quality, const std::string& name, int* triangles) {
    Scene scene(kColour);
    auto* object = Make<CBezierObject>();
    {
        KTUndoSuppressor suppress;
        for (CBezierPath* path : paths)
            object->AddPath(path);
        object->PruneOutline();
        object->SetBevelStyle(style);
        object->SetBevelDepth(0.1f);
        object->SetMeshQuality(quality);
        object->SetSize(CVector(1, 1, 0.4));
        EXPECT_EQ(object->BuildGeometry(), 1);
        object->SetPathPosition(CVector(0, 0, -6));
    }
    *triangles = object->GetTriangleCount();
    scene.Add(object);
    scene.Draw(drawing);
    drawing.Save(name + "_q" + std::to_string(quality));
    std::vector<Rgb> picture;
    for (int y = 0; y < drawing.Height(); ++y)
        for (int x = 0; x < drawing.Width(); ++x)
            picture.push_back(drawing.Pixel(x, y));
    return picture;
}

} // namespace

// A 2 x 1 outline with a 0.8 x 0.4 hole, chamfered: the cap, the chamfer and the hole where the
// projection puts them.
TEST(ExtrusionDrawing, BevelledOutlineShowsCapChamferAndHole) {
    OffscreenDrawing drawing(320, 240, 40.0);
    ASSERT_TRUE(drawing.IsReady());
    int triangles = 0;
    DrawOutline(drawing, {Rectangle(-1, -0.5, 1, 0.5), Rectangle(-0.4, -0.2, 0.4, 0.2)}, 1, 0,
                "extrusion_bevelled_outline", &triangles);
    const KTProjection& p = drawing.Parameters().projection;
    const auto pixel = [&](double x, double y, double z) {
        const auto w = WindowOf(p, x, y, z);
        return drawing.Pixel(int(w[0]), int(w[1]));
    };
    const double cap = -5.8;
    const Rgb background{{0, 0, 0}};
    // The cap faces the eye; the chamfer grows outwards (and into the hole) by the bevel width at 45
    // degrees; the hole and what lies beyond the chamfer show the background.
    for (double x : {-0.7, 0.0, 0.7})
        EXPECT_TRUE(Near(pixel(x, 0.35, cap), Lit(kColour, 0, 0, 1), 2)) << x << ": " << pixel(x, 0.35, cap);
    EXPECT_TRUE(Near(pixel(0.7, 0, cap), Lit(kColour, 0, 0, 1), 2));
    EXPECT_TRUE(Near(pixel(1.05, 0, cap - 0.05), Lit(kColour, 1, 0, 1), 3)) << pixel(1.05, 0, cap - 0.05);
    EXPECT_TRUE(Near(pixel(0, 0.55, cap - 0.05), Lit(kColour, 0, 1, 1), 3)) << pixel(0, 0.55, cap - 0.05);
    EXPECT_TRUE(Near(pixel(-1.05, 0, cap - 0.05), Lit(kColour, -1, 0, 1), 3)) << pixel(-1.05, 0, cap - 0.05);
    // Inside the hole its chamfer faces inwards.
    EXPECT_TRUE(Near(pixel(0.35, 0, cap - 0.05), Lit(kColour, -1, 0, 1), 3)) << pixel(0.35, 0, cap - 0.05);
    EXPECT_EQ(pixel(0, 0, cap), background);
    EXPECT_EQ(pixel(1.25, 0, cap), background);
    EXPECT_EQ(pixel(0, 0.7, cap), background);
}

// Caps refined to 20 degrees put points on the outline, which the bevels and walls share and shade as
// the edge between them: the picture stays the plain caps' one, for straight and for smooth outlines.
TEST(ExtrusionDrawing, RefinedCapsDrawTheSamePicture) {
    OffscreenDrawing drawing(320, 240, 40.0);
    ASSERT_TRUE(drawing.IsReady());
    const std::vector<std::tuple<std::string, uint32_t, std::function<std::vector<CBezierPath*>()>>> cases = {
        {"extrusion_bevelled_outline", 1,
         [] {
             return std::vector{Rectangle(-1, -0.5, 1, 0.5), Rectangle(-0.4, -0.2, 0.4, 0.2)};
         }},
        {"extrusion_rounded_stadium", 2,
         [] {
             return std::vector{Stadium()};
         }},
    };
    for (const auto& [name, style, paths] : cases) {
        SCOPED_TRACE(name);
        int plainTriangles = 0, refinedTriangles = 0;
        const std::vector<Rgb> plain = DrawOutline(drawing, paths(), style, 0, name, &plainTriangles);
        const std::vector<Rgb> refined = DrawOutline(drawing, paths(), style, 20, name, &refinedTriangles);
        EXPECT_GT(refinedTriangles, plainTriangles);
        int differing = 0, lit = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            differing += Near(plain[i], refined[i], 2) ? 0 : 1;
            lit += plain[i] == Rgb{{0, 0, 0}} ? 0 : 1;
        }
        EXPECT_GT(lit, 5000);
        EXPECT_EQ(differing, 0);
    }
}

// A tube turned from a rectangle (radius 0.5 to 1, height 1, the outer wall in four steps so that its
// middle rings are not smoothed with the rims), smooth, drawn at scales 1 and 2.5 with GL_NORMALIZE
// off and on before: its outer wall is lit by unit normals, and GL_NORMALIZE is as it was afterwards.
TEST(ExtrusionDrawing, LatheIsLitByUnitNormalsAtAnyScale) {
    OffscreenDrawing drawing(240, 240, 40.0);
    ASSERT_TRUE(drawing.IsReady());
    for (double scale : {1.0, 2.5}) {
        for (bool normalizeBefore : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (normalizeBefore ? " normalize on" : " normalize off"));
            Scene scene(kColour);
            auto* lathe = Make<CBezierLatheObject>();
            {
                KTUndoSuppressor suppress;
                CBezierPath profile;
                const CVector corners[7] = {{1, 0.5, 0},  {1, 0.25, 0},   {1, 0, 0},    {1, -0.25, 0},
                                            {1, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}};
                for (const CVector& c : corners)
                    profile.AddControlPoint(pathtest::NewCorner(c));
                profile.GetPoints()->PointAt(0)->SetStartsSubPath(true);
                profile.GetPoints()->PointAt(6)->SetClosesSubPath(true);
                profile.UpdateLength();
                lathe->SetSegments(72);
                lathe->SetSweepAngle(360);
                lathe->SetSmooth(true);
                lathe->SetProfile(profile);
                lathe->Regenerate();
                lathe->SetScale(CVector(scale, scale, scale));
                lathe->SetPathPosition(CVector(0, 0, -10));
            }
            ASSERT_GT(lathe->GetTriangleCount(), 0);
            scene.Add(lathe);
            drawing.Begin(0, 0, 0);
            ApplyLight();
            if (normalizeBefore)
                glEnable(GL_NORMALIZE);
            else
                glDisable(GL_NORMALIZE);
            drawing.Parameters().drawFlags = kDrawContent | kDrawChildren | kDrawFilled;
            EXPECT_TRUE(scene.root->Draw(&drawing.Parameters()));
            EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, normalizeBefore);
            drawing.End();
            drawing.Save("lathe_tube_scale_" + std::to_string(int(scale * 10)) +
                         (normalizeBefore ? "_normalize" : ""));

            const KTProjection& p = drawing.Parameters().projection;
            // Points of the outer wall between its middle rings, turned by the angle towards +x.
            for (double degrees : {0.0, 25.0, -40.0}) {
                for (double height : {-0.125, 0.0, 0.125}) {
                    const double a = degrees * M_PI / 180;
                    const auto w =
                        WindowOf(p, scale * std::sin(a), scale * height, -10 + scale * std::cos(a));
                    const Rgb seen = drawing.Pixel(int(w[0]), int(w[1]));
                    EXPECT_TRUE(Near(seen, Lit(kColour, std::sin(a), 0, std::cos(a)), 3))
                        << degrees << " degrees, height " << height << ": " << seen;
                }
            }
        }
    }
}
