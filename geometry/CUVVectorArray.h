#pragma once
// CUVVectorArray: a serialisable array of texture-coordinate values (CUVVector), grown to the exact size.

#include <vector>

#include "foundation/KTObject.h"
#include "geometry/CUVVector.h"

class CUVVectorArray : public KTObject {
    KT_DECLARE_SERIAL(CUVVectorArray)
public:
    CUVVectorArray() = default;
    CUVVectorArray(const CUVVectorArray&) = default;
    CUVVectorArray& operator=(const CUVVectorArray&) = default;

    int GetSize() const { return int(m_elements.size()); }
    // New elements are fresh (blend position 0, u and v 0).
    void SetSize(int count);
    void RemoveAll() { m_elements.clear(); }
    CUVVector& operator[](int i) { return m_elements[size_t(i)]; }
    const CUVVector& operator[](int i) const { return m_elements[size_t(i)]; }
    CUVVector& GetAt(int i) { return m_elements[size_t(i)]; }
    void SetAtGrow(int index, const CUVVector& value);
    int Add(const CUVVector& value);

    // Version 1, the count, then each element's record. A bad record leaves the array as it was.
    void Serialize(KTArchive& ar) override;

private:
    std::vector<CUVVector> m_elements;
};
