/*
 * Forwards the window events of the GL canvas to the scene view, which does the real work, and
 * gives the rendering context the display, X window and pixel size it draws to. The constructor
 * binds every event to a handful of handlers; the mouse and key handlers sort them again by event
 * type. All of them go through the one view pointer, which is null after DetachView, so a canvas
 * that outlives its view takes events without passing them on.
 */
#include "app/CAppViewCanvas.h"

#include "app/CAppView.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

// The 10 by 10 size is only a start value. wxWANTS_CHARS makes the toolkit deliver keys such as
// Tab and the arrows here rather than use them for moving between controls.
CAppViewCanvas::CAppViewCanvas(CAppView* view, wxWindow* parent, int id)
    : wxGLCanvas(parent, Attributes(), id, wxPoint(0, 0), wxSize(10, 10),
                 wxBORDER_SIMPLE | wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      m_view(view) {
    // Every paint draws the whole picture: nothing is erased before.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CAppViewCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &CAppViewCanvas::OnSizeEvent, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CAppViewCanvas::OnScrollEvent, this);
    Bind(wxEVT_LEFT_DOWN, &CAppViewCanvas::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CAppViewCanvas::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &CAppViewCanvas::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &CAppViewCanvas::OnMouse, this);
    Bind(wxEVT_MOTION, &CAppViewCanvas::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CAppViewCanvas::OnKey, this);
    Bind(wxEVT_KEY_UP, &CAppViewCanvas::OnKey, this);
    Bind(wxEVT_CHAR, &CAppViewCanvas::OnKey, this);
    Bind(wxEVT_SET_FOCUS, &CAppViewCanvas::OnFocus, this);
}

CAppViewCanvas::~CAppViewCanvas() {
    // A view that has detached itself is not called back; one still attached learns here that its
    // canvas pointer is about to dangle.
    if (m_view != nullptr)
        m_view->OnCanvasDestroyed();
}

const wxGLAttributes& CAppViewCanvas::Attributes() {
    // The static is built on the first call, so the returned reference stays valid for the whole
    // run.
    static const wxGLAttributes attributes = [] {
        wxGLAttributes a;
        a.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        return a;
    }();
    return attributes;
}

void* CAppViewCanvas::GetXDisplay() const {
    return wxGetX11Display();
}

unsigned long CAppViewCanvas::GetXWindow() const {
    // Both base classes offer GetXWindow; without the qualifier this override would call itself.
    return wxGLCanvas::GetXWindow();
}

int CAppViewCanvas::GetPixelWidth() const {
    return GetClientSize().x;
}

int CAppViewCanvas::GetPixelHeight() const {
    return GetClientSize().y;
}

void CAppViewCanvas::OnPaint(wxPaintEvent&) {
    // The paint DC is needed even without a view: it validates the window, and without it paint
    // events would keep coming.
    wxPaintDC dc(this);
    if (m_view != nullptr)
        m_view->Paint();
}

void CAppViewCanvas::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    if (m_view != nullptr)
        m_view->OnSize();
}

void CAppViewCanvas::OnScrollEvent(wxScrollWinEvent& event) {
    if (m_view != nullptr)
        m_view->OnScroll(event);
}

void CAppViewCanvas::OnMouse(wxMouseEvent& event) {
    if (m_view == nullptr) {
        event.Skip();
        return;
    }
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
        // The view is activated and given the keyboard before it handles the press.
        m_view->OnMouseActivate();
        SetFocus();
    }
    if (type == wxEVT_LEFT_DOWN)
        m_view->OnLeftDown(event);
    else if (type == wxEVT_LEFT_UP)
        m_view->OnLeftUp(event);
    else if (type == wxEVT_RIGHT_DOWN)
        m_view->OnRightDown(event);
    else if (type == wxEVT_RIGHT_UP)
        m_view->OnRightUp(event);
    else
        m_view->OnMouseMove(event);
}

void CAppViewCanvas::OnKey(wxKeyEvent& event) {
    if (m_view == nullptr) {
        event.Skip();
        return;
    }
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN)
        m_view->OnKeyDown(event);
    else if (type == wxEVT_KEY_UP)
        m_view->OnKeyUp(event);
    else
        m_view->OnChar(event);
}

void CAppViewCanvas::OnFocus(wxFocusEvent& event) {
    event.Skip();
    if (m_view != nullptr)
        m_view->Activate(true);
}
