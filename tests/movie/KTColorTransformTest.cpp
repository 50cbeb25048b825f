#include "movie/KTColorTransform.h"

#include <gtest/gtest.h>

namespace {

KTColorTransform Make(int32_t multiply, int32_t add) {
    KTColorTransform t;
    t.m_alphaMultiply = t.m_redMultiply = t.m_greenMultiply = t.m_blueMultiply = multiply;
    t.m_alphaAdd = t.m_redAdd = t.m_greenAdd = t.m_blueAdd = add;
    t.UpdateIdentityFlag();
    return t;
}

// One channel value through the transform.
int32_t Apply(const KTColorTransform& t, int32_t v) {
    int32_t c[4] = {v, v, v, v};
    t.ApplyToInts(c, 1);
    return c[2];
}

} // namespace

TEST(KTColorTransform, ApplyClampsEachChannelAndReportsTranslucency) {
    KTColorTransform t;
    EXPECT_TRUE(t.IsIdentity());
    t.m_redMultiply = 512;
    t.m_greenAdd = -300;
    t.m_blueMultiply = 128;
    t.m_blueAdd = 10;
    t.UpdateIdentityFlag();
    EXPECT_FALSE(t.IsIdentity());
    uint32_t in[2] = {0xC8C8C8FF, 0x10203040};
    uint32_t out[2];
    EXPECT_FALSE(t.ApplyToBytes(in, out, 1));
    EXPECT_EQ(out[0], 0xFF006EFFu); // red 400 → 255, green → 0, blue 100 + 10, alpha kept
    EXPECT_TRUE(t.ApplyToBytes(in, out, 2));
    EXPECT_EQ(out[1], 0x20002240u);

    KTColorTransform fade;
    fade.m_alphaAdd = -1; // alpha 255 → 254 is translucent
    fade.UpdateIdentityFlag();
    uint32_t opaque = 0x000000FF;
    EXPECT_TRUE(fade.ApplyToBytes(&opaque, &opaque, 1));
    EXPECT_EQ(opaque, 0x000000FEu);

    // Four ints per colour in the order blue, green, red, alpha, in place.
    int32_t colours[8] = {200, 200, 200, 255, 10, 20, 30, 40};
    t.ApplyToInts(colours, 2);
    EXPECT_EQ(colours[0], 110);
    EXPECT_EQ(colours[1], 0);
    EXPECT_EQ(colours[2], 255);
    EXPECT_EQ(colours[3], 255);
    EXPECT_EQ(colours[4], 15);
    EXPECT_EQ(colours[6], 60);

    // A bitmap pixel, A << 24 | R << 16 | G << 8 | B, takes each channel's own terms.
    EXPECT_EQ(t.ApplyToPixel(0xFFC8C8C8u), 0xFFFF006Eu);
    EXPECT_EQ(t.ApplyToPixel(0x40102030u), 0x40200022u);
}

TEST(KTColorTransform, ConcatComposesLikeApplyingBothInTurn) {
    // Identity skipped; add terms compose once, not twice.
    KTColorTransform outer = Make(256, 10), inner = Make(256, 10);
    outer.Concat(inner);
    EXPECT_EQ(outer.m_redAdd, 20);
    EXPECT_EQ(outer.m_alphaAdd, 20);

    KTColorTransform unchanged = Make(128, 5);
    unchanged.Concat(KTColorTransform());
    EXPECT_EQ(unchanged.m_redMultiply, 128);
    EXPECT_EQ(unchanged.m_redAdd, 5);

    struct Case {
        int32_t outerMultiply, outerAdd, innerMultiply, innerAdd;
    } cases[] = {
        {256, 10, 256, 10}, {128, 0, 256, 100}, {512, -20, 64, 30}, {256, 0, 128, -40}, {192, 16, 320, 8}};
    for (const Case& k : cases) {
        KTColorTransform a = Make(k.outerMultiply, k.outerAdd), b = Make(k.innerMultiply, k.innerAdd);
        KTColorTransform composed = a;
        composed.Concat(b);
        for (int32_t v : {0, 1, 37, 128, 200, 255}) {
            int32_t between = k.innerAdd + ((v * k.innerMultiply) >> 8);
            if (between < 0 || between > 255)
                continue; // applying in turn clips in between; one transform cannot
            // Each step may truncate once; the composition stays within one unit of applying both.
            EXPECT_NEAR(Apply(composed, v), Apply(a, Apply(b, v)), 1)
                << k.outerMultiply << "," << k.outerAdd << " after " << k.innerMultiply << "," << k.innerAdd
                << " on " << v;
        }
    }

    // Add terms are limited to -256..256; the identity flag is left for the caller.
    KTColorTransform big = Make(256, 200);
    big.Concat(Make(256, 200));
    EXPECT_EQ(big.m_greenAdd, 256);
    KTColorTransform flagged;
    flagged.Concat(Make(256, 3));
    EXPECT_TRUE(flagged.IsIdentity());
    flagged.UpdateIdentityFlag();
    EXPECT_FALSE(flagged.IsIdentity());
}
