/*
 * Keeps an array of untyped pointers, in insertion order or sorted, and grows it on demand.
 * Insertions end in AtInsert, and the sorted class first asks Search for the position, which in
 * turn relies on the virtual Compare. AtInsert, AtPut and Exchange don't check the order, so using
 * them directly on a sorted collection can break its bisection. The destructor releases only the
 * array, so items that need freeing must go through FreeAll first.
 */
#include "import/framework/TCollection.h"

#include <cstring>
#include <new>

TCollection::TCollection(int32_t initialLimit, int32_t growth) : delta(growth) {
    if (initialLimit > kMaxLimit)
        initialLimit = kMaxLimit;
    if (initialLimit > 0) {
        items = new (std::nothrow) void*[initialLimit]();
        // If the allocation fails, limit stays 0 and the first insertion tries to grow the array
        // again.
        if (items)
            limit = initialLimit;
    }
}

TCollection::~TCollection() {
    delete[] items;
}

int32_t TCollection::IndexOf(void* item) {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == item)
            return i;
    return -1;
}

int32_t TCollection::Insert(void* item) {
    int32_t index = count;
    return AtInsert(index, item) ? index : -1;
}

void TCollection::FreeItem(void*) {}

bool TCollection::AtInsert(int32_t index, void* item) {
    if (index < 0 || index > count) {
        Error(kIndexError, index);
        return false;
    }
    if (count == limit) {
        // A limit of 10 with delta 5 grows to 15. A delta of 0 or less adds nothing, so a full
        // collection stays at its size and the insertion reports an overflow.
        int64_t grown = int64_t(limit) + (delta > 0 ? delta : 0);
        if (grown > kMaxLimit)
            grown = kMaxLimit;
        void** bigger = grown > limit ? new (std::nothrow) void*[size_t(grown)]() : nullptr;
        if (!bigger) {
            Error(kOverflowError, int32_t(grown));
            return false;
        }
        if (count)
            std::memcpy(bigger, items, sizeof(void*) * size_t(count));
        delete[] items;
        items = bigger;
        limit = int32_t(grown);
    }
    if (index < count)
        std::memmove(items + index + 1, items + index, sizeof(void*) * size_t(count - index));
    items[index] = item;
    ++count;
    return true;
}

void* TCollection::At(int32_t index) const {
    if (index < 0 || index >= count) {
        const_cast<TCollection*>(this)->Error(kIndexError, index);
        return nullptr;
    }
    return items[index];
}

void TCollection::AtPut(int32_t index, void* item) {
    if (index < 0 || index >= count) {
        Error(kIndexError, index);
        return;
    }
    items[index] = item;
}

void TCollection::AtRemove(int32_t index) {
    if (index < 0 || index >= count) {
        Error(kIndexError, index);
        return;
    }
    --count;
    if (index < count)
        std::memmove(items + index, items + index + 1, sizeof(void*) * size_t(count - index));
}

void TCollection::Remove(void* item) {
    // An absent item gives index -1, which AtRemove rejects through Error without changing the
    // array.
    AtRemove(IndexOf(item));
}

void TCollection::Free(void* item) {
    Remove(item);
    FreeItem(item);
}

void TCollection::AtFree(int32_t index) {
    void* item = At(index);
    if (index < 0 || index >= count)
        return;
    FreeItem(item);
    AtRemove(index);
}

void TCollection::FreeAll() {
    for (int32_t i = 0; i < count; ++i)
        FreeItem(items[i]);
    // The array and its limit are kept for reuse.
    count = 0;
}

void TCollection::Exchange(int32_t i, int32_t j) {
    if (i < 0 || i >= count || j < 0 || j >= count) {
        Error(kIndexError, i < 0 || i >= count ? i : j);
        return;
    }
    void* t = items[i];
    items[i] = items[j];
    items[j] = t;
}

void TCollection::Error(int, int32_t) {}

// Matches by Compare rather than by pointer, so the entry found may be a different pointer with an
// equal key.
int32_t TSortedCollection::IndexOf(void* item) {
    int32_t index;
    return Search(item, index) ? index : -1;
}

int32_t TSortedCollection::Insert(void* item) {
    int32_t index;
    if (Search(item, index) && !duplicates)
        return -1;
    return AtInsert(index, item) ? index : -1;
}

bool TSortedCollection::Search(void* key, int32_t& index) {
    int32_t lo = 0, hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        int32_t i = lo + (hi - lo) / 2;
        int c = Compare(items[i], key);
        if (c < 0) {
            lo = i + 1;
        } else {
            // With duplicates on, the search continues to the left after a match to reach the
            // first equal entry: for key 20 in 10, 20, 20, 30 it matches at 1, then rejects 0 and
            // gives index 1. With duplicates off, setting lo to i ends the loop at once. An absent
            // key 25 in 10, 20, 30 gives 2, its insertion position.
            hi = i - 1;
            if (c == 0) {
                found = true;
                if (!duplicates)
                    lo = i;
            }
        }
    }
    index = lo;
    return found;
}

int TSortedCollection::Compare(void*, void*) {
    return 0;
}

int TStringCollection::Compare(void* a, void* b) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    // A null text sorts before every other text, and two nulls are equal.
    if (!p || !q)
        return p == q ? 0 : (p ? 1 : -1);
    for (;; ++p, ++q) {
        // A shorter text meets its terminating 0 first, so "ab" sorts before "abc".
        if (*p != *q)
            return *p < *q ? -1 : 1;
        if (!*p)
            return 0;
    }
}
