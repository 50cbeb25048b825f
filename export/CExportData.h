#pragma once
// CExportData: the export settings record of a scene document: where the last export went, the export
// types of the vector and raster paths, the vector engine's options and default styles, the SVG, SWF
// and XAML options and the video settings of both paths. Stored in the scene file (version 21, every
// version from 1 on is read) and partly exchanged with profile files (KTUserRenderOptions).

#include "foundation/KTObject.h"
#include "foundation/KTString.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTVectorStyles.h"

#include <cstdint>

// The video settings of one output path.
struct KTExportCodecSettings {
    uint32_t aviHandler = 0x20424944; // "DIB " in file order
    int32_t aviQuality = 0;
    int32_t aviFlags = 0;
    int32_t aviKeyFrameEvery = 0;
    int32_t qtSpatialQuality = 512;
    uint32_t qtCodecType = 0x6A706567; // 'jpeg'
    int32_t flvRateControl = 0;        // 0 fixed quantiser, 1 target bit rate
    int32_t flvQuantizer = 5;
    int32_t flvBitRate = 15;
    int32_t flvKeyFrameInterval = 50;

    bool operator==(const KTExportCodecSettings&) const = default;
};

class CExportData : public KTObject {
    KT_DECLARE_SERIAL(CExportData)
public:
    static constexpr uint32_t kVersion = 21;
    // The export type codes.
    enum ExportType : int32_t {
        kTypeAVI = 9,
        kTypeQuickTime = 10,
        kTypeFLV = 11,
        kTypeSWF = 12,
        kTypeKLVT = 13,
        kTypeEPS = 14,
        kTypeIllustratorEPS = 15,
        kTypeSVG = 16,
        kTypeXAML = 17,
    };
    // String resource of the default XAML option text.
    static constexpr uint32_t kXamlTextString = 943;

    // The defaults; the two export types are the application's defaults (SetDefaultExportTypes).
    CExportData();
    CExportData(const CExportData& other);
    // Copies every field except legacyText and edgePreviewValue.
    CExportData& operator=(const CExportData& other);
    ~CExportData() override = default;

    // Stores version 21; loads versions 1 to 21 with their repairs (another version: archive cause 8).
    void Serialize(KTArchive& ar) override;

    // Profile files: false when no path is given or the file cannot be opened (or, saving, written).
    // Loading reads the whole record first and changes nothing unless it reads and holds valid values
    // (modes the styles define, counts 1-8, step 4-20, detail 0-100, finite numbers). Saving replaces
    // the file only once it is complete.
    bool LoadProfile(const char* path);
    bool SaveProfile(const char* path);

    // The export type in effect: the raster type with rasterOutput set, else the vector type.
    int32_t GetExportType() const { return m_rasterOutput ? m_rasterExportType : m_vectorExportType; }

    // The export types new records start with; the application sets them from its preferences.
    static void SetDefaultExportTypes(int32_t vectorType, int32_t rasterType);
    static int32_t GetDefaultVectorExportType();
    static int32_t GetDefaultRasterExportType();

    KTString m_outputFileName;
    KTString m_outputFolder;
    int32_t m_vectorExportType;
    int32_t m_engineFlagBit15 = 0;
    int32_t m_extraSwitch = 1;
    KTColorRGBA m_engineColor{0, 0, 0, 255};
    int32_t m_enginePercent = 100;
    int32_t m_engineFlagBit14 = 0;
    int32_t m_engineValueA = 3;
    int32_t m_engineFlagBit13 = 0;
    int32_t m_engineValueB = 1;
    int32_t m_listChoice = 5;
    int32_t m_frameStep = 1;
    int32_t m_engineFlagBit12 = 1;
    int32_t m_detailLevel = 17;
    int32_t m_stepCount = 10;
    int32_t m_stepCountAuto = 1;
    int32_t m_engineValueC = 0;
    int32_t m_klvtOption = 1;
    KTString m_legacyText; // read from version 8 only; never stored, copied or compared
    int32_t m_engineFlagBit11 = 0;
    double m_engineValueD = 60.0;
    KTVectorStyles m_defaultStyles;
    int32_t m_svgOptionA = 0;
    int32_t m_svgOptionB = 0;
    double m_swfScale = 1.0;
    int32_t m_rasterExportType;
    int32_t m_rasterOutput = 0;
    int32_t m_bitDepth = 32;
    int32_t m_rasterSampleLevel = 3;
    int32_t m_jpegQuality = 80;
    KTExportCodecSettings m_rasterCodecs;
    KTExportCodecSettings m_vectorCodecs;
    int32_t m_edgePreviewValue = 1; // not stored, copied or compared
    int32_t m_xamlChoiceA = 0;
    int32_t m_xamlChoiceB = 1;
    int32_t m_xamlSwitch = 0;
    int32_t m_xamlListIndex = 1;
    KTString m_xamlText;
    int32_t m_xamlOption = 0;

private:
    void CopyFields(const CExportData& other);
    void Load(KTArchive& ar, uint32_t version);
};

// Whether the two records differ in any field the export run compares (defaultStyles is not compared).
bool CExportDataDiffers(const CExportData& a, const CExportData& b);
// Whether any of the four colour bytes differ.
inline bool KTColorRGBADiffers(const KTColorRGBA& a, const KTColorRGBA& b) {
    return !(a == b);
}
