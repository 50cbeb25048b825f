// The object trackball in the started program: the selected object (or the view's camera) turned by
// drags as the test computes them, the notifications of each drag, one undo step a drag, the objects that
// do not turn, the radius from the selection, roll mode with its dial, and the bar's step menu.

#include "editors/CObjectTrackball.h"
#include "editors/CTrackballToolbar.h"
#include "pages/KTImageButtons.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CLightObject.h"
#include "scene/CTransform.h"
#include "tests/app/AppObjectTestSupport.h"
#include "tests/editors/TrackballTestSupport.h"

#include <wx/settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace trackballtest;

namespace {

// Checks the object trackball by simulating drags on it and comparing the result with a turn
// computed here. StepsOf converts the mouse path into rotation steps, TurnCopy applies them to a
// copy of the object, and the two matrices must agree. An object has to be selected before its
// steps are computed, because the selection decides the ball's radius, and copies are made before
// the drag. The angle step and constraint mode belong to the bar and the ball, so they are set to
// the same values before and after each test.
class ObjectTrackball : public objecttest::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // A fatal failure in the base class ends only its own SetUp, so it has to be asked for
        // here before the document is opened.
        if (HasFatalFailure())
            return;
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        bar = frame->GetTrackballToolbar();
        ASSERT_NE(bar, nullptr);
        ball = bar->GetTrackball();
        ASSERT_NE(ball, nullptr);
        guitest::WaitUntilShown(ball);
        // Being shown is not enough: At and Point work with the ball's centre and pixel radius,
        // which are of no use until the radius is above 0.
        guitest::WaitFor([&] { return ball->GetPixelRadius() > 0; }, "the trackball's pixel radius");
        // Step 0 leaves the angle of a drag unrounded; with 45, angles come in multiples of 45
        // degrees.
        bar->SetAngleStep(0.0f);
        ball->SetConstraintMode(1);
    }
    void TearDown() override {
        bar->SetAngleStep(0.0f);
        ball->SetConstraintMode(1);
        ObjectTest::TearDown();
    }
    // The bounds are updated at once because the trackball takes its radius from the selected
    // object's bounding sphere.
    CSphereObject* NewSphere(const CVector& at, double radius) {
        CSphereObject* sphere = viewtest::AddSphere(doc->GetScene(), {at, radius, CColor(0.2, 0.6, 0.9)});
        sphere->UpdateBounds();
        return sphere;
    }
    // A window position given as an offset in pixels from the ball's centre, rounded to whole
    // pixels. y grows downwards, so At(-20, 10) is to the left of the centre and below it.
    wxPoint At(double dx, double dy) const {
        return wxPoint(ball->GetCentre().x + int(std::lround(dx)), ball->GetCentre().y + int(std::lround(dy)));
    }
    // Uses the ball's present centre and radii, so the result is valid only for the current
    // selection and window size.
    CSVector Point(int mode, const wxPoint& p) const {
        return SpherePoint(mode, p.x, p.y, ball->GetCentre(), ball->GetRadius(), ball->GetPixelRadius());
    }
    // The steps a drag along the path makes in a drag mode, with the step angle.
    std::vector<Step> StepsOf(const std::vector<wxPoint>& path, int mode, float angleStep) const {
        // The path must hold at least its starting point. A move too small for a step leaves the
        // anchor where it was, so small moves add up until one of them produces a step.
        std::vector<Step> steps;
        CSVector anchor = Point(mode, path[0]);
        for (size_t i = 1; i < path.size(); ++i) {
            const Step s = StepBetween(anchor, Point(mode, path[i]), angleStep);
            if (s.produced) {
                steps.push_back(s);
                // The anchor moves to the mouse and not to the angle that was turned. A sweep of
                // 100 degrees that turns the object by 90 therefore drops the other 10.
                anchor = Point(mode, path[i]);
            }
        }
        return steps;
    }
    // A copy of the object (same parent) turned by the steps as seen from the viewer.
    static void TurnCopy(C3DObject& copy, const std::vector<Step>& steps, const C3DObject* viewer) {
        // A step's axis is given in the viewer's space, but the object is rotated about an axis of
        // its own. The transposed matrix of the object relative to the viewer converts it. That
        // matrix is fetched again for each step, because the step before has already turned the
        // copy. When the copy is the viewer itself, the axis is used as it is.
        KTUndoSuppressor suppress;
        for (const Step& s : steps) {
            CSVector axis = s.axis;
            axis.Normalize();
            CTransform t;
            if (&copy != viewer)
                copy.GetWorldTransform(t, false, viewer);
            t.matrix.TransformSVectorsTransposed(&axis, 1);
            copy.RotateAboutAxis(s.angle, CVector(axis.x, axis.y, axis.z));
        }
    }
    static int UndoSteps() { return UndoManager::GetUndoStack()->GetStepCount(); }

    CAppDoc* doc = nullptr;
    CTrackballToolbar* bar = nullptr;
    CObjectTrackball* ball = nullptr;
};

} // namespace

// Four mouse positions make three steps. The sphere must end up where the computed copy does, the
// views must repaint, and the whole drag must be undone at once.
TEST_F(ObjectTrackball, ADragTurnsTheSelectionAsComputedInOneUndoStep) {
    CSphereObject* sphere = NewSphere(CVector(0.4, 0.2, -0.3), 0.5);
    SelectNow(doc, sphere);
    ASSERT_EQ(ball->GetObject(), sphere);
    ASSERT_NE(ball->GetViewer(), nullptr);
    const CMatrix before = sphere->GetTransform()->matrix;
    // Copied before the drag, so the computed steps start from the same rotation as the real ones.
    C3DObject expected(*sphere);
    const std::vector<wxPoint> path = {At(-20, 10), At(5, -12), At(30, -25), At(38, 14)};
    const std::vector<Step> steps = StepsOf(path, 1, 0.0f);
    ASSERT_EQ(steps.size(), 3u);
    TurnCopy(expected, steps, ball->GetViewer());
    NotificationLog log(bar);
    const int undoSteps = UndoSteps();
    // Adds up the paint counts of the document's views, leaving out positions without a view.
    const auto paints = [&] {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = doc->GetView(i))
                n += view->GetPaintCount();
        return n;
    };
    const int paintsBefore = paints();
    Drag(ball, path);
    EXPECT_TRUE(NearMatrix(sphere->GetTransform()->matrix, expected.GetTransform()->matrix, 1e-9));
    // The notifications went on to the views, which followed.
    EXPECT_GT(paints(), paintsBefore);
    // One 1025 at the press, one a step, one 1026 at the end.
    EXPECT_EQ(log.Count(CObjectTrackball::kControlId, 1025), 1 + int(steps.size()));
    // For this path that makes four notifications 1025, one for the press and three for the steps,
    // followed by a single 1026.
    EXPECT_EQ(log.Count(CObjectTrackball::kControlId, 1026), 1);
    EXPECT_EQ(log.Count(CObjectTrackball::kControlId, 1044), 0);
    EXPECT_EQ(UndoSteps(), undoSteps + 1);
    // A depth of 0 means that the undo step opened for the drag was closed again on release.
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    ASSERT_TRUE(Undo());
    // The tolerance is 0, so the undo has to put back the very same matrix; turning the object
    // back by the opposite angle could leave rounding errors.
    EXPECT_TRUE(NearMatrix(sphere->GetTransform()->matrix, before, 0.0));
}

// The sweep goes from -90 degrees at the left outline to 10 degrees right of the centre, 100 in
// all. Two whole steps of 45 fit into it, so the object turns by 90.
TEST_F(ObjectTrackball, StepFortyFiveTurnsAHundredDegreeSweepByNinety) {
    CSphereObject* sphere = NewSphere(CVector(0, 0, 0), 0.5);
    SelectNow(doc, sphere);
    bar->SetAngleStep(45.0f);
    // The step was set on the bar, which has to hand it on to the ball.
    EXPECT_EQ(ball->GetAngleStep(), 45.0f);
    C3DObject expected(*sphere);
    // From the outline on the left to 10 degrees right of the centre in one move.
    const double p = ball->GetPixelRadius();
    // The start lies 20 pixels outside the disc and counts as a point on its outline. At an angle
    // a from the centre a point appears at p * sin(a), hence the sine for the 10 degrees.
    const std::vector<wxPoint> path = {At(-p - 20, 0), At(p * std::sin(10.0 * kPi / 180.0), 0)};
    const std::vector<Step> steps = StepsOf(path, 1, 45.0f);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0].angle, 90.0f);
    TurnCopy(expected, steps, ball->GetViewer());
    NotificationLog log(bar);
    Drag(ball, path);
    // One notification for the press and one for the single step.
    EXPECT_EQ(log.Count(CObjectTrackball::kControlId, 1025), 2);
    EXPECT_EQ(log.Count(CObjectTrackball::kControlId, 1026), 1);
    EXPECT_TRUE(NearMatrix(sphere->GetTransform()->matrix, expected.GetTransform()->matrix, 1e-9));
}

TEST_F(ObjectTrackball, ASelectionChangedDuringADragLeavesNoStepOpen) {
    CSphereObject* first = NewSphere(CVector(-0.5, 0, 0), 0.3);
    CSphereObject* second = NewSphere(CVector(0.5, 0, 0), 0.3);
    SelectNow(doc, first);
    const int undoSteps = UndoSteps();
    // The press, moves and release are sent one by one, because Drag would leave no room to change
    // the selection while the button is down.
    guitest::MoveMouse(ball, At(-10, 0));
    guitest::MouseDown();
    guitest::MoveMouse(ball, At(20, 5));
    SelectNow(doc, second);
    guitest::MoveMouse(ball, At(35, -10));
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    // The moves before and after the change of selection together make one step, neither two nor
    // none.
    EXPECT_EQ(UndoSteps(), undoSteps + 1);
    // The next drag is a step of its own, and its undo leaves the first drag's turn.
    const CMatrix afterFirst = second->GetTransform()->matrix;
    Drag(ball, {At(0, 0), At(25, 25)});
    EXPECT_EQ(UndoSteps(), undoSteps + 2);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(NearMatrix(second->GetTransform()->matrix, afterFirst, 0.0));
}

// The ball still shows these objects, but a drag on them has no effect at all: no turn, no undo
// step and no notification, not even the one for the press.
TEST_F(ObjectTrackball, LockedObjectsAndFixedViewCamerasAreShownButNotTurned) {
    CSphereObject* sphere = NewSphere(CVector(0, 0, 0), 0.5);
    {
        KTUndoSuppressor suppress;
        sphere->SetLocked(true);
    }
    SelectNow(doc, sphere);
    C3DObject* camera = ball->GetViewer();
    ASSERT_NE(camera, nullptr);
    // Without this flag the camera belongs to a fixed view and must not turn. The scene camera's
    // test sets the flag and expects the opposite.
    ASSERT_EQ(camera->GetObjectFlags() & C3DObject::kUserObject, 0u);
    // selection is what the bar is given and turned is what the ball must hold afterwards; they
    // differ when the ball falls back to the view's camera.
    struct Case {
        const char* name;
        C3DObject* selection;
        C3DObject* turned;
    };
    // A directional light is handed over as no selection: the trackball then holds the view's camera.
    C3DObject* directional = nullptr;
    // If there are several directional lights the last one is used. If there is none, its case is
    // left out and the other two still run.
    for (int i = 0; i < doc->GetScene()->GetSystemLightList()->GetCount(); ++i)
        if (auto* light = dynamic_cast<CLightObject*>(doc->GetScene()->GetSystemLight(i)); light && light->IsDirectional())
            directional = light;
    std::vector<Case> cases = {{"locked", sphere, sphere}, {"nothing selected", nullptr, camera}};
    if (directional != nullptr)
        cases.push_back({"directional light", directional, camera});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->SetSelectedObject(c.selection);
        EXPECT_EQ(ball->GetObject(), c.turned);
        EXPECT_FALSE(ball->IsTurningAllowed());
        const CMatrix before = c.turned->GetTransform()->matrix;
        const int undoSteps = UndoSteps();
        NotificationLog log(bar);
        Drag(ball, {At(-20, 0), At(30, 20)});
        // Compared with tolerance 0, since an object that may not turn must keep exactly the
        // matrix it had.
        EXPECT_TRUE(NearMatrix(c.turned->GetTransform()->matrix, before, 0.0));
        EXPECT_EQ(UndoSteps(), undoSteps);
        EXPECT_TRUE(log.Entries().empty());
    }
}

// With nothing selected the ball holds the camera it looks through, so object and viewer are the
// same and the turn is about the camera's own axes.
TEST_F(ObjectTrackball, ASceneCameraTurnsItselfWhenNothingIsSelected) {
    C3DObject* viewCamera = ball->GetViewer();
    ASSERT_NE(viewCamera, nullptr);
    auto* camera = dynamic_cast<CCameraObject*>(viewCamera);
    ASSERT_NE(camera, nullptr);
    // Marks the camera as an object of the user's, which is what allows it to be turned.
    camera->SetObjectFlagBits(C3DObject::kUserObject);
    bar->SetSelectedObject(nullptr);
    ASSERT_EQ(ball->GetObject(), viewCamera);
    C3DObject expected(*viewCamera);
    const std::vector<wxPoint> path = {At(0, 0), At(-25, 20)};
    const std::vector<Step> steps = StepsOf(path, 1, 0.0f);
    // The copy is passed as its own viewer, so TurnCopy uses the axes unchanged, just as the real
    // camera turns about itself.
    TurnCopy(expected, steps, &expected);
    const CMatrix before = viewCamera->GetTransform()->matrix;
    Drag(ball, path);
    EXPECT_TRUE(NearMatrix(viewCamera->GetTransform()->matrix, expected.GetTransform()->matrix, 1e-9));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(NearMatrix(viewCamera->GetTransform()->matrix, before, 0.0));
    // Takes the flag off again, so the view's camera is not left as one that can be turned.
    camera->ClearObjectFlagBits(C3DObject::kUserObject);
}

// The radius is that of the object's bounding sphere in the world, with the scale of its parents
// included. Where there is nothing to measure it is 10.
TEST_F(ObjectTrackball, TheRadiusComesFromTheSelection) {
    CSphereObject* parent = NewSphere(CVector(0, 0, 0), 0.1);
    CSphereObject* child = nullptr;
    {
        KTUndoSuppressor suppress;
        // The child's own radius of 2 times the parent's scale of 3 gives the 6 expected below.
        parent->SetScale(CVector(3, 3, 3));
        child = new CSphereObject;
        child->EnableUndo();
        // Its bounding sphere holds its box: radius 2 for a sphere of radius 2 / sqrt(3).
        child->SetRadius(2.0 / std::sqrt(3.0));
        // The sphere is regenerated after its radius is set and before its bounds are updated, so
        // the bounds are those of the new size. The box of a sphere of radius r has a half
        // diagonal of r * sqrt(3), here 2.
        child->Regenerate();
        parent->AddChild(child);
        child->UpdateBounds();
    }
    ASSERT_NEAR(child->GetBounds().sphere.radius, 2.0, 1e-3);
    bar->SetSelectedObject(child);
    EXPECT_NEAR(ball->GetRadius(), 6.0, 1e-3);
    // The eye's distance depends on the window's proportions and on the radius, so it has to
    // change along with the selection.
    EXPECT_NEAR(ball->GetEyeOffset().z, EyeZ(ball->GetClientSize().x, ball->GetClientSize().y, 6.0), 1e-3);
    // Nothing to measure: 10.
    C3DObject* empty = AddObject<C3DObject>(doc->GetScene(), CVector(0, 0, 0));
    bar->SetSelectedObject(empty);
    EXPECT_EQ(ball->GetRadius(), 10.0f);
    // The view's camera turning itself: 10, or its own sphere's radius once it is a fitted camera.
    auto* camera = dynamic_cast<CCameraObject*>(ball->GetViewer());
    ASSERT_NE(camera, nullptr);
    bar->SetSelectedObject(nullptr);
    EXPECT_EQ(ball->GetRadius(), 10.0f);
    const uint32_t flags = camera->GetCameraFlags();
    camera->SetCameraFlags(flags | CCameraObject::kFreeCamera);
    camera->UpdateBounds();
    // The selection has not changed, only the camera, so the ball has to be told to measure again.
    bar->UpdateTrackball();
    const double own = camera->GetBounds().sphere.radius;
    // A camera whose sphere has radius 0 counts as nothing to measure and falls back to 10.
    EXPECT_NEAR(ball->GetRadius(), own != 0.0 ? own : 10.0, 1e-6);
    camera->SetCameraFlags(flags);
}

// An object whose transform is in path mode can only be rolled. Selecting it changes the ball to
// constraint mode 4 with a radius of 10, whatever the object's size, and a drag alters the
// rotation scalar.
TEST_F(ObjectTrackball, RollModeShowsTheDialAndCirclingLowersTheRoll) {
    CSphereObject* sphere = NewSphere(CVector(0, 0, 0), 0.5);
    {
        KTUndoSuppressor suppress;
        // This is what puts the transform into path mode, so it must come before the selection for
        // the ball to find it that way.
        sphere->GetTransform()->RelabelRotationList();
    }
    ASSERT_TRUE(sphere->GetTransform()->IsPathMode());
    SelectNow(doc, sphere);
    ASSERT_TRUE(ball->IsRollMode());
    // SetUp had chosen mode 1, so the 4 comes from the selection alone.
    EXPECT_EQ(ball->GetConstraintMode(), 4);
    EXPECT_EQ(ball->GetRadius(), 10.0f);
    guitest::PumpUntilIdle();
    // The bar updates its buttons when idle, hence the pumping before these queries. Only the z
    // button applies in roll mode; the other two are disabled.
    const guitest::CommandState y = guitest::QueryCommand(bar, 9174), x = guitest::QueryCommand(bar, 9175),
                                z = guitest::QueryCommand(bar, 9176);
    EXPECT_FALSE(y.enabled);
    EXPECT_FALSE(x.enabled);
    EXPECT_TRUE(z.checked);
    ball->Refresh();
    guitest::PumpUntilIdle();
    const wxImage dial = guitest::ScreenShot(ball);
    guitest::SavePicture(dial, "editors/trackball-roll-dial.png");
    // The arrow points up from the centre: green shaft, red head.
    const wxPoint c = ball->GetCentre();
    const double p = ball->GetPixelRadius();
    // Looks at which channel stands out instead of an exact colour, so shading on the arrow does
    // not matter.
    const auto green = [&](int px, int py) {
        return dial.GetGreen(px, py) > 60 && dial.GetRed(px, py) < 40 && dial.GetBlue(px, py) < 40;
    };
    const auto red = [&](int px, int py) {
        return dial.GetRed(px, py) > 60 && dial.GetGreen(px, py) < 40 && dial.GetBlue(px, py) < 40;
    };
    EXPECT_TRUE(green(c.x, c.y - int(p * 0.35))) << dial.GetRed(c.x, c.y - int(p * 0.35)) << " "
                                                 << dial.GetGreen(c.x, c.y - int(p * 0.35));
    EXPECT_TRUE(red(c.x, c.y - int(p * 0.8))) << dial.GetRed(c.x, c.y - int(p * 0.8)) << " "
                                              << dial.GetGreen(c.x, c.y - int(p * 0.8));
    // Counterclockwise on the screen: the axis points to the viewer and the roll goes down by each step.
    const double roll = sphere->GetTransform()->GetRotationScalar();
    // Five points on a circle of 60 pixels, 30 degrees apart, make four steps. The sine is negated
    // because y grows downwards in the window, which makes the path run counterclockwise as seen
    // on the screen.
    std::vector<wxPoint> path;
    for (int degrees = 0; degrees <= 120; degrees += 30)
        path.push_back(At(60 * std::cos(degrees * kPi / 180), -60 * std::sin(degrees * kPi / 180)));
    const std::vector<Step> steps = StepsOf(path, 4, 0.0f);
    ASSERT_EQ(steps.size(), 4u);
    // The steps' angles are in degrees and the rotation scalar is in radians, so each one is
    // converted before it is subtracted.
    double expected = roll;
    for (const Step& s : steps) {
        EXPECT_GT(s.axis.z, 0.0f);
        expected -= s.angle * M_PI / 180.0;
    }
    Drag(ball, path);
    EXPECT_NEAR(sphere->GetTransform()->GetRotationScalar(), expected, 1e-9);
    // Checks the computed value itself against the 120 degrees of the path. The tolerance is for
    // At's rounding to pixels: the last point, (-30, -51.96), becomes (-30, -52), which is about
    // 0.0003 radians off.
    EXPECT_NEAR(expected - roll, -120.0 * kPi / 180.0, 1e-3);
}

TEST_F(ObjectTrackball, TheStepMenuSetsTheStepAndTheButtonsText) {
    // Both lists must be in the order of the menu, since entry i is command 9159 + i; 22.5, for
    // example, is entry 4 and command 9163. All the values can be held exactly in a float, so they
    // are compared without a tolerance.
    const float steps[] = {0, 5, 10, 15, 22.5f, 30, 45, 60, 90};
    const char* texts[] = {"0", "5", "10", "15", "22.5", "30", "45", "60", "90"};
    wxWindow* button = bar->GetButton(9189)->GetWindow();
    ASSERT_NE(button, nullptr);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(texts[i]);
        ASSERT_TRUE(guitest::SendCommand(bar, 9159 + i));
        EXPECT_EQ(ball->GetAngleStep(), steps[i]);
        EXPECT_EQ(bar->GetAngleStep(), steps[i]);
        EXPECT_EQ(button->GetLabel(), wxString::FromUTF8(texts[i]) + wxString::FromUTF8("\u00B0"));
        // Exactly one entry may be checked, so the eight others are queried too and must have lost
        // their mark.
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(guitest::QueryCommand(bar, 9159 + j).checked, i == j);
    }
}

// The sphere stands away from the origin at (0.3, 0.3, 0), yet its mesh has to appear about the
// middle of the ball, because it is drawn around its own pivot.
TEST_F(ObjectTrackball, TheSphereAndTheSelectedMeshAreDrawnInTheWindow) {
    CSphereObject* sphere = NewSphere(CVector(0.3, 0.3, 0), 0.5);
    SelectNow(doc, sphere);
    ball->Refresh();
    guitest::PumpUntilIdle();
    const wxImage picture = guitest::ScreenShot(ball);
    guitest::SavePicture(picture, "editors/trackball-mesh.png");
    const wxPoint c = ball->GetCentre();
    const double p = ball->GetPixelRadius();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // A difference of up to 3 in each channel still counts as the system's button face colour.
    const auto background = [&](int x, int y) {
        return std::abs(picture.GetRed(x, y) - face.Red()) < 4 && std::abs(picture.GetGreen(x, y) - face.Green()) < 4 &&
               std::abs(picture.GetBlue(x, y) - face.Blue()) < 4;
    };
    // Outside the disc of the pixel radius only the background; inside it the sphere, and the mesh, blue,
    // about the centre (the mesh's pivot).
    const int d = int(p * 0.8);
    // Both points lie 0.8 * sqrt(2), about 1.13 pixel radii, from the centre and so just outside
    // the disc.
    EXPECT_TRUE(background(c.x - d, c.y + d));
    EXPECT_TRUE(background(c.x + d, c.y + d));
    // 0.6 across and 0.3 down is about 0.67 of the radius, well inside the disc.
    const int in = int(p * 0.6);
    EXPECT_FALSE(background(c.x - in, c.y + in / 2));
    // Two points on opposite sides of the centre, about 0.35 of the radius away, so a mesh drawn
    // off to one side would miss one of them.
    const int m = int(p * 0.25);
    EXPECT_GT(picture.GetBlue(c.x - m, c.y + m), picture.GetRed(c.x - m, c.y + m) + 40);
    EXPECT_GT(picture.GetBlue(c.x + m, c.y - m), picture.GetRed(c.x + m, c.y - m) + 40);
}

TEST_F(ObjectTrackball, TheMenuButtonsCommandsReachTheDocument) {
    CSphereObject* sphere = NewSphere(CVector(0, 0, 0), 0.5);
    SelectNow(doc, sphere);
    Drag(ball, {At(0, 0), At(30, 20)});
    // Makes sure that the drag left a rotation; without one the reset would pass while doing
    // nothing.
    ASSERT_FALSE(NearMatrix(sphere->GetTransform()->GetRotationMatrix(), CMatrix(), 1e-6));
    ASSERT_NE(bar->GetButton(10941)->GetMenu(), nullptr);
    // Reset Rotation from the menu button's menu, as the menu sends it to the bar.
    ASSERT_TRUE(guitest::SendCommand(bar, cmd::kResetRotation));
    // The command was sent to the bar, so a cleared rotation shows that the bar passed it on to
    // the document. A default CMatrix stands for no rotation.
    EXPECT_TRUE(NearMatrix(sphere->GetTransform()->GetRotationMatrix(), CMatrix(), 1e-9));
}
