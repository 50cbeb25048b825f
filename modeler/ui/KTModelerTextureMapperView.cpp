/*
 * Feeds the texture mapper with input and puts its drawing on screen. The mouse and key handlers
 * turn wx events into KTEvents for the mapper's HandleEvent, and the mapper asks for a repaint
 * through the callback set in the constructor, which leads back to OnPaint. A press captures the
 * mouse, sets the mapper's capture field and adds a bit to m_buttons; a release undoes all three.
 * The mapper is borrowed and must outlive the window, whose destructor still uses it.
 */
#include "modeler/ui/KTModelerTextureMapperView.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "modeler/KTModelerTextureMapper.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerInput.h"

namespace {

// The pointer must be the KTModelerTextureMapperView given to SetRedrawCallback, as the cast
// cannot check it. Update paints before it returns, so OnPaint can run inside the mapper's call.
void RedrawWindow(void* user) {
    auto* window = static_cast<KTModelerTextureMapperView*>(user);
    window->Refresh(false);
    window->Update();
}

} // namespace

KTModelerTextureMapperView::KTModelerTextureMapperView(KTAppModelerView* view, KTModelerTextureMapper* mapper,
                                                       wxWindow* parent, int id)
    : KTModelerGLCanvas(parent, id, wxPoint(0, 0), wxSize(300, 300)), m_view(view), m_mapper(mapper) {
    mapper->SetRedrawCallback(&RedrawWindow, this);
    Bind(wxEVT_PAINT, &KTModelerTextureMapperView::OnPaint, this);
    Bind(wxEVT_SIZE, &KTModelerTextureMapperView::OnSizeEvent, this);
    // wxGTK turns the second press of a quick pair into a double click: it is a press here too.
    Bind(wxEVT_LEFT_DOWN, &KTModelerTextureMapperView::OnButtonDown, this);
    Bind(wxEVT_LEFT_DCLICK, &KTModelerTextureMapperView::OnButtonDown, this);
    Bind(wxEVT_RIGHT_DOWN, &KTModelerTextureMapperView::OnButtonDown, this);
    Bind(wxEVT_RIGHT_DCLICK, &KTModelerTextureMapperView::OnButtonDown, this);
    Bind(wxEVT_LEFT_UP, &KTModelerTextureMapperView::OnButtonUp, this);
    Bind(wxEVT_RIGHT_UP, &KTModelerTextureMapperView::OnButtonUp, this);
    Bind(wxEVT_MOTION, &KTModelerTextureMapperView::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTModelerTextureMapperView::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &KTModelerTextureMapperView::OnKey, this);
    Bind(wxEVT_KEY_UP, &KTModelerTextureMapperView::OnKey, this);
}

// The callback is cut first, so the mapper cannot redraw a window that is going away; the context
// is destroyed while the window still exists.
KTModelerTextureMapperView::~KTModelerTextureMapperView() {
    m_mapper->SetRedrawCallback(nullptr, nullptr);
    m_mapper->GetContext().Destroy();
}

void KTModelerTextureMapperView::OnPaint(wxPaintEvent&) {
    // The paint DC is made even if drawing is then given up: without one, some platforms keep the
    // area invalid and go on sending paint events.
    wxPaintDC dc(this);
    KTGLRenderingContext& context = m_mapper->GetContext();
    if (!EnsureContext(context) || !context.MakeCurrent())
        return;
    m_mapper->Draw();
    context.SwapBuffers();
    context.Release();
}

void KTModelerTextureMapperView::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    m_mapper->Resize(size.x, size.y);
    Refresh(false);
}

void KTModelerTextureMapperView::OnButtonDown(wxMouseEvent& event) {
    const int button = event.GetButton() == wxMOUSE_BTN_LEFT ? KTEvent::kLeftButton : KTEvent::kRightButton;
    SetFocus();
    if (button == KTEvent::kLeftButton)
        m_view->ActivateMapperPane();
    m_buttons |= uint32_t(button);
    m_mapper->capture = 1;
    // A second button pressed during a drag finds the mouse already captured, and wxWidgets does
    // not allow the same window to capture it twice.
    if (!HasCapture())
        CaptureMouse();
    m_mapper->HandleEvent(modelerinput::FromMouse(KTEvent::kButtonDown, event, button));
}

void KTModelerTextureMapperView::EndPress(int button, const wxPoint& at) {
    KTEvent e(KTEvent::kButtonUp, at.x, at.y, button);
    modelerinput::AddKeyPoll(e);
    m_mapper->HandleEvent(e);
    if (HasCapture())
        ReleaseMouse();
    m_mapper->capture = 0;
    m_buttons &= ~uint32_t(button);
}

void KTModelerTextureMapperView::OnButtonUp(wxMouseEvent& event) {
    const int button = event.GetEventType() == wxEVT_LEFT_UP ? KTEvent::kLeftButton : KTEvent::kRightButton;
    m_mapper->HandleEvent(modelerinput::FromMouse(KTEvent::kButtonUp, event, button));
    if (HasCapture())
        ReleaseMouse();
    m_mapper->capture = 0;
    m_buttons &= ~uint32_t(button);
}

// With the capture gone, the button-up may never arrive, so EndPress makes one at the pointer's
// present place. A zero m_buttons means that no press is open.
void KTModelerTextureMapperView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_buttons != 0)
        EndPress((m_buttons & KTEvent::kLeftButton) ? KTEvent::kLeftButton : KTEvent::kRightButton,
                 ScreenToClient(wxGetMousePosition()));
}

void KTModelerTextureMapperView::OnMotion(wxMouseEvent& event) {
    SetCursor(*wxSTANDARD_CURSOR);
    KTEvent e = modelerinput::FromMouse(KTEvent::kPointerMove, event, 0);
    e.buttons = KTEvent::kLeftButton;
    m_mapper->HandleEvent(e);
}

void KTModelerTextureMapperView::OnKey(wxKeyEvent& event) {
    SetCursor(*wxSTANDARD_CURSOR);
    const bool down = event.GetEventType() == wxEVT_KEY_DOWN;
    m_mapper->HandleEvent(modelerinput::FromKey(down ? KTEvent::kKeyDown : KTEvent::kKeyUp, event));
}

void KTModelerTextureMapperView::Nudge(int arrowBit) {
    KTEvent e(KTEvent::kKeyDown, 0, 0, 0, arrowBit);
    modelerinput::AddKeyPoll(e);
    // Added after the poll, so the arrow bit is set even when no arrow key is physically down.
    e.modifiers |= arrowBit;
    m_mapper->HandleEvent(e);
}
