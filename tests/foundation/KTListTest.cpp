/*
 * Exercises the linked lists for raw pointers, objects and strings: order, positions, searching
 * and the reuse of nodes. A position identifies a node, and null means both "no such element" and
 * the end of a walk. Nodes come from blocks, and a removed node goes back to the list for the next
 * insertion, so a position kept after removal may come to name a different element. Comparing
 * positions is how the tests observe that reuse.
 */
#include "foundation/KTObList.h"
#include "foundation/KTPtrList.h"
#include "foundation/KTSimplePtrList.h"
#include "foundation/KTStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class List> std::vector<void*> Items(const List& list) {
    std::vector<void*> out;
    // GetNext returns the current element and moves pos on, so pos is already null when the last
    // element is handed out.
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        out.push_back(list.GetNext(pos));
    return out;
}

std::string Texts(const KTStringList& list) {
    std::string out;
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        out += std::string(list.GetNext(pos).GetString()) + ",";
    return out;
}

// Makes distinct fake pointers that the tests only compare. P(0) is null, which a list stores like
// any other value.
void* P(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

} // namespace

TEST(KTPtrList, InsertRemoveAndOrder) {
    KTPtrList list(4);
    KTPosition b = list.AddTail(P(2));
    list.AddHead(P(1));
    list.InsertAfter(b, P(4));
    // After the first three calls the list is 1, 2, 4, so index 2 is the node holding 4 and 3 goes
    // in before it.
    list.InsertBefore(list.FindIndex(2), P(3));
    list.InsertBefore(nullptr, P(0)); // null: at the head
    list.InsertAfter(nullptr, P(5));  // null: at the tail
    EXPECT_EQ(Items(list), (std::vector<void*>{P(0), P(1), P(2), P(3), P(4), P(5)}));
    EXPECT_EQ(list.GetIndex(P(3)), 3);
    EXPECT_EQ(list.GetIndex(P(9)), -1);
    EXPECT_EQ(list.FindIndex(6), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);

    EXPECT_EQ(list.RemoveHead(), P(0));
    EXPECT_EQ(list.RemoveTail(), P(5));
    list.RemoveAt(list.Find(P(3)));
    EXPECT_EQ(Items(list), (std::vector<void*>{P(1), P(2), P(4)}));

    // Walking backwards.
    std::vector<void*> back;
    for (KTPosition pos = list.GetTailPosition(); pos;)
        back.push_back(list.GetPrev(pos));
    EXPECT_EQ(back, (std::vector<void*>{P(4), P(2), P(1)}));
}

TEST(KTPtrList, FindStartsAfterTheStartNode) {
    KTPtrList list;
    KTPosition first = list.AddTail(P(7));
    list.AddTail(P(8));
    KTPosition third = list.AddTail(P(7));
    EXPECT_EQ(list.Find(P(7)), first);
    // Passing the previous hit as the start finds the next match, which lets a caller loop over
    // duplicates without meeting the same node again.
    EXPECT_EQ(list.Find(P(7), first), third);
    EXPECT_EQ(list.Find(P(7), third), nullptr);
}

TEST(KTPtrList, BlocksAreFreedOnlyWhenEmptyAndNodesReused) {
    KTPtrList list(2);
    KTPosition a = list.AddTail(P(1));
    KTPosition b = list.AddTail(P(2));
    KTPosition c = list.AddTail(P(3)); // a second block
    // Each block still has a node in use, so neither can be released; the freed node only waits
    // for reuse.
    list.RemoveAt(b);
    EXPECT_TRUE(list.HasBlocks());
    // The most recently freed node is reused first.
    EXPECT_EQ(list.AddTail(P(4)), b);
    list.RemoveAt(a);
    list.RemoveAt(c);
    // b now names the node that holds 4. It is the last one in use, so removing it releases the
    // blocks as well.
    list.RemoveAt(b);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.HasBlocks());

    // UnlinkAll keeps the nodes: the old head comes back first.
    KTPosition x = list.AddTail(P(1));
    KTPosition y = list.AddTail(P(2));
    list.UnlinkAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.HasBlocks());
    EXPECT_EQ(list.AddTail(P(5)), x);
    EXPECT_EQ(list.AddTail(P(6)), y);
}

TEST(KTPtrList, AddListsAndSwaps) {
    KTPtrList abc, list;
    abc.AddTail(P(1));
    abc.AddTail(P(2));
    abc.AddTail(P(3));
    list.AddTail(P(9));
    // The added list goes in as a whole and keeps its order; adding its elements at the head one
    // by one would reverse them.
    list.AddHead(abc);
    EXPECT_EQ(Items(list), (std::vector<void*>{P(1), P(2), P(3), P(9)}));
    list.AddTail(abc);
    EXPECT_EQ(list.GetCount(), 7);

    KTPosition head = list.GetHeadPosition();
    EXPECT_EQ(list.SwapWithPrevious(head), head);
    // The values trade places while the nodes stay put: head still names the first node but now
    // holds 2. The returned position is where the moved value ended up, and at either end of the
    // list a swap changes nothing.
    KTPosition second = list.SwapWithNext(head);
    EXPECT_EQ(list.GetAt(head), P(2));
    EXPECT_EQ(list.GetAt(second), P(1));
    EXPECT_EQ(list.SwapWithNext(list.GetTailPosition()), list.GetTailPosition());
    EXPECT_EQ(list.SwapWithNext(nullptr), nullptr);
}

TEST(KTSimplePtrList, SlotsAndIndexes) {
    KTSimplePtrList list(3);
    // Without an argument, AddTail returns the address of the new element's storage for the caller
    // to fill. That address still identifies the element after later insertions, as the index
    // check below relies on.
    void** slot = list.AddTail();
    *slot = P(11);
    list.AddHead(P(10));
    void** last = list.AddTail();
    *last = P(12);
    EXPECT_EQ(Items(list), (std::vector<void*>{P(10), P(11), P(12)}));
    EXPECT_EQ(list.GetSlotIndex(slot), 1);
    EXPECT_EQ(list.GetSlotIndex(nullptr), -1);
    EXPECT_EQ(list.FindSlot(last), list.GetTailPosition());
    EXPECT_EQ(list.FindSlot(last, list.GetTailPosition()), nullptr);
    EXPECT_EQ(list.FindIndex(2u), list.GetTailPosition());
    EXPECT_EQ(list.FindIndex(3u), nullptr);
    EXPECT_EQ(list.Find(P(11)), list.FindIndex(1u));
    for (int i = 0; i < 10; ++i)
        list.AddTail(P(i)); // several blocks
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(KTSimplePtrList, ImpossibleBlockSizeFailsToAllocate) {
    // Construction only records the block size. The memory is requested at the first insertion,
    // and when that fails the list must still count as empty.
    KTSimplePtrList list(357913942);
    EXPECT_THROW(list.AddTail(P(1)), std::bad_alloc);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(KTObList, HoldsObjectsWithoutOwningThem) {
    // These objects live on the stack, so a list that deleted its elements would corrupt memory
    // when the inner scope ends.
    KTObject a, b;
    {
        KTObList list;
        list.AddTail(&a);
        list.AddTail(&b);
        EXPECT_EQ(list.GetIndex(&b), 1);
        EXPECT_EQ(list.GetHead(), &a);
    }
    EXPECT_TRUE(a.IsKindOf(KT_RUNTIME_CLASS(KTObject))); // still alive
}

TEST(KTStringList, CopiesFindAndSorted) {
    KTStringList list;
    KTString text("a");
    list.AddTail(text);
    text.SetAt(0, 'z'); // the list holds its own value
    list.AddTail("c");
    EXPECT_EQ(Texts(list), "a,c,");

    EXPECT_NE(list.AddSorted("b"), nullptr);
    EXPECT_EQ(Texts(list), "a,b,c,");
    // A duplicate is refused with null and the list stays as it was. The order is case-sensitive
    // by character code, so "B" (0x42) goes before "a" (0x61).
    EXPECT_EQ(list.AddSorted("a"), nullptr);
    EXPECT_EQ(list.GetCount(), 3);
    KTPosition upper = list.AddSorted("B");
    EXPECT_EQ(upper, list.GetHeadPosition());
    KTPosition last = list.AddSorted("d");
    EXPECT_EQ(last, list.GetTailPosition());
    EXPECT_EQ(Texts(list), "B,a,b,c,d,");

    EXPECT_EQ(list.Find("c"), list.FindIndex(3));
    EXPECT_EQ(list.Find("C"), nullptr);
    EXPECT_EQ(list.RemoveHead(), "B");

    list.UnlinkAll();
    // The reused node must show only the new text, with nothing left of the string it held before.
    list.AddTail("again");
    EXPECT_EQ(Texts(list), "again,");
}
