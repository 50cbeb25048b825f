/*
 * Builds an edge map, face normals and corner normals for copied mesh arrays, so that a test can
 * compare them with the mesh object's own. Finishing copies the positions, triangles and smoothing
 * settings; Finish then fills the edge map, computes one normal per face and smooths the corners
 * still marked stale. SmoothCorner finds the neighbours around a vertex through the edge map, so
 * the map has to be built first. EdgeMap holds each record in two structures at once, bucket
 * chains that set the iteration order and a probing index that answers lookups, and both must
 * change together.
 */
#pragma once
// The mesh object's finishing as it was before the edge records were laid out in creation order and the
// smoothing read each triangle's edges from the rebuild's list: the former KTModelerEdgeMap (records from
// a free list, an index of record pointers) and the former BuildEdgeMap, RecomputeAllNormals,
// SmoothTriangle and SmoothCorner as free functions over copies of the mesh's arrays. Kept in the tests
// as the reference whose edges, normals and triangles the mesh object must match bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/CMeshObject.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTModelerEdgeMap.h"

namespace reference {

class EdgeMap {
public:
    static constexpr uint32_t kDefaultBuckets = 2048;

    explicit EdgeMap(int blockSize = 256);
    // The map owns its blocks, its table and the triangle arrays of its records, so a memberwise
    // copy would free them twice. Assignment makes a deep copy instead.
    EdgeMap(const EdgeMap&) = delete;
    EdgeMap& operator=(const EdgeMap& other);
    ~EdgeMap();

    // The low four bits of the key are dropped, so 0x120 to 0x12F all give bucket 0x12 = 18. With
    // 2048 buckets the part shifted up by 16 adds nothing, as 65536 is a multiple of 2048.
    // Changing this formula changes the iteration order.
    static uint32_t Hash(uint32_t key, uint32_t buckets) {
        return (((key >> 20) << 16) | ((key & 0xFFFF) >> 4)) % buckets;
    }

    void InitHashTable(uint32_t buckets, bool allocate);
    // Finds or creates the key's record.
    KTModelerEdge& operator[](uint32_t key);
    bool Lookup(uint32_t key, KTModelerEdge*& edge) const;
    const KTModelerEdge* Find(uint32_t key) const;
    bool RemoveKey(uint32_t key);
    // Frees everything (lists, table, blocks).
    void RemoveAll();
    // Frees the lists and recycles the associations; table and blocks stay.
    void Empty();
    // Room for n keys in the lookup index.
    void Reserve(int n);
    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Iteration: start with GetStartPosition (null when empty); each call returns one entry and moves on.
    void* GetStartPosition() const;
    void GetNextAssoc(void*& position, uint32_t& key, KTModelerEdge*& edge) const;

private:
    // A record's next link serves either its bucket's chain or the free list, never both at once.
    struct Assoc {
        Assoc* next;
        uint32_t key;
        KTModelerEdge edge;
    };
    // Header of one malloc'd block; the records follow it directly in the same allocation.
    struct Block {
        Block* next;
    };
    Assoc* NewAssoc();
    void FreeAssoc(Assoc* assoc);
    // The key index: open addressing with linear probing over a power-of-two table.
    Assoc* IndexFind(uint32_t key) const;
    void IndexInsert(Assoc* assoc);
    void IndexErase(uint32_t key);
    void IndexGrow(size_t slots);
    void IndexClear();

    // Lookups go through a key index: the bucket of a key depends on the smaller vertex alone, so the
    // spokes of a fan around one vertex share one chain. The buckets keep the iteration order.
    struct IndexSlot {
        uint32_t key;
        Assoc* assoc; // null: free
    };
    // The size is zero or a power of two from 16 up, and at most half the slots are in use. A
    // probe therefore always meets a free slot and stops.
    std::vector<IndexSlot> m_index;
    size_t m_indexUsed = 0;
    // Heads of the bucket chains. Null until a table is asked for or the first key is inserted,
    // and null again after RemoveAll.
    Assoc** m_table = nullptr;
    uint32_t m_buckets = kDefaultBuckets;
    int m_count = 0;
    Assoc* m_free = nullptr;
    Block* m_blocks = nullptr;
    int m_blockSize;
};

// Keys that differ only in their lowest three bits (edges of one vertex to neighbouring vertices) share
// a run of slots, and the rest goes through the finaliser of MurmurHash3, so that every other key bit
// reaches the bits the mask keeps.
inline size_t EdgeMapSlot(uint32_t key, size_t mask) {
    // Keys 8 to 15 all give h = 1 here, so they get the same mixed value and differ only in the
    // low three bits put back at the end: eight adjacent slots.
    uint32_t h = key >> 3;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return ((size_t(h) << 3) | (key & 7)) & mask;
}

inline EdgeMap::EdgeMap(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}

inline EdgeMap::~EdgeMap() {
    RemoveAll();
}

inline void EdgeMap::InitHashTable(uint32_t buckets, bool allocate) {
    // The old chains must be emptied while m_table and m_buckets still belong together. The blocks
    // stay, so their records are reused by the new table.
    Empty();
    std::free(m_table);
    m_table = nullptr;
    // Hash takes the remainder by the bucket count, so zero must not get through.
    if (buckets == 0)
        buckets = 1;
    m_buckets = buckets;
    if (allocate) {
        m_table = static_cast<Assoc**>(std::calloc(buckets, sizeof(Assoc*)));
        if (!m_table)
            throw std::bad_alloc();
    }
}

inline EdgeMap::Assoc* EdgeMap::NewAssoc() {
    if (!m_free) {
        const size_t size = sizeof(Block) + size_t(m_blockSize) * sizeof(Assoc);
        auto* block = static_cast<Block*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        block->next = m_blocks;
        m_blocks = block;
        auto* assocs = reinterpret_cast<Assoc*>(block + 1);
        // Linking from the last record to the first makes the free list hand them out in rising
        // address order. With 256 records per block, the 257th live record brings in a second
        // block.
        for (int i = m_blockSize - 1; i >= 0; --i) {
            assocs[i].next = m_free;
            m_free = &assocs[i];
        }
    }
    Assoc* assoc = m_free;
    m_free = assoc->next;
    ++m_count;
    // The memory comes raw from malloc or still holds a recycled edge, so the edge is reset before
    // use.
    assoc->edge = KTModelerEdge();
    return assoc;
}

inline void EdgeMap::FreeAssoc(Assoc* assoc) {
    // The triangle array has to go now, because reuse overwrites the edge and its pointer. Taking
    // the record out of its chain and out of the index is the caller's job.
    assoc->edge.FreeTriangles();
    assoc->next = m_free;
    m_free = assoc;
    --m_count;
}

inline KTModelerEdge& EdgeMap::operator[](uint32_t key) {
    // InitHashTable clears the index but keeps its size, so room reserved before the first
    // insertion is not lost.
    if (!m_table)
        InitHashTable(m_buckets, true);
    if (Assoc* found = IndexFind(key))
        return found->edge;
    const uint32_t b = Hash(key, m_buckets);
    Assoc* assoc = NewAssoc();
    assoc->key = key;
    IndexInsert(assoc);
    assoc->edge.Init();
    // New records go to the head of the chain, so iteration meets the newest key of a bucket
    // first. The returned reference survives later insertions, since index growth moves only
    // pointers to records.
    assoc->next = m_table[b];
    m_table[b] = assoc;
    return assoc->edge;
}

inline const KTModelerEdge* EdgeMap::Find(uint32_t key) const {
    Assoc* found = IndexFind(key);
    return found ? &found->edge : nullptr;
}

inline bool EdgeMap::Lookup(uint32_t key, KTModelerEdge*& edge) const {
    edge = const_cast<KTModelerEdge*>(Find(key));
    return edge != nullptr;
}

inline bool EdgeMap::RemoveKey(uint32_t key) {
    if (!m_table)
        return false;
    // link points at the pointer that leads to the current record, so the head of a chain is
    // unlinked in the same way as a later record.
    Assoc** link = &m_table[Hash(key, m_buckets)];
    for (Assoc* a = *link; a; link = &a->next, a = a->next) {
        if (a->key == key) {
            *link = a->next;
            IndexErase(key);
            FreeAssoc(a);
            // Removing the last key also gives back the table, index and blocks; the next
            // insertion allocates them anew.
            if (m_count == 0)
                RemoveAll();
            return true;
        }
    }
    return false;
}

inline void EdgeMap::Empty() {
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

inline void EdgeMap::RemoveAll() {
    // Emptying first releases the triangle arrays, which can no longer be reached once the blocks
    // holding their records are freed.
    Empty();
    std::vector<IndexSlot>().swap(m_index);
    std::free(m_table);
    m_table = nullptr;
    m_count = 0;
    // The free list points into the blocks freed below, so it is dropped with them.
    m_free = nullptr;
    while (m_blocks) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
}

inline EdgeMap& EdgeMap::operator=(const EdgeMap& other) {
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
        // Appending at the tail keeps each chain in the source's order, so the copy iterates
        // exactly like the source. Inserting at the head would reverse it.
        Assoc** tail = &m_table[b];
        for (const Assoc* a = other.m_table[b]; a; a = a->next) {
            Assoc* copy = NewAssoc();
            copy->key = a->key;
            copy->edge = a->edge;
            // The assignment above copied the source's pointer. It is cleared and then set to the
            // copy's own storage, inline for a capacity up to 2 and a new array beyond that;
            // otherwise both maps would share one array.
            copy->edge.triangles = nullptr;
            copy->edge.capacity = 0;
            if (a->edge.capacity) {
                copy->edge.triangles =
                    a->edge.capacity <= 2
                        ? copy->edge.inlineTriangles
                        : static_cast<uint16_t*>(std::malloc(a->edge.capacity * sizeof(uint16_t)));
                if (!copy->edge.triangles)
                    throw std::bad_alloc();
                // Only the used entries are copied, while the full capacity is kept for later
                // additions.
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

inline void* EdgeMap::GetStartPosition() const {
    if (m_count == 0 || !m_table)
        return nullptr;
    for (uint32_t b = 0; b < m_buckets; ++b) {
        if (m_table[b])
            return m_table[b];
    }
    return nullptr;
}

// The position must not be null. It moves on before the entry is used, so a caller may remove the
// returned key and continue.
inline void EdgeMap::GetNextAssoc(void*& position, uint32_t& key, KTModelerEdge*& edge) const {
    auto* a = static_cast<Assoc*>(position);
    key = a->key;
    edge = &a->edge;
    if (a->next) {
        position = a->next;
        return;
    }
    // At the end of a chain the bucket is worked out again from the key, and the search goes on
    // with the next bucket in use.
    for (uint32_t b = Hash(a->key, m_buckets) + 1; b < m_buckets; ++b) {
        if (m_table[b]) {
            position = m_table[b];
            return;
        }
    }
    position = nullptr;
}

inline EdgeMap::Assoc* EdgeMap::IndexFind(uint32_t key) const {
    if (m_index.empty())
        return nullptr;
    const size_t mask = m_index.size() - 1;
    // Probing wraps at the end of the table through the mask. A free slot proves the key absent,
    // which holds because IndexErase leaves no gap between an entry and its home slot.
    for (size_t i = EdgeMapSlot(key, mask);; i = (i + 1) & mask) {
        const IndexSlot& slot = m_index[i];
        if (!slot.assoc)
            return nullptr;
        if (slot.key == key)
            return slot.assoc;
    }
}

// Rounds up to a power of two, so a request for 100 slots gives 128; the index never shrinks here.
// Entries are inserted afresh because the wider mask changes their home slots.
inline void EdgeMap::IndexGrow(size_t slots) {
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

inline void EdgeMap::IndexInsert(Assoc* assoc) {
    // Growth keeps the load at one half: 16 slots take eight keys, and the ninth (2 * 9 > 16)
    // doubles them to 32. The key must not be present yet, as no check for duplicates is made.
    if (2 * (m_indexUsed + 1) > m_index.size())
        IndexGrow(2 * m_index.size() > 16 ? 2 * m_index.size() : 16);
    const size_t mask = m_index.size() - 1;
    size_t i = EdgeMapSlot(assoc->key, mask);
    while (m_index[i].assoc)
        i = (i + 1) & mask;
    m_index[i] = IndexSlot{assoc->key, assoc};
    ++m_indexUsed;
}

inline void EdgeMap::IndexErase(uint32_t key) {
    if (m_index.empty())
        return;
    const size_t mask = m_index.size() - 1;
    size_t i = EdgeMapSlot(key, mask);
    while (m_index[i].assoc && m_index[i].key != key)
        i = (i + 1) & mask;
    if (!m_index[i].assoc)
        return;
    m_index[i].assoc = nullptr;
    --m_indexUsed;
    // Moves the entries after the hole back where a lookup will meet them.
    for (size_t j = (i + 1) & mask; m_index[j].assoc; j = (j + 1) & mask) {
        const size_t home = EdgeMapSlot(m_index[j].key, mask);
        // True if the entry's home lies after the hole and no later than its own slot, counted
        // around the end of the table; such an entry stays. With the hole at 5, an entry at 6 with
        // home 5 moves back, but one with home 6 stays. With the hole at 15, an entry at 0 with
        // home 14 moves.
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_index[i] = m_index[j];
            m_index[j].assoc = nullptr;
            // The moved entry leaves a new hole, which the rest of the run is checked against.
            i = j;
        }
    }
}

inline void EdgeMap::IndexClear() {
    // The slots are blanked but their number stays, so a refill needs no new growth.
    std::fill(m_index.begin(), m_index.end(), IndexSlot{0, nullptr});
    m_indexUsed = 0;
}

inline void EdgeMap::Reserve(int n) {
    if (n > 0)
        IndexGrow(2 * size_t(n));
}

// The former finishing over copies of a mesh's vertices and triangles.
struct Finishing {
    // Marks an unset vertex, opposite vertex or normal index.
    static constexpr uint16_t kNone = 0xFFFF;
    // Has to cover the same bits as the three flags below: they are set together here and tested
    // and cleared one by one in SmoothCorner.
    static constexpr uint16_t kAllCornersStale = 0x7000;
    static constexpr uint16_t kCornerStale[3] = {KTMeshTriangle::kCorner0NormalStale,
                                                 KTMeshTriangle::kCorner1NormalStale,
                                                 KTMeshTriangle::kCorner2NormalStale};

    std::vector<CSVector> vertices;
    std::vector<KTMeshTriangle> triangles;
    // Face normals come first, entry i for triangle i; the smoothed corner normals are appended
    // after them.
    std::vector<CSVector> normals;
    EdgeMap edgeMap{256};
    int markedEdges = 0;
    int smoothingMode = 0;
    float smoothingAngle = 0.0f;

    explicit Finishing(const CMeshObject& mesh)
        : smoothingMode(mesh.GetSmoothingMode()), smoothingAngle(mesh.GetSmoothingAngle()) {
        for (int i = 0; i < mesh.GetVertexCount(); ++i)
            vertices.push_back(mesh.GetVertices()[i].position);
        for (int i = 0; i < mesh.GetTriangleCount(); ++i)
            triangles.push_back(mesh.GetTriangle(i));
    }

    void BuildEdgeMap() {
        markedEdges = 0;
        edgeMap.Empty();
        // Edges store triangle numbers in 16 bits, so only the first 65535 triangles are entered,
        // and none gets the number kNone.
        const int count = std::min(int(triangles.size()), int(kNone));
        // A closed triangle mesh has three edges for every two triangles. For 12 triangles there
        // are 18 edges, and this reserves room for 21.
        edgeMap.Reserve(count + count / 2 + 3);
        for (int i = 0; i < count; ++i) {
            const KTMeshTriangle& t = triangles[size_t(i)];
            const int marker = t.GetEdgeMarker();
            for (int h = 0; h < 3; ++h) {
                // For the triangle (4, 7, 9), h = 2 gives the edge from 9 to 4 with 7 as its third
                // vertex.
                const uint16_t a = t.vertices[h], b = t.vertices[(h + 1) % 3],
                               third = t.vertices[(h + 2) % 3];
                KTModelerEdge& edge = edgeMap[KTMeshTriangle::EdgeKey(a, b)];
                // The first triangle on an edge fixes its direction; later ones leave it alone.
                if (edge.vertexA == kNone && edge.vertexB == kNone) {
                    edge.vertexA = a;
                    edge.vertexB = b;
                }
                edge.AddTriangle(uint16_t(i));
                // Only the first two triangles leave their third vertex here; further ones are
                // just listed on the edge.
                if (edge.opposite1 == kNone)
                    edge.opposite1 = third;
                else if (edge.opposite2 == kNone)
                    edge.opposite2 = third;
                // The marker counts edges from 1, so 2 means the edge from corner 1 to corner 2.
                // An edge marked from both sides counts once.
                if (marker == h + 1 && !(edge.flags & KTModelerEdge::kMarked)) {
                    edge.flags |= KTModelerEdge::kMarked;
                    ++markedEdges;
                }
            }
        }
    }

    void ComputeFaceNormal(int triangle) {
        using namespace meshobject;
        KTMeshTriangle& t = triangles[size_t(triangle)];
        const int count = int(vertices.size());
        CSVector p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = t.vertices[c] < count ? vertices[t.vertices[c]] : CSVector();
        // Counter-clockwise corners face the viewer: (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A
        // vertex number out of range was read as the default vector above.
        const CSVector n = Normalised(Cross(Sub(p[2], p[1]), Sub(p[0], p[1])));
        // An existing normal is overwritten in place, so recomputing a face during smoothing does
        // not lengthen the array.
        if (t.faceNormal == kNone || t.faceNormal >= uint32_t(normals.size())) {
            t.faceNormal = uint32_t(normals.size());
            normals.push_back(n);
        } else {
            normals[t.faceNormal] = n;
        }
    }

    void RecomputeAllNormals() {
        normals.clear();
        const int count = int(triangles.size());
        for (int i = 0; i < count; ++i) {
            KTMeshTriangle& t = triangles[size_t(i)];
            t.faceNormal = kNone;
            ComputeFaceNormal(i);
            t.modelerFlags |= kAllCornersStale;
            for (uint32_t& n : t.cornerNormals)
                n = kNone;
        }
        // Smoothing reads the face normals of neighbours, so it waits until every face has one.
        for (int i = 0; i < count; ++i)
            SmoothTriangle(i);
    }

    void SmoothTriangle(int triangle) {
        KTMeshTriangle& t = triangles[size_t(triangle)];
        // Flat cases are no smoothing, group mode without a group, angle mode with an angle of
        // zero or less, and any other mode value. The corners then share the face normal and no
        // normal is added.
        const bool flat =
            smoothingMode == CMeshObject::smoothNone ||
            (smoothingMode == CMeshObject::smoothGroups && t.smoothingGroups == 0) ||
            (smoothingMode == CMeshObject::smoothAngle && smoothingAngle <= 0.0f) ||
            (smoothingMode != CMeshObject::smoothGroups && smoothingMode != CMeshObject::smoothAngle);
        if (flat) {
            for (uint32_t& n : t.cornerNormals)
                n = t.faceNormal;
            t.modelerFlags &= uint16_t(~kAllCornersStale);
            t.shadingFlags &= uint16_t(~KTMeshTriangle::kSmoothed);
            return;
        }
        for (int c = 0; c < 3; ++c) {
            // A fan started from an earlier triangle may have set this corner already; its cleared
            // flag prevents a second normal.
            if (triangles[size_t(triangle)].modelerFlags & kCornerStale[c])
                SmoothCorner(triangle, c);
        }
        triangles[size_t(triangle)].shadingFlags |= KTMeshTriangle::kSmoothed;
    }

    void SmoothCorner(int start, int startCorner) {
        using namespace meshobject;
        struct Corner {
            int triangle;
            int corner;
        };
        // A triangle still to be tried, the triangle it was reached from and the edge crossed on
        // the way.
        struct Visit {
            uint32_t u;
            int from;
            uint32_t edgeKey;
        };
        const int count = int(triangles.size());
        const uint16_t v = triangles[size_t(start)].vertices[startCorner];
        std::vector<Corner> fan;
        std::vector<Visit> stack;
        std::vector<int> listed;
        fan.push_back({start, startCorner});
        triangles[size_t(start)].modelerFlags &= uint16_t(~kCornerStale[startCorner]);
        const double creaseAngle = double(smoothingAngle) * 3.14159265358979323846 / 180.0;

        auto faceNormalOf = [this](int i) -> CSVector {
            const uint32_t n = triangles[size_t(i)].faceNormal;
            return n < uint32_t(normals.size()) ? normals[n] : CSVector();
        };
        auto pushEdge = [&](int from, uint32_t key) -> bool {
            const KTModelerEdge* edge = edgeMap.Find(key);
            if (!edge)
                return false;
            // Pushed in reverse, so the triangle listed first on the edge is popped first.
            for (int i = edge->count - 1; i >= 0; --i) {
                if (edge->triangles[i] != uint32_t(from))
                    stack.push_back({edge->triangles[i], from, key});
            }
            // True means the edge exists, even if no other triangle lies on it. At a border the
            // walk therefore ends instead of turning back.
            return true;
        };
        auto walk = [&]() {
            while (!stack.empty()) {
                const Visit visit = stack.back();
                stack.pop_back();
                const uint32_t u = visit.u;
                if (u == kNone)
                    continue;
                // Coming back to the start adds it a second time, as the sign that the ring
                // closed.
                if (u == uint32_t(start)) {
                    fan.push_back({start, startCorner});
                    continue;
                }
                if (u >= uint32_t(count))
                    continue;
                KTMeshTriangle& tu = triangles[u];
                if (smoothingMode == CMeshObject::smoothAngle) {
                    // The angle is taken between neighbours, not against the start, so a gently
                    // curved fan can turn further than the limit in total. Opposite normals count
                    // as parallel through fabs, and the cap at 1 keeps acos from returning NaN
                    // after rounding. At a limit of 30 degrees, faces at 90 degrees stay apart.
                    const double cosine =
                        std::min(1.0, double(std::fabs(Dot(faceNormalOf(visit.from), faceNormalOf(int(u))))));
                    if (creaseAngle < std::acos(cosine))
                        continue;
                } else {
                    const KTMeshTriangle& ts = triangles[size_t(start)];
                    // Groups are compared with the start triangle: masks 3 and 2 share a bit and
                    // may join, 1 and 2 do not. The smoothing words must be equal as well.
                    if (!(ts.smoothingGroups & tu.smoothingGroups) || ts.smoothingWord != tu.smoothingWord)
                        continue;
                }
                int i = -1;
                for (int c = 0; c < 3; ++c) {
                    if (tu.vertices[c] == v) {
                        i = c;
                        break;
                    }
                }
                // Clearing the flag when a corner joins keeps the walk from circling and gives
                // each corner to one fan only.
                if (i < 0 || !(tu.modelerFlags & kCornerStale[i]))
                    continue;
                fan.push_back({int(u), i});
                tu.modelerFlags &= uint16_t(~kCornerStale[i]);
                const uint32_t next = KTMeshTriangle::EdgeKey(v, tu.vertices[(i + 1) % 3]);
                // Leaves through the edge at v that was not used to enter, trying the one to the
                // next corner first.
                if (next != visit.edgeKey && pushEdge(int(u), next)) {
                } else {
                    const uint32_t prev = KTMeshTriangle::EdgeKey(v, tu.vertices[(i + 2) % 3]);
                    if (prev != visit.edgeKey)
                        pushEdge(int(u), prev);
                }
            }
        };

        const KTMeshTriangle& ts = triangles[size_t(start)];
        pushEdge(start, KTMeshTriangle::EdgeKey(v, ts.vertices[(startCorner + 1) % 3]));
        walk();
        const bool closed = fan.size() > 1 && fan.back().triangle == start;
        // An open fan stopped at a border, a crease or a group change, so the other side of the
        // start is walked too.
        if (!closed) {
            pushEdge(start, KTMeshTriangle::EdgeKey(v, ts.vertices[(startCorner + 2) % 3]));
            walk();
        }
        // Removes the closing mark, so the start corner counts once.
        if (fan.size() > 1 && fan.back().triangle == start)
            fan.pop_back();

        for (const Corner& c : fan)
            listed.push_back(c.triangle);
        // Summing by rising triangle number, each triangle once, makes the float rounding
        // independent of the walk's order.
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        CSVector sum;
        for (int i : listed) {
            ComputeFaceNormal(i);
            sum += faceNormalOf(i);
        }
        // Faces count equally, whatever their size: normals along x and y give about (0.707,
        // 0.707, 0).
        const CSVector normal = Normalised(Scale(sum, 1.0f / float(fan.size())));
        const uint32_t index = uint32_t(normals.size());
        normals.push_back(normal);
        // All corners of the fan share this one entry.
        for (const Corner& c : fan)
            triangles[size_t(c.triangle)].cornerNormals[c.corner] = index;
    }

    // FinishGeometry's edges and normals, from an empty edge map.
    void Finish() {
        // Without the map SmoothCorner would find no neighbours, and each smoothed corner would
        // keep to its own face.
        if (!triangles.empty())
            BuildEdgeMap();
        RecomputeAllNormals();
    }
};

} // namespace reference
