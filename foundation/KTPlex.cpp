/*
 * Allocates raw blocks, newest first, and frees whole chains.
 */
#include "foundation/KTPlex.h"

#include <cstdint>
#include <new>

KTPlex* KTPlex::Create(KTPlex*& head, size_t count, size_t elementSize) {
    // Dividing avoids wrap-around in the size computed below; zero-sized elements skip the
    // division.
    if (elementSize != 0 && count > (SIZE_MAX - sizeof(KTPlex)) / elementSize)
        throw std::bad_alloc();
    auto* block = static_cast<KTPlex*>(::operator new(sizeof(KTPlex) + count * elementSize));
    block->m_next = head;
    head = block;
    return block;
}

void KTPlex::FreeDataChain() {
    KTPlex* block = this;
    while (block) {
        // Read the link before its block is freed.
        KTPlex* next = block->m_next;
        ::operator delete(block);
        block = next;
    }
}
