/*
 * Hands out memory by moving a pointer through the current block and mallocs another block when
 * the request doesn't fit in what is left. The unused tail of the old block is then given up until
 * Reset. Because Reset and the destructor free the whole chain, a pointer from the pool must not
 * be used after either.
 */
#include "import/framework/MemPool.h"

#include <cstdlib>
#include <cstring>

MemPool::MemPool(uint16_t value, int32_t blockSize)
    : m_value(value), m_blockSize(blockSize > kHeaderSize ? blockSize : kHeaderSize + 8) {}

MemPool::~MemPool() {
    Reset();
}

void* MemPool::Alloc(size_t size) {
    if (size == 0 || size > Capacity())
        return nullptr;
    if (!m_current || m_left < size) {
        Block* next = m_current ? m_current->next : m_first;
        if (!next) {
            next = static_cast<Block*>(std::malloc(sizeof(Block) + Capacity()));
            if (!next)
                return nullptr;
            next->next = nullptr;
            if (m_current)
                m_current->next = next;
            else
                m_first = next;
        }
        next->totalAtStart = m_total;
        m_current = next;
        m_next = reinterpret_cast<unsigned char*>(next + 1);
        m_left = Capacity();
    }
    void* result = m_next;
    // Advance to the next 8-byte boundary, within the block.
    size_t step = (size + 7) & ~size_t(7);
    // The default capacity of 63988 isn't a multiple of 8, so a block can end with 4 bytes left. A
    // 3-byte request there rounds up to 8, and without this clamp the unsigned m_left would wrap.
    if (step > m_left)
        step = m_left;
    m_next += step;
    m_left -= step;
    // Counts the bytes asked for, without the alignment padding.
    m_total += size;
    return result;
}

void* MemPool::AllocZeroed(size_t size) {
    void* p = Alloc(size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

char* MemPool::DuplicateText(const char* text) {
    if (!text || !*text)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Alloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void MemPool::Reset() {
    Block* block = m_first;
    while (block) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    m_first = m_current = nullptr;
    m_next = nullptr;
    m_total = 0;
    m_left = 0;
}

int32_t MemPool::BlockCount() const {
    int32_t count = 0;
    for (Block* b = m_first; b; b = b->next)
        ++count;
    return count;
}
