#pragma once
// KTModelerEdgeMap: the mesh's edges, a hash map from an edge key ((larger vertex << 16) | smaller) to
// the edge's record: flags, its two vertices, the triangles that share it and their opposite vertices.
// Records sit in blocks in the order they are created (a rebuild visits them in mesh order), removed
// ones are reused first; Empty keeps table and blocks for the next rebuild.
// The iteration order follows the buckets: h(k) = (((k >> 20) << 16) | ((k & 0xFFFF) >> 4)) mod buckets.

#include "foundation/KTObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct KTModelerEdge {
    // 0x1 highlighted, 0x2 selected, 0x4 hidden, 0x10 highlight changed, 0x40 marked.
    enum : uint16_t {
        kHighlighted = 0x1,
        kSelected = 0x2,
        kHidden = 0x4,
        kHighlightChanged = 0x10,
        kMarked = 0x40
    };
    static constexpr int kMaxTriangles = 254;

    uint16_t flags = 0;
    uint8_t count = 0;
    uint8_t capacity = 0;
    uint16_t vertexA = 0xFFFF;
    uint16_t vertexB = 0xFFFF;
    uint16_t opposite1 = 0xFFFF;
    uint16_t opposite2 = 0xFFFF;
    // The first two entries live in the record itself (most edges have two triangles); a longer list
    // is allocated. A copy of a record reads the list of the record it was copied from.
    uint16_t inlineTriangles[2] = {0, 0};
    uint16_t* triangles = nullptr;

    // Flags and count 0, vertices and opposites none, a fresh list of two entries.
    void Init();
    // Appends; the list grows by 2; nothing when it already holds the maximum.
    void AddTriangle(uint16_t index);
    void FreeTriangles();
    // The other triangle than t on this edge at list position i, skipping t.
    uint16_t GetTriangle(int i) const { return triangles[i]; }
};

class KTModelerEdgeMap : public KTObject {
    KT_DECLARE_DYNAMIC(KTModelerEdgeMap)
public:
    static constexpr uint32_t kDefaultBuckets = 2048;

    // Records are made blockSize (rounded up to a power of two) at a time.
    explicit KTModelerEdgeMap(int blockSize = 256);
    KTModelerEdgeMap(const KTModelerEdgeMap&) = delete;
    KTModelerEdgeMap& operator=(const KTModelerEdgeMap& other);
    ~KTModelerEdgeMap() override;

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
    // Starts loading the key's index slot: a rebuild asks for the next triangle's edges ahead.
    void Prefetch(uint32_t key) const;
    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Iteration: start with GetStartPosition (null when empty); each call returns one entry and moves on.
    void* GetStartPosition() const;
    void GetNextAssoc(void*& position, uint32_t& key, KTModelerEdge*& edge) const;

    // Stores nothing: the edges are rebuilt from the triangles.
    void Serialize(KTArchive& ar) override;

private:
    static constexpr uint32_t kNoAssoc = 0xFFFFFFFF;
    struct Assoc {
        uint32_t next; // the next record of the bucket, kNoAssoc at the end (or of the free list)
        uint32_t key;
        KTModelerEdge edge;
    };
    Assoc& At(uint32_t ordinal) const { return m_blocks[ordinal >> m_blockShift][ordinal & m_blockMask]; }
    uint32_t NewAssoc();
    void FreeAssoc(uint32_t ordinal);
    // The key index: open addressing with linear probing over a power-of-two table.
    uint32_t IndexFind(uint32_t key) const;
    void IndexInsert(uint32_t key, uint32_t ordinal);
    void IndexErase(uint32_t key);
    void IndexGrow(size_t slots);
    void IndexClear();

    // Lookups go through a key index: the bucket of a key depends on the smaller vertex alone, so the
    // spokes of a fan around one vertex share one chain. The buckets keep the iteration order.
    struct IndexSlot {
        uint32_t key;
        uint32_t ordinal; // kNoAssoc: free
    };
    std::vector<IndexSlot> m_index;
    size_t m_indexUsed = 0;
    uint32_t* m_table = nullptr; // the first record of each bucket
    uint32_t m_buckets = kDefaultBuckets;
    int m_count = 0;
    // Records 0 .. m_made - 1 have been handed out since the last Empty; removed ones wait in the
    // free list.
    uint32_t m_made = 0;
    uint32_t m_free = kNoAssoc;
    std::vector<Assoc*> m_blocks;
    uint32_t m_blockShift = 0;
    uint32_t m_blockMask = 0;
};
