// The QuickTime and AVI filters: every compressor they offer writes a file that ffprobe reads with the
// expected stream and frame count and that FFmpeg decodes back to the rasterised frames; failures
// leave no file and a text.

#include "export/KTRenderAVIFilter.h"
#include "export/KTRenderQTFilter.h"

#include "tests/export/FFmpegTools.h"
#include "tests/export/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using videotest::AVIHandler;
using videotest::QTType;

// Exports small sliding movies through the QuickTime and AVI filters and judges the result from
// outside, by the files alone. CheckExport carries one compressor along the whole path: build the
// movie, export it, probe the file, decode it and compare each decoded frame with a new rendering
// of the same movie. The compressor tests feed it tables of Case rows. The remaining tests call
// the filters directly to check sample durations, the input depth, the error texts and what is
// left on disk after a failure.
constexpr int kWidth = 96, kHeight = 64, kFrames = 6;

struct Case {
    const char* name;
    // Goes into m_codecType of the QuickTime filter or m_handler of the AVI filter, so a row
    // belongs to the loop that runs it.
    uint32_t code;
    const char* codecName; // as ffprobe names the stream
    double minimumPsnr;    // 99: lossless; 4:2:0 compressors stay near 27 dB on the saturated edges
};

// Exports the sliding movie with the filter and checks the file with ffprobe and FFmpeg's decode.
void CheckExport(FFmpegMovieFilter& filter, const Case& c, const fs::path& path) {
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, kFrames, kWidth, kHeight, 12);
    // An ASSERT here returns from CheckExport only; the caller's loop goes on with its next
    // compressor.
    ASSERT_TRUE(filter.ExportMovie(&movie, path.c_str()))
        << c.name << ": " << filter.GetErrorText().GetString();
    ffmpeg_tools::Probe probe = ffmpeg_tools::ProbeFile(path);
    ASSERT_EQ(probe.exitCode, 0) << c.name;
    // operator[] gives an empty string for a key ffprobe did not print, so a missing entry fails
    // the comparison instead of throwing.
    EXPECT_EQ(probe.stream["codec_name"], c.codecName) << c.name;
    EXPECT_EQ(probe.stream["width"], std::to_string(kWidth)) << c.name;
    EXPECT_EQ(probe.stream["height"], std::to_string(kHeight)) << c.name;
    EXPECT_EQ(probe.stream["nb_read_frames"], std::to_string(kFrames)) << c.name;
    // ProbeFile drops packets without a numeric timestamp; a container that reports none skips
    // this check.
    if (probe.packetTimes.size() == size_t(kFrames)) {
        EXPECT_NEAR(probe.packetTimes[1] - probe.packetTimes[0], 1.0 / 12, 0.002) << c.name;
    }
    int code = 0;
    std::string errors;
    std::vector<uint8_t> decoded = ffmpeg_tools::Decode(path, "bgra", &code, &errors);
    ASSERT_EQ(code, 0) << c.name << ": " << errors;
    // Compressors with alpha keep it: what a player shows is the frame over the background.
    videotest::OverBackground(decoded, movie);
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    // Must be fatal: the loop below indexes kFrames whole frames, 6 × 24576 bytes, and would read
    // past a shorter decode.
    ASSERT_EQ(decoded.size(), frameBytes * kFrames) << c.name;
    // Starts at the value that stands for lossless and only falls, so a minimum of 99 is met only
    // if no frame scores lower.
    double worst = 99;
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<uint8_t> rendered = videotest::Rendered(movie, f);
        worst = std::min(worst, videotest::PsnrBGR(decoded.data() + frameBytes * size_t(f), rendered.data(),
                                                   size_t(kWidth) * kHeight));
    }
    std::printf("%s: %d-bit input, lowest frame PSNR %.2f dB, %lld bytes\n", c.name, filter.m_bitsPerPixel,
                worst, (long long)fs::file_size(path));
    EXPECT_GE(worst, c.minimumPsnr) << c.name;
}

class FFmpegMovieFilterTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, and a machine without the tools
    // shows a failure, not a pass.
    void SetUp() override {
        if (!ffmpeg_tools::Have("ffprobe") || !ffmpeg_tools::Have("ffmpeg"))
            FAIL() << "ffprobe and ffmpeg are needed (scripts/install-deps installs them)";
    }
};

TEST_F(FFmpegMovieFilterTest, QuickTimeCompressorsDecodeToTheFrames) {
    // The third column is what ffprobe reports, not the code: "smc " is expected as qtrle and held
    // to 99 like "rle ".
    const Case cases[] = {
        {"jpeg", QTType("jpeg"), "mjpeg", 26}, {"raw ", QTType("raw "), "rawvideo", 99},
        {"rle ", QTType("rle "), "qtrle", 99}, {"png ", QTType("png "), "png", 99},
        {"tiff", QTType("tiff"), "tiff", 99},  {"rpza", QTType("rpza"), "rpza", 28},
        {"smc ", QTType("smc "), "qtrle", 99}, {"cvid", QTType("cvid"), "cinepak", 24},
        {"SVQ1", QTType("SVQ1"), "svq1", 25},  {"mp4v", QTType("mp4v"), "mpeg4", 26},
        {"avc1", QTType("avc1"), "h264", 26},
    };
    for (const Case& c : cases) {
        KTRenderQTFilter filter;
        filter.m_codecType = c.code;
        filter.m_spatialQuality = 768;
        // "rle " and "smc " share the path qt_qtrle.mov; the first file has been checked by the
        // time the second export writes there.
        CheckExport(filter, c, videotest::TempPath(std::string("qt_") + c.codecName + ".mov"));
        // 600 units a second at 12 frames a second: 600 / 12 = 50.
        EXPECT_EQ(filter.m_frameDuration, 50) << c.name;
    }
}

TEST_F(FFmpegMovieFilterTest, AVICompressorsDecodeToTheFrames) {
    const Case cases[] = {
        {"DIB ", AVIHandler("DIB "), "rawvideo", 99}, {"RGB ", AVIHandler("RGB "), "rawvideo", 99},
        {"MJPG", AVIHandler("MJPG"), "mjpeg", 26},    {"XVID", AVIHandler("XVID"), "mpeg4", 26},
        {"MSVC", AVIHandler("MSVC"), "msvideo1", 24}, {"cvid", AVIHandler("cvid"), "cinepak", 24},
        {"HFYU", AVIHandler("HFYU"), "huffyuv", 99},  {"FFV1", AVIHandler("FFV1"), "ffv1", 99},
        {"MPNG", AVIHandler("MPNG"), "png", 99},      {"H264", AVIHandler("H264"), "h264", 26},
    };
    for (const Case& c : cases) {
        KTRenderAVIFilter filter;
        filter.m_handler = c.code;
        filter.m_quality = 8000;
        filter.m_keyFrameEvery = 3;
        // Named by the row, since "DIB " and "RGB " both probe as rawvideo. The trailing space
        // stays in the file name, which the tools' shell command quotes.
        CheckExport(filter, c, videotest::TempPath(std::string("avi_") + c.name + ".avi"));
    }
    // A compressor without alpha input takes 24-bit frames, one with it 32-bit frames.
    KTRenderAVIFilter full;
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, 2, 32, 32);
    ASSERT_TRUE(full.ExportMovie(&movie, videotest::TempPath("dib.avi").c_str()));
    // Nothing here sets m_bitsPerPixel and the two filters differ only in m_handler, so the export
    // itself fits the depth to the compressor.
    EXPECT_EQ(full.m_bitsPerPixel, 32);
    KTRenderAVIFilter rgb;
    rgb.m_handler = AVIHandler("RGB ");
    ASSERT_TRUE(rgb.ExportMovie(&movie, videotest::TempPath("rgb.avi").c_str()));
    EXPECT_EQ(rgb.m_bitsPerPixel, 24);
}

TEST_F(FFmpegMovieFilterTest, SampleDurationsFromTheFrameRate) {
    // Durations are whole units of 1/600 second, rounded down: 600 / 7 = 85.7 gives 85, while 12
    // and 25 divide evenly into 50 and 24.
    for (auto [rate, duration] : {std::pair{12, 50}, {7, 85}, {25, 24}}) {
        KTRenderer movie;
        videotest::MakeSlidingMovie(movie, 2, 32, 32, rate);
        KTRenderQTFilter filter;
        ASSERT_TRUE(filter.ExportMovie(&movie, videotest::TempPath("rate.mov").c_str()));
        EXPECT_EQ(filter.m_frameDuration, duration) << rate;
        const ffmpeg_tools::Probe probe = ffmpeg_tools::ProbeFile(videotest::TempPath("rate.mov"));
        ASSERT_EQ(probe.packetTimes.size(), 2u);
        // Compared with the stored duration, not the ideal one: at rate 7 the gap is 85 / 600 =
        // 0.141667, and the tolerance is tight enough to tell it from 1 / 7 = 0.142857.
        EXPECT_NEAR(probe.packetTimes[1] - probe.packetTimes[0], duration / 600.0, 1e-6) << rate;
    }
}

// Answers nonzero on its first call, which the export must take as a request to stop.
int CancelAtOnce(void*, int) {
    return 1;
}

// Each row puts a known text into the target first, so an untouched file can be told from one that
// was truncated, replaced or removed.
TEST_F(FFmpegMovieFilterTest, FailuresLeaveNoPartialFileAndSayWhy) {
    struct Failure {
        const char* name;
        std::function<std::unique_ptr<FFmpegMovieFilter>()> make;
        // Goes to the movie, not to the filter; the row with 0 fails because of it alone.
        int rate;
        const char* expected; // part of the error text
    };
    const Failure failures[] = {
        {"unknown QuickTime compressor",
         [] {
             auto f = std::make_unique<KTRenderQTFilter>();
             f->m_codecType = QTType("zzzz");
             return f;
         },
         12, "zzzz"},
        {"unknown AVI compressor",
         [] {
             auto f = std::make_unique<KTRenderAVIFilter>();
             f->m_handler = AVIHandler("QQQQ");
             return f;
         },
         12, "QQQQ"},
        {"frame size the compressor refuses",
         [] {
             auto f = std::make_unique<KTRenderQTFilter>();
             // H.263 has a short list of fixed picture sizes, and the 40 × 30 movie made below is
             // not among them.
             f->m_codecType = QTType("h263");
             // A text set by the test, so that finding it in the error shows which failure was
             // reported.
             f->m_setupFailureText = "Set-up failed";
             return f;
         },
         12, "Set-up failed"},
        {"frame rate 0", [] { return std::make_unique<KTRenderAVIFilter>(); }, 0, "frame rate"},
        {"cancelled",
         [] {
             auto f = std::make_unique<KTRenderAVIFilter>();
             f->m_progressCallback = &CancelAtOnce;
             return f;
         },
         12, "cancel"},
    };
    for (const Failure& failure : failures) {
        // The rows share this path, so the text is written anew for each; the inner braces close
        // the stream before the export starts.
        const fs::path path = videotest::TempPath("failed_video.bin");
        { std::ofstream(path) << "before"; }
        KTRenderer movie;
        videotest::MakeSlidingMovie(movie, 3, 40, 30, failure.rate);
        const std::unique_ptr<FFmpegMovieFilter> filter = failure.make();
        EXPECT_FALSE(filter->ExportMovie(&movie, path.c_str())) << failure.name;
        EXPECT_NE(std::string(filter->GetErrorText().GetString()).find(failure.expected), std::string::npos)
            << failure.name << ": " << filter->GetErrorText().GetString();
        // A missing file leaves content empty and fails the comparison as well.
        std::ifstream in(path);
        std::string content;
        in >> content;
        EXPECT_EQ(content, "before") << failure.name;
        // Nothing else is left beside the target.
        int others = 0;
        // rfind at position 0 tests for a prefix, so leftovers named after the target with
        // something appended are counted.
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            others +=
                entry.path().filename().string().rfind("failed_video.bin", 0) == 0 && entry.path() != path;
        EXPECT_EQ(others, 0) << failure.name;
    }
}

TEST_F(FFmpegMovieFilterTest, FinishingFailureIsReported) {
    // The folder goes away before the file is finished: EndExport reports it and nothing is left.
    const fs::path folder = videotest::TempPath("vanishing");
    // Needed on every run, since the test itself removes the folder.
    fs::create_directories(folder);
    const fs::path path = folder / "movie.mov";
    KTRenderer movie;
    videotest::MakeSlidingMovie(movie, 2, 32, 32);
    KTRenderQTFilter filter;
    ASSERT_TRUE(filter.BeginExport(&movie, path.c_str(), 2));
    ASSERT_TRUE(filter.ExportAllFrames());
    // All frames have been exported by now, so EndExport is the step that meets the missing
    // folder.
    fs::remove_all(folder);
    EXPECT_FALSE(filter.EndExport());
    EXPECT_FALSE(filter.GetErrorText().IsEmpty());
    EXPECT_FALSE(fs::exists(path));
    // A second EndExport finds nothing to finish.
    EXPECT_FALSE(filter.EndExport());
}

} // namespace
