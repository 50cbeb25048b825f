// The gallery tool bar's material palette: showing one category of 10^2 and 10^3 materials, cold (every
// thumbnail rendered) and warm (the thumbnails there), and storing a material whose name the category
// holds in every numbered form up to the category's size (the search for a free numbered name).

#include "bench/PageBenchSupport.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "galleries/CMaterialPaletteWindow.h"
#include "galleries/GalleryOperations.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "platform/ResourceModule.h"
#include "scene/CMaterialList.h"

#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The caller owns the reference taken here and has to release it, also after handing the material
// to a list.
CMaterial* NewMaterial(const std::string& name) {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    material->SetDescription(name.c_str());
    material->SetName(name.c_str());
    material->SetTime(0.0);
    return material;
}

// A category of n materials named "<stem>", "<stem> 1", ... "<stem> n-1".
CMaterialList* NumberedCategory(int n, const char* stem) {
    auto* category = new CMaterialList(10);
    category->EnableUndo();
    category->AddRef();
    category->SetDescription("Bench");
    for (int i = 0; i < n; ++i) {
        CMaterial* material = NewMaterial(i == 0 ? std::string(stem) : std::string(stem) + " " + std::to_string(i));
        category->GetList().AddTail(material);
        // The reference from NewMaterial is given back once the material is in the list, so the
        // category alone keeps it.
        material->Release();
    }
    return category;
}

void BM_PaletteShowCategory(benchmark::State& state) {
    // The toolkit has to be running before the preview renderer and the windows are created.
    if (!benchsupport::StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    CreateMaterialPreviewRenderer();
    const int n = int(state.range(0));
    const bool warm = state.range(1) != 0;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Palette", wxPoint(0, 0), wxSize(420, 300));
    auto* host = new wxPanel(frame);
    auto* palette = new CMaterialPaletteWindow;
    palette->Create(nullptr, 0, wxRect(0, 0, 400, 280), host, 9083);
    frame->Show();
    CMaterialList* category = NumberedCategory(n, "Material");
    palette->SetCategory(category);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            // The palette lets go of the old category before it is released, so it never shows
            // freed materials. The new category has new materials without thumbnails, which makes
            // the next showing cold; building it is not timed.
            palette->SetCategory(nullptr);
            category->Release();
            category = NumberedCategory(n, "Material");
            state.ResumeTiming();
        }
        palette->SetCategory(category);
        // Pending user interface events are handled inside the timing, so that work the palette
        // leaves to them is counted. Other kinds of events stay queued, and without an active
        // event loop nothing is handled here.
        wxEventLoopBase::GetActive() != nullptr ? void(wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI))
                                                : void();
    }
    // The palette is detached first, because Destroy may delete the frame later, after the
    // category has been released.
    palette->SetCategory(nullptr);
    frame->Destroy();
    category->Release();
    state.SetLabel(warm ? "warm" : "cold");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PaletteShowCategory)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_AddToCategoryNumberedName(benchmark::State& state) {
    // The numbered-name format and the extension are the resource library's strings.
    platform::ResourceModule* resources = platform::ResourceLibrary();
    if (resources == nullptr) {
        state.SkipWithError("no resource library");
        return;
    }
    SetAppInstance(resources);
    const int n = int(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("kalvo-bench-palette-" + std::to_string(::getpid()));
    fs::create_directories(root / "Bench");
    // The materials folder is global, so its value is kept and put back at the end for whatever
    // runs next.
    const KTString saved = g_MaterialsFolder;
    g_MaterialsFolder = KTString(root.string().c_str());
    // Gold, Gold 1 ... Gold n-2 and one other: the free name is the last that can be numbered (999).
    CMaterialList* category = NumberedCategory(n - 1, "Gold");
    CMaterial* other = NewMaterial("Zinc");
    // For n = 100 the category holds Gold, Gold 1 ... Gold 98 and Zinc, 100 materials in all, and
    // Gold 99 is the first free name.
    category->GetList().AddTail(other);
    other->Release();
    GalleryOperations operations(GalleryKind::kMaterials, GetMaterialLibrary());
    for (auto _ : state) {
        CMaterial* material = NewMaterial("Gold");
        // A material that was not stored is released here, and the break still leads through the
        // cleanup after the loop.
        if (!operations.AddNumberedItem(category, material)) {
            material->Release();
            state.SkipWithError("not stored");
            break;
        }
        state.PauseTiming();
        {
            // The suppressor lives only in this block, so it covers the removal and ends before
            // the next timed call.
            KTUndoSuppressor suppress;
            // The stored item is taken out again, so each iteration searches a category of the
            // same size with the same free name.
            category->GetList().RemoveAt(category->GetList().Find(material));
        }
        // The file is removed before the release, because its path is read from the material.
        fs::remove(material->GetFilePath().GetString());
        material->Release();
        state.ResumeTiming();
    }
    category->Release();
    g_MaterialsFolder = saved;
    fs::remove_all(root);
    state.SetComplexityN(n);
}
BENCHMARK(BM_AddToCategoryNumberedName)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
