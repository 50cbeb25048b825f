#pragma once
// CMainFrame: the program's top-level window. Its bars are panes of one wxAuiManager; the centre pane
// holds the strip of the six editor-mode tabs above the client pane: the document area (one page per
// open document) in modes 0 to 4 and the web assistant pane in mode 5. Each mode keeps its own
// arrangement of the bars, stored in the profile when the program closes (modes 0 to 4).
//
// Command and update-UI events go to the active view, then its document, then the frame, then the
// application.
//
// Threads: the interface thread, except the progress forwarding, which any thread may call.

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include <wx/accel.h>
#include <wx/aui/framemanager.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "app/CAppDockState.h"
#include "foundation/KTString.h"

class C3DObject;
class CAnimationToolbar;
class CAppControlBar;
class CAppDdeServer;
class CAppDoc;
class CAppStatusBar;
class CAppWebAssistantView;
class CBezierLatheToolbar;
class CBezierToolbar;
class CEditPropertyBar;
class CEditStatusBar;
class CEditToolbar;
class CGalleryToolbar;
class CHierarchyToolbar;
class CLightingToolbar;
class CModeTabs;
class CPreviewAnimationToolbar;
class CPreviewPropertyBar;
class CProgressTextWindow;
class CTrackballToolbar;
class CWebAssistantToolbar;
class KTModelerEditToolbar;
class KTModelerPropertyBar;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxDropFilesEvent;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxStatusBar;
namespace platform {
class Event;
}

// The light interface font (the edit property bar's font at weight 300) and the tab font (weight 400,
// 14 pixels high), made by the main frame and kept for the program's life; invalid fonts before.
const wxFont& LightInterfaceFont();
const wxFont& TabFont();

class CMainFrame : public wxFrame {
public:
    // Windows of the frame.
    static constexpr int kModeTabsId = 100;
    static constexpr int kDocumentAreaId = 59648;
    static constexpr int kWebAssistantPaneId = 59656;
    // The bars.
    static constexpr int kStatusBarId = 59393;
    static constexpr int kEditPropertyBarId = 59432;
    static constexpr int kEditToolbarId = 59433;
    static constexpr int kBezierToolbarId = 59462;
    static constexpr int kWebAssistantToolbarId = 59482;
    static constexpr int kLatheToolbarId = 59463;
    static constexpr int kModelerPropertyBarId = 59472;
    static constexpr int kModelerEditToolbarId = 59473;
    static constexpr int kTrackballToolbarId = 59435;
    static constexpr int kLightingToolbarId = 59436;
    static constexpr int kAnimationToolbarId = 59437;
    static constexpr int kGalleryToolbarId = 59438;
    static constexpr int kHierarchyToolbarId = 59442;
    static constexpr int kPreviewPropertyBarId = 59452;
    static constexpr int kPreviewAnimationToolbarId = 59453;
    // Editor modes: tab labels and the profile sections of their layouts (strings).
    static constexpr int kModeCount = 6;
    static constexpr unsigned kTabLabelIds[kModeCount] = {1720, 1724, 1723, 135, 1722, 134};
    static constexpr unsigned kLayoutNameIds[kModeCount] = {5012, 5014, 5015, 5017, 5013, 5016};
    // Menus and accelerator tables of the frame: without a document, and of the web assistant.
    static constexpr int kFrameMenuId = 128;
    static constexpr int kWebAssistantMenuId = 732;
    static constexpr int kWebAssistantAcceleratorId = 490;
    // Caption of the gallery manager.
    static constexpr unsigned kGalleryManagerCaptionId = 169;
    // Sides of DockBarNextTo.
    enum Side { kSideLeft, kSideTop, kSideRight, kSideBottom };

    CMainFrame();
    ~CMainFrame() override;

    // Creates the window (hidden) with the menu, accelerators and icon of resource id, its bars and mode
    // layouts; false when the window, the status bar or its panes fail.
    bool LoadFrame(int resourceId);
    // Deletes the bars in order, then destroys the window.
    bool Destroy() override;

    // Offers a key to the frame's accelerator table: true when it sent a command.
    bool TranslateAccelerator(const wxKeyEvent& event);

    // --- Editor modes.
    int SetEditorMode(int mode, C3DObject* object);
    int GetEditorMode() const { return m_editorMode; }
    void StoreModeLayout();
    CAppDockState& GetModeLayout(int mode) { return m_modeLayouts[size_t(mode)]; }
    // Docks the bar beside the neighbour, toward the side.
    void DockBarNextTo(CAppControlBar* bar, CAppControlBar* neighbour, Side side);
    // Lays the panes out again.
    void RecalcLayout(bool notify = true);
    // The Window menu: the pop-up holding command 9258, searched from the last; null when none.
    static wxMenu* GetWindowMenuPopup(wxMenuBar* menuBar);

    // --- Documents.
    // The document most recently activated (not owned).
    CAppDoc* GetCurrentDocument() const { return m_currentDocument; }
    void SetCurrentDocument(CAppDoc* document);
    // The document of the active page of the document area; null when none.
    CAppDoc* GetActiveDocument() const;
    // A document being opened or closed: tab choices change nothing meanwhile.
    CAppDoc* GetDocumentInTransition() const { return m_documentInTransition; }
    void SetDocumentInTransition(CAppDoc* document) { m_documentInTransition = document; }
    // Adds a page for the document's window (its child frame) and activates it; the page is told of its
    // activation and deactivation with wxActivateEvent.
    void AddDocumentPage(wxWindow* page, CAppDoc* document);
    // Removes the page (the window is not destroyed).
    void RemoveDocumentPage(wxWindow* page);
    wxAuiNotebook* GetDocumentArea() const { return m_documentArea; }
    // The window that receives commands before the documents: the web assistant pane in mode 5.
    wxWindow* GetActiveViewWindow() const { return m_activeView; }

    // --- User interface lock.
    // The document held while the user interface is locked; null otherwise.
    CAppDoc* GetHeldDocument() const { return m_heldDocument; }
    int EnableUserInterface(int enable);
    int EnableModeTabs(int enable);

    // Key-state reports, passed to the active document.
    virtual bool OnKeyStateDown(int virtualKey, long keyData);
    virtual bool OnKeyStateUp(int virtualKey, long keyData);

    // Opens the gallery manager at its page (0 to 4), then refreshes the bars that show the galleries.
    void OpenGalleryManager(int firstPage);
    // Shows the command's page in the web assistant pane; nothing without the pane.
    void ShowInWebAssistant(int commandId);
    // Writes the normal rectangle and the show state into the profile.
    void SaveWindowPlacement();

    // --- Commands of other starts of the program (over the local socket).
    // Listens at the socket; false when it cannot.
    bool StartDdeServer(const std::filesystem::path& socket);
    // Stops listening and removes the socket.
    void StopDdeServer();
    CAppDdeServer* GetDdeServer() const { return m_ddeServer.get(); }
    // An execute command: one of fewer than 520 characters is acknowledged (true) and carried out 100
    // milliseconds later by the application's command handler; a longer one is neither.
    bool DdeExecute(const wxString& command);

    // --- Status-bar forwarding of the progress display.
    // The status bar while it is shown; null otherwise.
    wxStatusBar* GetMessageBar() const;
    // The status bar's progress window while the status bar is shown; null otherwise.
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
    // True while a long job shows the progress window: input then reaches only that window (and boxes
    // and dialogs the job opens); commands, clicks and keys elsewhere, drops and closing are refused
    // with a beep.
    static bool IsInputLocked();

    // --- Bars (null before creation and after destruction).
    CAnimationToolbar* GetAnimationToolbar() const { return m_animationToolbar; }
    CGalleryToolbar* GetGalleryToolbar() const { return m_galleryToolbar; }
    CLightingToolbar* GetLightingToolbar() const { return m_lightingToolbar; }
    KTModelerPropertyBar* GetModelerPropertyBar() const { return m_modelerPropertyBar; }
    CTrackballToolbar* GetTrackballToolbar() const { return m_trackballToolbar; }
    CPreviewAnimationToolbar* GetPreviewAnimationToolbar() const { return m_previewAnimationToolbar; }
    CPreviewPropertyBar* GetPreviewPropertyBar() const { return m_previewPropertyBar; }
    CHierarchyToolbar* GetHierarchyToolbar() const { return m_hierarchyToolbar; }
    CEditPropertyBar* GetEditPropertyBar() const { return m_editPropertyBar; }
    CEditToolbar* GetEditToolbar() const { return m_editToolbar; }
    CBezierToolbar* GetBezierToolbar() const { return m_bezierToolbar; }
    CBezierLatheToolbar* GetLatheToolbar() const { return m_latheToolbar; }
    KTModelerEditToolbar* GetModelerEditToolbar() const { return m_modelerEditToolbar; }
    CWebAssistantToolbar* GetWebAssistantToolbar() const { return m_webAssistantToolbar; }
    CEditStatusBar* GetStatusBarWindow() const { return m_statusBar; }
    // The bar of a control id; null when none.
    CAppControlBar* GetBar(int id) const;
    // Every bar in the order of creation.
    std::vector<CAppControlBar*> GetBars() const;
    CModeTabs* GetModeTabs() const { return m_modeTabs; }
    CAppWebAssistantView* GetWebAssistantPane() const { return m_webAssistantPane; }
    wxAuiManager& GetDockManager() { return m_manager; }
    // The window that fills the area below the bars: the document area, or the web assistant pane in
    // mode 5.
    wxWindow* GetClientArea() const;

    // --- Screen.
    // The screen height the layouts and the panel size follow; tests may set it (0: the real one).
    static int ScreenHeight();
    static void SetScreenHeight(int height);
    // The panel size of the trackball, lighting, animation and gallery bars.
    static int PanelSize();

protected:
    bool TryBefore(wxEvent& event) override;
    void DoGiveHelp(const wxString& text, bool show) override;

private:
    // The creation steps (WM_CREATE); -1 fails the creation.
    int OnCreate(int resourceId);
    void CreateBars();
    void BuildModeLayouts();
    void RunDefaultLayout(int mode);
    // The default-layout operations.
    void ShowBar(CAppControlBar* bar, bool show);
    void FloatBar(CAppControlBar* bar, int x, int y, bool vertical);
    void DockBar(CAppControlBar* bar, int direction);
    bool ApplyModeLayout(int mode);
    void SetFrameMenu(wxMenuBar* menu);
    // The menu and accelerator table of the active document's mode; the frame's own without one.
    void UpdateFrameMenu();
    void SetFrameAccelerators(const std::vector<wxAcceleratorEntry>& entries);
    void UpdateCaption();
    void ToggleBar(CAppControlBar* bar);
    bool IsBarShown(CAppControlBar* bar) const;

    void OnClose(wxCloseEvent& event);
    void OnModeTab(wxCommandEvent& event);
    void OnPageChanged(wxAuiNotebookEvent& event);
    void OnToggleBar(wxCommandEvent& event);
    void OnUpdateToggleBar(wxUpdateUIEvent& event);
    void OnWindowNext(wxCommandEvent& event);
    void OnUpdateWindowNext(wxUpdateUIEvent& event);
    void OnUpdateActiveView(wxUpdateUIEvent& event);
    void OnUpdateNoCheck(wxUpdateUIEvent& event);
    void OnUpdateEmptyText(wxUpdateUIEvent& event);
    void OnGalleryManager(wxCommandEvent& event);
    void OnUpdateAlwaysEnabled(wxUpdateUIEvent& event);
    void OnLockCommand(wxCommandEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnMoveOrSize(wxEvent& event);

    wxAuiManager m_manager;
    std::vector<wxAcceleratorEntry> m_accelerators;
    std::array<CAppDockState, kModeCount> m_modeLayouts;
    wxPanel* m_centre = nullptr;
    CModeTabs* m_modeTabs = nullptr;
    wxAuiNotebook* m_documentArea = nullptr;
    CAppWebAssistantView* m_webAssistantPane = nullptr;
    CEditStatusBar* m_statusBar = nullptr;
    CEditPropertyBar* m_editPropertyBar = nullptr;
    CEditToolbar* m_editToolbar = nullptr;
    CBezierToolbar* m_bezierToolbar = nullptr;
    CWebAssistantToolbar* m_webAssistantToolbar = nullptr;
    CBezierLatheToolbar* m_latheToolbar = nullptr;
    KTModelerPropertyBar* m_modelerPropertyBar = nullptr;
    KTModelerEditToolbar* m_modelerEditToolbar = nullptr;
    CTrackballToolbar* m_trackballToolbar = nullptr;
    CLightingToolbar* m_lightingToolbar = nullptr;
    CAnimationToolbar* m_animationToolbar = nullptr;
    CGalleryToolbar* m_galleryToolbar = nullptr;
    CHierarchyToolbar* m_hierarchyToolbar = nullptr;
    CPreviewPropertyBar* m_previewPropertyBar = nullptr;
    CPreviewAnimationToolbar* m_previewAnimationToolbar = nullptr;
    // The frame's menus (owned while not attached).
    wxMenuBar* m_frameMenu = nullptr;
    wxMenuBar* m_webAssistantMenu = nullptr;
    std::vector<wxAcceleratorEntry> m_frameAccelerators;
    wxWindow* m_activeView = nullptr;
    wxWindow* m_savedActiveView = nullptr;
    CAppDoc* m_heldDocument = nullptr;
    CAppDoc* m_currentDocument = nullptr;
    CAppDoc* m_documentInTransition = nullptr;
    std::vector<std::pair<wxWindow*, CAppDoc*>> m_pages;
    wxWindow* m_activePage = nullptr;
    int m_editorMode = 0;
    // A mode switch holds the views' drawing until the program is idle.
    bool m_drawingHeld = false;
    bool m_inLayout = false;
    bool m_routing = false;
    bool m_placementSaved = false;
    wxRect m_normalRect;
    wxRect m_previousNormalRect;
    std::unique_ptr<CAppDdeServer> m_ddeServer;
    std::vector<wxString> m_ddeCommands;
    wxTimer m_ddeTimer;
    class ProgressInputLock;
    std::unique_ptr<ProgressInputLock> m_progressLock;
    static inline int s_screenHeight = 0;
};
