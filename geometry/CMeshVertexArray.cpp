/*
 * Keeps a vertex array together with a table that finds vertices by position, and moves both
 * through two archive forms. FindOrAdd builds the table on first use, asks it for a match and
 * appends a vertex when there is none, so repeated positions share an index. The table's entries
 * are indices into this array, so emptying or replacing the vertices also frees it. Both loads
 * fill a temporary array first and take over its block last, which leaves the old vertices and
 * table in place if reading throws.
 */
#include "geometry/CMeshVertexArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "geometry/KTMeshArrayRecord.h"

KT_IMPLEMENT_SERIAL(CMeshVertexArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

void CMeshVertexArray::SetSize(int count, int growBy) {
    if (count <= 0)
        m_lookupTable.Free();
    SetSizeBlock(count, growBy);
}

void CMeshVertexArray::SetAtGrow(int index, const CSVector& position) {
    // New slots are zero-filled, so their flags are 0.
    Changed(index);
    // Writing index 5 into an array of 3 makes the count 6; slots 3 and 4 stay zero-filled.
    if (index >= m_count)
        SetSizeBlock(index + 1);
    // Writes the position alone, so an existing slot keeps its flags and weight.
    m_data[index].position = position;
}

int CMeshVertexArray::FindOrAdd(const CSVector& given) {
    const CSVector position = given; // the position may lie in this array, whose growth frees it
    if (!m_lookupTable.Exists()) {
        if (!m_lookupTable.Create())
            throw std::bad_alloc();
        // A table made by a find has no known start to the caller's own edits: it walks the chains.
        m_lookupTable.PositionsChanged();
    }
    int found = m_lookupTable.Find(position, [this](int i) -> const CSVector& { return m_data[i].position; });
    if (found >= 0)
        return found;
    // The new index is the count before growth, so it must be read ahead of SetAtGrow.
    int index = m_count;
    SetAtGrow(index, position);
    m_data[index].flags = 0;
    m_lookupTable.Add(position, index);
    return index;
}

void CMeshVertexArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_count));
        for (int i = 0; i < m_count; ++i)
            m_data[i].position.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    CMeshVertexArray loaded;
    ReadMeshArrayElements(ar, loaded, [&](KTMeshVertex& v) {
        if (version == 2)
            ar.ReadDWord();
        v.position.Serialize(ar);
        v.flags = 0;
    });
    m_lookupTable.Free();
    TakeBlock(loaded);
}

void CMeshVertexArray::SerializeWithFlags(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_count));
        for (int i = 0; i < m_count; ++i) {
            m_data[i].position.Serialize(ar);
            ar.WriteWord(m_data[i].flags);
            ar.WriteWord(m_data[i].weight);
        }
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CMeshVertexArray loaded;
    ReadMeshArrayElements(ar, loaded, [&](KTMeshVertex& v) {
        v.position.Serialize(ar);
        v.flags = ar.ReadWord();
        v.weight = ar.ReadWord();
    });
    m_lookupTable.Free();
    TakeBlock(loaded);
}
