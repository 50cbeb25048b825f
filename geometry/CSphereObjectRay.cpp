// The sphere's exact ray test for the scene ray tracer.

#include <cmath>

#include "geometry/CSphereObject.h"
#include "render/CTraceState.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"

int CSphereObject::IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode) {
    const CMatrix& toLocal = transform.inverseMatrix;
    const CVector origin(ray.origin.x, ray.origin.y, ray.origin.z);
    const CVector direction(ray.direction.x, ray.direction.y, ray.direction.z);
    const CVector o = toLocal.TransformPoint(origin);
    CVector d = toLocal.TransformVector(direction);
    const double L = d.Length();
    if (!(L > 0.0))
        return 0;
    d = d * (1.0 / L);
    const CVector c = centre - o;
    const double h = c.x * d.x + c.y * d.y + c.z * d.z;
    const double e = c.x * c.x + c.y * c.y + c.z * c.z;
    const double r2 = radius * radius;
    if (r2 - 0.00001 <= e && h < 1e-10)
        return 0;
    const double D = h * h + r2 - e;
    if (!(D > 1e-10))
        return 0;
    // A shadow ray counts hits before the light; the shading refinement of a polygon hit takes the
    // exact surface anywhere in the scene.
    const double limit = mode == 1 ? double(ray.distance) : double(KTTraceRay::kLeftScene);
    const double root = std::sqrt(D);
    double t = (h - root) / L;
    if (!(t > 1e-6 && t < 1e7 && t < limit)) {
        t = (h + root) / L;
        if (!(t > 1e-6 && t < 1e7 && t < limit))
            return 0;
    }
    const float ts = float(t);
    ray.hitPoint = CSVector(ray.origin.x + ray.direction.x * ts, ray.origin.y + ray.direction.y * ts,
                            ray.origin.z + ray.direction.z * ts);
    if (mode == 1)
        return 1;
    ray.distance = ts;
    const CVector local =
        toLocal.TransformPoint(CVector(ray.hitPoint.x, ray.hitPoint.y, ray.hitPoint.z)) - centre;
    CVector n = local;
    n.Normalize();
    n = toLocal.TransformVectorTransposed(n);
    n.Normalize();
    ray.normal = CSVector(float(n.x), float(n.y), float(n.z));
    return 1;
}

void CSphereObject::BuildBoundsTree() {
    if (UsesExactSurface()) {
        C3DObject::BuildBoundsTree();
        return;
    }
    CMeshObject::BuildBoundsTree();
}

bool CSphereObject::UsesExactSurface() const {
    return segments >= 8 && rings >= 8 && GetRuntimeClassWord() != &CMeshObject::s_runtimeClass;
}

int CSphereObject::IntersectAnalyticShape(CRay* ray, CTransform* transform) {
    if (!ray || !transform || GetRuntimeClassWord() == &CMeshObject::s_runtimeClass)
        return -1;
    const CMatrix& toLocal = transform->inverseMatrix;
    const CVector o = toLocal.TransformPoint(ray->origin);
    CVector d = toLocal.TransformVector(ray->direction);
    const double L = d.Length();
    if (!(L > 0.0))
        return 0;
    d = d * (1.0 / L);
    const CVector c = centre - o;
    const double h = c.x * d.x + c.y * d.y + c.z * d.z;
    const double e = c.x * c.x + c.y * c.y + c.z * c.z;
    const double r2 = radius * radius;
    if (r2 - 0.00001 <= e && h < 1e-10)
        return 0;
    const double D = h * h + r2 - e;
    if (!(D > 1e-10))
        return 0;
    const double root = std::sqrt(D);
    double t = (h - root) / L;
    if (!(t > 1e-6 && t < 1e7 && t < ray->distance)) {
        t = (h + root) / L;
        if (!(t > 1e-6 && t < 1e7 && t < ray->distance))
            return 0;
    }
    ray->distance = t;
    ray->hitPoint = ray->origin + ray->direction * t;
    ray->hitObject = this;
    ray->hitItem = nullptr;
    ray->hitMaterial = GetSurfaceCount() > 0 ? GetSurfaceMaterial(0) : nullptr;
    ray->vectorA = o + d * (t * L);
    CVector n = ray->vectorA - centre;
    n.Normalize();
    ray->vectorB = n;
    n = toLocal.TransformVectorTransposed(n);
    n.Normalize();
    ray->normal = n;
    ray->flags &= ~CRay::kTextureCoordinates;
    return 1;
}

bool CSphereObject::IntersectRayChildren(CTraceState* hits, CTransform* transform) {
    if (!UsesExactSurface())
        return CMeshObject::IntersectRayChildren(hits, transform);
    if (!hits || !transform)
        return false;
    if (IsHidden() && !(hits->flags & CTraceState::kTraceHidden))
        return false;
    CRay* current = hits->GetCurrentRay();
    if (!current)
        return false;
    bool hit = IntersectAnalyticShape(current, transform) > 0;
    hit = C3DObject::IntersectRayChildren(hits, transform) || hit;
    return hit;
}

int CSphereObject::ComputeHitSurface(CTraceState* hits, CTransform* transform) {
    CRay* ray = hits ? hits->GetCurrentRay() : nullptr;
    // The exact hit filled its surface when it was found.
    if (ray && ray->hitObject == this && !ray->hitItem)
        return 1;
    return CMeshObject::ComputeHitSurface(hits, transform);
}
