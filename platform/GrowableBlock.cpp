#include "platform/GrowableBlock.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kKeepFrom = size_t(256) << 10;
constexpr size_t kKeepUpTo = size_t(64) << 20;
constexpr size_t kKeepInAll = size_t(128) << 20;
constexpr int kSlots = 8;

// The kept blocks of one thread, freed when the thread ends.
struct KeptBlocks {
    void* block[kSlots] = {};
    size_t size[kSlots] = {};
    size_t total = 0;

    ~KeptBlocks() {
        for (void* b : block)
            std::free(b);
    }
    void Drop(int i) {
        std::free(block[i]);
        total -= size[i];
        block[i] = nullptr;
        size[i] = 0;
    }
    // An empty slot, else the one of the smallest block.
    int Smallest() const {
        int best = 0;
        for (int i = 0; i < kSlots; ++i) {
            if (!block[i])
                return i;
            if (size[i] < size[best])
                best = i;
        }
        return best;
    }
};

thread_local KeptBlocks t_kept;

// The smallest kept block that holds bytes, taken out of the kept ones; null when none does.
void* TakeKept(size_t bytes) {
    int best = -1;
    for (int i = 0; i < kSlots; ++i)
        if (t_kept.block[i] && t_kept.size[i] >= bytes && (best < 0 || t_kept.size[i] < t_kept.size[best]))
            best = i;
    if (best < 0)
        return nullptr;
    void* block = t_kept.block[best];
    t_kept.total -= t_kept.size[best];
    t_kept.block[best] = nullptr;
    t_kept.size[best] = 0;
    return block;
}

} // namespace

void* TakeGrowableBlock(size_t bytes) {
    void* block = TakeKept(bytes);
    return block ? block : std::malloc(bytes ? bytes : 1);
}

void* ResizeGrowableBlock(void* block, size_t bytes) {
    if (!block)
        return TakeGrowableBlock(bytes);
    // realloc would hand the unused part of a large block back; keep it for the growth to come.
    const size_t size = malloc_usable_size(block);
    if (size >= bytes)
        return block;
    // A kept block is moved into rather than fresh memory.
    if (void* kept = TakeKept(bytes)) {
        std::memcpy(kept, block, size);
        ReleaseGrowableBlock(block);
        return kept;
    }
    return std::realloc(block, bytes);
}

void ReleaseGrowableBlock(void* block) {
    if (!block)
        return;
    const size_t size = malloc_usable_size(block);
    if (size < kKeepFrom || size > kKeepUpTo) {
        std::free(block);
        return;
    }
    // Make room: an empty slot, else the smallest kept block when it is smaller than this one; then give
    // up the smallest until the total fits.
    int slot = t_kept.Smallest();
    if (t_kept.block[slot]) {
        if (t_kept.size[slot] >= size) {
            std::free(block);
            return;
        }
        t_kept.Drop(slot);
    }
    t_kept.block[slot] = block;
    t_kept.size[slot] = size;
    t_kept.total += size;
    while (t_kept.total > kKeepInAll) {
        int smallest = -1;
        for (int i = 0; i < kSlots; ++i)
            if (t_kept.block[i] && i != slot && (smallest < 0 || t_kept.size[i] < t_kept.size[smallest]))
                smallest = i;
        if (smallest < 0)
            break;
        t_kept.Drop(smallest);
    }
}

} // namespace platform
