/*
 * Fits a small pop-up to one text, paints it and places it on the screen. The text can be measured
 * once Create has succeeded; SetText then resizes the window, and every Show function ends in
 * ShowAt, which takes screen coordinates. The centred ones use the current window size, so set the
 * text before calling them.
 */
#include "pages/CInformationTextWindow.h"

#include "pages/KTControlDrawing.h"

#include <wx/dcclient.h>

bool CInformationTextWindow::Create(long style, const wxRect& rect, wxWindow* parent) {
    if (!wxPopupWindow::Create(parent, style | wxBORDER_SIMPLE))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(rect);
    Bind(wxEVT_PAINT, &CInformationTextWindow::OnPaint, this);
    m_owner = parent;
    // Runs once the window exists, so it also replaces the size from rect; a text stored earlier
    // becomes "Empty".
    SetText(wxString());
    return true;
}

void CInformationTextWindow::SetText(const wxString& text) {
    m_text = text.empty() ? wxString("Empty") : text;
    if (GetHandle() == nullptr)
        return;
    wxClientDC dc(this);
    dc.SetFont(KTGetLightFont());
    const wxSize size = dc.GetTextExtent(m_text);
    // A 50 by 13 text gives a 56 by 19 window, border included.
    SetSize(size.x + 6, size.y + 6);
    Refresh();
    Update();
}

// The weak reference turns null when the owner is destroyed; the parent then takes its place.
wxWindow* CInformationTextWindow::OwnerOrParent() const {
    return m_owner.get() != nullptr ? m_owner.get() : GetParent();
}

void CInformationTextWindow::ShowAt(int x, int y) {
    Move(x, y);
    Show();
    Raise();
}

void CInformationTextWindow::ShowAtParentPoint(int x, int y) {
    wxPoint at(x, y);
    if (GetParent() != nullptr)
        at = GetParent()->ClientToScreen(at);
    ShowAt(at.x, at.y);
}

void CInformationTextWindow::ShowAtOwnerPoint(int x, int y) {
    wxPoint at(x, y);
    if (wxWindow* owner = OwnerOrParent())
        at = owner->ClientToScreen(at);
    ShowAt(at.x, at.y);
}

void CInformationTextWindow::ShowCentredAbove(int x, int y) {
    ShowAtOwnerPoint(x - GetSize().x / 2, y);
}

void CInformationTextWindow::ShowCentredOn(int x, int y) {
    ShowAtOwnerPoint(x - GetSize().x / 2, y - GetSize().y / 2);
}

void CInformationTextWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_INFOBK)));
    dc.DrawRectangle(wxRect(GetClientSize()));
    dc.SetFont(KTGetLightFont());
    dc.SetTextForeground(SysColour(wxSYS_COLOUR_INFOTEXT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(m_text, 2, 2);
}
