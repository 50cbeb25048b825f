#pragma once
// The rasteriser's pixel helpers shared by its files: packed pixels, the stack composite and stack
// comparison. Inside the rasteriser pixels are packed as A << 24 | R << 16 | G << 8 | B, which lies in
// memory as blue, green, red, alpha: the byte order of the bitmap. Samples, composites and the output
// bitmap hold premultiplied colour (every channel already multiplied by the alpha), so that averaging
// the samples of a pixel and laying layers over each other are both exact; colour words, ramps and
// bitmap fills are straight and are premultiplied as they are sampled.

#include <algorithm>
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

// The packed pixel with its colour multiplied by its alpha (rounded).
inline uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255)
        return p;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return Pack(mul((p >> 16) & 0xFF), mul((p >> 8) & 0xFF), mul(p & 0xFF), a);
}

// A colour word 0xRRGGBBAA as a premultiplied packed pixel.
inline uint32_t PremultipliedFromColorWord(uint32_t rgba) {
    return Premultiply(PixelFromColorWord(rgba));
}

// A packed pixel with its channels in the 16-bit lanes of a 64-bit word, blue and red in the low half,
// green and alpha in the high half; and back.
inline uint64_t Lanes(uint32_t p) {
    return uint64_t(p & 0x00FF00FFu) | uint64_t(p & 0xFF00FF00u) << 24;
}
inline uint32_t Packed(uint64_t lanes) {
    return uint32_t(lanes & 0x00FF00FFu) | uint32_t(lanes >> 24 & 0xFF00FF00u);
}

// Premultiplied "top over below" on pixels in lanes: every channel top + below × (255 − top alpha) / 255,
// rounded, at most 255; a pixel covered by an opaque layer anywhere below stays opaque. The four channels
// are worked at once (v / 255 = (v + 1 + (v >> 8)) >> 8 for every v up to 255 × 255 + 127).
inline uint64_t OverLanes(uint64_t top, uint64_t below) {
    const uint64_t na = 255 - (top >> 48);
    if (na == 0 || below == 0)
        return top;
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kOnes = 0x0001000100010001ull;
    const uint64_t v = below * na + kOnes * 0x7F;
    const uint64_t scaled = ((v + kOnes + ((v >> 8) & kLow)) >> 8) & kLow;
    const uint64_t sum = top + scaled;
    const uint64_t over = sum & (kOnes << 8);
    return (sum | (over - (over >> 8))) & kLow;
}

// The same for pixels truly premultiplied (no channel above its alpha), as every solid layer and composite
// of a stack is: no lane of the result can pass 255 (top + below × (255 − top alpha) / 255 is at most its
// own alpha, at most 255), so the saturation and the early outs, which give what the sum gives, are left
// out of the chain of dependent steps.
inline uint64_t OverPremultipliedLanes(uint64_t top, uint64_t below) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kOnes = 0x0001000100010001ull;
    const uint64_t v = below * (255 - (top >> 48)) + kOnes * 0x7F;
    return top + (((v + kOnes + ((v >> 8) & kLow)) >> 8) & kLow);
}

// The same on packed pixels.
inline uint32_t Over(uint32_t top, uint32_t below) {
    return Packed(OverLanes(Lanes(top), Lanes(below)));
}

// num / den rounded toward zero, as the integer division gives it, for 0 < den and |num| < 2^52, through
// doubles (faster than a 64-bit division): both are exact as doubles, and the rounded quotient's error,
// below num / den × 2^-53, is less than half the distance 1 / den from a quotient that is not whole to
// the next whole number, so truncating it gives the integer quotient.
inline int64_t TruncatedQuotient(int64_t num, int64_t den) {
    return int64_t(double(num) / double(den));
}

// Whether two stacks show the same thing: same styles in the same order, or the same composite.
bool SameStack(const KTRasterizer::Stack& a, const KTRasterizer::Stack& b, const StylePool& pool);

} // namespace raster
