/*
 * Maps 32-bit edge keys to edge records that list their triangles. Records sit in blocks that do
 * not move as the map grows, and are named by ordinal, so a reference to an edge lasts until its
 * key is removed or the map is emptied. Two structures refer to the records and must change
 * together: bucket chains in m_table, which set the order of iteration, and the open-addressed
 * m_index, which answers lookups. Removed records go to a free list that NewAssoc draws on first.
 */
#include "geometry/KTModelerEdgeMap.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

KT_IMPLEMENT_DYNAMIC(KTModelerEdgeMap, KTObject)

void KTModelerEdge::Init() {
    // Frees a list from earlier use first, so triangles must already be null, the inline array or
    // a heap block. FreeTriangles leaves it null, hence the new start on the inline array below.
    FreeTriangles();
    flags = 0;
    count = 0;
    vertexA = vertexB = opposite1 = opposite2 = 0xFFFF;
    triangles = inlineTriangles;
    capacity = 2;
}

void KTModelerEdge::AddTriangle(uint16_t index) {
    // Further triangles are dropped without notice once the limit is reached.
    if (count >= kMaxTriangles)
        return;
    if (count >= capacity) {
        int grown = capacity + 2;
        const bool own = triangles == inlineTriangles;
        // The inline array is not heap memory and must not reach realloc, so the first growth
        // allocates afresh and copies: the third triangle takes capacity from 2 to 4. After
        // FreeTriangles the pointer is null and realloc simply allocates. On failure the old list
        // is still in place.
        auto* list =
            static_cast<uint16_t*>(std::realloc(own ? nullptr : triangles, size_t(grown) * sizeof(uint16_t)));
        if (!list)
            throw std::bad_alloc();
        if (own)
            std::memcpy(list, inlineTriangles, size_t(count) * sizeof(uint16_t));
        triangles = list;
        // The capacity is cut to 8 bits, so kMaxTriangles must not let it grow past 255.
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

KTModelerEdgeMap::KTModelerEdgeMap(int blockSize) {
    // Rounds the block size up to a power of two, so that shifts and masks can split an ordinal
    // into block and place: 10 gives blocks of 16. Zero or less counts as 1.
    while ((1u << m_blockShift) < uint32_t(blockSize > 0 ? blockSize : 1))
        ++m_blockShift;
    m_blockMask = (1u << m_blockShift) - 1;
}

KTModelerEdgeMap::~KTModelerEdgeMap() {
    RemoveAll();
}

void KTModelerEdgeMap::InitHashTable(uint32_t buckets, bool allocate) {
    // Must come before m_buckets changes, because Empty refills the old table using the old count.
    Empty();
    std::free(m_table);
    m_table = nullptr;
    if (buckets == 0)
        buckets = 1;
    m_buckets = buckets;
    // Without allocation just the bucket count is kept, and operator[] makes the table on first
    // use.
    if (allocate) {
        m_table = static_cast<uint32_t*>(std::malloc(size_t(buckets) * sizeof(uint32_t)));
        if (!m_table)
            throw std::bad_alloc();
        std::fill(m_table, m_table + buckets, kNoAssoc);
    }
}

uint32_t KTModelerEdgeMap::NewAssoc() {
    uint32_t ordinal = m_free;
    if (ordinal != kNoAssoc) {
        m_free = At(ordinal).next;
    } else {
        // True when the existing blocks are used up, for example at 16 and 32 records with blocks
        // of 16. Empty sets m_made to 0 but keeps the blocks, so they are filled again before a
        // new one is allocated.
        if (m_made == uint32_t(m_blocks.size()) << m_blockShift) {
            auto* block = static_cast<Assoc*>(std::malloc(sizeof(Assoc) << m_blockShift));
            if (!block)
                throw std::bad_alloc();
            // malloc gives raw memory, so the records are constructed here; later code assigns to
            // them and frees their lists.
            for (uint32_t i = 0; i <= m_blockMask; ++i)
                new (&block[i]) Assoc{kNoAssoc, 0, KTModelerEdge()};
            m_blocks.push_back(block);
        }
        ordinal = m_made++;
    }
    ++m_count;
    // Empty and FreeAssoc have freed the record's list.
    At(ordinal).edge = KTModelerEdge();
    return ordinal;
}

void KTModelerEdgeMap::FreeAssoc(uint32_t ordinal) {
    Assoc& assoc = At(ordinal);
    assoc.edge.FreeTriangles();
    // The next field now links the free list, so the caller must have taken the record out of its
    // bucket chain beforehand.
    assoc.next = m_free;
    m_free = ordinal;
    --m_count;
}

KTModelerEdge& KTModelerEdgeMap::operator[](uint32_t key) {
    if (!m_table)
        InitHashTable(m_buckets, true);
    const uint32_t found = IndexFind(key);
    if (found != kNoAssoc)
        return At(found).edge;
    const uint32_t b = Hash(key, m_buckets);
    const uint32_t ordinal = NewAssoc();
    Assoc& assoc = At(ordinal);
    assoc.key = key;
    IndexInsert(key, ordinal);
    assoc.edge.Init();
    // New records go to the head of their chain, so iteration meets the newest of a bucket first.
    assoc.next = m_table[b];
    m_table[b] = ordinal;
    return assoc.edge;
}

const KTModelerEdge* KTModelerEdgeMap::Find(uint32_t key) const {
    const uint32_t found = IndexFind(key);
    return found != kNoAssoc ? &At(found).edge : nullptr;
}

bool KTModelerEdgeMap::Lookup(uint32_t key, KTModelerEdge*& edge) const {
    edge = const_cast<KTModelerEdge*>(Find(key));
    return edge != nullptr;
}

bool KTModelerEdgeMap::RemoveKey(uint32_t key) {
    if (!m_table)
        return false;
    uint32_t* link = &m_table[Hash(key, m_buckets)];
    // link points at the field that leads to record a, be it the bucket head or the next field of
    // the record before, so unlinking needs no special case for the head.
    for (uint32_t a = *link; a != kNoAssoc; link = &At(a).next, a = At(a).next) {
        if (At(a).key == key) {
            *link = At(a).next;
            IndexErase(key);
            FreeAssoc(a);
            // Removing the last key also releases the blocks, the table and the index. The bucket
            // count stays, and the next operator[] builds a table of that size.
            if (m_count == 0)
                RemoveAll();
            return true;
        }
    }
    return false;
}

void KTModelerEdgeMap::Empty() {
    IndexClear();
    // Removed records have freed their lists already; the others in the order they were made.
    for (uint32_t o = 0; o < m_made; ++o)
        At(o).edge.FreeTriangles();
    m_made = 0;
    m_free = kNoAssoc;
    m_count = 0;
    if (m_table)
        std::fill(m_table, m_table + m_buckets, kNoAssoc);
}

void KTModelerEdgeMap::RemoveAll() {
    // Comes first because the triangle lists are reached through the blocks freed below.
    Empty();
    std::vector<IndexSlot>().swap(m_index);
    std::free(m_table);
    m_table = nullptr;
    for (Assoc* block : m_blocks)
        std::free(block);
    std::vector<Assoc*>().swap(m_blocks);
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
    Reserve(other.m_count);
    for (uint32_t b = 0; b < other.m_buckets; ++b) {
        // Copies are appended at the tail, not the head, so this map iterates in the same order as
        // the other.
        uint32_t* tail = &m_table[b];
        for (uint32_t a = other.m_table[b]; a != kNoAssoc; a = other.At(a).next) {
            const Assoc& from = other.At(a);
            const uint32_t ordinal = NewAssoc();
            Assoc& copy = At(ordinal);
            copy.key = from.key;
            copy.edge = from.edge;
            // The assignment above may leave the copy pointing at the source's list. Clearing it
            // first means that a failed allocation below cannot lead to that list being freed
            // twice.
            copy.edge.triangles = nullptr;
            copy.edge.capacity = 0;
            if (from.edge.capacity) {
                copy.edge.triangles =
                    from.edge.capacity <= 2
                        ? copy.edge.inlineTriangles
                        : static_cast<uint16_t*>(std::malloc(from.edge.capacity * sizeof(uint16_t)));
                if (!copy.edge.triangles)
                    throw std::bad_alloc();
                std::memcpy(copy.edge.triangles, from.edge.triangles, from.edge.count * sizeof(uint16_t));
                copy.edge.capacity = from.edge.capacity;
            }
            copy.next = kNoAssoc;
            IndexInsert(copy.key, ordinal);
            *tail = ordinal;
            tail = &copy.next;
        }
    }
    return *this;
}

void* KTModelerEdgeMap::GetStartPosition() const {
    if (m_count == 0 || !m_table)
        return nullptr;
    for (uint32_t b = 0; b < m_buckets; ++b) {
        if (m_table[b] != kNoAssoc)
            return &At(m_table[b]);
    }
    return nullptr;
}

void KTModelerEdgeMap::GetNextAssoc(void*& position, uint32_t& key, KTModelerEdge*& edge) const {
    auto* a = static_cast<Assoc*>(position);
    key = a->key;
    edge = &a->edge;
    // position moves on before the call returns, so the caller may remove the key just received,
    // but not the one position now refers to. A null position must not be passed in.
    if (a->next != kNoAssoc) {
        position = &At(a->next);
        return;
    }
    for (uint32_t b = Hash(a->key, m_buckets) + 1; b < m_buckets; ++b) {
        if (m_table[b] != kNoAssoc) {
            position = &At(m_table[b]);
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
    // Keys 0x00090003 and 0x00090004 both give 0x12000 here, so they share h and land in
    // neighbouring slots, 3 and 4 of the same run of eight.
    uint32_t h = key >> 3;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return ((size_t(h) << 3) | (key & 7)) & mask;
}

} // namespace

uint32_t KTModelerEdgeMap::IndexFind(uint32_t key) const {
    if (m_index.empty())
        return kNoAssoc;
    const size_t mask = m_index.size() - 1;
    for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
        const IndexSlot& slot = m_index[i];
        // An empty slot holds kNoAssoc, so returning its ordinal reports a miss.
        if (slot.ordinal == kNoAssoc || slot.key == key)
            return slot.ordinal;
    }
}

void KTModelerEdgeMap::Prefetch(uint32_t key) const {
    // Merely a hint that loads the first slot a later lookup of key will probe; no result depends
    // on it.
    if (!m_index.empty())
        __builtin_prefetch(&m_index[Slot(key, m_index.size() - 1)]);
}

void KTModelerEdgeMap::IndexGrow(size_t slots) {
    size_t size = 16;
    while (size < slots)
        size *= 2;
    // The index never shrinks here, and entries are placed again because their slots depend on the
    // size.
    if (size <= m_index.size())
        return;
    std::vector<IndexSlot> old;
    old.swap(m_index);
    m_index.assign(size, IndexSlot{0, kNoAssoc});
    m_indexUsed = 0;
    for (const IndexSlot& slot : old) {
        if (slot.ordinal != kNoAssoc)
            IndexInsert(slot.key, slot.ordinal);
    }
}

void KTModelerEdgeMap::IndexInsert(uint32_t key, uint32_t ordinal) {
    // Keeps at least half the slots empty, so probes end: with 16 slots the ninth entry doubles
    // them to 32. The key must not be present yet, as no check for duplicates is made.
    if (2 * (m_indexUsed + 1) > m_index.size())
        IndexGrow(2 * m_index.size() > 16 ? 2 * m_index.size() : 16);
    const size_t mask = m_index.size() - 1;
    size_t i = Slot(key, mask);
    while (m_index[i].ordinal != kNoAssoc)
        i = (i + 1) & mask;
    m_index[i] = IndexSlot{key, ordinal};
    ++m_indexUsed;
}

void KTModelerEdgeMap::IndexErase(uint32_t key) {
    if (m_index.empty())
        return;
    const size_t mask = m_index.size() - 1;
    size_t i = Slot(key, mask);
    while (m_index[i].ordinal != kNoAssoc && m_index[i].key != key)
        i = (i + 1) & mask;
    if (m_index[i].ordinal == kNoAssoc)
        return;
    m_index[i].ordinal = kNoAssoc;
    --m_indexUsed;
    // Moves the entries after the hole back where a lookup will meet them.
    for (size_t j = (i + 1) & mask; m_index[j].ordinal != kNoAssoc; j = (j + 1) & mask) {
        const size_t home = Slot(m_index[j].key, mask);
        // An entry may stay if its home lies after the hole i and not past its own place j,
        // counted round the end of the table. With the hole at 5, an entry at 7 with home 4 moves
        // to 5, while one with home 6 stays. Otherwise IndexFind would stop at the hole and miss
        // it.
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_index[i] = m_index[j];
            m_index[j].ordinal = kNoAssoc;
            i = j;
        }
    }
}

void KTModelerEdgeMap::IndexClear() {
    // A rebuild empties the map twice: the second finds nothing to clear.
    if (m_indexUsed == 0)
        return;
    std::fill(m_index.begin(), m_index.end(), IndexSlot{0, kNoAssoc});
    m_indexUsed = 0;
}

void KTModelerEdgeMap::Reserve(int n) {
    if (n <= 0)
        return;
    // Twice n slots let n entries in without another growth: 100 edges get 256 slots.
    IndexGrow(2 * size_t(n));
    const size_t blocks = (size_t(n) + m_blockMask) >> m_blockShift;
    // Makes room for the block pointers, not the blocks: 100 edges in blocks of 16 need 7.
    // NewAssoc still allocates each block when it is needed.
    m_blocks.reserve(blocks);
}
