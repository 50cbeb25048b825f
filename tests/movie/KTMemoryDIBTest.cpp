// Pixels, rows, whole-image operations, rectangles and scaling of the memory bitmap.

#include "movie/KTMemoryDIB.h"

#include "movie/CColor.h"
#include "movie/CScanLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The 32-bit pixel word of blue, green, red, alpha bytes.
uint32_t Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // Each byte is widened to 32 bits before its shift, since an alpha of 128 or more shifted by
    // 24 as a plain int would run into the sign bit. Bgra(1, 2, 3, 4) gives 0x04030201.
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// Rows count in block order, as GetRowAddress does, so row 0 is the bottom of the picture. The
// factor 4 makes this valid for 32-bit bitmaps only, and nothing checks the range: row and column
// must lie inside the bitmap. memcpy reads the word without any demand on alignment.
uint32_t BlockPixel(const KTMemoryDIB& dib, int row, int column) {
    uint32_t v;
    std::memcpy(&v, dib.GetRowAddress(row) + 4 * column, 4);
    return v;
}

// Counterpart of BlockPixel, with the same block row order and the same preconditions. It changes
// only the pixel bytes, so the alpha flag does not follow until UpdateAlphaFlag is called.
void SetBlockPixel(KTMemoryDIB& dib, int row, int column, uint32_t v) {
    std::memcpy(dib.GetRowAddress(row) + 4 * column, &v, 4);
}

// A 32-bit bitmap whose block pixel (row, column) holds bytes derived from its place.
std::unique_ptr<KTMemoryDIB> Pattern(int width, int height, int bits = 32) {
    auto dib = std::make_unique<KTMemoryDIB>();
    // EXPECT is used because a fatal ASSERT needs a function that returns void, and this one
    // returns the bitmap.
    EXPECT_TRUE(dib->Create(width, height, bits));
    const int n = bits / 8;
    // Steps of 7 across, 13 down and 50 per channel let a swapped row, column or channel show up
    // as a wrong byte. Column 2, row 1, channel 3 holds 14 + 13 + 150 = 177; larger sums wrap at
    // 256. Row padding is not written.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < n; ++i)
                dib->GetRowAddress(y)[x * n + i] = uint8_t((x * 7 + y * 13 + i * 50) & 0xFF);
    return dib;
}

} // namespace

TEST(KTMemoryDIB, CreateBuildsHeaderStrideAndPalettes) {
    KTMemoryDIB dib;
    EXPECT_FALSE(dib.IsValid());
    ASSERT_TRUE(dib.Create(5, 3, 24, 0, 72, 300));
    EXPECT_EQ(dib.GetStride(), 16); // 15 bytes padded to 16
    EXPECT_EQ(dib.GetImageSize(), 48u);
    KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(dib.GetBitmapInfo());
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biSizeImage, 48u);
    EXPECT_EQ(h.biXPelsPerMeter, 2834); // 72 × 39.3701 truncated
    EXPECT_EQ(h.biYPelsPerMeter, 11811);
    EXPECT_EQ(dib.GetBits()[0], 0);

    struct Case {
        // The stride is the row's bits rounded up to whole 32-bit words: 33 pixels of 1 bit need 8
        // bytes, and 3 pixels of 16 bits are 6 bytes padded to 8. Entries are the 4-byte slots
        // that follow the 40-byte header, so 8 bits gives 40 + 4 × 256 = 1064.
        int bits, width, stride, entries;
    } cases[] = {{1, 33, 8, 0}, {4, 3, 4, 16}, {8, 5, 8, 256}, {16, 3, 8, 3}, {32, 3, 12, 0}};
    for (const Case& k : cases) {
        ASSERT_TRUE(dib.Create(k.width, 2, k.bits)) << k.bits;
        EXPECT_EQ(dib.GetStride(), k.stride) << k.bits;
        EXPECT_EQ(dib.GetHeaderSize(), 40 + 4 * k.entries) << k.bits;
    }
    ASSERT_TRUE(dib.Create(1, 1, 8));
    const uint8_t* palette = dib.GetBitmapInfo() + 40;
    // Entry 0xFF: red 7 × 255 / 7, green 7 × 255 / 7, blue 3 × 85; entry 0x09: red 36, green 36, blue 0.
    EXPECT_EQ(palette[4 * 0xFF + 2], 255);
    // Palette entries lie in blue, green, red order, hence the offsets 0, 1 and 2. The index
    // splits into two bits of blue at the top and two three-bit fields below: 0x09 has 1 in both
    // of those, and 1 × 255 / 7 truncates to 36.
    EXPECT_EQ(palette[4 * 0xFF + 0], 255);
    EXPECT_EQ(palette[4 * 9 + 2], 36);
    EXPECT_EQ(palette[4 * 9 + 1], 36);
    EXPECT_EQ(palette[4 * 9 + 0], 0);
    ASSERT_TRUE(dib.Create(1, 1, 16));
    // The three 16-bit entries are channel masks. Byte 41 is the second byte of the first one, so
    // 0x7C there belongs to the little-endian red mask 0x7C00 of the 5-5-5 layout.
    EXPECT_EQ(dib.GetBitmapInfo()[40 + 1], 0x7C);

    // The first tuple names the element type for the other braces. The bitmap is still valid from
    // the 16-bit Create when the first case runs, so a refused Create must also drop what was
    // there. In the last case 70000 × 70000 × 4 is 19.6 billion bytes, too many for a 32-bit size.
    for (auto [w, h, bits] : {std::tuple{0, 1, 32}, {1, 0, 32}, {-1, 1, 32}, {1, 1, 7}, {70000, 70000, 32}}) {
        EXPECT_FALSE(dib.Create(w, h, bits)) << w << "x" << h << "x" << bits;
        EXPECT_FALSE(dib.IsValid());
    }
}

TEST(KTMemoryDIB, RowAddressingAndFixedPointLookup) {
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(4, 3, 32));
    SetBlockPixel(dib, 0, 0, Bgra(1, 2, 3, 4));     // first pixel of the block: bottom left of the picture
    SetBlockPixel(dib, 2, 0, Bgra(10, 20, 30, 40)); // last block row: top left of the picture
    SetBlockPixel(dib, 2, 3, Bgra(5, 6, 7, 8));
    // Picture row r is block row height - 1 - r, so with three rows picture row 0 is block row 2.
    EXPECT_EQ(dib.GetScanLine(0), dib.GetRowAddress(2));
    // GetPixel swaps red and blue against the stored word: the bytes 10, 20, 30, 40 come back as
    // 0x280A141E, not 0x281E140A.
    EXPECT_EQ(dib.GetPixel(0, 0), 40u << 24 | 10u << 16 | 20u << 8 | 30u);
    EXPECT_EQ(*dib.PixelAtFixed(0, 0), Bgra(1, 2, 3, 4));
    // PixelAtFixed takes the block row first, then the column, both in 16.16. Positions outside
    // are clamped to the nearest edge pixel, and fractions are cut off rather than rounded: row 2
    // + 0xFFFF / 65536 is still row 2.
    EXPECT_EQ(*dib.PixelAtFixed(-5 << 16, -1), Bgra(1, 2, 3, 4));
    EXPECT_EQ(*dib.PixelAtFixed(100 << 16, 100 << 16), Bgra(5, 6, 7, 8));
    EXPECT_EQ(*dib.PixelAtFixed((2 << 16) + 0xFFFF, 0), Bgra(10, 20, 30, 40));
    // GetPixel does not clamp as PixelAtFixed does. Its 0 for a place outside equals a fully
    // transparent black pixel, so the result alone cannot tell the two apart.
    EXPECT_EQ(dib.GetPixel(3, 0), 0u); // outside
    EXPECT_EQ(dib.GetScanLine(3), nullptr);

    KTMemoryDIB rgb;
    ASSERT_TRUE(rgb.Create(2, 2, 24));
    uint8_t* top = rgb.GetScanLine(0);
    top[3] = 0x11, top[4] = 0x22, top[5] = 0x33; // column 1: blue, green, red
    EXPECT_EQ(rgb.GetPixel(0, 1), 0x00112233u);  // a COLORREF: red in the low byte
    EXPECT_EQ(rgb.PixelAtFixed(0, 0), nullptr);
    KTMemoryDIB empty;
    EXPECT_EQ(empty.PixelAtFixed(0, 0), nullptr);
}

TEST(KTMemoryDIB, SetPixelColorAccumulatesAndReadRowColorsReadsBack) {
    KTMemoryDIB dib;
    // The fourth argument asks for the float accumulation buffer, one colour per pixel, which
    // starts out black with alpha 1.
    ASSERT_TRUE(dib.Create(3, 2, 32, 1));
    ASSERT_NE(dib.GetAccumulationBuffer(), nullptr);
    EXPECT_EQ(dib.GetAccumulationBuffer()[0].m_alpha, 1.0f);
    dib.SetAccumulationWeight(0.25f);
    CColor white(1, 1, 1);
    // With a buffer, each write moves the stored colour a quarter of the way to the new one and
    // the pixel is taken from the result: 0 becomes 0.25, and 0.25 × 255 = 63.75 truncates to 63.
    // The second write gives 0.25 + 0.75 × 0.25 = 0.4375.
    ASSERT_TRUE(dib.SetPixelColor(1, 2, white));
    const uint8_t* p = dib.GetScanLine(1) + 8;
    EXPECT_EQ(p[0], 63);
    EXPECT_EQ(p[1], 63);
    EXPECT_EQ(p[2], 63);
    EXPECT_EQ(p[3], 255); // alpha 1 blended with alpha 1
    EXPECT_FLOAT_EQ(dib.GetAccumulationBuffer()[2 + 1 * 3].m_red, 0.25f);
    ASSERT_TRUE(dib.SetPixelColor(1, 2, white));
    EXPECT_EQ(p[0], 111); // 0.4375 × 255
    EXPECT_FALSE(dib.SetPixelColor(2, 0, white));
    EXPECT_FALSE(dib.SetPixelColor(0, 3, white));

    KTMemoryDIB plain;
    ASSERT_TRUE(plain.Create(2, 1, 32));
    plain.SetPixelColor(0, 0, CColor(0.5f, 0.25f, 1.0f, 0, 0.2f));
    // Without a buffer the colour is stored directly. The fifth CColor argument is transparency,
    // so 0.2 becomes alpha 0.8 × 255 = 204, while 0.5 and 0.25 truncate to 127 and 63.
    EXPECT_EQ(plain.GetPixel(0, 0), 204u << 24 | 255u << 16 | 63u << 8 | 127u);
    CScanLine line(8);
    ASSERT_TRUE(plain.ReadRowColors(line, 0, 0, 7)); // never beyond the last column
    EXPECT_FLOAT_EQ(line.GetColors()[0].m_red, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(line.GetColors()[0].m_transparency, 1.0f - 204.0f / 255.0f);
    EXPECT_EQ(line.GetColors()[1].m_transparency, 1.0f);
    EXPECT_EQ(line.GetColors()[2].m_red, 0.0f);

    KTMemoryDIB rgb;
    ASSERT_TRUE(rgb.Create(3, 1, 24));
    rgb.SetPixelColor(0, 1, CColor(1, 0, 0));
    CScanLine two(2);
    two.GetColors()[0].m_transparency = 0.5f; // 24-bit reads leave transparency alone
    // The first column read lands in entry 0 of the scan line, not in the entry of its own number:
    // the red pixel in column 1 appears at index 0.
    ASSERT_TRUE(rgb.ReadRowColors(two, 0, 1, 2));
    EXPECT_EQ(two.GetColors()[0].m_red, 1.0f);
    EXPECT_EQ(two.GetColors()[0].m_transparency, 0.5f);
    EXPECT_EQ(two.GetColors()[1].m_red, 0.0f);
}

TEST(KTMemoryDIB, WholeImageOperations) {
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(2, 1, 32));
    auto set = [&](uint32_t a, uint32_t b) {
        SetBlockPixel(dib, 0, 0, a);
        SetBlockPixel(dib, 0, 1, b);
    };
    set(Bgra(10, 20, 30, 255), Bgra(100, 200, 50, 255));
    // Raw writes leave the format flags alone, so the flag has to be worked out again from the
    // pixels. A single alpha below 255 is enough to set it.
    dib.UpdateAlphaFlag();
    EXPECT_FALSE(dib.HasAlpha());
    set(Bgra(10, 20, 30, 255), Bgra(100, 200, 50, 128));
    dib.UpdateAlphaFlag();
    EXPECT_TRUE(dib.HasAlpha());

    dib.PremultiplyAlpha();
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(10, 20, 30, 255));
    // Each colour byte becomes byte × alpha / 255, truncated: 200 × 128 / 255 = 100.4 gives 100.
    // At alpha 255 the bytes stay as they are.
    EXPECT_EQ(BlockPixel(dib, 0, 1), Bgra(50, 100, 25, 128));
    dib.InvertAlpha();
    EXPECT_EQ(BlockPixel(dib, 0, 0) >> 24, 0u);
    EXPECT_EQ(BlockPixel(dib, 0, 1) >> 24, 127u);
    // Only the top byte of the argument counts; the colour bytes of the pixels are kept.
    dib.SetAlpha(0x40FFFFFF);
    EXPECT_EQ(BlockPixel(dib, 0, 1), Bgra(50, 100, 25, 0x40));
    // The match compares colour only: the pixel has alpha 0x40 by now, yet it is found by a colour
    // with alpha 255.
    dib.SetAlphaForColor(KTColorRGBA(30, 20, 10, 255), 9);
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(10, 20, 30, 9));
    EXPECT_EQ(BlockPixel(dib, 0, 1) >> 24, 0x40u);

    set(Bgra(10, 20, 31, 255), Bgra(200, 100, 50, 0));
    dib.Tint(false, false, true); // blue chosen
    // The numbers fit this rule: the chosen channel c becomes 128 + c / 2, so blue 10 gives 133,
    // and the other two both take their mean, (20 + 31) / 2 = 25. The second call works on this
    // result: red 25 gives 140, the others (133 + 25) / 2 = 79.
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(133, 25, 25, 255));
    EXPECT_EQ(BlockPixel(dib, 0, 1), Bgra(200, 100, 50, 0)); // transparent pixels stay
    dib.Tint(true, true, false);                             // red chosen
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(79, 79, 140, 255));

    dib.Fill(Bgra(0, 100, 200, 255));
    KTMemoryDIB other;
    ASSERT_TRUE(other.Create(2, 1, 32));
    other.Fill(Bgra(200, 0, 100, 255));
    other.SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    // The weight belongs to the other bitmap: green is 0.75 × 100 + 0.25 × 0 = 75, red 0.75 × 200
    // + 0.25 × 100 = 175.
    ASSERT_TRUE(dib.Blend(other, 0.25f));
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(50, 75, 175, 255));
    EXPECT_TRUE(dib.HasAlpha());
    KTMemoryDIB small;
    small.Create(1, 1, 32);
    EXPECT_FALSE(dib.Blend(small, 0.5f));

    dib.Fill(Bgra(0, 100, 200, 255));
    // The flags are cleared so that the alpha flag checked below can only come from BlendColor
    // itself.
    dib.SetFormatFlags(0);
    ASSERT_TRUE(dib.BlendColor(CColor(1, 0, 0, 0, 0.5f), 0.5f));
    // blue 0 + 0, green 50, red 127.5 + 100, alpha 63.75 + 127.5
    EXPECT_EQ(BlockPixel(dib, 0, 1), Bgra(0, 50, 227, 191));
    EXPECT_TRUE(dib.HasAlpha());
    dib.BlendColor(CColor(4, 4, 4), 1.0f); // limited to 255
    EXPECT_EQ(BlockPixel(dib, 0, 0), Bgra(255, 255, 255, 255));

    ASSERT_TRUE(dib.Clear());
    EXPECT_EQ(BlockPixel(dib, 0, 1), 0u);
    KTMemoryDIB rgb;
    rgb.Create(2, 1, 24);
    // Fill and InvertAlpha need 32-bit pixels and refuse a 24-bit bitmap, while Clear accepts it.
    EXPECT_FALSE(rgb.Fill(0));
    EXPECT_FALSE(rgb.InvertAlpha());
    EXPECT_TRUE(rgb.Clear());
    KTMemoryDIB none;
    EXPECT_FALSE(none.UpdateAlphaFlag());
    EXPECT_FALSE(none.Blend(none, 0.5f));
}

TEST(KTMemoryDIB, RowOperations) {
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(4, 2, 32));
    // The span is half open: columns 1 and 2 are written, 0 and 3 are not. A span that sticks out
    // sideways is clipped and succeeds, but a row outside the bitmap fails.
    ASSERT_TRUE(dib.FillRowSpan(Bgra(1, 2, 3, 4), 0, 1, 3));
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
    EXPECT_EQ(dib.GetPixel(0, 2), 4u << 24 | 1u << 16 | 2u << 8 | 3u);
    EXPECT_EQ(dib.GetPixel(0, 3), 0u);
    EXPECT_TRUE(dib.FillRowSpan(0, 1, -10, 100)); // clipped
    EXPECT_FALSE(dib.FillRowSpan(0, 2, 0, 1));

    KTMemoryDIB top;
    ASSERT_TRUE(top.Create(4, 2, 32));
    uint8_t* src = top.GetScanLine(0);
    // Premultiplied pixels: the top row is laid over this one by the over operator.
    std::memcpy(src + 0, "\xFF\x00\x00\xFF", 4); // opaque blue replaces
    // The byte count is given outright because the literals contain zeros, where a string copy
    // would stop.
    std::memcpy(src + 4, "\x00\x00\x00\x00", 4); // transparent leaves
    std::memcpy(src + 8, "\x80\x00\x00\x80", 4); // half blue blends
    uint8_t* dst = dib.GetScanLine(0);
    for (int x = 0; x < 4; ++x)
        std::memcpy(dst + 4 * x, "\x00\x00\x40\x40", 4); // red at alpha 64
    ASSERT_TRUE(dib.BlendRowFrom(top, 0, 0, 3));
    // Colours are premultiplied, so the upper one is added unscaled. Red is 0 + 64 × 127 / 255 =
    // 31.9 and alpha 128 + 31.9 = 159.9; the tolerance of 0.5 therefore asks for rounding to
    // nearest, as a truncated 159 would fail.
    auto over = [](double top, double below, double alpha) { return top + below * (255 - alpha) / 255; };
    EXPECT_EQ(std::memcmp(dst + 0, "\xFF\x00\x00\xFF", 4), 0);
    EXPECT_EQ(std::memcmp(dst + 4, "\x00\x00\x40\x40", 4), 0);
    EXPECT_NEAR(dst[8], over(128, 0, 128), 0.5);
    EXPECT_NEAR(dst[10], over(0, 64, 128), 0.5);
    EXPECT_NEAR(dst[11], over(128, 64, 128), 0.5);

    // Behind: alpha 0 takes the colour, 255 stays, others are laid over it; all end opaque.
    std::memcpy(dst + 0, "\x10\x20\x30\x00", 4);
    std::memcpy(dst + 4, "\x10\x20\x30\xFF", 4);
    std::memcpy(dst + 8, "\x10\x20\x30\x80", 4);
    // This colour has red in the top byte and alpha in the lowest, unlike the word Fill takes. At
    // alpha 128 the red byte becomes 48 + 200 × 127 / 255 = 147.6.
    ASSERT_TRUE(dib.FillRowBehind(0xC8640AFFu, 0, 0, 3)); // red 200, green 100, blue 10
    EXPECT_EQ(std::memcmp(dst + 0, "\x0A\x64\xC8\xFF", 4), 0);
    EXPECT_EQ(std::memcmp(dst + 4, "\x10\x20\x30\xFF", 4), 0);
    EXPECT_NEAR(dst[8], over(0x10, 10, 128), 0.5);
    EXPECT_NEAR(dst[10], over(0x30, 200, 128), 0.5);
    EXPECT_EQ(dst[11], 255);
    EXPECT_EQ(dst[15], 0x40); // x1 is excluded

    ASSERT_TRUE(dib.CopyRowFrom(top, 0));
    EXPECT_EQ(std::memcmp(dib.GetScanLine(0), top.GetScanLine(0), 16), 0);
    KTMemoryDIB narrow;
    narrow.Create(2, 2, 32);
    EXPECT_FALSE(dib.CopyRowFrom(narrow, 0));
}

TEST(KTMemoryDIB, CopiesInPlaceOrRecreateAndFlip) {
    auto a = Pattern(3, 2);
    a->SetFillColor(0x123456);
    a->SetFormatFlags(KTMemoryDIB::kFormatAlpha | KTMemoryDIB::kFormatSmooth);
    KTMemoryDIB same;
    same.Create(3, 2, 32);
    uint8_t* bits = same.GetBits();
    // Equal size and depth let the assignment reuse the pixel memory, so pointers into it stay
    // valid, and the smooth flag comes along too. The 5 × 5 case below must be created anew and
    // drops that flag.
    same = *a;
    EXPECT_EQ(same.GetBits(), bits); // copied in place
    EXPECT_EQ(same.GetFormatFlags(), a->GetFormatFlags());
    EXPECT_EQ(same.GetFillColor(), 0x123456u);
    EXPECT_EQ(std::memcmp(same.GetBits(), a->GetBits(), a->GetImageSize()), 0);

    KTMemoryDIB other;
    other.Create(5, 5, 24);
    other = *a;
    EXPECT_EQ(other.GetWidth(), 3);
    EXPECT_EQ(other.GetBitsPerPixel(), 32);
    EXPECT_EQ(other.GetFormatFlags(), KTMemoryDIB::kFormatAlpha); // only the alpha flag is taken
    EXPECT_EQ(std::memcmp(other.GetBits(), a->GetBits(), a->GetImageSize()), 0);

    KTMemoryDIB sized; // 2 × 3 has the byte size of 3 × 2
    sized.Create(2, 3, 32);
    bits = sized.GetBits();
    // CopyFrom goes by byte size, 24 on both sides, and keeps the target's own width. The bytes
    // are then split into rows of two pixels instead of three, so equal size does not mean an
    // equal picture.
    ASSERT_TRUE(sized.CopyFrom(*a));
    EXPECT_EQ(sized.GetBits(), bits);
    EXPECT_EQ(sized.GetWidth(), 2);

    KTMemoryDIB flipped;
    ASSERT_TRUE(flipped.CopyFlippedFrom(*a));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::memcmp(flipped.GetScanLine(row), a->GetRowAddress(row), 12), 0);
    // Source and target share memory here, so rows have to be exchanged; plain copying would
    // overwrite rows that are still to be read.
    ASSERT_TRUE(flipped.CopyFlippedFrom(flipped)); // onto itself: back to the original
    EXPECT_EQ(std::memcmp(flipped.GetBits(), a->GetBits(), a->GetImageSize()), 0);

    KTMemoryDIB empty;
    other = empty;
    EXPECT_FALSE(other.IsValid());
    KTMemoryDIB copy(*a);
    EXPECT_EQ(std::memcmp(copy.GetBits(), a->GetBits(), a->GetImageSize()), 0);
}

TEST(KTMemoryDIB, RectanglesPaddingAndCropping) {
    auto src = Pattern(3, 2);
    KTMemoryDIB dst;
    ASSERT_TRUE(dst.Create(4, 4, 32));
    ASSERT_TRUE(dst.CopyRectFrom(*src, 2, 3)); // clipped to two columns and one row
    EXPECT_EQ(BlockPixel(dst, 3, 2), BlockPixel(*src, 0, 0));
    EXPECT_EQ(BlockPixel(dst, 3, 3), BlockPixel(*src, 0, 1));
    EXPECT_EQ(BlockPixel(dst, 2, 2), 0u);
    // A negative offset skips the source's first column and row, so source pixel (1, 1) lands at
    // (0, 0).
    ASSERT_TRUE(dst.CopyRectFrom(*src, -1, -1));
    EXPECT_EQ(BlockPixel(dst, 0, 0), BlockPixel(*src, 1, 1));

    src->SetFillColor(0x00AABBCC);
    // The new size comes first, then the column and block row where the source's pixel (0, 0)
    // goes. The rest is filled with the source's fill colour. The caller owns the returned bitmap.
    std::unique_ptr<KTMemoryDIB> padded(src->CreatePaddedCopy(5, 4, 1, 2));
    ASSERT_TRUE(padded);
    EXPECT_EQ(BlockPixel(*padded, 0, 0), 0x00AABBCCu);
    EXPECT_EQ(BlockPixel(*padded, 2, 1), BlockPixel(*src, 0, 0));
    EXPECT_EQ(BlockPixel(*padded, 3, 3), BlockPixel(*src, 1, 2));
    EXPECT_EQ(padded->GetFillColor(), 0x00AABBCCu);

    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(100, 100, 32));
    image.Fill(Bgra(30, 60, 90, 0));
    SetBlockPixel(image, 10, 10, Bgra(1, 2, 3, 200));
    int32_t x = -1, y = -1;
    // The visible pixel at (10, 10) keeps a border of one pixel on each side, so columns and rows
    // 9 to 11 remain, and x and y return where the cut-out began. The visible pixel does not count
    // towards the average fill colour.
    ASSERT_TRUE(image.CropToContent(x, y));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(BlockPixel(image, 1, 1), Bgra(1, 2, 3, 200));
    EXPECT_EQ(image.GetFillColor(), 0x005A3C1Eu); // average of the transparent pixels
    EXPECT_TRUE(image.HasAlpha());

    KTMemoryDIB corner; // the border stops at the image's edge
    corner.Create(4, 4, 32);
    SetBlockPixel(corner, 0, 0, Bgra(9, 9, 9, 255));
    ASSERT_TRUE(corner.CropToContent(x, y));
    EXPECT_EQ(corner.GetWidth(), 2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    KTMemoryDIB full = *src; // visible everywhere: kept as it is
    full.SetAlpha(0xFF000000);
    ASSERT_TRUE(full.CropToContent(x, y));
    EXPECT_EQ(full.GetWidth(), 3);
    EXPECT_EQ(full.GetFillColor(), 0u);

    KTMemoryDIB invisible;
    invisible.Create(3, 3, 32);
    // A new bitmap is all zero and so has no visible pixel. The call then fails and also releases
    // the bitmap, which must not be used as an image afterwards.
    EXPECT_FALSE(invisible.CropToContent(x, y));
    EXPECT_FALSE(invisible.IsValid());
}

TEST(KTMemoryDIB, ScalingPaths) {
    // Exactly half in both directions: each byte is the 2 × 2 sum >> 2.
    auto big = Pattern(100, 80);
    std::unique_ptr<KTMemoryDIB> half(big->CreateScaledCopy(50, 40));
    ASSERT_TRUE(half);
    for (auto [y, x] : {std::pair{0, 0}, {17, 33}, {39, 49}})
        for (int i = 0; i < 4; ++i) {
            // 8 * x is two source pixels of 4 bytes, and i picks the channel, so a[4] is the same
            // channel one pixel to the right. Target (39, 49) reads rows 78 and 79, columns 98 and
            // 99.
            const uint8_t* a = big->GetRowAddress(2 * y) + 8 * x + i;
            const uint8_t* b = big->GetRowAddress(2 * y + 1) + 8 * x + i;
            EXPECT_EQ(half->GetRowAddress(y)[4 * x + i], (a[0] + a[4] + b[0] + b[4]) >> 2);
        }

    // Another reduction: 2 × 2 average at the scaled corner (rx = 99 / 50, ry = 79 / 39).
    std::unique_ptr<KTMemoryDIB> odd(big->CreateScaledCopy(51, 40));
    ASSERT_TRUE(odd);
    const int x = 10, y = 5;
    // The ratios map the last target pixel onto the last source pixel, hence the sizes less one. x
    // = 10 gives 19.8, cut to 19, and y = 5 gives 10.1, cut to 10. Width 51 is not half of 100,
    // which keeps this case off the exact-half path.
    const int sx = int(99.0f / 50.0f * x), sy = int(79.0f / 39.0f * y);
    const uint8_t* a = big->GetRowAddress(sy) + 4 * sx;
    const uint8_t* b = big->GetRowAddress(sy + 1) + 4 * sx;
    EXPECT_EQ(odd->GetRowAddress(y)[4 * x], uint8_t((a[0] + a[4] + b[0] + b[4]) / 4.0f));
    // The last column has no right neighbour: only the two pixels of the column count.
    const uint8_t* last = big->GetRowAddress(0) + 4 * 99;
    const uint8_t* next = big->GetRowAddress(1) + 4 * 99;
    EXPECT_EQ(odd->GetRowAddress(0)[4 * 50], uint8_t((last[0] + next[0]) / 2.0f));

    // Enlarging: bilinear between neighbours.
    KTMemoryDIB two;
    ASSERT_TRUE(two.Create(2, 2, 24));
    two.GetRowAddress(0)[0] = 0;
    two.GetRowAddress(0)[3] = 100;
    two.GetRowAddress(1)[0] = 200;
    two.GetRowAddress(1)[3] = 200;
    std::unique_ptr<KTMemoryDIB> grown(two.CreateScaledCopy(3, 3));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->GetBitsPerPixel(), 24);
    // From 2 to 3 pixels the ratio is 1 / 2, so middle pixels sit halfway between their
    // neighbours: 50 between 0 and 100, 100 between 0 and 200, and in the centre (50 + 200) / 2 =
    // 125.
    EXPECT_EQ(grown->GetRowAddress(0)[3], 50);
    EXPECT_EQ(grown->GetRowAddress(1)[0], 100);
    EXPECT_EQ(grown->GetRowAddress(1)[3], 125);
    EXPECT_EQ(grown->GetRowAddress(2)[6], 200);

    // Every pixel of a larger enlargement, against the formula: lerp across, then down.
    auto small = Pattern(7, 5);
    std::unique_ptr<KTMemoryDIB> large(small->CreateScaledCopy(20, 13));
    ASSERT_TRUE(large);
    const float rx = 6.0f / 19.0f, ry = 4.0f / 12.0f;
    // Mismatches are counted and checked once, so a broken formula gives one failure instead of up
    // to 13 × 20 × 4 = 1040.
    int wrong = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x)
            for (int i = 0; i < 4; ++i) {
                float sx = rx * float(x), sy = ry * float(y);
                // The clamps keep the last column and row inside the source: there x1 equals x0,
                // the difference is zero, and the edge value comes through unchanged.
                int x0 = std::min(int(sx), 6), y0 = std::min(int(sy), 4);
                int x1 = std::min(x0 + 1, 6), y1 = std::min(y0 + 1, 4);
                auto at = [&](int row, int col) { return float(small->GetRowAddress(row)[4 * col + i]); };
                float top = at(y0, x0) + (at(y0, x1) - at(y0, x0)) * (sx - float(x0));
                float bottom = at(y1, x0) + (at(y1, x1) - at(y1, x0)) * (sx - float(x0));
                uint8_t expected = uint8_t(int(top + (bottom - top) * (sy - float(y0))));
                wrong += large->GetRowAddress(y)[4 * x + i] != expected;
            }
    EXPECT_EQ(wrong, 0);

    std::unique_ptr<KTMemoryDIB> dot(two.CreateScaledCopy(0, 0)); // 0 counts as 1
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->GetWidth(), 1);
    EXPECT_EQ(dot->GetRowAddress(0)[0], uint8_t((0 + 100 + 200 + 200) / 4.0f));
    KTMemoryDIB mono;
    mono.Create(4, 4, 8);
    EXPECT_EQ(mono.CreateScaledCopy(2, 2), nullptr);

    ASSERT_TRUE(big->Resize(25, 20));
    EXPECT_EQ(big->GetWidth(), 25);

    KTMemoryDIB texture;
    texture.Create(300, 64, 32);
    bool scaled = false;
    std::unique_ptr<KTMemoryDIB> sized(texture.CreateTextureSizedCopy(scaled));
    ASSERT_TRUE(sized);
    EXPECT_TRUE(scaled);
    EXPECT_EQ(sized->GetWidth(), 256);
    EXPECT_EQ(sized->GetHeight(), 64);
    // When no scaling is needed the call returns the bitmap itself, not a copy. Such a result must
    // not go into a second owner, or the bitmap would be deleted twice; check the flag first.
    EXPECT_EQ(sized->CreateTextureSizedCopy(scaled), sized.get());
    EXPECT_FALSE(scaled);
    // The last argument limits the side length: width 256 comes down to 128, while height 64 is
    // already below the limit and stays.
    std::unique_ptr<KTMemoryDIB> capped(sized->CreateTextureSizedCopy(scaled, 128));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(capped->GetWidth(), 128);
    EXPECT_EQ(capped->GetHeight(), 64);
}
