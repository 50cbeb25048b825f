// The sphere's exact ray test, shared by both tracers.

#include <cmath>

#include "geometry/CSphereObject.h"
#include "geometry/KTExactShape.h"

bool CSphereObject::HasExactShape() const {
    return !IsConvertedToMesh();
}

bool CSphereObject::TracesExactShape() const {
    return UsesExactSurface();
}

bool CSphereObject::UsesExactSurface() const {
    return segments >= 8 && rings >= 8 && HasExactShape();
}

bool CSphereObject::FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const {
    const CVector& d = ray.d;
    const CVector c = centre - ray.o;
    const double h = c.x * d.x + c.y * d.y + c.z * d.z;
    const double e = c.x * c.x + c.y * c.y + c.z * c.z;
    const double r2 = radius * radius;
    if (r2 - 0.00001 <= e && h < 1e-10)
        return false;
    const double D = h * h + r2 - e;
    if (!(D > 1e-10))
        return false;
    const double L = ray.length;
    const double root = std::sqrt(D);
    double t = (h - root) / L;
    if (!(t > 1e-6 && t < 1e7 && t < limit)) {
        // From inside, the far side.
        t = (h + root) / L;
        if (!(t > 1e-6 && t < 1e7 && t < limit))
            return false;
    }
    hit.t = t;
    hit.point = ray.o + d * (t * L);
    hit.normal = hit.point - centre;
    return true;
}
