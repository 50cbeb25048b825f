// The video encoder's streams, motion search and inverse transform against the former encoder kept in
// tests/export/ReferenceVideoEncoder: byte for byte and value for value.

#include "export/KTVideoEncoder.h"

#include "export/KTBitWriter.h"
#include "foundation/KTFile.h"
#include "tests/export/ReferenceVideoEncoder.h"
#include "tests/support/MovingShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

namespace {

struct Sequence {
    int width = 0, height = 0; // coded size (multiples of 16)
    std::vector<moving_shapes::Planes> frames;
};

Sequence MovingShapesSequence(int width, int height, int frames) {
    Sequence s{width, height, {}};
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int n = 0; n < frames; ++n) {
        moving_shapes::DrawFrame(width, height, n, bgra.data(), width * 4);
        s.frames.push_back(moving_shapes::ToPlanes(width, height, bgra.data(), width * 4));
    }
    return s;
}

// Noise drifting by step pixels a frame to the left and a little up and down: few early exits, many
// equal errors; with a step near the search range, the best vectors lie at the window's clipped edges.
Sequence NoiseSequence(int width, int height, int frames, uint32_t seed, int step = 3) {
    std::mt19937 random(seed);
    const int margin = 8;
    const int bw = width + 2 * margin * frames, bh = height + 2 * margin; // steps up to 16
    std::vector<uint8_t> big(size_t(bw) * size_t(bh));
    for (uint8_t& v : big)
        v = uint8_t(random() % 4 == 0 ? random() : 128 + random() % 16);
    Sequence s{width, height, {}};
    for (int n = 0; n < frames; ++n) {
        moving_shapes::Planes p;
        p.y.resize(size_t(width) * size_t(height));
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                p.y[size_t(j * width + i)] = big[size_t((j + margin + n % 3) * bw + i + step * n)];
        p.cb.assign(size_t(width / 2) * size_t(height / 2), uint8_t(100 + n));
        p.cr.assign(p.cb.size(), uint8_t(150 - n));
        s.frames.push_back(std::move(p));
    }
    return s;
}

struct Settings {
    int quantiser = 5;
    int bitRate = 0; // kilobits; 0 keeps the quantiser fixed
    int keyInterval = 12;
    int searchRange = 15;
};

template <class Encoder>
std::vector<uint8_t> Encode(const Sequence& s, const Settings& settings, bool wide = true) {
    KTMemoryFile file(1 << 16);
    Encoder encoder(12, 0, 1);
    if constexpr (std::is_same_v<Encoder, KTVideoEncoder>)
        encoder.SetWideVectors(wide);
    encoder.SetWidth(s.width);
    encoder.SetHeight(s.height);
    encoder.SetKeyFrameInterval(settings.keyInterval);
    encoder.SetQuantiser(settings.quantiser);
    if (settings.bitRate)
        encoder.SetBitRate(settings.bitRate);
    encoder.SetSearchRange(settings.searchRange);
    EXPECT_TRUE(encoder.Open(&file));
    for (const moving_shapes::Planes& p : s.frames) {
        encoder.SetPlanes(p.y.data(), p.cb.data(), p.cr.data());
        encoder.EncodeCurrentFrame();
    }
    encoder.Close();
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

TEST(VideoEncoderIdentityTest, StreamsEqualTheFormerEncodersByteForByte) {
    // The benchmark's two sequences, and noise.
    const Sequence small = MovingShapesSequence(320, 240, 24);
    const Sequence large = MovingShapesSequence(640, 480, 24);
    const Sequence noise = NoiseSequence(176, 144, 10, 7);
    const Sequence fast = NoiseSequence(208, 112, 8, 9, 14);
    const struct Case {
        const Sequence* sequence;
        Settings settings;
    } cases[] = {
        {&small, {5, 0, 12, 15}},   {&small, {2, 0, 12, 15}},  {&small, {20, 0, 12, 15}},
        {&small, {5, 300, 12, 15}}, {&small, {5, 0, 12, 0}},   {&small, {9, 0, 5, 7}},
        {&large, {5, 0, 12, 15}},   {&large, {13, 0, 12, 15}}, {&noise, {4, 0, 12, 15}},
        {&noise, {31, 0, 12, 15}},  {&noise, {1, 0, 12, 3}},   {&noise, {6, 200, 4, 15}},
        {&fast, {5, 0, 12, 15}},    {&fast, {3, 0, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sequence->width << "x" << c.sequence->height << " q " << c.settings.quantiser
                     << " rate " << c.settings.bitRate << " range " << c.settings.searchRange);
        const std::vector<uint8_t> ours = Encode<KTVideoEncoder>(*c.sequence, c.settings);
        const std::vector<uint8_t> former = Encode<reference::KTVideoEncoder>(*c.sequence, c.settings);
        ASSERT_GT(ours.size(), 13u);
        EXPECT_TRUE(ours == former) << ours.size() << " bytes against " << former.size();
        // Without AVX: the SSE2 transforms, sums of absolute differences, block sums and phases.
        EXPECT_TRUE(Encode<KTVideoEncoder>(*c.sequence, c.settings, false) == former) << "without AVX";
    }
}

// The planes in their block of huge pages or on the heap: each file as the former encoder codes it. One
// encoder after the other, so that each takes the block the one before gave back with its samples left
// in it (the small ones a larger block, the large one a fresh block), and samples are never cleared.
TEST(VideoEncoderIdentityTest, PlanesInTheirBlockOrOnTheHeap) {
    const Sequence sequences[] = {MovingShapesSequence(320, 240, 14), NoiseSequence(176, 144, 6, 5),
                                  MovingShapesSequence(640, 480, 3), NoiseSequence(400, 304, 4, 3),
                                  MovingShapesSequence(320, 240, 14)};
    for (bool arena : {true, false}) {
        for (const Sequence& s : sequences) {
            KTVideoEncoder ours(12, 0, 1);
            ours.SetPlaneArena(arena);
            KTMemoryFile file(1 << 16);
            ours.SetWidth(s.width);
            ours.SetHeight(s.height);
            ours.SetKeyFrameInterval(12);
            ours.SetQuantiser(5);
            ASSERT_TRUE(ours.Open(&file));
            for (const moving_shapes::Planes& p : s.frames) {
                ours.SetPlanes(p.y.data(), p.cb.data(), p.cr.data());
                ours.EncodeCurrentFrame();
            }
            ours.Close();
            const std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.GetLength());
            EXPECT_TRUE(bytes == Encode<reference::KTVideoEncoder>(s, Settings{}))
                << s.width << "x" << s.height << (arena ? " in the block" : " on the heap");
        }
    }
}

// Two encoders open at once, frame for frame, and a third opened as each closes: the planes' blocks
// are never shared.
TEST(VideoEncoderIdentityTest, EncodersSideBySide) {
    const Sequence a = MovingShapesSequence(320, 240, 14), b = NoiseSequence(176, 144, 14, 8);
    auto open = [](KTVideoEncoder& encoder, KTMemoryFile& file, const Sequence& s) {
        encoder.SetWidth(s.width);
        encoder.SetHeight(s.height);
        encoder.SetKeyFrameInterval(12);
        encoder.SetQuantiser(5);
        return encoder.Open(&file);
    };
    auto add = [](KTVideoEncoder& encoder, const moving_shapes::Planes& p) {
        encoder.SetPlanes(p.y.data(), p.cb.data(), p.cr.data());
        encoder.EncodeCurrentFrame();
    };
    auto bytes = [](const KTMemoryFile& file) {
        return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
    };
    KTMemoryFile fa(1 << 16), fb(1 << 16), fc(1 << 16);
    KTVideoEncoder ea(12, 0, 1), eb(12, 0, 1), ec(12, 0, 1);
    ASSERT_TRUE(open(ea, fa, a));
    ASSERT_TRUE(open(eb, fb, b));
    for (size_t n = 0; n < a.frames.size(); ++n) {
        if (n <= 6)
            add(ea, a.frames[n]);
        add(eb, b.frames[n]);
        if (n == 6) {
            // Its block is the one ec takes, while eb goes on.
            ea.Close();
            ASSERT_TRUE(open(ec, fc, a));
            for (size_t m = 0; m < a.frames.size(); ++m)
                add(ec, a.frames[m]);
            ec.Close();
        }
    }
    eb.Close();
    Sequence first = a;
    first.frames.resize(7);
    EXPECT_TRUE(bytes(fa) == Encode<reference::KTVideoEncoder>(first, Settings{}));
    EXPECT_TRUE(bytes(fb) == Encode<reference::KTVideoEncoder>(b, Settings{}));
    EXPECT_TRUE(bytes(fc) == Encode<reference::KTVideoEncoder>(a, Settings{}));
}

// Every macroblock's search answer (vector and error, and the zero vector's error it returns), with
// and without the block sums' bounds, for random reference and current planes, including the
// picture's edges.
TEST(VideoEncoderIdentityTest, MotionSearchEqualsTheFormerSearch) {
    const int w = 96, h = 64;
    std::mt19937 random(3);
    for (int round = 0; round < 6; ++round) {
        std::vector<uint8_t> current(size_t(w * h)), previous(size_t(w * h));
        for (size_t k = 0; k < current.size(); ++k) {
            // Coarse levels make equal errors (ties) common; round 0 is flat.
            const int levels = round == 0 ? 1 : round < 3 ? 4 : 256;
            previous[k] = uint8_t(random() % levels * (256 / levels));
        }
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                current[size_t(j * w + i)] =
                    previous[size_t(std::min(j + round % 3, h - 1) * w + std::max(i - round, 0))] ^
                    uint8_t(random() % 7 == 0 ? random() % 8 : 0);
        const std::vector<uint8_t> chroma(size_t(w * h / 4), 128);
        KTVideoEncoder ours(12, 0, 1);
        reference::KTVideoEncoder former(12, 0, 1);
        ours.SetWidth(w);
        ours.SetHeight(h);
        former.SetWidth(w);
        former.SetHeight(h);
        // A short range in the last round: windows of fewer than 16 positions a row.
        ours.SetSearchRange(round == 5 ? 5 : 15);
        former.SetSearchRange(round == 5 ? 5 : 15);
        KTMemoryFile a(4096), b(4096);
        ASSERT_TRUE(ours.Open(&a));
        ASSERT_TRUE(former.Open(&b));
        ours.SetPlanes(current.data(), chroma.data(), chroma.data());
        former.SetPlanes(current.data(), chroma.data(), chroma.data());
        // Every block sum, of a plane whose rows do not fill whole groups of eight and of the picture's,
        // the second made over the storage of the first.
        // The least and largest 16 x 16 sums of every tile of 8 x 8 positions likewise.
        // With the AVX2 passes (where the machine has them) and without, alternately.
        KTVideoEncoder::BlockSums sums;
        bool wideSums = round % 2 == 0;
        for (const auto& [width, height] :
             {std::pair{w - 3, h}, std::pair{w, h - 5}, std::pair{w - 21, h - 2}, std::pair{w, h}}) {
            sums.wideLanes = wideSums = !wideSums;
            sums.Make(previous.data(), width, height);
            auto sum = [&](int x, int y, int size) {
                int32_t total = 0;
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        total += previous[size_t((y + j) * width + x + i)];
                return total;
            };
            for (int y = 0; y + 8 <= height; ++y)
                for (int x = 0; x + 8 <= width; ++x)
                    ASSERT_EQ(sums.At(x, y), sum(x, y, 8)) << width << "x" << height << ": " << x << "," << y;
            ASSERT_EQ(sums.tileColumns, (width - 15 + 7) / 8);
            ASSERT_EQ(sums.tileRows, (height - 15 + 7) / 8);
            for (int ty = 0; ty < sums.tileRows; ++ty)
                for (int tx = 0; tx < sums.tileColumns; ++tx) {
                    int32_t low = 1 << 30, high = 0;
                    for (int y = 8 * ty; y < std::min(8 * ty + 8, height - 15); ++y)
                        for (int x = 8 * tx; x < std::min(8 * tx + 8, width - 15); ++x) {
                            low = std::min(low, sum(x, y, 16));
                            high = std::max(high, sum(x, y, 16));
                        }
                    const size_t t = size_t(ty * sums.tileColumns + tx);
                    ASSERT_EQ(sums.tileLow[t], low) << width << "x" << height << " tile " << tx << "," << ty;
                    ASSERT_EQ(sums.tileHigh[t], high)
                        << width << "x" << height << " tile " << tx << "," << ty;
                }
        }
        for (int y = 0; y + 16 <= h; y += 16)
            for (int x = 0; x + 16 <= w; x += 16) {
                reference::KTVideoEncoder::MotionVector r;
                const int f = former.SearchMacroblock(x, y, previous.data(), r);
                // Seeds: none; the answer itself and a tie candidate beside it; outside the window or the
                // picture, the zero vector, and random ones.
                const int seeds[][2] = {{r.x, r.y},
                                        {r.x + 1, r.y},
                                        {-15 - x % 2, 3},
                                        {0, 0},
                                        {15, -15},
                                        {int(random() % 31) - 15, int(random() % 31) - 15},
                                        {int(random() % 31) - 15, int(random() % 31) - 15}};
                struct Search {
                    const KTVideoEncoder::BlockSums* bounds;
                    const int (*seeds)[2];
                    int seedCount;
                } searches[] = {{&sums, nullptr, 0},
                                {nullptr, nullptr, 0},
                                {&sums, seeds, 2},
                                {&sums, seeds + 2, 5},
                                {&sums, seeds + 5, 2}};
                for (const Search& search : searches)
                    for (bool wide : {true, false}) {
                        ours.SetWideVectors(wide); // the AVX2 sums of absolute differences, or SSE2's
                        KTVideoEncoder::MotionVector m;
                        const int e = ours.SearchMacroblock(x, y, previous.data(), m, search.bounds,
                                                            search.seeds, search.seedCount);
                        const testing::Message where = testing::Message()
                                                       << x << "," << y << " seeds " << search.seedCount
                                                       << (wide ? " wide" : "");
                        EXPECT_EQ(e, f) << where;
                        EXPECT_EQ(m.x, r.x) << where;
                        EXPECT_EQ(m.y, r.y) << where;
                        EXPECT_EQ(m.error, r.error) << where;
                    }
            }
        ours.Close();
        former.Close();
    }
}

// The SIMD sums and the plain ones agree wherever the sum is at most the limit,
// and both pass the limit where the full sum does.
TEST(VideoEncoderIdentityTest, BlockSadPathsAgree) {
    std::mt19937 random(5);
    std::vector<uint8_t> a(40 * 20), b(40 * 40);
    for (int round = 0; round < 2000; ++round) {
        for (uint8_t& v : a)
            v = uint8_t(random());
        for (size_t k = 0; k < b.size(); ++k)
            b[k] = round % 4 == 0 ? uint8_t(random()) : uint8_t(a[k % a.size()] + random() % 5);
        const uint8_t* cur = a.data() + random() % 24 + 40 * (random() % 4);
        const uint8_t* ref = b.data() + random() % 24 + 40 * (random() % 4);
        const int full = KTVideoEncoder::PlainBlockSad(cur, ref, 40, 1 << 30);
        for (int limit : {1 << 30, full, full - 1, full / 3, 0, -100}) {
            const int simd = KTVideoEncoder::BlockSad(cur, ref, 40, limit);
            const int wide = KTVideoEncoder::BlockSad(cur, ref, 40, limit, true); // AVX2 where there is
            const int plain = KTVideoEncoder::PlainBlockSad(cur, ref, 40, limit);
            if (full <= limit) {
                EXPECT_EQ(simd, full);
                EXPECT_EQ(wide, full);
                EXPECT_EQ(plain, full);
            } else {
                EXPECT_GT(simd, limit);
                EXPECT_GT(wide, limit);
                EXPECT_GT(plain, limit);
            }
        }
    }
}

// Inverse transforms of dequantised levels: sparse blocks as coding makes them, dense and extreme ones.
TEST(VideoEncoderIdentityTest, InverseTransformEqualsTheFormerTransform) {
    KTVideoEncoder ours(12, 0, 1);
    reference::KTVideoEncoder former(12, 0, 1);
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        int levels[64] = {};
        const int kind = round % 5;
        const int count = kind == 0 ? 0 : kind == 1 ? 1 : kind == 2 ? 1 + int(random() % 6) : 64;
        for (int n = 0; n < count; ++n) {
            const int k = kind == 1 ? 0 : kind == 4 ? n : int(random() % 64);
            levels[k] = kind == 4 ? (random() % 2 ? 2047 : -2048) : int(random() % 4095) - 2048;
        }
        int a[16 * 8], b[16 * 8];
        former.InverseTransform(levels, b, 16);
        // With AVX (where the machine has it) and without.
        for (bool wide : {true, false}) {
            ours.SetWideVectors(wide);
            ours.InverseTransform(levels, a, 16);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(a[y * 16 + x], b[y * 16 + x])
                        << "round " << round << " at " << x << "," << y << (wide ? " wide" : "");
        }
    }
}

} // namespace

// Forward transform and quantisation together against the former encoder's: every type and quantiser,
// random residuals and samples, flat and extreme blocks (the largest coefficients, level limits).
TEST(VideoEncoderIdentityTest, ForwardQuantiseEqualsTheFormerTransform) {
    std::mt19937 random(13);
    const int types[] = {KTVideoEncoder::kInter, KTVideoEncoder::kInterQ, KTVideoEncoder::kIntra,
                         KTVideoEncoder::kIntraQ};
    for (int round = 0; round < 4000; ++round) {
        int block[8 * 12];
        const int kind = round % 9;
        const int qp = 1 + round % 31, type = types[(round / 31) % 4];
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 12; ++i) {
                int& v = block[j * 12 + i];
                if (kind == 0)
                    v = int(random() % 511) - 255; // residual
                else if (kind == 1)
                    v = int(random() % 256); // samples
                else if (kind == 2)
                    v = int(random() % 9) - 4; // small residual: levels near zero
                else if (kind == 3)
                    v = ((i ^ j ^ round) & 1) ? 255 : -255; // checkerboards: the largest coefficients
                else if (kind == 4)
                    v = round % 2 ? 255 : -255 + int(random() % 3); // flat
                else if (kind == 7)
                    // Flat at about an eighth of the first level's threshold: the DC coefficient is as
                    // large as the root of the sum of squares allows.
                    v = (round % 2 ? 1 : -1) * ((qp / 2 + 2 * qp) / 8 + int(round / 9 % 3) - 1);
                else if (kind == 8)
                    // Spread noise whose root of the sum of squares lies near the threshold.
                    v = int(random() % unsigned(qp / 2 + 2 * qp + 3)) / 4 * (random() % 2 ? 1 : -1);
                else
                    v = 0;
            }
        // One or two samples whose magnitudes sum to just below or just above four times the first
        // level's threshold: a corner sample gives the largest coefficient a sample can give.
        if (kind == 5 || kind == 6) {
            const int threshold = 4 * (qp / 2 + 2 * qp) - 1 + int(random() % 3);
            const int first = kind == 5 ? threshold : int(random() % unsigned(threshold));
            block[0] = round % 2 ? first : -first;
            if (kind == 6)
                block[int(random() % 8) * 12 + int(random() % 8)] += threshold - first;
        }
        int ours[64], former[64];
        reference::KTVideoEncoder::ForwardTransform(block, 12, former);
        reference::KTVideoEncoder::Quantise(former, qp, type);
        // With AVX (where the machine has it) and without.
        for (bool wide : {true, false}) {
            KTVideoEncoder::ForwardQuantise(block, 12, qp, type, ours, true, wide);
            for (int k = 0; k < 64; ++k)
                ASSERT_EQ(ours[k], former[k]) << "round " << round << " qp " << qp << " type " << type
                                              << " at " << k << (wide ? " wide" : "");
        }
    }
}

// Dequantisation of every level at every quantiser and type against the former encoder's.
TEST(VideoEncoderIdentityTest, DequantiseEqualsTheFormerOne) {
    const int types[] = {KTVideoEncoder::kInter, KTVideoEncoder::kInterQ, KTVideoEncoder::kIntra,
                         KTVideoEncoder::kIntraQ};
    for (int type : types)
        for (int qp = 1; qp <= 31; ++qp)
            for (int first = -KTVideoEncoder::kLevelLimit; first <= KTVideoEncoder::kLevelLimit;
                 first += 64) {
                int ours[64], former[64];
                for (int k = 0; k < 64; ++k)
                    ours[k] = former[k] = std::min(first + k, KTVideoEncoder::kLevelLimit);
                if (type == KTVideoEncoder::kIntra || type == KTVideoEncoder::kIntraQ)
                    ours[0] = former[0] = 1 + (first + 1023) % 254; // the DC level
                KTVideoEncoder::Dequantise(ours, qp, type);
                reference::KTVideoEncoder::Dequantise(former, qp, type);
                for (int k = 0; k < 64; ++k)
                    ASSERT_EQ(ours[k], former[k])
                        << "qp " << qp << " type " << type << " level " << first + k;
            }
}

// Flat blocks of every value in -4095..4095 and blocks of large random values: coefficients at and
// beside every multiple of the quantiser's step, up to the level limit.
TEST(VideoEncoderIdentityTest, ForwardQuantiseOfEveryFlatBlock) {
    std::mt19937 random(29);
    for (int qp : {1, 2, 5, 17, 31})
        for (int type : {KTVideoEncoder::kInter, KTVideoEncoder::kIntra})
            for (int v = -4095; v <= 4095; ++v) {
                int block[64];
                for (int k = 0; k < 64; ++k)
                    block[k] = v % 3 == 0 ? v : int(random() % 8191) - 4095;
                int ours[64], former[64];
                reference::KTVideoEncoder::ForwardTransform(block, 8, former);
                reference::KTVideoEncoder::Quantise(former, qp, type);
                for (bool wide : {true, false}) {
                    KTVideoEncoder::ForwardQuantise(block, 8, qp, type, ours, true, wide);
                    for (int k = 0; k < 64; ++k)
                        ASSERT_EQ(ours[k], former[k]) << "qp " << qp << " type " << type << " value " << v
                                                      << " at " << k << (wide ? " wide" : "");
                }
            }
}

// The half-pel plane against the former encoder's, for sizes whose rows end inside and at the end of
// a group of sixteen samples.
TEST(VideoEncoderIdentityTest, InterpolatedPlaneEqualsTheFormerOne) {
    std::mt19937 random(17);
    for (const auto& size :
         {std::pair{16, 16}, std::pair{17, 3}, std::pair{48, 2}, std::pair{63, 5}, std::pair{1, 1}}) {
        std::vector<uint8_t> plane(size_t(size.first * size.second));
        for (uint8_t& v : plane)
            v = uint8_t(random() % 3 == 0 ? 255 * (random() % 2) : random());
        EXPECT_EQ(KTVideoEncoder::InterpolateImage(plane.data(), size.first, size.second),
                  reference::KTVideoEncoder::InterpolateImage(plane.data(), size.first, size.second))
            << size.first << "x" << size.second;
    }
}

// The half-pel planes by phase hold the former interpolated plane's samples, for sizes whose rows end
// inside and at the end of a group of sixteen, and the last row and column of the plane.
TEST(VideoEncoderIdentityTest, HalfPelPhasesHoldTheFormerPlanesSamples) {
    std::mt19937 random(19);
    // The last sizes: long rows of two lines, many combinations of four samples for the averages.
    // Rows ending inside and at the end of a group of 32 (AVX2) and of 16 (SSE2).
    std::vector<std::pair<int, int>> sizes = {{16, 16}, {17, 3}, {48, 2}, {63, 5}, {1, 1},
                                              {33, 17}, {64, 3}, {65, 2}, {97, 4}, {81, 3}};
    sizes.insert(sizes.end(), 100, {4097, 2});
    for (const auto& [w, h] : sizes) {
        std::vector<uint8_t> plane(size_t(w * h));
        for (uint8_t& v : plane)
            v = uint8_t(random() % 3 == 0 ? 255 * (random() % 2) : random());
        const std::vector<uint8_t> former = reference::KTVideoEncoder::InterpolateImage(plane.data(), w, h);
        for (bool wide : {true, false}) {            // AVX2 where the machine has it, and SSE2
            std::vector<uint8_t> phases = {1, 2, 3}; // storage to be reused
            KTVideoEncoder::InterpolatePhases(plane.data(), w, h, phases, wide);
            ASSERT_EQ(phases.size(), size_t(3 * w * h));
            for (int phase = 1; phase < 4; ++phase)
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i)
                        ASSERT_EQ(phases[size_t((phase - 1) * w * h + j * w + i)],
                                  former[size_t((2 * j + phase / 2) * 2 * w + 2 * i + phase % 2)])
                            << w << "x" << h << " phase " << phase << " at " << i << "," << j
                            << (wide ? " wide" : "");
        }
    }
}

// The test on samples that lets an inter macroblock skip its transform: the same answer as the sums of
// its residual give, near both limits (the sum of magnitudes at four times the first level's threshold,
// the sum of squares at 0.99 of its square), and every block it passes has no level in the former
// encoder's transform and quantisation.
TEST(VideoEncoderIdentityTest, ResidualBelowThresholdMeansNoLevel) {
    std::mt19937 random(23);
    int passed = 0, failed = 0;
    for (int round = 0; round < 6000; ++round) {
        const int qp = 1 + round % 31, threshold = qp / 2 + 2 * qp;
        const int kind = round / 31 % 4;
        uint8_t cur[8 * 24], pred[8 * 16];
        int residual[64];
        for (int k = 0; k < 64; ++k) {
            int r = 0;
            if (kind == 0) // a few samples carrying about four times the threshold
                r = k < 3 ? (4 * threshold - 2 + int(random() % 5)) / 3 * (round % 2 ? 1 : -1) : 0;
            else if (kind == 1) // flat near the root of squares' limit
                r = (threshold + int(random() % 3) - 1) / 8;
            else if (kind == 2) // spread noise near the limit of squares
                r = int(random() % unsigned(threshold / 4 + 2)) * (random() % 2 ? 1 : -1);
            else
                r = int(random() % 9) - 4;
            residual[k] = r;
        }
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const int p = 120 + int(random() % 16); // residuals of up to 110 stay samples
                pred[j * 16 + i] = uint8_t(p);
                cur[j * 24 + i] = uint8_t(p + residual[j * 8 + i]);
            }
        int magnitude = 0, squares = 0;
        for (int r : residual)
            magnitude += std::abs(r), squares += r * r;
        const bool expected =
            magnitude < 4 * threshold || int64_t(squares) * 100 < int64_t(threshold) * threshold * 99;
        const bool below = KTVideoEncoder::ResidualBelowThreshold(cur, 24, pred, 16, qp);
        ASSERT_EQ(below, expected) << "round " << round << " qp " << qp;
        (expected ? passed : failed)++;
        if (below) {
            int levels[64];
            reference::KTVideoEncoder::ForwardTransform(residual, 8, levels);
            reference::KTVideoEncoder::Quantise(levels, qp, KTVideoEncoder::kInter);
            for (int k = 0; k < 64; ++k)
                ASSERT_EQ(levels[k], 0) << "round " << round << " qp " << qp << " at " << k;
        }
    }
    // Both answers occur often.
    EXPECT_GT(passed, 1000);
    EXPECT_GT(failed, 1000);
}

// The four blocks' test at once answers what the four tests of the 8 x 8 blocks answer, block by block,
// for blocks each near one of the limits, passing or failing in every combination.
TEST(VideoEncoderIdentityTest, LumaResidualTestIsTheFourBlocksTests) {
    std::mt19937 random(29);
    int passed = 0, failed = 0;
    for (int round = 0; round < 4000; ++round) {
        const int qp = 1 + round % 31, threshold = qp / 2 + 2 * qp;
        uint8_t cur[16 * 40], pred[16 * 24];
        for (int block = 0; block < 4; ++block) {
            const int kind = int(random() % 4);
            for (int k = 0; k < 64; ++k) {
                int r;
                if (kind == 0)
                    r = k < 3 ? (4 * threshold - 2 + int(random() % 5)) / 3 * (random() % 2 ? 1 : -1) : 0;
                else if (kind == 1)
                    r = (threshold + int(random() % 3) - 1) / 8;
                else if (kind == 2)
                    r = int(random() % unsigned(threshold / 4 + 2)) * (random() % 2 ? 1 : -1);
                else
                    r = int(random() % 9) - 4;
                const int j = 8 * (block / 2) + k / 8, i = 8 * (block % 2) + k % 8;
                const int p = 120 + int(random() % 16);
                pred[j * 24 + i] = uint8_t(p);
                cur[j * 40 + i] = uint8_t(p + r);
            }
        }
        bool expected = true;
        int blocks = 0;
        for (int block = 0; block < 4; ++block) {
            const int at = 8 * (block / 2), across = 8 * (block % 2);
            const bool passes = KTVideoEncoder::ResidualBelowThreshold(cur + at * 40 + across, 40,
                                                                       pred + at * 24 + across, 24, qp);
            expected &= passes;
            blocks |= passes ? KTVideoEncoder::kY1 >> block : 0;
        }
        ASSERT_EQ(KTVideoEncoder::LumaResidualBelowThresholdBlocks(cur, 40, pred, 24, qp), blocks)
            << "round " << round << " qp " << qp;
        (expected ? passed : failed)++;
    }
    EXPECT_GT(passed, 200);
    EXPECT_GT(failed, 200);
}

// Block sums made in steps, on planes taller than their ring of rows: every row of sums, while the ring
// holds it, and the tiles equal those of the whole plane at once; the search of each row of
// macroblocks, once the rows it needs are in, answers what the former search answers.
TEST(VideoEncoderIdentityTest, BlockSumsInStepsServeTheSearch) {
    const int w = 80, h = 208;
    std::mt19937 random(31);
    std::vector<uint8_t> previous(size_t(w * h)), current(size_t(w * h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            previous[size_t(j * w + i)] = uint8_t((i * 3 + j * 2) / 4 + random() % 24);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            current[size_t(j * w + i)] = uint8_t(
                previous[size_t(std::min(j + 2 + j / 64, h - 1) * w + std::max(i - 3, 0))] + random() % 3);
    const std::vector<uint8_t> chroma(size_t(w * h / 4), 128);
    KTVideoEncoder::BlockSums whole;
    whole.Make(previous.data(), w, h);
    ASSERT_LT(whole.ringRows, h - 7);
    for (int range : {15, 6}) {
        KTVideoEncoder ours(12, 0, 1);
        reference::KTVideoEncoder former(12, 0, 1);
        ours.SetWidth(w), ours.SetHeight(h), ours.SetSearchRange(range);
        former.SetWidth(w), former.SetHeight(h), former.SetSearchRange(range);
        KTMemoryFile a(4096), b(4096);
        ASSERT_TRUE(ours.Open(&a));
        ASSERT_TRUE(former.Open(&b));
        ours.SetPlanes(current.data(), chroma.data(), chroma.data());
        former.SetPlanes(current.data(), chroma.data(), chroma.data());
        KTVideoEncoder::BlockSums sums;
        sums.wideLanes = range == 15; // the AVX2 passes (where the machine has them), then SSE2's
        ours.SetWideVectors(range == 15);
        sums.Begin(previous.data(), w, h);
        auto sum8 = [&](int x, int y) {
            int32_t total = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    total += previous[size_t((y + j) * w + x + i)];
            return total;
        };
        for (int row = 0; row < h / 16; ++row) {
            const int end = ours.MotionRowsNeeded(row);
            sums.Advance(end);
            // The latest rows of sums, as many as the ring holds less a margin.
            for (int y = std::max(0, end - 7 - (sums.ringRows - 8)); y <= end - 8; ++y)
                for (int x = 0; x + 8 <= w; ++x)
                    ASSERT_EQ(sums.At(x, y), sum8(x, y)) << "row " << row << ": " << x << "," << y;
            for (int x = 0; x + 16 <= w; x += 16) {
                reference::KTVideoEncoder::MotionVector r;
                const int f = former.SearchMacroblock(x, 16 * row, previous.data(), r);
                KTVideoEncoder::MotionVector m;
                const int seeds[1][2] = {{-3, 2}};
                const int e = ours.SearchMacroblock(x, 16 * row, previous.data(), m, &sums, seeds, 1);
                EXPECT_EQ(e, f) << x << "," << 16 * row << " range " << range;
                EXPECT_EQ(m.x, r.x) << x << "," << 16 * row << " range " << range;
                EXPECT_EQ(m.y, r.y) << x << "," << 16 * row << " range " << range;
                EXPECT_EQ(m.error, r.error) << x << "," << 16 * row << " range " << range;
            }
        }
        EXPECT_TRUE(sums.tileLow == whole.tileLow);
        EXPECT_TRUE(sums.tileHigh == whole.tileHigh);
        ours.Close();
        former.Close();
    }
}

// The picture's bit packer gives KTBitWriter's bytes: fields of every width at every bit position,
// pictures ending inside a byte, on a byte and past many 4 KB buffers.
TEST(VideoEncoderIdentityTest, PictureBitsPackAsTheBitWriter) {
    std::mt19937 random(37);
    KTVideoEncoder::PictureBits bits;
    for (int round = 0; round < 40; ++round) {
        KTMemoryFile file(1024);
        std::vector<uint8_t> expected;
        {
            KTBitWriter writer(&file, 0, 1, 4096);
            const int fields = round < 20 ? int(random() % 40) : 3000 + int(random() % 20000);
            for (int k = 0; k < fields; ++k) {
                const int n = 1 + int(random() % 31);
                const int value = int(random());
                writer.WriteBits(value, n);
                bits.WriteBits(value, n);
            }
            if (round % 4 == 0) // ending on a byte
                for (int pad = 0; pad < 8; ++pad) {
                    writer.WriteBits(1, 1);
                    bits.WriteBits(1, 1);
                }
            writer.Flush();
            expected.assign(file.GetData(), file.GetData() + file.GetLength());
        }
        size_t length = 0;
        const uint8_t* data = bits.Finish(length);
        ASSERT_EQ(std::vector<uint8_t>(data, data + length), expected) << "round " << round;
        bits.Clear();
    }
}
