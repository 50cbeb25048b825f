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
    if (std::fabs(w) > 1e-10)
        n /= -w;
    m_normal.Set(float(n.x), float(n.y), float(n.z));
}

CSVector2D KTTriangleUVMap::Map(const CVector& x, const CVector corners[3], const CSVector2D& uv0,
                                const CSVector2D& uv1, const CSVector2D& uv2) const {
    const double a = double(m_normal.x) * x.x + double(m_normal.y) * x.y + double(m_normal.z) * x.z;
    if (!(a >= 1e-10))
        return uv0;
    const double p1 = Component(corners[1], m_axis), p2 = Component(corners[2], m_axis);
    const double span = p2 - p1;
    const double c = span != 0.0 ? (Component(x, m_axis) / a - p1) / span : 0.0;
    auto blend = [&](double v0, double v1, double v2) { return float(v0 + a * ((v1 + c * (v2 - v1)) - v0)); };
    return CSVector2D(blend(uv0.x, uv1.x, uv2.x), blend(uv0.y, uv1.y, uv2.y));
}
