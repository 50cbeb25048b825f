// The framework's matrix, rotation and decomposition routines against Eigen, over tables of random
// values with a fixed seed, plus their edge cases.

#include "import/framework/MatrixRoutines.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

// Copies entry by entry without transposing. A row-vector matrix stays one in Eigen, so products
// keep their order and points multiply from the left.
Eigen::Matrix4d ToEigen(const MATRIX3D& m) {
    Eigen::Matrix4d e;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            e(i, j) = m.m[i][j];
    return e;
}

// Also without transposing, so the decomposition tests can pass column-form matrices, with the
// translation in the last column, straight through.
MATRIX3D FromEigen(const Eigen::Matrix4d& e) {
    MATRIX3D m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = e(i, j);
    return m;
}

// Eigen's rotation matrix of our quaternion (x, y, z, w).
Eigen::Matrix3d RotationOf(double x, double y, double z, double w) {
    // Eigen's constructor takes w first, unlike the parameter order here. Normalising removes the
    // rounding of float quaternions, so that the result is a pure rotation.
    return Eigen::Quaterniond(w, x, y, z).normalized().toRotationMatrix();
}

class RandomValues {
public:
    // All draws come from one engine, so an added or removed draw changes the values after it
    // within the same test.
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    // A row-vector affine matrix: random upper 3 x 3 and translation, fourth column (0, 0, 0, 1).
    MATRIX3D Affine() {
        // A new MATRIX3D is the identity. The loop stops at j < 3 and so leaves the fourth column
        // at (0, 0, 0, 1).
        MATRIX3D m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] = Uniform(-3.0, 3.0);
        return m;
    }
    QUAT3D UnitQuaternion() {
        Eigen::Vector4d v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        v.normalize();
        QUAT3D q;
        q.x = float(v[0]);
        q.y = float(v[1]);
        q.z = float(v[2]);
        q.w = float(v[3]);
        return q;
    }
    VECTOR3D Vector(double range) {
        // A brace list is evaluated from left to right, so x, y and z take the draws in that
        // order.
        return VECTOR3D{float(Uniform(-range, range)), float(Uniform(-range, range)),
                        float(Uniform(-range, range))};
    }

private:
    // The seed is fixed and each test makes its own object, so a test sees the same values
    // whichever tests run before it.
    std::mt19937 m_engine{20261216};
};

void ExpectNear(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, double tolerance) {
    // A failed ASSERT returns from this helper only. The calling test goes on, but the subtraction
    // below is never done on matrices of different sizes.
    ASSERT_EQ(actual.rows(), expected.rows());
    ASSERT_EQ(actual.cols(), expected.cols());
    EXPECT_LE((actual - expected).cwiseAbs().maxCoeff(), tolerance) << "actual\n"
                                                                    << actual << "\nexpected\n"
                                                                    << expected;
}

// q and -q are the same rotation.
void ExpectSameQuaternion(const QUAT3D& q, const Eigen::Quaterniond& e, double tolerance) {
    Eigen::Vector4d a(q.x, q.y, q.z, q.w), b(e.x(), e.y(), e.z(), e.w());
    // Takes the better match of e and -e over the largest component difference, so a quaternion
    // with all signs flipped still passes.
    double distance = std::min((a - b).cwiseAbs().maxCoeff(), (a + b).cwiseAbs().maxCoeff());
    EXPECT_LE(distance, tolerance) << a.transpose() << " vs " << b.transpose();
}

TEST(FrameworkMatrix, MultiplyInvertAndTransformAgreeWithEigen) {
    RandomValues random;
    for (int n = 0; n < 50; ++n) {
        MATRIX3D a = random.Affine(), b = random.Affine(), out;
        MatrixMultiply(a, b, out);
        // The entries are doubles throughout, which allows 1e-12; checks on points, which pass
        // through floats, use 1e-4.
        ExpectNear(ToEigen(out), ToEigen(a) * ToEigen(b), 1e-12);
        MATRIX3D post = a;
        MatrixPostMultiply(post, b);
        // Multiplying in place has to give the same entries as the three-argument form; a
        // tolerance of 0 here means 1e-20.
        EXPECT_TRUE(MatrixEquals(post, out, 0.0));

        MATRIX3D inverse;
        InvertAffine(a, inverse);
        ExpectNear(ToEigen(inverse), ToEigen(a).inverse(), 1e-9);

        VECTOR3D p = random.Vector(10.0), q;
        TransformPoints(a, &p, &q, 1);
        // With w = 1 the translation in the fourth row takes part. The vector check below uses w =
        // 0, which drops it.
        Eigen::RowVector4d expected = Eigen::RowVector4d(p.x, p.y, p.z, 1.0) * ToEigen(a);
        EXPECT_NEAR(q.x, expected[0], 1e-4);
        EXPECT_NEAR(q.z, expected[2], 1e-4);
        TransformVectors(a, &p, &q, 1);
        expected = Eigen::RowVector4d(p.x, p.y, p.z, 0.0) * ToEigen(a);
        EXPECT_NEAR(q.y, expected[1], 1e-4);
    }
}

TEST(FrameworkMatrix, SingularMatricesInvertToTheIdentity) {
    MATRIX3D zeroScale, out;
    // A y scale of 0 makes the determinant 0. The answer is the whole identity, so the translation
    // set next is not inverted either.
    MatrixScale(zeroScale, VECTOR3D{2.0f, 0.0f, 1.0f});
    MatrixSetTranslation(zeroScale, VECTOR3D{1.0f, 2.0f, 3.0f});
    InvertAffine(zeroScale, out);
    EXPECT_TRUE(MatrixIsIdentity(out, 0.0));

    // Rows that are almost dependent count as singular against the size of the products.
    MATRIX3D nearly;
    // The rows become (1, 1, 0) and (1, 1 + 1e-14, 0). The determinant is about 1e-14 while the
    // products it comes from are about 1, so a test against exact zero would miss it.
    nearly.m[1][0] = 1.0;
    nearly.m[1][1] = 1.0 + 1e-14;
    nearly.m[0][1] = 1.0;
    InvertAffine(nearly, out);
    EXPECT_TRUE(MatrixIsIdentity(out, 0.0));
}

TEST(FrameworkMatrix, IdentityAndEqualityTolerances) {
    MATRIX3D m;
    EXPECT_TRUE(MatrixIsIdentity(m, 0.0));
    m.m[2][1] = 1e-21;
    EXPECT_TRUE(MatrixIsIdentity(m, -1.0)); // a tolerance of 0 or less is 1e-20
    m.m[2][1] = 1e-19;
    EXPECT_FALSE(MatrixIsIdentity(m, 0.0));
    EXPECT_TRUE(MatrixIsIdentity(m, 1e-18));
    MATRIX3D n;
    EXPECT_FALSE(MatrixEquals(m, n, 0.0));
    // The only difference is 1e-19, equal to the tolerance, so the bound is inclusive. The call
    // above, with 0, falls back to the smaller default and refuses it.
    EXPECT_TRUE(MatrixEquals(m, n, 1e-19));
}

TEST(FrameworkMatrix, QuaternionMatricesAgreeWithEigenOnEveryBranch) {
    RandomValues random;
    for (int n = 0; n < 40; ++n) {
        QUAT3D q = random.UnitQuaternion();
        MATRIX3D m;
        MatrixFromQuaternion(m, q);
        // Matrices from quaternions match Eigen's untransposed form, while those from an axis and
        // angle match the transposed one. The same turn therefore needs a quaternion with its
        // vector part negated, as the axis-angle test shows.
        ExpectNear(ToEigen(m).topLeftCorner<3, 3>(), RotationOf(q.x, q.y, q.z, q.w), 1e-6);
        EXPECT_EQ(m.m[3][3], 1.0);
        EXPECT_EQ(m.m[3][0], 0.0);
    }
    // Trace >= 0, then the largest diagonal entry at 0, 1 and 2 (turns close to a half turn).
    const Eigen::Vector3d axes[] = {Eigen::Vector3d(0.3, -0.5, 0.8), Eigen::Vector3d(1.0, 0.1, -0.2),
                                    Eigen::Vector3d(0.1, 1.0, 0.2), Eigen::Vector3d(-0.2, 0.1, 1.0)};
    // The trace of a rotation is 1 + 2 cos(angle): 2.53 for 0.7, but -0.98 for 3.0, so the last
    // three cases leave the trace branch. Their axes then decide which diagonal entry is largest.
    const double angles[] = {0.7, 3.0, 2.9, -3.05};
    for (int branch = 0; branch < 4; ++branch) {
        Eigen::Matrix3d r = Eigen::AngleAxisd(angles[branch], axes[branch].normalized()).toRotationMatrix();
        double trace = r.trace();
        Eigen::Index largest;
        r.diagonal().maxCoeff(&largest);
        if (branch == 0)
            EXPECT_GE(trace, 0.0);
        else {
            EXPECT_LT(trace, 0.0);
            // Checks the input, not the routine: it makes sure case 1, 2 or 3 really has its
            // largest entry at 0, 1 or 2, so that changed axes or angles cannot quietly skip a
            // branch.
            EXPECT_EQ(largest, branch - 1);
        }
        Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
        // The rest of e stays the identity. The fourth diagonal entry must be 1 here because the
        // conversion takes it into account.
        e.topLeftCorner<3, 3>() = r;
        QUAT3D q;
        MatrixToQuaternion(FromEigen(e), q);
        ExpectSameQuaternion(q, Eigen::Quaterniond(r), 1e-6);
    }
    // A scaled fourth diagonal entry divides the result by its root.
    MATRIX3D scaled;
    scaled.m[3][3] = 4.0;
    QUAT3D q;
    MatrixToQuaternion(scaled, q);
    // The sum of the diagonal is 1 + 1 + 1 + 4 = 7. Half its root is 1.3229, and dividing by the
    // root of 4 gives 0.6614.
    EXPECT_NEAR(q.w, std::sqrt(7.0) / 2 / 2, 1e-6);
}

TEST(FrameworkMatrix, SlerpFollowsEigenAndTakesTheShortWay) {
    RandomValues random;
    for (int n = 0; n < 40; ++n) {
        QUAT3D a = random.UnitQuaternion(), b = random.UnitQuaternion(), out;
        float t = float(random.Uniform(0.0, 1.0));
        QuaternionSlerp(out, a, b, t, 0);
        Eigen::Quaterniond ea(a.w, a.x, a.y, a.z), eb(b.w, b.x, b.y, b.z);
        Eigen::Quaterniond expected = ea.slerp(t, eb);
        // Compared with signs and not up to q = -q: for inputs more than a quarter turn apart on
        // the sphere, the routine must flip the second quaternion as Eigen does and keep the first
        // one's sign.
        EXPECT_NEAR(out.x, expected.x(), 1e-5);
        EXPECT_NEAR(out.y, expected.y(), 1e-5);
        EXPECT_NEAR(out.z, expected.z(), 1e-5);
        EXPECT_NEAR(out.w, expected.w(), 1e-5);
    }
    // Between q and -q the weight of -q is negated: the result stays q.
    QUAT3D q = random.UnitQuaternion(), minus{-q.x, -q.y, -q.z, -q.w}, out;
    // The dot product of the two is -1. Without the negated weight the path would run between
    // opposite points, where it has no defined direction.
    QuaternionSlerp(out, q, minus, 0.4f, 0);
    EXPECT_NEAR(out.x, q.x, 1e-6);
    EXPECT_NEAR(out.w, q.w, 1e-6);
    // Nearly equal quaternions are blended linearly.
    QUAT3D near = q;
    near.x += 1e-4f;
    QuaternionSlerp(out, q, near, 0.25f, 0);
    // For such a small step the sine weights would divide by nearly zero. The blend is 0.75 of the
    // first and 0.25 of the second, and the x difference of 1e-4 is what the check sees.
    EXPECT_FLOAT_EQ(out.x, 0.75f * q.x + 0.25f * near.x);
    // One extra spin turns the path by a further half turn.
    QUAT3D identity, quarter;
    quarter.Set(std::cos(0.25f), 0.0f, 0.0f, std::sin(0.25f));
    QuaternionSlerp(out, identity, quarter, 1.0f, 1);
    // At t = 1 without a spin the result would be quarter itself. The further half turn on the
    // sphere of quaternions ends at -quarter, the same rotation with its signs changed.
    EXPECT_NEAR(out.z, -quarter.z, 1e-5);
}

TEST(FrameworkMatrix, AxisRotationIsEigensAngleAxisTransposedAboutAFixedPoint) {
    RandomValues random;
    for (int n = 0; n < 40; ++n) {
        AXISROTATION3D r;
        r.point = random.Vector(5.0);
        r.axis = random.Vector(2.0);
        r.angle = float(random.Uniform(-kPi, kPi));
        MATRIX3D m;
        AxisRotationMatrix(r, m);
        Eigen::Vector3d axis(r.axis.x, r.axis.y, r.axis.z);
        Eigen::Matrix3d expected =
            Eigen::AngleAxisd(r.angle, axis.normalized()).toRotationMatrix().transpose();
        ExpectNear(ToEigen(m).topLeftCorner<3, 3>(), expected, 1e-6);
        VECTOR3D fixed;
        // The point on the axis must map to itself, which checks the translation row that the 3 x
        // 3 comparison leaves out.
        TransformPoints(m, &r.point, &fixed, 1);
        EXPECT_NEAR(fixed.x, r.point.x, 1e-4);
        EXPECT_NEAR(fixed.y, r.point.y, 1e-4);
        EXPECT_NEAR(fixed.z, r.point.z, 1e-4);
    }
    // A zero axis counts as z; about z the matrix is the z rotation.
    AXISROTATIONMATRIX3D record;
    record.rotation.axis.SetAll(0.0f);
    record.rotation.angle = 0.6f;
    AxisRotationMatrix(record);
    MATRIX3D z;
    MatrixRotationZ(z, 0.6f);
    // The whole matrix is compared, so this also shows that the record's default point adds no
    // translation.
    EXPECT_TRUE(MatrixEquals(record.matrix, z, 1e-7));
    VECTOR3D p{1.0f, 0.0f, 0.0f}, turned;
    RotatePoints(record, &p, &turned, 1);
    // As a row vector, (1, 0, 0) picks out the first row of the matrix, which is (cos, sin, 0) for
    // a z rotation.
    EXPECT_NEAR(turned.x, std::cos(0.6), 1e-6);
    EXPECT_NEAR(turned.y, std::sin(0.6), 1e-6);
}

TEST(FrameworkMatrix, QuaternionAndAxisAngleEdgeCases) {
    for (float theta : {0.3f, 1.2f, 2.0f}) {
        AXISANGLE3D aa;
        aa.axis.Set(0.0f, 0.0f, 1.0f);
        aa.angle = theta;
        QUAT3D q;
        AxisAngleToQuaternion(q, aa);
        EXPECT_NEAR(q.x, 0.0, 1e-6);
        EXPECT_NEAR(q.y, 0.0, 1e-6);
        // The sine is negated because quaternion matrices are not transposed here and axis
        // rotations are. For 1.2 this gives z = -0.5646 and w = 0.8253, and the two matrices
        // compared below agree.
        EXPECT_NEAR(q.z, -std::sin(theta / 2), 1e-6);
        EXPECT_NEAR(q.w, std::cos(theta / 2), 1e-6);
        MATRIX3D m, z;
        MatrixFromQuaternion(m, q);
        MatrixRotationZ(z, theta);
        EXPECT_TRUE(MatrixEquals(m, z, 1e-6));
    }
    AXISANGLE3D out;
    // The identity quaternion has a zero vector part and so no axis of its own. The answer is the
    // x axis with angle 0, instead of a division by zero.
    QuaternionToAxisAngle(out, QUAT3D());
    EXPECT_EQ(out.axis.x, 1.0f);
    EXPECT_EQ(out.axis.y, 0.0f);
    EXPECT_EQ(out.angle, 0.0f);

    QUAT3D q, product;
    q.Set(0.5f, 0.5f, 0.5f, 0.5f);
    QUAT3D inverse = q;
    QuaternionInvert(inverse);
    // The four halves already have length 1, so a quaternion times its inverse has to give w = 1
    // and a zero vector part.
    QuaternionMultiply(product, q, inverse);
    EXPECT_NEAR(product.w, 1.0, 1e-6);
    EXPECT_NEAR(product.x, 0.0, 1e-6);
    QUAT3D zero;
    // A default quaternion has w = 1, so this makes its length 0. Normalising must leave it alone,
    // as dividing would fill it with NaN.
    zero.w = 0.0f;
    QuaternionNormalize(zero);
    EXPECT_EQ(zero.w, 0.0f);
}

TEST(FrameworkMatrix, EulerAnglesEnterWithTheYAngleNegated) {
    RandomValues random;
    for (int n = 0; n < 20; ++n) {
        VECTOR3D angles = random.Vector(3.0);
        QUAT3D q;
        EulerToQuaternion(q, angles);
        // Row-vector rotations are Eigen's column rotations transposed.
        Eigen::Matrix3d rx =
            Eigen::AngleAxisd(angles.x, Eigen::Vector3d::UnitX()).toRotationMatrix().transpose();
        Eigen::Matrix3d ry =
            Eigen::AngleAxisd(-angles.y, Eigen::Vector3d::UnitY()).toRotationMatrix().transpose();
        Eigen::Matrix3d rz =
            Eigen::AngleAxisd(angles.z, Eigen::Vector3d::UnitZ()).toRotationMatrix().transpose();
        // For row vectors the leftmost factor acts first, so the order is x, then y, then z. Signs
        // are left open since both q and -q describe this product.
        ExpectSameQuaternion(q, Eigen::Quaterniond(rx * ry * rz), 1e-5);
    }
    QUAT3D fromEuler, fromY;
    EulerToQuaternion(fromEuler, VECTOR3D{0.0f, 0.8f, 0.0f});
    MATRIX3D y;
    MatrixRotationY(y, -0.8f);
    MatrixToQuaternion(y, fromY);
    // A single y angle of 0.8 must match the y rotation by -0.8, which isolates the negated sign
    // from the order of the factors.
    EXPECT_NEAR(fromEuler.y, fromY.y, 1e-6);
    EXPECT_NEAR(fromEuler.w, fromY.w, 1e-6);
}

// Column-form matrix of affine parts: t, f R(q) R(u) diag(k) R(u)^T.
Eigen::Matrix4d Compose(const AFFINEPARTS& p) {
    // R(q) is the rotation, R(u) turns to the axes along which the matrix stretches by k, and f
    // carries a mirror. Tests multiply these back together to check a decomposition as a whole.
    Eigen::Matrix3d r = RotationOf(p.q[0], p.q[1], p.q[2], p.q[3]);
    Eigen::Matrix3d u = RotationOf(p.u[0], p.u[1], p.u[2], p.u[3]);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() =
        p.f * r * u * Eigen::Vector3d(p.k[0], p.k[1], p.k[2]).asDiagonal() * u.transpose();
    // The translation goes into the last column because these matrices act on column vectors,
    // unlike the framework's own row form.
    m.block<3, 1>(0, 3) = Eigen::Vector3d(p.t[0], p.t[1], p.t[2]);
    return m;
}

TEST(FrameworkMatrix, PolarDecompositionAgreesWithEigensSVD) {
    RandomValues random;
    for (int n = 0; n < 60; ++n) {
        Eigen::Matrix4d a = Eigen::Matrix4d::Identity();
        // Fills three rows and four columns, so the translation is random too and the last row
        // stays (0, 0, 0, 1).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                a(i, j) = random.Uniform(-2.0, 2.0);
        AFFINEPARTS parts;
        DecomposeAffine(FromEigen(a), parts);

        Eigen::JacobiSVD<Eigen::Matrix3d> svd(a.topLeftCorner<3, 3>(),
                                              Eigen::ComputeFullU | Eigen::ComputeFullV);
        // If A = U D V^T, then A = (U V^T)(V D V^T). The first factor is the orthogonal part and
        // the second the symmetric stretch, which gives a polar form independent of the routine.
        Eigen::Matrix3d q = svd.matrixU() * svd.matrixV().transpose();
        double det = a.topLeftCorner<3, 3>().determinant();
        // A quaternion cannot hold a reflection, so the sign of the determinant goes into f. The
        // product f R(q) is what has to equal the orthogonal factor.
        EXPECT_EQ(parts.f, det < 0 ? -1.0 : 1.0);
        ExpectNear(parts.f * RotationOf(parts.q[0], parts.q[1], parts.q[2], parts.q[3]), q, 1e-5);

        // The stretch factors are the eigenvalues of S, the singular values of the matrix.
        Eigen::Vector3d k(parts.k[0], parts.k[1], parts.k[2]), sigma = svd.singularValues();
        // Both lists are sorted because the decomposition may report its factors in another order
        // than Eigen, which sorts singular values from large to small.
        std::sort(k.data(), k.data() + 3);
        std::sort(sigma.data(), sigma.data() + 3);
        ExpectNear(k, sigma, 1e-5);
        ExpectNear(Compose(parts), a, 1e-5);

        AFFINEPARTS inverse;
        InvertAffineParts(parts, inverse);
        // Looser than the checks above, since inverting divides by the stretch factors and small
        // ones enlarge the rounding.
        ExpectNear(Compose(inverse), a.inverse(), 1e-4);
    }
}

TEST(FrameworkMatrix, PolarDecompositionOfDeficientAndNonFiniteMatrices) {
    // Rank 2 and rank 1: Q stays orthogonal and Q S gives the matrix back.
    Eigen::Matrix4d rank2 = Eigen::Matrix4d::Identity();
    rank2.topLeftCorner<3, 3>() << 1, 2, 0, 0, 1, 3, 1, 3, 3;
    // The third row is the sum of the first two, (1, 3, 3), so the determinant is 0 while two rows
    // stay independent.
    rank2.row(2).head<3>() = rank2.row(0).head<3>() + rank2.row(1).head<3>();
    Eigen::Matrix4d rank1 = Eigen::Matrix4d::Identity();
    rank1.topLeftCorner<3, 3>() << 1, 2, 3, 2, 4, 6, -1, -2, -3;
    for (const Eigen::Matrix4d& a : {rank2, rank1}) {
        AFFINEPARTS parts;
        DecomposeAffine(FromEigen(a), parts);
        // For a singular matrix the orthogonal factor is not unique, so it is not compared with
        // Eigen's; the checks are orthogonality and the recomposed matrix.
        Eigen::Matrix3d q = parts.f * RotationOf(parts.q[0], parts.q[1], parts.q[2], parts.q[3]);
        ExpectNear(q * q.transpose(), Eigen::Matrix3d::Identity(), 1e-9);
        ExpectNear(Compose(parts), a, 1e-6);
    }
    // A non-finite matrix ends the iteration instead of running for ever.
    MATRIX3D bad;
    bad.m[0][0] = std::nan("");
    bad.m[1][2] = INFINITY;
    AFFINEPARTS parts;
    // No output is checked for this input. The test passes when the call returns at all.
    DecomposeAffine(bad, parts);
    SUCCEED();
}

TEST(FrameworkMatrix, DecomposeMatrixRecomposesTheMatrix) {
    RandomValues random;
    for (int n = 0; n < 40; ++n) {
        MATRIX3D m = random.Affine();
        // Negating one row changes the sign of the determinant, so a matrix that was mirrored
        // becomes unmirrored and the other way round.
        if (n % 2) // half of them mirrored
            for (int j = 0; j < 3; ++j)
                m.m[1][j] = -m.m[1][j];
        VECTOR3D t, angles, scale, shear;
        float perspective[4];
        ASSERT_EQ(DecomposeMatrix(m, &t, &angles, &scale, &shear, perspective), 1);
        MATRIX3D rotation;
        MatrixRotateXYZ(rotation, angles);
        Eigen::Matrix3d shearMatrix;
        // The upper part is scale * shear * rotation. Row 1 of the matrix is therefore scale.y *
        // (shear.x * R0 + R1), and row 2 is scale.z * (shear.y * R0 + shear.z * R1 + R2), with R0
        // to R2 the rotation's rows.
        shearMatrix << 1, 0, 0, shear.x, 1, 0, shear.y, shear.z, 1;
        Eigen::Matrix3d upper = Eigen::Vector3d(scale.x, scale.y, scale.z).asDiagonal() * shearMatrix *
                                ToEigen(rotation).topLeftCorner<3, 3>();
        ExpectNear(upper, ToEigen(m).topLeftCorner<3, 3>(), 1e-4);
        EXPECT_FLOAT_EQ(t.x, float(m.m[3][0]));
        EXPECT_FLOAT_EQ(t.z, float(m.m[3][2]));
        EXPECT_EQ(perspective[0], 0.0f);
    }
    // A mirror reports negative scales; a singular matrix answers 0; outputs may be null.
    MATRIX3D mirror;
    MatrixScale(mirror, VECTOR3D{-1.0f, 2.0f, 3.0f});
    VECTOR3D scale;
    ASSERT_EQ(DecomposeMatrix(mirror, nullptr, nullptr, &scale, nullptr, nullptr), 1);
    EXPECT_FLOAT_EQ(scale.x, -1.0f);
    // The determinant is -6, so all three scales change sign, not just the mirrored one. The
    // rotation makes up for it: diag(-1, 2, 3) = diag(-1, -2, -3) * diag(1, -1, -1), a half turn
    // about x.
    EXPECT_FLOAT_EQ(scale.y, -2.0f);
    EXPECT_FLOAT_EQ(scale.z, -3.0f);
    MATRIX3D flat;
    // The y scale of 0 makes the matrix singular. With all outputs null, the return value is the
    // only answer.
    MatrixScale(flat, VECTOR3D{1.0f, 0.0f, 1.0f});
    EXPECT_EQ(DecomposeMatrix(flat, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(FrameworkMatrix, LookAtTakesTheDirectionToZAndUpIntoY) {
    RandomValues random;
    // Stays at its default, zero. The checks read target and up as directions from the eye, which
    // holds only while the eye is at the origin.
    VECTOR3D origin;
    for (int n = 0; n < 40; ++n) {
        VECTOR3D target = random.Vector(10.0), up = random.Vector(10.0);
        MATRIX3D m;
        LookAtRotation(origin, target, up, m);
        Eigen::Matrix3d r = ToEigen(m).topLeftCorner<3, 3>();
        ExpectNear(r * r.transpose(), Eigen::Matrix3d::Identity(), 1e-9);
        Eigen::RowVector3d d = Eigen::RowVector3d(target.x, target.y, target.z).normalized() * r;
        ExpectNear(d, Eigen::RowVector3d(0, 0, 1), 1e-6);
        // The up point usually is not at right angles to the view, so its z part is left free.
        // Only x must vanish and y be positive.
        Eigen::RowVector3d u = Eigen::RowVector3d(up.x, up.y, up.z) * r;
        EXPECT_NEAR(u[0], 0.0, 1e-4);
        EXPECT_GT(u[1], 0.0);
    }
    // Target at the eye: along -z; an up point at the eye adds no roll.
    MATRIX3D m;
    LookAtRotation(origin, origin, origin, m);
    // Looking along -z must still end at +z: (0, 0, -1) times this matrix is (0, 0, 1), a half
    // turn about y.
    Eigen::Matrix4d expected = Eigen::Vector4d(-1, 1, -1, 1).asDiagonal();
    ExpectNear(ToEigen(m), expected, 1e-12);
}

TEST(FrameworkMatrix, MatrixFromDirectionGivesOrthonormalRowsAlongEveryAxis) {
    const VECTOR3D directions[] = {
        {0.3f, -0.4f, 2.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -3.0f}};
    for (const VECTOR3D& direction : directions) {
        for (float roll : {0.0f, 0.7f}) {
            MATRIX3D m;
            MatrixFromDirection(m, direction, roll);
            Eigen::Matrix3d r = ToEigen(m).topLeftCorner<3, 3>();
            ExpectNear(r * r.transpose(), Eigen::Matrix3d::Identity(), 1e-6);
            Eigen::RowVector3d d = Eigen::RowVector3d(direction.x, direction.y, direction.z).normalized();
            // The third row is the direction itself, so this matrix takes z to the direction.
            // LookAtRotation does the reverse and takes the direction to z.
            ExpectNear(r.row(2), d, 1e-6);
            // x and y go onto the rolled first two rows.
            MATRIX3D unrolled;
            MatrixFromDirection(unrolled, direction, 0.0f);
            Eigen::Matrix3d base = ToEigen(unrolled).topLeftCorner<3, 3>();
            Eigen::Matrix3d z =
                Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitZ()).toRotationMatrix().transpose();
            // The roll stands on the left and so acts first, on x and y, before the base matrix
            // turns them. With a roll of 0 the two sides are the same matrix.
            ExpectNear(r, z * base, 1e-6);
        }
    }
}

TEST(FrameworkMatrix, TexturePointsUseTheCrossTermAndWrapByWholeNumbers) {
    // u = a x + b y + c, v = f x + d y + e
    const float map[6] = {2.0f, 0.0f, 0.5f, 3.0f, 0.25f, 0.0f};
    const VECTOR3D points[] = {{1.0f, 1.0f, 9.0f}, {2.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const int32_t indices[] = {2, 0, 1};
    VECTOR2D out[3];
    // Results follow the order of the indices: with 2, 0, 1, out[0] belongs to points[2], which is
    // the origin and shows the bare offsets 0.5 and 0.25. The z of 9 in the first point has no
    // effect.
    MapTexturePoints(map, points, indices, 3, out, 0);
    EXPECT_FLOAT_EQ(out[0].u, 0.5f);
    EXPECT_FLOAT_EQ(out[0].v, 0.25f);
    EXPECT_FLOAT_EQ(out[1].u, 2.5f);
    EXPECT_FLOAT_EQ(out[1].v, 3.25f); // no x term from the third value
    EXPECT_FLOAT_EQ(out[2].v, -2.75f);

    // Smallest u 2.3 and smallest v -0.5: 2 comes off every u and -1 off every v.
    const float shift[6] = {1.0f, 0.0f, 2.3f, 1.0f, -0.5f, 0.0f};
    const VECTOR3D corners[] = {{0.0f, 0.0f, 0.0f}, {1.5f, 0.25f, 0.0f}};
    const int32_t both[] = {0, 1};
    // The last argument of 1 turns the wrapping on. One whole number is taken off for all points
    // together, so their spacing stays as it was and the second u may end above 1: 3.8 - 2 = 1.8.
    MapTexturePoints(shift, corners, both, 2, out, 1);
    EXPECT_NEAR(out[0].u, 0.3f, 1e-6);
    EXPECT_NEAR(out[0].v, 0.5f, 1e-6);
    EXPECT_NEAR(out[1].u, 1.8f, 1e-6);
    EXPECT_NEAR(out[1].v, 0.75f, 1e-6);
    // Already inside [0, 1): nothing moves.
    const float inside[6] = {0.1f, 0.0f, 0.2f, 0.1f, 0.3f, 0.0f};
    MapTexturePoints(inside, corners, both, 2, out, 1);
    // 0.1 * 1.5 + 0.2 = 0.35. The smallest u is 0.2 and the smallest v 0.3, so both shifts are 0.
    EXPECT_FLOAT_EQ(out[1].u, 0.35f);
}

TEST(FrameworkMatrix, NodeTransformRecomputesItsInverseOnlyWhenStale) {
    TRANSFORM3D t;
    // A new transform is marked stale although its matrix is the identity; the first GetInverse
    // does the computing.
    EXPECT_EQ(t.inverseStale, 1);
    EXPECT_TRUE(MatrixIsIdentity(t.matrix, 0.0));
    t.SetTranslation(VECTOR3D{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(t.GetInverse().m[3][1], -2.0);
    // GetInverse clears the mark. The steps below read the inverse between changes, so that each
    // setter is seen to set the mark again by itself.
    EXPECT_EQ(t.inverseStale, 0);
    t.PostMultiplyScale(VECTOR3D{2.0f, 2.0f, 2.0f});
    EXPECT_EQ(t.inverseStale, 1);
    EXPECT_EQ(t.GetInverse().m[0][0], 0.5);
    t.AddTranslation(VECTOR3D{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(t.inverseStale, 1);
    MATRIX3D r;
    MatrixRotationX(r, 0.5f);
    t.PostMultiply(r);
    MATRIX3D product;
    // Checks the inverse of a matrix built up from translation, scale and rotation together, where
    // an inverse kept from an earlier step would not give the identity.
    MatrixMultiply(t.matrix, t.GetInverse(), product);
    EXPECT_TRUE(MatrixIsIdentity(product, 1e-12));
    // Sixteen values row by row, with the translation (5, 6, 7) in the last row, hence the -7 in
    // the inverse.
    const double values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    t.SetMatrix(values);
    EXPECT_EQ(t.inverseStale, 1);
    EXPECT_EQ(t.GetInverse().m[3][2], -7.0);
    MATRIX3D normalised;
    // The first row (3, 0, 0) becomes (1, 0, 0). The second row is all zeros and has to stay so,
    // since it has no length to divide by.
    normalised.m[0][0] = 3.0;
    normalised.m[1][1] = 0.0;
    OrthonormalizeMatrix(normalised);
    EXPECT_EQ(normalised.m[0][0], 1.0);
    EXPECT_EQ(normalised.m[1][1], 0.0);
}

} // namespace
