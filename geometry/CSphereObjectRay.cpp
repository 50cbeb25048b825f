// The sphere's exact ray test, shared by both tracers.

#include <algorithm>
#include <cmath>

#include "geometry/CGeoSphereObject.h"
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

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// u runs from 0.99 at longitude 0 (+x, turning towards +z) down to 0 where the ring closes; v from 0 at
// the south pole to 0.99 at the north pole, in proportion to the latitude.
bool CSphereObject::ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const {
    const CVector q = hit.point - centre;
    const double r = q.Length();
    if (!(r > 0.0))
        return false;
    texture.u = 0.99 * (1.0 - FullTurnAngle(q.z, q.x) / (2.0 * kPi));
    texture.v = 0.99 * (std::asin(std::clamp(q.y / r, -1.0, 1.0)) / kPi + 0.5);
    return true;
}

bool CGeoSphereObject::ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const {
    const CVector q = hit.point - centre;
    const double r = q.Length();
    if (!(r > 0.0))
        return false;
    texture.u = 1.0 - FullTurnAngle(q.z, q.x) / (2.0 * kPi);
    texture.v = (std::clamp(q.y / r, -1.0, 1.0) + 1.0) / 2.0;
    return true;
}
