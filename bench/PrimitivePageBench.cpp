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

#include "bench/PageBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using benchsupport::PageDocument;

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
    PageDocument document;
    CStringObject* text = benchsupport::AddPangramText(document, state, size_t(state.range(0)));
    if (text == nullptr)
        return;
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
