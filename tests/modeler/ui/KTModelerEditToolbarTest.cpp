// The modeler's edit tool bar in the started program: its buttons where the layout puts them (read from
// the windows), its fixed and docked sizes, clicks that reach the modeler view, checks that follow the
// view's rules, and the red text button.
#include "modeler/ui/KTModelerEditToolbar.h"

#include <algorithm>

#include "app/AppResources.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

class ModelerEditToolbarTest : public modelerbar::ModelerBarTest {
protected:
    void SetUp() override {
        ModelerBarTest::SetUp();
        if (HasFatalFailure())
            return;
        toolbar = frame->GetModelerEditToolbar();
        ASSERT_NE(toolbar, nullptr);
        ASSERT_TRUE(toolbar->ControlsCreated());
        if (!toolbar->IsShownOnScreen())
            if (wxAuiPaneInfo* pane = toolbar->GetPane()) {
                pane->Show();
                toolbar->GetManager()->Update();
            }
        guitest::PumpUntilIdle();
    }
    wxWindow* Button(int index) const { return toolbar->GetButtonObject(index)->GetWindow(); }
    KTModelerEditToolbar* toolbar = nullptr;
};

TEST_F(ModelerEditToolbarTest, TheButtonsSitInTheirGroupsAndTheTextButtonAfterThem) {
    std::vector<int> expected = {4};
    for (int x = 42; x <= 282; x += 30)
        expected.push_back(x);
    for (int x = 320; x <= 470; x += 30)
        expected.push_back(x);
    for (int x = 508; x <= 598; x += 30)
        expected.push_back(x);
    for (int x = 636; x <= 696; x += 30)
        expected.push_back(x);
    expected.push_back(734);
    expected.push_back(772);
    expected.push_back(802);
    ASSERT_EQ(expected.size(), size_t(KTModelerEditToolbar::kButtonCount));
    for (int i = 0; i < KTModelerEditToolbar::kButtonCount; ++i) {
        ASSERT_NE(Button(i), nullptr) << i;
        EXPECT_EQ(Button(i)->GetRect(), wxRect(expected[size_t(i)], 5, 30, 30)) << "button " << i;
    }
    wxWindow* text = toolbar->GetTextButton()->GetWindow();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), wxStripMenuCodes(LoadStringText(1652)));
    // The button is 90 pixels wide, or as wide as its whole caption in the interface font needs,
    // clear of the face's edges.
    EXPECT_EQ(text->GetFont().GetPointSize(), LightInterfaceFont().GetPointSize());
    const int caption = text->GetTextExtent(text->GetLabel()).x;
    EXPECT_EQ(text->GetRect(), wxRect(840, 5, std::max(90, caption + 8), 30));
    EXPECT_EQ(toolbar->GetTextButton()->GetFaceColor(), 255u);
    EXPECT_EQ(toolbar->GetMinimumWidth(), 34);
    EXPECT_EQ(toolbar->GetMinimumHeight(), 34);
}

TEST_F(ModelerEditToolbarTest, TheFixedAndDockedSizesFollowTheDockedWidth) {
    EXPECT_EQ(toolbar->CalcFixedLayout(false, true), wxSize(0x7FFF, 38));
    EXPECT_EQ(toolbar->CalcFixedLayout(false, false), wxSize(38, 0x7FFF));
    struct Case {
        int width, height;
    };
    // columns = max(1, w / 30 - 1), rows = max(1, 26 / columns), height = 30 rows + 8.
    for (const Case c : {Case{900, 38}, Case{300, 68}, Case{150, 188}, Case{30, 788}, Case{10, 788}}) {
        toolbar->SetDockedSize(true, wxSize(c.width, 34));
        EXPECT_EQ(toolbar->CalcDynamicLayout(0, CAppControlBar::kLayoutHorzDock), wxSize(c.width, c.height))
            << c.width;
        EXPECT_EQ(toolbar->GetDockedSize(true).y, c.height);
    }
}

TEST_F(ModelerEditToolbarTest, AClickSendsItsCommandToTheModelerAndTheChecksFollowTheRules) {
    struct Case {
        int button, mode;
    };
    for (const Case c : {Case{10, 0}, Case{12, 2}, Case{13, 3}}) {
        guitest::Click(Button(c.button), wxPoint(15, 15));
        guitest::PumpUntilIdle();
        EXPECT_EQ(Modeler().selectionMode, c.mode) << c.button;
        toolbar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        for (int other : {10, 12, 13})
            EXPECT_EQ(toolbar->GetButtonObject(other)->GetCheck() != 0, other == c.button)
                << c.button << " " << other;
    }
    // The sphere tool's button makes the sphere tool current.
    guitest::Click(Button(5), wxPoint(15, 15));
    guitest::PumpUntilIdle();
    EXPECT_EQ(Modeler().GetCurrentTool(), Modeler().GetTool(KTModeler::kSphere));
    // The text button leaves mesh editing (pressed where the bar shows it, else as its press sends it).
    wxWindow* text = toolbar->GetTextButton()->GetWindow();
    if (toolbar->GetClientRect().Contains(text->GetRect()) &&
        frame->GetScreenRect().Contains(text->GetScreenRect())) {
        guitest::Click(text, wxPoint(45, 15));
    } else {
        wxCommandEvent press(wxEVT_BUTTON, text->GetId());
        press.SetEventObject(text);
        text->ProcessWindowEvent(press);
    }
    guitest::PumpUntilIdle();
    EXPECT_FALSE(Modeler().meshEditMode);
}

} // namespace
