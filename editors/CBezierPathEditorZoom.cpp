// CBezierPathEditorView: scroll bars, size handling, zoom and the view's commands.

#include "editors/CBezierPathEditorView.h"

#include "app/CommandIds.h"
#include "editors/ScreenBackBuffer.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace {

// Pairs a menu command with the zoom percentage it selects.
struct FixedZoom {
    int id;
    double percent;
};

// Each percentage is exact in binary, so the equality test in the check handlers of BindCommands
// holds however the zoom was reached: a step to scale 0.125 gives 0.125 * 100 = 12.5 and ticks the
// 12.5 entry.
constexpr FixedZoom kFixedZooms[] = {
    {cmd::kEditorZoom800, 800.0}, {cmd::kEditorZoom400, 400.0}, {cmd::kEditorZoom200, 200.0},
    {cmd::kEditorZoom150, 150.0}, {cmd::kEditorZoom100, 100.0}, {cmd::kEditorZoom75, 75.0},
    {cmd::kEditorZoom50, 50.0},   {cmd::kEditorZoom25, 25.0},   {cmd::kEditorZoom12, 12.5},
};

} // namespace

// Re-reads the client size, derives the line steps and extents from it and m_scale, then clamps
// both scroll positions. Code that changes m_scale or a scroll position must call this afterwards,
// or the bars and positions disagree.
void CBezierPathEditorView::UpdateScrollBars() {
    if (m_window == nullptr)
        return;
    const wxSize client = m_window->GetClientSize();
    m_clientWidth = std::max(client.x, 0);
    m_clientHeight = std::max(client.y, 0);
    m_lineStepX = std::max(m_clientWidth / 10, 1);
    m_lineStepY = std::max(m_clientHeight / 10, 1);
    m_extentX = m_extentY = int(m_scale * 10000.0);
    const int minimum = int(-kSquare * m_scale), maximum = int(kSquare * m_scale);
    // 2. and 3.: wx positions count from the range's minimum.
    const auto update = [&](int orientation, int page, int extent, int& scroll) {
        if (page < extent) {
            // std::clamp needs its upper bound to be no lower than its lower one; the inner max
            // ensures that when maximum - page falls below minimum.
            scroll = std::clamp(scroll, minimum, std::max(minimum, maximum - page));
            m_window->SetScrollbar(orientation, scroll - minimum, page, maximum - minimum, true);
        } else {
            // The whole extent fits the page, so the position is pinned to the minimum and the
            // thumb fills the bar.
            scroll = minimum;
            m_window->SetScrollbar(orientation, 0, std::max(page, 1), std::max(page, 1), true);
        }
    };
    update(wxHORIZONTAL, m_clientWidth, m_extentX, m_scrollX);
    update(wxVERTICAL, m_clientHeight, m_extentY, m_scrollY);
}

// Serves both bars through one reference to the affected position. Event types not listed below
// leave the position as it is.
void CBezierPathEditorView::OnScrollEvent(wxScrollWinEvent& event) {
    const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
    int& scroll = horizontal ? m_scrollX : m_scrollY;
    const int page = horizontal ? m_clientWidth : m_clientHeight;
    const int line = horizontal ? m_lineStepX : m_lineStepY;
    const int minimum = int(-kSquare * m_scale), maximum = int(kSquare * m_scale);
    const int before = scroll;
    const wxEventType type = event.GetEventType();
    const auto back = [&](int step) {
        if (scroll > minimum)
            scroll = std::max(scroll - step, minimum);
    };
    // If the page is larger than the range, maximum - page lies below minimum; the test then fails
    // and the position cannot be pulled under the minimum.
    const auto forward = [&](int step) {
        if (scroll < maximum - page)
            scroll = std::min(scroll + step, maximum - page);
    };
    if (type == wxEVT_SCROLLWIN_LINEUP)
        back(line);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        forward(line);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        back(page);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        forward(page);
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK && event.GetPosition() + minimum != scroll)
        scroll = event.GetPosition() + minimum;
    // At an end of the range nothing changes, so there is no repaint and the view does not count
    // as moved.
    if (scroll != before && m_window != nullptr) {
        m_window->SetScrollPos(event.GetOrientation(), scroll - minimum, true);
        Redraw();
        m_viewMoved = 1;
    }
}

void CBezierPathEditorView::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    if (m_window == nullptr)
        return;
    const wxSize client = m_window->GetClientSize();
    if (client.x <= 0 && client.y <= 0)
        return;
    // Until the user scrolls or zooms, each resize resets the origin; once m_viewMoved is set, the
    // chosen position survives resizing.
    if (!m_viewMoved)
        ResetScrollOrigin(client.x, client.y);
    if (GetScreenSize() != GetScreenBackBufferSize())
        UpdateScreenBackBuffer();
    // Must follow the origin reset, so that the position it left is clamped to the new client
    // size.
    UpdateScrollBars();
    Redraw();
}

// Takes model units with y pointing down and uses the current m_scale. For x = 100, scale 2 and a
// client width of 400, m_scrollX is 200 - 200 = 0. Near the border the clamping in
// UpdateScrollBars can leave the point off centre.
void CBezierPathEditorView::CenterOn(int x, int y) {
    m_scrollX = int(x * m_scale - m_clientWidth / 2);
    m_scrollY = int(y * m_scale - m_clientHeight / 2);
    UpdateScrollBars();
}

void CBezierPathEditorView::SetZoomPercent(double percent) {
    // The centre has to be read with the old scale, before m_scale changes. With width 400,
    // m_scrollX 100 and scale 1 it is 300; at 200 percent CenterOn then scrolls to 600 - 200 =
    // 400.
    const int cx = int((m_clientWidth / 2 + m_scrollX) / m_scale);
    const int cy = int((m_clientHeight / 2 + m_scrollY) / m_scale);
    m_zoom = percent;
    // The percentage must not be zero, as the next call divides by m_scale.
    m_scale = percent / 100.0;
    CenterOn(cx, cy);
    m_viewMoved = 1;
    Redraw();
}

// Doubles or halves the scale and centres on a model point. At the limit it repaints without
// centring.
void CBezierPathEditorView::ZoomStep(int x, int y, bool zoomOut) {
    if ((!zoomOut && m_scale >= kMaxScale) || (zoomOut && m_scale <= kMinScale)) {
        Redraw();
        return;
    }
    if (zoomOut) {
        m_scale = std::max(m_scale * 0.5, kMinScale);
    } else {
        // 2. From 12.5 % the next step is 50 %.
        m_scale = std::min(m_scale * 2.0, kMaxScale);
        // The exact comparison works because doubling 0.125 gives precisely 0.25. A scale of 0.13
        // becomes 0.26 and is left alone.
        if (m_scale == 0.25)
            m_scale = 0.5;
    }
    m_zoom = m_scale * 100.0;
    // Model y points up while scroll positions grow downward, hence the sign change.
    CenterOn(x, -y);
    m_viewMoved = 1;
    Redraw();
}

void CBezierPathEditorView::ZoomToRect(const KTIntRect& rect) {
    KTIntRect model;
    // The corners are converted while m_scale and the scroll positions still describe the view in
    // which the rectangle was drawn.
    model.SetNormalized(WindowToModel(rect.xmin, rect.ymin), WindowToModel(rect.xmax, rect.ymax));
    // The lower bound of 1 keeps an empty rectangle from causing a division by zero.
    const double width = std::max(1, std::abs(rect.xmax - rect.xmin));
    const double height = std::max(1, std::abs(rect.ymax - rect.ymin));
    // The smaller ratio keeps the whole rectangle visible: 200 x 100 pixels in an 800 x 600 client
    // gives min(6, 4) = 4.
    const double factor = std::min(m_clientHeight / height, m_clientWidth / width);
    m_scale = std::clamp(m_scale * factor, kMinScale, kMaxScale);
    m_zoom = m_scale * 100.0;
    CenterOn((model.xmin + model.xmax) / 2, -((model.ymin + model.ymax) / 2));
    m_viewMoved = 1;
    Redraw();
}

void CBezierPathEditorView::BindCommands() {
    BindEditorCommands();
    for (const FixedZoom& zoom : kFixedZooms) {
        const double percent = zoom.percent;
        Bind(
            wxEVT_MENU, [this, percent](wxCommandEvent&) { SetZoomPercent(percent); }, zoom.id);
        // A scale reached by ZoomToRect, such as 30 percent, may match no entry, and then none is
        // ticked.
        Bind(
            wxEVT_UPDATE_UI, [this, percent](wxUpdateUIEvent& event) { event.Check(m_zoom == percent); },
            zoom.id);
    }
    const auto zoomAboutCentre = [this](bool out) {
        const KTIntPoint centre = WindowToModel(m_clientWidth / 2, m_clientHeight / 2);
        ZoomStep(centre.x, centre.y, out);
        Redraw();
    };
    Bind(
        wxEVT_MENU, [zoomAboutCentre](wxCommandEvent&) { zoomAboutCentre(false); }, cmd::kEditorZoomIn);
    Bind(
        wxEVT_MENU, [zoomAboutCentre](wxCommandEvent&) { zoomAboutCentre(true); }, cmd::kEditorZoomOut);
    // Uses the same limits as ZoomStep, so a command is greyed exactly when its step would do
    // nothing but repaint.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(m_scale < kMaxScale); },
        cmd::kEditorZoomIn);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(m_scale > kMinScale); },
        cmd::kEditorZoomOut);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ToggleTransformBox(); }, cmd::kToggleTransformBox);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Enable(HasPath() && (m_state & kBoxAllowed));
            event.Check((m_state & kBoxShown) != 0);
        },
        cmd::kToggleTransformBox);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TogglePointProperties(); }, cmd::kTogglePointProperties);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check((m_state & kPointPropertiesShown) != 0); },
        cmd::kTogglePointProperties);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Enable(true);
            // The conversion to int drops the fraction, so 12.5 is shown as 12%.
            event.SetText(wxString::Format("%d%%", int(m_zoom)));
        },
        cmd::kStatusZoom);
}
