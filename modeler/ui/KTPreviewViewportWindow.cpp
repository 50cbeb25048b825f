/*
 * Feeds a preview's controller with mouse events and shows what it draws. Presses, moves and
 * releases pass through modelerinput::FromMouse to the controller, whose redraw callback returns
 * through Repaint to OnPaint. The controller's captureFlag is the shared state: Press sets it, a
 * release or a lost capture clears it, and OnMotion reads it to tell a drag from a plain move.
 */
#include "modeler/ui/KTPreviewViewportWindow.h"

#include <wx/dcclient.h>

#include "modeler/ui/KTModelerInput.h"

KTPreviewViewportWindow::KTPreviewViewportWindow(wxWindow* parent, int id, const wxPoint& position,
                                                 const wxSize& size)
    : KTModelerGLCanvas(parent, id, position, size) {
    m_controller.SetRedrawCallback(&Repaint, this);
    Bind(wxEVT_PAINT, &KTPreviewViewportWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &KTPreviewViewportWindow::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &KTPreviewViewportWindow::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &KTPreviewViewportWindow::OnRightDown, this);
    Bind(wxEVT_LEFT_UP, &KTPreviewViewportWindow::OnButtonUp, this);
    Bind(wxEVT_RIGHT_UP, &KTPreviewViewportWindow::OnButtonUp, this);
    Bind(wxEVT_MOTION, &KTPreviewViewportWindow::OnMotion, this);
    Bind(wxEVT_KILL_FOCUS, &KTPreviewViewportWindow::OnKillFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTPreviewViewportWindow::OnCaptureLost, this);
    m_controller.Resize(size.x, size.y);
}

KTPreviewViewportWindow::~KTPreviewViewportWindow() {
    // The controller is a member and outlives this body, so the callback goes first; a later
    // redraw would reach a window being torn down.
    m_controller.SetRedrawCallback(nullptr, nullptr);
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
}

void KTPreviewViewportWindow::Repaint(void* window) {
    auto* self = static_cast<KTPreviewViewportWindow*>(window);
    self->Refresh(false);
    // Update paints at once instead of waiting for the event loop, so the picture keeps up with a
    // drag.
    self->Update();
}

void KTPreviewViewportWindow::OnPaint(wxPaintEvent&) {
    // The paint DC must exist even when the context fails below, or the area stays invalid on
    // Windows and paint events keep coming.
    wxPaintDC dc(this);
    KTGLRenderingContext& context = m_controller.GetContext();
    if (!EnsureContext(context) || !context.MakeCurrent())
        return;
    m_controller.Draw();
    context.SwapBuffers();
    context.Release();
}

void KTPreviewViewportWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    m_controller.Resize(size.x, size.y);
}

void KTPreviewViewportWindow::Press(wxMouseEvent& event, int buttons) {
    m_controller.captureFlag = 1;
    // A second button pressed during a drag finds the capture already held; wxWidgets stacks
    // captures, and OnButtonUp releases just one.
    if (!HasCapture())
        CaptureMouse();
    m_controller.HandleEvent(modelerinput::FromMouse(KTEvent::kButtonDown, event, buttons));
}

void KTPreviewViewportWindow::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    Press(event, KTEvent::kLeftButton);
}

void KTPreviewViewportWindow::OnRightDown(wxMouseEvent& event) {
    Press(event, KTEvent::kRightButton);
}

void KTPreviewViewportWindow::OnButtonUp(wxMouseEvent& event) {
    m_controller.HandleEvent(modelerinput::FromMouse(KTEvent::kButtonUp, event, KTEvent::kLeftButton));
    if (HasCapture())
        ReleaseMouse();
    m_controller.captureFlag = 0;
}

void KTPreviewViewportWindow::OnMotion(wxMouseEvent& event) {
    const int buttons =
        (event.LeftIsDown() ? KTEvent::kLeftButton : 0) | (event.RightIsDown() ? KTEvent::kRightButton : 0);
    // The choice rests on captureFlag, not on the buttons, so a button pressed outside and moved
    // in here does not count as a drag.
    const int kind = m_controller.captureFlag ? KTEvent::kDrag : 8;
    m_controller.HandleEvent(modelerinput::FromMouse(kind, event, buttons));
}

void KTPreviewViewportWindow::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    m_controller.EndNavigation();
}

void KTPreviewViewportWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone here, so the flag is cleared without calling ReleaseMouse.
    m_controller.captureFlag = 0;
    m_controller.EndNavigation();
}
