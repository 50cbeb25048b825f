#include "foundation/FixedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {
constexpr int32_t kOne = 65536; // 1.0 and 1 degree in 16.16
constexpr double kDeg = std::numbers::pi / 180;
} // namespace

TEST(FixedMathTest, SineTableIsTheFlooredSine) {
    const uint32_t* t = GetFixedSineTable();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[120], 1u << 30);
    EXPECT_EQ(t[360], 1u << 31);
    for (int k = 0; k < 512; ++k) {
        const double exact = std::sin(k / 4.0 * kDeg) * 2147483648.0;
        EXPECT_LE(double(t[k]), exact + 1e-6) << k;
        EXPECT_GT(double(t[k]), exact - 1.0) << k;
    }
}

TEST(FixedMathTest, SineAndCosineKnownValues) {
    struct Case {
        int32_t angle; // 16.16 degrees
        int32_t sin, cos;
    } cases[] = {
        {30 * kOne, 0x8000, 0xDDB4},   {90 * kOne, 0x10000, 0},   {-30 * kOne, -0x8000, 0xDDB4},
        {390 * kOne, 0x8000, 0xDDB4},  {0, 0, 0x10000},           {180 * kOne, 0, -0x10000},
        {300 * kOne, -0xDDB4, 0x8000}, {270 * kOne, -0x10000, 0}, {-720 * kOne, 0, 0x10000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedSin(c.angle, 16, 16), c.sin) << c.angle / double(kOne);
        EXPECT_EQ(FixedCos(c.angle, 16, 16), c.cos) << c.angle / double(kOne);
    }
    // Half-way between the table entries for 0 and 0.25 degrees (0 and 0x11E in 16.16).
    EXPECT_EQ(FixedSin(kOne / 8, 16, 16), 0x8F);
    // The quadrant routine called beyond its range stays inside the table.
    EXPECT_NEAR(FixedSinQuadrant(int32_t(127.9 * kOne), 16, 16), std::sin(127.75 * kDeg) * kOne, 1.0);
    // Other formats: 8 fractional bits in, 30 out.
    EXPECT_EQ(FixedSin(30 << 8, 8, 30), 1 << 29);
    EXPECT_EQ(FixedCos(60 << 8, 8, 30), 1 << 29);
}

TEST(FixedMathTest, SineAndCosineMatchTheClosedForm) {
    // Within one unit of the last place, over several turns either way.
    for (int64_t a = -720LL * kOne; a <= 720LL * kOne; a += 997) {
        const double r = double(a) / kOne * kDeg;
        ASSERT_NEAR(FixedSin(int32_t(a), 16, 16), std::sin(r) * kOne, 1.0) << a;
        ASSERT_NEAR(FixedCos(int32_t(a), 16, 16), std::cos(r) * kOne, 1.0) << a;
    }
    // Extreme angles wrap without overflow.
    const int32_t big = INT32_MAX;
    const double r = std::fmod(double(big) / kOne, 360.0) * kDeg;
    EXPECT_NEAR(FixedSin(big, 16, 16), std::sin(r) * kOne, 1.0);
    EXPECT_NEAR(FixedCos(INT32_MIN, 16, 16),
                std::cos(std::fmod(double(INT32_MIN) / kOne, 360.0) * kDeg) * kOne, 1.0);
}

TEST(FixedMathTest, TangentFollowsSineOverCosine) {
    EXPECT_EQ(FixedTan16(45 * kOne), kOne);
    EXPECT_EQ(FixedTan16(90 * kOne), 0) << "cosine 0";
    EXPECT_NEAR(FixedTan16(30 * kOne), std::tan(30 * kDeg) * kOne, 2.0);
    EXPECT_NEAR(FixedTan16(-60 * kOne), std::tan(-60 * kDeg) * kOne, 8.0);
    // Nearly a quarter turn: the quotient is far outside 16.16 and saturates.
    EXPECT_EQ(FixedTan16(90 * kOne - 64), INT32_MAX);
}

TEST(FixedMathTest, ArctangentKnownValuesAndClosedForm) {
    EXPECT_EQ(FixedAtan(kOne, 16, 16), 45 * kOne);
    EXPECT_EQ(FixedAtan(-kOne, 16, 16), -45 * kOne);
    EXPECT_EQ(FixedAtan(0, 16, 16), 0);
    EXPECT_EQ(FixedAtan2(kOne, -kOne, 16, 16), 135 * kOne);
    EXPECT_EQ(FixedAtan2(-kOne, -kOne, 16, 16), -135 * kOne);
    EXPECT_EQ(FixedAtan2(5, 0, 16, 16), 90 * kOne);
    EXPECT_EQ(FixedAtan2(-5, 0, 16, 16), -90 * kOne);
    EXPECT_EQ(FixedAtan2(0, 0, 16, 16), 90 * kOne);

    // The interpolating polynomial is good to a thousandth of a degree.
    const double tol = 0.001 * kOne;
    for (int32_t v = -40 * kOne; v <= 40 * kOne; v += 311)
        ASSERT_NEAR(FixedAtan(v, 16, 16), std::atan(double(v) / kOne) / kDeg * kOne, tol) << v;
    EXPECT_NEAR(FixedAtan(INT32_MIN, 16, 16), std::atan(-32768.0) / kDeg * kOne, tol);
    for (int y = -200; y <= 200; y += 13)
        for (int x = -200; x <= 200; x += 17)
            ASSERT_NEAR(FixedAtan2(y, x, 16, 16), std::atan2(double(y), double(x)) / kDeg * kOne, tol)
                << y << "," << x;
    // Nearly vertical vectors: the ratio does not fit 16.16 and is saturated, which keeps the angle
    // within two thousandths of a degree instead of wrapping to an arbitrary one.
    EXPECT_NEAR(FixedAtan2(100000, 1, 16, 16), std::atan2(100000.0, 1.0) / kDeg * kOne, 2 * tol);
    EXPECT_NEAR(FixedAtan2(-100000, -1, 16, 16), std::atan2(-100000.0, -1.0) / kDeg * kOne, 2 * tol);
    EXPECT_NEAR(FixedAtan2(INT32_MAX, -3, 16, 16), std::atan2(double(INT32_MAX), -3.0) / kDeg * kOne,
                2 * tol);
}

TEST(FixedMathTest, DivisionAndRounding) {
    struct Div {
        int32_t a, b;
        int bits;
        int32_t q;
    } divs[] = {
        {1, 0, 16, 0x7FFFFFFF}, {-1, 0, 16, INT32_MIN}, {0, 0, 16, 0x7FFFFFFF}, {3, 2, 16, 0x18000},
        {-3, 2, 16, -0x18000},  {7, 2, 0, 3},           {-7, 2, 0, -3},
    };
    for (const auto& d : divs)
        EXPECT_EQ(FixedDiv(d.a, d.b, d.bits), d.q) << d.a << "/" << d.b;

    struct Shift {
        int32_t a;
        int bits;
        int32_t r;
    } shifts[] = {
        {3, 1, 2},   {-3, 1, -1}, {5, 2, 1},   {6, 2, 2},
        {-6, 2, -1}, {3, 0, 3},   {3, -2, 12}, {INT32_MAX, 1, 0x40000000},
    };
    for (const auto& s : shifts)
        EXPECT_EQ(FixedShiftRound(s.a, s.bits), s.r) << s.a << " by " << s.bits;

    struct Multiple {
        int32_t a, step, r;
    } multiples[] = {
        {7, 5, 5},     {8, 5, 10}, {-8, 5, -10},
        {-7, 5, -5},   {0, 5, 0},  {10, 4, 12},
        {-10, 4, -12}, {9, 0, 9},  {INT32_MIN, -1, INT32_MIN},
    };
    for (const auto& m : multiples)
        EXPECT_EQ(FixedRoundToMultiple(m.a, m.step), m.r) << m.a << " step " << m.step;
}

TEST(FixedMathTest, Div16DividesIn64BitsAndTruncatesTowardZero) {
    struct Case {
        int32_t a, b, expected;
    } cases[] = {
        {1, 2, 0x8000},              // 1 / 2 = 0.5
        {3, 1, 3 << 16},             // integers become 16.16
        {0x7FFF, 1, 0x7FFF0000},     // a × 65536 would overflow 32 bits
        {-1, 3, -21845},             // -65536 / 3 = -21845.33 → toward zero
        {1, -3, -21845},             //
        {0x10000, 0x10000, 0x10000}, // 1.0 / 1.0 in 16.16 terms (a and b as plain ints)
        {5, 0, 0},                   // division by zero answers 0
        {INT32_MIN, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedDiv16(c.a, c.b), c.expected) << c.a << " / " << c.b;
}
