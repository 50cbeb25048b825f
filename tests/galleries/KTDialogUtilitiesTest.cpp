/*
 * Checks three groups of dialog helpers: the mnemonic lookup on plain strings, enabling and
 * focusing controls in a real window, and the shared system colour pens. The control tests run on
 * a fixture that shows a frame holding a panel as the dialog, and they pump events because
 * wxWidgets delivers focus changes and deferred deletion through the event loop. The pens are
 * globals, so their test starts and ends by deleting them.
 */
#include "galleries/KTDialogUtilities.h"

#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/pen.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <string>

// A doubled ampersand is a literal one and is skipped as a pair, so in "R&&&D" the third ampersand
// marks D, while "R&&D" marks nothing. The search ends at the first single ampersand, even if a
// later one would match.
TEST(IsMnemonicOf, FindsTheFirstSingleAmpersandsLetterCaseFolded) {
    const struct {
        const char* text;
        char32_t character;
        bool mnemonic;
    } cases[] = {
        {"Save &As", U'a', true},
        {"Save &As", U'A', true},
        {"Save &As", U's', false},
        {"R&&D", U'd', false},
        {"R&&D", U'&', false},
        {"R&&&D", U'd', true},
        {"Plain", U'p', false},
        {"Trailing&", U'g', false},
        {"Trailing&", U'&', false},
        {"&First &Second", U's', false},
        {"&First &Second", U'F', true},
        // Multibyte letters are one character each, folded as letters.
        {"\xC3\x84nderung &\xC3\x9C"
         "bernehmen",
         U'\u00FC', true},
        {"\xC3\x84nderung &\xC3\x9C"
         "bernehmen",
         U'\u00DC', true},
        {"\xC3\x84nderung &\xC3\x9C"
         "bernehmen",
         U'u', false},
        {"&\xCE\xA9mega", U'\u03C9', true},
        // An ampersand byte inside no character: the walk steps over multibyte characters whole.
        {"\xE2\x80\x94&x", U'x', true},
        // A stray byte that starts no character is one character; the walk goes on after it.
        {"\xFF&k", U'k', true},
        {"", U'a', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMnemonicOf(c.text, c.character), c.mnemonic)
            << "\"" << c.text << "\" with U+" << std::hex << unsigned(c.character);
    // A null text has no mnemonic and must not be read.
    EXPECT_FALSE(IsMnemonicOf(static_cast<const char*>(nullptr), U'a'));
    EXPECT_TRUE(IsMnemonicOf(std::string_view("&Go"), U'g'));
}

// The fixture holds plain pointers and deletes no control itself: the frame owns the panel and,
// through it, the other controls.
class DialogUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Dialog", wxPoint(40, 40), wxSize(360, 200));
        m_dialog = new wxPanel(m_frame, 4000);
        m_edit = new wxTextCtrl(m_dialog, 4001, "radius", wxPoint(10, 10), wxSize(120, -1));
        m_button = new wxButton(m_dialog, 4002, "Go", wxPoint(10, 60));
        // A control inside a group box is still the dialog's.
        auto* group = new wxStaticBox(m_dialog, wxID_ANY, "Group", wxPoint(160, 10), wxSize(160, 100));
        // Its parent is the group box, so a lookup limited to the panel's direct children would
        // miss id 4003.
        m_inGroup = new wxButton(group, 4003, "Inner", wxPoint(10, 30));
        m_frame->Show();
        guitest::WaitUntilShown(m_frame);
        m_dialog->SetSize(m_frame->GetClientSize());
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        // Destroy on a top-level window only schedules the deletion; pumping lets it happen before
        // the next test opens a frame with the same ids.
        m_frame->Destroy();
        guitest::PumpUntilIdle();
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_dialog = nullptr;
    wxTextCtrl* m_edit = nullptr;
    wxButton* m_button = nullptr;
    wxButton* m_inGroup = nullptr;
};

TEST_F(DialogUtilitiesTest, EnableAnswersWhetherTheItemWasDisabledAndAMissingIdChangesNothing) {
    EXPECT_EQ(EnableDialogItem(m_dialog, 4002, false), 0);
    EXPECT_FALSE(m_button->IsEnabled());
    // The answer is the state before the call: 0 if the item was enabled, 1 if it was disabled.
    // Disabling twice therefore gives 0, then 1.
    EXPECT_EQ(EnableDialogItem(m_dialog, 4002, false), 1);
    EXPECT_EQ(EnableDialogItem(m_dialog, 4002, true), 1);
    EXPECT_TRUE(m_button->IsEnabled());
    EXPECT_EQ(EnableDialogItem(m_dialog, 4003, false), 0);
    EXPECT_FALSE(m_inGroup->IsEnabled());

    // The dialog's own id is no item of it; an id it lacks answers 0.
    EXPECT_EQ(EnableDialogItem(m_dialog, 4000, false), 0);
    EXPECT_EQ(EnableDialogItem(m_dialog, 4999, false), 0);
    // An answer of 0 can also mean "was enabled", so the states are read back to prove that the
    // missed ids changed nothing.
    EXPECT_TRUE(m_dialog->IsEnabled());
    EXPECT_TRUE(m_edit->IsEnabled());
    EXPECT_TRUE(m_button->IsEnabled());
    EXPECT_EQ(EnableDialogItem(nullptr, 4002, false), 0);
}

TEST_F(DialogUtilitiesTest, FocusSelectsAnEditsWholeTextAndFocusesOtherControlsAsTheyAre) {
    // A multi-line edit too, which the toolkit never selects by itself on focus.
    auto* notes =
        new wxTextCtrl(m_dialog, 4004, "two\nlines", wxPoint(10, 100), wxSize(120, 60), wxTE_MULTILINE);
    guitest::PumpUntilIdle();
    for (wxTextCtrl* edit : {m_edit, notes}) {
        // Focus starts elsewhere and the selection is partial, so neither can already be in the
        // expected state when the edit is focused.
        ASSERT_TRUE(guitest::FocusWindow(m_button));
        edit->SetSelection(2, 3);
        FocusDialogControl(edit);
        guitest::WaitFor([&] { return wxWindow::FindFocus() == edit; }, "the edit has the focus");
        guitest::PumpUntilIdle();
        long from = -1, to = -1;
        edit->GetSelection(&from, &to);
        EXPECT_EQ(from, 0) << edit->GetId();
        // Comparing with the last position holds however the platform counts the line break in
        // "two\nlines".
        EXPECT_EQ(to, edit->GetLastPosition()) << edit->GetId();
    }

    FocusDialogControl(m_button);
    guitest::WaitFor([&] { return wxWindow::FindFocus() == m_button; }, "the button has the focus");
    // A null control leaves the focus where it was.
    FocusDialogControl(nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), m_button);
}

TEST(SystemColorPens, AreMadeOnceInTheButtonColoursAndAgainAfterBeingDeleted) {
    DeleteSystemColorPens();
    EXPECT_EQ(g_HighlightPen, nullptr);
    CreateSystemColorPens();
    ASSERT_NE(g_HighlightPen, nullptr);
    ASSERT_NE(g_ShadowPen, nullptr);
    ASSERT_NE(g_TextPen, nullptr);
    EXPECT_EQ(g_HighlightPen->GetColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    EXPECT_EQ(g_ShadowPen->GetColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(g_TextPen->GetColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    EXPECT_EQ(g_TextPen->GetStyle(), wxPENSTYLE_SOLID);
    // The addresses are kept to show that a second create call leaves existing pens alone instead
    // of replacing them.
    const wxPen* made[] = {g_HighlightPen, g_ShadowPen, g_TextPen};
    CreateSystemColorPens();
    EXPECT_EQ(g_HighlightPen, made[0]) << "made once";
    EXPECT_EQ(g_TextPen, made[2]);
    DeleteSystemColorPens();
    EXPECT_EQ(g_HighlightPen, nullptr);
    EXPECT_EQ(g_ShadowPen, nullptr);
    EXPECT_EQ(g_TextPen, nullptr);
    CreateSystemColorPens();
    // Only non-null is checked, because a new pen may reuse the old address.
    EXPECT_NE(g_ShadowPen, nullptr) << "made again";
    DeleteSystemColorPens();
}
