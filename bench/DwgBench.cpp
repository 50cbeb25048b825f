// The DWG reader: drawings of 10^3, 10^4 and 10^5 entities on one layer, LINEs (argument 0) or 3DFACEs
// (argument 1), laid out by the tests' DWG writer, read and converted through the file-type registry;
// beside the same drawing as ASCII DXF through the DXF reader.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"
#include "import/framework/TStream.h"
#include "tests/import/DwgTestWriter.h"

namespace {

using namespace dwgtest;

// Handle shared by the layer record and the entities drawn on it. Entity handles start at 0x100,
// so they never meet this one or the block header's 0x1F.
constexpr uint32_t kLayer = 0x10;

// Lays item i in a grid 300 cells wide and returns one corner of its cell: 0 is the cell's origin,
// 1 is one unit along x, any other value one unit along y. Item 605 falls at x = 5, y = 2 with z =
// (10 % 7) * 0.1 = 0.3, so its corner 1 is (6, 2, 0.3). The corners of an item share one z, which
// keeps it level.
obj::Pt Corner(int i, int c) {
    const int side = 300, x = i % side, y = i / side;
    const double z = double((x * y) % 7) * 0.1;
    switch (c) {
    case 0:
        return {double(x), double(y), z};
    case 1:
        return {double(x + 1), double(y), z};
    default:
        return {double(x), double(y + 1), z};
    }
}

// The block header and the layer go in before the entities that name the layer by its handle.
std::string Dwg(int kind, int count) {
    DwgFile f;
    f.objects.reserve(size_t(count) + 3);
    f.Add(0x1F, obj::BlockHeader(0x1F, "*MODEL_SPACE"));
    f.Add(kLayer, obj::Layer(kLayer, "A", 3));
    for (int i = 0; i < count; ++i) {
        const uint32_t h = 0x100 + uint32_t(i);
        if (kind == 0) {
            f.Add(h, obj::Line(h, Corner(i, 0), Corner(i, 1), kLayer));
        } else {
            // The fourth corner repeats the third, which is how a 3DFACE holds a triangle.
            const obj::Pt c[4] = {Corner(i, 0), Corner(i, 1), Corner(i, 2), Corner(i, 2)};
            f.Add(h, obj::Face(h, c, kLayer));
        }
    }
    return f.Build().bytes;
}

// Takes its points from Corner just as Dwg does, so both formats carry the same geometry for the
// same kind and count.
std::string Dxf(int kind, int count) {
    std::string out;
    out.reserve(size_t(count) * 220 + 256);
    auto group = [&](int code, const std::string& value) {
        out += std::to_string(code);
        out += '\n';
        out += value;
        out += '\n';
    };
    // Ten significant digits hide the binary rounding of the heights: 3 * 0.1 is written as 0.3.
    auto real = [&](int code, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", value);
        group(code, text);
    };
    group(0, "SECTION");
    group(2, "TABLES");
    group(0, "TABLE");
    group(2, "LAYER");
    group(0, "LAYER");
    group(2, "A");
    group(70, "0");
    group(62, "3");
    group(0, "ENDTAB");
    group(0, "ENDSEC");
    group(0, "SECTION");
    group(2, "ENTITIES");
    for (int i = 0; i < count; ++i) {
        group(0, kind == 0 ? "LINE" : "3DFACE");
        group(8, "A");
        // DXF numbers the points of an entity by adding the point's index to the codes 10, 20 and
        // 30, so a line ends in 11, 21, 31. A face's fourth point uses 13, 23, 33 and takes corner
        // 2 again.
        for (int c = 0; c < (kind == 0 ? 2 : 4); ++c) {
            const obj::Pt p = Corner(i, c < 3 ? c : 2);
            real(10 + c, p.x);
            real(20 + c, p.y);
            real(30 + c, p.z);
        }
    }
    group(0, "ENDSEC");
    group(0, "EOF");
    return out;
}

// Writes each drawing once per process. An empty map entry means the file is still to be made; a
// file of that name left by an earlier run is overwritten.
std::string FileOf(int kind, int count, bool dxf) {
    static std::map<std::string, std::string> files;
    const std::string key = std::to_string(kind) + "-" + std::to_string(count) + (dxf ? ".dxf" : ".dwg");
    std::string& path = files[key];
    if (path.empty()) {
        const auto folder = std::filesystem::temp_directory_path() / "kalvo-dwg-bench";
        std::filesystem::create_directories(folder);
        path = (folder / ("drawing-" + key)).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the path.
        std::ofstream(path, std::ios::binary) << (dxf ? Dxf(kind, count) : Dwg(kind, count));
    }
    return path;
}

void ReadAndConvert(benchmark::State& state, bool dxf) {
    const int kind = int(state.range(0)), count = int(state.range(1));
    const std::string path = FileOf(kind, count, dxf);
    // The framework is started before the type lookup and stopped only after the last scene is
    // deleted. Both stand outside the timed loop, as does writing the file.
    StartFramework();
    TFileType* type = FindFileType(path.c_str());
    uint32_t items = 0;
    for (auto _ : state) {
        TDOSStream stream(path.c_str(), 0);
        TSCENE3D* scene = nullptr;
        ReadSceneFile(&stream, type ? type->typeId : 0, &scene, kReadNoProcessing);
        // Set back in each pass so that the counter tells the faces and polygons of one read, not
        // their sum over the iterations. A null scene leaves it at 0.
        items = 0;
        for (int32_t i = 0; scene && i < scene->objects->count; ++i) {
            auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene->objects->At(i)));
            items += o->faceCount + o->polygonCount;
        }
        delete scene;
    }
    StopFramework();
    state.counters["items"] = double(items);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    // The library multiplies this count by the iterations and divides by the time: 1000 entities
    // read 10 times in 0.05 s give 200000 objects/s.
    state.counters["objects/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DwgReadAndConvert(benchmark::State& state) {
    ReadAndConvert(state, false);
}
void BM_DwgTwinDxfReadAndConvert(benchmark::State& state) {
    ReadAndConvert(state, true);
}

void Sizes(benchmark::internal::Benchmark* b) {
    // The order of the pair matters: ReadAndConvert takes range(0) as the kind and range(1) as the
    // count.
    for (int kind : {0, 1})
        for (int count : {1000, 10000, 100000})
            b->Args({kind, count});
}

} // namespace

BENCHMARK(BM_DwgReadAndConvert)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DwgTwinDxfReadAndConvert)->Apply(Sizes)->Unit(benchmark::kMillisecond);
