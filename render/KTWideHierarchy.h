#pragma once
// KTWideHierarchy: a hierarchy over the ray-trace scene's triangles built for speed: binned surface-area
// splits, leaves of up to eight triangles in one or two blocks of four side by side (one lane each, the
// eight tested at once with AVX), nodes of eight child boxes
// tested eight at a time (AVX, where the machine has it) or four at a time, each kind in one block in
// depth-first order. Each triangle's box is grown by the
// hit test's edge tolerance, and a walk widens every box by a margin of the ray's own scale (1/8192 of
// the larger of its origin's magnitude and the scene's, far above the hit test's rounding unless the ray runs
// within a few thousandths of a radian of a triangle's plane), so that the nearest walk meets every triangle
// the hit test accepts before the nearest distance it has found. The walk answers that least distance, the
// triangle that gave it and whether another triangle gave the same distance; KTRayTraceScene decides from
// that whether its own hierarchy's walk would answer the same.
//
// Threads: built on one thread, then only read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/CVector.h"

namespace kt {
// Storage for the hierarchy's blocks: allocations of a megabyte or more are aligned to 2 MB and asked
// to be backed by large pages, so that a walk through them misses the address cache less.
template <typename T> struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <typename U> bool operator==(const LargePageAllocator<U>&) const { return true; }
};
void* AllocateLarge(size_t bytes, size_t alignment);
void FreeLarge(void* p);
template <typename T> T* LargePageAllocator<T>::allocate(size_t n) {
    return static_cast<T*>(AllocateLarge(n * sizeof(T), alignof(T)));
}
template <typename T> void LargePageAllocator<T>::deallocate(T* p, size_t) {
    FreeLarge(p);
}
} // namespace kt

class C3DObject;
class KTScenePolygon;
class KTTraceRay;

// Eight child boxes side by side (one lane each); a child is a node index, kLeaf plus a leaf index (with
// kLeafPair when the leaf's triangles fill that block and the next), or kEmpty.
// The rows are unpadded (224 bytes): a node starts on a 32-byte boundary.
struct alignas(32) KTWideNode {
    static constexpr int kWidth = 8;
    static constexpr uint32_t kLeaf = 0x80000000u;
    static constexpr uint32_t kLeafPair = 0x40000000u;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    float lower[3][kWidth];
    float upper[3][kWidth];
    uint32_t child[kWidth];
};

// Up to four triangles side by side in three cache lines: their corners ([corner][axis][lane]), their
// polygons as byte offsets from the hierarchy's base polygon and the object they share; a leaf whose
// polygons lie too far apart or whose lanes have objects of their own takes them from the hierarchy's
// tables instead (flags). An empty lane has three equal corners, which the hit test rejects.
struct alignas(64) KTWideLeaf {
    static constexpr uint32_t kPolygonTable = 1;
    static constexpr uint32_t kObjectTable = 2;
    float vertex[3][3][4];
    int32_t polygon[4];
    C3DObject* object;
    uint32_t flags;
};

class KTWideHierarchy {
public:
    // A triangle to build over: its corners as the scene holds them and its polygon.
    struct Input {
        CSVector vertex[3];
        KTScenePolygon* polygon = nullptr;
        C3DObject* object = nullptr;
        // The builder's own number for the triangle, kept apart from what the walk reads.
        uint32_t tag = 0;
    };
    // What the nearest walk found.
    struct Nearest {
        bool found = false;
        // Another triangle gave the same distance.
        bool tie = false;
        float t = 0.0f, u = 0.0f, v = 0.0f;
        // The triangle's lane (leaf block times four plus lane).
        uint32_t lane = 0;
    };

    KTWideHierarchy();
    KTWideHierarchy(const KTWideHierarchy&) = delete;
    KTWideHierarchy& operator=(const KTWideHierarchy&) = delete;

    // Builds over the triangles (their order numbers the triangles); false, and an empty hierarchy, when
    // a corner is not finite or too large for the walk's margins.
    bool Build(const std::vector<Input>& triangles);
    void Clear();
    bool IsEmpty() const { return m_root == KTWideNode::kEmpty; }

    // The least distance above minimum and below the ray's distance at which the hit test accepts a
    // triangle other than excluded, through the ray's origin and direction. False when the ray can't be
    // walked (a component not finite); out is then unset.
    bool FindNearest(const KTTraceRay& ray, float minimum, const KTScenePolygon* excluded,
                     Nearest& out) const;

    KTScenePolygon* GetPolygon(uint32_t lane) const {
        const KTWideLeaf& leaf = m_leaves[lane / 4];
        if (leaf.flags & KTWideLeaf::kPolygonTable)
            return m_polygonTable[lane];
        return reinterpret_cast<KTScenePolygon*>(m_polygonBase + intptr_t(leaf.polygon[lane % 4]));
    }
    C3DObject* GetObject(uint32_t lane) const {
        const KTWideLeaf& leaf = m_leaves[lane / 4];
        return (leaf.flags & KTWideLeaf::kObjectTable) ? m_objectTable[lane] : leaf.object;
    }
    uint32_t GetTag(uint32_t lane) const { return m_tags[lane]; }
    // The triangle's box as KTScenePolygon::GetBounds gives it.
    void GetBounds(uint32_t lane, float minimum[3], float size[3]) const;
    int GetNodeCount() const { return int(m_nodes.size()); }
    // Leaf blocks of four lanes (a leaf of more than four triangles takes two).
    int GetLeafCount() const { return int(m_leaves.size()); }

    // Whether the walk tests a node's eight boxes at once with AVX: on by default where the machine has
    // it, never where it does not. The answers are the same either way.
    void SetWideVectors(bool on);
    bool GetWideVectors() const { return m_wideVectors; }

private:
    struct alignas(16) Item {
        float lower[4], upper[4], centre[4];
    };
    uint32_t BuildRange(std::vector<Item>& items, uint32_t* index, uint32_t first, uint32_t end, int depth,
                        const std::vector<Input>& triangles);
    uint32_t MakeLeaf(const uint32_t* index, uint32_t first, uint32_t end,
                      const std::vector<Input>& triangles);
    uint32_t SplitRange(const std::vector<Item>& items, uint32_t* index, uint32_t first, uint32_t end,
                        int depth) const;

    std::vector<KTWideNode, kt::LargePageAllocator<KTWideNode>> m_nodes;
    std::vector<KTWideLeaf, kt::LargePageAllocator<KTWideLeaf>> m_leaves;
    std::vector<uint32_t> m_tags;
    // Every lane's polygon and object (nullptr in empty lanes), for leaves that don't hold them; each
    // table is kept only when a leaf reads it.
    std::vector<KTScenePolygon*> m_polygonTable;
    std::vector<C3DObject*> m_objectTable;
    // The address the leaves' polygon offsets count from.
    uintptr_t m_polygonBase = 0;
    uint32_t m_root = KTWideNode::kEmpty;
    // The largest magnitude of a box coordinate.
    float m_extent = 0.0f;
    bool m_wideVectors;
};
