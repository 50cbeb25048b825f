#include "geometry/KTModelerEdgeMap.h"

#include <cstdlib>
#include <cstring>
#include <new>

KT_IMPLEMENT_DYNAMIC(KTModelerEdgeMap, KTObject)

void KTModelerEdge::Init() {
    FreeTriangles();
    flags = 0;
    count = 0;
    vertexA = vertexB = opposite1 = opposite2 = 0xFFFF;
    triangles = static_cast<uint16_t*>(std::malloc(2 * sizeof(uint16_t)));
    if (!triangles)
        throw std::bad_alloc();
    capacity = 2;
}

void KTModelerEdge::AddTriangle(uint16_t index) {
    if (count >= kMaxTriangles)
        return;
    if (count >= capacity) {
        int grown = capacity + 2;
        auto* list = static_cast<uint16_t*>(std::realloc(triangles, size_t(grown) * sizeof(uint16_t)));
        if (!list)
            throw std::bad_alloc();
        triangles = list;
        capacity = uint8_t(grown);
    }
    triangles[count++] = index;
}

void KTModelerEdge::FreeTriangles() {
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
    const auto found = m_index.find(key);
    if (found != m_index.end())
        return found->second->edge;
    const uint32_t b = Hash(key, m_buckets);
    Assoc* assoc = NewAssoc();
    m_index.emplace(key, assoc);
    assoc->key = key;
    assoc->edge.Init();
    assoc->next = m_table[b];
    m_table[b] = assoc;
    return assoc->edge;
}

const KTModelerEdge* KTModelerEdgeMap::Find(uint32_t key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &found->second->edge;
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
            m_index.erase(key);
            FreeAssoc(a);
            if (m_count == 0)
                RemoveAll();
            return true;
        }
    }
    return false;
}

void KTModelerEdgeMap::Empty() {
    m_index.clear();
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
                    static_cast<uint16_t*>(std::malloc(a->edge.capacity * sizeof(uint16_t)));
                if (!copy->edge.triangles)
                    throw std::bad_alloc();
                std::memcpy(copy->edge.triangles, a->edge.triangles, a->edge.count * sizeof(uint16_t));
                copy->edge.capacity = a->edge.capacity;
            }
            copy->next = nullptr;
            m_index.emplace(copy->key, copy);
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
