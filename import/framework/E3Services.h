#pragma once
// The framework's service objects behind the e3_ interfaces: a memory pool, point dictionaries, a
// pointer collection, a keyed parameter set and a stream wrapper.

#include "import/framework/MemPool.h"
#include "import/framework/POINTDICT3D.h"
#include "import/framework/TCollection.h"
#include "import/framework/TStream.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

class E3_MEM final : public e3_MEM {
public:
    explicit E3_MEM(uint16_t value) : m_pool(value, 64000) {}
    ~E3_MEM() = default;

    void Release() noexcept override { delete this; }
    void* Alloc(int32_t size) noexcept override;
    void* AllocZeroed(int32_t size) noexcept override;
    char* DuplicateText(const char* text) noexcept override { return m_pool.DuplicateText(text); }
    void Reset() noexcept override { m_pool.Reset(); }

    MemPool& Pool() { return m_pool; }

private:
    MemPool m_pool;
};

class E3_ARRAY3D final : public e3_ARRAY3D {
public:
    E3_ARRAY3D() : m_dictionary(m_pool, true) {}
    ~E3_ARRAY3D() = default;

    void Release() noexcept override { delete this; }
    POINTENTRY3D* GetFirst() noexcept override { return m_dictionary.first; }
    POINTENTRY3D* AddPoint(const VECTOR3D* point, int32_t* index) noexcept override;
    int32_t GetCount() noexcept override { return m_dictionary.count; }
    void CopyPoints(float* buffer) noexcept override;
    // Always sets the flag; answers the old one.
    int32_t SetSearch(int32_t flag) noexcept override;

private:
    MemPool m_pool{0, 64000};
    POINTDICT3D m_dictionary;
};

class E3_ARRAY2D final : public e3_ARRAY2D {
public:
    E3_ARRAY2D() : m_dictionary(m_pool, true) {}
    ~E3_ARRAY2D() = default;

    void Release() noexcept override { delete this; }
    POINTENTRY2D* GetFirst() noexcept override { return m_dictionary.first; }
    POINTENTRY2D* AddPoint(const VECTOR2D* point, int32_t* index) noexcept override;
    int32_t GetCount() noexcept override { return m_dictionary.count; }
    void CopyPoints(float* buffer) noexcept override;
    int32_t SetSearch(int32_t flag) noexcept override;

private:
    MemPool m_pool{0, 64000};
    POINTDICT2D m_dictionary;
};

// FindByName and FindByKey read an item's name and identifier through these; by default an item is a
// record that starts with its name pointer, followed by a 32-bit identifier.
using E3ItemName = const char* (*)(void* item);
using E3ItemKey = int32_t (*)(void* item);

const char* RecordItemName(void* item);
int32_t RecordItemKey(void* item);
// The first item whose name equals the text, case ignored; null for a null or empty text.
void* FindByName(TCollection& list, const char* name, E3ItemName nameOf = RecordItemName);
void* FindByKey(TCollection& list, int32_t key, E3ItemKey keyOf = RecordItemKey);

class E3_COLLECTION final : public e3_COLLECTION {
public:
    // Over a collection; Release deletes it (never its items) when owned.
    E3_COLLECTION(TCollection* collection, bool ownsCollection, E3ItemName nameOf = RecordItemName,
                  E3ItemKey keyOf = RecordItemKey)
        : m_collection(collection), m_owns(ownsCollection), m_nameOf(nameOf), m_keyOf(keyOf) {}
    ~E3_COLLECTION();

    void Release() noexcept override { delete this; }
    int32_t GetCount() noexcept override { return m_collection->count; }
    void* At(int32_t index) noexcept override { return m_collection->At(index); }
    void AtRemove(int32_t index) noexcept override { m_collection->AtRemove(index); }
    void AtInsert(int32_t index, void* item) noexcept override { m_collection->AtInsert(index, item); }
    void AtPut(int32_t index, void* item) noexcept override { m_collection->AtPut(index, item); }
    void Remove(void* item) noexcept override { m_collection->Remove(item); }
    void RemoveAll() noexcept override { m_collection->RemoveAll(); }
    int32_t IndexOf(void* item) noexcept override { return m_collection->IndexOf(item); }
    int32_t Insert(void* item) noexcept override { return m_collection->Insert(item); }
    void Exchange(int32_t i, int32_t j) noexcept override { m_collection->Exchange(i, j); }
    int32_t IsValidIndex(int32_t index) noexcept override {
        return index >= 0 && index < m_collection->count;
    }
    void* FindByKey(int32_t key) noexcept override { return ::FindByKey(*m_collection, key, m_keyOf); }
    void* FindByName(const char* name) noexcept override {
        return ::FindByName(*m_collection, name, m_nameOf);
    }
    void** GetItems() noexcept override { return m_collection->items; }

    TCollection* Collection() { return m_collection; }

private:
    TCollection* m_collection;
    bool m_owns;
    E3ItemName m_nameOf;
    E3ItemKey m_keyOf;
};

class E3_PARAM final : public e3_PARAM {
public:
    E3_PARAM() : m_entries(10, 10) {}
    ~E3_PARAM();

    void Release() noexcept override { delete this; }
    // Stores a copy; answers 0 even when it stored the data.
    int32_t SetData(int32_t key, int32_t size, const void* data) noexcept override;
    int32_t SetTriple(int32_t key, int32_t a, int32_t b, int32_t c) noexcept override;
    int32_t SetFloat(int32_t key, float value) noexcept override;
    int32_t SetInt(int32_t key, int32_t value) noexcept override;
    // Size 0 or no buffer: the stored size; else the bytes copied.
    int32_t GetData(int32_t key, int32_t size, void* buffer) noexcept override;
    int32_t GetTriple(int32_t key, int32_t out[3]) noexcept override;
    int32_t GetFloat(int32_t key, float* out, float fallback) noexcept override;
    int32_t GetInt(int32_t key, int32_t* out, int32_t fallback) noexcept override;
    void Clear() noexcept override;

private:
    struct Entry;
    Entry* Lookup(int32_t key, uint8_t type, bool create);

    TCollection m_entries;
};

class E3_STREAM final : public e3_STREAM {
public:
    E3_STREAM(TStream* stream, bool owner) : m_stream(stream), m_owner(owner) {}
    // Restores a buffered stream, then deletes the stream when owning it.
    ~E3_STREAM();

    // Deletes the object only when it owns its stream; the framework deletes the others.
    void Release() noexcept override;
    int32_t IsOwner() noexcept override { return m_owner; }
    int64_t Seek(int64_t offset, int32_t origin) noexcept override { return m_stream->Seek(offset, origin); }
    int64_t Tell() noexcept override { return m_stream->Tell(); }
    int64_t Size() noexcept override { return m_stream->Size(); }
    int32_t GetError() noexcept override { return m_stream->error; }
    int32_t Read(void* buffer, int32_t count) noexcept override { return m_stream->Read(buffer, count); }
    int32_t Write(const void* data, int32_t count) noexcept override { return m_stream->Write(data, count); }
    int32_t ReadLine(char* buffer, int32_t size) noexcept override {
        return m_stream->ReadLine(buffer, size);
    }
    int32_t WriteLine(const char* text) noexcept override;
    int32_t GetName(char* buffer, int32_t length) noexcept override;
    void WriteWord(uint16_t value) noexcept override { m_stream->WriteWord(value); }
    uint16_t ReadWord() noexcept override { return m_stream->ReadWord(); }
    void WriteDword(uint32_t value) noexcept override { m_stream->WriteDword(value); }
    uint32_t ReadDword() noexcept override { return m_stream->ReadDword(); }
    int32_t Buffer(int32_t size) noexcept override;
    void Close() noexcept override { m_stream->Close(); }
    int64_t CopyTo(e3_STREAM* target, int64_t start, int64_t length) noexcept override;

    TStream* Stream() { return m_stream; }

private:
    TStream* m_stream;
    bool m_owner;
    TStream* m_underlying = nullptr;
};
