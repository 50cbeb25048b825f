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
#include "modeler/ui/KTModelerPropertyBar.h"
#include "modeler/ui/KTModelerTextureMapperView.h"
#include "modeler/ui/KTModelerViewportView.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTMessageBox.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

namespace {

constexpr unsigned kNewMeshNameId = 21700;
constexpr unsigned kNewMeshStepId = 6145;
constexpr unsigned kConfirmTextId = 3083;
constexpr unsigned kConfirmCaptionId = 3082;
constexpr unsigned kConfirmStyle = 64;
constexpr int kCursorIds[][2] = {{2, 665}, {3, 666}, {4, 667}, {5, 664},  {6, 669},
                                 {7, 668}, {8, 267}, {9, 268}, {10, 670}, {11, 671}};

CUserPreferences* Preferences() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? &app->GetPreferences() : nullptr;
}

CMainFrame* Frame() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

template <class T> bool ToolIs(const KTModeler& m) {
    return m.GetCurrentTool() != nullptr && m.GetCurrentTool()->IsKindOf(KT_RUNTIME_CLASS(T));
}

bool FirstCount(const C3DObject* object) {
    if (object == nullptr)
        return false;
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, true);
    return counter.total != 0;
}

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
        m_modeler.SetPreferencesState(&prefs->modelerState);
        m_modeler.defaultNudgeStep = int32_t((prefs->nudgeStep + 0.005) * 100);
    }
    InstallCallbacks();
}

KTAppModelerView::~KTAppModelerView() {
    m_modeler.SetPreferencesState(nullptr);
    DestroyWindows();
}

void KTAppModelerView::InstallCallbacks() {
    m_modeler.SetObjectProvider(&ProvideObject, this);
    m_modeler.SetConfirmCallback(&ConfirmConversion, this);
    m_modeler.SetCursorCallback(&CursorChanged, this);
    m_modeler.SetErrorCallback(&ReportError, this);
    m_modeler.SetViewOptionHook(&ViewOption);
}

// --- Creation

bool KTAppModelerView::OnCreate(wxDocument* document, long) {
    if (document != nullptr && GetDocument() != document)
        SetDocument(document);
    wxWindow* parent = GetFrame();
    if (parent == nullptr)
        return false;
    m_window =
        new wxWindow(parent, GetWindowId(), wxPoint(0, 0), wxSize(10, 10), wxCLIP_CHILDREN | wxBORDER_NONE);
    m_window->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_window->Bind(wxEVT_ERASE_BACKGROUND, &KTAppModelerView::OnErase, this);
    m_window->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutPanes();
    });
    m_window->Bind(wxEVT_SHOW, &KTAppModelerView::OnShow, this);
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
    if (m_window == nullptr || !m_window->IsShown())
        return;
    m_modeler.InvalidateViews();
    m_modeler.FlushViewRedraws();
}

void KTAppModelerView::OnShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || m_modeler.activeViewport == nullptr)
        return;
    for (KTModelerViewportView* v : m_viewports)
        if (v != nullptr && v->GetController() == m_modeler.activeViewport)
            v->SetFocus();
}

// --- What the document reaches

bool KTAppModelerView::OnKeyPressed(int key, long) {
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
            KTUndoSuppressor suppress;
            frame();
        });
}

CAppDoc* KTAppModelerView::Document() const {
    return dynamic_cast<CAppDoc*>(GetDocument());
}

// --- Layout

void KTAppModelerView::SetActiveViewport(KTModelerViewportController* controller) {
    m_modeler.SetActiveViewport(controller);
    RefreshCaptions();
}

void KTAppModelerView::RefreshCaptions() {
    for (KTModelerViewportView* v : m_viewports)
        if (v != nullptr)
            v->RefreshCaption();
}

void KTAppModelerView::SetLayout(int layout) {
    m_modeler.viewportLayout = layout;
    LayoutPanes();
    RefreshCaptions();
}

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
    window->Refresh(false);
}

void KTAppModelerView::LayoutPanes() {
    if (m_window == nullptr)
        return;
    const wxSize size = m_window->GetClientSize();
    LayoutPanes(size.x, size.y);
}

void KTAppModelerView::LayoutPanes(int cx, int cy) {
    wxWindow* slots[4] = {m_viewports[0], m_viewports[1], m_viewports[2], m_viewports[3]};
    const bool texture = m_modeler.textureEditMode != 0 && m_mapperPane >= 0 && m_mapperPane < 4;
    if (texture) {
        Park(slots[m_mapperPane]);
        slots[m_mapperPane] = m_mapperWindow;
    } else {
        Park(m_mapperWindow);
    }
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
    case 3:
        put(3, {l + 1, h1 + 1, cx - l - 1, h2 - 1, false});
        put(0, {0, 0, l - 1, h1 - 1, false});
        put(1, {l + 1, 0, cx - l - 1, h1 - 1, false});
        put(2, {0, h1 + 1, l - 1, h2 - 1, false});
        break;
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
    if (m_mapperPane >= 0 && m_mapperPane < 4)
        SetActiveViewport(m_modeler.GetViewport(m_mapperPane));
}

void KTAppModelerView::ToggleTextureEditMode() {
    m_modeler.SetTextureEditMode(!m_modeler.textureEditMode);
    m_mapperPane = -1;
    if (m_modeler.textureEditMode)
        for (int i = 0; i < 4; ++i)
            if (m_viewports[i] != nullptr && m_viewports[i]->GetController() == m_modeler.activeViewport)
                m_mapperPane = i;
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
        if (m_modeler.textureEditMode && i == m_mapperPane && m_mapperWindow != nullptr)
            m_mapperWindow->Nudge(arrowBit);
        else
            v->Nudge(arrowBit);
    }
}

// --- Cursor

void KTAppModelerView::SetCursorId(int resourceId) {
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
    int resource = 0;
    for (const auto& entry : kCursorIds)
        if (entry[0] == id)
            resource = entry[1];
    static_cast<KTAppModelerView*>(user)->SetCursorId(resource);
}

// --- Callbacks

C3DObject* KTAppModelerView::ProvideObject(void* user) {
    auto* view = static_cast<KTAppModelerView*>(user);
    CAppDoc* doc = view->Document();
    if (doc == nullptr)
        return nullptr;
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    KTString name;
    name.LoadString(kNewMeshNameId);
    mesh->SetName(name);
    BeginUndoStepById(kNewMeshStepId, nullptr);
    doc->InsertNewObject(mesh, false);
    {
        KTUndoSuppressor suppress;
        if (CHierarchyToolbar* hierarchy = doc->GetHierarchyToolbar())
            hierarchy->SyncSelection(mesh);
    }
    return mesh;
}

bool KTAppModelerView::ConfirmConversion(void* user) {
    CUserPreferences* prefs = Preferences();
    if (prefs == nullptr || !prefs->confirmMeshConversion)
        return true;
    auto* view = static_cast<KTAppModelerView*>(user);
    KTString text, caption;
    text.LoadString(kConfirmTextId);
    caption.LoadString(kConfirmCaptionId);
    KTMessageBox box(view->m_window, text, caption, KTMessageBox::kTemplateId, kConfirmStyle, true);
    const int answer = box.DoModal();
    if (box.checked) {
        prefs->confirmMeshConversion = 0;
        prefs->Save();
    }
    return answer != platform::kAnswerNo;
}

int KTAppModelerView::ReportError(int kind, int code, void*) {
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
    if (index != 0 || prefs == nullptr)
        return nullptr;
    return reinterpret_cast<uint8_t*>(&prefs->navigationButtons);
}

// --- Commands

void KTAppModelerView::OnMenu(wxCommandEvent& event) {
    if (!RunCommand(event.GetId()))
        event.Skip();
}

void KTAppModelerView::OnUpdateUI(wxUpdateUIEvent& event) {
    UpdateCommand(event);
    if (!event.GetSetEnabled() && !event.GetSetChecked() && !event.GetSetText())
        event.Skip();
}

bool KTAppModelerView::RunCommand(int id) {
    // A command its rule disables changes nothing.
    {
        wxUpdateUIEvent rule(id);
        UpdateCommand(rule);
        if (rule.GetSetEnabled() && !rule.GetEnabled())
            return rule.GetSetEnabled();
    }
    KTModeler& m = m_modeler;
    std::unique_ptr<wxBusyCursor> wait;
    if (id >= 10550 && id <= 10799)
        wait = std::make_unique<wxBusyCursor>();
    static constexpr struct {
        int id, tool;
    } kTools[] = {{10500, 6},  {10501, 9},  {10502, 8},  {10503, 12}, {10504, 14},
                  {10505, 15}, {10507, 13}, {10509, 11}, {10510, 7}};
    for (const auto& t : kTools)
        if (t.id == id) {
            m.StartTool(t.tool);
            return true;
        }
    switch (id) {
    case 10550:
        m.SetMeshEditMode(!m.meshEditMode);
        return true;
    case 10551:
        m.Undo();
        return true;
    case 10552:
        m.Redo();
        return true;
    case 10553:
        if (CAppDoc* doc = Document()) {
            wxCommandEvent clear(wxEVT_MENU, cmd::kClearUndoHistory);
            doc->ProcessEvent(clear);
        }
        return true;
    case 10554:
        if (m.SaveStateToPreferences())
            if (CUserPreferences* prefs = Preferences())
                prefs->SaveModelerState();
        return true;
    case 10555:
        m.ResetState();
        if (CUserPreferences* prefs = Preferences())
            prefs->SaveModelerState();
        SetLayout(m.viewportLayout);
        if (CMainFrame* frame = Frame())
            if (KTModelerPropertyBar* bar = frame->GetModelerPropertyBar())
                bar->RefillPages();
        return true;
    case 10560:
    case 10561:
    case 10562:
    case 10563:
    case 10564:
    case 10565: {
        static constexpr int sides[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 1}, {2, 0}};
        m.MirrorDuplicateAtSide(sides[id - 10560][0], sides[id - 10560][1]);
        return true;
    }
    case 10566:
    case 10567:
    case 10568:
        m.MirrorDuplicate(id - 10566);
        return true;
    case 10569:
    case 10570:
    case 10571:
        m.Flip(id - 10569);
        return true;
    case 10610:
        m.DeleteSelection();
        return true;
    case 10611:
        m.HideSelected();
        return true;
    case 10612:
        m.SetEdgeTurnMode(!m.edgeTurnMode);
        return true;
    case 10613:
    case 10614:
    case 10615:
    case 10616:
    case 10617:
    case 10618:
    case 10619:
        m.SetSelectionMode(id - 10613, false);
        if (id == 10614)
            if (CMainFrame* frame = Frame())
                if (KTModelerPropertyBar* bar = frame->GetModelerPropertyBar())
                    bar->SetActivePage(1);
        return true;
    case 10620:
        m.SelectAll();
        return true;
    case 10621:
        m.InvertSelection();
        return true;
    case 10622:
        if (KTModelerTextureMapper* mapper = m.GetTextureMapper())
            mapper->ClearUVSelection();
        m.falloffSelection = m.falloffSelection ? 0 : 1;
        return true;
    case 10624:
        m.ChooseMover(true, 0, 0, 0, false);
        return true;
    case 10626:
        m.ChooseMover(true, 1, 0, 0, true);
        return true;
    case 10627:
        m.ChooseMover(true, 0, 1, 0, true);
        return true;
    case 10628:
        m.ChooseMover(true, 0, 0, 1, true);
        return true;
    case 10629:
        m.ChooseRotator(0, 0, 0, false);
        return true;
    case 10630:
    case 10631:
    case 10632:
        m.ChooseRotator(id == 10630, id == 10631, id == 10632, true);
        return true;
    case 10633:
        m.ChooseScaler(false, 0, 0, 0, false);
        return true;
    case 10634:
        m.ChooseScaler(true, 0, 0, 0, false);
        return true;
    case 10635:
    case 10636:
    case 10637:
        m.ChooseScaler(false, id == 10635, id == 10636, id == 10637, true);
        return true;
    case 10640:
        m.ChooseExtrude(true, 0, 0, 0, true);
        return true;
    case 10641:
        m.ChooseExtrude(false, 0, 0, 0, false);
        return true;
    case 10642:
    case 10643:
    case 10644:
        m.ChooseExtrude(true, id == 10642, id == 10643, id == 10644, true);
        return true;
    case 10650:
        m.SplitSelectedEdges();
        return true;
    case 10651:
        m.TurnSelectedEdge();
        return true;
    case 10652:
    case 10653:
    case 10654:
        m.AlignGroupsToActive(id == 10652, id == 10653, id == 10654);
        return true;
    case 10655:
        m.SnapToGrid();
        return true;
    case 10656:
        m.CenterSelection(1, 1, 1);
        return true;
    case 10660:
    case 10661:
    case 10662:
        m.CenterSelection(id == 10660, id == 10661, id == 10662);
        return true;
    case 10666:
        m.ResetGroups();
        return true;
    case 10667:
    case 10668:
    case 10669:
    case 10670: {
        static constexpr int flags[] = {1, 2, 4, 7};
        m.ResetTextureMapping(flags[id - 10667]);
        return true;
    }
    case 10671:
    case 10672:
    case 10673:
    case 10674: {
        static constexpr int kinds[] = {1, 3, 4, 2};
        m.ProjectTexture(kinds[id - 10671]);
        return true;
    }
    case 10690:
    case 10691:
    case 10692:
    case 10693:
    case 10694:
    case 10695:
    case 10696:
        SetLayout(id - 10690 + 1);
        return true;
    case 10706:
        m.HideAll();
        return true;
    case 10707:
        m.UnhideAll();
        return true;
    case 10708:
    case 10709:
    case 10710:
    case 10711:
        m.Duplicate(id - 10708);
        return true;
    case 10714:
        m.FlipSelectedFaces();
        return true;
    case 10715:
        m.CollapseToPoint();
        return true;
    case 10716:
    case 10717:
    case 10718:
        m.SetConstraintAxes(id == 10716, id == 10717, id == 10718, true);
        return true;
    case 10737:
        if (m.activeViewport)
            m.activeViewport->FrameScene(true);
        return true;
    case 10741:
        m.WeldNearby();
        return true;
    case 10746:
        m.NewGroupFromSelection(false);
        return true;
    case 10747:
        m.MergeIntoNewGroup();
        return true;
    case 10765:
        ToggleTextureEditMode();
        return true;
    case 10776:
    case 10777:
    case 10778:
        m.FlattenSelection(id - 10776);
        return true;
    case 10779:
    case 10780:
    case 10781:
    case 10782:
        m.Smooth(0.25f * float(id - 10778));
        return true;
    case 10783:
    case 10784:
        m.Inflate(id == 10783);
        return true;
    case 10790:
        m.SplitMarkedEdges();
        return true;
    case 10791:
    case 10792:
    case 10793:
    case 10794: {
        static constexpr int kinds[] = {0, 1, 3, 2};
        m.Subdivide(kinds[id - 10791]);
        return true;
    }
    case 10795:
        m.RemoveDegenerateFaces();
        return true;
    case 10796:
        m.DetachSelection();
        return true;
    case 10797:
        m.AttachHit();
        return true;
    case 10799:
        m.NewGroupFromSelection(true);
        return true;
    case 10821:
        Nudge(KTEvent::kUp);
        return true;
    case 10822:
        Nudge(KTEvent::kDown);
        return true;
    case 10823:
        Nudge(KTEvent::kLeft);
        return true;
    case 10824:
        Nudge(KTEvent::kRight);
        return true;
    default:
        return false;
    }
}

void KTAppModelerView::UpdateCommand(wxUpdateUIEvent& event) {
    const KTModeler& m = m_modeler;
    const int id = event.GetId();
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
    const bool moveRule = obj != nullptr || (mesh != nullptr && F + E + V > 0);
    const bool rootRule = FirstCount(m.GetEditedRoot());
    const bool menu =
        event.GetEventObject() != nullptr && dynamic_cast<wxMenu*>(event.GetEventObject()) != nullptr;
    const KTModelerTool* tool = m.GetCurrentTool();
    // The axes as set (GetConstraintAxes reports all three when none is).
    const bool ax = m.constraintAxes.x != 0.0, ay = m.constraintAxes.y != 0.0, az = m.constraintAxes.z != 0.0;
    const bool noAxis = !ax && !ay && !az;
    const int surfaces = mesh ? mesh->GetSurfaceCount() : 0;
    auto box = [&](int plane) {
        auto* b = dynamic_cast<const KTModelerToolBox*>(tool);
        return b != nullptr && (b->m_plane != 0) == (plane != 0);
    };
    switch (id) {
    case 10500:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolSphere>(m));
        break;
    case 10501:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolCylinder>(m));
        break;
    case 10502:
        event.Enable(!T);
        event.Check(box(0));
        break;
    case 10503:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolCone>(m));
        break;
    case 10504:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolTorus>(m));
        break;
    case 10505:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolPolyhedron>(m));
        break;
    case 10507:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolPyramid>(m));
        break;
    case 10509:
        event.Enable(!T);
        event.Check(box(1));
        break;
    case 10510:
        event.Enable(!T);
        event.Check(ToolIs<KTModelerToolGeoSphere>(m));
        break;
    case 10550:
        event.Enable(M || (obj != nullptr && obj->IsMesh()));
        event.Check(M);
        event.SetText(LoadStringText(M ? 1652 : 1653));
        break;
    case 10551:
    case 10552: {
        KTUndoRecordList* list = id == 10551 ? UndoManager::GetUndoStack() : UndoManager::GetRedoStack();
        const bool has = list != nullptr && !list->IsEmpty();
        event.Enable(has);
        const KTString* name = has ? GetUndoStepDescription(list) : nullptr;
        if (name != nullptr)
            event.SetText(Formatted(id == 10551 ? 2500 : 2501, name->GetString()));
        else
            event.SetText(LoadStringText(id == 10551 ? 2502 : 2503));
        break;
    }
    case 10553: {
        KTUndoRecordList* undo = UndoManager::GetUndoStack();
        KTUndoRecordList* redo = UndoManager::GetRedoStack();
        event.Enable((undo && !undo->IsEmpty()) || (redo && !redo->IsEmpty()));
        break;
    }
    case 10554:
    case 10555:
    case 10655:
    case 10711:
    case 10690:
    case 10691:
    case 10692:
    case 10693:
    case 10694:
    case 10695:
    case 10696:
    case 10779:
    case 10780:
    case 10781:
    case 10782:
    case 10821:
    case 10822:
    case 10823:
    case 10824:
        event.Enable(true);
        break;
    case 10560:
    case 10561:
    case 10562:
    case 10563:
    case 10564:
    case 10565:
        event.Enable(M && !T && faceRule);
        break;
    case 10566:
    case 10567:
    case 10568:
    case 10569:
    case 10570:
    case 10571:
    case 10656:
    case 10660:
    case 10661:
    case 10662:
        event.Enable(M ? !T && faceRule : obj != nullptr);
        break;
    case 10610:
        event.Enable(M ? !T && faceRule : obj != nullptr && obj != m.GetEditedRoot());
        break;
    case 10611:
        event.Enable(faceRule);
        break;
    case 10612:
        event.Enable(M && S == 2);
        event.Check(m.edgeTurnMode != 0);
        break;
    case 10613:
        event.Enable(mesh && M && !T);
        event.Check(S == 0);
        break;
    case 10614:
        event.Enable(mesh && M && !T);
        event.Check(M && !T && S == 1);
        break;
    case 10615:
        event.Enable(mesh && M && !T);
        event.Check(S == 2);
        break;
    case 10616:
    case 10617:
    case 10618:
        event.Enable(mesh && M);
        event.Check(S == id - 10613);
        break;
    case 10619:
        event.Enable(!M);
        event.Check(!M && S == 6);
        break;
    case 10620:
    case 10621:
        event.Enable(mesh && N > 0);
        break;
    case 10622:
        event.Enable(M && T);
        event.Check(m.falloffSelection != 0);
        break;
    case 10624:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolMover>(m) && (!menu || noAxis));
        break;
    case 10626:
    case 10627:
    case 10628:
        event.Enable(id == 10628 ? !T && moveRule : moveRule);
        event.Check(ToolIs<KTModelerToolMover>(m) && (id == 10626 ? ax : id == 10627 ? ay : az));
        break;
    case 10629:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolRotator>(m) && (!menu || noAxis));
        break;
    case 10630:
    case 10631:
    case 10632:
        event.Enable(!T && moveRule);
        event.Check(ToolIs<KTModelerToolRotator>(m) && (id == 10630 ? ax : id == 10631 ? ay : az));
        break;
    case 10633:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolScaler>(m) && (!menu || noAxis) && !m.IsUniformScale());
        break;
    case 10634:
        event.Enable(moveRule);
        event.Check(ToolIs<KTModelerToolScaler>(m) && (!menu || m.IsUniformScale()));
        break;
    case 10635:
    case 10636:
    case 10637:
        event.Enable(id == 10637 ? !T && moveRule : moveRule);
        event.Check(ToolIs<KTModelerToolScaler>(m) && (id == 10635 ? ax : id == 10636 ? ay : az));
        break;
    case 10640:
    case 10641:
    case 10642:
    case 10643:
    case 10644: {
        event.Enable(!T && (S == 3 || S == 4) && (obj != nullptr || F > 0));
        const bool extrude = ToolIs<KTModelerToolExtrude>(m);
        if (id == 10640)
            event.Check(extrude && (!menu || (noAxis && !m.moveAlongNormals)));
        else if (id == 10641)
            event.Check(extrude && (!menu || m.moveAlongNormals));
        else
            event.Check(extrude && (id == 10642 ? ax : id == 10643 ? ay : az));
        break;
    }
    case 10650:
        event.Enable(mesh && E > 0);
        break;
    case 10651:
        event.Enable(mesh && E == 1);
        break;
    case 10652:
    case 10653:
    case 10654:
        event.Enable(M && S == 4 && !T && mesh && mesh->GetActiveSurface() >= 0);
        break;
    case 10666:
    case 10747:
        event.Enable(M && !T && mesh && surfaces > 1);
        break;
    case 10667:
    case 10668:
    case 10669:
    case 10670:
    case 10671:
    case 10672:
    case 10673:
    case 10674:
        event.Enable(T && faceRule);
        break;
    case 10706:
    case 10707:
        event.Enable(rootRule);
        break;
    case 10708:
    case 10709:
    case 10710:
        event.Enable(M && mesh ? !T && faceRule : obj != nullptr);
        break;
    case 10714:
    case 10791:
    case 10792:
    case 10793:
    case 10794:
    case 10796:
        event.Enable(M && !T && faceRule);
        break;
    case 10715:
    case 10741:
        event.Enable(M && !T && mesh && V > 1);
        break;
    case 10716:
    case 10717:
    case 10718:
        event.Enable(true);
        event.Check(id == 10716 ? ax : id == 10717 ? ay : az);
        break;
    case 10737:
        event.Enable(M ? mesh && N > 0 : m.GetEditedRoot() != nullptr && rootRule);
        break;
    case 10746:
    case 10799:
        event.Enable(M && faceRule);
        break;
    case 10765:
        event.Enable(M);
        event.Check(T);
        break;
    case 10776:
    case 10777:
    case 10778:
        event.Enable(M && !T && mesh && V > 0);
        break;
    case 10783:
    case 10784:
        event.Enable(M && mesh && !T && S != 0);
        break;
    case 10790:
        event.Enable(M && mesh && !T && mesh->GetMarkedEdgeCount() > 0 && N + 1 < 65534);
        break;
    case 10795:
        event.Enable(M && mesh && !T && rootRule);
        break;
    case 10797:
        event.Enable(const_cast<KTModeler&>(m).CanAttachHit() && !T);
        break;
    case 10065: {
        KTString format;
        format.LoadString(10100);
        KTString text;
        text.Format(format.GetString(), double(m.pointerPosition.x), double(m.pointerPosition.y),
                    double(m.pointerPosition.z));
        event.Enable(true);
        event.SetText(wxString::FromUTF8(text.GetString()));
        break;
    }
    case 10066: {
        event.Enable(true);
        if (mesh == nullptr) {
            event.SetText(wxString());
            break;
        }
        KTString format;
        format.LoadString(10101);
        KTString text;
        text.Format(format.GetString(), F, E, V);
        event.SetText(wxString::FromUTF8(text.GetString()));
        break;
    }
    default:
        break;
    }
}
