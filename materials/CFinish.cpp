/*
 * Computes how a surface answers light: diffuse, Phong, specular and iridescent terms are each
 * added to a colour passed in by the caller, through templates shared by the double and single
 * precision methods. RenderTexture bakes these terms for a flat square under one fixed light into
 * a bitmap, or copies the image when the pigment is an image pattern without a normal map. The
 * rest copies, compares, blends and serializes a finish; assignment and blending set
 * kTextureReplaced when they touch a bitmap.
 */
#include "materials/CFinish.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "materials/patterns/CModulator.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/RandomNumbers.h"

KT_IMPLEMENT_SERIAL(CFinish, KTObject, KT_VERSIONABLE_SCHEMA | 4)

KTObject* CreateFinish() {
    return new CFinish;
}

namespace {

constexpr float kTolerance = 0.00001f;
// Below this square the metallic term's falloff is taken at it: the falloff divides by the square, which
// is 0 where the light is about 100.8 degrees from the normal.
constexpr double kMetallicMinSquare = 1e-6;

// The scalar type of a vector's components, so that one template body computes in the precision of
// the vectors it is given.
template <class V> using Real = decltype(V::x);

template <class V> Real<V> DotOf(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool Differs(const CRGBColor& a, const CRGBColor& b) {
    return std::fabs(a.m_red - b.m_red) > kTolerance || std::fabs(a.m_green - b.m_green) > kTolerance ||
           std::fabs(a.m_blue - b.m_blue) > kTolerance;
}

// The metallic tint's factor k from the cosine between normal and light.
template <class R> float MetallicFactor(R cosine, float metallic) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const R c = std::clamp(cosine, R(-1), R(1));
    // The factor scales the angle so that 0 degrees gives 0, 90 gives 1 and 180 gives 2, before
    // the shift by 1.12.
    const R x = std::fabs(std::acos(c)) * R(0.6366197723675814) - R(1.12);
    R square = x * x;
    // Written as a negated comparison so that a NaN is also replaced by the minimum.
    if (!(square > R(kMetallicMinSquare)))
        square = R(kMetallicMinSquare);
    // With the light along the normal x is -1.12, the square 1.2544 and f about 0, so the result
    // is 1 + metallic. At 90 degrees the square is 0.0144 and f about 1, so the result falls to 1.
    const R f = R(0.014567225) / square - R(0.011612903);
    return 1.0f + metallic * (1.0f - float(f));
}

// A pigment channel below 1 takes light away and a full one changes nothing: pigment 0.5 with k =
// 1.5 under light 1 lowers the channel by 0.75. The sum can therefore become negative until it is
// clamped.
void AddMetallic(float k, const CColor& light, const CColor& pigment, CColor& out) {
    out.m_red += (pigment.m_red - 1.0f) * k * light.m_red;
    out.m_green += (pigment.m_green - 1.0f) * k * light.m_green;
    out.m_blue += (pigment.m_blue - 1.0f) * k * light.m_blue;
}

void AddScaledLight(const CColor& light, float i, CColor& out) {
    out.m_red += light.m_red * i;
    out.m_green += light.m_green * i;
    out.m_blue += light.m_blue * i;
}

template <class V, class A>
void Diffuse(const CFinish& f, const V& L, const V& N, const CColor& light, const CColor& pigment,
             A attenuation, CColor& out) {
    using R = Real<V>;
    if (f.diffuse <= 0)
        return;
    // The absolute value lights both sides of the surface alike.
    R a = std::fabs(DotOf(L, N));
    // An exponent of 1 would change nothing, so the costly pow is skipped for it.
    if (f.brilliance != 1.0f)
        a = std::pow(a, R(f.brilliance));
    a = a * R(f.diffuse) * R(attenuation);
    // The grain is subtracted after scaling, so it does not shrink with the diffuse strength or
    // the attenuation. A finish without crand draws no random number.
    if (f.crand > 0)
        a = a - R(RandomUnitFloat()) * R(f.crand);
    out.m_red += float(light.m_red * pigment.m_red * a);
    out.m_green += float(light.m_green * pigment.m_green * a);
    out.m_blue += float(light.m_blue * pigment.m_blue * a);
}

// Bounds of the highlight's power for the cosines up to 0.75: c^k for c = 1/2, 17/32, ..., 24/32 and
// k = 0 ... 100, each a product of k exact factors taken in double (far inside a relative 2^-40).
struct PhongPowerBounds {
    static constexpr int kSteps = 9;
    PhongPowerBounds() {
        for (int j = 0; j < kSteps; ++j) {
            const double c = double(16 + j) / 32.0;
            power[0][j] = 1.0;
            for (int k = 1; k <= 100; ++k)
                power[k][j] = power[k - 1][j] * c;
        }
    }
    double power[101][kSteps];
};

// Whether the highlight term of a cosine l in (0, 0.75] is too small to change any channel of out. With
// k = floor(size) and c the first step at or above l, l^size <= c^k, and pow is within an ulp of l^size, so
// the term is at most 2 c^k; the term and its product with the light are at most |light| phong 8 c^k, and
// a sum with a normal x changes x only from half an ulp of x, more than |x| 2^-26.
template <class R> bool PhongLeavesUnchanged(const CFinish& f, R l, const CColor& light, const CColor& out) {
    // The negated form sends a NaN size or cosine to the full computation. The bounds hold only
    // for these ranges, so a change to the table has to change this test too.
    if (!(f.phongSize >= 4.0f) || !(l <= R(0.75)))
        return false;
    // Built on the first call that gets here; the language makes other threads wait until the
    // table is complete.
    static const PhongPowerBounds bounds;
    // Row 100 is the last. For a larger size the true power is smaller still, so that row remains
    // an upper bound.
    const int k = int(std::min(f.phongSize, 100.0f));
    // (l - 1/2) 32 is exact for l in [1/2, 3/4]; rounded up.
    const R q = (l - R(0.5)) * R(32);
    // A cosine up to 1/2 uses column 0. For l = 0.55, q is 1.6 and the step rounds up to 2, whose
    // c = 18/32 = 0.5625 is not below l.
    int step = 0;
    if (q > R(0)) {
        step = int(q);
        step += R(step) < q;
    }
    // The last factor makes up for rounding in the table's products.
    const float scale = float(8.0 * double(f.phong) * bounds.power[k][step] * (1.0 + 0x1p-40));
    const auto unchanged = [scale](float lightChannel, float x) {
        const float a = std::fabs(x);
        // A channel that is zero, tiny, infinite or NaN fails the range test and so gets the full
        // computation; a black channel would show even a very small highlight.
        return a >= 0x1p-100f && a <= std::numeric_limits<float>::max() &&
               std::fabs(lightChannel) * scale <= a * 0x1p-26f;
    };
    return unchanged(light.m_red, out.m_red) && unchanged(light.m_green, out.m_green) &&
           unchanged(light.m_blue, out.m_blue);
}

template <class V>
void Phong(const CFinish& f, const V& L, const V& D, const V& N, const CColor& light, const CColor& pigment,
           CColor& out) {
    using R = Real<V>;
    if (f.phong <= 0)
        return;
    const R dn = DotOf(D, N);
    // D mirrored at the surface: with D = (0, 0, -1) and N = (0, 0, 1), dn is -1 and the result
    // (0, 0, 1).
    const V reflected{D.x - 2 * dn * N.x, D.y - 2 * dn * N.y, D.z - 2 * dn * N.z};
    const R l = std::fabs(DotOf(L, reflected));
    // Drops a zero cosine and also a NaN, before either can reach pow.
    if (!(l > 0))
        return;
    // The metallic tint takes the place of the highlight. Neither phong nor phongSize scales it;
    // they matter here only through the test that phong is positive.
    if (f.metallic > 0) {
        AddMetallic(MetallicFactor(DotOf(N, L), f.metallic), light, pigment, out);
        return;
    }
    // A shortcut that leaves out the same as it would add after rounding: nothing. It must stay
    // behind the metallic branch, whose term the bound does not cover.
    if (PhongLeavesUnchanged(f, l, light, out))
        return;
    AddScaledLight(light, float(std::pow(l, R(f.phongSize)) * R(f.phong)), out);
}

template <class V>
void Specular(const CFinish& f, const V& L, const V& view, const V& N, const CColor& light,
              const CColor& pigment, CColor& out) {
    using R = Real<V>;
    if (f.specular <= 0)
        return;
    // The direction halfway between light and viewer. The halving cancels out in the division by
    // length below.
    const V h{(L.x + view.x) / 2, (L.y + view.y) / 2, (L.z + view.z) / 2};
    const R length = std::sqrt(DotOf(h, h));
    // Light and viewer exactly opposite each other give a zero vector, which has no direction to
    // divide out.
    if (!(length > 0))
        return;
    const R d = std::fabs(DotOf(N, h)) / length;
    if (!(d > 0))
        return;
    if (f.metallic > 0) {
        AddMetallic(MetallicFactor(DotOf(N, L), f.metallic), light, pigment, out);
        return;
    }
    AddScaledLight(light, float(std::pow(d, R(f.specularSize)) * R(f.specular)), out);
}

template <class V> void Iridescence(const CFinish& f, const V& L, const V& N, const CVector& P, CColor& out) {
    using R = Real<V>;
    if (f.irid <= 0)
        return;
    R t = R(f.iridThickness);
    // With turbulence the noise at P scales the film thickness, so the colour bands wander over
    // the surface; without it the thickness is the same everywhere.
    if (f.iridTurbulence != 0) {
        CNoiseModulator noise;
        noise.octaves = 5;
        noise.lambda = 2.0f;
        noise.omega = 0.5f;
        R turbulence;
        // P is double in both versions and is narrowed only here, to match the single precision
        // noise.
        if constexpr (std::is_same_v<R, float>)
            turbulence = noise.TurbulenceF(CSVector(float(P.x), float(P.y), float(P.z)));
        else
            turbulence = noise.Turbulence(P);
        t = turbulence * R(f.iridTurbulence) * t;
    }
    // The sign is kept: light from behind the surface makes the whole term negative.
    const R c = DotOf(L, N);
    const R phase = R(12.566370614359172) * t * c;
    const R base = c * R(f.irid);
    const R irid = R(f.irid);
    // Each channel divides the phase by its own number, so the three cosines run at different
    // rates and the colour shifts with the angle. The strength enters through base and again
    // through irid, so 0.5 gives a quarter of the effect of 1. A thickness of 0 gives every cosine
    // the value 1, and each channel gets half of base * irid.
    out.m_red += float((1 - R(0.5) * std::cos(phase / R(0.25))) * base * irid);
    out.m_green += float((1 - R(0.5) * std::cos(phase / R(0.18))) * base * irid);
    out.m_blue += float((1 - R(0.5) * std::cos(phase / R(0.14))) * base * irid);
}

} // namespace

CFinish::CFinish() {
    colorMap.baseColor.Set(0.5f, 0.5f, 0.5f, 0.0f, 0.0f);
}

CFinish::CFinish(const CFinish& other) : KTObject() {
    *this = other;
}

CFinish::~CFinish() = default;

CFinish& CFinish::operator=(const CFinish& other) {
    if (this == &other)
        return *this;
    // Asked before the assignment, because losing an old bitmap counts as a replacement just as
    // gaining one does.
    const bool hadImage = texture.IsValid();
    ambient = other.ambient;
    brilliance = other.brilliance;
    diffuse = other.diffuse;
    crand = other.crand;
    irid = other.irid;
    iridThickness = other.iridThickness;
    iridTurbulence = other.iridTurbulence;
    metallic = other.metallic;
    phong = other.phong;
    phongSize = other.phongSize;
    reflection = other.reflection;
    specularSize = other.specularSize;
    specular = other.specular;
    flags = other.flags;
    colorMap = other.colorMap;
    normalMap = other.normalMap;
    if (other.texture.IsValid())
        texture = other.texture;
    else
        texture.FreeImage();
    // Comes after the copy of flags, which would otherwise wipe the bit out.
    if (hadImage || texture.IsValid())
        flags |= kTextureReplaced;
    return *this;
}

CFinish* CFinish::Clone() const {
    return new CFinish(*this);
}

CFinish* CFinish::ReadFromArchive(KTArchive& ar) {
    return static_cast<CFinish*>(ar.ReadObject(KT_RUNTIME_CLASS(CFinish)));
}

CColor CFinish::GetAmbientColor() const {
    return CColor(ambient.m_red, ambient.m_green, ambient.m_blue);
}

CColor CFinish::GetPigmentColor() const {
    // A pattern has no single colour, so its average stands in for it.
    const CColor c = colorMap.GetPattern() ? colorMap.GetAverageColor() : colorMap.baseColor;
    return CColor(c.m_red * diffuse, c.m_green * diffuse, c.m_blue * diffuse, c.m_extra * diffuse,
                  c.m_transparency * diffuse);
}

CColor CFinish::GetHighlightColor() const {
    return CColor(phong, phong, phong);
}

CColor CFinish::GetReflectionColor() const {
    return CColor(reflection.m_red, reflection.m_green, reflection.m_blue);
}

float CFinish::GetGLShininess() const {
    // A size of 30 maps to 128, the top of OpenGL's shininess range; larger sizes go past it, as
    // nothing is clamped. ReadVersion1Body does the reverse.
    return phongSize * 128.0f / 30.0f;
}

bool CFinish::HasReflection() const {
    return reflection.m_red != 0 || reflection.m_green != 0 || reflection.m_blue != 0;
}

// Flags, colour map, normal map and bitmap are not compared, so finishes that differ only there
// count as equal.
bool CFinish::IsEqual(const CFinish& a, const CFinish& b) {
    const float fa[] = {a.brilliance,    a.diffuse,        a.crand,    a.irid,
                        a.iridThickness, a.iridTurbulence, a.metallic, a.phong,
                        a.phongSize,     a.specularSize,   a.specular};
    const float fb[] = {b.brilliance,    b.diffuse,        b.crand,    b.irid,
                        b.iridThickness, b.iridTurbulence, b.metallic, b.phong,
                        b.phongSize,     b.specularSize,   b.specular};
    for (size_t i = 0; i < std::size(fa); ++i)
        if (!(std::fabs(fa[i] - fb[i]) <= kTolerance))
            return false;
    return !Differs(a.ambient, b.ambient) && !Differs(a.reflection, b.reflection);
}

// f = 0 gives this finish and f = 1 the other. The result speaks of the bitmap only: it is 0 when
// neither side has one, although the numbers were blended. The colour map and normal map of out
// are left alone.
int CFinish::Blend(float f, const CFinish& other, CFinish& out) const {
    const auto mix = [f](float a, float b) { return a + f * (b - a); };
    const auto mixColor = [f](const CRGBColor& a, const CRGBColor& b) {
        return CRGBColor(a.m_red + (b.m_red - a.m_red) * f, a.m_green + (b.m_green - a.m_green) * f,
                         a.m_blue + (b.m_blue - a.m_blue) * f);
    };
    // Each field is written from its own two inputs only, so these lines also work when out is one
    // of the two finishes.
    out.ambient = mixColor(ambient, other.ambient);
    out.reflection = mixColor(reflection, other.reflection);
    out.brilliance = mix(brilliance, other.brilliance);
    out.diffuse = mix(diffuse, other.diffuse);
    out.crand = mix(crand, other.crand);
    out.irid = mix(irid, other.irid);
    out.iridThickness = mix(iridThickness, other.iridThickness);
    out.iridTurbulence = mix(iridTurbulence, other.iridTurbulence);
    out.metallic = mix(metallic, other.metallic);
    out.phong = mix(phong, other.phong);
    out.phongSize = mix(phongSize, other.phongSize);
    out.specularSize = mix(specularSize, other.specularSize);
    out.specular = mix(specular, other.specular);

    const bool mine = texture.IsValid();
    const bool theirs = other.texture.IsValid();
    if (!mine && !theirs)
        return 0;
    // Copies first: out may be this finish or the other.
    bool result;
    if (mine && theirs) {
        KTMemoryDIB blended(texture);
        result = blended.Blend(other.texture, f);
        out.texture = blended;
    } else if (mine) {
        // The side without a bitmap is represented by its plain base colour.
        KTMemoryDIB blended(texture);
        result = blended.BlendColor(other.colorMap.baseColor, f);
        out.texture = blended;
    } else {
        KTMemoryDIB blended(other.texture);
        // The bitmap is the other finish's here, so the weight turns round: at f = 0.25 this
        // finish's colour gets 0.75.
        result = blended.BlendColor(colorMap.baseColor, 1.0f - f);
        out.texture = blended;
    }
    out.flags |= kTextureReplaced;
    return result ? 1 : 0;
}

// The public methods only pick the template instance by the vector type. They add to out, so the
// caller sets its starting colour and can chain the terms.
void CFinish::AddDiffuse(const CVector& L, const CVector& N, const CColor& light, const CColor& pigment,
                         double attenuation, CColor& out) const {
    Diffuse(*this, L, N, light, pigment, attenuation, out);
}
void CFinish::AddDiffuse(const CSVector& L, const CSVector& N, const CColor& light, const CColor& pigment,
                         float attenuation, CColor& out) const {
    Diffuse(*this, L, N, light, pigment, attenuation, out);
}
void CFinish::AddPhong(const CVector& L, const CVector& D, const CVector& N, const CColor& light,
                       const CColor& pigment, CColor& out) const {
    Phong(*this, L, D, N, light, pigment, out);
}
void CFinish::AddPhong(const CSVector& L, const CSVector& D, const CSVector& N, const CColor& light,
                       const CColor& pigment, CColor& out) const {
    Phong(*this, L, D, N, light, pigment, out);
}
void CFinish::AddSpecular(const CVector& L, const CVector& V, const CVector& N, const CColor& light,
                          const CColor& pigment, CColor& out) const {
    Specular(*this, L, V, N, light, pigment, out);
}
void CFinish::AddSpecular(const CSVector& L, const CSVector& V, const CSVector& N, const CColor& light,
                          const CColor& pigment, CColor& out) const {
    Specular(*this, L, V, N, light, pigment, out);
}
void CFinish::AddIridescence(const CVector& L, const CVector& N, const CVector& P, CColor& out) const {
    Iridescence(*this, L, N, P, out);
}
void CFinish::AddIridescence(const CSVector& L, const CSVector& N, const CVector& P, CColor& out) const {
    Iridescence(*this, L, N, P, out);
}

bool CFinish::UsesImagePattern() const {
    const CPattern* pattern = colorMap.GetPattern();
    return pattern && pattern->IsKindOf(KT_RUNTIME_CLASS(CImagePattern));
}

void CFinish::RenderTexture(ProgressCallback progress, void* context) {
    // The image is taken over without lighting. A normal map would have to show as shading, so
    // that case goes through the pixel loop.
    if (UsesImagePattern() && !normalMap.GetPattern()) {
        CopyPatternImage();
        return;
    }
    // With no pattern in either map the finish keeps no bitmap.
    if (!colorMap.GetPattern() && !normalMap.GetPattern()) {
        texture.FreeImage();
        return;
    }
    // A bitmap that already has the right size and depth is drawn over; otherwise a new one is
    // made, and if that fails nothing is rendered.
    if (!(texture.IsValid() && texture.GetWidth() == kTextureSize && texture.GetHeight() == kTextureSize &&
          texture.GetBitsPerPixel() == 32) &&
        !texture.Create(kTextureSize, kTextureSize, 32))
        return;
    const CColor white(1.0f, 1.0f, 1.0f);
    // Light from a slant above the square. V points from the surface to the viewer and D is the
    // same line followed the other way, as AddPhong expects.
    CVector L(0.5, 0.5, 1.0);
    L.Normalize();
    const CVector V(0.0, 0.0, 1.0);
    const CVector D(0.0, 0.0, -1.0);
    const float m = reflection.GetMaxComponent();
    for (int r = 0; r < kTextureSize; ++r) {
        for (int c = 0; c < kTextureSize; ++c) {
            const CVector P(c / 256.0, r / 256.0, 0.0);
            CVector N(0.0, 0.0, 1.0);
            // Bends the straight normal in place, so it has to come before the lighting terms that
            // use N.
            normalMap.BlendNormal(nullptr, P, N);
            CColor pigment;
            colorMap.ColorAt(nullptr, P, pigment);
            CColor s;
            s.m_red = ambient.m_red * pigment.m_red * 0.3f;
            s.m_green = ambient.m_green * pigment.m_green * 0.3f;
            s.m_blue = ambient.m_blue * pigment.m_blue * 0.3f;
            if (IsLit())
                AddDiffuse(L, N, white, pigment, 1.0, s);
            if (HasPhong())
                AddPhong(L, D, N, white, pigment, s);
            if (HasSpecular())
                AddSpecular(L, V, N, white, pigment, s);
            if (HasIridescence())
                AddIridescence(L, N, P, s);
            // There is no scene to reflect, so the reflection colour is added, scaled by its
            // largest component: a grey of 0.5 adds 0.25.
            if (HasReflection()) {
                s.m_red += reflection.m_red * m;
                s.m_green += reflection.m_green * m;
                s.m_blue += reflection.m_blue * m;
            }
            // Highlights can exceed 1, and the metallic and grain terms can go below 0, so the sum
            // is clamped before it is stored.
            s.Clamp();
            texture.SetPixelColor(r, c, s);
            if (s.m_transparency > 0.00001f)
                texture.SetFormatFlags(texture.GetFormatFlags() | KTMemoryDIB::kFormatAlpha);
        }
        // Called once per finished row with a percentage; row 128 reports 50.
        if (progress)
            progress(context, (r * 100) / 256);
    }
}

void CFinish::CopyPatternImage() {
    // The cast holds only because RenderTexture has asked UsesImagePattern first.
    const auto* pattern = static_cast<const CImagePattern*>(colorMap.GetPattern());
    if (pattern->image.bitmap.IsValid())
        texture = pattern->image.bitmap;
    else
        texture.FreeImage();
    texture.Resize(kTextureSize, kTextureSize);
}

// Shared by versions 1 and 2, which begin alike. Fields that are not stored here keep the values
// the object had.
void CFinish::ReadVersion1Body(KTArchive& ar) {
    ar >> flags;
    CColor c[4];
    // All four colours are read to keep the archive position right, though the third is not used.
    for (CColor& colour : c)
        colour.Serialize(ar);
    float shininess;
    ar >> shininess;
    ambient = CRGBColor(c[0].m_red, c[0].m_green, c[0].m_blue);
    colorMap.baseColor.Set(c[1].m_red, c[1].m_green, c[1].m_blue, 0.0f, 0.0f);
    diffuse = 1.0f;
    // The highlight colour is reduced to one strength, its length as a vector: a grey of 0.5 gives
    // about 0.87.
    phong = std::sqrt(c[3].m_red * c[3].m_red + c[3].m_green * c[3].m_green + c[3].m_blue * c[3].m_blue);
    // 0.0078125 is 1/128, so a stored shininess of 128 becomes a size of 30.
    phongSize = shininess * 0.0078125f * 30.0f;
}

void CFinish::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The order of the fields is the file format; the branch for versions 3 and 4 reads them
        // in the same order.
        ar << uint32_t(4) << flags;
        ambient.Serialize(ar);
        ar << brilliance << diffuse << crand << irid << iridThickness << iridTurbulence << metallic << phong
           << phongSize;
        reflection.Serialize(ar);
        ar << specularSize << specular;
        colorMap.Serialize(ar);
        normalMap.Serialize(ar);
        texture.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    switch (version) {
    case 4:
    case 3:
        ar >> flags;
        ambient.Serialize(ar);
        ar >> brilliance >> diffuse >> crand >> irid >> iridThickness >> iridTurbulence >> metallic >>
            phong >> phongSize;
        reflection.Serialize(ar);
        ar >> specularSize >> specular;
        colorMap.Serialize(ar);
        normalMap.Serialize(ar);
        // Version 3 ends before the bitmap, so the present one stays.
        if (version == 4)
            texture.Serialize(ar);
        break;
    case 2: {
        ReadVersion1Body(ar);
        // These values and the two after the reflection have no field here; they are read only to
        // move on to what follows.
        CRGBColor dropped;
        dropped.Serialize(ar);
        for (int i = 0; i < 9; ++i)
            ar.ReadDWord();
        reflection.Serialize(ar);
        ar.ReadDWord();
        ar.ReadDWord();
        break;
    }
    case 1:
        ReadVersion1Body(ar);
        break;
    default:
        // An unknown version is refused before any field has been changed.
        ThrowArchiveException(KTArchiveException::badSchema);
    }
}
