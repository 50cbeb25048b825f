// The modeler's viewport controllers with off-screen (EGL) contexts over a scene built here: the mapping
// between world and window (checked against glOrtho and glFrustum of the camera's projection computed
// here), the view plane's axes, navigation by events (orbit, roll, pan, dolly), arrow nudges, the
// selector's picking of a cube and of a grid of 64 triangles at window points projected here, the axis
// handles of the world-axes gizmo, the tool overlays drawn from the scene's second pass (pictures under
// pictures/modeler/ of the build's bin folder) and dropped materials.
#include "modeler/KTModelerViewportController.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolSelector.h"
#include "modeler/KTTrackball.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/PicturePath.h"

using namespace modelertest;
using namespace scenetest;

namespace {

// Width and height differ so that a swapped axis shows in the results. Window positions run over
// kWidth - 1 and kHeight - 1, from 0 to 239 and from 0 to 179.
constexpr int kWidth = 240;
constexpr int kHeight = 180;
constexpr uint16_t kHighlighted = 0x1;
constexpr uint16_t kSelected = 0x2;

// Builds either the cube or the grid of 8 x 4 squares with the draw list ready for picking. The
// mesh is returned unattached, and the caller puts it into the scene.
CMeshObject* NewMesh(Shape shape) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    // Lives until the function returns, so neither the geometry nor the draw list leaves an undo
    // step.
    KTUndoSuppressor quiet;
    if (shape == Shape::cube)
        meshtest::MakeCube(*mesh);
    else
        meshtest::MakeGrid(*mesh, 8, 4);
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

// Writes each call into the vector passed as the user pointer; the third number is 1 when nothing
// was under the pointer.
void ContextMenu(void* user, int x, int y, bool nothingHit) {
    static_cast<std::vector<std::array<int, 3>>*>(user)->push_back({x, y, nothingHit ? 1 : 0});
}

// Every viewport of the modeler gets its own off-screen context, and the tests feed events
// directly into the controllers. Results are read from the mesh flags, the cameras and the
// recording modeler's counters.
class ViewportTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        // All viewports are prepared, not just the ones a test draws, because picking needs a
        // context and several tests move between views.
        for (int i = 0; i < KTModeler::kViewports; ++i) {
            KTModelerViewportController* v = modeler.GetViewport(i);
            v->GetContext().SetOffscreenSize(kWidth, kHeight);
            ASSERT_TRUE(v->GetContext().Create(KTGLRenderingContext::kBitmapFlags, 24));
            v->Resize(kWidth, kHeight);
        }
        scene->RemoveAllSystemLights();
    }
    void TearDown() override {
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        UndoTest::TearDown();
    }
    CMeshObject* AttachMesh(Shape shape) {
        mesh = NewMesh(shape);
        scene->AddChild(mesh);
        modeler.Attach(scene.get(), mesh);
        // Codes recorded while attaching are dropped, so a test sees only those its own actions
        // cause.
        modeler.codes.clear();
        return mesh;
    }
    KTModelerViewportController* Front() { return modeler.GetViewport(1); }
    KTModelerViewportController* Perspective() { return modeler.GetViewport(3); }

    // Events carry whole pixels, so the projected point is rounded and can be half a pixel off in
    // each direction. Test points are chosen well inside faces for that reason.
    std::array<int, 2> At(KTModelerViewportController* v, const CVector& world) {
        const CVector w = v->WorldToWindow(world);
        return {int(std::lround(w.x)), int(std::lround(w.y))};
    }
    // The buttons come before the modifiers here, in the order KTEvent takes them.
    void Send(KTModelerViewportController* v, int kind, int x, int y, int buttons = 0, int modifiers = 0) {
        v->HandleEvent(KTEvent(kind, x, y, buttons, modifiers));
    }
    // Press and release both happen under capture at the same point, with no move between them.
    void Click(KTModelerViewportController* v, int x, int y, int modifiers = 0, int buttons = 1) {
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, x, y, buttons, modifiers);
        Send(v, KTEvent::kButtonUp, x, y, buttons, modifiers);
        v->SetCapture(false);
    }
    // The press and the first drag carry no modifiers; only the last drag and the release do. So a
    // test with Ctrl checks that the keys held at the end decide what the band does.
    void Band(KTModelerViewportController* v, int x0, int y0, int x1, int y1, int modifiers = 0) {
        v->SetCapture(true);
        Send(v, KTEvent::kButtonDown, x0, y0, 1, 0);
        Send(v, KTEvent::kDrag, (x0 + x1) / 2, (y0 + y1) / 2, 1, 0);
        Send(v, KTEvent::kDrag, x1, y1, 1, modifiers);
        Send(v, KTEvent::kButtonUp, x1, y1, 1, modifiers);
        v->SetCapture(false);
    }
    // Vertices whose projections lie inside the window rectangle.
    std::set<int> VerticesInside(KTModelerViewportController* v, double x0, double y0, double x1, double y1) {
        // Depth plays no part and the borders count as inside, so a vertex hidden behind another
        // one is included.
        std::set<int> inside;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const CSVector& p = mesh->GetVertices()[i].position;
            const CVector w = v->WorldToWindow(CVector(p.x, p.y, p.z));
            if (w.x >= x0 && w.x <= x1 && w.y >= y0 && w.y <= y1)
                inside.insert(i);
        }
        return inside;
    }
    CSVector Vertex(int i) { return mesh->GetVertices()[i].position; }
    CVector WorldVertex(int i) {
        const CSVector p = Vertex(i);
        return CVector(p.x, p.y, p.z);
    }

    // The modeler is declared after the scene and is therefore destroyed first.
    Held<CSceneObject> scene;
    RecordingModeler modeler;
    CMeshObject* mesh = nullptr;
};

// --- Mapping

TEST_F(ViewportTest, WindowAndWorldMapBackAndForthAsTheCamerasProjectionDoes) {
    AttachMesh(Shape::cube);
    KTModelerViewportController* v = Perspective();
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    // One row for each view kind, one column for each world axis: kind 0 keeps all three, 1 and 2
    // look at x and y, 3 and 4 at y and z, 5 and 6 at x and z.
    const bool planes[7][3] = {{1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {0, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 0, 1}};
    for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(testing::Message() << "view kind " << kind);
        v->SelectCamera(kind, false);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(v->GetPlaneAxis(a), planes[kind][a]) << a;
        // The camera's world matrix leads from camera space to world space, so its inverse gives
        // the camera coordinates the projection formulas need.
        CMatrix toCamera = v->GetCamera()->GetWorldMatrix(true);
        ASSERT_TRUE(toCamera.Invert());
        const KTProjection& p = v->GetDrawingParameters().projection;
        for (int i = 0; i < 20; ++i) {
            const CVector world(coordinate(random), coordinate(random), coordinate(random));
            const CVector window = v->WorldToWindow(world);
            const CVector back = v->WindowToWorld(window, false);
            // The window's z has to carry the depth, or a point off the view plane could not come
            // back to where it was.
            EXPECT_LT((back - world).Length(), 1e-6 * 10.0);
            // glOrtho (-a, a, -b, b, 0, far) or glFrustum of the projection, computed here.
            const CVector e = toCamera.TransformPoint(world);
            double nx, ny;
            if (kind == 0) {
                // The projection stores left, width, top and height; right and bottom follow from
                // them. The view may be off centre, which is what the (r + l) and (t + b) terms
                // below are for.
                const double l = p.frustumLeft, r = l + p.frustumWidth, t = p.frustumTop,
                             b = t - p.frustumHeight;
                const double n = p.nearPlane;
                // The camera looks along negative z, so points in front have a negative e.z and
                // the division by -e.z keeps their sides.
                nx = (2 * n / (r - l) * e.x + (r + l) / (r - l) * e.z) / -e.z;
                ny = (2 * n / (t - b) * e.y + (t + b) / (t - b) * e.z) / -e.z;
            } else {
                // Half the window times the scale is the visible half width: a point 119.5 *
                // orthoScale to the right gives nx = 1, whatever its depth.
                nx = e.x / ((kWidth - 1) * 0.5 * p.orthoScale);
                ny = e.y / ((kHeight - 1) * 0.5 * p.orthoScale);
            }
            // nx from -1 to 1 becomes 0 to 239. For the rows the direction turns round: ny = 1 is
            // row 0 and ny = -1 is row 179.
            EXPECT_NEAR(window.x, (nx + 1) * 0.5 * (kWidth - 1), 1e-7);
            EXPECT_NEAR(window.y, (kHeight - 1) - (kHeight - 1) * (ny + 1) * 0.5, 1e-7);
        }
    }
    // The pointer position keeps only the view plane's axes.
    v->SelectCamera(1, false);
    v->UpdatePointerPosition(30, 40);
    // The window depth of the world origin is used for the expected point, so it lies on the plane
    // through the origin that faces the view.
    const CVector expected = v->WindowToWorld(CVector(30, 40, v->WorldToWindow(CVector()).z), false);
    EXPECT_NEAR(modeler.pointerPosition.x, expected.x, 1e-5);
    EXPECT_NEAR(modeler.pointerPosition.y, expected.y, 1e-5);
    EXPECT_EQ(modeler.pointerPosition.z, 0.0f);
    // Kind 5 looks at x and z, so now y is the axis that has to be zero while x still follows the
    // pointer.
    v->SelectCamera(5, false);
    v->UpdatePointerPosition(30, 40);
    EXPECT_EQ(modeler.pointerPosition.y, 0.0f);
    EXPECT_NE(modeler.pointerPosition.x, 0.0f);
}

TEST_F(ViewportTest, AViewportUnderTwoPixelsTakesNoPointerEvents) {
    AttachMesh(Shape::grid);
    KTModelerViewportController* v = Front();
    // Taken while the viewport still has its full size; at one pixel the mapping would divide by
    // width - 1 or height - 1, which is 0.
    const auto a = At(v, WorldVertex(10));
    for (const auto size : {std::array<int, 2>{1, kHeight}, std::array<int, 2>{kWidth, 1}}) {
        v->Resize(size[0], size[1]);
        // The value (7, 7, 7) is a marker: if it is still there afterwards, the events never
        // reached the pointer update.
        modeler.pointerPosition = CSVector(7, 7, 7);
        Send(v, KTEvent::kPointerMove, a[0], a[1]);
        Click(v, a[0], a[1]);
        EXPECT_EQ(modeler.pointerPosition.x, 7.0f);
        EXPECT_TRUE(VerticesWith(*mesh, kHighlighted | kSelected).empty());
        // The mapping itself also answers with the zero vector instead of dividing by zero.
        EXPECT_EQ(v->WindowToWorld(CVector(0, 0, 0), false).Length(), 0.0);
    }
    v->Resize(kWidth, kHeight);
}

// --- Navigation

CVector Sphere(double x, double y) {
    // The circle has radius 90 round (120, 90). The point (130, 100) gives dx = 10, dy = -10 and z
    // = sqrt(8100 - 200) = 88.9; a point outside gets z = 0 and is pulled onto the rim when the
    // length is brought to 1.
    const double r = std::min(kWidth, kHeight) / 2.0, dx = x - kWidth / 2.0, dy = kHeight / 2.0 - y;
    const double zz = r * r - dx * dx - dy * dy;
    const CVector v(dx, dy, zz > 0 ? std::sqrt(zz) : 0.0);
    return v * (1.0 / v.Length());
}

// The cosine is clamped because rounding can push it just past 1, where acos returns NaN.
double AngleBetween(const CVector& a, const CVector& b) {
    return std::acos(std::max(-1.0, std::min(1.0, a.Dot(b) / (a.Length() * b.Length()))));
}

// Kept at namespace scope because the hook is a lambda without captures that returns the address
// of this byte.
uint8_t g_navigationButton = 0;

TEST_F(ViewportTest, AnOrbitKeepsTheDistanceAndTurnsByTheTrackballAngle) {
    AttachMesh(Shape::cube);
    KTModelerViewportController* v = Perspective();
    CCameraObject* camera = v->GetCamera();
    // Alt is set in the modeler's own flags as well as in the events sent below.
    modeler.modifierFlags = KTModeler::kAlt;
    // For this camera GetPosition gives the point it looks at and GetPathPosition gives the eye.
    const CVector target = camera->GetPosition();
    const CVector eye0 = camera->GetPathPosition();
    // Copied before the drag, as the turn is expressed in the camera's frame from before the step.
    const CMatrix before = camera->GetTransform()->matrix;
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, 130, 100, 1, KTEvent::kAlt);
    EXPECT_TRUE(v->GetNavigationFlags() & KTModelerViewportController::kOrbiting);
    Send(v, KTEvent::kDrag, 150, 80, 1, KTEvent::kAlt);
    const CVector eye1 = camera->GetPathPosition();
    EXPECT_NEAR((eye1 - target).Length(), (eye0 - target).Length(), 1e-9);
    // The eye turns, in the camera's frame before the step, by the angle between the trackball points
    // about their cross product (q x s: the scene follows the pointer), right-handed.
    const CVector s = Sphere(130, 100), q = Sphere(150, 80);
    // From (130, 100) to (150, 80) the dot product is about 0.949, an angle of roughly 18.3
    // degrees.
    const double angle = std::acos(s.Dot(q));
    CVector n;
    CVector::CrossProduct(q, s, n);
    n = n * (1.0 / n.Length());
    // In the camera's own frame the eye sits on the positive z axis, at its distance from the
    // target.
    const CVector v0(0, 0, (eye0 - target).Length());
    CVector nv;
    CVector::CrossProduct(n, v0, nv);
    // Rodrigues' formula for turning v0 by the angle about the unit axis n. It is worked out here
    // so the result does not depend on the camera's own rotation code.
    const CVector turned =
        v0 * std::cos(angle) + nv * std::sin(angle) + n * (n.Dot(v0) * (1 - std::cos(angle)));
    const CVector expected = target + before.TransformVector(turned);
    EXPECT_LT((eye1 - expected).Length(), 1e-9);
    EXPECT_NEAR(AngleBetween(eye0 - target, eye1 - target), AngleBetween(v0, turned), 1e-9);
    // The same point again turns nothing; points crossing the circle give one step without rotation.
    Send(v, KTEvent::kDrag, 150, 80, 1, KTEvent::kAlt);
    EXPECT_TRUE((camera->GetPathPosition() - eye1).Length() < 1e-12);
    // The roll is stored as well, since a step from inside the circle to outside it must change
    // neither the eye nor the roll.
    const double roll = camera->GetTransform()->GetRotationScalar();
    Send(v, KTEvent::kDrag, 3, 3, 1, KTEvent::kAlt);
    EXPECT_TRUE((camera->GetPathPosition() - eye1).Length() < 1e-12);
    EXPECT_EQ(camera->GetTransform()->GetRotationScalar(), roll);
    // The tracked point still moves on to the rim, where z is 0, although nothing was turned.
    EXPECT_EQ(v->GetTrackballVector().z, 0.0);
    Send(v, KTEvent::kButtonUp, 3, 3, 1, KTEvent::kAlt);
    EXPECT_FALSE(v->GetNavigationFlags() & KTModelerViewportController::kOrbiting);
    v->SetCapture(false);
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(std::isnan(camera->GetTransform()->matrix.m[c][c]));
}

TEST_F(ViewportTest, OutsideTheCircleTheCameraRollsUnlessTheNavigationButtonPreferenceIsSet) {
    AttachMesh(Shape::cube);
    KTModelerViewportController* v = Perspective();
    CCameraObject* camera = v->GetCamera();
    modeler.modifierFlags = KTModeler::kAlt;
    // The hook answers every option number with the same byte, so the loop can switch the
    // preference by changing that byte.
    modeler.SetViewOptionHook([](int) -> uint8_t* { return &g_navigationButton; });
    for (const uint8_t preference : {0, 1}) {
        SCOPED_TRACE(int(preference));
        g_navigationButton = preference;
        // Read anew in each pass, because the first pass leaves the camera rolled.
        const double roll = camera->GetTransform()->GetRotationScalar();
        v->SetCapture(true);
        // Both points lie about 143 pixels from the centre, outside the radius of 90, so the drag
        // is a roll from its first step.
        Send(v, KTEvent::kButtonDown, 5, 5, 1, KTEvent::kAlt);
        Send(v, KTEvent::kDrag, 235, 5, 1, KTEvent::kAlt);
        Send(v, KTEvent::kButtonUp, 235, 5, 1, KTEvent::kAlt);
        v->SetCapture(false);
        const CVector s = Sphere(5, 5), q = Sphere(235, 5);
        const double angle = std::acos(s.Dot(q));
        // The sign of the cross product gives the direction. From (-115, 85) to (115, 85) it is
        // negative, a clockwise drag of about 107 degrees, so the angle is subtracted. With the
        // preference set the roll has to stay as it was.
        const double expected = preference ? roll : (s.x * q.y - s.y * q.x > 0 ? roll + angle : roll - angle);
        EXPECT_NEAR(camera->GetTransform()->GetRotationScalar(), expected, 1e-9);
    }
    // The hook is removed so that nothing later in the fixture asks the test's byte.
    modeler.SetViewOptionHook(nullptr);
}

TEST_F(ViewportTest, PanAndDollyMoveTheCameraByTheStepScale) {
    AttachMesh(Shape::cube);
    modeler.modifierFlags = KTModeler::kAlt;
    // The left view: its axes are not the world's.
    KTModelerViewportController* v = modeler.GetViewport(0);
    CCameraObject* camera = v->GetCamera();
    // A pixel moves the camera by 0.002 of its distance, with 0.002 itself as the lower limit for
    // very near cameras.
    const double k = std::max(0.002, 0.002 * double(camera->GetCenterOffsetToParent().Length()));
    const CVector eye0 = camera->GetPathPosition();
    // Read before the drag; the offset is expressed in these axes.
    const CMatrix axes = camera->GetWorldMatrix(true);
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, 100, 100, 1, KTEvent::kAlt);
    Send(v, KTEvent::kDrag, 112, 95, 1, KTEvent::kAlt);
    Send(v, KTEvent::kButtonUp, 112, 95, 1, KTEvent::kAlt);
    v->SetCapture(false);
    // The drag goes 12 pixels right and 5 up. Window rows count downwards, so the -5 changes sign.
    // The camera moves by the opposite of this, which makes the scene follow the pointer.
    const CVector moved = axes.TransformVector(CVector(k * 12, -k * -5, 0));
    EXPECT_LT((camera->GetPathPosition() - (eye0 - moved)).Length(), 1e-9);

    // A dolly of 10 pixels upwards in the perspective view.
    v = Perspective();
    camera = v->GetCamera();
    const double d0 = camera->GetTargetDistance();
    // The dolly uses the same factor but never counts the distance as less than 1.
    const double step =
        std::max(0.002, 0.002 * std::max(double(camera->GetCenterOffsetToParent().Length()), 1.0));
    const CVector eye1 = camera->GetPathPosition();
    // The camera's z axis points from the target to the eye, so subtracting it below brings the
    // eye nearer.
    const CVector forward = camera->GetWorldMatrix(true).TransformVector(CVector(0, 0, 1));
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, 100, 100, 2, KTEvent::kAlt);
    EXPECT_TRUE(v->GetNavigationFlags() & KTModelerViewportController::kDollying);
    // Ten pixels upwards with button value 2 shorten the target distance by ten steps.
    Send(v, KTEvent::kDrag, 100, 90, 2, KTEvent::kAlt);
    Send(v, KTEvent::kButtonUp, 100, 90, 2, KTEvent::kAlt);
    v->SetCapture(false);
    EXPECT_NEAR(camera->GetTargetDistance(), d0 - step * 10, 1e-9);
    EXPECT_LT((camera->GetPathPosition() - (eye1 - forward * (step * 10))).Length(), 1e-9);
}

TEST_F(ViewportTest, EachCameraFramesTheEditedObjectOnlyTheFirstTimeItIsShown) {
    AttachMesh(Shape::cube);
    KTModelerViewportController* v = modeler.GetViewport(0);
    CCameraObject* bottom = v->GetCamera(6);
    const CVector before = bottom->GetPathPosition();
    v->SelectCamera(6, false);
    EXPECT_GT((bottom->GetPathPosition() - before).Length(), 1e-6);
    // Stands for a position the user chose. Going to another camera and back must leave it alone,
    // which shows that framing happens on the first display only.
    bottom->SetPathPosition(CVector(0.25, -40, 0.5));
    v->SelectCamera(1, false);
    v->SelectCamera(6, false);
    EXPECT_LT((bottom->GetPathPosition() - CVector(0.25, -40, 0.5)).Length(), 1e-12);
}

TEST_F(ViewportTest, ArrowNudgesMoveTheSelectionInOneUndoStepPerSequence) {
    AttachMesh(Shape::grid);
    modeler.SetSelectionMode(0, false);
    // Vertices 10 and 11 are selected and have to move together; vertex 0 is not and serves as the
    // one that must stay.
    mesh->SetVertexFlag(10, true, kSelected);
    mesh->SetVertexFlag(11, true, kSelected);
    KTModelerViewportController* v = modeler.GetViewport(0);
    // In this view the camera's axes are not the world's, so a nudge that used world x and y would
    // fail the comparison.
    const CMatrix axes = v->GetCamera()->GetWorldMatrix(true);
    const CVector x = axes.TransformVector(CVector(1, 0, 0)), y = axes.TransformVector(CVector(0, 1, 0));
    struct Case {
        int modifiers;
        CVector offset;
    } cases[] = {
        {KTEvent::kRight, x * 0.1},
        {KTEvent::kLeft, x * -0.1},
        {KTEvent::kUp, y * 0.1},
        {KTEvent::kDown, y * -0.1},
        {KTEvent::kRight | KTEvent::kShift, x * 1.0},
        {KTEvent::kRight | KTEvent::kUp, x * 0.1},
    };
    // The last case holds Right and Up together and expects x only: Right wins and the two are not
    // added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        const int steps = m_step;
        // Read again for each case, as the earlier cases have already moved the vertices.
        const CVector start = WorldVertex(10), other = WorldVertex(11), still = WorldVertex(0);
        for (int i = 1; i <= 3; ++i) {
            // Three key-downs without a key-up count as one sequence: the offset grows to three
            // steps while only one undo step is recorded.
            Send(v, KTEvent::kKeyDown, 0, 0, 0, c.modifiers);
            EXPECT_LT((WorldVertex(10) - (start + c.offset * double(i))).Length(), 1e-5);
            EXPECT_LT((WorldVertex(11) - (other + c.offset * double(i))).Length(), 1e-5);
        }
        EXPECT_EQ(m_step, steps + 1);
        EXPECT_LT((WorldVertex(0) - still).Length(), 1e-9);
        EXPECT_TRUE(v->IsNudging());
        // Ends the sequence; without it the next case would continue the same undo step.
        Send(v, KTEvent::kKeyUp, 0, 0, 0, 0);
        EXPECT_FALSE(v->IsNudging());
    }
}

// --- Picking

TEST_F(ViewportTest, AClickInVertexModeSelectsEveryVertexUnderTheSquareAndInFaceModeTheNearestFace) {
    AttachMesh(Shape::cube);
    modeler.preHighlight = 0;
    KTModelerViewportController* v = Front();
    modeler.SetSelectionMode(0, false);
    // Seen from the front, (1, 1, 0) lies behind (1, 1, 1).
    const auto corner = At(v, CVector(1, 1, 1));
    // The click is two pixels beside the corner on purpose, to hit by the size of the pick square
    // and not by an exact position.
    Click(v, corner[0] + 2, corner[1] - 2);
    EXPECT_EQ(VerticesWith(*mesh, kSelected), (std::set<int>{3, 7}));
    // The bounds are the click point plus and minus 3.5 pixels: from -1.5 to 5.5 across round +2,
    // and from -5.5 to 1.5 down round -2. So exactly these two vertices lie under the square.
    EXPECT_EQ(VerticesInside(v, corner[0] - 1.5, corner[1] - 5.5, corner[0] + 5.5, corner[1] + 1.5),
              (std::set<int>{3, 7}));

    modeler.SetSelectionMode(3, false);
    mesh->ClearSelection();
    // A point on the plane z = 1, inside one of the two front triangles and away from their shared
    // diagonal.
    const auto face = At(v, CVector(0.3, 0.6, 1));
    Click(v, face[0], face[1]);
    // Triangle 3 (corners 7, 6, 4) of the front face; the back face behind it is not taken.
    EXPECT_EQ(FacesWith(*mesh, kSelected), std::set<int>{3});
}

TEST_F(ViewportTest, ARubberBandSelectsExactlyTheVerticesInsideIt) {
    AttachMesh(Shape::grid);
    modeler.preHighlight = 0;
    modeler.SetSelectionMode(0, false);
    KTModelerViewportController* v = Front();
    const auto a = At(v, CVector(1.5, 0.5, 0)), b = At(v, CVector(5.5, 3.5, 0));
    // Sorted because a larger world y gives a smaller window row.
    const int x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]), y0 = std::min(a[1], b[1]),
              y1 = std::max(a[1], b[1]);
    Band(v, x0, y0, x1, y1);
    const std::set<int> inside = VerticesInside(v, x0, y0, x1, y1);
    // The band goes from (1.5, 0.5) to (5.5, 3.5) and encloses x = 2 to 5 and y = 1 to 3, that is
    // 4 * 3 = 12 vertices.
    EXPECT_EQ(inside.size(), 12u);
    EXPECT_EQ(VerticesWith(*mesh, kSelected), inside);

    // Ctrl at the release: the picked ones are deselected, the rest kept.
    const auto c = At(v, CVector(1.5, 1.5, 0)), d = At(v, CVector(3.5, 3.5, 0));
    Band(v, std::min(c[0], d[0]), std::min(c[1], d[1]), std::max(c[0], d[0]), std::max(c[1], d[1]),
         KTEvent::kCtrl);
    std::set<int> kept = inside;
    for (int i : VerticesInside(v, std::min(c[0], d[0]), std::min(c[1], d[1]), std::max(c[0], d[0]),
                                std::max(c[1], d[1])))
        kept.erase(i);
    // The second band holds x = 2 and 3 with y = 2 and 3, so 12 - 4 = 8 remain.
    EXPECT_EQ(kept.size(), 8u);
    EXPECT_EQ(VerticesWith(*mesh, kSelected), kept);

    // A band 3 pixels wide is a click at its release point: in face mode the face there (square (2, 1),
    // its lower right triangle), not the one under the press.
    modeler.SetSelectionMode(3, false);
    mesh->ClearSelection();
    const auto p = At(v, CVector(2.7, 1.3, 0));
    Band(v, p[0] - 3, p[1] - 30, p[0], p[1]);
    // Square (2, 1) is number 1 * 8 + 2 = 10, and with two triangles to a square its first one is
    // 20. The band is 30 pixels high, so being narrow in one direction is enough to make it a
    // click.
    EXPECT_EQ(FacesWith(*mesh, kSelected), std::set<int>{20});

    // A click on empty space clears.
    Click(v, 2, 2);
    EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
}

TEST_F(ViewportTest, TheRightButtonOpensTheContextMenuAndChangesNothing) {
    AttachMesh(Shape::grid);
    modeler.SetSelectionMode(0, false);
    // This selection has to survive both clicks, the one on the mesh and the one on empty space,
    // which with the left button would clear it.
    mesh->SetVertexFlag(3, true, kSelected);
    KTModelerViewportController* v = Front();
    std::vector<std::array<int, 3>> menus;
    v->SetContextMenuCallback(&ContextMenu, &menus);
    const auto p = At(v, CVector(2.5, 1.5, 0));
    // Button value 2 is the right button. The first point lies on the grid and reports a hit, the
    // second near the window's corner reports none.
    Click(v, p[0], p[1], 0, 2);
    Click(v, 2, 2, 0, 2);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (std::array<int, 3>{p[0], p[1], 0}));
    EXPECT_EQ(menus[1], (std::array<int, 3>{2, 2, 1}));
    EXPECT_EQ(VerticesWith(*mesh, kSelected), std::set<int>{3});
}

TEST_F(ViewportTest, HoverHighlightingRunsOnlyAfterMovesBeyondTheThresholds) {
    AttachMesh(Shape::grid);
    modeler.SetSelectionMode(0, false);
    KTModelerViewportController* v = Front();
    const auto p = At(v, WorldVertex(12));
    // Evaluated again at each call, so every check sees the flags as the last event left them.
    auto highlighted = [&] { return VerticesWith(*mesh, kHighlighted); };
    Send(v, KTEvent::kPointerMove, p[0], p[1]);
    EXPECT_EQ(highlighted(), std::set<int>{12});
    // A pick would highlight 12 again: moves of 2 pixels across and 4 down run none.
    mesh->ClearSelection();
    // ClearSelection removed the highlight too, so an empty result after these moves means that no
    // pick was run.
    Send(v, KTEvent::kPointerMove, p[0] + 2, p[1]);
    Send(v, KTEvent::kPointerMove, p[0], p[1] + 4);
    EXPECT_TRUE(highlighted().empty());
    // Three pixels across is past the threshold of two, and the pick brings the highlight back.
    Send(v, KTEvent::kPointerMove, p[0] + 3, p[1]);
    EXPECT_EQ(highlighted(), std::set<int>{12});
    // Another viewport picks at once.
    Send(modeler.GetViewport(2), KTEvent::kPointerMove, p[0] + 3, p[1]);
    mesh->ClearSelection();
    // The pointer is where it was at the last pick in this view. It picks all the same, because
    // another viewport has handled a move in between.
    Send(v, KTEvent::kPointerMove, p[0] + 3, p[1]);
    EXPECT_EQ(highlighted(), std::set<int>{12});
    // The click turns the highlight into the selection.
    Click(v, p[0] + 3, p[1]);
    EXPECT_EQ(VerticesWith(*mesh, kSelected), std::set<int>{12});
    // Not in the weighted vertex mode while vertices are selected.
    modeler.SetSelectionMode(1, false);
    mesh->SetVertexFlag(0, true, kSelected);
    // The flag was set directly on the mesh, so the count of selected vertices is brought up to
    // date before the hover.
    mesh->CountVertexSelection();
    const auto q = At(v, WorldVertex(30));
    Send(v, KTEvent::kPointerMove, q[0], q[1]);
    EXPECT_FALSE(highlighted().count(30));
}

TEST_F(ViewportTest, EdgeTurnModeAppliesOnlyTheNearestEdge) {
    AttachMesh(Shape::grid);
    modeler.preHighlight = 0;
    modeler.SetSelectionMode(2, false);
    KTModelerViewportController* v = Front();
    const auto a = At(v, CVector(0.5, 0.5, 0)), b = At(v, CVector(2.5, 2.5, 0));
    const int x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]), y0 = std::min(a[1], b[1]),
              y1 = std::max(a[1], b[1]);
    Band(v, x0, y0, x1, y1);
    // The same band in plain edge mode takes several edges, which shows that the single edge
    // further down comes from the turn mode and not from the band's size.
    EXPECT_GT(EdgesWith(*mesh, kSelected).size(), 4u);
    EXPECT_EQ(modeler.turns, 0);
    modeler.SetEdgeTurnMode(true);
    // Switching the mode on clears the edge selection, so the next count starts from nothing.
    EXPECT_TRUE(EdgesWith(*mesh, kSelected).empty());
    Band(v, x0, y0, x1, y1);
    EXPECT_EQ(EdgesWith(*mesh, kSelected).size(), 1u);
    EXPECT_EQ(modeler.turns, 1);
}

TEST_F(ViewportTest, HitRecordsOfOtherNameCountsAndPastTheCapacityAreNotRead) {
    KTModelerToolSelector* selector = modeler.GetSelector();
    // The selection buffer is filled by hand. As OpenGL lays it out, each record is a name count,
    // the smallest and largest depth, and then the names.
    uint32_t* buffer = selector->GetPickBuffer();
    const std::vector<uint32_t> words = {
        3, 10, 11, 1, 0, 2,        // three names
        4, 50, 51, 1, 0, 3, 7,     // four names: kept
        5, 5,  6,  1, 0, 3, 8,  9, // five names
        4, 20, 21, 1, 0, 3, 9,     // four names, nearer: kept
        4, 90, 91, 1, 0, 3, 12,    // four names, farther: not nearer
    };
    std::copy(words.begin(), words.end(), buffer);
    // In this mode a record counts only if it is nearer than those before it: depth 50 is taken,
    // 20 replaces it as the nearest, and 90 is passed over. The records with three and five names
    // are stepped over by their length.
    selector->ProcessHits(5, false, false, 2);
    ASSERT_EQ(selector->GetHits().GetSize(), 2);
    EXPECT_EQ(selector->GetHits()[0].index, 7u);
    EXPECT_EQ(selector->GetHits()[1].index, 9u);
    EXPECT_EQ(modeler.GetCurrentHit()->depth, 20u);
    // With the third argument set every four-name record is kept, whatever its depth, so the one
    // at depth 90 is added.
    selector->ProcessHits(5, false, true, 2);
    EXPECT_EQ(selector->GetHits().GetSize(), 3);
    // The last four-name record runs past a capacity that ends inside it.
    selector->SetPickCapacity(int(words.size()) - 2);
    selector->ProcessHits(5, false, true, 2);
    // The five records take 6 + 7 + 8 + 7 + 7 = 35 words. The last begins at word 28 and would
    // need all 35, but the capacity is 33, so it is left out.
    EXPECT_EQ(selector->GetHits().GetSize(), 2);
    // An overflowed count reads nothing.
    selector->ProcessHits(-1, false, true, 2);
    EXPECT_EQ(selector->GetHits().GetSize(), 0);
    EXPECT_EQ(modeler.GetCurrentHit(), nullptr);
    // The full capacity is put back so that the selector is left as it was found.
    selector->SetPickCapacity(KTModelerToolSelector::kPickBufferWords);
}

TEST_F(ViewportTest, TheAxisHandlesOfTheGizmoChooseTheConstraint) {
    AttachMesh(Shape::cube);
    KTModelerViewportController* v = Perspective();
    // The gizmo grows with the eye's distance so that it keeps its size on screen; the handles sit
    // a tenth beyond the ends of the axes.
    const double size = (v->GetCamera()->GetWorldOrigin() - scene->GetWorldOrigin()).Length() / 2.5;
    const CVector handles[3] = {CVector(1.1 * size, 0, 0), CVector(0, 1.1 * size, 0),
                                CVector(0, 0, 1.1 * size)};
    // The window's corner is away from the handles, so the pick must report that nothing was
    // chosen.
    EXPECT_FALSE(modeler.PickConstraintAxis(v, 0, 0));
    modeler.modifierFlags = KTModeler::kCtrl | KTModeler::kShift;
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const auto at = At(v, handles[axis]);
        EXPECT_TRUE(modeler.PickConstraintAxis(v, at[0], at[1]));
        // Copied into an array only so that the component can be chosen by the loop's index.
        const double c[3] = {modeler.constraintAxes.x, modeler.constraintAxes.y, modeler.constraintAxes.z};
        EXPECT_EQ(c[axis], 1.0);
        // The press of the viewport goes the same way and toggles it off again.
        Send(v, KTEvent::kButtonDown, at[0], at[1], 1, KTEvent::kCtrl | KTEvent::kShift);
        const double d[3] = {modeler.constraintAxes.x, modeler.constraintAxes.y, modeler.constraintAxes.z};
        // Each axis is switched on by the direct pick and off again by the press, so the next axis
        // starts with the former one cleared.
        EXPECT_EQ(d[axis], 0.0);
    }
    // While the extrude tool is current a pick draws nothing of the second pass; under the cube tool
    // only the world axes.
    const auto x = At(v, handles[0]);
    modeler.currentToolIndex = KTModeler::kExtrude;
    // The same pixel hit the x handle a moment ago, so the miss comes from the current tool alone.
    EXPECT_FALSE(modeler.PickConstraintAxis(v, x[0], x[1]));
    modeler.currentToolIndex = KTModeler::kCube;
    EXPECT_TRUE(modeler.PickConstraintAxis(v, x[0], x[1]));
    EXPECT_EQ(modeler.constraintAxes.x, 1.0);
    // The tool and the modifiers are put back before the fixture ends the edit.
    modeler.currentToolIndex = KTModeler::kSelector;
    modeler.modifierFlags = 0;
}

// --- Overlays

// The viewport drawn into its context, read back and saved as a picture.
class DrawnViewport {
public:
    // Needs a viewport whose context exists. The context is current only while drawing and reading
    // back, and is released before the picture is written.
    DrawnViewport(KTModelerViewportController* v, const std::string& picture) : m_bitmap() {
        EXPECT_TRUE(v->MakeCurrent());
        v->Draw();
        glFinish();
        m_bitmap.Create(kWidth, kHeight, 24);
        // OpenGL starts each row at a multiple of 4 bytes. A row here is 240 * 3 = 720 bytes, so
        // no padding is added.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, m_bitmap.GetBits());
        v->Release();
        EXPECT_TRUE(KTMemoryDIB::WriteImageFile(
            m_bitmap, kalvotest::PicturePath("modeler/" + picture + ".png").c_str(), "png", true, 90));
    }
    // Red, green, blue of the pixel at column x, row y from the top.
    std::array<int, 3> Pixel(int x, int y) const {
        const uint8_t* p =
            m_bitmap.GetBits() + size_t(m_bitmap.GetStride()) * size_t(kHeight - 1 - y) + size_t(3 * x);
        return {p[2], p[1], p[0]};
    }
    bool IsWhite(int x, int y) const { return Pixel(x, y) == std::array<int, 3>{255, 255, 255}; }

private:
    KTMemoryDIB m_bitmap;
};

// A minimal tool whose overlay is the pivot marker alone, so the second pass of a redraw can be
// checked for it without any other tool's drawing.
class PivotTool : public KTModelerTool {
public:
    explicit PivotTool(KTModeler* modeler) : KTModelerTool(modeler) {}
    void Activate() override { m_modeler->SetCurrentTool(this); }
    void DrawOverlay(KTModelerViewportController* viewport) override { m_modeler->DrawPivotMarker(viewport); }
};

// White pixels of a row (y from the top) between two columns.
int WhiteInRow(const DrawnViewport& drawn, int y, int x0, int x1) {
    // Both end columns are included.
    int white = 0;
    for (int x = x0; x <= x1; ++x)
        white += drawn.IsWhite(x, y) ? 1 : 0;
    return white;
}

int WhiteInColumn(const DrawnViewport& drawn, int x, int y0, int y1) {
    int white = 0;
    for (int y = y0; y <= y1; ++y)
        white += drawn.IsWhite(x, y) ? 1 : 0;
    return white;
}

TEST_F(ViewportTest, TheSecondPassDrawsTheRubberBandAndThePivotMarker) {
    AttachMesh(Shape::grid);
    modeler.SetSelectionMode(0, false);
    KTModelerViewportController* v = Front();
    // The wire-frame grid is white too: the band's pixels are counted against the view without it.
    const int top = 45, bottom = 135, left = 40, right = 200;
    // Drawn before the press, so it shows the same view without a band and can be subtracted pixel
    // by pixel.
    DrawnViewport plain(v, "without_band");
    v->SetCapture(true);
    Send(v, KTEvent::kButtonDown, left, top, 1);
    // No button-up follows yet: the band exists only while the drag is open, and the picture below
    // has to be taken in that state.
    Send(v, KTEvent::kDrag, right, bottom, 1);
    ASSERT_TRUE(modeler.GetSelector()->HasBand());
    {
        DrawnViewport drawn(v, "rubber_band");
        // The dotted loop: every other pixel of each side.
        for (const int y : {top, bottom}) {
            // The row has 157 pixels between the insets, so a line with every other pixel set adds
            // about 78, fewer where the grid was white already. The two pixels left out at each
            // end keep the vertical sides out of the count.
            const int added = WhiteInRow(drawn, y, left + 2, right - 2) - WhiteInRow(plain, y, left + 2, right - 2);
            EXPECT_GT(added, 60) << y;
            EXPECT_LT(added, 100) << y;
        }
        for (const int x : {left, right}) {
            // A column has 87 pixels between the insets, so about 43 are expected.
            const int added =
                WhiteInColumn(drawn, x, top + 2, bottom - 2) - WhiteInColumn(plain, x, top + 2, bottom - 2);
            EXPECT_GT(added, 30) << x;
            EXPECT_LT(added, 60) << x;
        }
        // Inside the band nothing is drawn over the view.
        EXPECT_EQ(WhiteInRow(drawn, 90, left + 2, right - 2), WhiteInRow(plain, 90, left + 2, right - 2));
    }
    Send(v, KTEvent::kButtonUp, right, bottom, 1);
    v->SetCapture(false);
    {
        DrawnViewport drawn(v, "after_band");
        // After the release the row is back to its former count, so the band is no longer drawn.
        EXPECT_EQ(WhiteInRow(drawn, top, left + 2, right - 2), WhiteInRow(plain, top, left + 2, right - 2));
    }

    PivotTool tool(&modeler);
    modeler.SetCurrentTool(&tool);
    // Halfway between grid points, so the marker's centre is not on a vertex of the mesh.
    modeler.pivotPoint = CSVector(6.5f, 1.5f, 0.0f);
    {
        DrawnViewport drawn(v, "pivot_marker");
        const auto at = At(v, CVector(6.5, 1.5, 0));
        EXPECT_EQ(drawn.Pixel(at[0], at[1]), (std::array<int, 3>{255, 255, 0}));
        // A point on the same height four units to the left shows that the yellow belongs to the
        // marker and not to the whole row.
        const auto away = At(v, CVector(2.5, 1.5, 0));
        EXPECT_NE(drawn.Pixel(away[0], away[1]), (std::array<int, 3>{255, 255, 0}));
    }
    // The tool is a local object and the modeler holds a pointer to it, so another tool has to
    // become current before the function ends.
    modeler.SelectTool(KTModeler::kSelector, true);
}

// --- Drops

TEST_F(ViewportTest, AMaterialDroppedOnAFaceGoesOnItsSurfaceInOneUndoStep) {
    // Has to exist before the undo description is compared, as that text is loaded from the
    // resources.
    WithResources resources;
    // Built here and not through AttachMesh, because the surfaces have to be assigned before the
    // modeler is attached.
    CMeshObject* cube = NewMesh(Shape::cube);
    meshtest::AddSurfaces(*cube, 1);
    // The front face (triangles 2 and 3) on surface 1.
    cube->SetTriangleSurface(1, 2);
    cube->SetTriangleSurface(1, 3);
    mesh = cube;
    scene->AddChild(cube);
    modeler.Attach(scene.get(), cube);
    modeler.codes.clear();
    KTModelerViewportController* v = Front();
    Held<CMaterial> material;
    material->SetName("dropped");
    // Remembered so that the drop can be shown to leave the other surface alone.
    const CMaterial* before0 = cube->GetSurface(0)->GetMaterial();
    const auto face = At(v, CVector(0.3, 0.6, 1));
    KTEvent drop(KTEvent::kDrop, face[0], face[1]);
    drop.dropKind = KTEvent::kDropMaterial;
    drop.dropObject = material.get();
    // The same event as the drop, changed to the kind sent when a drag enters the viewport.
    KTEvent over = drop;
    over.kind = KTEvent::kDragEnter;
    EXPECT_EQ(v->DragEnter(over), 1);
    v->DragLeave();
    int steps = m_step;
    // Drop returns false here although the material was applied, and returns false again for the
    // miss further down. Whether it worked is therefore judged by the undo step and the surfaces.
    EXPECT_FALSE(v->Drop(drop));
    EXPECT_EQ(m_step, steps + 1);
    KTString name;
    name.LoadString(21625);
    EXPECT_STREQ(GetUndoStepDescription(&m_undo)->GetString(), name.GetString());
    // The scene takes its own copy of the material.
    ASSERT_NE(cube->GetSurface(1)->GetMaterial(), nullptr);
    EXPECT_STREQ(cube->GetSurface(1)->GetMaterial()->GetName().GetString(), "dropped");
    EXPECT_EQ(cube->GetSurface(0)->GetMaterial(), before0);
    EXPECT_EQ(modeler.codes.back(), 3);
    EXPECT_EQ(modeler.modified, 1);

    // Beside the mesh nothing changes.
    KTEvent beside = drop;
    // The point (2, 2) is empty space near the window's corner. Entering there is refused with 0,
    // and a drop records neither an undo step nor a code.
    beside.x = 2;
    beside.y = 2;
    over.x = 2;
    over.y = 2;
    EXPECT_EQ(v->DragEnter(over), 0);
    v->DragLeave();
    steps = m_step;
    modeler.codes.clear();
    EXPECT_FALSE(v->Drop(beside));
    EXPECT_EQ(m_step, steps);
    EXPECT_TRUE(modeler.codes.empty());

    // With the whole-object word every surface.
    Held<CMaterial> other;
    other->SetName("whole");
    drop.dropObject = other.get();
    // The point is still the one on the front face, yet surface 0, which has no triangle there,
    // has to receive the material too.
    drop.dropFlag = 1;
    EXPECT_FALSE(v->Drop(drop));
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(cube->GetSurface(i)->GetMaterial(), nullptr);
        EXPECT_STREQ(cube->GetSurface(i)->GetMaterial()->GetName().GetString(), "whole") << i;
    }
}

} // namespace

namespace {

// The start vector already has length 1, since 0.09 + 0.49 + 0.42 = 1, so normalising it leaves
// only rounding errors. The smallest offsets vanish in the addition and give equal vectors, the
// larger ones give vectors that are almost parallel.
TEST(Trackball, NearlyParallelPointsNeverGiveANaNStep) {
    // Rounding can put the dot product of two normalised vectors just above 1.
    for (double e : {0.0, 1e-17, 1e-16, 1e-12, 1e-9}) {
        SCOPED_TRACE(e);
        const CVector s = KTTrackballNormalised(CVector(0.3, 0.7 + e, 0.64807406984078));
        const CVector q = KTTrackballNormalised(CVector(0.3 + e, 0.7, 0.64807406984078));
        CVector axis;
        double angle = 0.0;
        // Either answer is accepted. The axis and the angle are looked at only when the function
        // says that there is a turn.
        if (KTTrackballTurn(s, q, axis, angle)) {
            EXPECT_FALSE(std::isnan(angle));
            EXPECT_FALSE(std::isnan(axis.x + axis.y + axis.z));
        }
        EXPECT_FALSE(std::isnan(KTTrackballRoll(s, q)));
        // Scaling by 1 + e makes the first vector slightly too long, so the dot product can pass 1
        // without relying on rounding.
        EXPECT_FALSE(std::isnan(KTTrackballRoll(CVector(0.6, 0.8, 0) * (1.0 + e), CVector(0.6, 0.8, 0))));
    }
    CVector axis;
    double angle = 0.0;
    EXPECT_FALSE(KTTrackballTurn(CVector(0, 0, 1), CVector(0, 0, 1), axis, angle));
    // The first point is the middle of the ball and has no direction in the window plane, so there
    // is no roll to measure.
    EXPECT_EQ(KTTrackballRoll(CVector(0, 0, 1), CVector(1, 0, 0)), 0.0);
    // A quarter roll, positive anticlockwise.
    EXPECT_NEAR(KTTrackballRoll(CVector(1, 0, 0), CVector(0, 1, 0)), M_PI / 2, 1e-12);
    EXPECT_NEAR(KTTrackballRoll(CVector(0, 1, 0), CVector(1, 0, 0)), -M_PI / 2, 1e-12);
}

} // namespace

namespace {

TEST_F(ViewportTest, TheHitTestAnswersWhetherTheSelectionIsUnderThePointer) {
    AttachMesh(Shape::grid);
    modeler.SetSelectionMode(3, false);
    mesh->ClearSelection();
    mesh->SetFaceFlag(20, true, kSelected);
    // The selected-face list, as a redraw of the views leaves it.
    mesh->RefreshModelerLists();
    KTModelerViewportController* v = Front();
    // The first point is in triangle 20, the selected one. The second is in square (5, 2), number
    // 21, whose triangle 42 is on the mesh but not selected, so it must not count as a hit.
    const auto on = At(v, CVector(2.7, 1.3, 0)), off = At(v, CVector(5.7, 2.3, 0));
    EXPECT_TRUE(modeler.HitTestAt(v, on[0], on[1]));
    ASSERT_NE(modeler.GetCurrentHit(), nullptr);
    EXPECT_EQ(modeler.GetCurrentHit()->kind, 2u);
    EXPECT_FALSE(modeler.HitTestAt(v, off[0], off[1]));
    // Nothing of the selection changes.
    EXPECT_EQ(FacesWith(*mesh, kSelected), std::set<int>{20});
}

} // namespace
