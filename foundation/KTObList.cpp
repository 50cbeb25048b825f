#include "foundation/KTObList.h"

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
