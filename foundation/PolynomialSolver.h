#pragma once
// Real roots of polynomials up to order 15. Coefficient arrays hold n + 1 doubles for order n,
// highest power first (c0 x^n + c1 x^(n-1) + ... + cn). Roots are written to a caller array of at
// least n doubles in the order found; each function returns the number written. Low orders use
// closed formulas; higher orders, and badly scaled quartics, use root isolation by Sturm sequences
// with bisection refined by regula falsi. No state: safe on several threads at once.
//
// Degenerate input yields fewer roots, never a failure: an order outside 0..15 or a coefficient
// that is not finite gives no roots.

#include <cstdint>

constexpr int kMaxPolynomialOrder = 15;

// One polynomial of a Sturm sequence: coefficients in ascending powers (x^0 first).
struct SturmPolynomial {
    int32_t order = 0;
    double coef[kMaxPolynomialOrder + 1] = {};
};

// The general entry. With epsilon > 0 a negligible constant term (|cn / c(n-1)| < epsilon) drops the
// root at 0 and lowers the order. The Sturm solver searches [0, 10 000 000].
int SolvePolynomial(int order, const double* coefficients, double* roots, bool useSturm, double epsilon);
// The same, the Sturm solver searching [start, end]. Closed formulas still return every real root.
int SolvePolynomialInInterval(int order, const double* coefficients, double* roots, double start, double end,
                              bool useSturm, double epsilon);

// a x^2 + b x + c.
int SolveQuadratic(double a, double b, double c, double* roots);
// Four coefficients, highest first.
int SolveCubic(const double* c, double* roots);
// Five coefficients, highest first (Ferrari).
int SolveQuartic(const double* c, double* roots);
// TRUE when the largest magnitude exceeds some non-zero coefficient's by more than 1e12.
bool HasDifficultCoefficients(int order, const double* coefficients);

// Sturm solver over [0, 10 000 000] or over an interval; coefficients highest first.
int SturmSolve(int order, const double* coefficients, double* roots);
int SturmSolveInInterval(int order, const double* coefficients, double* roots, double start, double end);

// The steps of the Sturm solver. seq[0] must hold the monic polynomial; returns the number of
// polynomials in the sequence (at most order + 1).
int BuildSturmSequence(SturmPolynomial* seq);
// r = u mod v for a divisor whose leading coefficient is +-1; returns the remainder's order.
int PolynomialRemainder(const SturmPolynomial& u, const SturmPolynomial& v, SturmPolynomial& r);
// The number of distinct positive roots: V(0) - V(+infinity).
int CountPositiveRoots(const SturmPolynomial* seq, int count);
// Sign changes along the sequence evaluated at x.
int CountSignChanges(const SturmPolynomial* seq, int count, double x);
double EvaluatePolynomial(const SturmPolynomial& p, double x);
// Roots in [min, max] given the sign-change counts at the ends; at most capacity are written.
int BisectRoots(const SturmPolynomial* seq, int count, double min, double max, int vMin, int vMax,
                double* roots, int capacity);
// A single root of p in [a, b]; FALSE when the ends do not bracket one or it does not converge.
bool RegulaFalsi(const SturmPolynomial& p, double a, double b, double& root);
