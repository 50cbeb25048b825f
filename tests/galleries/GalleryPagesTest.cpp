// The material and environment pages of the gallery manager, in a real property sheet: their lists and
// buttons for empty, small and damaged galleries, and the commands as the buttons send them, with the
// name prompt and the move dialog answered through the harness.

#include "galleries/CEnvironments.h"
#include "galleries/CGalleryPreviewCell.h"
#include "galleries/CMaterials.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/listbox.h>
#include <wx/propdlg.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace galleriestest;

// Opens a gallery page in a property sheet and works it as a user would, by selecting lines and
// pressing buttons found by their control ids. Tests first fill the program's own material library
// and a temporary folder, then call Page, which builds the sheet over that state. After a command
// they compare the list boxes, the enabled buttons and the files. The label of the sheet's cancel
// button shows whether the page has told the sheet of a change.
class GalleryPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddProgramResources();
        m_root = guitest::HomeFolder() / ("pages-" + std::to_string(++s_count));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_savedRoot = g_MaterialsFolder;
        g_MaterialsFolder = KTString(m_root.string().c_str());
    }
    void TearDown() override {
        // The window goes first, since its page and preview refer to objects in the library that
        // is emptied next.
        CloseSheet();
        KTUndoSuppressor suppress;
        // The page works on the program's library, which outlives the fixture, so categories left
        // here would appear in the next test.
        GetMaterialLibrary().RemoveAllAndFree(false);
        g_MaterialsFolder = m_savedRoot;
    }

    // Makes the folder and the list entry by hand, and stores the items through AddNewItem so that
    // each has a real file. The library holds the category, and the returned pointer is good until
    // the library is emptied.
    CMaterialList* Category(const char* name, std::vector<const char*> items) {
        fs::create_directories(m_root / name);
        auto* category = new CMaterialList(10);
        category->EnableUndo();
        category->SetDescription(name);
        GetMaterialLibrary().InsertSorted(category);
        GalleryOperations ops(GalleryKind::kMaterials, GetMaterialLibrary());
        for (const char* item : items) {
            CMaterial* material = NewMaterial(item);
            EXPECT_TRUE(ops.AddNewItem(category, material));
            material->Release();
        }
        return category;
    }

    // wxWidgets does not delete a top-level window at once but at the next idle time, so events
    // are pumped until the sheet is really gone. It does no harm when no sheet is open.
    void CloseSheet() {
        if (m_sheet != nullptr)
            m_sheet->Destroy();
        m_sheet = nullptr;
        guitest::PumpUntilIdle();
    }

    // Closes any earlier sheet and builds a new one, so a reference from a previous call is no
    // longer valid. Tests that add categories later call it again to get a page that shows them.
    CMaterials& Page() {
        CloseSheet();
        m_sheet = new wxPropertySheetDialog(nullptr, wxID_ANY, "Gallery Manager");
        m_sheet->CreateButtons(wxOK | wxCANCEL);
        auto* page = new CMaterials;
        // The page is created as a child of the book control, which wxWidgets requires before
        // AddPage can take it.
        EXPECT_TRUE(page->Create(m_sheet->GetBookCtrl()));
        m_sheet->GetBookCtrl()->AddPage(page, "Materials");
        m_sheet->LayoutDialog();
        m_sheet->Show();
        guitest::PumpUntilIdle();
        return *page;
    }

    // By property sheet convention Cancel turns into Close once a change can no longer be
    // cancelled. GetLabelText leaves out the mnemonic marks, so the plain word can be compared.
    std::string CancelLabel() const {
        auto* cancel = dynamic_cast<wxButton*>(m_sheet->FindWindow(wxID_CANCEL));
        return cancel != nullptr ? cancel->GetLabelText().utf8_string() : "<none>";
    }

    static inline int s_count = 0;
    fs::path m_root;
    KTString m_savedRoot;
    wxPropertySheetDialog* m_sheet = nullptr;
};

TEST_F(GalleryPagesTest, ButtonsFollowTheSelection) {
    {
        CMaterials& page = Page();
        EXPECT_TRUE(Lines(page, 107).empty());
        EXPECT_TRUE(Lines(page, 101).empty());
        for (int id : {102, 103, 104, 111})
            EXPECT_FALSE(IsEnabled(page, id)) << id;
        EXPECT_EQ(page.GetPreview()->GetObject(), nullptr);
    }
    Category("Empty", {});
    Category("Metals", {"Brass", "Copper", "Gold", "Iron", "Lead", "Silver"});
    Category("Stones", {"Granite", "Marble", "Slate"});
    CMaterials& page = Page();
    EXPECT_EQ(Lines(page, 107), (std::vector<std::string>{"Empty", "Metals", "Stones"}));
    // A category without items is enough for 102, while 103, 104 and 111 wait for an item.
    EXPECT_TRUE(IsEnabled(page, 102));
    for (int id : {103, 104, 111})
        EXPECT_FALSE(IsEnabled(page, id)) << id;

    SelectLine(page, 107, 1);
    SelectLine(page, 101, 5);
    EXPECT_EQ(std::string(page.GetSelectedItem()->GetDescription().GetString()), "Silver");
    for (int id : {102, 103, 104, 109, 111})
        EXPECT_TRUE(IsEnabled(page, id)) << id;
    // The item index was 5 in Metals, but Stones has three items, so it is brought down to the
    // last one, 2, which is Slate.
    SelectLine(page, 107, 2);
    EXPECT_EQ(page.GetItemIndex(), 2);
    EXPECT_EQ(std::string(page.GetSelectedItem()->GetDescription().GetString()), "Slate");
    for (int id : {103, 104, 111})
        EXPECT_TRUE(IsEnabled(page, id)) << id;
    // Gives the preview time to paint before the picture is saved. The picture is for viewing and
    // no check reads it.
    guitest::PumpFor(std::chrono::milliseconds(200));
    guitest::SavePicture(guitest::ScreenShot(m_sheet), "gallery-materials-page.png");

    // Duplicate without an item changes nothing.
    SelectLine(page, 107, 0);
    Press(page, 109);
    EXPECT_TRUE(Lines(page, 101).empty());
    // The label is unchanged, so the refused command did not report a change to the sheet.
    EXPECT_EQ(CancelLabel(), "Cancel");
}

TEST_F(GalleryPagesTest, NewCategoriesDuplicatesAndMovesThroughTheButtons) {
    Category("Metals", {"Gold"});
    CMaterials& page = Page();
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(TypeName("Metals"), wxID_OK);
        Press(page, 110);
    }
    EXPECT_EQ(CancelLabel(), "Cancel"); // an existing category: selected, the sheet not told
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(TypeName("Wood/Bark"), wxID_OK);
        Press(page, 110);
    }
    // The slash becomes a space, and the list shows the folder's name, not the text typed.
    EXPECT_EQ(Lines(page, 107), (std::vector<std::string>{"Metals", "Wood Bark"}));
    EXPECT_TRUE(fs::is_directory(m_root / "Wood Bark"));
    EXPECT_EQ(page.GetCategoryIndex(), 1);
    EXPECT_EQ(CancelLabel(), "Close");

    // The new, empty category was selected after its creation, so the test goes back to Metals to
    // have an item to duplicate.
    SelectLine(page, 107, 0);
    Press(page, 109);
    // The copy becomes the selected item: the move further down takes "Gold (1)" without another
    // selection.
    EXPECT_EQ(Lines(page, 101), (std::vector<std::string>{"Gold", "Gold (1)"}));
    EXPECT_TRUE(fs::exists(m_root / "Metals/Gold (1).q3m"));

    // The move dialog opens on the item's own category: OK there moves nothing.
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog& dialog) { EXPECT_EQ(Item<wxListBox>(dialog, 101)->GetSelection(), 0); },
                       wxID_OK);
        Press(page, 111);
    }
    EXPECT_EQ(Lines(page, 101).size(), 2u);
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog& dialog) { SelectLine(dialog, 101, 1); }, wxID_OK);
        Press(page, 111);
    }
    // The page follows the moved item to its new category, so the item list read next is that of
    // Wood Bark.
    EXPECT_EQ(page.GetCategoryIndex(), 1);
    EXPECT_EQ(Lines(page, 101), (std::vector<std::string>{"Gold (1)"}));
    EXPECT_TRUE(fs::exists(m_root / "Wood Bark/Gold (1).q3m"));
    EXPECT_FALSE(fs::exists(m_root / "Metals/Gold (1).q3m"));
}

TEST_F(GalleryPagesTest, ADamagedItemIsListedBrokenAndOnlyDeletable) {
    CMaterialList* metals = Category("Metals", {"Gold"});
    const std::vector<uint8_t> whole = ReadFile((m_root / "Metals/Gold.q3m").string());
    CEnvironment* environment = NewEnvironment("e");
    // A complete record of another kind. Its bytes are intact, and it is damaged only in the sense
    // that it lies under a material's file name.
    const std::vector<uint8_t> other = RecordOf(environment);
    environment->Release();
    struct Damage {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Damage damages[] = {
        {"Cut", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))},
        {"Other", other},
        {"Junk", std::vector<uint8_t>(300, 0xA5)},
    };
    // The files are written past the operations, and each entry is given a path but no content.
    // The page has to find the damage when it reads the file.
    for (const Damage& d : damages) {
        const fs::path path = m_root / "Metals" / (std::string(d.name) + ".q3m");
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the entry points to them.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(d.bytes.data()), std::streamsize(d.bytes.size()));
        auto* material = new CMaterial;
        material->EnableUndo();
        ASSERT_TRUE(material->SetFilePath(KTString(path.string().c_str())));
        metals->GetList().InsertSorted(material);
    }
    CMaterials& page = Page();
    EXPECT_EQ(Lines(page, 101), (std::vector<std::string>{"Cut", "Gold", "Junk", "Other"}));
    for (int line : {0, 2, 3}) {
        SelectLine(page, 101, line);
        EXPECT_TRUE(page.GetPreview()->IsBroken()) << line;
        for (int id : {103, 109, 111})
            EXPECT_FALSE(IsEnabled(page, id)) << line << " " << id;
        EXPECT_TRUE(IsEnabled(page, 104)) << line;
        // Pressed although disabled: the list must still hold four lines, so no copy is made of a
        // broken item.
        Press(page, 109);
        EXPECT_EQ(Lines(page, 101).size(), 4u);
    }
    SelectLine(page, 101, 1);
    EXPECT_FALSE(page.GetPreview()->IsBroken());
    EXPECT_TRUE(IsEnabled(page, 103));
    // Selecting and previewing the damaged files must not have written to them.
    for (const Damage& d : damages)
        EXPECT_EQ(ReadFile((m_root / "Metals" / (std::string(d.name) + ".q3m")).string()), d.bytes) << d.name;

    // Delete still works for a damaged item.
    SelectLine(page, 101, 2);
    {
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining("Delete", platform::kMessageYesNo | platform::kMessageIconQuestion,
                               platform::kAnswerYes);
        Press(page, 104);
    }
    EXPECT_EQ(Lines(page, 101), (std::vector<std::string>{"Cut", "Gold", "Other"}));
    EXPECT_FALSE(fs::exists(m_root / "Metals/Junk.q3m"));
}

TEST_F(GalleryPagesTest, TheEnvironmentPageUsesItsOwnControls) {
    // This sheet is local and not held in m_sheet, so CloseSheet does not reach it and the test
    // destroys it itself.
    auto* sheet = new wxPropertySheetDialog(nullptr, wxID_ANY, "Gallery Manager");
    sheet->CreateButtons(wxOK | wxCANCEL);
    auto* page = new CEnvironments;
    ASSERT_TRUE(page->Create(sheet->GetBookCtrl()));
    sheet->GetBookCtrl()->AddPage(page, "Environments");
    sheet->Show();
    guitest::PumpUntilIdle();
    for (int id : {1417, 1419})
        EXPECT_NE(dynamic_cast<wxListBox*>(page->FindWindow(id)), nullptr) << id;
    EXPECT_NE(page->GetPreview(), nullptr);
    // The fixture puts nothing into the environment library, so the expected number is taken from
    // the library as it is.
    EXPECT_EQ(Lines(*page, 1417).size(), size_t(GetEnvironmentLibrary().GetCount()));
    // Stated as a relation, so that it holds both for an empty library and for one with a selected
    // item.
    for (int id : {1422, 1423, 1425})
        EXPECT_EQ(IsEnabled(*page, id), page->GetSelectedItem() != nullptr) << id;
    EXPECT_EQ(IsEnabled(*page, 1421), page->GetCategory() != nullptr);
    sheet->Destroy();
    guitest::PumpUntilIdle();
}

} // namespace
