// The torus's exact ray test, shared by both tracers: the real roots of the ray's quartic.

#include <cmath>

#include "foundation/PolynomialSolver.h"
#include "geometry/CTorusObject.h"
#include "geometry/KTExactShape.h"

// Answers ray queries from the torus equation instead of its triangles. FindExactHit solves a
// quartic for the nearest hit, and ExactTextureCoordinates maps that hit's point to the layout the
// mesh builder uses. RayHitsBoundingRing is a cheaper yes-or-no test against a ring-shaped region
// and needs no object.
bool CTorusObject::HasExactShape() const {
    return !IsConvertedToMesh();
}

bool CTorusObject::FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const {
    const CVector& o = ray.o;
    const CVector& d = ray.d;
    const double L = ray.length;
    const double R = ringRadius, r = tubeRadius;
    const double k = o.x * d.x + o.y * d.y + o.z * d.z;
    const double u = o.x * o.x + o.y * o.y + o.z * o.z - R * R - r * r;
    const double R2 = R * R;
    // Substituting o + s d into (|p|² - R² - r²)² + 4 R² (z² - r²) = 0 gives these coefficients,
    // highest power first; the leading 1 requires d to be of unit length. For o = (1, 0, 0), d =
    // (-1, 0, 0) and radii 0.4 and 0.1 they are 1, -4, 5.66, -3.32, 0.6825, with a root at s =
    // 0.5, the outer rim.
    const double c[5] = {1.0, 4.0 * k, 2.0 * u + 4.0 * k * k + 4.0 * R2 * d.z * d.z, 4.0 * u * k + 8.0 * R2 * o.z * d.z,
                         u * u + 4.0 * R2 * (o.z * o.z - r * r)};
    double roots[4];
    const int count = SolvePolynomial(4, c, roots, (solverOption & 1) != 0, 0.0001);
    if (count <= 0)
        return false;
    double best = limit;
    double bestS = -1.0;
    for (int i = count - 1; i >= 0; --i) {
        // Roots are distances along the unit direction; dividing by the ray's length gives the
        // caller's parameter, in which limit is also measured. The lower bound drops hits at the
        // ray's own start.
        const double t = roots[i] / L;
        if (t > 0.0001 && t < 1e7 && t < best) {
            best = t;
            bestS = roots[i];
        }
    }
    if (bestS < 0.0)
        return false;
    const CVector q = o + d * bestS;
    const double F = std::sqrt(q.x * q.x + q.y * q.y);
    // The nearest point of the tube's centre circle. On the axis no such point is unique and F
    // would divide by zero, so the origin stands in.
    const CVector onRing = F > 1e-10 ? CVector(R * q.x / F, R * q.y / F, 0.0) : CVector();
    hit.t = best;
    hit.point = q;
    // Points out of the tube with a length of about r; it is not normalised here.
    hit.normal = q - onRing;
    return true;
}

// u runs from 0.99 at angle 0 about the z axis (the +y side, turning towards -x) down to 0 where the
// ring closes; v from 0 at the top of the tube (+z) up to 0.99 where the tube closes, turning outwards.
bool CTorusObject::ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const {
    constexpr double kTwoPi = 6.28318530717958647692;
    const CVector& q = hit.point;
    const double F = std::sqrt(q.x * q.x + q.y * q.y);
    texture.u = 0.99 * (1.0 - FullTurnAngle(-q.x, q.y) / kTwoPi);
    texture.v = 0.99 * FullTurnAngle(F - ringRadius, q.z) / kTwoPi;
    return true;
}

bool CTorusObject::RayHitsBoundingRing(const CVector& o, const CVector& d, double zMin, double zMax, double qMin,
                                       double qMax) {
    auto inRange = [](double s) { return s > 1e-10 && s < 1e7; };
    auto ringAt = [&](double s) {
        const double x = o.x + s * d.x, y = o.y + s * d.y;
        const double q = x * x + y * y;
        return q >= qMin && q <= qMax;
    };
    if (std::fabs(d.z) >= 1e-10) {
        for (double plane : {zMax, zMin}) {
            const double s = (plane - o.z) / d.z;
            if (inRange(s) && ringAt(s))
                return true;
        }
    } else if (o.z < zMin || o.z > zMax) {
        return false;
    }
    const double a = d.x * d.x + d.y * d.y;
    // A ray parallel to the axis can only enter through the flat ends, which were tested above.
    if (a <= 1e-10)
        return false;
    const double b = o.x * d.x + o.y * d.y;
    const double p = o.x * o.x + o.y * o.y;
    for (double q : {qMax, qMin}) {
        // Solves a s² + 2 b s + (p - q) = 0 for the cylinder of squared radius q. A miss of one
        // cylinder does not settle the other.
        const double D = b * b - a * (p - q);
        if (D < 0.0)
            continue;
        const double root = std::sqrt(D);
        for (double s : {(-b - root) / a, (-b + root) / a}) {
            const double z = o.z + s * d.z;
            if (inRange(s) && z >= zMin && z <= zMax)
                return true;
        }
    }
    return false;
}
