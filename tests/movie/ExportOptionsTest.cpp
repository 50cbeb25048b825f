/*
 * Checks the random number and rounding helpers, the export output with its names and indentation,
 * and the render options record in its four stored versions. The random sequence depends on a seed
 * kept per thread, so the tests reseed before each comparison. Export data is opened first, then
 * written line by line and closed before the file is read back. Option records are built by a
 * helper that follows each version's length, then loaded to see which values are read and which
 * are filled in.
 */
#include "movie/KTExportData.h"
#include "movie/KTUserRenderOptions.h"
#include "movie/RandomNumbers.h"

#include "foundation/KTFile.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using kalvotest::Bytes;

TEST(RandomNumbers, SequenceAndRange) {
    SetRandomSeed(1);
    EXPECT_EQ(RandomNext(), 27655);
    SetRandomSeed(1);
    const int first = RandomNext();
    const int second = RandomNext();
    SetRandomSeed(1);
    EXPECT_EQ(RandomNext(), first);
    EXPECT_EQ(RandomNext(), second);
    // Another thread starts at seed 1 and does not disturb this thread's sequence.
    SetRandomSeed(77);
    // The lambda runs on this thread and so moves its sequence on, which is why the seed is set
    // again before the comparison.
    const int expected = [] {
        SetRandomSeed(77);
        RandomNext();
        return RandomNext();
    }();
    SetRandomSeed(77);
    RandomNext();
    int other = -1;
    // The join makes the other thread's result ready to read. That thread ran between two draws of
    // this one, so shared state would change the last value checked here.
    std::thread([&] { other = RandomNext(); }).join();
    EXPECT_EQ(other, 27655);
    EXPECT_EQ(RandomNext(), expected);
    for (int i = 0; i < 2000; ++i) {
        const long double u = RandomUnit();
        ASSERT_GE(u, 0.0L);
        // Both ends are allowed: callers that scale the result to an index must allow for exactly
        // 1.0.
        ASSERT_LE(u, 1.0L);
    }
}

TEST(RandomNumbers, Rounding) {
    // FloorDown takes negative whole numbers one lower too, so -2.0 gives -3. RoundHalfUp is
    // therefore not FloorDown(x + 0.5): for -1.5 the sum is -1.0, while the expected result is -1.
    struct Case {
        double x;
        int floorDown, roundHalfUp;
    } cases[] = {{-1.5, -2, -1}, {-2.0, -3, -2}, {2.0, 2, 2}, {2.5, 2, 3}, {0.49, 0, 0}, {-0.5, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FloorDown(c.x), c.floorDown) << c.x;
        EXPECT_EQ(RoundHalfUp(c.x), c.roundHalfUp) << c.x;
    }
}

TEST(KTExportData, NamesPathsAndIdentifier) {
    KTExportData data;
    // The dots in the base name are kept in the file name, and the extension is added after them.
    // The identifier turns both the dash and the dot into underscores.
    ASSERT_TRUE(data.OpenOutput("/out", "my-scene.v2", "xaml", false));
    EXPECT_STREQ(data.m_fileName, "my-scene.v2.xaml");
    EXPECT_STREQ(data.m_path, "/out/my-scene.v2.xaml");
    EXPECT_STREQ(data.m_identifier, "my_scene_v2");
    EXPECT_STREQ(KTExportData::MakeIdentifier("a.b\\c\"d/e[f]g:h;i|j=k,l?m*n+o<p>q-r"),
                 "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r");
    // An empty extension adds no trailing dot.
    ASSERT_TRUE(data.OpenOutput("/out", "plain", "", false));
    EXPECT_STREQ(data.m_fileName, "plain");
    // The base class opens nothing from a full path and leaves the output null. KTXAMLExportData,
    // tested below, does open a file this way.
    EXPECT_FALSE(data.OpenOutputPath("/out/x.xaml"));
    EXPECT_EQ(data.GetOutput(), nullptr);
}

TEST(KTExportData, WrittenFileStartsWithMarkAndIndents) {
    const auto dir = std::filesystem::temp_directory_path() / "kalvo_export_data_test";
    std::filesystem::create_directories(dir);
    // The xaml extension is added only when the name has none, so scene.txt keeps its own.
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {{"scene", "scene.xaml"}, {"scene.txt", "scene.txt"}};
    for (const Case& c : cases) {
        KTXAMLExportData data;
        ASSERT_TRUE(data.OpenOutputPath((dir / c.file).string().c_str()));
        EXPECT_EQ(std::string(data.m_path), (dir / c.expected).string());
        EXPECT_STREQ(data.m_identifierName, data.m_identifier);
        // A step of 1 takes effect after the line is written and a step of -1 before it. So <a>
        // has no tab, <b/> has one, and a closing tag lines up with its opening one.
        data.WriteLine("<a>\n", 1);
        data.WriteLine("<b/>\n", 0);
        data.Indent();
        data.WriteLine("</c>\n", -1); // level 2 -> one tab
        EXPECT_EQ(data.m_indentLevel, 1);
        data.WriteLine("%s=%d\n", -1, "n", 5);
        // Closing comes before reading, so that the whole text has reached the file.
        data.CloseOutput();
        // Binary mode keeps the three-byte mark and the line ends exactly as they were written.
        std::ifstream in(dir / c.expected, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "\xEF\xBB\xBF<a>\n\t<b/>\n\t</c>\nn=5\n");
    }
    KTXAMLExportData missing;
    bool thrown = false;
    try {
        missing.OpenOutputPath((dir / "no_such_folder" / "x.xaml").string().c_str());
    } catch (KTException* e) {
        // Exceptions are thrown as pointers: the type must be looked at before Delete, after which
        // e is no longer valid.
        thrown = dynamic_cast<KTFileException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    std::filesystem::remove_all(dir);

    KTXAMLExportData clip;
    clip.WriteLine("ignored\n", 0); // no output yet
    ASSERT_TRUE(clip.OpenClipboard());
    EXPECT_STREQ(clip.m_baseName, "Clipboard");
    clip.WriteLine("x\n", 0);
    auto* memory = dynamic_cast<KTMemoryFile*>(clip.GetOutput());
    ASSERT_NE(memory, nullptr);
    // Two bytes are just "x\n": the clipboard text carries no leading mark, and the line written
    // before opening left nothing behind.
    EXPECT_EQ(memory->GetLength(), 2);
}

namespace {

// Builds a record with 24 values for version 1, 28 for versions 2 and 3, and 29 from version 4 on.
// Values 9, 10, 11 and 20 are doubles (i + 0.25) and the others are ints (100 + i), so a loaded
// 125 can only be value 25. Values 13 and 24 are chosen by the caller because the loading of
// version 1 depends on them.
Bytes Options(uint32_t version, int preset, int flag24) {
    return kalvotest::Store([&](KTArchive& ar) {
        ar << version;
        for (int i = 1; i <= 29; ++i) {
            if (version == 1 && i > 24)
                break;
            if (version < 4 && i > 28)
                break;
            const bool isDouble = i == 9 || i == 10 || i == 11 || i == 20;
            if (isDouble)
                ar << double(i) + 0.25;
            else if (i == 13)
                ar << int32_t(preset);
            else if (i == 24)
                ar << int32_t(flag24);
            else
                ar << int32_t(100 + i);
        }
    });
}

} // namespace

TEST(KTUserRenderOptions, VersionsLoadAndStore) {
    // Version 1 ends at value 24, so the later ones are derived: presets 1, 2 and 3 give 4, 10 and
    // 20 for value 26, preset 9 gives 10, and a non-zero value 24 gives 256 for value 28. Versions
    // 2 and 3 load values 25 to 28 as stored but reset the preset to 0. Version 4 keeps
    // everything.
    struct Case {
        uint32_t version;
        int preset, flag24;
        int v25, v26, v27, v28, v29, presetAfter;
    } cases[] = {
        {1, 1, 0, 1, 4, 0, 0, 0, 1},           {1, 2, 1, 1, 10, 0, 256, 0, 2},
        {1, 3, 0, 1, 20, 0, 0, 0, 3},          {1, 9, 5, 1, 10, 1, 256, 0, 9},
        {2, 3, 0, 125, 126, 127, 128, 0, 0},   {3, 3, 0, 125, 126, 127, 128, 0, 0},
        {4, 3, 0, 125, 126, 127, 128, 129, 3},
    };
    for (const Case& c : cases) {
        KTUserRenderOptions o;
        ASSERT_EQ(
            kalvotest::Load(Options(c.version, c.preset, c.flag24), [&](KTArchive& ar) { o.Serialize(ar); }),
            0);
        // The loaded version is kept in the object, although storing writes 4.
        EXPECT_EQ(o.m_version, c.version);
        EXPECT_EQ(o.m_setting1, 101);
        EXPECT_EQ(o.m_fillMode, 103);
        EXPECT_EQ(o.m_lineWidth, 9.25);
        EXPECT_EQ(o.m_setting20, 20.25);
        EXPECT_EQ(o.m_setting25, c.v25) << c.version << " " << c.preset;
        EXPECT_EQ(o.m_setting26, c.v26);
        EXPECT_EQ(o.m_setting27, c.v27);
        EXPECT_EQ(o.m_setting28, c.v28);
        EXPECT_EQ(o.m_setting29, c.v29);
        EXPECT_EQ(o.m_qualityPreset, c.presetAfter);
    }
    // Storing always writes version 4 with all 29 values: 4 + 25 × 4 + 4 × 8 bytes.
    KTUserRenderOptions o;
    o.m_setting29 = 7;
    o.m_factor = 1.5;
    const Bytes stored = kalvotest::Store([&](KTArchive& ar) { o.Serialize(ar); });
    EXPECT_EQ(stored.size(), 4u + 25 * 4 + 4 * 8);
    EXPECT_EQ(kalvotest::Word(stored, 0), 4u);
    KTUserRenderOptions back;
    ASSERT_EQ(kalvotest::Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.m_setting29, 7);
    EXPECT_EQ(back.m_factor, 1.5);

    Bytes bad = Options(4, 0, 0);
    kalvotest::PutWord(bad, 0, 5);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), 8);
    // 40 bytes hold the version and eight ints (4 + 8 × 4 = 36) and then half of the double that
    // is value 9. The version goes back to 4 so that the load gets as far as the missing data.
    bad.resize(40);
    kalvotest::PutWord(bad, 0, 4);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), 3);
}
