// The cone's and cylinder's exact ray test for the scene ray tracer.

#include <cmath>

#include "geometry/CConeObject.h"
#include "render/KTTraceRay.h"
#include "scene/CTransform.h"

namespace {

enum Part { kMissed, kConeSide, kTopCap, kBottomCap };

} // namespace

int CConeObject::IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode) {
    if (GetRuntimeClassWord() == &CMeshObject::s_runtimeClass)
        return -1;
    const CMatrix& toLocal = transform.inverseMatrix;
    const CVector worldOrigin(ray.origin.x, ray.origin.y, ray.origin.z);
    const CVector worldDirection(ray.direction.x, ray.direction.y, ray.direction.z);
    CVector o = toLocal.TransformPoint(worldOrigin);
    CVector d = toLocal.TransformVector(worldDirection);
    const double L = d.Length();
    if (!(L > 0.0))
        return 0;
    d = d * (1.0 / L);
    const bool cylinder = std::fabs(topRadius - bottomRadius) < 1e-10 || (options & kCylinder);
    const double At = cylinder ? 0.0 : apexToTop, Ab = cylinder ? height : apexToBottom;
    const double rt = cylinder ? bottomRadius : topRadius, rb = bottomRadius;
    const double centre = (At + Ab) / 2.0;
    o.y -= centre;

    // A shadow ray looks for hits before the light; the refinement of a polygon hit takes the exact
    // surface anywhere in the scene.
    double best = mode == 1 ? double(ray.distance) : double(KTTraceRay::kLeftScene);
    double bestS = 0.0;
    Part part = kMissed;
    auto take = [&](double s, Part which, bool heightTest) {
        if (!(s > 0.0001 && s < 1e7) || !heightTest)
            return;
        const double t = s / L;
        if (!(t < best))
            return;
        best = t;
        bestS = s;
        part = which;
    };
    auto sideHeight = [&](double s) {
        const double y = o.y + s * d.y;
        return cylinder ? (y >= -height && y <= 0.0) : (y >= -Ab && y <= -At);
    };
    if (cylinder) {
        const double a = d.x * d.x + d.z * d.z;
        if (a > 1e-10) {
            const double b = d.x * o.x + d.z * o.z;
            const double D = b * b - a * (o.x * o.x + o.z * o.z - rt * rt);
            if (D >= 0.0) {
                const double root = std::sqrt(D);
                for (double s : {(-b + root) / a, (-b - root) / a})
                    take(s, kConeSide, sideHeight(s));
            }
        }
    } else if (Ab > 1e-10) {
        const double k2 = rb * rb / (Ab * Ab);
        const double A = d.x * d.x + d.z * d.z - k2 * d.y * d.y;
        const double B = d.x * o.x + d.z * o.z - k2 * d.y * o.y;
        const double C = o.x * o.x + o.z * o.z - k2 * o.y * o.y;
        if (std::fabs(A) < 1e-10) {
            if (std::fabs(B) > 1e-10) {
                const double s = -C / (2.0 * B);
                take(s, kConeSide, sideHeight(s));
            }
        } else {
            const double D = B * B - A * C;
            if (D >= 0.0) {
                const double root = std::sqrt(D);
                for (double s : {(-B - root) / A, (-B + root) / A})
                    take(s, kConeSide, sideHeight(s));
            }
        }
    }
    if ((options & kCapped) && std::fabs(d.y) > 1e-10) {
        const double yc = o.y + centre;
        const struct {
            double plane, radius;
            Part which;
        } caps[2] = {{height / 2.0, rt, kTopCap}, {-height / 2.0, rb, kBottomCap}};
        for (const auto& cap : caps) {
            const double s = (cap.plane - yc) / d.y;
            const double x = o.x + s * d.x, z = o.z + s * d.z;
            take(s, cap.which, x * x + z * z <= cap.radius * cap.radius);
        }
    }
    if (part == kMissed)
        return 0;
    const float ts = float(best);
    ray.hitPoint = CSVector(ray.origin.x + ray.direction.x * ts, ray.origin.y + ray.direction.y * ts,
                            ray.origin.z + ray.direction.z * ts);
    if (mode == 1)
        return 1;
    ray.distance = ts;
    const CVector q = o + d * bestS;
    CVector n;
    if (part == kTopCap)
        n = CVector(0.0, 1.0, 0.0);
    else if (part == kBottomCap)
        n = CVector(0.0, -1.0, 0.0);
    else if (cylinder)
        n = CVector(q.x, 0.0, q.z);
    else
        n = CVector(q.x, -(rb * rb / (Ab * Ab)) * q.y, q.z);
    n = toLocal.TransformVectorTransposed(n);
    n.Normalize();
    ray.normal = CSVector(float(n.x), float(n.y), float(n.z));
    return 1;
}
