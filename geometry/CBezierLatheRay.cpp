// The lathe's exact ray test for the scene ray tracer: the ray against every profile record turned
// about the y axis, through the polynomial in the record's parameter.

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/PolynomialSolver.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/KTExactShape.h"
#include "geometry/KTMeshTriangle.h"

namespace {

// Finds where a ray meets the swept profile itself instead of its mesh. FindExactHit drops records
// by their bounds and by RayMeetsShell, solves a polynomial for the curve parameter and keeps the
// nearest point within the sweep. ExactTextureCoordinates then takes the record index and
// parameter from that hit and interpolates between the samples of the last build. A hit is
// therefore meaningful only while the records it was found in are unchanged. Both steps measure
// the sweep through RingAngle, so the cut-off and the texture agree.
constexpr double kPi = 3.14159265358979323846;

// Polynomials in ascending powers.
struct Poly {
    // Seven places hold a squared cubic, order 6. The zeros matter: AddScaled may raise the order
    // and then adds to places not written before.
    double c[7] = {};
    int order = 0;
};

// The two orders may add up to 6 at most. For example (1 + 2t)(3 + t) gives 3, 7, 2.
Poly Multiply(const Poly& a, const Poly& b) {
    Poly r;
    r.order = a.order + b.order;
    for (int i = 0; i <= a.order; ++i)
        for (int j = 0; j <= b.order; ++j)
            r.c[i + j] += a.c[i] * b.c[j];
    return r;
}

void AddScaled(Poly& a, const Poly& b, double k) {
    // The order only grows, even when top terms cancel; FindExactHit trims them afterwards.
    a.order = std::max(a.order, b.order);
    for (int i = 0; i <= b.order; ++i)
        a.c[i] += b.c[i] * k;
}

// The sweep angle (radians, [0, 2 pi)) of the ring through q of the profile point at radius x: the
// rings turn x towards -z, so a point left of the axis lies half a turn further on than its own angle.
double RingAngle(double x, const CVector& q) {
    // Both cases reach the same angle for the same ring. An eighth of a turn takes x = 1 to (0.7,
    // -0.7) in x and z, and x = -1 to (-0.7, 0.7); either way the arguments are (0.7, 0.7).
    return x < -1e-10 ? FullTurnAngle(q.z, -q.x) : FullTurnAngle(-q.z, q.x);
}

} // namespace

bool CBezierLatheObject::RayMeetsShell(const CVector& o, const CVector& d, double minY, double maxY, double minR2,
                                       double maxR2) {
    auto inRange = [](double s) { return s > 1e-10 && s < 1e7; };
    // A level ray never crosses the two planes, so it is only checked for lying between them.
    if (std::fabs(d.y) >= 1e-10) {
        for (double plane : {minY, maxY}) {
            const double s = (plane - o.y) / d.y;
            const double x = o.x + s * d.x, z = o.z + s * d.z;
            const double q = x * x + z * z;
            if (inRange(s) && q >= minR2 && q <= maxR2)
                return true;
        }
    } else if (o.y < minY || o.y > maxY) {
        return false;
    }
    const double a = d.x * d.x + d.z * d.z;
    // A ray along the axis has no crossing with the cylinders; the planes above were its only
    // chance.
    if (a <= 1e-10)
        return false;
    // b is half the usual linear term, so the roots need no factor 2. From (5, 0, 0) along (-1, 0,
    // 0) with a squared radius of 4: a = 1, b = -5, p = 25, D = 4, and s is 3 or 7.
    const double b = o.x * d.x + o.z * d.z, p = o.x * o.x + o.z * o.z;
    for (double q : {maxR2, minR2}) {
        const double D = b * b - a * (p - q);
        if (D < 0.0)
            continue;
        const double root = std::sqrt(D);
        for (double s : {(-b - root) / a, (-b + root) / a}) {
            const double y = o.y + s * d.y;
            if (inRange(s) && y >= minY && y <= maxY)
                return true;
        }
    }
    return false;
}

bool CBezierLatheObject::HasExactShape() const {
    return !IsConvertedToMesh();
}

bool CBezierLatheObject::ExactShapeCovers(const KTMeshTriangle& triangle) const {
    return (triangle.shadingFlags & KTMeshTriangle::kAnalyticSurface) != 0;
}

bool CBezierLatheObject::FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const {
    const CVector& o = ray.o;
    const CVector& u = ray.d;
    const double L = ray.length;
    if (m_segments.GetSize() == 0)
        return false;
    // Profile x is signed (points left of the axis sweep the far half turn): the shells go by radius.
    const double reach = std::max(std::fabs(m_minX), std::fabs(m_maxX));
    if ((u.y >= 0.0 && o.y > m_maxY) || (u.y <= 0.0 && o.y < m_minY) || (u.x >= 0.0 && o.x > reach) ||
        (u.x <= 0.0 && o.x < -reach))
        return false;
    // H is the smallest distance between the ray's line and the axis; a record whose radii all
    // stay below it cannot be met. From (5, 0, 3) along (-1, 0, 0) it is 3. For a vertical ray it
    // is the origin's own distance.
    const double U = u.x * u.x + u.z * u.z, V = u.y * u.y, W = u.x * o.x + u.z * o.z;
    const double H = U > 0.0 ? std::fabs(u.z * o.x - u.x * o.z) / std::sqrt(U) : std::hypot(o.x, o.z);
    if (H > reach)
        return false;
    const double radial = o.x * o.x + o.z * o.z;
    double best = limit;
    const CBezierLatheSegment* hitRecord = nullptr;
    int hitIndex = -1;
    double hitT = 0.0;
    CVector hitQ;
    for (int i = 0; i < m_segments.GetSize(); ++i) {
        const CBezierLatheSegment& s = m_segments.ElementAt(i);
        const double outer = std::max(std::fabs(s.minX), std::fabs(s.maxX));
        // A record that crosses the axis reaches radius 0, so x from -1 to 2 gives radii 0 to 2,
        // while x from -3 to -1 gives 1 to 3.
        const double inner = s.minX <= 0.0 && s.maxX >= 0.0 ? 0.0 : std::min(std::fabs(s.minX), std::fabs(s.maxX));
        if (s.IsGap() || outer < H || (u.y >= 0.0 && s.maxY < o.y) || (u.y <= 0.0 && o.y < s.minY) ||
            (u.x >= 0.0 && o.x > outer) || (u.x <= 0.0 && o.x < -outer))
            continue;
        if (!RayMeetsShell(o, u, s.minY, s.maxY, inner * inner, outer * outer))
            continue;
        // U (y(t) - o.y)² + 2 u.y W (y(t) - o.y) + V (o.x² + o.z² - x(t)²) = 0.
        Poly x, y;
        // A straight record needs only its linear terms, which keeps the polynomial at order 2
        // instead of 6. In both cases y is measured from the ray's origin.
        if (s.IsStraight()) {
            x.order = y.order = 1;
            x.c[0] = s.d.x, x.c[1] = s.c.x;
            y.c[0] = s.d.y - o.y, y.c[1] = s.c.y;
        } else {
            x.order = y.order = 3;
            x.c[0] = s.d.x, x.c[1] = s.c.x, x.c[2] = s.b.x, x.c[3] = s.a.x;
            y.c[0] = s.d.y - o.y, y.c[1] = s.c.y, y.c[2] = s.b.y, y.c[3] = s.a.y;
        }
        Poly p = Multiply(y, y);
        for (int k = 0; k <= p.order; ++k)
            p.c[k] *= U;
        // The equation is the ring condition U s² + 2 W s + radial = x(t)² multiplied by u.y²,
        // with s u.y replaced by y(t) - o.y. Nothing is divided by u.y, so it also holds for a
        // level ray, where only U (y(t) - o.y)² remains.
        AddScaled(p, y, 2.0 * u.y * W);
        AddScaled(p, Multiply(x, x), -V);
        p.c[0] += V * radial;
        int order = p.order;
        // Drops vanishing leading terms so that the solver gets the true degree. If only the
        // constant is left, t has no separate solutions and the record is skipped.
        while (order > 0 && std::fabs(p.c[order]) < 1e-14)
            --order;
        if (order == 0)
            continue;
        double coefficients[7];
        // The solver takes the highest power first, so the ascending coefficients are reversed.
        for (int k = 0; k <= order; ++k)
            coefficients[k] = p.c[order - k];
        double roots[6];
        const int count = SolvePolynomialInInterval(order, coefficients, roots, 0.0, 1.0, (m_flags & 0x1) != 0, 0.0);
        for (int r = 0; r < count; ++r) {
            const double t = roots[r];
            if (t < 0.0 || t > 1.0)
                continue;
            const double xt = s.X(t);
            double sigmas[2];
            int n = 0;
            // A steep ray gets its distance from the height alone. For a flatter one that division
            // would magnify rounding errors, so the distance comes from the radius x(t) instead.
            if (std::fabs(u.y) > 0.01) {
                sigmas[n++] = (s.Y(t) - o.y) / u.y;
            } else {
                n = SolveQuadratic(U, 2.0 * W, radial - xt * xt, sigmas);
                // Both points lie at the radius x(t), but unless the ray is level only one of them at the
                // height y(t).
                if (n == 2 && u.y != 0.0) {
                    const double yt = s.Y(t);
                    const double e0 = std::fabs(o.y + sigmas[0] * u.y - yt), e1 = std::fabs(o.y + sigmas[1] * u.y - yt);
                    if (e1 < e0)
                        sigmas[0] = sigmas[1];
                    n = 1;
                }
            }
            for (int k = 0; k < n; ++k) {
                const double sParam = sigmas[k] / L;
                // Written as a negated test so that a NaN distance is rejected too. Comparing with
                // best, which starts at the caller's limit, leaves the nearest hit over all
                // records.
                if (!(sParam > 0.01 && sParam < 1e7 && sParam < best))
                    continue;
                const CVector q = o + u * sigmas[k];
                const double angle = RingAngle(xt, q) * 180.0 / kPi;
                // Skips points in the open part of a partial sweep: with a sweep of 90 degrees, a
                // point at 200 is passed over and a farther one may still count.
                if (angle > m_sweepAngle)
                    continue;
                best = sParam;
                hitRecord = &s;
                hitIndex = i;
                hitT = t;
                hitQ = q;
            }
        }
    }
    if (!hitRecord)
        return false;
    const double r2 = hitQ.x * hitQ.x + hitQ.z * hitQ.z;
    // On the axis the radial direction is undefined, so the normal falls back to +y.
    CVector n(0.0, 1.0, 0.0);
    if (r2 > 1e-10) {
        const double dy = hitRecord->DY(hitT);
        // Perpendicular to the profile's tangent within the plane through the axis. Its side
        // follows the direction in which the profile is drawn, not the ray: a vertical wall with
        // DX = 0 and DY = 1 at (2, y, 0) gives (1, 0, 0).
        n = CVector(hitQ.x * dy, -std::sqrt(r2) * hitRecord->DX(hitT), hitQ.z * dy);
        n.Normalize();
    }
    hit.t = best;
    hit.point = hitQ;
    hit.normal = n;
    hit.record = hitIndex;
    hit.parameter = hitT;
    return true;
}

bool CBezierLatheObject::ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const {
    if (hit.record < 0 || hit.record >= m_segments.GetSize() || m_profileSamples.size() < 2 ||
        !(m_textureSweep > 0.0))
        return false;
    const CBezierLatheSegment& s = m_segments.ElementAt(hit.record);
    const double t = hit.parameter, x = s.X(t), y = s.Y(t);
    // The samples of the record around t; the chord between them carries v linearly.
    const auto after = std::upper_bound(m_profileSamples.begin(), m_profileSamples.end(), std::make_pair(hit.record, t),
                                        [](const std::pair<int, double>& key, const ProfileSample& p) {
                                            // Relies on the samples being sorted by record and
                                            // then by t. A sample equal to the key counts as
                                            // before it, so j - 1 is the last sample at or before
                                            // the hit.
                                            return key.first < p.record || (key.first == p.record && key.second < p.t);
                                        });
    size_t j = size_t(after - m_profileSamples.begin());
    if (j == 0 || m_profileSamples[j - 1].record != hit.record)
        return false;
    // With samples at t = 0, 0.5 and 1 in a single record, a hit at t = 1 gives j = 3; stepping
    // back uses the chord from 0.5 to 1.
    if (j == m_profileSamples.size() || m_profileSamples[j].record != hit.record) {
        // t at the record's last sample: the chord before it.
        if (j < 2 || m_profileSamples[j - 2].record != hit.record)
            return false;
        --j;
    }
    const ProfileSample& a = m_profileSamples[j - 1];
    const ProfileSample& b = m_profileSamples[j];
    const double cx = b.x - a.x, cy = b.y - a.y, chord = cx * cx + cy * cy;
    // Projects the curve point onto the chord. From (0, 0) to (4, 0), the point (1, 0.5) gives 4 /
    // 16 = 0.25, so v between 0.2 and 0.6 becomes 0.3. A chord of no length takes the first
    // sample's v.
    const double f = chord > 0.0 ? std::clamp(((x - a.x) * cx + (y - a.y) * cy) / chord, 0.0, 1.0) : 0.0;
    texture.v = a.v + f * (b.v - a.v);
    // Divides by the sweep of the last build, not the current angle, so u matches the existing
    // mesh even if the angle has since been set anew. At 45 degrees of a 90 degree sweep, u is
    // 0.5.
    texture.u = RingAngle(x, hit.point) * 180.0 / kPi / m_textureSweep;
    return true;
}
