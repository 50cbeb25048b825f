#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTVectorStyles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};
const RasterTables g_tables;

// Pixel (x, y) from the top as 0xRRGGBBAA.
uint32_t Pixel(const KTMemoryDIB& dib, int x, int y) {
    const uint8_t* p = dib.GetScanLine(y) + x * 4;
    return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
}

} // namespace

TEST(KTVectorStylesNib, PenBitmapSizesAndBorder) {
    struct Case {
        double points;
        int32_t radius, side;
    } cases[] = {{1.0, 144, 16}, {1.04, 150, 18}};
    for (const Case& c : cases) {
        KTVectorStyles styles;
        styles.SetChoice(1); // round
        styles.SetLineWidth(c.points);
        styles.SetLineColor(0x3366CCFF);
        EXPECT_EQ(styles.NibRadius(20), c.radius);
        EXPECT_FALSE(styles.BuildPenBitmap(20)); // no pen outlines
        EXPECT_EQ(styles.GetPenBitmap(), nullptr);
        styles.SetEdgeMode(2);
        ASSERT_TRUE(styles.BuildPenBitmap(20));
        const KTMemoryDIB* pen = styles.GetPenBitmap();
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->GetWidth(), c.side);
        EXPECT_EQ(pen->GetHeight(), c.side);
        for (int i = 0; i < c.side; ++i) {
            EXPECT_EQ(Pixel(*pen, i, 0) & 0xFF, 0u);
            EXPECT_EQ(Pixel(*pen, 0, i) & 0xFF, 0u);
        }
        EXPECT_EQ(Pixel(*pen, c.side / 2, c.side / 2), 0x3366CCFFu);
        // The round nib leaves the corners of its square empty.
        EXPECT_EQ(Pixel(*pen, 1, 1) & 0xFF, 0u);
    }
    KTVectorStyles square;
    square.SetEdgeMode(2);
    EXPECT_EQ(square.NibRadius(1), 10); // radius 0 becomes 10
    ASSERT_TRUE(square.BuildPenBitmap(1));
    EXPECT_EQ(square.GetPenBitmap()->GetWidth(), 4);
}

TEST(KTVectorStylesNib, PreviewSqueezesAndTurnsTheNib) {
    KTVectorStyles styles;
    styles.SetLineColor(0x000000FF);
    styles.SetLineWidth(4.0); // square nib of radius 123 twips at magnification 5, about 6 pixels
    std::unique_ptr<KTMemoryDIB> plain(styles.RenderLinePreview(20, 5));
    ASSERT_EQ(plain->GetWidth(), 20);
    EXPECT_EQ(Pixel(*plain, 10, 10), 0x000000FFu);
    EXPECT_EQ(Pixel(*plain, 10, 14), 0x000000FFu);
    EXPECT_EQ(Pixel(*plain, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*plain, 1, 1), 0xFFFFFFFFu); // opaque white around it

    styles.SetFactor(2.0); // squeezed vertically by half
    std::unique_ptr<KTMemoryDIB> flat(styles.RenderLinePreview(20, 5));
    EXPECT_EQ(Pixel(*flat, 14, 10), 0x000000FFu);
    EXPECT_EQ(Pixel(*flat, 10, 14), 0xFFFFFFFFu);

    styles.SetFactor(1.0);
    styles.SetAmount(45.0); // the square's corner now points up
    std::unique_ptr<KTMemoryDIB> turned(styles.RenderLinePreview(20, 5));
    EXPECT_EQ(Pixel(*turned, 9, 3), 0x000000FFu);
    EXPECT_EQ(Pixel(*turned, 15, 5), 0xFFFFFFFFu);

    // A nib larger than the asked size makes the preview larger.
    styles.SetLineWidth(20.0);
    std::unique_ptr<KTMemoryDIB> large(styles.RenderLinePreview(10, 5));
    EXPECT_GT(large->GetWidth(), 10);
}
