#pragma once
// KTColorTransform: per-channel multiply (1/256, 256 = unchanged) and add terms (colour units) applied to
// movie colours, as placed objects and nested sprites carry them.

#include <cstdint>

class KTColorTransform {
public:
    KTColorTransform() = default;

    void SetIdentity();
    // Sets the flag from the terms: every multiply 256 and every add 0.
    void UpdateIdentityFlag();
    bool IsIdentity() const { return m_identity; }

    // this := this applied after other, i.e. the colour goes through other first, then through this
    // (this is the accumulated transform of the enclosing sprites, other the inner one). Add terms are
    // limited to -256..256. The identity flag is left as it was.
    void Concat(const KTColorTransform& other);

    // Packed colours 0xRRGGBBAA: each channel becomes add + ((byte × multiply) >> 8), limited to 0..255.
    // Answers true when any resulting alpha is below 255. in and out may be the same array.
    bool ApplyToBytes(const uint32_t* in, uint32_t* out, int count) const;
    // One pixel as bitmaps hold it, A << 24 | R << 16 | G << 8 | B (bytes blue, green, red, alpha in
    // memory), each channel transformed as by ApplyToBytes.
    uint32_t ApplyToPixel(uint32_t pixel) const;
    // Colours held as four ints each, blue, green, red, alpha, transformed in place.
    void ApplyToInts(int32_t* colours, int count) const;

    int32_t m_alphaMultiply = 256;
    int32_t m_alphaAdd = 0;
    int32_t m_redMultiply = 256;
    int32_t m_redAdd = 0;
    int32_t m_greenMultiply = 256;
    int32_t m_greenAdd = 0;
    int32_t m_blueMultiply = 256;
    int32_t m_blueAdd = 0;
    bool m_identity = true;
};
