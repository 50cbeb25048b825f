/*
 * Exercises an undoable array of reference-counted objects: insertion, replacement and removal
 * with their undo and redo, growth and capacity, notifications, and storing. The array takes a
 * reference for an element it is given by SetAt, SetAtGrow or InsertAt, but resizing, copying and
 * appending work on bare pointers. The fixture holds one reference on the array and on each of
 * four items, which makes the array's share visible in the counts. Insertions merge within a step
 * unless recording is forced, and RemoveAll records only when told to.
 */
#include "foundation/KTUndoObjectUndoArray.h"

#include "UndoTestObjects.h"

#include "foundation/KTException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace undotest;

namespace {

class UndoArrayTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        // Managed and referenced, since only then do edits leave records and does Release delete
        // the array.
        array = new KTUndoObjectUndoArray;
        array->EnableUndo();
        array->AddRef();
        for (int i = 0; i < 4; ++i) {
            items[i] = UndoItem::NewManaged(i);
            items[i]->AddRef();
        }
    }
    void TearDown() override {
        // Records hold references to the array and may hold items, so both stacks are cleared
        // before the array and the items are let go.
        undo.RemoveAll();
        redo.RemoveAll();
        // Owners empty the array before it goes.
        array->RemoveAll(false);
        array->Release();
        for (UndoItem* item : items)
            item->Release();
        UndoFixture::TearDown();
    }

    // Element values, -1 for a null slot.
    std::vector<int> Values() const {
        // Walks by index up to the current size; unused capacity behind it does not show.
        std::vector<int> values;
        for (int i = 0; i < array->GetSize(); ++i) {
            auto* item = static_cast<UndoItem*>(array->GetAt(i));
            values.push_back(item ? item->value : -1);
        }
        return values;
    }

    KTUndoObjectUndoArray* array = nullptr;
    UndoItem* items[4] = {};
};

TEST_F(UndoArrayTest, EveryEditUndoesAndRedoesInOrder) {
    KTUndoObjectUndoArray* a = array;
    UndoItem** it = items;
    // Each edit comes with the contents expected after it. Together they insert at the front and
    // at the end, replace by an item and by null, and remove from the front and from the middle.
    const std::vector<Edit<std::vector<int>>> edits = {
        {[&] { a->InsertAt(0, it[0]); }, {0}},       {[&] { a->InsertAt(1, it[1]); }, {0, 1}},
        {[&] { a->InsertAt(0, it[2]); }, {2, 0, 1}}, {[&] { a->SetAt(1, it[3]); }, {2, 3, 1}},
        {[&] { a->RemoveAt(0); }, {3, 1}},           {[&] { a->InsertAt(2, it[2]); }, {3, 1, 2}},
        {[&] { a->SetAt(2, nullptr); }, {3, 1, -1}}, {[&] { a->RemoveAt(1); }, {3, -1}},
    };
    WalkUndoAndRedo(edits, [&] { return Values(); });
}

TEST_F(UndoArrayTest, InsertBeyondTheEndFillsTheGapAndUndoRemovesOnlyTheInsertedSlot) {
    Step("insert", [&] { array->InsertAt(3, items[1]); });
    // The array was empty, so slots 0 to 2 are filled with null to reach index 3.
    EXPECT_EQ(Values(), (std::vector<int>{-1, -1, -1, 1}));
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{-1, -1, -1}));
    UndoManager::Redo();
    EXPECT_EQ(Values(), (std::vector<int>{-1, -1, -1, 1}));
    // The fixture and the array hold one each; the record of an insertion adds none for the
    // element.
    EXPECT_EQ(items[1]->GetRefCount(), 2);

    // SetAtGrow's growth is not recorded: its undo empties the slot and keeps the size.
    Step("grow", [&] { array->SetAtGrow(5, items[0]); });
    // Index 5 lies two places beyond the last slot, so slot 4 is filled with null as well.
    EXPECT_EQ(Values(), (std::vector<int>{-1, -1, -1, 1, -1, 0}));
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{-1, -1, -1, 1, -1, -1}));
}

TEST_F(UndoArrayTest, InsertionsAreMergedUnlessForced) {
    Step("two inserts", [&] {
        array->InsertAt(0, items[0]);
        array->InsertAt(1, items[1]); // merged away
    });
    EXPECT_EQ(undo.GetRecordCount(), 1);
    UndoManager::Undo();
    // The only record is that of index 0. Undo removes this slot and the second item moves down,
    // so it stays behind.
    EXPECT_EQ(Values(), (std::vector<int>{1}));
    array->RemoveAll(false);

    Step("two forced inserts", [&] {
        KTUndoForceRecord force;
        array->InsertAt(0, items[0]);
        array->InsertAt(1, items[1]);
    });
    // With both insertions recorded, undo removes index 1 first and then index 0.
    UndoManager::Undo();
    EXPECT_TRUE(array->IsEmpty());
}

TEST_F(UndoArrayTest, RemoveAllRecordsOnlyWhenAsked) {
    {
        KTUndoSuppressor suppress;
        for (int i = 0; i < 3; ++i)
            array->SetAtGrow(i, items[i]);
    }
    Step("clear", [&] { array->RemoveAll(true); });
    EXPECT_EQ(array->GetSize(), 0);
    EXPECT_EQ(array->GetMaxSize(), 0);
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2}));
    Step("clear quietly", [&] { array->RemoveAll(false); });
    // The undo above moved the first step away, and the quiet clear added no record.
    EXPECT_TRUE(undo.IsEmpty());
    for (UndoItem* item : items)
        EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(UndoArrayTest, ListenersHearTheNewElementOrTheIndex) {
    LogListener log;
    array->AddChangeListener(&log);
    // The contents run from {-, 0} through {1, -, 0} to {1, -}, where - is a null slot. The first
    // two notifications carry the new item; the removal carries the index 2 in the pointer itself,
    // so a listener must not follow it.
    array->SetAtGrow(1, items[0]);
    array->InsertAt(0, items[1]);
    array->RemoveAt(2);
    EXPECT_EQ(log.heard, (std::vector<Heard>{{array, 600, items[0]},
                                             {array, 601, items[1]},
                                             {array, 602, reinterpret_cast<void*>(intptr_t(2))}}));
    // The array still has a null slot here, which both calls for all elements have to pass over.
    array->AddListenerToAll(&log);
    items[1]->NotifyChange(5);
    array->RemoveListenerFromAll(&log);
    items[1]->NotifyChange(6);
    // The last code heard is 5, so the 6 sent after the removal did not arrive.
    EXPECT_EQ(log.Codes().back(), 5);
    array->RemoveChangeListener(&log);
}

TEST_F(UndoArrayTest, SizeCopyAndAppendTakeNoReferences) {
    // The second argument sets the grow-by step to 2. The first allocation is exact, 3 slots; the
    // fourth element then raises the capacity to 3 + 2 = 5.
    array->SetSize(3, 2);
    EXPECT_EQ(array->GetMaxSize(), 3);
    array->SetSize(4);
    EXPECT_EQ(array->GetMaxSize(), 5); // grown by the grow-by step
    {
        KTUndoSuppressor suppress;
        array->SetAt(0, items[0]);
    }
    KTUndoObjectUndoArray other;
    other.Copy(*array);
    EXPECT_EQ(other.GetSize(), 4);
    EXPECT_EQ(other.GetAt(0), items[0]);
    // Append returns the index of the first element it added, which is the old size.
    EXPECT_EQ(other.Append(*array), 4);
    EXPECT_EQ(other.GetSize(), 8);
    // The other array now lists the item twice, yet the count has not moved.
    EXPECT_EQ(items[0]->GetRefCount(), 2); // the test and the array only
    other.SetSize(0);
    array->SetSize(1);
    array->FreeExtra();
    EXPECT_EQ(array->GetMaxSize(), 1);
}

TEST_F(UndoArrayTest, StoredArrayRoundTripsWithNullSlots) {
    {
        KTUndoSuppressor suppress;
        // Slot 1 is never set and stays null, while one item sits in slots 0 and 3. The stream has
        // to keep both facts.
        array->SetAtGrow(0, items[2]);
        array->SetAtGrow(2, items[3]);
        array->SetAtGrow(3, items[2]);
    }
    Bytes bytes = StoreObject(array);
    int cause = -1;
    auto* loaded = dynamic_cast<KTUndoObjectUndoArray*>(LoadObject(bytes, &cause));
    ASSERT_EQ(cause, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSize(), 4);
    EXPECT_EQ(loaded->GetAt(1), nullptr);
    EXPECT_EQ(loaded->GetAt(0), loaded->GetAt(3));
    EXPECT_EQ(static_cast<UndoItem*>(loaded->GetAt(2))->value, 3);
    // Loading takes one reference per slot, so the item in two slots has a count of 2.
    EXPECT_EQ(loaded->GetAt(0)->GetRefCount(), 2);
    EXPECT_TRUE(undo.IsEmpty());
    // Nothing ever took a reference to the loaded array, so it is deleted directly, emptied first
    // as in TearDown.
    loaded->RemoveAll(false);
    delete loaded;

    // A count far beyond the data ends with the data, without allocating for the count.
    Bytes hostile = bytes;
    // Three 16-bit words and the 21 letters of the class name KTUndoObjectUndoArray.
    const size_t countAt = 6 + 21; // behind the class record
    hostile.resize(countAt);
    // The word FFFF announces a 32-bit count, here 0x7FFFFFFF with the low byte first. The two
    // zero words behind it supply only two null elements.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00})
        hostile.push_back(b);
    EXPECT_EQ(LoadObject(hostile, &cause), nullptr);
    EXPECT_EQ(cause, KTArchiveException::endOfFile);
}

} // namespace
