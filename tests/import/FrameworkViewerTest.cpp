// The scene's viewer: its view data, projection to the screen and back against the perspective worked
// out here by hand, camera navigation against rotations and moves computed here in double precision,
// zooming to the extents with its view directions, picking on scenes built here, the camera backup and
// presets, and the display switches.

#include "import/framework/CAMERA3D.h"
#include "import/framework/TFileType.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using V = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
// A view angle whose half has tangent 0.5: on a 400 x 400 view one unit of x / z is 400 pixels.
const float kHalfTanView = float(2.0 * std::atan(0.5));

V ToV(const VECTOR3D& p) {
    return {p.x, p.y, p.z};
}

VECTOR3D ToF(const V& p) {
    return VECTOR3D{float(p[0]), float(p[1]), float(p[2])};
}

V Add(const V& a, const V& b, double s = 1.0) {
    return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s};
}

V Sub(const V& a, const V& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

V Cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const V& a, const V& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double Length(const V& v) {
    return std::sqrt(Dot(v, v));
}

V Unit(const V& v) {
    const double n = Length(v);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// Rodrigues' rotation of p about the line through c along k (right-handed).
V Rotate(const V& p, const V& c, const V& axis, double angle) {
    const V k = Unit(axis);
    const V v = Sub(p, c);
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const V cross = Cross(k, v);
    V out;
    for (size_t i = 0; i < 3; ++i)
        out[i] = c[i] + v[i] * cosA + cross[i] * sinA + k[i] * Dot(k, v) * (1 - cosA);
    return out;
}

void ExpectNear(const V& a, const V& b, double tolerance = 1e-3) {
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

struct Pose {
    V eye, target, up;
};

Pose PoseOf(CAMERA3D& c) {
    VECTOR3D e, t, u;
    c.GetPosition(&e, 1);
    c.GetTarget(&t, 1);
    c.GetUpPoint(&u, 1);
    return {ToV(e), ToV(t), ToV(u)};
}

void ExpectPose(CAMERA3D& c, const Pose& p, double tolerance = 1e-3) {
    const Pose q = PoseOf(c);
    {
        SCOPED_TRACE("eye");
        ExpectNear(q.eye, p.eye, tolerance);
    }
    {
        SCOPED_TRACE("target");
        ExpectNear(q.target, p.target, tolerance);
    }
    {
        SCOPED_TRACE("up point");
        ExpectNear(q.up, p.up, tolerance);
    }
}

// The scene's current camera at the pose, with the view angle given.
CAMERA3D* Camera(TSCENE3D& scene, const Pose& p, float fieldOfView = kHalfTanView) {
    CAMERA3D* c = scene.CreateCameraNode(false);
    c->MakeCurrent();
    const VECTOR3D e = ToF(p.eye), t = ToF(p.target), u = ToF(p.up);
    c->SetPosition(&e, 1);
    c->SetTarget(&t, 1);
    c->SetUpPoint(&u, 1);
    c->SetFieldOfView(fieldOfView);
    return c;
}

// Looking down -z from (0, 0, 10) at the origin with +y up.
const Pose kFront{{0, 0, 10}, {0, 0, 0}, {0, 1, 10}};

TOBJ3D* Mesh(TSCENE3D& scene, const std::vector<V>& points, const std::vector<uint32_t>& triangles) {
    auto* o = static_cast<TOBJ3D*>(scene.CreateObject());
    o->SetVertexCount(uint32_t(points.size()), 0);
    for (size_t i = 0; i < points.size(); ++i)
        o->vertices[i] = ToF(points[i]);
    o->SetFaceCount(uint32_t(triangles.size() / 3), 0);
    for (size_t f = 0; f < triangles.size() / 3; ++f)
        for (int k = 0; k < 3; ++k)
            o->GetFace(uint32_t(f))->index[k] = triangles[f * 3 + size_t(k)];
    return o;
}

// A polygon or line item over all the object's vertices in order.
void AddPolygon(TSCENE3D& scene, TOBJ3D* o, bool line) {
    const uint32_t n = o->polygonCount;
    o->SetPolygonCount(n + 1, 1);
    POLYDATA3D* p = o->GetPolygon(n);
    p->polyFlags = line ? 0x1 : 0;
    p->count = int16_t(o->vertexCount);
    p->index = static_cast<uint32_t*>(scene.Allocate(int32_t(sizeof(uint32_t) * o->vertexCount)));
    for (uint32_t i = 0; i < o->vertexCount; ++i)
        p->index[i] = i;
}

// A square facing +z (counter-clockwise seen from +z) at height z.
TOBJ3D* Square(TSCENE3D& scene, double half, double z, V centre = {0, 0, 0}) {
    return Mesh(scene,
                {Add(centre, {-half, -half, z}), Add(centre, {half, -half, z}), Add(centre, {half, half, z}),
                 Add(centre, {-half, half, z})},
                {0, 1, 2, 0, 2, 3});
}

// An object whose bounds run from lo to hi (by default (-1, -2, -3) to (3, 2, 1)).
TOBJ3D* Block(TSCENE3D& scene, const V& lo = {-1, -2, -3}, const V& hi = {3, 2, 1}) {
    return Mesh(scene, {lo, hi, {lo[0], hi[1], lo[2]}}, {0, 1, 2});
}

// Screen position by hand for the front camera: 40 pixels per unit at distance 10, y down.
std::array<double, 2> FrontScreen(const V& p) {
    const double d = 10.0 - p[2];
    return {200.0 + 400.0 * p[0] / d, 200.0 - 400.0 * p[1] / d};
}

TEST(FrameworkViewer, ViewDataTakesTheSizeBoundsAndShadeFormOnce) {
    TSCENE3D scene;
    Square(scene, 1, 0);
    scene.FinishLoad();
    // No camera yet: the viewer makes one, framed and current.
    ASSERT_EQ(scene.currentCamera, nullptr);
    const MATRIX3D* m = scene.GetViewTransform();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(scene.currentCamera, nullptr);
    EXPECT_EQ(scene.cameras->count, 1);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    EXPECT_EQ(m, &t.projectionMatrix);
    EXPECT_EQ(t.width, 400);
    EXPECT_EQ(t.height, 400);
    EXPECT_EQ(t.floatOutput, 0);
    EXPECT_EQ(t.depthSpan, 268435456.0);
    EXPECT_EQ(t.depthBase, -134217728.0);
    // Bounds widened by a tenth about their centre for the transform, kept as they are by the scene.
    EXPECT_FLOAT_EQ(scene.savedBounds.maxPoint.x, 1.0f);
    EXPECT_FLOAT_EQ(t.sceneBounds.minPoint.x, -1.1f);
    EXPECT_FLOAT_EQ(t.sceneBounds.maxPoint.y, 1.1f);
    EXPECT_EQ(scene.sceneFlags & kSceneChanged, 0u);

    // The matrix maps world points as the camera's view matrix followed by the flip of x and y.
    MATRIX3D view;
    static_cast<CAMERA3D*>(scene.currentCamera)->GetViewMatrix(&view);
    const V p{0.3, -0.7, 0.2};
    for (int c = 0; c < 3; ++c) {
        const double expected =
            (p[0] * view.m[0][c] + p[1] * view.m[1][c] + p[2] * view.m[2][c] + view.m[3][c]) *
            (c < 2 ? -1.0 : 1.0);
        EXPECT_NEAR(p[0] * m->m[0][c] + p[1] * m->m[1][c] + p[2] * m->m[2][c] + m->m[3][c], expected, 1e-9);
    }

    // The size and form are copied once: a new size is taken when set through 22 and 23.
    float size = 640;
    EXPECT_EQ(scene.SetProperty(22, reinterpret_cast<intptr_t>(&size)), 1);
    size = 480;
    EXPECT_EQ(scene.SetProperty(23, reinterpret_cast<intptr_t>(&size)), 1);
    scene.sceneFlags |= kSceneFloatShades;
    scene.GetViewTransform();
    EXPECT_EQ(t.width, 640);
    EXPECT_EQ(t.height, 480);
    EXPECT_EQ(t.floatOutput, 1);
    EXPECT_DOUBLE_EQ(t.depthSpan, 0.8);
    EXPECT_EQ(t.depthBase, 0.0);
    float out = 0;
    EXPECT_EQ(scene.GetProperty(22, &out), 1);
    EXPECT_EQ(out, 640.0f);
    // Sizes that are no size are refused.
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f})
        EXPECT_EQ(scene.SetProperty(22, reinterpret_cast<intptr_t>(&bad)), 0) << bad;
    EXPECT_EQ(scene.SetProperty(23, 0), 0);
    EXPECT_EQ(scene.GetProperty(23, nullptr), 0);
}

TEST(FrameworkViewer, SegmentsProjectAsThePerspectiveByHandAndComeBack) {
    for (bool floats : {false, true}) {
        SCOPED_TRACE(floats ? "float shade records" : "fixed-point shade records");
        TSCENE3D scene;
        if (floats)
            scene.sceneFlags |= kSceneFloatShades;
        Block(scene, {-5, -5, -10}, {5, 5, 9});
        scene.FinishLoad();
        Camera(scene, kFront);

        const V a{1, 0.5, -2}, b{-1.5, -1, -4};
        VECTOR3D sa = ToF(a), sb = ToF(b);
        ASSERT_EQ(scene.ProjectSegment(&sa, &sb), 1);
        const auto ea = FrontScreen(a), eb = FrontScreen(b);
        EXPECT_NEAR(sa.x, ea[0], 1e-3);
        EXPECT_NEAR(sa.y, ea[1], 1e-3);
        EXPECT_NEAR(sb.x, eb[0], 1e-3);
        EXPECT_NEAR(sb.y, eb[1], 1e-3);
        // Nearer points have smaller depths.
        EXPECT_LT(sa.z, sb.z);

        // Back to the world from the screen point and its depth.
        VECTOR3D world;
        ASSERT_EQ(scene.ScreenToWorld(&sa, &world), 1);
        ExpectNear(ToV(world), a, floats ? 1e-3 : 2e-2);
        ASSERT_EQ(scene.ScreenToWorld(&sb, &world), 1);
        ExpectNear(ToV(world), b, floats ? 1e-3 : 2e-2);

        // A segment leaving the view on the left ends on the left edge; one behind the camera is not
        // seen at all.
        sa = ToF({0, 0, -2});
        sb = ToF({-100, 0, -2});
        ASSERT_EQ(scene.ProjectSegment(&sa, &sb), 1);
        EXPECT_NEAR(sa.x, 200.0, 1e-3);
        EXPECT_NEAR(sb.x, 0.0, 1e-2);
        EXPECT_NEAR(sb.y, 200.0, 1e-3);
        sa = ToF({0, 0, 11});
        sb = ToF({1, 1, 20});
        EXPECT_EQ(scene.ProjectSegment(&sa, &sb), 0);
    }
}

TEST(FrameworkViewer, AViewWithoutDepthRangeMapsScreenPointsOntoItsNearPlane) {
    // No objects: near and far planes meet at tan 22.5 degrees and every depth is the near depth.
    TSCENE3D scene;
    scene.sceneFlags |= kSceneFloatShades;
    CAMERA3D* c = scene.CreateCameraNode(false);
    c->MakeCurrent();
    ASSERT_NE(scene.GetViewTransform(), nullptr);
    const CAMERATRANSFORM& t = *scene.cameraTransform;
    EXPECT_EQ(t.depthScale, 0.0);
    const double nearZ = std::tan(kPi / 8);
    EXPECT_NEAR(t.nearPlane, nearZ, 1e-6);
    const VECTOR3D screen{300, 100, 123};
    VECTOR3D world;
    ASSERT_EQ(scene.ScreenToWorld(&screen, &world), 1);
    // The default camera looks down -z from the origin with +y up; the near plane is at z = -near.
    const double f = 200 / nearZ;
    ExpectNear(ToV(world), {100 / f * nearZ, 100 / f * nearZ, -nearZ}, 1e-5);
}

TEST(FrameworkViewer, HostileProjectionArgumentsAreRefused) {
    TSCENE3D scene;
    Square(scene, 1, 0);
    scene.FinishLoad();
    Camera(scene, kFront);
    VECTOR3D a{0, 0, 0}, nan{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    EXPECT_EQ(scene.ProjectSegment(nullptr, &a), 0);
    EXPECT_EQ(scene.ProjectSegment(&a, nullptr), 0);
    EXPECT_EQ(scene.ProjectSegment(&a, &nan), 0);
    EXPECT_EQ(scene.ProjectPolygon(nullptr, 3), 0);
    VECTOR3D two[7] = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(scene.ProjectPolygon(two, 2), 0);
    EXPECT_EQ(scene.ProjectPolygon(two, -4), 0);
    VECTOR3D withNan[8] = {{0, 0, 0}, {1, 0, 0}, nan};
    EXPECT_EQ(scene.ProjectPolygon(withNan, 3), 0);
    EXPECT_EQ(scene.ScreenToWorld(nullptr, &a), 0);
    EXPECT_EQ(scene.ScreenToWorld(&a, nullptr), 0);
    EXPECT_EQ(scene.ScreenToWorld(&nan, &a), 0);
}

TEST(FrameworkViewer, PolygonsAreClippedToTheViewAndProjected) {
    TSCENE3D scene;
    Block(scene, {-5, -5, -10}, {5, 5, 9});
    scene.FinishLoad();
    Camera(scene, kFront);

    // A circle of 40 corners wholly in view keeps its corners, each where the perspective puts it.
    std::vector<VECTOR3D> circle(45);
    std::vector<V> world;
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * kPi * i / 40;
        world.push_back({2 * std::cos(a), 2 * std::sin(a), -3});
        circle[size_t(i)] = ToF(world.back());
    }
    ASSERT_EQ(scene.ProjectPolygon(circle.data(), 40), 40);
    for (int i = 0; i < 40; ++i) {
        const auto e = FrontScreen(world[size_t(i)]);
        EXPECT_NEAR(circle[size_t(i)].x, e[0], 1e-3);
        EXPECT_NEAR(circle[size_t(i)].y, e[1], 1e-3);
    }

    // A square reaching past the right edge comes back cut at x = 400.
    VECTOR3D square[9] = {ToF({0, -1, 0}), ToF({20, -1, 0}), ToF({20, 1, 0}), ToF({0, 1, 0})};
    const int32_t n = scene.ProjectPolygon(square, 4);
    ASSERT_EQ(n, 4);
    int onEdge = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(square[i].x, 400.0f + 1e-2f);
        onEdge += std::fabs(square[i].x - 400.0f) < 1e-2f;
    }
    EXPECT_EQ(onEdge, 2);

    // A triangle through the near plane keeps its front part as four corners.
    VECTOR3D triangle[8] = {ToF({-0.5, 0, 5}), ToF({0.5, 0, 5}), ToF({0, 0.1, 9.5})};
    EXPECT_EQ(scene.ProjectPolygon(triangle, 3), 4);
    // Wholly behind: nothing.
    VECTOR3D behind[8] = {ToF({-1, 0, 20}), ToF({1, 0, 20}), ToF({0, 1, 20})};
    EXPECT_EQ(scene.ProjectPolygon(behind, 3), 0);
}

// ---- navigation

struct NavigationCase {
    const char* name;
    int32_t operation;
    float a, b;
};

TEST(FrameworkViewer, NavigationMovesTheCameraAsComputedHere) {
    const Pose start{{3, -8, 2}, {1, 1, 0.5}, {3, -8, 7}};
    const NavigationCase cases[] = {
        {"roll", 3, 0.6f, 0},         {"dolly", 4, 2.5f, 0},       {"turn", 7, 0.4f, 0},
        {"pan", 10, 30, -12},         {"orbit", 12, 40, -25},      {"view plane x", 13, 150, 0},
        {"view plane y", 13, -90, 0}, {"view plane z", 13, 60, 0},
    };
    for (const NavigationCase& k : cases) {
        SCOPED_TRACE(k.name);
        TSCENE3D scene;
        if (std::string(k.name) == "view plane x")
            scene.viewPlane = 2;
        if (std::string(k.name) == "view plane y")
            scene.viewPlane = 4;
        CAMERA3D* c = Camera(scene, start);
        const V forward = Unit(Sub(start.target, start.eye));
        const V right = Unit(Cross(forward, Sub(start.up, start.eye)));
        const V up = Cross(right, forward);
        Pose expected = start;
        auto turnAll = [&](const V& centre, const V& axis, double angle) {
            expected.eye = Rotate(start.eye, centre, axis, angle);
            expected.target = Rotate(start.target, centre, axis, angle);
            expected.up = Rotate(start.up, centre, axis, angle);
        };
        auto moveAll = [&](const V& step) {
            expected.eye = Add(start.eye, step);
            expected.target = Add(start.target, step);
            expected.up = Add(start.up, step);
        };
        switch (k.operation) {
        case 3:
            expected.up = Rotate(start.up, start.eye, forward, k.a);
            break;
        case 4:
            moveAll({forward[0] * k.a, forward[1] * k.a, forward[2] * k.a});
            break;
        case 7:
            turnAll(start.eye, {0, 0, 1}, -k.a);
            break;
        case 10: {
            const double s = Length(Sub(start.target, start.eye)) / 400.0;
            moveAll(Add(V{right[0] * k.a * s, right[1] * k.a * s, right[2] * k.a * s}, up, -k.b * s));
            break;
        }
        case 12:
            turnAll(start.target, Add(V{up[0] * k.a, up[1] * k.a, up[2] * k.a}, right, k.b),
                    std::hypot(k.a, k.b) / 200.0);
            break;
        case 13: {
            const V axis = scene.viewPlane == 2 ? V{1, 0, 0} : scene.viewPlane == 4 ? V{0, 1, 0} : V{0, 0, 1};
            turnAll(start.target, axis, -k.a / 200.0);
            break;
        }
        }
        EXPECT_EQ(scene.NavigateCamera(k.operation, k.a, k.b), 1);
        ExpectPose(*c, expected);
        // The change went through the node's matrix.
        EXPECT_FALSE(MatrixIsIdentity(c->node.transform.matrix, 1e-9));
    }
}

TEST(FrameworkViewer, PanningShiftsTheOldTargetOnTheScreenByTheOffset) {
    TSCENE3D scene;
    Square(scene, 1, 0);
    scene.FinishLoad();
    Camera(scene, kFront);
    // The view size is 400 and one unit of x / z is 400 pixels: the offset in pixels is the shift.
    ASSERT_EQ(scene.NavigateCamera(10, 25, -10), 1);
    VECTOR3D a{0, 0, 0}, b{0, 0, -1};
    ASSERT_EQ(scene.ProjectSegment(&a, &b), 1);
    EXPECT_NEAR(a.x, 200.0 - 25.0, 1e-2);
    EXPECT_NEAR(a.y, 200.0 + 10.0, 1e-2);
}

TEST(FrameworkViewer, ZoomMultipliesTheViewAngleWithinItsClamp) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene, kFront, 0.5f);
    EXPECT_EQ(scene.NavigateCamera(9, 1.5f, 0), 1);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.75f);
    EXPECT_EQ(scene.NavigateCamera(9, 100, 0), 1);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 3.1315928f);
    EXPECT_EQ(scene.NavigateCamera(9, 0, 0), 1);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.01f);
}

TEST(FrameworkViewer, NavigationOutsideItsOperationsChangesNothing) {
    TSCENE3D scene;
    EXPECT_EQ(scene.NavigateCamera(4, 1, 0), 0) << "no current camera";
    CAMERA3D* c = Camera(scene, kFront);
    const MATRIX3D before = c->node.transform.matrix;
    struct {
        int32_t operation;
        float a;
        int32_t answer;
    } rows[] = {{11, 1, 0},
                {14, 1, 0},
                {0, 1, 0},
                {-3, 1, 0},
                {1000, 1, 0},
                {1, 1, 1},
                {2, 1, 1},
                {5, 1, 1},
                {6, 1, 1},
                {8, 1, 1},
                {12, 0, 1},
                {4, std::numeric_limits<float>::quiet_NaN(), 0},
                {3, std::numeric_limits<float>::infinity(), 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(scene.NavigateCamera(row.operation, row.a, 0), row.answer) << row.operation;
        EXPECT_TRUE(MatrixEquals(c->node.transform.matrix, before, 0.0)) << row.operation;
        ExpectPose(*c, kFront);
    }
    // A camera that looks nowhere cannot roll, dolly or pan.
    const VECTOR3D eye = ToF(kFront.eye);
    c->SetTarget(&eye, 1);
    for (int32_t operation : {3, 4, 10, 12})
        EXPECT_EQ(scene.NavigateCamera(operation, 1, 1), 0) << operation;
}

// ---- zoom extents

TEST(FrameworkViewer, ZoomExtentsPresetsTurnTheCameraToEachSide) {
    // The direction of the eye from the box centre for each preset.
    const V sides[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    const double degrees[6][2] = {{0, 0}, {180, 0}, {90, 90}, {90, 270}, {270, 0}, {90, 0}};
    for (uint32_t preset = 1; preset <= 6; ++preset) {
        SCOPED_TRACE(preset);
        TSCENE3D scene;
        Block(scene);
        scene.FinishLoad();
        scene.viewAngles[0] = 0.3f;
        CAMERA3D* c = Camera(scene, kFront);
        const double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
        c->SetMatrix(m);
        ZOOMEXTENTS3D options;
        options.flags = 0x1 | (preset << 8);
        ASSERT_EQ(scene.ZoomExtents(&options), 1);
        const V centre{1, 0, -1};
        const double d = 1.9 * Length(V{4, 4, 4});
        Pose expected{Add(centre, {-d, 0, 0}), centre, Add(centre, {-d, 0, d / 5})};
        const double a0 = degrees[preset - 1][0] * kPi / 180, a1 = degrees[preset - 1][1] * kPi / 180;
        for (V* p : {&expected.eye, &expected.up}) {
            *p = Rotate(*p, centre, {0, 1, 0}, a1);
            *p = Rotate(*p, centre, {0, 0, 1}, a0);
        }
        ExpectPose(*c, expected, 1e-3);
        ExpectNear(Unit(Sub(PoseOf(*c).eye, centre)), sides[preset - 1], 1e-5);
        EXPECT_TRUE(MatrixIsIdentity(c->node.transform.matrix, 0.0));
        EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.5235988f);
        // The scene's own angles are back.
        EXPECT_FLOAT_EQ(scene.viewAngles[0], 0.3f);
    }
}

TEST(FrameworkViewer, ZoomExtentsKeepsTheDirectionOrTurnsByTheSceneAngles) {
    TSCENE3D scene;
    Block(scene);
    scene.FinishLoad();
    CAMERA3D* c = Camera(scene, Pose{{5, 5, 5}, {4, 4, 5}, {5, 5, 6}});
    ZOOMEXTENTS3D options;
    options.flags = 0x1;
    ASSERT_EQ(scene.ZoomExtents(&options), 1);
    // Preset 0: the eye sits back from the centre along the old direction, at the old distances.
    const V centre{1, 0, -1};
    Pose p = PoseOf(*c);
    ExpectNear(p.target, centre);
    ExpectNear(Unit(Sub(p.target, p.eye)), Unit(V{-1, -1, 0}), 1e-5);
    ExpectNear(Sub(p.up, p.eye), {0, 0, 1.9 * Length(V{4, 4, 4}) / 5}, 1e-3);

    // 0x8: turned by the scene's angles instead (here a quarter about z).
    scene.viewAngles[0] = float(kPi / 2);
    options.flags = 0x1 | 0x8 | (3u << 8);
    ASSERT_EQ(scene.ZoomExtents(&options), 1);
    p = PoseOf(*c);
    ExpectNear(Unit(Sub(p.eye, centre)), {0, -1, 0}, 1e-5);
}

TEST(FrameworkViewer, ZoomExtentsChoosesItsNodes) {
    TSCENE3D scene;
    Block(scene, {0, 0, 0}, {2, 2, 2});
    TOBJ3D* hidden = Block(scene, {10, 10, 10}, {12, 12, 12});
    hidden->SetProperty(kPropVisible, 0);
    e3_DUMMY* group = scene.CreateDummy();
    TOBJ3D* child = Block(scene, {-6, 0, 0}, {-4, 2, 2});
    TOBJ3D* grandchild = Block(scene, {-6, 8, 0}, {-4, 10, 2});
    child->node.parent = group;
    grandchild->node.parent = child;
    e3_LIGHT* lamp = scene.CreateLight();
    const double at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -20, 0, 1};
    lamp->SetMatrix(at);
    scene.FinishLoad();
    lamp->Update(0);
    CAMERA3D* c = Camera(scene, kFront);
    auto target = [&](uint32_t flags, e3_NODE* parent) {
        ZOOMEXTENTS3D options;
        options.flags = flags | (1u << 8);
        options.parent = parent;
        EXPECT_EQ(scene.ZoomExtents(&options), 1);
        VECTOR3D t;
        c->GetTarget(&t, 1);
        return ToV(t);
    };
    ExpectNear(target(0x1, nullptr), {-2, 5, 1});
    ExpectNear(target(0x2, nullptr), {11, 11, 11});
    ExpectNear(target(0x3, nullptr), {3, 6, 6});
    // With a parent: it and its children; with 0x10 all its descendants.
    ExpectNear(target(0x1, group), {-5, 1, 1});
    ExpectNear(target(0x11, group), {-5, 5, 1});
    ExpectNear(target(0x1, child), {-5, 5, 1});
    // 0x4 takes in the point light's position.
    ExpectNear(target(0x5, nullptr), {-2, -5, 1});

    // Nothing chosen, or a parent from elsewhere: the camera stays.
    const Pose before = PoseOf(*c);
    ZOOMEXTENTS3D none;
    none.flags = 0;
    EXPECT_EQ(scene.ZoomExtents(&none), 0);
    TSCENE3D other;
    ZOOMEXTENTS3D foreign;
    foreign.parent = other.CreateDummy();
    EXPECT_EQ(scene.ZoomExtents(&foreign), 0);
    ExpectPose(*c, before);
}

TEST(FrameworkViewer, ZoomExtentsKeepsBoundsAndTheViewCameraOnRequest) {
    TSCENE3D scene;
    Block(scene);
    scene.FinishLoad();
    CAMERA3D* c = Camera(scene, kFront);
    scene.sceneFlags |= kSceneBoundsAuto;
    const BOX3D before = scene.savedBounds;
    Block(scene, {0, 0, 0}, {100, 100, 100})->SetProperty(kPropVisible, 0);
    ZOOMEXTENTS3D options;
    options.flags = 0x3 | 0x40 | (2u << 8);
    ASSERT_EQ(scene.ZoomExtents(&options), 1);
    EXPECT_FALSE(before.Differs(scene.savedBounds));
    EXPECT_EQ(scene.viewCamera, nullptr);
    EXPECT_EQ(scene.sceneFlags & kSceneBoundsAuto, kSceneBoundsAuto);

    // 0x20 keeps the box; without 0x40 the view camera is made and takes the current camera.
    options.flags = 0x3 | 0x20 | (2u << 8);
    ASSERT_EQ(scene.ZoomExtents(&options), 1);
    EXPECT_FLOAT_EQ(scene.savedBounds.minPoint.z, -3.0f);
    EXPECT_FLOAT_EQ(scene.savedBounds.maxPoint.x, 100.0f);
    EXPECT_NEAR(scene.cameraTransform->sceneBounds.maxPoint.x, 49.5 + 50.5 * 1.1, 1e-4);
    EXPECT_EQ(scene.sceneFlags & kSceneBoundsAuto, 0u);
    ASSERT_NE(scene.viewCamera, nullptr);
    auto* view = static_cast<CAMERA3D*>(scene.viewCamera);
    EXPECT_EQ(view->IsViewCamera(), 1);
    EXPECT_EQ(c->IsViewCamera(), 0);
    ExpectPose(*view, PoseOf(*c), 1e-6);
    // The view camera is the viewer's own: not in the scene's lists, not releasable.
    EXPECT_LT(scene.cameras->IndexOf(static_cast<e3_GENERIC*>(view)), 0);
    EXPECT_EQ(view->CanRelease(), 0);

    // Null options reset the camera.
    ASSERT_EQ(scene.ZoomExtents(nullptr), 1);
    ExpectPose(*c, Pose{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}});
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.7853982f);
}

// ---- picking

PICKREQUEST3D Request(double x, double y, uint32_t flags = 0x101) {
    PICKREQUEST3D r;
    r.x = float(x);
    r.y = float(y);
    r.flags = flags;
    return r;
}

// A small triangle one unit in front of the front camera, far off to the side: the view's depth range
// then starts there.
void DepthGuard(TSCENE3D& scene) {
    Mesh(scene, {{60, 60, 9}, {61, 60, 9}, {60, 61, 9}}, {0, 1, 2});
}

// A scene showing faces, not boxes.
void ShowFaces(TSCENE3D& scene) {
    scene.options &= ~(kOptionBoxes | kOptionBoxes2);
}

TEST(FrameworkViewer, PickingFindsTheNearestFaceAndItsPoint) {
    TSCENE3D scene;
    DepthGuard(scene);
    TOBJ3D* far = Square(scene, 3, -2);
    TOBJ3D* near =
        Mesh(scene, {{0, 0, 1}, {3, 0, 1}, {3, 3, 1}, {0, -0.5, 0.5}, {0, -1.5, 0.5}, {1, -0.5, 0.5}},
             {0, 1, 2, 3, 4, 5});
    scene.FinishLoad();
    ShowFaces(scene);
    Camera(scene, kFront);

    // Over both: the nearer square's face wins, with the point where the ray meets it.
    const V hit{1.5, 0.5, 1};
    auto s = FrontScreen(hit);
    PICKREQUEST3D r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(near)));
    EXPECT_EQ(r.node, near);
    EXPECT_EQ(r.face, 0);
    EXPECT_EQ(r.polygon, -1);
    ExpectNear(ToV(r.point), hit, 1e-3);
    VECTOR3D back;
    const VECTOR3D screen{r.x, r.y, r.depth};
    ASSERT_EQ(scene.ScreenToWorld(&screen, &back), 1);
    ExpectNear(ToV(back), hit, 2e-2);

    // The near object's second face, then where only the far square lies.
    s = FrontScreen({0.2, -0.7, 0.5});
    r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(near)));
    EXPECT_EQ(r.face, 1);
    s = FrontScreen({-1.5, 1.5, -2});
    r = Request(s[0], s[1]);
    EXPECT_EQ(r.node, nullptr);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(far)));
    ExpectNear(ToV(r.point), {-1.5, 1.5, -2}, 1e-3);

    // Outside every object's screen box: nothing, with both indices -1.
    r = Request(5, 390);
    r.face = 7;
    r.polygon = 8;
    EXPECT_EQ(scene.PickObject(&r), 0);
    EXPECT_EQ(r.node, nullptr);
    EXPECT_EQ(r.face, -1);
    EXPECT_EQ(r.polygon, -1);

    // A hidden object is passed over.
    near->SetProperty(kPropVisible, 0);
    s = FrontScreen(hit);
    r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(far)));
}

TEST(FrameworkViewer, PickingSkipsBackFacesUnlessAskedOrMarked) {
    TSCENE3D scene;
    DepthGuard(scene);
    // Wound clockwise seen from the camera.
    TOBJ3D* o = Mesh(scene, {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}}, {0, 1, 2});
    scene.FinishLoad();
    ShowFaces(scene);
    Camera(scene, kFront);
    const auto s = FrontScreen({-0.5, 0.5, 0});
    PICKREQUEST3D r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), 0);
    scene.options |= kOptionBackFaces;
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(o)));
    scene.options &= ~kOptionBackFaces;
    o->GetFace(0)->faceFlags |= 0x8;
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(o)));
}

TEST(FrameworkViewer, LineItemsAreHitTwoPixelsBesideAndMissedAtFour) {
    TSCENE3D scene;
    // A line item from (-1, 0) to (1, 0): on screen from x 160 to 240 at y 200.
    DepthGuard(scene);
    TOBJ3D* line = Mesh(scene, {{-1, 0, 0}, {1, 0, 0}}, {});
    AddPolygon(scene, line, true);
    scene.FinishLoad();
    ShowFaces(scene);
    Camera(scene, kFront);
    struct {
        double x, y;
        bool hit;
    } rows[] = {{200, 202, true},   {200, 198, true},   {200, 204, false}, {200, 196, false},
                {157.5, 200, true}, {242.5, 201, true}, {156, 200, false}, {244, 200, false}};
    for (const auto& row : rows) {
        PICKREQUEST3D r = Request(row.x, row.y);
        const intptr_t answer = scene.PickObject(&r);
        EXPECT_EQ(answer != 0, row.hit) << row.x << ", " << row.y;
        if (row.hit) {
            EXPECT_EQ(r.polygon, 0);
            EXPECT_EQ(r.face, -1);
            EXPECT_NEAR(r.point.z, 0.0, 1e-3);
        }
    }
}

TEST(FrameworkViewer, PickingFindsFilledPolygonsAndBoxesInTheBoxModes) {
    TSCENE3D scene;
    DepthGuard(scene);
    TOBJ3D* o = Mesh(scene, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1.5, 0}, {-1, 1, 0}}, {});
    AddPolygon(scene, o, false);
    scene.FinishLoad();
    ShowFaces(scene);
    Camera(scene, kFront);
    auto s = FrontScreen({0, 1.3, 0});
    PICKREQUEST3D r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(o)));
    EXPECT_EQ(r.polygon, 0);
    s = FrontScreen({0.9, 1.4, 0});
    r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), 0);

    // A slanted triangle shown as its box: hit anywhere on the box, on its front side.
    TSCENE3D boxes;
    DepthGuard(boxes);
    TOBJ3D* slant = Mesh(boxes, {{-1, -1, -1}, {1, -1, 1}, {1, 1, 1}}, {0, 1, 2});
    boxes.FinishLoad();
    ASSERT_TRUE(boxes.options & kOptionBoxes);
    Camera(boxes, kFront);
    s = FrontScreen({-0.8, 0.8, 1});
    r = Request(s[0], s[1]);
    EXPECT_EQ(boxes.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(slant)));
    EXPECT_EQ(r.face, -1);
    EXPECT_EQ(r.polygon, -1);
    ExpectNear(ToV(r.point), {-0.8, 0.8, 1}, 1e-3);
}

TEST(FrameworkViewer, PickingAFaceThroughTheNearPlaneAndHostileRequests) {
    TSCENE3D scene;
    // A floor running from in front of the camera to behind it.
    TOBJ3D* floor = Mesh(scene, {{-5, -1, -10}, {5, -1, -10}, {5, -1, 20}, {-5, -1, 20}}, {0, 2, 1, 0, 3, 2});
    scene.FinishLoad();
    ShowFaces(scene);
    Camera(scene, kFront);
    const V ground{0.5, -1, 5};
    const auto s = FrontScreen(ground);
    PICKREQUEST3D r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(floor)));
    ExpectNear(ToV(r.point), ground, 1e-3);

    EXPECT_EQ(scene.PickObject(nullptr), 0);
    r = Request(std::numeric_limits<float>::quiet_NaN(), 100);
    EXPECT_EQ(scene.PickObject(&r), 0);
    r = Request(s[0], s[1], 0x100);
    EXPECT_EQ(scene.PickObject(&r), 0) << "objects not asked for";
    // Indices spoilt after the object was attached are passed over.
    floor->GetFace(0)->index[1] = 1000;
    floor->GetFace(1)->index[2] = 0xFFFFFFFFu;
    r = Request(s[0], s[1]);
    EXPECT_EQ(scene.PickObject(&r), 0);
}

TEST(FrameworkViewer, ProjectingAnObjectFillsItsShadeRecordsScreenBoxAndClipCode) {
    TSCENE3D scene;
    DepthGuard(scene);
    TOBJ3D* o = Square(scene, 1, 0);
    TOBJ3D* behind = Square(scene, 1, 0, {0, 0, 50});
    TOBJ3D* wide = Mesh(scene, {{0, -1, 0}, {20, -1, 0}, {20, 1, 0}}, {0, 1, 2});
    scene.FinishLoad();
    Camera(scene, kFront);
    ASSERT_NE(scene.PrepareViewer(), nullptr);
    o->vertexShades[2].state |= 0x3;
    scene.ProjectObject(*o);
    EXPECT_EQ(o->clipCode, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // 24.8 fixed point: 256 times the pixel.
        const auto e = FrontScreen(ToV(o->vertices[i]));
        EXPECT_NEAR(o->vertexShades[i].screen.fixed[0], 256 * e[0], 1.0) << i;
        EXPECT_NEAR(o->vertexShades[i].screen.fixed[1], 256 * e[1], 1.0) << i;
        EXPECT_EQ(o->vertexShades[i].state & 0xF8, 0) << i;
    }
    // The owner's bits stay.
    EXPECT_EQ(o->vertexShades[2].state & 0x3, 0x3);
    EXPECT_NEAR(o->screenBox[0], 160, 1e-3);
    EXPECT_NEAR(o->screenBox[1], 160, 1e-3);
    EXPECT_NEAR(o->screenBox[2], 240, 1e-3);
    EXPECT_NEAR(o->screenBox[3], 240, 1e-3);
    // Objects wholly behind, and partly beside the view.
    scene.ProjectObject(*behind);
    EXPECT_EQ(uint16_t(behind->clipCode), 0x4000);
    scene.ProjectObject(*wide);
    EXPECT_EQ(uint16_t(wide->clipCode), 0x8000 | 0x20);
    EXPECT_EQ(wide->vertexShades[1].state & 0xF8, 0x20);
}

TEST(FrameworkViewer, RandomScenesAndRequestsAreAnsweredWithinTheScene) {
    std::mt19937 random(58);
    std::uniform_real_distribution<float> coordinate(-20, 20);
    const float wild[] = {0, -1, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), 3.5f, 250, -400};
    for (int round = 0; round < 40; ++round) {
        TSCENE3D scene;
        scene.options = random() % 2 ? scene.options : (scene.options & ~kOptionBoxes);
        std::vector<TOBJ3D*> objects;
        for (int k = 0; k < 3; ++k) {
            std::vector<V> points(size_t(3 + random() % 6));
            for (V& p : points)
                p = {coordinate(random), coordinate(random), coordinate(random)};
            std::vector<uint32_t> triangles(size_t(3 * (1 + random() % 5)));
            for (uint32_t& t : triangles)
                t = uint32_t(random() % (points.size() + 2));
            TOBJ3D* o = Mesh(scene, points, triangles);
            AddPolygon(scene, o, random() % 2);
            objects.push_back(o);
        }
        scene.FinishLoad();
        if (random() % 2)
            Camera(scene,
                   Pose{{coordinate(random), coordinate(random), coordinate(random)}, {0, 0, 0}, {0, 0, 30}});
        // Spoil some geometry after the attachment.
        if (FACEDATA3D* face = objects[0]->GetFace(0))
            face->index[0] = uint32_t(random());
        for (int step = 0; step < 30; ++step) {
            PICKREQUEST3D r =
                Request(random() % 3 ? 400 * double(random() % 1000) / 1000 : wild[random() % 8],
                        random() % 3 ? 400 * double(random() % 1000) / 1000 : wild[random() % 8]);
            const intptr_t answer = scene.PickObject(&r);
            if (answer) {
                auto* o = static_cast<TOBJ3D*>(reinterpret_cast<e3_NODE*>(answer));
                EXPECT_GE(scene.objects->IndexOf(static_cast<e3_GENERIC*>(o)), 0);
                EXPECT_LT(r.face, int32_t(o->faceCount));
                EXPECT_LT(r.polygon, int32_t(o->polygonCount));
            } else {
                EXPECT_EQ(r.face, -1);
                EXPECT_EQ(r.polygon, -1);
            }
            scene.NavigateCamera(int32_t(random() % 16), wild[random() % 8], wild[random() % 8]);
            ZOOMEXTENTS3D options;
            options.flags = uint32_t(random());
            options.parent = random() % 2 ? objects[random() % 3] : nullptr;
            scene.ZoomExtents(random() % 8 ? &options : nullptr);
            VECTOR3D a{coordinate(random), coordinate(random), coordinate(random)},
                b{wild[random() % 8], 0, 1};
            scene.ProjectSegment(&a, &b);
            VECTOR3D polygon[12] = {a, b, {coordinate(random), 0, 0}, {0, coordinate(random), 0}};
            EXPECT_LE(scene.ProjectPolygon(polygon, 4 + int32_t(random() % 3)), 12);
        }
    }
}

// ---- camera backup, presets and the display switches

TEST(FrameworkViewer, CameraBackupRestoresTheViewData) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene, kFront, 0.9f);
    c->SetFitMode(2);
    EXPECT_EQ(RestoreCameraBackup(*c), 1) << "no backup yet";
    ASSERT_EQ(BackupCamera(*c), 1);
    ASSERT_NE(c->savedCopy, nullptr);
    CAMERA3D* backup = c->savedCopy;
    const Pose other{{1, 2, 3}, {4, 5, 6}, {1, 2, 9}};
    const VECTOR3D e = ToF(other.eye), t = ToF(other.target), u = ToF(other.up);
    c->SetPosition(&e, 1);
    c->SetTarget(&t, 1);
    c->SetUpPoint(&u, 1);
    c->SetFieldOfView(0.2f);
    c->SetFitMode(1);
    // A second backup reuses the first camera.
    ASSERT_EQ(BackupCamera(*c), 1);
    EXPECT_EQ(c->savedCopy, backup);
    ExpectPose(*backup, other);
    c->SetFieldOfView(0.4f);
    c->SetPosition(&t, 1);
    EXPECT_EQ(RestoreCameraBackup(*c), 1);
    EXPECT_EQ(c->savedCopy, nullptr);
    ExpectPose(*c, other);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.2f);
    EXPECT_EQ(c->GetFitMode(), 1);
}

TEST(FrameworkViewer, CameraPresetsKeepNothingAndFramesTurnTheCamera) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene, Pose{{1, 1, 1}, {1, 1, -3}, {1, 3, 1}});
    EXPECT_EQ(SaveCameraPreset(*c, "cameras\\def_F1"), 0);
    EXPECT_EQ(RestoreCameraPreset(*c, "cameras\\def_F1"), 0);
    ExpectPose(*c, Pose{{1, 1, 1}, {1, 1, -3}, {1, 3, 1}});

    char name[64];
    CameraPresetName(name, sizeof name, -1, nullptr);
    EXPECT_STREQ(name, "cameras\\$");
    CameraPresetName(name, sizeof name, 3, nullptr);
    EXPECT_STREQ(name, "cameras\\def_F3");
    CameraPresetName(name, sizeof name, 0, "AutoCAD Drawing");
    EXPECT_STREQ(name, "Cameras\\Type\\AutoCAD Drawing");
    CameraPresetName(name, 6, 0, "AutoCAD Drawing");
    EXPECT_STREQ(name, "Camer");
    CameraPresetName(nullptr, 10, 0, nullptr);

    // A frame applied keeps the eye and the lengths of the camera's own offsets.
    CAMERAFRAME3D frame;
    frame.toTarget.Set(10, 0, 0);
    frame.toUp.Set(0, 0, 0.5f);
    ApplyCameraFrame(*c, frame);
    ExpectPose(*c, Pose{{1, 1, 1}, {5, 1, 1}, {1, 1, 3}});
    const CAMERAFRAME3D got = GetCameraFrame(*c);
    ExpectNear(ToV(got.toTarget), {4, 0, 0});
    ExpectNear(ToV(got.toUp), {0, 0, 2});
    // A zero offset leaves its point alone.
    ApplyCameraFrame(*c, CAMERAFRAME3D{});
    ExpectPose(*c, Pose{{1, 1, 1}, {5, 1, 1}, {1, 1, 3}});
}

TEST(FrameworkViewer, DisplaySwitchesRefreshMaterialsShadingAndFaceFlags) {
    TSCENE3D scene;
    auto* m = AsMaterial(scene.CreateMaterial());
    const char* file = "wood.png";
    m->SetProperty(204, reinterpret_cast<intptr_t>(file));
    TOBJ3D* o = Square(scene, 1, 0);
    for (uint32_t f = 0; f < 2; ++f)
        o->GetFace(f)->material = m;
    e3_LIGHT* lamp = scene.CreateLight();
    const double above[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    lamp->SetMatrix(above);
    lamp->Update(0);
    scene.FinishLoad();
    scene.options &= ~kOptionTextured;
    scene.SetTexturedDisplay(false);
    const VECTOR3D diffuse = m->diffuse;
    EXPECT_FLOAT_EQ(m->renderColor.x, diffuse.x);
    const COLORREF3D before = o->vertexShades[0].color;

    scene.SetTexturedDisplay(true);
    EXPECT_TRUE(scene.options & kOptionTextured);
    // A mapped material shows white under its texture, and the shading follows.
    EXPECT_FLOAT_EQ(m->renderColor.x, 1.0f);
    EXPECT_NE(o->vertexShades[0].color, before);
    scene.SetTexturedDisplay(false);
    EXPECT_FALSE(scene.options & kOptionTextured);
    EXPECT_EQ(o->vertexShades[0].color, before);

    o->GetFace(1)->faceFlags |= 0x80 | 0x8;
    EXPECT_EQ(scene.SetDisplayMode(2), 1);
    EXPECT_EQ(scene.options & (kOptionBoxes | 0x80u), 0x80u);
    EXPECT_EQ(o->GetFace(1)->faceFlags, 0x8);
    EXPECT_EQ(scene.SetDisplayMode(7), 1);
    EXPECT_EQ(scene.options & 0x9020u, 0x9020u);
    EXPECT_EQ(scene.SetDisplayMode(0), 1);
    EXPECT_EQ(scene.options & (0x9020u | 0x80u | kOptionBoxes), kOptionBoxes);
    EXPECT_EQ(scene.SetDisplayMode(8), 0);
    EXPECT_EQ(scene.SetDisplayMode(-1), 0);
}

} // namespace
