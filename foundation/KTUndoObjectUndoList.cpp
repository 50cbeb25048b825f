/*
 * Keeps a linked list of reference-counted undo objects in which edits can be reversed. An edit
 * goes to RecordChange before m_list is altered, because the index and element have to be read
 * from the old state; the change counter and the listeners follow. Undo and redo share Apply,
 * which performs the opposite edit through the same public methods, so that edit is recorded in
 * its turn. Turning a node into an index needs a walk, so the last answer is remembered and stays
 * valid while its stamp equals the change counter.
 */
#include "foundation/KTUndoObjectUndoList.h"

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"

namespace {

// Relies on the list codes being consecutive from ADD_HEAD to REVERSE. A code outside that range
// is ignored by Apply, and FreeUndoRecord releases no element for it.
bool IsListCode(int code) {
    return code >= KT_UNDO_LIST_ADD_HEAD && code <= KT_UNDO_LIST_REVERSE;
}

} // namespace

KT_IMPLEMENT_SERIAL(KTUndoObjectUndoList, KTUndoObject, 1)

KTUndoObjectUndoList::KTUndoObjectUndoList(int blockSize) : m_list(blockSize) {}

KTUndoObjectUndoList::~KTUndoObjectUndoList() {
    // Elements leave through RemoveTail, so listeners still hear of each removal; only recording
    // is off.
    RemoveAllAndFree(false);
}

bool KTUndoObjectUndoList::RecordChange(int code, int index, KTUndoObject* element, bool merge) {
    return RecordIndexedElement(index, element, code, merge);
}

void KTUndoObjectUndoList::FreeUndoRecord(KTUndoData* record) {
    // The element is released while the record can still be read; the base class then gets the
    // record whatever its code.
    if (record && IsListCode(record->GetChangeCode()))
        ReleaseRecordedElement(record);
    KTUndoObject::FreeUndoRecord(record);
}

void KTUndoObjectUndoList::ApplyUndo(KTUndoData* record) {
    Apply(record);
}

void KTUndoObjectUndoList::ApplyRedo(KTUndoData* record) {
    Apply(record);
}

// Serves both directions: undoing an AddTail calls RemoveTail, which passes a REMOVE_TAIL change
// with the element to RecordChange, and applying that calls AddTail again. Null records and codes
// of other classes do nothing.
void KTUndoObjectUndoList::Apply(KTUndoData* record) {
    if (!record || !IsListCode(record->GetChangeCode()))
        return;
    int index = RecordedIndex(record);
    KTUndoObject* element = RecordedElement(record);
    switch (record->GetChangeCode()) {
    case KT_UNDO_LIST_ADD_HEAD:
        if (!IsEmpty())
            RemoveHead();
        break;
    case KT_UNDO_LIST_ADD_TAIL:
        if (!IsEmpty())
            RemoveTail();
        break;
    case KT_UNDO_LIST_INSERT_AFTER:
        // The recorded index is that of the node before the new one. After an insertion behind
        // node 2, the new node is at 3, hence index + 1.
        if (KTPosition pos = FindIndex(index + 1))
            RemoveAt(pos);
        break;
    case KT_UNDO_LIST_INSERT_BEFORE:
        // The new node took over the index its successor had, so the recorded index is used as it
        // is.
        if (KTPosition pos = FindIndex(index))
            RemoveAt(pos);
        break;
    case KT_UNDO_LIST_REMOVE_AT:
        // The index dates from before the removal. Taking node 4 out of five leaves a count of 4,
        // so it goes back by AddTail; node 2 goes back in front of the node now at 2.
        if (index <= 0)
            AddHead(element);
        else if (index >= GetCount())
            AddTail(element);
        else
            InsertBefore(FindIndex(index), element);
        break;
    case KT_UNDO_LIST_REMOVE_HEAD:
        AddHead(element);
        break;
    case KT_UNDO_LIST_REMOVE_TAIL:
        AddTail(element);
        break;
    case KT_UNDO_LIST_SET_AT:
        // The record carries the replaced element; SetAt records the current one in exchange, so
        // the next application swaps them back.
        if (KTPosition pos = FindIndex(index))
            SetAt(pos, element);
        break;
    case KT_UNDO_LIST_REVERSE:
        Reverse();
        break;
    default:
        break;
    }
}

KTPosition KTUndoObjectUndoList::AddHead(KTUndoObject* element) {
    // No element is recorded, since reversing an addition only has to drop the head. The end
    // operations pass -1 because they need no index.
    RecordChange(KT_UNDO_LIST_ADD_HEAD, -1, nullptr, false);
    KTPosition pos = m_list.AddHead(element);
    CountChange(0, 1);
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_ADD_HEAD, element);
    return pos;
}

KTPosition KTUndoObjectUndoList::AddTail(KTUndoObject* element) {
    RecordChange(KT_UNDO_LIST_ADD_TAIL, -1, nullptr, false);
    KTPosition pos = m_list.AddTail(element);
    // The index is that of the new tail, above any remembered one, so the remembered index does
    // not shift.
    CountChange(m_list.GetCount() - 1, 1);
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_ADD_TAIL, element);
    return pos;
}

KTPosition KTUndoObjectUndoList::InsertBefore(KTPosition pos, KTUndoObject* element) {
    if (!pos || pos == m_list.GetHeadPosition())
        return AddHead(element);
    // Must be taken before the insertion, which moves pos up by one.
    const int index = GetPositionIndex(pos);
    RecordChange(KT_UNDO_LIST_INSERT_BEFORE, index, nullptr, false);
    KTPosition inserted = m_list.InsertBefore(pos, element);
    CountChange(index, 1);
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_INSERT_BEFORE, element);
    return inserted;
}

KTPosition KTUndoObjectUndoList::InsertAfter(KTPosition pos, KTUndoObject* element) {
    if (!pos || pos == m_list.GetTailPosition())
        return AddTail(element);
    const int index = GetPositionIndex(pos);
    RecordChange(KT_UNDO_LIST_INSERT_AFTER, index, nullptr, true);
    KTPosition inserted = m_list.InsertAfter(pos, element);
    // The new node sits behind pos, so pos keeps its own index and only later nodes shift.
    CountChange(index + 1, 1);
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_INSERT_AFTER, element);
    return inserted;
}

void KTUndoObjectUndoList::RemoveAt(KTPosition pos) {
    if (!pos)
        return;
    KTUndoObject* element = m_list.GetAt(pos);
    const int index = GetPositionIndex(pos);
    RecordChange(KT_UNDO_LIST_REMOVE_AT, index, element, false);
    m_list.RemoveAt(pos);
    // The node is already gone; pos is only compared with the remembered position here, not
    // followed.
    CountChange(index, -1, pos);
    // Listeners are told before the list's reference is released, so the element is still alive
    // during the call.
    NotifyChange(KT_UNDO_LIST_REMOVE_AT, element);
    if (element)
        element->Release();
}

KTUndoObject* KTUndoObjectUndoList::RemoveHead() {
    if (m_list.IsEmpty())
        return nullptr;
    KTUndoObject* element = m_list.GetHead();
    RecordChange(KT_UNDO_LIST_REMOVE_HEAD, -1, element, false);
    const KTPosition head = m_list.GetHeadPosition();
    m_list.RemoveHead();
    CountChange(0, -1, head);
    NotifyChange(KT_UNDO_LIST_REMOVE_HEAD, element);
    if (element)
        element->Release();
    return element;
}

KTUndoObject* KTUndoObjectUndoList::RemoveTail() {
    if (m_list.IsEmpty())
        return nullptr;
    KTUndoObject* element = m_list.GetTail();
    RecordChange(KT_UNDO_LIST_REMOVE_TAIL, -1, element, false);
    const KTPosition tail = m_list.GetTailPosition();
    m_list.RemoveTail();
    // After the removal the count equals the index the old tail had.
    CountChange(m_list.GetCount(), -1, tail);
    NotifyChange(KT_UNDO_LIST_REMOVE_TAIL, element);
    if (element)
        element->Release();
    return element;
}

void KTUndoObjectUndoList::SetAt(KTPosition pos, KTUndoObject* element) {
    if (!pos)
        return;
    KTUndoObject* old = m_list.GetAt(pos);
    const int index = GetPositionIndex(pos);
    RecordChange(KT_UNDO_LIST_SET_AT, index, old, false);
    // The new element is referenced before the old one goes, in case they are the same.
    if (element)
        element->AddRef();
    m_list.SetAt(pos, element);
    // With no delta a remembered index stays valid, because the node keeps its place and only its
    // element changes.
    CountChange();
    if (old)
        old->Release();
    NotifyChange(KT_UNDO_LIST_SET_AT, element);
}

void KTUndoObjectUndoList::Reverse() {
    RecordChange(KT_UNDO_LIST_REVERSE, -1, nullptr, false);
    m_list.Reverse();
    // Reversing moves nodes without a uniform shift, so the remembered index is left out of date.
    CountChangeForgettingIndex();
    NotifyChange(KT_UNDO_LIST_REVERSE, nullptr);
}

int KTUndoObjectUndoList::GetIndex(KTUndoObject* element) const {
    int index = 0;
    for (KTPosition pos = m_list.GetHeadPosition(); pos; ++index) {
        // GetNext returns the element at pos and moves pos on. The first match wins when an
        // element occurs twice, and a null argument finds the first null element.
        if (m_list.GetNext(pos) == element)
            return index;
    }
    return -1;
}

void KTUndoObjectUndoList::CountChange(int index, int delta, KTPosition removed) {
    // Has to be worked out before the counter moves, otherwise the stamp would never match.
    const bool known = m_knownPos && m_knownAt == m_changeCount;
    ++m_changeCount;
    // Returning without renewing m_knownAt is what invalidates the remembered node.
    if (!known || (removed && removed == m_knownPos))
        return;
    // Nodes at or behind the place shift. With index 3 remembered, an insertion at 3 makes it 4
    // and a removal at 1 makes it 2.
    if (delta != 0 && m_knownIndex >= index)
        m_knownIndex += delta;
    m_knownAt = m_changeCount;
}

int KTUndoObjectUndoList::GetPositionIndex(KTPosition target) const {
    if (!target)
        return -1;
    const bool known = m_knownPos && m_knownAt == m_changeCount;
    if (known && m_knownPos == target)
        return m_knownIndex;
    // Four walks in step: from the head, from the tail, and both ways from the node last asked for.
    KTPosition fromHead = m_list.GetHeadPosition();
    KTPosition fromTail = m_list.GetTailPosition();
    KTPosition up = known ? m_knownPos : nullptr;
    KTPosition down = up;
    int headIndex = 0;
    int tailIndex = m_list.GetCount() - 1;
    int upIndex = m_knownIndex;
    int downIndex = m_knownIndex;
    int found = -1;
    // The head walk alone covers the whole list, so the loop ends even for a foreign node; the
    // other three only shorten it. In a list of 100 with node 58 remembered, node 60 is found
    // after two steps.
    while (fromHead) {
        if (fromHead == target)
            found = headIndex;
        else if (fromTail == target)
            found = tailIndex;
        else if (up == target)
            found = upIndex;
        else if (down == target)
            found = downIndex;
        if (found >= 0)
            break;
        m_list.GetNext(fromHead);
        ++headIndex;
        if (fromTail) {
            m_list.GetPrev(fromTail);
            --tailIndex;
        }
        if (up) {
            m_list.GetNext(up);
            ++upIndex;
        }
        if (down) {
            m_list.GetPrev(down);
            --downIndex;
        }
    }
    if (found < 0)
        return -1;
    m_knownPos = target;
    m_knownIndex = found;
    m_knownAt = m_changeCount;
    return found;
}

void KTUndoObjectUndoList::AddListenerToAll(KTChangeListener* listener) {
    for (KTPosition pos = m_list.GetHeadPosition(); pos;) {
        if (KTUndoObject* element = m_list.GetNext(pos))
            element->AddChangeListener(listener);
    }
}

void KTUndoObjectUndoList::RemoveListenerFromAll(KTChangeListener* listener) {
    for (KTPosition pos = m_list.GetHeadPosition(); pos;) {
        if (KTUndoObject* element = m_list.GetNext(pos))
            element->RemoveChangeListener(listener);
    }
}

void KTUndoObjectUndoList::RemoveAllAndFree(bool record) {
    if (!record)
        UndoManager::SuppressRecording(true);
    // Recording has to be switched back on even if a removal throws, or later edits would go
    // unrecorded.
    try {
        while (!m_list.IsEmpty())
            RemoveTail();
    } catch (...) {
        if (!record)
            UndoManager::SuppressRecording(false);
        throw;
    }
    if (!record)
        UndoManager::SuppressRecording(false);
    m_list.RemoveAll();
    CountChangeForgettingIndex();
}

void KTUndoObjectUndoList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_list.GetCount()));
        for (KTPosition pos = m_list.GetHeadPosition(); pos;)
            ar.WriteObject(m_list.GetNext(pos));
    } else {
        uint32_t count = ar.ReadCount();
        // Appends to whatever the list already holds. AddTail takes the list's reference, and also
        // records and notifies as for any other addition.
        for (uint32_t i = 0; i < count; ++i)
            AddTail(ReadUndoObject(ar));
    }
}
