#pragma once
// KTTraceRunRow: one row of the trace pass kept as runs of cells (owner, region value and the span whose
// depths the cells have) instead of cells, with the scan conversion that resolves a row's spans into runs
// and the cursor the tracer reads them with. The runs give every cell exactly what the span writers give
// it: the nearest span's owner, value and depth, the first span in scan order on equal depths.
//
// Threads: a row is written by one thread at a time (the band that scans it, then the tracer that
// takes it over); nothing in it is shared.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/KTScanState.h"

class KTPolygon;

namespace kttrace {
// Room for n elements, grown by half again at least: rows kept from frame to frame reach the size
// their largest row needs in a few steps instead of one step per new largest row.
template <class T> void ReserveGrown(std::vector<T>& v, size_t n) {
    if (v.capacity() < n)
        v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}
} // namespace kttrace

// The depths of one span's cells: the first cell has its own, the others step from base.
struct KTSpanDepth {
    int32_t first = 0, last = 0; // the span's first and last cells
    uint32_t firstDepth = 0;
    int64_t base = 0; // depth of the second cell
    int64_t whole = 0, fraction = 0;
    // Whether no cell past the first is clamped: there the depth is (base 2^16 + (k - 1) step) >> 16
    // with step = whole 2^16 + fraction, k the cell's place in the span.
    bool linear = false;
    int64_t step = 0;

    // base 2^16 + (k - 1) step at cell x of a linear span (first < x <= its last cell): its depth is
    // this >> 16, below 2^48, so no product overflows.
    int64_t Scaled(int x) const { return base * 65536 + int64_t(x - first - 1) * step; }

    uint32_t At(int x) const {
        const int64_t k = int64_t(x) - first;
        if (k == 0)
            return firstDepth;
        // base + (k - 1) whole + ((k - 1) fraction >> 16), as the span writer's sums step on.
        const uint64_t m = uint64_t(k - 1);
        const int64_t w = int64_t(uint64_t(base) + m * uint64_t(whole));
        const int64_t f = int64_t(m * uint64_t(fraction));
        const int64_t d = int64_t(uint64_t(w) + uint64_t(f >> 16));
        return uint32_t(std::clamp<int64_t>(d, 0, 0xFFFFFFFE));
    }
};

struct KTTraceRun {
    int32_t start = 0; // first cell; the run ends where the next one starts
    int32_t value = 0; // region value, 0 where no span wrote
    KTPolygon* owner = nullptr;
    int32_t depth = -1; // the span whose depths the cells have, -1 for none (0xFFFFFFFF)
};

// A span of one row before resolution: cells first .. last (row cells, border at 0). The scan gives
// its edges' x and depth at the row; KTScanState::SpanDepth works its depths out from them later, on
// the band's worker.
struct KTTraceSpan {
    int32_t first = 0, last = 0;
    KTPolygon* owner = nullptr;
    int32_t value = 0;
    double leftX = 0.0, width = 0.0, leftZ = 0.0, rightZ = 0.0;
    KTSpanDepth depth;
};

class KTTraceRunRow {
public:
    // An empty row of width cells (the border cells included).
    void Reset(int width);
    // Sorts span indices by first cell, then scan order.
    static void Order(const std::vector<KTTraceSpan>& spans, std::vector<int32_t>& order);
    // Resolves the spans (in scan order; order as Order sorts them) into runs; range is the lowest and
    // highest cell they cover.
    void Resolve(const std::vector<KTTraceSpan>& spans, const std::vector<int32_t>& order,
                 const KTRowRange& range);

    uint32_t DepthOf(const KTTraceRun& r, int x) const {
        return r.depth < 0 ? 0xFFFFFFFFu : m_depths[size_t(r.depth)].At(x);
    }
    // The runs, in cell order, ending with two sentinels that start at the width and past it.
    const std::vector<KTTraceRun>& Runs() const { return m_runs; }
    std::vector<KTTraceRun>& Runs() { return m_runs; }
    const KTRowRange& Range() const { return m_range; }
    int Width() const { return m_width; }
    // Every distinct owner of cells lo .. hi, in cell order (a run of one owner adds it once).
    void CollectOwners(int lo, int hi, std::vector<KTPolygon*>& out) const;

private:
    std::vector<KTTraceRun> m_runs;
    std::vector<KTSpanDepth> m_depths;
    KTRowRange m_range{0, -1};
    int m_width = 0;
    // Scratch of Resolve.
    struct Entry {
        int32_t index, first, last, nonLinear;
    };
    std::vector<Entry> m_sorted; // by first cell
    std::vector<Entry> m_active; // the spans covering a cell, by index
    std::vector<int32_t> m_added;

    // The first cell from next on that an active span other than the winner (or the other one) may
    // take; all linear.
    int Hold(int winner, int next) const;
    int HoldAgainst(int winner, int other, int next) const;
};

// Reads a row's runs at cells that mostly ascend.
class KTTraceRunCursor {
public:
    explicit KTTraceRunCursor(const KTTraceRunRow& row)
        : m_runs(row.Runs().data()), m_count(row.Runs().size() - 2) {}

    // The run holding cell x.
    const KTTraceRun& At(int x) {
        if (x < m_runs[m_i].start || x >= m_runs[m_i + 1].start) {
            if (x >= m_runs[m_i + 1].start && x < m_runs[m_i + 2].start) {
                ++m_i;
            } else {
                // The last run starting at or before x.
                const KTTraceRun* b = m_runs;
                const KTTraceRun* e = m_runs + m_count;
                const KTTraceRun* p =
                    std::upper_bound(b, e, x, [](int v, const KTTraceRun& r) { return v < r.start; });
                m_i = size_t(p - b) - 1;
            }
        }
        return m_runs[m_i];
    }
    // The first cell after the run At returned last.
    int End() const { return m_runs[m_i + 1].start; }
    // The first cell after x's run where same(run before it, its run) fails (the width at the end).
    template <class Same> int ChangeAfter(int x, Same&& same) {
        At(x);
        size_t i = m_i + 1;
        while (i < m_count && same(m_runs[i - 1], m_runs[i]))
            ++i;
        return m_runs[i].start;
    }

private:
    const KTTraceRun* m_runs;
    size_t m_count; // the runs before the sentinels
    size_t m_i = 0;
};
