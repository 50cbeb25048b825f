#pragma once
// The framework's pointer collections: TCollection (an array of pointers that grows by a step),
// TSortedCollection (kept in order by Compare, found by bisection) and TStringCollection (texts in
// byte order). Indices are 32-bit. Bad indices and failed growth go to Error, which does nothing, and
// the operation is skipped.

#include <cstdint>

class TCollection {
public:
    // Error codes.
    static constexpr int kIndexError = 10;
    static constexpr int kOverflowError = 11;
    static constexpr int32_t kMaxLimit = 0xFFFFFF;

    TCollection(int32_t limit, int32_t delta);
    virtual ~TCollection();
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    // The first index holding the item, -1 when absent.
    virtual int32_t IndexOf(void* item);
    // Appends; answers the new entry's index, or -1 when it could not be inserted.
    virtual int32_t Insert(void* item);
    // Nothing here; owning collections delete the item.
    virtual void FreeItem(void* item);

    // Answers whether the item went in.
    bool AtInsert(int32_t index, void* item);
    void* At(int32_t index) const;
    void AtPut(int32_t index, void* item);
    void AtRemove(int32_t index);
    void Remove(void* item);
    void Free(void* item);
    void AtFree(int32_t index);
    void FreeAll();
    void RemoveAll() { count = 0; }
    void Exchange(int32_t i, int32_t j);
    void Error(int code, int32_t info);

    int32_t count = 0;
    int32_t delta;
    int32_t limit = 0;
    void** items = nullptr;
};

class TSortedCollection : public TCollection {
public:
    TSortedCollection(int32_t limit, int32_t delta) : TCollection(limit, delta) {}

    // The Search index when found, else -1.
    int32_t IndexOf(void* item) override;
    // -1 for an item equal to an entry when duplicates are off.
    int32_t Insert(void* item) override;
    // Bisection with Compare (entry, key): true on a match; index where the key is or belongs.
    virtual bool Search(void* key, int32_t& index);
    // 0 in the base.
    virtual int Compare(void* a, void* b);

    uint8_t duplicates = 0;
};

class TStringCollection : public TSortedCollection {
public:
    TStringCollection(int32_t limit, int32_t delta) : TSortedCollection(limit, delta) {}

    // The texts byte by byte as unsigned values: -1, 0 or 1.
    int Compare(void* a, void* b) override;
};
