#pragma once
// A list of KTObject pointers; archivable. It never owns the objects.

#include "foundation/KTListCore.h"
#include "foundation/KTObject.h"

class KTObList : public KTObject, public ktdetail::KTListCore<KTObject*> {
    KT_DECLARE_SERIAL(KTObList)
    explicit KTObList(int blockSize = 10) : KTListCore(blockSize) {}
    ~KTObList() override = default;

    // Index of the first node holding value, -1 when none.
    int GetIndex(KTObject* value) const;
    bool HasBlocks() const { return !m_blocks.Empty(); }

    // The count, then each object reference from head to tail; loading appends.
    void Serialize(KTArchive& ar) override;
};

// Reads one object reference that must be a KTObList (or derived).
KTArchive& operator>>(KTArchive& ar, KTObList*& list);
