#pragma once
// KTColorRGBA: the 4-byte colour record of fill and line styles, ramps and vector styles. In memory the
// bytes are alpha, blue, green, red; read as a little-endian word it is 0xRRGGBBAA.

#include <cstdint>

struct KTColorRGBA {
    uint8_t alpha = 0; // 255 opaque
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;

    constexpr KTColorRGBA() = default;
    constexpr explicit KTColorRGBA(uint32_t word)
        : alpha(uint8_t(word)), blue(uint8_t(word >> 8)), green(uint8_t(word >> 16)),
          red(uint8_t(word >> 24)) {}
    constexpr KTColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : alpha(a), blue(b), green(g), red(r) {}

    constexpr uint32_t GetWord() const {
        return uint32_t(red) << 24 | uint32_t(green) << 16 | uint32_t(blue) << 8 | alpha;
    }
    constexpr void SetWord(uint32_t word) { *this = KTColorRGBA(word); }
    constexpr bool operator==(const KTColorRGBA&) const = default;

    // Each channel × 255 + 0.5, limited to 0..255 and truncated.
    void SetFromFloats(double r, double g, double b, double a);
    static KTColorRGBA FromFloats(double r, double g, double b, double a) {
        KTColorRGBA c;
        c.SetFromFloats(r, g, b, a);
        return c;
    }
};
static_assert(sizeof(KTColorRGBA) == 4);
