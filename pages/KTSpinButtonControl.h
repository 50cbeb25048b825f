#pragma once
// The spin control, drawn by the control on a KTOwnerDrawnWindow item: two stacked arrow halves (the
// upper one steps towards the upper bound); a press steps one unit and holding repeats. A drag that
// starts on the seam between the arrows (m - 2 ... m + 2, m = h / 2) moves one unit per pixel, upward
// increasing, with the drag cursor (cursor resource 264); a press on the seam steps nothing. Every
// step sends a wxEVT_SPIN with the new position to the owner (extra long: KT_SB_LINEUP or
// KT_SB_LINEDOWN); KTN_MOUSEDOWN, KTN_MOUSEDRAG and KTN_MOUSEUP bracket a press, and a lost capture
// ends it as a release would. Positions are ints, always kept within the range.

#include "pages/KTOwnerDrawnControl.h"

#include <wx/timer.h>

inline constexpr unsigned KT_UDS_WRAP = 0x1;
inline constexpr int kSpinDragCursor = 264;
inline constexpr int KT_SB_LINEUP = 0;
inline constexpr int KT_SB_LINEDOWN = 1;

class KTSpinButtonControl : public KTOwnerDrawnControl {
public:
    // The auto-repeat's first delay and its interval, in ms.
    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 100;

    KTSpinButtonControl();
    KTSpinButtonControl(wxWindow* parent, int id);
    ~KTSpinButtonControl() override;
    // Makes the window at run time, a child of parent, and binds to it.
    bool Create(unsigned style, const wxRect& rect, wxWindow* parent, int id);

    void SetStyle(unsigned style) { m_style = style; }
    unsigned GetStyle() const { return m_style; }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Clamped to the range.
    void SetPos(int position);
    int GetPos() const { return m_position; }
    // The number base of a buddy edit (kept; the spin shows no text).
    void SetBase(int base) { m_base = base; }
    int GetBase() const { return m_base; }

    bool IsPressed() const { return m_pressed; }
    bool IsInDragBand() const { return m_inDragBand; }
    int GetKeyFlags() const { return m_keyFlags; }
    // The interval the repeat timer runs with, in ms (0 when it does not run).
    int GetRepeatInterval() const;

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void BindInput();
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    bool InDragBand(int y) const;
    int Lower() const;
    int Upper() const;
    // One arrow step: +1 towards the upper bound, -1 towards the lower.
    void Step(int direction);
    // Sets the position and sends the spin event.
    void MoveTo(int position, int code);
    void EndPress();
    void SetDragCursor(bool drag);

    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_base = 10;
    unsigned m_style = 0;
    bool m_pressed = false;
    int m_keyFlags = 0;
    bool m_inDragBand = false;
    int m_dragStartY = 0;
    int m_dragStartPosition = 0;
    int m_pressedHalf = 0; // +1 upper arrow, -1 lower arrow, 0 none
    bool m_dragCursor = false;
    wxTimer m_spinRepeat;
};
