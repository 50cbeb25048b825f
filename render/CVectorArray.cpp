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

void CVectorHashNode::FreeChain() {
    CVectorHashNode* node = m_next;
    m_next = nullptr;
    while (node) {
        CVectorHashNode* next = node->m_next;
        delete node;
        node = next;
    }
}

CVectorArray::~CVectorArray() {
    FreeHash();
    delete[] m_points;
}

CVectorArray& CVectorArray::operator=(const CVectorArray& other) {
    if (this == &other)
        return *this;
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

void CVectorArray::SetAt(int i, const CVector& point) {
    const CVector value = point; // the point may lie in this array, whose block growth frees
    if (i >= m_count)
        SetSize(i + 1);
    m_points[i] = value;
}

void CVectorArray::InsertAt(int i, const CVector& point, int n) {
    if (n <= 0 || i < 0)
        return;
    const CVector value = point; // the point may lie in this array
    if (i < m_count) {
        int old = m_count;
        SetSize(old + n);
        std::memmove(static_cast<void*>(m_points + i + n), m_points + i, size_t(old - i) * sizeof(CVector));
    } else {
        SetSize(i + n);
    }
    std::fill(m_points + i, m_points + i + n, value);
}

void CVectorArray::InsertArray(int i, const CVectorArray& other) {
    if (other.m_count == 0)
        return;
    if (&other == this) {
        CVectorArray copy(other);
        InsertArray(i, copy);
        return;
    }
    InsertAt(i, other.m_points[0], other.m_count);
    std::memcpy(static_cast<void*>(m_points + i), other.m_points, size_t(other.m_count) * sizeof(CVector));
}

void CVectorArray::RemoveAt(int i, int n) {
    if (n <= 0 || i < 0 || i >= m_count)
        return;
    n = std::min(n, m_count - i);
    int tail = m_count - (i + n);
    if (tail > 0)
        std::memmove(static_cast<void*>(m_points + i), m_points + i + n, size_t(tail) * sizeof(CVector));
    m_count -= n;
}

void CVectorArray::FreeExtra() {
    if (m_count == m_capacity)
        return;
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
    FreeHash();
    m_hash = new (std::nothrow) CVectorHashNode*[kHashBuckets]();
    return m_hash != nullptr;
}

void CVectorArray::FreeHash() {
    if (!m_hash)
        return;
    for (int b = 0; b < kHashBuckets; ++b) {
        if (CVectorHashNode* head = m_hash[b]) {
            head->FreeChain();
            delete head;
        }
    }
    delete[] m_hash;
    m_hash = nullptr;
}

namespace {

// Truncation toward zero to 64 bits; a value that is not a number or lies outside the 64-bit range
// (where the conversion is undefined) keys as 0.
uint32_t LowWordOfTruncation(double scaled) {
    return uint32_t(uint64_t(KTTruncate<int64_t>(scaled)));
}

bool Near(double a, double b) {
    return float(std::fabs(a - b)) < float(CVectorArray::kTolerance);
}

} // namespace

uint32_t CVectorArray::HashBucket(const CVector& point) {
    uint32_t key = LowWordOfTruncation(point.x * 326.0) ^ LowWordOfTruncation(point.y * 694.7) ^
                   LowWordOfTruncation(point.z * 1423.6);
    return key % uint32_t(kHashBuckets);
}

int CVectorArray::FindOrAdd(const CVector& point) {
    if (!m_hash && !CreateHash())
        throw std::bad_alloc();
    CVectorHashNode*& head = m_hash[HashBucket(point)];
    for (CVectorHashNode* node = head; node; node = node->m_next) {
        const CVector& p = m_points[node->m_index];
        if (Near(p.x, point.x) && Near(p.y, point.y) && Near(p.z, point.z))
            return node->m_index;
    }
    int index = Add(point);
    CVectorHashNode* node = new CVectorHashNode;
    node->m_index = index;
    node->m_next = head;
    head = node;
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
        if (int(i) == m_count)
            SetSize(int(std::min<uint64_t>(count, uint64_t(m_count) * 2)));
        m_points[i].Serialize(ar);
    }
}
