// The sphere's exact ray test for the scene ray tracer.

#include <cmath>

#include "geometry/CSphereObject.h"
#include "render/KTTraceRay.h"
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
