// The font record: its archive record byte for byte, hostile records, and finding the installed entry
// for a stored record.

#include <gtest/gtest.h>

#include <cstring>

#include "FontTestSupport.h"
#include "foundation/UndoManager.h"
#include "tests/support/ArchiveBytes.h"

using namespace fonttest;

namespace {

// A stored record: version 1, the named-object record (version 1, animated part, name, description,
// flags), 156 description bytes, the reserved integer, 72 metric bytes.
kalvotest::Bytes StoredRecord(const CFontData& font) {
    // Goes through the font's own Serialize, so the bytes compared in these tests are what an
    // archive would hold.
    return kalvotest::Store([&](KTArchive& ar) { const_cast<CFontData&>(font).Serialize(ar); });
}

// The fixed-size end of a record: 156 + 4 + 72 = 232 bytes. Tests find fields by counting back
// from the end, because the name and description strings ahead of it vary in length.
constexpr size_t kTail = platform::EnumLogFontRecord::kSize + 4 + platform::NewTextMetricRecord::kSize;

// Face name and full name are separate arguments so that a test can make them disagree, as the
// lookup cases further down do.
CFontData RecordFor(const char* face, const char* fullName, int32_t weight = 400, uint8_t italic = 0) {
    platform::EnumLogFontRecord description;
    description.logFont.SetFaceName(face);
    description.logFont.weight = weight;
    description.logFont.italic = italic;
    description.logFont.outPrecision = platform::LogFontRecord::kOutStrokePrecision;
    description.SetFullName(fullName);
    platform::NewTextMetricRecord metrics;
    metrics.sizeEM = 2048;
    KTUndoSuppressor suppress;
    return CFontData(&description, &metrics, -1);
}

} // namespace

TEST(FontData, RecordStoresBothLayoutsInTheirSizes) {
    const CFontData* sans = FontNamed("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    const kalvotest::Bytes bytes = StoredRecord(*sans);
    ASSERT_GT(bytes.size(), kTail);
    // From here on, offsets are relative to the start of the description: the reserved integer is
    // at 156 and the metrics start at 160.
    const size_t at = bytes.size() - kTail;
    EXPECT_EQ(kalvotest::Word(bytes, 0), 1u);
    uint8_t description[platform::EnumLogFontRecord::kSize];
    sans->GetFontDescription().Write(description);
    EXPECT_EQ(std::memcmp(bytes.data() + at, description, sizeof description), 0);
    // The face name field starts at 28 and the full name at 60. Comparing 12 bytes covers the 11
    // letters and the terminator.
    EXPECT_EQ(std::memcmp(bytes.data() + at + 28, "DejaVu Sans\0", 12), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + at + 60, "DejaVu Sans\0", 12), 0);
    EXPECT_EQ(kalvotest::Word(bytes, at + 156), 0u);
    EXPECT_EQ(kalvotest::Word(bytes, at + 160 + 60), 2048u); // the em size of the metrics

    CFontData loaded;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    // Storing the loaded font again must give the same bytes, which also covers the fields that
    // have no check of their own here.
    EXPECT_EQ(StoredRecord(loaded), bytes);
    EXPECT_STREQ(loaded.GetName(), "DejaVu Sans");
    // The record carries no file location, so a loaded font has to be matched to an installed
    // entry before its face can be found.
    EXPECT_TRUE(loaded.GetFaceLocation().file.empty());
}

TEST(FontData, HostileRecordsAreClampedOrRefused) {
    CFontData font = RecordFor("Face", "Face Name");
    kalvotest::Bytes bytes = StoredRecord(font);
    const size_t at = bytes.size() - kTail;
    // Names without terminators and wild sizes: the names are cut to their fields, the sizes kept.
    std::memset(bytes.data() + at, 0x7F, platform::EnumLogFontRecord::kSize);
    kalvotest::PutWord(bytes, at + 160 + 60, 0xFFFFFFFF);
    CFontData loaded;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    // The field spans offsets 28 to 59, 32 bytes, and the last is kept for the terminator, so 31
    // characters survive. The full name likewise keeps 63.
    EXPECT_EQ(loaded.GetLogFont().GetFaceName(), std::string(31, '\x7F'));
    EXPECT_EQ(loaded.GetFontDescription().GetFullName(), std::string(63, '\x7F'));
    EXPECT_EQ(loaded.GetTextMetrics().sizeEM, 0xFFFFFFFFu);
    const kalvotest::Bytes again = StoredRecord(loaded);
    // Offset 28 + 31 = 59 is the last byte of the face name field: storing again writes a
    // terminator where the input had 0x7F.
    EXPECT_EQ(again[again.size() - kTail + 28 + 31], 0);

    // Another version; a record cut short.
    kalvotest::Bytes other = StoredRecord(font);
    // The first word of the record is its version, 1 in a good record.
    kalvotest::PutWord(other, 0, 2);
    CFontData refused;
    EXPECT_EQ(kalvotest::Load(other, [&](KTArchive& ar) { refused.Serialize(ar); }),
              KTArchiveException::badSchema);
    // The two cuts end the data in different parts of the 232-byte tail: 40 leaves 32 of the 72
    // metric bytes, and 150 leaves 82 of the 156 description bytes.
    for (size_t cut : {size_t(40), size_t(150)}) {
        kalvotest::Bytes shortRecord = StoredRecord(font);
        shortRecord.resize(shortRecord.size() - cut);
        CFontData truncated;
        EXPECT_EQ(kalvotest::Load(shortRecord, [&](KTArchive& ar) { truncated.Serialize(ar); }),
                  KTArchiveException::endOfFile)
            << cut;
    }
}

// The stored name is empty, and loading has to fill it in. The face is "Face" and the full name
// "Face Name", so the expected value shows that the short face name is not what gets used.
TEST(FontData, EmptyNameTakesTheDescription) {
    CFontData font = RecordFor("Face", "Face Name");
    {
        KTUndoSuppressor suppress;
        font.SetName("");
    }
    CFontData loaded;
    ASSERT_EQ(kalvotest::Load(StoredRecord(font), [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_STREQ(loaded.GetName(), "Face Name");
}

TEST(FontData, StoredRecordsFindTheirInstalledFace) {
    // Called for its side effect: the installed list has to be filled before the lookups.
    InstalledFonts();
    struct Case {
        const char* face;
        const char* fullName;
        int32_t weight;
        uint8_t italic;
        FontMatch how;
        const char* expected;
    };
    const Case cases[] = {
        {"DejaVu Serif", "DejaVu Serif", 400, 0, FontMatch::exact, "DejaVu Serif"},
        // Full names from another system: fontconfig's closest face by family, weight and slant.
        {"DejaVu Sans", "DejaVu Sans (other system)", 700, 0, FontMatch::closest, "DejaVu Sans Bold"},
        {"DejaVu Serif", "DejaVu Serif Kursiv", 400, 1, FontMatch::closest, "DejaVu Serif Italic"},
        {"DejaVu Sans Mono", "Mono", 0, 0, FontMatch::closest, "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a result left from the previous one cannot satisfy the
        // check.
        FontMatch how = FontMatch::none;
        const CFontData* found = FindInstalledFont(RecordFor(c.face, c.fullName, c.weight, c.italic), &how);
        ASSERT_NE(found, nullptr) << c.fullName;
        EXPECT_EQ(how, c.how) << c.fullName;
        EXPECT_STREQ(found->GetName(), c.expected) << c.fullName;
    }
    // A face this machine lacks still gets fontconfig's choice among the installed entries, which is
    // the one fontconfig ranks first of those listed.
    FontMatch how = FontMatch::none;
    const CFontData record = RecordFor("Arial", "Arial");
    const CFontData* found = FindInstalledFont(record, &how);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(how, FontMatch::closest);
    const CFontData* expected = nullptr;
    // Rebuilds the expected answer independently: ranked locations are taken best first, and the
    // first that belongs to a listed entry wins. Ranked faces that are not in the list are passed
    // over.
    for (const auto& location : platform::RankFontFaces(record.GetLogFont())) {
        CFontDataList& list = InstalledFonts();
        for (KTPosition pos = list.GetHeadPosition(); pos && !expected;) {
            const CFontData* entry = list.GetFont(pos);
            // GetNext moves pos on, so the entry is read before this call.
            list.GetNext(pos);
            if (entry->GetFaceLocation() == location)
                expected = entry;
        }
        if (expected)
            break;
    }
    // Compares pointers: the result must be the very entry in the installed list, not just one
    // with equal contents.
    EXPECT_EQ(found, expected);
}
