/*
 * Shows a font's characters as a scrollable grid and reports the picked one to the owner as a
 * notification. The size of the grid fixes rows, columns and cell size, and from these SetFont
 * derives the display font, the character range and the scroll range, so a resize runs SetFont
 * again. Scrolling changes only the first code shown, which painting and hit testing both start
 * from. A pick sends the code and then a close notification; Escape and loss of focus send only
 * the close.
 */
#include "pages/CCharacterSelectionWindow.h"

#include "geometry/CFontData.h"
#include "pages/KTControls.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

// The least height of a cell once the grid is that tall; rows then stretch to share the remaining
// pixels.
constexpr int kRowHeight = 40;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 255;

} // namespace

// Returns an invalid font for null, which callers detect with IsOk. The zero width leaves the
// character width to the font mapper, and a stored weight of 0 or less becomes 400, the normal
// weight.
wxFont KTFontOfHeight(const CFontData* font, int pixelHeight) {
    if (font == nullptr)
        return wxFont();
    const platform::LogFontRecord& logFont = font->GetLogFont();
    wxFont made(wxFontInfo(wxSize(0, std::max(1, pixelHeight)))
                    .FaceName(wxString::FromUTF8(logFont.GetFaceName()))
                    .Italic(logFont.italic != 0));
    if (made.IsOk())
        made.SetNumericWeight(logFont.weight > 0 ? int(logFont.weight) : 400);
    return made;
}

CCharacterSelectionWindow::CCharacterSelectionWindow() = default;

CCharacterSelectionWindow::~CCharacterSelectionWindow() = default;

bool CCharacterSelectionWindow::Create(long, const wxRect& screenRect, wxWindow* owner, int id) {
    m_id = id;
    m_owner = owner;
    wxWindow* frame = owner != nullptr ? wxGetTopLevelParent(owner) : nullptr;
    if (!wxFrame::Create(frame, wxID_ANY, wxString(), screenRect.GetPosition(), screenRect.GetSize(),
                         wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxBORDER_SIMPLE))
        return false;
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_grid = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE);
    // wxAutoBufferedPaintDC requires this style; it also stops a separate background erase that
    // would flicker.
    m_grid->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_grid->Bind(wxEVT_SIZE, &CCharacterSelectionWindow::OnGridSize, this);
    m_grid->Bind(wxEVT_PAINT, &CCharacterSelectionWindow::OnPaint, this);
    m_grid->Bind(wxEVT_CHAR, &CCharacterSelectionWindow::OnKey, this);
    m_grid->Bind(wxEVT_KILL_FOCUS, &CCharacterSelectionWindow::OnKillFocus, this);
    m_grid->Bind(wxEVT_LEFT_UP, &CCharacterSelectionWindow::OnLeftUp, this);
    m_scrollBar->Bind(wxEVT_SCROLL_LINEUP, &CCharacterSelectionWindow::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_LINEDOWN, &CCharacterSelectionWindow::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEUP, &CCharacterSelectionWindow::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, &CCharacterSelectionWindow::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, &CCharacterSelectionWindow::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_CHANGED, &CCharacterSelectionWindow::OnScroll, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { PlaceChildren(); });
    PlaceChildren();
    Show();
    Raise();
    // The grid needs the focus for Escape to reach OnKey and for a later loss of focus to close
    // the window.
    m_grid->SetFocus();
    return true;
}

void CCharacterSelectionWindow::PlaceChildren() {
    if (m_grid == nullptr)
        return;
    const wxSize client = GetClientSize();
    // The bar takes at most half the width, so a very narrow window still leaves room for the
    // grid.
    const int bar = std::min(client.x / 2, m_scrollBar->GetBestSize().x);
    m_grid->SetSize(0, 0, client.x - bar, client.y);
    m_scrollBar->SetSize(client.x - bar, 0, bar, client.y);
}

void CCharacterSelectionWindow::OnGridSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize client = m_grid->GetClientSize();
    // At least one row and one column, whatever the size.
    m_rows = std::max(1, client.y / kRowHeight);
    // Height comes first and the columns follow from it, which keeps cells roughly square. A grid
    // of 200 by 250 gives 250 / 40 = 6 rows of 41 pixels, then 200 / 41 = 4 columns of 50 pixels,
    // 24 cells a page.
    m_cellHeight = std::max(1, client.y / m_rows);
    m_columns = std::max(1, client.x / m_cellHeight);
    m_cellWidth = std::max(1, client.x / m_columns);
    m_cellsPerPage = m_rows * m_columns;
    m_scrollMin = 0;
    m_firstShown = 0;
    // The font height and the row count depend on the new cells. This also scrolls back to the top
    // and drops the selection.
    SetFont(m_font);
}

// May run before the grid exists; the font is kept and applied again when the grid gets its size.
// With null the display font stays invalid, so OnPaint draws only the background and clicks are
// ignored.
void CCharacterSelectionWindow::SetFont(const CFontData* font) {
    m_font = font;
    m_displayFont = wxFont();
    m_fontHeight = 0;
    if (font == nullptr) {
        if (m_grid != nullptr)
            m_grid->Refresh();
        return;
    }
    // Four pixels less than the cell leave a small margin above and below the text.
    m_displayFont = KTFontOfHeight(font, m_cellHeight - 4);
    if (m_grid != nullptr && m_displayFont.IsOk()) {
        wxClientDC dc(m_grid);
        dc.SetFont(m_displayFont);
        m_fontHeight = dc.GetCharHeight();
    }
    // The range the face maps within 32 ... 255; a face that cannot be read keeps its stored range.
    m_firstChar = font->GetTextMetrics().metrics.firstChar;
    m_lastChar = font->GetTextMetrics().metrics.lastChar;
    if (std::shared_ptr<platform::FontFace> face = font->OpenFace()) {
        // Starts with an empty range, 256 to 31, so a face mapping none of these codes fails the
        // test below and the stored range stays. Unmapped codes between the first and last mapped
        // one keep their cells.
        int first = kLastCode + 1, last = kFirstCode - 1;
        for (int code = kFirstCode; code <= kLastCode; ++code)
            if (face->MapsCodePoint(char32_t(code))) {
                first = std::min(first, code);
                last = code;
            }
        if (first <= last) {
            m_firstChar = first;
            m_lastChar = last;
        }
    }
    m_characterCount = std::max(0, m_lastChar - m_firstChar + 1);
    const int columns = std::max(1, m_columns);
    // Rounds up so that a partly filled last row counts: 10 characters in 4 columns need 3 rows.
    m_totalRows = (m_characterCount + columns - 1) / columns;
    m_firstShown = m_firstChar;
    m_scrollMin = 0;
    m_scrollMax = m_totalRows - 1;
    m_scrollPos = 0;
    UpdateScrollBar();
    // One below the first code matches no cell, so nothing starts out highlighted.
    m_selected = m_firstChar - 1;
    if (m_grid != nullptr)
        m_grid->Refresh();
}

void CCharacterSelectionWindow::UpdateScrollBar() {
    if (m_scrollBar != nullptr)
        m_scrollBar->SetScrollbar(m_scrollPos, m_rows, std::max(m_scrollMax - m_scrollMin + 1, 1), m_rows);
}

bool CCharacterSelectionWindow::Scroll(ScrollRequest request, int trackPosition) {
    // The last position that still fills the page: with 56 rows and 6 visible, scrollMax is 55 and
    // this is 50. When all rows fit it is 0 or less, and the down requests do nothing.
    const int last = m_scrollMax - m_rows + 1;
    int position = m_scrollPos;
    switch (request) {
    case kLineUp:
        if (position > m_scrollMin)
            --position;
        break;
    case kLineDown:
        if (position < last)
            ++position;
        break;
    case kPageUp:
        if (position > m_scrollMin)
            position = std::max(m_scrollMin, position - m_rows);
        break;
    case kPageDown:
        if (position < last)
            position = std::min(last, position + m_rows);
        break;
    case kThumbTrack:
        position = trackPosition;
        break;
    case kOther:
        break;
    }
    if (position == m_scrollPos)
        return false;
    m_scrollPos = position;
    // Scrolling moves by whole rows: position 2 with 4 columns and first code 32 starts the grid
    // at code 40.
    m_firstShown = m_columns * m_scrollPos + m_firstChar;
    if (m_grid != nullptr)
        m_grid->Refresh();
    if (m_scrollBar != nullptr)
        m_scrollBar->SetThumbPosition(m_scrollPos);
    return true;
}

void CCharacterSelectionWindow::OnScroll(wxScrollEvent& event) {
    const wxEventType type = event.GetEventType();
    // The final changed event stays kOther, which moves nothing and only sets the thumb back to
    // m_scrollPos.
    ScrollRequest request = kOther;
    if (type == wxEVT_SCROLL_LINEUP)
        request = kLineUp;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        request = kLineDown;
    else if (type == wxEVT_SCROLL_PAGEUP)
        request = kPageUp;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        request = kPageDown;
    else if (type == wxEVT_SCROLL_THUMBTRACK)
        request = kThumbTrack;
    // The bar may have moved itself already: it shows the window's position again.
    if (!Scroll(request, event.GetPosition()) && m_scrollBar != nullptr)
        m_scrollBar->SetThumbPosition(m_scrollPos);
}

// Inverse of the layout in OnPaint. With cells of 50 by 41, 4 columns and first code 32, the point
// (120, 90) is row 2, column 2, so 2 * 4 + 2 + 32 = 42. The result may lie past the last
// character; ReleaseAt checks that.
int CCharacterSelectionWindow::CodeAt(const wxPoint& point) const {
    return (point.y / std::max(1, m_cellHeight)) * m_columns + point.x / std::max(1, m_cellWidth) + m_firstShown;
}

void CCharacterSelectionWindow::ReleaseAt(const wxPoint& point) {
    if (point.x < 0 || point.y < 0)
        return;
    const int code = CodeAt(point);
    if (m_font == nullptr || code < m_firstChar || code > m_lastChar)
        return;
    m_selected = code;
    m_grid->Refresh();
    // Paints the highlight now, before the owner handles the notifications below. The selection
    // must go out before the close, after which the owner may be done with the window.
    m_grid->Update();
    SendToOwner(kSelectedCode);
    SendToOwner(KTN_CHARSELCLOSE);
}

void CCharacterSelectionWindow::SendToOwner(int code) {
    if (code == KTN_CHARSELCLOSE) {
        // Closing can be asked for twice, for example by a pick and then by the loss of focus; the
        // latch lets only the first request through.
        if (m_closing)
            return;
        m_closing = true;
    }
    wxWindow* owner = m_owner.get();
    if (owner == nullptr)
        return;
    wxCommandEvent event(KT_EVT_NOTIFY, m_id);
    event.SetInt(code);
    event.SetEventObject(this);
    // Runs the owner's handler before returning, so the latch above must already be set if that
    // handler takes the focus away.
    owner->GetEventHandler()->ProcessEvent(event);
}

void CCharacterSelectionWindow::OnLeftUp(wxMouseEvent& event) {
    ReleaseAt(event.GetPosition());
}

void CCharacterSelectionWindow::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        SendToOwner(KTN_CHARSELCLOSE);
}

void CCharacterSelectionWindow::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // The scroll bar belongs to the window: focus moving there closes nothing.
    if (event.GetWindow() != nullptr && event.GetWindow() == m_scrollBar)
        return;
    SendToOwner(KTN_CHARSELCLOSE);
}

void CCharacterSelectionWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_grid);
    if (!m_displayFont.IsOk()) {
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        return;
    }
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(m_displayFont);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int textY = (m_cellHeight - m_fontHeight) / 2;
    int code = m_firstShown;
    // Draws all cells of the page, but the code stops advancing one past the last character, so
    // the remaining cells stay empty boxes.
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            dc.SetBrush(code == m_selected ? *wxLIGHT_GREY_BRUSH : *wxWHITE_BRUSH);
            // The cell's outline runs from its corner to the next cell's corner, shared with its neighbours.
            const wxRect cell(c * m_cellWidth, r * m_cellHeight, m_cellWidth + 1, m_cellHeight + 1);
            dc.DrawRectangle(cell);
            if (code <= m_lastChar) {
                const wxString text(wxUniChar(unsigned(code)), 1);
                const int width = dc.GetTextExtent(text).x;
                // Keeps wide glyphs off the outline and out of the neighbouring cells.
                wxDCClipper clip(dc, wxRect(cell.x + 1, cell.y + 1, m_cellWidth - 1, m_cellHeight - 1));
                // Centres the glyph by its own width: 12 pixels in a cell of 50 start at 25 - 6 =
                // 19.
                dc.DrawText(text, cell.x + m_cellWidth / 2 - width / 2, cell.y + textY);
                ++code;
            }
        }
    }
}
