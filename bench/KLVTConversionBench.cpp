// The importer plug-in's conversion of a movie into a recording host, for movies of 200, 2,000 and
// 20,000 frames over the 12 depths. In "Replaced" every depth d shows a new square every d frames and
// removes the one before, as the program's vector export writes movies: each placement's search for its
// removal stops after d frames. In "Unremoved" every depth gets a new square every 10 frames without a
// removal in between, so each search runs to the movie's last frame: the cost grows with the square of
// the frame count.

#include "importer_plugin/KLVTPlugInInterface.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderer.h"
#include "tests/export/ExportTestMovies.h"
#include "tests/importer_plugin/RecordingHost.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<KTRenderer> BuildMovie(int frames, bool removed) {
    auto movie = std::make_unique<KTRenderer>();
    movie->SetMovieRect(KTIntRect(0, 0, 11000, 8000));
    movie->SetFrameCount(frames);
    for (int id = 1; id <= 12; ++id)
        exporttest::Rectangle(*movie, id, KTIntRect(0, 0, 400, 400), uint32_t(id * 0x0B1D2F) << 8 | 0xFF,
                              0x000000FF, 20);
    for (int f = 0; f < frames; ++f)
        for (int d = 1; d <= 12; ++d) {
            const int period = removed ? d : 10;
            if (f % period != 0)
                continue;
            KTRenderFrame* frame = movie->GetRootTimeline()->GetFrame(f);
            if (removed && f > 0)
                frame->AddTag(KTRenderRemoveObject(d), false);
            KTFixedMatrix m;
            m.SetTranslation(d * 800, (f % 20) * 300);
            frame->AddTag(KTRenderPlaceObject(1 + (f + d) % 12, d, m), false);
        }
    movie->InvalidateReplay();
    return movie;
}

void Convert(benchmark::State& state, bool removed) {
    const int frames = int(state.range(0));
    const auto movie = BuildMovie(frames, removed);
    for (auto _ : state) {
        klvthost::RecordingHost host;
        host.KeepEdges(false);
        KLVTPlugInInterface plugIn;
        plugIn.BindModules(&host);
        plugIn.SetTimeline(7, true);
        plugIn.SelectVersion(10);
        if (!plugIn.ConvertMovie(*movie) || host.shapes().empty())
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(host.shapes().data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_KLVTConvertReplaced(benchmark::State& state) {
    Convert(state, true);
}
void BM_KLVTConvertUnremoved(benchmark::State& state) {
    Convert(state, false);
}

} // namespace

BENCHMARK(BM_KLVTConvertReplaced)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KLVTConvertUnremoved)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
