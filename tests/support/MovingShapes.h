#pragma once
// A small test movie drawn straight into 32-bit frames: a soft gradient background, a disc moving
// right and down, a square moving left and a striped bar that slides, so that frames have smooth
// areas, edges and motion of a few pixels per frame. Also the 4:2:0 planes of such frames.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moving_shapes {

// Blue, green, red, alpha bytes of frame n (row 0 at the top) into bgra, rows stride bytes apart (a
// negative stride draws into a bottom-up bitmap from its top row, GetScanLine(0)).
inline void DrawFrame(int width, int height, int n, uint8_t* bgra, int stride) {
    const double cx = width * 0.25 + n * 3.0, cy = height * 0.4 + n * 1.5, radius = height * 0.18;
    const int sx = int(width * 0.7 - n * 2.0), sy = int(height * 0.55), side = height / 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            int r = 40 + 160 * x / std::max(1, width - 1);
            int g = 60 + 120 * y / std::max(1, height - 1);
            int b = 150;
            const double dx = x - cx, dy = y - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < radius) {
                const double shade = 1.0 - 0.5 * d / radius;
                r = int(230 * shade), g = int(200 * shade), b = 40;
            }
            if (x >= sx && x < sx + side && y >= sy && y < sy + side)
                r = 20, g = 30, b = 220;
            if (y >= height / 8 && y < height / 8 + 12 && ((x + 4 * n) / 6) % 2 == 0)
                r = g = b = 250;
            uint8_t* p = row + 4 * x;
            p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r), p[3] = 255;
        }
    }
}

struct Planes {
    int width = 0, height = 0;
    std::vector<uint8_t> y, cb, cr;
};

// Planar BT.601 studio-range 4:2:0 planes of a frame (even width and height).
inline Planes ToPlanes(int width, int height, const uint8_t* bgra, int stride) {
    Planes p;
    p.width = width, p.height = height;
    p.y.resize(size_t(width) * size_t(height));
    p.cb.resize(size_t(width / 2) * size_t(height / 2));
    p.cr.resize(p.cb.size());
    auto px = [&](int x, int y) { return bgra + ptrdiff_t(y) * stride + 4 * x; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* q = px(x, y);
            p.y[size_t(y) * size_t(width) + size_t(x)] =
                uint8_t(std::lround(16 + (65.481 * q[2] + 128.553 * q[1] + 24.966 * q[0]) / 255.0));
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t* q = px(2 * x + (k & 1), 2 * y + (k >> 1));
                b += q[0], g += q[1], r += q[2];
            }
            r /= 4, g /= 4, b /= 4;
            const size_t i = size_t(y) * size_t(width / 2) + size_t(x);
            p.cb[i] = uint8_t(
                std::clamp(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0), 0L, 255L));
            p.cr[i] = uint8_t(
                std::clamp(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0), 0L, 255L));
        }
    return p;
}

} // namespace moving_shapes
