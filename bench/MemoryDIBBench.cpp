// KTMemoryDIB: row operations and scaling of a 1920 × 1080 bitmap, against ImageMagick's resize of the
// same picture.

#include "movie/KTMemoryDIB.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One pass over the picture is 1920 * 1080 = 2,073,600 pixels, which is what the row benchmarks
// report as items per iteration.
constexpr int kWidth = 1920, kHeight = 1080;

std::unique_ptr<KTMemoryDIB> MakePicture(int bits) {
    auto dib = std::make_unique<KTMemoryDIB>();
    dib->Create(kWidth, kHeight, bits);
    // Bytes per pixel, so bits must be a multiple of 8. At 32 bits the loop below fills 7680 bytes
    // in each row, asking for every row's address instead of assuming how rows follow each other.
    const int n = bits / 8;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = dib->GetRowAddress(y);
        // x counts bytes, not pixels, so every channel gets varying values, and the cast keeps the
        // low eight bits. For x = 40, y = 2: 280 + 6 = 286, xor 1 gives 287, stored as 31.
        for (int x = 0; x < kWidth * n; ++x)
            p[x] = uint8_t((x * 7 + y * 3) ^ (x >> 5));
    }
    return dib;
}

const KTMemoryDIB& Picture32() {
    // Built on the first call and then shared until the program exits. The callers make that first
    // call before their timed loops, and the const reference keeps them from altering the picture
    // for one another.
    static std::unique_ptr<KTMemoryDIB> dib = MakePicture(32);
    return *dib;
}

void BM_FillRowSpan(benchmark::State& state) {
    KTMemoryDIB dib = Picture32();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            dib.FillRowSpan(0x80402010u, y, 0, kWidth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillRowSpan)->Unit(benchmark::kMillisecond);

void BM_BlendRowFrom(benchmark::State& state) {
    // The destination is not restored between iterations: from the second one on, each pass blends
    // over the result of the pass before.
    KTMemoryDIB dib = Picture32();
    const KTMemoryDIB& source = Picture32();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            dib.BlendRowFrom(source, y, 0, kWidth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlendRowFrom)->Unit(benchmark::kMillisecond);

void BM_FillRowBehind(benchmark::State& state) {
    KTMemoryDIB dib = Picture32();
    for (auto _ : state) {
        state.PauseTiming();
        // Restored outside the timing, so each pass starts from the original pixels and not from
        // those the previous pass has already filled.
        dib = Picture32();
        state.ResumeTiming();
        for (int y = 0; y < kHeight; ++y)
            dib.FillRowBehind(0xFFFFFFFFu, y, 0, kWidth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillRowBehind)->Unit(benchmark::kMillisecond);

void BM_CopyRowFrom(benchmark::State& state) {
    KTMemoryDIB dib = Picture32();
    const KTMemoryDIB& source = Picture32();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            dib.CopyRowFrom(source, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyRowFrom)->Unit(benchmark::kMillisecond);

// Target sizes: half (the 2 × 2 path), 1280 × 720 (general reduction), 2560 × 1440 (bilinear enlarging).
void ScaleArgs(benchmark::internal::Benchmark* b) {
    // Each pair arrives as range(0) for the width and range(1) for the height. All three keep the
    // 16:9 shape of the source.
    b->Args({960, 540})->Args({1280, 720})->Args({2560, 1440});
}

void BM_CreateScaledCopy(benchmark::State& state) {
    const KTMemoryDIB& dib = Picture32();
    for (auto _ : state) {
        // The caller owns the returned bitmap, so it is freed at the end of each iteration and the
        // release counts in the time.
        std::unique_ptr<KTMemoryDIB> copy(
            dib.CreateScaledCopy(int32_t(state.range(0)), int32_t(state.range(1))));
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_CreateScaledCopy)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond);

// ImageMagick on the same picture: its default resize filter and the bilinear (triangle) one.
void MagickResize(benchmark::State& state, Magick::FilterTypes filter) {
    std::unique_ptr<Magick::Image> source(Picture32().CreateMagickImage(false));
    Magick::Geometry size(size_t(state.range(0)), size_t(state.range(1)));
    // Tells ImageMagick to take width and height exactly, without adjusting them to preserve the
    // proportions.
    size.aspect(true);
    for (auto _ : state) {
        // resize changes the image it is called on, so each iteration needs its own. Magick++
        // images share pixels by reference counting, which keeps this copy cheap and leaves the
        // source as it was.
        Magick::Image image(*source);
        image.filterType(filter);
        image.resize(size);
        benchmark::DoNotOptimize(image.columns());
    }
}

void BM_MagickResizeDefault(benchmark::State& state) {
    MagickResize(state, Magick::UndefinedFilter);
}
// Wall-clock time is used because ImageMagick can spread a resize over several threads, whose work
// the main thread's CPU time would not show.
BENCHMARK(BM_MagickResizeDefault)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickResizeTriangle(benchmark::State& state) {
    MagickResize(state, Magick::TriangleFilter);
}
BENCHMARK(BM_MagickResizeTriangle)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickSample(benchmark::State& state) {
    std::unique_ptr<Magick::Image> source(Picture32().CreateMagickImage(false));
    Magick::Geometry size(size_t(state.range(0)), size_t(state.range(1)));
    size.aspect(true);
    for (auto _ : state) {
        Magick::Image image(*source);
        // sample picks existing pixels without filtering, so no filter type is set here.
        image.sample(size);
        benchmark::DoNotOptimize(image.columns());
    }
}
BENCHMARK(BM_MagickSample)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
