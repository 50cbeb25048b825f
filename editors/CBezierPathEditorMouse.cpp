// CBezierPathEditorView: presses, drags, releases, double-clicks, keys, the context menu, auto-scroll
// and the cursor.

#include "editors/CBezierPathEditorView.h"

#include "app/AppResources.h"
#include "editors/CPointPropertiesDialog.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "pages/KTControlDrawing.h"

#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Turns mouse, keyboard and timer input into selections, path edits, zooms and cursor shapes. A
// press stores a model anchor and the kind of thing hit; moves beyond a small threshold then feed
// the delta from that anchor to a check followed by a move, and the anchor advances only when the
// move is accepted. Model coordinates are integers, a thousand to one path unit, so path calls
// receive values divided by 1000. kUndoPending lets the first change of a gesture open and close
// an undo step, while later ones open none. Release clears the drag state, and a timer continues a
// drag that has left the window.
constexpr unsigned kMovePointsStepId = 6101;
// Handle drags of both sides open their step with this id; the id above serves moves of selected
// points and of whole sub-paths.
constexpr unsigned kMoveHandleStepId = 6103;
// The editing menu of menu bar 228 that the context menu shows.
constexpr int kEditorMenuBarId = 228;
// Looked up by label in the loaded menu bar, so it must match the resource; without a match no
// context menu opens.
const char* const kEditorMenuLabel = "Path";

// Loads a cursor at its first use and keeps it in a function-local map. The returned reference
// stays valid while more cursors are added, because std::map does not move its elements.
const wxCursor& EditorCursor(int id) {
    static std::map<int, wxCursor> cursors;
    auto found = cursors.find(id);
    if (found == cursors.end())
        found = cursors.emplace(id, LoadCursorResource(id)).first;
    return found->second;
}

// The cursor of each transform-box code (0, 1 ... 16, -1 as 17).
int BoxCursor(int code) {
    switch (code) {
    // Opposite handles share one cursor, since both are dragged along the same line: 1 and 5 are
    // corners on one diagonal, 2 and 6 the top and bottom sides.
    case 1:
    case 5:
        return 177;
    case 2:
    case 6:
        return 176;
    case 3:
    case 7:
        return 175;
    case 4:
    case 8:
        return 178;
    // The four rotate zones outside the corners.
    case 9:
    case 10:
    case 11:
    case 12:
        return 846;
    // Skew zones: 13 and 15 at the top and bottom shear sideways, 14 and 16 at the sides shear up
    // and down.
    case 13:
    case 15:
        return 672;
    case 14:
    case 16:
        return 673;
    case -1:
        return 665;
    default:
        return 667;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Presses

void CBezierPathEditorView::OnLeftDownEvent(wxMouseEvent& event) {
    if (m_window == nullptr)
        return;
    // Focus brings the arrow and Shift keys here. Capture keeps moves and the release coming when
    // the pointer leaves the window; the test avoids a second capture that would need its own
    // release.
    m_window->SetFocus();
    if (!m_window->HasCapture())
        m_window->CaptureMouse();
    const wxPoint at = event.GetPosition();
    const KTIntPoint model = WindowToModel(at.x, at.y);
    // The anchor is in model units, m_mousePosition in path units: model x 1500 is stored as 1.5
    // there.
    m_dragAnchor = model;
    m_dragStarted = 0;
    m_mousePosition = CVector2D(model.x / 1000.0, model.y / 1000.0);
    // The transform box decides first.
    if ((m_state & (kBoxShown | kBoxAllowed)) == (kBoxShown | kBoxAllowed) && PressOnTransformBox(at))
        return;
    switch (m_editMode) {
    case kAddMode: {
        bool created = false;
        if (m_editedObject == nullptr)
            created = CreateDefaultObject();
        if (HasPath()) {
            // The insert target of the press itself (an undo may have removed the one of the last move).
            if (HitTestInsertTarget())
                m_state |= kOverInsertTarget;
            else
                m_state &= ~kOverInsertTarget;
            if (m_newPointKind == 2)
                AddCornerPoint(model.x, model.y);
            else
                AddNewPoint(model.x, model.y,
                            m_newPointKind == 0 ? CBezierControlPoint::smooth : CBezierControlPoint::corner);
            RefreshPointProperties();
            Redraw();
        }
        // Runs after the point is added, and only when this press created the object; adding to an
        // existing object ends no step here.
        if (created)
            UndoManager::EndStep();
        break;
    }
    case kZoomMode:
        if (m_window->HasCapture())
            m_window->ReleaseMouse();
        // Band kind 2 zooms and kind 1 selects. Start and end begin equal, so a release without a
        // move leaves an empty band, which FinishRubberBand takes as a plain click.
        m_bandKind = 2;
        m_bandStart = m_bandEnd = at;
        m_window->CaptureMouse();
        break;
    case kSelectMode: {
        if (!HasPath())
            break;
        // A point or handle under the pointer wins over the segment running through it. A press on
        // a bare segment leaves the selection alone and prepares a drag of the whole sub-path.
        if (HitTestPointOrHandle(model.x, model.y) == kHitNothing && HitTestInsertTarget()) {
            m_hitKind = kHitSegment;
            break;
        }
        const int result = ClickSelect(model.x, model.y);
        if (result == kHitPoint || result == kHitInHandle || result == kHitOutHandle) {
            if (m_currentPoint != nullptr) {
                // The press may land a few pixels off its target. Moving both the anchor and the
                // pointer to the exact position makes later deltas count from the point itself;
                // moving just one of them would make the first drag jump by that offset.
                const CVector exact = result == kHitInHandle    ? m_currentPoint->GetInHandle()
                                      : result == kHitOutHandle ? m_currentPoint->GetOutHandle()
                                                                : m_currentPoint->GetPosition();
                m_dragAnchor = ToModel(exact);
                m_window->WarpPointer(ModelToWindow(exact).x, ModelToWindow(exact).y);
            }
            Redraw();
        } else if (result == kHitRemoved) {
            Redraw();
            // Nothing is left to drag after a removal, so the hit is cleared before the next move
            // can act on it.
            m_hitKind = kHitNothing;
        } else {
            // A press on empty ground dismisses the transform box and starts a selection band.
            m_state &= ~(kBoxAllowed | kBoxShown);
            if (m_window->HasCapture())
                m_window->ReleaseMouse();
            m_bandKind = 1;
            m_bandStart = m_bandEnd = at;
            m_window->CaptureMouse();
            Redraw();
        }
        break;
    }
    default:
        break;
    }
}

// Ends a band for both a normal release and a lost capture. The kind is copied and reset first, so
// the band counts as finished while the selection or zoom runs.
void CBezierPathEditorView::FinishRubberBand(const wxPoint& at) {
    const int kind = m_bandKind;
    m_bandKind = 0;
    m_bandEnd = at;
    KTIntRect band;
    // Sorts the corners, so a band pulled up or to the left works like one pulled down and to the
    // right.
    band.SetNormalized(m_bandStart.x, m_bandStart.y, m_bandEnd.x, m_bandEnd.y);
    // Drawn only when both sides are at least one pixel.
    const bool drawn = band.xmax - band.xmin >= 1 && band.ymax - band.ymin >= 1;
    if (kind == 1) {
        // A band that is too thin, or a RubberBandSelect that returns false, leaves the pending
        // undo flag and the hit kind as they were.
        if (drawn && RubberBandSelect(band)) {
            m_state &= ~kUndoPending;
            m_hitKind = kHitNothing;
        }
    } else if (kind == 2) {
        if (drawn) {
            ZoomToRect(band);
        } else {
            // A click without a band zooms one step at the press position, not at the release
            // position.
            const KTIntPoint model = WindowToModel(m_bandStart.x, m_bandStart.y);
            ZoomStep(model.x, model.y, false);
        }
        m_viewMoved = 1;
    }
    Redraw();
}

// wxWidgets expects a window that captures the mouse to handle this event. It carries no position,
// so the band ends at the last one seen by a move.
void CBezierPathEditorView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_bandKind != 0)
        FinishRubberBand(m_bandEnd);
}

// ---------------------------------------------------------------------------------------------
// Moves

void CBezierPathEditorView::OnMotionEvent(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    KTIntPoint model = WindowToModel(at.x, at.y);
    m_mousePosition = CVector2D(model.x / 1000.0, model.y / 1000.0);
    UpdateCursor();
    // While a band is open, moves just stretch it; no drag code below runs.
    if (m_bandKind != 0) {
        m_bandEnd = at;
        PaintNow();
        return;
    }
    // Shift keeps the axis with the larger distance from the lock anchor. With the anchor at
    // (1000, 1000) and the pointer at (1300, 1100), y returns to 1000; equal distances lock x. Box
    // mode is left out because DragTransformBox gives Shift its own meaning.
    if ((m_state & kAxisLock) && m_editMode != kBoxMode) {
        const int ax = std::abs(model.x - m_axisLockAnchor.x), ay = std::abs(model.y - m_axisLockAnchor.y);
        if (ay < ax)
            model.y = m_axisLockAnchor.y;
        else
            model.x = m_axisLockAnchor.x;
    }
    const int dx = model.x - m_dragAnchor.x, dy = model.y - m_dragAnchor.y;
    // The threshold shrinks as the scale grows: at a scale of 0.5 it is 10 model units. Once
    // passed, m_dragStarted stays set until the release, so later small moves count too.
    const double threshold = 5.0 / m_scale;
    if (m_hitKind != kHitNothing && (std::abs(dx) > threshold || std::abs(dy) > threshold))
        m_dragStarted = 1;
    // A box drag skips the threshold and takes the raw window position, because it measures from
    // the press and not from the last move.
    if (m_editMode == kBoxMode && m_transformHitCode != 0 && (m_state & kBoxDragging)) {
        DragTransformBox(at, event.ShiftDown(), event.ControlDown());
        return;
    }
    if (!m_dragStarted)
        return;
    switch (m_hitKind) {
    case kHitPoint:
        // A refused move leaves the anchor where it was. If the pointer goes 200 units too far and
        // comes back 150, the next delta is 50 from the last accepted position, so point and
        // pointer stay together.
        if (CanMoveSelectedPoints(dx, dy)) {
            MoveSelectedPoints(dx, dy);
            m_dragAnchor = model;
            PaintNow();
            RefreshPointProperties();
        }
        break;
    case kHitInHandle:
        if (DragInHandle(dx, dy)) {
            m_dragAnchor = model;
            PaintNow();
        }
        break;
    case kHitOutHandle:
        if (DragOutHandle(dx, dy)) {
            m_dragAnchor = model;
            PaintNow();
        }
        break;
    case kHitSegment:
        if (CanMoveAllPoints(dx, dy)) {
            // Just the first accepted move of this drag opens an undo step; the flag is reset on
            // release.
            MoveSubpathAtSegment(dx, dy, m_segmentStepOpen == 0);
            m_segmentStepOpen = 1;
            m_dragAnchor = model;
            PaintNow();
            RefreshPointProperties();
        }
        break;
    default:
        break;
    }
}

// Does no range check of its own, so callers ask CanMoveSelectedPoints first. With kUndoPending
// set, it wraps the move in a step and clears the flag, so the next call in the same gesture opens
// none.
void CBezierPathEditorView::MoveSelectedPoints(int dx, int dy) {
    if (m_path == nullptr)
        return;
    const bool record = (m_state & kUndoPending) != 0;
    if (record)
        BeginUndoStepById(kMovePointsStepId, this);
    for (KTPosition pos = m_path->GetFirstSelectedPosition(); pos; pos = m_path->GetNextSelectedPosition(pos))
        m_path->MovePointBy(pos, dx / 1000.0, dy / 1000.0);
    if (record) {
        UndoManager::EndStep();
        m_state &= ~kUndoPending;
    }
}

namespace {

// The handle drag of either side: the dragged handle and its mirror must stay in the square.
template <class Set>
bool DragHandle(CBezierPathEditorView& view, uint32_t& state, CBezierControlPoint* point,
                const CVector& dragged, const CVector& opposite, int dx, int dy, Set set) {
    if (point == nullptr)
        return false;
    const bool record = (state & CBezierPathEditorView::kUndoPending) != 0;
    if (record)
        BeginUndoStepById(kMoveHandleStepId, &view);
    // The opposite handle is tested as if it moved by the reverse delta. With handles at x 1.0 and
    // -1.0 and dx 250, the tested positions are 1250 and -1250.
    const CVector moved(dragged.x * 1000.0 + dx, dragged.y * 1000.0 + dy, 0.0);
    const CVector mirrored(opposite.x * 1000.0 - dx, opposite.y * 1000.0 - dy, 0.0);
    // Comes before the range test, so the view can start scrolling even when this particular move
    // is refused.
    view.CheckAutoScroll(moved);
    bool done = false;
    if (CBezierPathEditorView::IsInsideEditingSquare(moved) &&
        CBezierPathEditorView::IsInsideEditingSquare(mirrored)) {
        set(CVector(moved.x / 1000.0, moved.y / 1000.0, 0.0));
        done = true;
    }
    if (record) {
        UndoManager::EndStep();
        state &= ~CBezierPathEditorView::kUndoPending;
    }
    return done;
}

} // namespace

// Returns true only when the handle was moved; callers advance the drag anchor on that result.
// DragOutHandle does the same with the two handles swapped.
bool CBezierPathEditorView::DragInHandle(int dx, int dy) {
    CBezierControlPoint* point = m_currentPoint;
    if (point == nullptr || m_path == nullptr)
        return false;
    return DragHandle(*this, m_state, point, point->GetInHandle(), point->GetOutHandle(), dx, dy,
                      [&](const CVector& target) { m_path->DragPointInHandle(point, target); });
}

bool CBezierPathEditorView::DragOutHandle(int dx, int dy) {
    CBezierControlPoint* point = m_currentPoint;
    if (point == nullptr || m_path == nullptr)
        return false;
    return DragHandle(*this, m_state, point, point->GetOutHandle(), point->GetInHandle(), dx, dy,
                      [&](const CVector& target) { m_path->DragPointOutHandle(point, target); });
}

namespace {

// Tests the two handles at their shifted positions, not the point itself. Handles are in path
// units and the delta in model units, hence the factor 1000.
bool HandlesStayInside(const CBezierControlPoint* point, int dx, int dy) {
    for (const CVector& handle : {point->GetInHandle(), point->GetOutHandle()})
        if (!CBezierPathEditorView::IsInsideEditingSquare(
                CVector(handle.x * 1000.0 + dx, handle.y * 1000.0 + dy, 0.0)))
            return false;
    return true;
}

} // namespace

// All or nothing: one handle that would leave the square refuses the move for the whole selection,
// which keeps the selected points in the same relation to each other. This is no pure query, as it
// can start or stop auto-scroll for the current point. An empty selection gives false.
bool CBezierPathEditorView::CanMoveSelectedPoints(int dx, int dy) {
    if (m_path == nullptr || m_path->GetFirstSelectedPosition() == nullptr)
        return false;
    for (KTPosition pos = m_path->GetFirstSelectedPosition(); pos;
         pos = m_path->GetNextSelectedPosition(pos)) {
        CBezierControlPoint* point = m_path->GetPoints()->GetPoint(pos);
        if (!HandlesStayInside(point, dx, dy))
            return false;
        if (point == m_currentPoint) {
            const CVector p = point->GetPosition();
            CheckAutoScroll(CVector(p.x * 1000.0 + dx, p.y * 1000.0 + dy, 0.0));
        }
    }
    return true;
}

// Gives false for an empty path and stops at the first point that would leave the square. Unlike
// CanMoveSelectedPoints, it does not touch auto-scroll.
bool CBezierPathEditorView::CanMoveAllPoints(int dx, int dy) {
    if (m_path == nullptr || m_path->GetPointCount() == 0)
        return false;
    for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;)
        if (!HandlesStayInside(m_path->GetPoints()->GetNextPoint(pos), dx, dy))
            return false;
    return true;
}

void CBezierPathEditorView::MoveSubpathAtSegment(int dx, int dy, bool openStep) {
    if (m_path == nullptr || m_insertTarget == nullptr)
        return;
    if (openStep)
        BeginUndoStepById(kMovePointsStepId, this);
    CBezierControlPointList* points = m_path->GetPoints();
    KTPosition start = m_insertTarget;
    // GetPrevPoint returns the point at pos and steps pos back, so the position is saved first.
    // The walk ends at the point that starts the sub-path, or at the head of the list.
    for (KTPosition pos = m_insertTarget; pos;) {
        KTPosition at = pos;
        if (points->GetPrevPoint(pos)->StartsSubPath()) {
            start = at;
            break;
        }
        start = at;
    }
    for (KTPosition pos = start; pos;) {
        KTPosition at = pos;
        CBezierControlPoint* point = points->GetNextPoint(pos);
        // The first point also reports a sub-path start, so it is exempt from the stop test. In
        // A(start) B C D(start) E with the target at C, the walk back finds A, then A, B and C
        // move and D ends the loop.
        if (at != start && point->StartsSubPath())
            break;
        m_path->MovePointBy(point, dx / 1000.0, dy / 1000.0);
    }
    if (openStep)
        UndoManager::EndStep();
}

// ---------------------------------------------------------------------------------------------
// Releases and double-clicks

void CBezierPathEditorView::OnLeftUpEvent(wxMouseEvent& event) {
    // A band has its own ending, and the drag clean-up below is skipped for it.
    if (m_bandKind != 0) {
        if (m_window != nullptr && m_window->HasCapture())
            m_window->ReleaseMouse();
        FinishRubberBand(event.GetPosition());
        return;
    }
    m_hitKind = kHitNothing;
    m_state &= ~kUndoPending;
    // Closes the undo step that the press on the box opened.
    if (m_state & kBoxShown)
        ReleaseTransformBox();
    // Without this the timer would go on scrolling after the button is up.
    StopAutoScroll();
    if (m_window != nullptr && m_window->HasCapture())
        m_window->ReleaseMouse();
    UpdateTimeLineKeys();
    m_dragStarted = 0;
    // Lets the next segment drag open a step of its own.
    m_segmentStepOpen = 0;
}

void CBezierPathEditorView::OnLeftDoubleClickEvent(wxMouseEvent& event) {
    if (m_editMode == kSelectMode) {
        const KTIntPoint model = WindowToModel(event.GetX(), event.GetY());
        // OnEditDoubleClick receives no position, so the stored one is brought up to date first.
        m_mousePosition = CVector2D(model.x / 1000.0, model.y / 1000.0);
        OnEditDoubleClick(event.ShiftDown());
    }
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// Keys

void CBezierPathEditorView::OnKeyDownEvent(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_SHIFT) {
        if (m_editMode == kSelectMode) {
            m_shiftHeld = 1;
            UpdateCursor();
        }
        // Key repeat sends this event again while Shift is held; the flag test keeps the first
        // anchor. The anchor is the handle being dragged, or else the current point.
        if (!(m_state & kAxisLock) && m_currentPoint != nullptr) {
            const CVector anchor = m_hitKind == kHitInHandle    ? m_currentPoint->GetInHandle()
                                   : m_hitKind == kHitOutHandle ? m_currentPoint->GetOutHandle()
                                                                : m_currentPoint->GetPosition();
            m_axisLockAnchor = ToModel(anchor);
            m_state |= kAxisLock;
            Redraw();
        }
    } else if (key == WXK_CONTROL) {
        if (m_editMode == kSelectMode) {
            m_ctrlHeld = 1;
            UpdateCursor();
        }
    } else if (key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN) {
        double distance = CPointPropertiesDialog::GetNudgeStep();
        if (wxGetKeyState(WXK_SHIFT))
            distance *= 10.0;
        // Converts path units to model units and cuts off any fraction: a step of 0.25 gives 250,
        // or 2500 with Shift. Up is positive because model y grows upwards.
        const int step = int(distance * 1000.0);
        const int dx = key == WXK_LEFT ? -step : key == WXK_RIGHT ? step : 0;
        const int dy = key == WXK_UP ? step : key == WXK_DOWN ? -step : 0;
        if (CanMoveSelectedPoints(dx, dy)) {
            // Holding an arrow key repeats this event. Only the first accepted nudge sets
            // kUndoPending, so the repeats open no further steps.
            if (!m_arrowStepOpen) {
                m_state |= kUndoPending;
                m_arrowStepOpen = 1;
            }
            MoveSelectedPoints(dx, dy);
            Redraw();
            RefreshPointProperties();
        }
        // Box drags compute from m_boxAtPress, so both copies of the bounds are read again after a
        // nudge.
        if (m_transformPath != nullptr) {
            GetTransformBounds(m_box, false);
            for (int i = 0; i < 4; ++i)
                m_boxAtPress[i] = m_box[i];
        }
    } else if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        DeleteSelectedPoints();
        Redraw();
    }
    event.Skip();
}

void CBezierPathEditorView::OnKeyUpEvent(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_SHIFT && m_editMode == kSelectMode) {
        m_shiftHeld = 0;
        UpdateCursor();
    }
    // Checked in any edit mode, because pressing Shift sets the lock in any mode too.
    if (key == WXK_SHIFT && (m_state & kAxisLock)) {
        m_state &= ~kAxisLock;
        Redraw();
    }
    if (key == WXK_CONTROL && m_editMode == kSelectMode) {
        m_ctrlHeld = 0;
        UpdateCursor();
    }
    // The release of any key ends the run of nudges, and the next arrow press starts a new undo
    // step.
    m_arrowStepOpen = 0;
    StopAutoScroll();
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// The context menu

void CBezierPathEditorView::OnContextMenuEvent(wxContextMenuEvent& event) {
    if (m_window == nullptr)
        return;
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard may bring no position; the pointer position then stands in
    // for it.
    at = at == wxDefaultPosition ? m_window->ScreenToClient(wxGetMousePosition())
                                 : m_window->ScreenToClient(at);
    // In zoom mode the right button zooms and no menu appears.
    if (m_editMode == kZoomMode) {
        const KTIntPoint model = WindowToModel(at.x, at.y);
        ZoomStep(model.x, model.y, true);
        m_viewMoved = 1;
        Redraw();
        return;
    }
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kEditorMenuBarId));
    const int index = bar != nullptr ? bar->FindMenu(kEditorMenuLabel) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    // Remove detaches the menu and hands it to the caller, so it is no longer deleted with the
    // bar. PopupMenu returns once the menu is closed, so the menu lives long enough.
    std::unique_ptr<wxMenu> editing(bar->Remove(size_t(index)));
    m_window->PopupMenu(editing.get(), at);
}

// ---------------------------------------------------------------------------------------------
// Auto-scroll

void CBezierPathEditorView::CheckAutoScroll(const CVector& modelPosition) {
    const wxPoint at = ModelToWindow(modelPosition.x / 1000.0, modelPosition.y / 1000.0);
    const int right = m_clientWidth, bottom = m_clientHeight;
    if (at.x >= 0 && at.x <= right && at.y >= 0 && at.y <= bottom) {
        StopAutoScroll();
        return;
    }
    // Starts the timer once per excursion; the step below is renewed on each call, so the speed
    // follows the distance.
    if (!(m_state & kAutoScrollRunning)) {
        if (m_autoScrollTimer != nullptr)
            m_autoScrollTimer->Start(kAutoScrollPeriodMs);
        m_state |= kAutoScrollRunning;
    }
    // The step is the overshoot past the border, with y turned upwards. In a window 800 wide and
    // 600 high, a position of (812, 605) gives (12, -5).
    m_autoScrollStep.x = at.x < 0 ? at.x : at.x > right ? at.x - right : 0;
    m_autoScrollStep.y = at.y < 0 ? -at.y : at.y > bottom ? bottom - at.y : 0;
}

// Returns whether scrolling was running. The step is zeroed too, so no old overshoot remains.
bool CBezierPathEditorView::StopAutoScroll() {
    if (!(m_state & kAutoScrollRunning))
        return false;
    if (m_autoScrollTimer != nullptr)
        m_autoScrollTimer->Stop();
    m_state &= ~kAutoScrollRunning;
    m_autoScrollStep = KTIntPoint();
    return true;
}

void CBezierPathEditorView::OnTimerEvent(wxTimerEvent& event) {
    if (event.GetId() == kPlaybackTimerId) {
        OnPlaybackTimer();
        return;
    }
    OnAutoScrollTimer();
}

void CBezierPathEditorView::OnAutoScrollTimer() {
    ++m_autoScrollTicks;
    // The copy matters: the checks below call CheckAutoScroll, which may change or zero the
    // member, while the move and the anchor shift must use the same step.
    const KTIntPoint step = m_autoScrollStep;
    // The scroll offset takes the step times m_scale, while the points below take it in model
    // units. y is subtracted because the step points upwards.
    if (step.x != 0)
        m_scrollX = int(m_scrollX + step.x * m_scale);
    if (step.y != 0)
        m_scrollY = int(m_scrollY - step.y * m_scale);
    UpdateScrollBars();
    bool moved = false;
    switch (m_hitKind) {
    case kHitPoint:
        if (CanMoveSelectedPoints(step.x, step.y)) {
            MoveSelectedPoints(step.x, step.y);
            moved = true;
        }
        break;
    case kHitInHandle:
        moved = DragInHandle(step.x, step.y);
        break;
    case kHitOutHandle:
        moved = DragOutHandle(step.x, step.y);
        break;
    default:
        break;
    }
    if (moved) {
        // The points moved without the pointer, so the anchor follows; otherwise the next mouse
        // move would apply this distance again.
        m_dragAnchor.x += step.x;
        m_dragAnchor.y += step.y;
    }
    Redraw();
}

// Pulls handles back within 5 path units of the origin on each axis. A handle is stored as a
// length and direction from its point, so both are recomputed: with the point at (4, 0), a handle
// at (6, 1) becomes (5, 1), an offset of (1, 1) and a length of about 1.414.
void CBezierPathEditorView::ClampHandles(CBezierControlPoint* point) {
    if (point == nullptr)
        return;
    const auto clamped = [](const CVector& h) {
        return CVector(std::clamp(h.x, -5.0, 5.0), std::clamp(h.y, -5.0, 5.0), 0.0);
    };
    const auto outside = [](const CVector& h) { return h.x < -5.0 || h.x > 5.0 || h.y < -5.0 || h.y > 5.0; };
    const CVector out = point->GetOutHandle();
    if (outside(out)) {
        const CVector d = clamped(out) - point->GetPosition();
        point->SetOutLength(d.Length());
        // An offset of zero length has no direction, so the former one is kept.
        if (d.Length() > 0.0)
            point->SetOutDirection(NormalizedOr(d, point->GetOutDirection()));
    }
    const CVector in = point->GetInHandle();
    if (outside(in)) {
        const CVector d = clamped(in) - point->GetPosition();
        point->SetInLength(d.Length());
        if (d.Length() > 0.0)
            point->SetInDirection(NormalizedOr(d, point->GetInDirection()));
    }
}

// ---------------------------------------------------------------------------------------------
// The cursor

void CBezierPathEditorView::UpdateCursor() {
    if (m_window == nullptr)
        return;
    int id = 0;
    const int x = int(m_mousePosition.x * 1000.0), y = int(m_mousePosition.y * 1000.0);
    switch (m_editMode) {
    case kAddMode:
        // Also keeps kOverInsertTarget current, so in add mode this call changes state and not
        // just the picture.
        if (HitTestInsertTarget()) {
            m_state |= kOverInsertTarget;
            id = 466;
        } else {
            m_state &= ~kOverInsertTarget;
            id = 464;
        }
        break;
    case kSelectMode:
        // Held keys come before a running drag, and a drag before the hit test, so the cursor does
        // not flicker when a dragged point passes over others.
        if (m_shiftHeld) {
            id = 849;
        } else if (m_ctrlHeld) {
            id = 850;
        } else if (m_hitKind != kHitNothing) {
            id = m_hitKind == kHitPoint ? 470 : m_hitKind == kHitSegment ? 472 : 471;
        } else {
            const int hit = HitTestPointOrHandle(x, y);
            if (hit == kHitPoint)
                id = 470;
            else if (hit != kHitNothing)
                id = 471;
            else
                id = HitTestInsertTarget() ? 472 : 463;
        }
        break;
    case kZoomMode:
        id = 462;
        break;
    case kBoxMode:
        // The cursor chosen at the start of a box drag stays until the release.
        if (m_state & kBoxDragging)
            return;
        id = BoxCursor(HitTestTransformBox(m_window->ScreenToClient(wxGetMousePosition())));
        break;
    default:
        break;
    }
    m_cursorId = id;
    m_window->SetCursor(EditorCursor(id));
}
