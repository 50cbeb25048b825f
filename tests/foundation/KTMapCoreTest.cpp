/*
 * Runs one set of tests over four hash maps that differ in whether keys and values are pointers or
 * 32-bit integers. Tests build keys and values from plain numbers and turn results back into
 * numbers, so the same expectations fit each map. A key goes to bucket (key >> 4) mod table size,
 * and a bucket is a chain with the newest association first, which fixes the iteration order. The
 * last tests cover what differs between the maps: results for missing keys, large keys and class
 * records.
 */
#include "foundation/KTMapDWordToDWord.h"
#include "foundation/KTMapDWordToPtr.h"
#include "foundation/KTMapPtrToDWord.h"
#include "foundation/KTMapPtrToPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Going through uintptr_t widens the number to pointer size first, so the cast is well formed on
// 64-bit platforms.
template <class T> T As(uint32_t n) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(n));
    else
        return T(n);
}

// Reverses As. It keeps only the low 32 bits, which loses nothing because the values it is given
// here began as uint32_t.
template <class T> uint32_t Num(T v) {
    if constexpr (std::is_pointer_v<T>)
        return uint32_t(reinterpret_cast<uintptr_t>(v));
    else
        return uint32_t(v);
}

template <class Map> struct Ops {
    using K = typename Map::KeyType;
    using V = typename Map::ValueType;
    static K Key(uint32_t n) { return As<K>(n); }
    static V Value(uint32_t n) { return As<V>(n); }

    // Keys and values of a full iteration, in iteration order.
    static std::vector<std::pair<uint32_t, uint32_t>> Walk(const Map& map) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // GetNextAssoc fills key and value from the current association, then moves pos on, to
        // null after the last one.
        for (KTPosition pos = map.GetStartPosition(); pos;) {
            K key;
            V value;
            map.GetNextAssoc(pos, key, value);
            out.emplace_back(Num(key), Num(value));
        }
        return out;
    }
};

template <class Map> class MapTest : public ::testing::Test {};
using MapTypes = ::testing::Types<KTMapPtrToPtr, KTMapDWordToPtr, KTMapPtrToDWord, KTMapDWordToDWord>;
TYPED_TEST_SUITE(MapTest, MapTypes);

TYPED_TEST(MapTest, InsertLookupOverwriteAndRemove) {
    using O = Ops<TypeParam>;
    TypeParam map;
    // The standard map serves as the model: each operation is applied to both, and return values,
    // counts and final contents must agree.
    std::map<uint32_t, uint32_t> model;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        // The mask clears the low four bits, which hashing drops anyway, and leaves 65536 possible
        // keys for 17 buckets.
        uint32_t key = rng() & 0xFFFF0; // collisions and repeats on purpose
        uint32_t value = rng();
        if (i % 3 == 2) {
            EXPECT_EQ(map.RemoveKey(O::Key(key)), model.erase(key) == 1);
        } else {
            map.SetAt(O::Key(key), O::Value(value));
            model[key] = value;
        }
        ASSERT_EQ(map.GetCount(), int(model.size()));
    }
    for (const auto& [key, value] : model) {
        typename O::V found{};
        ASSERT_TRUE(map.Lookup(O::Key(key), found));
        ASSERT_EQ(found, O::Value(value));
    }
    auto walked = O::Walk(map);
    std::map<uint32_t, uint32_t> seen(walked.begin(), walked.end());
    // The sizes are compared before the contents because seen merges repeated keys and would hide
    // an association visited twice.
    EXPECT_EQ(walked.size(), model.size());
    EXPECT_EQ(seen, model);
    // The table does not grow by itself. However many keys are added, it keeps its 17 buckets and
    // the chains get longer, until InitHashTable is called.
    EXPECT_EQ(map.GetHashTableSize(), 17u);
}

TYPED_TEST(MapTest, BracketCreatesAZeroSlotAndAllocatesTheTable) {
    using O = Ops<TypeParam>;
    TypeParam map;
    // These calls run before a table exists and must cope with that.
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_FALSE(map.RemoveKey(O::Key(0x40)));

    auto& slot = map[O::Key(0x40)];
    EXPECT_EQ(slot, O::Value(0));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    slot = O::Value(5);
    // A second lookup returns the same storage instead of adding an association, so a reference
    // from the brackets can be written through later.
    EXPECT_EQ(&map[O::Key(0x40)], &slot);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(O::Walk(map), (std::vector<std::pair<uint32_t, uint32_t>>{{0x40, 5}}));
}

TYPED_TEST(MapTest, KeysThatShareABucket) {
    using O = Ops<TypeParam>;
    TypeParam map;
    EXPECT_EQ(map.HashKey(O::Key(0x10)), 1u);
    EXPECT_EQ(map.HashKey(O::Key(0x120)), 1u); // 0x120 >> 4 = 18, 18 mod 17 = 1
    EXPECT_EQ(map.HashKey(O::Key(0x1F)), map.HashKey(O::Key(0x10)));

    map.SetAt(O::Key(0x10), O::Value(1));
    map.SetAt(O::Key(0x120), O::Value(2));
    map.SetAt(O::Key(0x1F), O::Value(3));
    // Newest first, the chain is 0x1F, 0x120, 0x10. Removal must link 0x1F to 0x10, or the lookup
    // of 0x10 below would fail.
    EXPECT_TRUE(map.RemoveKey(O::Key(0x120))); // in the middle of the chain
    EXPECT_FALSE(map.RemoveKey(O::Key(0x120)));
    typename O::V value{};
    EXPECT_TRUE(map.Lookup(O::Key(0x10), value));
    EXPECT_EQ(value, O::Value(1));
    EXPECT_TRUE(map.Lookup(O::Key(0x1F), value));
    EXPECT_EQ(value, O::Value(3));
    EXPECT_EQ(map.GetCount(), 2);
}

TYPED_TEST(MapTest, IterationIsByBucketThenNewestFirst) {
    using O = Ops<TypeParam>;
    TypeParam map;
    // Hashes 3, 9 and 3 again (0x140 >> 4 = 20, 20 mod 17 = 3).
    map.SetAt(O::Key(0x30), O::Value(1));
    map.SetAt(O::Key(0x90), O::Value(2));
    map.SetAt(O::Key(0x140), O::Value(3));
    map.SetAt(O::Key(0x0), O::Value(4));
    // Key 0x0 was added last but sits in bucket 0, so it comes first. Bucket 3 follows with 0x140
    // ahead of the older 0x30, then bucket 9.
    EXPECT_EQ(O::Walk(map),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x0, 4}, {0x140, 3}, {0x30, 1}, {0x90, 2}}));

    KTPosition pos = map.GetStartPosition();
    typename O::K key;
    typename O::V value;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(pos, nullptr);
        map.GetNextAssoc(pos, key, value);
    }
    // The fourth call both delivers the last pair and ends the walk; no extra call is needed to
    // find the end.
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(key, O::Key(0x90));
}

TYPED_TEST(MapTest, RemovingTheLastKeyFreesEverythingAndFreedSlotsAreReused) {
    using O = Ops<TypeParam>;
    TypeParam map(4);
    map.SetAt(O::Key(0x10), O::Value(1));
    map.SetAt(O::Key(0x20), O::Value(2));

    // The most recently freed association is handed out first.
    auto* freed = &map[O::Key(0x20)];
    EXPECT_TRUE(map.RemoveKey(O::Key(0x20)));
    // 0x500 falls into bucket 12, not bucket 2 like 0x20, so freed storage is shared by the whole
    // map. Its old value 2 must be reset to 0 as well.
    EXPECT_EQ(&map[O::Key(0x500)], freed);
    EXPECT_EQ(map[O::Key(0x500)], O::Value(0));

    EXPECT_TRUE(map.RemoveKey(O::Key(0x10)));
    EXPECT_TRUE(map.RemoveKey(O::Key(0x500)));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    // With the last association gone, removal and lookup must again work without any stored data.
    EXPECT_FALSE(map.RemoveKey(O::Key(0x10)));
    typename O::V value{};
    EXPECT_FALSE(map.Lookup(O::Key(0x10), value));

    // The next insertion allocates again.
    map.SetAt(O::Key(0x10), O::Value(9));
    EXPECT_EQ(O::Walk(map), (std::vector<std::pair<uint32_t, uint32_t>>{{0x10, 9}}));

    // The map holds a key here, so this call also has to move it into the new table.
    map.InitHashTable(31);
    map.SetAt(O::Key(0x20), O::Value(8));
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(map.GetHashTableSize(), 31u); // kept across RemoveAll
    EXPECT_FALSE(map.RemoveKey(O::Key(0x10)));
}

TYPED_TEST(MapTest, InitHashTableSizesAndRehashes) {
    using O = Ops<TypeParam>;
    TypeParam map;
    map.InitHashTable(137, false);
    EXPECT_EQ(map.GetHashTableSize(), 137u);
    EXPECT_EQ(map.HashKey(O::Key(0x128)), 18u);
    map.SetAt(O::Key(0x128), O::Value(1)); // the table is allocated on first need

    // The keys are multiples of 48, and 0x128 (296) is not one of them, so the total is 501.
    for (uint32_t i = 1; i <= 500; ++i)
        map.SetAt(O::Key(i * 48), O::Value(i));
    // Resizing a filled map keeps every association.
    map.InitHashTable(1009);
    EXPECT_EQ(map.GetHashTableSize(), 1009u);
    EXPECT_EQ(map.GetCount(), 501);
    auto walked = O::Walk(map);
    EXPECT_EQ(walked.size(), 501u);
    // Bucket numbers may not fall during a walk. An association left in its old bucket after the
    // resize would break this order.
    for (size_t i = 1; i < walked.size(); ++i)
        ASSERT_LE(map.HashKey(O::Key(walked[i - 1].first)), map.HashKey(O::Key(walked[i].first)));
    for (uint32_t i = 1; i <= 500; ++i) {
        typename O::V value{};
        ASSERT_TRUE(map.Lookup(O::Key(i * 48), value));
        ASSERT_EQ(value, O::Value(i));
    }

    // A table too large to allocate throws, and the map keeps its associations.
    EXPECT_THROW(map.InitHashTable(0x40000000u), std::bad_alloc);
    EXPECT_EQ(map.GetCount(), 501);
    map.RemoveAll();
    map.InitHashTable(0); // taken as one bucket, not a division by zero
    map.SetAt(O::Key(0x10), O::Value(1));
    map.SetAt(O::Key(0x20), O::Value(2));
    // With a single bucket, the walk is simply newest first.
    EXPECT_EQ(O::Walk(map), (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 2}, {0x10, 1}}));
}

// The maps treat the output of a failed Lookup differently. Those with pointer keys leave it
// alone, KTMapDWordToPtr sets it to null and KTMapDWordToDWord sets it to 0xFFFFFFFF, so callers
// should test the return value. GetValue gives null or 0 for a missing key, which looks the same
// as a stored zero.
TEST(KTMapTest, MissingKeyLookupPerMap) {
    void* p = reinterpret_cast<void*>(uintptr_t(0x1234));
    uint32_t d = 77;

    KTMapPtrToPtr ptrToPtr;
    ptrToPtr.SetAt(p, p);
    void* pv = p;
    EXPECT_FALSE(ptrToPtr.Lookup(nullptr, pv));
    EXPECT_EQ(pv, p);
    EXPECT_EQ(ptrToPtr.GetValue(nullptr), nullptr);
    EXPECT_EQ(ptrToPtr.GetValue(p), p);

    KTMapPtrToDWord ptrToDWord;
    ptrToDWord.SetAt(p, 5);
    EXPECT_FALSE(ptrToDWord.Lookup(nullptr, d));
    EXPECT_EQ(d, 77u);
    EXPECT_EQ(ptrToDWord.GetValue(nullptr), 0u);
    EXPECT_EQ(ptrToDWord.GetValue(p), 5u);

    KTMapDWordToPtr dwordToPtr;
    // Starting from a non-null pointer proves that the failed lookup wrote the null.
    pv = p;
    EXPECT_FALSE(dwordToPtr.Lookup(3, pv));
    EXPECT_EQ(pv, nullptr);

    KTMapDWordToDWord dwordToDWord;
    d = 0;
    EXPECT_FALSE(dwordToDWord.Lookup(3, d));
    EXPECT_EQ(d, 0xFFFFFFFFu);
}

TEST(KTMapTest, LargeKeysHashAsUnsigned) {
    KTMapDWordToDWord map;
    // 0xFFFFFFF0 >> 4 is 0x0FFFFFFF, and that mod 17 is 15. A signed shift would give -1 and no
    // valid bucket.
    EXPECT_EQ(map.HashKey(0xFFFFFFF0u), (0xFFFFFFF0u >> 4) % 17);
    map[0xFFFFFFF0u] = 1;
    map[0x80000000u] = 2;
    uint32_t v = 0;
    EXPECT_TRUE(map.Lookup(0xFFFFFFF0u, v));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(map.Lookup(0x80000000u, v));
    EXPECT_EQ(v, 2u);

    // Pointer keys above 4 GB are told apart by every bit.
    KTMapPtrToPtr ptrs;
    void* low = reinterpret_cast<void*>(uintptr_t(0x100));
    // The two addresses differ only in bit 40, so comparing 32 bits would merge them into one key.
    // The shift needs a 64-bit uintptr_t.
    void* high = reinterpret_cast<void*>(uintptr_t(0x100) | (uintptr_t(1) << 40));
    ptrs.SetAt(low, low);
    ptrs.SetAt(high, high);
    EXPECT_EQ(ptrs.GetCount(), 2);
    EXPECT_EQ(ptrs.GetValue(low), low);
    EXPECT_EQ(ptrs.GetValue(high), high);
}

TEST(KTMapTest, RuntimeClassRecords) {
    KTMapPtrToPtr a;
    KTMapDWordToPtr b;
    KTMapPtrToDWord c;
    KTMapDWordToDWord d;
    // Base class pointers make GetRuntimeClass go through virtual dispatch, so each map must
    // supply its own record. No record has a create function, and each names KTObject as its
    // direct base.
    const std::pair<const KTObject*, const char*> maps[] = {
        {&a, "KTMapPtrToPtr"}, {&b, "KTMapDWordToPtr"}, {&c, "KTMapPtrToDWord"}, {&d, "KTMapDWordToDWord"}};
    for (const auto& [map, name] : maps) {
        const KTRuntimeClass* cls = map->GetRuntimeClass();
        EXPECT_STREQ(cls->m_className, name);
        EXPECT_EQ(cls->m_schema, 0xFFFFu);
        EXPECT_EQ(cls->m_createObject, nullptr);
        EXPECT_EQ(cls->m_baseClass, KT_RUNTIME_CLASS(KTObject));
    }
}

} // namespace
