// What a gallery cell costs per item: the ray-traced thumbnail of a material, of an environment and of
// each preset kind's scene, the 256 x 256 texture bake of the material dialog's OK, and reading a
// dropped material block of about 1, 10 and 100 KB.

#include "app/AppClipboard.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "scene/CPreviewSceneRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

CMaterial* CheckerMaterial() {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    CFinish finish = material->finish;
    finish.colorMap.SetPattern(new CCheckerPattern);
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

// Kind 1: a material on the preview objects; kind 1 bare: an environment; 2 to 4: the preset scenes.
void BM_CellThumbnail(benchmark::State& state) {
    const int kind = int(state.range(0));
    const bool environmentOnly = state.range(1) != 0;
    CPreviewSceneRenderer renderer(kind, environmentOnly ? 1 : 0);
    CMaterial* material = CheckerMaterial();
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    environment->AddRef();
    if (kind == 1 && !environmentOnly)
        renderer.ApplyMaterial(material);
    if (environmentOnly)
        renderer.SetEnvironment(environment);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.RenderFrame());
    renderer.SetEnvironment(nullptr);
    state.SetLabel(kind == 1 ? (environmentOnly ? "environment" : "material") : "preset kind");
    material->Release();
    environment->Release();
}
BENCHMARK(BM_CellThumbnail)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond);

void BM_TextureBake(benchmark::State& state) {
    CFinish finish;
    finish.colorMap.SetPattern(new CMarblePattern);
    finish.normalMap.SetPattern(new CBumpsPattern);
    for (auto _ : state) {
        finish.RenderTexture();
        benchmark::DoNotOptimize(finish.texture.GetBits());
    }
}
BENCHMARK(BM_TextureBake)->Unit(benchmark::kMillisecond);

// A material whose image pattern makes its block about kilobytes long.
void BM_ReadDroppedMaterialBlock(benchmark::State& state) {
    const int side = int(std::sqrt(double(state.range(0)) * 1024.0 / 3.0));
    CMaterial* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    CFinish finish = material->finish;
    auto* image = new CImagePattern;
    image->image.bitmap.Create(std::max(side, 1), std::max(side, 1), 24);
    finish.colorMap.SetPattern(image);
    material->SetFinish(finish, nullptr);
    const std::vector<uint8_t> block = BuildMaterialBlock(material, 2);
    for (auto _ : state) {
        uint32_t option = 0;
        CMaterial* read = ReadMaterialBlock(block.data(), block.size(), option);
        benchmark::DoNotOptimize(read);
        delete read;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
    state.counters["block_bytes"] = double(block.size());
    material->Release();
}
BENCHMARK(BM_ReadDroppedMaterialBlock)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
