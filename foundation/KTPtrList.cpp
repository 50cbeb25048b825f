/*
 * Sets up KTPtrList's dynamic class support and looks up values by linear walk.
 */
#include "foundation/KTPtrList.h"

KT_IMPLEMENT_DYNAMIC(KTPtrList, KTObject)

int KTPtrList::GetIndex(void* value) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (n->data == value)
            return index;
    }
    return -1;
}
