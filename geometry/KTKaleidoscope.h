#pragma once
// The kaleidoscope construction of the polyhedron object: the orbit of a spherical triangle under its
// three mirrors, the images of a generating point as vertices and its images around the triangle's
// corners as faces. Works on the unit sphere; the object scales and stores the result.

#include <array>
#include <vector>

#include "foundation/CVector.h"

namespace KTKaleidoscope {

// Rows of the kind table: corner 1 has angle pi b / a, corner 2 angle pi d / c, corner 0 a right angle.
struct Kind {
    int a, b, c, d;
};
constexpr int kKindCount = 5;
extern const Kind kKinds[kKindCount];

struct Polyhedron {
    // Unit-sphere vertices (face centres may lie off the sphere), merged within 0.01 per coordinate.
    std::vector<CVector> vertices;
    // Corners counter-clockwise seen from outside.
    std::vector<std::array<int, 3>> triangles;
};

// kind must lie in 0 .. kKindCount - 1. u and w are the weights of the triangle's corners 2 and 1
// (scaled down to a sum of 1 when above); heights are the three face families' centre heights as
// fractions of the centroid's distance.
Polyhedron Build(int kind, float u, float w, const float heights[3]);

} // namespace KTKaleidoscope
