/*
 * Stores points as a linked list of pool entries, with a hash table of pointers beside it for
 * finding duplicates. AddPoint probes the table first and appends to the list only when no entry
 * matches. CopyPoints walks the list, so its output follows insertion order whatever the table's
 * layout. Points added while searching is off never enter the table, so later searches don't find
 * them.
 */
#include "import/framework/POINTDICT3D.h"

#include <cstring>
#include <new>

template <class Entry, int N> uint64_t PointDictionary<Entry, N>::Hash(const Point& p) {
    uint32_t bits[N];
    std::memcpy(bits, &p, sizeof(bits));
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < N; ++i) {
        h ^= bits[i];
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

template <class Entry, int N> bool PointDictionary<Entry, N>::SameBits(const Point& a, const Point& b) {
    return std::memcmp(&a, &b, sizeof(Point)) == 0;
}

template <class Entry, int N> bool PointDictionary<Entry, N>::Grow() {
    size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<Entry*> bigger;
    try {
        bigger.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (Entry* e : m_slots) {
        if (!e)
            continue;
        // The entries in the table are already distinct, so reinsertion looks only for a free slot
        // and compares no points.
        size_t i = Hash(e->point) & (size - 1);
        while (bigger[i])
            i = (i + 1) & (size - 1);
        bigger[i] = e;
    }
    m_slots.swap(bigger);
    return true;
}

template <class Entry, int N> Entry* PointDictionary<Entry, N>::AddPoint(const Point& point, int32_t* index) {
    size_t slot = 0;
    if (m_searching) {
        // Keeps the table at most half full, so the probe below always reaches an empty slot. With
        // 64 slots, the 33rd entry makes it grow to 128. Growing must come before the slot is
        // computed, since the mask depends on the size.
        if ((m_used + 1) * 2 > m_slots.size() && !Grow())
            return nullptr;
        slot = Hash(point) & (m_slots.size() - 1);
        while (Entry* e = m_slots[slot]) {
            if (SameBits(e->point, point)) {
                if (index)
                    *index = e->index;
                return e;
            }
            slot = (slot + 1) & (m_slots.size() - 1);
        }
    }
    Entry* entry = static_cast<Entry*>(m_pool.Alloc(sizeof(Entry)));
    if (!entry)
        return nullptr;
    entry->next = nullptr;
    entry->index = nextIndex++;
    entry->point = point;
    if (last)
        last->next = entry;
    else
        first = entry;
    last = entry;
    ++count;
    if (m_searching) {
        m_slots[slot] = entry;
        ++m_used;
    }
    if (index)
        *index = entry->index;
    return entry;
}

template <class Entry, int N> void PointDictionary<Entry, N>::CopyPoints(float* out) const {
    for (const Entry* e = first; e; e = e->next) {
        std::memcpy(out, &e->point, sizeof(float) * N);
        out += N;
    }
}

// The entries' memory stays in the pool. The emptied table is allocated again by the next
// searching AddPoint.
template <class Entry, int N> void PointDictionary<Entry, N>::Clear() {
    first = last = nullptr;
    count = 0;
    nextIndex = 0;
    m_slots.clear();
    m_used = 0;
}

template class PointDictionary<POINTENTRY3D, 3>;
template class PointDictionary<POINTENTRY2D, 2>;
