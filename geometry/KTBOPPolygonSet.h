#pragma once
// KTBOPPolygonSet: one operand of a boolean operation between meshes: its triangles as convex
// polygons over one shared point array, and a BSP tree over them. Two sets are filled, classified
// against each other's trees, compacted, merged and written out as triangles again.

#include "geometry/KTBOPTree.h"
#include "render/CVectorArray.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class CMeshObject;
class KTBOPPolygon;
struct KTMeshTriangle;

// One operand triangle: corner point indices, texture coordinates and the record it came from.
struct KTBOPInputTriangle {
    int32_t vertices[3];
    CSVector2D uv[3];
    const KTMeshTriangle* source = nullptr;
};

// The triangles written by EmitTriangles: positions (single precision, shared through the
// tolerance lookup), corner indices, texture coordinates, the source triangle and its operand.
struct KTBOPOutput {
    struct Triangle {
        int32_t vertices[3];
        CSVector2D uv[3];
        const KTMeshTriangle* source;
        bool fromSecond;
    };
    CVectorArray positions;
    std::vector<Triangle> triangles;
};

// The set's points, each found again by any point within the tolerance per coordinate. A grid of
// cells as wide as the tolerance is searched with its neighbours, so that two points close to each
// other are one point wherever they fall (a plain hash of truncated coordinates separates points on
// either side of a cell's border).
class KTBOPPointGrid {
public:
    static constexpr double kTolerance = 0.00002;

    // The first stored point within the tolerance of p, else -1.
    int32_t Find(const CVector& p, const CVectorArray& points) const;
    void Insert(const CVector& p, int32_t index);
    void Clear() { cells_.clear(); }

private:
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    static Key Cell(const CVector& p);
    std::unordered_map<Key, std::vector<int32_t>, KeyHash> cells_;
};

struct KTBOPEdgeHash {
    size_t operator()(const std::pair<int32_t, int32_t>& e) const {
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(e.first)) << 32) |
                                     static_cast<uint32_t>(e.second));
    }
};

class KTBOPPolygonSet {
public:
    KTBOPPolygonSet() = default;
    KTBOPPolygonSet(const KTBOPPolygonSet&) = delete;
    KTBOPPolygonSet& operator=(const KTBOPPolygonSet&) = delete;
    virtual ~KTBOPPolygonSet();

    // Fills the set from an operand's points (already placed in the common space) and triangles,
    // then builds the tree. Corner indices out of range are refused (false, the set left empty with
    // its tree built). No triangles give an empty tree.
    bool AddTriangles(const CVector* points, int32_t numPoints, const KTBOPInputTriangle* triangles,
                      int32_t numTriangles, bool reversed);
    // Fills the set from an operand mesh (or none), its vertices placed by the mesh's transform into
    // its parent's space, each triangle a polygon that keeps the triangle as its source.
    void AddMesh(const CMeshObject* mesh, bool reversed);
    int32_t AddPolygon(KTBOPPolygon* polygon);
    // The index of the point within the tolerance, or of the point appended.
    int32_t FindOrAddVertex(const CVector& point);
    // Appends the points without merging equal ones; returns the first one's index.
    int32_t AddPoints(const CVector* p, int32_t n);
    void BuildTree();
    // Classifies the other set's initial polygons against this set's tree. otherIsFirst: the other
    // set holds the first operand (the minuend of a difference), whose copy of coplanar faces is
    // kept.
    void ClassifyPolygonsOf(KTBOPPolygonSet& other, int32_t operation, bool keepAll, bool otherIsFirst);
    void Prepare();
    void Merge(KTBOPPolygonSet& other);
    void InsertTJunctions();
    // Writes every kept polygon as triangles, corners reversed when reversed is set.
    void EmitTriangles(KTBOPOutput& out, bool reversed) const;
    // Writes every kept polygon into the target mesh: the operands' surfaces are appended to the
    // target's (the first operand's, then the second's) and each triangle takes its source
    // triangle's surface, smoothing groups, shading flags and texture settings.
    void EmitTriangles(CMeshObject& target, bool reversed) const;

    const CMeshObject* firstMesh = nullptr;  // the operand the set was filled from
    const CMeshObject* secondMesh = nullptr; // the other operand, once merged in

    KTBOPTree* tree = nullptr;
    int32_t initialCount = -1;
    std::vector<KTBOPPolygon*> polygons; // owned
    CVectorArray points;
    std::vector<KTBOPPolygon*> removed; // owned
    bool reversed = false;
    bool merged = false; // the other operand's polygons were merged in

private:
    void CompactPolygons();
    void CompactPoints();
    // Closes the thin cracks left where the two operands' cuts end at points further apart than the
    // point tolerance.
    void CloseCracks();
    // The steps of CloseCracks, over the points at the ends of edges without an opposite edge (ends,
    // by x).
    bool WeldCrackEnds(const std::vector<int32_t>& ends);
    bool SplitCrackEdges(const std::unordered_map<std::pair<int32_t, int32_t>, int32_t, KTBOPEdgeHash>& uses,
                         const std::vector<int32_t>& ends);

    KTBOPPointGrid grid_;
    void TriangulatePolygon(const KTBOPPolygon& polygon, KTBOPOutput& out, bool reversed) const;
};
