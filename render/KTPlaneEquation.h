#pragma once
// KTPlaneEquation: a x + b y + c z + d = 0; the default is the plane z = 0.

#include "foundation/CVector.h"

#include <cmath>

struct KTPlaneEquation {
    double a = 0.0, b = 0.0, c = 1.0, d = 0.0;

    void Set(double na, double nb, double nc, double nd) {
        a = na;
        b = nb;
        c = nc;
        d = nd;
    }
    double Evaluate(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // Divides all four by |(a, b, c)|; unchanged when that is 0.
    void Normalize() {
        double length = std::sqrt(a * a + b * b + c * c);
        if (length == 0.0)
            return;
        a /= length;
        b /= length;
        c /= length;
        d /= length;
    }
};
