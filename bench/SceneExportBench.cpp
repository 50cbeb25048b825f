// The scene exports by triangle count: a sphere of about 10^3, 10^4 and 6·10^4 triangles written as a
// XAML 3D document (resources form) and as a COLLADA document, each into the temporary folder.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "export/KTPapervision3DFilter.h"
#include "export/KTXAML3DExportData.h"
#include "geometry/CSphereObject.h"
#include "movie/KTExportData.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

namespace {

namespace fs = std::filesystem;

// Times two scene writers on the same input. SphereScene builds a scene with one camera and one
// sphere before the timed loop, and both benchmarks export it again and again, with fresh export
// data each pass, into a folder of their own. It holds its own references on scene and sphere
// until its destructor, so the triangle count can still be read after the loop. The byte count
// comes from the file the last pass left.
struct SphereScene {
    explicit SphereScene(int segments) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        // No reference is taken on the camera here, so it is used only while the scene is held.
        camera = scene->AddNewCamera(true, false);
        sphere = new CSphereObject;
        sphere->EnableUndo();
        sphere->AddRef();
        sphere->SetName("Ball");
        sphere->SetSegments(segments);
        sphere->SetRings(segments / 2);
        sphere->Regenerate();
        scene->AddChild(sphere);
    }
    ~SphereScene() {
        sphere->Release();
        scene->Release();
    }
    CSceneObject* scene;
    CCameraObject* camera;
    CSphereObject* sphere;
};

fs::path BenchFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / "kalvo-bench" / name;
    fs::create_directories(folder);
    return folder;
}

void BM_ExportXamlScene(benchmark::State& state) {
    SphereScene s(int(state.range(0)));
    const fs::path folder = BenchFolder("xaml3d");
    for (auto _ : state) {
        KTXAML3DExportData data;
        data.OpenOutput(folder.c_str(), "scene", "xaml", true);
        benchmark::DoNotOptimize(s.scene->WriteXamlScene(data, s.camera));
        data.CloseOutput();
    }
    state.counters["triangles"] = s.sphere->GetTriangleCount();
    state.counters["bytes"] = double(fs::file_size(folder / "scene.xaml"));
}
// Rings are half the segments and a sphere has 2 * segments * (rings - 1) triangles, so 32 gives 2
// * 32 * 15 = 960, 100 gives 9800 and 250 gives 62000.
BENCHMARK(BM_ExportXamlScene)->Arg(32)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_ExportCollada(benchmark::State& state) {
    SphereScene s(int(state.range(0)));
    CAnimationParameters parameters;
    const fs::path folder = BenchFolder("collada");
    for (auto _ : state) {
        // Every pass starts from an empty folder; removing and creating it falls inside the timed
        // loop and counts in the result.
        fs::remove_all(folder);
        fs::create_directories(folder);
        KTPapervision3DFilter filter;
        filter.m_scene = s.scene;
        filter.m_camera = s.camera;
        filter.m_animationParameters = &parameters;
        KTExportData data;
        data.m_folder = folder.c_str();
        data.m_baseName = "scene";
        data.m_extension = "dae";
        data.m_fileName = "scene.dae";
        benchmark::DoNotOptimize(filter.Export(&data, nullptr, nullptr));
    }
    state.counters["triangles"] = s.sphere->GetTriangleCount();
    state.counters["bytes"] = double(fs::file_size(folder / "scene.dae"));
}
BENCHMARK(BM_ExportCollada)->Arg(32)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);

} // namespace
