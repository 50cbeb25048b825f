#pragma once
// An off-screen drawing seen through a scene camera: the window position and pixel of a world point.

#include <array>

#include "foundation/CMatrix.h"
#include "scene/CCameraObject.h"
#include "tests/support/GLTestSupport.h"

namespace gltest {

struct ViewerPixels {
    ViewerPixels(int width, int height, double fov) : drawing(width, height, fov) {}

    std::array<double, 2> WindowOfWorld(const CVector& world) {
        CMatrix view = viewer->GetWorldMatrix(true);
        view.Invert();
        const CVector e = view.TransformPoint(world);
        return WindowOf(drawing.Parameters().projection, e.x, e.y, e.z);
    }
    std::array<int, 2> PixelOf(const CVector& world) {
        const auto w = WindowOfWorld(world);
        return {int(w[0]), int(w[1])};
    }
    Rgb At(const CVector& world) {
        const auto p = PixelOf(world);
        return drawing.Pixel(p[0], p[1]);
    }
    // Whether a pixel within the radius of the point's pixel is near the colour.
    bool AnyNear(const CVector& world, int radius, const Rgb& colour, int tolerance) {
        const auto at = PixelOf(world);
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int x = at[0] + dx, y = at[1] + dy;
                if (x >= 0 && y >= 0 && x < drawing.Width() && y < drawing.Height() &&
                    Near(drawing.Pixel(x, y), colour, tolerance))
                    return true;
            }
        return false;
    }

    OffscreenDrawing drawing;
    CCameraObject* viewer = nullptr;
};

} // namespace gltest
