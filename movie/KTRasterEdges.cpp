// Edges: the edge records, their pooled list, and stepping the active edges down the sub-rows (lines by
// a fixed x step, curves by forward differences).

#include <algorithm>
#include <cstdlib>

#include "foundation/KTCheck.h"
#include "foundation/KTLinkedNodes.h"
#include "movie/KTRasterCurves.h"
#include "movie/KTRasterPixels.h"
#include "movie/KTRasterizer.h"

KTRasterEdge KTRasterEdge::Line(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1) {
    KTRasterEdge e;
    e.m_fillA = fillA;
    e.m_fillB = fillB;
    e.m_startX = x0;
    e.m_startY = y0;
    e.m_endX = x1;
    e.m_endY = y1;
    return e;
}

KTRasterEdge KTRasterEdge::Curve(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                                 int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
    KTRasterEdge e = Line(fillA, fillB, x0, y0, x1, y1);
    e.m_controlX = cx;
    e.m_controlY = cy;
    e.m_curved = true;
    return e;
}

// ---- edge list ----------------------------------------------------------------------------------------

KTRasterEdgeList::Node* KTRasterEdgeList::AddTail(const KTRasterEdge& edge) {
    Node* node;
    if (m_free) {
        node = m_free;
        m_free = node->m_next;
    } else {
        if (m_used == m_blocks.size() * kBlockSize)
            m_blocks.push_back(std::make_unique<Node[]>(kBlockSize));
        node = &m_blocks[m_used / kBlockSize][m_used % kBlockSize];
        ++m_used;
    }
    node->m_edge = edge;
    KTLinkTail(node, m_head, m_tail);
    ++m_count;
    return node;
}

void KTRasterEdgeList::RemoveEdge(Node* node) {
    if (!node)
        return;
    KT_CHECK(m_count > 0);
    KTUnlinkNode(node, m_head, m_tail);
    node->m_next = m_free;
    m_free = node;
    --m_count;
}

void KTRasterEdgeList::RemoveAll() {
    m_head = m_tail = m_free = nullptr;
    m_count = 0;
    m_used = 0;
}

KTRasterEdgeList::Node* KTRasterEdgeList::FindEdgeAt(int32_t x, int32_t y, Node* from, bool skipFrom) const {
    Node* start = from ? (skipFrom ? from->m_next : from) : m_head;
    for (Node* n = start; n; n = n->m_next) {
        const KTRasterEdge& e = n->m_edge;
        if ((e.m_startX == x && e.m_startY == y) || (e.m_endX == x && e.m_endY == y))
            return n;
    }
    if (!from)
        return nullptr;
    auto near = [](int32_t a, int32_t b) { return std::llabs(int64_t(a) - b) < 2; };
    for (Node* n = start; n; n = n->m_next) {
        const KTRasterEdge& e = n->m_edge;
        if ((near(e.m_startX, x) && near(e.m_startY, y)) || (near(e.m_endX, x) && near(e.m_endY, y)))
            return n;
    }
    return nullptr;
}

// ---- stepping -----------------------------------------------------------------------------------------

namespace {

constexpr int64_t kFineLimit = int64_t(1) << 60;
constexpr int kActiveBlock = 256;

using ActiveEdge = KTRasterizer::ActiveEdge;

using PendingX = KTRasterizer::PendingX;

// Curve state in 16.24: step forward until the curve reaches y, then interpolate between the last two
// steps. The state is stepped in locals and stored once; the interpolated position is answered as a
// quotient still to take (through doubles where that is exact, else taken here and answered whole).
inline __attribute__((always_inline)) PendingX StepCurve(ActiveEdge& e, int64_t y16) {
    const int64_t y = y16 << 8;
    int64_t fineX = e.m_fineX, fineY = e.m_fineY;
    int64_t prevX = e.m_prevX, prevY = e.m_prevY;
    if (fineY < y && e.m_stepsLeft > 0) {
        int64_t xStep = e.m_xStep, yStep = e.m_yStep;
        const int64_t xChange = e.m_xStepChange, yChange = e.m_yStepChange;
        int32_t left = e.m_stepsLeft;
        do {
            prevX = fineX;
            prevY = fineY;
            fineX += xStep;
            fineY += yStep;
            xStep += xChange;
            yStep += yChange;
            if (--left == 0) {
                fineX = int64_t(e.m_endX) << 8;
                fineY = int64_t(e.m_endY) << 8;
            }
        } while (fineY < y && left > 0);
        e.m_fineX = fineX;
        e.m_fineY = fineY;
        e.m_prevX = prevX;
        e.m_prevY = prevY;
        e.m_xStep = xStep;
        e.m_yStep = yStep;
        e.m_stepsLeft = left;
    }
    PendingX p{fineX, 0.0, 1.0, &e};
    if (fineY > prevY && fineY >= y && y >= prevY) {
        const int64_t dx = fineX - prevX, dy = y - prevY, span = fineY - prevY;
        if (dx < (int64_t(1) << 26) && dx > -(int64_t(1) << 26) && dy < (int64_t(1) << 26)) {
            // raster::TruncatedQuotient(dx * dy, span), taken by FinishCurve.
            p.m_base = prevX;
            p.m_num = double(dx * dy);
            p.m_den = double(span);
        } else if (dx < (int64_t(1) << 31) && dx > -(int64_t(1) << 31) && dy < (int64_t(1) << 31)) {
            p.m_base = prevX + dx * dy / span;
        } else {
            p.m_base = prevX + int64_t((__int128)dx * dy / span);
        }
    }
    return p;
}

// The position StepCurve answered (a whole one divides 0 by 1).
inline __attribute__((always_inline)) void FinishCurve(const PendingX& p) {
    p.m_edge->m_currentX = (p.m_base + int64_t(p.m_num / p.m_den)) >> 8;
}

inline void AdvanceCurve(ActiveEdge& e, int64_t y16) {
    FinishCurve(StepCurve(e, y16));
}

void SetupEdge(ActiveEdge& e, const KTRasterEdge& edge, int64_t y) {
    e.m_fillA = edge.m_fillA;
    e.m_fillB = edge.m_fillB;
    e.m_endX = edge.m_endX;
    e.m_endY = edge.m_endY;
    e.m_curved = edge.m_curved;
    e.m_direction = edge.m_direction;
    e.m_rule = edge.m_rule;
    e.m_slotAt = &e.m_slot;
    const bool single = edge.m_fillA && !edge.m_fillB && edge.m_fillA->m_type == KTRasterFillStyle::kSolid &&
                        !edge.m_fillA->m_clipLink;
    e.m_single = uint8_t(single ? (edge.m_joint ? 2 : 1) : 0);
    if (!edge.m_curved) {
        int64_t dx = int64_t(edge.m_endX) - edge.m_startX;
        int64_t dy = int64_t(edge.m_endY) - edge.m_startY;
        const int64_t into = y - edge.m_startY;
        constexpr int64_t k31 = int64_t(1) << 31;
        if (dx > -k31 && dx < k31 && into >= 0 && into < (int64_t(1) << 16)) {
            // The same quotients in 64 bits: every product stays below 2^63.
            e.m_xStep = std::clamp((dx << 32) / dy, -kFineLimit / 1024, kFineLimit / 1024);
            const int64_t x = (int64_t(edge.m_startX) << 16) + ((into * dx) << 16) / dy;
            e.m_fineX = std::clamp(x, -kFineLimit, kFineLimit);
        } else {
            __int128 step = ((__int128)dx << 32) / dy;
            e.m_xStep = int64_t(std::clamp<__int128>(step, -kFineLimit / 1024, kFineLimit / 1024));
            __int128 x = ((__int128)edge.m_startX << 16) + (((__int128)into * dx) << 16) / dy;
            e.m_fineX = int64_t(std::clamp<__int128>(x, -kFineLimit, kFineLimit));
        }
        e.m_currentX = e.m_fineX >> 16;
        return;
    }
    int64_t n = 2 * ((int64_t(edge.m_endY) - edge.m_startY) >> 16) + 2;
    int64_t n2 = n * n;
    int64_t ax = int64_t(edge.m_startX) - 2 * int64_t(edge.m_controlX) + edge.m_endX;
    int64_t ay = int64_t(edge.m_startY) - 2 * int64_t(edge.m_controlY) + edge.m_endY;
    int64_t dx = int64_t(edge.m_controlX) - edge.m_startX;
    int64_t dy = int64_t(edge.m_controlY) - edge.m_startY;
    e.m_stepsLeft = int32_t(n);
    e.m_xStep = ((2 * dx * n + ax) << 8) / n2;
    e.m_yStep = ((2 * dy * n + ay) << 8) / n2;
    e.m_xStepChange = (2 * ax << 8) / n2;
    e.m_yStepChange = (2 * ay << 8) / n2;
    e.m_fineX = e.m_prevX = int64_t(edge.m_startX) << 8;
    e.m_fineY = e.m_prevY = int64_t(edge.m_startY) << 8;
    AdvanceCurve(e, y);
}

// A line one sub-row on.
inline void StepLine(ActiveEdge& e) {
    e.m_fineX = std::clamp(e.m_fineX + e.m_xStep, -kFineLimit, kFineLimit);
    e.m_currentX = e.m_fineX >> 16;
}

inline bool XLess(const ActiveEdge* a, const ActiveEdge* b) {
    return a->m_currentX < b->m_currentX;
}

} // namespace

KTRasterizer::ActiveEdge* KTRasterizer::NewActiveEdge() {
    if (!m_freeActive) {
        auto block = std::make_unique<ActiveEdge[]>(kActiveBlock);
        for (int i = kActiveBlock; i-- > 0;) {
            block[size_t(i)].m_nextFree = m_freeActive;
            m_freeActive = &block[size_t(i)];
        }
        m_activeBlocks.push_back(std::move(block));
    }
    ActiveEdge* e = m_freeActive;
    m_freeActive = e->m_nextFree;
    return e;
}

void KTRasterizer::ClearActive() {
    for (ActiveEdge* e : m_active) {
        e->m_nextFree = m_freeActive;
        m_freeActive = e;
    }
    m_active.clear();
    m_activeX.clear();
    m_activeCurves.clear();
    m_activeLines.clear();
    m_curveLanes->Clear();
}

void KTRasterizer::StepActive(int64_t y) {
    // Curves and lines each in a loop of their own; the edges that end here leave those lists.
    // A curve's state reaches into the edge's second cache line, fetched as well.
    // Each edge writes its position at its place in m_activeX, or kEndedX where it ends.
    int64_t* const places = m_activeX.data();
    auto step = [y, places](std::vector<ActiveEdge*>& list, bool twoLines, auto advance) {
        size_t out = 0;
        const size_t edges = list.size();
        ActiveEdge** in = list.data();
        for (size_t k = 0; k < edges; ++k) {
            ActiveEdge* e = in[k];
            if (k + 16 < edges) {
                __builtin_prefetch(in[k + 16]);
                if (twoLines)
                    __builtin_prefetch(reinterpret_cast<const char*>(in[k + 16]) + 64);
            }
            if (e->m_endY <= y) {
                places[e->m_slot] = kEndedX;
                continue;
            }
            advance(*e);
            in[out++] = e;
        }
        list.resize(out);
    };
    if (m_vectorCurves) {
        KTStepCurvesAvx2(*m_curveLanes, y, places);
    } else {
        m_pendingX.resize(m_activeCurves.size());
        PendingX* pending = m_pendingX.data();
        size_t curves = 0;
        step(m_activeCurves, true, [&](ActiveEdge& e) { pending[curves++] = StepCurve(e, y); });
        for (size_t k = 0; k < curves; ++k) {
            FinishCurve(pending[k]);
            places[pending[k].m_edge->m_slot] = pending[k].m_edge->m_currentX;
        }
    }
    step(m_activeLines, false, [places](ActiveEdge& e) {
        StepLine(e);
        places[e.m_slot] = e.m_currentX;
    });
    // The ending edges leave, found by their places alone.
    size_t out = 0;
    const size_t edges = m_active.size();
    ActiveEdge** const all = m_active.data();
    for (size_t k = 0; k < edges; ++k) {
        const int64_t x = places[k];
        ActiveEdge* const e = all[k];
        if (x == kEndedX) {
            e->m_nextFree = m_freeActive;
            m_freeActive = e;
            continue;
        }
        places[out] = x;
        all[out++] = e;
    }
    m_active.resize(out);
    m_activeX.resize(out);
    // Insertion sort: the order changes little from one sub-row to the next. Where many edges cross
    // each other (its cost grows with the square of the edges), the rest is left to a merge sort; both
    // are stable, so the order is the same. The positions are compared in their own array, side by side
    // with the edges, so that the comparisons read no edge.
    const size_t n = m_active.size();
    int64_t* xs = m_activeX.data();
    ActiveEdge** active = m_active.data();
    size_t budget = 2 * n + 64;
    for (size_t i = 1; i < n; ++i) {
        if (xs[i] >= xs[i - 1])
            continue;
        ActiveEdge* e = active[i];
        const int64_t x = xs[i];
        size_t j = i;
        do {
            active[j] = active[j - 1];
            xs[j] = xs[j - 1];
            --j;
        } while (j > 0 && x < xs[j - 1]);
        active[j] = e;
        xs[j] = x;
        const size_t moved = i - j;
        if (moved > budget) {
            m_sortKeys.resize(n);
            for (size_t k = 0; k < n; ++k)
                m_sortKeys[k] = {xs[k], active[k]};
            std::stable_sort(m_sortKeys.begin(), m_sortKeys.end(),
                             [](const SortKey& a, const SortKey& b) { return a.first < b.first; });
            for (size_t k = 0; k < n; ++k) {
                active[k] = m_sortKeys[k].second;
                xs[k] = m_sortKeys[k].first;
            }
            return;
        }
        budget -= moved;
    }
}

// Whether two stored lines of one bucket cross the same sub-rows, each in the same sample column as the
// other, stepped as the scan steps them (up to the view's last sub-row, as the clip may still grow).
bool KTRasterizer::SameColumns(const KTRasterEdge& a, const KTRasterEdge& b) const {
    if (a.m_curved || b.m_curved || a.m_bucket != b.m_bucket || a.m_bucket < 0)
        return false;
    const int64_t bottom = int64_t(m_buckets.size()) - 1;
    const int64_t last = std::min<int64_t>(bottom, (int64_t(std::max(a.m_endY, b.m_endY)) - 1) >> 16);
    if (((int64_t(a.m_endY) - 1) >> 16) != ((int64_t(b.m_endY) - 1) >> 16) &&
        std::min<int64_t>(bottom, (int64_t(std::min(a.m_endY, b.m_endY)) - 1) >> 16) < last)
        return false;
    ActiveEdge ea, eb;
    int64_t row = a.m_bucket;
    SetupEdge(ea, a, row << 16);
    SetupEdge(eb, b, row << 16);
    for (;;) {
        if ((ea.m_currentX >> 16) != (eb.m_currentX >> 16))
            return false;
        if (++row > last)
            return true;
        StepLine(ea);
        StepLine(eb);
    }
}

// Copies the edges of the buckets side by side, so that starting a bucket reads them in the order they
// lie in memory. A bucket holds its edges last added first, so the list is walked from its tail.
void KTRasterizer::CopyBuckets() {
    const size_t buckets = m_buckets.size();
    m_bucketStart.assign(buckets + 1, 0);
    // Where the rows are summed per sample column, the pairs of edges that cancel are left out: they
    // cross each sub-row in one column, where only the stack after both shows.
    const bool leaveOut = m_columnsOnly;
    auto kept = [&](const KTRasterEdge& e) {
        return e.m_bucket >= 0 && size_t(e.m_bucket) < buckets && !(leaveOut && e.m_cancelled);
    };
    for (KTRasterEdgeList::Node* n = m_edges.GetHead(); n; n = n->m_next)
        if (kept(n->m_edge))
            ++m_bucketStart[size_t(n->m_edge.m_bucket) + 1];
    for (size_t i = 0; i < buckets; ++i)
        m_bucketStart[i + 1] += m_bucketStart[i];
    m_bucketEdges.resize(m_bucketStart[buckets]);
    std::vector<uint32_t>& next = m_bucketFill;
    next.assign(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (KTRasterEdgeList::Node* n = m_edges.GetTail(); n; n = n->m_previous)
        if (kept(n->m_edge))
            m_bucketEdges[next[size_t(n->m_edge.m_bucket)]++] = n->m_edge;
    m_bucketsCopied = true;
}

void KTRasterizer::StartBucket(int row, int64_t y) {
    if (row < 0 || size_t(row) >= m_buckets.size())
        return;
    m_started.clear();
    auto start = [&](const KTRasterEdge& e) {
        if (e.m_endY <= y)
            return;
        ActiveEdge* a = NewActiveEdge();
        SetupEdge(*a, e, y);
        m_started.push_back(a);
        if (!e.m_curved)
            m_activeLines.push_back(a);
        else if (m_vectorCurves)
            m_curveLanes->Add(a);
        else
            m_activeCurves.push_back(a);
    };
    if (m_bucketsCopied) {
        const KTRasterEdge* e = m_bucketEdges.data();
        for (uint32_t i = m_bucketStart[size_t(row)], end = m_bucketStart[size_t(row) + 1]; i < end; ++i)
            start(e[i]);
    } else {
        for (KTRasterEdge* e = m_buckets[size_t(row)]; e; e = e->m_nextInBucket)
            start(*e);
    }
    if (m_started.empty())
        return;
    // Merged in by x: after the active edges at the same x, and among themselves in bucket order (few
    // edges by a stable insertion sort).
    if (m_started.size() > 32)
        std::stable_sort(m_started.begin(), m_started.end(), XLess);
    for (size_t k = 1; k < m_started.size(); ++k) {
        ActiveEdge* e = m_started[k];
        size_t j = k;
        while (j > 0 && XLess(e, m_started[j - 1])) {
            m_started[j] = m_started[j - 1];
            --j;
        }
        m_started[j] = e;
    }
    size_t i = m_active.size(), j = m_started.size();
    m_active.resize(i + j);
    m_activeX.resize(i + j);
    ActiveEdge** active = m_active.data();
    int64_t* xs = m_activeX.data();
    for (size_t out = i + j; j > 0;) {
        // The active edges right of the new one move up past it, then it takes its place.
        ActiveEdge* const e = m_started[--j];
        const int64_t x = e->m_currentX;
        while (i > 0 && x < xs[i - 1]) {
            --out;
            --i;
            active[out] = active[i];
            xs[out] = xs[i];
        }
        --out;
        active[out] = e;
        xs[out] = x;
    }
}
