/*
 * Shows an operation's caption, bar and detail text, and passes a Cancel click on through a flag
 * and an event. Values arrive either by the direct setters or by the Post methods, which store
 * them under a mutex and queue a thread event whose handler calls the same setters. Both text
 * setters end in LayOut, which resizes the window and moves the bar; OnPaint then places the texts
 * by matching offsets. Whether the Cancel button is shown selects between two sets of offsets.
 * Create must succeed before Cancel is bound, since the button is made there.
 */
#include "app/CProgressTextWindow.h"

#include "app/AppResources.h"
#include "platform/Event.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/event.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

CProgressTextWindow::CProgressTextWindow() = default;

CProgressTextWindow::~CProgressTextWindow() = default;

bool CProgressTextWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 long style) {
    if (!wxWindow::Create(parent, id, position, size, style & ~wxBORDER_MASK))
        return false;
    m_owner = parent;
    // The fallback font: the face of string 90 at the height of string 92 (0: the default size).
    long height = 0;
    LoadStringText(kFontHeightId).ToLong(&height);
    // The sign of the height is ignored, so -11 and 11 both ask for a font 11 pixels high; width 0
    // leaves the width to the font.
    wxFontInfo info = height != 0 ? wxFontInfo(wxSize(0, int(std::labs(height)))) : wxFontInfo();
    const wxString face = LoadStringText(kFontFaceId);
    if (!face.empty())
        info.FaceName(face);
    m_font = wxFont(info);
    m_caption.clear();

    // The window paints over what lies beneath it and never erases.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_PAINT, &CProgressTextWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CProgressTextWindow::OnSize, this);
    Bind(wxEVT_BUTTON, &CProgressTextWindow::OnCancel, this, kCancelId);
    Bind(wxEVT_THREAD, &CProgressTextWindow::OnThreadMessage, this);

    // The client area may still have no height here, so the children start at least one pixel
    // high; OnSize gives them their later heights.
    const int clientHeight = std::max(GetClientSize().GetHeight(), 1);
    m_bar = new wxGauge(this, kBarId, 100, wxPoint(0, 0), wxSize(kBarWidth, clientHeight));
    m_cancelButton = new wxButton(this, kCancelId, LoadStringText(kCancelTextId), wxPoint(0, 0),
                                  wxSize(kButtonWidth, clientHeight));
    m_cancelButton->Hide();
    if (parent != nullptr)
        m_cancelButton->SetFont(parent->GetFont());
    return true;
}

// The parent's font is looked up on each call, so a change to it takes effect at the next layout
// or paint.
wxFont CProgressTextWindow::GetTextFont() const {
    wxWindow* parent = GetParent();
    if (parent != nullptr && parent->GetFont().IsOk())
        return parent->GetFont();
    return m_font;
}

void CProgressTextWindow::SetRange(int low, int high) {
    // The bar counts from 0: positions are taken from low.
    m_low = low;
    // An empty or reversed range becomes 1, which keeps the gauge's maximum positive.
    if (m_bar != nullptr)
        m_bar->SetRange(std::max(high - low, 1));
}

// After SetRange(50, 250) the gauge runs from 0 to 200: position 120 shows as 70, and 300 is held
// at 200.
void CProgressTextWindow::SetPosition(int position) {
    if (m_bar != nullptr)
        m_bar->SetValue(std::clamp(position - m_low, 0, m_bar->GetRange()));
}

void CProgressTextWindow::SetCaption(const char* text) {
    m_caption = text != nullptr ? wxString::FromUTF8(text) : wxString();
    LayOut();
}

void CProgressTextWindow::SetDetailText(const char* text) {
    m_detailText = text != nullptr ? wxString::FromUTF8(text) : wxString();
    LayOut();
}

void CProgressTextWindow::ShowBar() {
    if (m_bar == nullptr)
        return;
    m_bar->Show();
    RefreshRect(m_bar->GetRect());
    // Update paints at once, so the change shows even if the caller keeps the interface thread
    // busy.
    Update();
}

void CProgressTextWindow::HideBar() {
    if (m_bar == nullptr)
        return;
    m_bar->Hide();
    RefreshRect(m_bar->GetRect());
    Update();
    // OnPaint draws texts but no background, so the parent is repainted as well to clear the place
    // the bar covered.
    if (wxWindow* parent = GetParent()) {
        parent->Refresh();
        parent->Update();
    }
}

// Either pointer may be null. Both are borrowed and must stay valid until ClearCancelTarget or
// another binding replaces them. They are cleared before the button appears, so a cancel left from
// an earlier operation doesn't stop the new one.
void CProgressTextWindow::SetCancelTarget(int* flag, platform::Event* event) {
    m_cancelFlag = flag;
    m_cancelEvent = event;
    if (flag != nullptr)
        *flag = 0;
    if (event != nullptr)
        event->Reset();
    m_cancelButton->Show();
    // No default-button look: Enter does not cancel.
    if (wxWindow* top = wxGetTopLevelParent(this))
        if (auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
            frame != nullptr && frame->GetDefaultItem() == m_cancelButton)
            frame->SetDefaultItem(nullptr);
    SetFocus();
    RefreshRect(m_cancelButton->GetRect());
    Update();
}

void CProgressTextWindow::ClearCancelTarget() {
    m_cancelFlag = nullptr;
    m_cancelEvent = nullptr;
    m_cancelButton->Hide();
    RefreshRect(m_cancelButton->GetRect());
    Update();
}

void CProgressTextWindow::OnCancel(wxCommandEvent&) {
    if (m_cancelFlag != nullptr)
        *m_cancelFlag = 1;
    if (m_cancelEvent != nullptr)
        m_cancelEvent->Set();
}

void CProgressTextWindow::PostCaption(const char* text) {
    Post(0, text, 0);
}

void CProgressTextWindow::PostDetailText(const char* text) {
    Post(1, text, 0);
}

void CProgressTextWindow::PostPosition(int position) {
    Post(2, nullptr, position);
}

// Kinds 0 and 1 are the texts, kind 2 is the position. The text is converted into a string of its
// own, so the caller may release its buffer on return. The window must still exist while other
// threads post to it.
void CProgressTextWindow::Post(int kind, const char* text, int position) {
    static constexpr int kIds[3] = {kSetCaption, kSetDetailText, kSetPosition};
    std::lock_guard<std::mutex> guard(m_posted->lock);
    if (kind < 2)
        m_posted->text[kind] = text != nullptr ? wxString::FromUTF8(text) : wxString();
    else
        m_posted->position = position;
    // An event already on its way will pick up the value just stored. Positions 10, 20 and 30
    // posted before the handler runs cause one event, which shows 30.
    if (m_posted->queued[kind])
        return;
    m_posted->queued[kind] = true;
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kIds[kind]));
}

void CProgressTextWindow::UpdateOwner() {
    wxWindow* owner = m_owner != nullptr ? m_owner : GetParent();
    if (owner != nullptr)
        owner->Update();
}

void CProgressTextWindow::OnThreadMessage(wxThreadEvent& event) {
    // The latest value posted of the kind, taken under the lock; a later post queues anew.
    int position = 0;
    // The lock is released when this returns, before the setter runs, so a slow repaint doesn't
    // hold up posting threads.
    const auto take = [this, &position](int kind) {
        std::lock_guard<std::mutex> guard(m_posted->lock);
        m_posted->queued[kind] = false;
        position = m_posted->position;
        return kind < 2 ? m_posted->text[kind] : wxString();
    };
    switch (event.GetId()) {
    case kSetCaption:
        // The temporary string and its UTF-8 buffer live until the end of the full statement, so
        // the pointer stays valid throughout SetCaption.
        SetCaption(take(0).utf8_str().data());
        UpdateOwner();
        break;
    case kSetDetailText:
        SetDetailText(take(1).utf8_str().data());
        UpdateOwner();
        break;
    case kSetPosition:
        // The position comes back through the captured variable; the returned string is empty for
        // this kind.
        take(2);
        SetPosition(position);
        break;
    default:
        event.Skip();
        break;
    }
}

void CProgressTextWindow::OnSize(wxSizeEvent& event) {
    const int cy = GetClientSize().GetHeight();
    // The handler is bound before the children exist, hence the null checks. Only the vertical
    // placement changes here, as LayOut sets the bar's x. A height of 22 puts the 14-pixel bar at
    // y 5; a height of 10 makes it fill the window.
    if (m_bar != nullptr) {
        const int x = m_bar->GetPosition().x;
        if (cy >= kBarHeight)
            m_bar->SetSize(x, (cy - kBarHeight) / 2 + 1, kBarWidth, kBarHeight);
        else
            m_bar->SetSize(x, 0, kBarWidth, cy);
    }
    if (m_cancelButton != nullptr)
        m_cancelButton->SetSize(0, 0, kButtonWidth, cy);
    event.Skip();
}

void CProgressTextWindow::LayOut() {
    wxClientDC dc(this);
    dc.SetFont(GetTextFont());
    const int captionWidth = m_caption.empty() ? 0 : dc.GetTextExtent(m_caption).GetWidth();
    const int detailWidth = m_detailText.empty() ? 0 : dc.GetTextExtent(m_detailText).GetWidth();
    const bool withButton = m_cancelButton != nullptr && m_cancelButton->IsShown();
    const wxRect rect = GetRect();
    // The constants must match the offsets in OnPaint. Without the button, a caption of 60 and a
    // detail text of 40 give a width of 314: the bar spans 68 to 268, and the detail text runs
    // from 272 to 312. With the button the width is 419 and the bar starts at 173.
    SetSize(rect.x, rect.y, captionWidth + detailWidth + (withButton ? 319 : 214), rect.height);
    if (m_bar != nullptr) {
        const wxPoint at = m_bar->GetPosition();
        m_bar->Move(withButton ? captionWidth + 105 + 8 : captionWidth + 8, at.y);
    }
    if (wxWindow* parent = GetParent()) {
        parent->Refresh();
        parent->Update();
    }
    const wxSize client = GetClientSize();
    const int left = withButton ? kButtonWidth : 0;
    // The button's strip is left out because the button paints itself.
    RefreshRect(wxRect(left, 0, std::max(client.GetWidth() - left, 0), client.GetHeight()));
    Update();
}

wxColour CProgressTextWindow::TextColour() const {
    // The information text colour, unless the theme makes it unreadable on the bar's background (dark
    // tooltips give light text): then the button text colour.
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
    const wxColour back = GetParent() != nullptr ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    auto luminance = [](const wxColour& c) { return 0.299 * c.Red() + 0.587 * c.Green() + 0.114 * c.Blue(); };
    // The weights add up to 1, so luminance runs from 0 to 255. Text at 255 on a background of 240
    // differs by only 15 and is replaced; text at 0 is kept.
    if (std::abs(luminance(text) - luminance(back)) >= 96.0)
        return text;
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
}

void CProgressTextWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetTextFont());
    dc.SetTextForeground(TextColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const bool withButton = m_cancelButton != nullptr && m_cancelButton->IsShown();
    const int height = GetClientSize().GetHeight();
    if (!m_caption.empty()) {
        const int textHeight = dc.GetTextExtent(m_caption).GetHeight();
        dc.DrawText(m_caption, withButton ? 107 : 4, (height - textHeight) / 2 + 1);
    }
    if (!m_detailText.empty() && m_bar != nullptr) {
        const int textHeight = dc.GetTextExtent(m_detailText).GetHeight();
        const wxRect bar = m_bar->GetRect();
        // With the bar hidden, the detail text moves to the bar's left edge, since a hidden bar
        // keeps its rectangle.
        const int x = m_bar->IsShown() ? bar.GetRight() + 1 + 4 : bar.GetLeft();
        dc.DrawText(m_detailText, x, (height - textHeight) / 2 + 1);
    }
}
