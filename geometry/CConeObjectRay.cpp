// The cone's and cylinder's exact ray test, shared by both tracers.

#include <algorithm>
#include <cmath>

#include "geometry/CConeObject.h"
#include "geometry/KTExactShape.h"

namespace {

// kMissed is the starting value that tells a miss from a hit. The other values go out in hit.part,
// and ExactTextureCoordinates reads them back to choose v.
enum Part { kMissed, kConeSide, kTopCap, kBottomCap };

} // namespace

// The equations below work from the radii and heights, not from the mesh, so a converted object
// does not offer them.
bool CConeObject::HasExactShape() const {
    return !IsConvertedToMesh();
}

bool CConeObject::FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const {
    const CVector& d = ray.d;
    const double L = ray.length;
    const bool cylinder = std::fabs(topRadius - bottomRadius) < 1e-10 || (options & kCylinder);
    // At and Ab are the distances from the origin of the side equation down to the top and bottom
    // rims. A cylinder of height 2 gets At = 0, Ab = 2 and centre = 1, so object heights -1 to 1
    // become -2 to 0.
    const double At = cylinder ? 0.0 : apexToTop, Ab = cylinder ? height : apexToBottom;
    const double rt = cylinder ? bottomRadius : topRadius, rb = bottomRadius;
    // The side is solved with the apex (the cylinder's top) at the origin.
    const double centre = (At + Ab) / 2.0;
    CVector o = ray.o;
    o.y -= centre;

    double best = limit;
    double bestS = 0.0;
    Part part = kMissed;
    // Keeps the nearest candidate within the limit. The lower bound on s drops surfaces at or
    // behind the ray's start, and the negated comparisons also reject a NaN. On equal t the
    // earlier candidate stays.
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
        // A ray along the axis never crosses the side, and a would be a zero divisor; only the
        // caps can then be hit.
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
        // The side satisfies x * x + z * z = k2 * y * y, which gives A s² + 2B s + C = 0 along the
        // ray. The equation describes an endless cone, so sideHeight cuts it to the band between
        // the rims.
        const double k2 = rb * rb / (Ab * Ab);
        const double A = d.x * d.x + d.z * d.z - k2 * d.y * d.y;
        const double B = d.x * o.x + d.z * o.z - k2 * d.y * o.y;
        const double C = o.x * o.x + o.z * o.z - k2 * o.y * o.y;
        // With A near zero the ray runs parallel to a line of the side, and the equation shrinks
        // to 2B s + C = 0 with one root.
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
        // The cap planes are given about the object's centre, so the shift in y is undone; x and z
        // were never shifted.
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
        return false;
    // The cone's normal needs the point measured from the apex, while hit.point stays in the ray's
    // own space. Side normals are not normalised: with rb = Ab = 1, q = (0.5, -0.5, 0) gives (0.5,
    // 0.5, 0).
    const CVector q = o + d * bestS;
    hit.t = best;
    hit.point = ray.o + d * bestS;
    hit.part = part;
    if (part == kTopCap)
        hit.normal = CVector(0.0, 1.0, 0.0);
    else if (part == kBottomCap)
        hit.normal = CVector(0.0, -1.0, 0.0);
    else if (cylinder)
        hit.normal = CVector(q.x, 0.0, q.z);
    else
        hit.normal = CVector(q.x, -(rb * rb / (Ab * Ab)) * q.y, q.z);
    return true;
}

// u runs from 0.99 at the seam (angle 0 about the axis) down to 0 where the turn closes; v from 0 at the
// bottom to 0.99 at the top along the side, and is 0.99 on the top cap and 0 on the bottom cap.
bool CConeObject::ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const {
    constexpr double kTwoPi = 6.28318530717958647692;
    const CVector& q = hit.point;
    texture.u = 0.99 * (1.0 - FullTurnAngle(q.z, q.x) / kTwoPi);
    // A height that is not positive takes v = 0 here, which keeps it out of the division below.
    if (hit.part == kTopCap)
        texture.v = 0.99;
    else if (hit.part == kBottomCap || !(height > 0.0))
        texture.v = 0.0;
    else
        texture.v = 0.99 * std::clamp((q.y + height / 2.0) / height, 0.0, 1.0);
    return true;
}
