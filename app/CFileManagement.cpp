/*
 * Turns the stored dialog settings into one file prompt and keeps the chosen path, from which
 * GetFileName cuts the folder. The path changes only when DoModal returns wxID_OK.
 */
#include "app/CFileManagement.h"

#include "app/Prompts.h"

#include <wx/defs.h>

#include <filesystem>
#include <string>

CFileManagement::CFileManagement(bool openFlag, const KTString& defaultExtension, const KTString& fileName,
                                 long flags, const KTString& filter, wxWindow* parent)
    : m_open(openFlag), m_defaultExtension(defaultExtension), m_fileName(fileName), m_flags(flags),
      m_filter(filter), m_parent(parent) {}

int CFileManagement::DoModal() {
    FilePromptRequest request;
    request.kind = m_open ? FilePromptKind::kOpen : FilePromptKind::kSave;
    request.fileName = m_fileName.GetString();
    std::string filter = m_filter.GetString();
    // The trailing bars merely close the resource form; left in, they would add an empty piece
    // after the last pattern.
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    request.filter = filter;
    request.defaultExtension = m_defaultExtension.GetString();
    request.parent = m_parent;
    request.okButtonText = m_okButtonText.GetString();
    const PromptAnswer answer = PromptForFile(request);
    // An empty first path counts as a cancel, so wxID_OK means that there is a path.
    if (!answer.ok || answer.paths.empty() || answer.paths.front().empty())
        return wxID_CANCEL;
    m_pathName = KTString(answer.paths.front().c_str());
    return wxID_OK;
}

KTString CFileManagement::GetFileName() const {
    return KTString(std::filesystem::path(m_pathName.GetString()).filename().string().c_str());
}
