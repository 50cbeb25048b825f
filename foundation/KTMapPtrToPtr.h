#pragma once
// KTMapPtrToPtr: hash map from pointer keys to pointer values (17 buckets until
// InitHashTable); never archived.

#include "foundation/KTMapCore.h"

class KTMapPtrToPtr : public KTMapCore<void*, void*> {
    KT_DECLARE_DYNAMIC(KTMapPtrToPtr)

public:
    explicit KTMapPtrToPtr(int blockSize = 10) : KTMapCore(blockSize) {}

    // True and the value when the key is present; otherwise value is left untouched.
    bool Lookup(void* key, void*& value) const {
        uint32_t bucket;
        if (const Assoc* assoc = Find(key, bucket)) {
            value = assoc->value;
            return true;
        }
        return false;
    }

    // The value, or null when the key is absent.
    void* GetValue(void* key) const {
        uint32_t bucket;
        const Assoc* assoc = Find(key, bucket);
        return assoc ? assoc->value : nullptr;
    }
};
