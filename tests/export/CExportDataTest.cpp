/*
 * Checks how export settings are stored, loaded, copied, compared and kept in profile files.
 * Records of older versions are built by hand, by Old for versions 1 to 11 and by Recent from 12
 * on, then passed through LoadRecord into Serialize, after which the tests look at the repaired
 * fields. Records of the present version are also compared byte for byte with what StoreRecord
 * produces. The profile tests go through real files in a temporary folder, which each of them
 * removes at its end.
 */
#include "export/CExportData.h"

#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "movie/KTUserRenderOptions.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using kalvotest::Bytes;
using kalvotest::ByteWriter;

namespace {

// Takes a non-const reference because the same Serialize both stores and loads, depending on the
// direction of the archive.
Bytes StoreRecord(CExportData& d) {
    return kalvotest::Store([&](KTArchive& ar) { d.Serialize(ar); });
}

// Returns 0 when the load succeeds, otherwise the cause of the archive exception, such as
// badSchema or endOfFile.
int LoadRecord(const Bytes& bytes, CExportData& d) {
    return kalvotest::Load(bytes, [&](KTArchive& ar) { d.Serialize(ar); });
}

Bytes StylesBytes(KTVectorStyles& s) {
    return kalvotest::Store([&](KTArchive& ar) { s.Serialize(ar); });
}

// The values an old record holds, written in the layout of its version.
struct Old {
    // Starting values for every case; a case overrides just the ones it is about. Which of them
    // reach the bytes depends on the version passed to Write.
    int32_t type = 9, flag15 = 1, flag14 = 1, extra = 0, valueA = 4, flag13 = 1, valueB = 2;
    // oldQuality is written up to version 8 and detail from version 9 on. They use different
    // scales: an old quality of 10 and a detail above 100 both load as 121.
    int32_t fillOn = 1, fillKind = 2, frameStep = 3, edgeOn = 1, edgeMode = 1, flag12 = 0, oldQuality = 5;
    int32_t listChoice = 6, svgA = 1, svgB = 1, stepCount = 12, bit20On = 1, flag11 = 1, detail = 51;
    uint32_t lineColor = 0x11223344;
    double lineWidth = 2.5, valueD = 45.0;
    int32_t rasterType = 4, rasterOutput = 1, bitDepth = 24, sampleLevel = 2, jpegQuality = 70, klvt = 0;

    // Writes one of three layouts: versions 1 to 5, 6 to 8, and 9 to 11. The order of the items
    // differs between them, so an item cannot be added to one by copying its place from another.
    Bytes Write(int version) const {
        ByteWriter w;
        w.U32(uint32_t(version)).Str("movie.swf").Str("/home/films");
        if (version <= 5) {
            w.I32(type);
            // The value -7 fills the places of items that no check below refers to. If the loader
            // skipped too few or too many of them, the fields behind would come out shifted or as
            // -7.
            for (int i = 0; i < 13; ++i)
                w.I32(-7);
            w.Str("dropped").I32(flag15).I32(fillOn).I32(-7).I32(frameStep).I32(-7).I32(edgeOn).I32(fillKind);
            w.I32(flag12).I32(oldQuality);
            // Within this layout later versions only append: the edge mode with version 2, the
            // list choice with 3, the line width with 4 and the two SVG options with 5.
            if (version >= 2)
                w.I32(edgeMode);
            if (version >= 3)
                w.I32(listChoice);
            if (version >= 4)
                w.F64(lineWidth);
            if (version == 5)
                w.I32(svgA).I32(svgB);
        } else if (version <= 8) {
            w.I32(type).I32(flag15).I32(flag14).I32(fillOn).I32(-7).I32(frameStep).I32(-7).I32(edgeOn);
            w.I32(fillKind).I32(flag12).I32(oldQuality).I32(edgeMode).I32(listChoice).F64(lineWidth);
            w.I32(svgA).I32(svgB);
            // Version 6 ends before this point. Versions 7 and 8 both go on with the step count
            // but then part ways: 7 has eleven further words, 8 has a text and the line, bit and
            // engine values instead.
            if (version == 7) {
                w.I32(stepCount);
                for (int i = 0; i < 11; ++i)
                    w.I32(-7);
            } else if (version == 8) {
                w.I32(stepCount).Str("legacy").I32(bit20On).U32(lineColor).I32(flag11).F64(valueD);
            }
        } else {
            // From version 9 the switches and engine values come before the fill and edge items,
            // and the detail level takes the place of the old quality.
            w.I32(type).I32(flag15).I32(extra).I32(flag14).I32(valueA).I32(flag13).I32(valueB).I32(
                listChoice);
            w.I32(fillOn).I32(frameStep).I32(edgeOn).I32(edgeMode).I32(fillKind).I32(flag12).I32(detail);
            w.I32(stepCount).F64(lineWidth).I32(bit20On).U32(lineColor).I32(flag11).F64(valueD);
            w.I32(svgA).I32(svgB);
            if (version >= 10)
                w.I32(rasterType).I32(rasterOutput).I32(bitDepth).I32(sampleLevel).I32(jpegQuality);
            if (version == 11)
                w.I32(klvt);
        }
        return w.bytes();
    }
};

// A record of version 12 or later with its styles; fields after the styles follow by version.
Bytes Recent(int version, int32_t type, int32_t rasterType, int32_t stepCount, int32_t stepAuto,
             int32_t valueC, KTVectorStyles& styles) {
    // Arguments that the version does not hold are dropped without notice: stepAuto and valueC,
    // for example, are written only from version 13 on.
    ByteWriter w;
    w.U32(uint32_t(version)).Str("a").Str("b");
    // These thirteen words follow the order of the words array in the layout test below, from the
    // vector export type to engine flag 11. The raster type comes after the double, as the third
    // of the next eight.
    w.I32(type).I32(0).I32(1).I32(0).I32(3).I32(0).I32(1).I32(5).I32(1).I32(1).I32(17).I32(stepCount).I32(0);
    w.F64(60.0);
    w.I32(0).I32(0).I32(rasterType).I32(0).I32(32).I32(3).I32(80).I32(1);
    w.Append(StylesBytes(styles));
    // From here on each version only appends, so a record of version N holds every group up to N.
    // Version 18 adds no item and has the same bytes after its version word as 17.
    if (version >= 13)
        w.I32(stepAuto).I32(valueC);
    if (version >= 14)
        w.U32(0x000000FF).I32(100);
    for (int group = 0; group < 2 && version >= 15; ++group)
        w.I32(512).U32(0x6A706567).U32(0x20424944).I32(0).I32(0).I32(0);
    // The four later codec values of both groups stand behind both earlier groups instead of next
    // to their own, because version 16 added them at the end.
    for (int group = 0; group < 2 && version >= 16; ++group)
        w.I32(0).I32(5).I32(15).I32(50);
    if (version >= 17)
        w.I32(0).I32(1).I32(0).I32(1);
    if (version >= 19)
        w.I32(0);
    if (version >= 20)
        w.F64(1.0);
    if (version >= 21)
        w.Str("Scene");
    return w.bytes();
}

// The folder prefix differs from the one used by the other profile tests, so removing one folder
// leaves the files of the other alone.
std::filesystem::path TempPath(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-exportdata-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(CExportData, DefaultsSurviveAStoreAndLoad) {
    CExportData d;
    EXPECT_STREQ(d.GetRuntimeClass()->m_className, "CExportData");
    // The low part of the schema, 0x15, is 21, the version that a stored record begins with.
    EXPECT_EQ(d.GetRuntimeClass()->m_schema, 0x80000015u);
    EXPECT_EQ(d.m_vectorExportType, CExportData::kTypeKLVT);
    EXPECT_EQ(d.m_rasterExportType, CExportData::kTypeSWF);
    EXPECT_STREQ(d.m_xamlText, "Scene");
    EXPECT_EQ(d.m_engineColor.GetWord(), 0x000000FFu);
    EXPECT_EQ(d.m_defaultStyles.GetFillBits(), 0x2u);
    EXPECT_EQ(d.m_defaultStyles.GetLineWidth(), 1.0);
    EXPECT_EQ(d.m_defaultStyles.GetLineColor(), 0x000000FFu);
    EXPECT_TRUE(d.m_defaultStyles.TestBit22());

    const Bytes bytes = StoreRecord(d);
    CExportData back;
    // Changes two fields away from their defaults, so that finding the defaults again proves that
    // the load wrote them.
    back.m_xamlText = "other";
    back.m_vectorCodecs.aviHandler = 0;
    ASSERT_EQ(LoadRecord(bytes, back), 0);
    EXPECT_FALSE(CExportDataDiffers(d, back));
    EXPECT_STREQ(back.m_xamlText, "Scene");
    EXPECT_EQ(back.m_vectorCodecs.aviHandler, 0x20424944u);
    EXPECT_EQ(back.m_rasterCodecs.qtCodecType, 0x6A706567u);
    EXPECT_EQ(back.m_defaultStyles.GetFillBits(), 0x2u);
    // Storing again and comparing bytes also covers the styles, which CExportDataDiffers does not
    // look at.
    EXPECT_EQ(StoreRecord(back), bytes);
}

TEST(CExportData, Version21LayoutFieldByField) {
    CExportData d;
    d.m_outputFileName = "clip.swf";
    d.m_outputFolder = "/tmp/out";
    // Lists the fields in record order and numbers them 100 to 112. Since each has its own number,
    // two swapped fields change the bytes; the order here has to follow the order in Serialize.
    int32_t* words[] = {&d.m_vectorExportType, &d.m_engineFlagBit15, &d.m_extraSwitch,  &d.m_engineFlagBit14,
                        &d.m_engineValueA,     &d.m_engineFlagBit13, &d.m_engineValueB, &d.m_listChoice,
                        &d.m_frameStep,        &d.m_engineFlagBit12, &d.m_detailLevel,  &d.m_stepCount,
                        &d.m_engineFlagBit11};
    int32_t v = 100;
    for (int32_t* w : words)
        *w = v++;
    d.m_engineValueD = 33.5;
    // The counter runs on from the first list, so these eight fields hold 113 to 120. The gap
    // between the lists is where the record has the double m_engineValueD.
    int32_t* words5[] = {&d.m_svgOptionA, &d.m_svgOptionB,        &d.m_rasterExportType, &d.m_rasterOutput,
                         &d.m_bitDepth,   &d.m_rasterSampleLevel, &d.m_jpegQuality,      &d.m_klvtOption};
    for (int32_t* w : words5)
        *w = v++;
    d.m_stepCountAuto = 0;
    d.m_engineValueC = 256;
    d.m_engineColor = KTColorRGBA(0x10203040);
    d.m_enginePercent = 55;
    // The numbers follow the declaration order of the members, which is not the record order: each
    // group is stored as its 5th, 6th and then 1st to 4th member, giving 5, 6, 1, 2, 3, 4. Members
    // 7 to 10 of both groups come after that.
    d.m_rasterCodecs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.m_vectorCodecs = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    d.m_xamlChoiceA = 2, d.m_xamlChoiceB = 0, d.m_xamlSwitch = 1, d.m_xamlListIndex = 3, d.m_xamlOption = 1;
    d.m_swfScale = 2.5;
    d.m_xamlText = "Room";

    // Written out by hand rather than taken from a store, so that a change made alike to the
    // storing and loading sides still shows up here.
    ByteWriter w;
    w.U32(21).Str("clip.swf").Str("/tmp/out");
    for (int32_t i = 100; i < 113; ++i)
        w.I32(i);
    w.F64(33.5);
    for (int32_t i = 113; i < 121; ++i)
        w.I32(i);
    w.Append(StylesBytes(d.m_defaultStyles));
    w.I32(0).I32(256).U32(0x10203040).I32(55);
    w.I32(5).U32(6).U32(1).I32(2).I32(3).I32(4);
    w.I32(15).U32(16).U32(11).I32(12).I32(13).I32(14);
    w.I32(7).I32(8).I32(9).I32(10).I32(17).I32(18).I32(19).I32(20);
    w.I32(2).I32(0).I32(1).I32(3).I32(1).F64(2.5).Str("Room");
    EXPECT_EQ(StoreRecord(d), w.bytes());

    CExportData back;
    // Loads the handmade bytes, not the stored ones. The export types 100 and 115 come back as
    // they are, since a record of version 21 needs no renumbering.
    ASSERT_EQ(LoadRecord(w.bytes(), back), 0);
    EXPECT_FALSE(CExportDataDiffers(d, back));
    // The stored engine value survives the load.
    EXPECT_EQ(back.m_engineValueC, 256);
}

TEST(CExportData, OlderVersionsAndTheirRepairs) {
    struct Case {
        int version;
        std::function<void(Old&)> setup;
        std::function<void(const CExportData&)> check;
    };
    // Export types are renumbered by version: 13 from version 1 becomes 17, while 10 from version
    // 9 becomes 13. An empty setup keeps the values that Old starts with.
    const Case cases[] = {
        {1, [](Old& o) { o.type = 13; }, [](const CExportData& d) { EXPECT_EQ(d.m_vectorExportType, 17); }},
        {9, [](Old& o) { o.type = 10; }, [](const CExportData& d) { EXPECT_EQ(d.m_vectorExportType, 13); }},
        {11, [](Old& o) { o.detail = 51; }, [](const CExportData& d) { EXPECT_EQ(d.m_detailLevel, 18); }},
        // Above the legacy scale the value counts as 100.
        {11, [](Old& o) { o.detail = 150; }, [](const CExportData& d) { EXPECT_EQ(d.m_detailLevel, 121); }},
        {6, [](Old& o) { o.oldQuality = 0; }, [](const CExportData& d) { EXPECT_EQ(d.m_detailLevel, 0); }},
        {6, [](Old& o) { o.oldQuality = 10; }, [](const CExportData& d) { EXPECT_EQ(d.m_detailLevel, 121); }},
        {3, [](Old& o) { o.fillOn = 1, o.fillKind = 2, o.edgeOn = 1, o.edgeMode = 3; },
         [](const CExportData& d) {
             // Fill kind 2 together with edge mode 3 loads as fill bit 5 and no other, not as the
             // plain fill mode 2.
             EXPECT_EQ(d.m_defaultStyles.GetFillBits(), 1u << 5);
             EXPECT_EQ(d.m_defaultStyles.GetEdgeMode(), 3);
             EXPECT_EQ(d.m_listChoice, 6);
             EXPECT_EQ(d.m_defaultStyles.GetLineWidth(), 1.0); // version 3 holds no width
         }},
        {1, [](Old& o) { o.fillOn = 0, o.edgeOn = 0; },
         [](const CExportData& d) {
             // The record still holds fill kind 2, but the fill switch is off, and that wins: -1
             // stands for no fill.
             EXPECT_EQ(d.m_defaultStyles.GetFillMode(), -1);
             EXPECT_FALSE(d.m_defaultStyles.HasEdges());
             EXPECT_EQ(d.m_frameStep, 3);
             EXPECT_EQ(d.m_engineFlagBit15, 1);
         }},
        {5, [](Old& o) { o.fillOn = 1, o.fillKind = 4, o.edgeOn = 0; },
         [](const CExportData& d) {
             EXPECT_EQ(d.m_defaultStyles.GetFillMode(), 4);
             EXPECT_FALSE(d.m_defaultStyles.HasEdges());
             EXPECT_EQ(d.m_defaultStyles.GetLineWidth(), 2.5);
             EXPECT_EQ(d.m_svgOptionA, 1);
         }},
        {7, [](Old& o) { o.stepCount = 0; },
         [](const CExportData& d) {
             // No switch for the automatic step count is stored in this version, so it is derived:
             // a count of 0 turns it on and becomes 10, while the 12 in the next case stays and
             // turns it off.
             EXPECT_EQ(d.m_stepCount, 10);
             EXPECT_EQ(d.m_stepCountAuto, 1);
         }},
        {8,
         {},
         [](const CExportData& d) {
             EXPECT_EQ(d.m_stepCount, 12);
             EXPECT_EQ(d.m_stepCountAuto, 0);
             EXPECT_STREQ(d.m_legacyText, "legacy");
             EXPECT_EQ(d.m_defaultStyles.GetLineColor(), 0x11223344u);
             // Bit 20 read as set, but bit 22 is set too: only bit 22 stays.
             EXPECT_FALSE(d.m_defaultStyles.TestBit20());
             EXPECT_TRUE(d.m_defaultStyles.TestBit22());
             EXPECT_EQ(d.m_engineValueD, 45.0);
         }},
        {10,
         {},
         [](const CExportData& d) {
             EXPECT_EQ(d.m_rasterExportType, 4);
             EXPECT_EQ(d.m_bitDepth, 24);
             EXPECT_EQ(d.m_klvtOption, 1); // not held before version 11
         }},
        // A raster type that the record does not hold keeps its present numbering.
        {9, {}, [](const CExportData& d) { EXPECT_EQ(d.m_rasterExportType, CExportData::kTypeSWF); }},
        {11, [](Old& o) { o.klvt = 0; }, [](const CExportData& d) { EXPECT_EQ(d.m_klvtOption, 0); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A fresh record for each case keeps the changes of one setup out of the next.
        Old old;
        // Some cases have no setup, and calling an empty std::function would throw.
        if (c.setup)
            c.setup(old);
        CExportData d;
        ASSERT_EQ(LoadRecord(old.Write(c.version), d), 0) << "case " << i;
        // The checks sit in lambdas far from this loop, so the trace adds the index and version of
        // the case to their failure messages.
        SCOPED_TRACE("case " + std::to_string(i) + ", version " + std::to_string(c.version));
        EXPECT_STREQ(d.m_outputFileName, "movie.swf");
        EXPECT_STREQ(d.m_outputFolder, "/home/films");
        c.check(d);
    }
}

TEST(CExportData, RecentVersionsTypesStepsAndStyles) {
    KTVectorStyles styles;
    // Both bits are stored as set, which leaves it to the load to settle the conflict in favour of
    // bit 22.
    styles.SetBit20();
    styles.SetBit22();
    {
        CExportData d;
        // In version 14 both export types still use the older numbering: 10 becomes 13 and 9
        // becomes 12. The step count 5 alone would mean not automatic, but the stored switch 1 is
        // kept.
        ASSERT_EQ(LoadRecord(Recent(14, 10, 9, 5, 1, 77, styles), d), 0);
        EXPECT_EQ(d.m_vectorExportType, 13);
        EXPECT_EQ(d.m_rasterExportType, 12);
        EXPECT_EQ(d.m_stepCountAuto, 1);
        EXPECT_EQ(d.m_engineValueC, 77);
        EXPECT_FALSE(d.m_defaultStyles.TestBit20());
        EXPECT_TRUE(d.m_defaultStyles.TestBit22());
    }
    {
        CExportData d;
        // By version 16 the types are no longer shifted, so 13 stays 13. A step count of 0 is
        // still replaced by 10.
        ASSERT_EQ(LoadRecord(Recent(16, 13, 4, 0, 0, 0, styles), d), 0);
        EXPECT_EQ(d.m_vectorExportType, 13);
        EXPECT_EQ(d.m_stepCount, 10);
        EXPECT_EQ(d.m_stepCountAuto, 0); // the stored switch wins
    }
    {
        CExportData d;
        // Version 12 has no stored switch, so the 0 passed for it never reaches the record and the
        // step count 0 turns the automatic step on.
        ASSERT_EQ(LoadRecord(Recent(12, 16, 4, 0, 0, 0, styles), d), 0);
        EXPECT_EQ(d.m_vectorExportType, 19); // 16 > 8: + 3
        EXPECT_EQ(d.m_stepCountAuto, 1);
    }
    for (int version : {17, 18, 19, 20}) {
        CExportData d;
        // 3.0 differs from the 1.0 that Recent writes from version 20 on. Older records hold no
        // scale, and the load then leaves the field as it was instead of resetting it.
        d.m_swfScale = 3.0;
        ASSERT_EQ(LoadRecord(Recent(version, 12, 4, 10, 1, 0, styles), d), 0) << version;
        EXPECT_EQ(d.m_vectorExportType, 12);
        EXPECT_EQ(d.m_xamlListIndex, 1);
        EXPECT_EQ(d.m_swfScale, version >= 20 ? 1.0 : 3.0);
    }
}

TEST(CExportData, BadVersionsAndShortRecords) {
    // 0 and 22 lie just outside the accepted versions 1 to 21. The record consists of the version
    // alone, so badSchema instead of endOfFile shows that the version is checked before anything
    // more is read.
    for (uint32_t version : {0u, 22u, 0xFFFFFFFFu}) {
        CExportData d;
        EXPECT_EQ(LoadRecord(ByteWriter().U32(version).bytes(), d), KTArchiveException::badSchema) << version;
    }
    KTVectorStyles styles;
    Bytes bytes = Recent(21, 12, 4, 10, 1, 0, styles);
    // The last item is the text "Scene", so the cut falls inside it: every number is complete and
    // the load still has to report the short record.
    bytes.resize(bytes.size() - 3);
    CExportData d;
    EXPECT_EQ(LoadRecord(bytes, d), KTArchiveException::endOfFile);
}

TEST(CExportData, CopyAndDiffers) {
    CExportData a;
    // The legacy text and the edge preview value are left out of copying, comparing and storing.
    // The copy starts with an empty text and 1, and CExportDataDiffers still calls both objects
    // equal.
    a.m_legacyText = "old";
    a.m_edgePreviewValue = 4;
    a.m_outputFileName = "x.swf";
    CExportData b(a);
    EXPECT_TRUE(b.m_legacyText.IsEmpty());
    EXPECT_EQ(b.m_edgePreviewValue, 1);
    EXPECT_STREQ(b.m_outputFileName, "x.swf");
    EXPECT_FALSE(CExportDataDiffers(a, b));
    b = b; // self-assignment changes nothing
    EXPECT_FALSE(CExportDataDiffers(a, b));

    // Styles are not compared; every compared field is.
    b.m_defaultStyles.SetFillMode(3);
    EXPECT_FALSE(CExportDataDiffers(a, b));
    // Each entry changes one field to a value other than its default. A field newly added to the
    // comparison needs an entry here.
    const std::function<void(CExportData&)> changes[] = {
        [](CExportData& d) { d.m_outputFolder = "f"; },
        [](CExportData& d) { d.m_xamlText = "t"; },
        [](CExportData& d) { d.m_engineColor.blue = 1; },
        [](CExportData& d) { d.m_engineValueD = 1; },
        [](CExportData& d) { d.m_swfScale = 2; },
        [](CExportData& d) { d.m_stepCountAuto = 0; },
        [](CExportData& d) { d.m_frameStep = 2; },
        [](CExportData& d) { d.m_rasterCodecs.flvKeyFrameInterval = 1; },
        [](CExportData& d) { d.m_vectorCodecs.aviFlags = 1; },
        [](CExportData& d) { d.m_xamlOption = 1; },
        [](CExportData& d) { d.m_jpegQuality = 1; },
        [](CExportData& d) { d.m_engineValueC = 1; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // Copies a anew for each change, so that a difference can come only from the change just
        // made.
        CExportData c(a);
        changes[i](c);
        EXPECT_TRUE(CExportDataDiffers(a, c)) << i;
    }
    // Neither survives a store either.
    CExportData loaded;
    ASSERT_EQ(LoadRecord(StoreRecord(a), loaded), 0);
    EXPECT_TRUE(loaded.m_legacyText.IsEmpty());
    EXPECT_EQ(loaded.m_edgePreviewValue, 1);
}

TEST(CExportData, ProfileFiles) {
    const auto path = TempPath("profile.kro");
    CExportData d;
    d.m_engineFlagBit12 = 0, d.m_detailLevel = 44, d.m_engineFlagBit11 = 1, d.m_engineValueD = 12.5;
    d.m_engineFlagBit13 = 1, d.m_engineValueB = 6, d.m_engineFlagBit15 = 1;
    d.m_engineColor = KTColorRGBA(0x80402010), d.m_enginePercent = 40, d.m_engineFlagBit14 = 1;
    d.m_engineValueA = 7, d.m_extraSwitch = 0, d.m_stepCount = 8, d.m_stepCountAuto = 0;
    // The scale goes through two steps: 3.7 is cut to 3 in the file, and the load then holds 3 to
    // the upper limit of 1.0.
    d.m_engineValueC = 256, d.m_swfScale = 3.7;
    d.m_defaultStyles.SetFillMode(2);
    d.m_defaultStyles.SetEdgeMode(1);
    d.m_defaultStyles.SetLineWidth(2.0);
    d.m_defaultStyles.SetBit21();
    ASSERT_TRUE(d.SaveProfile(path.c_str()));

    // The file: version 4, then the values in the profile order; value 16 is a float.
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The terms follow the file order, with the doubles as separate terms, and add up to 136
    // bytes.
    ASSERT_EQ(bytes.size(), 4u + 8 * 4 + 3 * 8 + 4 + 4 + 6 * 4 + 8 + 4 * 4 + 4 * 4 + 4);
    EXPECT_EQ(kalvotest::Word(bytes, 0), 4u);
    EXPECT_EQ(kalvotest::Word(bytes, 4), 0u);        // engine flag 12
    EXPECT_EQ(kalvotest::Word(bytes, 8), 44u);       // detail
    EXPECT_EQ(kalvotest::Word(bytes, 12), 2u);       // fill mode
    EXPECT_EQ(kalvotest::Word(bytes, 16), 1u);       // bit 21
    // 4 + 32 + 24 + 4 + 4 = 68, the offset of engine flag 11. The float follows at 72 and the
    // colour at 88.
    const size_t item15 = 4 + 8 * 4 + 3 * 8 + 4 + 4; // after the legacy preset
    EXPECT_EQ(kalvotest::Word(bytes, item15), 1u);
    float f;
    std::memcpy(&f, &bytes[item15 + 4], 4);
    EXPECT_EQ(f, 12.5f);
    EXPECT_EQ(kalvotest::Word(bytes, item15 + 20), 0x80402010u);
    EXPECT_EQ(kalvotest::Word(bytes, bytes.size() - 4), 3u); // the scale, truncated

    CExportData back;
    ASSERT_TRUE(back.LoadProfile(path.c_str()));
    d.m_swfScale = 1.0; // 3 is held to the scale's range
    EXPECT_FALSE(CExportDataDiffers(d, back));
    EXPECT_EQ(back.m_defaultStyles.GetFillMode(), 2);
    EXPECT_EQ(back.m_defaultStyles.GetEdgeMode(), 1);
    EXPECT_EQ(back.m_defaultStyles.GetLineWidth(), 2.0);
    EXPECT_TRUE(back.m_defaultStyles.TestBit21());

    // Paths that are null, absent or empty make the calls return false without throwing, and the
    // settings stay at their defaults.
    CExportData untouched;
    EXPECT_FALSE(untouched.LoadProfile(nullptr));
    EXPECT_FALSE(untouched.LoadProfile(TempPath("missing.kro").c_str()));
    EXPECT_FALSE(untouched.SaveProfile(""));
    EXPECT_FALSE(CExportDataDiffers(untouched, CExportData()));
    // A folder that does not exist: nothing is written, the existing profile stays.
    EXPECT_FALSE(d.SaveProfile((path.parent_path() / "no-folder" / "p.kro").c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    std::filesystem::remove_all(path.parent_path());
}

TEST(CExportData, VersionOneProfileDerivesItsLaterValues) {
    const auto path = TempPath("v1.kro");
    ByteWriter w;
    // The fifth and seventh values after the version are bits 20 and 22, both set to 1 for the
    // check at the end of the load.
    w.U32(1).I32(1).I32(30).I32(1).I32(0).I32(1).U32(0xFF).I32(1).I32(0).F64(1.5).F64(1.0).F64(0.0).I32(0);
    w.I32(3); // legacy preset: step count 20, not automatic
    w.I32(0).F32(30.0f).I32(0).I32(1).I32(0).U32(0xFF).F64(100.0).I32(0).I32(0).I32(3);
    w.I32(1); // legacy flag: engine value C 256
    {
        // The inner block closes the stream, so the whole file is written before LoadProfile reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(w.bytes().data()), std::streamsize(w.bytes().size()));
    }
    CExportData d;
    // Version 1 does not store this switch; the load sets it to 1, which could not be told from an
    // untouched field without starting at 0.
    d.m_extraSwitch = 0;
    d.m_swfScale = 2.0;
    ASSERT_TRUE(d.LoadProfile(path.c_str()));
    EXPECT_EQ(d.m_stepCount, 20);
    EXPECT_EQ(d.m_stepCountAuto, 0);
    EXPECT_EQ(d.m_engineValueC, 256);
    EXPECT_EQ(d.m_extraSwitch, 1);
    // 2.0 lies above the limit of 1.0 for stored scales. It stays because only a scale read from
    // the file is held to the range.
    EXPECT_EQ(d.m_swfScale, 2.0); // not held by version 1
    EXPECT_EQ(d.m_engineValueD, 30.0);
    // Bits 20 and 22 both set: bit 20 is cleared.
    EXPECT_FALSE(d.m_defaultStyles.TestBit20());
    EXPECT_TRUE(d.m_defaultStyles.TestBit22());

    // An unknown profile version loads nothing.
    Bytes bad = w.bytes();
    // Only the version word changes. The rest remains a valid profile, so the refusal can come
    // from nothing but the version.
    kalvotest::PutWord(bad, 0, 9);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    }
    // By now d holds loaded values instead of defaults, so a failed load that reset the settings
    // would show up as well.
    const CExportData before(d);
    EXPECT_FALSE(d.LoadProfile(path.c_str()));
    EXPECT_FALSE(CExportDataDiffers(before, d));
    std::filesystem::remove_all(path.parent_path());
}
