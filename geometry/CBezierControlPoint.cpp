/*
 * Holds one vertex of a bezier path, keeping each handle as a direction and a length instead of as
 * a point. The plain setters pass through three Store helpers that record the old value, write the
 * new one and then notify, in that order. Undo and redo both end in ApplyRecord, which replays a
 * recorded value through those same setters, so the replay itself records what the opposite step
 * needs. The drags and the key-frame arithmetic write the fields directly and do not notify, and
 * loading neither records nor notifies.
 */
#include "geometry/CBezierControlPoint.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CTransform.h"

// Serialize also writes its own version word, 3, and it is that word which selects the branch on
// loading.
KT_IMPLEMENT_SERIAL(CBezierControlPoint, KTUndoObject, KT_VERSIONABLE_SCHEMA | 3)

namespace {

// The float nearest to 1e-5 widened to double, about 9.9999997e-6, so a difference of exactly 1e-5
// already counts as moved.
constexpr double kMoved = double(1e-5f);

// Replaces only NaN; an infinite number passes through unchanged.
double NumberOrZero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

CVector VectorOrZero(const CVector& v) {
    return CVector(NumberOrZero(v.x), NumberOrZero(v.y), NumberOrZero(v.z));
}

// Tests each axis by itself, not the distance. A NaN difference compares false and so counts as
// not moved.
bool VectorMoved(const CVector& a, const CVector& b) {
    return std::fabs(a.x - b.x) > kMoved || std::fabs(a.y - b.y) > kMoved || std::fabs(a.z - b.z) > kMoved;
}

} // namespace

// For example (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
CVector NormalizedOr(const CVector& v, const CVector& fallback) {
    const double length = v.Length();
    // The negated test also catches a NaN length, which a plain length <= 0.0 would let through.
    // An infinite length is refused because its reciprocal is 0 and the result would hold zeros or
    // NaN.
    if (!(length > 0.0) || !std::isfinite(length))
        return fallback;
    return v * (1.0 / length);
}

CBezierControlPoint::CBezierControlPoint(const CBezierControlPoint& other) : KTUndoObject(other) {
    *this = other;
}

// Copies every field of the point, the selection flag included, without a record or a
// notification. The KTUndoObject base is not assigned, so the target keeps its own base state.
CBezierControlPoint& CBezierControlPoint::operator=(const CBezierControlPoint& other) {
    if (this == &other)
        return *this;
    m_position = other.m_position;
    m_outDirection = other.m_outDirection;
    m_inDirection = other.m_inDirection;
    m_outLength = other.m_outLength;
    m_inLength = other.m_inLength;
    m_tangentMode = other.m_tangentMode;
    m_flags = other.m_flags;
    m_startsSubPath = other.m_startsSubPath;
    m_closesSubPath = other.m_closesSubPath;
    return *this;
}

CBezierControlPoint::~CBezierControlPoint() = default;

CBezierControlPoint* CBezierControlPoint::CreateCopy() const {
    return KTNewManagedCopy(*this);
}

CBezierControlPoint::Geometry CBezierControlPoint::GetGeometry() const {
    return Geometry{m_outDirection, m_outLength, m_position, m_inDirection, m_inLength};
}

// A bare write. A caller that wants the change undoable must record the old geometry before
// calling, as the changeScale case of ApplyRecord does.
void CBezierControlPoint::StoreGeometry(const Geometry& g) {
    m_outDirection = g.outDirection;
    m_outLength = g.outLength;
    m_position = g.position;
    m_inDirection = g.inDirection;
    m_inLength = g.inLength;
}

// Direction (0.6, 0.8, 0) with length 5 at position (1, 1, 0) gives (4, 5, 0). In mode noHandles
// the stored direction and length are ignored but kept, so they take effect again when the mode
// changes back.
CVector CBezierControlPoint::GetOutHandle() const {
    switch (m_tangentMode) {
    case smooth:
    case corner:
        return m_position + m_outLength * m_outDirection;
    case noHandles:
        return m_position;
    default:
        return CVector();
    }
}

CVector CBezierControlPoint::GetInHandle() const {
    switch (m_tangentMode) {
    case smooth:
    case corner:
        return m_position + m_inLength * m_inDirection;
    case noHandles:
        return m_position;
    default:
        return CVector();
    }
}

// Expects unit directions, since their dot product is compared directly with a cosine. Both
// directions point away from the position, so a straight run through the point gives a dot of -1.
int32_t CBezierControlPoint::ClassifyTangentMode(double degrees) const {
    const bool outZero = m_outDirection.Length() == 0.0, inZero = m_inDirection.Length() == 0.0;
    // The tests for zero are exact, so a tiny handle still counts as a handle.
    if ((outZero && inZero) || (m_outLength == 0.0 && m_inLength == 0.0))
        return noHandles;
    if (outZero || inZero)
        return corner;
    // A larger angle has a smaller cosine. With 170 degrees the limit is about -0.985: opposite
    // handles (dot -1) are smooth, handles at a right angle (dot 0) are a corner.
    return std::cos(degrees * std::numbers::pi / 180.0) > m_outDirection.Dot(m_inDirection) ? smooth : corner;
}

int32_t CBezierControlPoint::SetTangentModeFromHandles(double degrees) {
    m_tangentMode = ClassifyTangentMode(degrees);
    return m_tangentMode;
}

// The setters and drags record the replaced value without the once-per-step merge, which is kept per
// object: a point edited in several fields within one step must be able to restore every one of them.
void CBezierControlPoint::StoreVector(CVector& field, const CVector& value, int code) {
    const double old[3] = {field.x, field.y, field.z};
    // Recorded before the write, because the record must hold the value that undo brings back. The
    // result is not checked: the new value is stored whether or not a record was made.
    RecordDoubles(old, 3, code, nullptr, false);
    field = value;
    NotifyChange(code, this);
}

void CBezierControlPoint::StoreLength(double& field, double value, int code) {
    RecordDouble(field, code, nullptr, false);
    field = value;
    NotifyChange(code, this);
}

void CBezierControlPoint::StoreWord(int32_t& field, int32_t value, int code) {
    RecordInt(field, code, nullptr, false);
    field = value;
    NotifyChange(code, this);
}

void CBezierControlPoint::SetPosition(const CVector& position) {
    StoreVector(m_position, position, changePosition);
}
void CBezierControlPoint::SetTangentMode(int32_t mode) {
    StoreWord(m_tangentMode, mode, changeTangentMode);
}
void CBezierControlPoint::SetOutDirection(const CVector& direction) {
    StoreVector(m_outDirection, direction, changeOutDirection);
}
void CBezierControlPoint::SetOutLength(double length) {
    StoreLength(m_outLength, length, changeOutLength);
}
void CBezierControlPoint::SetInDirection(const CVector& direction) {
    StoreVector(m_inDirection, direction, changeInDirection);
}
void CBezierControlPoint::SetInLength(double length) {
    StoreLength(m_inLength, length, changeInLength);
}
void CBezierControlPoint::SetStartsSubPath(bool starts) {
    StoreWord(m_startsSubPath, starts ? 1 : 0, changeStartsSubPath);
}
void CBezierControlPoint::SetClosesSubPath(bool closes) {
    StoreWord(m_closesSubPath, closes ? 1 : 0, changeClosesSubPath);
}

// Position and both handles change under a single record, so one undo step restores all eleven
// numbers together.
void CBezierControlPoint::Scale(double sx, double sy, double sz) {
    // The old numbers are recorded, not the factors: undoing a scale by 0 must bring the shape back.
    const Geometry old = GetGeometry();
    RecordBytes(&old, sizeof old, changeScale, nullptr, false);
    // Rebuilds the handle vector, scales it and splits it again. Direction (0.6, 0.8, 0) with
    // length 5 scaled by (2, 1, 1) becomes (6, 4, 0), stored as length 7.211 and direction (0.832,
    // 0.555, 0). A factor of 0 on all axes gives length 0 and keeps the old direction; a negative
    // factor turns the direction, and the length stays positive.
    auto scaleHandle = [&](CVector& direction, double& length) {
        CVector v = length * direction;
        v = CVector(v.x * sx, v.y * sy, v.z * sz);
        length = v.Length();
        direction = NormalizedOr(v, direction);
    };
    scaleHandle(m_outDirection, m_outLength);
    m_position = CVector(m_position.x * sx, m_position.y * sy, m_position.z * sz);
    scaleHandle(m_inDirection, m_inLength);
    NotifyChange(changeScale, this);
}

void CBezierControlPoint::SwapHandles() {
    // The recorded 0 carries no information. A swap is its own inverse, so undo and redo simply
    // call SwapHandles again.
    RecordInt(0, changeSwapHandles, nullptr, false);
    std::swap(m_outDirection, m_inDirection);
    std::swap(m_outLength, m_inLength);
    NotifyChange(changeSwapHandles, this);
}

void CBezierControlPoint::SetGeometry(const CVector& position, const CVector& outDirection,
                                      const CVector& inDirection) {
    // The order position, out, in must match the order in which the changeGeometry case of
    // ApplyRecord reads the block back. The lengths are not part of it, because this method leaves
    // them alone.
    const CVector old[3] = {m_position, m_outDirection, m_inDirection};
    RecordBytes(old, sizeof old, changeGeometry, nullptr, false);
    m_position = position;
    m_outDirection = outDirection;
    m_inDirection = inDirection;
    NotifyChange(changeGeometry, this);
}

// The unchanged length multiplies the transformed direction in GetOutHandle and GetInHandle. A
// matrix that doubles x turns direction (1, 0, 0) into (2, 0, 0), so the handle reaches twice as
// far although its length is the same number.
void CBezierControlPoint::TransformByMatrix(const CMatrix& matrix) {
    SetGeometry(matrix.TransformPoint(m_position), matrix.TransformVector(m_outDirection),
                matrix.TransformVector(m_inDirection));
}

void CBezierControlPoint::TransformBy(const CTransform& transform) {
    TransformByMatrix(transform.matrix);
}

void CBezierControlPoint::DragOutHandle(const CVector& target) {
    const double oldDirection[3] = {m_outDirection.x, m_outDirection.y, m_outDirection.z};
    // The first record decides for the others: when it is not made, the length and the opposite
    // direction are not recorded either. The opposite direction needs a record only in smooth
    // mode, the one mode in which the drag changes it.
    if (RecordDoubles(oldDirection, 3, changeOutDirection, nullptr, false)) {
        RecordDouble(m_outLength, changeOutLength, nullptr, false);
        if (m_tangentMode == smooth) {
            const double in[3] = {m_inDirection.x, m_inDirection.y, m_inDirection.z};
            RecordDoubles(in, 3, changeInDirection, nullptr, false);
        }
    }
    // From position (1, 0, 0) to target (4, 4, 0) the vector is (3, 4, 0), giving length 5 and
    // direction (0.6, 0.8, 0). In smooth mode the in direction becomes (-0.6, -0.8, 0) while the
    // in length stays.
    const CVector v = target - m_position;
    m_outLength = v.Length();
    m_outDirection = NormalizedOr(v, m_outDirection);
    if (m_tangentMode == smooth)
        m_inDirection = -m_outDirection;
}

// Mirrors DragOutHandle with the two handles exchanged: the in handle follows the target and, in
// smooth mode, the out direction turns against it.
void CBezierControlPoint::DragInHandle(const CVector& target) {
    const double oldDirection[3] = {m_inDirection.x, m_inDirection.y, m_inDirection.z};
    if (RecordDoubles(oldDirection, 3, changeInDirection, nullptr, false)) {
        RecordDouble(m_inLength, changeInLength, nullptr, false);
        if (m_tangentMode == smooth) {
            const double out[3] = {m_outDirection.x, m_outDirection.y, m_outDirection.z};
            RecordDoubles(out, 3, changeOutDirection, nullptr, false);
        }
    }
    const CVector v = target - m_position;
    m_inLength = v.Length();
    m_inDirection = NormalizedOr(v, m_inDirection);
    if (m_tangentMode == smooth)
        m_outDirection = -m_inDirection;
}

// Writes five separate records under the setters' own codes, so undo returns each value through
// its setter. Returns false, with nothing further recorded, when the first record is not made.
bool CBezierControlPoint::RecordGeometry() {
    const double position[3] = {m_position.x, m_position.y, m_position.z};
    // Recorded every time: the once-per-step merge is per object, so a point that recorded anything
    // else in the step (a handle swap, a setter) would lose its geometry.
    if (!RecordDoubles(position, 3, changePosition, nullptr, false))
        return false;
    const double out[3] = {m_outDirection.x, m_outDirection.y, m_outDirection.z};
    const double in[3] = {m_inDirection.x, m_inDirection.y, m_inDirection.z};
    RecordDoubles(out, 3, changeOutDirection, nullptr, false);
    RecordDouble(m_outLength, changeOutLength, nullptr, false);
    RecordDoubles(in, 3, changeInDirection, nullptr, false);
    RecordDouble(m_inLength, changeInLength, nullptr, false);
    return true;
}

// Subtracts number by number, so the result is a difference and not a drawable shape: lengths may
// be negative and directions are not unit vectors.
void CBezierControlPoint::SubtractGeometry(const CBezierControlPoint& other) {
    RecordGeometry();
    m_position -= other.m_position;
    m_outDirection -= other.m_outDirection;
    m_outLength -= other.m_outLength;
    m_inDirection -= other.m_inDirection;
    m_inLength -= other.m_inLength;
}

bool CBezierControlPoint::CopyGeometryFrom(const CBezierControlPoint& other) {
    // Must be worked out before the store, which overwrites the values compared here. The store
    // happens even when nothing moved by more than kMoved, so the result only reports and does not
    // gate the copy. Tangent mode, flags and sub-path words are not touched.
    const bool changed = VectorMoved(m_position, other.m_position) ||
                         VectorMoved(m_outDirection, other.m_outDirection) ||
                         VectorMoved(m_inDirection, other.m_inDirection) ||
                         std::fabs(m_outLength - other.m_outLength) > kMoved ||
                         std::fabs(m_inLength - other.m_inLength) > kMoved;
    StoreGeometry(other.GetGeometry());
    return changed;
}

// Blends each number linearly; u is not clamped, 0 gives a and 1 gives b. Directions are not
// renormalised: halfway between (1, 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0), of length 0.707, which
// also shortens the handle. Everything is gathered in g first, so this point may itself be a or b.
bool CBezierControlPoint::Interpolate(const CBezierControlPoint& a, const CBezierControlPoint& b, double u) {
    Geometry g;
    g.position = a.m_position + u * (b.m_position - a.m_position);
    g.outDirection = a.m_outDirection + u * (b.m_outDirection - a.m_outDirection);
    g.inDirection = a.m_inDirection + u * (b.m_inDirection - a.m_inDirection);
    g.outLength = a.m_outLength + u * (b.m_outLength - a.m_outLength);
    g.inLength = a.m_inLength + u * (b.m_inLength - a.m_inLength);
    const bool changed = VectorMoved(m_position, g.position) || VectorMoved(m_outDirection, g.outDirection) ||
                         VectorMoved(m_inDirection, g.inDirection) ||
                         std::fabs(m_outLength - g.outLength) > kMoved ||
                         std::fabs(m_inLength - g.inLength) > kMoved;
    StoreGeometry(g);
    return changed;
}

void CBezierControlPoint::FreeUndoRecord(KTUndoData* record) {
    // The geometry blocks of 1206 and 1208 are the record's own heap copies, freed by the base.
    KTUndoObject::FreeUndoRecord(record);
}

void CBezierControlPoint::ApplyRecord(KTUndoData* record) {
    if (!record)
        return;
    // A lambda, so that the three doubles are read only for the codes whose records hold them.
    auto vector = [&] { return CVector(record->GetDouble(0), record->GetDouble(1), record->GetDouble(2)); };
    switch (record->GetChangeCode()) {
    case changePosition:
        SetPosition(vector());
        break;
    case changeTangentMode:
        SetTangentMode(record->GetInt());
        break;
    case changeOutDirection:
        SetOutDirection(vector());
        break;
    case changeOutLength:
        SetOutLength(record->GetDouble());
        break;
    case changeInDirection:
        SetInDirection(vector());
        break;
    case changeInLength:
        SetInLength(record->GetDouble());
        break;
    case changeScale: {
        Geometry old;
        // The payload is copied as raw bytes into a Geometry, so a record of another type or size
        // is ignored.
        if (record->GetPayloadType() != KT_UNDO_BYTES_HEAP || record->GetBytesSize() != sizeof old)
            break;
        std::memcpy(static_cast<void*>(&old), record->GetBytes(), sizeof old);
        // The old factors are not known here, so Scale cannot be called. The present numbers are
        // recorded under the same code, which gives the opposite step its own block to restore.
        const Geometry current = GetGeometry();
        RecordBytes(&current, sizeof current, changeScale, nullptr, false);
        StoreGeometry(old);
        NotifyChange(changeScale, this);
        break;
    }
    case changeSwapHandles:
        SwapHandles();
        break;
    case changeGeometry: {
        CVector old[3];
        if (record->GetPayloadType() != KT_UNDO_BYTES_HEAP || record->GetBytesSize() != sizeof old)
            break;
        std::memcpy(static_cast<void*>(old), record->GetBytes(), sizeof old);
        // SetGeometry makes the opposite record and the notification itself, unlike the scale case
        // above.
        SetGeometry(old[0], old[1], old[2]);
        break;
    }
    case changeStartsSubPath:
        // Only the low byte of the recorded word counts, and the setter stores it as 1 or 0.
        SetStartsSubPath((record->GetInt() & 0xFF) != 0);
        break;
    case changeClosesSubPath:
        SetClosesSubPath((record->GetInt() & 0xFF) != 0);
        break;
    default:
        break;
    }
}

void CBezierControlPoint::ApplyUndo(KTUndoData* record) {
    ApplyRecord(record);
}
void CBezierControlPoint::ApplyRedo(KTUndoData* record) {
    ApplyRecord(record);
}

void CBezierControlPoint::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(3);
        // The three vectors come first and the two lengths after them, unlike the order of
        // Geometry and of version 1. The loading branch for versions 2 and 3 must read in this
        // same order.
        m_outDirection.Serialize(ar);
        m_position.Serialize(ar);
        m_inDirection.Serialize(ar);
        ar << m_outLength << m_inLength << m_tangentMode << m_flags << m_startsSubPath << m_closesSubPath;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    switch (version) {
    case 1: {
        // Version 1 is eleven plain doubles: out direction in 0 to 2, out length in 3, position in
        // 4 to 6, in direction in 7 to 9 and in length in 10.
        double v[11];
        for (double& value : v)
            value = NumberOrZero(ar.ReadDouble());
        m_outDirection.Set(v[0], v[1], v[2]);
        m_outLength = v[3];
        m_position.Set(v[4], v[5], v[6]);
        m_inDirection.Set(v[7], v[8], v[9]);
        m_inLength = v[10];
        ar >> m_tangentMode >> m_flags;
        // Versions 1 and 2 carry no sub-path words, so they are cleared here instead of keeping
        // what the object held before loading.
        m_startsSubPath = m_closesSubPath = 0;
        return;
    }
    case 2:
    case 3:
        m_outDirection.Serialize(ar);
        m_position.Serialize(ar);
        m_inDirection.Serialize(ar);
        ar >> m_outLength >> m_inLength >> m_tangentMode >> m_flags;
        // Every version is scrubbed of numbers that are not numbers, not only the first.
        m_outDirection = VectorOrZero(m_outDirection);
        m_position = VectorOrZero(m_position);
        m_inDirection = VectorOrZero(m_inDirection);
        m_outLength = NumberOrZero(m_outLength);
        m_inLength = NumberOrZero(m_inLength);
        if (version == 3)
            ar >> m_startsSubPath >> m_closesSubPath;
        else
            m_startsSubPath = m_closesSubPath = 0;
        return;
    // An unknown version throws before any field has been changed.
    default:
        ThrowArchiveException(KTArchiveException::badSchema);
    }
}
