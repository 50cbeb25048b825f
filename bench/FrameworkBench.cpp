// The import framework: welding points in a dictionary (random and sorted input), sequential reading
// through the buffered stream beside plain reads, and the polar decomposition.

#include "import/framework/MatrixRoutines.h"
#include "import/framework/MemPool.h"
#include "import/framework/POINTDICT3D.h"
#include "import/framework/TStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The fixed seed gives the same points in each run, and the sorted set is the random one put in
// order, so the two benchmarks differ only in the order of their input.
std::vector<VECTOR3D> Points(size_t count, bool sorted) {
    std::mt19937 engine(42);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::vector<VECTOR3D> points(count);
    for (VECTOR3D& p : points)
        p.Set(coordinate(engine), coordinate(engine), coordinate(engine));
    if (sorted)
        std::sort(points.begin(), points.end(), [](const VECTOR3D& a, const VECTOR3D& b) {
            // Compares y first, then z, then x; a later coordinate decides only when the earlier
            // ones are equal.
            return a.y != b.y ? a.y < b.y : a.z != b.z ? a.z < b.z : a.x < b.x;
        });
    return points;
}

// The points are made once, outside the timing. Each pass fills an empty dictionary, and since the
// pool is declared first it is destroyed after the dictionary that uses it.
void AddPoints(benchmark::State& state, bool sorted) {
    std::vector<VECTOR3D> points = Points(size_t(state.range(0)), sorted);
    for (auto _ : state) {
        MemPool pool;
        POINTDICT3D dictionary(pool, true);
        int32_t index = 0;
        for (const VECTOR3D& p : points)
            dictionary.AddPoint(p, &index);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_FrameworkAddPointRandom(benchmark::State& state) {
    AddPoints(state, false);
}
void BM_FrameworkAddPointSorted(benchmark::State& state) {
    AddPoints(state, true);
}
BENCHMARK(BM_FrameworkAddPointRandom)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameworkAddPointSorted)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A file of the given size in the temporary folder, removed at the end of the benchmark.
class BenchFile {
public:
    // The process id and the size in the name keep two runs, or two sizes, from sharing a file.
    explicit BenchFile(size_t size)
        : m_path((std::filesystem::temp_directory_path() /
                  ("kalvo-framework-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size)))
                     .string()) {
        std::string bytes(size, 'a');
        // Only the low byte is kept: the first values are 7, 138 and 269 - 256 = 13. As 131 is
        // odd, all 256 byte values occur before the pattern repeats.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 131 + 7);
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~BenchFile() { std::filesystem::remove(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Reads of 16 bytes, as a text reader does, through the 4096-byte window or straight from the file.
void ReadSequentially(benchmark::State& state, bool buffered) {
    // Written before the loop and removed when this function returns, so neither is timed.
    BenchFile file(size_t(state.range(0)));
    for (auto _ : state) {
        TDOSStream stream(file.Path().c_str(), TDOSStream::kRead);
        // The window is built in both cases and only the choice of the stream to read from
        // differs. Declared after the stream it wraps, it is destroyed first.
        TBUFStream window(&stream, 4096);
        TStream& in = buffered ? static_cast<TStream&>(window) : stream;
        char chunk[16];
        int64_t total = 0;
        // A read of 0 bytes ends the loop. The error flag ends it too, so a failing stream that
        // still returns a count cannot keep it going.
        while (int32_t n = in.Read(chunk, sizeof(chunk))) {
            total += n;
            if (in.error)
                break;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_FrameworkReadBuffered(benchmark::State& state) {
    ReadSequentially(state, true);
}
void BM_FrameworkReadPlain(benchmark::State& state) {
    ReadSequentially(state, false);
}
BENCHMARK(BM_FrameworkReadBuffered)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameworkReadPlain)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);

void BM_FrameworkDecomposeAffine(benchmark::State& state) {
    std::mt19937 engine(9);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    // The matrices are filled in advance so that the random numbers stay out of the timing. The
    // count must remain a power of two, because the mask 255 picks the next one: call 256 starts
    // again at matrix 0.
    std::vector<MATRIX3D> matrices(256);
    for (MATRIX3D& m : matrices)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                m.m[i][j] = value(engine);
    size_t next = 0;
    for (auto _ : state) {
        AFFINEPARTS parts;
        DecomposeAffine(matrices[next++ & 255], parts);
        // Keeps the compiler from dropping the decomposition, whose result is not used otherwise.
        benchmark::DoNotOptimize(parts);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FrameworkDecomposeAffine);

} // namespace
