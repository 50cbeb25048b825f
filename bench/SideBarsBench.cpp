// The bars beside the views: the hierarchy bar's rebuild of a scene of n objects in nested groups,
// beside inserting n plain items into a wxTreeCtrl (the bar's own cost is the difference); the edit
// property bar switching its page set between two kinds, in a scene of n objects. Needs a display (a
// private one is started here).
#include <benchmark/benchmark.h>

#include "app/CEditPropertyBar.h"
#include "app/CHierarchyToolbar.h"
#include "bench/PageBenchSupport.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "platform/ResourceModule.h"
#include "scene/CSceneObject.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/treectrl.h>


#include <memory>
#include <string>

namespace {

bool StartToolkit() {
    static const bool started = [] {
        // Another benchmark of this run may have started the toolkit already.
        if (wxTheApp != nullptr && wxTheApp->GetTraits() != nullptr)
            return true;
        if (!benchsupport::StartToolkit())
            return false;
        // The bars' images.
        std::string error;
        if (platform::ResourceModule* library = platform::ResourceLibrary(&error))
            AddResourceModule(library);
        return true;
    }();
    return started;
}

void Pump() {
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

// A scene of n objects: groups of ten, each holding nine cubes and the next group.
std::unique_ptr<CSceneObject> NestedScene(int n) {
    KTUndoSuppressor suppress;
    auto scene = std::make_unique<CSceneObject>();
    C3DObject* parent = scene.get();
    for (int made = 0; made < n;) {
        auto* group = new C3DObject;
        group->SetIsGroup(true);
        parent->AddChild(group);
        ++made;
        for (int i = 0; i < 9 && made < n; ++i, ++made)
            group->AddChild(new CCubeObject);
        parent = group;
    }
    return scene;
}

void BM_HierarchyRebuild(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 600));
    auto* bar = new CHierarchyToolbar;
    bar->Create(frame, 0, 59442);
    bar->Show();
    frame->Show();
    std::unique_ptr<CSceneObject> scene = NestedScene(int(state.range(0)));
    bar->SetRoot(nullptr, scene.get());
    Pump();
    for (auto _ : state)
        bar->Rebuild();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    bar->SetRoot(nullptr, nullptr);
    frame->Destroy();
    Pump();
}
BENCHMARK(BM_HierarchyRebuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlainTreeInsert(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 600));
    auto* tree = new wxTreeCtrl(frame, wxID_ANY);
    frame->Show();
    Pump();
    for (auto _ : state) {
        tree->DeleteAllItems();
        const wxTreeItemId root = tree->AddRoot("Scene");
        wxTreeItemId parent = root;
        for (int made = 0; made < state.range(0);) {
            const wxTreeItemId group = tree->AppendItem(parent, "Group");
            ++made;
            for (int i = 0; i < 9 && made < state.range(0); ++i, ++made)
                tree->AppendItem(group, "Cube");
            parent = group;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    frame->Destroy();
    Pump();
}
BENCHMARK(BM_PlainTreeInsert)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A sphere and a cube selected in turn, the bar shown, in a scene of n objects besides.
void BM_EditBarSelectObject(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 800));
    auto* bar = new CEditPropertyBar;
    bar->SetHasButton(false);
    bar->Create(frame, 0, 59432);
    bar->SetSize(0, 0, 240, 760);
    bar->Show();
    frame->Show();
    std::unique_ptr<CSceneObject> scene = NestedScene(int(state.range(0)));
    C3DObject *sphere = nullptr, *cube = nullptr;
    {
        KTUndoSuppressor suppress;
        sphere = new CSphereObject;
        cube = new CCubeObject;
        scene->AddChild(sphere);
        scene->AddChild(cube);
    }
    Pump();
    bool flip = false;
    for (auto _ : state) {
        bar->SelectObject((flip = !flip) ? sphere : cube, 1);
        Pump();
    }
    bar->ClearAll();
    frame->Destroy();
    Pump();
}
BENCHMARK(BM_EditBarSelectObject)->Arg(2)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
