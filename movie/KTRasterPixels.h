#pragma once
// The rasteriser's pixel helpers shared by its files: packed pixels, the stack composite and stack
// comparison. Inside the rasteriser pixels are packed as A << 24 | R << 16 | G << 8 | B, which lies in
// memory as blue, green, red, alpha: the byte order of the bitmap.

#include <cstdint>
#include <vector>

#include "movie/KTRasterizer.h"

namespace raster {

using StylePool = std::vector<KTRasterFillStyle*>;

inline uint32_t PixelFromColorWord(uint32_t rgba) {
    return (rgba >> 8) | (rgba << 24);
}

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | r << 16 | g << 8 | b;
}

// "top over below" with /255 arithmetic (stack composites and point evaluation).
inline uint32_t Over255(uint32_t top, uint32_t below) {
    uint32_t a = top >> 24;
    uint32_t na = 255 - a;
    uint32_t r = (((top >> 16) & 0xFF) * a + na * ((below >> 16) & 0xFF)) / 255;
    uint32_t g = (((top >> 8) & 0xFF) * a + na * ((below >> 8) & 0xFF)) / 255;
    uint32_t b = ((top & 0xFF) * a + na * (below & 0xFF)) / 255;
    uint32_t al = a + na * (below >> 24) / 255;
    return Pack(r, g, b, al);
}

// Whether two stacks show the same thing: same styles in the same order, or the same composite.
bool SameStack(const KTRasterizer::Stack& a, const KTRasterizer::Stack& b, const StylePool& pool);

} // namespace raster
