/*
 * Checks the 4x4 matrix: inversion, products, builders, decomposition and the point transforms.
 * Points are row vectors here, so A * B applies A first and the translation sits in the fourth
 * row. The projection builders and GetAxisAngle use the column-vector form instead, and the tests
 * transpose or call a transposed builder where the two meet. Many cases build a matrix, take it
 * apart or invert it, and compare the product with the start, relying on a default matrix being
 * the identity. Random cases use fixed seeds, so a failure can be repeated.
 */
#include "foundation/CMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "foundation/KTProjectedVertex.h"
#include "foundation/CQuaternion.h"

namespace {

void ExpectNear(const CVector& a, const CVector& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectMatrixNear(const CMatrix& a, const CMatrix& b, double tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r + 1 << c + 1;
}

// Fills all sixteen elements, the fourth column included, so the inverse is tested on general
// matrices and not just on affine ones.
CMatrix RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-3.0, 3.0);
    CMatrix m;
    for (auto& row : m.m)
        for (double& e : row)
            e = d(rng);
    return m;
}

// A random affine placement: scale, shear, rotation and translation, in that order.
CMatrix RandomPlacement(std::mt19937& rng, CVector& s, CVector& h, CQuaternion& q, CVector& t) {
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    // Each factor lies between 0.5 and 2.5. Staying positive and clear of zero means there is no
    // mirroring, so Decompose can be expected to return these very factors.
    s.Set(0.5 + std::fabs(d(rng)) * 2, 0.5 + std::fabs(d(rng)) * 2, 0.5 + std::fabs(d(rng)) * 2);
    h.Set(d(rng) * 0.5, d(rng) * 0.5, d(rng) * 0.5);
    // The angle is in radians and stays within 3, just short of a half turn.
    q = CQuaternion(d(rng) * 3.0, CVector(d(rng), d(rng), d(rng) + 0.1));
    t.Set(d(rng) * 10, d(rng) * 10, d(rng) * 10);
    CMatrix S, H, R, T;
    S.SetScale(s);
    H.SetShear(h.x, h.y, h.z);
    R.SetRotation(q);
    T.SetTranslation(t);
    // This is the order Decompose assumes. With another order the recovered shear and scale would
    // not match the ones passed back to the caller.
    return S * H * R * T;
}

} // namespace

TEST(CMatrixTest, InverseTimesMatrixIsIdentity) {
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const CMatrix a = RandomMatrix(rng);
        CMatrix inv = a;
        ASSERT_TRUE(inv.Invert());
        // Invert works in place, so a keeps the original for the products. Both orders are
        // checked, against the identity.
        ExpectMatrixNear(a * inv, CMatrix(), 1e-9);
        ExpectMatrixNear(inv * a, CMatrix(), 1e-9);
    }
    // A nearly singular matrix is still inverted.
    CMatrix nearly;
    // The determinant is now 1e-12. Invert must not treat that as zero, and the element becomes
    // its reciprocal, 1e12.
    nearly.m[2][2] = 1e-12;
    ASSERT_TRUE(nearly.Invert());
    EXPECT_DOUBLE_EQ(nearly.m[2][2], 1e12);
}

TEST(CMatrixTest, SingularMatrixIsReportedAndKept) {
    CMatrix zeroRow;
    // The second row is cleared, which makes the determinant exactly 0. The 2 and the 5 make the
    // matrix differ from the identity, so a reset to identity by a failed Invert would show in the
    // byte comparison.
    zeroRow.m[0][0] = 2;
    zeroRow.m[3][0] = 5;
    zeroRow.m[1][1] = zeroRow.m[1][0] = zeroRow.m[1][2] = zeroRow.m[1][3] = 0.0;
    CMatrix copy = zeroRow;
    EXPECT_EQ(zeroRow.Determinant(), 0.0);
    EXPECT_FALSE(zeroRow.Invert());
    EXPECT_EQ(std::memcmp(zeroRow.m, copy.m, sizeof copy.m), 0);

    CMatrix zero;
    zero.SetZero();
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(zero.Invert());
    EXPECT_TRUE(zero.IsZero());

    CQuaternion q(0.5, 0.5, 0.5, 0.5);
    q.multiplier = 3;
    // The sevens are markers: a Decompose that fails must leave its outputs as they were.
    CVector t(7, 7, 7), s(7, 7, 7), h(7, 7, 7);
    EXPECT_FALSE(zero.Decompose(q, t, s, h));
    EXPECT_EQ(q.S, 0.5);
    EXPECT_EQ(t, CVector(7, 7, 7));
    EXPECT_EQ(s, CVector(7, 7, 7));
    // Both flags start true because here, unlike with Decompose, the outputs must be written: a
    // zero matrix reports neither mirroring nor scaling.
    bool mirrored = true, scaled = true;
    zero.GetScaleFlags(mirrored, scaled);
    EXPECT_FALSE(mirrored);
    EXPECT_FALSE(scaled);
}

TEST(CMatrixTest, DeterminantTraceAndProducts) {
    CMatrix a;
    a.SetScale(2, 3, 4);
    // The fourth diagonal element counts too: 2 * 3 * 4 * 1 = 24, and the trace is 2 + 3 + 4 + 1 =
    // 10.
    EXPECT_DOUBLE_EQ(a.Determinant(), 24.0);
    EXPECT_DOUBLE_EQ(a.Trace(), 10.0);
    EXPECT_FALSE(a.IsDeterminantOne());
    CMatrix r;
    r.SetRotation(CVector(1, 2, 3), 40);
    EXPECT_TRUE(r.IsDeterminantOne());

    // A x B applies A first.
    CMatrix s, t;
    s.SetScale(2, 2, 2);
    t.SetTranslation(CVector(1, 0, 0));
    // Scaling first gives (2, 2, 2) and then (3, 2, 2). Moving first gives (2, 1, 1) and then (4,
    // 2, 2).
    ExpectNear((s * t).TransformPoint(CVector(1, 1, 1)), CVector(3, 2, 2));
    ExpectNear((t * s).TransformPoint(CVector(1, 1, 1)), CVector(4, 2, 2));
    CMatrix st = s;
    st *= t;
    EXPECT_TRUE(st.IsEqual(s * t));
    CMatrix into;
    s.Multiply(t, into);
    EXPECT_TRUE(into.IsEqual(st));
    // Here the result overwrites the left factor, so Multiply must not store elements that it
    // still has to read.
    s.Multiply(t, s);
    EXPECT_TRUE(s.IsEqual(st)) << "the result may be the matrix itself";

    CMatrix off = st;
    // IsEqual allows a small difference per element: 0.0009 still counts as equal, while 0.0011 in
    // total does not.
    off.m[2][1] += 0.0009;
    EXPECT_TRUE(off.IsEqual(st));
    off.m[2][1] += 0.0002;
    EXPECT_TRUE(off.IsNotEqual(st));
}

TEST(CMatrixTest, ScaleBuildersReplaceZeroComponents) {
    CMatrix s;
    s.SetScale(CVector(0, 2, 3));
    // The replacement for zero is the float 0.00001f widened to double, which is not the same
    // number as the double 0.00001; hence the cast in an exact comparison.
    EXPECT_EQ(s.m[0][0], double(0.00001f));
    EXPECT_EQ(s.m[1][1], 2.0);
    CMatrix inv;
    inv.SetInverseScale(CVector(0, 2, 4));
    // The reciprocal of that same float. It lies slightly below 0.00001, so the result lies
    // slightly above 100000.
    EXPECT_EQ(inv.m[0][0], 100000.00252621254);
    EXPECT_EQ(inv.m[1][1], 0.5);
    EXPECT_EQ(inv.m[2][2], 0.25);
}

TEST(CMatrixTest, RotationBuildersTurnCounterClockwise) {
    // The axis of length 7 checks that length does not matter, and the 120 degree turn about (1,
    // 1, 1) carries x to y without involving a coordinate axis.
    struct Case {
        CVector axis;
        double degrees;
        CVector in, out;
    } cases[] = {
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 7}, 90, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},  {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
        {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        // SetRotation normalises a modifiable axis in place and c is const, so the test passes a
        // copy and inspects it afterwards.
        CVector axis = c.axis;
        CMatrix r;
        r.SetRotation(axis, c.degrees);
        ExpectNear(r.TransformPoint(c.in), c.out);
        EXPECT_NEAR(axis.Length(), 1.0, 1e-15) << "the axis is normalised in place";
        CMatrix rt;
        // The transpose of a rotation is its inverse, so the transposed matrix takes out back to
        // in. TransformVectorTransposed does the same with r itself.
        rt.SetRotationTransposed(c.axis, c.degrees);
        ExpectNear(rt.TransformPoint(c.out), c.in);
        ExpectNear(r.TransformVectorTransposed(c.out), c.in);
    }

    CMatrix e;
    // The arguments are degrees about x, y and z. A quarter turn about x takes y to z, and one
    // about y takes x to -z, which fixes the signs.
    e.SetEulerRotation(90, 0, 0);
    ExpectNear(e.TransformPoint(CVector(0, 1, 0)), CVector(0, 0, 1));
    e.SetEulerRotation(0, 90, 0);
    ExpectNear(e.TransformPoint(CVector(1, 0, 0)), CVector(0, 0, -1));
    // z first, then y, then x about fixed axes.
    e.SetEulerRotation(30, 40, 50);
    CMatrix rx, ry, rz;
    rx.SetRotation(CVector(1, 0, 0), 30);
    ry.SetRotation(CVector(0, 1, 0), 40);
    rz.SetRotation(CVector(0, 0, 1), 50);
    ExpectMatrixNear(e, rz * ry * rx, 1e-12);
    CMatrix ei;
    // Takes the same angles as the forward builder, not negated ones; the method reverses both
    // signs and order itself.
    ei.SetEulerRotationInverse(30, 40, 50);
    ExpectMatrixNear(e * ei, CMatrix(), 1e-12);
}

TEST(CMatrixTest, QuaternionRotationMatchesAxisAngle) {
    const CVector axis(1, -2, 0.5);
    CMatrix a, b(CQuaternion(0.7, axis));
    // The quaternion takes radians and the matrix builder degrees, so 0.7 becomes about 40.1.
    // Neither needs a unit axis; this one is about 2.29 long.
    a.SetRotation(axis, 0.7 * 180 / std::numbers::pi);
    ExpectMatrixNear(a, b, 1e-12);
    CMatrix bt;
    bt.SetRotationTransposed(CQuaternion(0.7, axis));
    ExpectMatrixNear(a * bt, CMatrix(), 1e-12);
}

TEST(CMatrixTest, DecomposeRecomposes) {
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i) {
        CVector s, h, t;
        CQuaternion q;
        const CMatrix m = RandomPlacement(rng, s, h, q, t);
        CQuaternion rq;
        CVector rt, rs, rh;
        ASSERT_TRUE(m.Decompose(rq, rt, rs, rh));
        ExpectNear(rt, t, 1e-9);
        ExpectNear(rs, s, 1e-9);
        ExpectNear(rh, h, 1e-9);
        // The rotation is compared through the rebuilt matrix, since q and -q stand for the same
        // rotation and Decompose may return either.
        CMatrix S, H, R, T;
        S.SetScale(rs);
        H.SetShear(rh.x, rh.y, rh.z);
        R.SetRotation(rq);
        T.SetTranslation(rt);
        ExpectMatrixNear(S * H * R * T, m, 1e-9);
    }
}

TEST(CMatrixTest, DecomposeOfMirrorAndIdentity) {
    CMatrix mirror;
    mirror.m[0][0] = -1;
    CQuaternion q;
    CVector t, s, h;
    ASSERT_TRUE(mirror.Decompose(q, t, s, h));
    // The mirror in x comes back as a negative scale on all three axes plus a half turn about x:
    // (-1, -1, -1) times (1, -1, -1) is (-1, 1, 1). This leaves a proper rotation for the
    // quaternion, which cannot hold a mirror.
    EXPECT_EQ(s, CVector(-1, -1, -1));
    double deg;
    CVector axis;
    q.GetAxisAngle(deg, axis);
    EXPECT_NEAR(deg, 180.0, 1e-9);
    ExpectNear(axis, CVector(1, 0, 0));
    CMatrix S, R;
    S.SetScale(s);
    R.SetRotation(q);
    ExpectMatrixNear(S * R, mirror, 1e-12);
    bool mirrored = false, scaled = false;
    mirror.GetScaleFlags(mirrored, scaled);
    EXPECT_TRUE(mirrored);

    CMatrix id;
    ASSERT_TRUE(id.Decompose(q, t, s, h));
    EXPECT_EQ(t, CVector(0, 0, 0));
    EXPECT_EQ(s, CVector(1, 1, 1));
    EXPECT_EQ(h, CVector(0, 0, 0));
    EXPECT_EQ(q.S, 1.0);
    EXPECT_EQ(q.V, CVector(0, 0, 0));
}

TEST(CMatrixTest, ScaleFlagsThreshold) {
    // The limit lies between the first two cases: a deviation of 0.00002 counts as scaled and
    // 0.000005 does not. Shear also sets the scaled flag, and a negative factor sets both.
    struct Case {
        CVector scale;
        double shear;
        bool mirrored, scaled;
    } cases[] = {
        {{1, 1, 1.00002}, 0, false, true},
        {{1, 1, 1.000005}, 0, false, false},
        {{1, 1, 1}, 0.00002, false, true},
        {{1, -2, 1}, 0, true, true},
    };
    for (const auto& c : cases) {
        CMatrix s, h;
        s.SetScale(c.scale);
        h.SetShear(c.shear, 0, 0);
        CMatrix r;
        // An oblique rotation spreads the scale over several elements, so the flags cannot be read
        // off the diagonal.
        r.SetRotation(CVector(0, 1, 1), 33);
        // The flags start as the opposite of what is expected, so a flag left unwritten fails the
        // check.
        bool mirrored = !c.mirrored, scaled = !c.scaled;
        (s * h * r).GetScaleFlags(mirrored, scaled);
        EXPECT_EQ(mirrored, c.mirrored);
        EXPECT_EQ(scaled, c.scaled);
    }
}

TEST(CMatrixTest, AxisAngleOfRotationsIncludingHalfTurns) {
    struct Case {
        CVector axis;
        double degrees;
    } cases[] = {
        {{0, 0, 1}, 30},  {{1, 2, 3}, 100},  {{1, 0, 0}, 180},   {{0, 1, 0}, 180},  {{0, 0, 1}, 180},
        {{1, 1, 0}, 180}, {{1, -1, 2}, 180}, {{2, -1, -3}, 179}, {{0, -1, 1}, 178},
    };
    for (const auto& c : cases) {
        CMatrix col;
        // GetAxisAngle reads this form; a matrix from SetRotation would give the turn in the
        // opposite direction. It returns radians, which are converted before comparing.
        col.SetRotationTransposed(c.axis, c.degrees); // column-vector form
        CVector axis;
        double angle = 0;
        ASSERT_TRUE(col.GetAxisAngle(axis, angle));
        EXPECT_NEAR(angle * 180 / std::numbers::pi, c.degrees, 1e-6);
        // The rotation is reproduced, whichever sign the axis takes at a half turn.
        CMatrix back;
        back.SetRotationTransposed(axis, angle * 180 / std::numbers::pi);
        ExpectMatrixNear(back, col, 1e-6);
    }
    // Exact half turns (symmetric matrices, v = 0): the axis from the diagonal, signs from row 1 or 2.
    const double r = std::sqrt(0.5);
    // Typed in by hand because a computed sine of 180 degrees is not exactly 0, so built matrices
    // are not quite symmetric. For {0, 1, 0, 1, 0, ...} the diagonal gives x * x = (0 + 1) / 2, so
    // x = r, and the off-diagonal 1 gives y the same sign. With -1 there, y becomes -r.
    struct Exact {
        double upper[9];
        CVector axis;
    } exact[] = {
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0}},   {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0, 1, 0, 0, 0, 0, -1}, {r, r, 0}},    {{0, -1, 0, -1, 0, 0, 0, 0, -1}, {r, -r, 0}},
        {{-1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, r, -r}},
    };
    for (const auto& e : exact) {
        CMatrix m;
        for (int i = 0; i < 9; ++i)
            m.m[i / 3][i % 3] = e.upper[i];
        CVector a;
        double angle = 0;
        m.GetAxisAngle(a, angle);
        EXPECT_EQ(angle, std::numbers::pi);
        ExpectNear(a, e.axis, 1e-15);
    }

    // The nines show that both outputs are written for the identity: angle 0 and a zero axis.
    // CQuaternion::GetAxisAngle differs here and returns (0, 1, 0).
    CVector axis(9, 9, 9);
    double angle = 9;
    CMatrix().GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis, CVector(0, 0, 0));
}

TEST(CMatrixTest, LookAtBuildsOrthonormalRowsOrReportsDegenerateInput) {
    CMatrix m;
    // The eye stands at z = 5 and yet the whole matrix is the identity: SetLookAt stores the
    // orientation and leaves out the translation.
    ASSERT_TRUE(m.SetLookAt(CVector(0, 0, 5), CVector(0, 0, 0), CVector(0, 1, 0)));
    // Looking down -z with y up gives the identity orientation.
    ExpectMatrixNear(m, CMatrix(), 1e-15);
    ASSERT_TRUE(m.SetLookAt(CVector(1, 2, 3), CVector(4, -2, 1), CVector(0, 0, 1)));
    EXPECT_TRUE(m.IsDeterminantOne());
    CVector f(3, -4, -2);
    f.Normalize();
    // The third row points backwards, from the target to the eye, because the view looks down -z.
    ExpectNear(CVector(m.m[2][0], m.m[2][1], m.m[2][2]), -f);
    CMatrix mt;
    mt.SetLookAtTransposed(CVector(1, 2, 3), CVector(4, -2, 1), CVector(0, 0, 1));
    ExpectMatrixNear(m * mt, CMatrix(), 1e-12);

    // The view direction is parallel to up, so no sideways direction can be formed. The call
    // reports false but still changes the matrix, clearing the first three elements of rows 1 and
    // 2. The last case fails because eye and target coincide.
    EXPECT_FALSE(m.SetLookAt(CVector(0, 0, 0), CVector(0, 5, 0), CVector(0, 1, 0)));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(m.m[0][c], 0.0);
        EXPECT_EQ(m.m[1][c], 0.0);
    }
    EXPECT_FALSE(m.SetLookAt(CVector(1, 1, 1), CVector(1, 1, 1), CVector(0, 1, 0)));
}

TEST(CMatrixTest, ProjectionBuildersFollowOpenGL) {
    // Column-vector form: clip = M * (x, y, z, 1).
    auto apply = [](const CMatrix& m, double x, double y, double z, double out[4]) {
        for (int r = 0; r < 4; ++r)
            out[r] = m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z + m.m[r][3];
    };
    CMatrix o;
    o.SetOrtho(-2, 4, -1, 3, 1, 11);
    double c[4];
    // The near and far arguments are distances along -z, so the far top-right corner is (4, 3,
    // -11). It maps to (1, 1, 1), and w stays 1.
    apply(o, 4, 3, -11, c);
    EXPECT_NEAR(c[0], 1, 1e-15);
    EXPECT_NEAR(c[1], 1, 1e-15);
    EXPECT_NEAR(c[2], 1, 1e-15);
    EXPECT_EQ(c[3], 1);
    apply(o, -2, -1, -1, c);
    EXPECT_NEAR(c[0], -1, 1e-15);
    EXPECT_NEAR(c[2], -1, 1e-15);

    CMatrix f;
    f.SetFrustum(-1, 2, -1.5, 0.5, 2, 20);
    // The far top-right corner maps to (1, 1, 1) after division.
    const double s = 20.0 / 2.0;
    // The bounds are given at the near plane and grow by far / near = 10, so the corner is (20, 5,
    // -20). For x that gives 4/3 * 20 - 1/3 * 20 = 20, and dividing by w = 20 yields 1.
    apply(f, 2 * s, 0.5 * s, -20, c);
    EXPECT_NEAR(c[0] / c[3], 1, 1e-12);
    EXPECT_NEAR(c[1] / c[3], 1, 1e-12);
    EXPECT_NEAR(c[2] / c[3], 1, 1e-12);
    apply(f, -1, -1.5, -2, c);
    EXPECT_NEAR(c[0] / c[3], -1, 1e-12);
    EXPECT_NEAR(c[2] / c[3], -1, 1e-12);
    CMatrix fi;
    fi.SetFrustumInverse(-1, 2, -1.5, 0.5, 2, 20);
    ExpectMatrixNear(f * fi, CMatrix(), 1e-12);
}

TEST(CMatrixTest, ParallelShadowLandsOnThePlane) {
    const CVector n(0, 1, 0), L(1, -2, 0.5);
    const double d = -1.0; // the plane y = 1
    CMatrix sh;
    sh.SetParallelShadow(n, d, L);
    // One point lies above the plane, one below and one on it. For (0, 5, 0) two steps of L reach
    // (2, 1, 1). The point below is moved against L, and the one on the plane stays where it is.
    for (const CVector& p : {CVector(0, 5, 0), CVector(3, -2, 7), CVector(-1, 1, 2)}) {
        CVector q = p;
        sh.TransformPointProjective(q);
        EXPECT_NEAR(q.y, 1.0, 1e-12);
        // q - p runs along L.
        CVector diff = q - p, cross;
        // A zero cross product means parallel, whatever the length or sign of the shift.
        CVector::CrossProduct(diff, L, cross);
        EXPECT_NEAR(cross.Length(), 0.0, 1e-12);
    }
}

TEST(CMatrixTest, PointAndVectorArrayForms) {
    CMatrix m;
    m.SetRotation(CVector(0, 0, 1), 90);
    CMatrix t;
    t.SetTranslation(CVector(10, 0, 0));
    // The matrix turns by 90 degrees and then moves by 10 along x: (0, 1, 0) becomes (-1, 0, 0)
    // and then (9, 0, 0).
    m *= t;
    CVector pts[2] = {{1, 0, 0}, {0, 1, 0}}, out[2];
    m.TransformPointsTo(pts, out, 2);
    ExpectNear(out[0], CVector(10, 1, 0));
    ExpectNear(out[1], CVector(9, 0, 0));
    m.TransformPoints(pts, 2);
    ExpectNear(pts[1], CVector(9, 0, 0));
    CVector vecs[1] = {{1, 0, 0}};
    // Vectors are directions, so the shift by 10 must not reach them. The transposed form then
    // undoes the turn.
    m.TransformVectors(vecs, 1);
    ExpectNear(vecs[0], CVector(0, 1, 0));
    m.TransformVectorsTransposed(vecs, 1);
    ExpectNear(vecs[0], CVector(1, 0, 0));

    CMatrix p;
    p.m[0][3] = 1.0; // w = x + 1
    // Here w = 3 + 1 = 4, so (3, 8, 4) becomes (0.75, 2, 1). The two-argument form leaves its
    // input alone; the other overwrites it.
    CVector a(3, 8, 4), b;
    p.TransformPointProjective(a, b);
    ExpectNear(b, CVector(0.75, 2, 1));
    p.TransformPointProjective(a);
    ExpectNear(a, CVector(0.75, 2, 1));

    // Single precision: computed in double, stored as float.
    CMatrix sc;
    sc.SetScale(1.0 / 3, 1, 1);
    CSVector sp(1, 2, 3), so;
    sc.TransformSPoint(sp, so);
    EXPECT_EQ(so.x, float(1.0 / 3));
    CSVector spp = p.TransformSPointProjective(CSVector(3, 8, 4));
    EXPECT_EQ(spp, CSVector(0.75f, 2, 1));

    // 16-byte records: a leading word, then the point.
    unsigned char rec[32];
    // The second word, 222, must survive the in-place transform below. Records are filled and read
    // by memcpy because the buffer is plain bytes.
    const int32_t words[2] = {111, 222};
    const float xyz[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(rec + 16 * i, &words[i], 4);
        std::memcpy(rec + 16 * i + 4, xyz[i], 12);
    }
    CSVector fromRecords[2];
    m.TransformSPointsFromRecords(rec, fromRecords, 2);
    EXPECT_EQ(fromRecords[0], CSVector(10, 1, 0));
    // Steps 16 bytes per record and rewrites the three floats at offset 4, leaving the word before
    // them.
    m.TransformSPointsStrided(rec, 2);
    int32_t word;
    float back[3];
    std::memcpy(&word, rec + 16, 4);
    std::memcpy(back, rec + 20, 12);
    EXPECT_EQ(word, 222);
    EXPECT_FLOAT_EQ(back[0], 9);
    // The cosine of 90 degrees is not exactly 0 in floating point, hence a tolerance here.
    EXPECT_NEAR(back[1], 0, 1e-6);
}

TEST(CMatrixTest, ClipPointsCarryWAndOutcode) {
    KTProjectedVertex v;
    // Old flag bits must be replaced and not added to, while the tag must be left alone. With w =
    // 1, x = 2 sets bit 1 and y = -2 sets bit 8.
    v.clipFlags = 0xFF;
    v.tag = 42;
    CMatrix().TransformClipPoint(CVector(2, -2, 0.5), v);
    EXPECT_EQ(v.w, 1.0);
    EXPECT_EQ(v.clipFlags, 1 | 8);
    EXPECT_EQ(v.tag, 42);

    // The bits are 1 for x > w, 2 for x < -w, 4 for y > w, 8 for y < -w, 0x10 for z < -w and 0x20
    // for z > w. A point exactly on a limit, as in (1, -1, 1), sets none.
    struct Case {
        CVector p;
        unsigned code;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{-3, 0, 0}, 2},
        {{0, 3, 0}, 4},
        {{0, 0, 3}, 0x20},
        {{0, 0, -3}, 0x10},
        {{1, -1, 1}, 0},
        {{-2, 2, -2}, 2 | 4 | 0x10},
    };
    KTProjectedVertex recs[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        recs[i].SetPoint(cases[i].p);
    // Works in place: the point is read from the record that receives the result.
    CMatrix().TransformClipPoints(recs, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(recs[i].clipFlags, cases[i].code) << i;

    // A perspective matrix (row-vector form, transposed from OpenGL's) fills w.
    CMatrix f;
    f.SetFrustum(-1, 1, -1, 1, 1, 10);
    // SetFrustum builds the column-vector form and TransformClipPoint expects row vectors; without
    // the transpose w would not become -z.
    f.Transpose();
    KTProjectedVertex c;
    f.TransformClipPoint(CVector(0.5, 0, -2), c);
    EXPECT_DOUBLE_EQ(c.w, 2.0);
    EXPECT_EQ(c.clipFlags, 0);
    c.DivideByW();
    // Before the division x is 0.5 and w is 2, so x becomes 0.25 and w is reset to 1.
    EXPECT_DOUBLE_EQ(c.x, 0.25);
    EXPECT_EQ(c.w, 1.0);
    KTProjectedVertex z;
    z.x = 3;
    // With w = 0 the division must give 0, not infinity.
    z.w = 0;
    z.DivideByW();
    EXPECT_EQ(z.x, 0.0);
}

TEST(CMatrixTest, FormatPrintsFourRows) {
    CMatrix t;
    t.SetTranslation(CVector(1.5, -2, 0.25));
    EXPECT_EQ(t.Format(), "(1.000, 0.000, 0.000, 0.000)\n(0.000, 1.000, 0.000, 0.000)\n"
                          "(0.000, 0.000, 1.000, 0.000)\n(1.500, -2.000, 0.250, 1.000)\n");
}
