#pragma once
// CAppViewCanvas: the window of a scene view, a GL canvas (RGBA, double buffered, 24-bit depth) with
// its own scroll bars. It is the view's GL window and hands its paints, sizes, scrolls, mouse and keys
// to the view.

#include <wx/glcanvas.h>

#include "render/KTGLRenderingContext.h"

class CAppView;

class CAppViewCanvas : public wxGLCanvas, public KTGLWindow {
public:
    CAppViewCanvas(CAppView* view, wxWindow* parent, int id);
    ~CAppViewCanvas() override;

    // The attributes the canvas is made with.
    static const wxGLAttributes& Attributes();

    CAppView* GetView() const { return m_view; }
    // The view is going away: nothing is forwarded any more.
    void DetachView() { m_view = nullptr; }

    // KTGLWindow.
    void* GetXDisplay() const override;
    unsigned long GetXWindow() const override;
    int GetPixelWidth() const override;
    int GetPixelHeight() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    CAppView* m_view;
};
