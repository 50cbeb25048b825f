/*
 * Keeps a hash map whose changes can be undone. Each entry sits in a bucket chain, which fixes the
 * order of iteration and storage, and in an index by full hash, which makes finding fast; both
 * must be updated together. SetAt, RemoveKey and RemoveAll pass each change to RecordChange, alter
 * the map and then notify listeners. Undo and redo call the same SetAt and RemoveKey, which record
 * the opposite change in turn. The table and entry blocks exist only while there are entries.
 */
#include "foundation/KTUndoMapStringToUndoObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTPlex.h"
#include "foundation/UndoManager.h"

#include <cstring>
#include <new>

namespace {

// Payload of the map's records: a heap pair, owned by the record, with a reference on the value.
struct MapRecord {
    // A copy of the key, so the record outlives the entry it was made from.
    KTString key;
    // The old value for a replacement, otherwise the value added or removed; may be null.
    KTUndoObject* value;
};

bool IsMapCode(int code) {
    return code >= KT_UNDO_MAP_ADD && code <= KT_UNDO_MAP_REMOVE;
}

KTPosition StartMarker() {
    // Differs both from null, which means the end, and from the address of an entry.
    return reinterpret_cast<KTPosition>(intptr_t(-1));
}

} // namespace

KT_IMPLEMENT_SERIAL(KTUndoMapStringToUndoObject, KTUndoObject, 1)

KTUndoMapStringToUndoObject::KTUndoMapStringToUndoObject(int blockSize)
    : m_blockSize(blockSize > 0 ? blockSize : 1) {}

KTUndoMapStringToUndoObject::~KTUndoMapStringToUndoObject() {
    if (m_table) {
        for (uint32_t b = 0; b < m_tableSize; ++b) {
            for (Entry* entry = m_table[b]; entry; entry = entry->next) {
                // The entry lets go of its value before Release, which may run the value's
                // destructor. The keys are left for FreeAll, which walks the chains again.
                if (KTUndoObject* value = entry->value) {
                    entry->value = nullptr;
                    value->Release();
                }
            }
        }
    }
    FreeAll();
}

// "ab" gives 97 * 33 + 98 = 3299, which falls into bucket 3299 % 17 = 1. A byte of 0xE9 counts as
// -23, so a change to unsigned would alter the order in which such keys are iterated and stored.
uint32_t KTUndoMapStringToUndoObject::HashKey(const KTString& key) const {
    KTString lower;
    const char* text = key;
    if (!m_caseSensitive) {
        lower = key;
        lower.MakeLower();
        text = lower;
    }
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
        h = h * 33u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

bool KTUndoMapStringToUndoObject::KeysEqual(const KTString& a, const KTString& b) const {
    if (m_caseSensitive)
        return std::strcmp(a, b) == 0;
    return a.CompareNoCase(b) == 0;
}

KTUndoMapStringToUndoObject::Entry* KTUndoMapStringToUndoObject::Find(const KTString& key,
                                                                      uint32_t& bucket) const {
    const uint32_t hash = HashKey(key);
    // Set even when nothing is found or no table exists yet, because SetAt puts the new entry into
    // this bucket.
    bucket = hash % m_tableSize;
    if (!m_table)
        return nullptr;
    // The first in chain order among the entries of that hash (keys are unique, so at most one).
    auto [first, last] = m_index.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (KeysEqual(it->second->key, key))
            return it->second;
    return nullptr;
}

void KTUndoMapStringToUndoObject::UnindexEntry(Entry* entry) {
    // The hash is computed again from the entry's key, so this must run before FreeEntry destroys
    // that key.
    auto [first, last] = m_index.equal_range(HashKey(entry->key));
    for (auto it = first; it != last; ++it)
        if (it->second == entry) {
            m_index.erase(it);
            return;
        }
}

void KTUndoMapStringToUndoObject::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == m_caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    m_index.clear();
    if (m_table)
        for (uint32_t b = 0; b < m_tableSize; ++b)
            for (Entry* entry = m_table[b]; entry; entry = entry->next)
                IndexEntry(entry, HashKey(entry->key));
}

KTUndoMapStringToUndoObject::Entry* KTUndoMapStringToUndoObject::TakeEntry() {
    // A new block of m_blockSize entries is requested only when the free list is empty. Free
    // entries hold no live key, hence the construction in place below.
    if (!m_free)
        KTPlex::AddFreeNodes(m_blocks, size_t(m_blockSize), m_free);
    Entry* entry = m_free;
    m_free = entry->next;
    entry->next = nullptr;
    entry->bucket = 0;
    ::new (static_cast<void*>(&entry->key)) KTString();
    entry->value = nullptr;
    ++m_count;
    return entry;
}

// The entry must already be out of its chain and the index. If it was the last one, FreeAll runs
// and would otherwise destroy its key a second time; m_table is null afterwards.
void KTUndoMapStringToUndoObject::FreeEntry(Entry* entry) {
    entry->key.~KTString();
    entry->next = m_free;
    m_free = entry;
    if (--m_count == 0)
        FreeAll();
}

// Frees the table and every entry block (the keys of live entries first).
void KTUndoMapStringToUndoObject::FreeAll() {
    if (m_table) {
        for (uint32_t b = 0; b < m_tableSize; ++b) {
            for (Entry* entry = m_table[b]; entry; entry = entry->next)
                entry->key.~KTString();
        }
        delete[] m_table;
        m_table = nullptr;
    }
    m_index.clear();
    m_count = 0;
    m_free = nullptr;
    // Entries live inside these blocks, so every pointer and position into the map ends here.
    KTPlex::FreeChain(m_blocks);
}

bool KTUndoMapStringToUndoObject::RecordChange(int code, const KTString& key, KTUndoObject* value) {
    auto* pair = new MapRecord{key, value};
    // When the record is refused, the pair is deleted and no reference is taken. Once accepted,
    // the pair belongs to the record, and FreeUndoRecord gives back the reference added below.
    if (!RecordPointer(pair, code, nullptr, false)) {
        delete pair;
        return false;
    }
    if (value)
        value->AddRef();
    return true;
}

void KTUndoMapStringToUndoObject::SetAt(const KTString& key, KTUndoObject* value) {
    uint32_t bucket;
    if (Entry* entry = Find(key, bucket)) {
        KTUndoObject* old = entry->value;
        // Recorded before anything changes, so an exception here leaves the entry as it was. The
        // stored spelling of the key is recorded and also stays in the map.
        RecordChange(KT_UNDO_MAP_REPLACE, entry->key, old);
        // The new value is referenced before the old one is released, so setting the same object
        // again cannot destroy it in between.
        if (value)
            value->AddRef();
        entry->value = value;
        if (old)
            old->Release();
        NotifyChange(KT_UNDO_MAP_REPLACE, value);
        return;
    }
    if (!m_table) {
        m_table = new Entry*[m_tableSize]();
    }
    Entry* entry = TakeEntry();
    entry->key = key;
    entry->bucket = bucket;
    entry->value = value;
    if (value)
        value->AddRef();
    // The entry is not linked yet, so a failed recording is undone by dropping the reference and
    // freeing the entry, which also frees the table if the map was empty.
    try {
        RecordChange(KT_UNDO_MAP_ADD, key, value);
    } catch (...) {
        if (value)
            value->Release();
        FreeEntry(entry);
        throw;
    }
    entry->next = m_table[bucket];
    m_table[bucket] = entry;
    IndexEntry(entry, HashKey(key));
    NotifyChange(KT_UNDO_MAP_ADD, value);
}

bool KTUndoMapStringToUndoObject::Lookup(const KTString& key, KTUndoObject*& value) const {
    uint32_t bucket;
    Entry* entry = Find(key, bucket);
    // No reference is added for the caller. A stored value may itself be null, so only the return
    // value tells whether the key is present.
    value = entry ? entry->value : nullptr;
    return entry != nullptr;
}

bool KTUndoMapStringToUndoObject::LookupKey(const KTString& key, KTString& storedKey) const {
    uint32_t bucket;
    Entry* entry = Find(key, bucket);
    if (!entry)
        return false;
    storedKey = entry->key;
    return true;
}

bool KTUndoMapStringToUndoObject::RemoveKey(const KTString& key) {
    uint32_t bucket;
    if (!Find(key, bucket))
        return false;
    // link points at the pointer that leads to the current entry, so the head and later entries
    // are unlinked in the same way.
    Entry** link = &m_table[bucket];
    for (Entry* entry = *link; entry; link = &entry->next, entry = entry->next) {
        if (!KeysEqual(entry->key, key))
            continue;
        KTUndoObject* value = entry->value;
        RecordChange(KT_UNDO_MAP_REMOVE, entry->key, value);
        *link = entry->next;
        // Order matters: the chain and index let go of the entry first, since FreeEntry destroys
        // its key and may free the whole table. The value was saved beforehand.
        UnindexEntry(entry);
        FreeEntry(entry);
        // The map's reference goes after the listeners have heard of the value.
        NotifyChange(KT_UNDO_MAP_REMOVE, value);
        if (value)
            value->Release();
        return true;
    }
    return false;
}

void KTUndoMapStringToUndoObject::RemoveAll() {
    if (!m_table)
        return;
    for (uint32_t b = 0; b < m_tableSize; ++b) {
        for (Entry* entry = m_table[b]; entry; entry = entry->next) {
            KTUndoObject* value = entry->value;
            RecordChange(KT_UNDO_MAP_REMOVE, entry->key, value);
            // Entries stay linked with a null value while listeners are told, and FreeAll removes
            // them all at the end.
            entry->value = nullptr;
            NotifyChange(KT_UNDO_MAP_REMOVE, value);
            if (value)
                value->Release();
        }
    }
    FreeAll();
}

KTPosition KTUndoMapStringToUndoObject::GetStartPosition() const {
    return m_count > 0 ? StartMarker() : nullptr;
}

// pos must not be null. It moves on to the next entry before returning, so removing the pair just
// returned leaves it valid, while removing the entry it names does not. After the last entry of
// bucket 3, the scan goes on from bucket 4.
void KTUndoMapStringToUndoObject::GetNextAssoc(KTPosition& pos, KTString& key, KTUndoObject*& value) const {
    Entry* entry = reinterpret_cast<Entry*>(pos);
    if (pos == StartMarker()) {
        entry = nullptr;
        for (uint32_t b = 0; b < m_tableSize && !entry; ++b)
            entry = m_table[b];
    }
    key = entry->key;
    value = entry->value;
    Entry* next = entry->next;
    for (uint32_t b = entry->bucket + 1; !next && b < m_tableSize; ++b)
        next = m_table[b];
    pos = reinterpret_cast<KTPosition>(next);
}

void KTUndoMapStringToUndoObject::FreeUndoRecord(KTUndoData* record) {
    if (record && IsMapCode(record->GetChangeCode()) && record->GetPayloadType() == KT_UNDO_POINTER) {
        auto* pair = static_cast<MapRecord*>(record->GetPointer());
        // Cleared before the base class sees the record, so the pair is handled only here.
        record->SetValue<void*>(nullptr);
        if (pair) {
            KTUndoObject* value = pair->value;
            delete pair;
            if (value)
                value->Release();
        }
    }
    KTUndoObject::FreeUndoRecord(record);
}

void KTUndoMapStringToUndoObject::ApplyUndo(KTUndoData* record) {
    Apply(record);
}

void KTUndoMapStringToUndoObject::ApplyRedo(KTUndoData* record) {
    Apply(record);
}

// Serves both directions. If A was replaced by B, the record holds A; SetAt puts A back and
// records B, and applying that record restores B. An addition is reversed by RemoveKey, which
// records a removal, and the reverse.
void KTUndoMapStringToUndoObject::Apply(KTUndoData* record) {
    if (!record || !IsMapCode(record->GetChangeCode()) || record->GetPayloadType() != KT_UNDO_POINTER)
        return;
    auto* pair = static_cast<MapRecord*>(record->GetPointer());
    if (!pair)
        return;
    if (record->GetChangeCode() == KT_UNDO_MAP_ADD)
        RemoveKey(pair->key);
    else
        SetAt(pair->key, pair->value);
}

void KTUndoMapStringToUndoObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_count));
        if (!m_table)
            return;
        for (uint32_t b = 0; b < m_tableSize; ++b) {
            for (Entry* entry = m_table[b]; entry; entry = entry->next) {
                ar.WriteString(entry->key);
                ar.WriteObject(entry->value);
            }
        }
        return;
    }
    uint32_t count = ar.ReadCount();
    // Pairs are added to what the map already holds, with the usual recording and notification. As
    // SetAt inserts at the head of a bucket, loading into an empty map reverses the order within
    // each stored chain.
    for (uint32_t i = 0; i < count; ++i) {
        KTString key;
        ar.ReadString(key);
        // A stored map never holds a key twice. Setting it again would release the earlier value,
        // possibly deleting an object the archive still lists for later references.
        KTUndoObject* present = nullptr;
        if (Lookup(key, present))
            ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
        SetAt(key, ReadUndoObject(ar));
    }
}
