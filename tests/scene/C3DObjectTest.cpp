// The scene object: its defaults and copies, the tree operations with their undo, placement kept across
// moves between parents, world queries, names, flags, and bounds over the children.
#include "scene/C3DObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/UndoManager.h"
#include "scene/CNamedObjectList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

using namespace scenetest;

namespace {

// Returns a bare pointer that the caller must hand to a list, a holder or AddRef. The description
// is set to the same text as the name, so a test about descriptions has to overwrite it.
C3DObject* NewObject(const char* name) {
    auto* object = new C3DObject;
    object->EnableUndo();
    object->SetName(name);
    object->SetDescription(name);
    return object;
}

// A turn by degrees about an axis.
CQuaternion Turn(double degrees, const CVector& axis) {
    // Works on a copy, because callers pass axes such as {0.3, 1, 0.2} that are not of unit
    // length. The angle goes in as radians: 30 degrees becomes about 0.5236.
    CVector unit = axis;
    unit.Normalize();
    return CQuaternion(degrees * M_PI / 180.0, unit);
}

// Joins the child names with single spaces, so children C and D read "C D" and an object with no
// children gives an empty string.
std::string Names(const C3DObject* object) {
    std::string out;
    for (int i = 0; i < object->GetChildCount(); ++i)
        out += (i ? " " : "") + std::string(object->GetChildAt(i)->GetName().GetString());
    return out;
}

// The tree as text: names, children in order, each child's parent pointer and its matrix.
std::string Snapshot(const C3DObject* object) {
    std::ostringstream out;
    // The star marks a hidden object. Without it the SetHidden case of the undo test would see the
    // same text before and after its edit.
    out << object->GetName().GetString() << (object->IsHidden() ? "*" : "") << "(";
    const CMatrix& m = object->GetTransform()->matrix;
    // Each element is rounded to a millionth, so 0.5 is written as 500000. Two snapshots can then
    // be compared as strings without failing on the last digits of a double.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out << std::lround(m.m[r][c] * 1e6) << ",";
    out << ")[";
    for (int i = 0; i < object->GetChildCount(); ++i) {
        const C3DObject* child = object->GetChildAt(i);
        // A child whose parent pointer disagrees with the list that holds it gets a "!", so a
        // half-finished edit shows up even when names and order are right.
        if (child->GetParent() != object)
            out << "!";
        out << Snapshot(child) << ";";
    }
    out << "]";
    return out.str();
}

// Compares element by element with an absolute tolerance and reports the row and column that
// differ. Callers that go through several key times pass a looser one.
void ExpectSameMatrix(const CMatrix& a, const CMatrix& b, double eps = 1e-6) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
}

// root: A (moved, turned, scaled uniformly) with children C and D, and B (moved) with no children.
struct Tree {
    Tree() {
        // Lives until the constructor ends, so building the tree leaves no undo records for the
        // tests to trip over.
        KTUndoSuppressor suppress;
        root->SetName("R");
        a = NewObject("A");
        b = NewObject("B");
        c = NewObject("C");
        d = NewObject("D");
        root->AddChild(a);
        root->AddChild(b);
        a->AddChild(c);
        a->AddChild(d);
        // New objects start in animate mode. It is turned off before anything is placed, so that
        // the setters below give plain placements and not keys.
        for (C3DObject* o : {root.get(), a, b, c, d})
            o->ClearAnimateMode();
        a->SetPathPosition({3, 1, 0});
        a->SetRotation(Turn(30, {0, 0, 1}));
        a->SetScale({2, 2, 2});
        b->SetPathPosition({-4, 0, 2});
        c->SetPathPosition({1, 2, 3});
        c->SetRotation(Turn(10, {1, 0, 0}));
        d->SetPathPosition({0, -1, 0});
    }
    // Only root is held here. The four plain pointers borrow objects that the tree keeps alive, so
    // a test that takes one out for good must not go on using it without a reference of its own.
    Held<C3DObject> root;
    C3DObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

class TreeTest : public UndoTest {
protected:
    // Declared before the references below because members are built in that order, and the
    // references bind to parts of this tree. Each test gets a fresh one.
    Tree tree;
    Held<C3DObject>& root = tree.root;
    C3DObject*& a = tree.a;
    C3DObject*& b = tree.b;
    C3DObject*& c = tree.c;
    C3DObject*& d = tree.d;
};

TEST(C3DObjectTest, NewObjectAndCopy) {
    Held<C3DObject> object;
    EXPECT_EQ(object->GetParent(), nullptr);
    EXPECT_EQ(object->GetChildCount(), 0);
    EXPECT_EQ(object->GetXamlIndex(), -1);
    EXPECT_DOUBLE_EQ(object->GetRefractionIndex(), 1.035);
    EXPECT_DOUBLE_EQ(object->GetRefractionFactor(), 1.0);
    EXPECT_EQ(object->GetBackgroundImageScale().x, 1.0);
    EXPECT_EQ(object->GetBackgroundImageLevel(), 0.5);
    EXPECT_EQ(object->GetObjectFlags(), 0u);
    EXPECT_STREQ(object->GetRuntimeClass()->m_className, "C3DObject");
    EXPECT_TRUE(object->IsAnimateMode());
    // No bounds exist until UpdateBounds has run on something that has extent.
    EXPECT_FALSE(object->GetBounds().IsValid());

    Held<C3DObject> parent;
    parent->AddChild(object.get());
    object->AddChild(NewObject("kid"));
    object->SetXamlName("x");
    object->SetIsGroup(true);
    object->ClearAnimateMode();
    object->SetPathPosition({1, 2, 3});
    Held<C3DObject> copy(static_cast<C3DObject*>(object->Clone()));
    // The clone carries the parent pointer but is not in the parent's list, which still counts one
    // child. Code that clones must add the copy itself.
    EXPECT_EQ(copy->GetParent(), parent.get());
    EXPECT_EQ(parent->GetChildCount(), 1);
    // Clone leaves the children and the XAML name behind but keeps the flags and the placement.
    // Duplicate is the call that takes the subtree along.
    EXPECT_EQ(copy->GetChildCount(), 0);
    EXPECT_TRUE(copy->IsGroup());
    EXPECT_TRUE(copy->GetXamlName().IsEmpty());
    EXPECT_EQ(copy->GetTransform()->pathPosition, CVector(1, 2, 3));
    // The values are equal but the transform is a separate one, so moving the copy cannot move the
    // source.
    EXPECT_NE(copy->GetTransform(), object->GetTransform());
    // A copy that only points at the parent is taken into its list.
    EXPECT_NE(parent->AddChild(copy.get()), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 2);
}

TEST(C3DObjectTest, DestroyingAParentLeavesAHeldChildWithoutParent) {
    Held<C3DObject> child;
    {
        // The inner scope destroys the parent while the outer holder keeps the child alive. The
        // child's parent pointer has to be cleared then, or it would point at freed memory.
        Held<C3DObject> parent;
        parent->AddChild(child.get());
        EXPECT_EQ(child->GetParent(), parent.get());
    }
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(TreeTest, EditsThatDoNotApplyChangeNothing) {
    // One snapshot covers the whole run of refused calls, so a refusal that still altered a list,
    // a parent pointer or a matrix fails the comparison at the end.
    const std::string before = Snapshot(root.get());
    EXPECT_EQ(a->AddChild(c), nullptr);          // already a child
    EXPECT_EQ(c->AddChild(c), nullptr);          // itself
    EXPECT_EQ(c->AddChild(a), nullptr);          // its parent: a loop
    EXPECT_EQ(c->AddChild(root.get()), nullptr); // an ancestor
    EXPECT_EQ(c->InsertChild(a, nullptr), nullptr);
    EXPECT_EQ(b->RemoveChild(c, 0), 0);
    EXPECT_EQ(c->MoveAfterSibling(b), nullptr); // neither sibling nor parent
    EXPECT_EQ(root->MoveAfterSibling(a), nullptr);
    EXPECT_EQ(c->ReparentKeepingAnimation(c, nullptr, false, false), nullptr);
    // C is a child of A, so this would make a loop just as AddChild would. The reparenting path
    // has to refuse it too.
    EXPECT_EQ(a->ReparentKeepingAnimation(c, nullptr, false, false), nullptr);
    EXPECT_EQ(Snapshot(root.get()), before);
    EXPECT_EQ(Names(a), "C D");
}

TEST_F(TreeTest, OrderOfInsertionAndMoves) {
    C3DObject* e = NewObject("E");
    // The node passed in is the one to insert after, so E lands between C and D.
    a->InsertChild(e, a->GetChildren()->Find(c));
    EXPECT_EQ(Names(a), "C E D");
    // From "C E D", C is taken out and put behind D, which gives "E D C".
    c->MoveAfterSibling(d);
    EXPECT_EQ(Names(a), "E D C");
    d->MoveAfterSibling(a); // the parent: to the head
    EXPECT_EQ(Names(a), "D E C");
    EXPECT_EQ(a->IndexOfChild(c), 2);
    EXPECT_EQ(a->IndexOfChild(b), -1);
    // Depth counts levels including the object itself: root, then A, then its children makes 3.
    EXPECT_EQ(root->GetTreeDepth(), 3u);
    EXPECT_TRUE(c->IsSelfOrDescendantOf(root.get()));
    EXPECT_FALSE(root->IsSelfOrDescendantOf(c));
}

TEST_F(TreeTest, AnObjectPutStraightIntoTheListIsAdoptedWhereverItGoes) {
    // As a list being read does: an object without a parent put into the child list at every place of
    // lists of one to six is adopted; one the list is told of but does not hold is left alone.
    for (int count = 1; count <= 6; ++count) {
        // Place -1 stands for the head, any other value for the node to insert after. The new
        // index is therefore place + 1: after place 1 of three children the object sits at index
        // 2.
        for (int place = -1; place < count; ++place) {
            SCOPED_TRACE(testing::Message() << count << " children, after " << place);
            Held<C3DObject> group;
            group->EnableUndo();
            for (int i = 0; i < count; ++i)
                group->AddChild(NewObject("child"));
            C3DObject* loose = NewObject("loose");
            C3DObjectList* list = group->GetChildren();
            if (place < 0)
                list->AddHead(loose);
            else
                list->InsertAfter(list->FindIndex(place), loose);
            EXPECT_EQ(loose->GetParent(), group.get());
            EXPECT_EQ(list->GetIndex(loose), place + 1);

            C3DObject* outside = NewObject("outside");
            // No list holds this object, so the test takes a reference for the length of the call
            // and gives it back below.
            outside->AddRef();
            // Calls the notification by hand with an object that is not in the list. Adoption must
            // depend on the object really being there, not on the message alone.
            group->OnChange(list, KT_UNDO_LIST_ADD_TAIL, outside);
            EXPECT_EQ(outside->GetParent(), nullptr);
            outside->Release();
        }
    }
}

TEST_F(TreeTest, EmptyingAListWithARepeatedChildLeavesEachParentAsASearchOfTheListWould) {
    // Emptied from the tail, an element still in the list is adopted again when its node goes; the
    // rest are left without a parent. Each case: the list by letter, then the letters adopted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AB", ""}, {"AXBX", "X"}, {"XX", "X"}, {"XAXX", "X"}, {"XYXY", "XY"}, {"AXY", ""}};
    // In "AXBX" X has a second node, so it is still in the list when its tail node goes and ends
    // up pointing at the group, though the list is empty by then. A and B have one node each and
    // end with no parent.
    for (const auto& [order, adopted] : cases) {
        SCOPED_TRACE(order);
        Held<C3DObject> group;
        group->EnableUndo();
        std::map<char, C3DObject*> objects;
        for (char letter : order) {
            // The map yields a null pointer for a letter not met before, so an object is made once
            // per letter and a repeated letter puts the same object in again.
            C3DObject*& object = objects[letter];
            if (!object) {
                object = NewObject(std::string(1, letter).c_str());
                // This reference keeps the object alive after the list has let go of it, so its
                // parent can still be read.
                object->AddRef();
            }
            KTUndoSuppressor suppress;
            // Goes straight to the list because AddChild refuses an object that is already a
            // child, and the repeats are the point here.
            group->GetChildren()->AddTail(object);
        }
        group->RemoveAllChildren(false);
        EXPECT_EQ(group->GetChildCount(), 0);
        std::string found;
        // The map runs in letter order, so the expected strings must be alphabetical too.
        for (const auto& [letter, object] : objects) {
            if (object->GetParent() == group.get())
                found += letter;
            // An object adopted again still points at the group, so the pointer is cleared before
            // the reference is dropped.
            object->SetParent(nullptr);
            object->Release();
        }
        EXPECT_EQ(found, adopted);
    }
}

TEST_F(TreeTest, AddChildFromAnotherParentKeepsTheWorldPlacement) {
    // C sits at height 3 under A, which scales by 2, so its world height is 6. As a direct child
    // of root its own height must become 6 for this matrix to stay the same.
    const CMatrix before = c->GetWorldMatrix(true);
    ASSERT_NE(root->AddChild(c), nullptr);
    EXPECT_EQ(c->GetParent(), root.get());
    EXPECT_EQ(Names(a), "D");
    EXPECT_EQ(Names(root.get()), "A B C");
    ExpectSameMatrix(c->GetWorldMatrix(true), before);
}

TEST_F(TreeTest, ReparentKeepsThePlacementAtTimeZero) {
    const CMatrix before = c->GetWorldMatrix(true);
    // The new parent B is itself raised by 2, so C's world height of 6 has to turn into a height
    // of 4 within B.
    ASSERT_NE(c->ReparentKeepingAnimation(b, nullptr, false, false), nullptr);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(Names(b), "C");
    ExpectSameMatrix(c->GetWorldMatrix(true), before);
}

TEST_F(TreeTest, ReparentWithKeyTimesKeepsTheWorldMatrixAtEveryKeyEnd) {
    // C moves along three keys; A turns and is scaled, B sits elsewhere turned the other way.
    {
        KTUndoSuppressor suppress;
        b->SetRotation(Turn(-45, {0.3, 1, 0.2}));
        c->SetAnimateMode();
        // The time is set before the values, since a key belongs to the current time. At 10 the
        // position is (2, -1, 1) with x scale 1.2, at 25 it is (5, -2.5, 1) with x scale 1.5.
        for (double t : {10.0, 25.0}) {
            c->SetTime(t);
            c->SetPathPosition(CVector(t / 5, -t / 10, 1));
            c->SetScale(CVector(1 + t / 50, 1, 1));
        }
        c->ClearAnimateMode();
    }
    const double times[] = {0.0, 10.0, 25.0};
    std::vector<CMatrix> before;
    for (double t : times) {
        root->SetTime(t);
        before.push_back(c->GetWorldMatrix(true));
    }
    // Makes sure C really moves between the first and last key. With a motionless object the
    // comparison below would prove little.
    ASSERT_NE(before[0].m[3][0], before[2].m[3][0]);
    // Time 3 lies between keys. Reparenting has to visit the key times to convert them, and the
    // checks after it demand that the time and the animate mode come back as they were.
    root->SetTime(3.0);
    ASSERT_NE(c->ReparentKeepingAnimation(b, nullptr, false, true), nullptr);
    EXPECT_DOUBLE_EQ(c->GetTime(), 3.0);
    EXPECT_FALSE(c->IsAnimateMode());
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(times[k]);
        root->SetTime(times[k]);
        ExpectSameMatrix(c->GetWorldMatrix(true), before[k], 1e-5);
    }
}

TEST_F(TreeTest, ReparentWithoutParentSamplesButMovesNothing) {
    Held<C3DObject> loose;
    loose->SetTime(4.0);
    // There is no old parent to move from, so the call returns null even though B is a valid
    // target, and the object's time is left at 4.
    EXPECT_EQ(loose->ReparentKeepingAnimation(b, nullptr, false, false), nullptr);
    EXPECT_EQ(loose->GetParent(), nullptr);
    EXPECT_DOUBLE_EQ(loose->GetTime(), 4.0);
}

TEST_F(TreeTest, AdoptChildrenKeepsTheirOrderAndPlacement) {
    const CMatrix wc = c->GetWorldMatrix(true), wd = d->GetWorldMatrix(true);
    // The result says whether anything moved, not how many: two children give 1, and the second
    // call, with none left, gives 0.
    EXPECT_EQ(b->AdoptChildrenKeepingPlacement(a, nullptr), 1);
    EXPECT_EQ(Names(b), "C D");
    EXPECT_EQ(a->GetChildCount(), 0);
    ExpectSameMatrix(c->GetWorldMatrix(true), wc);
    ExpectSameMatrix(d->GetWorldMatrix(true), wd);
    EXPECT_EQ(b->AdoptChildrenKeepingPlacement(a, nullptr), 0);
}

// Each tree edit as one undo step: undo gives back the tree exactly, redo the edited one.
TEST_F(TreeTest, UndoAndRedoOfEachTreeEdit) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> edit;
    };
    const Case cases[] = {
        {"AddChild of a new object", [](Tree& t) { t.b->AddChild(NewObject("E")); }},
        {"AddChild from another parent", [](Tree& t) { t.root->AddChild(t.c); }},
        {"InsertChild", [](Tree& t) { t.a->InsertChild(NewObject("E"), t.a->GetChildren()->Find(t.c)); }},
        {"RemoveChild", [](Tree& t) { t.a->RemoveChild(t.c, 0); }},
        {"MoveAfterSibling", [](Tree& t) { t.c->MoveAfterSibling(t.d); }},
        {"MoveAfterSibling to the head", [](Tree& t) { t.d->MoveAfterSibling(t.a); }},
        {"ReparentKeepingAnimation",
         [](Tree& t) { t.c->ReparentKeepingAnimation(t.b, nullptr, false, false); }},
        {"ReparentKeepingAnimation after a node",
         [](Tree& t) {
             // The node of A in root's list is the place to insert after, so D ends up between A
             // and B.
             t.d->ReparentKeepingAnimation(t.root.get(), t.root->GetChildren()->Find(t.a), false, false);
         }},
        {"AdoptChildrenKeepingPlacement", [](Tree& t) { t.b->AdoptChildrenKeepingPlacement(t.a, nullptr); }},
        {"RemoveAllChildren", [](Tree& t) { t.a->RemoveAllChildren(true); }},
        {"SetHidden", [](Tree& t) { t.a->SetHidden(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both stacks are emptied first, so the Undo below can only reach the step made by this
        // case.
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        Tree t;
        const std::string before = Snapshot(t.root.get());
        Step([&] { c.edit(t); });
        const std::string after = Snapshot(t.root.get());
        // An edit that did nothing would pass every undo comparison, so the case must first show a
        // visible change.
        ASSERT_NE(after, before);
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(Snapshot(t.root.get()), before);
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_EQ(Snapshot(t.root.get()), after);
        // A second undo shows that redo put back a complete step that can be reversed again.
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_EQ(Snapshot(t.root.get()), before);
        // Emptied while the tree still exists, so no recorded step outlives the objects of this
        // case.
        m_undo.RemoveAll();
        m_redo.RemoveAll();
    }
}

TEST_F(TreeTest, SelectionRecordsOnlyForTopSelections) {
    Step([&] { a->Select(0); });
    EXPECT_TRUE(a->IsSelected());
    // Under a selected parent: the bit changes, nothing is recorded.
    const int records = m_undo.GetRecordCount();
    c->Select(0);
    EXPECT_TRUE(c->IsSelected());
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    // D is not selected itself and answers true through A. C is selected, yet its topmost selected
    // ancestor is still A.
    EXPECT_TRUE(d->IsSelectedOrAncestorSelected());
    EXPECT_EQ(c->GetTopSelectedAncestor(), a);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_FALSE(a->IsSelected());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_TRUE(a->IsSelected());
}

TEST_F(TreeTest, FlagSettersUndo) {
    // Four setters on four objects share one step, so a single undo has to restore them all.
    Step([&] {
        a->SetRefractionIndex(1.5);
        b->SetLocked(true);
        c->SetCompositeMember(true);
        d->SetIsGroup(true);
    });
    EXPECT_DOUBLE_EQ(a->GetRefractionIndex(), 1.5);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(a->GetRefractionIndex(), 1.035);
    EXPECT_FALSE(b->IsLocked());
    EXPECT_FALSE(c->IsCompositeMember());
    EXPECT_FALSE(d->IsGroup());

    Step([&] { a->SetHidden(true); });
    // Hiding A hides its children as well, and one undo must show all three again.
    EXPECT_TRUE(c->IsHidden() && d->IsHidden());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_FALSE(a->IsHidden() || c->IsHidden() || d->IsHidden());

    // A locked object refuses path moves.
    b->SetLocked(true);
    const CVector at = b->GetPathPosition();
    // The local and the world setter are both tried, and the comparison is exact because the
    // position must not be touched at all.
    b->SetPathPosition({100, 0, 0});
    b->SetWorldOrigin({100, 0, 0});
    EXPECT_EQ(b->GetPathPosition(), at);
}

TEST_F(TreeTest, UniqueNamesOutsideAScene) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> children; // (name, description)
        const char* base;
        const char* want;
    };
    // The lowest free two-digit number wins, so "Box02" alone still gives "Box01". A description
    // blocks a number just as a name does, while "Box1" does not block "Box01" because the texts
    // differ.
    const Case cases[] = {
        {{}, "Box", "Box01"},
        {{{"Box", "Box"}}, "Box", "Box01"},
        {{{"Box01", "x"}}, "Box", "Box02"},
        {{{"x", "Box01"}}, "Box", "Box02"},
        {{{"Box01", "Box01"}, {"Box02", "Box02"}}, "Box", "Box03"},
        {{{"Box02", "Box02"}}, "Box", "Box01"},
        {{{"Box1", "Box1"}}, "Box", "Box01"},
        {{{"01", "01"}}, "", "02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Held<C3DObject> group;
        for (const auto& [name, description] : c.children) {
            C3DObject* child = NewObject(name);
            // Replaces the description that NewObject copied from the name, so that the two can
            // differ.
            child->SetDescription(description);
            group->AddChild(child);
        }
        EXPECT_STREQ(group->MakeUniqueName(c.base).GetString(), c.want);
    }
}

TEST_F(TreeTest, FindChildSearchesBelowTheChildrenFirst) {
    C3DObject* deep = NewObject("D");
    c->AddChild(deep);
    // A has a child D of its own, yet the D below C comes back, because C's subtree is searched
    // before that child is reached. Callers with repeated names depend on this order.
    EXPECT_EQ(a->FindChild("D", false), deep);
    EXPECT_EQ(b->FindChild("D", false), nullptr);
    EXPECT_EQ(root->FindChild("C", false), c);
}

TEST_F(TreeTest, DuplicateCopiesTheSubtree) {
    c->AddChild(NewObject("leaf"));
    C3DObject* copy = a->Duplicate();
    // Duplicate returns a bare pointer, so the holder takes charge of the copy until the test
    // ends.
    Held<C3DObject> held(copy);
    EXPECT_EQ(Names(copy), "C D");
    EXPECT_EQ(Names(copy->GetChildAt(0)), "leaf");
    EXPECT_NE(copy->GetChildAt(0), c);
    // The copied children must point at the copy and not at A, or later edits would reach into the
    // source tree.
    EXPECT_EQ(copy->GetChildAt(0)->GetParent(), copy);
    EXPECT_EQ(Names(a), "C D");
    ExpectSameMatrix(copy->GetTransform()->matrix, a->GetTransform()->matrix);
}

TEST_F(TreeTest, WorldQueries) {
    root->SetTime(0);
    const CMatrix w = c->GetWorldMatrix(true);
    // The child's matrix stands on the left and the parent's on the right, with the translation in
    // row 3. Swapping the factors would give a different placement, since A is turned and scaled.
    const CMatrix expected = c->GetTransform()->matrix * a->GetTransform()->matrix;
    ExpectSameMatrix(w, expected);
    const CVector origin = c->GetWorldOrigin();
    EXPECT_NEAR(origin.x, w.m[3][0], 1e-12);
    CTransform relative;
    // Asks for C as seen from B, which is C's world matrix times the inverse of B's. The returned
    // transform must carry a matching inverse, so their product is the identity that a default
    // CMatrix holds.
    c->GetWorldTransform(relative, true, b);
    CMatrix bInverse = b->GetWorldMatrix(true);
    bInverse.Invert();
    ExpectSameMatrix(relative.matrix, w * bInverse);
    ExpectSameMatrix(relative.matrix * relative.inverseMatrix, CMatrix());

    // Moving the pivot keeps the object where it is; moving the origin moves it.
    c->SetObjectFlagBits(C3DObject::kPivotMovesInside);
    c->SetWorldPivot({5, 5, 5});
    EXPECT_NEAR((c->GetWorldPivot() - CVector(5, 5, 5)).Length(), 0, 1e-9);
    EXPECT_NEAR((c->GetWorldOrigin() - origin).Length(), 0, 1e-9);
    c->SetWorldOrigin({-2, 0, 7});
    EXPECT_NEAR((c->GetWorldOrigin() - CVector(-2, 0, 7)).Length(), 0, 1e-9);

    // Turning about a world axis and a local one agree when everything above is the identity.
    Held<C3DObject> one, two;
    one->RotateAboutWorldAxis(30, {0, 1, 1});
    two->RotateAboutLocalAxis(30, {0, 1, 1});
    ExpectSameMatrix(one->GetTransform()->matrix, two->GetTransform()->matrix);
}

TEST_F(TreeTest, MirrorAxes) {
    c->ClearAnimateMode();
    const CVector before = c->GetPathPosition();
    // An axis value of 3 leaves the position alone. With -1, y is negated and x kept, so y goes
    // from 2 to -2.
    c->Mirror(3);
    EXPECT_EQ(c->GetPathPosition(), before);
    c->Mirror(-1);
    EXPECT_NEAR(c->GetPathPosition().y, -before.y, 1e-12);
    EXPECT_NEAR(c->GetPathPosition().x, before.x, 1e-12);
}

// A child with bounds of its own, as geometry has.
class BoxChild : public C3DObject {
public:
    BoxChild(const CVector& lo, const CVector& hi) : m_lo(lo), m_hi(hi) { EnableUndo(); }
    int UpdateBounds() override {
        // The plain corners go into the local record and the transformed ones into the bounds.
        // Both must be filled, as a group reads its children's bounds in its own frame.
        GetLocalBoundsRecord().SetFromMinMax(m_lo, m_hi);
        GetBounds().SetFromMinMaxTransformed(m_lo, m_hi, *GetTransform());
        return 1;
    }
    // As geometry does: its own bounds, in the parent's frame.
    int AccumulateWorldBounds(KTObjectBounds& out, int, bool, bool, const C3DObject*) override {
        // Refreshed first, so a child moved since the last update still adds its present box.
        UpdateBounds();
        out.ExtendByBounds(GetBounds());
        return 1;
    }
    int IsLight() const override { return m_light; }
    bool m_light = false;

private:
    CVector m_lo, m_hi;
};

TEST(C3DObjectBoundsTest, GroupBoundsAreTheChildrenCarriedThroughTheGroup) {
    Held<C3DObject> group;
    EXPECT_EQ(group->UpdateBounds(), 0);
    EXPECT_FALSE(group->GetBounds().IsValid());
    KTObjectBounds world;
    // Accumulating extends what is already there, so the record has to start empty.
    world.SetEmpty();
    EXPECT_EQ(group->AccumulateWorldBounds(world, 0, true, true, nullptr), 0);

    auto* one = new BoxChild({0, 0, 0}, {1, 1, 1});
    auto* two = new BoxChild({4, -1, 0}, {5, 0, 2});
    group->AddChild(one);
    group->AddChild(two);
    group->ClearAnimateMode();
    group->SetPathPosition({10, 0, 0});
    ASSERT_EQ(group->UpdateBounds(), 1);
    // The corners are the smallest and largest of both boxes: y runs from -1, given by the second,
    // to 1, given by the first. The group's move then shifts only x by 10, so 0 to 5 becomes 10 to
    // 15.
    EXPECT_EQ(group->GetLocalBoundsMin(), CVector(0, -1, 0));
    EXPECT_EQ(group->GetLocalBoundsMax(), CVector(5, 1, 2));
    EXPECT_EQ(group->GetBoundingBox().GetMin(), CVector(10, -1, 0));
    EXPECT_EQ(group->GetBoundsMaxCorner(), CVector(15, 1, 2));
    EXPECT_TRUE(group->GetBoundingSphere().IsValid());

    Held<C3DObject> top;
    top->AddChild(group.get());
    world.SetEmpty();
    EXPECT_EQ(top->AccumulateWorldBounds(world, 0, true, true, nullptr), 1);
    ASSERT_TRUE(world.IsValid());
    EXPECT_EQ(world.box.GetMin(), CVector(10, -1, 0));
    EXPECT_EQ(world.box.GetMax(), CVector(15, 1, 2));

    // A group holding only a light adds nothing when lights are left out.
    Held<C3DObject> lamps;
    auto* lamp = new BoxChild({0, 0, 0}, {1, 1, 1});
    lamp->m_light = true;
    lamps->AddChild(lamp);
    KTObjectBounds none;
    none.SetEmpty();
    // The call returns 1 although nothing was added, so a caller must ask IsValid and not rely on
    // the result alone.
    EXPECT_EQ(lamps->GetChildrenBounds(none, 0, false, true, nullptr), 1);
    EXPECT_FALSE(none.IsValid());
}

TEST(C3DObjectBoundsTest, BoundsTreeOverTheChildren) {
    Held<C3DObject> group;
    for (int i = 0; i < 9; ++i) {
        auto* child = new BoxChild({0, 0, 0}, {1, 1, 1});
        child->ClearAnimateMode();
        // Boxes one unit wide stand 3 apart, so the ninth starts at 24 and ends at 25, which is
        // the far edge expected of the tree's root box.
        child->SetPathPosition(CVector(3.0 * i, 0, 0));
        group->AddChild(child);
    }
    // Brings the children's bounds up to date before the tree is built over them.
    group->UpdateBounds();
    group->BuildBoundsTree();
    CBoundingBoxTree* tree = group->GetBoundsTree();
    ASSERT_NE(tree, nullptr);
    // A lower limit of two nodes per child, 18 for nine children. The exact count is left open.
    EXPECT_GE(group->GetBoundsTreeNodes().GetSize(), 18);
    EXPECT_EQ(tree->box.GetMin(), CVector(0, 0, 0));
    EXPECT_EQ(tree->box.GetMax(), CVector(25, 1, 1));
    // Must drop the root pointer along with the node array, or GetBoundsTree would hand out a node
    // that is gone.
    group->FreeBoundsTree();
    EXPECT_EQ(group->GetBoundsTree(), nullptr);
    EXPECT_EQ(group->GetBoundsTreeNodes().GetSize(), 0);
}

} // namespace
