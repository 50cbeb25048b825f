// The text page and its character window, driven through the real controls: the font a text gets,
// the string applied as it is typed, the alignment buttons, the character window's grid, scrolling,
// picking and closing, and the font sample under the dropped list.

#include "pages/CTextSettingsPage.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CStringObject.h"
#include "pages/CCharacterSelectionWindow.h"
#include "pages/KTImageButtons.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/textctrl.h>

#include <chrono>
#include <string>

using namespace objectpagetest;

namespace {

// The undo name shared by the page's font, string and alignment changes.
constexpr char kStep[] = "Change Text";

// Show() sets m_page and m_text, and the helpers for the edit, the buttons and the character
// window go through them, so a test has to call Show() before these helpers.
class TextPageTest : public ObjectPageTest {
protected:
    // The list belongs to the application object. The cast is unchecked, so the tests have to run
    // under a CKalvo3DApp.
    static CFontDataList* Fonts() { return static_cast<CKalvo3DApp*>(wxTheApp)->GetFontList(); }
    // The installed font of that face, else the first.
    static CFontData* InstalledFont(const char* face) {
        CFontDataList* fonts = Fonts();
        for (KTPosition pos = fonts->GetHeadPosition(); pos != nullptr;) {
            // The font is read before GetNext moves the position on, which is why the loop header
            // has no step of its own.
            CFontData* font = fonts->GetFont(pos);
            fonts->GetNext(pos);
            // A face can be installed in several styles. Weight up to 400 without italic picks the
            // regular upright one.
            if (font->GetLogFont().GetFaceName() == face && font->GetLogFont().weight <= 400 &&
                font->GetLogFont().italic == 0)
                return font;
        }
        // Reached when no regular upright font has that face. A test that depends on the face's
        // characters has to check them itself, as the grid test does.
        return fonts->GetFont(fonts->GetHeadPosition());
    }
    // Creates the text through the menu, then gives it its string and font directly. A null font
    // leaves the one the command chose.
    CStringObject* NewText(const char* string, CFontData* font) {
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kNewText));
        PumpUntilIdle();
        auto* text = dynamic_cast<CStringObject*>(Document()->GetSelectedObject());
        if (text != nullptr) {
            // Keeps the preparation out of the undo stack, so that the tests' undo calls meet the
            // page's steps and not these changes.
            KTUndoSuppressor quiet;
            text->SetText(KTString(string));
            if (font != nullptr)
                text->SetFont(font);
            // Comes after both changes, so the shape is built from the final string and font.
            text->Rebuild();
        }
        return text;
    }
    // The page shown for the text, with the installed fonts as its owner gives them.
    CTextSettingsPage* Show(CStringObject* text) {
        // The static object is set before the page is constructed, and the fonts are handed over
        // before the page is added, so both are in place when its controls are filled.
        CTextSettingsPage::SetObject(text);
        auto page = std::make_unique<CTextSettingsPage>();
        page->SetFontList(Fonts());
        m_page = static_cast<CTextSettingsPage*>(AddPage(std::move(page), text));
        m_text = text;
        return m_page;
    }
    // The object set by Show() is static and would outlast the test, so it is cleared before the
    // base class takes its own things down.
    void TearDown() override {
        CTextSettingsPage::ClearObject();
        ObjectPageTest::TearDown();
    }
    wxTextCtrl* Field() const { return dynamic_cast<wxTextCtrl*>(m_page->FindWindow(103)); }
    // What the edit displays, against Said(), which reads the object. The two can differ: an
    // emptied edit leaves the object's string alone.
    std::string Shown() const { return Field()->GetValue().utf8_string(); }
    std::string Said() const { return m_text->GetText().GetString(); }
    int RedoCount() const { return Document()->GetRedoStack().GetStepCount(); }
    void Press(int id) {
        // Brings the host frame forward so that the click reaches the button. This also moves the
        // focus, so it does not suit a test in which the character window must stay open until the
        // click.
        RaiseHost();
        wxWindow* button = m_page->FindWindow(id);
        guitest::Click(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
        PumpUntilIdle();
    }
    // The window open, on a face that maps every code of 32 ... 255.
    CCharacterSelectionWindow* OpenWindow() {
        Press(CTextSettingsPage::kCharacterButton);
        CCharacterSelectionWindow* window = m_page->GetCharacterWindow();
        // The press may leave no window open. Null is then returned without waiting, and the
        // caller asserts it.
        if (window != nullptr)
            guitest::WaitUntilShown(window);
        return window;
    }
    // A click on the cell of the code, the window scrolled to its row first.
    void ClickCode(CCharacterSelectionWindow* window, int code) {
        // The row to scroll to is the index divided by the columns: with first code 32 and three
        // columns, 'X' (88) has index 56 and lies in row 18.
        const int index = code - window->GetFirstCharacter();
        window->Scroll(CCharacterSelectionWindow::kThumbTrack, index / window->GetColumns());
        // Counted from the code really shown first, because scrolling stops at the end and the
        // wanted row need not be at the top. In the example, row 18 starts at code 86, so 'X' is
        // cell 2: first visible row, third column.
        const int cell = code - window->GetFirstShown();
        const wxPoint point((cell % window->GetColumns()) * window->GetCellWidth() + window->GetCellWidth() / 2,
                            (cell / window->GetColumns()) * window->GetCellHeight() + window->GetCellHeight() / 2);
        guitest::Click(window->GetGrid(), point);
        PumpUntilIdle();
    }
    bool WindowClosed() {
        // The window may go after further events, so this waits for the pointer to become null
        // instead of checking it once.
        return guitest::WaitFor([this] { return m_page->GetCharacterWindow() == nullptr; }, "window closed");
    }

    CTextSettingsPage* m_page = nullptr;
    CStringObject* m_text = nullptr;
};

TEST_F(TextPageTest, AMissingFontGetsTheFirstInstalledOneAndShowingOrRefreshingRecordsNothing) {
    // Two fonts are needed: the second is used as a choice that cannot be mistaken for the
    // fallback to the first.
    ASSERT_GT(Fonts()->GetCount(), 1);
    CFontData* second = Fonts()->GetFont(Fonts()->FindIndex(1));
    CStringObject* installed = NewText("Hello", second);
    ASSERT_NE(installed, nullptr);
    // Taken after the text is created and before the page is shown, so that a difference can come
    // from the page alone.
    const int steps = UndoStepCount();
    const int redos = RedoCount();
    Unmodify();
    CTextSettingsPage* page = Show(installed);
    KTOwnerDrawnCombo* box = dynamic_cast<KTOwnerDrawnCombo*>(page->FindWindow(101));
    ASSERT_NE(box, nullptr);
    // The box has one entry per installed font in list order, so index 1 stands for the second
    // font.
    EXPECT_EQ(int(box->GetCount()), Fonts()->GetCount());
    EXPECT_EQ(box->GetSelection(), 1);
    EXPECT_EQ(Shown(), "Hello");
    EXPECT_EQ(wxWindow::FindFocus(), page->FindWindow(103)) << "the edit has the focus";
    EXPECT_NEAR(page->GetEditFont().GetPixelSize().y, 20, 1);
    // A refresh from the text (code 3504) writes the edit and records nothing either.
    {
        // The string is changed behind the page's back. The suppressor ends with this block,
        // before the events are pumped, so a step recorded by the page's refresh would still be
        // counted.
        KTUndoSuppressor quiet;
        installed->SetText(KTString("Hi there"));
    }
    PumpUntilIdle();
    EXPECT_EQ(Shown(), "Hi there");
    EXPECT_EQ(UndoStepCount(), steps);
    EXPECT_EQ(RedoCount(), redos);
    EXPECT_FALSE(Modified());

    // A font the machine lacks: the first installed one, in one step.
    CFontData stranger(*second);
    // A copy of an installed font under another name, so the name is what makes it missing.
    stranger.SetName(KTString("No Such Face"));
    CStringObject* missing = NewText("Hello", &stranger);
    const int before = UndoStepCount();
    CTextSettingsPage::SetObject(missing);
    BindPage(page, missing);
    // Compared by pointer: the text has to refer to the list's own entry, and an equal copy would
    // not do.
    EXPECT_EQ(missing->GetFont(), Fonts()->GetFont(Fonts()->GetHeadPosition()));
    EXPECT_EQ(box->GetSelection(), 0);
    EXPECT_EQ(UndoStepCount(), before + 1);
    EXPECT_EQ(NewestStep(), kStep);

    // Another font chosen in the box: one step, undone through the menu.
    box->SetSelection(1);
    // SetSelection sends no event in wxWidgets, so the choice a user would make is built by hand,
    // with the control and the index it carries.
    wxCommandEvent chosen(wxEVT_COMBOBOX, 101);
    chosen.SetEventObject(box);
    chosen.SetInt(1);
    box->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(missing->GetFont(), second);
    // One step for replacing the missing font and one for the choice. The undo below therefore
    // returns to the first installed font, not to the missing one.
    EXPECT_EQ(UndoStepCount(), before + 2);
    Undo();
    EXPECT_EQ(missing->GetFont(), Fonts()->GetFont(Fonts()->GetHeadPosition()));
}

TEST_F(TextPageTest, TypedTextAppliesAndAnEmptyOrOverlongEditChangesNothing) {
    CStringObject* text = NewText("Hello", InstalledFont("DejaVu Sans"));
    ASSERT_NE(text, nullptr);
    Show(text);
    TypeInto(Field(), "Kalvo");
    LeaveEdit();
    EXPECT_EQ(Said(), "Kalvo");
    EXPECT_EQ(NewestStep(), kStep);
    Undo();
    // Each typed character is a step of its own, so one undo takes back just the "o".
    EXPECT_EQ(Said(), "Kalv");
    EXPECT_EQ(Shown(), "Kalv") << "the page follows the undo";

    // Emptied: the text stays; one character then applies.
    guitest::FocusWindow(Field());
    Field()->SelectAll();
    guitest::PressKey(WXK_DELETE);
    PumpUntilIdle();
    EXPECT_EQ(Shown(), "");
    // Here edit and object differ on purpose: the page does not pass on an empty string. The next
    // character then replaces the whole of "Kalv", because the edit holds nothing else.
    EXPECT_EQ(Said(), "Kalv");
    guitest::TypeText("Z");
    PumpUntilIdle();
    EXPECT_EQ(Said(), "Z");

    // 100,000 characters pasted: refused with a beep, quickly, the edit showing the text again.
    const int steps = UndoStepCount();
    // Created before the paste, so that the beep of the refusal falls within its lifetime.
    guitest::BeepCounter beeps;
    const auto start = std::chrono::steady_clock::now();
    Field()->SelectAll();
    // With everything selected, the paste replaces the "Z", so its return afterwards shows that
    // the page rewrote the edit from the object.
    Field()->WriteText(wxString(100000, 'w'));
    PumpUntilIdle();
    // The time includes working off the events, so a slow refresh after the refusal would count as
    // well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_GE(beeps.Count(), 1);
    EXPECT_EQ(Said(), "Z");
    EXPECT_EQ(Shown(), "Z");
    EXPECT_EQ(UndoStepCount(), steps);
}

TEST_F(TextPageTest, AlignmentButtonsSetTheAlignmentInOneStepAndFollowUndo) {
    CStringObject* text = NewText("Two\rlines", nullptr);
    ASSERT_NE(text, nullptr);
    CTextSettingsPage* page = Show(text);
    // The starting alignment is read from the text, so the test does not depend on which one a new
    // text has.
    EXPECT_EQ(page->GetAlignmentButton(0)->GetCheck(), text->GetAlignment() == 0 ? 1 : 0);
    const int steps = UndoStepCount();
    Press(CTextSettingsPage::kRightButton);
    EXPECT_EQ(text->GetAlignment(), 2);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), kStep);
    // The buttons exclude each other: setting one has to release the one that was down.
    EXPECT_EQ(page->GetAlignmentButton(2)->GetCheck(), 1);
    EXPECT_EQ(page->GetAlignmentButton(0)->GetCheck(), 0);
    Press(CTextSettingsPage::kCentreButton);
    EXPECT_EQ(text->GetAlignment(), 1);
    // Takes back the centring alone, so the text returns to 2 from the first press and not to its
    // starting alignment.
    Undo();
    EXPECT_EQ(text->GetAlignment(), 2);
    EXPECT_EQ(page->GetAlignmentButton(2)->GetCheck(), 1);
    EXPECT_EQ(page->GetAlignmentButton(1)->GetCheck(), 0);
    RaiseHost();
    guitest::SavePicture(guitest::ScreenShot(page), "page-text.png");
    // Filling the page sets the buttons only.
    const int filled = UndoStepCount();
    // Setting the buttons from code must not be taken for a press, or refreshing the page would
    // itself record a step.
    page->UpdateControls();
    EXPECT_EQ(UndoStepCount(), filled);
}

TEST_F(TextPageTest, APickedCharacterGoesAfterTheSelectionAndTheWindowCloses) {
    CStringObject* text = NewText("Hello", InstalledFont("DejaVu Sans"));
    ASSERT_NE(text, nullptr);
    CTextSettingsPage* page = Show(text);
    CCharacterSelectionWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(page->GetCharacterButton()->GetCheck(), 1);
    // Selects "el". The picked character goes in at the selection's end, position 3, and replaces
    // nothing: "Hel" + "X" + "lo", with the caret behind it at 4.
    Field()->SetSelection(1, 3);
    ClickCode(window, 'X');
    EXPECT_EQ(Shown(), "HelXlo");
    EXPECT_EQ(Said(), "HelXlo");
    long from = 0, to = 0;
    Field()->GetSelection(&from, &to);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 4);
    EXPECT_TRUE(WindowClosed());
    EXPECT_EQ(page->GetCharacterButton()->GetCheck(), 0);

    // A cell after the last character selects nothing and the window stays.
    window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // The last row may be partly empty: 224 characters in three columns take 75 rows, which is 225
    // cells with one left over. If the characters fill the last row exactly, there is no such cell
    // and the check is skipped.
    const int cells = window->GetTotalRows() * window->GetColumns();
    if (cells > window->GetCharacterCount()) {
        window->Scroll(CCharacterSelectionWindow::kThumbTrack,
                       window->GetScrollMaximum() - window->GetRows() + 1);
        // The offset of the first empty cell from the first one shown. With codes up to 255, three
        // columns and four rows, the end position 71 shows 245 first, so the offset is 11: fourth
        // row, third column.
        const int last = window->GetLastCharacter() - window->GetFirstShown() + 1;
        guitest::Click(window->GetGrid(),
                       wxPoint((last % window->GetColumns()) * window->GetCellWidth() + 3,
                               (last / window->GetColumns()) * window->GetCellHeight() + 3));
        PumpUntilIdle();
        // The same pointer as before the click, so the window was neither closed nor replaced by a
        // new one.
        EXPECT_EQ(page->GetCharacterWindow(), window);
        EXPECT_EQ(Said(), "HelXlo");
    }
    // Escape closes it.
    guitest::FocusWindow(window->GetGrid());
    guitest::PressKey(WXK_ESCAPE);
    PumpUntilIdle();
    EXPECT_TRUE(WindowClosed());
    EXPECT_EQ(page->GetCharacterButton()->GetCheck(), 0);
    // So does the focus going elsewhere, and a second press of the button.
    window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // The grid has to own the focus first, otherwise moving it to the edit would not be a loss of
    // focus for the window.
    guitest::FocusWindow(window->GetGrid());
    guitest::FocusWindow(Field());
    EXPECT_TRUE(WindowClosed());
    EXPECT_EQ(page->GetCharacterButton()->GetCheck(), 0);
    window = OpenWindow();
    ASSERT_NE(window, nullptr);
    guitest::FocusWindow(window->GetGrid());
    // Clicked as it stands, the host frame not raised first (raising it takes the focus itself).
    wxWindow* characterButton = page->FindWindow(CTextSettingsPage::kCharacterButton);
    guitest::Click(characterButton, wxPoint(10, 10));
    PumpUntilIdle();
    EXPECT_TRUE(WindowClosed());
    // The press takes the focus and so closes the window, while the button's own click is still
    // being handled. The pause gives a wrongly reopened window time to appear before the check.
    guitest::PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(page->GetCharacterWindow(), nullptr) << "the press that closed it opens none";
    EXPECT_EQ(page->GetCharacterButton()->GetCheck(), 0);
    EXPECT_EQ(Said(), "HelXlo");
}

TEST_F(TextPageTest, TheGridOfAFullFaceScrollsByRowsAndIsDrawnInWhiteCellsWithBlackLines) {
    CStringObject* text = NewText("Hello", InstalledFont("DejaVu Sans"));
    ASSERT_NE(text, nullptr);
    Show(text);
    CCharacterSelectionWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // The scroll figures below rest on these 224 codes, so with another range the test has to stop
    // here.
    ASSERT_EQ(window->GetFirstCharacter(), 32) << "a face mapping every code of 32 ... 255";
    ASSERT_EQ(window->GetLastCharacter(), 255);
    // A grid of three columns of 40-pixel cells.
    const int bar = window->GetClientSize().x - window->GetGrid()->GetClientSize().x;
    // The scroll bar's width is added so that the grid itself keeps 140 pixels, enough for three
    // columns of 40 but not four.
    window->SetClientSize(wxSize(140 + bar, 160));
    PumpUntilIdle();
    const wxSize client = window->GetGrid()->GetClientSize();
    EXPECT_EQ(window->GetRows(), std::max(1, client.y / 40));
    // The height is shared out among the rows, and the columns follow from the resulting cell
    // height, not from 40. A grid of 140 by 160 gives four rows of 40 and three columns of 46,
    // with two pixels left over at the right.
    EXPECT_EQ(window->GetCellHeight(), client.y / window->GetRows());
    EXPECT_EQ(window->GetColumns(), std::max(1, client.x / window->GetCellHeight()));
    EXPECT_EQ(window->GetCellWidth(), client.x / window->GetColumns());
    ASSERT_EQ(window->GetColumns(), 3);
    EXPECT_EQ(window->GetScrollMinimum(), 0);
    // The index of the last row: 224 codes in three columns need 75 rows, numbered 0 to 74.
    EXPECT_EQ(window->GetScrollMaximum(), 74);

    // The picture: black lines on the cell boundaries, white inside the cells away from the glyphs.
    guitest::FocusWindow(window->GetGrid());
    // Paints at once, so that the picture does not show the grid at its earlier size.
    window->GetGrid()->Update();
    PumpUntilIdle();
    const wxImage picture = guitest::ScreenShot(window->GetGrid());
    guitest::SavePicture(picture, "page-text-characters.png");
    // Both tests leave some room, below 40 and above 245, so slight differences in the drawn
    // colours do not fail them.
    auto isBlack = [&picture](int x, int y) {
        return picture.GetRed(x, y) < 40 && picture.GetGreen(x, y) < 40 && picture.GetBlue(x, y) < 40;
    };
    auto isWhite = [&picture](int x, int y) {
        return picture.GetRed(x, y) > 245 && picture.GetGreen(x, y) > 245 && picture.GetBlue(x, y) > 245;
    };
    for (int r = 0; r < window->GetRows(); ++r)
        for (int c = 0; c < window->GetColumns(); ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            const int x = c * window->GetCellWidth(), y = r * window->GetCellHeight();
            // The lines are sampled halfway along the cell's left and top edges, the white two
            // pixels inside opposite corners, where a glyph is not expected to reach.
            EXPECT_TRUE(isBlack(x, y + window->GetCellHeight() / 2));
            EXPECT_TRUE(isBlack(x + window->GetCellWidth() / 2, y));
            EXPECT_TRUE(isWhite(x + 2, y + 2));
            EXPECT_TRUE(isWhite(x + window->GetCellWidth() - 2, y + window->GetCellHeight() - 2));
        }

    // Scrolling by rows: the end is maximum - rows + 1, where a line down does nothing.
    const int end = 74 - window->GetRows() + 1;
    // Scroll reports whether the position changed: false here at the top, and again below at the
    // end.
    EXPECT_FALSE(window->Scroll(CCharacterSelectionWindow::kLineUp));
    EXPECT_TRUE(window->Scroll(CCharacterSelectionWindow::kLineDown));
    EXPECT_EQ(window->GetFirstShown(), 32 + 3);
    EXPECT_TRUE(window->Scroll(CCharacterSelectionWindow::kPageDown));
    // A page is as many rows as are visible, counted on from the row the line down reached.
    EXPECT_EQ(window->GetScrollPosition(), 1 + window->GetRows());
    // One row before the end, so a full page would overshoot: with four rows the end is 71, and a
    // page down from 70 has to stop there instead of reaching 74.
    window->Scroll(CCharacterSelectionWindow::kThumbTrack, end - 1);
    EXPECT_TRUE(window->Scroll(CCharacterSelectionWindow::kPageDown));
    EXPECT_EQ(window->GetScrollPosition(), end) << "not above the end";
    EXPECT_FALSE(window->Scroll(CCharacterSelectionWindow::kLineDown));
    EXPECT_FALSE(window->Scroll(CCharacterSelectionWindow::kPageDown));
    EXPECT_EQ(window->GetFirstShown(), 3 * end + 32);
    window->Scroll(CCharacterSelectionWindow::kThumbTrack, 1);
    EXPECT_TRUE(window->Scroll(CCharacterSelectionWindow::kPageUp));
    EXPECT_EQ(window->GetScrollPosition(), 0) << "not below the minimum";
}

TEST_F(TextPageTest, TheDroppedListShowsTheTextOnOneLineOrSample) {
    CStringObject* text = NewText("One\rTwo\nThree", nullptr);
    ASSERT_NE(text, nullptr);
    CTextSettingsPage* page = Show(text);
    auto* box = dynamic_cast<KTOwnerDrawnCombo*>(page->FindWindow(101));
    ASSERT_NE(box, nullptr);
    RaiseHost();
    box->Popup();
    PumpUntilIdle();
    ASSERT_NE(page->GetFontDisplayWindow(), nullptr);
    // A carriage return becomes a space, while a line feed disappears without one, hence
    // "TwoThree".
    EXPECT_EQ(page->GetFontDisplayWindow()->GetSampleText(), "One TwoThree");
    box->Dismiss();
    PumpUntilIdle();
    // The sample window lives as long as the list is dropped, so its pointer has to be fetched
    // anew after the next Popup.
    EXPECT_EQ(page->GetFontDisplayWindow(), nullptr);
    {
        // The string is emptied on the object itself, because clearing the page's edit would leave
        // the text as it was.
        KTUndoSuppressor quiet;
        text->SetText(KTString(""));
    }
    box->Popup();
    PumpUntilIdle();
    ASSERT_NE(page->GetFontDisplayWindow(), nullptr);
    EXPECT_EQ(page->GetFontDisplayWindow()->GetSampleText(), "Sample");
    box->Dismiss();
    PumpUntilIdle();
}

} // namespace
