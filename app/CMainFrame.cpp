#include "app/CMainFrame.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CProgressTextWindow.h"
#include "app/CommandIds.h"
#include "platform/Event.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

bool CMainFrame::LoadFrame(int resourceId) {
    CKalvo3DApp* app = GetKalvoApp();
    auto log = [app](const char* text) {
        if (app != nullptr)
            app->LogStartupStep(text);
    };
    log("   Creating main frame window.");
    if (!wxFrame::Create(nullptr, wxID_ANY, LoadStringText(57344), wxDefaultPosition, wxSize(1024, 768),
                         wxDEFAULT_FRAME_STYLE))
        return false;
    if (wxMenuBar* menu = LoadMenuBarResource(resourceId))
        SetMenuBar(menu);
    m_accelerators = LoadAcceleratorResource(resourceId);
    if (!m_accelerators.empty())
        SetAcceleratorTable(wxAcceleratorTable(int(m_accelerators.size()), m_accelerators.data()));
    const wxImage icon = LoadPngImage(resourceId);
    if (icon.IsOk()) {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(wxBitmap(icon));
        SetIcon(frameIcon);
    }
    log("   Finished creating main frame window.");
    log("   Creating standard toolbars.");
    m_statusBar = CreateStatusBar(1);
    if (m_statusBar == nullptr)
        return false;
    // The progress display, shown over the status bar while a long operation runs.
    m_progress = new CProgressTextWindow;
    if (!m_progress->Create(m_statusBar, wxID_ANY, wxPoint(0, 0),
                            wxSize(214, m_statusBar->GetClientSize().y)))
        return false;
    m_progress->Hide();
    m_progress->SetRange(0, 100);
    // The area below the bars: the document area to come; it takes the keyboard focus meanwhile.
    m_clientArea =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxTAB_TRAVERSAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_clientArea, 1, wxEXPAND);
    SetSizer(sizer);
    log("   Finished creating standard toolbars.");
    log("      Setting standard toolbar locations.");
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    return true;
}

bool CMainFrame::TranslateAccelerator(const wxKeyEvent& event) {
    int flags = 0;
    if (event.ControlDown())
        flags |= wxACCEL_CTRL;
    if (event.AltDown())
        flags |= wxACCEL_ALT;
    if (event.ShiftDown())
        flags |= wxACCEL_SHIFT;
    int key = event.GetKeyCode();
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    for (const wxAcceleratorEntry& entry : m_accelerators) {
        int entryKey = entry.GetKeyCode();
        if (entryKey >= 'a' && entryKey <= 'z')
            entryKey -= 'a' - 'A';
        if (entryKey != key || (entry.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT)) != flags)
            continue;
        wxUpdateUIEvent update(entry.GetCommand());
        update.SetEventObject(this);
        if (ProcessWindowEvent(update) && update.GetSetEnabled() && !update.GetEnabled())
            return false;
        wxCommandEvent command(wxEVT_MENU, entry.GetCommand());
        command.SetEventObject(this);
        return ProcessWindowEvent(command);
    }
    return false;
}

void CMainFrame::SetCurrentDocument(CAppDoc* document) {
    const bool changed = document != m_currentDocument;
    m_currentDocument = document;
    // The current document is the one the undo manager and the bars work on.
    if (changed && document != nullptr)
        document->BindToUndoManager();
}

int CMainFrame::EnableUserInterface(int enable) {
    if (!enable) {
        if (m_heldDocument == nullptr && m_currentDocument != nullptr) {
            m_heldDocument = m_currentDocument;
            m_heldDocument->SetActive(false);
        }
    } else if (m_heldDocument != nullptr) {
        CAppDoc* held = m_heldDocument;
        m_heldDocument = nullptr;
        held->SetActive(true);
    }
    return 1;
}

bool CMainFrame::OnKeyStateDown(int, long) {
    return false;
}

bool CMainFrame::OnKeyStateUp(int, long) {
    return false;
}

void CMainFrame::ShowInWebAssistant(int) {}

wxStatusBar* CMainFrame::GetMessageBar() const {
    return m_statusBar;
}

wxWindow* CMainFrame::GetProgressWindow() const {
    return m_progress;
}

// Calls made on other threads run on the interface thread; texts and positions are posted by value.
void CMainFrame::ShowProgress(bool withCancel, int* cancelled, platform::Event* cancelEvent) {
    if (!wxThread::IsMain()) {
        CallAfter(
            [this, withCancel, cancelled, cancelEvent] { ShowProgress(withCancel, cancelled, cancelEvent); });
        return;
    }
    if (m_progress == nullptr || m_progress->IsShown())
        return;
    m_statusBar->SetStatusText(wxString());
    m_progress->SetSize(0, 0, m_progress->GetSize().x, m_statusBar->GetClientSize().y);
    m_progress->Show();
    m_progress->ShowBar();
    m_progress->SetDetailText("");
    if (withCancel)
        m_progress->SetCancelTarget(cancelled, cancelEvent);
    else
        m_progress->ClearCancelTarget();
    m_progress->Refresh();
    m_progress->Update();
}

void CMainFrame::HideProgress() {
    if (!wxThread::IsMain()) {
        CallAfter([this] { HideProgress(); });
        return;
    }
    if (m_progress == nullptr || !m_progress->IsShown())
        return;
    m_progress->HideBar();
    m_progress->Hide();
    m_statusBar->Refresh();
}

void CMainFrame::SetProgressRange(int low, int high) {
    if (!wxThread::IsMain()) {
        CallAfter([this, low, high] { SetProgressRange(low, high); });
        return;
    }
    if (m_progress != nullptr)
        m_progress->SetRange(low, high);
}

void CMainFrame::SetProgressPos(int position) {
    if (m_progress == nullptr)
        return;
    if (wxThread::IsMain())
        m_progress->SetPosition(position);
    else
        m_progress->PostPosition(position);
}

void CMainFrame::SetProgressText(const char* text) {
    if (m_progress == nullptr)
        return;
    if (wxThread::IsMain())
        m_progress->SetCaption(text);
    else
        m_progress->PostCaption(text);
}

void CMainFrame::SetProgressSubText(const char* text) {
    if (m_progress == nullptr)
        return;
    if (wxThread::IsMain())
        m_progress->SetDetailText(text);
    else
        m_progress->PostDetailText(text);
}

void CMainFrame::ShowProgressCancel() {
    if (m_progress != nullptr && m_progress->GetCancelButton() != nullptr)
        m_progress->GetCancelButton()->Show();
}

void CMainFrame::HideProgressCancel() {
    if (m_progress != nullptr && m_progress->GetCancelButton() != nullptr)
        m_progress->GetCancelButton()->Hide();
}

bool CMainFrame::IsProgressVisible() const {
    return m_statusBar != nullptr && m_statusBar->IsShown() && m_progress != nullptr && m_progress->IsShown();
}

void CMainFrame::PumpEvents() {
    if (!wxThread::IsMain())
        return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    wxEventLoopGuarantor guarantor;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    event.Skip();
}
