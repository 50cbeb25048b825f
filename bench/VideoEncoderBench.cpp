// The FLV video encoder against FFmpeg's own FLV (Sorenson H.263) encoder, both fed the same 4:2:0
// planes of the moving-shapes movie: encoding speed, and bits against PSNR measured on those planes
// after FFmpeg's decoder has read each stream back. BM_VideoRateQuality reports both curves and the
// BD-rate between them (positive: our encoder needs that many percent more bits for the same PSNR).

#include "export/KTVideoEncoder.h"

#include "foundation/KTFile.h"
#include "tests/support/MovingShapes.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Two key frame intervals' worth of pictures. The fps counters and the bits per frame are both
// scaled by this count, so it has to match the number of frames TestMovie draws.
constexpr int kFrames = 24;
constexpr int kKeyInterval = 12;
constexpr int kRate = 12;

// Source pictures shared by both encoders and the PSNR measurement. The planes are read as tightly
// packed rows, chroma at width / 2 by height / 2, so both dimensions have to be even.
struct Movie {
    int width = 0, height = 0;
    std::vector<moving_shapes::Planes> frames;
};

// Draws each size once and keeps it for later benchmarks. The result refers into a growing vector:
// asking for a new size may move the stored movies, so a caller must not hold an earlier reference
// across such a call. Each benchmark here asks once, before its loop.
const Movie& TestMovie(int width, int height) {
    static std::vector<Movie> cache;
    for (const Movie& m : cache)
        if (m.width == width && m.height == height)
            return m;
    Movie m;
    m.width = width, m.height = height;
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int n = 0; n < kFrames; ++n) {
        moving_shapes::DrawFrame(width, height, n, bgra.data(), width * 4);
        m.frames.push_back(moving_shapes::ToPlanes(width, height, bgra.data(), width * 4));
    }
    cache.push_back(std::move(m));
    return cache.back();
}

// Our encoder over a memory file; answers the FLV bytes.
std::vector<uint8_t> EncodeOurs(const Movie& movie, int q) {
    KTMemoryFile file(1 << 20);
    KTVideoEncoder encoder(kRate, 0, 1);
    encoder.SetWidth(movie.width);
    encoder.SetHeight(movie.height);
    encoder.SetKeyFrameInterval(kKeyInterval);
    encoder.SetQuantiser(q);
    encoder.Open(&file);
    for (const moving_shapes::Planes& p : movie.frames) {
        // Raw pointers into the movie's own planes, which stay alive and unchanged throughout the
        // encode.
        encoder.SetPlanes(p.y.data(), p.cb.data(), p.cr.data());
        encoder.EncodeCurrentFrame();
    }
    // Close comes before the copy below, so that anything it still writes is in the answer. The
    // copy is needed because the memory file dies with this function.
    encoder.Close();
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

// The video packets of an FLV file (tag data without the tag headers).
std::vector<std::vector<uint8_t>> FlvPackets(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> packets;
    // The 9-byte FLV header and the 4-byte size field that precedes the first tag.
    size_t at = 13;
    while (at + 11 <= file.size()) {
        // The tag's data size is a 24-bit big-endian number after the type byte: 00 01 2C gives
        // 300. The type itself is not examined, so the walk relies on a file of video tags only,
        // each with at least one data byte.
        const size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        // A tag cut off by the end of the file ends the walk; the packets found before it are
        // kept.
        if (at + 11 + size > file.size())
            break;
        // The first byte is the video tag header; the decoder takes the picture after it.
        packets.emplace_back(file.begin() + long(at + 12), file.begin() + long(at + 11 + size));
        // Steps over the 11-byte tag header, the data and the 4-byte size field behind it. With
        // 300 data bytes the tag at 13 is followed by one at 328, and its packet has 299 bytes.
        at += 11 + size + 4;
    }
    return packets;
}

// FFmpeg's FLV encoder at a fixed quantiser; answers its packets. It runs on one thread: the context's
// thread count stays at its default of 1, and the encoder has no threaded mode.
std::vector<std::vector<uint8_t>> EncodeFFmpeg(const Movie& movie, int q) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = movie.width;
    c->height = movie.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kRate};
    c->gop_size = kKeyInterval;
    c->max_b_frames = 0;
    // The flag selects a constant quantiser instead of a bit rate target. The quality is given in
    // lambda units, FF_QP2LAMBDA (118) per quantiser step, so q = 5 becomes 590.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
    std::vector<std::vector<uint8_t>> packets;
    // On failure the answer is empty, which Bits counts as 0 and DecodePsnr reports as -1.
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return packets;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    // Format and size must be set first, since they decide the allocation. FFmpeg chooses the
    // alignment, so a row in the frame can be longer than the picture is wide.
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Takes packets until the encoder wants more input or has ended. Running it after every send
    // keeps output from piling up and blocking the next frame. The bytes are copied because the
    // unref gives up the packet's buffer.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    int64_t pts = 0;
    for (const moving_shapes::Planes& p : movie.frames) {
        // The encoder may still hold a reference to the buffer sent last time; this gives the
        // frame a private one before the planes are overwritten.
        av_frame_make_writable(frame);
        const std::vector<uint8_t>* planes[3] = {&p.y, &p.cb, &p.cr};
        for (int i = 0; i < 3; ++i) {
            const int w = i == 0 ? movie.width : movie.width / 2,
                      h = i == 0 ? movie.height : movie.height / 2;
            // Copied row by row because the source stride is exactly w while the frame's is
            // linesize.
            for (int y = 0; y < h; ++y)
                std::copy_n(planes[i]->data() + size_t(y) * size_t(w), w,
                            frame->data[i] + y * frame->linesize[i]);
        }
        frame->pts = pts++;
        frame->quality = c->global_quality;
        avcodec_send_frame(c, frame);
        drain();
    }
    // A null frame starts the flush, and the drain after it collects whatever the encoder held
    // back.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return packets;
}

// FFmpeg's FLV decoder over the packets; answers the PSNR over all planes of all frames against the
// source planes (-1 when a frame fails to decode).
double DecodePsnr(const Movie& movie, const std::vector<std::vector<uint8_t>>& packets) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double squared = 0;
    size_t samples = 0, decoded = 0;
    // Pairs the n-th decoded picture with the n-th source frame. Surplus pictures are counted but
    // not measured, so the count check at the end turns them into -1.
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            if (decoded < movie.frames.size()) {
                const moving_shapes::Planes& p = movie.frames[decoded];
                const std::vector<uint8_t>* planes[3] = {&p.y, &p.cb, &p.cr};
                for (int i = 0; i < 3; ++i) {
                    const int w = i == 0 ? movie.width : movie.width / 2,
                              h = i == 0 ? movie.height : movie.height / 2;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const double d = double(frame->data[i][y * frame->linesize[i] + x]) -
                                             double((*planes[i])[size_t(y) * size_t(w) + size_t(x)]);
                            squared += d * d;
                            ++samples;
                        }
                }
            }
            ++decoded;
        }
    };
    bool failed = false;
    for (const std::vector<uint8_t>& bytes : packets) {
        // av_new_packet adds the zeroed padding FFmpeg's bit readers may read past the end of the
        // data; the vector's own storage has none.
        av_new_packet(packet, int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        failed |= avcodec_send_packet(c, packet) < 0;
        av_packet_unref(packet);
        take();
    }
    // Flushes the decoder, which can hold back its last picture until it is told that the stream
    // has ended.
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    if (failed || decoded != movie.frames.size() || samples == 0)
        return -1;
    // The error is pooled over all samples, so luma weighs four parts in six. A mean squared error
    // of 65.025 gives 65025 / 65.025 = 1000, or 30 dB; an exact copy gives infinity.
    return 10 * std::log10(255.0 * 255.0 * double(samples) / squared);
}

// Counts picture data only. FlvPackets has already removed the container's bytes from our stream,
// and FFmpeg's encoder packets never had any, so the two totals compare like with like.
size_t Bits(const std::vector<std::vector<uint8_t>>& packets) {
    size_t bytes = 0;
    for (const auto& p : packets)
        bytes += p.size();
    return bytes * 8;
}

void BM_OurFLVEncode(benchmark::State& state) {
    const Movie& movie = TestMovie(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeOurs(movie, int(state.range(2))));
    // The library multiplies the 24 frames by the iterations and divides by the measured time: 10
    // iterations in 2 s give 120 fps.
    state.counters["fps"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OurFLVEncode)->Args({320, 240, 5})->Args({640, 480, 5})->Unit(benchmark::kMillisecond);

void BM_FFmpegFLVEncode(benchmark::State& state) {
    const Movie& movie = TestMovie(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFFmpeg(movie, int(state.range(2))));
    state.counters["fps"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FFmpegFLVEncode)->Args({320, 240, 5})->Args({640, 480, 5})->Unit(benchmark::kMillisecond);

// Least-squares cubic through the points: log rate as a function of PSNR.
std::array<double, 4> FitCubic(const std::vector<double>& x, const std::vector<double>& y) {
    // The normal equations with the right-hand side as fifth column: a[i][j] sums x^(i+j) and
    // a[i][4] sums x^i * y. A point at x = 2 adds 4 * 8 = 32 to a[2][3].
    double a[4][5] = {};
    for (size_t k = 0; k < x.size(); ++k) {
        double p[4] = {1, x[k], x[k] * x[k], x[k] * x[k] * x[k]};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                a[i][j] += p[i] * p[j];
            a[i][4] += p[i] * y[k];
        }
    }
    // Gauss-Jordan elimination: each column is cleared above and below its pivot, so only the
    // diagonal remains and no back substitution is needed. Taking the largest pivot limits
    // rounding errors. Fewer than four distinct x values leave the system singular.
    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        for (int r = i + 1; r < 4; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i]))
                pivot = r;
        for (int j = 0; j < 5; ++j)
            std::swap(a[i][j], a[pivot][j]);
        for (int r = 0; r < 4; ++r) {
            if (r == i)
                continue;
            const double f = a[r][i] / a[i][i];
            for (int j = 0; j < 5; ++j)
                a[r][j] -= f * a[i][j];
        }
    }
    return {a[0][4] / a[0][0], a[1][4] / a[1][1], a[2][4] / a[2][2], a[3][4] / a[3][3]};
}

// Exact integral of the cubic from its antiderivative. For c = {1, 2, 0, 0} from 0 to 3 it is 3 +
// 9 = 12.
double Integral(const std::array<double, 4>& c, double lo, double hi) {
    auto f = [&](double x) {
        return c[0] * x + c[1] * x * x / 2 + c[2] * x * x * x / 3 + c[3] * x * x * x * x / 4;
    };
    return f(hi) - f(lo);
}

// Bjøntegaard delta rate of the test curve against the reference, in percent.
double BDRate(const std::vector<double>& refBits, const std::vector<double>& refPsnr,
              const std::vector<double>& testBits, const std::vector<double>& testPsnr) {
    std::vector<double> lr, lt;
    for (double b : refBits)
        lr.push_back(std::log(b));
    for (double b : testBits)
        lt.push_back(std::log(b));
    const auto cr = FitCubic(refPsnr, lr), ct = FitCubic(testPsnr, lt);
    // Only the PSNR range covered by both curves is compared, so neither cubic is extrapolated:
    // 30..42 and 32..44 give 32..42. The ranges must overlap, as the mean below divides by hi -
    // lo.
    const double lo = std::max(*std::min_element(refPsnr.begin(), refPsnr.end()),
                               *std::min_element(testPsnr.begin(), testPsnr.end()));
    const double hi = std::min(*std::max_element(refPsnr.begin(), refPsnr.end()),
                               *std::max_element(testPsnr.begin(), testPsnr.end()));
    const double diff = (Integral(ct, lo, hi) - Integral(cr, lo, hi)) / (hi - lo);
    // The mean gap between log rates is the log of a rate ratio: 0.0953 becomes a factor of 1.10,
    // hence 10 percent.
    return (std::exp(diff) - 1) * 100;
}

void BM_VideoRateQuality(benchmark::State& state) {
    const Movie& movie = TestMovie(int(state.range(0)), int(state.range(1)));
    // Six points per curve, more than the four a cubic needs, so the fit smooths them.
    const int quantisers[] = {2, 4, 6, 9, 13, 20};
    std::vector<double> ourBits, ourPsnr, refBits, refPsnr;
    for (auto _ : state) {
        // Keeps one entry per quantiser however often the loop runs; the counters below index
        // quantisers by the same position.
        ourBits.clear(), ourPsnr.clear(), refBits.clear(), refPsnr.clear();
        for (int q : quantisers) {
            const auto ours = FlvPackets(EncodeOurs(movie, q));
            const auto ref = EncodeFFmpeg(movie, q);
            ourBits.push_back(double(Bits(ours)) / kFrames);
            ourPsnr.push_back(DecodePsnr(movie, ours));
            refBits.push_back(double(Bits(ref)) / kFrames);
            refPsnr.push_back(DecodePsnr(movie, ref));
        }
    }
    for (size_t i = 0; i < ourBits.size(); ++i) {
        const std::string q = "q" + std::to_string(quantisers[i]);
        state.counters[q + "_ours_bits"] = ourBits[i];
        state.counters[q + "_ours_dB"] = ourPsnr[i];
        state.counters[q + "_ffmpeg_bits"] = refBits[i];
        state.counters[q + "_ffmpeg_dB"] = refPsnr[i];
    }
    state.counters["bd_rate_percent"] = BDRate(refBits, refPsnr, ourBits, ourPsnr);
}
// A fixed single iteration keeps the library from repeating the whole sweep to fill its minimum
// time; the counters matter here, not the duration.
BENCHMARK(BM_VideoRateQuality)
    ->Args({320, 240})
    ->Args({640, 480})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
