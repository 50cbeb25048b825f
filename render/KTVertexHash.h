#pragma once
// The 1000 chains that let the vertex arrays find a point met before. A chain holds element
// indices, the newest at the head. Bucket keys are checked conversions: a coordinate too large or
// not a number sends the point to bucket 0.

#include <cstdint>
#include <memory>

#include "foundation/KTCheckedConvert.h"

class KTVertexHash {
public:
    static constexpr int kBuckets = 1000;

    struct Node {
        int32_t index = -1;
        Node* next = nullptr;
    };

    KTVertexHash() = default;
    KTVertexHash(const KTVertexHash&) = delete;
    KTVertexHash& operator=(const KTVertexHash&) = delete;
    ~KTVertexHash() { Free(); }

    bool IsBuilt() const { return m_heads != nullptr; }
    // A fresh table of empty chains; false when it cannot be allocated.
    bool Build();
    void Free();

    Node* Head(uint32_t bucket) const { return m_heads[bucket]; }
    void Push(uint32_t bucket, int32_t index) { m_heads[bucket] = new Node{index, m_heads[bucket]}; }

    static uint32_t Bucket(double x, double y) { return Bucket2(x * 326.0, y * 694.7, 0.0); }
    static uint32_t Bucket(double x, double y, double z) { return Bucket2(x * 326.0, y * 694.7, z * 1423.6); }

private:
    static uint32_t Bucket2(double kx, double ky, double kz) {
        if (!KTTruncationFits<int64_t>(kx) || !KTTruncationFits<int64_t>(ky) || !KTTruncationFits<int64_t>(kz))
            return 0;
        const uint32_t h = uint32_t(int64_t(kx)) ^ uint32_t(int64_t(ky)) ^ uint32_t(int64_t(kz));
        return h % uint32_t(kBuckets);
    }

    std::unique_ptr<Node*[]> m_heads;
};
