#pragma once
// CUVVector: a blend object holding two doubles (u, v): a texture coordinate, or the (height, slope)
// pair of a normal map used as a stop.

#include "movie/CBlendObject.h"

class CUVVector : public CBlendObject {
    KT_DECLARE_SERIAL(CUVVector)
    CUVVector() = default;
    // Blend position 0.
    CUVVector(double u, double v) : u(u), v(v) {}
    CUVVector(const CUVVector&) = default;
    // Blend position, u and v.
    CUVVector& operator=(const CUVVector&) = default;

    void Set(double au, double av) {
        u = au;
        v = av;
    }

    // Version 1, the blend object's record, then u and v as doubles.
    void Serialize(KTArchive& ar) override;

    double u = 0.0;
    double v = 0.0;
};
