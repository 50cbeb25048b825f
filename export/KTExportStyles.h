#pragma once
// Styles as a placed object shows them, for the vector text writers: fill and line styles through the
// object's colour transform, and the pictures of bitmap fills (the texels over a region, the fill's
// edge rule applied outside the bitmap), encoded for embedding.

#include "movie/KTColorTransform.h"
#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A rectangle of a bitmap fill's texel space: [x0, x1) × [y0, y1).
struct KTTexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool operator==(const KTTexelRect&) const = default;
};

// A colour stop: offset 0..1 along the gradient.
struct KTGradientStop {
    double offset;
    KTColorRGBA color;
};

class KTExportStyles {
public:
    // Largest picture made for a bitmap fill, in texels; larger regions are cut to the bitmap's
    // neighbourhood.
    static constexpr int64_t kMaxPicturePixels = int64_t(1) << 22;
    static constexpr int kMaxPictureSide = 8192;

    // The colour transform of the styles asked for next (null or one that changes nothing: none).
    void SetColorTransform(const KTColorTransform* cx);
    const KTColorTransform* GetColorTransform() const { return m_hasTransform ? &m_transform : nullptr; }
    // The style through the current colour transform (the style itself without one). Gradients and
    // bitmap fills are answered as they are: their stops and pictures take the transform.
    const KTFillStyle& Fill(const KTFillStyle& style);
    // The gradient's stops through the current colour transform, with a stop added wherever a channel
    // reaches 0 or 255 between two stops, so that the stops' linear colour is the transformed ramp.
    std::vector<KTGradientStop> Stops(const KTFillStyleGradient& gradient) const;
    const KTLineStyle& Line(const KTLineStyle& style);
    KTColorRGBA Color(const KTColorRGBA& color) const;
    void Clear();

    // The texel rectangle of the bitmap itself; empty without a usable bitmap.
    static KTTexelRect BitmapRect(const KTFillStyleBitmap& fill);
    // The whole texels that cover the points (x, y pairs of count points in units of unit twips) through
    // the inverse of the fill's matrix, with one texel to spare; false when the matrix cannot be inverted.
    static bool CoveringRect(const KTFillStyleBitmap& fill, const float* x, const float* y, int count,
                             double unit, KTTexelRect& rect);
    // rect cut to the size limit: first to the bitmap and a bitmap's width and height around it, then to
    // the bitmap itself.
    static KTTexelRect Limited(const KTFillStyleBitmap& fill, const KTTexelRect& rect);
    // The picture of the fill over rect (32 bits, straight alpha, block row k = texel row y0 + k), through
    // the current colour transform: outside the bitmap a clipped fill repeats its edge texels, a tiled one
    // the bitmap. false without a usable bitmap or for an empty rectangle.
    bool Picture(const KTFillStyleBitmap& fill, const KTTexelRect& rect, KTMemoryDIB& picture) const;
    // The same as PNG file bytes; empty on failure.
    std::string PicturePng(const KTFillStyleBitmap& fill, const KTTexelRect& rect) const;
    // Whether the fill samples its bitmap smoothly (fill types 0x40 and 0x41).
    static bool IsSmooth(const KTFillStyleBitmap& fill) {
        return fill.m_fillType == KTFillStyleBitmap::kTiled || fill.m_fillType == KTFillStyleBitmap::kClipped;
    }
    // Whether texels outside the bitmap repeat its edge (0x41, 0x43) rather than the bitmap (tiled).
    static bool IsClipped(const KTFillStyleBitmap& fill) {
        return fill.m_fillType == KTFillStyleBitmap::kClipped || fill.m_fillType == 0x43;
    }

private:
    using Key = std::pair<const void*, std::array<int32_t, 8>>;
    Key KeyOf(const void* style) const;

    bool m_hasTransform = false;
    KTColorTransform m_transform;
    std::map<Key, std::unique_ptr<KTFillStyle>> m_fills;
    std::map<Key, std::unique_ptr<KTLineStyle>> m_lines;
};

// The standard base64 form of bytes.
std::string KTBase64(const std::string& bytes);
