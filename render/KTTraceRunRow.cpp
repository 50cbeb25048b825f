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

namespace {

using Wide = __int128;

// base 2^16 + (k - 1) step of a linear span at cell x, k = x - first: its depth is this >> 16.
Wide Scaled(const KTSpanDepth& d, int x) {
    const Wide step = Wide(d.whole) * 65536 + d.fraction;
    return Wide(d.base) * 65536 + Wide(x - d.first - 1) * step;
}

} // namespace

template <class Emit> void KTTraceRunRow::ResolveOverlap(int a, int b, Emit&& emit) const {
    bool linear = true;
    for (int32_t i : m_active)
        linear = linear && m_depths[size_t(i)].linear && m_depths[size_t(i)].first < a;
    for (int x = a; x < b;) {
        int best = m_active[0];
        uint32_t bestDepth = m_depths[size_t(best)].At(x);
        for (size_t i = 1; i < m_active.size(); ++i) {
            const uint32_t d = m_depths[size_t(m_active[i])].At(x);
            if (d < bestDepth) {
                bestDepth = d;
                best = m_active[i];
            }
        }
        emit(x, best);
        int next = x + 1;
        if (linear && next < b) {
            // Another span can take a cell only where its scaled depth is below the winner's + 2^16:
            // the winner keeps every cell before the first such one.
            const KTSpanDepth& w = m_depths[size_t(best)];
            int keep = b;
            for (int32_t i : m_active) {
                if (i == best)
                    continue;
                const KTSpanDepth& o = m_depths[size_t(i)];
                const Wide at = Scaled(o, next) - Scaled(w, next) - 65536; // >= 0: o cannot win
                if (at < 0) {
                    keep = next;
                    break;
                }
                const Wide slope = (Wide(o.whole) - w.whole) * 65536 + (Wide(o.fraction) - w.fraction);
                if (slope >= 0)
                    continue;
                // The first y >= next with at + (y - next) slope < 0.
                const Wide steps = at / -slope + 1;
                if (steps < Wide(keep - next))
                    keep = next + int(steps);
            }
            if (keep > next) {
                emit(next, best);
                next = keep;
            }
        }
        x = next;
    }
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

void KTTraceRunRow::Resolve(const std::vector<KTTraceSpan>& spans, const std::vector<int32_t>& order,
                            const KTRowRange& range) {
    m_range = range;
    m_runs.clear();
    m_depths.clear();
    m_depths.reserve(spans.size());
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
    m_active.clear();
    size_t added = 0;
    for (int a = 0; a < m_width;) {
        // The spans covering a (in scan order), and the next cell where that or a depth rule changes: a
        // span's first, second and past-last cells.
        m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                      [&](int32_t i) { return spans[size_t(i)].last < a; }),
                       m_active.end());
        for (; added < order.size() && spans[size_t(order[added])].first <= a; ++added) {
            const int32_t i = order[added];
            if (spans[size_t(i)].last >= a)
                m_active.insert(std::upper_bound(m_active.begin(), m_active.end(), i), i);
        }
        int b = m_width;
        if (added < order.size())
            b = std::min(b, int(spans[size_t(order[added])].first));
        for (int32_t i : m_active) {
            const KTTraceSpan& s = spans[size_t(i)];
            if (s.first + 1 > a)
                b = std::min(b, s.first + 1);
            b = std::min(b, s.last + 1);
        }
        if (m_active.size() <= 1)
            emit(a, m_active.empty() ? -1 : m_active[0]);
        else
            ResolveOverlap(a, b, emit);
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
