/*
 * Exercises a string-keyed map of reference-counted undo objects: its hash and iteration order,
 * undo and redo of each kind of edit, change notifications, lifetime of the values, and loading
 * from a byte stream. The fixture holds one reference on the map and on each of four items, so
 * reference counts show what the map and the undo records hold. Where only the resulting map
 * matters, it is filled under a KTUndoSuppressor. Iteration order is part of the contract, since
 * it decides the stored order: 17 buckets in turn, each chain newest first.
 */
#include "foundation/KTUndoMapStringToUndoObject.h"

#include "UndoTestObjects.h"

#include "foundation/KTException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

using namespace undotest;

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

class UndoMapTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        // The map has to be managed and referenced: without EnableUndo its edits would leave no
        // records, and Release would not delete it.
        map = new KTUndoMapStringToUndoObject;
        map->EnableUndo();
        map->AddRef();
        for (int i = 0; i < 4; ++i) {
            items[i] = UndoItem::NewManaged(i);
            items[i]->AddRef();
        }
    }
    void TearDown() override {
        // The records go first, because they hold references to the map and may hold items. After
        // that the fixture's references are the last ones, and each Release below deletes its
        // object.
        undo.RemoveAll();
        redo.RemoveAll();
        // Null when a test has already released the map itself.
        if (map)
            map->Release();
        for (UndoItem* item : items)
            item->Release();
        UndoFixture::TearDown();
    }

    // The entries in iteration order.
    static Entries Contents(const KTUndoMapStringToUndoObject& m) {
        Entries entries;
        // GetNextAssoc moves pos on to the next entry and makes it null behind the last one, which
        // ends the loop. An empty map starts with null.
        for (KTPosition pos = m.GetStartPosition(); pos;) {
            KTString key;
            KTUndoObject* value = nullptr;
            m.GetNextAssoc(pos, key, value);
            // A null value is listed as -1, which no item made by SetUp carries.
            entries.emplace_back(std::string(key), value ? static_cast<UndoItem*>(value)->value : -1);
        }
        return entries;
    }

    KTUndoMapStringToUndoObject* map = nullptr;
    UndoItem* items[4] = {};
};

TEST_F(UndoMapTest, KeyHash) {
    struct Case {
        const char* key;
        bool caseSensitive;
        uint32_t hash;
    };
    // Each step multiplies by 33 and adds a byte, so "ab" gives 97 * 33 + 98 = 3299. Without case
    // sensitivity capitals hash as small letters, which makes "AB" equal to "ab". The bytes C3 A9
    // count as -61 and -87; the sum of -2100 wraps to an unsigned value.
    const Case cases[] = {
        {"", true, 0},
        {"a", true, 97},
        {"ab", true, 97 * 33 + 98},
        {"AB", true, 65 * 33 + 66},
        {"AB", false, 97 * 33 + 98},
        {"\xC3\xA9", true, uint32_t(-61 * 33 - 87)}, // bytes taken as signed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        map->SetCaseSensitive(c.caseSensitive);
        EXPECT_EQ(map->HashKey(c.key), c.hash);
    }
}

TEST_F(UndoMapTest, EveryEditUndoesAndRedoesInOrder) {
    // 'a' is 97 and 'r' is 114, both 12 modulo 17. Setting "r" puts it at the head of that chain,
    // ahead of "a", while replacing the value of "a" leaves the key in its place.
    KTUndoMapStringToUndoObject* m = map;
    UndoItem** it = items;
    // "a" and "r" share bucket 12, "b" is in bucket 13.
    const std::vector<Edit<Entries>> edits = {
        {[&] { m->SetAt("a", it[0]); }, {{"a", 0}}},
        {[&] { m->SetAt("b", it[1]); }, {{"a", 0}, {"b", 1}}},
        {[&] { m->SetAt("r", it[2]); }, {{"r", 2}, {"a", 0}, {"b", 1}}},
        {[&] { m->SetAt("a", it[3]); }, {{"r", 2}, {"a", 3}, {"b", 1}}},
        {[&] { EXPECT_TRUE(m->RemoveKey("r")); }, {{"a", 3}, {"b", 1}}},
        {[&] { m->RemoveAll(); }, {}},
    };
    // Undo puts keys back at the heads of their chains, so compare without regard to chain order.
    auto sorted = [](Entries e) {
        std::sort(e.begin(), e.end());
        return e;
    };
    WalkUndoAndRedo(
        edits, [&] { return Contents(*map); }, sorted);
    // After the whole walk the fixture's own reference on each item must still be there; a count
    // below 1 would mean a release too many.
    for (UndoItem* item : items)
        EXPECT_GE(item->GetRefCount(), 1);
}

TEST_F(UndoMapTest, LettercaseOfKeys) {
    map->SetAt("Layer", items[0]);
    KTUndoObject* found = nullptr;
    EXPECT_FALSE(map->Lookup("LAYER", found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(map->RemoveKey("layer"));
    // The map is emptied before the mode changes, because HashKey gives "Layer" a different value
    // once case is ignored.
    map->RemoveAll();

    map->SetCaseSensitive(false);
    map->SetAt("Layer", items[0]);
    EXPECT_TRUE(map->Lookup("LAYER", found));
    EXPECT_EQ(found, items[0]);
    // The preset text shows whether the call wrote to its output: a hit overwrites it with the
    // stored spelling, a miss leaves it alone.
    KTString stored = "untouched";
    EXPECT_TRUE(map->LookupKey("lAyEr", stored));
    EXPECT_STREQ(stored, "Layer");
    map->SetAt("LAYER", items[1]); // replaces under the stored spelling
    EXPECT_EQ(map->GetCount(), 1);
    EXPECT_EQ(Contents(*map), (Entries{{"Layer", 1}}));
    KTString other = "untouched";
    EXPECT_FALSE(map->LookupKey("other", other));
    EXPECT_STREQ(other, "untouched");
    EXPECT_TRUE(map->RemoveKey("layer"));
    EXPECT_TRUE(map->IsEmpty());
}

TEST_F(UndoMapTest, IterationAndTheTableLifetime) {
    EXPECT_EQ(map->GetStartPosition(), nullptr);
    EXPECT_FALSE(map->RemoveKey("a")); // no table yet
    map->SetAt("a", items[0]);
    map->SetAt("b", items[1]);
    map->SetAt("r", items[2]);
    EXPECT_EQ(Contents(*map), (Entries{{"r", 2}, {"a", 0}, {"b", 1}}));
    EXPECT_TRUE(map->RemoveKey("a"));
    EXPECT_TRUE(map->RemoveKey("b"));
    EXPECT_TRUE(map->RemoveKey("r"));
    EXPECT_EQ(map->GetStartPosition(), nullptr);
    map->SetAt("c", items[3]); // a new table after the last entry freed the old one
    EXPECT_EQ(Contents(*map), (Entries{{"c", 3}}));
    // The map took one reference per entry and gave each back on removal, which leaves the
    // fixture's.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i]->GetRefCount(), 1);
    map->RemoveAll();
}

TEST_F(UndoMapTest, ListenersHearTheValue) {
    // Code 500 reports a new key, 501 a replaced value and 502 a removed entry. The data is the
    // new value for the first two and the departing value for 502, so removing "k" reports
    // items[1], not the items[0] it began with. RemoveAll reports its entry in the same way.
    LogListener log;
    map->AddChangeListener(&log);
    map->SetAt("k", items[0]);
    map->SetAt("k", items[1]);
    map->RemoveKey("k");
    map->SetAt("j", items[2]);
    map->RemoveAll();
    EXPECT_EQ(log.heard, (std::vector<Heard>{{map, 500, items[0]},
                                             {map, 501, items[1]},
                                             {map, 502, items[1]},
                                             {map, 500, items[2]},
                                             {map, 502, items[2]}}));
    // The log is a local, while the map lives on until TearDown.
    map->RemoveChangeListener(&log);
}

TEST_F(UndoMapTest, RemovedValueHeldOnlyByTheMapIsAliveWhenListenersHearOfIt) {
    // The test takes no reference of its own, and the edits run outside any step, so no record
    // holds the item either. The map's reference is the only one.
    UndoItem* only = UndoItem::NewManaged(7);
    map->SetAt("only", only);
    struct Reader : KTChangeListener {
        void OnChange(KTChangeObject*, int code, void* data) override {
            // Reads through the pointer during the call, which works only if the map notifies
            // before it releases the value.
            if (code == 502)
                value = static_cast<UndoItem*>(data)->value;
        }
        int value = 0;
    } reader;
    map->AddChangeListener(&reader);
    int live = UndoItem::s_live;
    map->RemoveKey("only");
    EXPECT_EQ(reader.value, 7);
    EXPECT_EQ(UndoItem::s_live, live - 1);
    map->RemoveChangeListener(&reader);
}

TEST_F(UndoMapTest, DestroyingTheMapRecordsNothing) {
    UndoItem* only = UndoItem::NewManaged(7);
    int live = UndoItem::s_live;
    {
        KTUndoSuppressor suppress;
        map->SetAt("only", only);
        map->SetAt("shared", items[0]);
    }
    // The last reference goes inside an open step, where an edit would normally be recorded. A
    // record made here would point at a map that is being destroyed.
    Step("delete", [&] {
        map->Release();
        map = nullptr;
    });
    EXPECT_TRUE(undo.IsEmpty());
    // Only the item that the map alone held is gone; the shared one falls back to the fixture's
    // reference.
    EXPECT_EQ(UndoItem::s_live, live - 1);
    EXPECT_EQ(items[0]->GetRefCount(), 1);
}

TEST_F(UndoMapTest, StoredMapRoundTripsWithItsChainsReversed) {
    {
        KTUndoSuppressor suppress;
        map->SetAt("a", items[0]);
        map->SetAt("b", items[1]);
        map->SetAt("r", items[0]); // one value under two keys
    }
    Bytes bytes = StoreObject(map);
    int cause = -1;
    auto* loaded = dynamic_cast<KTUndoMapStringToUndoObject*>(LoadObject(bytes, &cause));
    ASSERT_EQ(cause, 0);
    ASSERT_NE(loaded, nullptr);
    // The stored order is r, a, b. Setting the pairs in that order puts "a" in front of "r" in
    // bucket 12, and "b" stays alone in bucket 13.
    EXPECT_EQ(Contents(*loaded), (Entries{{"a", 0}, {"r", 0}, {"b", 1}}));
    KTUndoObject* a = nullptr;
    KTUndoObject* r = nullptr;
    loaded->Lookup("a", a);
    loaded->Lookup("r", r);
    EXPECT_EQ(a, r);
    EXPECT_EQ(a->GetRefCount(), 2);
    int live = UndoItem::s_live;
    // The loaded map starts without a reference, so this pair brings the count to 1 and back to 0,
    // which deletes it. Its two distinct items go with it, although three keys referred to them.
    loaded->AddRef();
    loaded->Release();
    EXPECT_EQ(UndoItem::s_live, live - 2);

    // The same stream cut inside the last key, and with a value that is not an undo object.
    Bytes cut(bytes.begin(), bytes.end() - 11);
    EXPECT_EQ(LoadObject(cut, &cause), nullptr);
    EXPECT_EQ(cause, KTArchiveException::endOfFile);

    // The record is three 16-bit words, the last of them the name length, and then the 27 letters
    // of KTUndoMapStringToUndoObject. Renaming the class changes this offset.
    const size_t countAt = 6 + 27; // behind the class record
    Bytes plain(bytes.begin(), bytes.begin() + long(countAt));
    // One entry with the one-letter key "k", then the record of a new class whose name has 8
    // letters. The cast of 'k' to int gives all the elements one type, which the braced list
    // needs.
    for (uint8_t b : {0x01, 0x00, 0x01, int('k'), 0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00})
        plain.push_back(b);
    for (const char* c = "KTObList"; *c; ++c)
        plain.push_back(uint8_t(*c));
    plain.push_back(0);
    plain.push_back(0);
    EXPECT_EQ(LoadObject(plain, &cause), nullptr);
    EXPECT_EQ(cause, KTArchiveException::badClass);

    // A key stored twice: the second value would replace, and so delete, the first one while the
    // archive still lists it; the stream is refused instead.
    Bytes twice(bytes.begin(), bytes.begin() + long(countAt));
    // A count of 2, then the key "k" twice, each with a zero word in place of an object.
    for (uint8_t b : {0x02, 0x00, 0x01, int('k'), 0x00, 0x00, 0x01, int('k'), 0x00, 0x00})
        twice.push_back(b);
    EXPECT_EQ(LoadObject(twice, &cause), nullptr);
    EXPECT_EQ(cause, KTArchiveException::badIndex);
}

} // namespace

namespace {

// The key hash as the stored order depends on it: h = h * 33 + each byte taken as signed.
uint32_t Hash33(const std::string& key) {
    uint32_t h = 0;
    // The cast to signed char fixes the sign on platforms where plain char is unsigned. The sum is
    // unsigned, so overflow wraps modulo 2^32.
    for (char c : key)
        h = h * 33u + uint32_t(int32_t(static_cast<signed char>(c)));
    return h;
}

// Iteration order of a map filled in this order: bucket by bucket (hash % 17), each chain newest first.
std::vector<std::string> ExpectedOrder(const std::vector<std::string>& inserted) {
    // For a, b, r the buckets become 12: {r, a} and 13: {b}, which joined together give r, a, b.
    std::vector<std::vector<std::string>> buckets(17);
    for (const std::string& key : inserted)
        buckets[Hash33(key) % 17].insert(buckets[Hash33(key) % 17].begin(), key);
    std::vector<std::string> order;
    for (const auto& chain : buckets)
        order.insert(order.end(), chain.begin(), chain.end());
    return order;
}

// Lists the keys in iteration order, unsorted, so that they can be compared directly with
// ExpectedOrder.
std::vector<std::string> Keys(const KTUndoMapStringToUndoObject& m) {
    std::vector<std::string> keys;
    for (KTPosition pos = m.GetStartPosition(); pos;) {
        KTString key;
        KTUndoObject* value = nullptr;
        m.GetNextAssoc(pos, key, value);
        keys.emplace_back(key);
    }
    return keys;
}

} // namespace

TEST_F(UndoMapTest, LargeMapsKeepTheTableOrderAndFindEveryKey) {
    // Keys whose full hashes collide ("ab" and "bA": 97·33 + 98 = 98·33 + 65) besides many plain ones.
    std::vector<std::string> keys = {"ab", "bA", "xab", "xbA"};
    // With the four keys above this makes 3004 in 17 buckets, so chains are well over a hundred
    // entries long on average.
    for (int i = 0; i < 3000; ++i)
        keys.push_back("key" + std::to_string(i));
    {
        KTUndoSuppressor suppress;
        for (const std::string& k : keys)
            map->SetAt(k.c_str(), items[0]);
    }
    // The order has to remain that of 17 buckets however many keys there are. Any faster way of
    // finding keys must not show in the iteration, because the stored order follows it.
    EXPECT_EQ(Keys(*map), ExpectedOrder(keys));
    for (const std::string& k : keys) {
        KTUndoObject* v = nullptr;
        EXPECT_TRUE(map->Lookup(k.c_str(), v)) << k;
    }
    KTUndoObject* v = nullptr;
    EXPECT_FALSE(map->Lookup("key3000", v));

    // Loading sets the pairs in stored order, so every chain comes back reversed.
    Bytes bytes = StoreObject(map);
    int cause = -1;
    auto* loaded = dynamic_cast<KTUndoMapStringToUndoObject*>(LoadObject(bytes, &cause));
    ASSERT_EQ(cause, 0);
    ASSERT_NE(loaded, nullptr);
    // This is the order in the stream and so the order of insertion on loading. Passing it through
    // ExpectedOrder again keeps the sequence of the buckets and turns each chain round.
    const std::vector<std::string> stored = ExpectedOrder(keys);
    EXPECT_EQ(Keys(*loaded), ExpectedOrder(stored));

    // Removing finds the right one of two colliding keys; what is left is still found.
    {
        KTUndoSuppressor suppress;
        EXPECT_TRUE(loaded->RemoveKey("ab"));
        EXPECT_FALSE(loaded->RemoveKey("ab"));
        // Removes the even numbers from 0 to 2998, 1500 keys in all.
        for (int i = 0; i < 3000; i += 2)
            EXPECT_TRUE(loaded->RemoveKey(("key" + std::to_string(i)).c_str()));
    }
    EXPECT_TRUE(loaded->Lookup("bA", v));
    EXPECT_FALSE(loaded->Lookup("ab", v));
    EXPECT_TRUE(loaded->Lookup("key2999", v));
    EXPECT_FALSE(loaded->Lookup("key2998", v));
    // Three of the four colliding keys remain after "ab" went, and the 1500 odd-numbered ones.
    EXPECT_EQ(loaded->GetCount(), 3 + 1500);

    // Without regard to case, a key is found in any spelling, also after the mode changed.
    KTUndoMapStringToUndoObject folded;
    folded.SetCaseSensitive(false);
    {
        KTUndoSuppressor suppress;
        folded.SetAt("Alpha", items[1]);
        folded.SetAt("BETA", items[2]);
    }
    KTString spelled;
    EXPECT_TRUE(folded.LookupKey("ALPHA", spelled));
    EXPECT_EQ(std::string(spelled), "Alpha");
    EXPECT_TRUE(folded.Lookup("beta", v));
    // Nothing has referenced the loaded map so far; taking and releasing one reference deletes it.
    loaded->AddRef();
    loaded->Release();
}
