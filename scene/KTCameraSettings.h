#pragma once
// KTCameraSettings: the picture a view takes through a camera — the image size in pixels, the film
// size and focal lengths with the lens shift, the zoom of an orthographic view and its flag.

#include <cstdint>

struct KTCameraSettings {
    static constexpr uint32_t kOrthographic = 0x2;
    uint32_t flags = 0;
    double imageWidth = 0.0, imageHeight = 0.0;
    double filmWidth = 36.0, filmHeight = 24.0;
    double focalX = 50.0, focalY = 50.0;
    double shiftX = 0.0, shiftY = 0.0;
    double zoom = 1.0;
};
