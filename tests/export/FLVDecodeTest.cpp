// Files of the video encoder read back by FFmpeg: stream, size, frame count and rate from ffprobe,
// every frame decoded without error and compared with the encoder's own reconstruction.

#include "export/KTVideoEncoder.h"

#include "movie/KTMemoryDIB.h"
#include "tests/export/FFmpegTools.h"
#include "tests/support/MovingShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Encodes drawn moving shapes with KTVideoEncoder and measures how far FFmpeg's decode lies from
// the encoder's own planes. EncodeMovie writes the file and, after each AddFrame, copies the
// reconstruction and source planes into an Encoded. CheckWithFFmpeg then probes and decodes the
// file and runs Compare on each frame against both copies: the reconstruction shows whether
// encoder and decoder agree, the source how much quality was lost. Stored planes have the coded
// size and decoded frames the visible one, so codedWidth travels along as the stride.
struct Frame {
    std::vector<uint8_t> planes[3]; // Y, Cb, Cr at the coded size
    bool key = false;
    int quantiser = 0;
};

struct Encoded {
    fs::path path;
    // Parallel lists with one entry per frame. In source only the planes are filled; key and
    // quantiser keep their defaults there.
    std::vector<Frame> reconstruction, source;
    int codedWidth = 0;
};

// Creates the folder on first use; a folder that already exists is no error.
fs::path TempPath(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "video";
    fs::create_directories(dir);
    return dir / name;
}

// Uses EXPECT throughout because the ASSERT macros need a function that returns void.
Encoded EncodeMovie(const std::string& name, int width, int height, int frames, int rate, int quantiser,
                    int bitRate = 0, int keyInterval = 5) {
    Encoded out;
    out.path = TempPath(name);
    KTVideoEncoder encoder(rate, 0, 1);
    encoder.SetWidth(width);
    encoder.SetHeight(height);
    encoder.SetKeyFrameInterval(keyInterval);
    // A nonzero bit rate wins and the quantiser argument is then ignored.
    if (bitRate)
        encoder.SetBitRate(bitRate);
    else
        encoder.SetQuantiser(quantiser);
    EXPECT_TRUE(encoder.Open(out.path.c_str()));
    KTMemoryDIB dib;
    EXPECT_TRUE(dib.Create(width, height, 32));
    for (int n = 0; n < frames; ++n) {
        moving_shapes::DrawFrame(width, height, n, dib.GetScanLine(0), -dib.GetStride());
        EXPECT_TRUE(encoder.AddFrame(&dib));
        Frame rec, src;
        // Asked inside the loop because type, quantiser and planes belong to the picture just
        // coded; picture type 0 is a key frame.
        rec.key = encoder.GetPictureType() == 0;
        rec.quantiser = encoder.GetQuantiser();
        for (int p = 0; p < 3; ++p) {
            const size_t size = size_t(encoder.GetPlaneWidth(p)) * size_t(encoder.GetPlaneHeight(p));
            // Copied in full, padding included, since the encoder goes on to the next frame. A 100
            // x 75 picture coded as 112 x 80 gives 8960 luma bytes and 2240 for each chroma plane.
            rec.planes[p].assign(encoder.GetReconstruction(p), encoder.GetReconstruction(p) + size);
            src.planes[p].assign(encoder.GetPlane(p), encoder.GetPlane(p) + size);
        }
        out.reconstruction.push_back(std::move(rec));
        out.source.push_back(std::move(src));
    }
    out.codedWidth = encoder.GetCodedWidth();
    EXPECT_TRUE(encoder.Close());
    return out;
}

struct Comparison {
    int maxDifference = 0;
    double differingFraction = 0;
    // Taken over the samples of all three planes together, so luma weighs about two thirds.
    double psnr = 0;
};

// The decoded frame (width x height 4:2:0, chroma sizes rounded up) against coded-size planes.
Comparison Compare(const uint8_t* decoded, int width, int height, const Frame& frame, int codedWidth) {
    Comparison c;
    // Rounded up so that an odd last row or column keeps its chroma: 100 x 75 has chroma planes of
    // 50 x 38.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const int w[3] = {width, cw, cw}, h[3] = {height, ch, ch};
    const int stride[3] = {codedWidth, codedWidth / 2, codedWidth / 2};
    size_t count = 0, differing = 0;
    double squared = 0;
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < h[p]; ++y)
            for (int x = 0; x < w[p]; ++x) {
                // The decoded rows are packed without gaps, the encoder's lie a coded stride
                // apart: 100 against 112 samples in the padded case. Reading both with one width
                // would shear the picture.
                const int d = std::abs(int(decoded[size_t(y) * size_t(w[p]) + size_t(x)]) -
                                       int(frame.planes[p][size_t(y) * size_t(stride[p]) + size_t(x)]));
                c.maxDifference = std::max(c.maxDifference, d);
                differing += d != 0;
                squared += double(d) * d;
                ++count;
            }
        // The decoder writes Y, Cb and Cr one after the other, so the pointer moves on by the
        // visible plane size.
        decoded += size_t(w[p]) * size_t(h[p]);
    }
    c.differingFraction = double(differing) / double(count);
    const double mse = squared / double(count);
    // Equal planes would divide by zero and get 99 instead; a mean squared error of 1 gives 48.1
    // dB.
    c.psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    return c;
}

// Reads the file back with ffprobe and ffmpeg and checks it against the encoder; answers the mean
// PSNR of the decode against the source planes.
double CheckWithFFmpeg(const Encoded& e, int width, int height, int rate) {
    const int frames = int(e.reconstruction.size());
    const ffmpeg_tools::Probe probe = ffmpeg_tools::ProbeFile(e.path);
    EXPECT_EQ(probe.exitCode, 0);
    // The probe is const, so a key is looked up only after count has found it; a missing one
    // compares as empty and fails without throwing.
    EXPECT_EQ(probe.stream.count("codec_name") ? probe.stream.at("codec_name") : "", "flv1");
    EXPECT_EQ(probe.stream.count("width") ? probe.stream.at("width") : "", std::to_string(width));
    EXPECT_EQ(probe.stream.count("height") ? probe.stream.at("height") : "", std::to_string(height));
    EXPECT_EQ(probe.stream.count("nb_read_frames") ? probe.stream.at("nb_read_frames") : "",
              std::to_string(frames));
    EXPECT_EQ(int(probe.packetTimes.size()), frames);
    if (frames > 1 && probe.packetTimes.size() == size_t(frames)) {
        // Intervals over elapsed time, one fewer than the frames, which evens out FLV's
        // whole-millisecond timestamps: 11 intervals in 0.917 s give 11.996 for a rate of 12, well
        // within 1%.
        const double measured = (frames - 1) / (probe.packetTimes.back() - probe.packetTimes.front());
        EXPECT_NEAR(measured, rate, rate * 0.01);
    }

    int code = 0;
    std::string errors;
    const std::vector<uint8_t> decoded = ffmpeg_tools::Decode(e.path, "yuv420p", &code, &errors);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_TRUE(errors.empty()) << errors;
    // For 100 x 75 this is 7500 + 2 × 50 × 38 = 11300 bytes.
    const size_t frameBytes =
        size_t(width) * size_t(height) + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
    EXPECT_EQ(decoded.size(), frameBytes * size_t(frames));
    // Stands in for a fatal assertion, which a function returning double cannot use; going on
    // would read past the decoded data.
    if (decoded.size() != frameBytes * size_t(frames))
        return 0;
    double psnrSum = 0;
    std::string report;
    for (int n = 0; n < frames; ++n) {
        const uint8_t* frame = decoded.data() + frameBytes * size_t(n);
        const Comparison rec = Compare(frame, width, height, e.reconstruction[size_t(n)], e.codedWidth);
        const Comparison src = Compare(frame, width, height, e.source[size_t(n)], e.codedWidth);
        // A key frame refers to no other frame and is held to one level per sample. Inter frames
        // build on the decoder's earlier output, where rounding differences add up, so they get a
        // PSNR bound.
        if (e.reconstruction[size_t(n)].key) {
            EXPECT_LE(rec.maxDifference, 1) << "key frame " << n;
            // At quantiser 1 nearly every coefficient is coded and the decoder's integer inverse
            // transform rounds a few more samples the other way.
            const double bound = e.reconstruction[size_t(n)].quantiser == 1 ? 0.03 : 0.02;
            EXPECT_LE(rec.differingFraction, bound) << "key frame " << n;
        } else {
            // 55 dB allows a mean squared error of about 0.2, or roughly one sample in five off by
            // one.
            EXPECT_GT(rec.psnr, 55.0) << "inter frame " << n;
        }
        char line[160];
        std::snprintf(line, sizeof line, " %d%s:%.4f", n, e.reconstruction[size_t(n)].key ? "k" : "",
                      rec.differingFraction);
        report += line;
        psnrSum += src.psnr;
    }
    std::printf("%s differing fraction per frame:%s\n", e.path.filename().c_str(), report.c_str());
    // The mean of the frames' dB values, not the PSNR of their mean error.
    return psnrSum / frames;
}

class FLVDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ffmpeg_tools::Have("ffprobe") || !ffmpeg_tools::Have("ffmpeg"))
            FAIL() << "ffprobe and ffmpeg are needed (scripts/install-deps installs them)";
    }
};

TEST_F(FLVDecodeTest, FixedQuantisersDecodeAsReconstructed) {
    for (int q : {2, 5, 10, 20, 31}) {
        const Encoded e = EncodeMovie("moving_q" + std::to_string(q) + ".flv", 176, 144, 12, 12, q);
        const double psnr = CheckWithFFmpeg(e, 176, 144, 12);
        std::printf("quantiser %d: decode against source %.2f dB, %lld bytes\n", q, psnr,
                    (long long)fs::file_size(e.path));
        // Coarser quantisers lose more of the source, so the floor drops above 5; agreement with
        // the reconstruction is demanded equally of each.
        EXPECT_GT(psnr, q <= 5 ? 34.0 : 25.0);
    }
}

TEST_F(FLVDecodeTest, PaddedSizesAndLongKeyIntervals) {
    // 100 x 75 is coded as 112 x 80; the decoder crops back to the header's size.
    const Encoded odd = EncodeMovie("moving_100x75.flv", 100, 75, 8, 25, 4);
    CheckWithFFmpeg(odd, 100, 75, 25);
    // Many inter frames in a row: the reconstruction mismatch stays small.
    const Encoded longRun = EncodeMovie("moving_long.flv", 160, 128, 30, 15, 3, 0, 50);
    // The key interval of 50 exceeds the 30 frames, so no later key frame clears away the mismatch
    // that builds up.
    CheckWithFFmpeg(longRun, 160, 128, 15);
}

// The bit rate of 100 overrides the quantiser 1 passed before it. The quality follows from the
// rate, so the PSNR against the source is not checked.
TEST_F(FLVDecodeTest, TargetBitRateDecodes) {
    const Encoded e = EncodeMovie("moving_rate.flv", 176, 144, 15, 12, 1, 100);
    CheckWithFFmpeg(e, 176, 144, 12);
}

} // namespace
