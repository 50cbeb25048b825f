#pragma once
// KTExtrusionBuilder: the parameters of an extruded outline and the building of its mesh — flattening
// the outline into contours, classifying them into outer shapes and holes, separating coincident
// points, triangulating the cap face, and writing caps, bevels and side walls into the mesh's vertex,
// normal and triangle arrays. The extrusion object derives from it and hands it its mesh arrays; the
// working structures of a build (the flattened vertices, the contours, the cap pieces) live here and
// are empty outside a build.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "geometry/CExtrusionPath.h"
#include "geometry/KTBevelProfile.h"
#include "geometry/KTPath.h"
#include "geometry/KTPathVertex.h"

class CMeshVertexArray;
class CSVectorArray;
class CMeshTriangleArray;
struct KTMeshTriangle;
struct KTTriangulateIO;

class KTExtrusionBuilder {
public:
    // Flags word.
    static constexpr uint32_t kBevelScaling = 0x1;
    static constexpr uint32_t kGeometryDirty = 0x10000000;
    // The caps are refined to at most this minimum angle (degrees); the mesher may not finish above.
    static constexpr int kMaxMeshQuality = 20;
    // Mesh capacity: vertex and triangle indices are 16-bit.
    static constexpr int kMeshCapacity = 65534;
    // Results of a mesh build (GetBuildResult).
    enum BuildResult : int { kBuilt = 0, kTooManyTriangles = 1, kTooManyVertices = 2 };
    // Surfaces of the pieces.
    enum : uint16_t { kCapSurface = 0, kBevelSurface = 1, kWallSurface = 2 };

    KTExtrusionBuilder();
    KTExtrusionBuilder(const KTExtrusionBuilder&) = delete;
    KTExtrusionBuilder& operator=(const KTExtrusionBuilder&) = delete;
    virtual ~KTExtrusionBuilder();

    // Bevel depth, sides, style, curve and mesh quality, flags and size.
    void CopyParameters(const KTExtrusionBuilder& source);

    float GetBevelDepth() const { return m_bevelDepth; }
    uint32_t GetBevelSides() const { return m_bevelSides; }
    uint32_t GetBevelStyle() const { return m_bevelStyle; }
    int32_t GetCurveQuality() const { return m_curveQuality; }
    int32_t GetMeshQuality() const { return m_meshQuality; }
    const CVector& GetSize() const { return m_size; }
    uint32_t GetExtrusionFlags() const { return m_flags; }
    bool IsBevelScaling() const { return (m_flags & kBevelScaling) != 0; }
    void MarkGeometryDirty() { m_flags |= kGeometryDirty; }
    void ClearGeometryDirty() { m_flags &= ~kGeometryDirty; }
    bool IsGeometryDirty() const { return (m_flags & kGeometryDirty) != 0; }
    // 0 without a bevel, else the bevel depth limited to half the depth (both ends) or the depth.
    float GetEffectiveBevelDepth() const;
    bool IsBevelNone() const { return m_bevelStyle == 0; }
    bool IsStyle2() const { return m_bevelStyle == 2; }
    bool IsBevelBothSides() const { return m_bevelSides == 2; }
    bool IsBevelPlusZOnly() const { return m_bevelSides == 0; }
    // The mesh quality as the triangulation uses it: 0 to 20, a negative value counting as 0.
    int GetEffectiveMeshQuality() const;

    // The process-wide switch of the failure message (initially on) and count of failed cap
    // triangulations (initially 0).
    static void SetShowTriangulationErrors(bool show);
    static bool GetShowTriangulationErrors();
    static int GetTriangulationFailureCount();
    static void ResetTriangulationFailureCount();
    // Whether the last cap triangulation of this object failed (its caps are then missing or partial).
    bool HasCapTriangulationFailed() const { return m_capsFailed; }
    // kBuilt, or why the last mesh build left the mesh empty.
    int GetBuildResult() const { return m_buildResult; }

    // The build steps, in the order a build runs them.
    // Empties the vertex array and the contours, then flattens every path of the list into a contour.
    void FlattenOutline(KTPathList& outline);
    void ClassifyContours();
    void ComputeCornerNormals();
    void SeparateCoincidentPoints();
    // 1 when it ran (also when it failed), 0 when there was nothing to triangulate.
    int TriangulateCaps();
    // True when the triangle's centroid lies outside the filled region (summed winding 0).
    bool RejectCapTriangle(int a, int b, int c) const;
    KTBevelProfile ComputeBevelProfile() const;
    // Whether the flattened contours can fit the mesh's 16-bit indices (every contour vertex makes a
    // mesh vertex on each cap level); when not, the build result says so.
    bool CheckMeshCapacity();
    // Triangulates the caps and writes caps, bevels and walls into emptied mesh arrays; with caps only
    // no bevel or wall is built. An outline too large for the mesh leaves the arrays as they were.
    void BuildMeshFromContours(bool capsOnly);
    void ReserveMesh();
    void BuildCaps(const KTBevelProfile& profile);
    int AddCapVertex(const KTFacePrimitive& piece, int k, const KTBevelProfile& profile, float z);
    void BuildBevels(const KTBevelProfile& profile);
    void GetRingPoints(const KTBevelProfile& profile, const KTPathVertex& vertex, KTBevelRing& ring,
                       bool wantFull, bool wantIntermediate, int side) const;
    void BuildChamferBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ);
    void BuildRoundBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ);
    void BuildCoveBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ);
    int BuildSideWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1);
    int BuildRimWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1);
    int BuildFlatRing(const KTBevelProfile& profile, const CSVector& normal, double z);
    // Flat caps (the +z cap at z = 0) of one contour made of the given vertices; the lathe's caps.
    int BuildFromVertexArray(const KTPathVertexArray& vertices);
    // Empties the vertex array, the contours and the cap pieces.
    void ClearBuildStorage();

    KTPathVertexArray& GetVertexArray() { return m_vertices; }
    const KTFacePrimitiveArray& GetCapPieces() const { return m_capPieces; }
    const std::vector<CExtrusionPath*>& GetContours() const { return m_contourList; }

protected:
    // The mesh arrays the builder writes into.
    virtual CMeshVertexArray& MeshVertices() = 0;
    virtual CSVectorArray& MeshNormals() = 0;
    virtual CMeshTriangleArray& MeshTriangles() = 0;
    // Counts to 0 and fresh lookup tables for the vertex and normal arrays.
    virtual void ResetMeshGeometry();
    virtual void DropMeshLookupTables();
    // The chamfer smooths by smoothing groups.
    virtual void SetSmoothingByGroups() {}
    // Triangle planes after a build.
    virtual void UpdateMeshPlanes() {}

    // The unit normal of the triangle's corners appended to the normal array; its index.
    uint32_t AddFaceNormal(const KTMeshTriangle& t);
    CSVector FaceNormalOf(const KTMeshTriangle& t) const;
    // Appends at the current count unless the mesh is full.
    void AppendTriangle(const KTMeshTriangle& t);
    uint16_t AddMeshVertex(const CVector& position);
    uint32_t AddMeshNormal(const CVector& normal);

    float m_bevelDepth = 0.03f;
    uint32_t m_bevelSides = 2;
    uint32_t m_bevelStyle = 1;
    int32_t m_curveQuality = 3;
    int32_t m_meshQuality = 0;
    KTPathList m_contours{10};
    KTFacePrimitiveArray m_capPieces;
    uint32_t m_flags = 0;
    CVector m_size{1.0, 1.0, 0.2};
    KTPathVertexArray m_vertices;

private:
    // One end of a piece of the rings: a contour vertex on one of its sides, or a point the cap
    // triangulation added on the edge from vertex a (its outgoing side) to vertex b (its incoming side),
    // at the fraction t along it. Such a point is the cap's own vertex; its offsets and normals are the
    // edge ends' blended by t.
    struct RingSample {
        const KTPathVertex* a = nullptr;
        int sideA = 0;
        const KTPathVertex* b = nullptr;
        int sideB = 0;
        const KTPathVertex* point = nullptr;
        double t = 0.0;
    };
    // Walks a contour's pieces in order: piece(from, to, whether an edge from a vertex that is not
    // smooth starts here, where the smoothing groups change).
    template <class Piece> void WalkRings(const CExtrusionPath& contour, Piece piece) const;
    void SampleRing(const KTBevelProfile& profile, const RingSample& s, KTBevelRing& ring, bool wantFull,
                    bool wantIntermediate) const;
    CVector SampleShadingNormal(const RingSample& s) const;
    CVector SampleBlendedNormal(const RingSample& s, int blend) const;

    enum class Band { outline, full, intermediate };
    enum class NormalKind { shading, blend, cap };
    struct BandSpec {
        Band wallRing;
        float wallLevel;
        NormalKind wallNormal;
        Band capRing;
        float capLevel;
        NormalKind capNormal;
    };
    void BuildBand(const KTBevelProfile& profile, const BandSpec& band, bool plusZ);
    void RefreshContourList();
    // The side walls (outward) or a rim's inner walls between two levels.
    int BuildWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1, bool rim);
    // Keeps the points of the triangulation's output that split each contour edge, as vertex indices.
    void MapEdgeSplits(const KTTriangulateIO& out, const std::vector<int>& segmentStart,
                       const std::vector<int>& map);
    // Called when a triangulation failed: message (when switched on), count, object state.
    void ReportTriangulationFailure();

    // The contours' edges in horizontal bands, for the cap triangles' winding tests: an edge is listed in
    // every band from that of its lower end to that of its upper end. Empty outside a triangulation.
    struct WindingBands {
        double y0 = 0.0, scale = 0.0;
        int count = 0;
        std::vector<int> first;     // count + 1 offsets into edges
        std::vector<CVector> edges; // start and end of each listed edge
        int BandOf(double y) const;
        // The winding number of the listed edges around (x, y); count must be above 0.
        int Winding(double x, double y) const;
    };
    // Empty (count 0) for fewer than 64 edges or where most edges would span most bands.
    static WindingBands MakeWindingBands(const std::vector<CExtrusionPath*>& contours);
    void BuildWindingBands();
    WindingBands m_bands;
    // The contours in list order, kept beside the list for the builders' loops.
    std::vector<CExtrusionPath*> m_contourList;
    // The points of the cap triangulation on each contour edge, by the edge's start vertex: those of
    // the edge from vertex v are m_edgeSplits[m_edgeSplitStarts[v]] up to m_edgeSplitStarts[v + 1],
    // in order along it. The walls and bevels pass through them, so that they share the cap's edges.
    std::vector<int> m_edgeSplitStarts;
    std::vector<int> m_edgeSplits;
    bool m_capsFailed = false;
    int m_buildResult = kBuilt;
};
