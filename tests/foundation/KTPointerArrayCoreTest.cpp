/*
 * Runs one set of tests over two array classes, one holding plain pointers and one holding object
 * pointers, to keep their behaviour the same. Small numbers are turned into fake pointers and back
 * again, so contents can be compared as lists of integers. Most tests fill an array, make one
 * change and compare contents, and often capacity too, since when a block is kept, grown or freed
 * is part of what is fixed here. Two further tests cover just the object array's handling of
 * ownership and the class records of both types.
 */
#include "foundation/KTObArray.h"
#include "foundation/KTPtrArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Distinct fake element values; never dereferenced.
template <class Array> typename Array::ElementType P(uintptr_t i) {
    // Number 0 gives a null pointer and 3 gives address 48. Contents divides by 16 again, so empty
    // slots read back as 0.
    return reinterpret_cast<typename Array::ElementType>(i * 16);
}

template <class Array> std::vector<uintptr_t> Contents(const Array& a) {
    std::vector<uintptr_t> out;
    for (int i = 0; i < a.GetSize(); ++i)
        out.push_back(reinterpret_cast<uintptr_t>(a[i]) / 16);
    return out;
}

// Adds one element at a time, so the capacity may end up larger than the number of values. Tests
// that depend on it read it afterwards.
template <class Array> void Fill(Array& a, std::initializer_list<uintptr_t> values) {
    a.RemoveAll();
    for (uintptr_t v : values)
        a.Add(P<Array>(v));
}

template <class Array> class PointerArrayTest : public ::testing::Test {};
using ArrayTypes = ::testing::Types<KTPtrArray, KTObArray>;
TYPED_TEST_SUITE(PointerArrayTest, ArrayTypes);

TYPED_TEST(PointerArrayTest, SetSizeAllocatesExactlyThenNullsEveryNewSlot) {
    TypeParam a;
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetMaxSize(), 0);
    EXPECT_EQ(a.GetData(), nullptr);

    // The first allocation has no spare room, whatever the growth step; KTPtrArray's default step
    // of 16 does not show here.
    a.SetSize(3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetMaxSize(), 3);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 0, 0}));

    // Shrinking keeps the block; growing again within it must not bring back the old values.
    Fill(a, {1, 2, 3});
    int capacity = a.GetMaxSize();
    a.SetSize(1);
    EXPECT_EQ(a.GetMaxSize(), capacity);
    // The block still has room, so no allocation takes place. Slots 1 and 2 must be nulled
    // explicitly or the old 2 and 3 would reappear.
    a.SetSize(3);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 0, 0}));

    // Size 0 frees the block; the next allocation is exact again.
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetMaxSize(), 0);
    a.SetSize(3);
    EXPECT_EQ(a.GetMaxSize(), 3);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 0, 0}));
}

TYPED_TEST(PointerArrayTest, GrowsByTheStoredStepOrTheAutomaticOne) {
    struct Case {
        int growBy, size, expectedCapacity;
    };
    // Automatic step: size / 8 clamped to 4 ... 1024.
    const Case cases[] = {{0, 100, 112}, {0, 10, 14}, {0, 16000, 17024}, {0, 0, 1}, {16, 1, 17}, {3, 20, 23}};
    // With step 0 and size 100 the step is 100 / 8 = 12, giving 112. Size 10 would give 1, raised
    // to 4, so 14; size 16000 would give 2000, cut to 1024, so 17024. Size 0 has no block yet and
    // gets exactly 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grow-by " << c.growBy << ", size " << c.size);
        TypeParam a;
        // Passing the step explicitly also replaces KTPtrArray's default, so both types give the
        // same capacities. The array is now full, and the next Add has to grow it.
        a.SetSize(c.size, c.growBy);
        for (int i = 0; i < c.size; ++i)
            a[i] = P<TypeParam>(i + 1);
        a.Add(P<TypeParam>(c.size + 1));
        EXPECT_EQ(a.GetMaxSize(), c.expectedCapacity);
        ASSERT_EQ(a.GetSize(), c.size + 1);
        for (int i = 0; i <= c.size; ++i)
            ASSERT_EQ(a[i], P<TypeParam>(i + 1));
    }

    // A request beyond one step takes exactly the new size; -1 keeps the step.
    TypeParam a;
    a.SetSize(1, 5);
    // One step from capacity 1 reaches only 6, so the request for 50 is met exactly. From there 51
    // needs one more step, giving 55.
    a.SetSize(50, -1);
    EXPECT_EQ(a.GetMaxSize(), 50);
    EXPECT_EQ(a.GetGrowBy(), 5);
    a.SetSize(51);
    EXPECT_EQ(a.GetMaxSize(), 55);
}

TYPED_TEST(PointerArrayTest, SetAtGrowAndInsertAtPastTheEndLeaveNullGaps) {
    TypeParam a;
    // Writing to index 7 of an empty array makes the size 8; the seven slots before it are null.
    a.SetAtGrow(7, P<TypeParam>(9));
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 0, 0, 0, 0, 0, 0, 9}));

    Fill(a, {1, 2, 3});
    // Inserting two values at 5 in an array of three gives size 5 + 2 = 7, with nulls at 3 and 4.
    a.InsertAt(5, P<TypeParam>(7), 2);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 2, 3, 0, 0, 7, 7}));
}

TYPED_TEST(PointerArrayTest, InsertAtOpensSlotsAtTheIndex) {
    struct Case {
        int index, count;
        std::vector<uintptr_t> expected;
    };
    // The first case moves elements by less than their number, so source and target overlap. The
    // third moves one element by three slots, and the last inserts at the end, where nothing
    // moves.
    const Case cases[] = {
        {0, 2, {7, 7, 1, 2, 3}},
        {1, 1, {1, 7, 2, 3}},
        {2, 3, {1, 2, 7, 7, 7, 3}},
        {3, 1, {1, 2, 3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", count " << c.count);
        TypeParam a;
        Fill(a, {1, 2, 3});
        a.InsertAt(c.index, P<TypeParam>(7), c.count);
        EXPECT_EQ(Contents(a), c.expected);
    }
}

TYPED_TEST(PointerArrayTest, InsertAtAnotherArrayKeepsItsOrder) {
    TypeParam a, b, empty;
    Fill(a, {1, 2, 3});
    Fill(b, {8, 9});
    a.InsertAt(1, b);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 8, 9, 2, 3}));
    // The size is 5 and the index 7, so two null slots come before the inserted elements.
    a.InsertAt(7, b);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 8, 9, 2, 3, 0, 0, 8, 9}));

    Fill(a, {1, 2, 3});
    a.InsertAt(0, empty);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 2, 3}));

    // Inserting an array into itself inserts its contents as they were before.
    a.InsertAt(1, a);
    // Opening the gap moves the source elements as well. Reading them after the move without
    // allowing for that would give wrong values.
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 1, 2, 3, 2, 3}));
}

TYPED_TEST(PointerArrayTest, RemoveAtClosesTheGapAndKeepsTheBlock) {
    struct Case {
        int index, count;
        std::vector<uintptr_t> expected;
    };
    // Covers front, middle, end, everything and a count of 0, which changes nothing. Removing all
    // five still keeps the block, unlike SetSize(0).
    const Case cases[] = {
        {0, 1, {2, 3, 4, 5}}, {1, 3, {1, 5}}, {4, 1, {1, 2, 3, 4}}, {0, 5, {}}, {2, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", count " << c.count);
        TypeParam a;
        Fill(a, {1, 2, 3, 4, 5});
        int capacity = a.GetMaxSize();
        a.RemoveAt(c.index, c.count);
        EXPECT_EQ(Contents(a), c.expected);
        EXPECT_EQ(a.GetMaxSize(), capacity);
    }

    TypeParam a;
    Fill(a, {1, 2, 3, 4, 5});
    a.RemoveAt(4);
    a.FreeExtra();
    EXPECT_EQ(a.GetMaxSize(), 4);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 2, 3, 4}));
    a.RemoveAt(0, 4);
    // With no elements left, giving up spare room means freeing the block entirely.
    a.FreeExtra();
    EXPECT_EQ(a.GetMaxSize(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TYPED_TEST(PointerArrayTest, AppendAndCopy) {
    TypeParam a, b;
    Fill(a, {1, 2});
    Fill(b, {3, 4, 5});
    // Returns the index of the first added element, which is the old size.
    EXPECT_EQ(a.Append(b), 2);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    // The source grows during the call, so the number of elements to copy must be the size before
    // growing, here 5.
    EXPECT_EQ(a.Append(a), 5);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));

    // Copy takes the other's size, shrinking as well as growing.
    a.Copy(b);
    EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{3, 4, 5}));
    TypeParam empty;
    a.Copy(empty);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(b.GetSize(), 3);
}

// Counts destructions, to show that arrays never delete their elements.
struct Tracked : KTObject {
    // The counter must outlive the object, because the destructor writes to it.
    explicit Tracked(int* deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++*m_deaths; }
    int* m_deaths;
};

TEST(KTObArrayTest, NeverDeletesItsElements) {
    int deaths = 0;
    Tracked one(&deaths), two(&deaths);
    {
        // The inner scope makes the array's own destructor run before the count is checked, while
        // both elements still exist.
        KTObArray a;
        a.Add(&one);
        a.Add(&two);
        // The same pointer twice: removing one entry must not affect the object, which the array
        // still holds.
        a.Add(&one);
        a.RemoveAt(0);
        a.SetSize(1);
        a.FreeExtra();
        a.SetSize(0);
        a.Add(&two);
    }
    EXPECT_EQ(deaths, 0);
}

TEST(KTObArrayTest, RuntimeClassRecords) {
    KTObArray ob;
    KTPtrArray ptr;
    EXPECT_EQ(ob.GetRuntimeClass(), KT_RUNTIME_CLASS(KTObArray));
    EXPECT_EQ(ptr.GetRuntimeClass(), KT_RUNTIME_CLASS(KTPtrArray));
    EXPECT_TRUE(ob.IsKindOf(KT_RUNTIME_CLASS(KTObject)));
    EXPECT_FALSE(ob.IsKindOf(KT_RUNTIME_CLASS(KTPtrArray)));
    EXPECT_EQ(ob.GetGrowBy(), 0);
    EXPECT_EQ(ptr.GetGrowBy(), 16);

    const KTRuntimeClass* obClass = KT_RUNTIME_CLASS(KTObArray);
    EXPECT_STREQ(obClass->m_className, "KTObArray");
    // Schema 0 still allows creation by name, while the plain pointer array has 0xFFFF and no way
    // to create an instance.
    EXPECT_EQ(obClass->m_schema, 0u);
    EXPECT_EQ(FindRuntimeClass("KTObArray"), obClass);
    KTObject* created = obClass->CreateObject();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRuntimeClass(), obClass);
    EXPECT_EQ(static_cast<KTObArray*>(created)->GetSize(), 0);
    delete created;

    const KTRuntimeClass* ptrClass = KT_RUNTIME_CLASS(KTPtrArray);
    EXPECT_STREQ(ptrClass->m_className, "KTPtrArray");
    EXPECT_EQ(ptrClass->m_schema, 0xFFFFu);
    EXPECT_EQ(ptrClass->CreateObject(), nullptr);
}

} // namespace
