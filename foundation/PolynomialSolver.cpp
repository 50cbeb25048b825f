/*
 * Finds real roots of polynomials whose coefficients are given from the highest power down, writes
 * them to the caller's array and returns how many there are. Solve drops negligible leading terms
 * and picks either a closed formula or a Sturm search by degree, flags and coefficient spread. The
 * Sturm path makes the polynomial monic, builds its sequence, counts roots in an interval by sign
 * changes, and splits the interval until regula falsi or bisection yields each root. The search
 * interval affects only the Sturm path; the closed formulas return real roots wherever they lie.
 */
#include "foundation/PolynomialSolver.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSmall = 1e-10;     // coefficient skip and small-value threshold
constexpr double kConverged = 1e-12; // convergence threshold
constexpr int kMaxIterations = 50;   // bisection and regula falsi
// Upper end of the search when the caller gives no interval.
constexpr double kSearchEnd = 10000000.0;
// Ratio of the largest to a non-zero coefficient above which a quartic is sent to the Sturm
// search.
constexpr double kDifficultRatio = 1e12;

bool AllFinite(int order, const double* c) {
    for (int i = 0; i <= order; ++i)
        if (!std::isfinite(c[i]))
            return false;
    return true;
}

// Sign changes along a list of values; a value exactly 0 counts as a change with the value after it.
template <class ValueAt> int SignChanges(int count, ValueAt valueAt) {
    int changes = 0;
    double prev = valueAt(0);
    for (int i = 1; i < count; ++i) {
        const double f = valueAt(i);
        // The values 1, 0, -1 give one change: none on reaching 0, one on leaving it.
        if (prev == 0.0 || prev * f < 0.0)
            ++changes;
        prev = f;
    }
    return changes;
}

int Solve(int order, const double* c, double* roots, bool useSturm, double epsilon, double start,
          double end) {
    // A single NaN or infinite coefficient means no roots, so the formulas below work on finite
    // input.
    if (order < 0 || order > kMaxPolynomialOrder || !AllFinite(order, c))
        return 0;
    // Skip negligible leading coefficients (never the last one).
    while (order > 0 && std::fabs(c[0]) < kSmall) {
        // The highest power comes first, so moving the pointer on drops it and lowers the degree
        // by one.
        ++c;
        --order;
    }
    const int n = order;
    switch (n) {
    case 0:
        return 0;
    case 1:
        if (c[0] == 0.0)
            return 0;
        roots[0] = -c[1] / c[0];
        return 1;
    case 2:
        return SolveQuadratic(c[0], c[1], c[2], roots);
    case 3:
        // A constant term that is tiny beside the linear one is dropped and the rest divided by x,
        // so the root near zero is not reported. With epsilon 1e-6, x^3 - 3x^2 + 2x + 1e-9 becomes
        // x^2 - 3x + 2 and gives 2 and 1.
        if (epsilon > 0.0 && c[2] != 0.0 && std::fabs(c[3] / c[2]) < epsilon)
            return SolveQuadratic(c[0], c[1], c[2], roots);
        return useSturm ? SturmSolveInInterval(3, c, roots, start, end) : SolveCubic(c, roots);
    case 4:
        if (epsilon > 0.0 && c[3] != 0.0 && std::fabs(c[4] / c[3]) < epsilon)
            return useSturm ? SturmSolveInInterval(3, c, roots, start, end) : SolveCubic(c, roots);
        // Widely spread coefficients force the Sturm search even when the caller did not ask for
        // it, and the result is then limited to the interval.
        if (useSturm || HasDifficultCoefficients(4, c))
            return SturmSolveInInterval(4, c, roots, start, end);
        return SolveQuartic(c, roots);
    default:
        if (epsilon > 0.0 && c[n - 1] != 0.0 && std::fabs(c[n] / c[n - 1]) < epsilon)
            return SturmSolveInInterval(n - 1, c, roots, start, end);
        return SturmSolveInInterval(n, c, roots, start, end);
    }
}

} // namespace

int SolvePolynomial(int order, const double* coefficients, double* roots, bool useSturm, double epsilon) {
    return Solve(order, coefficients, roots, useSturm, epsilon, 0.0, kSearchEnd);
}

int SolvePolynomialInInterval(int order, const double* coefficients, double* roots, double start, double end,
                              bool useSturm, double epsilon) {
    return Solve(order, coefficients, roots, useSturm, epsilon, start, end);
}

int SolveQuadratic(double a, double b, double c, double* roots) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return 0;
    if (a == 0.0) {
        if (b == 0.0)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    const double d = b * b - 4.0 * a * c;
    // The tolerance is absolute, not scaled to the coefficients. A discriminant this close to zero
    // counts as a double root, written once.
    if (d > -kSmall && d < kSmall) {
        roots[0] = -b / (2.0 * a);
        return 1;
    }
    if (d < 0.0)
        return 0;
    const double s = std::sqrt(d);
    roots[0] = (-b + s) / (2.0 * a);
    roots[1] = (-b - s) / (2.0 * a);
    return 2;
}

int SolveCubic(const double* c, double* roots) {
    if (!AllFinite(3, c))
        return 0;
    if (c[0] == 0.0)
        return SolveQuadratic(c[1], c[2], c[3], roots);
    double A = c[1], B = c[2], C = c[3];
    if (c[0] != 1.0) {
        A /= c[0];
        B /= c[0];
        C /= c[0];
    }
    // Q and R decide the case: Q^3 >= R^2 means all roots are real, otherwise there is one. For
    // x^3 - 6x^2 + 11x - 6, Q is 1/3 and R is 0, and the cosines give 1, 3, 2 in that order, so
    // the roots are not sorted.
    const double Q = (A * A - 3.0 * B) / 9.0;
    const double R = (A * (A * A - 4.5 * B) + 13.5 * C) / 27.0;
    const double Q3 = Q * Q * Q;
    if (Q3 - R * R >= 0.0) {
        // R is zero here as well, and the division by sqrt(Q3) below would fail.
        if (Q == 0.0) {
            // A triple root.
            roots[0] = -A / 3.0;
            return 1;
        }
        // Rounding can push the ratio just past 1, where acos would return NaN.
        const double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
        const double s = -2.0 * std::sqrt(Q);
        roots[0] = s * std::cos(theta / 3.0) - A / 3.0;
        roots[1] = s * std::cos(theta / 3.0 + 2.0943951023931957) - A / 3.0;
        roots[2] = s * std::cos(theta / 3.0 + 4.188790204786391) - A / 3.0;
        return 3;
    }
    // Adding |R| rather than R avoids cancellation, and the sign is put back at the end. For x^3 -
    // 8, Q is 0 and R is -4, so S = cbrt(4 + 4) = 2 and the root is 2.
    double S = std::cbrt(std::sqrt(R * R - Q3) + std::fabs(R));
    S += Q / S;
    roots[0] = R < 0.0 ? S - A / 3.0 : -S - A / 3.0;
    return 1;
}

int SolveQuartic(const double* c, double* roots) {
    if (!AllFinite(4, c))
        return 0;
    if (c[0] == 0.0)
        return SolveCubic(c + 1, roots);
    double A = c[1], B = c[2], C = c[3], D = c[4];
    if (c[0] != 1.0) {
        A /= c[0];
        B /= c[0];
        C /= c[0];
        D /= c[0];
    }
    const double A2 = A * A;
    // Substituting x = y - A/4 removes the cubic term and leaves y^4 + p*y^2 + q*y + r; t below
    // undoes the shift.
    const double p = B - 0.375 * A2;
    const double q = C + A2 * A / 8.0 - A * B / 2.0;
    const double r = B * A2 / 16.0 - 0.01171875 * A2 * A2 - A * C / 4.0 + D;

    // A root z of this cubic lets the quartic split into y^2 + e*y + z - f and y^2 - e*y + z + f,
    // with e^2 = 2z - p. For x^4 - 5x^2 + 4, z is -2.5, e is 0 and f is 1.5; the factors then give
    // -2, 2 and 1, -1.
    const double resolvent[4] = {1.0, -p / 2.0, -r, p * r / 2.0 - q * q / 8.0};
    double z3[3];
    if (SolveCubic(resolvent, z3) == 0)
        return 0;
    const double z = z3[0];

    double e = 2.0 * z - p;
    double f;
    // Near zero, q / (2e) is unusable, so f comes from f^2 = z^2 - r instead. A slightly negative
    // e is taken as rounding and set to 0.
    if (e < kSmall) {
        if (e < 0.0) {
            if (e <= -kSmall)
                return 0;
            e = 0.0;
        }
        f = z * z - r;
        if (f < 0.0)
            return 0;
        f = std::sqrt(f);
    } else {
        e = std::sqrt(e);
        f = q / (2.0 * e);
    }

    const double t = -A / 4.0;
    int n = 0;
    // Discriminant of the first factor; h below is that of the second. A zero one is a double
    // root, written once.
    const double g = e * e - 4.0 * (z - f);
    if (g > 0.0) {
        const double sg = std::sqrt(g);
        roots[n++] = t - (e + sg) / 2.0;
        roots[n++] = t - (e - sg) / 2.0;
    } else if (g == 0.0) {
        roots[n++] = t - e / 2.0;
    }
    const double h = e * e - 4.0 * (z + f);
    if (h > 0.0) {
        const double sh = std::sqrt(h);
        roots[n++] = t + (e + sh) / 2.0;
        roots[n++] = t + (e - sh) / 2.0;
    } else if (h == 0.0) {
        roots[n++] = t + e / 2.0;
    }
    return n;
}

bool HasDifficultCoefficients(int order, const double* c) {
    double m = 0.0;
    for (int i = 0; i <= order; ++i)
        m = std::max(m, std::fabs(c[i]));
    if (m == 0.0)
        return false;
    // Zero coefficients are left out, so a missing power does not count as a spread.
    for (int i = 0; i <= order; ++i)
        if (c[i] != 0.0 && m / std::fabs(c[i]) > kDifficultRatio)
            return true;
    return false;
}

// ---------------------------------------------------------------- Sturm sequences

double EvaluatePolynomial(const SturmPolynomial& p, double x) {
    // Horner's scheme. Here coef[i] belongs to x^i, the reverse of the order in which callers pass
    // coefficients.
    double v = p.coef[p.order];
    for (int i = p.order - 1; i >= 0; --i)
        v = v * x + p.coef[i];
    return v;
}

// Long division that keeps only the remainder. The leading coefficient of v must be +1 or -1. The
// result is built in a local and assigned last, so r may be the same object as u or v.
int PolynomialRemainder(const SturmPolynomial& u, const SturmPolynomial& v, SturmPolynomial& r) {
    double work[kMaxPolynomialOrder + 1] = {};
    for (int i = 0; i <= u.order; ++i)
        work[i] = u.coef[i];
    const double lead = v.coef[v.order]; // +1 or -1, so dividing by it is multiplying by it
    for (int k = u.order - v.order; k >= 0; --k) {
        const double q = work[v.order + k] * lead;
        for (int j = 0; j <= v.order; ++j)
            work[j + k] -= q * v.coef[j];
    }
    SturmPolynomial out;
    // The remainder has a lower degree than v, or is u itself when u is already lower.
    const int top = std::min(v.order, u.order + 1) - 1;
    for (int i = 0; i <= top; ++i)
        out.coef[i] = work[i];
    int k = top;
    // Cancelled terms rarely come out as exactly 0; left in, they would give the remainder a false
    // degree. A remainder that vanishes ends up with order 0 and coefficient 0.
    while (k >= 0 && std::fabs(out.coef[k]) < kSmall) {
        out.coef[k] = 0.0;
        --k;
    }
    out.order = k < 0 ? 0 : k;
    r = out;
    return r.order;
}

// Expects seq[0] to be monic and room for its order plus one entries; returns how many are filled.
// For x^2 - 3x + 2 they are the polynomial itself, x - 1.5 and 0.25.
int BuildSturmSequence(SturmPolynomial* seq) {
    const int n = seq[0].order;
    if (n <= 0)
        return 1;
    // s1: the derivative made monic.
    seq[1] = SturmPolynomial();
    seq[1].order = n - 1;
    for (int k = 0; k < n; ++k)
        seq[1].coef[k] = (k + 1) * seq[0].coef[k + 1] / n;
    if (n == 1)
        return 2;
    for (int k = 2; k <= n; ++k) {
        SturmPolynomial& s = seq[k];
        const int order = PolynomialRemainder(seq[k - 2], seq[k - 1], s);
        // A constant ends the sequence and only needs its sign turned. It is 0 when the polynomial
        // has a repeated root.
        if (order == 0) {
            s.coef[0] = -s.coef[0];
            return k + 1;
        }
        // Dividing by the negative magnitude does two things: it negates the remainder, as a Sturm
        // sequence requires, and makes the leading coefficient +1 or -1, which PolynomialRemainder
        // relies on. A remainder of -4x + 2 becomes x - 0.5.
        const double scale = -std::fabs(s.coef[order]);
        for (int i = 0; i <= order; ++i)
            s.coef[i] /= scale;
    }
    return n + 1; // not reached: each remainder lowers the order
}

int CountSignChanges(const SturmPolynomial* seq, int count, double x) {
    return SignChanges(count, [&](int i) { return EvaluatePolynomial(seq[i], x); });
}

// Far to the right the leading coefficient sets each sign, and at 0 the constant term does, so
// nothing has to be evaluated. For x^2 - 3x + 2 the changes are 2 at zero and 0 at infinity, hence
// two positive roots.
int CountPositiveRoots(const SturmPolynomial* seq, int count) {
    const int atInfinity = SignChanges(count, [&](int i) { return seq[i].coef[seq[i].order]; });
    const int atZero = SignChanges(count, [&](int i) { return seq[i].coef[0]; });
    return atZero - atInfinity;
}

bool RegulaFalsi(const SturmPolynomial& p, double a, double b, double& root) {
    double fa = EvaluatePolynomial(p, a);
    double fb = EvaluatePolynomial(p, b);
    // Without a sign change there is nothing to bracket, as with a double root; the caller then
    // goes on bisecting.
    if (fa * fb > 0.0)
        return false;
    if (std::fabs(fa) < kSmall) {
        root = a;
        return true;
    }
    if (std::fabs(fb) < kSmall) {
        root = b;
        return true;
    }
    double previous = fa;
    for (int i = 0; i < kMaxIterations; ++i) {
        const double x = (fb * a - fa * b) / (fb - fa);
        const double fx = EvaluatePolynomial(p, x);
        if ((std::fabs(x) > kConverged && std::fabs(fx / x) < kConverged) || std::fabs(fx) < kConverged) {
            root = x;
            return true;
        }
        if (fa * fx > 0.0) {
            a = x;
            fa = fx;
            // Two steps landing on the same side mean the other end is stuck, so its value is
            // halved to pull the next estimate over. For x^2 - 2 on [0, 2] the first estimate is 1
            // and the second 1.5 instead of 1.33.
            if (previous * fx > 0.0)
                fb /= 2.0;
        } else {
            b = x;
            fb = fx;
            if (previous * fx > 0.0)
                fa /= 2.0;
        }
        previous = fx;
        if (std::fabs(b - a) < kConverged) {
            root = x;
            return true;
        }
    }
    return false;
}

// vMin and vMax are the sign changes at min and max, and their difference is the number of
// distinct roots between them. Lower halves are searched first.
int BisectRoots(const SturmPolynomial* seq, int count, double min, double max, int vMin, int vMax,
                double* roots, int capacity) {
    if (capacity <= 0)
        return 0;
    if (vMin - vMax == 1) {
        double root;
        if (RegulaFalsi(seq[0], min, max, root)) {
            roots[0] = root;
            return 1;
        }
    }
    double mid = min;
    for (int i = 0; i < kMaxIterations; ++i) {
        mid = (min + max) / 2.0;
        const int vMid = CountSignChanges(seq, count, mid);
        // Counts should not rise from min to max; if rounding breaks that, this interval is given
        // up.
        if (vMid < vMax || vMid > vMin)
            return 0;
        const double width = std::fabs(max - min);
        // Width is judged relative to the midpoint unless that is close to zero. Roots too close
        // to separate end here as one.
        if (std::fabs(mid) > kConverged ? width < kConverged * std::fabs(mid) : width < kConverged) {
            roots[0] = mid;
            return 1;
        }
        if (vMid == vMin) {
            min = mid;
        } else if (vMid != vMax) {
            // Roots on both sides.
            const int left = BisectRoots(seq, count, min, mid, vMin, vMid, roots, capacity);
            // Each half holds fewer roots than the whole, which bounds the recursion. The second
            // call writes behind the first one's results and gets only the room left.
            return left + BisectRoots(seq, count, mid, max, vMid, vMax, roots + left, capacity - left);
        } else {
            max = mid;
        }
    }
    roots[0] = mid;
    return 1;
}

int SturmSolveInInterval(int order, const double* c, double* roots, double start, double end) {
    if (order < 1 || order > kMaxPolynomialOrder || !AllFinite(order, c) || !std::isfinite(start) ||
        !std::isfinite(end))
        return 0;
    while (order > 0 && c[0] == 0.0) {
        ++c;
        --order;
    }
    if (order == 0)
        return 0;
    SturmPolynomial seq[kMaxPolynomialOrder + 1];
    seq[0].order = order;
    // Reverses the coefficient order and makes the polynomial monic: 2, -6, 4 becomes 2, -3, 1
    // from the constant term up.
    for (int k = 0; k < order; ++k)
        seq[0].coef[k] = c[order - k] / c[0];
    seq[0].coef[order] = 1.0;
    // Dividing by a tiny leading coefficient can overflow.
    if (!AllFinite(order, seq[0].coef))
        return 0;
    const int count = BuildSturmSequence(seq);

    if (start > end)
        std::swap(start, end);
    // Nothing positive, nothing in an interval of non-negative numbers.
    if (start >= 0.0 && CountPositiveRoots(seq, count) == 0)
        return 0;
    // An exact 0 counts as a change, so a simple root at start is included and one at end is not:
    // x - 2 on [0, 2] has one change at both ends and yields nothing.
    const int vMin = CountSignChanges(seq, count, start);
    const int vMax = CountSignChanges(seq, count, end);
    if (vMin <= vMax)
        return 0;
    // A polynomial has at most as many roots as its degree, so the array needs room for that many.
    return BisectRoots(seq, count, start, end, vMin, vMax, roots, order);
}

int SturmSolve(int order, const double* coefficients, double* roots) {
    return SturmSolveInInterval(order, coefficients, roots, 0.0, kSearchEnd);
}
