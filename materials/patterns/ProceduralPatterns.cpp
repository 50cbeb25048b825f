/*
 * Turns texture points into the raw values, bump perturbations, default colour stops and archive
 * records of the procedural kinds. Each formula is one template over the vector type, and the form
 * macros below expand it into the single and double precision members, so a change to a template
 * reaches both shading paths. Value templates expect a point the modulators have already moved,
 * while bump templates get the unmoved point and apply the modulator list themselves. Noise-based
 * kinds need InitNoiseTables to have run, and the wave kinds read its frequency table through a
 * pointer that is null before that.
 */
#include "materials/patterns/ProceduralPatterns.h"

#include <cmath>
#include <initializer_list>

#include "materials/patterns/PatternForms.h"
#include "movie/CColor.h"

KT_IMPLEMENT_SERIAL(CAgatePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CBrickPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CBumpsPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CCheckerPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CConcentricSpherePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CDentPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CFracturePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CGradientPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CGranitePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CHexagonPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CMandelbrotPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CMarblePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CQuiltPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CRadialPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CRipplePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CSmoothRandomPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CSpiralPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CSpottedPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CTriangularWaveSpiralPattern, CSpiralPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CWavePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CWoodPattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CWrinklePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)

namespace {

constexpr double kPi = 3.14159265358979323846;

using namespace patternforms;

// Precision-generic access to the turbulence of a noise modulator and to the modulator list.
inline double TurbulenceOf(const CNoiseModulator& m, const CVector& p) {
    return m.Turbulence(p);
}
inline float TurbulenceOf(const CNoiseModulator& m, const CSVector& p) {
    return m.TurbulenceF(p);
}
inline CVector TurbulenceVectorOf(const CNoiseModulator& m, const CVector& p) {
    CVector out;
    return m.TurbulenceVector(out, p);
}
inline CSVector TurbulenceVectorOf(const CNoiseModulator& m, const CSVector& p) {
    CSVector out;
    return m.TurbulenceVectorF(out, p);
}
inline CVector& ApplyOf(const CModulatorList& list, CVector& out, const CVector& in) {
    return list.Apply(out, in);
}
inline CSVector& ApplyOf(const CModulatorList& list, CSVector& out, const CSVector& in) {
    return list.ApplyF(out, in);
}
template <class V> RealOf<V> LengthOf(const V& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// floor(c) for c >= 0; -floor(-c) - 1 below 0, so a negative whole number maps one cell lower.
template <class Real> Real FloorDownOf(Real c) {
    // For -2.5 this gives -3 and for -2 also -3, so c minus the result lies above 0 and up to 1
    // for negative c.
    return c >= 0 ? std::floor(c) : -std::floor(-c) - 1;
}

// t minus its truncation toward zero, plus 1 when that is negative.
template <class Real> Real Frac(Real t) {
    // -0.25 truncates to 0 and leaves -0.25, which becomes 0.75, so the result repeats with period
    // 1 across zero.
    Real f = t - std::trunc(t);
    return f < 0 ? f + 1 : f;
}

// Odd whole number (a not-a-number or infinite value counts as even).
template <class Real> bool IsOdd(Real whole) {
    // fmod keeps the sign, so -3 leaves -1; comparing with 0 catches odd numbers on both sides.
    return std::isfinite(whole) && std::fmod(whole, Real(2)) != 0;
}

// A colour-stop table built once.
struct StopTable {
    struct Stop {
        float position, red, green, blue;
    };
    explicit StopTable(std::initializer_list<Stop> list) {
        for (const Stop& s : list) {
            stops[count].SetRGB(s.red, s.green, s.blue);
            stops[count].m_position = s.position;
            ++count;
        }
    }
    // Room for six stops, which the agate and smooth random tables fill; a longer list needs a
    // larger array, as the constructor does not check.
    CColor stops[6];
    int count = 0;
};

// The table is built on the first call and kept for the life of the program, so callers share it
// and must not free the returned pointer.
#define KT_DEFAULT_STOPS(cls, ...)                                                                           \
    const CColor* cls::GetDefaultStops(int& count) const {                                                   \
        static const StopTable table({__VA_ARGS__});                                                         \
        count = table.count;                                                                                 \
        return table.stops;                                                                                  \
    }

// Serialize of the kinds without fields of their own.
#define KT_PLAIN_SERIALIZE(cls)                                                                              \
    void cls::Serialize(KTArchive& ar) {                                                                     \
        SerializeKindHeader(ar);                                                                             \
    }

// Raw values of both precisions from one template.
#define KT_VALUE_FORMS(cls, fn)                                                                              \
    float cls::ValueAtF(const CSVector& p) const {                                                           \
        return fn(*this, p);                                                                                 \
    }                                                                                                        \
    double cls::ValueAt(const CVector& p) const {                                                            \
        return fn(*this, p);                                                                                 \
    }

#define KT_BUMP_FORMS(cls, fn)                                                                               \
    bool cls::NormalAtF(void*, const CSVector& point, float amount, CSVector& normal) {                      \
        return fn(*this, point, amount, normal);                                                             \
    }                                                                                                        \
    bool cls::NormalAt(void*, const CVector& point, double amount, CVector& normal) {                        \
        return fn(*this, point, amount, normal);                                                             \
    }

template <class V> void AddScaledTo(V& normal, const V& v, RealOf<V> k) {
    normal.x += k * v.x;
    normal.y += k * v.y;
    normal.z += k * v.z;
}

// Raw values

template <class V> RealOf<V> NoiseValue(const CPattern&, const V& p) {
    return NoiseOf(p);
}

template <class V> RealOf<V> DentValue(const CPattern&, const V& p) {
    const RealOf<V> n = NoiseOf(p);
    return n * n * n;
}

template <class V> RealOf<V> CheckerValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    // The shift keeps faces lying on a cell border in one cell: without it, rounding z = 0 to
    // -0.000001 would flip the checker, while -0.000001 + 0.001 still floors to 0.
    const Real e = Real(0.001);
    // The parity of the sum of the three cells is that of the count of odd ones.
    const bool odd = IsOdd(std::floor(p.x + e)) ^ IsOdd(std::floor(p.y + e)) ^ IsOdd(std::floor(p.z + e));
    return odd ? Real(1) : Real(0);
}

template <class V> RealOf<V> ConcentricValue(const CPattern&, const V& p) {
    return std::fmod(LengthOf(p), RealOf<V>(1));
}

template <class V> RealOf<V> SpottedValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    // The coordinates act as radians, so along one axis the spots repeat every 2 pi, not every
    // unit; squaring the mean folds -1..1 into 0..1.
    const Real s = (std::sin(p.x) + std::sin(p.y) + std::sin(p.z)) / Real(3);
    return s * s;
}

template <class V> RealOf<V> GradientValue(const CGradientPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    Real g = 0;
    // An axis component works only as a switch; its size and sign do not matter. fabs mirrors the
    // ramp about 0.
    if (pattern.axis.x != 0)
        g += std::fmod(std::fabs(p.x), Real(1));
    if (pattern.axis.y != 0)
        g += std::fmod(std::fabs(p.y), Real(1));
    if (pattern.axis.z != 0)
        g += std::fmod(std::fabs(p.z), Real(1));
    // With x and y on, (0.75, 0.5) sums to 1.25 and wraps to 0.25; a sum of exactly 1 stays 1.
    return g > 1 ? std::fmod(g, Real(1)) : g;
}

template <class V> RealOf<V> GraniteValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    const V q = Scaled(p, Real(4));
    Real s = 1, sum = 0;
    for (int i = 0; i < 6; ++i) {
        // Six octaves, each twice as fine and half as strong. A term is at most 0.5 / s, so the
        // sum cannot pass 0.5 * 1.96875 = 0.984.
        sum += std::fabs(Real(0.5) - NoiseOf(Scaled(q, s))) / s;
        s = s * 2;
    }
    return sum;
}

template <class V> RealOf<V> WrinkleValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    Real sum = NoiseOf(p), weight = 1, scale = 1;
    for (int i = 1; i <= 9; ++i) {
        // The weights 1, 1/2 .. 1/512 add up to 1.998, and halving the sum at the end brings it to
        // at most 0.999.
        weight *= Real(0.5);
        scale *= Real(2);
        sum += weight * NoiseOf(Scaled(p, scale));
    }
    return sum * Real(0.5);
}

template <class V> RealOf<V> RadialValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    // Near the y axis a tiny change in x or z swings the angle widely, so a fixed value is given.
    if (std::fabs(p.x) < Real(0.001) && std::fabs(p.z) < Real(0.001))
        return Real(0.25);
    // atan2 plus pi covers one turn as 0..1 and the quarter moves it to 0.25..1.25: (0, y, 1)
    // gives 0.5 + 0.25 = 0.75. Values above 1 are left to the wrap in Evaluate.
    return (std::atan2(p.x, p.z) + Real(kPi)) / Real(2 * kPi) + Real(0.25);
}

template <class V> RealOf<V> MarbleValue(const CPattern& pattern, const V& p) {
    const CNoiseModulator* noise = pattern.modulators.GetNoiseModulator();
    // Without a noise modulator the marble is a flat 0, not a plain ramp along x.
    if (!noise)
        return 0;
    return p.x + TurbulenceOf(*noise, p) * RealOf<V>(noise->scale.x);
}

template <class V> RealOf<V> AgateValue(const CAgatePattern& pattern, const V& p) {
    using Real = RealOf<V>;
    const CNoiseModulator* noise = pattern.modulators.GetNoiseModulator();
    if (!noise)
        return 0;
    const Real t = TurbulenceOf(*noise, p);
    // SineCycle counts in whole turns, so bands follow each other 1 / 1.1 apart along z where the
    // turbulence is steady; the sine is moved from -1..1 to 0..1.
    const Real v =
        (Real(SineCycle(Real(1.1) * p.z + Real(1.3) * t * Real(pattern.turbulenceScale))) + 1) * Real(0.5);
    // pow with a fractional exponent has no real result below 0, so v is limited to 0..1 first;
    // 0.5 becomes about 0.586.
    if (v < 0)
        return 0;
    return std::pow(v < 1 ? v : Real(1), Real(0.77));
}

template <class V> RealOf<V> WoodValue(const CPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    Real a = 0, b = 0;
    // Without a noise modulator a and b stay 0 and the rings are exact cylinders around z: (3, 4,
    // z) gives 5.
    if (const CNoiseModulator* noise = pattern.modulators.GetNoiseModulator()) {
        const V t = TurbulenceVectorOf(*noise, p);
        a = Real(SineCycle((p.x + t.x) * Real(noise->scale.x)));
        b = Real(SineCycle((p.y + t.y) * Real(noise->scale.y)));
    }
    return std::sqrt((p.x + a) * (p.x + a) + (p.y + b) * (p.y + b));
}

// The turbulence term, radius and angle (0..2 pi around z) shared by the two spirals.
template <class V>
void SpiralTerms(const CSpiralPattern& pattern, const V& p, RealOf<V>& t, RealOf<V>& r, RealOf<V>& phi) {
    using Real = RealOf<V>;
    const CNoiseModulator* noise = pattern.modulators.GetNoiseModulator();
    t = noise ? TurbulenceOf(*noise, p) * Real(noise->scale.x) : Real(0);
    r = std::sqrt(p.x * p.x + p.y * p.y);
    // On the z axis y / r would be 0 / 0.
    if (r == 0) {
        phi = 0;
        return;
    }
    Real s = p.y / r;
    // Rounding can push y / r just past 1, where asin gives not-a-number.
    s = s > 1 ? Real(1) : s < -1 ? Real(-1) : s;
    // The two halves join at +y: (1, 0) gives pi/2, (0, 1) pi and (-1, 0) 3 pi/2, and the jump
    // from 2 pi to 0 lies on the -y axis.
    phi = p.x < 0 ? Real(3 * kPi / 2) - std::asin(s) : Real(kPi / 2) + std::asin(s);
}

template <class V> RealOf<V> SpiralValue(const CSpiralPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    Real t, r, phi;
    SpiralTerms(pattern, p, t, r, phi);
    // One turn adds arms to the value, so a whole arm count makes the jump at the seam a whole
    // number. With 2 arms and no noise, (1, 0, 0) gives 0.5 + 0 + 1 = 1.5.
    return phi * Real(pattern.arms) / Real(2 * kPi) + p.z + r + t;
}

template <class V> RealOf<V> TriangularSpiralValue(const CSpiralPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    Real t, r, phi;
    SpiralTerms(pattern, p, t, r, phi);
    // Two waves of 0..1 are added, so the raw value reaches up to 2; the second depends on the
    // radius alone and lays rings over the arms.
    return Real(TriangleWave(phi * Real(pattern.arms) / Real(2 * kPi) + r + p.z + t)) + Real(TriangleWave(r));
}

// The offsets from the cell centre and the shaping factor of the quilt.
template <class V> RealOf<V> QuiltTerms(const CQuiltPattern& pattern, const V& p, V& d) {
    using Real = RealOf<V>;
    // Each offset lies in -0.5..0.5, so t is at most 0.866, at a cell corner.
    d.x = p.x - FloorDownOf(p.x) - Real(0.5);
    d.y = p.y - FloorDownOf(p.y) - Real(0.5);
    d.z = p.z - FloorDownOf(p.z) - Real(0.5);
    const Real t = LengthOf(d);
    const Real u = 1 - t;
    // A cubic in Bernstein form with end values 0 and 1: controls of 1/3 and 2/3 reduce the
    // bracket to t itself, others bend the slope from centre to corner.
    return (3 * t * u * u * Real(pattern.control0) + 3 * t * t * u * Real(pattern.control1) + t * t * t) *
           Real(1.154700538);
}

template <class V> RealOf<V> QuiltValue(const CQuiltPattern& pattern, const V& p) {
    V d;
    const RealOf<V> f = QuiltTerms(pattern, p, d);
    return (std::fabs(d.x * f) + std::fabs(d.y * f) + std::fabs(d.z * f)) / 3;
}

template <class V> RealOf<V> MandelbrotValue(const CMandelbrotPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    const int n = pattern.iterations;
    if (n <= 0)
        return 1;
    // The cap bounds the time per point, but escapes are still divided by the full n, so raising
    // the count past kMaxSteps lowers the escape values without adding steps.
    const int steps = n < CMandelbrotPattern::kMaxSteps ? n : CMandelbrotPattern::kMaxSteps;
    Real re = p.x, im = p.y;
    for (int i = 0; i < steps; ++i) {
        const Real nextRe = re * re - im * im + p.x;
        im = 2 * nextRe * im + p.y;
        re = nextRe;
        if (re * re + im * im > 4)
            return Real(i) / Real(n);
    }
    return 1;
}

// The reduced cell of a coordinate in 0..6 (a not-a-number coordinate gives cell 0).
template <class Real> int HexCell(Real c) {
    if (!std::isfinite(c))
        return 0;
    // Rounding may leave a reduced coordinate at exactly 6, and fmod brings that back to cell 0.
    return int(std::fmod(std::trunc(FloorDownOf(c)), Real(6)));
}

template <class V> RealOf<V> HexagonValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    const Real X = 2 * std::fabs(p.x);
    // 5.196152424 is six rows of 0.866025404, so negative z moves up by one whole period and joins
    // on without a seam; x is mirrored instead.
    Real Z = p.z >= 0 ? p.z : Real(5.196152424) - std::fabs(p.z);
    Z = Z / Real(0.866025404);
    const Real xl = X - 6 * std::floor(X / 6);
    const Real zl = Z - 6 * std::floor(Z / 6);
    const int xm = HexCell(xl), zm = HexCell(zl);
    if (zm < 0 || zm > 5)
        return 0;
    // Each row lists which of the values 0, 1 and 2 its columns take. below and above repeat the
    // edge and middle values of the same row, so the slanted columns 1 and 4 continue their
    // neighbours on either side of the diagonal.
    static const int edge[6] = {0, 1, 1, 2, 2, 0};
    static const int middle[6] = {2, 2, 0, 0, 1, 1};
    static const int below[6] = {0, 2, 1, 0, 2, 1};
    static const int above[6] = {2, 1, 0, 2, 1, 0};
    switch (xm) {
    case 0:
    case 5:
        return Real(edge[zm]);
    case 2:
    case 3:
        return Real(middle[zm]);
    case 1:
    case 4: {
        Real xs = xl - Real(xm);
        const Real zs = zl - Real(zm);
        // The diagonal leans the other way in cells of odd parity, and mirroring xs lets one test
        // serve both: xl 1.25 and zl 0.5 give xs 0.75 and a ratio of 0.667, so below[0] = 0.
        if ((xm + zm) & 1)
            xs = 1 - xs;
        if (xs == 0)
            xs = Real(0.0001);
        return Real(zs / xs < 1 ? below[zm] : above[zm]);
    }
    default:
        return 0;
    }
}

template <class V> RealOf<V> BrickValue(const CBrickPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    // All three sizes are divisors and must not be 0.
    const Real w = Real(pattern.brickSize.x), h = Real(pattern.brickSize.y), d = Real(pattern.brickSize.z);
    const Real m = pattern.mortar;
    // Shifting by the mortar plus 0.001 places the joint just below each border, so a face at
    // exactly 0 shows brick: with height 3 and mortar 0.5, y = 0 gives 0.501 / 3, just over the
    // limit 0.5 / 3.
    const Real e = m + Real(0.001);
    const Real Y = (p.y + e) / h;
    if (Frac(Y) <= m / h)
        return 0;
    // Halving Y tells two alternating courses apart: Y 0.5 gives 0.25 and Y 1.5 gives 0.75.
    const Real course = Frac(Y * Real(0.5));
    const Real X = (p.x + e) / w;
    if (Frac(X) <= m / w && course <= Real(0.5))
        return 0;
    // The upper course has its x joints moved by half a brick, which makes the bond.
    if (Frac(X + Real(0.5)) <= m / w && course > Real(0.5))
        return 0;
    const Real Zc = (p.z + e) / d;
    // Along z the roles are swapped: the upper course keeps its joints on whole units and the
    // lower one is shifted.
    if (Frac(Zc) <= m / d && course > Real(0.5))
        return 0;
    if (Frac(Zc + Real(0.5)) <= m / d && course <= Real(0.5))
        return 0;
    return 1;
}

template <class V> RealOf<V> FractureValue(const CPattern&, const V& p) {
    using Real = RealOf<V>;
    Real d1 = INFINITY, d2 = INFINITY;
    for (int a = -2; a <= 2; ++a) {
        for (int b = -2; b <= 2; ++b) {
            for (int c = -2; c <= 2; ++c) {
                // Leaves 27 inner cells and 54 that are two steps away along one axis only, 81 of
                // 125; the skipped ones start about 1.41 or more away.
                if ((a == 2 || a == -2) + (b == 2 || b == -2) + (c == 2 || c == -2) > 1)
                    continue;
                V cell;
                CellPointOf(V{p.x + Real(a), p.y + Real(b), p.z + Real(c)}, cell);
                const V d{cell.x - p.x, cell.y - p.y, cell.z - p.z};
                const Real q = d.x * d.x + d.y * d.y + d.z * d.z;
                // Squared distances suffice for the ordering. A new nearest point hands the old
                // one down to second place, and an equal distance lands in d2.
                if (q < d1) {
                    d2 = d1;
                    d1 = q;
                } else if (q < d2) {
                    d2 = q;
                }
            }
        }
    }
    // The value is 0 where two cell points are equally near, which draws the cracks.
    const Real v = std::sqrt(d2) - std::sqrt(d1);
    return v > 1 ? Real(1) : v;
}

// |p - s_w|, 1 when 0.
template <class V> RealOf<V> WaveDistance(const V& p, int w, V* d = nullptr) {
    using Real = RealOf<V>;
    const CVector& s = GetWaveSource(w);
    const V diff{p.x - Real(s.x), p.y - Real(s.y), p.z - Real(s.z)};
    if (d)
        *d = diff;
    const Real length = LengthOf(diff);
    // WaveSourceBump divides by the result, so a point on the source gets 1; its offset is then 0
    // and adds no bump.
    return length == 0 ? Real(1) : length;
}

template <class V> RealOf<V> WaveValue(const CPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    const Real F = pattern.frequency, phase = pattern.phase;
    Real sum = 0;
    for (int w = 0; w < WaveCount; ++w) {
        const Real f = Real(WaveFrequencyTable[w]);
        // Dividing by f makes slow waves the strongest. As f can be near 0.01, the sum may leave
        // -10..10 and the raw value 0..1.
        sum += Real(SineCycle(WaveDistance(p, w) * F * f + phase)) / f;
    }
    return Real(0.2) * (Real(2.5) + sum / Real(WaveCount));
}

template <class V> RealOf<V> RippleValue(const CPattern& pattern, const V& p) {
    using Real = RealOf<V>;
    const Real F = pattern.frequency, phase = pattern.phase;
    Real sum = 0;
    for (int w = 0; w < WaveCount; ++w)
        sum += Real(SineCycle(phase + F * WaveDistance(p, w)));
    // The sines have equal weight, so their mean stays in -1..1 and maps to 0..1.
    return (sum / Real(WaveCount) + 1) * Real(0.5);
}

// Bump functions: the modulators run on the point first.

template <class V> bool BumpsBump(const CPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    V q;
    // The point arrives unmoved, so it has to be moved here; otherwise the bumps and values of one
    // pattern would not line up.
    ApplyOf(pattern.modulators, q, point);
    AddScaledTo(normal, NoiseVectorOf(q), amount);
    return true;
}

template <class V> bool DentBump(const CPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    V q;
    ApplyOf(pattern.modulators, q, point);
    const RealOf<V> n = NoiseOf(q);
    // The strength is the cubed noise of DentValue, so the normal tilts where the value is high
    // and hardly elsewhere.
    AddScaledTo(normal, NoiseVectorOf(q), n * n * n * amount);
    return true;
}

template <class V> bool WrinkleBump(const CPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    using Real = RealOf<V>;
    V q;
    ApplyOf(pattern.modulators, q, point);
    V sum{0, 0, 0};
    Real s = 1;
    for (int i = 0; i < 10; ++i) {
        s = s * 2;
        const V v = NoiseVectorOf(Scaled(q, s));
        // Absolute values fold the noise into creases; the sum has no negative component, so the
        // sign of amount alone decides which way the normal is pushed.
        sum.x += std::fabs(v.x) / s;
        sum.y += std::fabs(v.y) / s;
        sum.z += std::fabs(v.z) / s;
    }
    AddScaledTo(normal, sum, amount);
    return true;
}

template <class V> bool QuiltBump(const CQuiltPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    V q, d;
    ApplyOf(pattern.modulators, q, point);
    const RealOf<V> f = QuiltTerms(pattern, q, d);
    // d points away from the cell centre, so a positive factor rounds each cell like a cushion and
    // leaves the centre untouched.
    AddScaledTo(normal, d, amount * f);
    return true;
}

// Both wave bumps: the normal gains h_w x (p' - s_w) for each source, h from the wave's distance L and
// frequency f.
template <class V, class H>
bool WaveSourceBump(const CPattern& pattern, const V& point, V& normal, H height) {
    using Real = RealOf<V>;
    V q;
    ApplyOf(pattern.modulators, q, point);
    for (int w = 0; w < WaveCount; ++w) {
        V d;
        const Real L = WaveDistance(q, w, &d);
        // Dividing by L makes d a unit direction, and WaveCount turns the sum over the sources
        // into a mean.
        AddScaledTo(normal, d, height(L, Real(WaveFrequencyTable[w])) / (Real(WaveCount) * L));
    }
    return true;
}

template <class V> bool WaveBump(const CPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    using Real = RealOf<V>;
    const Real F = pattern.frequency, phase = pattern.phase;
    return WaveSourceBump(pattern, point, normal,
                          [&](Real L, Real f) { return Real(SineCycle(F * L * f + phase)) * amount / f; });
}

template <class V> bool RippleBump(const CPattern& pattern, const V& point, RealOf<V> amount, V& normal) {
    using Real = RealOf<V>;
    const Real F = pattern.frequency, phase = pattern.phase;
    return WaveSourceBump(pattern, point, normal,
                          [&](Real L, Real) { return Real(SineCycle(L * F + phase)) + amount; });
}

} // namespace

// Agate

KT_VALUE_FORMS(CAgatePattern, AgateValue)
KT_DEFAULT_STOPS(CAgatePattern, {0.0f, 1, 1, 1}, {0.5f, 0.95f, 0.75f, 0.5f}, {0.5f, 0.9f, 0.7f, 0.5f},
                 {0.6f, 0.9f, 0.7f, 0.4f}, {0.6f, 1, 0.7f, 0.4f}, {1.0f, 0.6f, 0.3f, 0})

void CAgatePattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    // Fields follow the header in a fixed order that stored records depend on; ExchangeFields
    // chooses the direction.
    ExchangeFields(ar, turbulenceScale);
}

CPattern& CAgatePattern::AssignFrom(const CPattern& other) {
    // From another kind only the shared parameters arrive, and turbulenceScale keeps its value.
    return AssignKind<CAgatePattern>(
        other, [&](const CAgatePattern& same) { turbulenceScale = same.turbulenceScale; });
}

// Brick

KT_VALUE_FORMS(CBrickPattern, BrickValue)
KT_DEFAULT_STOPS(CBrickPattern, {0.0f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.6f, 0.15f, 0.15f})

void CBrickPattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    brickSize.Serialize(ar);
    ExchangeFields(ar, mortar);
}

CPattern& CBrickPattern::AssignFrom(const CPattern& other) {
    return AssignKind<CBrickPattern>(other, [&](const CBrickPattern& same) {
        brickSize = same.brickSize;
        mortar = same.mortar;
    });
}

// Bumps, checker, concentric spheres, dent, fracture

KT_PLAIN_SERIALIZE(CBumpsPattern)
KT_VALUE_FORMS(CBumpsPattern, NoiseValue)
KT_BUMP_FORMS(CBumpsPattern, BumpsBump)

KT_PLAIN_SERIALIZE(CCheckerPattern)
KT_VALUE_FORMS(CCheckerPattern, CheckerValue)
KT_DEFAULT_STOPS(CCheckerPattern, {0.0f, 0, 0, 1}, {1.0f, 0, 1, 0}, {2.0f, 1, 0, 0})

KT_PLAIN_SERIALIZE(CConcentricSpherePattern)
KT_VALUE_FORMS(CConcentricSpherePattern, ConcentricValue)

KT_PLAIN_SERIALIZE(CDentPattern)
KT_VALUE_FORMS(CDentPattern, DentValue)
KT_BUMP_FORMS(CDentPattern, DentBump)

KT_PLAIN_SERIALIZE(CFracturePattern)
KT_VALUE_FORMS(CFracturePattern, FractureValue)

// Gradient

KT_VALUE_FORMS(CGradientPattern, GradientValue)

void CGradientPattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    axis.Serialize(ar);
}

CPattern& CGradientPattern::AssignFrom(const CPattern& other) {
    return AssignKind<CGradientPattern>(other, [&](const CGradientPattern& same) { axis = same.axis; });
}

// Granite, hexagon

KT_PLAIN_SERIALIZE(CGranitePattern)
KT_VALUE_FORMS(CGranitePattern, GraniteValue)

KT_PLAIN_SERIALIZE(CHexagonPattern)
KT_VALUE_FORMS(CHexagonPattern, HexagonValue)
KT_DEFAULT_STOPS(CHexagonPattern, {0.0f, 0, 0, 1}, {1.0f, 0, 1, 0}, {2.0f, 1, 0, 0})

// Mandelbrot

KT_VALUE_FORMS(CMandelbrotPattern, MandelbrotValue)
KT_DEFAULT_STOPS(CMandelbrotPattern, {0.001f, 0, 0, 0}, {0.001f, 0, 1, 1}, {0.012f, 1, 1, 0},
                 {0.015f, 1, 0, 1}, {0.1f, 0, 1, 1})

void CMandelbrotPattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    // The count is taken as stored; MandelbrotValue handles zero, negative and very large ones.
    ExchangeFields(ar, iterations);
}

CPattern& CMandelbrotPattern::AssignFrom(const CPattern& other) {
    return AssignKind<CMandelbrotPattern>(
        other, [&](const CMandelbrotPattern& same) { iterations = same.iterations; });
}

// Marble

KT_PLAIN_SERIALIZE(CMarblePattern)
KT_VALUE_FORMS(CMarblePattern, MarbleValue)
KT_DEFAULT_STOPS(CMarblePattern, {0.0f, 0.9f, 0.8f, 0.8f}, {0.9f, 0.9f, 0.08f, 0.08f}, {0.9f, 0, 0, 0})

// Quilt

KT_VALUE_FORMS(CQuiltPattern, QuiltValue)
KT_BUMP_FORMS(CQuiltPattern, QuiltBump)

void CQuiltPattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    ExchangeFields(ar, control0, control1);
}

CPattern& CQuiltPattern::AssignFrom(const CPattern& other) {
    return AssignKind<CQuiltPattern>(other, [&](const CQuiltPattern& same) {
        control0 = same.control0;
        control1 = same.control1;
    });
}

// Radial, ripple, smooth random

KT_PLAIN_SERIALIZE(CRadialPattern)
KT_VALUE_FORMS(CRadialPattern, RadialValue)
KT_DEFAULT_STOPS(CRadialPattern, {0.0f, 0, 1, 1}, {0.333f, 1, 1, 0}, {0.666f, 1, 0, 1}, {1.0f, 0, 1, 1})

KT_PLAIN_SERIALIZE(CRipplePattern)
KT_VALUE_FORMS(CRipplePattern, RippleValue)
KT_BUMP_FORMS(CRipplePattern, RippleBump)

KT_PLAIN_SERIALIZE(CSmoothRandomPattern)
KT_VALUE_FORMS(CSmoothRandomPattern, NoiseValue)
KT_DEFAULT_STOPS(CSmoothRandomPattern, {0.4f, 1, 1, 1}, {0.4f, 0, 1, 0}, {0.6f, 0, 1, 0}, {0.6f, 0, 0, 1},
                 {0.8f, 0, 0, 1}, {0.8f, 1, 0, 0})

// Spirals

KT_VALUE_FORMS(CSpiralPattern, SpiralValue)

void CSpiralPattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    ExchangeFields(ar, arms);
}

CPattern& CSpiralPattern::AssignFrom(const CPattern& other) {
    return AssignKind<CSpiralPattern>(other, [&](const CSpiralPattern& same) { arms = same.arms; });
}

KT_VALUE_FORMS(CTriangularWaveSpiralPattern, TriangularSpiralValue)

void CTriangularWaveSpiralPattern::Serialize(KTArchive& ar) {
    // This kind puts a version word of its own in front of the whole spiral record, so loading
    // meets two kind versions before the base record.
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        ReadVersion1(ar);
    CSpiralPattern::Serialize(ar);
}

// Spotted, wave, wood, wrinkle

KT_PLAIN_SERIALIZE(CSpottedPattern)
KT_VALUE_FORMS(CSpottedPattern, SpottedValue)

KT_PLAIN_SERIALIZE(CWavePattern)
KT_VALUE_FORMS(CWavePattern, WaveValue)
KT_BUMP_FORMS(CWavePattern, WaveBump)

KT_PLAIN_SERIALIZE(CWoodPattern)
KT_VALUE_FORMS(CWoodPattern, WoodValue)
KT_DEFAULT_STOPS(CWoodPattern, {0.6f, 0.666f, 0.312f, 0.2f}, {0.6f, 0.4f, 0.1333f, 0.066f})

KT_PLAIN_SERIALIZE(CWrinklePattern)
KT_VALUE_FORMS(CWrinklePattern, WrinkleValue)
KT_BUMP_FORMS(CWrinklePattern, WrinkleBump)
