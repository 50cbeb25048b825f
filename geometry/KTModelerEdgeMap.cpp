#include "geometry/KTModelerEdgeMap.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

KT_IMPLEMENT_DYNAMIC(KTModelerEdgeMap, KTObject)

void KTModelerEdge::Init() {
    FreeTriangles();
    flags = 0;
    count = 0;
    vertexA = vertexB = opposite1 = opposite2 = 0xFFFF;
    triangles = inlineTriangles;
    capacity = 2;
}

void KTModelerEdge::AddTriangle(uint16_t index) {
    if (count >= kMaxTriangles)
        return;
    if (count >= capacity) {
        int grown = capacity + 2;
        const bool own = triangles == inlineTriangles;
        auto* list =
            static_cast<uint16_t*>(std::realloc(own ? nullptr : triangles, size_t(grown) * sizeof(uint16_t)));
        if (!list)
            throw std::bad_alloc();
        if (own)
            std::memcpy(list, inlineTriangles, size_t(count) * sizeof(uint16_t));
        triangles = list;
        capacity = uint8_t(grown);
    }
    triangles[count++] = index;
}

void KTModelerEdge::FreeTriangles() {
    if (triangles != inlineTriangles)
        std::free(triangles);
    triangles = nullptr;
    capacity = 0;
    count = 0;
}

KTModelerEdgeMap::KTModelerEdgeMap(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}

KTModelerEdgeMap::~KTModelerEdgeMap() {
    RemoveAll();
}

void KTModelerEdgeMap::InitHashTable(uint32_t buckets, bool allocate) {
    Empty();
    std::free(m_table);
    m_table = nullptr;
    if (buckets == 0)
        buckets = 1;
    m_buckets = buckets;
    if (allocate) {
        m_table = static_cast<Assoc**>(std::calloc(buckets, sizeof(Assoc*)));
        if (!m_table)
            throw std::bad_alloc();
    }
}

KTModelerEdgeMap::Assoc* KTModelerEdgeMap::NewAssoc() {
    if (!m_free) {
        const size_t size = sizeof(Block) + size_t(m_blockSize) * sizeof(Assoc);
        auto* block = static_cast<Block*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        block->next = m_blocks;
        m_blocks = block;
        auto* assocs = reinterpret_cast<Assoc*>(block + 1);
        for (int i = m_blockSize - 1; i >= 0; --i) {
            assocs[i].next = m_free;
            m_free = &assocs[i];
        }
    }
    Assoc* assoc = m_free;
    m_free = assoc->next;
    ++m_count;
    assoc->edge = KTModelerEdge();
    return assoc;
}

void KTModelerEdgeMap::FreeAssoc(Assoc* assoc) {
    assoc->edge.FreeTriangles();
    assoc->next = m_free;
    m_free = assoc;
    --m_count;
}

KTModelerEdge& KTModelerEdgeMap::operator[](uint32_t key) {
    if (!m_table)
        InitHashTable(m_buckets, true);
    if (Assoc* found = IndexFind(key))
        return found->edge;
    const uint32_t b = Hash(key, m_buckets);
    Assoc* assoc = NewAssoc();
    assoc->key = key;
    IndexInsert(assoc);
    assoc->edge.Init();
    assoc->next = m_table[b];
    m_table[b] = assoc;
    return assoc->edge;
}

const KTModelerEdge* KTModelerEdgeMap::Find(uint32_t key) const {
    Assoc* found = IndexFind(key);
    return found ? &found->edge : nullptr;
}

bool KTModelerEdgeMap::Lookup(uint32_t key, KTModelerEdge*& edge) const {
    edge = const_cast<KTModelerEdge*>(Find(key));
    return edge != nullptr;
}

bool KTModelerEdgeMap::RemoveKey(uint32_t key) {
    if (!m_table)
        return false;
    Assoc** link = &m_table[Hash(key, m_buckets)];
    for (Assoc* a = *link; a; link = &a->next, a = a->next) {
        if (a->key == key) {
            *link = a->next;
            IndexErase(key);
            FreeAssoc(a);
            if (m_count == 0)
                RemoveAll();
            return true;
        }
    }
    return false;
}

void KTModelerEdgeMap::Empty() {
    IndexClear();
    if (!m_table)
        return;
    for (uint32_t b = 0; b < m_buckets; ++b) {
        for (Assoc* a = m_table[b]; a;) {
            Assoc* next = a->next;
            FreeAssoc(a);
            a = next;
        }
        m_table[b] = nullptr;
    }
    m_count = 0;
}

void KTModelerEdgeMap::RemoveAll() {
    Empty();
    std::vector<IndexSlot>().swap(m_index);
    std::free(m_table);
    m_table = nullptr;
    m_count = 0;
    m_free = nullptr;
    while (m_blocks) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
}

KTModelerEdgeMap& KTModelerEdgeMap::operator=(const KTModelerEdgeMap& other) {
    if (this == &other)
        return *this;
    if (m_table && m_buckets == other.m_buckets)
        Empty();
    else
        InitHashTable(other.m_buckets, other.m_table != nullptr);
    if (!other.m_table)
        return *this;
    if (!m_table)
        InitHashTable(other.m_buckets, true);
    for (uint32_t b = 0; b < other.m_buckets; ++b) {
        Assoc** tail = &m_table[b];
        for (const Assoc* a = other.m_table[b]; a; a = a->next) {
            Assoc* copy = NewAssoc();
            copy->key = a->key;
            copy->edge = a->edge;
            copy->edge.triangles = nullptr;
            copy->edge.capacity = 0;
            if (a->edge.capacity) {
                copy->edge.triangles =
                    a->edge.capacity <= 2
                        ? copy->edge.inlineTriangles
                        : static_cast<uint16_t*>(std::malloc(a->edge.capacity * sizeof(uint16_t)));
                if (!copy->edge.triangles)
                    throw std::bad_alloc();
                std::memcpy(copy->edge.triangles, a->edge.triangles, a->edge.count * sizeof(uint16_t));
                copy->edge.capacity = a->edge.capacity;
            }
            copy->next = nullptr;
            IndexInsert(copy);
            *tail = copy;
            tail = &copy->next;
        }
    }
    return *this;
}

void* KTModelerEdgeMap::GetStartPosition() const {
    if (m_count == 0 || !m_table)
        return nullptr;
    for (uint32_t b = 0; b < m_buckets; ++b) {
        if (m_table[b])
            return m_table[b];
    }
    return nullptr;
}

void KTModelerEdgeMap::GetNextAssoc(void*& position, uint32_t& key, KTModelerEdge*& edge) const {
    auto* a = static_cast<Assoc*>(position);
    key = a->key;
    edge = &a->edge;
    if (a->next) {
        position = a->next;
        return;
    }
    for (uint32_t b = Hash(a->key, m_buckets) + 1; b < m_buckets; ++b) {
        if (m_table[b]) {
            position = m_table[b];
            return;
        }
    }
    position = nullptr;
}

void KTModelerEdgeMap::Serialize(KTArchive&) {}

namespace {

// Keys that differ only in their lowest three bits (edges of one vertex to neighbouring vertices) share
// a run of slots, and the rest goes through the finaliser of MurmurHash3, so that every other key bit
// reaches the bits the mask keeps.
size_t Slot(uint32_t key, size_t mask) {
    uint32_t h = key >> 3;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return ((size_t(h) << 3) | (key & 7)) & mask;
}

} // namespace

KTModelerEdgeMap::Assoc* KTModelerEdgeMap::IndexFind(uint32_t key) const {
    if (m_index.empty())
        return nullptr;
    const size_t mask = m_index.size() - 1;
    for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
        const IndexSlot& slot = m_index[i];
        if (!slot.assoc)
            return nullptr;
        if (slot.key == key)
            return slot.assoc;
    }
}

void KTModelerEdgeMap::IndexGrow(size_t slots) {
    size_t size = 16;
    while (size < slots)
        size *= 2;
    if (size <= m_index.size())
        return;
    std::vector<IndexSlot> old;
    old.swap(m_index);
    m_index.assign(size, IndexSlot{0, nullptr});
    m_indexUsed = 0;
    for (const IndexSlot& slot : old) {
        if (slot.assoc)
            IndexInsert(slot.assoc);
    }
}

void KTModelerEdgeMap::IndexInsert(Assoc* assoc) {
    if (2 * (m_indexUsed + 1) > m_index.size())
        IndexGrow(2 * m_index.size() > 16 ? 2 * m_index.size() : 16);
    const size_t mask = m_index.size() - 1;
    size_t i = Slot(assoc->key, mask);
    while (m_index[i].assoc)
        i = (i + 1) & mask;
    m_index[i] = IndexSlot{assoc->key, assoc};
    ++m_indexUsed;
}

void KTModelerEdgeMap::IndexErase(uint32_t key) {
    if (m_index.empty())
        return;
    const size_t mask = m_index.size() - 1;
    size_t i = Slot(key, mask);
    while (m_index[i].assoc && m_index[i].key != key)
        i = (i + 1) & mask;
    if (!m_index[i].assoc)
        return;
    m_index[i].assoc = nullptr;
    --m_indexUsed;
    // Moves the entries after the hole back where a lookup will meet them.
    for (size_t j = (i + 1) & mask; m_index[j].assoc; j = (j + 1) & mask) {
        const size_t home = Slot(m_index[j].key, mask);
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_index[i] = m_index[j];
            m_index[j].assoc = nullptr;
            i = j;
        }
    }
}

void KTModelerEdgeMap::IndexClear() {
    std::fill(m_index.begin(), m_index.end(), IndexSlot{0, nullptr});
    m_indexUsed = 0;
}

void KTModelerEdgeMap::Reserve(int n) {
    if (n > 0)
        IndexGrow(2 * size_t(n));
}
