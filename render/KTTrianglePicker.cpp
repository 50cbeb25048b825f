/*
 * Answers segment picks against one triangle mesh by narrowing in stages and caching what each
 * stage works out. The corner box comes first and turns away segments that miss it; only then is
 * the hierarchy built and walked, and a tie it reports is settled by a scan over the triangles.
 * The cache is keyed on the triangle count alone, so Invalidate must follow any change of
 * positions that keeps the count. Queries write the cache without a lock, so one picker must not
 * serve two threads at once.
 */
#include "render/KTTrianglePicker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/KTTraceRay.h"
#include "render/KTWideHierarchy.h"

namespace {

// The stride is in bytes, hence the step through char; corner 2 of triangle 5 is element 17.
const CSVector& Corner(const CSVector* positions, size_t stride, int t, int c) {
    return *reinterpret_cast<const CSVector*>(reinterpret_cast<const char*>(positions) +
                                              size_t(3 * t + c) * stride);
}

// The segment parameter at which it crosses the triangle (edges and corners included), or -1.
double CrossAt(const CSVector& a, const CSVector& b, const CSVector& c, const double o[3], const double d[3]) {
    // Möller-Trumbore in doubles: u and v are the weights of b and c. The sign of det is not
    // tested, so both faces count. Since d is not normalised, the result is in units of the
    // segment's length and may lie below 0 or above 1; the caller checks the range.
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (det == 0.0)
        return -1.0;
    const double s[3] = {o[0] - a.x, o[1] - a.y, o[2] - a.z};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    constexpr double kSlack = 1e-6;
    if (u < -kSlack || v < -kSlack || u + v > 1.0 + kSlack)
        return -1.0;
    return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
}

} // namespace

KTTrianglePicker::KTTrianglePicker() = default;
KTTrianglePicker::KTTrianglePicker(const KTTrianglePicker&) {}
KTTrianglePicker& KTTrianglePicker::operator=(const KTTrianglePicker& other) {
    // Self-assignment keeps the hierarchy, as the geometry is still its own.
    if (this != &other)
        Invalidate();
    return *this;
}
KTTrianglePicker::~KTTrianglePicker() = default;

void KTTrianglePicker::Invalidate() {
    m_hierarchy.reset();
    // No valid count equals -1, so the next Prepare scans the corners again.
    m_count = -1;
    m_boxed = false;
    m_usable = false;
}

// The box of the corners, once per geometry; the hierarchy only when a segment reaches the box.
bool KTTrianglePicker::Prepare(const CSVector* positions, size_t stride, int count) {
    // A box that failed is remembered too: m_count is already set, so later calls return false
    // without another scan.
    if (m_count != count) {
        Invalidate();
        m_count = count;
        m_boxed = count > 0;
        for (int a = 0; a < 3; ++a) {
            // Starts inverted, so the first corner sets both bounds.
            m_lower[a] = INFINITY;
            m_upper[a] = -INFINITY;
        }
        for (int t = 0; t < count && m_boxed; ++t)
            for (int c = 0; c < 3; ++c) {
                const CSVector& p = Corner(positions, stride, t, c);
                const float v[3] = {p.x, p.y, p.z};
                for (int a = 0; a < 3; ++a) {
                    if (!std::isfinite(v[a]))
                        m_boxed = false;
                    m_lower[a] = std::min(m_lower[a], v[a]);
                    m_upper[a] = std::max(m_upper[a], v[a]);
                }
            }
    }
    return m_boxed;
}

bool KTTrianglePicker::GetBounds(const CSVector* positions, size_t stride, int count, float lower[3],
                                 float upper[3]) {
    // On false, lower and upper are left as the caller had them.
    if (!positions || count <= 0 || !Prepare(positions, stride, count))
        return false;
    for (int a = 0; a < 3; ++a) {
        lower[a] = m_lower[a];
        upper[a] = m_upper[a];
    }
    return true;
}

bool KTTrianglePicker::SegmentMeetsBox(const CSVector& from, const CSVector& to) const {
    const float o[3] = {from.x, from.y, from.z};
    const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    // Slab test: enter .. leave is the part of the segment inside all axes done so far, starting
    // as the whole segment.
    double enter = 0.0, leave = 1.0;
    for (int a = 0; a < 3; ++a) {
        // Widened a little: the walk's own margins accept hits just outside the corners' box.
        const double slack = 1e-5 * (std::fabs(double(m_lower[a])) + std::fabs(double(m_upper[a])) + 1.0);
        const double lo = m_lower[a] - slack, hi = m_upper[a] + slack;
        // A segment parallel to this slab has no crossing to divide for; it is either within the
        // slab all along or misses the box.
        if (d[a] == 0.0f) {
            if (o[a] < lo || o[a] > hi)
                return false;
            continue;
        }
        double t0 = (lo - o[a]) / d[a], t1 = (hi - o[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

int KTTrianglePicker::LowestTied(const CSVector* positions, size_t stride, int count, const CSVector& from,
                                 const CSVector& to, float at) const {
    const double o[3] = {from.x, from.y, from.z};
    const double d[3] = {double(to.x) - from.x, double(to.y) - from.y, double(to.z) - from.z};
    // Relative to the distance, with a floor for hits near the start: at = 0.5 allows about 5e-6,
    // at = 0 allows 1e-8.
    const double tolerance = 1e-5 * (std::fabs(double(at)) + 1e-3);
    for (int t = 0; t < count; ++t) {
        const double s = CrossAt(Corner(positions, stride, t, 0), Corner(positions, stride, t, 1),
                                 Corner(positions, stride, t, 2), o, d);
        // The test for s >= 0 drops the -1 of a miss as well as crossings behind from. Triangles
        // go in ascending order, so the first match is the lowest.
        if (s >= 0.0 && std::fabs(s - double(at)) <= tolerance)
            return t;
    }
    return -1;
}

int KTTrianglePicker::Nearest(const CSVector* positions, size_t stride, int count, const CSVector& from,
                              const CSVector& to, float& at) {
    at = 0.0f;
    if (!positions || count <= 0 || !Prepare(positions, stride, count) || !SegmentMeetsBox(from, to))
        return -1;
    if (!m_hierarchy) {
        std::vector<KTWideHierarchy::Input> input(static_cast<size_t>(count));
        for (int t = 0; t < count; ++t) {
            for (int c = 0; c < 3; ++c)
                input[size_t(t)].vertex[c] = Corner(positions, stride, t, c);
            // The tag carries the triangle's number through the build; GetTag reads it back from
            // the lane that was hit.
            input[size_t(t)].tag = uint32_t(t);
        }
        m_hierarchy = std::make_unique<KTWideHierarchy>();
        // A failed build leaves m_hierarchy set and m_usable false, so it is not tried again until
        // Invalidate.
        m_usable = m_hierarchy->Build(input);
    }
    if (!m_usable)
        return -1;
    KTTraceRay ray;
    ray.origin = from;
    // Left unnormalised so that distance 1 is the point to, and nearest.t is already the segment
    // parameter.
    ray.direction = CSVector(to.x - from.x, to.y - from.y, to.z - from.z);
    ray.distance = 1.0f;
    ray.Prepare();
    KTWideHierarchy::Nearest nearest;
    if (!m_hierarchy->FindNearest(ray, 0.0f, nullptr, nearest) || !nearest.found)
        return -1;
    at = nearest.t;
    int triangle = int(m_hierarchy->GetTag(nearest.lane));
    if (nearest.tie) {
        const int lowest = LowestTied(positions, stride, count, from, to, nearest.t);
        // The scan's arithmetic differs from the walk's and may find nothing; the walk's own
        // triangle then stands.
        if (lowest >= 0)
            triangle = std::min(triangle, lowest);
    }
    return triangle;
}
