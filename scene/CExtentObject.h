#pragma once
// CExtentObject: the size of a document's rendered output — width and height in inches, centimetres or
// pixels, a resolution per axis, the resulting pixel size (limited to 3200 x 3200) and a sub-rectangle
// of the output given as four fractions.

#include <cstdint>

#include "foundation/KTObject.h"

class CSVector2D;
class KTIntRect;

class CExtentObject : public KTObject {
    KT_DECLARE_SERIAL(CExtentObject)
public:
    enum Unit : int32_t { unitInches = 0, unitCentimeters = 1, unitPixels = 2 };

    CExtentObject();
    CExtentObject(const CExtentObject& other) = default;
    CExtentObject& operator=(const CExtentObject& other);

    // Recomputes the pixel size and the limits in unit from width, height, DPI and unit; TRUE.
    bool UpdatePixelSize();
    void SetSize(const CSVector2D& size);
    void SetDPI(int32_t x, int32_t y);
    // Stores the unit code without converting the size.
    void SetUnits(int32_t unit);
    bool ConvertToInches();
    bool ConvertToCentimeters();
    bool ConvertToPixels();
    CSVector2D GetSizeInInches() const;
    CSVector2D GetSizeInCentimeters() const;

    // Fraction setters; each keeps 0 <= low <= high - 0.02, high <= 1 and returns the value kept.
    float SetLeft(float x);
    float SetRight(float x);
    float SetTop(float x);
    float SetBottom(float x);
    KTIntRect GetPixelRect() const;

    float GetLeft() const { return m_left; }
    float GetRight() const { return m_right; }
    float GetTop() const { return m_top; }
    float GetBottom() const { return m_bottom; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    int32_t GetDPIX() const { return m_dpiX; }
    int32_t GetDPIY() const { return m_dpiY; }
    int32_t GetPixelWidth() const { return m_pixelWidth; }
    int32_t GetPixelHeight() const { return m_pixelHeight; }
    int32_t GetUnits() const { return m_unit; }
    int32_t GetPixelLimitX() const { return m_pixelLimitX; }
    int32_t GetPixelLimitY() const { return m_pixelLimitY; }
    int32_t GetLimitXInUnit() const { return m_limitXInUnit; }
    int32_t GetLimitYInUnit() const { return m_limitYInUnit; }

    void Serialize(KTArchive& ar) override;

private:
    float m_left = 0.0f;
    float m_right = 1.0f;
    float m_top = 0.0f;
    float m_bottom = 1.0f;
    float m_width = 3.0f;
    float m_height = 3.0f;
    int32_t m_dpiX = 100;
    int32_t m_dpiY = 100;
    int32_t m_pixelWidth = 0;
    int32_t m_pixelHeight = 0;
    int32_t m_unit = unitInches;
    int32_t m_pixelLimitX = 3200;
    int32_t m_pixelLimitY = 3200;
    int32_t m_limitXInUnit = 0;
    int32_t m_limitYInUnit = 0;
};
