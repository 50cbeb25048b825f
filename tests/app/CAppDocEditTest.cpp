// The document's edit and view commands, sent as the menus send them to the main frame with the
// document's page active, read back from the scene, the flags and the menu states.
#include "tests/app/EditCommandTestSupport.h"

#include "app/CAppEditView.h"
#include "app/CChildFrame.h"
#include "geometry/CBezierObject.h"
#include "scene/CTransform.h"
#include "tests/support/gui/Scripts.h"

#include <wx/menu.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using edittest::Bytes;
using edittest::EditTest;
using edittest::SceneBytes;

// Runs every case through the same round trip: arrange, select, edit, undo, redo, then an undo
// attempted during a render. State is compared as whole serialized scenes rather than single
// properties, so an undo that restored the position but left some other field changed would still
// fail. Each case opens its own scene and closes it at the end, so steps from one case can't reach
// the next.
TEST_F(EditTest, EachEditIsOneStepThatUndoAndRedoTakeBackAndReplayByteForByte) {
    struct Case {
        const char* what;
        int command;
        // Id of the text that names the step. The same text is placed into format 2500 for the
        // undo item and 2501 for the redo item.
        unsigned stepName;
        // Builds the scene through the fixture and returns the object to select. It must leave no
        // undo step behind, because the loop expects an empty stack before it sends the command.
        std::function<C3DObject*(EditTest&)> arrange;
    };
    const std::vector<Case> cases = {
        {"group flag set", cmd::kSetGroupFlag, 6024, [](EditTest& t) { return t.PutGroupOfTwo(false); }},
        {"group flag cleared", cmd::kClearGroupFlag, 6024, [](EditTest& t) { return t.PutGroupOfTwo(true); }},
        {"to the world origin", cmd::kMoveToWorldOrigin, 6028,
         [](EditTest& t) {
             C3DObject* cube = t.PutCube();
             // Lives until the lambda returns, so the offset is part of the starting scene and the
             // command under test makes the only step.
             KTUndoSuppressor suppress;
             cube->SetPathPosition(CVector(1.5, -2, 0.25));
             return cube;
         }},
        {"centred", cmd::kCenterOnBounds, 6029, [](EditTest& t) { return t.PutGroupOfTwo(false); }},
        {"transform reset", cmd::kResetTransform, 6026,
         [](EditTest& t) {
             C3DObject* cube = t.PutCube();
             KTUndoSuppressor suppress;
             cube->SetPathPosition(CVector(1, 2, 3));
             cube->SetScale(CVector(2, 1, 1));
             return cube;
         }},
        {"rotation reset", cmd::kResetRotation, 6026,
         [](EditTest& t) {
             C3DObject* cube = t.PutCube();
             KTUndoSuppressor suppress;
             cube->RotateAboutWorldAxis(30, CVector(0, 1, 0));
             return cube;
         }},
        {"deleted", cmd::kDeleteSelection, 6021,
         [](EditTest& t) {
             // The second cube keeps the scene from becoming empty. Deleting the last visible
             // object also reframes the views and sets the first insertion flag, which has its own
             // test below.
             t.PutCube("kept");
             return t.PutCube("deleted");
         }},
        {"directional light deleted", cmd::kDeleteDirectionalLight, 6021,
         [](EditTest& t) {
             t.PutCube();
             return t.PutLight(true);
         }},
        {"cut", cmd::kEditCut, 6021,
         [](EditTest& t) {
             t.PutCube("kept");
             return t.PutCube("cut");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppDoc* d = OpenScene(4);
        ASSERT_NE(d, nullptr);
        // The fixture's own pointers must be moved to the new document before arrange runs, since
        // the lambdas build the scene through the fixture.
        doc = d;
        scene = d->GetScene();
        C3DObject* selected = c.arrange(*this);
        ASSERT_NE(selected, nullptr);
        Select(selected);
        // Two counters, one nested in the other. Equal counts later show that the notice goes down
        // through nested windows and doesn't stop at the direct children of the frame.
        auto* counter = new edittest::StopActivityCounter(ChildFrame(doc), scene);
        auto* deeper = new edittest::StopActivityCounter(counter, scene);
        // An empty stack sends nothing and undoes nothing.
        EXPECT_FALSE(Query(cmd::kEditUndo).enabled);
        Send(cmd::kEditUndo);
        EXPECT_EQ(counter->count, 0);

        // Taken after the selection is made, so the difference between the two snapshots comes
        // from the command alone.
        const Bytes before = SceneBytes(scene);
        EXPECT_TRUE(Query(c.command).enabled);
        ASSERT_TRUE(Send(c.command));
        const Bytes after = SceneBytes(scene);
        // Without this check a command that did nothing would pass the undo comparison below.
        EXPECT_NE(before, after);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 1);

        // Has to be read before the undo is sent: afterwards the step is on the other stack and
        // its name shows in the redo item.
        const guitest::CommandState undo = Query(cmd::kEditUndo);
        EXPECT_TRUE(undo.enabled);
        const KTString name = Loaded(c.stepName);
        EXPECT_EQ(undo.text, Formatted(2500, name.GetString()));
        // Lets the test tell when the windows were notified. In the delete and cut cases the scene
        // has one child fewer here than after the undo, so a notice sent after the object was put
        // back would record a larger number.
        const int childrenAfter = scene->GetChildCount();
        ASSERT_TRUE(Send(cmd::kEditUndo));
        EXPECT_EQ(SceneBytes(scene), before);
        EXPECT_EQ(counter->count, 1);
        EXPECT_EQ(deeper->count, 1);
        // The windows heard of it while the scene was still as the edit left it.
        ASSERT_EQ(counter->childrenSeen.size(), 1u);
        EXPECT_EQ(counter->childrenSeen[0], childrenAfter);
        EXPECT_EQ(Query(cmd::kEditRedo).text, Formatted(2501, name.GetString()));

        // Redo notifies the windows once as well, which takes both counters from 1 to 2.
        ASSERT_TRUE(Send(cmd::kEditRedo));
        EXPECT_EQ(SceneBytes(scene), after);
        EXPECT_EQ(counter->count, 2);
        EXPECT_EQ(deeper->count, 2);
        EXPECT_EQ(scene->GetChildCount(), childrenAfter);
        // Both stop while a view renders.
        doc->GetView(0)->SetViewFlagBits(CAppView::kRenderRunning);
        EXPECT_FALSE(Query(cmd::kEditUndo).enabled);
        // Sent although the item is disabled: the unchanged bytes show that the command itself
        // refuses, not just the menu.
        Send(cmd::kEditUndo);
        EXPECT_EQ(SceneBytes(scene), after);
        doc->GetView(0)->ClearViewFlagBits(CAppView::kRenderRunning);
        // Destroying the outer counter takes the nested one with it, as wxWidgets destroys child
        // windows with their parent. It comes before the scene that both were given is closed.
        counter->Destroy();
        CloseScenes();
    }
}

// Both resets are accepted with nothing selected, yet record nothing. The undo item then shows
// format 2500 filled with an empty name.
TEST_F(EditTest, ResetsWithoutASelectionLeaveNoStep) {
    PutCube();
    for (int command : {cmd::kResetTransform, cmd::kResetRotation}) {
        ASSERT_TRUE(Send(command));
        EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0) << command;
    }
    EXPECT_FALSE(Query(cmd::kEditUndo).enabled);
    EXPECT_EQ(Query(cmd::kEditUndo).text, Formatted(2500, ""));
}

TEST_F(EditTest, MenuStatesFollowTheSelectionAndTheScene) {
    // Enabled states of the commands whose items depend on the selection, over the kinds of selection.
    const std::vector<int> commands = {cmd::kEditCopy,
                                       cmd::kEditCut,
                                       cmd::kDeleteSelection,
                                       cmd::kDeleteDirectionalLight,
                                       cmd::kSetGroupFlag,
                                       cmd::kClearGroupFlag,
                                       cmd::kMoveToWorldOrigin,
                                       cmd::kCenterOnBounds,
                                       cmd::kResetTransform,
                                       cmd::kResetRotation,
                                       cmd::kBoolean,
                                       cmd::kRemoveSelectionAnimation,
                                       cmd::kSaveObject,
                                       cmd::kCombineOutlines};
    struct Case {
        const char* what;
        std::function<C3DObject*(EditTest&)> arrange;
        // Position matters: the n-th digit belongs to the n-th entry of commands, so a command
        // added there needs a digit in every row. For the cube, 11100011111010 reads as copy, cut
        // and delete on, the directional light and both group flag commands off, the two moves,
        // two resets and boolean on, animation removal off, save on, combine off.
        std::string enabled; // one letter per command above: 1 enabled, 0 disabled
    };
    // Neighbouring rows show what a single condition changes. Setting the flag of the group swaps
    // digits 5 and 6, so just one of the two flag commands is offered at a time. A directional
    // light differs from a point light in digit 4 alone.
    const std::vector<Case> cases = {
        {"nothing", [](EditTest&) { return nullptr; }, "00000000000000"},
        {"a cube", [](EditTest& t) { return t.PutCube(); }, "11100011111010"},
        {"a group of two", [](EditTest& t) { return t.PutGroupOfTwo(false); }, "11101011110010"},
        {"a group with its flag", [](EditTest& t) { return t.PutGroupOfTwo(true); }, "11100111110010"},
        {"a directional light", [](EditTest& t) { return t.PutLight(true); }, "11110011110010"},
        {"a point light", [](EditTest& t) { return t.PutLight(false); }, "11100011110010"},
        {"a camera", [](EditTest& t) { return t.PutCamera(); }, "11100011110010"},
        {"a clone", [](EditTest& t) { return t.PutClone(edittest::NewCube("source")); }, "11100011110010"},
        {"an animated placement",
         [](EditTest& t) {
             C3DObject* cube = t.PutCube();
             KTUndoSuppressor suppress;
             // Animate mode has to be on and the time moved to 1.0 before the position is set, so
             // that the change becomes animation and not a plain placement. In the expected row
             // this turns animation removal on and the two move commands off, compared with the
             // plain cube.
             t.scene->SetAnimateMode();
             t.doc->SetTime(1.0);
             cube->SetPathPosition(CVector(1, 0, 0));
             t.doc->SetTime(0.0);
             return cube;
         },
         "11100000111110"},
        {"outlines only",
         [](EditTest& t) {
             auto* group = new C3DObject;
             group->EnableUndo();
             // The group goes into the scene first because the outline is then put under it. With
             // this single child neither group flag command is enabled, while combining outlines
             // is.
             t.Put(group);
             auto* outline = new CBezierObject;
             outline->EnableUndo();
             t.Put(outline, group);
             return group;
         },
         "11100011110011"},
    };
    for (const Case& c : cases) {
        CAppDoc* d = OpenScene(4);
        ASSERT_NE(d, nullptr);
        doc = d;
        scene = d->GetScene();
        Select(c.arrange(*this));
        std::string got;
        for (int command : commands) {
            const guitest::CommandState state = Query(command);
            // A command that nobody handles could also read as disabled. Checking handled makes
            // each 0 in the string a deliberate answer.
            EXPECT_TRUE(state.handled) << command;
            got += state.enabled ? '1' : '0';
        }
        EXPECT_EQ(got, c.enabled) << c.what;
        // Always so, whatever the selection.
        EXPECT_FALSE(Query(cmd::kFilePrint).enabled);
        EXPECT_TRUE(Query(cmd::kNewCamera).enabled);
        EXPECT_TRUE(Query(cmd::kResetViews).enabled);
        // Depends on what the scene holds, not on what is selected.
        EXPECT_EQ(Query(cmd::kSelectAll).enabled, scene->GetChildCount() > 0) << c.what;
        CloseScenes();
    }
}

TEST_F(EditTest, LightCommandsStopAtTheLightLimit) {
    // Fills the scene until it refuses more lights, so the limit itself isn't written into the
    // test. The assertion in the body also ends the loop if a light can't be made, which would
    // otherwise repeat forever.
    while (scene->CanAddLight())
        ASSERT_NE(PutLight(false), nullptr);
    for (int id : cmd::kAddLights)
        EXPECT_FALSE(Query(id).enabled) << id;
    KTUndoSuppressor suppress;
    // This is the light at index 0. Which one goes doesn't matter: a single free place enables all
    // the add commands again.
    C3DObject* last = scene->GetLight(0);
    scene->RemoveChild(last, 1);
    for (int id : cmd::kAddLights)
        EXPECT_TRUE(Query(id).enabled) << id;
}

TEST_F(EditTest, APointLightIsNotDeletedByTheDirectionalLightCommand) {
    CLightObject* light = PutLight(false);
    Select(light);
    EXPECT_FALSE(Query(cmd::kDeleteDirectionalLight).enabled);
    const Bytes before = SceneBytes(scene);
    // Sent in spite of the disabled item. The scene, the selection and the undo stack must all
    // stay as they were.
    Send(cmd::kDeleteDirectionalLight);
    EXPECT_EQ(SceneBytes(scene), before);
    EXPECT_EQ(doc->GetSelectedObject(), light);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0);
}

TEST_F(EditTest, DeletingTheLastVisibleObjectFramesTheViewsAndTheNextInsertionResetsThem) {
    C3DObject* cube = PutCube();
    // Cleared by hand because putting a cube through the fixture leaves the flag at 1. Starting
    // from 0 makes the 1 expected after the deletion a result of the deletion.
    doc->SetFirstInsertionFlag(0);
    // A view framed elsewhere shows where 10818 puts it back.
    auto* camera = dynamic_cast<CCameraObject*>(doc->GetView(2)->GetCamera());
    ASSERT_NE(camera, nullptr);
    {
        KTUndoSuppressor suppress;
        camera->SetPathPosition(CVector(40, 40, 40));
    }
    // Read back as a world position so that it can be compared with the later one. The check asks
    // only that the camera has left this place by more than 1e-6, not where it ends up.
    const CVector moved = camera->GetWorldOrigin();
    Select(cube);
    ASSERT_TRUE(Send(cmd::kDeleteSelection));
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    EXPECT_EQ(doc->GetFirstInsertionFlag(), 1);
    EXPECT_GT((camera->GetWorldOrigin() - moved).Length(), 1e-6);
    // The next insertion resets the views and clears the flag.
    C3DObject* next = edittest::NewCube("next");
    // Insertion takes two calls, first adding the object and then the follow-up. The flag is
    // checked after the follow-up.
    doc->AddObjectToScene(next, scene, nullptr);
    doc->AfterObjectInserted(next);
    EXPECT_EQ(doc->GetFirstInsertionFlag(), 0);
    EXPECT_EQ(next->GetParent(), scene);
}

TEST_F(EditTest, DeletingACameraSwitchesTheFirstViewThatShowsItAndUndoDoesNotSwitchBack) {
    PutCube();
    CCameraObject* camera = PutCamera();
    ASSERT_NE(camera, nullptr);
    auto* view1 = dynamic_cast<CAppEditView*>(doc->GetView(1));
    auto* view2 = dynamic_cast<CAppEditView*>(doc->GetView(2));
    ASSERT_NE(view1, nullptr);
    // Both views show the same camera, which makes it visible that the deletion changes view 1 and
    // stops there.
    view1->SwitchCamera(camera);
    view2->SwitchCamera(camera);
    Select(camera);
    ASSERT_TRUE(Send(cmd::kDeleteSelection));
    EXPECT_EQ(view1->GetCamera(), view1->GetStandardCamera(0));
    // The views after the first one that showed it are not looked at.
    EXPECT_EQ(view2->GetCamera(), camera);
    // Undo puts the very same camera object back under the scene, so the pointer held here stays
    // good across the deletion. The camera a view shows isn't part of the step, so view 1 keeps
    // its standard camera.
    ASSERT_TRUE(Send(cmd::kEditUndo));
    EXPECT_EQ(camera->GetParent(), scene);
    EXPECT_EQ(view1->GetCamera(), view1->GetStandardCamera(0));
}

TEST_F(EditTest, LayoutsCheckTheirItemsAndAnUnchangedLayoutChangesNothing) {
    for (int layout = 1; layout <= 7; ++layout) {
        // Layouts are numbered from 1 and the command table from 0, so layout 7 is entry 6.
        const int id = cmd::kViewLayouts[layout - 1];
        doc->Modify(false);
        doc->SetFlags(doc->GetFlags() & ~(CAppDoc::kFlagLayoutChanged | CAppDoc::kFlagChanged));
        // View 0 is maximized so that the effect on it can be seen: a real layout change ends the
        // maximized state, shown as -1, while choosing the current layout leaves it.
        doc->ToggleMaximizedView(0);
        ASSERT_EQ(doc->GetMaximizedView(), 0);
        // Cleared again after the toggle, so that the flags read below can come only from the
        // layout command.
        doc->Modify(false);
        doc->ClearFlagBits(CAppDoc::kFlagLayoutChanged | CAppDoc::kFlagChanged);
        // After the first pass the document holds the previous number, so this can be true only
        // for layout 1, if the document opened with it. The repeated command at the end of the
        // pass covers the unchanged case for every layout.
        const bool same = doc->GetViewLayout() == layout;
        ASSERT_TRUE(Send(id));
        EXPECT_EQ(doc->GetViewLayout(), layout);
        EXPECT_EQ(doc->IsModified(), !same) << layout;
        EXPECT_EQ((doc->GetFlags() & CAppDoc::kFlagLayoutChanged) != 0, !same) << layout;
        EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagChanged, 0u) << layout;
        // Either branch leaves no view maximized. The toggle at the top of the next pass relies on
        // that, since it would otherwise switch view 0 off instead of on.
        if (!same)
            EXPECT_EQ(doc->GetMaximizedView(), -1);
        else
            doc->ToggleMaximizedView(0);
        for (int other = 1; other <= 7; ++other)
            EXPECT_EQ(Query(cmd::kViewLayouts[other - 1]).checked, other == layout) << layout << " " << other;
        // The same command again leaves the document unmodified.
        doc->Modify(false);
        ASSERT_TRUE(Send(id));
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(EditTest, TheAnimateToggleSetsAndClearsTheFlagInEveryObjectAndTransform) {
    C3DObject* group = PutGroupOfTwo(false);
    // Objects and their transforms carry the flag separately, so both are listed: four entries for
    // the scene and the group, and two more for each child of the group.
    std::vector<CAnimatedObject*> all = {scene, scene->GetTransform(), group, group->GetTransform()};
    for (int i = 0; i < group->GetChildCount(); ++i) {
        all.push_back(group->GetChildAt(i));
        all.push_back(group->GetChildAt(i)->GetTransform());
    }
    // The item's text changes with the mode: 230 while it is off, 231 while it is on.
    EXPECT_EQ(Query(cmd::kAnimateToggle).text, wxString::FromUTF8(Loaded(230).GetString()));
    EXPECT_FALSE(Query(cmd::kMarkToggle).enabled);
    ASSERT_TRUE(Send(cmd::kAnimateToggle));
    for (CAnimatedObject* object : all)
        EXPECT_TRUE(object->IsAnimateMode());
    const guitest::CommandState on = Query(cmd::kAnimateToggle);
    EXPECT_TRUE(on.checked);
    EXPECT_EQ(on.text, wxString::FromUTF8(Loaded(231).GetString()));
    // The mark toggle works in animate mode only.
    EXPECT_TRUE(Query(cmd::kMarkToggle).enabled);
    ASSERT_TRUE(Send(cmd::kMarkToggle));
    EXPECT_TRUE(scene->IsMarked());
    EXPECT_TRUE(Query(cmd::kMarkToggle).checked);
    ASSERT_TRUE(Send(cmd::kMarkToggle));
    EXPECT_FALSE(scene->IsMarked());
    ASSERT_TRUE(Send(cmd::kAnimateToggle));
    for (CAnimatedObject* object : all)
        EXPECT_FALSE(object->IsAnimateMode());
    EXPECT_FALSE(Query(cmd::kAnimateToggle).checked);
}

TEST_F(EditTest, ClearingTheHistoryEmptiesBothStacksAndDropsUnusedMaterialsAndSources) {
    C3DObject* cube = PutCube();
    Select(cube);
    // The first step is undone and replaced by a second, which is undone too. When the history is
    // cleared the move waits on the redo stack, and that alone is enough to enable the command.
    Send(cmd::kResetTransform);
    Send(cmd::kEditUndo);
    Send(cmd::kMoveToWorldOrigin);
    EXPECT_FALSE(doc->GetUndoStack().IsEmpty());
    Send(cmd::kEditUndo);
    EXPECT_FALSE(doc->GetRedoStack().IsEmpty());
    {
        // The material and the clone source enter the scene without a step and no object uses
        // them, so clearing the history is free to drop them.
        KTUndoSuppressor suppress;
        auto* unused = new CMaterial;
        unused->EnableUndo();
        unused->SetName("unused");
        scene->AddMaterial(unused);
        scene->RegisterCloneSource(edittest::NewCube("unused source"));
    }
    const int materials = scene->GetMaterialList()->GetList().GetCount();
    EXPECT_TRUE(Query(cmd::kClearUndoHistory).enabled);
    ASSERT_TRUE(Send(cmd::kClearUndoHistory));
    EXPECT_TRUE(doc->GetUndoStack().IsEmpty());
    EXPECT_TRUE(doc->GetRedoStack().IsEmpty());
    // Asks for fewer materials rather than an exact number, since the scene may hold other unused
    // ones.
    EXPECT_LT(scene->GetMaterialList()->GetList().GetCount(), materials);
    EXPECT_FALSE(Query(cmd::kClearUndoHistory).enabled);
}

TEST_F(EditTest, NewCamerasAreMadeAndTheFirstResetsTheViews) {
    PutCube();
    // The flag must start at 1, or the 0 after the first new camera would prove nothing.
    ASSERT_EQ(doc->GetFirstInsertionFlag(), 1);
    const int before = scene->GetCameraList()->GetCount();
    ASSERT_TRUE(Send(cmd::kNewFramedCamera));
    EXPECT_EQ(scene->GetCameraList()->GetCount(), before + 1);
    EXPECT_EQ(doc->GetFirstInsertionFlag(), 0);
    ASSERT_TRUE(Send(cmd::kNewCamera));
    ASSERT_EQ(scene->GetCameraList()->GetCount(), before + 2);
    // New cameras go to the end of the list and indexes start at 0. With 4 cameras before, the two
    // new ones are at 4 and 5, so before + 1 is the second.
    auto* second = dynamic_cast<CCameraObject*>(
        scene->GetCameraList()->GetAt(scene->GetCameraList()->FindIndex(before + 1)));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetCameraFlags() & CCameraObject::kFreeCamera, 0u);
    EXPECT_NE(second->GetCameraFlags() & CCameraObject::kFrontBackView, 0u);
    EXPECT_TRUE(doc->IsModified());
}

// Varies one condition of the target at a time. The light accepts the cube only in the row where
// it has bit 0x4, is a user object and its transform isn't in animate mode; the next two rows each
// break one of the last two conditions. The camera's answer follows its own flags, with 0x8
// present in the accepting row alone.
TEST_F(EditTest, LinkingAsksWhatTheTargetTakes) {
    C3DObject* cube = PutCube();
    C3DObject* other = PutCube("other");
    CLightObject* light = PutLight(false);
    CCameraObject* camera = PutCamera();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(camera, nullptr);
    struct Case {
        const char* what;
        uint32_t lightFlags;
        bool userObject;
        bool animated;
        uint32_t cameraFlags;
        bool toLight, toCamera;
    };
    // Base values for the rows, with the scene light and free camera bits removed so that they
    // don't affect the answers.
    const uint32_t plainLight = light->GetLightFlags() & ~CLightObject::kSceneLight;
    const uint32_t plainCamera = camera->GetCameraFlags() & ~CCameraObject::kFreeCamera;
    const std::vector<Case> cases = {
        {"plain", plainLight, false, false, plainCamera, false, false},
        {"light takes children", plainLight | 0x4, true, false, plainCamera | 0x8, true, true},
        {"not a user object", plainLight | 0x4, false, false, plainCamera, false, false},
        {"animated light", plainLight | 0x4, true, true, plainCamera, false, false},
    };
    for (const Case& c : cases) {
        KTUndoSuppressor suppress;
        light->SetLightFlags(c.lightFlags);
        // Set or cleared explicitly on each pass, because the same light is used for all rows and
        // would keep the state of the row before.
        if (c.userObject)
            light->SetObjectFlagBits(C3DObject::kUserObject);
        else
            light->ClearObjectFlagBits(C3DObject::kUserObject);
        if (c.animated)
            light->GetTransform()->SetAnimateMode();
        else
            light->GetTransform()->ClearAnimateMode();
        camera->SetCameraFlags(c.cameraFlags);
        EXPECT_EQ(doc->CanLinkObjects(cube, light), c.toLight) << c.what;
        EXPECT_EQ(doc->CanLinkObjects(cube, camera), c.toCamera) << c.what;
        EXPECT_TRUE(doc->CanLinkObjects(cube, other)) << c.what;
        // Being a possible target doesn't make something linkable: the light and the camera are
        // refused as the linked object in every row, even under a cube that accepts another cube.
        EXPECT_FALSE(doc->CanLinkObjects(light, other)) << c.what;
        EXPECT_FALSE(doc->CanLinkObjects(camera, other)) << c.what;
    }
}

TEST_F(EditTest, WrappingInAGroupKeepsTheWorldPlacement) {
    C3DObject* cube = PutCube();
    {
        KTUndoSuppressor suppress;
        // A placement with both offset and rotation, so that a group which lost either part would
        // show in the matrix.
        cube->SetPathPosition(CVector(1, 2, 3));
        cube->RotateAboutWorldAxis(40, CVector(0, 0, 1));
    }
    // Copied before the wrap, as the cube gets a new parent there and its world matrix is then
    // built through the group.
    const CMatrix before = cube->GetWorldMatrix(true);
    Select(cube);
    doc->WrapSelectionInGroup();
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_NE(group, cube);
    EXPECT_EQ(cube->GetParent(), group);
    EXPECT_EQ(group->GetParent(), scene);
    EXPECT_TRUE(group->IsSelected());
    const CMatrix after = cube->GetWorldMatrix(true);
    // Compared with a small tolerance because the matrix is recomputed through the new parent,
    // which can round the last digits differently.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(after.m[r][k], before.m[r][k], 1e-9);
}

TEST_F(EditTest, SelectingALightMakesItTheSelection) {
    C3DObject* cube = PutCube();
    // Anything that isn't a light is refused with 0.
    EXPECT_EQ(doc->SelectLight(cube), 0);
    CLightObject* light = PutLight(true);
    EXPECT_EQ(doc->SelectLight(light), 1);
    EXPECT_EQ(doc->GetSelectedObject(), light);
    EXPECT_TRUE(doc->IsSelectedDirectionalLight());
}

TEST_F(EditTest, TheRegionRenderToggleFlipsTheDocumentFlag) {
    EXPECT_FALSE(Query(cmd::kRegionRender).checked);
    ASSERT_TRUE(Send(cmd::kRegionRender));
    EXPECT_NE(doc->GetFlags() & CAppDoc::kFlagRegionRender, 0u);
    EXPECT_TRUE(Query(cmd::kRegionRender).checked);
    ASSERT_TRUE(Send(cmd::kRegionRender));
    EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagRegionRender, 0u);
    // While a view renders: a render of the whole view cannot be made a region one; a region render
    // shows checked and would be cancelled.
    CAppView* view = doc->GetView(0);
    // The render is only simulated, by setting the view's bits and naming it as the rendering view
    // of the document. The document's own region flag was switched off just above, so the checked
    // state seen below comes from the running render.
    view->SetViewFlagBits(CAppView::kRenderRunning | CAppView::kWholeViewRender);
    doc->SetRenderingView(view);
    guitest::CommandState state = Query(cmd::kRegionRender);
    EXPECT_FALSE(state.enabled);
    EXPECT_FALSE(state.checked);
    view->ClearViewFlagBits(CAppView::kWholeViewRender);
    state = Query(cmd::kRegionRender);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    // Undoes the simulated render so that the fixture doesn't close a document that still counts
    // as rendering.
    view->ClearViewFlagBits(CAppView::kRenderRunning);
    doc->SetRenderingView(nullptr);
}

} // namespace

namespace {

TEST_F(EditTest, SaveAsKeepsTheOutputNameUnlessANewNameIsSaved) {
    CExportData settings = doc->GetExportData();
    settings.m_outputFileName = "my movie";
    doc->SetExportData(&settings);
    {
        guitest::PromptScript prompts;
        // The single request counted below shows that the dialog was really reached, so the name
        // was kept because of the cancel and not because nothing was asked.
        prompts.CancelFile();
        ASSERT_TRUE(Send(cmd::kFileSaveAs));
        EXPECT_EQ(prompts.FileRequests().size(), 1u);
    }
    EXPECT_STREQ(doc->GetExportData().m_outputFileName.GetString(), "my movie");
    // A writable array, because mkdtemp replaces the six X characters in place to make a unique
    // folder name.
    char pattern[] = "/tmp/kalvo-save-as-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({(folder / "renamed.q3d").string()});
        ASSERT_TRUE(Send(cmd::kFileSaveAs));
    }
    // The output name is taken from the file name without folder or extension: renamed.q3d gives
    // renamed.
    EXPECT_STREQ(doc->GetExportData().m_outputFileName.GetString(), "renamed");
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

TEST_F(EditTest, TheOpenedEditMenuNamesTheStepItsUndoTakesBack) {
    C3DObject* cube = PutCube();
    {
        KTUndoSuppressor suppress;
        cube->SetPathPosition(CVector(1, 1, 0));
    }
    Select(cube);
    // Makes the one step, named by text 6026, that the menu item is expected to show.
    ASSERT_TRUE(Send(cmd::kResetTransform));
    // The scene views' mode, entered from the web assistant's, shows the document's menu.
    frame->SetEditorMode(5, nullptr);
    frame->SetEditorMode(0, nullptr);
    guitest::PumpUntilIdle();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar, doc->GetDefaultMenu());
    const int edit = bar->FindMenu("Edit");
    ASSERT_NE(edit, wxNOT_FOUND);
    wxMenuItem* undo = bar->GetMenu(size_t(edit))->FindItem(cmd::kEditUndo);
    ASSERT_NE(undo, nullptr);
    const wxString expected = Formatted(2500, Loaded(6026).GetString());

    // The key press goes to whichever window has the focus, so the view's canvas must have it
    // before Alt+E is sent.
    ASSERT_TRUE(guitest::FocusWindow(doc->GetView(0)->GetCanvas()));
    const wxRect screen = frame->GetScreenRect();
    // The picture to compare against, which has to be taken before the key press.
    const wxImage closed = guitest::ScreenShot(screen);
    guitest::PressKey('E', wxMOD_ALT);
    // The menu is up once the screen below the menu bar has changed, with the item's text updated.
    wxImage open;
    guitest::WaitFor(
        [&] {
            // Both conditions are needed: the label can be updated before the menu is drawn, and a
            // changed pixel alone doesn't show that the text is right. The compared length is
            // three bytes per pixel, the layout of wxImage data, so 800 by 600 makes 1,440,000
            // bytes.
            open = guitest::ScreenShot(screen);
            return undo->GetItemLabel() == expected && open.IsOk() &&
                   std::memcmp(open.GetData(), closed.GetData(),
                               size_t(open.GetWidth()) * open.GetHeight() * 3) != 0;
        },
        "the edit menu to open");
    // The wait ends at the first differing pixel, when the menu may be only partly drawn. The
    // extra time and the second shot give the saved picture a finished menu.
    guitest::PumpFor(std::chrono::milliseconds(200));
    open = guitest::ScreenShot(screen);
    guitest::SavePicture(open, "app/edit-menu-undo.png");
    // Closes the menu so that it isn't left open when the test ends. The label is then checked
    // once more and must still name the step.
    guitest::PressKey(WXK_ESCAPE);
    guitest::PumpUntilIdle();
    EXPECT_EQ(undo->GetItemLabel(), expected);
}

} // namespace
