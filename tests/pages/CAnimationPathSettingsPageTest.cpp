// The animation path page through its real controls: the picked key's point with its own tolerance,
// spin drags as one step, the tangent mode, following the path with its up axis, and the states of a
// page without a picked key or with a locked object.

#include "pages/CAnimationPathSettingsPage.h"

#include "foundation/UndoManager.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CTransform.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;
using Page = CAnimationPathSettingsPage;

namespace {

// Moves the first of two keys on a sphere's path and reads the result from the path and from the
// controls. SetUp places the keys at times 0 and 10 with x at 0 and 1 and sets the time to 0, so
// GetWorldPathPoint gives the first key's own point. AddPathPage then decides whether that key is
// picked and makes the page listen to the transform, through which the path is reached, instead of
// the sphere.
class PathPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        if (HasFatalFailure())
            return;
        sphere = AddSphere(Document()->GetScene(), 1.0);
        {
            // Undo is enabled on the keys for the edits the page makes later; building the path
            // itself leaves no steps.
            KTUndoSuppressor suppress;
            CBezierTranslationKeyFrameList& path = *sphere->GetTransform()->pathKeys;
            for (double t : {0.0, 10.0}) {
                auto* key = new CBezierTranslationKeyFrame;
                key->EnableUndo();
                key->SetStartAndEnd(t, t);
                key->SetPosition(CVector(t / 10.0, 0.0, 0.0));
                path.InsertSorted(key);
            }
            // The axis is stored while following is still off; the page shows it only once
            // following is switched on.
            path.SetUpAxis(2);
            sphere->SetTime(0.0);
        }
    }
    Page* AddPathPage(bool picked) {
        // Index 0 picks the first key, the other value leaves none picked. The choice comes before
        // UpdateFromObject, which fills the controls from it.
        sphere->SelectPathKeys(picked ? 0u : 0xFFFF0000u);
        auto* page = Add<Page>(sphere);
        sphere->RemoveChangeListener(page);
        Listen(sphere->GetTransform(), page);
        page->UpdateFromObject();
        return page;
    }
    wxChoice* UpAxis(Page* page) { return dynamic_cast<wxChoice*>(page->FindWindow(Page::kUpAxisCombo)); }
    CBezierTranslationKeyFrameList& Path() { return *sphere->GetTransform()->pathKeys; }

    CountingSphere* sphere = nullptr;
};

// Edit 1950 and spin 1955 hold the point's x, edit 1949 and spin 1956 its y. The spins hold
// hundredths, so 2.5 stands at 250.
TEST_F(PathPageTest, ThePickedPointChangesBeyondItsTolerance) {
    Page* page = AddPathPage(true);
    ASSERT_NE(Path().GetSelectedKey(), nullptr);
    EXPECT_EQ(TextOf(page, 1950), "0.00");
    EXPECT_EQ(Commit(page, 1950, "0.0009"), 0) << "within 0.001";
    EXPECT_EQ(Commit(page, 1949, "2.5"), 1);
    EXPECT_NEAR(sphere->GetWorldPathPoint().y, 2.5, 1e-6);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kPointStepId));
    EXPECT_EQ(SpinAt(page, 1956), 250);
    SavePagePicture(page, "path-page.png");
    Undo();
    EXPECT_NEAR(sphere->GetWorldPathPoint().y, 0.0, 1e-9);
    EXPECT_EQ(TextOf(page, 1949), "0.00");
    for (const std::string& text : UnreadableTexts()) {
        SCOPED_TRACE(text.substr(0, 10));
        const int steps = UndoStepCount();
        guitest::BeepCounter beeps;
        Paste(page, 1950, text);
        Park();
        EXPECT_NEAR(sphere->GetWorldPathPoint().x, 0.0, 1e-9);
        EXPECT_EQ(UndoStepCount(), steps);
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(TextOf(page, 1950), "0.00");
    }
}

TEST_F(PathPageTest, ASpinDragIsOneStepWithThirtyTwoBitPositions) {
    Page* page = AddPathPage(true);
    const int steps = UndoStepCount();
    // Both drags in this test move two further than the positions gained, 102 for 100 and 59 for
    // 57, and a negative offset raises the position.
    DragSpin(page->FindWindow(1955), -102, 50);
    EXPECT_EQ(SpinAt(page, 1955), 100);
    EXPECT_NEAR(sphere->GetWorldPathPoint().x, 1.0, 1e-4);
    EXPECT_EQ(TextOf(page, 1950), "1.00");
    EXPECT_EQ(UndoStepCount() - steps, 1);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kPointStepId));
    // Position 57: 0.57 shown, the spin stays at 57.
    DragSpin(page->FindWindow(1956), -59, 20);
    // 0.57 * 100 comes to 56.99999999999999 in double arithmetic, so a position cut from the value
    // would fall back to 56.
    EXPECT_EQ(SpinAt(page, 1956), 57);
    EXPECT_EQ(TextOf(page, 1949), "0.57");
    // 1000 would be position 100000, so the spin stops at its upper end.
    page->SetPathX(1000.0, false);
    EXPECT_EQ(SpinAt(page, 1955), 10000) << "within the spin's range";
}

TEST_F(PathPageTest, FollowingThePathKeepsTheUpAxis) {
    Page* page = AddPathPage(true);
    EXPECT_FALSE(Box(page, Page::kFollowBox)->GetValue());
    EXPECT_FALSE(UpAxis(page)->IsEnabled());
    // Without following, the combo is blank although the path already stores axis 2.
    EXPECT_EQ(UpAxis(page)->GetSelection(), wxNOT_FOUND);
    ClickBox(page, Page::kFollowBox);
    EXPECT_TRUE(Path().IsFollowPath());
    EXPECT_TRUE(UpAxis(page)->IsEnabled());
    EXPECT_EQ(UpAxis(page)->GetSelection(), 2);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kFollowStepId));
    ClickBox(page, Page::kFollowBox);
    EXPECT_FALSE(Path().IsFollowPath());
    EXPECT_FALSE(UpAxis(page)->IsEnabled());
    EXPECT_EQ(Path().GetUpAxis(), 2);
    // The tangent mode of the picked key, one step.
    const int steps = UndoStepCount();
    // The index into kTangentIds is the tangent mode the key stores.
    ClickBox(page, Page::kTangentIds[2]);
    EXPECT_EQ(Path().GetSelectedKey()->GetTangentMode(), 2);
    EXPECT_EQ(UndoStepCount() - steps, 1);
    EXPECT_EQ(NewestStep(), ResourceText(Page::kTangentStepId));
    Undo();
    EXPECT_EQ(Path().GetSelectedKey()->GetTangentMode(), 0);
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page->FindWindow(Page::kTangentIds[0]))->GetValue());
}

TEST_F(PathPageTest, WithoutAPickedKeyOrWhenLocked) {
    Page* page = AddPathPage(false);
    for (int id : Page::kEditIds) {
        EXPECT_EQ(TextOf(page, id), "");
        EXPECT_FALSE(page->FindWindow(id)->IsEnabled());
    }
    EXPECT_FALSE(page->FindWindow(Page::kTangentIds[0])->IsEnabled());
    // Following belongs to the path and not to a key, so its box works with no key picked.
    EXPECT_TRUE(page->FindWindow(Page::kFollowBox)->IsEnabled());
    ClickBox(page, Page::kFollowBox);
    EXPECT_TRUE(UpAxis(page)->IsEnabled());

    {
        KTUndoSuppressor suppress;
        sphere->SetLocked(true);
    }
    // With a key picked, the disabled controls can no longer come from a missing key, only from
    // the lock. The values are still shown.
    sphere->SelectPathKeys(0);
    page->UpdateFromObject();
    EXPECT_EQ(TextOf(page, 1950), "0.00");
    for (wxWindow* child : page->GetChildren()) {
        // Labels without an id of their own, which wxWidgets numbers below zero, may stay enabled.
        // The rest must be off, even the up axis combo that following had just enabled.
        if (dynamic_cast<wxStaticText*>(child) == nullptr || child->GetId() > 0) {
            EXPECT_FALSE(child->IsEnabled()) << child->GetId();
        }
    }
}

} // namespace
