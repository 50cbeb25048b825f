// The modeler property bar's RefillPages (the general, selection, surface and smoothing pages and the
// tool pages filled again from the modeler) with every page's window made, while a grid mesh of about
// 10^3 and 10^5 triangles is edited; on a private display.

#include "bench/PageBenchSupport.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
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

// A flat grid of n x m squares (2nm triangles) on one surface.
CMeshObject* NewGrid(int n, int m) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    KTUndoSuppressor quiet;
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh->GetSurfaces()->SetAtGrow(0, surface);
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddVertex(CSVector(float(i), float(j), 0.0f));
    auto corner = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t q[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            for (int h = 0; h < 2; ++h) {
                KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
                t.vertices[0] = q[0];
                t.vertices[1] = q[1 + h];
                t.vertices[2] = q[2 + h];
            }
        }
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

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
    CMeshObject* mesh = document.Add(NewGrid(side, int(state.range(0) / 2 / side)));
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
