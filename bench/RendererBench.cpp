// RenderFrame of a 500-frame movie shaped like the vector engine's output: every frame places twelve new
// shapes at depths 1 to 12 (depths 1 to 3 persist, 4 to 12 are removed at the start of the next frame).
// The frame drawn over and over is early (10) or late (490); "Sequential" plays the frames in order from
// there on (wrapping to the first), "Jump" alternates between two neighbouring frames, "FullReplay" makes
// every draw replay from the first frame as a movie that kept no state would.

#include "movie/KTFillStyle.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFrames = 500;

void Shape(KTRenderer& movie, int id, int x, int y, int size, uint32_t color) {
    const KTIntRect r(x, y, x + size, y + size);
    movie.BeginShape(id, r);
    movie.AddShapeFillStyle(1, KTFillStyleColor(color));
    movie.AddShapeLineStyle(1, KTLineStyle(0x000000FF, 20));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint p[5] = {
        {x, y}, {x + size, y}, {x + size, y + size}, {x + size / 2, y + size + size / 3}, {x, y + size}};
    const int first = movie.AddShapePoints(p, 5);
    for (int i = 0; i < 5; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i);
        e.m_end = uint32_t(first + (i + 1) % 5);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
}

std::unique_ptr<KTRenderer> BuildMovie() {
    BuildRasterTables();
    auto movie = std::make_unique<KTRenderer>();
    movie->SetMovieRect(KTIntRect(0, 0, 6400, 4800));
    movie->SetViewRect(KTIntRect(0, 0, 320, 240));
    movie->SetFrameCount(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        movie->RenderFrame(f, false);
        if (f > 0)
            for (int d = 4; d <= 12; ++d)
                movie->AddControlTag(KTRenderRemoveObject(d), true);
        for (int d = 1; d <= 12; ++d) {
            const int id = movie->m_nextCharacterId++;
            Shape(*movie, id, (f * 37 + d * 450) % 5200, (f * 23 + d * 310) % 3800, 600 + d * 40,
                  uint32_t(d * 0x151515) << 8 | 0xFF);
            movie->AddControlTag(KTRenderPlaceObject(id, d, KTFixedMatrix()), false);
        }
        movie->NextFrame();
    }
    return movie;
}

KTRenderer& Movie() {
    static std::unique_ptr<KTRenderer> movie = BuildMovie();
    return *movie;
}

void BM_RenderFrameRepeated(benchmark::State& state) {
    KTRenderer& movie = Movie();
    const int frame = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(movie.RenderFrame(frame, true));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrameRepeated)->Arg(10)->Arg(490)->Unit(benchmark::kMillisecond);

void BM_RenderFrameSequential(benchmark::State& state) {
    KTRenderer& movie = Movie();
    int frame = int(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(movie.RenderFrame(frame, true));
        frame = (frame + 1) % kFrames;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrameSequential)->Arg(10)->Arg(490)->Unit(benchmark::kMillisecond);

void BM_RenderFrameJump(benchmark::State& state) {
    KTRenderer& movie = Movie();
    const int frame = int(state.range(0));
    bool odd = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(movie.RenderFrame(odd ? frame - 1 : frame, true));
        odd = !odd;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrameJump)->Arg(10)->Arg(490)->Unit(benchmark::kMillisecond);

// For comparison: every draw replays from the first frame (the movie forgets what it holds).
void BM_RenderFrameFullReplay(benchmark::State& state) {
    KTRenderer& movie = Movie();
    const int frame = int(state.range(0));
    for (auto _ : state) {
        movie.InvalidateReplay();
        benchmark::DoNotOptimize(movie.RenderFrame(frame, true));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrameFullReplay)->Arg(10)->Arg(490)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Builds a movie the way previews are generated: each frame's shapes and tags, then that frame drawn.
void BM_BuildAndDrawEachFrame(benchmark::State& state) {
    BuildRasterTables();
    const int frames = int(state.range(0));
    for (auto _ : state) {
        KTRenderer movie;
        movie.SetMovieRect(KTIntRect(0, 0, 6400, 4800));
        movie.SetViewRect(KTIntRect(0, 0, 320, 240));
        movie.SetFrameCount(frames);
        for (int f = 0; f < frames; ++f) {
            if (f > 0)
                for (int d = 4; d <= 12; ++d)
                    movie.AddControlTag(KTRenderRemoveObject(d), true);
            for (int d = 1; d <= 12; ++d) {
                const int id = movie.m_nextCharacterId++;
                Shape(movie, id, (f * 37 + d * 450) % 5200, (f * 23 + d * 310) % 3800, 600 + d * 40,
                      uint32_t(d * 0x151515) << 8 | 0xFF);
                movie.AddControlTag(KTRenderPlaceObject(id, d, KTFixedMatrix()), false);
            }
            benchmark::DoNotOptimize(movie.RenderFrame(f, true));
            movie.NextFrame();
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildAndDrawEachFrame)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
