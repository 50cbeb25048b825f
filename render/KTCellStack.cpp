/*
 * Keeps a small fixed array of surfaces in depth order and blends it into one colour.
 * InsertByDepth picks the place and Insert makes room there. The blends run from the last counted
 * entry to the first, so they rely on that order.
 */
#include "render/KTCellStack.h"

#include <algorithm>
#include <cstdlib>

namespace {

uint32_t Ch(uint32_t c, int k) { // 0 red, 1 green, 2 blue, 3 alpha
    return (c >> (24 - 8 * k)) & 0xFF;
}

// Composite adds alphas up, so the clamp is needed: 200 + 100 is stored as 255.
uint32_t Pack(const uint32_t ch[4]) {
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k)
        c |= std::min<uint32_t>(ch[k], 255) << (24 - 8 * k);
    return c;
}

} // namespace

void KTCellStack::Insert(const KTCellStackEntry& entry, int position) {
    if (position < 0 || position >= kCapacity)
        return;
    // Runs from the top down so that no entry is overwritten before it is copied.
    for (int i = kCapacity - 1; i > position; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[position] = entry;
    if (m_count < kCapacity)
        ++m_count;
}

void KTCellStack::InsertByDepth(const KTCellStackEntry& entry) {
    // An unused slot has the largest depth and passes for an opaque seed, so the scan ends there
    // at the latest. With depths 500 and 900 stored, 700 goes to place 1.
    for (int p = 0; p < kCapacity; ++p) {
        const KTCellStackEntry& e = m_entries[p];
        if (std::llabs(int64_t(entry.depth) - int64_t(e.depth)) < 100 && entry.colour == e.colour)
            return;
        if (entry.depth < e.depth) {
            Insert(entry, p);
            return;
        }
        if (e.IsOpaqueSeed())
            return;
    }
}

bool KTCellStack::SameRegions(const KTCellStack& other) const {
    if (m_count != other.m_count)
        return false;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_entries[i].region != other.m_entries[i].region)
            return false;
    }
    return true;
}

uint32_t KTCellStack::Composite() const {
    const int n = GetCount();
    if (n == 0)
        return 0;
    if (n == 1)
        return m_entries[0].colour;
    uint32_t ch[4];
    for (int k = 0; k < 4; ++k)
        ch[k] = Ch(m_entries[n - 1].colour, k);
    // 0xFF000080 over 0x0000FFFF gives 0x80007FFF.
    for (int i = n - 2; i >= 0; --i) {
        const uint32_t c = m_entries[i].colour, a = Ch(c, 3);
        for (int k = 0; k < 3; ++k)
            ch[k] = (Ch(c, k) * a + (255 - a) * ch[k]) / 255;
        ch[3] += a;
    }
    return Pack(ch);
}

uint32_t KTCellStack::CompositeOver(uint32_t base) const {
    const int n = GetCount();
    if (n == 0)
        return 0;
    if (n == 1)
        return m_entries[0].colour;
    uint32_t ch[4];
    for (int k = 0; k < 4; ++k)
        ch[k] = Ch(base, k);
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t c = m_entries[i].colour, a = Ch(c, 3);
        if (a == 0)
            continue;
        // Alpha is mixed like a colour here, not summed: 128 over 255 gives 191.
        for (int k = 0; k < 4; ++k)
            ch[k] = (Ch(c, k) * a + (255 - a) * ch[k]) / 255;
    }
    return Pack(ch);
}
