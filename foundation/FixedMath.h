#pragma once
// Integer-only trigonometry and rounding for the vector side of the program, where coordinates are
// twips and factors 16.16 fixed point. Angles are degrees; every function takes the number of
// fractional bits of its input and of its result (the program uses 16 and 16). Shift counts are
// taken modulo 32. Pure functions over a constant table: safe on any thread.

#include <cstdint>

// Sine of an angle in 0 ... 90 degrees (angleBits fractional bits), resultBits fractional bits.
int32_t FixedSinQuadrant(int32_t angle, int angleBits, int resultBits);
int32_t FixedSin(int32_t angle, int angleBits, int resultBits);
int32_t FixedCos(int32_t angle, int angleBits, int resultBits);
// 16.16 angle -> 16.16 tangent; 0 where the cosine is 0 (saturated where it would not fit).
int32_t FixedTan16(int32_t angle);
// Arctangent in degrees of a value in 0 ... 1.
int32_t FixedAtanUnit(int32_t value, int valueBits, int resultBits);
// Arctangent in degrees, in -90 ... 90.
int32_t FixedAtan(int32_t value, int valueBits, int resultBits);
// The angle of the vector (x, y) in degrees, in -180 ... 180.
int32_t FixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits);
// The 64-bit value limited to the 32-bit range: the one narrowing of 64-bit fixed-point intermediates.
inline int32_t FixedSaturate32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
// (a * 2^bits) / b with a 64-bit intermediate; b = 0 gives 0x7FFFFFFF for a >= 0, 0x80000000 for a < 0.
int32_t FixedDiv(int32_t a, int32_t b, int bits);
// (a * 65536) / b in 64 bits, truncated toward zero; 0 when b is 0 (unlike FixedDiv, which
// saturates). The quotient is narrowed to 32 bits as the 16.16 value it stands for.
inline int32_t FixedDiv16(int32_t a, int32_t b) {
    if (b == 0)
        return 0;
    return int32_t((int64_t(a) * 65536) / b);
}
// bits <= 0: a shifted left by -bits; else a shifted right by bits, rounding halves up.
int32_t FixedShiftRound(int32_t a, int bits);
// The nearest multiple of step, halves away from zero; a step of 0 leaves a unchanged.
int32_t FixedRoundToMultiple(int32_t a, int32_t step);

// The 512-entry sine table: entry k = floor(sin(k / 4 degrees) * 2^31).
const uint32_t* GetFixedSineTable();
