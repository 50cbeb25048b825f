// Writing an exact shape's hit into the two tracers' ray records.

#include "geometry/KTExactShape.h"

#include <cmath>

#include "render/KTTraceRay.h"
#include "scene/CRay.h"

double FullTurnAngle(double y, double x) {
    if (x == 0.0 && y == 0.0)
        return 0.0;
    const double a = std::atan2(y, x);
    // For y = -1 and x = 0, atan2 gives -π/2 and the result is 3π/2.
    return a < 0.0 ? a + 2.0 * 3.14159265358979323846 : a;
}

int StoreExactHit(KTTraceRay& ray, const CMatrix& toLocal, const KTExactHit& hit, int mode,
                  const KTExactTexture* texture) {
    const float ts = float(hit.t);
    ray.hitPoint = CSVector(ray.origin.x + ray.direction.x * ts, ray.origin.y + ray.direction.y * ts,
                            ray.origin.z + ray.direction.z * ts);
    // Mode 1 takes only the hit point, so distance, normal and texture stay as they were.
    if (mode == 1)
        return 1;
    ray.distance = ts;
    // The transpose of toLocal keeps normals perpendicular to the surface under uneven scaling: if
    // toLocal halves x, (1, 1, 0) becomes (0.5, 1, 0), whose length is no longer that of the
    // input, hence the normalising.
    CVector n = toLocal.TransformVectorTransposed(hit.normal);
    n.Normalize();
    ray.normal = CSVector(float(n.x), float(n.y), float(n.z));
    if (texture) {
        ray.flags |= KTTraceRay::kTextureCoordinate;
        ray.texture[0] = float(texture->u);
        ray.texture[1] = float(texture->v);
    }
    return 1;
}

int StoreExactHit(CRay& ray, const CMatrix& toLocal, const KTExactHit& hit, C3DObject* object, CMaterial* material,
                  const KTExactTexture* texture) {
    ray.distance = hit.t;
    ray.hitPoint = ray.origin + ray.direction * hit.t;
    ray.hitObject = object;
    ray.hitItem = nullptr;
    ray.hitMaterial = material;
    ray.vectorA = hit.point;
    CVector n = hit.normal;
    n.Normalize();
    // Stored before n is overwritten with the world normal, as vectorB keeps the local one.
    ray.vectorB = n;
    n = toLocal.TransformVectorTransposed(n);
    n.Normalize();
    ray.normal = n;
    if (texture) {
        ray.flags |= CRay::kTextureCoordinates;
        ray.vectorC = CVector(texture->u, texture->v, 0.0);
    } else {
        // Clears the bit an earlier hit may have left, so an old vectorC is not taken for this
        // hit's.
        ray.flags &= ~CRay::kTextureCoordinates;
    }
    return 1;
}
