// The lighting ball in the started program: the system lights' glyphs where the test projects them,
// picking a light and letting it go with the notifications that reach the document, a drag turning the
// selected light as computed in one undo step, the angle step, and the bar emptied by a roll-mode camera.

#include "editors/CLightingBall.h"
#include "editors/CLightingToolbar.h"
#include "pages/KTImageButtons.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CTransform.h"
#include "tests/app/AppObjectTestSupport.h"
#include "tests/editors/TrackballTestSupport.h"

#include <wx/settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace trackballtest;

namespace {

// Drives the lighting ball with simulated clicks and drags and compares it with geometry computed
// here. SetUp opens a scene and takes the toolbar and its ball from the frame; the helpers then
// project the lights to window points and turn a mouse path into the rotations it should cause.
// StepsOf and TurnCopy together predict a drag: the first gives the steps, the second applies them
// to a copy of the light, whose matrix the real light must match. The angle step belongs to the
// toolbar, so it is set back both before and after a test.
class LightingBall : public objecttest::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the code would go on with a program that is not ready.
        if (HasFatalFailure())
            return;
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        bar = frame->GetLightingToolbar();
        ASSERT_NE(bar, nullptr);
        ball = bar->GetBall();
        ASSERT_NE(ball, nullptr);
        guitest::WaitUntilShown(ball);
        // The helpers scale by this radius. While it is 0, every candidate in EmptyPoint would
        // fall on the centre.
        guitest::WaitFor([&] { return ball->GetPixelRadius() > 0; }, "the ball's pixel radius");
        ASSERT_NE(ball->GetViewer(), nullptr);
        ASSERT_EQ(ball->GetScene(), doc->GetScene());
        bar->SetAngleStep(0.0f);
        ball->SetConstraintMode(1);
        // The drag test needs a second light, to see its glyph vanish while the first one is
        // turned.
        ASSERT_GE(LightCount(), 2);
    }
    // Some tests leave a step of 90 or 22.5 behind; it is cleared while the toolbar is still
    // there, before the base class takes things down.
    void TearDown() override {
        bar->SetAngleStep(0.0f);
        ObjectTest::TearDown();
    }
    int LightCount() const { return doc->GetScene()->GetSystemLightList()->GetCount(); }
    C3DObject* Light(int i) const { return doc->GetScene()->GetSystemLight(i); }
    // The glyph's centre in the ball's window: the light's direction at the glyph distance, under the
    // viewer's rotation, from the eye offset, through the ball's perspective.
    wxPoint GlyphAt(const C3DObject* light) const {
        // The glyph sits on the light's own z axis at distance 2.05 - 0.05 = 2, the same distance
        // FrontLight uses.
        const CVector world = light->GetWorldMatrix(true).TransformPoint(CVector(0, 0, 2.05 - 0.05));
        const CVector eye = ball->GetViewer()->GetTransform()->GetRotationMatrix().TransformPoint(world) +
                            CVector(0, 0, ball->GetEyeOffset().z);
        const wxSize size = ball->GetClientSize();
        // The projected height counts from the bottom edge and window pixels from the top, hence
        // the subtraction for y only.
        return wxPoint(int(ProjectX(eye.x, eye.z, size.x, size.y)),
                       size.y - int(ProjectY(eye.y, eye.z, size.y)));
    }
    // The glyph of a light nearest the viewer, whose pick no other glyph covers.
    C3DObject* FrontLight() const {
        C3DObject* best = nullptr;
        // Starts below any z to be expected, so the first light is taken at once and the result is
        // null only for an empty list, which SetUp rules out. Of equal lights the first wins.
        double bestZ = -1e9;
        for (int i = 0; i < LightCount(); ++i) {
            const CVector world = Light(i)->GetWorldMatrix(true).TransformPoint(CVector(0, 0, 2.0));
            const double z = ball->GetViewer()->GetTransform()->GetRotationMatrix().TransformPoint(world).z;
            if (z > bestZ) {
                bestZ = z;
                best = Light(i);
            }
        }
        return best;
    }
    // A point of the sphere's face far from every glyph.
    wxPoint EmptyPoint() const {
        const wxPoint c = ball->GetCentre();
        // Tries 16 points, 22.5 degrees apart, on a ring at 0.7 of the radius, and so well inside
        // the outline. A point's score is its distance to the nearest glyph, and the highest score
        // wins: glyphs 10 and 50 pixels away score 10.
        const int r = int(ball->GetPixelRadius() * 0.7);
        wxPoint best = c;
        double bestDistance = -1;
        for (int k = 0; k < 16; ++k) {
            const wxPoint p(c.x + int(r * std::cos(k * kPi / 8)), c.y + int(r * std::sin(k * kPi / 8)));
            double nearest = 1e9;
            for (int i = 0; i < LightCount(); ++i) {
                const wxPoint g = GlyphAt(Light(i));
                nearest = std::min(nearest, std::hypot(double(p.x - g.x), double(p.y - g.y)));
            }
            if (nearest > bestDistance) {
                bestDistance = nearest;
                best = p;
            }
        }
        return best;
    }
    wxPoint At(double dx, double dy) const {
        return wxPoint(ball->GetCentre().x + int(std::lround(dx)), ball->GetCentre().y + int(std::lround(dy)));
    }
    CSVector Point(const wxPoint& p) const {
        return SpherePoint(1, p.x, p.y, ball->GetCentre(), ball->GetRadius(), ball->GetPixelRadius());
    }
    // Predicts the steps of a drag along path, which must hold at least the press point. The
    // anchor moves on only when a step is produced, so moves too small for the angle step add up
    // until they reach it.
    std::vector<Step> StepsOf(const std::vector<wxPoint>& path, float angleStep) const {
        std::vector<Step> steps;
        CSVector anchor = Point(path[0]);
        for (size_t i = 1; i < path.size(); ++i) {
            const Step s = StepBetween(anchor, Point(path[i]), angleStep);
            if (s.produced) {
                steps.push_back(s);
                anchor = Point(path[i]);
            }
        }
        return steps;
    }
    // A copy of the light (same parent) turned by the steps about the axes carried into its parent space.
    void TurnCopy(C3DObject& copy, const std::vector<Step>& steps) const {
        // Keeps these turns of the copy out of the undo history, where the tests count steps.
        KTUndoSuppressor suppress;
        // The steps are applied in the order of the drag, since turns about different axes give
        // another result when exchanged.
        for (const Step& s : steps) {
            CSVector axis = s.axis;
            axis.Normalize();
            CTransform t;
            copy.GetWorldTransform(t, false, ball->GetViewer());
            t.inverseMatrix.TransformSVectors(&axis, 1);
            copy.RotateAboutAxis(s.angle, CVector(axis.x, axis.y, axis.z));
        }
    }
    // Waits until the program is idle, so the notifications a click sets off have done their work
    // before anything is checked.
    void Click(const wxPoint& p) {
        guitest::Click(ball, p);
        guitest::PumpUntilIdle();
    }
    static int UndoSteps() { return UndoManager::GetUndoStack()->GetStepCount(); }

    // Borrowed from the running program and filled in by SetUp; the fixture never deletes them.
    CAppDoc* doc = nullptr;
    CLightingToolbar* bar = nullptr;
    CLightingBall* ball = nullptr;
};

// Tells the two apart by red minus blue, with 40 as the limit. A grey of 192 in both channels
// passes, as 192 < 232; a pure yellow with red 255 and blue 0 does not.
bool IsFace(const wxImage& image, const wxPoint& p) {
    // The sphere is shaded from the button face colour; a glyph is yellow: much more red than blue.
    return image.GetRed(p.x, p.y) < image.GetBlue(p.x, p.y) + 40;
}

} // namespace

TEST_F(LightingBall, TheGlyphsAppearWhereTheLightsPointAndTheSphereFillsItsDisc) {
    ball->Redraw();
    guitest::PumpUntilIdle();
    const wxImage picture = guitest::ScreenShot(ball);
    guitest::SavePicture(picture, "editors/lighting-ball.png");
    for (int i = 0; i < LightCount(); ++i) {
        SCOPED_TRACE(i);
        const wxPoint g = GlyphAt(Light(i));
        EXPECT_FALSE(IsFace(picture, g)) << g.x << ", " << g.y;
    }
    const wxPoint c = ball->GetCentre();
    const double p = ball->GetPixelRadius();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Allows a difference of up to 3 in red and in blue from the system's face colour; green is
    // not compared.
    const auto background = [&](int x, int y) {
        return std::abs(picture.GetRed(x, y) - face.Red()) < 4 && std::abs(picture.GetBlue(x, y) - face.Blue()) < 4;
    };
    // The offsets apply to x and y alike, so the distance from the centre is 1.41 times as large:
    // 0.78 gives about 1.10 radii, outside the disc, and 0.6 gives about 0.85, inside it.
    const int out = int(p * 0.78), in = int(p * 0.6);
    EXPECT_TRUE(background(c.x - out, c.y + out));
    EXPECT_TRUE(background(c.x + out, c.y + out));
    EXPECT_FALSE(background(c.x - in, c.y + in));
}

TEST_F(LightingBall, AClickOnAGlyphSelectsTheLightAndAClickBesideLetsItGo) {
    // The front light is used because a glyph lying behind another could lead the click to the
    // wrong light.
    C3DObject* light = FrontLight();
    NotificationLog log(bar);
    Click(GlyphAt(light));
    EXPECT_EQ(ball->GetSelectedLight(), light);
    EXPECT_TRUE(light->IsSelected());
    EXPECT_EQ(log.Count(CLightingBall::kControlId, 1034), 1);
    // The bar's 1034 made it the document's selection.
    EXPECT_EQ(doc->GetSelectedObject(), light);
    EXPECT_EQ(bar->GetSelectedLight(), light);
    // Emptied so that the count of 1 below belongs to the second click alone.
    log.Clear();
    Click(EmptyPoint());
    EXPECT_EQ(ball->GetSelectedLight(), nullptr);
    EXPECT_FALSE(light->IsSelected());
    EXPECT_EQ(log.Count(CLightingBall::kControlId, 1034), 1);
    // The bar's 1128: the document's selection is cleared.
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    // No undo group may be left open by the two clicks.
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
}

TEST_F(LightingBall, ADragTurnsTheSelectedLightAsComputedInOneUndoStep) {
    C3DObject* light = FrontLight();
    Click(GlyphAt(light));
    ASSERT_EQ(ball->GetSelectedLight(), light);
    const CMatrix before = light->GetTransform()->matrix;
    // Copied after the click and before the drag, so it starts from the same matrix as the real
    // light.
    C3DObject expected(*light);
    // From the empty sphere: the selection stays and turns.
    const wxPoint start = EmptyPoint();
    const std::vector<wxPoint> path = {start, start + wxPoint(-15, 10), start + wxPoint(-30, 25)};
    const std::vector<Step> steps = StepsOf(path, 0.0f);
    // With an angle step of 0 both moves after the press must produce a step of their own; the
    // notification count below builds on this.
    ASSERT_EQ(steps.size(), 2u);
    TurnCopy(expected, steps);
    NotificationLog log(bar);
    const int undoSteps = UndoSteps();
    guitest::MoveMouse(ball, path[0]);
    guitest::MouseDown();
    guitest::MoveMouse(ball, path[1]);
    // While dragging only the selected light's glyph is drawn.
    EXPECT_EQ(ball->GetDrawingFlags(), 0x5002u);
    // Taken with the button still down, since the other glyphs are absent only during the drag.
    const wxImage dragging = guitest::ScreenShot(ball);
    guitest::SavePicture(dragging, "editors/lighting-ball-dragging.png");
    for (int i = 0; i < LightCount(); ++i)
        if (Light(i) != light)
            EXPECT_TRUE(IsFace(dragging, GlyphAt(Light(i))));
    guitest::MoveMouse(ball, path[2]);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    // The 0x4000 bit seen during the drag, in 0x5002, is gone again after the release.
    EXPECT_EQ(ball->GetDrawingFlags(), 0x1002u);
    EXPECT_TRUE(NearMatrix(light->GetTransform()->matrix, expected.GetTransform()->matrix, 1e-9));
    // 1025 comes once for each step and 1026 once for the whole drag, which matches the single
    // undo step.
    EXPECT_EQ(log.Count(9794, 1025), int(steps.size()));
    EXPECT_EQ(log.Count(9794, 1026), 1);
    EXPECT_EQ(UndoSteps(), undoSteps + 1);
    EXPECT_EQ(ball->GetSelectedLight(), light);
    ASSERT_TRUE(Undo());
    // A tolerance of 0 asks for the exact matrix from before the drag, unlike the 1e-9 allowed for
    // the computed turn.
    EXPECT_TRUE(NearMatrix(light->GetTransform()->matrix, before, 0.0));
}

TEST_F(LightingBall, StepNinetyTurnsOnlyInWholeSteps) {
    C3DObject* light = FrontLight();
    Click(GlyphAt(light));
    ASSERT_EQ(ball->GetSelectedLight(), light);
    ASSERT_TRUE(guitest::SendCommand(bar, 9167));
    EXPECT_EQ(ball->GetAngleStep(), 90.0f);
    // Slowly from the outline on the left across to the right.
    const double p = ball->GetPixelRadius();
    std::vector<wxPoint> path;
    // Starts 10 pixels left of the outline and advances by an eighth of the radius. For a radius
    // of 80 that is -90, -80 and so on to 40, too little per move for a quarter turn.
    for (double x = -p - 10; x <= p * 0.5; x += p / 8)
        path.push_back(At(x, 0));
    const std::vector<Step> steps = StepsOf(path, 90.0f);
    // Makes sure the path is long enough for one whole step of 90 degrees but not for two.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0].angle, 90.0f);
    C3DObject expected(*light);
    TurnCopy(expected, steps);
    const CMatrix before = light->GetTransform()->matrix;
    NotificationLog log(bar);
    guitest::MoveMouse(ball, path[0]);
    guitest::MouseDown();
    size_t moved = 1;
    // Moves until the first 1025 arrives; before that the light must not have changed at all, not
    // even by a fraction of the step.
    for (; moved < path.size(); ++moved) {
        guitest::MoveMouse(ball, path[moved]);
        if (log.Count(9794, 1025) > 0)
            break;
        EXPECT_TRUE(NearMatrix(light->GetTransform()->matrix, before, 0.0)) << moved;
    }
    // Skips the move that ended the loop above, as it has been made already, and plays the rest to
    // show that no second step follows.
    for (++moved; moved < path.size(); ++moved)
        guitest::MoveMouse(ball, path[moved]);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_EQ(log.Count(9794, 1025), 1);
    EXPECT_TRUE(NearMatrix(light->GetTransform()->matrix, expected.GetTransform()->matrix, 1e-9));
}

TEST_F(LightingBall, ARollModeCameraEmptiesTheBallAndDisablesTheBar) {
    auto* camera = dynamic_cast<CCameraObject*>(ball->GetViewer());
    ASSERT_NE(camera, nullptr);
    // Lives on this test's stack, so the bar has to be given the view's camera again before the
    // function ends.
    CCameraObject roll;
    {
        KTUndoSuppressor suppress;
        roll.GetTransform()->RelabelRotationList();
    }
    bar->SetViewer(&roll);
    // The ball drops its viewer altogether. GlyphAt, FrontLight and TurnCopy need one, so they
    // cannot be used until the camera is back.
    EXPECT_EQ(ball->GetViewer(), nullptr);
    EXPECT_FALSE(ball->IsEnabled());
    for (int id : CLightingToolbar::kButtonIds)
        EXPECT_FALSE(bar->GetButton(id)->GetWindow()->IsEnabled()) << id;
    // Back to the view's camera: the ball shows the lights again.
    bar->SetViewer(camera);
    EXPECT_EQ(ball->GetViewer(), camera);
    EXPECT_TRUE(ball->IsEnabled());
    for (int id : CLightingToolbar::kButtonIds)
        EXPECT_TRUE(bar->GetButton(id)->GetWindow()->IsEnabled()) << id;
}

TEST_F(LightingBall, TheStepMenuAndTheConstraintButtons) {
    ASSERT_TRUE(guitest::SendCommand(bar, 9163));
    EXPECT_EQ(ball->GetAngleStep(), 22.5f);
    EXPECT_EQ(bar->GetButton(9189)->GetWindow()->GetLabel(), wxString::FromUTF8("22.5\u00B0"));
    EXPECT_TRUE(guitest::QueryCommand(bar, 9163).checked);
    // Choosing a step must also clear the mark of the other entry, 9159.
    EXPECT_FALSE(guitest::QueryCommand(bar, 9159).checked);
    // A constraint button turns its mode on, and off again.
    struct Case {
        int id, mode;
    };
    // The modes do not follow the order of the ids, so each pair is written out.
    for (const Case c : {Case{9174, 3}, Case{9175, 2}, Case{9176, 4}}) {
        SCOPED_TRACE(c.id);
        wxWindow* button = bar->GetButton(c.id)->GetWindow();
        guitest::Click(button, wxPoint(11, 11));
        guitest::PumpUntilIdle();
        EXPECT_EQ(ball->GetConstraintMode(), c.mode);
        EXPECT_TRUE(guitest::QueryCommand(bar, c.id).checked);
        // The second click on the same button returns to mode 1, the mode set in SetUp, so each
        // case begins from the same state.
        guitest::Click(button, wxPoint(11, 11));
        guitest::PumpUntilIdle();
        EXPECT_EQ(ball->GetConstraintMode(), 1);
        EXPECT_FALSE(guitest::QueryCommand(bar, c.id).checked);
    }
}
