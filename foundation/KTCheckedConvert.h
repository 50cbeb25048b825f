#pragma once
// Truncation of doubles to integers without undefined behaviour: coordinates handed to hashes,
// buckets and rows may be huge or not a number. Each helper truncates toward zero exactly as a cast
// does whenever the truncated value fits the target type.

#include <cmath>
#include <concepts>
#include <limits>

// True when the truncated value lies within Int's range (false for NaN and infinities).
template <std::integral Int> inline bool KTTruncationFits(double v) {
    const double t = std::trunc(v);
    // Both bounds are powers of two (or 0), so they are exact doubles.
    constexpr double lo = double(std::numeric_limits<Int>::min());
    constexpr double hiExclusive = double(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    return t >= lo && t < hiExclusive;
}

// The value truncated toward zero; fallback for NaN and for values outside Int's range.
template <std::integral Int> inline Int KTTruncate(double v, Int fallback = 0) {
    return KTTruncationFits<Int>(v) ? static_cast<Int>(v) : fallback;
}

// The value truncated toward zero and limited to lo .. hi; NaN gives lo.
template <std::integral Int> inline Int KTTruncateClamped(double v, Int lo, Int hi) {
    if (std::isnan(v) || v <= double(lo))
        return lo;
    if (v >= double(hi))
        return hi;
    const Int t = static_cast<Int>(v);
    return t < lo ? lo : (t > hi ? hi : t);
}
