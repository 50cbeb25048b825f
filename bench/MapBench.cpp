// Hash map insertion and lookup: KTMapDWordToDWord and KTMapPtrToPtr against std::unordered_map.
// The KT maps are given a table of about one bucket per key (InitHashTable), as their owners do;
// the "Fixed17" runs keep the default 17 buckets to show the cost of an unsized table.

#include "foundation/KTMapDWordToDWord.h"
#include "foundation/KTMapPtrToPtr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// The fixed seed gives each benchmark the same keys for a given n. Random 32-bit values can
// repeat: among 2^20 keys about 128 pairs are expected to match, so a map may end with slightly
// fewer entries than n.
std::vector<uint32_t> Keys(size_t n) {
    std::mt19937 rng(12345);
    std::vector<uint32_t> keys(n);
    for (auto& k : keys)
        k = rng();
    return keys;
}

// Heap-like addresses: 16-byte aligned and mostly ascending.
std::vector<void*> Addresses(size_t n) {
    std::vector<void*> keys(n);
    uintptr_t base = uintptr_t(0x7f3a00000000);
    std::mt19937 rng(99);
    for (size_t i = 0; i < n; ++i) {
        // Steps run from 16 to 128 bytes and are never zero, so all addresses differ. They serve
        // only as keys and are never dereferenced.
        base += 16 * (1 + rng() % 8);
        keys[i] = reinterpret_cast<void*>(base);
    }
    return keys;
}

uint32_t TableSizeFor(size_t n) {
    // Setting the lowest bit makes the size odd: 1024 becomes 1025, 1023 stays. An odd size has no
    // factor of two in common with the 16-byte spacing of the addresses, which helps wherever a
    // bucket is chosen by remainder.
    return uint32_t(n | 1);
}

void BM_KTMapDWordInsert(benchmark::State& state) {
    auto keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        KTMapDWordToDWord map(64);
        // The table is sized while the map is still empty; this and the map's destruction are
        // inside the timed loop.
        map.InitHashTable(TableSizeFor(keys.size()));
        for (uint32_t i = 0; i < keys.size(); ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With 17 buckets, 1024 keys average about 60 to a bucket and 16384 about 964, so the cost per
// insertion climbs with n.
void BM_KTMapDWordInsertFixed17(benchmark::State& state) {
    auto keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        KTMapDWordToDWord map(64);
        for (uint32_t i = 0; i < keys.size(); ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapDWordInsert(benchmark::State& state) {
    auto keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        // No reserve call is made, so the time includes the rehashing done while the map grows.
        std::unordered_map<uint32_t, uint32_t> map;
        for (uint32_t i = 0; i < keys.size(); ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The map is filled before the loop, so only lookups are timed, and all of them find their key.
void BM_KTMapDWordLookup(benchmark::State& state) {
    auto keys = Keys(size_t(state.range(0)));
    KTMapDWordToDWord map(64);
    map.InitHashTable(TableSizeFor(keys.size()));
    for (uint32_t i = 0; i < keys.size(); ++i)
        map[keys[i]] = i;
    for (auto _ : state) {
        // value is read only after Lookup reports a hit, so it needs no initial value. The sum may
        // wrap, which is defined for unsigned integers; it only keeps the results in use.
        uint32_t sum = 0, value;
        for (uint32_t k : keys)
            sum += map.Lookup(k, value) ? value : 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapDWordLookup(benchmark::State& state) {
    auto keys = Keys(size_t(state.range(0)));
    std::unordered_map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < keys.size(); ++i)
        map[keys[i]] = i;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t k : keys) {
            auto it = map.find(k);
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One item covers an insertion and a lookup, since n items are reported for n of each.
void BM_KTMapPtrInsertLookup(benchmark::State& state) {
    auto keys = Addresses(size_t(state.range(0)));
    for (auto _ : state) {
        KTMapPtrToPtr map(16);
        map.InitHashTable(TableSizeFor(keys.size()));
        for (void* k : keys)
            map[k] = k;
        void* value;
        size_t hits = 0;
        for (void* k : keys)
            hits += map.Lookup(k, value);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapPtrInsertLookup(benchmark::State& state) {
    auto keys = Addresses(size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<void*, void*> map;
        for (void* k : keys)
            map[k] = k;
        size_t hits = 0;
        // count only tests for the key, while Lookup above is also given a variable for the value.
        for (void* k : keys)
            hits += map.count(k);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Range multiplies by 8 by default, giving 1024, 4096, 32768, 262144 and 1048576 keys.
BENCHMARK(BM_KTMapDWordInsert)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_StdMapDWordInsert)->Range(1 << 10, 1 << 20);
// Stops at 16384 keys, because crowded buckets would make larger runs very slow.
BENCHMARK(BM_KTMapDWordInsertFixed17)->Range(1 << 10, 1 << 14);
BENCHMARK(BM_KTMapDWordLookup)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_StdMapDWordLookup)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_KTMapPtrInsertLookup)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_StdMapPtrInsertLookup)->Range(1 << 10, 1 << 20);
