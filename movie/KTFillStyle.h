#pragma once
// The fill and line styles of movie shapes: a solid colour, a linear or radial gradient of up to eight
// colour points with its 256-entry ramp, a bitmap placed by a matrix; lines have a colour and a width.
// KTFillStyleArray and KTLineStyleArray are the two style arrays a shape keeps.

#include <cstdint>

#include "foundation/KTObArray.h"
#include "foundation/KTObject.h"
#include "foundation/KTPtrArray.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTFixedMatrix.h"

class KTMemoryDIB;

class KTFillStyle : public KTObject {
    KT_DECLARE_DYNAMIC(KTFillStyle)
public:
    KTFillStyle() = default;
    KTFillStyle(const KTFillStyle&) = default;
    KTFillStyle& operator=(const KTFillStyle&) = default;
    ~KTFillStyle() override = default;

    // Stores and answers whether some colour of the style has alpha below 255.
    virtual bool UpdateTransparency() = 0;
    virtual KTFillStyle* Clone() const = 0;
    virtual KTColorRGBA GetColor() const = 0;
    virtual bool IsBitmap() const { return false; }
    virtual bool IsSolid() const { return false; }
    virtual bool IsGradient() const { return false; }
    virtual bool IsEqual(const KTFillStyle& other) const;
    virtual bool IsSimple() const { return true; }
    // Writes the style's description to standard output.
    virtual void Dump() const {}

    bool m_transparent = false;
    uint16_t m_group = 0; // style group of its shape
};

class KTFillStyleColor : public KTFillStyle {
    KT_DECLARE_DYNAMIC(KTFillStyleColor)
public:
    KTFillStyleColor() = default;
    explicit KTFillStyleColor(uint32_t color) : m_color(color) {}
    KTFillStyleColor(const KTFillStyleColor&) = default;
    KTFillStyleColor& operator=(const KTFillStyleColor&) = default;

    bool UpdateTransparency() override;
    KTFillStyle* Clone() const override { return new KTFillStyleColor(*this); }
    KTColorRGBA GetColor() const override { return m_color; }
    bool IsSolid() const override { return true; }
    // Another solid or line style with the same four colour bytes.
    bool IsEqual(const KTFillStyle& other) const override;
    void Dump() const override;

    KTColorRGBA m_color;
};

// A line: colour and width in twips. It reports the solid style's runtime class.
class KTLineStyle : public KTFillStyleColor {
public:
    KTLineStyle() = default;
    KTLineStyle(uint32_t color, uint16_t width) : KTFillStyleColor(color), m_width(width) {}
    // Colour and transparent flag; the width when the source is a line style, else 1.
    explicit KTLineStyle(const KTFillStyleColor& source);
    KTLineStyle(const KTLineStyle&) = default;
    KTLineStyle& operator=(const KTLineStyle&) = default;

    KTFillStyle* Clone() const override { return new KTLineStyle(*this); }
    void Dump() const override;
    // Colour and width equal.
    bool operator==(const KTLineStyle& other) const {
        return m_color == other.m_color && m_width == other.m_width;
    }

    uint16_t m_width = 1;
};

class KTFillStyleGradient : public KTFillStyle {
    KT_DECLARE_DYNAMIC(KTFillStyleGradient)
public:
    static constexpr uint8_t kLinear = 0x10;
    static constexpr uint8_t kRadial = 0x12;
    static constexpr int kMaxPoints = 8;
    // How the ramp continues past its ends (the spread bits of a file's gradient record; the reserved
    // value 3 draws as pad), and whether colours are interpolated in linear RGB.
    enum : uint8_t { kPad = 0, kReflect = 1, kRepeat = 2 };
    enum : uint8_t { kInterpolateRGB = 0, kInterpolateLinearRGB = 1 };

    KTFillStyleGradient() = default;
    // The copy leaves the ramp to be rebuilt.
    KTFillStyleGradient(const KTFillStyleGradient& other);
    KTFillStyleGradient& operator=(const KTFillStyleGradient& other);

    bool UpdateTransparency() override;
    KTFillStyle* Clone() const override { return new KTFillStyleGradient(*this); }
    KTColorRGBA GetColor() const override { return m_colors[0]; }
    bool IsGradient() const override { return true; }
    // Same type, spread, interpolation, matrix, points and end points; the ramp is not compared.
    bool IsEqual(const KTFillStyle& other) const override;
    bool IsSimple() const override { return m_count == 1; }
    void Dump() const override;

    // Appends a colour point (nothing when eight are held).
    void AddPoint(uint8_t ratio, KTColorRGBA color);
    // Fills the 256-entry ramp from the colour points; in linear RGB, each entry is the linear-light mix
    // of its two points brought back to sRGB.
    void BuildRamp();

    uint8_t m_type = kLinear;
    uint8_t m_spread = kPad;
    uint8_t m_interpolation = kInterpolateRGB;
    uint8_t m_count = 0;
    uint8_t m_ratios[kMaxPoints] = {};
    KTColorRGBA m_colors[kMaxPoints];
    uint32_t m_ramp[256] = {};
    KTFixedMatrix m_matrix;
    int32_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0; // hundredths of the shape's unit
};

class KTFillStyleBitmap : public KTFillStyle {
    KT_DECLARE_DYNAMIC(KTFillStyleBitmap)
public:
    static constexpr uint8_t kTiled = 0x40;
    static constexpr uint8_t kClipped = 0x41;

    KTFillStyleBitmap() = default;
    KTFillStyleBitmap(const KTFillStyleBitmap&) = default;
    KTFillStyleBitmap& operator=(const KTFillStyleBitmap&) = default;

    bool UpdateTransparency() override;
    KTFillStyle* Clone() const override { return new KTFillStyleBitmap(*this); }
    KTColorRGBA GetColor() const override { return KTColorRGBA(); }
    bool IsBitmap() const override { return true; }
    bool IsEqual(const KTFillStyle&) const override { return false; }

    KTMemoryDIB* m_bitmap = nullptr; // not owned
    int32_t m_bitmapId = -1;
    KTFixedMatrix m_matrix;
    uint8_t m_fillType = kTiled; // 0x41 drawn clipped, every other type tiled
};

// The fill styles of a shape. The elements belong to the array's owner, who frees them with DeleteAll;
// assignment copies the pointers.
class KTFillStyleArray : public KTObArray {
public:
    KTFillStyleArray() = default;
    KTFillStyleArray(const KTFillStyleArray& other) : KTObArray() { Copy(other); }
    KTFillStyleArray& operator=(const KTFillStyleArray& other) {
        if (this != &other)
            Copy(other);
        return *this;
    }

    // The style at the index, or null outside the array.
    KTFillStyle* GetStyle(int index) const;
    void DeleteAll();
    // The index of the first stored style equal to style; otherwise style is appended (the array then
    // holds it) and its index answered.
    int FindOrAdd(KTFillStyle* style);
};

class KTLineStyleArray : public KTPtrArray {
public:
    KTLineStyleArray() = default;
    KTLineStyleArray(const KTLineStyleArray& other) : KTPtrArray() { Copy(other); }
    KTLineStyleArray& operator=(const KTLineStyleArray& other) {
        if (this != &other)
            Copy(other);
        return *this;
    }

    KTLineStyle* GetStyle(int index) const;
    void DeleteAll();
    // First stored style equal in colour and width, else appended.
    int FindOrAddEqual(KTLineStyle* style);
    // Where that very pointer is stored, else appended.
    int FindOrAddPointer(KTLineStyle* style);
};
