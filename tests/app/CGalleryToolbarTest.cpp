// The gallery tool bar: where its buttons, tab strips and palettes lie for a cell size, the galleries each
// mode shows, the drop options with their commands, the tabs that follow the categories, and the formats.

#include "app/AppClipboard.h"
#include "app/CGalleryToolbar.h"
#include "app/CModeTabs.h"
#include "galleries/CMaterialPaletteWindow.h"
#include "galleries/GalleryDropOptions.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/frame.h>

#include <string>
#include <vector>

namespace {

using objecttest::ObjectTest;
using G = CGalleryToolbar;

// Builds a gallery bar in a plain frame of its own beside the running program and checks it
// through window rectangles, update events, commands and mouse clicks. SetUp creates and shows the
// bar before a test begins, since clicks and screen shots need it on the screen. A test then sets
// a size or a mode, or changes the material library, and compares what the bar shows. The drop
// options and the library are reached through free functions and not through the bar, so the tests
// that use them first give them a known state.
constexpr int kCell = 64;
// Further bars made in the same host add 1 or 2 to this id, so no two share one.
constexpr int kBarId = 59700;

class GalleryBarTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        host = new wxFrame(nullptr, wxID_ANY, "gallery bar", wxPoint(40, 40), wxSize(900, 300));
        bar = new CGalleryToolbar;
        ASSERT_TRUE(bar->Create(host, kCell, 0, kBarId));
        bar->Show();
        host->Show();
        guitest::WaitUntilShown(host);
        guitest::PumpUntilIdle();
    }
    // Runs even when SetUp stopped early, hence the null check. Destroying a frame is deferred
    // until the program is idle, so the pump lets the host and its child bar go before the base
    // closes down.
    void TearDown() override {
        if (host != nullptr)
            host->Destroy();
        guitest::PumpUntilIdle();
        ObjectTest::TearDown();
    }
    // The button of the row, from the top.
    static wxRect ButtonRect(int row) { return wxRect(5, 5 + 23 * row, 112, 23); }
    wxFrame* host = nullptr;
    CGalleryToolbar* bar = nullptr;
};

TEST_F(GalleryBarTest, ButtonsTabsAndPalettesLieWhereTheCellSizeAndTheBarsSizePutThem) {
    // The button order turns a row into a mode, because GetModeButton expects the mode. Rows
    // follow without a gap: row 2 starts at 5 + 2 * 23 = 51.
    for (int row = 0; row < G::kGalleryCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(bar->GetModeButton(G::kButtonOrder[size_t(row)])->GetRect(), ButtonRect(row));
    }
    EXPECT_EQ(bar->GetOptionButton(0)->GetRect(), wxRect(122, 5, 23, 23));
    EXPECT_EQ(bar->GetOptionButton(1)->GetRect(), wxRect(122, 28, 23, 23));
    // The material option shows its image from the resource library (its blue ball); the set option none.
    const auto bluePixels = [](wxWindow* button) {
        // Counts pixels that are clearly blue: (60, 120, 220) counts, while a light grey such as
        // (200, 200, 200) fails on its red and green.
        const wxImage shot = guitest::ScreenShot(button);
        int blue = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                blue += shot.GetBlue(x, y) > 150 && shot.GetRed(x, y) < 120 && shot.GetGreen(x, y) < 170;
        return blue;
    };
    int materialBlue = 0;
    // Painting may come after the window is shown, so each try takes a new shot. The count is
    // stored inside the condition so that the check below reports the last one.
    guitest::WaitFor([&] { return (materialBlue = bluePixels(bar->GetOptionButton(0))) > 20; },
                     "the material option's image drawn");
    EXPECT_GT(materialBlue, 20);
    EXPECT_EQ(bluePixels(bar->GetOptionButton(1)), 0);
    // Before any size event: the gallery area of the created bar (c + s wide, c high).
    const int c = kCell + 12;
    // For a cell of 64, c is 76 and the width 76 + 64 - 145 - 150 = -155, which is held at 1; the
    // height is 66. Only the position is compared here.
    const wxRect area(150, 5, std::max(1, c + kCell - 145 - 150), c - 10);
    for (int mode = 0; mode < G::kGalleryCount; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(bar->GetTabs(mode)->GetPosition(), area.GetPosition());
        EXPECT_EQ(bar->GetPalette(mode)->GetPosition(), wxPoint(150, 29));
    }
    // At 700 by 200 the tabs are 550 wide and the palette below them is 550 by 166, ending 5 above
    // the bottom edge. Hidden galleries are laid out as well, so a change of mode needs no new
    // layout.
    for (const wxSize size : {wxSize(700, 200), wxSize(480, 140)}) {
        SCOPED_TRACE(size.x);
        bar->SetSize(size);
        guitest::PumpUntilIdle();
        for (int mode = 0; mode < G::kGalleryCount; ++mode) {
            EXPECT_EQ(bar->GetTabs(mode)->GetRect(), wxRect(150, 5, size.x - 150, 24));
            EXPECT_EQ(bar->GetPalette(mode)->GetRect(), wxRect(150, 29, size.x - 150, size.y - 34));
        }
        for (int row = 0; row < G::kGalleryCount; ++row)
            EXPECT_EQ(bar->GetModeButton(G::kButtonOrder[size_t(row)])->GetRect(), ButtonRect(row));
    }
}

TEST_F(GalleryBarTest, SizeEventsBeforeCreationFinishedMoveNothing) {
    auto* early = new CGalleryToolbar;
    wxSizeEvent size(wxSize(800, 300));
    // Sent by hand before Create, when the bar has no galleries to move yet.
    early->ProcessWindowEvent(size);
    EXPECT_FALSE(early->IsInitialised());
    ASSERT_TRUE(early->Create(host, kCell, 0, kBarId + 1));
    // Creation sizes the bar before it is initialised: the galleries keep the area they were made in.
    const int c = kCell + 12;
    EXPECT_EQ(early->GetTabs(G::kMaterials)->GetSize().y, c - 10);
    EXPECT_TRUE(early->IsInitialised());
    early->Destroy();
}

TEST_F(GalleryBarTest, EachModeShowsItsGalleryAndChecksItsButton) {
    struct Case {
        int mode;
        int shown;
    };
    // The values 6 and -1 lie outside the galleries and fall back to the first. Comparing each
    // mode with the shown one also proves that the others are hidden.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}}) {
        SCOPED_TRACE(c.mode);
        bar->SetMode(c.mode);
        for (int mode = 0; mode < G::kGalleryCount; ++mode) {
            EXPECT_EQ(bar->GetTabs(mode)->IsShown(), mode == c.shown);
            EXPECT_EQ(bar->GetPalette(mode)->IsShown(), mode == c.shown);
        }
    }
    // Outside the modeler every mode button is enabled and the shown mode's is checked.
    bar->SetMode(G::kLighting);
    for (int mode = 0; mode < G::kGalleryCount; ++mode) {
        SCOPED_TRACE(mode);
        // The event is handed to the bar directly, with no wait for idle updates. A fresh one
        // reports neither enabled nor checked, so both answers come from the handler.
        wxUpdateUIEvent update(G::kGalleries[size_t(mode)].buttonId);
        update.SetEventObject(bar->GetModeButton(mode));
        bar->ProcessWindowEvent(update);
        EXPECT_TRUE(update.GetEnabled());
        EXPECT_EQ(update.GetChecked(), mode == G::kLighting);
    }
}

TEST_F(GalleryBarTest, TheDropOptionsToggleInTheirModesOnly) {
    SetMaterialDropOption(2);
    SetSetDropOption(1);
    struct Step {
        const char* what;
        int mode;
        int command;
        bool enabled;
        bool checkedAfter;
    };
    // The steps build on one another. The material option starts unchecked at 2 and returns there
    // after two toggles, while the set option is unchecked at 1 and ends checked at 2. Disabling
    // does not clear a mark: the third option, checked in mode 0, still reads checked in mode 2.
    const std::vector<Step> steps = {
        {"the material option in mode 0", 0, G::kMaterialOptionId, true, true},
        {"again", 0, G::kMaterialOptionId, true, false},
        {"the third option in mode 0", 0, G::kThirdOptionId, true, true},
        {"the set option is off in mode 0", 0, G::kSetOptionId, false, false},
        {"the set option in mode 2", 2, G::kSetOptionId, true, true},
        {"the material option is off in mode 2", 2, G::kMaterialOptionId, false, false},
        {"the third option is off in mode 2", 2, G::kThirdOptionId, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        bar->SetMode(s.mode);
        const guitest::CommandState before = guitest::QueryCommand(host, s.command);
        EXPECT_EQ(before.enabled, s.enabled);
        if (s.enabled)
            EXPECT_TRUE(guitest::SendCommand(host, s.command));
        EXPECT_EQ(guitest::QueryCommand(host, s.command).checked, s.checkedAfter);
    }
    EXPECT_EQ(GetMaterialDropOption(), 2u);
    EXPECT_EQ(GetSetDropOption(), 2u);
    EXPECT_EQ(G::GetThirdOption(), 1);
    SetSetDropOption(1);
    guitest::SendCommand(host, G::kThirdOptionId);
}

TEST_F(GalleryBarTest, TheMaterialTabsFollowTheCategories) {
    KTUndoSuppressor suppress;
    CMaterialCategoryList& library = GetMaterialLibrary();
    // The program's own categories are set aside for the test and put back after it.
    struct SetAside {
        CMaterialCategoryList& library;
        std::vector<KTUndoObject*> categories;
        // Each category gets an extra reference before it leaves the list, so the removal cannot
        // free it.
        explicit SetAside(CMaterialCategoryList& l) : library(l) {
            while (!library.IsEmpty()) {
                categories.push_back(library.GetHead());
                categories.back()->AddRef();
                library.RemoveHead();
            }
        }
        // Runs on an early return from a failed assertion too. The test's own categories go first;
        // the saved ones were taken from the head and are appended at the tail, so their old order
        // returns.
        ~SetAside() {
            KTUndoSuppressor suppress;
            library.RemoveAllAndFree(false);
            for (KTUndoObject* category : categories) {
                library.AddTail(category);
                category->Release();
            }
        }
    } aside(library);
    // The test refreshes the tabs by hand after each change of the library before it reads them.
    bar->RefreshMaterialTabs();
    EXPECT_EQ(bar->GetTabs(G::kMaterials)->GetTabCount(), 0);
    EXPECT_EQ(bar->GetPaletteCategory(G::kMaterials), nullptr);

    auto category = [](const char* name) {
        auto* list = new CMaterialList(10);
        list->EnableUndo();
        list->SetDescription(name);
        return list;
    };
    CMaterialList* first = category("First");
    library.AddTail(first);
    bar->RefreshMaterialTabs();
    ASSERT_EQ(bar->GetTabs(G::kMaterials)->GetTabCount(), 1);
    EXPECT_EQ(bar->GetTabs(G::kMaterials)->GetTabText(0), "First");
    EXPECT_EQ(bar->GetSelectedTab(G::kMaterials), 0);
    EXPECT_EQ(bar->GetPaletteCategory(G::kMaterials), static_cast<CNamedNamedObjectList*>(first));

    CMaterialList* second = category("Second");
    library.AddTail(second);
    bar->RefreshMaterialTabs();
    // The second tab clicked with the mouse.
    CModeTabs* tabs = bar->GetTabs(G::kMaterials);
    // The strip is hidden in other modes, so its mode is set before the click.
    bar->SetMode(G::kMaterials);
    guitest::PumpUntilIdle();
    ASSERT_EQ(tabs->GetTabCount(), 2);
    guitest::Click(tabs, tabs->GetTabRect(1).GetPosition() + wxPoint(4, 4));
    guitest::PumpUntilIdle();
    EXPECT_EQ(bar->GetSelectedTab(G::kMaterials), 1);
    EXPECT_EQ(bar->GetPaletteCategory(G::kMaterials), static_cast<CNamedNamedObjectList*>(second));
    // The category removed is the selected one. Index 1 no longer exists after the refresh, so the
    // selection goes back to 0 and the palette to the first category.
    library.RemoveAt(library.GetTailPosition());
    bar->RefreshMaterialTabs();
    EXPECT_EQ(bar->GetSelectedTab(G::kMaterials), 0);
    EXPECT_EQ(bar->GetPaletteCategory(G::kMaterials), static_cast<CNamedNamedObjectList*>(first));

    library.RemoveAllAndFree(false);
    bar->RefreshAllTabs();
    EXPECT_EQ(bar->GetTabs(G::kMaterials)->GetTabCount(), 0);
}

TEST_F(GalleryBarTest, ASecondBarKeepsTheFormatsOfTheFirst) {
    std::vector<std::string> before;
    for (int format = kFormatAnimationSet; format < kFormatCount; ++format)
        before.push_back(GetClipboardFormat(AppClipboardFormat(format)).GetId().utf8_string());
    auto* second = new CGalleryToolbar;
    ASSERT_TRUE(second->Create(host, kCell, 0, kBarId + 2));
    // The names were stored from index 0, so the first format's number is subtracted to find the
    // matching entry.
    for (int format = kFormatAnimationSet; format < kFormatCount; ++format)
        EXPECT_EQ(GetClipboardFormat(AppClipboardFormat(format)).GetId().utf8_string(),
                  before[size_t(format - kFormatAnimationSet)]);
    auto* palette = dynamic_cast<CMaterialPaletteWindow*>(second->GetPalette(G::kMaterials));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetDragFormat().GetId().utf8_string(), "Kalvo 3D Material");
    second->Destroy();
}

TEST_F(GalleryBarTest, ClickingTheModeButtonsShowsEachGallery) {
    bar->SetSize(700, 160);
    guitest::PumpUntilIdle();
    // SetMode is not called here, so a mode can only change through the click on its button.
    for (int mode : G::kButtonOrder) {
        SCOPED_TRACE(mode);
        wxWindow* button = bar->GetModeButton(mode);
        guitest::Click(button, wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
        guitest::PumpUntilIdle();
        EXPECT_EQ(bar->GetMode(), mode);
        EXPECT_TRUE(bar->GetTabs(mode)->IsShown());
        const wxImage picture = guitest::ScreenShot(bar);
        ASSERT_TRUE(picture.IsOk());
        guitest::SavePicture(picture, "app/gallery-bar-mode-" + std::to_string(mode) + ".png");
    }
}

TEST_F(GalleryBarTest, PicturesOfEachMode) {
    bar->SetSize(700, 160);
    for (int mode = 0; mode < G::kGalleryCount; ++mode) {
        bar->SetMode(mode);
        guitest::PumpUntilIdle();
        const wxImage picture = guitest::ScreenShot(bar);
        ASSERT_TRUE(picture.IsOk());
        // The names differ from those of the click test, so neither test overwrites the other's
        // pictures.
        guitest::SavePicture(picture, "app/gallery-bar-set-mode-" + std::to_string(mode) + ".png");
    }
}

} // namespace
