/*
 * Checks an extent: four edges held as fractions of a size, the size in inches, centimetres or
 * pixels, and a resolution that turns it into whole pixels. The first tests change units,
 * resolution and edges through the setters and read back the derived pixel values. The later ones
 * pass the same state through archive bytes, where Record builds stored states that the setters
 * would have clamped. The last test feeds in NaN and huge floats to pin down what the conversion
 * to int32_t gives for them.
 */
#include "scene/CExtentObject.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/ArchiveBytes.h"
#include "foundation/CVector.h"
#include "foundation/KTIntRect.h"

using namespace kalvotest;

namespace {

// Arguments follow the stored field order, so the chain below must keep its order too. Nothing is
// clamped here, which lets a test store a left edge beyond the right one.
Bytes Record(float left, float right, float top, float bottom, float width, float height, int32_t dpiX,
             int32_t dpiY, int32_t unit) {
    return ByteWriter()
        .U32(1)
        .F32(left)
        .F32(right)
        .F32(top)
        .F32(bottom)
        .F32(width)
        .F32(height)
        .I32(dpiX)
        .I32(dpiY)
        .I32(1234) // stored pixel size: replaced by the computed one
        .I32(5678)
        .I32(unit)
        .bytes();
}

} // namespace

// The defaults are 3 by 3 inches at 100 dpi, hence 3 * 100 = 300 pixels.
TEST(CExtentObject, DefaultsAndUnitConversions) {
    CExtentObject e;
    EXPECT_EQ(e.GetPixelWidth(), 300);
    EXPECT_EQ(e.GetPixelHeight(), 300);
    EXPECT_EQ(e.GetLimitXInUnit(), 32);
    EXPECT_EQ(e.GetLimitYInUnit(), 32);

    CExtentObject cm;
    EXPECT_TRUE(cm.ConvertToCentimeters());
    EXPECT_FLOAT_EQ(cm.GetWidth(), 7.62f);
    EXPECT_EQ(cm.GetPixelWidth(), 300);
    // The limit follows the unit as a whole number: 32 * 2.54 = 81.28, reported as 81.
    EXPECT_EQ(cm.GetLimitXInUnit(), 81);
    EXPECT_TRUE(cm.ConvertToCentimeters()); // already
    EXPECT_TRUE(cm.ConvertToInches());
    EXPECT_FLOAT_EQ(cm.GetWidth(), 3.0f);

    CExtentObject px;
    px.SetDPI(72, 72);
    EXPECT_EQ(px.GetPixelWidth(), 216);
    EXPECT_TRUE(px.ConvertToPixels());
    EXPECT_EQ(px.GetWidth(), 216.0f);
    EXPECT_EQ(px.GetUnits(), CExtentObject::unitPixels);
    EXPECT_EQ(px.GetPixelWidth(), 216);
    // The pixel limit does not follow the resolution: at 72 dpi it is 3200, not 32 * 72 = 2304.
    EXPECT_EQ(px.GetLimitXInUnit(), 3200);
    // Leaving pixels divides by the resolution again: 216 / 72 * 2.54 = 7.62.
    EXPECT_TRUE(px.ConvertToCentimeters());
    EXPECT_FLOAT_EQ(px.GetWidth(), 7.62f);

    // The unit changes without converting: 3 read as centimetres.
    CExtentObject units;
    units.SetUnits(CExtentObject::unitCentimeters);
    EXPECT_EQ(units.GetWidth(), 3.0f);
    // 3 / 2.54 * 100 = 118.11, rounded to 118.
    EXPECT_EQ(units.GetPixelWidth(), 118);
    EXPECT_FLOAT_EQ(units.GetSizeInInches().x, 3.0f / 2.54f);
    EXPECT_FLOAT_EQ(units.GetSizeInCentimeters().x, 3.0f);
}

TEST(CExtentObject, ConversionsRefuseAZeroResolution) {
    CExtentObject e;
    // A zero on one axis is enough to refuse the conversion of both. Callers must look at the
    // returned bool, since a refusal leaves size and unit as they were.
    e.SetDPI(0, 100);
    EXPECT_EQ(e.GetPixelWidth(), 0);
    EXPECT_FALSE(e.ConvertToPixels());
    e.SetUnits(CExtentObject::unitPixels);
    EXPECT_FALSE(e.ConvertToInches());
    EXPECT_FALSE(e.ConvertToCentimeters());
    EXPECT_EQ(e.GetWidth(), 3.0f);
    EXPECT_EQ(e.GetUnits(), CExtentObject::unitPixels);
    // This getter has no way to report failure, so the axis without a resolution reads as 0.
    EXPECT_EQ(e.GetSizeInInches().x, 0.0f);
    e.SetDPI(100, 0);
    EXPECT_FALSE(e.ConvertToPixels()); // even when the unit is pixels already
}

TEST(CExtentObject, FractionSettersKeepTheGap) {
    CExtentObject e;
    // Right is still 1 and the smallest gap is 0.02, so left stops at 1 - 0.02 = 0.98. Each setter
    // returns the value it really stored.
    EXPECT_FLOAT_EQ(e.SetLeft(0.995f), 0.98f);
    EXPECT_FLOAT_EQ(e.SetRight(0.5f), 1.0f); // pushed up to left + gap, then capped at 1
    EXPECT_FLOAT_EQ(e.GetLeft(), 0.98f);
    EXPECT_FLOAT_EQ(e.SetLeft(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(e.SetRight(0.01f), 0.02f);
    EXPECT_FLOAT_EQ(e.SetTop(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(e.SetBottom(2.0f), 1.0f);

    // Rounding of the pixel rectangle: exactly one half rounds down.
    CExtentObject r;
    // With pixels as the unit the size is the pixel size itself, so the products below do not
    // depend on the resolution.
    r.SetUnits(CExtentObject::unitPixels);
    r.SetSize(CSVector2D(10.0f, 4.0f));
    r.SetLeft(0.25f);  // 2.5 -> 2
    r.SetRight(0.66f); // 6.6 -> 7
    r.SetTop(0.125f);  // 0.5 -> 0
    r.SetBottom(0.9f); // 3.6 -> 4
    const KTIntRect rect = r.GetPixelRect();
    EXPECT_EQ(rect.xmin, 2);
    EXPECT_EQ(rect.xmax, 7);
    EXPECT_EQ(rect.ymin, 0);
    EXPECT_EQ(rect.ymax, 4);
}

TEST(CExtentObject, RecordLayoutAndLoading) {
    CExtentObject e;
    e.SetDPI(72, 96);
    Bytes stored = Store([&](KTArchive& ar) { e.Serialize(ar); });
    // Twelve fields of four bytes each. The pixel sizes are written as derived, 3 * 72 = 216 and 3
    // * 96 = 288.
    ASSERT_EQ(stored.size(), 48u);
    EXPECT_EQ(stored, ByteWriter()
                          .U32(1)
                          .F32(0)
                          .F32(1)
                          .F32(0)
                          .F32(1)
                          .F32(3)
                          .F32(3)
                          .I32(72)
                          .I32(96)
                          .I32(216)
                          .I32(288)
                          .I32(0)
                          .bytes());

    CExtentObject back;
    // Left 0.9 lies beyond right 0.5. Loading keeps right and pulls left down to 0.5 - 0.02 =
    // 0.48. The pixel sizes come from 2 * 50 and 4 * 25, both 100.
    ASSERT_EQ(
        Load(Record(0.9f, 0.5f, 0.1f, 0.6f, 2, 4, 50, 25, 0), [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_FLOAT_EQ(back.GetLeft(), 0.48f);
    EXPECT_FLOAT_EQ(back.GetRight(), 0.5f);
    EXPECT_FLOAT_EQ(back.GetTop(), 0.1f);
    EXPECT_EQ(back.GetPixelWidth(), 100);
    EXPECT_EQ(back.GetPixelHeight(), 100);

    EXPECT_EQ(Load(ByteWriter().U32(2).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::badSchema);
    EXPECT_EQ(Load(ByteWriter().U32(1).F32(0).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::endOfFile);
}

TEST(CExtentObject, StoredSizesBeyondAnyPixelCountStayDefined) {
    const float huge = 3e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CExtentObject e;
    // The width overflows upwards and saturates at the int32_t maximum, while a NaN height becomes
    // 0. The load itself still succeeds.
    ASSERT_EQ(Load(Record(nan, nan, 0, 1, huge, nan, 100, 0, 0), [&](KTArchive& ar) { e.Serialize(ar); }), 0);
    EXPECT_EQ(e.GetPixelWidth(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(e.GetPixelHeight(), 0);
    // The result is dropped: with NaN edges the call only has to return.
    e.GetPixelRect();
    ASSERT_EQ(Load(Record(0, 1, 0, 1, -huge, 1, 100, 100, 2), [&](KTArchive& ar) { e.Serialize(ar); }), 0);
    EXPECT_EQ(e.GetPixelWidth(), std::numeric_limits<int32_t>::min());
    // A stored edge of NaN leaves its partner unclamped: the pixel rectangle saturates, it never wraps.
    ASSERT_EQ(Load(Record(1e30f, nan, 3e9f, nan, 100, 100, 100, 100, 2), [&](KTArchive& ar) { e.Serialize(ar); }),
              0);
    // Both minimum edges exceed the int32_t range and the NaN right edge gives 0, so xmin can end
    // up greater than xmax. Code using the rectangle cannot rely on their order after such a load.
    const KTIntRect rect = e.GetPixelRect();
    EXPECT_EQ(rect.xmin, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rect.ymin, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rect.xmax, 0);
}
