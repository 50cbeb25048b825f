/*
 * Holds an output size in a chosen unit and derives from it, with the resolution, a pixel size and
 * the pixel limits expressed in that unit. Changes to size, resolution or unit end in
 * UpdatePixelSize, which keeps the derived fields in step. The four edge fractions are independent
 * of the size and meet it only when the pixel rectangle is computed.
 */
#include "scene/CExtentObject.h"

#include <cmath>
#include <limits>

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTIntRect.h"

namespace {

constexpr float kCmPerInch = 2.54f;
// Least distance between opposite edges, as a fraction of the axis: 2 percent of the width or
// height.
constexpr float kGap = 0.02f;

// Truncation toward zero that stays defined for values an int cannot hold (a stored size may be huge
// or not a number): NaN gives 0, values beyond the range the nearest limit.
int32_t TruncToInt(double value) {
    if (std::isnan(value))
        return 0;
    // Converting an out-of-range double to int is undefined, so the limits are tested first; both
    // are exactly representable as doubles.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Adds 1 to the truncated value only when its fraction exceeds one half; a value already saturated
// stays at the limit.
int32_t RoundFraction(float product) {
    int32_t whole = TruncToInt(product);
    // Adding 1 at the limit would overflow.
    if (whole == std::numeric_limits<int32_t>::max())
        return whole;
    // Exactly one half stays down: 150.5 gives 150, 150.75 gives 151.
    return (product - float(whole) > 0.5f) ? whole + 1 : whole;
}

} // namespace

KT_IMPLEMENT_SERIAL(CExtentObject, KTObject, KT_VERSIONABLE_SCHEMA | 1)

CExtentObject::CExtentObject() {
    // The pixel size and unit limits start at zero; the defaults of 3 x 3 inches at 100 DPI turn
    // them into 300 x 300 pixels and limits of 32 x 32 inches.
    UpdatePixelSize();
}

// The derived fields are copied along with their inputs, so no recalculation is needed. A new
// field must be added to this list, while the defaulted copy constructor picks it up by itself.
CExtentObject& CExtentObject::operator=(const CExtentObject& other) {
    if (this != &other) {
        KTObject::operator=(other);
        m_left = other.m_left;
        m_right = other.m_right;
        m_top = other.m_top;
        m_bottom = other.m_bottom;
        m_width = other.m_width;
        m_height = other.m_height;
        m_dpiX = other.m_dpiX;
        m_dpiY = other.m_dpiY;
        m_pixelWidth = other.m_pixelWidth;
        m_pixelHeight = other.m_pixelHeight;
        m_unit = other.m_unit;
        m_pixelLimitX = other.m_pixelLimitX;
        m_pixelLimitY = other.m_pixelLimitY;
        m_limitXInUnit = other.m_limitXInUnit;
        m_limitYInUnit = other.m_limitYInUnit;
    }
    return *this;
}

// Products and quotients are truncated, not rounded. A zero DPI makes the limit division infinite,
// which TruncToInt turns into the largest int.
bool CExtentObject::UpdatePixelSize() {
    float dpiX = float(m_dpiX);
    float dpiY = float(m_dpiY);
    switch (m_unit) {
    case unitInches:
        m_pixelWidth = TruncToInt(m_width * dpiX);
        m_pixelHeight = TruncToInt(m_height * dpiY);
        m_limitXInUnit = TruncToInt(float(m_pixelLimitX) / dpiX);
        m_limitYInUnit = TruncToInt(float(m_pixelLimitY) / dpiY);
        break;
    case unitCentimeters: {
        // Goes through inches because the resolution is per inch: 10 cm at 100 DPI is 3.937 inches
        // and gives 393 pixels, and the limit of 3200 pixels becomes 81 cm.
        float fx = m_width / kCmPerInch;
        float fy = m_height / kCmPerInch;
        m_pixelWidth = TruncToInt(fx * dpiX);
        m_pixelHeight = TruncToInt(fy * dpiY);
        m_limitXInUnit = TruncToInt(float(m_pixelLimitX) * kCmPerInch / dpiX);
        m_limitYInUnit = TruncToInt(float(m_pixelLimitY) * kCmPerInch / dpiY);
        break;
    }
    // Pixels, and also any unit code outside the enum: the size already counts pixels, so the
    // resolution plays no part.
    default:
        m_pixelWidth = TruncToInt(m_width);
        m_pixelHeight = TruncToInt(m_height);
        m_limitXInUnit = m_pixelLimitX;
        m_limitYInUnit = m_pixelLimitY;
        break;
    }
    return true;
}

void CExtentObject::SetSize(const CSVector2D& size) {
    m_width = size.x;
    m_height = size.y;
    UpdatePixelSize();
}

void CExtentObject::SetDPI(int32_t x, int32_t y) {
    m_dpiX = x;
    m_dpiY = y;
    UpdatePixelSize();
}

// The same number takes on a new meaning: 3 inches at 100 DPI is 300 pixels, but after switching
// to centimetres it is 3 cm and 118 pixels.
void CExtentObject::SetUnits(int32_t unit) {
    m_unit = unit;
    UpdatePixelSize();
}

bool CExtentObject::ConvertToCentimeters() {
    if (m_unit == unitCentimeters)
        return true;
    if (m_unit == unitInches) {
        m_width = m_width * kCmPerInch;
        m_height = m_height * kCmPerInch;
    } else {
        // Only a size in pixels needs the resolution. With a zero DPI the conversion fails before
        // anything is changed; 300 pixels at 100 DPI become 7.62 cm.
        if (m_dpiX == 0 || m_dpiY == 0)
            return false;
        m_width = (kCmPerInch / float(m_dpiX)) * m_width;
        m_height = (kCmPerInch / float(m_dpiY)) * m_height;
    }
    m_unit = unitCentimeters;
    UpdatePixelSize();
    return true;
}

bool CExtentObject::ConvertToInches() {
    if (m_unit == unitInches)
        return true;
    if (m_unit == unitCentimeters) {
        m_width = m_width / kCmPerInch;
        m_height = m_height / kCmPerInch;
    } else {
        if (m_dpiX == 0 || m_dpiY == 0)
            return false;
        m_width = m_width / float(m_dpiX);
        m_height = m_height / float(m_dpiY);
    }
    m_unit = unitInches;
    UpdatePixelSize();
    return true;
}

bool CExtentObject::ConvertToPixels() {
    // Tested before the unit, so with a zero DPI even a size already in pixels reports failure,
    // unlike the other two conversions.
    if (m_dpiX == 0 || m_dpiY == 0)
        return false;
    if (m_unit == unitInches) {
        m_width = m_width * float(m_dpiX);
        m_height = m_height * float(m_dpiY);
    } else if (m_unit == unitCentimeters) {
        m_width = m_width * (float(m_dpiX) / kCmPerInch);
        m_height = m_height * (float(m_dpiY) / kCmPerInch);
    } else {
        return true;
    }
    m_unit = unitPixels;
    // The converted width and height keep their fractions; only the derived pixel size is
    // truncated.
    UpdatePixelSize();
    return true;
}

CSVector2D CExtentObject::GetSizeInInches() const {
    switch (m_unit) {
    case unitInches:
        return CSVector2D(m_width, m_height);
    case unitCentimeters:
        return CSVector2D(m_width / kCmPerInch, m_height / kCmPerInch);
    default:
        // A pixel size has no physical size without a resolution, so the answer is 0 x 0.
        if (m_dpiX == 0 || m_dpiY == 0)
            return CSVector2D(0.0f, 0.0f);
        return CSVector2D(m_width / float(m_dpiX), m_height / float(m_dpiY));
    }
}

CSVector2D CExtentObject::GetSizeInCentimeters() const {
    switch (m_unit) {
    case unitInches:
        return CSVector2D(m_width * kCmPerInch, m_height * kCmPerInch);
    case unitCentimeters:
        return CSVector2D(m_width, m_height);
    default:
        if (m_dpiX == 0 || m_dpiY == 0)
            return CSVector2D(0.0f, 0.0f);
        return CSVector2D(kCmPerInch / float(m_dpiX) * m_width, kCmPerInch / float(m_dpiY) * m_height);
    }
}

// The four fraction setters share one rule; low and high are the pair's two edges.
static float SetLowEdge(float& low, float& high, float x) {
    // The low edge yields to the high one first: with high at 0.5, a request for 0.9 gives 0.48.
    // High moves only when the clamp to zero leaves too little room: with high at 0.01, low
    // becomes 0 and high 0.02.
    low = x;
    if (low > high - kGap)
        low = high - kGap;
    if (low < 0.0f)
        low = 0.0f;
    if (high < low + kGap)
        high = low + kGap;
    return low;
}

// Mirror image of SetLowEdge: with low at 0.4, a request for 0.1 gives 0.42. With low at 0.99,
// high is capped at 1 and low is pushed back to 0.98.
static float SetHighEdge(float& low, float& high, float x) {
    high = x;
    if (high < low + kGap)
        high = low + kGap;
    if (high > 1.0f)
        high = 1.0f;
    if (low > high - kGap)
        low = high - kGap;
    return high;
}

float CExtentObject::SetLeft(float x) {
    return SetLowEdge(m_left, m_right, x);
}
float CExtentObject::SetRight(float x) {
    return SetHighEdge(m_left, m_right, x);
}
float CExtentObject::SetTop(float x) {
    return SetLowEdge(m_top, m_bottom, x);
}
float CExtentObject::SetBottom(float x) {
    return SetHighEdge(m_top, m_bottom, x);
}

KTIntRect CExtentObject::GetPixelRect() const {
    float w = float(m_pixelWidth);
    float h = float(m_pixelHeight);
    // Each edge is rounded on its own from the full pixel size, so equal fractions land on the
    // same pixel.
    return KTIntRect(RoundFraction(m_left * w), RoundFraction(m_top * h), RoundFraction(m_right * w),
                     RoundFraction(m_bottom * h));
}

void CExtentObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The limits are not stored. The order must match the read below.
        ar << uint32_t(1) << m_left << m_right << m_top << m_bottom << m_width << m_height << m_dpiX << m_dpiY
           << m_pixelWidth << m_pixelHeight << m_unit;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar >> m_left >> m_right >> m_top >> m_bottom >> m_width >> m_height >> m_dpiX >> m_dpiY >> m_pixelWidth >>
        m_pixelHeight >> m_unit;
    // The setters work on the fields as read, in this order.
    SetLeft(m_left);
    // Works against the left edge just corrected: a stored left of 0.6 and right of 0.3 become
    // 0.28 and 0.3.
    SetRight(m_right);
    SetTop(m_top);
    SetBottom(m_bottom);
    // Replaces the pixel size just read with one computed from the size, DPI and unit, and fills
    // in the limits, which the record lacks.
    UpdatePixelSize();
}
