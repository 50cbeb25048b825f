/*
 * Computes sines, cosines, tangents and arctangents of fixed-point numbers, with a few rounding
 * and division helpers. FixedSin and FixedCos reduce the angle to one turn with Turns, fold it
 * into the first quadrant and leave the magnitude to FixedSinQuadrant, which interpolates in a
 * table built once on first use. Arctangents pass through FixedAtan2, which forms a ratio,
 * FixedAtan, which folds it into 0 ... 1, and FixedAtanUnit, which evaluates a polynomial.
 */
#include "foundation/FixedMath.h"

#include <cmath>
#include <limits>

namespace {

// Entries are a quarter degree apart, so 90 degrees is entry 360 and the 9-bit index of
// FixedSinQuadrant cannot leave the table.
constexpr int kTableSize = 512;

struct SineTable {
    uint32_t v[kTableSize];
    SineTable() {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int k = 0; k < kTableSize; ++k) {
            // Set by hand, since flooring a sine that came out a hair too small would lose one
            // unit.
            if (k == 120)
                v[k] = 1u << 30; // sin 30 = 1/2 exactly
            else if (k == 360)
                v[k] = 1u << 31; // sin 90 = 1
            else
                v[k] = uint32_t(std::floor(std::sin(k * pi / 720.0L) * 2147483648.0L));
        }
    }
};

const SineTable& Table() {
    static const SineTable table;
    return table;
}

// Low 32 bits of a value, as the 32-bit arithmetic of the polynomial keeps them.
int32_t Low32(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

// Full, half and quarter turn with the given fractional bits.
struct Turns {
    int64_t full, half, quarter;
    // The constants are 360, 180 and 90 with 20 fractional bits; 16 bits shift them down by 4.
    // Counts of 21 to 23 leave a full turn of 0, which must be tested before Wrap divides by it.
    explicit Turns(int bits) {
        const unsigned s = unsigned(20 - bits) & 31u;
        full = 0x16800000u >> s;
        half = 0xB400000u >> s;
        quarter = 0x5A00000u >> s;
    }
    int64_t Wrap(int64_t a) const {
        a %= full;
        return a < 0 ? a + full : a;
    }
};

} // namespace

const uint32_t* GetFixedSineTable() {
    return Table().v;
}

int32_t FixedSinQuadrant(int32_t angle, int angleBits, int resultBits) {
    const uint32_t* t = Table().v;
    const uint32_t a = uint32_t(angle);
    uint32_t k, r = 0;
    unsigned shift = 0;
    // With 16 bits the shift is 14: 30.125 degrees gives k = 120 and r = 8192, half a step, so the
    // result lies midway between entries 120 and 121.
    if (angleBits >= 2) {
        shift = unsigned(angleBits - 2) & 31u;
        k = (a >> shift) & 0x1FFu;
        r = a - (k << shift);
    } else {
        k = (a << (unsigned(2 - angleBits) & 31u)) & 0x1FFu;
    }
    const uint32_t f = t[k];
    const uint32_t g = t[k + 1 < kTableSize ? k + 1 : k];
    uint32_t s;
    // Entries fall beyond 90 degrees; the unsigned difference is taken in whichever direction is
    // not negative.
    if (g >= f)
        s = f + uint32_t((uint64_t(g - f) * r) >> shift);
    else
        s = f - uint32_t((uint64_t(f - g) * r) >> shift);
    const unsigned c = unsigned(resultBits);
    return int32_t((s + (1u << ((30 - c) & 31u))) >> ((31 - c) & 31u));
}

int32_t FixedSin(int32_t angle, int angleBits, int resultBits) {
    const Turns turns(angleBits);
    if (turns.full == 0)
        return 0;
    // 210 degrees becomes 30 with negate set, and 150 degrees is mirrored to 30.
    int64_t a = turns.Wrap(angle);
    bool negate = false;
    if (a >= turns.half) {
        a -= turns.half;
        negate = true;
    }
    if (a > turns.quarter)
        a = turns.half - a;
    const int32_t s = FixedSinQuadrant(int32_t(a), angleBits, resultBits);
    return negate ? -s : s;
}

int32_t FixedCos(int32_t angle, int angleBits, int resultBits) {
    const Turns turns(angleBits);
    if (turns.full == 0)
        return 0;
    const int64_t a = turns.Wrap(angle);
    if (a >= turns.half + turns.quarter)
        return FixedSinQuadrant(int32_t(a - turns.half - turns.quarter), angleBits, resultBits);
    if (a < turns.quarter)
        return FixedSinQuadrant(int32_t(turns.quarter - a), angleBits, resultBits);
    // Here the cosine is negative: 200 degrees gives 110, mirrored to 70, and the result is minus
    // the sine of 70.
    int64_t b = a - turns.quarter;
    if (b > turns.quarter)
        b = turns.half - b;
    return -FixedSinQuadrant(int32_t(b), angleBits, resultBits);
}

int32_t FixedTan16(int32_t angle) {
    const int32_t c = FixedCos(angle, 16, 16);
    if (c == 0)
        return 0;
    return FixedSaturate32((int64_t(FixedSin(angle, 16, 16)) * 65536) / c);
}

int32_t FixedAtanUnit(int32_t value, int valueBits, int resultBits) {
    // Newton form of the interpolating polynomial, 7.25 fixed point.
    static constexpr int32_t kNodes[10] = {0x1CCCCCC, 0x1666666, 0x1000000, 0x999999, 0x333333,
                                           0x51EB8,   0x8312,    0x4189,    0xD1B,    0};
    static constexpr int32_t kFirstFactor = -30088283;
    static constexpr int32_t kAdded[10] = {0,         -51671014, 172290461,  -174281885, -104783335,
                                           381432251, 4459892,   -640841711, -384492,    1922527331};
    const int32_t x = valueBits <= 25 ? Low32(int64_t(value) << ((25 - valueBits) & 31))
                                      : int32_t(value >> ((valueBits - 25) & 31));
    auto product = [](int32_t p, int32_t q) { return Low32((int64_t(p) * q) >> 25); };
    int32_t acc = product(x - kNodes[0], kFirstFactor);
    // Nested evaluation from the highest term down. The last node is 0, so the final factor is x
    // itself and an input of 0 gives exactly 0.
    for (int i = 1; i < 10; ++i)
        acc = product(Low32(int64_t(acc) + kAdded[i]), x - kNodes[i]);
    if (resultBits < 25)
        return int32_t((int64_t(acc) + (int64_t(1) << (24 - resultBits))) >> (25 - resultBits));
    return Low32(int64_t(acc) << ((resultBits - 25) & 31));
}

int32_t FixedAtan(int32_t value, int valueBits, int resultBits) {
    // The magnitude of the smallest integer does not fit in 32 bits, so the largest one replaces
    // it.
    const int32_t e = value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                   : (value < 0 ? -value : value);
    const int64_t one = int64_t(1) << (valueBits & 31);
    int32_t result;
    // Above 1 the arctangent is 90 degrees minus that of the reciprocal: 2.0 with 16 bits is
    // 131072, and 2^32 / 131072 = 32768, which is 0.5.
    if (e > one)
        result = Low32((int64_t(90) << (resultBits & 31)) -
                       FixedAtanUnit(int32_t((one * one) / e), valueBits, resultBits));
    else
        result = FixedAtanUnit(e, valueBits, resultBits);
    return value < 0 ? -result : result;
}

int32_t FixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits) {
    const int64_t right = int64_t(90) << (resultBits & 31);
    if (x == 0)
        return Low32(y >= 0 ? right : -right);
    // A ratio beyond the 32-bit range is saturated: its arctangent is 90 degrees to within the
    // result's precision.
    const int32_t q = FixedSaturate32((int64_t(y) << (ratioBits & 31)) / x);
    int64_t angle = FixedAtan(q, ratioBits, resultBits);
    // The ratio loses the signs of its parts: (-1, 1) gives -45, and adding 180 yields 135.
    if (x < 0)
        angle += y >= 0 ? 2 * right : -2 * right;
    return Low32(angle);
}

int32_t FixedDiv(int32_t a, int32_t b, int bits) {
    if (b == 0)
        return a >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return Low32((int64_t(a) * (int64_t(1) << (bits & 31))) / b);
}

int32_t FixedShiftRound(int32_t a, int bits) {
    if (bits <= 0)
        return int32_t(uint32_t(a) << (unsigned(-bits) & 31u));
    const unsigned s = unsigned(bits) & 31u;
    // A multiple of 32 shifts by nothing; the rounding term below needs s to be at least 1.
    if (s == 0)
        return a;
    return int32_t((int64_t(a) + (int64_t(1) << (s - 1))) >> s);
}

int32_t FixedRoundToMultiple(int32_t a, int32_t step) {
    if (step == 0)
        return a;
    const int64_t half = int64_t(step) / 2;
    const int64_t q = (a >= 0 ? int64_t(a) + half : int64_t(a) - half) / step;
    return Low32(q * step);
}
