#pragma once
// CMeshVertexArray: the mesh's vertices (modeler flags, selection weight, position) with a lookup table
// that shares coincident positions.

#include "foundation/KTObject.h"
#include "geometry/KTMeshArray.h"

struct KTMeshVertex {
    // 0x2 selected, 0x8 marked.
    uint16_t flags = 0;
    // The modeler's selection weight, 0 to 65535.
    uint16_t weight = 0;
    CSVector position;
};

class CMeshVertexArray : public KTObject, public KTMeshArray<KTMeshVertex> {
    KT_DECLARE_SERIAL(CMeshVertexArray)
public:
    enum : uint16_t { kSelected = 0x2, kMarked = 0x8 };

    CMeshVertexArray() : KTMeshArray<KTMeshVertex>(64) { WatchWith(&m_lookupTable); }
    CMeshVertexArray(const CMeshVertexArray& other) : KTObject(), KTMeshArray<KTMeshVertex>(64) {
        WatchWith(&m_lookupTable);
        Copy(other);
    }
    CMeshVertexArray& operator=(const CMeshVertexArray& other) {
        Copy(other);
        return *this;
    }

    // Count 0 also frees the lookup table.
    void SetSize(int count, int growBy = -1);
    void RemoveAll() { SetSize(0); }
    // The builders' form: slots added by the growth get flags 0, then the position is stored.
    void SetAtGrow(int index, const CSVector& position);
    void SetAtGrow(int index, const KTMeshVertex& vertex) { SetAtGrowBlock(index, vertex); }
    void InsertAt(int index, const KTMeshVertex& v, int n = 1) { KTMeshArray::InsertAt(index, v, n); }
    void InsertAt(int index, const CMeshVertexArray& other) { InsertArrayAt(index, other); }
    void Append(const CMeshVertexArray& other) { AppendBlock(other); }
    void Copy(const CMeshVertexArray& other) { CopyBlock(other); }
    CSVector& PositionAt(int i) { return m_data[i].position; }
    const CSVector& PositionAt(int i) const { return m_data[i].position; }

    bool CreateLookupTable() { return m_lookupTable.Create(); }
    bool FreeLookupTable() {
        m_lookupTable.Free();
        return true;
    }
    bool HasLookupTable() const { return m_lookupTable.Exists(); }
    // Positions were changed in place through PositionAt or the element references: finds walk the
    // lookup table's chains until it is created again.
    void PositionsChanged() { m_lookupTable.PositionsChanged(); }
    int FindOrAdd(const CSVector& position);

    // Written with version 1: the count and the positions (flags and weights are not stored); version 2
    // has one skipped word before each position. Loaded vertices have flags 0.
    void Serialize(KTArchive& ar) override;
    // The morph targets' form: version 1, the count, then per vertex the position, flags and weight.
    void SerializeWithFlags(KTArchive& ar);

private:
    KTPositionLookup m_lookupTable;
};
