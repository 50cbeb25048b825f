/*
 * Checks double to integer conversion, including values for which a plain C++ cast is undefined:
 * too large, too small, NaN and infinite. KTTruncate returns a caller-chosen fallback for these,
 * while KTTruncateClamped goes to the nearer limit and takes the lower one for NaN. Each table row
 * is streamed into the failure message by its input value.
 */
#include "foundation/KTCheckedConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

TEST(KTCheckedConvertTest, TruncatesLikeACastWithinRangeAndFallsBackOutside) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int64_t as64;   // fallback -7
        int32_t as32;   // fallback -7
        uint32_t asU32; // fallback 7
    } cases[] = {
        {0.0, 0, 0, 0},
        {-0.9, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, 7},
        {2147483647.9, 2147483647, 2147483647, 2147483647u},
        {2147483648.0, 2147483648, -7, 2147483648u},
        {-2147483648.9, -2147483648LL, INT32_MIN, 7},
        {-2147483649.0, -2147483649LL, -7, 7},
        {4294967295.5, 4294967295LL, -7, 4294967295u},
        {4294967296.0, 4294967296LL, -7, 7},
        {-9223372036854775808.0, INT64_MIN, -7, 7},
        {9223372036854775808.0, -7, -7, 7},
        {1e300, -7, -7, 7},
        {-1e300, -7, -7, 7},
        {nan, -7, -7, 7},
        {inf, -7, -7, 7},
        {-inf, -7, -7, 7},
    };
    // The range applies to the truncated value, not the input: 2147483647.9 still fits int32_t,
    // -2147483648.9 becomes INT32_MIN, and -0.9 becomes 0 even for uint32_t, where -2.9 falls back
    // to 7.
    for (const auto& c : cases) {
        EXPECT_EQ(KTTruncate<int64_t>(c.v, -7), c.as64) << c.v;
        EXPECT_EQ(KTTruncate<int32_t>(c.v, -7), c.as32) << c.v;
        EXPECT_EQ(KTTruncate<uint32_t>(c.v, 7u), c.asU32) << c.v;
    }
    // The largest double below 2^63 still fits.
    EXPECT_EQ(KTTruncate<int64_t>(std::nextafter(9223372036854775808.0, 0.0)), 9223372036854774784LL);
}

TEST(KTCheckedConvertTest, ClampedTruncationLimitsToTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int expected;
    } cases[] = {{5.7, 5},     {-0.5, 0},    {-3.0, 0}, {99.99, 99},
                 {100.0, 100}, {1e200, 100}, {nan, 0},  {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KTTruncateClamped<int>(c.v, 0, 100), c.expected) << c.v;
}
