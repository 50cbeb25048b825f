/*
 * Checks colour words, gradient ramps, the fill and line style classes and the arrays that collect
 * them. Gradient points are added first, and BuildRamp then spreads them over 256 entries. The
 * ramp is derived data: a copy does not carry it and equality ignores it. The arrays look a style
 * up before adding it and hold plain pointers, so who frees a style depends on whether it was
 * added or matched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"

namespace {

// Each pair is a ratio and a colour word in the order red, green, blue, alpha. Points are added in
// the order given, without sorting, which the test with falling ratios needs. The ramp is not
// built here.
KTFillStyleGradient Gradient(std::initializer_list<std::pair<uint8_t, uint32_t>> points) {
    KTFillStyleGradient g;
    for (auto [ratio, word] : points)
        g.AddPoint(ratio, KTColorRGBA(word));
    return g;
}

} // namespace

TEST(ColorRGBA, WordLayoutAndFloats) {
    KTColorRGBA c(0x11223344);
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x44); // alpha, blue, green, red
    EXPECT_EQ(bytes[1], 0x33);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x11);
    EXPECT_EQ(KTColorRGBA::FromFloats(1.0, 0.5, 0.0, 1.0).GetWord(), 0xFF8000FFu);
    // Values outside 0..1 are limited before packing: 2.0 gives 0xFF and -0.01 gives 0.
    EXPECT_EQ(KTColorRGBA::FromFloats(2.0, -0.01, 0.999, 0.0).GetWord(), 0xFF00FF00u);
}

TEST(GradientRamp, Segments) {
    KTFillStyleGradient g = Gradient({{0, 0xFF0000FF}, {255, 0x0000FFFF}});
    g.BuildRamp();
    EXPECT_EQ(g.m_ramp[0], 0xFF0000FFu);
    EXPECT_EQ(g.m_ramp[255], 0x0000FFFFu);
    // The step divides by the ratio distance plus one: (255 << 16) / 256 = 65280, and 128 × 65280
    // >> 16 = 127. That step reaches just 254 at entry 255, so the last colour has to be written
    // there on its own.
    EXPECT_EQ(g.m_ramp[128], 0x7F007FFFu); // red 127, blue 127
    EXPECT_FALSE(g.IsSimple());

    // Ratios 0, 200, 100: the decreasing segment is skipped; from 100 on the last colour.
    KTFillStyleGradient d = Gradient({{0, 0x000000FF}, {200, 0xC80000FF}, {100, 0x00FF00FF}});
    // The marker value would show up in an entry that BuildRamp failed to write.
    std::fill(d.m_ramp, d.m_ramp + 256, 0xDEADBEEFu);
    d.BuildRamp();
    EXPECT_EQ(d.m_ramp[0], 0x000000FFu);
    EXPECT_EQ(d.m_ramp[99] >> 24, 98u); // (200 << 16) / 201 per entry
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(d.m_ramp[i], 0x00FF00FFu) << i;

    // Entries before the first ratio take the first colour; an inner segment stops one step short.
    KTFillStyleGradient e = Gradient({{50, 0x00000000}, {60, 0x000000FF}, {70, 0x00000000}});
    e.BuildRamp();
    EXPECT_EQ(e.m_ramp[0], 0u);
    EXPECT_EQ(e.m_ramp[49], 0u);
    EXPECT_EQ(e.m_ramp[59], 208u);  // 9 × ((255 << 16) / 11) >> 16
    EXPECT_EQ(e.m_ramp[60], 0xFFu); // 231 from the first segment, then the next one starts at its colour
    EXPECT_EQ(e.m_ramp[70], 0u);

    KTFillStyleGradient one = Gradient({{128, 0x12345678}});
    one.BuildRamp();
    // A single point counts as simple and fills the whole ramp, including the entries before its
    // ratio of 128.
    EXPECT_TRUE(one.IsSimple());
    for (uint32_t v : one.m_ramp)
        ASSERT_EQ(v, 0x12345678u);

    KTFillStyleGradient none;
    none.m_ramp[7] = 42;
    none.BuildRamp();
    // With no points BuildRamp leaves the ramp as it was and does not clear it.
    EXPECT_EQ(none.m_ramp[7], 42u);
}

TEST(GradientRamp, LinearRGBMixesInLinearLight) {
    // Red to blue at half alpha through linear light: the middle holds half of each in linear light
    // (sRGB 188), alpha mixes as it stands; the ends and what lies past them are the colours.
    KTFillStyleGradient g = Gradient({{0, 0xFF000080}, {100, 0x0000FF00}, {200, 0x00FF00FF}});
    g.m_interpolation = KTFillStyleGradient::kInterpolateLinearRGB;
    g.BuildRamp();
    EXPECT_EQ(g.m_ramp[0], 0xFF000080u);
    // Halfway, red and blue are both 188 (0xBC), where a plain byte mix would give about 127.
    // Alpha goes from 0x80 to 0 and is 0x40 here.
    EXPECT_EQ(g.m_ramp[50], 0xBC00BC40u);
    EXPECT_EQ(g.m_ramp[100], 0x0000FF00u);
    EXPECT_EQ(g.m_ramp[200], 0x00FF00FFu);
    EXPECT_EQ(g.m_ramp[255], 0x00FF00FFu);
    KTFillStyleGradient copy(g);
    EXPECT_EQ(copy.m_interpolation, KTFillStyleGradient::kInterpolateLinearRGB);
}

TEST(FillStyles, ClassAnswers) {
    KTFillStyleColor solid(0x102030FF);
    KTLineStyle line(0x102030FF, 40);
    KTFillStyleGradient grad = Gradient({{0, 0x000000FF}, {255, 0xFFFFFF80}});
    KTFillStyleBitmap bitmap;
    // A line style reports the class name of a solid fill, so the runtime class cannot tell the
    // two apart. The clone test uses dynamic_cast for that reason.
    EXPECT_STREQ(line.GetRuntimeClass()->m_className, "KTFillStyleColor");
    EXPECT_STREQ(grad.GetRuntimeClass()->m_className, "KTFillStyleGradient");
    EXPECT_STREQ(bitmap.GetRuntimeClass()->m_className, "KTFillStyleBitmap");
    EXPECT_TRUE(solid.IsSolid() && line.IsSolid() && grad.IsGradient() && bitmap.IsBitmap());
    EXPECT_FALSE(solid.IsGradient() || grad.IsSolid() || bitmap.IsSolid() || solid.IsBitmap());
    // A gradient answers with the colour of its first point, and a bitmap fill with 0.
    EXPECT_EQ(grad.GetColor().GetWord(), 0x000000FFu);
    EXPECT_EQ(bitmap.GetColor().GetWord(), 0u);
    EXPECT_EQ(bitmap.m_bitmapId, -1);
    EXPECT_EQ(KTLineStyle().m_width, 1);

    EXPECT_FALSE(solid.UpdateTransparency());
    EXPECT_TRUE(KTFillStyleColor(0x102030FE).UpdateTransparency());
    EXPECT_TRUE(grad.UpdateTransparency());
    EXPECT_TRUE(grad.m_transparent);
    // The translucent second colour is still stored, but beyond the count it must be ignored.
    grad.m_count = 1; // only the first point counts
    EXPECT_FALSE(grad.UpdateTransparency());
    EXPECT_FALSE(bitmap.UpdateTransparency());
    KTMemoryDIB dib;
    dib.Create(2, 2, 32);
    dib.SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    // The style only borrows the bitmap. It lives on the stack and is destroyed before the style,
    // so the style must neither delete it nor use it in its destructor.
    bitmap.m_bitmap = &dib;
    EXPECT_TRUE(bitmap.UpdateTransparency());
}

TEST(FillStyles, EqualityCloneAndCopies) {
    KTFillStyleColor solid(0x102030FF);
    KTLineStyle thin(0x102030FF, 20), thick(0x102030FF, 80);
    EXPECT_TRUE(solid.IsEqual(thin));
    EXPECT_TRUE(thin.IsEqual(thick)); // the width is not compared
    EXPECT_FALSE(solid.IsEqual(KTFillStyleColor(0x102031FF)));
    // The operator, unlike IsEqual, does compare the width, so the two are not interchangeable.
    EXPECT_FALSE(thin == thick);

    std::unique_ptr<KTFillStyle> clone(thick.Clone());
    ASSERT_TRUE(dynamic_cast<KTLineStyle*>(clone.get()));
    EXPECT_EQ(static_cast<KTLineStyle*>(clone.get())->m_width, 80);
    // The argument is typed as a solid fill, yet the width of 80 is carried over because the
    // object really is a line style. A true solid fill gives the default width of 1.
    EXPECT_EQ(KTLineStyle(static_cast<const KTFillStyleColor&>(thick)).m_width, 80);
    EXPECT_EQ(KTLineStyle(solid).m_width, 1);

    KTFillStyleGradient g = Gradient({{0, 0xFF0000FF}, {255, 0x0000FFFF}});
    g.m_matrix.m_tx = 7;
    g.BuildRamp();
    KTFillStyleGradient copy(g);
    EXPECT_EQ(copy.m_ramp[0], 0u); // the ramp is rebuilt by the owner
    // Equal although only g has a ramp, so the comparison must rest on the fields the ramp is made
    // from.
    EXPECT_TRUE(copy.IsEqual(g));
    // Each entry changes one field that IsEqual must notice. A field left out of the comparison
    // would make FindOrAdd merge two different gradients.
    struct {
        const char* name;
        void (*change)(KTFillStyleGradient&);
    } changes[] = {
        {"type", [](KTFillStyleGradient& x) { x.m_type = KTFillStyleGradient::kRadial; }},
        {"matrix", [](KTFillStyleGradient& x) { x.m_matrix.m_c = 1; }},
        {"count", [](KTFillStyleGradient& x) { x.m_count = 1; }},
        {"ratio", [](KTFillStyleGradient& x) { x.m_ratios[1] = 254; }},
        {"colour", [](KTFillStyleGradient& x) { x.m_colors[0].alpha = 1; }},
        {"end point", [](KTFillStyleGradient& x) { x.m_endY = 5; }},
        {"spread", [](KTFillStyleGradient& x) { x.m_spread = KTFillStyleGradient::kReflect; }},
        {"interpolation",
         [](KTFillStyleGradient& x) { x.m_interpolation = KTFillStyleGradient::kInterpolateLinearRGB; }},
    };
    for (auto& c : changes) {
        KTFillStyleGradient other(g);
        c.change(other);
        EXPECT_FALSE(other.IsEqual(g)) << c.name;
    }
    EXPECT_FALSE(g.IsEqual(solid));
    EXPECT_FALSE(solid.IsEqual(g));
    KTFillStyleBitmap b;
    // A bitmap fill is not equal even to itself, so FindOrAdd below gives the new one an entry of
    // its own.
    EXPECT_FALSE(b.IsEqual(b));
}

TEST(FillStyles, ArraysFindOrAdd) {
    KTFillStyleArray fills;
    EXPECT_EQ(fills.FindOrAdd(new KTFillStyleColor(0xFF0000FF)), 0);
    auto* g = new KTFillStyleGradient(Gradient({{0, 1}, {9, 2}}));
    EXPECT_EQ(fills.FindOrAdd(g), 1);
    // This style is on the stack and may be passed only because an equal one is already present.
    // If it were added, DeleteAll would try to free it.
    KTFillStyleColor sameRed(0xFF0000FF);
    EXPECT_EQ(fills.FindOrAdd(&sameRed), 0);
    KTFillStyleGradient sameGradient(*g);
    EXPECT_EQ(fills.FindOrAdd(&sameGradient), 1);
    EXPECT_EQ(fills.GetSize(), 2);
    EXPECT_EQ(fills.FindOrAdd(new KTFillStyleBitmap), 2);
    EXPECT_EQ(fills.GetStyle(5), nullptr);
    KTFillStyleArray alias;
    alias = fills; // pointers, not clones
    EXPECT_EQ(alias.GetStyle(1), g);
    // This frees the styles that alias also points to. Those pointers must not be used afterwards,
    // and calling DeleteAll on alias too would free them twice.
    fills.DeleteAll();
    EXPECT_EQ(fills.GetSize(), 0);

    KTLineStyleArray lines;
    auto* thin = new KTLineStyle(0x000000FF, 20);
    EXPECT_EQ(lines.FindOrAddEqual(thin), 0);
    KTLineStyle thinAgain(0x000000FF, 20);
    EXPECT_EQ(lines.FindOrAddEqual(&thinAgain), 0);
    auto* thick = new KTLineStyle(0x000000FF, 40);
    // The width counts in this lookup: the same colour at 40 instead of 20 becomes a second entry.
    EXPECT_EQ(lines.FindOrAddEqual(thick), 1);
    EXPECT_EQ(lines.FindOrAddPointer(thick), 1);
    auto* equalButOther = new KTLineStyle(0x000000FF, 40);
    // Lookup by pointer ignores equal contents, so a separate object with the same colour and
    // width gets its own entry.
    EXPECT_EQ(lines.FindOrAddPointer(equalButOther), 2);
    lines.DeleteAll();
    EXPECT_EQ(lines.GetSize(), 0);
}

TEST(FillStyles, DumpTexts) {
    KTFillStyleGradient g = Gradient({{0, 0x11223344}, {255, 0xAABBCCDD}});
    // Capturing has to start before the first Dump, since the texts go straight to standard
    // output.
    testing::internal::CaptureStdout();
    KTFillStyleColor(0x11223344).Dump();
    KTLineStyle(0x11223344, 30).Dump();
    g.Dump();
    KTFillStyleBitmap().Dump();
    // The line width is printed divided by 20, so 30 appears as 1.50. Colours are printed with
    // alpha first, so 0x11223344 becomes 44112233. The bitmap fill adds nothing, and the text ends
    // with the gradient's last point.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n   Solid Fill Color ARGB 44112233"
                                                      "\n   Line Width = 1.50, Color ARGB 44112233"
                                                      "\n   Gradient Fill Style with 2 color points"
                                                      "\n   Color at:  0 ARGB:44112233 "
                                                      "\n   Color at:255 ARGB:ddaabbcc ");
}
