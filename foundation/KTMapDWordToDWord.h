#pragma once
// KTMapDWordToDWord: hash map from 32-bit keys to 32-bit values (17 buckets until
// InitHashTable); never archived.

#include "foundation/KTMapCore.h"

class KTMapDWordToDWord : public KTMapCore<uint32_t, uint32_t> {
    KT_DECLARE_DYNAMIC(KTMapDWordToDWord)

public:
    explicit KTMapDWordToDWord(int blockSize = 10) : KTMapCore(blockSize) {}

    // True and the value when the key is present; otherwise false and 0xFFFFFFFF.
    bool Lookup(uint32_t key, uint32_t& value) const {
        uint32_t bucket;
        if (const Assoc* assoc = Find(key, bucket)) {
            value = assoc->value;
            return true;
        }
        value = 0xFFFFFFFFu;
        return false;
    }
};
