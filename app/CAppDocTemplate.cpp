/*
 * Builds a scene document by hand, gives it a page in the main frame's document area and then
 * fills it from a file, from an import or as a blank document. The request stored with
 * SetPendingRequest counts only when OpenDocumentFile gets an empty path, and every exit after the
 * document exists empties the request's path and title. The steps depend on their order: the
 * document joins the manager's list, the page is created around it, a file is read while the page
 * is hidden, and the views get their initial update last.
 */
#include "app/CAppDocTemplate.h"

#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CAppAnimationView.h"
#include "app/CChildFrame.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "platform/MessageBox.h"

#include <wx/aui/auibook.h>
#include <wx/utils.h>

namespace {

constexpr unsigned kFailedToCreateDocId = 61700;
constexpr unsigned kAppTitleId = 0xE000;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

void FailedToCreate() {
    platform::ShowMessageBox(Text(kFailedToCreateDocId).GetString(), Text(kAppTitleId).GetString(),
                             platform::kMessageOk | platform::kMessageIconWarning);
}

wxString Wx(const KTString& text) {
    return wxString::FromUTF8(text.GetString());
}

} // namespace

CAppDocTemplate::CAppDocTemplate(wxDocManager* manager, int resourceId)
    : wxDocTemplate(manager, "Kalvo 3D Scenes", "*.q3d", wxString(), "q3d", "Kalvo 3D Scene", "Kalvo 3D View",
                    wxCLASSINFO(CAppDoc), wxCLASSINFO(CAppAnimationView)),
      m_resourceId(resourceId) {}

// The kind keeps its value. Emptying the path is enough to retire the request, because
// OpenDocumentFile also requires a path that is not empty.
void CAppDocTemplate::ClearPending() {
    m_pendingPath.Empty();
    m_pendingTitle.Empty();
}

CAppDoc* CAppDocTemplate::OpenDocumentFile(const wxString& path, bool makeVisible) {
    CKalvo3DApp* app = GetKalvoApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    // Noted before the new document exists, so that a failed read can go back to it.
    CAppDoc* previous = frame != nullptr ? frame->GetCurrentDocument() : nullptr;
    auto* doc = dynamic_cast<CAppDoc*>(DoCreateDocument());
    if (doc == nullptr) {
        FailedToCreate();
        return nullptr;
    }
    // DoCreateDocument only makes the object. The template link, the manager's list and the
    // command processor, which wxDocTemplate's CreateDocument would set up, are therefore set here
    // one by one.
    doc->SetDocumentTemplate(this);
    if (wxDocManager* manager = GetDocumentManager())
        manager->AddDocument(doc);
    doc->SetCommandProcessor(doc->OnCreateCommandProcessor());
    wxString openPath = path;
    bool handled = false;
    // An explicit path wins over a request. Kinds 2 and 3 move the request's path into openPath
    // and so take the reading branch below; an import or a title-only request leaves openPath
    // empty and takes the new-document branch.
    if (path.empty() && !m_pendingPath.IsEmpty() && m_pendingKind != kPendingNone) {
        handled = true;
        if (m_pendingKind == kPendingImport)
            doc->Import3DS(m_pendingPath);
        else if (m_pendingKind == kPendingOpenUntitled || m_pendingKind == kPendingOpenUntitledOther)
            openPath = Wx(m_pendingPath);
        doc->SetTitle(Wx(m_pendingTitle));
    }
    // A local copy, because the title is set a second time after the branches below have changed
    // the file name.
    const wxString pendingTitle = Wx(m_pendingTitle);
    if (frame != nullptr) {
        frame->SetEditorMode(0, nullptr);
        frame->SetDocumentInTransition(doc);
    }
    CChildFrame* page = nullptr;
    if (frame != nullptr && frame->GetDocumentArea() != nullptr) {
        page = new CChildFrame;
        if (!page->Create(frame->GetDocumentArea(), doc)) {
            // Its views go with the document; the page goes with its last view.
            frame->SetDocumentInTransition(nullptr);
            FailedToCreate();
            ClearPending();
            // A creation that stopped before the first view leaves no view to take the page down,
            // so the page is destroyed directly.
            if (doc->GetViews().empty())
                page->Destroy();
            doc->DeleteAllViews();
            return nullptr;
        }
    }
    // Reached without a frame or without a document area. Past this block both frame and page are
    // non-null, which is why they are used untested.
    if (page == nullptr) {
        if (frame != nullptr)
            frame->SetDocumentInTransition(nullptr);
        FailedToCreate();
        doc->DeleteAllViews();
        ClearPending();
        return nullptr;
    }
    // 6. A file is read before its page joins the document area: one that fails makes no tab.
    frame->SetDocumentInTransition(nullptr);
    if (!openPath.empty()) {
        page->Hide();
        bool opened = false;
        {
            wxBusyCursor wait;
            opened = doc->OnOpenDocument(openPath);
        }
        if (!opened) {
            doc->DeleteAllViews();
            if (previous != nullptr) {
                // Passing through null makes the return a real change of document, even if the
                // frame still holds the same pointer.
                frame->SetCurrentDocument(nullptr);
                frame->SetCurrentDocument(previous);
            }
            ClearPending();
            return nullptr;
        }
        if (handled) {
            // Opened as an untitled document: the next save asks for a name.
            doc->SetFilename(wxString(), false);
            doc->SetDocumentSaved(false);
            doc->SetTitle(pendingTitle);
        } else {
            doc->SetFilename(openPath, true);
        }
        frame->AddDocumentPage(page, doc);
    } else {
        frame->AddDocumentPage(page, doc);
        if (!makeVisible)
            doc->SetDocumentSaved(false);
        if (!doc->OnNewDocument()) {
            doc->DeleteAllViews();
            ClearPending();
            return nullptr;
        }
        // The class library's new document names itself: a handled request keeps its title, and a new
        // document has no file.
        doc->SetFilename(wxString(), false);
        if (handled)
            doc->SetTitle(pendingTitle);
    }
    page->Show();
    // Runs once the content is complete and the page is shown; a slot without a view is skipped.
    for (int i = 0; i < CChildFrame::kViewCount; ++i)
        if (CAppView* view = page->GetView(i))
            view->OnInitialUpdate();
    page->RecalcLayout();
    ClearPending();
    return doc;
}
