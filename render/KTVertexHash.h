#pragma once
// The 1000 chains that let the vertex arrays find a point met before: chains of element indices,
// the newest at the head, bucketed by the truncated scaled coordinates. The chains' links live in one
// array, and the chain heads are made at the first entry, so an empty or small table costs little to
// build and nothing to free.
//
// A find answers what the walk of the point's chain answers (the newest entry whose element
// matches), but looks only at the entries added in the truncation cells a match can lie in, kept in
// a table sized to the entries. That holds while the elements the entries refer to still hold the
// points they were added with: once one may have changed (ElementsChanged for an owner's write,
// insertion, removal or shrink at an entry's index; PointsChanged for coordinates changed in place),
// finds walk the chains until the hash is built again. Finds whose tolerance box spans many cells,
// or whose box leaves the 64-bit range, walk the chains too.

#include <cstddef>
#include <cstdint>
#include <vector>

class KTVertexHash {
public:
    static constexpr int kBuckets = 1000;

    KTVertexHash() = default;
    KTVertexHash(const KTVertexHash&) = delete;
    KTVertexHash& operator=(const KTVertexHash&) = delete;
    ~KTVertexHash() { Free(); }

    bool IsBuilt() const { return m_built; }
    // A fresh table of empty chains; false when it cannot be allocated.
    bool Build();
    void Free();

    // Adds index at the head of the point's chain.
    void Push(double x, double y, double z, int32_t index);

    // An element at or after first was written, moved or dropped by the owner.
    void ElementsChanged(int64_t first) {
        if (first <= m_maxIndex)
            m_cellsValid = false;
    }
    // Stored coordinates may have been changed in place.
    void PointsChanged() { m_cellsValid = false; }
    bool UsesCells() const { return m_cellsValid; }

    // The index of the newest entry of the point's chain for which match(index) holds, else -1.
    // match must hold only for elements whose difference from the point, rounded in single or double
    // precision, is below the tolerance in every coordinate.
    template <class Match> int32_t Find(double x, double y, double z, double tolerance, Match match) const {
        const uint32_t bucket = Bucket(x, y, z);
        int32_t found = -1;
        if (m_cellsValid && FindInCells(x, y, z, tolerance, bucket, match, found))
            return found;
        if (m_heads.empty())
            return -1;
        for (int32_t n = m_heads[bucket]; n >= 0; n = m_links[size_t(n)].next) {
            const int32_t index = m_links[size_t(n)].index;
            if (index >= 0 && match(index))
                return index;
        }
        return -1;
    }

    // Coordinates scaled, truncated to 64 bits (0 where not a number or out of range), low words
    // combined.
    static uint32_t Bucket(double x, double y, double z = 0.0);

private:
    struct Cell {
        int64_t x, y, z;
    };
    // One chain entry: the element and the next (older) entry of its chain, -1 at the end.
    struct Link {
        int32_t index;
        int32_t next;
    };
    struct Entry {
        uint64_t key;
        int32_t index;
        int32_t next;
        uint32_t bucket;
    };
    static Cell CellOf(double x, double y, double z);
    static uint32_t BucketOf(const Cell& c) {
        return (uint32_t(uint64_t(c.x)) ^ uint32_t(uint64_t(c.y)) ^ uint32_t(uint64_t(c.z))) %
               uint32_t(kBuckets);
    }
    static uint64_t KeyOf(const Cell& c);
    size_t SlotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void Rehash(int bits);

    template <class Match>
    bool FindInCells(double x, double y, double z, double tolerance, uint32_t bucket, Match& match,
                     int32_t& found) const {
        Cell lo, hi;
        if (!CellRange(x, y, z, tolerance, lo, hi))
            return false;
        if (m_entries.empty())
            return true;
        int64_t best = -1;
        for (int64_t cx = lo.x; cx <= hi.x; ++cx)
            for (int64_t cy = lo.y; cy <= hi.y; ++cy)
                for (int64_t cz = lo.z; cz <= hi.z; ++cz) {
                    const Cell c{cx, cy, cz};
                    if (BucketOf(c) != bucket)
                        continue;
                    // Entries of a slot run newest first; only a newer one than the best can count.
                    for (int32_t e = m_slots[SlotOf(KeyOf(c))]; e > best; e = m_entries[size_t(e)].next) {
                        const Entry& entry = m_entries[size_t(e)];
                        if (entry.bucket == bucket && entry.index >= 0 && match(entry.index)) {
                            best = e;
                            found = entry.index;
                            break;
                        }
                    }
                }
        return true;
    }
    // The cells of every point within 2 tolerances; false when that leaves the 64-bit range or
    // spans more than a few cells.
    static bool CellRange(double x, double y, double z, double tolerance, Cell& lo, Cell& hi);

    // Empty until the first entry, then kBuckets chain heads (-1: an empty chain).
    std::vector<int32_t> m_heads;
    std::vector<Link> m_links;
    std::vector<Entry> m_entries;
    std::vector<int32_t> m_slots;
    int m_shift = 64;
    int64_t m_maxIndex = -1;
    bool m_cellsValid = false;
    bool m_built = false;
};
