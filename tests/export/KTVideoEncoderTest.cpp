// The video encoder's FLV container, picture header, colour conversion, block tools, code words,
// vector prediction and motion search, checked against hand-worked values.

#include "export/KTVideoEncoder.h"

#include "export/KTBitWriter.h"
#include "foundation/KTFile.h"
#include "movie/KTMemoryDIB.h"
#include "tests/support/MovingShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the output folder on each call, so a test can open the returned path at once. Files stay
// there after the run, so a test that checks for an absent file has to remove it first.
fs::path TempPath(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "video";
    fs::create_directories(dir);
    return dir / name;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds a big-endian number by shifting in one byte at a time: 00 01 2C gives 300. The caller
// makes sure that n bytes exist, and n may be at most 4 or the top bytes are shifted out.
uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// One FLV tag as read back. dataSize comes from the tag's 11-byte header and counts the payload
// alone; trailingSize is the 4-byte number behind the payload, which counts header and payload
// together.
struct Tag {
    int type = 0;
    uint32_t dataSize = 0, timestamp = 0, trailingSize = 0;
    std::vector<uint8_t> data;
};

// The tags after the 13-byte file header; fails the test on a malformed layout.
std::vector<Tag> ParseTags(const std::vector<uint8_t>& file) {
    std::vector<Tag> tags;
    // The 13 bytes are the 9-byte FLV header and the 4-byte "previous tag size" that stands before
    // the first tag.
    size_t at = 13;
    while (at + 11 <= file.size()) {
        Tag t;
        t.type = file[at];
        t.dataSize = Be(&file[at + 1], 3);
        // FLV stores the low 24 bits of the time first and the top 8 bits in a byte after them, so
        // the fourth byte is not simply the next lower one.
        t.timestamp = Be(&file[at + 4], 3) | uint32_t(file[at + 7]) << 24;
        // The stream id, which is 0 in an FLV file.
        EXPECT_EQ(Be(&file[at + 8], 3), 0u);
        // Tests for the whole tag with its trailing size before the payload is touched, so the
        // copy and the last Be stay inside the file. After the break, at still lies before the end
        // and the check below the loop fails too.
        if (at + 11 + t.dataSize + 4 > file.size()) {
            ADD_FAILURE() << "truncated tag";
            break;
        }
        t.data.assign(file.begin() + long(at + 11), file.begin() + long(at + 11 + t.dataSize));
        t.trailingSize = Be(&file[at + 11 + t.dataSize], 4);
        tags.push_back(std::move(t));
        at += 11 + t.dataSize + 4;
    }
    // Catches leftover bytes too few for another tag header, which end the loop without a message.
    EXPECT_EQ(at, file.size());
    return tags;
}

// Reads bits of a tag's data, most significant first.
struct BitReader {
    // Held by reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& data;
    // Counted from the start of data. A test may set it at construction to begin behind fields it
    // does not need.
    size_t bit = 0;
    // Takes bit 7 of each byte first: Read(3) on 0xB0 (1011 0000) gives 101, that is 5. There is
    // no check for the end of the data, and n may be at most 32.
    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    }
};

// The FLV video byte followed by the fields of the picture header. In tagByte the high four bits
// are the frame type (1 key, 2 inter) and the low four the codec, 2 for Sorenson H.263.
struct Header {
    uint32_t tagByte, start, version, temporal, sizeCode, width, height, type, deblock, quantiser, extra;
};

// Each Read moves the shared bit position on, so the order of these lines is the order of the
// stream. The fields after the tag byte add up to 74 bits: 17 + 5 + 8 + 3 + 16 + 16 + 2 + 1 + 5 +
// 1.
Header ReadPictureHeader(const Tag& tag) {
    BitReader r{tag.data};
    Header h;
    h.tagByte = r.Read(8);
    h.start = r.Read(17);
    h.version = r.Read(5);
    h.temporal = r.Read(8);
    h.sizeCode = r.Read(3);
    // Width and height take 16 bits each only under size code 1; another code would move every
    // field after this one.
    h.width = r.Read(16);
    h.height = r.Read(16);
    h.type = r.Read(2);
    h.deblock = r.Read(1);
    h.quantiser = r.Read(5);
    h.extra = r.Read(1);
    return h;
}

// Writes four bytes for each pixel in the order blue, green, red, alpha, so the bitmap must be a
// 32-bit one.
void Uniform(KTMemoryDIB& dib, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x) {
            uint8_t* p = dib.GetRowAddress(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
}

// Encodes frames of the moving-shapes movie (or a uniform colour) and answers the file's bytes.
std::vector<uint8_t> EncodeFile(const std::string& name, int width, int height, int frames, int rate,
                                bool uniform = false, int keyInterval = 5) {
    const fs::path path = TempPath(name);
    KTVideoEncoder encoder(rate, 0, 1);
    encoder.SetWidth(width);
    encoder.SetHeight(height);
    encoder.SetKeyFrameInterval(keyInterval);
    // A fixed quantiser, which the header test finds again as 4.
    encoder.SetQuantiser(4);
    EXPECT_TRUE(encoder.Open(path.c_str()));
    KTMemoryDIB dib;
    EXPECT_TRUE(dib.Create(width, height, 32));
    for (int n = 0; n < frames; ++n) {
        if (uniform)
            Uniform(dib, 90, 140, 200);
        else
            moving_shapes::DrawFrame(width, height, n, dib.GetScanLine(0), -dib.GetStride());
        EXPECT_TRUE(encoder.AddFrame(&dib));
    }
    // Closed before the file is read, so that ReadAll sees it complete.
    EXPECT_TRUE(encoder.Close());
    return ReadAll(path);
}

TEST(KTVideoEncoderTest, FileHeaderAndOneKeyFrameTag) {
    const std::vector<uint8_t> file = EncodeFile("one.flv", 48, 32, 1, 12);
    // Without 13 bytes the range built from begin() + 13 would run past the end, so the test stops
    // here.
    ASSERT_GE(file.size(), 13u);
    // Signature, version 1, flags with only the video bit set, header length 9 in four bytes, then
    // the zero "previous tag size".
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 13),
              (std::vector<uint8_t>{'F', 'L', 'V', 1, 0x01, 0, 0, 0, 9, 0, 0, 0, 0}));
    const std::vector<Tag> tags = ParseTags(file);
    ASSERT_EQ(tags.size(), 1u);
    // Tag type 9 is video.
    EXPECT_EQ(tags[0].type, 9);
    EXPECT_EQ(tags[0].timestamp, 0u);
    EXPECT_EQ(tags[0].trailingSize, tags[0].dataSize + 11);
    const Header h = ReadPictureHeader(tags[0]);
    EXPECT_EQ(h.tagByte, 0x12u);
    EXPECT_EQ(h.start, 1u);
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.temporal, 0u);
    // Size code 1 announces a width and height of 16 bits each, which ReadPictureHeader relies on.
    EXPECT_EQ(h.sizeCode, 1u);
    EXPECT_EQ(h.width, 48u);
    EXPECT_EQ(h.height, 32u);
    EXPECT_EQ(h.type, 0u);
    EXPECT_EQ(h.deblock, 0u);
    EXPECT_EQ(h.quantiser, 4u);
    EXPECT_EQ(h.extra, 0u);
}

TEST(KTVideoEncoderTest, KeyFramesTimestampsAndFillers) {
    const std::vector<Tag> tags = ParseTags(EncodeFile("twelve.flv", 32, 32, 12, 12));
    ASSERT_EQ(tags.size(), 12u);
    for (size_t n = 0; n < tags.size(); ++n) {
        // EncodeFile's default key interval is 5, so frames 0, 5 and 10 of the twelve are key
        // frames.
        const bool key = n % 5 == 0;
        const Header h = ReadPictureHeader(tags[n]);
        EXPECT_EQ(h.tagByte, key ? 0x12u : 0x22u) << n;
        EXPECT_EQ(h.type, key ? 0u : 1u) << n;
        // The temporal reference counts on through the key frames and does not start again at
        // them.
        EXPECT_EQ(h.temporal, n) << n;
        // Milliseconds are cut off, not rounded: frame 2 at 12 frames a second is 166.67 ms and is
        // stored as 166. Each time is worked out from the frame number, so the cut-off parts do
        // not add up.
        EXPECT_EQ(tags[n].timestamp, uint32_t(double(n) / 12 * 1000)) << n;
        EXPECT_EQ(tags[n].trailingSize, tags[n].dataSize + 11) << n;
        if (!key) {
            // Each inter frame in this file ends with a zero filler byte.
            EXPECT_EQ(tags[n].data.back(), 0) << n;
        }
    }
    // Fixed numbers beside the formula above, so that a mistake common to the formula and the
    // encoder would still show.
    EXPECT_EQ(tags[1].timestamp, 83u);
    EXPECT_EQ(tags[2].timestamp, 166u);
}

// One encoder, closed and opened again: the second file starts with a key frame at time 0 and is the
// first file's bytes.
TEST(KTVideoEncoderTest, ReopenedEncoderWritesAFileOfItsOwn) {
    const int w = 64, h = 48;
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    KTVideoEncoder encoder(12, 0, 1);
    encoder.SetWidth(w);
    encoder.SetHeight(h);
    // With an interval of 12 and four frames a round, a frame counter that carried on would open
    // the second file with frame 4, an inter frame. The checks on its first tag depend on this.
    encoder.SetKeyFrameInterval(12);
    encoder.SetQuantiser(5);
    std::vector<uint8_t> files[2];
    for (std::vector<uint8_t>& bytes : files) {
        KTMemoryFile file(1 << 12);
        ASSERT_TRUE(encoder.Open(&file));
        for (int n = 0; n < 4; ++n) {
            moving_shapes::DrawFrame(w, h, n, bgra.data(), w * 4);
            const moving_shapes::Planes p = moving_shapes::ToPlanes(w, h, bgra.data(), w * 4);
            // Hands over finished planes in place of a bitmap, so AddFrame and its colour
            // conversion take no part. p lives until the end of the loop body and therefore
            // outlasts the encoding.
            encoder.SetPlanes(p.y.data(), p.cb.data(), p.cr.data());
            encoder.EncodeCurrentFrame();
        }
        encoder.Close();
        // Copied after Close, when the file is complete, and before the memory file goes out of
        // scope.
        bytes.assign(file.GetData(), file.GetData() + file.GetLength());
    }
    const std::vector<Tag> tags = ParseTags(files[1]);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].timestamp, 0u);
    EXPECT_EQ(ReadPictureHeader(tags[0]).type, 0u);
    EXPECT_EQ(ReadPictureHeader(tags[0]).temporal, 0u);
    EXPECT_TRUE(files[1] == files[0]);
}

TEST(KTVideoEncoderTest, TemporalReferenceStopsAfter255) {
    // The field has 8 bits, so frame 256 is the first whose number does not fit. A key interval of
    // 300 leaves frame 0 as the only key frame, and one uniform macroblock a frame keeps 257
    // frames cheap.
    const std::vector<Tag> tags = ParseTags(EncodeFile("long.flv", 16, 16, 257, 25, true, 300));
    ASSERT_EQ(tags.size(), 257u);
    EXPECT_EQ(ReadPictureHeader(tags[255]).temporal, 255u);
    EXPECT_EQ(ReadPictureHeader(tags[256]).temporal, 0u);
}

TEST(KTVideoEncoderTest, StillUniformFrameIsAllSkipped) {
    // 2 x 2 macroblocks: tag byte, 74-bit header, four COD bits = 86 bits = 11 bytes, plus the filler.
    const std::vector<Tag> tags = ParseTags(EncodeFile("still.flv", 32, 32, 2, 12, true));
    ASSERT_EQ(tags.size(), 2u);
    ASSERT_EQ(tags[1].dataSize, 12u);
    // Starts at bit 82, behind the tag byte and the picture header.
    BitReader r{tags[1].data, 8 + 74};
    // A COD bit of 1 marks a macroblock as skipped, and the four bits stand for the four
    // macroblocks.
    EXPECT_EQ(r.Read(4), 0xFu);
    // Bits 86 and 87, the zeros that fill byte 10 before the filler byte.
    EXPECT_EQ(r.Read(2), 0u);
    EXPECT_EQ(tags[1].data[11], 0);
}

TEST(KTVideoEncoderTest, PaddedSizeAndWhitePadding) {
    KTVideoEncoder encoder(12, 0, 1);
    encoder.SetWidth(100);
    encoder.SetHeight(75);
    ASSERT_TRUE(encoder.Open(TempPath("padded.flv").c_str()));
    // Sizes are rounded up to whole macroblocks of 16: 100 becomes 7 * 16 = 112 and 75 becomes 5 *
    // 16 = 80.
    EXPECT_EQ(encoder.GetCodedWidth(), 112);
    EXPECT_EQ(encoder.GetCodedHeight(), 80);
    EXPECT_EQ(encoder.GetMacroblockColumns(), 7);
    EXPECT_EQ(encoder.GetMacroblockRows(), 5);
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(100, 75, 32));
    // A black picture makes the white padding stand out in the luma plane.
    Uniform(dib, 0, 0, 0);
    ASSERT_TRUE(encoder.AddFrame(&dib));
    // Rows of the luma plane are 112 samples apart, the coded width and not the picture's 100.
    const uint8_t* y = encoder.GetPlane(0);
    EXPECT_EQ(y[10 * 112 + 99], 16);   // black
    EXPECT_EQ(y[10 * 112 + 100], 235); // white padding column
    EXPECT_EQ(y[75 * 112 + 5], 235);   // white padding row
    // The last sample of the 56 x 40 chroma plane, which lies in the padding. White has no colour,
    // so its chroma is the neutral 128.
    EXPECT_EQ(encoder.GetPlane(1)[39 * 56 + 55], 128);
    encoder.Close();
    const Header h = ReadPictureHeader(ParseTags(ReadAll(TempPath("padded.flv")))[0]);
    // The header carries the picture's own size, not the padded one, so a player can cut the
    // padding off.
    EXPECT_EQ(h.width, 100u);
    EXPECT_EQ(h.height, 75u);
}

TEST(KTVideoEncoderTest, ColourConversionMatchesStudioRangeFormulas) {
    // Both sides are multiples of 16, so nothing is padded and the encoder's planes can be
    // compared index by index with the expected ones.
    const int w = 64, h = 48;
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(w, h, 32));
    moving_shapes::DrawFrame(w, h, 3, dib.GetScanLine(0), -dib.GetStride());
    const moving_shapes::Planes expected =
        moving_shapes::ToPlanes(w, h, dib.GetScanLine(0), -dib.GetStride());
    KTVideoEncoder encoder(12, 0, 1);
    encoder.SetWidth(w);
    encoder.SetHeight(h);
    ASSERT_TRUE(encoder.Open(TempPath("convert.flv").c_str()));
    ASSERT_TRUE(encoder.ConvertFrame(dib));
    const std::vector<uint8_t>* planes[3] = {&expected.y, &expected.cb, &expected.cr};
    for (int p = 0; p < 3; ++p) {
        int worst = 0;
        for (size_t i = 0; i < planes[p]->size(); ++i)
            worst = std::max(worst, std::abs(int(encoder.GetPlane(p)[i]) - int((*planes[p])[i])));
        // One step of difference is allowed for rounding.
        EXPECT_LE(worst, 1) << "plane " << p;
    }
    // The picture's top row (not the bitmap's first row in memory) is the first row of every plane.
    EXPECT_EQ(encoder.GetPlane(0)[0], expected.y[0]);
}

TEST(KTVideoEncoderTest, RefusesWhatItCannotCode) {
    struct Case {
        const char* name;
        int rate, width, height;
        fs::path path;
    };
    // Each case breaks one condition: timestamps divide by the frame rate, a picture needs a
    // width, 70000 does not fit the 16-bit size field (at most 65535), and TempPath does not
    // create the inner folder.
    const Case cases[] = {
        {"frame rate 0", 0, 32, 32, TempPath("rate0.flv")},
        {"no width", 12, 0, 32, TempPath("width0.flv")},
        {"too high", 12, 32, 70000, TempPath("tall.flv")},
        {"missing folder", 12, 32, 32, TempPath("no_such_folder") / "x.flv"},
    };
    for (const Case& c : cases) {
        // Removes what an earlier run may have left, so that the check for existence below speaks
        // of this Open alone.
        fs::remove(c.path);
        KTVideoEncoder encoder(c.rate, 0, 1);
        encoder.SetWidth(c.width);
        encoder.SetHeight(c.height);
        EXPECT_FALSE(encoder.Open(c.path.c_str())) << c.name;
        EXPECT_FALSE(encoder.GetErrorText().IsEmpty()) << c.name;
        EXPECT_FALSE(fs::exists(c.path)) << c.name;
    }
    // A frame that does not match the video fails with a text and writes nothing.
    KTVideoEncoder encoder(12, 0, 1);
    encoder.SetWidth(32);
    encoder.SetHeight(32);
    ASSERT_TRUE(encoder.Open(TempPath("mismatch.flv").c_str()));
    // One bitmap has the right depth and the wrong size, the other the right size and the wrong
    // depth, so each check of the encoder is met by itself.
    KTMemoryDIB small, paletted;
    ASSERT_TRUE(small.Create(16, 16, 32));
    ASSERT_TRUE(paletted.Create(32, 32, 8));
    EXPECT_FALSE(encoder.AddFrame(nullptr));
    EXPECT_FALSE(encoder.AddFrame(&small));
    EXPECT_FALSE(encoder.GetErrorText().IsEmpty());
    EXPECT_FALSE(encoder.AddFrame(&paletted));
    EXPECT_EQ(encoder.GetFrameNumber(), 0);
    encoder.Close();
    // Exactly the 13 header bytes that Open wrote; the refused frames added no tag.
    EXPECT_EQ(fs::file_size(TempPath("mismatch.flv")), 13u);
}

TEST(KTVideoEncoderTest, QuantiserSettings) {
    KTVideoEncoder encoder(12, 0, 1);
    // The rate is given in thousands of bits a second and kept in bits a second.
    encoder.SetBitRate(15);
    EXPECT_EQ(encoder.GetTargetBitRate(), 15000);
    // The quantiser is limited to 1..31, which fits the header's 5-bit field and leaves out 0.
    for (auto [given, kept] : {std::pair{0, 1}, {-4, 1}, {7, 7}, {31, 31}, {32, 31}}) {
        encoder.SetQuantiser(given);
        EXPECT_EQ(encoder.GetQuantiser(), kept) << given;
    }
    // Setting a quantiser drops the target rate, so of the two settings the later one holds.
    EXPECT_EQ(encoder.GetTargetBitRate(), 0);
}

TEST(KTVideoEncoderTest, QuantisationAndDequantisation) {
    struct Case {
        const char* name;
        int value, qp, type, position, expected;
    };
    // Intra DC is divided by 8 whatever the QP and kept within 1..254. Intra AC is divided by 2 *
    // QP: -45 / 4 gives -11. Inter values first lose QP / 2: for -30 at QP 3, (30 - 1) / 6 gives
    // 4, and the sign returns.
    const Case quantise[] = {
        {"intra DC 1024", 1024, 5, KTVideoEncoder::kIntra, 0, 128},
        {"intra DC 2040 clamps", 2040, 5, KTVideoEncoder::kIntra, 0, 254},
        {"intra DC 0 clamps", 0, 5, KTVideoEncoder::kIntra, 0, 1},
        {"intra AC limit", 2047, 1, KTVideoEncoder::kIntra, 3, 1023},
        {"intra AC negative", -45, 2, KTVideoEncoder::kIntra, 3, -11},
        {"inter 5 at QP 2", 5, 2, KTVideoEncoder::kInter, 0, 1},
        {"inter -3 at QP 2", -3, 2, KTVideoEncoder::kInter, 0, 0},
        {"inter -30 at QP 3", -30, 3, KTVideoEncoder::kInterQ, 9, -4},
    };
    for (const Case& c : quantise) {
        // All other values are zero, so the position alone decides between the DC and the AC rule.
        // Position 0 counts as DC only in intra blocks.
        int block[64] = {};
        block[c.position] = c.value;
        KTVideoEncoder::Quantise(block, c.qp, c.type);
        EXPECT_EQ(block[c.position], c.expected) << c.name;
    }
    // The size is QP * (2 * |level| + 1), less 1 when QP is even: -2 at QP 4 gives 4 * 5 - 1 = 19,
    // so -19. Intra DC is multiplied by 8 without regard to QP, and zero stays zero.
    const Case dequantise[] = {
        {"1 at QP 1", 1, 1, KTVideoEncoder::kInter, 5, 3},
        {"1 at QP 2", 1, 2, KTVideoEncoder::kInter, 5, 5},
        {"1 at QP 3", 1, 3, KTVideoEncoder::kInter, 5, 9},
        {"-2 at QP 4", -2, 4, KTVideoEncoder::kInter, 5, -19},
        {"intra DC", 100, 9, KTVideoEncoder::kIntra, 0, 800},
        {"zero stays", 0, 9, KTVideoEncoder::kInter, 5, 0},
    };
    for (const Case& c : dequantise) {
        int block[64] = {};
        block[c.position] = c.value;
        KTVideoEncoder::Dequantise(block, c.qp, c.type);
        EXPECT_EQ(block[c.position], c.expected) << c.name;
    }
}

TEST(KTVideoEncoderTest, TransformsOfFlatAndSingleCoefficientBlocks) {
    KTVideoEncoder encoder(12, 0, 1);
    int flat[64], scanned[64];
    for (int& v : flat)
        v = 128;
    KTVideoEncoder::ForwardTransform(flat, 8, scanned);
    // The DC value is eight times the mean of the block: 8 * 128 = 1024.
    EXPECT_EQ(scanned[0], 1024);
    for (int k = 1; k < 64; ++k)
        EXPECT_EQ(scanned[k], 0) << k;
    int back[64];
    encoder.InverseTransform(scanned, back, 8);
    for (int v : back)
        EXPECT_EQ(v, 128);
    // A ramp goes forward and back within rounding.
    int ramp[64];
    for (int i = 0; i < 64; ++i)
        ramp[i] = (i % 8) * 20 + (i / 8) * 7 - 60;
    KTVideoEncoder::ForwardTransform(ramp, 8, scanned);
    encoder.InverseTransform(scanned, back, 8);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(back[i], ramp[i], 1) << i;
}

// Runs a writing callback on a memory file. The callback's own bit count goes to *bits, because
// Flush fills the last byte and the byte count alone would hide the exact length.
std::vector<uint8_t> Written(const std::function<int(KTBitWriter*)>& write, int* bits) {
    KTMemoryFile file;
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        *bits = write(&writer);
        writer.Flush();
    }
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

TEST(KTVideoEncoderTest, EventCodesAndEscapes) {
    struct Case {
        const char* name;
        int last, run, level, bits;
    };
    // An escape takes 7 + 1 + 1 + 6 bits for the escape code, the width flag, LAST and RUN, then 7
    // bits of level (22 in all) or 11 (26). Level 64 is just past the -64..63 that 7 signed bits
    // can hold.
    const Case cases[] = {
        {"table code", 0, 0, 1, 3},         {"LAST 1 RUN 0", 1, 0, 1, 5},
        {"level 13 escapes", 0, 0, 13, 22}, {"no entry escapes", 1, 1, 3, 22},
        {"level 64 wide", 0, 2, 64, 26},    {"-1023 wide", 1, 0, -1023, 26},
    };
    for (const Case& c : cases) {
        int bits = 0;
        const std::vector<uint8_t> bytes = Written(
            [&](KTBitWriter* w) { return KTVideoEncoder::WriteEvent(w, c.last, c.run, c.level); }, &bits);
        EXPECT_EQ(bits, c.bits) << c.name;
        if (c.level == -1023) {
            // 0000011, 1, LAST 1, RUN 000000, then 1025 in 11 bits.
            BitReader r{bytes};
            EXPECT_EQ(r.Read(7), 3u);
            EXPECT_EQ(r.Read(1), 1u);
            EXPECT_EQ(r.Read(1), 1u);
            EXPECT_EQ(r.Read(6), 0u);
            // Negative levels are written in two's complement: 2048 - 1023 = 1025.
            EXPECT_EQ(r.Read(11), 1025u);
        }
    }
}

TEST(KTVideoEncoderTest, FlatGreyIntraMacroblock) {
    KTVideoEncoder encoder(12, 0, 1);
    encoder.SetWidth(16);
    encoder.SetHeight(16);
    ASSERT_TRUE(encoder.Open(TempPath("grey.flv").c_str()));
    // One chroma plane of 8 x 8 serves as both Cb and Cr.
    std::vector<uint8_t> y(256, 128), c(64, 128);
    encoder.SetPlanes(y.data(), c.data(), c.data());
    KTVideoEncoder::Macroblock mb;
    encoder.FetchLuma(0, 0, mb);
    encoder.FetchChroma(0, 0, mb);
    KTVideoEncoder::Coefficients coefficients;
    encoder.TransformMacroblock(mb, 5, KTVideoEncoder::kIntra, coefficients);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(coefficients.c[b][0], 128) << b;
    const int pattern = KTVideoEncoder::FindCodedBlockPattern(coefficients, KTVideoEncoder::kIntra);
    // Intra DC is written for every block anyway, so it sets no bit in the pattern; only further
    // coefficients would.
    EXPECT_EQ(pattern, 0);
    int bits = 0;
    std::vector<uint8_t> bytes = Written(
        [&](KTBitWriter* w) {
            return encoder.WriteMacroblockHeader(w, KTVideoEncoder::kIntra, 0, pattern, 0);
        },
        &bits);
    EXPECT_EQ(bits, 5); // MCBPC 1, CBPY 0011
    // The five bits 1 0011 stand at the top of the byte, and the shift drops the fill behind them.
    EXPECT_EQ(bytes[0] >> 3, 0x13);
    bytes = Written(
        [&](KTBitWriter* w) { return encoder.WriteBlocks(w, coefficients, KTVideoEncoder::kIntra, pattern); },
        &bits);
    // Six DC values of 8 bits each, although the pattern is 0.
    EXPECT_EQ(bits, 6 * 8);
    EXPECT_EQ(bytes[0], 255); // INTRADC 128 is written as 255
    encoder.Close();

    // An inter block with one coefficient 1 at scan position 0: TCOEF (1, 0, 1) = 0111 and sign 0.
    KTVideoEncoder::Coefficients inter{};
    inter.c[0][0] = 1;
    // Pattern 0x20 is the highest of the six bits and belongs to block 0.
    bytes = Written(
        [&](KTBitWriter* w) { return encoder.WriteBlocks(w, inter, KTVideoEncoder::kInter, 0x20); }, &bits);
    EXPECT_EQ(bits, 5);
    EXPECT_EQ(bytes[0] >> 3, 0x0E);
    // Without a writer the call is allowed and counts no bits.
    EXPECT_EQ(encoder.WriteBlocks(nullptr, inter, KTVideoEncoder::kInter, 0x20), 0);
}

TEST(KTVideoEncoderTest, InterpolationEdges) {
    const uint8_t p[6] = {10, 20, 40, 30, 50, 90}; // 3 x 2
    const std::vector<uint8_t> o = KTVideoEncoder::InterpolateImage(p, 3, 2);
    // The image doubles to 6 x 4, with originals at even places and rounded means between: (10 +
    // 20 + 1) / 2 = 15, and in the middle of four (10 + 20 + 30 + 50 + 2) / 4 = 28. Past the last
    // column and row the edge value is repeated.
    const std::vector<uint8_t> expected = {
        10, 15, 20, 30, 40, 40, //
        20, 28, 35, 50, 65, 65, //
        30, 40, 50, 70, 90, 90, //
        30, 40, 50, 70, 90, 90,
    };
    EXPECT_EQ(o, expected);
}

TEST(KTVideoEncoderTest, VectorPredictionAndCoding) {
    KTVideoEncoder::VectorTable table;
    table.Make(3, 1);
    table.At(0, 0).x = 2; // 4 half pixels
    // Predictions are in half pixels, 2 * x + halfX, so this vector is -3.
    table.At(1, 0).x = -1, table.At(1, 0).halfX = -1;
    int px, py;
    // One row: every candidate is the left neighbour.
    KTVideoEncoder::PredictVector(table, 0, 0, px, py);
    // The first column has no left neighbour, and outside the picture that counts as zero.
    EXPECT_EQ(px, 0);
    KTVideoEncoder::PredictVector(table, 1, 0, px, py);
    EXPECT_EQ(px, 4);
    KTVideoEncoder::PredictVector(table, 2, 0, px, py);
    EXPECT_EQ(px, -3);

    // Second row, last column: candidate 3 is the right border (zero).
    table.Make(2, 2);
    table.At(1, 0).x = 3; // above: 6
    table.At(0, 1).x = 5; // left: 10
    KTVideoEncoder::PredictVector(table, 1, 1, px, py);
    EXPECT_EQ(px, 6); // median of 10, 6, 0

    // Differences wrap into -32..31: -31 against +30 gives -61 -> 3.
    table.Make(2, 1);
    table.At(0, 0).x = 15;                             // predictor 30 for the next
    table.At(1, 0).x = -15, table.At(1, 0).halfX = -1; // -31
    int bits = 0;
    std::vector<uint8_t> bytes =
        Written([&](KTBitWriter* w) { return KTVideoEncoder::WriteVector(w, table, 1, 0); }, &bits);
    EXPECT_EQ(bits, 4 + 1 + 1);     // 3 = 0001 and sign 0, y: 1
    EXPECT_EQ(bytes[0] >> 2, 0x05); // 0001 0, then 1
    // -32 is written with the code word of 32 and sign 1.
    table.At(0, 0).x = 0;
    // The range has -32 but no +32, so the code word of 32 is needed for the negative value alone.
    table.At(1, 0).x = -16, table.At(1, 0).halfX = 0;
    bytes = Written([&](KTBitWriter* w) { return KTVideoEncoder::WriteVector(w, table, 1, 0); }, &bits);
    EXPECT_EQ(bits, 12 + 1 + 1);
    BitReader r{bytes};
    EXPECT_EQ(r.Read(12), 2u);
    EXPECT_EQ(r.Read(1), 1u);
}

TEST(KTVideoEncoderTest, ZeroVectorKeepsItsAdvantage) {
    // The zero vector's error is lowered by 100 before the comparison. With extra 0 it reaches 0
    // and ties with the perfect match at (1, 1), and the tie goes to zero; with extra 1 it stays
    // at 1 and loses.
    for (auto [extra, expectedX, expectedY] : {std::tuple{0, 0, 0}, {1, 1, 1}}) {
        KTVideoEncoder encoder(12, 0, 1);
        encoder.SetWidth(48);
        encoder.SetHeight(48);
        ASSERT_TRUE(encoder.Open(TempPath("search.flv").c_str()));
        std::vector<uint8_t> current(48 * 48, 50), chroma(24 * 24, 128);
        encoder.SetPlanes(current.data(), chroma.data(), chroma.data());
        // The reference differs from the current block at the zero vector by 100 (+ extra), in places
        // that the block one pixel right and down, the first of the ring to miss them, does not see.
        std::vector<uint8_t> reference(48 * 48, 50);
        // Sixteen rows that differ by 6 give 96, and the single sample set after the loop adds 4 +
        // extra, which makes 100 + extra.
        for (int y = 16; y < 32; ++y)
            reference[size_t(y) * 48 + 16] = 56;
        reference[16 * 48 + 17] = uint8_t(54 + extra);
        KTVideoEncoder::MotionVector record;
        // Position (16, 16) is the middle macroblock of 3 x 3, so there is room to move in each
        // direction. The result is the zero vector's error after its advantage, hence extra.
        const int e0 = encoder.SearchMacroblock(16, 16, reference.data(), record);
        EXPECT_EQ(e0, extra);
        EXPECT_EQ(record.x, expectedX) << extra;
        EXPECT_EQ(record.y, expectedY) << extra;
        encoder.Close();
    }
}

} // namespace

namespace {

// Video payload bits of the tags after the first key frame, as bits per second.
double MeasuredRate(const std::vector<Tag>& tags, int rate) {
    double bits = 0;
    for (size_t n = 1; n < tags.size(); ++n)
        bits += 8.0 * tags[n].dataSize;
    return bits * rate / double(tags.size() - 1);
}

TEST(KTVideoEncoderTest, TargetBitRateSteersTheQuantiser) {
    double rates[2] = {};
    const int targets[2] = {40, 160};
    for (int i = 0; i < 2; ++i) {
        const fs::path path = TempPath("target" + std::to_string(targets[i]) + ".flv");
        KTVideoEncoder encoder(12, 0, 1);
        encoder.SetWidth(176);
        encoder.SetHeight(144);
        encoder.SetKeyFrameInterval(12);
        encoder.SetBitRate(targets[i]);
        ASSERT_TRUE(encoder.Open(path.c_str()));
        KTMemoryDIB dib;
        ASSERT_TRUE(dib.Create(176, 144, 32));
        for (int n = 0; n < 36; ++n) {
            moving_shapes::DrawFrame(176, 144, n, dib.GetScanLine(0), -dib.GetStride());
            ASSERT_TRUE(encoder.AddFrame(&dib));
            // Looked at after each frame, since the rate control may change the quantiser as it
            // goes.
            EXPECT_GE(encoder.GetQuantiser(), 1);
            EXPECT_LE(encoder.GetQuantiser(), 31);
        }
        encoder.Close();
        rates[i] = MeasuredRate(ParseTags(ReadAll(path)), 12);
        std::printf("target %d kbit/s: %.1f kbit/s after the first key frame\n", targets[i], rates[i] / 1000);
    }
    // Wide bounds, because the control only steers towards its target: the low rate has to stay
    // under 80 kbit/s and the high one above 80 kbit/s, and the two must lie clearly apart.
    EXPECT_GT(rates[1], 1.5 * rates[0]);
    EXPECT_LT(rates[0], 2.0 * targets[0] * 1000);
    EXPECT_GT(rates[1], 0.5 * targets[1] * 1000);
}

} // namespace
