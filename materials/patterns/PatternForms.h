#pragma once
// Helpers shared by the pattern, modulator and map sources: the double and single precision forms of
// the noise service and of the modulator list under one name each (so one template serves both
// shading paths), and the stored-field exchange of their records.

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "materials/patterns/Noise.h"

namespace patternforms {

template <class V> using RealOf = decltype(V::x);

inline double NoiseOf(const CVector& p) {
    return Noise(p);
}
inline float NoiseOf(const CSVector& p) {
    return NoiseF(p);
}
inline CVector NoiseVectorOf(const CVector& p) {
    return NoiseVector(p);
}
inline CSVector NoiseVectorOf(const CSVector& p) {
    return NoiseVectorF(p);
}
inline int CellPointOf(const CVector& p, CVector& out) {
    return CellPoint(p, out);
}
inline int CellPointOf(const CSVector& p, CSVector& out) {
    return CellPointF(p, out);
}

template <class V> V Scaled(const V& p, RealOf<V> k) {
    return {p.x * k, p.y * k, p.z * k};
}

// Loading: a record version other than 1 raises cause 8.
inline void ReadVersion1(KTArchive& ar) {
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
}

// Writes the fields in order when storing, reads them in order when loading.
template <class... T> void ExchangeFields(KTArchive& ar, T&... fields) {
    if (ar.IsStoring())
        (ar << ... << fields);
    else
        (ar >> ... >> fields);
}

} // namespace patternforms
