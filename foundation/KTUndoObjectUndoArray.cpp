/*
 * Keeps an array of reference-counted undo objects whose changes can be undone and redone. The
 * editing methods adjust the references, record the change and notify listeners. A record holds an
 * index and an element, and Apply replays it by calling the opposite editing method, which in turn
 * records for the other direction. Loading from an archive fills the array directly, without
 * records or notifications.
 */
#include "foundation/KTUndoObjectUndoArray.h"

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Relies on the array codes being contiguous, with KT_UNDO_ARRAY_SET_AT lowest and
// KT_UNDO_ARRAY_REMOVE_AT highest.
bool IsArrayCode(int code) {
    return code >= KT_UNDO_ARRAY_SET_AT && code <= KT_UNDO_ARRAY_REMOVE_AT;
}

} // namespace

KT_IMPLEMENT_SERIAL(KTUndoObjectUndoArray, KTUndoObject, 1)

KTUndoObjectUndoArray::KTUndoObjectUndoArray() : m_array(0) {}

KTUndoObjectUndoArray::~KTUndoObjectUndoArray() = default;

bool KTUndoObjectUndoArray::RecordChange(int code, int index, KTUndoObject* element, bool merge) {
    return RecordIndexedElement(index, element, code, merge);
}

// With 3 elements and index 5 the size becomes 6 before SetAt fills the slot. A negative index is
// ignored.
void KTUndoObjectUndoArray::SetAtGrow(int index, KTUndoObject* element) {
    if (index < 0)
        return;
    if (index >= m_array.GetSize())
        m_array.SetSize(index + 1);
    SetAt(index, element);
}

// The index must lie inside the array; SetAtGrow and Apply see to that before calling.
void KTUndoObjectUndoArray::SetAt(int index, KTUndoObject* element) {
    KTUndoObject* old = m_array.GetAt(index);
    // Recorded before the release below, so the record's own reference can keep the old element
    // alive for undo.
    RecordChange(KT_UNDO_ARRAY_SET_AT, index, old, false);
    // The new element is referenced before the old one goes, in case they are the same.
    if (element)
        element->AddRef();
    m_array.SetAt(index, element);
    if (old)
        old->Release();
    NotifyChange(KT_UNDO_ARRAY_SET_AT, element);
}

void KTUndoObjectUndoArray::InsertAt(int index, KTUndoObject* element) {
    if (index < 0)
        return;
    // Below the size the tail moves up by one; at or past it the array grows to index + 1.
    m_array.InsertAt(index, nullptr);
    // Undoing an insert needs only the index, so no element is stored; RemoveAt records the
    // element when it takes it out.
    RecordChange(KT_UNDO_ARRAY_INSERT_AT, index, nullptr, true);
    m_array.SetAt(index, element);
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_ARRAY_INSERT_AT, element);
}

void KTUndoObjectUndoArray::RemoveAt(int index) {
    if (index < 0 || index >= m_array.GetSize())
        return;
    KTUndoObject* element = m_array.GetAt(index);
    // The record must take its reference before the array gives up its own, which may be the last
    // one.
    RecordChange(KT_UNDO_ARRAY_REMOVE_AT, index, element, false);
    if (element)
        element->Release();
    m_array.RemoveAt(index);
    // Listeners get the index, not the element, which may already be deleted.
    NotifyChange(KT_UNDO_ARRAY_REMOVE_AT, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
}

void KTUndoObjectUndoArray::RemoveAll(bool record) {
    if (!record)
        UndoManager::SuppressRecording(true);
    try {
        // Going from the end keeps the remaining indexes valid. Three elements are removed as 2,
        // 1, 0, so replaying from the newest record inserts at 0, 1, 2.
        for (int i = m_array.GetSize() - 1; i >= 0; --i)
            RemoveAt(i);
    } catch (...) {
        // Recording must be switched on again on this path too, or it would stay suppressed after
        // the exception.
        if (!record)
            UndoManager::SuppressRecording(false);
        throw;
    }
    if (!record)
        UndoManager::SuppressRecording(false);
    m_array.SetSize(0);
}

// Reaches only the elements present now; those added later do not get the listener.
void KTUndoObjectUndoArray::AddListenerToAll(KTChangeListener* listener) {
    for (int i = 0; i < m_array.GetSize(); ++i) {
        if (KTUndoObject* element = m_array.GetAt(i))
            element->AddChangeListener(listener);
    }
}

void KTUndoObjectUndoArray::RemoveListenerFromAll(KTChangeListener* listener) {
    for (int i = 0; i < m_array.GetSize(); ++i) {
        if (KTUndoObject* element = m_array.GetAt(i))
            element->RemoveChangeListener(listener);
    }
}

void KTUndoObjectUndoArray::FreeUndoRecord(KTUndoData* record) {
    // Must run before the base method, which does not release inline elements and clears the
    // change code tested here.
    if (record && IsArrayCode(record->GetChangeCode()))
        ReleaseRecordedElement(record);
    KTUndoObject::FreeUndoRecord(record);
}

void KTUndoObjectUndoArray::ApplyUndo(KTUndoData* record) {
    Apply(record);
}

void KTUndoObjectUndoArray::ApplyRedo(KTUndoData* record) {
    Apply(record);
}

// Serves both directions: inserting at 2 is undone by RemoveAt(2), whose record is redone by
// InsertAt(2, element).
void KTUndoObjectUndoArray::Apply(KTUndoData* record) {
    if (!record || !IsArrayCode(record->GetChangeCode()))
        return;
    int index = RecordedIndex(record);
    KTUndoObject* element = RecordedElement(record);
    switch (record->GetChangeCode()) {
    case KT_UNDO_ARRAY_SET_AT:
        if (index >= 0 && index < m_array.GetSize())
            SetAt(index, element);
        break;
    case KT_UNDO_ARRAY_INSERT_AT:
        RemoveAt(index);
        break;
    case KT_UNDO_ARRAY_REMOVE_AT:
        InsertAt(index, element);
        break;
    default:
        break;
    }
}

void KTUndoObjectUndoArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_array.GetSize()));
        for (int i = 0; i < m_array.GetSize(); ++i)
            ar.WriteObject(m_array.GetAt(i));
        return;
    }
    int64_t count = ar.ReadCount();
    // The block grows with the elements actually read, never ahead of the input, and ends at exactly
    // the count.
    m_array.SetSize(0);
    for (int64_t i = 0; i < count; ++i) {
        KTUndoObject* element = ReadUndoObject(ar);
        int index = int(i);
        if (index >= m_array.GetMaxSize()) {
            // For a count of 10000, growing at index 4096 asks for 8192 and at index 8192 for
            // 10000. The second call sets the size back to the elements read so far.
            m_array.SetSize(int(std::min<int64_t>(count, std::max<int64_t>(2 * int64_t(index), 4096))));
            m_array.SetSize(index);
        }
        m_array.SetAtGrow(index, element);
        if (element)
            element->AddRef();
    }
}
