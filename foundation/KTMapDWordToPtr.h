#pragma once
// KTMapDWordToPtr: hash map from 32-bit keys to pointer values (17 buckets until
// InitHashTable); never archived.

#include "foundation/KTMapCore.h"

class KTMapDWordToPtr : public KTMapCore<uint32_t, void*> {
    KT_DECLARE_DYNAMIC(KTMapDWordToPtr)

public:
    explicit KTMapDWordToPtr(int blockSize = 10) : KTMapCore(blockSize) {}

    // True and the value when the key is present; otherwise false and a null value.
    bool Lookup(uint32_t key, void*& value) const {
        uint32_t bucket;
        if (const Assoc* assoc = Find(key, bucket)) {
            value = assoc->value;
            return true;
        }
        value = nullptr;
        return false;
    }
};
