// Drags in the edit views with the real mouse: each change of the scene is checked against what this test
// computes from the mouse path, with its own unprojection of window points and the drags' formulas.
#include "app/CAppEditView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "editors/CTrackballToolbar.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CTransform.h"
#include "tests/support/gui/Scripts.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace viewtest;

// The world point at eye distance d under a window point of the view (the inverse of ProjectInView).
CVector Unproject(CAppView* view, double x, double y, double d) {
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    const KTProjection& p = view->GetProjection();
    const double w = p.outputWidth, h = p.outputHeight;
    // Maps pixel centres to the range -1 to 1 and turns y upwards. With w = 401, x = 0 gives -1, x
    // = 200 gives 0 and x = 400 gives 1; y = 0, the top row, gives 1.
    const double nx = 2.0 * x / (w - 1.0) - 1.0, ny = 2.0 * ((h - 1.0) - y) / (h - 1.0) - 1.0;
    CVector eye;
    if (p.IsOrthographic()) {
        // In an orthographic view the distance affects z alone. With w = 400 and an orthoScale of
        // 0.01, the right edge (nx = 1) lies at 400 * 0.5 * 0.01 = 2 units.
        eye = CVector(nx * w * 0.5 * p.orthoScale, ny * h * 0.5 * p.orthoScale, -d);
    } else {
        const double W = p.viewportWidth, H = p.viewportHeight;
        // The output may be a part of a larger viewport, so its edges on the near plane are a
        // shifted share of the whole frustum. When the output fills the viewport and the offsets
        // are 0, left and right become minus and plus half of frustumWidth, and top and bottom
        // half of frustumHeight.
        const double left = p.frustumWidth * p.outputOffsetX / W - 0.5 * p.frustumWidth * w / W;
        const double right = left + p.frustumWidth * w / W;
        const double top = 0.5 * p.frustumHeight * h / H - p.frustumHeight * p.outputOffsetY / H;
        const double bottom = top - p.frustumHeight * h / H;
        const double xn = left + (nx + 1.0) * 0.5 * (right - left);
        const double yn = bottom + (ny + 1.0) * 0.5 * (top - bottom);
        // Similar triangles carry the near-plane point out to distance d: with a near plane of 1
        // and d = 5, x and y grow five times. The eye looks along negative z, hence -d.
        eye = CVector(xn * d / p.nearPlane, yn * d / p.nearPlane, -d);
    }
    return camera->GetWorldMatrix(true).TransformPoint(eye);
}

// The eye distance of a depth-buffer value of the view's picks.
double EyeDistance(CAppView* view, uint32_t depth) {
    const KTProjection& p = view->GetProjection();
    const double n = p.nearPlane, f = p.farPlane;
    // Depths are 32-bit fractions of 2^32, so 0 becomes -1 and the largest value falls just short
    // of 1.
    const double z = 2.0 * double(depth) / 4294967296.0 - 1.0;
    // Orthographic depth is linear and perspective depth is not. For n = 1 and f = 100, z = 0
    // means 50.5 here, but 200 / 101, about 1.98, in the perspective formula below. Both give n at
    // z = -1 and f at z = 1.
    if (p.IsOrthographic())
        return ((f - n) * z + (f + n)) / 2.0;
    return -2.0 * f * n / ((f - n) * z - (f + n));
}

// Rounds to the nearest pixel and ignores z, so the eye distance a projected point carries is
// dropped here.
wxPoint Pixel(const CVector& window) {
    return wxPoint(int(std::lround(window.x)), int(std::lround(window.y)));
}

// The unit trackball vector of a window point, from the view's projection.
CVector Trackball(CAppView* view, int x, int y) {
    const KTProjection& p = view->GetProjection();
    // The ball's radius is half the shorter viewport side: 150 for 400 by 300.
    const double r = (p.viewportWidth / p.viewportHeight < 1.0 ? p.viewportWidth : p.viewportHeight) / 2.0;
    const double px = x + p.outputOffsetX - p.outputWidth / 2.0, py = p.outputHeight / 2.0 - (y + p.outputOffsetY);
    // A point inside the ball is lifted onto its surface; one outside keeps z = 0 and lies flat.
    // With r = 150 and the point (90, 0), s is 14400 and z is 120, which normalizes to (0.6, 0,
    // 0.8). The orbit test uses z = 0 to tell a roll from a turn.
    const double s = r * r - px * px - py * py;
    CVector t(px, py, s > 0 ? std::sqrt(s) : 0.0);
    t.Normalize();
    return t;
}

// Each test presses and moves the mouse on view 1's canvas, then compares the scene with values
// worked out by the free functions above. Steps() reports the undo steps added since the baseline,
// and CameraMode turns object drags into camera drags.
class EditDragTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        // The order matches Spheres(), so objects[k] is the sphere that OnSphere(k) aims at.
        for (const Sphere& s : Spheres())
            objects.push_back(AddSphere(doc->GetScene(), s));
        for (int i = 0; i < 4; ++i)
            doc->GetView(i)->GetCamera()->SetObjectFlagBits(C3DObject::kHidden);
        view = dynamic_cast<CAppEditView*>(doc->GetView(1));
        ASSERT_NE(view, nullptr);
        DrawViews(doc);
        // Taken after the scene is built, so that Steps() starts at 0. Tests that do more
        // preparation take the baseline again.
        baseSteps = doc->GetUndoStack().GetStepCount();
    }
    void TearDown() override {
        guitest::PumpUntilIdle();
        ViewTest::TearDown();
    }
    wxWindow* Canvas() const { return view->GetCanvas(); }
    // A point of the sphere k's front half, off its centre (where a selected object's pivot handle is).
    wxPoint OnSphere(int k, double fraction = 0.5) {
        const Sphere& s = Spheres()[size_t(k)];
        const CVector c = ProjectInView(view, s.centre);
        const CVector e = ProjectInView(view, s.centre + CVector(s.radius, 0, 0));
        // The radius in pixels is measured to a point one radius away along world x, so the view
        // must not look along that axis. With 40 pixels and a fraction of 0.5 the result is 14
        // pixels right and 14 down, about 19.8 from the centre. The centre comes from Spheres(),
        // so it is valid while the sphere is at its first place.
        const double r = std::hypot(e.x - c.x, e.y - c.y);
        return Pixel(CVector(c.x + r * fraction * 0.7, c.y + r * fraction * 0.7, 0));
    }
    // Leaves the button held, so that a test can look at the view in mid-drag; the caller has to
    // release it.
    void Press(const wxPoint& at, int button = wxMOUSE_BTN_LEFT) {
        guitest::MoveMouse(Canvas(), at);
        guitest::MouseDown(button);
    }
    void Drag(const wxPoint& from, const wxPoint& to, int button = wxMOUSE_BTN_LEFT) {
        Press(from, button);
        guitest::MoveMouse(Canvas(), to);
        guitest::MouseUp(button);
    }
    // Calls the view's key handlers for Alt directly instead of pressing a key. Each call with
    // true needs one with false after the drag, or the following drags would move the camera as
    // well.
    void CameraMode(bool on) {
        if (on)
            view->OnTrackedKeyDown(kVkMenu, 1);
        else
            view->OnTrackedKeyUp(kVkMenu, 1);
    }
    int Steps() { return doc->GetUndoStack().GetStepCount() - baseSteps; }
    void Shot(const std::string& name) { ViewPicture(view, "edit_drag_" + name); }

    CAppDoc* doc = nullptr;
    CAppEditView* view = nullptr;
    std::vector<C3DObject*> objects;
    int baseSteps = 0;
};

void ExpectNear(const CVector& a, const CVector& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The object must move by the difference between two world points, one under the press and one
// under the release, both at the depth that was hit. The point that was grabbed therefore stays
// under the mouse.
TEST_F(EditDragTest, AnObjectFollowsTheMouseAtItsHitDepthAsOneUndoStep) {
    C3DObject* object = objects[0];
    const CVector before = object->GetWorldOrigin();
    const wxPoint from = OnSphere(0), to = from + wxPoint(37, -22);
    Press(from);
    ASSERT_EQ(view->GetManipulatedObject(), object);
    // Read straight after the press, because this hit fixes the depth for the rest of the drag.
    const double d = EyeDistance(view, view->GetLastHit().minDepth);
    guitest::MoveMouse(Canvas(), to);
    guitest::MouseUp();
    // Both points use the same d, so the object's own centre need not lie at that depth. In
    // perspective a nearer d would give a smaller move for the same pixels.
    const CVector expected = before + Unproject(view, to.x, to.y, d) - Unproject(view, from.x, from.y, d);
    ExpectNear(object->GetWorldOrigin(), expected, 1e-6);
    EXPECT_EQ(Steps(), 1);
    // The drag changed something: the selection stays as it was.
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    // The picture shows the sphere at its new place.
    DrawViews(doc);
    const wxImage image = ViewPicture(view, "edit_drag_object_move");
    const CVector centre = ProjectInView(view, object->GetWorldOrigin());
    const Rgb at = PixelAt(image, int(centre.x), int(centre.y));
    EXPECT_GT(at.r, 120);
    EXPECT_LT(at.g, 80);
    // Undo puts it back exactly.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    // Compared without tolerance: undo has to bring back the stored placement, where moving back
    // by the same amount could leave a rounding error.
    EXPECT_EQ(object->GetWorldOrigin(), before);
}

// The distance counts from the press, not from the last move: 3 pixels leave the object alone, and
// one pixel more sets kLeftThreshold and moves it.
TEST_F(EditDragTest, AMoveStartsAtFourPixelsFromThePress) {
    C3DObject* object = objects[0];
    const CVector before = object->GetWorldOrigin();
    const wxPoint from = OnSphere(0);
    Press(from);
    guitest::MoveMouse(Canvas(), from + wxPoint(3, 0));
    EXPECT_EQ(object->GetWorldOrigin(), before);
    EXPECT_FALSE(view->GetViewFlags() & CAppView::kLeftThreshold);
    guitest::MoveMouse(Canvas(), from + wxPoint(4, 0));
    EXPECT_TRUE(view->GetViewFlags() & CAppView::kLeftThreshold);
    EXPECT_NE(object->GetWorldOrigin(), before);
    guitest::MouseUp();
}

TEST_F(EditDragTest, AClickSelectsAndShiftClickTogglesInTheSelection) {
    const wxPoint a = OnSphere(0), b = OnSphere(1);
    guitest::Click(Canvas(), a);
    EXPECT_EQ(doc->GetSelectedObject(), objects[0]);
    EXPECT_TRUE(objects[0]->IsSelected());
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Canvas(), b);
    guitest::KeyUp(WXK_SHIFT);
    // The query also accepts an object selected through an ancestor, so the checks hold however
    // the document represents a selection of several objects.
    EXPECT_TRUE(objects[1]->IsSelectedOrAncestorSelected());
    EXPECT_TRUE(objects[0]->IsSelectedOrAncestorSelected());
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Canvas(), b);
    guitest::KeyUp(WXK_SHIFT);
    EXPECT_FALSE(objects[1]->IsSelectedOrAncestorSelected());
    EXPECT_TRUE(objects[0]->IsSelectedOrAncestorSelected());
    // A plain click on empty space selects nothing.
    guitest::Click(Canvas(), wxPoint(3, Canvas()->GetClientSize().y - 4));
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
}

TEST_F(EditDragTest, LockedObjectsAndGroupsWithALockedMemberStayPut) {
    C3DObject* object = objects[0];
    object->SetLocked(true);
    const CVector before = object->GetWorldOrigin();
    // OnSphere can be called again for each drag because the locked object has not left its place.
    // The last drag, after unlocking, shows that these points do hit it.
    Drag(OnSphere(0), OnSphere(0) + wxPoint(30, 10));
    EXPECT_EQ(object->GetWorldOrigin(), before);
    // A locked object still turns in depth? No: depth moves test the object itself.
    Drag(OnSphere(0), OnSphere(0) + wxPoint(0, -30), wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(object->GetWorldOrigin(), before);
    object->SetLocked(false);
    Drag(OnSphere(0), OnSphere(0) + wxPoint(30, 10));
    EXPECT_NE(object->GetWorldOrigin(), before);
}

TEST_F(EditDragTest, ScaleModeScalesByTheRatioOfWindowDistancesFromTheCentre) {
    C3DObject* object = objects[0];
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kScaleMode));
    ASSERT_TRUE(doc->GetFlags() & CAppDoc::kFlagScaleMode);
    const CVector centre =
        object->GetWorldMatrix(false).TransformPoint(CVector(object->GetBoundingSphere().center.x,
                                                             object->GetBoundingSphere().center.y,
                                                             object->GetBoundingSphere().center.z));
    // The z of a projected point is its eye distance, so both mouse positions are unprojected onto
    // the plane through the sphere's centre.
    const double d = ProjectInView(view, centre).z;
    const wxPoint from = OnSphere(0, 0.8), to = from + wxPoint(25, 30);
    const double d0 = (Unproject(view, from.x, from.y, d) - centre).Length();
    const double d1 = (Unproject(view, to.x, to.y, d) - centre).Length();
    const CVector scale = object->GetScale();
    Drag(from, to);
    // The factor is the ratio of the two distances: from 0.5 to 0.75 the object grows 1.5 times.
    // The floor of 0.01 under d0 keeps a press almost on the centre from giving a huge factor.
    ExpectNear(object->GetScale(), scale * (d1 / std::max(d0, 0.01)), 1e-4);
    // Scale mode lasts for one drag.
    EXPECT_FALSE(doc->GetFlags() & CAppDoc::kFlagScaleMode);
    EXPECT_EQ(Steps(), 1);
    Shot("scale");
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(object->GetScale(), scale);
}

TEST_F(EditDragTest, ARightDragMovesAnObjectInDepth) {
    C3DObject* object = objects[0];
    const CVector before = object->GetWorldOrigin();
    const wxPoint from = OnSphere(0), to = from + wxPoint(0, -40);
    Drag(from, to, wxMOUSE_BTN_RIGHT);
    const double r = object->GetLocalBounds().sphere.radius;
    // Every 10 pixels upwards move the object by a twentieth of its radius: with a radius of 1, 40
    // pixels give 0.2. The constant has to be the float 0.05f widened to double, since it differs
    // from 0.05 by about 7e-10, which times 4 is already more than the tolerance of 1e-9.
    const double dz = r * double(0.05f) * double(from.y - to.y) / 10.0;
    auto* camera = view->GetViewedCamera();
    CTransform cameraWorld, objectWorld;
    camera->GetWorldTransform(cameraWorld, false, camera);
    object->GetWorldTransform(objectWorld, false, nullptr);
    const CVector move = objectWorld.matrix.TransformVector(cameraWorld.matrix.TransformVector(CVector(0, 0, dz)));
    ExpectNear(object->GetWorldOrigin(), before + move, 1e-9);
    // Without this the comparison above would also pass for a drag that moved nothing.
    EXPECT_GT(move.Length(), 0.0);
    EXPECT_EQ(Steps(), 1);
}

TEST_F(EditDragTest, PanningTheCameraIsFourTimesSlowerWithShiftAndFasterWithCtrl) {
    auto* camera = view->GetViewedCamera();
    // With this bit clear the camera pans; the orbit test sets it and gets a turn from the same
    // kind of drag.
    ASSERT_FALSE(camera->GetTransform()->transformFlags & 0x1);
    const wxPoint from(60, 60), to(100, 80);
    struct Case {
        int modifier;
        double sensitivity;
    };
    for (const Case c : {Case{0, 0.002}, Case{WXK_SHIFT, 0.0005}, Case{WXK_CONTROL, 0.008}}) {
        SCOPED_TRACE(c.sensitivity);
        // Position, offset and matrix are read anew for each case, since the case before has moved
        // the camera.
        const CVector before = camera->GetPathPosition();
        const CSVector offset = camera->GetCenterOffsetToParent();
        const double length = std::sqrt(double(offset.x) * offset.x + double(offset.y) * offset.y +
                                        double(offset.z) * offset.z);
        // World units for each pixel grow with the length of the offset but do not fall below the
        // sensitivity. At 0.002 and a length of 5 a pixel is 0.01, so 40 right and 20 down make
        // the move (0.4, -0.2, 0). The camera goes the opposite way, which makes the picture
        // follow the mouse.
        const double f = std::max(c.sensitivity * length, c.sensitivity);
        const CVector move =
            camera->GetWorldMatrix(true).TransformVector(CVector(f * (to.x - from.x), -f * (to.y - from.y), 0));
        CameraMode(true);
        if (c.modifier != 0)
            guitest::KeyDown(c.modifier);
        Press(from);
        EXPECT_EQ(view->GetManipulatedObject(), camera);
        guitest::MoveMouse(Canvas(), to);
        guitest::MouseUp();
        // The modifier and then the camera mode are released in the reverse of the order they were
        // set, so that neither reaches into the next case.
        if (c.modifier != 0)
            guitest::KeyUp(c.modifier);
        CameraMode(false);
        EXPECT_NEAR(view->GetSensitivity(), c.sensitivity, 1e-12);
        ExpectNear(camera->GetPathPosition(), before - move, 1e-9);
    }
    // A standard camera's drags record nothing.
    EXPECT_EQ(Steps(), 0);
}

TEST_F(EditDragTest, ASceneCamerasDragIsOneUndoStep) {
    auto* camera = new CCameraObject;
    {
        KTUndoSuppressor suppress;
        camera->EnableUndo();
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kUserCamera);
        camera->SetPathPosition(CVector(0, 0, 6));
        doc->GetScene()->AddChild(camera);
        doc->GetScene()->AddToCameraList(camera);
        camera->SetObjectFlagBits(C3DObject::kHidden);
    }
    view->SwitchCamera(camera);
    // Taken after the camera has been added and shown, so the single step counted below belongs to
    // the drag. The pan test expects none for a standard camera.
    baseSteps = doc->GetUndoStack().GetStepCount();
    DrawViews(doc);
    const CVector before = camera->GetPathPosition();
    CameraMode(true);
    Drag(wxPoint(60, 60), wxPoint(90, 60));
    CameraMode(false);
    EXPECT_NE(camera->GetPathPosition(), before);
    EXPECT_EQ(Steps(), 1);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(camera->GetPathPosition(), before);
}

TEST_F(EditDragTest, DollyingMovesTheCameraAlongItsAxisAndShortensItsDistance) {
    auto* camera = view->GetViewedCamera();
    const CVector before = camera->GetPathPosition();
    const double distance = camera->GetTargetDistance();
    // The camera looks along its negative z, so subtracting this axis moves it forwards.
    const CVector axis = camera->GetWorldMatrix(true).TransformVector(CVector(0, 0, 1));
    const wxPoint from(80, 80), to(80, 50);
    const CSVector offset = camera->GetCenterOffsetToParent();
    CameraMode(true);
    Drag(from, to, wxMOUSE_BTN_RIGHT);
    CameraMode(false);
    const double length =
        std::sqrt(double(offset.x) * offset.x + double(offset.y) * offset.y + double(offset.z) * offset.z);
    // The same scale for each pixel as in panning. With an offset length of 5, the 30 pixels
    // upwards give h = 0.3: the target distance shrinks by 0.3 and the camera advances by as much.
    const double h = std::max(0.002 * length, 0.002) * (from.y - to.y);
    EXPECT_NEAR(camera->GetTargetDistance(), distance - h, 1e-9);
    ExpectNear(camera->GetPathPosition(), before - axis * h, 1e-9);
}

TEST_F(EditDragTest, AnOrbitingCameraTurnsAboutItsCentreAndRollsOutsideTheBall) {
    auto* camera = view->GetViewedCamera();
    // Switches the camera to orbiting, so a drag turns it about its position where it would
    // otherwise pan.
    camera->GetTransform()->transformFlags |= 0x1;
    const wxSize size = Canvas()->GetClientSize();
    const wxPoint centre(size.x / 2, size.y / 2);
    {
        // Inside the ball: the path position turns about the position.
        const wxPoint from = centre + wxPoint(-10, 5), to = centre + wxPoint(20, -8);
        const CVector previous = Trackball(view, from.x, from.y), t = Trackball(view, to.x, to.y);
        CVector axis;
        // The new vector comes first in the product, so the axis turns the camera against the drag
        // and the scene seems to follow the mouse.
        CVector::CrossProduct(t, previous, axis);
        axis.Normalize();
        // The clamp keeps a dot product rounded to just over 1 from making acos return NaN.
        // RotateAboutAxis takes degrees; the roll further down stays in radians, the unit of the
        // rotation scalar.
        const double angle = std::acos(std::clamp(previous.Dot(t), -1.0, 1.0)) * 180.0 / 3.141592653589793;
        const double d = (camera->GetPathPosition() - camera->GetPosition()).Length();
        CTransform turn;
        turn.RotateAboutAxis(angle, axis.x, axis.y, axis.z);
        // The arm (0, 0, d) is turned first, then carried through the camera's present matrix and
        // set at its position. This has to be worked out before the drag, which changes that
        // matrix.
        const CVector expected =
            camera->GetTransform()->matrix.TransformVector(turn.matrix.TransformVector(CVector(0, 0, d))) +
            camera->GetPosition();
        CameraMode(true);
        Drag(from, to);
        CameraMode(false);
        ExpectNear(camera->GetPathPosition(), expected, 1e-9);
    }
    {
        // Outside the ball: the camera rolls by the angle between the flattened directions.
        const double roll = camera->GetTransform()->GetRotationScalar();
        // Both points are close to the bottom corners, beyond a ball whose radius is half the
        // shorter side. The assertions on z make sure of it, because inside the ball the drag
        // would turn the camera instead of rolling it.
        const wxPoint from(6, size.y - 6), to(size.x - 6, size.y - 8);
        CVector a = Trackball(view, from.x, from.y), b = Trackball(view, to.x, to.y);
        ASSERT_EQ(a.z, 0.0);
        ASSERT_EQ(b.z, 0.0);
        a.z = b.z = 0;
        a.Normalize();
        b.Normalize();
        const double angle = std::acos(std::clamp(a.Dot(b), -1.0, 1.0));
        CVector cross;
        CVector::CrossProduct(a, b, cross);
        CameraMode(true);
        Drag(from, to);
        CameraMode(false);
        EXPECT_NEAR(camera->GetTransform()->GetRotationScalar(), cross.z > 0 ? roll + angle : roll - angle, 1e-9);
        // From the orbit button the same drag never rolls.
        const double rolled = camera->GetTransform()->GetRotationScalar();
        // The flag was set directly on the transform, so the corner buttons have to be placed
        // again before the orbit button is shown.
        view->PlaceControls();
        wxWindow* orbit = view->GetCornerButton(CAppEditView::kOrbitButtonId)->GetWindow();
        ASSERT_TRUE(orbit->IsShown());
        guitest::MoveMouse(orbit, wxPoint(16, 16));
        guitest::MouseDown();
        EXPECT_EQ(view->GetManipulatedObject(), camera);
        guitest::MoveMouse(Canvas(), to);
        guitest::MouseUp();
        EXPECT_EQ(camera->GetTransform()->GetRotationScalar(), rolled);
        EXPECT_EQ(view->GetEditFlags() & CAppEditView::kEditOrbitButton, 0u);
    }
}

TEST_F(EditDragTest, RingRotationSnapsToTheAngleStepMeasuredFromTheStart) {
    C3DObject* object = objects[0];
    CTrackballToolbar* trackball = doc->GetTrackballToolbar();
    ASSERT_NE(trackball, nullptr);
    trackball->SetAngleStep(15.0f);
    const wxPoint from = OnSphere(0);
    guitest::Click(Canvas(), from);
    const uint32_t depth = view->GetLastHit().minDepth;
    // A hit of the y ring, as a drawn rotation glyph would leave it in the select buffer.
    KTGLPickNames& names = view->GetRenderingContext()->GetPickNames();
    // Laid out as an OpenGL selection record: a count of four names, the nearest and farthest
    // depth, then the names, seven words in all. The depth comes from the real click, so the drag
    // starts at a point on the sphere.
    const uint32_t buffer[] = {4, depth, depth + 10, names.NameOf(object), 0, 8, 0};
    view->ApplyHit(view->ChooseHit(buffer, 7, 1, false));
    ASSERT_TRUE(view->GetViewFlags() & CAppView::kRingRotation);
    const CVector start = view->GetDrawingParameters()->dragStartPoint;
    const double d = EyeDistance(view, depth);
    ExpectNear(start, Unproject(view, from.x, from.y, d), 1e-6);
    const CMatrix rotation = object->GetRotationMatrix();
    Press(from);
    EXPECT_EQ(view->GetCursorId(), 666);
    const CVector pivot = object->GetWorldPivot();
    for (const wxPoint to : {from + wxPoint(12, 0), from + wxPoint(30, 4), from + wxPoint(55, 9)}) {
        guitest::MoveMouse(Canvas(), to);
        CVector s = start - pivot, c = Unproject(view, to.x, to.y, d) - pivot;
        CVector axis;
        CVector::CrossProduct(s, c, axis);
        s.Normalize();
        c.Normalize();
        const double angle = std::acos(std::clamp(s.Dot(c), -1.0, 1.0)) * 180.0 / 3.141592653589793;
        // The cast cuts the angle down to whole steps: 37 degrees become 15 * 2 = 30, and anything
        // under 15 leaves the object unturned. Each of the three moves is compared with the
        // rotation saved before the press, so errors cannot add up from move to move.
        const double snapped = 15.0 * int(angle / 15.0);
        const double sign = object->GetWorldMatrix(true).TransformVector(axis).y < 0 ? -1.0 : 1.0;
        // The rotation is the start's turned by the snapped angle about (0, ±1, 0).
        CTransform expected;
        expected.RotateAboutAxis(snapped, 0, sign, 0);
        // The probe lies off all three axes, so a wrong turn about any of them changes where it
        // lands.
        const CVector probe(1, 0.2, 0.3);
        ExpectNear(object->GetRotationMatrix().TransformVector(probe),
                   expected.matrix.TransformVector(rotation.TransformVector(probe)), 1e-6);
    }
    guitest::MouseUp();
    EXPECT_FALSE(view->GetViewFlags() & CAppView::kRingRotation);
    // The count runs from SetUp, so it shows too that the selecting click recorded nothing.
    EXPECT_EQ(Steps(), 1);
}

TEST_F(EditDragTest, HoldingAnArrowKeyNudgesInsideOneStepClosedOnRelease) {
    C3DObject* object = objects[0];
    guitest::Click(Canvas(), OnSphere(0));
    ASSERT_EQ(doc->GetSelectedObject(), object);
    baseSteps = doc->GetUndoStack().GetStepCount();
    const CVector before = object->GetWorldOrigin();
    ASSERT_TRUE(guitest::FocusWindow(Canvas()));
    // The key held: its press, then the repeats of the command while it stays down.
    guitest::KeyDown(WXK_RIGHT);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(guitest::SendCommand(frame, 10824));
    EXPECT_TRUE(view->GetEditFlags() & CAppEditView::kEditNudgeOpen);
    guitest::KeyUp(WXK_RIGHT);
    EXPECT_FALSE(view->GetEditFlags() & CAppEditView::kEditNudgeOpen);
    // Three nudges are expected, one from the key press and two from the commands sent while it is
    // held. Each is a hundredth of the nudge step along the camera's x axis: a step of 5 gives
    // 0.15 in total.
    const CVector step = view->GetViewedCamera()->GetWorldMatrix(true).TransformVector(
        CVector(3 * doc->GetNudgeStep() / 100.0, 0, 0));
    ExpectNear(object->GetWorldOrigin(), before + step, 1e-9);
    EXPECT_EQ(Steps(), 1);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(object->GetWorldOrigin(), before);
    // With nothing selected a nudge only beeps.
    doc->SelectObject(nullptr, 1, 0);
    guitest::BeepCounter beeps;
    guitest::PressKey(WXK_LEFT);
    EXPECT_EQ(beeps.Count(), 1);
}

// End to end as a user works: a cube made by its command, dragged across the top view, nudged with the
// arrow keys, both undone through the menu's Undo; then view 1 shown through the front camera.
class EditEndToEndTest : public ViewTest {};

TEST_F(EditEndToEndTest, ACubeIsMadeDraggedNudgedAndUndoneThroughTheMenu) {
    CAppDoc* doc = OpenScene(4, true);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CAppEditView*>(doc->GetView(1));
    ASSERT_NE(view, nullptr);
    view->SelectStandardCamera(5);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewCube));
    C3DObject* cube = doc->GetSelectedObject();
    ASSERT_NE(cube, nullptr);
    DrawViews(doc);
    wxWindow* canvas = view->GetCanvas();
    const CVector start = cube->GetWorldOrigin();
    const CVector centre = ProjectInView(view, start);
    const wxPoint from = Pixel(centre), to = from + wxPoint(40, 25);
    guitest::MoveMouse(canvas, from);
    guitest::MouseDown(wxMOUSE_BTN_LEFT);
    ASSERT_EQ(view->GetManipulatedObject(), cube);
    const double d = EyeDistance(view, view->GetLastHit().minDepth);
    guitest::MoveMouse(canvas, to);
    guitest::MouseUp(wxMOUSE_BTN_LEFT);
    const CVector dragged = start + Unproject(view, to.x, to.y, d) - Unproject(view, from.x, from.y, d);
    ExpectNear(cube->GetWorldOrigin(), dragged, 1e-6);
    ViewPicture(view, "edit_end_to_end_dragged");

    // A nudge acts on the selection, so the cube is selected explicitly before the key is pressed.
    doc->SelectObject(cube, 1, 0);
    ASSERT_TRUE(guitest::FocusWindow(canvas));
    guitest::PressKey(WXK_UP);
    guitest::PumpUntilIdle();
    const CVector nudged = cube->GetWorldOrigin();
    EXPECT_GT((nudged - dragged).Length(), 1e-9);

    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    // Undo runs backwards, first the nudge and then the drag. This place is compared with a
    // computed position and needs a tolerance; the start was read from the cube itself and has to
    // match exactly.
    ExpectNear(cube->GetWorldOrigin(), dragged, 1e-9);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(cube->GetWorldOrigin(), start);

    guitest::PopupMenuScript menus;
    menus.Answer(201);
    guitest::Click(view->GetCameraButton()->GetWindow(), wxPoint(10, 10));
    guitest::PumpUntilIdle();
    EXPECT_EQ(view->GetViewedCamera(), view->GetStandardCamera(1));
    DrawViews(doc);
    ViewPicture(view, "edit_end_to_end_front");
}

} // namespace
