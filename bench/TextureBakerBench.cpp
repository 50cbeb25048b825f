// The texture baker: a lit sphere over a floor baked at 128², 256² and 512² texels on four workers, and
// the layout's overlap check (bucketed) at 10^3, 10^4 and 10^5 triangles beside the pairwise check.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "materials/patterns/Noise.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

namespace {

// Measures the baker's full run on a small lit scene, and its layout overlap test on generated UV
// triangles. BakeMaterial returns a material holding one reference, which BM_BakeSphere gives back
// after its loop. Tiled supplies the same kind of layout to both overlap benchmarks: one calls
// LayoutOverlaps, the other compares every pair itself through UVArea and UVTrianglesOverlap. The
// pairwise one stops at 10,000 triangles, which already make about 50 million pairs.
CMaterial* BakeMaterial(float r, float g, float b) {
    auto* m = new CMaterial;
    m->EnableUndo();
    m->AddRef();
    CFinish f = m->finish;
    f.colorMap.baseColor = CColor(r, g, b);
    f.ambient = CRGBColor(0.1f, 0.1f, 0.1f);
    f.diffuse = 0.6f;
    m->SetFinish(f, nullptr);
    m->SetTime(0.0);
    return m;
}

void BM_BakeSphere(benchmark::State& state) {
    // The tables are set up before the first material is made and freed only after the materials
    // and the scene have been released; keep that order.
    InitNoiseTables();
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    // With the system lights gone, the scene is lit by its ambient colour and the two lights added
    // below.
    scene->RemoveAllSystemLights();
    scene->SetAmbientColor(CColor(1, 1, 1));
    CMaterial* ballMaterial = BakeMaterial(0.8f, 0.3f, 0.2f);
    CMaterial* floorMaterial = BakeMaterial(0.6f, 0.6f, 0.5f);
    auto* floor = new CMeshObject;
    floor->EnableUndo();
    floor->SetObjectFlagBits(C3DObject::kUserObject);
    const int v0 = floor->AddVertex(CSVector(-5, -1, -5)), v1 = floor->AddVertex(CSVector(-5, -1, 5));
    const int v2 = floor->AddVertex(CSVector(5, -1, 5)), v3 = floor->AddVertex(CSVector(5, -1, -5));
    // Both triangles share the diagonal v0-v2 and are wound alike, so the cross product of their
    // edges points up (+y) in each.
    const int quad[2][3] = {{v0, v1, v2}, {v2, v3, v0}};
    for (const auto& t : quad) {
        // The reference is fetched after AddTriangle and dropped before the next one, so growth of
        // the triangle storage cannot leave it dangling.
        KTMeshTriangle& tri = floor->GetTriangle(floor->AddTriangle());
        tri.vertices[0] = uint16_t(t[0]), tri.vertices[1] = uint16_t(t[1]), tri.vertices[2] = uint16_t(t[2]);
    }
    scene->AddChild(floor);
    floor->AddSurface("floor", floorMaterial);
    auto* ball = new CSphereObject;
    ball->EnableUndo();
    ball->SetObjectFlagBits(C3DObject::kUserObject);
    scene->AddChild(ball);
    ball->SetRadius(1.0);
    ball->SetSegments(48);
    ball->SetRings(24);
    ball->Regenerate();
    // Handles a ball with or without surfaces: with three, each gets the material; with none, the
    // lower bound of 1 gives one pass, which adds a surface.
    for (int i = 0; i < std::max(ball->GetSurfaceCount(), 1); ++i)
        if (i < ball->GetSurfaceCount())
            ball->SetSurfaceMaterial(i, ballMaterial, false, false);
        else
            ball->AddSurface("s", ballMaterial);
    for (const auto& [at, level] : {std::pair{CVector(4, 6, 4), 1.0f}, std::pair{CVector(-5, 4, 2), 0.6f}}) {
        CLightObject* light = scene->AddNewLight(false, false, false);
        light->GetTransform()->SetMatricesIdentity();
        light->SetLightPosition(at);
        light->SetColor(CColor(level, level, level));
    }
    const int size = int(state.range(0));
    for (auto _ : state) {
        // A new baker per pass, so the time includes its construction and destruction as well as
        // Bake.
        KTTextureBaker baker(new CDrawingParameters, ball, scene, size, size, 3, true);
        baker.SetWorkerCount(4);
        benchmark::DoNotOptimize(baker.Bake());
    }
    // Computed in double, so the product cannot overflow an int. At 256, ten passes in 2 s give
    // 65,536 * 10 / 2 = 327,680 texels/s.
    state.counters["texels/s"] = benchmark::Counter(double(size) * size * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    ballMaterial->Release();
    floorMaterial->Release();
    scene->Release();
    FreeNoiseTables();
}
BENCHMARK(BM_BakeSphere)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Non-overlapping tiles: the check has to look at every neighbourhood.
std::vector<const KTMeshTriangle*> Tiled(std::vector<KTMeshTriangle>& storage, int n) {
    // Each tile holds two triangles: n = 1000 needs 500 tiles, so side is 23, and the loops stop
    // once 1000 triangles are stored. An odd n ends with one more than asked, as tiles are added
    // whole.
    const int side = int(std::ceil(std::sqrt(n / 2.0)));
    storage.clear();
    for (int i = 0; i < side && int(storage.size()) < n; ++i)
        for (int j = 0; j < side && int(storage.size()) < n; ++j) {
            KTMeshTriangle a, b;
            const float x = float(i), y = float(j);
            // The two right triangles face each other across the tile's diagonal. Within a unit
            // tile the long edge of a lies on u + v = 0.98 and that of b on u + v = 1.02, which
            // leaves a thin gap between them.
            a.u[0] = x, a.v[0] = y, a.u[1] = x + 0.98f, a.v[1] = y, a.u[2] = x, a.v[2] = y + 0.98f;
            b.u[0] = x + 1, b.v[0] = y + 0.02f, b.u[1] = x + 1, b.v[1] = y + 1, b.u[2] = x + 0.02f, b.v[2] = y + 1;
            storage.push_back(a);
            storage.push_back(b);
        }
    // Pointers are taken only once storage is full, since push_back may move its elements. The
    // caller must keep storage alive and unchanged while it uses the result.
    std::vector<const KTMeshTriangle*> order;
    for (const KTMeshTriangle& t : storage)
        order.push_back(&t);
    return order;
}

void BM_LayoutOverlapsBucketed(benchmark::State& state) {
    std::vector<KTMeshTriangle> storage;
    const std::vector<const KTMeshTriangle*> order = Tiled(storage, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(KTTextureBaker::LayoutOverlaps(order));
}
BENCHMARK(BM_LayoutOverlapsBucketed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LayoutOverlapsPairwise(benchmark::State& state) {
    std::vector<KTMeshTriangle> storage;
    const std::vector<const KTMeshTriangle*> order = Tiled(storage, int(state.range(0)));
    for (auto _ : state) {
        bool rejected = false;
        // The tiles do not overlap, so no early exit is expected and the full count of n(n - 1)/2
        // pairs is run: 499,500 for 1000 triangles.
        for (size_t later = 1; later < order.size() && !rejected; ++later)
            for (size_t earlier = 0; earlier < later && !rejected; ++earlier)
                rejected = KTTextureBaker::UVArea(*order[later]) == 0.0f ||
                           KTTextureBaker::UVTrianglesOverlap(*order[later], *order[earlier]);
        benchmark::DoNotOptimize(rejected);
    }
}
BENCHMARK(BM_LayoutOverlapsPairwise)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
