// The installed-font list as a start builds it on its worker: every outline face fontconfig knows,
// opened with FreeType for its metrics and its capital A's outline, then sorted into the list.

#include <benchmark/benchmark.h>

#include "geometry/CFontData.h"
#include "platform/FontFaces.h"

namespace {

void BM_LoadInstalledFonts(benchmark::State& state) {
    FreeFontList();
    for (auto _ : state) {
        LoadInstalledFonts();
        state.counters["faces"] = double(GetGlobalFontList()->GetCount());
        FreeFontList();
    }
    platform::FontFace::CloseCachedFaces();
}

} // namespace

BENCHMARK(BM_LoadInstalledFonts)->Unit(benchmark::kMillisecond)->UseRealTime();
