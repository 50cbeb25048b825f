/*
 * Turns a requested sample count, variance and confidence into a lens grid with stopping
 * thresholds, and makes jittered camera rays from that grid. Setup picks one of four constant
 * grids, copies it into the object and scales the variance by chi-square quantiles, which rest on
 * the incomplete gamma helpers. MakeLensRay reads the copied grid, so Setup has to run first, and
 * focalDistance has to be set separately because Setup leaves it alone. Anti-aliasing jitter takes
 * another path: GetJitter hashes row and column into a constant table, so it repeats for the same
 * pixel, while lens rays draw random numbers.
 */
#include "render/KTFocalBlur.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "materials/patterns/Noise.h"
#include "movie/RandomNumbers.h"
#include "render/KTTraceRay.h"

namespace {

// --- Lens grids

constexpr float kGrid4[4][2] = {{-0.25f, 0.25f}, {0.25f, 0.25f}, {-0.25f, -0.25f}, {0.25f, -0.25f}};
constexpr float kGrid7[7][2] = {{-0.288675f, 0.0f},  {0.0f, 0.0f},         {0.288675f, 0.0f},
                                {-0.144338f, 0.25f}, {-0.144338f, -0.25f}, {0.144338f, 0.25f},
                                {0.144338f, -0.25f}};
// The first seven entries are the centre and the six outermost corners, so a first pass of 7 in
// index order already spans the lens and later passes fill in between. Reordering the points
// changes what an early stop has seen.
constexpr float kGrid19[19][2] = {{-0.19245f, 0.333333f},
                                  {-0.19245f, -0.333333f},
                                  {0.19245f, 0.333333f},
                                  {0.19245f, -0.333333f},
                                  {0.3849f, 0.0f},
                                  {-0.3849f, 0.0f},
                                  {0.0f, 0.0f},
                                  {0.0f, 0.333333f},
                                  {0.0f, -0.333333f},
                                  {-0.288675f, 0.166667f},
                                  {-0.288675f, -0.166667f},
                                  {0.288675f, 0.166667f},
                                  {0.288675f, -0.166667f},
                                  {-0.096225f, 0.166667f},
                                  {-0.096225f, -0.166667f},
                                  {0.096225f, 0.166667f},
                                  {0.096225f, -0.166667f},
                                  {-0.19245f, 0.0f},
                                  {0.19245f, 0.0f}};
constexpr float kGrid37[37][2] = {
    {0.0f, 0.0f},          {-0.216506f, 0.375f}, {0.216506f, -0.375f}, {-0.216506f, -0.375f},
    {0.216506f, 0.375f},   {-0.433013f, 0.0f},   {0.433013f, 0.0f},    {-0.144338f, 0.25f},
    {0.144338f, -0.25f},   {-0.144338f, -0.25f}, {0.144338f, 0.25f},   {-0.288675f, 0.0f},
    {0.288675f, 0.0f},     {-0.072169f, 0.125f}, {0.072169f, -0.125f}, {-0.072169f, -0.125f},
    {0.072169f, 0.125f},   {-0.144338f, 0.0f},   {0.144338f, 0.0f},    {-0.360844f, 0.125f},
    {-0.360844f, -0.125f}, {0.360844f, 0.125f},  {0.360844f, -0.125f}, {-0.288675f, 0.25f},
    {-0.288675f, -0.25f},  {0.288675f, 0.25f},   {0.288675f, -0.25f},  {-0.072169f, 0.375f},
    {-0.072169f, -0.375f}, {0.072169f, 0.375f},  {0.072169f, -0.375f}, {-0.216506f, 0.125f},
    {-0.216506f, -0.125f}, {0.216506f, 0.125f},  {0.216506f, -0.125f}, {0.0f, 0.25f},
    {0.0f, -0.25f}};
constexpr int32_t kPasses7[] = {7, 0};
constexpr int32_t kPasses19[] = {7, 6, 6, 0};
// The sizes before the closing 0 add up to the grid's count: 7 + 6 + 6 + 4 · 4 + 2 = 37.
constexpr int32_t kPasses37[] = {7, 6, 6, 4, 4, 4, 4, 2, 0};

// Each scale is half the distance between neighbouring points, which keeps a jittered sample close
// to its own point: 0.288675 / 2 = 0.144338 for the grid of 7. GetLensGrid picks the entries by
// position, so their order matters.
const KTLensGrid kLensGrids[4] = {
    {4, 0.25f, nullptr, kGrid4},
    {7, 0.144338f, kPasses7, kGrid7},
    {19, 0.096225f, kPasses19, kGrid19},
    {37, 0.0721688f, kPasses37, kGrid37},
};

// --- Jitter table: 256 values spread evenly over -0.5 .. 0.496, in a fixed scrambled order.

struct JitterTable {
    float values[256];
    JitterTable() {
        const float head[6] = {-0.5f, 0.00589f, 0.011749f, -0.490234f, 0.023468f, -0.470703f};
        bool used[256] = {};
        for (int i = 0; i < 6; ++i) {
            values[i] = head[i];
            // Marks the evenly spaced slot nearest to each fixed value, so that it isn't handed
            // out twice: 0.011749 gives 0.511749 · 256, about 131.
            const int k = int(std::lround((head[i] + 0.5f) * 256.0f));
            used[std::clamp(k, 0, 255)] = true;
        }
        // The remaining slots of the even spacing, in a multiplicative order.
        int next = 6;
        // The first step takes k from 1 to 180, which stores -0.5 + 180 / 256 = 0.203125. The
        // bound on step ends the loop even though the sequence doesn't reach every slot.
        for (int step = 0, k = 1; next < 256 && step < 256 * 4; ++step) {
            k = (k * 167 + 13) % 256;
            if (!used[k]) {
                used[k] = true;
                values[next++] = -0.5f + float(k) / 256.0f;
            }
        }
        // From 1, the sequence above only visits numbers that are 0 or 1 modulo 4. The slots it
        // missed are added here in ascending order, which fills all 256 entries without
        // duplicates.
        for (int k = 0; next < 256 && k < 256; ++k)
            if (!used[k]) {
                used[k] = true;
                values[next++] = -0.5f + float(k) / 256.0f;
            }
    }
};
const JitterTable kJitter;

// --- The chi-square inverse: the complemented incomplete gamma function and its inverse.

// ln Γ(k/2) for a whole k ≥ 1, exactly by the recurrence from Γ(1) or Γ(1/2).
double LogGammaHalf(int k) {
    double sum = (k % 2 == 0) ? 0.0 : 0.5 * std::log(3.14159265358979323846);
    // Each factor j / 2 lifts Γ(j/2) to Γ(j/2 + 1). For k = 5 this adds ln 0.5 and ln 1.5 to ln
    // √π; for k = 1 or 2 it adds nothing.
    for (int j = (k % 2 == 0) ? 2 : 1; j + 2 <= k; j += 2)
        sum += std::log(j / 2.0);
    return sum;
}

// 2^-53, the relative size at which a further term stops mattering to a double. The next two are
// 2^52 and its reciprocal, used to rescale the continued fraction.
constexpr double kMachEp = 1.11022302462515654042e-16;
constexpr double kBig = 4.503599627370496e15;
constexpr double kBigInv = 2.22044604925031308085e-16;

// The regularised lower incomplete gamma integral by its power series.
double LowerGammaSeries(double a, double x, double lgam) {
    double r = a, c = 1.0, ans = 1.0;
    // Each term is the previous one times x / (a + n). UpperGamma calls this only for x below 1 or
    // below a, so that ratio is under 1 from the start and the terms shrink until the loop ends.
    do {
        r += 1.0;
        c *= x / r;
        ans += c;
    } while (c / ans > kMachEp);
    return ans * std::exp(a * std::log(x) - x - lgam) / a;
}

// The regularised upper incomplete gamma integral.
double UpperGamma(double a, double x, double lgam) {
    if (x <= 0.0 || a <= 0.0)
        return 1.0;
    // The series converges quickly on this side and the continued fraction on the other. Both need
    // lgam to be ln Γ(a).
    if (x < 1.0 || x < a)
        return 1.0 - LowerGammaSeries(a, x, lgam);
    const double ax = a * std::log(x) - x - lgam;
    // exp(-709.78) is about the reciprocal of the largest double, so the tail counts as 0 and the
    // fraction is skipped.
    if (ax < -709.78)
        return 0.0;
    // Continued fraction.
    double y = 1.0 - a, z = x + y + 1.0, c = 0.0;
    double pkm2 = 1.0, qkm2 = x, pkm1 = x + 1.0, qkm1 = z * x;
    double ans = pkm1 / qkm1, t;
    do {
        c += 1.0;
        y += 1.0;
        z += 2.0;
        const double yc = y * c;
        const double pk = pkm1 * z - pkm2 * yc;
        const double qk = qkm1 * z - qkm2 * yc;
        // pk / qk is the next convergent and t its relative change. A zero denominator gives no
        // convergent, so t = 1 forces another round.
        if (qk != 0.0) {
            const double r = pk / qk;
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            t = 1.0;
        }
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        // Numerators and denominators grow without limit. Scaling all four by the same factor
        // keeps them from overflowing and leaves their quotients unchanged.
        if (std::fabs(pk) > kBig) {
            pkm2 *= kBigInv;
            pkm1 *= kBigInv;
            qkm2 *= kBigInv;
            qkm1 *= kBigInv;
        }
    } while (t > kMachEp);
    return ans * std::exp(ax);
}

// The standard normal quantile (rational approximation refined by one Newton step).
double NormalQuantile(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    double x;
    // The tails use √(-2 ln p) and mirror each other, the middle a rational function of p - 0.5. p
    // has to lie strictly between 0 and 1, which InverseUpperGamma ensures by returning early.
    if (p < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p > 1.0 - 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(1.0 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    // e is the error of the estimate in probability. Dividing by the normal density turns it into
    // a step in x, and the last line's denominator adds the second-order correction.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * 3.14159265358979323846) * std::exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

// The x with UpperGamma(a, x) = y0: a Wilson–Hilferty start, Newton steps kept inside a bracket that
// bisection narrows whenever a step leaves it.
double InverseUpperGamma(double a, double y0, double lgam) {
    if (y0 >= 1.0)
        return 0.0;
    if (y0 <= 0.0)
        return std::numeric_limits<double>::infinity();
    double lo = 0.0, hi = std::numeric_limits<double>::max();
    const double d = 1.0 / (9.0 * a);
    const double yn = -NormalQuantile(y0);
    double x = a * std::pow(1.0 - d - yn * std::sqrt(d), 3.0);
    // The cube can come out negative or zero for a small a; the mean of the distribution, a, then
    // serves as the start.
    if (!(x > 0.0) || !std::isfinite(x))
        x = a;
    for (int i = 0; i < 200; ++i) {
        const double y = UpperGamma(a, x, lgam);
        // The upper tail falls as x grows, so a tail that is too small means x is too large and
        // bounds the root from above.
        if (y < y0)
            hi = std::min(hi, x);
        else
            lo = std::max(lo, x);
        if (std::fabs(y - y0) <= 1e-15 * y0)
            return x;
        const double density = std::exp((a - 1.0) * std::log(x) - x - lgam);
        // The derivative of the tail is minus the density, hence the plus sign. A density that
        // underflows to 0 yields -1, which is outside the bracket and so leads to the fallback
        // below.
        double next = density > 0.0 ? x + (y - y0) / density : -1.0;
        if (!(next > lo && next < hi)) {
            // Without an upper bound there is no midpoint to take, so x grows instead, for example
            // from 3 to 7, until the root is bracketed.
            if (hi == std::numeric_limits<double>::max())
                next = x * 2.0 + 1.0;
            else
                next = 0.5 * (lo + hi);
        }
        if (std::fabs(next - x) <= 1e-15 * x)
            return next;
        x = next;
    }
    return x;
}

} // namespace

const KTLensGrid& GetLensGrid(int samples) {
    switch (samples) {
    case 7:
        return kLensGrids[1];
    case 19:
        return kLensGrids[2];
    case 37:
        return kLensGrids[3];
    default:
        return kLensGrids[0];
    }
}

float JitterValue(int a, int b) {
    if (!NoiseHashTable)
        return 0.0f;
    // The unsigned modulo keeps negative arguments inside the table: -1 maps to 4095. Mixing b in
    // between two lookups makes the result depend on both arguments and on their order.
    const uint16_t h = NoiseHashTable[unsigned(a) % 4096u];
    const unsigned k = NoiseHashTable[(unsigned(h) ^ unsigned(b)) % 4096u] & 0xFFu;
    return kJitter.values[k];
}

double ChiSquareInverse(int k, double y) {
    if (y < 0.0 || y > 1.0 || k < 1)
        return 0.0;
    // A chi-square variable with k degrees of freedom is twice a gamma variable of shape k / 2.
    // For k = 2 and y = 0.5 the tail is e^-x, so the result is 2 ln 2, about 1.386.
    const double a = k / 2.0;
    return 2.0 * InverseUpperGamma(a, y, LogGammaHalf(k));
}

// --- KTFocalBlur

KTFocalBlur& KTFocalBlur::operator=(const KTFocalBlur& other) {
    if (this == &other)
        return *this;
    flags = other.flags;
    aperture = other.aperture;
    confidence = other.confidence;
    focalDistance = other.focalDistance;
    gridScale = other.gridScale;
    sampleCount = other.sampleCount;
    variance = other.variance;
    jitterAmount = other.jitterAmount;
    // The grid and thresholds aren't copied, so this object keeps its own old ones. Clearing the
    // pass list marks that they don't belong to the copied settings.
    passSizes = nullptr;
    return *this;
}

void KTFocalBlur::Reset() {
    flags = 0;
    aperture = confidence = focalDistance = gridScale = 0.0f;
    passSizes = nullptr;
    for (auto& g : grid)
        g[0] = g[1] = 0.0f;
    sampleCount = 0;
    variance = 0.0f;
    jitterAmount = 0.0f;
}

void KTFocalBlur::Setup(int samples, float newAperture, float newVariance, float newConfidence) {
    aperture = newAperture;
    variance = newVariance;
    confidence = newConfidence;
    sampleCount = samples;
    if (newAperture == 0.0f || samples <= 0) {
        FocalBlurOff();
        return;
    }
    FocalBlurOn();
    // Thresholds for the samples that the grid will take (at most the grid's size). A confidence of 0
    // or 1 puts the quantiles at 0 or infinity: no thresholds then, every pass runs.
    const KTLensGrid& g = GetLensGrid(samples);
    const int n = std::min(samples, kMaxSamples);
    for (float& t : thresholds)
        t = 0.0f;
    // The quantile needs at least one degree of freedom, hence more than one sample. Dividing by e
    // makes the threshold at index samples - 2 equal to the variance itself: with 7 samples,
    // thresholds[5]. Lower indices get smaller values, so stopping early demands a smaller spread.
    if (samples > 1 && newConfidence > 0.0f && newConfidence < 1.0f) {
        const double e = ChiSquareInverse(samples - 1, newConfidence);
        if (e > 0.0 && std::isfinite(e))
            for (int i = 0; i < n; ++i)
                thresholds[i] = float(double(newVariance) / e * ChiSquareInverse(i + 1, newConfidence));
    }
    // Replaces the requested count by the grid's own: a request for 10 becomes 4. Grid entries
    // past this count keep earlier contents, so ray indices have to stay below sampleCount.
    sampleCount = g.count;
    gridScale = g.scale;
    passSizes = g.passes;
    for (int i = 0; i < g.count; ++i) {
        grid[i][0] = g.points[i][0];
        grid[i][1] = g.points[i][1];
    }
}

void KTFocalBlur::GetJitter(int row, int column, float& jy, float& jx) const {
    if (!IsJitterOn()) {
        jy = jx = 0.0f;
        return;
    }
    // The two offsets read the same hash one column apart, so jx in column 6 equals jy in column 5
    // of the same row.
    jy = JitterValue(column + 11, row) * jitterAmount;
    jx = JitterValue(column + 10, row) * jitterAmount;
}

void KTFocalBlur::MakeLensRay(KTTraceRay& ray, int index) const {
    index = std::clamp(index, 0, kMaxSamples - 1);
    const float r = aperture / 2.0f;
    const float jx = (2.0f * RandomUnitFloat() - 1.0f) * gridScale;
    const float jy = (2.0f * RandomUnitFloat() - 1.0f) * gridScale;
    const CSVector lens((grid[index][0] + jx) * r, -(grid[index][1] + jy) * r, 0.0f);
    const CSVector& d = ray.direction;
    // Aims from the lens point at the focal point, with the camera taken to be at the origin; the
    // ray's incoming origin is ignored. With direction (0, 0, 1), focalDistance 10 and lens (0.25,
    // -0.25, 0) this gives (-0.25, 0.25, 10) before normalising. All rays for one direction cross
    // at that point, which keeps objects there sharp.
    CSVector dir(d.x * focalDistance - lens.x, d.y * focalDistance - lens.y, d.z * focalDistance - lens.z);
    const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (l > 0.0f)
        dir = CSVector(dir.x / l, dir.y / l, dir.z / l);
    ray.origin = lens;
    ray.direction = dir;
}
