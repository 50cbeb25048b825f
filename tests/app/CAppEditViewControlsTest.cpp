// The edit view's controls: the camera-name button with its text, colour and menu, the corner buttons,
// and the context-menu commands with their checks and enabling.
#include "app/CAppEditView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "tests/support/gui/Scripts.h"

namespace {

using namespace viewtest;

// The tests share one scene whose view 1 is under test. SetUp leaves that view drawn and active,
// which the name button's label depends on, and each test then works through the view's own
// windows or through commands sent to the frame.
class EditControlsTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the derived one
        // has to look for it and stop before it uses a frame or document that may be absent.
        if (HasFatalFailure())
            return;
        doc = OpenScene(4, true);
        ASSERT_NE(doc, nullptr);
        for (const Sphere& s : Spheres())
            AddSphere(doc->GetScene(), s);
        view = dynamic_cast<CAppEditView*>(doc->GetView(1));
        ASSERT_NE(view, nullptr);
        DrawViews(doc);
        // A click on empty space makes the view the active one.
        guitest::Click(view->GetCanvas(), wxPoint(5, view->GetCanvas()->GetClientSize().y - 5));
        guitest::PumpUntilIdle();
    }
    wxWindow* Button() const { return view->GetCameraButton()->GetWindow(); }
    wxString Description(C3DObject* camera) const { return wxString::FromUTF8(camera->GetDescription().GetString()); }

    CAppDoc* doc = nullptr;
    CAppEditView* view = nullptr;
};

// The active view's label is the camera's description followed by string 1732, while view 2 shows
// the bare description. The projection is toggled twice, so the green face is checked both on and
// off, whichever state the view starts in.
TEST_F(EditControlsTest, TheCameraButtonNamesTheCameraAndTurnsGreenWhenOrthographic) {
    ASSERT_NE(Button(), nullptr);
    EXPECT_TRUE(Button()->IsShown());
    EXPECT_TRUE(view->GetViewFlags() & CAppView::kActiveView);
    KTString active;
    active.LoadString(1732);
    EXPECT_EQ(Button()->GetLabel(),
              Description(view->GetViewedCamera()) + wxString::FromUTF8(active.GetString()));
    // The other views are not active.
    auto* other = dynamic_cast<CAppEditView*>(doc->GetView(2));
    EXPECT_EQ(other->GetCameraButton()->GetWindow()->GetLabel(), Description(other->GetViewedCamera()));
    const bool ortho = view->GetProjection().IsOrthographic();
    view->OnViewCommand(cmd::kToggleOrthographic);
    ASSERT_NE(view->GetProjection().IsOrthographic(), ortho);
    guitest::PumpUntilIdle();
    const auto faceIsGreen = [&] {
        const wxImage image = guitest::ScreenShot(Button());
        guitest::SavePicture(image, "views/edit_camera_button.png");
        // The sample lies 4 pixels from the left edge at half height. The bounds accept a green of
        // 101 to 159 with red and blue below 40, so small differences in rendering pass.
        const Rgb face = PixelAt(image, 4, image.GetHeight() / 2);
        return face.r < 40 && face.g > 100 && face.g < 160 && face.b < 40;
    };
    // The expectation is relative to the starting state: if the view began orthographic, the first
    // toggle must remove the green and the second, further down, must bring it back.
    EXPECT_EQ(faceIsGreen(), !ortho);
    view->OnViewCommand(cmd::kToggleOrthographic);
    guitest::PumpUntilIdle();
    EXPECT_EQ(faceIsGreen(), ortho);
}

// Menu ids map to cameras by offset: 200 + i is standard camera i, so id 203 is camera 3, and the
// scene's own camera follows as 207. Rows 7 and 9, with id 0, stand around it.
TEST_F(EditControlsTest, TheCameraMenuListsTheCamerasAndSwitchesTheView) {
    auto* camera = new CCameraObject;
    {
        // The braces end the suppression before the first click, so it covers the building of the
        // camera and not the menu's own work.
        KTUndoSuppressor suppress;
        camera->EnableUndo();
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kUserCamera);
        camera->SetDescription("Scene Camera");
        doc->GetScene()->AddChild(camera);
        doc->GetScene()->AddToCameraList(camera);
    }
    guitest::PopupMenuScript menus;
    C3DObject* shown = view->GetViewedCamera();
    const CVector placement = shown->GetPathPosition();
    // The camera shown: nothing changes.
    int shownId = 0;
    // The script answers with the entry that carries the check mark, so the first click chooses
    // the camera already shown. It also leaves that id in shownId, which the search for an unused
    // camera reads later; the value stays 0 if no standard camera is checked.
    menus.AnswerWith([&](const std::vector<guitest::PopupMenuScript::Item>& items) {
        for (const auto& item : items)
            if (item.checked && item.id >= 200 && item.id < 207)
                shownId = item.id;
        return shownId;
    });
    guitest::Click(Button(), wxPoint(10, 10));
    ASSERT_EQ(menus.Shown().size(), 1u);
    const auto& items = menus.Shown()[0];
    ASSERT_GT(items.size(), 10u);
    for (int i = 0; i < CAppView::kStandardCameraCount; ++i) {
        EXPECT_EQ(items[size_t(i)].id, 200 + i);
        EXPECT_EQ(wxString::FromUTF8(items[size_t(i)].text), Description(view->GetStandardCamera(i)));
    }
    EXPECT_EQ(items[7].id, 0);
    EXPECT_EQ(items[8].id, 207);
    EXPECT_EQ(items[8].text, "Scene Camera");
    EXPECT_EQ(items[9].id, 0);
    EXPECT_EQ(view->GetViewedCamera(), shown);
    EXPECT_EQ(shown->GetPathPosition(), placement);
    // A standard camera never shown frames the scene's objects the first time, and keeps its placement
    // the next time.
    int fresh = 200;
    // Looks for the first standard camera that is neither on show nor marked with 0x40000000, the
    // bit expected on a camera once it has been framed. With 200 on show and 201 unmarked it stops
    // at 201. If none qualifies it ends at 207, and the assertion after it stops the test before
    // camera 7 is asked for.
    while (fresh < 207 && (fresh == shownId ||
                           (dynamic_cast<CCameraObject*>(view->GetStandardCamera(fresh - 200))->GetCameraFlags() &
                            0x40000000)))
        ++fresh;
    ASSERT_LT(fresh, 207);
    auto* standard = dynamic_cast<CCameraObject*>(view->GetStandardCamera(fresh - 200));
    const CVector unframed = standard->GetPathPosition();
    menus.Answer(fresh);
    guitest::Click(Button(), wxPoint(10, 10));
    EXPECT_EQ(view->GetViewedCamera(), standard);
    EXPECT_NE(standard->GetPathPosition(), unframed);
    EXPECT_TRUE(standard->GetCameraFlags() & 0x40000000);
    EXPECT_TRUE(Button()->GetLabel().StartsWith(Description(standard)));
    {
        KTUndoSuppressor suppress;
        // Shifts the camera half a unit from its framed place. If the next showing framed it
        // again, the shift would be lost and the last position check would fail.
        standard->SetPathPosition(standard->GetPathPosition() + CVector(0.5, 0, 0));
    }
    const CVector moved = standard->GetPathPosition();
    // Queues one answer for each of the next two clicks. The view has to leave the standard camera
    // for 207 first, so that coming back to it is a real switch.
    menus.Answer(207).Answer(fresh);
    guitest::Click(Button(), wxPoint(10, 10));
    EXPECT_EQ(view->GetViewedCamera(), camera);
    guitest::Click(Button(), wxPoint(10, 10));
    EXPECT_EQ(view->GetViewedCamera(), standard);
    EXPECT_EQ(standard->GetPathPosition(), moved);
    DrawViews(doc);
    ViewPicture(view, "edit_camera_menu_switched");
}

// Each command must flip one bit of the camera's view options, and the menu's check mark must
// agree before and after. The bits are left flipped, which does not disturb the display modes
// below: the lowest bit used here is 0x100, above the byte they occupy.
TEST_F(EditControlsTest, TheContextCommandsToggleTheirFlagsAndChecks) {
    auto* camera = view->GetViewedCamera();
    struct Case {
        int id;
        uint32_t bit;
    };
    for (const Case c : {Case{10827, 0x2000}, Case{10829, 0x100}, Case{10830, 0x8000}, Case{10831, 0x40000},
                         Case{10828, 0x10000}, Case{10731, 0x400000}, Case{10868, 0x800000}}) {
        SCOPED_TRACE(c.id);
        const bool on = (camera->GetViewOptions() & c.bit) != 0;
        EXPECT_EQ(guitest::QueryCommand(frame, c.id).checked, on);
        ASSERT_TRUE(guitest::SendCommand(frame, c.id));
        EXPECT_EQ((camera->GetViewOptions() & c.bit) != 0, !on);
        EXPECT_EQ(guitest::QueryCommand(frame, c.id).checked, !on);
    }
    // The display modes.
    ASSERT_TRUE(guitest::SendCommand(frame, 10813));
    // The mask keeps the low byte, which holds the display mode, so the expected 1 does not depend
    // on the option bits switched above.
    EXPECT_EQ(camera->GetViewOptions() & 0xFF, 1u);
    EXPECT_TRUE(guitest::QueryCommand(frame, 10813).checked);
    EXPECT_FALSE(guitest::QueryCommand(frame, 10810).checked);
    // The framing commands are disabled for a locked camera.
    EXPECT_TRUE(guitest::QueryCommand(frame, 10818).enabled);
    camera->SetLocked(true);
    for (int id : {10818, 10819, 10820})
        EXPECT_FALSE(guitest::QueryCommand(frame, id).enabled) << id;
    camera->SetLocked(false);
    KTString maximize;
    maximize.LoadString(2600);
    EXPECT_EQ(guitest::QueryCommand(frame, 10836).text, wxString::FromUTF8(maximize.GetString()));
}

TEST_F(EditControlsTest, PressingACornerButtonStartsItsCameraDrag) {
    KTTransparentButton* pan = view->GetCornerButton(CAppEditView::kPanButtonId);
    ASSERT_NE(pan, nullptr);
    ASSERT_TRUE(pan->GetWindow()->IsShown());
    // The orbit button stays hidden for this camera. EditDragTest sees it shown after setting 0x1
    // in the camera's transform flags and calling PlaceControls.
    EXPECT_FALSE(view->GetCornerButton(CAppEditView::kOrbitButtonId)->GetWindow()->IsShown());
    auto* camera = view->GetViewedCamera();
    const CVector before = camera->GetPathPosition();
    guitest::MoveMouse(pan->GetWindow(), wxPoint(16, 16));
    guitest::MouseDown();
    EXPECT_EQ(view->GetManipulatedObject(), camera);
    EXPECT_TRUE(view->GetEditFlags() & CAppEditView::kEditPanButton);
    EXPECT_EQ(view->GetCursorId(), 267);
    // Converts the button's point through screen coordinates to the canvas, then adds the drag. If
    // the press was at (300, 200) on the canvas, the mouse ends at (260, 230), outside the button,
    // so the drag has to go on after the pointer has left it.
    guitest::MoveMouse(view->GetCanvas(), view->GetCanvas()->ScreenToClient(pan->GetWindow()->ClientToScreen(
                                              wxPoint(16, 16))) + wxPoint(-40, 30));
    guitest::MouseUp();
    EXPECT_NE(camera->GetPathPosition(), before);
    // Releasing the mouse must clear both the pan bit and the manipulated object, or later mouse
    // moves would still count as part of this drag.
    EXPECT_EQ(view->GetEditFlags() & CAppEditView::kEditPanButton, 0u);
    EXPECT_EQ(view->GetManipulatedObject(), nullptr);
}

} // namespace
