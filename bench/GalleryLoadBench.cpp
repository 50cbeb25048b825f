// Loading the galleries at start: n item files in 10 categories of each gallery. Materials are read at
// once; the animations are only listed (read on first use).

#include "app/CKalvo3DApp.h"
#include "materials/CMaterial.h"
#include "platform/ResourceModule.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kCategories = 10;

// A folder of galleries with n materials and n animations, made once per size.
fs::path GalleryFolder(int64_t n) {
    // The process number keeps runs at the same time apart, and n keeps the sizes apart.
    const fs::path root = fs::temp_directory_path() /
                          ("kalvo_gallery_bench_" + std::to_string(getpid()) + "_" + std::to_string(n));
    // The marker is written after the last item, so a folder left half filled by an interrupted
    // run is not taken for a finished one.
    if (fs::exists(root / "done"))
        return root;
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    auto* animation = new CTransformAnimationSet;
    animation->EnableUndo();
    animation->AddRef();
    for (int c = 0; c < kCategories; ++c) {
        const fs::path materials = root / "Materials" / ("Category " + std::to_string(c));
        const fs::path animations = root / "Animations" / ("Category " + std::to_string(c));
        fs::create_directories(materials);
        fs::create_directories(animations);
        // The items are dealt out in turn: with n = 100, category 3 gets 3, 13, ... 93. Together
        // the categories hold each number from 0 to n - 1 once.
        for (int64_t i = c; i < n; i += kCategories) {
            const std::string name = "Item " + std::to_string(i);
            material->SetDescription(KTString(name.c_str()));
            // One material object is saved again and again under different names, so it needs a
            // new id before each save; otherwise the files would share one.
            material->id.Generate();
            material->SaveAs(KTString((materials / (name + ".q3m")).string().c_str()));
            animation->SaveAs(KTString((animations / (name + ".q3a")).string().c_str()));
        }
    }
    material->Release();
    animation->Release();
    std::FILE* done = std::fopen((root / "done").string().c_str(), "w");
    if (done)
        std::fclose(done);
    return root;
}

void BM_LoadGalleries(benchmark::State& state) {
    // The item extensions are the resource library's strings.
    if (platform::ResourceModule* library = platform::ResourceLibrary())
        SetAppInstance(library);
    else
        state.SkipWithError("no resource library");
    const fs::path root = GalleryFolder(state.range(0));
    g_MaterialsFolder = KTString((root / "Materials").string().c_str());
    g_AnimationsFolder = KTString((root / "Animations").string().c_str());
    int64_t listed = 0;
    for (auto _ : state) {
        CKalvo3DApp::LoadMaterials();
        CKalvo3DApp::LoadAnimations();
        // Counting and freeing are left out of the timing. Freeing is still needed in each
        // iteration, so that the next load does not add to galleries that are already filled.
        state.PauseTiming();
        listed = 0;
        // GetNext moves pos on, which is why the loop has no step of its own. Entries that are not
        // categories fail the cast and are passed over.
        for (CNamedObjectList* library : {static_cast<CNamedObjectList*>(&GetMaterialLibrary()),
                                          static_cast<CNamedObjectList*>(&AnimationGallery())})
            for (KTPosition pos = library->GetHeadPosition(); pos;)
                if (auto* category = dynamic_cast<CNamedNamedObjectList*>(library->GetNext(pos)))
                    listed += category->GetList().GetCount();
        CKalvo3DApp::FreeMaterials();
        CKalvo3DApp::FreeAnimations();
        state.ResumeTiming();
    }
    // Twice n, since each size has n materials and n animations.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
    state.counters["listed"] = double(listed); // the default material included
    std::error_code ec;
    // With the error code a failed removal does not throw. As the folder goes here, the next call
    // for the same size writes its files again.
    fs::remove_all(root, ec);
}
BENCHMARK(BM_LoadGalleries)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
