#pragma once
// Bounding volumes of scene objects: an axis-aligned box and a sphere (CBoundingBox, CBoundingSphere, both
// CBoundingElement values) and KTObjectBounds, the record every object keeps of its extent: a box, a sphere
// around it, a pivot sphere centred on the object's pivot, and a valid flag. All coordinates are single
// precision; the box is kept as a minimum corner and a size.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"

class CMatrix;
class CRay;
class CTransform;

class CBoundingElement : public KTObject {
    KT_DECLARE_SERIAL(CBoundingElement)
public:
    CBoundingElement() = default;
    CBoundingElement(const CBoundingElement&) = default;
    CBoundingElement& operator=(const CBoundingElement&) = default;
    ~CBoundingElement() override = default;

    // Record: version 1.
    void Serialize(KTArchive& ar) override;
    // Into the transform's parent space with its matrix.
    virtual void TransformBy(const CTransform& transform);
    // Back with the transform's inverse matrix.
    virtual void TransformByInverse(const CTransform& transform);
    virtual void SetFromMinMax(const CVector& a, const CVector& b);
    // The ray must have been prepared (CRay::PrepareBoxTest).
    virtual bool IntersectRay(const CRay& ray, double& entry) const;
    virtual void SetEmpty();
};

class CBoundingBox : public CBoundingElement {
    KT_DECLARE_SERIAL(CBoundingBox)
public:
    static constexpr float kEmptyMinimum = 2e10f;
    static constexpr float kEmptySize = -4e10f;

    // The empty box: every extension replaces it.
    CBoundingBox() { SetEmpty(); }
    CBoundingBox(const CBoundingBox&) = default;
    CBoundingBox& operator=(const CBoundingBox&) = default;
    ~CBoundingBox() override = default;

    // Record: version 1, the element part, size and minimum corner as vectors.
    void Serialize(KTArchive& ar) override;
    // The eight corners carried through the matrix (or its inverse), clamped to +-1e10.
    void TransformBy(const CTransform& transform) override;
    void TransformByInverse(const CTransform& transform) override;
    // minimum = a, size = b - a.
    void SetFromMinMax(const CVector& a, const CVector& b) override;
    // The slab test; entry is the distance at which the ray enters (negative from inside).
    bool IntersectRay(const CRay& ray, double& entry) const override;
    void SetEmpty() override;

    void ExtendByBox(const CBoundingBox& other);
    // By the box with minimum a and maximum b.
    void ExtendByCorners(const CVector& a, const CVector& b);

    CVector GetMin() const { return CVector(minimum.x, minimum.y, minimum.z); }
    CVector GetMax() const;
    CVector GetSize() const { return CVector(size.x, size.y, size.z); }
    CVector GetCenter() const;
    // Half the surface area: xy + xz + yz of the size.
    double HalfArea() const;

    CSVector size;
    CSVector minimum;

private:
    void TransformCorners(const CMatrix& m);
};

class CBoundingSphere : public CBoundingElement {
    KT_DECLARE_SERIAL(CBoundingSphere)
public:
    static constexpr uint32_t kValid = 0x1;

    CBoundingSphere() = default;
    CBoundingSphere(const CBoundingSphere&) = default;
    CBoundingSphere& operator=(const CBoundingSphere&) = default;
    ~CBoundingSphere() override = default;

    // Record: version 1, the element part, centre as vector, flag word, radius.
    void Serialize(KTArchive& ar) override;
    // Centre through the matrix; radius times the largest absolute scale component.
    void TransformBy(const CTransform& transform) override;
    void TransformByInverse(const CTransform& transform) override;
    // Centre midway, radius half the distance; cleared when the radius is not above 0.00001.
    void SetFromMinMax(const CVector& a, const CVector& b) override;

    void Clear();
    void SetCenter(const CVector& point);
    void SetRadius(double r);
    // This sphere becomes the smallest sphere holding both.
    void Union(const CBoundingSphere& other);
    CBoundingSphere UnionCopy(const CBoundingSphere& other) const;

    bool IsValid() const { return (flags & kValid) != 0; }
    CVector GetCenter() const { return CVector(center.x, center.y, center.z); }
    double GetRadius() const { return radius; }

    CSVector center;
    uint32_t flags = 0;
    float radius = 0.0f;
};

class KTObjectBounds : public KTObject {
    KT_DECLARE_SERIAL(KTObjectBounds)
public:
    static constexpr uint32_t kValid = 0x1;

    KTObjectBounds() = default;
    KTObjectBounds(const KTObjectBounds&) = default;
    KTObjectBounds& operator=(const KTObjectBounds&) = default;
    ~KTObjectBounds() override = default;

    // Record: version 1, box, sphere, pivot sphere, flag word.
    void Serialize(KTArchive& ar) override;

    // Not valid, empty box, both spheres cleared.
    void SetEmpty();
    // Box and both spheres from the corners; valid.
    void SetFromMinMax(const CVector& a, const CVector& b);
    void SetFromMinMaxTransformed(const CVector& a, const CVector& b, const CTransform& transform);
    // Unites the sphere with the given one (the pivot sphere becomes a copy); when that is valid the box is
    // extended by the corners a (minimum) and b (maximum) and the bounds are valid, else not valid.
    void ExtendBy(const CVector& a, const CVector& b, const CBoundingSphere& sphere);
    void ExtendByBounds(const KTObjectBounds& other);
    // Into the transform's parent frame: the box around the transformed box, the sphere around it, and
    // the pivot sphere around the object seen from the transform's pivot.
    void ApplyTransform(const CTransform& transform);
    // The pivot sphere alone: centred on the transformed pivot, enclosing the old sphere as scaled.
    void ApplyPivotTransform(const CTransform& transform);
    // Back out of the parent frame (box and sphere; the pivot sphere stays); empty when not valid.
    void InverseTransform(const CTransform& transform);
    // (x0,y0,z0) (x0,y1,z0) (x0,y1,z1) (x0,y0,z1) (x1,y0,z0) (x1,y1,z0) (x1,y1,z1) (x1,y0,z1).
    void GetBoxCorners(CVector points[8]) const;

    bool IsValid() const { return (flags & kValid) != 0; }
    void SetValid() { flags |= kValid; }
    void ClearValid() { flags &= ~kValid; }
    const CBoundingBox& GetBox() const { return box; }
    const CBoundingSphere& GetSphere() const { return sphere; }
    const CBoundingSphere& GetPivotSphere() const { return pivotSphere; }

    CBoundingBox box;
    CBoundingSphere sphere;
    CBoundingSphere pivotSphere;
    uint32_t flags = 0;
};
