// One frame of the vector engine with shadow and highlight layers on 1, 2, 4 and 8 threads: a floor
// under a ring of shiny triangles lit by two lights, in a 640 x 480 view at sampling factor 8, from the
// scene input to the traced layers (Render). The trace pass works the effect values out in bands on
// the worker threads; the frame is the same at every thread count.

#include <benchmark/benchmark.h>

#include <cmath>

#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

void AddTriangle(KTPolmo& engine, const CVector& a, const CVector& b, const CVector& c, uint32_t colour,
                 int material) {
    const CVector pts[3] = {a, b, c};
    const int first = engine.AddVertices(pts, 3);
    CVector n;
    CVector::CrossProduct(b - a, c - a, n);
    const int normal = engine.AddNormal(n * (1.0 / n.Length()));
    KTPolygon* p = engine.NewPolygon();
    p->m_material = material;
    p->SetStyles(-2);
    for (int k = 0; k < 3; ++k)
        p->AddVertex(first + k, normal, colour);
}

void BuildScene(KTPolmo& engine, int threads) {
    KTVectorStyles defaults;
    defaults.SetFillMode(0);
    engine.SetDefaultStyles(defaults);
    engine.Reset();
    engine.flags = KTPolmo::kRedrawStatic | KTPolmo::kShadows | KTPolmo::kHighlights;
    engine.minimumSampling = 8;
    engine.highlightLevels = 3;
    engine.traceThreads = threads;
    PolmoViewVolume v;
    v.left = -1, v.top = 0.75, v.width = 2, v.height = 1.5, v.nearPlane = 1, v.farPlane = 100;
    v.viewportWidth = kWidth, v.viewportHeight = kHeight;
    engine.SetProjection(v, false);
    MaterialRecord m[2];
    m[0].diffuse = KTColorRGBA(0x808080FF);
    m[0].highlight = KTColorRGBA(0xFFFFFFFF);
    m[0].shininess = 30.0f;
    m[1].diffuse = KTColorRGBA(0x3070D0FF);
    m[1].highlight = KTColorRGBA(0xFFFFFFFF);
    m[1].shininess = 12.0f;
    const int materials = engine.AddMaterials(m, 2);
    engine.AddLight(KTColorRGBA(0xFFFFFFFF), CVector(4, 1, -2), true, true);
    engine.AddLight(KTColorRGBA(0xFFFFFFFF), CVector(-3, 4, 0), true, true);
    const CVector q[4] = {{-9, -7, -10}, {9, -7, -10}, {9, 7, -10}, {-9, 7, -10}};
    AddTriangle(engine, q[0], q[1], q[2], 0x808080FF, materials);
    AddTriangle(engine, q[0], q[2], q[3], 0x808080FF, materials);
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2 * 3.141592653589793 / 48, r = 2.5 + 0.8 * std::sin(3 * a);
        const CVector c(r * std::cos(a), r * std::sin(a) * 0.8, -6.5 + 0.5 * std::cos(2 * a));
        AddTriangle(engine, c + CVector(-0.4, -0.3, 0), c + CVector(0.4, -0.3, 0.2),
                    c + CVector(0, 0.45, -0.2), 0x3070D0FF, materials + 1);
    }
}

void BM_PolmoEffectsFrame(benchmark::State& state) {
    const int threads = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        KTPolmo engine(128);
        BuildScene(engine, threads);
        state.ResumeTiming();
        if (!engine.Render(true)) {
            state.SkipWithError("the engine refused the frame");
            return;
        }
        benchmark::DoNotOptimize(engine.m_shadows.segments.GetCount());
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_PolmoEffectsFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
