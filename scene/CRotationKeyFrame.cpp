/*
 * Holds one rotation of an animation track as a quaternion and makes it copyable, undoable and
 * storable. SetValue saves the old S and V in an undo record before it overwrites them, then
 * notifies. Undo and redo both hand such a record back to SetValue, so replaying one records the
 * value it replaces; records with other codes go to the base key's handler.
 */
#include "scene/CRotationKeyFrame.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CRotationKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)

CRotationKeyFrame::CRotationKeyFrame(const CRotationKeyFrame& other)
    : KTKeyFrame(other), m_rotation(other.m_rotation), m_reserved(other.m_reserved) {}

CRotationKeyFrame& CRotationKeyFrame::operator=(const CRotationKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        m_rotation = other.m_rotation;
        m_reserved = other.m_reserved;
    }
    return *this;
}

KTKeyFrame* CRotationKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CRotationKeyFrame::Reset() {
    // S 1 with a zero vector is the turn by nothing. The members are written directly, so this
    // leaves no undo record and sends no notification.
    m_rotation.S = 1.0;
    m_rotation.V = CVector(0.0, 0.0, 0.0);
    m_reserved = 0;
}

void CRotationKeyFrame::SetValue(const CQuaternion& rotation) {
    const double previous[4] = {m_rotation.S, m_rotation.V.x, m_rotation.V.y, m_rotation.V.z};
    // Must come before the assignments below. The order S, V.x, V.y, V.z is the one in which
    // ApplyRotationRecord reads the numbers back.
    RecordDoubles(previous, 4, changeRotation, nullptr, true);
    m_rotation.multiplier = rotation.multiplier;
    m_rotation.S = rotation.S;
    m_rotation.V = rotation.V;
    NotifyChange(changeRotation, this);
}

// An undone rotation comes back with multiplier 1.
void CRotationKeyFrame::ApplyRotationRecord(KTUndoData* record) {
    if (record && record->GetChangeCode() == changeRotation)
        SetValue(CQuaternion(record->GetDouble(0), record->GetDouble(1), record->GetDouble(2),
                             record->GetDouble(3)));
    else
        ApplyKeyRecord(record);
}

void CRotationKeyFrame::ApplyUndo(KTUndoData* record) {
    ApplyRotationRecord(record);
}
void CRotationKeyFrame::ApplyRedo(KTUndoData* record) {
    ApplyRotationRecord(record);
}

void CRotationKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        KTKeyFrame::Serialize(ar);
        m_rotation.Serialize(ar);
        ar << m_reserved;
        return;
    }
    // The version word comes before the base data, as in the storing branch; anything but 1 throws
    // before a member is changed.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    m_rotation.Serialize(ar);
    ar >> m_reserved;
}
