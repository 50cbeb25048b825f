// One spin step through a settings page's row (the row's setter, the object's rebuild, the scene
// root's bounds and CAppDoc::OnSceneEdited, here without views): a sphere's segments at 8, 32 and 64,
// and the bevel depth of texts of 10, 100 and 1000 characters.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "pages/KTPageProtocol.h"
#include "scene/CSceneObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

CKalvo3DApp* PageApplication() {
    static CKalvo3DApp* app = [] {
        if (CKalvo3DApp* existing = GetKalvoApp())
            return existing;
        auto* made = new CKalvo3DApp;
        wxApp::SetInstance(made);
        return made;
    }();
    return app;
}

// A document with its undo stacks installed; the step is opened as a spin press opens it.
struct PageDocument {
    PageDocument() {
        PageApplication();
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
    // Steps of a drag, the stack emptied now and then outside the timing.
    void Steps(benchmark::State& state, const KTValueEdit& value, C3DObject* object, double a, double b) {
        KTChangeListener listener;
        const KTPageEditContext page{&listener, 0x1, object, doc.get()};
        int64_t steps = 0;
        BeginUndoStepById(0, &listener);
        for (auto _ : state) {
            benchmark::DoNotOptimize(ApplyEditedValue(value, page, (steps & 1) != 0 ? a : b));
            if (++steps % 256 == 0) {
                state.PauseTiming();
                UndoManager::EndStep();
                doc->GetUndoStack().RemoveAll();
                BeginUndoStepById(0, &listener);
                state.ResumeTiming();
            }
        }
        UndoManager::EndStep();
        state.SetItemsProcessed(state.iterations());
    }
    std::unique_ptr<CAppDoc> doc;
};

void BM_SphereSegmentsSpinStep(benchmark::State& state) {
    PageDocument document;
    auto* sphere = document.Add(new CSphereObject);
    const int segments = int(state.range(0));
    {
        KTUndoSuppressor suppress;
        sphere->SetSegments(segments);
        sphere->Regenerate();
    }
    KTValueEdit value;
    value.rebuild = true;
    value.get = [sphere] { return double(sphere->GetSegments()); };
    value.set = [sphere](double v) { sphere->SetSegments(int(v)); };
    // One position up and back, as a drag over the same two positions.
    document.Steps(state, value, sphere, segments, segments - 1);
    state.counters["triangles"] = double(sphere->GetTriangleCount());
}
BENCHMARK(BM_SphereSegmentsSpinStep)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_TextBevelDepthSpinStep(benchmark::State& state) {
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
    characters.resize(size_t(state.range(0)));
    {
        KTUndoSuppressor suppress;
        text->SetFont(GetGlobalFontList()->GetFont(pos));
        text->SetText(characters.c_str());
        text->Regenerate();
    }
    KTValueEdit value;
    value.rebuild = true;
    value.get = [text] { return double(text->GetBevelDepth()); };
    value.set = [text](double v) { text->SetBevelDepth(float(v)); };
    document.Steps(state, value, text, 0.03, 0.04);
    state.counters["triangles"] = double(text->GetTriangleCount());
}
BENCHMARK(BM_TextBevelDepthSpinStep)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
