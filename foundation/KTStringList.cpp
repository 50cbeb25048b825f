/*
 * Searches, sorted insertion and archiving for a linked list of strings. Searches walk the nodes
 * from the head or from just after a given position, and a null text counts as an empty one.
 * Loading goes through AddTail and does not clear the list first.
 */
#include "foundation/KTStringList.h"

#include "foundation/KTArchive.h"

#include <cstring>

KTObject* KTStringList::CreateObjectOf() {
    return new KTStringList(10);
}
KT_IMPLEMENT_RUNTIMECLASS(KTStringList, KTObject, 0, &KTStringList::CreateObjectOf)
static const KTClassRegistration s_registerStringList(&KTStringList::s_runtimeClass);

KTPosition KTStringList::Find(const char* text, KTPosition start) const {
    const char* wanted = text ? text : "";
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (std::strcmp(n->data.GetString(), wanted) == 0)
            return Pos(n);
    }
    return nullptr;
}

KTPosition KTStringList::AddSorted(const char* text) {
    const char* wanted = text ? text : "";
    // The list must already be sorted, as the walk stops at the first greater string. Adding "b"
    // to "a", "c" inserts before "c"; adding "Z" goes before "a", since capitals have smaller byte
    // values.
    for (Node* n = m_head; n; n = n->next) {
        const int order = std::strcmp(n->data.GetString(), wanted);
        if (order == 0)
            return nullptr;
        if (order > 0)
            return InsertBefore(Pos(n), KTString(wanted));
    }
    return AddTail(KTString(wanted));
}

void KTStringList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_count));
        for (Node* n = m_head; n; n = n->next)
            ar.WriteString(n->data);
        return;
    }
    for (uint32_t count = ar.ReadCount(); count > 0; --count) {
        KTString text;
        ar.ReadString(text);
        AddTail(text);
    }
}

KTArchive& operator>>(KTArchive& ar, KTStringList*& list) {
    list = ar.ReadObjectOf<KTStringList>();
    return ar;
}
