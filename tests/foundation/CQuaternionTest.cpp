/*
 * Checks the quaternion class against CMatrix and against itself: construction, products,
 * conversion to and from matrices and Euler angles, and the ways of moving between two rotations.
 * The constructor and Rotate take radians, while GetAxisAngle and the Euler methods work in
 * degrees. Conversion from a matrix reads the column-vector form, so the tests build matrices with
 * SetRotationTransposed where that matters. Since q and -q are the same rotation, most results are
 * compared up to sign. The multiplier is separate from the rotation: Interpolate scales its turn
 * by it, and some operations keep it while others reset it to 1.
 */
#include "foundation/CQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "foundation/CMatrix.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The same rotation: q and -q are equal as rotations.
void ExpectSameRotation(const CQuaternion& a, const CQuaternion& b, double tol = 1e-12) {
    // A negative dot product means that the two lie on opposite sides, so b is flipped before the
    // components are compared.
    const double sign = CQuaternion::Dot(a, b) < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(a.S, sign * b.S, tol);
    EXPECT_NEAR(a.V.x, sign * b.V.x, tol);
    EXPECT_NEAR(a.V.y, sign * b.V.y, tol);
    EXPECT_NEAR(a.V.z, sign * b.V.z, tol);
}

void ExpectMatrixNear(const CMatrix& a, const CMatrix& b, double tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r + 1 << c + 1;
}

// Angle in degrees of the rotation q.
double TurnDegrees(const CQuaternion& q) {
    // A turn of t one way equals 360 - t the other way, so the Slerp test takes the smaller of the
    // two.
    double deg;
    CVector axis;
    q.GetAxisAngle(deg, axis);
    return deg;
}

CQuaternion RandomRotation(std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    return CQuaternion(d(rng) * kPi, CVector(d(rng), d(rng), d(rng) + 0.05));
}

// Column-vector rotation about one axis.
CMatrix ColumnRotation(const CVector& axis, double degrees) {
    // In this form A * B applies B first, the reverse of the row-vector order. The Euler tests
    // depend on that.
    CMatrix m;
    m.SetRotationTransposed(axis, degrees);
    return m;
}

} // namespace

TEST(CQuaternionTest, AngleAxisConstructionAndQueries) {
    // The components use half the angle, so a turn of 90 degrees stores the cosine and sine of 45.
    // The axis of length 5 is normalised first.
    const CQuaternion q(kPi / 2, CVector(0, 0, 5));
    EXPECT_NEAR(q.S, std::cos(kPi / 4), 1e-15);
    EXPECT_NEAR(q.V.z, std::sin(kPi / 4), 1e-15);
    EXPECT_EQ(q.V.x, 0.0);
    EXPECT_EQ(q.multiplier, 1.0);
    // A zero axis cannot be normalised; the vector part must come out as zero and not as NaN.
    const CQuaternion zeroAxis(1.0, CVector(0, 0, 0));
    EXPECT_EQ(zeroAxis.V, CVector(0, 0, 0));

    double deg = -1;
    CVector axis;
    CQuaternion().GetAxisAngle(deg, axis);
    EXPECT_EQ(deg, 0.0);
    // The identity has no axis of its own, so (0, 1, 0) is returned with angle 0.
    EXPECT_EQ(axis, CVector(0, 1, 0));
    CQuaternion(kPi / 3, CVector(0, 2, 0)).GetAxisAngle(deg, axis);
    EXPECT_NEAR(deg, 60.0, 1e-12);
    EXPECT_NEAR(axis.y, 1.0, 1e-15);
    EXPECT_EQ(CQuaternion(kPi / 3, CVector(0, 2, 0)).FormatAxisAngle(),
              "Axis:(0.000,1.000,0.000) Angle:60.000\n");
    CQuaternion m(1, 0, 0, 0);
    m.multiplier = 2;
    EXPECT_EQ(m.Format(), "V:(0.000,0.000,0.000)  S:1.000  Multiplier:2.000\n");
}

TEST(CQuaternionTest, ProductsMatchMatrixComposition) {
    std::mt19937 rng(3);
    for (int i = 0; i < 20; ++i) {
        const CQuaternion a = RandomRotation(rng), b = RandomRotation(rng);
        // In the row-vector convention the matrix of a (x) b applies b first.
        CMatrix ma(a), mb(b), mab(CQuaternion::Multiply(a, b));
        ExpectMatrixNear(mb * ma, mab, 1e-12);
        // MultiplyInverse(a, b) is a times the inverse of b, so multiplying by b on the right
        // gives a back. DivideBy does the same in place.
        ExpectSameRotation(CQuaternion::Multiply(CQuaternion::MultiplyInverse(a, b), b), a);
        CQuaternion c = a;
        c.DivideBy(b);
        ExpectSameRotation(CQuaternion::Multiply(c, b), a);
        ExpectSameRotation(CQuaternion::Multiply(a, a.Inverse()), CQuaternion());
        // Rotating a point: q (x) (0, p) (x) q^-1 agrees with the column-vector matrix.
        const CVector p(1, -2, 0.5);
        const CQuaternion rp = CQuaternion::Multiply(CQuaternion::MultiplyVectorRight(p, a), a.Conjugate());
        CMatrix col;
        col.SetRotationTransposed(a);
        // A plain TransformVector would compute p * col. The transposed call computes col * p,
        // which is what the quaternion product gives.
        const CVector expect = col.TransformVectorTransposed(p);
        EXPECT_NEAR(rp.V.x, expect.x, 1e-12);
        EXPECT_NEAR(rp.V.y, expect.y, 1e-12);
        EXPECT_NEAR(rp.V.z, expect.z, 1e-12);
        const CQuaternion lp = CQuaternion::MultiplyVectorLeft(p, a);
        // MultiplyVectorLeft is the shortcut for a product whose left factor is the vector with S
        // = 0.
        const CQuaternion lp2 = CQuaternion::Multiply(CQuaternion(0, p.x, p.y, p.z), a);
        EXPECT_FALSE(lp != lp2);
    }
    const CQuaternion s = CQuaternion::Scale(2.0, CQuaternion(1, 2, 3, 4));
    EXPECT_FALSE(s != CQuaternion(2, 4, 6, 8));
    EXPECT_FALSE(CQuaternion(1, 2, 3, 4) * 2.0 != 2.0 * CQuaternion(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(CQuaternion(1, 2, 3, 4).NormSquared(), 30.0);
    CQuaternion zero(0, 0, 0, 0);
    // A zero quaternion has no direction to keep, so Normalize reports false and leaves it at
    // zero.
    EXPECT_FALSE(zero.Normalize());
    EXPECT_EQ(zero.S, 0.0);
}

TEST(CQuaternionTest, MatrixRoundTrips) {
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i) {
        const CQuaternion q = RandomRotation(rng);
        // The matrix conversion reads the column-vector form.
        CMatrix col;
        col.SetRotationTransposed(q);
        ExpectSameRotation(CQuaternion(col), q, 1e-9);
        // Matrix -> quaternion -> matrix.
        CMatrix back;
        back.SetRotationTransposed(CQuaternion(col));
        ExpectMatrixNear(back, col, 1e-9);
    }
    // At a half turn S is about 0, so the vector part cannot be found by dividing by S. The axes
    // vary which component is largest and include one with mixed signs.
    for (const CVector& axis : {CVector(1, 0, 0), CVector(0, 1, 0), CVector(1, 1, 1), CVector(2, -1, 0)}) {
        const CQuaternion half(kPi, axis);
        CMatrix col;
        col.SetRotationTransposed(half);
        ExpectSameRotation(CQuaternion(col), half, 1e-9);
    }
    CQuaternion kept;
    kept.multiplier = 4;
    // The conversion replaces the rotation and leaves the multiplier as it was.
    kept.SetFromMatrix(CMatrix());
    EXPECT_EQ(kept.S, 1.0);
    EXPECT_EQ(kept.multiplier, 4.0);
}

TEST(CQuaternionTest, InterpolateTakesTheStoredArcAndMultiplier) {
    const CQuaternion id;
    const CQuaternion quarter(kPi / 2, CVector(0, 0, 1));
    ExpectSameRotation(id.Interpolate(quarter, 0.5), CQuaternion(kPi / 4, CVector(0, 0, 1)));
    ExpectSameRotation(id.Interpolate(quarter, 0.0), id);
    ExpectSameRotation(id.Interpolate(quarter, 1.0), quarter);
    EXPECT_EQ(id.Interpolate(quarter, 0.5).multiplier, 1.0);

    CQuaternion doubled;
    // The start's multiplier scales the turn: at t = 0.5 it is 2 * 0.5 * 90 = 90 degrees, and at t
    // = 1 it is 180, beyond the given end.
    doubled.multiplier = 2;
    ExpectSameRotation(doubled.Interpolate(quarter, 0.5), quarter);
    ExpectSameRotation(doubled.Interpolate(quarter, 1.0), CQuaternion(kPi, CVector(0, 0, 1)));

    // The same orientation as an eighth turn, stored with negative S: the long way round.
    const double h = 22.5 * kPi / 180;
    // The half angle of 22.5 degrees is stored negated, which reads as a turn of 315 degrees about
    // -z. Interpolate follows it as stored, so half-way is 157.5 degrees about -z. Slerp would
    // take the short arc.
    const CQuaternion longWay(-std::cos(h), 0, 0, -std::sin(h));
    const CQuaternion mid = id.Interpolate(longWay, 0.5);
    double deg;
    CVector axis;
    mid.GetAxisAngle(deg, axis);
    EXPECT_NEAR(deg, 157.5, 1e-9);
    EXPECT_NEAR(axis.z, -1.0, 1e-12);

    // q to -q: no axis, the rotation stays q for every t.
    const CQuaternion q(1.0, CVector(1, 2, 3));
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0})
        ExpectSameRotation(q.Interpolate(q.Negate(), t), q, 1e-12);
}

TEST(CQuaternionTest, SlerpEndPointsMidpointAndNearCase) {
    std::mt19937 rng(9);
    for (int i = 0; i < 20; ++i) {
        const CQuaternion a = RandomRotation(rng), b = RandomRotation(rng);
        ExpectSameRotation(a.Slerp(b, 0), a, 1e-12);
        ExpectSameRotation(a.Slerp(b, 1), b, 1e-12);
        // The midpoint is half-way along the shorter arc from both ends.
        const CQuaternion mid = a.Slerp(b, 0.5);
        // The turn from a to mid and the turn from mid to b. They must be equal, and neither may
        // exceed 90 degrees, because two rotations are at most 180 degrees apart.
        const CQuaternion da = CQuaternion::MultiplyInverse(mid, a),
                          db = CQuaternion::MultiplyInverse(b, mid);
        const double ta = TurnDegrees(da), tb = TurnDegrees(db);
        EXPECT_NEAR(std::fmin(ta, 360 - ta), std::fmin(tb, 360 - tb), 1e-9);
        EXPECT_LE(std::fmin(ta, 360 - ta), 90.0 + 1e-9);
    }
    const CQuaternion id;
    ExpectSameRotation(id.Slerp(CQuaternion(kPi / 2, CVector(1, 0, 0)), 0.5),
                       CQuaternion(kPi / 4, CVector(1, 0, 0)));
    // Negative dot product: the other end is negated, so the arc stays short.
    ExpectSameRotation(id.Slerp(CQuaternion(kPi / 2, CVector(1, 0, 0)).Negate(), 0.5),
                       CQuaternion(kPi / 4, CVector(1, 0, 0)));

    // Dot product 0.9996: linear interpolation, then normalisation.
    const CQuaternion a(1, 0, 0, 0);
    // The x component is chosen to give b unit length.
    const CQuaternion b(0.9996, std::sqrt(1 - 0.9996 * 0.9996), 0, 0);
    const CQuaternion r = a.Slerp(b, 0.5);
    // The sum is not halved, since Normalize removes the factor 2 anyway.
    CQuaternion lin = CQuaternion::Add(a, b);
    lin.Normalize();
    EXPECT_NEAR(r.S, lin.S, 1e-15);
    EXPECT_NEAR(r.V.x, lin.V.x, 1e-15);
}

TEST(CQuaternionTest, BlendCubicReachesItsEnds) {
    std::mt19937 rng(13);
    for (int i = 0; i < 10; ++i) {
        const CQuaternion a = RandomRotation(rng), b = RandomRotation(rng);
        ExpectSameRotation(a.BlendCubic(b, 0), a, 1e-9);
        ExpectSameRotation(a.BlendCubic(b, 1), b, 1e-9);
        // Between the ends the result must still have unit length, or it would no longer be a pure
        // rotation.
        EXPECT_NEAR(a.BlendCubic(b, 0.4).NormSquared(), 1.0, 1e-12);
    }
    // Along one axis from the identity, the blend moves steadily between the ends.
    const CQuaternion id, turn(kPi / 2, CVector(0, 1, 0));
    // Holds the angle of the previous step. Each step must turn further than the one before and
    // stay under the full 90 degrees.
    double last = 0;
    for (double t = 0.1; t < 1.0; t += 0.1) {
        const double deg = TurnDegrees(id.BlendCubic(turn, t));
        EXPECT_GT(deg, last);
        EXPECT_LT(deg, 90.0);
        last = deg;
    }
}

TEST(CQuaternionTest, LogExpRotateAndInverseDetails) {
    const CQuaternion l = CQuaternion().Log();
    EXPECT_EQ(l.S, 0.0);
    EXPECT_EQ(l.V, CVector(0, 0, 0));
    const CQuaternion q(1.2, CVector(0, 1, 0));
    // Exp undoes Log, here for a turn of 1.2 radians.
    ExpectSameRotation(q.Log().Exp(), q, 1e-15);

    CQuaternion r;
    r.multiplier = 3;
    r.Rotate(kPi, CVector(1, 0, 0));
    EXPECT_EQ(r.V, CVector(1, 0, 0));
    // The cosine of pi / 2 in double is about 6.1e-17. That small value must be kept and not
    // rounded to zero.
    EXPECT_NE(r.S, 0.0);
    EXPECT_NEAR(r.S, 6.1e-17, 1e-17);
    // Rotate resets the multiplier, which was 3.
    EXPECT_EQ(r.multiplier, 1.0);

    // Rotate applies the new turn after the old one.
    CQuaternion a(kPi / 2, CVector(0, 0, 1));
    a.Rotate(kPi / 2, CVector(1, 0, 0));
    // The later turn is the left factor, so swapping the two would give a different rotation.
    ExpectSameRotation(a, CQuaternion::Multiply(CQuaternion(kPi / 2, CVector(1, 0, 0)),
                                                CQuaternion(kPi / 2, CVector(0, 0, 1))));

    // The inverse divides the conjugate by the squared norm, 2 / 4 = 0.5. For a quaternion that is
    // not of unit length the conjugate alone would be wrong.
    const CQuaternion inv = CQuaternion(2, 0, 0, 0).Inverse();
    EXPECT_EQ(inv.S, 0.5);
    CQuaternion s(1, 2, 3, 4);
    s.multiplier = 5;
    // Scaling by a number touches S and V but not the multiplier, while Negate below returns a
    // quaternion whose multiplier is 1.
    s *= 2;
    EXPECT_EQ(s.S, 2.0);
    EXPECT_EQ(s.multiplier, 5.0);
    s /= 4;
    EXPECT_EQ(s.V.z, 2.0);
    EXPECT_EQ(s.Negate().multiplier, 1.0);
    EXPECT_DOUBLE_EQ(CopySign(3, -0.5), -3);
    // A zero second argument counts as positive, so -3 becomes 3.
    EXPECT_DOUBLE_EQ(CopySign(-3, 0), 3);
}

TEST(CQuaternionTest, EulerAnglesReproduceTheRotation) {
    std::mt19937 rng(17);
    std::vector<CQuaternion> qs;
    for (int i = 0; i < 30; ++i)
        qs.push_back(RandomRotation(rng));
    // At y = +-90 degrees only a difference of x and z is settled.
    for (double yDeg : {90.0, -90.0})
        for (double xDeg : {0.0, 30.0, -120.0}) {
            // With y at 90 or -90 degrees, turns about x and z have the same effect, so many pairs
            // of X and Z describe one rotation. That is why the loop below compares the rebuilt
            // matrix and not the angles.
            const CMatrix col =
                ColumnRotation(CVector(0, 1, 0), yDeg) * ColumnRotation(CVector(1, 0, 0), xDeg);
            qs.push_back(CQuaternion(col));
        }
    for (const CQuaternion& q : qs) {
        double X, Y, Z;
        q.GetEulerAngles(X, Y, Z);
        CMatrix expect;
        expect.SetRotationTransposed(q);
        // X is applied first, then Y, then Z, and the angles come back in degrees.
        const CMatrix got = ColumnRotation(CVector(0, 0, 1), Z) * ColumnRotation(CVector(0, 1, 0), Y) *
                            ColumnRotation(CVector(1, 0, 0), X);
        ExpectMatrixNear(got, expect, 1e-6);
    }
}

TEST(CQuaternionTest, SetFromEulerTurnsAboutXThenZThenY) {
    const double d = kPi / 180;
    // One angle at a time shows which axis an argument belongs to: the first is x, the second z
    // and the third y.
    ExpectSameRotation(
        [&] {
            CQuaternion q;
            q.SetFromEuler(40, 0, 0);
            return q;
        }(),
        CQuaternion(40 * d, CVector(1, 0, 0)));
    ExpectSameRotation(
        [&] {
            CQuaternion q;
            q.SetFromEuler(0, 40, 0);
            return q;
        }(),
        CQuaternion(40 * d, CVector(0, 0, 1)));
    ExpectSameRotation(
        [&] {
            CQuaternion q;
            q.SetFromEuler(0, 0, 40);
            return q;
        }(),
        CQuaternion(40 * d, CVector(0, 1, 0)));
    struct Case {
        double a, b, c;
    } cases[] = {{10, 20, 30}, {-45, 60, -80}, {170, -10, 5}, {0, 0, 0}};
    for (const auto& c : cases) {
        CQuaternion q;
        q.SetFromEuler(c.a, c.b, c.c);
        EXPECT_NEAR(q.NormSquared(), 1.0, 1e-12);
        double a, b, e;
        // Returns degrees in the argument order of SetFromEuler, x, z, y. The angles may differ
        // from those put in, so the rotation built from them is compared.
        q.GetEulerXZY(a, b, e);
        CQuaternion back;
        back.SetFromEuler(a, b, e);
        ExpectSameRotation(back, q, 1e-12);
    }
}
