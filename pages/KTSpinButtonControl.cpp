/*
 * Turns mouse presses, holds and seam drags into position changes and spin events for the owner. A
 * press on an arrow goes through OnLeftDown to Step and then arms the timer, whose ticks call Step
 * again; a press on the seam leaves m_pressedHalf at 0, which is what lets OnMotion treat the
 * movement as a drag. Both routes meet in MoveTo, which stores the position and sends the event.
 * Release, lost capture and changed capture all finish in EndPress, so timer, cursor and press
 * state are reset in one place.
 */
#include "pages/KTSpinButtonControl.h"

#include "pages/KTControlDrawing.h"

#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <algorithm>

KTSpinButtonControl::KTSpinButtonControl() {
    BindInput();
}

KTSpinButtonControl::KTSpinButtonControl(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {
    BindInput();
}

// The timer has this object as its owner, so it is stopped before the members go away.
KTSpinButtonControl::~KTSpinButtonControl() {
    m_spinRepeat.Stop();
    ReleaseCapture();
}

bool KTSpinButtonControl::Create(unsigned style, const wxRect& rect, wxWindow* parent, int id) {
    if (!CreateWindow(wxString(), rect, parent, id))
        return false;
    // Stored after the window exists: a failed Create leaves the earlier style in place.
    m_style = style;
    return true;
}

void KTSpinButtonControl::BindInput() {
    // With wxID_ANY the timer picks its own id, so SetOwner must run before GetId is used to bind
    // the tick handler below.
    m_spinRepeat.SetOwner(this, wxID_ANY);
    Bind(wxEVT_LEFT_DOWN, &KTSpinButtonControl::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, not as a button-down; without
    // this binding fast clicking would lose steps.
    Bind(wxEVT_LEFT_DCLICK, &KTSpinButtonControl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &KTSpinButtonControl::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &KTSpinButtonControl::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTSpinButtonControl::OnCaptureLost, this);
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, [this](wxMouseCaptureChangedEvent& event) {
        // The event names the window that gained the capture; a change that leaves it with this
        // window does not end the press.
        if (event.GetCapturedWindow() != GetWindow())
            EndPress();
    });
    Bind(wxEVT_TIMER, &KTSpinButtonControl::OnTimer, this, m_spinRepeat.GetId());
}

// The range may be given reversed, and std::clamp requires its low bound not to exceed the high
// one. Limits are therefore taken through Lower and Upper, while m_lower and m_upper keep the
// order that Step reads.
int KTSpinButtonControl::Lower() const {
    return std::min(m_lower, m_upper);
}

int KTSpinButtonControl::Upper() const {
    return std::max(m_lower, m_upper);
}

void KTSpinButtonControl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // Pulls the old position into the new range without an event: position 80 becomes 50 after
    // SetRange(0, 50).
    SetPos(m_position);
}

void KTSpinButtonControl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

void KTSpinButtonControl::SetPos(int position) {
    m_position = std::clamp(position, Lower(), Upper());
}

int KTSpinButtonControl::GetRepeatInterval() const {
    return m_spinRepeat.IsRunning() ? m_spinRepeat.GetInterval() : 0;
}

// A client height of 40 gives m = 20 and a seam of rows 18 to 22. The window must exist; callers
// check that first.
bool KTSpinButtonControl::InDragBand(int y) const {
    const int m = GetWindow()->GetClientSize().y / 2;
    return y >= m - 2 && y <= m + 2;
}

void KTSpinButtonControl::SetDragCursor(bool drag) {
    // Motion events arrive in quick succession, so the cursor is loaded and set just when the
    // state flips.
    if (drag == m_dragCursor)
        return;
    m_dragCursor = drag;
    GetWindow()->SetCursor(drag ? LoadCursorResource(kSpinDragCursor) : wxCursor(wxCURSOR_ARROW));
}

// Does not clamp, so callers pass a position already in range. The position is stored before the
// event goes out, so a handler calling GetPos sees the new value; without an owner it still
// changes, silently.
void KTSpinButtonControl::MoveTo(int position, int code) {
    m_position = position;
    wxWindow* owner = GetOwner();
    if (owner == nullptr)
        return;
    wxSpinEvent event(wxEVT_SPIN, GetControlId());
    event.SetPosition(position);
    event.SetExtraLong(code);
    event.SetEventObject(GetWindow());
    owner->GetEventHandler()->SafelyProcessEvent(event);
}

// With range 0 to 100 and wrap, the upper arrow at 100 computes 101 and lands on 0. With the range
// given as 100 to 0 the upper arrow subtracts, so 0 computes -1 and wraps to 100. The code sent
// names the arrow pressed, not the sign of the change, and a step that ends where it began sends
// nothing.
void KTSpinButtonControl::Step(int direction) {
    // Towards the upper bound of the range as given, which may be the smaller number.
    const int delta = m_upper >= m_lower ? direction : -direction;
    int position = m_position + delta;
    const bool wrap = (m_style & KT_UDS_WRAP) != 0;
    if (position > Upper())
        position = wrap ? Lower() : Upper();
    if (position < Lower())
        position = wrap ? Upper() : Lower();
    if (position != m_position)
        MoveTo(position, direction > 0 ? KT_SB_LINEUP : KT_SB_LINEDOWN);
}

void KTSpinButtonControl::OnLeftDown(wxMouseEvent& event) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    m_pressed = true;
    m_keyFlags = MouseKeyFlags(event) | 0x1;
    Capture();
    Notify(KTN_MOUSEDOWN);
    if (InDragBand(event.GetY())) {
        SetDragCursor(true);
        return;
    }
    m_pressedHalf = event.GetY() < window->GetClientSize().y / 2 ? 1 : -1;
    Invalidate(false);
    Step(m_pressedHalf);
    // The handlers run by Step may have ended the press; starting the timer then would leave it
    // running with no button held.
    if (m_pressed)
        m_spinRepeat.Start(kFirstRepeatMs, wxTIMER_ONE_SHOT);
}

void KTSpinButtonControl::OnTimer(wxTimerEvent&) {
    if (!m_pressed || m_pressedHalf == 0)
        return;
    Step(m_pressedHalf);
    // The first tick comes from the one-shot delay, so the timer is restarted at the shorter
    // interval. Later ticks find it running at kRepeatMs and leave it alone.
    if (m_pressed && (!m_spinRepeat.IsRunning() || m_spinRepeat.GetInterval() != kRepeatMs))
        m_spinRepeat.Start(kRepeatMs, wxTIMER_CONTINUOUS);
}

void KTSpinButtonControl::OnMotion(wxMouseEvent& event) {
    if (GetWindow() == nullptr)
        return;
    const int y = event.GetY();
    // The anchor moves along while the pointer is on the seam, so a drag is measured from the last
    // row inside it. Leaving at row 18 with position 30, row 10 gives 30 + (18 - 10) = 38.
    if (InDragBand(y) && m_pressedHalf == 0) {
        SetDragCursor(true);
        m_inDragBand = true;
        m_dragStartY = y;
        m_dragStartPosition = m_position;
    } else if (!m_pressed) {
        SetDragCursor(false);
        m_inDragBand = false;
    } else if (m_inDragBand) {
        int position = m_dragStartPosition + (m_dragStartY - y);
        if ((m_style & KT_UDS_WRAP) != 0) {
            if (position < Lower())
                position = Upper();
            else if (position > Upper())
                position = Lower();
        } else {
            position = std::clamp(position, Lower(), Upper());
        }
        MoveTo(position, y > m_dragStartY ? KT_SB_LINEDOWN : KT_SB_LINEUP);
    }
    if (m_pressed) {
        m_keyFlags = MouseKeyFlags(event);
        Notify(KTN_MOUSEDRAG);
    }
}

void KTSpinButtonControl::OnLeftUp(wxMouseEvent& event) {
    ReleaseCapture();
    if (!m_pressed)
        return;
    m_keyFlags = MouseKeyFlags(event) & ~0x1;
    EndPress();
}

void KTSpinButtonControl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    EndPress();
}

void KTSpinButtonControl::EndPress() {
    m_spinRepeat.Stop();
    if (!m_pressed)
        return;
    m_pressed = false;
    m_pressedHalf = 0;
    SetDragCursor(false);
    Notify(KTN_MOUSEUP);
    // Cleared after KTN_MOUSEUP, so that its handler can still read the flags of the release.
    m_keyFlags = 0;
    Invalidate(false);
}

void KTSpinButtonControl::DrawItem(wxDC& dc, const wxRect& rect, unsigned state) {
    const int half = rect.height / 2;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(rect);
    const bool enabled = (state & KT_ODS_DISABLED) == 0;
    for (int part = 0; part < 2; ++part) {
        // The lower part takes the odd pixel: a height of 21 splits into 10 and 11.
        const wxRect arrow(rect.x, part == 0 ? rect.y : rect.y + half, rect.width,
                           part == 0 ? half : rect.height - half);
        const bool sunken = m_pressedHalf == (part == 0 ? 1 : -1);
        Draw3DFrame(arrow, dc, !sunken, true);
        const int d = sunken ? 1 : 0;
        const int cx = arrow.x + arrow.width / 2 + d;
        const int cy = arrow.y + arrow.height / 2 + d;
        // A quarter of the shorter side, at least 1 so that a tiny button still shows an arrow. A
        // part 16 wide and 10 high gives s = 2: the up arrow's base lies at cy + 1 and its tip at
        // cy - 2.
        const int s = std::max(1, std::min(arrow.width, arrow.height) / 4);
        const wxPoint up[] = {{cx - s, cy + s / 2}, {cx + s, cy + s / 2}, {cx, cy - s / 2 - 1}};
        const wxPoint down[] = {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2 + 1}};
        const wxColour colour = enabled ? SysColour(wxSYS_COLOUR_BTNTEXT) : SysColour(wxSYS_COLOUR_GRAYTEXT);
        dc.SetPen(wxPen(colour));
        dc.SetBrush(wxBrush(colour));
        dc.DrawPolygon(3, part == 0 ? up : down);
    }
}
