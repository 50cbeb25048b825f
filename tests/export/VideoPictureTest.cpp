// What every video filter shows, as FFmpeg decodes it: the rasterised frame laid over the movie's
// background colour, the picture's top row first.

#include "export/KTRenderAVIFilter.h"
#include "export/KTRenderFLVFilter.h"
#include "export/KTRenderQTFilter.h"

#include "tests/export/FFmpegTools.h"
#include "tests/export/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using videotest::AVIHandler;
using videotest::QTType;

// Each export filter writes the same small movie to a file, FFmpeg decodes that file to BGRA, and
// the result is compared frame by frame with the movie's own rasterised output. A table of cases
// supplies the filter setup and the tolerance, and one loop runs them all. Decoded pixels are
// first laid over the background colour, because the reference frames are too. Lossy cases are
// judged by PSNR, lossless ones by the largest byte difference plus two sample pixels.
constexpr int kWidth = 96, kHeight = 64, kFrames = 3;

// A picture that is not symmetric: a square in the top-left quarter, a bar low on the right, nothing
// drawn elsewhere, so that the background colour (not black) shows there.
void AsymmetricMovie(KTRenderer& movie) {
    // Geometry is in twentieths of a pixel, hence the factors of 20, while the movie size is in
    // pixels.
    exporttest::MakeMovie(movie, kFrames, kWidth, kHeight);
    movie.SetFrameRate(12);
    movie.SetBackgroundColor(0x5A7896FF);
    exporttest::Rectangle(movie, 1, KTIntRect(0, 0, 24 * 20, 20 * 20), 0xD2B48CFF);
    exporttest::Rectangle(movie, 2, KTIntRect(0, 0, 30 * 20, 8 * 20), 0x8C8C64FF);
    exporttest::Place(movie, 0, 1, 1, exporttest::Translate(4 * 20, 4 * 20));
    exporttest::Place(movie, 0, 2, 2, exporttest::Translate(56 * 20, 48 * 20));
    // Frame 0 already holds the placed square, so moves start at frame 1. The left edge goes 4, 6,
    // 8 pixels, so a dropped or repeated frame changes the picture.
    for (int f = 1; f < kFrames; ++f)
        exporttest::Move(movie, f, 1, exporttest::Translate((4 + 2 * f) * 20, 4 * 20));
}

// minimumPsnr also picks the kind of check: above 0 the PSNR bound applies, at 0 largestDifference
// does. make builds a fresh filter for each case, so settings can't carry over.
struct Case {
    const char* name;
    std::function<std::unique_ptr<KTRenderExportFilter>()> make;
    const char* extension;
    // Lossy compressors: the lowest PSNR. Lossless ones (0): the largest difference of a channel, 0
    // without alpha and 1 with it (the rounding of straight colour at antialiased edges).
    double minimumPsnr;
    int largestDifference = 0;
};

TEST(VideoPictureTest, DecodedFramesAreTheFramesOverTheBackgroundTopRowFirst) {
    ASSERT_TRUE(ffmpeg_tools::Have("ffmpeg")) << "ffmpeg is needed (scripts/install-deps installs it)";
    const Case cases[] = {
        {"FLV", [] { return std::make_unique<KTRenderFLVFilter>(); }, "flv", 35},
        {"FLV quantiser 2",
         [] {
             auto f = std::make_unique<KTRenderFLVFilter>();
             f->SetQuantizer(2);
             return f;
         },
         "flv", 35},
        {"AVI full frames (alpha)", [] { return std::make_unique<KTRenderAVIFilter>(); }, "avi", 0, 1},
        {"AVI RGB",
         [] {
             auto f = std::make_unique<KTRenderAVIFilter>();
             // The trailing space counts: the helper takes exactly four characters. AVIHandler
             // puts the first in the lowest byte, QTType in the highest, so the two can't be
             // swapped.
             f->m_handler = AVIHandler("RGB ");
             return f;
         },
         "avi", 0},
        {"AVI MJPG",
         [] {
             auto f = std::make_unique<KTRenderAVIFilter>();
             f->m_handler = AVIHandler("MJPG");
             f->m_quality = 8000;
             return f;
         },
         "avi", 35},
        {"QuickTime Photo JPEG",
         [] {
             auto f = std::make_unique<KTRenderQTFilter>();
             f->m_spatialQuality = 768;
             return f;
         },
         "mov", 35},
        {"QuickTime PNG (alpha)",
         [] {
             auto f = std::make_unique<KTRenderQTFilter>();
             f->m_codecType = QTType("png ");
             return f;
         },
         "mov", 0, 1},
        {"QuickTime Animation 24-bit",
         [] {
             auto f = std::make_unique<KTRenderQTFilter>();
             f->m_codecType = QTType("smc ");
             return f;
         },
         "mov", 0},
    };
    const size_t pixels = size_t(kWidth) * kHeight, frameBytes = pixels * 4;
    for (const Case& c : cases) {
        KTRenderer movie;
        AsymmetricMovie(movie);
        // The case name is part of the file name, so names must differ within an extension or one
        // case overwrites another's output.
        const fs::path path = videotest::TempPath(std::string("picture_") + c.name + "." + c.extension);
        const std::unique_ptr<KTRenderExportFilter> filter = c.make();
        ASSERT_TRUE(filter->ExportMovie(&movie, path.c_str()))
            << c.name << ": " << filter->GetErrorText().GetString();
        int code = 0;
        std::string errors;
        std::vector<uint8_t> decoded = ffmpeg_tools::Decode(path, "bgra", &code, &errors);
        ASSERT_EQ(code, 0) << c.name << ": " << errors;
        // The loop below indexes by frame without further checks, so the size must be exact: 96 *
        // 64 * 4 * 3 = 73728 bytes.
        ASSERT_EQ(decoded.size(), frameBytes * kFrames) << c.name;
        // This must precede the comparison, since the reference has alpha 255 throughout. Opaque
        // pixels pass through unchanged; those with alpha 0 become the background.
        videotest::OverBackground(decoded, movie);
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<uint8_t> expected = videotest::Rendered(movie, f);
            const uint8_t* got = decoded.data() + frameBytes * size_t(f);
            const double psnr = videotest::PsnrBGR(got, expected.data(), pixels);
            const double flipped =
                videotest::PsnrBGR(got, videotest::Flipped(expected, kWidth, kHeight).data(), pixels);
            std::printf("%s frame %d: %.2f dB upright, %.2f dB flipped\n", c.name, f, psnr, flipped);
            // An upside-down export would match the flipped reference and score high here. Below
            // 20 dB means a mean squared error above about 650.
            EXPECT_LT(flipped, 20) << c.name << " frame " << f;
            int largest = 0;
            // Alpha is compared too, but is 255 on both sides by now.
            for (size_t i = 0; i < frameBytes; ++i)
                largest = std::max(largest, std::abs(int(got[i]) - int(expected[i])));
            if (c.minimumPsnr > 0)
                EXPECT_GE(psnr, c.minimumPsnr) << c.name << " frame " << f;
            else
                EXPECT_LE(largest, c.largestDifference) << c.name << " frame " << f;
            // Lossless: the top-left pixel is the background, the square's centre its colour.
            if (c.minimumPsnr > 0)
                continue;
            const uint8_t* corner = got;
            EXPECT_NEAR(corner[2], 0x5A, 1) << c.name;
            EXPECT_NEAR(corner[1], 0x78, 1) << c.name;
            EXPECT_NEAR(corner[0], 0x96, 1) << c.name;
            // The 24 by 20 square starts at (4 + 2f, 4), so its centre is column 16 + 2f, row 14.
            // In frame 2 that is column 20, byte offset (14 * 96 + 20) * 4 = 5456.
            const uint8_t* square = got + (size_t(14) * kWidth + 16 + 2 * f) * 4;
            EXPECT_NEAR(square[2], 0xD2, 1) << c.name;
            EXPECT_NEAR(square[1], 0xB4, 1) << c.name;
            EXPECT_NEAR(square[0], 0x8C, 1) << c.name;
        }
    }
}

} // namespace
