#pragma once
// The BSP tree over one operand's polygons. The other operand's polygons are pushed down it: in
// front of a leaf's plane (the operand's inside, unless it was reversed) they are kept, behind it
// they are discarded, and a polygon spanning a plane is split so that only its kept pieces remain.

#include "foundation/CVector.h"

#include <cstdint>
#include <random>
#include <vector>

class KTBOPPolygon;
class KTBOPPolygonSet;
struct KTClipPolygon;

struct KTBOPTreeNode {
    std::vector<KTBOPPolygon*> polygons; // borrowed; the first is the node's splitter
    KTBOPTreeNode* back = nullptr;
    KTBOPTreeNode* front = nullptr;
    // The polygons by the low x of their bounds, and the widest one's width in x, made when a
    // polygon in the node's plane is first cut against them.
    std::vector<KTBOPPolygon*> byX;
    double widestX = 0;
};

// The rigid motion taking a plane to z = 0: x goes to R(x - origin), R the rotation about
// normal x (0, 0, 1) that turns the normal onto +z (none when the normal is (0, 0, +-1)).
struct KTBOPPlaneFrame {
    KTBOPPlaneFrame(const CVector& normal, const CVector& origin);
    CVector ToPlane(const CVector& p) const;
    CVector FromPlane(double x, double y) const;

    double rotation[3][3];
    CVector origin;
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
    bool SameFacing(const KTBOPPolygon& a, const KTBOPPolygon& b) const;
    // Resolves q, lying in the node's plane, against the node's faces in two dimensions: the parts
    // over faces facing q's way and over faces facing the other way are kept or dropped by the
    // operation, the rest goes on down the tree. The result is a classification; when q is cut, its
    // kept parts are filed with its root (class 2), q gets class 8 and the result is 6.
    int32_t ClipCoplanarGroup(KTBOPTreeNode* node, KTBOPPolygon* q);

public:
    // The convex pieces of polygon (its saved points already taken into the frame's plane) inside
    // the region (in the same plane), corners running as the polygon's, each corner taking the
    // texture coordinate the polygon's mapping gives there. The pieces belong to no set yet.
    static void ClipToRegion(KTBOPPolygon& polygon, const KTClipPolygon* region, const KTBOPPlaneFrame& frame,
                             std::vector<KTBOPPolygon*>& pieces);

private:

    std::minstd_rand random_{kSeed};
};
