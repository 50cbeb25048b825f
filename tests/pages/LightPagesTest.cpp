// The light pages through their real controls: the radius and its clamp, the colour dialog, the flags,
// the spot angles, the position page with its pivot group and lock, and the shared static.

#include "pages/CLightPositionSettingsPage.h"
#include "pages/CLightSettingsPage.h"
#include "pages/CSpotLightSettingsPage.h"

#include "foundation/UndoManager.h"
#include "movie/CColor.h"
#include "pages/KTColorControls.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CTransform.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/colordlg.h>

#include <cmath>
#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;
using Settings = CLightSettingsPage;

namespace {

// Drives light property pages with simulated typing, clicks and drags, then compares the light's
// value, the control's text or spin position and the undo steps made. SetUp adds a plain light and
// a spot light to the document's scene. AddLightPage puts the edited light in a static shared by
// the pages, then creates the page, registers it as a listener and fills it. That order matters,
// because the pages take their light from the static and not from an argument.
class LightPagesTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this test the
        // code would go on with a host that was not set up.
        if (HasFatalFailure())
            return;
        // Lives to the end of SetUp, so it covers the pivot changes as well as the two new lights.
        KTUndoSuppressor suppress;
        light = Document()->GetScene()->AddNewLight(false, true, false);
        spot = dynamic_cast<CSpotLightObject*>(Document()->GetScene()->AddNewLight(true, true, false));
        // Also guards the loop below, which dereferences both pointers; a failed cast to the spot
        // type shows up here as null too.
        ASSERT_NE(light, nullptr);
        ASSERT_NE(spot, nullptr);
        // A light looks at its pivot, which its origin may not reach: the pivot is put away from it.
        for (CLightObject* each : {light, static_cast<CLightObject*>(spot)}) {
            each->SetTime(0.0);
            each->SetWorldPivot(CVector(0.0, 0.0, -10.0));
        }
    }
    // The page bound to the light as the edit bar binds it.
    template <class P> P* AddLightPage(CLightObject* bound, KTChangeObject* notifier) {
        // The notifier is separate from the bound light because pages listen to different objects:
        // the settings page to the light itself, the position page to the light's transform.
        CLightPropertyPage::SetLight(bound);
        auto* page = AddOther<P>();
        Listen(notifier, page);
        page->UpdateControls();
        PumpUntilIdle();
        return page;
    }
    CLightObject* light = nullptr;
    CSpotLightObject* spot = nullptr;
};

TEST_F(LightPagesTest, TheRadiusIsClampedAndShownBeforeItIsApplied) {
    auto* page = AddLightPage<Settings>(light, light);
    // One commit: the text typed, the radius the light must then have, the text shown afterwards,
    // the spin position in hundredths, and the undo steps made by leaving the edit.
    struct Row {
        const char* typed;
        double radius;
        const char* shown;
        int spin;
        int steps;
    };
    // The order counts. The last row repeats the value before it, so nothing changes and no step
    // is made, and it leaves the radius at 2.5, where the spin click and the undo below start.
    const Row rows[] = {
        {"12", 10.0, "10.00", 1000, 1},
        {"-3", 0.0, "0.00", 0, 1},
        {"2.5", 2.5, "2.50", 250, 1},
        {"2.5", 2.5, "2.50", 250, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(Commit(page, Settings::kRadiusEdit, row.typed), row.steps);
        EXPECT_DOUBLE_EQ(light->GetRadius(), row.radius);
        EXPECT_EQ(TextOf(page, Settings::kRadiusEdit), row.shown);
        EXPECT_EQ(SpinAt(page, Settings::kRadiusSpin), row.spin);
        if (row.steps == 1) {
            EXPECT_EQ(NewestStep(), ResourceText(Settings::kStepId));
        }
    }
    // One click up on the spin: 2.51, one step.
    const int before = UndoStepCount();
    ClickSpin(page, Settings::kRadiusSpin, true);
    EXPECT_NEAR(light->GetRadius(), 2.51, 1e-6);
    EXPECT_EQ(TextOf(page, Settings::kRadiusEdit), "2.51");
    EXPECT_EQ(UndoStepCount() - before, 1);
    // Undone through the menu: edit and spin go back.
    Undo();
    EXPECT_DOUBLE_EQ(light->GetRadius(), 2.5);
    EXPECT_EQ(TextOf(page, Settings::kRadiusEdit), "2.50");
    EXPECT_EQ(SpinAt(page, Settings::kRadiusSpin), 250);
    // Texts that are no number change nothing.
    for (const std::string& text : UnreadableTexts()) {
        // Cut to ten characters because one of the texts is 10000 digits long.
        SCOPED_TRACE(text.substr(0, 10));
        const int steps = UndoStepCount();
        // Made anew for each text, so exactly one beep is required per rejected entry.
        guitest::BeepCounter beeps;
        Paste(page, Settings::kRadiusEdit, text);
        EXPECT_DOUBLE_EQ(light->GetRadius(), 2.5);
        EXPECT_EQ(UndoStepCount(), steps);
        EXPECT_EQ(beeps.Count(), 1);
        // The edit falls back to the light's present radius instead of keeping the rejected text.
        EXPECT_EQ(TextOf(page, Settings::kRadiusEdit), "2.50");
    }
}

TEST_F(LightPagesTest, ACancelledColourDialogKeepsTheLightsColourWhole) {
    {
        KTUndoSuppressor suppress;
        // 0.3 * 255 = 76.5 and 0.55 * 255 = 140.25 lie between 8-bit steps. A colour sent through
        // the button's COLORREF and back would come out different, which the exact comparisons
        // after the cancel would catch.
        light->SetColor(CColor(0.8f, 0.3f, 0.55f, 0.25f, 0.0f));
    }
    auto* page = AddLightPage<Settings>(light, light);
    EXPECT_EQ(page->ColorButton()->GetColor(), light->GetColor().GetCOLORREF());
    // The swatch on the screen is the light's colour.
    wxWindow* button = page->FindWindow(Settings::kColorButton);
    const uint32_t expected = light->GetColor().GetCOLORREF();
    wxImage picture;
    int cx = 0;
    int cy = 0;
    // Takes a new picture on each call and leaves the centre in cx and cy, which the double-clicks
    // below reuse. A COLORREF holds red in its lowest byte, then green, then blue.
    auto swatchShown = [&] {
        picture = guitest::ScreenShot(button);
        cx = picture.GetWidth() / 2;
        cy = picture.GetHeight() / 2;
        return picture.IsOk() && picture.GetRed(cx, cy) == (expected & 0xFF) &&
               picture.GetGreen(cx, cy) == ((expected >> 8) & 0xFF) &&
               picture.GetBlue(cx, cy) == ((expected >> 16) & 0xFF);
    };
    EXPECT_TRUE(guitest::WaitFor(swatchShown, "the swatch in the light's colour"));
    SavePagePicture(page, "light-page.png");

    const CColor before = light->GetColor();
    int steps = UndoStepCount();
    {
        // The script must exist before the double-click, since a modal dialog holds up the code
        // that opened it until something answers.
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog&) {}, wxID_CANCEL);
        RestPointer();
        guitest::DoubleClick(button, wxPoint(cx, cy));
        PumpUntilIdle();
    }
    const CColor after = light->GetColor();
    EXPECT_EQ(after.m_red, before.m_red);
    EXPECT_EQ(after.m_green, before.m_green);
    EXPECT_EQ(after.m_blue, before.m_blue);
    EXPECT_FALSE(after != before) << "extra channel and transparency kept too";
    EXPECT_EQ(UndoStepCount(), steps);

    // Another colour, confirmed (the dialog starts at the button's colour): one step.
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog&) {}, wxID_OK);
        // Sets the button only, not the light, so confirming the dialog unchanged still brings a
        // new colour: red 0x11, green 0x22, blue 0x33.
        page->ColorButton()->SetColor(0x332211);
        page->ColorButton()->Redraw();
        RestPointer();
        guitest::DoubleClick(button, wxPoint(cx, cy));
        PumpUntilIdle();
    }
    EXPECT_EQ(light->GetColor().GetCOLORREF(), page->ColorButton()->GetColor());
    // Without this the comparison above could pass with the light's colour never changed.
    EXPECT_NE(light->GetColor().GetCOLORREF(), expected);
    EXPECT_EQ(UndoStepCount() - steps, 1);
    EXPECT_EQ(NewestStep(), ResourceText(Settings::kStepId));
}

TEST_F(LightPagesTest, FlagBoxesAndTheLockOfThePositionPage) {
    auto* page = AddLightPage<Settings>(light, light);
    auto* position = AddLightPage<CLightPositionSettingsPage>(light, light->GetTransform());
    // ClickBox clicks at a place on the screen, so the page with the boxes has to be the active
    // one.
    Bar()->SetActivePage(Bar()->GetPageIndex(page));
    PumpUntilIdle();
    struct Row {
        int box;
        std::function<bool()> state;
    };
    // The states are read from the light, not from the boxes, so a box that only changed its own
    // tick would fail.
    const Row rows[] = {
        {Settings::kOnBox, [this] { return (light->GetLightFlags() & CLightObject::kOn) != 0; }},
        {Settings::kShadowsBox, [this] { return (light->GetLightFlags() & CLightObject::kCastsShadows) != 0; }},
        {Settings::kSpecularBox, [this] { return (light->GetLightFlags() & CLightObject::kSpecular) != 0; }},
        {Settings::kHiddenBox, [this] { return light->IsHidden(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        const bool was = row.state();
        const int steps = UndoStepCount();
        ClickBox(page, row.box);
        // Compared with the earlier state, so the test holds whether a flag starts on or off.
        EXPECT_NE(row.state(), was);
        EXPECT_EQ(UndoStepCount() - steps, 1);
        Undo();
        EXPECT_EQ(row.state(), was);
        EXPECT_EQ(Box(page, row.box)->GetValue(), was);
    }
    // Locking changes no control at once; the position page's next activation disables it, and its
    // filling enables it again.
    ClickBox(page, Settings::kLockedBox);
    EXPECT_TRUE(light->IsLocked());
    EXPECT_TRUE(position->FindWindow(1769)->IsEnabled());
    position->EnsureCreated();
    EXPECT_FALSE(position->FindWindow(1769)->IsEnabled());
    position->UpdateControls();
    EXPECT_TRUE(position->FindWindow(1769)->IsEnabled());
}

TEST_F(LightPagesTest, ThePivotGroupFollowsTheTransformsFlagAndADragIsOneStep) {
    // The flag is written straight into the field, which notifies nobody; after it is set again
    // below, UpdateControls has to be called by hand.
    light->GetTransform()->transformFlags &= ~0x1u;
    auto* position = AddLightPage<CLightPositionSettingsPage>(light, light->GetTransform());
    EXPECT_FALSE(position->FindWindow(1636)->IsShown());
    EXPECT_FALSE(position->FindWindow(1732)->IsShown());
    light->GetTransform()->transformFlags |= 0x1u;
    position->UpdateControls();
    EXPECT_TRUE(position->FindWindow(1636)->IsShown());
    EXPECT_TRUE(position->FindWindow(1737)->IsShown());

    const double x = light->GetWorldOrigin().x;
    const int steps = UndoStepCount();
    DragSpin(position->FindWindow(1771), -32, 30);
    // The drag moves the spin through many positions, yet they must join into one step, so that a
    // single Undo returns to the starting x.
    EXPECT_EQ(UndoStepCount() - steps, 1);
    EXPECT_EQ(NewestStep(), ResourceText(CLightPositionSettingsPage::kStepId));
    // The spin counts hundredths, so position 250 means x = 2.5. The expected value is read from
    // the spin because the drag's end is not fixed here.
    EXPECT_NEAR(light->GetWorldOrigin().x, SpinAt(position, 1771) / 100.0, 1e-6);
    EXPECT_GT(light->GetWorldOrigin().x, x);
    Undo();
    EXPECT_NEAR(light->GetWorldOrigin().x, x, 1e-9);
}

TEST_F(LightPagesTest, SpotAnglesInDegreesAndTheStaticSharedByAllPages) {
    auto* page = AddLightPage<CSpotLightSettingsPage>(spot, spot);
    char cone[32];
    // The light keeps the angle in radians, while the edit shows degrees with two decimals.
    std::snprintf(cone, sizeof cone, "%.2f", spot->GetConeAngle() * 180.0 / M_PI);
    EXPECT_EQ(TextOf(page, 1495), cone);
    EXPECT_EQ(Commit(page, 1495, "40"), 1);
    EXPECT_NEAR(spot->GetConeAngle(), 40.0 * M_PI / 180.0, 1e-6);
    // This spin counts tenths of a degree, so 40 degrees is position 400.
    EXPECT_EQ(SpinAt(page, 1498), 400);
    EXPECT_EQ(NewestStep(), ResourceText(CSpotLightSettingsPage::kSpotStepId));
    SavePagePicture(page, "spot-light-page.png");
    // Code 3300 from any sender refreshes the cone from the edited light.
    {
        KTUndoSuppressor suppress;
        spot->SetConeAngle(25.0);
    }
    KTChangeObject stranger;
    page->OnChange(&stranger, CSpotLightObject::changeConeAngle, nullptr);
    // Worked out from GetConeAngle, not from the number given to the setter.
    std::snprintf(cone, sizeof cone, "%.2f", spot->GetConeAngle() * 180.0 / M_PI);
    EXPECT_EQ(TextOf(page, 1495), cone);
    // The spin position is cut, not rounded: one radian is 57.2958 degrees, shown as 57.30 but
    // placed at 572.
    EXPECT_EQ(SpinAt(page, 1498), int(std::trunc(spot->GetConeAngle() * 180.0 / M_PI * 10.0)));
    // Any light page that goes empties the static; the others then clear.
    {
        // This page is neither shown nor bound to a light. Creating it leaves the static alone;
        // its destructor at the end of the block empties it, although another page is still using
        // it.
        CLightPositionSettingsPage passing;
        EXPECT_EQ(CLightPropertyPage::GetLight(), spot);
    }
    EXPECT_EQ(CLightPropertyPage::GetLight(), nullptr);
    page->EnsureCreated();
    EXPECT_EQ(TextOf(page, 1495), "");
    EXPECT_EQ(TextOf(page, Settings::kNameEdit), "");
    EXPECT_FALSE(page->FindWindow(Settings::kRadiusEdit)->IsEnabled());
}

} // namespace
