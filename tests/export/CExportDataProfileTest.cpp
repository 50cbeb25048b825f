// Profile files of the export settings: the stored layout of version 4, the round trip into fresh
// settings, the scale kept as an integer, and what older versions derive.

#include "export/CExportData.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using kalvotest::Bytes;
using kalvotest::ByteWriter;
using kalvotest::Word;

namespace {

// Builds a path inside a folder named after the process id, so that two runs side by side keep out
// of each other's files. Each test removes the whole folder at its end, which is why every call
// creates it again.
std::filesystem::path ProfilePath(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream closes on return, so the bytes are written out before the caller hands the same
    // path to LoadProfile.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies with memcpy because the doubles at offsets 36, 44, 52 and 92 are not aligned to 8 bytes.
// A read past the end gives zero, which could pass for a stored 0, so check the size before
// relying on the result.
template <class T> T At(const Bytes& bytes, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Settings whose profile fields all differ from each other and from the defaults.
CExportData DistinctSettings() {
    // The switches take 101 to 107 rather than 1, so that a value written to a neighbour's offset,
    // or reduced to 0 or 1, shows up.
    CExportData d;
    d.m_engineFlagBit12 = 101;
    d.m_detailLevel = 42;
    d.m_defaultStyles.SetFillMode(3);
    d.m_defaultStyles.SetBit21();
    // Bit 22 is set by default, and a load that finds bits 20 and 22 both set keeps only bit 22.
    // It has to be cleared here for bit 20 to survive the round trip.
    d.m_defaultStyles.ClearBit22();
    d.m_defaultStyles.SetBit20();
    d.m_defaultStyles.SetLineColor(0x11223344);
    d.m_defaultStyles.SetEdgeMode(2);
    d.m_defaultStyles.SetLineWidth(2.5);
    d.m_defaultStyles.SetFactor(1.75);
    d.m_defaultStyles.SetAmount(33.0);
    d.m_defaultStyles.SetChoice(1);
    d.m_engineFlagBit11 = 102;
    // The profile stores this value as a 4-byte float. 45.5 has an exact float form, so it comes
    // back equal.
    d.m_engineValueD = 45.5;
    d.m_engineFlagBit13 = 103;
    d.m_engineValueB = 6;
    d.m_engineFlagBit15 = 104;
    d.m_engineColor = KTColorRGBA(0xAABBCCDD);
    d.m_enginePercent = 55;
    d.m_engineFlagBit14 = 105;
    d.m_engineValueA = 7;
    d.m_extraSwitch = 106;
    d.m_stepCount = 12;
    d.m_stepCountAuto = 107;
    d.m_engineValueC = 0x1234;
    d.m_swfScale = 0.75;
    return d;
}

// Compares the styles on their own because CExportDataDiffers leaves them out; a round trip
// checked with that function alone would not notice a lost style.
void ExpectSameStyles(const KTVectorStyles& a, const KTVectorStyles& b) {
    EXPECT_EQ(a.GetFlags(), b.GetFlags());
    EXPECT_EQ(a.GetLineColor(), b.GetLineColor());
    EXPECT_EQ(a.GetLineWidthHundredths(), b.GetLineWidthHundredths());
    EXPECT_EQ(a.GetFactor(), b.GetFactor());
    EXPECT_EQ(a.GetAmount(), b.GetAmount());
    EXPECT_EQ(a.GetChoice(), b.GetChoice());
}

// A profile of version 1 (items up to the legacy flag), laid out field by field.
Bytes VersionOneProfile(int32_t preset, int32_t legacyFlag) {
    // The first nine words take 36 bytes, the three doubles 24 and one more word 4, which puts the
    // preset at offset 64. The legacy flag lands at 112 and ends the profile at 116 bytes.
    ByteWriter w;
    w.U32(1).I32(1).I32(30).I32(1).I32(0).I32(0).U32(0x000000FF).I32(1).I32(0);
    w.F64(1.5).F64(1.0).F64(0.0).I32(0);
    w.I32(preset);
    w.I32(0).F32(30.0f).I32(0).I32(2).I32(0).U32(0x000000FF).F64(100.0).I32(0).I32(0).I32(3);
    w.I32(legacyFlag);
    return w.bytes();
}

} // namespace

TEST(CExportDataProfile, VersionFourHoldsEachFieldAtItsOffset) {
    CExportData d = DistinctSettings();
    const auto path = ProfilePath("distinct.kro");
    ASSERT_TRUE(d.SaveProfile(path.c_str()));
    const Bytes b = ReadBytes(path);
    // 26 items of 4 bytes and 4 doubles: 26 * 4 + 4 * 8 = 136. This must stop the test on failure,
    // since the colour bytes below are indexed without a bounds check.
    ASSERT_EQ(b.size(), 136u);
    EXPECT_EQ(Word(b, 0), 4u);
    EXPECT_EQ(At<int32_t>(b, 4), 101);
    EXPECT_EQ(At<int32_t>(b, 8), 42);
    EXPECT_EQ(At<int32_t>(b, 12), 3);
    EXPECT_EQ(At<int32_t>(b, 16), 1); // bit 21
    EXPECT_EQ(At<int32_t>(b, 20), 1); // bit 20
    EXPECT_EQ(Word(b, 24), 0x11223344u);
    EXPECT_EQ(At<int32_t>(b, 28), 0); // bit 22
    EXPECT_EQ(At<int32_t>(b, 32), 2);
    EXPECT_EQ(At<double>(b, 36), 2.5);
    EXPECT_EQ(At<double>(b, 44), 1.75);
    EXPECT_EQ(At<double>(b, 52), 33.0);
    EXPECT_EQ(At<int32_t>(b, 60), 1);
    EXPECT_EQ(At<int32_t>(b, 64), 0); // legacy preset
    EXPECT_EQ(At<int32_t>(b, 68), 102);
    EXPECT_EQ(At<float>(b, 72), 45.5f);
    EXPECT_EQ(At<int32_t>(b, 76), 103);
    EXPECT_EQ(At<int32_t>(b, 80), 6);
    EXPECT_EQ(At<int32_t>(b, 84), 104);
    // Bytes alpha, blue, green, red.
    EXPECT_EQ(b[88], 0xDD);
    EXPECT_EQ(b[89], 0xCC);
    EXPECT_EQ(b[90], 0xBB);
    EXPECT_EQ(b[91], 0xAA);
    EXPECT_EQ(At<double>(b, 92), 55.0);
    EXPECT_EQ(At<int32_t>(b, 100), 0); // reserved
    EXPECT_EQ(At<int32_t>(b, 104), 105);
    EXPECT_EQ(At<int32_t>(b, 108), 7);
    EXPECT_EQ(At<int32_t>(b, 112), 0); // legacy flag
    EXPECT_EQ(At<int32_t>(b, 116), 106);
    EXPECT_EQ(At<int32_t>(b, 120), 12);
    EXPECT_EQ(At<int32_t>(b, 124), 107);
    EXPECT_EQ(Word(b, 128), 0x1234u);
    EXPECT_EQ(At<int32_t>(b, 132), 0); // 0.75 truncated
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportDataProfile, RoundTripIntoFreshSettingsKeepsEveryFieldAndTheScaleByTheIntegerRule) {
    const auto path = ProfilePath("round.kro");
    struct Case {
        double saved;
        double freshBefore;
        double expected;
    };
    // A scale of 1 survives; below 1 it is stored as 0, which leaves the loading settings' scale.
    for (const Case c : {Case{1.0, 0.25, 1.0}, Case{0.5, 1.0, 1.0}, Case{0.5, 0.25, 0.25}}) {
        CExportData d = DistinctSettings();
        d.m_swfScale = c.saved;
        ASSERT_TRUE(d.SaveProfile(path.c_str()));
        CExportData fresh;
        fresh.m_swfScale = c.freshBefore;
        ASSERT_TRUE(fresh.LoadProfile(path.c_str()));
        EXPECT_EQ(fresh.m_swfScale, c.expected) << c.saved << " into " << c.freshBefore;
        // The scale may rightly differ here, as with 0.5 loaded over 0.25, and CExportDataDiffers
        // compares it. It is made equal after its own check so that the next line judges the other
        // fields.
        d.m_swfScale = fresh.m_swfScale;
        EXPECT_FALSE(CExportDataDiffers(d, fresh));
        ExpectSameStyles(d.m_defaultStyles, fresh.m_defaultStyles);
    }
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportDataProfile, StoredScalesAreHeldToTheSliderRange) {
    const auto path = ProfilePath("scale.kro");
    CExportData d;
    ASSERT_TRUE(d.SaveProfile(path.c_str()));
    Bytes b = ReadBytes(path);
    for (const auto& [stored, expected] : {std::pair{1, 1.0}, {7, 1.0}, {-3, 0.001}}) {
        // Offset 132 is the last word of the file. A 7 is capped at 1.0, while -3, written as
        // 0xFFFFFFFD, is read back as signed and raised to 0.001.
        kalvotest::PutWord(b, 132, uint32_t(stored));
        WriteBytes(path, b);
        CExportData loaded;
        // 0.5 is none of the expected results, so a load that passed over the stored scale would
        // fail the check.
        loaded.m_swfScale = 0.5;
        ASSERT_TRUE(loaded.LoadProfile(path.c_str()));
        EXPECT_EQ(loaded.m_swfScale, expected) << stored;
    }
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportDataProfile, VersionOneDerivesTheStepFromItsPresetAndTheFlagsFromItsLegacyFlag) {
    const auto path = ProfilePath("v1.kro");
    struct Case {
        int32_t preset;
        // Compared with m_stepCountAuto. Presets 1 to 3 fix the step count and give 0; a preset
        // outside them, such as 7, gives 1 and the step count 10.
        int32_t switchOff;
        int32_t step;
    };
    for (const Case c : {Case{1, 0, 4}, Case{2, 0, 10}, Case{3, 0, 20}, Case{7, 1, 10}}) {
        const Bytes bytes = VersionOneProfile(c.preset, 0);
        ASSERT_EQ(bytes.size(), 116u);
        WriteBytes(path, bytes);
        CExportData d;
        // Both fields start at the opposite of what the load must derive: 0 has to become 1 here,
        // and 0x100 has to become 0 below.
        d.m_extraSwitch = 0;
        d.m_engineValueC = 0x100;
        ASSERT_TRUE(d.LoadProfile(path.c_str()));
        EXPECT_EQ(d.m_stepCountAuto, c.switchOff) << c.preset;
        EXPECT_EQ(d.m_stepCount, c.step) << c.preset;
        EXPECT_EQ(d.m_engineValueC, 0) << c.preset;
        EXPECT_EQ(d.m_extraSwitch, 1) << c.preset;
    }
    // A legacy flag of 5 gives 0x100, so the flag need not be exactly 1 to count as set.
    WriteBytes(path, VersionOneProfile(0, 5));
    CExportData d;
    ASSERT_TRUE(d.LoadProfile(path.c_str()));
    EXPECT_EQ(d.m_engineValueC, 0x100);
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportDataProfile, VersionsTwoAndThreeTakeTheirStoredStepAndIgnoreThePreset) {
    const auto path = ProfilePath("v23.kro");
    for (const uint32_t version : {2u, 3u}) {
        // Versions 2 and 3 extend the layout of version 1 by four words: 116 + 16 = 132 bytes.
        // Preset 1 would give step count 4 and automatic 0 in version 1, so the 14 and 1 expected
        // below can come only from the added words.
        Bytes bytes = VersionOneProfile(1, 1);
        kalvotest::PutWord(bytes, 0, version);
        ByteWriter tail;
        tail.I32(0).I32(14).I32(1).U32(0x100);
        bytes.insert(bytes.end(), tail.bytes().begin(), tail.bytes().end());
        ASSERT_EQ(bytes.size(), 132u);
        WriteBytes(path, bytes);
        CExportData d;
        d.m_swfScale = 0.5;
        ASSERT_TRUE(d.LoadProfile(path.c_str()));
        EXPECT_EQ(d.m_stepCount, 14) << version;
        EXPECT_EQ(d.m_stepCountAuto, 1) << version;
        EXPECT_EQ(d.m_extraSwitch, 0) << version;
        EXPECT_EQ(d.m_engineValueC, 0x100) << version;
        EXPECT_EQ(d.m_swfScale, 0.5) << version; // no scale before version 4
    }
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportDataProfile, EveryCutOfAValidProfileLoadsNothing) {
    const auto path = ProfilePath("cut.kro");
    CExportData source = DistinctSettings();
    source.m_engineValueA = 2;
    source.m_stepCount = 6;
    ASSERT_TRUE(source.SaveProfile(path.c_str()));
    const Bytes valid = ReadBytes(path);
    CExportData d;
    d.m_detailLevel = 55;
    // The stored record serves as the snapshot because it includes the styles, which
    // CExportDataDiffers would pass over.
    const Bytes before = kalvotest::Store([&](KTArchive& ar) { d.Serialize(ar); });
    // Cuts run from an empty file to one byte short of the full 136. At 12 bytes, for example, the
    // detail level 42 is complete in the file, yet d must keep its 55: a load that fails late may
    // not leave earlier values behind.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        WriteBytes(path, Bytes(valid.begin(), valid.begin() + long(cut)));
        EXPECT_FALSE(d.LoadProfile(path.c_str())) << cut;
    }
    EXPECT_EQ(kalvotest::Store([&](KTArchive& ar) { d.Serialize(ar); }), before);
    std::filesystem::remove_all(path.parent_path());
}
