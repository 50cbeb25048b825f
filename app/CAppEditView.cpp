// The edit view's controls over its corners, its context-menu commands, the choice of the viewed camera,
// activation and the notifications of the trackball and the time line.
#include "app/CAppEditView.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CEditPropertyBar.h"
#include "app/CommandIds.h"
#include "app/Prompts.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "render/CDrawingParameters.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

#include <utility>

namespace {

// Ids 200 to 206 choose a standard camera by index, and ids from 207 choose a scene camera by its
// place in the list: 207 is index 0 and 455 is index 248.
constexpr int kFirstStandardCamera = 200;
constexpr int kFirstSceneCamera = 207;
constexpr int kLastCameraCommand = 455;
constexpr int kCameraRangeEnd = 456;
constexpr unsigned kSwitchCameraStep = 6130;
constexpr unsigned kActiveText = 1732;
constexpr unsigned kMaximizeText = 2600;
constexpr unsigned kRestoreText = 2601;
constexpr int kCameraMenu = 1013;
// Camera flag of a camera that has framed the scene once.
constexpr uint32_t kFramedOnce = 0x40000000;
// Tested in the camera's transform flags; it decides whether the orbit or the pan button shows in
// the corner.
constexpr uint32_t kOrbitCamera = 0x1;
// The orthographic face of the camera-name button (COLORREF green).
constexpr uint32_t kOrthographicFace = 0x008000;

// The trackball's control and its codes: a drag begins, a drag ends.
constexpr int kTrackballControl = 9794;
constexpr int kTrackballDragBegins = 0x401;
constexpr int kTrackballDragEnds = 0x402;
// The time slider's code that sets the time.
constexpr int kTimeSliderSet = 0x416;

// The context menu's commands.
enum : int {
    kModeFirst = 10810, // 10810-10813: the display mode 8, 4, 2, 1
    kModeLast = 10813,
    kToggleFrontBack = 10814,
    kToggleLeftRight = 10815,
    kToggleTopBottom = 10816,
    kResetCameraItem = 10817,
    kFrameFiltered = 10818,
    kFrameVisible = 10819,
    kFrameAll = 10820,
    kFlag2000 = 10827,
    kFlag10000 = 10828,
    kFlag100 = 10829,
    kFlag8000 = 10830,
    kFlag40000 = 10831,
    kFlag400000 = 10731,
    kFlag800000 = 10868,
    kMaximizeView = 10836,
    kOrthographicItem = 10959,
    kOptionBit = 11011,
};

// The camera flag or the drawing flag a toggle command flips (0 for none).
uint32_t CameraToggleBit(int id) {
    // Zero doubles as "not a toggle", which lets OnViewCommand and OnUpdateViewCommand test and
    // use the bit in one if. Id 10815, for instance, gives 0x200, while 10817 gives 0 and falls
    // through to the next case.
    switch (id) {
    case kToggleFrontBack:
        return 0x100;
    case kToggleLeftRight:
        return 0x200;
    case kToggleTopBottom:
        return 0x400;
    default:
        return 0;
    }
}

// Works as CameraToggleBit does, but its bits belong to the camera's view options and not to its
// camera flags. Id 10830, for instance, gives 0x8000.
uint32_t DrawingToggleBit(int id) {
    switch (id) {
    case kFlag2000:
        return 0x2000;
    case kFlag10000:
        return 0x10000;
    case kFlag100:
        return 0x100;
    case kFlag8000:
        return 0x8000;
    case kFlag40000:
        return 0x40000;
    case kFlag400000:
        return 0x400000;
    case kFlag800000:
        return 0x800000;
    default:
        return 0;
    }
}

// Indexed by the command id less kModeFirst: 10812 is index 2 and gives mode 2.
constexpr uint32_t kModeValues[4] = {8, 4, 2, 1};

constexpr int kViewCommands[] = {kModeFirst,       kModeFirst + 1,   kModeFirst + 2,   kModeLast,
                                 kToggleFrontBack, kToggleLeftRight, kToggleTopBottom, kResetCameraItem,
                                 kFrameFiltered,   kFrameVisible,    kFrameAll,        kFlag2000,
                                 kFlag10000,       kFlag100,         kFlag8000,        kFlag40000,
                                 kFlag400000,      kFlag800000,      kMaximizeView,    kOrthographicItem,
                                 kOptionBit};

wxString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return wxString::FromUTF8(text.GetString());
}

// The system's button face as COLORREF.
uint32_t ButtonFace() {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // COLORREF keeps red in the lowest byte: red 240, green 128 and blue 0 give 0x0080F0.
    return uint32_t(face.Red()) | uint32_t(face.Green()) << 8 | uint32_t(face.Blue()) << 16;
}

// Gives an empty string for null, so callers can pass a camera that may be missing.
wxString Description(const C3DObject* object) {
    return object != nullptr ? wxString::FromUTF8(object->GetDescription().GetString()) : wxString();
}

// The menu's update handlers run with the view as the command target, as a menu about to open does.
void UpdateViewMenu(wxMenu* menu, wxEvtHandler* view) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            // Submenus are walked with the same view as target; the item that opens one gets no
            // update of its own.
            UpdateViewMenu(item->GetSubMenu(), view);
            continue;
        }
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(menu);
        // An item that no handler answers for keeps the state it was loaded with.
        if (!view->ProcessEventLocally(update))
            continue;
        // Only what a handler has set is copied to the item. A handler that sets just the check
        // mark leaves the enabled state and the label alone.
        if (update.GetSetEnabled())
            item->Enable(update.GetEnabled());
        if (update.GetSetChecked() && item->IsCheckable())
            item->Check(update.GetChecked());
        if (update.GetSetText())
            item->SetItemLabel(update.GetText());
    }
}

} // namespace

// The range 10810-10820 and the range 10827-10831 stop on either side of 10821-10824, which belong
// to OnNudge. Menu commands other than the nudges all end in OnViewCommand, whichever entry
// catches them.
wxBEGIN_EVENT_TABLE(CAppEditView, CAppView)
    EVT_MENU_RANGE(10821, 10824, CAppEditView::OnNudge)
    EVT_MENU_RANGE(kFirstStandardCamera, kCameraRangeEnd, CAppEditView::OnMenuRange)
    EVT_UPDATE_UI_RANGE(kFirstStandardCamera, kCameraRangeEnd, CAppEditView::OnUpdateMenuRange)
    EVT_MENU_RANGE(kModeFirst, kFrameAll, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI_RANGE(kModeFirst, kFrameAll, CAppEditView::OnUpdateViewCommand)
    EVT_MENU_RANGE(kFlag2000, kFlag40000, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI_RANGE(kFlag2000, kFlag40000, CAppEditView::OnUpdateViewCommand)
    EVT_MENU(kFlag400000, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI(kFlag400000, CAppEditView::OnUpdateViewCommand)
    EVT_MENU(kFlag800000, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI(kFlag800000, CAppEditView::OnUpdateViewCommand)
    EVT_MENU(kMaximizeView, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI(kMaximizeView, CAppEditView::OnUpdateViewCommand)
    EVT_MENU(kOrthographicItem, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI(kOrthographicItem, CAppEditView::OnUpdateViewCommand)
    EVT_MENU(kOptionBit, CAppEditView::OnViewMenuCommand)
    EVT_UPDATE_UI(kOptionBit, CAppEditView::OnUpdateViewCommand)
wxEND_EVENT_TABLE()

CAppEditView::CAppEditView() {
    // The trackball's drags and the time slider, as the main frame passes them on.
    Bind(KT_EVT_NOTIFY, &CAppEditView::OnNotify, this);
    m_drawing->AddChangeListener(this);
}

// Both the drawing parameters and the listened camera hold this view as a listener, so it leaves
// both before it is gone.
CAppEditView::~CAppEditView() {
    m_drawing->RemoveChangeListener(this);
    StopListeningToCamera();
}

// A scene camera goes with its scene, which the document may have freed before its views: the view lets
// go of a camera only while it is one of its own or still in the scene's list.
void CAppEditView::StopListeningToCamera() {
    // The field is emptied first, so the pointer is forgotten whether or not the camera turns out
    // to be alive.
    CCameraObject* camera = std::exchange(m_listenedCamera, nullptr);
    if (camera == nullptr)
        return;
    bool alive = m_standardCameras != nullptr && m_standardCameras->Find(camera) != nullptr;
    if (!alive) {
        // Without a document, a scene or a camera list the camera counts as gone, and nothing is
        // called on it.
        CAppDoc* doc = GetAppDoc();
        C3DObjectList* cameras =
            doc != nullptr && doc->GetScene() != nullptr ? doc->GetScene()->GetCameraList() : nullptr;
        alive = cameras != nullptr && cameras->Find(camera) != nullptr;
    }
    if (alive)
        camera->RemoveChangeListener(this);
}

bool CAppEditView::OnCreate(wxDocument* document, long flags) {
    if (!CAppView::OnCreate(document, flags))
        return false;
    // The controls are made as siblings of the canvas, in its parent. Without a parent the view
    // still works but has no controls, and the other methods allow for that by testing for null
    // buttons.
    wxWindow* parent = m_canvas != nullptr ? m_canvas->GetParent() : nullptr;
    if (parent == nullptr)
        return true;
    // The four controls are created together, so ShowCornerButtons and PlaceControls test only
    // this one before they use them all.
    m_cameraButton = std::make_unique<KTTextButton>();
    m_cameraButton->Create(Description(m_camera), 0, wxRect(0, 0, 155, 20), parent, kCameraButtonId);
    m_cameraButton->SetOwner(m_canvas);
    m_cameraButton->SetFaceColor(ButtonFace());
    // Each corner button reports to the canvas, which is why the handlers for its notifications
    // are bound there below.
    const auto corner = [&](std::unique_ptr<KTTransparentButton>& button, int id) {
        button = std::make_unique<KTTransparentButton>();
        button->Create(wxString(), 0, wxRect(0, 0, 32, 32), parent, id, unsigned(id), 0xFFFFFFFF);
        button->SetNotify(m_canvas, 1);
    };
    corner(m_panButton, kPanButtonId);
    corner(m_orbitButton, kOrbitButtonId);
    corner(m_dollyButton, kDollyButtonId);
    RegisterDropTarget();
    m_canvas->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowCameraMenu(); }, kCameraButtonId);
    m_canvas->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
        const int id = event.GetId();
        // Only a toggled check on one of the three corner buttons starts a drag; other
        // notifications are skipped on to further handlers.
        if (event.GetInt() == KTN_CHECKTOGGLED &&
            (id == kPanButtonId || id == kOrbitButtonId || id == kDollyButtonId))
            PressCornerButton(id);
        else
            event.Skip();
    });
    // Siblings do not follow the canvas by themselves, so its moves, size changes and showing or
    // hiding each lay the controls out again. The events are skipped to keep the canvas's own
    // handling.
    m_canvas->Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        PlaceControls();
    });
    m_canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        PlaceControls();
    });
    m_canvas->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        PlaceControls();
    });
    PlaceControls();
    return true;
}

KTTransparentButton* CAppEditView::GetCornerButton(int id) const {
    switch (id) {
    case kPanButtonId:
        return m_panButton.get();
    case kOrbitButtonId:
        return m_orbitButton.get();
    case kDollyButtonId:
        return m_dollyButton.get();
    default:
        return nullptr;
    }
}

// Puts the camera button at the canvas's top left and the drag buttons at its top right, then
// settles which of them show. It can be called before the controls exist and does nothing then.
void CAppEditView::PlaceControls() {
    if (m_canvas == nullptr || m_cameraButton == nullptr)
        return;
    // GetPosition is relative to the parent, the same coordinates the sibling controls move in.
    // For a canvas at (400, 0) that is 400 wide, the camera button goes to (400, 0), pan and orbit
    // to (736, 0) and dolly to (768, 0).
    const wxPoint origin = m_canvas->GetPosition();
    const int w = m_canvas->GetSize().x;
    const auto place = [](KTBoundControl* control, const wxPoint& at) {
        if (wxWindow* window = control->GetWindow()) {
            window->Move(at);
            // The controls overlap the canvas, so they must be kept above it among the parent's
            // children.
            window->Raise();
            window->Refresh(false);
        }
    };
    place(m_cameraButton.get(), origin);
    place(m_panButton.get(), origin + wxPoint(w - 64, 0));
    // Shares the pan button's place, since ShowCornerButtons shows at most one of the two.
    place(m_orbitButton.get(), origin + wxPoint(w - 64, 0));
    place(m_dollyButton.get(), origin + wxPoint(w - 32, 0));
    ShowCornerButtons();
}

void CAppEditView::HideControls() {
    for (KTBoundControl* control : {static_cast<KTBoundControl*>(m_cameraButton.get()),
                                    static_cast<KTBoundControl*>(m_panButton.get()),
                                    static_cast<KTBoundControl*>(m_orbitButton.get()),
                                    static_cast<KTBoundControl*>(m_dollyButton.get())})
        if (control != nullptr && control->GetWindow() != nullptr)
            control->GetWindow()->Hide();
}

void CAppEditView::ShowCornerButtons() {
    if (m_cameraButton == nullptr)
        return;
    const bool shown = m_canvas != nullptr && m_canvas->IsShown() && m_camera != nullptr;
    // False whenever the controls are hidden, so m_camera is read only when it is non-null. With
    // the controls shown, an orbit camera gets the orbit and dolly buttons, and any other camera
    // gets pan and dolly.
    const bool orbit = shown && (m_camera->GetTransform()->transformFlags & kOrbitCamera) != 0;
    const auto show = [](KTBoundControl* control, bool on) {
        if (wxWindow* window = control->GetWindow())
            window->Show(on);
    };
    show(m_cameraButton.get(), shown);
    show(m_dollyButton.get(), shown);
    show(m_panButton.get(), shown && !orbit);
    show(m_orbitButton.get(), orbit);
}

// Turns a press on a corner button into a drag on the canvas: it records which drag is meant, then
// sends the canvas's own press handler a made-up mouse event. The bookkeeping comes before that
// call, so the handler finds the edit flag, the camera and the button already set.
void CAppEditView::PressCornerButton(int id) {
    KTTransparentButton* button = GetCornerButton(id);
    if (button == nullptr || m_camera == nullptr || m_canvas == nullptr)
        return;
    // The button takes the mouse when its press handling ends: the view takes it back then.
    m_canvas->CallAfter([this, button] {
        // By the time the deferred call runs, the press may have ended or passed to another
        // button; the capture is then left alone.
        if (m_pressedButton != button || m_canvas == nullptr)
            return;
        // Only one window can hold the mouse, so the button gives it up before the canvas captures
        // it.
        if (wxWindow* window = button->GetWindow(); window != nullptr && window->HasCapture())
            window->ReleaseMouse();
        if (!m_canvas->HasCapture())
            m_canvas->CaptureMouse();
    });
    m_editFlags |= id == kPanButtonId ? kEditPanButton : id == kOrbitButtonId ? kEditOrbitButton : kEditDollyButton;
    m_manipulated = m_camera;
    m_pressedButton = button;
    SetViewCursor(id == kDollyButtonId ? 268 : 267);
    // Pan and orbit are played as left-button drags. Dolly is played as a right-button drag, so it
    // does not get this flag.
    if (id != kDollyButtonId)
        m_viewFlags |= kLeftButton;
    if (id == kOrbitButtonId)
        m_canvas->Refresh(false);
    // The press came from the button, so the pointer is read in screen coordinates and converted
    // to the canvas's.
    const wxPoint at = m_canvas->ScreenToClient(wxGetMousePosition());
    wxMouseEvent press(id == kDollyButtonId ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN);
    press.SetPosition(at);
    press.SetEventObject(m_canvas);
    if (id == kDollyButtonId)
        OnRightDown(press);
    else
        OnLeftDown(press);
}

// ---------------------------------------------------------------------------------------------
// Overrides

void CAppEditView::NotifySceneChanged() {
    // The trackball and the lighting ball are refreshed before the base class passes the change
    // on; either bar may be missing.
    if (CAppDoc* doc = GetAppDoc()) {
        if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
            trackball->UpdateTrackball();
        if (CLightingToolbar* lighting = doc->GetLightingToolbar())
            lighting->RedrawLightingBall();
    }
    CAppView::NotifySceneChanged();
}

uint32_t CAppEditView::GetDrawingFlags() const {
    // The camera's 0x100 option never reaches the result, while 0x1400 is always set. Options of
    // 0x2108 become 0x3408, and without a camera the result is 0x1400.
    return m_camera != nullptr ? (m_camera->GetViewOptions() & ~0x100u) | 0x1400 : 0x1400;
}

// Only the camera button follows the view's state here; EnableControls changes all four controls.
void CAppEditView::EnableView(bool enable) {
    CAppView::EnableView(enable);
    if (m_cameraButton != nullptr && m_cameraButton->GetWindow() != nullptr)
        m_cameraButton->GetWindow()->Enable(enable);
}

// The controls are disabled while an in-place render runs.
void CAppEditView::OnRenderStarted() {
    EnableControls(false);
}

void CAppEditView::OnRenderFinished() {
    EnableControls(true);
}

void CAppEditView::EnableControls(bool enable) {
    for (KTBoundControl* control : {static_cast<KTBoundControl*>(m_cameraButton.get()),
                                    static_cast<KTBoundControl*>(m_panButton.get()),
                                    static_cast<KTBoundControl*>(m_orbitButton.get()),
                                    static_cast<KTBoundControl*>(m_dollyButton.get())})
        if (control != nullptr && control->GetWindow() != nullptr)
            control->GetWindow()->Enable(enable);
}

// Moves the view between inactive, activating and active, as kept in m_viewFlags, and hands its
// camera to the bars on the way in. Repeated activation of a view that is already active updates
// only the scroll sizes and the button before the base class is called.
void CAppEditView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    CAppDoc* doc = GetAppDoc();
    if (activate && activeView == this) {
        UpdateScrollSizes();
        if (!(m_viewFlags & (kActiveView | kActivating))) {
            // Set while the bars are being updated, so an activation or deactivation that arrives
            // from those calls does not start the work again or undo it.
            m_viewFlags |= kActivating;
            HandCameraToBars();
            if (doc != nullptr) {
                if (CEditPropertyBar* bar = doc->GetEditPropertyBar())
                    bar->SetViewCamera(m_camera);
                if (doc->GetSelectedObject() == nullptr)
                    doc->RefreshSelectionBars(0, 0, 0);
            }
            m_viewFlags = (m_viewFlags & ~kActivating) | kActiveView;
            if (m_canvas != nullptr)
                m_canvas->Refresh(true);
        }
    } else if (!(m_viewFlags & kActivating) && (m_viewFlags & kActiveView)) {
        // Reached when this view is deactivated or another one is activated, and only if this view
        // was active.
        m_viewFlags &= ~kActiveView;
        if (m_canvas != nullptr)
            m_canvas->Refresh(true);
    }
    // Follows the flag changes, because the button's label shows whether the view is active.
    UpdateCameraButton();
    CAppView::OnActivateView(activate, activeView, deactiveView);
}

void CAppEditView::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    // Only the viewed camera's new name is dealt with here; its other changes go on to the base
    // class.
    if (sender == m_listenedCamera && changeCode == CNamedObject::changeName) {
        UpdateCameraButton();
        return;
    }
    if (sender == m_drawing.get() && changeCode == CDrawingParameters::kChangeCamera) {
        // A camera set on the drawing parameters by other code makes the view follow it. Null or
        // an object that is not a camera is ignored.
        if (auto* camera = dynamic_cast<CCameraObject*>(m_drawing->GetCamera()))
            SwitchCamera(camera);
        return;
    }
    CAppView::OnChange(sender, changeCode, data);
}

// ---------------------------------------------------------------------------------------------
// The camera button and the camera choice

void CAppEditView::UpdateCameraButton() {
    if (m_cameraButton == nullptr || m_cameraButton->GetWindow() == nullptr)
        return;
    // The label is the camera's description, with the active text added while this view is the
    // active one. It has to be refreshed whenever the name, the camera, the activation or the
    // projection changes.
    wxString text = Description(m_camera);
    if (m_viewFlags & kActiveView)
        text += Text(kActiveText);
    wxWindow* window = m_cameraButton->GetWindow();
    window->SetLabel(text);
    m_cameraButton->SetFaceColor(GetProjection().IsOrthographic() ? kOrthographicFace : ButtonFace());
    window->Refresh(false);
}

// Builds the menu afresh at each opening, so the camera entries match the scene's present list.
// The chosen id is run through OnViewCommand after the menu has closed.
void CAppEditView::ShowCameraMenu() {
    if (m_cameraButton == nullptr || m_cameraButton->GetWindow() == nullptr)
        return;
    // The bar owns the menu taken from it, so it has to live until the end of this method.
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kCameraMenu));
    wxMenu* menu = bar != nullptr && bar->GetMenuCount() > 0 ? bar->GetMenu(0) : nullptr;
    if (menu == nullptr)
        return;
    // The cameras go before the display modes.
    size_t at = 0;
    if (menu->FindChildItem(kModeLast, &at) == nullptr)
        at = 0;
    // The entry's index is added to 200, and OnViewCommand subtracts it again to find the camera.
    // Raising the insert position each time keeps the cameras in index order.
    for (int i = 0; i < kStandardCameraCount; ++i)
        menu->Insert(at++, kFirstStandardCamera + i, Description(GetStandardCamera(i)), wxString(),
                     wxITEM_CHECK);
    menu->InsertSeparator(at++);
    CAppDoc* doc = GetAppDoc();
    C3DObjectList* cameras = doc != nullptr && doc->GetScene() != nullptr ? doc->GetScene()->GetCameraList() : nullptr;
    if (cameras != nullptr && !cameras->IsEmpty()) {
        int id = kFirstSceneCamera;
        // Entries are numbered in list order, so the third camera gets 209 and OnViewCommand looks
        // up index 2 for it. The menu stops after id 455, which leaves room for 249 scene cameras.
        for (KTPosition pos = cameras->GetHeadPosition(); pos != nullptr && id <= kLastCameraCommand;)
            if (auto* camera = dynamic_cast<C3DObject*>(cameras->GetNext(pos)))
                menu->Insert(at++, id++, Description(camera), wxString(), wxITEM_CHECK);
        menu->InsertSeparator(at++);
    }
    wxWindow* window = m_cameraButton->GetWindow();
    // Must come after the cameras are inserted, so that their check marks are set as well.
    UpdateViewMenu(menu, this);
    // Opens the menu just under the button, at its left edge.
    const int chosen = PopupMenuForCommand({window, menu, 0, window->GetSize().y});
    if (m_canvas != nullptr)
        m_canvas->SetFocus();
    // Only a positive id is a command; anything else runs nothing.
    if (chosen > 0)
        OnViewCommand(chosen);
    // Comes last, so the button stays pressed while the menu is open and the command runs, and is
    // released even when nothing was chosen.
    m_cameraButton->OnSetCheck(0);
}

// Carries out each command of the view's menu, whether it comes from the popup or through the
// event table. Camera ids are settled first, then the commands that do not need m_camera here, and
// last those that change or move the viewed camera.
void CAppEditView::OnViewCommand(int id) {
    if (id >= kFirstStandardCamera && id <= kLastCameraCommand) {
        CCameraObject* camera = nullptr;
        if (id < kFirstSceneCamera) {
            camera = dynamic_cast<CCameraObject*>(GetStandardCamera(id - kFirstStandardCamera));
        } else if (CAppDoc* doc = GetAppDoc(); doc != nullptr && doc->GetScene() != nullptr) {
            // The list may have changed since the menu was built. An index that finds no camera
            // leaves the pointer null, and the command then does nothing.
            C3DObjectList* cameras = doc->GetScene()->GetCameraList();
            if (cameras != nullptr)
                if (KTPosition pos = cameras->FindIndex(id - kFirstSceneCamera))
                    camera = dynamic_cast<CCameraObject*>(cameras->GetAt(pos));
        }
        if (camera == nullptr)
            return;
        DiscardRenderedImage();
        // Opened only once a camera has been found, so every step begun here is also ended.
        BeginUndoStepById(kSwitchCameraStep);
        SwitchCamera(camera);
        UndoManager::EndStep();
        Redraw();
        return;
    }
    CAppDoc* doc = GetAppDoc();
    if (id == kMaximizeView) {
        if (doc != nullptr)
            doc->ToggleMaximizedView(this);
        return;
    }
    if (id == kOptionBit) {
        // Flips bit 0 and leaves the other option bits as they are.
        m_options ^= 1u;
        Redraw();
        return;
    }
    if (id == kOrthographicItem) {
        wxCommandEvent event(wxEVT_MENU, id);
        OnToggleOrthographic(event);
        UpdateCameraButton();
        return;
    }
    if (m_camera == nullptr)
        return;
    if (id >= kModeFirst && id <= kModeLast) {
        // The display mode fills the low byte and replaces the old one, while the higher option
        // bits stay. With options 0x2108, id 10811 gives 0x2104.
        m_camera->SetViewOptions((m_camera->GetViewOptions() & ~0xFFu) | kModeValues[id - kModeFirst]);
    } else if (const uint32_t bit = CameraToggleBit(id)) {
        // Exclusive or flips the one bit, so the same command turns a mirror of the view on and
        // off.
        m_camera->SetCameraFlags(m_camera->GetCameraFlags() ^ bit);
    } else if (const uint32_t flag = DrawingToggleBit(id)) {
        m_camera->SetViewOptions(m_camera->GetViewOptions() ^ flag);
    } else if (id == kResetCameraItem) {
        wxCommandEvent event(wxEVT_MENU, cmd::kResetCamera);
        OnResetCamera(event);
    } else if (id >= kFrameFiltered && id <= kFrameAll) {
        // A locked camera must not be moved, so it is left alone and no redraw follows.
        if (m_camera->IsLocked())
            return;
        // The framing calls work from m_drawing, so the window's geometry and then the camera's
        // projection are brought up to date in it first.
        ApplyWindowGeometry(*m_drawing);
        m_camera->SetupProjection(m_drawing.get(), 0, 0, true);
        if (id == kFrameFiltered)
            m_camera->FrameObjects(m_drawing.get(), 1.0);
        else if (id == kFrameVisible)
            m_camera->FrameVisibleObjects(m_drawing.get(), 1.0);
        else
            m_camera->FrameAllObjects(m_drawing.get(), 1.0);
    }
    // Shared by the camera commands above that did not return early.
    Redraw();
}

void CAppEditView::OnMenuRange(wxCommandEvent& event) {
    OnViewCommand(event.GetId());
}

void CAppEditView::OnUpdateMenuRange(wxUpdateUIEvent& event) {
    event.Enable(true);
    // The current camera is recognised by comparing the item's label with the camera's
    // description. That needs the menu itself, which UpdateViewMenu supplies as the event object;
    // an event from elsewhere is only enabled.
    if (event.GetEventObject() != nullptr)
        if (auto* menu = dynamic_cast<wxMenu*>(event.GetEventObject()))
            if (wxMenuItem* item = menu->FindItem(event.GetId()))
                event.Check(m_camera != nullptr && item->GetItemLabelText() == Description(m_camera));
}

void CAppEditView::OnViewMenuCommand(wxCommandEvent& event) {
    OnViewCommand(event.GetId());
}

// Mirrors OnViewCommand case by case, so a command added there needs its state set here too.
void CAppEditView::OnUpdateViewCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    // Zero without a camera, so the mode and option items then show no check mark.
    const uint32_t options = m_camera != nullptr ? m_camera->GetViewOptions() : 0;
    CAppDoc* doc = GetAppDoc();
    if (id >= kModeFirst && id <= kModeLast) {
        event.Check((options & 0xFF) == kModeValues[id - kModeFirst]);
    } else if (const uint32_t bit = CameraToggleBit(id)) {
        event.Check(m_camera != nullptr && (m_camera->GetCameraFlags() & bit) != 0);
        // The direction toggles are available only while the 0x2000 option, switched by its own
        // menu item, is on.
        event.Enable((options & 0x2000) != 0);
    } else if (const uint32_t flag = DrawingToggleBit(id)) {
        event.Check((options & flag) != 0);
    } else if (id == kResetCameraItem) {
        event.Enable(m_camera != nullptr);
    } else if (id >= kFrameFiltered && id <= kFrameAll) {
        // Agrees with OnViewCommand, which refuses to frame with a locked camera.
        if (m_camera == nullptr || m_camera->IsLocked())
            event.Enable(false);
        else if (id == kFrameFiltered)
            event.Enable(doc != nullptr && doc->GetScene() != nullptr && doc->GetScene()->GetChildCount() > 0);
        else
            event.Enable(m_camera->HasObjectsToFrame(id == kFrameVisible ? 1 : 0));
    } else if (id == kMaximizeView) {
        // One command both maximizes and restores, so its text follows the state: an index of 0 or
        // more means that a view is maximized.
        event.SetText(Text(doc != nullptr && doc->GetMaximizedView() >= 0 ? kRestoreText : kMaximizeText));
    } else if (id == kOrthographicItem) {
        event.Check(GetProjection().IsOrthographic());
    } else if (id == kOptionBit) {
        event.Check((m_options & 1u) != 0);
    }
}

// Makes another camera the viewed one and brings the listener, the drawing parameters, the bars
// and the buttons into line with it. The menu, undoable through OnViewCommand, and a camera change
// in the drawing parameters both lead here.
void CAppEditView::SwitchCamera(CCameraObject* camera) {
    if (camera == nullptr)
        return;
    if (camera == m_camera) {
        // The buttons are still checked, since their choice depends on the camera's flags and not
        // only on which camera it is.
        ShowCornerButtons();
        return;
    }
    // Has to precede the new assignment to m_listenedCamera, or the old camera would go on
    // notifying this view.
    StopListeningToCamera();
    // The camera being left is marked as framed even if that never happened, so it keeps its
    // placement when the view returns to it.
    if (m_camera != nullptr)
        m_camera->SetCameraFlags(m_camera->GetCameraFlags() | kFramedOnce);
    SetViewedCamera(camera);
    camera->AddChangeListener(this);
    m_listenedCamera = camera;
    // When the switch began in OnChange, the drawing parameters already hold this camera and are
    // not set again.
    if (m_drawing->GetCamera() != camera)
        m_drawing->SetCamera(camera);
    // The first time a standard camera shows a scene with objects, it frames them; later it keeps its
    // placement.
    const bool keepsPlacement = (camera->GetCameraFlags() & (kFramedOnce | CCameraObject::kUserCamera)) != 0;
    // With an empty scene the camera is neither framed nor marked here, so it is framed by a later
    // switch to it once there are objects, unless leaving it has set the mark.
    if (!keepsPlacement && camera->HasObjectsToFrame(0)) {
        FrameScene(0, 1);
        camera->SetCameraFlags(camera->GetCameraFlags() | kFramedOnce);
    } else {
        Redraw();
    }
    CAppDoc* doc = GetAppDoc();
    // Brings the camera to the document's current time before the bars receive it.
    if (doc != nullptr)
        camera->SetTime(doc->GetTime());
    HandCameraToBars();
    if (doc != nullptr) {
        if (CEditPropertyBar* bar = doc->GetEditPropertyBar())
            bar->SetViewCamera(camera);
        doc->RefreshSelectionBars(0, 1, 1);
    }
    UpdateCameraButton();
    ShowCornerButtons();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void CAppEditView::OnNotify(wxCommandEvent& event) {
    // Without a document there is nothing to act on, and the event is left to other handlers.
    CAppDoc* doc = GetAppDoc();
    const int code = event.GetInt();
    if (doc == nullptr) {
        event.Skip();
        return;
    }
    if (event.GetId() == kTrackballControl && code == kTrackballDragBegins) {
        // The document learns of the drag before anything is redrawn, so redrawing already sees
        // the drag state.
        doc->SetTrackballDragState(1);
        m_dragFlags = PressDragFlags(0xC521FF);
        // A document with this flag has the change announced as a scene change during the drag;
        // otherwise only this view is redrawn.
        if (doc->GetFlags() & CAppDoc::kFlagDragRedrawsAll)
            NotifySceneChanged();
        else
            Redraw();
    } else if (event.GetId() == kTrackballControl && code == kTrackballDragEnds) {
        doc->SetTrackballDragState(0);
        doc->SetModified(true, true);
        // The bounds are brought up to date at the end of the drag, before the time line and the
        // views are refreshed.
        if (doc->GetScene() != nullptr)
            doc->GetScene()->UpdateBounds();
        RefreshTimeLine();
        // The lighting ball is redrawn only when no object is selected.
        if (doc->GetSelectedObject() == nullptr)
            if (CLightingToolbar* lighting = doc->GetLightingToolbar())
                lighting->RedrawLightingBall();
        // Restored before the redraw, so this view is drawn with its resting flags again and not
        // with those of the drag.
        m_dragFlags = m_restFlags;
        doc->RedrawAllViews();
    } else if (event.GetId() == CAnimationTimeLine::kControlId && code == kTimeSliderSet) {
        // The time is read from the time line itself and not from the event. If the toolbar or the
        // time line is missing, the time stays as it is and the views are still redrawn.
        if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
            if (CAnimationTimeLine* line = animation->GetTimeLine())
                doc->SetTime(line->GetCurrentFrame());
        doc->RedrawAllViews();
    } else {
        event.Skip();
    }
}
