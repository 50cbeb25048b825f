/*
 * Builds, combines, inverts, applies and takes apart 4x4 double matrices held in one array of rows
 * and columns. The builders first reset all 16 elements, so earlier contents never leak through;
 * to combine transforms, build separate matrices and multiply them. The array, strided,
 * single-precision and clip-space forms all go through the same scalar point and vector routines,
 * so a change there reaches them all. Decomposition peels scale and shear off the rows, then hands
 * the transposed remainder to the axis and angle extraction, which expects column-vector form.
 * Only the reader of a stored record can refuse its input by raising an archive exception.
 */
#include "foundation/CMatrix.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/KTProjectedVertex.h"
#include "foundation/CQuaternion.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(CMatrix, KTObject, KT_VERSIONABLE_SCHEMA | 1)

namespace {
// Written as a float literal and widened, so the limit is the float nearest to 0.001, not the
// double.
constexpr double kEqualTolerance = double(0.001f);
constexpr double kSmallScale = double(0.00001f);
constexpr double kDegToRad = 0.017453292519943295;

// Determinant of the 3x3 matrix whose rows are (a, b, c), (d, e, f) and (g, h, i).
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
} // namespace

CMatrix::CMatrix(const CQuaternion& q) {
    SetRotation(q);
}

void CMatrix::SetIdentity() {
    SetZero();
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0;
}

void CMatrix::SetZero() {
    for (auto& row : m)
        for (double& e : row)
            e = 0.0;
}

// The source must hold 16 doubles, row after row, so a translation is read from indices 12 to 14.
void CMatrix::SetFromArray(const double* values) {
    std::memcpy(m, values, sizeof m);
}

// An exact test without tolerance: negative zero counts as zero, while a NaN element makes the
// matrix non-zero.
bool CMatrix::IsZero() const {
    for (const auto& row : m)
        for (double e : row)
            if (e != 0.0)
                return false;
    return true;
}

bool CMatrix::IsEqual(const CMatrix& o) const {
    // The comparison is negated so that a NaN difference fails it; a matrix holding NaN is
    // therefore not even equal to itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(m[r][c] - o.m[r][c]) <= kEqualTolerance))
                return false;
    return true;
}

double CMatrix::Determinant() const {
    const auto& a = m;
    // Expansion along the first row.
    return a[0][0] * Det3(a[1][1], a[1][2], a[1][3], a[2][1], a[2][2], a[2][3], a[3][1], a[3][2], a[3][3]) -
           a[0][1] * Det3(a[1][0], a[1][2], a[1][3], a[2][0], a[2][2], a[2][3], a[3][0], a[3][2], a[3][3]) +
           a[0][2] * Det3(a[1][0], a[1][1], a[1][3], a[2][0], a[2][1], a[2][3], a[3][0], a[3][1], a[3][3]) -
           a[0][3] * Det3(a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2], a[3][0], a[3][1], a[3][2]);
}

// Tests volume and orientation only: a pure shear passes, and a mirror, with determinant -1, does
// not.
bool CMatrix::IsDeterminantOne() const {
    return std::fabs(1.0 - Determinant()) < 1e-10;
}

bool CMatrix::Invert() {
    const double det = Determinant();
    // Only an exact zero is refused. A nearly singular matrix goes on and yields very large
    // elements.
    if (det == 0.0)
        return false;
    const auto& a = m;
    // The inverse is the adjugate divided by the determinant. s0 to s5 are the 2x2 minors of the
    // upper two rows and c0 to c5 those of the lower two; sharing them saves computing sixteen
    // separate 3x3 determinants.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // a refers to m itself, so the cofactors are gathered here; writing them straight into m would
    // spoil elements that later cofactors still read.
    double b[4][4];
    b[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    b[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    b[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    b[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    b[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    b[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    b[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    b[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    b[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    b[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    b[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    b[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    b[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    b[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    b[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    b[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = b[r][c] / det;
    return true;
}

void CMatrix::Transpose() {
    // Starts right of the diagonal so that each pair is swapped once; a full loop would swap
    // everything back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const double t = m[r][c];
            m[r][c] = m[c][r];
            m[c][r] = t;
        }
}

void CMatrix::Multiply(const CMatrix& o, CMatrix& result) const {
    // The product is completed in a local array because result may be this or o. operator*=
    // depends on that.
    double p[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c] + m[r][3] * o.m[3][c];
    std::memcpy(result.m, p, sizeof p);
}

// Appends o: with row vectors, the transform already held here acts first and o acts on its
// result.
CMatrix& CMatrix::operator*=(const CMatrix& o) {
    Multiply(o, *this);
    return *this;
}

CMatrix CMatrix::operator*(const CMatrix& o) const {
    CMatrix r;
    Multiply(o, r);
    return r;
}

KTString CMatrix::Format() const {
    KTString text, line;
    for (const auto& row : m) {
        line.Format("(%.3f, %.3f, %.3f, %.3f)\n", row[0], row[1], row[2], row[3]);
        text += line;
    }
    return text;
}

// ---------------------------------------------------------------- builders

void CMatrix::SetTranslation(const CVector& t) {
    SetIdentity();
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
}

// Negating the offset is enough: (1, 2, 3) puts (-1, -2, -3) in the fourth row.
void CMatrix::SetInverseTranslation(const CVector& t) {
    SetTranslation(-t);
}

// Replacing zeros keeps the matrix invertible. Scale (2, 0, 1) has determinant 0.00002 instead of
// 0, which Invert and Decompose would refuse.
void CMatrix::SetScale(const CVector& s) {
    SetIdentity();
    m[0][0] = s.x != 0.0 ? s.x : kSmallScale;
    m[1][1] = s.y != 0.0 ? s.y : kSmallScale;
    m[2][2] = s.z != 0.0 ? s.z : kSmallScale;
}

// Uses the same substitute as SetScale, so the two stay inverse to each other even for a zero
// component.
void CMatrix::SetInverseScale(const CVector& s) {
    SetIdentity();
    m[0][0] = 1.0 / (s.x != 0.0 ? s.x : kSmallScale);
    m[1][1] = 1.0 / (s.y != 0.0 ? s.y : kSmallScale);
    m[2][2] = 1.0 / (s.z != 0.0 ? s.z : kSmallScale);
}

// The three values sit where Decompose finds its shear, so its x, y and z can be passed back as a,
// b and c.
void CMatrix::SetShear(double a, double b, double c) {
    SetIdentity();
    m[1][0] = a;
    m[2][0] = b;
    m[2][1] = c;
}

// Gives x' = x + a*y and leaves y and z alone.
void CMatrix::SetShearXByY(double a) {
    SetIdentity();
    m[1][0] = a;
}

// Gives y' = y + a*x, the counterpart above the diagonal.
void CMatrix::SetShearYByX(double a) {
    SetIdentity();
    m[0][1] = a;
}

void CMatrix::SetRotation(CVector& axis, double degrees) {
    SetIdentity();
    // The formulas below hold only for a unit axis, so it is normalised before its components are
    // read.
    axis.Normalize();
    const double x = axis.x, y = axis.y, z = axis.z;
    const double a = degrees * std::numbers::pi / 180.0;
    // For 90 degrees about z, c is 0 and s is 1, so m[0][1] = 1 and m[1][0] = -1, and the point
    // (1, 0, 0) goes to (0, 1, 0).
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    m[0][0] = x * x + (1.0 - x * x) * c;
    m[1][1] = y * y + c * (1.0 - y * y);
    m[2][2] = z * z + c * (1.0 - z * z);
    m[0][1] = t * x * y + z * s;
    m[0][2] = t * x * z - y * s;
    m[1][0] = t * x * y - z * s;
    m[1][2] = t * y * z + x * s;
    m[2][0] = t * x * z + y * s;
    m[2][1] = t * y * z - x * s;
}

// The transpose of a rotation is its inverse, so this turns the other way; it is also the same
// rotation in column-vector form.
void CMatrix::SetRotationTransposed(CVector& axis, double degrees) {
    SetRotation(axis, degrees);
    Transpose();
}

void CMatrix::SetRotation(const CQuaternion& q) {
    SetIdentity();
    const double S = q.S, x = q.V.x, y = q.V.y, z = q.V.z;
    m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    m[0][1] = 2.0 * (x * y + z * S);
    m[0][2] = 2.0 * (x * z - y * S);
    m[1][0] = 2.0 * (x * y - z * S);
    m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    m[1][2] = 2.0 * (y * z + x * S);
    m[2][0] = 2.0 * (x * z + y * S);
    m[2][1] = 2.0 * (y * z - x * S);
    m[2][2] = 1.0 - 2.0 * (x * x + y * y);
}

void CMatrix::SetRotationTransposed(const CQuaternion& q) {
    SetRotation(q);
    Transpose();
}

// The closed form of the product z rotation x y rotation x x rotation, each as SetRotation builds
// it. At y = 90 degrees cy vanishes, and the x and z angles then turn about the same axis, so they
// can't be told apart from the matrix.
void CMatrix::SetEulerRotation(double xDeg, double yDeg, double zDeg) {
    SetIdentity();
    const double ax = xDeg * kDegToRad, ay = yDeg * kDegToRad, az = zDeg * kDegToRad;
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    m[0][0] = cz * cy;
    m[0][1] = cz * sy * sx + sz * cx;
    m[0][2] = sz * sx - cx * cz * sy;
    m[1][0] = -sz * cy;
    m[1][1] = cz * cx - sx * sz * sy;
    m[1][2] = cx * sz * sy + cz * sx;
    m[2][0] = sy;
    m[2][1] = -cy * sx;
    m[2][2] = cy * cx;
}

void CMatrix::SetEulerRotationInverse(double xDeg, double yDeg, double zDeg) {
    SetEulerRotation(xDeg, yDeg, zDeg);
    Transpose();
}

// Sets orientation only: eye and target give the direction, and no translation is stored. As a
// row-vector transform it carries the camera's axes to world directions.
bool CMatrix::SetLookAt(const CVector& eye, const CVector& target, const CVector& up) {
    SetIdentity();
    CVector u = up;
    u.Normalize();
    CVector f = target - eye;
    f.Normalize();
    CVector side;
    // up need not be perpendicular to the view. The side vector comes first, and a true up is then
    // rebuilt from side and forward. Eye (0, 0, 5), target at the origin and up (0, 1, 0) give the
    // identity.
    CVector::CrossProduct(f, u, side);
    side.Normalize();
    CVector trueUp;
    CVector::CrossProduct(side, f, trueUp);
    // The up vector degenerates when up is parallel to the view or eye equals target. The rows are
    // still written then, so the result has to be checked before the matrix is used.
    const bool ok = trueUp.Normalize();
    const CVector rows[3] = {side, trueUp, -f};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = rows[r].x;
        m[r][1] = rows[r].y;
        m[r][2] = rows[r].z;
    }
    return ok;
}

// Carries world directions to camera axes, the opposite of SetLookAt.
bool CMatrix::SetLookAtTransposed(const CVector& eye, const CVector& target, const CVector& up) {
    const bool ok = SetLookAt(eye, target, up);
    Transpose();
    return ok;
}

// Needs r != l, t != b and f != n. With l = 0 and r = 640, m[0][0] is 0.003125 and m[0][3] is -1,
// so x runs from -1 to 1. The offsets sit in the fourth column, while TransformPoint adds the
// fourth row, so transpose before using it there.
void CMatrix::SetOrtho(double l, double r, double b, double t, double n, double f) {
    SetZero();
    m[0][0] = 2.0 / (r - l);
    m[1][1] = 2.0 / (t - b);
    m[2][2] = -2.0 / (f - n);
    m[0][3] = -(r + l) / (r - l);
    m[1][3] = -(t + b) / (t - b);
    m[2][3] = -(f + n) / (f - n);
    m[3][3] = 1.0;
}

// m[3][2] = -1 makes w equal to -z. With n = 1 and f = 3, m[2][2] is -2 and m[2][3] is -3: z = -1
// gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
void CMatrix::SetFrustum(double l, double r, double b, double t, double n, double f) {
    SetZero();
    m[0][0] = 2.0 * n / (r - l);
    m[1][1] = 2.0 * n / (t - b);
    m[0][2] = (r + l) / (r - l);
    m[1][2] = (t + b) / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -2.0 * f * n / (f - n);
    m[3][2] = -1.0;
    m[3][3] = 0.0;
}

// The closed-form inverse of SetFrustum for the same arguments, also in column-vector form; n and
// f must not be 0. A change to one of the two must be matched in the other.
void CMatrix::SetFrustumInverse(double l, double r, double b, double t, double n, double f) {
    SetZero();
    m[0][0] = (r - l) / (2.0 * n);
    m[1][1] = (t - b) / (2.0 * n);
    m[0][3] = (r + l) / (2.0 * n);
    m[1][3] = (t + b) / (2.0 * n);
    m[2][3] = -1.0;
    m[3][2] = -(f - n) / (2.0 * f * n);
    m[3][3] = (f + n) / (2.0 * f * n);
}

// Maps p to (n.L) p - (n.p + d) L with w = n.L, so the result needs the projective transform's
// division. For n = (0, 1, 0), d = 0 and L = (1, -1, 0), the point (0, 2, 0) becomes (-2, 0, 0)
// with w = -1, which is (2, 0, 0). L parallel to the plane gives w = 0.
void CMatrix::SetParallelShadow(const CVector& n, double d, const CVector& L) {
    SetIdentity();
    m[0][0] = L.y * n.y + L.z * n.z;
    m[0][1] = -n.x * L.y;
    m[0][2] = -n.x * L.z;
    m[1][0] = -L.x * n.y;
    m[1][1] = L.x * n.x + L.z * n.z;
    m[1][2] = -L.z * n.y;
    m[2][0] = -L.x * n.z;
    m[2][1] = -L.y * n.z;
    m[2][2] = L.x * n.x + L.y * n.y;
    m[3][0] = -d * L.x;
    m[3][1] = -d * L.y;
    m[3][2] = -d * L.z;
    m[0][3] = m[1][3] = m[2][3] = 0.0;
    m[3][3] = n.Dot(L);
}

// ---------------------------------------------------------------- transforms

CVector CMatrix::TransformPoint(const CVector& p) const {
    // The fourth column is ignored, so this is complete only for affine matrices; the projective
    // and clip forms compute w themselves.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

void CMatrix::TransformPoints(CVector* points, int count) const {
    for (int i = 0; i < count; ++i)
        points[i] = TransformPoint(points[i]);
}

// dest may be the same array as source, but must not overlap it shifted, since earlier results
// would overwrite later inputs.
void CMatrix::TransformPointsTo(const CVector* source, CVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformPoint(source[i]);
}

void CMatrix::TransformPointProjective(CVector& p) const {
    const CVector q = TransformPoint(p);
    // w has to be taken from the original p, so p is overwritten last. A w of 0 is not caught and
    // gives infinities or NaN.
    const double w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    p.Set(q.x / w, q.y / w, q.z / w);
}

void CMatrix::TransformPointProjective(const CVector& source, CVector& dest) const {
    const CVector q = TransformPoint(source);
    const double w = source.x * m[0][3] + source.y * m[1][3] + source.z * m[2][3] + m[3][3];
    // One division instead of three; the last bits may differ from the in-place form.
    const double inv = 1.0 / w;
    dest.Set(q.x * inv, q.y * inv, q.z * inv);
}

// Leaves out the fourth row, so directions and offsets are not moved by the translation.
CVector CMatrix::TransformVector(const CVector& v) const {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

void CMatrix::TransformVectors(CVector* vectors, int count) const {
    for (int i = 0; i < count; ++i)
        vectors[i] = TransformVector(vectors[i]);
}

void CMatrix::TransformVectorsTo(const CVector* source, CVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformVector(source[i]);
}

// Multiplies by the transposed upper 3x3. For a pure rotation that undoes TransformVector; called
// on an inverse matrix, it transforms surface normals.
CVector CMatrix::TransformVectorTransposed(const CVector& v) const {
    return {v.x * m[0][0] + v.y * m[0][1] + v.z * m[0][2], v.x * m[1][0] + v.y * m[1][1] + v.z * m[1][2],
            v.x * m[2][0] + v.y * m[2][1] + v.z * m[2][2]};
}

void CMatrix::TransformVectorsTransposed(CVector* vectors, int count) const {
    for (int i = 0; i < count; ++i)
        vectors[i] = TransformVectorTransposed(vectors[i]);
}

void CMatrix::TransformVectorsTransposedTo(const CVector* source, CVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformVectorTransposed(source[i]);
}

namespace {
CSVector ToFloat(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}
CVector ToDouble(const CSVector& v) {
    return CVector(v.x, v.y, v.z);
}
} // namespace

CSVector CMatrix::TransformSPoint(const CSVector& p) const {
    return ToFloat(TransformPoint(ToDouble(p)));
}

void CMatrix::TransformSPoints(CSVector* points, int count) const {
    for (int i = 0; i < count; ++i)
        points[i] = TransformSPoint(points[i]);
}

void CMatrix::TransformSPointsTo(const CSVector* source, CSVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformSPoint(source[i]);
}

CSVector CMatrix::TransformSPointProjective(const CSVector& p) const {
    const CVector q = TransformPoint(ToDouble(p));
    const float w = float(double(p.x) * m[0][3] + double(p.y) * m[1][3] + double(p.z) * m[2][3] + m[3][3]);
    return CSVector(float(q.x) / w, float(q.y) / w, float(q.z) / w);
}

CSVector CMatrix::TransformSVector(const CSVector& v) const {
    return ToFloat(TransformVector(ToDouble(v)));
}

void CMatrix::TransformSVectors(CSVector* vectors, int count) const {
    for (int i = 0; i < count; ++i)
        vectors[i] = TransformSVector(vectors[i]);
}

void CMatrix::TransformSVectorsTo(const CSVector* source, CSVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformSVector(source[i]);
}

CSVector CMatrix::TransformSVectorTransposed(const CSVector& v) const {
    return ToFloat(TransformVectorTransposed(ToDouble(v)));
}

void CMatrix::TransformSVectorsTransposed(CSVector* vectors, int count) const {
    for (int i = 0; i < count; ++i)
        vectors[i] = TransformSVectorTransposed(vectors[i]);
}

void CMatrix::TransformSVectorsTransposedTo(const CSVector* source, CSVector* dest, int count) const {
    for (int i = 0; i < count; ++i)
        dest[i] = TransformSVectorTransposed(source[i]);
}

void CMatrix::TransformSPointsStrided(void* records, int count) const {
    auto* bytes = static_cast<unsigned char*>(records);
    // Records are 16 bytes apart with x, y, z at bytes 4 to 15, so record 2 has its x at byte 36.
    // The first word is left untouched, and memcpy frees the buffer from any alignment or type
    // requirement.
    for (int i = 0; i < count; ++i, bytes += 16) {
        float xyz[3];
        std::memcpy(xyz, bytes + 4, sizeof xyz);
        const CSVector p = TransformSPoint(CSVector(xyz[0], xyz[1], xyz[2]));
        xyz[0] = p.x;
        xyz[1] = p.y;
        xyz[2] = p.z;
        std::memcpy(bytes + 4, xyz, sizeof xyz);
    }
}

void CMatrix::TransformSPointsFromRecords(const void* records, CSVector* dest, int count) const {
    const auto* bytes = static_cast<const unsigned char*>(records);
    for (int i = 0; i < count; ++i, bytes += 16) {
        float xyz[3];
        std::memcpy(xyz, bytes + 4, sizeof xyz);
        dest[i] = TransformSPoint(CSVector(xyz[0], xyz[1], xyz[2]));
    }
}

// A point exactly on a boundary is inside and sets no bit. (2, 0, -3, 1) gives 0x01 | 0x10 = 0x11.
// With a negative w both tests of a pair can hold and the first wins, so such a point never gets
// code 0.
unsigned CMatrix::ClipOutcode(double x, double y, double z, double w) {
    unsigned code = 0;
    if (x > w)
        code |= 0x01;
    else if (x < -w)
        code |= 0x02;
    if (y > w)
        code |= 0x04;
    else if (y < -w)
        code |= 0x08;
    if (z > w)
        code |= 0x20;
    else if (z < -w)
        code |= 0x10;
    return code;
}

void CMatrix::TransformClipPoint(const CVector& p, KTProjectedVertex& out) const {
    const CVector q = TransformPoint(p);
    const double w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    out.x = q.x;
    out.y = q.y;
    out.z = q.z;
    out.w = w;
    // The six bits reach at most 0x3F, so the narrowing loses nothing.
    out.clipFlags = static_cast<uint8_t>(ClipOutcode(q.x, q.y, q.z, w));
}

void CMatrix::TransformClipPoints(KTProjectedVertex* records, int count) const {
    // The position is copied into a temporary first because the same record receives the output;
    // its old w is not read.
    for (int i = 0; i < count; ++i)
        TransformClipPoint(CVector(records[i].x, records[i].y, records[i].z), records[i]);
}

// ---------------------------------------------------------------- decomposition

bool CMatrix::Decompose(CQuaternion& rotation, CVector& translation, CVector& scale, CVector& shear) const {
    // With a non-zero determinant and an affine matrix, no row shrinks to zero length below, so
    // the divisions by the lengths are defined.
    if (Determinant() == 0.0)
        return false;
    CVector t(m[3][0], m[3][1], m[3][2]);
    CVector r1(m[0][0], m[0][1], m[0][2]);
    CVector r2(m[1][0], m[1][1], m[1][2]);
    CVector r3(m[2][0], m[2][1], m[2][2]);
    CVector s, h;

    s.x = r1.Length();
    r1 /= s.x;

    // Removes from the second row its part along the first. The shear is then divided by s.y
    // because scale is applied before shear. Rows (2, 0, 0) and (3, 4, 0) give h.x = 3, s.y = 4
    // and finally h.x = 0.75, and 4 x (0.75, 1, 0) restores (3, 4, 0).
    h.x = r1.Dot(r2);
    r2 -= r1 * h.x;
    s.y = r2.Length();
    r2 /= s.y;
    h.x /= s.y;

    // The third row loses its parts along both earlier axes, which must already be of unit length.
    h.y = r1.Dot(r3);
    r3 -= r1 * h.y;
    h.z = r2.Dot(r3);
    r3 -= r2 * h.z;
    s.z = r3.Length();
    r3 /= s.z;
    h.y /= s.z;
    h.z /= s.z;

    CMatrix R;
    const CVector rows[3] = {r1, r2, r3};
    for (int r = 0; r < 3; ++r) {
        R.m[r][0] = rows[r].x;
        R.m[r][1] = rows[r].y;
        R.m[r][2] = rows[r].z;
    }
    // GetAxisAngle reads column-vector form; without this the rotation would come out reversed.
    R.Transpose();
    // Lengths are positive, so a mirror is still hidden in the axes. Negating scale and axes
    // together leaves the product unchanged and makes R a proper rotation. A mirror in x thus
    // becomes scale (-1, -1, -1) with a half turn about x.
    if (R.Determinant() < 0.0) {
        s = -s;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                R.m[r][c] = -R.m[r][c];
    }
    CVector axis;
    double angle = 0.0;
    R.GetAxisAngle(axis, angle);
    rotation = CQuaternion(angle, axis);
    translation = t;
    scale = s;
    shear = h;
    return true;
}

bool CMatrix::GetAxisAngle(CVector& axis, double& angle) const {
    // The cosine of the angle: the 3x3 trace is 1 + 2 cos, and m[3][3], which must be 1, completes
    // it to 2 + 2 cos. For 90 degrees the sum is 2 and c is 0.
    double c = (m[0][0] + m[1][1] + m[2][2] + m[3][3]) / 2.0 - 1.0;
    if (c < -1.0)
        c = -1.0;
    else if (!(c <= 1.0))
        c = 1.0;
    // The antisymmetric part is the axis times twice the sine, so b / 2 is the sine, and atan2
    // gives an angle from 0 to pi.
    const CVector v(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
    const double b = v.Length();
    const double diag[3] = {m[0][0], m[1][1], m[2][2]};
    const double vc[3] = {v.x, v.y, v.z};

    // b below 0.1 means a sine below 0.05, which is within about 2.9 degrees of a half turn.
    if (b != 0.0 && b < 0.1 && c < 0.0) {
        // Close to a half turn: the axis from the diagonal, the signs from v.
        // Close to a half turn: the magnitudes from the diagonal. v is then small and, near an exact
        // half turn, mostly rounding noise, so the relative signs come from the symmetric part
        // (a_i a_j (1 - c) = (m_ij + m_ji) / 2) against the largest component, and only the overall
        // sign from v.
        angle = std::atan2(b / 2.0, c);
        double a[3];
        int k = 0;
        for (int i = 0; i < 3; ++i) {
            // A diagonal element is c + (1 - c) a^2, solved here for a; fmax stops a rounding
            // error from putting a negative number under the root.
            a[i] = std::sqrt(std::fmax(0.0, (diag[i] - c) / (1.0 - c)));
            if (a[i] > a[k])
                k = i;
        }
        for (int i = 0; i < 3; ++i)
            if (i != k && m[i][k] + m[k][i] < 0.0)
                a[i] = -a[i];
        if (a[0] * vc[0] + a[1] * vc[1] + a[2] * vc[2] < 0.0)
            for (double& e : a)
                e = -e;
        axis.Set(a[0], a[1], a[2]);
    } else if (b != 0.0) {
        angle = std::atan2(b / 2.0, c);
        axis.Set(v.x / b, v.y / b, v.z / b);
    } else if (c > 0.0) {
        // Without rotation no direction is defined, so the axis is the zero vector, and Decompose
        // passes it on like that.
        angle = 0.0;
        axis.Set(0.0, 0.0, 0.0);
    } else {
        // A half turn.
        angle = std::numbers::pi;
        // At a half turn the diagonal is 2a^2 - 1 and the other elements are 2 a_i a_j, so their
        // signs relate the components. Axis (0.6, -0.8, 0) has diagonal -0.28, 0.28, -1, giving
        // 0.6 and 0.8, and m[0][1] = -0.96 makes y negative. The overall sign is free, as both
        // directions describe the same turn.
        double x = std::sqrt(std::fmax(0.0, (diag[0] + 1.0) / 2.0));
        double y = std::sqrt(std::fmax(0.0, (diag[1] + 1.0) / 2.0));
        double z = std::sqrt(std::fmax(0.0, (diag[2] + 1.0) / 2.0));
        if (x != 0.0) {
            if (m[0][1] < 0.0)
                y = -y;
            if (m[0][2] < 0.0)
                z = -z;
        } else if (y != 0.0) {
            if (m[1][2] < 0.0)
                z = -z;
        }
        axis.Set(x, y, z);
    }
    return true;
}

void CMatrix::GetScaleFlags(bool& mirrored, bool& scaled) const {
    CQuaternion q;
    CVector t, s, h;
    if (!Decompose(q, t, s, h)) {
        mirrored = scaled = false;
        return;
    }
    // Decompose returns scales that are all positive or all negative, so the product's sign shows
    // the mirror. A negative scale is also more than 1 away from 1, so a mirrored matrix reports
    // scaled too.
    mirrored = s.x * s.y * s.z < 0.0;
    scaled = std::fabs(s.x - 1.0) > kSmallScale || std::fabs(s.y - 1.0) > kSmallScale ||
             std::fabs(s.z - 1.0) > kSmallScale || std::fabs(h.x) > kSmallScale ||
             std::fabs(h.y) > kSmallScale || std::fabs(h.z) > kSmallScale;
}

void CMatrix::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        for (const auto& row : m)
            for (double e : row)
                ar.WriteDouble(e);
        return;
    }
    // The version is checked before any element is read, so it must change together with the
    // record's layout.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    // Read into a local array first, so that an exception partway through leaves the matrix as it
    // was.
    double e[4][4];
    for (auto& row : e)
        for (double& v : row)
            v = ar.ReadDouble();
    std::memcpy(m, e, sizeof m);
}
