// The PostScript writer's colour image (side × side CMYK samples as hexadecimal text), as one document
// and as the four separation plates.

#include "export/KTEPSWriter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each pass makes a new writer and keeps the order begin, rows, end, close; the text is measured
// only after Close.
void BM_EPSColorImage(benchmark::State& state) {
    const int side = int(state.range(0));
    const bool separations = state.range(1) != 0;
    std::vector<uint8_t> samples(size_t(side) * size_t(side) * 4);
    // The cast keeps the low byte, so sample 37 is 259 - 256 = 3. The pattern repeats after 256
    // samples.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    const int box[4] = {0, 0, side, side};
    // Three corners as x, y pairs: the origin, the end along x and the end along y, at one unit
    // per sample.
    const double corners[6] = {0, 0, double(side), 0, 0, double(side)};
    size_t bytes = 0;
    for (auto _ : state) {
        KTEPSWriter w(72, false, box, separations);
        w.EPSBeginColorImage(corners, side, side);
        const size_t row = size_t(side) * 4;
        // Feeds one row per call, four bytes a pixel: 2048 bytes for a side of 512.
        for (int y = 0; y < side; ++y)
            w.EPSWriteImageData(&samples[size_t(y) * row], row);
        w.EPSEndImage();
        w.Close();
        bytes = 0;
        // Plates are added up only when separations were asked for; otherwise plate 0 holds the
        // whole document.
        for (int p = 0; p < (separations ? KTEPSWriter::kPlateCount : 1); ++p)
            bytes += w.GetText(p).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_EPSColorImage)
    ->Args({128, 0})
    ->Args({512, 0})
    ->Args({2048, 0})
    ->Args({128, 1})
    ->Args({512, 1})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond);
