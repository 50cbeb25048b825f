// The General and Morph pages driven through their windows: the nudge step's clamps, and morph groups
// and targets added and renamed with one named undo step each, the first target kept.
#include "modeler/ui/KTModelerMeshPages.h"

#include <wx/listbox.h>

#include "app/CommandIds.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

using Bar = KTModelerPropertyBar;

class MeshPagesTest : public modelerbar::ModelerBarTest {};

TEST_F(MeshPagesTest, TheNudgeStepIsKeptBetweenAHundredthAndTen) {
    auto* page = ShowPage<KTModelerGeneralSettings>(Bar::kGeneral);
    struct Case {
        const char* typed;
        const char* shown;
        int step;
    };
    for (const Case c : {Case{"0", "0.01", 1}, Case{"25", "10.00", 1000}, Case{"0.5", "0.50", 50},
                         Case{"abc", "0.50", 50}, Case{"", "0.50", 50}}) {
        Type(page, 2082, c.typed);
        EXPECT_EQ(Text(page, 2082), c.shown) << c.typed;
        EXPECT_EQ(Modeler().nudgeStep, c.step) << c.typed;
    }
}

// The name edit shows the mesh's name with the page's label; what is typed there becomes the name and
// the description, an empty text changes nothing, and leaving the edit as it is renames nothing.
TEST_F(MeshPagesTest, TheGeneralPageRenamesTheEditedMesh) {
    auto* page = ShowPage<KTModelerGeneralSettings>(Bar::kGeneral);
    page->InfoRefresh();
    ASSERT_EQ(Text(page, KTModelerGeneralSettings::kNameId), "Cube -Mesh");
    struct Case {
        const char* typed; // null: focus and Tab only
        const char* name;
    };
    for (const Case c : {Case{nullptr, "Cube"}, Case{"Lid", "Lid"}, Case{"", "Lid"}, Case{nullptr, "Lid"},
                         Case{"Lid -Mesh", "Lid"}}) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "(left as shown)");
        if (c.typed != nullptr) {
            Type(page, KTModelerGeneralSettings::kNameId, c.typed);
        } else {
            guitest::FocusWindow(Edit(page, KTModelerGeneralSettings::kNameId));
            guitest::PressKey(WXK_TAB);
            guitest::PumpUntilIdle();
        }
        EXPECT_STREQ(Mesh()->GetName().GetString(), c.name);
        EXPECT_STREQ(Mesh()->GetDescription().GetString(), c.name);
        page->InfoRefresh();
        EXPECT_EQ(Text(page, KTModelerGeneralSettings::kNameId), wxString(c.name) + " -Mesh");
    }
}

TEST_F(MeshPagesTest, MorphGroupsAndTargetsAreAddedAndRenamedInOneStepEach) {
    guitest::SendCommand(frame, 10613);
    Modeler().SelectAll();
    guitest::PumpUntilIdle();
    auto* page = ShowPage<KTModelerMorphSettings>(Bar::kMorph);
    bar->OnModelerNotify(0);
    EXPECT_TRUE(page->FindWindow(KTModelerMorphSettings::kAddGroupId)->IsEnabled());
    int steps = UndoSteps();
    Press(page, KTModelerMorphSettings::kAddGroupId);
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Add Morph Group");
    auto* groups = wxDynamicCast(page->FindWindow(KTModelerMorphSettings::kGroupListId), wxListBox);
    ASSERT_EQ(groups->GetCount(), 1u);
    // The first target shows its name, but neither its edit nor the delete button can be used.
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kTargetNameId)->IsEnabled());
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kDeleteTargetId)->IsEnabled());
    Press(page, KTModelerMorphSettings::kAddTargetId);
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Add Morph Target");
    ASSERT_TRUE(page->FindWindow(KTModelerMorphSettings::kTargetNameId)->IsEnabled());
    Type(page, KTModelerMorphSettings::kTargetNameId, "Smile");
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Rename Morph Target");
    KTMeshMorphGroup* group = Mesh()->GetActiveMorphGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(std::string(group->GetCurrentTarget()->GetSecondText().GetString()), "Smile");
    Type(page, KTModelerMorphSettings::kTargetNameId, "Smile");
    EXPECT_EQ(UndoSteps(), steps);
    // Renaming the group to nothing brings its name back.
    const wxString name = Text(page, KTModelerMorphSettings::kGroupNameId);
    Type(page, KTModelerMorphSettings::kGroupNameId, "");
    EXPECT_EQ(Text(page, KTModelerMorphSettings::kGroupNameId), name);
    EXPECT_EQ(UndoSteps(), steps);
    Type(page, KTModelerMorphSettings::kGroupNameId, "Mouth");
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Rename Morph Group");
    EXPECT_STREQ(group->GetDescription().GetString(), "Mouth");

    // The second target deleted, then the group: one named step each.
    auto* targets = wxDynamicCast(page->FindWindow(KTModelerMorphSettings::kTargetListId), wxListBox);
    ASSERT_EQ(targets->GetCount(), 2u);
    ASSERT_EQ(targets->GetSelection(), 1);
    Press(page, KTModelerMorphSettings::kDeleteTargetId);
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Delete Morph Target");
    EXPECT_EQ(group->GetTargetCount(), 1);
    EXPECT_EQ(targets->GetCount(), 1u);
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kDeleteTargetId)->IsEnabled());
    Press(page, KTModelerMorphSettings::kDeleteGroupId);
    EXPECT_EQ(UndoSteps(), ++steps);
    EXPECT_EQ(NewestStep(), "Delete Morph Group");
    EXPECT_EQ(Mesh()->GetActiveMorphGroup(), nullptr);
    EXPECT_EQ(groups->GetCount(), 0u);
    // Undone, the group comes back.
    guitest::SendCommand(frame, cmd::kEditUndo);
    guitest::PumpUntilIdle();
    ASSERT_NE(Mesh()->GetMorphGroups(), nullptr);
    EXPECT_EQ(Mesh()->GetMorphGroups()->GetCount(), 1);
    page->UpdateControls();
    EXPECT_EQ(groups->GetCount(), 1u);
    // Without selected vertices the add-group button is off after the next notification.
    Mesh()->SetSelectionCounts(0, 0, 0);
    bar->OnModelerNotify(1);
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kAddGroupId)->IsEnabled());
}

} // namespace
