// Reads arbitrary bytes as a 3DS file: the chunk check, the toolkit's read and the import into a scene.
//
// KALVO_3DS_WRITE_SEEDS=<folder> writes the seed files into the folder and exits.

#include "import/C3DSFilter.h"
#include "platform/MessageBox.h"
#include "platform/threeds/ThreeDSToolkit.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"
#include "scene/CSceneObject.h"
#include "tests/import/C3DSFilterTestFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void WriteSeeds(const char* folder) {
    for (const auto& [name, bytes] : threedstest::SeedFiles()) {
        const std::string path = std::string(folder) + "/" + name + ".3ds";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
}

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_3DS_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    // Every box is answered No (the scaling question leaves the scene as it is).
    platform::SetMessageBoxHandler(
        [](const std::string&, const std::string&, unsigned) { return int(platform::kAnswerNo); });
    g_path = "/tmp/threeds_fuzz_" + std::to_string(getpid()) + ".3ds";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    std::vector<platform::threeds::CheckedMesh> meshes;
    std::string reason;
    platform::threeds::CheckChunks(copy.data(), copy.size(), true, meshes, reason);

    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    CAnimationParameters parameters;
    CExtentObject extent;
    {
        C3DSFilter filter;
        filter.m_scene = scene;
        filter.m_animationParameters = &parameters;
        filter.m_extent = &extent;
        filter.Import(g_path.c_str(), nullptr);
    }
    scene->Release();
    return 0;
}
