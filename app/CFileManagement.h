#pragma once
// CFileManagement: a plain open or save file dialog over the program's file prompt. The filter is in the
// resource form "Name|*.ext|...|" ("|" separated, a trailing "|" allowed).

#include "foundation/KTString.h"

class wxWindow;

class CFileManagement {
public:
    // The flags' bits the dialog honours: the overwrite prompt of a save dialog is the desktop's own.
    static constexpr long kHideReadOnly = 0x4;
    static constexpr long kOverwritePrompt = 0x2;

    CFileManagement(bool openFlag, const KTString& defaultExtension, const KTString& fileName, long flags,
                    const KTString& filter, wxWindow* parent);

    // wxID_OK with a chosen path, else wxID_CANCEL.
    int DoModal();
    const KTString& GetPathName() const { return m_pathName; }
    // The chosen name without its folder.
    KTString GetFileName() const;

    // The accept button's text; empty: the toolkit's own.
    KTString m_okButtonText;

private:
    bool m_open = true;
    KTString m_defaultExtension;
    KTString m_fileName;
    long m_flags = 0;
    KTString m_filter;
    wxWindow* m_parent = nullptr;
    KTString m_pathName;
};
