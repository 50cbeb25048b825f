// The memory bitmap's BMP block and its archive records, including hostile blocks and records.

#include "movie/KTMemoryDIB.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using kalvotest::Bytes;
using kalvotest::Load;
using kalvotest::PutWord;
using kalvotest::Store;
using kalvotest::Word;

namespace {

// Multiplying by the odd number 31 makes the byte pattern repeat only after 256 bytes, so shifted
// or swapped rows of these small images compare as different. The loop runs over the whole image
// size and so fills the padding at the row ends too.
void Fill(KTMemoryDIB& dib) {
    for (uint32_t i = 0; i < dib.GetImageSize(); ++i)
        dib.GetBits()[i] = uint8_t(i * 31 + 7);
}

// The sizes are compared before the bytes, so memcmp never reads past the smaller image. Row
// padding takes part in the comparison.
bool SamePixels(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetBitsPerPixel() == b.GetBitsPerPixel() && a.GetImageSize() == b.GetImageSize() &&
           std::memcmp(a.GetBits(), b.GetBits(), a.GetImageSize()) == 0;
}

// Reads a 16-bit little-endian value, low byte first, as BMP headers store it.
uint16_t Half(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// A raw block with the file header's fields given.
Bytes RawBlock(const KTMemoryDIB& dib) {
    std::vector<uint8_t> block;
    EXPECT_TRUE(dib.SaveToBMPBlob(false, block));
    return block;
}

// The compressed form of a raw block's body under the raw block's file header.
Bytes Compressed(const Bytes& raw) {
    // The bound is taken from the whole block, a little more than the body needs. compress then
    // replaces it with the real length, to which the result is cut.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(14 + size);
    std::memcpy(out.data(), raw.data(), 14);
    // A zero at offset 6 marks the body as compressed; raw blocks carry 1 there. The file size at
    // offset 2 is left as it was, because it states the uncompressed size in both forms.
    out[6] = out[7] = 0;
    EXPECT_EQ(compress(out.data() + 14, &size, raw.data() + 14, uLong(raw.size() - 14)), Z_OK);
    out.resize(14 + size);
    return out;
}

} // namespace

TEST(KTMemoryDIBStore, BlockLayoutAndRoundTripInBothForms) {
    for (int bits : {24, 32, 8}) {
        KTMemoryDIB dib;
        // A width of 7 forces row padding at 24 and 8 bits: 21 bytes become 24, and 7 become 8.
        ASSERT_TRUE(dib.Create(7, 5, bits, 0, 96, 96));
        Fill(dib);
        dib.SetFormatFlags(KTMemoryDIB::kFormatAlpha | KTMemoryDIB::kFormatSmooth);
        for (bool compress : {false, true}) {
            std::vector<uint8_t> block;
            ASSERT_TRUE(dib.SaveToBMPBlob(compress, block));
            EXPECT_EQ(block[0], 'B');
            EXPECT_EQ(block[1], 'M');
            EXPECT_EQ(Word(block, 2), 14u + dib.GetHeaderSize() + dib.GetImageSize()); // uncompressed in both
            EXPECT_EQ(Half(block, 6), compress ? 0 : 1);
            // The format flags travel in the file header at offset 8; alpha and smooth together
            // give 3.
            EXPECT_EQ(Half(block, 8), 3);
            EXPECT_EQ(Word(block, 10), 14u + dib.GetHeaderSize());
            if (!compress) {
                EXPECT_EQ(block.size(), Word(block, 2));
            }
            KTMemoryDIB back;
            ASSERT_TRUE(back.LoadFromBMPBlob(block.data(), block.size())) << bits << compress;
            EXPECT_TRUE(SamePixels(back, dib));
            EXPECT_EQ(back.GetFormatFlags(), 3u);
            EXPECT_EQ(back.GetHorizontalDpi(), 96);
            EXPECT_EQ(std::memcmp(back.GetBitmapInfo(), dib.GetBitmapInfo(), dib.GetHeaderSize()), 0);
        }
    }
    KTMemoryDIB empty;
    std::vector<uint8_t> block;
    EXPECT_FALSE(empty.SaveToBMPBlob(true, block));
    EXPECT_TRUE(block.empty());
}

TEST(KTMemoryDIBStore, HostileBlocksLoadNothingAndKeepTheImage) {
    KTMemoryDIB source;
    ASSERT_TRUE(source.Create(6, 4, 32));
    Fill(source);
    const Bytes raw = RawBlock(source);

    // Each edit works on the raw block, before any compression. The offsets are those of a BMP
    // file: 2 file size, 10 pixel offset, 14 header size, 18 width, 22 height, 28 depth, 30
    // compression. The source has 4 rows of 6 × 4 = 24 bytes, so 96 pixel bytes after 54 header
    // bytes, 150 in all. Setting the width to 7, for example, asks for 7 × 4 × 4 = 112 bytes where
    // 96 exist.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        bool compress;
    } cases[] = {
        {"no BM", [](Bytes& b) { b[0] = 'X'; }, false},
        {"shorter than its header", [](Bytes& b) { b.resize(10); }, false},
        {"raw pixels cut short", [](Bytes& b) { b.resize(b.size() - 1); }, false},
        {"file size beyond the data", [](Bytes& b) { PutWord(b, 2, 0x7FFFFFF0); }, false},
        {"file size beyond the data (compressed)", [](Bytes& b) { PutWord(b, 2, 0xFFFFFFF0); }, true},
        {"file size below the pixels", [](Bytes& b) { PutWord(b, 2, 14 + 40 + 10); }, true},
        {"offset past the file", [](Bytes& b) { PutWord(b, 10, 0x10000); }, false},
        {"offset inside the header", [](Bytes& b) { PutWord(b, 10, 20); }, false},
        {"width far beyond the pixels", [](Bytes& b) { PutWord(b, 18, 0x10000000); }, false},
        {"huge width and height", [](Bytes& b) { PutWord(b, 18, 0x7FFFFFFF), PutWord(b, 22, 0x7FFFFFFF); },
         false},
        {"negative width", [](Bytes& b) { PutWord(b, 18, uint32_t(-6)); }, false},
        {"top-down height", [](Bytes& b) { PutWord(b, 22, uint32_t(-4)); }, false},
        {"depth 7", [](Bytes& b) { b[28] = 7; }, false},
        {"depth 0x2000", [](Bytes& b) { b[28] = 0, b[29] = 0x20; }, false},
        {"depth 32 claimed over 24-bit rows", [](Bytes& b) { PutWord(b, 18, 7); }, false},
        {"header size beyond the offset", [](Bytes& b) { PutWord(b, 14, 400); }, false},
        {"compressed image", [](Bytes& b) { PutWord(b, 30, 1); }, false},
    };
    for (const Case& k : cases) {
        Bytes block = raw;
        k.edit(block);
        if (k.compress)
            block = Compressed(block);
        // The target already holds a picture, so the pointer comparison below can show that a
        // refused block did not replace its pixels.
        KTMemoryDIB dib;
        ASSERT_TRUE(dib.Create(2, 2, 24));
        uint8_t* bits = dib.GetBits();
        EXPECT_FALSE(dib.LoadFromBMPBlob(block.data(), block.size())) << k.what;
        EXPECT_EQ(dib.GetBits(), bits) << k.what; // unchanged
    }

    // Broken and cut zlib streams.
    std::vector<uint8_t> packed;
    ASSERT_TRUE(source.SaveToBMPBlob(true, packed));
    Bytes cut(packed.begin(), packed.begin() + long(packed.size() / 2));
    Bytes broken = packed;
    // Byte 14 is the first byte of the zlib stream, so this breaks the stream's own header. The
    // next copy keeps that header and damages the middle of the data instead.
    broken[14] ^= 0xFF;
    Bytes flipped = packed;
    flipped[packed.size() / 2] ^= 0x55;
    for (const Bytes* b : {&cut, &broken, &flipped}) {
        KTMemoryDIB dib;
        ASSERT_TRUE(dib.Create(2, 2, 24));
        EXPECT_FALSE(dib.LoadFromBMPBlob(b->data(), b->size()));
        EXPECT_EQ(dib.GetWidth(), 2);
    }
    KTMemoryDIB dib;
    EXPECT_FALSE(dib.LoadFromBMPBlob(nullptr, 100));
    EXPECT_FALSE(dib.LoadFromBMPBlob(raw.data(), 0));

    // A raw block whose header leaves the image size 0, as other producers write it.
    Bytes other = raw;
    // Offset 34 is 14 for the file header plus 20 into the info header. The loader has to work the
    // size out from width, height and depth, and the last check wants it written back into the
    // header.
    PutWord(other, 34, 0);
    ASSERT_TRUE(dib.LoadFromBMPBlob(other.data(), other.size()));
    EXPECT_TRUE(SamePixels(dib, source));
    EXPECT_EQ(KTBitmapInfoHeader::Read(dib.GetBitmapInfo()).biSizeImage, dib.GetImageSize());
}

TEST(KTMemoryDIBStore, ArchiveRecordVersions) {
    KTMemoryDIB dib;
    ASSERT_TRUE(dib.Create(9, 3, 32));
    Fill(dib);
    dib.SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    // A record is the version, the byte count of the block and the block itself, so the count is
    // the record's length less 8.
    Bytes bytes = Store([&](KTArchive& ar) { dib.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 2u);
    EXPECT_EQ(Word(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes[8], 'B');
    EXPECT_EQ(Half(bytes, 8 + 6), 0); // compressed
    KTMemoryDIB back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_TRUE(SamePixels(back, dib));
    EXPECT_EQ(back.GetFormatFlags(), KTMemoryDIB::kFormatAlpha);

    KTMemoryDIB empty;
    Bytes none = Store([&](KTArchive& ar) { empty.Serialize(ar); });
    EXPECT_EQ(none, (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
    // The bitmap still holds the picture loaded above, so this shows that an empty record clears
    // it.
    ASSERT_EQ(Load(none, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_FALSE(back.IsValid());

    // Version 1: width, height, depth, byte count, raw pixels.
    Bytes v1 = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteDWord(2);
        ar.WriteDWord(2);
        ar.WriteDWord(24);
        // Rows are padded to 4 bytes: 2 pixels × 3 bytes = 6, padded to 8, times 2 rows gives 16.
        ar.WriteDWord(16);
        for (uint8_t i = 0; i < 16; ++i)
            ar.WriteByte(i);
    });
    ASSERT_EQ(Load(v1, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetBitsPerPixel(), 24);
    EXPECT_EQ(back.GetBits()[15], 15);

    // Hostile records: a version without a reader, a block longer than the data, a block that is no
    // bitmap, a version 1 record whose count disagrees with its size or claims a huge image.
    Bytes v3 = none;
    v3[0] = 3;
    Bytes longBlock = bytes;
    PutWord(longBlock, 4, 0x7FFFFFFF);
    Bytes garbage = {2, 0, 0, 0, 4, 0, 0, 0, 'B', 'M', 0, 0};
    Bytes v1Mismatch = v1;
    // The count is the fifth word, at offset 16. One less than the 16 bytes that the size calls
    // for is refused as badIndex.
    PutWord(v1Mismatch, 16, 15);
    Bytes v1Huge = v1;
    PutWord(v1Huge, 4, 60000);
    PutWord(v1Huge, 8, 60000);
    PutWord(v1Huge, 16, 0); // count wraps to nothing read: stays empty
    // The count agrees with the size here, 4000 × 4000 at one byte each, so the record passes that
    // check and fails only when the 16 bytes present run out.
    Bytes v1Short = v1;
    PutWord(v1Short, 4, 4000);
    PutWord(v1Short, 8, 4000);
    PutWord(v1Short, 12, 8);
    PutWord(v1Short, 16, 4000u * 4000u);
    struct Case {
        const char* what;
        const Bytes* record;
        int cause;
    } cases[] = {{"version 3", &v3, KTArchiveException::badSchema},
                 {"block longer than the data", &longBlock, KTArchiveException::endOfFile},
                 {"count disagreeing with the size", &v1Mismatch, KTArchiveException::badIndex},
                 {"count of a 16-megapixel image over 16 bytes", &v1Short, KTArchiveException::endOfFile},
                 {"zero count", &v1Huge, 0}};
    for (const Case& k : cases) {
        KTMemoryDIB target;
        // Load gives 0 when the record reads without an exception, otherwise the exception's
        // cause.
        EXPECT_EQ(Load(*k.record, [&](KTArchive& ar) { target.Serialize(ar); }), k.cause) << k.what;
        EXPECT_FALSE(target.IsValid()) << k.what;
    }

    // A version 2 block that does not decode (no "BM", a broken zlib stream) leaves the bitmap empty,
    // and the stream goes on after the block.
    Bytes brokenStream = bytes;
    // The first 8 bytes are version and count, and the next 14 the file header, so the damage
    // starts 46 bytes into the zlib stream and leaves the headers whole.
    for (size_t i = 8 + 60; i < brokenStream.size(); ++i)
        brokenStream[i] ^= 0xA5;
    for (const Bytes* record : {&garbage, &brokenStream}) {
        Bytes followed = *record;
        // These four bytes read as 0x12345678 in little-endian order. Getting that value back
        // proves that the reader consumed exactly the counted block, even though it could not
        // decode it.
        for (uint8_t b : {0x78, 0x56, 0x34, 0x12})
            followed.push_back(b);
        KTMemoryDIB target;
        // Unlike LoadFromBMPBlob, which keeps the old image on failure, reading a record that does
        // not decode empties a bitmap that held one.
        ASSERT_TRUE(target.Create(2, 2, 32));
        uint32_t next = 0;
        EXPECT_EQ(Load(followed,
                       [&](KTArchive& ar) {
                           target.Serialize(ar);
                           next = ar.ReadDWord();
                       }),
                  0);
        EXPECT_FALSE(target.IsValid());
        EXPECT_EQ(next, 0x12345678u);
    }
}

TEST(KTMemoryDIBStore, AttachBorrowsAndChecksTheBlock) {
    KTMemoryDIB source;
    ASSERT_TRUE(source.Create(3, 2, 24));
    Fill(source);
    Bytes file = RawBlock(source);
    PutWord(file, 14 + 20, 0); // image size left 0 by the producer
    {
        KTMemoryDIB view;
        ASSERT_TRUE(view.AttachFileBlock(file.data(), file.size()));
        // The pixels are the caller's own bytes at 14 + 40 = 54, not a copy, so the buffer must
        // outlive the view.
        EXPECT_EQ(view.GetBits(), file.data() + 54);
        EXPECT_EQ(view.GetWidth(), 3);
        // Attaching writes into the borrowed block, which therefore has to be writable. Rows of 9
        // bytes are padded to 12, and two of them make 24.
        EXPECT_EQ(Word(file, 14 + 20), 24u); // the header's image size is filled in
        EXPECT_EQ(view.GetPixel(0, 0), source.GetPixel(0, 0));
        view.DetachImage();
        EXPECT_FALSE(view.IsValid());
        // AttachHeader takes the block from the info header on, without the 14 bytes of file
        // header.
        ASSERT_TRUE(view.AttachHeader(file.data() + 14, file.size() - 14));
    } // the destructor leaves the borrowed block alone
    EXPECT_EQ(file[0], 'B');

    Bytes shortFile(file.begin(), file.end() - 1);
    Bytes eightBit = RawBlock(source);
    // Offset 14 + 14 is the depth field. A palette of 256 four-byte entries takes 1024 bytes,
    // while the whole file has 54 + 24 = 78.
    eightBit[14 + 14] = 8; // an 8-bit header of 0 colours needs 256 palette entries that are not there
    KTMemoryDIB view;
    EXPECT_FALSE(view.AttachFileBlock(shortFile.data(), shortFile.size()));
    EXPECT_FALSE(view.AttachFileBlock(eightBit.data(), eightBit.size()));
    // One byte less than the 40-byte info header.
    EXPECT_FALSE(view.AttachHeader(file.data() + 14, 39));
    EXPECT_FALSE(view.IsValid());
}
