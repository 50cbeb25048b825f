// The framework's camera: its view matrix against the geometry it must produce, the clamps of the view
// angle, framing a scene, turning by the scene's view angles against rotations worked out here, the
// roll code, copies, release and the scene's camera factory.

#include "import/framework/CAMERA3D.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using V = std::array<double, 3>;

V ToV(const VECTOR3D& p) {
    return {p.x, p.y, p.z};
}

// Points are row vectors, so the translation sits in row 3 and there is no divide by w. With the
// node matrix of the view test below, (1, 0, 0) goes to (0 + 5, 1 - 2, 0 + 3) = (5, -1, 3).
V Apply(const MATRIX3D& m, const V& p) {
    V out;
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    return out;
}

double Length(const V& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Rodrigues' rotation of p about the line through c along the unit axis k.
V Rotate(const V& p, const V& c, V k, double angle) {
    // The axis is taken by value because it is normalised in place, so callers may pass a plain
    // difference such as {0, 10, 0}. A zero axis would divide by zero and turn the result into
    // NaN.
    const double n = Length(k);
    for (double& x : k)
        x /= n;
    const V v{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // The part of v along the axis does not turn; the last term of the sum below puts back what
    // the cosine takes from it.
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const V cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    V out;
    for (size_t i = 0; i < 3; ++i)
        out[i] = c[i] + v[i] * cosA + cross[i] * sinA + k[i] * dot * (1 - cosA);
    return out;
}

// The scene's points are stored as floats and compared here in double, so the tolerance has to
// absorb float rounding.
void ExpectNear(const V& a, const V& b, double tolerance = 1e-4) {
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// The view matrix must take the eye to the origin, the target onto +z at its distance and the up
// point into the +y half of the yz plane.
void ExpectLooksAt(const MATRIX3D& view, const V& eye, const V& target, const V& up) {
    ExpectNear(Apply(view, eye), {0, 0, 0});
    const V d{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    ExpectNear(Apply(view, target), {0, 0, Length(d)});
    // The eye is already known to land on the origin, so the mapped up point can be read as a
    // direction. Its z is left unchecked, which allows up points that are not perpendicular to the
    // view line. One lying on that line would give y = 0 and fail.
    const V u = Apply(view, up);
    EXPECT_NEAR(u[0], 0.0, 1e-4);
    EXPECT_GT(u[1], 0.0);
}

// Global because RecordNotice is a plain function with no object of its own to write to.
// NoticeSink empties it at the start, so notices of an earlier test do not count.
std::vector<int32_t> g_events;

// Commands below 256 are dropped, so the list holds just the notices from 256 up, such as the 257
// expected when a camera is released.
intptr_t RecordNotice(int32_t command, intptr_t, intptr_t) {
    if (command >= 256)
        g_events.push_back(command);
    return 0;
}

// Records the node notices for the life of a test.
struct NoticeSink {
    E3_API api;
    // An alias of the global list, not a copy: clearing it through the sink clears what the
    // callback appends to.
    std::vector<int32_t>& notices = g_events;
    NoticeSink() {
        g_events.clear();
        api.AddCallback(RecordNotice);
    }
    // Without this the callback would stay registered and go on recording in the tests that run
    // afterwards.
    ~NoticeSink() { api.RemoveCallback(RecordNotice); }
};

// The downcast is unchecked, so the pointer must really be a CAMERA3D. Null stays null, which lets
// a test assert on the result.
CAMERA3D* Camera(e3_CAMERA* c) {
    return static_cast<CAMERA3D*>(c);
}

} // namespace

TEST(FrameworkCamera, DefaultsAndTheViewAngleClamps) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene.CreateCamera());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(scene.cameras->count, 1);
    EXPECT_EQ(scene.nodes->IndexOf(static_cast<e3_GENERIC*>(c)), 0);
    VECTOR3D p;
    c->GetTarget(&p, 0);
    ExpectNear(ToV(p), {0, 0, -1});
    c->GetUpPoint(&p, 0);
    ExpectNear(ToV(p), {0, 1, 0});
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.7853982f);
    EXPECT_FLOAT_EQ(c->GetUserScale(), 1.0f);
    float nearClip = 0, farClip = 0;
    c->GetClipRange(&nearClip, &farClip);
    EXPECT_EQ(nearClip, -1.0f);
    EXPECT_EQ(farClip, -1.0f);

    // The setter keeps the angle 0.01 inside both ends of 0 to pi: 4.0 becomes pi - 0.01 =
    // 3.1315928 and 0 becomes 0.01.
    c->SetFieldOfView(4.0f);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 3.1315928f);
    c->SetFieldOfView(0.0f);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.01f);
    float angle = 4.0f;
    // Property 501 is the same angle without the clamp, passed by address: 4.0 is stored and read
    // back as it is. Reading it into a null pointer is refused with 0.
    EXPECT_EQ(c->SetProperty(501, reinterpret_cast<intptr_t>(&angle)), 1);
    EXPECT_FLOAT_EQ(c->GetFieldOfView(), 4.0f);
    float read = 0;
    EXPECT_EQ(c->GetProperty(501, &read), 1);
    EXPECT_FLOAT_EQ(read, 4.0f);
    EXPECT_EQ(c->GetProperty(501, nullptr), 0);

    char name[32];
    c->GetDisplayName(name, sizeof name);
    EXPECT_STREQ(name, "Camera #0");
}

TEST(FrameworkCamera, ViewMatrixLooksFromTheEyeAtTheTargetOrItsNode) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene.CreateCamera());
    // The camera node itself is moved: points are given in world coordinates.
    const double m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1};
    // The matrix is a quarter turn about z plus a shift, so a mix-up of node and world coordinates
    // would show in the checks below.
    c->SetMatrix(m);
    struct Case {
        V eye, target, up;
    };
    // In the second case the up point is the eye plus (0, 0, 10) while the view runs along (3, -8,
    // 5), so up is not perpendicular to the view. The third case looks down -z with +x as up.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, -10}, {0, 1, 0}},
        {{1, 2, 3}, {4, -6, 8}, {1, 2, 13}},
        {{-3, 5, 1}, {-3, 5, -7}, {-2, 5, 1}},
        {{10, 0, 0}, {0, 0, 0}, {10, 0, 5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.eye[0]);
        const VECTOR3D e{float(k.eye[0]), float(k.eye[1]), float(k.eye[2])};
        const VECTOR3D t{float(k.target[0]), float(k.target[1]), float(k.target[2])};
        const VECTOR3D u{float(k.up[0]), float(k.up[1]), float(k.up[2])};
        c->SetPosition(&e, 1);
        c->SetTarget(&t, 1);
        c->SetUpPoint(&u, 1);
        VECTOR3D back;
        c->GetPosition(&back, 1);
        ExpectNear(ToV(back), k.eye);
        // The cached world position must follow SetPosition at once, before a view matrix has been
        // asked for.
        ExpectNear(ToV(c->worldPosition), k.eye);
        MATRIX3D view;
        ASSERT_EQ(c->GetViewMatrix(&view), 1);
        ExpectLooksAt(view, k.eye, k.target, k.up);
    }

    // With a target node the view looks at the node; the stored target is still what GetTarget gives.
    e3_DUMMY* marker = scene.CreateDummy();
    c->targetNode = marker;
    const VECTOR3D t{2, 2, 2};
    // Setting the target while a target node is attached also moves that node, so its translation,
    // elements 12 to 14 of the matrix, must read 2 afterwards.
    c->SetTarget(&t, 1);
    double nm[16];
    marker->GetMatrix(nm);
    EXPECT_NEAR(nm[12], 2.0, 1e-5);
    EXPECT_NEAR(nm[14], 2.0, 1e-5);
    // Moving the node directly separates it from the stored target: the view must now follow (20,
    // -4, 1) while GetTarget still gives (2, 2, 2).
    nm[12] = 20;
    nm[13] = -4;
    nm[14] = 1;
    marker->SetMatrix(nm);
    VECTOR3D stored;
    c->GetTarget(&stored, 1);
    ExpectNear(ToV(stored), {2, 2, 2});
    // The eye and up point are still those of the last case in the loop; changing the target
    // leaves them alone, but they are read back instead of assumed.
    VECTOR3D eye, up;
    c->GetPosition(&eye, 1);
    c->GetUpPoint(&up, 1);
    MATRIX3D view;
    c->GetViewMatrix(&view);
    ExpectLooksAt(view, ToV(eye), {20, -4, 1}, ToV(up));
}

TEST(FrameworkCamera, FramingStandsOnTheMinusXSideOfTheBounds) {
    struct Case {
        BOX3D box;
        float factor;
        double distance; // diagonal x 1.9 / factor, the factor clamped
    };
    BOX3D box;
    box.minPoint.Set(-1, 2, 0);
    box.maxPoint.Set(3, 6, 2);
    const double diagonal = 6.0; // sqrt(16 + 16 + 4)
    BOX3D point;
    point.minPoint.Set(4, 5, 6);
    point.maxPoint.Set(4, 5, 6);
    // The factor is held between 0.1 and 10. For the diagonal of 6, factor 1 gives a distance of
    // 11.4, factor 0 counts as 0.1 and gives 114, and factor 50 counts as 10 and gives 1.14. A box
    // that is a single point gives distance 0.
    const std::vector<Case> cases = {
        {box, 1.0f, diagonal * 1.9},
        {box, 0.0f, diagonal * 19.0},
        {box, 50.0f, diagonal * 0.19},
        {point, 1.0f, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.factor);
        SETTINGS3D settings{};
        settings.framingFactor = k.factor;
        // The override is in place just while the scene is constructed and is cleared before the
        // camera is made, so the framing factor has to reach the scene in its constructor.
        // Clearing it also keeps the pointer to this local from outliving the loop pass.
        SetSettingsOverride(&settings);
        TSCENE3D scene;
        SetSettingsOverride(nullptr);
        scene.savedBounds = k.box;
        // Passing true asks for the framing, so the bounds must be set before this call; the tests
        // that place the camera themselves pass false.
        CAMERA3D* c = scene.CreateCameraNode(true);
        ASSERT_NE(c, nullptr);
        const V centre{(k.box.minPoint.x + k.box.maxPoint.x) / 2.0,
                       (k.box.minPoint.y + k.box.maxPoint.y) / 2.0,
                       (k.box.minPoint.z + k.box.maxPoint.z) / 2.0};
        VECTOR3D p;
        c->GetTarget(&p, 1);
        ExpectNear(ToV(p), centre);
        c->GetPosition(&p, 1);
        // For the box with factor 1 the centre is (1, 4, 1), so the eye stands at x = 1 - 11.4 =
        // -10.4. The wider tolerance leaves room for float rounding at a distance of 114.
        ExpectNear(ToV(p), {centre[0] - k.distance, centre[1], centre[2]}, 1e-3);
        c->GetUpPoint(&p, 1);
        // The up point stands straight above the eye by a fifth of the distance, 2.28 for the same
        // case.
        ExpectNear(ToV(p), {centre[0] - k.distance, centre[1], centre[2] + k.distance / 5}, 1e-3);
        EXPECT_FLOAT_EQ(c->GetFieldOfView(), 0.5235988f);
        EXPECT_EQ(c->GetFitMode(), 0);
        MATRIX3D view;
        EXPECT_EQ(c->GetViewMatrix(&view), 1);
        // For the point box the eye, target and up point coincide and there is no view direction
        // to check. The matrix must still be free of NaN and infinity.
        if (k.distance > 0)
            ExpectLooksAt(view, {centre[0] - k.distance, centre[1], centre[2]}, centre,
                          {centre[0] - k.distance, centre[1], centre[2] + k.distance / 5});
        else
            for (const auto& row : view.m)
                for (double v : row)
                    EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(FrameworkCamera, ViewAnglesTurnEyeAndUpPointAboutTheTarget) {
    const std::vector<std::array<float, 3>> angles = {
        {0.3f, 0.0f, 0.0f}, {0.0f, -0.7f, 0.0f}, {0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 1.1f}};
    for (const auto& a : angles) {
        SCOPED_TRACE(a[0] + a[1] + a[2]);
        TSCENE3D scene;
        // The angles belong to the scene, not to the camera, and must be there before
        // OrientByViewAngles reads them.
        std::copy(a.begin(), a.end(), scene.viewAngles);
        CAMERA3D* c = scene.CreateCameraNode(false);
        const VECTOR3D e{1, -4, 2}, t{2, 1, 0}, u{1, -4, 5};
        c->SetPosition(&e, 1);
        c->SetTarget(&t, 1);
        c->SetUpPoint(&u, 1);
        OrientByViewAngles(scene, *c);
        V eye = ToV(e), up = ToV(u);
        const V centre = ToV(t);
        // Rotations do not commute, so the order is part of what is tested: angle 1 about the y
        // axis, then angle 0 about z, then angle 2 about y again. The axes keep their world
        // directions throughout, and the eye and up point turn as points about the target, which
        // itself stays put.
        for (V* p : {&eye, &up}) {
            *p = Rotate(*p, centre, {0, 1, 0}, a[1]);
            *p = Rotate(*p, centre, {0, 0, 1}, a[0]);
            if (a[2] != 0)
                *p = Rotate(*p, centre, {0, 1, 0}, a[2]);
        }
        VECTOR3D p;
        c->GetPosition(&p, 1);
        ExpectNear(ToV(p), eye);
        c->GetUpPoint(&p, 1);
        ExpectNear(ToV(p), up);
        c->GetTarget(&p, 1);
        ExpectNear(ToV(p), centre);
    }
}

TEST(FrameworkCamera, RollTurnsTheUpPointAndReadsBackThroughTheViewMatrix) {
    TSCENE3D scene;
    CAMERA3D* c = Camera(scene.CreateCamera());
    const VECTOR3D e{0, -10, 0}, t{0, 0, 0};
    c->SetPosition(&e, 1);
    c->SetTarget(&t, 1);
    // A roll is absolute: each expectation starts from the unrolled up point, so the turns of
    // earlier passes must not add up.
    for (float roll : {0.0f, 0.4f, -1.2f, 2.5f}) {
        SCOPED_TRACE(roll);
        ASSERT_EQ(c->SetProperty(500, reinterpret_cast<intptr_t>(&roll)), 1);
        EXPECT_EQ(c->rollKnown, 1);
        // The up point starts at the eye plus (0, 0, |d|) and turns about the view axis.
        VECTOR3D up;
        c->GetUpPoint(&up, 1);
        // For a roll of 0.4 the offset (0, 0, 10) turns about +y to (10 sin 0.4, 0, 10 cos 0.4),
        // which puts the up point at about (3.894, -10, 9.211).
        ExpectNear(ToV(up), Rotate({0, -10, 10}, {0, -10, 0}, {0, 10, 0}, roll));
        float read = 99;
        ASSERT_EQ(c->GetProperty(500, &read), 1);
        // In view space the world's +z, the unrolled up direction, lies turned by the roll from +y.
        MATRIX3D view;
        c->GetViewMatrix(&view);
        // Subtracting two mapped points cancels the view's translation and leaves the mapped
        // direction of the world's +z.
        const V o = Apply(view, {0, -10, 0}), z = Apply(view, {0, -10, 1});
        const double ux = z[0] - o[0], uy = z[1] - o[1];
        // The sine is compared by size and the cosine with its sign, so this holds for a turn
        // either way round. The direction of the turn is fixed by the up point check above.
        EXPECT_NEAR(std::fabs(std::sin(std::atan2(ux, uy))), std::fabs(std::sin(roll)), 1e-4);
        EXPECT_NEAR(std::cos(std::atan2(ux, uy)), std::cos(roll), 1e-4);
        EXPECT_NEAR(std::fabs(std::sin(read)), std::fabs(std::sin(roll)), 1e-4);
    }
    // Choosing a fit mode makes the camera forget that its roll is known.
    c->SetFitMode(2);
    EXPECT_EQ(c->rollKnown, 0);
}

TEST(FrameworkCamera, CopiesReleaseAndTheCurrentCamera) {
    // Declared before the scene, so it is destroyed after it and the callback outlives whatever
    // the scene still reports.
    NoticeSink sink;
    TSCENE3D scene;
    CAMERA3D* a = Camera(scene.CreateCamera());
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    a->SetMatrix(m);
    const VECTOR3D e{1, 1, 1}, t{5, 5, 5};
    // The 0 means coordinates relative to the node: with the node at (1, 2, 3) the local point (1,
    // 1, 1) is (2, 3, 4) in the world, which is what the copy must give.
    a->SetPosition(&e, 0);
    a->SetTarget(&t, 0);
    a->SetFieldOfView(1.0f);
    a->SetFitMode(3);
    a->SetClipRange(0.5f, 50.0f);
    a->SetProperty(100, 0);
    e3_DUMMY* marker = scene.CreateDummy();
    const double mm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    marker->SetMatrix(mm);
    a->targetNode = marker;

    auto* b = static_cast<CAMERA3D*>(static_cast<e3_GENERIC*>(a->Clone()));
    ASSERT_NE(b, nullptr);
    // Cloning also enters the copy in the scene's camera list.
    EXPECT_EQ(scene.cameras->count, 2);
    EXPECT_FLOAT_EQ(b->GetFieldOfView(), 1.0f);
    EXPECT_EQ(b->GetFitMode(), 3);
    float n = 0, f = 0;
    b->GetClipRange(&n, &f);
    EXPECT_EQ(n, 0.5f);
    EXPECT_EQ(f, 50.0f);
    EXPECT_EQ(b->GetProperty(100, nullptr), 0);
    VECTOR3D p;
    b->GetPosition(&p, 1);
    ExpectNear(ToV(p), {2, 3, 4});
    // The copy's target is the target node's world origin.
    b->GetTarget(&p, 1);
    ExpectNear(ToV(p), {7, 8, 9});

    // The current camera refuses to be released: Release on it returns with the list still holding
    // both cameras.
    EXPECT_EQ(a->MakeCurrent(), 1);
    EXPECT_EQ(scene.GetCurrentCamera(), a);
    EXPECT_EQ(a->CanRelease(), 0);
    a->Release();
    EXPECT_EQ(scene.cameras->count, 2);
    EXPECT_EQ(b->IsViewCamera(), 0);
    scene.viewCamera = b;
    EXPECT_EQ(b->IsViewCamera(), 1);
    // Drops the notices of the creation and setup steps, so the single notice counted below comes
    // from the release.
    sink.notices.clear();
    // Releasing the view camera must also clear the scene's pointer to it, which would otherwise
    // dangle.
    b->Release();
    EXPECT_EQ(scene.cameras->count, 1);
    EXPECT_EQ(scene.viewCamera, nullptr);
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(sink.notices[0], 257);
    // Cameras are taken over by a finished load.
    scene.FinishLoad();
    EXPECT_EQ(a->node.attached, 1);
}
