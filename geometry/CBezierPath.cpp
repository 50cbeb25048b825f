/*
 * Keeps a path as a live list of control points plus a list of key frames, each with its own copy
 * of those points. Point edits are carried into the keys, so that the same index means the same
 * point in every list; a change to the points that skips the keys breaks this. Setting a time
 * evaluates the keys into the live points. Length, bounds, positions along the path and outline
 * vertices are then found by walking the segments between those points.
 */
#include "geometry/CBezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/KTPathVertex.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CBezierPath, KTPath, KT_VERSIONABLE_SCHEMA | 2)

namespace {

constexpr double kTolerance = CBezierPathSegment::kTolerance;

} // namespace

void CBezierPath::CreateLists() {
    KTUndoSuppressor suppress;
    m_points = new CBezierControlPointList(10);
    m_points->EnableUndo();
    // The path holds a reference to each list and listens to both; the destructor undoes the two
    // in turn.
    m_points->AddRef();
    m_points->AddChangeListener(this);
    m_keys = new CBezierKeyFrameList(10);
    m_keys->EnableUndo();
    m_keys->AddRef();
    m_keys->AddChangeListener(this);
}

CBezierPath::CBezierPath() {
    CreateLists();
    KTUndoSuppressor suppress;
    // In animate mode the call below only makes sure that keys exist, since it has no point to
    // copy. The path thus starts with a key at time 0.
    SetAnimateMode();
    RecordPointEdit(nullptr, nullptr);
    ClearAnimateMode();
}

CBezierPath::CBezierPath(const CBezierPath& other) : KTPath(other), KTChangeListener() {
    CreateLists();
    CopyContents(other);
}

CBezierPath& CBezierPath::operator=(const CBezierPath& other) {
    if (this != &other) {
        KTPath::operator=(other);
        // The old points and keys are dropped before the other path's are copied in.
        Reset();
        CopyContents(other);
    }
    return *this;
}

CBezierPath::~CBezierPath() {
    KTUndoSuppressor suppress;
    // The listeners go first, so that emptying the lists does not call back into a path being
    // destroyed.
    m_points->RemoveChangeListener(this);
    m_points->RemoveAllAndFree(false);
    m_points->Release();
    m_keys->RemoveChangeListener(this);
    // The points of each key's shape are freed before the keys that lead to them.
    for (int i = 0; i < m_keys->GetKeyCount(); ++i)
        m_keys->GetBezierKey(i)->GetShape()->RemoveAllAndFree(false);
    m_keys->RemoveAllAndFree(false);
    m_keys->Release();
}

void CBezierPath::CopyContents(const CBezierPath& other) {
    m_points->RemoveAllAndFree(true);
    // The points are copied one by one, so the two paths share none of them.
    for (KTPosition pos = other.m_points->GetHeadPosition(); pos;)
        m_points->AddTail(other.m_points->GetNextPoint(pos)->CreateCopy());
    m_flags = other.m_flags;
    m_spare = other.m_spare;
    *m_keys = *other.m_keys;
}

CAnimatedObject* CBezierPath::Clone() const {
    return KTNewManagedCopy(*this);
}

CBezierPath* CBezierPath::CreateBezierPath() {
    return new CBezierPath(*this);
}

CBezierControlPoint* CBezierPath::GetNextPoint(KTPosition& pos) const {
    return pos ? m_points->GetNextPoint(pos) : nullptr;
}

CBezierControlPoint* CBezierPath::GetPrevPoint(KTPosition& pos) const {
    return pos ? m_points->GetPrevPoint(pos) : nullptr;
}

int CBezierPath::AddControlPoint(CBezierControlPoint* point) {
    // This must come before the point is appended. It may insert a key, which copies the live
    // points; with the new point already among them, the loop below would give that key a second
    // copy.
    RecordPointEdit(nullptr, nullptr);
    m_points->AddTail(point);
    for (int i = 0; i < m_keys->GetKeyCount(); ++i)
        m_keys->GetBezierKey(i)->GetShape()->AddTail(point->CreateCopy());
    return 1;
}

void CBezierPath::SetClosed(bool closed) {
    // The replaced value is recorded, so that undoing a call that changed nothing changes nothing.
    RecordBool(IsClosed(), changeClosed, nullptr, false);
    m_flags = closed ? (m_flags | kClosed) : (m_flags & ~kClosed);
    NotifyChange(changeClosed, this);
}

bool CBezierPath::HasClosingPoint() const {
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        if (m_points->GetNextPoint(pos)->ClosesSubPath())
            return true;
    return false;
}

void CBezierPath::ApplyUndo(KTUndoData* record) {
    // Undo goes through SetClosed, so the value it replaces is recorded and listeners are told, as
    // with a direct call. Redo works the same way.
    if (record && record->GetChangeCode() == changeClosed)
        SetClosed(record->GetBool());
    else
        KTPath::ApplyUndo(record);
}

void CBezierPath::ApplyRedo(KTUndoData* record) {
    if (record && record->GetChangeCode() == changeClosed)
        SetClosed(record->GetBool());
    else
        KTPath::ApplyRedo(record);
}

int CBezierPath::GetSegmentCount() const {
    const int count = m_points->GetCount();
    // An empty path answers -1, so callers should test for less than 1 rather than for 0.
    if (count == 0)
        return -1;
    int closing = 0;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        closing += m_points->GetNextPoint(pos)->ClosesSubPath() ? 1 : 0;
    // Four points make 3 segments, a closed path adds one back to the start, and each point that
    // closes a sub-path adds one more.
    return count - 1 + closing + (IsClosed() ? 1 : 0);
}

CBezierPathSegment CBezierPath::GetSegment(int n) const {
    CBezierPathSegment found;
    int index = 0;
    ForEachSegment([&](const CBezierPathSegment& segment) {
        // Counting starts at 1: n = 1 is the first segment. A number outside the range returns a
        // default segment.
        if (++index != n)
            return true;
        found = segment;
        return false;
    });
    return found;
}

// Key-frame bookkeeping.

void CBezierPath::InsertKeyAt(double t) {
    CBezierKeyFrame* key;
    {
        // Building the key is kept out of the undo record; the insertion below runs outside this
        // scope.
        KTUndoSuppressor suppress;
        key = new CBezierKeyFrame;
        key->EnableUndo();
        *key->GetShape() = *m_points;
        key->SetTimes(t);
    }
    m_keys->InsertSorted(key);
}

int CBezierPath::RecordPointEdit(CBezierControlPoint* point, const CBezierControlPoint* delta) {
    // Whatever the mode, a key at time 0 is made first to hold the shape as it stands.
    if (!m_keys->KeyAtTime(0.0f))
        InsertKeyAt(0.0);
    if (!IsAnimateMode()) {
        // Outside animate mode the edit applies to the whole animation, so the same change goes to
        // each key and their differences are kept.
        ApplyDeltaToKeys(point, delta);
        return 0;
    }
    // In animate mode only the key at the current time changes. If there is one, just the edited
    // point is copied into it; if not, a new key takes all the live points.
    if (KTKeyFrame* key = m_keys->KeyAtTime(float(GetTime()))) {
        const int index = IndexOfPoint(m_points, point);
        if (index < 0)
            return 0;
        if (CBezierControlPoint* keyPoint =
                PointAtIndex(static_cast<CBezierKeyFrame*>(key)->GetShape(), index)) {
            keyPoint->RecordGeometry();
            keyPoint->CopyGeometryFrom(*point);
        }
        return 0;
    }
    // Keys are looked up by a float time, so the new key gets the time rounded to float; a double
    // such as 0.1 differs from its float value and might not be found again.
    InsertKeyAt(double(float(GetTime())));
    return 1;
}

int CBezierPath::ApplyDeltaToKeys(CBezierControlPoint* point, const CBezierControlPoint* delta) {
    const int index = IndexOfPoint(m_points, point);
    if (index < 0 || !delta)
        return 0;
    for (int i = 0; i < m_keys->GetKeyCount(); ++i)
        if (CBezierControlPoint* keyPoint = PointAtIndex(m_keys->GetBezierKey(i)->GetShape(), index))
            keyPoint->SubtractGeometry(*delta);
    return 1;
}

int CBezierPath::CopyPointToFirstKey(CBezierControlPoint* point) {
    const int index = IndexOfPoint(m_points, point);
    CBezierKeyFrame* first = static_cast<CBezierKeyFrame*>(m_keys->GetFirstKey());
    if (index < 0 || !first)
        return 0;
    if (CBezierControlPoint* keyPoint = PointAtIndex(first->GetShape(), index)) {
        // Recorded, so that undoing the edit that called this puts the key back as well.
        keyPoint->RecordGeometry();
        keyPoint->CopyGeometryFrom(*point);
    }
    return 1;
}

void CBezierPath::CopyPointsToFirstKey() {
    auto* first = static_cast<CBezierKeyFrame*>(m_keys->GetFirstKey());
    CBezierControlPointList* shape = first ? first->GetShape() : nullptr;
    if (!shape)
        return;
    // The two lists in step: one pass, however long the path.
    KTPosition at = shape->GetHeadPosition();
    // The walk ends with the shorter list, so extra points on either side are left alone.
    for (KTPosition pos = m_points->GetHeadPosition(); pos && at;) {
        const CBezierControlPoint* point = m_points->GetNextPoint(pos);
        CBezierControlPoint* keyPoint = shape->GetNextPoint(at);
        keyPoint->RecordGeometry();
        keyPoint->CopyGeometryFrom(*point);
    }
}

int CBezierPath::InsertPointIntoKeys(int index, CBezierControlPoint* point) {
    for (int i = 0; i < m_keys->GetKeyCount(); ++i) {
        CBezierControlPointList* shape = m_keys->GetBezierKey(i)->GetShape();
        // The new point goes behind the given index: with index 1 it becomes number 2 in each key.
        // A key with no point at that index gets it at the end.
        KTPosition at = shape->FindIndex(index);
        if (at)
            shape->InsertAfter(at, point->CreateCopy());
        else
            shape->AddTail(point->CreateCopy());
    }
    return 1;
}

int CBezierPath::RemovePointFromKeys(int index) {
    for (int i = 0; i < m_keys->GetKeyCount(); ++i) {
        CBezierControlPointList* shape = m_keys->GetBezierKey(i)->GetShape();
        if (KTPosition at = shape->FindIndex(index))
            shape->RemoveAt(at);
    }
    return 1;
}

int CBezierPath::IndexOfPoint(const CBezierControlPointList* list, const CBezierControlPoint* point) {
    if (!list || !point)
        return -1;
    // The cast is there only because the lookup takes a non-const pointer; the point is not
    // changed.
    return list->GetIndex(const_cast<CBezierControlPoint*>(point));
}

CBezierControlPoint* CBezierPath::PointAtIndex(const CBezierControlPointList* list, int index) {
    return list ? list->PointAt(index) : nullptr;
}

// Animation.

void CBezierPath::SetTime(double t) {
    CAnimatedObject::SetTime(t);
    // The flag records that the evaluation changed the points. The object owning the outline reads
    // it after setting the time.
    if (m_keys->Evaluate(t, m_points))
        SetFlagBits(kChangedByEvaluation);
    // An unanimated path keeps its length at any time, so the walk over the segments is saved.
    if (HasAnimation())
        UpdateLength();
}

void CBezierPath::ClearAnimation(bool) {
    m_keys->RemoveAnimation();
    // Evaluates what is left of the keys, so the live points do not keep the shape of a removed
    // key.
    SetTime(GetTime());
}

double CBezierPath::GetAnimationEndTime() const {
    return m_keys->GetEndTime();
}

bool CBezierPath::HasAnimation() const {
    // One key is just the resting shape at time 0; movement needs a second.
    return m_keys->GetCount() > 1;
}

void CBezierPath::ScaleKeyTimes(double factor) {
    m_keys->ScaleTimes(factor);
}

void CBezierPath::Reset() {
    if (m_points->GetCount() > 0) {
        m_points->RemoveAllAndFree(true);
        m_flags = 0;
    }
    m_spare = 0;
    for (int i = 0; i < m_keys->GetKeyCount(); ++i)
        m_keys->GetBezierKey(i)->GetShape()->RemoveAllAndFree(true);
    m_keys->RemoveAllAndFree(true);
    // Puts back the key at time 0 that the other edits build on, now with an empty shape.
    RecordPointEdit(nullptr, nullptr);
}

void CBezierPath::RemoveAllPoints() {
    while (m_points->GetCount() > 0) {
        // The keys go first because the index comes from the live count. With 4 points, index 3
        // leaves the keys and then the tail goes; the other way round the count would already be 3
        // and index 2 would be removed.
        RemovePointFromKeys(m_points->GetCount() - 1);
        m_points->RemoveTail();
    }
}

void CBezierPath::SetDescription(const KTString& text) {
    CNamedObject::SetDescription(text);
    SetName(text);
    m_keys->SetLabel(text);
}

// The path interface.

void CBezierPath::UpdateLength() {
    // An empty path leaves the cached length as it was.
    if (m_points->GetCount() == 0)
        return;
    double length = 0.0;
    ForEachSegment([&](const CBezierPathSegment& segment) {
        length += segment.GetLength();
        return true;
    });
    SetCachedLength(length);
}

CVector CBezierPath::EvaluateAtFraction(double f, Query query) {
    CVector result;
    if (m_points->GetCount() == 0 || GetSegmentCount() < 1)
        return result;
    // A length never brought up to date is computed here rather than divided by.
    double total = GetLength();
    if (!(total > 0.0)) {
        total = 0.0;
        ForEachSegment([&](const CBezierPathSegment& segment) {
            total += segment.GetLength();
            return true;
        });
    }
    const bool pointQuery = query == Query::point || query == Query::uniformPoint;
    double sum = 0.0;
    ForEachSegment([&](const CBezierPathSegment& segment) {
        // Each segment covers its share of the total length. With lengths 3 and 1 the shares are
        // 0.75 and 0.25, so f = 0.8 falls in the second segment at (0.8 - 0.75) / 0.25 = 0.2.
        const double share = total > 0.0 ? segment.GetLength() / total : 0.0;
        const double before = sum;
        sum += share;
        // The small allowance lets a point query at f = 1 still find the last segment when
        // rounding leaves the sum of the shares just below 1.
        const bool here = pointQuery ? f <= sum + 2.220446049250313e-16 : f <= sum;
        // With a total of zero no share grows, so the first segment answers at its start.
        if (!here && total > 0.0)
            return true;
        // The plain queries use this value as the curve parameter, while the uniform ones treat it
        // as a fraction of the segment's length.
        const double local = share > 0.0 ? (f - before) / share : 0.0;
        switch (query) {
        case Query::point:
            result = segment.GetPoint(local);
            break;
        case Query::uniformPoint:
            result = segment.GetPointAtFraction(local);
            break;
        case Query::swappedTangent:
            result = segment.GetSwappedTangent(local);
            break;
        case Query::uniformSwappedTangent:
            result = segment.GetSwappedTangentAtFraction(local);
            break;
        case Query::tangent:
            result = segment.GetTangent(local);
            break;
        case Query::uniformTangent:
            result = segment.GetTangentAtFraction(local);
            break;
        }
        return false;
    });
    return result;
}

CVector CBezierPath::GetPointAtFraction(double f) {
    return EvaluateAtFraction(f, Query::point);
}
CVector CBezierPath::GetUniformPointAtFraction(double f) {
    return EvaluateAtFraction(f, Query::uniformPoint);
}
CVector CBezierPath::GetSwappedTangentAtFraction(double f) {
    return EvaluateAtFraction(f, Query::swappedTangent);
}
CVector CBezierPath::GetUniformSwappedTangentAtFraction(double f) {
    return EvaluateAtFraction(f, Query::uniformSwappedTangent);
}
CVector CBezierPath::GetTangentAtFraction(double f) {
    return EvaluateAtFraction(f, Query::tangent);
}
CVector CBezierPath::GetUniformTangentAtFraction(double f) {
    return EvaluateAtFraction(f, Query::uniformTangent);
}

void CBezierPath::GetSegmentBounds(CVector& minimum, CVector& maximum, bool selectedOnly) {
    // The box starts inside out, so the first segment sets it. If no segment counts, the minimum
    // stays above the maximum, which callers can test for.
    minimum.Set(2e10, 2e10, 2e10);
    maximum.Set(-2e10, -2e10, -2e10);
    ForEachSegment([&](const CBezierPathSegment& segment) {
        // With selectedOnly a segment counts only when both its ends are selected.
        if (!selectedOnly ||
            (segment.GetFirstPoint()->IsSelected() && segment.GetSecondPoint()->IsSelected()))
            segment.ExpandBounds(minimum, maximum);
        return true;
    });
}

void CBezierPath::GetBounds(CVector& minimum, CVector& maximum) {
    GetSegmentBounds(minimum, maximum, false);
}

bool CBezierPath::IsValidOutline(bool requireClosed) {
    const int count = m_points->GetCount();
    if (!requireClosed)
        return count > 1;
    if (!IsClosed() || count <= 1)
        return false;
    // Two points without handles give a line out and the same line back, which encloses nothing. A
    // handle on either one can bend a side, so that is enough.
    if (count == 2) {
        KTPosition pos = m_points->GetHeadPosition();
        const CBezierControlPoint* a = m_points->GetNextPoint(pos);
        const CBezierControlPoint* b = m_points->GetNextPoint(pos);
        return a->GetTangentMode() != CBezierControlPoint::noHandles ||
               b->GetTangentMode() != CBezierControlPoint::noHandles;
    }
    return true;
}

int CBezierPath::AppendVertices(KTPathVertexArray& vertices, int detail) {
    // The turning angle is 10 - detail degrees: detail 10 and above step at every sample, and a
    // negative detail widens the angle (up to a quarter turn).
    const double degrees = std::clamp(10.0 - double(detail), 0.0, 90.0);
    // Directions are compared by their dot product with this cosine, so a smaller value means a
    // larger turn. Detail 4 allows 6 degrees, a threshold of about 0.9945.
    const double threshold = std::cos(degrees * std::numbers::pi / 180.0);
    ForEachSegment([&](const CBezierPathSegment& segment) {
        // A segment of no real length would only repeat the position of its neighbour.
        if (segment.GetLength() <= kTolerance)
            return true;
        KTPathVertex vertex;
        vertex.SetPosition(segment.GetStartPoint());
        vertex.SetFlags(segment.GetFirstPoint()->GetTangentMode() == CBezierControlPoint::smooth
                            ? KTPathVertex::kSmooth
                            : 0);
        // A segment adds its start and perhaps samples inside it, never its end; in a closed path
        // the next segment starts there.
        vertices.Add(vertex);
        if (segment.IsStraight())
            return true;
        CVector tangent = segment.GetSwappedTangent(0.0);
        CVector last = segment.GetStartPoint();
        for (int k = 1; k < 30; ++k) {
            const double t = k / 30.0;
            const CVector next = segment.GetSwappedTangent(t);
            // The turn is measured from the last vertex added, not from the last sample, so slow
            // bending adds up. At 2.5 degrees a sample and a limit of 6, the third sample, at 7.5,
            // becomes a vertex.
            if (tangent.Dot(next) < threshold) {
                const CVector p = segment.GetPoint(t);
                if ((p - last).Length() > kTolerance) {
                    KTPathVertex smooth;
                    smooth.SetPosition(p);
                    smooth.SetFlags(KTPathVertex::kSmooth);
                    vertices.Add(smooth);
                    // Both references move only when a vertex is added; a sample too close to the
                    // last one leaves them, and the next sample is tried against the same
                    // direction.
                    last = p;
                    tangent = next;
                }
            }
        }
        return true;
    });
    return 1;
}

// Visits the live points and then the copies in each key. Changing only the live points would not
// last, because the next evaluation sets them from the keys.
template <class F> void CBezierPath::ForEveryPoint(F f) {
    for (KTPosition pos = m_points->GetHeadPosition(); pos;)
        f(*m_points->GetNextPoint(pos));
    for (int i = 0; i < m_keys->GetKeyCount(); ++i) {
        CBezierControlPointList* shape = m_keys->GetBezierKey(i)->GetShape();
        for (KTPosition pos = shape->GetHeadPosition(); pos;)
            f(*shape->GetNextPoint(pos));
    }
}

void CBezierPath::Translate(const CVector& offset) {
    if (m_points->GetCount() == 0)
        return;
    // Moving a path does not change its length, so the cached value stays; the scaling methods
    // below have to refresh it.
    ForEveryPoint([&](CBezierControlPoint& p) { p.MoveBy(offset); });
}

void CBezierPath::ScaleUniform(double factor) {
    if (m_points->GetCount() == 0)
        return;
    ForEveryPoint([&](CBezierControlPoint& p) { p.ScaleUniform(factor); });
    UpdateLength();
}

void CBezierPath::ScaleXY(double sx, double sy) {
    if (m_points->GetCount() == 0)
        return;
    ForEveryPoint([&](CBezierControlPoint& p) { p.ScaleXY(sx, sy); });
    UpdateLength();
}

void CBezierPath::TransformPoints(const void*) {
    if (m_points->GetCount() == 0)
        return;
    const CTransform transform;
    ForEveryPoint([&](CBezierControlPoint& p) { p.TransformBy(transform); });
}

// Archive record.

void CBezierPath::DropUnmatchedClosingWords() {
    bool started = false;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_points->GetNextPoint(pos);
        // Tested before this point's own start is counted, so a point that both starts and closes
        // a sub-path loses the closing mark unless an earlier point has started one.
        // GetSegmentCount adds a segment for each closing mark, so a mark with no start would be
        // counted too.
        if (point->ClosesSubPath() && !started) {
            KTUndoSuppressor suppress;
            point->SetClosesSubPath(false);
        }
        started |= point->StartsSubPath();
    }
}

void CBezierPath::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(2);
        KTPath::Serialize(ar);
        ar << m_flags;
        m_points->Serialize(ar);
        m_keys->Serialize(ar);
        return;
    }
    // Versions 1 and 2 begin alike; only version 2 stores the keys after the points.
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTPath::Serialize(ar);
    ar >> m_flags;
    m_points->RemoveAllAndFree(false);
    if (version == 2) {
        m_points->Serialize(ar);
        {
            KTUndoSuppressor suppress;
            // The keys from construction are cleared out, shapes first, before the stored ones are
            // read.
            for (int i = 0; i < m_keys->GetKeyCount(); ++i)
                m_keys->GetBezierKey(i)->GetShape()->RemoveAllAndFree(false);
            m_keys->RemoveAllAndFree(false);
        }
        m_keys->Serialize(ar);
    } else {
        SetTime(0.0);
        m_points->Serialize(ar);
        // Version 1 has no keys, so the loaded points become the shape at time 0. Without this the
        // evaluation below would work from a key that knows nothing of them.
        if (CBezierKeyFrame* key = static_cast<CBezierKeyFrame*>(m_keys->KeyAtTime(0.0f)))
            *key->GetShape() = *m_points;
        else
            RecordPointEdit(nullptr, nullptr);
        SetTime(GetTime());
    }
    // Runs last, for both versions, since it needs the final list of points.
    DropUnmatchedClosingWords();
}
