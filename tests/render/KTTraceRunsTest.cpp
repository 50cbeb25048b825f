// The trace pass's run scans stop at the first differing cell wherever it falls among the four a step
// takes, and never read or write past the range's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/KTPolygon.h"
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
