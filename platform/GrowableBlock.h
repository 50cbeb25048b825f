#pragma once
// Heap blocks for buffers that grow large and are dropped again (memory files, the archive's tables).
// They are ordinary C runtime blocks (free() releases one handed to a caller), but the large blocks
// released on a thread are kept (a few, up to 128 MiB in all) and handed out again, so that a buffer
// filled over and over writes into pages already in use instead of faulting in fresh ones each time.

#include <cstddef>
#include <new>

namespace platform {

// A block of at least bytes: the smallest kept block that holds them, else a new one; null when none
// can be had.
void* TakeGrowableBlock(size_t bytes);
// The block with room for at least bytes, moved when it must grow (realloc); a block that already has
// the room is answered as it is. Null when it cannot grow (the block is then unchanged).
void* ResizeGrowableBlock(void* block, size_t bytes);
// Keeps a large block (256 KiB .. 64 MiB) for a later TakeGrowableBlock on this thread, giving up the
// smallest kept ones beyond the limits; frees a small one.
void ReleaseGrowableBlock(void* block);

// A standard allocator over those blocks, for containers that grow large and are dropped again.
template <class T> struct GrowableBlockAllocator {
    using value_type = T;
    GrowableBlockAllocator() = default;
    template <class U> GrowableBlockAllocator(const GrowableBlockAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = TakeGrowableBlock(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { ReleaseGrowableBlock(p); }
    template <class U> bool operator==(const GrowableBlockAllocator<U>&) const { return true; }
};

} // namespace platform
