#include "render/KTVertexHash.h"

#include <cmath>
#include <new>

#include "foundation/KTCheckedConvert.h"

namespace {

constexpr double kScaleX = 326.0, kScaleY = 694.7, kScaleZ = 1423.6;
// A find looks at no more cells than this before it walks the chain instead.
constexpr int64_t kMaxCells = 8;

int64_t Truncation(double scaled) {
    return KTTruncate<int64_t>(scaled);
}

// The truncations of every scaled value in lo .. hi; false where the conversion does not fit.
bool AxisRange(double lo, double hi, int64_t& first, int64_t& last) {
    if (!KTTruncationFits<int64_t>(lo) || !KTTruncationFits<int64_t>(hi))
        return false;
    first = int64_t(lo);
    last = int64_t(hi);
    return first <= last;
}

} // namespace

bool KTVertexHash::Build() {
    Free();
    m_built = true;
    m_cellsValid = true;
    return true;
}

void KTVertexHash::Free() {
    std::vector<Entry>().swap(m_entries);
    std::vector<int32_t>().swap(m_slots);
    std::vector<int32_t>().swap(m_heads);
    std::vector<Link>().swap(m_links);
    m_shift = 64;
    m_maxIndex = -1;
    m_cellsValid = false;
    m_built = false;
}

KTVertexHash::Cell KTVertexHash::CellOf(double x, double y, double z) {
    return {Truncation(x * kScaleX), Truncation(y * kScaleY), Truncation(z * kScaleZ)};
}

uint32_t KTVertexHash::Bucket(double x, double y, double z) {
    return BucketOf(CellOf(x, y, z));
}

uint64_t KTVertexHash::KeyOf(const Cell& c) {
    uint64_t h = uint64_t(c.x) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 29) ^ (uint64_t(c.y) * 0x165667B19E3779F9ull);
    h ^= (h >> 31) ^ (uint64_t(c.z) * 0x27D4EB2F165667C5ull);
    return h ^ (h >> 32);
}

void KTVertexHash::Rehash(int bits) {
    m_slots.assign(size_t(1) << bits, -1);
    m_shift = 64 - bits;
    // Entries go in in the order they were added, so each slot stays newest first.
    for (size_t e = 0; e < m_entries.size(); ++e) {
        int32_t& slot = m_slots[SlotOf(m_entries[e].key)];
        m_entries[e].next = slot;
        slot = int32_t(e);
    }
}

void KTVertexHash::Push(double x, double y, double z, int32_t index) {
    const Cell cell = CellOf(x, y, z);
    const uint32_t bucket = BucketOf(cell);
    if (m_heads.empty())
        m_heads.assign(size_t(kBuckets), -1);
    if (m_links.size() >= size_t(INT32_MAX))
        throw std::bad_alloc();
    m_links.push_back({index, m_heads[bucket]});
    m_heads[bucket] = int32_t(m_links.size() - 1);
    if (index > m_maxIndex)
        m_maxIndex = index;
    if (!m_cellsValid)
        return;
    if (m_entries.size() >= size_t(INT32_MAX)) {
        m_cellsValid = false;
        return;
    }
    m_entries.push_back({KeyOf(cell), index, -1, bucket});
    if (m_entries.size() > m_slots.size()) {
        Rehash(m_slots.empty() ? 6 : 64 - m_shift + 1);
        return;
    }
    int32_t& slot = m_slots[SlotOf(m_entries.back().key)];
    m_entries.back().next = slot;
    slot = int32_t(m_entries.size() - 1);
}

bool KTVertexHash::CellRange(double x, double y, double z, double tolerance, Cell& lo, Cell& hi) {
    // A match's difference, rounded in single or double precision, is below the tolerance, so the
    // exact difference is below 2 tolerances. A stored coordinate p and the point x are doubles, so
    // x - 2t < p < x + 2t gives round(x - 2t) <= p <= round(x + 2t), and the scaled bounds then bound
    // its scaled coordinate, as rounding and truncation keep the order.
    const double r = 2.0 * std::fabs(tolerance);
    if (!(r < 1.0))
        return false;
    if (!AxisRange((x - r) * kScaleX, (x + r) * kScaleX, lo.x, hi.x) ||
        !AxisRange((y - r) * kScaleY, (y + r) * kScaleY, lo.y, hi.y) ||
        !AxisRange((z - r) * kScaleZ, (z + r) * kScaleZ, lo.z, hi.z))
        return false;
    const int64_t dx = hi.x - lo.x + 1, dy = hi.y - lo.y + 1, dz = hi.z - lo.z + 1;
    return dx <= kMaxCells && dy <= kMaxCells && dz <= kMaxCells && dx * dy * dz <= kMaxCells;
}
