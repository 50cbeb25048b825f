#pragma once
// The constrained triangulation with every point located from CGAL's default start face, as
// KTTriangulate built it before; the identity tests compare with it.

#include "geometry/KTTriangulate.h"

namespace reference {

void Triangulate(const char* switches, const KTTriangulateIO& in, KTTriangulateIO& out);

} // namespace reference
