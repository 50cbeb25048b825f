#pragma once
// What the document and page benchmarks share: the program's application object (no window is made),
// a document with its undo stacks installed and objects added without steps, and wxWidgets on a
// private display for the benchmarks that draw.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CStringObject.h"
#include "pages/KTPageProtocol.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/Display.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <stdlib.h>

#include <memory>
#include <string>

namespace benchsupport {

// The application object the documents read their preferences from, made once.
inline CKalvo3DApp* Application() {
    static CKalvo3DApp* app = [] {
        if (CKalvo3DApp* existing = GetKalvoApp())
            return existing;
        auto* made = new CKalvo3DApp;
        wxApp::SetInstance(made);
        return made;
    }();
    return app;
}

// wxWidgets on a private display, once for the process (with the application object made before, or a
// plain one).
inline bool StartToolkit() {
    static const bool started = [] {
        static guitest::PrivateDisplay display;
        std::string error;
        if (!display.Start(guitest::DisplayOptions{}, &error))
            return false;
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        int argc = 1;
        static char name[] = "kalvo_bench";
        static char* argv[] = {name, nullptr};
        if (wxApp::GetInstance() == nullptr)
            wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv);
    }();
    return started;
}

// A document with its undo stacks installed; the step is opened as a spin press opens it.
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

// A DejaVu Sans text of that many characters of a pangram, built, in the document; null (the benchmark
// skipped) when the face is not installed.
inline CStringObject* AddPangramText(PageDocument& document, benchmark::State& state, size_t length) {
    if (GetGlobalFontList()->IsEmpty())
        LoadInstalledFonts();
    KTPosition pos = GetGlobalFontList()->FindByName("DejaVu Sans", false);
    if (!pos) {
        state.SkipWithError("DejaVu Sans is not installed");
        return nullptr;
    }
    auto* text = document.Add(new CStringObject);
    const std::string pangram = "Sphinx of black quartz, judge my vow. ";
    std::string characters;
    while (characters.size() < length)
        characters += pangram;
    characters.resize(length);
    KTUndoSuppressor suppress;
    text->SetFont(GetGlobalFontList()->GetFont(pos));
    text->SetText(characters.c_str());
    text->Regenerate();
    return text;
}

} // namespace benchsupport
