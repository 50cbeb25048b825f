/*
 * Compares, copies, prints and looks up the fill and line styles of shapes, and turns a gradient's
 * colour points into its 256-entry ramp. UpdateTransparency and BuildRamp derive m_transparent and
 * m_ramp from the public fields; no setter or copy here runs them, so the caller must run them
 * again after a colour, point or bitmap changes. The arrays use style equality to share one index
 * between equal styles, and they hold bare pointers that DeleteAll frees.
 */
#include "movie/KTFillStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "movie/KTMemoryDIB.h"

// KTLineStyle has no entry here, so IsKindOf cannot tell a line from a solid fill; the line
// constructor uses dynamic_cast for that.
KT_IMPLEMENT_DYNAMIC(KTFillStyle, KTObject)
KT_IMPLEMENT_DYNAMIC(KTFillStyleColor, KTFillStyle)
KT_IMPLEMENT_DYNAMIC(KTFillStyleGradient, KTFillStyle)
KT_IMPLEMENT_DYNAMIC(KTFillStyleBitmap, KTFillStyle)

void KTColorRGBA::SetFromFloats(double r, double g, double b, double a) {
    // Negative channels are limited to 0 as well: keeping only the low 8 bits of a negative value would
    // turn a slightly negative channel into a bright one.
    auto byte = [](double v) { return uint8_t(int(std::clamp(v * 255 + 0.5, 0.0, 255.0))); };
    // Adding 0.5 before the truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, which the clamp brings back to 255.
    red = byte(r);
    green = byte(g);
    blue = byte(b);
    alpha = byte(a);
}

// ---- base and solid -----------------------------------------------------------------------------------

bool KTFillStyle::IsEqual(const KTFillStyle&) const {
    // The base compares nothing, so a derived style must override this or FindOrAdd will merge it
    // with whatever style it is compared to.
    return true;
}

bool KTFillStyleColor::UpdateTransparency() {
    return m_transparent = m_color.alpha != 255;
}

// A line style passes the kind test too, and its width is not compared here; KTLineStyle's
// operator== does that.
bool KTFillStyleColor::IsEqual(const KTFillStyle& other) const {
    return other.IsKindOf(KT_RUNTIME_CLASS(KTFillStyleColor)) &&
           static_cast<const KTFillStyleColor&>(other).m_color == m_color;
}

void KTFillStyleColor::Dump() const {
    std::printf("\n   Solid Fill Color ARGB %02x%02x%02x%02x", m_color.alpha, m_color.red, m_color.green,
                m_color.blue);
}

// A line passed as its solid base keeps its width; a plain solid fill leaves m_width at its
// default of 1.
KTLineStyle::KTLineStyle(const KTFillStyleColor& source) : KTFillStyleColor(source) {
    if (const auto* line = dynamic_cast<const KTLineStyle*>(&source))
        m_width = line->m_width;
}

void KTLineStyle::Dump() const {
    // Twips are printed as points, 20 to the point: a width of 30 shows as 1.50.
    std::printf("\n   Line Width = %.2f, Color ARGB %02x%02x%02x%02x", m_width / 20.0, m_color.alpha,
                m_color.red, m_color.green, m_color.blue);
}

// ---- gradient -----------------------------------------------------------------------------------------

KTFillStyleGradient::KTFillStyleGradient(const KTFillStyleGradient& other) : KTFillStyle(other) {
    *this = other;
}

// m_ramp is left out: a new copy starts with a zeroed ramp and an assigned style keeps its old
// one, so BuildRamp must run before the ramp is used.
KTFillStyleGradient& KTFillStyleGradient::operator=(const KTFillStyleGradient& other) {
    if (this == &other)
        return *this;
    KTFillStyle::operator=(other);
    m_type = other.m_type;
    m_spread = other.m_spread;
    m_interpolation = other.m_interpolation;
    m_count = std::min<uint8_t>(other.m_count, kMaxPoints);
    std::copy(other.m_ratios, other.m_ratios + kMaxPoints, m_ratios);
    std::copy(other.m_colors, other.m_colors + kMaxPoints, m_colors);
    m_matrix = other.m_matrix;
    m_startX = other.m_startX;
    m_startY = other.m_startY;
    m_endX = other.m_endX;
    m_endY = other.m_endY;
    return *this;
}

bool KTFillStyleGradient::UpdateTransparency() {
    m_transparent = false;
    // m_count is a public byte, so the loop is bounded by the array size as well. Slots past the
    // count are ignored.
    for (int i = 0; i < std::min<int>(m_count, kMaxPoints); ++i)
        if (m_colors[i].alpha != 255)
            m_transparent = true;
    return m_transparent;
}

bool KTFillStyleGradient::IsEqual(const KTFillStyle& other) const {
    if (!other.IsKindOf(KT_RUNTIME_CLASS(KTFillStyleGradient)))
        return false;
    const auto& g = static_cast<const KTFillStyleGradient&>(other);
    const KTFixedMatrix &a = m_matrix, &b = g.m_matrix;
    // The counts are compared before the points, so the loop below covers the same slots in both
    // styles. m_group and m_transparent take no part.
    if (g.m_type != m_type || g.m_spread != m_spread || g.m_interpolation != m_interpolation ||
        a.m_a != b.m_a || a.m_b != b.m_b || a.m_c != b.m_c || a.m_d != b.m_d || a.m_tx != b.m_tx ||
        a.m_ty != b.m_ty || g.m_count != m_count || g.m_startX != m_startX || g.m_startY != m_startY ||
        g.m_endX != m_endX || g.m_endY != m_endY)
        return false;
    for (int i = 0; i < std::min<int>(m_count, kMaxPoints); ++i)
        if (g.m_ratios[i] != m_ratios[i] || !(g.m_colors[i] == m_colors[i]))
            return false;
    return true;
}

void KTFillStyleGradient::Dump() const {
    std::printf("\n   Gradient Fill Style with %u color points", unsigned(m_count));
    for (int i = 0; i < std::min<int>(m_count, kMaxPoints); ++i)
        std::printf("\n   Color at:%3u ARGB:%02x%02x%02x%02x ", unsigned(m_ratios[i]), m_colors[i].alpha,
                    m_colors[i].red, m_colors[i].green, m_colors[i].blue);
}

// Points are stored in call order without sorting, and BuildRamp expects ratios that do not
// decrease. The ramp is not updated here.
void KTFillStyleGradient::AddPoint(uint8_t ratio, KTColorRGBA color) {
    if (m_count >= kMaxPoints)
        return;
    m_ratios[m_count] = ratio;
    m_colors[m_count] = color;
    ++m_count;
}

namespace {

// The sRGB decoding curve, from a byte to linear light in 0..1; SRGBFromLinear is its inverse,
// rounded back to a byte.
double LinearFromSRGB(uint32_t byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint32_t SRGBFromLinear(double c) {
    const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return uint32_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// The k entries from one colour word to the next, red, green and blue mixed in linear light, alpha as
// it stands; the last entry is the second colour.
void LinearLightSegment(uint32_t from, uint32_t to, uint32_t* out, int k) {
    double a[4], b[4];
    for (int c = 0; c < 4; ++c) {
        const uint32_t x = (from >> (8 * c)) & 0xFF, y = (to >> (8 * c)) & 0xFF;
        // The lowest byte is alpha and stays on the 0..255 scale, while the colour bytes become
        // 0..1; the packing loop has to make the same distinction.
        a[c] = c == 0 ? x : LinearFromSRGB(x);
        b[c] = c == 0 ? y : LinearFromSRGB(y);
    }
    for (int j = 0; j < k; ++j) {
        // Two points with the same ratio give k = 1, where k - 1 would divide by zero; the single
        // entry then takes the first colour.
        const double t = k > 1 ? double(j) / (k - 1) : 0;
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) {
            // Halfway from 0 to 255 the linear value is 0.5, which encodes to 188, where a plain
            // byte mix would give about 128.
            const double v = a[c] + (b[c] - a[c]) * t;
            word |= (c == 0 ? uint32_t(std::clamp(std::lround(v), 0L, 255L)) : SRGBFromLinear(v)) << (8 * c);
        }
        out[j] = word;
    }
}

} // namespace

// Ratios index the ramp directly. Entries before the first ratio take the first colour, entries
// from the last ratio on take the last colour, and each segment fills what lies between. Without
// points the ramp stays as it was.
void KTFillStyleGradient::BuildRamp() {
    const int n = std::min<int>(m_count, kMaxPoints);
    if (n == 0)
        return;
    if (n == 1) {
        std::fill(m_ramp, m_ramp + 256, m_colors[0].GetWord());
        return;
    }
    std::fill(m_ramp, m_ramp + m_ratios[0], m_colors[0].GetWord());
    for (int i = 0; i + 1 < n; ++i) {
        int r0 = m_ratios[i], r1 = m_ratios[i + 1];
        if (r0 > r1)
            continue; // a decreasing segment keeps what its entries held
        // Both end entries are counted, so neighbouring segments share one entry, and the later
        // segment overwrites it with its own first colour.
        int k = r1 - r0 + 1;
        uint32_t from = m_colors[i].GetWord(), to = m_colors[i + 1].GetWord();
        if (m_interpolation == kInterpolateLinearRGB) {
            LinearLightSegment(from, to, m_ramp + r0, k);
            continue;
        }
        int32_t start[4], step[4];
        for (int c = 0; c < 4; ++c) {
            start[c] = int32_t((from >> (8 * c)) & 0xFF) << 16;
            // Steps are 16.16 and divide by k, so a segment stops just short of its second colour:
            // from 0 to 255 over 256 entries the step is 65280 and the last entry is 254. The next
            // segment's first entry or the final fill then puts the exact colour there.
            step[c] = ((int32_t((to >> (8 * c)) & 0xFF) << 16) - start[c]) / k;
        }
        for (int j = 0; j < k; ++j) {
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c)
                word |= uint32_t(((start[c] + j * step[c]) >> 16) & 0xFF) << (8 * c);
            m_ramp[r0 + j] = word;
        }
    }
    // This must follow the segments, because it also replaces the last segment's final entry with
    // the exact last colour.
    std::fill(m_ramp + m_ratios[n - 1], m_ramp + 256, m_colors[n - 1].GetWord());
}

// ---- bitmap -------------------------------------------------------------------------------------------

bool KTFillStyleBitmap::UpdateTransparency() {
    // A null or invalid bitmap counts as opaque.
    return m_transparent = m_bitmap && m_bitmap->IsValid() && m_bitmap->HasAlpha();
}

// ---- arrays -------------------------------------------------------------------------------------------

KTFillStyle* KTFillStyleArray::GetStyle(int index) const {
    // An element that is not a fill style also answers null, so callers must test the result even
    // for a valid index.
    return index >= 0 && index < GetSize() ? dynamic_cast<KTFillStyle*>(GetAt(index)) : nullptr;
}

// Copies of the array share the same pointers, so one of them alone may call this, and each
// pointer may be stored only once.
void KTFillStyleArray::DeleteAll() {
    for (int i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    SetSize(0);
}

// When an equal style is found, the argument is not stored and stays the caller's to free;
// comparing GetAt of the result with style tells the two cases apart. Bitmap styles never compare
// equal, so each is appended.
int KTFillStyleArray::FindOrAdd(KTFillStyle* style) {
    for (int i = 0; i < GetSize(); ++i) {
        KTFillStyle* stored = GetStyle(i);
        if (stored && stored->IsEqual(*style))
            return i;
    }
    return Add(style);
}

KTLineStyle* KTLineStyleArray::GetStyle(int index) const {
    // The cast is unchecked, unlike the fill array's, so the array must hold nothing but
    // KTLineStyle objects.
    return index >= 0 && index < GetSize() ? static_cast<KTLineStyle*>(GetAt(index)) : nullptr;
}

void KTLineStyleArray::DeleteAll() {
    for (int i = 0; i < GetSize(); ++i)
        delete static_cast<KTLineStyle*>(GetAt(i));
    SetSize(0);
}

int KTLineStyleArray::FindOrAddEqual(KTLineStyle* style) {
    for (int i = 0; i < GetSize(); ++i) {
        KTLineStyle* stored = GetStyle(i);
        if (stored && *stored == *style)
            return i;
    }
    return Add(style);
}

// Identity, not equality, is compared, so two equal lines held as separate objects keep separate
// indices.
int KTLineStyleArray::FindOrAddPointer(KTLineStyle* style) {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i) == style)
            return i;
    return Add(style);
}
