// Mesh storage: sharing the corners of a grid through the vertex lookup table, removing duplicate
// triangles, and loading a triangle array, at 10^3, 10^4 and 6·10^4 triangles.

#include <benchmark/benchmark.h>

#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"

#include <cmath>
#include <cstdlib>

namespace {

// A square grid of about n triangles, every quad's corners added twice through FindOrAdd.
void BM_MeshVertexFindOrAdd(benchmark::State& state) {
    // Two triangles per square, hence the division by 2; the added 1 rounds up. For 1000:
    // sqrt(500) truncates to 22, side is 23, and the grid has 2 * 23 * 23 = 1058 triangles.
    const int side = int(std::sqrt(double(state.range(0)) / 2.0)) + 1;
    for (auto _ : state) {
        CMeshVertexArray vertices;
        vertices.CreateLookupTable(); // as the builders do
        // The second argument chooses between growing on demand and reserving all distinct corners
        // at once, 24 * 24 = 576 for a side of 23.
        if (state.range(1))
            vertices.Reserve((side + 1) * (side + 1));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                for (int k = 0; k < 6; ++k) {
                    static const int dx[6] = {0, 1, 1, 0, 1, 0}, dy[6] = {0, 0, 1, 0, 1, 1};
                    // The integer sum is formed before scaling, so a corner reached from
                    // neighbouring squares gets bit-identical coordinates: 0 + 1 and 1 + 0 both
                    // become 1 * 0.1f.
                    vertices.FindOrAdd(CSVector(float(x + dx[k]) * 0.1f, float(y + dy[k]) * 0.1f, 0.0f));
                }
            }
        }
        benchmark::DoNotOptimize(vertices.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side * 2);
}

CMeshTriangleArray MakeTriangles(int n) {
    CMeshTriangleArray triangles;
    for (int i = 0; i < n; ++i) {
        KTMeshTriangle t;
        t.Init();
        // Every fourth triangle repeats an earlier one turned.
        int base = (i % 4 == 3) ? i - 3 : i;
        // The remainder keeps indices within 16 bits; base 9286 gives 65004 for the third corner,
        // which wraps to 4. Triangle 7 has base 4 and so uses the corners of triangle 4: 4, 5 and
        // 30.
        t.vertices[0] = uint16_t(base % 65000), t.vertices[1] = uint16_t((base + 1) % 65000),
        t.vertices[2] = uint16_t((base * 7 + 2) % 65000);
        if (i % 4 == 3)
            t.SwapCorners(1, 3);
        t.surface = 0;
        triangles.Add(t);
    }
    return triangles;
}

void BM_MeshTriangleRemoveDuplicates(benchmark::State& state) {
    const CMeshTriangleArray source = MakeTriangles(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Duplicates can be removed only once, so every iteration gets an untimed copy that still
        // has them. Its destruction at the end of the iteration is timed.
        CMeshTriangleArray work(source);
        state.ResumeTiming();
        work.RemoveDuplicates();
        benchmark::DoNotOptimize(work.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MeshTriangleLoad(benchmark::State& state) {
    const CMeshTriangleArray source = MakeTriangles(int(state.range(0)));
    // Serialize serves both storing and loading and is called on a non-const array, while source
    // is const.
    CMeshTriangleArray copy(source);
    KTMemoryFile stored(1 << 20);
    {
        KTArchive ar(&stored, KTArchive::store | KTArchive::bNoFlushOnDelete);
        copy.Serialize(ar);
        ar.Close();
    }
    // The length has to be read before Detach takes the buffer away from the file, and after the
    // archive above has been closed.
    const int64_t size = stored.Seek(0, KTFile::end);
    uint8_t* bytes = static_cast<uint8_t*>(stored.Detach());
    for (auto _ : state) {
        KTMemoryFile file(bytes, uint32_t(size), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        CMeshTriangleArray loaded;
        loaded.Serialize(ar);
        benchmark::DoNotOptimize(loaded.GetSize());
    }
    // Every iteration's file reads from this detached buffer, so it can be freed only once the
    // loop has ended.
    std::free(bytes);
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

// The product gives six runs: each of the three sizes without and with Reserve.
BENCHMARK(BM_MeshVertexFindOrAdd)->ArgsProduct({{1000, 10000, 60000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshTriangleRemoveDuplicates)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshTriangleLoad)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMicrosecond);
