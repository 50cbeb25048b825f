/*
 * Holds one document's scene, operating mode, undo stacks and output settings, and connects them
 * to the tool bars that the main frame owns. SetActive attaches the document to the undo manager
 * and the bars or detaches it again, so a document must be detached before it is destroyed. Edits
 * mark the document modified and then refresh the views, the time line and the bars from the
 * current selection. The operating mode decides which menu, accelerator table, editor view and key
 * handler apply. Progress calls go on to the main frame, while the callbacks at the end report a
 * set cancel event to long-running work.
 */
#include "app/CAppDoc.h"

#include "app/AppResources.h"
#include "app/CAppPreviewView.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "app/CEditPropertyBar.h"
#include "app/CHierarchyToolbar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CBezierObjectEditorView.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/CVector.h"
#include "modeler/KTOperatingMode.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "movie/CColor.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/KTControls.h"
#include "platform/MessageBox.h"
#include "scene/CKeyFrameList.h"
#include "scene/CSceneObject.h"

#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/thread.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(CAppDoc, wxDocument);

namespace {

constexpr unsigned kAskToSaveId = 61704;
constexpr unsigned kAppTitleId = 0xE000;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

CKalvo3DApp* App() {
    return GetKalvoApp();
}

// The first view of the list that is a T.
template <class T> T* FirstViewOf(const wxDocument& document) {
    for (wxList::compatibility_iterator node = document.GetViews().GetFirst(); node; node = node->GetNext())
        if (T* view = dynamic_cast<T*>(static_cast<wxView*>(node->GetData())))
            return view;
    return nullptr;
}

} // namespace

CAppDoc::CAppDoc() {
    // The main frame exists before the document template creates documents.
    CKalvo3DApp* app = App();
    // Without a main frame no scene or mode record is built here, which is why the methods below
    // test these pointers before using them.
    m_mainFrame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (m_mainFrame != nullptr)
        BuildScene();
    LoadModeResources();
    BindFileCommands();
    BindEditCommands();
    BindImportExportCommands();
    BindObjectCommands();
    // The lighting tool bar's notifications come on the main frame's route.
    Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) { OnLightingToolbarCommand(event.GetInt()); },
         CMainFrame::kLightingToolbarId);
}

CAppDoc::~CAppDoc() {
    // Nothing may reach this document once it is gone.
    DisconnectFromBars();
    // The frame's pointer is cleared only if it still names this document; another document may
    // have become current already.
    if (m_mainFrame != nullptr && m_mainFrame->GetCurrentDocument() == this)
        m_mainFrame->SetCurrentDocument(nullptr);
    // Both listener registrations are removed while the document's references are still held,
    // because either object may be gone after its Release.
    if (m_scene != nullptr)
        m_scene->RemoveChangeListener(this);
    if (m_mode != nullptr)
        m_mode->RemoveChangeListener(this);
    // Records on the stacks may still hold the scene and the mode record: they free them last.
    if (m_scene != nullptr)
        m_scene->Release();
    if (m_mode != nullptr)
        m_mode->Release();
    m_scene = nullptr;
    m_mode = nullptr;
    FreeModeResources();
    // The listener list and the stacks go with the members.
}

// Can run again on the same document: the old mode record and scene are unhooked and released
// before their successors are made, and the listener list is built anew. Without the application
// object nothing is changed.
void CAppDoc::BuildScene() {
    CKalvo3DApp* app = App();
    if (app == nullptr)
        return;
    const CUserPreferences& prefs = app->GetPreferences();
    // 1. Members.
    m_selected = nullptr;
    m_modelerObject = nullptr;
    m_formatWord = kFormatWord;
    m_flags = 0;
    m_firstInsertion = 1;
    // Turns the step into whole hundredths. The added 0.005 becomes half a unit after the
    // multiplication, so truncation rounds to the nearest: 0.1 gives 10.5 and then 10, and a value
    // stored slightly below 0.1 still gives 10.
    m_nudgeStep = std::trunc((double(prefs.nudgeStep) + 0.005) * 100.0);
    m_viewOptions = 0;
    m_renderingView = nullptr;
    m_activeSceneView = nullptr;
    m_trackballDrag = 0;
    m_undoStepCounter = 0;
    m_time = 0.0;
    m_openingTime = 0.0;
    m_viewLayout = LayoutFromPreference(prefs.viewportLayout);
    m_maximizedView = -1;
    // 2. The mode record.
    if (m_mode != nullptr) {
        m_mode->RemoveChangeListener(this);
        m_mode->Release();
    }
    m_mode = new KTOperatingMode;
    m_mode->EnableUndo();
    // This is the document's own reference; the destructor or the next BuildScene gives it back.
    m_mode->AddRef();
    m_mode->AddChangeListener(this);
    // 3. The scene.
    if (m_scene != nullptr) {
        m_scene->RemoveChangeListener(this);
        m_scene->Release();
    }
    m_scene = new CSceneObject;
    m_scene->EnableUndo();
    m_scene->AddRef();
    m_scene->AddChangeListener(this);
    // 4. The background, fully transparent.
    {
        // The suppressor lasts only to the end of this block, so it covers the initial background
        // and none of the later steps.
        KTUndoSuppressor suppress;
        CColor background;
        background.SetCOLORREF(prefs.backgroundColor);
        background.m_transparency = 1.0f;
        m_scene->SetBackgroundColor(background);
    }
    // 5. The step limit follows the preference.
    m_undo.SetLimitSource(&prefs.undoLimit);
    // 6. The output size.
    m_extent.SetUnits(prefs.outputExtent.GetUnits());
    m_extent.SetSize(CSVector2D(prefs.outputExtent.GetWidth(), prefs.outputExtent.GetHeight()));
    // 7. Frame rate and time flags.
    m_animation.framesPerSecond = uint32_t(prefs.frameRate);
    if (IsAnimationTimeInSeconds())
        m_animation.flags |= CAnimationParameters::kTimeInSeconds;
    else
        m_animation.flags &= ~CAnimationParameters::kTimeInSeconds;
    if (prefs.lengthIsFrameCount)
        m_animation.flags |= CAnimationParameters::kFrameCountIsLength;
    else
        m_animation.flags &= ~CAnimationParameters::kFrameCountIsLength;
    // The export types of the preferences.
    m_exportData.m_vectorExportType = prefs.vectorExportType;
    m_exportData.m_rasterExportType = prefs.alternateExportType;
    // 8. The listeners of this document.
    m_listeners.RemoveAll();
    m_listeners.AddTail(static_cast<KTChangeListener*>(this));
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar())
        if (KTChangeListener* listener = hierarchy->GetListener())
            m_listeners.AddTail(listener);
}

int CAppDoc::LayoutFromPreference(int index) {
    // Maps the preference's position to a layout number: position 1 gives layout 5 and position 4
    // gives layout 2. A position outside 0 to 6 gives 0.
    static constexpr int kLayouts[] = {1, 5, 6, 7, 2, 3, 4};
    return index >= 0 && index < int(std::size(kLayouts)) ? kLayouts[index] : 0;
}

void CAppDoc::LoadModeResources() {
    for (int mode = 0; mode < kModeCount; ++mode) {
        m_menus[mode] = LoadMenuBarResource(kMenuIds[mode]);
        m_accelerators[mode] = LoadAcceleratorResource(kAcceleratorIds[mode]);
    }
}

void CAppDoc::FreeModeResources() {
    // Loops by reference so that the stored pointers themselves are nulled, including those of
    // menus left to their frame.
    for (wxMenuBar*& menu : m_menus) {
        // A menu a frame still shows is the frame's to free.
        if (menu != nullptr && menu->GetFrame() == nullptr)
            delete menu;
        menu = nullptr;
    }
    for (std::vector<wxAcceleratorEntry>& table : m_accelerators)
        table.clear();
}

int CAppDoc::GetMode() const {
    return m_mode != nullptr ? m_mode->GetMode() : kModeSceneViews;
}

wxWindow* CAppDoc::GetMainFrame() const {
    return m_mainFrame;
}

// ---------------------------------------------------------------------------------------------
// Class library overrides

wxMenuBar* CAppDoc::GetDefaultMenu() const {
    const int mode = GetMode();
    // A mode outside the table yields null instead of an out-of-range read.
    return mode >= 0 && mode < kModeCount ? m_menus[mode] : nullptr;
}

const std::vector<wxAcceleratorEntry>* CAppDoc::GetDefaultAccelerator() const {
    // While a hierarchy label is being edited no table is handed out, so that keys typed into the
    // label are not taken for the mode's commands.
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar();
        hierarchy != nullptr && hierarchy->IsEditingLabel())
        return nullptr;
    const int mode = GetMode();
    return mode >= 0 && mode < kModeCount ? &m_accelerators[mode] : nullptr;
}

bool CAppDoc::IsModified() const {
    return wxDocument::IsModified();
}

void CAppDoc::Modify(bool modified) {
    wxDocument::Modify(modified);
}

bool CAppDoc::OnSaveModified() {
    // The modeler tracks its changes itself. They have to be carried into the document's flag
    // before the test below, or closing with only modeler edits would ask nothing.
    if (GetMode() == kModeModeler)
        if (KTAppModelerView* modeler = FindModelerView(); modeler != nullptr && modeler->WasChanged())
            SetModified(true, true);
    if (!IsModified())
        return true;
    KTString question = Text(kAskToSaveId);
    const KTString title(GetUserReadableName().utf8_str().data());
    KTString text;
    // The loaded question may have a place for the title; if it has none, the title is appended so
    // that the user still sees which document is meant.
    if (question.Find("%s") >= 0)
        text.Format(question.GetString(), title.GetString());
    else
        text = question + title;
    const int answer =
        platform::ShowMessageBox(text.GetString(), Text(kAppTitleId).GetString(),
                                 platform::kMessageYesNoCancel | platform::kMessageIconWarning);
    if (answer == platform::kAnswerCancel)
        return false;
    // "No" drops the modified state and lets the caller go on. "Cancel" answers false, and "Yes"
    // answers with the result of Save, so a failed save also stops the caller.
    if (answer == platform::kAnswerNo) {
        Modify(false);
        return true;
    }
    return Save();
}

bool CAppDoc::OnNewDocument() {
    if (!wxDocument::OnNewDocument())
        return false;
    // The document becomes the frame's current one before the switch to the scene views and the
    // refreshes below.
    if (m_mainFrame != nullptr)
        m_mainFrame->SetCurrentDocument(this);
    {
        KTUndoSuppressor suppress;
        SwitchToSceneViews(nullptr);
    }
    // Sends the extent already held through SetExtent for its side effects, the layout of the
    // views and the trackball update. The copy keeps the argument apart from the member being
    // assigned.
    const CExtentObject extent = m_extent;
    SetExtent(extent);
    // 5. After an import into the new document every view frames it, save one that shows the file's own
    // camera.
    const bool imported = (m_flags & (kFlagFitView0 | kFlagFitView1)) != 0;
    if (m_flags & kFlagFitView0) {
        m_flags &= ~kFlagFitView0;
        if (CAppView* view = GetView(0))
            view->FrameScene(0, 1);
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->UpdateTrackball();
    }
    if (m_flags & kFlagFitView1) {
        m_flags &= ~kFlagFitView1;
        if (CAppView* view = GetView(1))
            view->FrameScene(0, 1);
    }
    if (imported && m_scene != nullptr && m_scene->GetChildCount() > 0) {
        // Views 2 and 3 have no fit flag of their own, so the comparison of cameras decides: a
        // view that shows the scene's camera for its position keeps its framing.
        for (int i = 2; i < 4; ++i)
            if (CAppView* view = GetView(i); view != nullptr && view->GetCamera() != m_scene->GetCamera(i))
                view->FrameScene(0, 1);
        m_firstInsertion = 0;
    }
    m_exportData.m_outputFolder = g_ExportFolder;
    RefreshSelectionBars(1, 0, 1);
    // SetExtent above has marked the document modified, so this reset has to follow it; a fresh
    // document would otherwise ask to be saved. The layout flag below is cleared for the same
    // reason.
    Modify(false);
    SetChanged();
    m_flags &= ~kFlagLayoutChanged;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Modified and changed state

void CAppDoc::SetModified(bool modified, bool changed) {
    // While the main frame holds a document, the whole call is ignored, including a request to
    // clear the modified state.
    if (m_mainFrame != nullptr && m_mainFrame->GetHeldDocument() != nullptr)
        return;
    // The modified state is set or cleared as asked, but the changed flag is only ever added here:
    // SetModified(false, false) leaves it standing.
    Modify(modified);
    if (changed)
        m_flags |= kFlagChanged;
}

bool CAppDoc::IsAnimateMode() const {
    return m_scene != nullptr && (m_scene->GetFlags() & CAnimatedObject::kAnimateMode) != 0;
}

void CAppDoc::SetPlaying(bool playing) {
    if (playing)
        m_flags |= kFlagPlaying;
    else
        m_flags &= ~kFlagPlaying;
}

// ---------------------------------------------------------------------------------------------
// Views

CAppView* CAppDoc::GetView(int i) const {
    if (i < 0)
        return nullptr;
    int index = 0;
    // The position counts views of any type. If the view at that position is not a CAppView the
    // answer is null, and the search does not move on to the next one.
    for (wxList::compatibility_iterator node = GetViews().GetFirst(); node; node = node->GetNext(), ++index)
        if (index == i)
            return dynamic_cast<CAppView*>(static_cast<wxView*>(node->GetData()));
    return nullptr;
}

C3DObject* CAppDoc::GetViewCamera(int i) const {
    // Only positions 0 to 3 have a scene camera to offer; negative positions are turned away by
    // GetView.
    if (i > 3)
        return nullptr;
    CAppView* view = GetView(i);
    return view != nullptr ? view->GetCamera() : nullptr;
}

CBezierObjectEditorView* CAppDoc::FindObjectEditorView() const {
    return FirstViewOf<CBezierObjectEditorView>(*this);
}

CBezierPathEditorView* CAppDoc::FindPathEditorView() const {
    for (wxList::compatibility_iterator node = GetViews().GetFirst(); node; node = node->GetNext()) {
        wxView* view = static_cast<wxView*>(node->GetData());
        // The object editor view is also a path editor view, so the cast below would accept it; it
        // is ruled out first to find the plain path editor.
        if (dynamic_cast<CBezierObjectEditorView*>(view) == nullptr)
            if (auto* path = dynamic_cast<CBezierPathEditorView*>(view))
                return path;
    }
    return nullptr;
}

KTAppModelerView* CAppDoc::FindModelerView() const {
    return FirstViewOf<KTAppModelerView>(*this);
}

CAppPreviewView* CAppDoc::FindPreviewView() const {
    return FirstViewOf<CAppPreviewView>(*this);
}

// Picks the camera for one of the first four views: the scene's camera for that position if there
// is one, otherwise a standard camera of the view. Null comes back for a view outside those four.
C3DObject* CAppDoc::ChooseViewCamera(CAppView* view) {
    if (view == nullptr)
        return nullptr;
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (GetView(i) == view)
            index = i;
    if (index < 0)
        return nullptr;
    if (C3DObject* camera = m_scene != nullptr ? m_scene->GetCamera(index) : nullptr) {
        // A camera from the scene brings its own framing, so the pending fit of this view is
        // cancelled; otherwise OnNewDocument would reframe it.
        if (index == 0)
            m_flags &= ~kFlagFitView0;
        else if (index == 1)
            m_flags &= ~kFlagFitView1;
        return camera;
    }
    // Indexed by view position: view 0 asks for standard camera 1, view 1 for 3, view 2 for 6 and
    // view 3 for 0.
    static constexpr int kStandardCameras[4] = {1, 3, 6, 0};
    return view->GetStandardCamera(kStandardCameras[index]);
}

bool CAppDoc::IsRendering() const {
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i); view != nullptr && view->IsRenderRunning())
            return true;
    return false;
}

// Cancels at most one render per call, the first one found in view order, and answers whether
// there was one. If views 0 and 2 are rendering, the first call reaches view 0 only.
bool CAppDoc::CancelRendering() {
    for (int i = 0; i < 4; ++i) {
        CAppView* view = GetView(i);
        if (view != nullptr && view->IsRenderRunning()) {
            view->CancelRender();
            return true;
        }
    }
    return false;
}

void CAppDoc::CommitModelerEdit() {
    if (GetMode() != kModeModeler)
        return;
    if (KTAppModelerView* modeler = FindModelerView())
        modeler->ResumeAfterStore();
}

double CAppDoc::GetAnimationEndTime() const {
    const int mode = GetMode();
    // In the two path editor modes the time belongs to the edited path, so scene and cameras are
    // left out, and a missing editor counts as 0.
    if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
        CBezierPathEditorView* editor =
            mode == kModeExtrusionEditor ? FindObjectEditorView() : FindPathEditorView();
        return editor != nullptr ? editor->GetPathAnimationEndTime() : 0.0;
    }
    double end = m_scene != nullptr ? m_scene->GetAnimationEndTime() : 0.0;
    // View cameras may carry keys that outlast the scene's: a scene ending at 4.0 with cameras
    // ending at 6.0 and 2.0 gives 6.0.
    for (int i = 0; i < 4; ++i)
        if (C3DObject* camera = GetViewCamera(i))
            end = std::max(end, camera->GetAnimationEndTime());
    return end;
}

void CAppDoc::ScaleKeyTimes(double factor) {
    const int mode = GetMode();
    // Follows the same split as GetAnimationEndTime, so that the times scaled are those the end
    // time was taken from. In a path editor mode the scene and the view cameras stay untouched.
    if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
        CBezierPathEditorView* editor =
            mode == kModeExtrusionEditor ? FindObjectEditorView() : FindPathEditorView();
        if (editor != nullptr)
            editor->ScalePathKeyTimes(factor);
        return;
    }
    if (m_scene != nullptr)
        m_scene->ScaleKeyTimes(factor);
    for (int i = 0; i < 4; ++i)
        if (C3DObject* camera = GetViewCamera(i))
            camera->ScaleKeyTimes(factor);
}

// The modeler's answer says whether it used the key. The scene views are all told of the key, yet
// the result stays false, so the caller goes on treating the key as unhandled.
bool CAppDoc::OnKeyPressed(int key, long flags) {
    const int mode = GetMode();
    if (mode == kModeModeler) {
        KTAppModelerView* modeler = FindModelerView();
        return modeler != nullptr && modeler->OnKeyPressed(key);
    }
    if (mode == kModeSceneViews)
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i))
                view->OnTrackedKeyDown(key, flags);
    return false;
}

bool CAppDoc::OnKeyReleased(int key, long flags) {
    const int mode = GetMode();
    if (mode == kModeModeler) {
        KTAppModelerView* modeler = FindModelerView();
        return modeler != nullptr && modeler->OnKeyReleased(key);
    }
    if (mode == kModeSceneViews)
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i))
                view->OnTrackedKeyUp(key, flags);
    return false;
}

void CAppDoc::LayoutChildFrame() {
    // The layout is reached through view 0, so nothing happens while there is no such view or its
    // frame is not a CChildFrame.
    CAppView* view = GetView(0);
    if (auto* frame = view != nullptr ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr)
        frame->LayoutViews();
}

void CAppDoc::SetViewsZoom(int fit, double factor) {
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i))
            view->SetZoom(fit, factor);
    // The frame is laid out once, after the last view has its new zoom. The change then marks the
    // document modified without raising the changed flag.
    LayoutChildFrame();
    SetModified(true, false);
}

void CAppDoc::ToggleMaximizedView(int i) {
    // The index matters only while no view is maximized. With view 2 maximized, a call with any
    // index restores the layout; a second call is needed to maximize another view.
    if (m_maximizedView < 0) {
        if (i < 0 || i > 3)
            return;
        m_maximizedView = i;
    } else {
        m_maximizedView = -1;
    }
    LayoutChildFrame();
    SetModified(true, false);
    m_flags |= kFlagLayoutChanged;
}

void CAppDoc::GetScreenPixelSize(int& width, int& height) const {
    // Used when there is no main frame or the screen reports no positive resolution.
    int resolution = 72;
    if (m_mainFrame != nullptr) {
        const wxSize ppi = wxScreenDC().GetPPI();
        if (ppi.GetWidth() > 0)
            resolution = ppi.GetWidth();
    }
    // Works on a copy, because setting the screen's resolution on the member would change the
    // document's own output size data. The horizontal resolution is used for both directions.
    CExtentObject copy = m_extent;
    copy.SetDPI(resolution, resolution);
    copy.UpdatePixelSize();
    width = copy.GetPixelWidth();
    height = copy.GetPixelHeight();
}

// ---------------------------------------------------------------------------------------------
// Settings

void CAppDoc::SetExtent(const CExtentObject& extent) {
    m_extent = extent;
    LayoutChildFrame();
    SetModified(true, true);
    m_flags |= kFlagLayoutChanged;
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->UpdateTrackball();
}

void CAppDoc::SetExportData(const CExportData* settings) {
    // Settings equal to the present ones return early, so confirming them unchanged does not mark
    // the document modified.
    if (settings == nullptr || !CExportDataDiffers(*settings, m_exportData))
        return;
    m_exportData = *settings;
    SetModified(true, true);
    m_flags |= kFlagLayoutChanged;
}

CExportData& CAppDoc::GetExportData() {
    // Fills empty settings in place on first use, without marking the document modified. Callers
    // get a reference to the member, so what they write through it is kept.
    if (m_exportData.m_outputFolder.IsEmpty())
        m_exportData.m_outputFolder = g_ExportFolder;
    if (m_exportData.m_outputFileName.IsEmpty()) {
        const KTString title(GetTitle().utf8_str().data());
        // Only the part after the last dot is cut: the title "logo.v2.abc" gives "logo.v2", and a
        // title without a dot is used whole.
        const int dot = title.ReverseFind('.');
        m_exportData.m_outputFileName = dot >= 0 ? title.Left(dot) : title;
    }
    if (m_exportData.m_vectorExportType < 0)
        m_exportData.m_vectorExportType = 5;
    return m_exportData;
}

void CAppDoc::OnPreviewSettingsChanged() {
    if (CPreviewPropertyBar* preview = GetPreviewPropertyBar())
        preview->UpdateAllPages();
    SetChanged();
    SetModified(true, true);
    m_flags |= kFlagLayoutChanged;
}

// ---------------------------------------------------------------------------------------------
// Refreshes

void CAppDoc::OnSceneEdited() {
    // The broad refresh after an edit to the scene. It does not hand the selection to the bars
    // again; RefreshSelectionBars is for that.
    SetModified(true, true);
    UpdateAllViews(nullptr, nullptr);
    if (CLightingToolbar* lighting = GetLightingToolbar())
        lighting->RedrawLightingBall();
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->UpdateTrackball();
    if (CAnimationToolbar* animation = GetAnimationToolbar())
        if (CAnimationTimeLine* timeLine = animation->GetTimeLine())
            timeLine->Rebuild();
}

void CAppDoc::RedrawAllViews() {
    UpdateAllViews(nullptr, nullptr);
}

C3DObject* CAppDoc::KeyFrameCamera() const {
    CAppView* view0 = GetView(0);
    auto* frame = view0 != nullptr ? dynamic_cast<CChildFrame*>(view0->GetFrame()) : nullptr;
    CAppView* active = frame != nullptr ? frame->GetActiveAppView() : nullptr;
    // Path editors and the modeler do not supply the camera whose keys are wanted, so view 0 takes
    // their place, as it does when no view is active.
    if (active == nullptr || dynamic_cast<CBezierPathEditorView*>(active) != nullptr ||
        dynamic_cast<KTAppModelerView*>(active) != nullptr)
        active = view0;
    C3DObject* camera = active != nullptr ? active->GetCamera() : nullptr;
    return camera != nullptr ? camera : GetViewCamera(0);
}

void CAppDoc::HandOverKeyFrames(C3DObject* source, bool isCamera) {
    CAnimationToolbar* animation = GetAnimationToolbar();
    CAnimationTimeLine* timeLine = animation != nullptr ? animation->GetTimeLine() : nullptr;
    if (timeLine == nullptr)
        return;
    CKeyFrameListArray lists;
    KTString name;
    // With no source the lists and the name stay empty and are still handed over, which clears
    // what the time line showed before.
    if (source != nullptr) {
        source->CollectKeyFrameLists(lists);
        name = isCamera ? source->GetDescription() : source->GetName();
    }
    timeLine->SetKeyFrameLists(&lists, name, source);
}

// Brings the bars in line with m_selected, so callers must set that member first. With nothing
// selected, the time line shows the keys of the camera in use instead.
void CAppDoc::RefreshSelectionBars(int redraw, int editBarOption, int hierarchyOption) {
    if (CLightingToolbar* lighting = GetLightingToolbar()) {
        lighting->SetSelectedLight(m_selected);
        lighting->RedrawLightingBall();
    }
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->SetSelectedObject(m_selected);
    if (CEditPropertyBar* edit = GetEditPropertyBar())
        edit->SelectObject(m_selected, editBarOption);
    if (m_selected != nullptr)
        HandOverKeyFrames(m_selected, false);
    else
        HandOverKeyFrames(KeyFrameCamera(), true);
    if (hierarchyOption)
        RefreshHierarchy();
    if (redraw)
        RedrawAllViews();
}

// Refreshes only the time line. With nothing selected it takes the camera of view 0, whereas
// RefreshSelectionBars prefers that of the active view.
void CAppDoc::UpdateTimeLine() {
    if (m_selected != nullptr)
        HandOverKeyFrames(m_selected, false);
    else
        HandOverKeyFrames(GetViewCamera(0), true);
}

void CAppDoc::RefreshAfterTransformEdit() {
    RedrawAllViews();
    if (GetMode() == kModeModeler)
        if (KTModelerPropertyBar* modeler = GetModelerPropertyBar())
            modeler->RefreshObjectRotation();
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->UpdateTrackball();
    // The time line is rebuilt only in animate mode; outside it the views and the rotation
    // displays are enough.
    if (IsAnimateMode())
        if (CAnimationToolbar* animation = GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = animation->GetTimeLine())
                timeLine->Rebuild();
}

void CAppDoc::RefreshEditBar() {
    RedrawAllViews();
    if (CEditPropertyBar* edit = GetEditPropertyBar())
        edit->Refresh();
}

void CAppDoc::RefreshLightingAndTrackball() {
    // During playback this returns at once, so the two bars are not redrawn for the steps in
    // between.
    if (m_flags & kFlagPlaying)
        return;
    if (CLightingToolbar* lighting = GetLightingToolbar())
        lighting->RedrawLightingBall();
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->RefreshDisplay();
}

void CAppDoc::RefreshHierarchy() {
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar())
        hierarchy->RequestRebuild();
}

void CAppDoc::SyncHierarchySelection() {
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar())
        hierarchy->SyncSelection(m_selected);
}

void CAppDoc::OnLightingToolbarCommand(int code) {
    if (code == kLightingDeselect) {
        // The object is told before the pointer is dropped; RefreshSelectionBars then reads the
        // null selection and passes it to the bars.
        if (m_selected != nullptr)
            m_selected->Deselect(0);
        m_selected = nullptr;
        RefreshSelectionBars(1, 0, 1);
        RedrawAllViews();
    } else if (code == kLightingPicked) {
        // The ball picked a light: it becomes the selection.
        if (CLightingToolbar* lighting = GetLightingToolbar()) {
            // The ball may have no light selected; the present selection then stays and only the
            // views are redrawn.
            if (C3DObject* light = lighting->GetSelectedLight())
                SelectObject(light, 1, 1);
            RedrawAllViews();
        }
    } else if (code == kLightingChanged) {
        // The time line is handed its key lists again, since the change may have altered the keys
        // of the object shown there.
        UpdateTimeLine();
        if (CLightingToolbar* lighting = GetLightingToolbar())
            lighting->RedrawLightingBall();
        SetModified(true, true);
        RedrawAllViews();
    }
}

// ---------------------------------------------------------------------------------------------
// Bars

CAnimationToolbar* CAppDoc::GetAnimationToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetAnimationToolbar() : nullptr;
}
CEditPropertyBar* CAppDoc::GetEditPropertyBar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetEditPropertyBar() : nullptr;
}
CGalleryToolbar* CAppDoc::GetGalleryToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetGalleryToolbar() : nullptr;
}
CLightingToolbar* CAppDoc::GetLightingToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetLightingToolbar() : nullptr;
}
KTModelerPropertyBar* CAppDoc::GetModelerPropertyBar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetModelerPropertyBar() : nullptr;
}
CTrackballToolbar* CAppDoc::GetTrackballToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetTrackballToolbar() : nullptr;
}
CPreviewAnimationToolbar* CAppDoc::GetPreviewAnimationToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetPreviewAnimationToolbar() : nullptr;
}
CPreviewPropertyBar* CAppDoc::GetPreviewPropertyBar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetPreviewPropertyBar() : nullptr;
}
CHierarchyToolbar* CAppDoc::GetHierarchyToolbar() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetHierarchyToolbar() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Activation

void CAppDoc::DisconnectFromBars() {
    // 1. The undo manager, when it works on this document's stacks.
    if (UndoManager::GetUndoStack() == &m_undo && UndoManager::GetRedoStack() == &m_redo)
        UndoManager::Reset();
    // From here on the shared bars lose what BindToUndoManager gave them. The destructor calls
    // this first, while the scene, the mode record and the views can still be reached.
    ClearGlobalListenerList(&m_listeners);
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar())
        hierarchy->SetRoot(nullptr, nullptr);
    if (CEditPropertyBar* edit = GetEditPropertyBar())
        edit->ClearAll();
    if (CPreviewPropertyBar* preview = GetPreviewPropertyBar())
        preview->DetachExportData();
    if (CLightingToolbar* lighting = GetLightingToolbar()) {
        lighting->SetSelectedLight(nullptr);
        lighting->SetViewer(nullptr);
    }
    if (CTrackballToolbar* trackball = GetTrackballToolbar()) {
        trackball->SetSelectedObject(nullptr);
        trackball->SetViewer(nullptr);
    }
    if (CAnimationToolbar* animation = GetAnimationToolbar()) {
        if (CAnimationTimeLine* timeLine = animation->GetTimeLine()) {
            // An empty list with no source makes the time line let go of this document's key
            // frames before the bar loses the document.
            CKeyFrameListArray empty;
            timeLine->SetKeyFrameLists(&empty, KTString(), nullptr);
        }
        animation->SetDocument(nullptr);
    }
    if (CPreviewAnimationToolbar* previewAnimation = GetPreviewAnimationToolbar())
        previewAnimation->SetAnimationFrames(0);
    // The mode picks the editor that is open, and the edit in it is finished before the document
    // leaves the bars.
    const int mode = m_mode != nullptr ? m_mode->GetMode() : kModeSceneViews;
    if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
        CBezierPathEditorView* editor =
            mode == kModeExtrusionEditor ? FindObjectEditorView() : FindPathEditorView();
        if (editor != nullptr)
            editor->FinishEditing();
    }
    if (FindModelerView() != nullptr)
        if (KTModelerPropertyBar* modeler = GetModelerPropertyBar())
            modeler->Detach();
}

// The counterpart of DisconnectFromBars. The undo manager and the global listener list are
// switched to this document first, so that they are in place before the bars are filled.
void CAppDoc::BindToUndoManager() {
    UndoManager::Install(&m_undo, &m_redo, &m_undoStepCounter);
    SetGlobalListenerList(&m_listeners);
    CAppView* view0 = GetView(0);
    auto* frame = view0 != nullptr ? dynamic_cast<CChildFrame*>(view0->GetFrame()) : nullptr;
    CAppView* active = frame != nullptr ? frame->GetActiveAppView() : nullptr;
    C3DObject* camera = nullptr;
    // Only a real scene view in front passes its camera to the edit bar. With an editor or the
    // modeler in front, view 0 supplies the camera for the other bars and the edit bar's camera is
    // left alone.
    if (active != nullptr && dynamic_cast<CBezierPathEditorView*>(active) == nullptr &&
        dynamic_cast<KTAppModelerView*>(active) == nullptr) {
        camera = active->GetCamera();
        if (CEditPropertyBar* edit = GetEditPropertyBar())
            edit->SetViewCamera(camera);
    } else if (view0 != nullptr) {
        camera = view0->GetCamera();
    }
    if (CEditPropertyBar* edit = GetEditPropertyBar()) {
        edit->SetDocument(this);
        edit->SelectObject(m_selected, 1);
    }
    // Without a camera the two bars keep the viewer they have; they are not given null.
    if (camera != nullptr) {
        if (CLightingToolbar* lighting = GetLightingToolbar())
            lighting->SetViewer(camera);
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->SetViewer(camera);
    }
    if (CTrackballToolbar* trackball = GetTrackballToolbar())
        trackball->SetSelectedObject(m_selected);
    if (m_selected != nullptr)
        HandOverKeyFrames(m_selected, false);
    else
        HandOverKeyFrames(camera != nullptr ? camera : GetViewCamera(0), true);
    if (CAnimationToolbar* animation = GetAnimationToolbar())
        animation->SetDocument(this);
    if (CPreviewPropertyBar* preview = GetPreviewPropertyBar()) {
        preview->AttachExportData(&m_exportData, m_scene);
        preview->UpdateAllPages();
    }
    const int mode = GetMode();
    KTAppModelerView* modelerView = FindModelerView();
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar()) {
        // The hierarchy normally shows the scene, but in the modeler it shows the object being
        // edited there.
        C3DObject* root = m_scene;
        if (mode == kModeModeler && modelerView != nullptr)
            root = modelerView->GetEditedRoot();
        hierarchy->SetRoot(this, root);
    }
    if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
        CBezierPathEditorView* editor =
            mode == kModeExtrusionEditor ? FindObjectEditorView() : FindPathEditorView();
        if (editor != nullptr)
            editor->ReshowPointProperties();
    }
    if (modelerView != nullptr)
        if (KTModelerPropertyBar* modeler = GetModelerPropertyBar()) {
            modeler->SetDocument(this);
            modeler->SetModeler(&modelerView->GetModeler());
        }
    // Sets the time the document already has. It comes last, when the animation bar knows its
    // document, so that the refresh reaches the newly attached bars.
    SetTime(m_time, true);
}

void CAppDoc::SetActive(bool active) {
    // The views are switched before the bars are attached or detached; positions without a view
    // are passed over.
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i))
            view->EnableView(active);
    if (active)
        BindToUndoManager();
    else
        DisconnectFromBars();
}

int CAppDoc::EnterWebAssistantMode() {
    const int mode = GetMode();
    // A path edit is finished while its mode is still current, since the editor to ask is found
    // through the mode.
    if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
        CBezierPathEditorView* editor =
            mode == kModeExtrusionEditor ? FindObjectEditorView() : FindPathEditorView();
        if (editor != nullptr)
            editor->FinishEditing();
    }
    if (m_mode != nullptr)
        m_mode->SetMode(kModeWebAssistant, m_selected);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Progress

int CAppDoc::ShowProgress(int withCancel, int* cancelFlag, platform::Event* cancelEvent) {
    // Like the other progress calls, answers 0 when there is no main frame to show anything and 1
    // when the request was passed on.
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->ShowProgress(withCancel != 0, cancelFlag, cancelEvent);
    return 1;
}

int CAppDoc::HideProgress() {
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->HideProgress();
    return 1;
}

int CAppDoc::SetProgressRange(int low, int high) {
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->SetProgressRange(low, high);
    return 1;
}

int CAppDoc::SetProgressPos(int position) {
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->SetProgressPos(position);
    return 1;
}

int CAppDoc::SetProgressText(const char* text) {
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->SetProgressText(text);
    return 1;
}

int CAppDoc::SetProgressSubText(const char* text) {
    if (m_mainFrame == nullptr)
        return 0;
    m_mainFrame->SetProgressSubText(text);
    return 1;
}

int CAppDoc::SetProgressTextById(unsigned id) {
    // The loaded text is a temporary that lasts until this call returns, so the pointer must not
    // be kept beyond it.
    return SetProgressText(Text(id).GetString());
}

int CAppDoc::SetProgressSubTextById(unsigned id) {
    return SetProgressSubText(Text(id).GetString());
}

bool CAppDoc::IsProgressVisible() const {
    return m_mainFrame != nullptr && m_mainFrame->IsProgressVisible();
}

bool CAppDoc::IsCancelled() const {
    return m_cancelEvent.IsSet();
}

// Answers 1 once the document's cancel event is set, and 0 to go on. A null document counts as not
// cancelled.
int DocProgressCallback(void* document, int position) {
    auto* doc = static_cast<CAppDoc*>(document);
    if (doc == nullptr)
        return 0;
    // Off the interface thread only the position is posted.
    if (!wxThread::IsMain()) {
        doc->SetProgressPos(position);
        return doc->IsCancelled() ? 1 : 0;
    }
    // On the interface thread a hidden progress display ends the call with 0, and the cancel event
    // is not looked at.
    if (!doc->IsProgressVisible())
        return 0;
    doc->SetProgressPos(position);
    // Pending events are handled before the cancel test below, so a cancel that arrives with them
    // is reported by this same call.
    if (CMainFrame* frame = doc->GetMainFrameWindow())
        frame->PumpEvents();
    return doc->IsCancelled() ? 1 : 0;
}

int DocProgressTextCallback(void* document, const char* text) {
    auto* doc = static_cast<CAppDoc*>(document);
    if (doc == nullptr)
        return 0;
    // Unlike the position callback, this one neither asks whether the progress is visible nor
    // pumps events; it passes the text on and reports the cancel state.
    doc->SetProgressText(text);
    return doc->IsCancelled() ? 1 : 0;
}

int DocProgressSubTextCallback(void* document, const char* text) {
    auto* doc = static_cast<CAppDoc*>(document);
    if (doc == nullptr)
        return 0;
    doc->SetProgressSubText(text);
    return doc->IsCancelled() ? 1 : 0;
}

int DocCancelCallback(void* document) {
    auto* doc = static_cast<CAppDoc*>(document);
    // Only polls the event and touches no display; a null document gives 0.
    return doc != nullptr && doc->IsCancelled() ? 1 : 0;
}
