#include "foundation/KTUndoObjectUndoList.h"

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"

namespace {

bool IsListCode(int code) {
    return code >= KT_UNDO_LIST_ADD_HEAD && code <= KT_UNDO_LIST_REVERSE;
}

} // namespace

KT_IMPLEMENT_SERIAL(KTUndoObjectUndoList, KTUndoObject, 1)

KTUndoObjectUndoList::KTUndoObjectUndoList(int blockSize) : m_list(blockSize) {}

KTUndoObjectUndoList::~KTUndoObjectUndoList() {
    RemoveAllAndFree(false);
}

bool KTUndoObjectUndoList::RecordChange(int code, int index, KTUndoObject* element, bool merge) {
    return RecordIndexedElement(index, element, code, merge);
}

void KTUndoObjectUndoList::FreeUndoRecord(KTUndoData* record) {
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
        if (KTPosition pos = FindIndex(index + 1))
            RemoveAt(pos);
        break;
    case KT_UNDO_LIST_INSERT_BEFORE:
        if (KTPosition pos = FindIndex(index))
            RemoveAt(pos);
        break;
    case KT_UNDO_LIST_REMOVE_AT:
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
    RecordChange(KT_UNDO_LIST_ADD_HEAD, -1, nullptr, false);
    KTPosition pos = m_list.AddHead(element);
    ++m_changeCount;
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_ADD_HEAD, element);
    return pos;
}

KTPosition KTUndoObjectUndoList::AddTail(KTUndoObject* element) {
    RecordChange(KT_UNDO_LIST_ADD_TAIL, -1, nullptr, false);
    KTPosition pos = m_list.AddTail(element);
    ++m_changeCount;
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_ADD_TAIL, element);
    return pos;
}

KTPosition KTUndoObjectUndoList::InsertBefore(KTPosition pos, KTUndoObject* element) {
    if (!pos || pos == m_list.GetHeadPosition())
        return AddHead(element);
    RecordChange(KT_UNDO_LIST_INSERT_BEFORE, GetPositionIndex(pos), nullptr, false);
    KTPosition inserted = m_list.InsertBefore(pos, element);
    ++m_changeCount;
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_INSERT_BEFORE, element);
    return inserted;
}

KTPosition KTUndoObjectUndoList::InsertAfter(KTPosition pos, KTUndoObject* element) {
    if (!pos || pos == m_list.GetTailPosition())
        return AddTail(element);
    RecordChange(KT_UNDO_LIST_INSERT_AFTER, GetPositionIndex(pos), nullptr, true);
    KTPosition inserted = m_list.InsertAfter(pos, element);
    ++m_changeCount;
    if (element)
        element->AddRef();
    NotifyChange(KT_UNDO_LIST_INSERT_AFTER, element);
    return inserted;
}

void KTUndoObjectUndoList::RemoveAt(KTPosition pos) {
    if (!pos)
        return;
    KTUndoObject* element = m_list.GetAt(pos);
    RecordChange(KT_UNDO_LIST_REMOVE_AT, GetPositionIndex(pos), element, false);
    m_list.RemoveAt(pos);
    ++m_changeCount;
    NotifyChange(KT_UNDO_LIST_REMOVE_AT, element);
    if (element)
        element->Release();
}

KTUndoObject* KTUndoObjectUndoList::RemoveHead() {
    if (m_list.IsEmpty())
        return nullptr;
    KTUndoObject* element = m_list.GetHead();
    RecordChange(KT_UNDO_LIST_REMOVE_HEAD, -1, element, false);
    m_list.RemoveHead();
    ++m_changeCount;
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
    m_list.RemoveTail();
    ++m_changeCount;
    NotifyChange(KT_UNDO_LIST_REMOVE_TAIL, element);
    if (element)
        element->Release();
    return element;
}

void KTUndoObjectUndoList::SetAt(KTPosition pos, KTUndoObject* element) {
    if (!pos)
        return;
    KTUndoObject* old = m_list.GetAt(pos);
    RecordChange(KT_UNDO_LIST_SET_AT, GetPositionIndex(pos), old, false);
    // The new element is referenced before the old one goes, in case they are the same.
    if (element)
        element->AddRef();
    m_list.SetAt(pos, element);
    ++m_changeCount;
    if (old)
        old->Release();
    NotifyChange(KT_UNDO_LIST_SET_AT, element);
}

void KTUndoObjectUndoList::Reverse() {
    RecordChange(KT_UNDO_LIST_REVERSE, -1, nullptr, false);
    m_list.Reverse();
    ++m_changeCount;
    NotifyChange(KT_UNDO_LIST_REVERSE, nullptr);
}

int KTUndoObjectUndoList::GetIndex(KTUndoObject* element) const {
    int index = 0;
    for (KTPosition pos = m_list.GetHeadPosition(); pos; ++index) {
        if (m_list.GetNext(pos) == element)
            return index;
    }
    return -1;
}

int KTUndoObjectUndoList::GetPositionIndex(KTPosition target) const {
    int index = 0;
    for (KTPosition pos = m_list.GetHeadPosition(); pos; ++index) {
        if (pos == target)
            return index;
        m_list.GetNext(pos);
    }
    return -1;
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
    ++m_changeCount;
}

void KTUndoObjectUndoList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_list.GetCount()));
        for (KTPosition pos = m_list.GetHeadPosition(); pos;)
            ar.WriteObject(m_list.GetNext(pos));
    } else {
        uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i)
            AddTail(ReadUndoObject(ar));
    }
}
