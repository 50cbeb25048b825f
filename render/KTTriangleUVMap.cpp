/*
 * Maps a point in a triangle's plane to texture coordinates by running a line from corner 0
 * through the point to the opposite edge. Setup must come before Map, with the same corners, and
 * Map takes corner 0 to be the origin; MapNear arranges both.
 */
#include "render/KTTriangleUVMap.h"

#include <cmath>

namespace {

double Component(const CVector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

void KTTriangleUVMap::Setup(const CVector corners[3]) {
    m_first = 0;
    m_second = 2;
    const CVector edge = corners[2] - corners[1];
    const double ax = std::fabs(edge.x), ay = std::fabs(edge.y), az = std::fabs(edge.z);
    // The edge's longest axis gives Map the largest divisor.
    if (ax > ay && ax > az)
        m_axis = 0;
    else if (ay >= ax && ay > az)
        m_axis = 1;
    else
        m_axis = 2;

    CVector e = corners[1] - corners[2];
    e.Normalize();
    const CVector p = corners[0] - corners[2];
    CVector n = p.Dot(e) * e - p;
    n.Normalize();
    const double w = n.Dot(p);
    // n points from corner 0 to the edge and -w is the height, so afterwards n . x runs from 0 at
    // corner 0 to 1 on the edge.
    if (std::fabs(w) > 1e-10)
        n /= -w;
    m_normal.Set(float(n.x), float(n.y), float(n.z));
}

CSVector2D KTTriangleUVMap::Map(const CVector& x, const CVector corners[3], const CSVector2D& uv0,
                                const CSVector2D& uv1, const CSVector2D& uv2) const {
    const double a = double(m_normal.x) * x.x + double(m_normal.y) * x.y + double(m_normal.z) * x.z;
    // Written negated so that a NaN also returns uv0.
    if (!(a >= 1e-10))
        return uv0;
    const double p1 = Component(corners[1], m_axis), p2 = Component(corners[2], m_axis);
    const double span = p2 - p1;
    // With corners (0,0,0), (4,0,0), (0,4,0) and x = (1,1,0), a is 0.5, x / a is (2,2,0) and c is
    // 0.5.
    const double c = span != 0.0 ? (Component(x, m_axis) / a - p1) / span : 0.0;
    auto blend = [&](double v0, double v1, double v2) { return float(v0 + a * ((v1 + c * (v2 - v1)) - v0)); };
    return CSVector2D(blend(uv0.x, uv1.x, uv2.x), blend(uv0.y, uv1.y, uv2.y));
}

CSVector2D KTTriangleUVMap::MapNear(const CVector& point, const CVector p[3], const CSVector2D uv[3]) {
    // The farthest corner becomes the origin, keeping a away from zero near the point.
    int far = 0;
    for (int j = 1; j < 3; ++j)
        if ((p[j] - point).Length() > (p[far] - point).Length())
            far = j;
    const int next = (far + 1) % 3;
    const int prev = (far + 2) % 3;
    const CVector frame[3] = {CVector(), p[next] - p[far], p[prev] - p[far]};
    CVector normal;
    CVector::CrossProduct(frame[1], frame[2], normal);
    CVector x = point - p[far];
    const double length = normal.Length();
    if (length > 0) {
        normal = normal * (1 / length);
        x = x - normal * x.Dot(normal);
    }
    KTTriangleUVMap map;
    map.Setup(frame);
    return map.Map(x, frame, uv[far], uv[next], uv[prev]);
}
