#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "materials/CFinish.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/Noise.h"
#include "movie/RandomNumbers.h"
#include "tests/support/ArchiveBytes.h"

namespace {

enum class Term { diffuse, phong, specular, iridescence };

struct TermCase {
    std::string name;
    Term term;
    CVector L, N, other; // other: the ray direction (phong) or the view (specular)
    // The finish's settings beyond the defaults.
    float brilliance = 1, metallic = 0, specular = 0, irid = 0, iridThickness = 0;
    // Hand-computed addition to each channel, as a factor of the light (times the pigment for diffuse
    // and metallic, which the case says).
    double expected[3] = {};
};

const CColor kLight(1.0f, 0.5f, 0.25f);
const CColor kPigment(0.5f, 0.5f, 0.5f);

// Expected: light x pigment x a for diffuse; light x i for the highlights; (pigment - 1) x k x light for
// metallic; the iridescence colour does not depend on the light.
std::vector<TermCase> Cases() {
    const CVector up(0, 0, 1), down(0, 0, -1), side(1, 0, 0), tilted(0.6, 0, 0.8), zero(0, 0, 0);
    auto diffuse = [](double a) { return std::vector<double>{0.5 * a, 0.25 * a, 0.125 * a}; };
    auto light = [](double i) { return std::vector<double>{i, 0.5 * i, 0.25 * i}; };
    std::vector<TermCase> cases;
    auto add = [&](TermCase c, std::vector<double> e) {
        for (int i = 0; i < 3; ++i)
            c.expected[i] = e[size_t(i)];
        cases.push_back(c);
    };
    add({"diffuse head-on", Term::diffuse, up, up, zero}, diffuse(0.6));
    add({"diffuse from behind", Term::diffuse, down, up, zero}, diffuse(0.6));
    add({"diffuse tilted", Term::diffuse, tilted, up, zero}, diffuse(0.48));
    add({"diffuse brilliance 2", Term::diffuse, tilted, up, zero, 2.0f}, diffuse(0.384));
    add({"diffuse grazing", Term::diffuse, side, up, zero}, diffuse(0));
    add({"diffuse zero light", Term::diffuse, zero, up, zero}, diffuse(0));
    // Phong with the ray straight down: the mirrored ray is the normal.
    add({"phong head-on", Term::phong, up, up, down}, light(1));
    add({"phong tilted", Term::phong, tilted, up, down}, light(std::pow(0.8, 20)));
    add({"phong from behind", Term::phong, down, up, down}, light(1));
    add({"phong grazing", Term::phong, side, up, down}, light(0));
    // A zero normal leaves the ray as it is: it points away from a light straight above.
    add({"phong zero normal", Term::phong, up, zero, down}, light(1));
    add({"phong zero light", Term::phong, zero, up, down}, light(0));
    // Metallic 0.5, light along the normal: x = -1.12, F = 0.014567225 / 1.2544 - 0.011612903 ~ 0,
    // k = 1.5, (0.5 - 1) x 1.5 = -0.75.
    add({"phong metallic", Term::phong, up, up, down, 1, 0.5f}, light(-0.75));
    // A normal a hair longer than 1 must not take acos outside its domain.
    add({"phong metallic long normal", Term::phong, up, CVector(0, 0, 1.0000001), down, 1, 0.5f},
        light(-0.75));
    add({"specular head-on", Term::specular, up, up, up, 1, 0, 1}, light(1));
    // H = (0.3, 0, 0.9): d^2 = 0.9, d^20 = 0.9^10.
    add({"specular tilted", Term::specular, tilted, up, up, 1, 0, 1}, light(0.3486784401));
    add({"specular opposite view", Term::specular, up, up, down, 1, 0, 1}, light(0));
    add({"specular zero vectors", Term::specular, zero, zero, zero, 1, 0, 1}, light(0));
    // Film 0.25 thick lit head-on: phase = pi; red (1 - 0.5 cos 4pi) x 0.5 x 0.5, green cos 80 degrees,
    // blue cos 205.714 degrees.
    add({"iridescence", Term::iridescence, up, up, zero, 1, 0, 0, 0.5f, 0.25f},
        {0.125, (1 - 0.5 * 0.17364817766693) * 0.25, (1 + 0.5 * 0.90096886790242) * 0.25});
    add({"iridescence grazing", Term::iridescence, side, up, zero, 1, 0, 0, 0.5f, 0.25f}, {0, 0, 0});
    return cases;
}

CSVector F(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

TEST(FinishTerms, MatchHandComputedValuesInBothPrecisions) {
    for (const TermCase& c : Cases()) {
        CFinish finish;
        finish.brilliance = c.brilliance;
        finish.metallic = c.metallic;
        finish.specular = c.specular;
        finish.irid = c.irid;
        finish.iridThickness = c.iridThickness;
        for (int precision = 0; precision < 2; ++precision) {
            CColor out(0.1f, 0.2f, 0.3f, 0.7f, 0.8f);
            switch (c.term) {
            case Term::diffuse:
                precision ? finish.AddDiffuse(F(c.L), F(c.N), kLight, kPigment, 1.0f, out)
                          : finish.AddDiffuse(c.L, c.N, kLight, kPigment, 1.0, out);
                break;
            case Term::phong:
                precision ? finish.AddPhong(F(c.L), F(c.other), F(c.N), kLight, kPigment, out)
                          : finish.AddPhong(c.L, c.other, c.N, kLight, kPigment, out);
                break;
            case Term::specular:
                precision ? finish.AddSpecular(F(c.L), F(c.other), F(c.N), kLight, kPigment, out)
                          : finish.AddSpecular(c.L, c.other, c.N, kLight, kPigment, out);
                break;
            case Term::iridescence:
                precision ? finish.AddIridescence(F(c.L), F(c.N), CVector(0, 0, 0), out)
                          : finish.AddIridescence(c.L, c.N, CVector(0, 0, 0), out);
                break;
            }
            const std::string where = c.name + (precision ? " (float)" : " (double)");
            EXPECT_NEAR(out.m_red - 0.1f, c.expected[0], 2e-5) << where;
            EXPECT_NEAR(out.m_green - 0.2f, c.expected[1], 2e-5) << where;
            EXPECT_NEAR(out.m_blue - 0.3f, c.expected[2], 2e-5) << where;
            EXPECT_EQ(out.m_extra, 0.7f) << where;
            EXPECT_EQ(out.m_transparency, 0.8f) << where;
        }
    }
}

// The metallic falloff divides by ((angle x 2/pi) - 1.12)^2, which vanishes for a light about 100.8
// degrees from the normal: sweep through that angle from both highlights.
TEST(FinishTerms, MetallicTintStaysFiniteForLightsFromBehind) {
    CFinish finish;
    finish.metallic = 1.0f;
    finish.specular = 1.0f;
    const CVector N(0, 0, 1);
    for (double degrees = 90.0; degrees <= 180.0; degrees += 0.05) {
        const double a = degrees * M_PI / 180.0;
        const CVector L(std::sin(a), 0, std::cos(a));
        CColor out;
        finish.AddPhong(L, CVector(0, 0, -1), N, kLight, kPigment, out);
        finish.AddSpecular(L, CVector(0, 0, 1), N, kLight, kPigment, out);
        finish.AddPhong(F(L), CSVector(0, 0, -1), F(N), kLight, kPigment, out);
        ASSERT_TRUE(std::isfinite(out.m_red) && std::isfinite(out.m_green) && std::isfinite(out.m_blue))
            << degrees;
    }
    // Exactly at the pole of the falloff.
    const double pole = 1.12 * M_PI / 2;
    CColor out;
    finish.AddPhong(CVector(std::sin(pole), 0, std::cos(pole)), CVector(0, 0, -1), N, kLight, kPigment, out);
    EXPECT_TRUE(std::isfinite(out.m_red));
}

// The highlight added in single precision is bit for bit out + light × (pow(l, size) × phong) in every
// channel, whatever it is added to: small and large sums, zeros of either sign, sums and lights below
// zero, not finite, and cosines about those below which a term too small to count is left out.
TEST(FinishTerms, PhongAddsExactlyThePlainTermInSinglePrecision) {
    const float kNearLimits[] = {0.52f, 0.55f, 0.58f, 0.6f, 0.61f, 0.62f, 0.625f, 0.63f, 0.64f, 0.66f, 0.68f,
                                 0.7f, 0.72f, std::nextafter(0.75f, 0.0f), 0.75f, std::nextafter(0.75f, 1.0f)};
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const float sums[] = {0.0f, -0.0f, 1e-30f, 0x1p-100f, 0x1p-99f, 1e-9f, 3e-7f, 0.01f, 0.05f,
                          0.5f, 1.0f, -0.3f, 2.0f, 1e30f, INFINITY, -INFINITY, NAN};
    const CColor lights[] = {CColor(1.0f, 0.5f, 0.25f), CColor(0.0f, -0.0f, 0.0f), CColor(-1.0f, 2.0f, 0.6f),
                             CColor(1e30f, 1.0f, 1.0f), CColor(INFINITY, 1.0f, 1.0f)};
    const float sizes[] = {1.0f, 3.9f, 4.0f, 10.0f, 40.0f, 99.5f, 250.0f};
    const float phongs[] = {0.5f, 1.0f, 1e30f};
    int cases = 0, changed = 0;
    for (const float size : sizes)
        for (const float phong : phongs)
            for (int step = 1; step <= 64 + int(std::size(kNearLimits)); ++step) {
                // Cosines from 1/64 to 1, the floats on either side of 0.5, then those where a term of the
                // sizes above stops counting against the sums above, and either side of 0.75.
                const float l = step > 64 ? kNearLimits[step - 65]
                                          : step == 32 ? std::nextafter(0.5f, 0.0f)
                                                       : (step == 33 ? std::nextafter(0.5f, 1.0f) : float(step) / 64.0f);
                // L along the mirror direction of D about N at the cosine l.
                const CSVector N(0, 0, 1), D(0, 0, -1);
                const CSVector L(std::sqrt(1.0f - l * l), 0.0f, l);
                CFinish finish;
                finish.phong = phong;
                finish.phongSize = size;
                finish.metallic = 0;
                const float lr = std::fabs(L.x * 0.0f + L.y * 0.0f + L.z * 1.0f);
                const float term = std::pow(lr, size) * phong;
                for (const CColor& light : lights)
                    for (const float x : sums) {
                        CColor out(x, -x, x * 0.5f, 0.0f, 0.0f);
                        const CColor before = out;
                        finish.AddPhong(L, D, N, light, kPigment, out);
                        const float expected[3] = {before.m_red + light.m_red * term,
                                                   before.m_green + light.m_green * term,
                                                   before.m_blue + light.m_blue * term};
                        const float got[3] = {out.m_red, out.m_green, out.m_blue};
                        for (int c = 0; c < 3; ++c) {
                            // (A NaN's sign depends on the order of the operands.)
                            if (std::isnan(expected[c])) {
                                ASSERT_TRUE(std::isnan(got[c]));
                                continue;
                            }
                            ASSERT_EQ(bits(got[c]), bits(expected[c]))
                                << "size " << size << " phong " << phong << " l " << l << " x " << x << " channel "
                                << c;
                        }
                        ++cases;
                        changed += bits(out.m_red) != bits(before.m_red);
                    }
            }
    EXPECT_GT(changed, cases / 10);
}

TEST(FinishTerms, RandomGrainMayDarken) {
    CFinish finish;
    finish.crand = 5.0f;
    SetRandomSeed(7);
    bool darkened = false;
    for (int i = 0; i < 20; ++i) {
        CColor out;
        finish.AddDiffuse(CVector(1, 0, 0), CVector(0, 0, 1), kLight, kPigment, 1.0, out);
        darkened = darkened || out.m_red < 0;
        EXPECT_LE(out.m_red, 0.0f);
    }
    EXPECT_TRUE(darkened);
    // The generator goes back to where building the noise tables leaves it, as other tests expect.
    InitNoiseTables();
}

TEST(FinishValues, GettersPredicatesAndEquality) {
    CFinish finish;
    EXPECT_NEAR(finish.GetGLShininess(), 85.3333, 1e-3);
    const CColor pigment = finish.GetPigmentColor();
    EXPECT_FLOAT_EQ(pigment.m_red, 0.3f);
    EXPECT_TRUE(finish.IsLit());
    EXPECT_FALSE(finish.HasReflection());
    finish.reflection = CRGBColor(0, 0, 0.1f);
    EXPECT_TRUE(finish.HasReflection());

    CFinish other(finish);
    EXPECT_TRUE(CFinish::IsEqual(finish, other));
    other.phongSize += 0.000009f;
    EXPECT_TRUE(CFinish::IsEqual(finish, other));
    other.phongSize += 0.01f;
    EXPECT_FALSE(CFinish::IsEqual(finish, other));
    other = finish;
    other.reflection.m_blue += 0.001f;
    EXPECT_FALSE(CFinish::IsEqual(finish, other));
    other = finish;
    other.colorMap.baseColor.m_red = 0.9f; // maps are not compared
    EXPECT_TRUE(CFinish::IsEqual(finish, other));
}

KTMemoryDIB Solid(uint32_t pixel) {
    KTMemoryDIB image;
    image.Create(4, 4, 32);
    image.Fill(pixel);
    return image;
}

TEST(FinishValues, BlendMixesValuesAndFadesTextures) {
    CFinish a, b, out;
    a.diffuse = 0.2f;
    b.diffuse = 1.0f;
    a.ambient = CRGBColor(0, 0, 0);
    b.ambient = CRGBColor(1, 0.5f, 0);
    EXPECT_EQ(a.Blend(0.25f, b, out), 0);
    EXPECT_FLOAT_EQ(out.diffuse, 0.4f);
    EXPECT_FLOAT_EQ(out.ambient.m_green, 0.125f);
    EXPECT_EQ(out.flags & CFinish::kTextureReplaced, 0u);

    // Only the first holds an image: it fades toward the other's base colour.
    a.texture = Solid(0xFFFF0000); // red
    b.colorMap.baseColor.Set(0, 0, 1, 0, 0);
    EXPECT_EQ(a.Blend(0.5f, b, out), 1);
    EXPECT_NE(out.flags & CFinish::kTextureReplaced, 0u);
    const uint32_t half = out.texture.GetPixel(0, 0);
    EXPECT_NEAR(int(half & 0xFF), 127, 1);
    EXPECT_NEAR(int((half >> 16) & 0xFF), 127, 1);

    // Only the second: toward the first's base colour with 1 - f.
    CFinish c;
    c.colorMap.baseColor.Set(0, 0, 0, 0, 0);
    out.texture.FreeImage();
    EXPECT_EQ(c.Blend(0.75f, a, out), 1);
    EXPECT_NEAR(int(out.texture.GetPixel(0, 0) & 0xFF), 191, 1);
}

TEST(FinishRecords, RoundTripAndOldVersions) {
    CFinish finish;
    finish.brilliance = 2;
    finish.crand = 0.1f;
    finish.irid = 0.3f;
    finish.iridThickness = 0.4f;
    finish.iridTurbulence = 0.5f;
    finish.metallic = 0.6f;
    finish.specular = 0.7f;
    finish.specularSize = 9;
    finish.flags = CFinish::kTwoSided;
    finish.reflection = CRGBColor(0.1f, 0.2f, 0.3f);
    finish.colorMap.baseColor.Set(0.9f, 0.8f, 0.7f, 0, 0);
    finish.normalMap.amount = 0.25f;
    finish.texture = Solid(0xFF00FF00);
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { finish.Serialize(ar); });
    CFinish read;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read.Serialize(ar); }), 0);
    EXPECT_TRUE(CFinish::IsEqual(finish, read));
    EXPECT_EQ(read.flags, CFinish::kTwoSided);
    EXPECT_FLOAT_EQ(read.specularSize, 9);
    EXPECT_FLOAT_EQ(read.colorMap.baseColor.m_green, 0.8f);
    EXPECT_FLOAT_EQ(read.normalMap.amount, 0.25f);
    ASSERT_TRUE(read.texture.IsValid());
    EXPECT_EQ(read.texture.GetPixel(3, 3), 0xFF00FF00u);

    // Version 1: flags, four colours and the shininess.
    kalvotest::ByteWriter v1;
    v1.U32(1).U32(0);
    auto colour = [&](float r, float g, float b) {
        // CColor record: version, the RGB record (version, blend object, three floats), two floats.
        const kalvotest::Bytes c = kalvotest::Store([&](KTArchive& ar) { CColor(r, g, b).Serialize(ar); });
        v1.Raw(c.data(), c.size());
    };
    colour(0.2f, 0.3f, 0.4f);
    colour(0.5f, 0.6f, 0.7f);
    colour(0, 0, 0);
    colour(0.3f, 0.4f, 0);
    v1.F32(64);
    CFinish old;
    ASSERT_EQ(kalvotest::Load(v1.bytes(), [&](KTArchive& ar) { old.Serialize(ar); }), 0);
    EXPECT_FLOAT_EQ(old.ambient.m_blue, 0.4f);
    EXPECT_FLOAT_EQ(old.colorMap.baseColor.m_red, 0.5f);
    EXPECT_FLOAT_EQ(old.diffuse, 1.0f);
    EXPECT_NEAR(old.phong, 0.5, 1e-6);
    EXPECT_NEAR(old.phongSize, 15.0, 1e-5);

    kalvotest::Bytes bad = bytes;
    kalvotest::PutWord(bad, 0, 5);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read.Serialize(ar); }),
              KTArchiveException::badSchema);
    bad.assign(bytes.begin(), bytes.begin() + 30);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read.Serialize(ar); }),
              KTArchiveException::endOfFile);
}

TEST(FinishTexture, RendersLitPatternsAndCopiesImages) {
    CFinish finish;
    // No pattern in either map: no texture.
    finish.texture = Solid(0xFFFFFFFF);
    finish.RenderTexture();
    EXPECT_FALSE(finish.texture.IsValid());

    // An image pattern alone: its image scaled, without progress.
    auto* pattern = new CImagePattern;
    pattern->image.bitmap = Solid(0xFFFF0000);
    finish.colorMap.SetPattern(pattern);
    int calls = 0;
    finish.RenderTexture([](void* c, int) { ++*static_cast<int*>(c); }, &calls);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(finish.texture.IsValid());
    EXPECT_EQ(finish.texture.GetWidth(), 256);
    EXPECT_EQ(finish.texture.GetPixel(100, 100) & 0xFFFFFF, 0x0000FFu);

    // A bump in the normal map: every pixel lit, progress after every row.
    finish.normalMap.SetPattern(new CPattern);
    std::vector<int> percents;
    finish.RenderTexture([](void* c, int p) { static_cast<std::vector<int>*>(c)->push_back(p); }, &percents);
    ASSERT_EQ(percents.size(), 256u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 99);
    ASSERT_EQ(finish.texture.GetWidth(), 256);
}

} // namespace
