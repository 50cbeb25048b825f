/*
 * Holds the settings of an export and moves them between memory, document archives and separate
 * profile files. Serialize writes the current layout behind a version word, and Load reads older
 * layouts too, first collecting their fields and then repairing them into the present meaning.
 * Profiles carry a smaller set of rendering settings through KTUserRenderOptions, whose slots
 * SaveProfile and LoadProfile must use alike. New objects start from program-wide default export
 * types, which can be changed at run time.
 */
#include "export/CExportData.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "movie/KTUserRenderOptions.h"
#include "foundation/SafeSaveFile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

KT_IMPLEMENT_SERIAL(CExportData, KTObject, KT_VERSIONABLE_SCHEMA | 21)

namespace {

// The application's preferences start with KLVT for the vector path and SWF for the raster path.
std::atomic<int32_t> g_defaultVectorType{CExportData::kTypeKLVT};
std::atomic<int32_t> g_defaultRasterType{CExportData::kTypeSWF};

// Values of older records that are read, then turned into fields by the repairs.
struct LegacyValues {
    // Values a record's version does not contain stay at zero, and the repairs test the version
    // before using them.
    int32_t fillOn = 0;
    int32_t fillKind = 0; // fill kind (versions 1-4) or fill mode (5-11)
    int32_t edgeOn = 0;
    int32_t edgeMode = 0;
    // Versions up to 8 store this, but only versions up to 6 turn it into the detail level.
    int32_t oldQuality = 0;
    double lineWidth = 0.0;
    int32_t bit20On = 0;
    uint32_t lineColor = 0;
};

// Reads and discards 32-bit words, so that the next read starts at the right field of an old
// record.
void Skip(KTArchive& ar, int words) {
    for (int i = 0; i < words; ++i)
        ar.ReadDWord();
}

void DropString(KTArchive& ar) {
    KTString dropped;
    ar >> dropped;
}

// The order of these words is the file format, so LoadCodecWords has to name the same fields in
// the same order; the FLV pair below follows the same rule.
void StoreCodecWords(KTArchive& ar, const KTExportCodecSettings& c) {
    ar << c.qtSpatialQuality << c.qtCodecType << c.aviHandler << c.aviQuality << c.aviFlags
       << c.aviKeyFrameEvery;
}

void LoadCodecWords(KTArchive& ar, KTExportCodecSettings& c) {
    ar >> c.qtSpatialQuality >> c.qtCodecType >> c.aviHandler >> c.aviQuality >> c.aviFlags >>
        c.aviKeyFrameEvery;
}

void StoreFlvWords(KTArchive& ar, const KTExportCodecSettings& c) {
    ar << c.flvRateControl << c.flvQuantizer << c.flvBitRate << c.flvKeyFrameInterval;
}

void LoadFlvWords(KTArchive& ar, KTExportCodecSettings& c) {
    ar >> c.flvRateControl >> c.flvQuantizer >> c.flvBitRate >> c.flvKeyFrameInterval;
}

uint32_t ColorWord(const KTColorRGBA& c) {
    return c.GetWord();
}

// The legacy detail scale (1-100) mapped onto the present one; values above 100 count as 100, where the
// mapping ends.
int32_t ConvertLegacyDetail(int32_t v) {
    if (v > 100)
        v = 100;
    // The curve rises slowly, then steeply: 1 gives 0, 50 gives (2.3 - ln 5.1) / 0.038 = 17.65 and
    // so 17, and 100 gives 121. At 101 the logarithm's argument would be 0, which is why larger
    // values are cut off first.
    return int32_t(std::trunc((2.3 - std::log(10.0 - (v - 1) / 10.0)) / 0.038));
}

} // namespace

void CExportData::SetDefaultExportTypes(int32_t vectorType, int32_t rasterType) {
    // Affects objects constructed from now on; existing ones keep their types. Each value is
    // atomic by itself, but the two are not changed as one step.
    g_defaultVectorType = vectorType;
    g_defaultRasterType = rasterType;
}

int32_t CExportData::GetDefaultVectorExportType() {
    return g_defaultVectorType;
}

int32_t CExportData::GetDefaultRasterExportType() {
    return g_defaultRasterType;
}

CExportData::CExportData()
    : m_vectorExportType(GetDefaultVectorExportType()), m_rasterExportType(GetDefaultRasterExportType()) {
    // These styles also serve old records: whatever Load does not find in an early version keeps
    // the value set here.
    m_defaultStyles.SetFillBits(0x2);
    m_defaultStyles.SetLineWidth(1.0);
    m_defaultStyles.SetLineColor(KTColorRGBA(0, 0, 0, 255).GetWord());
    m_defaultStyles.SetBit22();
    m_xamlText.LoadString(kXamlTextString);
}

CExportData::CExportData(const CExportData& other) : KTObject() {
    CopyFields(other);
}

CExportData& CExportData::operator=(const CExportData& other) {
    if (this != &other)
        CopyFields(other);
    return *this;
}

// Shared by the copy constructor and the assignment. The list is kept by hand, so a new setting
// must be added here, or copies leave it behind.
void CExportData::CopyFields(const CExportData& o) {
    m_outputFileName = o.m_outputFileName;
    m_outputFolder = o.m_outputFolder;
    m_vectorExportType = o.m_vectorExportType;
    m_engineFlagBit15 = o.m_engineFlagBit15;
    m_extraSwitch = o.m_extraSwitch;
    m_engineColor = o.m_engineColor;
    m_enginePercent = o.m_enginePercent;
    m_engineFlagBit14 = o.m_engineFlagBit14;
    m_engineValueA = o.m_engineValueA;
    m_engineFlagBit13 = o.m_engineFlagBit13;
    m_engineValueB = o.m_engineValueB;
    m_listChoice = o.m_listChoice;
    m_frameStep = o.m_frameStep;
    m_engineFlagBit12 = o.m_engineFlagBit12;
    m_detailLevel = o.m_detailLevel;
    m_stepCount = o.m_stepCount;
    m_stepCountAuto = o.m_stepCountAuto;
    m_engineValueC = o.m_engineValueC;
    m_klvtOption = o.m_klvtOption;
    m_engineFlagBit11 = o.m_engineFlagBit11;
    m_engineValueD = o.m_engineValueD;
    m_defaultStyles = o.m_defaultStyles;
    m_svgOptionA = o.m_svgOptionA;
    m_svgOptionB = o.m_svgOptionB;
    m_swfScale = o.m_swfScale;
    m_rasterExportType = o.m_rasterExportType;
    m_rasterOutput = o.m_rasterOutput;
    m_bitDepth = o.m_bitDepth;
    m_rasterSampleLevel = o.m_rasterSampleLevel;
    m_jpegQuality = o.m_jpegQuality;
    m_rasterCodecs = o.m_rasterCodecs;
    m_vectorCodecs = o.m_vectorCodecs;
    m_xamlChoiceA = o.m_xamlChoiceA;
    m_xamlChoiceB = o.m_xamlChoiceB;
    m_xamlSwitch = o.m_xamlSwitch;
    m_xamlListIndex = o.m_xamlListIndex;
    m_xamlText = o.m_xamlText;
    m_xamlOption = o.m_xamlOption;
}

bool CExportDataDiffers(const CExportData& a, const CExportData& b) {
    // The chain stops at the first difference. Colours and codec blocks are compared through their
    // own functions, the other fields directly.
    return a.m_outputFileName.Compare(b.m_outputFileName) != 0 ||
           a.m_outputFolder.Compare(b.m_outputFolder) != 0 || a.m_xamlText.Compare(b.m_xamlText) != 0 ||
           a.m_vectorExportType != b.m_vectorExportType || a.m_engineFlagBit15 != b.m_engineFlagBit15 ||
           KTColorRGBADiffers(a.m_engineColor, b.m_engineColor) || a.m_enginePercent != b.m_enginePercent ||
           a.m_extraSwitch != b.m_extraSwitch || a.m_engineFlagBit14 != b.m_engineFlagBit14 ||
           a.m_engineValueA != b.m_engineValueA || a.m_engineFlagBit13 != b.m_engineFlagBit13 ||
           a.m_engineValueB != b.m_engineValueB || a.m_listChoice != b.m_listChoice ||
           a.m_detailLevel != b.m_detailLevel || a.m_stepCount != b.m_stepCount ||
           a.m_stepCountAuto != b.m_stepCountAuto || a.m_engineValueC != b.m_engineValueC ||
           a.m_engineFlagBit12 != b.m_engineFlagBit12 || a.m_frameStep != b.m_frameStep ||
           a.m_engineFlagBit11 != b.m_engineFlagBit11 || a.m_engineValueD != b.m_engineValueD ||
           a.m_klvtOption != b.m_klvtOption || a.m_swfScale != b.m_swfScale ||
           a.m_svgOptionA != b.m_svgOptionA || a.m_svgOptionB != b.m_svgOptionB ||
           a.m_rasterExportType != b.m_rasterExportType || a.m_rasterOutput != b.m_rasterOutput ||
           a.m_bitDepth != b.m_bitDepth || a.m_rasterSampleLevel != b.m_rasterSampleLevel ||
           a.m_jpegQuality != b.m_jpegQuality || !(a.m_rasterCodecs == b.m_rasterCodecs) ||
           !(a.m_vectorCodecs == b.m_vectorCodecs) || a.m_xamlChoiceA != b.m_xamlChoiceA ||
           a.m_xamlChoiceB != b.m_xamlChoiceB || a.m_xamlSwitch != b.m_xamlSwitch ||
           a.m_xamlListIndex != b.m_xamlListIndex || a.m_xamlOption != b.m_xamlOption;
}

void CExportData::Serialize(KTArchive& ar) {
    if (!ar.IsStoring()) {
        // The version word comes first in the record and selects the layout that Load reads.
        Load(ar, ar.ReadDWord());
        return;
    }
    // Storing uses the newest layout, whatever version the object was loaded from. The order below
    // must match Load's branch for versions 12 and up, followed by its version-tested reads; a new
    // field goes at the end with a new version number.
    ar << kVersion;
    ar << m_outputFileName << m_outputFolder;
    ar << m_vectorExportType << m_engineFlagBit15 << m_extraSwitch << m_engineFlagBit14 << m_engineValueA
       << m_engineFlagBit13 << m_engineValueB << m_listChoice << m_frameStep << m_engineFlagBit12
       << m_detailLevel << m_stepCount << m_engineFlagBit11;
    ar << m_engineValueD;
    ar << m_svgOptionA << m_svgOptionB << m_rasterExportType << m_rasterOutput << m_bitDepth
       << m_rasterSampleLevel << m_jpegQuality << m_klvtOption;
    m_defaultStyles.Serialize(ar);
    // From here on the order follows the versions that added the fields, so Load can stop early
    // for an older record.
    ar << m_stepCountAuto << m_engineValueC << ColorWord(m_engineColor) << m_enginePercent;
    StoreCodecWords(ar, m_rasterCodecs);
    StoreCodecWords(ar, m_vectorCodecs);
    StoreFlvWords(ar, m_rasterCodecs);
    StoreFlvWords(ar, m_vectorCodecs);
    ar << m_xamlChoiceA << m_xamlChoiceB << m_xamlSwitch << m_xamlListIndex << m_xamlOption;
    ar << m_swfScale;
    ar << m_xamlText;
}

void CExportData::Load(KTArchive& ar, uint32_t version) {
    // Refused before any field is read, so an unknown version leaves the object unchanged.
    if (version < 1 || version > kVersion)
        ThrowArchiveException(KTArchiveException::badSchema);
    LegacyValues old;
    uint32_t word = 0;

    // Each branch reads one family of layouts in exact stream order; a missing or extra read would
    // shift all that follows. Fields a layout lacks keep what the object already held.
    if (version <= 5) {
        ar >> m_outputFileName >> m_outputFolder >> m_vectorExportType;
        Skip(ar, 13);
        DropString(ar);
        ar >> m_engineFlagBit15 >> old.fillOn;
        Skip(ar, 1);
        ar >> m_frameStep;
        Skip(ar, 1);
        ar >> old.edgeOn >> old.fillKind >> m_engineFlagBit12 >> old.oldQuality;
        // Versions 2, 3 and 4 each appended one value, so their tests add up, while the two SVG
        // options came with version 5.
        if (version >= 2)
            ar >> old.edgeMode;
        if (version >= 3)
            ar >> m_listChoice;
        if (version >= 4)
            ar >> old.lineWidth;
        if (version == 5)
            ar >> m_svgOptionA >> m_svgOptionB;
    } else if (version <= 8) {
        ar >> m_outputFileName >> m_outputFolder >> m_vectorExportType >> m_engineFlagBit15 >>
            m_engineFlagBit14 >> old.fillOn;
        Skip(ar, 1);
        ar >> m_frameStep;
        Skip(ar, 1);
        ar >> old.edgeOn >> old.fillKind >> m_engineFlagBit12 >> old.oldQuality >> old.edgeMode >>
            m_listChoice >> old.lineWidth >> m_svgOptionA >> m_svgOptionB;
        // Version 6 ends before this point. Version 7 has a step count and eleven words that are
        // not kept; version 8 has its own fields in their place.
        if (version == 7) {
            ar >> m_stepCount;
            Skip(ar, 11);
        } else if (version == 8) {
            ar >> m_stepCount >> m_legacyText >> old.bit20On >> old.lineColor >> m_engineFlagBit11 >>
                m_engineValueD;
        }
    } else if (version <= 11) {
        ar >> m_outputFileName >> m_outputFolder >> m_vectorExportType >> m_engineFlagBit15 >>
            m_extraSwitch >> m_engineFlagBit14 >> m_engineValueA >> m_engineFlagBit13 >> m_engineValueB >>
            m_listChoice >> old.fillOn >> m_frameStep >> old.edgeOn >> old.edgeMode >> old.fillKind >>
            m_engineFlagBit12 >> m_detailLevel >> m_stepCount;
        ar >> old.lineWidth;
        ar >> old.bit20On >> old.lineColor >> m_engineFlagBit11;
        ar >> m_engineValueD;
        ar >> m_svgOptionA >> m_svgOptionB;
        // Version 10 appended the raster settings and version 11 one more option, so a version 9
        // record ends before both.
        if (version >= 10)
            ar >> m_rasterExportType >> m_rasterOutput >> m_bitDepth >> m_rasterSampleLevel >> m_jpegQuality;
        if (version == 11)
            ar >> m_klvtOption;
    } else {
        ar >> m_outputFileName >> m_outputFolder;
        ar >> m_vectorExportType >> m_engineFlagBit15 >> m_extraSwitch >> m_engineFlagBit14 >>
            m_engineValueA >> m_engineFlagBit13 >> m_engineValueB >> m_listChoice >> m_frameStep >>
            m_engineFlagBit12 >> m_detailLevel >> m_stepCount >> m_engineFlagBit11;
        ar >> m_engineValueD;
        ar >> m_svgOptionA >> m_svgOptionB >> m_rasterExportType >> m_rasterOutput >> m_bitDepth >>
            m_rasterSampleLevel >> m_jpegQuality >> m_klvtOption;
        // From version 12 on the styles store themselves, so the fill and edge repairs below stop
        // at version 11.
        m_defaultStyles.Serialize(ar);
    }

    // Step count: 0 means automatic in the versions that store the count without the switch.
    if (version >= 7) {
        // A count of 0 becomes 10 with the switch on, while a count of 12 stays 12 with it off.
        // Versions below 7 store no count and are left alone. This has to come before the next
        // read, which replaces the derived switch with the stored one from version 13 on.
        m_stepCountAuto = 0;
        if (m_stepCount == 0) {
            m_stepCount = 10;
            m_stepCountAuto = 1;
        }
    }
    if (version >= 13)
        ar >> m_stepCountAuto >> m_engineValueC; // the stored engine value is kept
    if (version >= 14) {
        // The colour is stored as one packed word, so it is read into a plain integer and then
        // converted.
        ar >> word >> m_enginePercent;
        m_engineColor = KTColorRGBA(word);
    }
    if (version >= 15) {
        // Raster before vector, as in Serialize; both blocks have the same shape, so swapping them
        // would go unnoticed by the reader.
        LoadCodecWords(ar, m_rasterCodecs);
        LoadCodecWords(ar, m_vectorCodecs);
    }
    if (version >= 16) {
        LoadFlvWords(ar, m_rasterCodecs);
        LoadFlvWords(ar, m_vectorCodecs);
    }
    // Version 18 adds nothing to the stream here, so its records are read like those of version
    // 17.
    if (version >= 17)
        ar >> m_xamlChoiceA >> m_xamlChoiceB >> m_xamlSwitch >> m_xamlListIndex;
    if (version >= 19)
        ar >> m_xamlOption;
    if (version >= 20)
        ar >> m_swfScale;
    if (version >= 21)
        ar >> m_xamlText;

    // Repairs.
    if (version <= 6) {
        // Wraps as a 32-bit product: a hostile value is no undefined overflow.
        m_detailLevel = int32_t(uint32_t(old.oldQuality) * 10u);
        // The old detail scale starts at 1. An old quality of 5 becomes 50 here and 17 in the
        // conversion below; a quality of 0 becomes 1 and then 0.
        if (m_detailLevel == 0)
            m_detailLevel = 1;
    }
    // Runs after the step above, because that one yields a value on the old 1-100 scale.
    if (version <= 11)
        m_detailLevel = ConvertLegacyDetail(m_detailLevel);
    // Must come before the shift by 3 further down. A version 9 type 10 stays 10 here and becomes
    // 13 there; in the reverse order it would reach 13 first and then wrongly be raised to 14.
    // Type 13 becomes 14 and then 17.
    if (version <= 9 && m_vectorExportType > 12)
        ++m_vectorExportType;
    if (version <= 4) {
        if (old.fillOn != 0) {
            // Maps the old kind to the bit number of the present fill flags: kind 0 sets bit 6
            // (0x40), kind 2 sets bit 5 (0x20). A kind outside 0 to 3 leaves the fill as it was.
            static constexpr int kFillBitOfKind[4] = {6, 0, 5, 1};
            if (old.fillKind >= 0 && old.fillKind <= 3)
                m_defaultStyles.SetFillBits(1u << kFillBitOfKind[old.fillKind]);
        } else {
            m_defaultStyles.SetFillMode(-1);
        }
        // Version 1 knows edges only as on or off, so bit 12 stands for "on". Versions 2 to 4 also
        // store a mode, which replaces it just below, but not when edges were switched off.
        if (old.edgeOn != 0)
            m_defaultStyles.SetEdgeBits(1u << 12);
        else
            m_defaultStyles.SetEdgeMode(-1);
        if (version >= 2 && m_defaultStyles.HasEdges())
            m_defaultStyles.SetEdgeMode(old.edgeMode);
    } else if (version <= 11) {
        // These versions store a mode beside the on switch; -1 is the mode for "none", so a
        // switched-off fill or edge loses its stored mode.
        m_defaultStyles.SetFillMode(old.fillOn != 0 ? old.fillKind : -1);
        m_defaultStyles.SetEdgeMode(old.edgeOn != 0 ? old.edgeMode : -1);
    }
    if (version >= 4 && version <= 11)
        m_defaultStyles.SetLineWidth(old.lineWidth);
    // Only versions 8 to 11 read the line colour and this switch; for older ones the zeros in
    // LegacyValues must not overwrite the defaults.
    if (version >= 8 && version <= 11) {
        m_defaultStyles.SetLineColor(old.lineColor);
        if (old.bit20On != 0)
            m_defaultStyles.SetBit20();
        else
            m_defaultStyles.ClearBit20();
    }
    // Option bits 20 and 22 never stay together.
    if (m_defaultStyles.TestBit22() && m_defaultStyles.TestBit20())
        m_defaultStyles.ClearBit20();
    // Types above 8 moved up by three with version 15, so an old type 9 becomes 12.
    if (version <= 14) {
        if (m_vectorExportType > 8)
            m_vectorExportType += 3;
        // Only a stored raster type has the old numbering.
        if (version >= 10 && m_rasterExportType > 8)
            m_rasterExportType += 3;
    }
}

// Copies the rendering settings into a profile record and writes it; file names, export types,
// raster output, codecs and XAML settings are not part of it. The object itself is not changed.
// Returns false for a null or empty path and when opening or writing fails.
bool CExportData::SaveProfile(const char* path) {
    if (!path || !*path)
        return false;
    KTUserRenderOptions o;
    o.m_setting1 = m_engineFlagBit12;
    o.m_setting2 = m_detailLevel;
    o.m_fillMode = m_defaultStyles.GetFillMode();
    o.m_option21 = m_defaultStyles.TestBit21();
    o.m_option20 = m_defaultStyles.TestBit20();
    o.m_lineColor = int32_t(m_defaultStyles.GetLineColor());
    o.m_option22 = m_defaultStyles.TestBit22();
    o.m_edgeMode = m_defaultStyles.GetEdgeMode();
    o.m_lineWidth = m_defaultStyles.GetLineWidth();
    o.m_factor = m_defaultStyles.GetFactor();
    o.m_amount = m_defaultStyles.GetAmount();
    o.m_choice = m_defaultStyles.GetChoice();
    // This slot, m_version1Flag and the first of m_settings21to23 are written as 0 and not used by
    // LoadProfile.
    o.m_qualityPreset = 0;
    o.m_settings14to19[0] = m_engineFlagBit11;
    // The slot is an integer, so it carries the bits of the float and not a rounded number: 1.0 is
    // stored as 1065353216. LoadProfile reverses this with the same cast; digits beyond float
    // precision are lost.
    o.m_settings14to19[1] = std::bit_cast<int32_t>(float(m_engineValueD));
    o.m_settings14to19[2] = m_engineFlagBit13;
    o.m_settings14to19[3] = m_engineValueB;
    o.m_settings14to19[4] = m_engineFlagBit15;
    o.m_settings14to19[5] = int32_t(ColorWord(m_engineColor));
    o.m_setting20 = double(m_enginePercent);
    o.m_settings21to23[0] = 0;
    o.m_settings21to23[1] = m_engineFlagBit14;
    o.m_settings21to23[2] = m_engineValueA;
    o.m_version1Flag = 0;
    o.m_setting25 = m_extraSwitch;
    o.m_setting26 = m_stepCount;
    o.m_setting27 = m_stepCountAuto;
    o.m_setting28 = m_engineValueC;
    // The cast cuts off the fraction: 1.0 is stored as 1 and 0.5 as 0, which LoadProfile takes as
    // "no scale given".
    o.m_setting29 = int32_t(m_swfScale);

    SafeSaveFile file;
    if (!file.Open(path, KTFile::modeWrite | KTFile::typeBinary))
        return false;
    try {
        // With bNoFlushOnDelete the archive is flushed by hand, so a write error is thrown inside
        // the try block. The file is already closed when the archive goes out of scope, so
        // flushing there would come too late.
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete, 4096);
        o.Serialize(ar);
        ar.Flush();
        file.Close();
    } catch (KTException* e) {
        // The exception is thrown by pointer, so the handler has to free it. Abort replaces Close
        // on this path, also when Flush or Close itself failed.
        e->Delete();
        file.Abort();
        return false;
    }
    return true;
}

namespace {

// Both limits are included.
bool InRange(int32_t v, int32_t lower, int32_t upper) {
    return v >= lower && v <= upper;
}

// Whether every value of a read profile is one the settings can hold.
bool IsValidProfile(const KTUserRenderOptions& o) {
    // The same slot and cast as in SaveProfile, checked as a float because arbitrary integer bits
    // can form a NaN or an infinity.
    const float edgeAngle = std::bit_cast<float>(o.m_settings14to19[1]);
    // -1 is allowed as the "none" mode for fill and edges. The two values limited to 1-8 go to
    // m_engineValueB and m_engineValueA, and the one limited to 4-20 is the step count.
    return InRange(o.m_fillMode, -1, 11) && InRange(o.m_edgeMode, -1, 7) && InRange(o.m_setting2, 0, 100) &&
           InRange(o.m_settings14to19[3], 1, 8) && InRange(o.m_settings21to23[2], 1, 8) &&
           InRange(o.m_setting26, 4, 20) && std::isfinite(o.m_lineWidth) && std::isfinite(o.m_factor) &&
           std::isfinite(o.m_amount) && std::isfinite(edgeAngle) &&
           // the fill amount becomes an integer
           std::isfinite(o.m_setting20) && std::fabs(o.m_setting20) < 2147483647.0;
}

} // namespace

// Reads into a temporary record and checks it before assigning anything, so a false result leaves
// the settings as they were.
bool CExportData::LoadProfile(const char* path) {
    if (!path || !*path)
        return false;
    KTFile file;
    if (!file.Open(path, KTFile::modeRead | KTFile::typeBinary))
        return false;
    KTUserRenderOptions o;
    try {
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, 4096);
        o.Serialize(ar);
    } catch (KTException* e) {
        e->Delete();
        return false;
    }
    file.Close();
    if (!IsValidProfile(o))
        return false;

    m_defaultStyles.SetFillMode(o.m_fillMode);
    m_defaultStyles.SetLineColor(uint32_t(o.m_lineColor));
    m_defaultStyles.SetEdgeMode(o.m_edgeMode);
    m_defaultStyles.SetLineWidth(o.m_lineWidth);
    m_defaultStyles.SetFactor(o.m_factor);
    m_defaultStyles.SetAmount(o.m_amount);
    m_defaultStyles.SetChoice(o.m_choice);
    // Each bit is set or cleared explicitly, because the object may hold other values from before
    // the profile was read.
    o.m_option21 ? m_defaultStyles.SetBit21() : m_defaultStyles.ClearBit21();
    o.m_option20 ? m_defaultStyles.SetBit20() : m_defaultStyles.ClearBit20();
    o.m_option22 ? m_defaultStyles.SetBit22() : m_defaultStyles.ClearBit22();
    // Keeps Load's rule for profiles too: when both bits are set, bit 22 wins.
    if (m_defaultStyles.TestBit22() && m_defaultStyles.TestBit20())
        m_defaultStyles.ClearBit20();
    m_engineFlagBit12 = o.m_setting1;
    m_detailLevel = o.m_setting2;
    m_engineFlagBit11 = o.m_settings14to19[0];
    m_engineValueD = std::bit_cast<float>(o.m_settings14to19[1]);
    m_engineFlagBit13 = o.m_settings14to19[2];
    m_engineValueB = o.m_settings14to19[3];
    m_engineFlagBit15 = o.m_settings14to19[4];
    m_engineColor = KTColorRGBA(uint32_t(o.m_settings14to19[5]));
    // The value is cut to a whole number; IsValidProfile has already limited its size so that it
    // fits 32 bits.
    m_enginePercent = int32_t(o.m_setting20);
    m_engineFlagBit14 = o.m_settings21to23[1];
    m_engineValueA = o.m_settings21to23[2];
    m_extraSwitch = o.m_setting25;
    m_stepCount = o.m_setting26;
    m_stepCountAuto = o.m_setting27;
    m_engineValueC = o.m_setting28;
    // The scale is stored as an integer: every scale below 1 was saved as 0, which keeps the settings'
    // scale; other values are held to the page's range.
    if (o.m_version >= 4 && o.m_setting29 != 0)
        m_swfScale = std::clamp(double(o.m_setting29), 0.001, 1.0);
    return true;
}
