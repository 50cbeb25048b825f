/*
 * Shows the key frames of one object as rows of bars under a frame ruler, together with scroll
 * bars, a frame-rate field and a row of buttons. SetDocument and SetKeyFrameLists bind the data,
 * and changes in the bound lists come back through OnChange into Rebuild. The animation length
 * sets the range in frames, the range sets the strip width in pixels, and layout, scroll bars and
 * row rectangles follow from that. Painting turns frames into x positions from the ruler's left
 * edge, the scroll offset and the pixels per frame, and stores the rectangles of the markers it
 * draws.
 */
#include "editors/CAnimationTimeLine.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "editors/ScreenBackBuffer.h"
#include "pages/CInformationTextWindow.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationParameters.h"
#include "scene/KTKeyFrame.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNoObjectTextId = 2330;
constexpr int kHeaderFaceId = 90;
constexpr int kHeaderHeightId = 92;
constexpr int kAnimateOffTextId = 230;

// The row of buttons below the scroll bar: command, x in the bar (relative to the time line's left
// for the transport buttons), width, check-capable.
struct RowButton {
    int command;
    int x;
    bool relative;
    int width;
    bool check;
};
// PlaceControls looks up a button's entry by its index in m_buttons, so the buttons must be
// created in the order of this table.
constexpr RowButton kRowButtons[] = {
    {cmd::kPlayStop, 0, true, 27, false},      {cmd::kGoToStart, 28, true, 27, false},
    {cmd::kPreviousFrame, 56, true, 27, false}, {cmd::kPlayStart, 84, true, 27, false},
    {cmd::kNextFrame, 112, true, 27, false},    {cmd::kGoToEnd, 140, true, 27, false},
    {cmd::kLoopMode, 280, false, 27, true},     {cmd::kMarkToggle, 322, false, 27, true},
    {cmd::kAnimateToggle, 364, false, 98, true},
};

// Casting a double outside the int range is undefined in C++, so the value is limited first: 3e9
// becomes 2147483647 and -2.7 becomes -2. Infinity and NaN give 0.
int Trunc(double value) {
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

void FillRect(wxDC& dc, const TimeLineRect& r, const wxColour& colour) {
    if (r.IsEmpty())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(r.ToWx());
}

// wxDC::DrawLine leaves out the end point, so callers pass an end one pixel beyond the last one
// they want drawn.
void Line(wxDC& dc, const wxColour& colour, int x1, int y1, int x2, int y2) {
    dc.SetPen(wxPen(colour, 1));
    dc.DrawLine(x1, y1, x2, y2);
}

// A raised one-pixel edge: highlight at the top and left, dark shadow at the bottom and right.
void RaisedEdge(wxDC& dc, const TimeLineRect& r) {
    if (r.IsEmpty())
        return;
    Line(dc, SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), r.left, r.top, r.right - 1, r.top);
    Line(dc, SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), r.left, r.top, r.left, r.bottom - 1);
    Line(dc, SysColour(wxSYS_COLOUR_3DDKSHADOW), r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(dc, SysColour(wxSYS_COLOUR_3DDKSHADOW), r.right - 1, r.top, r.right - 1, r.bottom - 1);
}

void EtchedLine(wxDC& dc, int x1, int x2, int y) {
    Line(dc, SysColour(wxSYS_COLOUR_BTNSHADOW), x1, y, x2, y);
    Line(dc, SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), x1, y + 1, x2, y + 1);
}

wxColour TextColour(bool enabled) {
    return SysColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
}

// A time as it is laid out: a non-finite time at 0, a time beyond the largest range at its end.
double LayoutTime(double t) {
    if (!std::isfinite(t))
        return 0.0;
    // The upper limit stays 5 frames below kMaxRange because ExtendRange wants that margin past a
    // time; a limited time therefore always fits into the largest range.
    return std::clamp(t, -CAnimationTimeLine::kMaxRange, CAnimationTimeLine::kMaxRange - 5.0);
}

} // namespace

// An empty rectangle counts as nothing, so it cannot stretch the result towards its own corner.
// For two filled ones the result encloses both: {0, 0, 10, 10} and {20, 5, 30, 15} give {0, 0, 30,
// 15}.
TimeLineRect TimeLineRect::Union(const TimeLineRect& other) const {
    if (IsEmpty())
        return other;
    if (other.IsEmpty())
        return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

// ---------------------------------------------------------------------------------------------
// CAnimationTimeSlider

bool CAnimationTimeSlider::LoadBitmap(int id) {
    // The old bitmap is dropped first, so after a failed load DrawGlyph draws nothing. Width and
    // height then keep their former values, which layout code goes on reading.
    bitmap.reset();
    const wxBitmap loaded = KTLoadSysColorBitmap(std::to_string(id).c_str());
    rect = TimeLineRect();
    if (!loaded.IsOk())
        return false;
    bitmap = std::make_unique<wxBitmap>(loaded);
    width = loaded.GetWidth();
    height = loaded.GetHeight();
    return true;
}

// Records where the glyph lands as well as drawing it: with width 9 and x 100 the rectangle runs
// from 101 to 110 and centerX is 100 + 4 + 1 = 105. PaintRows uses one slider for many keys, so
// afterwards rect describes the last glyph drawn.
void CAnimationTimeSlider::DrawGlyph(wxDC& dc, int x, int y) {
    if (bitmap == nullptr)
        return;
    rect = {x + 1, y, x + 1 + width, y + height};
    centerX = x + width / 2 + 1;
    DrawBitmap(&dc, x + 1, y, *bitmap);
}

void CAnimationTimeSlider::DrawMarker(wxDC& dc, const TimeLineRect& r) {
    rect = r;
    centerX = r.left + (r.right - r.left) / 2;
    if (r.IsEmpty())
        return;
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
    dc.DrawRectangle(r.ToWx());
}

// The full rectangle is stored, but the drawing starts one pixel in from each side and nests a
// border inside the raised edge. When frames are so narrow that nothing remains inside, drawing
// stops while rect still holds the given area.
void CAnimationTimeSlider::DrawEndMarker(wxDC& dc, const TimeLineRect& r) {
    rect = r;
    centerX = r.left + (r.right - r.left) / 2;
    TimeLineRect inner{r.left + 1, r.top, r.right - 1, r.bottom};
    if (inner.IsEmpty())
        return;
    FillRect(dc, inner, wxColour(128, 0, 0));
    RaisedEdge(dc, inner);
    inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    if (!inner.IsEmpty())
        Draw3DBorder(inner.ToWx(), dc, false);
}

// ---------------------------------------------------------------------------------------------
// Construction and layout

CAnimationTimeLine::CAnimationTimeLine() {
    // The pale pair is drawn while editing is off. Widths and key height are still taken from the
    // normal pair in both states, so the two sets need matching sizes.
    m_startGlyph.LoadBitmap(3007);
    m_endGlyph.LoadBitmap(3008);
    m_startGlyphPale.LoadBitmap(3010);
    m_endGlyphPale.LoadBitmap(3011);
    m_autoScroll.SetOwner(this, kAutoScrollTimer);
}

// Stops incoming calls before anything is taken apart: the timer ends, the mouse capture is given
// back, which wxWidgets requires before a window is destroyed, and the listeners are removed so
// that no list or object keeps a pointer to this window.
CAnimationTimeLine::~CAnimationTimeLine() {
    m_autoScroll.Stop();
    if (HasCapture())
        ReleaseMouse();
    DetachLists();
    // The bound controls go before their windows.
    m_fpsBox.reset();
    m_fpsSpin.reset();
    m_buttons.clear();
    if (m_infoWindow != nullptr)
        m_infoWindow->Destroy();
}

// Makes the children before the final LayoutWindow, which gives them their places. The buttons go
// into buttonParent, or into parent when that is null, while the other controls are children of
// the time line itself. If the window cannot be created, it returns false with no children made.
bool CAnimationTimeLine::Create(wxWindow* parent, const wxRect& rect, int id, wxWindow* buttonParent) {
    if (!wxWindow::Create(parent, cmd::WindowId(id), rect.GetPosition(), rect.GetSize(),
                          wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN | wxWANTS_CHARS))
        return false;
    SetBackgroundColour(SysColour(wxSYS_COLOUR_BTNFACE));
    // OnPaint copies a finished picture over the whole client area, so the system's own background
    // erase is switched off to prevent flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_infoWindow = new CInformationTextWindow;
    m_infoWindow->Create(wxBORDER_SIMPLE, wxRect(0, 0, 10, 10), this);
    m_buttonParent = buttonParent != nullptr ? buttonParent : parent;
    m_noObjectText = new wxStaticText(this, wxID_ANY, LoadStringText(kNoObjectTextId), wxDefaultPosition,
                                      wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_noObjectText->SetFont(KTGetLightFont());
    m_hScroll = new wxScrollBar(this, cmd::WindowId(cmd::kTimeLineHScroll), wxDefaultPosition, wxDefaultSize,
                                wxSB_HORIZONTAL);
    m_vScroll = new wxScrollBar(this, cmd::WindowId(cmd::kTimeLineVScroll), wxDefaultPosition, wxDefaultSize,
                                wxSB_VERTICAL);
    CreateControls(m_buttonParent);

    Bind(wxEVT_PAINT, &CAnimationTimeLine::OnPaint, this);
    Bind(wxEVT_SIZE, &CAnimationTimeLine::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CAnimationTimeLine::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CAnimationTimeLine::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CAnimationTimeLine::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CAnimationTimeLine::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CAnimationTimeLine::OnCaptureLost, this);
    Bind(wxEVT_RIGHT_DOWN, &CAnimationTimeLine::OnRightDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CAnimationTimeLine::OnContextMenu, this);
    Bind(wxEVT_TIMER, &CAnimationTimeLine::OnTimer, this, kAutoScrollTimer);
    for (wxScrollBar* bar : {m_hScroll, m_vScroll}) {
        bar->Bind(wxEVT_SCROLL_LINEUP, &CAnimationTimeLine::OnScrollBar, this);
        bar->Bind(wxEVT_SCROLL_LINEDOWN, &CAnimationTimeLine::OnScrollBar, this);
        bar->Bind(wxEVT_SCROLL_PAGEUP, &CAnimationTimeLine::OnScrollBar, this);
        bar->Bind(wxEVT_SCROLL_PAGEDOWN, &CAnimationTimeLine::OnScrollBar, this);
        bar->Bind(wxEVT_SCROLL_THUMBTRACK, &CAnimationTimeLine::OnScrollBar, this);
    }
    // Notices from controls other than the frame-rate box are skipped so that they travel on to
    // further handlers. Return and loss of focus both end an entry and go the same way.
    Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
        if (event.GetId() != cmd::kFrameRateBox) {
            event.Skip();
            return;
        }
        if (event.GetInt() == KTN_RETURN || event.GetInt() == KT_EN_KILLFOCUS)
            OnFpsEnter(event);
        else if (event.GetInt() == KT_EN_CHANGE)
            OnFpsText(event);
    });
    Bind(wxEVT_SPIN, &CAnimationTimeLine::OnFpsSpin, this, cmd::kFrameRateSpin);
    Bind(wxEVT_MENU, &CAnimationTimeLine::OnKeyCommand, this);
    Bind(wxEVT_UPDATE_UI, &CAnimationTimeLine::OnUpdateKeyCommand, this);
    SetToolTip(wxString());
    LayoutWindow(GetClientSize().x, GetClientSize().y);
    return true;
}

// The frame-rate controls start disabled; UpdateFpsControls enables them once there are
// parameters. The spin range of 1 to 99 repeats the limits in StoreFrameRate and OnFpsEnter, so
// all three have to change together.
void CAnimationTimeLine::CreateControls(wxWindow* buttonParent) {
    m_fpsLabel = new wxStaticText(this, wxID_ANY, "FPS", wxPoint(182, 0), wxSize(28, 22));
    m_fpsLabel->SetFont(KTGetLightFont());
    m_fpsLabel->Enable(false);
    auto* box = new wxTextCtrl(this, cmd::WindowId(cmd::kFrameRateBox), wxString(), wxPoint(210, 0),
                               wxSize(28, 22), wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_CENTRE);
    box->SetFont(KTGetLightFont());
    box->Enable(false);
    m_fpsBox = std::make_unique<KTIntegerKeyStrokeEdit>(this, cmd::kFrameRateBox, 0);
    // Tab takes the typed rate as leaving the box does, and moves on.
    box->Bind(wxEVT_KEY_DOWN, [this, box](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_TAB) {
            event.Skip();
            return;
        }
        wxCommandEvent taken(KT_EVT_NOTIFY, cmd::kFrameRateBox);
        OnFpsEnter(taken);
        box->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    });
    m_fpsSpin = std::make_unique<KTSpinButtonControl>();
    m_fpsSpin->Create(0, wxRect(237, 0, 14, 22), this, cmd::kFrameRateSpin);
    m_fpsSpin->SetRange(1, 99);
    m_fpsSpin->SetBase(10);
    if (wxWindow* spin = m_fpsSpin->GetWindow()) {
        spin->MoveAfterInTabOrder(box);
        spin->Enable(false);
    }
    for (const RowButton& row : kRowButtons) {
        auto button = std::make_unique<KTTransparentButton>();
        const bool animate = row.command == cmd::kAnimateToggle;
        wxString caption;
        if (animate) {
            caption = LoadStringText(kAnimateOffTextId);
            caption.Replace("&", "");
        }
        button->Create(caption, row.check ? 9 : 0, wxRect(0, 0, row.width, 27), buttonParent,
                       cmd::WindowId(row.command), unsigned(row.command), animate ? 0x0000FF : uint32_t(-1));
        if (wxWindow* window = button->GetWindow()) {
            window->SetFont(KTGetLightFont());
            const wxString text = LoadStringText(unsigned(row.command));
            // A text may have two parts separated by a line feed, and then only the part after the
            // first line feed becomes the tool tip. Without a line feed the whole text is used.
            const int split = text.Find('\n');
            window->SetToolTip(split != wxNOT_FOUND ? text.Mid(size_t(split) + 1) : text);
            window->Raise();
        }
        m_buttons.push_back(std::move(button));
    }
}

int CAnimationTimeLine::ScrollBarSize() const {
    const int size = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    return size > 0 ? size : 16;
}

void CAnimationTimeLine::OnSize(wxSizeEvent& event) {
    event.Skip();
    LayoutWindow(event.GetSize().x, event.GetSize().y);
}

// Both arguments are replaced by the current client size, so the values passed in have no effect.
// The ruler covers y 0 to 21 and the rows start at 23. m_rowsRect must be set before
// UpdateVerticalScrollBar, which takes the visible height from it.
void CAnimationTimeLine::LayoutWindow(int width, int height) {
    const wxSize client = GetClientSize();
    width = client.x;
    height = client.y;
    const int s = ScrollBarSize();
    const int bottom = height - s - kControlRowHeight;
    if (m_hScroll != nullptr) {
        m_hScroll->SetSize(0, bottom, std::max(0, width - s), s);
        m_vScroll->SetSize(width - s, 0, s, std::max(0, bottom));
    }
    PlaceControls(height);
    m_rulerRect.top = 0;
    m_rulerRect.bottom = 22;
    m_markerBandRect.top = 1;
    m_markerBandRect.bottom = 21;
    UpdateHorizontalLayout();
    m_rowsRect.top = m_rulerRect.bottom + 1;
    m_rowsRect.bottom = bottom;
    m_splitterRect.top = 0;
    m_splitterRect.bottom = bottom;
    UpdateVerticalScrollBar();
    if (m_noObjectText != nullptr)
        m_noObjectText->SetSize(0, (height - 65) / 2, width, 65);
    m_drawRect = {0, 0, width - s, bottom};
}

// Label, box and spin are children of the time line and are placed in its client coordinates,
// unlike the buttons. Does nothing until CreateControls has made the label.
void CAnimationTimeLine::PlaceControls(int height) {
    if (m_fpsLabel == nullptr)
        return;
    m_fpsLabel->SetSize(182, height - 21, 28, 22);
    if (wxWindow* box = GetFpsBox())
        box->SetSize(210, height - 24, 28, 22);
    if (wxWindow* spin = GetFpsSpin())
        spin->SetSize(237, height - 24, 14, 22);
    // The buttons are the bar's children: x0 is the time line's left there, yb the bar's y of client y h - 27.
    const wxPoint origin = GetPosition();
    const int yb = origin.y + height - 27;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (wxWindow* window = m_buttons[i]->GetWindow()) {
            const RowButton& row = kRowButtons[i];
            window->SetSize((row.relative ? origin.x : 0) + row.x, yb, row.width, 27);
        }
}

wxWindow* CAnimationTimeLine::GetFpsBox() const {
    return m_fpsBox != nullptr ? m_fpsBox->GetWindow() : nullptr;
}

wxWindow* CAnimationTimeLine::GetFpsSpin() const {
    return m_fpsSpin != nullptr ? m_fpsSpin->GetWindow() : nullptr;
}

wxWindow* CAnimationTimeLine::GetNoObjectText() const {
    return m_noObjectText;
}

// A strip narrower than the free space is centred in it. With client width 900, scroll bar 17 and
// label width 100, 783 pixels are free; a strip of 600 starts at 100 + (883 - 600 - 100) / 2 = 191
// and its right edge is 792. Ruler, marker band and rows share these edges, so that a frame has
// the same x in all of them.
void CAnimationTimeLine::UpdateHorizontalLayout() {
    if (GetHandle() == nullptr)
        return;
    const wxSize client = GetClientSize();
    const int s = ScrollBarSize();
    int left = m_labelWidth;
    int right = client.x - s;
    const int available = client.x - s - left;
    if (m_stripWidth < available) {
        left += (client.x - s - m_stripWidth - left) / 2;
        right = left + m_stripWidth + 1;
    }
    m_rulerRect.left = m_markerBandRect.left = m_rowsRect.left = left;
    m_rulerRect.right = m_markerBandRect.right = m_rowsRect.right = right;
    UpdateHorizontalScrollBar();
    InvalidateAll();
}

// When the strip fits, the offset goes back to 0, because the centring is done by the ruler's left
// edge and not by a negative offset. Otherwise the offset is clamped, so a wider window or shorter
// strip cannot leave it past the end.
void CAnimationTimeLine::UpdateHorizontalScrollBar() {
    if (m_hScroll == nullptr)
        return;
    const int visible = m_rulerRect.Width();
    if (m_stripWidth > visible) {
        m_hScroll->Enable(true);
        m_hScrollPos = std::clamp(m_hScrollPos, 0, m_stripWidth - visible + 1);
        m_hScroll->SetScrollbar(m_hScrollPos, std::max(1, visible), m_stripWidth + 1, std::max(1, visible));
    } else {
        m_hScrollPos = 0;
        m_hScroll->SetScrollbar(0, 1, 1, 1);
        m_hScroll->Enable(false);
    }
}

void CAnimationTimeLine::UpdateVerticalScrollBar() {
    if (m_vScroll == nullptr)
        return;
    const int visible = m_rowsRect.Height();
    if (m_rowsHeight > visible) {
        m_vScroll->Enable(true);
        m_vScroll->SetScrollbar(m_vScrollPos, std::max(1, visible), m_rowsHeight + 1, std::max(1, visible));
    } else {
        m_vScrollPos = 0;
        m_vScroll->SetScrollbar(0, 1, 1, 1);
        m_vScroll->Enable(false);
    }
}

// Limits the position before storing it, so callers may pass any value, including one below 0 or
// beyond the strip.
void CAnimationTimeLine::SetHScrollPos(int position) {
    m_hScrollPos = std::clamp(position, 0, std::max(0, m_stripWidth - m_rulerRect.Width() + 1));
    UpdateHorizontalScrollBar();
    InvalidateDrawRect();
}

// One handler serves both bars, and position refers to the member of the bar that sent the event.
// A line step is one frame across or 14 pixels down, and a page is the visible part. Clamping
// after the step covers both ends, and an unchanged position costs no repaint.
void CAnimationTimeLine::OnScrollBar(wxScrollEvent& event) {
    const bool horizontal = event.GetEventObject() == m_hScroll;
    const int total = horizontal ? m_stripWidth : m_rowsHeight;
    const int visible = horizontal ? m_rulerRect.Width() : m_rowsRect.Height();
    const int line = horizontal ? Trunc(m_pixelsPerFrame) : 14;
    int& position = horizontal ? m_hScrollPos : m_vScrollPos;
    const int max = std::max(0, total - visible + 1);
    int next = position;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_LINEUP)
        next -= line;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        next += line;
    else if (type == wxEVT_SCROLL_PAGEUP)
        next -= visible;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        next += visible;
    else if (type == wxEVT_SCROLL_THUMBTRACK)
        next = event.GetPosition();
    next = std::clamp(next, 0, max);
    if (next == position)
        return;
    position = next;
    (horizontal ? m_hScroll : m_vScroll)->SetThumbPosition(next);
    InvalidateDrawRect();
    Update();
}

void CAnimationTimeLine::InvalidateDrawRect() {
    if (GetHandle() != nullptr && !m_drawRect.IsEmpty())
        RefreshRect(m_drawRect.ToWx(), false);
}

void CAnimationTimeLine::InvalidateAll(bool erase) {
    if (GetHandle() != nullptr)
        wxWindow::Refresh(erase);
}

// ---------------------------------------------------------------------------------------------
// Length, range and rows

double CAnimationTimeLine::RecalcLength() {
    // Takes two different ends: m_keysEnd is the latest end among the bound lists, while the
    // length stored in the parameters comes from the whole document. Without parameters it returns
    // 0 after updating m_keysEnd only.
    m_keysEnd = 0.0;
    for (int i = 0; i < m_lists.GetSize(); ++i)
        if (CKeyFrameList* list = m_lists.GetList(i))
            m_keysEnd = std::max(m_keysEnd, LayoutTime(list->GetEndTime()));
    double end = m_document != nullptr ? m_document->GetAnimationEndTime() : 0.0;
    // The comparison below depends on this: NaN is unequal to everything, so it would count as a
    // change on each pass, and ExtendRange and RebuildRows would call back into this method
    // without end.
    if (!std::isfinite(end))
        end = 0.0;
    if (m_params == nullptr)
        return 0.0;
    bool changed = false;
    // The new length is stored before ExtendRange is called, because that call can come back here
    // through RebuildRows. The second pass then finds the length unchanged and the range large
    // enough, and the recursion stops.
    if (end != m_params->length) {
        m_params->length = end;
        changed = true;
    }
    const double laid = LayoutTime(end);
    if (laid > m_range || changed)
        ExtendRange(laid, false);
    return end;
}

// Makes the range reach t and returns 1, or returns 0 after collapsing the strip to width 0 when
// there are no parameters. Force carries on without parameters, which ApplyAnimationParameters
// uses when the direction has changed. The range grows here but does not shrink.
int CAnimationTimeLine::ExtendRange(double t, bool force) {
    t = LayoutTime(t);
    if (m_params == nullptr && !force) {
        m_stripWidth = 0;
        UpdateHorizontalLayout();
        RebuildRows(false);
        InvalidateAll();
        m_flags |= kNoParameters;
        return 0;
    }
    if (GetHandle() != nullptr)
        RefreshRect(wxRect(m_rulerRect.left, 6, std::max(0, m_rulerRect.Width()), 12), false);
    // With a range of 200 and t 450, t exceeds 195; (450 - 195) / 200 = 1.275 is rounded up to 2,
    // so the range becomes 600. With kNoParameters set the strip may have been collapsed to 0, so
    // its width is computed again even if the range already suffices.
    if (t > m_range - 5.0 || (m_flags & kNoParameters)) {
        // The range grows in steps of 200 until it lies at least 5 frames past t, in one step.
        if (t > m_range - 5.0)
            m_range += 200.0 * std::ceil((t - (m_range - 5.0)) / 200.0);
        m_range = std::min(m_range, kMaxRange);
        m_stripWidth = Trunc(m_pixelsPerFrame * m_range);
        UpdateHorizontalLayout();
        RebuildRows(false);
        InvalidateAll();
        m_flags &= ~kNoParameters;
    }
    return 1;
}

// Calls RecalcLength first, since it may widen the range that sets the row width. The rectangles
// are in strip coordinates from 0 without scrolling; painting adds the offsets. A changed total
// height scrolls back to the top, because the old offset may lie beyond the new rows.
void CAnimationTimeLine::RebuildRows(bool repaint) {
    RecalcLength();
    const int n = m_lists.GetSize();
    m_rowRects.resize(size_t(n));
    const int width = Trunc(m_range * m_pixelsPerFrame);
    for (int i = 0; i < n; ++i)
        m_rowRects[size_t(i)] = {0, kRowHeight * i, width, kRowHeight * i + kRowHeight};
    if (kRowHeight * n + 2 != m_rowsHeight) {
        m_rowsHeight = kRowHeight * n + 2;
        m_vScrollPos = 0;
        UpdateVerticalScrollBar();
    }
    if (repaint && GetHandle() != nullptr) {
        InvalidateDrawRect();
        Update();
    }
}

void CAnimationTimeLine::Rebuild(bool repaint) {
    RecalcLength();
    if (repaint)
        InvalidateDrawRect();
    RebuildRows(repaint);
}

// ---------------------------------------------------------------------------------------------
// Binding

void CAnimationTimeLine::SetDocument(CAppDoc* document) {
    if (document == m_document)
        return;
    // The flag makes ExtendRange lay out the strip again for the new document even if the range
    // already fits. m_document is set before the parameters because RecalcLength asks the document
    // for its end time.
    m_flags |= kNoParameters;
    m_document = document;
    if (document != nullptr) {
        SetAnimationParameters(&document->GetAnimationParameters(), document->GetTime());
    } else {
        SetAnimationParameters(nullptr, 0.0);
        InvalidateAll(true);
        if (GetHandle() != nullptr)
            Update();
    }
}

// Returns at once for the pointer it already holds, so values changed inside the same parameters
// need RefreshAnimationParameters instead.
void CAnimationTimeLine::SetAnimationParameters(CAnimationParameters* params, double time) {
    if (params == m_params)
        return;
    m_params = params;
    // The range goes to a multiple of 200 above the length: 450 gives trunc(450 / 200 + 1) * 200 =
    // 600, and exactly 400 also gives 600. A range that is already large enough is kept.
    if (params != nullptr && m_range < LayoutTime(params->length))
        m_range = std::min(kMaxRange, std::trunc(LayoutTime(params->length) / 200.0 + 1.0) * 200.0);
    m_currentFrame = std::isfinite(time) ? time : 0.0;
    RefreshAnimationParameters();
}

// Brings the controls, the length and the layout up to date in this order;
// ApplyAnimationParameters reads the length that RecalcLength has just stored.
void CAnimationTimeLine::RefreshAnimationParameters() {
    UpdateFpsControls();
    RecalcLength();
    ApplyAnimationParameters();
    InvalidateDrawRect();
    if (GetHandle() != nullptr)
        Update();
}

void CAnimationTimeLine::ApplyAnimationParameters() {
    // The current frame keeps its value when the direction changes.
    const double f = m_currentFrame;
    bool changed = false;
    double length = 0.0;
    if (m_params != nullptr) {
        const int reversed = (m_params->flags & CAnimationParameters::kPlaybackFlag) != 0 ? 1 : 0;
        if (reversed != m_reversed) {
            m_reversed = reversed;
            changed = true;
        }
        length = m_params->length;
    } else {
        changed = m_reversed != 0;
        m_reversed = 0;
    }
    // A changed direction forces the call even without parameters. It must come before the current
    // frame is set, because the frame is held to the last one of the range, m_range - 1, and the
    // range may grow here.
    ExtendRange(length, changed);
    SetCurrentFrame(std::min(f, m_range - 1.0));
}

// The listener is removed before the reference is given up, since the object might not exist after
// Release. The array is emptied as well, so a second call does nothing.
void CAnimationTimeLine::DetachLists() {
    for (int i = 0; i < m_lists.GetSize(); ++i)
        if (CKeyFrameList* list = m_lists.GetList(i)) {
            list->RemoveChangeListener(this);
            list->Release();
        }
    m_lists.RemoveAll();
    if (m_object != nullptr) {
        m_object->RemoveChangeListener(this);
        m_object->Release();
        m_object = nullptr;
    }
}

// Null entries are left out while copying, which is why the later loop can use each list without a
// test. The old lists are released before the new ones get their reference, so the caller must
// hold its own references during the call. The name is shown only if at least one list is bound.
void CAnimationTimeLine::SetKeyFrameLists(CKeyFrameListArray* lists, const KTString& name, C3DObject* object) {
    DetachLists();
    m_labelText = KTString();
    if (lists != nullptr)
        for (int i = 0; i < lists->GetSize(); ++i)
            if (CKeyFrameList* list = lists->GetList(i))
                m_lists.Add(list);
    m_object = object;
    if (m_lists.GetSize() > 0)
        m_labelText = name;
    if (m_object != nullptr) {
        m_object->AddRef();
        m_object->AddChangeListener(this);
    }
    for (int i = 0; i < m_lists.GetSize(); ++i) {
        CKeyFrameList* list = m_lists.GetList(i);
        list->AddRef();
        list->AddChangeListener(this);
    }
    m_dragHit.Clear();
    m_contextHit.Clear();
    m_copyHit.Clear();
    m_vScrollPos = 0;
    // Zero differs from the height RebuildRows computes, which is 2 even without rows, so the
    // vertical scroll bar is set up again even if the new lists have as many rows as the old.
    m_rowsHeight = 0;
    Rebuild(true);
}

void CAnimationTimeLine::SetLabelText(const KTString& text) {
    m_labelText = text;
    InvalidateAll();
    if (GetHandle() != nullptr)
        Update();
}

// The bound object is of interest only for its name and description; its other codes end here. Any
// other sender is taken as a list, and codes in the range from KT_UNDO_LIST_ADD_HEAD to
// KT_UNDO_LIST_SET_AT rebuild the rows, as keys may have come, gone or changed.
void CAnimationTimeLine::OnChange(KTChangeObject* sender, int code, void* data) {
    (void)data;
    if (sender != nullptr && m_object != nullptr && sender == static_cast<KTChangeObject*>(m_object)) {
        if (code == CNamedObject::changeDescription || code == CNamedObject::changeName) {
            m_labelText = m_object->GetName();
            InvalidateAll(true);
        }
        return;
    }
    if (code >= KT_UNDO_LIST_ADD_HEAD && code <= KT_UNDO_LIST_SET_AT)
        Rebuild(true);
}

int CAnimationTimeLine::RowOfList(const CKeyFrameList* list) const {
    for (int i = 0; i < m_lists.GetSize(); ++i)
        if (m_lists.GetList(i) == list)
            return i;
    return -1;
}

void CAnimationTimeLine::Reevaluate(CKeyFrameList* list) {
    if (m_object != nullptr)
        m_object->ReevaluateMaterial(list);
}

// The event carries the fixed kControlId, whatever id the window was created with, so the parent
// has to match on that constant. The parent's handler runs before this returns.
void CAnimationTimeLine::Notify(int code) {
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(KT_EVT_NOTIFY, kControlId);
    event.SetInt(code);
    event.SetEventObject(this);
    parent->GetEventHandler()->SafelyProcessEvent(event);
}

bool CAnimationTimeLine::IsEditingEnabled() const {
    return m_document != nullptr && m_document->IsAnimateMode();
}

// ---------------------------------------------------------------------------------------------
// Geometry

double CAnimationTimeLine::FrameAtX(int x) const {
    // Reverses the mapping used for painting and keeps the fraction: with the ruler at 100, offset
    // 50 and 10 pixels per frame, x 175 is (175 - 50) / 10 = 12.5. Points left of frame 0 give 0.
    return std::max(0.0, double(x - (m_rulerRect.left - m_hScrollPos)) / m_pixelsPerFrame);
}

// The row is a hint that saves a search; if it is out of range, the row is looked up from the
// list. Returns false, with rect untouched, for a null key or a list that is not bound.
bool CAnimationTimeLine::GetKeyRect(KTKeyFrame* key, CKeyFrameList* list, int row, TimeLineRect& rect) const {
    if (key == nullptr)
        return false;
    if (row < 0 || row >= m_lists.GetSize())
        row = RowOfList(list);
    if (row < 0)
        return false;
    const int origin = m_rulerRect.left - m_hScrollPos;
    // Times beyond the strip are clipped to it, so that every edge fits 32 bits.
    const double limit = double(m_stripWidth) + 2.0 * m_pixelsPerFrame;
    const auto edge = [&](double t) {
        return Trunc(std::clamp(LayoutTime(t) * m_pixelsPerFrame + 0.005, -m_pixelsPerFrame, limit));
    };
    // The end frame counts in full, hence the + 1. At 10 pixels per frame a key from 3 to 5 spans
    // 30 to 60 - 1 = 59 from the origin. The 0.005 in edge lifts products that rounding left just
    // below a whole pixel, which truncation would otherwise move one pixel left.
    rect.left = origin + edge(key->GetStartTime());
    rect.right = origin + edge(key->GetEndTime() + 1.0) - 1;
    rect.top = m_rowsRect.top - m_vScrollPos + kRowHeight * row;
    rect.bottom = rect.top + m_startGlyph.height;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Frame-rate controls

void CAnimationTimeLine::UpdateFpsControls() {
    // Filling the controls can set off their change handlers. While this bit is set, OnFpsEnter
    // ignores them and StoreFrameRate does not mark the document as modified, so showing a rate is
    // not mistaken for an edit.
    m_flags |= kFillingFps;
    wxWindow* box = GetFpsBox();
    wxWindow* spin = GetFpsSpin();
    if (m_params != nullptr) {
        for (wxWindow* window : {static_cast<wxWindow*>(m_fpsLabel), spin, box})
            if (window != nullptr)
                window->Enable(true);
        if (m_fpsBox != nullptr)
            m_fpsBox->SetValue(int(m_params->framesPerSecond));
        if (m_fpsSpin != nullptr)
            m_fpsSpin->SetPos(int(m_params->framesPerSecond));
    } else {
        if (m_fpsSpin != nullptr)
            m_fpsSpin->SetPos(1);
        if (m_fpsBox != nullptr)
            m_fpsBox->Clear();
        for (wxWindow* window : {spin, box, static_cast<wxWindow*>(m_fpsLabel)})
            if (window != nullptr)
                window->Enable(false);
    }
    m_flags &= ~kFillingFps;
}

// Puts the stored rate back into the box. After a rejected entry this replaces the bad text, and
// after an accepted one it shows the normal form of the number.
void CAnimationTimeLine::ShowParametersRate() {
    if (m_params == nullptr || m_fpsBox == nullptr)
        return;
    m_flags |= kFillingFps;
    m_fpsBox->SetValue(int(m_params->framesPerSecond));
    m_flags &= ~kFillingFps;
}

// A rate equal to the stored one returns early, so leaving the box without a change does not mark
// the document as modified. The spin is moved along with the rate, so that its next step starts
// from there.
void CAnimationTimeLine::StoreFrameRate(int rate) {
    if (m_document == nullptr || m_params == nullptr)
        return;
    if (rate < 1 || rate > 99 || uint32_t(rate) == m_params->framesPerSecond)
        return;
    m_params->framesPerSecond = uint32_t(rate);
    if (m_fpsSpin != nullptr)
        m_fpsSpin->SetPos(rate);
    if ((m_flags & kFillingFps) == 0) {
        m_document->SetModified(true, false);
        m_document->SetFlagBits(CAppDoc::kFlagLayoutChanged);
    }
}

void CAnimationTimeLine::OnFpsText(wxCommandEvent&) {
    // Typing is taken when the box is left or Enter is pressed: a rate of 1 to 99 only.
}

void CAnimationTimeLine::OnFpsEnter(wxCommandEvent&) {
    if (m_document == nullptr || m_params == nullptr || m_fpsBox == nullptr || (m_flags & kFillingFps))
        return;
    const wxString text = m_fpsBox->GetText();
    long value = 0;
    // At most two characters are accepted, so 100 fails by its length, while 0 and -5 pass as
    // numbers and fail the range test. 07 is valid, is stored as 7 and then shown as 7.
    const bool valid = !text.empty() && text.length() <= 2 && text.IsNumber() && text.ToLong(&value) &&
                       value >= 1 && value <= 99;
    if (valid)
        StoreFrameRate(int(value));
    ShowParametersRate();
}

void CAnimationTimeLine::OnFpsSpin(wxSpinEvent& event) {
    if (m_document == nullptr || m_params == nullptr || m_fpsSpin == nullptr)
        return;
    (void)event;
    // The rate is read from the control rather than from the event, and the box is filled
    // afterwards so that both show the same number.
    const int rate = m_fpsSpin->GetPos();
    StoreFrameRate(rate);
    ShowParametersRate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void CAnimationTimeLine::OnPaint(wxPaintEvent&) {
    // A paint handler has to create its wxPaintDC even if it draws nothing, so this stands before
    // the returns. Without a document the static text is shown in place of the time line.
    wxPaintDC dc(this);
    if (m_document == nullptr) {
        if (m_noObjectText != nullptr && !m_noObjectText->IsShown())
            m_noObjectText->Show();
        return;
    }
    if (m_noObjectText != nullptr && m_noObjectText->IsShown())
        m_noObjectText->Hide();
    wxMemoryDC* buffer = GetScreenBackBuffer();
    const wxSize client = GetClientSize();
    if (buffer == nullptr || client.x <= 0 || client.y <= 0)
        return;
    // The back buffer must cover the client area; if it is smaller, nothing is copied, as the part
    // beyond it would have no content.
    const wxSize bufferSize = buffer->GetSize();
    if (bufferSize.x < client.x || bufferSize.y < client.y)
        return;
    // A clipping region left on the buffer by earlier drawing would hold back the background fill.
    buffer->DestroyClippingRegion();
    FillRect(*buffer, {0, 0, client.x, client.y}, SysColour(wxSYS_COLOUR_BTNFACE));
    PaintAll(*buffer);
    buffer->DestroyClippingRegion();
    dc.Blit(0, 0, client.x, client.y, buffer, 0, 0);
}

// The order matters where areas touch: the splitter is drawn after the labels and rows beside it,
// and the border comes last because it frames the whole drawing area.
void CAnimationTimeLine::PaintAll(wxDC& dc) {
    const bool enabled = IsEditingEnabled();
    PaintRuler(dc, enabled);
    PaintRows(dc, enabled);
    PaintRowLabels(dc, enabled);
    DrawSplitter(dc);
    Draw3DBorder(m_drawRect.ToWx(), dc, true);
}

void CAnimationTimeLine::PaintRuler(wxDC& dc, bool enabled) {
    if (m_document == nullptr || m_params == nullptr)
        return;
    const wxColour face = SysColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = SysColour(wxSYS_COLOUR_BTNSHADOW);
    const int L = m_rulerRect.left, R = m_rulerRect.right;
    const int origin = L - m_hScrollPos;
    const double p = m_pixelsPerFrame;
    FillRect(dc, m_rulerRect, face);
    FillRect(dc, {L, 2, R, 22}, face);
    Line(dc, SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), L, 2, R, 2);
    Line(dc, shadow, L, 20, R, 20);
    Line(dc, SysColour(wxSYS_COLOUR_3DDKSHADOW), L, 21, R, 21);
    // 2. Ticks at the visible frame boundaries.
    dc.SetPen(wxPen(shadow, 1));
    // Starts at the frame under the left edge instead of frame 0, so the cost depends on the
    // visible width and not on the offset. With offset 55 and 10 pixels per frame the loop starts
    // at frame 5, skips it at L - 5 and draws frame 6 at L + 5.
    for (double f = std::max(0.0, std::floor(m_hScrollPos / p));; f += 1.0) {
        const int x = origin + Trunc(f * p);
        if (x > R)
            break;
        if (x < L)
            continue;
        dc.DrawLine(x, 3, x, 6);
        dc.DrawLine(x, 20, x, 18);
    }
    const double length = LayoutTime(m_params->length);
    // The last frame takes up a full cell, so the bar ends at length + 1: a length of 49 at 10
    // pixels per frame ends 500 pixels from frame 0. The end marker is placed one pixel after
    // that.
    const int xe = Trunc((length + 1.0) * p + L - m_hScrollPos);
    if (xe >= L) {
        const TimeLineRect bar{L, 6, std::min(xe, R + 1), 18};
        FillRect(dc, bar, enabled ? shadow : face);
        if (!bar.IsEmpty())
            Draw3DBorder(bar.ToWx(), dc, false);
    }
    // From here on markers and numbers may begin or end outside the ruler, and the clip keeps them
    // off the label column and the scroll bar.
    dc.SetClippingRegion(wxRect(L, 0, std::max(0, R - L), m_rowsRect.bottom));
    dc.SetFont(KTGetLightFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int markerLeft = Trunc(m_currentFrame * p + L - m_hScrollPos + 1);
    m_currentMarker.DrawMarker(dc, {markerLeft, 3, Trunc(markerLeft + p - 1), 21});
    if (enabled)
        m_endMarker.DrawEndMarker(dc, {xe + 1, 3, Trunc(xe + 1 + p - 1), 22});
    else
        m_endMarker.rect = TimeLineRect();
    // 7. Frame numbers: 1 at frame 0, then 10 at frame 9, 20 at 19, ...; in reverse mode from the length
    // down, with nothing below 0.
    dc.SetTextForeground(TextColour(enabled));
    // With ten frames per label and 10 pixels per frame a step is 100, which puts the label 10 at
    // 90, the left edge of frame 9.
    const double step = m_framesPerLabel * p;
    // The label k > 0 stands at origin + 0.9 step + (k - 1) step; start at the first one in view.
    long k = std::max(0L, long(std::floor((m_hScrollPos - 0.9 * step) / step)));
    for (;; ++k) {
        const double x = k == 0 ? origin : origin + 0.9 * step + double(k - 1) * step;
        if (x > R)
            break;
        // Reversed, a length of 45 with ten frames per label gives 45, 35, 25, 15 and 5, and the
        // loop ends at -5. A value of exactly 0 is shown as 1 in both directions, since the
        // displayed numbers start at 1.
        const double v = m_reversed ? length - double(k) * m_framesPerLabel : double(k) * m_framesPerLabel;
        if (v < 0.0)
            break;
        if (x < L)
            continue;
        const unsigned value = v == 0.0 ? 1u : unsigned(std::trunc(v));
        dc.DrawText(wxString::Format("%u", value), Trunc(x) + 1, 6);
    }
    dc.DestroyClippingRegion();
    PaintLabelHeader(dc, enabled);
}

// Draws the name above the label column. The column hangs on the ruler's left edge, so it moves
// along when a short strip is centred.
void CAnimationTimeLine::PaintLabelHeader(wxDC& dc, bool enabled) {
    if (m_document == nullptr || m_params == nullptr)
        return;
    const int xl = m_rulerRect.left + 2 - m_labelWidth;
    const int xr = xl + m_labelWidth - m_splitterRect.Width() - 2;
    EtchedLine(dc, xl, xr, 21);
    // The font height comes from a text resource, and 12 stands if that holds no number. Its sign
    // is dropped because the pixel size given to the font must not be negative.
    long height = 12;
    LoadStringText(kHeaderHeightId).ToLong(&height);
    wxFont font(wxFontInfo(wxSize(0, int(std::abs(height)))).Bold().FaceName(LoadStringText(kHeaderFaceId)));
    dc.SetFont(font);
    const wxString text = wxString::FromUTF8(m_labelText.GetString());
    const wxSize extent = dc.GetTextExtent(text);
    const int top = 2 + (20 - extent.y) / 2;
    // The clip ends at the text or at the column's edge, whichever comes first, so a long name is
    // cut off before the splitter.
    const int right = std::min(xl + extent.x + 4, xr);
    if (right <= xl)
        return;
    dc.SetClippingRegion(wxRect(xl, top, right - xl, extent.y + 1));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(TextColour(enabled));
    dc.DrawText(text, xl + 2, top);
    dc.DestroyClippingRegion();
}

// Each visible row is drawn in two passes over the same key rectangles: first the bars, then the
// glyphs, so that no bar covers the glyph of a neighbouring key. The union of the key rectangles
// over all rows is collected on the way, as the stretch handle needs it.
void CAnimationTimeLine::PaintRows(wxDC& dc, bool enabled) {
    const wxColour background = SysColour(enabled ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE);
    if (m_rowsRect.IsEmpty())
        return;
    dc.SetClippingRegion(m_rowsRect.ToWx());
    FillRect(dc, m_rowsRect, background);
    const wxColour keyColour = enabled ? wxColour(255, 0, 0) : wxColour(255, 204, 204);
    const wxColour spanColour = enabled ? wxColour(0, 255, 0) : wxColour(204, 255, 204);
    const wxColour shadow = SysColour(wxSYS_COLOUR_BTNSHADOW);
    const double p = m_pixelsPerFrame;
    const int origin = m_rulerRect.left - m_hScrollPos;
    const int startWidth = m_startGlyph.width;
    const int endWidth = m_endGlyph.width;
    // The key rectangles of the keys in view, computed once for both passes.
    std::vector<TimeLineRect> keys;
    TimeLineRect all;
    bool anyKey = false;
    // The second test guards against a list that has been added before RebuildRows made a
    // rectangle for it.
    for (int i = 0; i < m_lists.GetSize() && size_t(i) < m_rowRects.size(); ++i) {
        CKeyFrameList* list = m_lists.GetList(i);
        const TimeLineRect& strip = m_rowRects[size_t(i)];
        const int top = strip.top + m_rowsRect.top - m_vScrollPos;
        const int bottom = strip.bottom + m_rowsRect.top - m_vScrollPos;
        if (bottom < m_rowsRect.top - 3 || top > m_rowsRect.bottom + 3) {
            // Out of view: only its keys' extent counts, for the stretch handle.
            if (list != nullptr)
                for (int k = 0; k < list->GetKeyCount(); ++k) {
                    TimeLineRect rect;
                    if (GetKeyRect(list->GetKey(k), list, i, rect)) {
                        all = anyKey ? all.Union(rect) : rect;
                        anyKey = true;
                    }
                }
            continue;
        }
        const int left = m_rowsRect.left, right = m_rowsRect.right + 1;
        Line(dc, *wxBLACK, left - 2, bottom - 1, right, bottom - 1);
        dc.SetPen(wxPen(shadow, 1));
        for (double f = std::max(0.0, std::floor(m_hScrollPos / p));; f += 1.0) {
            const int x = origin + Trunc(f * p);
            if (x > right)
                break;
            if (x >= left)
                dc.DrawLine(x, top - 3, x, bottom - 1);
        }
        if (list == nullptr)
            continue;
        keys.clear();
        for (int k = 0; k < list->GetKeyCount(); ++k) {
            TimeLineRect rect;
            if (GetKeyRect(list->GetKey(k), list, i, rect))
                keys.push_back(rect);
        }
        // The stretch between two keys gets the span colour and the key itself the key colour,
        // with room left for the glyphs at both ends. The first key has no predecessor, so no span
        // is drawn before it, and the glyph pass below gives it no start glyph.
        for (size_t k = 0; k < keys.size(); ++k) {
            const TimeLineRect& K = keys[k];
            if (k > 0)
                FillRect(dc, {keys[k - 1].right + 1, top + 3, K.left, bottom - 4}, spanColour);
            FillRect(dc, {K.left + startWidth, top + 3, K.right - endWidth + 1, bottom - 4}, keyColour);
        }
        CAnimationTimeSlider& start = enabled ? m_startGlyph : m_startGlyphPale;
        CAnimationTimeSlider& end = enabled ? m_endGlyph : m_endGlyphPale;
        for (size_t k = 0; k < keys.size(); ++k) {
            const TimeLineRect& K = keys[k];
            all = anyKey ? all.Union(K) : K;
            anyKey = true;
            // Glyphs well outside the view are skipped, but only after their key has been added to
            // the union, so scrolling does not change where the stretch handle belongs.
            if (K.right < left - 20 || K.left > right + 20)
                continue;
            if (k > 0)
                start.DrawGlyph(dc, K.left, K.top);
            end.DrawGlyph(dc, K.right - endWidth, K.top);
        }
    }
    // The handle stands two pixels after the last key of any row and is one frame wide: with
    // all.right 159 and 10 pixels per frame it runs from 161 to 170. Without editing or keys its
    // rectangle is emptied, so that no old position remains.
    if (enabled && anyKey)
        m_stretchHandle.DrawEndMarker(dc, {all.right + 2, all.top, Trunc(all.right + 2 + p - 1), all.bottom});
    else
        m_stretchHandle.rect = TimeLineRect();
    // Drawn last within the clip, so the highlight lies over bars, glyphs and handle.
    if (!m_highlightRect.IsEmpty())
        FillRect(dc, m_highlightRect, shadow);
    dc.DestroyClippingRegion();
}

// The column ends one splitter width before the rows, and it scrolls vertically by the same offset
// as they do, which keeps each label level with its keys. An empty column, as in a very low
// window, draws nothing.
void CAnimationTimeLine::PaintRowLabels(wxDC& dc, bool enabled) {
    const TimeLineRect column{m_rowsRect.left - m_labelWidth, m_rowsRect.top,
                              m_rowsRect.left - m_splitterRect.Width(), m_rowsRect.bottom};
    if (column.IsEmpty())
        return;
    const wxColour face = SysColour(wxSYS_COLOUR_BTNFACE);
    FillRect(dc, column, face);
    dc.SetClippingRegion(column.ToWx());
    dc.SetFont(KTGetLightFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(TextColour(enabled));
    for (int i = 0; i < m_lists.GetSize() && size_t(i) < m_rowRects.size(); ++i) {
        const TimeLineRect strip = m_rowRects[size_t(i)].Offset(0, m_rowsRect.top - m_vScrollPos);
        if (strip.bottom < column.top || strip.top > column.bottom)
            continue;
        FillRect(dc, {column.left - 2, strip.top + 1, column.right + 2, strip.bottom}, face);
        if (CKeyFrameList* list = m_lists.GetList(i))
            dc.DrawText(wxString::FromUTF8(list->GetLabel().GetString()), column.left + 12, strip.top);
        EtchedLine(dc, column.left, column.right + 1, strip.bottom - 1);
    }
    dc.DestroyClippingRegion();
}

// Light on the left and two darker lines on the right make the bar look raised. The right edge is
// exclusive, so the last pixel column is at right - 1.
void CAnimationTimeLine::DrawSplitter(wxDC& dc) {
    const TimeLineRect& r = m_splitterRect;
    if (r.IsEmpty())
        return;
    FillRect(dc, r, SysColour(wxSYS_COLOUR_BTNFACE));
    Line(dc, SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), r.left, r.top, r.left, r.bottom);
    Line(dc, SysColour(wxSYS_COLOUR_BTNSHADOW), r.right - 2, r.top, r.right - 2, r.bottom);
    Line(dc, SysColour(wxSYS_COLOUR_3DDKSHADOW), r.right - 1, r.top, r.right - 1, r.bottom);
}
