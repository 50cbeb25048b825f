// The framework scene's viewer on a grid mesh of n triangles: picking a point over the middle of the
// grid, and zooming the camera to the extents of the scene.

#include "import/framework/CAMERA3D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// A wavy square grid of about n triangles in the xy plane, seen from above, attached.
std::unique_ptr<TSCENE3D> GridScene(int64_t n) {
    auto scene = std::make_unique<TSCENE3D>();
    // Two triangles per cell make the cells per side the square root of n / 2, and one more vertex
    // than cells is needed: n = 10000 gives 70 cells, side 71 and 9800 triangles.
    const auto side = uint32_t(std::sqrt(double(n) / 2.0)) + 1;
    auto* o = static_cast<TOBJ3D*>(scene->CreateObject());
    o->SetVertexCount(side * side, 0);
    o->SetFaceCount((side - 1) * (side - 1) * 2, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            o->vertices[y * side + x].Set(float(x), float(y), std::sin(float(x) * 0.3f) * 0.5f);
    uint32_t f = 0;
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            // Both triangles run counterclockwise seen from positive z, the side on which the
            // camera is placed.
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tri[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& t : tri) {
                FACEDATA3D* face = o->GetFace(f++);
                for (int k = 0; k < 3; ++k)
                    face->index[k] = t[k];
            }
        }
    scene->FinishLoad();
    scene->options &= ~(kOptionBoxes | kOptionBoxes2);
    CAMERA3D* camera = scene->CreateCameraNode(false);
    camera->MakeCurrent();
    const float middle = float(side) / 2;
    // The up argument is a point, not a direction: it lies one unit along y from the eye. For side
    // 71 the eye is (35.5, 35.5, 106.5), the aim (35.5, 35.5, 0) and the up point (35.5, 36.5,
    // 106.5), so up is at right angles to the line of sight.
    const VECTOR3D eye{middle, middle, float(side) * 1.5f}, aim{middle, middle, 0},
        up{middle, middle + 1, float(side) * 1.5f};
    camera->SetPosition(&eye, 1);
    camera->SetTarget(&aim, 1);
    camera->SetUpPoint(&up, 1);
    return scene;
}

void BM_FrameworkPickObject(benchmark::State& state) {
    auto scene = GridScene(state.range(0));
    PICKREQUEST3D request;
    request.x = 203;
    request.y = 197;
    request.flags = 0x101;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene->PickObject(&request));
    }
    // The request carries the picked node back. A point that missed the grid would time a
    // different search, so an empty node turns the run into an error.
    if (!request.node)
        state.SkipWithError("nothing picked");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkPickObject)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FrameworkZoomExtents(benchmark::State& state) {
    auto scene = GridScene(state.range(0));
    ZOOMEXTENTS3D options;
    options.flags = 0x1 | (3u << 8);
    // The camera is not put back between iterations, so from the second one on the zoom starts
    // where the previous one left it.
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->ZoomExtents(&options));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkZoomExtents)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
