/*
 * Looks up nodes by walking from the head, comparing either the address of the element slot or the
 * value stored in it.
 */
#include "foundation/KTSimplePtrList.h"

KTPosition KTSimplePtrList::FindSlot(void* const* slot, KTPosition start) const {
    // The start node itself is not examined; the search begins at the one after it.
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (&n->data == slot)
            return Pos(n);
    }
    return nullptr;
}

int KTSimplePtrList::GetSlotIndex(void* const* slot) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (&n->data == slot)
            return index;
    }
    return -1;
}

int KTSimplePtrList::GetIndex(void* value) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (n->data == value)
            return index;
    }
    return -1;
}
