// The text, material and environment pages in the started program, on the page host: a text inserted
// with the edit tool bar's button, its string typed and a character picked from the character window,
// the gallery's first material dropped on the material swatch and the background colour set through
// the environment page's dialog; the document's values and a view's pixels, the steps undone through
// the menu, and the values back from a saved file.

#include "pages/CEnvironmentSettingsPage.h"
#include "pages/CMaterialSettingsPage.h"
#include "pages/CTextSettingsPage.h"

#include "app/AppClipboard.h"
#include "app/CAppView.h"
#include "app/CEditToolbar.h"
#include "app/CKalvo3DApp.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "geometry/CStringObject.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/CCharacterSelectionWindow.h"
#include "tests/pages/ObjectPagesTestSupport.h"
#include "tests/support/gui/ColourDialog.h"

#include <wx/dataobj.h>

#include <filesystem>

namespace {

using guitest::PumpUntilIdle;

// Adds to the page fixture what the scenario drives: menu commands, a raised host window, the
// gallery and a look at a view's pixels. The page classes hold their object and scene through
// static calls, so these would outlast the test unless TearDown cleared them.
class TextPagesProgramTest : public pagetest::ObjectPageTest {
protected:
    void TearDown() override {
        // The listener goes first, while the document still has its scene; the base TearDown comes
        // last, after the page classes have let go of this test's objects.
        if (m_scenePage)
            Document()->GetScene()->RemoveChangeListener(m_scenePage);
        CScenePropertyPage::ClearScene();
        CTextSettingsPage::ClearObject();
        CMaterialSettingsPage::ClearObject();
        ObjectPageTest::TearDown();
    }
    void Menu(int id) {
        // A failed ASSERT in a helper leaves only this function, so after a refused command the
        // test itself runs on to its next check.
        ASSERT_TRUE(guitest::SendCommand(frame, id));
        PumpUntilIdle();
    }
    void RaiseHost() {
        HostFrame()->Raise();
        PumpUntilIdle();
        guitest::PumpFor(std::chrono::milliseconds(50));
    }
    // The gallery's first material.
    static CMaterial* FirstGalleryMaterial() {
        CKalvo3DApp::LoadMaterials();
        CMaterialCategoryList& library = GetMaterialLibrary();
        // GetNext moves pos on in the loop header, so the continue for a null category still
        // advances. Categories without a material are passed over, and null comes back when the
        // whole library holds none.
        for (KTPosition pos = library.GetHeadPosition(); pos != nullptr; library.GetNext(pos)) {
            CNamedNamedObjectList* category = library.GetCategoryAt(pos);
            if (category == nullptr)
                continue;
            for (KTPosition item = category->GetList().GetHeadPosition(); item != nullptr;
                 category->GetList().GetNext(item))
                if (auto* material = dynamic_cast<CMaterial*>(category->GetList().GetObjectAt(item)))
                    return material;
        }
        return nullptr;
    }
    // The colour of the first view's lower left corner on the screen (the camera button covers the upper).
    wxColour ViewCorner(const char* picture) {
        auto* view = dynamic_cast<CAppView*>(Document()->GetFirstView());
        wxWindow* canvas = view != nullptr ? view->GetCanvas() : nullptr;
        if (canvas == nullptr)
            return wxColour();
        // The picture is taken from the screen, so the frame has to lie above the page host and
        // the repaint needs time to get there.
        frame->Raise();
        canvas->Refresh();
        canvas->Update();
        PumpUntilIdle();
        guitest::PumpFor(std::chrono::milliseconds(200));
        const wxImage shot = guitest::ScreenShot(canvas);
        guitest::SavePicture(shot, picture);
        // Reads the fourth row from the bottom, near the left edge: in a picture 300 high the
        // pixel is at x 3, y 296.
        const int y = shot.GetHeight() - 4;
        return wxColour(shot.GetRed(3, y), shot.GetGreen(3, y), shot.GetBlue(3, y));
    }
    std::string Said(CStringObject* text) const { return text->GetText().GetString(); }

    // Null until the test adds its listener, so a test that ends before that leaves TearDown
    // nothing to remove.
    KTChangeListener* m_scenePage = nullptr;
};

// The edits are made in the order string, exclamation mark, material, background and undone in
// reverse. The number of recorded steps therefore matters: one extra step in between would shift
// every later check.
TEST_F(TextPagesProgramTest, ATextEditedThroughItsPagesIsUndoneStepByStepAndSavedAsEdited) {
    // The text from the edit tool bar's button.
    frame->Raise();
    PumpUntilIdle();
    wxWindow* button = frame->GetEditToolbar()->GetButton(cmd::kNewText);
    ASSERT_NE(button, nullptr);
    guitest::Click(button, wxPoint(16, 16));
    PumpUntilIdle();
    auto* text = dynamic_cast<CStringObject*>(Document()->GetSelectedObject());
    ASSERT_NE(text, nullptr);
    // Taken before any edit, as the colour the view must show again once the background change is
    // undone.
    const wxColour backgroundBefore = ViewCorner("program-text-before.png");

    // The string: Hello typed, then selected and replaced by Kalvo, left with Tab.
    CTextSettingsPage::SetObject(text);
    auto made = std::make_unique<CTextSettingsPage>();
    made->SetFontList(static_cast<CKalvo3DApp*>(wxTheApp)->GetFontList());
    auto* page = static_cast<CTextSettingsPage*>(AddPage(std::move(made), text));
    RaiseHost();
    auto* field = Edit(page, CTextSettingsPage::kTextEdit);
    TypeInto(field, "Hello");
    EXPECT_EQ(Said(text), "Hello");
    const int helloSteps = UndoStepCount();
    // Selecting records no step, and the K replaces the selected Hello within its own step, so
    // Kalvo adds five steps for its five letters. The undo loop further down relies on that
    // number.
    field->SelectAll();
    guitest::TypeText("Kalvo");
    LeaveEdit();
    EXPECT_EQ(Said(text), "Kalvo");
    const int kalvoSteps = UndoStepCount();
    EXPECT_EQ(kalvoSteps, helloSteps + 5) << "one step a keystroke";

    // A character from the window: the exclamation mark after the text.
    RaiseHost();
    wxWindow* characters = page->FindWindow(CTextSettingsPage::kCharacterButton);
    guitest::Click(characters, wxPoint(10, 10));
    PumpUntilIdle();
    CCharacterSelectionWindow* window = page->GetCharacterWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(guitest::WaitUntilShown(window));
    // Puts the insertion point behind the fifth letter, so the picked character is appended to
    // Kalvo and neither replaces nor splits it.
    field->SetSelection(5, 5);
    // The grid runs row by row from the first shown character. The exclamation mark is 33, so in a
    // grid of several columns that starts at 32 it is cell 1, and the click goes to the middle of
    // column 1 in row 0.
    const int cell = '!' - window->GetFirstShown();
    guitest::Click(window->GetGrid(),
                   wxPoint((cell % window->GetColumns()) * window->GetCellWidth() + window->GetCellWidth() / 2,
                           (cell / window->GetColumns()) * window->GetCellHeight() + window->GetCellHeight() / 2));
    PumpUntilIdle();
    EXPECT_EQ(Said(text), "Kalvo!");
    EXPECT_TRUE(guitest::WaitFor([&] { return page->GetCharacterWindow() == nullptr; }, "the window closed"));

    // The gallery's first material dropped on the material page's swatch.
    CMaterial* galleryMaterial = FirstGalleryMaterial();
    ASSERT_NE(galleryMaterial, nullptr);
    const std::string materialName = galleryMaterial->GetName().GetString();
    const std::string materialBefore = text->GetSurfaceMaterial(0)->GetName().GetString();
    {
        // Clearing the animate mode is preparation and must leave no step, or the third undo below
        // would take this back instead of the exclamation mark.
        KTUndoSuppressor quiet;
        text->ClearAnimateMode();
    }
    CMaterialSettingsPage::SetObject(text);
    auto* materials = static_cast<CMaterialSettingsPage*>(AddPage(std::make_unique<CMaterialSettingsPage>(), text));
    // The block is the material in its clipboard form. It goes straight to the swatch's drop
    // handler, so no mouse drag is involved.
    const std::vector<uint8_t> block = BuildMaterialBlock(galleryMaterial, 0);
    wxCustomDataObject data(GetClipboardFormat(kFormatMaterial));
    data.SetData(block.size(), block.data());
    ASSERT_TRUE(materials->GetSwatch()->OnDrop(&data, wxDragCopy, wxPoint(5, 5)));
    PumpUntilIdle();
    EXPECT_EQ(std::string(text->GetSurfaceMaterial(0)->GetName().GetString()), materialName);

    // The background colour through the environment page's dialog.
    auto* environment = static_cast<CEnvironmentSettingsPage*>(AddOtherPage(std::make_unique<CEnvironmentSettingsPage>()));
    CScenePropertyPage::SetScene(Document()->GetScene());
    Document()->GetScene()->AddChangeListener(environment);
    m_scenePage = environment;
    environment->UpdateControls();
    RaiseHost();
    guitest::MoveMouse(environment, wxPoint(2, 2));
    guitest::PumpFor(std::chrono::milliseconds(600));
    {
        // The answer has to be in place before the double click, because a modal dialog keeps
        // control until it is closed.
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [](wxDialog& dialog) {
                guitest::ChooseInColourDialog(dialog, GdkRGBA{0x20 / 255.0, 0xA0 / 255.0, 0x40 / 255.0, 1.0});
            },
            wxID_OK);
        guitest::DoubleClick(environment->FindWindow(CEnvironmentSettingsPage::kBackgroundButton), wxPoint(10, 10));
        PumpUntilIdle();
        EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    // A COLORREF keeps red in its lowest byte, so red 0x20, green 0xA0 and blue 0x40 read as
    // 0x40A020.
    EXPECT_EQ(Document()->GetScene()->GetBackgroundColor().GetCOLORREF(), 0x40A020u);
    const wxColour shown = ViewCorner("program-text-background.png");
    EXPECT_NEAR(shown.Red(), 0x20, 2);
    EXPECT_NEAR(shown.Green(), 0xA0, 2);
    EXPECT_NEAR(shown.Blue(), 0x40, 2);

    // Saved, then undone through the menu step by step.
    const std::filesystem::path file = guitest::HomeFolder() / "text-pages.k3d";
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        // Saved before the undoing, so the file keeps the final edits while the open document goes
        // back.
        Menu(cmd::kFileSaveAs);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    Menu(cmd::kEditUndo);
    EXPECT_EQ(ViewCorner("program-text-undone.png"), backgroundBefore);
    Menu(cmd::kEditUndo);
    EXPECT_EQ(std::string(text->GetSurfaceMaterial(0)->GetName().GetString()), materialBefore);
    Menu(cmd::kEditUndo);
    EXPECT_EQ(Said(text), "Kalvo");
    EXPECT_EQ(TextOf(page, CTextSettingsPage::kTextEdit), "Kalvo");
    // The letters of Kalvo go one by one, and the fifth undo, that of the K, also brings back the
    // Hello it had replaced.
    for (int i = 0; i < 5; ++i)
        Menu(cmd::kEditUndo);
    EXPECT_EQ(Said(text), "Hello");

    // Opened again: the edited values.
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        Menu(cmd::kFileOpen);
    }
    CAppDoc* opened = frame->GetActiveDocument();
    ASSERT_NE(opened, nullptr);
    // The first document has been undone, so the edited values below can come only from the file,
    // provided this is a different document.
    ASSERT_NE(opened, Document());
    CStringObject* saved = nullptr;
    for (int i = 0; i < opened->GetScene()->GetChildCount(); ++i)
        if (auto* t = dynamic_cast<CStringObject*>(opened->GetScene()->GetChildAt(i)))
            saved = t;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(Said(saved), "Kalvo!");
    EXPECT_EQ(std::string(saved->GetSurfaceMaterial(0)->GetName().GetString()), materialName);
    EXPECT_EQ(opened->GetScene()->GetBackgroundColor().GetCOLORREF(), 0x40A020u);
    // Takes the modified mark off, so that closing the opened document does not ask about saving.
    opened->Modify(false);
}

} // namespace
