#pragma once
// The chained hash map shared by KTMapPtrToPtr, KTMapDWordToPtr, KTMapPtrToDWord and
// KTMapDWordToDWord. Associations come from KTPlex blocks and are reused through a free list; the
// bucket of a key is (key >> 4) modulo the table size. The table is sized by its owner
// (InitHashTable) and never grows by itself. A map never owns what its values point to.

#include "foundation/KTListCore.h"
#include "foundation/KTObject.h"
#include "foundation/KTPlex.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class K, class V> class KTMapCore : public KTObject {
public:
    using KeyType = K;
    using ValueType = V;

    // A table of this many buckets or more is refused as an impossible allocation.
    static constexpr uint32_t kMaxHashTableSize = 0x40000000u;

    explicit KTMapCore(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}
    KTMapCore(const KTMapCore&) = delete;
    KTMapCore& operator=(const KTMapCore&) = delete;
    ~KTMapCore() override { RemoveAll(); }

    int GetCount() const { return m_count; }
    // Associations allocated at a time from now on.
    void SetBlockSize(int blockSize) { m_blockSize = blockSize > 0 ? blockSize : 1; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetHashTableSize() const { return m_tableSize; }

    uint32_t HashKey(K key) const { return uint32_t((KeyBits(key) >> 4) % m_tableSize); }

    // Replaces the bucket table by one of size buckets (allocated now when allocate is set). The
    // associations of a non-empty map are rehashed into the new table, which is then always
    // allocated. A size of 0 is taken as 1.
    void InitHashTable(uint32_t size, bool allocate = true) {
        if (size == 0)
            size = 1;
        if (size >= kMaxHashTableSize)
            throw std::bad_alloc();
        if (m_count > 0) {
            Rehash(size);
            return;
        }
        delete[] m_table;
        m_table = nullptr;
        if (allocate)
            m_table = new Assoc*[size]();
        m_tableSize = size;
    }

    // The value slot of the key, created with value 0 when the key is absent.
    V& operator[](K key) {
        uint32_t bucket;
        if (Assoc* assoc = Find(key, bucket))
            return assoc->value;
        if (!m_table) {
            InitHashTable(m_tableSize, true);
            bucket = HashKey(key);
        }
        Assoc* assoc = NewAssoc();
        assoc->key = key;
        assoc->next = m_table[bucket];
        m_table[bucket] = assoc;
        return assoc->value;
    }

    void SetAt(K key, V value) { (*this)[key] = value; }

    // True when the key was present.
    bool RemoveKey(K key) {
        if (!m_table)
            return false;
        Assoc** link = &m_table[HashKey(key)];
        for (Assoc* assoc = *link; assoc; assoc = assoc->next) {
            if (assoc->key == key) {
                *link = assoc->next;
                FreeAssoc(assoc);
                return true;
            }
            link = &assoc->next;
        }
        return false;
    }

    // Frees the table and every block; the table size is kept.
    void RemoveAll() {
        delete[] m_table;
        m_table = nullptr;
        m_count = 0;
        m_free = nullptr;
        KTPlex::FreeChain(m_blocks);
    }

    // Null for an empty map, else the start marker.
    KTPosition GetStartPosition() const { return m_count == 0 ? nullptr : StartMarker(); }

    // Reports the association at pos and moves pos to the next one (null after the last). The order
    // is by bucket, newest first within a bucket. pos must not be null.
    void GetNextAssoc(KTPosition& pos, K& key, V& value) const {
        const Assoc* assoc;
        if (pos == StartMarker()) {
            assoc = FirstFrom(0);
        } else {
            assoc = reinterpret_cast<const Assoc*>(pos);
        }
        key = assoc->key;
        value = assoc->value;
        const Assoc* next = assoc->next;
        if (!next)
            next = FirstFrom(HashKey(assoc->key) + 1);
        pos = reinterpret_cast<KTPosition>(const_cast<Assoc*>(next));
    }

protected:
    struct Assoc {
        Assoc* next;
        K key;
        V value;
    };

    static uint64_t KeyBits(K key) {
        if constexpr (std::is_pointer_v<K>)
            return uint64_t(reinterpret_cast<uintptr_t>(key));
        else
            return uint64_t(uint32_t(key));
    }

    static KTPosition StartMarker() { return reinterpret_cast<KTPosition>(intptr_t(-1)); }

    // The association of the key, or null; bucket is set either way.
    Assoc* Find(K key, uint32_t& bucket) const {
        bucket = HashKey(key);
        if (!m_table)
            return nullptr;
        for (Assoc* assoc = m_table[bucket]; assoc; assoc = assoc->next) {
            if (assoc->key == key)
                return assoc;
        }
        return nullptr;
    }

private:
    const Assoc* FirstFrom(uint32_t bucket) const {
        if (!m_table)
            return nullptr;
        for (; bucket < m_tableSize; ++bucket) {
            if (m_table[bucket])
                return m_table[bucket];
        }
        return nullptr;
    }

    Assoc* NewAssoc() {
        if (!m_free)
            KTPlex::AddFreeNodes(m_blocks, size_t(m_blockSize), m_free);
        Assoc* assoc = m_free;
        m_free = assoc->next;
        ++m_count;
        assoc->next = nullptr;
        assoc->key = K();
        assoc->value = V();
        return assoc;
    }

    void FreeAssoc(Assoc* assoc) {
        assoc->next = m_free;
        m_free = assoc;
        if (--m_count == 0)
            RemoveAll();
    }

    // Relinks every association into a new table of size buckets.
    void Rehash(uint32_t size) {
        Assoc** table = new Assoc*[size]();
        Assoc** old = m_table;
        uint32_t oldSize = m_tableSize;
        m_table = table;
        m_tableSize = size;
        for (uint32_t b = 0; old && b < oldSize; ++b) {
            for (Assoc* assoc = old[b]; assoc;) {
                Assoc* next = assoc->next;
                uint32_t bucket = HashKey(assoc->key);
                assoc->next = table[bucket];
                table[bucket] = assoc;
                assoc = next;
            }
        }
        delete[] old;
    }

    Assoc** m_table = nullptr;
    uint32_t m_tableSize = 17;
    int m_count = 0;
    Assoc* m_free = nullptr;
    KTPlex* m_blocks = nullptr;
    int m_blockSize;
};
