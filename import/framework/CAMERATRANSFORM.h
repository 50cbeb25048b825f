#pragma once
// The scene's view of its current camera: world-to-view matrices, the depth range fitted to the scene,
// the side planes of the view volume and the projection onto an output raster.

#include "import/framework/e3_types.h"

#include <cstdint>

class CAMERATRANSFORM {
public:
    // Output raster size in pixels.
    int32_t width = 400;
    int32_t height = 400;
    // Output depth: depthBase at the near plane, depthBase + depthSpan at the far plane.
    double depthSpan = 1.0;
    double depthBase = 0.0;
    MATRIX3D viewMatrix = Zero();
    MATRIX3D inverseView = Zero();
    // viewMatrix x scale(-1, -1, 1): the space of clipping and projection.
    MATRIX3D projectionMatrix = Zero();
    MATRIX3D inverseProjection = Zero();
    float farPlane = 0.0f;
    float nearPlane = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float depthOffset = 0.0f;
    float depthRange = 0.0f;
    // Inward normals through the eye: left, right, top, bottom.
    VECTOR3D sidePlanes[4]{};
    VECTOR3D nearNormal{};
    double projectionScale = 0.0;
    double depthScale = 0.0;
    // 0: raster coordinates in 24.8 fixed point; else floats.
    uint8_t floatOutput = 0;
    float tanHalfAngle = 0.0f;
    // The scene's bounds, copied in when a load finishes.
    BOX3D sceneBounds{};

private:
    static MATRIX3D Zero() {
        MATRIX3D m;
        for (auto& row : m.m)
            for (double& v : row)
                v = 0.0;
        return m;
    }
};
