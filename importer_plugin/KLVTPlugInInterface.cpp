/*
 * Connects the host to the KLVT reader: it binds the host's modules, answers file-type queries,
 * checks a chosen file's header and runs the import. BindModules has to succeed first, because
 * ImportFile refuses to start without its modules and Message stays silent without the utils
 * module. ImportFile loads the file into a local KTRenderer, picks the layer table for the file's
 * version and passes the movie to ConvertMovie, then reads the outcome from m_result. The two
 * layer tables are writable file-level data, so instances share them.
 */
#include "importer_plugin/KLVTPlugInInterface.h"

#include "importer_plugin/KTKLVTReader.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cstring>

namespace {

// Message supplies one argument, the short file name, so each of these formats must hold exactly
// one %s.
constexpr const char* kInvalidFile =
    "ERROR: (Kalvo 3D Importer - File: %s)\n\tInvalid KLVT file - Import Aborted.";
constexpr const char* kGenericError =
    "ERROR: (Kalvo 3D Importer - File: %s)\n\tGeneric error occurred during import.";
constexpr const char* kInvalidVersion =
    "ERROR: (Kalvo 3D Importer - File: %s)\n\tInvalid KLVT file version - Import Aborted.";
constexpr const char* kUserCancelled = "CANCEL: (Kalvo 3D Importer - File: %s)\n\tUser cancelled import.";

// Index i here pairs with members[i] in BindModules; reordering one list without the other would
// store a module under the wrong type.
constexpr const char* kModuleNames[8] = {"MFIDialogModule",  "MFIFrameModule", "MFILayerModule",
                                         "MFILibraryModule", "MFIMovieModule", "MFISceneModule",
                                         "MFIShapeModule",   "MFIUtilsModule"};

// The layer tables, depth d at index d - 1: files up to version 9, and version 10.
KLVTLayerSlot g_layersUpTo9[KLVTPlugInInterface::kLayerCount] = {
    {"Colors (Stationary)", nullptr, false, 0},
    {"Outlines (Stationary)", nullptr, false, 0},
    {"Colors (Motion)", nullptr, false, 0},
    {"Outlines (Motion)", nullptr, false, 0},
    {"Shadows", nullptr, false, 0},
    {"Shadows (Motion)", nullptr, false, 0},
    {"Highlights", nullptr, false, 0},
    {"Highlights (Motion)", nullptr, false, 0},
    {"Reflections", nullptr, false, 0},
    {"Reflections (Motion)", nullptr, false, 0},
    {"Colors (Transparent)", nullptr, false, 0},
    {"Outlines (Transparent)", nullptr, false, 0},
};
// The same depth can mean another layer here: depth 3 is "Pens (Stationary)" in version 10 but
// "Colors (Motion)" up to version 9.
KLVTLayerSlot g_layers10[KLVTPlugInInterface::kLayerCount] = {
    {"Colors (Stationary)", nullptr, false, 0},    {"Outlines (Stationary)", nullptr, false, 0},
    {"Pens (Stationary)", nullptr, false, 0},      {"Colors (Motion)", nullptr, false, 0},
    {"Shadows (Motion)", nullptr, false, 0},       {"Highlights (Motion)", nullptr, false, 0},
    {"Reflections (Motion)", nullptr, false, 0},   {"Outlines (Motion)", nullptr, false, 0},
    {"Pens (Motion)", nullptr, false, 0},          {"Colors (Transparent)", nullptr, false, 0},
    {"Outlines (Transparent)", nullptr, false, 0}, {"Pens (Transparent)", nullptr, false, 0},
};

KLVTLayerSlot* Table(uint32_t version) {
    if (version <= 9)
        return g_layersUpTo9;
    return version == 10 ? g_layers10 : nullptr;
}

} // namespace

KLVTPlugInInterface::KLVTPlugInInterface() = default;

const KLVTLayerSlot* KLVTPlugInInterface::LayerTable(uint32_t version) {
    return Table(version);
}

KTString KLVTPlugInInterface::ShortFileName(const char* path) {
    KTString name(path);
    // Paths may mix separators, so the later one wins: in "C:\art\new/cat.klvt" they stand at 6
    // and 10, and the name starts at 11.
    const int slash = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
    if (slash >= 0)
        return name.Mid(slash + 1);
    const int colon = name.ReverseFind(':');
    if (colon >= 0)
        return name.Mid(colon + 1);
    return name;
}

void KLVTPlugInInterface::Message(const char* format) {
    if (!m_utilsModule)
        return;
    KTString text;
    text.Format(format, m_shortFileName.GetString());
    m_utilsModule->Trace(text.GetString());
}

bool KLVTPlugInInterface::BindModules(MFIHost* host) {
    if (!host)
        return false;
    void** members[8] = {
        reinterpret_cast<void**>(&m_dialogModule), reinterpret_cast<void**>(&m_frameModule),
        reinterpret_cast<void**>(&m_layerModule),  reinterpret_cast<void**>(&m_libraryModule),
        reinterpret_cast<void**>(&m_movieModule),  reinterpret_cast<void**>(&m_sceneModule),
        reinterpret_cast<void**>(&m_shapeModule),  reinterpret_cast<void**>(&m_utilsModule),
    };
    for (int i = 0; i < 8; ++i) {
        void* module = nullptr;
        // A failure leaves the modules before it bound and the rest as they were, which is why a
        // caller must heed the result.
        if (host->GetModule(kModuleNames[i], kMFIModuleVersion, &module) != kMFISuccess)
            return false;
        *members[i] = module;
    }
    // Set only once all eight modules are bound; until then the reader drops its error texts.
    KTKLVTReader::s_messageModule = m_utilsModule;
    return true;
}

bool KLVTPlugInInterface::GetFileTypeInfo(uint32_t index, uint8_t* flags, char* pattern, char* name,
                                          uint32_t* codes, uint32_t* codeCount) {
    // codeCount is both input and output: the caller's capacity must be saved before the count is
    // zeroed. With a capacity of 2 no codes are written and the count stays 0, yet the call still
    // succeeds.
    const uint32_t capacity = codeCount ? *codeCount : 0;
    if (codeCount)
        *codeCount = 0;
    if (index != 0)
        return false;
    // The caller's buffers must hold the terminator too: 18 bytes for the name and 7 for the
    // pattern.
    if (name)
        std::strcpy(name, kTypeName);
    if (pattern)
        std::strcpy(pattern, kTypePattern);
    if (flags)
        *flags = 0;
    if (codes && codeCount && capacity >= 3) {
        for (int i = 0; i < 3; ++i)
            codes[i] = kTypeCodes[i];
        *codeCount = 3;
    }
    return true;
}

bool KLVTPlugInInterface::ValidateFile(const MFIFileRecord* file) {
    if (!file)
        return false;
    // Set before the check so that a failure message names this file. Only the header is checked
    // here; a version above 10 passes and is refused in ImportFile.
    m_shortFileName = ShortFileName(file->path);
    KTKLVTReader reader;
    if (file->path && reader.CheckHeader(file->path))
        return true;
    Message(kInvalidFile);
    return false;
}

void KLVTPlugInInterface::SelectVersion(uint32_t version) {
    m_fileVersion = version;
    m_layerTable = Table(version);
    m_layerCount = m_layerTable ? kLayerCount : 0;
}

int KLVTPlugInInterface::ImportFile(const MFIFileRecord* file, uint32_t) {
    // Without every module bound there is nobody to import into.
    if (!m_dialogModule || !m_frameModule || !m_layerModule || !m_movieModule || !m_shapeModule ||
        !m_utilsModule)
        return kFailed;
    KTKLVTReader reader;
    KTRenderer movie;
    MFIMovieInfo info;
    // Preset before the call, so centring stays on if the host leaves this field untouched.
    info.centre = 1;
    if (m_movieModule->GetMovieInfo(&info) != kMFISuccess)
        return kFailed;
    m_timeline = info.timeline;
    m_centre = info.centre != 0;
    m_shortFileName = ShortFileName(file ? file->path : nullptr);
    // Each path from here on reaches EndProgress; an early return added in between would leave the
    // progress open.
    m_dialogModule->BeginProgress(0, 1, 0);

    const char* message = nullptr;
    if (file && file->path && reader.LoadFile(file->path, &movie)) {
        m_fileVersion = reader.GetVersion();
        if (m_fileVersion <= kNewestVersion) {
            SelectVersion(m_fileVersion);
            ConvertMovie(movie);
            // The outcome is taken from m_result rather than ConvertMovie's bool, since only the
            // member tells a cancel from a failure.
            if (m_result == kCancelled)
                message = kUserCancelled;
            else if (m_result == kFailed)
                message = kGenericError;
        } else {
            m_result = kFailed;
            message = kInvalidVersion;
        }
    } else {
        // It passed validation but cannot be loaded now.
        m_result = kFailed;
        message = kInvalidFile;
    }
    m_dialogModule->EndProgress();
    if (message)
        Message(message);
    return m_result;
}
