// The mesh and text pages: one smoothing-angle edit of the mesh page (the angle, the triangle planes and
// the normals again, the scene root's bounds and the document's notification) on meshes of 10^3, 10^4
// and 10^5 triangles; one typed character applied by the text page (one step, the rebuild, the bounds
// and the notification) on texts of 10, 100 and 1000 characters; and the text page's font box filled
// with 100 and 1000 fonts and its list dropped and drawn once (on a private display).

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CMeshObject.h"
#include "geometry/CStringObject.h"
#include "materials/CSurfaceMaterial.h"
#include "pages/CMeshSettingsPage.h"
#include "pages/CTextSettingsPage.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTPreviewControls.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/Display.h"

#include <benchmark/benchmark.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The program's application object on a private display, once for the process.
bool StartProgramToolkit() {
    static const bool started = [] {
        static guitest::PrivateDisplay display;
        std::string error;
        if (!display.Start(guitest::DisplayOptions{}, &error))
            return false;
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        if (wxApp::GetInstance() == nullptr)
            wxApp::SetInstance(new CKalvo3DApp);
        int argc = 1;
        static char name[] = "kalvo_bench";
        static char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv);
    }();
    return started;
}

CKalvo3DApp* Application() {
    static CKalvo3DApp* app = [] {
        if (CKalvo3DApp* existing = GetKalvoApp())
            return existing;
        auto* made = new CKalvo3DApp;
        wxApp::SetInstance(made);
        return made;
    }();
    return app;
}

struct PageDocument {
    PageDocument() {
        Application();
        doc = std::make_unique<CAppDoc>();
        doc->BuildScene();
        UndoManager::Install(&doc->GetUndoStack(), &doc->GetRedoStack(), doc->GetUndoStepCounter());
    }
    ~PageDocument() {
        doc->GetUndoStack().RemoveAll();
        UndoManager::Reset();
    }
    template <class T> T* Add(T* object) {
        KTUndoSuppressor suppress;
        object->EnableUndo();
        doc->GetScene()->AddChild(object);
        return object;
    }
    std::unique_ptr<CAppDoc> doc;
};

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
    if (GetGlobalFontList()->IsEmpty())
        LoadInstalledFonts();
    KTPosition pos = GetGlobalFontList()->FindByName("DejaVu Sans", false);
    if (!pos) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    PageDocument document;
    auto* text = document.Add(new CStringObject);
    const std::string pangram = "Sphinx of black quartz, judge my vow. ";
    std::string characters;
    while (characters.size() < size_t(state.range(0)))
        characters += pangram;
    characters.resize(size_t(state.range(0)) - 1);
    {
        KTUndoSuppressor suppress;
        text->SetFont(GetGlobalFontList()->GetFont(pos));
        text->SetText(characters.c_str());
        text->Regenerate();
    }
    KTChangeListener listener;
    const KTPageEditContext page{&listener, 0x1, text, document.doc.get()};
    // The last character typed, then taken back, as alternate keystrokes.
    const wxString shorter = wxString::FromUTF8(characters), longer = shorter + "x";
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
    if (!StartProgramToolkit()) {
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
