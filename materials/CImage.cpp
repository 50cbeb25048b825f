/*
 * Turns a surface point into a position in a bitmap and reads a colour or a bumped normal there,
 * in double or single precision through one template. A lookup starts from coordinates the ray
 * carries or, failing those, from a projection of the point; the position, in pixels, is nudged,
 * flipped vertically and wrapped before the filter fetches pixels. Each fetch wraps again, so the
 * filter may ask for neighbours beyond an edge. The two ray readers are shared by all images.
 * Archives hold the mapping settings ahead of the pixels, and version 1 data still loads.
 */
#include "materials/CImage.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"

KT_IMPLEMENT_SERIAL(CImage, KTObject, KT_VERSIONABLE_SCHEMA | 2)

KTObject* CreateImage() {
    return new CImage;
}

namespace {

// The texture coordinates a hit gave the ray that reached the point.
bool DoubleRayCoordinates(const void* ray, double& s, double& t) {
    // The pointer is untyped, so the caller must pass a CRay here and a KTTraceRay to the float
    // reader; the precision of the lookup picks the reader.
    const auto* r = static_cast<const CRay*>(ray);
    if (!(r->flags & CRay::kTextureCoordinates))
        return false;
    s = r->vectorC.x;
    t = r->vectorC.y;
    return true;
}

bool FloatRayCoordinates(const void* ray, double& s, double& t) {
    const auto* r = static_cast<const KTTraceRay*>(ray);
    if (!(r->flags & KTTraceRay::kTextureCoordinate))
        return false;
    s = r->texture[0];
    t = r->texture[1];
    return true;
}

// Replaced for all images by SetRayCoordinateReaders and read by lookups without a lock. A null
// reader is allowed: Position then projects the point instead.
CImage::RayCoordinates s_doubleRays = DoubleRayCoordinates;
CImage::RayCoordinates s_floatRays = FloatRayCoordinates;

// Brings a coordinate into 0 up to side. With side 256, -1 becomes 255 when tiled and 0 when not;
// 300 becomes 44 or 255. An empty image or a NaN gives 0.
template <class R> R WrapSide(R x, R side, bool tile) {
    if (side == 0 || std::isnan(x))
        return 0;
    if (tile) {
        // fmod is exact, so values a side or less out of range come back as one addition or subtraction
        // of the side would bring them.
        R r = std::fmod(x, side);
        // An infinite coordinate has no remainder, so fmod yields NaN.
        if (std::isnan(r))
            return 0;
        if (r < 0)
            r += side;
        // Adding side to a tiny negative remainder can round up to side itself, which would be one
        // past the end.
        if (r >= side)
            r -= side;
        return r;
    }
    if (x < 0)
        return 0;
    if (x >= side)
        return side - 1;
    return x;
}

template <class R> R Length3(R x, R y, R z) {
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

// The lookups in one precision.
template <class V> struct ImageLookup {
    using R = decltype(V::x);
    static constexpr R kPi = R(3.14159265358979323846);
    static constexpr R kTwoPi = R(6.28318530717958647692);

    // Projects the point to pixel units without wrapping, so results may be negative, exceed the
    // image or be NaN; Position and UV wrap them afterwards.
    static void Map(const CImage& image, const V& p, R uv[2]) {
        const R w = R(image.bitmap.GetWidth());
        const R h = R(image.bitmap.GetHeight());
        const R x = p.x, y = p.y, z = p.z;
        switch (image.mapping) {
        case CImage::mappingSpherical: {
            const R r = Length3(x, y, z);
            // The tests on r avoid dividing by zero at the origin, where phi becomes 0 and the
            // point lands halfway up the image.
            const R phi = r == 0 ? std::asin(y) : std::asin(y / r);
            const R nx = r == 0 ? x : x / r;
            const R nz = r == 0 ? z : z / r;
            const R q = std::sqrt(nx * nx + nz * nz);
            R lambda = 0;
            if (q != 0) {
                if (nz != 0) {
                    // acos covers only half a turn, so the sign of nz selects the other half. The
                    // point (0, 0, 1) gives 3π/2 and m = 0.75, while (0, 0, -1) gives m = 0.25.
                    lambda = std::acos(nx / q);
                    if (nz > 0)
                        lambda = kTwoPi - lambda;
                } else {
                    lambda = nx > 0 ? R(0) : kPi;
                }
            }
            const R m = lambda / kTwoPi;
            const R g = phi / kPi + R(0.5);
            // With tiling on both axes the position grows with the distance from the centre, so
            // the image repeats more often on larger spheres; otherwise one image covers the
            // sphere at any radius.
            if (image.tileX && image.tileY) {
                uv[0] = m * w * r;
                uv[1] = r * h * g;
            } else {
                uv[0] = m * w;
                uv[1] = h * g;
            }
            return;
        }
        case CImage::mappingCylindrical: {
            const R r = Length3(x, y, z);
            R b = y;
            // Without vertical tiling, a height outside 0 to 1 is replaced by its share of the
            // distance from the origin, held to 0 to 1. Heights inside that range are used as they
            // are.
            if (!image.tileY && (y < 0 || y > 1)) {
                b = r == 0 ? y : y / r;
                b = b < 0 ? R(0) : (b > 1 ? R(1) : b);
            }
            uv[1] = std::fmod(h * b, h);
            const R l = std::sqrt(x * x + z * z);
            R m = 0;
            if (l != 0) {
                R a = std::atan2(z / l, x / l);
                if (a < 0)
                    a += kTwoPi;
                m = 1 - a / kTwoPi;
            }
            // Without horizontal tiling the column also scales with l, the distance from the y
            // axis.
            uv[0] = image.tileX ? m * w : l * m * w;
            return;
        }
        case CImage::mappingToroidal: {
            const R major = R(image.mappingSize.x);
            const R e = std::sqrt(z * z + x * x);
            R f = 0;
            if (e != 0) {
                if (z != 0) {
                    f = std::acos(x / e);
                    if (z < 0)
                        f = kTwoPi - f;
                } else {
                    f = x > 0 ? R(0) : kPi;
                }
            }
            // d is the signed distance from the ring of radius major, measured in the xz plane.
            // With y = 0, a point outside the ring gets l = π and the middle of the image, a point
            // inside it l = 0 and the start.
            const R d = e - major;
            // On the ring itself this is 0 / 0; the NaN becomes 0 when the position is wrapped.
            const R l = std::acos(-d / std::sqrt(y * y + d * d));
            uv[0] = w * f / kTwoPi;
            uv[1] = h * (y > 0 ? kTwoPi - l : l) / kTwoPi;
            return;
        }
        case CImage::mappingPlanarShifted:
            uv[0] = std::fmod((x + z) * w, w);
            uv[1] = std::fmod((y + z) * h, h);
            return;
        // Also catches any mapping value not listed above. fmod keeps the sign: y = -0.25 at
        // height 100 gives -25, which tiling later brings to the same row as y = 0.75.
        default:
            uv[0] = std::fmod(x * w, w);
            uv[1] = std::fmod(y * h, h);
            return;
        }
    }

    // Reads one pixel, giving a default colour when there is no image. At width 4, column 4 reads
    // column 0 when tiled and column 3 when not.
    static CColor Pixel(const CImage& image, R u, R v) {
        const KTMemoryDIB& b = image.bitmap;
        if (!b.IsValid() || b.GetWidth() <= 0 || b.GetHeight() <= 0)
            return CColor();
        u = image.WrapX(u);
        v = image.WrapY(v);
        int x = int(u);
        int y = int(v);
        // Wrapped coordinates lie inside; the clamp only guards rounding at the far edge.
        x = x < 0 ? 0 : (x >= b.GetWidth() ? b.GetWidth() - 1 : x);
        y = y < 0 ? 0 : (y >= b.GetHeight() ? b.GetHeight() - 1 : y);
        const uint32_t word = b.GetPixel(y, x);
        CColor c(float(word & 0xFF) / 255.0f, float((word >> 8) & 0xFF) / 255.0f,
                 float((word >> 16) & 0xFF) / 255.0f);
        // Alpha is opacity and the colour holds transparency, so alpha 255 becomes 0. Without an
        // alpha flag the top byte is ignored.
        if (b.GetBitsPerPixel() == 32 && b.HasAlpha())
            c.m_transparency = 1.0f - float(word >> 24) / 255.0f;
        return c;
    }

    static void AddWeighted(R sum[5], const CColor& c, R weight) {
        sum[0] += R(c.m_red) * weight;
        sum[1] += R(c.m_green) * weight;
        sum[2] += R(c.m_blue) * weight;
        sum[3] += R(c.m_extra) * weight;
        sum[4] += R(c.m_transparency) * weight;
    }

    // Mixes the 2 × 2 pixels formed by col, col + 1, row - 1 and row; any filter value other than
    // the two named reads a single pixel. Extra and transparency are mixed along with the colour.
    static CColor Filtered(const CImage& image, const R uv[2]) {
        if (image.filter != CImage::filterBilinear && image.filter != CImage::filterInverseDistance)
            return Pixel(image, uv[0], uv[1]);
        const R col = std::trunc(uv[0]);
        const R row = std::trunc(uv[1]);
        const R fx = uv[0] - col;
        const R fy = uv[1] - row;
        // Catches NaN and infinite positions, whose fractional part is NaN, before they reach the
        // weights.
        if (std::isnan(fx) || std::isnan(fy))
            return Pixel(image, 0, 0);
        const CColor p[4] = {Pixel(image, col, row - 1), Pixel(image, col + 1, row - 1),
                             Pixel(image, col, row), Pixel(image, col + 1, row)};
        R sum[5] = {0, 0, 0, 0, 0};
        if (image.filter == CImage::filterBilinear) {
            // The weights add up to 1, so no division follows: fx = 0.25 and fy = 0.5 give 0.375,
            // 0.125, 0.375 and 0.125.
            AddWeighted(sum, p[0], (1 - fx) * (1 - fy));
            AddWeighted(sum, p[1], fx * (1 - fy));
            AddWeighted(sum, p[2], (1 - fx) * fy);
            AddWeighted(sum, p[3], fx * fy);
        } else {
            // Only p[0] can lie at distance zero, since both fractions stay below 1; returning it
            // avoids dividing by zero below.
            if (fx == 0 && fy == 0)
                return p[0];
            // Squared distances to the four corners. Their reciprocals do not add up to 1, hence
            // the division by total.
            const R d[4] = {fx * fx + fy * fy, (1 - fx) * (1 - fx) + fy * fy, fx * fx + (1 - fy) * (1 - fy),
                            (1 - fx) * (1 - fx) + (1 - fy) * (1 - fy)};
            R total = 0;
            for (int i = 0; i < 4; ++i) {
                AddWeighted(sum, p[i], 1 / d[i]);
                total += 1 / d[i];
            }
            for (R& s : sum)
                s /= total;
        }
        return CColor(float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3]), float(sum[4]));
    }

    // Gives the wrapped pixel position used for colours and bumps. floatRay must match the real
    // type behind ray, because it picks the reader that casts the pointer.
    static void Position(const CImage& image, const void* ray, const V& point, R uv[2], bool floatRay) {
        double s, t;
        const CImage::RayCoordinates reader = floatRay ? s_floatRays : s_doubleRays;
        if (ray && reader && reader(ray, s, t)) {
            // Ray coordinates are fractions of the image: s = 0.5 at width 256 gives 128.
            uv[0] = R(s) * R(image.bitmap.GetWidth());
            uv[1] = R(t) * R(image.bitmap.GetHeight());
        } else {
            Map(image, point, uv);
        }
        // The nudge keeps a value that rounding left just under a whole number, such as 2.9999,
        // from being truncated to the pixel before.
        uv[0] += R(0.001);
        uv[1] += R(0.001);
        // Flips the vertical axis: at height 100, a coordinate of 0 becomes 99.999 and falls in
        // row 99. This must come before wrapping, which brings the flipped value back into range.
        uv[1] = R(image.bitmap.GetHeight()) - uv[1];
        image.Wrap(uv);
    }

    // Gives the position as fractions of the image. Unlike Position it ignores ray coordinates and
    // does not flip the vertical axis.
    static void UV(const CImage& image, const V& point, R uv[2]) {
        Map(image, point, uv);
        uv[0] += R(0.001);
        uv[1] += R(0.001);
        image.Wrap(uv);
        const R w = R(image.bitmap.GetWidth());
        const R h = R(image.bitmap.GetHeight());
        uv[0] = w != 0 ? uv[0] / w : R(0);
        uv[1] = h != 0 ? uv[1] / h : R(0);
    }

    static R Luma(const CColor& c) {
        return R(0.299) * R(c.m_red) + R(0.587) * R(c.m_green) + R(0.114) * R(c.m_blue);
    }

    // Tilts n by brightness differences between three filtered samples: the position itself and
    // the two at one column either side, one row further on. n should come in with unit length, as
    // the result is not normalized again.
    static void Bump(const CImage& image, const void* ray, const V& point, R depth, V& n, bool floatRay) {
        R uv[2];
        Position(image, ray, point, uv, floatRay);
        const CColor c0 = Filtered(image, uv);
        uv[0] = image.WrapX(uv[0] - 1);
        uv[1] = image.WrapY(uv[1] + 1);
        const CColor c1 = Filtered(image, uv);
        uv[0] = image.WrapX(uv[0] + 2);
        const CColor c2 = Filtered(image, uv);
        const R l0 = Luma(c0), l1 = Luma(c1), l2 = Luma(c2);
        // The bumped normal in a local frame whose y axis is the old normal. Equal samples give
        // (0, 1, 0) and leave n's direction alone; the fixed 1 keeps the length from being zero.
        V e(depth * (l2 - l1), R(1), -depth * (l0 - l1));
        const R el = Length3(e.x, e.y, e.z);
        e = V(e.x / el, e.y / el, e.z / el);
        // T = N x (0, 1, 0).
        V t(-n.z, R(0), n.x);
        R tl = Length3(t.x, t.y, t.z);
        // A normal along the y axis has no cross product with it, so n snaps to straight up or
        // down and the x axis serves as tangent.
        if (tl < R(1e-10)) {
            n = std::fabs(n.y - 1) < R(0.001) ? V(0, 1, 0) : V(0, -1, 0);
            t = V(1, 0, 0);
        } else {
            t = V(t.x / tl, t.y / tl, t.z / tl);
        }
        V b(n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x);
        const R bl = Length3(b.x, b.y, b.z);
        if (bl > 0)
            b = V(b.x / bl, b.y / bl, b.z / bl);
        // Takes e from the local frame of tangent, normal and b = N x T back to the space of n.
        n = V(e.x * t.x + e.y * n.x + e.z * b.x, e.x * t.y + e.y * n.y + e.z * b.y,
              e.x * t.z + e.y * n.z + e.z * b.z);
    }
};

void CImage::SetRayCoordinateReaders(RayCoordinates doubleRays, RayCoordinates floatRays) {
    s_doubleRays = doubleRays;
    s_floatRays = floatRays;
}

CImage::CImage() = default;

CImage::CImage(const CImage& other) : KTObject() {
    *this = other;
}

CImage& CImage::operator=(const CImage& other) {
    if (this != &other) {
        // A source without an image empties this one rather than leaving the old pixels, and its
        // format flags are copied either way.
        if (other.bitmap.IsValid())
            bitmap = other.bitmap;
        else
            bitmap.FreeImage();
        bitmap.SetFormatFlags(other.bitmap.GetFormatFlags());
        mappingSize = other.mappingSize;
        filter = other.filter;
        mapping = other.mapping;
        tileX = other.tileX;
        tileY = other.tileY;
    }
    return *this;
}

CImage::~CImage() = default;

CImage* CImage::ReadFromArchive(KTArchive& ar) {
    return static_cast<CImage*>(ar.ReadObject(KT_RUNTIME_CLASS(CImage)));
}

// Raw projection in pixels: no nudge, flip or wrapping, and ray coordinates are not consulted.
int CImage::MapPoint(const CVector& point, double uv[2]) const {
    ImageLookup<CVector>::Map(*this, point, uv);
    return 1;
}
int CImage::MapPoint(const CSVector& point, float uv[2]) const {
    ImageLookup<CSVector>::Map(*this, point, uv);
    return 1;
}
int CImage::GetImagePosition(const void* ray, const CVector& point, double uv[2]) const {
    ImageLookup<CVector>::Position(*this, ray, point, uv, false);
    return 1;
}
int CImage::GetImagePosition(const void* ray, const CSVector& point, float uv[2]) const {
    ImageLookup<CSVector>::Position(*this, ray, point, uv, true);
    return 1;
}
int CImage::GetImageUV(const CVector& point, double uv[2]) const {
    ImageLookup<CVector>::UV(*this, point, uv);
    return 1;
}
int CImage::GetImageUV(const CSVector& point, float uv[2]) const {
    ImageLookup<CSVector>::UV(*this, point, uv);
    return 1;
}

void CImage::Wrap(double* uv) const {
    if (!uv)
        return;
    uv[0] = WrapX(uv[0]);
    uv[1] = WrapY(uv[1]);
}
void CImage::Wrap(float* uv) const {
    if (!uv)
        return;
    uv[0] = WrapX(uv[0]);
    uv[1] = WrapY(uv[1]);
}
double CImage::WrapX(double x) const {
    return WrapSide(x, double(bitmap.GetWidth()), tileX != 0);
}
double CImage::WrapY(double y) const {
    return WrapSide(y, double(bitmap.GetHeight()), tileY != 0);
}
float CImage::WrapX(float x) const {
    return WrapSide(x, float(bitmap.GetWidth()), tileX != 0);
}
float CImage::WrapY(float y) const {
    return WrapSide(y, float(bitmap.GetHeight()), tileY != 0);
}

CColor CImage::GetPixelColor(const double uv[2]) const {
    return ImageLookup<CVector>::Pixel(*this, uv[0], uv[1]);
}
CColor CImage::GetPixelColor(const float uv[2]) const {
    return ImageLookup<CSVector>::Pixel(*this, uv[0], uv[1]);
}
CColor CImage::GetColor(const double uv[2]) const {
    return ImageLookup<CVector>::Filtered(*this, uv);
}
CColor CImage::GetColor(const float uv[2]) const {
    return ImageLookup<CSVector>::Filtered(*this, uv);
}

// Position already wraps and flips, so its result goes straight to the filter selected for the
// image.
int CImage::ColorAt(const void* ray, const CVector& point, CColor& out) const {
    double uv[2];
    GetImagePosition(ray, point, uv);
    out = GetColor(uv);
    return 1;
}
int CImage::ColorAt(const void* ray, const CSVector& point, CColor& out) const {
    float uv[2];
    GetImagePosition(ray, point, uv);
    out = GetColor(uv);
    return 1;
}

void CImage::BumpAt(const void* ray, const CVector& point, double depth, CVector& normal) const {
    ImageLookup<CVector>::Bump(*this, ray, point, depth, normal, false);
}
void CImage::BumpAt(const void* ray, const CSVector& point, float depth, CSVector& normal) const {
    ImageLookup<CSVector>::Bump(*this, ray, point, depth, normal, true);
}

void CImage::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(2);
        mappingSize.Serialize(ar);
        ar << filter << mapping << tileX << tileY;
        // Clipboard, undo and preview copies go uncompressed.
        const bool compress = dynamic_cast<KTMemoryFile*>(ar.GetFile()) == nullptr;
        bitmap.WriteBMPBlock(ar, compress);
        return;
    }
    // The version is checked before any member is read, so an unknown one throws with the image
    // unchanged.
    const uint32_t version = ar.ReadDWord();
    if (version == 2) {
        mappingSize.Serialize(ar);
        ar >> filter >> mapping >> tileX >> tileY;
    } else if (version == 1) {
        mappingSize.Serialize(ar);
        ar >> filter >> mapping >> tileX;
        // Version 1 stored one tiling setting for both axes.
        tileY = tileX;
    } else {
        ThrowArchiveException(KTArchiveException::badSchema);
    }
    bitmap.ReadBMPBlock(ar);
    // Pixel relies on the alpha flag to decide on transparency, so it is refreshed once the new
    // pixels are in.
    bitmap.UpdateAlphaFlag();
}
