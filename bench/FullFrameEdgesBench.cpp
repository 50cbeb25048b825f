// A movie file of random straight edges spanning the whole frame, read and drawn: one shape whose single
// outline jumps between random points of the 550 × 400 frame, so that nearly every edge crosses most of
// the rows and most of the others. The time per edge should stay flat as the edge count grows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "movie/KTRasterizer.h"
#include "movie/KTRenderer.h"
#include "movie/KTSWFReader.h"
#include "tests/movie/SwfBuilder.h"

namespace {

using movietest::SwfBits;

constexpr int kWidth = 550, kHeight = 400;

// DefineShape (code 2) of one red fill and an outline of edges straight edges between random points.
std::vector<uint8_t> RandomEdgeMovie(int edges) {
    SwfBits s;
    s.U16(1).Rect(0, 0, kWidth * 20, kHeight * 20);
    s.U8(1).U8(0).Rgb(0xD02020FF, false); // one solid fill
    s.U8(0);                              // no line styles
    s.Align();
    s.Bits(1, 4), s.Bits(0, 4);
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed](int range) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return int(seed % uint64_t(range));
    };
    int x = next(kWidth * 20), y = next(kHeight * 20);
    const int x0 = x, y0 = y;
    s.Bits(0, 1), s.Bits(0x03, 5); // fill style 0 and move to
    s.Bits(16, 5), s.Signed(x, 16), s.Signed(y, 16);
    s.Bits(1, 1);
    for (int k = 0; k < edges; ++k) {
        const bool last = k == edges - 1;
        const int nx = last ? x0 : next(kWidth * 20), ny = last ? y0 : next(kHeight * 20);
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(16 - 2, 4), s.Bits(1, 1);
        s.Signed(nx - x, 16), s.Signed(ny - y, 16);
        x = nx, y = ny;
    }
    s.Bits(0, 1), s.Bits(0, 5);
    s.Align();
    SwfBits place;
    place.U8(0x06).U16(1).U16(1).Identity();
    const std::vector<uint8_t> tags = movietest::Join(
        {movietest::Tag(9, SwfBits().Rgb(0xFFFFFFFF, false).bytes), movietest::Tag(2, s.bytes),
         movietest::Tag(26, place.bytes), movietest::Tag(1, {}), movietest::Tag(0, {})});
    return movietest::File("FWS", tags, 1, 0x0C00, kWidth * 20, kHeight * 20);
}

// Reading the file and drawing its frame, as a viewer does with a file it is sent.
void BM_FullFrameEdges(benchmark::State& state) {
    BuildRasterTables();
    const int edges = int(state.range(0));
    const std::vector<uint8_t> file = RandomEdgeMovie(edges);
    for (auto _ : state) {
        KTRenderer movie;
        KTSWFReader reader;
        reader.SetTrace(nullptr);
        const int read = reader.ReadMemory(file.data(), uint32_t(file.size()), &movie);
        if (read == 1) {
            movie.SetViewRect(KTIntRect(0, 0, kWidth, kHeight));
            benchmark::DoNotOptimize(movie.RenderFrame(0, true));
        }
        state.counters["drawn"] = read;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * edges);
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_FullFrameEdges)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
