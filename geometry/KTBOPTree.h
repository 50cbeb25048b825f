#pragma once
// The BSP tree over one operand's polygons. The other operand's polygons are pushed down it: in
// front of a leaf's plane (the operand's inside, unless it was reversed) they are kept, behind it
// they are discarded, and a polygon spanning a plane is split so that only its kept pieces remain.

#include <cstdint>
#include <random>
#include <vector>

class KTBOPPolygon;
class KTBOPPolygonSet;

struct KTBOPTreeNode {
    std::vector<KTBOPPolygon*> polygons; // borrowed; the first is the node's splitter
    KTBOPTreeNode* back = nullptr;
    KTBOPTreeNode* front = nullptr;
};

struct KTBOPTree {
    // The splitter search draws from the tree's own generator, seeded with this value by Build, so
    // that an operation fragments its polygons the same way every time.
    static constexpr uint32_t kSeed = 1;

    KTBOPTree() = default;
    KTBOPTree(const KTBOPTree&) = delete;
    KTBOPTree& operator=(const KTBOPTree&) = delete;
    ~KTBOPTree() { Free(); }

    void Build(KTBOPPolygonSet* set);
    // -1 (no tree), 0, 1, 2, 4 or 6.
    int32_t Classify(KTBOPPolygon* polygon);
    void Free();

    int32_t operation = -1; // 0 intersection, 1 union, 2 first minus second, 3 second minus first
    // Whether the polygons classified come from the first operand (the minuend of a difference):
    // coplanar faces keep that operand's copy.
    bool classifyingFirst = false;
    KTBOPTreeNode* root = nullptr;
    KTBOPPolygonSet* set = nullptr;

private:
    void BuildNode(KTBOPTreeNode* node, const std::vector<KTBOPPolygon*>& polygons);
    int32_t ChooseSplitter(const std::vector<KTBOPPolygon*>& polygons);
    int32_t ClassifyPolygon(KTBOPTreeNode* node, KTBOPPolygon* q);
    int32_t CoplanarSide(const KTBOPPolygon& splitter, const KTBOPPolygon& q) const;

    std::minstd_rand random_{kSeed};
};
