// Rebuilding the parametric meshes at their default and their largest resolution.
#include <benchmark/benchmark.h>

#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CTorusObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CSphereObject.h"

namespace {

// Only the Regenerate calls are timed. The cone is built and its settings are applied before the
// loop, so the setters cost nothing in the result.
void BM_RebuildCone(benchmark::State& state) {
    CConeObject cone;
    cone.SetSides(int(state.range(0)));
    cone.SetHeightSegments(int(state.range(1)));
    cone.SetRadii(0.2, 0.5);
    for (auto _ : state) {
        cone.Regenerate();
        // Handing the count to DoNotOptimize keeps the compiler from treating the rebuilt mesh's
        // result as unused.
        benchmark::DoNotOptimize(cone.GetTriangleCount());
    }
    // Read after the loop, once the mesh has been rebuilt. A plain counter is reported as it
    // stands, not divided by the iterations.
    state.counters["triangles"] = cone.GetTriangleCount();
    // Items are triangles, so the reported rate is triangles per second and can be compared across
    // resolutions: 1000 iterations of a 500-triangle mesh count as 500,000 items. This relies on
    // every pass giving the same count.
    state.SetItemsProcessed(state.iterations() * cone.GetTriangleCount());
}
// Each pair is sides, then height segments, in the order the body reads range(0) and range(1).
BENCHMARK(BM_RebuildCone)->Args({16, 4})->Args({64, 64})->Args({256, 64})->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The first argument sets the segments and the second the rings, so {256, 128} is 256 segments by
// 128 rings.
void BM_RebuildSphere(benchmark::State& state) {
    CSphereObject sphere;
    sphere.SetSegments(int(state.range(0)));
    sphere.SetRings(int(state.range(1)));
    for (auto _ : state) {
        sphere.Regenerate();
        benchmark::DoNotOptimize(sphere.GetTriangleCount());
    }
    state.counters["triangles"] = sphere.GetTriangleCount();
    state.SetItemsProcessed(state.iterations() * sphere.GetTriangleCount());
}
BENCHMARK(BM_RebuildSphere)->Args({16, 16})->Args({64, 64})->Args({256, 128})->Unit(benchmark::kMicrosecond);

void BM_RebuildGeoSphere(benchmark::State& state) {
    CGeoSphereObject geo;
    geo.SetSubdivisionLevel(int(state.range(0)));
    for (auto _ : state) {
        geo.Regenerate();
        benchmark::DoNotOptimize(geo.GetTriangleCount());
    }
    state.counters["triangles"] = geo.GetTriangleCount();
    state.SetItemsProcessed(state.iterations() * geo.GetTriangleCount());
}
BENCHMARK(BM_RebuildGeoSphere)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Rebuilds the object until the timer is done; items are triangles.
template <class T> void RunRebuilds(benchmark::State& state, T& object) {
    // The caller must have set the object up already. The same object is rebuilt on each pass, so
    // only the first pass starts from a freshly configured one.
    for (auto _ : state) {
        object.Regenerate();
        benchmark::DoNotOptimize(object.GetTriangleCount());
    }
    state.counters["triangles"] = object.GetTriangleCount();
    state.SetItemsProcessed(state.iterations() * object.GetTriangleCount());
}

void BM_RebuildCube(benchmark::State& state) {
    CCubeObject cube;
    // One argument drives all three directions: 16 means 16 × 16 × 16 segments.
    const int n = int(state.range(0));
    cube.SetWidthSegments(n);
    cube.SetHeightSegments(n);
    cube.SetDepthSegments(n);
    RunRebuilds(state, cube);
}
BENCHMARK(BM_RebuildCube)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_RebuildPlane(benchmark::State& state) {
    CPlaneObject plane;
    // Work grows with the square of the argument: 128 asks for 128 × 128 = 16,384 cells.
    const int n = int(state.range(0));
    plane.SetWidthSegments(n);
    plane.SetHeightSegments(n);
    RunRebuilds(state, plane);
}
BENCHMARK(BM_RebuildPlane)->Arg(1)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

void BM_RebuildTorus(benchmark::State& state) {
    CTorusObject torus;
    torus.SetRingSegments(int(state.range(0)));
    torus.SetTubeSegments(int(state.range(1)));
    RunRebuilds(state, torus);
}
BENCHMARK(BM_RebuildTorus)->Args({32, 16})->Args({64, 64})->Args({255, 128})->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The pyramid is five vertices and six triangles whatever its counts: one size.
void BM_RebuildPyramid(benchmark::State& state) {
    // This benchmark is registered without arguments, so the body must not read state.range.
    CPyramidObject pyramid;
    RunRebuilds(state, pyramid);
}
BENCHMARK(BM_RebuildPyramid)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Arg 0: the default tetrahedron-family solid; arg 1: the icosahedral kind with all three face families
// and raised centres, the most triangles the construction makes.
void BM_RebuildPolyhedron(benchmark::State& state) {
    CPolyhedronObject polyhedron;
    // The argument picks a case, not a size; any value other than 1 keeps the constructor's
    // settings.
    if (state.range(0) == 1) {
        polyhedron.SetType(2);
        polyhedron.CopyShapeWeights(CVector(0.3, 0.3, 0.0));
        polyhedron.CopyFaceHeights(CVector(110.0, 110.0, 110.0));
    }
    RunRebuilds(state, polyhedron);
}
BENCHMARK(BM_RebuildPolyhedron)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
