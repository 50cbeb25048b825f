/*
 * Asks where an export goes and writes the answer into its own copy of the settings. The
 * constructor derives the filter, extension, title and starting name from the export type; DoModal
 * runs the prompt with them and hands the chosen path to OnFileNameOK. That step completes the
 * extension, splits the path and updates the shared export folder. The caller's record stays as it
 * was, so the result is read from the copy.
 */
#include "app/CFileExportVector.h"

#include "app/CKalvo3DApp.h"
#include "foundation/KTString.h"

#include <wx/defs.h>

#include <cctype>

namespace {

std::string Resource(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// The filter string of each type from 4 on; SVG has its own rule.
constexpr unsigned kFilterIds[] = {278, 270, 272, 274, 276, 282, 284, 286, 260, 280, 262, 264, 268, 269};
constexpr unsigned kCompressedSvgFilterId = 266;
constexpr unsigned kPlainSvgFilterId = 268;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The position after the last folder separator of a chosen path ("/" or "\"), 0 without one.
size_t NameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

// m_fileName is built from m_defaultExtension, so it must stay declared after it.
CFileExportVector::CFileExportVector(const CExportData& settings, bool singleType, wxWindow* parent)
    : m_settings(settings), m_filterText(FilterFor(settings)), m_defaultExtension(ExtensionFor(settings)),
      m_titleText(TitleFor(settings)), m_singleType(singleType),
      m_fileName(InitialName(settings.m_outputFileName.GetString(), m_defaultExtension)), m_parent(parent) {}

std::string CFileExportVector::FilterFor(const CExportData& settings) {
    const int32_t type = settings.GetExportType();
    if (type == CExportData::kTypeSVG)
        return Resource(settings.m_svgOptionA != 0 ? kCompressedSvgFilterId : kPlainSvgFilterId);
    if (type < 4 || type > CExportData::kTypeXAML)
        return std::string();
    // Type 4 takes entry 0. The range test above has to match the table, whose 14 entries cover
    // types 4 to 17.
    return Resource(kFilterIds[type - 4]);
}

std::string CFileExportVector::ExtensionFor(const CExportData& settings) {
    const int32_t type = settings.GetExportType();
    if (type == CExportData::kTypeSVG && settings.m_svgOptionA == 0)
        return Resource(kPlainSvgExtensionId);
    if (type == CExportData::kTypeEPS)
        return Resource(kEpsExtensionId);
    // Types count up from the first id, so type 4 reads string 454; compressed SVG comes this way
    // too.
    return Resource(kFirstExtensionId + unsigned(type));
}

std::string CFileExportVector::TitleFor(const CExportData& settings) {
    return Resource(settings.m_rasterOutput != 0 ? kRasterTitleId : kVectorTitleId);
}

std::string CFileExportVector::InitialName(const std::string& stored, const std::string& extension) {
    const size_t dot = stored.find_last_of('.');
    if (dot == std::string::npos)
        return stored + "." + extension;
    // Just the stored extension is lowered, so the resource text has to be lower case to match.
    // With png, Scene.PNG stays, scene.bmp becomes scene.png and my.scene becomes my.png.
    if (Lower(stored.substr(dot + 1)) != extension)
        return stored.substr(0, dot + 1) + extension;
    return stored;
}

FilePromptRequest CFileExportVector::BuildRequest() const {
    FilePromptRequest request;
    request.kind = FilePromptKind::kSave;
    request.title = m_titleText;
    request.initialFolder = m_settings.m_outputFolder.GetString();
    request.fileName = m_fileName;
    request.filter = m_filterText;
    request.filterIndex = 0;
    request.defaultExtension = m_defaultExtension;
    request.parent = m_parent;
    // The callback holds a pointer to this object, so the request must not outlive it.
    request.onFilterChange = [this](int, const std::string& typedName) { return OnTypeChange(typedName); };
    return request;
}

std::string CFileExportVector::OnTypeChange(const std::string& typedName) const {
    const size_t dot = typedName.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    return typedName.substr(0, dot + 1) + ExtensionFor(m_settings);
}

int CFileExportVector::DoModal() {
    const PromptAnswer answer = PromptForFile(BuildRequest());
    // A cancelled prompt leaves the settings and g_ExportFolder untouched.
    if (!answer.ok || answer.paths.empty() || answer.paths.front().empty())
        return wxID_CANCEL;
    OnFileNameOK(answer.paths.front());
    return wxID_OK;
}

void CFileExportVector::OnFileNameOK(const std::string& chosen) {
    std::string path = chosen;
    const std::string extension = ExtensionFor(m_settings);
    // The search starts at the name, so a dot in a folder does not count: /out.v2/scene becomes
    // /out.v2/scene.png under png. A name with another extension keeps it.
    if (path.find('.', NameStart(path)) == std::string::npos)
        path += "." + extension;
    m_pathName = path;
    if (const size_t slash = path.find_last_of("/\\"); slash != std::string::npos) {
        m_settings.m_outputFolder = path.substr(0, slash).c_str();
        m_settings.m_outputFileName = path.substr(slash + 1).c_str();
    } else if (const size_t colon = path.find_last_of(':'); colon != std::string::npos) {
        // The colon stays with the folder, whereas a slash is dropped: C:scene.png gives C: and
        // scene.png.
        m_settings.m_outputFolder = path.substr(0, colon + 1).c_str();
        m_settings.m_outputFileName = path.substr(colon + 1).c_str();
    }
    // The name is still empty when the path had no separator and none was stored: scene.bmp under
    // png is then stored as scene.png.
    if (m_settings.m_outputFileName.GetLength() == 0) {
        const std::string file = path.substr(NameStart(path));
        const std::string name = file.substr(0, file.find_last_of('.'));
        m_settings.m_outputFileName = (name + "." + extension).c_str();
    }
    g_ExportFolder = m_settings.m_outputFolder;
}
