// Bit packing, alignment, word order and buffering of the bit writer, and its reading mode, which
// takes back what the writing operations wrote.

#include "export/KTBitWriter.h"

#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Drives KTBitWriter over in-memory files. The first tests write fields, words and blocks and
// compare the file's bytes, fetched by Bytes, with expected ones; the KTBitWriterReading tests
// open the same class with kModeRead and take the data back. Written data can wait in the writer's
// buffer, so a test flushes, closes or destroys the writer before it looks at the content. Between
// writing and reading the file is rewound to 0, and both sides must use the same byte order and
// the same sequence of fields.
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
    // The low bits of the value are written and the last byte is filled up with zeros: -3 in 7
    // bits is 1111101 and becomes 11111010, 0xFA. Across bytes, 101, nine ones and four zeros join
    // to 10111111 11110000, 0xBF 0xF0.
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
        // Asked before Flush, which completes the last byte; the remainder by 8 compares only the
        // place within a byte.
        EXPECT_EQ(writer.GetBitPosition() % 8, c.bitPosition % 8) << c.name;
        writer.Flush();
        EXPECT_EQ(Bytes(file), c.expected) << c.name;
    }
}

TEST(KTBitWriterTest, ByteWritesAlignFirst) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 4096);
    // Five ones padded by the next word write give 0xF8.
    writer.WriteBits(0x1F, 5);
    writer.WriteWord32(0x01020304);
    for (int i = 0; i < 8; ++i)
        writer.WriteBits(1, 1);
    // The eight single bits have just filled a byte, 0xFF, so no padding comes before this one.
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
    // 0xFFFF is the mark for a longer count, so this value cannot stand in the 16-bit form: the
    // mark goes out first, then the count as a 32-bit word, FF FF 00 00 in this order.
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
    // The first flush padded 111 to 0xE0; the second finds no open byte and must add nothing.
    EXPECT_EQ(writer.Flush(), 1);
    EXPECT_EQ(Bytes(file), std::vector<uint8_t>{0xE0});
    // ByteAlign on a boundary writes nothing.
    writer.ByteAlign();
    // Starts a new byte, 0x80, since the padded one is finished and cannot take further bits.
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
    // 10000 = 2 × 4096 + 1808: the whole multiples of the buffer size reach the file at once and
    // the rest waits in the buffer until Flush.
    EXPECT_EQ(file.GetLength(), 8192);
    EXPECT_EQ(writer.GetBufferedBytes(), 1808u);
    writer.Flush();
    EXPECT_EQ(Bytes(file), data);
}

TEST(KTBitWriterTest, BitsAcrossManyBufferFillsKeepTheirOrder) {
    KTMemoryFile file;
    KTBitWriter writer(&file, 0, 1, 64); // 128 bytes
    // The 64 asked for above is raised to 128 bytes. The 2000 bytes written below fill that more
    // than 15 times.
    EXPECT_EQ(writer.GetBufferSize(), 128);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 1000; ++i) {
        writer.WriteBits(i & 0xFF, 8);
        expected.push_back(uint8_t(i));
        // Two 4-bit fields share a byte, the first in the high half: 0xA5.
        writer.WriteBits(0xA, 4);
        writer.WriteBits(0x5, 4);
        expected.push_back(0xA5);
    }
    writer.Flush();
    EXPECT_EQ(Bytes(file), expected);
}

// A field longer than the bits left in the buffer's last byte, starting at any bit of it, crosses
// the flush whole: every byte of every field reaches the file.
TEST(KTBitWriterTest, FieldsCrossingTheBufferEndKeepEveryByte) {
    // Each width is over 8 bits, so the field leaves the buffer's last byte at whatever bit it
    // starts.
    for (int width : {9, 12, 16, 24, 31})
        for (int lead = 0; lead < 8; ++lead) {
            KTMemoryFile file;
            // The expected stream as text, one character for each bit, built apart from the
            // writer's own packing.
            std::string bits;
            // Mirrors WriteBits: the low n bits of the value, highest first, so 0x2D in 6 bits
            // appends 101101.
            auto put = [&](uint32_t value, int n) {
                for (int b = n - 1; b >= 0; --b)
                    bits.push_back(char('0' + ((value >> b) & 1)));
            };
            {
                KTBitWriter writer(&file, 0, 1, 128);
                // 127 whole bytes and lead bits: the field starts in the buffer's last byte.
                for (int i = 0; i < 127; ++i) {
                    writer.WriteBits(0xC3, 8);
                    put(0xC3, 8);
                }
                if (lead > 0) {
                    writer.WriteBits(0x55, lead);
                    // The writer takes just the low bits of 0x55; the mask does the same for the
                    // model, so a lead of 3 is 101.
                    put(0x55 & ((1u << lead) - 1), lead);
                }
                // Widths end at 31, which keeps the shift defined and the value positive as an
                // int.
                const uint32_t value = 0x6B5A3C1Fu & ((1u << width) - 1);
                writer.WriteBits(int(value), width);
                put(value, width);
                // A field after the crossing shows that the bit position is still right there. The
                // end of the scope then destroys the writer, which writes out what is left.
                writer.WriteBits(0x2D, 6);
                put(0x2D, 6);
            }
            // The writer fills its last byte with zeros, so the model is padded likewise before it
            // is cut into bytes.
            while (bits.size() % 8 != 0)
                bits.push_back('0');
            std::vector<uint8_t> expected;
            for (size_t i = 0; i < bits.size(); i += 8)
                expected.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
            EXPECT_EQ(Bytes(file), expected) << width << " bits after " << lead;
        }
}

TEST(KTBitWriterTest, DestructionClosesUnlessAskedNotTo) {
    KTMemoryFile file;
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        writer.WriteByte(1);
    }
    // The byte was still in the buffer; destroying the writer brought it to the file, which itself
    // stays usable.
    EXPECT_EQ(file.GetLength(), 1);
    {
        // With kModeLeaveFile the buffered byte is dropped with the writer, so the 2 never reaches
        // the file.
        KTBitWriter writer(&file, KTBitWriter::kModeLeaveFile, 1, 4096);
        writer.WriteByte(2);
    }
    EXPECT_EQ(file.GetLength(), 1);
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        writer.WriteByte(3);
        // Close writes the buffer and lets go of the file, and the destructor that follows must
        // not write the 3 a second time.
        writer.Close();
        EXPECT_EQ(writer.GetFile(), nullptr);
    }
    // The third writer goes on where the file stood, after the first one's byte.
    EXPECT_EQ(Bytes(file), (std::vector<uint8_t>{1, 3}));
}

// What one writing step writes and its reading step checks.
struct Item {
    std::string name;
    // Has to cover exactly the bits that read takes back: a further field follows each item and
    // would be misread otherwise.
    std::function<void(KTBitWriter&)> write;
    // The string tells byte order and alignment in a failure message.
    std::function<void(KTBitWriter&, const std::string&)> read;
};

// The KTArchiveException cause that the step raises, or 0.
int CauseOf(const std::function<void()>& step) {
    try {
        step();
    } catch (KTArchiveException* e) {
        // The exception arrives as a pointer that the catcher must release, so the cause is copied
        // before Delete.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return 0;
}

// Builds the write and read pairs that the alignment test runs. They run after this function has
// returned, so the lambdas capture by value, never by reference to its locals.
std::vector<Item> ReadBackItems() {
    std::vector<Item> items;
    // Bit fields, unsigned and signed at their limits.
    for (int n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 31}) {
        // For 3 bits the signed limits are 3 and -4 and the unsigned one below is 7.
        const int maxSigned = int((1u << (n - 1)) - 1), minSigned = -int(1u << (n - 1));
        const uint32_t maxUnsigned = (1u << n) - 1;
        items.push_back({"bits " + std::to_string(n),
                         [=](KTBitWriter& w) {
                             w.WriteBits(int(maxUnsigned), n);
                             w.WriteBits(int(maxUnsigned >> 1), n);
                             // One signed bit could hold only 0 and -1, so the signed values start
                             // at 2 bits. The reading side repeats the condition to stay in step.
                             if (n > 1) {
                                 w.WriteBits(maxSigned, n);
                                 w.WriteBits(minSigned, n);
                                 w.WriteBits(-1, n);
                             }
                         },
                         [=](KTBitWriter& r, const std::string& at) {
                             // All bits set must come back as the unsigned maximum, 7 for 3 bits,
                             // and not as -1; the signed reads below take the same pattern as -1.
                             EXPECT_EQ(r.ReadBits(n), maxUnsigned) << at;
                             EXPECT_EQ(r.ReadBits(n), maxUnsigned >> 1) << at;
                             if (n > 1) {
                                 EXPECT_EQ(r.ReadSignedBits(n), maxSigned) << at;
                                 EXPECT_EQ(r.ReadSignedBits(n), minSigned) << at;
                                 EXPECT_EQ(r.ReadSignedBits(n), -1) << at;
                             }
                         }});
    }
    // Words, in both byte orders through the writer's own setting.
    items.push_back({"words",
                     [](KTBitWriter& w) {
                         // The byte write aligns first, so after leading bits the reader has to
                         // skip the same padding.
                         w.WriteByte(0xA5);
                         w.WriteWord16(0xBEEF);
                         w.WriteWord24(0xC0FFEE);
                         w.WriteWord32(0xDEADBEEF);
                         w.WriteFloat(-1.5e-7f);
                         w.WriteDouble(6.02214076e23);
                         // The smallest double has only its lowest bit set, and passing through a
                         // float would turn it into 0.
                         w.WriteDouble(std::numeric_limits<double>::denorm_min());
                     },
                     [](KTBitWriter& r, const std::string& at) {
                         EXPECT_EQ(r.ReadByte(), 0xA5) << at;
                         EXPECT_EQ(r.ReadWord16(), 0xBEEFu) << at;
                         EXPECT_EQ(r.ReadWord24(), 0xC0FFEEu) << at;
                         EXPECT_EQ(r.ReadWord32(), 0xDEADBEEFu) << at;
                         EXPECT_EQ(r.ReadFloat(), -1.5e-7f) << at;
                         EXPECT_EQ(r.ReadDouble(), 6.02214076e23) << at;
                         EXPECT_EQ(r.ReadDouble(), std::numeric_limits<double>::denorm_min()) << at;
                     }});
    // WriteCount's form read by ReadCount16.
    for (uint32_t count : {0u, 0xFEu, 0xFFu, 0xFFFEu, 0xFFFFu, 0x10000u, 0xFFFFFFFFu})
        items.push_back(
            {"count " + std::to_string(count), [=](KTBitWriter& w) { w.WriteCount(count); },
             [=](KTBitWriter& r, const std::string& at) { EXPECT_EQ(r.ReadCount16(), count) << at; }});
    // ReadCount's byte form, laid out with the byte and word writers.
    struct ByteCount {
        uint32_t value;
        std::function<void(KTBitWriter&)> write;
    };
    // A count below 0xFF takes one byte. 0xFF announces a 16-bit word, in which 0xFFFE stands for
    // -1 and 0xFFFF announces a 32-bit word, so 0xFFFD is the largest value the word holds itself
    // and 0xFFFF needs all seven bytes.
    const ByteCount byteCounts[] = {
        {0xFE, [](KTBitWriter& w) { w.WriteByte(0xFE); }},
        {0xFF, [](KTBitWriter& w) { w.WriteByte(0xFF), w.WriteWord16(0xFF); }},
        {0xFFFD, [](KTBitWriter& w) { w.WriteByte(0xFF), w.WriteWord16(0xFFFD); }},
        {uint32_t(-1), [](KTBitWriter& w) { w.WriteByte(0xFF), w.WriteWord16(0xFFFE); }},
        {0xFFFF, [](KTBitWriter& w) { w.WriteByte(0xFF), w.WriteWord16(0xFFFF), w.WriteWord32(0xFFFF); }},
        {0x89ABCDEF,
         [](KTBitWriter& w) { w.WriteByte(0xFF), w.WriteWord16(0xFFFF), w.WriteWord32(0x89ABCDEF); }},
    };
    for (const ByteCount& c : byteCounts)
        items.push_back(
            {"byte count " + std::to_string(c.value), c.write,
             [v = c.value](KTBitWriter& r, const std::string& at) { EXPECT_EQ(r.ReadCount(), v) << at; }});
    // Strings with and without their zero.
    items.push_back({"strings",
                     [](KTBitWriter& w) {
                         w.WriteStringZ("zero ended");
                         w.WriteStringZ("");
                         // Written without a zero, so the reader must know the length of 7.
                         w.WriteString("counted");
                     },
                     [](KTBitWriter& r, const std::string& at) {
                         EXPECT_STREQ(r.ReadStringZ().GetString(), "zero ended") << at;
                         EXPECT_STREQ(r.ReadStringZ().GetString(), "") << at;
                         // Cleared and one longer than the text, which gives it the zero it lacks
                         // in the file.
                         char counted[8] = {};
                         r.ReadBytes(counted, 7);
                         EXPECT_STREQ(counted, "counted") << at;
                     }});
    return items;
}

TEST(KTBitWriterReading, ReadsBackWhatTheWriterWroteAtEveryBitAlignment) {
    for (int bigEndian : {1, 0})
        for (const Item& item : ReadBackItems())
            for (int lead = 0; lead < 8; ++lead) {
                const std::string at = item.name + (bigEndian ? ", big-endian" : ", little-endian") +
                                       ", after " + std::to_string(lead) + " bits";
                KTMemoryFile file;
                {
                    KTBitWriter writer(&file, 0, bigEndian, 4096);
                    // Takes the top bits of the byte 0x55: a lead of 3 writes 0x55 >> 5 = 2, or
                    // 010. With no lead the field is left out on both sides.
                    if (lead > 0)
                        writer.WriteBits(0x55 >> (8 - lead), lead);
                    item.write(writer);
                    writer.WriteBits(0x2D, 6); // a field after the item
                }
                file.Seek(0, KTFile::begin);
                // A small buffer: the reads cross its refills.
                KTBitWriter reader(&file, KTBitWriter::kModeRead, bigEndian, 128);
                if (lead > 0) {
                    EXPECT_EQ(reader.ReadBits(lead), uint32_t(0x55 >> (8 - lead))) << at;
                }
                item.read(reader, at);
                // Comes out right only if the item's reading step took exactly the bits its
                // writing step wrote.
                EXPECT_EQ(reader.ReadBits(6), 0x2Du) << at;
                // Nothing is left over: the last byte counts as read although its padding was not
                // asked for.
                EXPECT_EQ(reader.GetPosition(), file.GetLength()) << at;
            }
}

TEST(KTBitWriterReading, LinesEndInLineFeedCarriageReturnBothOrTheData) {
    // Longer than the reader's 128-byte buffer, so this line has to be put together across
    // refills.
    const std::string longLine(300, 'x');
    KTMemoryFile file;
    {
        KTBitWriter writer(&file, 0, 1, 4096);
        writer.WriteString(("lf\ncr\rcrlf\r\n\nnext\r" + longLine + "\r\nlast").c_str());
    }
    file.Seek(0, KTFile::begin);
    KTBitWriter reader(&file, KTBitWriter::kModeRead, 1, 128);
    KTString line;
    // The pair after "crlf" counts as one line end, so the empty line comes from the single line
    // feed behind it.
    for (const char* expected : {"lf", "cr", "crlf", "", "next"}) {
        ASSERT_TRUE(reader.ReadLine(line)) << expected;
        EXPECT_STREQ(line.GetString(), expected);
    }
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(std::string(line.GetString()), longLine);
    ASSERT_TRUE(reader.ReadLine(line));
    // Data without a line end still makes a line; only the call after it answers false.
    EXPECT_STREQ(line.GetString(), "last");
    EXPECT_FALSE(reader.ReadLine(line));

    // The buffer form keeps the line end and stops at its size.
    file.Seek(0, KTFile::begin);
    // A new reader, since the first one has already run to the end of the data.
    KTBitWriter pieces(&file, KTBitWriter::kModeRead, 1, 128);
    // Room for five characters and the closing zero.
    char buffer[6];
    // "crlf\r" fills the five characters, so the line feed of that pair arrives as a piece of its
    // own; the second "\n" is the empty line.
    for (const char* expected : {"lf\n", "cr\r", "crlf\r", "\n", "\n", "next\r"})
        EXPECT_STREQ(pieces.ReadLine(buffer, sizeof buffer), expected);
    // The size ends this piece in the middle of the long line.
    EXPECT_STREQ(pieces.ReadLine(buffer, sizeof buffer), "xxxxx");
}

TEST(KTBitWriterReading, ReadingPastTheEndRaisesEndOfData) {
    struct Case {
        const char* name;
        std::function<void(KTBitWriter&)> read;
    };
    // Each step asks for more than the 3 bytes there are: 20 + 5 bits is one more than 24, and the
    // count finds its mark 0xFFFF and then only one byte of the 32-bit word.
    const Case cases[] = {
        {"a byte", [](KTBitWriter& r) { r.ReadByte(), r.ReadByte(), r.ReadByte(), r.ReadByte(); }},
        {"a 32-bit word over 3 bytes", [](KTBitWriter& r) { r.ReadWord32(); }},
        {"a double", [](KTBitWriter& r) { r.ReadDouble(); }},
        {"bits", [](KTBitWriter& r) { r.ReadBits(20), r.ReadBits(5); }},
        {"bytes",
         [](KTBitWriter& r) {
             char b[4];
             r.ReadBytes(b, 4);
         }},
        {"a string without its zero", [](KTBitWriter& r) { r.ReadStringZ(); }},
        {"a count's 32-bit word", [](KTBitWriter& r) { r.ReadCount16(); }},
    };
    for (const Case& c : cases) {
        KTMemoryFile file;
        {
            KTBitWriter writer(&file, 0, 1, 4096);
            // "z" is no hexadecimal digit, so the second escape ends before it and the data is FF
            // FF 7A, without a closing zero.
            writer.WriteString("\xFF\xFFz");
        }
        file.Seek(0, KTFile::begin);
        KTBitWriter reader(&file, KTBitWriter::kModeRead, 1, 128);
        EXPECT_EQ(CauseOf([&] { c.read(reader); }), KTArchiveException::endOfFile) << c.name;
    }
    // Lines simply end.
    KTMemoryFile empty;
    KTBitWriter reader(&empty, KTBitWriter::kModeRead, 1, 128);
    char buffer[8];
    // At the end of the data both line forms answer with null or false where the other reads
    // raise.
    EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer), nullptr);
    KTString line;
    EXPECT_FALSE(reader.ReadLine(line));
}

TEST(KTBitWriterReading, BitCountsOfFieldValues) {
    // The position of the highest set bit, so 255 needs 8 bits, 256 needs 9 and zero none.
    const std::pair<uint64_t, int> unsignedCases[] = {{0, 0},   {1, 1},   {2, 2},
                                                      {255, 8}, {256, 9}, {0xFFFFFFFF, 32}};
    for (auto [value, bits] : unsignedCases)
        EXPECT_EQ(UnsignedBitCount(value), bits) << value;
    // One bit more than the magnitude for the sign: 127 needs 8 and 128 needs 9. The negative side
    // reaches one further, so -128 still fits 8 and -2 fits 2.
    const std::pair<int64_t, int> signedCases[] = {{0, 1},   {1, 2},    {-1, 2},  {-2, 2},
                                                   {127, 8}, {-128, 8}, {128, 9}, {INT32_MIN, 32}};
    for (auto [value, bits] : signedCases) {
        EXPECT_EQ(SignedBitCount(value), bits) << value;
        // The field of that width holds the value.
        KTMemoryFile file;
        {
            KTBitWriter writer(&file, 0, 1, 4096);
            // Held to 31 bits; INT32_MIN needs 32, so its field is written short and the check
            // below leaves it out.
            writer.WriteBits(int(value), std::min(bits, 31));
        }
        file.Seek(0, KTFile::begin);
        KTBitWriter reader(&file, KTBitWriter::kModeRead, 1, 128);
        if (bits <= 31) {
            EXPECT_EQ(reader.ReadSignedBits(bits), value) << value;
        }
    }
}

} // namespace
