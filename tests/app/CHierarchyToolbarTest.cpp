// The hierarchy bar in the started program: the tree of a scene with groups, a composite, clones,
// cameras and lights; selection both ways; renaming in place; the Delete key; drags with the real mouse
// under a new parent and, with Shift, among siblings; expansion kept in the objects.

#include "app/CHierarchyToolbar.h"
#include "geometry/CCompositeObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/aui/aui.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using objecttest::Near;
using objecttest::ObjectTest;

// Fixture for the hierarchy bar tests. SetUp finds the bar and shows its pane; a test then calls
// MakeScene, which fills the object pointers, so they are null until that call. Rows reads the
// tree back as a flat list, and CentreOf turns an object into a mouse position for clicks and for
// Drag. Results are compared in three places: the tree items, the scene objects and the undo step
// count.
class HierarchyTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the frame is used.
        if (HasFatalFailure())
            return;
        bar = frame->GetHierarchyToolbar();
        ASSERT_NE(bar, nullptr);
        // The pane can start out hidden, and a hidden tree has no place on screen for clicks. Show
        // changes just the pane's record; the manager's Update applies it to the windows.
        if (wxAuiPaneInfo* pane = bar->GetPane(); pane != nullptr && !pane->IsShown()) {
            pane->Show();
            bar->GetManager()->Update();
        }
        guitest::PumpUntilIdle();
    }
    C3DObject* Named(C3DObject* object, const char* name) {
        // The suppressor covers the rest of this scope, so that naming objects for the setup stays
        // out of the undo history the tests measure.
        KTUndoSuppressor suppress;
        object->SetName(KTString(name));
        return object;
    }
    // The scene of the tests: a sphere, a group with a cube and a sphere, a composite with a cylinder
    // and a clone of the sphere, a clone of the sphere, a camera aiming at its target and a free light.
    void MakeScene() {
        doc = OpenScene();
        // ASSERT_NE returns from the enclosing function, which therefore must be void; the scene's
        // parts are handed over in fields for that reason.
        ASSERT_NE(doc, nullptr);
        scene = doc->GetScene();
        sphere = Named(AddObject<CSphereObject>(scene, CVector(1, 0, 0)), "Ball");
        group = Named(AddObject<C3DObject>(scene, CVector(0, 2, 0)), "Box Group");
        {
            KTUndoSuppressor suppress;
            group->SetIsGroup(true);
        }
        cube = Named(AddObject<CCubeObject>(group, CVector(0, 1, 0)), "Box");
        inner = Named(AddObject<CSphereObject>(group, CVector(0, -1, 0)), "Inner");
        composite = Named(AddObject<CCompositeObject>(scene, CVector(0, 0, 3)), "Composite");
        cylinder = Named(AddObject<CConeObject>(scene, CVector(0, 0, 4)), "Post");
        {
            KTUndoSuppressor suppress;
            static_cast<CConeObject*>(cylinder)->SetCylinder(true);
        }
        // The sphere is selected before both DuplicateAsClone calls. The repeat makes the second
        // clone one of the sphere too, whatever the first call left selected.
        SelectNow(doc, sphere);
        clone = doc->DuplicateAsClone(nullptr, true);
        ASSERT_NE(clone, nullptr);
        Named(clone, "Ball Copy");
        SelectNow(doc, sphere);
        memberClone = doc->DuplicateAsClone(nullptr, true);
        ASSERT_NE(memberClone, nullptr);
        Named(memberClone, "Member Copy");
        {
            KTUndoSuppressor suppress;
            // Membership has two halves that are set together: the composite's list and the flag
            // on the member. Both objects were added to the scene, yet the tree is expected to
            // show them under the composite alone.
            static_cast<CCompositeObject*>(composite)->AddMember(cylinder);
            static_cast<CCompositeObject*>(composite)->AddMember(memberClone);
            cylinder->SetCompositeMember(true);
            memberClone->SetCompositeMember(true);
        }
        camera = Named(AddObject<CCameraObject>(scene, CVector(0, 0, 10)), "Shot");
        // This flag is what makes the camera one with a target: the image expected for it is 18,
        // against 15 for a camera without the flag.
        camera->GetTransform()->transformFlags |= CTransform::kPathMode;
        light = Named(AddObject<CLightObject>(scene, CVector(0, 5, 0)), "Lamp");
        SelectNow(doc, nullptr);
        // The tree is read after the pump, not straight after the request, so that pending events
        // have been handled by then.
        bar->RequestRebuild();
        guitest::PumpUntilIdle();
    }
    // Every item depth first: text, depth, image.
    struct Row {
        std::string text;
        int depth;
        int image;
        // Comparing all three fields lets a whole tree be checked with one EXPECT_EQ on two
        // vectors.
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        wxTreeCtrl* tree = bar->GetTree();
        // The walk calls itself, which a lambda held in an auto variable could not do by name;
        // hence std::function captured by reference.
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& item, int depth) {
            rows.push_back({tree->GetItemText(item).utf8_string(), depth, tree->GetItemImage(item)});
            // The cookie holds the position among one item's children. It is local to the call
            // because the recursion walks the grandchildren between two GetNextChild calls.
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
                walk(child, depth + 1);
        };
        if (tree->GetRootItem().IsOk())
            walk(tree->GetRootItem(), 0);
        return rows;
    }
    // The item's centre in the tree, scrolled into view.
    wxPoint CentreOf(C3DObject* object) {
        wxTreeCtrl* tree = bar->GetTree();
        const wxTreeItemId item = bar->GetItem(object);
        // The item may sit in a closed branch or outside the visible part. Its rectangle is asked
        // for after the scrolling has settled, since an earlier one would point to the wrong row.
        tree->EnsureVisible(item);
        guitest::PumpUntilIdle();
        wxRect rect;
        EXPECT_TRUE(tree->GetBoundingRect(item, rect, true));
        // The rectangle is that of the label alone. The x offset is half its width but at most 20
        // pixels: a label 24 wide gives 12, one 300 wide gives 20, which keeps the point near the
        // start of a long name.
        return wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2);
    }
    void ExpandAll() {
        bar->GetTree()->ExpandAll();
        guitest::PumpUntilIdle();
    }
    using DragCheck = std::function<void()>;
    // A drag with the real mouse from one item onto another, Shift held when asked.
    void Drag(C3DObject* from, C3DObject* onto, bool shift, DragCheck check = nullptr) {
        // Opening branches moves the rows below them, so it comes before the positions are
        // measured.
        ExpandAll();
        wxTreeCtrl* tree = bar->GetTree();
        // Both items in view at once: bringing the second into view must not scroll the first away.
        CentreOf(onto);
        const wxPoint start = CentreOf(from), end = CentreOf(onto);
        // Measuring the end could have scrolled the tree and made the start stale. Asking for the
        // first item again must give the same point, or the drag would begin on another row.
        ASSERT_EQ(CentreOf(from), start) << "the two items do not fit in the tree together";
        guitest::MoveMouse(tree, start);
        guitest::MouseDown();
        // The press turns into a drag through several small moves. Multiplying before dividing
        // keeps short distances exact: for 8 pixels, step 1 gives 1 and step 6 gives 8, so the
        // last move lands on the end. The first step adds 3 pixels downwards, so the pointer
        // leaves the start even between close rows.
        for (int step = 1; step <= 6; ++step)
            guitest::MoveMouse(tree, start + (end - start) * step / 6 + wxPoint(0, step == 1 ? 3 : 0));
        // Shift goes down after the drag has begun, so the press itself is a plain one.
        if (shift)
            guitest::KeyDown(WXK_SHIFT);
        // The pointer already stands on the end, and a move to the same place would bring no
        // motion. One pixel aside and back gives the bar fresh motion with Shift held.
        guitest::MoveMouse(tree, end + wxPoint(1, 0));
        guitest::MoveMouse(tree, end);
        // The check runs with the button still down, because the insert mark and the drag cursor
        // belong to the drag in progress.
        if (check)
            check();
        // The button is released before Shift, so that the drop still finds the key held.
        guitest::MouseUp();
        if (shift)
            guitest::KeyUp(WXK_SHIFT);
        guitest::PumpUntilIdle();
    }
    CHierarchyToolbar* bar = nullptr;
    CAppDoc* doc = nullptr;
    CSceneObject* scene = nullptr;
    C3DObject *sphere = nullptr, *group = nullptr, *cube = nullptr, *inner = nullptr, *composite = nullptr,
              *cylinder = nullptr, *clone = nullptr, *memberClone = nullptr, *camera = nullptr, *light = nullptr;
};

// GetImageIndex is asked directly, without reading the tree. The target flag moves a camera from
// 15 to 18 and a light from 16 to 19, and being a clone outranks being a composite's member. A
// null object gives 13, the same as a group.
TEST_F(HierarchyTest, ImagesFollowTheKindCloneAndCompositeRules) {
    MakeScene();
    struct Case {
        const char* what;
        C3DObject* object;
        int image;
    };
    auto* freeCamera = AddObject<CCameraObject>(scene, CVector(0, 0, 5));
    auto* targetLight = AddObject<CLightObject>(scene, CVector(0, 0, 5));
    targetLight->GetTransform()->transformFlags |= CTransform::kPathMode;
    for (const Case& c : std::vector<Case>{{"a clone of a sphere", clone, 42},
                                           {"a cylinder member of a composite", cylinder, 23},
                                           {"a clone member keeps its clone image", memberClone, 42},
                                           {"a group", group, 13},
                                           {"the scene", scene, 14},
                                           {"a free camera", freeCamera, 15},
                                           {"a camera with a target", camera, 18},
                                           {"a free light", light, 16},
                                           {"a light with a target", targetLight, 19},
                                           {"nothing", nullptr, 13}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CHierarchyToolbar::GetImageIndex(c.object), c.image);
    }
}

TEST_F(HierarchyTest, TheTreeListsMembersBeforeChildrenAndAClonedObjectOnlyThroughItsClone) {
    MakeScene();
    // Cloning a plain object puts the clone in its place: the source leaves the tree.
    const std::vector<Row> expected = {
        {"Scene", 0, 14},      {"Box Group", 1, 13}, {"Box", 2, 1},       {"Inner", 2, 8},
        {"Composite", 1, 13},  {"Post", 2, 23},      {"Member Copy", 2, 42}, {"Ball Copy", 1, 42},
        {"Shot", 1, 18},       {"Lamp", 1, 16},
    };
    // The root's text is overwritten before comparing, so its title does not matter while its
    // depth and image still do. The emptiness check protects front().
    std::vector<Row> rows = Rows();
    ASSERT_FALSE(rows.empty());
    rows.front().text = "Scene";
    EXPECT_EQ(rows, expected);
    EXPECT_FALSE(bar->GetItem(sphere).IsOk());
    // A member added to the composite after the first build shows before the composite's children.
    C3DObject* child = Named(AddObject<CCubeObject>(composite, CVector(0, 0, 1)), "Lid");
    {
        KTUndoSuppressor suppress;
        // The cube becomes a member after Lid was attached as a child, and is still expected ahead
        // of it: members come first in the order they were added, then children.
        static_cast<CCompositeObject*>(composite)->AddMember(cube);
        cube->SetCompositeMember(true);
    }
    bar->RequestRebuild();
    guitest::PumpUntilIdle();
    std::vector<std::string> under;
    wxTreeCtrl* tree = bar->GetTree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(bar->GetItem(composite), cookie); item.IsOk();
         item = tree->GetNextChild(bar->GetItem(composite), cookie))
        under.push_back(tree->GetItemText(item).utf8_string());
    EXPECT_EQ(under, (std::vector<std::string>{"Post", "Member Copy", "Box", "Lid"}));
    EXPECT_EQ(tree->GetItemImage(bar->GetItem(child)), 1);
}

TEST_F(HierarchyTest, TheDeleteKeyDeletesTheSelectedObjectInOneStepButNeverTheRoot) {
    MakeScene();
    ExpandAll();
    // The click selects the item and also gives the tree the keyboard focus, without which the
    // Delete key would go elsewhere.
    guitest::Click(bar->GetTree(), CentreOf(inner));
    guitest::PumpUntilIdle();
    ASSERT_EQ(doc->GetSelectedObject(), inner);
    // Counted after the click, so that the difference below is the work of the Delete key alone.
    const int steps = UndoManager::GetUndoStack()->GetStepCount();
    guitest::PressKey(WXK_DELETE);
    guitest::PumpUntilIdle();
    // The object is read after its deletion, so removal must take it out of its parent without
    // destroying it at once.
    EXPECT_NE(inner->GetParent(), group);
    EXPECT_EQ(group->GetChildCount(), 1);
    EXPECT_FALSE(bar->GetItem(inner).IsOk());
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);

    guitest::Click(bar->GetTree(), CentreOf(scene));
    guitest::PumpUntilIdle();
    const int children = scene->GetChildCount();
    guitest::PressKey(WXK_DELETE);
    guitest::PumpUntilIdle();
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_TRUE(bar->GetItem(scene).IsOk());
    // The count still stands at the one step of the first deletion: pressing Delete on the root
    // must not leave even an empty step.
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);
}

TEST_F(HierarchyTest, AShiftDragReordersAmongSiblingsInOneStepAndNowhereElse) {
    MakeScene();
    // The order is read from the group's own children, not from the tree, so a change of the
    // display alone would not pass.
    auto groupRows = [this] {
        std::vector<std::string> names;
        for (int i = 0; i < group->GetChildCount(); ++i)
            names.push_back(group->GetChildAt(i)->GetName().GetString());
        return names;
    };
    const std::vector<Row> before = Rows();
    const int steps = UndoManager::GetUndoStack()->GetStepCount();
    // The mark stands on the item under the pointer. Dropping Box on Inner turns Box, Inner into
    // Inner, Box.
    Drag(cube, inner, true, [this] {
        EXPECT_TRUE(bar->IsDragging());
        EXPECT_EQ(bar->GetInsertMarkItem(), bar->GetItem(inner));
    });
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Inner", "Box"}));
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);
    EXPECT_EQ(doc->GetSelectedObject(), cube);

    // Onto an item under another parent: nothing moves and nothing beeps.
    const std::vector<Row> moved = Rows();
    {
        guitest::BeepCounter beeps;
        Drag(cube, composite, true);
        EXPECT_EQ(beeps.Count(), 0);
    }
    EXPECT_EQ(Rows(), moved);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);

    // One Undo is enough to restore the first order because the drag onto the composite recorded
    // no step.
    ASSERT_TRUE(Undo());
    guitest::PumpUntilIdle();
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Box", "Inner"}));
    EXPECT_EQ(Rows(), before);
}

TEST_F(HierarchyTest, AClickSelectsTheObjectAndTheDocumentsSelectionSelectsTheItem) {
    MakeScene();
    ExpandAll();
    guitest::Click(bar->GetTree(), CentreOf(cube));
    guitest::PumpUntilIdle();
    EXPECT_EQ(doc->GetSelectedObject(), cube);
    // The cube is still selected from the click, so finding the inner sphere's item selected shows
    // that the tree followed the document.
    SelectNow(doc, inner);
    guitest::PumpUntilIdle();
    EXPECT_EQ(bar->GetItemObject(bar->GetTree()->GetSelection()), inner);
}

TEST_F(HierarchyTest, RenamingInPlaceKeepsTakenNamesAndTooLongTexts) {
    MakeScene();
    struct Case {
        const char* what;
        std::string typed;
        unsigned box; // 0: no box
        std::string name;
        int steps;
    };
    // The cases run in order on the same cube and carry its name along: after the fourth row it is
    // Crate, which the too long text must then leave in place.
    const std::string tooLong(300, 'n');
    const std::vector<Case> cases = {
        {"the current name", "Box", 0, "Box", 0},
        {"an empty text", "", 0, "Box", 0},
        {"a camera's name", "Shot", CHierarchyToolbar::kNameInUseId, "Box", 0},
        {"a free name", "Crate", 0, "Crate", 1},
        {"a 300-character text", tooLong, CHierarchyToolbar::kNameTooLongId, "Crate", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpandAll();
        const int stepsBefore = UndoManager::GetUndoStack()->GetStepCount();
        // The script is in place before the edit starts, since the message box would appear while
        // the Return key is being handled. Its text is loaded from the resources by the same id
        // instead of being repeated here.
        guitest::MessageBoxScript boxes;
        if (c.box != 0) {
            KTString text;
            text.LoadString(c.box);
            boxes.Expect(text.GetString(), platform::kMessageOk | platform::kMessageIconInformation, wxID_OK);
        }
        wxTreeCtrl* tree = bar->GetTree();
        tree->EditLabel(bar->GetItem(cube));
        guitest::PumpUntilIdle();
        // The edit control exists while a label is being edited, so it is fetched anew for each
        // case.
        wxTextCtrl* edit = tree->GetEditControl();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(bar->IsEditingLabel());
        edit->SetValue(wxString::FromUTF8(c.typed));
        guitest::FocusWindow(edit);
        guitest::PressKey(WXK_RETURN);
        guitest::PumpUntilIdle();
        EXPECT_FALSE(bar->IsEditingLabel());
        EXPECT_EQ(boxes.Shown().size(), c.box != 0 ? 1u : 0u);
        EXPECT_EQ(std::string(cube->GetName().GetString()), c.name);
        EXPECT_EQ(tree->GetItemText(bar->GetItem(cube)).utf8_string(), c.name);
        EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount() - stepsBefore, c.steps);
        // A rename that takes effect is expected to set the description along with the name.
        if (c.steps == 1) {
            EXPECT_EQ(std::string(cube->GetDescription().GetString()), c.name);
        }
    }
}

TEST_F(HierarchyTest, DraggingUnderANewParentKeepsTheWorldPlacementAtEveryKeyTime) {
    MakeScene();
    {
        KTUndoSuppressor suppress;
        // The two parents are turned about different axes, so carrying the local placement over
        // unchanged would not give the old world placement.
        group->RotateAboutWorldAxis(30, CVector(0, 0, 1));
        cube->RotateAboutWorldAxis(20, CVector(1, 0, 0));
        scene->SetAnimateMode();
        for (double t : {0.0, 1.0, 2.0}) {
            scene->SetTime(t);
            // Both objects move: at times 0, 1 and 2 the inner sphere is at x 1, 2 and 3, and its
            // later parent at y 1, 2 and 3. A single correction worked out for time 0 would fail
            // at the other two.
            inner->SetPathPosition(CVector(1 + t, -1, t));
            cube->SetPathPosition(CVector(0, 1 + t, 0));
        }
        // Animate mode is left and the time put back before the drag, which thus runs outside the
        // mode used for setting the keys.
        scene->ClearAnimateMode();
        scene->SetTime(0);
    }
    std::vector<CMatrix> before;
    for (double t : {0.0, 1.0, 2.0}) {
        scene->SetTime(t);
        before.push_back(inner->GetWorldMatrix(true));
    }
    scene->SetTime(0);
    Drag(inner, cube, false);
    ASSERT_EQ(inner->GetParent(), cube);
    EXPECT_EQ(doc->GetSelectedObject(), inner);
    int i = 0;
    for (double t : {0.0, 1.0, 2.0}) {
        scene->SetTime(t);
        // The index follows the same list of times as the loop that stored the matrices, so each
        // is compared with its own time.
        EXPECT_TRUE(Near(inner->GetWorldMatrix(true), before[i++], 1e-9)) << "t " << t;
    }
    scene->SetTime(0);
    ASSERT_TRUE(Undo());
    guitest::PumpUntilIdle();
    EXPECT_EQ(inner->GetParent(), group);
}

TEST_F(HierarchyTest, ADropOnTheOwnParentIsRefusedWithTheNoDropCursorAndABeep) {
    MakeScene();
    guitest::BeepCounter beeps;
    // The group already is the cube's parent. The refusal shows as a cursor during the drag, while
    // the beep is counted after the whole of it.
    Drag(cube, group, false, [this] {
        EXPECT_TRUE(bar->IsDragging());
        EXPECT_EQ(bar->GetDragCursor(), CHierarchyToolbar::DragCursor::kNoDrop);
    });
    EXPECT_EQ(cube->GetParent(), group);
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_FALSE(bar->IsDragging());
}

TEST_F(HierarchyTest, ExpansionSurvivesRebuildsAndLongNamesShowCut) {
    MakeScene();
    // One branch is closed and the other open, so a rebuild that treated both alike would fail one
    // of the two checks.
    bar->GetTree()->Collapse(bar->GetItem(composite));
    bar->GetTree()->Expand(bar->GetItem(group));
    guitest::PumpUntilIdle();
    {
        KTUndoSuppressor suppress;
        inner->SetName(KTString(std::string(300, 'x').c_str()));
    }
    bar->RequestRebuild();
    // The sphere has no item of its own, being shown through its clone, so selecting it should not
    // open a branch.
    SelectNow(doc, sphere);
    guitest::PumpUntilIdle();
    EXPECT_TRUE(bar->GetTree()->IsExpanded(bar->GetItem(group)));
    EXPECT_FALSE(bar->GetTree()->IsExpanded(bar->GetItem(composite)));
    // The object was given 300 characters; the limit of 255 is checked on the item's label.
    EXPECT_EQ(bar->GetTree()->GetItemText(bar->GetItem(inner)).length(), 255u);
}

} // namespace
