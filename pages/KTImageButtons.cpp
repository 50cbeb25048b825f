#include "pages/KTImageButtons.h"

#include "pages/KTControlDrawing.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/window.h>

bool IsCheckMode(int mode) {
    return (mode >= 2 && mode <= 6) || mode == 9;
}

namespace {

bool IsToggleMode(int mode) {
    return mode == 2 || mode == 3;
}

} // namespace

// ---- KTTransparentButton ----

KTTransparentButton::KTTransparentButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {
    m_textColour = COLORREFFromColour(SysColour(wxSYS_COLOUR_WINDOWTEXT));
    BindInput();
}

KTTransparentButton::~KTTransparentButton() {
    ReleaseCapture();
}

void KTTransparentButton::BindInput() {
    Bind(wxEVT_ENTER_WINDOW, &KTTransparentButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &KTTransparentButton::OnLeave, this);
    Bind(wxEVT_MOTION, &KTTransparentButton::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &KTTransparentButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &KTTransparentButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &KTTransparentButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTTransparentButton::OnCaptureLost, this);
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, [this](wxMouseCaptureChangedEvent& event) {
        if (event.GetCapturedWindow() != GetWindow()) {
            wxMouseCaptureLostEvent lost;
            OnCaptureLost(lost);
        }
    });
}

bool KTTransparentButton::Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent,
                                 int id, unsigned pngId, uint32_t highlight) {
    m_mode = int(style & 0xFF);
    m_check = 0;
    m_centredText = false;
    m_textColour = COLORREFFromColour(SysColour(wxSYS_COLOUR_WINDOWTEXT));
    if (!CreateWindow(caption, rect, parent, id))
        return false;
    BindInput();
    if (!KTLoadPngResource(pngId, "PNG", m_image))
        return false;
    m_tinted = m_image;
    m_tinted.Tint(false, false, true);
    const wxSize size(m_image.GetWidth(), m_image.GetHeight());
    KTBuildHighlightImage(highlight, m_hoverHighlight, 64, size);
    KTBuildHighlightImage(highlight, m_pressedHighlight, 208, size);
    return true;
}

bool KTTransparentButton::LoadPressedImage(unsigned pngId) {
    return KTLoadPngResource(pngId, "PNG", m_pressedImage);
}

void KTTransparentButton::SetMenu(const wxMenu* source) {
    m_menu.reset();
    if (source == nullptr || source->GetMenuItemCount() == 0)
        return;
    m_menu = std::make_unique<wxMenu>();
    for (const wxMenuItem* item : source->GetMenuItems()) {
        if (item->IsSeparator()) {
            m_menu->AppendSeparator();
            continue;
        }
        wxMenuItem* copy =
            m_menu->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
        if (item->IsCheckable())
            copy->Check(item->IsChecked());
        copy->Enable(item->IsEnabled());
    }
}

void KTTransparentButton::SetNotify(wxWindow* window, int mode) {
    m_notifyWindow = window;
    m_notifyMode = mode;
}

int KTTransparentButton::OnSetCheck(int state) {
    if (!IsCheckMode(m_mode))
        return 1;
    if (state != m_check) {
        m_check = state;
        if (state == 2)
            m_hover = false;
        Invalidate(true);
    }
    return 1;
}

void KTTransparentButton::SetBorder(bool border) {
    m_border = border;
    Invalidate(false);
}

void KTTransparentButton::SetCentredText(bool centred) {
    m_centredText = centred;
    Invalidate(false);
}

void KTTransparentButton::SetTextColour(uint32_t colour) {
    m_textColour = colour;
    Invalidate(false);
}

void KTTransparentButton::SetHover(bool hover) {
    if (hover == m_hover)
        return;
    m_hover = hover;
    Invalidate(false);
}

void KTTransparentButton::OnEnter(wxMouseEvent& event) {
    event.Skip();
    wxWindow* window = GetWindow();
    if (window != nullptr && window->IsEnabled() && m_check != 2)
        SetHover(true);
}

void KTTransparentButton::OnLeave(wxMouseEvent& event) {
    event.Skip();
    wxWindow* window = GetWindow();
    // A grab's own crossing events leave the pointer where it is.
    if (window != nullptr && !wxRect(window->GetClientSize()).Contains(event.GetPosition()))
        SetHover(false);
}

void KTTransparentButton::OnMotion(wxMouseEvent& event) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    const bool inside = wxRect(window->GetClientSize()).Contains(event.GetPosition());
    if (m_hover || !window->IsEnabled()) {
        if (!inside) {
            // Leaving ends the press as well.
            ReleaseCapture();
            DefaultCaptureLost();
            m_held = false;
            SetHover(false);
        }
    } else if (inside && m_check != 2) {
        SetHover(true);
    }
    m_pressed = m_hover && event.LeftIsDown();
    DefaultMotion(event.GetPosition());
}

void KTTransparentButton::SendNotifyWindow(int code) {
    wxWindow* window = m_notifyWindow.get();
    if (window == nullptr)
        return;
    wxCommandEvent notice(KT_EVT_NOTIFY, GetControlId());
    notice.SetInt(code);
    notice.SetEventObject(GetWindow());
    window->GetEventHandler()->SafelyProcessEvent(notice);
}

void KTTransparentButton::OnLeftDown(wxMouseEvent&) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    const bool notifyAll = m_notifyMode == 1 && m_notifyWindow.get() != nullptr;
    if (IsCheckMode(m_mode)) {
        if (IsToggleMode(m_mode)) {
            if (m_check == 0)
                m_check = 1;
            else if (m_check == 1)
                m_check = 0;
        } else {
            m_check = 1;
        }
        Capture();
        m_held = true;
        m_pressed = m_hover;
        if (notifyAll)
            SendNotifyWindow(KTN_CHECKTOGGLED);
        else
            Notify(KTN_CHECKTOGGLED);
        Invalidate(true);
        return;
    }
    if (notifyAll)
        SendNotifyWindow(KTN_CHECKTOGGLED);
    if (m_menu != nullptr) {
        ShowMenu();
        return;
    }
    m_held = true;
    m_pressed = m_hover;
    DefaultLeftDown();
}

void KTTransparentButton::ShowMenu() {
    wxWindow* window = GetWindow();
    wxWindow* parent = window != nullptr ? window->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    const wxRect rect = window->GetRect();
    parent->PopupMenu(m_menu.get(), wxPoint(rect.GetRight() + 1, rect.GetTop()));
}

void KTTransparentButton::OnLeftUp(wxMouseEvent&) {
    m_pressed = false;
    ReleaseCapture();
    if (!m_held)
        return;
    m_held = false;
    // The button's own press ends with the capture: the click is the one sent here.
    DefaultCaptureLost();
    if (m_hover) {
        m_hover = false;
        Invalidate(true);
    }
    SendClicked();
    Notify(KTN_CLICKDONE);
}

void KTTransparentButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    m_held = false;
    DefaultCaptureLost();
}

void KTTransparentButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    if (m_busy)
        return;
    m_busy = true;
    wxWindow* window = GetWindow();
    const wxString caption = window->GetLabel();
    unsigned state = itemState;
    if (IsCheckMode(m_mode)) {
        if (m_check == 1)
            state |= KT_ODS_SELECTED;
        if (m_check == 2) {
            state |= KT_ODS_DISABLED;
            m_hover = false;
        }
    }
    if (m_pressed)
        state |= KT_ODS_SELECTED;
    const bool hot = m_hover;
    const bool selected = (state & KT_ODS_SELECTED) != 0;
    const bool disabled = (state & KT_ODS_DISABLED) != 0;

    wxBitmap buffer(std::max(1, rect.width), std::max(1, rect.height), 24);
    wxMemoryDC memory(buffer);
    if (!memory.IsOk()) {
        m_busy = false;
        return;
    }
    memory.SetPen(*wxTRANSPARENT_PEN);
    memory.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    memory.DrawRectangle(rect);
    if (m_border)
        Draw3DButtonFrame(window, memory, true, true);
    memory.SelectObject(wxNullBitmap);

    wxImage image = buffer.ConvertToImage();
    const KTMemoryDIB* highlight = nullptr;
    if (hot && !disabled)
        highlight = &m_hoverHighlight;
    if (selected)
        highlight = &m_pressedHighlight;
    if (highlight != nullptr && highlight->IsValid())
        KTAlphaBlend(image, rect.x, rect.y, *highlight, disabled ? 0x60 : 0xFF);
    if (selected) {
        const KTMemoryDIB& shown = m_pressedImage.IsValid() ? m_pressedImage : m_tinted;
        KTAlphaBlend(image, rect.x + 2, rect.y + 2, shown, 0x10);
        KTAlphaBlend(image, rect.x, rect.y, shown, disabled ? 0x60 : 0xFF);
    } else if (!disabled) {
        const KTMemoryDIB& shown = hot ? m_tinted : m_image;
        KTAlphaBlend(image, rect.x + 2, rect.y + 2, shown, 0x30);
        KTAlphaBlend(image, rect.x - 1, rect.y - 1, shown, 0xFF);
    } else {
        KTAlphaBlend(image, rect.x - 1, rect.y - 1, m_image, 0x60);
        m_hover = false;
    }
    buffer = wxBitmap(image);
    memory.SelectObject(buffer);
    if (!caption.empty() && window->GetFont().IsOk()) {
        memory.SetFont(window->GetFont());
        const wxSize text = memory.GetTextExtent(caption);
        const int imageWidth = m_image.IsValid() ? m_image.GetWidth() : 0;
        int x = m_centredText ? (imageWidth - text.x) / 2 : imageWidth + 2;
        if (selected)
            x += 1;
        int y = (rect.height - text.y) / 2;
        if (!selected)
            y -= 1;
        memory.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        if (disabled) {
            memory.SetTextForeground(SysColour(wxSYS_COLOUR_BTNHIGHLIGHT));
            memory.DrawText(caption, x + 1, y + 1);
            memory.SetTextForeground(SysColour(wxSYS_COLOUR_GRAYTEXT));
        } else {
            memory.SetTextForeground(ColourFromCOLORREF(m_textColour));
        }
        memory.DrawText(caption, x, y);
    }
    memory.SelectObject(wxNullBitmap);
    dc.DrawBitmap(buffer, rect.x, rect.y, false);
    m_busy = false;
}
