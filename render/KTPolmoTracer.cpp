/*
 * Traces the boundaries between cells of a raster that is scanned row by row through a small
 * sliding window, and gathers them in chains of vertices. NextRow rotates the shared owner, depth
 * and run rows and SelectLayer the rows of one layer; in both the newest row is index 2 and
 * tracing compares rows 0 and 1. Sliver filters rewrite row 1 between its neighbours, so they
 * belong before TraceRows. Extract sets the dirty range, a record type describes each boundary in
 * it, and WalkLine extends, joins or closes chains through a table of open ends indexed by column.
 * Chains, points and segments come from free lists, and TransferLayer converts a layer's finished
 * segments and ends its life.
 */
#include "render/KTPolmoTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movie/KTMemoryDIB.h"
#include "movie/KTVectorStyles.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTTraceRuns.h"

namespace {

using kttrace::Equal4;
using kttrace::Null4;

constexpr int kBlock = 128;
constexpr int kPointBlock = 1024;

// Only the pointers move, so the oldest buffer returns as row 2 with its old cells still in it and
// has to be cleared or overwritten.
template <class T> void Rotate(T* rows[3]) {
    T* first = rows[0];
    rows[0] = rows[1];
    rows[1] = rows[2];
    rows[2] = first;
}

// Clears a row of width cells followed by its range words (lowest, highest).
void ClearRow(int32_t* row, int width) {
    // These are references into the row, so resetting them below updates the range stored behind
    // the cells.
    int32_t& lo = row[width];
    int32_t& hi = row[width + 1];
    // Only the recorded range is zeroed, so code that writes a cell must widen the range to cover
    // it or the value survives into the reused row. With width 10 and range 3 to 5, cells 3, 4 and
    // 5 are cleared and the range becomes 9, 0, which reads as empty because high is below low.
    if (hi >= lo)
        std::fill(row + std::max(lo, 0), row + std::min(hi, width - 1) + 1, 0);
    lo = width - 1;
    hi = 0;
}

} // namespace

// FreePools leaves the segment blocks alone, so they are released here.
KTPolmoTracer::~KTPolmoTracer() {
    FreePools();
    m_segmentBlocks.clear();
    m_freeSegments = nullptr;
}

void KTPolmoTracer::SetFitParameters(double curveTolerance, double samplingFactor) {
    const double c = KTPolmo::ClampCurveTolerance(curveTolerance);
    // A positive tolerance is stored inverted: a clamped value of 3 becomes 7, and a larger
    // setting gives a smaller stored one. Zero or less is kept unchanged.
    s_fitTolerance = c > 0 ? 10.0 - c : c;
    s_minimumCount = samplingFactor;
}

// Must run before CreateLayer, which sizes a layer's buffers from m_width. Cells start without an
// owner and at the largest depth, which compares as farthest since smaller depths are nearer.
void KTPolmoTracer::SetSize(int width, int windowRows, int rows) {
    (void)windowRows; // always three
    m_width = width;
    m_rowCount = rows;
    for (int i = 0; i < 3; ++i) {
        m_ownerBuffers[i].assign(size_t(width), nullptr);
        m_depthBuffers[i].assign(size_t(width), 0xFFFFFFFFu);
        m_ownerRows[i] = m_ownerBuffers[i].data();
        m_depthRows[i] = m_depthBuffers[i].data();
        m_ownerRanges[i] = {width - 1, 0};
    }
}

// Must run before CreateLayer, which allocates pen rows from this count. For n = 4 the window
// holds 5 rows and the returned lag is 3; for n = 0 both are 0 and new layers get no pen rows.
int KTPolmoTracer::SetPenRows(int n) {
    // A pen centred on a boundary reaches one row above the rows a window of the pen's own height
    // still holds untraced, so the window keeps one row more.
    m_penRowCount = n > 0 ? n + 1 : 0;
    m_penLag = (m_penRowCount + 1) / 2;
    m_mode = 0;
    return m_penLag;
}

// The caller owns the returned layer until it hands it to TransferLayer, which deletes it.
KTTraceLayer* KTPolmoTracer::CreateLayer(uint32_t type) {
    auto layer = std::make_unique<KTTraceLayer>();
    layer->type = type;
    const size_t w = size_t(m_width);
    // Each row has two words more than its cells, the lowest and highest touched cell, and starts
    // with the empty range w - 1, 0.
    layer->regionBuffer.assign(3 * (w + 2), 0);
    for (int i = 0; i < 3; ++i) {
        layer->regionRows[i] = layer->regionBuffer.data() + size_t(i) * (w + 2);
        layer->regionRows[i][w] = m_width - 1;
        layer->regionRows[i][w + 1] = 0;
    }
    // Vertex x lies between cells x and x + 1, so w cells give w - 1 vertex columns and as many
    // slots for open chains.
    layer->openChains.assign(w - 1, nullptr);
    if (type & KTTraceLayer::kStacked) {
        layer->stackBuffer.assign(3 * w, KTCellStack());
        for (int i = 0; i < 3; ++i)
            layer->stackRows[i] = layer->stackBuffer.data() + size_t(i) * w;
    }
    if (m_penRowCount > 0 && (type & 3)) {
        layer->penBuffer.assign(size_t(m_penRowCount) * (w + 2), 0);
        for (int i = 0; i < m_penRowCount; ++i) {
            // Pen rows have the same layout as region rows but unsigned words; the range words are
            // read back as signed.
            uint32_t* row = layer->penBuffer.data() + size_t(i) * (w + 2);
            row[w] = uint32_t(m_width - 1);
            row[w + 1] = 0;
            layer->penRows.push_back(row);
        }
        // A row boundary lies under cell i + 1 and the border cells have none, hence w - 2
        // records, against w - 1 column boundaries. These sizes are unsigned, so the width must be
        // at least 2.
        layer->penRowRecords.assign(w - 2, KTTraceBoundary());
        layer->penColumnRecords.assign(w - 1, KTTraceBoundary());
        layer->penOpenChains.assign(w - 1, nullptr);
    }
    return layer.release();
}

// Call this once per layer and row, since a second call would rotate the layer's window again and
// put it out of step with the owner rows.
void KTPolmoTracer::SelectLayer(KTTraceLayer* layer) {
    Rotate(layer->regionRows);
    ClearRow(layer->regionRows[2], m_width);
    // The stack rows are rotated but not cleared: the newest one still holds the stacks of the
    // former oldest row until they are replaced.
    if (layer->type & KTTraceLayer::kStacked)
        Rotate(layer->stackRows);
    m_layer = layer;
    if (m_penRowCount > 0 && layer->HasPens()) {
        // While m_penRowIndex is negative the pen window stands still and the centre row moves
        // through it with m_rowIndex. After that the centre stays at the lag and the window slides
        // by one row per call.
        if (m_penRowIndex < 0) {
            m_penCentreRow = m_rowIndex;
        } else {
            m_penCentreRow = m_penLag;
            std::rotate(layer->penRows.begin(), layer->penRows.begin() + 1, layer->penRows.end());
            ClearRow(reinterpret_cast<int32_t*>(layer->penRows.back()), m_width);
        }
    }
}

// Switching resets the three run rows, so no runs from an earlier use can enter the window.
void KTPolmoTracer::SetRunRows(bool runs) {
    m_runs = runs;
    for (KTTraceRunRow* r : m_runRows)
        r->Reset(m_width);
}

void KTPolmoTracer::NextRow() {
    if (m_runs) {
        Rotate(m_runRows);
        m_runRows[2]->Reset(m_width);
    }
    Rotate(m_ownerRows);
    Rotate(m_depthRows);
    // This range belongs to the buffer that has just become row 2, so it tells which cells there
    // are stale.
    KTRowRange first = m_ownerRanges[0];
    m_ownerRanges[0] = m_ownerRanges[1];
    m_ownerRanges[1] = m_ownerRanges[2];
    // With deferred clearing the stale cells stay in row 2. ClearNewestOwnerRows or
    // SwapNewestOwnerRows must deal with them before the next call, which overwrites the
    // remembered range.
    if (m_deferOwnerClear) {
        m_staleOwnerRange = first;
    } else if (first.high >= first.low) {
        const int lo = std::max(first.low, 0), hi = std::min(first.high, m_width - 1);
        std::fill(m_ownerRows[2] + lo, m_ownerRows[2] + hi + 1, nullptr);
        std::fill(m_depthRows[2] + lo, m_depthRows[2] + hi + 1, 0xFFFFFFFFu);
    }
    m_ownerRanges[2] = {m_width - 1, 0};
    ++m_rowIndex;
    ++m_penRowIndex;
}

// Completes a deferred clear but spares cells keepLow to keepHigh. With stale cells 10 to 50 and
// 20 to 30 kept, it clears 10 to 19 and 31 to 50.
void KTPolmoTracer::ClearNewestOwnerRows(int keepLow, int keepHigh) {
    const KTRowRange r = m_staleOwnerRange;
    // An empty range marks the work as done, so a second call for the same row does nothing.
    m_staleOwnerRange = {0, -1};
    if (r.high < r.low)
        return;
    auto clear = [&](int lo, int hi) {
        lo = std::max(lo, 0);
        hi = std::min(hi, m_width - 1);
        if (hi < lo)
            return;
        std::fill(m_ownerRows[2] + lo, m_ownerRows[2] + hi + 1, nullptr);
        std::fill(m_depthRows[2] + lo, m_depthRows[2] + hi + 1, 0xFFFFFFFFu);
    };
    // With an empty keep range the two partial clears below could overlap, so the stale range is
    // cleared once as a whole.
    if (keepHigh < keepLow) {
        clear(r.low, r.high);
        return;
    }
    clear(r.low, std::min(r.high, keepLow - 1));
    clear(std::max(r.low, keepHigh + 1), r.high);
}

// Trades the storage of the newest owner and depth rows for the caller's vectors, which must hold
// m_width cells each. The returned range names the stale cells in the storage the caller receives;
// clearing them becomes the caller's task.
KTRowRange KTPolmoTracer::SwapNewestOwnerRows(std::vector<KTPolygon*>& owners,
                                              std::vector<uint32_t>& depths) {
    // Rotation moves row pointers but not buffers, so the buffer behind row 2 is found by address.
    // The pointer is read again after the swap because the vectors have exchanged their storage.
    for (std::vector<KTPolygon*>& b : m_ownerBuffers) {
        if (b.data() == m_ownerRows[2]) {
            b.swap(owners);
            m_ownerRows[2] = b.data();
            break;
        }
    }
    for (std::vector<uint32_t>& b : m_depthBuffers) {
        if (b.data() == m_depthRows[2]) {
            b.swap(depths);
            m_depthRows[2] = b.data();
            break;
        }
    }
    const KTRowRange stale = m_staleOwnerRange;
    m_staleOwnerRange = {0, -1};
    return stale;
}

// ---------------------------------------------------------------- sliver filters

template <class Cell>
void KTPolmoTracer::FilterRows(Cell** rows, int lo, int hi, KTPolygon*** owners, KTCellStack** stacks) {
    // A run in the middle row is a sliver if it is at most k cells wide and each neighbouring row
    // has its value in at most k cells of the run widened by one cell on both sides. The callers
    // keep lo at 1 or more, because cell s - 1 is read.
    const int k = m_sliverWidth;
    if (k <= 0 || hi <= lo)
        return;
    Cell* P = rows[0];
    Cell* S = rows[1];
    Cell* N = rows[2];
    int s = lo;
    Cell v = S[lo];
    for (int j = lo + 1; j <= hi; ++j) {
        // A run is judged only once the cell that ends it is found. A run still going at hi is
        // therefore left as it is.
        j = kttrace::SkipEqual(S, j, hi + 1, v);
        if (j > hi)
            break;
        if (j - s <= k) {
            int inP = 0, inN = 0;
            for (int c = std::max(s - 1, 0); c <= std::min(j, m_width - 1); ++c) {
                inP += P[c] == v;
                inN += N[c] == v;
            }
            if (inP <= k && inN <= k) {
                // Only the two end cells change, so a run of three or more keeps its inside. For a
                // single cell both writes hit the same place and the right neighbour wins: 5 9 7
                // becomes 5 7 7. Writing in place also means that a sliver directly after this one
                // finds its own value on its left, so only its right end can change.
                S[s] = S[s - 1];
                S[j - 1] = S[j];
                if (owners) { // the region row follows the owner row
                    int32_t* region = m_layer->regionRows[1];
                    region[s] = region[s - 1];
                    region[j - 1] = region[j];
                }
                if (stacks) {
                    stacks[1][s] = stacks[1][s - 1];
                    stacks[1][j - 1] = stacks[1][j];
                }
            }
        }
        s = j;
        v = S[j];
    }
}

void KTPolmoTracer::RemoveSlivers() {
    if (m_rowIndex < 0 || !m_layer)
        return;
    if (m_runs) {
        RemoveRunSlivers();
        return;
    }
    KTRowRange& r = m_ownerRanges[1];
    // The clamp keeps both neighbours of a filtered run inside the row. It goes through a
    // reference, so NextRow later clears by the narrowed range too.
    r.low = std::max(r.low, 1);
    r.high = std::min(r.high, m_width - 2);
    // The owner pointer acts as a flag here: when it is set, FilterRows copies the region values
    // along with the owners.
    FilterRows(m_ownerRows, r.low, r.high, &m_ownerRows[1], nullptr);
}

// FilterRows on the owners of the middle run row: the owner runs of at most the sliver width that the
// rows above and below hardly share take their neighbours' owner and value at both ends (the cells keep
// their depths), one run after the other.
void KTPolmoTracer::RemoveRunSlivers() {
    const int k = m_sliverWidth;
    KTTraceRunRow& S = *m_runRows[1];
    const int lo = std::max(S.Range().low, 1), hi = std::min(S.Range().high, m_width - 2);
    if (k <= 0 || hi <= lo)
        return;
    // The row is read by two cursors because cell s - 1 is looked up while cs already stands at j.
    KTTraceRunCursor cs(S), cp(*m_runRows[0]), cn(*m_runRows[2]), before(S);
    m_sliverEdits.clear();
    // The owner of cell x as the filter has left it so far.
    auto ownerNow = [&](int x, int32_t& value) -> KTPolygon* {
        // The runs stay unedited until the scan is over, so an edit at this cell takes the place
        // of the write FilterRows would have made in place. Checking the last edit is enough,
        // since edits are added from left to right and only cell s - 1 is asked for.
        if (!m_sliverEdits.empty() && m_sliverEdits.back().x == x) {
            value = m_sliverEdits.back().value;
            return m_sliverEdits.back().owner;
        }
        const KTTraceRun& r = before.At(x);
        value = r.value;
        return r.owner;
    };
    int s = lo;
    const KTPolygon* v = cs.At(lo).owner;
    for (int x = cs.End();;) {
        // The first cell from x on whose owner is not v (hi + 1 if none).
        while (x <= hi) {
            const KTTraceRun& r = cs.At(x);
            if (r.owner != v)
                break;
            // Whole runs are stepped over, since neighbouring runs can share an owner and differ
            // only in value or depth.
            x = cs.End();
        }
        if (x > hi)
            break;
        const int j = x;
        if (j - s <= k) {
            int inP = 0, inN = 0;
            for (int c = std::max(s - 1, 0); c <= std::min(j, m_width - 1); ++c) {
                inP += cp.At(c).owner == v;
                inN += cn.At(c).owner == v;
            }
            if (inP <= k && inN <= k) {
                SliverEdit left{s, 0, nullptr};
                left.owner = ownerNow(s - 1, left.value);
                if (!m_sliverEdits.empty() && m_sliverEdits.back().x == s)
                    m_sliverEdits.back() = left;
                else
                    m_sliverEdits.push_back(left);
                const KTTraceRun& r = cs.At(j);
                const SliverEdit right{j - 1, r.value, r.owner};
                // For a one-cell run both edits fall on the same cell and the right one replaces
                // the left, matching the order of writes in FilterRows.
                if (m_sliverEdits.back().x == j - 1)
                    m_sliverEdits.back() = right;
                else
                    m_sliverEdits.push_back(right);
            }
        }
        s = j;
        v = cs.At(j).owner;
        x = j + 1;
    }
    if (m_sliverEdits.empty())
        return;
    // The edited cells become runs of their own, keeping their depths.
    std::vector<KTTraceRun>& runs = S.Runs();
    m_editedRuns.clear();
    size_t e = 0;
    auto add = [&](const KTTraceRun& r) {
        // A run lasts until the next one starts, so leaving out a run equal to its predecessor
        // simply lengthens that one.
        if (!m_editedRuns.empty()) {
            const KTTraceRun& b = m_editedRuns.back();
            if (b.value == r.value && b.owner == r.owner && b.depth == r.depth)
                return;
        }
        m_editedRuns.push_back(r);
    };
    // The last two entries are end markers. They are copied unchanged after the loop, bypassing
    // add so that they cannot be merged away, and they give the last real run its end.
    const size_t count = runs.size() - 2;
    for (size_t i = 0; i < count; ++i) {
        KTTraceRun r = runs[i];
        const int end = runs[i + 1].start;
        // Edits are in ascending order, so one pass splits the runs. A run over cells 10 to 19
        // with edits at 10 and 12 yields the edit at 10, the old run at 11, the edit at 12 and the
        // old run from 13 on.
        while (e < m_sliverEdits.size() && m_sliverEdits[e].x < end) {
            const SliverEdit& edit = m_sliverEdits[e++];
            if (edit.x > r.start)
                add(r);
            add(KTTraceRun{edit.x, edit.value, edit.owner, r.depth});
            r.start = edit.x + 1;
        }
        if (r.start < end)
            add(r);
    }
    m_editedRuns.push_back(runs[count]);
    m_editedRuns.push_back(runs[count + 1]);
    // Swapping leaves the old storage in m_editedRuns for the next row to reuse.
    runs.swap(m_editedRuns);
}

void KTPolmoTracer::FilterValueRows(int32_t** rows, KTRowRange*, KTCellStack** stacks, int32_t* range[2]) {
    const int k = m_sliverWidth;
    // The scan begins k cells before the touched range but never before cell 1, since the filter
    // needs a left neighbour.
    int lo = *range[0] - k;
    if (lo < 1) {
        if (*range[0] == 0)
            *range[0] = 1;
        lo = 1;
    }
    // One cell beyond the range is scanned so that a run ending at the highest touched cell is
    // closed by the cell after it: with high = 20, a run over 19 and 20 is judged at j = 21.
    const int hi = std::min(*range[1] + 1, m_width - 3);
    // The range keeps the last cell of the view (width - 2), so that clearing the row reaches it.
    if (*range[1] > m_width - 2)
        *range[1] = m_width - 2;
    FilterRows(rows, lo, hi, nullptr, stacks);
}

void KTPolmoTracer::RemoveLayerSlivers() {
    if (m_rowIndex < 0 || !m_layer)
        return;
    int32_t* range[2] = {&m_layer->regionRows[1][m_width], &m_layer->regionRows[1][m_width + 1]};
    FilterValueRows(m_layer->regionRows, nullptr, nullptr, range);
}

void KTPolmoTracer::RemoveStackSlivers() {
    if (m_rowIndex < 0 || !m_layer)
        return;
    int32_t* range[2] = {&m_layer->regionRows[1][m_width], &m_layer->regionRows[1][m_width + 1]};
    // Without stack rows a null pointer is passed and only the values are filtered. Otherwise the
    // stacks are copied with the values, so the two stay matched for StackIndices.
    FilterValueRows(m_layer->regionRows, nullptr, m_layer->stackRows[1] ? m_layer->stackRows : nullptr,
                    range);
}

void KTPolmoTracer::RemovePenSlivers() {
    // The filter needs a row on either side of the middle one, hence at least three pen rows.
    if (m_penRowIndex < 0 || !m_layer || !m_layer->HasPens() || m_penRowCount < 3)
        return;
    // The filter only compares and copies cells, so reading the unsigned pen values as signed does
    // not alter the result.
    int32_t* rows[3] = {reinterpret_cast<int32_t*>(m_layer->penRows[0]),
                        reinterpret_cast<int32_t*>(m_layer->penRows[1]),
                        reinterpret_cast<int32_t*>(m_layer->penRows[2])};
    int32_t* range[2] = {&rows[1][m_width], &rows[1][m_width + 1]};
    FilterValueRows(rows, nullptr, nullptr, range);
}

// ---------------------------------------------------------------- boundary extraction

void KTPolmoTracer::StackIndices(KTTraceBoundary& r, const KTCellStack& a, const KTCellStack& b) const {
    // Finds the first level p at which the two stacks name different regions. Each side gets a
    // level in the low bits, and 0x80 marks one of them.
    const int na = a.GetCount(), nb = b.GetCount();
    for (int p = 0;; ++p) {
        if (p < na && p < nb) {
            const KTCellStackEntry &ea = a.GetEntry(p), &eb = b.GetEntry(p);
            if (ea.region == eb.region)
                continue;
            r.aDepth = ea.depth;
            r.bDepth = eb.depth;
            // Both sides have an entry at this level, so the nearer one gets the mark: at p = 1
            // with depths 100 and 200, a gets 0x81 and b gets 0x01. On equal depths b is marked.
            const bool aNearer = ea.depth < eb.depth;
            r.aStack = uint8_t(p | (aNearer ? 0x80 : 0));
            r.bStack = uint8_t(p | (aNearer ? 0 : 0x80));
            return;
        }
        // The stacks list the same regions, so there is no deciding level; the depths already in
        // the record are kept.
        if (p >= na && p >= nb) {
            r.aStack = r.bStack = 0;
            return;
        }
        // One stack is the beginning of the other. The longer side gets its first extra level with
        // the mark, the shorter its last level: with 3 and 2 entries these are 0x82 and 0x01. An
        // empty side gets 0x7F and the farthest depth, so real levels must stay below 0x7F.
        const bool aLonger = na > nb;
        const KTCellStack& longer = aLonger ? a : b;
        const KTCellStack& shorter = aLonger ? b : a;
        const uint8_t li = uint8_t(p | 0x80);
        const uint32_t ld = longer.GetEntry(p).depth;
        uint8_t si = 0x7F;
        uint32_t sd = 0xFFFFFFFFu;
        if (shorter.GetCount() > 0) {
            si = uint8_t(shorter.GetCount() - 1);
            sd = shorter.GetEntry(shorter.GetCount() - 1).depth;
        }
        r.aStack = aLonger ? li : si;
        r.aDepth = aLonger ? ld : sd;
        r.bStack = aLonger ? si : li;
        r.bDepth = aLonger ? sd : ld;
        return;
    }
}

// What the records of both kinds of rows make of the owners on the two sides of a boundary.
struct KTPolmoTracer::SideRecords {
    bool styled, forcedEdges, polarity;
    KTTraceBoundary row, column;

    // Unstyled layers and cells without an owner give 0, so the outline id plays no part there.
    int32_t Style(const KTPolygon* p) const { return styled && p ? p->m_outlineId : 0; }
    // Marks a boundary that is to exist even where the values agree. One of the two roots must
    // have a fill or translucency flag, and the moving flag of both must equal polarity, so a
    // moving and a still polygon never force an edge between them.
    uint8_t Forced(const KTPolygon* a, const KTPolygon* b) const {
        if (!forcedEdges || a == b || !a || !b)
            return 0;
        const uint32_t fa = a->GetRoot()->m_flags, fb = b->GetRoot()->m_flags;
        const uint32_t mark = KTPolygon::kRegionFill | KTPolygon::kTranslucent;
        if (!((fa | fb) & mark))
            return 0;
        const bool ma = (fa & KTPolygon::kMoving) != 0, mb = (fb & KTPolygon::kMoving) != 0;
        if (ma != polarity || mb != polarity)
            return 0;
        return a->Differs(*b) ? 1 : 0;
    }
};

// The boundary records of a region layer's two oldest window rows, made when the walk asks for them;
// cells equal on both sides (same value, same owner) have no boundary.
struct KTPolmoTracer::RegionRecords : SideRecords {
    const int32_t* A;
    const int32_t* B;
    KTPolygon* const* oA;
    KTPolygon* const* oB;
    const uint32_t* dA;
    const uint32_t* dB;

    // The boundary under cell i + 1 of the older row.
    bool RowEqual(int i) const { return A[i + 1] == B[i + 1] && oA[i + 1] == oB[i + 1]; }
    // The first i from i up to end whose row boundary is not equal on both sides (end if none).
    int RowEqualEnd(int i, int end) const {
#if defined(__SSE2__)
        using kttrace::Same4;
        // Blocks of eight and then four are compared only while they fit below end, and the plain
        // loop finds the exact index after a block that differs.
        while (i + 8 <= end) {
            const __m128i m =
                _mm_and_si128(_mm_and_si128(Same4(A + i + 1, B + i + 1), Same4(A + i + 5, B + i + 5)),
                              _mm_and_si128(Same4(oA + i + 1, oB + i + 1), Same4(oA + i + 5, oB + i + 5)));
            if (!kttrace::All(m))
                break;
            i += 8;
        }
        while (i + 4 <= end && Equal4(A + i + 1, B + i + 1) && Equal4(oA + i + 1, oB + i + 1))
            i += 4;
#endif
        while (i < end && RowEqual(i))
            ++i;
        return i;
    }
    // The record is a member that the next Row call overwrites; Column uses another, so the two do
    // not disturb each other. It is rebuilt from scratch so that stack indices of an earlier
    // boundary cannot linger.
    KTTraceBoundary& Row(int i) {
        const int c = i + 1;
        row = KTTraceBoundary();
        row.aValue = A[c];
        row.bValue = B[c];
        row.aStyle = Style(oA[c]);
        row.bStyle = Style(oB[c]);
        row.aDepth = dA[c];
        row.bDepth = dB[c];
        row.forced = Forced(oA[c], oB[c]);
        return row;
    }
    // The boundary between cells j and j + 1 of the newer row.
    bool ColumnEqual(int j) const {
        return B[j] == B[j + 1] && oB[j] == oB[j + 1];
    }
    // The first j from j up to end whose column boundary is not equal on both sides or has an open
    // chain (end if none).
    int ColumnEqualEnd(int j, int end, const KTOpenChains& chains) const {
        // An open chain stops the skip even at an equal boundary, because WalkLine has to visit
        // that column to close the chain.
        KTTraceChain* const* open = chains.data();
#if defined(__SSE2__)
        using kttrace::Same4;
        while (j + 8 <= end) {
            const __m128i m = _mm_and_si128(
                _mm_and_si128(_mm_and_si128(Same4(B + j, B + j + 1), Same4(B + j + 4, B + j + 5)),
                              _mm_and_si128(Same4(oB + j, oB + j + 1), Same4(oB + j + 4, oB + j + 5))),
                _mm_and_si128(kttrace::Null4Mask(open + j), kttrace::Null4Mask(open + j + 4)));
            if (!kttrace::All(m))
                break;
            j += 8;
        }
        while (j + 4 <= end && Equal4(B + j, B + j + 1) && Equal4(oB + j, oB + j + 1) && Null4(open + j))
            j += 4;
#endif
        while (j < end && ColumnEqual(j) && !open[j])
            ++j;
        return j;
    }
    KTTraceBoundary& Column(int j) {
        column = KTTraceBoundary();
        column.aValue = B[j];
        column.bValue = B[j + 1];
        column.aStyle = Style(oB[j]);
        column.bStyle = Style(oB[j + 1]);
        column.aDepth = dB[j];
        column.bDepth = dB[j + 1];
        column.forced = Forced(oB[j], oB[j + 1]);
        return column;
    }
};

// The boundary records of the static layer's two oldest run rows: runs equal on both sides are passed
// at once, and a record reads its cells' runs.
struct KTPolmoTracer::RunRecords : SideRecords {
    const KTTraceRunRow& rowA;
    const KTTraceRunRow& rowB;
    // The column pass has its own cursor on the newer row, separate from the one the row pass has
    // moved to the right.
    KTTraceRunCursor a{rowA}, b{rowB}, columns{rowB};

    RunRecords(const SideRecords& sides, const KTTraceRunRow& older, const KTTraceRunRow& newer)
        : SideRecords(sides), rowA(older), rowB(newer) {}

    // Whether cells of the two runs have no boundary between them: the same owner and value, or
    // what the walk treats alike, the same value and style and no forced edge.
    bool Same(const KTTraceRun& p, const KTTraceRun& q) const {
        if (p.value != q.value)
            return false;
        return p.owner == q.owner || (Style(p.owner) == Style(q.owner) && !Forced(p.owner, q.owner));
    }
    bool RowEqual(int i) {
        const KTTraceRun& ra = a.At(i + 1);
        return Same(ra, b.At(i + 1));
    }
    int RowEqualEnd(int i, int end) {
        // Row boundary i belongs to cell i + 1, so the search runs over cells and shifts back at
        // the end. From i = 4, if the cells agree up to 11 and differ at 12, the result is 11.
        const int stop = end + 1;
        int x = i + 1;
        while (x < stop) {
            const KTTraceRun& ra = a.At(x);
            if (!Same(ra, b.At(x)))
                break;
            x = std::min(a.End(), b.End());
        }
        return std::min(x, stop) - 1;
    }
    KTTraceBoundary& Row(int i) {
        const int c = i + 1;
        const KTTraceRun ra = a.At(c), rb = b.At(c);
        row = KTTraceBoundary();
        row.aValue = ra.value;
        row.bValue = rb.value;
        row.aStyle = Style(ra.owner);
        row.bStyle = Style(rb.owner);
        row.aDepth = rowA.DepthOf(ra, c);
        row.bDepth = rowB.DepthOf(rb, c);
        row.forced = Forced(ra.owner, rb.owner);
        return row;
    }
    bool ColumnEqual(int j) {
        const KTTraceRun left = columns.At(j);
        return Same(left, columns.At(j + 1));
    }
    int ColumnEqualEnd(int j, int end, const KTOpenChains& open) {
        if (j >= end)
            return j;
        // The first column boundary past j's run between runs not alike.
        const int change = columns.ChangeAfter(j, [this](const KTTraceRun& p, const KTTraceRun& q) {
            return Same(p, q);
        }) - 1;
        return open.NextSet(j, std::min(change, end));
    }
    KTTraceBoundary& Column(int j) {
        const KTTraceRun l = columns.At(j), r = columns.At(j + 1);
        column = KTTraceBoundary();
        column.aValue = l.value;
        column.bValue = r.value;
        column.aStyle = Style(l.owner);
        column.bStyle = Style(r.owner);
        column.aDepth = rowB.DepthOf(l, j);
        column.bDepth = rowB.DepthOf(r, j + 1);
        column.forced = Forced(l.owner, r.owner);
        return column;
    }
};

// The records ExtractPens stored.
struct KTPolmoTracer::StoredRecords {
    std::vector<KTTraceBoundary>& rows;
    std::vector<KTTraceBoundary>& columns;

    // Nothing is reported as equal, so WalkLine looks at each stored record in the dirty range and
    // decides by its values.
    bool RowEqual(int) const { return false; }
    int RowEqualEnd(int i, int) const { return i; }
    KTTraceBoundary& Row(int i) { return rows[size_t(i)]; }
    bool ColumnEqual(int) const { return false; }
    int ColumnEqualEnd(int j, int, const KTOpenChains&) const { return j; }
    KTTraceBoundary& Column(int j) { return columns[size_t(j)]; }
};

void KTPolmoTracer::Extract() {
    const int w = m_width;
    const int32_t* A = m_layer->regionRows[0];
    const int32_t* B = m_layer->regionRows[1];
    int32_t aLow = A[w], aHigh = A[w + 1], bLow = B[w], bHigh = B[w + 1];
    // In run mode the ranges come from the run rows, as the walk then reads those instead of the
    // region cells.
    if (m_runs) {
        aLow = m_runRows[0]->Range().low, aHigh = m_runRows[0]->Range().high;
        bLow = m_runRows[1]->Range().low, bHigh = m_runRows[1]->Range().high;
    }
    // The dirty range spans both rows, so chains that came down from the older row are still
    // visited and closed where the newer one is empty. The upper bounds are exclusive: cells 5 to
    // 8 over cells 7 to 12 in a wide row give 4 to 13, which takes in the boundary between cells
    // 12 and 13.
    m_dirtyLow = std::max(std::min(aLow, bLow) - 1, 0);
    m_dirtyHigh = std::min(std::max(aHigh, bHigh) + 1, w - 2);
    m_dirtyColumnHigh = std::min(std::max(aHigh, bHigh) + 1, w - 1);
}

void KTPolmoTracer::ExtractPens() {
    const int w = m_width;
    const uint32_t* A = m_layer->penRows[0];
    const uint32_t* B = m_layer->penRows[1];
    m_dirtyLow = std::min(int32_t(A[w]), int32_t(B[w])) - 1;
    m_dirtyHigh = std::min(std::max(int32_t(A[w + 1]), int32_t(B[w + 1])) + 1, w - 2);
    m_dirtyColumnHigh = std::min(std::max(int32_t(A[w + 1]), int32_t(B[w + 1])) + 1, w - 1);
    m_dirtyLow = std::max(m_dirtyLow, 0);
    for (int i = m_dirtyLow; i < m_dirtyColumnHigh; ++i) {
        // The column range can reach one further than the row range, and there is no row record
        // for that last index.
        if (i < m_dirtyHigh) {
            KTTraceBoundary& r = m_layer->penRowRecords[size_t(i)];
            r = KTTraceBoundary();
            r.aValue = int32_t(A[i + 1]);
            r.bValue = int32_t(B[i + 1]);
        }
        KTTraceBoundary& col = m_layer->penColumnRecords[size_t(i)];
        col = KTTraceBoundary();
        col.aValue = int32_t(B[i]);
        col.bValue = int32_t(B[i + 1]);
    }
}

// ---------------------------------------------------------------- the line walk

void KTPolmoTracer::CloseEnd(KTTraceChain*& c, uint32_t vertex) {
    if (!c)
        return;
    // The other end may still be open and listed in the table, so the chain is finished only once
    // both ends are closed.
    c->MarkEnd(vertex);
    if (c->IsClosed())
        FinishChain(c);
    // The argument is a reference, so the caller's variable is emptied and cannot be used after
    // the chain has gone back to the pool.
    c = nullptr;
}

// Enters chain c at vertex v and settles what happens to a chain q already waiting there: they
// merge, or q is passed on through out, or q's end is closed. Returns the chain that carries on,
// or null if it was finished and must not be touched again.
KTTraceChain* KTPolmoTracer::JoinAtVertex(uint32_t v, int row, KTOpenChains& open, KTTraceChain* c,
                                          KTTraceChain** out) {
    const size_t x = size_t(VertexX(v));
    KTTraceChain* q = open[x];
    if (!q) {
        open.Set(x, c);
        return c;
    }
    // The end columns are read before Merge, which changes the ends, and before the absorbed chain
    // is reset.
    const int cHead = VertexX(c->m_head->vertex), cTail = VertexX(c->m_tail->vertex);
    const int qHead = q->m_head ? VertexX(q->m_head->vertex) : -1;
    const int qTail = q->m_tail ? VertexX(q->m_tail->vertex) : -1;
    KTTraceChain* survivor = nullptr;
    if (c->Merge(q, &survivor)) {
        KTTraceChain* absorbed = survivor == c ? q : c;
        const int aCols[2] = {survivor == c ? qHead : cHead, survivor == c ? qTail : cTail};
        const int sCols[2] = {survivor == c ? cHead : qHead, survivor == c ? cTail : qTail};
        // Entries of the absorbed chain go before it is freed, or the table would point at a chain
        // that NewChain may hand out again.
        for (int col : aCols) {
            if (col >= 0 && open[size_t(col)] == absorbed)
                open.Set(size_t(col), nullptr);
        }
        FreeChain(absorbed);
        for (int col : sCols) {
            if (col >= 0 && open[size_t(col)] == survivor)
                open.Set(size_t(col), nullptr);
        }
        open.Set(x, nullptr);
        // The survivor is listed again at its present open ends, but only those on this line or
        // below; an end above the line can no longer be reached by the walk.
        if (!survivor->m_headClosed && VertexY(survivor->m_head->vertex) >= row)
            open.Set(size_t(VertexX(survivor->m_head->vertex)), survivor);
        if (!survivor->m_tailClosed && VertexY(survivor->m_tail->vertex) >= row)
            open.Set(size_t(VertexX(survivor->m_tail->vertex)), survivor);
        if (survivor->IsClosed()) {
            FinishChain(survivor);
            return nullptr;
        }
        return survivor;
    }
    // The chains could not be merged and the caller can continue q along the row. It gets q, while
    // c takes the slot, so both are candidates for the next boundary.
    if (out && q != c) {
        *out = q;
    } else {
        q->MarkEnd(v);
        if (q->IsClosed()) {
            for (int col : {qHead, qTail}) { // a finished chain leaves no entry behind
                if (col >= 0 && open[size_t(col)] == q)
                    open.Set(size_t(col), nullptr);
            }
            FinishChain(q);
            if (q == c)
                c = nullptr;
        }
    }
    open.Set(x, c);
    return c;
}

// Handles line y in two passes. The first follows the boundaries between the two rows from left to
// right, where open holds the chains that came down to this line. The second runs along the newer
// row and takes the chains still listed down to y + 1 or closes them. The order matters: a chain
// must have had its chance to turn along the row before it is extended down or closed.
template <class Records>
void KTPolmoTracer::WalkLine(Records& records, KTOpenChains& open, int y, bool pens) {
    const bool stacked = !pens && (m_layer->type & KTTraceLayer::kStacked);
    const bool stamp = !pens && m_layer->HasPens();
    auto exists = [&](const KTTraceBoundary& r) {
        return pens ? (r.aValue != r.bValue || r.aStyle != r.bStyle) : r.Exists();
    };
    KTTraceChain* current = nullptr;
    for (int i = m_dirtyLow; i < m_dirtyHigh; ++i) {
        const uint32_t from = PackVertex(i, y), to = PackVertex(i + 1, y);
        if (records.RowEqual(i)) {
            if (current)
                CloseEnd(current, from);
            // The rest of the equal run does nothing.
            i = records.RowEqualEnd(i + 1, m_dirtyHigh) - 1;
            continue;
        }
        KTTraceBoundary& r = records.Row(i);
        if (!exists(r)) {
            CloseEnd(current, from);
            continue;
        }
        if (stacked)
            StackIndices(r, m_layer->stackRows[0][i + 1], m_layer->stackRows[1][i + 1]);
        KTTraceChain* c = open[size_t(i)];
        // A chain from above gets the first chance to turn right, then the chain running along the
        // row; only if both refuse is a new one begun.
        if (c && c->ExtendAcross(r, from, to)) {
            open.Set(size_t(i), nullptr);
            CloseEnd(current, from);
            JoinAtVertex(to, y, open, c, &current);
        } else if (current && current->ExtendAcross(r, from, to)) {
            KTTraceChain* cur = current;
            // Emptied before the join, since JoinAtVertex may store the chain waiting at the next
            // vertex in current.
            current = nullptr;
            JoinAtVertex(to, y, open, cur, &current);
        } else {
            CloseEnd(current, from);
            KTTraceChain* n = NewChain();
            n->m_left = r.A();
            n->m_right = r.B();
            n->m_forced = r.forced;
            // Running right puts the older row's cell, side A, on the left of the chain.
            n->Append({from, r.aDepth, r.bDepth});
            n->Append({to, r.aDepth, r.bDepth});
            n->CountPair(r.Pair(), false);
            KTTraceChain* j = JoinAtVertex(from, y, open, n, nullptr);
            // If the second join closes the chain, the slot filled by the first join must not keep
            // naming it.
            if (j && !JoinAtVertex(to, y, open, j, &current))
                open.Set(size_t(i), nullptr);
            // A new chain also stamps its starting vertex; extensions stamp only the vertex they
            // reach.
            if (stamp)
                StampPens(r, i, -1);
        }
        if (stamp)
            StampPens(r, i + 1, -1);
    }
    CloseEnd(current, PackVertex(m_dirtyHigh, y));

    for (int j = m_dirtyLow; j < m_dirtyColumnHigh; ++j) {
        const uint32_t from = PackVertex(j, y), to = PackVertex(j, y + 1);
        if (records.ColumnEqual(j)) {
            if (KTTraceChain* c = open[size_t(j)]) {
                // The slot is emptied first, because CloseEnd clears only the local pointer and
                // may return the chain to the pool.
                open.Set(size_t(j), nullptr);
                CloseEnd(c, from);
            }
            j = records.ColumnEqualEnd(j + 1, m_dirtyColumnHigh, open) - 1;
            continue;
        }
        KTTraceBoundary& r = records.Column(j);
        if (!exists(r)) {
            KTTraceChain* c = open[size_t(j)];
            open.Set(size_t(j), nullptr);
            CloseEnd(c, from);
            continue;
        }
        if (stacked)
            StackIndices(r, m_layer->stackRows[1][j], m_layer->stackRows[1][j + 1]);
        KTTraceChain* c = open[size_t(j)];
        // An extended chain keeps slot j, as its open end stays in the same column, now at y + 1.
        if (!c || !c->ExtendDown(r, from, to)) {
            KTTraceChain* n = NewChain();
            n->m_left = r.A();
            n->m_right = r.B();
            n->m_forced = r.forced;
            n->Append({from, r.aDepth, r.bDepth});
            // The lower vertex goes in front, so the chain runs upwards with cell j, side A, on
            // its left and grows downwards at its head. Its tail is therefore set as closed at the
            // upper vertex.
            n->Prepend({to, r.aDepth, r.bDepth});
            n->CountPair(r.Pair(), false);
            n->m_tailClosed = 1;
            JoinAtVertex(from, y, open, n, nullptr);
            if (stamp)
                StampPens(r, j, -1);
        }
        // The last argument is 0 for a vertex on line y + 1 and -1 for one on line y.
        if (stamp)
            StampPens(r, j, 0);
    }
}

bool KTPolmoTracer::TraceRows(bool forcedEdges, bool polarity) {
    if (m_rowIndex < 0 || !m_layer)
        return false;
    Extract();
    // Two empty rows give a high bound below the low one; having nothing to trace still counts as
    // success.
    if (m_dirtyHigh < m_dirtyLow)
        return true;
    const SideRecords sides{(m_layer->type & KTTraceLayer::kStyled) != 0, forcedEdges, polarity, {}, {}};
    if (m_runs) {
        RunRecords records(sides, *m_runRows[0], *m_runRows[1]);
        WalkLine(records, m_layer->openChains, m_rowIndex, false);
        return true;
    }
    RegionRecords records{sides,          m_layer->regionRows[0], m_layer->regionRows[1], m_ownerRows[0],
                          m_ownerRows[1], m_depthRows[0],         m_depthRows[1]};
    WalkLine(records, m_layer->openChains, m_rowIndex, false);
    return true;
}

bool KTPolmoTracer::TracePenRows() {
    if (m_penRowIndex < 0 || !m_layer || !m_layer->HasPens() || m_penRowCount < 2)
        return false;
    // The flag has to be cleared after the walk, so a return added in between would leave it set
    // for later calls to TraceRows.
    m_mode |= kTracingPens;
    ExtractPens();
    if (m_dirtyHigh >= m_dirtyLow) {
        StoredRecords records{m_layer->penRowRecords, m_layer->penColumnRecords};
        // Pen chains have their own table and line number, so they never join the region chains of
        // the same layer.
        WalkLine(records, m_layer->penOpenChains, m_penRowIndex, true);
    }
    m_mode &= ~kTracingPens;
    return true;
}

// ---------------------------------------------------------------- pools

KTTraceChain* KTPolmoTracer::NewChain() {
    if (!m_freeChains) {
        auto block = std::make_unique<KTTraceChain[]>(kBlock);
        // Filling from the back makes the free list hand out the block in ascending order. The
        // blocks themselves never move, so pointers to chains stay valid while the vector of
        // blocks grows.
        for (int i = kBlock - 1; i >= 0; --i) {
            block[size_t(i)].m_owner = this;
            block[size_t(i)].m_freeLink = m_freeChains;
            m_freeChains = &block[size_t(i)];
        }
        m_chainBlocks.push_back(std::move(block));
    }
    KTTraceChain* c = m_freeChains;
    m_freeChains = c->m_freeLink;
    c->m_freeLink = nullptr;
    ++m_liveChains;
    return c;
}

void KTPolmoTracer::FreeChain(KTTraceChain* c) {
    // NewChain clears only the link, so a chain must be reset before it enters the free list.
    c->Reset();
    c->m_freeLink = m_freeChains;
    m_freeChains = c;
    --m_liveChains;
}

KTTracePoint* KTPolmoTracer::NewPoint() {
    if (!m_freePoints) {
        auto block = std::make_unique<KTTracePoint[]>(kPointBlock);
        for (int i = kPointBlock - 1; i >= 0; --i) {
            block[size_t(i)].next = m_freePoints;
            m_freePoints = &block[size_t(i)];
        }
        m_pointBlocks.push_back(std::move(block));
    }
    KTTracePoint* p = m_freePoints;
    m_freePoints = p->next;
    // Only the links are reset; the other fields keep what the last user left, so the caller must
    // fill them.
    p->next = p->prev = nullptr;
    ++m_livePoints;
    return p;
}

void KTPolmoTracer::FreePoint(KTTracePoint* p) {
    p->next = m_freePoints;
    m_freePoints = p;
    --m_livePoints;
}

KTTraceSegment* KTPolmoTracer::NewSegment() {
    if (!m_freeSegments) {
        auto block = std::make_unique<KTTraceSegment[]>(kBlock);
        for (int i = kBlock - 1; i >= 0; --i) {
            block[size_t(i)].next = m_freeSegments;
            m_freeSegments = &block[size_t(i)];
        }
        m_segmentBlocks.push_back(std::move(block));
    }
    KTTraceSegment* s = m_freeSegments;
    m_freeSegments = s->next;
    s->next = nullptr;
    // The removal mark and the depths start at zero, while the remaining fields still hold old
    // data until the caller sets them.
    s->removed = 0;
    s->leftDepth = s->rightDepth = 0;
    ++m_liveSegments;
    return s;
}

void KTPolmoTracer::FreeSegment(KTTraceSegment* s) {
    s->next = m_freeSegments;
    m_freeSegments = s;
    --m_liveSegments;
}

void KTPolmoTracer::FreePools() {
    // Open chains' points go with the point blocks.
    m_chainBlocks.clear();
    // Layers that still list open chains now point into released blocks and must not be traced
    // again. Segments are kept, so finished lists can still be converted by TransferLayer.
    m_freeChains = nullptr;
    m_pointBlocks.clear();
    m_freePoints = nullptr;
    m_liveChains = m_livePoints = 0;
    for (int i = 0; i < 3; ++i) {
        m_ownerBuffers[i].clear();
        m_ownerBuffers[i].shrink_to_fit();
        m_depthBuffers[i].clear();
        m_depthBuffers[i].shrink_to_fit();
    }
    // The row pointers would dangle now that the buffers are gone; SetSize must run again before
    // the next row.
    for (int i = 0; i < 3; ++i)
        m_ownerRows[i] = nullptr, m_depthRows[i] = nullptr;
}

void KTPolmoTracer::TransferLayer(KTEdgeSegmentList* boundaries, KTEdgeSegmentList* pens,
                                  KTTraceLayer* layer) {
    // Takes ownership at once, so the layer is deleted on each way out. A null layer is accepted.
    std::unique_ptr<KTTraceLayer> owned(layer);
    if (!layer)
        return;
    // The selected layer is about to be deleted, so it is deselected; the filters and trace calls
    // then return early.
    if (m_layer == layer)
        m_layer = nullptr;
    // A caller may pass null for a list it does not want; those segments are dropped but still go
    // back to the pool below.
    if (boundaries && !layer->boundaries.IsEmpty())
        ConvertList(*boundaries, layer->boundaries, (layer->type & KTTraceLayer::kStyled) != 0);
    if (pens && !layer->pens.IsEmpty())
        ConvertList(*pens, layer->pens, false);
    for (KTTraceSegmentList* list : {&layer->boundaries, &layer->pens}) {
        // GetNext moves the position on before the segment is freed, which matters because
        // FreeSegment overwrites its next link.
        for (KTPosition pos = list->GetHeadPosition(); pos;)
            FreeSegment(list->GetNext(pos));
        list->RemoveAll();
    }
}
