// The bars beside the views as a new user meets them in the started program: objects made with the
// creation commands and grouped, picked in the hierarchy, dragged out of their group, edited in the edit
// property bar and seen changed in the view.

#include "app/CEditPropertyBar.h"
#include "app/CGalleryToolbar.h"
#include "app/CHierarchyToolbar.h"
#include "app/CModeTabs.h"
#include "geometry/CSphereObject.h"
#include "pages/CPropertyListPage.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/aui/aui.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <string>

namespace {

using objecttest::ObjectTest;
using viewtest::PixelAt;
using viewtest::ProjectInView;
using viewtest::Rgb;

// Drives the side bars of the running frame with simulated mouse and keyboard input, then checks
// the document, the bars and the drawn picture. The helpers make a docked pane visible and turn a
// scene object into a point to click in the tree. Events are pumped after input because its
// handlers run from the event loop, and a check made too early would read the old state. The first
// test is one chain: the group built at its start is what the cube is later dragged out of.
class SideBarsProgramTest : public ObjectTest {
protected:
    // The layout is updated only when the pane was hidden, but events are pumped either way, so
    // positions read afterwards come from a settled window.
    void ShowPane(CAppControlBar* bar) {
        if (wxAuiPaneInfo* pane = bar->GetPane(); pane != nullptr && !pane->IsShown()) {
            pane->Show();
            bar->GetManager()->Update();
        }
        guitest::PumpUntilIdle();
    }
    // The item is scrolled into view first, because the tree gives no rectangle for an item that
    // is not visible. The rectangle covers the label only, and the point stays within 20 pixels of
    // its left edge: a label 30 wide gives x + 15, one 200 wide gives x + 20.
    wxPoint ItemCentre(CHierarchyToolbar* bar, C3DObject* object) {
        wxRect rect;
        bar->GetTree()->EnsureVisible(bar->GetItem(object));
        guitest::PumpUntilIdle();
        EXPECT_TRUE(bar->GetTree()->GetBoundingRect(bar->GetItem(object), rect, true));
        return wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2);
    }
};

TEST_F(SideBarsProgramTest, ObjectsArePickedMovedAndEditedThroughTheBars) {
    CAppDoc* doc = OpenScene(1);
    ASSERT_NE(doc, nullptr);
    CHierarchyToolbar* hierarchy = frame->GetHierarchyToolbar();
    CEditPropertyBar* edit = frame->GetEditPropertyBar();
    ShowPane(hierarchy);
    ShowPane(edit);

    ASSERT_TRUE(Send(cmd::kNewSphere));
    // A creation command leaves its object selected, which is how the test gets hold of it, so the
    // selection is read before the next command replaces it.
    auto* sphere = dynamic_cast<CSphereObject*>(doc->GetSelectedObject());
    ASSERT_NE(sphere, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    C3DObject* cube = doc->GetSelectedObject();
    ASSERT_NE(cube, sphere);
    SelectNow(doc, sphere);
    ASSERT_EQ(doc->ToggleInSelection(cube), 1);
    ASSERT_TRUE(Send(cmd::kSetGroupFlag));
    C3DObject* group = sphere->GetParent();
    // Were the parent still the scene, the later check that the cube left the group would pass
    // without any drag.
    ASSERT_NE(group, doc->GetScene());
    ASSERT_EQ(cube->GetParent(), group);
    // With nothing selected, a selection seen after the click below can only come from that click.
    SelectNow(doc, nullptr);
    guitest::PumpUntilIdle();
    hierarchy->GetTree()->ExpandAll();
    guitest::PumpUntilIdle();

    // A click on the sphere's item: the sphere is selected and the bar shows its pages.
    guitest::Click(hierarchy->GetTree(), ItemCentre(hierarchy, sphere));
    guitest::PumpUntilIdle();
    EXPECT_EQ(doc->GetSelectedObject(), sphere);
    EXPECT_EQ(edit->GetCurrentObject(), sphere);
    EXPECT_EQ(edit->GetActivePage(), edit->GetPage(CEditPropertyBar::kSphere));
    const wxString sphereCaption(edit->GetPage(CEditPropertyBar::kSphere)->GetCaption().GetString());
    EXPECT_NE(edit->GetPageSelector()->FindString(sphereCaption), wxNOT_FOUND);
    // A click on the scene's item: nothing is selected and the bar keeps the three pages of the view.
    guitest::Click(hierarchy->GetTree(), ItemCentre(hierarchy, doc->GetScene()));
    guitest::PumpUntilIdle();
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    EXPECT_EQ(edit->GetCurrentObject(), nullptr);
    EXPECT_EQ(edit->GetPageSelector()->GetCount(), 3u);

    // The cube's item dragged onto the scene's item: out of the group.
    hierarchy->GetTree()->ExpandAll();
    guitest::PumpUntilIdle();
    const wxPoint from = ItemCentre(hierarchy, cube), to = ItemCentre(hierarchy, doc->GetScene());
    guitest::MoveMouse(hierarchy->GetTree(), from);
    guitest::MouseDown();
    // The pointer travels in steps with the button held, as a tree starts a drag from motion and
    // not from a single jump. With from.y 100 and to.y 40, the first step lands at 90 + 3 = 93,
    // the third at 70 and the sixth at 40.
    for (int step = 1; step <= 6; ++step)
        guitest::MoveMouse(hierarchy->GetTree(), from + (to - from) * step / 6 + wxPoint(0, step == 1 ? 3 : 0));
    guitest::MoveMouse(hierarchy->GetTree(), to);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_EQ(cube->GetParent(), doc->GetScene());

    // A radius typed into the sphere page: the view shows the bigger sphere.
    SelectNow(doc, sphere);
    guitest::PumpUntilIdle();
    ASSERT_TRUE(edit->SetActivePage(edit->GetPageIndex(edit->GetPage(CEditPropertyBar::kSphere))));
    CAppView* view = doc->GetView(0);
    ASSERT_NE(view, nullptr);
    // Set before either picture is taken, so both are drawn in the same mode and differ by the
    // radius.
    if (auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera()))
        camera->SetDrawingMode(1);
    const double before = sphere->GetRadius();
    const CVector centre = sphere->GetWorldMatrix(true).TransformPoint(CVector(0, 0, 0));
    DrawViews(doc);
    // The probe sits between the old outline and the new one: with a radius of 1 it is 1.6 above
    // the centre, outside the first sphere and inside the doubled one. It is projected once and
    // used for both pictures, so the camera must not move in between.
    const CVector probe = ProjectInView(view, centre + CVector(0, before * 1.6, 0));
    const wxImage small = ViewPicture(view, "side_bars_sphere_before");
    wxTextCtrl* radius = dynamic_cast<wxTextCtrl*>(edit->GetPage(CEditPropertyBar::kSphere)->FindWindow(1572));
    ASSERT_NE(radius, nullptr);
    guitest::FocusWindow(radius);
    // Selecting the old text makes the typed number replace it instead of joining its digits.
    radius->SelectAll();
    guitest::TypeText(std::to_string(before * 2).c_str());
    guitest::PressKey(WXK_TAB);
    guitest::PumpUntilIdle();
    EXPECT_NEAR(sphere->GetRadius(), before * 2, 1e-3);
    DrawViews(doc);
    const wxImage big = ViewPicture(view, "side_bars_sphere_after");
    ASSERT_TRUE(wxRect(small.GetSize()).Contains(int(probe.x), int(probe.y)));
    const Rgb a = PixelAt(small, int(probe.x), int(probe.y)), b = PixelAt(big, int(probe.x), int(probe.y));
    EXPECT_NE(std::tie(a.r, a.g, a.b), std::tie(b.r, b.g, b.b)) << "the outline passed the probe point";
}

TEST_F(SideBarsProgramTest, TheGalleryPanesModeButtonsShowEachGallery) {
    CAppDoc* doc = OpenScene(1);
    ASSERT_NE(doc, nullptr);
    CGalleryToolbar* gallery = frame->GetGalleryToolbar();
    ASSERT_NE(gallery, nullptr);
    ShowPane(gallery);
    ASSERT_TRUE(guitest::WaitFor([&] { return gallery->IsShownOnScreen(); }, "the gallery bar is shown"));
    for (int mode : CGalleryToolbar::kButtonOrder) {
        SCOPED_TRACE(mode);
        wxWindow* button = gallery->GetModeButton(mode);
        ASSERT_TRUE(button->IsShownOnScreen());
        guitest::Click(button, wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
        guitest::PumpUntilIdle();
        EXPECT_EQ(gallery->GetMode(), mode);
        EXPECT_TRUE(gallery->GetTabs(mode)->IsShownOnScreen());
        const wxImage picture = guitest::ScreenShot(frame);
        ASSERT_TRUE(picture.IsOk());
        // The mode number in the name keeps one picture from overwriting another.
        guitest::SavePicture(picture, "app/side-bars-gallery-mode-" + std::to_string(mode) + ".png");
    }
}

} // namespace
