#pragma once
// KTScanState: a triangle's left and right edge chains followed down the rows, and the span writers
// that fill one raster row with its owner, region value and depth.

#include <cstdint>

class KTCellStack;
class KTPolygon;
class KTScanEdge;
struct KTTraceSpan;

// Lowest and highest full-row column written since the row was last cleared.
struct KTRowRange {
    int32_t low = 0;
    int32_t high = 0;
};

class KTScanState {
public:
    static constexpr uint16_t kUncovered = 0x1;

    void Clear();
    void AddEdge(KTScanEdge* edge);
    // Swaps the chains unless the left one lies left of the right one.
    void Orient();
    void Step(int row, bool banded);
    bool IsUncovered() const { return (m_flags & kUncovered) != 0; }

    // Rows start at cell 1 of a tracer row: value and dirty rows carry the dirty range at W + 1 and
    // W + 2; the owner row's range is passed separately.
    void WriteSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width, bool banded,
                   KTRowRange* ownerRange);
    void WriteBandedSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width,
                         KTRowRange* ownerRange);
    // What WriteSpan (not banded) would write, as one span of row cells (border at 0), its depths to be
    // worked out by SpanDepth; false where it writes nothing. Widens range as WriteSpan widens the owner
    // range.
    bool SpanOf(int width, KTTraceSpan& out, KTRowRange& range) const;
    // The depths of a span SpanOf gave, as WriteSpan steps them. Reads the span only.
    static void SpanDepth(KTTraceSpan& span);
    void WriteTranslucentSpan(KTCellStack* stacks, int32_t* dirty, const uint32_t* opaqueDepth, int width);

    uint16_t m_flags = 0;
    KTPolygon* m_owner = nullptr;
    KTScanEdge* m_left = nullptr;
    KTScanEdge* m_right = nullptr;
    KTScanEdge* m_nextLeft = nullptr;
    KTScanEdge* m_nextRight = nullptr;
    uint8_t m_leftLevels[2] = {0, 0};
    uint8_t m_rightLevels[2] = {0, 0};
    float m_leftLevel = 0.0f;
    float m_rightLevel = 0.0f;

private:
    void Columns(int width, int& c0, int& c1, double& xl, double& dx) const;
    void WriteColumns(KTPolygon** owner, int32_t* value, uint32_t* depth, int width, KTRowRange* ownerRange,
                      bool levels);
};

// A polygon's edge chains stepped down the rows apart from its scan state and the shared scan edges:
// the chain switches Step makes, with each edge's current row kept in marks of the caller's own (one
// per scan edge, by its index), and the span SpanOf gives, from the edges' positions at the row as
// MoveToRow works them out. Cursors copied at a row step on from there exactly as the scan states do
// when every mark is below that row, so bands of rows can be scanned on any thread. Reads the polygon
// and its edges only.
struct KTScanCursor {
    KTPolygon* owner = nullptr;
    KTScanEdge* left = nullptr;
    KTScanEdge* right = nullptr;
    KTScanEdge* nextLeft = nullptr;
    KTScanEdge* nextRight = nullptr;
    int32_t lastRow = 0;

    // The chains of the polygon's scan state as the scan preparation left them.
    static KTScanCursor Of(KTPolygon& polygon);
    // Step's chain switches at the row (not banded); false where Step leaves the state uncovered for
    // want of an edge.
    bool Step(int row, int32_t* marks);
    // After Step gave true: whether Step clears the uncovered flag, and then SpanOf's span (false where
    // it gives none), widening range as SpanOf does.
    bool Covers(int row) const;
    bool SpanOf(int row, int width, KTTraceSpan& out, KTRowRange& range) const;
};
