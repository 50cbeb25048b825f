#pragma once
// Small float vector helpers shared by the files of CMeshObject.

#include "foundation/CVector.h"
#include "geometry/KTModelerEdgeMap.h"

#include <cmath>

namespace meshobject {

inline CSVector Sub(const CSVector& a, const CSVector& b) {
    return CSVector(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline CSVector Add(const CSVector& a, const CSVector& b) {
    return CSVector(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline CSVector Scale(const CSVector& a, float k) {
    return CSVector(a.x * k, a.y * k, a.z * k);
}
inline float Dot(const CSVector& a, const CSVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CSVector Cross(const CSVector& a, const CSVector& b) {
    return CSVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Length(const CSVector& a) {
    return std::sqrt(Dot(a, a));
}
// The unit vector; the zero vector (never NaN) for a zero or non-finite length.
inline CSVector Normalised(const CSVector& a) {
    const float length = Length(a);
    if (!(length > 0.0f) || !std::isfinite(length))
        return CSVector();
    return Scale(a, 1.0f / length);
}
inline float Component(const CSVector& a, int axis) {
    return axis == 0 ? a.x : axis == 1 ? a.y : a.z;
}
inline CVector ToDouble(const CSVector& a) {
    return CVector(a.x, a.y, a.z);
}
inline CSVector ToFloat(const CVector& a) {
    return CSVector(float(a.x), float(a.y), float(a.z));
}

// Calls f(key, edge) for every edge of the map.
template <class F> void EachEdge(const KTModelerEdgeMap& map, F f) {
    for (void* pos = map.GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        map.GetNextAssoc(pos, key, edge);
        f(key, *edge);
    }
}

// The 128-byte polygon stipple of hidden, locked and ghosted objects.
const unsigned char* HiddenStipple();

} // namespace meshobject
