/*
 * Drives an undoable list of reference-counted objects through its edits, undo and redo, index
 * lookups, change notifications and archive stream. The fixture gives each test an empty list and
 * five items it also holds itself. Edits that must be undoable run inside Step as one undo step,
 * while starting contents are built under a suppressor so that Undo cannot go past them. Values
 * turns the list into plain ints, which the tests compare after each edit, Undo and Redo. List and
 * undo records can both hold element references, so the reference counts show who still owns what.
 */
#include "foundation/KTUndoObjectUndoList.h"

#include "UndoTestObjects.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace undotest;

namespace {

class UndoListTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        list = new KTUndoObjectUndoList(4);
        list->EnableUndo();
        // A new list carries no reference of its own: after this AddRef the count is 1, and the
        // Release in TearDown destroys it.
        list->AddRef();
        // Each item's value equals its index in items, so a result such as {0, 2} from Values
        // names the items directly.
        for (int i = 0; i < 5; ++i) {
            items[i] = UndoItem::NewManaged(i);
            items[i]->AddRef(); // the test's own reference
        }
    }
    void TearDown() override {
        // Records can hold references to elements, so both stores are emptied before the test
        // gives up its own references.
        undo.RemoveAll();
        redo.RemoveAll();
        // The pointer is null when a test has already released the list itself.
        if (list)
            list->Release();
        for (UndoItem* item : items)
            item->Release();
        UndoFixture::TearDown();
    }

    std::vector<int> Values() const {
        std::vector<int> values;
        // GetNext returns the element at pos and moves pos on to the next node, which becomes null
        // after the tail and ends the loop. A null element shows up as -1, a value none of the
        // items has.
        for (KTPosition pos = list->GetHeadPosition(); pos;) {
            auto* item = static_cast<UndoItem*>(list->GetNext(pos));
            values.push_back(item ? item->value : -1);
        }
        return values;
    }

    // Starts the list as [0, 1, 2] without recording.
    void Fill() {
        // The suppressor lasts until the function returns, so none of the three insertions is
        // recorded and a later Undo stops at [0, 1, 2].
        KTUndoSuppressor suppress;
        for (int i = 0; i < 3; ++i)
            list->AddTail(items[i]);
    }

    KTUndoObjectUndoList* list = nullptr;
    UndoItem* items[5] = {};
};

TEST_F(UndoListTest, AddTailUndoAndRedoKeepTheSameObjectAndBalancedReferences) {
    Step("add", [&] { list->AddTail(items[0]); });
    EXPECT_EQ(items[0]->GetRefCount(), 2); // the test and the list
    UndoManager::Undo();
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(items[0]->GetRefCount(), 2); // the test and the redo record
    UndoManager::Redo();
    EXPECT_EQ(list->GetHead(), items[0]);
    EXPECT_EQ(items[0]->GetRefCount(), 2);
    // The count is already 2 for the test and the list, so the undo record of an insertion holds
    // no reference and dropping it must not change the count.
    undo.RemoveAll();
    EXPECT_EQ(items[0]->GetRefCount(), 2);
    EXPECT_EQ(list->GetRefCount(), 1);
}

TEST_F(UndoListTest, RemovedElementReturnsToItsPlace) {
    struct Case {
        const char* name;
        std::function<void(KTUndoObjectUndoList*)> remove;
        std::vector<int> after;
    };
    Case cases[] = {
        {"RemoveAt head", [](KTUndoObjectUndoList* l) { l->RemoveAt(l->FindIndex(0)); }, {1, 2}},
        {"RemoveAt middle", [](KTUndoObjectUndoList* l) { l->RemoveAt(l->FindIndex(1)); }, {0, 2}},
        {"RemoveAt last", [](KTUndoObjectUndoList* l) { l->RemoveAt(l->FindIndex(2)); }, {0, 1}},
        {"RemoveHead", [](KTUndoObjectUndoList* l) { l->RemoveHead(); }, {1, 2}},
        {"RemoveTail", [](KTUndoObjectUndoList* l) { l->RemoveTail(); }, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round needs an empty list here, which the clean-up at the end of the previous
        // round provides.
        Fill();
        Step(c.name, [&] { c.remove(list); });
        EXPECT_EQ(Values(), c.after);
        UndoManager::Undo();
        EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2}));
        UndoManager::Redo();
        EXPECT_EQ(Values(), c.after);
        // This second Undo puts the removed element back, so the unrecorded clear below empties a
        // full list. With both stores cleared as well, only the test's reference is left; a count
        // of 2 would mean a node or record had kept one.
        UndoManager::Undo();
        list->RemoveAllAndFree(false);
        undo.RemoveAll();
        redo.RemoveAll();
        for (UndoItem* item : items)
            EXPECT_EQ(item->GetRefCount(), 1);
    }
}

// A run of edits, one step each: undoing walks the contents back in order, redoing forward again.
TEST_F(UndoListTest, EveryEditUndoesAndRedoesInOrder) {
    KTUndoObjectUndoList* l = list;
    UndoItem** it = items;
    // Each entry pairs an edit with the contents expected right after it, so the order matters:
    // FindIndex is called when the edit runs, on the list the previous entry left. After SetAt,
    // item 0 sits at indexes 0 and 2, so an undo that searched for the object instead of its place
    // could hit the wrong node.
    const std::vector<Edit<std::vector<int>>> edits = {
        {[&] { l->AddTail(it[1]); }, {1}},
        {[&] { l->AddHead(it[0]); }, {0, 1}},
        {[&] { l->AddTail(it[3]); }, {0, 1, 3}},
        {[&] { l->InsertAfter(l->FindIndex(1), it[2]); }, {0, 1, 2, 3}},
        {[&] { l->InsertBefore(l->FindIndex(1), it[4]); }, {0, 4, 1, 2, 3}},
        {[&] { l->SetAt(l->FindIndex(2), it[0]); }, {0, 4, 0, 2, 3}},
        {[&] { l->InsertAfter(nullptr, it[1]); }, {0, 4, 0, 2, 3, 1}}, // null node: AddTail
        {[&] { l->InsertBefore(l->GetHeadPosition(), it[2]); }, {2, 0, 4, 0, 2, 3, 1}},
        {[&] { l->RemoveAt(l->FindIndex(3)); }, {2, 0, 4, 2, 3, 1}},
        {[&] { l->RemoveHead(); }, {0, 4, 2, 3, 1}},
        {[&] { l->RemoveTail(); }, {0, 4, 2, 3}},
    };
    WalkUndoAndRedo(edits, [&] { return Values(); });
}

// The index a walk from the head gives, as the list answered before it remembered anything.
int IndexFromHead(const KTUndoObjectUndoList& l, KTPosition target) {
    int index = 0;
    for (KTPosition pos = l.GetHeadPosition(); pos; ++index) {
        // The comparison comes before GetNext moves pos, so the head gives 0. A position that is
        // not in the list gives -1, the same answer GetPositionIndex must give.
        if (pos == target)
            return index;
        l.GetNext(pos);
    }
    return -1;
}

// Edits in the middle, at the ends, runs of insertions before one node and removals, on lists of
// several lengths: every node's index, asked again and again, is the one a walk from the head gives,
// a removed node has none, and undoing the step restores the list the recorded indexes describe.
TEST_F(UndoListTest, PositionIndexFollowsEveryEdit) {
    for (int length : {0, 1, 7, 120}) {
        SCOPED_TRACE(length);
        {
            KTUndoSuppressor suppress;
            for (int i = 0; i < length; ++i)
                list->AddTail(items[i % 5]);
        }
        const std::vector<int> before = Values();
        // Seeding from the length makes each run repeat the same edits, so a failure can be
        // reproduced.
        std::mt19937 random{unsigned(length) + 1};
        auto anyPos = [&]() -> KTPosition {
            // Also keeps the modulo below from dividing by zero.
            if (list->IsEmpty())
                return nullptr;
            return list->FindIndex(int(random() % unsigned(list->GetCount())));
        };
        auto check = [&](KTPosition pos) {
            if (pos) {
                // A failed ASSERT returns only from this lambda, which is why the main loop asks
                // HasFatalFailure after its checks.
                ASSERT_EQ(list->GetPositionIndex(pos), IndexFromHead(*list, pos));
            }
        };
        // One node is followed over many steps while edits around it shift its index. It is
        // replaced only when it is removed, or when the list was empty and had no node to offer.
        KTPosition anchor = anyPos();
        const int steps = 300;
        for (int op = 0; op < steps; ++op) {
            UndoItem* item = items[random() % 5];
            // About three steps in four edit at the anchor, so insertions pile up beside the same
            // node. pos is null only while the list is empty.
            KTPosition pos = random() % 4 == 0 ? anyPos() : anchor;
            KTPosition touched = nullptr;
            KTPosition removed = nullptr;
            Step("edit", [&] {
                switch (random() % 10) {
                case 0: touched = list->AddHead(item); break;
                case 1: touched = list->AddTail(item); break;
                case 2:
                case 3: touched = list->InsertBefore(pos, item); break; // runs before one node
                case 4: touched = list->InsertAfter(pos, item); break;
                case 5:
                    // Removing only from more than two elements leaves at least two, so a new
                    // anchor can be found afterwards.
                    if (pos && list->GetCount() > 2) {
                        removed = pos;
                        list->RemoveAt(pos);
                    }
                    break;
                case 6:
                    if (list->GetCount() > 2) {
                        const bool head = random() % 2 == 0;
                        // The position has to be read before the removal, since afterwards the
                        // list no longer leads to that node.
                        removed = head ? list->GetHeadPosition() : list->GetTailPosition();
                        head ? list->RemoveHead() : list->RemoveTail();
                    }
                    break;
                case 7:
                    if (pos)
                        list->SetAt(pos, item);
                    break;
                case 8:
                    if (random() % 8 == 0)
                        list->Reverse();
                    break;
                default: break;
                }
            });
            if (removed) {
                EXPECT_EQ(list->GetPositionIndex(removed), -1);
                // Keeping a removed node as anchor would hand later edits a position that is no
                // longer in the list.
                if (removed == anchor)
                    anchor = nullptr;
            }
            if (!anchor)
                anchor = anyPos();
            // The anchor is asked first and again last, after lookups elsewhere in the list, so an
            // answer remembered for another node cannot pass for its own.
            for (KTPosition p : {anchor, touched, anyPos(), list->GetHeadPosition(), list->GetTailPosition(), anchor})
                check(p);
            if (HasFatalFailure())
                return;
        }
        const std::vector<int> after = Values();
        // A step that edits nothing, such as the default case, leaves no record, so there can be
        // fewer records than calls. The surplus Undo and Redo calls must change nothing.
        for (int op = 0; op < steps; ++op)
            UndoManager::Undo();
        EXPECT_EQ(Values(), before);
        for (int op = 0; op < steps; ++op)
            UndoManager::Redo();
        EXPECT_EQ(Values(), after);
        list->RemoveAllAndFree(false);
        undo.RemoveAll();
        redo.RemoveAll();
    }
}

TEST_F(UndoListTest, MoveWithinOneStepNeedsForcedInsertion) {
    Fill();
    // Move element 0 behind element 2: the removal records, the insertion after a node is merged
    // unless recording is forced around it.
    Step("move", [&] {
        // RemoveHead turns [0, 1, 2] into [1, 2], so FindIndex(0) is then item 1 and item 0 lands
        // between 1 and 2. The test's own reference keeps the item alive while it is in no list.
        KTUndoObject* moved = list->RemoveHead();
        KTUndoForceRecord force;
        list->InsertAfter(list->FindIndex(0), moved);
    });
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 2}));
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2}));
    UndoManager::Redo();
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 2}));

    // Without forcing, the insertion leaves no record and one Undo cannot restore the list.
    Step("move again", [&] {
        // The list goes from [1, 0, 2] to [1, 2] and back to [1, 0, 2]. Undo knows only the
        // removal, so it puts item 0 back at index 1 while the inserted one stays, giving {1, 0,
        // 0, 2}.
        list->RemoveAt(list->FindIndex(1));
        list->InsertAfter(list->FindIndex(0), items[0]);
    });
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 2}));
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 0, 2}));
    list->RemoveAllAndFree(false);
}

TEST_F(UndoListTest, RemoveAllAndFreeRecordsOnlyWhenAsked) {
    Fill();
    Step("clear", [&] { list->RemoveAllAndFree(true); });
    EXPECT_TRUE(list->IsEmpty());
    UndoManager::Undo();
    EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2}));

    Step("clear quietly", [&] { list->RemoveAllAndFree(false); });
    EXPECT_TRUE(list->IsEmpty());
    // The Undo above already took the recorded clear out of this store, so anything found here
    // would come from the quiet one.
    EXPECT_TRUE(undo.IsEmpty()); // nothing recorded; the empty step left nothing
    for (UndoItem* item : items)
        EXPECT_EQ(item->GetRefCount(), 1); // every element released either way
}

TEST_F(UndoListTest, DestroyingTheListRecordsNothingAndReleasesItsElements) {
    Fill();
    UndoItem* only = UndoItem::NewManaged(9); // held by the list alone
    // Counted after the extra item is created, so its destruction along with the list shows as
    // exactly one less.
    int live = UndoItem::s_live;
    {
        KTUndoSuppressor suppress;
        list->AddTail(only);
    }
    ASSERT_TRUE(UndoManager::BeginStep("delete"));
    list->Release();
    // Stops TearDown from releasing the list a second time.
    list = nullptr;
    UndoManager::EndStep();
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_EQ(UndoItem::s_live, live - 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i]->GetRefCount(), 1);
}

TEST_F(UndoListTest, ListenersHearEachChangeWithTheElement) {
    LogListener log;
    list->AddChangeListener(&log);
    // The contents run [0], [1, 0], [1, 2, 0], [1, 2, 3, 0], then [4, 2, 3, 0] after SetAt; the
    // removals take out 2, 4 and 0. SetAt reports the new element, not the one it replaced.
    list->AddTail(items[0]);
    list->AddHead(items[1]);
    list->InsertAfter(list->GetHeadPosition(), items[2]);
    list->InsertBefore(list->GetTailPosition(), items[3]);
    list->SetAt(list->GetHeadPosition(), items[4]);
    list->RemoveAt(list->FindIndex(1));
    list->RemoveHead();
    list->RemoveTail();
    EXPECT_EQ(log.heard, (std::vector<Heard>{{list, 701, items[0]},
                                             {list, 700, items[1]},
                                             {list, 702, items[2]},
                                             {list, 703, items[3]},
                                             {list, 707, items[4]},
                                             {list, 704, items[2]},
                                             {list, 705, items[4]},
                                             {list, 706, items[0]}}));
    list->RemoveAllAndFree(false);
    // The log is a local that dies before TearDown releases the list, so it must be unregistered
    // first.
    list->RemoveChangeListener(&log);
}

TEST_F(UndoListTest, LookupsAndListenersOnEveryElement) {
    Step("nothing to remove", [&] {
        EXPECT_EQ(list->RemoveHead(), nullptr);
        EXPECT_EQ(list->RemoveTail(), nullptr);
    });
    EXPECT_TRUE(undo.IsEmpty());
    Fill();
    {
        KTUndoSuppressor suppress;
        // Makes the list [0, 1, 2, 1], with item 1 at indexes 1 and 3.
        list->AddTail(items[1]);
    }
    EXPECT_EQ(list->FindIndex(-1), nullptr);
    EXPECT_EQ(list->FindIndex(4), nullptr);
    EXPECT_EQ(list->GetAt(list->FindIndex(3)), items[1]);
    KTPosition first = list->Find(items[1]);
    EXPECT_EQ(list->GetPositionIndex(first), 1);
    // The search starts behind the given position: from index 1 it finds 3, and from index 3 it
    // finds nothing.
    EXPECT_EQ(list->GetPositionIndex(list->Find(items[1], first)), 3);
    EXPECT_EQ(list->Find(items[1], list->FindIndex(3)), nullptr);
    EXPECT_EQ(list->GetIndex(items[2]), 2);
    EXPECT_EQ(list->GetIndex(items[4]), -1);

    LogListener log;
    // Item 1 is in the list twice, yet its notification must be heard once, so the expected log
    // holds a single 2.
    list->AddListenerToAll(&log);
    items[0]->NotifyChange(1);
    items[1]->NotifyChange(2);
    list->RemoveListenerFromAll(&log);
    items[2]->NotifyChange(3);
    EXPECT_EQ(log.Codes(), (std::vector<int>{1, 2}));
    list->RemoveAllAndFree(false);
}

// The stream of a list holding one element twice, byte for byte.
TEST_F(UndoListTest, StoredListRoundTrips) {
    {
        KTUndoSuppressor suppress;
        list->AddTail(items[3]);
        list->AddTail(items[4]);
        list->AddTail(items[3]);
    }
    Bytes bytes = StoreObject(list);
    // A new-class mark, schema 1 and the name length 20, each as two bytes with the low byte
    // first, followed by the name.
    Bytes expected = {0xFF, 0xFF, 0x01, 0x00, 0x14, 0x00};
    for (const char* c = "KTUndoObjectUndoList"; *c; ++c)
        expected.push_back(uint8_t(*c));
    // The element count 3, then the class record of the first element with name length 8.
    expected.insert(expected.end(), {0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00});
    for (const char* c = "UndoItem"; *c; ++c)
        expected.push_back(uint8_t(*c));
    // Classes and objects share one numbering in order of appearance: list class 1, list 2,
    // UndoItem class 3, item 3 is 4, item 4 is 5. A class index carries the high bit, hence 0x8003
    // for a new object of a known class, while plain 0x0004 refers back to an object already read.
    expected.insert(expected.end(), {1,    0,    0, 0, 3, 0, 0, 0,       // item 3: version, value
                                     0x03, 0x80, 1, 0, 0, 0, 4, 0, 0, 0, // item 4 by class index 3
                                     0x04, 0x00});                       // item 3 again: object 4
    EXPECT_EQ(bytes, expected);

    int cause = -1;
    auto* loaded = dynamic_cast<KTUndoObjectUndoList*>(LoadObject(bytes, &cause));
    ASSERT_EQ(cause, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsUndoEnabled());
    ASSERT_EQ(loaded->GetCount(), 3);
    auto* first = static_cast<UndoItem*>(loaded->GetAt(loaded->FindIndex(0)));
    auto* second = static_cast<UndoItem*>(loaded->GetAt(loaded->FindIndex(1)));
    EXPECT_EQ(first->value, 3);
    EXPECT_EQ(second->value, 4);
    EXPECT_EQ(loaded->GetAt(loaded->FindIndex(2)), first);
    // The loaded list holds this object at two positions, with one reference for each.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_TRUE(first->IsUndoEnabled());
    int live = UndoItem::s_live;
    loaded->AddRef();
    loaded->Release(); // the list goes, and with it the loaded elements
    // Three elements but two distinct objects, so the live count drops by two.
    EXPECT_EQ(UndoItem::s_live, live - 2);
}

TEST_F(UndoListTest, HostileStreams) {
    {
        KTUndoSuppressor suppress;
        list->AddTail(items[0]);
        list->AddTail(items[1]);
    }
    Bytes good = StoreObject(list);
    // Tag, schema and name length take 6 bytes and the class name 20, so the element count starts
    // at offset 26.
    const size_t header = 6 + 20;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        int cause;
    };
    Case cases[] = {
        {"truncated inside an element", [](Bytes& b) { b.resize(b.size() - 3); },
         KTArchiveException::endOfFile},
        {"count far beyond the data",
         [&](Bytes& b) {
             // 0xFFFF in the two-byte count announces a four-byte count behind it, here
             // 0x7FFFFFFF. Loading must stop where the data ends.
             b[header] = 0xFF;
             b[header + 1] = 0xFF;
             Bytes big = {0xFF, 0xFF, 0xFF, 0x7F};
             b.insert(b.begin() + long(header) + 2, big.begin(), big.end());
         },
         KTArchiveException::endOfFile},
        {"element that is not an undo object",
         [&](Bytes& b) {
             b.resize(header + 2);
             b[header] = 1;
             b[header + 1] = 0;
             // A new object of the undoable list's own class index 1 is an undo object; a class record
             // of a plain registered object is not.
             Bytes plain = {0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00};
             for (const char* c = "KTObList"; *c; ++c)
                 plain.push_back(uint8_t(*c));
             // The two zero bytes are the count of an empty list, so the record is well formed and
             // only its class is unsuitable.
             plain.insert(plain.end(), {0x00, 0x00});
             b.insert(b.end(), plain.begin(), plain.end());
         },
         KTArchiveException::badClass},
        {"reference to an index not yet read",
         [&](Bytes& b) {
             b.resize(header + 2);
             b[header] = 1;
             b[header + 1] = 0;
             // Only indexes 1 and 2, the list's class and the list, have been given out at this
             // point, so 9 refers to nothing.
             b.insert(b.end(), {0x09, 0x00});
         },
         KTArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.spoil(bytes);
        int cause = 0;
        EXPECT_EQ(LoadObject(bytes, &cause), nullptr);
        EXPECT_EQ(cause, c.cause);
    }
    list->RemoveAllAndFree(false);
}

} // namespace
