// Meshes drawn off screen through their own drawing (the object tree's Draw, vertex arrays per surface):
// coverage by the test's projection, depth order, the lighting equation of one light, texels where the
// texture coordinates put them, the transparent pass, hidden meshes, wire frame and picking. Pictures
// are saved under pictures/render/ of the build's bin folder.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "MeshTestSupport.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

template <class T> T* Make() {
    auto* object = new T;
    object->EnableUndo();
    object->AddRef();
    return object;
}

struct Lighting {
    float global[3] = {0.1f, 0.1f, 0.2f};
    float lightAmbient[3] = {0.05f, 0.1f, 0.0f};
    float lightDiffuse[3] = {0.9f, 0.8f, 0.7f};
    // A directional light from the upper right, in eye space.
    double l[3] = {0.48, 0.36, 0.8};

    void Apply() const {
        const float global4[4] = {global[0], global[1], global[2], 1};
        const float ambient4[4] = {lightAmbient[0], lightAmbient[1], lightAmbient[2], 1};
        const float diffuse4[4] = {lightDiffuse[0], lightDiffuse[1], lightDiffuse[2], 1};
        const float none[4] = {0, 0, 0, 1};
        const float position[4] = {float(l[0]), float(l[1]), float(l[2]), 0};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global4);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient4);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse4);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glEnable(GL_LIGHT0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    }

    // OpenGL's lighting equation for a material of that ambient and diffuse colour (no emission, no
    // specular), clamped and rounded to bytes.
    Rgb Colour(const std::array<float, 3>& ambient, const std::array<float, 3>& diffuse, double nx, double ny,
               double nz) const {
        const double nDotL = std::max(nx * l[0] + ny * l[1] + nz * l[2], 0.0);
        Rgb out;
        for (size_t i = 0; i < 3; ++i) {
            const double c =
                global[i] * ambient[i] + lightAmbient[i] * ambient[i] + nDotL * lightDiffuse[i] * diffuse[i];
            out[i] = int(std::lround(std::clamp(c, 0.0, 1.0) * 255));
        }
        return out;
    }
};

// A material of one colour: ambient 0.2, diffuse 1, no highlight.
CMaterial* NewMaterial(float r, float g, float b, float transparency = 0.0f) {
    auto* material = Make<CMaterial>();
    CFinish finish = material->finish;
    finish.colorMap.baseColor = CColor(r, g, b, 0.0f, transparency);
    finish.diffuse = 1.0f;
    finish.phong = 0.0f;
    finish.specular = 0.0f;
    finish.ambient = CRGBColor(0.2f, 0.2f, 0.2f);
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

// A flat-shaded mesh of the builder, bound to the material and placed.
template <class Build>
CMeshObject* NewMesh(Build build, CMaterial* material, const CVector& place, double scale = 1.0) {
    auto* mesh = Make<CMeshObject>();
    build(*mesh);
    mesh->SetSmoothingMode(CMeshObject::smoothAngle, false);
    EXPECT_EQ(mesh->SetSurfaceMaterial(0, material, false, false), 1);
    mesh->FinishGeometry();
    mesh->SetScale(CVector(scale, scale, scale));
    mesh->SetPathPosition(place);
    return mesh;
}

// A group holding the meshes (in eye space: the drawing's model-view matrix starts at identity).
struct MeshScene {
    C3DObject* root = Make<C3DObject>();
    std::vector<CMaterial*> materials;

    ~MeshScene() {
        root->Release();
        for (CMaterial* m : materials)
            m->Release();
    }
    CMaterial* Material(float r, float g, float b, float transparency = 0.0f) {
        materials.push_back(NewMaterial(r, g, b, transparency));
        return materials.back();
    }
    CMeshObject* Add(CMeshObject* mesh) {
        root->AddChild(mesh);
        mesh->Release();
        return mesh;
    }
};

constexpr uint32_t kFilledScene = kDrawContent | kDrawChildren | kDrawFilled;

struct Rect {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    void Add(const std::array<double, 2>& w) {
        left = std::min(left, w[0]);
        right = std::max(right, w[0]);
        top = std::min(top, w[1]);
        bottom = std::max(bottom, w[1]);
    }
    bool Inside(int x, int y, double m = 1.0) const {
        return x + 0.5 > left + m && x + 0.5 < right - m && y + 0.5 > top + m && y + 0.5 < bottom - m;
    }
    bool Outside(int x, int y, double m = 1.0) const {
        return x + 0.5 < left - m || x + 0.5 > right + m || y + 0.5 < top - m || y + 0.5 > bottom + m;
    }
};

Rect BoxRect(const KTProjection& p, const CVector& lo, const CVector& hi) {
    Rect r;
    for (double x : {lo.x, hi.x})
        for (double y : {lo.y, hi.y})
            for (double z : {lo.z, hi.z})
                r.Add(WindowOf(p, x, y, z));
    return r;
}

std::array<float, 3> Rgb3(float r, float g, float b) {
    return {r, g, b};
}

// The hits of a 1 x 1 pick at the pixel, drawing the tree in selection mode.
std::vector<KTGLHitRecord> PickAt(OffscreenDrawing& drawing, C3DObject* root, int x, int y) {
    CGLDrawingDIB& dib = drawing.Dib();
    CDrawingParameters parameters = drawing.Parameters();
    parameters.drawFlags = kFilledScene | kDrawPicking;
    std::vector<uint32_t> buffer(4096);
    dib.MakeCurrent();
    dib.GetContext().GetPickNames().Clear();
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {0, 0, drawing.Width(), drawing.Height()};
    gluPickMatrix(x + 0.5, drawing.Height() - (y + 0.5), 1, 1, viewport);
    dib.GetContext().ApplyDrawingParameters(&parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_TRUE(root->Draw(&parameters));
    const int count = glRenderMode(GL_RENDER);
    dib.Release();
    return KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count);
}

} // namespace

// A cube behind a sphere that overlaps it; both lit by one directional light.
class MeshDrawingTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200, kHeight = 150;
    OffscreenDrawing drawing{kWidth, kHeight, 40.0};
    Lighting light;
    MeshScene scene;
    // The cube spans x -2..-1, y -0.5..0.5, z -7..-6; the sphere (radius 0.8) sits nearer, over its right
    // part.
    CMeshObject* cube =
        scene.Add(NewMesh(meshtest::MakeCube, scene.Material(0.9f, 0.3f, 0.2f), {-2, -0.5, -7}));
    CMeshObject* sphere = scene.Add(NewMesh([](CMeshObject& m) { meshtest::MakeSphere(m, 64, 32); },
                                            scene.Material(0.2f, 0.5f, 0.9f), {-0.5, 0, -5}, 0.8));

    void Draw(uint32_t flags) {
        drawing.Begin(0, 0, 0);
        light.Apply();
        drawing.Parameters().drawFlags = flags;
        EXPECT_TRUE(scene.root->Draw(&drawing.Parameters()));
        drawing.End();
    }
    std::array<int, 2> PixelOf(double x, double y, double z) {
        const auto w = WindowOf(drawing.Parameters().projection, x, y, z);
        return {int(w[0]), int(w[1])};
    }
};

TEST_F(MeshDrawingTest, MeshesCoverTheirProjectionsNearerHidesFartherAndLightFollowsTheEquation) {
    ASSERT_TRUE(drawing.IsReady());
    Draw(kFilledScene);
    drawing.Save("mesh_cube_and_sphere");

    const KTProjection& p = drawing.Parameters().projection;
    const Rect cubeFace = BoxRect(p, {-2, -0.5, -6}, {-1, 0.5, -6});
    const Rect cubeAll = BoxRect(p, {-2, -0.5, -7}, {-1, 0.5, -6});
    const Rect sphereAll = BoxRect(p, {-1.3, -0.8, -5.8}, {0.3, 0.8, -4.2});
    const Rgb cubeColour = light.Colour(Rgb3(0.2f, 0.2f, 0.2f), Rgb3(0.9f, 0.3f, 0.2f), 0, 0, 1);
    const Rgb background{{0, 0, 0}};
    // Where the sphere covers a pixel: inside the disc of its silhouette, shrunk by a pixel.
    // Seen from the eye at distance 5, the silhouette's radius is 0.8 x 5 / sqrt(25 - 0.64) in the
    // plane z = -5.
    const auto centre = WindowOf(p, -0.5, 0, -5);
    const double radiusPixels = (WindowOf(p, -0.5 + 0.8 * 5 / std::sqrt(25 - 0.64), 0, -5)[0] - centre[0]);
    auto inSphere = [&](int x, int y, double margin) {
        return std::hypot(x + 0.5 - centre[0], y + 0.5 - centre[1]) < radiusPixels - margin;
    };
    int cubeSeen = 0, sphereOverCube = 0, empty = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb pixel = drawing.Pixel(x, y);
            if (cubeFace.Inside(x, y) && sphereAll.Outside(x, y)) {
                EXPECT_TRUE(Near(pixel, cubeColour, 1)) << x << ", " << y << ": " << pixel;
                ++cubeSeen;
            } else if (cubeFace.Inside(x, y) && inSphere(x, y, 1.5)) {
                // The sphere is nearer everywhere: no cube colour shows through it.
                EXPECT_FALSE(Near(pixel, cubeColour, 8)) << x << ", " << y;
                EXPECT_GT(pixel[2], pixel[0]) << x << ", " << y;
                ++sphereOverCube;
            } else if (cubeAll.Outside(x, y) && sphereAll.Outside(x, y)) {
                EXPECT_EQ(pixel, background) << x << ", " << y;
                ++empty;
            }
        }
    EXPECT_GT(cubeSeen, 50);
    EXPECT_GT(sphereOverCube, 100);
    EXPECT_GT(empty, kWidth * kHeight / 2);

    // Points of the sphere: the normal runs from the centre to the surface point seen through the pixel.
    for (const auto& offset : {std::array<double, 2>{0, 0}, {0.3, 0.25}, {-0.4, -0.2}, {0.1, -0.5}}) {
        const double sx = -0.5 + offset[0], sy = offset[1];
        const double sz = -5 + std::sqrt(0.64 - offset[0] * offset[0] - offset[1] * offset[1]);
        const auto w = WindowOf(p, sx, sy, sz);
        const Rgb expected = light.Colour(Rgb3(0.2f, 0.2f, 0.2f), Rgb3(0.2f, 0.5f, 0.9f), (sx + 0.5) / 0.8,
                                          sy / 0.8, (sz + 5) / 0.8);
        // Gouraud shading between the mesh's corners.
        EXPECT_TRUE(Near(drawing.Pixel(int(w[0]), int(w[1])), expected, 6))
            << drawing.Pixel(int(w[0]), int(w[1])) << " vs " << expected;
    }
}

TEST_F(MeshDrawingTest, PickingNamesTheMeshAndTriangleUnderThePixelNearerFirstByDepth) {
    ASSERT_TRUE(drawing.IsReady());
    KTGLPickNames& names = drawing.Dib().GetContext().GetPickNames();
    struct Case {
        const char* what;
        std::array<int, 2> pixel;
        std::vector<const C3DObject*> objects; // nearest first
    } cases[] = {
        {"cube only", PixelOf(-1.8, 0.0, -6), {cube}},
        {"sphere only", PixelOf(-0.2, 0.0, -4.3), {sphere}},
        {"sphere over cube", PixelOf(-1.2, 0.0, -6), {sphere, cube}},
        {"empty", PixelOf(1.5, 1.0, -6), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KTGLHitRecord> hits = PickAt(drawing, scene.root, c.pixel[0], c.pixel[1]);
        std::sort(hits.begin(), hits.end(),
                  [](const KTGLHitRecord& a, const KTGLHitRecord& b) { return a.minDepth < b.minDepth; });
        // One hit per object (the pick box may touch two triangles of one mesh): in depth order.
        std::vector<const C3DObject*> seen;
        for (const KTGLHitRecord& hit : hits) {
            // (object, 0, 2, triangle): names are table entries, never addresses.
            ASSERT_EQ(hit.names.size(), 4u);
            EXPECT_LE(hit.names[0], names.GetCount());
            EXPECT_EQ(hit.names[1], 0u);
            EXPECT_EQ(hit.names[2], 2u);
            const auto* object = static_cast<const C3DObject*>(names.ObjectOf(hit.names[0]));
            ASSERT_NE(object, nullptr);
            const auto* mesh = dynamic_cast<const CMeshObject*>(object);
            ASSERT_NE(mesh, nullptr);
            EXPECT_LT(hit.names[3], uint32_t(mesh->GetTriangleCount()));
            if (mesh == cube) { // the front face z = 1 holds triangles 2 and 3
                EXPECT_TRUE(hit.names[3] == 2 || hit.names[3] == 3) << hit.names[3];
            }
            if (seen.empty() || seen.back() != object)
                seen.push_back(object);
        }
        EXPECT_EQ(seen, c.objects);
    }
}

TEST_F(MeshDrawingTest, TransparentSurfacesWaitForTheSecondPassWhichDrawsNothingElse) {
    ASSERT_TRUE(drawing.IsReady());
    // A half-transparent green cube on the right.
    CMeshObject* glass =
        scene.Add(NewMesh(meshtest::MakeCube, scene.Material(0.1f, 0.9f, 0.1f, 0.5f), {0.8, -1.0, -4.5}));
    CDrawingParameters& parameters = drawing.Parameters();
    Draw(kFilledScene);
    drawing.Save("mesh_first_pass");
    EXPECT_TRUE(parameters.HasTransparentSurfaces(glass));
    EXPECT_FALSE(parameters.HasTransparentSurfaces(cube));
    // The mark is the drawing's, not the mesh's.
    EXPECT_EQ(glass->GetMeshFlags() & CMeshObject::kDrawingFlag, 0u);
    const auto glassCentre = PixelOf(1.3, -0.5, -3.5);
    const auto cubeCentre = PixelOf(-1.8, 0.2, -6);
    EXPECT_EQ(drawing.Pixel(glassCentre[0], glassCentre[1]), (Rgb{{0, 0, 0}}));

    // The second pass alone, over grey: the glass blends in, the opaque meshes are left out.
    drawing.Begin(0.5f, 0.5f, 0.5f);
    light.Apply();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    parameters.drawFlags = kFilledScene | kDrawSecondPass;
    EXPECT_TRUE(scene.root->Draw(&parameters));
    glDisable(GL_BLEND);
    drawing.End();
    drawing.Save("mesh_second_pass");
    const Rgb lit = light.Colour(Rgb3(0.2f, 0.2f, 0.2f), Rgb3(0.1f, 0.9f, 0.1f), 0, 0, 1);
    Rgb expected;
    for (size_t i = 0; i < 3; ++i)
        expected[i] = int(std::lround(0.5 * lit[i] + 0.5 * 127.5));
    EXPECT_TRUE(Near(drawing.Pixel(glassCentre[0], glassCentre[1]), expected, 2))
        << drawing.Pixel(glassCentre[0], glassCentre[1]) << " vs " << expected;
    EXPECT_TRUE(Near(drawing.Pixel(cubeCentre[0], cubeCentre[1]), (Rgb{{128, 128, 128}}), 1));

    // A new first pass without the glass's transparency clears its mark.
    CMaterial* glassMaterial = scene.materials.back();
    CFinish opaque = glassMaterial->finish;
    opaque.colorMap.baseColor.m_transparency = 0.0f;
    glassMaterial->SetFinish(opaque, nullptr);
    glassMaterial->SetTime(0.0);
    Draw(kFilledScene);
    EXPECT_FALSE(parameters.HasTransparentSurfaces(glass));
}

TEST_F(MeshDrawingTest, HiddenMeshesShowOnlyWhenAskedAndThenStippledAndTinted) {
    ASSERT_TRUE(drawing.IsReady());
    sphere->SetObjectFlagBits(C3DObject::kHidden);
    const KTProjection& p = drawing.Parameters().projection;
    const auto centre = PixelOf(-0.4, 0, -4.2);
    // A part of the sphere that is clear of the cube.
    const Rect sphereCore = BoxRect(p, {-0.6, -0.35, -4.3}, {-0.2, 0.35, -4.3});
    Draw(kFilledScene);
    EXPECT_EQ(drawing.Pixel(centre[0], centre[1]), (Rgb{{0, 0, 0}}));
    // Behind it the cube shows again.
    const auto behind = PixelOf(-1.2, 0.0, -6);
    EXPECT_TRUE(Near(drawing.Pixel(behind[0], behind[1]),
                     light.Colour(Rgb3(0.2f, 0.2f, 0.2f), Rgb3(0.9f, 0.3f, 0.2f), 0, 0, 1), 1));

    Draw(kFilledScene | kDrawHidden | kDrawMarkHiddenLocked);
    drawing.Save("mesh_hidden_stippled");
    // Rows of 0x88 and 0x22: one pixel in four is drawn, and the drawn ones are tinted towards red.
    int drawn = 0, total = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (sphereCore.Inside(x, y, 0.0)) {
                ++total;
                const Rgb pixel = drawing.Pixel(x, y);
                if (pixel != Rgb{{0, 0, 0}})
                    ++drawn;
            }
    ASSERT_GT(total, 100);
    EXPECT_NEAR(double(drawn) / total, 0.25, 0.03);
    // The tinted diffuse colour ((0.2, 0.5, 0.9) + (0.25, 0, 0)) x (1, 0.75, 0.75) facing the eye.
    bool found = false;
    for (int dx = -4; dx <= 4 && !found; ++dx)
        for (int dy = -2; dy <= 2 && !found; ++dy) {
            const Rgb pixel = drawing.Pixel(centre[0] + dx, centre[1] + dy);
            if (pixel == Rgb{{0, 0, 0}})
                continue;
            found = true;
            const Rgb expected = light.Colour(Rgb3(0.45f * 1.0f, 0.2f * 0.75f, 0.2f * 0.75f),
                                              Rgb3(0.45f, 0.375f, 0.675f), 0, 0, 1);
            EXPECT_TRUE(Near(pixel, expected, 6)) << pixel << " vs " << expected;
        }
    EXPECT_TRUE(found);
}

TEST_F(MeshDrawingTest, WireFrameDrawsTheEdgesInTheSurfaceColour) {
    ASSERT_TRUE(drawing.IsReady());
    sphere->SetObjectFlagBits(C3DObject::kHidden);
    Draw(kDrawContent | kDrawChildren | kDrawWireframe);
    drawing.Save("mesh_wire_frame");
    // Lighting is off: the edges carry the material's diffuse colour; inside the face nothing.
    const Rgb edgeColour{
        {int(std::lround(0.9 * 255)), int(std::lround(0.3 * 255)), int(std::lround(0.2 * 255))}};
    const auto faceCentre = PixelOf(-1.25, 0.25, -6);
    EXPECT_EQ(drawing.Pixel(faceCentre[0], faceCentre[1]), (Rgb{{0, 0, 0}}));
    const auto leftEdge = WindowOf(drawing.Parameters().projection, -2, 0.2, -6);
    bool onEdge = false;
    for (int dx = -1; dx <= 1; ++dx)
        onEdge = onEdge || Near(drawing.Pixel(int(leftEdge[0]) + dx, int(leftEdge[1])), edgeColour, 1);
    EXPECT_TRUE(onEdge);
}

// A square of two triangles carrying their own texture coordinates, textured by its material.
TEST(MeshTextureDrawingTest, TexelsAppearWhereTheTriangleCoordinatesPutThemInEachMaterialsOwnTexture) {
    OffscreenDrawing drawing(128, 128);
    ASSERT_TRUE(drawing.IsReady());
    MeshScene scene;
    // Two materials whose identities share their low 32 bits, with different textures.
    CMaterial* left = scene.Material(1, 1, 1);
    CMaterial* right = scene.Material(1, 1, 1);
    right->id = left->id;
    right->id.counterHigh += 1;
    const uint8_t quarters[2][4][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}},
                                       {{0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {64, 64, 64}}};
    for (int m = 0; m < 2; ++m) {
        CMaterial* material = m == 0 ? left : right;
        CFinish finish = material->finish;
        finish.ambient = CRGBColor(1, 1, 1);
        ASSERT_TRUE(finish.texture.Create(4, 4, 24));
        // Row 0 is the bottom (t = 0); texel (s, t) in quarter (t / 2) * 2 + s / 2; blue, green, red.
        for (int t = 0; t < 4; ++t)
            for (int s = 0; s < 4; ++s) {
                uint8_t* px = finish.texture.GetRowAddress(t) + 3 * s;
                const uint8_t* q = quarters[m][(t / 2) * 2 + s / 2];
                px[0] = q[2];
                px[1] = q[1];
                px[2] = q[0];
            }
        material->SetFinish(finish, nullptr);
        material->SetTime(0.0);
    }
    auto square = [](CMeshObject& mesh) {
        meshtest::Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 3, 0}});
        // s runs 1..0 over x (mirrored), t 0..1 over y.
        const float s[4] = {1, 0, 0, 1}, t[4] = {0, 0, 1, 1};
        for (int i = 0; i < 2; ++i) {
            KTMeshTriangle& tri = mesh.GetTriangle(i);
            for (int c = 0; c < 3; ++c) {
                tri.u[c] = s[tri.vertices[c]];
                tri.v[c] = t[tri.vertices[c]];
            }
        }
        mesh.SetMeshFlagBits(CMeshObject::kTextured);
    };
    // Each square 2 x 2 units at z -6.
    scene.Add(NewMesh(square, left, {-2.1, -1, -6}, 2.0));
    scene.Add(NewMesh(square, right, {0.1, -1, -6}, 2.0));

    drawing.Begin(0, 0, 0);
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    drawing.Parameters().drawFlags = kFilledScene | kDrawTextured;
    EXPECT_TRUE(scene.root->Draw(&drawing.Parameters()));
    KTGLTextureNames& textures = drawing.Dib().GetContext().GetTextureNames();
    const uint32_t leftName = textures.Find(left->id), rightName = textures.Find(right->id);
    drawing.End();
    drawing.Save("mesh_textured_squares");

    EXPECT_NE(leftName, 0u);
    EXPECT_NE(rightName, 0u);
    EXPECT_NE(leftName, rightName);
    EXPECT_TRUE(left->glContexts.Find(&drawing.Dib().GetContext()));
    const KTProjection& p = drawing.Parameters().projection;
    for (int m = 0; m < 2; ++m) {
        const double x0 = m == 0 ? -2.1 : 0.1;
        // Inside each quarter, between the centres of its texels (the filter is linear).
        for (const auto& st : {std::array<double, 2>{0.2, 0.2},
                               {0.3, 0.15},
                               {0.7, 0.3},
                               {0.2, 0.8},
                               {0.85, 0.7},
                               {0.65, 0.8}}) {
            // Texel (s, t) lies at x = x0 + 2 (1 - s), y = -1 + 2 t.
            const auto w = WindowOf(p, x0 + 2 * (1 - st[0]), -1 + 2 * st[1], -6);
            const int s = std::min(int(st[0] * 4), 3), t = std::min(int(st[1] * 4), 3);
            const uint8_t* q = quarters[m][(t / 2) * 2 + s / 2];
            EXPECT_TRUE(Near(drawing.Pixel(int(w[0]), int(w[1])), (Rgb{{q[0], q[1], q[2]}}), 2))
                << m << ": " << st[0] << ", " << st[1] << " " << drawing.Pixel(int(w[0]), int(w[1]));
        }
    }

    // Releasing a material's textures deletes its name in the context and only its own.
    left->ReleaseGLTextures();
    EXPECT_TRUE(left->glContexts.IsEmpty());
    ASSERT_TRUE(drawing.Dib().MakeCurrent());
    EXPECT_EQ(textures.Find(left->id), 0u);
    EXPECT_FALSE(glIsTexture(leftName));
    EXPECT_TRUE(glIsTexture(rightName));
    drawing.Dib().Release();
}
