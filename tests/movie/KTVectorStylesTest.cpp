/*
 * Pins down how a style set is stored, how its flag word is divided, and how sets are merged,
 * copied and kept in an array. Hand-built byte strings fix the current archive layout and feed
 * older ones through the same Serialize call. The flag word holds fill bits 0-11, edge bits 12-15
 * and single option bits above them, so a change to one group must leave the others alone. Merging
 * then uses those groups to choose which source supplies each part.
 */
#include <gtest/gtest.h>

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTVectorStyles.h"
#include "tests/support/ArchiveBytes.h"

using kalvotest::Bytes;
using kalvotest::ByteWriter;

TEST(VectorStyles, DefaultsStoreAsVersionFour) {
    KTVectorStyles vs;
    Bytes bytes = kalvotest::Store([&](KTArchive& ar) { vs.Serialize(ar); });
    const Bytes expected = ByteWriter()
                               .U32(4)
                               .U32(0)
                               .U32(0x000000FF)
                               .U16(0) // width
                               .U32(0)
                               .F64(1.0)
                               .F64(0.0)
                               .U32(0)
                               .bytes();
    // The fields add up to 4+4+4+2+4+8+8+4 = 38 bytes; changing the width or order of one breaks
    // archives already written as version 4.
    EXPECT_EQ(bytes.size(), 38u);
    EXPECT_EQ(bytes, expected);
}

TEST(VectorStyles, RoundTripAndOlderVersions) {
    KTVectorStyles vs;
    // Each value set here differs from its default, so a field dropped while storing or loading
    // shows up in the comparison below.
    vs.SetPriority(-3);
    vs.SetLineColor(0x11223380);
    vs.SetLineWidth(1.5);
    vs.SetFlags(0x00545008);
    vs.SetFactor(2.25);
    vs.SetAmount(-30);
    vs.SetChoice(1);
    Bytes bytes = kalvotest::Store([&](KTArchive& ar) { vs.Serialize(ar); });
    KTVectorStyles back;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetPriority(), -3);
    EXPECT_EQ(back.GetLineColor(), 0x11223380u);
    // The low byte of the colour is its alpha; 0x80 is below 0xFF, so the loaded line style must
    // be marked transparent.
    EXPECT_TRUE(back.GetLineStyle()->m_transparent);
    EXPECT_EQ(back.GetLineWidthHundredths(), 150);
    EXPECT_EQ(back.GetFlags(), 0x00545008u);
    EXPECT_EQ(back.GetFactor(), 2.25);
    EXPECT_EQ(back.GetAmount(), -30);
    EXPECT_EQ(back.GetChoice(), 1);

    // Version 1: width in points as a double.
    const Bytes v1 = ByteWriter().U32(1).U32(7).U32(0xFF0000FF).F64(2.5).U32(0x1001).bytes();
    KTVectorStyles a;
    ASSERT_EQ(kalvotest::Load(v1, [&](KTArchive& ar) { a.Serialize(ar); }), 0);
    EXPECT_EQ(a.GetPriority(), 7);
    // The 2.5 points become 250 hundredths; the factor, which this layout does not hold, stays at
    // its default of 1.0.
    EXPECT_EQ(a.GetLineWidthHundredths(), 250);
    EXPECT_EQ(a.GetFlags(), 0x1001u);
    EXPECT_EQ(a.GetFactor(), 1.0);

    // Version 2: edge mode 2 then meant today's edge mode 3.
    const Bytes v2 = ByteWriter().U32(2).U32(0).U32(0x000000FF).U16(100).U32(0x4001).bytes();
    KTVectorStyles b;
    ASSERT_EQ(kalvotest::Load(v2, [&](KTArchive& ar) { b.Serialize(ar); }), 0);
    // An edge mode n is the bit 12+n, so 0x4000 (mode 2) becomes 0x8000 (mode 3), while fill bit 0
    // passes through unchanged.
    EXPECT_EQ(b.GetFlags(), 0x8001u);
    EXPECT_EQ(b.GetLineWidth(), 1.0);

    // Version 4 is the newest layout, so a higher number is refused as a bad schema.
    const Bytes v5 = ByteWriter().U32(5).bytes();
    KTVectorStyles c;
    EXPECT_EQ(kalvotest::Load(v5, [&](KTArchive& ar) { c.Serialize(ar); }), KTArchiveException::badSchema);
    // The factor starts at byte 18, so a cut after 20 bytes ends the data in the middle of it.
    Bytes cut(bytes.begin(), bytes.begin() + 20);
    EXPECT_EQ(kalvotest::Load(cut, [&](KTArchive& ar) { c.Serialize(ar); }), KTArchiveException::endOfFile);
}

TEST(VectorStyles, WidthsAndModes) {
    KTVectorStyles vs;
    vs.SetLineWidth(1.5);
    EXPECT_EQ(vs.GetLineWidthHundredths(), 150);
    EXPECT_EQ(vs.GetLineWidth(), 1.5);
    vs.SetLineWidth(0.01);
    EXPECT_EQ(vs.GetLineWidth(), 0.0); // stored 1 reads 0
    // Out-of-range widths are clamped to the 16-bit stored field rather than wrapped: -2 gives 0
    // and 1e9 gives 65535.
    vs.SetLineWidth(-2);
    EXPECT_EQ(vs.GetLineWidthHundredths(), 0);
    vs.SetLineWidth(1e9);
    EXPECT_EQ(vs.GetLineWidthHundredths(), 65535);

    vs.SetFlags(0x00F0F0F0);
    // Fill mode n is the bit n, and setting it replaces all of bits 0-11: 0xF0F0F0 loses 0x0F0 and
    // gains 0x008. Mode -1 leaves those bits empty, which counts as no fill.
    vs.SetFillMode(3);
    EXPECT_EQ(vs.GetFillMode(), 3);
    EXPECT_EQ(vs.GetFlags(), 0x00F0F008u);
    vs.SetFillMode(-1);
    EXPECT_EQ(vs.GetFlags(), 0x00F0F000u);
    EXPECT_FALSE(vs.HasFill());
    EXPECT_EQ(vs.GetFillMode(), -1);
    vs.SetEdgeMode(2);
    EXPECT_EQ(vs.GetFlags(), 0x00F04000u);
    EXPECT_EQ(vs.GetEdgeMode(), 2);
    EXPECT_EQ(vs.SetFillBits(0xF0F3), 0xF3u); // only bits 0-11, the changed ones answered
    EXPECT_EQ(vs.GetFlags(), 0x00F040F3u);
    // The answer is old XOR new within bits 12-15: 0x4000 ^ 0x3000 = 0x7000.
    EXPECT_EQ(vs.SetEdgeBits(0x3000), 0x7000u);
    EXPECT_EQ(vs.GetEdgeBits(), 0x3000u);
    vs.ClearBit22();
    vs.SetBit31();
    EXPECT_EQ(vs.TestBit22(), 0);
    EXPECT_EQ(vs.TestBit31(), 1);
    EXPECT_EQ(vs.TestBit13(), 1);

    // Each row gives a flag word and the expected answer of the five group tests. The last column
    // is 1 for 0x0000 and 0x2000 because neither has a fill bit; edge bit 13 does not count as
    // one.
    struct {
        uint32_t flags;
        int b2to4, b2to3, b4or6, b4or6or13, outlineFill;
    } groups[] = {
        {0x0000, 0, 0, 0, 0, 1}, {0x0010, 1, 0, 1, 1, 0}, {0x0008, 1, 1, 0, 0, 1},
        {0x2000, 0, 0, 0, 1, 1}, {0x0040, 0, 0, 1, 1, 0}, {0x0020, 0, 0, 0, 0, 1},
    };
    for (auto g : groups) {
        vs.SetFlags(g.flags);
        EXPECT_EQ(vs.TestBits2To4(), g.b2to4) << std::hex << g.flags;
        EXPECT_EQ(vs.TestBits2To3(), g.b2to3) << std::hex << g.flags;
        EXPECT_EQ(vs.TestBits4Or6(), g.b4or6) << std::hex << g.flags;
        EXPECT_EQ(vs.TestBits4Or6Or13(), g.b4or6or13) << std::hex << g.flags;
        EXPECT_EQ(vs.TestBits0To3Or5OrNoFill(), g.outlineFill) << std::hex << g.flags;
    }
}

TEST(VectorStyles, MergeAndAccumulate) {
    KTVectorStyles defaults;
    defaults.SetFillMode(4);
    defaults.SetEdgeMode(1);
    defaults.SetBit21();
    defaults.SetLineColor(0x00FF00FF);
    defaults.SetLineWidth(3);
    defaults.SetFactor(0.5);
    defaults.SetAmount(45);
    defaults.SetChoice(1);

    KTVectorStyles own;
    // The fill is taken from the defaults, but edge bit 13 is the set's own, so its line colour
    // and option bit 20 stay too.
    own.SetFlags(KTVectorStyles::kFillFromDefaults | (1u << 13) | (1u << 20));
    own.SetLineColor(0xFF0000FF);
    KTVectorStyles merged;
    merged.Merge(own, defaults);
    EXPECT_EQ(merged.GetFillMode(), 4);
    EXPECT_EQ(merged.GetEdgeMode(), 1); // own edges kept
    EXPECT_EQ(merged.GetEdgeBits(), 1u << 13);
    EXPECT_EQ(merged.GetLineColor(), 0xFF0000FFu);
    EXPECT_EQ(merged.TestBit20(), 1);

    // Edge bit 15 asks for the defaults' edges: the edge bits, line colour, width, factor, amount,
    // choice and option bits all come from there, while the set's own fill bit 0 stays.
    own.SetFlags(1u << 15 | 1u << 20 | 1);
    merged.Merge(own, defaults);
    EXPECT_EQ(merged.GetFillMode(), 0);
    EXPECT_EQ(merged.GetEdgeBits(), 1u << 13);
    EXPECT_EQ(merged.GetLineColor(), 0x00FF00FFu);
    EXPECT_EQ(merged.GetLineWidth(), 3.0);
    EXPECT_EQ(merged.GetFactor(), 0.5);
    EXPECT_EQ(merged.GetAmount(), 45);
    EXPECT_EQ(merged.GetChoice(), 1);
    EXPECT_EQ(merged.TestBit20(), 0); // the option bits come from the defaults
    EXPECT_EQ(merged.TestBit21(), 1);
    merged.Merge(merged, merged); // merging with itself keeps it
    EXPECT_EQ(merged.GetLineColor(), 0x00FF00FFu);

    KTVectorStyles sum, noFill;
    EXPECT_TRUE(sum.AccumulateFlags(defaults));
    EXPECT_FALSE(sum.AccumulateFlags(noFill));
    // Flags are ORed together, and bit 31 is expected on top although defaults does not have it
    // set.
    EXPECT_EQ(sum.GetFlags(), defaults.GetFlags() | 0x80000000u);
}

TEST(VectorStyles, CopiesAndTheArray) {
    KTVectorStyles a;
    a.SetLineColor(0x123456FF);
    a.SetPriority(2);
    auto* pen = new KTMemoryDIB;
    pen->Create(4, 4, 32);
    a.SetPenBitmap(pen);
    KTVectorStyles b(a);
    EXPECT_EQ(b.GetLineColor(), 0x123456FFu);
    ASSERT_TRUE(b.GetPenBitmap());
    EXPECT_NE(b.GetPenBitmap(), pen); // its own copy
    EXPECT_EQ(b.GetPenBitmap()->GetWidth(), 4);
    EXPECT_NE(b.GetLineStyle(), a.GetLineStyle());
    KTVectorStyles c;
    c = a;
    c = KTVectorStyles(); // the pen bitmap goes with the source's absence
    EXPECT_EQ(c.GetPenBitmap(), nullptr);

    // Equal contents are still distinct sets: the line style objects differ.
    EXPECT_FALSE(KTVectorStylesEqual(a, b));
    EXPECT_TRUE(KTVectorStylesEqual(a, a));

    KTVectorStylesArray arr;
    EXPECT_EQ(arr.FindOrAdd(a), 0);
    // The element shares its line style object with itself, so its own index comes back and
    // nothing is added.
    EXPECT_EQ(arr.FindOrAdd(arr[0]), 0);
    EXPECT_EQ(arr.FindOrAdd(a), 1); // the stored element is a copy
    // Two copies of b go between the two elements, giving a, b, b, a.
    arr.InsertAt(1, b, 2);
    EXPECT_EQ(arr.GetSize(), 4);
    arr.SetAtGrow(6, a);
    EXPECT_EQ(arr.GetSize(), 7);
    EXPECT_EQ(arr[5].GetLineColor(), 0x000000FFu); // a default set fills the gap
    KTVectorStylesArray other;
    other.InsertAt(0, arr);
    // The array is its own source here, so its 7 elements must be read correctly while it grows to
    // 14.
    other.InsertAt(0, other);
    EXPECT_EQ(other.GetSize(), 14);
    // The count of 100 is cut to the 12 elements from index 2 on, leaving two; the second is a
    // copy of b, with the priority 2 that b took from a.
    other.RemoveAt(2, 100);
    EXPECT_EQ(other.GetSize(), 2);
    EXPECT_EQ(other[1].GetPriority(), 2);
    arr = other;
    EXPECT_EQ(arr.GetSize(), 2);
    arr.SetSize(0);
    EXPECT_EQ(arr.GetSize(), 0);
}
