#include "geometry/CSVectorArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "geometry/KTMeshArrayRecord.h"

KT_IMPLEMENT_SERIAL(CSVectorArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

void CSVectorArray::SetSize(int count, int growBy) {
    if (count <= 0)
        m_lookupTable.Free();
    SetSizeBlock(count, growBy);
}

int CSVectorArray::FindOrAdd(const CSVector& given) {
    const CSVector v = given; // the point may lie in this array, whose growth frees it
    if (!m_lookupTable.Exists()) {
        if (!m_lookupTable.Create())
            throw std::bad_alloc();
        // A table made by a find has no known start to the caller's own edits: it walks the chains.
        m_lookupTable.PositionsChanged();
    }
    int found = m_lookupTable.Find(v, [this](int i) -> const CSVector& { return m_data[i]; });
    if (found >= 0)
        return found;
    int index = AddBlock(v);
    m_lookupTable.Add(v, index);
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
    m_lookupTable.Free();
    TakeBlock(loaded);
}
