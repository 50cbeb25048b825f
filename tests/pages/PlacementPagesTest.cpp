// The position, rotation and scale pages through their real controls: typed values and spin drags as
// single steps, the rotation's differences, the position modes, the lock, and refreshes from elsewhere.

#include "pages/CPositionSettingsPage.h"
#include "pages/CRotationSettingsPage.h"
#include "pages/CScaleSettingsPage.h"

#include "foundation/UndoManager.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTTextButtons.h"
#include "scene/CTransform.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;

namespace {

// Drives the position, rotation and scale pages through their controls and compares the sphere's
// transform, the texts and spins, and the undo step count after an action. SetUp puts one sphere
// in the scene; AddPlacement makes a page and hangs its listener on the sphere's transform, so an
// undo or a move made elsewhere comes back to the controls. Starting states that must not count as
// steps are set under a KTUndoSuppressor before the page is made. Step counts are compared as
// differences, so steps recorded earlier do not matter.
class PlacementPagesTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the sphere would be added to a document that may not exist.
        if (HasFatalFailure())
            return;
        sphere = AddSphere(Document()->GetScene(), 1.0);
    }
    // The page bound to the sphere as the edit bar binds transform pages: its listener on the transform.
    template <class P> P* AddPlacement() {
        P* page = Add<P>(sphere);
        // The page is to hear the transform instead of the sphere, so the listener is taken off
        // the sphere before it is put on the transform.
        sphere->RemoveChangeListener(page);
        Listen(sphere->GetTransform(), page);
        return page;
    }
    CountingSphere* sphere = nullptr;
};

TEST_F(PlacementPagesTest, PositionEditsMoveTheOriginAndShowThePivot) {
    auto* page = AddPlacement<CPositionSettingsPage>();
    EXPECT_EQ(TextOf(page, 1769), "0.00");
    int before = UndoStepCount();
    Type(page, 1769, "2.5");
    EXPECT_DOUBLE_EQ(sphere->GetWorldOrigin().x, 2.5);
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(CPositionSettingsPage::kStepId));
    // The spin counts hundredths: 2.5 typed in the edit becomes 250.
    EXPECT_EQ(SpinAt(page, 1771), 250);
    char pivot[32];
    // Formatted with two decimals like the page's own fields, so the pivot can be compared as
    // text.
    std::snprintf(pivot, sizeof pivot, "%.2f", sphere->GetWorldPivot().x);
    EXPECT_EQ(TextOf(page, 1732), pivot);
    // The value it has already: no step.
    Type(page, 1769, "2.5");
    // Still measured from the count taken before the first edit, so a difference of 1 means the
    // second entry added nothing.
    EXPECT_EQ(UndoStepCount() - before, 1);
    // Undone through the menu, the page hears the transform.
    Undo();
    EXPECT_DOUBLE_EQ(sphere->GetWorldOrigin().x, 0.0);
    // Nothing calls the page here: text and spin can only return to zero through the listener on
    // the transform.
    EXPECT_EQ(TextOf(page, 1769), "0.00");
    EXPECT_EQ(SpinAt(page, 1771), 0);

    // A move made elsewhere (as a view makes it) is shown too.
    sphere->SetWorldOrigin(CVector(1.25, -3.0, 4.5));
    PumpUntilIdle();
    EXPECT_EQ(TextOf(page, 1769), "1.25");
    EXPECT_EQ(TextOf(page, 1770), "-3.00");
    EXPECT_EQ(TextOf(page, 1773), "4.50");

    // Texts that are no number change nothing.
    for (const std::string& text : UnreadableTexts()) {
        SCOPED_TRACE(text.substr(0, 10));
        before = UndoStepCount();
        // A new counter and a new step count for every text, so one beep and no step must hold for
        // that text alone and not for the sum.
        guitest::BeepCounter beeps;
        // Pasted, because a typed letter is refused by the edit itself, as the end of this test
        // checks, and would not get as far as being read as a number.
        Paste(page, 1769, text);
        EXPECT_DOUBLE_EQ(sphere->GetWorldOrigin().x, 1.25);
        EXPECT_EQ(UndoStepCount(), before);
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(TextOf(page, 1769), "1.25");
    }
    guitest::BeepCounter beeps;
    TypeInto(Edit(page, 1769), "q");
    EXPECT_EQ(beeps.Count(), 1) << "letters are refused";
}

TEST_F(PlacementPagesTest, APositionSpinDragIsOneStep) {
    auto* page = AddPlacement<CPositionSettingsPage>();
    const int before = UndoStepCount();
    DragSpin(page->FindWindow(1772), -52, 20);
    // 50 hundredths, so y must be 0.50 in the object and in the text.
    EXPECT_EQ(SpinAt(page, 1772), 50);
    EXPECT_NEAR(sphere->GetWorldOrigin().y, 0.5, 1e-6);
    EXPECT_EQ(TextOf(page, 1770), "0.50");
    // The drag passes through many values, yet they must be gathered in one step that a single
    // undo takes back.
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(CPositionSettingsPage::kStepId));
}

TEST_F(PlacementPagesTest, ModeButtonsSetTheFlagsDirectly) {
    auto* page = AddPlacement<CPositionSettingsPage>();
    EXPECT_EQ(page->ModeButton(2)->GetCheck(), 1) << "neither flag: the third button";
    // Masks out the two mode bits, so other flags of the object cannot disturb the comparisons.
    const uint32_t both = C3DObject::kPivotMovesInside | C3DObject::kOriginMovesAlone;
    const int before = UndoStepCount();
    ClickCentre(page, 1131);
    EXPECT_EQ(sphere->GetObjectFlags() & both, both);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->ModeButton(i)->GetCheck(), i == 3 ? 1 : 0) << i;
    // The mode is a flag set outside the undo record, so the click leaves the count as it was.
    EXPECT_EQ(UndoStepCount(), before);
    // On the screen the checked button is sunken (dark frame at its top-left corner, light at the
    // bottom-right) and the others raised.
    sphere->SetWorldOrigin(CVector(1.25, -2.5, 0.75));
    // Called directly so that the picture and the texts checked below hold the new origin.
    page->UpdateControls();
    SavePagePicture(page, "position-page.png");
    const wxColour dark = SysColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour light = SysColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    // With equal colours the corner checks could not tell a sunken button from a raised one.
    ASSERT_NE(dark, light);
    auto corner = [](const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const wxImage button = guitest::ScreenShot(page->FindWindow(CPositionSettingsPage::kModeButtonIds[i]));
        const int w = button.GetWidth();
        const int h = button.GetHeight();
        EXPECT_EQ(corner(button, 0, 0), i == 3 ? dark : light);
        EXPECT_EQ(corner(button, w - 1, h - 1), i == 3 ? light : dark);
    }
    EXPECT_EQ(TextOf(page, 1769), "1.25");
    EXPECT_EQ(TextOf(page, 1770), "-2.50");
    EXPECT_EQ(TextOf(page, 1773), "0.75");

    ClickCentre(page, 1128);
    // Going from both flags to one: the click must clear kOriginMovesAlone as well as keep
    // kPivotMovesInside, so the masked value is compared whole.
    EXPECT_EQ(sphere->GetObjectFlags() & both, C3DObject::kPivotMovesInside);
    EXPECT_EQ(page->ModeButton(3)->GetCheck(), 0);
}

TEST_F(PlacementPagesTest, TypedAnglesRotateByTheDifference) {
    {
        KTUndoSuppressor suppress;
        // The suppressor ends with this block; the 30 degrees leave no step, while the edits below
        // are recorded again.
        sphere->RotateAboutLocalAxis(30.0, CVector(1, 0, 0));
    }
    auto* page = AddPlacement<CRotationSettingsPage>();
    EXPECT_EQ(TextOf(page, 1891), "30.0");
    EXPECT_EQ(SpinAt(page, 1894), 30);
    // The typed angle is the one to reach, not the amount to turn: from 30 the page has to rotate
    // by 90 - 30 = 60 degrees.
    EXPECT_EQ(Commit(page, 1891, "90"), 1);
    EXPECT_EQ(NewestStep(), ResourceText(CRotationSettingsPage::kEditStepId));
    // A quarter turn about x: y goes to z, x stays.
    const CVector y = sphere->RotateByOwnRotation(CVector(0, 1, 0));
    const CVector x = sphere->RotateByOwnRotation(CVector(1, 0, 0));
    EXPECT_NEAR(y.y, std::cos(M_PI / 2), 1e-6);
    // Only the size of z is compared, which leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(y.z), 1.0, 1e-6);
    EXPECT_NEAR(x.x, 1.0, 1e-9);
    EXPECT_EQ(TextOf(page, 1891), "90.0");
    EXPECT_EQ(SpinAt(page, 1894), 90);
    SavePagePicture(page, "rotation-page.png");

    // Leaving it unchanged rotates by 0, in a step of its own.
    EXPECT_EQ(Commit(page, 1891, "90"), 1);
    EXPECT_NEAR(sphere->GetRotationAngles().x, 90.0, 1e-6);

    // Undone through the menu (the two steps of leaving, then the quarter turn's).
    while (NewestStep() == ResourceText(CRotationSettingsPage::kEditStepId) &&
           std::fabs(sphere->GetRotationAngles().x - 30.0) > 1e-6)
        Undo();
    // The loop also ends when the newest step is no longer an edit step, so this check proves that
    // it stopped because 30 degrees were back.
    EXPECT_NEAR(sphere->GetRotationAngles().x, 30.0, 1e-6);
    EXPECT_EQ(TextOf(page, 1891), "30.0");
}

TEST_F(PlacementPagesTest, TinyAnglesShowAsZeroAndOneArrowClickIsOneDegree) {
    {
        KTUndoSuppressor suppress;
        sphere->RotateAboutLocalAxis(0.0004, CVector(0, 1, 0));
    }
    auto* page = AddPlacement<CRotationSettingsPage>();
    EXPECT_EQ(TextOf(page, 1892), "0.0");
    // The small turn about y may leave z not exactly 0, so the click is measured as a difference
    // from this value.
    const double start = sphere->GetRotationAngles().z;
    const int before = UndoStepCount();
    ClickSpin(page, 1896, true);
    EXPECT_NEAR(sphere->GetRotationAngles().z - start, 1.0, 1e-6);
    EXPECT_EQ(SpinAt(page, 1896), 1);
    EXPECT_EQ(TextOf(page, 1893), "1.0");
    EXPECT_EQ(UndoStepCount() - before, 1);
    // An arrow click is recorded under the drag's step name, not under the one for typed angles.
    EXPECT_EQ(NewestStep(), ResourceText(CRotationSettingsPage::kDragStepId));
}

TEST_F(PlacementPagesTest, AxesButtonsAndReset) {
    auto* page = AddPlacement<CRotationSettingsPage>();
    EXPECT_EQ(page->AxesButton(false)->GetCheck(), 1);
    int before = UndoStepCount();
    ClickCentre(page, CRotationSettingsPage::kWorldButton);
    EXPECT_NE(sphere->GetObjectFlags() & CRotationSettingsPage::kWorldAxes, 0u);
    EXPECT_EQ(page->AxesButton(true)->GetCheck(), 1);
    EXPECT_EQ(page->AxesButton(false)->GetCheck(), 0);
    EXPECT_EQ(UndoStepCount(), before) << "the flag records nothing: the step is dropped";
    Commit(page, 1892, "45");
    // With the world axes chosen the typed 45 must show up in the world angles, not merely in the
    // object's own.
    EXPECT_NEAR(sphere->GetWorldRotationAngles().y, 45.0, 1e-4);
    // Taken again because the typed angle has changed the count since.
    before = UndoStepCount();
    ClickCentre(page, CRotationSettingsPage::kResetButton);
    EXPECT_NEAR(sphere->GetRotationAngles().y, 0.0, 1e-9);
    EXPECT_EQ(TextOf(page, 1892), "0.0");
    EXPECT_EQ(UndoStepCount() - before, 1);
    EXPECT_EQ(NewestStep(), ResourceText(CRotationSettingsPage::kEditStepId));
}

TEST_F(PlacementPagesTest, ScaleAndFourthVector) {
    auto* page = AddPlacement<CScaleSettingsPage>();
    EXPECT_EQ(TextOf(page, 1741), "1.00");
    EXPECT_EQ(Commit(page, 1743, "2.5"), 1);
    EXPECT_DOUBLE_EQ(sphere->GetScale().y, 2.5);
    EXPECT_EQ(NewestStep(), ResourceText(CScaleSettingsPage::kStepId));
    Type(page, 1754, "0.5");
    EXPECT_DOUBLE_EQ(sphere->GetFourthVector().z, 0.5);
    SavePagePicture(page, "scale-page.png");
    // Takes back the newest step only, which is the fourth vector's; the scale typed earlier is
    // not part of it.
    Undo();
    EXPECT_DOUBLE_EQ(sphere->GetFourthVector().z, 0.0);
    EXPECT_EQ(TextOf(page, 1754), "0.00");
    EXPECT_EQ(SpinAt(page, 1755), 0);
}

TEST_F(PlacementPagesTest, ALockedObjectShowsThePagesDisabled) {
    {
        KTUndoSuppressor suppress;
        // Locked before the pages are made, so they have to come up disabled from their first
        // filling.
        sphere->SetLocked(true);
    }
    auto* position = AddPlacement<CPositionSettingsPage>();
    auto* rotation = AddPlacement<CRotationSettingsPage>();
    auto* scale = AddPlacement<CScaleSettingsPage>();
    for (CPropertyListPage* page : {static_cast<CPropertyListPage*>(position),
                                    static_cast<CPropertyListPage*>(rotation), static_cast<CPropertyListPage*>(scale)}) {
        Bar()->SetActivePage(Bar()->GetPageIndex(page));
        PumpUntilIdle();
        // The controls must exist before the children are walked: a page without children would
        // pass the inner loop with nothing checked.
        page->EnsureCreated();
        for (wxWindow* child : page->GetChildren()) {
            if (dynamic_cast<wxTextCtrl*>(child) != nullptr) {
                EXPECT_FALSE(child->IsEnabled()) << page->GetTemplateId() << " " << child->GetId();
            }
        }
    }
}

} // namespace
