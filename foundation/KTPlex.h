#pragma once
// Block allocator of the lists and maps: one allocation holds a link to the next block and n
// elements; a chain is freed only as a whole.

#include <cstddef>

struct KTPlex {
    KTPlex* m_next; // next (older) block of the chain

    // The elements follow the link word.
    void* data() { return this + 1; }

    // Allocates a block of count elements of elementSize bytes and links it in front of head.
    static KTPlex* Create(KTPlex*& head, size_t count, size_t elementSize);
    // Frees this block and every block after it.
    void FreeDataChain();
    // Frees the whole chain from head, if any, and leaves head null.
    static void FreeChain(KTPlex*& head) {
        if (head)
            head->FreeDataChain();
        head = nullptr;
    }

    // Allocates a block of count nodes in front of head and pushes them on a free list chained through
    // their next members, last to first, so that they are handed out in block order.
    template <class Node> static void AddFreeNodes(KTPlex*& head, size_t count, Node*& freeList) {
        Node* nodes = static_cast<Node*>(Create(head, count, sizeof(Node))->data());
        for (size_t i = count; i-- > 0;) {
            nodes[i].next = freeList;
            freeList = &nodes[i];
        }
    }
};
