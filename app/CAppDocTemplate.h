#pragma once
// CAppDocTemplate: the template of scene documents (CAppDoc, shown in a CChildFrame page with its
// views). A pending request lets the application open a file as a new untitled document or run an
// import into a new document: it fills the request, then asks for a new document.

#include <wx/docview.h>

#include "foundation/KTString.h"

class CAppDoc;

class CAppDocTemplate : public wxDocTemplate {
public:
    // What a pending request does with its path.
    static constexpr int kPendingNone = 0;
    static constexpr int kPendingImport = 1;
    static constexpr int kPendingOpenUntitled = 2;
    static constexpr int kPendingOpenUntitledOther = 3;
    // Any other kind only names the new document.
    static constexpr int kPendingTitleOnly = 4;

    explicit CAppDocTemplate(wxDocManager* manager, int resourceId = 129);

    // A new document: the file at path opened into it, or the pending request carried out, or a plain
    // new document. Null (after message 61700 where the class library shows it) on failure.
    virtual CAppDoc* OpenDocumentFile(const wxString& path, bool makeVisible = true);

    void SetPendingRequest(const KTString& path, const KTString& title, int kind) {
        m_pendingPath = path;
        m_pendingTitle = title;
        m_pendingKind = kind;
    }
    const KTString& GetPendingPath() const { return m_pendingPath; }
    const KTString& GetPendingTitle() const { return m_pendingTitle; }
    int GetPendingKind() const { return m_pendingKind; }
    int GetResourceId() const { return m_resourceId; }

private:
    void ClearPending();

    int m_resourceId;
    KTString m_pendingPath;
    KTString m_pendingTitle;
    int m_pendingKind = 0;
};
