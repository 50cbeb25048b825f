/*
 * Checks ordered lists of shared, named objects and the material and animation-set containers
 * built on them. Lists hold references to their elements and may contain null entries, which the
 * walks must pass over. Copy construction shares elements, whereas assignment and duplication
 * clone them. Undo is exercised by making changes inside a step and then reading the contents back
 * as a string of descriptions. Stored records are compared byte for byte, and damaged ones must
 * fail with a definite code.
 */
#include "scene/CNamedObjectList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "materials/CMaterial.h"
#include "scene/CAnimationSetList.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObject.h"
#include "scene/CVectorKeyFrame.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

class NamedListTest : public UndoTest {};

// Undo is enabled last, so naming the object leaves no undo records.
CNamedObject* Named(const char* description, const char* name = "") {
    auto* o = new CNamedObject;
    o->SetDescription(description);
    o->SetName(name);
    o->EnableUndo();
    return o;
}

// Joins the descriptions in list order, so one string comparison checks both contents and order. A
// null element shows as "-".
std::string Descriptions(const CNamedObjectList& list) {
    std::string out;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const auto* o = static_cast<const CNamedObject*>(list.GetNext(pos));
        out += o ? o->GetDescription().GetString() : "-";
    }
    return out;
}

// An object whose animation ends at a given time.
class Animated : public CNamedObject {
public:
    explicit Animated(double end) : m_end(end) { EnableUndo(); }
    // Only a positive end counts as animation, so 0 and -4 in the list test stand for still
    // objects.
    bool HasAnimation() const override { return m_end > 0; }
    double GetAnimationEndTime() const override { return m_end; }

private:
    double m_end;
};

class AnimatedMaterial : public CMaterial {
public:
    explicit AnimatedMaterial(double end) : m_end(end) { EnableUndo(); }
    double GetAnimationEndTime() const override { return m_end; }

private:
    double m_end;
};

} // namespace

TEST_F(NamedListTest, SortedInsertionByDescription) {
    CNamedObjectList list;
    list.AddTail(Named("B"));
    list.AddTail(Named("D"));
    EXPECT_NE(list.InsertSorted(Named("C")), nullptr);
    const KTPosition atHead = list.InsertSorted(Named("A"));
    // The returned position is that of the new element, which lets the test confirm that A became
    // the head and E the tail.
    EXPECT_EQ(atHead, list.GetHeadPosition());
    const KTPosition atTail = list.InsertSorted(Named("E"));
    EXPECT_EQ(atTail, list.GetTailPosition());
    CNamedObject* second = Named("D");
    // This reference belongs to the test. The count of 1 after the refusal shows that the list
    // neither kept a reference nor dropped the caller's.
    second->AddRef();
    EXPECT_EQ(list.InsertSorted(second), nullptr); // refused: the caller keeps its reference
    EXPECT_EQ(Descriptions(list), "ABCDE");
    EXPECT_EQ(second->GetRefCount(), 1);
    second->Release();
}

TEST_F(NamedListTest, FindingAndIndexes) {
    CNamedObjectList list;
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    CNamedObject* a = Named("Gold", "mat1");
    CNamedObject* b = Named("Silver", "mat2");
    CNamedObject* c = Named("Copper", "Gold");
    list.AddTail(a);
    list.AddTail(b);
    list.AddTail(c);
    // Silver's identifier name now equals Copper's description, so the flag alone decides which of
    // the two a search for "Copper" finds.
    b->SetIdentifierName("Copper");
    EXPECT_EQ(list.IndexOf(c), 2);
    EXPECT_EQ(list.GetObjectAt(list.FindByName("mat2", false)), b);   // by name
    EXPECT_EQ(list.GetObjectAt(list.FindByName("Gold", false)), a);   // description first, first match
    EXPECT_EQ(list.GetObjectAt(list.FindByName("Copper", false)), c); // not the identifier name
    EXPECT_EQ(list.GetObjectAt(list.FindByName("Copper", true)), b);  // identifier names only
    EXPECT_EQ(list.FindByName("mat1", true), nullptr);
    EXPECT_EQ(list.FindByName("gold", false), nullptr); // case-sensitive
}

TEST_F(NamedListTest, CopiesShareAndAssignmentsClone) {
    CNamedObjectList list;
    CNamedObject* a = Named("A");
    list.AddTail(a);
    list.AddTail(Named("B"));
    CNamedObjectList shared(list);
    EXPECT_EQ(shared.GetHead(), a);
    // One reference from each list: sharing adds a reference, not an object.
    EXPECT_EQ(a->GetRefCount(), 2);
    CNamedObjectList cloned;
    cloned.AddTail(Named("old"));
    // Assignment replaces the old content with clones, so the count of a stays at 2.
    cloned = list;
    EXPECT_EQ(Descriptions(cloned), "AB");
    EXPECT_NE(cloned.GetHead(), a);
    EXPECT_EQ(a->GetRefCount(), 2);
    std::unique_ptr<CNamedObjectList> duplicate(list.Duplicate());
    EXPECT_EQ(Descriptions(*duplicate), "AB");
    EXPECT_NE(duplicate->GetHead(), a);
    cloned.AppendClones(cloned); // itself: nothing
    EXPECT_EQ(cloned.GetCount(), 2);
}

TEST_F(NamedListTest, MovingAndSwapping) {
    Held<CNamedObjectList> list;
    list->AddTail(Named("A"));
    list->AddTail(Named("B"));
    list->AddTail(Named("C"));
    KTPosition head = list->GetHeadPosition();
    EXPECT_EQ(list->SwapWithPrevious(head), head);
    EXPECT_EQ(Descriptions(*list), "ABC");
    // Swaps record nothing, not even inside a step.
    Step([&] { EXPECT_EQ(list->SwapWithPrevious(list->FindIndex(1)), head); });
    EXPECT_EQ(Descriptions(*list), "BAC");
    EXPECT_EQ(m_undo.GetRecordCount(), 0);
    const KTPosition third = list->FindIndex(2);
    // A, now second, changes places with C: BAC becomes BCA, and A's new position is returned.
    EXPECT_EQ(list->SwapWithNext(list->FindIndex(1)), third);
    EXPECT_EQ(Descriptions(*list), "BCA");
    EXPECT_EQ(list->SwapWithNext(list->GetTailPosition()), list->GetTailPosition());

    // Moves are list changes: recorded and undone together.
    Step([&] { list->MoveToHead(list->GetTailPosition()); });
    EXPECT_EQ(Descriptions(*list), "ABC");
    Step([&] { list->MoveToTail(list->GetHeadPosition()); });
    EXPECT_EQ(Descriptions(*list), "BCA");
    // The first undo takes BCA back to ABC and the second to the BCA from before both moves. The
    // count confirms that no element was lost or doubled on the way.
    UndoManager::Undo();
    UndoManager::Undo();
    EXPECT_EQ(Descriptions(*list), "BCA");
    EXPECT_EQ(list->GetCount(), 3);

    CNamedObjectList one;
    one.AddTail(Named("X"));
    EXPECT_EQ(one.MoveToHead(one.GetHeadPosition()), one.GetHeadPosition());
    EXPECT_EQ(one.MoveToHead(nullptr), nullptr);
    EXPECT_EQ(one.SwapWithNext(nullptr), nullptr);
}

TEST_F(NamedListTest, RemoveAllOfAndUndo) {
    Held<CNamedObjectList> list;
    CNamedObject* a = Named("A");
    list->AddTail(a);
    list->AddTail(Named("B"));
    list->AddTail(a);
    // The result is 1 although two entries go, so it reports success and not how many were
    // removed.
    Step([&] { EXPECT_EQ(list->RemoveAllOf(a), 1); });
    EXPECT_EQ(Descriptions(*list), "B");
    UndoManager::Undo();
    // One undo puts both entries back in their original places.
    EXPECT_EQ(Descriptions(*list), "ABA");
}

TEST_F(NamedListTest, SceneObjectListAnimation) {
    C3DObjectList list;
    EXPECT_FALSE(list.HasAnimation());
    EXPECT_EQ(list.GetAnimationEndTime(), 0.0);
    list.AddTail(new Animated(0));
    list.AddTail(nullptr);
    list.AddTail(new Animated(12.5));
    list.AddTail(new Animated(-4));
    EXPECT_TRUE(list.HasAnimation());
    // The latest end wins: the null entry is skipped, and -4 coming after 12.5 does not lower the
    // result.
    EXPECT_EQ(list.GetAnimationEndTime(), 12.5);
}

TEST_F(NamedListTest, RecordAndHostileElements) {
    CNamedObjectList list;
    list.AddTail(Named("first", "n1"));
    list.AddTail(nullptr);
    Bytes named = Store([&](KTArchive& ar) { list.GetObjectAt(list.GetHeadPosition())->Serialize(ar); });
    Bytes stored = Store([&](KTArchive& ar) { list.Serialize(ar); });
    ByteWriter expected;
    // A 16-bit count, then the class header and the object's own bytes; a null element is just a
    // zero word.
    expected.U16(2).NewClass("CNamedObject", 1).Append(named).U16(0);
    EXPECT_EQ(stored, expected.bytes());
    CNamedObjectList back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(Descriptions(back), "first-");

    Bytes key = Store([&](KTArchive& ar) { CVectorKeyFrame().Serialize(ar); });
    ByteWriter wrongClass;
    // The element is well formed but of a class that does not belong in this list, so it must be
    // refused by its type.
    wrongClass.U16(1).NewClass("CVectorKeyFrame", 1).Append(key);
    CNamedObjectList target;
    EXPECT_EQ(Load(wrongClass.bytes(), [&](KTArchive& ar) { target.Serialize(ar); }),
              KTArchiveException::badClass);
    // A 16-bit count of 0xFFFF announces a 32-bit count. The huge number has no elements behind
    // it, so loading must stop at the end of the data.
    EXPECT_EQ(
        Load(ByteWriter().U16(0xFFFF).U32(0xFFFFFFF0u).bytes(), [&](KTArchive& ar) { target.Serialize(ar); }),
        KTArchiveException::endOfFile);
    EXPECT_EQ(target.GetCount(), 0);
}

TEST_F(NamedListTest, MaterialLists) {
    CMaterialList materials;
    EXPECT_EQ(materials.GetAnimationEndTime(), 0.0);
    auto* gold = new AnimatedMaterial(-2);
    auto* silver = new AnimatedMaterial(-1);
    materials.GetList().AddTail(gold);
    materials.GetList().AddTail(silver);
    // The search starts from zero, so ends of -2 and -1 do not count.
    EXPECT_EQ(materials.GetAnimationEndTime(), 0.0); // all negative
    materials.GetList().AddTail(new AnimatedMaterial(30));
    EXPECT_EQ(materials.GetAnimationEndTime(), 30.0);
    CUniqueID wanted = silver->GetUniqueID();
    EXPECT_EQ(materials.GetMaterialAt(materials.FindById(wanted)), silver);
    CMaterial copy(*silver); // a copy is the same material for binding purposes
    EXPECT_TRUE(copy.GetUniqueID() == wanted);
    // A newly made identifier matches no listed material, so the search must return null.
    CUniqueID other;
    EXPECT_EQ(materials.FindById(other), nullptr);
    // Every listed material is referenced by the list itself.
    materials.RemoveUnreferenced();
    EXPECT_EQ(materials.GetList().GetCount(), 3);
    // The record is the list part alone.
    CMaterialList empty;
    empty.SetName("not stored");
    // An empty list stores as a single zero word, which leaves no room for the name set above.
    EXPECT_EQ(Store([&](KTArchive& ar) { empty.Serialize(ar); }), ByteWriter().U16(0).bytes());
    EXPECT_EQ(materials.GetRuntimeClass(), KT_RUNTIME_CLASS(CNamedObject));
}

TEST_F(NamedListTest, CategoriesAreUndoableNamedLists) {
    Held<CAnimationSetList> category;
    category->SetDescription("Spins");
    // The added element and the new name share one step, so a single undo must revert both.
    Step([&] {
        category->GetList().AddTail(Named("Spin left"));
        category->SetName("spins");
    });
    EXPECT_EQ(category->GetList().GetCount(), 1);
    UndoManager::Undo();
    EXPECT_EQ(category->GetList().GetCount(), 0);
    EXPECT_STREQ(category->GetName(), "");
    UndoManager::Redo();
    EXPECT_EQ(Descriptions(category->GetList()), "Spin left");

    // A category copied from another holds clones, so later edits of either do not show in the other.
    CAnimationSetList copy;
    copy.CopyCategory(copy);
    copy.CopyCategory(*category);
    EXPECT_STREQ(copy.GetDescription(), "Spins");
    ASSERT_EQ(copy.GetList().GetCount(), 1);
    EXPECT_NE(copy.GetList().GetHead(), category->GetList().GetHead());
    CAnimatedObject* clone = category->Clone();
    EXPECT_FALSE(clone->IsUndoEnabled());
    // Unlike CopyCategory, Clone shares the elements: both lists have the same head. The clone
    // also starts with undo disabled.
    EXPECT_EQ(static_cast<CNamedNamedObjectList*>(clone)->GetList().GetHead(), category->GetList().GetHead());
    delete clone;
}

TEST_F(NamedListTest, PresetLookupsAcrossCategories) {
    CAnimationSetCategoryList categories;
    auto* spins = new CAnimationSetList;
    spins->EnableUndo();
    auto* bounces = new CAnimationSetList;
    bounces->EnableUndo();
    CNamedObject* spin = Named("Spin");
    CNamedObject* bounce = Named("Bounce");
    CNamedObject* bounceToo = Named("Bounce");
    spins->GetList().AddTail(spin);
    bounces->GetList().AddTail(bounce);
    spins->GetList().AddTail(bounceToo);
    // The category made second goes in first, so list order and not creation order decides which
    // "Bounce" is found.
    categories.AddTail(bounces);
    categories.AddTail(nullptr);
    categories.AddTail(spins);
    EXPECT_EQ(categories.FindPreset("Spin"), spin);
    EXPECT_EQ(categories.FindPreset("Bounce"), bounce); // the earlier category
    EXPECT_EQ(categories.FindPreset("Roll"), nullptr);
    EXPECT_EQ(categories.FindCategoryByPresetName("Spin"), spins);
    // This lookup goes by the object itself: bounceToo has the same description as bounce, yet its
    // own category is returned.
    EXPECT_EQ(categories.FindCategoryOf(bounceToo), spins);
    EXPECT_EQ(categories.FindCategoryOf(nullptr), nullptr);
}
