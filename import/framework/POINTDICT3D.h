#pragma once
// Point dictionaries: distinct points (three floats, or two) with indices 0, 1, 2, ... in insertion
// order, kept in a memory pool. A searching dictionary returns the existing entry for a point equal in
// every bit pattern (so 0.0 and -0.0 differ); a non-searching one always appends. Lookups go through a
// hash table of the bit patterns, so sorted input costs no more than random input.

#include "import/framework/MemPool.h"
#include "import/framework/e3_types.h"

#include <cstdint>
#include <vector>

template <class Entry, int N> class PointDictionary {
public:
    using Point = decltype(Entry::point);

    // The pool holds the entries and must outlive the dictionary.
    PointDictionary(MemPool& pool, bool searching) : m_pool(pool), m_searching(searching) {}

    // The entry of the point (new or found) with its index, or null when memory runs out.
    Entry* AddPoint(const Point& point, int32_t* index);
    // Writes count points in index order (N floats each).
    void CopyPoints(float* out) const;
    void Clear();

    Entry* first = nullptr;
    Entry* last = nullptr;
    int32_t count = 0;
    int32_t nextIndex = 0;

    bool Searching() const { return m_searching; }
    void SetSearching(bool searching) { m_searching = searching; }

private:
    static uint64_t Hash(const Point& p);
    static bool SameBits(const Point& a, const Point& b);
    bool Grow();

    MemPool& m_pool;
    bool m_searching;
    // Open addressing over the entries added while searching; size a power of two.
    std::vector<Entry*> m_slots;
    size_t m_used = 0;
};

using POINTDICT3D = PointDictionary<POINTENTRY3D, 3>;
using POINTDICT2D = PointDictionary<POINTENTRY2D, 2>;

extern template class PointDictionary<POINTENTRY3D, 3>;
extern template class PointDictionary<POINTENTRY2D, 2>;
