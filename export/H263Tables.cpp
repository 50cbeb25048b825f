/*
 * Turns the H.263 code words, written below as strings of bits, into constant tables at compile
 * time and hands them out by reference through the small functions at the end. Bits parses each
 * word into a value and a length, and TcoefLookup spreads the sparse TCOEF list over a dense
 * array, so a lookup is one index calculation and no search. An index outside a table, or an event
 * without a code, gives an entry with bits 0, which tells the caller that there is nothing to
 * write; CBPY masks its argument instead. Nothing here changes at run time.
 */
#include "export/H263Tables.h"

#include <array>
#include <cstddef>

namespace {

// A code word written as its bits, spaces allowed.
constexpr H263Code Bits(const char* text) {
    H263Code c;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == ' ')
            continue;
        // Each digit moves the earlier ones up, so the first one in the text ends as the highest
        // bit. Leading zeros show up in the length alone: "0001 01" gives code 5 with 6 bits,
        // "0000 101" gives code 5 with 7, and only bits tells the two apart.
        c.code = c.code << 1 | uint32_t(*p == '1');
        ++c.bits;
    }
    return c;
}

// MCBPC for I-pictures: type 3 with CBPC 00, 01, 10, 11, then type 4.
constexpr H263Code kIntraMCBPC[8] = {
    Bits("1"),    Bits("001"),     Bits("010"),     Bits("011"),
    Bits("0001"), Bits("0000 01"), Bits("0000 10"), Bits("0000 11"),
};

// MCBPC for P-pictures: types 0..4, each with CBPC 00, 01, 10, 11.
constexpr H263Code kInterMCBPC[5][4] = {
    {Bits("1"), Bits("0011"), Bits("0010"), Bits("0001 01")},
    {Bits("011"), Bits("0000 111"), Bits("0000 110"), Bits("0000 0010 1")},
    {Bits("010"), Bits("0000 101"), Bits("0000 100"), Bits("0000 0101")},
    {Bits("0001 1"), Bits("0000 0100"), Bits("0000 0011"), Bits("0000 011")},
    {Bits("0001 00"), Bits("0000 0010 0"), Bits("0000 0001 1"), Bits("0000 0001 0")},
};

// CBPY, intra meaning, patterns 0000 .. 1111.
constexpr H263Code kCBPY[16] = {
    Bits("0011"),    Bits("0010 1"), Bits("0010 0"), Bits("1001"),    Bits("0001 1"), Bits("0111"),
    Bits("0000 10"), Bits("1011"),   Bits("0001 0"), Bits("0000 11"), Bits("0101"),   Bits("1010"),
    Bits("0100"),    Bits("1000"),   Bits("0110"),   Bits("11"),
};

// MVD magnitudes 0, 0.5, 1, ... 16 pixels (the last bit of each code word in the recommendation's
// table is the sign and is left off here).
constexpr H263Code kMVD[33] = {
    Bits("1"),
    Bits("01"),
    Bits("001"),
    Bits("0001"),
    Bits("0000 11"),
    Bits("0000 101"),
    Bits("0000 100"),
    Bits("0000 011"),
    Bits("0000 0101 1"),
    Bits("0000 0101 0"),
    Bits("0000 0100 1"),
    Bits("0000 0100 01"),
    Bits("0000 0100 00"),
    Bits("0000 0011 11"),
    Bits("0000 0011 10"),
    Bits("0000 0011 01"),
    Bits("0000 0011 00"),
    Bits("0000 0010 11"),
    Bits("0000 0010 10"),
    Bits("0000 0010 01"),
    Bits("0000 0010 00"),
    Bits("0000 0001 11"),
    Bits("0000 0001 10"),
    Bits("0000 0001 01"),
    Bits("0000 0001 00"),
    Bits("0000 0000 111"),
    Bits("0000 0000 110"),
    Bits("0000 0000 101"),
    Bits("0000 0000 100"),
    Bits("0000 0000 011"),
    Bits("0000 0000 010"),
    Bits("0000 0000 0011"),
    Bits("0000 0000 0010"),
};

// One coefficient event: last is 1 when no further non-zero coefficient follows in the block, run
// counts the zeros skipped before this one, and level is its magnitude without the sign.
struct TcoefEntry {
    int last, run, level;
    H263Code code;
};

// TCOEF: LAST, RUN, |LEVEL| and the code word before the sign bit.
constexpr TcoefEntry kTCOEF[102] = {
    {0, 0, 1, Bits("10")},
    {0, 0, 2, Bits("1111")},
    {0, 0, 3, Bits("0101 01")},
    {0, 0, 4, Bits("0010 111")},
    {0, 0, 5, Bits("0001 1111")},
    {0, 0, 6, Bits("0001 0010 1")},
    {0, 0, 7, Bits("0001 0010 0")},
    {0, 0, 8, Bits("0000 1000 01")},
    {0, 0, 9, Bits("0000 1000 00")},
    {0, 0, 10, Bits("0000 0000 111")},
    {0, 0, 11, Bits("0000 0000 110")},
    {0, 0, 12, Bits("0000 0100 000")},
    {0, 1, 1, Bits("110")},
    {0, 1, 2, Bits("0101 00")},
    {0, 1, 3, Bits("0001 1110")},
    {0, 1, 4, Bits("0000 0011 11")},
    {0, 1, 5, Bits("0000 0100 001")},
    {0, 1, 6, Bits("0000 0101 0000")},
    {0, 2, 1, Bits("1110")},
    {0, 2, 2, Bits("0001 1101")},
    {0, 2, 3, Bits("0000 0011 10")},
    {0, 2, 4, Bits("0000 0101 0001")},
    {0, 3, 1, Bits("0110 1")},
    {0, 3, 2, Bits("0001 0001 1")},
    {0, 3, 3, Bits("0000 0011 01")},
    {0, 4, 1, Bits("0110 0")},
    {0, 4, 2, Bits("0001 0001 0")},
    {0, 4, 3, Bits("0000 0101 0010")},
    {0, 5, 1, Bits("0101 1")},
    {0, 5, 2, Bits("0000 0011 00")},
    {0, 5, 3, Bits("0000 0101 0011")},
    {0, 6, 1, Bits("0100 11")},
    {0, 6, 2, Bits("0000 0010 11")},
    {0, 6, 3, Bits("0000 0101 0100")},
    {0, 7, 1, Bits("0100 10")},
    {0, 7, 2, Bits("0000 0010 10")},
    {0, 8, 1, Bits("0100 01")},
    {0, 8, 2, Bits("0000 0010 01")},
    {0, 9, 1, Bits("0100 00")},
    {0, 9, 2, Bits("0000 0010 00")},
    {0, 10, 1, Bits("0010 110")},
    {0, 10, 2, Bits("0000 0101 0101")},
    {0, 11, 1, Bits("0010 101")},
    {0, 12, 1, Bits("0010 100")},
    {0, 13, 1, Bits("0001 1100")},
    {0, 14, 1, Bits("0001 1011")},
    {0, 15, 1, Bits("0001 0000 1")},
    {0, 16, 1, Bits("0001 0000 0")},
    {0, 17, 1, Bits("0000 1111 1")},
    {0, 18, 1, Bits("0000 1111 0")},
    {0, 19, 1, Bits("0000 1110 1")},
    {0, 20, 1, Bits("0000 1110 0")},
    {0, 21, 1, Bits("0000 1101 1")},
    {0, 22, 1, Bits("0000 1101 0")},
    {0, 23, 1, Bits("0000 0100 010")},
    {0, 24, 1, Bits("0000 0100 011")},
    {0, 25, 1, Bits("0000 0101 0110")},
    {0, 26, 1, Bits("0000 0101 0111")},
    {1, 0, 1, Bits("0111")},
    {1, 0, 2, Bits("0000 1100 1")},
    {1, 0, 3, Bits("0000 0000 101")},
    {1, 1, 1, Bits("0011 11")},
    {1, 1, 2, Bits("0000 0000 100")},
    {1, 2, 1, Bits("0011 10")},
    {1, 3, 1, Bits("0011 01")},
    {1, 4, 1, Bits("0011 00")},
    {1, 5, 1, Bits("0010 011")},
    {1, 6, 1, Bits("0010 010")},
    {1, 7, 1, Bits("0010 001")},
    {1, 8, 1, Bits("0010 000")},
    {1, 9, 1, Bits("0001 1010")},
    {1, 10, 1, Bits("0001 1001")},
    {1, 11, 1, Bits("0001 1000")},
    {1, 12, 1, Bits("0001 0111")},
    {1, 13, 1, Bits("0001 0110")},
    {1, 14, 1, Bits("0001 0101")},
    {1, 15, 1, Bits("0001 0100")},
    {1, 16, 1, Bits("0001 0011")},
    {1, 17, 1, Bits("0000 1100 0")},
    {1, 18, 1, Bits("0000 1011 1")},
    {1, 19, 1, Bits("0000 1011 0")},
    {1, 20, 1, Bits("0000 1010 1")},
    {1, 21, 1, Bits("0000 1010 0")},
    {1, 22, 1, Bits("0000 1001 1")},
    {1, 23, 1, Bits("0000 1001 0")},
    {1, 24, 1, Bits("0000 1000 1")},
    {1, 25, 1, Bits("0000 0001 11")},
    {1, 26, 1, Bits("0000 0001 10")},
    {1, 27, 1, Bits("0000 0001 01")},
    {1, 28, 1, Bits("0000 0001 00")},
    {1, 29, 1, Bits("0000 0100 100")},
    {1, 30, 1, Bits("0000 0100 101")},
    {1, 31, 1, Bits("0000 0100 110")},
    {1, 32, 1, Bits("0000 0100 111")},
    {1, 33, 1, Bits("0000 0101 1000")},
    {1, 34, 1, Bits("0000 0101 1001")},
    {1, 35, 1, Bits("0000 0101 1010")},
    {1, 36, 1, Bits("0000 0101 1011")},
    {1, 37, 1, Bits("0000 0101 1100")},
    {1, 38, 1, Bits("0000 0101 1101")},
    {1, 39, 1, Bits("0000 0101 1110")},
    {1, 40, 1, Bits("0000 0101 1111")},
};

constexpr int kMaxRun = 64;
// One more than the highest level in the table, because the level itself is the innermost index;
// slot 0 of each group stays empty.
constexpr int kMaxLevel = 13;

// (LAST, RUN, LEVEL) -> code word; levels 1..12, runs 0..63.
struct TcoefLookup {
    // There are 2 * 64 * 13 = 1664 slots for 102 events. The braces clear them all first, and a
    // slot that no event fills keeps bits 0, which is how TCOEF reports a missing code.
    std::array<H263Code, 2 * kMaxRun * kMaxLevel> codes{};
    constexpr TcoefLookup() {
        // The index formula has to stay the same as the one in TCOEF. For last 1, run 2, level 1
        // it is (1 * 64 + 2) * 13 + 1 = 859.
        for (const TcoefEntry& e : kTCOEF)
            codes[size_t((e.last * kMaxRun + e.run) * kMaxLevel + e.level)] = e.code;
    }
};

constexpr TcoefLookup kTcoefLookup;
// The lookups return references, so the empty result needs an object that lives as long as the
// program; a local one would be gone on return.
constexpr H263Code kNone{};

} // namespace

namespace H263 {

// The extern declaration in the included header makes this const array visible to other sources; a
// namespace-scope const is otherwise local to its own. Scan position 2 gives 8, which is row 1,
// column 0.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Only types 3 and 4 have intra codes. Type 4 with CBPC 2 reads entry 6, "0000 10".
const H263Code& IntraMCBPC(int type, int cbpc) {
    if ((type != 3 && type != 4) || cbpc < 0 || cbpc > 3)
        return kNone;
    return kIntraMCBPC[(type == 4 ? 4 : 0) + cbpc];
}

const H263Code& InterMCBPC(int type, int cbpc) {
    if (type < 0 || type > 4 || cbpc < 0 || cbpc > 3)
        return kNone;
    return kInterMCBPC[type][cbpc];
}

// The mask keeps the index inside the 16 entries, so an out-of-range pattern wraps rather than
// giving an empty code: 17 reads entry 1.
const H263Code& CBPY(int pattern) {
    return kCBPY[pattern & 15];
}

// The magnitude is the index itself, so 3, which is 1.5 pixels, gives "0001". The caller passes
// the absolute value, since a negative one gets the empty code.
const H263Code& MVDMagnitude(int magnitude) {
    if (magnitude < 0 || magnitude > 32)
        return kNone;
    return kMVD[magnitude];
}

// The limits matter for more than the array bounds: a level of 13 would run into the slots of the
// next run and return the code of another event. An event inside the limits can still have no
// code, such as run 27 with last 0.
const H263Code& TCOEF(int last, int run, int level) {
    if (last < 0 || last > 1 || run < 0 || run >= kMaxRun || level < 1 || level >= kMaxLevel)
        return kNone;
    return kTcoefLookup.codes[size_t((last * kMaxRun + run) * kMaxLevel + level)];
}

} // namespace H263
