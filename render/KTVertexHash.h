#pragma once
// The 1000 chains that let the vertex arrays find a point met before: chains of CVectorHashNode
// holding element indices, the newest at the head, bucketed as CVectorArray buckets its points.

#include <cstdint>
#include <memory>

#include "render/CVectorArray.h"

class KTVertexHash {
public:
    static constexpr int kBuckets = CVectorArray::kHashBuckets;

    KTVertexHash() = default;
    KTVertexHash(const KTVertexHash&) = delete;
    KTVertexHash& operator=(const KTVertexHash&) = delete;
    ~KTVertexHash() { Free(); }

    bool IsBuilt() const { return m_heads != nullptr; }
    // A fresh table of empty chains; false when it cannot be allocated.
    bool Build();
    void Free();

    const CVectorHashNode* Head(uint32_t bucket) const { return m_heads[bucket]; }
    void Push(uint32_t bucket, int32_t index) {
        auto* node = new CVectorHashNode;
        node->m_index = index;
        node->m_next = m_heads[bucket];
        m_heads[bucket] = node;
    }

    static uint32_t Bucket(double x, double y) { return CVectorArray::HashBucket(CVector(x, y, 0.0)); }
    static uint32_t Bucket(double x, double y, double z) {
        return CVectorArray::HashBucket(CVector(x, y, z));
    }

private:
    std::unique_ptr<CVectorHashNode*[]> m_heads;
};
