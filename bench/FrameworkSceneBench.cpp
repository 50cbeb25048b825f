// The framework's scene model: attaching a grid mesh (repairs, bounds, corner groups and lighting) and
// welding the vertices of a mesh whose triangles each carry their own three vertices.

#include "import/framework/TSCENE3D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// A square grid of about n vertices, two triangles per cell, smoothing at 45 degrees.
TOBJ3D* Grid(TSCENE3D& scene, int64_t n, bool separate) {
    // The side is the truncated square root, so the grid has at most n vertices: n = 100000 gives
    // side 316 and 99856 vertices.
    auto side = uint32_t(std::sqrt(double(n)));
    auto* o = static_cast<TOBJ3D*>(scene.CreateObject());
    uint32_t cells = (side - 1) * (side - 1);
    if (separate) {
        // Six vertices per cell, three for each of its two triangles, so that no vertex is shared
        // between triangles.
        o->SetVertexCount(cells * 6, 0);
        o->SetFaceCount(cells * 2, 0);
    } else {
        o->SetVertexCount(side * side, 0);
        o->SetFaceCount(cells * 2, 0);
        // Vertices are stored row by row, so grid point (x, y) is vertex y * side + x; the corner
        // indices below rely on this order.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                o->vertices[y * side + x].Set(float(x), float(y), std::sin(float(x) * 0.3f) * 2.0f);
    }
    uint32_t f = 0, v = 0;
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            // With side 100, x = 2 and y = 1 the corners are a = 102, b = 103, c = 202 and d =
            // 203. Both triangles contain the diagonal a-d and run counterclockwise seen from
            // positive z.
            uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            uint32_t tri[2][3] = {{a, b, d}, {a, d, c}};
            for (auto& t : tri) {
                FACEDATA3D* face = o->GetFace(f++);
                for (int k = 0; k < 3; ++k) {
                    if (separate) {
                        // The shared grid index is turned back into coordinates: with side 100,
                        // index 203 becomes (3, 2, 0). Copies of one grid point therefore get
                        // exactly equal coordinates, and each copy has its own vertex number v.
                        uint32_t i = t[k];
                        o->vertices[v].Set(float(i % side), float(i / side), 0.0f);
                        face->index[k] = v++;
                    } else {
                        face->index[k] = t[k];
                    }
                }
            }
        }
    float angle = 0.785398f;
    // The property takes the address of the angle, not its value. The angle is a local, so this
    // address is good only until Grid returns.
    o->SetProperty(300, reinterpret_cast<intptr_t>(&angle));
    return o;
}

void BM_FrameworkAttachObject(benchmark::State& state) {
    for (auto _ : state) {
        // Attaching works on the mesh itself, so each iteration builds a new scene and grid
        // outside the timing; otherwise later iterations would attach an object that is attached
        // already.
        state.PauseTiming();
        auto* scene = new TSCENE3D;
        TOBJ3D* o = Grid(*scene, state.range(0), false);
        // The light is there before the attach, so that the timed call has a light to work with.
        scene->CreateLight();
        state.ResumeTiming();
        scene->AttachObject(o);
        benchmark::DoNotOptimize(o->vertexShades);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    // The rate counts the requested n, not the slightly smaller number of vertices that the
    // truncated side gives.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkAttachObject)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FrameworkWeldVertices(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* scene = new TSCENE3D;
        // The grid size is divided by six because each cell takes six vertices: 10000 gives 1666,
        // side 40, 1521 cells and 9126 vertices, which lie on only 1600 different points.
        TOBJ3D* o = Grid(*scene, state.range(0) / 6, true);
        state.ResumeTiming();
        // The copies of a corner coincide exactly and different grid points are at least 1 apart,
        // so 0.001 is far below the grid spacing.
        o->WeldVertices(0.001f, 0.001f, 0.001f);
        benchmark::DoNotOptimize(o->vertexCount);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkWeldVertices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

#include "import/framework/CAMERA3D.h"
#include "import/framework/CAMERATRANSFORM.h"

#include <random>
#include <vector>

namespace {

// Random view-space triangles around the view volume, about half of them crossing a plane.
void BM_FrameworkClipPolygon(benchmark::State& state) {
    TSCENE3D scene;
    CAMERA3D* camera = scene.CreateCameraNode(false);
    CAMERATRANSFORM& t = *scene.cameraTransform;
    // The view is set up once, before the first Outcode, because the outcodes and the clipping
    // both go through this same transform.
    t.SetupView(*camera, scene);
    const size_t n = size_t(state.range(0));
    // The fixed seed gives the same triangles each time the function is entered, so runs with the
    // same n clip the same input.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f), depth(-0.5f, 6.0f);
    std::vector<SHADE3D> records(3 * n);
    for (SHADE3D& r : records) {
        r = SHADE3D{};
        // The braces make the three draws happen from left to right, so x, y and depth take their
        // numbers in a fixed order; function arguments in parentheses would leave that order to
        // the compiler.
        const VECTOR3D p{coordinate(random), coordinate(random), depth(random)};
        r.screen.real[0] = p.x;
        r.screen.real[1] = p.y;
        r.screen.real[2] = p.z;
        r.color = 0x804020;
        // Each corner carries its outcode in state. It is computed here, outside the timing, so
        // the measured loop holds only the clipping.
        r.state = t.Outcode(p);
    }
    SHADE3D output[8];
    int64_t kept = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            // The corner array and the count are passed in a form that ClipPolygon can change, so
            // both are set up again for each triangle; the output array is reused.
            SHADE3D* corners[3] = {&records[3 * i], &records[3 * i + 1], &records[3 * i + 2]};
            int32_t count = 3;
            kept += t.ClipPolygon(corners, &count, output);
        }
        benchmark::DoNotOptimize(output);
    }
    // The sum of ClipPolygon's results over all passes is divided by the passes, which gives the
    // figure for one pass over the n triangles.
    state.counters["kept"] = double(kept) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkClipPolygon)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

#include "import/framework/TKeyFrame.h"

namespace {

// n animated objects with position, rotation and scale tracks of 10 keys each, evaluated at a time
// between keys.
void BM_FrameworkKeyFrameEvaluate(benchmark::State& state) {
    TSCENE3D scene;
    // The static casts are not checked at run time, so the object returned here has to be a
    // TKeyFrame.
    auto* frame = static_cast<TKeyFrame*>(static_cast<e3_KEYFRAME*>(scene.GetKeyFrame(1)));
    for (int64_t i = 0; i < state.range(0); ++i) {
        e3_OBJECT* o = scene.CreateObject();
        auto* node = static_cast<TKeyNode*>(frame->GetNode(o));
        for (int k = 0; k < 10; ++k) {
            // The ten keys lie at times 0, 10, ... 90.
            const float t = float(k * 10);
            const VECTOR3D p{float(i), float(k), 0}, s{1 + 0.1f * k, 1, 1};
            node->GetPositionKey(t)->SetValue(&p);
            node->GetScaleKey(t)->SetValue(&s);
            node->GetRotationKey(t)->SetAxisAngle(0, 0, 1, 0.1f * float(k));
        }
    }
    // Prepare runs once, after all the keys are set and before the first Evaluate, and stays out
    // of the timing.
    frame->Prepare(2);
    float t = 0.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame->Evaluate(t));
        // The time runs 0.5, 1.5, ... 85.5 and then starts again at 0.5. It never falls on a key,
        // as those are multiples of 10, and stays before the last key at 90.
        t = t > 85.0f ? 0.5f : t + 1.0f;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameworkKeyFrameEvaluate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
