#pragma once
// The bounding-volume hierarchy over the children of a scene object: nodes (CBoundingBoxTree) kept in one
// block by their array (CBoundingBoxTreeArray), built bottom-up by surface-area splits and walked
// nearest-first by rays. Leaves point at scene objects; inner nodes point at a run of the array's pointer
// table. A built tree can be packed for the walk: a copy with each node's children side by side.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/KTObject.h"
#include "render/KTObjectBounds.h"

class C3DObject;
class CBoundingBoxTreeArray;
class CRay;
class CTraceState;

class CBoundingBoxTree : public KTObject {
public:
    // The entry distance given to a marked node without a box test.
    static constexpr double kMarkedDistance = 10000000.0;

    CBoundingBoxTree() = default;
    CBoundingBoxTree(const CBoundingBoxTree&) = default;
    CBoundingBoxTree& operator=(const CBoundingBoxTree&) = default;
    ~CBoundingBoxTree() override = default;

    // No children; the object as leaf with its bounding box (when not null); leaf data 0.
    void SetLeaf(C3DObject* object);
    // count nodes of the owner's pointer table from first; the box becomes their union.
    void SetChildren(uint16_t count, uint32_t first);
    // The union of the children's boxes; nothing without owner or children.
    void ComputeBounds();
    // Nearest-first: each leaf the ray reaches within its distance is intersected
    // (C3DObject::IntersectRayChildren with the leaf's render transform), with the context's current
    // ray record holding the leaf object, its leaf data and the ray. True when some leaf reported a hit.
    // From the root of a packed tree the walk reads the packed copy; the leaves come in the same order.
    bool IntersectRay(CTraceState* context, CRay& ray);
    // An object's own items (its leaves with leaf data other than 0), taken by the walk without the
    // object's IntersectRayChildren: test must do for such a leaf what that does (the hit context is not
    // filled for it), true when it recorded a hit in the record (the context's current ray), local being
    // the walked ray; touch, when given, hears of an item as it is queued (to fetch its data early).
    struct Items {
        C3DObject* object = nullptr;
        bool (*test)(C3DObject* object, CRay& record, const CRay& local, uint32_t leafData) = nullptr;
        void (*touch)(const C3DObject* object, uint32_t leafData) = nullptr;
    };
    // As above, with the items' leaves going to their test.
    bool IntersectRay(CTraceState* context, CRay& ray, const Items& items);

    bool IsLeaf() const { return childCount == 0; }
    C3DObject* GetLeafObject() const { return childCount == 0 ? leaf : nullptr; }
    CBoundingBoxTree* GetChild(int i) const;

    CBoundingBoxTreeArray* owner = nullptr;
    uint16_t marker = 0;
    uint16_t childCount = 0;
    CBoundingBox box;
    uint32_t firstChild = 0;   // inner nodes
    C3DObject* leaf = nullptr; // leaves
    uint32_t leafData = 0;

private:
    void Enqueue(CRay& ray);
    bool WalkNodes(CTraceState* context, CRay& ray, const Items& items);
};

class CBoundingBoxTreeArray : public KTObject {
public:
    CBoundingBoxTreeArray() = default;
    CBoundingBoxTreeArray(const CBoundingBoxTreeArray&) = delete;
    CBoundingBoxTreeArray& operator=(const CBoundingBoxTreeArray&) = delete;
    ~CBoundingBoxTreeArray() override;

    // n nodes (0 frees everything); growBy -1 keeps the stored grow-by count. Growth beyond the capacity
    // moves every node into a new block of max(n, capacity + growBy) nodes; the pointer table keeps its
    // order. The root a build returned is no longer valid afterwards.
    void SetSize(int n, int growBy = -1);
    // The hierarchy over the nodes in use (the leaves): its root, or null when there are none.
    CBoundingBoxTree* BuildTree();
    // A copy of the tree under root laid out for the ray walk: the children of a node side by side,
    // depth first. Walks from root read the copy, so nodes changed after Pack are seen only once packed
    // again; SetSize and BuildTree drop it.
    void Pack(const CBoundingBoxTree* root);
    bool IsPacked(const CBoundingBoxTree* root) const { return root && root == m_packedRoot; }

    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetNodesInUse() const { return m_inUse; }
    void SetNodesInUse(int n) { m_inUse = n; }
    CBoundingBoxTree* GetNode(int i) const { return m_nodes + i; }
    CBoundingBoxTree* GetAt(int i) const { return m_table[i]; }

private:
    friend class CBoundingBoxTree;
    struct PackedNode {
        float minimum[3];
        float size[3];
        uint32_t firstChild; // index of the first child in the packed copy
        uint16_t childCount;
        uint16_t marker;
        uint32_t leafData;
        C3DObject* leaf;
    };
    // The nearest-first walk over the packed copy, in the order of the node walk.
    bool WalkPacked(CTraceState* context, CRay& ray, const CBoundingBoxTree::Items& items) const;
    static bool EntersSkippingAxes(const PackedNode& n, const double o[3], const double r[3], const bool nonZero[3],
                                   const bool positive[3], double& entry);
    void DropPacked();

    // Makes nodes over [first, end) of the table; the single node made for the whole range, or null.
    CBoundingBoxTree* Split(int first, int end, bool& complete);
    CBoundingBoxTree* TakeFreeNode();

    CBoundingBoxTree** m_table = nullptr;
    CBoundingBoxTree* m_nodes = nullptr;
    int m_count = 0;
    int m_inUse = 0;
    int m_capacity = 0;
    int m_growBy = 0;
    // Scratch of the splits, reused across a build (a split is done with them before it recurses).
    struct SplitItem {
        double key;
        CBoundingBoxTree* node;
        double lo[3], hi[3];
    };
    std::vector<SplitItem> m_order;
    std::vector<double> m_left, m_right;
    std::vector<PackedNode> m_packed;
    const CBoundingBoxTree* m_packedRoot = nullptr;
    // Every packed box is finite (the packed walk's entry distances are then never NaN).
    bool m_packedFinite = false;
};
