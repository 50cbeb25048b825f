/*
 * Holds render corners in a growable array and merges equal ones as they are added. The first
 * FindOrAdd indexes the elements already present; later calls extend that index. Its table leads
 * from a vertex and normal pair to the newest element, and m_older leads from there to older ones.
 * The other editing methods drop the index, so mixing them with FindOrAdd costs a rebuild each
 * time. Writing through operator[] does not drop it, so after changing a vertex or normal index
 * that way, call DeleteHashIndex.
 */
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

// The grow-by step of the target is kept, whereas the copy constructor takes over the other
// array's.
KTMeshVertexNormalArray& KTMeshVertexNormalArray::operator=(const KTMeshVertexNormalArray& other) {
    if (this != &other) {
        m_elements = other.m_elements;
        DeleteHashIndex();
    }
    return *this;
}

void KTMeshVertexNormalArray::Grow(int n) {
    const size_t capacity = m_elements.capacity();
    // With capacity 64 and step 64, a request for 65 reserves 128 and one for 200 reserves 200. A
    // step below 1 counts as 1. Reallocation invalidates references to elements.
    if (size_t(n) > capacity)
        m_elements.reserve(std::max(size_t(n), capacity + size_t(std::max(m_growBy, 1))));
}

void KTMeshVertexNormalArray::SetSize(int n, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    if (n <= 0) {
        // Swapping with an empty vector gives the memory back; clear would keep the capacity.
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
        // Elements between the old end and i become default corners with both indices -1: size 2
        // and i = 5 give size 6, with 2 to 4 as defaults.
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
    // The copy lets an array be inserted into itself, since resizing would invalidate iterators
    // into the source.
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
    // SlotOf masks with size - 1, so the size must be a power of two. Elements already held are
    // not indexed here, and m_older is addressed by element number, so the array must be empty or
    // each element must then go through Index, from 0 up.
    m_slots.assign(64, Slot{0, -1});
    m_older.clear();
    m_pairs = 0;
}

void KTMeshVertexNormalArray::DeleteHashIndex() {
    std::vector<Slot>().swap(m_slots);
    std::vector<int32_t>().swap(m_older);
    m_pairs = 0;
}

size_t KTMeshVertexNormalArray::SlotOf(uint64_t key) const {
    const size_t mask = m_slots.size() - 1;
    size_t s = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    // The probe ends at the key or at an empty slot. Index keeps the table at most half full, so
    // there is an empty slot to stop at.
    while (m_slots[s].head >= 0 && m_slots[s].key != key)
        s = (s + 1) & mask;
    return s;
}

void KTMeshVertexNormalArray::Index(int i) {
    const KTMeshVertexNormal& e = m_elements[size_t(i)];
    const uint64_t key = KeyOf(e.vertexIndex, e.normalIndex);
    Slot& slot = m_slots[SlotOf(key)];
    if (slot.head < 0) {
        slot.key = key;
        ++m_pairs;
    }
    // This entry must land at position i, so elements are indexed in ascending order without gaps.
    // If 0, 2 and 5 share a pair, head is 5, m_older[5] is 2, m_older[2] is 0 and m_older[0] is
    // -1.
    m_older.push_back(slot.head);
    slot.head = i;
    // Pairs count here, not elements: the 33rd pair takes 64 slots to 128. The swap below ends the
    // life of what slot refers to, so this comes last.
    if (2 * m_pairs <= m_slots.size())
        return;
    std::vector<Slot> old(m_slots.size() * 2, Slot{0, -1});
    old.swap(m_slots);
    for (const Slot& o : old) {
        if (o.head >= 0)
            m_slots[SlotOf(o.key)] = o;
    }
}

int KTMeshVertexNormalArray::FindOrAdd(const KTMeshVertexNormal& corner) {
    if (m_slots.empty()) {
        // Index what the array already holds, so that a corner equal to one of them is found.
        InitHashIndex();
        m_older.reserve(m_elements.size());
        for (int i = 0; i < GetSize(); ++i)
            Index(i);
    }
    const Slot& slot = m_slots[SlotOf(KeyOf(corner.vertexIndex, corner.normalIndex))];
    // The pair's corners, newest first: the order in which the bucket's walk met them.
    for (int32_t i = slot.head; i >= 0; i = m_older[size_t(i)]) {
        const KTMeshVertexNormal& e = m_elements[size_t(i)];
        // Closeness does not carry over from corner to corner: u values 0.5 and 0.50003 stay
        // apart, yet 0.500015 matches both and gets the newer.
        if (std::fabs(e.u - corner.u) <= kTolerance && std::fabs(e.v - corner.v) <= kTolerance)
            return i;
    }
    Grow(GetSize() + 1);
    m_elements.push_back(corner);
    const int index = GetSize() - 1;
    Index(index);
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
    // The old contents are gone from here on, so an exception in a later record leaves the array
    // with those read before it.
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
