// The General and Morph pages driven through their windows: the nudge step's clamps, and morph groups
// and targets added and renamed with one named undo step each, the first target kept.
#include "modeler/ui/KTModelerMeshPages.h"

#include <wx/listbox.h>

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
    auto* groups = wxDynamicCast(page->FindWindow(KTModelerMorphSettings::kGroupListId), wxListBox);
    ASSERT_EQ(groups->GetCount(), 1u);
    // The first target shows its name, but neither its edit nor the delete button can be used.
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kTargetNameId)->IsEnabled());
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kDeleteTargetId)->IsEnabled());
    Press(page, KTModelerMorphSettings::kAddTargetId);
    EXPECT_EQ(UndoSteps(), ++steps);
    ASSERT_TRUE(page->FindWindow(KTModelerMorphSettings::kTargetNameId)->IsEnabled());
    Type(page, KTModelerMorphSettings::kTargetNameId, "Smile");
    EXPECT_EQ(UndoSteps(), ++steps);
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
    // Without selected vertices the add-group button is off after the next notification.
    Mesh()->SetSelectionCounts(0, 0, 0);
    bar->OnModelerNotify(1);
    EXPECT_FALSE(page->FindWindow(KTModelerMorphSettings::kAddGroupId)->IsEnabled());
}

} // namespace
