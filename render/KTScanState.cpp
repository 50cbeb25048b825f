/*
 * Walks a polygon down the rows between a left and a right edge and turns each row into a span of
 * cells with depths. AddEdge sorts the edges into the two sides, Step brings both sides to a row,
 * and the Write methods then fill the row's buffers, or SpanOf records the span and SpanDepth adds
 * its depth terms. Edges are shared between polygons, so a move made for one is seen by its
 * neighbour and rows have to come in ascending order. KTScanCursor makes the same walk without
 * changing the edges, keeping the rows reached in a separate marks array.
 */
#include "render/KTScanState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "movie/KTVectorStyles.h"
#include "render/KTCellStack.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"
#include "render/KTTraceRunRow.h"

namespace {

// 0xFFFFFFFF is never returned, so a depth cell holding it loses to any span.
uint32_t ClampDepth(int64_t d) {
    return uint32_t(std::clamp<int64_t>(d, 0, 0xFFFFFFFE));
}

// Truncation goes towards zero, so what remains of a slope after its whole part is taken keeps the
// slope's sign. The limits keep the cast within int64_t.
int64_t Trunc64(double v) {
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

void Widen(int32_t& low, int32_t& high, int a, int b) {
    low = std::min(low, a);
    high = std::max(high, b);
}

// Cells first .. first + n - 1 of a span whose depths are known to lie within 0 .. 0xFFFFFFFE: the depth
// of the k-th cell is (acc + k step) >> 16; a cell is taken where that is nearer than its depth.
void WriteDepthRun(KTPolygon** owner, int32_t* value, uint32_t* depth, int first, int n, int64_t acc,
                   int64_t step, KTPolygon* polygon, int32_t v) {
    int c = first;
    const int end = first + n;
#if defined(__SSE2__)
    if (n >= 4) {
        // SSE2 compares 32-bit lanes as signed only. Flipping the top bit on both sides gives the
        // unsigned order: 0x7FFFFFFF and 0x80000000 become -1 and 0.
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        const __m128i values = _mm_set1_epi32(v);
        const __m128i owners = _mm_set1_epi64x(int64_t(reinterpret_cast<intptr_t>(polygon)));
        const __m128i step4 = _mm_set1_epi64x(4 * step);
        __m128i lo = _mm_set_epi64x(acc + step, acc);
        __m128i hi = _mm_set_epi64x(acc + 3 * step, acc + 2 * step);
        for (; c + 4 <= end; c += 4) {
            // The four depths' low words, in cell order.
            const __m128i a = _mm_shuffle_epi32(_mm_srli_epi64(lo, 16), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128i b = _mm_shuffle_epi32(_mm_srli_epi64(hi, 16), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128i d = _mm_unpacklo_epi64(a, b);
            lo = _mm_add_epi64(lo, step4);
            hi = _mm_add_epi64(hi, step4);
            __m128i* dp = reinterpret_cast<__m128i*>(depth + c);
            const __m128i old = _mm_loadu_si128(dp);
            const __m128i m = _mm_cmplt_epi32(_mm_xor_si128(d, bias), _mm_xor_si128(old, bias));
            const int taken = _mm_movemask_epi8(m);
            if (taken == 0)
                continue;
            if (taken == 0xFFFF) {
                _mm_storeu_si128(dp, d);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(value + c), values);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(owner + c), owners);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(owner + c) + 1, owners);
                continue;
            }
            _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, old)));
            __m128i* vp = reinterpret_cast<__m128i*>(value + c);
            _mm_storeu_si128(
                vp, _mm_or_si128(_mm_and_si128(m, values), _mm_andnot_si128(m, _mm_loadu_si128(vp))));
            __m128i* op = reinterpret_cast<__m128i*>(owner + c);
            // Owners are twice as wide as depths, so each 32-bit mask lane is doubled to cover one
            // pointer.
            const __m128i m0 = _mm_unpacklo_epi32(m, m), m1 = _mm_unpackhi_epi32(m, m);
            _mm_storeu_si128(
                op, _mm_or_si128(_mm_and_si128(m0, owners), _mm_andnot_si128(m0, _mm_loadu_si128(op))));
            _mm_storeu_si128(op + 1, _mm_or_si128(_mm_and_si128(m1, owners),
                                                  _mm_andnot_si128(m1, _mm_loadu_si128(op + 1))));
        }
        // Brings the accumulator to cell c for the scalar loop: with n = 11, two passes take 8
        // cells and 3 remain.
        acc += int64_t(c - first) * step;
    }
#endif
    for (; c < end; ++c, acc += step) {
        const uint32_t d = uint32_t(uint64_t(acc) >> 16);
        if (d >= depth[c])
            continue;
        owner[c] = polygon;
        value[c] = v;
        depth[c] = d;
    }
}

} // namespace

void KTScanState::Clear() {
    *this = KTScanState();
}

// Takes the three edges of a triangle in any order. An edge that continues a side, bottom vertex
// to top vertex, is chained to it; otherwise it opens the other side. With A on top, B in the
// middle and C at the bottom, AB and AC fill the two sides and BC is chained below AB.
void KTScanState::AddEdge(KTScanEdge* e) {
    if (!e || e == m_left || e == m_right)
        return;
    auto joinLeft = [&]() {
        if (m_left->m_bottom == e->m_top) {
            m_nextLeft = e;
            return true;
        }
        if (e->m_bottom == m_left->m_top) {
            m_nextLeft = m_left;
            m_left = e;
            return true;
        }
        return false;
    };
    auto joinRight = [&]() {
        if (m_right->m_bottom == e->m_top) {
            m_nextRight = e;
            return true;
        }
        if (e->m_bottom == m_right->m_top) {
            m_nextRight = m_right;
            m_right = e;
            return true;
        }
        return false;
    };
    if (m_left && m_right) {
        if (!joinLeft() && !joinRight())
            m_left = e;
    } else if (m_left) {
        if (!joinLeft()) {
            m_right = e;
            Orient();
        }
    } else if (m_right) {
        if (!joinRight()) {
            m_left = e;
            Orient();
        }
    } else {
        m_left = e;
    }
}

// The sign of the cross product of the two directions tells which edge is on the left. Directions
// point down from a shared top but up from a shared bottom, hence the opposite tests. From a
// shared top, (-3, 4) as left and (3, 4) as right give -12 - 12 = -24, so they stay.
void KTScanState::Orient() {
    if (!m_left || !m_right)
        return;
    const KTScanEdge& L = *m_left;
    const KTScanEdge& R = *m_right;
    if (L.m_top == R.m_top) {
        const double d1x = L.m_bottom->x - L.m_top->x, d1y = L.m_bottom->y - L.m_top->y;
        const double d2x = R.m_bottom->x - R.m_top->x, d2y = R.m_bottom->y - R.m_top->y;
        if (d2y * d1x - d1y * d2x < 0)
            return;
    } else if (L.m_bottom == R.m_bottom) {
        const double d1x = L.m_top->x - L.m_bottom->x, d1y = L.m_top->y - L.m_bottom->y;
        const double d2x = R.m_top->x - R.m_bottom->x, d2y = R.m_top->y - R.m_bottom->y;
        if (d2y * d1x - d1y * d2x > 0)
            return;
    }
    std::swap(m_left, m_right);
    std::swap(m_nextLeft, m_nextRight);
}

void KTScanState::Step(int row, bool banded) {
    // Set first and cleared only at the end, so each early return leaves the row marked uncovered.
    m_flags |= kUncovered;
    if (!m_left || !m_right)
        return;
    auto side = [&](KTScanEdge*& e, KTScanEdge*& next, uint8_t levels[2]) {
        // The polygon on the other side of this edge may have moved it already; its current point
        // is then used as it is.
        if (e->m_currentRow >= row)
            return true;
        if (double(row) > e->m_bottom->y) {
            if (!next)
                return false;
            // Clearing next limits a side to two edges; past the second one's bottom the step
            // fails. Levels are fetched only on this change, so those of the first edge must be in
            // place beforehand.
            e = next;
            next = nullptr;
            if (banded && m_owner)
                m_owner->GetEdgeLevels(e, levels);
        }
        e->MoveToRow(row);
        return true;
    };
    if (!side(m_left, m_nextLeft, m_leftLevels) || !side(m_right, m_nextRight, m_rightLevels))
        return;
    const int32_t g = m_owner ? m_owner->m_groupId : 0;
    // Banded levels are carried tenfold, which leaves a digit for rounding. Group 100 with levels
    // 2 and 4 gives 1020 at the top and 1020 + 10 * 0.5 * 2 = 1030 halfway down.
    auto level = [&](const KTScanEdge* e, const uint8_t lv[2]) {
        double v = (double(g) + lv[0]) * 10.0;
        if (lv[0] != lv[1])
            v += 10.0 * (row - e->m_top->y) / (e->m_bottom->y - e->m_top->y) * (double(lv[1]) - lv[0]);
        return float(v);
    };
    if (banded) {
        m_leftLevel = level(m_left, m_leftLevels);
        m_rightLevel = level(m_right, m_rightLevels);
    } else {
        m_leftLevel = m_rightLevel = float(g);
    }
    const double t = KTPolmo::s_pointTolerance;
    auto within = [&](const KTScanEdge* e) { return row >= e->m_top->y - t && row <= e->m_bottom->y + t; };
    if (within(m_left) && within(m_right))
        m_flags &= ~kUncovered;
}

// Both edges must be set and already moved to the row. Only the columns are clipped to the width;
// xl and dx keep the full span, so clipping does not alter the slopes.
void KTScanState::Columns(int width, int& c0, int& c1, double& xl, double& dx) const {
    xl = m_left->m_current[0];
    dx = m_right->m_current[0] - xl;
    c0 = std::max(m_left->m_currentX, 0);
    c1 = std::min(m_right->m_currentX, width - 1);
}

void KTScanState::WriteSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width, bool banded,
                            KTRowRange* ownerRange) {
    if (banded) {
        WriteBandedSpan(owner, value, depth, width, ownerRange);
        return;
    }
    WriteColumns(owner, value, depth, width, ownerRange, false);
}

void KTScanState::WriteBandedSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width,
                                  KTRowRange* ownerRange) {
    // One whole level across the span: 1030 at both ends becomes 103 and is written flat. The
    // members themselves are divided, so Step has to set them again before the next write.
    if (std::fmod(m_leftLevel, 10.0f) == 0.0f && m_leftLevel == m_rightLevel) {
        m_leftLevel /= 10.0f;
        m_rightLevel /= 10.0f;
        WriteColumns(owner, value, depth, width, ownerRange, false);
        return;
    }
    WriteColumns(owner, value, depth, width, ownerRange, true);
}

void KTScanState::WriteColumns(KTPolygon** owner, int32_t* value, uint32_t* depth, int width,
                               KTRowRange* ownerRange, bool levels) {
    if (!m_left || !m_right || !m_owner)
        return;
    int c0, c1;
    double xl, dx;
    Columns(width, c0, c1, xl, dx);
    if (dx < 0 || c0 > c1)
        return;
    const double zl = m_left->m_current[2], zr = m_right->m_current[2];
    const double s = dx > 0 ? (zr - zl) / dx : 0.0;
    // The slope is split into whole and 1/65536 parts: -2.75 gives si = -2 and sf = -49152. Cell
    // c0 takes the left edge's own depth, and h covers the way from xl to column c0 + 1. With xl =
    // 2.5, zl = 100 and s = 10, cells 2, 3 and 4 get 100, 105 and 115.
    const int64_t si = Trunc64(s);
    const int64_t sf = Trunc64((s - double(si)) * 65536.0);
    const int64_t h = Trunc64(s * (c0 + 1 - xl));
    // Entries width + 1 and width + 2 hold the row's touched range, counted from 1. It widens
    // before the depth test, so it may include cells that were not written.
    Widen(value[width + 1], value[width + 2], c0 + 1, c1 + 1);
    if (ownerRange)
        Widen(ownerRange->low, ownerRange->high, c0 + 1, c1 + 1);
    const int32_t flat = m_owner->IsGrouped() ? int32_t(m_leftLevel) : m_owner->m_index + 1;
    const double levelStep = dx > 0 ? (double(m_rightLevel) - m_leftLevel) / dx : 0.0;
    const int64_t d0 = Trunc64(zl);
    // The depth of cell c0 + k (k > 0) is d0 + h + (k - 1) si + ((k - 1) sf >> 16): both sums step on.
    // That is ((d0 + h) 2^16 + (k - 1) (si 2^16 + sf)) >> 16, and with si and sf of one sign it moves
    // one way, so when both ends lie within the depth range no cell is clamped.
    const int64_t n = c1 - c0;
    constexpr int64_t kFar = int64_t(1) << 40;
    // The bounds keep first and last from overflowing before they are compared with the depth
    // range. A span of one column has n = 0 and goes to the loop below.
    if (!levels && n > 0 && std::abs(d0) < kFar && std::abs(h) < kFar && std::abs(si) < (int64_t(1) << 32) &&
        std::abs(sf) < 65536 && n < (int64_t(1) << 20) && ((si >= 0 && sf >= 0) || (si <= 0 && sf <= 0))) {
        const int64_t first = d0 + h, last = first + (n - 1) * si + (((n - 1) * sf) >> 16);
        if (first >= 0 && first <= 0xFFFFFFFE && last >= 0 && last <= 0xFFFFFFFE) {
            const uint32_t d = ClampDepth(d0);
            if (d < depth[c0]) {
                owner[c0] = m_owner;
                value[c0] = flat;
                depth[c0] = d;
            }
            WriteDepthRun(owner, value, depth, c0 + 1, int(n), first * 65536, si * 65536 + sf, m_owner, flat);
            return;
        }
    }
    int64_t whole = d0 + h, fraction = 0;
    for (int c = c0; c <= c1; ++c) {
        const int64_t k = c - c0;
        uint32_t d;
        if (k == 0) {
            d = ClampDepth(d0);
        } else {
            // The shift comes after the summing, so fractions carry over: with sf = -49152 the
            // added parts are 0, -1 and -2 for k = 1, 2 and 3.
            d = ClampDepth(whole + (fraction >> 16));
            whole += si;
            fraction += sf;
        }
        // An equal depth leaves the cell to the polygon that wrote it first.
        if (d >= depth[c])
            continue;
        int32_t v = flat;
        if (levels) {
            // Takes the tenfold level back to a whole one, halves upward: 1034 gives 103 and 1035
            // gives 104.
            const int64_t D = Trunc64(double(m_leftLevel) + levelStep * double(k));
            v = int32_t(D % 10 < 5 ? D / 10 : D / 10 + 1);
        }
        owner[c] = m_owner;
        value[c] = v;
        depth[c] = d;
    }
}

bool KTScanState::SpanOf(int width, KTTraceSpan& out, KTRowRange& range) const {
    if (!m_left || !m_right || !m_owner)
        return false;
    int c0, c1;
    double xl, dx;
    Columns(width, c0, c1, xl, dx);
    if (dx < 0 || c0 > c1)
        return false;
    Widen(range.low, range.high, c0 + 1, c1 + 1);
    out.first = c0 + 1;
    out.last = c1 + 1;
    out.owner = m_owner;
    // For a grouped polygon this is the group id only after a step that was not banded; a banded
    // one leaves the tenfold level here.
    out.value = m_owner->IsGrouped() ? int32_t(m_leftLevel) : m_owner->m_index + 1;
    out.leftX = xl;
    out.width = dx;
    out.leftZ = m_left->m_current[2];
    out.rightZ = m_right->m_current[2];
    return true;
}

// Works from the span's own fields, so it can run after the edges have moved on to other rows.
void KTScanState::SpanDepth(KTTraceSpan& span) {
    const int c0 = span.first - 1, c1 = span.last - 1;
    const double xl = span.leftX, dx = span.width;
    const double zl = span.leftZ, zr = span.rightZ;
    const double s = dx > 0 ? (zr - zl) / dx : 0.0;
    const int64_t si = Trunc64(s);
    const int64_t sf = Trunc64((s - double(si)) * 65536.0);
    const int64_t h = Trunc64(s * (c0 + 1 - xl));
    const int64_t d0 = Trunc64(zl);
    KTSpanDepth& out = span.depth;
    out.first = c0 + 1;
    out.last = c1 + 1;
    out.firstDepth = ClampDepth(d0);
    // Added as unsigned because two values near the 9.0e18 limit would overflow a signed sum.
    out.base = int64_t(uint64_t(d0) + uint64_t(h));
    out.whole = si;
    out.fraction = sf;
    // WriteColumns' condition for stepping four cells at a time: no cell clamped.
    const int64_t n = c1 - c0;
    constexpr int64_t kFar = int64_t(1) << 40;
    out.linear = false;
    if (n > 0 && std::abs(d0) < kFar && std::abs(h) < kFar && std::abs(si) < (int64_t(1) << 32) &&
        std::abs(sf) < 65536 && n < (int64_t(1) << 20) && ((si >= 0 && sf >= 0) || (si <= 0 && sf <= 0))) {
        const int64_t first = d0 + h, last = first + (n - 1) * si + (((n - 1) * sf) >> 16);
        out.linear = first >= 0 && first <= 0xFFFFFFFE && last >= 0 && last <= 0xFFFFFFFE;
        // The step is set only on this path, so it is to be read only when linear is true.
        out.step = si * 65536 + sf;
    }
}

void KTScanState::WriteTranslucentSpan(KTCellStack* stacks, int32_t* dirty, const uint32_t* opaqueDepth,
                                       int width) {
    if (!m_left || !m_right || !m_owner)
        return;
    int c0, c1;
    double xl, dx;
    Columns(width, c0, c1, xl, dx);
    if (dx < 0 || c0 > c1)
        return;
    Widen(dirty[width + 1], dirty[width + 2], c0 + 1, c1 + 1);
    const double zl = m_left->m_current[2], zr = m_right->m_current[2];
    const double s = dx > 0 ? (zr - zl) / dx : 0.0;
    KTCellStackEntry entry;
    entry.colour = m_owner->m_ring.m_colours[0];
    const KTVectorStyles* styles = m_owner->GetStyles();
    if (!styles || !styles->HasFill())
        entry.colour &= 0xFFFFFF00u;
    entry.region = m_owner->IsGrouped() ? int32_t(m_leftLevel) : m_owner->m_index + 1;
    entry.polygon = m_owner->m_index + 1;
    double z = zl;
    for (int c = c0; c < c1; ++c) {
        entry.depth = ClampDepth(Trunc64(z));
        // Relies on the row's opaque depths, so opaque spans have to be written first; an entry at
        // equal depth counts as hidden.
        if (entry.depth < opaqueDepth[c])
            stacks[c].InsertByDepth(entry);
        z += c == c0 ? s * (c0 + 1 - xl) : s;
    }
}

KTScanCursor KTScanCursor::Of(KTPolygon& polygon) {
    const KTScanState& s = polygon.m_scan;
    KTScanCursor c;
    c.owner = &polygon;
    c.left = s.m_left;
    c.right = s.m_right;
    c.nextLeft = s.m_nextLeft;
    c.nextRight = s.m_nextRight;
    c.lastRow = int32_t(polygon.m_lastRow);
    return c;
}

// The marks stand in for m_currentRow and are indexed by edge number, so the array needs an entry
// for each numbered edge, starting below the first row. Cursors whose polygons share an edge must
// share the array to follow the same path as KTScanState::Step.
bool KTScanCursor::Step(int row, int32_t* marks) {
    if (!left || !right)
        return false;
    // As Step's sides: an edge another polygon moved to this row stays.
    auto side = [&](KTScanEdge*& e, KTScanEdge*& next) {
        if (marks[e->m_index] >= row)
            return true;
        if (double(row) > e->m_bottom->y) {
            if (!next)
                return false;
            e = next;
            next = nullptr;
        }
        marks[e->m_index] = row;
        return true;
    };
    return side(left, nextLeft) && side(right, nextRight);
}

// Gives the answer that KTScanState::Step keeps in kUncovered. Call it only after a Step that
// returned true, since neither edge is checked for null.
bool KTScanCursor::Covers(int row) const {
    const double t = KTPolmo::s_pointTolerance;
    auto within = [&](const KTScanEdge* e) { return row >= e->m_top->y - t && row <= e->m_bottom->y + t; };
    return within(left) && within(right);
}

// Computes the points from the row and the slopes instead of reading m_current, which another walk
// may have left at a different row. The group id passes through float to agree with m_leftLevel:
// 16777217 comes out as 16777216 in both.
bool KTScanCursor::SpanOf(int row, int width, KTTraceSpan& out, KTRowRange& range) const {
    if (!owner)
        return false;
    // MoveToRow's current point and column of each edge.
    auto at = [&](const KTScanEdge* e, double& x, double& z, int32_t& column) {
        const double d = double(row) - e->m_top->y;
        x = e->m_top->x + d * e->m_slope[0];
        z = e->m_top->z + d * e->m_slope[2];
        column = int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
    };
    double xl, zl, xr, zr;
    int32_t cl, cr;
    at(left, xl, zl, cl);
    at(right, xr, zr, cr);
    const double dx = xr - xl;
    const int c0 = std::max(cl, 0), c1 = std::min(cr, width - 1);
    if (dx < 0 || c0 > c1)
        return false;
    Widen(range.low, range.high, c0 + 1, c1 + 1);
    out.first = c0 + 1;
    out.last = c1 + 1;
    out.owner = owner;
    // Step's level of a span not banded is the group id as a float.
    out.value = owner->IsGrouped() ? int32_t(float(owner->m_groupId)) : owner->m_index + 1;
    out.leftX = xl;
    out.width = dx;
    out.leftZ = zl;
    out.rightZ = zr;
    return true;
}
