#include "foundation/KTObList.h"

#include "foundation/KTArchive.h"

namespace {
KTObject* NewObList() {
    return new KTObList(32);
}
} // namespace

KTObject* KTObList::CreateObjectOf() {
    return NewObList();
}
KT_IMPLEMENT_RUNTIMECLASS(KTObList, KTObject, 0, &KTObList::CreateObjectOf)
static const KTClassRegistration s_registerObList(&KTObList::s_runtimeClass);

int KTObList::GetIndex(KTObject* value) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (n->data == value)
            return index;
    }
    return -1;
}

void KTObList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_count));
        for (Node* n = m_head; n; n = n->next)
            ar.WriteObject(n->data);
        return;
    }
    // Each element is read before its node is taken, so a count the stream cannot back ends in the
    // archive's end-of-file exception, not in a large allocation.
    for (uint32_t count = ar.ReadCount(); count > 0; --count)
        AddTail(ar.ReadObject(nullptr));
}

KTArchive& operator>>(KTArchive& ar, KTObList*& list) {
    list = ar.ReadObjectOf<KTObList>();
    return ar;
}
