#pragma once
// CMatrix: the 4x4 transformation matrix in the row-vector convention. A point is a row vector
// multiplied on the left (p' = p * M), the translation sits in the fourth row and A x B applies A
// first. The memory order of the 16 elements (m11, m12, ..., m44) is the order OpenGL expects.
// SetOrtho, SetFrustum and SetFrustumInverse fill the matrix in OpenGL's column-vector form.

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

class CQuaternion;
class KTArchive;
class KTProjectedVertex;

class CMatrix : public KTObject {
    KT_DECLARE_SERIAL(CMatrix)

    // m[row][column], zero-based: m[0][0] is m11, m[3][0] is m41.
    double m[4][4];

    CMatrix() { SetIdentity(); }
    CMatrix(const CMatrix&) = default;
    CMatrix& operator=(const CMatrix&) = default;
    explicit CMatrix(const CQuaternion& q);

    const double* Data() const { return &m[0][0]; }
    double* Data() { return &m[0][0]; }

    void SetIdentity();
    void SetZero();
    // Copies 16 doubles in memory order.
    void SetFromArray(const double* values);
    bool IsZero() const;
    // Every element within 0.001 of the other's / some element further off.
    bool IsEqual(const CMatrix& other) const;
    bool IsNotEqual(const CMatrix& other) const { return !IsEqual(other); }
    double Trace() const { return m[0][0] + m[1][1] + m[2][2] + m[3][3]; }
    double Determinant() const;
    bool IsDeterminantOne() const;
    // Inverts in place; FALSE and unchanged when the determinant is exactly 0.
    bool Invert();
    void Transpose();
    // result = this x other (result may be this or other).
    void Multiply(const CMatrix& other, CMatrix& result) const;
    CMatrix& operator*=(const CMatrix& other);
    CMatrix operator*(const CMatrix& other) const;
    // Four lines "(%.3f, %.3f, %.3f, %.3f)\n", rows 1 to 4.
    KTString Format() const;

    // Builders: each starts from the identity.
    void SetTranslation(const CVector& t);
    void SetInverseTranslation(const CVector& t);
    // A component that is exactly 0 becomes 0.00001.
    void SetScale(const CVector& s);
    void SetScale(double sx, double sy, double sz) { SetScale(CVector(sx, sy, sz)); }
    // Reciprocals; a zero component gives 1 / 0.00001.
    void SetInverseScale(const CVector& s);
    // m21 = a, m31 = b, m32 = c: x' = x + a*y + b*z, y' = y + c*z.
    void SetShear(double a, double b, double c);
    void SetNegatedShear(double a, double b, double c) { SetShear(-a, -b, -c); }
    void SetShearXByY(double a);
    void SetShearYByX(double a);
    // Rotation by degrees about the axis, counter-clockwise seen from its tip; normalises the axis in place.
    void SetRotation(CVector& axis, double degrees);
    void SetRotation(const CVector& axis, double degrees) {
        CVector a = axis;
        SetRotation(a, degrees);
    }
    void SetRotationTransposed(CVector& axis, double degrees);
    void SetRotationTransposed(const CVector& axis, double degrees) {
        CVector a = axis;
        SetRotationTransposed(a, degrees);
    }
    void SetRotation(const CQuaternion& q);
    void SetRotationTransposed(const CQuaternion& q);
    // Rotation about z, then y, then x (fixed axes), angles in degrees.
    void SetEulerRotation(double xDeg, double yDeg, double zDeg);
    void SetEulerRotationInverse(double xDeg, double yDeg, double zDeg);
    // Rows side, true up, -forward; FALSE when the final up vector is zero.
    bool SetLookAt(const CVector& eye, const CVector& target, const CVector& up);
    bool SetLookAtTransposed(const CVector& eye, const CVector& target, const CVector& up);
    void SetOrtho(double l, double r, double b, double t, double n, double f);
    void SetFrustum(double l, double r, double b, double t, double n, double f);
    void SetFrustumInverse(double l, double r, double b, double t, double n, double f);
    // Projection onto the plane n.p + d = 0 along the direction L.
    void SetParallelShadow(const CVector& n, double d, const CVector& L);

    // Points (with translation).
    CVector TransformPoint(const CVector& p) const;
    void TransformPoint(const CVector& in, CVector& out) const { out = TransformPoint(in); }
    void TransformPoints(CVector* points, int count) const;
    void TransformPointsTo(const CVector* source, CVector* dest, int count) const;
    // In place: x', y', z' divided by w.
    void TransformPointProjective(CVector& p) const;
    // Source before destination: x', y', z' multiplied by 1 / w.
    void TransformPointProjective(const CVector& source, CVector& dest) const;
    // Vectors (upper 3 x 3) and their transposed form.
    CVector TransformVector(const CVector& v) const;
    void TransformVector(const CVector& in, CVector& out) const { out = TransformVector(in); }
    void TransformVectors(CVector* vectors, int count) const;
    void TransformVectorsTo(const CVector* source, CVector* dest, int count) const;
    CVector TransformVectorTransposed(const CVector& v) const;
    void TransformVectorTransposed(const CVector& in, CVector& out) const {
        out = TransformVectorTransposed(in);
    }
    void TransformVectorsTransposed(CVector* vectors, int count) const;
    void TransformVectorsTransposedTo(const CVector* source, CVector* dest, int count) const;

    // Single-precision forms: computed in double, stored as float.
    CSVector TransformSPoint(const CSVector& p) const;
    void TransformSPoint(const CSVector& in, CSVector& out) const { out = TransformSPoint(in); }
    void TransformSPoints(CSVector* points, int count) const;
    void TransformSPointsTo(const CSVector* source, CSVector* dest, int count) const;
    // w and each numerator are rounded to float before the division.
    CSVector TransformSPointProjective(const CSVector& p) const;
    void TransformSPointProjective(const CSVector& in, CSVector& out) const {
        out = TransformSPointProjective(in);
    }
    CSVector TransformSVector(const CSVector& v) const;
    void TransformSVector(const CSVector& in, CSVector& out) const { out = TransformSVector(in); }
    void TransformSVectors(CSVector* vectors, int count) const;
    void TransformSVectorsTo(const CSVector* source, CSVector* dest, int count) const;
    CSVector TransformSVectorTransposed(const CSVector& v) const;
    void TransformSVectorTransposed(const CSVector& in, CSVector& out) const {
        out = TransformSVectorTransposed(in);
    }
    void TransformSVectorsTransposed(CSVector* vectors, int count) const;
    void TransformSVectorsTransposedTo(const CSVector* source, CSVector* dest, int count) const;
    // 16-byte records: the three floats after the first 32-bit word, transformed as points in place.
    void TransformSPointsStrided(void* records, int count) const;
    // The same records into a separate array.
    void TransformSPointsFromRecords(const void* records, CSVector* dest, int count) const;

    // Clip space: x, y, z, w without division, and the outcode in clipFlags.
    void TransformClipPoint(const CVector& p, KTProjectedVertex& out) const;
    // In place: each record's x, y, z become x, y, z, w with its outcode.
    void TransformClipPoints(KTProjectedVertex* records, int count) const;
    // The outcode of a clip-space point.
    static unsigned ClipOutcode(double x, double y, double z, double w);

    // this = Scale(scale) x Shear(shear) x Rotation(rotation) x Translation(translation).
    // FALSE for a singular matrix; the outputs are then not written.
    bool Decompose(CQuaternion& rotation, CVector& translation, CVector& scale, CVector& shear) const;
    // Axis and angle (radians) of a rotation matrix given in column-vector form.
    bool GetAxisAngle(CVector& axis, double& angle) const;
    // Mirrored: the product of the scales is negative; scaled: a scale off 1 or a shear off 0 by
    // more than 0.00001. A singular matrix reports neither.
    void GetScaleFlags(bool& mirrored, bool& scaled) const;

    // Record: version 1, then the 16 doubles in memory order (little-endian).
    void Serialize(KTArchive& ar) override;
};
