// The CAD/3D import filter: a file read by a reader that builds n objects of about 10^4 triangles each
// (as a drawing's layers come out), attached by the framework and converted into meshes of the scene.

#include "import/C3DFilter.h"
#include "import/framework/E3_API.h"
#include "import/framework/TSCENE3D.h"
#include "scene/CSceneObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The reader callback has no parameter that carries the benchmark's size, so the object count
// reaches it through this global, which must be set before Import.
int64_t g_objects = 0;

// A grid of 71 x 71 vertices, 9,800 triangles, per object; each object has its own name.
int32_t LayerReader(e3_STREAM*, e3_SCENE* scene, intptr_t, int32_t command) {
    // Objects are built for command 1 alone, so any other call returns without adding the layers a
    // second time.
    if (command != 1)
        return 0;
    constexpr uint32_t side = 71;
    for (int64_t n = 0; n < g_objects; ++n) {
        auto* o = static_cast<TOBJ3D*>(scene->CreateObject());
        const std::string name = "Layer " + std::to_string(n);
        o->SetName(name.c_str());
        // 71 x 71 makes 5041 vertices, numbered row by row as y * side + x.
        o->SetVertexCount(side * side, 0);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                o->vertices[y * side + x].Set(float(x), float(y), float(n) + std::sin(float(x) * 0.3f));
        // 70 x 70 squares of two triangles make 9800 faces; the counter f below runs through
        // exactly that many.
        o->SetFaceCount((side - 1) * (side - 1) * 2, 0);
        uint32_t f = 0;
        for (uint32_t y = 0; y + 1 < side; ++y)
            for (uint32_t x = 0; x + 1 < side; ++x) {
                // The corners of one square, with d diagonally across from a. The first square has
                // a = 0, b = 1, c = 71 and d = 72, giving triangles 0 1 72 and 0 72 71, which
                // share the diagonal and wind the same way.
                const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                const uint32_t tri[2][3] = {{a, b, d}, {a, d, c}};
                for (const auto& t : tri) {
                    FACEDATA3D* face = o->GetFace(f++);
                    for (int k = 0; k < 3; ++k)
                        face->index[k] = t[k];
                }
            }
    }
    return 0;
}

void BM_C3DFilterImportLayers(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kalvo-cad-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "layers.k3b").string();
    // The content doesn't matter, as LayerReader ignores the stream and makes its own geometry.
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the import.
    std::ofstream(path) << "layers";
    g_objects = state.range(0);
    int64_t meshes = 0;
    for (auto _ : state) {
        // Scene set-up, registration and teardown are paused; only Import is timed.
        state.PauseTiming();
        auto* scene = new CSceneObject;
        scene->AddRef();
        int document = 0;
        {
            C3DFilter filter;
            filter.m_scene = scene;
            filter.m_documentData = &document;
            E3_REGISTRATION record;
            // Has to match the extension of the path above for this reader to be chosen.
            record.extension = "k3b";
            record.description = "Benchmark layers";
            record.typeId = 650;
            record.flags = 0x9;
            record.reader = LayerReader;
            filter.m_services->RegisterFileType(&record);
            state.ResumeTiming();
            filter.Import(path.c_str(), nullptr);
            state.PauseTiming();
            meshes = scene->GetChildCount();
        }
        scene->Release();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["meshes"] = double(meshes);
    // Counts triangles, 9800 per object, to match LayerReader; change both together.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 9800);
}
BENCHMARK(BM_C3DFilterImportLayers)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
