#pragma once
// An undoable hash map from text keys to undo objects. Additions, replacements and removals are
// recorded under the map's change codes (500-502), reversed by ApplyUndo / ApplyRedo and announced to
// the map's listeners with the value concerned as data. The map holds one reference on each value.

#include "foundation/KTListCore.h"
#include "foundation/KTUndoObject.h"

#include <cstdint>
#include <unordered_map>

struct KTPlex;

// Change codes of the map.
enum : int {
    KT_UNDO_MAP_ADD = 500,
    KT_UNDO_MAP_REPLACE = 501,
    KT_UNDO_MAP_REMOVE = 502,
};

class KTUndoMapStringToUndoObject : public KTUndoObject {
    KT_DECLARE_SERIAL(KTUndoMapStringToUndoObject)
public:
    static constexpr uint32_t kHashTableSize = 17;

    explicit KTUndoMapStringToUndoObject(int blockSize = 10);
    KTUndoMapStringToUndoObject(const KTUndoMapStringToUndoObject&) = delete;
    KTUndoMapStringToUndoObject& operator=(const KTUndoMapStringToUndoObject&) = delete;
    // Removes every entry (releasing the values) without recording.
    ~KTUndoMapStringToUndoObject() override;

    // Storing: the count, then for each bucket in table order and each entry in chain order the key
    // (string) and the value (object reference). Loading: the count, then that many pairs, each SetAt; a key
    // met twice raises archive cause 6.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    // An existing key: replaces its value (501). A new key: a new entry at the head of its bucket (500).
    void SetAt(const KTString& key, KTUndoObject* value);
    // False (value null) when absent.
    bool Lookup(const KTString& key, KTUndoObject*& value) const;
    // True with the key as stored (its own spelling); false when absent (storedKey untouched).
    bool LookupKey(const KTString& key, KTString& storedKey) const;
    // Records 502, removes the entry and releases its value; false when absent.
    bool RemoveKey(const KTString& key);
    // Records 502 for every entry and releases every value, then frees the table.
    void RemoveAll();

    // Iteration: the start position is a marker when the map holds entries, null otherwise; the position
    // becomes null after the last entry. Order: bucket by bucket, each chain newest first.
    KTPosition GetStartPosition() const;
    void GetNextAssoc(KTPosition& pos, KTString& key, KTUndoObject*& value) const;

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetHashTableSize() const { return m_tableSize; }

    // When false, keys are hashed in lower case and compared without regard to case.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return m_caseSensitive; }
    // h = h * 33 + each byte taken as signed (32-bit), over the lower-cased key when not case-sensitive.
    uint32_t HashKey(const KTString& key) const;

private:
    struct Entry {
        Entry* next;
        uint32_t bucket;
        KTString key;
        KTUndoObject* value;
    };

    Entry* Find(const KTString& key, uint32_t& bucket) const;
    bool KeysEqual(const KTString& a, const KTString& b) const;
    Entry* TakeEntry();
    void FreeEntry(Entry* entry);
    void FreeAll();
    bool RecordChange(int code, const KTString& key, KTUndoObject* value);
    void Apply(KTUndoData* record);

    void IndexEntry(Entry* entry, uint32_t hash) { m_index.emplace(hash, entry); }
    void UnindexEntry(Entry* entry);

    Entry** m_table = nullptr;
    // Every entry by its full hash, so that finding a key does not walk a chain of a 17-bucket table;
    // the table's chains alone decide the order of iteration and storage.
    std::unordered_multimap<uint32_t, Entry*> m_index;
    uint32_t m_tableSize = kHashTableSize;
    int m_count = 0;
    Entry* m_free = nullptr;
    KTPlex* m_blocks = nullptr;
    int m_blockSize;
    bool m_caseSensitive = true;
};
