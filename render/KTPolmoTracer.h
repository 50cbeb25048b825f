#pragma once
// KTPolmoTracer: turns the supersampled region rows of the vector engine back into outlines. It keeps
// a rolling window of three rows per layer, removes one-cell slivers, strings the cell boundaries
// between different regions into chains, fits finished chains with lines and quadratic curves, and
// hands the segments to the engine as outline edge records. Outline pens are stamped into delayed
// pen rows that are traced the same way.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/KTCellStack.h"
#include "render/KTScanState.h"
#include "render/KTTraceChain.h"
#include "render/KTTraceRunRow.h"
#include "render/KTTraceSegmentList.h"

class KTEdgeSegmentList;
class KTMemoryDIB;
class KTPolmo;
class KTPolygon;
class KTVectorStyles;

// The chains open at each vertex column of a row, with a bit per column to find them.
class KTOpenChains {
public:
    void assign(size_t n, std::nullptr_t) {
        m_chains.assign(n, nullptr);
        m_bits.assign(n / 64 + 1, 0);
    }
    KTTraceChain* operator[](size_t x) const { return m_chains[x]; }
    void Set(size_t x, KTTraceChain* c) {
        m_chains[x] = c;
        if (c)
            m_bits[x >> 6] |= uint64_t(1) << (x & 63);
        else
            m_bits[x >> 6] &= ~(uint64_t(1) << (x & 63));
    }
    KTTraceChain* const* data() const { return m_chains.data(); }
    size_t size() const { return m_chains.size(); }
    // The first column in from .. end - 1 with an open chain, end if none.
    int NextSet(int from, int end) const {
        if (from >= end)
            return end;
        size_t w = size_t(from) >> 6;
        uint64_t bits = m_bits[w] & (~uint64_t(0) << (from & 63));
        const size_t last = size_t(end - 1) >> 6;
        for (;;) {
            if (bits) {
                const int x = int(w * 64 + size_t(__builtin_ctzll(bits)));
                return x < end ? x : end;
            }
            if (++w > last)
                return end;
            bits = m_bits[w];
        }
    }

private:
    std::vector<KTTraceChain*> m_chains;
    std::vector<uint64_t> m_bits;
};

struct KTTraceLayer {
    static constexpr uint32_t kStyled = 0x1;
    static constexpr uint32_t kStacked = 0x2;

    KTTraceSegmentList boundaries{64};
    KTTraceSegmentList pens{64};
    uint32_t type = 0;
    std::vector<int32_t> regionBuffer;
    int32_t* regionRows[3] = {nullptr, nullptr, nullptr};
    KTOpenChains openChains;
    std::vector<KTCellStack> stackBuffer;
    KTCellStack* stackRows[3] = {nullptr, nullptr, nullptr};
    std::vector<uint32_t> penBuffer;
    std::vector<uint32_t*> penRows;
    std::vector<KTTraceBoundary> penRowRecords;
    std::vector<KTTraceBoundary> penColumnRecords;
    KTOpenChains penOpenChains;

    bool HasPens() const { return !penRows.empty(); }
};

class KTPolmoTracer {
public:
    static constexpr uint32_t kTracingPens = 0x80000000u;

    KTPolmoTracer() = default;
    KTPolmoTracer(const KTPolmoTracer&) = delete;
    KTPolmoTracer& operator=(const KTPolmoTracer&) = delete;
    virtual ~KTPolmoTracer();

    // Width is the cells per row + 2 border cells.
    void SetSize(int width, int windowRows, int rows);
    // Fit tolerance (10 - curve tolerance, the tolerance kept within 0 .. 9.9) and minimum-count factor.
    static void SetFitParameters(double curveTolerance, double samplingFactor);
    static void SetFitTolerance(double t) { s_fitTolerance = t; }
    static void SetMinimumCountFactor(double m) { s_minimumCount = m; }
    static double GetFitTolerance() { return s_fitTolerance; }
    // Pen rows for pens of up to n cells (n + 1 rows, none for 0) and their lag; the number of flush
    // rounds.
    int SetPenRows(int n);
    void SetSliverWidth(int samplingFactor) { m_sliverWidth = (samplingFactor + 2) / 4; }
    KTTraceLayer* CreateLayer(uint32_t type);
    void SelectLayer(KTTraceLayer* layer);
    void RemoveSlivers();
    void RemoveLayerSlivers();
    void RemoveStackSlivers();
    void RemovePenSlivers();
    bool TraceRows(bool forcedEdges, bool polarity);
    bool TracePenRows();
    void NextRow();
    // With m_deferOwnerClear NextRow leaves the owner and depth cells of the row it recycles as newest
    // for this to clear, except those in keepLow .. keepHigh that the caller overwrites next.
    void ClearNewestOwnerRows(int keepLow, int keepHigh);
    // Takes owners and depths (rows of the window's width) as the newest owner and depth rows and hands
    // back the rows they replace, with the range of cells in them still to clear (empty for none).
    KTRowRange SwapNewestOwnerRows(std::vector<KTPolygon*>& owners, std::vector<uint32_t>& depths);
    // With runs the window keeps the static layer's owners, values and depths as run rows
    // (KTTraceRunRow) instead of cells: RemoveSlivers and TraceRows read those, and the scan gives them.
    void SetRunRows(bool runs);
    bool HasRunRows() const { return m_runs; }
    // Takes row as the newest run row and hands back the one it replaces.
    void SwapNewestRunRow(KTTraceRunRow& row) { std::swap(*m_runRows[2], row); }
    void FreePools();
    // Converts the layer's lists (either destination may be null) and destroys the layer.
    void TransferLayer(KTEdgeSegmentList* boundaries, KTEdgeSegmentList* pens, KTTraceLayer* layer);

    // ---- The newest window rows, which the scan converter (or a test) fills; cell 0 is the border.
    int32_t* NewestRegionRow() const { return m_layer->regionRows[2]; }
    KTPolygon** NewestOwnerRow() { return m_ownerRows[2]; }
    KTRowRange& NewestOwnerRange() { return m_ownerRanges[2]; }
    uint32_t* NewestDepthRow() { return m_depthRows[2]; }
    KTCellStack* NewestStackRow() const { return m_layer->stackRows[2]; }
    uint32_t* PenRow(int i) const { return m_layer->penRows[size_t(i)]; }
    int GetWidth() const { return m_width; }
    int GetRowIndex() const { return m_rowIndex; }

    // ---- Chains and fitting
    KTTraceChain* NewChain();
    void FreeChain(KTTraceChain* c);
    KTTracePoint* NewPoint();
    void FreePoint(KTTracePoint* p);
    KTTraceChain* JoinAtVertex(uint32_t v, int row, KTOpenChains& open, KTTraceChain* c, KTTraceChain** out);
    void FinishChain(KTTraceChain* c);
    void FitChain(KTTraceChain* c);
    void FitStraight(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q);
    void FitRange(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q);
    static bool IsStraight(KTTracePoint* p, KTTracePoint* q, KTTracePoint*& split);
    static bool CurveControl(const KTTracePoint* a, const KTTracePoint* b, const KTTracePoint* m,
                             double control[2]);
    static bool CurveFits(const KTTracePoint* p, const KTTracePoint* q, const double control[2]);
    static void AverageDepths(const KTTracePoint* p, const KTTracePoint* q, uint32_t& left, uint32_t& right);
    void AddSegment(const KTTraceSegment& image);

    // ---- Clean-up and conversion
    void ConvertList(KTEdgeSegmentList& destination, KTTraceSegmentList& list, bool styled);
    void CleanUpSegments(KTTraceSegmentList& list, bool styled);
    void MergeDuplicates(KTTraceSegmentList& list, uint32_t vertex);
    bool CanCollapse(const KTTraceSegment* s, const KTTraceSegmentList& startList,
                     const KTTraceSegmentList& endList) const;
    void MakeEdgeSegment(KTEdgeSegmentList& destination, const KTTraceSegment* s, bool styled);
    KTTraceSegment* NewSegment();
    void FreeSegment(KTTraceSegment* s);

    // ---- Pens
    void StampPens(const KTTraceBoundary& r, int x, int offset);
    void StampPen(const KTMemoryDIB* bitmap, int x, int offset);
    // The styles whose pen a boundary of the stacked layer draws, null for none.
    const KTVectorStyles* StackedPenStyles(const KTTraceBoundary& r) const;

    static uint32_t Angle(double dx, double dy);

    KTPolmo* m_engine = nullptr;
    int32_t m_sliverWidth = 0;
    int32_t m_rowIndex = -1;
    int32_t m_penRowIndex = -1;
    int32_t m_penRowCount = 0;
    int32_t m_penLag = 0;
    int32_t m_penCentreRow = 0;
    uint32_t m_mode = 0;
    bool m_deferOwnerClear = false;
    int32_t m_liveChains = 0, m_livePoints = 0, m_liveSegments = 0;

private:
    static inline double s_fitTolerance = 7.5;
    static inline double s_minimumCount = 1.0;

    template <class Cell>
    void FilterRows(Cell** rows, int lo, int hi, KTPolygon*** owners, KTCellStack** stacks);
    void FilterValueRows(int32_t** rows, KTRowRange* ranges, KTCellStack** stacks, int32_t* rangeWords[2]);
    struct SideRecords;
    struct RegionRecords;
    struct RunRecords;
    struct StoredRecords;
    void RemoveRunSlivers();
    // The dirty range of the layer's two oldest rows; their boundary records are made as the walk
    // reaches them.
    void Extract();
    void ExtractPens();
    template <class Records> void WalkLine(Records& records, KTOpenChains& open, int y, bool pens);
    void CloseEnd(KTTraceChain*& c, uint32_t vertex);
    void StackIndices(KTTraceBoundary& r, const KTCellStack& a, const KTCellStack& b) const;
    void LineSegment(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q);
    void CurveSegment(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q, const double control[2]);
    const KTVectorStyles* SideStyles(int32_t value, int32_t style) const;

    KTTraceLayer* m_layer = nullptr;
    std::vector<uint32_t> m_depthBuffers[3];
    uint32_t* m_depthRows[3] = {nullptr, nullptr, nullptr};
    std::vector<KTPolygon*> m_ownerBuffers[3];
    KTPolygon** m_ownerRows[3] = {nullptr, nullptr, nullptr};
    KTRowRange m_ownerRanges[3];
    KTRowRange m_staleOwnerRange{0, -1}; // newest owner and depth cells not cleared yet
    bool m_runs = false;
    KTTraceRunRow m_runBuffers[3];
    KTTraceRunRow* m_runRows[3] = {&m_runBuffers[0], &m_runBuffers[1], &m_runBuffers[2]};
    struct SliverEdit {
        int32_t x;
        int32_t value;
        KTPolygon* owner;
    };
    std::vector<SliverEdit> m_sliverEdits;
    std::vector<KTTraceRun> m_editedRuns;
    int32_t m_width = 0;
    int32_t m_rowCount = 0;
    int32_t m_dirtyLow = 0, m_dirtyHigh = 0;
    // The column boundaries reach one further: the one between the last cell and the border cell.
    int32_t m_dirtyColumnHigh = 0;

    KTTraceChain* m_freeChains = nullptr;
    std::vector<std::unique_ptr<KTTraceChain[]>> m_chainBlocks;
    KTTracePoint* m_freePoints = nullptr;
    std::vector<std::unique_ptr<KTTracePoint[]>> m_pointBlocks;
    KTTraceSegment* m_freeSegments = nullptr;
    std::vector<std::unique_ptr<KTTraceSegment[]>> m_segmentBlocks;
};
