/*
 * Maps window points onto a virtual ball and measures turns and rolls between them.
 * KTTrackballPoint returns pixels, and KTTrackballTurn needs unit vectors, because it takes acos
 * of their plain dot product.
 */
#include "modeler/KTTrackball.h"

#include <algorithm>
#include <cmath>

namespace {

double Clamped(double value) {
    return std::max(-1.0, std::min(1.0, value));
}

CVector Cross(const CVector& a, const CVector& b) {
    CVector out;
    CVector::CrossProduct(a, b, out);
    return out;
}

} // namespace

CVector KTTrackballPoint(double x, double y, double width, double height) {
    const double r = std::min(width, height) / 2.0;
    const double dx = x - width / 2.0, dy = height / 2.0 - y;
    // In a 200 by 100 view r is 50: the centre gives (0, 0, 50) and the window point (130, 50)
    // gives (30, 0, 40).
    const double zz = r * r - dx * dx - dy * dy;
    return CVector(dx, dy, zz > 0.0 ? std::sqrt(zz) : 0.0);
}

CVector KTTrackballNormalised(const CVector& v) {
    const double length = v.Length();
    return length > 0.0 ? v * (1.0 / length) : v;
}

bool KTTrackballTurn(const CVector& s, const CVector& q, CVector& axis, double& radians) {
    const CVector c = Cross(q, s);
    const double length = c.Length();
    if (!(length > 0.0))
        return false;
    axis = c * (1.0 / length);
    radians = std::acos(Clamped(s.Dot(q)));
    return true;
}

double KTTrackballRoll(const CVector& s, const CVector& q) {
    const CVector a = CVector(s.x, s.y, 0.0), b = CVector(q.x, q.y, 0.0);
    if (!(a.Length() > 0.0) || !(b.Length() > 0.0))
        return 0.0;
    const CVector na = KTTrackballNormalised(a), nb = KTTrackballNormalised(b);
    const double angle = std::acos(Clamped(na.Dot(nb)));
    // From (1, 0) to (0, 1) the z is 1, which gives +pi/2; the reverse gives -pi/2.
    return Cross(na, nb).z > 0.0 ? angle : -angle;
}
