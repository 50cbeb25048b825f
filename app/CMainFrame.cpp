#include "app/CMainFrame.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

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
    m_currentDocument = document;
}

int CMainFrame::EnableUserInterface(int) {
    return 0;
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
    return nullptr;
}

void CMainFrame::ShowProgress(bool, int*, platform::Event*) {}
void CMainFrame::HideProgress() {}
void CMainFrame::SetProgressRange(int, int) {}
void CMainFrame::SetProgressPos(int) {}
void CMainFrame::SetProgressText(const char*) {}
void CMainFrame::SetProgressSubText(const char*) {}
void CMainFrame::ShowProgressCancel() {}
void CMainFrame::HideProgressCancel() {}

void CMainFrame::OnClose(wxCloseEvent& event) {
    event.Skip();
}
