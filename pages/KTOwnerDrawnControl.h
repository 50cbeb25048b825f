#pragma once
// Base of the owner-drawn controls: binds to a KTOwnerDrawnWindow item (or makes one at run time
// with CreateWindow), paints it through DrawItem and gives the platform button's own handling of
// the mouse as "default processing": a press captures the mouse and pushes the button, moving
// out and in follows, and a release over the pushed button sends wxEVT_BUTTON to the owner; a
// double-click sends KT_BN_DOUBLECLICKED and presses again.

#include "pages/KTControls.h"

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>

class wxDC;
class wxMenu;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxPaintEvent;

// Item state bits of a draw request.
inline constexpr unsigned KT_ODS_SELECTED = 0x1;
inline constexpr unsigned KT_ODS_DISABLED = 0x4;
inline constexpr unsigned KT_ODS_FOCUS = 0x10;

class KTOwnerDrawnControl : public KTBoundControl {
public:
    KTOwnerDrawnControl();
    explicit KTOwnerDrawnControl(int id);
    KTOwnerDrawnControl(wxWindow* parent, int id);

    // Paints the control at once.
    void Redraw();
    // Whether the platform button's own press is active (the button is held down over it).
    bool IsPushed() const { return m_pushed; }

    // Auto-repeat of a held push button: wxEVT_BUTTON on the press, again after kFirstRepeatMs, then
    // every kRepeatMs until the release.
    static constexpr int kFirstRepeatMs = 150;
    static constexpr int kRepeatMs = 100;
    // The interval the repeat timer runs with, in ms (0 when it does not run).
    int GetRepeatInterval() const;

protected:
    // Makes the owner-drawn window (caption, client rectangle in the parent) and binds to it; false
    // when bound already or without a parent.
    bool CreateWindow(const wxString& caption, const wxRect& rect, wxWindow* parent, int id);
    // Paints the item; rect is the client rectangle, state holds KT_ODS_ bits.
    virtual void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) = 0;
    unsigned ItemState() const;
    // Invalidates (and with now, paints at once).
    void Invalidate(bool now);

    // The platform button's own handling.
    // Binds press, release, moves, a lost capture and (unless the control handles it) the
    // double-click to it.
    void BindDefaultButtonInput(bool doubleClick = true);
    void DefaultLeftDown();
    void DefaultMotion(const wxPoint& point);
    void DefaultLeftUp();
    void DefaultDoubleClick();
    void DefaultCaptureLost();

    // Command events of the item to the owner.
    void SendButtonEvent(wxEventType type);
    void SendClicked();
    void Capture();
    void ReleaseCapture();
    // Sends the first click and starts the timer; stopped by a release, a lost capture or StopRepeat.
    void StartRepeat();
    void StopRepeat();

private:
    void BindPainting();
    void OnPaint(wxPaintEvent& event);
    void OnRepeat(wxTimerEvent& event);

    bool m_tracking = false; // the platform press holds the mouse
    bool m_pushed = false;
    wxTimer m_repeat;
};

// A new popup menu holding the source's items (id, kind, text, enabled and checked state) in order;
// null for a null or empty source.
std::unique_ptr<wxMenu> CopyMenu(const wxMenu* source);
// Shows the menu at the button's top-right corner, its commands going to the button's parent.
void ShowMenuBeside(wxWindow* button, wxMenu* menu);
