/*
 * Thin service objects over the framework's pools, dictionaries, collections and streams, reached
 * by callers through the e3_ interfaces. Most methods check their arguments and pass the call on
 * to the object they wrap. The parameter set does more: setters and getters go through one lookup
 * that creates or finds a typed entry, and clearing frees what the entries hold. The stream
 * wrapper can put a buffering window in front of its stream; while the window is in place reads
 * and writes go through it, and destruction takes it off again.
 */
#include "import/framework/E3Services.h"

#include "import/framework/FrameworkUtil.h"

#include <cstring>
#include <new>

// --- E3_MEM -----------------------------------------------------------------------------------------

void* E3_MEM::Alloc(int32_t size) noexcept {
    // The test comes before the cast because a negative size turned into size_t would ask the pool
    // for a huge block.
    return size > 0 ? m_pool.Alloc(size_t(size)) : nullptr;
}

void* E3_MEM::AllocZeroed(int32_t size) noexcept {
    return size > 0 ? m_pool.AllocZeroed(size_t(size)) : nullptr;
}

// --- point dictionaries -----------------------------------------------------------------------------

POINTENTRY3D* E3_ARRAY3D::AddPoint(const VECTOR3D* point, int32_t* index) noexcept {
    return point ? m_dictionary.AddPoint(*point, index) : nullptr;
}

void E3_ARRAY3D::CopyPoints(float* buffer) noexcept {
    if (buffer)
        m_dictionary.CopyPoints(buffer);
}

int32_t E3_ARRAY3D::SetSearch(int32_t flag) noexcept {
    int32_t old = m_dictionary.Searching();
    m_dictionary.SetSearching(flag != 0);
    return old;
}

POINTENTRY2D* E3_ARRAY2D::AddPoint(const VECTOR2D* point, int32_t* index) noexcept {
    return point ? m_dictionary.AddPoint(*point, index) : nullptr;
}

void E3_ARRAY2D::CopyPoints(float* buffer) noexcept {
    if (buffer)
        m_dictionary.CopyPoints(buffer);
}

int32_t E3_ARRAY2D::SetSearch(int32_t flag) noexcept {
    // The flag can change only while the dictionary is empty. A refusal answers 0, which is also
    // the answer when searching was off before, so the result alone does not tell the two apart.
    if (m_dictionary.count > 0)
        return 0;
    int32_t old = m_dictionary.Searching();
    m_dictionary.SetSearching(flag != 0);
    return old;
}

// --- collections ------------------------------------------------------------------------------------

const char* RecordItemName(void* item) {
    const char* name = nullptr;
    // memcpy reads the pointer from the start of the record without assuming the record's type or
    // alignment.
    std::memcpy(&name, item, sizeof(name));
    return name;
}

int32_t RecordItemKey(void* item) {
    int32_t key = 0;
    // The identifier lies straight after the name pointer: at offset 8 where pointers have 8
    // bytes, at offset 4 where they have 4.
    std::memcpy(&key, static_cast<const char*>(item) + sizeof(char*), sizeof(key));
    return key;
}

void* FindByName(TCollection& list, const char* name, E3ItemName nameOf) {
    if (!name || !*name)
        return nullptr;
    // Null slots are skipped before nameOf sees them, and items without a name never match, so a
    // reader function must cope with neither.
    for (int32_t i = 0; i < list.count; ++i) {
        void* item = list.items[i];
        if (!item)
            continue;
        const char* itemName = nameOf(item);
        if (itemName && EqualIgnoringCase(itemName, name))
            return item;
    }
    return nullptr;
}

void* FindByKey(TCollection& list, int32_t key, E3ItemKey keyOf) {
    // The first match in collection order wins. Unlike an empty name, key 0 is looked up like any
    // other.
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] && keyOf(list.items[i]) == key)
            return list.items[i];
    return nullptr;
}

E3_COLLECTION::~E3_COLLECTION() {
    if (m_owns && m_collection) {
        // The count is zeroed first so that deleting the list finds no items in it; the items stay
        // with whoever inserted them.
        m_collection->count = 0;
        delete m_collection;
    }
}

// --- parameters -------------------------------------------------------------------------------------

struct E3_PARAM::Entry {
    int32_t key;
    // Selects the live member of the union below. Only a data entry owns a separate heap block.
    uint8_t type;
    union {
        int32_t integer;
        float real;
        int32_t triple[3];
        struct {
            int32_t size;
            void* bytes;
        } data;
    };
};

namespace {
constexpr uint8_t kInteger = 0;
constexpr uint8_t kFloat = 1;
constexpr uint8_t kTriple = 2;
constexpr uint8_t kData = 3;
} // namespace

E3_PARAM::~E3_PARAM() {
    Clear();
}

E3_PARAM::Entry* E3_PARAM::Lookup(int32_t key, uint8_t type, bool create) {
    // A key has at most one entry, and its type is fixed by the first setter that creates it.
    // After SetInt(5, 1), SetFloat(5, 2.0f) gets null here and answers 0, and the integer stays;
    // only Clear frees the key for another type.
    for (int32_t i = 0; i < m_entries.count; ++i) {
        Entry* e = static_cast<Entry*>(m_entries.items[i]);
        if (e->key == key)
            return e->type == type ? e : nullptr;
    }
    if (!create || type > kData)
        return nullptr;
    // The parentheses zero the new entry, so a data entry starts with a null block and size 0,
    // which SetData can replace like any older block.
    Entry* e = new (std::nothrow) Entry();
    if (!e)
        return nullptr;
    e->key = key;
    e->type = type;
    if (m_entries.Insert(e) < 0) {
        delete e;
        return nullptr;
    }
    return e;
}

int32_t E3_PARAM::SetData(int32_t key, int32_t size, const void* data) noexcept {
    if (size <= 0 || !data)
        return 0;
    Entry* e = Lookup(key, kData, true);
    if (!e)
        return 0;
    // The copy is made before the old block is deleted, so a failed allocation leaves the earlier
    // data in place, and data may even point into the block being replaced.
    uint8_t* copy = new (std::nothrow) uint8_t[size_t(size)];
    if (!copy)
        return 0;
    std::memcpy(copy, data, size_t(size));
    delete[] static_cast<uint8_t*>(e->data.bytes);
    e->data.bytes = copy;
    e->data.size = size;
    return 0;
}

int32_t E3_PARAM::SetTriple(int32_t key, int32_t a, int32_t b, int32_t c) noexcept {
    Entry* e = Lookup(key, kTriple, true);
    if (!e)
        return 0;
    e->triple[0] = a;
    e->triple[1] = b;
    e->triple[2] = c;
    return 1;
}

int32_t E3_PARAM::SetFloat(int32_t key, float value) noexcept {
    Entry* e = Lookup(key, kFloat, true);
    if (!e)
        return 0;
    e->real = value;
    return 1;
}

int32_t E3_PARAM::SetInt(int32_t key, int32_t value) noexcept {
    Entry* e = Lookup(key, kInteger, true);
    if (!e)
        return 0;
    e->integer = value;
    return 1;
}

int32_t E3_PARAM::GetData(int32_t key, int32_t size, void* buffer) noexcept {
    Entry* e = Lookup(key, kData, false);
    if (!e)
        return 0;
    // Lets a caller ask for the size first, allocate, then call again. With 100 bytes stored, a
    // 40-byte buffer gets the first 40 and the answer 40.
    if (size <= 0 || !buffer)
        return e->data.size;
    int32_t count = size < e->data.size ? size : e->data.size;
    std::memcpy(buffer, e->data.bytes, size_t(count));
    return count;
}

int32_t E3_PARAM::GetTriple(int32_t key, int32_t out[3]) noexcept {
    Entry* e = Lookup(key, kTriple, false);
    if (!e || !out)
        return 0;
    out[0] = e->triple[0];
    out[1] = e->triple[1];
    out[2] = e->triple[2];
    return 1;
}

int32_t E3_PARAM::GetFloat(int32_t key, float* out, float fallback) noexcept {
    Entry* e = Lookup(key, kFloat, false);
    // The fallback is written both for an unknown key and for a key of another type; the return
    // value tells whether the number was really stored.
    if (out)
        *out = e ? e->real : fallback;
    return e ? 1 : 0;
}

int32_t E3_PARAM::GetInt(int32_t key, int32_t* out, int32_t fallback) noexcept {
    Entry* e = Lookup(key, kInteger, false);
    if (out)
        *out = e ? e->integer : fallback;
    return e ? 1 : 0;
}

void E3_PARAM::Clear() noexcept {
    for (int32_t i = 0; i < m_entries.count; ++i) {
        Entry* e = static_cast<Entry*>(m_entries.items[i]);
        // The data block must go before its entry, which holds the only pointer to it.
        if (e->type == kData)
            delete[] static_cast<uint8_t*>(e->data.bytes);
        delete e;
    }
    // The list keeps its slots but must not show the freed entries to a later Lookup or to its own
    // destructor.
    m_entries.count = 0;
}

// --- streams ----------------------------------------------------------------------------------------

E3_STREAM::~E3_STREAM() {
    if (m_underlying) {
        // The underlying stream goes on where the window's reader stopped.
        int64_t position = m_stream->Tell();
        // The position had to be read before this delete. The window may have read ahead, so the
        // underlying stream's own position can lie beyond what the caller consumed.
        delete m_stream;
        m_underlying->Seek(position, 0);
        m_stream = m_underlying;
        m_underlying = nullptr;
    }
    if (m_owner)
        delete m_stream;
}

void E3_STREAM::Release() noexcept {
    if (m_owner)
        delete this;
}

int32_t E3_STREAM::WriteLine(const char* text) noexcept {
    m_stream->WriteLine(text);
    return m_stream->error == 0;
}

int32_t E3_STREAM::GetName(char* buffer, int32_t length) noexcept {
    if (!buffer || length <= 0)
        return 0;
    const char* name = m_stream->GetName();
    CopyTextInto(buffer, size_t(length), name);
    return name ? 1 : 0;
}

int32_t E3_STREAM::Buffer(int32_t size) noexcept {
    // There is room to remember one underlying stream, so a second window is refused until the
    // wrapper is destroyed.
    if (m_underlying)
        return 0;
    // Sizes outside 1 to 4096 become 4096: 512 stays 512, while 0 and 10000 both give 4096.
    if (size > 4096 || size <= 0)
        size = 4096;
    TBUFStream* window = new (std::nothrow) TBUFStream(m_stream, size);
    if (!window)
        return 0;
    if (!window->buffer) {
        delete window;
        return 0;
    }
    // The streams are swapped only once the window is known to have its buffer, so on failure the
    // wrapper goes on unbuffered.
    m_underlying = m_stream;
    m_stream = window;
    return 1;
}

int64_t E3_STREAM::CopyTo(e3_STREAM* target, int64_t start, int64_t length) noexcept {
    // The copy needs the target's inner stream, which only this class has; a null target or
    // another implementation of the interface answers 0.
    E3_STREAM* to = dynamic_cast<E3_STREAM*>(target);
    if (!to)
        return 0;
    // A negative length means up to the end: with a size of 1000 and start 200, 800 bytes are
    // asked for.
    if (length < 0)
        length = m_stream->Size() - start;
    return m_stream->CopyTo(*to->m_stream, start, length);
}
