#pragma once
// A block memory pool: allocations are carved out of a chain of fixed-size blocks and are never freed
// one by one; Reset and destruction free every block.

#include <cstddef>
#include <cstdint>

class MemPool {
public:
    // Every block holds blockSize bytes less its 12-byte header.
    static constexpr int32_t kHeaderSize = 12;

    explicit MemPool(uint16_t value = 0, int32_t blockSize = 64000);
    ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // Null for 0, for more than a block holds, or when memory runs out. Addresses are 8-byte aligned.
    void* Alloc(size_t size);
    void* AllocZeroed(size_t size);
    // A pool copy of the text; null for a null or empty text.
    char* DuplicateText(const char* text);
    void Reset();

    size_t Capacity() const { return size_t(m_blockSize - kHeaderSize); }
    size_t TotalAllocated() const { return m_total; }
    int32_t BlockCount() const;
    uint16_t Value() const { return m_value; }

private:
    struct Block {
        size_t totalAtStart;
        Block* next;
        // the block's bytes follow
    };

    uint16_t m_value;
    int32_t m_blockSize;
    unsigned char* m_next = nullptr;
    size_t m_total = 0;
    size_t m_left = 0;
    Block* m_first = nullptr;
    Block* m_current = nullptr;
};
