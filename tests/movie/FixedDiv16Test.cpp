#include "movie/FixedDiv16.h"

#include <gtest/gtest.h>

TEST(FixedDiv16, DividesIn64BitsAndTruncatesTowardZero) {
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
