/*
 * Asks the user for one file to open or save and keeps the answer for the caller. DoModal builds
 * its request from the object as it stands, so a title or filter entry must be set before that
 * call. The filter entry is counted from 1 here and from 0 in the prompt, and is converted both
 * ways.
 */
#include "app/CFileImport.h"

#include "app/CKalvo3DApp.h"
#include "app/Prompts.h"

#include <wx/defs.h>

#include <algorithm>
#include <string>

CFileImport::CFileImport(bool open, const char* defaultExtension, const char* fileName, unsigned flags,
                         const char* filter, wxWindow* parent)
    : m_open(open), m_defaultExtension(defaultExtension ? defaultExtension : ""),
      m_fileName(fileName ? fileName : ""), m_flags(flags), m_filter(filter ? filter : ""), m_parent(parent) {
    // The last name-and-pattern pair is selected.
    std::string text = m_filter.GetString();
    while (!text.empty() && text.back() == '|')
        text.pop_back();
    m_filter = text.c_str();
    // Names and patterns alternate, so "A|*.a|B|*.b" has three bars and gives (3 + 1) / 2 = 2, the
    // last pair.
    if (!text.empty())
        m_filterIndex = uint32_t((std::count(text.begin(), text.end(), '|') + 1) / 2);
}

FilePromptRequest CFileImport::BuildRequest() const {
    FilePromptRequest request;
    request.kind = m_open ? FilePromptKind::kOpen : FilePromptKind::kSave;
    KTString title = m_title;
    if (title.IsEmpty())
        title.LoadString(kTitleId);
    request.title = title.GetString();
    request.initialFolder = g_ImportFolder.GetString();
    request.fileName = m_fileName.GetString();
    request.filter = m_filter.GetString();
    // 0 and 1 both ask for the first entry.
    request.filterIndex = m_filterIndex > 0 ? int(m_filterIndex) - 1 : 0;
    request.defaultExtension = m_defaultExtension.GetString();
    request.parent = m_parent;
    KTString accept;
    accept.LoadString(kAcceptTextId);
    request.okButtonText = accept.GetString();
    return request;
}

int CFileImport::DoModal() {
    const PromptAnswer answer = PromptForFile(BuildRequest());
    // A cancel returns before any member is written, so the earlier path and filter entry stay.
    if (!answer.ok || answer.paths.empty())
        return wxID_CANCEL;
    m_path = answer.paths.front().c_str();
    m_filterIndex = uint32_t(answer.filterIndex + 1);
    return wxID_OK;
}
