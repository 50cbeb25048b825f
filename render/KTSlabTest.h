#pragma once

#include <algorithm>

// The slab test of a ray against an axis-aligned box given by its minimum corner and size, through the
// ray's inverse direction; axes the ray runs parallel to test the origin against the slab instead. The
// entry distance is set on a hit. Corner and size are widened to double before any arithmetic.
namespace kt {

template <typename Scalar, typename Flag>
inline bool SlabEntry(const Scalar minimum[3], const Scalar size[3], const double origin[3],
                      const double inverse[3], const Flag nonZero[3], const Flag positive[3], double& entry) {
    constexpr double kTolerance = 1e-10, kFar = 2e10;
    double t0 = -kFar, t1 = kFar;
    for (int axis = 0; axis < 3; ++axis) {
        const double m = minimum[axis], s = size[axis];
        if (!nonZero[axis]) {
            if (origin[axis] < m || origin[axis] > m + s)
                return false;
            continue;
        }
        const double a = (m - origin[axis]) * inverse[axis];
        const double b = a + s * inverse[axis];
        const double axisEntry = positive[axis] ? a : b;
        const double axisExit = positive[axis] ? b : a;
        if (axis == 0) {
            t0 = axisEntry;
            t1 = axisExit;
            if (t1 < kTolerance || t1 < t0)
                return false;
            continue;
        }
        t1 = std::min(t1, axisExit);
        if (t1 < kTolerance)
            return false;
        t0 = std::max(t0, axisEntry);
        if (t1 < t0)
            return false;
    }
    entry = t0;
    return true;
}

} // namespace kt
