#include "foundation/KTObArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <climits>

KT_IMPLEMENT_SERIAL(KTObArray, KTObject, 0)

void KTObArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_size));
        for (int i = 0; i < m_size; ++i)
            ar.WriteObject(m_data[i]);
        return;
    }
    const uint32_t count = ar.ReadCount();
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::badIndex);
    // The block grows with the references actually read, so that a count the stream cannot back
    // never allocates more than a small first block.
    constexpr int kFirstBlock = 4096;
    const int total = int(count);
    SetSize(std::min(total, kFirstBlock));
    for (int i = 0; i < total; ++i) {
        KTObject* element = ar.ReadObject(nullptr);
        if (i == m_size)
            SetSize(int(std::min<int64_t>(total, int64_t(i) * 2)));
        m_data[i] = element;
    }
}

KTArchive& operator>>(KTArchive& ar, KTObArray*& array) {
    array = ar.ReadObjectOf<KTObArray>();
    return ar;
}
