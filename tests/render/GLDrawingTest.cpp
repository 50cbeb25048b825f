// Small scenes drawn off screen through a drawing bitmap: what is covered, depth order, texels, the
// lighting of one light and picking, each checked against values the test computes from the view and
// from the lighting equation. The pictures are saved under pictures/render/ of the build's bin folder.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/GLTestSupport.h"
#include "materials/CUniqueID.h"
#include "platform/FontRasterizer.h"
#include "render/KTGLLabelFont.h"
#include "render/KTGLPickNames.h"

using namespace gltest;

namespace {

// An axis-aligned box in eye space, all six faces, front faces counter-clockwise.
void DrawBox(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {0, 4, 7, 3},
                             {5, 1, 2, 6}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    const double normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3dv(normals[f]);
        for (int i = 0; i < 4; ++i)
            glVertex3dv(v[faces[f][i]]);
    }
    glEnd();
}

// The eye-space points of the box's corners projected to the window: their bounding rectangle.
struct Bounds {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    bool Inside(int x, int y, double margin) const {
        return x + 0.5 > left + margin && x + 0.5 < right - margin && y + 0.5 > top + margin &&
               y + 0.5 < bottom - margin;
    }
    bool Outside(int x, int y, double margin) const {
        return x + 0.5 < left - margin || x + 0.5 > right + margin || y + 0.5 < top - margin ||
               y + 0.5 > bottom + margin;
    }
};

Bounds BoxBounds(const KTProjection& p, double x0, double y0, double z0, double x1, double y1, double z1) {
    Bounds b;
    for (double x : {x0, x1})
        for (double y : {y0, y1})
            for (double z : {z0, z1}) {
                const auto w = WindowOf(p, x, y, z);
                b.left = std::min(b.left, w[0]);
                b.right = std::max(b.right, w[0]);
                b.top = std::min(b.top, w[1]);
                b.bottom = std::max(b.bottom, w[1]);
            }
    return b;
}

TEST(GLDrawingTest, CubeCoversItsProjectedBoundsAndNearerObjectsHideFarther) {
    OffscreenDrawing drawing(160, 120);
    ASSERT_TRUE(drawing.IsReady());
    const Rgb background{{0, 0, 0}}, red{{255, 0, 0}}, green{{0, 255, 0}};
    // A cube seen face on, and two boxes overlapping it: green in front, red behind (drawn last).
    drawing.Begin(0, 0, 0);
    glColor3f(1, 1, 1);
    DrawBox(-1, -1, -7, 1, 1, -5);
    glColor3f(0, 1, 0);
    DrawBox(0.5, 0.5, -4.5, 2.0, 1.5, -4.0);
    glColor3f(1, 0, 0);
    DrawBox(-2.5, -1.8, -6.5, -0.5, -0.5, -3.5);
    drawing.End();
    drawing.Save("cube_and_boxes");

    // Inside: the nearest face's rectangle (always seen whole); outside: the rectangle of all corners.
    const KTProjection& p = drawing.Parameters().projection;
    const Bounds cubeFace = BoxBounds(p, -1, -1, -5, 1, 1, -5);
    const Bounds cubeAll = BoxBounds(p, -1, -1, -7, 1, 1, -5);
    const Bounds greenFace = BoxBounds(p, 0.5, 0.5, -4.0, 2.0, 1.5, -4.0);
    const Bounds greenAll = BoxBounds(p, 0.5, 0.5, -4.5, 2.0, 1.5, -4.0);
    const Bounds redFace = BoxBounds(p, -2.5, -1.8, -3.5, -0.5, -0.5, -3.5);
    const Bounds redAll = BoxBounds(p, -2.5, -1.8, -6.5, -0.5, -0.5, -3.5);
    int checked = 0;
    for (int y = 0; y < drawing.Height(); ++y)
        for (int x = 0; x < drawing.Width(); ++x) {
            const Rgb pixel = drawing.Pixel(x, y);
            // The red box reaches nearer than the cube's front (z -3.5 against -5), so it hides the cube
            // where they overlap, though it was drawn after it.
            if (greenFace.Inside(x, y, 1.0)) {
                EXPECT_EQ(pixel, green) << x << ", " << y;
                ++checked;
            } else if (redFace.Inside(x, y, 1.0) && greenAll.Outside(x, y, 1.0)) {
                EXPECT_EQ(pixel, red) << x << ", " << y;
                ++checked;
            } else if (cubeFace.Inside(x, y, 1.0) && greenAll.Outside(x, y, 1.0) &&
                       redAll.Outside(x, y, 1.0)) {
                EXPECT_EQ(pixel, (Rgb{{255, 255, 255}})) << x << ", " << y;
                ++checked;
            } else if (cubeAll.Outside(x, y, 1.0) && greenAll.Outside(x, y, 1.0) &&
                       redAll.Outside(x, y, 1.0)) {
                EXPECT_EQ(pixel, background) << x << ", " << y;
                ++checked;
            }
        }
    EXPECT_GT(checked, drawing.Width() * drawing.Height() / 2);
}

// The colour of a surface under one directional light with OpenGL's lighting equation: emission +
// global ambient x material ambient + light ambient x material ambient + max(N.L, 0) x light diffuse
// x material diffuse (no specular), clamped and rounded to bytes.
Rgb LitColour(const float (&globalAmbient)[3], const float (&lightAmbient)[3], const float (&lightDiffuse)[3],
              const float (&materialAmbient)[3], const float (&materialDiffuse)[3], double nDotL) {
    Rgb out;
    for (int i = 0; i < 3; ++i) {
        const double c = globalAmbient[i] * materialAmbient[i] + lightAmbient[i] * materialAmbient[i] +
                         std::max(nDotL, 0.0) * lightDiffuse[i] * materialDiffuse[i];
        out[size_t(i)] = int(std::lround(std::min(c, 1.0) * 255));
    }
    return out;
}

TEST(GLDrawingTest, OneLightMatchesTheLightingEquationOnAPlaneAndASphere) {
    OffscreenDrawing drawing(160, 120, 40.0);
    ASSERT_TRUE(drawing.IsReady());
    const float globalAmbient[3] = {0.1f, 0.1f, 0.2f};
    const float lightAmbient[3] = {0.05f, 0.1f, 0.0f};
    const float lightDiffuse[3] = {0.9f, 0.8f, 0.7f};
    const float materialAmbient[3] = {0.5f, 0.6f, 0.7f};
    const float materialDiffuse[3] = {0.8f, 0.4f, 0.6f};
    // A directional light from the upper right, in eye space.
    const double lx = 0.48, ly = 0.36, lz = 0.8;

    drawing.Begin(0, 0, 0);
    const float global4[4] = {globalAmbient[0], globalAmbient[1], globalAmbient[2], 1};
    const float ambient4[4] = {lightAmbient[0], lightAmbient[1], lightAmbient[2], 1};
    const float diffuse4[4] = {lightDiffuse[0], lightDiffuse[1], lightDiffuse[2], 1};
    const float none4[4] = {0, 0, 0, 1};
    const float position[4] = {float(lx), float(ly), float(lz), 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global4);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient4);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse4);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none4);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float materialAmbient4[4] = {materialAmbient[0], materialAmbient[1], materialAmbient[2], 1};
    const float materialDiffuse4[4] = {materialDiffuse[0], materialDiffuse[1], materialDiffuse[2], 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient4);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse4);
    glMaterialfv(GL_FRONT, GL_SPECULAR, none4);
    // A plane facing the eye on the left, a sphere on the right.
    glNormal3d(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3d(-3, -1, -10);
    glVertex3d(-1, -1, -10);
    glVertex3d(-1, 1, -10);
    glVertex3d(-3, 1, -10);
    glEnd();
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricNormals(quadric, GLU_SMOOTH);
    glPushMatrix();
    glTranslated(2, 0, -10);
    gluSphere(quadric, 1.5, 96, 48);
    glPopMatrix();
    gluDeleteQuadric(quadric);
    drawing.End();
    drawing.Save("plane_and_sphere_one_light");

    const KTProjection& p = drawing.Parameters().projection;
    const auto planeCentre = WindowOf(p, -2, 0, -10);
    EXPECT_TRUE(
        Near(drawing.Pixel(int(planeCentre[0]), int(planeCentre[1])),
             LitColour(globalAmbient, lightAmbient, lightDiffuse, materialAmbient, materialDiffuse, lz), 1));

    // Points of the sphere facing the eye along the line of sight through a pixel: the normal is the
    // direction from the centre to the surface point. Checked at the centre and off it.
    const double cx = 2, cz = -10, radius = 1.5;
    for (const auto& offset : {std::array<double, 2>{0, 0}, {0.6, 0.5}, {-0.8, -0.4}, {0.3, -1.0}}) {
        const double sx = cx + offset[0], sy = offset[1];
        const double sz = cz + std::sqrt(radius * radius - offset[0] * offset[0] - offset[1] * offset[1]);
        const double nx = (sx - cx) / radius, ny = sy / radius, nz = (sz - cz) / radius;
        const auto w = WindowOf(p, sx, sy, sz);
        const Rgb expected = LitColour(globalAmbient, lightAmbient, lightDiffuse, materialAmbient,
                                       materialDiffuse, nx * lx + ny * ly + nz * lz);
        // Gouraud shading between the sphere's vertices and the pixel's offset from the point.
        EXPECT_TRUE(Near(drawing.Pixel(int(w[0]), int(w[1])), expected, 4))
            << drawing.Pixel(int(w[0]), int(w[1])) << " vs " << expected;
    }

    // The silhouette: a sphere at distance d seen under the half angle asin(r / d).
    const double d = std::sqrt(cx * cx + cz * cz);
    const auto centre = WindowOf(p, cx, 0, cz);
    const double pixelsPerTan = p.outputHeight / 2 / (p.frustumHeight / 2 / p.nearPlane);
    // Along the horizontal through the centre, the circle's edges lie at the angles of the tangent
    // lines from the eye, measured from the direction to the centre.
    const double toCentre = std::atan2(cx, -cz), half = std::asin(radius / d);
    const double leftEdge = p.outputWidth / 2 + std::tan(toCentre - half) * pixelsPerTan;
    const double rightEdge = p.outputWidth / 2 + std::tan(toCentre + half) * pixelsPerTan;
    const int row = int(centre[1]);
    for (int x = int(p.outputWidth / 2); x < drawing.Width(); ++x) {
        const double c = x + 0.5;
        const bool lit = drawing.Pixel(x, row) != Rgb{{0, 0, 0}};
        if (c > leftEdge + 1 && c < rightEdge - 1) {
            EXPECT_TRUE(lit) << x;
        } else if (c < leftEdge - 1 || c > rightEdge + 1) {
            EXPECT_FALSE(lit) << x;
        }
    }
}

TEST(GLDrawingTest, TexelsAppearWhereTheTextureCoordinatesPutThem) {
    OffscreenDrawing drawing(128, 128);
    ASSERT_TRUE(drawing.IsReady());
    KTGLTextureNames& names = drawing.Dib().GetContext().GetTextureNames();
    CUniqueID checkerId, otherId;
    // Identifiers that share their low 32 bits still get their own names.
    otherId = checkerId;
    otherId.counterHigh += 1;

    drawing.Begin(0, 0, 0);
    bool created = false;
    const uint32_t name = names.Acquire(checkerId, &created);
    EXPECT_TRUE(created);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(names.Acquire(checkerId, &created), name);
    EXPECT_FALSE(created);
    const uint32_t otherName = names.Acquire(otherId);
    EXPECT_NE(otherName, name);
    EXPECT_NE(otherName, 0u);
    EXPECT_TRUE(names.Release(otherId));
    EXPECT_FALSE(glIsTexture(otherName));
    EXPECT_FALSE(names.Release(otherId));

    // 4 x 4 texels, a different colour in each quarter: row 0 is the bottom (t = 0).
    const GLubyte quarter[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    GLubyte texels[4][4][3];
    for (int t = 0; t < 4; ++t)
        for (int s = 0; s < 4; ++s)
            for (int c = 0; c < 3; ++c)
                texels[t][s][c] = quarter[(t / 2) * 2 + s / 2][c];
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    // A plane facing the eye, the texture stretched over it mirrored left to right (s 1..0 over
    // x -2..2, t 0..1 over y -2..2).
    glBegin(GL_QUADS);
    glTexCoord2d(1.0, 0.0);
    glVertex3d(-2, -2, -6);
    glTexCoord2d(0.0, 0.0);
    glVertex3d(2, -2, -6);
    glTexCoord2d(0.0, 1.0);
    glVertex3d(2, 2, -6);
    glTexCoord2d(1.0, 1.0);
    glVertex3d(-2, 2, -6);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    drawing.End();
    drawing.Save("textured_plane");

    const KTProjection& p = drawing.Parameters().projection;
    // Texel (s, t) of the plane at x = 2 - 4 s, y = -2 + 4 t.
    struct Probe {
        double s, t;
        Rgb colour;
    } probes[] = {{0.1, 0.2, {{255, 0, 0}}},  {0.4, 0.1, {{255, 0, 0}}},    {0.6, 0.3, {{0, 255, 0}}},
                  {0.15, 0.8, {{0, 0, 255}}}, {0.85, 0.7, {{255, 255, 0}}}, {0.55, 0.95, {{255, 255, 0}}}};
    for (const Probe& probe : probes) {
        const auto w = WindowOf(p, 2 - 4 * probe.s, -2 + 4 * probe.t, -6);
        EXPECT_EQ(drawing.Pixel(int(w[0]), int(w[1])), probe.colour) << probe.s << ", " << probe.t;
    }

    // The context's textures go with it.
    ASSERT_TRUE(drawing.Dib().MakeCurrent());
    names.ReleaseAll();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(names.GetCount(), 0u);
    drawing.Dib().Release();
}

// Three objects drawn in selection mode under names from the table; a pick at a pixel returns the hit
// records of what covers it.
struct PickScene {
    struct Object {
        double x0, y0, x1, y1, z;
    };
    std::vector<Object> objects{
        {-2.0, -1.0, 0.5, 1.0, -6.0}, {0.0, -0.5, 2.5, 1.5, -5.0}, {-1.0, -2.5, 1.0, -1.5, -8.0}};

    std::vector<KTGLHitRecord> PickAt(OffscreenDrawing& drawing, int x, int y) {
        CGLDrawingDIB& dib = drawing.Dib();
        KTGLPickNames& names = dib.GetContext().GetPickNames();
        const CDrawingParameters& parameters = drawing.Parameters();
        std::vector<uint32_t> buffer(256);
        dib.MakeCurrent();
        names.Clear();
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
        for (const Object& o : objects) {
            glPushName(names.NameOf(&o));
            glBegin(GL_QUADS);
            glVertex3d(o.x0, o.y0, o.z);
            glVertex3d(o.x1, o.y0, o.z);
            glVertex3d(o.x1, o.y1, o.z);
            glVertex3d(o.x0, o.y1, o.z);
            glEnd();
            glPopName();
        }
        const int count = glRenderMode(GL_RENDER);
        dib.Release();
        return KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count);
    }
};

TEST(GLPickingTest, HitsNameTheObjectsUnderThePixelNearestFirstByDepth) {
    OffscreenDrawing drawing(160, 120);
    ASSERT_TRUE(drawing.IsReady());
    drawing.Dib().GetContext().SetOffscreenSize(160, 120);
    PickScene scene;
    const KTProjection& p = drawing.Parameters().projection;
    auto pixelOf = [&](double x, double y, double z) {
        const auto w = WindowOf(p, x, y, z);
        return std::array<int, 2>{int(w[0]), int(w[1])};
    };
    KTGLPickNames& names = drawing.Dib().GetContext().GetPickNames();

    struct Case {
        const char* what;
        std::array<int, 2> pixel;
        std::vector<const PickScene::Object*> expected; // nearest first
    } cases[] = {
        {"first only", pixelOf(-1.5, 0.0, -6.0), {&scene.objects[0]}},
        {"second only", pixelOf(2.0, 1.0, -5.0), {&scene.objects[1]}},
        {"third only", pixelOf(0.0, -2.0, -8.0), {&scene.objects[2]}},
        {"overlap of first and second", pixelOf(0.25, 0.0, -5.0), {&scene.objects[1], &scene.objects[0]}},
        {"empty", pixelOf(-2.5, 2.0, -6.0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KTGLHitRecord> hits = scene.PickAt(drawing, c.pixel[0], c.pixel[1]);
        ASSERT_EQ(hits.size(), c.expected.size());
        std::sort(hits.begin(), hits.end(),
                  [](const KTGLHitRecord& a, const KTGLHitRecord& b) { return a.minDepth < b.minDepth; });
        for (size_t i = 0; i < hits.size(); ++i) {
            ASSERT_EQ(hits[i].names.size(), 1u);
            // Names are small table entries, never addresses.
            EXPECT_LE(hits[i].names[0], scene.objects.size());
            EXPECT_EQ(names.ObjectOf(hits[i].names[0]), c.expected[i]);
        }
    }
    // A new drawing clears the table: old names no longer resolve.
    names.Clear();
    EXPECT_EQ(names.ObjectOf(1), nullptr);
}

TEST(GLPickingTest, HitRecordsOfTruncatedOrOverflowingBuffersAreRefused) {
    const uint32_t buffer[] = {2, 100, 200, 7, 8, 1, 50, 60, 9, 5, 1, 1};
    auto hits = KTGLPickNames::ReadHits(buffer, 12, 3);
    ASSERT_EQ(hits.size(), 2u); // the third claims five names past the end
    EXPECT_EQ(hits[0].names, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(hits[1].minDepth, 50u);
    EXPECT_EQ(hits[1].names, (std::vector<uint32_t>{9}));
    EXPECT_TRUE(KTGLPickNames::ReadHits(buffer, 12, -1).empty());
    EXPECT_TRUE(KTGLPickNames::ReadHits(nullptr, 0, 1).empty());

    KTGLPickNames names;
    int a = 0, b = 0;
    EXPECT_EQ(names.NameOf(&a), 1u);
    EXPECT_EQ(names.NameOf(&b), 2u);
    EXPECT_EQ(names.NameOf(&a), 1u);
    EXPECT_EQ(names.NameOf(nullptr), 0u);
    EXPECT_EQ(names.ObjectOf(0), nullptr);
    EXPECT_EQ(names.ObjectOf(3), nullptr);
    EXPECT_EQ(names.ObjectOf(0xFFFFFFFFu), nullptr);
}

TEST(GLLabelFontTest, GlyphsAreFreeTypesBitmapsAtTheRasterPosition) {
    OffscreenDrawing drawing(64, 32);
    ASSERT_TRUE(drawing.IsReady());
    KTGLLabelFont& font = KTGLLabelFont::Shared();
    ASSERT_TRUE(drawing.Dib().MakeCurrent());
    ASSERT_TRUE(font.Prepare(KTGLLabelFont::kDefaultSize, KTString(), 1));
    const int32_t base = font.GetListBase();
    ASSERT_GE(base, 0);
    EXPECT_TRUE(glIsList(GLuint(base + 'A')));
    // Prepared again: the same lists, none made.
    ASSERT_TRUE(font.Prepare(KTGLLabelFont::kDefaultSize, KTString(), 1));
    EXPECT_EQ(font.GetListBase(), base);
    const GLuint next = glGenLists(1);
    EXPECT_EQ(next, GLuint(base + 256));
    glDeleteLists(next, 1);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, 64, 32);
    glColor3f(1, 1, 1);
    glRasterPos2i(10, 8);
    font.DrawText("Ag");
    drawing.End();
    drawing.Save("label_font");

    // The same glyphs straight from FreeType: the face fontconfig gives for the bold label font.
    const std::string file = font.GetRasterizer().GetFilePath();
    ASSERT_FALSE(file.empty());
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, KTGLLabelFont::kDefaultSize), 0);
    std::vector<std::vector<bool>> expected(32, std::vector<bool>(64, false));
    int penX = 10;
    for (char c : {'A', 'g'}) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col)
                if (bitmap.buffer[row * unsigned(bitmap.pitch) + col / 8] & (0x80 >> (col % 8))) {
                    // Window rows from the top: the baseline is GL row 8.
                    const int x = penX + face->glyph->bitmap_left + int(col);
                    const int y = 31 - (8 + face->glyph->bitmap_top - 1 - int(row));
                    if (x >= 0 && x < 64 && y >= 0 && y < 32)
                        expected[size_t(y)][size_t(x)] = true;
                }
        penX += int(std::lround(face->glyph->advance.x / 64.0));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    int set = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool drawn = drawing.Pixel(x, y)[0] > 128;
            EXPECT_EQ(drawn, expected[size_t(y)][size_t(x)]) << x << ", " << y;
            set += drawn;
        }
    EXPECT_GT(set, 20);

    ASSERT_TRUE(drawing.Dib().MakeCurrent());
    font.Free();
    EXPECT_EQ(font.GetListBase(), -1);
    EXPECT_FALSE(glIsList(GLuint(base + 'A')));
    drawing.Dib().Release();
}

} // namespace
