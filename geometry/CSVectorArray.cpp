#include "geometry/CSVectorArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "geometry/KTMeshArrayRecord.h"

KT_IMPLEMENT_SERIAL(CSVectorArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

void CSVectorArray::SetSize(int count, int growBy) {
    if (count <= 0)
        m_lookup.Free();
    SetSizeBlock(count, growBy);
}

int CSVectorArray::FindOrAdd(const CSVector& v) {
    if (!m_lookup.Exists() && !m_lookup.Create())
        throw std::bad_alloc();
    int found = m_lookup.Find(v, [this](int i) -> const CSVector& { return m_data[i]; });
    if (found >= 0)
        return found;
    int index = AddBlock(v);
    m_lookup.Add(v, index);
    return index;
}

void CSVectorArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_count));
        for (int i = 0; i < m_count; ++i)
            m_data[i].Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CSVectorArray loaded;
    ReadMeshArrayElements(ar, loaded, [&](CSVector& v) { v.Serialize(ar); });
    m_lookup.Free();
    TakeBlock(loaded);
}
