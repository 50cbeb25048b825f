// The preferences dialog through its command, driven inside its modal loop: the export lists with and
// without the QuickTime entry, the output size by units, the edit-and-spin pairs, the undo group, the
// acceleration notice, the font list, and OK, Cancel and the restart question.
#include "app/UserPreferencesDialog.h"

#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "geometry/CFontData.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "pages/KTSpinButtonControl.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using Dialog = UserPreferencesDialog;

// Gives null both when no window has the id and when the window is of another class, so a wrong id
// and a wrong control type look the same to the caller.
template <class T> T* Control(wxDialog& dialog, int id) {
    return dynamic_cast<T*>(dialog.FindWindow(id));
}

// Clicks the middle of the window and then runs the events until none are left, so what the click
// sets off is done before the next step reads the dialog. A failed ASSERT returns from this helper
// only; the caller's steps go on.
void ClickControl(wxWindow* window) {
    ASSERT_NE(window, nullptr);
    guitest::Click(window, wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
    guitest::PumpUntilIdle();
}

// An id the dialog lacks reaches ClickControl as null and is reported there as a test failure
// instead of being dereferenced.
void ClickId(wxDialog& dialog, int id) {
    ClickControl(dialog.FindWindow(id));
}

std::string TextOf(wxDialog& dialog, int id) {
    auto* edit = Control<wxTextCtrl>(dialog, id);
    return edit != nullptr ? edit->GetValue().utf8_string() : std::string("<none>");
}

// Replaces an edit's text by typing, then moves the focus to another edit.
void TypeInto(wxDialog& dialog, int id, const char* text, int nextId) {
    auto* edit = Control<wxTextCtrl>(dialog, id);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(guitest::FocusWindow(edit));
    edit->SelectAll();
    // Typing replaces the selected text, but an empty string types nothing and would leave the old
    // text standing; Backspace deletes the selection instead.
    if (*text == '\0')
        guitest::PressKey(WXK_BACK);
    else
        guitest::TypeText(text);
    guitest::PumpUntilIdle();
    // Leaving the edit is what makes the dialog hold the number to its range and rewrite it, so
    // nextId must name a different window that can take the focus.
    ASSERT_TRUE(guitest::FocusWindow(dialog.FindWindow(nextId)));
    guitest::PumpUntilIdle();
}

// The spin control bound to the window of an id.
KTSpinButtonControl* SpinOf(wxDialog& dialog, int id) {
    wxWindow* window = dialog.FindWindow(id);
    // The spin control is an event handler pushed onto the window, not a window of its own, so
    // FindWindow can't return it. The walk starts at the handler pushed last and follows the chain
    // to its end.
    for (wxEvtHandler* handler = window != nullptr ? window->GetEventHandler() : nullptr; handler != nullptr;
         handler = handler->GetNextHandler())
        if (auto* spin = dynamic_cast<KTSpinButtonControl*>(handler))
            return spin;
    // Null means there is no such window or no spin control on its chain. The callers here
    // dereference the result at once, so they must pass the id of a window that has one.
    return nullptr;
}

void SelectChoice(wxDialog& dialog, int id, int index) {
    auto* choice = Control<wxChoice>(dialog, id);
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(index);
    // SetSelection changes the choice without sending an event, so the dialog would not notice.
    // The event a user's pick would send is built by hand, with the index in its int, and
    // processed at once.
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
    guitest::PumpUntilIdle();
}

// Expected texts are loaded from the string table, so a reworded resource does not break the tests
// that compare with it.
KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The tests set the program's preferences first, call Run, copy what they see into locals inside
// the steps, and check those locals once the dialog has closed. The dialog and its controls must
// not be touched after Run returns.
class PreferencesDialogTest : public doctest::StartedProgram {
protected:
    // Runs the command with the steps inside the dialog; the steps end it with a click.
    void Run(const guitest::ModalDialogScript::Steps& steps) {
        // The script has to be in place before the command is sent, because the command runs the
        // dialog's modal loop and the steps can only run inside it. One dialog, no more and no
        // fewer, must have been shown by the end.
        guitest::ModalDialogScript script;
        script.Expect(steps, wxID_CANCEL);
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPreferences));
        ASSERT_EQ(script.Shown().size(), 1u);
    }
};

TEST(PreferencesExportLists, TheQuickTimeEntryShiftsTheIndicesOfTheLaterTypes) {
    // The index is the type less the first type of the list, and one less again for types after 10
    // when the QuickTime entry is missing. Type 12 in the list from 9 is 12 - 9 = 3 with the entry
    // and 2 without; in the list from 4 it is 8 or 7.
    const struct {
        int type, first;
        bool quickTime;
        int index;
    } cases[] = {{12, 9, true, 3},  {12, 4, true, 8}, {12, 9, false, 2}, {12, 4, false, 7}, {9, 9, false, 0},
                 {11, 9, false, 1}, {4, 4, false, 0}, {9, 4, false, 5},  {17, 9, false, 7}, {10, 9, true, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Dialog::TypeToIndex(c.type, c.first, c.quickTime), c.index) << c.type << " " << c.first;
        // Reading the index back must give the type again, or OK would store another type than the
        // one shown.
        EXPECT_EQ(Dialog::IndexToType(c.index, c.first, c.quickTime), c.type) << c.type << " " << c.first;
    }
    // A stored QuickTime type without QuickTime shows as type 9.
    EXPECT_EQ(Dialog::TypeToIndex(10, 9, false), 0);
    // 10 - 4 - 1 = 5 is also the index of type 9 (9 - 4), so this index reads back as 9. That is
    // why type 10 without QuickTime can't stand in the two-way table above.
    EXPECT_EQ(Dialog::TypeToIndex(10, 4, false), 5);
}

TEST_F(PreferencesDialogTest, ExportTypesShowByTheQuickTimeRuleAndReadBack) {
    // The pass with QuickTime must come first: the second pass clears the codec list, and nothing
    // in this test fills it again.
    for (bool withQuickTime : {true, false}) {
        SCOPED_TRACE(withQuickTime ? "with QuickTime" : "without QuickTime");
        if (!withQuickTime)
            app->ClearCodecList();
        // Asked after the list may have been cleared, and used for the expectations below in place
        // of withQuickTime, so they follow what the program really finds.
        const bool quickTime = app->EnsureQuickTime() != nullptr;
        if (withQuickTime && !quickTime)
            continue; // no compressor here
        // Type 12 comes after the QuickTime type 10 in both lists, so its index moves in each when
        // that entry is missing.
        app->GetPreferences().vectorExportType = 12;
        app->GetPreferences().alternateExportType = 12;
        int vector = -1, alternate = -1;
        unsigned count = 0;
        std::string name;
        Run([&](wxDialog& dialog) {
            auto* list = Control<wxChoice>(dialog, Dialog::kVectorTypeId);
            ASSERT_NE(list, nullptr);
            vector = list->GetSelection();
            count = list->GetCount();
            name = list->GetStringSelection().utf8_string();
            alternate = Control<wxChoice>(dialog, Dialog::kAlternateTypeId)->GetSelection();
            ClickId(dialog, Dialog::kOkId);
        });
        // The first list starts at type 9 and the alternate one at type 4, which gives 3 and 8,
        // each one less without QuickTime. The first list runs to type 17: nine entries, or eight.
        EXPECT_EQ(vector, quickTime ? 3 : 2);
        EXPECT_EQ(alternate, quickTime ? 8 : 7);
        EXPECT_EQ(count, quickTime ? 9u : 8u);
        // An entry's text is string 470 plus its type, here 482, whichever index it stands at.
        EXPECT_EQ(name, Text(470 + 12).GetString());
        EXPECT_EQ(app->GetPreferences().vectorExportType, 12);
        EXPECT_EQ(app->GetPreferences().alternateExportType, 12);
    }
}

TEST_F(PreferencesDialogTest, OutputSizeFollowsTheUnitsAndKeepsItsRange) {
    // A reference into the program's own record, so the checks after Run see what OK stored there.
    CExtentObject& extent = app->GetPreferences().outputExtent;
    extent.SetUnits(CExtentObject::unitPixels);
    extent.SetSize(CSVector2D(400.0f, 300.0f));
    std::string width, height, pixelWidth;
    int widthSpin = 0, heightSpin = 0, lower = 0, upper = 0;
    int ppiX = 0, ppiY = 0;
    Run([&](wxDialog& dialog) {
        // The dialog works on its own copy of the preferences, and the resolution is read from
        // that copy. The cast relies on the preferences command opening this very class.
        auto& prefs = static_cast<Dialog&>(dialog).preferences.outputExtent;
        ppiX = prefs.GetDPIX();
        ppiY = prefs.GetDPIY();
        // 3000 typed in pixels is held at the largest size.
        TypeInto(dialog, Dialog::kWidthId, "3000", Dialog::kHeightId);
        pixelWidth = TextOf(dialog, Dialog::kWidthId);
        // Puts the width back to 400, as the units change below would otherwise convert the held
        // value of 2000.
        TypeInto(dialog, Dialog::kWidthId, "400", Dialog::kHeightId);
        SelectChoice(dialog, Dialog::kUnitsId, CExtentObject::unitInches);
        width = TextOf(dialog, Dialog::kWidthId);
        height = TextOf(dialog, Dialog::kHeightId);
        widthSpin = SpinOf(dialog, Dialog::kWidthSpinId)->GetPos();
        heightSpin = SpinOf(dialog, Dialog::kHeightSpinId)->GetPos();
        SpinOf(dialog, Dialog::kWidthSpinId)->GetRange(lower, upper);
        ClickId(dialog, Dialog::kOkId);
    });
    // The expected numbers are worked out from the display's own resolution, so the test holds on
    // any screen.
    const wxSize ppi = wxGetDisplayPPI();
    EXPECT_EQ(ppiX, ppi.x);
    EXPECT_EQ(ppiY, ppi.y);
    EXPECT_EQ(pixelWidth, "2000");
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f", 400.0 / ppi.x);
    EXPECT_EQ(width, expected);
    std::snprintf(expected, sizeof expected, "%.2f", 300.0 / ppi.y);
    EXPECT_EQ(height, expected);
    // The spin controls count tenths of an inch. At 96 pixels per inch, 400 pixels are 4.1667
    // inches: the edit shows 4.17 and the spin stands at 42. Its range of 1 to 200 therefore means
    // 0.1 to 20 inches.
    EXPECT_EQ(widthSpin, int(std::lround(400.0 / ppi.x * 10.0)));
    EXPECT_EQ(heightSpin, int(std::lround(300.0 / ppi.y * 10.0)));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 200);
    EXPECT_EQ(extent.GetUnits(), CExtentObject::unitInches);
    // The stored width may come from the two-decimal text, which can be off by up to 0.005, so the
    // tolerance lies just above that.
    EXPECT_NEAR(extent.GetWidth(), 400.0 / ppi.x, 0.006);
}

TEST_F(PreferencesDialogTest, UndoGroupNudgeAndFontAreReadByOK) {
    // Neither a limit of 0 nor this font name is a value the dialog can offer, so the test sees
    // what it puts in their place.
    app->GetPreferences().undoLimit = 0;
    app->GetPreferences().textFontName = "No Such Font Anywhere";
    app->GetPreferences().nudgeStep = 0.5f;
    std::string limited, unlimited, nudge;
    bool editEnabled = true, spinEnabled = true;
    Run([&](wxDialog& dialog) {
        // Choosing the limited setting with no usable limit stored fills in 100; choosing the
        // unlimited one empties the edit and disables it together with its spin control.
        ClickId(dialog, Dialog::kUndoLimitedId);
        limited = TextOf(dialog, Dialog::kUndoLimitId);
        ClickId(dialog, Dialog::kUndoUnlimitedId);
        unlimited = TextOf(dialog, Dialog::kUndoLimitId);
        editEnabled = dialog.FindWindow(Dialog::kUndoLimitId)->IsEnabled();
        spinEnabled = dialog.FindWindow(Dialog::kUndoLimitSpinId)->IsEnabled();
        TypeInto(dialog, Dialog::kNudgeId, "0.257", Dialog::kWidthId);
        nudge = TextOf(dialog, Dialog::kNudgeId);
        guitest::SavePicture(guitest::ScreenShot(&dialog), "dialogs/preferences.png");
        ClickId(dialog, Dialog::kOkId);
    });
    EXPECT_EQ(limited, "100");
    EXPECT_EQ(unlimited, "");
    EXPECT_FALSE(editEnabled);
    EXPECT_FALSE(spinEnabled);
    EXPECT_EQ(nudge, "0.26");
    const CUserPreferences& prefs = app->GetPreferences();
    // The record holds -1 for unlimited undo, while the edit shows empty text for it.
    EXPECT_EQ(prefs.undoLimit, -1);
    // OK stores the rounded number the edit shows, not the 0.257 that was typed.
    EXPECT_FLOAT_EQ(prefs.nudgeStep, 0.26f);
    CFontDataList* fonts = app->GetFontList();
    ASSERT_TRUE(fonts != nullptr && fonts->GetCount() > 0);
    // A stored font the list does not have gives way to the first font of the list once OK is
    // pressed.
    EXPECT_STREQ(prefs.textFontName.GetString(),
                 fonts->GetFont(fonts->GetHeadPosition())->GetName().GetString());
}

TEST_F(PreferencesDialogTest, OKWritesTheProfileAndCancelChangesNothing) {
    app->GetPreferences().frameRate = 12;
    app->GetPreferences().cameraBankLock = 0;
    // Cancel after changes: the record and the profile stay.
    wxConfigBase* config = wxConfigBase::Get(false);
    ASSERT_NE(config, nullptr);
    const wxString key =
        wxString::Format("/%s/%s", Text(kPrefsGroup).GetString(), Text(kPrefsFrameRate).GetString());
    // Writes a known value, so the check after Cancel compares with this and not with what an
    // earlier run left. A missing key would read as empty text and fail as well.
    config->Write(key, "12");
    Run([&](wxDialog& dialog) {
        TypeInto(dialog, Dialog::kFrameRateId, "25", Dialog::kWidthId);
        ClickId(dialog, Dialog::kBankLockId);
        ClickId(dialog, Dialog::kCancelId);
    });
    EXPECT_EQ(app->GetPreferences().frameRate, 12);
    EXPECT_EQ(app->GetPreferences().cameraBankLock, 0);
    EXPECT_EQ(config->Read(key, wxString()), "12");

    // A frame rate past its range is held at 1 when the edit is left; OK writes a good one.
    std::string shown;
    Run([&](wxDialog& dialog) {
        TypeInto(dialog, Dialog::kFrameRateId, "0", Dialog::kWidthId);
        shown = TextOf(dialog, Dialog::kFrameRateId);
        TypeInto(dialog, Dialog::kFrameRateId, "25", Dialog::kWidthId);
        ClickId(dialog, Dialog::kBankLockId);
        ClickId(dialog, Dialog::kOkId);
    });
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(app->GetPreferences().frameRate, 25);
    EXPECT_EQ(app->GetPreferences().cameraBankLock, 1);
    EXPECT_EQ(config->Read(key, wxString()), "25");
    // A fresh record filled from the profile shows that OK wrote the values out, and did not just
    // change the record in memory.
    CUserPreferences reread;
    reread.Load();
    EXPECT_EQ(reread.frameRate, 25);
    EXPECT_EQ(reread.cameraBankLock, 1);
}

TEST_F(PreferencesDialogTest, AnEmptyNumberIsRefusedAndTheRecordKept) {
    app->GetPreferences().extrusionDepth = 0.25f;
    guitest::MessageBoxScript boxes;
    // The message is the string from the table followed by a line with the range, its bounds
    // written with the two decimals this edit uses.
    boxes.Expect(std::string(Text(Dialog::kNotANumberString).GetString()) +
                     "\nThe number must lie between 0.01 and 100.00.",
                 platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk);
    bool stillOpen = false;
    bool focused = false;
    Run([&](wxDialog& dialog) {
        auto* edit = Control<wxTextCtrl>(dialog, Dialog::kExtrusionId);
        ASSERT_TRUE(guitest::FocusWindow(edit));
        edit->SelectAll();
        guitest::PressKey(WXK_BACK);
        guitest::PumpUntilIdle();
        // Enter in the edit is OK; the edit keeps the focus and its empty text.
        guitest::PressKey(WXK_RETURN);
        guitest::PumpUntilIdle();
        // Taken between the two Enter presses: the dialog must still be modal after the refused
        // one. The second Enter, on 1.5, is accepted and ends the dialog, so these steps need no
        // click on OK.
        stillOpen = dialog.IsModal();
        focused = wxWindow::FindFocus() == dialog.FindWindow(Dialog::kExtrusionId);
        edit->SelectAll();
        guitest::TypeText("1.5");
        guitest::PressKey(WXK_RETURN);
        guitest::PumpUntilIdle();
    });
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focused);
    EXPECT_FLOAT_EQ(app->GetPreferences().extrusionDepth, 1.5f);
}

TEST_F(PreferencesDialogTest, AccelerationNoticeOnceAndTheRestartQuestion) {
    app->GetPreferences().hardwareAcceleration = 0;
    app->SetRelaunch(false);
    const std::string notice = Text(Dialog::kRestartNoticeString).GetString();
    const std::string question = Text(3085).GetString();
    {
        // Two clicks: one notice, the value as it was, no question.
        guitest::MessageBoxScript boxes;
        boxes.Expect(notice, platform::kMessageOk | platform::kMessageIconInformation, platform::kAnswerOk);
        Run([&](wxDialog& dialog) {
            // The first click shows the notice and the second puts the setting back without
            // another. OK then finds the value it started with and has no reason to ask about a
            // restart.
            ClickId(dialog, Dialog::kAccelerationId);
            ClickId(dialog, Dialog::kAccelerationId);
            ClickId(dialog, Dialog::kOkId);
        });
        EXPECT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(app->GetPreferences().hardwareAcceleration, 0);
        EXPECT_FALSE(app->GetRelaunch());
    }
    // The first round leaves the setting changed, so the second switches it the other way: 0 to 1
    // with No, then 1 to 0 with Yes.
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        SCOPED_TRACE(answer == platform::kAnswerYes ? "Yes" : "No");
        const int before = app->GetPreferences().hardwareAcceleration;
        guitest::MessageBoxScript boxes;
        // The notice is expected afresh each round, since it comes once for each opening of the
        // dialog and not once for the whole program.
        boxes.Expect(notice, platform::kMessageOk | platform::kMessageIconInformation, platform::kAnswerOk);
        boxes.Expect(question, platform::kMessageYesNo | platform::kMessageIconQuestion, answer);
        Run([&](wxDialog& dialog) {
            ClickId(dialog, Dialog::kAccelerationId);
            ClickId(dialog, Dialog::kOkId);
        });
        EXPECT_EQ(boxes.Shown().size(), 2u);
        // The new setting is kept and written to the profile whichever answer is given; the answer
        // decides only the relaunch flag.
        EXPECT_EQ(app->GetPreferences().hardwareAcceleration, before ? 0 : 1);
        CUserPreferences reread;
        reread.Load();
        EXPECT_EQ(reread.hardwareAcceleration, before ? 0 : 1);
        EXPECT_EQ(app->GetRelaunch(), answer == platform::kAnswerYes);
        // The exit the answer posted is not run here: the test's program stays up.
        app->DeletePendingEvents();
        // Cleared so that the flag set by Yes does not stay on in the running program.
        app->SetRelaunch(false);
        EXPECT_NE(app->GetMainFrame(), nullptr);
    }
}

TEST_F(PreferencesDialogTest, TheOpenFontListShowsASampleBelowItAndCloseRemovesIt) {
    bool shownOpen = false, belowList = false, goneAfter = false;
    int width = 0, height = 0, boxWidth = 0;
    Run([&](wxDialog& dialog) {
        auto& preferences = static_cast<Dialog&>(dialog);
        auto* combo = dynamic_cast<KTOwnerDrawnCombo*>(dialog.FindWindow(Dialog::kFontId));
        ASSERT_NE(combo, nullptr);
        const wxSize size = combo->GetSize();
        // The click lands six pixels in from the right edge, at half height, to open the list.
        guitest::Click(combo, wxPoint(size.x - 6, size.y / 2));
        // True only when both windows exist and are shown and the sample's top lies past the
        // list's bottom. The null checks matter because this is polled while either window may not
        // be there yet.
        auto below = [&] {
            wxWindow* popup = combo->GetPopupWindow();
            return preferences.fontSample != nullptr && preferences.fontSample->IsShown() &&
                   popup != nullptr && popup->IsShown() &&
                   preferences.fontSample->GetScreenRect().y > popup->GetScreenRect().GetBottom();
        };
        guitest::WaitFor(below, "the font sample shows below the open list");
        // Looked at again and not taken for granted after the wait, so a sample that never came
        // fails the checks below instead of being dereferenced.
        shownOpen = preferences.fontSample != nullptr && preferences.fontSample->IsShown();
        if (shownOpen) {
            const wxRect sample = preferences.fontSample->GetScreenRect();
            width = sample.width;
            height = sample.height;
            boxWidth = combo->GetScreenRect().width;
            belowList = below();
        }
        combo->Dismiss();
        // The dialog sets its pointer back to null when the sample goes, and that is the sign
        // waited for.
        guitest::WaitFor([&] { return preferences.fontSample == nullptr; }, "the font sample goes");
        goneAfter = preferences.fontSample == nullptr;
        ClickId(dialog, Dialog::kCancelId);
    });
    EXPECT_TRUE(shownOpen);
    EXPECT_TRUE(belowList);
    EXPECT_EQ(width, boxWidth);
    // The sample is as wide as the closed box and has a fixed height of 56 pixels.
    EXPECT_EQ(height, 56);
    EXPECT_TRUE(goneAfter);
}

// Each number edit: a number past its range is held to the range when the edit is left, as the dialog
// shows it; characters no number holds beep and are dropped as they are typed; empty text, pasted text
// that is no number, and a number past the range that never left its edit are refused aloud by OK, with
// the focus back in the edit and nothing written until it holds a good number.
TEST_F(PreferencesDialogTest, EveryNumberEditHoldsItsRangeAndRefusesWhatIsNoNumber) {
    // How the text gets in decides which rule applies: typed characters are filtered one by one,
    // pasted text is not, and with typedThenEnter the edit is never left, so its number is not
    // held to the range before OK reads it.
    enum Input { typed, typedAtEnd, pasted, typedThenEnter };
    // Some rows traced: "-5" loses its minus with one beep and leaves 5; "1e5" is a number,
    // 100000, and is held at 100.00; 3000 as a width becomes 2000 when the edit is left but is
    // refused on Enter. An undo limit of 0 is not raised to a lowest value but refused.
    const struct {
        int id;
        Input input;
        const char* text;
        const char* shown; // the edit's text once left (or after Enter)
        int beeps;         // characters dropped as they were typed
        bool refused;      // OK says "Please enter a number." and stays open
        const char* good;  // typed after a refusal
        double value;      // what the record takes
    } cases[] = {
        {Dialog::kFrameRateId, typed, "", "", 0, true, "25", 25},
        {Dialog::kFrameRateId, typed, "0", "1", 0, false, "", 1},
        {Dialog::kWidthId, typedAtEnd, "abc", "400", 3, false, "", 400},
        {Dialog::kWidthId, pasted, "abc", "abc", 0, true, "640", 640},
        {Dialog::kWidthId, typed, "3000", "2000", 0, false, "", 2000},
        {Dialog::kWidthId, typedThenEnter, "3000", "3000", 0, true, "640", 640},
        {Dialog::kWidthId, typed, "5", "10", 0, false, "", 10},
        {Dialog::kHeightId, typed, "99999999999", "2000", 0, false, "", 2000},
        {Dialog::kExtrusionId, pasted, "xyz", "xyz", 0, true, "0.5", 0.5},
        {Dialog::kExtrusionId, typed, "0", "0.01", 0, false, "", 0.01},
        {Dialog::kExtrusionId, typedThenEnter, "0", "0", 0, true, "0.5", 0.5},
        {Dialog::kExtrusionId, typed, "1e5", "100.00", 0, false, "", 100},
        {Dialog::kBevelDepthId, typed, "101", "100.000", 0, false, "", 100},
        {Dialog::kNudgeId, typed, "1e308", "10.00", 0, false, "", 10},
        {Dialog::kNudgeId, typed, "5000", "10.00", 0, false, "", 10},
        {Dialog::kNudgeId, typed, "0", "0.01", 0, false, "", 0.01},
        {Dialog::kNudgeId, pasted, "nan", "nan", 0, true, "2.5", 2.5},
        {Dialog::kUndoLimitId, typed, "-5", "5", 1, false, "", 5},
        {Dialog::kUndoLimitId, typed, "", "", 0, true, "42", 42},
        {Dialog::kUndoLimitId, typed, "0", "0", 0, true, "42", 42},
    };
    const std::string notANumber = Text(Dialog::kNotANumberString).GetString();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\" as input " + std::to_string(c.input));
        // Each row starts from the same values, all within their ranges, so no row depends on what
        // the one before it stored.
        CUserPreferences& prefs = app->GetPreferences();
        prefs.frameRate = 12;
        prefs.outputExtent.SetUnits(CExtentObject::unitPixels);
        prefs.outputExtent.SetSize(CSVector2D(400.0f, 300.0f));
        prefs.extrusionDepth = 0.2f;
        prefs.bevelDepth = 0.05f;
        prefs.nudgeStep = 0.1f;
        prefs.undoLimit = 50;
        // A copy, not a reference: prefs changes when OK is pressed, and this keeps the values the
        // other fields must still have.
        const CUserPreferences before = prefs;
        guitest::MessageBoxScript boxes;
        // Only a refused row announces a box; the count after Run checks that the other rows
        // showed none.
        if (c.refused)
            boxes.ExpectContaining(notANumber, platform::kMessageOk | platform::kMessageIconError,
                                   platform::kAnswerOk);
        guitest::BeepCounter beeps;
        std::string shown, afterOK;
        bool openAfterOK = false, focusedAfterOK = false;
        size_t boxesBeforeOK = 0;
        Run([&](wxDialog& dialog) {
            // The focus has to move to an edit other than the one tested, so the width edit itself
            // uses the height edit.
            const int other = c.id == Dialog::kWidthId ? Dialog::kHeightId : Dialog::kWidthId;
            auto* edit = Control<wxTextCtrl>(dialog, c.id);
            if (c.input == pasted) {
                ASSERT_TRUE(guitest::FocusWindow(edit));
                edit->SelectAll();
                ASSERT_TRUE(wxTheClipboard->Open());
                // The clipboard takes ownership of the data object, so it is not deleted here.
                wxTheClipboard->SetData(new wxTextDataObject(c.text));
                wxTheClipboard->Close();
                guitest::PressKey('V', wxMOD_CONTROL);
                guitest::PumpUntilIdle();
                ASSERT_TRUE(guitest::FocusWindow(dialog.FindWindow(other)));
                guitest::PumpUntilIdle();
            } else if (c.input == typed) {
                TypeInto(dialog, c.id, c.text, other);
            } else if (c.input == typedAtEnd) {
                ASSERT_TRUE(guitest::FocusWindow(edit));
                // Nothing is selected here, so the letters would be added after the 400. All three
                // are dropped with a beep and the old number stays.
                edit->SetInsertionPointEnd();
                guitest::TypeText(c.text);
                guitest::PumpUntilIdle();
                ASSERT_TRUE(guitest::FocusWindow(dialog.FindWindow(other)));
                guitest::PumpUntilIdle();
            } else {
                ASSERT_TRUE(guitest::FocusWindow(edit));
                edit->SelectAll();
                guitest::TypeText(c.text);
                guitest::PumpUntilIdle();
            }
            shown = TextOf(dialog, c.id);
            // Counted before OK to show that leaving an edit, even with text that is no number,
            // raises no box; the refusal comes from OK alone.
            boxesBeforeOK = boxes.Shown().size();
            if (c.input == typedThenEnter)
                guitest::PressKey(WXK_RETURN);
            else
                ClickId(dialog, Dialog::kOkId);
            guitest::PumpUntilIdle();
            // An accepted row has ended the dialog by now, so its controls must not be used any
            // more.
            if (!c.refused)
                return;
            openAfterOK = dialog.IsModal();
            focusedAfterOK = wxWindow::FindFocus() == dialog.FindWindow(c.id);
            afterOK = TextOf(dialog, c.id);
            // A good number typed over the refused text is then taken.
            edit->SelectAll();
            guitest::TypeText(c.good);
            guitest::PressKey(WXK_RETURN);
            guitest::PumpUntilIdle();
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(beeps.Count(), c.beeps);
        EXPECT_EQ(boxesBeforeOK, 0u);
        EXPECT_EQ(boxes.Shown().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_TRUE(openAfterOK);
            EXPECT_TRUE(focusedAfterOK);
            EXPECT_EQ(afterOK, shown) << "the refused text is left to mend";
        }
        // The arrays taken, kept and ids list the seven fields in the same order, because the loop
        // below pairs them by index. A new field has to go into all three at the same place.
        const double taken[] = {double(prefs.frameRate),
                                prefs.outputExtent.GetWidth(),
                                prefs.outputExtent.GetHeight(),
                                prefs.extrusionDepth,
                                prefs.bevelDepth,
                                prefs.nudgeStep,
                                double(prefs.undoLimit)};
        const double kept[] = {double(before.frameRate),
                               before.outputExtent.GetWidth(),
                               before.outputExtent.GetHeight(),
                               before.extrusionDepth,
                               before.bevelDepth,
                               before.nudgeStep,
                               double(before.undoLimit)};
        const int ids[] = {Dialog::kFrameRateId,  Dialog::kWidthId, Dialog::kHeightId,   Dialog::kExtrusionId,
                           Dialog::kBevelDepthId, Dialog::kNudgeId, Dialog::kUndoLimitId};
        // Only the field of the tested edit may have changed; the other six must equal the copy
        // made before the dialog, which also catches an edit that writes into a neighbour's field.
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_NEAR(taken[i], ids[i] == c.id ? c.value : kept[i], 1e-6) << "field " << ids[i];
    }
}

// Each side keeps its own limits: the narrowest frame of the largest height is taken, and
// a new document of that size shows it in every view.
TEST_F(PreferencesDialogTest, ANarrowTallOutputSizeWithinTheLimitsIsTaken) {
    CUserPreferences& prefs = app->GetPreferences();
    // A full copy, put back at the end, so the odd size and the layout do not stay in the
    // program's record.
    const CUserPreferences before = prefs;
    prefs.outputExtent.SetUnits(CExtentObject::unitPixels);
    prefs.outputExtent.SetSize(CSVector2D(400.0f, 300.0f));
    prefs.viewportLayout = 6;
    Run([&](wxDialog& dialog) {
        TypeInto(dialog, Dialog::kWidthId, "10", Dialog::kHeightId);
        TypeInto(dialog, Dialog::kHeightId, "2000", Dialog::kWidthId);
        ClickId(dialog, Dialog::kOkId);
    });
    EXPECT_FLOAT_EQ(prefs.outputExtent.GetWidth(), 10.0f);
    EXPECT_FLOAT_EQ(prefs.outputExtent.GetHeight(), 2000.0f);
    // The new document takes its frame size from the preferences just stored, which the pixel size
    // read below confirms.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
    guitest::PumpUntilIdle();
    CAppDoc* doc = frame->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    int width = 0, height = 0;
    doc->GetScreenPixelSize(width, height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 2000);
    // The frame is 200 times as high as it is wide, so scaling it to fit a view under 200 pixels
    // high would give a width of less than one pixel. Each view must still report at least one
    // pixel each way and go through a redraw.
    for (int i = 0; i < 4; ++i) {
        CAppView* view = doc->GetView(i);
        ASSERT_NE(view, nullptr);
        int w = 0, h = 0;
        view->GetViewSize(w, h);
        EXPECT_GE(w, 1) << "view " << i;
        EXPECT_GE(h, 1) << "view " << i;
        view->Redraw();
    }
    guitest::PumpUntilIdle();
    if (wxWindow* page = doc->GetView(0)->GetFrame())
        guitest::SavePicture(guitest::ScreenShot(page), "dialogs/preferences-narrow-document.png");
    // With the changed mark cleared, closing the document has no unsaved work to ask about, so no
    // box can hold up the test.
    doc->Modify(false);
    app->GetDocManager()->CloseDocument(doc, true);
    guitest::PumpUntilIdle();
    prefs = before;
}

} // namespace
