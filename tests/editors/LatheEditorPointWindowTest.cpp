// The point properties window used by typing: coordinates and the nudge step typed, spun and refused,
// the tangent buttons, Escape and the show command.

#include "editors/CPointPropertiesDialog.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "tests/editors/LatheEditorTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

namespace {

using lathetest::LatheEditorTest;
using lathetest::TwoSubpaths;

// Drives the lathe editor's point properties window by keyboard, spin and tangent button events,
// and checks the point, the text shown and the undo steps that result. The fixture opens the two
// sub-path profile and clicks its third point, so a test starts with the window on the point at
// (0.44, 0.08), which has no handles. Type replaces an edit's text and commits it with a key,
// while Steps() taken before and after an edit tells one recorded step from none. The nudge step
// belongs to the dialog class rather than to a window, so it has to be put back between tests.
class LathePointWindow : public LatheEditorTest {
protected:
    void SetUp() override {
        LatheEditorTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it is asked for
        // here before the editor is used.
        if (HasFatalFailure())
            return;
        ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
        window = editor->GetPointPropertiesWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->IsShown());
        guitest::Click(Window(), ToWindow(Position(2)));
        ASSERT_EQ(window->GetPoint(), PointAt(2));
    }
    void TearDown() override {
        // One test leaves the step at 0.25 and another at 0.5; without this the next test would
        // start with that value.
        CPointPropertiesDialog::SetNudgeStep(0.001);
        LatheEditorTest::TearDown();
    }
    wxTextCtrl* Edit(int id) const { return dynamic_cast<wxTextCtrl*>(window->GetEdit(id)->GetWindow()); }
    // Types the text over the edit's whole text, then Enter (or Tab to leave it).
    void Type(int id, const char* text, int key = WXK_RETURN) {
        ASSERT_TRUE(guitest::FocusWindow(Edit(id)));
        Edit(id)->SelectAll();
        // Typing nothing would leave the selected text standing, so an empty text is entered by
        // deleting the selection.
        if (*text != '\0')
            guitest::TypeText(text);
        else
            guitest::PressKey(WXK_DELETE);
        guitest::PressKey(key);
        guitest::PumpUntilIdle();
    }
    // Meant for differences: a test takes the count before an edit and compares it afterwards, so
    // earlier steps do not matter.
    int Steps() const { return UndoManager::GetUndoStack()->GetStepCount(); }

    CPointPropertiesDialog* window = nullptr;
};

// The cases build on one another: x goes from 0.44 to 5 and then to -5, and the third case changes
// y alone, so it still expects x at -5.
TEST_F(LathePointWindow, TypedCoordinatesAreHeldToTheSquareInOneStep) {
    struct Case {
        int id;
        const char* text;
        double x, y;
        const char* shown;
    } cases[] = {{CPointPropertiesDialog::kXEditId, "7", 5.0, 0.08, "5.000"},
                 {CPointPropertiesDialog::kXEditId, "-7", -5.0, 0.08, "-5.000"},
                 {CPointPropertiesDialog::kYEditId, "0.25", -5.0, 0.25, "0.250"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int steps = Steps();
        Type(c.id, c.text);
        EXPECT_NEAR(Position(2).x, c.x, 1e-6);
        EXPECT_NEAR(Position(2).y, c.y, 1e-6);
        EXPECT_EQ(Edit(c.id)->GetValue(), c.shown);
        EXPECT_EQ(Steps(), steps + 1);
        // Enter closes nothing.
        EXPECT_TRUE(window->IsShown());
    }
    // The value the point has, and the mode it has, record nothing.
    const int steps = Steps();
    Type(CPointPropertiesDialog::kYEditId, "0.25");
    // The point already has no handles, so choosing that mode again must add no step. The undo
    // below therefore takes back the typed y, from 0.25 to 0.08.
    wxCommandEvent radio(wxEVT_RADIOBUTTON, CPointPropertiesDialog::kNoHandlesId);
    window->GetEventHandler()->ProcessEvent(radio);
    EXPECT_EQ(Steps(), steps);
    ASSERT_TRUE(Undo());
    EXPECT_NEAR(Position(2).y, 0.08, 1e-9);
}

TEST_F(LathePointWindow, TheNudgeStepIsHeldBetweenAThousandthAndFive) {
    // Tab commits by leaving the edit, where the coordinate test uses Enter. 0 is raised to 0.001
    // and 9 is lowered to 5, and the edit is rewritten with the value held.
    Type(CPointPropertiesDialog::kStepEditId, "0", WXK_TAB);
    EXPECT_EQ(CPointPropertiesDialog::GetNudgeStep(), 0.001);
    EXPECT_EQ(Edit(CPointPropertiesDialog::kStepEditId)->GetValue(), "0.001");
    Type(CPointPropertiesDialog::kStepEditId, "9", WXK_TAB);
    EXPECT_EQ(CPointPropertiesDialog::GetNudgeStep(), 5.0);
    EXPECT_EQ(Edit(CPointPropertiesDialog::kStepEditId)->GetValue(), "5.000");
    Type(CPointPropertiesDialog::kStepEditId, "0.25", WXK_TAB);
    // 0.25 is exact in a float, so the cast changes nothing and the typed value must come back
    // whole.
    EXPECT_DOUBLE_EQ(CPointPropertiesDialog::GetNudgeStep(), double(0.25f));
}

TEST_F(LathePointWindow, TextThatIsNoNumberChangesNothingAndBeeps) {
    // A number far too long is refused like plain text and not held to 5 as a typed 7 is. The
    // string must outlive the array below, which keeps only a pointer into it.
    const std::string longText(100000, '9');
    const char* texts[] = {"", "abc", longText.c_str()};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string(text).substr(0, 8));
        const CVector before = Position(2);
        const int steps = Steps();
        // Made anew for each text, so a beep for an earlier text cannot satisfy the check for this
        // one.
        guitest::BeepCounter beeps;
        ASSERT_TRUE(guitest::FocusWindow(Edit(CPointPropertiesDialog::kXEditId)));
        // As a paste puts it there.
        Edit(CPointPropertiesDialog::kXEditId)->SetValue(wxString::FromUTF8(text));
        guitest::PressKey(WXK_TAB);
        guitest::PumpUntilIdle();
        EXPECT_EQ(Position(2), before);
        EXPECT_EQ(Steps(), steps);
        EXPECT_GE(beeps.Count(), 1);
        // The edit goes back to the x the point still has, 0.44 with three decimals.
        EXPECT_EQ(Edit(CPointPropertiesDialog::kXEditId)->GetValue(), "0.440");
    }
    // The step keeps its value.
    CPointPropertiesDialog::SetNudgeStep(0.5);
    ASSERT_TRUE(guitest::FocusWindow(Edit(CPointPropertiesDialog::kStepEditId)));
    Edit(CPointPropertiesDialog::kStepEditId)->SetValue("abc");
    guitest::PressKey(WXK_TAB);
    guitest::PumpUntilIdle();
    EXPECT_EQ(CPointPropertiesDialog::GetNudgeStep(), 0.5);
}

TEST_F(LathePointWindow, ASpinShowsItsValueAndMovesThePointOnlyWhenReleased) {
    const CVector before = Position(2);
    KTSpinButtonControl* spin = window->GetSpin(CPointPropertiesDialog::kXSpinId);
    // Spin positions count thousandths: 470 is shown as 0.470. The events go straight to the
    // window, without the button being pressed.
    for (int position : {450, 460, 470}) {
        wxSpinEvent step(wxEVT_SPIN, CPointPropertiesDialog::kXSpinId);
        step.SetPosition(position);
        step.SetEventObject(spin->GetWindow());
        window->GetEventHandler()->ProcessEvent(step);
    }
    EXPECT_EQ(Edit(CPointPropertiesDialog::kXEditId)->GetValue(), "0.470");
    EXPECT_EQ(Position(2), before);
    // Taken after the spinning and before the release, so the one step expected below is the
    // release's own.
    const int steps = Steps();
    spin->Notify(KTN_MOUSEUP);
    guitest::PumpUntilIdle();
    EXPECT_NEAR(Position(2).x, 0.47, 1e-6);
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(LathePointWindow, ATypedMoveThatPushesAHandleOutIsRefused) {
    // The smooth point's in handle lies 0.06 left of it.
    guitest::PumpFor(std::chrono::milliseconds(450));
    guitest::Click(Window(), ToWindow(Position(0)));
    ASSERT_EQ(window->GetPoint(), PointAt(0));
    const CVector before = Position(0);
    // -4.98 is itself inside the square, but the in handle would land at -4.98 - 0.06 = -5.04,
    // past the edge at -5. The whole move is refused and the old x is shown again, where a point
    // without handles is moved and held to the limit.
    Type(CPointPropertiesDialog::kXEditId, "-4.98");
    EXPECT_EQ(Position(0), before);
    EXPECT_EQ(Edit(CPointPropertiesDialog::kXEditId)->GetValue(), "0.100");
    // A point given handles by its tangent button keeps them inside the square.
    {
        // The oversized handle is prepared without an undo step. From x = 0.44 a length of 20 to
        // the right would end at 20.44, so the corner button has to shorten it to stay within 5.
        KTUndoSuppressor suppress;
        PointAt(2)->SetOutLength(20.0);
        PointAt(2)->SetOutDirection(CVector(1, 0, 0));
    }
    guitest::PumpFor(std::chrono::milliseconds(450));
    guitest::Click(Window(), ToWindow(Position(2)));
    wxCommandEvent corner(wxEVT_RADIOBUTTON, CPointPropertiesDialog::kCornerId);
    window->GetEventHandler()->ProcessEvent(corner);
    EXPECT_EQ(PointAt(2)->GetTangentMode(), CBezierControlPoint::corner);
    EXPECT_LE(PointAt(2)->GetOutHandle().x, 5.0 + 1e-9);
}

TEST_F(LathePointWindow, EscapeHidesTheWindowAndTheCommandShowsItAgain) {
    ASSERT_TRUE(guitest::FocusWindow(Edit(CPointPropertiesDialog::kXEditId)));
    guitest::PressKey(WXK_ESCAPE);
    guitest::PumpUntilIdle();
    EXPECT_FALSE(window->IsShown());
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kTogglePointProperties).checked);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kTogglePointProperties));
    guitest::PumpUntilIdle();
    EXPECT_TRUE(window->IsShown());
    // The same pointer as before: Escape hid the window and did not replace it, so the edits
    // fetched through it below are still the right ones.
    EXPECT_EQ(editor->GetPointPropertiesWindow(), window);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kTogglePointProperties).checked);
    // Without a current point the coordinates are empty and disabled; the step stays usable.
    guitest::PumpFor(std::chrono::milliseconds(450));
    // No control point lies near this spot; the closest is the first, at (0.10, 0.10). The click
    // leaves the window without a point.
    guitest::Click(Window(), ToWindow(-0.05, 0.3));
    EXPECT_EQ(Edit(CPointPropertiesDialog::kXEditId)->GetValue(), "");
    EXPECT_FALSE(Edit(CPointPropertiesDialog::kXEditId)->IsEnabled());
    EXPECT_TRUE(Edit(CPointPropertiesDialog::kStepEditId)->IsEnabled());
}

} // namespace
