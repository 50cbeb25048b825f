#pragma once
// CMainFrame: the program's top-level window, loaded from resource 128 (menu, accelerators, icon)
// with a status bar. It is the route by which the documents reach the bars, the status bar's progress
// display and the web assistant; bars it does not hold yet answer null.

#include <vector>

#include <wx/accel.h>
#include <wx/frame.h>

#include "foundation/KTString.h"

class CAnimationToolbar;
class CAppDoc;
class CProgressTextWindow;
class CEditPropertyBar;
class CGalleryToolbar;
class CHierarchyToolbar;
class CLightingToolbar;
class CPreviewAnimationToolbar;
class CPreviewPropertyBar;
class CTrackballToolbar;
class KTModelerPropertyBar;
class wxPanel;
class wxStatusBar;
namespace platform {
class Event;
}

class CMainFrame : public wxFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window (hidden) with the menu, accelerators and icon of resource id, and the status bar.
    bool LoadFrame(int resourceId);

    // Offers a key to the frame's accelerator table: true when it sent a command.
    bool TranslateAccelerator(const wxKeyEvent& event);

    // The document most recently activated (not owned).
    CAppDoc* GetCurrentDocument() const { return m_currentDocument; }
    void SetCurrentDocument(CAppDoc* document);
    // The document held while the user interface is locked; null otherwise.
    CAppDoc* GetHeldDocument() const { return m_heldDocument; }
    int EnableUserInterface(int enable);

    // Key-state reports, passed to the active document.
    virtual bool OnKeyStateDown(int virtualKey, long keyData);
    virtual bool OnKeyStateUp(int virtualKey, long keyData);

    // Shows the command's page in the web assistant pane; nothing without the pane.
    void ShowInWebAssistant(int commandId);

    // Status-bar forwarding of the progress display.
    wxStatusBar* GetMessageBar() const;
    wxWindow* GetProgressWindow() const;
    void ShowProgress(bool withCancel, int* cancelled, platform::Event* cancelEvent);
    void HideProgress();
    void SetProgressRange(int low, int high);
    void SetProgressPos(int position);
    void SetProgressText(const char* text);
    void SetProgressSubText(const char* text);
    void ShowProgressCancel();
    void HideProgressCancel();
    // True when the status bar and its progress window are shown.
    bool IsProgressVisible() const;
    // Dispatches the pending events (the Cancel button's among them) on the interface thread.
    void PumpEvents();

    // Bars (null until they exist).
    CAnimationToolbar* GetAnimationToolbar() const { return nullptr; }
    CGalleryToolbar* GetGalleryToolbar() const { return nullptr; }
    CLightingToolbar* GetLightingToolbar() const { return nullptr; }
    KTModelerPropertyBar* GetModelerPropertyBar() const { return nullptr; }
    CTrackballToolbar* GetTrackballToolbar() const { return nullptr; }
    CPreviewAnimationToolbar* GetPreviewAnimationToolbar() const { return nullptr; }
    CPreviewPropertyBar* GetPreviewPropertyBar() const { return nullptr; }
    CHierarchyToolbar* GetHierarchyToolbar() const { return nullptr; }
    CEditPropertyBar* GetEditPropertyBar() const { return nullptr; }
    wxStatusBar* GetStatusBarWindow() const { return m_statusBar; }
    // The window that fills the area below the bars.
    wxPanel* GetClientArea() const { return m_clientArea; }

private:
    void OnClose(wxCloseEvent& event);

    std::vector<wxAcceleratorEntry> m_accelerators;
    wxStatusBar* m_statusBar = nullptr;
    wxPanel* m_clientArea = nullptr;
    CAppDoc* m_currentDocument = nullptr;
    CAppDoc* m_heldDocument = nullptr;
    CProgressTextWindow* m_progress = nullptr;
};
