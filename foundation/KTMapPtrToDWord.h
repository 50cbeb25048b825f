#pragma once
// KTMapPtrToDWord: hash map from pointer keys to 32-bit values (17 buckets until
// InitHashTable); never archived.

#include "foundation/KTMapCore.h"

class KTMapPtrToDWord : public KTMapCore<void*, uint32_t> {
    KT_DECLARE_DYNAMIC(KTMapPtrToDWord)

public:
    explicit KTMapPtrToDWord(int blockSize = 10) : KTMapCore(blockSize) {}

    // True and the value when the key is present; otherwise value is left untouched.
    bool Lookup(void* key, uint32_t& value) const {
        uint32_t bucket;
        if (const Assoc* assoc = Find(key, bucket)) {
            value = assoc->value;
            return true;
        }
        return false;
    }

    // The value, or 0 when the key is absent.
    uint32_t GetValue(void* key) const {
        uint32_t bucket;
        const Assoc* assoc = Find(key, bucket);
        return assoc ? assoc->value : 0;
    }
};
