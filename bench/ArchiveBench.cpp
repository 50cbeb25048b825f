// Storing and loading through KTArchive: many small objects, and one large value array.

#include "foundation/KTArchive.h"
#include "foundation/KTArray.h"
#include "foundation/KTFile.h"
#include "foundation/KTObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A small object: a version, two values and a reference to its neighbour (already written, so a
// 2- or 6-byte index tag).
class BenchItem : public KTObject {
    KT_DECLARE_SERIAL(BenchItem)
    int32_t a = 0;
    double b = 0;
    KTObject* previous = nullptr;
    void Serialize(KTArchive& ar) override {
        // Both branches must keep the same fields in the same order, since the stream is read back
        // purely by position.
        if (ar.IsStoring()) {
            ar << uint32_t(1) << a << b << previous;
        } else {
            uint32_t version;
            ar >> version >> a >> b >> previous;
        }
    }
};
KT_IMPLEMENT_SERIAL(BenchItem, KTObject, 1)

struct StoredBytes {
    // Owned, and released with std::free. Pass the struct by reference: a copy would free the same
    // block a second time.
    uint8_t* data = nullptr;
    int64_t size = 0;
    ~StoredBytes() { std::free(data); }
};

void StoreItems(const std::vector<BenchItem>& items, StoredBytes& out) {
    KTMemoryFile file(64 << 20);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        ar.WriteCount(uint32_t(items.size()));
        // Stored front to back, so the neighbour each item points to is already in the archive
        // when the item is written.
        for (const BenchItem& item : items)
            ar.WriteObject(&item);
        ar.Close();
    }
    // The end position is the stream's length. It is read before Detach hands the block over.
    out.size = file.Seek(0, KTFile::end);
    // The store benchmark passes the same StoredBytes in each iteration, so the block of the
    // previous round is released here; on the first round it is null.
    std::free(out.data);
    out.data = static_cast<uint8_t*>(file.Detach());
}

std::vector<BenchItem> MakeItems(size_t n) {
    // Sized once and never grown, because the items hold pointers to each other within the vector.
    // Returning the vector keeps its elements where they are.
    std::vector<BenchItem> items(n);
    for (size_t i = 0; i < n; ++i) {
        items[i].a = int32_t(i);
        items[i].b = double(i) * 0.5;
        items[i].previous = i ? &items[i - 1] : nullptr;
    }
    return items;
}

void BM_ArchiveStoreObjects(benchmark::State& state) {
    std::vector<BenchItem> items = MakeItems(size_t(state.range(0)));
    StoredBytes bytes;
    for (auto _ : state)
        StoreItems(items, bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // The size left by the last iteration stands for them all, since each one stores the same
    // items.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size);
}

void BM_ArchiveLoadObjects(benchmark::State& state) {
    std::vector<BenchItem> items = MakeItems(size_t(state.range(0)));
    StoredBytes bytes;
    // Stored once outside the timed loop, so only reading is measured.
    StoreItems(items, bytes);
    std::vector<KTObject*> loaded;
    for (auto _ : state) {
        // The file reads straight from the bytes stored above, which still belong to the
        // StoredBytes object and serve each iteration again.
        KTMemoryFile file(bytes.data, uint32_t(bytes.size), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        uint32_t count = ar.ReadCount();
        // Clearing keeps the vector's capacity, so after the first round the pushes need no new
        // allocation.
        loaded.clear();
        for (uint32_t i = 0; i < count; ++i)
            loaded.push_back(ar.ReadObject(&BenchItem::s_runtimeClass));
        // Deleting the objects is kept out of the measurement. Each is deleted once through the
        // list; the previous pointers own nothing. The archive and file are destroyed after the
        // timer resumes, so that part does count.
        state.PauseTiming();
        for (KTObject* object : loaded)
            delete object;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size);
}

void BM_ArchiveStoreValueArray(benchmark::State& state) {
    KTArray<int, int> array;
    array.SetSize(int(state.range(0)));
    for (int i = 0; i < array.GetSize(); ++i)
        array[i] = i;
    int64_t size = 0;
    for (auto _ : state) {
        // A million 4-byte values come to about 4,000,000 bytes, nearly four times this grow-by of
        // 1,048,576, so the cost of growing the block is part of the result.
        KTMemoryFile file(1 << 20);
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        array.Serialize(ar);
        ar.Close();
        // Taken inside the loop because the file ends with the iteration.
        size = file.Seek(0, KTFile::end);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ArchiveLoadValueArray(benchmark::State& state) {
    KTArray<int, int> array;
    array.SetSize(int(state.range(0)));
    for (int i = 0; i < array.GetSize(); ++i)
        array[i] = i;
    StoredBytes bytes;
    {
        KTMemoryFile file(1 << 20);
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        array.Serialize(ar);
        // Closing writes out what the archive still buffers, so it must come before the length is
        // read and the block detached.
        ar.Close();
        bytes.size = file.Seek(0, KTFile::end);
        bytes.data = static_cast<uint8_t*>(file.Detach());
    }
    for (auto _ : state) {
        KTMemoryFile file(bytes.data, uint32_t(bytes.size), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        KTArray<int, int> back;
        back.Serialize(ar);
        benchmark::DoNotOptimize(back.GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size);
}

// A memory file as it was before its block grew geometrically and came from the kept blocks: exactly
// the grow-by steps needed, straight from the C runtime.
class SteppedMemoryFile : public KTMemoryFile {
public:
    using KTMemoryFile::KTMemoryFile;
    // Close has to run here, while the overrides are still in force. In the base destructor
    // virtual calls no longer reach this class, and the block must go back through the Free that
    // matches its Alloc.
    ~SteppedMemoryFile() override { Close(); }
    uint8_t* Alloc(size_t bytes) override { return static_cast<uint8_t*>(std::malloc(bytes)); }
    uint8_t* Realloc(uint8_t* block, size_t bytes) override {
        return static_cast<uint8_t*>(std::realloc(block, bytes));
    }
    void Free(uint8_t* block) override { std::free(block); }
    void GrowFile(size_t bytes) override {
        if (m_bufferSize >= bytes)
            return;
        // Rounds the shortfall up to whole grow-by steps, so the grow-by must not be zero. From
        // 4096 to 10000 bytes the shortfall is 5904, which makes two steps of 4096 and a new size
        // of 12288.
        const size_t size = m_bufferSize + (bytes - m_bufferSize + m_growBy - 1) / m_growBy * m_growBy;
        // The result goes into a local first: when realloc fails the old block is still valid, and
        // m_buffer must go on pointing to it.
        uint8_t* block = Realloc(m_buffer, size);
        if (!block)
            ThrowMemoryException();
        m_buffer = block;
        m_bufferSize = size;
    }
};

// The same objects stored into: 0 a memory file (grow-by 4096, the block doubling), 1 a memory file
// growing by its grow-by steps only, 2 a file on disk (written and closed, not synced); 3 is no archive
// but memcpy of the same stream bytes, 4096 at a time, into a block allocated for them.
void BM_ArchiveStoreObjectsInto(benchmark::State& state) {
    const std::vector<BenchItem> items = MakeItems(size_t(state.range(0)));
    const int target = int(state.range(1));
    StoredBytes bytes;
    // This untimed store supplies the source for the memcpy target and the byte count for the
    // rates of all four targets.
    StoreItems(items, bytes);
    // The process id keeps benchmark runs at the same time from writing to each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kalvo-archive-bench-" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    // Takes the base class, so the three file targets run identical archive code and differ only
    // in the file behind it.
    auto store = [&](KTFile& file) {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        ar.WriteCount(uint32_t(items.size()));
        for (const BenchItem& item : items)
            ar.WriteObject(&item);
        ar.Close();
    };
    for (auto _ : state) {
        if (target == 0) {
            KTMemoryFile file(4096);
            store(file);
            benchmark::DoNotOptimize(file.GetData());
        } else if (target == 1) {
            SteppedMemoryFile file(4096);
            store(file);
            benchmark::DoNotOptimize(file.GetData());
        } else if (target == 2) {
            KTFile file(path.c_str(), 0x8101);
            store(file);
            // Closed inside the loop so that the cost of closing is counted with the writing.
            file.Close();
        } else {
            uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(bytes.size)));
            // The last piece may be short: 10000 bytes are copied as 4096, 4096 and 1808.
            for (int64_t at = 0; at < bytes.size; at += 4096)
                std::memcpy(block + at, bytes.data + at, size_t(std::min<int64_t>(4096, bytes.size - at)));
            benchmark::DoNotOptimize(block);
            std::free(block);
        }
    }
    // Runs for every target; where no file was written, remove just returns false.
    std::filesystem::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size);
}

} // namespace

BENCHMARK(BM_ArchiveStoreObjects)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLoadObjects)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStoreValueArray)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLoadValueArray)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The product gives 12 runs, three object counts times four targets. The order of the lists must
// match range(0) and range(1) in the function.
BENCHMARK(BM_ArchiveStoreObjectsInto)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3}})
    ->ArgNames({"objects", "into"})
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);
