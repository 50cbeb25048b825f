#include "geometry/KTMeshVertexNormalArray.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(KTMeshVertexNormal, KTObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(KTMeshVertexNormalArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

void KTMeshVertexNormal::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        ar << normalIndex << u << v << vertexIndex;
        return;
    }
    if (ar.ReadDWord() != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar >> normalIndex >> u >> v >> vertexIndex;
}

KTMeshVertexNormalArray::KTMeshVertexNormalArray(const KTMeshVertexNormalArray& other)
    : KTObject(), m_elements(other.m_elements), m_growBy(other.m_growBy) {}

KTMeshVertexNormalArray& KTMeshVertexNormalArray::operator=(const KTMeshVertexNormalArray& other) {
    if (this != &other) {
        m_elements = other.m_elements;
        DeleteHashIndex();
    }
    return *this;
}

void KTMeshVertexNormalArray::Grow(int n) {
    const size_t capacity = m_elements.capacity();
    if (size_t(n) > capacity)
        m_elements.reserve(std::max(size_t(n), capacity + size_t(std::max(m_growBy, 1))));
}

void KTMeshVertexNormalArray::SetSize(int n, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    if (n <= 0) {
        std::vector<KTMeshVertexNormal>().swap(m_elements);
        DeleteHashIndex();
        return;
    }
    Grow(n);
    m_elements.resize(size_t(n));
    DeleteHashIndex();
}

void KTMeshVertexNormalArray::Reserve(int n) {
    const size_t want = size_t(std::max(n, 0)) + size_t(std::max(m_growBy, 0));
    if (want > m_elements.capacity())
        m_elements.reserve(want);
}

void KTMeshVertexNormalArray::FreeExtra() {
    m_elements.shrink_to_fit();
}

void KTMeshVertexNormalArray::SetAtGrow(int i, const KTMeshVertexNormal& e) {
    if (i < 0)
        return;
    if (i >= GetSize()) {
        Grow(i + 1);
        m_elements.resize(size_t(i) + 1);
    }
    m_elements[size_t(i)] = e;
    DeleteHashIndex();
}

int KTMeshVertexNormalArray::Add(const KTMeshVertexNormal& e) {
    Grow(GetSize() + 1);
    m_elements.push_back(e);
    DeleteHashIndex();
    return GetSize() - 1;
}

void KTMeshVertexNormalArray::InsertAt(int i, const KTMeshVertexNormal& e, int count) {
    if (i < 0 || count <= 0)
        return;
    if (i >= GetSize()) {
        Grow(i + count);
        m_elements.resize(size_t(i) + size_t(count), e);
        std::fill(m_elements.begin() + i, m_elements.end(), e);
    } else {
        Grow(GetSize() + count);
        m_elements.insert(m_elements.begin() + i, size_t(count), e);
    }
    DeleteHashIndex();
}

void KTMeshVertexNormalArray::InsertAt(int i, const KTMeshVertexNormalArray& other) {
    if (i < 0 || other.GetSize() == 0)
        return;
    const std::vector<KTMeshVertexNormal> copy = other.m_elements;
    if (i > GetSize())
        m_elements.resize(size_t(i));
    Grow(GetSize() + int(copy.size()));
    m_elements.insert(m_elements.begin() + i, copy.begin(), copy.end());
    DeleteHashIndex();
}

void KTMeshVertexNormalArray::RemoveAt(int i, int count) {
    if (i < 0 || count <= 0 || i >= GetSize())
        return;
    const int last = std::min(GetSize(), i + count);
    m_elements.erase(m_elements.begin() + i, m_elements.begin() + last);
    DeleteHashIndex();
}

void KTMeshVertexNormalArray::InitHashIndex() {
    m_buckets.assign(kHashBuckets, -1);
    m_nodes.clear();
}

void KTMeshVertexNormalArray::DeleteHashIndex() {
    std::vector<int32_t>().swap(m_buckets);
    std::vector<Node>().swap(m_nodes);
}

int KTMeshVertexNormalArray::FindOrAdd(const KTMeshVertexNormal& corner) {
    if (m_buckets.empty()) {
        // Index what the array already holds, so that a corner equal to one of them is found.
        InitHashIndex();
        m_nodes.reserve(m_elements.size());
        for (int i = 0; i < GetSize(); ++i) {
            const uint32_t b = Bucket(m_elements[size_t(i)].vertexIndex, m_elements[size_t(i)].normalIndex);
            m_nodes.push_back({i, m_buckets[b]});
            m_buckets[b] = int32_t(m_nodes.size() - 1);
        }
    }
    const uint32_t b = Bucket(corner.vertexIndex, corner.normalIndex);
    for (int32_t n = m_buckets[b]; n >= 0; n = m_nodes[size_t(n)].next) {
        const KTMeshVertexNormal& e = m_elements[size_t(m_nodes[size_t(n)].element)];
        if (e.vertexIndex == corner.vertexIndex && e.normalIndex == corner.normalIndex &&
            std::fabs(e.u - corner.u) <= kTolerance && std::fabs(e.v - corner.v) <= kTolerance)
            return m_nodes[size_t(n)].element;
    }
    Grow(GetSize() + 1);
    m_elements.push_back(corner);
    const int index = GetSize() - 1;
    m_nodes.push_back({index, m_buckets[b]});
    m_buckets[b] = int32_t(m_nodes.size() - 1);
    return index;
}

void KTMeshVertexNormalArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        ar.WriteDWord(uint32_t(GetSize()));
        for (KTMeshVertexNormal& e : m_elements)
            e.Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema);
    const uint32_t count = ar.ReadDWord();
    SetSize(0);
    // The array grows with the records that really arrive: a count past the data ends in cause 3, not
    // in a large allocation.
    m_elements.reserve(std::min<size_t>(count, 4096));
    for (uint32_t i = 0; i < count; ++i) {
        KTMeshVertexNormal e;
        e.Serialize(ar);
        m_elements.push_back(e);
    }
}
