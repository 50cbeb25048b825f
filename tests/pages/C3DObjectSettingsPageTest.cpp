// The general object page through its real controls: renames, the array counts and spacings of a
// clone, the index of refraction, make array, the flag boxes and the texts that change nothing.

#include "pages/C3DObjectSettingsPage.h"

#include "foundation/UndoManager.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/KTCloneObject.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;
using Page = C3DObjectSettingsPage;

namespace {

// Drives the page with real pasting, typing, clicks and keys, then compares the object's stored
// value, the text and spin shown, and the number of undo steps added. SetUp binds the page to a
// plain sphere; MakeClone moves it to an array clone, because on the sphere a typed count stores
// nothing. The renames that prepare a case run under a KTUndoSuppressor, so the step counts show
// the page's work alone. Undo then checks the way back, from the object through its notification
// to the controls.
class ObjectSettingsPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure is
        // asked for here before the document is used.
        if (HasFatalFailure())
            return;
        sphere = AddSphere(Document()->GetScene(), 1.0);
        other = AddSphere(Document()->GetScene(), 1.0);
        {
            // These names leave no undo steps. Name and description start out equal, and the
            // rename test expects the description to take a new name too.
            KTUndoSuppressor suppress;
            sphere->SetName("Ball");
            sphere->SetDescription("Ball");
            other->SetName("Other");
            other->SetDescription("Other");
        }
        page = Add<Page>(sphere);
        ASSERT_TRUE(page->AreControlsCreated());
    }
    // A clone of the sphere with array settings, made as the make-array button makes it, bound to the page.
    KTCloneObject* MakeClone(double spacingX) {
        // The document duplicates its selection, so the sphere has to be selected first.
        Document()->SelectObject(sphere);
        auto* settings = new KTCloneArraySettings;
        settings->countX = 1;
        settings->spacingX = spacingX;
        // The cast gives null when no clone came back; the page then stays bound to the sphere,
        // and the caller has to assert the result.
        auto* clone = dynamic_cast<KTCloneObject*>(Document()->DuplicateAsClone(settings, true));
        if (clone != nullptr) {
            // The page moves over whole: it stops hearing the sphere, is bound to the clone and
            // then listens to it. Left on the sphere, it would miss what an undo does to the
            // clone.
            sphere->RemoveChangeListener(page);
            BindPage(page, clone);
            Listen(clone, page);
        }
        return clone;
    }

    CountingSphere* sphere = nullptr;
    CountingSphere* other = nullptr;
    Page* page = nullptr;
};

// Each row starts again from Ball, so the rows do not depend on each other, and the last one
// leaves the step that Undo takes back below the loop.
TEST_F(ObjectSettingsPageTest, RenamesTakeFreeNamesWhole) {
    struct Row {
        const char* what;
        std::string typed;
        int steps;
        std::string name;  // the sphere's name after
        std::string shown; // the edit after
        bool box;          // message 10102
    };
    const std::string longName(10000, 'n');
    const Row rows[] = {
        {"an empty name changes nothing", "", 0, "Ball", "", false},
        {"another object's name is refused", "Other", 0, "Ball", "Ball", true},
        {"the same name makes no step", "Ball", 0, "Ball", "Ball", false},
        {"a free name", "Crate", 1, "Crate", "Crate", false},
        {"ten thousand characters are kept whole", longName, 1, longName, longName, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            KTUndoSuppressor suppress;
            sphere->SetName("Ball");
            sphere->SetDescription("Ball");
        }
        // The row before may have left another text in the edit, as the empty name does, so it is
        // refilled before the baseline is taken.
        page->UpdateControls();
        const int before = UndoStepCount();
        guitest::MessageBoxScript boxes;
        // The answer is queued before the paste, because the box opens while the pasted name is
        // being handled.
        if (row.box)
            boxes.Expect(ResourceText(10102), platform::kMessageIconInformation, platform::kAnswerOk);
        Paste(page, Page::kNameEdit, row.typed);
        EXPECT_EQ(UndoStepCount() - before, row.steps);
        EXPECT_EQ(std::string(sphere->GetName().GetString()), row.name);
        EXPECT_EQ(TextOf(page, Page::kNameEdit), row.shown);
        EXPECT_EQ(boxes.Shown().size(), row.box ? 1u : 0u);
        // Only a row that renamed something has a step to look at; after the others the newest
        // step is an older one.
        if (row.steps == 1) {
            EXPECT_EQ(NewestStep(), ResourceText(Page::kRenameStepId));
            EXPECT_EQ(std::string(sphere->GetDescription().GetString()), row.name);
        }
    }
    // Undone through the menu, the page hears the old name.
    Undo();
    EXPECT_EQ(std::string(sphere->GetName().GetString()), "Ball");
    EXPECT_EQ(TextOf(page, Page::kNameEdit), "Ball");
}

TEST_F(ObjectSettingsPageTest, CountsOfAPlainObjectTakeTypingAndChangeNothing) {
    // The spin follows the typed 3, yet no step is recorded, since there is no clone behind the
    // page to store a count in.
    EXPECT_EQ(Commit(page, Page::kCountXEdit, "3"), 0);
    EXPECT_EQ(TextOf(page, Page::kCountXEdit), "3");
    EXPECT_EQ(SpinAt(page, Page::kCountXSpin), 3);
    guitest::BeepCounter beeps;
    TypeInto(Edit(page, Page::kCountYEdit), "x");
    EXPECT_EQ(beeps.Count(), 1) << "letters are refused";
    EXPECT_EQ(TextOf(page, Page::kCountYEdit), "");
}

TEST_F(ObjectSettingsPageTest, ArrayCountsAndSpacingsOfAClone) {
    KTCloneObject* clone = MakeClone(5.25);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetArraySettings(), nullptr);
    // The spin holds hundredths of the spacing, so 5.25 stands at 525.
    EXPECT_EQ(SpinAt(page, Page::kSpacingXSpin), 525);
    EXPECT_EQ(TextOf(page, Page::kSpacingXEdit), "5.25");
    EXPECT_TRUE(page->FindWindow(Page::kBuildArrayButton)->IsEnabled());
    EXPECT_EQ(std::string(page->FindWindow(Page::kMakeArrayButton)->GetLabel().utf8_str()), ResourceText(8929));
    SavePagePicture(page, "object-page-clone.png");

    EXPECT_EQ(Commit(page, Page::kCountXEdit, "2.7"), 1);
    // A count is cut to a whole number, not rounded: 2.7 is stored as 2.
    EXPECT_EQ(clone->GetArraySettings()->countX, 2);
    EXPECT_EQ(SpinAt(page, Page::kCountXSpin), 2);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kCountStepId));
    // The same count again is another step: counts have no change test.
    EXPECT_EQ(Commit(page, Page::kCountXEdit, "2"), 1);

    // Spacings have none either.
    EXPECT_EQ(Commit(page, Page::kSpacingXEdit, "5.25"), 1);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kSpacingStepId));
    EXPECT_EQ(Commit(page, Page::kSpacingXEdit, "-3.5"), 1);
    // The typed spacing goes through a float, hence the comparison with a float widened to double.
    EXPECT_DOUBLE_EQ(clone->GetArraySettings()->spacingX, double(-3.5f));

    // Undone through the menu (parking left spacing y: its step first), the page hears the spacing.
    Undo();
    // The first undo took back the step of the y spacing; this one takes back the -3.5, which
    // brings 5.25 again.
    Undo();
    EXPECT_DOUBLE_EQ(clone->GetArraySettings()->spacingX, double(5.25f));
    EXPECT_EQ(TextOf(page, Page::kSpacingXEdit), "5.25");
    EXPECT_EQ(SpinAt(page, Page::kSpacingXSpin), 525);

    // A grid past 100 000 places is refused: the stored count stays, shown with the clone's reason.
    Commit(page, Page::kCountXEdit, "1000");
    // The refusal below fits counts that leave out the original: 1001 x 51 x 1 is 51051 places and
    // is taken, while a z count of 1 would make 1001 x 51 x 2, that is 102102.
    ASSERT_EQ(clone->GetArraySettings()->countX, 1000);
    Commit(page, Page::kCountYEdit, "50");
    ASSERT_EQ(clone->GetArraySettings()->countY, 50);
    const int storedY = clone->GetArraySettings()->countY;
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(KTCloneObject::GetArrayTooLargeText().GetString(), platform::kMessageIconInformation,
                     platform::kAnswerOk);
        EXPECT_EQ(Commit(page, Page::kCountZEdit, "1"), 0);
        EXPECT_EQ(boxes.Shown().size(), 1u);
    }
    EXPECT_EQ(clone->GetArraySettings()->countZ, 0);
    EXPECT_EQ(clone->GetArraySettings()->countY, storedY);
    EXPECT_EQ(TextOf(page, Page::kCountZEdit), "0");
    EXPECT_EQ(SpinAt(page, Page::kCountZSpin), 0);
}

TEST_F(ObjectSettingsPageTest, EnterAppliesTheIndexOfRefractionAndItsNotificationMovesTheSpin) {
    Listen(sphere, page);
    EXPECT_EQ(TextOf(page, Page::kRefractionEdit), "1.035");
    // The edit shows three decimals and the spin holds thousandths, so 1.035 stands at 1035.
    EXPECT_EQ(SpinAt(page, Page::kRefractionSpin), 1035);
    const int before = UndoStepCount();
    TypeInto(Edit(page, Page::kRefractionEdit), "1.2");
    PressEnter();
    // 1.2 has no exact float, so the stored value matches 1.2f widened to double and would fail
    // against the literal 1.2.
    EXPECT_DOUBLE_EQ(sphere->GetRefractionIndex(), double(1.2f));
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kRefractionStepId));
    wxTextCtrl* edit = Edit(page, Page::kRefractionEdit);
    EXPECT_EQ(edit->GetStringSelection(), edit->GetValue());
    EXPECT_EQ(edit->GetValue(), "1.200");
    EXPECT_EQ(SpinAt(page, Page::kRefractionSpin), 1200);
    // Within 1e-10 nothing is recorded.
    LeaveEdit();
    // Leaving commits 1.200 once more, which reads as the same float, so the step of Enter stays
    // the only one.
    EXPECT_EQ(UndoStepCount() - before, 1);
}

TEST_F(ObjectSettingsPageTest, UnreadableTextChangesNothing) {
    const int ids[] = {Page::kRefractionEdit, Page::kCountXEdit};
    for (int id : ids) {
        for (const std::string& text : UnreadableTexts()) {
            SCOPED_TRACE(std::to_string(id) + ": " + text.substr(0, 10));
            page->UpdateControls();
            const int before = UndoStepCount();
            const std::string shown = TextOf(page, id);
            guitest::BeepCounter beeps;
            Paste(page, id, text);
            // The untouched index is the double 1.035; a value that had gone through the float of
            // a commit would no longer match.
            EXPECT_DOUBLE_EQ(sphere->GetRefractionIndex(), 1.035);
            EXPECT_EQ(UndoStepCount(), before);
            // The count edit of a plain sphere takes typing without storing it, so the beep and
            // the restored text are checked for the refraction edit alone.
            if (id == Page::kRefractionEdit) {
                EXPECT_EQ(beeps.Count(), 1);
                EXPECT_EQ(TextOf(page, id), shown);
            }
        }
    }
}

// The typed counts and spacings wait in the edits until the button reads them. The baseline is
// taken after the typing, so the one step is the array's own.
TEST_F(ObjectSettingsPageTest, MakeArrayHandsTheSixEditsToTheDocument) {
    Document()->SelectObject(sphere);
    Type(page, Page::kCountXEdit, "2");
    Type(page, Page::kCountYEdit, "3.9");
    Type(page, Page::kCountZEdit, "0");
    Type(page, 2298, "1.5");
    Type(page, 2300, "-2");
    Type(page, 2302, "0.25");
    const int before = UndoStepCount();
    ClickCentre(page, Page::kMakeArrayButton);
    // The new clone becomes the document's selection, which is how the test gets hold of it.
    auto* clone = dynamic_cast<KTCloneObject*>(Document()->GetSelectedObject());
    ASSERT_NE(clone, nullptr);
    const KTCloneArraySettings* settings = clone->GetArraySettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->countX, 2);
    EXPECT_EQ(settings->countY, 3);
    EXPECT_EQ(settings->countZ, 0);
    EXPECT_DOUBLE_EQ(settings->spacingX, 1.5);
    EXPECT_DOUBLE_EQ(settings->spacingY, -2.0);
    EXPECT_DOUBLE_EQ(settings->spacingZ, 0.25);
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(6149));
}

TEST_F(ObjectSettingsPageTest, FlagBoxesAreOneStepEach) {
    Listen(sphere, page);
    int before = UndoStepCount();
    ClickBox(page, Page::kHiddenBox);
    EXPECT_TRUE(sphere->IsHidden());
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kHiddenStepId));
    ClickBox(page, Page::kLockedBox);
    EXPECT_TRUE(sphere->IsLocked());
    EXPECT_EQ(NewestStep(), ResourceText(Page::kLockedStepId));
    // The undos run backwards, first the lock and then the hiding, and each box has to follow its
    // flag although nobody clicked it.
    Undo();
    EXPECT_FALSE(sphere->IsLocked());
    EXPECT_FALSE(Box(page, Page::kLockedBox)->GetValue());
    Undo();
    EXPECT_FALSE(sphere->IsHidden());
    EXPECT_FALSE(Box(page, Page::kHiddenBox)->GetValue());
}

} // namespace
