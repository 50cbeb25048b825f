/*
 * Implements three colour classes on top of the positioned blend value. CRGBColor holds the float
 * channels and the packed byte conversions, CColor adds an extra value and a transparency, and
 * CRGBAColor adds an alpha. Full intensity is 1, but arithmetic and setters store results
 * unclamped, so callers use Clamp when they need the range 0 to 1. Transparency and alpha are
 * complements, and conversions between them compute 1 minus the other.
 */
#include "movie/CColor.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_SERIAL(CRGBColor, CBlendObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CColor, CRGBColor, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CRGBAColor, CRGBColor, KT_VERSIONABLE_SCHEMA | 1)

namespace {

// Truncation toward zero that stays defined for values outside the int range and for NaN.
int32_t TruncateToInt(float value) {
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // As a float this limit rounds up to 2147483648, the first value too large for an int32_t, so
    // the comparison must include equality.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

void ClampChannel(float& value) {
    // NaN fails both tests and passes through unchanged.
    if (value > 1.0f)
        value = 1.0f;
    else if (value < 0.0f)
        value = 0.0f;
}

uint32_t ColorRefByte(float channel) {
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5, then 128. The mask wraps instead
    // of clamping, so 1.2 gives 306 and then 50; clamp first if channels may be out of range.
    return uint32_t(TruncateToInt(channel * 255.0f + 0.5f)) & 0xFF;
}

void ReadVersion1(KTArchive& ar) {
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
}

} // namespace

// CRGBColor

void CRGBColor::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CBlendObject::Serialize(ar);
        ar << m_red << m_green << m_blue;
    } else {
        ReadVersion1(ar);
        CBlendObject::Serialize(ar);
        ar >> m_red >> m_green >> m_blue;
    }
}

CBlendObject* CRGBColor::Clone() const {
    return new CRGBColor(*this);
}

void CRGBColor::Clamp() {
    ClampChannel(m_red);
    ClampChannel(m_green);
    ClampChannel(m_blue);
}

uint32_t CRGBColor::GetCOLORREF() const {
    // Red takes the lowest byte: red 1, green 0.5 and blue 0 pack to 0x80FF.
    return ColorRefByte(m_red) | ColorRefByte(m_green) << 8 | ColorRefByte(m_blue) << 16;
}

void CRGBColor::SetCOLORREF(uint32_t value) {
    // Bits above the low 24 are ignored. Bytes survive a round trip, since GetCOLORREF rounds to
    // the nearest value.
    m_red = float(value & 0xFF) / 255.0f;
    m_green = float((value >> 8) & 0xFF) / 255.0f;
    m_blue = float((value >> 16) & 0xFF) / 255.0f;
}

float CRGBColor::GetMaxComponent() const {
    return std::max(m_red, std::max(m_green, m_blue));
}

CRGBColor CRGBColor::operator+(float scalar) const {
    // A negative scalar darkens, and channels may leave the range 0 to 1.
    return CRGBColor(m_red + scalar, m_green + scalar, m_blue + scalar);
}

CRGBColor CRGBColor::operator*(float scalar) const {
    return CRGBColor(m_red * scalar, m_green * scalar, m_blue * scalar);
}

CRGBColor CRGBColor::operator*(const CRGBColor& other) const {
    return CRGBColor(m_red * other.m_red, m_green * other.m_green, m_blue * other.m_blue);
}

CRGBColor CRGBColor::SubtractFromScalar(float scalar, const CRGBColor& colour) {
    // Covers the order that a member operator cannot, with the scalar on the left; a scalar of 1
    // inverts the colour.
    return CRGBColor(scalar - colour.m_red, scalar - colour.m_green, scalar - colour.m_blue);
}

// CColor

void CColor::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The record nests from the outside in: three version numbers, the position, red, green
        // and blue, then the two values of this class. Reading must follow the same order.
        ar.WriteDWord(1);
        CRGBColor::Serialize(ar);
        ar << m_extra << m_transparency;
    } else {
        ReadVersion1(ar);
        CRGBColor::Serialize(ar);
        ar >> m_extra >> m_transparency;
    }
}

CBlendObject* CColor::Clone() const {
    return new CColor(*this);
}

bool CColor::ColorAt(void*, const CVector&, CColor& out) {
    // A plain colour is the same everywhere, so the context and the point are ignored.
    out = *this;
    return true;
}

// The limit is the double 0.001, which the float 0.001f lies just above.
bool CColor::IsPlain() const {
    return std::fabs(double(m_extra)) <= 0.001 && std::fabs(double(m_transparency)) <= 0.001;
}

void CColor::Set(float red, float green, float blue, float extra, float transparency) {
    m_red = red;
    m_green = green;
    m_blue = blue;
    m_extra = extra;
    m_transparency = transparency;
}

void CColor::SetRGB(float red, float green, float blue) {
    Set(red, green, blue, 0.0f, 0.0f);
}

void CColor::SetRGBAlpha(float red, float green, float blue, float alpha) {
    // An alpha of 0.25 is stored as a transparency of 0.75.
    Set(red, green, blue, 0.0f, 1.0f - alpha);
}

void CColor::SetBytes(int red, int green, int blue, int alpha) {
    // Only the low byte of each argument counts, so 256 acts as 0. An alpha of 255 gives
    // transparency 0.
    Set(float(red & 0xFF) / 255.0f, float(green & 0xFF) / 255.0f, float(blue & 0xFF) / 255.0f, 0.0f,
        1.0f - float(alpha & 0xFF) / 255.0f);
}

void CColor::GetRGBA(float* out) const {
    // The caller supplies room for four floats; m_extra is not passed on.
    out[0] = m_red;
    out[1] = m_green;
    out[2] = m_blue;
    out[3] = 1.0f - m_transparency;
}

void CColor::Clamp() {
    CRGBColor::Clamp();
    ClampChannel(m_extra);
    ClampChannel(m_transparency);
}

CColor CColor::Squared() const {
    return CColor(m_red * m_red, m_green * m_green, m_blue * m_blue, m_extra * m_extra,
                  m_transparency * m_transparency);
}

bool CColor::operator!=(const CColor& other) const {
    // The comparison is exact and leaves out m_position, so equal colours at different places in a
    // list do not differ.
    return m_red != other.m_red || m_green != other.m_green || m_blue != other.m_blue ||
           m_extra != other.m_extra || m_transparency != other.m_transparency;
}

// CRGBAColor

void CRGBAColor::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CRGBColor::Serialize(ar);
        // Alpha is archived as it stands, not as a transparency, so this record's tail differs
        // from that of CColor.
        ar << m_alpha;
    } else {
        ReadVersion1(ar);
        CRGBColor::Serialize(ar);
        ar >> m_alpha;
    }
}

CBlendObject* CRGBAColor::Clone() const {
    return new CRGBAColor(*this);
}

bool CRGBAColor::IsPlain() const {
    return std::fabs(double(m_alpha)) <= 1e-10;
}

bool CRGBAColor::ColorAtRGBA(void*, const CVector&, CRGBAColor& out) {
    out = *this;
    return true;
}

void CRGBAColor::Set(float red, float green, float blue, float alpha) {
    m_red = red;
    m_green = green;
    m_blue = blue;
    m_alpha = alpha;
}

void CRGBAColor::SetRGB(float red, float green, float blue) {
    // Opaque is alpha 1 here, where CColor uses transparency 0.
    Set(red, green, blue, 1.0f);
}

void CRGBAColor::SetBytes(int red, int green, int blue, int alpha) {
    Set(float(red & 0xFF) / 255.0f, float(green & 0xFF) / 255.0f, float(blue & 0xFF) / 255.0f,
        float(alpha & 0xFF) / 255.0f);
}

void CRGBAColor::SetCOLORREF(uint32_t value) {
    CRGBColor::SetCOLORREF(value);
    // The packed value's top byte is not read as alpha; the colour becomes opaque.
    m_alpha = 1.0f;
}

void CRGBAColor::SetFromColor(const CColor& colour) {
    // The position comes along, so the result can take the source's place in a list. m_extra has
    // no counterpart here and is dropped.
    m_position = colour.m_position;
    m_red = colour.m_red;
    m_green = colour.m_green;
    m_blue = colour.m_blue;
    m_alpha = 1.0f - colour.m_transparency;
}

void CRGBAColor::Clamp() {
    CRGBColor::Clamp();
    ClampChannel(m_alpha);
}

CRGBAColor CRGBAColor::operator-(const CRGBAColor& other) const {
    // Differences may be negative, and alpha is subtracted too: two opaque colours give alpha 0.
    return CRGBAColor(m_red - other.m_red, m_green - other.m_green, m_blue - other.m_blue,
                      m_alpha - other.m_alpha);
}
