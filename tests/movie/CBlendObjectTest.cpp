/*
 * Checks the ordered lists of blend stops: sorted insertion, lookup by position, reordering, and
 * who owns the stops when a list is copied or edited. The lists hold pointers, so many checks
 * compare object identity as well as positions, which tells apart two stops at the same place.
 * Stops are created on the heap and handed to a list that frees them, except where a test takes
 * one back out.
 */
#include "movie/CBlendObject.h"

#include "movie/CColor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> Positions(const CBlendObjectList& list) {
    std::vector<float> out;
    // GetNext returns the current entry and moves pos on, so the loop ends when pos turns null and
    // an empty list gives an empty vector.
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        out.push_back(static_cast<const CBlendObject*>(list.GetNext(pos))->m_position);
    return out;
}

// A list owning blend objects at the given positions, in that order.
struct Stops {
    CBlendObjectList list;
    // AddTail keeps the given order without sorting, so tests can start from an unsorted list.
    explicit Stops(std::initializer_list<float> positions) {
        for (float p : positions)
            list.AddTail(new CBlendObject(p));
    }
    // The list is emptied explicitly here, deleting the stops created above.
    ~Stops() { list.DeleteAll(); }
    CBlendObject* At(int i) { return static_cast<CBlendObject*>(list.GetAt(list.FindIndex(i))); }
};

} // namespace

TEST(CBlendObjectList, InsertSortedKeepsInsertionOrderOfEqualPositions) {
    CBlendListObject owner;
    CColor* first = new CColor(1, 0, 0);
    CColor* second = new CColor(0, 1, 0);
    first->m_position = second->m_position = 0.5f;
    owner.InsertSorted(first);
    owner.InsertSorted(new CBlendObject(0.2f));
    // An equal position goes in behind the stops already there, so second must follow first.
    owner.InsertSorted(second);
    owner.InsertSorted(new CBlendObject(0.9f));
    EXPECT_EQ(Positions(owner.GetStops()), (std::vector<float>{0.2f, 0.5f, 0.5f, 0.9f}));
    const CBlendObjectList& list = owner.GetStops();
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), first);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), second);
}

TEST(CBlendObjectList, FindAtAndFindBracket) {
    Stops s{0.2f, 0.5f, 0.9f};
    // Next is the first stop at or after the position and previous the last at or before it. On a
    // stop both are that stop, as at 0.5; outside the range both become the end stop, as at 0.1
    // and 0.95.
    struct Case {
        float at;
        int next, previous;
    } cases[] = {{0.1f, 0, 0}, {0.2f, 0, 0}, {0.3f, 1, 0}, {0.5f, 1, 1},
                 {0.6f, 2, 1}, {0.9f, 2, 2}, {0.95f, 2, 2}};
    for (const Case& k : cases) {
        CBlendObject *next = nullptr, *previous = nullptr;
        s.list.FindBracket(k.at, next, previous);
        EXPECT_EQ(next, s.At(k.next)) << k.at;
        EXPECT_EQ(previous, s.At(k.previous)) << k.at;
    }
    // Both start out non-null, so the check proves that an empty list really sets them to null.
    CBlendObject *next = s.At(0), *previous = s.At(0);
    CBlendObjectList empty;
    empty.FindBracket(0.5f, next, previous);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(previous, nullptr);

    // A stop matches within about 0.001: 0.5009 is 0.0009 away and is found, while 0.502 is 0.002
    // away and is not.
    Stops near{0.5009f, 0.502f};
    EXPECT_EQ(near.list.FindAt(0.5f), near.At(0));
    Stops far{0.502f};
    EXPECT_EQ(far.list.FindAt(0.5f), nullptr);
    Stops edge{0.501f}; // 0.00099999 away in floats
    EXPECT_EQ(edge.list.FindAt(0.5f), edge.At(0));
}

TEST(CBlendObjectList, BubblePassesAndSorting) {
    Stops forward{3, 2, 1};
    // 3 is swapped past 2 and then past 1, giving 2, 1, 3; the other two are still out of order.
    forward.list.BubbleForward(); // one pass, not a sort
    EXPECT_EQ(Positions(forward.list), (std::vector<float>{2, 1, 3}));

    Stops moved{0.1f, 0.8f, 0.3f, 0.5f, 0.9f}; // the stop at 0.8 was dragged up from 0.2
    // One pass is enough when a single stop is too far forward: 0.8 passes 0.3 and 0.5 and halts
    // before 0.9.
    moved.list.BubbleForward();
    EXPECT_EQ(Positions(moved.list), (std::vector<float>{0.1f, 0.3f, 0.5f, 0.8f, 0.9f}));

    Stops backward{0.1f, 0.3f, 0.5f, 0.2f, 0.9f};
    // The mirror case, walking from the tail: 0.2 passes 0.5 and 0.3 and halts behind 0.1.
    backward.list.BubbleBackward();
    EXPECT_EQ(Positions(backward.list), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f, 0.9f}));

    Stops shuffled{0.5f, 0.1f, 0.5f, 0.0f};
    CBlendObject* firstHalf = shuffled.At(0);
    shuffled.list.SortByPosition();
    EXPECT_EQ(Positions(shuffled.list), (std::vector<float>{0.0f, 0.1f, 0.5f, 0.5f}));
    // The sort is stable: of the two stops at 0.5, the one that came first stays first.
    EXPECT_EQ(shuffled.At(2), firstHalf);

    CBlendObject* last = shuffled.At(3);
    // Moving returns the entry's new position, which is the one to use afterwards. The same object
    // goes to the head and then back to the tail, and the count stays 4.
    KTPosition head = shuffled.list.MoveToHead(shuffled.list.FindIndex(3));
    EXPECT_EQ(shuffled.list.GetAt(head), last);
    EXPECT_EQ(shuffled.list.GetHeadPosition(), head);
    KTPosition tail = shuffled.list.MoveToTail(shuffled.list.GetHeadPosition());
    EXPECT_EQ(shuffled.list.GetTailPosition(), tail);
    EXPECT_EQ(shuffled.list.GetAt(tail), last);
    EXPECT_EQ(shuffled.list.GetCount(), 4);
}

TEST(CBlendListObject, CopiesOwnIndependentStops) {
    CBlendListObject source;
    source.m_position = 0.25f;
    source.AddStop(new CColor(1, 0, 0));
    CColor* blue = new CColor(0, 0, 1);
    blue->m_position = 1.0f;
    source.AddStop(blue);

    CBlendListObject copy(source);
    ASSERT_EQ(copy.GetStopCount(), 2);
    EXPECT_EQ(copy.m_position, 0.25f);
    CColor* copied = static_cast<CColor*>(copy.GetStops().GetTail());
    EXPECT_NE(copied, blue);
    // The copy keeps each stop's real class, so a colour does not shrink to a plain blend object.
    EXPECT_EQ(copied->GetRuntimeClass(), KT_RUNTIME_CLASS(CColor));
    copied->m_blue = 0.5f;
    EXPECT_EQ(blue->m_blue, 1.0f);

    CBlendListObject assigned;
    assigned.AddStop(new CColor(0, 1, 0));
    // Assignment replaces the stop already held: the count is 2, not 3.
    assigned = source;
    EXPECT_EQ(assigned.GetStopCount(), 2);
    // Self-assignment must not free the stops it is about to copy.
    assigned = assigned;
    EXPECT_EQ(assigned.GetStopCount(), 2);

    std::unique_ptr<CBlendObject> clone(source.Clone());
    EXPECT_EQ(static_cast<CBlendListObject&>(*clone).GetStopCount(), 2);

    // Stop edits.
    CBlendObject stray(0.5f);
    // A stop that is not in the list is refused by all three calls. This one lives on the stack,
    // so DeleteStop must not free it.
    EXPECT_FALSE(source.RemoveStop(&stray));
    EXPECT_FALSE(source.ResortStop(&stray));
    EXPECT_FALSE(source.DeleteStop(&stray));
    // Writing the position does not move the stop; ResortStop puts it in its new place, here the
    // head.
    blue->m_position = -0.5f;
    EXPECT_TRUE(source.ResortStop(blue));
    EXPECT_EQ(source.GetStops().GetHead(), blue);
    // RemoveStop hands the stop back to the caller, so the test deletes blue itself at the end;
    // DeleteStop frees the stop it takes out.
    EXPECT_TRUE(source.RemoveStop(blue));
    EXPECT_EQ(source.GetStopCount(), 1);
    EXPECT_TRUE(source.DeleteStop(static_cast<CBlendObject*>(source.GetStops().GetHead())));
    EXPECT_EQ(source.GetStopCount(), 0);
    delete blue;
}
