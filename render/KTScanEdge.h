#pragma once
// Scan conversion of projected triangles: the scan edge shared by the triangles on both sides of it,
// the per-row buckets of edges (KTScanEdgeTable) and of polygons (KTPolygonRowTable).

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KTListCore.h"
#include "foundation/KTProjectedVertex.h"
#include "render/KTPolygonList.h"

class KTVectorStyles;

class KTScanEdge {
public:
    static constexpr uint16_t kOutline = 0x1;
    static constexpr uint16_t kHorizontal = 0x2;

    KTScanEdge() = default;
    KTScanEdge(const KTScanEdge& other) { *this = other; }
    KTScanEdge& operator=(const KTScanEdge& other);

    // Change of x, y and z per unit of y from top to bottom (all 0 for a horizontal edge); the
    // current point becomes the top vertex.
    void ComputeSlope();
    // Sets the outline bit when the edge borders one polygon only, polygons that disagree on facing
    // or material, or a crease.
    void ClassifyOutline(double tolerance);
    // The root styles of the first polygon, or of the second when those differ and rank strictly
    // higher; null without polygons.
    const KTVectorStyles* GetWinningStyles(int& polygonIndex) const;
    // The current point moved to row y along the edge; the current row and x follow.
    void MoveToRow(int row);
    bool IsOutline() const { return (m_flags & kOutline) != 0; }
    bool IsHorizontal() const { return (m_flags & kHorizontal) != 0; }

    const KTProjectedVertex* m_top = nullptr;
    const KTProjectedVertex* m_bottom = nullptr;
    double m_slope[3] = {0.0, 0.0, 0.0};
    double m_current[3] = {0.0, 0.0, 0.0};
    int32_t m_currentX = -1;
    int32_t m_currentRow = -1;
    uint16_t m_flags = 0;
    // The edge's number in its table (0 .. the table's GetIndexCount() - 1); not copied.
    int32_t m_index = -1;
    KTPolygonList m_polygons{3};
};

// One bucket of scan edges: finds an edge by its two vertex pointers or appends a copy.
class KTScanEdgeList : public ktdetail::KTListCore<KTScanEdge> {
public:
    explicit KTScanEdgeList(int blockSize = 8) : KTListCore(blockSize) {}
    KTScanEdge& EdgeAt(KTPosition pos) { return GetAt(pos); }
    KTPosition FindOrAdd(const KTScanEdge& edge);
};

// One bucket per row of the edges whose top lies in that row.
class KTScanEdgeTable {
public:
    KTScanEdgeTable() = default;
    KTScanEdgeTable(const KTScanEdgeTable&) = delete;
    KTScanEdgeTable& operator=(const KTScanEdgeTable&) = delete;

    // 0 destroys every bucket and resets the row scale; growing keeps the buckets and their edges.
    void SetSize(int count, int growBy = -1);
    int GetSize() const { return m_count; }
    KTScanEdgeList& GetBucket(int i) { return *m_buckets[size_t(i)]; }
    // The table's own copy of the edge, bucketed by its top row.
    KTScanEdge* FindOrAdd(const KTScanEdge& edge);
    int GetCount() const;
    // Edge numbers given so far: every edge of the table has one below this.
    int GetIndexCount() const { return m_indexCount; }
    void ClassifyOutlines(double tolerance);

    double m_rowScale = 1.0;

private:
    std::vector<KTScanEdgeList*> m_buckets; // size = capacity
    // The buckets, made a block at a time.
    std::vector<std::unique_ptr<KTScanEdgeList[]>> m_bucketBlocks;
    int m_count = 0;
    int m_growBy = 0;
    int m_indexCount = 0;
};

// One list per row of the polygons whose first row it is.
class KTPolygonRowTable {
public:
    KTPolygonRowTable() = default;
    KTPolygonRowTable(const KTPolygonRowTable&) = delete;
    KTPolygonRowTable& operator=(const KTPolygonRowTable&) = delete;

    void SetSize(int count, int growBy = -1);
    int GetSize() const { return m_count; }
    KTPolygonList& GetRow(int i) { return *m_rows[size_t(i)]; }
    void Add(KTPolygon* polygon);

    double m_rowScale = 1.0;

private:
    std::vector<KTPolygonList*> m_rows;
    std::vector<std::unique_ptr<KTPolygonList[]>> m_rowBlocks;
    int m_count = 0;
    int m_growBy = 0;
};

// The bucket of a coordinate: its integer part after the 0.00001 bias, limited to 0 .. 65535.
int ScanRowOf(double y);
