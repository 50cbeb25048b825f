// Texture coordinates of the exact primitives' hits against their own meshes: for random rays the
// coordinate an exact hit carries (both tracers) against the one a brute-force test of the mesh's
// triangles interpolates, within the faceting of the mesh; and pictures of image-mapped primitives
// drawn through the exact shapes against the same primitives drawn through their triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "RayTraceTestSupport.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "materials/patterns/CImagePattern.h"
#include "render/CTraceState.h"
#include "scene/CCameraObject.h"
#include "scene/CRay.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

V3 ToV3(const CVector& v) {
    return {v.x, v.y, v.z};
}

// The nearest triangle of the mesh along a local ray (Möller–Trumbore in double precision), with the
// texture coordinate its corners interpolate there.
struct TriangleHit {
    int triangle = -1;
    double t = -1;
    V3 point;
    double u = 0, v = 0;
    // The spread of u and of v over the corners, and how fast they change across the triangle.
    double spreadU = 0, spreadV = 0;
    double slopeU = 0, slopeV = 0;
    double cosine = 0;
};

TriangleHit NearestTriangle(const CMeshObject& mesh, V3 o, V3 d) {
    TriangleHit best;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        const KTMeshTriangle& tri = mesh.GetTriangle(i);
        V3 p[3];
        for (int k = 0; k < 3; ++k) {
            const CSVector& q = mesh.GetVertices().PositionAt(tri.vertices[k]);
            p[k] = {q.x, q.y, q.z};
        }
        const V3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        const V3 h = Cross(d, e2);
        const double det = Dot(e1, h);
        if (std::fabs(det) < 1e-14)
            continue;
        const V3 s = o - p[0];
        const double b1 = Dot(s, h) / det;
        if (b1 < 0 || b1 > 1)
            continue;
        const V3 q = Cross(s, e1);
        const double b2 = Dot(d, q) / det;
        if (b2 < 0 || b1 + b2 > 1)
            continue;
        const double t = Dot(e2, q) / det;
        if (t < 1e-6 || (best.t > 0 && t >= best.t))
            continue;
        float u[3], v[3];
        mesh.GetCornerTextureCoordinates(i, u, v, false);
        const double b0 = 1 - b1 - b2;
        best.triangle = i;
        best.t = t;
        best.point = o + d * t;
        best.u = b0 * u[0] + b1 * u[1] + b2 * u[2];
        best.v = b0 * v[0] + b1 * v[1] + b2 * v[2];
        best.spreadU = std::max({u[0], u[1], u[2]}) - std::min({u[0], u[1], u[2]});
        best.spreadV = std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]});
        const V3 n = Cross(e1, e2);
        const double nn = Dot(n, n);
        auto slope = [&](double f0, double f1, double f2) {
            const V3 g = (Cross(e2, n) * (f1 - f0) + Cross(n, e1) * (f2 - f0)) * (1.0 / nn);
            return std::sqrt(Dot(g, g));
        };
        best.slopeU = slope(u[0], u[1], u[2]);
        best.slopeV = slope(v[0], v[1], v[2]);
        best.cosine = std::fabs(Dot(Unit(n), d));
    }
    return best;
}

// Whether a corner of the triangle lies within the distance of the y axis.
bool TouchesAxis(const CMeshObject& mesh, int triangle, float within = 1e-4f) {
    for (int k = 0; k < 3; ++k) {
        const CSVector& q = mesh.GetVertices().PositionAt(mesh.GetTriangle(triangle).vertices[k]);
        if (q.x * q.x + q.z * q.z < within * within)
            return true;
    }
    return false;
}

CBezierPath VaseProfile() {
    CBezierPath vase;
    KTUndoSuppressor suppress;
    vase.AddControlPoint(pathtest::NewPoint({0.3, 0.6, 0}, {0.8, 0.3, 0}, {0.3, 0.9, 0}));
    vase.AddControlPoint(pathtest::NewPoint({0.4, -0.6, 0}, {0.4, -0.9, 0}, {0.9, -0.2, 0}));
    vase.UpdateLength();
    return vase;
}

CBezierPath CornerProfile(std::initializer_list<CVector> points, bool closed) {
    CBezierPath path;
    KTUndoSuppressor suppress;
    for (const CVector& p : points)
        path.AddControlPoint(pathtest::NewCorner(p));
    if (closed) {
        path.GetPoints()->PointAt(0)->SetStartsSubPath(true);
        path.GetPoints()->PointAt(path.GetPointCount() - 1)->SetClosesSubPath(true);
    }
    path.UpdateLength();
    return path;
}

struct ShapeCase {
    std::string name;
    std::function<CMeshObject*(int segments)> make;
    // The period of u around the seam (the mesh's u at angle 0 less its u where the turn closes).
    double seam;
    // The geosphere gives a corner at a pole the u of the seam (0 or 1), so that its triangles there
    // blend u over up to half the image: they have no coordinate to compare with.
    bool arbitraryPoles = false;
    // The same for v (the torus closes its tube at the top, a closed lathe profile at its first point); 0
    // for none.
    double vSeam = 0.0;
    // A scale of the built geometry (ScaleGeometry), 1 for none.
    double scale = 1.0;
};

std::vector<ShapeCase> ShapeCases() {
    std::vector<ShapeCase> cases;
    cases.push_back({"sphere", [](int n) {
                         auto* s = new CSphereObject;
                         s->SetRadius(0.8);
                         s->SetSegments(n);
                         s->SetRings(n);
                         return static_cast<CMeshObject*>(s);
                     },
                     0.99});
    cases.push_back({"geosphere", [](int n) {
                         auto* s = new CGeoSphereObject;
                         s->SetRadius(0.8);
                         s->SetSubdivisionLevel(n >= 48 ? 4 : 2);
                         return static_cast<CMeshObject*>(s);
                     },
                     1.0, true});
    cases.push_back({"pointed capped cone", [](int n) {
                         auto* c = new CConeObject;
                         c->SetHeight(1.4);
                         c->SetRadii(0.0, 0.6);
                         c->SetCapped(true);
                         c->SetSides(n);
                         c->SetHeightSegments(4);
                         return static_cast<CMeshObject*>(c);
                     },
                     0.99});
    cases.push_back({"open truncated cone", [](int n) {
                         auto* c = new CConeObject;
                         c->SetHeight(1.2);
                         c->SetRadii(0.3, 0.7);
                         c->SetCapped(false);
                         c->SetSides(n);
                         c->SetHeightSegments(3);
                         return static_cast<CMeshObject*>(c);
                     },
                     0.99});
    cases.push_back({"capped cylinder", [](int n) {
                         auto* c = new CConeObject;
                         c->SetCylinder(true);
                         c->SetHeight(1.5);
                         c->SetRadii(0.5, 0.5);
                         c->SetCapped(true);
                         c->SetSides(n);
                         c->SetHeightSegments(2);
                         return static_cast<CMeshObject*>(c);
                     },
                     0.99});
    cases.push_back({"torus", [](int n) {
                         auto* t = new CTorusObject;
                         t->SetRadii(0.6, 0.25);
                         t->SetRingSegments(n);
                         t->SetTubeSegments(n / 2);
                         return static_cast<CMeshObject*>(t);
                     },
                     0.99, false, 0.99});
    cases.push_back({"curved lathe", [](int n) {
                         auto* l = new CBezierLatheObject;
                         l->SetProfile(VaseProfile());
                         l->SetSegments(n);
                         return static_cast<CMeshObject*>(l);
                     },
                     1.0});
    cases.push_back({"curved lathe scaled after its build", [](int n) {
                         auto* l = new CBezierLatheObject;
                         l->SetProfile(VaseProfile());
                         l->SetSegments(n);
                         return static_cast<CMeshObject*>(l);
                     },
                     1.0, false, 0.0, 0.6});
    cases.push_back({"lathe across the axis", [](int n) {
                         auto* l = new CBezierLatheObject;
                         l->SetProfile(CornerProfile({CVector(0.5, 0.5, 0), CVector(0.25, 0.15, 0),
                                                      CVector(-0.2, -0.2, 0), CVector(-0.4, -0.6, 0)},
                                                     false));
                         l->SetSegments(n);
                         return static_cast<CMeshObject*>(l);
                     },
                     1.0});
    cases.push_back({"half-swept capped lathe", [](int n) {
                         auto* l = new CBezierLatheObject;
                         l->SetSweepAngle(200.0);
                         l->SetCapped(true);
                         l->SetProfile(CornerProfile({CVector(0.6, 0.3, 0), CVector(0.6, -0.3, 0),
                                                      CVector(0.3, -0.3, 0), CVector(0.3, 0.3, 0)},
                                                     true));
                         l->SetSegments(n);
                         return static_cast<CMeshObject*>(l);
                     },
                     1.0, false, 1.0});
    return cases;
}

// The difference of two coordinates, taking those on either side of a seam as neighbours.
double SeamGap(double a, double b, double seam) {
    const double d = std::fabs(a - b);
    return seam > 0 ? std::min(d, std::fabs(d - seam)) : d;
}

class ExactShapeTextureTest : public ::testing::Test {
protected:
    void SetUp() override { scene = MakeScene(CColor(0, 0, 0), CColor(1, 1, 1)); }
    void TearDown() override {
        for (CMaterial* m : materials)
            m->Release();
        scene->Release();
    }
    CSceneObject* scene = nullptr;
    std::vector<CMaterial*> materials;
};

// Every exact hit carries, in the double record and in the float record, the coordinate the mesh's
// triangles give at the same place: within half the hit triangle's own step (the interpolation across
// the fans at poles, apex and cap centres) and what the coordinate changes over the gap between the
// facet's hit point and the surface's. At four times the segments the steps, and the worst gap away from
// the axis, are four times smaller.
TEST_F(ExactShapeTextureTest, ExactHitsCarryTheMeshesCoordinates) {
    for (const ShapeCase& c : ShapeCases()) {
        double worstAt[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const int segments = pass == 0 ? 16 : 64;
            SCOPED_TRACE(c.name + " with " + std::to_string(segments) + " segments");
            CMeshObject* mesh = c.make(segments);
            Place(scene, mesh, {});
            mesh->Regenerate();
            if (c.scale != 1.0)
                mesh->ScaleGeometry(c.scale);
            mesh->SetPosition(CVector(0.4, -0.3, 0.8));
            mesh->RotateAboutAxis(40.0, CVector(1, 0.5, 0));
            mesh->MultiplyScale(CVector(1.3, 1.3, 1.3));
            CTransform world;
            mesh->GetWorldTransform(world, true, nullptr);
            std::mt19937 random(23);
            std::normal_distribution<double> gauss;
            std::uniform_real_distribution<double> inside(-0.7, 0.7);
            int compared = 0, caps = 0;
            double worst = 0;
            for (int i = 0; i < 3000; ++i) {
                const V3 from = Unit({gauss(random), gauss(random), gauss(random)}) * 5.0;
                const CVector aim =
                    world.matrix.TransformPoint(CVector(inside(random), inside(random), inside(random)));
                const V3 o = ToV3(world.matrix.TransformPoint(CVector(from.x, from.y, from.z)));
                const V3 d = Unit(ToV3(aim) - o);
                CRay ray;
                ray.origin = CVector(o.x, o.y, o.z);
                ray.direction = CVector(d.x, d.y, d.z);
                ray.distance = CRay::kNoHit;
                const bool exact = mesh->IntersectAnalyticShape(&ray, &world) > 0;
                const V3 lo = ToV3(world.inverseMatrix.TransformPoint(ray.origin));
                const V3 ld = ToV3(world.inverseMatrix.TransformVector(ray.direction));
                const TriangleHit tri = NearestTriangle(*mesh, lo, ld);
                if (!exact || tri.triangle < 0)
                    continue;
                ASSERT_TRUE(ray.flags & CRay::kTextureCoordinates);
                // The same hit in the float record.
                KTTraceRay fray;
                fray.origin = CSVector(float(o.x), float(o.y), float(o.z));
                fray.direction = CSVector(float(d.x), float(d.y), float(d.z));
                fray.Prepare();
                ASSERT_EQ(mesh->IntersectAnalytic(fray, world, 0), 1);
                ASSERT_TRUE(fray.flags & KTTraceRay::kTextureCoordinate);
                if (std::fabs(fray.distance - ray.distance) < 1e-4 * ray.distance) {
                    EXPECT_NEAR(fray.texture[0], ray.vectorC.x, 1e-5) << i;
                    EXPECT_NEAR(fray.texture[1], ray.vectorC.y, 1e-5) << i;
                }
                // Only where both hit the same stretch of surface, not grazing it, away from the caps the
                // lathe leaves to its triangles and from triangles that blend u across the seam (the
                // geosphere's), which have no one coordinate there.
                if (!mesh->ExactShapeCovers(mesh->GetTriangle(tri.triangle))) {
                    ++caps;
                    continue;
                }
                const V3 p = ToV3(ray.vectorA);
                if (tri.cosine < 0.3 || std::sqrt(Dot(p - tri.point, p - tri.point)) > 0.05 ||
                    tri.spreadU > 0.5 || (c.arbitraryPoles && TouchesAxis(*mesh, tri.triangle)))
                    continue;
                ++compared;
                const double apart = std::sqrt(Dot(p - tri.point, p - tri.point));
                // A corner on the axis has no u of its own: the sphere and cone give it the middle of
                // its neighbours', the lathe one of theirs, so the triangle blends u by up to a step.
                const double share = TouchesAxis(*mesh, tri.triangle) ? 1.0 : 0.5;
                const double tolU = share * tri.spreadU + tri.slopeU * apart + 0.002;
                const double tolV = 0.5 * tri.spreadV + tri.slopeV * apart + 0.002;
                const double gu = SeamGap(ray.vectorC.x, tri.u, c.seam), gv = SeamGap(ray.vectorC.y, tri.v, c.vSeam);
                // Near the axis the steps of u do not shrink with the segments (the geosphere's).
                if (!TouchesAxis(*mesh, tri.triangle, 0.2f))
                    worst = std::max({worst, gu, gv});
                ASSERT_LE(gu, tolU) << i << " at " << p.x << "," << p.y << "," << p.z << " triangle "
                                    << tri.triangle << " (" << tri.u << "," << tri.v << ")";
                ASSERT_LE(gv, tolV) << i << " at " << p.x << "," << p.y << "," << p.z << " triangle "
                                    << tri.triangle << " (" << tri.u << "," << tri.v << ")";
            }
            EXPECT_GT(compared, 400);
            if (c.name.find("capped lathe") != std::string::npos) {
                EXPECT_GT(caps, 20);
            }
            worstAt[pass] = worst;
            mesh->SetHidden(true);
        }
        EXPECT_LT(worstAt[1], 0.5 * worstAt[0]) << c.name;
    }
}

// The image of the pictures: red the texture's u, green its v, and a blue checker of 8 × 8 squares to
// look at.
CImagePattern* GradientPattern() {
    auto* pattern = new CImagePattern;
    KTMemoryDIB& b = pattern->image.bitmap;
    b.Create(256, 256, 32);
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            const bool square = ((row / 32) + (column / 32)) & 1;
            b.SetPixelColor(row, column, CColor(column / 255.0f, (255 - row) / 255.0f, square ? 1.0f : 0.2f));
        }
    pattern->image.filter = CImage::filterNearest;
    return pattern;
}

// Image-mapped primitives drawn by the scan-line renderer through their exact shapes and through their
// triangles (the same objects converted to plain meshes), and by the float tracer: red and green show
// u and v, and agree per pixel within a step of the meshes' mappings, away from the outlines and the
// seams; the two renderers' exact pictures agree closely.
TEST_F(ExactShapeTextureTest, ImageMappedPrimitivesLookAlikeThroughShapesAndTriangles) {
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->GetTransform()->SetMatricesIdentity();
    camera->SetCameraFlags(camera->GetCameraFlags() &
                           ~(CCameraObject::kAdaptiveAntialias | CCameraObject::kPixelJitter));
    camera->aperture = 0.0;
    CMaterial* material = MakeMaterial(CColor(1, 1, 1), 1.0f, 0.0f, 0.0f, 20.0f, 0.0f, 30.0f);
    materials.push_back(material);
    {
        CFinish finish = material->finish;
        finish.colorMap.SetPattern(GradientPattern());
        material->SetFinish(finish, nullptr);
        material->SetTime(0.0);
    }
    constexpr int kSegments = 32;
    std::vector<CMeshObject*> shapes;
    auto place = [&](CMeshObject* object, V3 at, double degrees, CVector axis) {
        Place(scene, object, {material});
        object->Regenerate();
        object->RotateAboutAxis(degrees, axis);
        object->SetPathPosition(CVector(at.x, at.y, at.z));
        shapes.push_back(object);
    };
    auto* cone = new CConeObject;
    cone->SetHeight(1.2);
    cone->SetRadii(0.25, 0.6);
    cone->SetCapped(true);
    cone->SetSides(kSegments);
    place(cone, {-1.6, 0.8, -6}, 30.0, CVector(1, 0, 0));
    auto* cylinder = new CConeObject;
    cylinder->SetCylinder(true);
    cylinder->SetHeight(1.2);
    cylinder->SetRadii(0.45, 0.45);
    cylinder->SetCapped(true);
    cylinder->SetSides(kSegments);
    place(cylinder, {1.6, 0.8, -6}, -35.0, CVector(1, 0, 1));
    auto* sphere = new CSphereObject;
    sphere->SetRadius(0.6);
    sphere->SetSegments(kSegments);
    sphere->SetRings(kSegments);
    place(sphere, {0, 1.0, -6}, 120.0, CVector(0, 1, 0.3));
    auto* torus = new CTorusObject;
    torus->SetRadii(0.6, 0.22);
    torus->SetRingSegments(kSegments);
    torus->SetTubeSegments(kSegments / 2);
    place(torus, {-1.6, -1.0, -6}, 55.0, CVector(1, 0, 0));
    auto* vase = new CBezierLatheObject;
    vase->SetProfile(VaseProfile());
    vase->SetSegments(kSegments);
    place(vase, {1.6, -1.0, -6}, 20.0, CVector(1, 0, 0));
    auto* half = new CBezierLatheObject;
    half->SetSweepAngle(200.0);
    half->SetCapped(true);
    half->SetProfile(CornerProfile(
        {CVector(0.6, 0.3, 0), CVector(0.6, -0.3, 0), CVector(0.3, -0.3, 0), CVector(0.3, 0.3, 0)}, true));
    half->SetSegments(kSegments);
    place(half, {0, -0.8, -5}, -60.0, CVector(0, 1, 0));

    View view;
    view.width = 160;
    view.height = 120;
    view.ey = 0.75;
    auto render = [&](bool scanline, KTMemoryDIB& image) { return RenderCamera(camera, view, scanline, image); };
    KTMemoryDIB exact, exactFloat, triangles;
    ASSERT_EQ(render(true, exact), 1);
    ASSERT_EQ(render(false, exactFloat), 1);
    for (CMeshObject* shape : shapes)
        ASSERT_TRUE(shape->ConvertToMesh(false));
    ASSERT_EQ(render(true, triangles), 1);
    KTMemoryDIB::WriteImageFile(exact, kalvotest::PicturePath("textured_exact_scanline.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(exactFloat, kalvotest::PicturePath("textured_exact_float.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(triangles, kalvotest::PicturePath("textured_triangles_scanline.png").c_str(), "png", true, 90);

    const KTMemoryDIB* pictures[] = {&exact, &exactFloat, &triangles};
    auto rgb = [&](const KTMemoryDIB& image, int row, int column, double out[3]) {
        PixelChannels(image, row, column, out);
    };
    // Left out: the background, outlines (a neighbour on the background) and seams (a neighbour of
    // quite another u or v) in any picture.
    auto plain = [&](int row, int column) {
        for (const KTMemoryDIB* p : pictures) {
            double c[3];
            rgb(*p, row, column, c);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int r = row + dr, k = column + dc;
                    if (r < 0 || k < 0 || r >= view.height || k >= view.width)
                        return false;
                    double n[3];
                    rgb(*p, r, k, n);
                    if (n[2] == 0.0 || std::fabs(n[0] - c[0]) > 0.3 || std::fabs(n[1] - c[1]) > 0.3)
                        return false;
                }
        }
        return true;
    };
    const double step = 1.0 / kSegments;
    int compared = 0;
    double sum = 0, worst = 0, worstFloat = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            if (!plain(row, column))
                continue;
            double a[3], b[3], f[3];
            rgb(exact, row, column, a);
            rgb(triangles, row, column, b);
            rgb(exactFloat, row, column, f);
            ++compared;
            for (int k = 0; k < 2; ++k) {
                const double gap = std::fabs(a[k] - b[k]);
                sum += gap;
                worst = std::max(worst, gap);
                worstFloat = std::max(worstFloat, std::fabs(a[k] - f[k]));
                EXPECT_LE(gap, step + 3.0 / 255) << "pixel " << row << "," << column << " channel " << k;
            }
        }
    EXPECT_GT(compared, view.width * view.height / 5);
    EXPECT_LT(sum / (2 * compared), 0.15 * step);
    EXPECT_LE(worstFloat, 3.0 / 255);
}

// A translucent sphere whose image lets through more light the larger its u, over a lit floor: the light
// reaching the floor through the sphere, in both renderers, is what the same sphere's triangles let
// through, within the faceting, away from the shadow's outline.
TEST_F(ExactShapeTextureTest, TranslucentImagesFilterTheLightAtTheShapesCoordinates) {
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->GetTransform()->SetMatricesIdentity();
    camera->SetCameraFlags(camera->GetCameraFlags() &
                           ~(CCameraObject::kAdaptiveAntialias | CCameraObject::kPixelJitter));
    camera->aperture = 0.0;
    scene->SetAmbientColor(CColor(0.2f, 0.2f, 0.2f));
    CMaterial* floorMaterial = MakeMaterial(CColor(1, 1, 1), 1.0f, 0.8f, 0.0f, 20.0f, 0.0f, 30.0f);
    CMaterial* glass = MakeMaterial(CColor(1, 1, 1), 1.0f, 0.0f, 0.0f, 20.0f, 0.0f, 30.0f);
    materials.push_back(floorMaterial);
    materials.push_back(glass);
    {
        auto* pattern = new CImagePattern;
        KTMemoryDIB& b = pattern->image.bitmap;
        b.Create(256, 256, 32);
        for (int row = 0; row < 256; ++row)
            for (int column = 0; column < 256; ++column)
                b.SetPixelColor(row, column, CColor(0.9f, 0.9f, 0.9f, 0.0f, 0.1f + 0.8f * column / 255.0f));
        b.SetFormatFlags(b.GetFormatFlags() | KTMemoryDIB::kFormatAlpha);
        pattern->image.filter = CImage::filterNearest;
        CFinish finish = glass->finish;
        finish.colorMap.SetPattern(pattern);
        glass->SetFinish(finish, nullptr);
        glass->SetTime(0.0);
    }
    ASSERT_FALSE(glass->IsOpaque());
    auto* floor = new FlatMesh;
    floor->Quad({-10, -1.5, -20}, {-10, -1.5, 2}, {10, -1.5, 2}, {10, -1.5, -20});
    Place(scene, floor, {floorMaterial});
    floor->UpdateTrianglePlanes();
    floor->UpdateBounds();
    const V3 centre{0.3, -0.3, -6}, light{-0.5, 6, -5.5};
    const double radius = 0.8;
    auto* sphere = new CSphereObject;
    sphere->SetRadius(radius);
    sphere->SetSegments(32);
    sphere->SetRings(32);
    Place(scene, sphere, {glass});
    sphere->Regenerate();
    sphere->RotateAboutAxis(70.0, CVector(0, 1, 0));
    sphere->SetPathPosition(CVector(centre.x, centre.y, centre.z));
    AddPointLight(scene, light, CColor(1, 1, 1));

    View view;
    view.width = 120;
    view.height = 90;
    view.ey = 0.75;
    auto render = [&](bool scanline, KTMemoryDIB& image) { return RenderCamera(camera, view, scanline, image); };
    KTMemoryDIB exact, exactFloat, triangles;
    ASSERT_EQ(render(true, exact), 1);
    ASSERT_EQ(render(false, exactFloat), 1);
    ASSERT_TRUE(sphere->ConvertToMesh(false));
    ASSERT_EQ(render(true, triangles), 1);
    KTMemoryDIB::WriteImageFile(exact, kalvotest::PicturePath("translucent_exact_scanline.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(exactFloat, kalvotest::PicturePath("translucent_exact_float.png").c_str(), "png", true, 90);
    KTMemoryDIB::WriteImageFile(triangles, kalvotest::PicturePath("translucent_triangles_scanline.png").c_str(), "png", true, 90);
    int filtered = 0;
    double worst = 0, worstFloat = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column) {
            const V3 o = view.Origin(row, column), d = view.Direction(row, column);
            if (d.y >= -1e-3 || HitSphere(o, d, centre, radius + 0.05) > 0)
                continue;
            const V3 p = o + d * ((-1.5 - o.y) / d.y);
            // The floor points whose light passes well inside the sphere.
            const V3 l = Unit(light - p), s = centre - p;
            const double miss = std::sqrt(std::max(0.0, Dot(s, s) - Dot(s, l) * Dot(s, l)));
            if (miss > 0.85 * radius)
                continue;
            ++filtered;
            double a[3], b[3], f[3];
            PixelChannels(exact, row, column, a);
            PixelChannels(triangles, row, column, b);
            PixelChannels(exactFloat, row, column, f);
            worst = std::max(worst, std::fabs(a[0] - b[0]));
            worstFloat = std::max(worstFloat, std::fabs(a[0] - f[0]));
        }
    EXPECT_GT(filtered, 100);
    EXPECT_LE(worst, 0.02);
    EXPECT_LE(worstFloat, 0.02);
}

} // namespace
