// The FLV filter: settings, the frames it feeds the encoder (checked through FFmpeg's decode against
// the rasterised frames), and its failures.

#include "export/KTRenderFLVFilter.h"

#include "export/KTVideoEncoder.h"
#include "tests/export/FFmpegTools.h"
#include "tests/export/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(KTRenderFLVFilter, Settings) {
    KTRenderFLVFilter filter;
    // Both settings start at 5, and the values tried below show what happens at the edges of their
    // ranges.
    EXPECT_EQ(filter.m_keyFrameInterval, 5);
    EXPECT_EQ(filter.m_quantizer, 5);
    // An interval of zero or less does not take effect and leaves 5, whereas 12 is taken as it is.
    for (auto [given, kept] : {std::pair{0, 5}, {-3, 5}, {12, 12}}) {
        filter.SetKeyFrameInterval(given);
        EXPECT_EQ(filter.m_keyFrameInterval, kept) << given;
    }
    // Starts at a value other than 0 so that the first SetQuantizer can be seen to clear it: a
    // fixed quantizer replaces the bit rate.
    filter.m_bitRate = 99;
    // The quantizer is held between 1 and 31, so 0 becomes 1 and 40 becomes 31.
    for (auto [given, kept] : {std::pair{0, 1}, {40, 31}, {7, 7}}) {
        filter.SetQuantizer(given);
        EXPECT_EQ(filter.m_quantizer, kept) << given;
        EXPECT_EQ(filter.m_bitRate, 0);
    }
    // A bit rate in kilobits per second reaches the encoder in bits per second.
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, 3);
    // Set after the last SetQuantizer, which would have put it back to 0.
    filter.m_bitRate = 15;
    // The encoder's size and rate are read after this call, which sets it up from the movie and
    // the settings. Ending without having exported a frame still succeeds.
    ASSERT_TRUE(filter.BeginExport(&movie, videotest::TempPath("rate.flv").c_str(), 3));
    EXPECT_EQ(filter.GetEncoder()->GetTargetBitRate(), 15000);
    EXPECT_EQ(filter.GetEncoder()->GetWidth(), 96);
    EXPECT_EQ(filter.GetEncoder()->GetHeight(), 64);
    EXPECT_TRUE(filter.EndExport());
}

// Exports eight frames, decodes the file with FFmpeg and compares each picture with the
// rasteriser's. The codec loses detail, so the limit is 26 dB and not equality.
TEST(KTRenderFLVFilter, WholeMovieDecodesToTheRasterisedFrames) {
    ASSERT_TRUE(ffmpeg_tools::Have("ffmpeg") && ffmpeg_tools::Have("ffprobe"));
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, 8);
    const fs::path path = videotest::TempPath("movie.flv");
    KTRenderFLVFilter filter;
    // A low quantizer keeps the coding error small, so that neighbouring frames can be told apart.
    filter.SetQuantizer(2);
    ASSERT_TRUE(filter.ExportMovie(&movie, path.c_str())) << filter.GetErrorText().GetString();
    const ffmpeg_tools::Probe probe = ffmpeg_tools::ProbeFile(path);
    EXPECT_EQ(probe.stream.at("codec_name"), "flv1");
    EXPECT_EQ(probe.stream.at("nb_read_frames"), "8");
    int code = 0;
    const std::vector<uint8_t> decoded = ffmpeg_tools::Decode(path, "bgra", &code);
    ASSERT_EQ(code, 0);
    const size_t frameBytes = 96 * 64 * 4;
    // Must stop the test on a mismatch, because the loop reads 24576 bytes per frame from this
    // buffer up to the eighth.
    ASSERT_EQ(decoded.size(), frameBytes * 8);
    for (int f = 0; f < 8; ++f) {
        const std::vector<uint8_t> rendered = videotest::Rendered(movie, f);
        const double psnr =
            videotest::PsnrBGR(decoded.data() + frameBytes * size_t(f), rendered.data(), 96 * 64);
        EXPECT_GT(psnr, 26.0) << "frame " << f;
        // Another frame of the movie is further away: the frames arrive in order.
        if (f > 0) {
            const std::vector<uint8_t> other = videotest::Rendered(movie, f - 1);
            EXPECT_GT(psnr,
                      videotest::PsnrBGR(decoded.data() + frameBytes * size_t(f), other.data(), 96 * 64));
        }
    }
}

TEST(KTRenderFLVFilter, FrameListKeepsItsOrder) {
    ASSERT_TRUE(ffmpeg_tools::Have("ffmpeg"));
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, 6);
    const fs::path path = videotest::TempPath("list.flv");
    KTRenderFLVFilter filter;
    filter.SetQuantizer(2);
    // Begins, walks and ends by hand, since the whole-export call would sort the list and the
    // order 4, 1 would be lost.
    ASSERT_TRUE(filter.BeginExport(&movie, path.c_str(), 2));
    const int32_t frames[2] = {4, 1};
    ASSERT_TRUE(filter.ExportFrameList(2, frames));
    ASSERT_TRUE(filter.EndExport());
    int code = 0;
    const std::vector<uint8_t> decoded = ffmpeg_tools::Decode(path, "bgra", &code);
    const size_t frameBytes = 96 * 64 * 4;
    ASSERT_EQ(decoded.size(), 2 * frameBytes);
    const std::vector<uint8_t> four = videotest::Rendered(movie, 4), one = videotest::Rendered(movie, 1);
    // Each decoded picture must be nearer to its own frame by more than 3 dB, which is half the
    // squared error. Swapped frames would fail both comparisons.
    EXPECT_GT(videotest::PsnrBGR(decoded.data(), four.data(), 96 * 64),
              videotest::PsnrBGR(decoded.data(), one.data(), 96 * 64) + 3);
    EXPECT_GT(videotest::PsnrBGR(decoded.data() + frameBytes, one.data(), 96 * 64),
              videotest::PsnrBGR(decoded.data() + frameBytes, four.data(), 96 * 64) + 3);
}

// A non-zero answer cancels, so the export ends at its first report.
int CancelAtOnce(void*, int) {
    return 1;
}

TEST(KTRenderFLVFilter, FailuresLeaveNoFileAndSayWhy) {
    const fs::path path = videotest::TempPath("failed.flv");
    { std::ofstream(path) << "before"; }
    // A frame rate of 0 is refused when the export begins.
    {
        KTRenderer movie;
        // The last argument is the movie's frame rate.
        videotest::MakeSlidingMovie(movie, 3, 32, 32, 0);
        KTRenderFLVFilter filter;
        EXPECT_FALSE(filter.ExportMovie(&movie, path.c_str()));
        EXPECT_NE(std::string(filter.GetErrorText().GetString()).find("frame rate"), std::string::npos)
            << filter.GetErrorText().GetString();
    }
    // Cancelling at the first progress report drops the new file; the old one stays.
    {
        KTRenderer movie;
        videotest::MakeSlidingMovie(movie, 3, 32, 32);
        KTRenderFLVFilter filter;
        filter.m_progressCallback = &CancelAtOnce;
        EXPECT_FALSE(filter.ExportMovie(&movie, path.c_str()));
        EXPECT_FALSE(filter.GetErrorText().IsEmpty());
    }
    // Read after both failures, so it shows that neither the refused begin nor the cancelled
    // export touched the earlier file.
    std::ifstream in(path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "before");
    // A folder that does not exist.
    {
        KTRenderer movie;
        videotest::MakeSlidingMovie(movie, 2, 32, 32);
        KTRenderFLVFilter filter;
        // The folder is not created, and the export must not make it or the file either.
        const fs::path missing = videotest::TempPath("no_folder") / "x.flv";
        EXPECT_FALSE(filter.ExportMovie(&movie, missing.c_str()));
        EXPECT_FALSE(filter.GetErrorText().IsEmpty());
        EXPECT_FALSE(fs::exists(missing));
    }
    // Frames outside the movie.
    {
        KTRenderer movie;
        videotest::MakeSlidingMovie(movie, 2, 32, 32);
        KTRenderFLVFilter filter;
        const fs::path list = videotest::TempPath("outside.flv");
        // Clears a file left by an earlier run before the new export.
        fs::remove(list);
        // Only the number of frames is given here, so a wrong frame number can first be noticed
        // when that frame is asked for.
        ASSERT_TRUE(filter.BeginExport(&movie, list.c_str(), 1));
        // The movie has frames 0 and 1, so 2 is the first one past its end.
        EXPECT_FALSE(filter.ExportFrame(2));
        const int32_t frames[1] = {-1};
        EXPECT_FALSE(filter.ExportFrameList(1, frames));
        // The refused frames do not spoil the export: it can still be closed with success.
        EXPECT_TRUE(filter.EndExport());
    }
}

} // namespace
