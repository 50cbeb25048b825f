/*
 * Shows preview frames as a scrollable strip of cells and lets the mouse select among them.
 * SetFrames supplies an array that stays the caller's; drawing, hit testing and selection all work
 * on it through one scroll offset and one cell width. A click goes from OnLeftDown through
 * FrameAtPoint to a selection method, which changes flag bits, invalidates the changed cells and
 * returns whether to notify the parent. CreateReel has to run before anything can be drawn, since
 * it makes the window, the scroll bar and the off-screen cell.
 */
#include "editors/CAnimationReel.h"

#include "app/AppResources.h"
#include "app/CommandIds.h"
#include "app/CPreviewFrame.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFrameLabelId = 580;
constexpr int kFrameSizeLabelId = 585;

int ScrollBarHeight(const wxWindow* window) {
    // A reel not made yet asks for the display's metric.
    const wxWindow* metricWindow = window != nullptr && window->GetHandle() != nullptr ? window : nullptr;
    const int height = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, metricWindow);
    return height > 0 ? height : 16;
}

} // namespace

// The normal cell's bitmap sets the cell size used for layout, hit testing and scrolling. If it
// fails to load, the member defaults of 108 by 124 stay in force.
CAnimationReel::CAnimationReel() {
    m_normalCell = KTLoadSysColorBitmap("230");
    m_currentCell = KTLoadSysColorBitmap("3009");
    m_selectedCell = KTLoadSysColorBitmap("250");
    if (m_normalCell.IsOk()) {
        m_cellWidth = m_normalCell.GetWidth();
        m_cellHeight = m_normalCell.GetHeight();
    }
}

CAnimationReel::~CAnimationReel() = default;

// Returns false before any child is made or handler bound if the window cannot be created. Of the
// style bits only 0x10000000 is read: without it the finished reel is hidden.
bool CAnimationReel::CreateReel(unsigned long style, const wxRect& rect, wxWindow* parent, int id) {
    if (!wxWindow::Create(parent, cmd::WindowId(id), rect.GetPosition(), rect.GetSize(),
                          wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE))
        return false;
    SetBackgroundColour(SysColour(wxSYS_COLOUR_BTNFACE));
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // One cell-sized bitmap is the drawing surface for each cell in turn, so it must match
    // m_cellWidth and m_cellHeight.
    m_cell = wxBitmap(m_cellWidth, m_cellHeight, 24);
    m_scrollBar = new wxScrollBar(this, cmd::WindowId(kScrollBarId), wxPoint(0, 0),
                                  wxSize(100, ScrollBarHeight(this)), wxSB_HORIZONTAL);
    m_scrollBar->Raise();
    Bind(wxEVT_PAINT, &CAnimationReel::OnPaint, this);
    Bind(wxEVT_SIZE, &CAnimationReel::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CAnimationReel::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click instead of a left down, so both
    // are bound; otherwise fast Ctrl clicks would lose presses.
    Bind(wxEVT_LEFT_DCLICK, &CAnimationReel::OnLeftDown, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CAnimationReel::OnEraseBackground, this);
    m_scrollBar->Bind(wxEVT_SCROLL_LINEUP, &CAnimationReel::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_LINEDOWN, &CAnimationReel::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEUP, &CAnimationReel::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, &CAnimationReel::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, &CAnimationReel::OnScroll, this);
    // UpdateScrollBar centres or clamps from m_client's width, so the client area is stored first.
    m_client = wxRect(wxPoint(0, 0), GetClientSize());
    m_scrollBar->SetSize(0, m_client.height - m_scrollBar->GetSize().y, m_client.width, ScrollBarHeight(this));
    UpdateScrollBar();
    if ((style & 0x10000000) == 0)
        Hide();
    return true;
}

int CAnimationReel::GetPreferredHeight() const {
    return m_cellHeight + ScrollBarHeight(this);
}

// Only the pointers are kept: the array must hold count frames and stay alive until another array
// or null is set. A negative count becomes 0, and scrolling restarts at the first frame. The
// totals are not summed here.
bool CAnimationReel::SetFrames(int count, CPreviewFrame* frames, uint8_t* multiSelect) {
    m_count = std::max(count, 0);
    m_frames = frames;
    m_multiSelect = multiSelect;
    m_scrollPos = 0;
    m_lastClicked = -1;
    UpdateScrollBar();
    if (GetHandle() != nullptr)
        Refresh(true);
    return true;
}

bool CAnimationReel::SetFramesAndTotals(int count, CPreviewFrame* frames, uint8_t* multiSelect) {
    SetFrames(count, frames, multiSelect);
    ComputeTotals();
    return true;
}

// Empties the records in place and keeps the array. With a positive count but no array it returns
// false, though zero totals are still reported. The multi-select byte is the owner's and is
// cleared through the pointer, so the mode ends for the owner too.
bool CAnimationReel::ResetFrames() {
    if (m_count > 0 && m_frames == nullptr) {
        ComputeTotals();
        return false;
    }
    for (int i = 0; i < m_count; ++i) {
        CPreviewFrame& frame = m_frames[i];
        frame.FreeImage();
        frame.flags = (frame.flags & ~CPreviewFrame::kSelected) | CPreviewFrame::kStale;
        frame.size = 0;
        frame.reference = 0;
    }
    if (m_multiSelect != nullptr)
        *m_multiSelect = 0;
    if (GetHandle() != nullptr)
        Refresh(true);
    ComputeTotals();
    return true;
}

// The old thumbnail is freed first, so a null or empty image leaves the frame blank while its size
// and reference are still stored. EnsureVisible queues the repaint, and Update carries it out at
// once instead of waiting for the event loop.
bool CAnimationReel::SetFrameImage(int index, const KTMemoryDIB* image, int reference, int size, bool select) {
    if (!ValidIndex(index))
        return false;
    CPreviewFrame& frame = m_frames[index];
    frame.FreeImage();
    if (image != nullptr && image->IsValid() && image->GetWidth() > 0 && image->GetHeight() > 0) {
        // The longer side fills the box and the other follows the aspect: 200 x 100 gives 2.0, so
        // the width stays 98 and the height becomes 49, while 100 x 200 gives 49 x 98. The minimum
        // of 1 matters for extreme shapes: 1000 x 5 would get a height of int(98 / 200) = 0.
        const double aspect = double(image->GetWidth()) / double(image->GetHeight());
        int width = m_maxWidth;
        int height = m_maxHeight;
        if (aspect < m_aspectLimit)
            width = std::max(1, int(m_maxHeight * aspect));
        else
            height = std::max(1, int(m_maxWidth / aspect));
        std::unique_ptr<KTMemoryDIB> scaled(image->CreateScaledCopy(width, height));
        if (scaled != nullptr)
            static_cast<KTMemoryDIB&>(frame) = *scaled;
    }
    frame.size = size;
    frame.reference = reference;
    if (select)
        SelectFrame(index, false);
    else
        EnsureVisible(index);
    if (GetHandle() != nullptr)
        Update();
    ComputeTotals();
    return true;
}

// Repaints the cell at once, as its label depends on the size. The totals keep their last sums
// until ComputeTotals runs again.
bool CAnimationReel::SetFrameSize(int index, int size) {
    if (!ValidIndex(index))
        return false;
    m_frames[index].size = size;
    InvalidateFrame(index, false);
    if (GetHandle() != nullptr)
        Update();
    return true;
}

// Sums in 64 bits, since many int sizes together can pass the 32-bit limit. The parent's handler
// runs before this returns and finds both totals complete.
void CAnimationReel::ComputeTotals() {
    m_sizeTotal = 0;
    m_referenceTotal = 0;
    if (m_frames != nullptr)
        for (int i = 0; i < m_count; ++i) {
            m_sizeTotal += m_frames[i].size;
            m_referenceTotal += m_frames[i].reference;
        }
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent event(KT_EVT_NOTIFY, kTotalsCommand);
        event.SetInt(0);
        event.SetEventObject(this);
        parent->GetEventHandler()->SafelyProcessEvent(event);
    }
}

// Selects the frames whose distance from start is a multiple of interval and deselects the others.
// Start 4 with interval 3 also takes frame 1, because (1 - 4) % 3 is 0. An interval of 0 would
// divide by zero, so values below 1 are refused.
bool CAnimationReel::SelectEvery(int start, int interval) {
    if (m_frames == nullptr || interval < 1)
        return false;
    m_rangeAnchor = -1;
    for (int i = 0; i < m_count; ++i) {
        const bool select = (i - start) % interval == 0;
        const uint32_t before = m_frames[i].flags;
        m_frames[i].flags = select ? before | CPreviewFrame::kSelected : before & ~CPreviewFrame::kSelected;
        if (m_frames[i].flags != before)
            InvalidateFrame(i);
    }
    return true;
}

int CAnimationReel::CountSelectedFrames() const {
    if (m_frames == nullptr)
        return 0;
    int count = 0;
    for (int i = 0; i < m_count; ++i)
        count += (m_frames[i].flags & CPreviewFrame::kSelected) != 0 ? 1 : 0;
    return count;
}

int CAnimationReel::FirstSelectedFrame() const {
    if (m_frames == nullptr)
        return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    return -1;
}

int CAnimationReel::NextSelectedFrame(int index) const {
    if (!ValidIndex(index))
        return -1;
    for (int i = index + 1; i < m_count; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    return -1;
}

int CAnimationReel::PreviousSelectedFrame(int index) const {
    if (!ValidIndex(index) || index == 0)
        return -1;
    for (int i = index - 1; i >= 0; --i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    return -1;
}

bool CAnimationReel::GetFrameRect(int index, wxRect& rect) const {
    if (!ValidIndex(index))
        return false;
    rect = wxRect(index * m_cellWidth - m_scrollPos, m_client.y, m_cellWidth, m_client.height);
    return true;
}

// The negative test must precede the division. Three cells of 108 in a client 500 wide give
// m_scrollPos -88, so x 50 is strip position -38, and -38 / 108 is 0 in C++, which would wrongly
// hit frame 0. At x 412 the position is 324 and the index 3, past the end, so the result is -1.
int CAnimationReel::FrameAtPoint(int x, int) const {
    if (m_frames == nullptr || m_cellWidth <= 0)
        return -1;
    const int strip = x + m_scrollPos;
    if (strip < 0)
        return -1;
    const int index = strip / m_cellWidth;
    return index < m_count ? index : -1;
}

// A strip that fits is centred by a negative offset: 324 in 500 gives (324 - 500) / 2 = -88. A
// wider one has its offset clamped to the hidden width, so that fewer frames or a wider window
// leave no gap on the right.
void CAnimationReel::UpdateScrollBar() {
    m_stripWidth = m_cellWidth * m_count;
    const int width = m_client.width;
    if (m_scrollBar == nullptr)
        return;
    if (width >= m_stripWidth) {
        m_scrollPos = (m_stripWidth - width) / 2;
        m_scrollBar->SetScrollbar(0, 1, 1, 1);
        m_scrollBar->Enable(false);
    } else {
        m_scrollBar->Enable(true);
        m_scrollPos = std::clamp(m_scrollPos, 0, m_stripWidth - width);
        m_scrollBar->SetScrollbar(m_scrollPos, width, m_stripWidth, width, true);
    }
}

// A cell that is even partly cut off is moved to the middle; one in full view is only invalidated,
// which callers rely on as their repaint. At width 500, frame 10 has its centre at 1080 + 54 =
// 1134, so the offset becomes 1134 - 250 = 884 in a long strip. UpdateScrollBar then applies the
// final limits.
void CAnimationReel::EnsureVisible(int index) {
    if (!ValidIndex(index) || GetHandle() == nullptr)
        return;
    const int left = index * m_cellWidth - m_scrollPos;
    const int width = m_client.width;
    if (left < 0 || left + m_cellWidth > width) {
        const int centre = index * m_cellWidth + m_cellWidth / 2;
        m_scrollPos = std::clamp(centre - width / 2, 0, std::max(0, m_stripWidth - width + 1));
        UpdateScrollBar();
        Refresh(true);
    } else {
        InvalidateFrame(index);
    }
}

void CAnimationReel::Redraw() {
    Refresh(true);
    Update();
}

void CAnimationReel::InvalidateFrame(int index, bool erase) {
    wxRect rect;
    if (GetHandle() != nullptr && GetFrameRect(index, rect))
        RefreshRect(rect, erase);
}

// Has no null test for the array, so call it only after ValidIndex has passed, as SelectFrame
// does.
void CAnimationReel::MoveCurrentMark(int index) {
    for (int i = 0; i < m_count; ++i) {
        const uint32_t before = m_frames[i].flags;
        if (i == index)
            m_frames[i].flags |= CPreviewFrame::kCurrent;
        else
            m_frames[i].flags &= ~CPreviewFrame::kCurrent;
        if (m_frames[i].flags != before)
            InvalidateFrame(i);
    }
}

// Without force, a frame already selected leaves the rest of the selection alone and only takes
// the current mark. In multi-select mode the mark can move among selected frames, and an
// unselected frame is refused. In the remaining cases the selection shrinks to index, which
// becomes the anchor for a later Shift range.
bool CAnimationReel::SelectFrame(int index, bool force) {
    if (!ValidIndex(index))
        return false;
    CPreviewFrame& frame = m_frames[index];
    const bool selected = (frame.flags & CPreviewFrame::kSelected) != 0;
    if (IsMultiSelect() || (selected && !force)) {
        if (!selected)
            return false;
        EnsureVisible(index);
        if ((frame.flags & CPreviewFrame::kCurrent) == 0)
            MoveCurrentMark(index);
        return true;
    }
    m_rangeAnchor = index;
    EnsureVisible(index);
    for (int i = 0; i < m_count; ++i) {
        if (i == index)
            continue;
        const uint32_t before = m_frames[i].flags;
        m_frames[i].flags &= ~(CPreviewFrame::kSelected | CPreviewFrame::kCurrent);
        if (m_frames[i].flags != before)
            InvalidateFrame(i);
    }
    if (!selected) {
        frame.flags |= CPreviewFrame::kSelected | CPreviewFrame::kCurrent;
        InvalidateFrame(index);
    }
    return true;
}

// Replaces the selection with the run from anchor to index. With the anchor at 5, index 2 selects
// 2 to 5 and makes 2 current; the anchor stays, so index 8 then selects 5 to 8. The frame is
// scrolled into view even if no range can be formed.
bool CAnimationReel::ExtendSelection(int index) {
    if (m_frames == nullptr || IsMultiSelect() || !ValidIndex(index))
        return false;
    EnsureVisible(index);
    if (index == m_rangeAnchor || !ValidIndex(m_rangeAnchor))
        return false;
    const int first = std::min(index, m_rangeAnchor);
    const int last = std::max(index, m_rangeAnchor);
    bool changed = false;
    for (int i = 0; i < m_count; ++i) {
        const uint32_t before = m_frames[i].flags;
        uint32_t flags = before & ~(CPreviewFrame::kSelected | CPreviewFrame::kCurrent);
        if (i >= first && i <= last)
            flags |= CPreviewFrame::kSelected;
        if (i == index)
            flags |= CPreviewFrame::kCurrent;
        m_frames[i].flags = flags;
        if (flags != before) {
            changed = true;
            InvalidateFrame(i);
        }
    }
    return changed;
}

// Drops the anchor, so a Shift click after a Ctrl click does not extend from an older frame. The
// search stops at the first current mark because at most one frame carries it.
bool CAnimationReel::AddToSelection(int index) {
    if (m_frames == nullptr || IsMultiSelect())
        return false;
    m_rangeAnchor = -1;
    EnsureVisible(index);
    if (!ValidIndex(index) || (m_frames[index].flags & CPreviewFrame::kSelected))
        return false;
    for (int i = 0; i < m_count; ++i)
        if (i != index && (m_frames[i].flags & CPreviewFrame::kCurrent)) {
            m_frames[i].flags &= ~CPreviewFrame::kCurrent;
            InvalidateFrame(i);
            break;
        }
    m_frames[index].flags |= CPreviewFrame::kSelected | CPreviewFrame::kCurrent;
    InvalidateFrame(index);
    return true;
}

// Refuses the last selected frame, so a Ctrl click cannot empty the selection. The mark passes to
// the next selected frame, or to the previous one if none follows: with 2, 5 and 9 selected,
// removing 5 marks 9 and removing 9 marks 5. m_lastClicked follows, replacing what OnLeftDown just
// stored.
bool CAnimationReel::RemoveFromSelection(int index) {
    if (m_frames == nullptr || IsMultiSelect())
        return false;
    m_rangeAnchor = -1;
    EnsureVisible(index);
    if (!ValidIndex(index) || CountSelectedFrames() == 1 || (m_frames[index].flags & CPreviewFrame::kSelected) == 0)
        return false;
    int successor = NextSelectedFrame(index);
    if (successor < 0)
        successor = PreviousSelectedFrame(index);
    m_lastClicked = successor;
    m_frames[index].flags &= ~(CPreviewFrame::kSelected | CPreviewFrame::kCurrent);
    InvalidateFrame(index);
    for (int i = 0; i < m_count; ++i)
        if (i != index && (m_frames[i].flags & CPreviewFrame::kCurrent)) {
            m_frames[i].flags &= ~CPreviewFrame::kCurrent;
            InvalidateFrame(i);
            break;
        }
    if (successor >= 0) {
        m_frames[successor].flags |= CPreviewFrame::kSelected | CPreviewFrame::kCurrent;
        InvalidateFrame(successor);
    }
    return true;
}

void CAnimationReel::Notify(int code) {
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(KT_EVT_NOTIFY, GetId());
    event.SetInt(code);
    event.SetEventObject(this);
    parent->GetEventHandler()->SafelyProcessEvent(event);
}

// A reference below 1 gives the plain number, which also avoids a division by zero. The percentage
// is cut to a whole number: 500 of 2000 gives 50250 / 2000 = 25.125, shown as 25%, and equal
// values give 100.5, shown as 100%.
wxString CAnimationReel::FrameLabel(int number, int size, int reference) {
    if (size < 0 || reference < 1)
        return wxString::Format(LoadStringText(kFrameLabelId), number);
    const unsigned percent = unsigned(double(size) * 100.5 / double(reference));
    return wxString::Format(LoadStringText(kFrameSizeLabelId), number, wxString::Format("%u%%", percent));
}

// The wxPaintDC comes before any early return, because a paint handler must create one to mark the
// area as painted. Each visible cell is composed in m_cell and copied in one step, which avoids
// flicker. In multi-select mode unselected cells show neither label nor thumbnail.
void CAnimationReel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_count <= 0 || m_frames == nullptr || !m_cell.IsOk())
        return;
    wxMemoryDC cell(m_cell);
    if (!cell.IsOk())
        return;
    cell.SetFont(KTGetLightFont());
    cell.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    cell.SetTextForeground(*wxBLACK);
    const int right = m_client.GetRight() + 1;
    int x = -m_scrollPos;
    // The area left and right of a centred strip shows the window's face.
    if (x > 0 || x + m_stripWidth < right) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        if (x > 0)
            dc.DrawRectangle(0, 0, x, m_cellHeight);
        if (x + m_stripWidth < right)
            dc.DrawRectangle(x + m_stripWidth, 0, right - x - m_stripWidth, m_cellHeight);
    }
    for (int i = 0; i < m_count && x < right; ++i, x += m_cellWidth) {
        if (x + m_cellWidth <= 0)
            continue;
        const CPreviewFrame& frame = m_frames[i];
        const bool selected = (frame.flags & CPreviewFrame::kSelected) != 0;
        const wxBitmap& background = (frame.flags & CPreviewFrame::kCurrent) ? m_currentCell
                                     : selected                            ? m_selectedCell
                                                                           : m_normalCell;
        cell.SetBackground(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
        cell.Clear();
        DrawBitmap(&cell, 0, 0, background);
        const bool shown = selected || !IsMultiSelect();
        if (shown) {
            const wxString label = FrameLabel(i + 1, frame.size, frame.reference);
            const int textWidth = cell.GetTextExtent(label).x;
            cell.DrawText(label, std::max((m_cellWidth - textWidth) / 2 + 1, 7), 4);
        }
        if (shown && frame.IsValid() && frame.GetWidth() > 0 && frame.GetHeight() > 0) {
            // A thumbnail smaller than the box is centred in it: one of 49 x 98 is drawn at x 5 +
            // (98 - 49) / 2 = 29 and y 21.
            wxImage thumbnail(frame.GetWidth(), frame.GetHeight());
            KTCopyImage(thumbnail, 0, 0, frame);
            cell.DrawBitmap(wxBitmap(thumbnail), kImageX + (m_maxWidth - frame.GetWidth()) / 2,
                            kImageY + (m_maxHeight - frame.GetHeight()) / 2);
        }
        dc.Blit(x, m_client.y, m_cellWidth, m_cellHeight, &cell, 0, 0);
    }
    cell.SelectObject(wxNullBitmap);
}

void CAnimationReel::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    const int height = ScrollBarHeight(this);
    if (m_scrollBar != nullptr)
        m_scrollBar->SetSize(0, size.y - height, size.x, height);
    m_client = wxRect(wxPoint(0, 0), size);
    UpdateScrollBar();
}

// Ctrl tries to remove and adds only if that failed, which makes it a toggle; on the sole selected
// frame both refuse and nothing is notified. Shift without an anchor selects like a first click. A
// plain click passes force, so clicking inside a larger selection reduces it to one frame.
// Multi-select mode ignores both keys.
void CAnimationReel::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    const int index = m_inputLock != 0 ? -1 : FrameAtPoint(event.GetX(), event.GetY());
    if (index < 0)
        return;
    m_lastClicked = index;
    const bool multi = IsMultiSelect();
    if (event.ShiftDown() && !multi) {
        if (m_rangeAnchor < 0) {
            if (SelectFrame(index, false))
                Notify(kSelectedCode);
        } else if (ExtendSelection(index)) {
            Notify(kExtendedCode);
        }
    } else if (event.ControlDown() && !multi) {
        if (RemoveFromSelection(index))
            Notify(kRemovedCode);
        else if (AddToSelection(index))
            Notify(kExtendedCode);
    } else if (SelectFrame(index, true)) {
        Notify(kSelectedCode);
    }
}

// With frames present the erase is swallowed, since OnPaint fills the cells and the sides itself
// and clearing them first would flicker.
void CAnimationReel::OnEraseBackground(wxEraseEvent& event) {
    if (m_count > 0 && m_frames != nullptr)
        return;
    event.Skip();
}

// The tests against 0 and max keep a line or page step from moving past the ends. A changed
// position is painted at once, so the strip follows the thumb while it is dragged.
void CAnimationReel::OnScroll(wxScrollEvent& event) {
    const int width = m_client.width;
    const int max = m_stripWidth - width + 1;
    int position = m_scrollPos;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_LINEUP) {
        if (position > 0)
            position = std::max(0, position - m_cellWidth);
    } else if (type == wxEVT_SCROLL_LINEDOWN) {
        if (position < max)
            position = std::min(max, position + m_cellWidth);
    } else if (type == wxEVT_SCROLL_PAGEUP) {
        if (position > 0)
            position = std::max(0, position - width);
    } else if (type == wxEVT_SCROLL_PAGEDOWN) {
        if (position < max)
            position = std::min(max, position + width);
    } else if (type == wxEVT_SCROLL_THUMBTRACK) {
        position = event.GetPosition();
    }
    if (position == m_scrollPos)
        return;
    m_scrollPos = position;
    m_scrollBar->SetThumbPosition(position);
    Refresh(false);
    Update();
}
