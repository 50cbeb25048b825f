#pragma once
// KLVTPlugInInterface: the importer plug-in's interface object. It binds the host's modules, describes
// the KLVT file type, validates chosen files and imports them: the file is read whole into an in-memory
// vector movie (KTKLVTReader), which is then rebuilt in the host's current timeline as one layer per
// display depth used, one key-frame span per placement of a shape, lasting until its removal, and one
// host shape per style group of the shape, under the host's progress dialog.
//
// The host calls it on one thread, one operation at a time.

#include "foundation/KTString.h"
#include "importer_plugin/MFIPlugInInterface.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class KTFillStyle;
class KTFillStyleColor;
class KTFillStyleGradient;
class KTLineStyle;
class KTRenderDefinition;
class KTRenderFrame;
class KTRenderPlaceObject;
class KTRenderShapeDef;
class KTRenderer;

// One display depth's host layer.
struct KLVTLayerSlot {
    const char* name;
    MFILayer layer;
    bool used;
    int32_t spanEnd; // the frame after the last key-frame span made in this import
};

class KLVTPlugInInterface final : public MFIPlugInInterface {
public:
    enum ImportResult : int { kImported = 0, kCancelled = 1, kFailed = 2 };

    static constexpr int kLayerCount = 12;
    static constexpr uint16_t kNewestVersion = 10;
    // Returned with the file type, in this order.
    static constexpr uint32_t kTypeCodes[3] = {0x10000002, 0x10000001, 0x10000003};
    static constexpr const char* kTypeName = "Kalvo 3D Importer";
    static constexpr const char* kTypePattern = "*.klvt";

    KLVTPlugInInterface();
    KLVTPlugInInterface(const KLVTPlugInInterface&) = delete;
    KLVTPlugInInterface& operator=(const KLVTPlugInInterface&) = delete;
    ~KLVTPlugInInterface() = default;

    bool BindModules(MFIHost* host) override;
    bool GetFileTypeInfo(uint32_t index, uint8_t* flags, char* pattern, char* name, uint32_t* codes,
                         uint32_t* codeCount) override;
    bool ValidateFile(const MFIFileRecord* file) override;
    int ImportFile(const MFIFileRecord* file, uint32_t reserved) override;

    // The layer names of a file version's table (depth d at index d - 1); null above the newest.
    static const KLVTLayerSlot* LayerTable(uint32_t version);
    // What follows the path's last "\" or "/", else its last ":", else the whole path.
    static KTString ShortFileName(const char* path);

    // Conversion of a loaded movie into the host's timeline; the result is in GetImportResult. The
    // layer table is the one of the file version given.
    bool ConvertMovie(KTRenderer& movie);
    void SelectVersion(uint32_t version);
    void SetTimeline(uint32_t timeline, bool centre) { m_timeline = timeline, m_centre = centre; }
    int GetImportResult() const { return m_result; }
    const KTString& GetShortFileName() const { return m_shortFileName; }
    int32_t GetFrameCount() const { return m_frameCount; }

private:
    void MarkUsedLayers(KTRenderer& movie);
    bool CreateLayer(KLVTLayerSlot& slot);
    bool ConvertFrames(KTRenderer& movie);
    bool ConvertFrame(int32_t index, KTRenderFrame& frame, KTRenderer& movie);
    int32_t FindSpanEnd(int32_t start, KTRenderer& movie, const KTRenderPlaceObject& place);
    bool ConvertDefinition(KTRenderer& movie, KTRenderDefinition& definition,
                           const KTRenderPlaceObject& place, int32_t start, int32_t end);
    bool ConvertShape(KTRenderer& movie, KTRenderShapeDef& shape, const KTRenderPlaceObject& place,
                      int32_t start, int32_t end);
    // The host frame of a placement's key-frame span, made or split as needed; false on a host failure.
    bool MakeSpan(KLVTLayerSlot& slot, int32_t start, int32_t end, MFIFrame& frame);
    // One host fill per style, null where the style is neither solid nor a gradient.
    std::vector<MFIFill*> MakeFills(const std::vector<const KTFillStyle*>& styles);
    MFIFill* MakeSolidFill(const KTFillStyleColor& style);
    MFIFill* MakeGradientFill(const KTFillStyleGradient& style);
    std::vector<MFIStroke*> MakeStrokes(const std::vector<const KTLineStyle*>& styles);
    void ReleaseFills(std::vector<MFIFill*>& fills);
    void ReleaseStrokes(std::vector<MFIStroke*>& strokes);
    void Message(const char* format);

    MFIDialogModule* m_dialogModule = nullptr;
    KTString m_shortFileName;
    MFIFrameModule* m_frameModule = nullptr;
    int32_t m_frameCount = 0;
    bool m_centre = false;
    MFILayerModule* m_layerModule = nullptr;
    MFILibraryModule* m_libraryModule = nullptr;
    MFIMovieModule* m_movieModule = nullptr;
    uint32_t m_timeline = 0;
    MFISceneModule* m_sceneModule = nullptr;
    MFIShapeModule* m_shapeModule = nullptr;
    MFIUtilsModule* m_utilsModule = nullptr;
    KLVTLayerSlot* m_layerTable = nullptr;
    uint32_t m_fileVersion = 0;
    int32_t m_layerCount = 0;
    int m_result = kImported;
    // Non-shape definitions already met at a placement in this conversion.
    std::unordered_set<const KTRenderDefinition*> m_handled;
};
