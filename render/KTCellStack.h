#pragma once
// KTCellStack: the translucent surfaces of one raster cell, nearest first, at most ten.

#include <cstdint>

struct KTCellStackEntry {
    uint32_t colour = 0; // 0xRRGGBBAA
    uint32_t depth = 0xFFFFFFFF;
    int32_t region = -1;
    int32_t polygon = -1; // polygon index + 1

    bool IsOpaqueSeed() const { return region == polygon; }
};

class KTCellStack {
public:
    static constexpr int kCapacity = 10;

    KTCellStack() = default;

    void Clear() { *this = KTCellStack(); }
    int GetCount() const { return int(m_count); }
    const KTCellStackEntry& GetEntry(int i) const { return m_entries[i]; }

    // Entries from position on move up one place (the tenth is dropped).
    void Insert(const KTCellStackEntry& entry, int position);
    // Before the first deeper entry, unless an equal colour lies within 100 depth units or an opaque
    // seed is met first.
    void InsertByDepth(const KTCellStackEntry& entry);
    // Same count and the same region value entry by entry.
    bool SameRegions(const KTCellStack& other) const;
    // The entries blended from the deepest to the nearest.
    uint32_t Composite() const;
    // The entries blended over the base colour, alpha included.
    uint32_t CompositeOver(uint32_t base) const;

    uint32_t m_count = 0;
    KTCellStackEntry m_entries[kCapacity];
};
