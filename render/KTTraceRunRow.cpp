#include "render/KTTraceRunRow.h"

#include <climits>

void KTTraceRunRow::Reset(int width) {
    m_width = width;
    m_runs.clear();
    m_runs.push_back(KTTraceRun{0, 0, nullptr, -1});
    m_runs.push_back(KTTraceRun{width, 0, nullptr, -1});
    m_runs.push_back(KTTraceRun{INT32_MAX, 0, nullptr, -1});
    m_depths.clear();
    m_range = {width - 1, 0};
}

void KTTraceRunRow::Order(const std::vector<KTTraceSpan>& spans, std::vector<int32_t>& order) {
    // Nearly in order already (the row above's order): an insertion sort.
    auto before = [&](int32_t p, int32_t q) {
        const int fp = spans[size_t(p)].first, fq = spans[size_t(q)].first;
        return fp < fq || (fp == fq && p < q);
    };
    for (size_t i = 1; i < order.size(); ++i) {
        const int32_t v = order[i];
        size_t j = i;
        for (; j > 0 && before(v, order[j - 1]); --j)
            order[j] = order[j - 1];
        order[j] = v;
    }
}

int KTTraceRunRow::HoldAgainst(int winner, int other, int next) const {
    // The other span can take a cell only where its scaled depth is below the winner's + 2^16.
    const KTSpanDepth& w = m_depths[size_t(winner)];
    const KTSpanDepth& o = m_depths[size_t(other)];
    const int64_t at = o.Scaled(next) - w.Scaled(next) - 65536; // >= 0: o cannot win at next
    if (at < 0)
        return next;
    const int64_t slope = o.step - w.step;
    if (slope >= 0)
        return INT_MAX;
    // Past either span's last cell the pair no longer meets.
    const int64_t ahead = int64_t(std::min(w.last, o.last)) - next;
    if (ahead < 0 || at + ahead * slope >= 0)
        return INT_MAX;
    // The first y >= next with at + (y - next) slope < 0.
    return next + int(at / -slope + 1);
}

int KTTraceRunRow::Hold(int winner, int next) const {
    int keep = INT_MAX;
    for (const Entry& e : m_active) {
        if (e.index == winner)
            continue;
        keep = std::min(keep, HoldAgainst(winner, e.index, next));
        if (keep == next)
            break;
    }
    return keep;
}

void KTTraceRunRow::Resolve(const std::vector<KTTraceSpan>& spans, const std::vector<int32_t>& order,
                            const KTRowRange& range) {
    m_range = range;
    m_runs.clear();
    kttrace::ReserveGrown(m_runs, 2 * spans.size() + 3);
    m_depths.clear();
    kttrace::ReserveGrown(m_depths, spans.size());
    for (const KTTraceSpan& s : spans)
        m_depths.push_back(s.depth);
    auto emit = [&](int x, int span) {
        if (!m_runs.empty() && m_runs.back().depth == span)
            return;
        if (span < 0) {
            m_runs.push_back(KTTraceRun{x, 0, nullptr, -1});
        } else {
            const KTTraceSpan& s = spans[size_t(span)];
            m_runs.push_back(KTTraceRun{x, s.value, s.owner, span});
        }
    };
    const size_t n = order.size();
    // The spans by first cell, packed.
    m_sorted.clear();
    kttrace::ReserveGrown(m_sorted, n);
    for (int32_t i : order) {
        const KTTraceSpan& sp = spans[size_t(i)];
        m_sorted.push_back(Entry{i, sp.first, sp.last, sp.depth.linear ? 0 : 1});
    }
    m_active.clear();
    size_t added = 0;
    int nextEnd = INT_MAX;
    int nonLinear = 0;
    // The span that took the last cell, and the first cell an active span may take from it.
    int winner = -1, hold = 0;
    for (int a = 0; a < m_width;) {
        // The spans covering a (in scan order) and the next cell where they change.
        if (a >= nextEnd) {
            nextEnd = INT_MAX;
            size_t k = 0;
            for (const Entry& e : m_active) {
                if (e.last < a) {
                    nonLinear -= e.nonLinear;
                    if (e.index == winner)
                        winner = -1;
                    continue;
                }
                m_active[k++] = e;
                nextEnd = std::min(nextEnd, e.last + 1);
            }
            m_active.resize(k);
        }
        m_added.clear();
        for (; added < n && m_sorted[added].first <= a; ++added) {
            const Entry& e = m_sorted[added];
            if (e.last < a)
                continue;
            // Few spans are active: an insertion from the end.
            m_active.push_back(e);
            for (size_t j = m_active.size() - 1; j > 0 && m_active[j - 1].index > e.index; --j)
                std::swap(m_active[j - 1], m_active[j]);
            nextEnd = std::min(nextEnd, e.last + 1);
            nonLinear += e.nonLinear;
            m_added.push_back(e.index);
        }
        int b = std::min(m_width, nextEnd);
        if (added < n)
            b = std::min(b, int(m_sorted[added].first));
        if (m_active.size() <= 1) {
            winner = m_active.empty() ? -1 : m_active[0].index;
            hold = INT_MAX;
            emit(a, winner);
            a = b;
            continue;
        }
        int x = a;
        if (winner >= 0 && hold > a && (m_added.empty() || nonLinear == 0)) {
            // The winner still holds against the spans it held against (some may have gone); the ones
            // just come must not take cell a and bound its hold past a.
            const uint32_t wd = m_added.empty() ? 0 : m_depths[size_t(winner)].At(a);
            int h = hold;
            for (int32_t i : m_added) {
                const uint32_t d = m_depths[size_t(i)].At(a);
                if (d < wd || (d == wd && i < winner)) {
                    h = a;
                    break;
                }
                h = std::min(h, HoldAgainst(winner, i, a + 1));
            }
            if (h > a) {
                emit(a, winner);
                hold = h;
                x = std::min(hold, b);
            }
        }
        // Overlapping spans: the nearest at each cell, the first in scan order on equal depths; past a
        // cell, the winner's hold among linear spans.
        while (x < b) {
            int best = m_active[0].index;
            uint32_t bestDepth = m_depths[size_t(best)].At(x);
            for (size_t i = 1; i < m_active.size(); ++i) {
                const uint32_t d = m_depths[size_t(m_active[i].index)].At(x);
                if (d < bestDepth) {
                    bestDepth = d;
                    best = m_active[i].index;
                }
            }
            emit(x, best);
            winner = best;
            hold = nonLinear == 0 ? Hold(best, x + 1) : x + 1;
            x = std::min(hold, b);
        }
        a = b;
    }
    m_runs.push_back(KTTraceRun{m_width, 0, nullptr, -1});
    m_runs.push_back(KTTraceRun{INT32_MAX, 0, nullptr, -1});
}

void KTTraceRunRow::CollectOwners(int lo, int hi, std::vector<KTPolygon*>& out) const {
    if (hi < lo)
        return;
    KTTraceRunCursor cursor(*this);
    const KTPolygon* last = nullptr;
    for (int x = lo; x <= hi;) {
        const KTTraceRun& r = cursor.At(x);
        if (r.owner && r.owner != last) {
            out.push_back(r.owner);
            last = r.owner;
        }
        x = cursor.End();
    }
}
