/*
 * Holds points in one owned heap block, of which the first m_count entries are live and the rest
 * are spare capacity. Adding, assigning and loading get their room through SetSize, which may move
 * the block, so pointers from GetData do not outlast a growth. Serialize writes a version, the
 * count and the coordinates, and reads them back in that order.
 */
#include "movie/KTPointArray.h"

#include <algorithm>
#include <new>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(KTPointArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

KTPointArray::KTPointArray(const KTPointArray& other) : KTObject(other) {
    *this = other;
}

KTPointArray& KTPointArray::operator=(const KTPointArray& other) {
    if (this == &other)
        return *this;
    // Taken over before SetSize, which uses it to choose the new capacity.
    m_growBy = other.m_growBy;
    SetSize(other.m_count);
    std::copy(other.m_data, other.m_data + other.m_count, m_data);
    return *this;
}

KTPointArray::~KTPointArray() {
    delete[] m_data;
}

void KTPointArray::SetSize(int n, int growBy) {
    if (growBy >= 0)
        m_growBy = growBy;
    if (n < 0)
        throw std::bad_alloc();
    if (n == 0) {
        delete[] m_data;
        m_data = nullptr;
        m_count = m_capacity = 0;
        return;
    }
    if (n > m_capacity) {
        // At least half the capacity again, so that adding points one by one costs linear time.
        const int64_t step = std::max<int64_t>(std::max(m_growBy, 1), m_capacity / 2);
        // With m_growBy 256, an empty array asked for 1 point gets 256; a full one of 1024 asked
        // for 1025 gets 1536.
        int64_t capacity = std::max<int64_t>(n, int64_t(m_capacity) + step);
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        // Allocated before the old block is released, so a throwing new leaves the points and
        // count intact.
        KTIntPoint* data = new KTIntPoint[size_t(capacity)];
        std::copy(m_data, m_data + m_count, data);
        delete[] m_data;
        m_data = data;
        m_capacity = int(capacity);
    }
    // Shrinking keeps the block, so entries exposed again are reset here rather than showing their
    // old points.
    for (int i = m_count; i < n; ++i)
        m_data[i] = KTIntPoint();
    m_count = n;
}

void KTPointArray::SetAtGrow(int index, const KTIntPoint& point) {
    if (index < 0)
        return;
    // An index past the end also creates the points between, default-valued.
    if (index >= m_count)
        SetSize(index + 1);
    m_data[index] = point;
}

void KTPointArray::FreeExtra() {
    if (m_count == m_capacity)
        return;
    // SetSize(0) leaves a null pointer instead of a zero-length block.
    if (m_count == 0) {
        SetSize(0);
        return;
    }
    KTIntPoint* data = new KTIntPoint[size_t(m_count)];
    std::copy(m_data, m_data + m_count, data);
    delete[] m_data;
    m_data = data;
    m_capacity = m_count;
}

int KTPointArray::Add(const KTIntPoint& point) {
    int index = m_count;
    SetAtGrow(index, point);
    return index;
}

KTIntPoint KTPointArray::GetAt(int index) const {
    return IsValidIndex(index) ? m_data[index] : KTIntPoint();
}

void KTPointArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1) << uint32_t(m_count);
        for (int i = 0; i < m_count; ++i)
            ar << m_data[i].x << m_data[i].y;
        return;
    }
    uint32_t version = ar.ReadDWord();
    if (version != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName.GetString());
    uint32_t count = ar.ReadDWord();
    if (count > uint32_t(INT32_MAX))
        ThrowArchiveException(KTArchiveException::endOfFile, ar.m_strFileName.GetString());
    SetSize(0);
    // Grow in chunks as the points arrive, so that a hostile count cannot reserve more than the data holds.
    uint32_t read = 0;
    while (read < count) {
        // A count of 10000 arrives as 4096, 4096 and 1808 points.
        uint32_t chunk = std::min<uint32_t>(count - read, std::max<uint32_t>(4096, read));
        SetSize(int(read + chunk));
        for (uint32_t i = 0; i < chunk; ++i, ++read) {
            m_data[read].x = int32_t(ar.ReadDWord());
            m_data[read].y = int32_t(ar.ReadDWord());
        }
    }
}
