/*
 * Makes a named object and the list inside it behave as one for copying, undo and reference
 * counting. Copies and destruction run with undo suppressed, while undo support for the list is
 * switched on from AddRef.
 */
#include "materials/CNamedNamedObjectList.h"

#include "foundation/UndoManager.h"

CNamedNamedObjectList::CNamedNamedObjectList(int blockSize) : m_entries(this, blockSize) {}

CNamedNamedObjectList::CNamedNamedObjectList(const CNamedNamedObjectList& other)
    : CNamedObject(other), m_entries(this, 32) {
    KTUndoSuppressor suppress;
    m_entries.CopyFrom(other.m_entries);
}

CNamedNamedObjectList& CNamedNamedObjectList::operator=(const CNamedNamedObjectList& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        m_entries.AssignClones(other.m_entries);
    }
    return *this;
}

CNamedNamedObjectList::~CNamedNamedObjectList() {
    KTUndoSuppressor suppress;
    m_entries.RemoveAllAndFree(false);
}

CAnimatedObject* CNamedNamedObjectList::Clone() const {
    KTUndoSuppressor suppress;
    return new CNamedNamedObjectList(*this);
}

// The list part records under its own name: its records come back to it directly.
void CNamedNamedObjectList::ApplyUndo(KTUndoData* record) {
    // Records with change code 0 are not passed to the named part.
    if (record && record->GetChangeCode() != 0)
        CNamedObject::ApplyUndo(record);
}

void CNamedNamedObjectList::ApplyRedo(KTUndoData* record) {
    if (record && record->GetChangeCode() != 0)
        CNamedObject::ApplyRedo(record);
}

// The list part records while the whole object does.
void CNamedNamedObjectList::AddRef() {
    CNamedObject::AddRef();
    // Checked on each reference, so the list is enabled once, when the owner already is.
    if (IsUndoEnabled() && !m_entries.IsUndoEnabled())
        m_entries.EnableUndo();
}

void CNamedNamedObjectList::CopyCategory(const CNamedNamedObjectList& other) {
    // Without this check the list would be emptied before it was copied from itself.
    if (this == &other)
        return;
    m_entries.RemoveAllAndFree(true);
    SetDescription(other.GetDescription());
    m_entries.AppendClones(other.m_entries);
}

const KTRuntimeClass* CNamedNamedObjectList::GetEntryClass() const {
    return KT_RUNTIME_CLASS(CNamedObject);
}
