// Navigation in the modeler's perspective viewport with the real mouse and Alt held: the left button
// orbits, and with the right button held too it also dollies.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "modeler/ui/KTModelerViewportView.h"
#include "scene/CCameraObject.h"
#include "tests/modeler/ui/ModelerViewTestSupport.h"

namespace {

// Gives the angle in radians. The cosine is clamped to -1..1 because rounding can push it just
// past 1 for nearly parallel vectors, and acos would then return NaN. Neither vector may have zero
// length, since the lengths are divided by.
double AngleBetween(const CVector& a, const CVector& b) {
    const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.Length() * b.Length());
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

class ViewportNavigationTest : public ModelerViewTest {
protected:
    void SetUp() override {
        ModelerViewTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this check keeps
        // the rest from using a view that was not made.
        if (HasFatalFailure())
            return;
        guitest::SendCommand(frame, 10690);
        guitest::PumpUntilIdle();
        // Takes the first shown viewport of view kind 0; the loop ends as soon as one is found.
        for (int i = 0; i < 4 && window == nullptr; ++i) {
            KTModelerViewportView* w = view->GetViewportWindow(i);
            if (w != nullptr && w->IsShownOnScreen() && w->GetController()->GetViewKind() == 0)
                window = w;
        }
        ASSERT_NE(window, nullptr) << "no perspective viewport shown";
        ASSERT_TRUE(
            guitest::WaitFor([&] { return window->GetClientSize().y > 100; }, "the viewport laid out"));
        camera = window->GetController()->GetCamera();
        ASSERT_NE(camera, nullptr);
        const wxSize size = window->GetClientSize();
        centre = wxPoint(size.x / 2, size.y / 2);
    }

    // The camera object's own position is the point looked at, and its path position is the eye,
    // so Eye() - Target() is the line of sight.
    CVector Eye() const { return camera->GetPathPosition(); }
    CVector Target() const { return camera->GetPosition(); }

    // The buttons pressed at from, then Alt (the window manager takes Alt with a press for its own
    // drags), the pointer moved through the path, all released.
    void AltDrag(const wxPoint& from, std::initializer_list<wxPoint> path,
                 std::initializer_list<int> buttons) {
        guitest::MoveMouse(window, from);
        for (int b : buttons)
            guitest::MouseDown(b);
        guitest::PumpUntilIdle();
        // Key presses go to the focused window, so the viewport must have the focus before Alt
        // goes down.
        ASSERT_EQ(wxWindow::FindFocus(), window);
        guitest::KeyDown(WXK_ALT);
        ASSERT_EQ(Modeler().modifierFlags, KTModeler::kAlt);
        for (const wxPoint& p : path) {
            // Events are pumped after each move so that the path arrives as separate motions, each
            // applied before the next.
            guitest::MoveMouse(window, p);
            guitest::PumpUntilIdle();
        }
        for (int b : buttons)
            guitest::MouseUp(b);
        guitest::KeyUp(WXK_ALT);
        guitest::PumpUntilIdle();
    }

    KTModelerViewportView* window = nullptr;
    CCameraObject* camera = nullptr;
    wxPoint centre;
};

TEST_F(ViewportNavigationTest, AltWithTheLeftButtonOrbitsAndWithBothButtonsAlsoDollies) {
    const struct {
        const char* name;
        std::initializer_list<int> buttons;
        bool dollies;
    } cases[] = {
        {"left", {wxMOUSE_BTN_LEFT}, false},
        {"both", {wxMOUSE_BTN_LEFT, wxMOUSE_BTN_RIGHT}, true},
    };
    // The second case starts from the camera the first one left, so the starting values are read
    // anew in each pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CVector eye = Eye(), target = Target();
        const double distance = camera->GetTargetDistance();
        // Clear of the target's handle in the middle, which pans.
        const wxPoint from(centre.x - 60, centre.y + 60);
        // The pointer ends 40 pixels right of and above the press; with both buttons, that upward
        // travel has to shorten the distance.
        AltDrag(from, {from + wxPoint(10, -10), from + wxPoint(25, -25), from + wxPoint(40, -40)}, c.buttons);
        // Releasing the buttons must end the drag, with none of the three modes left set.
        EXPECT_EQ(window->GetController()->GetNavigationFlags() &
                      (KTModelerViewportController::kPanning | KTModelerViewportController::kOrbiting |
                       KTModelerViewportController::kDollying),
                  0u);
        EXPECT_GT(AngleBetween(eye - target, Eye() - Target()), 0.05);
        if (c.dollies)
            EXPECT_LT(camera->GetTargetDistance(), distance - 0.01);
        else
            EXPECT_NEAR(camera->GetTargetDistance(), distance, 1e-9);
    }
}

} // namespace
