/*
 * Holds a vector as the value of a key and makes changes through SetValue undoable. SetValue hands
 * the old components to the undo record, writes the new ones and then notifies, and ApplyUndo and
 * ApplyRedo both lead back into it, so a restored value takes the same path as a new one. In an
 * archive each class stores its own version number, then its base class part, then its own field,
 * and loading has to read in exactly that order.
 */
#include "scene/CVectorKeyFrame.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CVectorKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CTranslationKeyFrame, CVectorKeyFrame, KT_VERSIONABLE_SCHEMA | 1)

CVectorKeyFrame::CVectorKeyFrame(const CVectorKeyFrame& other)
    : KTKeyFrame(other), m_value(other.m_value), m_reserved(other.m_reserved) {}

CVectorKeyFrame& CVectorKeyFrame::operator=(const CVectorKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        m_value = other.m_value;
        m_reserved = other.m_reserved;
    }
    return *this;
}

KTKeyFrame* CVectorKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CVectorKeyFrame::SetValue(const CVector& value) {
    const double previous[3] = {m_value.x, m_value.y, m_value.z};
    RecordDoubles(previous, 3, changeValue, nullptr, true);
    m_value = value;
    NotifyChange(changeValue, this);
}

void CVectorKeyFrame::ApplyVectorRecord(KTUndoData* record) {
    // The doubles are read by index in the x, y, z order in which SetValue recorded them. A null
    // record, or one with another change code, goes on to ApplyKeyRecord.
    if (record && record->GetChangeCode() == changeValue)
        SetValue(CVector(record->GetDouble(0), record->GetDouble(1), record->GetDouble(2)));
    else
        ApplyKeyRecord(record);
}

void CVectorKeyFrame::ApplyUndo(KTUndoData* record) {
    ApplyVectorRecord(record);
}
void CVectorKeyFrame::ApplyRedo(KTUndoData* record) {
    ApplyVectorRecord(record);
}

void CVectorKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        KTKeyFrame::Serialize(ar);
        m_value.Serialize(ar);
        ar << m_reserved;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    m_value.Serialize(ar);
    ar >> m_reserved;
}

CTranslationKeyFrame& CTranslationKeyFrame::operator=(const CTranslationKeyFrame& other) {
    if (this != &other) {
        CVectorKeyFrame::operator=(other);
        m_reserved2 = other.m_reserved2;
    }
    return *this;
}

KTKeyFrame* CTranslationKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CTranslationKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // A translation key stores two version numbers, this one and then the one
        // CVectorKeyFrame::Serialize writes, and loading checks both.
        ar << uint32_t(1);
        CVectorKeyFrame::Serialize(ar);
        ar << m_reserved2;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CVectorKeyFrame::Serialize(ar);
    ar >> m_reserved2;
}
