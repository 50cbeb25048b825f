#pragma once
// The colour values: CRGBColor (red, green, blue), CColor (with an extra channel and a transparency; the
// colour of materials, lights and shading) and CRGBAColor (with an alpha; the colour of the vector engine
// and of the bitmap's accumulation buffer). Channels are floats, nominally 0..1; only Clamp enforces it.

#include "movie/CBlendObject.h"

#include <cstdint>

class CRGBColor : public CBlendObject {
    KT_DECLARE_SERIAL(CRGBColor)
    CRGBColor() = default;
    CRGBColor(float red, float green, float blue) : m_red(red), m_green(green), m_blue(blue) {}

    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;

    // Each of red, green, blue limited to 0..1 (a NaN stays).
    void Clamp();
    // Windows colour 0x00BBGGRR: each channel × 255 + 0.5, truncated, low 8 bits.
    uint32_t GetCOLORREF() const;
    // Red, green, blue from a 0x00BBGGRR value; other fields unchanged.
    void SetCOLORREF(uint32_t value);
    float GetMaxComponent() const;

    // Arithmetic on red, green, blue only; the results have position 0.
    CRGBColor operator+(float scalar) const;
    CRGBColor operator*(float scalar) const;
    CRGBColor operator*(const CRGBColor& other) const;
    // scalar − channel for each channel of colour.
    static CRGBColor SubtractFromScalar(float scalar, const CRGBColor& colour);

    float m_red = 0.0f;
    float m_green = 0.0f;
    float m_blue = 0.0f;
};

class CColor : public CRGBColor {
    KT_DECLARE_SERIAL(CColor)
    CColor() = default;
    CColor(float red, float green, float blue, float extra = 0.0f, float transparency = 0.0f)
        : CRGBColor(red, green, blue), m_extra(extra), m_transparency(transparency) {}

    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;
    bool ColorAt(void* context, const CVector& point, CColor& out) override;
    // Extra channel and transparency both within 0.001 of 0.
    bool IsPlain() const override;

    // The setters leave the position alone; those that do not name the extra channel set it to 0.
    void Set(float red, float green, float blue, float extra, float transparency);
    void SetRGB(float red, float green, float blue);
    void SetRGBAlpha(float red, float green, float blue, float alpha);
    // Channels byte / 255 from the low 8 bits of each argument; transparency 1 − alpha / 255.
    void SetBytes(int red, int green, int blue, int alpha);
    // Red, green, blue, 1 − transparency.
    void GetRGBA(float* out) const;
    float GetAlpha() const { return 1.0f - m_transparency; }
    // All five channels limited to 0..1.
    void Clamp();
    // A colour whose five channels are squared.
    CColor Squared() const;
    // Any of the five channels differs (exact comparison; the position does not count).
    bool operator!=(const CColor& other) const;
    bool operator==(const CColor& other) const { return !(*this != other); }

    float m_extra = 0.0f;
    float m_transparency = 0.0f; // 0 opaque, 1 fully transparent
};

class CRGBAColor : public CRGBColor {
    KT_DECLARE_SERIAL(CRGBAColor)
    CRGBAColor() = default;
    CRGBAColor(float red, float green, float blue, float alpha = 1.0f)
        : CRGBColor(red, green, blue), m_alpha(alpha) {}

    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;
    // Alpha within 1e-10 of 0.
    bool IsPlain() const override;
    virtual bool ColorAtRGBA(void* context, const CVector& point, CRGBAColor& out);

    void Set(float red, float green, float blue, float alpha);
    void SetRGB(float red, float green, float blue);
    // Every channel byte / 255 (low 8 bits of each argument).
    void SetBytes(int red, int green, int blue, int alpha);
    // Red, green, blue from 0x00BBGGRR, alpha 1.
    void SetCOLORREF(uint32_t value);
    // Position and channels of colour, alpha = 1 − transparency.
    void SetFromColor(const CColor& colour);
    // Red, green, blue, alpha limited to 0..1.
    void Clamp();
    // This minus other for red, green, blue and alpha; position 0.
    CRGBAColor operator-(const CRGBAColor& other) const;

    float m_alpha = 1.0f; // opacity, 1 opaque
};
