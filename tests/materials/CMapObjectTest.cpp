#include "materials/patterns/CMapObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>

#include "materials/patterns/Noise.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

CColorMap* ColorStop(float position, float r, float g, float b, float extra = 0, float transparency = 0) {
    auto* stop = new CColorMap;
    stop->m_position = position;
    stop->baseColor.Set(r, g, b, extra, transparency);
    return stop;
}

CNormalMap* NormalStop(float position, double height, double slope, CPattern* pattern = nullptr) {
    auto* stop = new CNormalMap;
    stop->m_position = position;
    stop->heightSlope.Set(height, slope);
    stop->SetPattern(pattern);
    return stop;
}

// A colour map over a pattern of frequency 0 (raw values), with stops (position, red, green, blue).
CColorMap* RawMap(CColorMap& map, CPattern* pattern, std::initializer_list<std::array<float, 4>> stops) {
    pattern->frequency = 0;
    map.SetPattern(pattern);
    for (const auto& s : stops)
        map.InsertSorted(ColorStop(s[0], s[1], s[2], s[3]));
    return &map;
}

// A map over the default gradient: the value is the fractional part of |y|.
CColorMap BlackToWhite() {
    CColorMap map;
    map.SetPattern(new CGradientPattern);
    map.InsertSorted(ColorStop(0, 0, 0, 0));
    map.InsertSorted(ColorStop(1, 1, 1, 1));
    return map;
}

void ExpectColor(const CColor& c, float r, float g, float b, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.m_red, r, tolerance);
    EXPECT_NEAR(c.m_green, g, tolerance);
    EXPECT_NEAR(c.m_blue, b, tolerance);
}

CColor ColorAt(CColorMap& map, const CVector& p) {
    CColor out(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(map.ColorAt(nullptr, p, out));
    CColor f(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(map.ColorAtF(nullptr, {float(p.x), float(p.y), float(p.z)}, f));
    EXPECT_NEAR(f.m_red, out.m_red, 1e-5);
    EXPECT_NEAR(f.m_blue, out.m_blue, 1e-5);
    return out;
}

void ExpectVector(const CVector& a, const CVector& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

CVector Normalised(CVector v) {
    v.Normalize();
    return v;
}

} // namespace

TEST(ColorMap, BlendsTheStopsAroundThePatternValue) {
    CColorMap map = BlackToWhite();
    ExpectColor(ColorAt(map, {0, 0.25, 0}), 0.25f, 0.25f, 0.25f);
    ExpectColor(ColorAt(map, {0, 2.75, 0}), 0.75f, 0.75f, 0.75f);
    // Above the last stop: both brackets are the last stop.
    CColorMap high;
    RawMap(high, new CRadialPattern, {{0, 0, 0, 0}, {1, 1, 1, 1}});
    ExpectColor(ColorAt(high, {0, 0, -1}), 1, 1, 1); // 1.25
    // Two stops at one position make a hard edge.
    CColorMap edge;
    RawMap(edge, new CGradientPattern, {{0.6f, 1, 0, 0}, {0.6f, 0, 0, 1}});
    ExpectColor(ColorAt(edge, {0, 0.3, 0}), 1, 0, 0);
    ExpectColor(ColorAt(edge, {0, 0.6f, 0}), 1, 0, 0);
    ExpectColor(ColorAt(edge, {0, 0.61, 0}), 0, 0, 1);
    // All five channels blend; a not-a-number value takes the first stop instead of failing.
    CColorMap five;
    auto* g2 = new CGradientPattern;
    g2->frequency = 0;
    five.SetPattern(g2);
    five.InsertSorted(ColorStop(0, 0, 0, 0, 0, 0));
    five.InsertSorted(ColorStop(1, 1, 1, 1, 1, 1));
    const CColor c = ColorAt(five, {0, 0.5, 0});
    EXPECT_NEAR(c.m_extra, 0.5f, 1e-6);
    EXPECT_NEAR(c.m_transparency, 0.5f, 1e-6);
    ExpectColor(ColorAt(five, {0, kNaN, 0}), 0, 0, 0);
}

TEST(ColorMap, StopsAreMapsEvaluatedAtTheModulatedPoint) {
    // The outer pattern repeats y with width 1 and shifts x by 10 per tile; the inner stop's gradient
    // along x sees the shifted point.
    CColorMap map;
    auto* outer = new CGradientPattern;
    outer->frequency = 0;
    auto* repeat = new CRepeatModulator;
    repeat->axis = 1;
    repeat->width = 1;
    repeat->offset.Set(0.25, 0, 0);
    outer->modulators.AddModulator(repeat);
    map.SetPattern(outer);
    CColorMap* inner = ColorStop(1, 0, 0, 0);
    auto* across = new CGradientPattern;
    across->axis.Set(1, 0, 0);
    across->frequency = 0;
    inner->SetPattern(across);
    inner->InsertSorted(ColorStop(0, 0, 0, 0));
    inner->InsertSorted(ColorStop(1, 0, 1, 0));
    map.InsertSorted(ColorStop(0, 1, 0, 0));
    map.InsertSorted(inner);
    // y = 2.5: outer value 0.5 (halfway), point moved to x = 0.1 + 2 x 0.25 = 0.6 for the stops.
    const CColor c = ColorAt(map, {0.1, 2.5, 0});
    EXPECT_NEAR(c.m_red, 0.5f, 1e-6);
    EXPECT_NEAR(c.m_green, 0.5f * 0.6f, 1e-5);
}

TEST(ColorMap, PlainColoursAveragesAndPlainness) {
    CColorMap plain;
    plain.baseColor.Set(0.1f, 0.2f, 0.3f, 0, 0.5f);
    ExpectColor(ColorAt(plain, {1, 2, 3}), 0.1f, 0.2f, 0.3f);
    // Stops but no pattern: the base colour on both paths.
    CColorMap stopsOnly;
    stopsOnly.baseColor.SetRGB(0.7f, 0.6f, 0.5f);
    stopsOnly.InsertSorted(ColorStop(0, 1, 1, 1));
    ExpectColor(ColorAt(stopsOnly, {1, 2, 3}), 0.7f, 0.6f, 0.5f);
    // No stops and a procedural pattern: the caller's colour stays.
    CColorMap procedural;
    procedural.SetPattern(new CCheckerPattern);
    CColor keep(0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(procedural.ColorAt(nullptr, {0.5, 0.5, 0.5}, keep));
    ExpectColor(keep, 0.3f, 0.2f, 0.1f);

    // Average: red at 1 and blue at 3 give (0.25, 0, 0.75) anywhere, pattern or not.
    CColorMap average;
    average.average = 1;
    average.SetPattern(new CCheckerPattern);
    average.InsertSorted(ColorStop(1, 1, 0, 0));
    average.InsertSorted(ColorStop(3, 0, 0, 1));
    ExpectColor(ColorAt(average, {0.5, 7, -2}), 0.25f, 0, 0.75f);
    EXPECT_EQ(ColorAt(average, {0, 0, 0}).m_position, 0.0f);
    // All stops at 0 blend nothing: the caller's colour stays (no division by zero).
    CColorMap zero;
    zero.average = 1;
    zero.InsertSorted(ColorStop(0, 1, 0, 0));
    zero.InsertSorted(ColorStop(0, 0, 1, 0));
    ExpectColor(ColorAt(zero, {0, 0, 0}), 0.5f, 0.5f, 0.5f);

    // Mean colour: unweighted over the stops, or the base colour.
    const CColor mean = average.GetAverageColor();
    ExpectColor(mean, 0.5f, 0, 0.5f);
    ExpectColor(plain.GetAverageColor(), 0.1f, 0.2f, 0.3f);

    // Plainness: the base colour's, or every stop's; computed once, then carried.
    EXPECT_FALSE(plain.IsPlain());
    plain.baseColor.m_transparency = 0;
    EXPECT_FALSE(plain.IsPlain()); // cached
    CColorMap copy(plain);
    EXPECT_FALSE(copy.IsPlain());
    CColorMap stops;
    stops.InsertSorted(ColorStop(0, 1, 1, 1));
    stops.InsertSorted(ColorStop(1, 1, 1, 1, 0, 0.0005f));
    EXPECT_TRUE(stops.IsPlain());
    CColorMap oneClear;
    oneClear.InsertSorted(ColorStop(0, 1, 1, 1));
    oneClear.InsertSorted(ColorStop(1, 1, 1, 1, 0.5f, 0));
    EXPECT_FALSE(oneClear.IsPlain());
}

TEST(ColorMap, CopiesAreDeep) {
    CColorMap map = BlackToWhite();
    map.average = 1;
    CColorMap copy(map);
    ASSERT_EQ(copy.GetStopCount(), 2);
    ASSERT_NE(copy.GetPattern(), nullptr);
    EXPECT_NE(copy.GetPattern(), map.GetPattern());
    EXPECT_NE(copy.GetStops().GetHead(), map.GetStops().GetHead());
    EXPECT_EQ(copy.average, 1u);
    CColorMap assigned;
    assigned.SetPattern(new CCheckerPattern);
    assigned = map;
    EXPECT_TRUE(assigned.GetPattern()->IsKindOf(KT_RUNTIME_CLASS(CGradientPattern)));
    assigned = assigned;
    EXPECT_EQ(assigned.GetStopCount(), 2);
    std::unique_ptr<CBlendObject> clone(map.Clone());
    EXPECT_EQ(clone->GetRuntimeClass(), KT_RUNTIME_CLASS(CColorMap));
    map.DeletePattern();
    EXPECT_EQ(map.GetPattern(), nullptr);
    EXPECT_NE(static_cast<CColorMap&>(*clone).GetPattern(), nullptr);
}

TEST(NormalMap, PatternBumpsAndTheSlopeMethod) {
    const CVector point(0.3, 0.4, 0.2), up(0, 0, 1);
    // Without stops: the pattern's bump function, or false.
    CNormalMap checker;
    checker.SetPattern(new CCheckerPattern);
    CVector n = up;
    EXPECT_FALSE(checker.NormalAt(nullptr, point, 0.5, n));
    EXPECT_EQ(n, up);
    CNormalMap bumps;
    bumps.SetPattern(new CBumpsPattern);
    n = up;
    EXPECT_TRUE(bumps.NormalAt(nullptr, point, 0.7, n));
    ExpectVector(n, up + NoiseVector(point) * 0.7);
    // BlendNormal uses the map's own amount and normalises.
    n = up;
    EXPECT_TRUE(bumps.BlendNormal(nullptr, point, n));
    ExpectVector(n, Normalised(up + NoiseVector(point) * 0.5));
    // No pattern: the normal is left as it is, not normalised.
    CNormalMap empty;
    CVector longer(0, 0, 3);
    EXPECT_TRUE(empty.BlendNormal(nullptr, point, longer));
    EXPECT_EQ(longer, CVector(0, 0, 3));

    // A pattern without bump: the slope method. Where the pattern is the same at all four samples the
    // tetrahedron's directions cancel and the normal is only normalised.
    CVector deep(0, 0, 2);
    EXPECT_TRUE(checker.BlendNormal(nullptr, {0.5, 0.5, 0.5}, deep));
    ExpectVector(deep, {0, 0, 1}, 1e-5);

    // The stencil: four samples 0.02 along the directions, weighted by -5 x amount. A gradient rising
    // along y tilts the normal towards -y by 5 x amount x 0.02 x 4/3.
    CNormalMap slopes;
    auto* gradient = new CGradientPattern;
    gradient->frequency = 0;
    slopes.SetPattern(gradient);
    slopes.useSlopes = 1;
    slopes.amount = 1;
    n = up;
    ASSERT_TRUE(slopes.BlendNormal(nullptr, point, n));
    CVector expected = up;
    for (const CVector& d : CNormalMap::SlopeDirectionTable)
        expected += d * (double(float(gradient->Evaluate(point + d * 0.02))) * -5.0);
    ExpectVector(n, Normalised(expected), 1e-12);
    ExpectVector(n, Normalised({0, -5 * 0.02 * 4.0 / 3.0, 1}), 2e-5);
    CSVector f(0, 0, 1);
    ASSERT_TRUE(slopes.BlendNormalF(nullptr, {0.3f, 0.4f, 0.2f}, f));
    EXPECT_NEAR(f.y, n.y, 1e-5);
    EXPECT_NEAR(f.z, n.z, 1e-5);

    // As a stop of another normal map, a map without stops over a bump-less pattern perturbs through
    // the slope method instead of answering false.
    CNormalMap outer;
    auto* flat = new CGradientPattern;
    flat->axis.Set(0, 0, 1);
    outer.SetPattern(flat);
    auto* gradientStop = new CGradientPattern;
    gradientStop->frequency = 0;
    outer.InsertSorted(NormalStop(0.5f, 0, 0, gradientStop));
    n = up;
    ASSERT_TRUE(outer.NormalAt(nullptr, point, 9.0, n)); // the argument amount is not used
    ExpectVector(n, Normalised({0, -0.5 * 5 * 0.02 * 4.0 / 3.0, 1}), 2e-5);
}

TEST(NormalMap, StopsBlendHeightsAndNormals) {
    // SlopeValue runs from the stop at or above the value (t = 0) to the one below it (t = 1).
    CNormalMap heights;
    heights.InsertSorted(NormalStop(0, 0, 0));
    heights.InsertSorted(NormalStop(1, 1, 0));
    EXPECT_NEAR(heights.SlopeValue(0.5), 0.5, 1e-12);
    EXPECT_NEAR(heights.SlopeValue(1.0), 1.0, 1e-12);
    EXPECT_NEAR(heights.SlopeValue(-2.0), 0.0, 1e-12);
    CNormalMap curved;
    curved.InsertSorted(NormalStop(0, 0, 1));
    curved.InsertSorted(NormalStop(1, 0.5, 0));
    // t = 0.75 from the upper stop (h0 0.5, s0 0) to the lower (h1 0, s1 1):
    // (1 + 0 + 1) 0.421875 - (1.5 + 0 + 1) 0.5625 + 0 + 0.5 = -0.0625.
    EXPECT_NEAR(curved.SlopeValue(0.25), -0.0625, 1e-12);
    EXPECT_EQ(CNormalMap().SlopeValue(0.3), 0.3);
    EXPECT_DOUBLE_EQ(HermiteStep(0.5, 1, 0, 0, 0), 0.5);

    // Bracketing: the two stops' own normals at the modulated point, blended by t and normalised.
    const CVector point(1.3, 0.25, -0.6), up(0, 0, 1);
    CNormalMap blend;
    auto* gradient = new CGradientPattern;
    gradient->frequency = 0;
    blend.SetPattern(gradient);
    CNormalMap* low = NormalStop(0, 0, 0, new CBumpsPattern);
    CNormalMap* high = NormalStop(1, 0, 0, new CWrinklePattern);
    high->amount = 2;
    blend.InsertSorted(low);
    blend.InsertSorted(high);
    CVector a = up, b = up;
    high->BlendNormal(nullptr, point, a);
    low->BlendNormal(nullptr, point, b);
    CVector n = up;
    ASSERT_TRUE(blend.NormalAt(nullptr, point, 0.1, n));
    ExpectVector(n, Normalised(a * 0.25 + b * 0.75), 1e-9);

    // Averaging: every stop's NormalAt with the map's amount, weighted by position.
    CNormalMap average;
    average.average = 1;
    average.amount = 0.3f;
    average.InsertSorted(NormalStop(1, 0, 0, new CBumpsPattern));
    average.InsertSorted(NormalStop(3, 0, 0, new CDentPattern));
    CVector one = up, three = up;
    CBumpsPattern().NormalAt(nullptr, point, double(0.3f), one);
    CDentPattern().NormalAt(nullptr, point, double(0.3f), three);
    n = up;
    ASSERT_TRUE(average.NormalAt(nullptr, point, 5, n));
    ExpectVector(n, Normalised((one * 1 + three * 3) * 0.25), 1e-9);
    // Stops all at 0: only normalised.
    CNormalMap zero;
    zero.average = 1;
    zero.InsertSorted(NormalStop(0, 0, 0, new CBumpsPattern));
    CVector twice(0, 0, 2);
    ASSERT_TRUE(zero.NormalAt(nullptr, point, 1, twice));
    ExpectVector(twice, up);
}

TEST(MapArchive, RoundTripsNestedMaps) {
    CColorMap map = BlackToWhite();
    map.average = 1;
    map.baseColor.Set(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    map.m_position = 0.75f;
    static_cast<CColorMap*>(map.GetStops().GetTail())->SetPattern(new CCheckerPattern);
    map.IsPlain();
    Bytes bytes = Store([&](KTArchive& ar) { map.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 1u);                // colour map
    EXPECT_EQ(Word(bytes, 4), 1u);                // map object
    EXPECT_EQ(Word(bytes, 8), 1u);                // blend list
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 1u); // cache valid
    CColorMap back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.average, 1u);
    EXPECT_EQ(back.m_position, 0.75f);
    EXPECT_EQ(back.baseColor, map.baseColor);
    EXPECT_EQ(back.cacheValid, 1u);
    EXPECT_EQ(back.cachedPlain, map.cachedPlain);
    ASSERT_EQ(back.GetStopCount(), 2);
    ASSERT_NE(back.GetPattern(), nullptr);
    EXPECT_TRUE(back.GetPattern()->IsKindOf(KT_RUNTIME_CLASS(CGradientPattern)));
    const auto* tail = static_cast<const CColorMap*>(back.GetStops().GetTail());
    ASSERT_NE(tail->GetPattern(), nullptr);
    EXPECT_TRUE(tail->GetPattern()->IsKindOf(KT_RUNTIME_CLASS(CCheckerPattern)));
    back.average = 0;
    map.average = 0;
    EXPECT_EQ(ColorAt(back, {0, 0.4, 0}), ColorAt(map, {0, 0.4, 0}));

    CNormalMap normal;
    normal.amount = 0.25f;
    normal.useSlopes = 1;
    normal.heightSlope.Set(0.5, -2);
    normal.SetPattern(new CWavePattern);
    normal.InsertSorted(NormalStop(0.3f, 1.5, 2.5, new CRipplePattern));
    Bytes normalBytes = Store([&](KTArchive& ar) { normal.Serialize(ar); });
    CNormalMap normalBack;
    ASSERT_EQ(Load(normalBytes, [&](KTArchive& ar) { normalBack.Serialize(ar); }), 0);
    EXPECT_EQ(normalBack.amount, 0.25f);
    EXPECT_EQ(normalBack.useSlopes, 1u);
    EXPECT_EQ(normalBack.heightSlope.u, 0.5);
    EXPECT_EQ(normalBack.heightSlope.v, -2);
    ASSERT_EQ(normalBack.GetStopCount(), 1);
    const auto* stop = static_cast<const CNormalMap*>(normalBack.GetStops().GetHead());
    EXPECT_EQ(stop->heightSlope.v, 2.5);
    EXPECT_EQ(stop->m_position, 0.3f);
    CVector n1(0, 0, 1), n2(0, 0, 1);
    normal.NormalAt(nullptr, {0.2, 0.3, 0.4}, 1, n1);
    normalBack.NormalAt(nullptr, {0.2, 0.3, 0.4}, 1, n2);
    EXPECT_EQ(n1, n2);
}

TEST(MapArchive, HostileRecordsRaiseClearCauses) {
    CColorMap map = BlackToWhite();
    const Bytes good = Store([&](KTArchive& ar) { map.Serialize(ar); });
    for (size_t at : {size_t(0), size_t(4)}) {
        Bytes bad = good;
        PutWord(bad, at, 3);
        CColorMap back;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema) << at;
    }
    for (size_t cut = 1; cut < good.size(); ++cut) {
        Bytes shortened(good.begin(), good.begin() + long(cut));
        CColorMap back;
        const int cause = Load(shortened, [&](KTArchive& ar) { back.Serialize(ar); });
        EXPECT_TRUE(cause == KTArchiveException::endOfFile || cause == KTArchiveException::badClass)
            << cut << " " << cause;
    }
    // A colour stop that is not a colour map, a normal stop that is not a normal map.
    auto mapWithStop = [](uint32_t outerVersionWords, CBlendObject* stop) {
        return Store([&](KTArchive& ar) {
            for (uint32_t i = 0; i < outerVersionWords; ++i)
                ar.WriteDWord(1);
            ar.WriteDWord(1);    // blend list
            ar.WriteDWord(1);    // blend object
            ar.WriteFloat(0.0f); // position
            ar.WriteCount(1);
            ar.WriteObject(stop);
            ar.WriteDWord(0); // average
            ar.WriteObject(nullptr);
        });
    };
    CColor colour;
    CColorMap colourMap;
    {
        CColorMap back;
        EXPECT_EQ(Load(mapWithStop(2, &colour), [&](KTArchive& ar) { back.Serialize(ar); }),
                  KTArchiveException::badClass);
        EXPECT_EQ(back.GetStopCount(), 0);
        CNormalMap normalBack;
        EXPECT_EQ(Load(mapWithStop(2, &colourMap), [&](KTArchive& ar) { normalBack.Serialize(ar); }),
                  KTArchiveException::badClass);
        EXPECT_EQ(normalBack.GetStopCount(), 0);
    }
    // A pattern slot holding another class, and one pattern stored for two maps.
    CNoiseModulator notAPattern;
    Bytes wrongPattern = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteFloat(0.0f);
        ar.WriteCount(0);
        ar.WriteDWord(0);
        ar.WriteObject(&notAPattern);
    });
    CColorMap back;
    EXPECT_EQ(Load(wrongPattern, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badClass);
    EXPECT_EQ(back.GetPattern(), nullptr);
    CCheckerPattern shared;
    CColorMap first, second;
    Bytes sharedPattern = Store([&](KTArchive& ar) {
        ar.WriteObject(&shared);
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteFloat(0.0f);
        ar.WriteCount(0);
        ar.WriteDWord(0);
        ar.WriteObject(&shared);
    });
    KTObject* loaded = nullptr;
    EXPECT_EQ(Load(sharedPattern,
                   [&](KTArchive& ar) {
                       loaded = ar.ReadObject(nullptr);
                       back.Serialize(ar);
                   }),
              KTArchiveException::badIndex);
    delete loaded;
    EXPECT_EQ(back.GetPattern(), nullptr);
}

TEST(MapKeyMode, FollowsThePatternAlsoThroughTheRecord) {
    CColorMap plain;
    plain.baseColor.Set(0.2f, 0.4f, 0.6f, 0, 0);
    EXPECT_FALSE(plain.IsKeyMode());
    CColorMap keyed = BlackToWhite();
    EXPECT_TRUE(keyed.IsKeyMode());
    for (CColorMap* map : {&plain, &keyed}) {
        Bytes bytes = Store([&](KTArchive& ar) { map->Serialize(ar); });
        CColorMap back;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
        EXPECT_EQ(back.IsKeyMode(), map->IsKeyMode());
    }
    keyed.SetPattern(nullptr);
    EXPECT_FALSE(keyed.IsKeyMode());
}
