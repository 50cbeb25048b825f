/*
 * Checks how an image is looked up as a texture, from a point or ray to a pixel position, then to
 * a filtered colour or a tilted normal. Most tests build a small gradient whose red gives the
 * column and green the row, so a returned colour tells which pixels were read. The double and
 * float overloads are both exercised in wrapping and mapping. Archive records, image files and the
 * pattern that holds an image are covered last, each by writing and reading back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "materials/CImage.h"
#include "materials/patterns/CImagePattern.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"
#include "tests/support/ArchiveBytes.h"

namespace {

// A w x h image whose pixel (x, y from the top) has red x * 10 and green y * 10.
CImage Gradient(int w, int h) {
    CImage image;
    image.bitmap.Create(w, h, 32);
    // The half keeps a conversion that truncates from landing one below x * 10. Channels stay
    // within a byte only while x and y are at most 25; the largest image here, 16 wide, reaches
    // 150.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.bitmap.SetPixelColor(y, x, CColor((x * 10 + 0.5f) / 255.0f, (y * 10 + 0.5f) / 255.0f, 0));
    // The alpha bytes go in first because the flag is then worked out from them.
    image.bitmap.SetAlpha(0xFF000000);
    image.bitmap.UpdateAlphaFlag();
    return image;
}

TEST(ImageWrap, PlanarOffsetsAndWrapping) {
    CImage image;
    image.bitmap.Create(100, 50, 24);
    image.mapping = CImage::mappingPlanar;
    double uv[2];
    // Results are fractions of the image side: 1.25 wraps to 0.25, which is pixel 25 of 100, plus
    // a fixed thousandth of a pixel.
    image.GetImageUV(CVector(1.25, 0, 0), uv);
    EXPECT_NEAR(uv[0] * 100, 25.001, 1e-9);
    image.GetImageUV(CVector(-0.25, 0, 0), uv);
    EXPECT_NEAR(uv[0] * 100, 75.001, 1e-9);
    // Untiled, a position outside is held at the border instead of wrapping: -0.25 gives 0, and
    // 100 gives the last column, 99. A value such as 99.5, already inside, is left alone.
    image.tileX = 0;
    image.GetImageUV(CVector(-0.25, 0, 0), uv);
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_EQ(image.WrapX(100.0), 99.0);
    EXPECT_EQ(image.WrapX(99.5), 99.5);
    image.tileX = 1;
    // Values far out wrap as adding or subtracting the side would, without a loop; NaN goes to 0.
    struct Case {
        double in, out;
    };
    // Doubles near 1e17 are 16 apart, so 1e17 + 37 is really 1e17 + 32; the expected value takes
    // fmod of that same rounded number and gets 32.
    for (const Case c :
         {Case{-100, 0}, Case{250, 50}, Case{-0.5, 99.5}, Case{1e17 + 37, std::fmod(1e17 + 37, 100.0)},
          Case{-1e17, 100 - std::fmod(1e17, 100.0)}, Case{NAN, 0}, Case{INFINITY, 0}, Case{-INFINITY, 0}}) {
        const double w = image.WrapX(c.in);
        EXPECT_GE(w, 0.0) << c.in;
        EXPECT_LT(w, 100.0) << c.in;
        // For -1e17 the formula gives 100 - 0 = 100, which lies outside the half-open range, so
        // only the range checks apply to that case.
        if (std::fmod(c.out, 100.0) == c.out) {
            EXPECT_DOUBLE_EQ(w, c.out) << c.in;
        }
        EXPECT_GE(image.WrapX(float(c.in)), 0.0f) << c.in;
        EXPECT_LT(image.WrapX(float(c.in)), 100.0f) << c.in;
    }
    // With a width of 0 there is nothing to wrap into, and the answer must be 0 rather than a NaN
    // from a remainder by zero.
    CImage empty;
    EXPECT_EQ(empty.WrapX(12.0), 0.0);
}

TEST(ImageSampling, NearestBilinearAndInverseDistance) {
    CImage image = Gradient(4, 3);
    // The nearest lookup takes y = 1 as row 1, hence green 10. The two blending filters below
    // count one row higher up: y = 2 is row 1 for them.
    const double at[2] = {2.0, 1.0};
    CColor c = image.GetPixelColor(at);
    EXPECT_NEAR(c.m_red * 255, 20.5, 0.6);
    EXPECT_NEAR(c.m_green * 255, 10.5, 0.6);
    EXPECT_EQ(c.m_transparency, 0.0f); // 32 bits with alpha 255: opaque

    // Bilinear between rows 0 and 1 and columns 1 and 2.
    image.filter = CImage::filterBilinear;
    // Red is halfway between 10 and 20, so 15. Green is 0.75 x 0 + 0.25 x 10 = 2.5.
    const double mid[2] = {1.5, 1.25};
    c = image.GetColor(mid);
    EXPECT_NEAR(c.m_red * 255, 15.5, 0.6);
    EXPECT_NEAR(c.m_green * 255, 2.5 + 0.5, 0.6); // rows 0 and 1 weighted 0.75 and 0.25
    // Past the right edge the tiled image takes column 0.
    const double edge[2] = {3.5, 1.0};
    c = image.GetColor(edge);
    EXPECT_NEAR(c.m_red * 255, 15.5, 0.6); // halfway between 30 and 0

    image.filter = CImage::filterInverseDistance;
    // On a pixel's exact position the distance is 0 and a weight of one over it would be infinite,
    // so that pixel's own colour has to come back.
    const double exact[2] = {2.0, 2.0};
    c = image.GetColor(exact);
    EXPECT_NEAR(c.m_green * 255, 10.5, 0.6); // P(col, row - 1)
    c = image.GetColor(mid);
    EXPECT_GT(c.m_red * 255, 10);
    EXPECT_LT(c.m_red * 255, 20);

    // A 32-bit image without the alpha flag is opaque whatever its alpha bytes say.
    CImage clear = Gradient(2, 2);
    clear.bitmap.SetAlpha(0);
    // Clearing the flags has to follow SetAlpha and precede the first lookup. Once UpdateAlphaFlag
    // has seen the zero alpha bytes, the same pixel turns fully transparent.
    clear.bitmap.SetFormatFlags(0);
    const double origin[2] = {0, 0};
    EXPECT_EQ(clear.GetPixelColor(origin).m_transparency, 0.0f);
    clear.bitmap.UpdateAlphaFlag();
    EXPECT_EQ(clear.GetPixelColor(origin).m_transparency, 1.0f);
}

// A ray whose hit gave it texture coordinates is looked up there, whatever the point and the mapping; a
// ray without them (or none) by the mapping of the point.
TEST(ImageMapping, RaysWithTextureCoordinatesAreLookedUpThere) {
    CImage image = Gradient(8, 4);
    image.mapping = CImage::mappingSpherical;
    const CVector point(0.3, -0.2, 0.9);
    double mapped[2], uv[2];
    image.GetImagePosition(nullptr, point, mapped);
    CRay ray;
    image.GetImagePosition(&ray, point, uv);
    EXPECT_EQ(uv[0], mapped[0]);
    EXPECT_EQ(uv[1], mapped[1]);
    ray.flags |= CRay::kTextureCoordinates;
    ray.vectorC = CVector(0.25, 0.75, 0);
    image.GetImagePosition(&ray, point, uv);
    // 0.25 x 8 + 0.001 = 2.001. The second coordinate runs up from the bottom while rows count
    // from the top, so 0.75 x 4 + 0.001 is subtracted from 4, giving 0.999. Nearest then reads
    // column 2, row 0: red 20, green 0.
    EXPECT_NEAR(uv[0], 2.001, 1e-9);
    EXPECT_NEAR(uv[1], 4 - 3.001, 1e-9);
    CColor c;
    image.filter = CImage::filterNearest;
    image.ColorAt(&ray, point, c);
    EXPECT_NEAR(c.m_red, 20 / 255.0f, 1e-6);
    EXPECT_NEAR(c.m_green, 0, 1e-6);

    KTTraceRay floatRay;
    const CSVector floatPoint(0.3f, -0.2f, 0.9f);
    float fuv[2], fmapped[2];
    image.GetImagePosition(nullptr, floatPoint, fmapped);
    image.GetImagePosition(&floatRay, floatPoint, fuv);
    EXPECT_EQ(fuv[0], fmapped[0]);
    floatRay.flags |= KTTraceRay::kTextureCoordinate;
    floatRay.texture[0] = 0.625f;
    floatRay.texture[1] = 0.5f;
    image.GetImagePosition(&floatRay, floatPoint, fuv);
    // 0.625 x 8 is column 5 and 4 - 2.001 = 1.999 falls in row 1, hence red 50 and green 10 below.
    EXPECT_NEAR(fuv[0], 5.001f, 1e-5);
    EXPECT_NEAR(fuv[1], 4 - 2.001f, 1e-5);
    image.ColorAt(&floatRay, floatPoint, c);
    EXPECT_NEAR(c.m_red, 50 / 255.0f, 1e-6);
    EXPECT_NEAR(c.m_green, 10 / 255.0f, 1e-6);
}

TEST(ImageMapping, EveryModeGivesCoordinatesInsideTheImage) {
    CImage image = Gradient(8, 4);
    // The origin has no direction, the axis points have no unique longitude, and the huge ones
    // exceed the range of an int once scaled. Each must still give a position below the width and
    // height, since it selects a pixel.
    const CVector points[] = {CVector(0, 0, 0),        CVector(0, 1, 0),       CVector(1, 0, 0),
                              CVector(0, 0, 1),        CVector(-1, 0, 0),      CVector(0.3, 2, -5),
                              CVector(1e9, -3e8, 7e7), CVector(-1e17, 1e17, 3)};
    for (int mapping = 0; mapping <= 5; ++mapping) {
        image.mapping = mapping;
        for (int tile = 0; tile < 2; ++tile) {
            image.tileX = image.tileY = tile;
            for (const CVector& p : points) {
                double uv[2];
                image.GetImagePosition(nullptr, p, uv);
                EXPECT_TRUE(uv[0] >= 0 && uv[0] < 8 && uv[1] >= 0 && uv[1] < 4)
                    << mapping << " " << tile << " " << p.x << "," << p.y << "," << p.z;
                float fuv[2];
                image.GetImagePosition(nullptr, CSVector(float(p.x), float(p.y), float(p.z)), fuv);
                EXPECT_TRUE(fuv[0] >= 0 && fuv[0] < 8 && fuv[1] >= 0 && fuv[1] < 4) << mapping;
                CColor c;
                image.ColorAt(nullptr, p, c);
                EXPECT_TRUE(std::isfinite(c.m_red));
            }
        }
    }
    // The vertical axis has longitude 0 in the spherical mapping.
    image.mapping = CImage::mappingSpherical;
    double uv[2];
    image.MapPoint(CVector(0, 2, 0), uv);
    EXPECT_EQ(uv[0], 0.0);
    // Spherical: a point on +x has longitude 0 and latitude 0 (the middle row).
    image.tileX = image.tileY = 0;
    image.MapPoint(CVector(1, 0, 0), uv);
    EXPECT_DOUBLE_EQ(uv[1], 2.0);
    // Cylindrical, untiled: the height along y.
    image.mapping = CImage::mappingCylindrical;
    image.tileY = 1;
    // Height 0.5 of 4 rows is exactly 2: MapPoint's result carries no added thousandth.
    image.MapPoint(CVector(1, 0.5, 0), uv);
    EXPECT_DOUBLE_EQ(uv[1], 2.0);
}

TEST(ImageBump, FlatImageLeavesTheNormalAndSlopesTiltIt) {
    CImage flat;
    flat.bitmap.Create(4, 4, 24);
    CVector n(0, 0, 1);
    flat.BumpAt(nullptr, CVector(0.3, 0.3, 0), 1.0, n);
    EXPECT_NEAR(n.x, 0, 1e-9);
    EXPECT_NEAR(n.y, 0, 1e-9);
    EXPECT_NEAR(n.z, 1, 1e-9);
    CImage ramp = Gradient(8, 8);
    ramp.mapping = CImage::mappingPlanar;
    CVector m(0, 0, 1);
    // The point falls around pixel (4, 4), away from the edges where the tiled gradient drops from
    // 70 back to 0. The sign and axis of the tilt are left open; only its size and the unit length
    // are checked.
    ramp.BumpAt(nullptr, CVector(0.5, 0.5, 0), 10.0, m);
    EXPECT_NEAR(m.Length(), 1.0, 1e-9);
    EXPECT_GT(std::fabs(m.x) + std::fabs(m.y), 0.01);
    // A normal parallel to the vertical gives a zero cross product with it, so a frame built that
    // way would turn into NaN and fail even with an amount of 0.
    CVector up(0, 1, 0); // along the vertical: its own frame
    ramp.BumpAt(nullptr, CVector(0.5, 0.5, 0), 0.0, up);
    EXPECT_NEAR(up.y, 1, 1e-9);
}

TEST(ImageRecords, RoundTripAndTheOldForm) {
    CImage image = Gradient(5, 3);
    image.filter = 4;
    image.mapping = 3;
    // Only one of the two tile settings is changed, so a record that swapped them would be
    // noticed.
    image.tileY = 0;
    image.mappingSize = CVector(2, 1, 0);
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { image.Serialize(ar); });
    CImage read;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read.Serialize(ar); }), 0);
    EXPECT_EQ(read.filter, 4);
    EXPECT_EQ(read.mapping, 3);
    EXPECT_EQ(read.tileX, 1);
    EXPECT_EQ(read.tileY, 0);
    EXPECT_EQ(read.mappingSize.x, 2.0);
    ASSERT_TRUE(read.bitmap.IsValid());
    // GetPixel takes the row first: this is the last pixel of the 5 x 3 image. The mask leaves the
    // alpha byte out of the comparison.
    EXPECT_EQ(read.bitmap.GetPixel(2, 4) & 0xFFFFFF, image.bitmap.GetPixel(2, 4) & 0xFFFFFF);
    kalvotest::Bytes bad = bytes;
    // The record opens with its version, and 3 is one the reader refuses. Load returns the cause
    // of the archive exception, or 0 when none was thrown.
    kalvotest::PutWord(bad, 0, 3);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read.Serialize(ar); }),
              KTArchiveException::badSchema);
    bad.assign(bytes.begin(), bytes.end() - 10);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read.Serialize(ar); }),
              KTArchiveException::endOfFile);
}

TEST(ImageFiles, PngAndJpegReadThroughTheMemoryBitmap) {
    const CImage source = Gradient(16, 8);
    for (const char* format : {"PNG", "JPEG"}) {
        const std::string path = std::string(KALVO_BINARY_DIR) + "/image_test." + format;
        ASSERT_TRUE(KTMemoryDIB::WriteImageFile(source.bitmap, path.c_str(), format, true, 95)) << format;
        CImage image;
        int severity = 0;
        KTString reason, description;
        ASSERT_TRUE(image.bitmap.ReadImageFile(path.c_str(), severity, reason, description)) << format;
        ASSERT_EQ(image.bitmap.GetWidth(), 16);
        image.filter = CImage::filterNearest;
        // Nearest drops the fraction, so 5.7 is row 5 and not 6; column 12 and row 5 give 120 and
        // 50.
        const double at[2] = {12.2, 5.7};
        const CColor c = image.GetColor(at);
        // PNG is lossless, so the exact byte must return; JPEG is lossy and needs more room.
        const double tolerance = std::string(format) == "PNG" ? 0.6 : 6;
        EXPECT_NEAR(c.m_red * 255, 120.5, tolerance) << format;
        EXPECT_NEAR(c.m_green * 255, 50.5, tolerance) << format;
    }
}

TEST(ImagePattern, ModulatorsRunBeforeTheImageAndTwiceForCoordinates) {
    CImagePattern pattern;
    pattern.image = Gradient(10, 10);
    pattern.image.mapping = CImage::mappingPlanar;
    pattern.image.filter = CImage::filterNearest;
    EXPECT_TRUE(pattern.IsPlain() == !pattern.image.bitmap.HasAlpha());
    CSVector vertices[3] = {CSVector(0, 0, 0), CSVector(0.25, 0, 0), CSVector(0.5, 0.5, 0)};
    CSVector plain[3];
    pattern.GetTextureCoordinates(vertices, plain);
    EXPECT_NEAR(plain[1].x, 2.5, 1e-6);

    pattern.SetTransformTranslation(CVector(0.1, 0, 0));
    // These are the earlier vertices moved by 0.2, twice the translation, because
    // GetTextureCoordinates applies the modulators two times. For the second one, 0.45 - 0.1 - 0.1
    // = 0.25, the same place as before.
    CSVector moved[3] = {CSVector(0.2f, 0, 0), CSVector(0.45f, 0, 0), CSVector(0.7f, 0.5f, 0)};
    CSVector uv[3];
    pattern.GetTextureCoordinates(moved, uv);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(uv[i].x, plain[i].x, 1e-4) << i;
        EXPECT_NEAR(uv[i].y, plain[i].y, 1e-4) << i;
    }
    // The colour looks the image up once moved.
    CColor a, b;
    // A colour lookup applies the translation once: 0.35 - 0.1 = 0.25. That is 2.5 pixels, the
    // middle of a column, so rounding cannot pick a neighbour.
    pattern.ColorAt(nullptr, CVector(0.35, 0.5, 0), a);
    CImagePattern still;
    still.image = pattern.image;
    still.ColorAt(nullptr, CVector(0.25, 0.5, 0), b);
    EXPECT_EQ(a, b);

    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(&pattern); });
    CImagePattern* read = nullptr;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read = ar.ReadObjectOf<CImagePattern>(); }), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->image.bitmap.GetWidth(), 10);
    // The object made by ReadObjectOf belongs to the caller.
    delete read;
}

} // namespace
