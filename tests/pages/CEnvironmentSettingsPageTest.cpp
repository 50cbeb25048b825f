// The environment page: its colour buttons answered through the colour dialog, environments dropped on
// its swatch (good and damaged blocks), the clear button, and undo through the menu's command with the
// page following.

#include "pages/CEnvironmentSettingsPage.h"

#include "app/AppClipboard.h"
#include "app/CommandIds.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "pages/C3DObjectPropertyPage.h"
#include "pages/CPropertyListBar.h"
#include "pages/KTColorControls.h"
#include "scene/CSceneObject.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/ColourDialog.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/PageHost.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataobj.h>

#include <memory>

namespace {

using guitest::PumpUntilIdle;

using galleriestest::NewEnvironment;

// Wraps the bytes in a data object of the environment format, whatever they really hold, so a drop
// of them can be turned down for its content but not for its format. With an empty vector SetData
// is not called, and the object then names the format without having been given any data.
std::unique_ptr<wxCustomDataObject> Block(const std::vector<uint8_t>& bytes) {
    auto data = std::make_unique<wxCustomDataObject>(GetClipboardFormat(kFormatEnvironment));
    if (!bytes.empty())
        data->SetData(bytes.size(), bytes.data());
    return data;
}

// Builds a well-formed block of the wrong class for the damaged drops. The material is held by a
// reference while its block is written and let go afterwards; the returned bytes are a vector of
// their own and do not depend on it.
std::vector<uint8_t> MaterialBlock() {
    auto* material = new CMaterial;
    material->AddRef();
    material->SetDescription("Chalk");
    std::vector<uint8_t> bytes = BuildMaterialBlock(material, 0);
    material->Release();
    return bytes;
}

class EnvironmentPageTest : public guitest::PageHost {
protected:
    void SetUp() override {
        PageHost::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for here before the bar is used.
        if (HasFatalFailure())
            return;
        m_page = std::make_unique<CEnvironmentSettingsPage>();
        Bar()->AddPage(m_page.get());
        Bar()->SetActivePage(Bar()->GetPageIndex(m_page.get()));
        Bar()->RecalcBarLayout();
        Bar()->UpdatePageList();
        // Bound as the edit property bar binds it: the scene static, the listener on the scene.
        CScenePropertyPage::SetScene(Scene());
        // This registration is what TearDown takes back. The page must be on the scene's listener
        // list for the undo tests, where nothing else tells it to refresh.
        Scene()->AddChangeListener(m_page.get());
        m_page->UpdateControls();
        PumpUntilIdle();
        // The tests use the results of FindWindow without checking them, so a page without its
        // controls has to stop the test here.
        ASSERT_TRUE(m_page->AreControlsCreated());
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed early, when there may be no page yet.
        // Otherwise the order matters: the page leaves the scene's listeners before it is
        // destroyed, and the static scene is cleared before the base class takes its own things
        // down.
        if (m_page != nullptr) {
            Scene()->RemoveChangeListener(m_page.get());
            m_page.reset();
        }
        CScenePropertyPage::ClearScene();
        PageHost::TearDown();
    }
    CSceneObject* Scene() const { return Document()->GetScene(); }
    void Undo() {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
        PumpUntilIdle();
    }
    // The descriptions come newest first. With no steps the result is an empty string, so a
    // comparison fails plainly instead of reading the front of an empty vector.
    std::string NewestStep() const {
        const std::vector<std::string> steps = UndoDescriptions();
        return steps.empty() ? std::string() : steps.front();
    }
    void RaiseHost() {
        HostFrame()->Raise();
        PumpUntilIdle();
        guitest::PumpFor(std::chrono::milliseconds(50));
    }
    // A double-click on the colour button, the dialog answered with the colour (or cancelled).
    void PickColour(int id, int r, int g, int b, bool confirm) {
        RaiseHost();
        wxWindow* button = m_page->FindWindow(id);
        guitest::MoveMouse(m_page.get(), wxPoint(2, 2));
        // The pointer rests away from the button long enough that clicks of an earlier call are
        // not counted together with the double-click that follows.
        guitest::PumpFor(std::chrono::milliseconds(600));
        // The answer has to be scripted before the double-click, because a modal dialog runs its
        // own event loop and would otherwise wait for a user.
        guitest::ModalDialogScript dialogs;
        if (confirm)
            dialogs.Expect(
                [=](wxDialog& dialog) {
                    // GdkRGBA takes channels from 0 to 1, so 0x80, which is 128, goes in as 128 /
                    // 255, about 0.502.
                    guitest::ChooseInColourDialog(dialog, GdkRGBA{r / 255.0, g / 255.0, b / 255.0, 1.0});
                },
                wxID_OK);
        else
            dialogs.Expect([](wxDialog&) {}, wxID_CANCEL);
        guitest::DoubleClick(button, wxPoint(10, 10));
        PumpUntilIdle();
        EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    // The middle pixel of the button on the screen.
    wxColour ShownColour(int id) {
        // The picture is read from the screen, so the host must be in front and have had time to
        // repaint before the pixel means anything.
        RaiseHost();
        guitest::PumpFor(std::chrono::milliseconds(100));
        wxWindow* button = m_page->FindWindow(id);
        const wxImage shot = guitest::ScreenShot(button);
        const wxSize size = shot.GetSize();
        return wxColour(shot.GetRed(size.x / 2, size.y / 2), shot.GetGreen(size.x / 2, size.y / 2),
                        shot.GetBlue(size.x / 2, size.y / 2));
    }
    // Packs a colour as a COLORREF does, with red in the lowest byte: red 0x20, green 0x80 and
    // blue 0xC0 give 0xC08020. Alpha is left out.
    static uint32_t Ref(const wxColour& c) { return c.Red() | (c.Green() << 8) | (c.Blue() << 16); }

    std::unique_ptr<CEnvironmentSettingsPage> m_page;
};

TEST_F(EnvironmentPageTest, ColoursAreOneStepEachEvenCancelledAndUndoRefreshesBothButtons) {
    const uint32_t ambientBefore = Scene()->GetAmbientColor().GetCOLORREF();
    EXPECT_EQ(m_page->GetAmbientButton()->GetColor(), ambientBefore);
    EXPECT_EQ(m_page->GetBackgroundButton()->GetColor(), Scene()->GetBackgroundColor().GetCOLORREF());

    // Cancelled: a step setting the unchanged colour.
    int steps = UndoStepCount();
    // The three zeros are not used here, since the cancelling branch never reads them; black
    // appearing in the scene would be an error.
    PickColour(CEnvironmentSettingsPage::kAmbientButton, 0, 0, 0, false);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Environment");
    EXPECT_EQ(Scene()->GetAmbientColor().GetCOLORREF(), ambientBefore);

    steps = UndoStepCount();
    PickColour(CEnvironmentSettingsPage::kAmbientButton, 0x20, 0x80, 0xC0, true);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(Scene()->GetAmbientColor().GetCOLORREF(), 0xC08020u);
    EXPECT_EQ(Ref(ShownColour(CEnvironmentSettingsPage::kAmbientButton)), 0xC08020u);

    // The background takes 1.0 as its fourth channel.
    PickColour(CEnvironmentSettingsPage::kBackgroundButton, 0xF0, 0x10, 0x30, true);
    EXPECT_EQ(Scene()->GetBackgroundColor().GetCOLORREF(), 0x3010F0u);
    EXPECT_FLOAT_EQ(Scene()->GetBackgroundColor().m_extra, 1.0f);
    EXPECT_EQ(Ref(ShownColour(CEnvironmentSettingsPage::kBackgroundButton)), 0x3010F0u);
    guitest::SavePicture(guitest::ScreenShot(m_page.get()), "page-environment.png");

    // The undo stack now holds the cancelled step, the ambient colour and the background, oldest
    // first. This undo takes back the background and the next one the ambient colour. The
    // cancelled step stays on the stack, yet the ambient colour is already the first one again,
    // because that step set the same value.
    Undo();
    EXPECT_EQ(Ref(ShownColour(CEnvironmentSettingsPage::kBackgroundButton)),
              Scene()->GetBackgroundColor().GetCOLORREF());
    Undo();
    EXPECT_EQ(Scene()->GetAmbientColor().GetCOLORREF(), ambientBefore);
    EXPECT_EQ(m_page->GetAmbientButton()->GetColor(), ambientBefore);
    EXPECT_EQ(Ref(ShownColour(CEnvironmentSettingsPage::kAmbientButton)), ambientBefore);
}

TEST_F(EnvironmentPageTest, ADroppedEnvironmentIsOneStepDamagedBlocksChangeNothingAndNoneEmptiesTheSwatch) {
    CEnvironmentPreviewWindow* preview = m_page->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetId(), 121);
    EXPECT_EQ(preview->GetSize().x, preview->GetSize().y);
    EXPECT_TRUE(preview->AcceptsDrops());
    EXPECT_TRUE(preview->IsEditable());
    EXPECT_EQ(preview->GetDragFormat(), GetClipboardFormat(kFormatEnvironment));
    EXPECT_FALSE(m_page->FindWindow(120)->IsShown());

    // Kept as a pointer and compared as one later, so a refused drop and an undo must both leave
    // this very object in the scene, not an equal copy.
    CEnvironment* before = Scene()->GetEnvironment();
    EXPECT_EQ(preview->GetObject(), before);
    CEnvironment* sky = NewEnvironment("Sky");
    // The block is complete before the reference is released, and from here on only the bytes are
    // used. The description is how the dropped environment is recognised in the scene.
    const std::vector<uint8_t> block = BuildEnvironmentBlock(sky);
    sky->Release();

    // Read once before the loop and not refreshed inside it, so a step wrongly made by one damaged
    // block fails that row and the later ones too, as well as the count after the good drop.
    int steps = UndoStepCount();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"cut short", std::vector<uint8_t>(block.begin(), block.begin() + block.size() / 2)},
        {"another class's record", MaterialBlock()},
        {"empty", {}},
    };
    for (const auto& d : damaged) {
        auto data = Block(d.bytes);
        EXPECT_FALSE(preview->OnDrop(data.get(), wxDragCopy, wxPoint(5, 5))) << d.what;
        EXPECT_EQ(Scene()->GetEnvironment(), before) << d.what;
        EXPECT_EQ(UndoStepCount(), steps) << d.what;
    }

    auto data = Block(block);
    EXPECT_TRUE(preview->OnDrop(data.get(), wxDragCopy, wxPoint(5, 5)));
    PumpUntilIdle();
    ASSERT_NE(Scene()->GetEnvironment(), nullptr);
    EXPECT_STREQ(Scene()->GetEnvironment()->GetDescription().GetString(), "Sky");
    // The swatch shows the scene's own environment object rather than a copy.
    EXPECT_EQ(preview->GetObject(), Scene()->GetEnvironment());
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Environment");

    Undo();
    EXPECT_EQ(Scene()->GetEnvironment(), before);
    EXPECT_EQ(preview->GetObject(), before) << "the swatch follows code 3100";

    // None: the scene without an environment, the swatch empty, undone in one step.
    auto again = Block(block);
    // The undo above took the environment away again, so the block is dropped a second time to
    // give the clear button something to remove. That drop is a step itself, which is why the
    // count is read again before the click.
    ASSERT_TRUE(preview->OnDrop(again.get(), wxDragCopy, wxPoint(5, 5)));
    PumpUntilIdle();
    CEnvironment* dropped = Scene()->GetEnvironment();
    ASSERT_NE(dropped, nullptr);
    steps = UndoStepCount();
    RaiseHost();
    guitest::Click(m_page->FindWindow(CEnvironmentSettingsPage::kNoEnvironmentButton), wxPoint(10, 10));
    PumpUntilIdle();
    EXPECT_EQ(Scene()->GetEnvironment(), nullptr);
    EXPECT_EQ(preview->GetObject(), nullptr);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Undo();
    EXPECT_EQ(Scene()->GetEnvironment(), dropped);
    EXPECT_EQ(preview->GetObject(), dropped);
}

TEST_F(EnvironmentPageTest, WithoutASceneThePageIsClearedAndWithoutADocumentNothingIsApplied) {
    CScenePropertyPage::ClearScene();
    // Clearing the static scene does not by itself go through the page here, so the page is told
    // by a direct call. The same holds for setting the scene again and calling UpdateControls
    // below.
    m_page->ClearControls();
    EXPECT_EQ(m_page->GetPreview()->GetObject(), nullptr);
    EXPECT_FALSE(m_page->FindWindow(CEnvironmentSettingsPage::kNoEnvironmentButton)->IsEnabled());
    CScenePropertyPage::SetScene(Scene());
    m_page->UpdateControls();
    EXPECT_TRUE(m_page->FindWindow(CEnvironmentSettingsPage::kNoEnvironmentButton)->IsEnabled());
    DropPageDocument();
    const int steps = UndoStepCount();
    // The click is handed straight to the page's event handler instead of going through the mouse.
    // ProcessEvent returns after the handler has run, so the count can be compared at once without
    // pumping events.
    wxCommandEvent click(wxEVT_BUTTON, CEnvironmentSettingsPage::kNoEnvironmentButton);
    m_page->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(UndoStepCount(), steps);
}

} // namespace
