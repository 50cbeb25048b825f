/*
 * Copies and archives records of two texts and a value, and manages lists of pointers to them.
 * AddSorted relies on the list already ascending by second text, an order that the move and copy
 * methods neither check nor restore. CopyFrom leaves both lists pointing at the same objects, so
 * only one of them may delete these, while CloneFrom gives the list objects of its own.
 */
#include "foundation/KTNamedObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(KTNamedObject, KTObject, KT_VERSIONABLE_SCHEMA | 1)

KTNamedObject::KTNamedObject(const KTNamedObject& other)
    : KTObject(other), m_firstText(other.m_firstText), m_secondText(other.m_secondText),
      m_value(other.m_value) {}

KTNamedObject& KTNamedObject::operator=(const KTNamedObject& other) {
    if (this != &other) {
        m_firstText = other.m_firstText;
        m_secondText = other.m_secondText;
        m_value = other.m_value;
    }
    return *this;
}

void KTNamedObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteString(m_firstText);
        ar.WriteString(m_secondText);
        ar.WriteDWord(uint32_t(m_value));
        return;
    }
    // This version is part of the record itself; another value is rejected before any member is
    // changed.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar.ReadString(m_firstText);
    ar.ReadString(m_secondText);
    m_value = int32_t(ar.ReadDWord());
}

void KTNamedObject::Reset() {
    m_secondText.Empty();
    m_value = 0;
}

KTNamedObject* KTNamedObject::Clone() const {
    return new KTNamedObject(*this);
}

void KTNamedObject::SetSecondText(const char* text) {
    if (text)
        m_secondText = text;
}

KTNamedObjectList::KTNamedObjectList(const KTNamedObjectList& other) : KTObList(32) {
    CloneFrom(other);
}

KTPosition KTNamedObjectList::FindByText(const char* text) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTPosition at = pos;
        const KTNamedObject* element = GetNamed(pos);
        if (element->m_secondText.Compare(text) == 0 || element->m_firstText.Compare(text) == 0)
            return at;
    }
    return nullptr;
}

KTPosition KTNamedObjectList::AddSorted(KTNamedObject* element) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        // GetNamed advances pos, so the node being compared is kept for InsertBefore.
        KTPosition at = pos;
        int order = GetNamed(pos)->m_secondText.Compare(element->m_secondText);
        if (order == 0)
            return nullptr;
        // The first larger element marks the place: adding "b" to "a", "c" passes "a" and inserts
        // before "c".
        if (order > 0)
            return InsertBefore(at, element);
    }
    return AddTail(element);
}

void KTNamedObjectList::CopyFrom(const KTNamedObjectList& other) {
    if (&other == this)
        return;
    RemoveAll();
    AddTail(other);
}

void KTNamedObjectList::CloneFrom(const KTNamedObjectList& other) {
    if (&other == this)
        return;
    // The old elements die before the cloning starts, so the other list must not share any of
    // them.
    DeleteAll();
    for (KTPosition pos = other.GetHeadPosition(); pos;)
        AddTail(other.GetNamed(pos)->Clone());
}

KTPosition KTNamedObjectList::MoveToHead(KTPosition position) {
    if (!position)
        return nullptr;
    if (position == GetHeadPosition())
        return position;
    // Fetch the element before its node is removed; the old position must not be used afterwards.
    KTObject* element = GetAt(position);
    RemoveAt(position);
    return AddHead(element);
}

KTPosition KTNamedObjectList::MoveToTail(KTPosition position) {
    if (!position)
        return nullptr;
    if (position == GetTailPosition())
        return position;
    KTObject* element = GetAt(position);
    RemoveAt(position);
    return AddTail(element);
}

bool KTNamedObjectList::RemoveAndDelete(KTNamedObject* element) {
    // The same pointer may sit in several nodes; unlinking them all first leaves no dangling
    // entry.
    while (KTPosition pos = Find(element))
        RemoveAt(pos);
    delete element;
    return true;
}

void KTNamedObjectList::DeleteAll() {
    // GetNamed steps on before the delete. An element held by two nodes would be deleted twice, so
    // each must occur once.
    for (KTPosition pos = GetHeadPosition(); pos;)
        delete GetNamed(pos);
    RemoveAll();
}
