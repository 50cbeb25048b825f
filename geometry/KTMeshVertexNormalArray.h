#pragma once
// KTMeshVertexNormal: one render corner of a mesh (normal index, texture coordinate, vertex index), and
// KTMeshVertexNormalArray, an array of them with a hash index that merges equal corners (same vertex
// and normal, u and v within 0.00002) while the mesh builds its draw data. A find answers with the
// newest matching corner, as the walk of the 1000 buckets keyed by Bucket did; the index keeps one
// chain per vertex and normal pair, in a table sized to the corners.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KTObject.h"

class KTMeshVertexNormal : public KTObject {
    KT_DECLARE_SERIAL(KTMeshVertexNormal)
public:
    static constexpr uint32_t kRecordVersion = 1;

    KTMeshVertexNormal() = default;
    KTMeshVertexNormal(int32_t vertex, int32_t normal, float u, float v)
        : normalIndex(normal), u(u), v(v), vertexIndex(vertex) {}
    KTMeshVertexNormal(const KTMeshVertexNormal&) = default;
    KTMeshVertexNormal& operator=(const KTMeshVertexNormal&) = default;

    // Version 1, normal index, u, v, vertex index; another version raises cause 8.
    void Serialize(KTArchive& ar) override;

    int32_t normalIndex = -1;
    float u = 0.0f;
    // The mesh stores 1 - v of its mapping.
    float v = 0.0f;
    int32_t vertexIndex = -1;
};

class KTMeshVertexNormalArray : public KTObject {
    KT_DECLARE_SERIAL(KTMeshVertexNormalArray)
public:
    static constexpr uint32_t kRecordVersion = 1;
    static constexpr int kDefaultGrowBy = 64;
    static constexpr uint32_t kHashBuckets = 1000;
    static constexpr float kTolerance = 0.00002f;

    KTMeshVertexNormalArray() = default;
    KTMeshVertexNormalArray(const KTMeshVertexNormalArray& other);
    // Element-wise copy; the hash index is not copied.
    KTMeshVertexNormalArray& operator=(const KTMeshVertexNormalArray& other);
    ~KTMeshVertexNormalArray() override = default;

    int GetSize() const { return int(m_elements.size()); }
    int GetCapacity() const { return int(m_elements.capacity()); }
    int GetGrowBy() const { return m_growBy; }
    bool HasHashIndex() const { return !m_slots.empty(); }
    const KTMeshVertexNormal& GetAt(int i) const { return m_elements[size_t(i)]; }
    KTMeshVertexNormal& operator[](int i) { return m_elements[size_t(i)]; }
    const KTMeshVertexNormal& operator[](int i) const { return m_elements[size_t(i)]; }
    auto begin() const { return m_elements.begin(); }
    auto end() const { return m_elements.end(); }

    // growBy -1 keeps the step; n 0 frees everything, the hash index included. Growing past the
    // capacity reallocates to max(n, capacity + grow-by).
    void SetSize(int n, int growBy = -1);
    // A capacity of at least n + grow-by.
    void Reserve(int n);
    void FreeExtra();
    void SetAtGrow(int i, const KTMeshVertexNormal& e);
    int Add(const KTMeshVertexNormal& e);
    void InsertAt(int i, const KTMeshVertexNormal& e, int count = 1);
    void InsertAt(int i, const KTMeshVertexNormalArray& other);
    void RemoveAt(int i, int count = 1);

    // The hash index: (re)created empty, or freed. Edits other than FindOrAdd leave it stale, so the
    // array drops it when they change the elements.
    void InitHashIndex();
    void DeleteHashIndex();
    // The index of an equal corner already held, else of the corner appended.
    int FindOrAdd(const KTMeshVertexNormal& corner);
    static uint32_t Bucket(int32_t vertex, int32_t normal) {
        return ((uint32_t(uint16_t(normal)) << 16) | uint16_t(vertex)) % kHashBuckets;
    }

    // Version 1, the count, then each element's record; the hash index is not stored.
    void Serialize(KTArchive& ar) override;

private:
    void Grow(int n);
    static uint64_t KeyOf(int32_t vertex, int32_t normal) {
        return (uint64_t(uint32_t(vertex)) << 32) | uint32_t(normal);
    }
    // The slot of key, or the empty slot where it goes.
    size_t SlotOf(uint64_t key) const;
    // Adds element i at the head of its pair's chain, growing the table past half full.
    void Index(int i);

    struct Slot {
        uint64_t key;
        // The pair's newest element, -1 for an empty slot.
        int32_t head;
    };
    std::vector<KTMeshVertexNormal> m_elements;
    int m_growBy = kDefaultGrowBy;
    // Open addressing over the pairs (a power of two in size, empty when there is no index) and each
    // element's older element of the same pair (-1 for none).
    std::vector<Slot> m_slots;
    std::vector<int32_t> m_older;
    size_t m_pairs = 0;
};
