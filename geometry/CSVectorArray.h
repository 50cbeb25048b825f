#pragma once
// CSVectorArray: growable array of single-precision vectors (the mesh's normals) with a lookup table
// that finds or adds a vector shared within 0.00002 per coordinate.

#include "foundation/KTObject.h"
#include "geometry/KTMeshArray.h"

class CSVectorArray : public KTObject, public KTMeshArray<CSVector> {
    KT_DECLARE_SERIAL(CSVectorArray)
public:
    CSVectorArray() : KTMeshArray<CSVector>(64) { WatchWith(&m_lookupTable); }
    CSVectorArray(const CSVectorArray& other) : KTObject(), KTMeshArray<CSVector>(64) {
        WatchWith(&m_lookupTable);
        Copy(other);
    }
    CSVectorArray& operator=(const CSVectorArray& other) {
        Copy(other);
        return *this;
    }

    // Count 0 also frees the lookup table.
    void SetSize(int count, int growBy = -1);
    void RemoveAll() { SetSize(0); }
    void SetAtGrow(int index, const CSVector& v) { SetAtGrowBlock(index, v); }
    int Add(const CSVector& v) { return AddBlock(v); }
    void InsertAt(int index, const CSVector& v, int n = 1) { KTMeshArray::InsertAt(index, v, n); }
    void InsertAt(int index, const CSVectorArray& other) { InsertArrayAt(index, other); }
    void Append(const CSVectorArray& other) { AppendBlock(other); }
    // The lookup table is not copied.
    void Copy(const CSVectorArray& other) { CopyBlock(other); }

    bool CreateLookupTable() { return m_lookupTable.Create(); }
    bool FreeLookupTable() {
        m_lookupTable.Free();
        return true;
    }
    bool HasLookupTable() const { return m_lookupTable.Exists(); }
    // Vectors were changed in place: finds walk the lookup table's chains until it is created again.
    void VectorsChanged() { m_lookupTable.PositionsChanged(); }
    int FindOrAdd(const CSVector& v);

    // Version 1, the count, then each vector's record. A load reads into a temporary and keeps the
    // array as it was when the record is bad.
    void Serialize(KTArchive& ar) override;

private:
    KTPositionLookup m_lookupTable;
};
