#pragma once
// KTTraceRay: the single-precision ray record of the scene ray tracer. This holds the part that the
// lights' illumination queries fill: the colour the ray brings back, its unit direction and origin, the
// hit point and the ray kind flags.

#include <cstdint>

#include "foundation/CVector.h"
#include "movie/CColor.h"

class KTTraceRay {
public:
    // Ray kinds (flags).
    static constexpr uint32_t kColorMapFiltered = 0x1;
    static constexpr uint32_t kLightRay = 0x2;
    static constexpr uint32_t kReflectedRay = 0x4;
    static constexpr uint32_t kTextureCoordinate = 0x8;
    static constexpr uint32_t kTransmittedRay = 0x10000;

    KTTraceRay() { Reset(); }
    KTTraceRay(const KTTraceRay&) = default;
    KTTraceRay& operator=(const KTTraceRay&) = default;

    // Colour black, flags 0.
    void Reset() {
        color = CColor();
        flags = 0;
    }

    CColor color;
    CSVector direction;
    CSVector origin;
    CSVector hitPoint;
    uint32_t flags = 0;
};
