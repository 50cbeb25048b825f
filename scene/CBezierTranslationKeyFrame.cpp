/*
 * Moves an object along a bezier path and keeps the path's handles in shape. Key setters record
 * the old value, change the control point and notify; undo and redo run through the same setters.
 * For evaluation the list turns stored positions, which are offsets from the first key, into
 * absolute control points, builds one cubic segment and reads it at the eased fraction. Handles
 * come from a spline through the keys until MoveSelection sets the edited-by-hand flag, after
 * which the automatic smoothing stands back. Any code that mixes keys must mind which space a
 * position is in.
 */
#include "scene/CBezierTranslationKeyFrame.h"

#include <algorithm>
#include <cmath>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPathSegment.h"
#include "scene/CKochanekSplineSegment.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

// The schema numbers match the version words that the two Serialize methods write.
KT_IMPLEMENT_SERIAL(CBezierTranslationKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CBezierTranslationKeyFrameList, CKeyFrameList, KT_VERSIONABLE_SCHEMA | 2)

namespace {

// Compares axis by axis, not by distance: a shift of 0.000009 on all three axes does not count as
// movement, while 0.00002 on one axis does.
bool Moved(const CVector& a, const CVector& b) {
    constexpr double kMoved = double(1e-5f);
    return std::fabs(a.x - b.x) > kMoved || std::fabs(a.y - b.y) > kMoved || std::fabs(a.z - b.z) > kMoved;
}

// Reads the components in the x, y, z order in which the setters record them.
CVector RecordedVector(const KTUndoData* record) {
    return CVector(record->GetDouble(0), record->GetDouble(1), record->GetDouble(2));
}

} // namespace

// The key.

CBezierTranslationKeyFrame::CBezierTranslationKeyFrame(const CBezierTranslationKeyFrame& other)
    : KTKeyFrame(other), m_reserved(other.m_reserved), m_point(other.m_point) {}

CBezierTranslationKeyFrame& CBezierTranslationKeyFrame::operator=(const CBezierTranslationKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        m_reserved = other.m_reserved;
        m_point = other.m_point;
    }
    return *this;
}

CBezierTranslationKeyFrame::~CBezierTranslationKeyFrame() = default;

KTKeyFrame* CBezierTranslationKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

// This is the pattern of the setters below. The old value is recorded first, while it can still be
// read; the control point then changes under a suppressor, so that the key's record stands alone;
// listeners are notified last, when the new value is in place.
void CBezierTranslationKeyFrame::SetTangentMode(int32_t mode) {
    RecordInt(m_point.GetTangentMode(), changeTangentMode, nullptr, false);
    {
        KTUndoSuppressor suppress;
        m_point.SetTangentMode(mode);
    }
    NotifyChange(changeTangentMode, this);
}

void CBezierTranslationKeyFrame::SetPosition(const CVector& position) {
    const CVector old = m_point.GetPosition();
    const double values[3] = {old.x, old.y, old.z};
    RecordDoubles(values, 3, changePosition, nullptr, false);
    {
        KTUndoSuppressor suppress;
        m_point.SetPosition(position);
    }
    NotifyChange(changePosition, this);
}

void CBezierTranslationKeyFrame::SetOutLength(double length, bool merge) {
    RecordDouble(m_point.GetOutLength(), changeOutLength, nullptr, merge);
    {
        KTUndoSuppressor suppress;
        m_point.SetOutLength(length);
    }
    NotifyChange(changeOutLength, this);
}

void CBezierTranslationKeyFrame::SetOutDirection(const CVector& direction, bool merge) {
    // The components are copied into values before the control point changes, so the record keeps
    // the old direction even if old refers into the point.
    const CVector& old = m_point.GetOutDirection();
    const double values[3] = {old.x, old.y, old.z};
    RecordDoubles(values, 3, changeOutDirection, nullptr, merge);
    {
        KTUndoSuppressor suppress;
        m_point.SetOutDirection(direction);
    }
    NotifyChange(changeOutDirection, this);
}

void CBezierTranslationKeyFrame::SetInLength(double length, bool merge) {
    RecordDouble(m_point.GetInLength(), changeInLength, nullptr, merge);
    {
        KTUndoSuppressor suppress;
        m_point.SetInLength(length);
    }
    NotifyChange(changeInLength, this);
}

void CBezierTranslationKeyFrame::SetInDirection(const CVector& direction, bool merge) {
    const CVector& old = m_point.GetInDirection();
    const double values[3] = {old.x, old.y, old.z};
    RecordDoubles(values, 3, changeInDirection, nullptr, merge);
    {
        KTUndoSuppressor suppress;
        m_point.SetInDirection(direction);
    }
    NotifyChange(changeInDirection, this);
}

void CBezierTranslationKeyFrame::ScalePosition(double factor) {
    // The old position is recorded rather than the factor, whose reciprocal fails for 0.
    const CVector old = m_point.GetPosition();
    const double values[3] = {old.x, old.y, old.z};
    RecordDoubles(values, 3, changeScalePosition, nullptr, false);
    {
        KTUndoSuppressor suppress;
        m_point.SetPosition(old * factor);
    }
    NotifyChange(changeScalePosition, this);
}

void CBezierTranslationKeyFrame::AimOutHandle(const CVector& target) {
    // With the point at (1, 0, 0) and the target at (4, 4, 0), d is (3, 4, 0): the out handle gets
    // length 5 and direction (0.6, 0.8, 0). In smooth mode the in handle turns to (-0.6, -0.8, 0)
    // but keeps its own length.
    const CVector d = target - m_point.GetPosition();
    const CVector unit = NormalizedOr(d, m_point.GetOutDirection());
    SetOutDirection(unit, true);
    SetOutLength(d.Length(), false);
    if (m_point.GetTangentMode() == CBezierControlPoint::smooth)
        SetInDirection(-unit, false);
}

// Mirror of AimOutHandle: here the in handle takes direction and length from the target, and a
// smooth point's out handle only turns.
void CBezierTranslationKeyFrame::AimInHandle(const CVector& target) {
    const CVector d = target - m_point.GetPosition();
    const CVector unit = NormalizedOr(d, m_point.GetInDirection());
    SetInDirection(unit, true);
    SetInLength(d.Length(), false);
    if (m_point.GetTangentMode() == CBezierControlPoint::smooth)
        SetOutDirection(-unit, false);
}

// Serves undo and redo alike. Each setter records the value it replaces while it puts the recorded
// one back, which leaves the opposite step with what it needs.
void CBezierTranslationKeyFrame::ApplyRecord(KTUndoData* record) {
    if (!record)
        return;
    switch (record->GetChangeCode()) {
    case changeTangentMode:
        SetTangentMode(record->GetInt());
        break;
    case changePosition:
        SetPosition(RecordedVector(record));
        break;
    case changeOutLength:
        SetOutLength(record->GetDouble(), false);
        break;
    case changeOutDirection:
        SetOutDirection(RecordedVector(record), false);
        break;
    case changeInLength:
        SetInLength(record->GetDouble(), false);
        break;
    case changeInDirection:
        SetInDirection(RecordedVector(record), false);
        break;
    // The record holds a position, not a factor, so ScalePosition cannot be called here. Recording
    // under the same change code brings the opposite step back to this case. After (2, 0, 0) is
    // scaled by 0, undo records (0, 0, 0) and restores (2, 0, 0).
    case changeScalePosition: {
        const CVector current = m_point.GetPosition();
        const double values[3] = {current.x, current.y, current.z};
        RecordDoubles(values, 3, changeScalePosition, nullptr, false);
        {
            KTUndoSuppressor suppress;
            m_point.SetPosition(RecordedVector(record));
        }
        NotifyChange(changeScalePosition, this);
        break;
    }
    // Codes that are not the path key's own, such as time or easing changes, are left to the base
    // key.
    default:
        ApplyKeyRecord(record);
        break;
    }
}

void CBezierTranslationKeyFrame::ApplyUndo(KTUndoData* record) {
    ApplyRecord(record);
}
void CBezierTranslationKeyFrame::ApplyRedo(KTUndoData* record) {
    ApplyRecord(record);
}

void CBezierTranslationKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        KTKeyFrame::Serialize(ar);
        m_point.Serialize(ar);
        ar << m_reserved;
        return;
    }
    // The version is checked before anything else is read, so an unknown record throws with the
    // key still unchanged.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    m_point.Serialize(ar);
    ar >> m_reserved;
}

// The list.

CBezierTranslationKeyFrameList::CBezierTranslationKeyFrameList(const CBezierTranslationKeyFrameList& other)
    : CKeyFrameList(other), m_pathFlags(other.m_pathFlags), m_upAxis(other.m_upAxis) {}

CBezierTranslationKeyFrameList&
CBezierTranslationKeyFrameList::operator=(const CBezierTranslationKeyFrameList& other) {
    if (this != &other) {
        CKeyFrameList::operator=(other);
        m_pathFlags = other.m_pathFlags;
        m_upAxis = other.m_upAxis;
        // The selection is a plain pointer to a key. The other list's selection refers to its own
        // keys, and the one held here may refer to a replaced key, so it is cleared rather than
        // copied.
        m_selectedKey = nullptr;
        m_selectedPart = partPoint;
    }
    return *this;
}

CBezierTranslationKeyFrameList::~CBezierTranslationKeyFrameList() = default;

const KTRuntimeClass* CBezierTranslationKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CBezierTranslationKeyFrame);
}

void CBezierTranslationKeyFrameList::SetFollowPath(bool follow) {
    // The replaced value is recorded, so that undoing a call that changed nothing changes nothing.
    RecordBool(IsFollowPath(), changeFollowPath, nullptr, false);
    // Only the follow bit changes; the edited-by-hand bit survives. Flags of 0x1 become 0x3 when
    // following is switched on and 0x1 again when it is switched off.
    m_pathFlags = follow ? (m_pathFlags | kFollowPath) : (m_pathFlags & ~kFollowPath);
    NotifyChange(changeFollowPath, this);
}

void CBezierTranslationKeyFrameList::SetUpAxis(int32_t axis) {
    RecordInt(m_upAxis, changeUpAxis, nullptr, false);
    m_upAxis = axis;
    NotifyChange(changeUpAxis, this);
}

// 0 gives x and 2 gives z; every other value, including the default 1, gives y.
CVector CBezierTranslationKeyFrameList::GetUpAxisVector() const {
    return m_upAxis == 0 ? CVector(1, 0, 0) : m_upAxis == 2 ? CVector(0, 0, 1) : CVector(0, 1, 0);
}

void CBezierTranslationKeyFrameList::FreeUndoRecord(KTUndoData* record) {
    // These two records carry just a bool or an int and no key, so they go straight to the undo
    // base class. Everything else, a null record included, is left to the key list.
    if (record && (record->GetChangeCode() == changeFollowPath || record->GetChangeCode() == changeUpAxis)) {
        KTUndoObject::FreeUndoRecord(record);
        return;
    }
    CKeyFrameList::FreeUndoRecord(record);
}

void CBezierTranslationKeyFrameList::ApplyUndo(KTUndoData* record) {
    // The setters record the replaced value again, which is what a later redo puts back.
    if (record && record->GetChangeCode() == changeFollowPath)
        SetFollowPath(record->GetBool());
    else if (record && record->GetChangeCode() == changeUpAxis)
        SetUpAxis(record->GetInt());
    else
        CKeyFrameList::ApplyUndo(record);
}

void CBezierTranslationKeyFrameList::ApplyRedo(KTUndoData* record) {
    if (record && record->GetChangeCode() == changeFollowPath)
        SetFollowPath(record->GetBool());
    else if (record && record->GetChangeCode() == changeUpAxis)
        SetUpAxis(record->GetInt());
    else
        CKeyFrameList::ApplyRedo(record);
}

void CBezierTranslationKeyFrameList::RemoveAnimation() {
    // The base class goes first, so that ResetHandles works on the keys that remain and can drop a
    // selection whose key is gone.
    CKeyFrameList::RemoveAnimation();
    ResetHandles();
}

CVector CBezierTranslationKeyFrameList::FirstPosition() const {
    const CBezierTranslationKeyFrame* first = GetPathKey(0);
    return first ? first->GetPosition() : CVector();
}

CVector CBezierTranslationKeyFrameList::GetKeyAbsolutePosition(const CBezierTranslationKeyFrame* key) const {
    if (!key || GetKeyCount() == 0)
        return CVector();
    // With the first key at (10, 0, 0), a later key storing (2, 0, 0) lies at (12, 0, 0). The
    // first key must not have its own position added twice.
    return key == GetPathKey(0) ? key->GetPosition() : key->GetPosition() + FirstPosition();
}

CVector CBezierTranslationKeyFrameList::ListSpacePosition(const CBezierTranslationKeyFrame* key) const {
    // The first key's stored position is absolute, so it is replaced by the origin; later keys
    // already store their offset from it.
    return key == GetPathKey(0) ? CVector() : key->GetPosition();
}

CBezierControlPoint CBezierTranslationKeyFrameList::PlacedCopy(const CBezierTranslationKeyFrame* key) const {
    // Placement is done on a copy, so the key keeps its offset. The handles are relative to their
    // point and move along with it.
    CBezierControlPoint copy(key->GetControlPoint());
    copy.PlaceAt(GetKeyAbsolutePosition(key));
    return copy;
}

bool CBezierTranslationKeyFrameList::Evaluate(double t, void* value) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    KTUndoSuppressor suppress;
    // The vector must hold the former result on entry, because the return value tells whether the
    // new position differs from it.
    CVector& out = *static_cast<CVector*>(value);
    const CBezierTranslationKeyFrame* before = GetPathKey(b);
    const CBezierTranslationKeyFrame* after = GetPathKey(a);
    CVector result;
    if (before == after) {
        result = GetKeyAbsolutePosition(before);
    } else {
        // Time spent within a key's hold does not count: u runs from the end of the earlier key to
        // the start of the later one. PointBetween applies the easing, so u is passed on uneased.
        const double u = (t - before->GetEndTime()) / (after->GetStartTime() - before->GetEndTime());
        result = PointBetween(before, after, u);
    }
    const bool changed = Moved(result, out);
    out = result;
    return changed;
}

CVector CBezierTranslationKeyFrameList::PointBetween(const CBezierTranslationKeyFrame* a,
                                                     const CBezierTranslationKeyFrame* b, double x) const {
    if (GetKeyCount() == 0)
        return CVector();
    // Both ends must be in the same space before a segment can join them. The copies are declared
    // before the segment, which receives their addresses, and so outlive it.
    CBezierControlPoint from = PlacedCopy(a), to = PlacedCopy(b);
    CBezierPathSegment segment;
    segment.SetEndPoints(&from, &to);
    return segment.GetPointAtFraction(a->EaseParameter(x, *b));
}

bool CBezierTranslationKeyFrameList::EvaluateWithOrientation(double t, CVector& position,
                                                             CQuaternion& orientation) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    KTUndoSuppressor suppress;
    const CBezierTranslationKeyFrame* before = GetPathKey(b);
    const CBezierTranslationKeyFrame* after = GetPathKey(a);
    const CBezierTranslationKeyFrame* first = GetPathKey(0);
    // When a single key serves both sides, e stays 0 and the segment is read at its beginning,
    // which is that key's absolute position.
    double e = 0.0;
    if (before != after) {
        const double u = (t - before->GetEndTime()) / (after->GetStartTime() - before->GetEndTime());
        e = before->EaseParameter(u, *after);
    }
    CBezierControlPoint from = PlacedCopy(before);
    CBezierControlPoint to(after->GetControlPoint());
    if (before != after)
        to.PlaceAt(GetKeyAbsolutePosition(after));
    CBezierPathSegment segment;
    segment.SetEndPoints(&from, &to);
    const CVector newPosition = segment.GetPointAtFraction(e);
    const CQuaternion oldOrientation = orientation;
    // When the path is not followed, the caller's orientation is replaced by this identity
    // rotation.
    CQuaternion newOrientation(1.0, 0.0, 0.0, 0.0);
    if (IsFollowPath()) {
        // The tangent may be taken at another place than the position. On a lone key other than
        // the first, 0.999 looks along the arriving end of the segment. The same value serves on
        // reaching a key without handles: where a handle coincides with its point, a cubic's
        // derivative vanishes at the very end, and a step back gives a direction.
        double v = e;
        if ((before == after && before != first) ||
            (float(t) == float(after->GetStartTime()) &&
             after->GetTangentMode() == CBezierControlPoint::noHandles))
            v = 0.999;
        // Turns a direction into a rotation by way of a look-at matrix with the chosen up axis.
        // Only the rotation part is used; if SetLookAt fails, for whatever direction, the identity
        // is returned.
        auto rotationFor = [&](const CVector& d) {
            CMatrix look;
            CQuaternion rotation(1.0, 0.0, 0.0, 0.0);
            if (look.SetLookAt(d, CVector(), GetUpAxisVector())) {
                CVector translation, scale, shear;
                look.Decompose(rotation, translation, scale, shear);
            }
            return rotation;
        };
        const CQuaternion r1 = rotationFor(segment.GetTangent(v));
        const CQuaternion r0 = rotationFor(first->GetControlPoint().GetOutDirection());
        // The rotation is taken relative to the one for the first key's out direction, so an
        // object whose tangent still has that direction is not turned at all.
        newOrientation = CQuaternion::MultiplyInverse(r1, r0);
    }
    const bool changed = Moved(newPosition, position) || Moved(newOrientation.V, oldOrientation.V) ||
                         std::fabs(newOrientation.S - oldOrientation.S) > double(1e-5f);
    position = newPosition;
    orientation = newOrientation;
    return changed;
}

KTKeyFrame* CBezierTranslationKeyFrameList::CreateKeyAt(KTKeyFrame* keyTemplate, double t) {
    if (!keyTemplate || t <= 0.0)
        return nullptr;
    CBezierTranslationKeyFrame* key = static_cast<CBezierTranslationKeyFrame*>(keyTemplate->Clone());
    // The first key stores an absolute position, but its clone becomes a later key and needs an
    // offset. A zero offset puts it where the first key is: with that key at (10, 0, 0), the clone
    // also lies at (10, 0, 0). Other templates already hold an offset.
    if (keyTemplate == GetFirstKey())
        key->SetPosition(CVector());
    key->SetTimes(t);
    InsertSorted(key);
    return key;
}

KTKeyFrame* CBezierTranslationKeyFrameList::CreateAndInsert(double t) {
    // Construction is kept out of undo, and recording is enabled on the finished key before it is
    // handed out.
    auto newKey = [] {
        KTUndoSuppressor suppress;
        CBezierTranslationKeyFrame* key = new CBezierTranslationKeyFrame;
        key->EnableUndo();
        return key;
    };
    if (GetKeyCount() == 0) {
        CBezierTranslationKeyFrame* key = newKey();
        InsertSorted(key);
        return key;
    }
    int a, b;
    BracketIndexes(float(t), a, b);
    CBezierTranslationKeyFrame* before = GetPathKey(b);
    CBezierTranslationKeyFrame* after = GetPathKey(a);
    // A time within an existing key's hold yields that key, so the caller may get back a key that
    // was not created here.
    if (before == after && before->GetStartTime() <= t && t <= before->GetEndTime())
        return before;
    CBezierTranslationKeyFrame* key = newKey();
    const CVector f = FirstPosition();
    {
        KTUndoSuppressor suppress;
        key->SetTimes(t);
    }
    // Hand-edited handles must keep their curve, so the segment is split in two at s instead of
    // being smoothed afresh. Outside the keys there is no segment to split, and the other branch
    // is taken.
    if (IsEditedByHand() && before != after) {
        double q1Length, q3Length;
        {
            KTUndoSuppressor suppress;
            const double u = (t - before->GetEndTime()) / (after->GetStartTime() - before->GetEndTime());
            const double s = before->EaseParameter(u, *after), r = 1.0 - s;
            const CBezierControlPoint from = PlacedCopy(before), to = PlacedCopy(after);
            const CVector p0 = from.GetPosition(), p1 = from.GetOutHandle(), p2 = to.GetInHandle(),
                          p3 = to.GetPosition();
            // De Casteljau's construction. For s = 0.5 and points (0, 0, 0), (0, 4, 0), (4, 4, 0),
            // (4, 0, 0), the q points are (0, 2, 0), (2, 4, 0), (4, 2, 0), the r points (1, 3, 0)
            // and (3, 3, 0), and the split (2, 3, 0). The new handles then have length 1 each.
            const CVector q1 = s * p1 + r * p0, q2 = s * p2 + r * p1, q3 = s * p3 + r * p2;
            const CVector r1 = s * q2 + r * q1, r2 = s * q3 + r * q2;
            const CVector split = s * r2 + r * r1;
            // The split lies on the line from r1 to r2, so the new key's handles point opposite
            // ways and fit smooth mode.
            key->SetTangentMode(CBezierControlPoint::smooth);
            // The split is absolute; subtracting the first key's position gives the offset that a
            // later key stores.
            key->SetPosition(split - f);
            key->SetInDirection(NormalizedOr(r1 - split, CVector()), false);
            key->SetInLength((r1 - split).Length(), false);
            key->SetOutDirection(NormalizedOr(r2 - split, CVector()), false);
            key->SetOutLength((r2 - split).Length(), false);
            q1Length = (q1 - p0).Length();
            q3Length = (q3 - p3).Length();
        }
        // These changes touch existing keys, so they are made outside the suppressor and recorded.
        // Lengths are enough: q1 lies on the old out handle and q3 on the old in handle, so the
        // directions hold. In the example above both lengths drop from 4 to 2.
        before->SetOutLength(q1Length, false);
        after->SetInLength(q3Length, false);
    } else {
        CVector position;
        // Evaluate gives the absolute position on the present path, so it must run before the new
        // key is inserted.
        Evaluate(t, position);
        KTUndoSuppressor suppress;
        key->SetPosition(position - f);
    }
    InsertSorted(key);
    return key;
}

void CBezierTranslationKeyFrameList::OffsetPositions(const CVector& d) {
    for (int i = 0; i < GetKeyCount(); ++i)
        GetPathKey(i)->SetPosition(GetPathKey(i)->GetPosition() + d);
}

// Scaling the absolute first position and the offsets by one factor scales the whole path about
// the origin: 10 with offset 2, scaled by 3, becomes 30 with offset 6, and 36 is three times 12.
// Each key records its own old position.
void CBezierTranslationKeyFrameList::ScalePositions(double factor) {
    for (int i = 0; i < GetKeyCount(); ++i)
        GetPathKey(i)->ScalePosition(factor);
}

void CBezierTranslationKeyFrameList::ConvertFromTranslationKeys(const CTranslationKeyFrameList& source) {
    for (int i = 0; i < source.GetKeyCount(); ++i) {
        const CVectorKeyFrame* from = source.GetVectorKey(i);
        CBezierTranslationKeyFrame* key;
        {
            KTUndoSuppressor suppress;
            key = new CBezierTranslationKeyFrame;
            key->EnableUndo();
        }
        // Values are taken over unchanged, so the source must follow the same rule: the first
        // absolute, later ones as offsets.
        key->SetPosition(from->GetValue());
        key->SetEndTime(from->GetEndTime());
        key->SetStartTime(from->GetStartTime());
        AddTail(key);
    }
    // Smoothing waits until all keys are in, because a key's handles depend on neighbours up to
    // two places away.
    for (int i = 0; i < GetKeyCount(); ++i)
        SmoothHandlesAround(GetPathKey(i));
}

bool CBezierTranslationKeyFrameList::GetStartDirection(const CVector& reference, double& angle,
                                                       CVector& axis) const {
    const CBezierTranslationKeyFrame* first = GetPathKey(0);
    if (!first)
        return false;
    // a becomes the signed unit axis of the first nonzero component of reference, tested in the
    // order x, y, z and not by size: (0, -3, 5) gives (0, -1, 0).
    CVector a;
    if (reference.x != 0.0)
        a = CVector(reference.x > 0 ? 1 : -1, 0, 0);
    else if (reference.y != 0.0)
        a = CVector(0, reference.y > 0 ? 1 : -1, 0);
    else if (reference.z != 0.0)
        a = CVector(0, 0, reference.z > 0 ? 1 : -1);
    const CBezierTranslationKeyFrame* second = GetPathKey(1);
    CVector s;
    if (first->GetTangentMode() != CBezierControlPoint::noHandles)
        s = first->GetControlPoint().GetOutDirection();
    else if (second)
        s = second->GetPosition(); // the direction from the first key towards the second
    else
        return false;
    // A direction of zero length has no angle; angle and axis are then left as they were.
    if (!s.Normalize())
        return false;
    // Rounding can carry the dot product of two unit vectors slightly past 1, where acos yields no
    // number. The angle is in radians.
    angle = std::acos(std::clamp(s.Dot(a), -1.0, 1.0));
    CVector::CrossProduct(s, a, axis);
    axis.Normalize();
    return true;
}

// Handle smoothing and editing.

void CBezierTranslationKeyFrameList::ResetHandles() {
    // With the flag cleared, later key changes smooth the handles automatically again.
    m_pathFlags &= ~kEditedByHand;
    if (CBezierTranslationKeyFrame* first = GetPathKey(0)) {
        first->SetOutLength(0.0, true);
        first->SetOutDirection(CVector(), false);
        first->SetInLength(0.0, false);
        first->SetInDirection(CVector(), false);
    }
    // A selection must not outlive its key's place in the list, since MoveSelection writes through
    // this pointer.
    if (m_selectedKey && GetIndex(m_selectedKey) < 0) {
        m_selectedKey = nullptr;
        m_selectedPart = partPoint;
    }
}

void CBezierTranslationKeyFrameList::SmoothHandlesAround(CBezierTranslationKeyFrame* key) {
    const int count = GetKeyCount();
    const int k = GetIndex(key);
    if (count == 0 || k < 0)
        return;
    // The window reaches two keys back and two forward, and at the ends of the list the end key is
    // repeated. With five keys and k = 1, ia and ib are both 0, in is 2 and in2 is 3.
    const int ib = k > 0 ? k - 1 : k;
    const int ia = ib > 0 ? ib - 1 : ib;
    const int in = k < count - 1 ? k + 1 : k;
    const int in2 = in < count - 1 ? in + 1 : in;
    CBezierTranslationKeyFrame* b = GetPathKey(ib);
    CBezierTranslationKeyFrame* n = GetPathKey(in);
    const CVector f = FirstPosition();
    // Gives the two inner bezier points of the spline segment from k1 to k2, with k0 and k3 as the
    // outer neighbours. The first two weights come from the key where the segment starts, the last
    // two from the key where it ends.
    auto innerPoints = [&](const CBezierTranslationKeyFrame* k0, const CBezierTranslationKeyFrame* k1,
                           const CBezierTranslationKeyFrame* k2, const CBezierTranslationKeyFrame* k3,
                           CVector& h1, CVector& h2) {
        double w1[4], w2[4];
        k1->GetSplineWeights(w1);
        k2->GetSplineWeights(w2);
        CKochanekSplineSegment segment;
        segment.Init(w1[0], w1[1], w2[2], w2[3]);
        // List space puts all four positions into one frame; the stored position of the first key
        // would be absolute among offsets.
        segment.SetGeometry3(ListSpacePosition(k0), ListSpacePosition(k1), ListSpacePosition(k2),
                             ListSpacePosition(k3));
        const CMatrix& c = segment.GetCoefficients();
        const CVector rb(c.m[1][0], c.m[1][1], c.m[1][2]), rc(c.m[2][0], c.m[2][1], c.m[2][2]),
            rd(c.m[3][0], c.m[3][1], c.m[3][2]);
        // For b u² + c u + d plus a cubic term, the inner points are d + c/3 and d + (2c + b)/3.
        // In one dimension, d = 0, c = 3 and b = 0 give 1 and 2, evenly spaced between 0 and 3.
        h1 = rd + rc * (1.0 / 3.0);
        h2 = rd + (2.0 * rc + rb) * (1.0 / 3.0);
    };
    const bool keyIsFirst = k == 0;
    CVector h1, h2;
    innerPoints(GetPathKey(ia), b, key, n, h1, h2);
    // The handle is aimed in the space of the key's stored position. For the first key that is
    // absolute, so f is added; for later keys it is list space already.
    key->AimInHandle(keyIsFirst ? h2 + f : h2);
    // The opposite handle takes the same length, so the key has equal lengths on both sides.
    key->SetOutLength(key->GetControlPoint().GetInLength(), false);
    if (b != key) {
        b->AimOutHandle(ib == 0 ? h1 + f : h1);
        b->SetInLength(b->GetControlPoint().GetOutLength(), false);
    }
    if (n != key) {
        innerPoints(b, key, n, GetPathKey(in2), h1, h2);
        // The next key can never be the first, so its target needs no f.
        n->AimInHandle(h2);
        n->SetOutLength(n->GetControlPoint().GetInLength(), false);
    }
}

void CBezierTranslationKeyFrameList::SetKeyPositionAndSmooth(CBezierTranslationKeyFrame* key,
                                                             const CVector& position) {
    if (!key)
        return;
    key->SetPosition(position);
    // Once handles have been edited by hand, moving a key leaves them alone.
    if (!IsEditedByHand())
        SmoothHandlesAround(key);
}

void CBezierTranslationKeyFrameList::OnKeysChanged() {
    // One key makes no path, so the handles are reset, and the edited-by-hand state goes with
    // them.
    if (GetKeyCount() <= 1) {
        ResetHandles();
        return;
    }
    if (IsEditedByHand())
        return;
    // Each pass also sets the neighbours' handles. For a key that has a successor, the lasting
    // lengths therefore come from the successor's pass, which aims the out handle and copies its
    // length to the in handle.
    for (int i = 0; i < GetKeyCount(); ++i)
        SmoothHandlesAround(GetPathKey(i));
}

void CBezierTranslationKeyFrameList::SelectKey(int index, int part) {
    m_selectedPart = int16_t(part);
    const int count = GetKeyCount();
    // An index past the end selects the last key: 7 in a list of three gives key 2. The part is
    // stored even when no key is selected.
    if (index < 0 || count == 0)
        m_selectedKey = nullptr;
    else
        m_selectedKey = GetPathKey(index < count ? index : count - 1);
}

CVector CBezierTranslationKeyFrameList::GetSelectionPosition() const {
    if (!m_selectedKey)
        return CVector();
    const CBezierControlPoint& p = m_selectedKey->GetControlPoint();
    // The handle is relative to its point, so its length times its direction is added to the
    // absolute position.
    CVector position = GetKeyAbsolutePosition(m_selectedKey);
    if (m_selectedPart == partInHandle)
        position += p.GetInLength() * p.GetInDirection();
    else if (m_selectedPart == partOutHandle)
        position += p.GetOutLength() * p.GetOutDirection();
    return position;
}

void CBezierTranslationKeyFrameList::MoveSelection(const CVector& point) {
    if (!m_selectedKey)
        return;
    // Moving a point counts as a hand edit just as moving a handle does, and stops automatic
    // smoothing.
    m_pathFlags |= kEditedByHand;
    if (GetKeyCount() == 0)
        return;
    const CVector f = FirstPosition();
    CVector r = point - f;
    const bool isFirst = m_selectedKey == GetPathKey(0);
    if (m_selectedPart == partPoint) {
        if (!isFirst) {
            m_selectedKey->SetPosition(r);
            return;
        }
        m_selectedKey->SetPosition(point);
        // Later keys are offsets from the first, so its shift r is taken from each to keep them
        // where they are. If the first moves from 10 to 13, a key at 12 changes its offset from 2
        // to -1, and 13 - 1 is still 12.
        for (int i = 1; i < GetKeyCount(); ++i)
            GetPathKey(i)->SetPosition(GetPathKey(i)->GetPosition() - r);
        return;
    }
    // r must be relative to the selected point. For the first key it already is; with the first at
    // 10, an offset of 2 and point 15, r goes from 5 to 3.
    if (!isFirst)
        r -= m_selectedKey->GetPosition();
    const double l = r.Length();
    const bool smooth = m_selectedKey->GetTangentMode() == CBezierControlPoint::smooth;
    if (m_selectedPart == partInHandle) {
        // A handle dragged onto its point keeps its direction at length 0.
        const CVector unit = NormalizedOr(r, m_selectedKey->GetControlPoint().GetInDirection());
        m_selectedKey->SetInLength(l, true);
        m_selectedKey->SetInDirection(unit, false);
        if (smooth)
            m_selectedKey->SetOutDirection(-unit, false);
    } else {
        const CVector unit = NormalizedOr(r, m_selectedKey->GetControlPoint().GetOutDirection());
        m_selectedKey->SetOutLength(l, true);
        m_selectedKey->SetOutDirection(unit, false);
        if (smooth)
            m_selectedKey->SetInDirection(-unit, false);
    }
}

void CBezierTranslationKeyFrameList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(2);
        CKeyFrameList::Serialize(ar);
        ar << m_pathFlags << m_upAxis;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    CKeyFrameList::Serialize(ar);
    const uint32_t flags = ar.ReadDWord();
    // A version 1 flag word of 0x30 becomes 0x3, which sets both path flags. The up axis keeps its
    // present value, which is 1 in a newly made list.
    if (version == 1) {
        m_pathFlags = flags >> 4;
    } else {
        m_pathFlags = flags;
        ar >> m_upAxis;
    }
}
