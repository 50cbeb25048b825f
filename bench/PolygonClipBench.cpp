// The polygon clipper against CGAL's exact boolean set operations on the same pair: two simple
// star-shaped polygons of n vertices each (random radii at ascending angles), the second turned and
// shifted, so that their boundaries cross about n times. The CGAL side converts the two polygons to
// its exact kernel inside the timed loop, as a caller with double coordinates would.

#include <benchmark/benchmark.h>

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/KTPolygonClip.h"

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
using ExactPolygon = CGAL::Polygon_2<Exact>;
using ExactPolygonWithHoles = CGAL::Polygon_with_holes_2<Exact>;

// Times the clipper and CGAL on equal input: fixed seeds make every benchmark of a given size see
// the same two stars. Pair holds them as plain vertices; ToPolygon turns them into clipper
// polygons once before the loop, while ToExact runs inside the loop. Clipper results are freed
// within the iteration that made them, so freeing is part of the measured time, as is the
// destruction of CGAL's results.
std::vector<KTClipVertex> Star(int n, unsigned seed, double turn, double shift) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> radius(50, 100);
    std::vector<KTClipVertex> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Ascending angles make the outline simple and counter-clockwise, the orientation CGAL's
        // set operations require of an outer boundary.
        const double a = turn + 2 * M_PI * i / n;
        const double r = radius(random);
        v[static_cast<size_t>(i)] = {shift + r * std::cos(a), r * std::sin(a)};
    }
    return v;
}

struct Pair {
    std::vector<KTClipVertex> a, b;
    explicit Pair(int n) : a(Star(n, 1, 0, 0)), b(Star(n, 2, 0.5 / n, 20)) {}
};

// The contour takes plain pointers to vertices and tags, hence the non-const argument. The caller
// gives the polygon back through KTDeletePolygon.
KTClipPolygon* ToPolygon(std::vector<KTClipVertex>& v) {
    std::vector<int32_t> tags(v.size(), 0);
    KTClipContour c{static_cast<int32_t>(v.size()), v.data(), tags.data()};
    KTClipPolygon* p = KTNewPolygon();
    KTAddContour(p, &c, 0);
    return p;
}

ExactPolygon ToExact(const std::vector<KTClipVertex>& v) {
    ExactPolygon p;
    for (const KTClipVertex& q : v) {
        // A double converts to the exact kernel without rounding, so both libraries work on
        // identical coordinates.
        p.push_back(Exact::Point_2(q.x, q.y));
    }
    return p;
}

void BM_KTPolygonClipIntersection(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    KTClipPolygon* a = ToPolygon(pair.a);
    KTClipPolygon* b = ToPolygon(pair.b);
    for (auto _ : state) {
        // The result struct lives on the stack and starts zeroed; its contours are released below
        // by KTFreePolygonContours, while KTDeletePolygon is kept for polygons made by
        // KTNewPolygon.
        KTClipPolygon result{};
        KTPolygonClip(KTClipIntersection, a, b, &result);
        benchmark::DoNotOptimize(result.numContours);
        KTFreePolygonContours(&result);
    }
    KTDeletePolygon(a);
    KTDeletePolygon(b);
}
BENCHMARK(BM_KTPolygonClipIntersection)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_KTPolygonClipUnion(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    KTClipPolygon* a = ToPolygon(pair.a);
    KTClipPolygon* b = ToPolygon(pair.b);
    for (auto _ : state) {
        KTClipPolygon result{};
        KTPolygonClip(KTClipUnion, a, b, &result);
        benchmark::DoNotOptimize(result.numContours);
        KTFreePolygonContours(&result);
    }
    KTDeletePolygon(a);
    KTDeletePolygon(b);
}
BENCHMARK(BM_KTPolygonClipUnion)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Same union as above, but delivered as triangle strips, so the difference between the two timings
// shows what the strip output costs.
void BM_KTTristripClipUnion(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    KTClipPolygon* a = ToPolygon(pair.a);
    KTClipPolygon* b = ToPolygon(pair.b);
    for (auto _ : state) {
        KTClipTristrip result{};
        KTTristripClip(KTClipUnion, a, b, &result);
        benchmark::DoNotOptimize(result.numStrips);
        KTFreeTristrip(&result);
    }
    KTDeletePolygon(a);
    KTDeletePolygon(b);
}
BENCHMARK(BM_KTTristripClipUnion)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CgalIntersection(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // An intersection may fall into several pieces, so the output is a list, new in each
        // iteration.
        std::vector<ExactPolygonWithHoles> out;
        CGAL::intersection(ToExact(pair.a), ToExact(pair.b), std::back_inserter(out));
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_CgalIntersection)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CgalUnion(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ExactPolygonWithHoles out;
        // join fills its output when the two polygons overlap, which Pair ensures; the union is
        // then one piece, possibly with holes.
        CGAL::join(ToExact(pair.a), ToExact(pair.b), out);
        benchmark::DoNotOptimize(out.number_of_holes());
    }
}
BENCHMARK(BM_CgalUnion)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
