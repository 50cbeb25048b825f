/*
 * Hosts the modeler inside a document view: it creates four viewport windows and a texture mapper
 * window, arranges them, and turns commands and keys into calls on m_modeler. A command enters
 * through OnMenu and runs in RunCommand, which first asks UpdateCommand whether it is enabled, so
 * menus and execution share one set of rules. The modeler calls back through static functions
 * installed by the constructor. The window pointers go null when the windows are destroyed, and
 * the layout code tests for that.
 */
#include "modeler/ui/KTAppModelerView.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CHierarchyToolbar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModelerTextureMapper.h"
#include "modeler/KTModelerToolExtrude.h"
#include "modeler/KTModelerToolGenerators.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerViewportController.h"
#include "modeler/ui/KTModelerCommandIds.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "modeler/ui/KTModelerTextureMapperView.h"
#include "modeler/ui/KTModelerViewportView.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTMessageBox.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

using namespace modelercmd;

namespace {

constexpr unsigned kNewMeshNameId = 21700;
constexpr unsigned kNewMeshStepId = 6145;
constexpr unsigned kConfirmTextId = 3083;
constexpr unsigned kConfirmCaptionId = 3082;
constexpr unsigned kConfirmStyle = 64;
// Pairs of the modeler's cursor id and the cursor resource to load. CursorChanged searches it, and
// an id without an entry gets the standard cursor.
constexpr int kCursorIds[][2] = {{2, 665}, {3, 666}, {4, 667}, {5, 664},  {6, 669},
                                 {7, 668}, {8, 267}, {9, 268}, {10, 670}, {11, 671}};

// Null when there is no application object, so each caller tests the result before using it.
CUserPreferences* Preferences() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? &app->GetPreferences() : nullptr;
}

CMainFrame* Frame() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

// True when a current tool exists and is of class T; with no tool the answer is false, so the
// matching menu items are simply unchecked.
template <class T> bool ToolIs(const KTModeler& m) {
    return m.GetCurrentTool() != nullptr && m.GetCurrentTool()->IsKindOf(KT_RUNTIME_CLASS(T));
}

// Tells whether the object's surface count is nonzero; a null object counts as having none.
// UpdateCommand uses it for the commands that need something to show or hide.
bool FirstCount(const C3DObject* object) {
    if (object == nullptr)
        return false;
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, true);
    return counter.total != 0;
}

// The string resource is a format with one text argument. Both format and value are handled as
// UTF-8 and converted to wxString at the end.
wxString Formatted(unsigned id, const char* value) {
    KTString format;
    format.LoadString(id);
    KTString text;
    text.Format(format.GetString(), value);
    return wxString::FromUTF8(text.GetString());
}

} // namespace

KTAppModelerView::KTAppModelerView() {
    if (CUserPreferences* prefs = Preferences()) {
        // The modeler is given the address of the preferences' own state, not a copy, which is why
        // the destructor takes it away again.
        m_modeler.SetPreferencesState(&prefs->modelerState);
        // Converts the step to whole hundredths. The added 0.005 makes the cast round: 0.29 * 100
        // can fall just below 29 and would be cut to 28, while 0.295 * 100 is cut to 29.
        m_modeler.defaultNudgeStep = int32_t((prefs->nudgeStep + 0.005) * 100);
    }
    InstallCallbacks();
}

KTAppModelerView::~KTAppModelerView() {
    // Detached before the windows go down, so the modeler holds no pointer into the preferences
    // while the rest is torn down.
    m_modeler.SetPreferencesState(nullptr);
    DestroyWindows();
}

void KTAppModelerView::InstallCallbacks() {
    // The callbacks are static functions, so the view travels as the user pointer and they cast it
    // back. The option hook takes no user pointer and reads the preferences directly.
    m_modeler.SetObjectProvider(&ProvideObject, this);
    m_modeler.SetConfirmCallback(&ConfirmConversion, this);
    m_modeler.SetCursorCallback(&CursorChanged, this);
    m_modeler.SetErrorCallback(&ReportError, this);
    m_modeler.SetViewOptionHook(&ViewOption);
}

// --- Creation

bool KTAppModelerView::OnCreate(wxDocument* document, long) {
    // The document is set only when it differs from the present one, which avoids attaching the
    // view to it twice.
    if (document != nullptr && GetDocument() != document)
        SetDocument(document);
    wxWindow* parent = GetFrame();
    if (parent == nullptr)
        return false;
    // The 10 by 10 size is a placeholder; the size handler and the LayoutPanes call at the end
    // arrange the children for the real client area.
    m_window =
        new wxWindow(parent, GetWindowId(), wxPoint(0, 0), wxSize(10, 10), wxCLIP_CHILDREN | wxBORDER_NONE);
    m_window->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_window->Bind(wxEVT_ERASE_BACKGROUND, &KTAppModelerView::OnErase, this);
    m_window->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutPanes();
    });
    m_window->Bind(wxEVT_SHOW, &KTAppModelerView::OnShow, this);
    // Destroy events are command events and travel up from child windows, so the handler compares
    // the event's object and clears the pointers only for the view's own window.
    m_window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == m_window) {
            m_window = nullptr;
            for (auto*& v : m_viewports)
                v = nullptr;
            m_mapperWindow = nullptr;
        }
    });
    // The commands reach the view through the frame; the view's own window routes them too.
    m_window->Bind(wxEVT_MENU, &KTAppModelerView::OnMenu, this);
    m_window->Bind(wxEVT_UPDATE_UI, &KTAppModelerView::OnUpdateUI, this);
    Bind(wxEVT_MENU, &KTAppModelerView::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &KTAppModelerView::OnUpdateUI, this);
    // Each window gets the controller with the same index, and window ids run on from
    // kFirstViewportId. LayoutPanes relies on this shared index to match panes to controllers.
    for (int i = 0; i < 4; ++i)
        m_viewports[i] =
            new KTModelerViewportView(this, m_modeler.GetViewport(i), m_window, kFirstViewportId + i);
    m_mapperWindow = new KTModelerTextureMapperView(this, m_modeler.GetTextureMapper(), m_window, kMapperId);
    LayoutPanes();
    return true;
}

bool KTAppModelerView::OnClose(bool) {
    return true;
}

void KTAppModelerView::DestroyWindows() {
    if (m_window != nullptr) {
        // m_window is cleared before Destroy, so handlers that run during destruction see null and
        // LayoutPanes returns at once. The destroy handler then no longer matches, which is why
        // the child pointers are cleared below as well.
        wxWindow* window = m_window;
        m_window = nullptr;
        window->Destroy();
    }
    for (auto*& v : m_viewports)
        v = nullptr;
    m_mapperWindow = nullptr;
}

wxWindow* KTAppModelerView::GetCanvas() const {
    return m_window;
}

void KTAppModelerView::OnErase(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) {
        dc->SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc->Clear();
    }
}

void KTAppModelerView::OnUpdate(wxView*, wxObject*) {
    // Nothing is redrawn while the window is hidden.
    if (m_window == nullptr || !m_window->IsShown())
        return;
    m_modeler.InvalidateViews();
    m_modeler.FlushViewRedraws();
}

void KTAppModelerView::OnShow(wxShowEvent& event) {
    event.Skip();
    // When the view appears, keyboard focus goes to the pane whose controller is the active one;
    // with no active viewport the focus is left alone.
    if (!event.IsShown() || m_modeler.activeViewport == nullptr)
        return;
    for (KTModelerViewportView* v : m_viewports)
        if (v != nullptr && v->GetController() == m_modeler.activeViewport)
            v->SetFocus();
}

// --- What the document reaches

bool KTAppModelerView::OnKeyPressed(int key, long) {
    // Only the kind and the key code are filled in; the other event fields keep their defaults.
    // The key is reported as handled whatever the modeler does with it.
    KTEvent e;
    e.kind = KTEvent::kKeyDown;
    e.keyCode = key;
    m_modeler.OnKeyDown(e);
    return true;
}

bool KTAppModelerView::OnKeyReleased(int key, long) {
    KTEvent e;
    e.kind = KTEvent::kKeyUp;
    e.keyCode = key;
    m_modeler.OnKeyUp(e);
    return true;
}

void KTAppModelerView::Attach(CSceneObject* scene, C3DObject* object) {
    // The modeler is attached first, because the layout applied below is read back from it. The
    // hierarchy toolbar is optional and is skipped when there is no document or toolbar.
    m_modeler.Attach(scene, object);
    if (CAppDoc* doc = Document())
        if (CHierarchyToolbar* hierarchy = doc->GetHierarchyToolbar())
            hierarchy->SetRoot(doc, object);
    SetLayout(m_modeler.viewportLayout);
    SetCursorId(0);
}

void KTAppModelerView::FrameEditedObject() {
    // The document frames the object as the modeler opens: the cameras move, the object is not edited.
    auto frame = [this] {
        // Framing may raise the modified mark, so its value is saved and put back around the
        // camera moves.
        const uint8_t modified = m_modeler.modified;
        for (int i = 0; i < KTModeler::kViewports; ++i)
            if (KTModelerViewportController* c = m_modeler.GetViewport(i))
                c->FrameEditedObject();
        m_modeler.modified = modified;
    };
    frame();
    // The frame lays the view out after the switch: the viewports frame again at their final sizes,
    // which is no edit of the document.
    if (m_window != nullptr)
        m_window->CallAfter([frame] {
            // This runs later from the event queue, outside any suppression the caller had in
            // force, so it needs its own. The frame lambda is captured by copy because the
            // function has returned by then.
            KTUndoSuppressor suppress;
            frame();
        });
}

CAppDoc* KTAppModelerView::Document() const {
    // Null when there is no document or it is of another class; callers treat both cases as
    // nothing to do.
    return dynamic_cast<CAppDoc*>(GetDocument());
}

// --- Layout

void KTAppModelerView::SetActiveViewport(KTModelerViewportController* controller) {
    m_modeler.SetActiveViewport(controller);
    // The captions are refreshed in every pane, not just the new one, because the pane that lost
    // the active state has to change too.
    RefreshCaptions();
}

void KTAppModelerView::RefreshCaptions() {
    for (KTModelerViewportView* v : m_viewports)
        if (v != nullptr)
            v->RefreshCaption();
}

void KTAppModelerView::SetLayout(int layout) {
    // The value is stored in the modeler first, because LayoutPanes reads it from there.
    m_modeler.viewportLayout = layout;
    LayoutPanes();
    RefreshCaptions();
}

// Takes a pane out of the layout without destroying it: it is moved to kParkedX with zero size and
// hidden, and Place can bring it back later.
void KTAppModelerView::Park(wxWindow* window) {
    if (window == nullptr)
        return;
    window->SetSize(kParkedX, 0, 0, 0);
    window->Hide();
}

void KTAppModelerView::Place(wxWindow* window, int x, int y, int w, int h) {
    if (window == nullptr)
        return;
    window->SetSize(x, y, w, h);
    window->Show();
    // The false argument leaves the background unerased, which reduces flicker when panes are
    // moved.
    window->Refresh(false);
}

void KTAppModelerView::LayoutPanes() {
    if (m_window == nullptr)
        return;
    const wxSize size = m_window->GetClientSize();
    LayoutPanes(size.x, size.y);
}

// Assigns a window to each of four slots and then gives each slot a rectangle or parks it,
// according to the layout number. Slots 0 to 3 normally hold the viewports of the same index; an
// unknown layout number leaves the viewport panes where they are.
void KTAppModelerView::LayoutPanes(int cx, int cy) {
    wxWindow* slots[4] = {m_viewports[0], m_viewports[1], m_viewports[2], m_viewports[3]};
    // In texture mode the mapper window takes over one viewport's slot and that viewport is
    // parked. A pane index of -1 means no slot was chosen, and then the mapper is parked instead.
    const bool texture = m_modeler.textureEditMode != 0 && m_mapperPane >= 0 && m_mapperPane < 4;
    if (texture) {
        Park(slots[m_mapperPane]);
        slots[m_mapperPane] = m_mapperWindow;
    } else {
        Park(m_mapperWindow);
    }
    // The remainders go to the second half, so odd sizes are fully covered: 801 by 601 gives half
    // 400, w2 401, h1 300 and h2 301.
    const int half = cx * 50 / 100, h1 = cy / 2, w2 = cx - half, h2 = cy - h1, l = cx / 2;
    struct Rect {
        int x, y, w, h;
        bool parked;
    };
    const Rect parked{0, 0, 0, 0, true};
    auto put = [&](int slot, const Rect& r) {
        if (r.parked)
            Park(slots[slot]);
        else
            Place(slots[slot], r.x, r.y, r.w, r.h);
    };
    switch (m_modeler.viewportLayout) {
    // One pane fills the window. The index comes from the viewports, but the slot may hold the
    // mapper, so in texture mode the mapper can be the full-size pane. Without an active viewport
    // nothing is moved.
    case 0: {
        int active = -1;
        for (int i = 0; i < 4; ++i)
            if (m_viewports[i] != nullptr && m_viewports[i]->GetController() == m_modeler.activeViewport)
                active = i;
        if (active < 0)
            break;
        for (int i = 0; i < 4; ++i)
            put(i, i == active ? Rect{0, 0, cx, cy, false} : parked);
        break;
    }
    // Layouts 1 and 2 mirror each other: pane 3 fills one side, panes 0 and 2 are stacked on the
    // other, and pane 1 is parked.
    case 1:
        put(3, {0, 0, half, cy, false});
        put(0, {half, 0, w2, h1, false});
        put(1, parked);
        put(2, {half, h1, w2, h2, false});
        break;
    case 2:
        put(3, {half, 0, w2, cy, false});
        put(0, {0, 0, half, h1, false});
        put(1, parked);
        put(2, {0, h1, half, h2, false});
        break;
    // The one layout that shows four panes. A two-pixel gap stays between them: at a width of 800,
    // l is 400, the left panes cover x 0 to 398 and the right ones start at 401.
    case 3:
        put(3, {l + 1, h1 + 1, cx - l - 1, h2 - 1, false});
        put(0, {0, 0, l - 1, h1 - 1, false});
        put(1, {l + 1, 0, cx - l - 1, h1 - 1, false});
        put(2, {0, h1 + 1, l - 1, h2 - 1, false});
        break;
    // Layouts 4 and 5 give pane 3 the full width at the top or the bottom and put panes 0 and 2
    // side by side in the other half.
    case 4:
        put(3, {0, 0, cx, h1, false});
        put(0, {0, h1, w2, h1, false});
        put(1, parked);
        put(2, {half, h1, w2, h2, false});
        break;
    case 5:
        put(3, {0, h1, cx, h1, false});
        put(0, {0, 0, w2, h1, false});
        put(1, parked);
        put(2, {half, 0, w2, h2, false});
        break;
    // Layouts 6 and 7 show just panes 3 and 0, first side by side and then one above the other.
    case 6:
        put(3, {0, 0, half, cy, false});
        put(0, {half, 0, w2, cy, false});
        put(1, parked);
        put(2, parked);
        break;
    case 7:
        put(3, {0, 0, cx, h1, false});
        put(0, {0, h1, cx, h2, false});
        put(1, parked);
        put(2, parked);
        break;
    default:
        break;
    }
}

void KTAppModelerView::ActivateMapperPane() {
    // The mapper window covers a viewport, so activating the mapper means activating the
    // controller of the viewport underneath.
    if (m_mapperPane >= 0 && m_mapperPane < 4)
        SetActiveViewport(m_modeler.GetViewport(m_mapperPane));
}

void KTAppModelerView::ToggleTextureEditMode() {
    m_modeler.SetTextureEditMode(!m_modeler.textureEditMode);
    // The pane is forgotten and chosen anew on each toggle. The mode is read back from the modeler
    // after the call, so the mapper takes the active viewport's pane only if the mode is really
    // on.
    m_mapperPane = -1;
    if (m_modeler.textureEditMode)
        for (int i = 0; i < 4; ++i)
            if (m_viewports[i] != nullptr && m_viewports[i]->GetController() == m_modeler.activeViewport)
                m_mapperPane = i;
    // The panes are arranged before the UV window is fitted, so the mapper already has its place
    // when FitUVWindow runs.
    LayoutPanes();
    if (KTModelerTextureMapper* mapper = m_modeler.GetTextureMapper()) {
        mapper->ClearUVSelection();
        mapper->FitUVWindow(false);
    }
    m_modeler.InvalidateViews();
    m_modeler.FlushViewRedraws();
}

void KTAppModelerView::Nudge(int arrowBit) {
    if (m_modeler.activeViewport == nullptr)
        return;
    for (int i = 0; i < 4; ++i) {
        KTModelerViewportView* v = m_viewports[i];
        if (v == nullptr || v->GetController() != m_modeler.activeViewport)
            continue;
        // In texture mode the arrow keys belong to the mapper when it covers the active pane;
        // otherwise the viewport itself is nudged.
        if (m_modeler.textureEditMode && i == m_mapperPane && m_mapperWindow != nullptr)
            m_mapperWindow->Nudge(arrowBit);
        else
            v->Nudge(arrowBit);
    }
}

// --- Cursor

void KTAppModelerView::SetCursorId(int resourceId) {
    // The id is kept even when no window exists yet; 0 stands for the standard cursor. The cursor
    // is set on each viewport window as well as on the parent.
    m_cursorResourceId = resourceId;
    const wxCursor cursor = resourceId == 0 ? *wxSTANDARD_CURSOR : LoadCursorResource(resourceId);
    if (m_window != nullptr) {
        m_window->SetCursor(cursor);
        for (KTModelerViewportView* v : m_viewports)
            if (v != nullptr)
                v->SetCursor(cursor);
    }
}

void KTAppModelerView::CursorChanged(int id, void* user) {
    // Starts at 0, so an id missing from the table falls back to the standard cursor. For example,
    // id 5 loads resource 664.
    int resource = 0;
    for (const auto& entry : kCursorIds)
        if (entry[0] == id)
            resource = entry[1];
    static_cast<KTAppModelerView*>(user)->SetCursorId(resource);
}

// --- Callbacks

C3DObject* KTAppModelerView::ProvideObject(void* user) {
    // Called when the modeler needs an object to work in. Returns null when the view has no
    // document, and otherwise a new named mesh already inserted into that document.
    auto* view = static_cast<KTAppModelerView*>(user);
    CAppDoc* doc = view->Document();
    if (doc == nullptr)
        return nullptr;
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    KTString name;
    name.LoadString(kNewMeshNameId);
    mesh->SetName(name);
    // The undo step is opened before the insertion, so that the insertion is recorded inside it.
    BeginUndoStepById(kNewMeshStepId, nullptr);
    doc->InsertNewObject(mesh, false);
    {
        // Selecting the new mesh in the hierarchy is a side effect of creating it and must not add
        // records to the step.
        KTUndoSuppressor suppress;
        if (CHierarchyToolbar* hierarchy = doc->GetHierarchyToolbar())
            hierarchy->SyncSelection(mesh);
    }
    return mesh;
}

bool KTAppModelerView::ConfirmConversion(void* user) {
    CUserPreferences* prefs = Preferences();
    // Without preferences, or with the question switched off, the conversion goes ahead unasked.
    if (prefs == nullptr || !prefs->confirmMeshConversion)
        return true;
    auto* view = static_cast<KTAppModelerView*>(user);
    KTString text, caption;
    text.LoadString(kConfirmTextId);
    caption.LoadString(kConfirmCaptionId);
    KTMessageBox box(view->m_window, text, caption, KTMessageBox::kTemplateId, kConfirmStyle, true);
    const int answer = box.DoModal();
    // The check box is stored whatever the answer was. Once it is ticked, later calls return true
    // without showing the box.
    if (box.checked) {
        prefs->confirmMeshConversion = 0;
        prefs->Save();
    }
    // Only an explicit No refuses; other answers let the conversion proceed.
    return answer != platform::kAnswerNo;
}

int KTAppModelerView::ReportError(int kind, int code, void*) {
    // Texts are looked up by offset: kind 3 uses string 1403 and code 7 uses string 1507. When a
    // lookup comes back empty, 1499 and 1599 supply the general wording.
    wxString kindText = LoadStringText(unsigned(1400 + kind));
    if (kindText.empty())
        kindText = LoadStringText(1499);
    wxString codeText = LoadStringText(unsigned(1500 + code));
    if (codeText.empty())
        codeText = LoadStringText(1599);
    KTString format;
    format.LoadString(1600);
    KTString text;
    text.Format(format.GetString(), kindText.utf8_str().data(), codeText.utf8_str().data());
    platform::ShowMessageBox(text.GetString(), "Kalvo 3D",
                             platform::kMessageOk | platform::kMessageIconError);
    return 1;
}

uint8_t* KTAppModelerView::ViewOption(int index) {
    CUserPreferences* prefs = Preferences();
    // Index 0 is the one option this view supplies; other indexes give null. The result points
    // into the live preferences, so a later change there is seen through the same pointer.
    if (index != 0 || prefs == nullptr)
        return nullptr;
    return reinterpret_cast<uint8_t*>(&prefs->navigationButtons);
}

// --- Commands

void KTAppModelerView::OnMenu(wxCommandEvent& event) {
    // A command RunCommand does not know is skipped, which lets other handlers have it.
    if (!RunCommand(event.GetId()))
        event.Skip();
}

void KTAppModelerView::OnUpdateUI(wxUpdateUIEvent& event) {
    UpdateCommand(event);
    // When UpdateCommand set no state, text or check mark, the id is not one of this view's and
    // the event is passed on.
    if (!event.GetSetEnabled() && !event.GetSetChecked() && !event.GetSetText())
        event.Skip();
}

// Runs one command by id and returns whether it was handled. The rule test comes first, then the
// primitive tools from a table, then the switch; an unknown id returns false.
bool KTAppModelerView::RunCommand(int id) {
    // A command its rule disables changes nothing.
    {
        // A temporary update event asks UpdateCommand for the verdict, so shortcuts obey the same
        // rules as menu items. A disabled command returns true: it counts as handled and is not
        // passed on. Ids without a rule go through.
        wxUpdateUIEvent rule(id);
        UpdateCommand(rule);
        if (rule.GetSetEnabled() && !rule.GetEnabled())
            return rule.GetSetEnabled();
    }
    KTModeler& m = m_modeler;
    // The busy cursor is shown for ids in the busy range and lives until the function returns,
    // whichever branch is taken.
    std::unique_ptr<wxBusyCursor> wait;
    if (id >= kBusyFirst && id <= kBusyLast)
        wait = std::make_unique<wxBusyCursor>();
    // Command ids and the tool numbers StartTool expects. The numbers follow no order of the ids,
    // so a new primitive needs its own entry here and a rule in UpdateCommand.
    static constexpr struct {
        int id, tool;
    } kTools[] = {{kSphereTool, 6},   {kCylinderTool, 9}, {kCubeTool, 8},
                  {kConeTool, 12},    {kTorusTool, 14},   {kPolyhedronTool, 15},
                  {kPyramidTool, 13}, {kPlaneTool, 11},   {kGeoSphereTool, 7}};
    for (const auto& t : kTools)
        if (t.id == id) {
            m.StartTool(t.tool);
            return true;
        }
    switch (id) {
    case kMeshEditMode:
        m.SetMeshEditMode(!m.meshEditMode);
        return true;
    case kUndo:
        m.Undo();
        return true;
    case kRedo:
        m.Redo();
        return true;
    case kClearUndo:
        if (CAppDoc* doc = Document()) {
            // Clearing the history is the document's task, so the command is translated to the
            // document's own id and sent there.
            wxCommandEvent clear(wxEVT_MENU, cmd::kClearUndoHistory);
            doc->ProcessEvent(clear);
        }
        return true;
    case kSaveSettings:
        // The preferences are written out only after the modeler reports that it stored its state
        // in them.
        if (m.SaveStateToPreferences())
            if (CUserPreferences* prefs = Preferences())
                prefs->SaveModelerState();
        return true;
    case kResetSettings:
        // After the reset the view has to catch up: the layout is applied again from the modeler's
        // value and the property pages are refilled.
        m.ResetState();
        if (CUserPreferences* prefs = Preferences())
            prefs->SaveModelerState();
        SetLayout(m.viewportLayout);
        if (CMainFrame* frame = Frame())
            if (KTModelerPropertyBar* bar = frame->GetModelerPropertyBar())
                bar->RefillPages();
        return true;
    case kMirrorAtSideFirst:
    case kMirrorAtSideFirst + 1:
    case kMirrorAtSideFirst + 2:
    case kMirrorAtSideFirst + 3:
    case kMirrorAtSideFirst + 4:
    case kMirrorAtSideLast: {
        // Maps the six command positions to a first argument of 0 to 2 and a second of 0 or 1. The
        // order is irregular: position 2 gives (1, 1) and position 3 gives (1, 0).
        static constexpr int sides[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 1}, {2, 0}};
        m.MirrorDuplicateAtSide(sides[id - kMirrorAtSideFirst][0], sides[id - kMirrorAtSideFirst][1]);
        return true;
    }
    case kMirrorX:
    case kMirrorY:
    case kMirrorZ:
        // The subtraction yields 0, 1 or 2, so the X, Y and Z ids must stay consecutive; Flip
        // below relies on the same rule.
        m.MirrorDuplicate(id - kMirrorX);
        return true;
    case kFlipX:
    case kFlipY:
    case kFlipZ:
        m.Flip(id - kFlipX);
        return true;
    case kDeleteSelection:
        m.DeleteSelection();
        return true;
    case kHideSelected:
        m.HideSelected();
        return true;
    case kEdgeTurnMode:
        m.SetEdgeTurnMode(!m.edgeTurnMode);
        return true;
    case kSelectVertices:
    case kSelectSoftVertices:
    case kSelectEdges:
    case kSelectFaces:
    case kSelectSurfaceGroups:
    case kSelectSmoothingGroups:
    case kSelectObjects:
        // The mode is the distance from kSelectVertices, 0 for vertices up to 6 for objects. These
        // ids must stay consecutive and in this order, because UpdateCommand compares against the
        // same numbers.
        m.SetSelectionMode(id - kSelectVertices, false);
        // Soft vertex selection also brings up page 1 of the property bar, when the frame and the
        // bar exist.
        if (id == kSelectSoftVertices)
            if (CMainFrame* frame = Frame())
                if (KTModelerPropertyBar* bar = frame->GetModelerPropertyBar())
                    bar->SetActivePage(1);
        return true;
    case kSelectAll:
        m.SelectAll();
        return true;
    case kInvertSelection:
        m.InvertSelection();
        return true;
    case kFalloffSelection:
        // A selection made in the mapper is dropped before the falloff setting flips, so it does
        // not carry over.
        if (KTModelerTextureMapper* mapper = m.GetTextureMapper())
            mapper->ClearUVSelection();
        m.falloffSelection = m.falloffSelection ? 0 : 1;
        return true;
    case kMover:
        // The three numbers are X, Y and Z flags. The plain command passes none, while the axis
        // commands below pass one; the rotator, scaler and extrude commands follow the same
        // pattern.
        m.ChooseMover(true, 0, 0, 0, false);
        return true;
    case kMoverX:
        m.ChooseMover(true, 1, 0, 0, true);
        return true;
    case kMoverY:
        m.ChooseMover(true, 0, 1, 0, true);
        return true;
    case kMoverZ:
        m.ChooseMover(true, 0, 0, 1, true);
        return true;
    case kRotator:
        m.ChooseRotator(0, 0, 0, false);
        return true;
    case kRotatorX:
    case kRotatorY:
    case kRotatorZ:
        m.ChooseRotator(id == kRotatorX, id == kRotatorY, id == kRotatorZ, true);
        return true;
    case kScaler:
        m.ChooseScaler(false, 0, 0, 0, false);
        return true;
    case kUniformScaler:
        // The uniform and the plain scaler are the same tool; the first argument tells them apart.
        m.ChooseScaler(true, 0, 0, 0, false);
        return true;
    case kScalerX:
    case kScalerY:
    case kScalerZ:
        m.ChooseScaler(false, id == kScalerX, id == kScalerY, id == kScalerZ, true);
        return true;
    case kExtrude:
        m.ChooseExtrude(true, 0, 0, 0, true);
        return true;
    case kExtrudeAlongNormals:
        // The first argument is false just for this command, which moves along normals instead of
        // along axes.
        m.ChooseExtrude(false, 0, 0, 0, false);
        return true;
    case kExtrudeX:
    case kExtrudeY:
    case kExtrudeZ:
        m.ChooseExtrude(true, id == kExtrudeX, id == kExtrudeY, id == kExtrudeZ, true);
        return true;
    case kSplitSelectedEdges:
        m.SplitSelectedEdges();
        return true;
    case kTurnSelectedEdge:
        m.TurnSelectedEdge();
        return true;
    case kAlignGroupsX:
    case kAlignGroupsY:
    case kAlignGroupsZ:
        m.AlignGroupsToActive(id == kAlignGroupsX, id == kAlignGroupsY, id == kAlignGroupsZ);
        return true;
    case kSnapToGrid:
        m.SnapToGrid();
        return true;
    case kCenterSelection:
        m.CenterSelection(1, 1, 1);
        return true;
    case kCenterSelectionX:
    case kCenterSelectionY:
    case kCenterSelectionZ:
        m.CenterSelection(id == kCenterSelectionX, id == kCenterSelectionY, id == kCenterSelectionZ);
        return true;
    case kResetGroups:
        m.ResetGroups();
        return true;
    case kResetTextureMappingFirst:
    case kResetTextureMappingFirst + 1:
    case kResetTextureMappingFirst + 2:
    case kResetTextureMappingLast: {
        // The first three commands pass one bit each and the last passes 7, which is 1, 2 and 4
        // together.
        static constexpr int flags[] = {1, 2, 4, 7};
        m.ResetTextureMapping(flags[id - kResetTextureMappingFirst]);
        return true;
    }
    case kProjectTextureFirst:
    case kProjectTextureFirst + 1:
    case kProjectTextureFirst + 2:
    case kProjectTextureLast: {
        // Translates the menu order into the modeler's kind numbers, which differ: the second
        // entry passes 3 and the last passes 2.
        static constexpr int kinds[] = {1, 3, 4, 2};
        m.ProjectTexture(kinds[id - kProjectTextureFirst]);
        return true;
    }
    case kLayout1:
    case kLayout2:
    case kLayout3:
    case kLayout4:
    case kLayout5:
    case kLayout6:
    case kLayout7:
        // The seven commands give layouts 1 to 7. Layout 0, the single pane, has no command in
        // this group.
        SetLayout(id - kLayout1 + 1);
        return true;
    case kHideAll:
        m.HideAll();
        return true;
    case kUnhideAll:
        m.UnhideAll();
        return true;
    case kDuplicateFirst:
    case kDuplicateFirst + 1:
    case kDuplicateFirst + 2:
    case kDuplicateLast:
        m.Duplicate(id - kDuplicateFirst);
        return true;
    case kFlipSelectedFaces:
        m.FlipSelectedFaces();
        return true;
    case kCollapseToPoint:
        m.CollapseToPoint();
        return true;
    case kConstrainX:
    case kConstrainY:
    case kConstrainZ:
        m.SetConstraintAxes(id == kConstrainX, id == kConstrainY, id == kConstrainZ, true);
        return true;
    case kFrameScene:
        if (m.activeViewport)
            m.activeViewport->FrameScene(true);
        return true;
    case kWeldNearby:
        m.WeldNearby();
        return true;
    case kNewGroupFromSelection:
        m.NewGroupFromSelection(false);
        return true;
    case kMergeIntoNewGroup:
        m.MergeIntoNewGroup();
        return true;
    case kTextureEditMode:
        ToggleTextureEditMode();
        return true;
    case kFlattenFirst:
    case kFlattenFirst + 1:
    case kFlattenLast:
        m.FlattenSelection(id - kFlattenFirst);
        return true;
    case kSmoothFirst:
    case kSmoothFirst + 1:
    case kSmoothFirst + 2:
    case kSmoothLast:
        // The four commands give strengths of 0.25, 0.5, 0.75 and 1.0.
        m.Smooth(0.25f * float(id - kSmoothFirst + 1));
        return true;
    case kInflate:
    case kDeflate:
        m.Inflate(id == kInflate);
        return true;
    case kSplitMarkedEdges:
        m.SplitMarkedEdges();
        return true;
    case kSubdivideFirst:
    case kSubdivideFirst + 1:
    case kSubdivideFirst + 2:
    case kSubdivideLast: {
        // The last two kinds are swapped against the menu order, so the third command passes 3 and
        // the fourth passes 2.
        static constexpr int kinds[] = {0, 1, 3, 2};
        m.Subdivide(kinds[id - kSubdivideFirst]);
        return true;
    }
    case kRemoveDegenerateFaces:
        m.RemoveDegenerateFaces();
        return true;
    case kDetachSelection:
        m.DetachSelection();
        return true;
    case kAttachHit:
        m.AttachHit();
        return true;
    case kNewGroupFromSelectionKept:
        m.NewGroupFromSelection(true);
        return true;
    case kNudgeUp:
        // The arrow commands go to the view's own Nudge, because it decides between the mapper and
        // the viewport.
        Nudge(KTEvent::kUp);
        return true;
    case kNudgeDown:
        Nudge(KTEvent::kDown);
        return true;
    case kNudgeLeft:
        Nudge(KTEvent::kLeft);
        return true;
    case kNudgeRight:
        Nudge(KTEvent::kRight);
        return true;
    default:
        return false;
    }
}

// Sets the enabled state, check mark and text of one command from the modeler's present state.
// RunCommand also uses it as a gate, with an event that has no source object, so the Enable rules
// must not depend on where the event came from.
void KTAppModelerView::UpdateCommand(wxUpdateUIEvent& event) {
    const KTModeler& m = m_modeler;
    const int id = event.GetId();
    // These two flags gate most of the rules: M is mesh edit mode and T is texture edit mode.
    const bool M = m.meshEditMode != 0, T = m.textureEditMode != 0;
    CMeshObject* mesh = m.editMesh;
    // The mesh's own counts are brought up to date by its commands and drawing only: selected faces
    // and vertices are counted here from their flags.
    int faces = 0, vertices = 0;
    if (mesh != nullptr) {
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            faces += (mesh->GetTriangle(i).modelerFlags & KTMeshTriangle::kSelected) ? 1 : 0;
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            vertices += (mesh->GetVertices()[i].flags & CMeshVertexArray::kSelected) ? 1 : 0;
    }
    C3DObject* obj = m.selectedObject;
    const int S = m.selectionMode;
    const int F = faces;
    const int E = mesh ? mesh->GetSelectedEdgeCount() : 0;
    const int V = vertices;
    const int N = mesh ? mesh->GetTriangleCount() : 0;
    const bool faceRule = mesh != nullptr && F > 0;
    // A move needs either a selected object or a mesh with at least one selected face, edge or
    // vertex.
    const bool moveRule = obj != nullptr || (mesh != nullptr && F + E + V > 0);
    const bool rootRule = FirstCount(m.GetEditedRoot());
    // Tells a menu item from a toolbar button. A toolbar button stays checked as long as its tool
    // is current, while a menu item also looks at the axes, so that just one entry of a group is
    // ticked.
    const bool menu =
        event.GetEventObject() != nullptr && dynamic_cast<wxMenu*>(event.GetEventObject()) != nullptr;
    const KTModelerTool* tool = m.GetCurrentTool();
    // The axes as set (GetConstraintAxes reports all three when none is).
    const bool ax = m.constraintAxes.x != 0.0, ay = m.constraintAxes.y != 0.0, az = m.constraintAxes.z != 0.0;
    const bool noAxis = !ax && !ay && !az;
    const int surfaces = mesh ? mesh->GetSurfaceCount() : 0;
    // The cube and the plane share one tool class, so the class test is not enough; m_plane
    // decides which of the two is checked.
    auto box = [&](int plane) {
        auto* b = dynamic_cast<const KTModelerToolBox*>(tool);
        return b != nullptr && (b->m_plane != 0) == (plane != 0);
    };
    switch (id) {
    case kSphereTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolSphere>(m));
        break;
    case kCylinderTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolCylinder>(m));
        break;
    case kCubeTool:
        event.Enable(!T);
        event.Check(box(0));
        break;
    case kConeTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolCone>(m));
        break;
    case kTorusTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolTorus>(m));
        break;
    case kPolyhedronTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolPolyhedron>(m));
        break;
    case kPyramidTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolPyramid>(m));
        break;
    case kPlaneTool:
        event.Enable(!T);
        event.Check(box(1));
        break;
    case kGeoSphereTool:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolGeoSphere>(m));
        break;
    case kMeshEditMode:
        // Entering mesh edit mode needs a selected mesh object, but leaving it is possible
        // whenever the mode is on. The text changes with the direction of the switch.
        event.Enable(M || (obj != nullptr && obj->IsMesh()));
        event.Check(M);
        event.SetText(LoadStringText(M ? 1652 : 1653));
        break;
    case kUndo:
    case kRedo: {
        KTUndoRecordList* list = id == kUndo ? UndoManager::GetUndoStack() : UndoManager::GetRedoStack();
        const bool has = list != nullptr && !list->IsEmpty();
        event.Enable(has);
        // A step with a description gets its name in the menu text; an empty stack or an unnamed
        // step gets the plain wording.
        const KTString* name = has ? GetUndoStepDescription(list) : nullptr;
        if (name != nullptr)
            event.SetText(Formatted(id == kUndo ? 2500 : 2501, name->GetString()));
        else
            event.SetText(LoadStringText(id == kUndo ? 2502 : 2503));
        break;
    }
    case kClearUndo: {
        KTUndoRecordList* undo = UndoManager::GetUndoStack();
        KTUndoRecordList* redo = UndoManager::GetRedoStack();
        // One stack with something in it is enough, since the command covers undo and redo
        // together.
        event.Enable((undo && !undo->IsEmpty()) || (redo && !redo->IsEmpty()));
        break;
    }
    case kSaveSettings:
    case kResetSettings:
    case kSnapToGrid:
    // The last duplicate command is always enabled, unlike the other three, which need selected
    // faces or an object.
    case kDuplicateLast:
    case kLayout1:
    case kLayout2:
    case kLayout3:
    case kLayout4:
    case kLayout5:
    case kLayout6:
    case kLayout7:
    case kSmoothFirst:
    case kSmoothFirst + 1:
    case kSmoothFirst + 2:
    case kSmoothLast:
    case kNudgeUp:
    case kNudgeDown:
    case kNudgeLeft:
    case kNudgeRight:
        event.Enable(true);
        break;
    case kMirrorAtSideFirst:
    case kMirrorAtSideFirst + 1:
    case kMirrorAtSideFirst + 2:
    case kMirrorAtSideFirst + 3:
    case kMirrorAtSideFirst + 4:
    case kMirrorAtSideLast:
        event.Enable(M && !T && faceRule);
        break;
    case kMirrorX:
    case kMirrorY:
    case kMirrorZ:
    case kFlipX:
    case kFlipY:
    case kFlipZ:
    case kCenterSelection:
    case kCenterSelectionX:
    case kCenterSelectionY:
    case kCenterSelectionZ:
        // The conditional binds more loosely than the logical operators: in mesh edit mode
        // selected faces are needed and texture mode must be off, while in object mode a selected
        // object is enough.
        event.Enable(M ? !T && faceRule : obj != nullptr);
        break;
    case kDeleteSelection:
        // In object mode the edited root itself cannot be deleted, only objects other than it.
        event.Enable(M ? !T && faceRule : obj != nullptr && obj != m.GetEditedRoot());
        break;
    case kHideSelected:
        event.Enable(faceRule);
        break;
    case kEdgeTurnMode:
        // Edge turning is offered in edge selection mode alone, which is mode 2.
        event.Enable(M && S == 2);
        event.Check(m.edgeTurnMode != 0);
        break;
    case kSelectVertices:
        event.Enable(mesh && M && !T);
        event.Check(S == 0);
        break;
    case kSelectSoftVertices:
        event.Enable(mesh && M && !T);
        event.Check(M && !T && S == 1);
        break;
    case kSelectEdges:
        event.Enable(mesh && M && !T);
        event.Check(S == 2);
        break;
    case kSelectFaces:
    case kSelectSurfaceGroups:
    case kSelectSmoothingGroups:
        event.Enable(mesh && M);
        event.Check(S == id - kSelectVertices);
        break;
    case kSelectObjects:
        // Whole objects can be selected only outside mesh edit mode, the opposite of the other
        // selection modes.
        event.Enable(!M);
        event.Check(!M && S == 6);
        break;
    case kSelectAll:
    case kInvertSelection:
        event.Enable(mesh && N > 0);
        break;
    case kFalloffSelection:
        event.Enable(M && T);
        event.Check(m.falloffSelection != 0);
        break;
    case kMover:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolMover>(m) && (!menu || noAxis));
        break;
    case kMoverX:
    case kMoverY:
    case kMoverZ:
        // Texture mode works in a plane, so the Z mover is disabled there while X and Y stay
        // available. The Z scaler follows the same rule, and the three single-axis rotators are
        // disabled together.
        event.Enable(id == kMoverZ ? !T && moveRule : moveRule);
        event.Check(ToolIs<KTModelerToolMover>(m) && (id == kMoverX ? ax : id == kMoverY ? ay : az));
        break;
    case kRotator:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolRotator>(m) && (!menu || noAxis));
        break;
    case kRotatorX:
    case kRotatorY:
    case kRotatorZ:
        event.Enable(!T && moveRule);
        event.Check(ToolIs<KTModelerToolRotator>(m) && (id == kRotatorX ? ax : id == kRotatorY ? ay : az));
        break;
    case kScaler:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolScaler>(m) && (!menu || noAxis) && !m.IsUniformScale());
        break;
    case kUniformScaler:
        event.Enable(moveRule);
        // On a toolbar the button is checked for the scaler in either form; in a menu it is ticked
        // only when the scale is uniform.
        event.Check(ToolIs<KTModelerToolScaler>(m) && (!menu || m.IsUniformScale()));
        break;
    case kScalerX:
    case kScalerY:
    case kScalerZ:
        event.Enable(id == kScalerZ ? !T && moveRule : moveRule);
        event.Check(ToolIs<KTModelerToolScaler>(m) && (id == kScalerX ? ax : id == kScalerY ? ay : az));
        break;
    case kExtrude:
    case kExtrudeAlongNormals:
    case kExtrudeX:
    case kExtrudeY:
    case kExtrudeZ: {
        // Extruding needs face or surface group selection, modes 3 and 4, and either a selected
        // object or at least one selected face.
        event.Enable(!T && (S == 3 || S == 4) && (obj != nullptr || F > 0));
        const bool extrude = ToolIs<KTModelerToolExtrude>(m);
        if (id == kExtrude)
            event.Check(extrude && (!menu || (noAxis && !m.moveAlongNormals)));
        else if (id == kExtrudeAlongNormals)
            event.Check(extrude && (!menu || m.moveAlongNormals));
        else
            event.Check(extrude && (id == kExtrudeX ? ax : id == kExtrudeY ? ay : az));
        break;
    }
    case kSplitSelectedEdges:
        event.Enable(mesh && E > 0);
        break;
    case kTurnSelectedEdge:
        // Exactly one edge must be selected; with two or more the command is disabled.
        event.Enable(mesh && E == 1);
        break;
    case kAlignGroupsX:
    case kAlignGroupsY:
    case kAlignGroupsZ:
        // An index below zero means that no surface is active, and there would be nothing to align
        // to.
        event.Enable(M && S == 4 && !T && mesh && mesh->GetActiveSurface() >= 0);
        break;
    case kResetGroups:
    case kMergeIntoNewGroup:
        // Merging or resetting is pointless with a single group, so at least two surfaces are
        // required.
        event.Enable(M && !T && mesh && surfaces > 1);
        break;
    case kResetTextureMappingFirst:
    case kResetTextureMappingFirst + 1:
    case kResetTextureMappingFirst + 2:
    case kResetTextureMappingLast:
    case kProjectTextureFirst:
    case kProjectTextureFirst + 1:
    case kProjectTextureFirst + 2:
    case kProjectTextureLast:
        event.Enable(T && faceRule);
        break;
    case kHideAll:
    case kUnhideAll:
        event.Enable(rootRule);
        break;
    case kDuplicateFirst:
    case kDuplicateFirst + 1:
    case kDuplicateFirst + 2:
        // Without a mesh the object rule applies even when mesh edit mode is on.
        event.Enable(M && mesh ? !T && faceRule : obj != nullptr);
        break;
    case kFlipSelectedFaces:
    case kSubdivideFirst:
    case kSubdivideFirst + 1:
    case kSubdivideFirst + 2:
    case kSubdivideLast:
    case kDetachSelection:
        event.Enable(M && !T && faceRule);
        break;
    case kCollapseToPoint:
    case kWeldNearby:
        // Both commands bring vertices together, so at least two must be selected.
        event.Enable(M && !T && mesh && V > 1);
        break;
    case kConstrainX:
    case kConstrainY:
    case kConstrainZ:
        event.Enable(true);
        event.Check(id == kConstrainX ? ax : id == kConstrainY ? ay : az);
        break;
    case kFrameScene:
        // In mesh edit mode the mesh needs a triangle to frame; otherwise the edited root must
        // exist and have surfaces.
        event.Enable(M ? mesh && N > 0 : m.GetEditedRoot() != nullptr && rootRule);
        break;
    case kNewGroupFromSelection:
    case kNewGroupFromSelectionKept:
        // Unlike most mesh commands, these two stay available in texture mode.
        event.Enable(M && faceRule);
        break;
    case kTextureEditMode:
        event.Enable(M);
        event.Check(T);
        break;
    case kFlattenFirst:
    case kFlattenFirst + 1:
    case kFlattenLast:
        event.Enable(M && !T && mesh && V > 0);
        break;
    case kInflate:
    case kDeflate:
        // Available in each selection mode except mode 0, plain vertices.
        event.Enable(M && mesh && !T && S != 0);
        break;
    case kSplitMarkedEdges:
        // Besides a marked edge, the mesh needs room to grow: 65532 triangles still pass the test
        // and 65533 do not.
        event.Enable(M && mesh && !T && mesh->GetMarkedEdgeCount() > 0 && N + 1 < 65534);
        break;
    case kRemoveDegenerateFaces:
        event.Enable(M && mesh && !T && rootRule);
        break;
    case kAttachHit:
        // The const is cast away because m is a const reference here and CanAttachHit is not a
        // const method.
        event.Enable(const_cast<KTModeler&>(m).CanAttachHit() && !T);
        break;
    // The status bar texts arrive as update events too. They have no case in RunCommand, so they
    // only display.
    case kPointerPositionPane: {
        KTString format;
        format.LoadString(10100);
        KTString text;
        text.Format(format.GetString(), double(m.pointerPosition.x), double(m.pointerPosition.y),
                    double(m.pointerPosition.z));
        event.Enable(true);
        event.SetText(wxString::FromUTF8(text.GetString()));
        break;
    }
    case kSelectionCountsPane: {
        event.Enable(true);
        // With no mesh the pane is emptied rather than left showing old counts.
        if (mesh == nullptr) {
            event.SetText(wxString());
            break;
        }
        KTString format;
        format.LoadString(10101);
        KTString text;
        // The arguments are faces, edges and vertices in that order, so the resource's format has
        // to list them the same way.
        text.Format(format.GetString(), F, E, V);
        event.SetText(wxString::FromUTF8(text.GetString()));
        break;
    }
    default:
        break;
    }
}
