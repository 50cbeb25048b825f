#pragma once
// A list of untyped pointers (not archived). The class registry is one.

#include "foundation/KTListCore.h"
#include "foundation/KTObject.h"

class KTPtrList : public KTObject, public ktdetail::KTListCore<void*> {
    KT_DECLARE_DYNAMIC(KTPtrList)
    explicit KTPtrList(int blockSize = 10) : KTListCore(blockSize) {}
    ~KTPtrList() override = default;

    // Index of the first node holding value, -1 when none.
    int GetIndex(void* value) const;
    // True while node blocks are allocated.
    bool HasBlocks() const { return !m_blocks.Empty(); }
};
