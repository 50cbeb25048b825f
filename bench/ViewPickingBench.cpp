// Picking under the mouse as the scene views do it: the camera's selection pass at the window's centre
// (5 x 5 pixels) through an off-screen GL context, and the walk of its records back to the objects
// through the context's name table; beside it one ray cast through the ray tracer's scene of the same
// objects. Scenes of 10^2, 10^3 and 10^4 small spheres and one fine sphere; the mesh's own triangle lookup.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/CSphereObject.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "render/KTGLPickNames.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

namespace {

// count spheres in a square grid in front of the camera, or one sphere of about `triangles` triangles
// when count is 1.
struct PickScene {
    // The scene is kept alive by the one reference taken in the constructor and given up in the
    // destructor. The camera comes from the scene and is not released separately.
    CSceneObject* scene = nullptr;
    CCameraObject* camera = nullptr;
    int64_t triangles = 0;

    PickScene(int count, int fineTriangles) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        // The smallest square grid that holds count spheres: 1000 gives 32 columns, with 8 spheres
        // in the last row.
        const int side = std::max(1, int(std::ceil(std::sqrt(double(count)))));
        for (int i = 0; i < count; ++i) {
            auto* sphere = new CSphereObject;
            sphere->EnableUndo();
            // With about 2 * segments * (rings - 1) triangles and half as many ring steps as
            // segments, the square root gives the segments: 100000 leads to 316 segments, 159
            // rings and roughly 99856 triangles. fineTriangles is ignored unless count is 1.
            const int segments = count == 1 ? std::max(8, int(std::sqrt(fineTriangles))) : 8;
            sphere->SetSegments(segments);
            sphere->SetRings(count == 1 ? segments / 2 + 1 : 5);
            // Half a grid cell, so neighbouring spheres just touch: with 10 columns the cells are
            // 0.3 wide and the radius is 0.15.
            sphere->SetRadius(count == 1 ? 1.5 : 1.5 / side);
            sphere->Regenerate();
            // Column i % side and row i / side (an integer division), with 0.5 added to reach the
            // cell's centre. For i = 37 and 10 columns that is column 7, row 3: x = 0.75, y =
            // -0.45.
            const double x = count == 1 ? 0.0 : -1.5 + 3.0 * (i % side + 0.5) / side;
            const double y = count == 1 ? 0.0 : -1.5 + 3.0 * (i / side + 0.5) / side;
            sphere->SetPathPosition(CVector(x, y, 0));
            scene->AddChild(sphere);
            triangles += sphere->GetTriangleCount();
        }
        camera = scene->CreateViewCamera("bench");
        camera->SetFrontView();
        scene->UpdateBounds();
    }
    ~PickScene() { scene->Release(); }
};

void BM_ViewPick(benchmark::State& state, int count, int fineTriangles) {
    PickScene s(count, fineTriangles);
    CGLDrawingDIB dib;
    if (!dib.Create(320, 240, 24, 1)) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    CDrawingParameters parameters;
    parameters.glContext = &dib.GetContext();
    parameters.glTarget = &dib;
    parameters.SetCamera(s.camera);
    parameters.drawFlags = 0x80001400 | kDrawFilled;
    // Done once before the loop, so a timed pass covers only the pick and the reading of its
    // records. The size must match the bitmap's, as the pick at 160, 120 counts on being its
    // centre.
    s.camera->SetupProjection(&parameters, 320, 240, true);
    dib.ApplyProjection(&parameters);
    std::vector<uint32_t> buffer(1000);
    int picked = 0;
    for (auto _ : state) {
        const int hits = s.camera->PickSceneAt(&parameters, 160, 120, buffer.data(), int(buffer.size()));
        const std::vector<KTGLHitRecord> records =
            KTGLPickNames::ReadHits(buffer.data(), buffer.size(), hits);
        // Only the first name of a record is looked up, and records without names are skipped. The
        // running total gives the lookups a visible result that cannot be optimised away.
        for (const KTGLHitRecord& r : records)
            if (!r.names.empty() && dib.GetContext().GetPickNames().ObjectOf(r.names[0]) != nullptr)
                ++picked;
        benchmark::DoNotOptimize(picked);
    }
    state.counters["objects"] = count;
    state.counters["triangles"] = double(s.triangles);
    // An inverted rate turns into time per pick: 2000 picks in 0.5 s give 0.002 / 0.5 = 0.004,
    // whose inverse is 250 microseconds.
    state.counters["us_per_pick"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RayCast(benchmark::State& state, int count, int fineTriangles) {
    PickScene s(count, fineTriangles);
    s.scene->UpdateRenderTransform(s.camera);
    // Built before the loop, after the render transforms are updated for the same camera, so
    // us_per_ray leaves the construction out.
    KTRayTraceScene trace(s.scene, s.camera);
    int hit = 0;
    for (auto _ : state) {
        // A fresh ray for every pass, so nothing a previous intersection left in it carries over.
        // Prepare follows once origin and direction are set.
        KTTraceRay ray;
        ray.origin = CSVector(0.0f, 0.0f, 0.0f);
        ray.direction = CSVector(0.0f, 0.0f, -1.0f);
        ray.Prepare();
        if (trace.IntersectNearest(ray))
            ++hit;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["objects"] = count;
    state.counters["triangles"] = double(s.triangles);
    state.counters["us_per_ray"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The triangle lookup alone: a segment through the fine sphere's hierarchy (built before timing).
void BM_MeshTrianglePick(benchmark::State& state, int fineTriangles) {
    PickScene s(1, fineTriangles);
    auto* mesh = dynamic_cast<CMeshObject*>(s.scene->GetChildAt(0));
    if (!mesh) {
        state.SkipWithError("no sphere");
        return;
    }
    float at = 0.0f;
    // The untimed first lookup, so that the loop does not pay for building the hierarchy. Both
    // ends of the segment lie well outside the sphere of radius 1.5.
    int hit = mesh->PickTriangle(CSVector(0.01f, 0.02f, 10.0f), CSVector(0.01f, 0.02f, -10.0f), at);
    for (auto _ : state) {
        hit += mesh->PickTriangle(CSVector(0.01f, 0.02f, 10.0f), CSVector(0.01f, 0.02f, -10.0f), at);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["triangles"] = double(s.triangles);
}

// The view picks are timed by wall clock, since a GL driver may work outside this thread's CPU
// time; the ray and mesh benchmarks below keep the default CPU time.
BENCHMARK_CAPTURE(BM_ViewPick, spheres_100, 100, 0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewPick, spheres_1000, 1000, 0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewPick, spheres_10000, 10000, 0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewPick, one_fine_sphere, 1, 100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewPick, fine_sphere_1000, 1, 1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewPick, fine_sphere_10000, 1, 10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MeshTrianglePick, fine_sphere_1000, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MeshTrianglePick, fine_sphere_100000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RayCast, spheres_100, 100, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RayCast, spheres_1000, 1000, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RayCast, spheres_10000, 10000, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RayCast, one_fine_sphere, 1, 100000)->Unit(benchmark::kMicrosecond);

} // namespace
