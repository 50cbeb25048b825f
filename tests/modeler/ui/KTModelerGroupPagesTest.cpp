// The smoothing group and surface group pages driven through their windows: which group checks can be
// clicked in each mode and selection mode, and surfaces made, hidden, shown, selected, given a dropped
// material, and the page's index kept within the surfaces left after an undo.
#include "modeler/ui/KTModelerMeshPages.h"

#include <wx/listbox.h>
#include <wx/tglbtn.h>

#include <memory>

#include "app/AppClipboard.h"
#include "app/CommandIds.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

using Bar = KTModelerPropertyBar;
using Smoothing = KTModelerSmoothingGroupSettings;
using Surfaces = KTModelerSurfaceGroupSettings;

class GroupPagesTest : public modelerbar::ModelerBarTest {
protected:
    static bool Enabled(wxWindow* page, int id) {
        wxWindow* w = page->FindWindow(id);
        return w != nullptr && w->IsEnabled();
    }
    static bool Checked(wxWindow* page, int id) {
        auto* toggle = wxDynamicCast(page->FindWindow(id), wxToggleButton);
        return toggle != nullptr && toggle->GetValue();
    }
    // The selection counted again and told to the bar, as after a pick.
    void Counted() {
        Mesh()->SetModelerFlagBits(CMeshObject::kFacesChanged);
        Mesh()->CountFaceSelection();
        bar->OnModelerNotify(1);
    }
    // The mesh's lists rebuilt as the views' next paint rebuilds them, which tells the bar.
    bool Drawn() {
        Mesh()->RefreshModelerLists();
        guitest::PumpUntilIdle();
        return !(Mesh()->GetModelerFlags() & CMeshObject::kFacesChanged);
    }
    void FaceMode() {
        Modeler().SetSelectionMode(3, false);
        guitest::PumpUntilIdle();
    }
    int FacesOfSurface(int surface, bool selectedOnly) {
        int n = 0;
        for (int i = 0; i < Mesh()->GetTriangleCount(); ++i) {
            const KTMeshTriangle& t = Mesh()->GetTriangle(i);
            if (t.surface == surface && (!selectedOnly || (t.modelerFlags & KTMeshTriangle::kSelected) != 0))
                ++n;
        }
        return n;
    }
    int HiddenFaces() {
        int n = 0;
        for (int i = 0; i < Mesh()->GetTriangleCount(); ++i)
            n += (Mesh()->GetTriangle(i).modelerFlags & KTMeshTriangle::kHidden) != 0;
        return n;
    }
};

TEST_F(GroupPagesTest, TheGroupChecksFollowTheModeTheGroupsInUseAndTheSelectionMode) {
    FaceMode();
    auto* page = ShowPage<Smoothing>(Bar::kSmoothingGroup);
    Modeler().SelectAll();
    Counted();
    // Assigning: with faces selected every group can be clicked; a click gives them group 20, unused.
    Press(page, Smoothing::kAssignModeId);
    EXPECT_EQ(page->mode, 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(Enabled(page, Smoothing::kFirstGroupId + i)) << i;
    ASSERT_EQ(Mesh()->GetAllSmoothingGroups() & (1u << 19), 0u);
    Press(page, Smoothing::kFirstGroupId + 19);
    EXPECT_NE(Mesh()->GetAllSmoothingGroups() & (1u << 19), 0u);
    EXPECT_TRUE(Checked(page, Smoothing::kFirstGroupId + 19));
    // Selecting by group: only the groups in use can be clicked.
    Press(page, Smoothing::kSelectModeId);
    EXPECT_EQ(page->mode, 1);
    const uint32_t used = Mesh()->GetAllSmoothingGroups();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Enabled(page, Smoothing::kFirstGroupId + i), ((used >> i) & 1u) != 0) << i;
    // Assigning without a selected face: no group can be clicked.
    Modeler().DeselectAll();
    Counted();
    Press(page, Smoothing::kAssignModeId);
    for (int i = 0; i < 32; ++i)
        EXPECT_FALSE(Enabled(page, Smoothing::kFirstGroupId + i)) << i;
    // The vertex and edge modes clear the page.
    for (int mode : {0, 1}) {
        Modeler().SetSelectionMode(mode, false);
        guitest::PumpUntilIdle();
        EXPECT_FALSE(Enabled(page, Smoothing::kAssignModeId)) << mode;
        EXPECT_FALSE(Checked(page, Smoothing::kFirstGroupId + 19)) << mode;
        EXPECT_FALSE(Enabled(page, Smoothing::kFirstGroupId + 19)) << mode;
    }
}

// Select all and invert from the menu commands: the mesh's face count and the pages' enabling follow at
// once, with no pick in between.
TEST_F(GroupPagesTest, SelectAllAndInvertFromTheMenuCountTheFacesForThePages) {
    FaceMode();
    auto* surfaces = ShowPage<Surfaces>(Bar::kSurfaceGroup);
    Modeler().DeselectAll();
    ASSERT_TRUE(Drawn());
    ASSERT_FALSE(Enabled(surfaces, Surfaces::kNewGroupId));
    const int all = Mesh()->GetTriangleCount();
    const struct {
        const char* name;
        int command;
        int faces;
    } steps[] = {{"select all", 10620, all}, {"invert", 10621, 0}, {"invert again", 10621, all}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(guitest::QueryCommand(frame, step.command).enabled);
        guitest::SendCommand(frame, step.command);
        EXPECT_EQ(Mesh()->GetSelectedFaceCount(), step.faces) << "straight after the command";
        ASSERT_TRUE(Drawn());
        EXPECT_EQ(Mesh()->GetSelectedFaceCount(), step.faces) << "after the views were drawn";
        EXPECT_EQ(Enabled(surfaces, Surfaces::kNewGroupId), step.faces > 0);
    }
    // The smoothing groups' checks in assign mode follow the same count.
    auto* smoothing = ShowPage<Smoothing>(Bar::kSmoothingGroup);
    Press(smoothing, Smoothing::kAssignModeId);
    EXPECT_TRUE(Enabled(smoothing, Smoothing::kFirstGroupId));
    guitest::SendCommand(frame, 10621);
    ASSERT_TRUE(Drawn());
    EXPECT_FALSE(Enabled(smoothing, Smoothing::kFirstGroupId));
}

TEST_F(GroupPagesTest, SurfacesAreMadeHiddenShownAndSelectedAndTheIndexIsClampedAfterAnUndo) {
    FaceMode();
    auto* page = ShowPage<Surfaces>(Bar::kSurfaceGroup);
    auto* list = wxDynamicCast(page->FindWindow(Surfaces::kListId), wxListBox);
    ASSERT_NE(list, nullptr);
    const int surfaces = Mesh()->GetSurfaceCount();
    // Two faces made a new surface in one step.
    Modeler().DeselectAll();
    Mesh()->SetFaceFlag(0, true, KTMeshTriangle::kSelected);
    Mesh()->SetFaceFlag(1, true, KTMeshTriangle::kSelected);
    Counted();
    const int steps = UndoSteps();
    Press(page, Surfaces::kNewGroupId);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(NewestStep(), "New Group From Selection");
    ASSERT_EQ(Mesh()->GetSurfaceCount(), surfaces + 1);
    ASSERT_EQ(int(list->GetCount()), surfaces + 1);
    const int made = surfaces;
    EXPECT_EQ(FacesOfSurface(made, false), 2);

    // The new surface picked in the list: hidden, shown, its faces selected.
    list->SetSelection(made);
    wxCommandEvent pick(wxEVT_LISTBOX, Surfaces::kListId);
    pick.SetEventObject(list);
    pick.SetInt(made);
    list->ProcessWindowEvent(pick);
    guitest::PumpUntilIdle();
    ASSERT_EQ(page->currentIndex, made);
    Press(page, Surfaces::kHideId);
    EXPECT_EQ(HiddenFaces(), 2);
    Press(page, Surfaces::kShowId);
    EXPECT_EQ(HiddenFaces(), 0);
    Press(page, Surfaces::kHideId);
    Press(page, Surfaces::kShowAllId);
    EXPECT_EQ(HiddenFaces(), 0);
    Modeler().DeselectAll();
    Press(page, Surfaces::kSelectId);
    EXPECT_EQ(FacesOfSurface(made, true), 2);

    // A material dropped on the preview becomes the surface's material.
    CMaterial* dropped = new CMaterial;
    dropped->EnableUndo();
    dropped->AddRef();
    dropped->SetDescription("Dropped");
    dropped->SetName("Dropped");
    const std::vector<uint8_t> block = BuildMaterialBlock(dropped, 2);
    dropped->Release();
    auto data = std::make_unique<wxCustomDataObject>(GetClipboardFormat(kFormatMaterial));
    data->SetData(block.size(), block.data());
    ASSERT_NE(page->GetPreview(), nullptr);
    EXPECT_TRUE(page->GetPreview()->OnDrop(data.get(), wxDragCopy, wxPoint(5, 5)));
    guitest::PumpUntilIdle();
    ASSERT_NE(Mesh()->GetSurfaceMaterial(made), nullptr);
    EXPECT_STREQ(Mesh()->GetSurfaceMaterial(made)->GetDescription().GetString(), "Dropped");
    EXPECT_EQ(Text(page, Surfaces::kMaterialNameId), "Dropped");

    // Undoing back past the new surface leaves the index on the last surface there is.
    while (Mesh()->GetSurfaceCount() > surfaces && UndoSteps() > steps) {
        guitest::SendCommand(frame, cmd::kEditUndo);
        guitest::PumpUntilIdle();
    }
    ASSERT_EQ(Mesh()->GetSurfaceCount(), surfaces);
    page->UpdateControls();
    EXPECT_EQ(page->currentIndex, surfaces - 1);
    EXPECT_EQ(list->GetSelection(), surfaces - 1);
}

} // namespace
