// The program's property bars, started in this process: the preview bar's caption strip in the preview
// mode, and the edit property bar's sphere page over a sphere that the creation command made, edited
// with the mouse and keys and undone through the menu route.

#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CEditPropertyBar.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "geometry/CSphereObject.h"
#include "pages/CPreviewPropertyBar.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/PropertyPagesTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/StartedProgram.h"

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;

namespace {

// Runs the whole program in process and drives its two property bars, checking bar state, screen
// pixels, object values and the undo stack. The fixture opens a new scene document for each test
// and closes it again before the program is shut down. One test switches the editor mode, puts a
// page of its own on the preview bar and reads the drawn lines from a screenshot. The other sends
// a typed radius through the edit bar's page into the selected sphere, then checks that undo
// restores both the object and the edit's text. Commands and input are followed by pumping until
// idle, so that the checks see their effects.
class PropertyBarsProgramTest : public guitest::StartedProgram {
protected:
    void SetUp() override {
        AddTestResources();
        StartedProgram::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the code below would go on with a program that did not start.
        if (HasFatalFailure())
            return;
        CAppDocTemplate* scenes = app->GetSceneTemplate();
        ASSERT_NE(scenes, nullptr);
        doc = dynamic_cast<CAppDoc*>(scenes->OpenDocumentFile(wxString(), true));
        ASSERT_NE(doc, nullptr);
        PumpUntilIdle();
    }
    void TearDown() override {
        plain.reset();
        // The document manager owns the document, so the pointer is looked up in its list before
        // it is used.
        if (doc != nullptr && app->GetDocManager()->GetDocuments().Member(doc)) {
            // Clearing the modified flag keeps the close from asking whether to save, which would
            // stall the run.
            doc->Modify(false);
            app->GetDocManager()->CloseDocument(doc, true);
        }
        PumpUntilIdle();
        StartedProgram::TearDown();
    }

    CAppDoc* doc = nullptr;
    // Owned by the fixture: the bar is handed only the raw pointer, so the page is hidden from the
    // bar before it is destroyed.
    std::unique_ptr<PlainPage> plain;
};

TEST_F(PropertyBarsProgramTest, ThePreviewModeShowsTheCaptionStripAndItsEtchedLines) {
    // As the preview tab switches.
    frame->SetEditorMode(CAppDoc::kModePreview, nullptr);
    PumpUntilIdle();
    ASSERT_EQ(doc->GetMode(), CAppDoc::kModePreview);
    CPreviewPropertyBar* bar = frame->GetPreviewPropertyBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->HasButton());
    ASSERT_NE(bar->GetCaptionStrip(), nullptr);
    KTString caption;
    caption.LoadString(1775);
    EXPECT_EQ(bar->GetCaptionStrip()->GetLabel().utf8_string(), caption.GetString());
    EXPECT_TRUE(bar->GetToolTipText().empty());
    plain = std::make_unique<PlainPage>(kPlainLayouts[0]);
    bar->AddPage(plain.get());
    ASSERT_TRUE(bar->SetActivePage(0));
    bar->RecalcBarLayout();
    // Changes to wxAUI panes take effect only when the manager's Update is called.
    if (wxAuiManager* manager = bar->GetManager())
        manager->Update();
    bar->Refresh();
    PumpUntilIdle();
    ASSERT_TRUE(guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the preview bar is shown"));
    EXPECT_TRUE(bar->GetCaptionStrip()->IsShownOnScreen());
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    // The bar paints once the pane has its place: wait for the lines rather than for one paint.
    wxImage shot;
    // Each try overwrites the shot, so the last one is kept for the picture and the checks below,
    // which decide the result even when the wait times out.
    guitest::WaitFor(
        [&] {
            shot = guitest::ScreenShot(bar);
            return pagestest::Near(pagestest::PixelAt(shot, 2, 20),
                                   {shadow.Red(), shadow.Green(), shadow.Blue()}, 8);
        },
        "the caption strip's etched lines are on the screen");
    guitest::SavePicture(shot, "pages/preview_bar_caption.png");
    EXPECT_TRUE(
        pagestest::Near(pagestest::PixelAt(shot, 2, 20), {shadow.Red(), shadow.Green(), shadow.Blue()}, 8));
    // The etched line is a pair of adjacent rows, shadow at y 20 and highlight at y 21; each
    // channel may differ by up to 8.
    EXPECT_TRUE(pagestest::Near(pagestest::PixelAt(shot, 2, 21),
                                {highlight.Red(), highlight.Green(), highlight.Blue()}, 8));
    bar->HidePage(plain.get());
    plain.reset();
    frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
    PumpUntilIdle();
}

TEST_F(PropertyBarsProgramTest, TheEditBarsSpherePageEditsTheNewSphereAndTheMenusUndoIt) {
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewSphere));
    PumpUntilIdle();
    auto* sphere = dynamic_cast<CSphereObject*>(doc->GetSelectedObject());
    ASSERT_NE(sphere, nullptr);
    // Both baselines are taken after the creation command, so its own undo step is not counted
    // below.
    const double radius = sphere->GetRadius();
    const int steps = doc->GetUndoStack().GetStepCount();
    CEditPropertyBar* bar = frame->GetEditPropertyBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->HasButton());
    EXPECT_EQ(CEditPropertyBar::GetPageDocument(), doc);
    ASSERT_TRUE(guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the edit property bar is shown"));

    // The bar's sphere page, chosen in the selector with the mouse.
    CPropertyListPage* spherePage = bar->GetPage(CEditPropertyBar::kSphere);
    wxListBox* selector = bar->GetPageSelector();
    ASSERT_NE(selector, nullptr);
    const int line = selector->FindString(wxString(spherePage->GetCaption().GetString()));
    ASSERT_NE(line, wxNOT_FOUND);
    // Another page is made active first, so that the click on the sphere's line has to cause the
    // switch.
    bar->SetActivePage(bar->GetPageIndex(bar->GetPage(CEditPropertyBar::kView)));
    PumpUntilIdle();
    int y = 0;
    while (y < selector->GetClientSize().y && selector->HitTest(wxPoint(20, y)) != line)
        ++y;
    ASSERT_LT(y, selector->GetClientSize().y) << "the sphere page's line is in view";
    guitest::Click(selector, wxPoint(20, y + 3));
    PumpUntilIdle();
    ASSERT_TRUE(guitest::WaitFor([&] { return spherePage->IsCreated() && spherePage->IsShown(); },
                                 "the sphere page is shown"));
    EXPECT_EQ(bar->GetActivePage(), spherePage);
    auto* edit = dynamic_cast<wxTextCtrl*>(spherePage->FindWindow(1572));
    ASSERT_NE(edit, nullptr);
    EXPECT_DOUBLE_EQ(std::stod(edit->GetValue().ToStdString()), radius);

    ASSERT_TRUE(guitest::FocusWindow(edit));
    // With the old text selected, the typed characters replace it instead of being added to it.
    edit->SelectAll();
    guitest::TypeText("2.25");
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    // 2.25 has an exact binary form, so no rounding tolerance is needed.
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 2.25);
    // Four typed characters and the Tab make a single undo step.
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps + 1);

    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    PumpUntilIdle();
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), radius);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    // The same edit control is read again: undo has to refresh the page's text as well as the
    // sphere.
    EXPECT_DOUBLE_EQ(std::stod(edit->GetValue().ToStdString()), radius);
}

} // namespace
