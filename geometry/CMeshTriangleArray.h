#pragma once
// CMeshTriangleArray: the mesh's triangles.

#include "foundation/KTObject.h"
#include "geometry/KTMeshArray.h"
#include "geometry/KTMeshTriangle.h"

class CMeshTriangleArray : public KTObject, public KTMeshArray<KTMeshTriangle> {
    KT_DECLARE_SERIAL(CMeshTriangleArray)
public:
    CMeshTriangleArray() : KTMeshArray<KTMeshTriangle>(128) {}
    CMeshTriangleArray(const CMeshTriangleArray& other) : KTObject(), KTMeshArray<KTMeshTriangle>(128) {
        Copy(other);
    }
    CMeshTriangleArray& operator=(const CMeshTriangleArray& other) {
        Copy(other);
        return *this;
    }

    void SetSize(int count, int growBy = -1) { SetSizeBlock(count, growBy); }
    void RemoveAll() { SetSize(0); }
    void SetAtGrow(int index, const KTMeshTriangle& t) { SetAtGrowBlock(index, t); }
    int Add(const KTMeshTriangle& t) { return AddBlock(t); }
    void InsertAt(int index, const KTMeshTriangle& t, int n = 1) { KTMeshArray::InsertAt(index, t, n); }
    void InsertAt(int index, const CMeshTriangleArray& other) { InsertArrayAt(index, other); }
    void Append(const CMeshTriangleArray& other) { AppendBlock(other); }
    void Copy(const CMeshTriangleArray& other) { CopyBlock(other); }

    // Keeps the first of the triangles with the same three vertices (in any order) and surface.
    void RemoveDuplicates();

    // Version 1, the count, then each triangle's record. A load reads into a temporary and keeps the
    // array as it was when the record is bad.
    void Serialize(KTArchive& ar) override;
};
