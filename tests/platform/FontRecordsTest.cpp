/*
 * Moves font records between raw bytes and fields and checks both directions. Bytes are read into
 * a record, its fields compared, and the record written to a second buffer that must equal the
 * first, so a wrong offset or a lost byte shows. Names that do not fit their fields are checked
 * apart, since there the written bytes must differ from those read.
 */
#include "platform/FontRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Byte i is seed + 7i modulo 256. Seed 3 starts 03 0A 11 18, which read little-endian is the
// 0x18110A03 expected for the height below.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

} // namespace

TEST(FontRecords, LayoutsReadAndWriteFieldByFieldLittleEndian) {
    std::vector<uint8_t> bytes(EnumLogFontRecord::kSize, 0);
    const int32_t height = -2048;
    std::memcpy(bytes.data(), "\x00\xF8\xFF\xFF", 4); // height -2048
    bytes[16] = 0x90, bytes[17] = 0x01;               // weight 400
    bytes[20] = 1;                                    // italic
    bytes[24] = 3;                                    // output precision
    std::memcpy(bytes.data() + 28, "DejaVu Sans", 11);
    std::memcpy(bytes.data() + 60, "DejaVu Sans Oblique", 19);
    std::memcpy(bytes.data() + 124, "Oblique", 7);
    EnumLogFontRecord record;
    record.Read(bytes.data());
    EXPECT_EQ(record.logFont.height, height);
    EXPECT_EQ(record.logFont.weight, 400);
    EXPECT_EQ(record.logFont.italic, 1);
    EXPECT_EQ(record.logFont.outPrecision, LogFontRecord::kOutStrokePrecision);
    EXPECT_EQ(record.logFont.GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(record.GetFullName(), "DejaVu Sans Oblique");
    EXPECT_EQ(record.GetStyle(), "Oblique");
    // Filled with 0xAA so that a byte Write leaves out, such as the rest of a name field, differs
    // from the zeros in bytes.
    std::vector<uint8_t> written(EnumLogFontRecord::kSize, 0xAA);
    record.Write(written.data());
    EXPECT_EQ(written, bytes);

    // The metrics: every byte comes back where it was, the alignment bytes included.
    const std::vector<uint8_t> metrics = Pattern(NewTextMetricRecord::kSize, 3);
    NewTextMetricRecord tm;
    tm.Read(metrics.data());
    EXPECT_EQ(tm.metrics.height, int32_t(0x18110A03));
    EXPECT_EQ(tm.sizeEM, uint32_t(metrics[60] | metrics[61] << 8 | metrics[62] << 16 | metrics[63] << 24));
    std::vector<uint8_t> back(NewTextMetricRecord::kSize);
    tm.Write(back.data());
    EXPECT_EQ(back, metrics);
}

TEST(FontRecords, NameFieldsStayTerminated) {
    // A stored record whose names fill their fields without a terminator.
    std::vector<uint8_t> bytes(EnumLogFontRecord::kSize, 'x');
    EnumLogFontRecord record;
    record.Read(bytes.data());
    EXPECT_EQ(record.logFont.GetFaceName(), std::string(31, 'x'));
    EXPECT_EQ(record.GetFullName(), std::string(63, 'x'));
    EXPECT_EQ(record.GetStyle(), std::string(31, 'x'));
    std::vector<uint8_t> written(EnumLogFontRecord::kSize);
    record.Write(written.data());
    // The face name takes bytes 28 to 59, so 59 is its last and goes to the terminator, which
    // leaves room for 31 characters.
    EXPECT_EQ(written[28 + 31], 0);
    EXPECT_EQ(written[60 + 63], 0);
    EXPECT_EQ(written[124 + 31], 0);

    // Setting a long name cuts it at a character boundary, never inside a UTF-8 sequence.
    LogFontRecord lf;
    // This makes 34 bytes for a field with room for 31. The 31st would be the first half of a
    // two-byte character, so the cut falls back to 30.
    std::string name(30, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two two-byte characters
    lf.SetFaceName(name);
    EXPECT_EQ(lf.GetFaceName(), std::string(30, 'a'));
    lf.SetFaceName("Short");
    EXPECT_EQ(lf.GetFaceName(), "Short");
    // Index 6 held an a from the longer name, so a zero here shows that the rest of the field is
    // cleared.
    EXPECT_EQ(lf.faceName[6], 0);
}
