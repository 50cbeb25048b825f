// Regenerating the mesh of a text object: n characters of DejaVu Sans (n = 8, 32, 128, one line),
// flat and with the chamfer bevel, curve quality 3; and building and flattening one glyph outline.

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CStringObject.h"
#include "geometry/CTTPath.h"
#include "geometry/KTPathVertex.h"

#include <string>
#include <vector>

namespace {

// Times text geometry at two levels: a whole text object regenerated, and a single glyph taken
// from the font face, built into an outline and flattened to vertices. Both benchmarks get their
// font from this function, which loads the installed fonts only while the global list is empty and
// returns null if the face is not found; they then report an error and stop. Font lookup and
// object setup stay outside the timed loops.
CFontData* Sans() {
    if (GetGlobalFontList()->IsEmpty())
        LoadInstalledFonts();
    CFontDataList& list = *GetGlobalFontList();
    KTPosition pos = list.FindByName("DejaVu Sans", false);
    return pos ? list.GetFont(pos) : nullptr;
}

void BM_TextRegenerate(benchmark::State& state) {
    CFontData* font = Sans();
    if (!font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::string pangram = "Sphinx of black quartz, judge my vow. ";
    std::string text;
    while (text.size() < size_t(state.range(0)))
        text += pangram;
    // The pangram has 38 characters, so 128 takes four copies (152) cut back to 128, and 8 leaves
    // "Sphinx o".
    text.resize(size_t(state.range(0)));
    KTUndoSuppressor suppress;
    auto* o = new CStringObject;
    o->EnableUndo();
    // This reference keeps the object alive through the loop; the triangle count has to be read
    // before the matching Release.
    o->AddRef();
    o->SetFont(font);
    o->SetBevelStyle(uint32_t(state.range(1)));
    o->SetText(text.c_str());
    for (auto _ : state) {
        // Marked again before every call, so that each Regenerate faces changed geometry.
        o->MarkGeometryDirty();
        o->Regenerate();
        benchmark::DoNotOptimize(o->GetTriangleCount());
    }
    state.counters["triangles"] = double(o->GetTriangleCount());
    o->Release();
}
// Six runs: every length with both values of the second argument, the bevel style.
BENCHMARK(BM_TextRegenerate)
    ->ArgsProduct({{8, 32, 128}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GlyphOutline(benchmark::State& state) {
    CFontData* font = Sans();
    if (!font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    auto face = font->OpenFace();
    KTUndoSuppressor suppress;
    // Declared outside the loop so that the buffer's storage can be reused from pass to pass.
    std::vector<uint8_t> buffer;
    platform::GlyphOutlineMetrics metrics;
    for (auto _ : state) {
        face->GetGlyphOutline(U'g', buffer, metrics);
        CTTOutline outline;
        // The benchmark argument is narrowed to eight bits here, so values above 255 would wrap.
        outline.Build(buffer.data(), uint32_t(buffer.size()), float(face->GetUnitsPerEm()),
                      uint8_t(state.range(0)));
        KTPathVertexArray vertices;
        // GetNext advances pos itself, and a null position ends the walk; the vertices of all
        // paths gather in one array.
        for (KTPosition pos = outline.GetHeadPosition(); pos;) {
            outline.GetPath(pos)->AppendVertices(vertices, 0);
            outline.GetNext(pos);
        }
        benchmark::DoNotOptimize(vertices.GetSize());
    }
}
BENCHMARK(BM_GlyphOutline)->Arg(3)->Arg(30)->Unit(benchmark::kMicrosecond);

} // namespace
