/*
 * Compares the procedural patterns with values worked out by hand and with formulas rebuilt here
 * from the noise and wave helpers, then checks their ranges, periods, default colour stops and
 * archive records. One table of factories drives the loops over kinds, so each pass starts from a
 * fresh pattern with its defaults. Points come from a fixed generator, which makes a failure
 * repeatable. Where modulators matter, the test first works out the noise or the moved point
 * itself and then expects the pattern to agree. Many checks run the double and the float path side
 * by side.
 */
#include "materials/patterns/ProceduralPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "materials/patterns/Noise.h"
#include "movie/CColor.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.14159265358979323846;

// One row of the table behind the loops over kinds. The name labels failures and is also the class
// name expected of an object read back from an archive.
struct Kind {
    const char* name;
    std::function<CPattern*()> make;
    double low, high; // the raw value's range
};

template <class T> CPattern* Make() {
    return new T;
}

// Every kind, with the range its raw value stays in (turbulence kinds without a noise modulator).
const std::vector<Kind>& Kinds() {
    // Marble and agate have the range 0 to 0 because they give 0 without noise. Granite's top is
    // six octaves of at most 0.5 each, halving in weight: 0.5 * (1 + 1/2 + ... + 1/32) = 0.984375.
    // Bounds of 1e9 stand for a side with no tight limit.
    static const std::vector<Kind> kinds = {
        {"CAgatePattern", Make<CAgatePattern>, 0, 0},
        {"CBrickPattern", Make<CBrickPattern>, 0, 1},
        {"CBumpsPattern", Make<CBumpsPattern>, 0, 1},
        {"CCheckerPattern", Make<CCheckerPattern>, 0, 1},
        {"CConcentricSpherePattern", Make<CConcentricSpherePattern>, 0, 1},
        {"CDentPattern", Make<CDentPattern>, 0, 1},
        {"CFracturePattern", Make<CFracturePattern>, 0, 1},
        {"CGradientPattern", Make<CGradientPattern>, 0, 1},
        {"CGranitePattern", Make<CGranitePattern>, 0, 0.984375},
        {"CHexagonPattern", Make<CHexagonPattern>, 0, 2},
        {"CMandelbrotPattern",
         [] {
             auto* m = new CMandelbrotPattern;
             m->iterations = 20;
             return m;
         },
         0, 1},
        {"CMarblePattern", Make<CMarblePattern>, 0, 0},
        {"CQuiltPattern", Make<CQuiltPattern>, 0, 1},
        {"CRadialPattern", Make<CRadialPattern>, 0.25, 1.25},
        {"CRipplePattern", Make<CRipplePattern>, 0, 1},
        {"CSmoothRandomPattern", Make<CSmoothRandomPattern>, 0, 1},
        {"CSpiralPattern", Make<CSpiralPattern>, -1e9, 1e9},
        {"CSpottedPattern", Make<CSpottedPattern>, 0, 1},
        {"CTriangularWaveSpiralPattern", Make<CTriangularWaveSpiralPattern>, 0, 2},
        {"CWavePattern", Make<CWavePattern>, -1e9, 1e9},
        {"CWoodPattern", Make<CWoodPattern>, 0, 1e9},
        {"CWrinklePattern", Make<CWrinklePattern>, 0, 1},
    };
    return kinds;
}

// The const reference lets a test pass a temporary pattern, which lives until the end of the full
// expression.
double Value(const CPattern& p, double x, double y, double z) {
    return p.ValueAt({x, y, z});
}

std::vector<CVector> SamplePoints(int count, double extent) {
    std::vector<CVector> points;
    uint32_t seed = 3;
    // The unsigned product wraps by definition, so the sequence is the same on every platform. The
    // top 24 bits divided by 2^24 give 0 up to but not including 1, which is then spread over
    // -extent to extent.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return ((seed >> 8) / double(1 << 24) - 0.5) * 2 * extent;
    };
    for (int i = 0; i < count; ++i) {
        // Declarators are evaluated in order, so x, y and z are three successive draws whatever
        // the compiler.
        const double x = next(), y = next(), z = next();
        points.push_back({x, y, z});
    }
    return points;
}

} // namespace

TEST(ProceduralPatterns, HandComputedValues) {
    CCheckerPattern checker;
    CRadialPattern radial;
    CGradientPattern gradient, diagonal, none;
    diagonal.axis.Set(1, 1, 0);
    none.axis.Set(0, 0, 0);
    CConcentricSpherePattern spheres;
    CSpiralPattern spiral, twoArms(2);
    CTriangularWaveSpiralPattern triangular;
    CHexagonPattern hexagon;
    CBrickPattern brick;
    CMandelbrotPattern mandelbrot;
    mandelbrot.iterations = 10;
    CQuiltPattern quilt, shaped(0.3f, 0.8f);
    CSpottedPattern spotted;
    CWoodPattern wood;
    CMarblePattern marble;
    CAgatePattern agate;
    // The rows refer to the pattern objects above instead of copying them, so settings such as the
    // ten iterations must be in place before the loop. Two rows traced: the spheres see a length
    // of 2.5 and keep the fraction 0.5; the spiral at (-2, 0, 0) adds its radius 2 to an angle
    // share of 0.75.
    const struct {
        const char* what;
        const CPattern& pattern;
        CVector p;
        double expected;
    } cases[] = {
        {"checker just past 1", checker, {0.9995, 0, 0}, 1},
        {"checker -1 is odd", checker, {-0.5, 0, 0}, 1},
        {"checker centre", checker, {0.5, 0.5, 0.5}, 0},
        {"checker two odd cells", checker, {1.5, 1.5, 0.5}, 0},
        {"radial on the axis", radial, {0, 5, 0.0005}, 0.25},
        {"radial +z", radial, {0, 0, 1}, 0.75},
        {"radial +x", radial, {1, 0, 0}, 1.0},
        {"radial -z", radial, {0, 0, -1}, 1.25},
        {"gradient along y", gradient, {7, 2.25, 3}, 0.25},
        {"gradient negative y", gradient, {0, -2.25, 0}, 0.25},
        {"gradient x and y", diagonal, {0.75, 0.5, 9}, 0.25},
        {"gradient of no axis", none, {0.75, 0.5, 9}, 0},
        {"spheres at 2.5", spheres, {1.5, 2, 0}, 0.5},
        {"spiral one arm", spiral, {1, 0, 0}, 1.25},
        {"spiral two arms at +y", twoArms, {0, 1, 0}, 2.0},
        {"spiral origin", spiral, {0, 0, 0.5}, 0.5},
        {"spiral -x", spiral, {-2, 0, 0}, 0.75 + 2},
        {"triangular spiral", triangular, {1, 0, 0}, 0.5},
        {"hexagon origin", hexagon, {0, 0, 0}, 0},
        {"hexagon middle column", hexagon, {1.25, 0, 0}, 2},
        {"hexagon slanted cell above", hexagon, {0.75, 0, 0.5}, 2},
        {"hexagon slanted cell below", hexagon, {0.75, 0, 0.2}, 0},
        {"brick horizontal mortar", brick, {1, 2.75, 1}, 0},
        {"brick inside", brick, {1, 1.5, 1}, 1},
        {"brick vertical mortar", brick, {7.6, 1.5, 1}, 0},
        {"brick shifted course", brick, {1, 4.5, 1}, 1},
        {"brick shifted vertical mortar", brick, {3.6, 4.5, 1}, 0},
        {"mandelbrot escapes at once", mandelbrot, {2, 2, 0}, 0},
        {"mandelbrot second step", mandelbrot, {1, 0, 0}, 0.1},
        {"mandelbrot never escapes", mandelbrot, {0, 0, 0}, 1},
        {"quilt cell centre", quilt, {0.5, 0.5, 0.5}, 0},
        {"quilt shaped", shaped, {0.2, 0.7, -0.4}, 0.09111916607722441},
        {"spotted at pi/2", spotted, {kPi / 2, kPi / 2, kPi / 2}, 1},
        {"spotted at 0", spotted, {0, 0, 0}, 0},
        {"wood without noise", wood, {3, 4, 9}, 5},
        {"marble without noise", marble, {3, 4, 9}, 0},
        {"agate without noise", agate, {3, 4, 9}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.pattern.ValueAt(c.p), c.expected, 1e-8) << c.what; // controls are floats
        // The point is narrowed to float before the call, so this path carries rounding in its
        // input as well as its arithmetic and gets a wider tolerance.
        const CSVector f(float(c.p.x), float(c.p.y), float(c.p.z));
        EXPECT_NEAR(c.pattern.ValueAtF(f), c.expected, 2e-5) << c.what << " (float)";
    }

    // Noise kinds at a lattice point, where noise is half a gradient entry plus 0.5.
    const double n = Noise({3, -2, 5});
    // Exact equality is meant: these two kinds return the noise unchanged. The dent cubes it, so
    // its check allows a few units in the last place.
    EXPECT_EQ(Value(CBumpsPattern(), 3, -2, 5), n);
    EXPECT_EQ(Value(CSmoothRandomPattern(), 3, -2, 5), n);
    EXPECT_DOUBLE_EQ(Value(CDentPattern(), 3, -2, 5), n * n * n);
    // Granite and wrinkle at lattice points: every octave lands on lattice points too.
    const CVector p(1, 2, 3);
    // The frequency runs 4, 8, up to 128 while the weight falls from 1 to 1/32. Whole multiples of
    // a whole point stay whole, as the comment above relies on.
    double granite = 0;
    for (int i = 0, s = 1; i < 6; ++i, s *= 2)
        granite += std::fabs(0.5 - Noise(p * (4.0 * s))) / s;
    EXPECT_NEAR(Value(CGranitePattern(), 1, 2, 3), granite, 1e-12);
    // Ten octaves with weights 1, 1/2, down to 1/512 add up to just under 2, so the final factor
    // of 0.5 brings the value into 0 to 1.
    double wrinkle = Noise(p);
    for (int i = 1; i <= 9; ++i)
        wrinkle += std::pow(0.5, i) * Noise(p * std::pow(2.0, i));
    EXPECT_NEAR(Value(CWrinklePattern(), 1, 2, 3), wrinkle * 0.5, 1e-12);

    // Iteration counts of 0 or less give the no-escape value instead of dividing by zero; a count of
    // two thousand million ends.
    for (int32_t count : {0, -5, 0x7FFFFFFF}) {
        // This overwrites the ten iterations the table needed, so it has to follow that loop. Both
        // points stay bounded for any count: the origin stays at 0, and 0.1 settles near 0.113, so
        // 1 is the right answer even for the largest count.
        mandelbrot.iterations = count;
        EXPECT_EQ(mandelbrot.ValueAt({0, 0, 0}), 1.0) << count;
        EXPECT_EQ(mandelbrot.ValueAtF({0.1f, 0, 0}), 1.0f) << count;
    }
}

TEST(ProceduralPatterns, TurbulenceKindsReadTheRememberedNoiseModulator) {
    auto* noise = new CNoiseModulator;
    noise->octaves = 3;
    noise->lambda = 2;
    noise->omega = 0.5f;
    // Three different scales make a mix-up of axes show. The factors 0.5 and 0.25 in the expected
    // values below equal the x and y scales set here.
    noise->scale.Set(0.5, 0.25, 2);
    const CVector p(0.3, -1.2, 2.7);
    const double t = noise->Turbulence(p);
    CVector tv;
    noise->TurbulenceVector(tv, p);

    CMarblePattern marble;
    // The original goes to marble and the other patterns get clones, so no two modulator lists
    // hold the same object. The original is still read for cloning further down, so marble has to
    // stay alive until then.
    marble.modulators.AddNoiseModulator(noise);
    EXPECT_NEAR(marble.ValueAt(p), p.x + t * 0.5, 1e-12);

    CAgatePattern agate;
    agate.turbulenceScale = 1.5;
    agate.modulators.AddNoiseModulator(static_cast<CNoiseModulator*>(noise->Clone()));
    // The sine lies in -1 to 1; adding 1 and halving brings it to 0 to 1 before the power, which
    // would give a not-a-number for a negative base. The 1.5 is the turbulenceScale set above.
    EXPECT_NEAR(agate.ValueAt(p), std::pow((SineCycle(1.1 * p.z + 1.3 * t * 1.5) + 1) * 0.5, 0.77), 1e-12);

    CWoodPattern wood;
    wood.modulators.AddNoiseModulator(static_cast<CNoiseModulator*>(noise->Clone()));
    // The noise shifts the centre of the rings by a sine of each coordinate, so a ring moves by at
    // most 1 along x and along y.
    const double a = SineCycle((p.x + tv.x) * 0.5), b = SineCycle((p.y + tv.y) * 0.25);
    EXPECT_NEAR(wood.ValueAt(p), std::hypot(p.x + a, p.y + b), 1e-12);

    CSpiralPattern spiral;
    spiral.modulators.AddNoiseModulator(static_cast<CNoiseModulator*>(noise->Clone()));
    // A spiral without modulators serves as the reference: noise may only add t * 0.5 to its
    // value.
    CSpiralPattern plain;
    EXPECT_NEAR(spiral.ValueAt(p), plain.ValueAt(p) + t * 0.5, 1e-12);
    CTriangularWaveSpiralPattern triangular;
    triangular.modulators.AddNoiseModulator(static_cast<CNoiseModulator*>(noise->Clone()));
    const double r = std::hypot(p.x, p.y);
    // The noise enters the spiral term alone; the second wave takes the bare radius. Two waves of
    // 0 to 1 each explain the range of 0 to 2 in the table.
    EXPECT_NEAR(triangular.ValueAt(p), TriangleWave(plain.ValueAt(p) + t * 0.5) + TriangleWave(r), 1e-12);
}

TEST(ProceduralPatterns, WaveAndRippleSumTheTenSources) {
    CWavePattern wave;
    wave.frequency = 3;
    wave.phase = 0.25f;
    CRipplePattern ripple;
    ripple.frequency = 2;
    ripple.phase = 0.5f;
    for (const CVector& p : SamplePoints(20, 3)) {
        double w = 0, r = 0;
        for (int i = 0; i < WaveCount; ++i) {
            // A point lying on a source is counted as being at distance 1 in this reference sum.
            double l = (p - GetWaveSource(i)).Length();
            if (l == 0)
                l = 1;
            // A wave source is weighted down by its own frequency, while the ripple below treats
            // its sources alike. The divisor 10 in the checks is a literal, so it has to agree
            // with WaveCount.
            w += SineCycle(l * 3 * WaveFrequencyTable[i] + 0.25) / WaveFrequencyTable[i];
            r += SineCycle(0.5 + 2 * l);
        }
        EXPECT_NEAR(wave.ValueAt(p), 0.2 * (2.5 + w / 10), 1e-12);
        EXPECT_NEAR(ripple.ValueAt(p), (r / 10 + 1) * 0.5, 1e-12);
        EXPECT_GE(ripple.ValueAt(p), 0.0);
        EXPECT_LE(ripple.ValueAt(p), 1.0);
    }
}

TEST(ProceduralPatterns, BumpFunctionsAddTheirOwnPerturbation) {
    // A modulator in every list shows that the bump runs it first.
    auto withShift = [](CPattern* p) {
        auto* repeat = new CRepeatModulator;
        repeat->width = 1.5f;
        p->modulators.AddModulator(repeat);
        return std::unique_ptr<CPattern>(p);
    };
    // The start normal is deliberately compared without scaling: its length is about 0.93, so a
    // bump function that normalised its result would not match the plain sums expected below.
    const CVector point(2.3, -0.7, 0.45), start(0.1, 0.2, 0.9);
    const double amount = 0.8;
    // Runs the double and the float function from the same start, checks that they agree, and
    // returns only what the double one added to the normal.
    auto bumped = [&](CPattern& p) {
        CVector n = start;
        EXPECT_TRUE(p.NormalAt(nullptr, point, amount, n));
        CSVector f(float(start.x), float(start.y), float(start.z));
        EXPECT_TRUE(p.NormalAtF(nullptr, {float(point.x), float(point.y), float(point.z)}, float(amount), f));
        EXPECT_NEAR(f.x, n.x, 1e-4);
        EXPECT_NEAR(f.y, n.y, 1e-4);
        EXPECT_NEAR(f.z, n.z, 1e-4);
        return n - start;
    };
    // Gives the point as the pattern's own modulators leave it. The deduced return type is a
    // value, so nothing refers to the local q afterwards.
    auto moved = [&](const CPattern& p) {
        CVector q;
        return p.modulators.Apply(q, point);
    };
    auto near = [](const CVector& a, const CVector& b) {
        EXPECT_NEAR(a.x, b.x, 1e-12);
        EXPECT_NEAR(a.y, b.y, 1e-12);
        EXPECT_NEAR(a.z, b.z, 1e-12);
    };

    auto bumps = withShift(new CBumpsPattern);
    const CVector q = moved(*bumps);
    // Shows that the modulator really moves the point; otherwise the checks below would pass even
    // if a bump function ignored it. The other patterns get an equal modulator, so q serves for
    // them as well.
    EXPECT_NE(q.x, point.x);
    near(bumped(*bumps), NoiseVector(q) * amount);

    auto dent = withShift(new CDentPattern);
    const double n = Noise(q);
    near(bumped(*dent), NoiseVector(q) * (n * n * n * amount));

    auto wrinkle = withShift(new CWrinklePattern);
    // Ten octaves, from 2 to 1024, each weighted by 1 / s. Taking absolute values per component
    // means the sum is never negative on any axis.
    CVector sum;
    for (double s = 2; s <= 1024; s *= 2) {
        const CVector v = NoiseVector(q * s);
        sum += CVector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)) * (1 / s);
    }
    near(bumped(*wrinkle), sum * amount);

    auto quilt = withShift(new CQuiltPattern(0.2f, 0.9f));
    // The y cell is the ceiling less 1, which differs from the floor only on whole numbers: y = 2
    // belongs to cell 1 with offset 0.5, not to cell 2 with offset -0.5.
    CVector d(q.x - std::floor(q.x) - 0.5, q.y - (-std::floor(-q.y) - 1) - 0.5, q.z - std::floor(q.z) - 0.5);
    const double t = d.Length(), u = 1 - t;
    // A cubic curve in t from 0 to 1 with the two controls as its inner weights. They are written
    // as double(0.2f) because the pattern holds floats: 0.2f is about 3e-9 away from 0.2, far more
    // than the 1e-12 allowed.
    const double f = (3 * t * u * u * double(0.2f) + 3 * t * t * u * double(0.9f) + t * t * t) * 1.154700538;
    near(bumped(*quilt), d * (amount * f));

    auto wave = withShift(new CWavePattern);
    wave->frequency = 2;
    wave->phase = 0.1f;
    auto ripple = withShift(new CRipplePattern);
    ripple->frequency = 2;
    ripple->phase = 0.1f;
    CVector waveSum, rippleSum;
    for (int i = 0; i < WaveCount; ++i) {
        const CVector D = q - GetWaveSource(i);
        const double L = D.Length();
        const double fw = WaveFrequencyTable[i];
        // The amount scales the sine for the wave but is added to it for the ripple, so a ripple
        // with amount 0 still tilts the normal. Dividing D by L leaves only its direction, and the
        // 10 averages over the sources.
        waveSum += D * (SineCycle(2 * L * fw + double(0.1f)) * amount / fw / (10 * L));
        rippleSum += D * ((SineCycle(L * 2 + double(0.1f)) + amount) / (10 * L));
    }
    near(bumped(*wave), waveSum);
    near(bumped(*ripple), rippleSum);

    // The kinds without a bump function answer false and leave the normal alone.
    for (const Kind& k : Kinds()) {
        std::unique_ptr<CPattern> p(k.make());
        const std::string name = k.name;
        // A new kind that has a bump function must be named here, or the check below fails for it.
        if (name == "CBumpsPattern" || name == "CDentPattern" || name == "CWrinklePattern" ||
            name == "CQuiltPattern" || name == "CWavePattern" || name == "CRipplePattern")
            continue;
        CVector normal = start;
        EXPECT_FALSE(p->NormalAt(nullptr, point, amount, normal)) << name;
        EXPECT_EQ(normal, start) << name;
    }
}

TEST(ProceduralPatterns, RangesPeriodsAndHostileCoordinates) {
    const std::vector<CVector> points = SamplePoints(300, 20);
    for (const Kind& k : Kinds()) {
        std::unique_ptr<CPattern> p(k.make());
        for (const CVector& q : points) {
            const double v = p->ValueAt(q);
            // ASSERT ends the test at the first point out of range instead of reporting hundreds
            // of them.
            ASSERT_GE(v, k.low) << k.name << " at " << q.x << " " << q.y << " " << q.z;
            ASSERT_LE(v, k.high) << k.name;
            const float f = p->ValueAtF({float(q.x), float(q.y), float(q.z)});
            ASSERT_GE(f, float(k.low)) << k.name;
            // The slack is a factor, so a range that ends at 0 gets none: marble and agate must
            // give exactly 0 in float too.
            ASSERT_LE(f, float(k.high) * 1.0001f) << k.name;
        }
        // Coordinates near the ±1e17 bound and not-a-number ones give a value or a not-a-number, and
        // the pipeline's wrap keeps finite results in range.
        for (const CVector& q : {CVector(1e17, -1e17, 1e17), CVector(-1e17, 3, 1e16), CVector(kNaN, 0, 0),
                                 CVector(0, kNaN, kNaN), CVector(4e9, -4e9, 2.5e9)}) {
            const double v = p->ValueAt(q);
            // Only an infinite value is rejected here; a not-a-number is an accepted answer.
            EXPECT_TRUE(std::isnan(v) || std::isfinite(v)) << k.name;
            const double e = p->Evaluate(q);
            if (std::isfinite(e)) {
                EXPECT_GE(e, 0.0) << k.name;
            }
            // The result is dropped on purpose: this call and the bump below only have to return
            // for such coordinates.
            p->ValueAtF({float(q.x), float(q.y), float(q.z)});
            CVector normal(0, 0, 1);
            p->NormalAt(nullptr, q, 0.5, normal);
        }
    }
    // Periods.
    CCheckerPattern checker;
    CHexagonPattern hexagon;
    CBrickPattern brick;
    CGradientPattern gradient;
    CConcentricSpherePattern spheres;
    for (const CVector& q : SamplePoints(200, 10)) {
        // One step along an axis flips the checker and two steps restore it, so this line and the
        // next together pin the cell size to 1.
        EXPECT_EQ(checker.ValueAt(q), checker.ValueAt(q + CVector(2, 0, 0)));
        EXPECT_NE(checker.ValueAt(q), checker.ValueAt(q + CVector(0, 1, 0)));
        EXPECT_EQ(hexagon.ValueAt(q), hexagon.ValueAt({-q.x, q.y, q.z}));
        // Points at or barely beyond a multiple of 0.5 in x are left out, since adding 3 could
        // round them into the neighbouring column. The shift is compared for positive z alone.
        if (std::fabs(std::fmod(q.x, 0.5)) > 1e-6 && q.z > 0) {
            EXPECT_EQ(hexagon.ValueAt(q), hexagon.ValueAt(q + CVector(3, 0, 6 * 0.866025404))) << q.x;
        }
        EXPECT_EQ(brick.ValueAt(q), brick.ValueAt(q + CVector(0, 6, 0)));
        const CVector above(q.x, std::fabs(q.y), q.z); // |y| mirrors the gradient at 0
        EXPECT_NEAR(gradient.ValueAt(above), gradient.ValueAt(above + CVector(5, 3, -1)), 1e-9);
        const double r = q.Length();
        // Scaling by (r + 1) / r makes the length r + 1, so the point moves out by one whole
        // shell: 2.5 and 3.5 both leave the fraction 0.5.
        EXPECT_NEAR(spheres.ValueAt(q), spheres.ValueAt(q * ((r + 1) / r)), 1e-9);
    }
    // Fracture: 0 where two cell points are equally near; a scan across a boundary finds a near-zero.
    CFracturePattern fracture;
    // The scan steps by 0.001, so a boundary lies at most 0.0005 from the nearest sample. The
    // lowest value is therefore small but seldom exactly 0.
    double lowest = 1;
    for (int i = 0; i <= 4000; ++i)
        lowest = std::min(lowest, fracture.ValueAt({i / 1000.0, 0.37, 0.61}));
    EXPECT_LT(lowest, 2e-3);
    CVector cell;
    // On a cell's own point the nearest distance is 0 while the second nearest is not, so the
    // value has to be positive.
    CellPoint({5.5, 5.5, 5.5}, cell);
    EXPECT_GT(fracture.ValueAt(cell), 0.0);
}

TEST(ProceduralPatterns, DefaultStops) {
    const struct {
        const char* name;
        int count;
        float first, last;
        float lastRed;
    } cases[] = {
        {"CAgatePattern", 6, 0, 1, 0.6f},
        {"CBrickPattern", 2, 0, 1, 0.6f},
        {"CCheckerPattern", 3, 0, 2, 1},
        {"CHexagonPattern", 3, 0, 2, 1},
        {"CMandelbrotPattern", 5, 0.001f, 0.1f, 0},
        {"CMarblePattern", 3, 0, 0.9f, 0},
        {"CRadialPattern", 4, 0, 1, 0},
        {"CSmoothRandomPattern", 6, 0.4f, 0.8f, 1},
        {"CWoodPattern", 2, 0.6f, 0.6f, 0.4f},
        {"CGranitePattern", 2, 0, 1, 1},
        {"CTriangularWaveSpiralPattern", 2, 0, 1, 1},
    };
    for (const auto& c : cases) {
        // Creating the object by name also requires the class to be registered under it. The stops
        // are read while this object is alive.
        std::unique_ptr<KTObject> object(FindRuntimeClass(c.name)->CreateObject());
        int count = 0;
        const CColor* stops = static_cast<CPattern&>(*object).GetDefaultStops(count);
        ASSERT_EQ(count, c.count) << c.name;
        EXPECT_EQ(stops[0].m_position, c.first) << c.name;
        EXPECT_EQ(stops[count - 1].m_position, c.last) << c.name;
        EXPECT_EQ(stops[count - 1].m_red, c.lastRed) << c.name;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(stops[i].m_extra, 0.0f);
            EXPECT_EQ(stops[i].m_transparency, 0.0f);
            if (i > 0) {
                // Equal positions are allowed: wood has both stops at 0.6, which makes a sharp
                // edge instead of a blend.
                EXPECT_GE(stops[i].m_position, stops[i - 1].m_position) << c.name;
            }
        }
    }
}

TEST(ProceduralPatterns, EveryKindRoundTripsThroughItsClassName) {
    for (const Kind& k : Kinds()) {
        std::unique_ptr<CPattern> p(k.make());
        // The settings here and below differ from what a new object is expected to hold, so a
        // field missing from the record shows up as a difference after loading.
        p->frequency = 0.5f;
        p->phase = 0.25f;
        p->waveType = 1;
        p->modulators.AddNoiseModulator(new CNoiseModulator);
        if (auto* agate = dynamic_cast<CAgatePattern*>(p.get()))
            agate->turbulenceScale = 2.5;
        if (auto* brick = dynamic_cast<CBrickPattern*>(p.get())) {
            brick->brickSize.Set(2, 1, 3);
            brick->mortar = 0.1f;
        }
        if (auto* gradient = dynamic_cast<CGradientPattern*>(p.get()))
            gradient->axis.Set(1, 0, 1);
        if (auto* mandelbrot = dynamic_cast<CMandelbrotPattern*>(p.get()))
            mandelbrot->iterations = 33;
        if (auto* quilt = dynamic_cast<CQuiltPattern*>(p.get()))
            quilt->control0 = 0.4f;
        if (auto* spiral = dynamic_cast<CSpiralPattern*>(p.get()))
            spiral->arms = 3;
        // WriteObject stores the class along with the data, which lets the reader ask for a
        // CPattern and still get the right kind back. The class name check below depends on that.
        Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(p.get()); });
        KTObject* object = nullptr;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { object = ar.ReadObjectOf<CPattern>(); }), 0) << k.name;
        std::unique_ptr<CPattern> back(static_cast<CPattern*>(object));
        ASSERT_STREQ(back->GetRuntimeClass()->m_className, k.name);
        EXPECT_EQ(back->waveType, 1u);
        EXPECT_NE(back->modulators.GetNoiseModulator(), nullptr);
        for (const CVector& q : SamplePoints(10, 4)) {
            const double a = p->Evaluate(q), b = back->Evaluate(q);
            // A not-a-number is unequal to itself, so two of them are accepted as a match
            // explicitly.
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << k.name;
        }
        if (auto* spiral = dynamic_cast<CSpiralPattern*>(back.get())) {
            EXPECT_EQ(spiral->arms, 3);
        }
        if (auto* brick = dynamic_cast<CBrickPattern*>(back.get())) {
            EXPECT_EQ(brick->mortar, 0.1f);
        }
        if (auto* mandelbrot = dynamic_cast<CMandelbrotPattern*>(back.get())) {
            EXPECT_EQ(mandelbrot->iterations, 33);
        }

        // Each kind's own version word, and the record cut short.
        Bytes record = Store([&](KTArchive& ar) { p->Serialize(ar); });
        Bytes bad = record;
        // Serialize on its own writes no class header, so the version word sits at offset 0. The
        // records carry version 1, and 2 must be refused.
        PutWord(bad, 0, 2);
        std::unique_ptr<CPattern> target(k.make());
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { target->Serialize(ar); }), KTArchiveException::badSchema)
            << k.name;
        // One missing byte leaves the last field incomplete, so the load must end with the
        // end-of-file code rather than a partly read value.
        Bytes cut(record.begin(), record.end() - 1);
        EXPECT_EQ(Load(cut, [&](KTArchive& ar) { target->Serialize(ar); }), KTArchiveException::endOfFile)
            << k.name;
    }
    // The triangular-wave spiral nests the whole spiral record: three version words, then the tag.
    CTriangularWaveSpiralPattern t;
    t.tag = 0x55;
    Bytes bytes = Store([&](KTArchive& ar) { t.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 1u);
    EXPECT_EQ(Word(bytes, 8), 1u);
    EXPECT_EQ(Word(bytes, 12), 0x55u);
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 1u); // arms
    // The brick's own fields follow the base record: a CVector record, then the mortar.
    CBrickPattern brick;
    Bytes brickBytes = Store([&](KTArchive& ar) { brick.Serialize(ar); });
    float mortar;
    std::memcpy(&mortar, brickBytes.data() + brickBytes.size() - 4, 4);
    EXPECT_EQ(mortar, 0.498f);
    // Counting back from the end: 4 bytes of mortar, 24 for three doubles and 4 for the vector's
    // version word, so that word starts 32 bytes before the end.
    EXPECT_EQ(Word(brickBytes, brickBytes.size() - 4 - 24 - 4), 1u);
    // A quilt made by default has frequency 0; from its two controls, 1.
    EXPECT_EQ(CQuiltPattern().frequency, 0.0f);
    EXPECT_EQ(CQuiltPattern(0.5f, 0.5f).frequency, 1.0f);
}
