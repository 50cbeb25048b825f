/*
 * Checks the array template's growth, its clearing of skipped elements, and its archived form in
 * both directions. StoreArray and LoadArray wrap Serialize in the kalvotest helpers, so a test
 * deals only with plain byte vectors. LoadArray passes on an int, which the tests compare with 0
 * for a clean load or with an archive exception's cause.
 */
#include "foundation/KTArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ArchiveBytes.h"

namespace {

// A record whose constructor sets its last two words, as the mesh draw records do.
struct DrawRecord {
    int32_t a, b, c, d, e, f;
    int32_t g, h;
    DrawRecord() : g(0), h(0) {}
};

template <class Array> std::vector<uint8_t> StoreArray(Array& array) {
    return kalvotest::Store([&](KTArchive& ar) { array.Serialize(ar); });
}

template <class Array> int LoadArray(const std::vector<uint8_t>& bytes, Array& array) {
    return kalvotest::Load(bytes, [&](KTArchive& ar) { array.Serialize(ar); });
}

} // namespace

TEST(KTArrayTest, GrowthSteps) {
    KTArray<unsigned short, unsigned short> indices;
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(indices.Add((unsigned short)i), i);
    EXPECT_EQ(indices.GetMaxSize(), 128);
    EXPECT_EQ(indices.GetUpperBound(), 64);

    KTArray<int, int> automatic;
    automatic.SetSize(100, 0);
    automatic.SetSize(101);
    // 112 is 100 plus 100 / 8 in whole numbers, so the spare room follows the size already held,
    // not the single element asked for.
    EXPECT_EQ(automatic.GetMaxSize(), 112);

    KTArray<int, int> gap;
    gap.SetAtGrow(10, 5);
    ASSERT_EQ(gap.GetSize(), 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gap[i], 0);
    gap.RemoveAt(0, 10);
    EXPECT_EQ(gap.GetSize(), 1);
    EXPECT_EQ(gap[0], 5);
    gap.RemoveAll();
    EXPECT_EQ(gap.GetData(), nullptr);

    KTArray<DrawRecord, DrawRecord> records;
    DrawRecord r;
    r.a = r.b = r.c = r.d = r.e = r.f = r.g = r.h = 9;
    records.SetAtGrow(2, r);
    // The constructor leaves a to f unset, so a zero here can only come from the array clearing
    // the memory of skipped elements.
    EXPECT_EQ(records[0].a, 0);
    EXPECT_EQ(records[1].h, 0);
    EXPECT_EQ(records[2].h, 9);
}

TEST(KTArrayTest, ArchivesAsCountAndRawBlock) {
    KTArray<unsigned short, unsigned short> small;
    for (unsigned short v : {0x0102, 0x0304, 0xFFFF})
        small.Add(v);
    // The count takes two bytes, low byte first, and the elements follow without padding: 0x0102
    // is stored as 2, 1.
    EXPECT_EQ(StoreArray(small), (std::vector<uint8_t>{3, 0, 2, 1, 4, 3, 0xFF, 0xFF}));

    // Large enough for the count's escape and for several read pieces.
    KTArray<int, int> big;
    big.SetSize(100000);
    for (int i = 0; i < big.GetSize(); ++i)
        big[i] = i * 3 - 7;
    std::vector<uint8_t> bytes = StoreArray(big);
    // 100000 does not fit a two-byte count, so 0xFFFF comes first and a four-byte count follows:
    // 0x000186A0 as A0 86 01 00.
    ASSERT_EQ(bytes.size(), 6u + 400000u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xA0, 0x86, 0x01, 0x00}));
    KTArray<int, int> back;
    // Loading must replace an earlier size, not add to it.
    back.SetSize(7);
    EXPECT_EQ(LoadArray(bytes, back), 0);
    ASSERT_EQ(back.GetSize(), 100000);
    for (int i = 0; i < back.GetSize(); ++i)
        ASSERT_EQ(back[i], i * 3 - 7) << i;

    KTArray<int, int> empty;
    EXPECT_EQ(LoadArray({0, 0}, back), 0);
    EXPECT_EQ(back.GetSize(), 0);
}

// A count that the data cannot fill ends in cause 3, without allocating for the whole count.
TEST(KTArrayTest, ShortDataRaisesEndOfFile) {
    // The first stream promises three ints and holds five bytes; the others claim 0x7FFFFFFF and
    // 0xFFFFFFFF elements, the last being -1 as a signed int.
    const std::vector<std::vector<uint8_t>> streams = {
        {3, 0, 1, 0, 0, 0, 2},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const auto& bytes : streams) {
        KTArray<int, int> array;
        EXPECT_EQ(LoadArray(bytes, array), KTArchiveException::endOfFile);
        EXPECT_LE(array.GetMaxSize(), 1 << 16);
    }
}
