// The commands that build or convert objects from the selection: boolean objects and the boolean and
// relink picks, combining and splitting outlines and lathes, converting text, removing animation, and the
// document's reaction to undo.

#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "scene/CKeyFrameList.h"
#include "tests/app/AppObjectTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using objecttest::Bytes;
using objecttest::FirstDifference;
using objecttest::Near;
using objecttest::ObjectTest;

// Builds small scenes in an open document, runs a command or a pick on the selection, and compares
// children, outlines, keys and world matrices with the state before. The helpers stack up: corner
// points form rectangles, and rectangles form extrusions. They work with undo suppressed, so
// building leaves no steps, but call EnableUndo on what they make, so that later changes by a
// command can be undone. Most tests then undo, and some redo as well; two compare the scene's
// bytes with those taken before the command.
CBezierControlPoint* Corner(const CVector& p) {
    KTUndoSuppressor suppress;
    auto* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetPosition(p);
    point->SetTangentMode(CBezierControlPoint::noHandles);
    return point;
}

// A closed rectangle of corner points.
CBezierPath* Rectangle(double x0, double y0, double x1, double y1) {
    KTUndoSuppressor suppress;
    auto* path = new CBezierPath;
    path->EnableUndo();
    // The corners run around the rectangle, from (x0, y0) up, across and down to (x1, y0), so
    // closing the path adds the fourth side.
    for (const CVector& p : {CVector(x0, y0, 0), CVector(x0, y1, 0), CVector(x1, y1, 0), CVector(x1, y0, 0)})
        path->AppendPoint(Corner(p));
    path->SetClosed(true);
    // Comes last, when all points are in and the path is closed, since both affect the length.
    path->UpdateLength();
    return path;
}

// An extrusion of rectangles, placed at the point of the parent.
CBezierObject* AddExtrusion(C3DObject* parent, const CVector& at, int paths) {
    KTUndoSuppressor suppress;
    auto* object = new CBezierObject;
    object->EnableUndo();
    // Path i is a unit square beginning at x = 3i, so the third spans 6 to 7. The paths never
    // touch, and each can be told by its first point.
    for (int i = 0; i < paths; ++i)
        object->AddPath(Rectangle(3.0 * i, 0, 3.0 * i + 1, 1));
    object->Regenerate();
    parent->AddChild(object);
    // The object is placed with animate mode off; AddKey below switches the mode on when a key is
    // wanted.
    object->ClearAnimateMode();
    object->SetPathPosition(at);
    object->SetTime(0.0);
    object->UpdateBounds();
    return object;
}

// The first point of every path of the outline, in order.
std::vector<CVector> FirstPoints(const CBezierObject* object) {
    std::vector<CVector> points;
    CExtrusionOutline* outline = object->GetOutline();
    for (KTPosition pos = outline->GetHeadPosition(); pos != nullptr;) {
        auto* path = static_cast<CBezierPath*>(outline->GetPath(pos));
        // Moves pos on to the next path, or to null after the last, which ends the loop. It must
        // follow the read of the current path.
        outline->GetNext(pos);
        points.push_back(path->GetPoints()->PointAt(0)->GetPosition());
    }
    return points;
}

// Every key list of the object's transform holds this many keys.
bool EveryListHoldsOneKeyAtZero(C3DObject* object) {
    CKeyFrameListArray lists;
    object->GetTransform()->CollectKeyFrameLists(lists);
    for (int i = 0; i < lists.GetSize(); ++i) {
        CKeyFrameList* list = lists.GetList(i);
        // An empty list passes as well; a missing list or a second key fails.
        if (list == nullptr || list->GetKeyCount() > 1)
            return false;
        if (list->GetKeyCount() == 1 && list->GetKey(0)->GetEndTime() != 0.0)
            return false;
    }
    return true;
}

// Placing the object while the scene is in animate mode at time t records a key there. The mode
// and the time are then reset, so later changes are not recorded at t. Undo is not suppressed
// here: callers do that themselves.
void AddKey(CSceneObject* scene, C3DObject* object, double t, const CVector& place) {
    scene->SetAnimateMode();
    scene->SetTime(t);
    object->SetPathPosition(place);
    scene->ClearAnimateMode();
    scene->SetTime(0);
}

TEST_F(ObjectTest, CombiningOutlinesKeepsTheFirstWithTheOthersShiftedInXAndY) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* first = AddExtrusion(scene, CVector(0, 0, 0), 1);
    auto* second = AddExtrusion(scene, CVector(2, 1, 5), 1);
    auto* third = AddExtrusion(scene, CVector(-1, 4, -2), 1);
    (void)second;
    (void)third;
    SelectNow(doc, first);
    doc->ToggleInSelection(second);
    doc->ToggleInSelection(third);
    // Adding to the selection gathers the chosen objects under a group, which becomes the selected
    // object.
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_EQ(group->GetChildCount(), 3);
    // The origins are read before the command, since the second and third objects are no longer in
    // the scene after it.
    const CVector origin = first->GetWorldOrigin();
    const CVector p2 = second->GetWorldOrigin(), p3 = third->GetWorldOrigin();
    const std::vector<CVector> own = FirstPoints(first);
    const Bytes before = SceneBytes(doc);
    ASSERT_TRUE(Send(cmd::kCombineOutlines));
    EXPECT_EQ(doc->GetSelectedObject(), first);
    EXPECT_EQ(first->GetParent(), scene);
    EXPECT_EQ(scene->IndexOfChild(group), -1);
    // The group and the other two objects are gone, and the first is back directly under the
    // scene.
    EXPECT_EQ(scene->GetChildCount(), 1);
    const std::vector<CVector> points = FirstPoints(first);
    ASSERT_EQ(points.size(), 3u);
    // The second object stands at (2, 1, 5) against the first at the origin, so its path moves by
    // 2 in x and 1 in y. The 5 in z is dropped, because an outline stays in one plane.
    const CVector shifts[2] = {p2 - origin, p3 - origin};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(points[i + 1].x - points[0].x, shifts[i].x + (own[0].x - own[0].x), 1e-6) << i;
        EXPECT_NEAR(points[i + 1].y - points[0].y, shifts[i].y, 1e-6) << i;
        EXPECT_NEAR(points[i + 1].z, points[0].z, 1e-9) << i;
    }
    ASSERT_TRUE(UndoForGood());
    // Undone, the three stand in the group again.
    EXPECT_EQ(group->GetChildCount(), 3);
}

TEST_F(ObjectTest, SplittingAnExtrusionLeavesItsFirstPathAndAddsOnePerOtherPath) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* object = AddExtrusion(scene, CVector(1, 2, 3), 4);
    {
        KTUndoSuppressor suppress;
        // The uneven scale makes the parts take over the whole world matrix; copying the position
        // alone would fail the comparison below.
        object->SetScale(CVector(2, 2, 1));
        object->SetTime(0.0);
    }
    SelectNow(doc, object);
    const Bytes before = SceneBytes(doc);
    // Taken before the split, as the object keeps just its first path afterwards.
    const std::vector<CVector> points = FirstPoints(object);
    ASSERT_TRUE(Send(cmd::kSplitOutlines));
    ASSERT_EQ(scene->GetChildCount(), 4);
    // The new parts are inserted before the original, which moves from index 0 to 3.
    EXPECT_EQ(scene->GetChildAt(3), object);
    EXPECT_EQ(object->GetOutline()->GetCount(), 1);
    EXPECT_EQ(FirstPoints(object)[0], points[0]);
    // With four paths, child 0 holds path 3, whose first point is at x = 9, child 1 holds path 2
    // and child 2 holds path 1.
    for (int i = 0; i < 3; ++i) {
        auto* part = dynamic_cast<CBezierObject*>(scene->GetChildAt(i));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetOutline()->GetCount(), 1);
        EXPECT_TRUE(Near(part->GetWorldMatrix(true), object->GetWorldMatrix(true), 1e-9));
        // Each later one stands before the one made before it.
        EXPECT_EQ(FirstPoints(part)[0], points[3 - i]);
    }
    ASSERT_TRUE(UndoForGood());
    EXPECT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(object->GetOutline()->GetCount(), 4);
    // Rebuilt from the outline undo gave back, as the next drawing rebuilds it.
    object->Regenerate();
    object->UpdateBounds();
    // A result of -1 means that no byte differs.
    EXPECT_EQ(FirstDifference(SceneBytes(doc), before), -1);
}

TEST_F(ObjectTest, SplittingALatheMakesAGroupOfItsParts) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* lathe = new CBezierLatheObject;
    {
        KTUndoSuppressor suppress;
        lathe->EnableUndo();
        CBezierPath profile;
        const CVector points[] = {{0.2, 0.9, 0},  {0.5, 0.9, 0},   {0.2, 0.6, 0},
                                  {0.5, 0.15, 0}, {0.5, -0.15, 0}, {0.2, -0.15, 0}};
        // One path carries two closed outlines: points 0 to 2 and points 3 to 5. Marks at the
        // first and last point of each separate them, and the split has to follow these marks to
        // give two parts.
        for (int i = 0; i < 6; ++i) {
            CBezierControlPoint* point = Corner(points[i]);
            if (i == 0 || i == 3)
                point->SetStartsSubPath(true);
            if (i == 2 || i == 5)
                point->SetClosesSubPath(true);
            profile.AddControlPoint(point);
        }
        profile.UpdateLength();
        lathe->SetProfile(profile);
        lathe->Regenerate();
        scene->AddChild(lathe);
        lathe->ClearAnimateMode();
        lathe->SetDescription("Vase");
        lathe->SetName("Vase");
    }
    SelectNow(doc, lathe);
    const Bytes before = SceneBytes(doc);
    ASSERT_TRUE(Send(cmd::kSplitOutlines));
    C3DObject* group = doc->GetSelectedObject();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetParent(), scene);
    // The group takes the lathe's place in the scene and, as checked below, its name.
    EXPECT_EQ(scene->IndexOfChild(lathe), -1);
    EXPECT_EQ(group->GetChildCount(), 2);
    EXPECT_EQ(group->GetName(), KTString("Vase"));
    ASSERT_TRUE(UndoForGood());
    EXPECT_EQ(scene->GetChildAt(0), lathe);
    EXPECT_EQ(FirstDifference(SceneBytes(doc), before), -1);
}

TEST_F(ObjectTest, TextBecomesAnExtrusionWithItsAnimationOrOneObjectPerCharacter) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    // Both passes use the same document, so the second starts with the first result still in the
    // scene. The checks therefore compare counts instead of expecting fixed ones.
    for (int id : {cmd::kTextToExtrusion, cmd::kTextToCharacters}) {
        SCOPED_TRACE(testing::Message() << "command " << id);
        ASSERT_TRUE(Send(cmd::kNewText));
        auto* text = dynamic_cast<CStringObject*>(doc->GetSelectedObject());
        ASSERT_NE(text, nullptr);
        {
            KTUndoSuppressor suppress;
            // Three characters, matched by the three children expected from the second command.
            text->SetText("AbC");
            text->Regenerate();
            text->SetDescription("Title");
            text->SetName("Title");
            AddKey(scene, text, 2.0, CVector(1, 1, 0));
        }
        ASSERT_TRUE(text->HasAnimation());
        // Counted with the text in place, so an equal count after the command means that one
        // object replaced one.
        const int count = scene->GetChildCount();
        ASSERT_TRUE(Send(id));
        C3DObject* made = doc->GetSelectedObject();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made, text);
        EXPECT_EQ(scene->GetChildCount(), count);
        EXPECT_EQ(scene->IndexOfChild(text), -1);
        if (id == cmd::kTextToExtrusion) {
            EXPECT_NE(dynamic_cast<CBezierObject*>(made), nullptr);
            EXPECT_TRUE(made->HasAnimation());
            // The animation is handed over and not duplicated: the text that was taken out no
            // longer has it.
            EXPECT_FALSE(text->HasAnimation());
        } else {
            EXPECT_EQ(made->GetChildCount(), 3);
            EXPECT_EQ(made->GetName(), KTString("Title"));
            EXPECT_EQ(made->GetDescription(), KTString("Title"));
        }
        ASSERT_TRUE(Undo());
        EXPECT_EQ(scene->IndexOfChild(made), -1);
        EXPECT_GE(scene->IndexOfChild(text), 0);
        ASSERT_TRUE(Redo());
    }
}

TEST_F(ObjectTest, ABooleanObjectAndItsOperandPicks) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* cube = AddObject<CCubeObject>(scene, CVector(0, 0, 0));
    auto* sphere = AddObject<CSphereObject>(scene, CVector(0.5, 0, 0));
    auto* plane = AddObject<CPlaneObject>(scene, CVector(0, 0, 1));
    SelectNow(doc, cube);
    ASSERT_TRUE(Send(cmd::kBoolean));
    auto* boolean = dynamic_cast<CBooleanObject*>(doc->GetSelectedObject());
    ASSERT_NE(boolean, nullptr);
    EXPECT_EQ(boolean->GetFlags(), 32u);
    EXPECT_TRUE(cube->IsSelfOrDescendantOf(boolean));

    // While this flag is set, SelectObject treats the object as an operand for the selected
    // boolean object instead of simply selecting it.
    doc->SetFlagBits(CAppDoc::kFlagBooleanPick);
    guitest::MessageBoxScript boxes;
    // Not a mesh.
    boxes.ExpectContaining("Only mesh objects", platform::kMessageOk | platform::kMessageIconWarning,
                           platform::kAnswerOk);
    // A bare C3DObject has no mesh, so the pick is refused and returns 0.
    auto* group = AddObject<C3DObject>(scene, CVector(0, 0, 0));
    EXPECT_EQ(doc->SelectObject(group, 1, 1), 0);
    // A plane, answered No.
    boxes.ExpectContaining("plane", platform::kMessageYesNo | platform::kMessageIconQuestion,
                           platform::kAnswerNo);
    EXPECT_EQ(doc->SelectObject(plane, 1, 1), 0);
    // Neither refused pick may move the selection away from the boolean object.
    EXPECT_EQ(doc->GetSelectedObject(), boolean);
    // A related object: the message, then a normal selection.
    boxes.ExpectContaining("contains the other", platform::kMessageOk | platform::kMessageIconWarning,
                           platform::kAnswerOk);
    // The cube already lies inside the boolean object, so it cannot become an operand again.
    doc->SelectObject(cube, 1, 1);
    EXPECT_EQ(boxes.Shown().size(), 3u);
    // Another mesh becomes an operand of the selected boolean object.
    doc->ClearFlagBits(CAppDoc::kFlagBooleanPick);
    SelectNow(doc, boolean);
    doc->SetFlagBits(CAppDoc::kFlagBooleanPick);
    EXPECT_EQ(doc->SelectObject(sphere, 1, 1), 1);
    // Still three boxes: a valid mesh is taken without a question.
    EXPECT_EQ(boxes.Shown().size(), 3u);
    EXPECT_TRUE(sphere->IsSelfOrDescendantOf(boolean));
    doc->ClearFlagBits(CAppDoc::kFlagBooleanPick);
}

TEST_F(ObjectTest, ARelinkPickAttachesKeepingTheWorldPlacementOnce) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* child = AddObject<CSphereObject>(scene, CVector(1, 2, 3));
    auto* holder = AddObject<CCubeObject>(scene, CVector(-2, 0, 1));
    {
        KTUndoSuppressor suppress;
        // The holder's uneven scale must be compensated in the child. The child lies (3, 2, 2)
        // away from the holder, so its local position has to become about (1.5, 0.667, 2) to keep
        // its place in the world.
        holder->SetScale(CVector(2, 3, 1));
        scene->SetTime(0.0);
    }
    const CMatrix world = child->GetWorldMatrix(true);
    SelectNow(doc, child);
    doc->SetFlagBits(CAppDoc::kFlagRelinkPick);
    EXPECT_EQ(doc->SelectObject(holder, 1, 1), 1);
    EXPECT_EQ(child->GetParent(), holder);
    EXPECT_TRUE(Near(child->GetWorldMatrix(true), world, 1e-6));
    // The pick clears its own flag, so the next selection is an ordinary one.
    EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagRelinkPick, 0u);
}

TEST_F(ObjectTest, RemovingAnimationLeavesOneKeyAtZero) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    auto* parent = AddObject<CCubeObject>(scene, CVector(0, 0, 0));
    auto* child = AddObject<CSphereObject>(parent, CVector(1, 0, 0));
    // Called in every pass, because the redo at the end of the previous one leaves the animation
    // removed. Undo is suppressed, so the Undo below meets the command and not these keys.
    const auto animate = [&] {
        KTUndoSuppressor suppress;
        AddKey(scene, parent, 1.0, CVector(0, 1, 0));
        AddKey(scene, child, 2.0, CVector(2, 0, 0));
    };
    struct Case {
        int id;
        bool parentCleared, childCleared;
    };
    // Removing from the selection clears the parent and spares its child; the tree and scene
    // commands clear both.
    for (const Case& c :
         {Case{cmd::kRemoveSelectionAnimation, true, false}, Case{cmd::kRemoveTreeAnimation, true, true},
          Case{cmd::kRemoveSceneAnimation, true, true}}) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        animate();
        ASSERT_FALSE(EveryListHoldsOneKeyAtZero(parent));
        ASSERT_FALSE(EveryListHoldsOneKeyAtZero(child));
        SelectNow(doc, parent);
        ASSERT_TRUE(Send(c.id));
        EXPECT_EQ(EveryListHoldsOneKeyAtZero(parent), c.parentCleared);
        EXPECT_EQ(EveryListHoldsOneKeyAtZero(child), c.childCleared);
        // The scene command reaches the cameras of the four views too.
        if (c.id == cmd::kRemoveSceneAnimation)
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(EveryListHoldsOneKeyAtZero(doc->GetViewCamera(i)));
        ASSERT_TRUE(Undo());
        EXPECT_FALSE(EveryListHoldsOneKeyAtZero(parent));
        // Leaves the animation removed again, so the next pass starts from there.
        ASSERT_TRUE(Redo());
    }
}

TEST_F(ObjectTest, UndoingARemovalSelectsTheObjectAgain) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    C3DObject* cube = doc->GetSelectedObject();
    // Keeps the cube alive while it is out of the scene, whatever other references exist; the
    // Release at the end balances it.
    cube->AddRef();
    BeginUndoStepById(0);
    doc->GetScene()->RemoveChild(cube, 1);
    UndoManager::EndStep();
    // Removing the selected object must clear the selection, or the document would go on pointing
    // at an object outside the scene.
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    ASSERT_TRUE(Undo());
    // Undo puts back the same object and not a copy, so comparing pointers is enough.
    EXPECT_EQ(doc->GetSelectedObject(), cube);
    cube->Release();
}

} // namespace
