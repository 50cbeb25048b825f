// The gallery tool bar's palettes in a real window: the grid and its scrolling, the cells made once and
// hidden when unused, the names and tips, items dropped on the free area and edited in a cell stored in
// the category's folder, the menu's commands, and the bevel palette with its drag block.

#include "galleries/CAnimationPaletteWindow.h"
#include "galleries/CBevelPaletteWindow.h"
#include "galleries/CEnvironmentPaletteWindow.h"
#include "galleries/CMaterialPaletteWindow.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "materials/CEnvironmentList.h"
#include "materials/CMaterialCategoryList.h"
#include "pages/KTControls.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"
#include "scene/CMaterialList.h"
#include "tests/galleries/GalleriesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace galleriestest;

// Puts palettes into a real frame and checks cell positions, scrolling, tips and drawn pixels
// against numbers worked out from the layout. A test fills the program's library through
// Materials, builds a palette with Make and connects the two with SetCategory. Edits and drops are
// then sent in as events or data blocks and followed through to the category list and its files.
// Both gallery folders and both libraries are global, so the fixture redirects them before a test
// and restores the folders after it.
class GalleryPalettesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddProgramResources();
        // Comes before any palette is made, because Make asks for the registered format by its
        // key.
        RegisterGalleryClipboardFormats();
        const std::string n = std::to_string(++s_count);
        m_materials = guitest::HomeFolder() / ("palette-materials-" + n);
        m_environments = guitest::HomeFolder() / ("palette-environments-" + n);
        for (const fs::path& root : {m_materials, m_environments}) {
            fs::remove_all(root);
            fs::create_directories(root);
        }
        // Slot 0 holds the materials folder and slot 1 the environments folder; TearDown puts them
        // back by the same indices.
        m_saved[0] = g_MaterialsFolder;
        m_saved[1] = g_EnvironmentsFolder;
        g_MaterialsFolder = KTString(m_materials.string().c_str());
        g_EnvironmentsFolder = KTString(m_environments.string().c_str());
        m_frame = new wxFrame(nullptr, wxID_ANY, "Palettes", wxPoint(20, 20), wxSize(700, 500));
        // The frame would stretch a lone child over its client area.
        m_host = new wxPanel(m_frame);
        m_frame->Show();
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        // The palettes go with the frame, before the libraries they show are emptied.
        m_frame->Destroy();
        guitest::PumpUntilIdle();
        KTUndoSuppressor suppress;
        GetMaterialLibrary().RemoveAllAndFree(false);
        GetEnvironmentLibrary().RemoveAllAndFree(false);
        AnimationGallery().RemoveAllAndFree(false);
        g_MaterialsFolder = m_saved[0];
        g_EnvironmentsFolder = m_saved[1];
    }

    // Goes through CreateCategory, which accepts an existing name, so the same category could be
    // filled in two calls.
    CMaterialList* Materials(const char* name, const std::vector<std::string>& items) {
        GalleryOperations ops(GalleryKind::kMaterials, GetMaterialLibrary());
        CNamedNamedObjectList* category = nullptr;
        EXPECT_NE(ops.CreateCategory(KTString(name), category), GalleryOperations::kCreateRefused);
        for (const std::string& item : items) {
            CMaterial* material = NewMaterial(item.c_str());
            EXPECT_TRUE(ops.AddNewItem(category, material));
            material->Release();
        }
        return dynamic_cast<CMaterialList*>(category);
    }

    // A palette whose client area is width x height.
    template <class Palette> Palette* Make(int width, int height, AppClipboardFormat format, int kind = 0) {
        // Not deleted by the tests: the host panel is its parent, and wxWidgets deletes children
        // with their parent.
        auto* palette = new Palette;
        palette->SetDragFormat(GetClipboardFormat(format));
        if constexpr (std::is_same_v<Palette, CAnimationPaletteWindow>)
            EXPECT_TRUE(palette->Create(nullptr, 0, wxRect(0, 0, width, height), m_host, 9050, kind));
        else
            EXPECT_TRUE(palette->Create(nullptr, 0, wxRect(0, 0, width, height), m_host, 9083));
        // Create is given an outer rectangle, and a border would reduce the space inside. Setting
        // the client size makes the widths in the tests exact.
        palette->SetClientSize(width, height);
        guitest::PumpUntilIdle();
        return palette;
    }

    // The width of a palette's scroll bar.
    int BarWidth() {
        // The width depends on the platform and theme, so it is measured on a short-lived palette.
        // Tests add it to the width they need for columns, which keeps the column counts the same
        // everywhere.
        auto* probe = Make<CMaterialPaletteWindow>(300, 100, kFormatMaterial);
        const int width = probe->GetScrollBar()->GetSize().x;
        probe->Destroy();
        return width;
    }

    static inline int s_count = 0;
    fs::path m_materials, m_environments;
    KTString m_saved[2];
    wxFrame* m_frame = nullptr;
    wxPanel* m_host = nullptr;
};

TEST_F(GalleryPalettesTest, TheGridItsContentHeightAndScrolling) {
    CMaterialList* eight = Materials("Eight", {"A", "B", "C", "D", "E", "F", "G", "H"});
    const int bar = BarWidth();
    ASSERT_GT(bar, 0);

    // Too narrow for one column: nothing placed, content 3, the bar disabled.
    auto* narrow = Make<CMaterialPaletteWindow>(bar + 69, 100, kFormatMaterial);
    // Without the bar 69 pixels remain, one less than the 70 a column takes.
    narrow->SetCategory(eight);
    EXPECT_EQ(narrow->GetColumns(), 0);
    EXPECT_EQ(narrow->GetRows(), 0);
    // With no rows only the top margin of 3 is left.
    EXPECT_EQ(narrow->GetContentHeight(), 3);
    EXPECT_FALSE(narrow->GetScrollBar()->IsEnabled());
    narrow->Destroy();

    // Eight items in three columns: three rows of 70 (material) or 88 (presets, with labels).
    auto* palette = Make<CMaterialPaletteWindow>(bar + 3 * 70 + 20, 100, kFormatMaterial);
    palette->SetCategory(eight);
    // Apart from the bar there are 230 pixels, and 230 / 70 gives three columns; eight items then
    // need three rows, the last with two.
    EXPECT_EQ(palette->GetColumns(), 3);
    EXPECT_EQ(palette->GetRows(), 3);
    // The margin of 3 plus three rows of 70. This is more than the 100 visible pixels, so the bar
    // is enabled.
    EXPECT_EQ(palette->GetContentHeight(), 213);
    EXPECT_TRUE(palette->GetScrollBar()->IsEnabled());
    // Cells fill row by row: cell 7 has column 7 % 3 = 1 and row 7 / 3 = 2, which gives (73, 143).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(palette->GetCell(i)->GetPosition(), wxPoint(3 + 70 * (i % 3), 3 + 70 * (i / 3))) << i;
    struct Step {
        int code;
        int position;
    };
    using P = CGalleryPaletteWindow;
    // A line is 70 and a page is the visible height, 100, held between 0 and 114. So 70 + 70 stops
    // at 114, 114 - 100 gives 14, another page up stops at 0, and 114 - 70 gives 44. The thumb
    // step passes no position and the palette stays where it was.
    const Step steps[] = {{P::kLineDown, 70},  {P::kLineDown, 114}, {P::kLineDown, 114}, {P::kPageUp, 14},
                          {P::kPageUp, 0},     {P::kLineUp, 0},     {P::kPageDown, 100}, {P::kPageDown, 114},
                          {P::kThumbPosition, 114}, {P::kLineUp, 44}};
    for (const Step& step : steps) {
        palette->OnVScroll(step.code);
        EXPECT_EQ(palette->GetScrollPosition(), step.position) << "code " << step.code;
        EXPECT_EQ(palette->GetCell(0)->GetPosition().y, 3 - step.position);
    }
    // Tracking takes the position from the argument, and cells move while the thumb is dragged:
    // cell 7 goes from y 143 to 113.
    palette->OnVScroll(P::kThumbTrack, 30);
    EXPECT_EQ(palette->GetCell(7)->GetPosition(), wxPoint(73, 143 - 30));
    // A layout shows the top again.
    palette->LayoutCells();
    EXPECT_EQ(palette->GetScrollPosition(), 0);

    CAnimationSetList* presets = new CAnimationSetList(10);
    presets->EnableUndo();
    presets->SetDescription("Moves");
    AnimationGallery().InsertSorted(presets);
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
        auto* set = Held(new CTransformAnimationSet);
        // Description and name differ on purpose, so that the label check below shows which of the
        // two the palette draws: the name.
        set->SetDescription(name);
        set->SetName((std::string(name) + " move").c_str());
        presets->GetList().InsertSorted(set);
        set->Release();
    }
    auto* animations = Make<CAnimationPaletteWindow>(bar + 3 * 70 + 20, 300, kFormatAnimationSet, 2);
    animations->SetCategory(presets);
    // Presets start at 12 and take 88 per row because of the label: 12 + 3 * 88 = 276.
    EXPECT_EQ(animations->GetContentHeight(), 276);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(animations->GetCell(i)->GetPosition(), wxPoint(3 + 70 * (i % 3), 12 + 88 * (i / 3))) << i;
    EXPECT_EQ(animations->GetCellLabel(1), "B move");
    guitest::PumpFor(std::chrono::milliseconds(100));
    guitest::SavePicture(guitest::ScreenShot(animations), "galleries/palette-presets.png");

    // The bevel palette: its text before the first fill; 140 pixels and the bar give two columns.
    auto* bevels = Make<CBevelPaletteWindow>(140 + bar, 300, kFormatBevelSet);
    // Moved to the right of the preset palette, so that it is not covered when its picture is
    // taken.
    bevels->Move(300, 0);
    EXPECT_EQ(bevels->GetItemCount(), 0);
    EXPECT_EQ(bevels->GetEmptyText(), "No bevels are available.");
    guitest::PumpFor(std::chrono::milliseconds(100));
    // Taken before Fill, as the empty text disappears with the first item. It is saved and
    // examined further down.
    const wxImage empty = guitest::ScreenShot(bevels);
    bevels->Fill();
    // 140 / 70 is exactly two, so the full width is used and one pixel less would give a single
    // column.
    EXPECT_EQ(bevels->GetColumns(), 2);
    EXPECT_EQ(bevels->GetRows(), 3);
    // The same 12 + 3 * 88 as for the presets, so bevel rows have room for labels too.
    EXPECT_EQ(bevels->GetContentHeight(), 276);
    EXPECT_EQ(bevels->GetCellLabel(2), wxString::FromUTF8(TextOf(602)));
    EXPECT_EQ(bevels->GetBevelCell(4)->GetBitmapId(), 702u);
    guitest::PumpFor(std::chrono::milliseconds(100));
    guitest::SavePicture(empty, "galleries/palette-bevels-empty.png");
    guitest::SavePicture(guitest::ScreenShot(bevels), "galleries/palette-bevels.png");
    // The empty text is drawn in the middle.
    int dark = 0;
    // Scans across the middle of the 300 pixel height, leaving out the bar. Two rows are looked
    // at, 150 and 148, so that text whose strokes miss one of them is still found. The test relies
    // on dark text over a light background.
    for (int x = 0; x < empty.GetWidth() - bar; ++x)
        if (empty.GetRed(x, 150) + empty.GetGreen(x, 150) < 200 || empty.GetRed(x, 148) < 100)
            ++dark;
    EXPECT_GT(dark, 0) << "the empty text";
}

TEST_F(GalleryPalettesTest, ASmallerCategoryHidesTheSurplusCellsAndTheirTips) {
    CMaterialList* six = Materials("Six", {"A1", "A2", "A3", "A4", "A5", "A6"});
    CMaterialList* two = Materials("Two", {"Brass", "Gold"});
    auto* palette = Make<CMaterialPaletteWindow>(300, 300, kFormatMaterial);
    EXPECT_EQ(palette->GetEmptyText(), wxString::FromUTF8(TextOf(2320)));
    palette->SetCategory(six);
    // A point well inside the fifth cell, worked out while it is shown and kept for use after it
    // is hidden.
    const wxPoint fifth = palette->GetCell(4)->GetRect().GetPosition() + wxPoint(30, 30);
    EXPECT_EQ(palette->GetToolTipAt(fifth), "A5");
    palette->SetCategory(two);
    // The count stays at six although two items are shown: cells are kept for a later, larger
    // category and not destroyed.
    EXPECT_EQ(palette->GetCellCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(palette->GetCell(i)->IsShown(), i < 2) << i;
    EXPECT_EQ(palette->GetToolTipAt(fifth), "");
    // A hidden cell keeps its place in the window, so the hit test has to leave it out; otherwise
    // the old point would still find index 4.
    EXPECT_EQ(palette->HitTestCell(fifth), -1);
    EXPECT_EQ(palette->GetToolTipAt(palette->GetCell(1)->GetPosition() + wxPoint(10, 10)), "Gold");
    EXPECT_TRUE(palette->GetItemCell(0)->IsEditable());
    // The format given to the palette in Make has been passed on to its cells.
    EXPECT_EQ(palette->GetItemCell(1)->GetDragFormat(), GetClipboardFormat(kFormatMaterial));
    // A null category is allowed and empties the palette, hiding the remaining cells.
    palette->SetCategory(nullptr);
    EXPECT_EQ(palette->GetItemCount(), 0);
    EXPECT_FALSE(palette->GetCell(0)->IsShown());
}

TEST_F(GalleryPalettesTest, DropsAreStoredUnderNumberedNamesAndDamagedBlocksStoreNothing) {
    CMaterialList* metals = Materials("Metals", {"Gold"});
    auto* palette = Make<CMaterialPaletteWindow>(300, 200, kFormatMaterial);
    // No category shown: a drop is read and discarded.
    CMaterial* gold = NewMaterial("Gold");
    // The block is a copy in bytes, so it stays usable for the later drops after the material is
    // released.
    const std::vector<uint8_t> block = BuildMaterialBlock(gold, 0);
    gold->Release();
    // The block is sound, and false comes from the lack of a category alone.
    EXPECT_FALSE(palette->DropBlock(block));

    palette->SetCategory(metals);
    EXPECT_TRUE(palette->DropBlock(block));
    EXPECT_TRUE(palette->DropBlock(block));
    // Both drops carry "Gold". The first finds it taken and becomes "Gold 1", the second goes on
    // to "Gold 2".
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold", "Gold 1", "Gold 2"}));
    EXPECT_EQ(palette->GetItemCount(), 3);
    EXPECT_TRUE(fs::exists(m_materials / "Metals/Gold 2.q3m"));

    const auto before = Tree(m_materials);
    const std::vector<uint8_t> cut(block.begin(), block.begin() + std::ptrdiff_t(block.size() / 2));
    std::vector<uint8_t> garbage(block.size(), 0xA5);
    // Three kinds of bad data: a block cut in half, one of full length filled with a single value,
    // and an empty one. Each must be turned down without a new file or list entry.
    for (const auto& damaged : {cut, garbage, std::vector<uint8_t>()})
        EXPECT_FALSE(palette->DropBlock(damaged));
    EXPECT_EQ(Tree(m_materials), before);
    EXPECT_EQ(Names(metals).size(), 3u);

    // Through the drop operation, as the drop target calls it.
    wxCustomDataObject data(GetClipboardFormat(kFormatMaterial));
    data.SetData(block.size(), block.data());
    // The point lies on free area: three items take at most two rows at this width, and the second
    // row ends at 3 + 2 * 70 = 143, above y 150.
    palette->OnDrop(&data, wxDragCopy, wxPoint(250, 150));
    EXPECT_EQ(Names(metals).size(), 4u);
    EXPECT_TRUE(fs::exists(m_materials / "Metals/Gold 3.q3m"));
}

TEST_F(GalleryPalettesTest, AnEditedCellRewritesItsFileAndAFailedWriteKeepsTheEntry) {
    CMaterialList* metals = Materials("Metals", {"Brass", "Gold"});
    auto* palette = Make<CMaterialPaletteWindow>(300, 200, kFormatMaterial);
    palette->SetCategory(metals);
    // Builds the event a cell sends to its palette: the id carries the index, counted from
    // kFirstCellId, and the integer carries the code. ProcessEvent runs the handler before it
    // returns, so the files can be checked straight after.
    auto notify = [&](int index, int code) {
        wxCommandEvent event(KT_EVT_NOTIFY, CGalleryPaletteWindow::kFirstCellId + index);
        event.SetInt(code);
        event.SetEventObject(palette->GetCell(index));
        palette->GetEventHandler()->ProcessEvent(event);
    };
    // The cell shows the list's own object, so changing the description here changes the entry
    // itself. The palette learns of it only through the notification.
    CMaterial* brass = static_cast<CMaterialPreviewWindow*>(palette->GetCell(0))->GetMaterial();
    brass->SetDescription("Bronze");
    notify(0, CMaterialPreviewWindow::kEditedCode);
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Bronze", "Gold"}));
    EXPECT_TRUE(fs::exists(m_materials / "Metals/Bronze.q3m"));
    EXPECT_FALSE(fs::exists(m_materials / "Metals/Brass.q3m"));

    // Renamed to a name the category has: numbered.
    brass->SetDescription("Gold");
    notify(0, CMaterialPreviewWindow::kEditedCode);
    // The edited material gives way and becomes "Gold 1"; the item that had the name first keeps
    // it.
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold", "Gold 1"}));
    EXPECT_FALSE(fs::exists(m_materials / "Metals/Bronze.q3m"));

    // A write that fails: the message, the entry and the old file kept.
    fs::create_directories(m_materials / "Metals/Tin.q3m");
    // Fetched again, because the rename moved the entry: the edited material was at cell 0 and is
    // now at cell 1.
    CMaterial* edited = static_cast<CMaterialPreviewWindow*>(palette->GetCell(1))->GetMaterial();
    const std::string oldFile = edited->GetFilePath().GetString();
    const std::vector<uint8_t> bytes = ReadFile(oldFile);
    edited->SetDescription("Tin");
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3022), platform::kMessageIconError, platform::kAnswerOk);
        notify(1, CMaterialPreviewWindow::kEditedCode);
    }
    // Looked up by object and not by name, since the description already reads "Tin" while the
    // file is still the old one.
    EXPECT_EQ(metals->GetList().Find(edited) != nullptr, true);
    EXPECT_EQ(ReadFile(oldFile), bytes);
    EXPECT_EQ(std::string(edited->GetFilePath().GetString()), oldFile);
}

TEST_F(GalleryPalettesTest, TheEditOfTheCellAfterThe257thReachesItsFile) {
    std::vector<std::string> names;
    // Numbers from 1000 up have four digits throughout, so sorting by text keeps them in numeric
    // order and index 258 is M1258.
    for (int i = 0; i < 260; ++i)
        names.push_back("M" + std::to_string(1000 + i));
    CMaterialList* many = Materials("Many", names);
    auto* palette = Make<CMaterialPaletteWindow>(300, 200, kFormatMaterial);
    palette->SetCategory(many);
    ASSERT_EQ(palette->GetCellCount(), 260);
    auto* cell = static_cast<CMaterialPreviewWindow*>(palette->GetCell(258));
    // Cell ids start at 200, so index 258 has id 200 + 258 = 458. An index cut to eight bits would
    // come out as 2 and the edit would go to M1002.
    EXPECT_EQ(cell->GetId(), 458);
    cell->GetMaterial()->SetDescription("Zeta");
    // Sent by the cell itself, so the id on the event is the window's own and not one made up by
    // the test.
    cell->Notify(CMaterialPreviewWindow::kEditedCode);
    EXPECT_TRUE(fs::exists(m_materials / "Many/Zeta.q3m"));
    EXPECT_FALSE(fs::exists(m_materials / "Many/M1258.q3m"));
    // Z sorts after M, so the renamed entry has moved to the end of the list.
    EXPECT_EQ(Names(many).back(), "Zeta");
}

// Materials are edited in place, but here the cell ends up holding a different object. The palette
// must put that object into the list where the old one stood, and the index in the event's id
// tells it where.
TEST_F(GalleryPalettesTest, AnEditedEnvironmentCopyReplacesTheEntryAtItsIndex) {
    GalleryOperations ops(GalleryKind::kEnvironments, GetEnvironmentLibrary());
    CNamedNamedObjectList* skies = nullptr;
    ASSERT_EQ(ops.CreateCategory(KTString("Skies"), skies), GalleryOperations::kCreated);
    for (const char* name : {"Dawn", "Dusk"}) {
        CEnvironment* environment = NewEnvironment(name);
        ASSERT_TRUE(ops.AddNewItem(skies, environment));
        environment->Release();
    }
    auto* palette = Make<CEnvironmentPaletteWindow>(300, 200, kFormatEnvironment);
    EXPECT_EQ(palette->GetEmptyText(), wxString::FromUTF8(TextOf(2350)));
    palette->SetCategory(skies);
    auto* cell = static_cast<CEnvironmentPreviewWindow*>(palette->GetCell(1));
    auto* clone = static_cast<CEnvironment*>(cell->GetEnvironment()->Clone());
    clone->EnableUndo();
    // The test holds its own reference to the clone across SetObject and gives it up afterwards.
    // From then on the clone lives through the cell and the list.
    clone->AddRef();
    clone->SetDescription("Night");
    cell->SetObject(clone, false);
    clone->Release();
    wxCommandEvent event(KT_EVT_NOTIFY, CGalleryPaletteWindow::kFirstCellId + 1);
    event.SetInt(CEnvironmentPreviewWindow::kEditedCode);
    palette->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(Names(skies), (std::vector<std::string>{"Dawn", "Night"}));
    // The clone itself is in the list, not a further copy of it.
    EXPECT_TRUE(skies->GetList().Find(clone) != nullptr);
    EXPECT_TRUE(fs::exists(m_environments / "Skies/Night.q3e"));
    EXPECT_FALSE(fs::exists(m_environments / "Skies/Dusk.q3e"));
}

TEST_F(GalleryPalettesTest, TheMenusCommandsAndNewItemsNeedACategory) {
    struct Menu {
        int index;
        std::vector<int> commands;
    };
    for (const Menu& m : {Menu{0, {10871, 10872}}, Menu{1, {10869, 10870}}, Menu{2, {9110}}, Menu{3, {10485}},
                          Menu{4, {10477}}}) {
        // The loaded menu belongs to the caller, so a unique_ptr frees it at the end of each pass.
        std::unique_ptr<wxMenu> menu(CGalleryPaletteWindow::LoadPaletteMenu(m.index));
        ASSERT_NE(menu, nullptr) << m.index;
        std::vector<int> commands;
        for (const wxMenuItem* item : menu->GetMenuItems())
            commands.push_back(item->GetId());
        // Ids are compared in menu order, so a moved command fails as well as a missing one.
        EXPECT_EQ(commands, m.commands) << m.index;
    }
    EXPECT_EQ(CGalleryPaletteWindow::LoadPaletteMenu(5), nullptr);

    auto* palette = Make<CMaterialPaletteWindow>(300, 200, kFormatMaterial);
    // Without a category no dialog opens (an unscripted one fails the test).
    palette->RunMenuCommand(CMaterialPaletteWindow::kNewMaterialCommand);
    CMaterialList* metals = Materials("Metals", {});
    palette->SetCategory(metals);
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog&) {}, wxID_OK);
        palette->RunMenuCommand(CMaterialPaletteWindow::kNewMaterialCommand);
    }
    // Fatal, because the first name is used below to build the path. The name given to a new
    // material is not fixed by this test.
    ASSERT_EQ(Names(metals).size(), 1u);
    EXPECT_EQ(palette->GetItemCount(), 1);
    EXPECT_TRUE(fs::exists(m_materials / ("Metals/" + Names(metals)[0] + ".q3m")));
}

TEST_F(GalleryPalettesTest, PressingABevelStartsADragOfItsBlock) {
    auto* bevels = Make<CBevelPaletteWindow>(300, 200, kFormatBevelSet);
    bevels->Fill();
    // The click goes to a position on the screen, so the cell must really be visible there first.
    guitest::WaitFor([&] { return bevels->GetCell(2)->IsShownOnScreen(); }, "the bevel cells on the screen");
    guitest::PumpFor(std::chrono::milliseconds(300));
    std::vector<std::vector<uint8_t>> blocks;
    // Stands in for the system's drag and drop, which would otherwise wait for a real mouse. The
    // bytes are copied inside the handler, as the data object need not outlive the drag.
    platform::DragHandler previous = platform::SetDragHandler([&](unsigned allowed, void* data, void*) {
        EXPECT_EQ(allowed, unsigned(platform::kDragCopy | platform::kDragMove | platform::kDragLink));
        auto* custom = static_cast<wxCustomDataObject*>(data);
        const auto* bytes = static_cast<const uint8_t*>(custom->GetData());
        blocks.emplace_back(bytes, bytes + custom->GetSize());
        return unsigned(platform::kDragNone);
    });
    guitest::Click(bevels->GetCell(2), wxPoint(30, 30));
    guitest::PumpUntilIdle();
    // Put back before the fatal check below. The handler refers to a local vector, and leaving the
    // test early with it still installed would leave that reference dangling.
    platform::SetDragHandler(std::move(previous));
    ASSERT_EQ(blocks.size(), 1u);
    // The expected block is written with the program's own archive: the bevel's label, then 2, the
    // index of the pressed cell, then 1. The archive is flushed and closed before the bytes are
    // read, because it buffers what it writes.
    KTMemoryFile file(1024);
    {
        KTArchive ar(&file, KTArchive::store, 4096);
        ar.WriteString(KTString(TextOf(602).c_str()));
        ar.WriteDWord(2);
        ar.WriteDWord(1);
        ar.Flush();
    }
    const uint8_t* expected = file.GetData();
    EXPECT_EQ(blocks[0], std::vector<uint8_t>(expected, expected + size_t(file.GetLength())));
    EXPECT_EQ(bevels->GetToolTipAt(bevels->GetCell(3)->GetPosition() + wxPoint(5, 5)),
              wxString::FromUTF8(TextOf(603)));
}

} // namespace

namespace {

// A material named name saved by SaveAs at the path.
void SaveMaterial(const fs::path& path, const char* name, float red) {
    // SaveAs takes the path as given, so file name and stored name can differ. That is what lets
    // two files here claim the same name.
    CMaterial* material = NewMaterial(name);
    CColorMap map = FirstFinish(material).colorMap;
    map.baseColor = CColor(red, 0.3f, 0.2f, 0.0f, 0.0f);
    FirstFinish(material).SetColorMap(map);
    EXPECT_TRUE(material->SaveAs(KTString(path.string().c_str()))) << path;
    material->Release();
}

TEST_F(GalleryPalettesTest, AGalleryWrittenAsFoldersIsListedInByteOrderWithThumbnailsInTheGrid) {
    // The thumbnails examined at the end of the test are drawn through this renderer.
    CreateMaterialPreviewRenderer();
    // Stones and stones must be two folders, so the test needs a file system that tells letter
    // case apart.
    for (const char* folder : {"Metals/Old", "Stones", "stones"})
        fs::create_directories(m_materials / folder);
    SaveMaterial(m_materials / "Metals/Gold copy.q3m", "Gold", 0.9f);
    SaveMaterial(m_materials / "Metals/Gold.q3m", "Gold", 0.1f); // the same stored name: dropped
    SaveMaterial(m_materials / "Metals/gold.q3m", "gold", 0.7f);
    SaveMaterial(m_materials / "Metals/A B .q3m", "A:B?", 0.5f);
    SaveMaterial(m_materials / "Metals/Old/Iron.q3m", "Iron", 0.3f); // nested: an item of Metals
    SaveMaterial(m_materials / "Stones/Slate.q3m", "Slate", 0.2f);
    // Neither this file nor the one without an extension may appear among the items below.
    std::ofstream(m_materials / "Metals/notes.txt") << "not an item";
    std::ofstream(m_materials / "Metals/README") << "no dot";

    // Library and cache are both cleared before loading, so that the entries come from the folders
    // written above and not from an earlier load.
    CKalvo3DApp::FreeMaterials();
    CKalvo3DApp::ClearLibraryCache();
    CKalvo3DApp::LoadMaterials();
    CMaterialCategoryList& library = GetMaterialLibrary();
    std::vector<std::string> categories;
    for (KTPosition pos = library.GetHeadPosition(); pos;)
        categories.push_back(static_cast<CNamedObject*>(library.GetNext(pos))->GetDescription().GetString());
    // Without a default material the loader adds its own category of one.
    EXPECT_EQ(categories, (std::vector<std::string>{TextOf(2341), "Metals", "Stones", "stones"}));
    auto* metals = dynamic_cast<CMaterialList*>(library.GetObjectAt(library.FindByName("Metals", false)));
    ASSERT_NE(metals, nullptr);
    // Byte order: ' ' before '.', capitals before small letters; the first file of a name wins.
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"A:B?", "Gold", "Iron", "gold"}));
    auto* gold = static_cast<CMaterial*>(metals->GetList().GetAt(metals->GetList().FindIndex(1)));
    // Two files store the name "Gold"; the path shows that the entry came from "Gold copy.q3m",
    // which sorts before "Gold.q3m".
    EXPECT_EQ(std::string(gold->GetFilePath().GetString()), (m_materials / "Metals/Gold copy.q3m").string());

    // Apart from the bar there are 150 pixels, which gives two columns with 10 to spare, so the
    // four items form a square of two rows.
    auto* palette = Make<CMaterialPaletteWindow>(BarWidth() + 2 * 70 + 10, 240, kFormatMaterial);
    palette->SetCategory(metals);
    ASSERT_EQ(palette->GetColumns(), 2);
    guitest::WaitFor([&] { return palette->GetCell(3)->IsShownOnScreen(); }, "the cells on the screen");
    guitest::PumpFor(std::chrono::milliseconds(200));
    const wxImage shot = guitest::ScreenShot(palette);
    guitest::SavePicture(shot, "galleries/palette-materials-from-folders.png");
    // A sample of bare background: x 1 is left of the first column, which starts at 3, and y 230
    // is below the second row, which ends at 143.
    const wxColour face(shot.GetRed(1, 230), shot.GetGreen(1, 230), shot.GetBlue(1, 230));
    for (int i = 0; i < 4; ++i) {
        const int x = 3 + 70 * (i % 2), y = 3 + 70 * (i / 2);
        EXPECT_EQ(palette->GetCell(i)->GetPosition(), wxPoint(x, y)) << i;
        // The thumbnail fills the cell's middle; the background shows between the cells.
        const wxColour middle(shot.GetRed(x + 32, y + 32), shot.GetGreen(x + 32, y + 32), shot.GetBlue(x + 32, y + 32));
        // A cell that stayed blank would show the background colour at its centre.
        EXPECT_NE(middle, face) << "cell " << i;
        // At 66 pixels from its left edge a cell has ended, and the next begins at 70, so this
        // point lies in the gap and must have the background colour.
        EXPECT_EQ(wxColour(shot.GetRed(x + 66, y + 32), shot.GetGreen(x + 66, y + 32), shot.GetBlue(x + 66, y + 32)),
                  face)
            << "between the cells " << i;
    }
}

} // namespace
