#include "foundation/PolynomialSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Coefficients (highest first) of the monic polynomial with the given roots, times lead.
std::vector<double> FromRoots(const std::vector<double>& roots, double lead = 1.0) {
    std::vector<double> c{lead};
    for (double r : roots) {
        c.push_back(0.0);
        for (size_t i = c.size() - 1; i > 0; --i)
            c[i] -= r * c[i - 1];
    }
    return c;
}

// Multiplies two coefficient lists (highest first).
std::vector<double> Times(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            c[i + j] += a[i] * b[j];
    return c;
}

double Evaluate(const std::vector<double>& c, double x) {
    double v = 0;
    for (double k : c)
        v = v * x + k;
    return v;
}

std::vector<double> Sorted(const double* roots, int n) {
    std::vector<double> v(roots, roots + n);
    std::sort(v.begin(), v.end());
    return v;
}

// Every root found is a root (by substitution), and every expected root was found.
void ExpectRoots(const std::vector<double>& c, const double* roots, int n, std::vector<double> expected,
                 double tol = 1e-7) {
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(Evaluate(c, roots[i]), 0.0, tol * 100) << "root " << roots[i];
    for (double e : expected) {
        const bool found = std::any_of(roots, roots + n, [&](double r) { return std::fabs(r - e) < tol; });
        EXPECT_TRUE(found) << "missing root " << e;
    }
}

} // namespace

TEST(PolynomialSolverTest, QuadraticCases) {
    struct Case {
        double a, b, c;
        std::vector<double> roots; // in the order written
    } cases[] = {
        {1, -2, 1, {1}}, {1, 0, 1, {}},       {0, 2, -4, {2}},     {1, -5, 6, {3, 2}},
        {0, 0, 3, {}},   {2, 0, -8, {2, -2}}, {1, 0, -1e-11, {0}}, // the discriminant is below 1e-10
    };
    for (const auto& c : cases) {
        double roots[2];
        const int n = SolveQuadratic(c.a, c.b, c.c, roots);
        ASSERT_EQ(n, int(c.roots.size())) << c.a << " " << c.b << " " << c.c;
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(roots[i], c.roots[i]);
    }
}

TEST(PolynomialSolverTest, CubicCases) {
    double roots[3];
    const double threeRoots[4] = {1, -6, 11, -6};
    ASSERT_EQ(SolveCubic(threeRoots, roots), 3);
    EXPECT_NEAR(roots[0], 1, 1e-12);
    EXPECT_NEAR(roots[1], 3, 1e-12);
    EXPECT_NEAR(roots[2], 2, 1e-12);

    // A triple root gives the root once.
    const double triple[4] = {1, -6, 12, -8};
    ASSERT_EQ(SolveCubic(triple, roots), 1);
    EXPECT_DOUBLE_EQ(roots[0], 2);

    const std::vector<std::vector<double>> polys = {
        FromRoots({1, 1, -2}),          // double root
        FromRoots({-0.5, 2.5, 7}, 3.0), // scaled leading coefficient
        Times({1, 0, 1}, {2, -3}),      // a complex pair and 1.5
        {1, 0, 1, 1},                   // one real root
    };
    const std::vector<std::vector<double>> expect = {{1, -2}, {-0.5, 2.5, 7}, {1.5}, {}};
    for (size_t i = 0; i < polys.size(); ++i) {
        const int n = SolveCubic(polys[i].data(), roots);
        EXPECT_GE(n, int(std::min<size_t>(expect[i].size(), 1)));
        ExpectRoots(polys[i], roots, n, expect[i]);
    }
    // A zero leading coefficient solves the quadratic that remains.
    const double lower[4] = {0, 1, -5, 6};
    EXPECT_EQ(Sorted(roots, SolveCubic(lower, roots)), (std::vector<double>{2, 3}));
}

TEST(PolynomialSolverTest, QuarticCases) {
    struct Case {
        std::vector<double> c;
        std::vector<double> roots;
        int count;
    } cases[] = {
        {FromRoots({1, 2, 3, 4}), {1, 2, 3, 4}, 4},
        {FromRoots({-3, -0.25, 0.5, 8}, -2.0), {-3, -0.25, 0.5, 8}, 4},
        {Times(FromRoots({1, 3}), {1, 0, 1}), {1, 3}, 2}, // one complex pair
        {Times({1, 0, 1}, {1, 0, 4}), {}, 0},             // two complex pairs
        {FromRoots({-1, 1, -2, 2}), {-1, 1, -2, 2}, 4},   // biquadratic
        {FromRoots({1, 1, 3, 3}), {1, 3}, -1},            // two double roots
        {FromRoots({2, 2, 2, -1}), {2, -1}, -1},          // a triple root
    };
    for (const auto& c : cases) {
        double roots[4];
        const int n = SolveQuartic(c.c.data(), roots);
        if (c.count >= 0) {
            EXPECT_EQ(n, c.count);
        }
        ExpectRoots(c.c, roots, n, c.roots, 1e-5);
    }

    // Random quartics with four real roots.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> d(-10, 10);
    for (int i = 0; i < 200; ++i) {
        const std::vector<double> r = {d(rng), d(rng), d(rng), d(rng)};
        const auto c = FromRoots(r, 0.5 + std::fabs(d(rng)));
        double roots[4];
        const int n = SolveQuartic(c.data(), roots);
        ASSERT_LE(n, 4);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(Evaluate(c, roots[k]) / c[0], 0.0, 1e-4);
    }
}

TEST(PolynomialSolverTest, SturmSolverFindsPositiveRootsInOrder) {
    double roots[15];
    const double c3[4] = {1, -6, 11, -6};
    ASSERT_EQ(SturmSolve(3, c3, roots), 3);
    EXPECT_NEAR(roots[0], 1, 1e-9);
    EXPECT_NEAR(roots[1], 2, 1e-9);
    EXPECT_NEAR(roots[2], 3, 1e-9);

    const auto negative = FromRoots({-1, -2, -3});
    EXPECT_EQ(SturmSolve(3, negative.data(), roots), 0);

    // Distinct roots of a polynomial with a double root.
    const auto repeated = FromRoots({1, 1, 3});
    const int nr = SturmSolve(3, repeated.data(), roots);
    ExpectRoots(repeated, roots, nr, {1, 3}, 1e-6);

    // Higher orders.
    const auto eight = FromRoots({0.5, 1, 2, 3, 4, 5, 6, 7.5});
    const int n8 = SolvePolynomial(8, eight.data(), roots, false, 0.0);
    ASSERT_EQ(n8, 8);
    const std::vector<double> want{0.5, 1, 2, 3, 4, 5, 6, 7.5};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(roots[i], want[i], 1e-8);

    const auto mixed = FromRoots({-4, -1, 0.25, 3, 9});
    const int n5 = SolvePolynomial(5, mixed.data(), roots, false, 0.0);
    EXPECT_EQ(Sorted(roots, n5).size(), 3u);
    ExpectRoots(mixed, roots, n5, {0.25, 3, 9}, 1e-8);

    // Order 15 with no real root inside the search range stays bounded and finds nothing.
    std::vector<double> c15(16, 0.0);
    c15[0] = 1;
    c15[15] = 1; // x^15 + 1: the only real root is -1
    EXPECT_EQ(SturmSolve(15, c15.data(), roots), 0);
}

TEST(PolynomialSolverTest, SturmSequenceSteps) {
    SturmPolynomial seq[16];
    // x^2 - 1, ascending.
    seq[0].order = 2;
    seq[0].coef[0] = -1;
    seq[0].coef[2] = 1;
    const int count = BuildSturmSequence(seq);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(seq[1].order, 1);
    EXPECT_EQ(seq[1].coef[1], 1.0); // the derivative made monic
    EXPECT_EQ(seq[2].order, 0);
    EXPECT_EQ(seq[2].coef[0], 1.0); // -(x^2 - 1 mod x) = 1
    EXPECT_EQ(CountPositiveRoots(seq, count), 1);
    EXPECT_EQ(CountSignChanges(seq, count, -2) - CountSignChanges(seq, count, 2), 2);
    EXPECT_EQ(EvaluatePolynomial(seq[0], 3), 8);

    // A remainder by a divisor whose leading coefficient is -1: x^2 mod (1 - x) = 1.
    SturmPolynomial u, v, r;
    u.order = 2;
    u.coef[2] = 1;
    v.order = 1;
    v.coef[0] = 1;
    v.coef[1] = -1;
    EXPECT_EQ(PolynomialRemainder(u, v, r), 0);
    EXPECT_EQ(r.coef[0], 1.0);

    double root = 0;
    EXPECT_TRUE(RegulaFalsi(seq[0], 0, 5, root));
    EXPECT_NEAR(root, 1, 1e-12);
    EXPECT_FALSE(RegulaFalsi(seq[0], 2, 5, root)) << "ends of one sign";
}

TEST(PolynomialSolverTest, DispatchRules) {
    double roots[4];
    // Negligible leading coefficients leave the lower-order polynomial.
    const double tinyLead[5] = {1e-12, -5e-11, 1, -3, 2};
    EXPECT_EQ(Sorted(roots, SolvePolynomial(4, tinyLead, roots, false, 0)), (std::vector<double>{1, 2}));

    // With epsilon, a negligible constant term drops the root at 0.
    const double cubic[4] = {1, -3, 2, 2e-9};
    EXPECT_EQ(Sorted(roots, SolvePolynomial(3, cubic, roots, false, 1e-6)), (std::vector<double>{1, 2}));
    EXPECT_EQ(SolvePolynomial(3, cubic, roots, false, 0), 3);
    const auto quartic = Times(FromRoots({1, 2, 4}), {1, -1e-12});
    EXPECT_EQ(SolvePolynomial(4, quartic.data(), roots, false, 1e-6), 3);

    // Badly scaled quartics go to the Sturm solver, which keeps only positive roots.
    const double difficult[5] = {1, 0, 0, 0, 1e-14};
    EXPECT_TRUE(HasDifficultCoefficients(4, difficult));
    EXPECT_FALSE(HasDifficultCoefficients(4, FromRoots({1, 2, 3, 4}).data()));
    const double zeros[5] = {0, 0, 0, 0, 0};
    EXPECT_FALSE(HasDifficultCoefficients(4, zeros));
    const double biquadratic[5] = {1, 0, -5, 1e-13, 4}; // roots near -2, -1, 1, 2
    EXPECT_EQ(SolveQuartic(biquadratic, roots), 4);
    const int n = SolvePolynomial(4, biquadratic, roots, false, 0);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(roots[0], 1, 1e-9);
    EXPECT_NEAR(roots[1], 2, 1e-9);
    // The Sturm flag does the same for a well-scaled quartic.
    const auto fr = FromRoots({-1, 1, 2, 3});
    EXPECT_EQ(SolvePolynomial(4, fr.data(), roots, true, 0), 3);
    EXPECT_EQ(SolvePolynomial(4, fr.data(), roots, false, 0), 4);
}

TEST(PolynomialSolverTest, IntervalSearch) {
    double roots[5];
    const auto c = FromRoots({-1, 2, 3, 7, 12});
    const auto inside = Sorted(roots, SolvePolynomialInInterval(5, c.data(), roots, 2.5, 10, false, 0));
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_NEAR(inside[0], 3, 1e-9);
    EXPECT_NEAR(inside[1], 7, 1e-9);
    const int swapped = SolvePolynomialInInterval(5, c.data(), roots, 10, 2.5, false, 0);
    EXPECT_EQ(swapped, 2);
    // An interval reaching below 0 finds the negative root as well.
    const int all = SolvePolynomialInInterval(5, c.data(), roots, -5, 20, false, 0);
    ExpectRoots(c, roots, all, {-1, 2, 3, 7, 12}, 1e-8);
    EXPECT_EQ(all, 5);
    const auto negOnly = FromRoots({-3, -2, -1});
    const int neg = SturmSolveInInterval(3, negOnly.data(), roots, -2.5, -0.5);
    EXPECT_EQ(Sorted(roots, neg).size(), 2u);
    ExpectRoots(negOnly, roots, neg, {-2, -1}, 1e-8);
}

TEST(PolynomialSolverTest, DegenerateInputGivesNoRootsAndNoHang) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double roots[16];
    const double withNaN[5] = {1, nan, 2, 3, 4};
    const double withInf[5] = {1, 2, inf, 3, 4};
    const double allZero[5] = {0, 0, 0, 0, 0};
    for (bool sturm : {false, true}) {
        EXPECT_EQ(SolvePolynomial(4, withNaN, roots, sturm, 0), 0);
        EXPECT_EQ(SolvePolynomial(4, withInf, roots, sturm, 1e-6), 0);
        EXPECT_EQ(SolvePolynomial(4, allZero, roots, sturm, 0), 0);
        EXPECT_EQ(SolvePolynomialInInterval(4, withNaN, roots, 0, 1, sturm, 0), 0);
    }
    EXPECT_EQ(SolveQuadratic(nan, 1, 1, roots), 0);
    EXPECT_EQ(SolveCubic(withNaN, roots), 0);
    EXPECT_EQ(SolveQuartic(withInf, roots), 0);
    EXPECT_EQ(SturmSolve(4, withNaN, roots), 0);
    EXPECT_EQ(SturmSolveInInterval(3, FromRoots({1, 2, 3}).data(), roots, 0, inf), 0);
    EXPECT_EQ(SturmSolve(4, allZero, roots), 0);

    std::vector<double> big(18, 1.0);
    EXPECT_EQ(SolvePolynomial(16, big.data(), roots, false, 0), 0);
    EXPECT_EQ(SolvePolynomial(-1, big.data(), roots, false, 0), 0);
    // A zero leading coefficient in a direct Sturm call lowers the order.
    const double lowered[5] = {0, 1, -6, 11, -6};
    EXPECT_EQ(SturmSolve(4, lowered, roots), 3);
    const double linear[2] = {2, -3};
    EXPECT_EQ(SolvePolynomial(1, linear, roots, false, 0), 1);
    EXPECT_EQ(roots[0], 1.5);

    // Extreme magnitudes stay bounded and write at most order roots.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> e(-300, 300);
    for (int i = 0; i < 200; ++i) {
        double c[9];
        for (double& k : c)
            k = std::copysign(std::pow(10.0, e(rng) / 10), e(rng));
        for (int order : {3, 4, 8}) {
            const int n = SolvePolynomial(order, c, roots, i % 2 == 0, 0);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, order);
        }
    }
}
