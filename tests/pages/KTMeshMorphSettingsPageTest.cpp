// The morph page: the groups and targets of a mesh, the weight of the selected target (the base target
// fixed at 100 and read-only, every weight read-only outside animation mode), typed weights clamped to
// 0..100, one undo step each.

#include "pages/KTMeshMorphSettingsPage.h"

#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "scene/CAnimatedObject.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/listbox.h>

#include <array>

using namespace objectpagetest;

namespace {

// Fixture that puts one known mesh into the test document and drives the page by its raw control
// ids. Tests build the mesh first, switch the scene's mode next and show the page last, so the
// page opens on the finished state.
class MorphPageTest : public ObjectPageTest {
protected:
    // ClearObject is a static call, so the object it drops is not tied to one page instance. It is
    // dropped before the base class tears down its own state.
    void TearDown() override {
        CMeshPropertyPage::ClearObject();
        ObjectPageTest::TearDown();
    }
    // A square whose vertices 1 and 2 have a lifted target: one group of two targets.
    CMeshObject* LiftedSquare() {
        auto* mesh = new CMeshObject;
        {
            // The suppressor lives only for this block. AddObject comes after it, once the mesh is
            // complete.
            KTUndoSuppressor quiet;
            mesh->EnableUndo();
            const CSVector corners[] = {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(1, 1, 0),
                                        CSVector(0, 1, 0)};
            for (const CSVector& p : corners) {
                // The size before growing is the index of the new vertex, so the corners get
                // indices 0 to 3 in array order.
                const int v = mesh->GetVertices().GetSize();
                mesh->GetVertices().SetSize(v + 1);
                mesh->GetVertices()[v].position = p;
            }
            // Both triangles share the diagonal from vertex 0 to vertex 2, so vertex 1 belongs
            // only to the first and vertex 3 only to the second.
            for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{2, 3, 0}}) {
                const int i = mesh->AddTriangle();
                for (int c = 0; c < 3; ++c)
                    mesh->GetTriangle(i).vertices[c] = t[size_t(c)];
            }
            mesh->FinishGeometry();
            // The order matters: the two vertices are selected before the group is added, and
            // raised to z = 2 only afterwards. Target 0 therefore stands for the flat square and
            // "Lifted", target 1, for the raised one.
            mesh->GetVertices()[1].flags |= CMeshVertexArray::kSelected;
            mesh->GetVertices()[2].flags |= CMeshVertexArray::kSelected;
            EXPECT_EQ(mesh->AddMorphGroup(), 0);
            mesh->GetVertices()[1].position.z = 2.0f;
            mesh->GetVertices()[2].position.z = 2.0f;
            EXPECT_EQ(mesh->AddMorphTarget("Lifted"), 1);
        }
        AddObject(mesh);
        return mesh;
    }
    // The mode is switched under a suppressor because the tests count undo steps and the switch is
    // only preparation.
    void SetAnimateMode(bool on) {
        KTUndoSuppressor quiet;
        CSceneObject* scene = Document()->GetScene();
        if (on)
            scene->SetAnimateMode();
        else
            scene->ClearAnimateMode();
    }
    static std::string StepName() { return "Change Morph Weight"; }
    wxListBox* List(int id) const { return dynamic_cast<wxListBox*>(Item(id)); }
    // A choice in the list as a click on its row would make it.
    void Choose(int id, int row) {
        wxListBox* list = List(id);
        // SetSelection sends no event in wxWidgets, so the event that a click would cause is built
        // and sent by hand below.
        list->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, id);
        event.SetInt(row);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
        PumpUntilIdle();
    }
};

TEST_F(MorphPageTest, TheBaseTargetWeighsAHundredReadOnlyAndWeightsAreClampedOneStepEach) {
    CMeshObject* mesh = LiftedSquare();
    SetAnimateMode(true);
    auto* page = ShowPage<KTMeshMorphSettingsPage>(mesh);
    ASSERT_EQ(List(2211)->GetCount(), 1u);
    ASSERT_EQ(List(2213)->GetCount(), 2u);

    // The group is chosen before the target, as the target is looked up within a group.
    Choose(2211, 0);
    Choose(2213, 0);
    EXPECT_EQ(Text(2215), "100");
    EXPECT_FALSE(Edit(2215)->IsEnabled()) << "target 0 is fixed";
    EXPECT_FALSE(Item(2216)->IsEnabled());

    Choose(2213, 1);
    EXPECT_TRUE(Edit(2215)->IsEnabled());
    // Reads the weight from the mesh and not from the page, so each row below compares the edit
    // field, the spin control and the model independently.
    auto weight = [mesh] { return Values({double(mesh->GetActiveTargetWeight())}); };
    const struct {
        const char* typed;
        const char* shown;
        int steps;
    } rows[] = {{"150", "100", 1}, {"40", "40", 1}, {"40", "40", 0}, {"0", "0", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // Counted afresh for each row, because steps from earlier rows stay on the stack.
        const int steps = UndoStepCount();
        Type(2215, row.typed);
        EXPECT_EQ(Text(2215), row.shown);
        EXPECT_EQ(SpinPos(2216), std::atoi(row.shown));
        EXPECT_EQ(weight(), row.shown);
        EXPECT_EQ(UndoStepCount(), steps + row.steps);
        if (row.steps != 0)
            EXPECT_EQ(NewestStep(), StepName());
    }
    ExpectUnreadableTextChangesNothing(2215, weight);

    // Outside animation mode every weight is read-only.
    SetAnimateMode(false);
    // The mode was changed directly on the scene, so the page is told to work out again whether
    // the field may be edited. Target 1 is still selected, which leaves the mode as the only
    // reason for the field to be disabled.
    page->UpdateWeightEnable();
    EXPECT_FALSE(Edit(2215)->IsEnabled());
}

} // namespace
