// The time line under the mouse and its context menu: hit test, key and marker drags, stretching,
// the splitter, auto-scroll, the current frame and the key-frame commands.

#include "editors/CAnimationTimeLine.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "editors/CKeyFrameProperties.h"
#include "foundation/UndoManager.h"
#include "pages/CInformationTextWindow.h"
#include "pages/KTControlDrawing.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationParameters.h"
#include "scene/KTKeyFrame.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// These ids go to ApplyCursor, which treats 0 as "no cursor chosen", so a cursor id must not be 0.
constexpr int kSplitterCursor = 106;
constexpr int kMoveCursor = 178;
constexpr int kLeftEdgeCursor = 265;
constexpr int kRightEdgeCursor = 266;
// Ids of printf-style texts for ShowInfoText. kSpanText is given two meaningful numbers, a start
// and an end; for the other three callers pass 0.0 as the second.
constexpr int kEndText = 1700;
constexpr int kStartText = 1701;
constexpr int kFrameText = 1702;
constexpr int kSpanText = 1703;
constexpr int kContextMenuId = 1001;
constexpr uint32_t kSplineFlag = 0x1;

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2, and drags to the left and right behave
// alike. NaN and infinity give 0, and large values are clamped first, because converting an
// out-of-range double to int is undefined.
int Trunc(double value) {
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// Gate shared by OnUpdateKeyCommand and OnKeyCommand: an id not listed here is skipped by both and
// goes on to other handlers. A new key command has to be added here as well as in their switches.
bool IsKeyCommand(int id) {
    switch (id) {
    case cmd::kDeleteAllKeys:
    case cmd::kKeyToCurrentFrame:
    case cmd::kDeleteKey:
    case cmd::kKeySpline:
    case cmd::kKeyProperties:
    case cmd::kCopyKey:
    case cmd::kPasteKey:
    case cmd::kInsertKey:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hit test

int CAnimationTimeLine::HitTest(int x, int y, bool includeFirst, CTimeLineHit& hit) const {
    // The result is 1 only for a key. A gap also returns 0 but leaves hit.list, hit.row, hit.frame
    // and a cell rectangle filled in, and the paste and insert commands rely on that. Outside the
    // rows hit is not touched at all, so a caller that reads it after a 0 must clear it first.
    if (!m_rowsRect.Contains(x, y))
        return 0;
    hit.key = nullptr;
    hit.list = nullptr;
    hit.nextKey = nullptr;
    hit.previousKey = nullptr;
    hit.row = -1;
    hit.minTime = 0.0;
    // Upper bound for a key with no successor: it may be dragged up to 200 frames past the
    // animation length, so a length of 100 allows 300.
    hit.maxTime = (m_params != nullptr ? m_params->length : 0.0) + 200.0;
    hit.onLeftEdge = hit.onRightEdge = 0;
    hit.frame = FrameAtX(x);
    // 3. The first row holding the point.
    const int dx = m_rulerRect.left - m_hScrollPos;
    // Row rectangles are stored unscrolled and relative to the strip; dx and dy bring them into
    // window coordinates. The mouse point itself stays in window coordinates throughout.
    const int dy = m_rowsRect.top - m_vScrollPos;
    int row = -1;
    for (size_t i = 0; i < m_rowRects.size(); ++i) {
        TimeLineRect r = m_rowRects[i].Offset(dx, dy);
        // The row is grown by one pixel to the right and downwards for the test. Where two grown
        // rows overlap, the lower index wins because the loop stops at the first match.
        ++r.right;
        ++r.bottom;
        if (r.Contains(x, y)) {
            row = int(i);
            break;
        }
    }
    if (row < 0)
        return 0;
    CKeyFrameList* list = m_lists.GetList(row);
    if (list == nullptr)
        return 0;
    hit.list = list;
    hit.row = row;
    hit.previousKey = nullptr;
    // Stays 1 until a non-null key has been passed over, so a null entry at the head does not use
    // up the "first key" status.
    hit.isFirstKey = 1;
    const int count = list->GetKeyCount();
    for (int k = 0; k < count; ++k) {
        KTKeyFrame* key = list->GetKey(k);
        if (key == nullptr)
            continue;
        TimeLineRect rect;
        // With includeFirst false the first key cannot be hit, but it still counts as the previous
        // key for the one after it.
        if ((includeFirst || !hit.isFirstKey) && GetKeyRect(key, list, row, rect) && rect.Contains(x, y)) {
            hit.rect = rect;
            hit.key = key;
            // The neighbours bound the drag so that keys cannot overlap: with a previous key
            // ending at 10 and a next one starting at 20, the range is 11 to 19. Without a
            // previous key the lower bound stays 0.
            if (hit.previousKey != nullptr)
                hit.minTime = hit.previousKey->GetEndTime() + 1.0;
            hit.nextKey = k + 1 < count ? list->GetKey(k + 1) : nullptr;
            if (hit.nextKey != nullptr)
                hit.maxTime = hit.nextKey->GetStartTime() - 1.0;
            // Each edge zone covers offsets 0 to 3 from that side. In a key at most 6 pixels wide
            // one point can lie in both zones, so callers have to choose which flag they test
            // first.
            hit.onLeftEdge = x - rect.left >= 0 && x - rect.left <= 3;
            hit.onRightEdge = rect.right - x >= 0 && rect.right - x <= 3;
            return 1;
        }
        hit.previousKey = key;
        hit.isFirstKey = 0;
    }
    // 4. A gap: its neighbours and its one-frame cell.
    hit.nextKey = hit.previousKey = nullptr;
    // The bounds are worked out afresh from the frame. With keys at 0 to 0 and 10 to 20, frame 5
    // gives 1 to 9. When no key follows, maxTime stays 0.
    hit.minTime = hit.maxTime = 0.0;
    for (int k = 0; k < count; ++k) {
        KTKeyFrame* key = list->GetKey(k);
        if (key == nullptr)
            continue;
        if (key->GetEndTime() < hit.frame)
            hit.previousKey = key;
        if (key->GetStartTime() > hit.frame) {
            hit.nextKey = key;
            hit.minTime = hit.previousKey != nullptr ? hit.previousKey->GetEndTime() + 1.0 : 1.0;
            hit.maxTime = key->GetStartTime() - 1.0;
            break;
        }
    }
    if (hit.nextKey == nullptr && hit.previousKey != nullptr)
        hit.minTime = hit.previousKey->GetEndTime() + 1.0;
    const TimeLineRect strip = m_rowRects[size_t(row)].Offset(dx, dy);
    // The cell starts on a whole frame: frame 5.7 at 8 pixels per frame starts at dx + 40 and is 8
    // wide. This rectangle becomes the highlight for a possible paste.
    hit.rect.left = dx + Trunc(std::trunc(hit.frame) * m_pixelsPerFrame);
    hit.rect.right = hit.rect.left + Trunc(m_pixelsPerFrame);
    hit.rect.top = strip.top - 1;
    hit.rect.bottom = strip.bottom - 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CAnimationTimeLine::ApplyCursor(int id) {
    // OnMouseMove passes 0 during a drag, so the cursor chosen at the press stays until the button
    // is released.
    if (id == 0)
        return;
    // The resource is loaded only when the id changes, since this runs on every mouse move.
    if (id != m_cursorId || !m_cursor.IsOk()) {
        m_cursor = LoadCursorResource(id);
        m_cursorId = id;
    }
    SetCursor(m_cursor);
}

// Copies the hit, so its time bounds stay as they were at the press for the whole drag. Times
// count from 0 but are shown from 1, hence the + 1.0 here and in the other info texts.
void CAnimationTimeLine::SetDragRecord(const CTimeLineHit& hit) {
    m_dragHit = hit;
    if (hit.key != nullptr)
        ShowInfoText(kSpanText, hit.key->GetStartTime() + 1.0, hit.key->GetEndTime() + 1.0);
}

// Picks one drag by priority: key, marker band, stretch handle, splitter. It sets the matching
// kDrag flag, stores the press point and captures the mouse; OnMouseMove and the auto-scroll timer
// then act on the flag, and OnLeftUp clears it. With editing disabled, only the current frame and
// the splitter can be dragged.
void CAnimationTimeLine::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    const int x = event.GetX(), y = event.GetY();
    const bool enabled = IsEditingEnabled();
    int cursor = 0;
    CTimeLineHit hit;
    if (enabled && HitTest(x, y, true, hit)) {
        // 1. A key (the body of a first key does nothing).
        if (!(hit.isFirstKey && !hit.onRightEdge)) {
            SetDragRecord(hit);
            if (KTKeyFrame* key = m_dragHit.key) {
                cursor = m_dragHit.onLeftEdge ? kLeftEdgeCursor : m_dragHit.onRightEdge ? kRightEdgeCursor : kMoveCursor;
                m_pressPoint = wxPoint(x, y);
                // A narrow first key can have both edge flags set. The isFirstKey test sends it on
                // to the right-edge drag, so the start of a first key is not dragged.
                if (m_dragHit.onLeftEdge && !m_dragHit.isFirstKey) {
                    m_flags |= kDragKey | kDragLeftEdge;
                    ShowInfoText(kStartText, key->GetStartTime() + 1.0, 0.0);
                } else if (m_dragHit.onRightEdge) {
                    m_flags |= kDragKey | kDragRightEdge;
                    ShowInfoText(kEndText, key->GetEndTime() + 1.0, 0.0);
                } else {
                    m_flags |= kDragKey;
                    ShowInfoText(kSpanText, key->GetStartTime() + 1.0, key->GetEndTime() + 1.0);
                }
                if (m_infoWindow != nullptr)
                    m_infoWindow->ShowCentredAbove(m_rulerRect.left + m_rulerRect.Width() / 2,
                                                   m_dragHit.rect.bottom + 2);
                // The undo step stays open until OnLeftUp, so the many small changes of one drag
                // are undone together. The capture keeps moves coming when the pointer leaves the
                // window, which auto-scroll depends on.
                BeginUndoStepById(kStepNameId, this);
                CaptureMouse();
            }
        }
    } else if (m_markerBandRect.Contains(x, y)) {
        // 2. The end marker, or the current frame.
        if (enabled && m_endMarker.HitTest(x, y)) {
            m_flags |= kDragEndMarker;
            cursor = kMoveCursor;
            m_pressPoint = wxPoint(x, y);
            BeginUndoStepById(kStepNameId, this);
            CaptureMouse();
        } else {
            if (!m_currentMarker.HitTest(x, y)) {
                // A press beside the marker first brings the current frame there, then drags from
                // it. With the ruler at 100, a scroll of 50 and 8 pixels per frame, x = 230 gives
                // 180 / 8 = 22.5, so frame 22, shown as 23. SetCurrentFrame turns a negative
                // result into 0.
                SetCurrentFrame(std::trunc((x - (m_rulerRect.left - m_hScrollPos)) / m_pixelsPerFrame));
                Update();
            }
            cursor = kMoveCursor;
            m_pressPoint = wxPoint(x, y);
            m_flags |= kDragMarker;
            ShowInfoText(kFrameText, m_currentFrame + 1.0, 0.0);
            CaptureMouse();
        }
    } else if (enabled && m_stretchHandle.HitTest(x, y)) {
        BeginUndoStepById(kStepNameId, this);
        cursor = kMoveCursor;
        m_flags |= kDragStretch;
        m_pressPoint = wxPoint(x, y);
        CaptureMouse();
    } else if (m_splitterRect.Contains(x, y)) {
        cursor = kSplitterCursor;
        m_pressPoint = wxPoint(x, y);
        BeginSplitterDrag();
        CaptureMouse();
    }
    ApplyCursor(cursor);
}

// One step of a key drag, shared by pointer moves and the auto-scroll timer. It returns true only
// when the step counts as a change, and the callers notify the views on that basis.
bool CAnimationTimeLine::KeyDragStep(int dx) {
    if (m_flags & kDragLeftEdge)
        return DragKeyEdge(dx, false);
    if (m_flags & kDragRightEdge)
        return DragKeyEdge(dx, true);
    return MoveKey(dx);
}

void CAnimationTimeLine::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    const int x = event.GetX(), y = event.GetY();
    int cursor = 0;
    if ((m_flags & kDrags) == 0) {
        CTimeLineHit hit;
        if (IsEditingEnabled() && HitTest(x, y, true, hit)) {
            if (hit.isFirstKey)
                cursor = hit.onRightEdge ? kRightEdgeCursor : 0;
            else
                cursor = hit.onLeftEdge ? kLeftEdgeCursor : hit.onRightEdge ? kRightEdgeCursor : kMoveCursor;
        } else if (m_currentMarker.HitTest(x, y)) {
            cursor = kMoveCursor;
        } else if (IsEditingEnabled() && (m_endMarker.HitTest(x, y) || m_stretchHandle.HitTest(x, y))) {
            cursor = kMoveCursor;
        } else if (m_splitterRect.Contains(x, y)) {
            cursor = kSplitterCursor;
        }
    } else if (m_flags & kDragKey) {
        // While the pointer is outside the rows the timer makes the steps and this branch makes
        // none. A step too short for a whole frame returns false and leaves the press point alone,
        // so slow movement adds up: at 8 pixels per frame, 5 pixels do nothing, but 9 from the
        // same press point move one frame.
        if (!CheckAutoScroll(x, m_rowsRect.left, m_rowsRect.right) && KeyDragStep(x - m_pressPoint.x)) {
            if (m_flags & kDragLeftEdge)
                m_pressPoint.x = m_dragHit.rect.left;
            else if (m_flags & kDragRightEdge)
                m_pressPoint.x = m_dragHit.rect.right;
            else
                m_pressPoint.x = m_dragHit.rect.left + (m_dragHit.rect.right - m_dragHit.rect.left) / 2;
            Update();
            Notify(kEditFinished);
        }
    } else if (m_flags & (kDragMarker | kDragEndMarker | kDragStretch)) {
        if (!CheckAutoScroll(x, m_rulerRect.left, m_rulerRect.right)) {
            const int dx = x - m_pressPoint.x;
            CAnimationTimeSlider* slider = &m_currentMarker;
            bool changed = false;
            if (m_flags & kDragMarker) {
                changed = DragCurrentFrame(dx);
            } else if (m_flags & kDragEndMarker) {
                changed = StretchAnimation(dx);
                slider = &m_endMarker;
            } else {
                changed = StretchKeys(dx);
                slider = &m_stretchHandle;
            }
            if (changed) {
                Update();
                // The drag steps work from centerX + dx. With the press point on the centre, that
                // sum is the pointer's own x, so the slider follows the pointer without drifting.
                m_pressPoint.x = slider->centerX;
            }
        }
    } else if (m_flags & kDragSplitter) {
        // A refused step keeps the old press point, so a splitter stopped at its limit does not
        // move back until the pointer has returned far enough.
        if (MoveSplitter(x - m_pressPoint.x))
            m_pressPoint.x = x;
    }
    ApplyCursor(cursor);
}

void CAnimationTimeLine::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (m_flags & kDrags) {
        UndoManager::EndStep();
        if (m_flags & kDragKey)
            m_dragHit.Clear();
        StopAutoScroll();
        // When called from OnCaptureLost the capture is already gone, and releasing it again would
        // be an error in wxWidgets.
        if (HasCapture())
            ReleaseMouse();
    }
    if (m_infoWindow != nullptr)
        m_infoWindow->Hide();
    // kDragSplitter is left out here because EndSplitterDrag clears it, after it has removed the
    // inverted bar from the screen.
    m_flags &= ~(kDragKey | kDragRightEdge | kDragLeftEdge | kDragMarker);
    if (m_flags & kDragSplitter)
        EndSplitterDrag();
    m_flags &= ~(kDragEndMarker | kDragStretch);
    // 3. One completion.
    if (m_flags & kKeyChanged) {
        // No notification is needed here: each changed key step was already followed by
        // kEditFinished, from OnMouseMove or from AutoScrollStep.
        m_flags &= ~kKeyChanged;
    } else if (m_flags & kFrameChanged) {
        m_flags &= ~kFrameChanged;
        Notify(kEditFinished);
    } else if (m_flags & kKeysStretched) {
        m_flags &= ~kKeysStretched;
        Notify(kEditFinished);
    } else if (m_flags & kAnimationStretched) {
        m_flags &= ~kAnimationStretched;
        Notify(kEditFinished);
    } else if (m_flags & kSplitterMoved) {
        m_flags &= ~kSplitterMoved;
        // The label width follows the splitter only on release; during the drag only the inverted
        // bar moves and the layout is left as it was.
        m_labelWidth = m_splitterRect.right;
        UpdateHorizontalLayout();
    }
}

void CAnimationTimeLine::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The drag ends as a release would.
    wxMouseEvent up(wxEVT_LEFT_UP);
    OnLeftUp(up);
}

// ---------------------------------------------------------------------------------------------
// Auto-scroll

bool CAnimationTimeLine::CheckAutoScroll(int x, int left, int right) {
    // True means the pointer is outside and the timer now drives the drag, so the caller must not
    // make a step of its own. Both limits count as inside.
    if (x >= left && x <= right) {
        StopAutoScroll();
        return false;
    }
    if ((m_flags & kAutoScrolling) == 0) {
        m_autoScroll.Start(100);
        m_flags |= kAutoScrolling;
    }
    // The signed overshoot in pixels is the step for each 100 ms tick, so scrolling speeds up with
    // distance: 12 pixels left of the area gives -12. It is renewed on each move while the timer
    // keeps running.
    m_autoScrollStep = x < left ? x - left : x - right;
    return true;
}

void CAnimationTimeLine::StopAutoScroll() {
    if (m_flags & kAutoScrolling)
        m_autoScroll.Stop();
    m_flags &= ~kAutoScrolling;
}

void CAnimationTimeLine::OnTimer(wxTimerEvent&) {
    AutoScrollStep();
}

void CAnimationTimeLine::AutoScrollStep() {
    const int visible = m_rulerRect.Width();
    // The largest position is the strip width less the visible width plus 1, so 1000 and 400 give
    // 601. The inner max keeps the range valid when the strip is narrower than the view, since
    // std::clamp needs its low bound not above its high one.
    const int position = std::clamp(m_hScrollPos + m_autoScrollStep, 0, std::max(0, m_stripWidth - visible + 1));
    if (position != m_hScrollPos) {
        m_hScrollPos = position;
        UpdateHorizontalScrollBar();
        InvalidateDrawRect();
    }
    // The drag gets the same pixel distance as the scroll, so the dragged item keeps pace with the
    // view. This also runs when the scroll position is already at its limit.
    const int dx = m_autoScrollStep;
    if (m_flags & kDragKey) {
        // The views hear of every changed step, as they do for the steps the pointer makes.
        if (KeyDragStep(dx))
            Notify(kEditFinished);
    } else if (m_flags & kDragMarker) {
        DragCurrentFrame(dx);
    } else if (m_flags & kDragStretch) {
        StretchKeys(dx);
    } else if (m_flags & kDragEndMarker) {
        StretchAnimation(dx);
    }
    Update();
}

// After a pasted or inserted key: the list is evaluated again, the rows are laid out again and
// the view hears of it only when a key was really made.
void CAnimationTimeLine::FinishNewKey(CKeyFrameList* target, bool made) {
    Reevaluate(target);
    InvalidateDrawRect();
    // With the highlight emptied, a later EndContextMenu finds nothing left to repaint.
    m_highlightRect = TimeLineRect();
    Update();
    RebuildRows(true);
    if (made)
        Notify(kEditFinished);
}

// ---------------------------------------------------------------------------------------------
// Drag steps

bool CAnimationTimeLine::MoveKey(int dx) {
    KTKeyFrame* key = m_dragHit.key;
    // Whole frames only: 20 pixels at 8 per frame is 2 frames. A shorter distance returns false
    // and changes nothing.
    int d = Trunc(dx / m_pixelsPerFrame);
    if (key == nullptr || d == 0)
        return false;
    // The step is cut to fit between the neighbours and then applied to both ends, so the duration
    // is kept. A key at 12 to 15 with bounds 11 to 19 and a step of 6 would end at 21, so the step
    // becomes 4 and the key lands on 16 to 19.
    if (key->GetEndTime() + d > m_dragHit.maxTime)
        d = Trunc(m_dragHit.maxTime - key->GetEndTime());
    if (key->GetStartTime() + d < m_dragHit.minTime)
        d = Trunc(m_dragHit.minTime - key->GetStartTime());
    if (d == 0)
        return false;
    TimeLineRect old;
    GetKeyRect(key, m_dragHit.list, m_dragHit.row, old);
    key->SetStartAndEnd(key->GetStartTime() + d, key->GetEndTime() + d);
    Reevaluate(m_dragHit.list);
    RecalcLength();
    TimeLineRect moved;
    GetKeyRect(key, m_dragHit.list, m_dragHit.row, moved);
    m_dragHit.rect = moved;
    if (old.Union(moved) == old)
        return false;
    InvalidateDrawRect();
    m_flags |= kKeyChanged;
    ShowInfoText(kSpanText, key->GetStartTime() + 1.0, key->GetEndTime() + 1.0);
    Reevaluate(m_dragHit.list);
    return true;
}

bool CAnimationTimeLine::DragKeyEdge(int dx, bool atEnd) {
    KTKeyFrame* key = m_dragHit.key;
    const int d = Trunc(dx / m_pixelsPerFrame);
    if (key == nullptr || d == 0)
        return false;
    const double was = atEnd ? key->GetEndTime() : key->GetStartTime();
    double t = was + d;
    // The edge is held first by the key's own other end, then by the neighbour's bound. A key may
    // shrink until start equals end but cannot turn over: dragging the start of 12 to 15 by 5 asks
    // for 17 and gets 15.
    if (atEnd) {
        t = std::max(t, key->GetStartTime());
        t = std::min(t, m_dragHit.maxTime);
    } else {
        t = std::min(t, key->GetEndTime());
        t = std::max(t, m_dragHit.minTime);
    }
    // An edge already at its limit is clamped back to its old value; this returns false so that
    // nothing is repainted or notified.
    if (std::fabs(t - was) <= 1e-10)
        return false;
    if (atEnd)
        key->SetEndTime(t);
    else
        key->SetStartTime(t);
    Reevaluate(m_dragHit.list);
    if (atEnd)
        RecalcLength();
    GetKeyRect(key, m_dragHit.list, m_dragHit.row, m_dragHit.rect);
    InvalidateDrawRect();
    m_flags |= kKeyChanged;
    ShowInfoText(atEnd ? kEndText : kStartText, t + 1.0, 0.0);
    return true;
}

// The marker is held inside the visible ruler; going further is the work of auto-scroll, which
// moves the strip beneath it. This sends its own kMarkerDragged notification, so the callers only
// repaint.
bool CAnimationTimeLine::DragCurrentFrame(int dx) {
    const int L = m_rulerRect.left;
    const int x = std::clamp(m_currentMarker.centerX + dx, L, m_rulerRect.right);
    const double f = std::trunc(std::max(0.0, (x - (L - m_hScrollPos)) / m_pixelsPerFrame));
    if (f == m_currentFrame)
        return false;
    m_currentFrame = f;
    InvalidateDrawRect();
    m_flags |= kFrameChanged;
    ShowInfoText(kFrameText, f + 1.0, 0.0);
    Notify(kMarkerDragged);
    return true;
}

bool CAnimationTimeLine::StretchKeys(int dx) {
    const int L = m_rulerRect.left;
    const int x = std::clamp(m_stretchHandle.centerX + dx, L, m_rulerRect.right);
    // The handle stands at the right edge of the last frame, so one frame is taken off: offset 400
    // at 8 pixels per frame is 50, which makes frame 49 the new end. At the far left this gives
    // -1, which the next test refuses.
    const double n = std::trunc(std::max(0.0, (x - (L - m_hScrollPos)) / m_pixelsPerFrame) - 1.0);
    if (n == m_keysEnd || n <= 0.0 || m_keysEnd <= 0.0)
        return false;
    // Times count from 0, so an end of 99 means 100 frames, and the ratio is taken between frame
    // counts. A new end of 49 gives 50 / 100 = 0.5. Each step scales the keys as the previous step
    // left them, not as they were at the press.
    const double factor = (n + 1.0) / (m_keysEnd + 1.0);
    for (int i = 0; i < m_lists.GetSize(); ++i)
        if (CKeyFrameList* list = m_lists.GetList(i)) {
            list->ScaleTimes(factor);
            Reevaluate(list);
        }
    Rebuild(true);
    InvalidateDrawRect();
    m_flags |= kKeysStretched;
    Notify(kEditFinished);
    return true;
}

bool CAnimationTimeLine::StretchAnimation(int dx) {
    if (m_params == nullptr || m_document == nullptr)
        return false;
    const int L = m_rulerRect.left;
    const int x = std::clamp(m_endMarker.centerX + dx, L, m_rulerRect.right);
    const double n = std::trunc(std::max(0.0, (x - (L - m_hScrollPos)) / m_pixelsPerFrame) - 1.0);
    const double length = m_params->length;
    if (n == length || n <= 0.0 || length <= 0.0)
        return false;
    // Unlike StretchKeys, which scales only the lists shown here, this asks the document to scale
    // its key times. Going from a length of 99 to 149 gives 150 / 100 = 1.5.
    m_document->ScaleKeyTimes((n + 1.0) / (length + 1.0));
    Rebuild(true);
    m_flags |= kAnimationStretched;
    Notify(kEditFinished);
    return true;
}

// Inverting the same rectangle twice restores the pixels, so calls come in pairs:
// BeginSplitterDrag draws the bar, MoveSplitter removes and redraws it, EndSplitterDrag removes
// it. Changing m_splitterRect between the two calls of a pair would leave a stripe behind.
void CAnimationTimeLine::InvertSplitter() {
    wxClientDC dc(this);
    dc.SetLogicalFunction(wxINVERT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(m_splitterRect.ToWx());
}

void CAnimationTimeLine::BeginSplitterDrag() {
    m_flags |= kDragSplitter;
    m_splitterStartRect = m_splitterRect;
    InvertSplitter();
}

void CAnimationTimeLine::EndSplitterDrag() {
    InvertSplitter();
    m_flags &= ~kDragSplitter;
    InvalidateAll();
}

bool CAnimationTimeLine::MoveSplitter(int dx) {
    // A step past a limit is refused whole, not shortened. In a client area 800 wide the right
    // side may reach 700, so from 690 a step of 15 does nothing while one of 10 is accepted.
    if (dx == 0 || m_splitterRect.left + dx < 50 || m_splitterRect.right + dx > GetClientSize().x - 100)
        return false;
    m_flags |= kSplitterMoved;
    InvertSplitter();
    m_splitterRect = m_splitterRect.Offset(dx, 0);
    InvertSplitter();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The current frame and the information window

bool CAnimationTimeLine::SetCurrentFrame(double t) {
    // Written as a negated comparison so that NaN also becomes 0, which t < 0.0 would let through.
    if (!(t >= 0.0))
        t = 0.0;
    if (t == m_currentFrame) {
        ShowInfoText(kFrameText, m_currentFrame + 1.0, 0.0);
        return false;
    }
    const int x = Trunc(t * m_pixelsPerFrame);
    const int visible = m_rulerRect.Width();
    int position = m_hScrollPos;
    // A frame outside the view is brought to its middle: x = 1000 with 400 visible asks for
    // position 800, which is then clamped to the scroll range. A frame already in view does not
    // scroll.
    if (x < m_hScrollPos || x > m_hScrollPos + visible)
        position = x - visible / 2;
    position = std::clamp(position, 0, std::max(0, m_stripWidth - visible + 1));
    m_currentFrame = t;
    if (position != m_hScrollPos) {
        m_hScrollPos = position;
        UpdateHorizontalScrollBar();
        InvalidateAll();
    } else {
        InvalidateDrawRect();
    }
    // Without a native window there is nothing to repaint, but the frame, the text and the
    // notification are still handled.
    if (GetHandle() != nullptr)
        Update();
    ShowInfoText(kFrameText, t + 1.0, 0.0);
    if (m_params != nullptr)
        Notify(kFrameSet);
    return true;
}

// Both numbers are passed to the format whatever the id; printf ignores surplus arguments, so a
// text with one placeholder works. The texts must use floating-point conversions, two at most,
// because a and b are doubles. Output is cut at 255 bytes.
void CAnimationTimeLine::ShowInfoText(int id, double a, double b) {
    if (m_infoWindow == nullptr)
        return;
    if (m_params == nullptr)
        a = b = -1.0;
    // In a reversed time line the left and right edges trade meaning, so the start and end texts
    // are swapped. The span text is left as it is.
    if (m_reversed && (id == kEndText || id == kStartText))
        id = id == kEndText ? kStartText : kEndText;
    const wxString format = LoadStringText(unsigned(id));
    char text[256];
    std::snprintf(text, sizeof text, format.utf8_str().data(), a, b);
    m_infoWindow->SetText(wxString::FromUTF8(text));
}

// ---------------------------------------------------------------------------------------------
// Context menu and key-frame commands

void CAnimationTimeLine::OnRightDown(wxMouseEvent& event) {
    // The context menu follows the press (GTK sends it on the press as well).
    event.Skip();
}

// Keeps two records of the click. m_lastHit holds whatever HitTest found, gaps included, and
// serves paste and insert; m_contextHit is filled only when a key was hit and serves the commands
// on that key. m_copyHit is left alone, so a copy outlives the menu it was made from.
std::unique_ptr<wxMenu> CAnimationTimeLine::PrepareContextMenu(const wxPoint& point) {
    m_contextHit.Clear();
    m_lastHit.Clear();
    m_contextPoint = point;
    if (HitTest(point.x, point.y, true, m_lastHit))
        m_contextHit = m_lastHit;
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kContextMenuId));
    if (bar == nullptr || bar->GetMenuCount() == 0)
        return nullptr;
    // Remove detaches the menu from the bar and hands over its ownership, so the menu survives
    // when the bar is destroyed on return.
    return std::unique_ptr<wxMenu>(bar->Remove(0));
}

void CAnimationTimeLine::EndContextMenu() {
    // The highlight is set while the paste item is being enabled; closing the menu takes it off
    // the screen again.
    if (!m_highlightRect.IsEmpty()) {
        if (GetHandle() != nullptr)
            RefreshRect(m_highlightRect.ToWx(), false);
        m_highlightRect = TimeLineRect();
        Update();
    }
}

void CAnimationTimeLine::OnContextMenu(wxContextMenuEvent& event) {
    if (!IsEditingEnabled() || (m_flags & kDrags) != 0)
        return;
    wxPoint point = event.GetPosition();
    // wxWidgets sends the default position when the menu was opened from the keyboard; the menu
    // then opens at the window's top left corner.
    point = point == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(point);
    std::unique_ptr<wxMenu> menu = PrepareContextMenu(point);
    if (menu == nullptr)
        return;
    // A borrowed pointer, valid only while PopupMenu runs; the local unique_ptr owns the menu.
    m_openMenu = menu.get();
    PopupMenu(menu.get(), point);
    m_openMenu = nullptr;
    EndContextMenu();
}

void CAnimationTimeLine::OnUpdateKeyCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    if (!IsKeyCommand(id)) {
        event.Skip();
        return;
    }
    KTKeyFrame* key = m_contextHit.key;
    switch (id) {
    case cmd::kDeleteAllKeys:
        event.Enable(true);
        break;
    case cmd::kKeyToCurrentFrame:
        // Needs a current frame other than 0 that lies outside the key's own span: for a key at 10
        // to 20, frame 15 disables the item and frame 25 enables it.
        event.Enable(key != nullptr && m_currentFrame != 0.0 &&
                     (m_currentFrame < key->GetStartTime() || m_currentFrame > key->GetEndTime()));
        break;
    case cmd::kDeleteKey:
        event.Enable(key != nullptr && !m_contextHit.isFirstKey);
        break;
    case cmd::kKeySpline:
        event.Enable(key != nullptr);
        event.Check(key != nullptr && (key->GetFlags() & kSplineFlag) != 0);
        break;
    case cmd::kKeyProperties:
    case cmd::kCopyKey:
        event.Enable(key != nullptr);
        break;
    case cmd::kPasteKey: {
        // Paste needs a click in a gap of the very list the key was copied from; another row does
        // not qualify.
        const bool enable = m_copyHit.key != nullptr && m_lastHit.key == nullptr && m_lastHit.list != nullptr &&
                            m_lastHit.list == m_copyHit.list;
        event.Enable(enable);
        if (enable) {
            // This update has a side effect the paste needs: it stores the clicked frame as the
            // target. OnKeyCommand runs this handler before the command, so the frame is current
            // even if the menu never asked.
            m_copyHit.frame = m_lastHit.frame;
            m_highlightRect = m_lastHit.rect;
            if (GetHandle() != nullptr) {
                RefreshRect(m_highlightRect.ToWx(), false);
                Update();
            }
        }
        break;
    }
    case cmd::kInsertKey:
        event.Enable(m_lastHit.key == nullptr && m_lastHit.list != nullptr);
        break;
    default:
        break;
    }
}

void CAnimationTimeLine::OnKeyCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (!IsKeyCommand(id)) {
        event.Skip();
        return;
    }
    // A command runs only as its menu item would be enabled.
    wxUpdateUIEvent update(id);
    update.SetEventObject(this);
    OnUpdateKeyCommand(update);
    if (update.GetSetEnabled() && !update.GetEnabled())
        return;
    KTKeyFrame* key = m_contextHit.key;
    CKeyFrameList* list = m_contextHit.list;
    switch (id) {
    case cmd::kDeleteAllKeys: {
        // The records are dropped first because they may point to keys that are about to be
        // removed.
        m_copyHit.Clear();
        m_contextHit.Clear();
        m_highlightRect = TimeLineRect();
        bool removed = false;
        BeginUndoStepById(kStepNameId, this);
        for (int i = 0; i < m_lists.GetSize(); ++i) {
            CKeyFrameList* each = m_lists.GetList(i);
            if (each == nullptr || each->GetCount() < 2)
                continue;
            KTPosition pos = each->GetHeadPosition();
            // Steps past the head so that the first entry of each list stays: a list of 4 loses 3,
            // and lists with fewer than 2 were skipped above.
            each->GetNext(pos);
            while (pos != nullptr) {
                KTPosition at = pos;
                // The position is advanced before the removal, because the removed one can no
                // longer be used to go on.
                each->GetNext(pos);
                each->RemoveAt(at);
                each->OnKeysChanged();
                removed = true;
            }
            Reevaluate(each);
        }
        RecalcLength();
        UndoManager::EndStep();
        if (removed) {
            Rebuild(false);
            InvalidateAll();
            Update();
        }
        Notify(kEditFinished);
        break;
    }
    case cmd::kKeyToCurrentFrame:
        // Find confirms that the clicked key is still in its list before it is handed to
        // CreateKeyAt, the same call paste uses with the copied key.
        if (list != nullptr && list->Find(key) != nullptr) {
            BeginUndoStepById(kStepNameId, this);
            list->CreateKeyAt(key, m_currentFrame);
            list->OnKeysChanged();
            UndoManager::EndStep();
            m_contextHit.Clear();
            InvalidateDrawRect();
            Update();
            RebuildRows(true);
        }
        Notify(kEditFinished);
        break;
    case cmd::kDeleteKey:
        if (KTPosition pos = list != nullptr ? list->Find(key) : nullptr) {
            BeginUndoStepById(kStepNameId, this);
            list->RemoveAt(pos);
            list->OnKeysChanged();
            UndoManager::EndStep();
            Reevaluate(list);
            // The record still points to the removed key, so it is cleared before anything can use
            // it again.
            m_contextHit.Clear();
            InvalidateDrawRect();
            RecalcLength();
            RebuildRows(true);
        } else {
            RecalcLength();
        }
        Notify(kEditFinished);
        break;
    case cmd::kKeySpline:
        // The key needs no null test here: the item is enabled only with a key, and the check at
        // the top has already turned the command away otherwise.
        BeginUndoStepById(kStepNameId, this);
        if (key->GetFlags() & kSplineFlag)
            key->ClearFlags(kSplineFlag);
        else
            key->SetFlags(kSplineFlag);
        UndoManager::EndStep();
        Reevaluate(list);
        InvalidateDrawRect();
        Notify(kEditFinished);
        break;
    case cmd::kKeyProperties: {
        CKeyFrameProperties dialog(key, nullptr);
        if (dialog.IsLoaded() && dialog.ShowModal() == wxID_OK) {
            Reevaluate(list);
            Notify(kEditFinished);
        }
        break;
    }
    case cmd::kCopyKey:
        // Only the record with its pointer is kept, not a copy of the key, so a paste works from
        // the key as it is at that time.
        m_copyHit = m_contextHit;
        break;
    case cmd::kPasteKey: {
        CKeyFrameList* target = m_copyHit.list;
        // The copied key may have been deleted since; if it is no longer in the list, the command
        // ends before an undo step is opened.
        if (target == nullptr || target->Find(m_copyHit.key) == nullptr)
            break;
        BeginUndoStepById(kStepNameId, this);
        // The new key goes on a whole frame: a click at 12.8 gives 12.
        KTKeyFrame* pasted = target->CreateKeyAt(m_copyHit.key, std::trunc(m_copyHit.frame));
        UndoManager::EndStep();
        FinishNewKey(target, pasted != nullptr);
        break;
    }
    case cmd::kInsertKey: {
        CKeyFrameList* target = m_lastHit.list;
        BeginUndoStepById(kStepNameId, this);
        KTKeyFrame* created = target->CreateAndInsert(std::trunc(m_lastHit.frame));
        UndoManager::EndStep();
        // A null result still leads to a fresh evaluation and layout, but the views are not
        // notified.
        FinishNewKey(target, created != nullptr);
        break;
    }
    default:
        break;
    }
}
