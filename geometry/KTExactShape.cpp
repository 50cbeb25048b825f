// Writing an exact shape's hit into the two tracers' ray records.

#include "geometry/KTExactShape.h"

#include "render/KTTraceRay.h"
#include "scene/CRay.h"

int StoreExactHit(KTTraceRay& ray, const CMatrix& toLocal, const KTExactHit& hit, int mode) {
    const float ts = float(hit.t);
    ray.hitPoint = CSVector(ray.origin.x + ray.direction.x * ts, ray.origin.y + ray.direction.y * ts,
                            ray.origin.z + ray.direction.z * ts);
    if (mode == 1)
        return 1;
    ray.distance = ts;
    CVector n = toLocal.TransformVectorTransposed(hit.normal);
    n.Normalize();
    ray.normal = CSVector(float(n.x), float(n.y), float(n.z));
    return 1;
}

int StoreExactHit(CRay& ray, const CMatrix& toLocal, const KTExactHit& hit, C3DObject* object, CMaterial* material) {
    ray.distance = hit.t;
    ray.hitPoint = ray.origin + ray.direction * hit.t;
    ray.hitObject = object;
    ray.hitItem = nullptr;
    ray.hitMaterial = material;
    ray.vectorA = hit.point;
    CVector n = hit.normal;
    n.Normalize();
    ray.vectorB = n;
    n = toLocal.TransformVectorTransposed(n);
    n.Normalize();
    ray.normal = n;
    ray.flags &= ~CRay::kTextureCoordinates;
    return 1;
}
