/*
 * Checks the small containers the renderer keeps its data in: a three-vertex ring, a sorted stop
 * list, pointer lists and a growing record array. The tests share no state; they compare order,
 * counts and capacity with values worked out by hand. The pointer lists hold bare addresses, while
 * the stop list owns what is put into it. In the array test the steps build on one another, so a
 * changed size or insert shifts the numbers expected further down.
 */
#include "render/KTGradientList.h"
#include "render/KTPolygonIndex.h"
#include "render/KTPolygonList.h"
#include "render/KTTraceSegmentList.h"
#include "render/MaterialRecord.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PolmoListsTest, PolygonIndexHoldsThreeVerticesInARing) {
    KTPolygonIndex ring;
    EXPECT_EQ(ring.PreviousVertex(0), -1);
    ring.AddVertex(10, 0xFF0000FFu);
    ring.AddVertex(11, 4, 0x00FF00FFu);
    ring.AddVertex(12, 0x0000FFFFu);
    ring.AddVertex(13, 7, 0x12345678u); // a fourth is ignored
    ASSERT_EQ(ring.GetCount(), 3);
    EXPECT_EQ(ring.m_vertices[2], 12);
    EXPECT_EQ(ring.m_normals[0], -1);
    EXPECT_EQ(ring.m_normals[1], 4);
    EXPECT_EQ(ring.m_colours[2], 0x0000FFFFu);
    // Neighbours wrap round: before position 0 comes slot 2 (12), after position 2 comes slot 0
    // (10). Positions outside 0 to 2 give -1 instead of wrapping.
    struct Case {
        int position, previous, next;
    } cases[] = {{0, 12, 11}, {1, 10, 12}, {2, 11, 10}, {3, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ring.PreviousVertex(c.position), c.previous) << c.position;
        EXPECT_EQ(ring.NextVertex(c.position), c.next) << c.position;
    }
}

TEST(PolmoListsTest, GradientStopsStayInAscendingOrder) {
    KTGradientList list;
    std::vector<KTGradientStop*> stops;
    // With ringPosition as the insertion number, the list grows as 0; 1 0; 1 0 2; 1 0 3 2; 1 4 0 3
    // 2.
    for (float m : {5.0f, 2.0f, 9.0f, 5.0f, 2.0f}) {
        auto* s = new KTGradientStop;
        s->ringPosition = int(stops.size());
        s->magnitude = m;
        stops.push_back(s);
        list.InsertSorted(s);
    }
    // An equal magnitude goes right after the first stop holding it.
    std::vector<int> order;
    for (KTPosition p = list.GetHeadPosition(); p;)
        order.push_back(static_cast<KTGradientStop*>(list.GetNext(p))->ringPosition);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 0, 3, 2}));
    // The list frees its stops (checked by the sanitiser build).
}

TEST(PolmoListsTest, PolygonAndTraceListsFindAddAndCopy) {
    // Made-up addresses: the lists may store and compare them, but following or freeing one would
    // crash.
    auto* a = reinterpret_cast<KTPolygon*>(0x1000);
    auto* b = reinterpret_cast<KTPolygon*>(0x2000);
    KTPolygonList list;
    KTPosition pa = list.FindOrAdd(a);
    KTPosition pb = list.FindOrAdd(b);
    EXPECT_EQ(pb, list.GetTailPosition());
    EXPECT_EQ(list.FindOrAdd(a), pa);
    EXPECT_EQ(list.GetCount(), 2);
    KTPolygonList copy(100);
    // The element already there must go, since CopyFrom replaces the contents: a count of 3 would
    // mean it appended.
    copy.AddTail(b);
    copy.CopyFrom(list);
    // Copying a list onto itself must not empty it first.
    copy.CopyFrom(copy);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.PolygonAt(copy.GetHeadPosition()), a);
    EXPECT_EQ(copy.GetRuntimeClass(), KT_RUNTIME_CLASS(KTPtrList));

    auto* s = reinterpret_cast<KTTraceSegment*>(0x3000);
    KTTraceSegmentList segments(4);
    KTPosition p = segments.AddTail(s);
    segments.AddTail(s);
    // Removal goes by position, so the second entry with the same pointer stays.
    segments.RemoveAt(p);
    KTTraceSegmentList other;
    other.CopyFrom(segments);
    EXPECT_EQ(other.GetCount(), 1);
    segments.RemoveAll();
    EXPECT_EQ(segments.GetCount(), 0);
}

TEST(PolmoListsTest, MaterialRecordsGrowInsertAndRemove) {
    MaterialRecordArray a;
    a.SetSize(2);
    EXPECT_EQ(a[1].shininess, 64.0f);
    EXPECT_EQ(a.GetCapacity(), 2);
    MaterialRecord r;
    r.diffuse = KTColorRGBA(0x11223344u);
    r.shininess = 3.0f;
    // Index 4 lies past the end, so elements 2 and 3 are filled with defaults and the capacity
    // becomes 2 + 64.
    a.SetAtGrow(4, r);
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a.GetCapacity(), 66); // capacity + grow-by
    EXPECT_EQ(a[3].shininess, 64.0f);
    // Shrinking keeps the capacity; growing back within it keeps the old elements.
    a.SetSize(3);
    a.SetSize(5);
    EXPECT_EQ(a[4].shininess, 3.0f);
    EXPECT_EQ(a.GetCapacity(), 66);
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 5);

    MaterialRecord m;
    m.shininess = 7.0f;
    a.InsertAt(1, m, 2); // [64, 7, 7, 64, 64, 64, 3]
    a.InsertAt(9, m);    // grows to 10 with two new elements before the copy
    std::vector<float> got;
    for (int i = 0; i < a.GetSize(); ++i)
        got.push_back(a[i].shininess);
    EXPECT_EQ(got, (std::vector<float>{64, 7, 7, 64, 64, 64, 3, 64, 64, 7}));
    a.RemoveAt(1, 4); // [64, 64, 3, 64, 64, 7]
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[2].shininess, 3.0f);
    MaterialRecordArray b;
    b.InsertAt(0, a);
    // Gives a[0], then the whole of a, then a[1] to a[5], which puts the 3 at 1 + 2 = 3 and at 7 +
    // 1 = 8.
    b.InsertAt(1, a);
    EXPECT_EQ(b.GetSize(), 12);
    EXPECT_EQ(b[3].shininess, 3.0f); // a inserted after b's first element
    EXPECT_EQ(b[8].shininess, 3.0f);
    b = b;
    a = b;
    EXPECT_EQ(a.GetSize(), 12);
    MaterialRecord out;
    a.GetAt(out, 11);
    EXPECT_EQ(out.shininess, 7.0f);
    // Size 0 releases the storage, unlike the shrink to 3 above.
    a.SetSize(0);
    EXPECT_EQ(a.GetCapacity(), 0);
}
