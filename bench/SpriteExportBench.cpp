// Vector writers on a movie of sprites: ten instances of a ten-frame sprite (ten moving squares) stay
// placed for the whole movie, so every frame the writer lays out 100 shapes through the sprites'
// timelines. Movies of several frame counts show how the cost grows with them.

#include "export/KTRenderEPSFilter.h"
#include "export/KTRenderSVGFilter.h"
#include "export/KTRenderXAMLFilter.h"

#include "movie/KTFillStyle.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Times three vector export filters through one template, ExportSprites, with the BM_ functions
// choosing only the filter class and the file name. SpriteMovie builds a movie on the first
// request for a frame count and keeps it, so building stays outside the timed loop. Each timed
// pass covers emptying the output folder, making a filter and writing the whole movie. The squares
// use ids 1 to kSquares and the sprite kSpriteId, so those ranges must stay apart.
constexpr int kSpriteId = 100, kSpriteFrames = 10, kSquares = 10, kInstances = 10;

std::unique_ptr<KTRenderer> BuildSpriteMovie(int frames) {
    auto movie = std::make_unique<KTRenderer>();
    movie->SetMovieRect(KTIntRect(0, 0, 12800, 9600));
    movie->SetFrameCount(frames);
    for (int id = 1; id <= kSquares; ++id) {
        movie->BeginShape(id, KTIntRect(0, 0, 400, 400));
        // The product stays within 24 bits, so the shift loses nothing: id 1 gives 0x0B1D2FFF and
        // id 10 gives 0x6F23D6FF.
        movie->AddShapeFillStyle(1, KTFillStyleColor(uint32_t(id * 0x0B1D2F) << 8 | 0xFF));
        movie->SelectShapeFillStyle(1, 1, false);
        const KTIntPoint p[4] = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
        const int first = movie->AddShapePoints(p, 4);
        for (int i = 0; i < 4; ++i) {
            KTRenderEdge e;
            // The modulo closes the outline: with first = 0 the edges run 0-1, 1-2, 2-3, 3-0.
            e.m_start = uint32_t(first + i), e.m_end = uint32_t(first + (i + 1) % 4);
            movie->AddShapeStyledEdge(e);
        }
        movie->EndShape();
    }
    movie->BeginSprite(kSpriteId, kSpriteFrames);
    movie->EndSprite();
    // The cast is unchecked and relies on kSpriteId having just been defined as a sprite; its
    // frames are filled afterwards through this pointer.
    auto* sprite = static_cast<KTRenderSpriteDef*>(movie->GetDictionary().Lookup(kSpriteId));
    for (int f = 0; f < kSpriteFrames; ++f)
        for (int d = 1; d <= kSquares; ++d) {
            KTFixedMatrix m;
            // Square 3 in frame 2 lands at (1620, 900); each frame shifts every square 60 to the
            // right.
            m.SetTranslation(d * 500 + f * 60, d * 300);
            KTRenderPlaceObject place(d, d, m);
            // From the second frame on, depth d already holds this square, so the tag moves it
            // instead of placing a new one.
            if (f > 0)
                place.SetMove();
            sprite->GetFrame(f)->AddTag(place, false);
        }
    for (int i = 0; i < kInstances; ++i) {
        KTFixedMatrix m;
        // Two columns, each instance 800 lower than the one before: i = 3 goes to (5000, 2400).
        // The depth i + 1 keeps instances from replacing each other.
        m.SetTranslation((i % 2) * 5000, i * 800);
        movie->GetRootTimeline()->GetFrame(0)->AddTag(KTRenderPlaceObject(kSpriteId, i + 1, m), false);
    }
    movie->InvalidateReplay();
    return movie;
}

KTRenderer& SpriteMovie(int frames) {
    static std::map<int, std::unique_ptr<KTRenderer>> movies;
    // A new key yields a null pointer, which triggers the build. The map is static and owns the
    // movies, so the returned reference stays valid between benchmarks.
    auto& movie = movies[frames];
    if (!movie)
        movie = BuildSpriteMovie(frames);
    return *movie;
}

template <class Filter> void ExportSprites(benchmark::State& state, const char* name) {
    const int frames = int(state.range(0));
    KTRenderer& movie = SpriteMovie(frames);
    // The process id keeps runs going on at the same time from deleting each other's output.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalvo-bench-sprites-" + std::to_string(::getpid()));
    const std::string path = (folder / name).string();
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Filter filter;
        // Resolved at compile time, so the other filter classes need no m_noCompression member.
        if constexpr (std::is_same_v<Filter, KTRenderSVGFilter>)
            filter.m_noCompression = 1;
        if (!filter.ExportMovie(&movie, path.c_str())) {
            state.SkipWithError(filter.GetErrorText().GetString());
            break;
        }
    }
    std::filesystem::remove_all(folder);
    // The library multiplies by the iterations and divides by the time: 250 frames, 4 passes in 2
    // s give 500 frames/s.
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportSpritesSVG(benchmark::State& state) {
    ExportSprites<KTRenderSVGFilter>(state, "movie.svg");
}
void BM_ExportSpritesXAML(benchmark::State& state) {
    ExportSprites<KTRenderXAMLFilter>(state, "movie.xaml");
}
void BM_ExportSpritesEPS(benchmark::State& state) {
    ExportSprites<KTRenderEPSFilter>(state, "movie.eps");
}

} // namespace

BENCHMARK(BM_ExportSpritesSVG)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSpritesXAML)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSpritesEPS)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
