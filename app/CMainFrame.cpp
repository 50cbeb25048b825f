/*
 * Builds and runs the program's main window: a wxAUI frame whose centre holds the mode tabs above
 * either a notebook of document pages or the web assistant pane, with tool and property bars
 * around it. After OnCreate has made and bound the parts, SetEditorMode is the hub: it stores the
 * bar layout of the mode being left, has the active document switch its views, applies the layout
 * stored for the new mode and swaps menu and accelerators. Page changes come in through
 * OnPageChanged, and commands pass through TryBefore to the active view or document before the
 * frame sees them. Closing runs from OnClose, which asks about documents and saves layouts, to
 * Destroy, which saves the window placement and takes the bars out of the pane manager. While a
 * long job on the interface thread shows its progress, an event filter holds back the user's
 * input.
 */
#include "app/CMainFrame.h"

#include "app/AppIpc.h"
#include "app/AppResources.h"
#include "app/CAppControlBar.h"
#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CAppWebAssistantView.h"
#include "app/CEditPropertyBar.h"
#include "app/CEditStatusBar.h"
#include "app/CEditToolbar.h"
#include "app/CGalleryToolbar.h"
#include "app/CHierarchyToolbar.h"
#include "app/CKalvo3DApp.h"
#include "app/CModeTabs.h"
#include "app/CProgressTextWindow.h"
#include "app/CWebAssistantToolbar.h"
#include "app/CommandIds.h"
#include "editors/ScreenBackBuffer.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CBezierLatheToolbar.h"
#include "editors/CBezierToolbar.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "galleries/CAnimationsDialog.h"
#include "galleries/CEnvironments.h"
#include "galleries/CMaterials.h"
#include "scene/CAnimationSetList.h"
#include "modeler/ui/KTModelerEditToolbar.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"

#include <wx/aui/auibook.h>
#include <wx/aui/floatpane.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/tglbtn.h>

#include <algorithm>

namespace {

// Both fonts stay invalid until OnCreate derives them from the edit property bar's font, and they
// remain so if that font is not usable. Whoever takes them has to test IsOk first, as the set-up
// of the mode tabs does.
wxFont g_lightInterfaceFont;
wxFont g_tabFont;

// Sides a docking bar accepts.
enum DockSides : int {
    kDockLeft = 1,
    kDockRight = 2,
    kDockTop = 4,
    kDockBottom = 8,
    // One bit stands for each side, so a set of sides is their sum: 1 + 2 + 4 + 8 = 15 allows all
    // four.
    kDockAny = 15,
};

// The layer of the fixed bars: outside every docked bar.
constexpr int kFixedLayer = 10;

// Strings of the bars' titles and captions.
constexpr unsigned kEditPropertyCaptionId = 159;
constexpr unsigned kTrackballTitleId = 160;
constexpr unsigned kLightingTitleId = 161;
constexpr unsigned kPreviewPropertyCaptionId = 165;
constexpr unsigned kModelerPropertyCaptionId = 166;
constexpr unsigned kAnimationTitleId = 1109;
constexpr unsigned kHierarchyTitleId = 1110;
constexpr unsigned kGalleryTitleId = 1120;
constexpr unsigned kPreviewAnimationTitleId = 1130;
constexpr unsigned kPreviewCaptionLineId = 1775;

// Commands of the frame.
constexpr int kWindowNext = 9258;
constexpr int kActiveViewCommand = 9777;
constexpr int kNoCheckCommands[] = {9239, 788};
constexpr int kPaneTextCommands[] = {180, 10048, 10049, 10050, 10059, 10060};
// The position in this array is the page the gallery manager opens on, so the order must match the
// AddPage calls in OpenGalleryManager. 9134 stands at index 2 and opens the third page, the
// environments.
constexpr int kGalleryManagerCommands[] = {9110, 9112, 9134, 10485, 10477};
constexpr int kUnlockCommand = 10482;
constexpr int kLockCommand = 10483;

// Bar toggles: command and bar id.
constexpr std::pair<int, int> kToggles[] = {
    {9779, CMainFrame::kEditPropertyBarId},     {9242, CMainFrame::kPreviewPropertyBarId},
    {9173, CMainFrame::kEditToolbarId},         {9178, CMainFrame::kTrackballToolbarId},
    {9015, CMainFrame::kAnimationToolbarId},    {9105, CMainFrame::kPreviewAnimationToolbarId},
    {9154, CMainFrame::kGalleryToolbarId},      {9829, CMainFrame::kLightingToolbarId},
    {10839, CMainFrame::kModelerPropertyBarId}, {10841, CMainFrame::kModelerEditToolbarId},
    {9253, CMainFrame::kHierarchyToolbarId},
};

// Gallery-manager pages: strings of the stored-set pages.
constexpr unsigned kAnimationPageCaption = 4126, kAnimationPageName = 4123, kAnimationExtension = 4104;
constexpr unsigned kLightingPageCaption = 4127, kLightingPageName = 4124, kLightingExtension = 4106;
constexpr unsigned kModelPageCaption = 4128, kModelPageName = 4125, kModelExtension = 4107;
constexpr unsigned kMaterialPageCaption = 4129, kEnvironmentPageCaption = 4130;

wxString Text(unsigned id) {
    return LoadStringText(id);
}

wxString CentrePaneName() {
    return "centre";
}

} // namespace

const wxFont& LightInterfaceFont() {
    return g_lightInterfaceFont;
}

const wxFont& TabFont() {
    return g_tabFont;
}

// The input lock of a long job on the interface thread: while the progress window shows, the job's
// progress callback dispatches every event, and only what that window offers goes through (its Cancel,
// repaints, the windows' own moves and sizes, timers and sockets, and the boxes and dialogs the job
// opens). Commands, clicks and keys elsewhere, drops and closing are refused with a beep.
class CMainFrame::ProgressInputLock : public wxEventFilter {
public:
    // The loop and its yield depth are taken at the moment the lock starts. FilterEvent later
    // compares with them to tell what the job sends itself from what a pump dispatches, so the
    // lock has to be made at the job's own level and not inside a pump.
    explicit ProgressInputLock(CMainFrame* frame)
        : m_frame(frame), m_loop(wxEventLoopBase::GetActive()), m_yieldLevel(YieldLevel(m_loop)) {
        wxEvtHandler::AddFilter(this);
        s_active = this;
    }
    ~ProgressInputLock() override {
        // wx keeps a bare pointer to each filter, so this one must leave the list before its
        // memory goes; otherwise the next event would call a dead object.
        wxEvtHandler::RemoveFilter(this);
        if (s_active == this)
            s_active = nullptr;
    }
    // The filter registration and s_active both refer to one object's address, so a copy would
    // have a destructor that undoes a registration it never made.
    ProgressInputLock(const ProgressInputLock&) = delete;
    ProgressInputLock& operator=(const ProgressInputLock&) = delete;

    int FilterEvent(wxEvent& event) override;

    // Set while a lock lives. IsInputLocked reads it, which lets the DDE timer find out about a
    // running job without looking at the progress window.
    static inline ProgressInputLock* s_active = nullptr;

private:
    // How deep the loop is inside its Yield calls.
    struct LoopAccess : wxEventLoopBase {
        // The yield level is a protected member of wxEventLoopBase. A pointer to member named
        // through this derived struct may be formed here and then applied to a loop that is not
        // itself a LoopAccess.
        static int YieldLevelOf(const wxEventLoopBase& loop) { return loop.*(&LoopAccess::m_yieldLevel); }
    };
    // No active loop counts as depth 0, so a job that runs before the main loop has started can
    // take the lock too.
    static int YieldLevel(const wxEventLoopBase* loop) {
        return loop != nullptr ? LoopAccess::YieldLevelOf(*loop) : 0;
    }
    // The event comes from the progress window, or from a box or dialog.
    bool ReachesProgressWindow(const wxEvent& event) const;

    // The frame owns the lock through m_progressLock, so this pointer stays good for as long as
    // the lock exists.
    CMainFrame* m_frame;
    // Where the job runs: what it sends itself at that level goes through; what the progress pump or
    // a loop inside the job dispatches is the user's.
    wxEventLoopBase* m_loop;
    int m_yieldLevel;
};

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    // A mode switch holds drawing until the next idle. A frame that goes before that idle comes
    // must give the hold back here, or the views' drawing would stay held.
    if (m_drawingHeld)
        CAppView::ReleaseDrawing();
    if (CKalvo3DApp* app = GetKalvoApp())
        app->OnMainFrameDestroyed(this);
    m_ddeTimer.Stop();
    m_ddeServer.reset();
    // Destroy has already done this on the usual way out. Here it covers a frame that is deleted
    // without passing through Destroy, for example after a failed creation, since wxAUI must let
    // go of its window before the window is gone.
    m_manager.UnInit();
    // Menus the frame does not show are its own to free; wx frees the one it shows.
    wxMenuBar* shown = GetMenuBar();
    if (m_frameMenu != shown)
        delete m_frameMenu;
    if (m_webAssistantMenu != shown)
        delete m_webAssistantMenu;
}

// A positive height given to SetScreenHeight wins. Otherwise the height is measured on the display
// that holds the application's top window, and display 0 is used when there is no top window or it
// lies on no display.
int CMainFrame::ScreenHeight() {
    if (s_screenHeight > 0)
        return s_screenHeight;
    wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    const int display = top != nullptr ? wxDisplay::GetFromWindow(top) : 0;
    return wxDisplay(unsigned(display == wxNOT_FOUND ? 0 : display)).GetGeometry().GetHeight();
}

// Zero or a negative height makes ScreenHeight measure the display again.
void CMainFrame::SetScreenHeight(int height) {
    s_screenHeight = height;
}

// A seventh of the screen height in whole pixels, capped at 200. A height of 1080 gives 154, while
// 1440 gives 205, which is cut to 200.
int CMainFrame::PanelSize() {
    return std::min(ScreenHeight() / 7, 200);
}

// ---------------------------------------------------------------------------------------------
// Creation

bool CMainFrame::LoadFrame(int resourceId) {
    return OnCreate(resourceId) == 0;
}

// Returns 0 on success and -1 if the window, the status bar or its indicators cannot be made;
// LoadFrame turns that into a bool. The steps build on one another: the fonts come from a bar that
// CreateBars has made, the tabs take those fonts, and BuildModeLayouts arranges panes that must
// already exist.
int CMainFrame::OnCreate(int resourceId) {
    CKalvo3DApp* app = GetKalvoApp();
    auto log = [app](const char* text) {
        if (app != nullptr)
            app->LogStartupStep(text);
    };
    // 1. The window, maximised, with its menu, accelerators and icon.
    log("   Creating main frame window.");
    if (!wxFrame::Create(nullptr, wxID_ANY, Text(57344), wxDefaultPosition, wxSize(1024, 768),
                         wxDEFAULT_FRAME_STYLE))
        return -1;
    // First value of the rectangle SaveWindowPlacement writes. OnMoveOrSize ignores a hidden or
    // maximised frame, so without this a window that was never shown at normal size would have no
    // rectangle to save.
    m_normalRect = GetRect();
    m_frameMenu = LoadMenuBarResource(resourceId);
    if (m_frameMenu != nullptr)
        SetMenuBar(m_frameMenu);
    // The frame's own table is kept apart from the one in force, because SetEditorMode and
    // UpdateFrameMenu come back to it after a document or the web assistant has installed another.
    m_frameAccelerators = LoadAcceleratorResource(resourceId);
    SetFrameAccelerators(m_frameAccelerators);
    const wxImage icon = LoadPngImage(resourceId);
    if (icon.IsOk()) {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(wxBitmap(icon));
        SetIcon(frameIcon);
    }
    m_manager.SetManagedWindow(this);
    m_manager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_RECTANGLE_HINT | wxAUI_MGR_LIVE_RESIZE);
    log("   Finished creating main frame window.");
    log("   Creating standard toolbars.");
    // 2. The status bar and its default panes.
    m_statusBar = new CEditStatusBar;
    if (!m_statusBar->Create(this, cmd::WindowId(kStatusBarId))) {
        // The frame has not been given the bar yet, so it is deleted here. The member is cleared
        // because the progress methods take a non-null m_statusBar as usable.
        delete m_statusBar;
        m_statusBar = nullptr;
        return -1;
    }
    SetStatusBar(m_statusBar);
    if (m_statusBar->CreateIndicators() == 0)
        return -1;
    // 3. The font list is built on the bar's first request.
    // 4. to 7. The bars (the order of the sides being enabled has no counterpart here).
    CreateBars();
    if (m_editPropertyBar != nullptr) {
        const wxFont font = m_editPropertyBar->GetFont();
        if (font.IsOk()) {
            // Both fonts keep the property bar's face and differ in weight: 300 for the light one,
            // 400 for the tabs. The tab font is also set to 14 pixels high, and a width of 0
            // leaves the matching width to the font system.
            g_lightInterfaceFont = font;
            g_lightInterfaceFont.SetNumericWeight(300);
            g_tabFont = font;
            g_tabFont.SetNumericWeight(400);
            g_tabFont.SetPixelSize(wxSize(0, 14));
            // The control library draws with it too.
            KTSetLightFontSource([] { return g_lightInterfaceFont; });
        }
    }
    // 8. to 10. The centre pane: the mode tabs above the document area or the web assistant pane.
    m_centre =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    m_modeTabs = new CModeTabs;
    m_modeTabs->Create(m_centre, kModeTabsId);
    if (g_lightInterfaceFont.IsOk())
        m_modeTabs->SetFont(g_lightInterfaceFont);
    if (g_tabFont.IsOk())
        m_modeTabs->SetTabFont(g_tabFont);
    // No close-button style is given, so the notebook does not offer to close a page by itself;
    // pages leave through RemoveDocumentPage.
    m_documentArea =
        new wxAuiNotebook(m_centre, cmd::WindowId(kDocumentAreaId), wxDefaultPosition, wxDefaultSize,
                          wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS | wxWANTS_CHARS);
    m_webAssistantPane = new CAppWebAssistantView;
    m_webAssistantPane->Create(m_centre, cmd::WindowId(kWebAssistantPaneId));
    // The pane and the document area share the space under the tabs. A box sizer gives hidden
    // windows no room, so the one that is shown gets the full height, and SetEditorMode hides one
    // whenever it shows the other.
    m_webAssistantPane->Hide();
    // The order of these labels is the numbering of the modes: OnModeTab passes the event's
    // integer straight to SetEditorMode, which in turn selects the tab by the mode number.
    for (unsigned id : kTabLabelIds)
        m_modeTabs->AddTab(Text(id));
    m_modeTabs->SetSelection(0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_modeTabs, 0, wxEXPAND);
    sizer->Add(m_documentArea, 1, wxEXPAND);
    sizer->Add(m_webAssistantPane, 1, wxEXPAND);
    m_centre->SetSizer(sizer);
    m_manager.AddPane(m_centre, wxAuiPaneInfo().Name(CentrePaneName()).CenterPane().PaneBorder(false));
    log("   Finished creating standard toolbars.");
    BuildModeLayouts();

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(EVT_MODE_TAB_CHANGED, &CMainFrame::OnModeTab, this, kModeTabsId);
    m_documentArea->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMainFrame::OnPageChanged, this);
    // The handlers find the bar again from the event's id, so the pair itself is not passed on. A
    // further toggle needs a row in kToggles and a bar that GetBars returns.
    for (const auto& [command, bar] : kToggles) {
        Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, command);
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, command);
    }
    Bind(wxEVT_MENU, &CMainFrame::OnWindowNext, this, kWindowNext);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWindowNext, this, kWindowNext);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateActiveView, this, kActiveViewCommand);
    for (int command : kNoCheckCommands)
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCheck, this, command);
    for (int command : kPaneTextCommands)
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateEmptyText, this, command);
    for (int command : kGalleryManagerCommands)
        Bind(wxEVT_MENU, &CMainFrame::OnGalleryManager, this, command);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateAlwaysEnabled, this, 10485);
    Bind(wxEVT_MENU, &CMainFrame::OnLockCommand, this, kUnlockCommand);
    Bind(wxEVT_MENU, &CMainFrame::OnLockCommand, this, kLockCommand);
    Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
    Bind(wxEVT_IDLE, &CMainFrame::OnIdle, this);
    // Skipped at once so that the frame and the pane manager still get the event and lay
    // themselves out; OnMoveOrSize only takes note of the rectangle.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        OnMoveOrSize(event);
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        OnMoveOrSize(event);
    });
    // The window system may report the maximised size before the state: that size was not the normal one.
    Bind(wxEVT_MAXIMIZE, [this](wxMaximizeEvent& event) {
        event.Skip();
        // A normal rectangle within 16 pixels of the work area's width and 64 of its height is
        // taken for the maximised size, and the one before it comes back. On an area of 1920 x
        // 1040 a rectangle of 1910 x 1000 is replaced, while 1600 x 900 stays.
        const wxRect area = wxDisplay(this).GetClientArea();
        if (!m_previousNormalRect.IsEmpty() && m_normalRect.GetWidth() >= area.GetWidth() - 16 &&
            m_normalRect.GetHeight() >= area.GetHeight() - 64)
            m_normalRect = m_previousNormalRect;
    });
    return 0;
}

// Makes the bars and gives each its docking rules, but only once its Create has succeeded; the
// pointer is kept either way. What is shown or hidden is not decided here but by the mode layouts
// that BuildModeLayouts loads or builds afterwards.
void CMainFrame::CreateBars() {
    const int size = PanelSize();
    // The fixed bars all share row 0 of one layer at the top, so the position is what sets their
    // order. The user cannot move, float or close them; the mode layouts alone decide which of
    // them show.
    auto fixed = [this](CAppControlBar* bar, int position) {
        wxAuiPaneInfo* pane = bar->GetPane();
        if (pane == nullptr)
            return;
        pane->Top()
            .Layer(kFixedLayer)
            .Row(0)
            .Position(position)
            .Dockable(false)
            .Floatable(false)
            .Movable(false)
            .CaptionVisible(false)
            .Gripper(false)
            .PaneBorder(false)
            .CloseButton(false)
            .Resizable(false);
    };
    // The sides mask limits where the user may dock the bar, and initial is the side it starts on.
    // A new bar should start on a side its mask allows, as the calls below do.
    auto docking = [this](CAppControlBar* bar, int sides, unsigned captionId, int initial) {
        bar->SetTitle(KTString(Text(captionId).utf8_str().data()));
        wxAuiPaneInfo* pane = bar->GetPane();
        if (pane == nullptr)
            return;
        pane->LeftDockable((sides & kDockLeft) != 0)
            .RightDockable((sides & kDockRight) != 0)
            .TopDockable((sides & kDockTop) != 0)
            .BottomDockable((sides & kDockBottom) != 0)
            .Floatable(true)
            .Movable(true)
            .Direction(initial)
            .Layer(0);
    };
    m_editPropertyBar = new CEditPropertyBar;
    m_editPropertyBar->SetHasButton(false);
    if (m_editPropertyBar->Create(this, 0, kEditPropertyBarId))
        docking(m_editPropertyBar, kDockLeft | kDockRight, kEditPropertyCaptionId, wxAUI_DOCK_LEFT);
    m_editToolbar = new CEditToolbar;
    if (m_editToolbar->Create(this, 0, 8, kEditToolbarId))
        fixed(m_editToolbar, 0);
    m_bezierToolbar = new CBezierToolbar;
    if (m_bezierToolbar->Create(this, 0, 8, kBezierToolbarId))
        fixed(m_bezierToolbar, 1);
    m_webAssistantToolbar = new CWebAssistantToolbar;
    if (m_webAssistantToolbar->Create(this, 0, 8, kWebAssistantToolbarId))
        fixed(m_webAssistantToolbar, 2);
    m_latheToolbar = new CBezierLatheToolbar;
    if (m_latheToolbar->Create(this, 0, 8, kLatheToolbarId))
        fixed(m_latheToolbar, 3);
    m_modelerPropertyBar = new KTModelerPropertyBar;
    m_modelerPropertyBar->SetHasButton(false);
    if (m_modelerPropertyBar->Create(this, 0, kModelerPropertyBarId))
        docking(m_modelerPropertyBar, kDockLeft | kDockRight, kModelerPropertyCaptionId, wxAUI_DOCK_LEFT);
    m_modelerEditToolbar = new KTModelerEditToolbar;
    if (m_modelerEditToolbar->Create(this, 0, 8, kModelerEditToolbarId))
        fixed(m_modelerEditToolbar, 4);
    m_trackballToolbar = new CTrackballToolbar;
    if (m_trackballToolbar->Create(this, size, 0, kTrackballToolbarId))
        docking(m_trackballToolbar, kDockAny, kTrackballTitleId, wxAUI_DOCK_BOTTOM);
    m_lightingToolbar = new CLightingToolbar;
    if (m_lightingToolbar->Create(this, size, 0, kLightingToolbarId))
        docking(m_lightingToolbar, kDockAny, kLightingTitleId, wxAUI_DOCK_BOTTOM);
    m_animationToolbar = new CAnimationToolbar;
    if (m_animationToolbar->Create(this, size, 0, kAnimationToolbarId))
        docking(m_animationToolbar, kDockTop, kAnimationTitleId, wxAUI_DOCK_TOP);
    m_galleryToolbar = new CGalleryToolbar;
    if (m_galleryToolbar->Create(this, size, 0, kGalleryToolbarId))
        docking(m_galleryToolbar, kDockLeft | kDockRight | kDockBottom, kGalleryTitleId, wxAUI_DOCK_BOTTOM);
    m_hierarchyToolbar = new CHierarchyToolbar;
    if (m_hierarchyToolbar->Create(this, 0, kHierarchyToolbarId))
        docking(m_hierarchyToolbar, kDockAny, kHierarchyTitleId, wxAUI_DOCK_BOTTOM);
    m_previewPropertyBar = new CPreviewPropertyBar;
    m_previewPropertyBar->SetHasButton(false);
    m_previewPropertyBar->SetHasCaption(true);
    m_previewPropertyBar->SetCaptionText(KTString(Text(kPreviewCaptionLineId).utf8_str().data()));
    if (m_previewPropertyBar->Create(this, 0, kPreviewPropertyBarId))
        docking(m_previewPropertyBar, kDockLeft | kDockRight, kPreviewPropertyCaptionId, wxAUI_DOCK_LEFT);
    m_previewAnimationToolbar = new CPreviewAnimationToolbar;
    if (m_previewAnimationToolbar->Create(this, 0x2000, kPreviewAnimationToolbarId))
        docking(m_previewAnimationToolbar, kDockTop, kPreviewAnimationTitleId, wxAUI_DOCK_TOP);
}

std::vector<CAppControlBar*> CMainFrame::GetBars() const {
    std::vector<CAppControlBar*> bars = {
        m_editPropertyBar,    m_editToolbar,
        m_bezierToolbar,      m_webAssistantToolbar,
        m_latheToolbar,       m_modelerPropertyBar,
        m_modelerEditToolbar, m_trackballToolbar,
        m_lightingToolbar,    m_animationToolbar,
        m_galleryToolbar,     m_hierarchyToolbar,
        m_previewPropertyBar, m_previewAnimationToolbar,
    };
    // Bars that are null are left out, as before CreateBars or after Destroy has dropped them. The
    // list is built anew on each call, so callers can use its entries without a null test.
    std::erase(bars, nullptr);
    return bars;
}

// Returns null for an id that no present bar has. ToggleBar and IsBarShown accept that, so the
// command handlers pass the result on unchecked.
CAppControlBar* CMainFrame::GetBar(int id) const {
    for (CAppControlBar* bar : GetBars())
        if (bar->GetControlId() == id)
            return bar;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Mode layouts

void CMainFrame::BuildModeLayouts() {
    if (CKalvo3DApp* app = GetKalvoApp())
        app->LogStartupStep("      Setting standard toolbar locations.");
    // With false wx does not create a config object on demand, so the profile may be null from
    // here on.
    wxConfigBase* profile = wxConfigBase::Get(false);
    // The order is part of the result. A default layout names only some bars and takes the rest as
    // the mode before left them: mode 2 does not mention the animation bar ahead of its capture,
    // so when both defaults are built it records the bar as shown, the way mode 1 left it. A
    // layout that loads with bars in it is kept and does not touch the panes.
    for (int mode : {5, 3, 1, 2, 4, 0}) {
        CAppDockState& state = m_modeLayouts[size_t(mode)];
        state.LoadState(profile, Text(kLayoutNameIds[mode]));
        if (state.HasBars())
            continue;
        RunDefaultLayout(mode);
    }
    // The panes still stand as the last default layout left them, or untouched if every layout was
    // loaded. This puts them into mode 0, which matches the tab OnCreate has selected.
    ApplyModeLayout(0);
}

// Marks the pane only. Nothing changes on the screen until RecalcLayout lets the manager update,
// so several bars can be changed in a row with one redraw.
void CMainFrame::ShowBar(CAppControlBar* bar, bool show) {
    if (bar == nullptr)
        return;
    if (wxAuiPaneInfo* pane = bar->GetPane())
        pane->Show(show);
}

void CMainFrame::FloatBar(CAppControlBar* bar, int x, int y, bool vertical) {
    wxAuiPaneInfo* pane = bar != nullptr ? bar->GetPane() : nullptr;
    if (pane == nullptr)
        return;
    wxSize size = bar->CalcDynamicLayout(-1, 0);
    // Stands the bar upright: the smaller side becomes the width, and the larger plus half the
    // smaller becomes the height. A bar of 300 x 100 turns into 100 x 350, and the fixed extra of
    // 8 x 30 then makes the floating window 108 x 380.
    if (vertical) {
        const int narrow = std::min(size.x, size.y);
        size = wxSize(narrow, std::max(size.x, size.y) + narrow / 2);
    }
    pane->Float().FloatingPosition(x, y).FloatingSize(size + wxSize(8, 30));
}

void CMainFrame::DockBar(CAppControlBar* bar, int direction) {
    wxAuiPaneInfo* pane = bar != nullptr ? bar->GetPane() : nullptr;
    if (pane == nullptr)
        return;
    // A new row at the end of the side.
    int row = -1;
    // Looks for the highest row in use on that side. Hidden panes count too, since IsDocked does
    // not ask whether a pane is shown, but the fixed bars are on another layer and do not. With
    // rows 0 and 1 taken the bar gets row 2; on an empty side row stays -1 and the bar gets row 0.
    // The bar itself is skipped, so its old row does not push it outwards.
    wxAuiPaneInfoArray& panes = m_manager.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (const wxAuiPaneInfo& other = panes.Item(i); other.window != bar && other.IsDocked() &&
                                                        other.dock_direction == direction &&
                                                        other.dock_layer == 0)
            row = std::max(row, other.dock_row);
    pane->Dock().Direction(direction).Layer(0).Row(row + 1).Position(0);
}

void CMainFrame::DockBarNextTo(CAppControlBar* bar, CAppControlBar* neighbour, Side) {
    wxAuiPaneInfo* pane = bar != nullptr ? bar->GetPane() : nullptr;
    wxAuiPaneInfo* next = neighbour != nullptr ? neighbour->GetPane() : nullptr;
    if (pane == nullptr || next == nullptr)
        return;
    // The neighbour may have been docked a moment ago, as in the mode 3 layout. The manager
    // settles rows and positions first, so that the values read next are the ones really in use.
    RecalcLayout();
    const int direction = next->dock_direction, layer = next->dock_layer, row = next->dock_row;
    const int position = next->dock_pos + 1;
    // Makes a gap for the bar by moving on whatever stands at its place or beyond. With the
    // neighbour at 0 and other bars at 1 and 2, those go to 2 and 3 and the new bar takes 1.
    // Without this two panes would claim the same position.
    wxAuiPaneInfoArray& panes = m_manager.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (wxAuiPaneInfo& other = panes.Item(i);
            other.window != bar && other.IsDocked() && other.dock_direction == direction &&
            other.dock_layer == layer && other.dock_row == row && other.dock_pos >= position)
            ++other.dock_pos;
    pane->Dock().Direction(direction).Layer(layer).Row(row).Position(position);
}

// Arranges the live panes for one mode and records the result in m_modeLayouts. It works on the
// real manager, so it disturbs what is on the screen; BuildModeLayouts calls it during creation
// and applies mode 0 at the end. A mode without a case changes nothing.
void CMainFrame::RunDefaultLayout(int mode) {
    const bool small = ScreenHeight() < 600;
    auto show = [this](CAppControlBar* bar) { ShowBar(bar, true); };
    auto hide = [this](CAppControlBar* bar) { ShowBar(bar, false); };
    auto capture = [this, mode] {
        // The update comes first so that the recorded state holds the rows and positions the
        // manager has settled on, not the raw requests.
        RecalcLayout();
        m_modeLayouts[size_t(mode)].GetDockState(m_manager);
    };
    switch (mode) {
    case 5:
        show(m_webAssistantToolbar);
        for (CAppControlBar* bar : std::initializer_list<CAppControlBar*>{
                 m_hierarchyToolbar, m_modelerEditToolbar, m_modelerPropertyBar, m_editToolbar,
                 m_editPropertyBar, m_latheToolbar, m_bezierToolbar, m_previewPropertyBar,
                 m_previewAnimationToolbar, m_animationToolbar, m_galleryToolbar})
            hide(bar);
        capture();
        break;
    case 3:
        show(m_modelerEditToolbar);
        for (CAppControlBar* bar : std::initializer_list<CAppControlBar*>{
                 m_editToolbar, m_editPropertyBar, m_latheToolbar, m_bezierToolbar, m_previewPropertyBar,
                 m_previewAnimationToolbar, m_animationToolbar, m_webAssistantToolbar})
            hide(bar);
        show(m_modelerPropertyBar);
        show(m_galleryToolbar);
        show(m_hierarchyToolbar);
        if (small) {
            // Floated although it is hidden in the next step: the layout remembers the place, so
            // the bar opens as a floating window at 80, 80 when the user turns it on, and takes no
            // room from a small screen until then.
            FloatBar(m_galleryToolbar, 80, 80, false);
            hide(m_galleryToolbar);
            FloatBar(m_hierarchyToolbar, 140, 140, true);
        } else {
            // The hierarchy bar has to be docked first, because the gallery bar takes its side and
            // row from it.
            DockBar(m_hierarchyToolbar, wxAUI_DOCK_BOTTOM);
            DockBarNextTo(m_galleryToolbar, m_hierarchyToolbar, kSideRight);
            show(m_hierarchyToolbar);
            show(m_galleryToolbar);
        }
        capture();
        break;
    case 1:
        hide(m_modelerEditToolbar);
        hide(m_modelerPropertyBar);
        hide(m_hierarchyToolbar);
        hide(m_editToolbar);
        hide(m_latheToolbar);
        show(m_bezierToolbar);
        hide(m_galleryToolbar);
        hide(m_webAssistantToolbar);
        // Docked and then hidden on purpose. The captured layout keeps the side and row of a
        // hidden pane, so a later toggle brings the bar up at the left instead of wherever an
        // earlier layout had put it.
        DockBar(m_editPropertyBar, wxAUI_DOCK_LEFT);
        hide(m_editPropertyBar);
        DockBar(m_previewPropertyBar, wxAUI_DOCK_LEFT);
        hide(m_previewPropertyBar);
        DockBar(m_modelerPropertyBar, wxAUI_DOCK_LEFT);
        hide(m_modelerPropertyBar);
        DockBar(m_previewAnimationToolbar, wxAUI_DOCK_TOP);
        hide(m_previewAnimationToolbar);
        DockBar(m_animationToolbar, wxAUI_DOCK_TOP);
        show(m_animationToolbar);
        capture();
        break;
    case 2:
        hide(m_modelerEditToolbar);
        hide(m_modelerPropertyBar);
        hide(m_bezierToolbar);
        show(m_latheToolbar);
        hide(m_galleryToolbar);
        hide(m_webAssistantToolbar);
        capture();
        // These come after the capture, so they are not part of mode 2. They prepare the panes for
        // the default of mode 4, which does not name the lathe or animation bar and would
        // otherwise record them as shown.
        hide(m_latheToolbar);
        hide(m_animationToolbar);
        break;
    case 4:
        hide(m_modelerEditToolbar);
        hide(m_editToolbar);
        hide(m_galleryToolbar);
        hide(m_webAssistantToolbar);
        DockBar(m_editPropertyBar, wxAUI_DOCK_LEFT);
        hide(m_editPropertyBar);
        DockBar(m_modelerPropertyBar, wxAUI_DOCK_LEFT);
        hide(m_modelerPropertyBar);
        DockBar(m_previewPropertyBar, wxAUI_DOCK_LEFT);
        show(m_previewPropertyBar);
        DockBar(m_previewAnimationToolbar, wxAUI_DOCK_TOP);
        show(m_previewAnimationToolbar);
        capture();
        // Again after the capture: mode 4 keeps both preview bars, while the default of mode 0,
        // which does not mention them, starts with them hidden.
        hide(m_previewPropertyBar);
        hide(m_previewAnimationToolbar);
        break;
    case 0:
        hide(m_modelerEditToolbar);
        hide(m_modelerPropertyBar);
        hide(m_webAssistantToolbar);
        show(m_editToolbar);
        show(m_editPropertyBar);
        DockBar(m_animationToolbar, wxAUI_DOCK_TOP);
        show(m_animationToolbar);
        show(m_hierarchyToolbar);
        // The docking that follows ends the floating state, but the floating position and size set
        // here stay in the pane and are used when the user pulls the bar off its side.
        FloatBar(m_hierarchyToolbar, 140, 140, true);
        DockBarNextTo(m_hierarchyToolbar, m_animationToolbar, kSideRight);
        if (small) {
            FloatBar(m_galleryToolbar, 80, 80, false);
            hide(m_galleryToolbar);
            FloatBar(m_trackballToolbar, 140, 140, true);
            hide(m_trackballToolbar);
            FloatBar(m_lightingToolbar, 200, 200, true);
            hide(m_lightingToolbar);
        } else {
            DockBar(m_trackballToolbar, wxAUI_DOCK_BOTTOM);
            show(m_trackballToolbar);
            // Each placement hangs on the one before: the lighting bar follows the trackball bar
            // and the gallery bar follows the lighting bar, all in one row at the bottom. Changing
            // the order would anchor a bar to a neighbour that has no place yet.
            DockBarNextTo(m_lightingToolbar, m_trackballToolbar, kSideRight);
            show(m_lightingToolbar);
            DockBarNextTo(m_galleryToolbar, m_lightingToolbar, kSideRight);
            show(m_galleryToolbar);
        }
        capture();
        break;
    default:
        break;
    }
}

// A mode outside 0 to kModeCount - 1 returns false and leaves the panes alone, since the mode
// indexes the array. Otherwise the frame is laid out again whatever SetDockState answers.
bool CMainFrame::ApplyModeLayout(int mode) {
    if (mode < 0 || mode >= kModeCount)
        return false;
    const bool applied = m_modeLayouts[size_t(mode)].SetDockState(m_manager);
    RecalcLayout();
    return applied;
}

// Files the present arrangement under m_editorMode, so it must run while that still names the mode
// on the screen. SetEditorMode therefore calls it before changing the mode; later, the bars of the
// old mode would land in the slot of the new one.
void CMainFrame::StoreModeLayout() {
    if (m_editorMode < 0 || m_editorMode >= kModeCount)
        return;
    CAppDockState& state = m_modeLayouts[size_t(m_editorMode)];
    state.Clear();
    state.GetDockState(m_manager);
}

void CMainFrame::RecalcLayout(bool) {
    // The update moves and shows windows, and their handlers can ask for a layout again. Such a
    // nested call is dropped, so the manager is not entered a second time while it is at work.
    if (m_inLayout)
        return;
    m_inLayout = true;
    if (m_modeTabs != nullptr)
        m_modeTabs->Show();
    m_manager.Update();
    m_inLayout = false;
}

// Knows the window menu by its content, the command kWindowNext, and not by its title, so it works
// with translated menus too. The search runs from the right end of the bar; null means no bar or
// no menu with that command.
wxMenu* CMainFrame::GetWindowMenuPopup(wxMenuBar* menuBar) {
    if (menuBar == nullptr)
        return nullptr;
    for (int i = int(menuBar->GetMenuCount()) - 1; i >= 0; --i) {
        wxMenu* menu = menuBar->GetMenu(size_t(i));
        if (menu != nullptr && menu->FindItem(kWindowNext) != nullptr)
            return menu;
    }
    return nullptr;
}

wxWindow* CMainFrame::GetClientArea() const {
    return m_editorMode == 5 ? static_cast<wxWindow*>(m_webAssistantPane) : m_documentArea;
}

// ---------------------------------------------------------------------------------------------
// Editor modes

void CMainFrame::SetFrameMenu(wxMenuBar* menu) {
    if (menu == nullptr || menu == GetMenuBar())
        return;
    SetMenuBar(menu);
}

// Menu and accelerators fall back to the frame's own independently of each other: a document that
// has a menu but no table keeps its menu and gets the frame's accelerators.
void CMainFrame::UpdateFrameMenu() {
    // The web assistant keeps its own menu and table while it is shown.
    if (m_editorMode == 5)
        return;
    CAppDoc* document = GetActiveDocument();
    wxMenuBar* menu = document != nullptr ? document->GetDefaultMenu() : nullptr;
    SetFrameMenu(menu != nullptr ? menu : m_frameMenu);
    const std::vector<wxAcceleratorEntry>* table =
        document != nullptr ? document->GetDefaultAccelerator() : nullptr;
    SetFrameAccelerators(table != nullptr ? *table : m_frameAccelerators);
}

// The entries are kept as well as installed, because TranslateAccelerator walks through them and a
// wxAcceleratorTable does not give its entries back. An empty list installs the null table and so
// turns accelerators off.
void CMainFrame::SetFrameAccelerators(const std::vector<wxAcceleratorEntry>& entries) {
    m_accelerators = entries;
    if (m_accelerators.empty())
        SetAcceleratorTable(wxNullAcceleratorTable);
    else
        SetAcceleratorTable(wxAcceleratorTable(int(m_accelerators.size()), m_accelerators.data()));
}

// Modes 1 to 4 need an active document; 0 and 5 work without one. It returns 1 on each path, also
// when nothing was switched. A refusal shows in m_editorMode, which keeps its value, and in the
// tabs, which are set back to it so that a click on a refused mode does not leave the wrong tab
// selected.
int CMainFrame::SetEditorMode(int mode, C3DObject* object) {
    if (mode == m_editorMode) {
        if (m_modeTabs != nullptr)
            m_modeTabs->SetSelection(m_editorMode);
        return 1;
    }
    CAppDoc* document = GetActiveDocument();
    // While a document is in transition, requests that concern it, or that find no active
    // document, are ignored. Another document that is active meanwhile can still switch.
    if (m_documentInTransition != nullptr && (document == m_documentInTransition || document == nullptr)) {
        if (m_modeTabs != nullptr)
            m_modeTabs->SetSelection(m_editorMode);
        return 1;
    }
    // The views are laid out several times on the way and again when the toolkit allocates their sizes:
    // they draw once, when the program is next idle.
    if (!m_drawingHeld) {
        // The flag pairs hold with release: several switches before the next idle hold drawing
        // once, and OnIdle gives it back once.
        m_drawingHeld = true;
        CAppView::HoldDrawing();
    }
    StoreModeLayout();
    wxMenuBar* newMenu = nullptr;
    // The web assistant is left only if the new mode can be entered. From mode 5 to mode 3 without
    // a document the switch below falls back to 5, so the pane has to stay in place.
    if (m_editorMode == 5 && (document != nullptr || mode == 0)) {
        m_webAssistantPane->Hide();
        m_documentArea->Show();
        newMenu = m_frameMenu;
        SetFrameAccelerators(m_frameAccelerators);
        // While this is set, TryBefore sends commands to it and not to the document; clearing it
        // hands them back to the document's views.
        m_activeView = nullptr;
        DragAcceptFiles(true);
        m_centre->Layout();
    }
    // The new mode is set before the document changes its views, so code called from there already
    // sees it. Each case that cannot go ahead puts the old value back.
    const int oldMode = m_editorMode;
    m_editorMode = mode;
    // A null menu from the document means it has none to offer. newMenu then keeps the frame's
    // menu when the web assistant was just left, or stays null, and the menu on the screen
    // remains.
    auto takeMenu = [&newMenu](wxMenuBar* menu) {
        if (menu != nullptr)
            newMenu = menu;
    };
    switch (mode) {
    case 0:
        if (document != nullptr)
            takeMenu(document->SwitchToSceneViews(object));
        ApplyModeLayout(0);
        break;
    case 1:
    case 2:
        if (document != nullptr) {
            takeMenu(mode == 1 ? document->SwitchToExtrusionEditor(object)
                               : document->SwitchToLatheEditor(object));
            ApplyModeLayout(mode);
        } else {
            m_editorMode = oldMode;
        }
        break;
    case 3:
        if (document != nullptr) {
            ApplyModeLayout(3);
            // Of the gallery bar's modes only 0 and 5 are carried into editor mode 3; any other
            // goes back to 0 before the document switches over.
            if (m_galleryToolbar != nullptr && m_galleryToolbar->GetMode() != 0 &&
                m_galleryToolbar->GetMode() != 5)
                m_galleryToolbar->SetMode(0);
            takeMenu(document->SwitchToModeler(object));
        } else {
            m_editorMode = oldMode;
        }
        break;
    case 4:
        if (document != nullptr) {
            ApplyModeLayout(4);
            takeMenu(document->SwitchToPreview());
        } else {
            m_editorMode = oldMode;
        }
        break;
    case 5:
        ApplyModeLayout(5);
        DragAcceptFiles(false);
        m_documentArea->Hide();
        m_webAssistantPane->Show();
        m_centre->Layout();
        // From here TryBefore offers commands to the pane first, even when a document is active.
        m_activeView = m_webAssistantPane;
        // Loaded at the first visit and kept for later ones. When another menu bar is on show at
        // the end, the destructor has to free this one.
        newMenu = m_webAssistantMenu != nullptr
                      ? m_webAssistantMenu
                      : (m_webAssistantMenu = LoadMenuBarResource(kWebAssistantMenuId));
        SetFrameAccelerators(LoadAcceleratorResource(kWebAssistantAcceleratorId));
        m_webAssistantPane->SetAcceleratorTable(wxNullAcceleratorTable);
        m_webAssistantPane->OnActivateView();
        if (document != nullptr)
            document->EnterWebAssistantMode();
        if (m_statusBar != nullptr)
            m_statusBar->CreateIndicators();
        break;
    default:
        m_editorMode = oldMode;
        break;
    }
    if (newMenu != nullptr) {
        SetFrameMenu(newMenu);
        // Only a menu that came from a document brings the document's table along. For the frame's
        // own menu and for mode 5 the accelerators were already set on the way and must not be
        // replaced here.
        if (document != nullptr && m_editorMode >= 0 && m_editorMode < 5 && newMenu != m_frameMenu)
            if (const std::vector<wxAcceleratorEntry>* table = document->GetDefaultAccelerator())
                SetFrameAccelerators(*table);
    }
    if (m_modeTabs != nullptr)
        m_modeTabs->SetSelection(m_editorMode);
    return 1;
}

void CMainFrame::OnModeTab(wxCommandEvent& event) {
    SetEditorMode(event.GetInt(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Documents

void CMainFrame::SetCurrentDocument(CAppDoc* document) {
    // Only a real change binds a document to the undo manager, so setting the same one twice costs
    // nothing. Null just clears the pointer.
    const bool changed = document != m_currentDocument;
    m_currentDocument = document;
    // The current document is the one the undo manager and the bars work on.
    if (changed && document != nullptr)
        document->BindToUndoManager();
}

// The active document belongs to the notebook page in front and is null when there is no such page
// or the page was added without a document. It need not equal m_currentDocument, which is set
// separately; EnableUserInterface uses that one as a fallback.
CAppDoc* CMainFrame::GetActiveDocument() const {
    for (const auto& [page, document] : m_pages)
        if (page == m_activePage)
            return document;
    return nullptr;
}

void CMainFrame::AddDocumentPage(wxWindow* page, CAppDoc* document) {
    if (page == nullptr || m_documentArea == nullptr)
        return;
    if (page->GetParent() != m_documentArea)
        page->Reparent(m_documentArea);
    // Entered in the list before the page is selected, because OnPageChanged finds the document
    // through m_pages. The other way round the page would be activated without a document.
    m_pages.emplace_back(page, document);
    const wxString title = document != nullptr ? document->GetUserReadableName() : wxString();
    m_documentArea->AddPage(page, title, false);
    m_documentArea->SetSelection(m_documentArea->GetPageIndex(page));
    // Selecting a page that already is the selection sends no event, so the handler is called
    // directly. If the event did come, OnPageChanged finds the page already active and returns, so
    // the activation is not done twice.
    wxAuiNotebookEvent changed(wxEVT_AUINOTEBOOK_PAGE_CHANGED, m_documentArea->GetId());
    changed.SetSelection(m_documentArea->GetPageIndex(page));
    OnPageChanged(changed);
}

void CMainFrame::RemoveDocumentPage(wxWindow* page) {
    const auto found = std::find_if(m_pages.begin(), m_pages.end(),
                                    [page](const auto& entry) { return entry.first == page; });
    if (found == m_pages.end())
        return;
    // The entry and m_activePage are dropped before the notebook lets go of the page. A page
    // change that the removal sets off then no longer sends a deactivation to the page that is
    // leaving.
    const bool wasActive = page == m_activePage;
    CAppDoc* document = found->second;
    m_pages.erase(found);
    if (wasActive)
        m_activePage = nullptr;
    if (document == m_currentDocument)
        SetCurrentDocument(nullptr);
    // RemovePage takes away the tab but does not destroy the window, which the caller still has to
    // deal with. A page the notebook no longer holds is passed over.
    const int index = m_documentArea->GetPageIndex(page);
    if (index != wxNOT_FOUND)
        m_documentArea->RemovePage(size_t(index));
    if (m_pages.empty()) {
        // Without a document the frame's own menu comes back.
        UpdateFrameMenu();
        UpdateCaption();
        return;
    }
    // The notebook chooses the next page itself and may do so without an event, so its activation
    // is run by hand as in AddDocumentPage. If the removed page was not in front, the active page
    // stays as it is.
    const int selected = m_documentArea->GetSelection();
    if (wasActive && selected != wxNOT_FOUND) {
        wxAuiNotebookEvent changed(wxEVT_AUINOTEBOOK_PAGE_CHANGED, m_documentArea->GetId());
        changed.SetSelection(selected);
        OnPageChanged(changed);
    }
}

void CMainFrame::OnPageChanged(wxAuiNotebookEvent& event) {
    const int index = event.GetSelection();
    wxWindow* page = index >= 0 && size_t(index) < m_documentArea->GetPageCount()
                         ? m_documentArea->GetPage(size_t(index))
                         : nullptr;
    if (page == m_activePage)
        return;
    // The activation the child frame answers; a page that does not answer is activated here alike.
    if (m_activePage != nullptr) {
        // Sent while m_activePage still names the old page. That is why GetActiveDocument returns
        // the document being left here, and DisconnectFromBars reaches the right one.
        wxActivateEvent deactivate(wxEVT_ACTIVATE, false, m_activePage->GetId());
        deactivate.SetEventObject(m_activePage);
        if (!m_activePage->GetEventHandler()->ProcessEvent(deactivate))
            if (CAppDoc* old = GetActiveDocument())
                old->DisconnectFromBars();
    }
    // Changed before the activation goes out, so that handlers calling GetActiveDocument get the
    // new page's document.
    m_activePage = page;
    if (page != nullptr) {
        wxActivateEvent activate(wxEVT_ACTIVATE, true, page->GetId());
        activate.SetEventObject(page);
        if (!page->GetEventHandler()->ProcessEvent(activate)) {
            // Each document has its own mode, so changing pages can change the whole editor with
            // it. A page without a document goes to mode 0.
            CAppDoc* document = GetActiveDocument();
            SetEditorMode(document != nullptr ? document->GetMode() : 0, nullptr);
            SetCurrentDocument(document);
        }
    }
    // The active document's menu and accelerators, whatever the mode switch left.
    UpdateFrameMenu();
    UpdateCaption();
}

void CMainFrame::UpdateCaption() {
    wxString caption = Text(57344);
    if (CAppDoc* document = GetActiveDocument())
        caption += " - " + document->GetUserReadableName();
    // OnIdle calls this again and again, so the title is set only when it differs, which spares
    // the window system needless updates.
    if (GetTitle() != caption)
        SetTitle(caption);
}

void CMainFrame::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (m_drawingHeld) {
        m_drawingHeld = false;
        CAppView::ReleaseDrawing();
    }
    // Nothing tells the frame when a document's name changes, so the tabs are compared with the
    // names at idle time. Only a tab whose text differs is written.
    for (const auto& [page, document] : m_pages) {
        const int index = m_documentArea->GetPageIndex(page);
        if (index == wxNOT_FOUND || document == nullptr)
            continue;
        const wxString title = document->GetUserReadableName();
        if (m_documentArea->GetPageText(size_t(index)) != title)
            m_documentArea->SetPageText(size_t(index), title);
    }
    UpdateCaption();
}

void CMainFrame::OnWindowNext(wxCommandEvent&) {
    if (m_documentArea != nullptr && m_documentArea->GetPageCount() > 1)
        m_documentArea->AdvanceSelection(true);
}

void CMainFrame::OnUpdateWindowNext(wxUpdateUIEvent& event) {
    event.Enable(m_activePage != nullptr);
}

bool CMainFrame::TryBefore(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    // m_routing stops a loop: a view or document handling the event may send it, or a new command,
    // back to the frame. Such an event takes the ordinary path and is not offered to the view
    // again.
    if (m_routing || (type != wxEVT_MENU && type != wxEVT_UPDATE_UI && type != KT_EVT_NOTIFY))
        return wxFrame::TryBefore(event);
    // The active view, then its document, before the frame (the bars' notifications too).
    m_routing = true;
    bool handled = false;
    // A set m_activeView, such as the web assistant pane, takes precedence over the document.
    // ProcessEventLocally keeps the event from climbing to the parent windows, so an unhandled one
    // returns here and the frame gets its own turn.
    if (m_activeView != nullptr) {
        handled = m_activeView->GetEventHandler()->ProcessEventLocally(event);
    } else if (CAppDoc* document = GetActiveDocument()) {
        // The first view is the fallback. The document manager's current view is preferred, but
        // only if it belongs to the active document, since the manager may still point at a view
        // of another. A document with no view gets the event itself.
        wxView* view = document->GetFirstView();
        if (wxDocManager* manager = document->GetDocumentManager())
            if (wxView* current = manager->GetCurrentView();
                current != nullptr && current->GetDocument() == document)
                view = current;
        handled = view != nullptr ? view->ProcessEventLocally(event) : document->ProcessEventLocally(event);
    }
    m_routing = false;
    return handled || wxFrame::TryBefore(event);
}

// ---------------------------------------------------------------------------------------------
// Bar toggles and update handlers

bool CMainFrame::IsBarShown(CAppControlBar* bar) const {
    if (bar == nullptr)
        return false;
    // The animation bars decide from their window's shown state.
    if (bar == static_cast<CAppControlBar*>(m_animationToolbar) ||
        bar == static_cast<CAppControlBar*>(m_previewAnimationToolbar))
        return bar->IsShown();
    const wxAuiPaneInfo* pane = bar->GetPane();
    return pane != nullptr && pane->IsShown();
}

void CMainFrame::ToggleBar(CAppControlBar* bar) {
    if (bar == nullptr)
        return;
    // Shown or hidden is read before the change, for the animation bars from the window and for
    // the others from the pane. The layout update that follows brings the two into line.
    ShowBar(bar, !IsBarShown(bar));
    RecalcLayout();
}

void CMainFrame::OnToggleBar(wxCommandEvent& event) {
    for (const auto& [command, bar] : kToggles)
        if (command == event.GetId())
            ToggleBar(GetBar(bar));
}

void CMainFrame::OnUpdateToggleBar(wxUpdateUIEvent& event) {
    for (const auto& [command, bar] : kToggles)
        if (command == event.GetId())
            event.Check(IsBarShown(GetBar(bar)));
}

void CMainFrame::OnUpdateActiveView(wxUpdateUIEvent& event) {
    event.Enable(m_activeView != nullptr);
}

void CMainFrame::OnUpdateNoCheck(wxUpdateUIEvent& event) {
    event.Check(false);
}

void CMainFrame::OnUpdateEmptyText(wxUpdateUIEvent& event) {
    event.SetText(wxString());
}

void CMainFrame::OnUpdateAlwaysEnabled(wxUpdateUIEvent& event) {
    event.Enable(true);
}

// ---------------------------------------------------------------------------------------------
// Destruction and closing

bool CMainFrame::Destroy() {
    // On a second call the bars and the manager are already gone, so it goes straight to the base
    // class.
    if (IsBeingDeleted())
        return wxFrame::Destroy();
    // Must come while the window still exists in its last state, since minimised and maximised are
    // read from it.
    SaveWindowPlacement();
    // The pane is detached before the bar is destroyed, so that the manager is not left with a
    // pane for a dead window. Nulling the member makes GetBars and the null tests elsewhere pass
    // over the bar from then on.
    auto drop = [this](auto*& bar) {
        if (bar == nullptr)
            return;
        m_manager.DetachPane(bar);
        bar->Destroy();
        bar = nullptr;
    };
    drop(m_editPropertyBar);
    drop(m_previewPropertyBar);
    drop(m_modelerPropertyBar);
    drop(m_trackballToolbar);
    drop(m_lightingToolbar);
    drop(m_animationToolbar);
    drop(m_galleryToolbar);
    drop(m_editToolbar);
    drop(m_modelerEditToolbar);
    drop(m_previewAnimationToolbar);
    drop(m_bezierToolbar);
    drop(m_latheToolbar);
    drop(m_hierarchyToolbar);
    drop(m_webAssistantToolbar);
    m_manager.UnInit();
    ReleaseScreenBackBuffer();
    return wxFrame::Destroy();
}

void CMainFrame::OnMoveOrSize(wxEvent&) {
    // Only a visible window in its normal state is recorded, so the saved rectangle is one the
    // window can be restored to. The rectangle before it is kept because a maximised size may
    // arrive ahead of the maximise event, whose handler then steps back to it.
    if (IsMaximized() || IsIconized() || IsFullScreen() || !IsShown())
        return;
    if (GetRect() != m_normalRect) {
        m_previousNormalRect = m_normalRect;
        m_normalRect = GetRect();
    }
}

void CMainFrame::SaveWindowPlacement() {
    // Only the first successful call writes. Without a profile or a rectangle the flag stays
    // clear, so a later call can still save.
    if (m_placementSaved)
        return;
    wxConfigBase* profile = wxConfigBase::Get(false);
    if (profile == nullptr || m_normalRect.IsEmpty())
        return;
    m_placementSaved = true;
    const wxString group = "/" + Text(10198) + "/";
    const int showCommand = IsIconized() ? kShowMinimized : IsMaximized() ? kShowMaximized : kShowNormal;
    // Edges are written, not sizes. A window of 1024 x 768 at left 100, top 50 stores top 50,
    // bottom 818, left 100 and right 1124. GetBottom and GetRight of wxRect would give one less,
    // so the sums are made by hand.
    const std::pair<unsigned, long> values[] = {
        {10194, m_normalRect.GetTop()},
        {10195, m_normalRect.GetTop() + m_normalRect.GetHeight()},
        {10196, m_normalRect.GetLeft()},
        {10197, m_normalRect.GetLeft() + m_normalRect.GetWidth()},
        {10199, 0},
        {10200, showCommand},
    };
    for (const auto& [name, value] : values)
        profile->Write(group + Text(name), value);
    profile->Flush();
}

// The order carries the meaning: the documents are asked first, so a refusal can still keep the
// program open with nothing torn down except a render that was stopped. Only then are layouts
// stored, documents closed, the DDE server stopped and the window destroyed.
void CMainFrame::OnClose(wxCloseEvent& event) {
    CKalvo3DApp* app = GetKalvoApp();
    // 2. A raster render of the current document stops.
    if (m_currentDocument != nullptr && m_currentDocument->IsRendering())
        m_currentDocument->CancelRendering();
    if (app != nullptr && app->GetMainFrame() == this) {
        // 4.1 Every modified document may be saved; a refusal keeps the program open.
        std::vector<CAppDoc*> documents;
        // The active document comes first, so the user is asked first about the one in view. Then
        // come the other pages and whatever else the document manager holds, each entered once,
        // because the same document can turn up in all three places.
        if (CAppDoc* active = GetActiveDocument())
            documents.push_back(active);
        for (const auto& [page, document] : m_pages)
            if (document != nullptr &&
                std::find(documents.begin(), documents.end(), document) == documents.end())
                documents.push_back(document);
        if (wxDocManager* manager = app->GetDocManager())
            for (wxDocument* document : manager->GetDocumentsVector())
                if (auto* appDocument = dynamic_cast<CAppDoc*>(document);
                    appDocument != nullptr &&
                    std::find(documents.begin(), documents.end(), appDocument) == documents.end())
                    documents.push_back(appDocument);
        for (CAppDoc* document : documents) {
            if (!document->OnSaveModified()) {
                // When the close cannot be vetoed, a refusal only ends the questions and closing
                // goes on. The documents not yet asked about are then closed like the others.
                if (event.CanVeto()) {
                    event.Veto();
                    return;
                }
                break;
            }
        }
        // 4.4 to 4.6 The mode layouts: 0, 4, 1, 2 and 3 are stored; 5 never is.
        StoreModeLayout();
        wxConfigBase* profile = wxConfigBase::Get(false);
        for (int mode : {0, 4, 1, 2, 3})
            m_modeLayouts[size_t(mode)].SaveState(profile, Text(kLayoutNameIds[mode]));
        if (profile != nullptr)
            profile->Flush();
        for (CAppDockState& state : m_modeLayouts)
            state.Clear();
        // 4.7 The documents close without asking again.
        if (m_editorMode == 5)
            m_activeView = nullptr;
        for (CAppDoc* document : documents)
            document->Modify(false);
        if (wxDocManager* manager = app->GetDocManager())
            manager->CloseDocuments(true);
    }
    // Stopped before the windows go, so that no waiting command of another start opens a document
    // in a frame that is closing.
    m_ddeTimer.Stop();
    m_ddeServer.reset();
    if (m_webAssistantPane != nullptr) {
        // The active view may be the pane that goes next, and TryBefore would still send events to
        // it.
        m_activeView = nullptr;
        m_webAssistantPane->Destroy();
        m_webAssistantPane = nullptr;
    }
    Destroy();
}

// ---------------------------------------------------------------------------------------------
// Services

int CMainFrame::EnableModeTabs(int enable) {
    if (m_modeTabs == nullptr)
        return 0;
    m_modeTabs->Enable(enable != 0);
    m_modeTabs->Refresh();
    return 1;
}

int CMainFrame::EnableUserInterface(int enable) {
    // Only the bars listed here are switched. Others, such as the lathe and hierarchy bars, keep
    // their state through a lock.
    CAppControlBar* bars[] = {m_animationToolbar, m_editPropertyBar, m_editToolbar,     m_modelerEditToolbar,
                              m_galleryToolbar,   m_lightingToolbar, m_trackballToolbar};
    wxMenuBar* menu = GetMenuBar();
    if (!enable) {
        // 1. and 2.
        if (m_heldDocument == nullptr) {
            // Taken only when no document is held yet, so a repeated lock keeps the one from the
            // first. With no page in front the current document is held instead.
            m_heldDocument = GetActiveDocument() != nullptr ? GetActiveDocument() : m_currentDocument;
            if (m_heldDocument != nullptr)
                m_heldDocument->SetActive(false);
        }
        m_savedActiveView = m_activeView;
        m_activeView = nullptr;
        // 3. to 5.
        for (CAppControlBar* bar : bars)
            if (bar != nullptr)
                bar->Enable(false);
        if (menu != nullptr)
            for (size_t i = 0; i < menu->GetMenuCount(); ++i)
                menu->EnableTop(i, false);
    } else {
        for (CAppControlBar* bar : bars)
            if (bar != nullptr)
                bar->Enable(true);
        if (menu != nullptr)
            for (size_t i = 0; i < menu->GetMenuCount(); ++i)
                menu->EnableTop(i, true);
        if (m_heldDocument != nullptr) {
            // Cleared before SetActive runs the document's own code, so that a lock started from
            // there can hold a document anew.
            CAppDoc* held = m_heldDocument;
            m_heldDocument = nullptr;
            held->SetActive(true);
            SetCurrentDocument(held);
            if (m_savedActiveView != nullptr)
                m_activeView = m_savedActiveView;
        }
        m_savedActiveView = nullptr;
    }
    return EnableModeTabs(enable);
}

void CMainFrame::OnLockCommand(wxCommandEvent& event) {
    EnableUserInterface(event.GetId() == kUnlockCommand ? 1 : 0);
}

bool CMainFrame::OnKeyStateDown(int virtualKey, long keyData) {
    CAppDoc* document = GetActiveDocument();
    return document != nullptr && document->OnKeyPressed(virtualKey, keyData);
}

bool CMainFrame::OnKeyStateUp(int virtualKey, long keyData) {
    CAppDoc* document = GetActiveDocument();
    return document != nullptr && document->OnKeyReleased(virtualKey, keyData);
}

void CMainFrame::OnGalleryManager(wxCommandEvent& event) {
    for (int page = 0; page < int(std::size(kGalleryManagerCommands)); ++page)
        if (kGalleryManagerCommands[page] == event.GetId())
            OpenGalleryManager(page);
}

void CMainFrame::OpenGalleryManager(int firstPage) {
    {
        // The inner scope ends the dialog before the bars refresh. The pages are children of its
        // book, so they are destroyed along with it and need no delete.
        wxPropertySheetDialog sheet(this, wxID_ANY, Text(kGalleryManagerCaptionId));
        sheet.CreateButtons(wxOK | wxCANCEL);
        wxBookCtrlBase* book = sheet.GetBookCtrl();
        auto* animations = new CAnimationsDialog(AnimationGallery(), kAnimationPageCaption,
                                                 kAnimationPageName, g_AnimationsFolder, kAnimationExtension, 0);
        animations->Create(book);
        auto* materials = new CMaterials;
        materials->Create(book);
        auto* environments = new CEnvironments;
        environments->Create(book);
        auto* lighting = new CAnimationsDialog(LightingSetGallery(), kLightingPageCaption, kLightingPageName,
                                               g_LightingFolder, kLightingExtension, 1);
        lighting->Create(book);
        auto* models = new CAnimationsDialog(ModelSetGallery(), kModelPageCaption, kModelPageName, g_ModelsFolder,
                                             kModelExtension, 1);
        models->Create(book);
        // This order gives the page numbers that OnGalleryManager passes in, so it has to match
        // kGalleryManagerCommands. A firstPage out of range leaves the book on its own first
        // choice.
        book->AddPage(animations, Text(kAnimationPageCaption));
        book->AddPage(materials, Text(kMaterialPageCaption));
        book->AddPage(environments, Text(kEnvironmentPageCaption));
        book->AddPage(lighting, Text(kLightingPageCaption));
        book->AddPage(models, Text(kModelPageCaption));
        if (firstPage >= 0 && size_t(firstPage) < book->GetPageCount())
            book->SetSelection(size_t(firstPage));
        // Comes after the pages have been added, since the dialog takes its size from them.
        sheet.LayoutDialog();
        sheet.ShowModal();
    }
    // Whatever the answer, the bars that show the galleries read them again.
    if (m_editPropertyBar != nullptr)
        m_editPropertyBar->RefreshMaterialList();
    if (m_galleryToolbar != nullptr)
        m_galleryToolbar->RefreshAllTabs();
}

void CMainFrame::ShowInWebAssistant(int commandId) {
    if (m_webAssistantPane == nullptr)
        return;
    SetEditorMode(5, nullptr);
    // Queued, not processed at once, so the command runs after the mode switch has finished and
    // TryBefore offers it to the pane. QueueEvent takes over the event, which is why it is made
    // with new and not deleted here.
    wxCommandEvent* command = new wxCommandEvent(wxEVT_MENU, commandId);
    command->SetEventObject(this);
    QueueEvent(command);
}

bool CMainFrame::StartDdeServer(const std::filesystem::path& socket) {
    auto server = std::make_unique<CAppDdeServer>(this);
    // The new server replaces the member only once it has started. If starting fails, m_ddeServer
    // stays as it was.
    if (!server->Start(socket))
        return false;
    m_ddeServer = std::move(server);
    m_ddeTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Commands of other starts wait for a long job to end.
        if (IsInputLocked()) {
            // The commands stay in the queue and the timer looks again 100 ms later, until the
            // lock has gone.
            m_ddeTimer.StartOnce(100);
            return;
        }
        // The batch is taken out before any command runs. OnDDECommand may let further commands
        // arrive, and these go into the emptied queue and start the timer anew instead of changing
        // the vector being walked.
        const std::vector<wxString> commands = std::move(m_ddeCommands);
        m_ddeCommands.clear();
        CKalvo3DApp* app = GetKalvoApp();
        for (const wxString& command : commands)
            if (app != nullptr)
                app->OnDDECommand(command);
    });
    return true;
}

void CMainFrame::StopDdeServer() {
    m_ddeTimer.Stop();
    m_ddeServer.reset();
}

// True means accepted, not carried out: the command waits in the queue and runs from the timer
// about 100 ms later, so the caller is not held up. Commands that arrive while the timer runs join
// the same batch. One of kCommandLimit characters or more is refused.
bool CMainFrame::DdeExecute(const wxString& command) {
    if (command.length() >= appipc::kCommandLimit)
        return false;
    m_ddeCommands.push_back(command);
    if (!m_ddeTimer.IsRunning())
        m_ddeTimer.StartOnce(100);
    return true;
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event) {
    CKalvo3DApp* app = GetKalvoApp();
    // Mode 5 also turns drop acceptance off in SetEditorMode; the test here covers a drop that
    // still comes through.
    if (app == nullptr || m_editorMode == 5)
        return;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        app->OpenDocumentFile(KTString(event.GetFiles()[i].utf8_str().data()));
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
    // Letters are brought to capitals on both sides, so an entry matches whichever way it was
    // written: 'a' is 97, and less 32 it becomes 65, 'A'.
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    for (const wxAcceleratorEntry& entry : m_accelerators) {
        int entryKey = entry.GetKeyCode();
        if (entryKey >= 'a' && entryKey <= 'z')
            entryKey -= 'a' - 'A';
        // The modifiers must be the same, not merely included: an entry for Ctrl+S does not answer
        // Ctrl+Shift+S. Other flag bits of the entry are masked out before the comparison.
        if (entryKey != key || (entry.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT)) != flags)
            continue;
        // The update handlers are asked first, as for a menu item. A command they disable does not
        // run and the key is reported as unused; if none of them says anything about enabling, the
        // command goes ahead. The first matching entry decides, and later ones are not tried.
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

// ---------------------------------------------------------------------------------------------
// Progress forwarding

wxStatusBar* CMainFrame::GetMessageBar() const {
    // A hidden status bar counts as none. The progress methods use this to leave the bar alone
    // while it is not on the screen.
    return m_statusBar != nullptr && m_statusBar->IsShown() ? m_statusBar : nullptr;
}

wxWindow* CMainFrame::GetProgressWindow() const {
    return GetMessageBar() != nullptr ? m_statusBar->GetProgressWindow() : nullptr;
}

void CMainFrame::DoGiveHelp(const wxString& text, bool show) {
    // Menu prompts leave the status bar alone while it shows the progress window.
    if (m_statusBar != nullptr && m_statusBar->IsShown() && m_statusBar->IsProgressShown())
        return;
    wxFrame::DoGiveHelp(text, show);
}

void CMainFrame::ShowProgress(bool withCancel, int* cancelled, platform::Event* cancelEvent) {
    // On a worker thread the first half of the test is true, so the window's state is not read
    // there and the call is passed on. On the interface thread it is forwarded only while the bar
    // is shown. The other progress calls to the status bar use the same test.
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->ShowProgress(withCancel, cancelled, cancelEvent);
    // A job on the interface thread holds the input until its progress hides; one shown for a worker
    // leaves the window open to the user.
    if (wxThread::IsMain() && m_progressLock == nullptr && IsProgressVisible())
        m_progressLock = std::make_unique<ProgressInputLock>(this);
}

void CMainFrame::HideProgress() {
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->HideProgress();
    // Tested after the hide, so input stays locked for as long as the status bar still reports its
    // progress as shown. A worker leaves the lock alone, since it belongs to a job on the
    // interface thread.
    if (wxThread::IsMain() && !IsProgressVisible())
        m_progressLock.reset();
}

bool CMainFrame::IsInputLocked() {
    return ProgressInputLock::s_active != nullptr;
}

bool CMainFrame::ProgressInputLock::ReachesProgressWindow(const wxEvent& event) const {
    wxObject* object = event.GetEventObject();
    wxWindow* window = dynamic_cast<wxWindow*>(object);
    // Keys go to the window that has the focus (the hook's own object is the top-level window).
    if (event.GetEventType() == wxEVT_CHAR_HOOK || event.GetEventType() == wxEVT_KEY_DOWN ||
        event.GetEventType() == wxEVT_KEY_UP || event.GetEventType() == wxEVT_CHAR)
        if (wxWindow* focus = wxWindow::FindFocus())
            window = focus;
    // Menu events name the menu and not a window, so the window it belongs to stands in for it.
    if (window == nullptr)
        if (auto* menu = dynamic_cast<wxMenu*>(object))
            window = menu->GetWindow();
    // An event whose origin cannot be traced to a window does not count as the progress window's,
    // so a kind that is refused stays refused.
    if (window == nullptr)
        return false;
    const wxWindow* progress =
        m_frame->m_statusBar != nullptr ? m_frame->m_statusBar->GetProgressWindow() : nullptr;
    // Climbs through the parents, so that the Cancel button and other children of the progress
    // window count as part of it. The loop ends before it tests a null window, so nothing matches
    // when there is no progress window.
    for (const wxWindow* w = window; w != nullptr; w = w->GetParent())
        if (w == progress)
            return true;
    // Boxes and dialogs the job opens take their own input.
    return dynamic_cast<wxDialog*>(wxGetTopLevelParent(window)) != nullptr;
}

int CMainFrame::ProgressInputLock::FilterEvent(wxEvent& event) {
    // The job's own commands and events, sent where it runs.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    // Suppose the job starts in the main loop at yield depth 0. What it sends itself arrives at
    // depth 0 and passes; when PumpEvents yields, the depth is 1 and the events dispatched then
    // are examined. A loop opened inside the job is a different loop, so its events are examined
    // as well.
    if (active == m_loop && YieldLevel(active) <= m_yieldLevel)
        return Event_Skip;
    const wxEventType type = event.GetEventType();
    bool refuse = false;
    bool beep = false;
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_RIGHT_DOWN ||
        type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN || type == wxEVT_LEFT_DCLICK ||
        type == wxEVT_MIDDLE_DCLICK || type == wxEVT_RIGHT_DCLICK || type == wxEVT_AUX1_DCLICK ||
        type == wxEVT_AUX2_DCLICK) {
        refuse = beep = true;
    } else if (type == wxEVT_LEFT_UP || type == wxEVT_MIDDLE_UP || type == wxEVT_RIGHT_UP ||
               type == wxEVT_AUX1_UP || type == wxEVT_AUX2_UP || type == wxEVT_MOTION ||
               type == wxEVT_MOUSEWHEEL || type == wxEVT_CONTEXT_MENU || type == wxEVT_KEY_UP ||
               type == wxEVT_CHAR) {
        // Refused without a sound: releases, movement and the like go with a press or come in
        // streams, and would turn one refused click into several beeps.
        refuse = true;
    } else if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
        const int code = static_cast<wxKeyEvent&>(event).GetKeyCode();
        refuse = true;
        // A modifier pressed on its own is often just the start of a key combination, so it is
        // held back silently and only the key that follows beeps.
        beep = code != WXK_SHIFT && code != WXK_CONTROL && code != WXK_ALT && code != WXK_RAW_CONTROL &&
               code != WXK_WINDOWS_LEFT && code != WXK_WINDOWS_RIGHT;
    } else if (type == wxEVT_MENU) {
        // The lock commands themselves still work.
        refuse = beep = event.GetId() != kUnlockCommand && event.GetId() != kLockCommand;
    } else if (type == wxEVT_BUTTON || type == wxEVT_TOGGLEBUTTON || type == wxEVT_CHECKBOX ||
               type == wxEVT_RADIOBUTTON || type == wxEVT_TOOL_DROPDOWN || type == wxEVT_DROP_FILES) {
        refuse = beep = true;
    } else if (type == wxEVT_CLOSE_WINDOW) {
        // A close that cannot be vetoed is let through, because refusing it would have no effect
        // on the sender.
        refuse = beep = static_cast<wxCloseEvent&>(event).CanVeto();
    }
    // The origin is looked up only for events that would be refused; all others pass without the
    // search through the parents.
    if (!refuse || ReachesProgressWindow(event))
        return Event_Skip;
    // The veto is the answer the sender reads. With Event_Processed alone, Close would report that
    // the window had been closed.
    if (type == wxEVT_CLOSE_WINDOW)
        static_cast<wxCloseEvent&>(event).Veto();
    if (beep)
        platform::Beep();
    return Event_Processed;
}

void CMainFrame::SetProgressRange(int low, int high) {
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->SetProgressRange(low, high);
}

void CMainFrame::SetProgressPos(int position) {
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->SetProgressPosition(position);
}

void CMainFrame::SetProgressText(const char* text) {
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->SetProgressText(text);
}

void CMainFrame::SetProgressSubText(const char* text) {
    if (m_statusBar != nullptr && (!wxThread::IsMain() || GetMessageBar() != nullptr))
        m_statusBar->SetProgressSubText(text);
}

void CMainFrame::ShowProgressCancel() {
    // Windows may be changed on the interface thread only, so a worker posts the call there and
    // goes on without waiting. The progress window is looked up when the posted call runs, as it
    // may have gone by then.
    if (!wxThread::IsMain()) {
        CallAfter([this] { ShowProgressCancel(); });
        return;
    }
    if (CProgressTextWindow* progress =
            GetMessageBar() != nullptr ? m_statusBar->GetProgressWindow() : nullptr)
        if (progress->GetCancelButton() != nullptr)
            progress->GetCancelButton()->Show();
}

void CMainFrame::HideProgressCancel() {
    if (!wxThread::IsMain()) {
        CallAfter([this] { HideProgressCancel(); });
        return;
    }
    if (CProgressTextWindow* progress =
            GetMessageBar() != nullptr ? m_statusBar->GetProgressWindow() : nullptr)
        if (progress->GetCancelButton() != nullptr)
            progress->GetCancelButton()->Hide();
}

bool CMainFrame::IsProgressVisible() const {
    return GetMessageBar() != nullptr && m_statusBar->IsProgressShown();
}

void CMainFrame::PumpEvents() {
    // Events belong to the interface thread; a worker calling this does nothing, and the main loop
    // goes on serving the windows.
    if (!wxThread::IsMain())
        return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        // Lets all kinds of events through, user input included, so that Cancel can be clicked.
        // Yielding also raises the loop's yield level, which is how ProgressInputLock knows these
        // events from the job's own.
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    // No loop is active, as before the main loop starts. The guarantor supplies a temporary one
    // for this scope, so that waiting events can still be dispatched.
    wxEventLoopGuarantor guarantor;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
}
