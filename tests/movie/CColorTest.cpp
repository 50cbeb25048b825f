/*
 * Checks how the colour classes convert, limit, combine, copy and compare their float channels.
 * Packed words and bytes go in through the setters and come back as floats, and whole colours are
 * then clamped, combined or cloned. CColor holds a transparency where CRGBAColor holds an alpha,
 * so a value passing between them is turned over as 1 - x. The position travels with a copy but
 * takes no part in comparison, and the results of arithmetic start at position zero.
 */
#include "movie/CColor.h"

#include "foundation/CVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

TEST(CColor, ColorRefConversionsRoundHalfUpAndKeepOtherFields) {
    CRGBColor c(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(c.GetCOLORREF(), 0x000080FFu); // 0.5 × 255 + 0.5 = 128

    // The cases sit on either side of a rounding step: 0.998 × 255 + 0.5 = 254.99 gives 254, while
    // 0.999 × 255 + 0.5 = 255.245 gives 255. A slightly negative channel still lands on 0.
    struct Case {
        float channel;
        uint32_t byte;
    } cases[] = {{0.0f, 0}, {1.0f, 255}, {0.2f, 51}, {0.998f, 254}, {0.999f, 255}, {-0.001f, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(CRGBColor(0, 0, k.channel).GetCOLORREF(), k.byte << 16) << k.channel;

    CColor colour(0, 0, 0, 0.25f, 0.75f);
    // Red is the low byte of the word, so 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    colour.SetCOLORREF(0x00336699);
    EXPECT_FLOAT_EQ(colour.m_red, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(colour.m_green, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(colour.m_blue, 0x33 / 255.0f);
    EXPECT_EQ(colour.m_extra, 0.25f);
    EXPECT_EQ(colour.m_transparency, 0.75f);
    EXPECT_EQ(colour.GetCOLORREF(), 0x00336699u);

    CRGBAColor rgba(0, 0, 0, 0.1f);
    // Here the fourth channel is not kept: alpha goes from 0.1 to 1, whereas CColor above kept its
    // extra and transparency.
    rgba.SetCOLORREF(0x000000FF);
    EXPECT_EQ(rgba.m_red, 1.0f);
    EXPECT_EQ(rgba.m_alpha, 1.0f);
}

TEST(CColor, SettersSetExtraAndTransparencyAndLeaveThePosition) {
    CColor c;
    c.m_position = 0.4f;
    c.Set(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    // SetRGB clears the extra and transparency that the call before it set to 0.4 and 0.5.
    c.SetRGB(0.5f, 0.6f, 0.7f);
    EXPECT_EQ(c.m_extra, 0.0f);
    EXPECT_EQ(c.m_transparency, 0.0f);
    c.SetRGBAlpha(1, 1, 1, 0.25f);
    EXPECT_FLOAT_EQ(c.m_transparency, 0.75f);

    // A non-zero extra goes in first, so the zero found below must come from SetBytes.
    c.Set(0, 0, 0, 0.9f, 0);
    c.SetBytes(255, 0, 0x1FF, 128); // only the low 8 bits count
    EXPECT_EQ(c.m_red, 1.0f);
    EXPECT_EQ(c.m_blue, 1.0f);
    EXPECT_EQ(c.m_extra, 0.0f);
    EXPECT_FLOAT_EQ(c.m_transparency, 1.0f - 128.0f / 255.0f);
    // Still the value assigned at the start: none of the setters called since has touched the
    // position.
    EXPECT_EQ(c.m_position, 0.4f);

    float rgba[4];
    c.GetRGBA(rgba);
    EXPECT_FLOAT_EQ(rgba[3], 128.0f / 255.0f);

    CRGBAColor a;
    a.SetBytes(0, 51, 102, 0);
    EXPECT_FLOAT_EQ(a.m_green, 0.2f);
    EXPECT_EQ(a.m_alpha, 0.0f);
    // SetFromColor must bring the position across as well as turn transparency 0.4 back into alpha
    // 0.6.
    c.m_position = 0.7f;
    c.SetRGBAlpha(0.1f, 0.2f, 0.3f, 0.6f);
    a.SetFromColor(c);
    EXPECT_EQ(a.m_position, 0.7f);
    EXPECT_FLOAT_EQ(a.m_alpha, 0.6f);
}

TEST(CColor, ClampLimitsEveryChannelAndKeepsNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CColor c(1.5f, -0.5f, nan, 2.0f, -0.2f);
    c.Clamp();
    EXPECT_EQ(c.m_red, 1.0f);
    EXPECT_EQ(c.m_green, 0.0f);
    // NaN compares unequal even to itself, so isnan is needed here.
    EXPECT_TRUE(std::isnan(c.m_blue));
    EXPECT_EQ(c.m_extra, 1.0f);
    EXPECT_EQ(c.m_transparency, 0.0f);
    c.m_transparency = 1.3f;
    c.Clamp();
    EXPECT_EQ(c.m_transparency, 1.0f);

    CRGBAColor a(2, 0.5f, 0.5f, -1);
    a.Clamp();
    EXPECT_EQ(a.m_red, 1.0f);
    EXPECT_EQ(a.m_alpha, 0.0f);
    CRGBColor rgb(3, 0.5f, -3);
    rgb.Clamp();
    EXPECT_EQ(rgb.m_red, 1.0f);
    EXPECT_EQ(rgb.m_blue, 0.0f);
}

TEST(CColor, IsPlainLimits) {
    // The limit of 0.001 is itself outside the plain range, and a small negative extra counts by
    // its size.
    struct Case {
        float extra, transparency;
        bool plain;
    } cases[] = {{0, 0, true},       {0, 0.0009f, true},  {0, 0.0011f, false},
                 {0, 0.001f, false}, {-0.0009f, 0, true}, {0.002f, 0, false}};
    for (const Case& k : cases)
        EXPECT_EQ(CColor(1, 1, 1, k.extra, k.transparency).IsPlain(), k.plain)
            << k.extra << " " << k.transparency;
    // CRGBAColor has no such tolerance: an alpha of 1e-9 is already enough to make it not plain.
    EXPECT_TRUE(CRGBAColor(1, 1, 1, 0).IsPlain());
    EXPECT_FALSE(CRGBAColor(1, 1, 1, 1e-9f).IsPlain());
    EXPECT_FALSE(CRGBColor(0, 0, 0).IsPlain());
}

TEST(CColor, ArithmeticUsesRedGreenBlueOnlyAndGivesPositionZero) {
    CColor c(0.2f, 0.4f, 0.6f, 0.9f, 0.9f);
    c.m_position = 0.5f;
    // The operand's position of 0.5 must not reach the result.
    CRGBColor sum = c + 0.1f;
    EXPECT_FLOAT_EQ(sum.m_green, 0.5f);
    EXPECT_EQ(sum.m_position, 0.0f);
    CRGBColor product = c * CRGBColor(2, 0.5f, 0);
    EXPECT_FLOAT_EQ(product.m_red, 0.4f);
    EXPECT_FLOAT_EQ(product.m_green, 0.2f);
    EXPECT_EQ(product.m_blue, 0.0f);
    EXPECT_FLOAT_EQ((c * 2.0f).m_blue, 1.2f);
    CRGBColor inverse = CRGBColor::SubtractFromScalar(1.0f, c);
    EXPECT_FLOAT_EQ(inverse.m_red, 0.8f);
    EXPECT_FLOAT_EQ(inverse.m_blue, 0.4f);
    // The extra and transparency of 0.9 are larger but are not considered.
    EXPECT_FLOAT_EQ(c.GetMaxComponent(), 0.6f);
    // Subtraction between two CRGBAColor values includes alpha and does not clamp: 0.5 - 0.75
    // stays -0.25.
    CRGBAColor d = CRGBAColor(0.5f, 0.5f, 0.5f, 1) - CRGBAColor(0.25f, 0.75f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(d.m_red, 0.25f);
    EXPECT_FLOAT_EQ(d.m_green, -0.25f);
    EXPECT_FLOAT_EQ(d.m_alpha, 0.5f);

    // Unlike the operators above, Squared also works on the extra and the transparency.
    CColor sq = CColor(0.5f, 2, 0, 0.5f, 0.1f).Squared();
    EXPECT_FLOAT_EQ(sq.m_green, 4.0f);
    EXPECT_FLOAT_EQ(sq.m_extra, 0.25f);
    EXPECT_FLOAT_EQ(sq.m_transparency, 0.01f);
}

TEST(CColor, CloneCopyAndComparisonKeepTheFiveChannels) {
    CColor c(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    c.m_position = 0.6f;
    std::unique_ptr<CBlendObject> clone(c.Clone());
    // The class is asserted first because the static_cast below is valid only for a real CColor.
    ASSERT_EQ(clone->GetRuntimeClass(), KT_RUNTIME_CLASS(CColor));
    const CColor& copy = static_cast<const CColor&>(*clone);
    EXPECT_EQ(copy.m_position, 0.6f);
    EXPECT_TRUE(copy == c);
    CColor other = c;
    other.m_extra = 0.41f;
    EXPECT_TRUE(other != c);
    other = c;
    other.m_position = 0; // the position is not a channel
    EXPECT_FALSE(other != c);

    CVector point;
    CColor out;
    EXPECT_TRUE(c.ColorAt(nullptr, point, out));
    EXPECT_EQ(out.m_transparency, 0.5f);
    EXPECT_EQ(out.m_position, 0.6f);
    CRGBAColor rgba(0.1f, 0.2f, 0.3f, 0.4f), rgbaOut;
    // A CRGBAColor declines to fill a CColor and answers through ColorAtRGBA instead, so callers
    // have to check the result.
    EXPECT_FALSE(rgba.ColorAt(nullptr, point, out));
    EXPECT_TRUE(rgba.ColorAtRGBA(nullptr, point, rgbaOut));
    EXPECT_EQ(rgbaOut.m_alpha, 0.4f);
}
