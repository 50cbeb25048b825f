// The trace pass's run scans stop at the first differing cell wherever it falls among the four a step
// takes, and never read or write past the range's end; a run row resolved from a row's spans gives every
// cell the span the cell writers give it.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/KTPolygon.h"
#include "render/KTScanState.h"
#include "render/KTTraceRunRow.h"
#include "render/KTTraceRuns.h"

namespace {

// Rows of short and long runs over a few values (and null), with a guard past the end that differs.
struct Rows {
    std::vector<int32_t> values;
    std::vector<KTPolygon*> owners;
};

Rows MakeRows(std::mt19937& rng, int n, KTPolygon* polygons) {
    Rows r;
    std::uniform_int_distribution<int> runLength(1, 11), pick(0, 2);
    while (int(r.values.size()) < n) {
        const int v = pick(rng), len = runLength(rng);
        for (int k = 0; k < len && int(r.values.size()) < n; ++k) {
            r.values.push_back(v == 0 ? INT32_MIN : v);
            r.owners.push_back(v == 0 ? nullptr : &polygons[v - 1]);
        }
    }
    r.values.push_back(99);
    r.owners.push_back(&polygons[2]);
    return r;
}

} // namespace

TEST(KTTraceRunsTest, ScansStopAtTheFirstDifferingCell) {
    std::mt19937 rng(3);
    KTPolygon polygons[3];
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + trial % 37;
        const Rows r = MakeRows(rng, n, polygons);
        for (int i = 0; i <= n; ++i) {
            for (int end : {n, (i + n) / 2}) {
                int plain = i;
                while (plain < end && r.values[size_t(plain)] == r.values[size_t(i < n ? i : 0)])
                    ++plain;
                EXPECT_EQ(kttrace::SkipEqual(r.values.data(), i, end, r.values[size_t(i < n ? i : 0)]),
                          plain);
                const KTPolygon* v = r.owners[size_t(i < n ? i : 0)];
                plain = i;
                while (plain < end && r.owners[size_t(plain)] == v)
                    ++plain;
                EXPECT_EQ(kttrace::SkipEqual(r.owners.data(), i, end, v), plain);
            }
        }
    }
}

TEST(KTTraceRunsTest, MergeAndFillWriteOnlyTheirCellsOfTheRange) {
    std::mt19937 rng(5);
    KTPolygon polygons[3];
    for (int trial = 0; trial < 100; ++trial) {
        const int n = 1 + trial % 29;
        const Rows r = MakeRows(rng, n, polygons);
        std::uniform_int_distribution<int> at(0, n - 1);
        int lo = at(rng), hi = at(rng);
        if (hi < lo)
            std::swap(lo, hi);
        std::vector<int32_t> out(size_t(n + 1), -7), expected = out;
        for (int c = lo; c <= hi; ++c)
            if (r.values[size_t(c)] != INT32_MIN)
                expected[size_t(c)] = r.values[size_t(c)];
        kttrace::MergeWritten(out.data(), r.values.data(), lo, hi, INT32_MIN);
        EXPECT_EQ(out, expected) << lo << " .. " << hi;
        std::fill(expected.begin() + lo, expected.begin() + hi + 1, 5);
        kttrace::Fill(out.data(), lo, hi, 5);
        EXPECT_EQ(out, expected) << lo << " .. " << hi;
    }
}

namespace {

// The cells' runs as the cell writers make them: at each cell the nearest covering span, the first in
// scan order on equal depths, then the cells in runs of one span.
std::vector<KTTraceRun> CellRuns(const std::vector<KTTraceSpan>& spans, int width) {
    std::vector<KTTraceRun> runs;
    for (int x = 0; x < width; ++x) {
        int best = -1;
        uint32_t bestDepth = 0xFFFFFFFFu;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (x < spans[i].first || x > spans[i].last)
                continue;
            const uint32_t d = spans[i].depth.At(x);
            if (best < 0 || d < bestDepth) {
                best = int(i);
                bestDepth = d;
            }
        }
        if (!runs.empty() && runs.back().depth == best)
            continue;
        if (best < 0)
            runs.push_back(KTTraceRun{x, 0, nullptr, -1});
        else
            runs.push_back(KTTraceRun{x, spans[size_t(best)].value, spans[size_t(best)].owner, best});
    }
    runs.push_back(KTTraceRun{width, 0, nullptr, -1});
    runs.push_back(KTTraceRun{INT32_MAX, 0, nullptr, -1});
    return runs;
}

} // namespace

TEST(KTTraceRunsTest, ResolvedRunsGiveEachCellItsNearestSpan) {
    // Spans of several lengths crossing in depth, copies of one span (equal depths), flat spans at one
    // depth, spans whose depths are clamped (past 0 or the far end), spans of one cell, and spans within
    // a few units of depth of each other (nearly equal at many cells).
    std::mt19937 rng(11);
    KTPolygon polygons[48];
    KTTraceRunRow row;
    std::vector<KTTraceSpan> spans;
    std::vector<int32_t> order;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const int width = std::uniform_int_distribution<int>(4, round % 3 == 0 ? 40 : 400)(rng);
        const int count = std::uniform_int_distribution<int>(0, 47)(rng);
        const int kind = round % 5;
        spans.clear();
        KTRowRange range{width - 1, 0};
        for (int k = 0; k < count; ++k) {
            KTTraceSpan s;
            if (k > 0 && std::uniform_int_distribution<int>(0, 5)(rng) == 0) {
                s = spans[size_t(std::uniform_int_distribution<int>(0, k - 1)(rng))];
            } else {
                const int first = std::uniform_int_distribution<int>(1, width - 2)(rng);
                const int span = std::uniform_int_distribution<int>(0, kind == 3 ? 3 : width)(rng);
                const int last = std::min(width - 2, first + span);
                s.first = first;
                s.last = last;
                s.leftX = first - 1 - std::uniform_real_distribution<double>(0, 1)(rng);
                s.width = last - first + 1 + std::uniform_real_distribution<double>(0, 1)(rng);
                auto z = [&]() {
                    if (kind == 1)
                        return std::uniform_int_distribution<int>(0, 3)(rng) * 1.0e6;
                    if (kind == 4)
                        return 1.0e6 + std::uniform_real_distribution<double>(0, 4)(rng);
                    if (kind == 2 && std::uniform_int_distribution<int>(0, 2)(rng) == 0)
                        return std::uniform_real_distribution<double>(-2.0e9, 6.0e9)(rng);
                    return std::uniform_real_distribution<double>(1.0e6, 4.0e9)(rng);
                };
                s.leftZ = z();
                s.rightZ = z();
                s.owner = &polygons[k];
                s.value = k + 1;
            }
            KTScanState::SpanDepth(s);
            range.low = std::min(range.low, s.first);
            range.high = std::max(range.high, s.last);
            spans.push_back(s);
        }
        order.clear();
        for (int k = count - 1; k >= 0; --k)
            order.push_back(k);
        KTTraceRunRow::Order(spans, order);
        row.Reset(width);
        row.Resolve(spans, order, range);
        const std::vector<KTTraceRun> expected = CellRuns(spans, width);
        const std::vector<KTTraceRun>& got = row.Runs();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, expected[i].start) << i;
            EXPECT_EQ(got[i].depth, expected[i].depth) << i;
            EXPECT_EQ(got[i].owner, expected[i].owner) << i;
            EXPECT_EQ(got[i].value, expected[i].value) << i;
        }
    }
}
