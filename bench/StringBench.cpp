// KTString against std::string: appending and formatting.

#include "foundation/KTString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Pairs KTString operations with their std::string counterparts on equal input: appending
// six-character pieces, formatting one line and copying 256 characters. The append and copy loops
// make a fresh string in each pass, so construction and destruction are timed too, while the
// formatting loops write into one string kept across passes. Handing the character pointer to
// DoNotOptimize keeps the compiler from dropping the work.
void BM_KTStringAppend(benchmark::State& state) {
    const int pieces = int(state.range(0));
    for (auto _ : state) {
        KTString s;
        for (int i = 0; i < pieces; ++i)
            s += "piece ";
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_KTStringAppend)->Arg(16)->Arg(1024);

// The same with the room reserved first, as callers building long texts do.
void BM_KTStringAppendReserved(benchmark::State& state) {
    const int pieces = int(state.range(0));
    for (auto _ : state) {
        KTString s;
        // Six is the length of "piece ", so 1024 pieces ask for 6144 characters. The release with
        // length 0 makes the string empty again, so that appending starts at its beginning.
        s.GetBuffer(pieces * 6);
        s.ReleaseBuffer(0);
        for (int i = 0; i < pieces; ++i)
            s += "piece ";
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_KTStringAppendReserved)->Arg(16)->Arg(1024);

void BM_StdStringAppend(benchmark::State& state) {
    const int pieces = int(state.range(0));
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < pieces; ++i)
            s += "piece ";
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_StdStringAppend)->Arg(16)->Arg(1024);

void BM_KTStringFormat(benchmark::State& state) {
    KTString s;
    int i = 0;
    for (auto _ : state) {
        // The counter changes the text in each pass: i = 3 gives "object 3:    1.500 (3)".
        s.Format("%s %d: %8.3f (%x)", "object", i, i * 0.5, unsigned(i));
        benchmark::DoNotOptimize(s.GetString());
        ++i;
    }
}
BENCHMARK(BM_KTStringFormat);

void BM_StdStringSnprintf(benchmark::State& state) {
    std::string s;
    int i = 0;
    for (auto _ : state) {
        // With a null buffer and size 0, snprintf only returns the length, without the terminator,
        // so the text is formatted twice per pass.
        const int n = std::snprintf(nullptr, 0, "%s %d: %8.3f (%x)", "object", i, i * 0.5, unsigned(i));
        s.resize(size_t(n));
        // The size n + 1 leaves room for the terminator, which falls on the null that std::string
        // already keeps after its last character.
        std::snprintf(s.data(), size_t(n) + 1, "%s %d: %8.3f (%x)", "object", i, i * 0.5, unsigned(i));
        benchmark::DoNotOptimize(s.data());
        ++i;
    }
}
BENCHMARK(BM_StdStringSnprintf);

void BM_KTStringCopy(benchmark::State& state) {
    const KTString source(std::string(256, 'x').c_str());
    for (auto _ : state) {
        KTString copy = source;
        benchmark::DoNotOptimize(copy.GetString());
    }
}
BENCHMARK(BM_KTStringCopy);

void BM_StdStringCopy(benchmark::State& state) {
    // At 256 characters the text is too long for the small-string storage of the common libraries,
    // so each copy allocates.
    const std::string source(256, 'x');
    for (auto _ : state) {
        std::string copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringCopy);

} // namespace
