#pragma once
// The vector engine's ray queries: KTPolmoRay carries one query, KTPolygonTree is a bounding-volume
// hierarchy over the engine's triangles built bottom-up in groups of at most four.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CVector.h"

class KTPolygon;
class KTPolygonTree;

class KTPolmoRay {
public:
    KTPolmoRay() { Reset(); }
    KTPolmoRay(const KTPolmoRay& other) { *this = other; }
    // Copies the query and its result, not the slab data.
    KTPolmoRay& operator=(const KTPolmoRay& other);
    std::unique_ptr<KTPolmoRay> Clone() const { return std::make_unique<KTPolmoRay>(*this); }

    // Nearest distance 1e17, no hit, no excluded polygon.
    void Reset();
    // Reciprocals and sign flags of the direction and a copy of the origin for the box tests.
    void PrepareSlabs();

    CVector direction;
    CVector origin;
    double nearest = 1e17;
    CVector hitPoint;
    const KTPolygon* hitPolygon = nullptr;
    const KTPolygon* excluded = nullptr;
    CVector reciprocal;
    CBVector nonZero;
    CVector slabOrigin;
    CBVector positive;
};

struct KTPolygonTreeNode {
    KTPolygonTree* owner = nullptr;
    int16_t childCount = 0; // 0 for a leaf
    CVector extent;
    CVector minimum;
    int32_t firstChild = 0; // index into the tree's items
    KTPolygon* polygon = nullptr;

    void SetChildren(int count, int first);
    // Union of the children's boxes, their corners rounded to single precision.
    void ComputeBox();
    // The slab test: whether the ray enters the box ahead of its origin and not beyond its nearest hit.
    bool HitBox(const KTPolmoRay& ray) const;
    // Whether anything blocks the ray (stops at the first hit in item order).
    bool FindAny(KTPolmoRay& ray) const;
    // The nearest hit, recorded in the ray.
    bool FindNearest(KTPolmoRay& ray) const;
};

class KTPolygonTree {
public:
    KTPolygonTree() = default;
    KTPolygonTree(const KTPolygonTree&) = delete;
    KTPolygonTree& operator=(const KTPolygonTree&) = delete;

    // 0 frees everything; the first sizing makes n leaves; growing keeps every node.
    void SetSize(int n, int growBy = -1);
    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    KTPolygonTreeNode* GetItem(int i) const { return m_items[size_t(i)]; }
    // Builds the levels over the first nextNode leaves; the root (null without leaves).
    KTPolygonTreeNode* BuildRoot();
    // Groups items [from, to) into parents of at most four; true when it made a single node.
    bool Build(KTPolygonTreeNode*& out, int from, int to);

    int32_t m_nextNode = 0;

private:
    void Grow(int capacity);

    std::unique_ptr<KTPolygonTreeNode*[]> m_items;
    std::vector<std::unique_ptr<KTPolygonTreeNode[]>> m_blocks; // grown blocks keep their nodes
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy = 0;
};
