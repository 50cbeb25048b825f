/*
 * Checks the JPEG encoder wrapper and its silent error manager. A bitmap is encoded through a
 * callback that receives the data in pieces, and the tests compare the collected bytes with the
 * returned total. A fatal library error ends the call with -1. The output block is reached through
 * a global pointer, which must be null again after success and after failure alike.
 */
#include "movie/JPEGGlue.h"

#include "movie/KTMemoryDIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Collected {
    std::vector<size_t> pieces;
    std::vector<uint8_t> bytes;
};

void Collect(void* user, const uint8_t* bytes, size_t count) {
    // The user pointer is the Collected passed to JPEGEncodeBitmap. The bytes are copied, so they
    // need to be valid only during the call.
    auto* c = static_cast<Collected*>(user);
    c->pieces.push_back(count);
    c->bytes.insert(c->bytes.end(), bytes, bytes + count);
}

// Noise that compresses badly, so the data runs past one output block.
KTMemoryDIB Noise(int width, int height) {
    KTMemoryDIB dib;
    dib.Create(width, height, 32);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = dib.GetRowAddress(y);
        for (int x = 0; x < width * 4; ++x) {
            state = state * 1103515245u + 12345u;
            // The high byte is used because the low bits of such a generator repeat after a short
            // period. The fixed seed gives the same picture on each run.
            p[x] = uint8_t(state >> 24);
        }
    }
    return dib;
}

} // namespace

TEST(JPEGGlue, SilentManagerFields) {
    KTJPEGErrorManager record;
    // The fill pattern is neither zero nor null, so a field left unset fails the checks below.
    std::memset(&record, 0x5A, sizeof record);
    jpeg_error_mgr* m = JPEGSilentErrorManager(&record);
    EXPECT_EQ(m, &record.manager);
    EXPECT_EQ(m->error_exit, JPEGSilentErrorExit);
    EXPECT_EQ(m->emit_message, JPEGSilentEmitMessage);
    EXPECT_EQ(m->output_message, JPEGSilentOutputMessage);
    EXPECT_EQ(m->reset_error_mgr, JPEGSilentOutputMessage);
    EXPECT_EQ(m->format_message, JPEGSilentFormatMessage);
    EXPECT_EQ(m->trace_level, 0);
    EXPECT_EQ(m->num_warnings, 0);
    EXPECT_EQ(m->msg_code, 0);
    EXPECT_EQ(m->jpeg_message_table, nullptr);
    EXPECT_EQ(m->addon_message_table, nullptr);

    char text[JMSG_LENGTH_MAX];
    std::memset(text, 'q', sizeof text);
    jpeg_compress_struct cinfo;
    // Only err is set in this struct, so the two silent functions must not rely on any other
    // field.
    cinfo.err = m;
    JPEGSilentFormatMessage(reinterpret_cast<j_common_ptr>(&cinfo), text);
    // Level -1 is how the library reports a warning. The standard handler would count it, but here
    // the counter stays 0.
    JPEGSilentEmitMessage(reinterpret_cast<j_common_ptr>(&cinfo), -1);
    EXPECT_EQ(text[0], 'q');
    EXPECT_EQ(m->num_warnings, 0);
}

TEST(JPEGGlue, EncodesInPiecesOfOneBlock) {
    for (int round = 0; round < 2; ++round) {
        // The first round gives more than one block of output and the second a tiny image,
        // covering both a block that fills up and one that is only partly used.
        const KTMemoryDIB dib = Noise(round == 0 ? 300 : 8, round == 0 ? 300 : 8);
        Collected c;
        const int64_t total = JPEGEncodeBitmap(dib, 95, Collect, &c);
        ASSERT_GT(total, 0);
        EXPECT_EQ(size_t(total), c.bytes.size());
        for (size_t piece : c.pieces)
            EXPECT_LE(piece, kJPEGOutputBufferSize);
        if (round == 0) {
            EXPECT_GT(c.bytes.size(), kJPEGOutputBufferSize);
        }
        EXPECT_EQ(g_jpegOutputBuffer, nullptr);
        // A tables-only stream (SOI ... EOI), then the image stream (SOI ... EOI).
        ASSERT_GE(c.bytes.size(), 8u);
        EXPECT_EQ(c.bytes[0], 0xFF);
        EXPECT_EQ(c.bytes[1], 0xD8);
        EXPECT_EQ(c.bytes[c.bytes.size() - 2], 0xFF);
        EXPECT_EQ(c.bytes.back(), 0xD9);
        bool secondStart = false;
        // The search looks for an end marker (FF D9) directly followed by a start marker (FF D8),
        // which is the seam between the two streams. Writing the bound as i + 3 keeps the unsigned
        // size from being subtracted below zero.
        for (size_t i = 2; i + 3 < c.bytes.size(); ++i)
            secondStart |= c.bytes[i] == 0xFF && c.bytes[i + 1] == 0xD9 && c.bytes[i + 2] == 0xFF &&
                           c.bytes[i + 3] == 0xD8;
        EXPECT_TRUE(secondStart);
    }
}

TEST(JPEGGlue, LibraryFailureComesBackAsMinusOne) {
    // A bitmap without Create has no pixels, and this is reported like a library failure.
    KTMemoryDIB empty;
    Collected c;
    EXPECT_EQ(JPEGEncodeBitmap(empty, 80, Collect, &c), -1);
    // Wider than the format allows: the library's fatal error leaves through the jump.
    KTMemoryDIB wide;
    // JPEG stores its dimensions in 16 bits, so 65535 is the largest width and 70000 cannot be
    // written.
    ASSERT_TRUE(wide.Create(70000, 1, 24));
    EXPECT_EQ(JPEGEncodeBitmap(wide, 80, Collect, &c), -1);
    EXPECT_EQ(g_jpegOutputBuffer, nullptr);
    // The encoder is usable again afterwards.
    const KTMemoryDIB small = Noise(16, 16);
    EXPECT_GT(JPEGEncodeBitmap(small, 80, Collect, &c), 0);
}
