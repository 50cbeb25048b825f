// The page edit protocol on a small radius page over a real sphere in a scene document: what each typed
// input commits, the spin pairing, a spin drag as one undo step, undo through the menu route, and what
// the page hears.

#include "pages/KTPageProtocol.h"

#include "app/CEditPropertyBar.h"
#include "app/CommandIds.h"
#include "pages/CPropertyListBar.h"
#include "tests/pages/PropertyPagesTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/PageHost.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace pagetest;
using guitest::PumpUntilIdle;

namespace {

// The rows fix the order of work in SpinPosition: multiply by the scale, clamp to the bounds, then
// drop the fraction.
TEST(SpinPosition, IsTheScaledValueClampedThenTruncatedTowardZero) {
    struct Row {
        double value, scale;
        int lower, upper, expected;
    };
    // 1.239 x 100 is 123.9 and gives 123, while -1.239 gives -123 where rounding down would give
    // -124. The products of the 1e300 rows fit no int, so the clamp has to come before the
    // conversion.
    const Row rows[] = {
        {1.239, 100, 0, 1000, 123},
        {-1.239, 100, -1000, 1000, -123},
        {20.0, 100, 0, 1000, 1000},
        {-5.0, 10, 0, 100, 0},
        {1e300, 1000, -32768, 32767, 32767},
        {-1e300, 1000, -32768, 32767, -32768},
        {0.999, 1, 0, 10, 0},
        {12.5, 1, 10, 0, 10},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SpinPosition(r.value, r.scale, r.lower, r.upper), r.expected)
            << r.value << " x " << r.scale;
    // A NaN compares false with both bounds and would slip through a plain clamp, so it has a
    // fixed answer, the lower bound.
    EXPECT_EQ(SpinPosition(std::numeric_limits<double>::quiet_NaN(), 10, -5, 5), -5);
}

// The tests compare records kept on three sides of an edit: the sphere counts rebuilds and bounds
// updates, the page keeps the values its setter got and the changes it heard, and the view counts
// its updates. Each test calls Reset first, so that the records hold only the edit under test.
class ProtocolTest : public guitest::PageHost {
protected:
    void SetUp() override {
        AddTestResources();
        PageHost::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // test the lines below would go on with no document.
        if (HasFatalFailure())
            return;
        sphere = AddSphere(Document()->GetScene(), 1.0);
        // The page host takes the page over; this pointer only refers to it, which is why TearDown
        // doesn't delete it.
        page = static_cast<RadiusPage*>(AddPage(std::make_unique<RadiusPage>(), sphere));
        ASSERT_TRUE(page->AreControlsCreated());
        // The view belongs to the fixture: TearDown takes it out of the document and deletes it.
        view = new CountingView;
        view->Attach(Document());
        // The bounds updates the edit made before the views draw.
        view->probe = [this] { return sphere->boundsUpdates; };
    }
    void TearDown() override {
        // SetUp can stop before the view exists, hence the null test. The view has to leave the
        // document while both are still there, so this comes before the base TearDown.
        if (view != nullptr && Document() != nullptr) {
            Document()->RemoveView(view);
            delete view;
        }
        view = nullptr;
        PageHost::TearDown();
    }
    // The sphere back at radius 1 without a step, the page filled, the counters at 0.
    void Reset() {
        // Rows of the typed-input test clear the current object or the bar's document through
        // static calls, which outlast the row, so both are set again before anything else.
        C3DObjectPropertyPage::SetObject(sphere);
        CEditPropertyBar* edit = frame->GetEditPropertyBar();
        edit->SetDocument(Document());
        {
            // The suppressor lives only in this block: the return to radius 1 records nothing, and
            // the edits after it are recorded again.
            KTUndoSuppressor suppress;
            sphere->SetRadius(1.0);
        }
        // The controls are filled and pending events handled before the counters are cleared; in
        // the other order the reset's own traffic would count towards the next edit.
        page->UpdateControls();
        PumpUntilIdle();
        sphere->rebuilds = sphere->boundsUpdates = 0;
        view->updates = 0;
        view->probes.clear();
        page->setterValues.clear();
        page->heard.clear();
    }

    CountingSphere* sphere = nullptr;
    RadiusPage* page = nullptr;
    CountingView* view = nullptr;
};

TEST_F(ProtocolTest, EachTypedInputCommitsAsTheProtocolSays) {
    // A typed row goes through TypeInto, a pasted one replaces the selected text with a single
    // write.
    enum Input { kTyped, kPasted };
    struct Row {
        const char* what;
        Input input;
        std::string text;
        // Runs after Reset, so what it clears stays cleared while the row's edit commits.
        std::function<void()> before; // conditions of the row
        int steps;                    // undo steps made
        double radius;                // the sphere's radius after
        int beeps;
        const char* shown; // the edit's text after (null: as typed)
        int spin;
    };
    // Four characters at a time, 25000 repeats make exactly 100000 characters.
    const std::string longPaste = [] {
        std::string text;
        while (text.size() < 100000)
            text += "9e99";
        return text;
    }();
    // Floats just above 1 lie about 1.19e-7 apart. So 1.00001 is read as about 1.0000100136 and
    // commits, while 1.000009 is read as about 1.0000089407 and doesn't: the tolerance lies
    // between them. The spin shows the value times 100, cut to its range, so 2.5 gives 250, and
    // 2000 stops at the upper bound though the sphere gets all of it. 1e39 is a valid double but
    // above the largest float, about 3.4e38, and is turned down like text that is no number.
    const Row rows[] = {
        {"the sphere's own value", kTyped, "1.00", {}, 0, 1.0, 0, nullptr, 100},
        {"a difference just under the tolerance, read through a float",
         kTyped,
         "1.000009",
         {},
         0,
         1.0,
         0,
         nullptr,
         100},
        {"a difference just above the tolerance, read through a float",
         kTyped,
         "1.00001",
         {},
         1,
         double(1.00001f),
         0,
         nullptr,
         100},
        {"another value", kTyped, "2.5", {}, 1, 2.5, 0, nullptr, 250},
        {"no object: only the spin moves", kTyped, "3", [] { C3DObjectPropertyPage::ClearObject(); }, 0, 1.0,
         0, nullptr, 300},
        {"no page document: only the spin moves", kTyped, "3", [] { CEditPropertyBar::ClearDocument(); }, 0,
         1.0, 0, nullptr, 300},
        {"empty text", kTyped, "", {}, 0, 1.0, 1, "1.00", 100},
        {"letters", kPasted, "abc", {}, 0, 1.0, 1, "1.00", 100},
        {"a pasted nan", kPasted, "nan", {}, 0, 1.0, 1, "1.00", 100},
        {"a number beyond a float", kTyped, "1e39", {}, 0, 1.0, 1, "1.00", 100},
        {"a paste of 100000 characters", kPasted, longPaste, {}, 0, 1.0, 1, "1.00", 100},
        {"a value past the spin's range", kTyped, "2000", {}, 1, 2000.0, 0, nullptr, RadiusPage::kUpper},
    };
    auto* edit = page->Edit();
    ASSERT_NE(edit, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        if (row.before)
            row.before();
        // Counted after the reset and the row's conditions, and compared as a difference, because
        // the steps of earlier rows stay on the undo list.
        const int stepsBefore = UndoStepCount();
        guitest::BeepCounter beeps;
        if (row.input == kTyped) {
            TypeInto(edit, row.text.c_str());
        } else {
            // The edit needs the focus first, since the commit is looked for when the focus leaves
            // it. Selecting everything makes the write replace the old text instead of adding to
            // it.
            ASSERT_TRUE(guitest::FocusWindow(edit));
            edit->SelectAll();
            edit->WriteText(wxString::FromUTF8(row.text));
            PumpUntilIdle();
        }
        LeaveEdit();
        EXPECT_EQ(UndoStepCount() - stepsBefore, row.steps);
        EXPECT_DOUBLE_EQ(sphere->GetRadius(), row.radius);
        EXPECT_EQ(beeps.Count(), row.beeps);
        EXPECT_EQ(page->Spin()->GetPos(), row.spin);
        if (row.shown != nullptr) {
            EXPECT_EQ(edit->GetValue(), row.shown);
        }
        // The step count is also the expected number of setter calls, rebuilds and view updates: a
        // commit does each once, a refused or unchanged input none. The expected probes are a list
        // of that many ones, so either empty or {1}.
        const int steps = row.steps;
        EXPECT_EQ(int(page->setterValues.size()), steps);
        EXPECT_EQ(sphere->rebuilds, steps);
        // One update of the scene root's bounds before the views are told.
        EXPECT_EQ(view->probes, std::vector<int>(steps, 1));
        EXPECT_EQ(view->updates, steps);
        if (steps == 1) {
            // The text passes through a float on its way to the setter, so the expected value does
            // too; 1.00001 taken as a double would not match.
            EXPECT_DOUBLE_EQ(page->setterValues.front(), double(float(std::stod(row.text))));
            // Checked before front(), which is undefined on an empty list.
            ASSERT_FALSE(UndoDescriptions().empty());
            EXPECT_EQ(UndoDescriptions().front(), kRadiusUndoText);
        }
        // The page hears nothing of its own edit.
        EXPECT_TRUE(page->heard.empty());
    }
}

TEST_F(ProtocolTest, EnterAppliesTheValueAndSelectsTheWholeText) {
    // The commit on Enter is followed by a loss of focus, the other way to commit, to show that
    // the same value isn't committed twice.
    Reset();
    const int stepsBefore = UndoStepCount();
    auto* edit = page->Edit();
    TypeInto(edit, "1.5");
    PressEnter();
    EXPECT_EQ(page->returns, 1);
    EXPECT_EQ(UndoStepCount() - stepsBefore, 1);
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.5);
    EXPECT_EQ(wxWindow::FindFocus(), edit);
    EXPECT_EQ(edit->GetStringSelection(), edit->GetValue());
    // The text stays as it was typed; it isn't rewritten as 1.50, the form a spin drag leaves.
    EXPECT_EQ(edit->GetValue(), "1.5");
    EXPECT_TRUE(page->IsShown());
    // Leaving the edit now commits nothing more.
    LeaveEdit();
    EXPECT_EQ(UndoStepCount() - stepsBefore, 1);
}

TEST_F(ProtocolTest, ASpinDragIsOneUndoStepThatTheMenusUndo) {
    Reset();
    const int stepsBefore = UndoStepCount();
    ASSERT_EQ(page->Spin()->GetPos(), 100);
    // 52 pixels up: the first move stays in the seam band, where the drag starts.
    DragSpin(page->SpinWindow(), -52, 20);
    // Of the 52 pixels 50 count, one position each: 100 + 50 is 150, and 150 / 100 is the radius
    // 1.5.
    EXPECT_EQ(page->Spin()->GetPos(), 150);
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.5);
    EXPECT_EQ(UndoStepCount() - stepsBefore, 1);
    EXPECT_EQ(UndoDescriptions().front(), kRadiusUndoText);
    // The radius follows the pointer during the drag, so the setter runs several times, yet all
    // the calls share the single undo step checked above.
    EXPECT_GE(page->setterValues.size(), 2u);
    EXPECT_EQ(page->Edit()->GetValue(), "1.50");
    EXPECT_TRUE(page->heard.empty());
    // Undone as the menu sends it: the page hears the change and shows the radius again.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    PumpUntilIdle();
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.0);
    // Undoing takes the step off the list again, back to the count before the drag.
    EXPECT_EQ(UndoStepCount(), stepsBefore);
    // The page is deaf only to its own edits. An undo reaches it as a change from outside, and
    // that is how the edit and the spin get back to 1.00 and 100.
    EXPECT_FALSE(page->heard.empty());
    EXPECT_EQ(page->Edit()->GetValue(), "1.00");
    EXPECT_EQ(page->Spin()->GetPos(), 100);
}

TEST_F(ProtocolTest, ThePageHearsOtherEditsAndDropsStaleNotifiers) {
    Reset();
    // The same setter called elsewhere.
    UndoManager::BeginStep("elsewhere");
    // The setter is called directly, not through the page's commit, so nothing keeps the
    // notification from the page.
    sphere->SetRadius(3.25);
    UndoManager::EndStep();
    // One call gives one notification; the size is asserted first because front() needs an
    // element.
    ASSERT_EQ(page->heard.size(), 1u);
    EXPECT_EQ(page->heard.front(), int(CSphereObject::changeRadius));
    EXPECT_EQ(page->Edit()->GetValue(), "3.25");
    EXPECT_EQ(page->Spin()->GetPos(), 325);
    // Another object still holding the page's listener loses it on its next notification.
    CountingSphere* other = AddSphere(Document()->GetScene(), 2.0);
    // The page shows the first sphere, so this registration is the stale kind.
    other->AddChangeListener(page);
    {
        KTUndoSuppressor suppress;
        other->SetRadius(4.0);
    }
    // Still only the change from the first sphere: the notification from the other one is dropped
    // and not recorded.
    EXPECT_EQ(page->heard.size(), 1u);
    // False means there was nothing left to remove, because the notification itself had already
    // ended the registration.
    EXPECT_FALSE(other->RemoveChangeListener(page));
    EXPECT_EQ(page->Edit()->GetValue(), "3.25");
}

TEST_F(ProtocolTest, EachVariantHasItsChangeTestAndFollowUps) {
    struct Row {
        const char* what;
        KTValueVariant variant;
        double value;
        bool step;
        double set;     // the setter's value
        bool followUps; // rebuild, bounds, the document's notification
        // Defaulted, so that only the angle row has to name it.
        bool rotation = false; // bounds and the views' refresh after a rotation, no rebuild
    };
    // The same 5e-6 is no change for the plain float but a step for the fine one, whose limit lies
    // between 5e-11 and 5e-6. A whole number loses its fraction before the setter, 2.7 becoming 2.
    // Whole numbers and angles commit even the value 1.0 that the sphere already has.
    const Row rows[] = {
        {"float, within the tolerance", KTValueVariant::kFloat, 1.0 + 5e-6, false, 0, false},
        {"float, past it", KTValueVariant::kFloat, 1.0 + 2e-5, true, 1.0 + 2e-5, true},
        {"fine, within its tolerance", KTValueVariant::kFineFloat, 1.0 + 5e-11, false, 0, false},
        {"fine, past it: the notification refreshes", KTValueVariant::kFineFloat, 1.0 + 5e-6, true,
         1.0 + 5e-6, false},
        {"whole number: truncated", KTValueVariant::kWholeNumber, 2.7, true, 2.0, true},
        {"whole number: no change test", KTValueVariant::kWholeNumber, 1.0, true, 1.0, true},
        {"angle: no change test", KTValueVariant::kAngle, 1.0, true, 1.0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        const int stepsBefore = UndoStepCount();
        // A copy of the page's own edit with only the variant replaced, so the setter and the undo
        // text stay the same in each row.
        KTValueEdit value = page->Value();
        value.variant = row.variant;
        // The result tells whether a step was made, and must agree with the undo count below.
        EXPECT_EQ(ApplyEditedValue(value, page->Context(), row.value), row.step);
        EXPECT_EQ(UndoStepCount() - stepsBefore, row.step ? 1 : 0);
        ASSERT_EQ(page->setterValues.size(), row.step ? 1u : 0u);
        if (row.step) {
            EXPECT_DOUBLE_EQ(page->setterValues.front(), row.set);
        }
        // Only the value variants with follow-ups rebuild the object; a rotation updates the
        // bounds and the views but leaves the geometry as it is.
        EXPECT_EQ(sphere->rebuilds, row.followUps && !row.rotation ? 1 : 0);
        EXPECT_EQ(view->probes, std::vector<int>(row.followUps ? 1 : 0, 1));
        EXPECT_TRUE(page->heard.empty());
    }
}

TEST_F(ProtocolTest, ButtonStatesCommitOnlyWhatDiffers) {
    Reset();
    const int stepsBefore = UndoStepCount();
    int sets = 0;
    const KTPageEditContext context = page->Context();
    // The third argument says whether the state differs. With false the setter isn't called and no
    // step is made.
    EXPECT_FALSE(CommitStateChange(kRadiusUndoId, context, false, [&] { ++sets; }));
    EXPECT_TRUE(CommitStateChange(kRadiusUndoId, context, true, [&] {
        ++sets;
        sphere->SetRadius(1.75);
    }));
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(UndoStepCount() - stepsBefore, 1);
    // Unlike a value edit, a state change doesn't rebuild the object, but it still updates the
    // bounds once before the views are told.
    EXPECT_EQ(sphere->rebuilds, 0);
    EXPECT_EQ(view->probes, std::vector<int>{1});
    EXPECT_EQ(view->updates, 1);
    // While the page fills its controls, nothing commits.
    KTPageEditContext filling = context;
    // Only the copy carries the flag. It wins over a state that differs, and the value commit
    // obeys it too.
    filling.pageState |= C3DObjectPropertyPage::kStateFilling;
    EXPECT_FALSE(CommitStateChange(kRadiusUndoId, filling, true, [&] { ++sets; }));
    EXPECT_FALSE(CommitValueEdit(page->Value(), filling));
    // Still the one call from before, so the refused commits never reached their setter.
    EXPECT_EQ(sets, 1);
}

} // namespace
