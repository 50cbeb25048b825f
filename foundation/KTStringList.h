#pragma once
// A list of KTString values (copied in and out); archivable.

#include "foundation/KTListCore.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

class KTStringList : public KTObject, public ktdetail::KTListCore<KTString> {
    KT_DECLARE_SERIAL(KTStringList)
    explicit KTStringList(int blockSize = 10) : KTListCore(blockSize) {}
    ~KTStringList() override = default;

    // Byte-wise, case-sensitive text comparison.
    KTPosition Find(const char* text, KTPosition start = nullptr) const;
    // Inserts keeping ascending byte-wise order; null (nothing inserted) when the text is present.
    KTPosition AddSorted(const char* text);
    bool HasBlocks() const { return !m_blocks.Empty(); }

    // The count, then each string from head to tail; loading appends.
    void Serialize(KTArchive& ar) override;
};

// Reads one object reference that must be a KTStringList (or derived).
KTArchive& operator>>(KTArchive& ar, KTStringList*& list);
