// Bit packing, alignment, word order and buffering of the bit writer.

#include "export/KTBitWriter.h"

#include "foundation/KTFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(const KTMemoryFile& file) {
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

TEST(KTBitWriterTest, PacksFieldsMostSignificantFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> fields; // value, bits
        std::vector<uint8_t> expected;
        int bitPosition;
    };
    const Case cases[] = {
        {"17 bits at a boundary", {{1, 17}}, {0x00, 0x00, 0x80}, 1},
        {"negative in 3 bits", {{-1, 3}}, {0xE0}, 3},
        {"negative in 7 bits", {{-3, 7}}, {0xFA}, 7},
        {"across bytes", {{0x5, 3}, {0x1FF, 9}, {0, 4}}, {0xBF, 0xF0}, 0},
        {"31 bits", {{0x40000001, 31}}, {0x80, 0x00, 0x00, 0x02}, 7},
    };
    for (const Case& c : cases) {
        KTMemoryFile file;
        KTBitWriter writer(&file, 0, 1, 4096);
        for (auto [value, bits] : c.fields)
            writer.WriteBits(value, bits);
        EXPECT_EQ(writer.GetBitPosition() % 8, c.bitPosition % 8) << c.name;
        writer.Flush();
        EXPECT_EQ(Bytes(file), c.expected) << c.name;
    }
}

TEST(KTBitWriterTest, ByteWritesAlignFirst) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 4096);
    writer.WriteBits(0x1F, 5);
    writer.WriteWord32(0x01020304);
    for (int i = 0; i < 8; ++i)
        writer.WriteBits(1, 1);
    writer.WriteByte(0x42);
    writer.WriteWord16(0xABCD);
    writer.WriteWord24(0x123456);
    writer.Flush();
    EXPECT_EQ(Bytes(file),
              (std::vector<uint8_t>{0xF8, 1, 2, 3, 4, 0xFF, 0x42, 0xAB, 0xCD, 0x12, 0x34, 0x56}));
}

TEST(KTBitWriterTest, LittleEndianReversesWordBytes) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 0, 4096);
    writer.WriteWord16(0xABCD);
    writer.WriteWord24(0x123456);
    writer.WriteWord32(0x01020304);
    writer.WriteCount(0xFFFF);
    writer.Flush();
    EXPECT_EQ(Bytes(file),
              (std::vector<uint8_t>{0xCD, 0xAB, 0x56, 0x34, 0x12, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
}

TEST(KTBitWriterTest, FlushCompletesPartialByteOnce) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 4096);
    writer.WriteBits(0x7, 3);
    EXPECT_EQ(writer.Flush(), 1);
    EXPECT_EQ(writer.Flush(), 1);
    EXPECT_EQ(Bytes(file), std::vector<uint8_t>{0xE0});
    // ByteAlign on a boundary writes nothing.
    writer.ByteAlign();
    writer.WriteBits(1, 1);
    writer.Flush();
    EXPECT_EQ(Bytes(file), (std::vector<uint8_t>{0xE0, 0x80}));
}

TEST(KTBitWriterTest, LargeWritesGoStraightToTheFile) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 4096);
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    writer.WriteBytes(data.data(), data.size());
    EXPECT_EQ(file.GetLength(), 8192);
    EXPECT_EQ(writer.GetBufferedBytes(), 1808u);
    writer.Flush();
    EXPECT_EQ(Bytes(file), data);
}

TEST(KTBitWriterTest, BitsAcrossManyBufferFillsKeepTheirOrder) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 64); // 128 bytes
    EXPECT_EQ(writer.GetBufferSize(), 128);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 1000; ++i) {
        writer.WriteBits(i & 0xFF, 8);
        expected.push_back(uint8_t(i));
        writer.WriteBits(0xA, 4);
        writer.WriteBits(0x5, 4);
        expected.push_back(0xA5);
    }
    writer.Flush();
    EXPECT_EQ(Bytes(file), expected);
}

TEST(KTBitWriterTest, DestructionClosesUnlessAskedNotTo) {
    KTMemoryFile file;
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        writer.WriteByte(1);
    }
    EXPECT_EQ(file.GetLength(), 1);
    {
        KTBitWriter writer(&file, KTBitWriter::kModeLeaveFile, 1, 4096);
        writer.WriteByte(2);
    }
    EXPECT_EQ(file.GetLength(), 1);
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        writer.WriteByte(3);
        writer.Close();
        EXPECT_EQ(writer.GetFile(), nullptr);
    }
    EXPECT_EQ(Bytes(file), (std::vector<uint8_t>{1, 3}));
}

} // namespace
