/*
 * Works out rows of visible polygons and effect values ahead of a caller that reads them in order,
 * in bands of rows on pooled threads. A band is first scanned, one band at a time because active
 * polygons or cursors carry over from row to row, then completed with owners, runs and effect
 * values, several bands at once. Row waits for the band it needs and gives back the one before,
 * which makes room for another scan. Without workers Row does both stages itself. Band states
 * change under one mutex. Finish stops the workers and marks the polygons seen.
 */
#include "render/KTTraceBands.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTPolygonTree.h"
#include "render/KTScanEdge.h"
#include "render/KTTraceRuns.h"

namespace {

constexpr int kMaxThreads = 64;

// A zero vector comes back unchanged instead of being divided by its length, so no NaN reaches the
// dot products that follow.
CVector Normalized(const CVector& v) {
    const double l = v.Length();
    return l > 0 ? v * (1.0 / l) : v;
}

// Every distinct owner of the row's range, in column order.
void CollectOwners(const KTPolygon* const* owners, const KTRowRange& range, int columns,
                   std::vector<KTPolygon*>& out) {
    // The last owner is remembered across cells without one, so A A - A B A gives A, B, A. Only
    // repeats with no other polygon between them are dropped here; DropRepeats removes the rest
    // for the whole band.
    const KTPolygon* last = nullptr;
    const int end = std::min(range.high, columns + 1) + 1;
    // A run of one owner (or of none) adds at most its first cell.
    for (int c = std::max(range.low, 0); c < end;) {
        const KTPolygon* p = owners[c];
        if (p && p != last) {
            out.push_back(const_cast<KTPolygon*>(p));
            last = p;
        }
        c = kttrace::SkipEqual(owners, c + 1, end, p);
    }
}

// One effect row: exact values on every step-th column, refined where neighbours differ.
template <class Exact>
void EffectRow(int32_t* out, const KTRowRange& range, int columns, int step, Exact&& exact) {
    // out holds columns + 2 cells, with sample column c in cell c + 1, followed by two words for
    // the lowest and highest cell written. ClearRow zeroes only that span, so a value stored
    // outside it would survive into the next row that uses this memory.
    const int lo = std::max(range.low, 1), hi = std::min(range.high, columns);
    if (hi < lo)
        return;
    int32_t* words = out + columns + 2;
    words[0] = std::min(words[0], lo);
    words[1] = std::max(words[1], hi);
    // The exact cells are 1, 1 + step, 1 + 2 * step and so on, wherever the range starts. With
    // step 4 and lo 7 the first is 7 - 6 % 4 = 5: it is evaluated as the left neighbour but not
    // stored, being below lo.
    const int first = lo - (lo - 1) % step; // cells are sample column + 1
    int32_t prev = int32_t(exact(first));
    if (first >= lo)
        out[first] = prev;
    for (int a = first; a < hi; a += step) {
        // b may lie past hi and even past the last column, so exact has to accept such cells; the
        // callers answer 0 for them.
        const int b = a + step;
        const int32_t next = int32_t(exact(b));
        if (b <= hi && b >= lo)
            out[b] = next;
        int32_t running = prev;
        // Equal ends fill the gap with no further evaluation. Otherwise cells are evaluated from
        // the left until one equals the right end: with step 4, ends 3 and 7 and inner cells 3, 7,
        // the third inner cell takes 7 without being evaluated.
        bool settled = prev == next;
        for (int c = a + 1; c < b && c <= hi; ++c) {
            if (!settled) {
                // A sample without owner is 0, which also restarts the running value.
                const int32_t v = int32_t(exact(c));
                running = v;
                if (v == next)
                    settled = true;
            }
            if (c >= lo)
                out[c] = running;
        }
        prev = next;
    }
}

// Rows between the exact ones reuse the row above where it agrees.
template <class Exact>
void ReuseRow(int32_t* out, const KTRowRange& range, int columns, const std::vector<uint32_t>& above,
              Exact&& exact) {
    const int lo = std::max(range.low, 1), hi = std::min(range.high, columns);
    if (hi < lo)
        return;
    int32_t* words = out + columns + 2;
    words[0] = std::min(words[0], lo);
    words[1] = std::max(words[1], hi);
    // Cells are taken over from the row above while its value stays the same; only where that
    // value changes is the exact one asked for. The first cell's value is therefore taken over
    // unevaluated.
    uint32_t running = above[size_t(lo)];
    int lastChange = lo - 1;
    for (int c = lo; c <= hi; ++c) {
        if (above[size_t(c)] == running) {
            out[c] = int32_t(running);
            continue;
        }
        const uint32_t v = exact(c);
        out[c] = int32_t(v);
        // The boundary may have moved left since the row above, so cells are re-evaluated
        // backwards until one has the old value again. With 5 5 5 9 9 above and a boundary now one
        // cell earlier, cell 4 gives 9, cell 3 gives 9 and cell 2 gives 5, which ends the walk.
        // lastChange keeps it off cells already evaluated. A boundary that moved right is followed
        // by the forward loop, since running then still differs from the row above.
        for (int k = c - 1; k > lastChange; --k) {
            const uint32_t w = exact(k);
            out[k] = int32_t(w);
            if (w == running)
                break;
        }
        running = v;
        lastChange = c;
    }
}

} // namespace

// Runs not yet begun are dropped, but a job in progress is joined, so it has to be able to end by
// itself.
KTTraceWorkerPool::~KTTraceWorkerPool() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending = 0;
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

// Threads are only ever added, up to n, and sleep between jobs, so a pool that is kept saves
// creating them again. The return value is the number of runs handed out, which is below n when
// the system refuses threads and may be 0.
int KTTraceWorkerPool::Start(int n, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_job = std::move(job);
    }
    try {
        while (int(m_threads.size()) < n)
            m_threads.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
        // Run on the threads there are.
    }
    int started = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        started = std::min(n, int(m_threads.size()));
        m_pending = started;
    }
    m_wake.notify_all();
    return started;
}

// Clearing m_pending cancels runs no thread has picked up; a thread that wakes late finds nothing
// and sleeps again. The caller must first tell the running jobs to end, or this blocks. Once it
// returns, nothing the job refers to is in use by the pool.
void KTTraceWorkerPool::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_pending = 0;
    m_done.wait(hold, [&] { return m_running == 0; });
}

void KTTraceWorkerPool::Loop() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [&] { return m_quit || m_pending > 0; });
        if (m_quit)
            return;
        --m_pending;
        ++m_running;
        // The job is copied under the lock so that a later Start can replace m_job without
        // touching a function that is executing.
        const std::function<void()> job = m_job;
        hold.unlock();
        job();
        hold.lock();
        if (--m_running == 0)
            m_done.notify_all();
    }
}

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1. A
// request of 200 becomes 64.
int KTTraceBands::ResolveThreads(int n) {
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, kMaxThreads);
}

KTTraceBands::KTTraceBands(KTPolmo& engine, const KTTraceBandSetup& setup, KTTraceBandStore* store)
    : m_engine(engine), m_setup(setup), m_store(store) {
    // Buffers come from the store by swapping, so their allocations are used again; the destructor
    // swaps them back. Their contents belong to an earlier pass, hence the resets below.
    if (m_store) {
        m_rows.swap(m_store->m_rows);
        m_bands.swap(m_store->m_bands);
        m_chain.swap(m_store->m_chain);
        m_chainMarks.swap(m_store->m_chainMarks);
        m_visible.swap(m_store->m_visible);
        m_chain.clear();
        m_visible.clear();
    }
    // One extra cell on each side of the samples.
    m_width = setup.columns + 2;
    // The band height is 8 rounded up to a multiple of step: step 1 gives 8 rows, step 3 gives 3 *
    // (10 / 3) = 9, step 16 gives 16.
    const int step = std::max(setup.step, 1);
    m_setup.step = step;
    // Bands start on rows the effect values take exactly, so no band needs the rows above its first.
    m_bandRows = step * ((8 + step - 1) / step);
    // Run rows are small and quick to scan: longer bands, fewer hand-overs.
    if (setup.runs)
        m_bandRows = std::max(s_runBandRows, 1);
    m_bandCount = setup.rows > 0 ? (setup.rows + m_bandRows - 1) / m_bandRows : 0;
    // The caller counts as one of the threads, so 4 threads mean 3 workers. Up to 5 bands are then
    // held at once: one for each worker, the one the caller is reading, which stays occupied until
    // it moves on, and one more. One thread means no workers and a single band.
    const int threads = ResolveThreads(setup.threads);
    const int workers = std::min(threads - 1, m_bandCount);
    m_inFlight = workers > 0 ? std::min(m_bandCount, workers + 2) : 1;
    m_inFlight = std::max(m_inFlight, 1);
    m_rows.resize(size_t(m_inFlight) * size_t(m_bandRows));
    const size_t w = size_t(m_width);
    if (m_setup.runs)
        m_setup.moving = false;
    for (KTTraceRow& row : m_rows) {
        row.runs.Reset(m_width);
        for (int k = 0; k < 2; ++k) {
            if (k < (setup.moving ? 2 : 1) && !m_setup.runs) {
                row.owners[k].assign(w, nullptr);
                row.depths[k].assign(w, 0xFFFFFFFFu);
                // An empty range is stored as {last cell, 0}, so that plain min and max widen it
                // correctly from the first write. With 8 cells it is {7, 0}, and writing cells 3
                // to 5 makes it {3, 5}. Regions and effect rows keep the same pair in the two
                // words behind their cells.
                row.ranges[k] = {m_width - 1, 0};
                row.regions[k].assign(w + 2, KTTraceRow::kUnwritten);
                row.regions[k][w] = m_width - 1;
                row.regions[k][w + 1] = 0;
            } else {
                // Rows kept from a pass of another kind: what this one does not use stays empty.
                row.owners[k].clear();
                row.depths[k].clear();
                row.regions[k].clear();
                row.ranges[k] = KTRowRange();
            }
            row.scanned[k] = false;
        }
        for (int k = 0; k < 3; ++k) {
            if (!setup.effects[k]) {
                row.effects[k].clear();
                continue;
            }
            row.effects[k].assign(w + 2, 0);
            row.effects[k][w] = m_width - 1;
            row.effects[k][w + 1] = 0;
        }
        row.spans.clear();
        row.spanOrder.clear();
        row.spanRange = KTRowRange();
    }
    m_bands.resize(size_t(m_inFlight));
    // Slots taken from the store may carry band numbers of an earlier pass. listed is set to -1,
    // which is no band's number, so that DropRepeats does not mistake an old entry for one of this
    // pass.
    for (Band& b : m_bands) {
        b.index = -1;
        b.state = State::Free;
        b.error = nullptr;
        b.visible.clear();
        b.cursors.clear();
        b.marks.clear();
        b.listed.assign(size_t(m_engine.GetPolygonCount()), -1);
    }
    // Run rows on workers: scanned from cursors, in parallel from copies of the chain (on one thread the
    // polygons' scan states are stepped, as quick there and with no marks to look up).
    m_cursors = m_setup.runs && workers > 0;
    // The chain and each band have marks of their own, because workers step copies of the chain
    // while the scan steps the original.
    if (m_cursors) {
        const size_t edges = size_t(m_engine.m_staticEdges.GetIndexCount());
        m_chainMarks.assign(edges, -1);
        for (Band& b : m_bands)
            b.marks.assign(edges, -1);
    }
    // This comes last because the workers may enter Work before Start returns, so everything they
    // read has to be set up by now. A pool from the store keeps its threads for later passes; an
    // own pool ends with this object.
    if (workers > 0) {
        if (m_store) {
            m_pool = &m_store->m_pool;
        } else {
            m_ownPool = std::make_unique<KTTraceWorkerPool>();
            m_pool = m_ownPool.get();
        }
        // Threads the system refuses are done without: the rest (or the caller alone) work the bands.
        m_workerCount = m_pool->Start(workers, [this] { Work(); });
    }
}

// The workers are stopped before the buffers go back to the store, as they could still be writing
// to them. Polygons are not marked visible here; that takes a call to Finish.
KTTraceBands::~KTTraceBands() {
    Stop();
    if (m_store) {
        m_store->m_rows.swap(m_rows);
        m_store->m_bands.swap(m_bands);
        m_store->m_chain.swap(m_chain);
        m_store->m_chainMarks.swap(m_chainMarks);
        m_store->m_visible.swap(m_visible);
    }
}

// Compacts the list in place, keeping the first mention of each polygon. In band 3 the list A, B,
// A sets A's and B's entries to 3, and the second A then finds 3 and is skipped. Entries need no
// clearing between bands because the band number changes. A polygon seen in several bands is still
// listed once in each.
void KTTraceBands::DropRepeats(Band& band) const {
    size_t k = 0;
    for (KTPolygon* p : band.visible) {
        int32_t& last = band.listed[size_t(p->m_index)];
        if (last == band.index)
            continue;
        last = band.index;
        band.visible[k++] = p;
    }
    band.visible.resize(k);
}

// A worker notices m_stop only between pieces of work, so this may wait for a scan or an effects
// pass to end. The flag is set under the lock so that a worker about to sleep cannot miss it.
// Calling it again does no harm.
void KTTraceBands::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_ready.notify_all();
    if (m_pool)
        m_pool->Wait();
    m_workerCount = 0;
}

// SetVisible is called from here only, after the workers have ended, so no polygon is marked while
// another thread reads it. The slots' lists are added because the last bands were never given back
// through Row. A second call does nothing more.
void KTTraceBands::Finish() {
    Stop();
    if (m_finished)
        return;
    m_finished = true;
    for (Band& b : m_bands) {
        m_visible.insert(m_visible.end(), b.visible.begin(), b.visible.end());
        b.visible.clear();
    }
    for (KTPolygon* p : m_visible)
        p->SetVisible();
    m_visible.clear();
}

// Resets only the cells that the row's ranges say were written, which is much cheaper than whole
// rows when little is covered. It depends on each writer widening its range. Layers this pass does
// not use are empty and skipped.
void KTTraceBands::ClearRow(KTTraceRow& row) const {
    const size_t w = size_t(m_width);
    for (int k = 0; k < 2; ++k) {
        if (row.owners[k].empty())
            continue;
        const KTRowRange r = row.ranges[k];
        if (r.high >= r.low) {
            const int lo = std::max(r.low, 0), hi = std::min(r.high, m_width - 1);
            std::fill(row.owners[k].begin() + lo, row.owners[k].begin() + hi + 1, nullptr);
            std::fill(row.depths[k].begin() + lo, row.depths[k].begin() + hi + 1, 0xFFFFFFFFu);
        }
        row.ranges[k] = {m_width - 1, 0};
        int32_t* region = row.regions[k].data();
        if (region[w + 1] >= region[w])
            kttrace::Fill(region, std::max(region[w], 0), std::min(region[w + 1], m_width - 1),
                          KTTraceRow::kUnwritten);
        region[w] = m_width - 1;
        region[w + 1] = 0;
    }
    for (int k = 0; k < 3; ++k) {
        if (row.effects[k].empty())
            continue;
        int32_t* e = row.effects[k].data();
        if (e[w + 1] >= e[w])
            std::fill(e + std::max(e[w], 0), e + std::min(e[w + 1], m_width - 1) + 1, 0);
        e[w] = m_width - 1;
        e[w + 1] = 0;
    }
}

// Has to be called for the bands in ascending order and never by two threads at once: m_chain and
// the active lists enter with the state left by the previous band's last row.
void KTTraceBands::ScanBand(Band& band) {
    const int columns = m_setup.columns;
    const int first = band.index * m_bandRows, last = std::min(first + m_bandRows, m_setup.rows);
    if (m_cursors) {
        // The chains at the band's first row go with the band; stepped here only as far as its last.
        band.cursors = m_chain;
        for (int i = first; i < last; ++i) {
            m_engine.m_staticRows.GetRow(i).AddCursors(m_chain);
            KTPolygonList::StepCursorRow(m_chain, m_chainMarks.data(), i);
        }
        return;
    }
    // Each row's new polygons join the active list before the row is scanned, and the list then
    // carries on to the next row.
    for (int i = first; i < last; ++i) {
        KTTraceRow& row = RowOf(i);
        ClearRow(row);
        m_activeStatic.AddTail(m_engine.m_staticRows.GetRow(i));
        if (m_setup.runs) {
            KTRowRange range{m_width - 1, 0};
            row.scanned[0] = m_activeStatic.ScanRowSpans(i, columns, row.spans, range);
            row.spanRange = range;
            // Put in order, given their depths and resolved into runs with the band's other work.
            continue;
        }
        row.scanned[0] =
            m_activeStatic.ScanRow(i, row.owners[0].data() + 1, row.regions[0].data() + 1,
                                   row.depths[0].data() + 1, columns, m_setup.banded, &row.ranges[0]);
        if (!m_setup.moving)
            continue;
        // The moving polygons are scanned over what the static ones left.
        const KTRowRange r = row.ranges[0];
        // Only the static range is copied, since ClearRow has left the rest of layer 1 empty.
        // Layer 0 keeps the static result and layer 1 ends up with the final one.
        if (r.high >= r.low) {
            const int lo = std::max(r.low, 0), hi = std::min(r.high, m_width - 1);
            std::copy(row.owners[0].begin() + lo, row.owners[0].begin() + hi + 1, row.owners[1].begin() + lo);
            std::copy(row.depths[0].begin() + lo, row.depths[0].begin() + hi + 1, row.depths[1].begin() + lo);
        }
        row.ranges[1] = r;
        m_activeMoving.AddTail(m_engine.m_movingRows.GetRow(i));
        row.scanned[1] =
            m_activeMoving.ScanRow(i, row.owners[1].data() + 1, row.regions[1].data() + 1,
                                   row.depths[1].data() + 1, columns, m_setup.banded, &row.ranges[1]);
    }
}

// Works on the band's own copy of the chain, taken before the first row's cursors were added, so
// they are added here exactly once. No scan state is shared, so several bands can do this at the
// same time.
void KTTraceBands::ScanCursors(Band& band, std::vector<KTScanCursor>& cursors, int32_t* marks) {
    const int first = band.index * m_bandRows, last = std::min(first + m_bandRows, m_setup.rows);
    for (int i = first; i < last; ++i) {
        KTTraceRow& row = RowOf(i);
        ClearRow(row);
        m_engine.m_staticRows.GetRow(i).AddCursors(cursors);
        KTRowRange range{m_width - 1, 0};
        row.scanned[0] = KTPolygonList::ScanCursorRow(cursors, marks, i, m_setup.columns, row.spans, range);
        row.spanRange = range;
    }
}

// Fills spanOrder with the span indices sorted by first cell. Neighbouring rows mostly agree, so
// the order above is a nearly sorted start. The band's first row cannot use it, as the row above
// belongs to another band, whose memory may be in other hands.
void KTTraceBands::OrderSpans(Band& band, int i, int first) {
    KTTraceRow& row = RowOf(i);
    const size_t n = row.spans.size();
    row.spanOrder.clear();
    kttrace::ReserveGrown(row.spanOrder, n);
    band.seen.assign(n, 0);
    if (i > first) {
        // The spans by first cell, starting from the row above's order (the sort's result is the same
        // from any start).
        const size_t count = size_t(m_engine.GetPolygonCount());
        if (band.slots.size() < count)
            band.slots.assign(count, 0);
        // Maps each polygon to its span in this row. If the order above is A, C and the spans here
        // are C at 4, D at 3, A at 2, then A and C give indices 2, 0, the new D is appended as 1,
        // and ordering yields 2, 1, 0.
        for (size_t k = 0; k < n; ++k)
            band.slots[size_t(row.spans[k].owner->m_index)] = int32_t(k);
        const KTTraceRow& above = RowOf(i - 1);
        for (int32_t a : above.spanOrder) {
            const KTPolygon* p = above.spans[size_t(a)].owner;
            const int32_t k = band.slots[size_t(p->m_index)];
            // slots is not cleared between rows, so an entry may be left from an earlier one. It
            // counts only if the span it points to really has this owner; otherwise the polygon
            // has no span in this row.
            if (size_t(k) >= n || row.spans[size_t(k)].owner != p)
                continue;
            row.spanOrder.push_back(k);
            band.seen[size_t(k)] = 1;
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (!band.seen[k])
            row.spanOrder.push_back(int32_t(k));
    if (i > first) {
        KTTraceRunRow::Order(row.spans, row.spanOrder);
        return;
    }
    // The band's first row, in scan order: sorted whole.
    std::sort(row.spanOrder.begin(), row.spanOrder.end(), [&](int32_t p, int32_t q) {
        // Equal first cells are decided by index, because std::sort does not keep the order of
        // equal elements and the result would otherwise be unspecified.
        const int fp = row.spans[size_t(p)].first, fq = row.spans[size_t(q)].first;
        return fp < fq || (fp == fq && p < q);
    });
}

// Touches only the band's rows and local buffers apart from reading the engine, and takes nothing
// from other bands. Points and normals are worked out once per row and serve all the effect
// layers.
void KTTraceBands::ComputeEffects(Band& band) {
    const int columns = m_setup.columns, step = m_setup.step;
    const size_t w = size_t(m_width);
    const bool any = m_setup.effects[0] || m_setup.effects[1] || m_setup.effects[2];
    std::vector<CVector> points(any ? w : 0), normals(any ? w : 0);
    std::vector<uint32_t> shadowRow(any ? w : 0, 0), highlightRow(any ? w : 0, 0);
    KTPolmoRay ray;
    const int layer = m_setup.moving ? 1 : 0;
    const int first = band.index * m_bandRows, last = std::min(first + m_bandRows, m_setup.rows);
    for (int i = first; i < last; ++i) {
        KTTraceRow& row = RowOf(i);
        // What the static scan showed, and what shows after the moving one.
        if (m_setup.runs) {
            // The spans' order and depths are worked out here, off the scan's thread.
            OrderSpans(band, i, first);
            for (KTTraceSpan& span : row.spans)
                KTScanState::SpanDepth(span);
            row.runs.Resolve(row.spans, row.spanOrder, row.spanRange);
        }
        if (m_setup.runs && row.scanned[0]) {
            const KTRowRange& r = row.runs.Range();
            row.runs.CollectOwners(std::max(r.low, 0), std::min(r.high, columns + 1), band.visible);
        }
        // Both layers are collected, so a static polygon that a moving one covers in this row
        // still counts as shown.
        for (int k = 0; k < (m_setup.moving ? 2 : 1) && !m_setup.runs; ++k)
            if (row.scanned[k])
                CollectOwners(row.owners[k].data(), row.ranges[k], columns, band.visible);
        if (!any)
            continue;
        KTPolygon* const* owners = row.owners[layer].data();
        const uint32_t* depths = row.depths[layer].data();
        const KTRowRange range = row.ranges[layer];
        // Row geometry: each owned sample's point and its normal facing the eye.
        for (int c = std::max(range.low, 1); c <= std::min(range.high, columns); ++c) {
            if (!owners[c])
                continue;
            const CVector P = m_engine.SamplePoint(c - 1, i, depths[c]);
            CVector N;
            owners[c]->InterpolateNormal(P, N);
            N = Normalized(N);
            // P is the vector from the eye, so a negative -P.N means the normal points away from
            // it. For P (0, 0, 5) and N (0, 0, 1) the value is -5 and N is turned to (0, 0, -1).
            if (-P.Dot(N) < 0)
                N = -N;
            points[size_t(c)] = P;
            normals[size_t(c)] = N;
        }
        // Every effect value goes through this test. EffectRow may ask past the last column (with
        // 10 columns and step 4 it evaluates cell 13), and points and normals of cells without an
        // owner may be left from an earlier row.
        auto owned = [&](int c) { return c >= 1 && c <= columns && owners[c]; };
        // One effect layer's row: the values of every owned sample (between full rows taken over from
        // the kept row above where they agree), kept for the next row.
        auto layerRow = [&](int k, bool reuse, std::vector<uint32_t>* kept, auto&& valueAt) {
            int32_t* out = row.effects[k].data();
            if (reuse && i % step != 0)
                ReuseRow(out, range, columns, *kept, valueAt);
            else
                EffectRow(out, range, columns, step, valueAt);
            // All cells are copied, including the zeros outside the range, so the next row never
            // compares against values from two rows up.
            if (kept)
                for (size_t c = 0; c < w; ++c)
                    (*kept)[c] = uint32_t(out[c]);
        };
        // After its layer's row, shadowRow holds this row's shadow masks (0 without shadows).
        if (m_setup.effects[kShadow])
            layerRow(kShadow, m_setup.reuseShadows, &shadowRow, [&](int c) -> uint32_t {
                return owned(c) ? m_engine.ShadowMask(owners[c], points[size_t(c)], normals[size_t(c)], ray)
                                : 0;
            });
        // Shadows have to be done first, since the highlight of a sample depends on its mask in
        // shadowRow. That is also why the shadow row is kept when it is not reused.
        if (m_setup.effects[kHighlight])
            layerRow(kHighlight, m_setup.reuseHighlights, &highlightRow, [&](int c) -> uint32_t {
                return owned(c) ? m_engine.HighlightValue(owners[c], points[size_t(c)], normals[size_t(c)],
                                                          shadowRow[size_t(c)])
                                : 0;
            });
        if (m_setup.effects[kReflection])
            layerRow(kReflection, false, nullptr, [&](int c) -> uint32_t {
                return owned(c) ? m_engine.ReflectionKey(owners[c], points[size_t(c)], points[size_t(c)],
                                                         normals[size_t(c)], 1, ray)
                                : 0;
            });
    }
    DropRepeats(band);
}

void KTTraceBands::Work() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        Band* scan = nullptr;
        Band* effects = nullptr;
        // The predicate also picks the work, under the lock, with a scan preferred because the
        // later stage depends on it. A scan needs the previous one finished and a free slot: with
        // 5 slots and m_released at 2, bands 2 to 6 may be scanned, and band 7 waits until the
        // caller leaves band 2.
        m_changed.wait(hold, [&] {
            if (m_stop)
                return true;
            if (!m_scanRunning && !m_scanFailed && m_nextScan < m_bandCount &&
                m_nextScan < m_released + m_inFlight) {
                scan = &BandSlot(m_nextScan);
                return true;
            }
            // The oldest scanned band first: the tracer needs the bands in order.
            for (int b = m_released; b < m_nextScan; ++b) {
                Band& band = BandSlot(b);
                if (band.index == b && band.state == State::Scanned) {
                    effects = &band;
                    return true;
                }
            }
            return false;
        });
        if (m_stop)
            return;
        if (scan) {
            scan->index = m_nextScan++;
            scan->state = State::Scanning;
            scan->error = nullptr;
            scan->visible.clear();
            m_scanRunning = true;
            hold.unlock();
            // An exception must not leave the thread, which would end the program. It is stored
            // with the band and rethrown by Row on the caller's thread.
            std::exception_ptr error;
            try {
                ScanBand(*scan);
            } catch (...) {
                error = std::current_exception();
            }
            // Without effect values or runs to resolve only the polygons shown are left to collect: done
            // here.
            const bool effects =
                m_setup.effects[0] || m_setup.effects[1] || m_setup.effects[2] || m_setup.runs;
            if (!error && !effects) {
                try {
                    ComputeEffects(*scan);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            hold.lock();
            // After a failed scan the lists carried between rows are in an unknown state, so no
            // further band is scanned; bands already scanned are still completed. The failed band
            // becomes Ready so that the caller wakes and gets its error.
            m_scanRunning = false;
            scan->error = error;
            if (error)
                m_scanFailed = true;
            scan->state = error || !effects ? State::Ready : State::Scanned;
            if (scan->state == State::Ready)
                m_ready.notify_one();
            // This worker takes the next scan or the band's other work itself; another one the rest.
            m_changed.notify_one();
        } else {
            // Changing the state before unlocking keeps other workers from taking the same band.
            effects->state = State::Effects;
            hold.unlock();
            std::exception_ptr error;
            try {
                if (m_cursors)
                    ScanCursors(*effects, effects->cursors, effects->marks.data());
                ComputeEffects(*effects);
            } catch (...) {
                error = std::current_exception();
            }
            hold.lock();
            effects->error = error;
            effects->state = State::Ready;
            // Only the caller waits on m_ready. Workers are not woken, as a finished band creates
            // no new work until Row gives a slot back.
            m_ready.notify_one();
        }
    }
}

// With workers, bands have to be asked for from the first on, in order and without gaps, or the
// wait may never end. The returned row stays valid until a row of another band is requested.
// Further rows of the current band need no lock, since no worker touches a Ready band.
KTTraceRow& KTTraceBands::Row(int i) {
    const int b = i / m_bandRows;
    if (b != m_current) {
        if (m_workerCount == 0) {
            // Worked out here, one band at a time.
            Band& band = m_bands[0];
            m_visible.insert(m_visible.end(), band.visible.begin(), band.visible.end());
            band.visible.clear();
            band.index = b;
            ScanBand(band);
            // m_cursors can be set even without workers, when the pool could not start a single
            // thread. ScanBand then only prepared the cursors, and the rows are scanned here.
            if (m_cursors)
                ScanCursors(band, band.cursors, band.marks.data());
            ComputeEffects(band);
            band.state = State::Ready;
            m_current = b;
        } else {
            std::unique_lock<std::mutex> hold(m_lock);
            if (m_current >= 0) {
                Band& done = BandSlot(m_current);
                m_visible.insert(m_visible.end(), done.visible.begin(), done.visible.end());
                done.visible.clear();
                done.state = State::Free;
                m_released = m_current + 1;
                // A slot for the next scan.
                m_changed.notify_one();
            }
            Band& band = BandSlot(b);
            // The second condition ends the wait when a failed scan means that this band will
            // never be produced.
            m_ready.wait(hold, [&] {
                return (band.index == b && band.state == State::Ready) || (m_scanFailed && m_nextScan <= b);
            });
            m_current = b;
            if (band.index != b) {
                // An earlier scan failed and this band was never scanned: that band's error was
                // rethrown when it was read, so this is not reached in order.
                throw std::runtime_error("trace band not scanned");
            }
            if (band.error)
                std::rethrow_exception(band.error);
        }
    }
    return RowOf(i);
}
