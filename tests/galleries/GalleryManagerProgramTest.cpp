// The gallery manager in the started program, as a user meets it: opened by its menu command on the
// material page, a category made with the page's button, a material made, duplicated and renamed
// through its editor, then Close. The files are there, a fresh load lists them, and a palette given the
// category shows both thumbnails.

#include "galleries/CEditMaterial.h"
#include "galleries/CMaterialPaletteWindow.h"
#include "galleries/CMaterials.h"

#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/StartedProgram.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace galleriestest;

// Adds nothing to the started program's fixture, which supplies the main frame used below.
class GalleryManagerProgramTest : public guitest::StartedProgram {};

// Finds the material page and returns it only if it is the selected one, otherwise null, so a
// caller also learns which page is in front. The dialog must be a property sheet, as the cast
// isn't checked.
CMaterials* MaterialPage(wxDialog& sheet) {
    auto* book = static_cast<wxPropertySheetDialog&>(sheet).GetBookCtrl();
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<CMaterials*>(book->GetPage(i)))
            return book->GetSelection() == int(i) ? page : nullptr;
    return nullptr;
}

// All the work in the manager happens inside one callback, which runs while the sheet is open. The
// files, the reloaded library and the palette are checked after it has closed.
TEST_F(GalleryManagerProgramTest, ACategoryAndTwoMaterialsMadeInTheManagerAreFiledAndShownInAPalette) {
    const fs::path root = g_MaterialsFolder.GetString();
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::string closeLabel;
    {
        guitest::ModalDialogScript dialogs;
        // Has to be queued before the menu command is sent, because the command doesn't return
        // until the sheet is closed.
        dialogs.Expect(
            [&](wxDialog& sheet) {
                CMaterials* page = MaterialPage(sheet);
                ASSERT_NE(page, nullptr) << "the material page shown first";
                {
                    // Each dialog opened from the page has its own script in its own block. The
                    // script must exist before the button is pressed, since Press comes back only
                    // after the inner dialog has closed.
                    guitest::ModalDialogScript prompt;
                    prompt.Expect(TypeName("Test Metals"), wxID_OK);
                    Press(*page, 110);
                }
                ASSERT_EQ(std::string(page->GetCategory()->GetDescription().GetString()), "Test Metals");
                {
                    guitest::ModalDialogScript editor;
                    editor.Expect(
                        [](wxDialog& d) {
                            Item<wxTextCtrl>(d, CEditMaterial::kNameId)->SetValue("Copper");
                            Choose(d, CEditMaterial::kColorListId, 4);
                            Press(d, wxID_OK);
                        },
                        wxID_CANCEL);
                    Press(*page, 102);
                }
                // Control 101 is the page's list of materials. Here it shows that the new material
                // was added under the name typed in the editor.
                EXPECT_EQ(Lines(*page, 101), std::vector<std::string>{"Copper"});
                // The duplicate gets a name of its own, Copper (1), so it can't clash with the
                // first material.
                Press(*page, 109);
                EXPECT_EQ(Lines(*page, 101), (std::vector<std::string>{"Copper", "Copper (1)"}));
                // Lines count from 0, so this picks the duplicate. It must be selected before the
                // edit button is pressed, or the rename could hit the original.
                SelectLine(*page, 101, 1);
                {
                    guitest::ModalDialogScript editor;
                    editor.Expect(
                        [](wxDialog& d) {
                            Item<wxTextCtrl>(d, CEditMaterial::kNameId)->SetValue("Bronze");
                            Press(d, wxID_OK);
                        },
                        wxID_CANCEL);
                    Press(*page, 103);
                }
                // The renamed duplicate moves to the front, as the list is kept in order of name.
                EXPECT_EQ(Lines(*page, 101), (std::vector<std::string>{"Bronze", "Copper"}));
                guitest::PumpFor(std::chrono::milliseconds(200));
                guitest::SavePicture(guitest::ScreenShot(&sheet), "galleries/program-gallery-manager.png");
                // Copied out now, because the sheet and its button are gone when the label is
                // checked.
                closeLabel = Item<wxButton>(sheet, wxID_CANCEL)->GetLabelText().utf8_string();
            },
            wxID_CANCEL);
        EXPECT_TRUE(guitest::SendCommand(frame, 9112));
        guitest::PumpUntilIdle();
        ASSERT_EQ(dialogs.Shown().size(), 1u);
    }
    EXPECT_EQ(closeLabel, "Close");
    EXPECT_TRUE(fs::exists(root / "Test Metals/Bronze.q3m"));
    EXPECT_TRUE(fs::exists(root / "Test Metals/Copper.q3m"));
    // The rename must not leave a file behind under the duplicate's first name.
    EXPECT_FALSE(fs::exists(root / "Test Metals/Copper (1).q3m"));

    // A fresh load of the library lists them in order.
    CKalvo3DApp::FreeMaterials();
    // Cleared between freeing and loading, so that the list below comes from the files and not
    // from remembered data.
    CKalvo3DApp::ClearLibraryCache();
    CKalvo3DApp::LoadMaterials();
    // Fetched after the reload, so nothing here refers to the library that was freed.
    CMaterialCategoryList& library = GetMaterialLibrary();
    KTPosition found = library.FindByName("Test Metals", false);
    ASSERT_NE(found, nullptr);
    auto* category = dynamic_cast<CMaterialList*>(library.GetObjectAt(found));
    ASSERT_NE(category, nullptr);
    std::vector<std::string> names;
    // GetNext returns the item at pos and moves pos on, which becomes null after the last item and
    // ends the loop.
    for (KTPosition pos = category->GetList().GetHeadPosition(); pos;)
        names.push_back(static_cast<CNamedObject*>(category->GetList().GetNext(pos))->GetDescription().GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"Bronze", "Copper"}));

    // A palette given the category shows both thumbnails where the grid puts them.
    auto* host = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 120));
    // Brings the panel in front of the frame's other children, which could otherwise cover the
    // palette in the screenshot.
    host->Raise();
    auto* palette = new CMaterialPaletteWindow;
    palette->SetDragFormat(GetClipboardFormat(kFormatMaterial));
    ASSERT_TRUE(palette->Create(nullptr, 0, wxRect(0, 0, 300, 120), host, 9083));
    palette->SetCategory(category);
    // Waits for the second cell, the last one that the two materials need.
    guitest::WaitFor([&] { return palette->GetCell(1)->IsShownOnScreen(); }, "the palette's cells");
    guitest::PumpFor(std::chrono::milliseconds(300));
    const wxImage shot = guitest::ScreenShot(palette);
    guitest::SavePicture(shot, "galleries/program-palette.png");
    // The palette's bare background. The two cells span x = 3 to 67 and 73 to 137 and end at y =
    // 67, so (250, 110) lies clear of both.
    const wxColour face(shot.GetRed(250, 110), shot.GetGreen(250, 110), shot.GetBlue(250, 110));
    for (int i = 0; i < 2; ++i) {
        // The centre of cell i: (35, 35) for the first and (105, 35) for the second.
        const wxPoint middle(3 + 70 * i + 32, 3 + 32);
        EXPECT_EQ(palette->GetCell(i)->GetPosition(), wxPoint(3 + 70 * i, 3));
        // A colour other than the background shows that something was drawn in the cell. It
        // doesn't tell which material it was.
        EXPECT_NE(wxColour(shot.GetRed(middle.x, middle.y), shot.GetGreen(middle.x, middle.y),
                           shot.GetBlue(middle.x, middle.y)),
                  face)
            << "thumbnail " << i;
    }
    // The panel takes the palette with it. The frame belongs to the started program and stays.
    host->Destroy();
    guitest::PumpUntilIdle();
}

} // namespace
