// The modeler's view in the started program: a document switched into the modeler with a cube, the
// four viewport windows and the texture-mapper window at the rectangles computed here from the client
// size for every layout (sent as the menus send them), with texture edit mode off and on; the command
// table's rules read as the menus read them; the conversion box and the error box answered through the
// harness; the settings saved into the profile; a screenshot of each viewport.
#include "modeler/ui/KTAppModelerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <string>

#include <wx/window.h>

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CUserPreferences.h"
#include "app/CMainFrame.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTModelerTextureMapper.h"
#include "modeler/KTModelerViewportController.h"
#include "modeler/ui/KTModelerTextureMapperView.h"
#include "modeler/ui/KTModelerViewportView.h"
#include "pages/KTImageButtons.h"
#include "scene/CCameraObject.h"
#include "pages/KTMessageBox.h"
#include "platform/MessageBox.h"
#include "scene/CSceneObject.h"
#include "tests/modeler/ui/ModelerViewTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

namespace guitest {
// The GUI harness gets its application from this function, so the tests below drive the program's
// own application object and main frame instead of a bare wxApp.
wxApp* CreateApplication() {
    return NewProgramApplication();
}
} // namespace guitest

namespace {

// A window's expected rectangle inside the view's client area. With shown false, ExpectPane looks
// just at x and w, so y and h carry no meaning there.
struct Pane {
    int x, y, w, h;
    bool shown;
};
// The expectation for a window that has no place in the current layout: hidden, moved to the
// parking x and without width.
const Pane kParked{KTAppModelerView::kParkedX, 0, 0, 0, false};

// The slots 0-3 of a layout (viewport windows 0-3) for the client size.
std::array<Pane, 4> Expected(int layout, int cx, int cy) {
    // The odd pixel goes to the right and lower parts. For a client of 801 by 601, half and l are
    // 400, w2 is 401, h1 is 300 and h2 is 301.
    const int half = cx * 50 / 100, h1 = cy / 2, w2 = cx - half, h2 = cy - h1, l = cx / 2;
    switch (layout) {
    // Slot 3 is the large pane on the left, slots 0 and 2 share the right side. At 801 by 601 they
    // are 400 by 601, 401 by 300 and 401 by 301.
    case 1:
        return {{{half, 0, w2, h1, true}, kParked, {half, h1, w2, h2, true}, {0, 0, half, cy, true}}};
    case 2:
        return {{{0, 0, half, h1, true}, kParked, {0, h1, half, h2, true}, {half, 0, w2, cy, true}}};
    // The one layout here that uses slot 1. A gap of two pixels separates the panes: at a width of
    // 801 the left ones cover x 0 to 398 and the right ones 401 to 800, leaving columns 399 and
    // 400 free.
    case 3:
        return {{{0, 0, l - 1, h1 - 1, true},
                 {l + 1, 0, cx - l - 1, h1 - 1, true},
                 {0, h1 + 1, l - 1, h2 - 1, true},
                 {l + 1, h1 + 1, cx - l - 1, h2 - 1, true}}};
    // Slots 0 and 3 take h1 as their height and slot 2 takes h2. For an even client height the two
    // are equal, for an odd one they differ by a pixel, so the terms cannot be swapped.
    case 4:
        return {{{0, h1, w2, h1, true}, kParked, {half, h1, w2, h2, true}, {0, 0, cx, h1, true}}};
    case 5:
        return {{{0, 0, w2, h1, true}, kParked, {half, 0, w2, h2, true}, {0, h1, cx, h1, true}}};
    case 6:
        return {{{half, 0, w2, cy, true}, kParked, kParked, {0, 0, half, cy, true}}};
    // The loop over the layouts reaches this with 7: slot 3 above, slot 0 below, the full width
    // each.
    default:
        return {{{0, h1, cx, h2, true}, kParked, kParked, {0, 0, cx, h1, true}}};
    }
}

// The ASSERT leaves just this helper when the window is null, so the calling test goes on with its
// next window. The text in what tells which window and layout a failure belongs to.
void ExpectPane(wxWindow* window, const Pane& pane, const std::string& what) {
    ASSERT_NE(window, nullptr) << what;
    const wxRect r = window->GetRect();
    if (!pane.shown) {
        EXPECT_FALSE(window->IsShown()) << what;
        EXPECT_EQ(r.x, KTAppModelerView::kParkedX) << what;
        EXPECT_EQ(r.width, 0) << what;
        return;
    }
    EXPECT_TRUE(window->IsShown()) << what;
    EXPECT_EQ(r, wxRect(pane.x, pane.y, pane.w, pane.h)) << what;
}

// Each layout is chosen by its menu command, then the real window rectangles are compared with the
// ones Expected computes from the client size at that moment.
TEST_F(ModelerViewTest, TheLayoutCommandsPlaceTheViewportsAndTheMapperAtTheirRectangles) {
    for (int layout = 1; layout <= 7; ++layout) {
        // The layout commands are consecutive: 10690 is layout 1, 10692 layout 3 and 10696 layout
        // 7. The later tests send these ids directly.
        ASSERT_TRUE(guitest::SendCommand(frame, 10690 + layout - 1));
        guitest::PumpUntilIdle();
        EXPECT_EQ(Modeler().viewportLayout, layout);
        const wxSize size = Client();
        const auto panes = Expected(layout, size.x, size.y);
        for (int i = 0; i < 4; ++i)
            ExpectPane(view->GetViewportWindow(i), panes[size_t(i)],
                       "layout " + std::to_string(layout) + " window " + std::to_string(i));
        // Texture edit mode is off here, so the mapper must stay parked whatever the layout.
        ExpectPane(view->GetMapperWindow(), kParked, "mapper, layout " + std::to_string(layout));
    }
    // The same rules for a client width of 1: slot 3 of layout 1 gets no width.
    view->SetLayout(1);
    // The size is passed in, so the narrow case needs no resizing of the frame. With cx 1, half is
    // 1 * 50 / 100 = 0 and w2 is 1: slot 3 is expected shown with width 0, slots 0 and 2 one pixel
    // wide.
    view->LayoutPanes(1, 300);
    const auto narrow = Expected(1, 1, 300);
    EXPECT_EQ(narrow[3].w, 0);
    for (int i = 0; i < 4; ++i)
        ExpectPane(view->GetViewportWindow(i), narrow[size_t(i)], "width 1, window " + std::to_string(i));
    view->LayoutPanes();
}

// Covers both paths of layout 0: with an active viewport that window fills the client area and the
// others are parked; with none the previous arrangement must survive.
TEST_F(ModelerViewTest, LayoutZeroShowsTheActiveViewportAloneAndWithoutOneMovesNothing) {
    // The active viewport has to be set before the layout, because layout 0 takes its window from
    // it.
    view->SetActiveViewport(Modeler().GetViewport(1));
    view->SetLayout(0);
    guitest::PumpUntilIdle();
    const wxSize size = Client();
    for (int i = 0; i < 4; ++i)
        ExpectPane(view->GetViewportWindow(i), i == 1 ? Pane{0, 0, size.x, size.y, true} : kParked,
                   "window " + std::to_string(i));
    // Back to four panes, then layout 0 without an active viewport: the slots stay where they were.
    view->SetLayout(3);
    // The rectangles of layout 3 are recorded before the active viewport is cleared. Comparing
    // against them shows that the second layout 0 moved nothing.
    std::array<wxRect, 4> before;
    for (int i = 0; i < 4; ++i)
        before[size_t(i)] = view->GetViewportWindow(i)->GetRect();
    Modeler().activeViewport = nullptr;
    view->SetLayout(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->GetViewportWindow(i)->GetRect(), before[size_t(i)]) << i;
    ExpectPane(view->GetMapperWindow(), kParked, "mapper");
}

// Command 10765 toggles texture edit mode. The mapper takes over the slot of the active viewport,
// and with it that slot's rectangle, even when the layout parks the slot.
TEST_F(ModelerViewTest, TextureEditModeGivesTheActivePaneToTheMapperAndLayoutOneShowsItNowhereFromSlotOne) {
    // The fixture is expected to leave the modeler editing the cube's mesh; the test relies on
    // this before it asks for the texture command.
    ASSERT_TRUE(Modeler().meshEditMode);
    view->SetLayout(3);
    view->SetActiveViewport(Modeler().GetViewport(0));
    ASSERT_TRUE(guitest::QueryCommand(frame, 10765).enabled);
    ASSERT_TRUE(guitest::SendCommand(frame, 10765));
    guitest::PumpUntilIdle();
    ASSERT_TRUE(Modeler().textureEditMode);
    // The pane number is the slot the mapper has taken, here that of viewport 0. It is -1 while
    // texture edit mode is off, as the end of the test checks.
    EXPECT_EQ(view->GetMapperPane(), 0);
    const wxSize size = Client();
    const auto panes = Expected(3, size.x, size.y);
    ExpectPane(view->GetMapperWindow(), panes[0], "mapper in slot 0");
    ExpectPane(view->GetViewportWindow(0), kParked, "displaced window 0");
    EXPECT_TRUE(guitest::QueryCommand(frame, 10765).checked);
    // Off again, then on with the active viewport in slot 1 under layout 1.
    guitest::SendCommand(frame, 10765);
    view->SetActiveViewport(Modeler().GetViewport(1));
    // Layout 1 parks slot 1, the slot of the viewport just made active. The mapper switched on
    // next therefore gets a parked rectangle, although its pane number is still 1.
    guitest::SendCommand(frame, 10690);
    guitest::SendCommand(frame, 10765);
    guitest::PumpUntilIdle();
    EXPECT_EQ(view->GetMapperPane(), 1);
    ExpectPane(view->GetMapperWindow(), kParked, "mapper in the parked slot");
    ExpectPane(view->GetViewportWindow(1), kParked, "displaced window 1");
    guitest::SendCommand(frame, 10765);
    EXPECT_EQ(view->GetMapperPane(), -1);
}

TEST_F(ModelerViewTest, TheCommandRulesFollowTheModelerState) {
    // The stacks are reached through static functions and so are shared by the whole process. A
    // step left by earlier work would enable undo and change its text.
    UndoManager::GetUndoStack()->RemoveAll();
    UndoManager::GetRedoStack()->RemoveAll();
    // Empty lists: disabled, with the texts for no step.
    const auto undo = guitest::QueryCommand(frame, 10551);
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(undo.text, LoadStringText(2502));
    EXPECT_FALSE(guitest::QueryCommand(frame, 10552).enabled);
    EXPECT_EQ(guitest::QueryCommand(frame, 10552).text, LoadStringText(2503));
    // Mesh editing of the cube: the vertex-mode commands are on, the object mode's off.
    ASSERT_NE(Modeler().editMesh, nullptr);
    EXPECT_TRUE(guitest::QueryCommand(frame, 10613).enabled);
    EXPECT_FALSE(guitest::QueryCommand(frame, 10619).enabled);
    EXPECT_TRUE(guitest::QueryCommand(frame, 10550).checked);
    EXPECT_FALSE(guitest::QueryCommand(frame, 10667).enabled); // texture commands need T
    // Nothing selected: the face commands are off, and sent anyway they change nothing.
    Modeler().editMesh->ClearSelection();
    // The stored counts are zeroed along with the selection, so the rule finds nothing selected
    // whichever of the two it reads.
    Modeler().editMesh->SetSelectionCounts(0, 0, 0);
    EXPECT_FALSE(guitest::QueryCommand(frame, 10714).enabled);
    // SendCommand can deliver a command whose rule says disabled, so the handler must also refuse
    // by itself. An unchanged step count shows that it recorded nothing.
    const int steps = UndoManager::GetUndoStack()->GetStepCount();
    guitest::SendCommand(frame, 10714);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps);
    // In face mode select all, then flip the faces: a step, whose name the undo text then shows.
    guitest::SendCommand(frame, 10616);
    EXPECT_TRUE(guitest::QueryCommand(frame, 10616).checked);
    ASSERT_TRUE(guitest::QueryCommand(frame, 10620).enabled);
    guitest::SendCommand(frame, 10620);
    guitest::PumpUntilIdle();
    // The rules count the faces the command selected.
    EXPECT_TRUE(guitest::QueryCommand(frame, 10714).enabled);
    guitest::SendCommand(frame, 10714);
    EXPECT_TRUE(guitest::QueryCommand(frame, 10551).enabled);
    EXPECT_NE(guitest::QueryCommand(frame, 10551).text, LoadStringText(2502));
    // The constraint toggles.
    for (int id : {10716, 10717, 10718}) {
        // Each command is sent twice, on and then off. The first check needs the toggle to start
        // off, and the second send leaves it that way for what follows.
        guitest::SendCommand(frame, id);
        EXPECT_TRUE(guitest::QueryCommand(frame, id).checked) << id;
        guitest::SendCommand(frame, id);
        EXPECT_FALSE(guitest::QueryCommand(frame, id).checked) << id;
    }
    // The status panes.
    const int f = int(SelectedFaceCount(Modeler().editMesh)), e = Modeler().editMesh->GetSelectedEdgeCount(),
              v = int(SelectedVertices(Modeler().editMesh).size());
    // The expected numbers are read from the mesh at this point, so the check does not depend on
    // how many faces, edges or vertices the commands above left selected.
    EXPECT_EQ(guitest::QueryCommand(frame, 10066).text,
              wxString::Format("Faces %d  Edges %d  Vertices %d", f, e, v));
    EXPECT_TRUE(guitest::QueryCommand(frame, 10065).text.StartsWith("X "));
}

// ReportError(10, 1) takes its texts from 1400 + 10 and 1500 + 1. For 98 and 98 the expected texts
// are the fallbacks 1499 and 1599. String 1600 is the format that joins kind and code.
TEST_F(ModelerViewTest, ErrorReportsShowTheKindAndCodeTextsWithTheirFallbacks) {
    guitest::MessageBoxScript boxes;
    const std::string known =
        wxString::Format(LoadStringText(1600), LoadStringText(1410), LoadStringText(1501)).utf8_string();
    const std::string unknown =
        wxString::Format(LoadStringText(1600), LoadStringText(1499), LoadStringText(1599)).utf8_string();
    // Both answers must be queued before the reports are made, since the script answers the boxes
    // as they appear, in this order.
    boxes.Expect(known, platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk);
    boxes.Expect(unknown, platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk);
    Modeler().ReportError(10, 1);
    Modeler().ReportError(98, 98);
    EXPECT_EQ(boxes.Shown().size(), 2u);
}

// Three calls in a row: answered No, answered OK with the box ticked, and then not asked at all.
// The preference carries the result from one call to the next.
TEST_F(ModelerViewTest, TheConversionBoxDeclinesOnNoAndItsTickedBoxStopsTheQuestion) {
    CUserPreferences& prefs = app->GetPreferences();
    // Set explicitly, so that the question is asked whatever value the preference had before.
    prefs.confirmMeshConversion = 1;
    {
        guitest::MessageBoxScript boxes;
        boxes.ExpectTemplate(KTMessageBox::kTemplateId, LoadStringText(3083).utf8_string(), 64, true,
                             platform::kAnswerNo);
        // No declines the conversion and leaves the preference at 1, so the next call asks again.
        EXPECT_FALSE(Modeler().ConfirmMeshConversion());
        EXPECT_EQ(prefs.confirmMeshConversion, 1);
    }
    {
        guitest::MessageBoxScript boxes;
        // The trailing true ticks the box before the answer is given. This is what turns the
        // preference to 0.
        boxes.ExpectTemplate(KTMessageBox::kTemplateId, LoadStringText(3083).utf8_string(), 64, true,
                             platform::kAnswerOk, true);
        EXPECT_TRUE(Modeler().ConfirmMeshConversion());
        EXPECT_EQ(prefs.confirmMeshConversion, 0);
    }
    // A script without expectations: the call must return true by itself, and the empty list
    // confirms that no box came up.
    guitest::MessageBoxScript none;
    EXPECT_TRUE(Modeler().ConfirmMeshConversion());
    EXPECT_TRUE(none.Shown().empty());
}

TEST_F(ModelerViewTest, SavingTheSettingsWritesTheModelerStateIntoThePreferences) {
    // 10691 is layout 2, the value looked for below, first in the preferences in memory and then
    // in the stored ones.
    guitest::SendCommand(frame, 10691);
    guitest::SendCommand(frame, 10554);
    EXPECT_TRUE(app->GetPreferences().modelerState.IsValid());
    EXPECT_EQ(app->GetPreferences().modelerState.viewportLayout, 2);
    // A fresh object that loads for itself shows that the layout reached the profile, not just the
    // application's own preferences.
    CUserPreferences reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.modelerState.viewportLayout, 2);
}

TEST_F(ModelerViewTest, EachViewportShowsTheCubeAndItsCaption) {
    // Layout 3 shows the four viewport windows together, so each of them can be captured.
    guitest::SendCommand(frame, 10692);
    guitest::PumpUntilIdle();
    for (int i = 0; i < 4; ++i) {
        KTModelerViewportView* window = view->GetViewportWindow(i);
        window->Refresh(false);
        // Update paints the invalidated window at once, and the pumping after it lets pending
        // events finish before the picture is taken from the screen.
        window->Update();
        guitest::PumpFor(std::chrono::milliseconds(100));
        const wxImage shot = guitest::ScreenShot(window);
        guitest::SavePicture(shot, "modeler/viewport_" + std::to_string(i) + ".png");
        // The top view: the cube covers the square its corners project to.
        if (Modeler().GetViewport(i)->GetViewKind() == 5) {
            // Two opposite corners at y 0. Halfway between their projections lies the projection
            // of the origin, where the cube must be drawn.
            const CVector a = Modeler().GetViewport(i)->WorldToWindow(CVector(-0.3, 0, -0.3));
            const CVector b = Modeler().GetViewport(i)->WorldToWindow(CVector(0.3, 0, 0.3));
            const int x = int((a.x + b.x) / 2), y = int((a.y + b.y) / 2);
            const viewtest::Rgb centre = viewtest::PixelAt(shot, x, y);
            // Three pixels in from the lower left corner, taken as background. The check needs a
            // difference in at least one colour channel, so it does not depend on the actual
            // colours.
            const viewtest::Rgb corner = viewtest::PixelAt(shot, 3, shot.GetHeight() - 3);
            EXPECT_FALSE(centre.r == corner.r && centre.g == corner.g && centre.b == corner.b);
        }
    }
    EXPECT_TRUE(view->GetViewportWindow(3)->GetCaptionButton() != nullptr);
}

// Real mouse input in the front view, checked against the vertices' projected positions: first a
// click that may pick just what lies under it, then a band that must reach the whole mesh.
TEST_F(ModelerViewTest, AClickOnAVertexSelectsItAndARubberBandSelectsWhatItEncloses) {
    guitest::SendCommand(frame, 10692);
    ASSERT_TRUE(guitest::QueryCommand(frame, 10613).enabled);
    guitest::SendCommand(frame, 10613);
    ASSERT_EQ(Modeler().GetSelectionMode(), 0);
    guitest::PumpUntilIdle();
    CMeshObject* mesh = Modeler().editMesh;
    ASSERT_NE(mesh, nullptr);
    KTModelerViewportView* front = view->GetViewportWindow(1);
    KTModelerViewportController* c = front->GetController();
    ASSERT_EQ(c->GetViewKind(), 1);
    // The projections below depend on the viewport's size, so the test waits until the window is
    // on screen with a usable height.
    ASSERT_TRUE(guitest::WaitFor([&] { return front->IsShownOnScreen() && c->GetHeight() > 100; },
                                 "the front viewport laid out"));
    // Framing has to come before any position is computed, because it changes where the vertices
    // project.
    view->FrameEditedObject();
    guitest::PumpUntilIdle();
    mesh->ClearSelection();
    // The vertex lowest in the window, away from the caption and the navigation buttons.
    int lowest = 0;
    // Window y grows downwards, so the lowest vertex has the largest y. On a tie the first index
    // stays.
    for (int i = 1; i < mesh->GetVertexCount(); ++i)
        if (Projected(c, mesh, i).y > Projected(c, mesh, lowest).y)
            lowest = i;
    const wxPoint at = Projected(c, mesh, lowest);
    ASSERT_GT(at.y, 40);
    ASSERT_LT(at.y, front->GetClientSize().y);
    guitest::Click(front, at);
    guitest::PumpUntilIdle();
    const std::vector<int> picked = SelectedVertices(mesh);
    // Without this check an empty selection would pass the loop below, which would then have
    // nothing to compare.
    ASSERT_FALSE(picked.empty()) << "clicked at " << at.x << ", " << at.y;
    // A picked vertex may lie at most 3 pixels from the click, compared as squares: an offset of
    // (2, 2) gives 8 and passes, (3, 1) gives 10 and fails. More than one may be picked, since
    // vertices at different depths can project to the same point.
    for (int i : picked)
        EXPECT_LE((Projected(c, mesh, i) - at).x * (Projected(c, mesh, i) - at).x +
                      (Projected(c, mesh, i) - at).y * (Projected(c, mesh, i) - at).y,
                  9)
            << i;
    // A band round the whole cube: every vertex.
    int x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
    for (int i = 0; i < mesh->GetVertexCount(); ++i) {
        const wxPoint p = Projected(c, mesh, i);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // From the lower right (the caption button is at the upper left).
    guitest::MoveMouse(front, wxPoint(x1 + 10, y1 + 10));
    guitest::MouseDown();
    // The stop halfway gives the drag a move inside the cube before the band reaches its final
    // corner, 10 pixels beyond the outermost vertices.
    guitest::MoveMouse(front, wxPoint((x0 + x1) / 2, (y0 + y1) / 2));
    guitest::MoveMouse(front, wxPoint(x0 - 10, y0 - 10));
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_EQ(int(SelectedVertices(mesh).size()), mesh->GetVertexCount());
}

} // namespace

namespace {

// Presses the orbit button, drags from it into the view and releases, once for each value of the
// preference. Flags, preference and camera position show the start, the end and the effect of the
// drag.
TEST_F(ModelerViewTest, TheOrbitButtonTurnsThePerspectiveCameraAndLeavesThePreferenceAsItFoundIt) {
    guitest::SendCommand(frame, 10692);
    guitest::PumpUntilIdle();
    KTModelerViewportView* perspective = view->GetViewportWindow(3);
    KTModelerViewportController* c = perspective->GetController();
    ASSERT_EQ(c->GetViewKind(), 0);
    ASSERT_TRUE(guitest::WaitFor([&] { return perspective->IsShownOnScreen() && c->GetHeight() > 100; },
                                 "the perspective viewport laid out"));
    // The pan button is hidden in the perspective view, the orbit button shown; the reverse elsewhere.
    KTTransparentButton* orbit = perspective->GetNavigationButton(KTModelerViewportView::kOrbitButtonId);
    KTTransparentButton* pan = perspective->GetNavigationButton(KTModelerViewportView::kPanButtonId);
    ASSERT_TRUE(orbit != nullptr && pan != nullptr);
    EXPECT_TRUE(orbit->GetWindow()->IsShown());
    EXPECT_FALSE(pan->GetWindow()->IsShown());
    EXPECT_TRUE(view->GetViewportWindow(1)
                    ->GetNavigationButton(KTModelerViewportView::kPanButtonId)
                    ->GetWindow()
                    ->IsShown());
    // Both values are needed: the drag sets the preference to 1 while it lasts, so starting from 1
    // alone could not show that the old value is put back.
    for (uint32_t preference : {0u, 1u}) {
        SCOPED_TRACE(preference);
        app->GetPreferences().navigationButtons = preference;
        // Read anew on each pass, because the pass before has already moved the camera.
        const CVector before = c->GetCamera()->GetWorldOrigin();
        wxWindow* button = orbit->GetWindow();
        ASSERT_TRUE(guitest::WaitFor([&] { return button->IsShownOnScreen(); }, "the orbit button shown"));
        guitest::PumpFor(std::chrono::milliseconds(200));
        guitest::MoveMouse(button, wxPoint(16, 16));
        guitest::PumpUntilIdle();
        guitest::MouseDown();
        guitest::PumpUntilIdle();
        // The flag is checked while the mouse button is still down; the release clears the
        // navigation flags again.
        EXPECT_TRUE(perspective->GetWindowFlags() & KTModelerViewportView::kOrbitDrag);
        EXPECT_EQ(app->GetPreferences().navigationButtons, 1u);
        // From the button in the corner, outside the trackball's circle, to near the view's centre: the
        // last steps lie inside the circle, whatever the view's size, and turn the camera.
        const wxPoint start = perspective->ScreenToClient(button->ClientToScreen(wxPoint(16, 16)));
        const wxSize size = perspective->GetClientSize();
        const wxPoint end(size.x / 2 - 20, size.y / 2 + 10);
        constexpr int kSteps = 6;
        // Starts at 1 because the mouse is already at start. Multiplying before dividing makes
        // step 6 land exactly on end; for an offset of -300 the steps are -50, -100 and so on to
        // -300.
        for (int step = 1; step <= kSteps; ++step)
            guitest::MoveMouse(perspective, start + (end - start) * step / kSteps);
        guitest::MouseUp();
        guitest::PumpUntilIdle();
        EXPECT_FALSE(perspective->GetWindowFlags() & KTModelerViewportView::kNavigationDrag);
        EXPECT_EQ(app->GetPreferences().navigationButtons, preference);
        // Orbiting must shift the camera's origin and not merely set flags. The small threshold
        // keeps rounding from counting as movement.
        EXPECT_GT((c->GetCamera()->GetWorldOrigin() - before).Length(), 1e-3);
    }
}

} // namespace
