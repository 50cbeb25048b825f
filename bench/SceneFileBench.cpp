// Opening and saving scene document files of 10^2, 10^3 and 10^4 boxes and of one mesh of 65534
// triangles (the most a mesh holds), in the plain and in the compound form: the file's own records (header, settings, scene)
// read and written as the document does, through a temporary file beside the target when saving and
// through the compound reader for the compound form. MB/s of file bytes.

#include <benchmark/benchmark.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/SceneFileRecords.h"
#include "export/CExportData.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "platform/CompoundFile.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"
#include "scene/CSceneObject.h"

namespace {

// Measures a round trip of scene documents through disk files. Document bundles a scene with the
// settings objects the file records need, Fill gives it content, and Save and Open move it through
// an archive. The save benchmark fills one document and writes it repeatedly; the open benchmark
// first prepares its input file, wrapping the plain bytes with WriteCompound when asked, and then
// loads it into a new Document each pass. Sizes supplies the arguments, whose order both
// benchmarks rely on.
struct Document {
    CAnimationParameters animation;
    CExportData exportData;
    CExtentObject extent;
    CSceneObject* scene = nullptr;

    Document() {
        KTUndoSuppressor quiet;
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
    }
    ~Document() {
        // Needed even when the caller suppresses undo too: in Open the caller's suppressor is
        // declared after the document and is gone before this destructor runs.
        KTUndoSuppressor quiet;
        scene->Release();
    }
    // The record holds pointers to this document's members, so it must not outlive the document,
    // and settings read through it land in those members.
    scenefile::Settings Settings() {
        scenefile::Settings s;
        s.animation = &animation;
        s.exportData = &exportData;
        s.extent = &extent;
        s.viewLayout = 1;
        return s;
    }
    // The records carry no lookup here, so their order is the contract: Read must take header,
    // settings and scene in this same sequence.
    void Write(KTArchive& ar) {
        scenefile::WriteHeader(ar, scenefile::kFormatWord);
        scenefile::WriteSettings(ar, Settings());
        scene->Serialize(ar);
    }
    void Read(KTArchive& ar) {
        uint32_t format = 0;
        // The version from the header is passed on to ReadSettings, so the header has to be read
        // first.
        const uint32_t version = scenefile::ReadHeader(ar, &format);
        scenefile::Settings s = Settings();
        scenefile::ReadSettings(ar, version, s);
        scene->Serialize(ar);
    }
};

// Boxes in a row, or one mesh of about that many triangles on a 255 x 255 grid (its indices are 16 bits
// wide, so the grid's cells repeat).
void Fill(Document& doc, int boxes, int triangles) {
    KTUndoSuppressor quiet;
    for (int i = 0; i < boxes; ++i) {
        auto* box = new CCubeObject;
        box->Regenerate();
        box->SetPosition(CVector(i * 1.5, 0, 0));
        doc.scene->AddObject(box, false, false, false);
    }
    if (triangles > 0) {
        auto* mesh = new CMeshObject;
        auto* surface = new CSurfaceMaterial;
        surface->EnableUndo();
        mesh->GetSurfaces()->SetAtGrow(0, surface);
        // 255 * 255 = 65025 vertices, so the highest index, 65024, still fits the 16-bit triangle
        // corners.
        constexpr int kSide = 255;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                mesh->AddVertex(CSVector(float(x), float(y), float((x * y) % 7)));
        // One pass over 254 * 254 = 64516 cells gives 129032 triangles, so a request for 65534
        // stops after 32767 cells and only a larger one starts over at cell 0. Triangles come in
        // pairs, so an odd request is rounded up.
        for (int made = 0; made < triangles;) {
            for (int cell = 0; cell < (kSide - 1) * (kSide - 1) && made < triangles; ++cell, made += 2) {
                // Cells are one fewer than vertices per side, hence the two different widths: cell
                // 255 is x = 1, y = 1, and its corner is v = 1 * 255 + 1 = 256. Its triangles are
                // (256, 257, 511) and (257, 512, 511).
                const int x = cell % (kSide - 1), y = cell / (kSide - 1), v = y * kSide + x;
                // This triangle is filled completely before the next is added, so the reference is
                // not used after the mesh grows again.
                KTMeshTriangle& a = mesh->GetTriangle(mesh->AddTriangle());
                a.vertices[0] = uint16_t(v);
                a.vertices[1] = uint16_t(v + 1);
                a.vertices[2] = uint16_t(v + kSide);
                KTMeshTriangle& b = mesh->GetTriangle(mesh->AddTriangle());
                b.vertices[0] = uint16_t(v + 1);
                b.vertices[1] = uint16_t(v + kSide + 1);
                b.vertices[2] = uint16_t(v + kSide);
            }
        }
        doc.scene->AddObject(mesh, false, false, false);
    }
}

std::string BenchFolder() {
    static const std::string folder = [] {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        // The static makes one folder per process, shared by all runs.
        char pattern[] = "/tmp/kalvo-scenefile-bench-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

void Save(Document& doc, const std::string& path) {
    SafeSaveFile file(path.c_str(), KTFile::modeReadWrite | KTFile::modeCreate | KTFile::typeBinary);
    KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
    doc.Write(ar);
    // The archive works through the file, so it is closed first, while the file is still open.
    ar.Close();
    file.Close();
}

// The plain file's bytes as the Contents stream of a compound file, through libgsf's writer.
void WriteCompound(const std::string& plain, const std::string& path) {
    gsf_init();
    std::vector<uint8_t> bytes;
    {
        KTFile file(plain.c_str(), KTFile::modeRead | KTFile::typeBinary);
        bytes.resize(size_t(file.GetLength()));
        file.Read(bytes.data(), bytes.size());
        file.Close();
    }
    GsfOutput* output = gsf_output_stdio_new(path.c_str(), nullptr);
    GsfOutfile* storage = gsf_outfile_msole_new(output);
    GsfOutput* stream = gsf_outfile_new_child(storage, "Contents", FALSE);
    gsf_output_write(stream, bytes.size(), bytes.data());
    // libgsf wants a child stream closed before its storage, and closing the storage completes the
    // compound structure. Closing does not free the objects, so each reference is dropped
    // separately.
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(storage));
    g_object_unref(storage);
    g_object_unref(output);
}

void Open(const std::string& path, bool compound) {
    // Building and destroying the document is part of each timed pass.
    Document doc;
    KTUndoSuppressor quiet;
    if (compound) {
        platform::CompoundFile storage;
        std::vector<uint8_t> bytes;
        if (storage.Open(path.c_str()) != platform::CompoundFile::kOk ||
            storage.ReadRootStream("Contents", bytes) != platform::CompoundFile::kOk)
            return;
        // The file reads from the bytes vector, which is declared earlier and so outlives both
        // file and archive.
        KTMemoryFile file(bytes.data(), bytes.size(), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        doc.Read(ar);
        ar.Close();
    } else {
        // The answer is not used, but the check for the compound form is timed as part of opening
        // a plain file.
        platform::TestStorageFile(path.c_str());
        KTFile file(path.c_str(), KTFile::modeRead | KTFile::typeBinary);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        doc.Read(ar);
        ar.Close();
        file.Close();
    }
}

int64_t FileSize(const std::string& path) {
    std::error_code ec;
    // With the error code this overload does not throw; on failure it returns the largest unsigned
    // value, which becomes -1 here.
    return int64_t(std::filesystem::file_size(path, ec));
}

void BM_SceneFileSave(benchmark::State& state) {
    Document doc;
    Fill(doc, int(state.range(0)), int(state.range(1)));
    const std::string path = BenchFolder() + "/save.q3d";
    for (auto _ : state)
        Save(doc, path);
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.counters["file_MB"] = double(FileSize(path)) / 1e6;
}

void BM_SceneFileOpen(benchmark::State& state) {
    const bool compound = state.range(2) != 0;
    const std::string plain = BenchFolder() + "/open.q3d";
    const std::string compoundPath = BenchFolder() + "/open-compound.q3d";
    {
        // The inner scope destroys the source document before the timing starts, leaving only the
        // file on disk.
        Document doc;
        Fill(doc, int(state.range(0)), int(state.range(1)));
        Save(doc, plain);
        if (compound)
            WriteCompound(plain, compoundPath);
    }
    const std::string path = compound ? compoundPath : plain;
    for (auto _ : state)
        Open(path, compound);
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.counters["file_MB"] = double(FileSize(path)) / 1e6;
}

// Arguments are boxes, triangles and, with withForm, 0 for plain or 1 for compound. That makes
// four runs for saving and eight for opening, such as {100, 0, 0} and {100, 0, 1}; range(2) exists
// only with withForm.
void Sizes(benchmark::internal::Benchmark* b, bool withForm) {
    for (const auto& [boxes, triangles] :
         std::vector<std::pair<int, int>>{{100, 0}, {1000, 0}, {10000, 0}, {0, CMeshObject::kMaxElements}})
        for (int form : withForm ? std::vector<int>{0, 1} : std::vector<int>{0})
            b->Args(withForm ? std::vector<int64_t>{boxes, triangles, form}
                             : std::vector<int64_t>{boxes, triangles});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

// Apply passes only the benchmark, so the lambda supplies the second argument.
BENCHMARK(BM_SceneFileSave)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); });
BENCHMARK(BM_SceneFileOpen)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); });
