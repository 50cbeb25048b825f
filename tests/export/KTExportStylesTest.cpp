// Styles as placed objects show them in the vector text writers: gradient stops through a colour
// transform that reaches a channel's limit, and the pictures of bitmap fills beyond their bitmap.

#include "export/KTExportStyles.h"

#include "tests/export/ExportTestMovies.h"

#include <gtest/gtest.h>

TEST(ExportStyles, TransformedStopsBendWhereAChannelReachesItsLimit) {
    KTFillStyleGradient g;
    g.AddPoint(0, KTColorRGBA(0x10D000FF));
    g.AddPoint(255, KTColorRGBA(0x100000FF));
    KTExportStyles styles;
    EXPECT_EQ(styles.Stops(g).size(), 2u);
    KTColorTransform cx;
    cx.m_greenAdd = 60;
    cx.UpdateIdentityFlag();
    styles.SetColorTransform(&cx);
    // Green runs 208 + 60 → 60: it stays at 255 until 208 (1 - u) + 60 = 255, u = 13 / 208.
    const std::vector<KTGradientStop> stops = styles.Stops(g);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].color, KTColorRGBA(0x10FF00FF));
    EXPECT_NEAR(stops[1].offset, 13.0 / 208.0, 1e-9);
    EXPECT_EQ(stops[1].color, KTColorRGBA(0x10FF00FF));
    EXPECT_EQ(stops[2].color, KTColorRGBA(0x103C00FF));
}

TEST(ExportStyles, PicturesRepeatEdgeTexelsOrTheBitmap) {
    KTMemoryDIB bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2, 32));
    const uint8_t texels[4] = {10, 20, 30, 40};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = bitmap.GetRowAddress(y) + x * 4;
            p[0] = p[1] = p[2] = texels[y * 2 + x], p[3] = 255;
        }
    KTFillStyleBitmap fill;
    fill.m_bitmap = &bitmap;
    const KTTexelRect rect{-1, 0, 3, 1};
    struct Case {
        uint8_t type;
        uint8_t row[4];
    } cases[] = {{KTFillStyleBitmap::kClipped, {10, 10, 20, 20}},
                 {KTFillStyleBitmap::kTiled, {20, 10, 20, 10}}};
    KTExportStyles styles;
    for (const Case& c : cases) {
        fill.m_fillType = c.type;
        KTMemoryDIB picture;
        ASSERT_TRUE(styles.Picture(fill, rect, picture));
        ASSERT_EQ(picture.GetWidth(), 4);
        ASSERT_EQ(picture.GetHeight(), 1);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture.GetRowAddress(0)[x * 4], c.row[x]) << int(c.type) << " " << x;
    }
    // A region far beyond the limit is cut to the bitmap's neighbourhood.
    const KTTexelRect huge{-100000, -100000, 100000, 100000};
    EXPECT_EQ(KTExportStyles::Limited(fill, huge), (KTTexelRect{-2, -2, 4, 4}));
}
