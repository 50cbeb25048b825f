/*
 * Keeps the extent of scene objects as a box and two spheres, and builds, merges, transforms and
 * stores them. Corners enter through SetFromMinMax, which fills all three volumes of
 * KTObjectBounds; the transforms then carry them between frames. Arithmetic runs in double and is
 * rounded to float when a result is stored. Emptiness is encoded differently in each: the box by
 * inverted corners, the spheres and the whole record by a valid bit. ApplyTransform derives the
 * new spheres from the old box, so its steps depend on their order.
 */
#include "render/KTObjectBounds.h"
#include "render/KTSlabTest.h"

#include <algorithm>
#include <cmath>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CBoundingElement, KTObject, 1)
KT_IMPLEMENT_SERIAL(CBoundingBox, KTObject, 1)
KT_IMPLEMENT_SERIAL(CBoundingSphere, CBoundingElement, 1)
KT_IMPLEMENT_SERIAL(KTObjectBounds, KTObject, 1)

namespace {

// The search for extremes starts at kFar, beyond the kClamp limit put on its result.
constexpr double kFar = 2e10;
constexpr double kClamp = 1e10;

// Any version but 1 raises badSchema before a field of the record is read.
void ReadVersionOne(KTArchive& ar) {
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
}

CSVector ToSVector(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

// Signs are dropped, so a mirroring scale of (-3, 1, 2) gives 3.
double LargestScale(const CTransform& transform) {
    return std::max(
        {std::fabs(transform.scale.x), std::fabs(transform.scale.y), std::fabs(transform.scale.z)});
}

} // namespace

// --- CBoundingElement

void CBoundingElement::Serialize(KTArchive& ar) {
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        ReadVersionOne(ar);
}

// The base element has no extent, so these do nothing and a ray misses it, leaving the entry
// distance untouched.
void CBoundingElement::TransformBy(const CTransform&) {}
void CBoundingElement::TransformByInverse(const CTransform&) {}
void CBoundingElement::SetFromMinMax(const CVector&, const CVector&) {}
bool CBoundingElement::IntersectRay(const CRay&, double&) const {
    return false;
}
void CBoundingElement::SetEmpty() {}

// --- CBoundingBox

void CBoundingBox::Serialize(KTArchive& ar) {
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        ReadVersionOne(ar);
    // The element part writes a version number of its own, so a box record starts with two of
    // them, and reading must follow the same order.
    CBoundingElement::Serialize(ar);
    size.Serialize(ar);
    minimum.Serialize(ar);
}

CVector CBoundingBox::GetMax() const {
    // The sum is taken in double to avoid a second rounding to float. For the empty box it gives
    // 2e10 - 4e10 = -2e10, below the minimum.
    return CVector(double(minimum.x) + size.x, double(minimum.y) + size.y, double(minimum.z) + size.z);
}

CVector CBoundingBox::GetCenter() const {
    return CVector(minimum.x + size.x / 2.0, minimum.y + size.y / 2.0, minimum.z + size.z / 2.0);
}

double CBoundingBox::HalfArea() const {
    const double x = size.x, y = size.y, z = size.z;
    return x * y + x * z + y * z;
}

// The corners aren't sorted: if b lies below a on an axis, the size there is negative.
void CBoundingBox::SetFromMinMax(const CVector& a, const CVector& b) {
    minimum = ToSVector(a);
    size = ToSVector(b - a);
}

void CBoundingBox::SetEmpty() {
    minimum.Set(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum);
    size.Set(kEmptySize, kEmptySize, kEmptySize);
}

void CBoundingBox::ExtendByBox(const CBoundingBox& other) {
    // No test for emptiness is needed. An empty box runs from 2e10 down to -2e10, so against a box
    // from 1 to 3 the minimum is 1, the maximum 3 and the new size 2. Both old corners are read
    // before minimum is overwritten, since GetMax depends on it.
    const CVector lo = GetMin(), hi = GetMax(), olo = other.GetMin(), ohi = other.GetMax();
    const CVector newLo(std::min(lo.x, olo.x), std::min(lo.y, olo.y), std::min(lo.z, olo.z));
    const CVector newHi(std::max(hi.x, ohi.x), std::max(hi.y, ohi.y), std::max(hi.z, ohi.z));
    minimum = ToSVector(newLo);
    size = ToSVector(newHi - newLo);
}

void CBoundingBox::ExtendByCorners(const CVector& a, const CVector& b) {
    CBoundingBox other;
    other.SetFromMinMax(a, b);
    ExtendByBox(other);
}

void CBoundingBox::TransformCorners(const CMatrix& m) {
    const CVector lo = GetMin(), s = GetSize();
    CVector newLo(kFar, kFar, kFar), newHi(-kFar, -kFar, -kFar);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the far side in x, y and z; i = 5 is far x, near y, far z.
        const CVector corner(lo.x + ((i & 1) ? s.x : 0.0), lo.y + ((i & 2) ? s.y : 0.0),
                             lo.z + ((i & 4) ? s.z : 0.0));
        const CVector p = m.TransformPoint(corner);
        newLo.Set(std::min(newLo.x, p.x), std::min(newLo.y, p.y), std::min(newLo.z, p.z));
        newHi.Set(std::max(newHi.x, p.x), std::max(newHi.y, p.y), std::max(newHi.z, p.z));
    }
    newLo.Set(std::max(newLo.x, -kClamp), std::max(newLo.y, -kClamp), std::max(newLo.z, -kClamp));
    newHi.Set(std::min(newHi.x, kClamp), std::min(newHi.y, kClamp), std::min(newHi.z, kClamp));
    SetFromMinMax(newLo, newHi);
}

void CBoundingBox::TransformBy(const CTransform& transform) {
    TransformCorners(transform.matrix);
}

void CBoundingBox::TransformByInverse(const CTransform& transform) {
    TransformCorners(transform.inverseMatrix);
}

bool CBoundingBox::IntersectRay(const CRay& ray, double& entry) const {
    // The box goes to the slab test as minimum and size, not as two corners, with the ray's
    // prepared values split by axis in the order x, y, z.
    const double m[3] = {minimum.x, minimum.y, minimum.z};
    const double s[3] = {size.x, size.y, size.z};
    const double o[3] = {ray.boxOrigin.x, ray.boxOrigin.y, ray.boxOrigin.z};
    const double r[3] = {ray.inverseDirection.x, ray.inverseDirection.y, ray.inverseDirection.z};
    const int32_t nonZero[3] = {ray.directionNonZero.x, ray.directionNonZero.y, ray.directionNonZero.z};
    const int32_t positive[3] = {ray.directionPositive.x, ray.directionPositive.y, ray.directionPositive.z};
    return kt::SlabEntry(m, s, o, r, nonZero, positive, entry);
}

// --- CBoundingSphere

void CBoundingSphere::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CBoundingElement::Serialize(ar);
        center.Serialize(ar);
        ar.WriteDWord(flags);
        ar.WriteFloat(radius);
        return;
    }
    ReadVersionOne(ar);
    CBoundingElement::Serialize(ar);
    center.Serialize(ar);
    flags = ar.ReadDWord();
    const float r = ar.ReadFloat();
    // A radius that is infinite or not a number becomes 0, while the flag word stays as read, so
    // the sphere may still be valid.
    radius = std::isfinite(r) ? r : 0.0f;
}

void CBoundingSphere::Clear() {
    center.Set(0.0f, 0.0f, 0.0f);
    // Only the valid bit is dropped; other bits of the flag word survive.
    flags &= ~kValid;
    radius = 0.0f;
}

// Setting either the centre or the radius marks the sphere valid.
void CBoundingSphere::SetCenter(const CVector& point) {
    center = ToSVector(point);
    flags |= kValid;
}

void CBoundingSphere::SetRadius(double r) {
    radius = float(r);
    flags |= kValid;
}

void CBoundingSphere::SetFromMinMax(const CVector& a, const CVector& b) {
    // Corners (0, 0, 0) and (2, 4, 4) have a diagonal of 6, giving radius 3 about (1, 2, 2).
    const double r = (b - a).Length() / 2.0;
    if (r > 0.00001) {
        SetCenter((a + b) * 0.5);
        SetRadius(r);
    } else {
        Clear();
    }
}

void CBoundingSphere::TransformBy(const CTransform& transform) {
    // The fields are written directly, not through the setters, so an invalid sphere stays
    // invalid.
    center = ToSVector(transform.matrix.TransformPoint(GetCenter()));
    radius = float(radius * LargestScale(transform));
}

void CBoundingSphere::TransformByInverse(const CTransform& transform) {
    center = ToSVector(transform.inverseMatrix.TransformPoint(GetCenter()));
    const double largest = LargestScale(transform);
    // A scale this near zero can't be divided out; the radius then stays as it is, though the
    // centre has moved.
    if (largest > 1e-10)
        radius = float(radius / largest);
}

void CBoundingSphere::Union(const CBoundingSphere& other) {
    if (!IsValid()) {
        *this = other;
        return;
    }
    const CVector c1 = GetCenter(), c2 = other.GetCenter();
    const double r1 = radius, r2 = other.radius;
    const double D1 = 2.0 * r1, D2 = 2.0 * r2;
    const double d = (c1 - c2).Length();
    CVector centre;
    double E;
    // Equal centres give no direction to normalise, so the larger diameter wins.
    if (d == 0.0) {
        centre = c1;
        E = std::max(D1, D2);
    } else {
        // A and H are the ends of the new diameter, and E is its length. Radius 1 at x = 0 and
        // radius 1 at x = 4 give A = -1, E = 6 and H = 5, so the centre is 2 and the radius 3.
        const CVector u = (c1 - c2) * (1.0 / d);
        CVector A = c1 + u * r1;
        E = d + r1 + r2;
        CVector H = A - u * E;
        // E < D1 means the other sphere lies inside this one, and D2 > E the reverse; the
        // enclosing sphere's own diameter is then used.
        if (E < D1) {
            H = A - u * D1;
            E = D1;
        }
        if (D2 > E) {
            A = c2 - u * r2;
            H = A + u * D2;
            E = D2;
        }
        centre = (A + H) * 0.5;
    }
    SetCenter(centre);
    SetRadius(E / 2.0);
}

CBoundingSphere CBoundingSphere::UnionCopy(const CBoundingSphere& other) const {
    CBoundingSphere result(*this);
    result.Union(other);
    return result;
}

// --- KTObjectBounds

void KTObjectBounds::Serialize(KTArchive& ar) {
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        ReadVersionOne(ar);
    // Each volume asks the archive for its direction, so these calls serve both reading and
    // writing.
    box.Serialize(ar);
    sphere.Serialize(ar);
    pivotSphere.Serialize(ar);
    if (ar.IsStoring())
        ar.WriteDWord(flags);
    else
        flags = ar.ReadDWord();
}

void KTObjectBounds::SetEmpty() {
    flags &= ~kValid;
    box.SetEmpty();
    sphere.Clear();
    pivotSphere.Clear();
}

void KTObjectBounds::SetFromMinMax(const CVector& a, const CVector& b) {
    box.SetFromMinMax(a, b);
    sphere.SetFromMinMax(a, b);
    pivotSphere.SetFromMinMax(a, b);
    // The bounds become valid even for coinciding corners, for which both spheres have just been
    // cleared.
    flags |= kValid;
}

void KTObjectBounds::SetFromMinMaxTransformed(const CVector& a, const CVector& b,
                                              const CTransform& transform) {
    SetFromMinMax(a, b);
    ApplyTransform(transform);
}

void KTObjectBounds::ExtendBy(const CVector& a, const CVector& b, const CBoundingSphere& other) {
    sphere.Union(other);
    pivotSphere = sphere;
    // The united sphere alone decides validity; without it the corners are ignored.
    if (sphere.IsValid()) {
        box.ExtendByCorners(a, b);
        flags |= kValid;
    } else {
        flags &= ~kValid;
    }
}

void KTObjectBounds::ExtendByBounds(const KTObjectBounds& other) {
    ExtendBy(other.box.GetMin(), other.box.GetMax(), other.sphere);
}

void KTObjectBounds::ApplyTransform(const CTransform& transform) {
    // The corners of an empty box would transform as real points: even an identity matrix would
    // turn it into a box from -1e10 to 1e10.
    if (!IsValid()) {
        box.SetEmpty();
        sphere.Clear();
        pivotSphere.Clear();
        return;
    }
    // The old corners are saved first because the sphere radii below are measured from them.
    const CVector p = box.GetMin(), q = box.GetMax();
    box.TransformBy(transform);

    const CVector& S = transform.scale;
    const CVector extent = q - p;
    sphere.SetCenter(transform.matrix.TransformPoint(sphere.GetCenter()));
    // Half the scaled diagonal: extent (1, 2, 1) with scale (2, 1, 1) gives length 3 and radius
    // 1.5.
    sphere.SetRadius(CVector(S.x * extent.x, S.y * extent.y, S.z * extent.z).Length() / 2.0);

    CMatrix scaleMatrix, shearMatrix, N;
    scaleMatrix.SetScale(S);
    shearMatrix.SetShear(transform.shear.x, transform.shear.y, transform.shear.z);
    scaleMatrix.Multiply(shearMatrix, N);
    // Half the diagonal after scale and shear, without the rest of the transform.
    const double h = (N.TransformPoint(q) - N.TransformPoint(p)).Length() / 2.0;
    const CVector C = transform.matrix.TransformPoint(-transform.position);
    // The sphere's centre is already in the parent frame here, as C is. With a distance of 5 and h
    // = 1.5 the radius is 6.5.
    pivotSphere.SetRadius((sphere.GetCenter() - C).Length() + h);
    pivotSphere.SetCenter(C);
}

void KTObjectBounds::ApplyPivotTransform(const CTransform& transform) {
    const CVector C = transform.matrix.TransformPoint(-transform.position);
    // The sphere is read in its old frame and left there, so this must not follow ApplyTransform
    // with the same transform, or the centre would be moved twice.
    const CVector moved = transform.matrix.TransformPoint(sphere.GetCenter());
    pivotSphere.SetRadius((moved - C).Length() + sphere.GetRadius() * LargestScale(transform));
    pivotSphere.SetCenter(C);
}

void KTObjectBounds::InverseTransform(const CTransform& transform) {
    if (!IsValid()) {
        SetEmpty();
        return;
    }
    // The box is rebuilt around its eight corners, so going out and back through a rotation can
    // leave it larger than it was.
    box.TransformByInverse(transform);
    sphere.TransformByInverse(transform);
}

void KTObjectBounds::GetBoxCorners(CVector points[8]) const {
    const CVector lo = box.GetMin(), hi = box.GetMax();
    // Points 0 to 3 lie on the low x side and 4 to 7 repeat their y and z on the high side, so i
    // and i + 4 share an edge.
    points[0].Set(lo.x, lo.y, lo.z);
    points[1].Set(lo.x, hi.y, lo.z);
    points[2].Set(lo.x, hi.y, hi.z);
    points[3].Set(lo.x, lo.y, hi.z);
    points[4].Set(hi.x, lo.y, lo.z);
    points[5].Set(hi.x, hi.y, lo.z);
    points[6].Set(hi.x, hi.y, hi.z);
    points[7].Set(hi.x, lo.y, hi.z);
}
