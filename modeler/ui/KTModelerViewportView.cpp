/*
 * Hosts one modeler viewport: turns window input into KTEvents for its controller and shows what
 * the controller draws. Mouse, key and drag handlers keep the state of the current gesture in
 * m_flags, m_origin and m_pressed; a press takes both the window's mouse capture and the
 * controller's capture flag, and the release gives both back. The navigation buttons reuse that
 * path by imitating an Alt drag. Menu commands are offered to the viewport first and then, if it
 * does not know them, to the owning view. Repaint requests and context menus come back from the
 * controller through callbacks that carry this window's pointer.
 */
#include "modeler/ui/KTModelerViewportView.h"

#include <GL/gl.h>

#include <memory>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/AppClipboard.h"
#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "app/CKalvo3DApp.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerTool.h"
#include "modeler/KTModelerViewportController.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerCommandIds.h"
#include "modeler/ui/KTModelerInput.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "scene/C3DObject.h"
#include "geometry/CMeshObject.h"
#include "scene/CCameraObject.h"
#include "scene/CAnimationSet.h"
#include "materials/CMaterial.h"
#include "foundation/KTException.h"

using namespace modelercmd;

#include <wx/dataobj.h>

namespace {

// The view kind each camera command selects, from kSelectCameraFirst on.
constexpr int kCameraKinds[] = {1, 0, 2, 3, 4, 5, 6};

// The caption strings of the view kinds, and the active viewport's mark.
constexpr unsigned kCaptionIds[7] = {1741, 1739, 1738, 1735, 1734, 1737, 1736};
constexpr unsigned kActiveMarkId = 1732;

// Points into the application's live preferences, so a write through it changes the setting
// itself. Null without an application object, which is why callers test it before use.
uint32_t* NavigationPreference() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? &app->GetPreferences().navigationButtons : nullptr;
}

// Refresh(false) only marks the window dirty without erasing it; Update then paints before
// returning, so the controller sees its change on screen at once. The user pointer is the window
// registered in the constructor.
void RedrawWindow(void* user) {
    auto* window = static_cast<KTModelerViewportView*>(user);
    window->Refresh(false);
    window->Update();
}

void ContextMenu(void* user, int x, int y, bool nothingHit) {
    static_cast<KTModelerViewportView*>(user)->ShowContextMenu(x, y, nothingHit);
}

// Counts the surfaces under the object and reports whether there are any; null counts as none. The
// framing commands use this to stay disabled when there is nothing to frame.
bool HasCount(const C3DObject* object) {
    if (object == nullptr)
        return false;
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, true);
    return counter.total != 0;
}

// Forwards the toolkit's drop callbacks to its viewport window. While a long job shows its progress
// nothing is dropped.
class ViewportDropTarget : public wxDropTarget {
public:
    explicit ViewportDropTarget(KTModelerViewportView* window) : m_window(window) {
        // Both formats sit in one composite so that a single target accepts either, and
        // GetReceivedFormat can tell after a drop which one arrived. Material is marked as
        // preferred for sources that offer both. SetDataObject passes ownership of the composite
        // to the drop target.
        auto* composite = new wxDataObjectComposite;
        composite->Add(new wxCustomDataObject(GetClipboardFormat(kFormatMaterial)), true);
        composite->Add(new wxCustomDataObject(GetClipboardFormat(kFormatModelSet)));
        SetDataObject(composite);
    }

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override {
        if (CMainFrame::IsInputLocked())
            return wxDragNone;
        // The toolkit's suggested result is ignored: the window's own answer decides the cursor
        // feedback.
        return m_window->OnDragEnter(GetDataObject(), 0, wxPoint(x, y));
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override {
        if (CMainFrame::IsInputLocked())
            return wxDragNone;
        return m_window->OnDragOver(GetDataObject(), 0, wxPoint(x, y));
    }
    // The data are fetched, then the window decides in OnData.
    bool OnDrop(wxCoord, wxCoord) override { return true; }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        // GetData copies the source's data into the composite, so it has to succeed before the
        // window reads the object. The lock is tested first, so nothing is fetched while input is
        // locked.
        if (CMainFrame::IsInputLocked() || !GetData())
            return wxDragNone;
        return m_window->OnDrop(GetDataObject(), def, wxPoint(x, y)) ? def : wxDragNone;
    }
    void OnLeave() override { m_window->OnDragLeave(); }

private:
    KTModelerViewportView* m_window;
};

} // namespace

// Creates the child controls before RefreshCaption, which dereferences all four of them, and
// connects the callbacks and events once the controls exist.
KTModelerViewportView::KTModelerViewportView(KTAppModelerView* view, KTModelerViewportController* controller,
                                             wxWindow* parent, int id)
    : KTModelerGLCanvas(parent, id, wxPoint(0, 0), wxSize(300, 300)), m_view(view), m_controller(controller),
      m_context(&controller->GetContext()) {
    m_caption = new KTTextButton();
    m_caption->Create("", 2, wxRect(0, 0, 155, 20), this, kCaptionButtonId);
    const int w = GetClientSize().x;
    auto makeButton = [&](int buttonId, const wxRect& rect) {
        auto* button = new KTTransparentButton();
        button->Create("", 0, rect, this, buttonId, unsigned(buttonId), uint32_t(-1));
        button->SetNotify(this, 1);
        return button;
    };
    // Pan and orbit share one place because RefreshCaption shows one or the other, never both.
    // With a client width of 300 they sit at x = 236 and zoom at x = 268.
    m_pan = makeButton(kPanButtonId, wxRect(w - 64, 0, 32, 32));
    m_orbit = makeButton(kOrbitButtonId, wxRect(w - 64, 0, 32, 32));
    m_zoom = makeButton(kZoomButtonId, wxRect(w - 32, 0, 32, 32));
    RefreshCaption();
    // The controller keeps a raw pointer to this window from here on; the destructor has to clear
    // both callbacks.
    controller->SetRedrawCallback(&RedrawWindow, this);
    controller->SetContextMenuCallback(&ContextMenu, this);

    Bind(wxEVT_PAINT, &KTModelerViewportView::OnPaint, this);
    Bind(wxEVT_SIZE, &KTModelerViewportView::OnSizeEvent, this);
    Bind(wxEVT_SET_FOCUS, &KTModelerViewportView::OnFocus, this);
    // wxGTK turns the second press of a quick pair into a double click: it is a press here too.
    Bind(wxEVT_LEFT_DOWN, &KTModelerViewportView::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &KTModelerViewportView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &KTModelerViewportView::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &KTModelerViewportView::OnRightDown, this);
    Bind(wxEVT_RIGHT_DCLICK, &KTModelerViewportView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &KTModelerViewportView::OnRightUp, this);
    Bind(wxEVT_MOTION, &KTModelerViewportView::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTModelerViewportView::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &KTModelerViewportView::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &KTModelerViewportView::OnKeyUp, this);
    Bind(KT_EVT_NOTIFY, &KTModelerViewportView::OnNavigationButton, this);
    Bind(wxEVT_BUTTON, &KTModelerViewportView::OnCaptionButton, this, kCaptionButtonId);

    RegisterGalleryClipboardFormats();
    m_dropTarget = new ViewportDropTarget(this);
    // The window owns the target after this call; m_dropTarget stays as a borrowed pointer, used
    // later to recognise the target's own data object.
    SetDropTarget(m_dropTarget);
}

// Clears the callbacks first so that the controller cannot call into a window being torn down. The
// context belongs to the controller but is destroyed here, while the window it draws to still
// exists.
KTModelerViewportView::~KTModelerViewportView() {
    m_controller->SetRedrawCallback(nullptr, nullptr);
    m_controller->SetContextMenuCallback(nullptr, nullptr);
    m_context->Destroy();
    delete m_caption;
    delete m_pan;
    delete m_orbit;
    delete m_zoom;
}

// Gives null for an id that is none of the three buttons.
KTTransparentButton* KTModelerViewportView::GetNavigationButton(int id) const {
    return id == kPanButtonId     ? m_pan
           : id == kOrbitButtonId ? m_orbit
           : id == kZoomButtonId  ? m_zoom
                                  : nullptr;
}

void KTModelerViewportView::Repaint() {
    Refresh(false);
    Update();
}

// Derives the caption and the visible buttons from the controller's view kind and the modeler's
// active viewport, so it has to run again after either changes. Kind 3, for example, loads string
// 1735; a kind outside 0 to 6 gives an empty text, to which the active mark may still be added.
void KTModelerViewportView::RefreshCaption() {
    const int kind = m_controller->GetViewKind();
    wxString text = kind >= 0 && kind < 7 ? LoadStringText(kCaptionIds[kind]) : wxString();
    KTModeler* modeler = m_controller->GetModeler();
    if (modeler != nullptr && modeler->activeViewport == m_controller)
        text += LoadStringText(kActiveMarkId);
    if (wxWindow* w = m_caption->GetWindow()) {
        w->SetLabel(text);
        w->Refresh();
    }
    // Kind 0 is the view that can be orbited; the other kinds get the pan button in the same
    // place.
    const bool perspective = kind == 0;
    if (wxWindow* w = m_pan->GetWindow())
        w->Show(!perspective);
    if (wxWindow* w = m_orbit->GetWindow())
        w->Show(perspective);
    if (wxWindow* w = m_zoom->GetWindow())
        w->Show(true);
}

// --- Painting and size

void KTModelerViewportView::OnPaint(wxPaintEvent&) {
    // wxWidgets requires a paint handler to create its wxPaintDC even when nothing is drawn, so
    // this comes before the early return.
    wxPaintDC dc(this);
    if (!EnsureContext(*m_context) || !m_controller->MakeCurrent())
        return;
    m_controller->Draw();
    // The guide lines go over the finished scene but before the buffer swap, so both appear in the
    // same frame.
    if (m_flags & kShiftConstraint)
        DrawConstraint();
    m_context->SwapBuffers();
    m_controller->Release();
}

// Draws a vertical and a horizontal line through m_origin, the point where Shift was pressed. It
// needs the context to be current, as OnPaint arranges.
void KTModelerViewportView::DrawConstraint() {
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so GL coordinates equal window pixels with y growing
    // downwards, and m_origin can be used unchanged.
    glOrtho(0, size.x, size.y, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(kConstraintRgb[0], kConstraintRgb[1], kConstraintRgb[2]);
    // The half pixel puts the line on the pixel's centre: an origin of x = 10 is drawn at 10.5.
    const float x = float(m_origin.x) + 0.5f, y = float(m_origin.y) + 0.5f;
    glBegin(GL_LINES);
    glVertex2f(x, 0);
    glVertex2f(x, float(size.y));
    glVertex2f(0, y);
    glVertex2f(float(size.x), y);
    glEnd();
}

void KTModelerViewportView::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    m_controller->Resize(size.x, size.y);
    // Keeps the buttons at the right edge with the offsets the constructor used: a width of 500
    // puts pan and orbit at 436 and zoom at 468.
    if (wxWindow* w = m_pan->GetWindow())
        w->Move(size.x - 64, 0);
    if (wxWindow* w = m_orbit->GetWindow())
        w->Move(size.x - 64, 0);
    if (wxWindow* w = m_zoom->GetWindow())
        w->Move(size.x - 32, 0);
    Refresh(false);
}

// Getting the focus is what makes a viewport the active one; Press asks for the focus, so clicking
// into a viewport activates it too.
void KTModelerViewportView::OnFocus(wxFocusEvent& event) {
    event.Skip();
    m_view->SetActiveViewport(m_controller);
}

// --- Mouse

void KTModelerViewportView::Press(int button, const wxPoint& at, const wxMouseEvent* mouse) {
    // A right press during a running capture is dropped, so it cannot start a second gesture
    // inside the first. Left presses are not filtered.
    if (button == KTEvent::kRightButton && m_controller->HasCapture())
        return;
    SetFocus();
    // Follows the button passed in, not the physical one: a zoom drag arrives here as a right
    // press, so it does not set this flag although the user holds the left button.
    if (button == KTEvent::kLeftButton)
        m_flags |= kLeftHeld;
    // There are two captures: the controller's flag decides whether motion counts as a drag, and
    // the window's capture keeps motion coming from outside its area. wxWidgets captures nest,
    // hence the test before taking another.
    m_controller->SetCapture(true);
    if (!HasCapture())
        CaptureMouse();
    KTEvent e;
    // A navigation button stands in for holding Alt: the modeler first gets an Alt key press, then
    // the button press carries the Alt flag. ReleaseLeft sends the matching Alt release.
    if (m_flags & kNavigationDrag) {
        KTEvent alt(KTEvent::kKeyDown, 0, 0, 0, KTEvent::kAlt);
        alt.keyCode = KTEvent::kKeyAlt;
        m_controller->GetModeler()->OnKeyDown(alt);
        e = KTEvent(KTEvent::kButtonDown, at.x, at.y, button, KTEvent::kAlt);
    } else if (mouse != nullptr) {
        e = modelerinput::FromMouse(KTEvent::kButtonDown, *mouse, button);
    } else {
        e = KTEvent(KTEvent::kButtonDown, at.x, at.y, button);
        modelerinput::AddKeyPoll(e);
    }
    m_controller->HandleEvent(e);
}

void KTModelerViewportView::OnLeftDown(wxMouseEvent& event) {
    Press(KTEvent::kLeftButton, event.GetPosition(), &event);
}

void KTModelerViewportView::OnRightDown(wxMouseEvent& event) {
    Press(KTEvent::kRightButton, event.GetPosition(), &event);
}

void KTModelerViewportView::OnMotion(wxMouseEvent& event) {
    KTEvent e;
    // During a navigation drag the event is made up as an Alt drag, with the right button for zoom
    // and the left for pan and orbit, whatever the real mouse state is.
    if (m_flags & kNavigationDrag) {
        e = KTEvent(KTEvent::kDrag, event.GetX(), event.GetY(),
                    (m_flags & kZoomDrag) ? KTEvent::kRightButton : KTEvent::kLeftButton, KTEvent::kAlt);
    } else {
        // The same motion is a drag or a plain pointer move depending on the controller's capture
        // flag, which Press sets and the release handlers clear.
        e = modelerinput::FromMouse(m_controller->HasCapture() ? KTEvent::kDrag : KTEvent::kPointerMove,
                                    event, 0);
        if (m_flags & kShiftConstraint) {
            // Locks the pointer to the axis it has moved further along, measured from m_origin and
            // chosen anew with each motion. With an origin of (100, 100), a pointer at (130, 110)
            // becomes (130, 100). On a tie x is locked, so (120, 120) becomes (100, 120).
            if (std::abs(e.y - m_origin.y) < std::abs(e.x - m_origin.x))
                e.y = m_origin.y;
            else
                e.x = m_origin.x;
        }
    }
    m_controller->HandleEvent(e);
}

void KTModelerViewportView::ReleaseLeft(const wxPoint& at, const wxMouseEvent* mouse) {
    // Undoes a navigation drag in the reverse sense of StartNavigation and Press, before the
    // button release is sent on. Plain left drags skip this block.
    if (m_flags & kNavigationDrag) {
        // Puts the preference back to 0 only if StartNavigation had switched it on for this orbit;
        // a preference that was already set stays. The flags must be read here, since the next
        // statement clears them.
        if ((m_flags & kOrbitDrag) && !(m_flags & kPreferenceWasSet))
            if (uint32_t* preference = NavigationPreference())
                *preference = 0;
        m_flags &= ~(kNavigationDrag | kPreferenceWasSet);
        if (m_pressed != nullptr)
            m_pressed->OnSetCheck(0);
        m_pressed = nullptr;
        KTEvent alt(KTEvent::kKeyUp, 0, 0, 0, KTEvent::kAlt);
        alt.keyCode = KTEvent::kKeyAlt;
        m_controller->GetModeler()->OnKeyUp(alt);
    }
    // A release without a mouse event comes from a lost capture, so the event is built from the
    // polled position alone.
    KTEvent e = mouse != nullptr ? modelerinput::FromMouse(KTEvent::kButtonUp, *mouse, KTEvent::kLeftButton)
                                 : KTEvent(KTEvent::kButtonUp, at.x, at.y, KTEvent::kLeftButton);
    // The controller gets the release while its capture flag is still set, and the flag is cleared
    // afterwards.
    m_controller->HandleEvent(e);
    // After a lost capture the window no longer holds the mouse, and releasing it then would be an
    // error in wxWidgets.
    if (HasCapture())
        ReleaseMouse();
    m_controller->SetCapture(false);
    m_view->SetCursorId(0);
    m_flags &= ~kLeftHeld;
    // The gesture ends the constraint even if Shift is still down; the repaint removes the guide
    // lines.
    if (m_flags & kShiftConstraint) {
        m_flags &= ~kShiftConstraint;
        Repaint();
    }
}

void KTModelerViewportView::OnLeftUp(wxMouseEvent& event) {
    ReleaseLeft(event.GetPosition(), &event);
}

void KTModelerViewportView::OnRightUp(wxMouseEvent& event) {
    // Also while the capture flag is still set (a right press used for navigation): the controller
    // ends the dolly now.
    m_controller->HandleEvent(modelerinput::FromMouse(KTEvent::kButtonUp, event, KTEvent::kRightButton));
    // With the left button still held, the capture belongs to that drag and has to survive the
    // right button's release.
    if (!(m_flags & kLeftHeld)) {
        if (HasCapture())
            ReleaseMouse();
        m_controller->SetCapture(false);
    }
    m_view->SetCursorId(0);
}

// Another window or the system took the mouse, so no button-up will follow. The gesture is ended
// here as if the button had been released; the position is polled because this event carries none.
void KTModelerViewportView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    const wxPoint at = ScreenToClient(wxGetMousePosition());
    if (m_flags & kLeftHeld) {
        ReleaseLeft(at, nullptr);
    } else if (m_controller->HasCapture()) {
        m_controller->HandleEvent(KTEvent(KTEvent::kButtonUp, at.x, at.y, KTEvent::kRightButton));
        m_controller->SetCapture(false);
    }
}

// --- Keys

void KTModelerViewportView::OnKeyDown(wxKeyEvent& event) {
    KTModeler* modeler = m_controller->GetModeler();
    const KTEvent e = modelerinput::FromKey(KTEvent::kKeyDown, event);
    KTModelerTool* tool = modeler->GetCurrentTool();
    // The Shift constraint applies only while a tool is dragging, and not when modifierFlags is 3
    // or 4.
    const bool dragging =
        modeler->modifierFlags != 3 && modeler->modifierFlags != 4 && tool != nullptr && tool->IsDragging();
    // The test for an already set constraint matters for key repeat: without it, holding Shift
    // would keep moving the origin to the current pointer position.
    if (dragging && e.keyCode == KTEvent::kKeyShift && (m_flags & kLeftHeld) &&
        !(m_flags & kShiftConstraint)) {
        // The origin is where the pointer is when Shift goes down, not where the drag began.
        m_origin = ScreenToClient(wxGetMousePosition());
        m_flags |= kShiftConstraint;
        Repaint();
    }
    // The controller gets the key as well, whether or not it started a constraint.
    m_controller->HandleEvent(e);
}

void KTModelerViewportView::OnKeyUp(wxKeyEvent& event) {
    const KTEvent e = modelerinput::FromKey(KTEvent::kKeyUp, event);
    // Letting go of Shift frees the pointer in the middle of the drag, and the repaint removes the
    // guide lines.
    if (e.keyCode == KTEvent::kKeyShift && (m_flags & kShiftConstraint)) {
        m_flags &= ~kShiftConstraint;
        Repaint();
    }
    m_controller->HandleEvent(e);
}

// Sends an arrow as a key press whose flags argument holds the arrow bit; this method sends no
// matching key release.
void KTModelerViewportView::Nudge(int arrowBit) {
    m_controller->HandleEvent(KTEvent(KTEvent::kKeyDown, 0, 0, 0, arrowBit));
}

// --- Navigation buttons

void KTModelerViewportView::OnNavigationButton(wxCommandEvent& event) {
    // The button by its window (the notice carries the control's id).
    int id = 0;
    for (int candidate : {kPanButtonId, kOrbitButtonId, kZoomButtonId})
        if (GetNavigationButton(candidate)->GetWindow() == event.GetEventObject())
            id = candidate;
    // Other notices, and those from windows that are not navigation buttons (id still 0), are left
    // to further handlers.
    if (event.GetInt() != KTN_CHECKTOGGLED || id == 0) {
        event.Skip();
        return;
    }
    // The button takes the capture for its own press after this notice: the drag starts once it has,
    // and takes the capture over.
    CallAfter([this, id] { StartNavigation(id); });
}

// Starts the drag that a navigation button stands for: records its kind in m_flags, remembers the
// button so that ReleaseLeft can uncheck it, and then goes through Press. The flag has to be set
// first, because Press tests it to choose the Alt imitation.
void KTModelerViewportView::StartNavigation(int id) {
    // The button's own capture has to go first, so that Press can take the mouse for the viewport
    // window.
    if (wxWindow* w = GetNavigationButton(id)->GetWindow(); w != nullptr && w->HasCapture())
        w->ReleaseMouse();
    int pressButton = KTEvent::kLeftButton;
    if (id == kPanButtonId) {
        m_flags |= kPanDrag;
        m_pressed = m_pan;
    } else if (id == kOrbitButtonId) {
        m_flags |= kOrbitDrag;
        m_pressed = m_orbit;
        // Orbiting needs the preference on while it lasts. A value of 0 becomes 1 and ReleaseLeft
        // writes 0 again; a nonzero value is left alone and kPreferenceWasSet tells ReleaseLeft
        // not to touch it.
        if (uint32_t* preference = NavigationPreference()) {
            if (*preference)
                m_flags |= kPreferenceWasSet;
            else
                *preference = 1;
        }
        Repaint();
    } else {
        m_flags |= kZoomDrag;
        m_pressed = m_zoom;
        // Zoom is handled as a right-button drag; OnMotion makes the same substitution through
        // kZoomDrag.
        pressButton = KTEvent::kRightButton;
    }
    // This runs after the notice, so there is no mouse event to use and the position is polled.
    Press(pressButton, ScreenToClient(wxGetMousePosition()), nullptr);
}

// --- Menus

void KTModelerViewportView::UpdateMenu(wxMenu& menu) {
    // Brings a freshly loaded menu up to date before it is shown, descending into submenus. The
    // states are collected in a wxUpdateUIEvent and then copied to the item.
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            UpdateMenu(*item->GetSubMenu());
            continue;
        }
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(this);
        UpdateViewportCommand(update);
        // An event with neither an enabled nor a checked state means the viewport does not know
        // the command, so the view is asked. A new case in UpdateViewportCommand therefore has to
        // set at least one of the two.
        if (!update.GetSetEnabled() && !update.GetSetChecked())
            m_view->UpdateCommand(update);
        if (update.GetSetEnabled())
            item->Enable(update.GetEnabled());
        // wxWidgets allows Check only on checkable items, so the item's type is tested too.
        if (update.GetSetChecked() && item->IsCheckable())
            item->Check(update.GetChecked());
        if (update.GetSetText())
            item->SetItemLabel(update.GetText());
    }
}

void KTModelerViewportView::OnCaptionButton(wxCommandEvent&) {
    ShowViewportMenu();
}

// Shows the first menu of the resource below the caption button and runs the choice.
void KTModelerViewportView::ShowViewportMenu() {
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kMenuId));
    // Activated before UpdateMenu, so that the states the view supplies are worked out with this
    // viewport as the active one.
    m_view->SetActiveViewport(m_controller);
    if (bar != nullptr && bar->GetMenuCount() > 0) {
        // Remove detaches the menu from the bar and hands over its ownership, so both need their
        // own owner here.
        std::unique_ptr<wxMenu> menu(bar->Remove(0));
        UpdateMenu(*menu);
        const wxWindow* caption = m_caption->GetWindow();
        const wxPoint at =
            caption != nullptr ? caption->GetPosition() + wxPoint(0, caption->GetSize().y) : wxPoint();
        const int id = GetPopupMenuSelectionFromUser(*menu, at);
        // The popup blocks until it closes and gives wxID_NONE when dismissed. The view runs the
        // command only if the viewport did not handle it.
        if (id != wxID_NONE && !RunViewportCommand(id))
            m_view->RunCommand(id);
    }
    SetFocus();
    // Lets the caption button come up again, whether a command was chosen or not.
    m_caption->OnSetCheck(0);
}

void KTModelerViewportView::ShowContextMenu(int x, int y, bool nothingHit) {
    // The capture ends even when nothing was hit, because the right press that led here had taken
    // it; an open popup also needs the mouse for itself.
    if (HasCapture())
        ReleaseMouse();
    m_controller->SetCapture(false);
    if (nothingHit)
        return;
    KTModeler* modeler = m_controller->GetModeler();
    // Menu 0 belongs to the caption button. Outside mesh editing the index is 2 whatever
    // textureEditMode says; in mesh editing it is 3 with texture editing and 1 without.
    const size_t index = !modeler->meshEditMode ? 2 : modeler->textureEditMode ? 3 : 1;
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kMenuId));
    if (bar == nullptr || bar->GetMenuCount() <= index)
        return;
    std::unique_ptr<wxMenu> menu(bar->Remove(index));
    UpdateMenu(*menu);
    const int id = GetPopupMenuSelectionFromUser(*menu, wxPoint(x, y));
    // Unlike the caption's menu, the choice goes straight to the view and RunViewportCommand is
    // not tried.
    if (id != wxID_NONE)
        m_view->RunCommand(id);
    SetFocus();
}

// Returns false for an id it does not know, which tells the caller to pass the command to the
// view. Its cases and those of UpdateViewportCommand have to be kept in step, or an item would
// show a state that its command does not change.
bool KTModelerViewportView::RunViewportCommand(int id) {
    KTModelerViewportController* c = m_controller;
    KTModeler* modeler = c->GetModeler();
    switch (id) {
    case kLayout3:
        m_view->SetLayout(3);
        return true;
    case kLayoutSingleViewport:
        m_view->SetLayout(0);
        return true;
    case kDisplayModeFirst:
    case kDisplayModeFirst + 1:
    case kDisplayModeFirst + 2:
    case kDisplayModeLast:
        // The four ids are consecutive, so the difference is the display mode, from 0 to 3.
        c->SetDisplayMode(id - kDisplayModeFirst, true);
        return true;
    case kShowCameras:
        c->ToggleCameraDisplayBit(0x10000, true);
        return true;
    case kShowBounds:
        c->ToggleCameraDisplayBit(0x8000, true);
        return true;
    case kShowPaths:
        c->ToggleCameraDisplayBit(0x400000, true);
        return true;
    case kShowLights:
        c->ToggleOption10732(true);
        return true;
    case kShowGrid:
        c->ToggleOption10733(true);
        return true;
    case kShowOtherObjects:
        c->ToggleOption10966(true);
        return true;
    case kPerspective:
        c->ToggleOption10800(true);
        return true;
    case kShowEdges:
        c->ToggleOption10734(true);
        return true;
    case kShowAxes:
        c->ToggleOption10735(true);
        return true;
    case kResetCamera:
        c->ResetCamera();
        return true;
    case kFrameScene:
        c->FrameScene(true);
        return true;
    case kFrameEditedObject:
        c->FrameEditedObject();
        return true;
    case kSelectCameraFirst:
    case kSelectCameraFirst + 1:
    case kSelectCameraFirst + 2:
    case kSelectCameraFirst + 3:
    case kSelectCameraFirst + 4:
    case kSelectCameraFirst + 5:
    case kSelectCameraLast: {
        // The ids follow the menu's order, not the view kinds: the first gives kind 1 and the
        // second kind 0. The caption is refreshed because the name changes, and pan and orbit may
        // swap.
        c->SelectCamera(kCameraKinds[id - kSelectCameraFirst], true);
        RefreshCaption();
        return true;
    }
    case kGridPlaneFirst:
        c->ToggleGridPlane(0x100, true);
        return true;
    case kGridPlaneFirst + 1:
        c->ToggleGridPlane(0x200, true);
        return true;
    case kGridPlaneLast:
        c->ToggleGridPlane(0x400, true);
        return true;
    default:
        (void)modeler;
        return false;
    }
}

// Fills in the enabled and checked state of the viewport's own commands. An unknown id leaves the
// event untouched, which UpdateMenu takes as a sign to ask the view.
void KTModelerViewportView::UpdateViewportCommand(wxUpdateUIEvent& event) {
    KTModelerViewportController* c = m_controller;
    KTModeler* modeler = c->GetModeler();
    CCameraObject* camera = c->GetCamera();
    // Without a camera both sets of flags read as 0, so the items that depend on them appear
    // unchecked.
    const uint32_t viewOptions = camera != nullptr ? camera->GetViewOptions() : 0;
    const uint32_t cameraFlags = camera != nullptr ? camera->GetCameraFlags() : 0;
    const int id = event.GetId();
    switch (id) {
    case kLayout3:
    case kResetCamera:
    case kLayoutSingleViewport:
        event.Enable(true);
        break;
    case kDisplayModeFirst:
    case kDisplayModeFirst + 1:
    case kDisplayModeFirst + 2:
    case kDisplayModeLast:
        event.Enable(true);
        event.Check(c->GetDisplayMode() == id - kDisplayModeFirst);
        break;
    case kShowCameras:
    case kShowPaths:
        event.Enable(!modeler->meshEditMode);
        event.Check((viewOptions & (id == kShowCameras ? 0x10000u : 0x400000u)) != 0);
        break;
    case kShowBounds:
        event.Enable(true);
        event.Check((viewOptions & 0x8000u) != 0);
        break;
    case kShowLights:
        event.Enable(true);
        event.Check(c->GetOption10732());
        break;
    case kShowGrid:
        event.Enable(true);
        event.Check(c->GetOption10733());
        break;
    case kShowOtherObjects:
        event.Enable(true);
        event.Check(c->GetOption10966());
        break;
    case kPerspective:
        event.Enable(true);
        event.Check(c->GetOption10800());
        break;
    case kShowEdges:
        // Display mode 0 disables the edges item, though its check mark still shows the stored
        // option.
        event.Enable(c->GetDisplayMode() != 0);
        event.Check(c->GetOption10734());
        break;
    case kShowAxes:
        event.Enable(true);
        event.Check(c->GetOption10735());
        break;
    case kFrameScene:
        event.Enable(HasCount(modeler->GetEditedRoot()));
        break;
    case kFrameEditedObject:
        // Tests the object that the current mode works on: the edited mesh in mesh editing,
        // otherwise the selected object. Either may be null, which HasCount takes as empty.
        event.Enable(HasCount(modeler->meshEditMode ? static_cast<C3DObject*>(modeler->editMesh)
                                                    : modeler->selectedObject));
        break;
    case kSelectCameraFirst:
    case kSelectCameraFirst + 1:
    case kSelectCameraFirst + 2:
    case kSelectCameraFirst + 3:
    case kSelectCameraFirst + 4:
    case kSelectCameraFirst + 5:
    case kSelectCameraLast: {
        event.Enable(true);
        event.Check(c->GetViewKind() == kCameraKinds[id - kSelectCameraFirst]);
        break;
    }
    case kGridPlaneFirst:
    case kGridPlaneFirst + 1:
    case kGridPlaneLast:
        event.Enable(c->GetOption10733());
        // Shifts the first plane's bit by the item's offset: the third item gives 0x100 << 2 =
        // 0x400, the same bit that RunViewportCommand toggles for it.
        event.Check((cameraFlags & (0x100u << (id - kGridPlaneFirst))) != 0);
        break;
    default:
        break;
    }
}

// --- Drag and drop

int KTModelerViewportView::OfferedDropKind(wxDataObject* data, bool dropped) const {
    // Names the kind of a drag from its format alone, without reading the data. The dropped
    // argument says whether the target's own object has been filled yet. If no format matches,
    // offered stays invalid and the result is kDropNothing.
    if (data == nullptr)
        return KTEvent::kDropNothing;
    const wxDataFormat& material = GetClipboardFormat(kFormatMaterial);
    const wxDataFormat& modelSet = GetClipboardFormat(kFormatModelSet);
    wxDataFormat offered;
    if (m_dropTarget != nullptr && data == m_dropTarget->GetDataObject()) {
        // The target's own object holds nothing before the drop: ask what the source offers.
        offered = dropped ? static_cast<wxDataObjectComposite*>(data)->GetReceivedFormat()
                          : m_dropTarget->GetMatchingPair();
    } else if (data->IsSupported(material, wxDataObject::Get)) {
        // An object other than the target's own can be asked directly; material wins if it holds
        // both.
        offered = material;
    } else if (data->IsSupported(modelSet, wxDataObject::Get)) {
        offered = modelSet;
    }
    if (offered == material)
        return KTEvent::kDropMaterial;
    if (offered == modelSet)
        return KTEvent::kDropModelSet;
    return KTEvent::kDropNothing;
}

bool KTModelerViewportView::GetOfferedBlock(wxDataObject* data, int kind, std::vector<uint8_t>& block) const {
    // The block is emptied first and again after a failed read, so a false result always leaves it
    // empty and a true one means at least one byte.
    block.clear();
    if (data == nullptr || kind == KTEvent::kDropNothing)
        return false;
    const wxDataFormat& format =
        GetClipboardFormat(kind == KTEvent::kDropMaterial ? kFormatMaterial : kFormatModelSet);
    if (!data->IsSupported(format, wxDataObject::Get))
        return false;
    const size_t size = data->GetDataSize(format);
    // Both 0 and size_t(-1) count as no data; without the second test the resize below would ask
    // for an impossible size.
    if (size == 0 || size == size_t(-1))
        return false;
    block.resize(size);
    if (!data->GetDataHere(format, block.data())) {
        block.clear();
        return false;
    }
    return true;
}

// Builds a set from the block, or gives null when reading throws. The exception ends here, so a
// malformed block refuses the drag instead of breaking out into the toolkit's callback. The cast
// relies on the runtime class passed to ReadSetBlock.
KTModelSet* KTModelerViewportView::ReadModelSet(const std::vector<uint8_t>& block) {
    uint32_t option = 0;
    try {
        return static_cast<KTModelSet*>(
            ReadSetBlock(block.data(), block.size(), KT_RUNTIME_CLASS(KTModelSet), option));
    } catch (KTException* e) {
        e->Delete();
        return nullptr;
    }
}

// The common part of entering and moving: the controller is asked in both cases, and a nonzero
// answer becomes a copy cursor. The set read at drag enter is reused, so the block is not parsed
// again with each movement.
wxDragResult KTModelerViewportView::DragStep(int kind, wxDataObject* data, const wxPoint& point) {
    KTEvent e(kind, point.x, point.y);
    e.dropKind = OfferedDropKind(data, false);
    e.dropObject = m_draggedSet;
    const int answer = kind == KTEvent::kDragEnter ? m_controller->DragEnter(e) : m_controller->DragOver(e);
    // A set the toolkit hands over only at the drop is taken on trust until then.
    if (e.dropKind == KTEvent::kDropModelSet && m_setPending)
        return wxDragCopy;
    return answer != 0 ? wxDragCopy : wxDragNone;
}

wxDragResult KTModelerViewportView::OnDragEnter(wxDataObject* data, int, const wxPoint& point) {
    // State from an earlier drag must not leak into this one, so both fields are reset before the
    // format is looked at.
    m_draggedSet = nullptr;
    m_setPending = false;
    if (OfferedDropKind(data, false) == KTEvent::kDropModelSet) {
        std::vector<uint8_t> block;
        if (GetOfferedBlock(data, KTEvent::kDropModelSet, block))
            m_draggedSet = ReadModelSet(block);
        else
            m_setPending = m_dropTarget != nullptr && data == m_dropTarget->GetDataObject();
    }
    return DragStep(KTEvent::kDragEnter, data, point);
}

wxDragResult KTModelerViewportView::OnDragOver(wxDataObject* data, int, const wxPoint& point) {
    return DragStep(KTEvent::kDragOver, data, point);
}

// Forgets the dragged set before telling the controller, so that a later drag starts without it.
void KTModelerViewportView::OnDragLeave() {
    m_draggedSet = nullptr;
    m_setPending = false;
    m_controller->DragLeave();
}

bool KTModelerViewportView::OnDrop(wxDataObject* data, wxDragResult, const wxPoint& point) {
    KTEvent e(KTEvent::kDrop, point.x, point.y);
    // True here says the data have arrived, so the kind comes from the received format and not
    // from what the source offers.
    e.dropKind = OfferedDropKind(data, true);
    std::vector<uint8_t> block;
    if (!GetOfferedBlock(data, e.dropKind, block))
        return false;
    // The block is read again: a set named at drag enter may have been withdrawn since.
    if (e.dropKind == KTEvent::kDropModelSet) {
        e.dropObject = ReadModelSet(block);
        // A set that could not be read refuses the drop without asking the controller; this is
        // also where a set accepted as pending is finally checked.
        return e.dropObject != nullptr && m_controller->Drop(e);
    }
    CMaterial* material = nullptr;
    uint32_t option = 0;
    try {
        material = ReadMaterialBlock(block.data(), block.size(), option);
    } catch (KTException* x) {
        // An unreadable material refuses the drop, and the exception object is deleted here
        // because it was caught by pointer.
        x->Delete();
        return false;
    }
    // The read material is freed with its last reference, here when the drop did not take it.
    material->EnableUndo();
    // This reference keeps the material alive through Drop whatever the controller does with it;
    // the Release below gives it back.
    material->AddRef();
    e.dropObject = material;
    // The option read along with the material travels to the controller in the event.
    e.dropFlag = int32_t(option);
    const bool dropped = m_controller->Drop(e);
    material->Release();
    return dropped;
}
