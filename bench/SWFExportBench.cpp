// Writing a movie as SWF, KLVT, SVG, XAML, EPS and bitmap sequences: every frame places 100 shapes
// (each defined again at every placement in SWF, as that writer does), removing the previous frame's.
// Movies of several frame counts show how the cost grows with them; the counters give frames per
// second and, for single files, MB/s.

#include "export/KTRenderBitmapFilter.h"
#include "export/KTRenderEPSFilter.h"
#include "export/KTRenderSVGFilter.h"
#include "export/KTRenderSWFFilter.h"
#include "export/KTRenderXAMLFilter.h"

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace {

constexpr int kShapesPerFrame = 100;
// The placements of a frame share these shapes, so each is used five times per frame.
constexpr int kDistinctShapes = 20;

void Shape(KTRenderer& movie, int id, int size, uint32_t color) {
    movie.BeginShape(id, KTIntRect(0, 0, size, size + size / 3));
    movie.AddShapeFillStyle(1, KTFillStyleColor(color));
    movie.AddShapeLineStyle(1, KTLineStyle(0x000000FF, 20));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeLineStyle(1, false);
    // The first five points are the outline; the sixth is only the control point of the curved
    // edge.
    const KTIntPoint p[6] = {{0, 0},    {size, 0},       {size, size}, {size / 2, size + size / 3},
                             {0, size}, {size / 2, size}};
    const int first = movie.AddShapePoints(p, 6);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i);
        e.m_end = uint32_t(first + i + 1);
        // The edge from (size, size) to the bottom tip is a curve, so that the writers have to
        // handle curves as well as straight lines.
        if (i == 2)
            e.m_control = first + 5;
        movie.AddShapeStyledEdge(e);
    }
    // The closing edge is made apart from the loop, where first + i + 1 would lead to the control
    // point instead of back to the start.
    KTRenderEdge close;
    close.m_start = uint32_t(first + 4);
    close.m_end = uint32_t(first);
    movie.AddShapeStyledEdge(close);
    movie.EndShape();
}

std::unique_ptr<KTRenderer> BuildMovie(int frames) {
    auto movie = std::make_unique<KTRenderer>();
    movie->SetMovieRect(KTIntRect(0, 0, 12800, 9600));
    movie->SetFrameCount(frames);
    // Shapes are defined once, ahead of the frames, under ids 1 to 20, with sizes from 337 to
    // 1,040. The largest colour product still fits in 24 bits, so the shift loses nothing and the
    // low byte stays 0xFF.
    for (int id = 1; id <= kDistinctShapes; ++id)
        Shape(*movie, id, 300 + id * 37, uint32_t(id * 0x0B1D2F) << 8 | 0xFF);
    for (int f = 0; f < frames; ++f) {
        KTRenderFrame* frame = movie->GetRootTimeline()->GetFrame(f);
        for (int d = 1; d <= kShapesPerFrame; ++d) {
            // The old object at this depth goes before the new one comes; the first frame has
            // nothing to remove.
            if (f > 0)
                frame->AddTag(KTRenderRemoveObject(d), false);
            KTFixedMatrix m;
            // Spreads the shapes out but keeps them inside the movie: x is below 11,000 and y
            // below 8,000, while the largest shape is 1,040 wide and 1,386 high. For f = 1 and d =
            // 2 the position is (1087, 651) and the shape's id is 4.
            m.SetTranslation((f * 41 + d * 523) % 11000, (f * 29 + d * 311) % 8000);
            frame->AddTag(KTRenderPlaceObject(1 + (f + d) % kDistinctShapes, d, m), false);
        }
    }
    return movie;
}

KTRenderer& Movie(int frames) {
    // One movie per frame count, built at first use and kept until the program ends. The exporters
    // get it before their timed loops, so building is not measured, and a setting changed on it
    // stays for later benchmarks.
    static std::map<int, std::unique_ptr<KTRenderer>> movies;
    auto& movie = movies[frames];
    if (!movie)
        movie = BuildMovie(frames);
    return *movie;
}

void Export(benchmark::State& state, uint32_t options, const char* extension) {
    const int frames = int(state.range(0));
    KTRenderer& movie = Movie(frames);
    // The process id keeps runs going on at the same time from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kalvo-bench-" + std::to_string(::getpid()) + extension))
            .string();
    int64_t bytes = 0;
    for (auto _ : state) {
        // A new filter for each iteration, so no state passes from one export to the next; making
        // it is part of the time.
        KTRenderSWFFilter filter;
        filter.m_options = options;
        if (!filter.ExportMovie(&movie, path.c_str())) {
            state.SkipWithError(filter.GetErrorText().GetString());
            break;
        }
        bytes = int64_t(std::filesystem::file_size(path));
    }
    // Removing a file that doesn't exist is no error, so this also works after a failed export or
    // when there is no .html next to the movie.
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".html"));
    // The value is for one iteration; this kind of counter multiplies it by the iterations and
    // divides by the time.
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_ExportSWF(benchmark::State& state) {
    Export(state, 0, ".swf");
}
// Uses the same filter as SWF; only the option bit and the extension differ.
void BM_ExportKLVT(benchmark::State& state) {
    Export(state, KTRenderExportFilter::kOptionKLVT, ".klvt");
}

// Any filter's export into a fresh folder in the temporary folder, removed afterwards.
template <class Filter>
void ExportInto(benchmark::State& state, const char* name, const std::function<void(Filter&)>& setup) {
    const int frames = int(state.range(0));
    KTRenderer& movie = Movie(frames);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalvo-bench-" + std::to_string(::getpid()));
    const std::string path = (folder / name).string();
    int64_t bytes = 0;
    for (auto _ : state) {
        // Starts each export with an empty folder, so the sizes added up below are those of this
        // export alone. The clearing is within the measured time.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Filter filter;
        setup(filter);
        if (!filter.ExportMovie(&movie, path.c_str())) {
            state.SkipWithError(filter.GetErrorText().GetString());
            break;
        }
        // An export may write several files, so all in the folder are added up, with the clock
        // stopped. The sum starts at zero each time and the last one is reported.
        state.PauseTiming();
        bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            bytes += int64_t(entry.file_size());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files_MB"] = double(bytes) / 1e6;
}

void BM_ExportSVG(benchmark::State& state) {
    ExportInto<KTRenderSVGFilter>(state, "movie.svg", [](KTRenderSVGFilter& f) { f.m_noCompression = 1; });
}
// Leaves the compression setting at its default, where BM_ExportSVG turns compression off.
void BM_ExportSVGZ(benchmark::State& state) {
    ExportInto<KTRenderSVGFilter>(state, "movie.svgz", [](KTRenderSVGFilter&) {});
}
void BM_ExportXAML(benchmark::State& state) {
    ExportInto<KTRenderXAMLFilter>(state, "movie.xaml", [](KTRenderXAMLFilter&) {});
}
void BM_ExportEPS(benchmark::State& state) {
    ExportInto<KTRenderEPSFilter>(state, "movie.eps", [](KTRenderEPSFilter&) {});
}
void BM_ExportPNGSequence(benchmark::State& state) {
    // Drawn at the movie's size, 640 × 480 pixels.
    Movie(int(state.range(0))).SetViewRect(KTIntRect(0, 0, 640, 480));
    ExportInto<KTRenderBitmapFilter>(state, "movie.png",
                                     [](KTRenderBitmapFilter& f) { f.m_formatName = "PNG"; });
}

// One frame of one square filled by a side × side bitmap (clipped, one texel a pixel): the writers'
// cost of embedding pictures grows with the texels.
KTRenderer& BitmapMovie(int side) {
    static std::map<int, std::unique_ptr<KTRenderer>> movies;
    auto& movie = movies[side];
    if (movie)
        return *movie;
    movie = std::make_unique<KTRenderer>();
    // A pixel is 20 movie units, so a side of 128 gives a movie of 2,560 × 2,560.
    movie->SetMovieRect(KTIntRect(0, 0, side * 20, side * 20));
    movie->SetFrameCount(1);
    // The bitmap belongs to the movie and is filled between BeginBitmap and EndBitmap; the fill
    // style below refers to it by both pointer and id.
    KTMemoryDIB* bitmap = movie->BeginBitmap(1);
    bitmap->Create(side, side, 32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = bitmap->GetRowAddress(y) + x * 4;
            // Every byte but the last varies with the position, wrapping at 256, so the picture
            // isn't one flat colour that compresses to nothing. The texel at x = 3, y = 5 gets 26,
            // 15, 30, 255.
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 3), p[2] = uint8_t((x ^ y) * 5), p[3] = 255;
        }
    movie->EndBitmap();
    KTFillStyleBitmap fill;
    fill.m_bitmap = bitmap;
    fill.m_bitmapId = 1;
    fill.m_fillType = KTFillStyleBitmap::kClipped;
    // The scale is 20 in 16.16 fixed point, so each texel covers the 20 units of one pixel.
    fill.m_matrix = KTFixedMatrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    movie->BeginShape(2, KTIntRect(0, 0, side * 20, side * 20));
    movie->AddShapeFillStyle(1, fill);
    movie->SelectShapeFillStyle(1, 1, false);
    const KTIntPoint p[4] = {{0, 0}, {side * 20, 0}, {side * 20, side * 20}, {0, side * 20}};
    const int first = movie->AddShapePoints(p, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i), e.m_end = uint32_t(first + (i + 1) % 4);
        movie->AddShapeStyledEdge(e);
    }
    movie->EndShape();
    // The shape has id 2 because the bitmap already uses 1.
    movie->GetRootTimeline()->GetFrame(0)->AddTag(KTRenderPlaceObject(2, 1, KTFixedMatrix()), false);
    return *movie;
}

template <class Filter> void ExportBitmapFill(benchmark::State& state, const char* name) {
    const int side = int(state.range(0));
    KTRenderer& movie = BitmapMovie(side);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalvo-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Filter filter;
        // Compiled only for the SVG filter, so the other filters don't need such a member.
        if constexpr (std::is_same_v<Filter, KTRenderSVGFilter>)
            filter.m_noCompression = 1;
        if (!filter.ExportMovie(&movie, (folder / name).c_str())) {
            state.SkipWithError(filter.GetErrorText().GetString());
            break;
        }
    }
    std::filesystem::remove_all(folder);
    // Counted per iteration: a side of 512 is 262,144 texels, or about 0.26 million.
    state.counters["Mtexels/s"] =
        benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportBitmapFillSVG(benchmark::State& state) {
    ExportBitmapFill<KTRenderSVGFilter>(state, "movie.svg");
}
void BM_ExportBitmapFillXAML(benchmark::State& state) {
    ExportBitmapFill<KTRenderXAMLFilter>(state, "movie.xaml");
}
void BM_ExportBitmapFillEPS(benchmark::State& state) {
    ExportBitmapFill<KTRenderEPSFilter>(state, "movie.eps");
}

} // namespace

BENCHMARK(BM_ExportSVG)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSVGZ)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXAML)->Arg(50)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportEPS)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
// Each step makes the side four times as long and the texels 16 times as many. A steady Mtexels/s
// therefore means a cost in proportion to the picture's area.
BENCHMARK(BM_ExportBitmapFillSVG)->Arg(128)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBitmapFillXAML)->Arg(128)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBitmapFillEPS)->Arg(128)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
// Far fewer frames than for the single-file formats, as each one is drawn as a picture of 640 ×
// 480.
BENCHMARK(BM_ExportPNGSequence)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSWF)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportKLVT)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
