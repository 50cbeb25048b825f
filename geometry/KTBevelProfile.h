#pragma once
// KTBevelProfile: the z levels, bevel width and scales of an extrusion's edge (single precision, as the
// text characters compute it for their own layout too), and KTBevelRing, the three ring points of one
// outline vertex: the outline point, the full ring point offset by the bevel width and the
// intermediate ring point.

#include <cstdint>

#include "foundation/CVector.h"

struct KTBevelProfile {
    static constexpr uint32_t kScaledOffsets = 0x1;
    static constexpr float kSin45 = 0.7071f;
    static constexpr float kVersin45 = 1.0f - 0.7071f;

    float zB3 = 0.0f; // -d/2 + b
    float zB2 = 0.0f; // -d/2 + 0.7071 b
    float zB0 = 0.0f; // -d/2, the -z cap level
    float zB1 = 0.0f; // -d/2 + 0.2929 b
    float bevelWidth = 0.0f;
    uint32_t flags = 0;
    float zF3 = 0.0f; // d/2 - b
    float zF2 = 0.0f; // d/2 - 0.7071 b
    float zF0 = 0.0f; // +d/2, the +z cap level
    float zF1 = 0.0f; // d/2 - 0.2929 b
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    float depth = 0.0f;

    // The eight levels from the depth and the bevel width.
    void ComputeLevels();
    bool IsMirrored() const { return widthScale * heightScale < 0.0f; }
};

struct KTBevelRing {
    CVector outline;
    CVector full;
    CVector intermediate;
};
