// The question of the outline import: the installed chooser opens the dialog with the first button
// selected, the icon and the beep; the radio buttons' command events give the answers 0, 1 and 2.

#include "app/CImportShapes.h"
#include "import/KTEPSFilter.h"
#include "tests/support/ResourceEnvironment.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

namespace {

// Fixture that gets hold of the installed chooser, so that the tests can call it directly without
// an import.
class ImportShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ResourceEnvironment().SetUp();
        // SetShapeSetChooser returns the chooser it replaces. The first call saves the earlier one
        // for TearDown; InstallChooser returns nothing, so a second call is needed to fetch what
        // it installed.
        m_previous = KTEPSFilter::SetShapeSetChooser(nullptr);
        CImportShapes::InstallChooser();
        m_chooser = KTEPSFilter::SetShapeSetChooser(nullptr);
        ASSERT_TRUE(m_chooser);
    }
    void TearDown() override { KTEPSFilter::SetShapeSetChooser(m_previous); }

    KTEPSFilter::ShapeSetChooser m_previous, m_chooser;
};

// Sends the radio button's command event, as a click on it does.
void Choose(wxDialog& dialog, int id) {
    auto* button = dynamic_cast<wxRadioButton*>(dialog.FindWindow(id));
    ASSERT_NE(button, nullptr);
    // SetValue changes the button without sending an event, so the event that tells the dialog is
    // built by hand below.
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(button);
    event.SetInt(1);
    button->GetEventHandler()->ProcessEvent(event);
}

} // namespace

TEST_F(ImportShapesTest, ChooserAsksWithTheFirstButtonSelected) {
    guitest::BeepCounter beeps;
    guitest::ModalDialogScript modal;
    bool firstSelected = false, iconShown = false;
    // The function runs while the dialog is open inside m_chooser; it notes what it sees, and the
    // checks follow once the dialog has closed.
    modal.Expect(
        [&](wxDialog& dialog) {
            auto* first = dynamic_cast<wxRadioButton*>(dialog.FindWindow(CImportShapes::kFirstButtonId));
            firstSelected = first && first->GetValue();
            auto* icon = dynamic_cast<wxStaticBitmap*>(dialog.FindWindow(CImportShapes::kIconId));
            iconShown = icon && icon->GetBitmap().IsOk() && icon->IsShownOnScreen();
            guitest::PumpUntilIdle();
            guitest::SavePicture(guitest::ScreenShot(&dialog), "import-shapes-dialog.png");
        },
        wxID_OK);
    EXPECT_EQ(m_chooser(), 0);
    EXPECT_TRUE(firstSelected);
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(modal.Shown(), (std::vector<std::string>{"Import Shapes"}));
}

TEST_F(ImportShapesTest, RadioButtonsGiveTheAnswers) {
    guitest::BeepCounter beeps;
    guitest::ModalDialogScript modal;
    // Each answer holds however the dialog is closed.
    const int closings[] = {wxID_OK, wxID_CANCEL, wxID_OK};
    for (int value = 0; value < CImportShapes::kButtonCount; ++value) {
        SCOPED_TRACE(value);
        modal.Expect(
            [&](wxDialog& dialog) {
                // For answers 1 and 2 the third button is chosen first, so answer 1 has to replace
                // an earlier choice. Answer 1 is also closed with Cancel and must still hold.
                if (value > 0)
                    Choose(dialog, CImportShapes::kFirstButtonId + 2);
                Choose(dialog, CImportShapes::kFirstButtonId + value);
            },
            closings[value]);
        EXPECT_EQ(m_chooser(), value);
    }
    // The counter spans the whole loop: one beep for each of the three questions.
    EXPECT_EQ(beeps.Count(), 3);
}
