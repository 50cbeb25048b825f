/*
 * Sorts edges and polygons into per-row buckets ahead of a scan that runs row by row. An edge is
 * stored once per vertex pair, in the bucket of its top row, and a polygon in the list of its
 * first row; both tables grow when a row beyond their size turns up. The row scale divides each
 * coordinate on its way to a bucket, so it has to be settled before anything is added.
 * ComputeSlope must run before MoveToRow, which uses the slopes.
 */
#include "render/KTScanEdge.h"

#include <algorithm>
#include <cmath>

#include "movie/KTVectorStyles.h"
#include "render/KTPolygon.h"

// The bias lifts values just under a whole row: 2.999995 lands in row 3, not 2. The negated test
// also sends NaN to row 0, and the upper limit is applied before the cast, which is undefined
// beyond int.
int ScanRowOf(double y) {
    const double v = y + 0.00001;
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : int(v);
}

KTScanEdge& KTScanEdge::operator=(const KTScanEdge& other) {
    if (&other == this)
        return *this;
    m_top = other.m_top;
    m_bottom = other.m_bottom;
    for (int k = 0; k < 3; ++k) {
        m_slope[k] = other.m_slope[k];
        m_current[k] = other.m_current[k];
    }
    m_currentX = other.m_currentX;
    m_currentRow = other.m_currentRow;
    m_flags = other.m_flags;
    m_polygons.CopyFrom(other.m_polygons);
    return *this;
}

// The horizontal flag must be set already, since it alone keeps dy = 0 out of the divisions. From
// (10, 2) to (16, 5) the x slope is 6 / 3 = 2 per row.
void KTScanEdge::ComputeSlope() {
    m_slope[0] = m_slope[1] = m_slope[2] = 0.0;
    if (!m_top || !m_bottom)
        return;
    if (!IsHorizontal()) {
        const double dy = m_bottom->y - m_top->y;
        m_slope[0] = (m_bottom->x - m_top->x) / dy;
        m_slope[1] = 1.0;
        m_slope[2] = (m_bottom->z - m_top->z) / dy;
    }
    m_current[0] = m_top->x;
    m_current[1] = m_top->y;
    m_current[2] = m_top->z;
}

// Works from the top vertex each time instead of adding a slope per row, so rows may be skipped
// and rounding errors don't build up.
void KTScanEdge::MoveToRow(int row) {
    const double d = double(row) - m_top->y;
    m_current[0] = m_top->x + d * m_slope[0];
    m_current[1] = m_top->y + d * m_slope[1];
    m_current[2] = m_top->z + d * m_slope[2];
    m_currentRow = row;
    m_currentX = int32_t(std::clamp(m_current[0], -2147483648.0, 2147483647.0));
}

void KTScanEdge::ClassifyOutline(double tolerance) {
    if (IsOutline())
        return;
    if (m_polygons.GetCount() == 1) {
        m_flags |= kOutline;
        return;
    }
    KTPosition pos = m_polygons.GetHeadPosition();
    if (!pos)
        return;
    // Comparing with the first polygon is enough, because polygons that all match it also match
    // each other.
    const KTPolygon* first = static_cast<KTPolygon*>(m_polygons.GetNext(pos));
    const bool away = (first->m_flags & KTPolygon::kFacingAway) != 0;
    while (pos) {
        const KTPolygon* q = static_cast<KTPolygon*>(m_polygons.GetNext(pos));
        if (((q->m_flags & KTPolygon::kFacingAway) != 0) != away || q->m_material != first->m_material) {
            m_flags |= kOutline;
            return;
        }
    }
    if (m_polygons.IsCreaseEdge(*this, tolerance))
        m_flags |= kOutline;
}

const KTVectorStyles* KTScanEdge::GetWinningStyles(int& polygonIndex) const {
    KTPosition pos = m_polygons.GetHeadPosition();
    if (!pos)
        return nullptr;
    const KTPolygon* first = static_cast<KTPolygon*>(m_polygons.GetNext(pos));
    const KTVectorStyles* styles = first->GetRootStyles();
    polygonIndex = first->m_index;
    if (pos) {
        const KTPolygon* second = static_cast<KTPolygon*>(m_polygons.GetAt(pos));
        const KTVectorStyles* s2 = second->GetRootStyles();
        // A tie in priority stays with the first polygon, but any styles beat none.
        if (s2 && s2 != styles && (!styles || s2->GetPriority() > styles->GetPriority())) {
            styles = s2;
            polygonIndex = second->m_index;
        }
    }
    return styles;
}

KTPosition KTScanEdgeList::FindOrAdd(const KTScanEdge& edge) {
    // Vertices are compared by address, not position, and in order: an edge with top and bottom
    // exchanged counts as a different one.
    for (Node* n = m_head; n; n = n->next) {
        if (n->data.m_top == edge.m_top && n->data.m_bottom == edge.m_bottom)
            return Pos(n);
    }
    return AddTail(edge);
}

namespace {

template <class List>
void ResizeBuckets(std::vector<List*>& buckets, std::vector<std::unique_ptr<List[]>>& blocks, int& count,
                   int& growBy, int n, int newGrowBy, double& rowScale) {
    if (newGrowBy != -1)
        growBy = newGrowBy;
    if (n <= 0) {
        buckets.clear();
        buckets.shrink_to_fit();
        blocks.clear();
        blocks.shrink_to_fit();
        count = 0;
        rowScale = 1.0;
        return;
    }
    // Lists already handed out keep their address, because growth adds a block and only the
    // pointer vector may move. With 10 buckets, growBy 4 and n = 12, capacity becomes 14 and one
    // block of 4 is made.
    if (size_t(n) > buckets.size()) {
        const size_t grown = buckets.size() + size_t(std::max(growBy, 0));
        const size_t capacity = std::max(grown, size_t(n));
        // The new buckets in one block: one allocation instead of one per row.
        const size_t added = capacity - buckets.size();
        blocks.push_back(std::make_unique<List[]>(added));
        buckets.reserve(capacity);
        for (size_t i = 0; i < added; ++i)
            buckets.push_back(&blocks.back()[i]);
    }
    count = n;
}

} // namespace

void KTScanEdgeTable::SetSize(int count, int growBy) {
    ResizeBuckets(m_buckets, m_bucketBlocks, m_count, m_growBy, count, growBy, m_rowScale);
    if (m_count == 0)
        m_indexCount = 0;
}

KTScanEdge* KTScanEdgeTable::FindOrAdd(const KTScanEdge& edge) {
    const int b = edge.m_top ? ScanRowOf(edge.m_top->y / m_rowScale) : 0;
    if (b >= m_count)
        SetSize(b + 1);
    KTScanEdgeList& bucket = *m_buckets[size_t(b)];
    KTScanEdge& stored = bucket.EdgeAt(bucket.FindOrAdd(edge));
    // A fresh copy still has -1, since assignment skips m_index; numbers follow the order of first
    // insertion across all buckets.
    if (stored.m_index < 0)
        stored.m_index = m_indexCount++;
    return &stored;
}

int KTScanEdgeTable::GetCount() const {
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        n += m_buckets[size_t(i)]->GetCount();
    return n;
}

void KTScanEdgeTable::ClassifyOutlines(double tolerance) {
    for (int i = 0; i < m_count; ++i) {
        KTScanEdgeList& bucket = *m_buckets[size_t(i)];
        for (KTPosition pos = bucket.GetHeadPosition(); pos;)
            bucket.GetNext(pos).ClassifyOutline(tolerance);
    }
}

void KTPolygonRowTable::SetSize(int count, int growBy) {
    ResizeBuckets(m_rows, m_rowBlocks, m_count, m_growBy, count, growBy, m_rowScale);
}

void KTPolygonRowTable::Add(KTPolygon* polygon) {
    const int r = ScanRowOf(double(polygon->m_firstRow) / m_rowScale);
    if (r >= m_count)
        SetSize(r + 1);
    m_rows[size_t(r)]->AddTail(polygon);
}
