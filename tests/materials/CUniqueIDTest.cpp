/*
 * Checks the identifiers made by CUniqueID: a 16-byte installation prefix followed by a 64-bit
 * counter held in two 32-bit words. Each new object takes the next counter value from state shared
 * by the whole process, which is seeded from the clock. The tests set that shared counter and
 * prefix directly, so the order of calls within each test matters.
 */
#include "materials/CUniqueID.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

uint64_t Counter(const CUniqueID& id) {
    return (uint64_t(id.counterHigh) << 32) | id.counterLow;
}

// Repeats the seed calculation on its own. Nanoseconds / 100 gives 100 ns ticks since 1970, and
// the constant adds the seconds from 1601 to 1970 at 10000000 ticks a second.
uint64_t ClockTicks() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return uint64_t(ns / 100) + 11644473600ull * 10000000ull;
}

} // namespace

TEST(CUniqueID, CountsUpFromTheClockAndReseedsInsteadOfCarrying) {
    CUniqueID first;
    CUniqueID second;
    EXPECT_EQ(second.counterLow, first.counterLow + 1);
    EXPECT_EQ(second.counterHigh, first.counterHigh);
    EXPECT_FALSE(first == second);

    // Seeding takes the clock in 100 ns steps since 1601.
    const uint64_t before = ClockTicks();
    CUniqueID::SeedCounter();
    CUniqueID seeded;
    const uint64_t after = ClockTicks();
    // The seed lies between the two clock readings and the constructor adds one before use, hence
    // + 1 on both bounds.
    EXPECT_GE(Counter(seeded), before + 1);
    EXPECT_LE(Counter(seeded), after + 1);

    // A low word of all ones re-seeds from the clock instead of carrying into the high word.
    CUniqueID::SetCounter(0xFFFFFFFEu, 7);
    CUniqueID last;
    EXPECT_EQ(last.counterLow, 0xFFFFFFFFu);
    EXPECT_EQ(last.counterHigh, 7u);
    const uint64_t start = ClockTicks();
    CUniqueID reseeded;
    EXPECT_GE(Counter(reseeded), start);
}

TEST(CUniqueID, EqualityCoversPrefixAndBothWords) {
    CUniqueID a, b;
    a.Clear();
    b.Clear();
    EXPECT_TRUE(CUniqueID::IsEqual(a, b));
    // Changing the last byte shows that the comparison covers the whole prefix.
    b.prefix[15] = 1;
    EXPECT_FALSE(CUniqueID::IsEqual(a, b));
    b = a;
    b.counterHigh = 1;
    EXPECT_FALSE(a == b);

    // Identifiers made before the prefix is set never equal later ones with the same counter.
    CUniqueID early;
    uint8_t prefix[16];
    for (int i = 0; i < 16; ++i)
        prefix[i] = uint8_t(i + 1);
    CUniqueID::SetInstallationPrefix(prefix);
    CUniqueID late;
    EXPECT_EQ(std::memcmp(late.prefix, prefix, 16), 0);
    // With the counters made equal, only the prefix can tell the two identifiers apart.
    late.counterLow = early.counterLow;
    late.counterHigh = early.counterHigh;
    EXPECT_FALSE(early == late);
    const uint8_t zero[16] = {};
    // The prefix is shared by the process, so the test's own value is replaced before later tests
    // create identifiers.
    CUniqueID::SetInstallationPrefix(zero);
}

TEST(CUniqueID, RecordRoundTripAndBadRecords) {
    CUniqueID id;
    for (int i = 0; i < 16; ++i)
        id.prefix[i] = uint8_t(0xA0 + i);
    id.counterLow = 0x01020304;
    id.counterHigh = 0x0A0B0C0D;
    Bytes stored = Store([&](KTArchive& ar) { id.Serialize(ar); });
    ByteWriter expected;
    // The layout is version, prefix, low word, high word: 4 + 16 + 4 + 4 = 28 bytes.
    expected.U32(1).Raw(id.prefix, 16).U32(0x01020304).U32(0x0A0B0C0D);
    EXPECT_EQ(stored, expected.bytes());

    CUniqueID back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_TRUE(back == id);

    CUniqueID kept = back;
    EXPECT_EQ(Load(ByteWriter().U32(2).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::badSchema);
    // A record cut inside the prefix changes nothing.
    EXPECT_EQ(Load(ByteWriter().U32(1).U32(7).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::endOfFile);
    // Holds after both failures, so reading must not write a partly read prefix into the object.
    EXPECT_TRUE(back == kept);
}
