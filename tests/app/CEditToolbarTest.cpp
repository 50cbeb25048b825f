// The edit tool bar: its 28 image buttons in nine groups, their places, kinds, images and tips, the
// commands they send, and the sizes the bar answers for its layouts.

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CEditToolbar.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/statusbr.h>
#include <wx/tooltip.h>

#include <vector>

namespace {

// The buttons of each group, as the bar lays them out from the left.
const std::vector<std::vector<int>> kGroups = {
    {57600, 57601, 57603}, {9213, 9183, 9221, 9220, 9182, 10833, 9184, 9219, 9214, 865, 9805},
    {11007, 9251},         {9229, 9228, 9231, 9230},
    {9233, 9232},          {9187},
    {9147, 9146},          {9807},
    {57643, 57644},
};

} // namespace

TEST(EditToolbar, ButtonsLieInTheirGroupsWithTheirKindsImagesAndTips) {
    apptest::AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    CEditToolbar* bar = frame->GetEditToolbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsShownOnScreen());
    // Each button 32 wide at y 5; 32 further within a group, 44 at the start of the next.
    int x = 4;
    bool first = true;
    for (const std::vector<int>& group : kGroups) {
        if (!first)
            x += 12;
        for (int command : group) {
            SCOPED_TRACE(command);
            if (!first)
                x += 32;
            first = false;
            wxWindow* button = bar->GetButton(command);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetParent(), bar);
            EXPECT_EQ(button->GetId(), cmd::WindowId(command));
            EXPECT_EQ(button->GetRect(), wxRect(x, 5, 32, 32));
            const wxString text = LoadStringText(unsigned(command));
            ASSERT_NE(button->GetToolTip(), nullptr);
            EXPECT_EQ(button->GetToolTip()->GetTip(), text.AfterFirst('\n'));
            EXPECT_FALSE(text.BeforeFirst('\n').empty());
        }
    }
    EXPECT_EQ(x, 964); // the redo button
    EXPECT_EQ(bar->GetButton(57644)->GetPosition().x, 964);
    int kindNine = 0;
    for (int i = 0; i < CEditToolbar::kButtonCount; ++i) {
        KTTransparentButton* object = bar->GetButtonObject(i);
        if (i == CEditToolbar::kWindowCount) {
            EXPECT_EQ(object->GetWindow(), nullptr); // the 29th makes no window
            continue;
        }
        const int command = CEditToolbar::kCommands[size_t(i)];
        EXPECT_EQ(object->GetMode(), command == 9187 || command == 9147 || command == 9146 ? 9 : 0)
            << command;
        kindNine += object->GetMode() == 9;
        EXPECT_TRUE(object->GetImage().IsValid()) << command;
    }
    EXPECT_EQ(kindNine, 3);
    // A client narrower than 996 pixels clips the last buttons; nothing wraps.
    frame->GetDockManager().GetPane(bar).BestSize(900, 40).MinSize(900, 40).MaxSize(900, 40);
    bar->SetSize(900, 40);
    guitest::PumpUntilIdle();
    EXPECT_EQ(bar->GetButton(57644)->GetRect(), wxRect(964, 5, 32, 32));
    guitest::SavePicture(guitest::ScreenShot(bar), "edit_toolbar.png");
}

TEST(EditToolbar, AButtonShowsItsPromptAndSendsItsCommandWhenClicked) {
    apptest::AppSession session;
    // The object buttons act on a document: the one the start opened.
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    CAppDoc* doc = frame->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    const int before = doc->GetScene()->GetChildCount();
    wxWindow* cube = frame->GetEditToolbar()->GetButton(9213);
    frame->Raise();
    guitest::WaitUntilShown(frame);
    // Over the button its prompt shows on the status bar.
    guitest::MoveMouse(cube, wxPoint(16, 16));
    EXPECT_TRUE(guitest::WaitFor(
        [&] { return frame->GetStatusBar()->GetStatusText(0) == LoadStringText(9213).BeforeFirst('\n'); },
        "the cube's prompt"));
    guitest::Click(cube, wxPoint(16, 16));
    guitest::PumpUntilIdle();
    EXPECT_EQ(doc->GetScene()->GetChildCount(), before + 1) << "the cube's command made a cube";
}

TEST(EditToolbar, LayoutSizes) {
    CEditToolbar bar;
    EXPECT_EQ(bar.CalcFixedLayout(false, true), wxSize(32767, 40));
    EXPECT_EQ(bar.CalcFixedLayout(false, false), wxSize(40, 32767));
    // Docked horizontally with a stored width of 500: 14 per row, 2 rows (of the 29 in the array).
    bar.SetDockedSize(true, wxSize(500, 36));
    EXPECT_EQ(bar.CalcDynamicLayout(0, CAppControlBar::kLayoutHorzDock), wxSize(500, 72));
    EXPECT_EQ(bar.GetDockedSize(true), wxSize(500, 72));
    // A narrow bar keeps one button a row: 29 rows.
    bar.SetDockedSize(false, wxSize(36, 40));
    EXPECT_EQ(bar.CalcDynamicLayout(0, CAppControlBar::kLayoutVertDock), wxSize(40, 29 * 32 + 8));
    // A length, a committed layout or no docked mode: the base's answer, at least the minimum.
    bar.SetMinimumSize(36, 36);
    EXPECT_EQ(bar.CalcDynamicLayout(10, CAppControlBar::kLayoutHorzDock), wxSize(500, 72));
    EXPECT_EQ(bar.CalcDynamicLayout(0, 0), wxSize(500, 72));
}
