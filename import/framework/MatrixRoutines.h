#pragma once
// The framework's matrix, rotation, decomposition and planar texture-mapping routines. Matrices are
// row-vector form (p' = p x M); quaternions are x, y, z, w; angles in radians.

#include "import/framework/e3_types.h"

#include <cstdint>

void MatrixIdentity(MATRIX3D& m);
// out := a x b; out may be a or b.
void MatrixMultiply(const MATRIX3D& a, const MATRIX3D& b, MATRIX3D& out);
void MatrixPostMultiply(MATRIX3D& m, const MATRIX3D& b);
void TransformPoints(const MATRIX3D& m, const VECTOR3D* in, VECTOR3D* out, int32_t count);
void TransformVectors(const MATRIX3D& m, const VECTOR3D* in, VECTOR3D* out, int32_t count);
void MatrixSetTranslation(MATRIX3D& m, const VECTOR3D& v);
void MatrixTranslate(MATRIX3D& m, const VECTOR3D& v);
// m := m x diag(v.x, v.y, v.z, 1)
void MatrixScale(MATRIX3D& m, const VECTOR3D& v);
void MatrixRotationX(MATRIX3D& m, float angle);
void MatrixRotationY(MATRIX3D& m, float angle);
void MatrixRotationZ(MATRIX3D& m, float angle);
// m := m x X(angles.x) x Y(angles.y) x Z(angles.z)
void MatrixRotateXYZ(MATRIX3D& m, const VECTOR3D& angles);
// Affine inverse; a singular upper 3 x 3 gives the identity. out may be m.
void InvertAffine(const MATRIX3D& m, MATRIX3D& out);
int MatrixIsIdentity(const MATRIX3D& m, double tolerance);
int MatrixEquals(const MATRIX3D& a, const MATRIX3D& b, double tolerance);
// Each of the three axis rows scaled to unit length (zero rows stay).
void OrthonormalizeMatrix(MATRIX3D& m);

// Rotation about an axis through a point, which stays fixed; a zero axis counts as +z.
void AxisRotationMatrix(const AXISROTATION3D& rotation, MATRIX3D& out);
void AxisRotationMatrix(AXISROTATIONMATRIX3D& record);
// out[i] := in[i] x the record's matrix, with translation.
void RotatePoints(const AXISROTATIONMATRIX3D& record, const VECTOR3D* in, VECTOR3D* out, int32_t count);
// Maps target - eye onto +z and the up point into +y (no translation).
void LookAtRotation(const VECTOR3D& eye, const VECTOR3D& target, const VECTOR3D& up, MATRIX3D& out);
// Rows: normalised(h x d), normalised(d x that), d, rolled about z; h is +z, or +y for d along z.
void MatrixFromDirection(MATRIX3D& m, const VECTOR3D& direction, float roll);

void MatrixFromQuaternion(MATRIX3D& m, const QUAT3D& q);
void MatrixToQuaternion(const MATRIX3D& m, QUAT3D& q);
void QuaternionMultiply(QUAT3D& out, const QUAT3D& a, const QUAT3D& b);
void QuaternionNormalize(QUAT3D& q);
// Conjugate over the squared norm; unchanged when the norm is not above 0.
void QuaternionInvert(QUAT3D& q);
void QuaternionSlerp(QUAT3D& out, const QUAT3D& a, const QUAT3D& b, float t, int32_t spins);
void QuaternionToAxisAngle(AXISANGLE3D& out, const QUAT3D& q);
void AxisAngleToQuaternion(QUAT3D& out, const AXISANGLE3D& axisAngle);
// The Y angle enters negated.
void EulerToQuaternion(QUAT3D& out, const VECTOR3D& angles);
void EulerToAxisAngle(AXISANGLE3D& out, const VECTOR3D& angles);
void MatrixToAxisAngle(AXISANGLE3D& out, const MATRIX3D& m);

// Translation, rotation angles (m's rotation is X x Y x Z of them), scale, shear (XY, XZ, YZ) and
// perspective (4 values); any output may be null. Answers 0 for a singular matrix.
int DecomposeMatrix(const MATRIX3D& m, VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale,
                    VECTOR3D* shear, float* perspective);
// Polar decomposition of a matrix in column-vector form (translation in the fourth column).
void DecomposeAffine(const MATRIX3D& columnForm, AFFINEPARTS& parts);
void InvertAffineParts(const AFFINEPARTS& parts, AFFINEPARTS& inverse);
void AffinePartsToFloat(const AFFINEPARTS& parts, AFFINEPARTSF& out);
void AffinePartsFromFloat(const AFFINEPARTSF& parts, AFFINEPARTS& out);

// Planar texture mapping with the six values a..f of a map: u = a x + b y + c, v = f x + d y + e.
// With wrap bit 0 the outputs are shifted by whole numbers towards [0, 1).
void MapTexturePoints(const float map[6], const VECTOR3D* points, const int32_t* indices, int32_t count,
                      VECTOR2D* out, int32_t wrap);

// The transform of every scene node: the matrix and its inverse, recomputed on demand.
struct TRANSFORM3D {
    MATRIX3D matrix;
    MATRIX3D inverseMatrix;
    int32_t inverseStale = 1;

    void SetMatrix(const double values[16]);
    void SetTranslation(const VECTOR3D& v);
    void AddTranslation(const VECTOR3D& v);
    void PostMultiply(const MATRIX3D& b);
    void PostMultiplyScale(const VECTOR3D& v);
    const MATRIX3D& GetInverse();
};
