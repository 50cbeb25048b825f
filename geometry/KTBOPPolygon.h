#pragma once
// KTBOPPolygon: one convex planar polygon of the boolean operation on meshes. Its corners index the
// shared point array of its set; it is classified against the other operand's BSP tree, split by
// planes and given T-junction corners, and the kept ones become triangles again.

#include "geometry/KTBOPPolygonIndex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KTBOPPolygonSet;
struct KTBOPTreeNode;
struct KTMeshTriangle;

class KTBOPPolygon {
public:
    static constexpr uint32_t kFromSecond = 0x1; // came from the second operand
    static constexpr uint32_t kReversed = 0x2;   // corners run against the source triangle
    static constexpr uint32_t kRootFlag4 = 0x4;  // root: swap the fragments' classes

    // Classes.
    static constexpr int32_t kUnclassified = -1;
    static constexpr int32_t kCoplanar = 0;
    static constexpr int32_t kDiscarded = 1;
    static constexpr int32_t kKept = 2;
    static constexpr int32_t kDegenerate = 4;
    static constexpr int32_t kTreePiece = 5;
    static constexpr int32_t kPartlyKept = 6;
    static constexpr int32_t kClipped = 8;

    // A root polygon of a triangle: corners 0, 1, 2 (2, 1, 0 when reversed) with their point
    // indices and texture coordinates. source is carried to every derived polygon.
    KTBOPPolygon(KTBOPPolygonSet* set, const KTMeshTriangle* source, const int32_t vertices[3],
                 const CSVector2D uv[3], bool reversed);
    // An empty piece of parent, sharing its set, plane, flags, source and root.
    explicit KTBOPPolygon(KTBOPPolygon* parent);
    KTBOPPolygon(const KTBOPPolygon&) = delete;
    KTBOPPolygon& operator=(const KTBOPPolygon&) = delete;
    virtual ~KTBOPPolygon();

    // 0 coplanar, 1 behind, 2 in front, 4 spanning the other polygon's plane.
    virtual int32_t Classify(const KTBOPPolygon& other) const;
    virtual bool IsCoplanarWith(const KTBOPPolygon& other) const;
    // Cuts the polygon by the plane into a back and a front piece (null where a piece is not a
    // valid polygon). The pieces are not added to the set.
    virtual void Split(KTBOPPolygon*& back, KTBOPPolygon*& front, const KTPlaneEquation& plane);

    const CVector& GetPoint(int32_t i) const;
    // The set's index of the point (found or appended), appended to the corners with the texture
    // coordinate; returns that index.
    int32_t AddVertex(const CVector& point, const CSVector2D& uv = CSVector2D());
    // The normalised plane of the first three corners; unchanged with fewer corners.
    void ComputePlane(KTPlaneEquation& out) const;
    void ComputeBounds();
    // A piece is valid when its corners span an area (Newell normal of all corners) facing the way
    // its plane faces. Corners merged with nearby points tilt a small piece, so the direction is
    // compared loosely.
    bool IsValidPiece() const;
    // The texture coordinate the polygon's mapping (its root triangle's) gives at a point of its
    // plane; a point off the plane is taken along the normal onto it, a point a little outside the
    // triangle is extrapolated.
    CSVector2D TextureAt(const CVector& point) const;
    void InsertTJunctions();
    // The same over the given point indices only (ascending), those that can lie in the bounds.
    void InsertTJunctions(const int32_t* candidates, size_t n);
    // Inserts the point onto the edge it lies nearest; false when it lies on none.
    bool InsertPointOnEdge(int32_t pointIndex, const CVector& point);
    double* SavePoints();
    void FreeSavedPoints();
    void FlipFragmentClasses();
    bool IsRootFlag4Set() const;
    void SetRootFlag4();
    void RenumberVertices(const int32_t* table);
    void RenumberSetIndex(const int32_t* table) { setIndex = table[setIndex]; }
    // Files a kept piece with the root polygon and with the root's set; returns its position among
    // the root's fragments.
    int32_t AddToRoot(KTBOPPolygon* piece);

    KTBOPPolygon* Root() { return parent != nullptr ? parent : this; }
    const KTPlaneEquation& Plane() const { return plane->equation; }

    uint32_t flags = 0;
    KTBOPPolygon* parent = nullptr;
    KTBOPPolygonSet* set = nullptr;
    int32_t setIndex = -1;
    KTBOPPolygonPlane* plane = nullptr;
    KTBOPPolygonIndex corners;
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    int32_t polygonClass = kUnclassified;
    std::vector<KTBOPPolygon*> fragments; // root only; borrowed
    const KTMeshTriangle* source = nullptr;
    double* savedPoints = nullptr;
    KTBOPTreeNode* node = nullptr;

private:
    // A root's corner points and texture coordinates as it was made, for TextureAt: the points of
    // the set may be renumbered or emptied later.
    CVector mappingPoints_[3];
    CSVector2D mappingUV_[3];
};
