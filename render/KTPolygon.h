#pragma once
// KTPolygon: one triangle of the vector engine after projection, or a piece of one after a split.
// It knows its vertices as indices into the engine's projected vertices and as pointers to the 3D
// positions and normals, its plane, its colours, its styles and what the later passes write into it.

#include <cstdint>
#include <memory>

#include "foundation/CVector.h"
#include "foundation/KTProjectedVertex.h"
#include "movie/KTColorRGBA.h"
#include "render/KTPolygonIndex.h"
#include "render/KTPolygonList.h"
#include "render/KTScanState.h"

class CVectorArray;
class KTFillStyle;
class KTFillStyleGradient;
class KTPolmo;
class KTPolmoRay;
class KTPolygonRowTable;
class KTScanEdge;
class KTScanEdgeTable;
class KTVectorStyles;
struct KTGradientStop;
struct MaterialRecord;

class KTPolygon {
public:
    static constexpr uint32_t kFacingAway = 0x1;
    static constexpr uint32_t kVisible = 0x2;
    static constexpr uint32_t kPositiveArea = 0x4;
    static constexpr uint32_t kCull = 0x8;
    static constexpr uint32_t kSkip = 0x10;
    static constexpr uint32_t kSmooth = 0x20;
    static constexpr uint32_t kWinding = 0x40;
    static constexpr uint32_t kMoving = 0x80;
    static constexpr uint32_t kTranslucent = 0x100;
    static constexpr uint32_t kRegionFill = 0x1000;

    KTPolygon() { m_scan.m_owner = this; }
    explicit KTPolygon(KTPolmo* engine) : m_engine(engine) { m_scan.m_owner = this; }
    KTPolygon(const KTPolygon&) = delete;
    KTPolygon& operator=(const KTPolygon&) = delete;
    virtual ~KTPolygon() = default;

    // Empties the ring and frees the edge array.
    void Reset();

    // ---- Vertices. Each answers the new ring count - 1 (the point form its vertex index).
    int AddVertex(int32_t index, uint32_t colour) { return AddVertex(index, -1, colour); }
    int AddVertex(int32_t index, int32_t normal, uint32_t colour);
    int AddVertex(const CVector& point, uint32_t colour);
    void SetVertexColours(uint32_t colour);
    // Flag 0x100, and the engine learns it holds translucent polygons.
    void MarkTranslucent();
    // The engine's projected vertex of a ring position (a zero vertex without one).
    const KTProjectedVertex& GetVertex(int position) const;
    int GetVertexCount() const { return m_ring.GetCount(); }

    void SetStyles(int32_t slot) { m_styleSlot = slot; }
    int32_t GetStyleSlot() const { return m_styleSlot; }
    void SetFillIndex(int32_t index) { m_fillIndex = index; }
    int32_t GetFillIndex() const { return m_fillIndex; }
    void SetVisible() { m_flags |= kVisible; }
    void ClearVisible() { m_flags &= ~kVisible; }

    // ---- Set-up
    // Plane, dominant axis, winding and vertex normals from the engine's camera-space positions and
    // normals; false for a ring of other than three (flag 0x10), repeated or unknown vertices.
    bool SetupPlane(const CVectorArray& positions, const CVectorArray& normals);
    // Parent, material, face normal and style slot of the polygon this piece was split from.
    void InitFromParent(KTPolygon* parent);
    bool SetupFromParent(const CVectorArray& normals);
    void ResolveStyles();

    // ---- Geometry
    // Twice the signed projected area (0 below 1e-11); also the shortest projected edge and flag 0x4.
    double ComputeArea();
    void ComputeNormal(CVector& out) const;
    void GetBounds(CVector& extent, CVector& minimum) const;
    // The smooth normal at a point of the plane (not rescaled).
    void InterpolateNormal(const CVector& point, CVector& out) const;

    // Nearest hit of the ray on the root's plane inside the triangle, nearer than the ray's nearest
    // distance and beyond the ray tolerance; the ray then records it.
    bool IntersectRay(KTPolmoRay& ray) const;

    // ---- Scan conversion
    // Finds or adds the polygon's scan edges in the table and records its row range.
    void BuildEdges(KTScanEdgeTable& edges);
    // BuildEdges, the chains of the scan state, and the polygon's entry in its first row.
    void PrepareScan(KTPolygonRowTable& rows, KTScanEdgeTable& edges);
    // False beyond the last row; else the scan state steps to the row (banded only for fill mode 2
    // or 3, handed back in outBanded).
    bool StepToRow(int row, bool banded, bool& outBanded);
    // The level slots of the edge's top and bottom vertex (0 when the ring does not hold them).
    void GetEdgeLevels(const KTScanEdge* edge, uint8_t out[2]) const;

    // ---- Grouping and outlines
    // 0 for the same surface, 1 when the boundary between the two is an outline.
    int Differs(const KTPolygon& other) const;
    // Takes the id (and gives it to the parent) and queues the ungrouped neighbours across
    // non-outline edges; false when grouped already, not grouped by its styles, or without edges.
    bool FloodGroup(int32_t id, KTPolygonList& queue);
    // FloodGroup over everything connected to this polygon; false when it does not start a group.
    bool AssignGroup(int32_t id);

    // ---- Root accessors (through the parents)
    const KTPolygon* GetRoot() const;
    const KTVectorStyles* GetRootStyles() const { return GetRoot()->m_styles; }
    const KTVectorStyles* GetStyles() const { return m_styles; }
    const MaterialRecord* GetMaterialRecord() const;
    void GetHighlightColour(KTColorRGBA& out) const;
    float GetShininess() const;
    bool IsGrouped() const { return (GetRoot()->m_flags & (kRegionFill | kTranslucent)) != 0; }
    bool GetRootMark() const { return (GetRoot()->m_flags & kMoving) != 0; }
    bool HasFill() const;

    // ---- Colours and levels
    void ComputeFlatColour();
    // Each position's level slot gets its squared colour magnitude; min and max over them.
    void GetMagnitudeRange(int32_t& min, int32_t& max);
    int32_t GetFlatMagnitude() const;
    // Levels from ascending squared-magnitude thresholds: per vertex, or one for the flat colour
    // added to the group id.
    void AssignLevels(int count, const int32_t* thresholds, bool perVertex);
    // Adds the colour of the ring at level L (vertices on it, and crossings of edges through it) to
    // red, green, blue, alpha; answers how many were added.
    int AccumulateLevelColour(int level, float accumulator[4]) const;
    bool SameGroup(const KTPolygon& other) const { return m_groupId >= 0 && m_groupId == other.m_groupId; }

    // ---- Fill styles. The caller owns the result (null for no fill).
    KTFillStyle* CreateFillStyle() const;
    KTFillStyle* CreateTriangleGradient() const;
    KTFillStyleGradient* MakeLinearGradient(const KTGradientStop& first, const KTGradientStop& middle,
                                            const KTGradientStop& last) const;

    // ---- Fields
    double m_flatArea = 0.0;
    uint32_t m_flatColour = 0; // 0xRRGGBBAA
    std::unique_ptr<KTScanEdge*[]> m_edges;
    int32_t m_fillIndex = -1;
    uint32_t m_flags = 0;
    int32_t m_groupId = -1;
    int32_t m_styleSlot = -1;                 // before ResolveStyles
    const KTVectorStyles* m_styles = nullptr; // after it
    uint16_t m_firstRow = 0, m_lastRow = 0;
    KTPolmo* m_engine = nullptr;
    int32_t m_index = -1;
    double m_shortestEdge = 1.7976931348623157e308;
    KTScanState m_scan;
    int32_t m_outlineId = 0;
    KTPolygonIndex m_ring;
    double m_planeD = 0.0;
    int16_t m_dominantAxis = 0;
    CVector m_normal;
    int32_t m_material = -1;
    KTPolygon* m_parent = nullptr;
    CVector m_edgeWeight;
    int16_t m_edgeAxis = 0;
    const CVector* m_v[3] = {nullptr, nullptr, nullptr};
    const CVector* m_n[3] = {nullptr, nullptr, nullptr};
};

// The dominant axis of a vector: y wins a tie with x, z a tie with either.
int16_t DominantAxis(const CVector& n);
