// The AutoCAD reader plug-in: ASCII and binary DXF drawings of 10^3, 10^4 and 10^5 faces, as 3DFACE
// entities or as closed LWPOLYLINEs with thickness (16 side faces each), read and converted through the
// file-type registry; beside ezdxf's readfile of the same files (timed by a small Python script) and
// assimp's import of the ASCII files.

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"
#include "import/framework/TStream.h"

namespace {

// Groups written as ASCII lines or as binary DXF records.
class Writer {
public:
    // The length is given because the mark ends in a zero byte, which a plain C string assignment
    // would drop: 18 letters and spaces, CR, LF, 0x1A and 0 make 22.
    explicit Writer(bool binary) : m_binary(binary) {
        if (binary)
            m_out.assign("AutoCAD Binary DXF\r\n\x1a\0", 22);
    }
    // A binary string is ended by a zero byte, a text one by its line break. Code 0 with SECTION
    // takes 2 + 7 + 1 = 10 bytes in binary.
    void S(int code, const char* value) {
        if (m_binary) {
            Code(code);
            m_out += value;
            m_out.push_back(0);
        } else {
            Line(code, value);
        }
    }
    // Binary output copies the double's eight bytes as they lie in memory and loses nothing; text
    // output keeps ten significant digits.
    void R(int code, double value) {
        if (m_binary) {
            Code(code);
            char b[8];
            std::memcpy(b, &value, 8);
            m_out.append(b, 8);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.10g", value);
            Line(code, text);
        }
    }
    void I(int code, int value) {
        if (m_binary) {
            Code(code);
            m_out.push_back(char(value & 0xFF));
            m_out.push_back(char((value >> 8) & 0xFF));
        } else {
            Line(code, std::to_string(value).c_str());
        }
    }
    // For codes whose binary value is four bytes wide, such as 90; 8 becomes 08 00 00 00. The
    // shift works on an unsigned copy, so a negative value gives its two's complement bytes.
    void I32(int code, int value) {
        if (m_binary) {
            Code(code);
            for (int i = 0; i < 4; ++i)
                m_out.push_back(char((uint32_t(value) >> (8 * i)) & 0xFF));
        } else {
            Line(code, std::to_string(value).c_str());
        }
    }
    // Gives the buffer itself, which lets Drawing reserve room in it before writing.
    std::string& Out() { return m_out; }

private:
    // Group codes take two bytes, low byte first: 100 becomes 64 00.
    void Code(int code) {
        m_out.push_back(char(code & 0xFF));
        m_out.push_back(char((code >> 8) & 0xFF));
    }
    void Line(int code, const char* value) {
        m_out += std::to_string(code);
        m_out += '\n';
        m_out += value;
        m_out += '\n';
    }
    bool m_binary;
    std::string m_out;
};

// kind 0: 3DFACE entities; 1: closed LWPOLYLINEs of 8 vertices with thickness.
std::string Drawing(int kind, int faces, bool binary) {
    Writer w(binary);
    w.Out().reserve(size_t(faces) * 200);
    w.S(0, "SECTION");
    w.S(2, "HEADER");
    w.S(9, "$ACADVER");
    w.S(1, "AC1015");
    w.S(0, "ENDSEC");
    w.S(0, "SECTION");
    w.S(2, "TABLES");
    w.S(0, "TABLE");
    w.S(2, "LAYER");
    w.S(0, "LAYER");
    w.S(2, "A");
    w.I(70, 0);
    w.I(62, 3);
    w.S(0, "ENDTAB");
    w.S(0, "ENDSEC");
    w.S(0, "SECTION");
    w.S(2, "ENTITIES");
    if (kind == 0) {
        // Two triangles share a cell, so about faces / 2 cells are laid in a nearly square grid.
        // For 1000 faces the root of 500 is 22.36, which gives 23 columns.
        const int side = int(std::sqrt(faces / 2.0)) + 1;
        for (int i = 0; i < faces; ++i) {
            const int cell = i / 2, x = cell % side, y = cell / side;
            // Even faces are the lower right half of a cell and odd ones the upper left half. They
            // meet along the diagonal from (x, y) to (x + 1, y + 1), and both run counterclockwise
            // seen from above.
            const bool upper = i % 2;
            w.S(0, "3DFACE");
            w.S(8, "A");
            const double corners[3][2] = {{double(x), double(y)},
                                          {double(x + 1), double(y + (upper ? 1 : 0))},
                                          {double(x + (upper ? 0 : 1)), double(y + 1)}};
            for (int c = 0; c < 4; ++c) {
                // A 3DFACE has four corners, so the third is written twice to make a triangle.
                const double* p = corners[c < 3 ? c : 2];
                w.R(10 + c, p[0]);
                w.R(20 + c, p[1]);
                // The height comes from the cell and not from the corner, so both halves of a cell
                // are level with each other.
                w.R(30 + c, double((x * y) % 7) * 0.1);
            }
        }
    } else {
        // An octagon's eight sides count as two faces each. The division drops the remainder: 1000
        // asked for gives 62 outlines, or 992 side faces.
        for (int i = 0; i < faces / 16; ++i) {
            w.S(0, "LWPOLYLINE");
            w.S(100, "AcDbEntity");
            w.S(8, "A");
            w.S(100, "AcDbPolyline");
            // The vertex count must agree with the eight points written below. Code 70 with bit 1
            // closes the outline, and 39 is the thickness that gives it walls.
            w.I32(90, 8);
            w.I(70, 1);
            w.R(39, 1.5);
            for (int v = 0; v < 8; ++v) {
                // The corners lie 45 degrees apart on a circle of radius 1. Centres stand 3 apart,
                // 300 to a row, so neighbouring outlines do not touch.
                const double a = v * 3.14159265358979 / 4;
                w.R(10, (i % 300) * 3 + std::cos(a));
                w.R(20, (i / 300) * 3 + std::sin(a));
            }
        }
    }
    w.S(0, "ENDSEC");
    w.S(0, "EOF");
    return w.Out();
}

// Both encodings end in .dxf, so the a or b in the key keeps them apart. The drawing is generated
// on the first request only; later benchmarks of this process reuse the file.
std::string FileOf(int kind, int faces, bool binary) {
    static std::map<std::string, std::string> files;
    const std::string key = std::to_string(kind) + "-" + std::to_string(faces) + (binary ? "b" : "a");
    std::string& path = files[key];
    if (path.empty()) {
        const auto folder = std::filesystem::temp_directory_path() / "kalvo-dxf-bench";
        std::filesystem::create_directories(folder);
        path = (folder / ("drawing-" + key + ".dxf")).string();
        std::ofstream(path, std::ios::binary) << Drawing(kind, faces, binary);
    }
    return path;
}

// File writing, framework start and type lookup happen before the loop. Opening the stream,
// reading, converting and deleting the scene are timed.
void BM_DxfReadAndConvert(benchmark::State& state) {
    const int kind = int(state.range(0)), faces = int(state.range(1));
    const bool binary = state.range(2) != 0;
    const std::string path = FileOf(kind, faces, binary);
    StartFramework();
    TFileType* type = FindFileType(path.c_str());
    uint32_t made = 0;
    for (auto _ : state) {
        TDOSStream stream(path.c_str(), 0);
        TSCENE3D* scene = nullptr;
        ReadSceneFile(&stream, type ? type->typeId : 0, &scene, kReadNoProcessing);
        // Only the first object's faces are counted, and each pass overwrites the figure. It stays
        // 0 if no read yields an object.
        if (scene && scene->objects->count > 0)
            made = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene->objects->At(0)))->faceCount;
        delete scene;
    }
    StopFramework();
    state.counters["faces"] = double(made);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

// Reports the seconds the script prints rather than the time the command takes as a whole, which
// is why its registration asks for manual time.
void BM_EzdxfReadfile(benchmark::State& state) {
    const std::string path = FileOf(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    for (auto _ : state) {
        // The source folder is a string literal joined at compile time. The single quotes keep a
        // path with spaces as one shell argument.
        const std::string command =
            "/usr/bin/python3 " KALVO_SOURCE_DIR "/bench/dxf_ezdxf_time.py '" + path + "' 1";
        double seconds = 0;
        if (FILE* p = popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = 0;
            pclose(p);
        }
        // Zero stands for each kind of failure here: the pipe did not open, the output held no
        // number, or the time was not positive.
        if (seconds <= 0) {
            state.SkipWithError("ezdxf could not read the file");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Reads the text form only, so it uses the file already made for the other benchmarks' binary = 0
// case.
void BM_AssimpReadDxf(benchmark::State& state) {
    const std::string path = FileOf(int(state.range(0)), int(state.range(1)), false);
    size_t faces = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        // The importer owns the scene and frees it when it goes out of scope, so the faces are
        // counted inside the pass. The flags value 0 asks for no post-processing steps.
        const aiScene* scene = importer.ReadFile(path, 0);
        faces = 0;
        if (scene)
            for (unsigned i = 0; i < scene->mNumMeshes; ++i)
                faces += scene->mMeshes[i]->mNumFaces;
    }
    state.counters["faces"] = double(faces);
}

// Passes three arguments even when the binary files are left out, so that each case has the same
// layout of kind, faces and binary.
void Sizes(benchmark::internal::Benchmark* b, bool withBinary) {
    for (int kind : {0, 1})
        for (int faces : {1000, 10000, 100000})
            for (int binary : {0, 1})
                if (withBinary || binary == 0)
                    b->Args({kind, faces, binary});
}

} // namespace

BENCHMARK(BM_DxfReadAndConvert)->Apply([](auto* b) { Sizes(b, true); }) -> Unit(benchmark::kMillisecond);
// The fixed count runs the script twice for a case, where the library would otherwise choose the
// number of repeats itself.
BENCHMARK(BM_EzdxfReadfile)->Apply([](auto* b) {
                               Sizes(b, true);
                           }) -> UseManualTime() -> Iterations(2) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadDxf)->Apply([](auto* b) { Sizes(b, false); }) -> Unit(benchmark::kMillisecond);
