/*
 * Supplies 4 x 4 matrix, quaternion and decomposition maths, mostly computed in doubles. Points
 * are row vectors, p' = p x M, so translation sits in the fourth row and in a product a x b the
 * transform a acts first. Axis-angle and Euler angles become quaternions by way of a matrix.
 * DecomposeAffine chains a polar decomposition, Jacobi rotations and a reordering of the stretch
 * axes, and unlike the other routines reads its translation from the fourth column. TRANSFORM3D
 * pairs a matrix with an inverse that is recomputed on demand after a change.
 */
#include "import/framework/MatrixRoutines.h"

#include "import/framework/FrameworkUtil.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

constexpr double kPi = std::numbers::pi;

// Quaternions of the decomposition in doubles, x, y, z, w.
struct Quat {
    double x, y, z, w;
};

// Order matters: for a rotation written as q v q*, r acts first and l second.
Quat Mul(const Quat& l, const Quat& r) {
    return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y, l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
            l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}

// Equals the inverse only for a unit quaternion.
Quat Conj(const Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

using M3 = double[3][3];

// The quaternion of the upper 3 x 3 of m (m33 as given).
Quat QuatFromMatrix(const double m[4][4]) {
    Quat q;
    double tr = m[0][0] + m[1][1] + m[2][2];
    // With m33 = 1 a non-negative trace makes w at least 0.5, so dividing by it is stable. The
    // identity gives tr = 3, s = 2 and w = 1.
    if (tr >= 0.0) {
        double s = std::sqrt(tr + m[3][3]);
        q.w = s * 0.5;
        s = 0.5 / s;
        // These signs pair with MatrixFromQuaternion. MatrixRotationX at 90 degrees has m[1][2] =
        // 1 and m[2][1] = -1, so x = -2 * 0.354 = -0.707 with w = 0.707.
        q.x = (m[2][1] - m[1][2]) * s;
        q.y = (m[0][2] - m[2][0]) * s;
        q.z = (m[1][0] - m[0][1]) * s;
    } else {
        // w may be near zero here, so the largest diagonal element picks the component to take the
        // root of, and the others are divided by that one. i, j, k run cyclically from it: h = 1
        // gives 1, 2, 0.
        int h = 0;
        if (m[1][1] > m[0][0])
            h = 1;
        if (m[2][2] > m[h][h])
            h = 2;
        double c[3];
        int i = h, j = (h + 1) % 3, k = (h + 2) % 3;
        double s = std::sqrt((m[i][i] - (m[j][j] + m[k][k])) + m[3][3]);
        c[i] = s * 0.5;
        s = 0.5 / s;
        c[j] = (m[i][j] + m[j][i]) * s;
        c[k] = (m[k][i] + m[i][k]) * s;
        q.w = (m[k][j] - m[j][k]) * s;
        q.x = c[0];
        q.y = c[1];
        q.z = c[2];
    }
    if (m[3][3] != 1.0) {
        double f = 1.0 / std::sqrt(m[3][3]);
        q = {q.x * f, q.y * f, q.z * f, q.w * f};
    }
    return q;
}

// The product is built in a local, so out may be a or b; MatrixPostMultiply relies on this.
void MultiplyUpper(const MATRIX3D& a, const MATRIX3D& b, MATRIX3D& out) {
    MATRIX3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

// The third column, (-sin yaw cos pitch, sin pitch, cos yaw cos pitch), is the direction the
// matrix turns onto +z. Roll mixes just the first two columns, which is a turn about that
// direction. Three zero angles give the identity.
void BuildLookAt(double yaw, double pitch, double roll, MATRIX3D& out) {
    double A = std::cos(yaw), D = std::sin(yaw), H = std::cos(pitch), C = std::sin(pitch);
    double B = std::cos(roll), E = std::sin(roll);
    MatrixIdentity(out);
    out.m[0][0] = A * B - C * D * E;
    out.m[0][1] = A * E + B * C * D;
    out.m[0][2] = -D * H;
    out.m[1][0] = -E * H;
    out.m[1][1] = B * H;
    out.m[1][2] = C;
    out.m[2][0] = E * A * C + B * D;
    out.m[2][1] = D * E - C * A * B;
    out.m[2][2] = A * H;
}

// --- polar decomposition (Shoemake and Duff) -------------------------------------------------------

double NormInf(const M3 m) {
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        double sum = std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2]);
        if (sum > best)
            best = sum;
    }
    return best;
}

// Takes the largest column sum of magnitudes, where NormInf takes the largest row sum.
double NormOne(const M3 m) {
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        double sum = std::fabs(m[0][i]) + std::fabs(m[1][i]) + std::fabs(m[2][i]);
        if (sum > best)
            best = sum;
    }
    return best;
}

void Cross3(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The rows are the cofactors of m, so out equals det(m) times the inverse transpose, and the dot
// product of m[0] with out[0] is the determinant. PolarDecompose uses both facts.
void AdjointTranspose(const M3 m, M3 out) {
    Cross3(m[1], m[2], out[0]);
    Cross3(m[2], m[0], out[1]);
    Cross3(m[0], m[1], out[2]);
}

// Returns -1 when all elements are zero, which is how DoRank2 and DoRank1 notice that the rank is
// lower still.
int FindMaxColumn(const M3 m) {
    double best = 0.0;
    int column = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(m[i][j]) > best) {
                best = std::fabs(m[i][j]);
                column = j;
            }
    return column;
}

// A Householder reflection vector for v.
void MakeReflector(const double v[3], double u[3]) {
    // u ends with squared length 2, so the reflection is simply I - u uT, and it sends v onto the
    // z axis: (0, 0, 3) gives u = (0, 0, 1.414) and v becomes (0, 0, -3). Giving s the sign of
    // v[2] avoids cancellation. v must not be zero, but u may be the same array.
    double s = std::sqrt(Dot3(v, v));
    u[0] = v[0];
    u[1] = v[1];
    u[2] = v[2] + (v[2] < 0.0 ? -s : s);
    s = std::sqrt(2.0 / Dot3(u, u));
    u[0] *= s;
    u[1] *= s;
    u[2] *= s;
}

// Multiplies m by the reflection from the left; ReflectRows does so from the right.
void ReflectColumns(M3 m, const double u[3]) {
    for (int i = 0; i < 3; ++i) {
        double s = u[0] * m[0][i] + u[1] * m[1][i] + u[2] * m[2][i];
        for (int j = 0; j < 3; ++j)
            m[j][i] -= u[j] * s;
    }
}

void ReflectRows(M3 m, const double u[3]) {
    for (int i = 0; i < 3; ++i) {
        double s = Dot3(u, m[i]);
        for (int j = 0; j < 3; ++j)
            m[i][j] -= u[j] * s;
    }
}

void SetIdentity3(M3 m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// The orthogonal factor of a matrix of rank 1 (or the identity for rank 0).
void DoRank1(M3 m, M3 q) {
    SetIdentity3(q);
    int column = FindMaxColumn(m);
    if (column < 0)
        return;
    // Two reflections reduce m to the single element m[2][2], whose sign goes into q. Applying the
    // same reflections to q carries the result back to the original axes. m is overwritten on the
    // way.
    double v1[3] = {m[0][column], m[1][column], m[2][column]};
    MakeReflector(v1, v1);
    ReflectColumns(m, v1);
    double v2[3] = {m[2][0], m[2][1], m[2][2]};
    MakeReflector(v2, v2);
    ReflectRows(m, v2);
    if (m[2][2] < 0.0)
        q[2][2] = -1.0;
    ReflectColumns(q, v1);
    ReflectRows(q, v2);
}

// The orthogonal factor of a matrix of rank 2 (falls back to rank 1).
void DoRank2(M3 m, const M3 madjT, M3 q) {
    int column = FindMaxColumn(madjT);
    if (column < 0) {
        DoRank1(m, q);
        return;
    }
    // A column of madjT is perpendicular to the columns of m, so reflecting it onto z empties the
    // third row of m. v2 does the same for the third column and leaves a 2 x 2 block.
    double v1[3] = {madjT[0][column], madjT[1][column], madjT[2][column]};
    MakeReflector(v1, v1);
    ReflectColumns(m, v1);
    double v2[3];
    Cross3(m[0], m[1], v2);
    MakeReflector(v2, v2);
    ReflectRows(m, v2);
    double w = m[0][0], x = m[0][1], y = m[1][0], z = m[1][1];
    double c, s, d;
    // The block has a closed solution: a positive determinant gives a rotation, anything else a
    // reflection. For w = z = 2 and x = y = 0, c = 4 / 4 = 1 and s = 0, the identity.
    if (w * z > x * y) {
        c = z + w;
        s = y - x;
        d = std::sqrt(c * c + s * s);
        c /= d;
        s /= d;
        q[0][0] = q[1][1] = c;
        q[1][0] = s;
        q[0][1] = -s;
    } else {
        c = z - w;
        s = y + x;
        d = std::sqrt(c * c + s * s);
        c /= d;
        s /= d;
        q[1][1] = c;
        q[0][0] = -c;
        q[0][1] = q[1][0] = s;
    }
    q[0][2] = q[2][0] = q[1][2] = q[2][1] = 0.0;
    q[2][2] = 1.0;
    ReflectColumns(q, v1);
    ReflectRows(q, v2);
}

bool Finite3(const M3 m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j]))
                return false;
    return true;
}

// M = Q S with Q orthogonal and S symmetric. Higham's scaled Newton
// iteration, stopped after 100 steps or at the first non-finite value.
void PolarDecompose(const M3 m, M3 q, M3 s) {
    constexpr double kTolerance = 1.0e-6;
    constexpr int kMaxSteps = 100;
    M3 mk, madjTk, ek;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mk[i][j] = m[j][i];
    double mOne = NormOne(mk), mInf = NormInf(mk), det = 0.0;
    for (int step = 0; step < kMaxSteps; ++step) {
        AdjointTranspose(mk, madjTk);
        det = Dot3(mk[0], madjTk[0]);
        if (det == 0.0) {
            // A singular matrix has no inverse to iterate with, so the orthogonal factor is built
            // directly. A copy is needed because DoRank2 overwrites its input and writes its
            // result into mk.
            M3 reduced;
            std::memcpy(reduced, mk, sizeof(M3));
            DoRank2(reduced, madjTk, mk);
            break;
        }
        double adjOne = NormOne(madjTk), adjInf = NormInf(madjTk);
        double gamma = std::sqrt(std::sqrt((adjOne * adjInf) / (mOne * mInf)) / std::fabs(det));
        double g1 = gamma * 0.5, g2 = 0.5 / (gamma * det);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                ek[i][j] = mk[i][j];
                mk[i][j] = g1 * mk[i][j] + g2 * madjTk[i][j];
                ek[i][j] -= mk[i][j];
            }
        if (!Finite3(mk))
            break;
        double eOne = NormOne(ek);
        mOne = NormOne(mk);
        mInf = NormInf(mk);
        if (!(eOne > mOne * kTolerance))
            break;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            q[i][j] = mk[j][i];
    // mk still holds the transpose of Q, so this is S = QT M. The loop after it averages s with
    // its transpose to remove rounding differences, since SpectralDecompose reads just one element
    // of each off-diagonal pair.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = mk[i][0] * m[0][j] + mk[i][1] * m[1][j] + mk[i][2] * m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            s[i][j] = s[j][i] = 0.5 * (s[i][j] + s[j][i]);
}

// Eigenvalues of a symmetric S by Jacobi rotations; U holds the eigenvectors as columns.
void SpectralDecompose(const M3 s, M3 u, double k[3]) {
    SetIdentity3(u);
    double diag[3] = {s[0][0], s[1][1], s[2][2]};
    // offD[i] couples the two axes other than i, which are the p and q of the loop below.
    double offD[3] = {s[1][2], s[2][0], s[0][1]};
    static const int next[3] = {1, 2, 0};
    for (int sweep = 20; sweep > 0; --sweep) {
        double sum = std::fabs(offD[0]) + std::fabs(offD[1]) + std::fabs(offD[2]);
        if (sum == 0.0)
            break;
        for (int i = 2; i >= 0; --i) {
            int p = next[i], q = next[p];
            double absOffDi = std::fabs(offD[i]);
            double g = 100.0 * absOffDi;
            if (absOffDi > 0.0) {
                double h = diag[q] - diag[p], absH = std::fabs(h), t;
                // If the element is negligible beside the gap h, t = offD / h avoids squaring a
                // huge theta. Otherwise the smaller root is used, a turn of at most 45 degrees:
                // equal diagonals of 2 with an element of 1 give theta = 0, t = 1 and the
                // eigenvalues 1 and 3.
                if (absH + g == absH) {
                    t = offD[i] / h;
                } else {
                    double theta = 0.5 * h / offD[i];
                    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                    if (theta < 0.0)
                        t = -t;
                }
                double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                double tau = sn / (c + 1.0);
                double ta = t * offD[i];
                offD[i] = 0.0;
                diag[p] -= ta;
                diag[q] += ta;
                // The next line changes offD[q], but the update of offD[p] still needs the old
                // value.
                double offDq = offD[q];
                offD[q] -= sn * (offD[p] + tau * offD[q]);
                offD[p] += sn * (offDq - tau * offD[p]);
                for (int j = 2; j >= 0; --j) {
                    double a = u[j][p], b = u[j][q];
                    u[j][p] -= sn * (b + tau * a);
                    u[j][q] += sn * (a - tau * b);
                }
            }
        }
    }
    k[0] = diag[0];
    k[1] = diag[1];
    k[2] = diag[2];
}

// The correction that brings the stretch rotation to its nearest axis permutation; k is permuted
// to match.
Quat Snuggle(Quat q, double k[3]) {
    constexpr double kSqrtHalf = 0.7071067811865475244;
    auto sgn = [](bool negative, double v) { return negative ? -v : v; };
    auto cycle = [](double a[4], bool forward) {
        if (forward) {
            a[3] = a[0];
            a[0] = a[1];
            a[1] = a[2];
            a[2] = a[3];
        } else {
            a[3] = a[2];
            a[2] = a[1];
            a[1] = a[0];
            a[0] = a[3];
        }
    };
    auto swap = [](double a[4], int i, int j) {
        a[3] = a[i];
        a[i] = a[j];
        a[j] = a[3];
    };
    Quat p{0, 0, 0, 1};
    // The fourth slot is scratch space for cycle and swap.
    double ka[4] = {k[0], k[1], k[2], 0.0};
    // turn is the axis whose factor differs from two equal ones, 3 if all are equal and -1 if all
    // differ; (5, 2, 2) gives 0. Equal factors matter because a rotation between their axes
    // doesn't change the stretch.
    int turn = -1;
    if (ka[0] == ka[1])
        turn = ka[0] == ka[2] ? 3 : 2;
    else if (ka[0] == ka[2])
        turn = 1;
    else if (ka[1] == ka[2])
        turn = 0;
    if (turn >= 0) {
        const Quat qxtoz{0, kSqrtHalf, 0, kSqrtHalf};
        const Quat qytoz{kSqrtHalf, 0, 0, kSqrtHalf};
        const Quat qppmm{0.5, 0.5, -0.5, -0.5};
        const Quat qpppp{0.5, 0.5, 0.5, 0.5};
        const Quat qmpmm{-0.5, 0.5, -0.5, -0.5};
        const Quat qpppm{0.5, 0.5, 0.5, -0.5};
        const Quat q0001{0, 0, 0, 1};
        const Quat q1000{1, 0, 0, 0};
        Quat qtoz = q0001;
        switch (turn) {
        // With three equal factors the stretch has no preferred axes, so the conjugate cancels q
        // entirely and k stays as it is.
        default:
            return Conj(q);
        case 0:
            qtoz = qxtoz;
            q = Mul(q, qtoz);
            swap(ka, 0, 2);
            break;
        case 1:
            qtoz = qytoz;
            q = Mul(q, qtoz);
            swap(ka, 1, 2);
            break;
        case 2:
            qtoz = q0001;
            break;
        }
        q = Conj(q);
        double mag[3];
        bool neg[3];
        // The differing factor is on z by now. These are half the third-row elements of q's
        // rotation matrix, and the largest shows which axis it is nearest to.
        mag[0] = q.z * q.z + q.w * q.w - 0.5;
        mag[1] = q.x * q.z - q.y * q.w;
        mag[2] = q.y * q.z + q.x * q.w;
        for (int i = 0; i < 3; ++i) {
            neg[i] = mag[i] < 0.0;
            if (neg[i])
                mag[i] = -mag[i];
        }
        int win;
        if (mag[0] > mag[1])
            win = mag[0] > mag[2] ? 0 : 2;
        else
            win = mag[1] > mag[2] ? 1 : 2;
        switch (win) {
        case 0:
            p = neg[0] ? q1000 : q0001;
            break;
        case 1:
            p = neg[1] ? qppmm : qpppp;
            cycle(ka, false);
            break;
        default:
            p = neg[2] ? qmpmm : qpppm;
            cycle(ka, true);
            break;
        }
        Quat qp = Mul(q, p);
        double t = std::sqrt(mag[win] + 0.5);
        // Takes out the remaining turn about z, which is free because the other two factors are
        // equal. The next line then undoes the move made by qtoz.
        p = Mul(p, Quat{0.0, 0.0, -qp.z / t, qp.w / t});
        p = Mul(qtoz, Conj(p));
    } else {
        double qa[4] = {q.x, q.y, q.z, q.w}, pa[4] = {0, 0, 0, 0};
        bool neg[4];
        bool parity = false;
        for (int i = 0; i < 4; ++i) {
            neg[i] = qa[i] < 0.0;
            if (neg[i])
                qa[i] = -qa[i];
            parity ^= neg[i];
        }
        // The two largest components, indices in hi and lo.
        int lo = qa[0] > qa[1] ? 0 : 1;
        int hi = qa[2] > qa[3] ? 2 : 3;
        // index ^ 1 is the partner within the pairs x, y and z, w. After these tests hi is the
        // largest component and lo the second largest.
        if (qa[lo] > qa[hi]) {
            if (qa[lo ^ 1] > qa[hi]) {
                hi = lo;
                lo ^= 1;
            } else {
                std::swap(hi, lo);
            }
        } else if (qa[hi ^ 1] > qa[lo]) {
            lo = hi ^ 1;
        }
        // These are the dot products of |q| with (0.5, 0.5, 0.5, 0.5), with two components of
        // 0.707 and with a single 1; the largest marks the nearest axis permutation. q = (0.5,
        // 0.5, 0.5, 0.5) gives 1, 0.707 and 0.5, so the first wins and k is cycled.
        double all = (qa[0] + qa[1] + qa[2] + qa[3]) * 0.5;
        double two = (qa[hi] + qa[lo]) * kSqrtHalf;
        double big = qa[hi];
        if (all > two) {
            if (all > big) {
                for (int i = 0; i < 4; ++i)
                    pa[i] = sgn(neg[i], 0.5);
                cycle(ka, parity);
            } else {
                pa[hi] = sgn(neg[hi], 1.0);
            }
        } else if (two > big) {
            pa[hi] = sgn(neg[hi], kSqrtHalf);
            pa[lo] = sgn(neg[lo], kSqrtHalf);
            if (lo > hi)
                std::swap(hi, lo);
            // With w as one of the two, this is a quarter turn about axis lo, which exchanges the
            // other two axes: lo = 0 gives hi = 1 and lo = 3 - 1 - 0 = 2.
            if (hi == 3) {
                static const int nextOf[3] = {1, 2, 0};
                hi = nextOf[lo];
                lo = 3 - hi - lo;
            }
            swap(ka, hi, lo);
        } else {
            pa[hi] = sgn(neg[hi], 1.0);
        }
        p = {-pa[0], -pa[1], -pa[2], pa[3]};
    }
    k[0] = ka[0];
    k[1] = ka[1];
    k[2] = ka[2];
    return p;
}

} // namespace

// Relies on a default-constructed MATRIX3D being the identity, as does EulerToQuaternion.
void MatrixIdentity(MATRIX3D& m) {
    m = MATRIX3D();
}

void MatrixMultiply(const MATRIX3D& a, const MATRIX3D& b, MATRIX3D& out) {
    MultiplyUpper(a, b, out);
}

void MatrixPostMultiply(MATRIX3D& m, const MATRIX3D& b) {
    MultiplyUpper(m, b, m);
}

// The coordinates are read before out[i] is written, so in and out may be the same array. The
// fourth column is ignored, so there is no perspective divide.
void TransformPoints(const MATRIX3D& m, const VECTOR3D* in, VECTOR3D* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        double x = in[i].x, y = in[i].y, z = in[i].z;
        out[i].Set(float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0]),
                   float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]),
                   float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]));
    }
}

// Leaves out the fourth row, so translation doesn't move directions. Any scale in m changes their
// length, which is why TOBJ3D::Shade normalizes afterwards.
void TransformVectors(const MATRIX3D& m, const VECTOR3D* in, VECTOR3D* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        double x = in[i].x, y = in[i].y, z = in[i].z;
        out[i].Set(float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]),
                   float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
                   float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2]));
    }
}

void MatrixSetTranslation(MATRIX3D& m, const VECTOR3D& v) {
    m.m[3][0] = v.x;
    m.m[3][1] = v.y;
    m.m[3][2] = v.z;
}

void MatrixTranslate(MATRIX3D& m, const VECTOR3D& v) {
    m.m[3][0] += v.x;
    m.m[3][1] += v.y;
    m.m[3][2] += v.z;
}

// Works like a post-multiplied scale matrix, so the translation is scaled too: a shift of 3 along
// x with v.x = 2 becomes 6.
void MatrixScale(MATRIX3D& m, const VECTOR3D& v) {
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] *= v.x;
        m.m[i][1] *= v.y;
        m.m[i][2] *= v.z;
    }
}

// Replaces m. A positive angle turns +y toward +z; MatrixRotationY turns +z toward +x, and
// MatrixRotationZ turns +x toward +y.
void MatrixRotationX(MATRIX3D& m, float angle) {
    MatrixIdentity(m);
    double c = std::cos(angle), s = std::sin(angle);
    m.m[1][1] = c;
    m.m[1][2] = s;
    m.m[2][1] = -s;
    m.m[2][2] = c;
}

void MatrixRotationY(MATRIX3D& m, float angle) {
    MatrixIdentity(m);
    double c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][2] = -s;
    m.m[2][0] = s;
    m.m[2][2] = c;
}

void MatrixRotationZ(MATRIX3D& m, float angle) {
    MatrixIdentity(m);
    double c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
}

// Appends to m instead of replacing it, so m must be set on entry. The X turn acts first, then Y,
// then Z, and DecomposeMatrix extracts its angles for this same order.
void MatrixRotateXYZ(MATRIX3D& m, const VECTOR3D& angles) {
    MATRIX3D r;
    MatrixRotationX(r, angles.x);
    MatrixPostMultiply(m, r);
    MatrixRotationY(r, angles.y);
    MatrixPostMultiply(m, r);
    MatrixRotationZ(r, angles.z);
    MatrixPostMultiply(m, r);
}

void InvertAffine(const MATRIX3D& in, MATRIX3D& out) {
    const auto& a = in.m;
    // Positive and negative terms are summed apart so that pos - neg shows their size before
    // cancellation. A determinant below 1e-12 of that counts as singular at any scale: 6 and -6 +
    // 1e-13 leave 1e-13 against a limit of 1.2e-11. The caller then gets the identity, with no
    // other sign of failure.
    double pos = 0.0, neg = 0.0;
    auto accumulate = [&](double t) {
        if (t >= 0.0)
            pos += t;
        else
            neg += t;
    };
    accumulate(a[0][0] * a[1][1] * a[2][2]);
    accumulate(a[0][1] * a[1][2] * a[2][0]);
    accumulate(a[0][2] * a[1][0] * a[2][1]);
    accumulate(-a[0][2] * a[1][1] * a[2][0]);
    accumulate(-a[0][1] * a[1][0] * a[2][2]);
    accumulate(-a[0][0] * a[1][2] * a[2][1]);
    double det = pos + neg;
    if (det == 0.0 || std::fabs(det) < 1e-12 * (pos - neg) || !std::isfinite(det)) {
        MatrixIdentity(out);
        return;
    }
    MATRIX3D r;
    r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    r.m[1][0] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / det;
    r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    r.m[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / det;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r.m[2][1] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) / det;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r.m[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) / det;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    // The inverse translation is -t times the inverted 3 x 3 part, so that part has to be complete
    // first.
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(a[3][0] * r.m[0][j] + a[3][1] * r.m[1][j] + a[3][2] * r.m[2][j]);
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0;
    r.m[3][3] = 1.0;
    // Written last, so out may be the same matrix as in.
    out = r;
}

// A tolerance of zero or less becomes 1e-20, practically an exact test. The negated comparison
// makes a NaN count as a difference.
int MatrixIsIdentity(const MATRIX3D& m, double tolerance) {
    if (tolerance <= 0.0)
        tolerance = 1e-20;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m.m[i][j] - (i == j ? 1.0 : 0.0)) <= tolerance))
                return 0;
    return 1;
}

int MatrixEquals(const MATRIX3D& a, const MATRIX3D& b, double tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tolerance))
                return 0;
    return 1;
}

// Scales each of the first three rows to unit length and leaves a zero row alone. It doesn't make
// the rows perpendicular, so shear survives.
void OrthonormalizeMatrix(MATRIX3D& m) {
    for (int i = 0; i < 3; ++i) {
        double length = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        if (length > 0.0)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] /= length;
    }
}

void AxisRotationMatrix(const AXISROTATION3D& rotation, MATRIX3D& out) {
    double nx = rotation.axis.x, ny = rotation.axis.y, nz = rotation.axis.z;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0) {
        nx /= length;
        ny /= length;
        nz /= length;
    } else {
        // An axis of zero length has no direction, so z is used.
        nx = ny = 0.0;
        nz = 1.0;
    }
    double c = std::cos(rotation.angle);
    double s = std::sin(rotation.angle);
    // t comes from the rounded cosine, so c + t still gives 1 along the axis.
    c = float(c);
    s = float(s);
    double t = 1.0 - c;
    MatrixIdentity(out);
    out.m[0][0] = c + t * nx * nx;
    out.m[0][1] = t * nx * ny + s * nz;
    out.m[0][2] = t * nx * nz - s * ny;
    out.m[1][0] = t * nx * ny - s * nz;
    out.m[1][1] = c + t * ny * ny;
    out.m[1][2] = t * ny * nz + s * nx;
    out.m[2][0] = t * nx * nz + s * ny;
    out.m[2][1] = t * ny * nz - s * nx;
    out.m[2][2] = c + t * nz * nz;
    // The fourth row p - p x M keeps the point fixed.
    double px = rotation.point.x, py = rotation.point.y, pz = rotation.point.z;
    // A half turn about z through (1, 0, 0) has out.m[0][0] = -1, so out.m[3][0] = 1 - (-1) = 2. x
    // then becomes 2 - x, and x = 1 stays put.
    for (int j = 0; j < 3; ++j)
        out.m[3][j] = (j == 0   ? px
                       : j == 1 ? py
                                : pz) -
                      (px * out.m[0][j] + py * out.m[1][j] + pz * out.m[2][j]);
}

void AxisRotationMatrix(AXISROTATIONMATRIX3D& record) {
    AxisRotationMatrix(record.rotation, record.matrix);
}

void RotatePoints(const AXISROTATIONMATRIX3D& record, const VECTOR3D* in, VECTOR3D* out, int32_t count) {
    TransformPoints(record.matrix, in, out, count);
}

void LookAtRotation(const VECTOR3D& eye, const VECTOR3D& target, const VECTOR3D& up, MATRIX3D& out) {
    double dx = double(target.x) - eye.x, dy = double(target.y) - eye.y, dz = double(target.z) - eye.z;
    // Coinciding points give no direction, so -z is used, which also keeps the length below from
    // being zero.
    if (std::fabs(dx) < 1e-20 && std::fabs(dy) < 1e-20 && std::fabs(dz) < 1e-20) {
        dx = dy = 0.0;
        dz = -1.0;
    }
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    double ratio = dy / length;
    // Rounding could push the ratio just past 1 or -1, where asin returns NaN.
    double pitch = std::asin(ratio > 1.0 ? 1.0 : (ratio < -1.0 ? -1.0 : ratio));
    double yaw = -Angle2D(dz, dx);
    BuildLookAt(yaw, pitch, 0.0, out);
    if (up.Differs(eye.x, eye.y, eye.z)) {
        // The first matrix, without roll, shows where up lands in the view's x-y plane. The second
        // build adds the roll that brings it to +y.
        VECTOR3D w;
        TransformVectors(out, &up, &w, 1);
        double roll = kPi / 2 - Angle2D(w.x, w.y);
        BuildLookAt(yaw, pitch, roll, out);
    }
}

void MatrixFromDirection(MATRIX3D& m, const VECTOR3D& direction, float roll) {
    VECTOR3D d = direction;
    d.Normalize();
    // h must not be parallel to d, or the cross product vanishes, so a vertical d switches to the
    // y axis. The rows r0, r1, d form a right-handed basis that sends local z to direction; for
    // (0, 0, 1) they are the identity.
    VECTOR3D h{0.0f, 0.0f, 1.0f};
    if (d.x == 0.0f && d.y == 0.0f)
        h.Set(0.0f, 1.0f, 0.0f);
    VECTOR3D r0, r1;
    r0.Cross(h, d);
    r0.Normalize();
    r1.Cross(d, r0);
    r1.Normalize();
    MATRIX3D base;
    const VECTOR3D* rows[3] = {&r0, &r1, &d};
    for (int i = 0; i < 3; ++i) {
        base.m[i][0] = rows[i]->x;
        base.m[i][1] = rows[i]->y;
        base.m[i][2] = rows[i]->z;
        base.m[i][3] = 0.0;
    }
    MATRIX3D rolled;
    MatrixRotationZ(rolled, roll);
    // The roll comes first in the product, so it turns about local z before the basis is applied.
    MatrixMultiply(rolled, base, m);
}

// Expects a unit quaternion. MatrixToQuaternion then returns the same quaternion or its negative,
// which stands for the same rotation.
void MatrixFromQuaternion(MATRIX3D& m, const QUAT3D& q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    MatrixIdentity(m);
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y - z * w);
    m.m[0][2] = 2 * (x * z + y * w);
    m.m[1][0] = 2 * (x * y + z * w);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z - x * w);
    m.m[2][0] = 2 * (x * z - y * w);
    m.m[2][1] = 2 * (y * z + x * w);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
}

void MatrixToQuaternion(const MATRIX3D& m, QUAT3D& q) {
    Quat r = QuatFromMatrix(m.m);
    q.x = float(r.x);
    q.y = float(r.y);
    q.z = float(r.z);
    q.w = float(r.w);
}

void QuaternionMultiply(QUAT3D& out, const QUAT3D& a, const QUAT3D& b) {
    Quat r = Mul(Quat{a.x, a.y, a.z, a.w}, Quat{b.x, b.y, b.z, b.w});
    out.x = float(r.x);
    out.y = float(r.y);
    out.z = float(r.z);
    out.w = float(r.w);
}

void QuaternionNormalize(QUAT3D& q) {
    double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (length > 0.0) {
        q.x = float(q.x / length);
        q.y = float(q.y / length);
        q.z = float(q.z / length);
        q.w = float(q.w / length);
    }
}

void QuaternionInvert(QUAT3D& q) {
    // norm is the squared length, so quaternions that aren't unit length invert properly: (0, 0,
    // 0, 2) gives w = 2 / 4 = 0.5. A zero quaternion is left unchanged.
    double norm = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    if (!(norm > 0.0))
        return;
    q.x = float(-q.x / norm);
    q.y = float(-q.y / norm);
    q.z = float(-q.z / norm);
    q.w = float(q.w / norm);
}

void QuaternionSlerp(QUAT3D& out, const QUAT3D& a, const QUAT3D& b, float t, int32_t spins) {
    double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    // q and -q are the same rotation, so the weights come from |c|, and s1 is negated later when c
    // is negative. That makes the path take the shorter way round.
    double absC = std::fabs(c);
    if (absC > 1.0)
        absC = 1.0;
    double s0, s1;
    // Near-parallel inputs would divide by a sine close to zero, so linear weights are used and
    // spins has no effect.
    if (1.0 - absC < 0.001) {
        s0 = 1.0 - t;
        s1 = t;
    } else {
        double theta = std::acos(absC);
        // Each spin adds pi to the quaternion angle, a full turn of the rotation. With no spins,
        // theta = 60 degrees and t = 0.5, both weights are 0.5 / 0.866 = 0.577.
        double phi = theta + spins * kPi;
        double sinTheta = std::sin(theta);
        s0 = std::sin(theta - t * phi) / sinTheta;
        s1 = std::sin(t * phi) / sinTheta;
    }
    if (c < 0.0)
        s1 = -s1;
    out.x = float(s0 * a.x + s1 * b.x);
    out.y = float(s0 * a.y + s1 * b.y);
    out.z = float(s0 * a.z + s1 * b.z);
    out.w = float(s0 * a.w + s1 * b.w);
}

void QuaternionToAxisAngle(AXISANGLE3D& out, const QUAT3D& q) {
    // Expects unit length; w is clamped because rounding could take it out of the range of acos. w
    // = 0.707 gives an angle of 2 * 0.785 = 1.571. Without a vector part the axis is arbitrary, so
    // x with angle 0 is returned.
    double lengthSquared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z;
    if (lengthSquared > 0.0) {
        double w = q.w > 1.0f ? 1.0 : (q.w < -1.0f ? -1.0 : double(q.w));
        double length = std::sqrt(lengthSquared);
        out.angle = float(2.0 * std::acos(w));
        out.axis.Set(float(q.x / length), float(q.y / length), float(q.z / length));
    } else {
        out.axis.Set(1.0f, 0.0f, 0.0f);
        out.angle = 0.0f;
    }
}

void AxisAngleToQuaternion(QUAT3D& out, const AXISANGLE3D& axisAngle) {
    // point is not set here; it affects just the fourth row's translation, which
    // MatrixToQuaternion doesn't read.
    AXISROTATION3D rotation;
    rotation.axis = axisAngle.axis;
    rotation.angle = axisAngle.angle;
    MATRIX3D m;
    AxisRotationMatrix(rotation, m);
    MatrixToQuaternion(m, out);
}

void EulerToQuaternion(QUAT3D& out, const VECTOR3D& angles) {
    MATRIX3D m;
    // The y angle enters negated, so the angles here differ in that sign from those of
    // MatrixRotateXYZ and DecomposeMatrix.
    MatrixRotateXYZ(m, VECTOR3D{angles.x, -angles.y, angles.z});
    MatrixToQuaternion(m, out);
}

void EulerToAxisAngle(AXISANGLE3D& out, const VECTOR3D& angles) {
    QUAT3D q;
    EulerToQuaternion(q, angles);
    QuaternionToAxisAngle(out, q);
}

void MatrixToAxisAngle(AXISANGLE3D& out, const MATRIX3D& m) {
    QUAT3D q;
    MatrixToQuaternion(m, q);
    QuaternionToAxisAngle(out, q);
}

// Separates the parts by Gram-Schmidt on the rows. Each output pointer may be null. Returns 0 with
// the outputs untouched if m33 is zero or not finite, or if the matrix is singular.
int DecomposeMatrix(const MATRIX3D& in, VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale,
                    VECTOR3D* shear, float* perspective) {
    if (in.m[3][3] == 0.0 || !std::isfinite(in.m[3][3]))
        return 0;
    MATRIX3D m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = in.m[i][j] / in.m[3][3];
    MATRIX3D p = m;
    p.m[0][3] = p.m[1][3] = p.m[2][3] = 0.0;
    p.m[3][3] = 1.0;
    // The determinant of P by cofactors along its first row.
    auto minor3 = [&](int skip) {
        int c[3], n = 0;
        for (int j = 0; j < 4; ++j)
            if (j != skip)
                c[n++] = j;
        const auto& a = p.m;
        return a[1][c[0]] * (a[2][c[1]] * a[3][c[2]] - a[2][c[2]] * a[3][c[1]]) -
               a[1][c[1]] * (a[2][c[0]] * a[3][c[2]] - a[2][c[2]] * a[3][c[0]]) +
               a[1][c[2]] * (a[2][c[0]] * a[3][c[1]] - a[2][c[1]] * a[3][c[0]]);
    };
    double det =
        p.m[0][0] * minor3(0) - p.m[0][1] * minor3(1) + p.m[0][2] * minor3(2) - p.m[0][3] * minor3(3);
    if (det == 0.0)
        return 0;
    double persp[4] = {0, 0, 0, 0};
    if (m.m[0][3] != 0.0 || m.m[1][3] != 0.0 || m.m[2][3] != 0.0) {
        double v[4] = {m.m[0][3], m.m[1][3], m.m[2][3], m.m[3][3]};
        for (int j = 0; j < 4; ++j)
            persp[j] = v[0] * m.m[j][0] + v[1] * m.m[j][1] + v[2] * m.m[j][2] + v[3] * m.m[j][3];
    }
    double row[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            row[i][j] = m.m[i][j];
    double s[3], shXY, shXZ, shYZ;
    auto length = [](const double v[3]) { return std::sqrt(Dot3(v, v)); };
    auto scaleRow = [](double v[3], double f) {
        v[0] *= f;
        v[1] *= f;
        v[2] *= f;
    };
    auto combine = [](double a[3], const double b[3], double f) {
        a[0] += f * b[0];
        a[1] += f * b[1];
        a[2] += f * b[2];
    };
    s[0] = length(row[0]);
    scaleRow(row[0], 1.0 / s[0]);
    // Each row loses its part along the earlier rows, and the removed amount, divided by the row's
    // own scale, is the shear. Rows (2, 0, 0) and (3, 4, 0) give scales 2 and 4 and shXY = 3 / 4 =
    // 0.75.
    shXY = Dot3(row[0], row[1]);
    combine(row[1], row[0], -shXY);
    s[1] = length(row[1]);
    scaleRow(row[1], 1.0 / s[1]);
    shXY /= s[1];
    shXZ = Dot3(row[0], row[2]);
    combine(row[2], row[0], -shXZ);
    shYZ = Dot3(row[1], row[2]);
    combine(row[2], row[1], -shYZ);
    s[2] = length(row[2]);
    scaleRow(row[2], 1.0 / s[2]);
    shXZ /= s[2];
    shYZ /= s[2];
    double c12[3];
    Cross3(row[1], row[2], c12);
    // A negative triple product means a mirrored basis, which no set of angles describes. Negating
    // rows and scales together keeps their product: diag(-1, 1, 1) becomes scale (-1, -1, -1) and
    // a half turn about x.
    if (Dot3(row[0], c12) < 0.0)
        for (int i = 0; i < 3; ++i) {
            s[i] = -s[i];
            scaleRow(row[i], -1.0);
        }
    // In the matrix of MatrixRotateXYZ the first row is (cos y cos z, cos y sin z, -sin y), so y
    // comes from its third element, and cos y cancels in the ratios for x and z. The clamp absorbs
    // rounding before asin.
    double sy = -row[0][2];
    sy = sy > 1.0 ? 1.0 : (sy < -1.0 ? -1.0 : sy);
    double ay = std::asin(sy), ax, az;
    if (std::cos(ay) != 0.0) {
        ax = std::atan2(row[1][2], row[2][2]);
        az = std::atan2(row[0][1], row[0][0]);
    } else {
        ax = std::atan2(row[1][0], row[1][1]);
        az = 0.0;
    }
    if (translation)
        translation->Set(float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2]));
    if (angles)
        angles->Set(float(ax), float(ay), float(az));
    if (scale)
        scale->Set(float(s[0]), float(s[1]), float(s[2]));
    if (shear)
        shear->Set(float(shXY), float(shXZ), float(shYZ));
    if (perspective)
        for (int j = 0; j < 4; ++j)
            perspective[j] = float(persp[j]);
    return 1;
}

// Splits a into translation t, sign f, rotation q and a stretch by k along axes turned by u. The
// translation comes from the fourth column, so a must be in column-vector form, the transpose of
// what MatrixSetTranslation writes.
void DecomposeAffine(const MATRIX3D& a, AFFINEPARTS& parts) {
    parts.t[0] = a.m[0][3];
    parts.t[1] = a.m[1][3];
    parts.t[2] = a.m[2][3];
    parts.t[3] = 0.0;
    M3 m, q, s, u;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a.m[i][j];
    PolarDecompose(m, q, s);
    // The sign from Q itself: a rank-deficient matrix ends the iteration with det 0 while its
    // completed Q may be a reflection.
    double detQ = q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                  q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                  q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    // A quaternion can't hold a reflection. Negating a 3 x 3 matrix flips the sign of its
    // determinant, so -Q is a proper rotation and f carries the sign.
    if (detQ < 0.0) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                q[i][j] = -q[i][j];
        parts.f = -1.0;
    } else {
        parts.f = 1.0;
    }
    double qm[4][4] = {{q[0][0], q[0][1], q[0][2], 0},
                       {q[1][0], q[1][1], q[1][2], 0},
                       {q[2][0], q[2][1], q[2][2], 0},
                       {0, 0, 0, 1}};
    Quat rq = QuatFromMatrix(qm);
    double k[3];
    // u is a product of rotations starting from the identity, so it is no reflection and needs no
    // sign correction before the conversion.
    SpectralDecompose(s, u, k);
    double um[4][4] = {{u[0][0], u[0][1], u[0][2], 0},
                       {u[1][0], u[1][1], u[1][2], 0},
                       {u[2][0], u[2][1], u[2][2], 0},
                       {0, 0, 0, 1}};
    Quat ru = QuatFromMatrix(um);
    // Snuggle permutes k in place, so ru has to be multiplied by its result to keep axes and
    // factors matched, and k is stored only after this call.
    Quat p = Snuggle(ru, k);
    ru = Mul(ru, p);
    parts.q[0] = rq.x;
    parts.q[1] = rq.y;
    parts.q[2] = rq.z;
    parts.q[3] = rq.w;
    parts.u[0] = ru.x;
    parts.u[1] = ru.y;
    parts.u[2] = ru.z;
    parts.u[3] = ru.w;
    parts.k[0] = k[0];
    parts.k[1] = k[1];
    parts.k[2] = k[2];
    parts.k[3] = 1.0;
}

// Inverts part by part, without rebuilding a matrix. The result is gathered in r and copied out
// last, so inverse may be the same object as parts.
void InvertAffineParts(const AFFINEPARTS& parts, AFFINEPARTS& inverse) {
    Quat q{parts.q[0], parts.q[1], parts.q[2], parts.q[3]};
    Quat u{parts.u[0], parts.u[1], parts.u[2], parts.u[3]};
    AFFINEPARTS r;
    r.f = parts.f;
    Quat qi = Conj(q);
    Quat ui = Mul(q, u);
    // A zero factor has no reciprocal and stays 0, so a flattened axis is not restored.
    for (int i = 0; i < 3; ++i)
        r.k[i] = parts.k[i] == 0.0 ? 0.0 : 1.0 / parts.k[i];
    r.k[3] = parts.k[3];
    Quat t{-parts.t[0], -parts.t[1], -parts.t[2], 0.0};
    // Turns -t into the stretch axes, applies the inverse factors, then turns it back; for a unit
    // q, qi x ui reduces to u. Without rotation, t = (4, 0, 0) and a factor of 2 give (-2, 0, 0).
    t = Mul(Conj(ui), Mul(t, ui));
    t = {r.k[0] * t.x, r.k[1] * t.y, r.k[2] * t.z, 0.0};
    Quat p = Mul(qi, ui);
    t = Mul(p, Mul(t, Conj(p)));
    if (!(r.f > 0.0))
        t = {-t.x, -t.y, -t.z, 0.0};
    r.t[0] = t.x;
    r.t[1] = t.y;
    r.t[2] = t.z;
    r.t[3] = 0.0;
    r.q[0] = qi.x;
    r.q[1] = qi.y;
    r.q[2] = qi.z;
    r.q[3] = qi.w;
    r.u[0] = ui.x;
    r.u[1] = ui.y;
    r.u[2] = ui.z;
    r.u[3] = ui.w;
    inverse = r;
}

void AffinePartsToFloat(const AFFINEPARTS& parts, AFFINEPARTSF& out) {
    for (int i = 0; i < 3; ++i) {
        out.t[i] = float(parts.t[i]);
        out.k[i] = float(parts.k[i]);
    }
    for (int i = 0; i < 4; ++i) {
        out.q[i] = float(parts.q[i]);
        out.u[i] = float(parts.u[i]);
    }
    out.f = float(parts.f);
}

void AffinePartsFromFloat(const AFFINEPARTSF& parts, AFFINEPARTS& out) {
    for (int i = 0; i < 3; ++i) {
        out.t[i] = parts.t[i];
        out.k[i] = parts.k[i];
    }
    out.t[3] = 0.0;
    out.k[3] = 0.0;
    for (int i = 0; i < 4; ++i) {
        out.q[i] = parts.q[i];
        out.u[i] = parts.u[i];
    }
    out.f = parts.f;
}

void MapTexturePoints(const float map[6], const VECTOR3D* points, const int32_t* indices, int32_t count,
                      VECTOR2D* out, int32_t wrap) {
    // Mind the order of the coefficients: the x coefficient of v is map[5], while map[3] goes with
    // y and map[4] is the offset. z is not used.
    const float a = map[0], b = map[1], c = map[2], d = map[3], e = map[4], f = map[5];
    if (count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const VECTOR3D& p = points[indices[i]];
        out[i].u = a * p.x + b * p.y + c;
        out[i].v = f * p.x + d * p.y + e;
    }
    if (!(wrap & 1))
        return;
    // One whole-number shift, taken from the smallest u and v, applies to all corners, so the
    // polygon keeps its shape and isn't torn at a tile edge.
    float minU = out[0].u, minV = out[0].v;
    for (int32_t i = 1; i < count; ++i) {
        minU = out[i].u < minU ? out[i].u : minU;
        minV = out[i].v < minV ? out[i].v : minV;
    }
    if (minU >= 0.0f && minU < 1.0f && minV >= 0.0f && minV < 1.0f)
        return;
    // Rounds down, but takes a negative whole number one further: -0.3 gives -1, moving the
    // minimum to 0.7, while -2 gives -3, moving it to 1. 2.5 gives 2 and leaves 0.5.
    auto whole = [](float v) { return v < 0.0f ? std::ceil(v) - 1.0f : std::floor(v); };
    float du = whole(minU), dv = whole(minV);
    for (int32_t i = 0; i < count; ++i) {
        out[i].u -= du;
        out[i].v -= dv;
    }
}

// values must hold 16 doubles in row order. Like the other methods that change matrix, this marks
// the inverse stale; code that writes matrix directly has to do the same, or GetInverse returns
// the old inverse.
void TRANSFORM3D::SetMatrix(const double values[16]) {
    std::memcpy(matrix.m, values, sizeof(matrix.m));
    inverseStale = 1;
}

void TRANSFORM3D::SetTranslation(const VECTOR3D& v) {
    MatrixSetTranslation(matrix, v);
    inverseStale = 1;
}

void TRANSFORM3D::AddTranslation(const VECTOR3D& v) {
    MatrixTranslate(matrix, v);
    inverseStale = 1;
}

void TRANSFORM3D::PostMultiply(const MATRIX3D& b) {
    MatrixPostMultiply(matrix, b);
    inverseStale = 1;
}

void TRANSFORM3D::PostMultiplyScale(const VECTOR3D& v) {
    MatrixScale(matrix, v);
    inverseStale = 1;
}

// The reference is to the member, so its contents change at the next recomputation. For a singular
// matrix it holds the identity, as InvertAffine supplies it.
const MATRIX3D& TRANSFORM3D::GetInverse() {
    if (inverseStale) {
        InvertAffine(matrix, inverseMatrix);
        inverseStale = 0;
    }
    return inverseMatrix;
}
