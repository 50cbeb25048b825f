#pragma once
// CFileImport: the import file prompt. It opens in the remembered import folder under the title of
// string 164 with the accept button of string 2202, on a '|'-separated filter whose last entry is
// selected unless the caller picks another (counted from 1) before DoModal.

#include "app/Prompts.h"
#include "foundation/KTString.h"

#include <cstdint>

class wxWindow;

// Prompt flags.
inline constexpr unsigned kOfnHideReadOnly = 0x4;
inline constexpr unsigned kOfnFileMustExist = 0x1000;

class CFileImport {
public:
    static constexpr uint32_t kTitleId = 164;
    static constexpr uint32_t kAcceptTextId = 2202;

    // open: a file to read (else to write); defaultExtension without the dot; fileName, filter may be null.
    CFileImport(bool open, const char* defaultExtension, const char* fileName, unsigned flags,
                const char* filter, wxWindow* parent);

    // wxID_OK with a chosen path, wxID_CANCEL otherwise.
    int DoModal();
    // The prompt as it is asked.
    FilePromptRequest BuildRequest() const;
    KTString GetPathName() const { return m_path; }
    // The filter entry, counted from 1 (0: the first).
    void SetFilterIndex(uint32_t index) { m_filterIndex = index; }
    uint32_t GetFilterIndex() const { return m_filterIndex; }
    // A caller's own title in place of string 164.
    void SetTitle(const KTString& title) { m_title = title; }

private:
    bool m_open;
    KTString m_defaultExtension;
    KTString m_fileName;
    unsigned m_flags;
    KTString m_filter;
    wxWindow* m_parent;
    uint32_t m_filterIndex = 0;
    KTString m_title;
    KTString m_path;
};
