// The editing operations of the bezier editors on a CBezierPath: selection, adding, inserting,
// deleting, reversing, moving and transforming points, and hit testing in the editor's plane.

#include <climits>
#include <cmath>

#include "foundation/CMatrix.h"
#include "foundation/KTIntPoint.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "scene/CBezierKeyFrame.h"

namespace {

// Largest distance per axis, in path units, at which InsertPoint takes a click as hitting a start
// point. The zoom does not change it.
constexpr double kClickTolerance = 0.004;

// Converting NaN or an out-of-range double to int32_t is undefined, so these are settled before
// the cast: NaN gives 0 and large values stop at the limits. 2.7 becomes 3.2 and is cut to 3.
int32_t RoundToPixel(double v) {
    v += 0.5;
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483647.0)
        return -INT32_MAX;
    return int32_t(v);
}

CVector Lerp(const CVector& x, const CVector& y, double t) {
    return (1.0 - t) * x + t * y;
}

// Straight handles along d, a third of its length each; a zero d keeps the point's directions.
void GiveStraightHandles(CBezierControlPoint& point, const CVector& d) {
    // For d = (3, 0, 0) both lengths become 1, with the out handle along +x and the in handle
    // along -x. Two neighbours treated this way are joined by a straight line.
    const double third = d.Length() / 3.0;
    const CVector unit = NormalizedOr(d, point.GetOutDirection());
    point.SetOutLength(third);
    point.SetInLength(third);
    point.SetOutDirection(unit);
    point.SetInDirection(NormalizedOr(-d, point.GetInDirection()));
}

} // namespace

// Selection.

KTPosition CBezierPath::GetFirstSelectedPosition() const {
    for (KTPosition pos = m_points->GetHeadPosition(); pos;) {
        // GetNextPoint moves pos on, so the position has to be saved before the point is read.
        KTPosition at = pos;
        if (m_points->GetNextPoint(pos)->IsSelected())
            return at;
    }
    return nullptr;
}

KTPosition CBezierPath::GetNextSelectedPosition(KTPosition pos) const {
    if (!pos)
        return nullptr;
    // Steps over pos itself first; otherwise a loop that passes back the last result would find
    // the same point forever.
    m_points->GetNext(pos);
    while (pos) {
        KTPosition at = pos;
        if (m_points->GetNextPoint(pos)->IsSelected())
            return at;
    }
    return nullptr;
}

KTPosition CBezierPath::GetLastSelectedPosition() const {
    for (KTPosition pos = m_points->GetTailPosition(); pos;) {
        KTPosition at = pos;
        if (m_points->GetPrevPoint(pos)->IsSelected())
            return at;
    }
    return nullptr;
}

int CBezierPath::GetFirstSelectedIndex() const {
    // Counts from 1, which leaves 0 free to mean that nothing is selected.
    int index = 1;
    for (KTPosition pos = m_points->GetHeadPosition(); pos; ++index)
        if (m_points->GetNextPoint(pos)->IsSelected())
            return index;
    return 0;
}

int CBezierPath::CountSelected() const {
    int count = 0;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        count += m_points->GetNextPoint(pos)->IsSelected() ? 1 : 0;
    return count;
}

void CBezierPath::SelectAll() {
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        m_points->GetNextPoint(pos)->SetSelected(true);
}

void CBezierPath::DeselectAll() {
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        m_points->GetNextPoint(pos)->SetSelected(false);
}

// Adding and removing.

int CBezierPath::AppendPoint(CBezierControlPoint* point) {
    DeselectAll();
    if (m_points->GetCount() > 0) {
        CBezierControlPoint* last = m_points->GetPoint(m_points->GetTailPosition());
        const CVector d = point->GetPosition() - last->GetPosition();
        // Only a last point with no handle lengths and no out direction in x and y is straightened
        // toward the new one; handles already shaped are kept. AddControlPoint deals with the new
        // point alone, so the changed last point is copied to the first key here.
        if (last->GetOutLength() == 0.0 && last->GetInLength() == 0.0 && last->GetOutDirection().x == 0.0 &&
            last->GetOutDirection().y == 0.0) {
            GiveStraightHandles(*last, d);
            CopyPointToFirstKey(last);
        }
        GiveStraightHandles(*point, d);
    }
    AddControlPoint(point);
    return 1;
}

// Tries closing the latest sub-path, then closing the whole path, and only then inserts. When a
// closing test succeeds, or when after is null, point is put into no list and stays with the
// caller; the null case still returns 1.
int CBezierPath::InsertPoint(CBezierControlPoint* point, KTPosition after, double zoom) {
    const CVector n = point->GetPosition();
    if (m_points->GetCount() > 0) {
        // Walks back from the tail to the latest start of a sub-path and tests that one only; the
        // break keeps earlier starts out. A hit marks the tail point as closing, which
        // ForEachSegment turns into a segment back to that start.
        for (KTPosition pos = m_points->GetTailPosition(); pos;) {
            CBezierControlPoint* candidate = m_points->GetPrevPoint(pos);
            if (!candidate->StartsSubPath())
                continue;
            const CVector s = candidate->GetPosition();
            if (std::fabs(n.x - s.x) <= kClickTolerance && std::fabs(n.y - s.y) <= kClickTolerance) {
                m_points->GetPoint(m_points->GetTailPosition())->SetClosesSubPath(true);
                return 0;
            }
            break;
        }
        const CVector f = m_points->GetPoint(m_points->GetHeadPosition())->GetPosition();
        if (!IsClosed() && std::fabs(n.x - f.x) <= kClickTolerance &&
            std::fabs(n.y - f.y) <= kClickTolerance && std::fabs(n.z - f.z) <= kClickTolerance) {
            SetClosed(true);
            return 0;
        }
        DeselectAll();
    }
    if (!after)
        return 1;
    CBezierControlPoint* a = m_points->GetPoint(after);
    // The new point follows a, so the closing segment must now leave from the new point. Left on
    // a, the closing word would end the sub-path one point early.
    if (a->ClosesSubPath()) {
        a->SetClosesSubPath(false);
        point->SetClosesSubPath(true);
    }
    KTPosition next = after;
    m_points->GetNext(next);
    // c is the far end of the segment being split: the next point, or the first point when after
    // is the tail of a closed path. It is null at the tail of an open path, where the new point
    // gets straight handles instead.
    CBezierControlPoint* c = next ? m_points->GetPoint(next)
                                  : (IsClosed() ? m_points->GetPoint(m_points->GetHeadPosition()) : nullptr);
    if (c) {
        CBezierPathSegment segment;
        segment.SetEndPoints(a, c);
        const double t = FindParameterNear(n.x, n.y, segment.GetCoefficients(), zoom);
        // -1 means the click is not near the curve; the point then keeps its own position and
        // handles, and the neighbours are untouched.
        if (t != -1.0) {
            // de Casteljau at t.
            const CVector e = a->GetPosition(), fh = a->GetOutHandle(), g = c->GetInHandle(),
                          h = c->GetPosition();
            // Splits the curve without changing its shape. With e (0,0), fh (0,1), g (1,1), h
            // (1,0) and t = 0.5, s is (0.25,0.75), w is (0.75,0.75) and b is (0.5,0.75). The new
            // handles are 0.25 long, and the outer ones shrink from 1 to 0.5.
            const CVector j = Lerp(e, fh, t), m = Lerp(fh, g, t), p = Lerp(g, h, t);
            const CVector s = Lerp(j, m, t), w = Lerp(m, p, t);
            const CVector b = Lerp(s, w, t);
            point->SetPosition(b);
            point->SetInDirection(NormalizedOr(s - b, point->GetInDirection()));
            point->SetInLength((s - b).Length());
            point->SetOutDirection(NormalizedOr(w - b, point->GetOutDirection()));
            point->SetOutLength((w - b).Length());
            // j lies on the line from e to fh, and p on the line from g to h, so the neighbours
            // need new lengths but keep their directions.
            a->SetOutLength((j - e).Length());
            c->SetInLength((p - h).Length());
            CopyPointToFirstKey(a);
            CopyPointToFirstKey(c);
        }
    } else {
        GiveStraightHandles(*point, n - a->GetPosition());
    }
    // The keys hold their copies in the same order as the path, so the place found here also tells
    // InsertPointIntoKeys where each copy belongs.
    const int index = m_points->GetPositionIndex(after);
    m_points->InsertAfter(after, point);
    InsertPointIntoKeys(index, point);
    return 1;
}

int CBezierPath::DeleteSelectedPoints() {
    // Deleting a start hands the starting word to the following point and drops the next closing
    // word met. With A starting and C closing in A, B, C, deleting A leaves B as the start and C
    // no longer closing. If B is selected too, it passes the start on in turn.
    bool startPending = false, openingPending = false;
    int index = 0;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;) {
        KTPosition at = pos;
        CBezierControlPoint* point = m_points->GetNextPoint(pos);
        if (startPending) {
            point->SetStartsSubPath(true);
            startPending = false;
        }
        if (point->ClosesSubPath() && openingPending) {
            point->SetClosesSubPath(false);
            openingPending = false;
        }
        if (!point->IsSelected()) {
            // Counts only the points kept, since each removal moves the later ones down in the
            // keys. Deleting the first two points therefore removes index 0 twice.
            ++index;
            continue;
        }
        point->SetSelected(false);
        const bool started = point->StartsSubPath();
        m_points->RemoveAt(at);
        RemovePointFromKeys(index);
        if (started)
            startPending = openingPending = true;
    }
    // An empty path has no shape left to animate and no segment to close, so the extra keys and
    // the closed flag go too.
    if (m_points->GetCount() == 0) {
        ClearAnimation(false);
        if (IsClosed())
            SetClosed(false);
    }
    return 1;
}

void CBezierPath::Reverse() {
    if (m_points->GetCount() == 0)
        return;
    // Path and keys must be turned round together, because a key's copy is matched to its point by
    // place in the list.
    m_points->Reverse();
    for (int i = 0; i < m_keys->GetKeyCount(); ++i)
        m_keys->GetBezierKey(i)->GetShape()->Reverse();
}

// Moving.

template <class Edit> bool CBezierPath::EditPoint(CBezierControlPoint* point, Edit edit) {
    if (!point)
        return false;
    CBezierControlPoint delta;
    {
        // The copy is scratch data and must not reach the undo record. The edit itself runs
        // between the two suppressed blocks, so its changes can still be recorded.
        KTUndoSuppressor suppress;
        delta = *point;
    }
    edit(*point);
    {
        // delta = old - new, on a copy that records nothing.
        KTUndoSuppressor suppress;
        // Moving x from 2 to 5 leaves -3 in delta. This has to follow the edit, as it needs both
        // the old and the new geometry.
        delta.SubtractGeometry(*point);
    }
    RecordPointEdit(point, &delta);
    return true;
}

bool CBezierPath::MovePointBy(CBezierControlPoint* point, double dx, double dy) {
    return EditPoint(point, [&](CBezierControlPoint& p) {
        const CVector old = p.GetPosition();
        // Puts the point on the plane z = 0, whatever depth it had before.
        p.SetPosition(CVector(old.x + dx, old.y + dy, 0.0));
    });
}

bool CBezierPath::MovePointBy(KTPosition pos, double dx, double dy) {
    return pos && MovePointBy(m_points->GetPoint(pos), dx, dy);
}

bool CBezierPath::DragPointOutHandle(CBezierControlPoint* point, const CVector& target) {
    return EditPoint(point, [&](CBezierControlPoint& p) { p.DragOutHandle(target); });
}

bool CBezierPath::DragPointOutHandle(KTPosition pos, const CVector& target) {
    return pos && DragPointOutHandle(m_points->GetPoint(pos), target);
}

bool CBezierPath::DragPointInHandle(CBezierControlPoint* point, const CVector& target) {
    return EditPoint(point, [&](CBezierControlPoint& p) { p.DragInHandle(target); });
}

bool CBezierPath::DragPointInHandle(KTPosition pos, const CVector& target) {
    return pos && DragPointInHandle(m_points->GetPoint(pos), target);
}

// Does not go through EditPoint: a rotation or scale moves each key's shape by a different amount,
// so no single old - new difference fits them all. The matrix is applied to every key's own copy
// instead.
void CBezierPath::TransformSelection(const CMatrix& matrix, bool selectedOnly) {
    if (m_points->GetCount() == 0)
        return;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_points->GetNextPoint(pos);
        if (!selectedOnly || point->IsSelected())
            point->TransformByMatrix(matrix);
    }
    for (int i = 0; i < m_keys->GetKeyCount(); ++i) {
        CBezierControlPointList* shape = m_keys->GetBezierKey(i)->GetShape();
        KTPosition own = m_points->GetHeadPosition();
        for (KTPosition pos = shape->GetHeadPosition(); pos && own;) {
            CBezierControlPoint* keyPoint = shape->GetNextPoint(pos);
            // The copies carry their own selection bit, so it is first brought in line with the
            // path's point at the same place; the test below depends on it.
            keyPoint->SetSelected(m_points->GetNextPoint(own)->IsSelected());
            if (!selectedOnly || keyPoint->IsSelected())
                keyPoint->TransformByMatrix(matrix);
        }
    }
}

// Hit testing.

double CBezierPath::FindParameterNear(double x, double y, CMatrix coefficients, double zoom) {
    UpdateLength();
    const double length = GetLength();
    // The tolerance is a squared distance, a thousandth of the path length before zoom. A length
    // of 2 gives 4e-6; a zoom of 0.1 makes that 4e-7, which is raised to 1e-6, a distance of
    // 0.001. A zoom of 0 leaves it unscaled.
    double tolerance2 = (length / 1000.0) * (length / 1000.0);
    if (zoom != 0.0)
        tolerance2 *= zoom;
    if (tolerance2 < 1e-6)
        tolerance2 = 1e-6;
    // Returns the first of the parameters 0 to 0.999 that is within tolerance, not the closest
    // one. No hit can equal -1, so callers may compare with it exactly.
    for (int k = 0; k < 1000; ++k) {
        const double t = k / 1000.0;
        const CVector p = CBezierPathSegment::Evaluate(coefficients, t);
        const double dx = x - p.x, dy = y - p.y;
        if (dx * dx + dy * dy < tolerance2)
            return t;
    }
    return -1.0;
}

// Returns the position of the point the hit segment leaves from, which is what InsertPoint takes
// as after.
KTPosition CBezierPath::FindSegmentAt(double x, double y, double zoom) {
    if (m_points->GetCount() < 2)
        return nullptr;
    const KTIntPoint click(RoundToPixel(x), RoundToPixel(y));
    auto hits = [&](CBezierControlPoint* a, CBezierControlPoint* b) {
        CBezierPathSegment segment;
        segment.SetEndPoints(a, b);
        KTIntRect rect;
        segment.GetScreenRect(rect);
        // The rectangle test comes first because it is cheap; the curve scan also recomputes the
        // path length and may evaluate a thousand points.
        return rect.PtInRect(click) && FindParameterNear(x, y, segment.GetCoefficients(), zoom) != -1.0;
    };
    KTPosition headPos = m_points->GetHeadPosition();
    CBezierControlPoint* first = m_points->GetPoint(headPos);
    CBezierControlPoint* start = first->StartsSubPath() ? first : nullptr;
    KTPosition aPos = headPos;
    KTPosition pos = headPos;
    m_points->GetNext(pos);
    while (pos) {
        KTPosition bPos = pos;
        CBezierControlPoint* a = m_points->GetPoint(aPos);
        CBezierControlPoint* b = m_points->GetNextPoint(pos);
        // A segment leading into a new sub-path's start is only a gap, so it cannot be hit.
        if (!b->StartsSubPath() && hits(a, b))
            return aPos;
        // Must run before start is updated below: a closing word on b refers to the start that
        // came before b, the same order ForEachSegment uses.
        if (b->ClosesSubPath() && hits(b, start ? start : first))
            return bPos;
        if (b->StartsSubPath())
            start = b;
        aPos = bPos;
    }
    // After the loop aPos is the last point, from which the closing segment of the whole path runs
    // back to the first.
    if (IsClosed() && !first->StartsSubPath() && hits(m_points->GetPoint(aPos), first))
        return aPos;
    return nullptr;
}
