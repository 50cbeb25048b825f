#pragma once
// An independent arc length for the path tests: adaptive five-point Gauss-Legendre quadrature of the
// speed |B'(t)| of a cubic bezier given by its four control points, and the inverse (the parameter at
// which a given length is reached, by bisection on the integral).

#include <cmath>
#include <functional>

#include "foundation/CVector.h"

namespace kalvotest {

struct Cubic {
    CVector p0, p1, p2, p3;

    CVector Point(double t) const {
        const double s = 1.0 - t;
        return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
    }
    CVector Derivative(double t) const {
        const double s = 1.0 - t;
        return 3.0 * s * s * (p1 - p0) + 6.0 * s * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
    }
};

inline double GaussLegendre5(const std::function<double(double)>& f, double a, double b) {
    static const double x[5] = {0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                -0.9061798459386640};
    static const double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                0.2369268850561891, 0.2369268850561891};
    const double h = 0.5 * (b - a), m = 0.5 * (a + b);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += w[i] * f(m + h * x[i]);
    return sum * h;
}

inline double AdaptiveGaussLegendre(const std::function<double(double)>& f, double a, double b,
                                    double tolerance, int depth = 0) {
    const double whole = GaussLegendre5(f, a, b);
    const double m = 0.5 * (a + b);
    const double halves = GaussLegendre5(f, a, m) + GaussLegendre5(f, m, b);
    if (depth > 30 || std::fabs(halves - whole) < tolerance)
        return halves;
    return AdaptiveGaussLegendre(f, a, m, 0.5 * tolerance, depth + 1) +
           AdaptiveGaussLegendre(f, m, b, 0.5 * tolerance, depth + 1);
}

// Length of the cubic from 0 to t.
inline double ArcLength(const Cubic& c, double t = 1.0) {
    return AdaptiveGaussLegendre([&](double s) { return c.Derivative(s).Length(); }, 0.0, t, 1e-12);
}

// The parameter at which the length from 0 reaches the given share of the whole length.
inline double ParameterAtLengthFraction(const Cubic& c, double fraction) {
    const double target = fraction * ArcLength(c);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (ArcLength(c, mid) < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace kalvotest
