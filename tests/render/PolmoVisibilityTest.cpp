// Which face the vector render driver shows at each pixel, against an OpenGL render of the same scene in
// an off-screen EGL context (depth buffer, no antialiasing) and against the camera's ray-traced frame.
// Every face has its own flat colour; pixels within 2 pixels of an edge of the GL picture are not judged.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CCubeObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CSphereObject.h"
#include "scene/CLightObject.h"
#include "tests/support/PicturePath.h"
#include "tests/support/GLTestSupport.h"
#include "tests/render/PolmoSceneSupport.h"

using polmotest::DriverScene;
using polmotest::FaceColour;
using polmotest::Movie;

namespace {

constexpr int kW = 160, kH = 120;

// Face k (from 1) gets a colour of its own, exact in bytes; 0 is no face.
uint32_t FaceRgb(int k) {
    const int r = 40 + (k % 8) * 25, g = 40 + (k / 8 % 8) * 25, b = 40 + (k / 64 % 8) * 25;
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct WorldTriangle {
    CVector p[3];
    int face;
};

// The scene twice: as meshes for the driver and as world triangles for GL.
struct VisibilityScene {
    DriverScene s{kW, kH};
    std::vector<WorldTriangle> triangles;
    int faces = 0;

    // The primitive's triangles placed by the matrix, each a face of its own.
    void Add(CMeshObject* primitive, const CMatrix& place) {
        primitive->EnableUndo();
        primitive->Regenerate();
        std::vector<CSVector> points;
        std::vector<int> corners;
        std::vector<FaceColour> colours;
        for (int t = 0; t < primitive->GetTriangleCount(); ++t) {
            const KTMeshTriangle& tri = primitive->GetTriangle(t);
            WorldTriangle w;
            w.face = ++faces;
            for (int c = 0; c < 3; ++c) {
                const CSVector& v = primitive->GetVertices().PositionAt(tri.vertices[c]);
                w.p[c] = place.TransformPoint(CVector(v.x, v.y, v.z));
                points.push_back(CSVector(float(w.p[c].x), float(w.p[c].y), float(w.p[c].z)));
                corners.push_back(int(points.size()) - 1);
            }
            const uint32_t rgb = FaceRgb(w.face);
            colours.push_back(
                {float(rgb >> 16) / 255.0f, float(rgb >> 8 & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f});
            triangles.push_back(w);
        }
        primitive->Release();
        s.Add(polmotest::FacetedMesh(points, corners, colours));
    }
};

CMatrix Place(const CVector& at, const CVector& axis = CVector(0, 1, 0), double degrees = 0.0) {
    CMatrix r, t;
    r.SetRotation(axis, degrees);
    t.SetTranslation(at);
    return r * t;
}

// Face index per pixel (top row first) from a picture of 0xRRGGBB values; -1 for no known face colour.
std::vector<int> FaceIndices(const std::vector<uint32_t>& rgb, int faces) {
    std::vector<int> out(rgb.size(), -1);
    for (size_t i = 0; i < rgb.size(); ++i)
        for (int k = 1; k <= faces; ++k)
            if (rgb[i] == FaceRgb(k)) {
                out[i] = k;
                break;
            }
    return out;
}

// The driver's frame through the movie's rasteriser, 0xRRGGBB per pixel, top row first.
std::vector<uint32_t> DriverPicture(VisibilityScene& v, const std::string& name, Movie& m) {
    v.s.driver.renderer = &m.movie;
    EXPECT_TRUE(v.s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    m.Save("polmo_visibility_" + name + ".png");
    std::vector<uint32_t> ours;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ours.push_back(m.Pixel(x, y));
    return ours;
}

// GL: the camera-space triangles, the engine's frustum, the view mapped onto w x h.
std::vector<uint32_t> GLPicture(VisibilityScene& v, const std::string& name) {
    gltest::OffscreenDrawing drawing(kW, kH);
    EXPECT_TRUE(drawing.IsReady());
    if (!drawing.IsReady())
        return {};
    drawing.Begin(0, 0, 0);
    const KTProjection& p = v.s.view.projection;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(p.frustumLeft, p.frustumLeft + p.frustumWidth, p.frustumTop - p.frustumHeight, p.frustumTop,
              p.nearPlane, p.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, kW, kH);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_FLAT);
    CTransform camera;
    v.s.camera->GetWorldTransform(camera, true, nullptr);
    glBegin(GL_TRIANGLES);
    for (const WorldTriangle& t : v.triangles) {
        const uint32_t rgb = FaceRgb(t.face);
        glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb));
        for (const CVector& w : t.p) {
            const CVector c = camera.inverseMatrix.TransformPoint(w);
            glVertex3d(c.x, c.y, c.z);
        }
    }
    glEnd();
    drawing.End();
    drawing.Save("polmo_visibility_" + name + "_gl");
    std::vector<uint32_t> gl;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const gltest::Rgb c = drawing.Pixel(x, y);
            gl.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]));
        }
    return gl;
}

void CompareWithGL(VisibilityScene& v, const std::string& name) {
    Movie m(kW, kH);
    const std::vector<uint32_t> ours = DriverPicture(v, name, m);
    const std::vector<uint32_t> gl = GLPicture(v, name);
    ASSERT_EQ(gl.size(), ours.size());

    const std::vector<int> want = FaceIndices(gl, v.faces), got = FaceIndices(ours, v.faces);
    // Whether every pixel within 2 (in both directions) shows the same GL face; the view and GL cover the
    // same pixels, so the sides of the view are judged too.
    auto settled = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= kW || yy >= kH)
                    continue;
                if (want[size_t(yy * kW + xx)] != want[size_t(y * kW + x)])
                    return false;
            }
        return true;
    };
    int covered = 0, wrong = 0;
    std::vector<int> inner(size_t(v.faces) + 1, 0), shown(size_t(v.faces) + 1, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int f = want[size_t(y * kW + x)];
            if (f <= 0)
                continue;
            ++covered;
            if (!settled(x, y))
                continue;
            ++inner[size_t(f)];
            if (got[size_t(y * kW + x)] == f) {
                ++shown[size_t(f)];
            } else {
                ++wrong;
                m.Mark(x, y);
            }
        }
    m.Save("polmo_visibility_" + name + "_wrong.png");
    ASSERT_GT(covered, kW * kH / 20) << name;
    EXPECT_LE(wrong, covered * 0.005) << name << ": " << wrong << " of " << covered;
    for (int f = 1; f <= v.faces; ++f) {
        if (inner[size_t(f)] >= 16) {
            EXPECT_GE(shown[size_t(f)], 0.95 * inner[size_t(f)])
                << name << " face " << f << ": " << shown[size_t(f)] << " of " << inner[size_t(f)];
        }
    }
}

CCubeObject* Cube(double w, double h, double d) {
    auto* c = new CCubeObject;
    c->SetWidth(w);
    c->SetHeight(h);
    c->SetDepth(d);
    return c;
}

CSphereObject* Sphere(double r, int segments) {
    auto* s = new CSphereObject;
    s->SetRadius(r);
    s->SetSegments(segments);
    s->SetRings(segments / 2);
    return s;
}

CPlaneObject* Plane(double w, double h) {
    auto* p = new CPlaneObject;
    p->SetWidth(w);
    p->SetHeight(h);
    return p;
}

} // namespace

TEST(PolmoVisibilityTest, OverlappingAndIntersectingPrimitives) {
    VisibilityScene v;
    v.Add(Cube(2, 2, 2), Place({-1.2, 0, -4}, {1, 1, 0}, 30));
    v.Add(Cube(2.5, 1.5, 2), Place({0.8, 0.3, -6}, {0, 1, 0}, 25));
    // A sphere a box runs through.
    v.Add(Sphere(1.3, 16), Place({1.5, -1.2, -3}));
    v.Add(Cube(3, 0.6, 0.6), Place({1.5, -1.2, -3}, {0, 0, 1}, 20));
    CompareWithGL(v, "overlapping");
}

TEST(PolmoVisibilityTest, NestedEdgeOnAndPartlyBehindTheCamera) {
    VisibilityScene v;
    // A small sphere in front of a large box's face, inside its outline.
    v.Add(Cube(4, 3, 1), Place({0, 0.5, -9}, {0, 1, 0}, 10));
    v.Add(Sphere(0.6, 12), Place({0.3, 0.6, -7}));
    // A level plane at the eye's height (seen edge-on) and one tilted three degrees from it.
    v.Add(Plane(2, 2), Place({-2.2, 0, -5}));
    v.Add(Plane(2, 2), Place({2.2, 0, -5}, {1, 0, 0}, 3));
    // A floor reaching from far in front to behind the camera.
    v.Add(Plane(8, 40), Place({0, -1.5, -10}));
    CompareWithGL(v, "nested");
}

// A plane larger than the view covers every pixel of the vector frame, its last column and row too, as it
// covers every pixel of the GL view.
TEST(PolmoVisibilityTest, APlaneFillingTheViewCoversEveryPixel) {
    VisibilityScene v;
    v.Add(Plane(40, 40), Place({0, 0, -5}, {1, 0, 0}, 90));
    Movie m(kW, kH);
    const std::vector<uint32_t> ours = DriverPicture(v, "filling", m);
    const std::vector<uint32_t> gl = GLPicture(v, "filling");
    ASSERT_EQ(gl.size(), ours.size());
    const std::vector<int> want = FaceIndices(gl, v.faces);
    // A pixel is covered when its centre is: at least half its samples.
    auto alpha = [&](int x, int y) { return m.movie.GetBitmap()->GetScanLine(y)[x * 4 + 3]; };
    std::vector<bool> covered(size_t(kW * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            EXPECT_GT(want[size_t(y * kW + x)], 0) << "GL at " << x << "," << y;
            covered[size_t(y * kW + x)] = alpha(x, y) >= 128;
        }
    int uncovered = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!covered[size_t(y * kW + x)]) {
                ++uncovered;
                m.Mark(x, y);
            }
    m.Save("polmo_visibility_filling_uncovered.png");
    EXPECT_EQ(uncovered, 0);
    // The last row is painted whole; of the last column the movie's rasteriser paints three quarters (its
    // 16.16 view scale puts the far side a fraction of a sample short of the view's).
    for (int i = 0; i + 1 < kW; ++i)
        EXPECT_EQ(alpha(i, kH - 1), 255) << "last row, column " << i;
    for (int i = 0; i < kH; ++i)
        EXPECT_GE(alpha(kW - 1, i), 191) << "last column, row " << i;
}

// The vector frame and the ray-traced frame of one camera cover the same pixels: shapes inside the view
// and shapes the view's four sides cut, compared away from the silhouettes' edges.
TEST(PolmoVisibilityTest, SilhouettesMatchTheRayTracedFrame) {
    VisibilityScene v;
    v.Add(Sphere(1.0, 24), Place({-0.8, 0.4, -6}));
    v.Add(Cube(1.5, 1.2, 1.5), Place({1.2, -0.6, -7}, {1, 1, 0}, 35));
    // Cut by the right and lower sides, and by the left and upper ones.
    v.Add(Cube(3, 3, 1), Place({4.2, -3.2, -8}, {0, 0, 1}, 15));
    v.Add(Sphere(1.5, 24), Place({-4.6, 3.3, -8}));
    Movie m(kW, kH);
    DriverPicture(v, "silhouettes", m);

    const CColor background(0, 0, 1);
    v.s.scene->SetBackgroundColor(background);
    v.s.scene->SetAmbientColor(CColor(0.5f, 0.5f, 0.5f));
    CLightObject* light = v.s.scene->AddNewLight(false, false, false);
    light->GetTransform()->SetMatricesIdentity();
    light->SetLightPosition(CVector(0, 0, 5));
    light->SetColor(CColor(1, 1, 1));
    KTMemoryDIB traced;
    ASSERT_TRUE(traced.Create(kW, kH, 32));
    CDrawingParameters parameters;
    parameters.targetBitmap = &traced;
    v.s.camera->SetupProjection(&parameters, 0, 0, false);
    ASSERT_EQ(v.s.camera->RenderRaster(&parameters), 1);
    KTMemoryDIB::WriteImageFile(
        traced, kalvotest::PicturePath("polmo_visibility_silhouettes_traced.png").c_str(), "png", true, 100);
    // 0xBBGGRR (alpha above): the background between the shapes.
    const uint32_t empty = traced.GetPixel(0, kW / 2) & 0xFFFFFF;
    ASSERT_EQ(empty, 0xFF0000u);

    auto tracedCovers = [&](int x, int y) { return (traced.GetPixel(y, x) & 0xFFFFFF) != empty; };
    // Pixels whose neighbours within 1 in the traced frame agree with them; outside the view does not count.
    auto settled = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < kW && yy < kH && tracedCovers(xx, yy) != tracedCovers(x, y))
                    return false;
            }
        return true;
    };
    int judged = 0, wrong = 0, coveredOnSides = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Edges of either frame are not judged: pixels the vector frame covers only in part (a quarter
            // to three quarters of their samples).
            const int alpha = m.movie.GetBitmap()->GetScanLine(y)[x * 4 + 3];
            if (!settled(x, y) || (alpha >= 64 && alpha < 192))
                continue;
            ++judged;
            const bool vector = alpha >= 192;
            if (vector != tracedCovers(x, y)) {
                ++wrong;
                m.Mark(x, y);
            }
            if (tracedCovers(x, y) && (x == 0 || y == 0 || x == kW - 1 || y == kH - 1))
                ++coveredOnSides;
        }
    m.Save("polmo_visibility_silhouettes_wrong.png");
    EXPECT_GT(judged, kW * kH * 8 / 10);
    EXPECT_GT(coveredOnSides, 40) << "the cut shapes reach all four sides";
    EXPECT_EQ(wrong, 0);
}
