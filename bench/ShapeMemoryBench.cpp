// The memory a shape definition holds and the memory of a whole movie built from such shapes: heap bytes
// in use (mallinfo2) before and after building, with the build time.

#include "movie/KTFillStyle.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// A stroked five-sided shape with one solid fill, as the vector engine writes them.
void FiveEdgeShape(KTRenderer& movie, int id, int x, int y, int size, uint32_t color) {
    movie.BeginShape(id, KTIntRect(x, y, x + size, y + size));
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

// A movie of frames × shapes: every frame defines and places its shapes at depths 1..shapes, the previous
// frame's removed first.
std::unique_ptr<KTRenderer> BuildMovie(int frames, int shapes) {
    auto movie = std::make_unique<KTRenderer>();
    movie->SetMovieRect(KTIntRect(0, 0, 6400, 4800));
    movie->SetViewRect(KTIntRect(0, 0, 320, 240));
    movie->SetFrameCount(frames);
    for (int f = 0; f < frames; ++f) {
        if (f > 0)
            for (int d = 1; d <= shapes; ++d)
                movie->AddControlTag(KTRenderRemoveObject(d), true);
        for (int d = 1; d <= shapes; ++d) {
            const int id = movie->m_nextCharacterId++;
            FiveEdgeShape(*movie, id, (f * 37 + d * 450) % 5200, (f * 23 + d * 310) % 3800, 600 + d * 4,
                          uint32_t(d * 0x151515) << 8 | 0xFF);
            movie->AddControlTag(KTRenderPlaceObject(id, d, KTFixedMatrix()), false);
        }
        movie->NextFrame();
    }
    return movie;
}

// Args: frames, shapes per frame. Counters: heap bytes of the movie, and per shape definition.
void BM_MovieMemory(benchmark::State& state) {
    BuildRasterTables();
    const int frames = int(state.range(0)), shapes = int(state.range(1));
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        std::unique_ptr<KTRenderer> movie = BuildMovie(frames, shapes);
        bytes = HeapInUse() - before;
        state.PauseTiming();
        movie.reset();
        state.ResumeTiming();
    }
    state.counters["movie_MB"] = double(bytes) / 1e6;
    state.counters["bytes/shape"] = double(bytes) / (double(frames) * shapes);
}
BENCHMARK(BM_MovieMemory)->Args({1, 100})->Args({100, 100})->Args({500, 12})->Unit(benchmark::kMillisecond);

// One shape definition alone (no frames, no placements).
void BM_ShapeMemory(benchmark::State& state) {
    BuildRasterTables();
    KTRenderer movie;
    size_t bytes = 0;
    int id = 1;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        FiveEdgeShape(movie, id++, 100, 100, 600, 0x336699FF);
        bytes += HeapInUse() - before;
    }
    state.counters["bytes/shape"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ShapeMemory)->Iterations(1000);

} // namespace
