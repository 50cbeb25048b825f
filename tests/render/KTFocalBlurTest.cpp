// Focal blur settings: the chi-square inverse against Boost.Math's quantile, the thresholds, the grids.

#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>

#include "render/KTFocalBlur.h"

namespace {

// Boost's quantile of the complement is the x that a chi-square variable with k degrees of freedom
// exceeds with probability y, so the result falls as y rises. The tolerance is absolute up to an
// expected value of 1 and relative above it.
TEST(ChiSquareInverse, MatchesBoostUpperTailQuantile) {
    for (int k : {1, 2, 3, 5, 6, 18, 36, 37, 60}) {
        for (double y : {0.001, 0.05, 0.1, 0.5, 0.9, 0.95, 0.999}) {
            boost::math::chi_squared chi(k);
            const double expected = boost::math::quantile(boost::math::complement(chi, y));
            EXPECT_NEAR(ChiSquareInverse(k, y), expected, 1e-9 * std::max(1.0, expected)) << k << " " << y;
        }
    }
}

TEST(ChiSquareInverse, OutOfRangeArgumentsGiveZero) {
    EXPECT_EQ(ChiSquareInverse(0, 0.5), 0.0);
    EXPECT_EQ(ChiSquareInverse(4, -0.1), 0.0);
    EXPECT_EQ(ChiSquareInverse(4, 1.5), 0.0);
}

TEST(KTFocalBlur, SetupChoosesGridAndThresholds) {
    KTFocalBlur blur;
    blur.Setup(19, 0.5f, 0.01f, 0.9f);
    EXPECT_TRUE(blur.IsFocalBlurOn());
    EXPECT_EQ(blur.GetSampleCount(), 19);
    ASSERT_NE(blur.GetPassSizes(), nullptr);
    EXPECT_EQ(blur.GetPassSizes()[0], 7);
    // Threshold i uses i + 1 degrees of freedom, scaled by the value for 18, one less than the
    // sample count. At i = 17 the two inverses cancel and the threshold is 0.01.
    const double e = ChiSquareInverse(18, 0.9);
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(blur.GetThreshold(i), 0.01 / e * ChiSquareInverse(i + 1, 0.9), 1e-7) << i;

    // The largest grid fills every threshold without passing the table's end.
    blur.Setup(37, 0.5f, 0.01f, 0.9f);
    EXPECT_GT(blur.GetThreshold(36), 0.0f);
    // Other counts take the four-point grid.
    blur.Setup(10, 0.5f, 0.01f, 0.9f);
    EXPECT_EQ(blur.GetSampleCount(), 4);
    EXPECT_EQ(blur.GetPassSizes(), nullptr);
    EXPECT_FLOAT_EQ(blur.gridScale, 0.25f);
}

TEST(KTFocalBlur, ApertureZeroOrExtremeConfidenceIsSafe) {
    KTFocalBlur blur;
    blur.Setup(37, 0.0f, 0.01f, 0.9f);
    EXPECT_FALSE(blur.IsFocalBlurOn());
    // The upper-tail quantile is 0 at confidence 1 and unbounded at 0, so the plain ratio of two
    // inverses would have no finite value at either end.
    for (float confidence : {0.0f, 1.0f}) {
        blur.Setup(37, 0.5f, 0.01f, confidence);
        EXPECT_TRUE(blur.IsFocalBlurOn());
        // The loop covers the whole table.
        for (int i = 0; i < KTFocalBlur::kMaxSamples; ++i)
            EXPECT_TRUE(std::isfinite(blur.GetThreshold(i))) << confidence << " " << i;
    }
}

} // namespace
