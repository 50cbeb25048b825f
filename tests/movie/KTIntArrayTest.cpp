/*
 * Checks the integer array's growth arithmetic and editing calls against exact results, then
 * assignment between scan lines of different widths. Capacities are compared as numbers, so a
 * changed growth rule shows up here even when the contents stay right. Contents are read back
 * through a plain vector, which compares length and elements at once. Several steps reuse the
 * array left by the step before, so their order matters.
 */
#include "movie/KTIntArray.h"

#include "movie/CScanLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Values(const KTIntArray& a) {
    return std::vector<int32_t>(a.GetData(), a.GetData() + a.GetSize());
}

KTIntArray Make(std::initializer_list<int32_t> values) {
    KTIntArray a;
    for (int32_t v : values)
        a.Add(v);
    return a;
}

} // namespace

TEST(KTIntArray, GrowthFollowsTheGrowBy) {
    KTIntArray a;
    a.SetSize(10);
    EXPECT_EQ(a.GetCapacity(), 10);
    // No grow-by was given, so outgrowing 10 adds a step of 64: 10 + 64 = 74.
    a.SetSize(11);
    EXPECT_EQ(a.GetCapacity(), 74);

    KTIntArray b;
    // A grow-by of 0 makes the step depend on the size, and the later SetSize without one keeps
    // that setting.
    b.SetSize(100, 0);
    b.SetSize(101);
    EXPECT_EQ(b.GetCapacity(), 112); // 100 / 8 = 12
    KTIntArray c;
    c.SetSize(8, 0);
    c.SetSize(9);
    EXPECT_EQ(c.GetCapacity(), 12); // at least 4
    c.SetSize(500);
    EXPECT_EQ(c.GetCapacity(), 500); // at least the new size
    c.FreeExtra();
    c.SetSize(3);
    c.FreeExtra();
    EXPECT_EQ(c.GetCapacity(), 3);
    c.SetSize(0);
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetCapacity(), 0);

    KTIntArray d;
    d.SetAtGrow(5, 9);
    EXPECT_EQ(d.GetSize(), 6);
    EXPECT_EQ(d[5], 9);
}

TEST(KTIntArray, InsertRemoveAppendCopy) {
    KTIntArray a = Make({1, 2, 3, 4});
    a.InsertAt(2, 7, 3);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 7, 7, 7, 3, 4}));
    a.RemoveAt(1, 4);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 3, 4}));
    a.InsertAt(5, 8); // beyond the end: grows to index + count
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[5], 8);

    KTIntArray b = Make({1, 2});
    KTIntArray c = Make({5, 6, 7});
    b.InsertAt(1, c);
    EXPECT_EQ(Values(b), (std::vector<int32_t>{1, 5, 6, 7, 2}));
    b.InsertAt(0, b); // itself
    EXPECT_EQ(Values(b), (std::vector<int32_t>{1, 5, 6, 7, 2, 1, 5, 6, 7, 2}));
    // Append returns the old size, which is the index of the first added element.
    EXPECT_EQ(c.Append(c), 3);
    EXPECT_EQ(Values(c), (std::vector<int32_t>{5, 6, 7, 5, 6, 7}));
    KTIntArray d;
    d.Copy(c);
    c[0] = 0;
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d.GetSize(), 6);
}

TEST(CScanLine, AssignmentCopiesTheSmallerWidth) {
    CScanLine wide(100), narrow(50);
    wide.Clear();
    narrow.Clear();
    for (uint32_t i = 0; i < 100; ++i) {
        wide.GetValues()[i] = int32_t(i + 1);
        wide.GetColors()[i].SetRGB(float(i) / 100.0f, 0, 0);
    }
    narrow = wide;
    EXPECT_EQ(narrow.GetValues()[49], 50);
    EXPECT_FLOAT_EQ(narrow.GetColors()[49].m_red, 0.49f);

    CScanLine wider(120);
    wider.Clear();
    wider = narrow;
    EXPECT_EQ(wider.GetValues()[49], 50);
    EXPECT_EQ(wider.GetValues()[50], 0);
    // This zero does not come from Clear, which leaves colours alone.
    EXPECT_EQ(wider.GetColors()[50].m_red, 0.0f);
    wider.Clear();
    EXPECT_EQ(wider.GetValues()[0], 0);
    EXPECT_FLOAT_EQ(wider.GetColors()[10].m_red, 0.10f); // colours untouched by Clear
}
