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
};
