// The modeler property bar's RefillPages (the general, selection, surface and smoothing pages and the
// tool pages filled again from the modeler) with every page's window made, while a grid mesh of about
// 10^3 and 10^5 triangles is edited; on a private display.

#include "bench/ModelerGridSupport.h"
#include "bench/PageBenchSupport.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTModeler.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "pages/CPropertyListPage.h"
#include "platform/ResourceModule.h"
#include "scene/CSceneObject.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cmath>

namespace {

void BM_ModelerRefillPages(benchmark::State& state) {
    if (!benchsupport::StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    // The pages' layouts and strings are the resource library's.
    platform::ResourceModule* resources = platform::ResourceLibrary();
    if (resources == nullptr) {
        state.SkipWithError("no resource library");
        return;
    }
    SetAppInstance(resources);
    benchsupport::PageDocument document;
    // About n triangles: 2 x side x (n / 2 / side) squares' halves, the vertices within 16 bits.
    const int side = std::max(2, int(std::sqrt(double(state.range(0)) / 2.0)));
    CMeshObject* mesh = document.Add(benchsupport::NewModelerGrid(side, int(state.range(0) / 2 / side)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(260, 700));
    auto* bar = new KTModelerPropertyBar;
    bar->SetHasButton(false);
    if (!bar->Create(frame, 0, 59472)) {
        state.SkipWithError("the bar was not made");
        frame->Destroy();
        return;
    }
    frame->Show();
    {
        KTModeler modeler;
        modeler.Attach(document.doc->GetScene(), mesh);
        modeler.SelectAll();
        bar->SetDocument(document.doc.get());
        bar->SetModeler(&modeler);
        for (int i = KTModelerPropertyBar::kGeneral; i <= KTModelerPropertyBar::kPolyhedron; ++i)
            bar->GetPage(i)->EnsureCreated();
        wxYield();
        for (auto _ : state)
            benchmark::DoNotOptimize(bar->RefillPages());
        state.counters["triangles"] = double(mesh->GetTriangleCount());
        bar->Detach();
        bar->SetModeler(nullptr);
        modeler.EndEdit();
    }
    frame->Destroy();
    wxYield();
}
BENCHMARK(BM_ModelerRefillPages)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
