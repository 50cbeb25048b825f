/*
 * Keeps a vector of values at its exact size and archives it. Add goes through SetAtGrow and
 * SetSize, so an append can move all elements and invalidate references to them; size the array
 * first when the count is known.
 */
#include "geometry/CUVVectorArray.h"

#include <algorithm>
#include <climits>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(CUVVectorArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

void CUVVectorArray::SetSize(int count) {
    m_elements.resize(size_t(std::max(count, 0)));
    m_elements.shrink_to_fit();
}

void CUVVectorArray::SetAtGrow(int index, const CUVVector& value) {
    if (index < 0)
        return;
    // Writing past the end fills the gap with fresh elements: index 5 in an array of two creates
    // elements 2 to 4 as well.
    if (index >= GetSize())
        SetSize(index + 1);
    m_elements[size_t(index)] = value;
}

int CUVVectorArray::Add(const CUVVector& value) {
    const int index = GetSize();
    SetAtGrow(index, value);
    return index;
}

void CUVVectorArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_elements.size()));
        for (CUVVector& element : m_elements)
            element.Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    const uint32_t count = ar.ReadDWord();
    // GetSize returns an int, so larger counts are refused.
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
    // The elements grow with the data that arrives: a count larger than the input allocates little.
    std::vector<CUVVector> loaded;
    loaded.reserve(std::min<size_t>(count, 4096));
    for (uint32_t i = 0; i < count; ++i) {
        loaded.emplace_back();
        loaded.back().Serialize(ar);
    }
    m_elements.swap(loaded);
}
