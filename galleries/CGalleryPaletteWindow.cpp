/*
 * Lays out a grid of child-window cells beside a vertical scroll bar and paints either the labels
 * under the cells or the text of an empty palette. Cells come from EnsureCells and the number in
 * use from SetItemCount; neither places anything, so LayoutCells has to follow them. Scrolling
 * moves the cell windows themselves, so m_scrollPosition must stay in step with their positions,
 * while hit tests and label painting simply read the cells' current rectangles. Fewer cells than
 * items may exist, so loops over used cells stop at the smaller of the two counts.
 */
#include "galleries/CGalleryPaletteWindow.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "pages/KTControlDrawing.h"

namespace {
constexpr int kPaletteMenuId = 1014;

// Falls back to the window's own font when the light interface font could not be made.
wxFont PaletteFont(const wxWindow* window) {
    const wxFont& light = LightInterfaceFont();
    return light.IsOk() ? light : window->GetFont();
}
} // namespace

CGalleryPaletteWindow::CGalleryPaletteWindow(int rowPitch) : m_rowPitch(rowPitch) {}

CGalleryPaletteWindow::~CGalleryPaletteWindow() = default;

bool CGalleryPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                   int id) {
    if (!CAppDropWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), style,
                                new wxCustomDataObject(m_dragFormat)))
        return false;
    // A null name leaves the window's default name in place.
    if (windowName != nullptr)
        SetName(windowName);
    SetBackgroundColour(SysColour(wxSYS_COLOUR_BTNFACE));
    m_scrollBar = new wxScrollBar(this, kScrollBarId, wxPoint(0, 0), wxDefaultSize, wxSB_VERTICAL);
    m_scrollBar->Raise();
    Bind(wxEVT_SIZE, &CGalleryPaletteWindow::OnSize, this);
    Bind(wxEVT_PAINT, &CGalleryPaletteWindow::OnPaint, this);
    Bind(wxEVT_RIGHT_DOWN, &CGalleryPaletteWindow::OnRightDown, this);
    // The handler does not call Skip, so a wheel event that reaches the palette ends here.
    Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent&) {});
    for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                             wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                             wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        m_scrollBar->Bind(type, &CGalleryPaletteWindow::OnScroll, this);
    // The handlers were bound after the window got its size, so the first layout is run by hand;
    // without it the scroll bar would stay at (0, 0) until the next resize.
    wxSizeEvent size(GetSize());
    OnSize(size);
    return true;
}

// The member is set before the cells are visited because CopyDragFormat is handed only the cell
// and has to take the format from the palette.
void CGalleryPaletteWindow::SetDragFormat(const wxDataFormat& format) {
    m_dragFormat = format;
    if (CAppDropTarget* target = GetAppDropTarget())
        target->SetDataObject(new wxCustomDataObject(format));
    for (wxWindow* cell : m_cells)
        CopyDragFormat(cell);
}

wxWindow* CGalleryPaletteWindow::GetCell(int index) const {
    return index >= 0 && index < int(m_cells.size()) ? m_cells[size_t(index)] : nullptr;
}

// Only adds cells, never removes any. It stops at the first cell that cannot be made, so that the
// position in m_cells always equals the index given to MakeCell; skipping a failed one would shift
// all later cells.
void CGalleryPaletteWindow::EnsureCells(int count) {
    if (int(m_cells.size()) >= count)
        return;
    wxBusyCursor wait;
    for (int i = int(m_cells.size()); i < count; ++i)
        if (wxWindow* cell = MakeCell(i))
            m_cells.push_back(cell);
        else
            break;
}

void CGalleryPaletteWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_scrollBar == nullptr)
        return;
    const wxSize client = GetClientSize();
    const int width = m_scrollBar->GetSize().x;
    m_scrollBar->SetSize(client.x - width, 0, width, client.y);
    // A resize may change the number of columns, so the grid is laid out afresh, which also
    // returns it to the top.
    LayoutCells();
}

// Places cells row by row from unscrolled coordinates. With a row pitch of 70 the first row starts
// at 3, so y begins at -67 and the first cell brings it to 3. Seven cells in three columns give 3
// rows and a content height of 70 * 3 + 3 = 213.
void CGalleryPaletteWindow::LayoutCells() {
    const wxSize client = GetClientSize();
    const int scrollWidth = m_scrollBar != nullptr ? m_scrollBar->GetSize().x : 0;
    m_columns = (client.x - scrollWidth) / kColumnPitch;
    m_rows = 0;
    const int used = std::min(m_itemCount, int(m_cells.size()));
    // Too narrow a client area gives no column; the test also keeps the modulo below from dividing
    // by zero.
    if (m_columns > 0) {
        int x = 0;
        int y = GetFirstRow() - m_rowPitch;
        for (int i = 0; i < used; ++i) {
            if (i % m_columns == 0) {
                ++m_rows;
                x = (kColumnPitch - kCellSize) / 2;
                y += m_rowPitch;
            } else {
                x += kColumnPitch;
            }
            wxWindow* cell = m_cells[size_t(i)];
            cell->Move(x, y);
            cell->Show();
            cell->Refresh();
        }
    }
    // The item count may be negative or zero; then every cell is hidden.
    for (size_t i = size_t(std::max(m_itemCount, 0)); i < m_cells.size(); ++i)
        m_cells[i]->Hide();
    m_contentHeight = std::max(0, m_rowPitch * m_rows + GetFirstRow());
    // The cells now stand at their unscrolled places, so the position must return to 0 before the
    // scroll bar is updated.
    m_scrollPosition = 0;
    UpdateScrollBar();
    Refresh();
}

void CGalleryPaletteWindow::UpdateScrollBar() {
    if (m_scrollBar == nullptr)
        return;
    const int height = GetClientSize().y;
    // Content that fits gets a thumb filling the whole range and a disabled bar.
    if (height >= m_contentHeight) {
        m_scrollBar->SetScrollbar(0, 1, 1, 1);
        m_scrollBar->Disable();
        return;
    }
    m_scrollBar->Enable();
    // Positions 0 to content height - client height + 1.
    m_scrollBar->SetScrollbar(m_scrollPosition, height, m_contentHeight + 1, height);
}

// Works out the new position, then shifts the used cells by the difference. With content 213 and
// client height 200 the largest position is 14, so a line down from 0 is cut from 70 to 14 and the
// cells move by -14. Codes without a case, kTop and kBottom among them, leave the position alone.
void CGalleryPaletteWindow::OnVScroll(int code, int thumb) {
    const int height = GetClientSize().y;
    const int max = m_contentHeight - height + 1;
    int position = m_scrollPosition;
    switch (code) {
    case kLineUp:
        if (position > 0)
            position = std::max(0, position - m_rowPitch);
        break;
    case kLineDown:
        if (position < max)
            position = std::min(max, position + m_rowPitch);
        break;
    case kPageUp:
        if (position > 0)
            position = std::max(0, position - height);
        break;
    case kPageDown:
        if (position < max)
            position = std::min(max, position + height);
        break;
    case kThumbTrack:
        position = thumb;
        break;
    default:
        break;
    }
    // Nothing moves, but the thumb may have been moved by the user, so an enabled bar is set back
    // to the stored position.
    if (position == m_scrollPosition) {
        if (m_scrollBar != nullptr && m_scrollBar->IsEnabled())
            m_scrollBar->SetThumbPosition(m_scrollPosition);
        return;
    }
    const int delta = m_scrollPosition - position;
    m_scrollPosition = position;
    if (m_scrollBar != nullptr)
        m_scrollBar->SetThumbPosition(position);
    const int used = std::min(m_itemCount, int(m_cells.size()));
    for (int i = 0; i < used; ++i) {
        const wxPoint at = m_cells[size_t(i)]->GetPosition();
        m_cells[size_t(i)]->Move(at.x, at.y + delta);
    }
    // Labels are painted on the palette, not by the cells, so they have to be redrawn at the new
    // cell positions.
    Refresh();
}

// Translates the event type to a code. Thumb release, top and bottom stay kThumbPosition, which
// OnVScroll answers by putting the thumb back to the current position; dragging has already
// scrolled through the track events.
void CGalleryPaletteWindow::OnScroll(wxScrollEvent& event) {
    const wxEventType type = event.GetEventType();
    int code = kThumbPosition;
    if (type == wxEVT_SCROLL_LINEUP)
        code = kLineUp;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        code = kLineDown;
    else if (type == wxEVT_SCROLL_PAGEUP)
        code = kPageUp;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        code = kPageDown;
    else if (type == wxEVT_SCROLL_THUMBTRACK)
        code = kThumbTrack;
    OnVScroll(code, event.GetPosition());
}

// Surplus cells are left out because hidden windows keep their last rectangles and could still
// contain the point.
int CGalleryPaletteWindow::HitTestCell(const wxPoint& point) const {
    const int used = std::min(m_itemCount, int(m_cells.size()));
    for (int i = 0; i < used; ++i)
        if (m_cells[size_t(i)]->GetRect().Contains(point))
            return i;
    return -1;
}

wxString CGalleryPaletteWindow::GetToolTipAt(const wxPoint& point) const {
    const int index = HitTestCell(point);
    if (index < 0)
        return wxString();
    const wxToolTip* tip = m_cells[size_t(index)]->GetToolTip();
    return tip != nullptr ? tip->GetTip() : wxString();
}

// Text narrower than the cell less 4 pixels is centred, wider text starts 2 pixels in and is cut
// by the box. For a 64-pixel cell at (3, 12) and text of 40 x 13, the box is (15, 78, 41, 14) and
// the frame (3, 77, 64, 17).
void CGalleryPaletteWindow::LabelGeometry(const wxRect& cell, const wxSize& text, wxRect& box, wxRect& frame) {
    const int l = cell.x, r = cell.x + cell.width, b = cell.y + cell.height;
    if (text.x < (r - l) - 4) {
        const int x = l + ((r - l) - text.x) / 2;
        box = wxRect(x, b + 2, text.x + 1, text.y + 1);
    } else {
        box = wxRect(l + 2, b + 2, (r - 2) - (l + 2), text.y + 1);
    }
    frame = wxRect(l, b + 1, r - l, text.y + 4);
}

void CGalleryPaletteWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(PaletteFont(this));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(SysColour(wxSYS_COLOUR_BTNTEXT));
    if (m_itemCount <= 0) {
        const wxString text = GetEmptyText();
        const wxSize client = GetClientSize();
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (client.x - extent.x) / 2, (client.y - extent.y) / 2);
        return;
    }
    PaintLabels(dc);
}

void CGalleryPaletteWindow::PaintLabels(wxDC& dc) {
    const int used = std::min(m_itemCount, int(m_cells.size()));
    const wxPen dark(SysColour(wxSYS_COLOUR_3DDKSHADOW));
    const wxPen light(SysColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    for (int i = 0; i < used; ++i) {
        const wxString label = GetCellLabel(i);
        if (label.empty())
            continue;
        const wxRect cell = m_cells[size_t(i)]->GetRect();
        wxRect box, frame;
        LabelGeometry(cell, dc.GetTextExtent(label), box, frame);
        {
            // The clipper's own block ends the clipping before the frame, which lies outside the
            // box, is drawn.
            wxDCClipper clip(dc, box);
            dc.DrawText(label, box.x, box.y);
        }
        // The right and bottom edges are inclusive here. DrawLine leaves out its end point, so the
        // last line runs to l - 1 to cover the corner pixel. Dark left and top with light right
        // and bottom make the frame look sunken.
        const int l = frame.x, t = frame.y, r = frame.x + frame.width - 1, b = frame.y + frame.height - 1;
        dc.SetPen(dark);
        dc.DrawLine(l, b, l, t);
        dc.DrawLine(l, t, r, t);
        dc.SetPen(light);
        dc.DrawLine(r, t, r, b);
        dc.DrawLine(r, b, l - 1, b);
    }
}

wxMenu* CGalleryPaletteWindow::LoadPaletteMenu(int index) {
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kPaletteMenuId));
    if (bar == nullptr || index < 0 || size_t(index) >= bar->GetMenuCount())
        return nullptr;
    // Remove detaches the menu, so it outlives the bar, which is deleted on return.
    return bar->Remove(size_t(index));
}

void CGalleryPaletteWindow::OnRightDown(wxMouseEvent& event) {
    std::unique_ptr<wxMenu> menu(LoadPaletteMenu(GetMenuIndex()));
    if (menu != nullptr) {
        const int command = GetPopupMenuSelectionFromUser(*menu, event.GetPosition());
        SetFocus();
        // wxID_NONE means the menu was closed without a choice.
        if (command != wxID_NONE)
            RunMenuCommand(command);
    }
    event.Skip();
}

// The command is queued, so it runs from the event loop after the calling handler has returned.
// QueueEvent takes over the event, which therefore has to be on the heap. Without a main window
// the command is dropped.
void CGalleryPaletteWindow::PostToMainWindow(int command) {
    CKalvo3DApp* app = GetKalvoApp();
    wxWindow* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (frame == nullptr)
        return;
    auto* event = new wxCommandEvent(wxEVT_MENU, command);
    event->SetEventObject(frame);
    frame->GetEventHandler()->QueueEvent(event);
}
