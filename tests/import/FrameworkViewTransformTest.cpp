// The scene's view transform: the depth range, projection scale and side planes worked out here from
// the camera and the scene, the raster mapping and its inverse, classification, and clipping against a
// clipper written here in double precision.

#include "import/framework/CAMERA3D.h"
#include "import/framework/CAMERATRANSFORM.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kTanHalf = 0.41421356237309503; // tan(22.5 degrees)

TOBJ3D* Box(TSCENE3D& scene, VECTOR3D lo, VECTOR3D hi) {
    auto* o = static_cast<TOBJ3D*>(scene.CreateObject());
    o->SetVertexCount(3, 0);
    o->vertices[0] = lo;
    o->vertices[1] = hi;
    o->vertices[2] = lo;
    o->SetFaceCount(1, 0);
    FACEDATA3D* f = o->GetFace(0);
    f->index[0] = 0;
    f->index[1] = 1;
    f->index[2] = 2;
    return o;
}

// A camera at the origin looking along -z with +y up: view space is x to the left, y down after the
// flip, z the distance.
CAMERA3D* DefaultCamera(TSCENE3D& scene) {
    return scene.CreateCameraNode(false);
}

SHADE3D Record(double x, double y, double z, COLORREF3D color, const CAMERATRANSFORM& t) {
    SHADE3D r{};
    r.screen.real[0] = float(x);
    r.screen.real[1] = float(y);
    r.screen.real[2] = float(z);
    r.color = color;
    r.state = uint8_t(t.Outcode(VECTOR3D{float(x), float(y), float(z)}) | 0x1);
    return r;
}

// A vertex of the reference clipper.
struct RefVertex {
    std::array<double, 3> p;
    std::array<double, 3> c;
    std::array<double, 2> uv;
};

double Distance(const CAMERATRANSFORM& t, int plane, const std::array<double, 3>& p) {
    if (plane == 4)
        return p[2] - t.nearPlane;
    const VECTOR3D& n = t.sidePlanes[plane];
    return p[0] * n.x + p[1] * n.y + p[2] * n.z;
}

// Sutherland-Hodgman over left, right, top, bottom and near, interpolating from the outside vertex.
std::vector<RefVertex> ReferenceClip(const CAMERATRANSFORM& t, std::vector<RefVertex> polygon) {
    for (int plane = 0; plane < 5 && polygon.size() >= 3; ++plane) {
        std::vector<RefVertex> out;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const RefVertex& a = polygon[i];
            const RefVertex& b = polygon[(i + 1) % n];
            const double da = Distance(t, plane, a.p), db = Distance(t, plane, b.p);
            if (da >= 0)
                out.push_back(a);
            if ((da < 0) != (db < 0)) {
                const RefVertex& o = da < 0 ? a : b;
                const RefVertex& in = da < 0 ? b : a;
                const double dout = da < 0 ? da : db, din = da < 0 ? db : da;
                const double s = -dout / (din - dout);
                RefVertex v;
                for (int k = 0; k < 3; ++k) {
                    v.p[size_t(k)] = o.p[size_t(k)] + (in.p[size_t(k)] - o.p[size_t(k)]) * s;
                    v.c[size_t(k)] = o.c[size_t(k)] + (in.c[size_t(k)] - o.c[size_t(k)]) * s;
                }
                for (int k = 0; k < 2; ++k)
                    v.uv[size_t(k)] = o.uv[size_t(k)] + (in.uv[size_t(k)] - o.uv[size_t(k)]) * s;
                out.push_back(v);
            }
        }
        polygon = out;
    }
    if (polygon.size() < 3)
        polygon.clear();
    return polygon;
}

} // namespace

TEST(FrameworkViewTransform, ASceneWithoutBoxesHasMeetingPlanesAndAFlatDepth) {
    TSCENE3D scene;
    CAMERA3D* c = DefaultCamera(scene);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    t.SetupView(*c, scene);
    EXPECT_NEAR(t.tanHalfAngle, kTanHalf, 1e-6);
    EXPECT_NEAR(t.farPlane, kTanHalf, 1e-6);
    EXPECT_NEAR(t.nearPlane, kTanHalf, 1e-6);
    EXPECT_EQ(t.depthRange, 0.0f);
    // The planes meet: every depth is the depth base.
    EXPECT_EQ(t.depthScale, 0.0);
    EXPECT_EQ(t.depthOffset, float(t.depthBase));
    // 400 x 400, fixed point: the scale and the centre carry 256.
    EXPECT_NEAR(t.projectionScale, 200.0 / kTanHalf * 256.0, 1e-2);
    EXPECT_EQ(t.centreX, 200.0f * 256.0f);
    EXPECT_EQ(t.centreY, 200.0f * 256.0f);
    EXPECT_EQ(t.nearNormal.z, 1.0f);
}

TEST(FrameworkViewTransform, DepthRangeFollowsTheSceneInFront) {
    struct Case {
        VECTOR3D lo, hi;
        double farPlane, nearPlane;
    };
    // The camera looks along -z: a box from z = -20 to -10 lies 10 to 20 in front.
    const std::vector<Case> cases = {
        {{-1, -1, -20}, {1, 1, -10}, 20.0, 10.0},
        // Deep: the near plane is a fiftieth of the far one.
        {{-1, -1, -1000}, {1, 1, -1}, 1000.0, 20.0},
        // Behind the camera.
        {{-1, -1, 5}, {1, 1, 10}, 1.0, 0.001},
        // Flat and seen face-on: z extent 0 is below a tenth of the extent 40, widened by 2 each side.
        {{-20, -20, -30}, {20, 20, -30}, 32.0, 28.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.farPlane);
        TSCENE3D scene;
        Box(scene, k.lo, k.hi);
        scene.FinishLoad();
        CAMERA3D* c = DefaultCamera(scene);
        CAMERATRANSFORM& t = *scene.cameraTransform;
        t.SetupView(*c, scene);
        EXPECT_NEAR(t.farPlane, k.farPlane, 1e-3);
        EXPECT_NEAR(t.nearPlane, k.nearPlane, 1e-3);
        // Depth runs from the base at the near plane to base + span at the far plane.
        SHADE3D r[2]{};
        const VECTOR3D at[2] = {{0, 0, -float(k.nearPlane)}, {0, 0, -float(k.farPlane)}};
        t.floatOutput = 1;
        t.ProjectPoints(at, r, 2);
        EXPECT_NEAR(r[0].screen.real[2], t.depthBase, 1e-4);
        EXPECT_NEAR(r[1].screen.real[2], t.depthBase + t.depthSpan, 1e-4);
    }
}

TEST(FrameworkViewTransform, FitModesPickTheGoverningSideAndFixedPointTruncates) {
    TSCENE3D scene;
    CAMERA3D* c = DefaultCamera(scene);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    t.width = 400;
    t.height = 300;
    const double half = std::atan(kTanHalf);
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        c->SetFitMode(mode);
        t.floatOutput = 1;
        t.SetupView(*c, scene);
        const bool heightGoverns = mode == 0 || mode == 3;
        const double governing = heightGoverns ? 150.0 : 200.0;
        EXPECT_NEAR(t.projectionScale, governing / kTanHalf, 1e-3);
        const double other = std::atan((heightGoverns ? 200.0 : 150.0) / (governing / kTanHalf));
        const VECTOR3D& left = t.sidePlanes[0];
        const VECTOR3D& top = t.sidePlanes[2];
        EXPECT_NEAR(left.x, std::cos(heightGoverns ? other : half), 1e-5);
        EXPECT_NEAR(top.z, std::sin(heightGoverns ? half : other), 1e-5);
        // A point on the left plane projects onto the raster's edge.
        const double edge = heightGoverns ? std::tan(other) : kTanHalf;
        VECTOR3D v{float(-edge * 10), 0, 10};
        SHADE3D r{};
        r.screen.real[0] = v.x;
        r.screen.real[1] = v.y;
        r.screen.real[2] = v.z;
        t.ProjectRecords(&r, 1);
        EXPECT_NEAR(r.screen.real[0], 0.0, 1e-2);
        EXPECT_NEAR(r.screen.real[1], 150.0, 1e-3);
    }
    // Fixed point: x is 256 x the pixel coordinate, truncated toward zero.
    c->SetFitMode(0);
    t.floatOutput = 0;
    t.SetupView(*c, scene);
    const VECTOR3D p{0.123f, -0.456f, 7.0f};
    SHADE3D fixed{};
    fixed.screen.real[0] = p.x;
    fixed.screen.real[1] = p.y;
    fixed.screen.real[2] = p.z;
    t.ProjectRecords(&fixed, 1);
    const double pixelX = p.x * (150.0 / kTanHalf) / p.z + 200.0;
    const double pixelY = p.y * (150.0 / kTanHalf) / p.z + 150.0;
    EXPECT_NEAR(fixed.screen.fixed[0], std::trunc(pixelX * 256.0), 1.0);
    EXPECT_NEAR(fixed.screen.fixed[1], std::trunc(pixelY * 256.0), 1.0);
}

TEST(FrameworkViewTransform, RasterToWorldUndoesTheProjection) {
    TSCENE3D scene;
    Box(scene, {-5, -5, -40}, {5, 5, -10});
    scene.FinishLoad();
    CAMERA3D* c = DefaultCamera(scene);
    const VECTOR3D eye{1, 2, 3}, aim{1, 2, -20};
    c->SetPosition(&eye, 1);
    c->SetTarget(&aim, 1);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    for (uint8_t floats : {uint8_t(1), uint8_t(0)}) {
        t.floatOutput = floats;
        t.SetupView(*c, scene);
        const VECTOR3D world{2.5f, -1.0f, -15.0f};
        SHADE3D r{};
        t.ProjectPoints(&world, &r, 1);
        float x, y, z;
        if (floats) {
            x = r.screen.real[0];
            y = r.screen.real[1];
            z = r.screen.real[2];
        } else {
            x = float(r.screen.fixed[0]) / 256.0f;
            y = float(r.screen.fixed[1]) / 256.0f;
            // Fixed-point depth is truncated to a whole number: use the exact depth.
            z = float(t.depthScale / t.WorldToView(world).z + t.depthOffset);
        }
        const VECTOR3D back = t.RasterToWorld(x, y, z);
        EXPECT_NEAR(back.x, world.x, 2e-2);
        EXPECT_NEAR(back.y, world.y, 2e-2);
        EXPECT_NEAR(back.z, world.z, 1e-2);
        VECTOR3D viewBack;
        const VECTOR3D view = t.WorldToView(world);
        t.ViewToWorld(&view, &viewBack);
        EXPECT_NEAR(viewBack.x, world.x, 1e-4);
        EXPECT_NEAR(viewBack.z, world.z, 1e-4);
    }
}

TEST(FrameworkViewTransform, ClassificationByOutcodes) {
    TSCENE3D scene;
    CAMERA3D* c = DefaultCamera(scene);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    t.SetupView(*c, scene);
    MATRIX3D identity;
    const VECTOR3D inside[2] = {{0, 0, -5}, {0.5f, 0.5f, -6}};
    EXPECT_EQ(t.ClassifyPoints(identity, inside, 2), 0);
    // The camera looks along -z; view x is world -x after the flip: world +x far out is outside one side.
    const VECTOR3D farSide[2] = {{50, 0, -5}, {60, 1, -6}};
    EXPECT_EQ(t.ClassifyPoints(identity, farSide, 2), 0x4000);
    const VECTOR3D mixed[2] = {{0, 0, -5}, {0, 0, 5}};
    const int32_t code = t.ClassifyPoints(identity, mixed, 2);
    EXPECT_TRUE(code & 0x8000);
    EXPECT_TRUE(code & CAMERATRANSFORM::kNear);
    EXPECT_EQ(t.ClassifyPoints(identity, mixed, 0), 0);
    SHADE3D records[2]{};
    records[0].state = 0x3;
    EXPECT_EQ(t.TransformToRecords(mixed, records, 2), records[1].state);
    EXPECT_EQ(records[0].state, 0x3);
    EXPECT_TRUE(records[1].state & CAMERATRANSFORM::kNear);

    // Records by an object-to-view matrix: the matrix alone, the owner's bits kept.
    SHADE3D byObject[2]{};
    byObject[0].state = 0x2;
    const VECTOR3D viewPoints[2] = {{0, 0, 5}, {0, 0, -5}};
    const int32_t answer = t.ClassifyRecords(identity, viewPoints, byObject, 2);
    EXPECT_EQ(answer, 0x8000 | CAMERATRANSFORM::kNear | CAMERATRANSFORM::kLeft | CAMERATRANSFORM::kRight |
                          CAMERATRANSFORM::kTop | CAMERATRANSFORM::kBottom);
    EXPECT_EQ(byObject[0].state, 0x2);
    EXPECT_EQ(byObject[0].screen.real[2], 5.0f);

    // An object's points through its cached object-to-view matrix land where the world points do.
    TOBJ3D* o = Box(scene, {0, 0, 0}, {1, 1, 1});
    o->objectViewMatrix = t.projectionMatrix;
    t.floatOutput = 1;
    t.SetupView(*c, scene);
    o->objectViewMatrix = t.projectionMatrix;
    const VECTOR3D world[2] = {{0.5f, 0.25f, -3}, {-1, 1, -8}};
    SHADE3D viaObject[2]{}, viaWorld[2]{};
    t.ProjectObjectPoints(*o, world, viaObject, 2);
    t.ProjectPoints(world, viaWorld, 2);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(viaObject[i].screen.real[k], viaWorld[i].screen.real[k], 1e-3);
}

TEST(FrameworkViewTransform, ClippingMatchesADoublePrecisionClipper) {
    TSCENE3D scene;
    CAMERA3D* c = DefaultCamera(scene);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    t.width = 400;
    t.height = 300;
    t.SetupView(*c, scene);
    std::mt19937 random(57);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int clipped = 0, rejected = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 3 + int(unit(random) * 38);
        // A convex polygon: points on a circle in a random plane.
        const std::array<double, 3> centre{unit(random) * 8 - 4, unit(random) * 8 - 4, unit(random) * 8 - 2};
        const double radius = 0.5 + unit(random) * 4;
        std::array<double, 3> a{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
        std::array<double, 3> b{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
        std::vector<SHADE3D> records(static_cast<size_t>(n));
        std::vector<SHADE3D*> pointers(static_cast<size_t>(n));
        std::vector<VECTOR2D> uv(static_cast<size_t>(n + 5));
        std::vector<RefVertex> reference(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * i / n;
            std::array<double, 3> p;
            for (int k = 0; k < 3; ++k)
                p[size_t(k)] = centre[size_t(k)] +
                               radius * (std::cos(angle) * a[size_t(k)] + std::sin(angle) * b[size_t(k)]);
            const COLORREF3D color = uint32_t(random()) & 0xFFFFFF;
            records[size_t(i)] = Record(p[0], p[1], p[2], color, t);
            pointers[size_t(i)] = &records[size_t(i)];
            const VECTOR3D stored{float(p[0]), float(p[1]), float(p[2])};
            reference[size_t(i)].p = {stored.x, stored.y, stored.z};
            reference[size_t(i)].c = {(color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                                      ((color >> 16) & 0xFF) / 255.0};
            uv[size_t(i)] = {float(unit(random)), float(unit(random))};
            reference[size_t(i)].uv = {uv[size_t(i)].u, uv[size_t(i)].v};
        }
        std::vector<SHADE3D> output(static_cast<size_t>(n + 5));
        int32_t count = n;
        const int32_t kept = t.ClipTexturedPolygon(pointers.data(), &count, output.data(), uv.data());
        const std::vector<RefVertex> expected = ReferenceClip(t, reference);
        if (expected.empty()) {
            EXPECT_EQ(kept, 0);
            ++rejected;
            continue;
        }
        ASSERT_EQ(kept, 1);
        ASSERT_EQ(count, int32_t(expected.size()));
        ++clipped;
        for (size_t i = 0; i < expected.size(); ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(output[i].screen.real[k], expected[i].p[size_t(k)],
                            2e-5 * (1 + std::fabs(expected[i].p[size_t(k)])));
            for (int k = 0; k < 3; ++k) {
                const int byte = int((output[i].color >> (8 * k)) & 0xFF);
                EXPECT_NEAR(byte, std::trunc(expected[i].c[size_t(k)] * 255.0), 1.0);
            }
            EXPECT_NEAR(uv[i].u, expected[i].uv[0], 1e-5);
            EXPECT_NEAR(uv[i].v, expected[i].uv[1], 1e-5);
        }
    }
    EXPECT_GT(clipped, 50);
    EXPECT_GT(rejected, 20);
}

TEST(FrameworkViewTransform, ClippingEdgeCases) {
    TSCENE3D scene;
    CAMERA3D* c = DefaultCamera(scene);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    t.SetupView(*c, scene);
    const float n = t.nearPlane;

    // Wholly beyond the left plane: rejected before clipping, the output untouched beyond the copies.
    SHADE3D left[3] = {Record(50, 0, 5, 0, t), Record(60, 1, 5, 0, t), Record(55, -1, 6, 0, t)};
    SHADE3D* lp[3] = {&left[0], &left[1], &left[2]};
    SHADE3D out[8]{};
    int32_t count = 3;
    EXPECT_EQ(t.ClipPolygon(lp, &count, out), 0);
    EXPECT_EQ(count, 3);

    // Across the near plane: four vertices, the new colours interpolated.
    SHADE3D near[3] = {Record(0.1, 0, n + 1, 0x0000FF, t), Record(0, 0, n - 0.2, 0x000000, t),
                       Record(-0.1, 0.1, n + 1, 0x0000FF, t)};
    SHADE3D* np[3] = {&near[0], &near[1], &near[2]};
    count = 3;
    ASSERT_EQ(t.ClipPolygon(np, &count, out), 1);
    ASSERT_EQ(count, 4);
    int onPlane = 0;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(out[i].screen.real[2] - n) < 1e-5f) {
            ++onPlane;
            // A sixth of the way from the outside vertex: 255 / 6.
            EXPECT_NEAR(int(out[i].color & 0xFF), 42, 1);
        }
    EXPECT_EQ(onPlane, 2);

    // Two triangles sharing an edge that crosses the near plane get the same new point on it.
    SHADE3D shared1[3] = {Record(0, 0, n + 1, 0, t), Record(0.2, 0.1, n - 1, 0, t),
                          Record(-0.2, 0, n + 2, 0, t)};
    SHADE3D shared2[3] = {Record(0.2, 0.1, n - 1, 0, t), Record(0, 0, n + 1, 0, t),
                          Record(0.3, -0.2, n + 1.5, 0, t)};
    SHADE3D* s1[3] = {&shared1[0], &shared1[1], &shared1[2]};
    SHADE3D* s2[3] = {&shared2[0], &shared2[1], &shared2[2]};
    SHADE3D out1[8]{}, out2[8]{};
    int32_t c1 = 3, c2 = 3;
    ASSERT_EQ(t.ClipPolygon(s1, &c1, out1), 1);
    ASSERT_EQ(t.ClipPolygon(s2, &c2, out2), 1);
    std::vector<std::array<float, 3>> a, b;
    for (int i = 0; i < c1; ++i)
        if (std::fabs(out1[i].screen.real[2] - n) < 1e-6f)
            a.push_back({out1[i].screen.real[0], out1[i].screen.real[1], out1[i].screen.real[2]});
    for (int i = 0; i < c2; ++i)
        if (std::fabs(out2[i].screen.real[2] - n) < 1e-6f)
            b.push_back({out2[i].screen.real[0], out2[i].screen.real[1], out2[i].screen.real[2]});
    bool same = false;
    for (const auto& p : a)
        for (const auto& q : b)
            same = same || p == q;
    EXPECT_TRUE(same);

    // Segments through each plane end on it.
    for (int plane = 0; plane < 5; ++plane) {
        SCOPED_TRACE(plane);
        const VECTOR3D& normal = plane < 4 ? t.sidePlanes[plane] : t.nearNormal;
        // Inside: on the axis at depth 5; outside: pushed across the plane.
        SHADE3D inside = Record(0, 0, 5, 0, t);
        SHADE3D outside =
            plane < 4 ? Record(-normal.x * 50, -normal.y * 50, 5, 0, t) : Record(0, 0, n - 1, 0, t);
        ASSERT_EQ(t.ClipSegment(&outside, &inside), 1);
        const VECTOR3D end{outside.screen.real[0], outside.screen.real[1], outside.screen.real[2]};
        const float d = plane < 4 ? VECTOR3D::Dot(end, normal) : end.z - n;
        EXPECT_NEAR(d, 0.0f, 1e-4f);
        EXPECT_EQ(inside.screen.real[2], 5.0f);
    }
    SHADE3D a1 = Record(50, 0, 5, 0, t), a2 = Record(60, 0, 5, 0, t);
    EXPECT_EQ(t.ClipSegment(&a1, &a2), 0);
}
