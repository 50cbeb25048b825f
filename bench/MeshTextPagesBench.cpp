// The mesh and text pages: one smoothing-angle edit of the mesh page (the angle, the triangle planes and
// the normals again, the scene root's bounds and the document's notification) on meshes of 10^3, 10^4
// and 10^5 triangles; one typed character applied by the text page (one step, the rebuild, the bounds
// and the notification) on texts of 10, 100 and 1000 characters; and the text page's font box filled
// with 100 and 1000 fonts and its list dropped and drawn once (on a private display).

#include "bench/PageBenchSupport.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "pages/CMeshSettingsPage.h"
#include "pages/CTextSettingsPage.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using benchsupport::PageDocument;

// A wavy grid of about n triangles (n / 2 squares), so that the angle decides which corners are smooth.
void MakeWavyGrid(CMeshObject& mesh, int64_t n) {
    const int side = std::max(2, int(std::sqrt(double(n) / 2.0)));
    const int columns = side, rows = int(n / 2 / side);
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh.GetSurfaces()->SetAtGrow(0, surface);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            mesh.AddVertex(CSVector(float(i), float(j), float(std::sin(i * 0.7) * std::cos(j * 0.9))));
    auto corner = [columns](int i, int j) { return uint16_t(j * (columns + 1) + i); };
    auto triangle = [&mesh](uint16_t a, uint16_t b, uint16_t c) {
        const int t = mesh.AddTriangle();
        mesh.GetTriangle(t).vertices[0] = a;
        mesh.GetTriangle(t).vertices[1] = b;
        mesh.GetTriangle(t).vertices[2] = c;
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            triangle(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
            triangle(corner(i + 1, j + 1), corner(i, j + 1), corner(i, j));
        }
    mesh.FinishGeometry();
}

void BM_MeshSmoothingAngleEdit(benchmark::State& state) {
    PageDocument document;
    auto* mesh = document.Add(new CMeshObject);
    {
        KTUndoSuppressor suppress;
        MakeWavyGrid(*mesh, state.range(0));
        mesh->SetSmoothingMode(CMeshObject::smoothAngle, true);
    }
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, mesh, document.doc.get()};
    KTValueEdit value;
    value.get = [mesh] { return double(mesh->GetSmoothingAngle()); };
    value.set = [mesh](double v) { CMeshSettingsPage::ApplySmoothingAngle(mesh, v); };
    int64_t steps = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApplyEditedValue(value, page, (steps & 1) != 0 ? 30.0 : 45.0));
        if (++steps % 64 == 0) {
            state.PauseTiming();
            document.doc->GetUndoStack().RemoveAll();
            state.ResumeTiming();
        }
    }
    state.counters["triangles"] = double(mesh->GetTriangleCount());
}
BENCHMARK(BM_MeshSmoothingAngleEdit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TextTypedCharacter(benchmark::State& state) {
    PageDocument document;
    CStringObject* text = benchsupport::AddPangramText(document, state, size_t(state.range(0)) - 1);
    if (text == nullptr)
        return;
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, text, document.doc.get()};
    // The last character typed, then taken back, as alternate keystrokes.
    const wxString shorter = wxString::FromUTF8(text->GetText().GetString()), longer = shorter + "x";
    int64_t steps = 0;
    for (auto _ : state) {
        CTextSettingsPage::ApplyTextToObject(text, (steps & 1) != 0 ? shorter : longer, page);
        if (++steps % 64 == 0) {
            state.PauseTiming();
            document.doc->GetUndoStack().RemoveAll();
            state.ResumeTiming();
        }
    }
    state.counters["triangles"] = double(text->GetTriangleCount());
}
BENCHMARK(BM_TextTypedCharacter)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FontBoxFillAndDrop(benchmark::State& state) {
    if (!benchsupport::StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    if (GetGlobalFontList()->IsEmpty())
        LoadInstalledFonts();
    if (GetGlobalFontList()->IsEmpty()) {
        state.SkipWithError("no fonts");
        return;
    }
    // n entries named apart, all of the first installed face.
    CFontDataList fonts;
    const CFontData* first = GetGlobalFontList()->GetFont(GetGlobalFontList()->GetHeadPosition());
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto* font = new CFontData(*first);
        font->SetName(KTString(("Font " + std::to_string(100000 + i)).c_str()));
        fonts.AddTail(font);
    }
    RegisterOwnerDrawnHandlers();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 700));
    auto* combo = new KTOwnerDrawnCombo;
    combo->Create(frame, 101, wxPoint(10, 10), wxSize(200, 30));
    frame->Show();
    wxYield();
    {
        KTFontComboBox box(frame, 101, nullptr);
        for (auto _ : state) {
            CTextSettingsPage::FillFontBox(*combo, fonts);
            combo->SetSelection(0);
            combo->Popup();
            if (wxWindow* popup = combo->GetPopupWindow())
                popup->Update();
            state.PauseTiming();
            combo->Dismiss();
            wxYield();
            state.ResumeTiming();
        }
    }
    frame->Destroy();
    wxYield();
}
BENCHMARK(BM_FontBoxFillAndDrop)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
