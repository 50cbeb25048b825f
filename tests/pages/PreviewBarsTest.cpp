// The preview-and-export bars: the property bar's page sets, mode buttons and layout, and the tool bar's
// children, labels, frame controls and commands.

#include "tests/pages/ExportPagesTestSupport.h"

#include "app/AppResources.h"
#include "pages/CBitmapGeneralSettingsPage.h"
#include "pages/CPreviewAnimationToolbar.h"

#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <vector>

using namespace exportpages;
using guitest::PumpUntilIdle;

namespace {

// Checks the preview property bar and the preview tool bar, each with a fixture of its own. The
// first works on the bar, settings and document of ExportPagesHost: attaching, detaching and
// toggling decide which pages are visible and whether the mode buttons are enabled, and the
// current settings are read through the static CVectorExportPropertyPage::GetExportData. The
// second fixture builds a frame and a tool bar, checks the layout against the reel height and bar
// width, and catches the commands that reach the frame with a CommandRecorder. Tests that click or
// take pictures call ShowBar first.
class PreviewPropertyBarTest : public ExportPagesHost {
protected:
    // The order counts: the visible pages are compared with this list as vectors, so the same
    // pages in another order would fail.
    std::vector<CPropertyListPage*> VectorPages() const {
        return {bar->GetGeneralPage(), bar->GetFillPage(), bar->GetEdgePage()};
    }
};

TEST_F(PreviewPropertyBarTest, AttachingShowsThePageSetOfTheSettingsMode) {
    // Nothing is attached in the test before this line, so it checks the state the fixture leaves:
    // settings in vector mode.
    EXPECT_EQ(bar->GetVisiblePages(), VectorPages());
    EXPECT_TRUE(bar->GetVectorButton()->IsEnabled());
    EXPECT_TRUE(bar->GetRasterButton()->IsEnabled());
    EXPECT_TRUE(bar->GetVectorButton()->GetValue());
    EXPECT_FALSE(bar->GetRasterButton()->GetValue());
    CExportData raster;
    raster.m_rasterOutput = 1;
    // The page set follows the m_rasterOutput of the newly attached record; no button is pressed.
    ASSERT_TRUE(bar->AttachExportData(&raster, document->GetScene()));
    EXPECT_EQ(bar->GetVisiblePages(), std::vector<CPropertyListPage*>{bar->GetBitmapPage()});
    EXPECT_TRUE(bar->GetRasterButton()->GetValue());
    // Attaching null reports false but still takes effect: the previous record is let go and the
    // buttons are disabled.
    EXPECT_FALSE(bar->AttachExportData(nullptr, nullptr));
    EXPECT_EQ(CVectorExportPropertyPage::GetExportData(), nullptr);
    EXPECT_FALSE(bar->GetRasterButton()->IsEnabled());
    // Puts the fixture's own settings back, so the bar ends the test attached as it began.
    ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
}

TEST_F(PreviewPropertyBarTest, DetachingClearsAndDisablesEveryPage) {
    for (int i = 0; i < 3; ++i)
        ShowPage(i);
    // The three pages were shown first so that their controls exist; the IsCreated check below
    // guards this, since a page without children would pass the loop unchecked.
    ASSERT_TRUE(bar->DetachExportData());
    EXPECT_EQ(CVectorExportPropertyPage::GetExportData(), nullptr);
    EXPECT_FALSE(bar->GetVectorButton()->IsEnabled());
    EXPECT_FALSE(bar->GetRasterButton()->IsEnabled());
    for (CPropertyListPage* page : VectorPages()) {
        ASSERT_TRUE(page->IsCreated());
        for (wxWindow* child : page->GetChildren())
            EXPECT_FALSE(child->IsEnabled()) << page->GetTemplateId() << " " << child->GetId();
        EXPECT_FALSE(page->HasContent());
    }
    // No selection at all, so the format of the detached settings does not stay on view.
    EXPECT_EQ(Control<wxChoice>(General(), 1685)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Control<wxChoice>(Edge(), 1672)->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(Control<wxTextCtrl>(Edge(), 1680)->GetValue().empty());
}

TEST_F(PreviewPropertyBarTest, TogglingNeedsSettingsAndTwiceGivesTheVectorPagesInOrder) {
    bar->DetachExportData();
    // Without attached settings there is no mode to switch: the call reports false, the settings
    // object keeps 0 and the vector pages stay.
    EXPECT_FALSE(bar->ToggleRasterMode());
    EXPECT_EQ(settings->m_rasterOutput, 0);
    EXPECT_EQ(bar->GetVisiblePages(), VectorPages());
    ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
    ASSERT_TRUE(bar->ToggleRasterMode());
    EXPECT_EQ(settings->m_rasterOutput, 1);
    EXPECT_EQ(bar->GetVisiblePages(), std::vector<CPropertyListPage*>{bar->GetBitmapPage()});
    ASSERT_TRUE(bar->ToggleRasterMode());
    EXPECT_EQ(settings->m_rasterOutput, 0);
    EXPECT_EQ(bar->GetVisiblePages(), VectorPages());
    // The selector went from three entries to one and back, so a count of 3 shows that it was
    // refilled and not added to.
    ASSERT_EQ(bar->GetPageSelector()->GetCount(), 3u);
    EXPECT_EQ(bar->GetPageSelector()->GetString(0), wxString::FromUTF8(General()->GetCaption().GetString()));
}

TEST_F(PreviewPropertyBarTest, TheModeButtonsShareTheStripAboveTheLoweredSelector) {
    // Lays the bar out now, so the rectangles read below are current.
    bar->RecalcBarLayout();
    const wxRect selector = bar->GetPageSelector()->GetRect();
    const wxRect page = bar->GetActivePage()->GetRect();
    // The base layout puts the selector at y 24 (under the caption strip), list height high.
    EXPECT_EQ(selector.y, 24 + 21);
    // What the selector loses at the top it loses in height, so its bottom edge stays where the
    // base layout had it.
    EXPECT_EQ(selector.height, bar->GetListHeight() - 21);
    EXPECT_EQ(selector.x, 5);
    EXPECT_EQ(selector.width, page.width - 5);
    const wxRect vector = bar->GetVectorButton()->GetRect();
    const wxRect raster = bar->GetRasterButton()->GetRect();
    // Buttons 18 high in a strip of 21 leave a gap of 3 above the selector.
    EXPECT_EQ(vector, wxRect(5, 24, (page.width - 5) / 2, 18));
    // The right button takes the rest of the division, so no pixel is lost. With a page 206 wide,
    // 201 are shared: 100 for the left button, 101 for the right one, which then ends at 206.
    EXPECT_EQ(raster, wxRect(5 + (page.width - 5) / 2, 24, page.width - 5 - (page.width - 5) / 2, 18));
    EXPECT_EQ(bar->GetVectorButton()->GetLabel(), LoadStringText(210).BeforeFirst('\n'));
}

TEST_F(PreviewPropertyBarTest, TheModeButtonsActAsOneRadioGroupThroughTheView) {
    // The view's answer: switch when the mode really changes.
    auto view = [this](wxCommandEvent& event) {
        const bool raster = event.GetId() == CPreviewPropertyBar::kRasterButtonId;
        // A second click on the button already chosen must not toggle, or it would switch back to
        // the other mode.
        if ((settings->m_rasterOutput != 0) != raster)
            bar->ToggleRasterMode();
    };
    host->Bind(wxEVT_MENU, view, CPreviewPropertyBar::kVectorButtonId);
    host->Bind(wxEVT_MENU, view, CPreviewPropertyBar::kRasterButtonId);
    // The second round clicks a button that is already down. A toggle button flips on a click, so
    // the bar has to hold it pressed.
    for (int round = 0; round < 2; ++round) {
        ClickCentre(bar->GetRasterButton());
        EXPECT_EQ(settings->m_rasterOutput, 1);
        EXPECT_TRUE(bar->GetRasterButton()->GetValue());
        EXPECT_FALSE(bar->GetVectorButton()->GetValue());
    }
    ClickCentre(bar->GetVectorButton());
    EXPECT_EQ(settings->m_rasterOutput, 0);
    EXPECT_TRUE(bar->GetVectorButton()->GetValue());
    EXPECT_FALSE(bar->GetRasterButton()->GetValue());
    EXPECT_EQ(bar->GetVisiblePages(), VectorPages());
}

// ---- Tool bar ----

class PreviewToolbarTest : public guitest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        // The base SetUp may have failed with an ASSERT, which does not stop this function by
        // itself.
        if (HasFatalFailure())
            return;
        host = new wxFrame(nullptr, wxID_ANY, "Preview tool bar", wxPoint(20, 20), wxSize(1300, 300));
        // A frame with a single child stretches it over its whole client area. This tiny second
        // child prevents that, so the tool bar keeps the size given to it.
        new wxPanel(host, wxID_ANY, wxPoint(1290, 290), wxSize(4, 4));
        toolbar = new CPreviewAnimationToolbar;
        ASSERT_TRUE(toolbar->Create(host, 0x2000, 59453));
    }
    void TearDown() override {
        // The recorder was built on the host, so it goes before the host is destroyed.
        recorder.reset();
        if (host != nullptr)
            host->Destroy();
        // Destroying a top-level window is put off until the event loop runs; pumping completes it
        // before the program's own teardown.
        PumpUntilIdle();
        StartedProgram::TearDown();
    }
    void ShowBar(int width) {
        toolbar->SetSize(0, 0, width, toolbar->GetReelHeight() + 32);
        toolbar->Show();
        host->Show();
        guitest::WaitUntilShown(host);
        PumpUntilIdle();
    }
    // A point of the child (in its own coordinates) that no other child covers.
    wxPoint FreePoint(wxWindow* window) const {
        // The search runs in the tool bar's coordinates, which the siblings' rectangles share, and
        // the hit is converted back at the end. For a child at (182, 25) the first point tried is
        // (184, 27), returned as (2, 2).
        const wxRect rect = window->GetRect();
        for (int y = rect.y + 2; y < rect.GetBottom() - 1; ++y)
            for (int x = rect.x + 2; x < rect.GetRight() - 1; x += 2) {
                // Hidden siblings do not count as covering, so the logo that is swapped out does
                // not block a point.
                bool covered = false;
                for (wxWindow* other : toolbar->GetChildren())
                    covered = covered || (other != window && other->IsShown() && other->GetRect().Contains(x, y));
                if (!covered)
                    return wxPoint(x - rect.x, y - rect.y);
            }
        // Falls back to the centre when no uncovered point was found.
        return wxPoint(rect.width / 2, rect.height / 2);
    }
    wxWindow* Child(int id) const {
        for (wxWindow* child : toolbar->GetChildren())
            if (child->GetId() == id)
                return child;
        // Callers that use the result without a check rely on the id being there; the click test
        // asserts it first.
        return nullptr;
    }

    wxFrame* host = nullptr;
    CPreviewAnimationToolbar* toolbar = nullptr;
    std::unique_ptr<CommandRecorder> recorder;
};

// Turns edges into wx's position and size, with right and bottom exclusive: (5, 25, 205, 49) gives
// a width of 200 and a height of 24.
wxRect Corners(int left, int top, int right, int bottom) {
    return wxRect(left, top, right - left, bottom - top);
}

TEST_F(PreviewToolbarTest, TheChildrenStandWhereTheReelHeightAndTheBarWidthPutThem) {
    const int r = toolbar->GetReelHeight();
    wxWindow* reel = toolbar->GetReel();
    ASSERT_NE(reel, nullptr);
    // The difference between outer and client width is both side borders together.
    const int b = reel->GetSize().x - reel->GetClientSize().x;
    const int y = r + b - 3;
    EXPECT_EQ(toolbar->GetSize(), wxSize(r + 167, r + 32));
    EXPECT_EQ(Child(9093)->GetRect(), Corners(5, 25, 205, 49));
    EXPECT_EQ(Child(9217)->GetRect(), Corners(5, 51, 205, 75));
    EXPECT_EQ(Child(9209)->GetRect(), Corners(5, 77, 189, 101));
    EXPECT_EQ(Child(929)->GetRect(), Corners(189, 76, 205, 101));
    EXPECT_EQ(reel->GetRect(), Corners(210, 25, 3 * r + 210, r + 30));
    // Left to right, 28 apart: the sixth button starts at 5 + 28 * 5 = 145 and ends at 173, before
    // the control at 177.
    const int order[] = {9007, 9006, 9009, 9014, 9013, 9010};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Child(order[i])->GetRect(), wxRect(5 + 28 * i, y, 28, 28)) << order[i];
    EXPECT_EQ(Child(9210)->GetRect(), Corners(177, y, 205, y + 28));
    EXPECT_EQ(Child(9065)->GetRect(), Corners(182, 25, 332, 49));
    EXPECT_EQ(Child(9218)->GetRect(), Corners(182, 51, 332, 75));
    EXPECT_EQ(toolbar->GetLogo(false)->GetPosition(), wxPoint(182, 83));
    EXPECT_FALSE(toolbar->GetLogo(true)->IsShown());
    EXPECT_EQ(toolbar->GetStatusCaption()->GetRect(), Corners(0, 2, 100, 18));
    EXPECT_EQ(toolbar->GetSecondCaption()->GetRect(), Corners(101, 2, 201, 18));
    EXPECT_EQ(toolbar->GetSizeLabel()->GetRect(), Corners(182, 85, 332, 101));
    EXPECT_TRUE(toolbar->GetStatusCaption()->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
    EXPECT_EQ(toolbar->GetStatusCaption()->GetLabel(), LoadStringText(1774));
    EXPECT_EQ(toolbar->GetSecondCaption()->GetLabel(), LoadStringText(1776));
    // No frames have been set yet, so the controls that need them start disabled.
    for (int id : {9093, 9209, 929, 9210, 9104})
        EXPECT_FALSE(Child(id)->IsEnabled()) << id;

    for (const int w : {1200, 900}) {
        ShowBar(w);
        // Read back from the bar, since the client area may be narrower than the width asked for.
        const int width = toolbar->GetClientSize().x;
        EXPECT_EQ(reel->GetRect(), wxRect(210, 25, width - 375, r + b)) << w;
        // The right edge of the reel, from which the right-hand column is placed. A client width
        // of 1200 gives a reel of 825 and x = 1035, so the column starts at 1045 and its 150
        // pixels end 5 before the edge.
        const int x = 210 + width - 375;
        EXPECT_EQ(toolbar->GetStatusCaption()->GetSize(), wxSize(x, 16));
        EXPECT_EQ(toolbar->GetSecondCaption()->GetRect(), wxRect(x + 10, 2, width - x - 15, 16));
        EXPECT_EQ(Child(9065)->GetPosition(), wxPoint(x + 10, 25));
        EXPECT_EQ(Child(9218)->GetPosition(), wxPoint(x + 10, 51));
        const wxWindow* logo = toolbar->GetLogo(false);
        // Centred in the column of 150: a logo 100 wide would stand 25 further in.
        EXPECT_EQ(logo->GetPosition(), wxPoint(x + 10 + (150 - logo->GetSize().x) / 2, 83));
        EXPECT_EQ(toolbar->GetLogo(true)->GetPosition(), logo->GetPosition());
        EXPECT_EQ(toolbar->GetSizeLabel()->GetPosition(), wxPoint(x + 10, 85));
    }
    const wxImage shot = guitest::ScreenShot(toolbar);
    guitest::SavePicture(shot, "pages/preview_toolbar.png");
}

TEST_F(PreviewToolbarTest, TheStatusCaptionChangesOnlyWithTheState) {
    wxStaticText* caption = toolbar->GetStatusCaption();
    toolbar->SetStatusCaption(true);
    EXPECT_EQ(caption->GetLabel(), LoadStringText(1777));
    // A text written past the tool bar. It survives the next call only if that call, with an
    // unchanged state, does not set the label again.
    caption->SetLabel("marker");
    toolbar->SetStatusCaption(true);
    EXPECT_EQ(caption->GetLabel(), "marker");
    toolbar->SetStatusCaption(false);
    EXPECT_EQ(caption->GetLabel(), LoadStringText(1774));
}

TEST_F(PreviewToolbarTest, TheSizeLabelUsesTheUnitOfEachRange) {
    auto expected = [](unsigned unit, double value) {
        // Formatted twice: the number goes into the unit's text, and the result into the text of
        // the whole label.
        return wxString::Format(LoadStringText(590), wxString::Format(LoadStringText(unit), value));
    };
    struct Case {
        int64_t bytes;
        unsigned unit;
        double value;
    };
    // Values on both sides of each limit. The limit belongs to the smaller unit: 1024 is still
    // shown as 1024 with text 586, and 1025 is the first to use 587, divided by 1024.
    for (const Case c : {Case{1, 586, 1.0}, Case{1024, 586, 1024.0}, Case{1025, 587, 1025.0 / 1024.0},
                         Case{1048576, 587, 1024.0}, Case{1048577, 588, 1048577.0 / 1048576.0},
                         Case{1073741824, 588, 1024.0}, Case{1073741825, 589, 1073741825.0 / 1073741824.0}}) {
        toolbar->ShowFileSize(c.bytes);
        EXPECT_EQ(toolbar->GetSizeLabel()->GetLabel(), expected(c.unit, c.value)) << c.bytes;
    }
    // Zero empties the label instead of showing a size of 0.
    toolbar->ShowFileSize(0);
    EXPECT_TRUE(toolbar->GetSizeLabel()->GetLabel().empty());
}

TEST_F(PreviewToolbarTest, TheFrameStepSpinFollowsTheFramesAndSendsTheStepToTheFrame) {
    ShowBar(1200);
    recorder = std::make_unique<CommandRecorder>(host, std::vector<int>{9104});
    int32_t step = 3;
    uint8_t flags = 0;
    wxSpinButton* spin = toolbar->GetFrameStepSpin();
    // The step is handed over by address, so the spin starts from the test's variable and writes
    // back to it.
    toolbar->SetPreviewFrames(5, nullptr, &step, &flags);
    EXPECT_EQ(spin->GetMin(), 1);
    EXPECT_EQ(spin->GetMax(), 5);
    EXPECT_EQ(spin->GetValue(), 3);
    for (int id : {9093, 9209, 929, 9210, 9104})
        EXPECT_TRUE(Child(id)->IsEnabled()) << id;
    toolbar->SetAnimationFrames(6, nullptr, &step, &flags);
    // Animation frames start the range at 2, while the preview frames above started it at 1.
    EXPECT_EQ(spin->GetMin(), 2);
    EXPECT_EQ(spin->GetMax(), 6);
    // A step up from the keys.
    ASSERT_TRUE(guitest::FocusWindow(spin));
    guitest::PressKey(WXK_UP);
    PumpUntilIdle();
    // The key raised the test's own variable from 3 to 4, before any handler of the frame had to
    // read the spin.
    EXPECT_EQ(step, 4);
    ASSERT_GE(recorder->Commands().size(), 1u);
    EXPECT_EQ(recorder->Commands().back().code, CPreviewAnimationToolbar::kStepChangedCode);
    // A count of zero disables the same five controls again.
    toolbar->SetAnimationFrames(0);
    for (int id : {9093, 9209, 929, 9210, 9104})
        EXPECT_FALSE(Child(id)->IsEnabled()) << id;
}

TEST_F(PreviewToolbarTest, TheLogosSwapAndEveryButtonSendsItsIdToTheFrame) {
    ShowBar(1200);
    toolbar->ShowRendererLogo(true);
    EXPECT_TRUE(toolbar->GetLogo(true)->IsShown());
    EXPECT_FALSE(toolbar->GetLogo(false)->IsShown());
    toolbar->ShowRendererLogo(false);
    EXPECT_FALSE(toolbar->GetLogo(true)->IsShown());
    EXPECT_TRUE(toolbar->GetLogo(false)->IsShown());
    const std::vector<int> ids = {9093, 9217, 9209, 9065, 9218, 9007, 9006, 9009, 9014, 9013, 9010, 9210};
    recorder = std::make_unique<CommandRecorder>(host, ids);
    int32_t step = 1;
    uint8_t flags = 0;
    // Some of the listed buttons are disabled until there are frames, and a disabled button would
    // send nothing.
    toolbar->SetPreviewFrames(3, nullptr, &step, &flags);
    PumpUntilIdle();
    for (int id : ids) {
        wxWindow* button = Child(id);
        ASSERT_NE(button, nullptr) << id;
        // Children can overlap, so the centre of a button might belong to a neighbour; the click
        // goes to a point that is its own.
        guitest::Click(button, FreePoint(button));
        PumpUntilIdle();
        // Exactly one: a command that reached the frame twice would fail as well.
        EXPECT_EQ(recorder->Count(id), 1) << id;
    }
    guitest::SavePicture(guitest::ScreenShot(toolbar), "pages/preview_toolbar_frames.png");
}

} // namespace
