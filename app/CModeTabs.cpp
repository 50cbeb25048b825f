/*
 * Lays out, paints and hit-tests a row of text tabs. LayOutTabs fills each tab's rectangle, and
 * painting, clicks and the best size all read those stored rectangles instead of measuring again.
 * It measures with a client DC, so Create must come before AddTab and SetTabFont. The selection is
 * an index, -1 for none; changing it only requests a repaint, and OnPaint does the drawing.
 */
#include "app/CModeTabs.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

wxDEFINE_EVENT(EVT_MODE_TAB_CHANGED, wxCommandEvent);

namespace {

constexpr int kTabPadding = 14;
constexpr int kFirstTabX = 4;

} // namespace

bool CModeTabs::Create(wxWindow* parent, wxWindowID id) {
    if (!wxControl::Create(parent, id, wxDefaultPosition, wxSize(-1, kHeight),
                           wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style; OnPaint then has to fill the whole
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, kHeight));
    Bind(wxEVT_PAINT, &CModeTabs::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CModeTabs::OnLeftDown, this);
    return true;
}

// The result is the right edge of the last tab: widths 60 and 80 give 4 + 60 + 80 = 144. wxWidgets
// caches it, so code that changes the tabs must call InvalidateBestSize.
wxSize CModeTabs::DoGetBestSize() const {
    int width = kFirstTabX;
    for (const Tab& tab : m_tabs)
        width += tab.rect.width;
    return wxSize(width, kHeight);
}

void CModeTabs::AddTab(const wxString& text) {
    m_tabs.push_back({text, wxRect()});
    LayOutTabs();
    Refresh();
}

void CModeTabs::DeleteAllTabs() {
    m_tabs.clear();
    m_selection = -1;
    InvalidateBestSize();
    Refresh();
}

wxString CModeTabs::GetTabText(int index) const {
    return index >= 0 && index < GetTabCount() ? m_tabs[size_t(index)].text : wxString();
}

void CModeTabs::SetSelection(int index) {
    // -1 is a valid argument and clears the selection; an index out of range leaves the current
    // one in place.
    if (index < -1 || index >= GetTabCount() || index == m_selection)
        return;
    m_selection = index;
    Refresh();
}

void CModeTabs::SetTabFont(const wxFont& font) {
    m_tabFont = font;
    LayOutTabs();
    Refresh();
}

wxRect CModeTabs::GetTabRect(int index) const {
    return index >= 0 && index < GetTabCount() ? m_tabs[size_t(index)].rect : wxRect();
}

void CModeTabs::LayOutTabs() {
    wxClientDC dc(this);
    dc.SetFont(m_tabFont.IsOk() ? m_tabFont : GetFont());
    int x = kFirstTabX;
    for (Tab& tab : m_tabs) {
        // A text 40 pixels wide gives a tab of 68, so the first tab starts at 4 and the second at
        // 72.
        const int width = dc.GetTextExtent(tab.text).x + 2 * kTabPadding;
        tab.rect = wxRect(x, 2, width, kHeight - 2);
        x += width;
    }
    InvalidateBestSize();
}

void CModeTabs::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour text =
        wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.SetFont(m_tabFont.IsOk() ? m_tabFont : GetFont());
    dc.SetTextForeground(text);
    for (int i = 0; i < GetTabCount(); ++i) {
        const Tab& tab = m_tabs[size_t(i)];
        wxRect rect = tab.rect;
        const bool selected = i == m_selection;
        // An unselected tab starts two pixels lower: y 2 and height 22 become y 4 and height 20,
        // with the same bottom edge.
        if (!selected)
            rect.Deflate(0, 1), rect.y += 1;
        dc.SetBrush(wxBrush(selected ? window : face));
        dc.SetPen(wxPen(shadow));
        // The extra pixel of width puts the right border on the next tab's left border, so
        // neighbours share one line.
        dc.DrawRectangle(rect.x, rect.y, rect.width + 1, rect.height + (selected ? 1 : 0));
        // Drawing over the base line in the window colour, between the two side borders, makes the
        // selected tab look open at the bottom.
        if (selected) {
            dc.SetPen(wxPen(window));
            dc.DrawLine(rect.x + 1, size.y - 1, rect.GetRight() + 1, size.y - 1);
        }
        const wxSize extent = dc.GetTextExtent(tab.text);
        dc.DrawText(tab.text, rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
    }
}

void CModeTabs::OnLeftDown(wxMouseEvent& event) {
    if (!IsEnabled())
        return;
    for (int i = 0; i < GetTabCount(); ++i) {
        if (!m_tabs[size_t(i)].rect.Contains(event.GetPosition()))
            continue;
        if (i != m_selection) {
            // The selection is stored before the event goes out, so a handler that calls
            // GetSelection sees the new tab. Handlers run inside ProcessWindowEvent; the loop
            // doesn't touch the tabs afterwards, so a handler may rebuild them.
            m_selection = i;
            Refresh();
            wxCommandEvent changed(EVT_MODE_TAB_CHANGED, GetId());
            changed.SetEventObject(this);
            changed.SetInt(i);
            ProcessWindowEvent(changed);
        }
        return;
    }
}
