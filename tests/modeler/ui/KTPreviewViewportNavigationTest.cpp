// The sphere page's preview driven with the mouse through its window: a left drag from the middle turns
// the eye by the trackball's angle, a right drag dollies by the step the pointer's travel gives, both
// buttons together do both, a drag around the outside rolls, and a new object is framed.
#include <cmath>

#include "geometry/CSphereObject.h"
#include "modeler/KTTrackball.h"
#include "modeler/ui/KTModelerPrimitivePages.h"
#include "modeler/ui/KTPreviewViewportWindow.h"
#include "scene/CCameraObject.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

using Bar = KTModelerPropertyBar;

// The result lies between 0 and pi and carries no direction of turn, so the expected angles it is
// compared with must be unsigned too.
double AngleBetween(const CVector& a, const CVector& b) {
    const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.Length() * b.Length());
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

class PreviewNavigationTest : public modelerbar::ModelerBarTest {
protected:
    void SetUp() override {
        ModelerBarTest::SetUp();
        if (HasFatalFailure())
            return;
        Modeler().SelectTool(KTModeler::kSphere, true);
        page = ShowPage<KTModelerSphereSettings>(Bar::kSphere);
        preview = page->GetPreviewWindow();
        ASSERT_NE(preview, nullptr);
        camera = preview->GetController().GetCamera();
        ASSERT_NE(camera, nullptr);
        // The page's layout may still size the preview after it shows: the drags' points and the
        // expected angles are taken from its settled size.
        ASSERT_TRUE(guitest::WaitUntilShown(preview));
        guitest::PumpUntilIdle();
        size = preview->GetClientSize();
        centre = wxPoint(size.x / 2, size.y / 2);
    }
    KTPreviewViewportController& Controller() { return preview->GetController(); }
    CVector Eye() const { return camera->GetPathPosition(); }
    CVector Target() const { return camera->GetPosition(); }
    // Maps a window point to its trackball point with the viewport size held in the drawing
    // parameters, so the expected angles follow the preview's real size.
    CVector Ball(const wxPoint& p) {
        const KTProjection& projection = Controller().GetDrawingParameters().projection;
        return KTTrackballPoint(p.x, p.y, projection.viewportWidth, projection.viewportHeight);
    }
    // Press at from, move through the points, release.
    void Drag(const wxPoint& from, std::initializer_list<wxPoint> path, std::initializer_list<int> buttons) {
        // The pointer is put at the start before any button goes down, so the travel is measured
        // from there.
        guitest::MoveMouse(preview, from);
        for (int b : buttons)
            guitest::MouseDown(b);
        guitest::PumpUntilIdle();
        for (const wxPoint& p : path) {
            guitest::MoveMouse(preview, p);
            guitest::PumpUntilIdle();
        }
        for (int b : buttons)
            guitest::MouseUp(b);
        guitest::PumpUntilIdle();
    }

    KTModelerSphereSettings* page = nullptr;
    KTPreviewViewportWindow* preview = nullptr;
    CCameraObject* camera = nullptr;
    wxSize size;
    wxPoint centre;
};

TEST_F(PreviewNavigationTest, ALeftDragFromTheMiddleTurnsTheEyeByTheTrackballAngle) {
    const CVector eye = Eye(), target = Target();
    // The end point scales with the window: a 200 by 200 preview gives a drag of 40 pixels right
    // and 20 down.
    const wxPoint to(centre.x + size.x / 5, centre.y + size.y / 10);
    CVector axis;
    double expected = 0.0;
    // The drag makes a single move, so its whole turn is the one between these two ball points.
    // The axis is filled in as well but not checked.
    ASSERT_TRUE(KTTrackballTurn(KTTrackballNormalised(Ball(centre)), KTTrackballNormalised(Ball(to)), axis,
                                expected));
    ASSERT_GT(expected, 0.05);
    Drag(centre, {to}, {wxMOUSE_BTN_LEFT});
    EXPECT_FALSE(Controller().IsNavigating());
    EXPECT_NEAR(AngleBetween(eye - target, Eye() - Target()), expected, 1e-4);
    // An orbit keeps the eye's distance from the target; the tolerance is relative, a millionth of
    // that distance.
    EXPECT_NEAR((Eye() - Target()).Length(), (eye - target).Length(), 1e-6 * (eye - target).Length());
}

TEST_F(PreviewNavigationTest, ARightDragDolliesAlongTheViewByThePointersTravel) {
    const CVector eye = Eye(), target = Target();
    const double distance = camera->GetTargetDistance();
    const double travel = 25.0;
    // The step for one pixel is stepScale times the camera's offset length, with the length taken
    // as at least 1 and the step as at least 0.002. With a scale of 0.01 and a length of 5, a
    // pixel gives 0.05 and the 25 pixels give 1.25. It is worked out before the drag, from the
    // camera's starting state.
    const double k = std::max(0.002, Controller().stepScale *
                                         std::max(double(camera->GetCenterOffsetToParent().Length()), 1.0)) *
                     travel;
    // Window y grows downwards, so subtracting the travel moves the pointer up, which brings the
    // eye nearer.
    Drag(centre, {wxPoint(centre.x, centre.y - int(travel))}, {wxMOUSE_BTN_RIGHT});
    EXPECT_FALSE(Controller().IsNavigating());
    EXPECT_NEAR(camera->GetTargetDistance(), distance - k, 1e-9);
    const CVector moved = Eye() - eye;
    EXPECT_NEAR(moved.Length(), k, 1e-6);
    // Along the line of sight: the eye stays on the line through the target.
    EXPECT_NEAR(AngleBetween(eye - target, Eye() - Target()), 0.0, 1e-4);
}

TEST_F(PreviewNavigationTest, BothButtonsTogetherOrbitAndDolly) {
    const CVector eye = Eye(), target = Target();
    const double distance = camera->GetTargetDistance();
    // Both effects come from one drag: the eye's direction must change and its distance must
    // shrink. Only lower bounds are checked, since the turn and the dolly build up over three
    // moves.
    Drag(centre,
         {wxPoint(centre.x + 10, centre.y - 10), wxPoint(centre.x + 25, centre.y - 25),
          wxPoint(centre.x + 40, centre.y - 40)},
         {wxMOUSE_BTN_LEFT, wxMOUSE_BTN_RIGHT});
    EXPECT_FALSE(Controller().IsNavigating());
    EXPECT_GT(AngleBetween(eye - target, Eye() - Target()), 0.05);
    EXPECT_LT(camera->GetTargetDistance(), distance - 0.01);
}

TEST_F(PreviewNavigationTest, ADragAroundTheOutsideRollsTheCameraInPlace) {
    const CVector eye = Eye();
    // The camera's local x axis in world space. A roll about the line of sight turns it while the
    // eye stays put, so it shows the roll that the eye's position cannot.
    const CVector side = camera->GetWorldMatrix(true).TransformVector(CVector(1, 0, 0));
    // Both points are 3 pixels in from their edges: the last column is size.x - 1, so size.x - 4
    // mirrors 3. A ball point with z of 0 lies outside the sphere, which is what makes the drag a
    // roll.
    const wxPoint from(3, 3), to(size.x - 4, 3);
    ASSERT_EQ(Ball(from).z, 0.0);
    ASSERT_EQ(Ball(to).z, 0.0);
    // The roll is signed, while AngleBetween is not, so the magnitude is compared.
    const double expected =
        std::fabs(KTTrackballRoll(KTTrackballNormalised(Ball(from)), KTTrackballNormalised(Ball(to))));
    ASSERT_GT(expected, 0.5);
    Drag(from, {to}, {wxMOUSE_BTN_LEFT});
    EXPECT_NEAR((Eye() - eye).Length(), 0.0, 1e-9);
    EXPECT_NEAR(AngleBetween(side, camera->GetWorldMatrix(true).TransformVector(CVector(1, 0, 0))), expected,
                1e-4);
}

TEST_F(PreviewNavigationTest, ANewObjectIsFramed) {
    const double near = (Eye() - Target()).Length();
    auto* big = new CSphereObject;
    big->EnableUndo();
    // The test holds its own reference, so the sphere stays alive while the controller takes it
    // and gives it up again.
    big->AddRef();
    {
        // Keeps the radius change and the rebuild out of the undo history; the scope ends before
        // the mesh is shown.
        KTUndoSuppressor quiet;
        big->SetRadius(20.0);
        big->Regenerate();
    }
    Controller().SetMesh(big);
    EXPECT_GT((Eye() - Target()).Length(), 5.0 * near);
    // The page's own mesh goes back before the test drops its reference, and the camera must come
    // close again, so framing works in both directions.
    Controller().SetMesh(page->GetPreviewMesh());
    EXPECT_LT((Eye() - Target()).Length(), 2.0 * near);
    big->Release();
}

} // namespace
