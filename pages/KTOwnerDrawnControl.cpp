#include "pages/KTOwnerDrawnControl.h"

#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"

#include <wx/dcclient.h>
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

void KTOwnerDrawnControl::BindPainting() {
    Bind(wxEVT_PAINT, &KTOwnerDrawnControl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

bool KTOwnerDrawnControl::CreateWindow(const wxString& caption, const wxRect& rect, wxWindow* parent,
                                       int id) {
    if (GetWindow() != nullptr || parent == nullptr)
        return false;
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
    if (window != nullptr && !window->HasCapture())
        window->CaptureMouse();
}

void KTOwnerDrawnControl::ReleaseCapture() {
    wxWindow* window = GetWindow();
    if (window != nullptr && window->HasCapture())
        window->ReleaseMouse();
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
    if (!m_tracking)
        return;
    m_tracking = false;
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

void KTOwnerDrawnControl::DefaultCaptureLost() {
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
    owner->GetEventHandler()->SafelyProcessEvent(event);
}

void KTOwnerDrawnControl::SendClicked() {
    SendButtonEvent(wxEVT_BUTTON);
}
