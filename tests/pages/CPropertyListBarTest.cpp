// The property-list bar and its pages: the page lists and the selector, the layout for each flag
// combination, the caption strip's lines, the scaling of pages to the bar font, and the keyboard.

#include "pages/CPropertyListBar.h"

#include "pages/CPropertyListPage.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/PropertyPagesTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"
#include "tests/support/gui/StartedProgram.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace pagetest;
using guitest::PumpUntilIdle;

namespace {

// In the started program (its strings give the bar its fonts), a shown frame with one bar (flags given),
// the pages owned by the test and deleted before the frame.
class BarTest : public guitest::StartedProgram {
protected:
    // The test layouts are added before the base class starts the program, and this order is to be
    // kept.
    void SetUp() override {
        AddTestResources();
        StartedProgram::SetUp();
    }
    // The pages go first because a wxWidgets parent deletes its child windows: if the frame went
    // first, the unique pointers would delete the pages a second time. Destroying a frame is
    // deferred, so the events are pumped before the base class shuts the program down.
    void TearDown() override {
        pages.clear();
        // Null when the test never made a bar.
        if (m_frame != nullptr)
            m_frame->Destroy();
        PumpUntilIdle();
        StartedProgram::TearDown();
    }
    // The frame is made on the first call and reused afterwards, so a test can make several bars
    // in turn. The flags and the caption text are set before Create and must stay there, as the
    // bar is built from them.
    CPropertyListBar* MakeBar(bool hasButton, bool hasCaption) {
        if (m_frame == nullptr) {
            m_frame = new wxFrame(nullptr, wxID_ANY, "Bar", wxPoint(40, 40), wxSize(520, 640));
            // A wxFrame with a single child stretches that child over its whole client area. This
            // tiny second child prevents that, so the bar keeps the size its own layout gives it.
            new wxPanel(m_frame, wxID_ANY, wxPoint(510, 630), wxSize(4, 4));
        }
        auto* bar = new CPropertyListBar(KTString("Pages"), m_frame, 0);
        bar->SetHasButton(hasButton);
        bar->SetHasCaption(hasCaption);
        bar->SetCaptionText(KTString("Settings of the export"));
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a function that returns a pointer.
        EXPECT_TRUE(bar->Create(m_frame, 0, 59500));
        bar->Move(0, 0);
        bar->Show();
        if (!m_frame->IsShown()) {
            m_frame->Show();
            guitest::WaitUntilShown(m_frame);
        }
        PumpUntilIdle();
        return bar;
    }
    // Makes a page from its layout id, keeps it in the fixture and hands it to the bar. The
    // returned pointer is borrowed and goes stale once the pages are cleared, in DestroyBar or
    // TearDown.
    template <class T = PlainPage> T* Add(CPropertyListBar* bar, int layout) {
        pages.push_back(std::make_unique<T>(layout));
        T* page = static_cast<T*>(pages.back().get());
        bar->AddPage(page);
        return page;
    }
    // Deletes the pages of the whole fixture, not just this bar's, so it suits tests that have one
    // bar at a time. The pages go before the bar for the same reason as in TearDown.
    void DestroyBar(CPropertyListBar* bar) {
        pages.clear();
        bar->Destroy();
        PumpUntilIdle();
    }

    // Stays null until the first MakeBar.
    wxFrame* m_frame = nullptr;
    // Owns the pages through their common base class, which is why Add casts back to the page's
    // own type.
    std::vector<std::unique_ptr<C3DObjectPropertyPage>> pages;
};

// Gives the captions in list order as plain strings, so that one expected list in a row serves
// both the bar's pages and the selector's entries.
std::vector<std::string> Captions(const std::vector<CPropertyListPage*>& list) {
    std::vector<std::string> captions;
    for (const CPropertyListPage* page : list)
        captions.push_back(page->GetCaption().GetString());
    return captions;
}

std::vector<std::string> SelectorEntries(wxListBox* selector) {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < selector->GetCount(); ++i)
        entries.push_back(selector->GetString(i).utf8_string());
    return entries;
}

// The rows form one sequence: each operation works on the state the row before has left, so rows
// cannot be moved or dropped alone. After each one the visible list, the active index, the
// selector and the shown window must agree.
TEST_F(BarTest, PageListOperationsKeepTheVisibleListActiveIndexAndSelectorInStep) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* first = Add(bar, kPlainLayouts[0]);
    PlainPage* second = Add(bar, kPlainLayouts[1]);
    PlainPage* third = Add(bar, kPlainLayouts[2]);
    ASSERT_TRUE(bar->SetActivePage(0));
    EXPECT_EQ(first->GetCaption(), KTString("First")); // the layout's title

    // The active index counts visible pages, not all added ones, and -1 stands for no active page.
    struct Row {
        const char* what;
        std::function<void()> operation;
        std::vector<std::string> visible;
        int active;
        const PlainPage* shown; // the one page window shown
    };
    // Hiding "First" while "Second" is active moves the active index from 1 to 0 although the same
    // page stays on screen. Hiding the active page picks the one that slides into its place, or
    // the first if it was the last: from Third, First, Second, hiding index 2 activates Third at
    // index 0.
    const Row rows[] = {
        {"the second activated",
         [&] { EXPECT_TRUE(bar->SetActivePage(1)); },
         {"First", "Second", "Third"},
         1,
         second},
        {"the first hidden while the second is active",
         [&] { EXPECT_TRUE(bar->HidePage(first)); },
         {"Second", "Third"},
         0,
         second},
        {"a page hidden twice", [&] { EXPECT_FALSE(bar->HidePage(first)); }, {"Second", "Third"}, 0, second},
        {"a hidden page shown again goes to the end",
         [&] {
             bar->ShowPage(first);
             bar->UpdatePageList();
         },
         {"Second", "Third", "First"},
         0,
         second},
        {"a visible page shown again moves to the end",
         [&] {
             bar->ShowPage(second);
             bar->UpdatePageList();
             EXPECT_TRUE(bar->SetActivePage(2));
         },
         {"Third", "First", "Second"},
         2,
         second},
        {"hiding the last active page activates the first",
         [&] { bar->HidePageAt(2); },
         {"Third", "First"},
         0,
         third},
        {"hiding the active page activates the next", [&] { bar->HidePageAt(0); }, {"First"}, 0, first},
        {"an index past the visible pages is refused",
         [&] { EXPECT_FALSE(bar->SetActivePage(1)); },
         {"First"},
         0,
         first},
        {"hiding every page leaves none active", [&] { EXPECT_TRUE(bar->HidePage(first)); }, {}, -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.operation();
        // Some operations leave the list to be rebuilt later, so it is updated here for all of
        // them before anything is compared.
        bar->UpdatePageList();
        PumpUntilIdle();
        EXPECT_EQ(Captions(bar->GetVisiblePages()), row.visible);
        EXPECT_EQ(bar->GetActiveIndex(), row.active);
        EXPECT_EQ(SelectorEntries(bar->GetPageSelector()), row.visible);
        EXPECT_EQ(bar->GetPageSelector()->GetSelection(), row.active < 0 ? wxNOT_FOUND : row.active);
        for (const PlainPage* page : {first, second, third})
            if (page->IsCreated()) {
                // A page whose window has not been made yet has no visibility to compare, so it is
                // skipped.
                EXPECT_EQ(page->IsShown(), page == row.shown) << page->GetCaption().GetString();
            }
    }
    // Without a visible page, Enter, Escape, OK and Cancel reach no page.
    const int oks = first->oks + second->oks + third->oks;
    // Earlier activations have already counted OKs on the pages, so the sum is compared with its
    // value before the keys. Cancels have had no cause so far and must still be 0.
    guitest::FocusWindow(bar->GetPageSelector());
    guitest::PressKey(WXK_RETURN);
    guitest::PressKey(WXK_ESCAPE);
    bar->OnPageOK();
    bar->OnPageCancel();
    PumpUntilIdle();
    EXPECT_EQ(first->oks + second->oks + third->oks, oks);
    for (const PlainPage* page : {first, second, third})
        EXPECT_EQ(page->cancels, 0);
    EXPECT_EQ(bar->GetActiveIndex(), -1);
}

// The page's window cannot be made without its layout. The failed activation must leave everything
// as it was: the old page shown, its index active and its entry selected, with no half-made window
// behind.
TEST_F(BarTest, APageWithoutItsLayoutIsNotActivated) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* good = Add(bar, kPlainLayouts[0]);
    PlainPage* missing = Add(bar, kMissingLayout);
    ASSERT_TRUE(bar->SetActivePage(0));
    EXPECT_FALSE(bar->SetActivePage(1));
    EXPECT_EQ(bar->GetActiveIndex(), 0);
    EXPECT_FALSE(missing->IsCreated());
    EXPECT_TRUE(good->IsShown());
    EXPECT_EQ(bar->GetPageSelector()->GetSelection(), 0);
}

TEST_F(BarTest, ContentFlagsAreReportedAndClearedAndOkCancelNeverClose) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* first = Add(bar, kPlainLayouts[0]);
    PlainPage* second = Add(bar, kPlainLayouts[1]);
    ASSERT_TRUE(bar->SetActivePage(0));
    EXPECT_EQ(first->SetHasContent(false), 2);
    EXPECT_FALSE(bar->HasAnyPageContent());
    EXPECT_EQ(second->SetHasContent(true), 1);
    EXPECT_TRUE(bar->HasAnyPageContent());
    bar->ClearContentFlags();
    EXPECT_FALSE(second->HasContent());
    first->SetHasContent(true);
    // One OK from the bar raises the counter by two, once for the validation and once for the OK
    // itself, so the checks work with differences.
    const int oks = first->oks;
    bar->OnPageOK();
    EXPECT_FALSE(first->HasContent());
    EXPECT_EQ(first->oks, oks + 2); // the page's validation is its OK

    first->SetHasContent(true);
    // Cancel drops the content flag as OK does, but the page stays shown and active: a page in the
    // bar does not close like a dialog.
    bar->OnPageCancel();
    EXPECT_FALSE(first->HasContent());
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(bar->GetActivePage(), first);
}

// The positions are computed from the page's own size and from the bar's button and list heights,
// so the test holds for any font. A fresh bar is built for each of the four combinations.
TEST_F(BarTest, LayoutFollowsTheFormulasForEachButtonAndCaptionCombination) {
    for (const bool hasButton : {false, true})
        for (const bool hasCaption : {false, true}) {
            SCOPED_TRACE(std::string("button ") + (hasButton ? "on" : "off") + ", caption " +
                         (hasCaption ? "on" : "off"));
            CPropertyListBar* bar = MakeBar(hasButton, hasCaption);
            Add(bar, kPlainLayouts[0]);
            ASSERT_TRUE(bar->SetActivePage(0));
            CPropertyListPage* page = bar->GetActivePage();
            // Taken before the layout runs, since the formulas start from the size the page
            // already had.
            const wxRect before = page->GetRect();
            bar->RecalcBarLayout();
            PumpUntilIdle();
            const int pw = before.width;
            const int ph = before.height;
            const int bh = bar->GetButtonHeight();
            const int lh = bar->GetListHeight();
            EXPECT_GT(bh, 0);
            EXPECT_GT(lh, bh);
            // The height set aside above and between the controls: 25 with the caption strip, 5
            // without it.
            const int room = hasCaption ? 25 : 5;
            // With bh 20, lh 100 and ph 200, the heights are 345 with button and caption, 325 with
            // the button alone, 320 with the caption alone and 300 with neither.
            const int height = hasButton ? bh + lh + ph + room : hasCaption ? lh + ph + 20 : lh + ph;
            EXPECT_EQ(bar->GetClientSize(), wxSize(pw + 2, height));
            // The page starts right below the button, or at the button's place if there is none.
            // With the numbers above and both flags on, that is y = 20 + 100 + 25 = 145.
            EXPECT_EQ(page->GetRect(), wxRect(5, (hasButton ? bh : 0) + lh + room, pw, ph));
            // The strip covers rows 4 to 19, so the selector moves down from 4 to 24 when there is
            // one. It ends one row above the button, which starts at lh + 25 or lh + 5.
            EXPECT_EQ(bar->GetPageSelector()->GetRect(), wxRect(5, hasCaption ? 24 : 4, pw - 5, lh));
            ASSERT_EQ(bar->GetButton() != nullptr, hasButton);
            if (hasButton) {
                EXPECT_EQ(bar->GetButton()->GetRect(), wxRect(5, lh + room, pw - 5, bh));
                EXPECT_FALSE(bar->GetButton()->IsEnabled());
            }
            ASSERT_EQ(bar->GetCaptionStrip() != nullptr, hasCaption);
            if (hasCaption) {
                EXPECT_EQ(bar->GetCaptionStrip()->GetRect(), wxRect(5, 4, pw - 5, 16));
                EXPECT_EQ(bar->GetCaptionStrip()->GetLabel(), "Settings of the export");
            }
            EXPECT_EQ(bar->CalcFixedLayout(false, true), bar->GetSize());
            // Laid out again, nothing moves.
            bar->RecalcBarLayout();
            EXPECT_EQ(page->GetRect(), wxRect(5, (hasButton ? bh : 0) + lh + room, pw, ph));
            // Without this the next round would place its bar in the same frame on top of this
            // one.
            DestroyBar(bar);
        }
}

// The first page shown fixes the size for those after it, so switching pages does not make the bar
// jump. The scaling test has to avoid this effect by not showing its pages.
TEST_F(BarTest, EveryPageShownTakesTheFirstPagesSize) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* first = Add(bar, kPlainLayouts[0]);
    PlainPage* second = Add(bar, kPlainLayouts[1]);
    ASSERT_TRUE(bar->SetActivePage(0));
    bar->RecalcBarLayout();
    const wxRect firstRect = first->GetRect();
    ASSERT_TRUE(bar->SetActivePage(1));
    EXPECT_EQ(second->GetSize(), firstRect.GetSize());
    EXPECT_EQ(second->GetPosition().x, firstRect.x);
    EXPECT_FALSE(first->IsShown());
}

// The strip's rectangle ends at row 19, so the etched line lies directly below it: a shadow row
// and then a highlight row, running across the bar's full width and not just the strip's.
TEST_F(BarTest, TheCaptionBarIsEtchedAtRows20And21) {
    CPropertyListBar* bar = MakeBar(false, true);
    Add(bar, kPlainLayouts[0]);
    ASSERT_TRUE(bar->SetActivePage(0));
    bar->RecalcBarLayout();
    bar->Refresh();
    PumpUntilIdle();
    // The check reads pixels from the screen, so it waits for the painted bar to arrive there
    // after the event queue has emptied.
    guitest::PumpFor(std::chrono::milliseconds(300));
    const wxImage shot = guitest::ScreenShot(bar);
    guitest::SavePicture(shot, "pages/property_bar_caption.png");
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    // Makes sure that the three sampled columns, two near the left edge and one near the right,
    // are different and inside the picture.
    ASSERT_GT(shot.GetWidth(), 10);
    for (const int x : {1, 3, shot.GetWidth() - 2}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(pagestest::Near(pagestest::PixelAt(shot, x, 20),
                                    {shadow.Red(), shadow.Green(), shadow.Blue()}, 8))
            << pagestest::Describe(pagestest::PixelAt(shot, x, 20));
        EXPECT_TRUE(pagestest::Near(pagestest::PixelAt(shot, x, 21),
                                    {highlight.Red(), highlight.Green(), highlight.Blue()}, 8))
            << pagestest::Describe(pagestest::PixelAt(shot, x, 21));
    }
}

// A page that records its template rectangles and font before the scaling.
class RecordingPage : public PlainPage {
public:
    using PlainPage::PlainPage;
    // The values must be read before the base class is called; afterwards they could no longer
    // serve as the unscaled reference.
    bool OnInitDialog() override {
        size = GetSize();
        fontHeight = FontHeight(GetFont());
        face = GetFont().GetFaceName().utf8_string();
        for (wxWindow* child : GetChildren())
            rects.push_back(child->GetRect());
        return PlainPage::OnInitDialog();
    }
    // The template's size, the base for the expected scaled size.
    wxSize size;
    int fontHeight = 0;
    std::string face;
    // One rectangle per child in the order of GetChildren. The test pairs them with the children
    // by position, so that order must not change in between.
    std::vector<wxRect> rects;
};

// Multiplies before dividing and rounds to the nearest whole number, halves away from zero: 5
// scaled by 3 / 2 is 7.5 and gives 8, where integer division would give 7.
int Scaled(int value, int n, int d) {
    return int(std::lround(double(value) * n / d));
}

// Page and children are scaled by n / d, with d the page font's height. If the page has the bar's
// face, n is the bar font's height; otherwise it is the mean of the two.
TEST_F(BarTest, PagesScaleToTheBarFontByFaceAndHeight) {
    CPropertyListBar* bar = MakeBar(false, false);
    ASSERT_TRUE(bar->GetBarFont().IsOk());
    ASSERT_GT(bar->GetBarFontHeight(), 0);
    for (const int layout : {kScaledLayout, kScaledSameFaceLayout}) {
        SCOPED_TRACE(layout);
        auto* page = Add<RecordingPage>(bar, layout);
        // Made, not shown: a page shown later takes the first shown page's size.
        ASSERT_TRUE(page->EnsureCreated());
        const bool sameFace = layout == kScaledSameFaceLayout;
        EXPECT_EQ(page->face == "DejaVu Sans", sameFace) << page->face;
        const int d = page->fontHeight;
        ASSERT_GT(d, 0);
        const int barHeight = bar->GetBarFontHeight();
        // For a bar height of 15 and a page height of 12, n is 15 with the same face and 27 / 2 =
        // 13 with another one.
        const int n = sameFace ? barHeight : std::abs((barHeight + d) / 2);
        // With n equal to d the scaling would change nothing and the comparisons below would prove
        // nothing.
        EXPECT_NE(n, d);
        EXPECT_EQ(page->GetSize(), wxSize(Scaled(page->size.x, n, d), Scaled(page->size.y, n, d)));
        const wxWindowList& children = page->GetChildren();
        ASSERT_EQ(children.size(), page->rects.size());
        int i = 0;
        for (wxWindow* child : children) {
            const wxRect& r = page->rects[i++];
            // Combo boxes too: their list is a popup, not part of their window.
            EXPECT_EQ(child->GetRect(), wxRect(Scaled(r.x, n, d), Scaled(r.y, n, d), Scaled(r.width, n, d),
                                               Scaled(r.height, n, d)))
                << child->GetId();
            // The children take over the bar's font itself, whatever face the layout named.
            EXPECT_EQ(child->GetFont(), bar->GetBarFont());
        }
    }
}

// The tab order is a ring through two windows: the selector, the page's first edit, its last edit,
// and back to the selector. The test walks it both ways.
TEST_F(BarTest, TabAndShiftTabCrossBetweenThePageAndTheBar) {
    CPropertyListBar* bar = MakeBar(false, false);
    Add(bar, kPlainLayouts[0]);
    ASSERT_TRUE(bar->SetActivePage(0));
    bar->RecalcBarLayout();
    PumpUntilIdle();
    auto* firstEdit = dynamic_cast<wxTextCtrl*>(bar->GetActivePage()->FindWindow(kFirstEdit));
    auto* lastEdit = dynamic_cast<wxTextCtrl*>(bar->GetActivePage()->FindWindow(kLastEdit));
    ASSERT_TRUE(firstEdit != nullptr && lastEdit != nullptr);
    // Gives the edit some text, so that the selection after the Tab can be seen; ChangeValue sends
    // no text event to the page.
    lastEdit->ChangeValue("12.5");
    ASSERT_TRUE(guitest::FocusWindow(firstEdit));
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), lastEdit);
    // Arriving by Tab selects the whole text, as in a dialog.
    EXPECT_EQ(lastEdit->GetStringSelection(), "12.5");
    // From the page's last control to the bar's next tab item: around to the selector.
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), bar->GetPageSelector());
    // From the selector, Shift+Tab goes back into the page at its last control.
    guitest::PressKey(WXK_TAB, wxMOD_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), lastEdit);
    // Backwards from the page's first control, the focus leaves the page.
    ASSERT_TRUE(guitest::FocusWindow(firstEdit));
    guitest::PressKey(WXK_TAB, wxMOD_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), bar->GetPageSelector());
    // Ctrl+Tab moves nothing.
    ASSERT_TRUE(guitest::FocusWindow(firstEdit));
    guitest::PressKey(WXK_TAB, wxMOD_CONTROL);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), firstEdit);
}

// The activation events are sent to the frame by hand, so no other window has to take the focus
// for real.
TEST_F(BarTest, TheFocusInTheBarIsSavedOnDeactivationAndRestored) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* page = Add(bar, kPlainLayouts[0]);
    ASSERT_TRUE(bar->SetActivePage(0));
    wxWindow* lastEdit = page->FindWindow(kLastEdit);
    ASSERT_TRUE(guitest::FocusWindow(lastEdit));
    wxActivateEvent deactivate(wxEVT_ACTIVATE, false);
    m_frame->GetEventHandler()->ProcessEvent(deactivate);
    // Moves the focus away while the frame counts as inactive. Without this the last edit would
    // have the focus anyway and the restoring could not be seen.
    page->FindWindow(kFirstEdit)->SetFocus();
    PumpUntilIdle();
    wxActivateEvent activate(wxEVT_ACTIVATE, true);
    m_frame->GetEventHandler()->ProcessEvent(activate);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), lastEdit);
}

// Both keys clear the content flag and leave the page shown; they differ in the counter they
// raise.
TEST_F(BarTest, EscapeCancelsThePageAndEnterInAPlainEditOks) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* page = Add(bar, kPlainLayouts[0]);
    ASSERT_TRUE(bar->SetActivePage(0));
    auto* edit = page->FindWindow(kFirstEdit);
    ASSERT_TRUE(guitest::FocusWindow(edit));
    page->SetHasContent(true);
    guitest::PressKey(WXK_ESCAPE);
    PumpUntilIdle();
    EXPECT_EQ(page->cancels, 1);
    EXPECT_FALSE(page->HasContent());
    EXPECT_TRUE(page->IsShown());
    page->SetHasContent(true);
    const int oks = page->oks;
    guitest::PressKey(WXK_RETURN);
    PumpUntilIdle();
    // More than one OK can be counted for one Enter, as the validation counts too, so the check
    // asks only for an increase.
    EXPECT_GT(page->oks, oks);
    EXPECT_FALSE(page->HasContent());
    EXPECT_TRUE(page->IsShown());
}

// A letter acts as a mnemonic while a button or check box has the focus. What it does depends on
// how many controls carry it and on their kind.
TEST_F(BarTest, MnemonicsToggleAnOnlyCheckBoxAndFocusTheFirstOfTwo) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* page = Add(bar, kMnemonicLayout);
    ASSERT_TRUE(bar->SetActivePage(0));
    bar->RecalcBarLayout();
    auto check = [&](int id) { return dynamic_cast<wxCheckBox*>(page->FindWindow(id)); };
    int toggles = 0;
    // Setting a wxCheckBox from code sends no event, so this counter shows that the mnemonic
    // notifies the page as a click would.
    page->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { ++toggles; });
    wxWindow* button = page->FindWindow(kPushButton);
    // The push button gets the focus first, since an edit would take the letters as text.
    ASSERT_TRUE(guitest::FocusWindow(button));
    // One control carries 'a': it is toggled and focused.
    guitest::TypeText("a");
    PumpUntilIdle();
    EXPECT_TRUE(check(kCheckA)->GetValue());
    EXPECT_EQ(wxWindow::FindFocus(), check(kCheckA));
    EXPECT_EQ(toggles, 1);
    // Two carry 'B': the first gets the focus, neither changes.
    guitest::TypeText("B");
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), check(kCheckB));
    EXPECT_FALSE(check(kCheckB)->GetValue());
    EXPECT_FALSE(check(kCheckB2)->GetValue());
    EXPECT_EQ(toggles, 1);
    // "R&&D" has no mnemonic.
    guitest::TypeText("d");
    PumpUntilIdle();
    EXPECT_FALSE(check(kAmpersandCheck)->GetValue());
    // The doubled ampersand stands for a literal one, so the D after it is no mnemonic, and the
    // focus stays where the previous letter put it.
    EXPECT_EQ(wxWindow::FindFocus(), check(kCheckB));
    // A push button's letter clicks it.
    int clicks = 0;
    // The comparison adds 1 for the push button and 0 for any other button.
    page->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == kPushButton; });
    guitest::TypeText("p");
    PumpUntilIdle();
    EXPECT_EQ(clicks, 1);
    // In an edit, letters are text.
    ASSERT_TRUE(guitest::FocusWindow(page->FindWindow(kFirstEdit)));
    guitest::TypeText("a");
    PumpUntilIdle();
    // The box was switched on by the first "a"; a second toggle would have switched it off.
    EXPECT_TRUE(check(kCheckA)->GetValue());
    EXPECT_EQ(wxWindow::FindFocus(), page->FindWindow(kFirstEdit));
}

// The default button is kept in three places that must agree: the top-level window's default item,
// the bar's own record and the button's dialog code.
TEST_F(BarTest, TheDefaultButtonLookFollowsTheFocus) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* page = Add(bar, kMnemonicLayout);
    ASSERT_TRUE(bar->SetActivePage(0));
    // In wxWidgets the default item belongs to the top-level window, so it is asked there and not
    // at the bar.
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(bar));
    wxWindow* button = page->FindWindow(kPushButton);
    ASSERT_TRUE(guitest::FocusWindow(button));
    PumpUntilIdle();
    EXPECT_EQ(top->GetDefaultItem(), button);
    EXPECT_EQ(bar->GetPushButtonFocus(), button);
    EXPECT_NE(GetDialogCode(button) & KT_DLGC_DEFPUSHBUTTON, 0u);
    ASSERT_TRUE(guitest::FocusWindow(page->FindWindow(kFirstEdit)));
    PumpUntilIdle();
    // An edit in focus leaves no default button at all, and the button must report the plain look
    // again.
    EXPECT_EQ(top->GetDefaultItem(), nullptr);
    EXPECT_EQ(bar->GetPushButtonFocus(), nullptr);
    EXPECT_NE(GetDialogCode(button) & KT_DLGC_UNDEFPUSHBUTTON, 0u);
}

TEST_F(BarTest, TheHelpHitTestNamesTheChildAndThePage) {
    CPropertyListBar* bar = MakeBar(false, false);
    PlainPage* page = Add(bar, kPlainLayouts[0]);
    ASSERT_TRUE(bar->SetActivePage(0));
    const wxRect edit = page->FindWindow(kFirstEdit)->GetRect();
    // Until the page has a help id of its own, even a point on a child gives the page's number,
    // which is the help base plus the layout id.
    EXPECT_EQ(page->HelpHitTest(edit.GetTopLeft()), CPropertyListPage::kHelpBase + kPlainLayouts[0]);
    page->SetHelpId(77);
    // With a help id set, the child's id goes into the upper bits and the page's help id into the
    // lower 16: a child 3 would give 3 * 65536 + 77 = 196685. The id is widened to long before the
    // shift.
    EXPECT_EQ(page->HelpHitTest(edit.GetTopLeft() + wxPoint(2, 2)), (long(kFirstEdit) << 16) | 77);
    // This point gets the page's number even though the help id is set.
    EXPECT_EQ(page->HelpHitTest(wxPoint(170, 68)), CPropertyListPage::kHelpBase + kPlainLayouts[0]);
}

} // namespace
