// The selection with its temporary groups, the zoom commands and dialog, the time and the editor modes of
// a scene document, driven as the menus and the views drive them.

#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CZoomViewPort.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "modeler/KTOperatingMode.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using objecttest::Bytes;
using objecttest::Near;
using objecttest::ObjectTest;

// Grouping changes the parent of both spheres, so their own transforms may change while their
// world matrices must not. The matrices taken before the grouping serve as the reference twice:
// inside the group and after the group is gone.
TEST_F(ObjectTest, ATemporaryGroupGivesItsMembersBackWhenAnotherObjectIsSelected) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* a = AddObject<CSphereObject>(scene, CVector(1, 0, 0));
    auto* b = AddObject<CSphereObject>(scene, CVector(0, 2, 0));
    auto* cube = AddObject<CCubeObject>(scene, CVector(0, 0, 3));
    {
        KTUndoSuppressor suppress;
        // The uneven scale makes the comparison of the matrices cover scaling as well as position.
        b->SetScale(CVector(2, 1, 1));
        b->SetTime(0.0);
    }
    const CMatrix worldA = a->GetWorldMatrix(true), worldB = b->GetWorldMatrix(true);
    SelectNow(doc, a);
    ASSERT_EQ(doc->ToggleInSelection(b), 1);
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_TRUE(CAppDoc::IsTemporaryGroup(group));
    ASSERT_EQ(group->GetChildCount(), 2);
    EXPECT_EQ(group->GetName(), KTString("Group of 2"));
    // The group takes the place of its first member, here index 0, with the cube behind it. The
    // members return to that place in their old order, which puts the cube back at index 2.
    EXPECT_EQ(scene->IndexOfChild(group), 0);
    EXPECT_TRUE(Near(a->GetWorldMatrix(true), worldA, 1e-6));
    EXPECT_TRUE(Near(b->GetWorldMatrix(true), worldB, 1e-6));

    SelectNow(doc, cube);
    EXPECT_EQ(doc->GetSelectedObject(), cube);
    ASSERT_EQ(scene->GetChildCount(), 3);
    EXPECT_EQ(scene->GetChildAt(0), a);
    EXPECT_EQ(scene->GetChildAt(1), b);
    EXPECT_EQ(scene->GetChildAt(2), cube);
    EXPECT_TRUE(Near(a->GetWorldMatrix(true), worldA, 1e-6));
    EXPECT_TRUE(Near(b->GetWorldMatrix(true), worldB, 1e-6));
}

// ToggleInSelection returns 1 when it changed the selection and 0 when it left it alone. The cases
// build on one scene, and SelectNow sets the starting selection wherever the step before left
// another one.
TEST_F(ObjectTest, ShiftClicksAddAndTakeOutMembers) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* a = AddObject<CSphereObject>(scene, CVector(1, 0, 0));
    auto* b = AddObject<CSphereObject>(scene, CVector(-1, 0, 0));
    auto* holder = AddObject<CCubeObject>(scene, CVector(0, 3, 0));
    auto* inner = AddObject<CSphereObject>(holder, CVector(0, 1, 0));
    ASSERT_TRUE(Send(cmd::kAxisPointLight));
    C3DObject* light = doc->GetSelectedObject();
    ASSERT_TRUE(light->IsLight());

    // A light with another object: a beep and nothing else.
    {
        guitest::BeepCounter beeps;
        EXPECT_EQ(doc->ToggleInSelection(a), 0);
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(doc->GetSelectedObject(), light);
    }
    // Different parents: the object is selected alone.
    SelectNow(doc, a);
    // The parent of inner is the cube named holder, while the parent of a is the scene. No group
    // is made across the two, and the clicked object replaces the selection.
    EXPECT_EQ(doc->ToggleInSelection(inner), 1);
    EXPECT_EQ(doc->GetSelectedObject(), inner);
    // Same parent: both in one group, then taken out one by one.
    SelectNow(doc, a);
    EXPECT_EQ(doc->ToggleInSelection(b), 1);
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_TRUE(CAppDoc::IsTemporaryGroup(group));
    // Toggling the temporary group itself does nothing, unlike a real object, which is deselected
    // by a second click as the last case shows.
    EXPECT_EQ(doc->ToggleInSelection(group), 0);
    EXPECT_EQ(doc->ToggleInSelection(a), 1);
    EXPECT_EQ(a->GetParent(), scene);
    // A group of one member stays selected as a group; it is not replaced by the member left in
    // it. Only taking out the last member removes the group from the scene and leaves nothing
    // selected.
    EXPECT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(doc->GetSelectedObject(), group);
    EXPECT_EQ(doc->ToggleInSelection(b), 1);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    EXPECT_EQ(b->GetParent(), scene);
    EXPECT_EQ(scene->IndexOfChild(group), -1);
    // A selected real object clicked again: nothing is selected.
    SelectNow(doc, holder);
    EXPECT_EQ(doc->ToggleInSelection(holder), 1);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
}

// Three spheres, two lights and a camera make 6 children. Select all puts the spheres into one
// group and leaves the rest where they are, so the scene then has 1 + 3 = 4 children.
TEST_F(ObjectTest, SelectAllGathersTheObjectsButNotLightsAndCameras) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    for (int i = 0; i < 3; ++i)
        AddObject<CSphereObject>(scene, CVector(i, 0, 0));
    ASSERT_TRUE(Send(cmd::kAxisPointLight));
    ASSERT_TRUE(Send(cmd::kAbovePointLight));
    {
        // Suppressing undo for the camera keeps this set-up call out of the steps, while the
        // select all that follows is the step taken back at the end.
        KTUndoSuppressor suppress;
        ASSERT_NE(scene->AddNewCamera(false, false), nullptr);
    }
    // The pointers are noted in order, since after the undo every object has to be back at its old
    // index and not merely in the scene.
    std::vector<C3DObject*> order;
    for (int i = 0; i < scene->GetChildCount(); ++i)
        order.push_back(scene->GetChildAt(i));
    const Bytes before = SceneBytes(doc);
    ASSERT_TRUE(Send(cmd::kSelectAll));
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_TRUE(CAppDoc::IsTemporaryGroup(group));
    EXPECT_EQ(group->GetChildCount(), 3);
    EXPECT_EQ(group->GetName(), KTString("Group of 3"));
    EXPECT_EQ(group->GetDescription(), KTString("Group of 3"));
    EXPECT_EQ(scene->GetChildCount(), 4);
    ASSERT_TRUE(UndoForGood());
    EXPECT_EQ(scene->GetChildCount(), 6);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(scene->GetChildAt(int(i)), order[i]) << i;
    EXPECT_EQ(objecttest::FirstDifference(SceneBytes(doc), before), -1);
}

TEST_F(ObjectTest, ZoomCommandsSetEveryView) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    struct Case {
        int id;
        int fit;
        double factor;
    };
    const Case cases[] = {{cmd::kZoom25, 0, 0.25}, {cmd::kZoom50, 0, 0.5},  {cmd::kZoom75, 0, 0.75},
                          {cmd::kZoom150, 0, 1.5}, {cmd::kZoom200, 0, 2.0}, {cmd::kZoomFit, 1, 0.0},
                          {cmd::kZoom100, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        ASSERT_TRUE(Send(c.id));
        for (int i = 0; i < 4; ++i) {
            CAppView* view = doc->GetView(i);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->GetFit(), c.fit);
            if (!c.fit)
                EXPECT_DOUBLE_EQ(view->GetZoomX(), c.factor);
        }
    }
}

TEST_F(ObjectTest, TheZoomDialogShowsTheViewsZoomAndSetsTheChosenOne) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    // A missing button reads as unchecked and a missing text field as a question mark, so a dialog
    // without these controls fails the comparisons instead of reading through a null pointer.
    const auto radio = [](wxDialog& dialog, int id) {
        auto* button = dynamic_cast<wxRadioButton*>(dialog.FindWindow(id));
        return button != nullptr && button->GetValue();
    };
    const auto edit = [](wxDialog& dialog) {
        auto* text = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CZoomViewPort::kEditId));
        return text != nullptr ? std::string(text->GetValue().utf8_str()) : std::string("?");
    };
    // At 1.0 and not fitting: 100 % is checked; OK unchanged ends as Cancel.
    doc->SetViewsZoom(0, 1.0);
    {
        guitest::ModalDialogScript script;
        // The steps are set up before the command is sent, because the dialog is modal and Send
        // does not return until it has ended.
        script.Expect(
            [&](wxDialog& dialog) {
                EXPECT_TRUE(radio(dialog, 104));
                EXPECT_EQ(edit(dialog), "100%");
                guitest::SavePicture(guitest::ScreenShot(&dialog), "dialogs/zoom.png");
                wxWindow* ok = dialog.FindWindow(wxID_OK);
                // Inside the callback an ASSERT returns from the callback only; the test around it
                // goes on.
                ASSERT_NE(ok, nullptr);
                guitest::Click(ok, wxPoint(ok->GetClientSize().x / 2, ok->GetClientSize().y / 2));
            },
            wxID_OK);
        ASSERT_TRUE(Send(cmd::kZoomCustom));
        EXPECT_EQ(script.Shown().size(), 1u);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(doc->GetView(i)->GetZoomX(), 1.0);
    // At 0.333: 33 %, the custom button; OK gives every view 0.33.
    doc->SetViewsZoom(0, 0.333);
    {
        guitest::ModalDialogScript script;
        script.Expect(
            [&](wxDialog& dialog) {
                EXPECT_TRUE(radio(dialog, 107));
                // The dialog works in whole percent: 0.333 shows as 33, and 33 / 100 gives 0.33.
                // OK thus changes the zoom here although nobody touched a control.
                EXPECT_EQ(edit(dialog), "33%");
                wxWindow* ok = dialog.FindWindow(wxID_OK);
                guitest::Click(ok, wxPoint(ok->GetClientSize().x / 2, ok->GetClientSize().y / 2));
            },
            wxID_CANCEL);
        ASSERT_TRUE(Send(cmd::kZoomCustom));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(doc->GetView(i)->GetZoomX(), 0.33);
    // The spin at 150 checks 150 %; fitting returns the fit flag and the percentage it had.
    CZoomViewPort dialog(0.5, 0, frame);
    // This dialog is never shown modally; the test sends it events directly and reads its members,
    // which works only if its controls were loaded.
    ASSERT_TRUE(dialog.IsLoaded());
    auto* spin = dynamic_cast<wxSpinButton*>(dialog.FindWindow(CZoomViewPort::kSpinId));
    ASSERT_NE(spin, nullptr);
    spin->SetValue(150);
    // The event is built by hand, so the position and the sending control have to be filled in as
    // a real click on the spin button would do.
    wxSpinEvent moved(wxEVT_SPIN, CZoomViewPort::kSpinId);
    moved.SetPosition(150);
    moved.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(dialog.GetCheckedId(), 111);
    EXPECT_EQ(dialog.percent, 150);
    wxCommandEvent fit(wxEVT_RADIOBUTTON, CZoomViewPort::kFitId);
    dialog.GetEventHandler()->ProcessEvent(fit);
    // Fitting sets the flag and empties the text field, but the percentage stays at 150 and is not
    // lost with the text.
    EXPECT_EQ(dialog.fitToWindow, 1);
    EXPECT_EQ(dialog.percent, 150);
    EXPECT_EQ(edit(dialog), "");
    // Help on an item asks for a context popup and shows nothing.
    wxHelpEvent help(wxEVT_HELP, CZoomViewPort::kSpinId);
    help.SetEventObject(spin);
    dialog.GetEventHandler()->ProcessEvent(help);
    EXPECT_EQ(app->GetLastHelpCommand(), CZoomViewPort::kHelpContextPopup);
}

// The document and its scene each keep a time. Setting the scene to 1.0 directly makes them
// differ, so it can be seen whether a call reached the scene: without force the document finds its
// own 2.0 unchanged and the scene stays at 1.0, with force it goes to 2.0.
TEST_F(ObjectTest, SetTimeWithoutForceIgnoresAnEqualTime) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    doc->SetTime(2.0, false);
    EXPECT_EQ(doc->GetTime(), 2.0);
    EXPECT_EQ(doc->GetScene()->GetTime(), 2.0);
    {
        KTUndoSuppressor suppress;
        doc->GetScene()->SetTime(1.0);
    }
    doc->SetTime(2.0, false);
    EXPECT_EQ(doc->GetScene()->GetTime(), 1.0);
    doc->SetTime(2.0, true);
    EXPECT_EQ(doc->GetScene()->GetTime(), 2.0);
    doc->SetPlaying(true);
    // While playing, a time that differs still reaches the scene without force.
    doc->SetTime(3.0, false);
    EXPECT_EQ(doc->GetScene()->GetTime(), 3.0);
    doc->EndPlaybackRefresh();
    EXPECT_FALSE(doc->IsPlaying());
}

// A switch that also clears the selection must count as one step, so that a single undo brings
// back both the mode and the selected sphere. The switch flag has to be clear again after each
// change.
TEST_F(ObjectTest, ModeSwitchesRecordTheirStepsAndUndoBack) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewSphere));
    C3DObject* sphere = doc->GetSelectedObject();
    // Into the extrusion editor with a sphere selected: the selection is cleared.
    KTUndoRecordList* undo = UndoManager::GetUndoStack();
    const int steps = undo->GetStepCount();
    frame->SetEditorMode(CAppDoc::kModeExtrusionEditor, nullptr);
    EXPECT_EQ(frame->GetMenuBar(), doc->GetDefaultMenu());
    EXPECT_EQ(doc->GetMode(), CAppDoc::kModeExtrusionEditor);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    EXPECT_EQ(undo->GetStepCount(), steps + 1);
    EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagModeSwitch, 0u);
    // Undo: back in the scene views with the sphere selected.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->GetMode(), CAppDoc::kModeSceneViews);
    EXPECT_EQ(doc->GetSelectedObject(), sphere);

    // Steps: one for each switch into 0 to 3 from 0 to 3, none into or out of the preview.
    struct Case {
        int to;
        // Tells whether the switch from the mode before it adds a step to the undo stack.
        bool step;
    };
    // The rows form a chain, each starting in the mode the last one ended in, so their order
    // matters. Beginning in the scene views, only the switches to 3, from 3 to 2 and from 2 to 0
    // add a step; those that enter or leave 4 add none.
    const Case cases[] = {{3, true}, {4, false}, {3, false}, {2, true}, {0, true}, {4, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to << " from " << doc->GetMode());
        const int before = undo->GetStepCount();
        frame->SetEditorMode(c.to, nullptr);
        EXPECT_EQ(doc->GetMode(), c.to);
        EXPECT_EQ(frame->GetMenuBar(), doc->GetDefaultMenu());
        EXPECT_EQ(undo->GetStepCount(), before + (c.step ? 1 : 0));
        EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagModeSwitch, 0u);
    }
}

// A temporary group does not report itself as a group. Entering the modeler turns that flag on and
// leaving it turns the flag off again, with the same object selected and still temporary
// afterwards.
TEST_F(ObjectTest, ATemporaryGroupIsPermanentWhileTheModelerRuns) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* a = AddObject<CSphereObject>(scene, CVector(1, 0, 0));
    auto* b = AddObject<CSphereObject>(scene, CVector(-1, 0, 0));
    SelectNow(doc, a);
    doc->ToggleInSelection(b);
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_TRUE(CAppDoc::IsTemporaryGroup(group));
    doc->SwitchToModeler(nullptr);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_TRUE(doc->IsMadePermanent());
    EXPECT_EQ(doc->GetModelerObject(), group);
    doc->SwitchToSceneViews(nullptr);
    EXPECT_FALSE(group->IsGroup());
    EXPECT_EQ(doc->GetSelectedObject(), group);
    EXPECT_TRUE(CAppDoc::IsTemporaryGroup(group));
    EXPECT_EQ(doc->GetModelerObject(), nullptr);
}

TEST_F(ObjectTest, RemovingTheSelectionFromTheTreeClearsIt) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    C3DObject* cube = doc->GetSelectedObject();
    // Removing the cube gives up the scene's hold on it, so the test takes its own reference first
    // to have a valid pointer to release at the end.
    cube->AddRef();
    doc->GetScene()->RemoveChild(cube, 1);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    cube->Release();
}

// The former dissolve, kept as the reference: each member moved on its own (the scene evaluated for
// every one), the node before the group looked for again each time.
namespace former {

// Null has two meanings here: the child is not in the list, or it is the first one and has nothing
// before it. The caller passes a group that is in its parent's list, so for it null means first.
KTPosition NodeBefore(C3DObject* parent, C3DObject* child) {
    C3DObjectList* list = parent->GetChildren();
    KTPosition at = list->Find(child);
    if (at == nullptr)
        return nullptr;
    list->GetPrev(at);
    return at;
}

void GiveMembersBack(C3DObject* group) {
    C3DObject* parent = group->GetParent();
    // The members are copied out first, since each move takes a child out of the group and would
    // shift the indices under a loop over the group itself.
    std::vector<C3DObject*> members;
    for (int i = 0; i < group->GetChildCount(); ++i)
        members.push_back(group->GetChildAt(i));
    for (C3DObject* member : members) {
        // The reference keeps the member alive while it passes from one parent to the other.
        member->AddRef();
        // Looking again each time keeps the order. With x before the group and members a and b, a
        // goes after x; the node before the group is now a, so b goes after a and the result is x,
        // a, b, group.
        KTPosition previous = NodeBefore(parent, group);
        KTPosition placed = member->ReparentKeepingAnimation(parent, previous, false, false);
        if (placed != nullptr && previous == nullptr)
            member->MoveAfterSibling(parent);
        member->Release();
    }
}

} // namespace former

// The changes of the scene's child lists, in order.
class ChildChanges : public KTChangeListener {
public:
    // The data may be read as a child change only under this change code, so the code is tested
    // before the cast.
    void OnChange(KTChangeObject*, int changeCode, void* data) override {
        if (changeCode == C3DObject::changeChildren && data != nullptr) {
            const auto* change = static_cast<const C3DObject::C3DChildChange*>(data);
            // Each select all makes a group of its own: the groups are told apart from the rest only.
            seen.emplace_back(CAppDoc::IsTemporaryGroup(change->object) ? nullptr : change->object,
                              change->listChange);
        }
    }
    // Pairs of the object and the kind of list change. A temporary group is entered as null,
    // because the two runs compared make different group objects and their pointers would never
    // match.
    std::vector<std::pair<C3DObject*, int>> seen;
};

// Each object's time, animate mode and world matrix at its time, walking the tree.
void Collect(const C3DObject* node, std::vector<std::string>& out) {
    // The node itself is left out and each child is written before its own children, so equal
    // lists mean the same tree order as well as the same values. Numbers are written with six
    // decimals, so 0.5 becomes 0.500000 and much smaller differences do not show.
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const C3DObject* child = node->GetChildAt(i);
        std::string line = std::string(child->GetName().GetString()) + " " +
                           std::to_string(child->GetTime()) + (child->IsAnimateMode() ? " animating" : "");
        const CMatrix m = child->GetWorldMatrix(true);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                line += " " + std::to_string(m.m[r][c]);
        out.push_back(line);
        Collect(child, out);
    }
}

// Adds a scene builder to the common fixture, so that both ways of dissolving a group work on one
// mixture of nested, scaled, animated and grouped objects.
class DissolveTest : public ObjectTest {
protected:
    // n objects: turned and scaled cubes, spheres holding cubes two deep, cubes animated by keys at three
    // times and named groups holding a cube (every group named alike).
    static void Populate(C3DObject* scene, int n) {
        for (int i = 0; i < n; ++i) {
            // The objects lie in rows of seven with rising z: number 9 stands at (2, 1, 4.5). Only
            // the outer object of each kind is added to the scene itself, so n objects give n new
            // scene children however deep they nest.
            const CVector at(i % 7, i / 7, 0.5 * i);
            if (i % 4 == 0) {
                auto* cube = AddObject<CCubeObject>(scene, at);
                KTUndoSuppressor suppress;
                cube->RotateAboutAxis(15.0 * i, CVector(0.2, 1, 0.4));
                cube->SetScale(CVector(1 + i % 3, 1, 0.5));
            } else if (i % 4 == 1) {
                auto* holder = AddObject<CSphereObject>(scene, at);
                auto* inner = AddObject<CCubeObject>(holder, CVector(0, 1, 0));
                AddObject<CCubeObject>(inner, CVector(1, 0, 0));
                KTUndoSuppressor suppress;
                holder->RotateAboutAxis(30.0, CVector(0, 0, 1));
                inner->SetScale(CVector(2, 2, 2));
            } else if (i % 4 == 2) {
                auto* cube = AddObject<CCubeObject>(scene, at);
                KTUndoSuppressor suppress;
                cube->SetAnimateMode();
                for (const double t : {0.0, 10.0, 25.0}) {
                    // The time is set before the values, so that each set is keyed at its own
                    // time. At t 10 the cube stands at its place plus (2, -1, 1) with x scale 1.2,
                    // at t 25 at plus (5, -2.5, 1) with 1.5.
                    cube->SetTime(t);
                    cube->SetPathPosition(at + CVector(t / 5, -t / 10, 1));
                    cube->SetScale(CVector(1 + t / 50, 1, 1));
                    cube->RotateAboutAxis(t, CVector(1, 0, 0));
                }
                // Animate mode is left before the time goes back to 0, so the cube ends in the
                // same mode as the others.
                cube->ClearAnimateMode();
                cube->SetTime(0.0);
            } else {
                auto* group = AddObject<C3DObject>(scene, at);
                KTUndoSuppressor suppress;
                // A permanent group among the objects: select all has to take it in as one member,
                // and it must not be counted as temporary later.
                group->SetIsGroup(true);
                group->SetDescription("Group");
                group->SetName("Group");
                AddObject<CCubeObject>(group, CVector(0, 0, 1));
            }
        }
    }
};

// The same scene is dissolved twice, first by ClearSelection alone, then by the reference code
// above. Undo brings it back in between, and the stored bytes, the state of each object and the
// order of the change notices all have to agree.
TEST_F(DissolveTest, ClearingASelectAllGivesTheMembersBackAsTheFormerMoveOneByOneDid) {
    for (const int n : {1, 6, 41}) {
        SCOPED_TRACE(n);
        CAppDoc* doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        CSceneObject* scene = doc->GetScene();
        Populate(scene, n);
        // The time 0.4 lies between the keys at 0 and 10, so the animated cubes are compared at a
        // place between two keys.
        doc->SetTime(0.4, true);
        const int original = scene->GetChildCount();

        ASSERT_TRUE(Send(cmd::kSelectAll));
        ASSERT_TRUE(CAppDoc::IsTemporaryGroup(doc->GetSelectedObject()));
        ChildChanges bulk;
        // The listener is added after select all, so it hears the dissolve only. It is a local
        // object and has to be removed before the pass ends, or the scene would keep a pointer to
        // it.
        scene->AddChangeListener(&bulk);
        EXPECT_EQ(doc->ClearSelection(0), 1);
        scene->RemoveChangeListener(&bulk);
        // Bytes and state are kept now, since the undo that follows takes the dissolved scene
        // away.
        const Bytes mine = SceneBytes(doc);
        std::vector<std::string> mineState;
        Collect(scene, mineState);
        // The dissolve is one step: undone, the group holds every member again.
        ASSERT_TRUE(UndoForGood());
        int groups = 0;
        for (int i = 0; i < scene->GetChildCount(); ++i)
            if (C3DObject* child = scene->GetChildAt(i); CAppDoc::IsTemporaryGroup(child)) {
                ++groups;
                EXPECT_EQ(child->GetChildCount(), n);
            }
        EXPECT_EQ(groups, 1);
        // The second undo takes back select all itself, which has to restore the number of
        // children counted at the start. The time is then set once more, so that the second run
        // begins like the first.
        ASSERT_TRUE(UndoForGood());
        ASSERT_EQ(scene->GetChildCount(), original);
        doc->SetTime(0.4, true);

        ASSERT_TRUE(Send(cmd::kSelectAll));
        C3DObject* group = doc->GetSelectedObject();
        ASSERT_TRUE(CAppDoc::IsTemporaryGroup(group));
        ChildChanges oneByOne;
        scene->AddChangeListener(&oneByOne);
        former::GiveMembersBack(group);
        // The reference code has moved every member out, so ClearSelection finds an empty group
        // and has only that left to remove.
        EXPECT_EQ(doc->ClearSelection(0), 1);
        scene->RemoveChangeListener(&oneByOne);
        std::vector<std::string> theirState;
        Collect(scene, theirState);

        EXPECT_EQ(objecttest::FirstDifference(mine, SceneBytes(doc)), -1);
        EXPECT_EQ(mineState, theirState);
        EXPECT_EQ(bulk.seen, oneByOne.seen);
        // Two empty lists would also be equal, so this makes sure that the listener heard
        // something at all.
        EXPECT_FALSE(bulk.seen.empty());
        CloseScenes();
    }
}

} // namespace
