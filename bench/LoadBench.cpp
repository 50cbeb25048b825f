// Loads whose cost once grew with the square of their size: a stored undoable string map, lookups in a
// large map, and long text lines read through KTFile::ReadString, KTArchive::ReadLine and the bit
// reader's ReadLine.

#include "export/KTBitWriter.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "foundation/KTUndoMapStringToUndoObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A map of n keys without values, stored.
std::string StoredMap(int64_t n) {
    KTUndoMapStringToUndoObject map;
    for (int64_t i = 0; i < n; ++i)
        map.SetAt(("entry " + std::to_string(i)).c_str(), nullptr);
    // An archive writes into memory here and its bytes are taken over below, so the benchmark
    // times loading without touching the disk.
    KTMemoryFile file(1 << 20);
    {
        // The archive has its own block and is closed before the file is measured, so nothing it
        // wrote is still pending when the length is taken.
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        map.Serialize(ar);
        ar.Close();
    }
    // Seeking to the end gives the stored length; it has to be read before Detach takes the buffer
    // away from the file.
    const int64_t size = file.Seek(0, KTFile::end);
    uint8_t* data = file.Detach();
    std::string bytes(reinterpret_cast<const char*>(data), size_t(size));
    // After Detach the buffer belongs to this function, which releases it with free once the
    // string holds a copy.
    std::free(data);
    return bytes;
}

void BM_UndoMapLoad(benchmark::State& state) {
    std::string bytes = StoredMap(state.range(0));
    for (auto _ : state) {
        // File, archive and map are new in each pass, so a load starts at the first byte with an
        // empty map. The file works on the string's own buffer, so bytes must outlive it. Building
        // and destroying the map are timed too.
        KTMemoryFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        KTUndoMapStringToUndoObject map;
        map.Serialize(ar);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UndoMapLookup(benchmark::State& state) {
    KTUndoMapStringToUndoObject map;
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        map.SetAt(("entry " + std::to_string(i)).c_str(), nullptr);
    // The middle key is always present, for example "entry 5000" of 10000. It is converted before
    // the loop so that only the lookup is timed.
    const KTString probe = ("entry " + std::to_string(n / 2)).c_str();
    for (auto _ : state) {
        KTUndoObject* value = nullptr;
        benchmark::DoNotOptimize(map.Lookup(probe, value));
    }
}

// A file holding one line of n characters and a line end.
std::string LongLineFile(int64_t n) {
    // The process id keeps concurrent runs apart. Runs of one process share the name, so each one
    // rewrites the file and its caller removes it.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kalvo_bench_line_" + std::to_string(getpid()))).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string line(size_t(n), 'x');
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return path;
}

void BM_FileReadStringLongLine(benchmark::State& state) {
    const std::string path = LongLineFile(state.range(0));
    for (auto _ : state) {
        // Opening the file again puts reading back at the start of the line; the open and close
        // are part of the time.
        KTFile file(path.c_str(), 0);
        KTString line;
        file.ReadString(line);
        benchmark::DoNotOptimize(line.GetLength());
    }
    std::filesystem::remove(path);
    // Counts the n characters of the line, without the two bytes of its end.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ArchiveReadLineLongLine(benchmark::State& state) {
    std::string bytes(size_t(state.range(0)), 'x');
    bytes += "\r\n";
    for (auto _ : state) {
        KTMemoryFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        KTString line;
        ar.ReadLine(line);
        benchmark::DoNotOptimize(line.GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BitReaderReadLineLongLine(benchmark::State& state) {
    std::string bytes(size_t(state.range(0)), 'x');
    bytes += "\r\n";
    for (auto _ : state) {
        KTMemoryFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
        // The bit writer class also reads: kModeRead makes it a reader over the memory file.
        KTBitWriter reader(&file, KTBitWriter::kModeRead, 1, 4096);
        KTString line;
        reader.ReadLine(line);
        benchmark::DoNotOptimize(line.GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

// Sizes rise tenfold, so a linear load takes about ten times longer per step, and a quadratic one
// about a hundred times.
BENCHMARK(BM_UndoMapLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoMapLookup)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FileReadStringLongLine)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveReadLineLongLine)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitReaderReadLineLongLine)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
