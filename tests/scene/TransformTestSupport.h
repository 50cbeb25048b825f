/*
 * Gives the transform tests reference values in plain double arithmetic, so that a mistake in the
 * library's own matrices cannot cancel itself out. Elementary matrices are multiplied into an
 * expected result, the library's matrix is brought into the same form by FromCMatrix, and Near
 * compares the two element by element. As points are row vectors, the left factor of a product
 * acts first. The fixture and AddKey prepare animated transforms on the other side of that
 * comparison, with key times counted in frames.
 */
#pragma once
// Helpers of the transform tests: a 4x4 matrix algebra of their own (row vectors, translation in the
// fourth row) to build expected matrices independently of CMatrix and CQuaternion, and key builders.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CVectorKeyFrame.h"
#include "SceneTestSupport.h"

namespace transformtest {

// Undo stacks installed, times in frames.
class TransformTestBase : public scenetest::UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
};

// Records the change codes a transform sends.
class CodeRecorder : public KTChangeListener {
public:
    void OnChange(KTChangeObject*, int code, void*) override { codes.push_back(code); }
    std::vector<int> codes;
};

constexpr double kPi = 3.14159265358979323846;

using M4 = std::array<std::array<double, 4>, 4>;

inline M4 Identity() {
    M4 m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    return m;
}

// The sum runs into r, which therefore has to start at zero. Translate(1, 0, 0) * Scale(2, 2, 2)
// takes the origin to (2, 0, 0), while the reverse order takes it to (1, 0, 0).
inline M4 operator*(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline M4 Translate(double x, double y, double z) {
    M4 m = Identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

inline M4 Scale(double x, double y, double z) {
    M4 m = Identity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// x' = x + a*y + b*z, y' = y + c*z.
inline M4 Shear(double a, double b, double c) {
    M4 m = Identity();
    m[1][0] = a;
    m[2][0] = b;
    m[2][1] = c;
    return m;
}

// Counter-clockwise turn seen from the axis tip, for row vectors (Rodrigues, transposed).
inline M4 Rotate(double degrees, double ax, double ay, double az) {
    // The axis may have any length except zero, which would fill the matrix with NaN.
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    const double n[3] = {ax / len, ay / len, az / len};
    const double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    const double cross[3][3] = {{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}};
    M4 m = Identity();
    // Writing to m[j][i] instead of m[i][j] is the transposition for row vectors. With 90 degrees
    // about z, m[0][1] becomes 1, so the x axis turns into y.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[j][i] = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * n[i] * n[j];
    return m;
}

// Rows side, up, -forward for an eye looking at a target with the given up direction.
inline M4 Aim(const CVector& eye, const CVector& target, const CVector& up) {
    auto norm = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    auto cross = [](const double a[3], const double b[3], double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    double f[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    norm(f);
    const double u[3] = {up.x, up.y, up.z};
    double side[3], trueUp[3];
    // An up direction parallel to the view gives a zero side vector, and norm then divides by
    // zero. For an eye at (0, 0, 10), the origin as target and up +y, f is (0, 0, -1), side (1, 0,
    // 0) and trueUp (0, 1, 0), which is the identity. The translation row stays zero, so the eye's
    // place is not part of the result.
    cross(f, u, side);
    norm(side);
    cross(side, f, trueUp);
    norm(trueUp);
    M4 m = Identity();
    for (int i = 0; i < 3; ++i) {
        m[0][i] = side[i];
        m[1][i] = trueUp[i];
        m[2][i] = -f[i];
    }
    return m;
}

inline M4 FromCMatrix(const CMatrix& c) {
    M4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = c.m[i][j];
    return m;
}

inline ::testing::AssertionResult Near(const M4& actual, const M4& expected, double tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(actual[i][j] - expected[i][j]) <= tolerance))
                return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is "
                                                     << actual[i][j] << ", expected " << expected[i][j];
    return ::testing::AssertionSuccess();
}

// The matrix times its inverse is the identity.
inline ::testing::AssertionResult InverseHolds(const CMatrix& m, const CMatrix& inverse) {
    return Near(FromCMatrix(m) * FromCMatrix(inverse), Identity(), 1e-9);
}

inline void ExpectNear(const CVector& a, const CVector& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Components are compared as they stand, so a quaternion and its negative count as different
// although they turn alike.
inline void ExpectNear(const CQuaternion& a, const CQuaternion& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.S, b.S, tolerance);
    ExpectNear(a.V, b.V, tolerance);
}

inline CQuaternion Turn(double degrees, double ax, double ay, double az) {
    return CQuaternion(degrees * kPi / 180.0, CVector(ax, ay, az));
}

// Key is named by the caller and Value deduced, so a plain CVector or CQuaternion can be passed
// for the key class. Equal start and end make a key of one moment, a later end one that holds its
// value. The times are set before InsertSorted so that the key has its place in time when it
// enters the list.
template <class Key, class Value>
Key* AddKey(CKeyFrameList& list, double start, double end, const Value& value) {
    auto* key = new Key(value);
    key->SetStartAndEnd(start, end);
    key->EnableUndo();
    list.InsertSorted(key);
    return key;
}

} // namespace transformtest
