/*
 * Runs a bound window as a push button whose look comes from the subclass's DrawItem. Mouse
 * handlers keep two flags, m_tracking for a press that is being followed and m_pushed for the
 * pointer being over the button during it, and a change of m_pushed invalidates the window so that
 * OnPaint asks for a new drawing. A release over the pushed button, or a tick of the repeat timer,
 * goes through SendClicked to the owner's event handler. A window must be bound, by construction
 * or CreateWindow, before input or painting has an effect.
 */
#include "pages/KTOwnerDrawnControl.h"

#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/window.h>

KTOwnerDrawnControl::KTOwnerDrawnControl() {
    BindPainting();
}

KTOwnerDrawnControl::KTOwnerDrawnControl(int id) : KTBoundControl(id) {
    BindPainting();
}

KTOwnerDrawnControl::KTOwnerDrawnControl(wxWindow* parent, int id) : KTBoundControl(parent, id) {
    BindPainting();
}

// Shared by the constructors. The empty erase handler keeps the background from being cleared
// before each paint, which would flicker.
void KTOwnerDrawnControl::BindPainting() {
    Bind(wxEVT_PAINT, &KTOwnerDrawnControl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    // With wxID_ANY the timer picks its id in SetOwner, so GetId may only be read for the Bind
    // after this call.
    m_repeat.SetOwner(this, wxID_ANY);
    Bind(wxEVT_TIMER, &KTOwnerDrawnControl::OnRepeat, this, m_repeat.GetId());
}

int KTOwnerDrawnControl::GetRepeatInterval() const {
    return m_repeat.IsRunning() ? m_repeat.GetInterval() : 0;
}

void KTOwnerDrawnControl::StartRepeat() {
    // The click is handled synchronously and its handler may detach the window, so the window is
    // tested after it and not before.
    SendClicked();
    if (GetWindow() != nullptr)
        m_repeat.Start(kFirstRepeatMs, wxTIMER_ONE_SHOT);
}

void KTOwnerDrawnControl::StopRepeat() {
    m_repeat.Stop();
}

// A tick counts only while m_tracking is set, so the press must be tracked before the first tick
// arrives; otherwise the timer stops itself without a click.
void KTOwnerDrawnControl::OnRepeat(wxTimerEvent&) {
    if (!m_tracking) {
        m_repeat.Stop();
        return;
    }
    SendClicked();
    // The first tick comes from the 150 ms one-shot, so the interval differs and the timer
    // restarts at 100 ms; later ticks leave it running. A held button therefore clicks at about 0,
    // 150, 250 and 350 ms. m_tracking is tested again because the click's handler may have ended
    // the press.
    if (m_tracking && m_repeat.GetInterval() != kRepeatMs)
        m_repeat.Start(kRepeatMs, wxTIMER_CONTINUOUS);
}

bool KTOwnerDrawnControl::CreateWindow(const wxString& caption, const wxRect& rect, wxWindow* parent,
                                       int id) {
    if (GetWindow() != nullptr || parent == nullptr)
        return false;
    // The parent window owns and deletes the new window, as wxWidgets does with every child.
    auto* window = new KTOwnerDrawnWindow(parent, id, caption, rect.GetPosition(), rect.GetSize());
    window->SetFont(KTGetLightFont());
    SetControlId(id);
    Attach(window);
    return true;
}

void KTOwnerDrawnControl::OnPaint(wxPaintEvent&) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    wxPaintDC dc(window);
    dc.SetFont(window->GetFont());
    DrawItem(dc, wxRect(window->GetClientSize()), ItemState());
}

// The bits combine: a pushed button that has the focus gives 0x1 | 0x10 = 0x11. Without a window
// only the pushed bit can be set.
unsigned KTOwnerDrawnControl::ItemState() const {
    wxWindow* window = GetWindow();
    unsigned state = 0;
    if (m_pushed)
        state |= KT_ODS_SELECTED;
    if (window != nullptr && !window->IsEnabled())
        state |= KT_ODS_DISABLED;
    if (window != nullptr && window->HasFocus())
        state |= KT_ODS_FOCUS;
    return state;
}

void KTOwnerDrawnControl::Invalidate(bool now) {
    if (wxWindow* window = GetWindow()) {
        window->Refresh(false);
        if (now)
            window->Update();
    }
}

void KTOwnerDrawnControl::Redraw() {
    Invalidate(true);
}

void KTOwnerDrawnControl::Capture() {
    wxWindow* window = GetWindow();
    // wxWidgets stacks captures, so a second CaptureMouse would need a second release; the
    // HasCapture test keeps the pair balanced.
    if (window != nullptr && !window->HasCapture())
        window->CaptureMouse();
}

void KTOwnerDrawnControl::ReleaseCapture() {
    wxWindow* window = GetWindow();
    if (window != nullptr && window->HasCapture())
        window->ReleaseMouse();
}

void KTOwnerDrawnControl::BindDefaultButtonInput(bool doubleClick) {
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { DefaultLeftDown(); });
    // The second press of a double-click arrives as wxEVT_LEFT_DCLICK and not as wxEVT_LEFT_DOWN,
    // so a control that passes false must handle that press itself.
    if (doubleClick)
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { DefaultDoubleClick(); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { DefaultLeftUp(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { DefaultMotion(event.GetPosition()); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { DefaultCaptureLost(); });
}

void KTOwnerDrawnControl::DefaultLeftDown() {
    if (GetWindow() == nullptr)
        return;
    Capture();
    m_tracking = true;
    if (!m_pushed) {
        m_pushed = true;
        Invalidate(false);
    }
}

// The capture keeps moves coming from outside the window. Leaving clears only m_pushed, so coming
// back pushes the button again, and a repaint is asked for only when the edge is crossed.
void KTOwnerDrawnControl::DefaultMotion(const wxPoint& point) {
    if (!m_tracking || GetWindow() == nullptr)
        return;
    const bool inside = wxRect(GetWindow()->GetClientSize()).Contains(point);
    if (inside != m_pushed) {
        m_pushed = inside;
        Invalidate(false);
    }
}

void KTOwnerDrawnControl::DefaultLeftUp() {
    m_repeat.Stop();
    if (!m_tracking)
        return;
    m_tracking = false;
    // The pushed state is saved before it is cleared. The click goes out last, when flags and
    // capture are already reset, because its handler may run for long or start other input.
    const bool clicked = m_pushed;
    m_pushed = false;
    ReleaseCapture();
    Invalidate(false);
    if (clicked)
        SendClicked();
}

void KTOwnerDrawnControl::DefaultDoubleClick() {
    Notify(KT_BN_DOUBLECLICKED);
    DefaultLeftDown();
}

// The capture is already gone here, so it is not released, and the press ends without a click.
void KTOwnerDrawnControl::DefaultCaptureLost() {
    m_repeat.Stop();
    m_tracking = false;
    if (m_pushed) {
        m_pushed = false;
        Invalidate(false);
    }
}

void KTOwnerDrawnControl::SendButtonEvent(wxEventType type) {
    wxWindow* owner = GetOwner();
    if (owner == nullptr)
        return;
    wxCommandEvent event(type, GetControlId());
    event.SetEventObject(GetWindow());
    // The owner handles the event before this returns; SafelyProcessEvent also deals with
    // exceptions thrown by the handler.
    owner->GetEventHandler()->SafelyProcessEvent(event);
}

void KTOwnerDrawnControl::SendClicked() {
    SendButtonEvent(wxEVT_BUTTON);
}

std::unique_ptr<wxMenu> CopyMenu(const wxMenu* source) {
    if (source == nullptr || source->GetMenuItemCount() == 0)
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    for (const wxMenuItem* item : source->GetMenuItems()) {
        if (item->IsSeparator()) {
            menu->AppendSeparator();
            continue;
        }
        wxMenuItem* copy =
            menu->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
        // Check is valid only for check and radio items, hence the test.
        if (item->IsCheckable())
            copy->Check(item->IsChecked());
        copy->Enable(item->IsEnabled());
    }
    return menu;
}

void ShowMenuBeside(wxWindow* button, wxMenu* menu) {
    wxWindow* parent = button != nullptr ? button->GetParent() : nullptr;
    if (parent == nullptr || menu == nullptr)
        return;
    // GetRect is in the parent's coordinates, which is what the parent's PopupMenu expects.
    // GetRight is the last pixel inside, so a button at x 10 with width 20 gives 29 and the menu
    // opens at 30.
    const wxRect rect = button->GetRect();
    parent->PopupMenu(menu, wxPoint(rect.GetRight() + 1, rect.GetTop()));
}
