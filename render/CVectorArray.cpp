/*
 * Stores points in one block that grows on demand and keeps a hash beside it for finding
 * near-equal points. The editing methods tell the hash the first index they affect before they
 * move or overwrite points. FindOrAdd builds the hash on first use, looks the point up, and only
 * on a miss appends it and enters its index.
 */
#include "render/CVectorArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTCheckedConvert.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

KT_IMPLEMENT_SERIAL(CVectorArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

CVectorArray::~CVectorArray() {
    FreeHash();
    delete[] m_points;
}

CVectorArray& CVectorArray::operator=(const CVectorArray& other) {
    if (this == &other)
        return *this;
    // Drops the old points and the hash, which is why self-assignment has to be caught above. The
    // growth step is not copied.
    SetSize(0);
    if (other.m_count > 0) {
        SetSize(other.m_count);
        std::memcpy(static_cast<void*>(m_points), other.m_points, size_t(m_count) * sizeof(CVector));
    }
    return *this;
}

void CVectorArray::SetSize(int n, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    // Reported before the size changes: points from n on are about to disappear.
    if (n < m_count)
        m_hash.ElementsChanged(n);
    if (n <= 0) {
        FreeHash();
        delete[] m_points;
        m_points = nullptr;
        m_count = m_capacity = 0;
        return;
    }
    if (!m_points) {
        m_points = new CVector[size_t(n)];
        m_capacity = n;
    } else if (n > m_capacity) {
        // Grows by at least the step, so that repeated Add calls do not reallocate each time: from
        // capacity 100 with a step of 64, a size of 101 gives 164, while 300 gives 300. The 64-bit
        // sum is capped at INT_MAX.
        int64_t step = std::max(m_growBy, 1);
        int64_t capacity = std::min<int64_t>(std::max<int64_t>(n, int64_t(m_capacity) + step), INT_MAX);
        CVector* points = new CVector[size_t(capacity)];
        std::memcpy(static_cast<void*>(points), m_points, size_t(m_count) * sizeof(CVector));
        delete[] m_points;
        m_points = points;
        m_capacity = int32_t(capacity);
    }
    m_count = n;
}

// Storing beyond the end leaves the points between the old end and i unset.
void CVectorArray::SetAt(int i, const CVector& point) {
    const CVector value = point; // the point may lie in this array, whose block growth frees
    m_hash.ElementsChanged(i);
    if (i >= m_count)
        SetSize(i + 1);
    m_points[i] = value;
}

void CVectorArray::InsertAt(int i, const CVector& point, int n) {
    if (n <= 0 || i < 0)
        return;
    const CVector value = point; // the point may lie in this array
    m_hash.ElementsChanged(i);
    if (i < m_count) {
        int old = m_count;
        SetSize(old + n);
        // With 3 points, i = 1 and n = 2, points 1 and 2 move to 3 and 4. The ranges may overlap,
        // hence memmove.
        std::memmove(static_cast<void*>(m_points + i + n), m_points + i, size_t(old - i) * sizeof(CVector));
    } else {
        // An insert beyond the end moves nothing and leaves the gap before i unset.
        SetSize(i + n);
    }
    std::fill(m_points + i, m_points + i + n, value);
}

void CVectorArray::InsertArray(int i, const CVectorArray& other) {
    if (other.m_count == 0)
        return;
    if (&other == this) {
        // InsertAt shifts or reallocates this array's block, so its own points must be copied
        // before they can serve as the source.
        CVectorArray copy(other);
        InsertArray(i, copy);
        return;
    }
    // Opens the gap with copies of the first point as filler, which the copy below overwrites.
    InsertAt(i, other.m_points[0], other.m_count);
    std::memcpy(static_cast<void*>(m_points + i), other.m_points, size_t(other.m_count) * sizeof(CVector));
}

void CVectorArray::RemoveAt(int i, int n) {
    if (n <= 0 || i < 0 || i >= m_count)
        return;
    // A count reaching past the end is cut to what is there. The capacity stays; FreeExtra gives
    // it back.
    n = std::min(n, m_count - i);
    m_hash.ElementsChanged(i);
    int tail = m_count - (i + n);
    if (tail > 0)
        std::memmove(static_cast<void*>(m_points + i), m_points + i + n, size_t(tail) * sizeof(CVector));
    m_count -= n;
}

void CVectorArray::FreeExtra() {
    if (m_count == m_capacity)
        return;
    // Reached when RemoveAt has taken the last point, as SetSize(0) already frees the block.
    if (m_count == 0) {
        delete[] m_points;
        m_points = nullptr;
        m_capacity = 0;
        return;
    }
    CVector* points = new CVector[size_t(m_count)];
    std::memcpy(static_cast<void*>(points), m_points, size_t(m_count) * sizeof(CVector));
    delete[] m_points;
    m_points = points;
    m_capacity = m_count;
}

bool CVectorArray::CreateHash() {
    return m_hash.Build();
}

uint32_t CVectorArray::HashBucket(const CVector& point) {
    return KTVertexHash::Bucket(point.x, point.y, point.z);
}

namespace {

bool Near(double a, double b) {
    // The difference is narrowed to float before a strict comparison with the tolerance.
    return float(std::fabs(a - b)) < float(CVectorArray::kTolerance);
}

} // namespace

int CVectorArray::FindOrAdd(const CVector& given) {
    const CVector point = given; // the point may lie in this array, whose growth frees it
    if (!m_hash.IsBuilt()) {
        if (!CreateHash())
            throw std::bad_alloc();
        // A table made by a find has no known start to the caller's own edits: it walks the chains.
        m_hash.PointsChanged();
    }
    const int found = m_hash.Find(point.x, point.y, point.z, kTolerance, [&](int32_t i) {
        const CVector& p = m_points[i];
        return Near(p.x, point.x) && Near(p.y, point.y) && Near(p.z, point.z);
    });
    if (found >= 0)
        return found;
    // Add comes first because it yields the index that the hash stores.
    int index = Add(point);
    m_hash.Push(point.x, point.y, point.z, index);
    return index;
}

void CVectorArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_count));
        for (int i = 0; i < m_count; ++i)
            m_points[i].Serialize(ar);
        return;
    }
    // Version and count are checked before the old points are dropped, so a rejected header leaves
    // the array as it was.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    uint32_t count = ar.ReadDWord();
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::badIndex);
    // Grown by doubling as the points arrive, so a count larger than the data allocates no more than
    // twice what the data fills; a stream that ends early raises cause 3.
    SetSize(0);
    if (count == 0)
        return;
    SetSize(int(std::min<uint32_t>(count, 1024)));
    for (uint32_t i = 0; i < count; ++i) {
        // A count of 3000 goes through sizes 1024, 2048 and 3000. Doubling in 64 bits keeps a
        // large size from overflowing.
        if (int(i) == m_count)
            SetSize(int(std::min<uint64_t>(count, uint64_t(m_count) * 2)));
        m_points[i].Serialize(ar);
    }
}
