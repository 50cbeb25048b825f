/*
 * Gives the writers fills, lines, gradient stops and bitmap pictures as seen through one current
 * colour transform. SetColorTransform chooses it, and later calls use it until it is replaced or
 * Clear is called. Solid fills and lines are copied once per style and transform and kept in maps,
 * so references to the copies stay good until Clear. For a bitmap fill, CoveringRect finds the
 * texels a region needs, Limited cuts that rectangle down, and Picture or PicturePng renders the
 * one it is given.
 */
#include "export/KTExportStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool ChangesNothing(const KTColorTransform& t) {
    return t.m_alphaMultiply == 256 && t.m_redMultiply == 256 && t.m_greenMultiply == 256 &&
           t.m_blueMultiply == 256 && t.m_alphaAdd == 0 && t.m_redAdd == 0 && t.m_greenAdd == 0 &&
           t.m_blueAdd == 0;
}

// floor(v mod m) for m > 0.
int Wrap(int64_t v, int m) {
    // The remainder takes the sign of v, so a negative one is moved up by m: Wrap(-1, 4) gives -1,
    // then 3.
    const int64_t r = v % m;
    return int(r < 0 ? r + m : r);
}

} // namespace

void KTExportStyles::SetColorTransform(const KTColorTransform* cx) {
    // m_transform keeps its old value when there is no transform, so it may be read only while
    // m_hasTransform is set.
    m_hasTransform = cx && !ChangesNothing(*cx);
    if (m_hasTransform)
        m_transform = *cx;
}

// The address stands for the style, so a source style must stay alive and unchanged while its copy
// is cached. The eight values let one style have a separate copy for each transform.
KTExportStyles::Key KTExportStyles::KeyOf(const void* style) const {
    const KTColorTransform& t = m_transform;
    return {style,
            {t.m_alphaMultiply, t.m_alphaAdd, t.m_redMultiply, t.m_redAdd, t.m_greenMultiply, t.m_greenAdd,
             t.m_blueMultiply, t.m_blueAdd}};
}

KTColorRGBA KTExportStyles::Color(const KTColorRGBA& color) const {
    if (!m_hasTransform)
        return color;
    uint32_t word = color.GetWord();
    m_transform.ApplyToBytes(&word, &word, 1);
    return KTColorRGBA(word);
}

const KTFillStyle& KTExportStyles::Fill(const KTFillStyle& style) {
    if (!m_hasTransform || !style.IsSolid())
        return style;
    std::unique_ptr<KTFillStyle>& slot = m_fills[KeyOf(&style)];
    if (!slot) {
        // The IsSolid test above is what permits casting the clone to the colour fill.
        auto c = std::unique_ptr<KTFillStyleColor>(static_cast<KTFillStyleColor*>(style.Clone()));
        c->m_color = Color(c->m_color);
        c->UpdateTransparency();
        slot = std::move(c);
    }
    return *slot;
}

std::vector<KTGradientStop> KTExportStyles::Stops(const KTFillStyleGradient& g) const {
    std::vector<KTGradientStop> stops;
    const int n = std::min<int>(g.m_count, KTFillStyleGradient::kMaxPoints);
    stops.reserve(size_t(n) * 5);
    if (!m_hasTransform) {
        for (int k = 0; k < n; ++k)
            stops.push_back({g.m_ratios[k] / 255.0, g.m_colors[k]});
        return stops;
    }
    const KTColorTransform& t = m_transform;
    const int32_t multiply[4] = {t.m_redMultiply, t.m_greenMultiply, t.m_blueMultiply, t.m_alphaMultiply};
    const int32_t add[4] = {t.m_redAdd, t.m_greenAdd, t.m_blueAdd, t.m_alphaAdd};
    auto channels = [](const KTColorRGBA& c, double out[4]) {
        out[0] = c.red, out[1] = c.green, out[2] = c.blue, out[3] = c.alpha;
    };
    // The transformed colour between two stops, at u from the first.
    auto between = [&](const KTColorRGBA& a, const KTColorRGBA& b, double u) {
        double ca[4], cb[4], v[4];
        channels(a, ca), channels(b, cb);
        for (int i = 0; i < 4; ++i)
            v[i] = std::clamp(std::round(add[i] + (ca[i] + (cb[i] - ca[i]) * u) * multiply[i] / 256.0), 0.0,
                              255.0);
        return KTColorRGBA(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
    };
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            // Where a channel meets a limit inside the span, the transformed colour bends: a stop there.
            const KTColorRGBA& a = g.m_colors[k - 1];
            const KTColorRGBA& b = g.m_colors[k];
            double ca[4], cb[4];
            channels(a, ca), channels(b, cb);
            std::vector<double> bends;
            for (int i = 0; i < 4; ++i) {
                // The unclamped ends w0 and w1 lie on opposite sides of a limit when the product
                // below is negative. With add 100 and multiply 256, red 55 to 255 gives 155 to
                // 355, which meets 255 at u = 100 / 200 = 0.5. An end exactly on a limit adds no
                // stop, and equal ends never reach the division.
                const double w0 = add[i] + ca[i] * multiply[i] / 256.0,
                             w1 = add[i] + cb[i] * multiply[i] / 256.0;
                for (double limit : {0.0, 255.0})
                    if ((w0 - limit) * (w1 - limit) < 0)
                        bends.push_back((limit - w0) / (w1 - w0));
            }
            // Channels were tested one after another, so their crossings must be sorted to follow
            // the span.
            std::sort(bends.begin(), bends.end());
            const double r0 = g.m_ratios[k - 1], r1 = g.m_ratios[k];
            for (double u : bends)
                stops.push_back({(r0 + (r1 - r0) * u) / 255.0, between(a, b, u)});
        }
        stops.push_back({g.m_ratios[k] / 255.0, Color(g.m_colors[k])});
    }
    return stops;
}

const KTLineStyle& KTExportStyles::Line(const KTLineStyle& style) {
    if (!m_hasTransform)
        return style;
    std::unique_ptr<KTLineStyle>& slot = m_lines[KeyOf(&style)];
    if (!slot) {
        slot = std::make_unique<KTLineStyle>(style);
        slot->m_color = Color(slot->m_color);
        slot->UpdateTransparency();
    }
    return *slot;
}

void KTExportStyles::Clear() {
    m_fills.clear();
    m_lines.clear();
    m_hasTransform = false;
}

KTTexelRect KTExportStyles::BitmapRect(const KTFillStyleBitmap& fill) {
    // Picture reads three or four bytes per texel, so other pixel sizes count as no bitmap. The
    // empty rectangle has width 0, which Picture tests.
    const KTMemoryDIB* b = fill.m_bitmap;
    if (!b || !b->IsValid() || b->GetWidth() <= 0 || b->GetHeight() <= 0 ||
        (b->GetBitsPerPixel() != 32 && b->GetBitsPerPixel() != 24))
        return {};
    return {0, 0, b->GetWidth(), b->GetHeight()};
}

bool KTExportStyles::CoveringRect(const KTFillStyleBitmap& fill, const float* x, const float* y, int count,
                                  double unit, KTTexelRect& rect) {
    const KTFixedMatrix& m = fill.m_matrix;
    const double a = m.m_a / 65536.0, b = m.m_b / 65536.0, c = m.m_c / 65536.0, d = m.m_d / 65536.0;
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det) || count <= 0)
        return false;
    double minU = 1e300, minV = 1e300, maxU = -1e300, maxV = -1e300;
    for (int i = 0; i < count; ++i) {
        const double px = x[i] * unit - m.m_tx, py = y[i] * unit - m.m_ty;
        // Solves px = a * u + c * v and py = b * u + d * v for the texel. With a = d = 20, b = c =
        // 0, no translation and unit 20, points 0 and 10 become 0 and 200 twips, then texels 0 and
        // 10, so the rectangle runs from -1 to 11.
        const double u = (d * px - c * py) / det, v = (-b * px + a * py) / det;
        minU = std::min(minU, u), maxU = std::max(maxU, u);
        minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
    // Converting a double outside the range of int is undefined, so values are clamped first; at
    // 1e9 even the rectangle's width still fits an int.
    const double limit = 1e9;
    auto whole = [&](double v) { return int(std::clamp(v, -limit, limit)); };
    rect = {whole(std::floor(minU)) - 1, whole(std::floor(minV)) - 1, whole(std::ceil(maxU)) + 1,
            whole(std::ceil(maxV)) + 1};
    return true;
}

KTTexelRect KTExportStyles::Limited(const KTFillStyleBitmap& fill, const KTTexelRect& rect) {
    auto fits = [](const KTTexelRect& r) {
        return r.Width() > 0 && r.Height() > 0 && r.Width() <= kMaxPictureSide &&
               r.Height() <= kMaxPictureSide && int64_t(r.Width()) * r.Height() <= kMaxPicturePixels;
    };
    if (fits(rect))
        return rect;
    const KTTexelRect b = BitmapRect(fill);
    // For a bitmap 100 texels wide, a span of -5000 to 20000 becomes -100 to 200. If the result is
    // still too large, or empty, the bitmap's own rectangle is the answer.
    const KTTexelRect around{std::max(rect.x0, b.x0 - b.Width()), std::max(rect.y0, b.y0 - b.Height()),
                             std::min(rect.x1, b.x1 + b.Width()), std::min(rect.y1, b.y1 + b.Height())};
    if (fits(around))
        return around;
    return b;
}

bool KTExportStyles::Picture(const KTFillStyleBitmap& fill, const KTTexelRect& rect,
                             KTMemoryDIB& picture) const {
    const KTTexelRect b = BitmapRect(fill);
    // Create is tested last, so refused input leaves picture untouched.
    if (b.Width() <= 0 || rect.Width() <= 0 || rect.Height() <= 0 || rect.Width() > kMaxPictureSide ||
        rect.Height() > kMaxPictureSide || !picture.Create(rect.Width(), rect.Height(), 32))
        return false;
    const KTMemoryDIB& source = *fill.m_bitmap;
    const int bytes = source.GetBitsPerPixel() / 8;
    const bool clipped = IsClipped(fill);
    bool translucent = false;
    for (int row = 0; row < rect.Height(); ++row) {
        const int v = rect.y0 + row;
        const int sy = clipped ? std::clamp(v, 0, b.y1 - 1) : Wrap(v, b.y1);
        const uint8_t* in = source.GetRowAddress(sy);
        uint8_t* out = picture.GetRowAddress(row);
        for (int col = 0; col < rect.Width(); ++col) {
            const int u = rect.x0 + col;
            const int sx = clipped ? std::clamp(u, 0, b.x1 - 1) : Wrap(u, b.x1);
            const uint8_t* p = in + size_t(sx) * size_t(bytes);
            // Alpha goes in the top byte and blue in the lowest; 24-bit texels carry no alpha and
            // get 255.
            uint32_t pixel =
                uint32_t(bytes == 4 ? p[3] : 255) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (m_hasTransform)
                pixel = m_transform.ApplyToPixel(pixel);
            // Tested after the transform, so an opaque bitmap that the transform fades is flagged
            // as having alpha too.
            translucent |= (pixel >> 24) < 255;
            std::memcpy(out + size_t(col) * 4, &pixel, 4);
        }
    }
    picture.SetFormatFlags(translucent ? KTMemoryDIB::kFormatAlpha : 0);
    return true;
}

std::string KTExportStyles::PicturePng(const KTFillStyleBitmap& fill, const KTTexelRect& rect) const {
    KTMemoryDIB picture;
    std::string bytes;
    if (Picture(fill, rect, picture))
        KTMemoryDIB::EncodeImage(picture, "PNG", false, 100, bytes);
    return bytes;
}

std::string KTBase64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Three bytes become four digits of six bits: "Man" is 0x4D616E and gives "TWFu". Adding 2 to
    // i avoids the unsigned wrap that size() - 2 would have on short input.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63],
            out += digits[v & 63];
    }
    // One or two bytes remain, and their missing bits count as zero: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += digits[v >> 18], out += digits[(v >> 12) & 63];
        out += two ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}
