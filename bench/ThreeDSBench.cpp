// The 3DS filter: import of files of 10^3, 10^4 and 10^5 faces (the last over two meshes of half as
// many), beside assimp's library reading the same files, and export of the scenes they give.

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "import/C3DSFilter.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CSceneObject.h"
#include "tests/import/C3DSFilterTestFiles.h"

namespace {

using namespace threedstest;

// A grid of 2 k^2 faces.
TestMesh Grid(const std::string& name, int k, float offset) {
    TestMesh m;
    m.name = name;
    for (int y = 0; y <= k; ++y)
        for (int x = 0; x <= k; ++x) {
            // The height repeats through seven steps from 0 to 0.6, so the surface is not flat: x
            // = 3, y = 4 gives 12 % 7 = 5, so 0.5.
            m.points.push_back({float(x) + offset, float(y), float((x * y) % 7) * 0.1f});
            // Spreads the texture once over the grid, from 0 to 1 each way; k must be at least 1.
            m.texels.push_back({float(x) / float(k), float(y) / float(k)});
        }
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            // Points run row by row, k + 1 to a row. For k = 2 the first cell gives faces (0, 1,
            // 4) and (0, 4, 3).
            const auto i = uint16_t(y * (k + 1) + x);
            m.faces.push_back({i, uint16_t(i + 1), uint16_t(i + k + 2)});
            m.faces.push_back({i, uint16_t(i + k + 2), uint16_t(i + k + 1)});
        }
    m.smoothing.assign(m.faces.size(), 1);
    m.groups = {{"Mat", {}}};
    // One group lists every face by a 16-bit number, which limits k to 181 (65,522 faces); the
    // point numbers alone would allow 255.
    for (size_t f = 0; f < m.faces.size(); ++f)
        m.groups[0].second.push_back(uint16_t(f));
    return m;
}

// The file of about `faces` faces, written once.
std::string FileOf(int faces) {
    static std::map<int, std::string> files;
    // An empty path means this process has not written the file yet. Import, assimp and export
    // runs with the same count then share one file.
    auto& path = files[faces];
    if (!path.empty())
        return path;
    TestFile f;
    f.materials = {TestMaterial("Mat")};
    if (faces > 65000) {
        // Each half has 2 * 158 * 158 = 49,928 faces, 99,856 together, which keeps face numbers
        // within 16 bits. The offset of 200 puts B clear of A, which spans 0 to 158 in x.
        f.meshes = {Grid("A", 158, 0), Grid("B", 158, 200)};
    } else {
        // Solves 2k² = faces and rounds: 1000 gives k = 22 and 968 faces, 10,000 gives k = 71 and
        // 10,082.
        const int k = int(std::lround(std::sqrt(faces / 2.0)));
        f.meshes = {Grid("A", k, 0)};
    }
    path =
        (std::filesystem::temp_directory_path() / ("kalvo_bench_" + std::to_string(faces) + ".3ds")).string();
    const Bytes bytes = FileBytes(f);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Answers message boxes with a fixed value for as long as it lives, so that no box halts a run,
// then puts the earlier handler back. Instances must end in the reverse order of their creation,
// or a stale handler is restored.
struct QuietBoxes {
    QuietBoxes() {
        previous = platform::SetMessageBoxHandler(
            [](const std::string&, const std::string&, unsigned) { return 7; });
    }
    ~QuietBoxes() { platform::SetMessageBoxHandler(previous); }
    platform::MessageBoxHandler previous;
};

// Returns the scene with one reference, which the caller must release. The filter and the
// animation parameters are local and end with this call.
CSceneObject* ImportInto(const std::string& path) {
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    CAnimationParameters parameters;
    C3DSFilter filter;
    filter.m_scene = scene;
    filter.m_animationParameters = &parameters;
    filter.Import(path.c_str(), nullptr);
    return scene;
}

void BM_Import3DS(benchmark::State& state) {
    QuietBoxes quiet;
    const std::string path = FileOf(int(state.range(0)));
    for (auto _ : state) {
        // Creating and releasing the scene are part of the timed work.
        CSceneObject* scene = ImportInto(path);
        benchmark::DoNotOptimize(scene->GetChildCount());
        scene->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Import3DS)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AssimpRead3DS(benchmark::State& state) {
    const std::string path = FileOf(int(state.range(0)));
    for (auto _ : state) {
        // The importer owns the scene it returns and frees it at the end of the pass, so that cost
        // is timed too. Flags of 0 ask for no post-processing.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        benchmark::DoNotOptimize(scene);
        if (!scene)
            state.SkipWithError("assimp could not read the file");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AssimpRead3DS)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Export3DS(benchmark::State& state) {
    QuietBoxes quiet;
    // Imported once before the loop, so only the export is timed; every pass writes to the same
    // output path.
    CSceneObject* scene = ImportInto(FileOf(int(state.range(0))));
    CAnimationParameters parameters;
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("kalvo_bench_out_" + std::to_string(state.range(0)) + ".3ds"))
                                .string();
    for (auto _ : state) {
        C3DSFilter filter;
        filter.m_scene = scene;
        filter.m_animationParameters = &parameters;
        if (!filter.Export(out.c_str(), nullptr, nullptr))
            state.SkipWithError(filter.GetErrorText(true).GetString());
    }
    scene->Release();
    // Counts the requested faces, not the rounded number in the file: the 1000 run really holds
    // 968.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Export3DS)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
