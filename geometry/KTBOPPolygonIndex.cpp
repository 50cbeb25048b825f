/*
 * Keeps a polygon's corner loop in two parallel arrays that grow together, so entry i of both
 * describes one corner, and compares plane equations within tolerances.
 */
#include "geometry/KTBOPPolygonIndex.h"

#include <algorithm>
#include <cmath>

KTBOPPolygonIndex::KTBOPPolygonIndex(int32_t capacity_) : capacity(std::max(capacity_, 0)) {
    vertices = new int32_t[static_cast<size_t>(capacity)]();
    uv = new CSVector2D[static_cast<size_t>(capacity)];
}

KTBOPPolygonIndex::~KTBOPPolygonIndex() {
    delete[] vertices;
    delete[] uv;
}

bool KTBOPPolygonIndex::Contains(int32_t vertex) const {
    return std::find(vertices, vertices + count, vertex) != vertices + count;
}

void KTBOPPolygonIndex::Reserve(int32_t n) {
    if (capacity >= n) {
        return;
    }
    int32_t* v = new int32_t[static_cast<size_t>(n)]();
    CSVector2D* t = new CSVector2D[static_cast<size_t>(n)];
    std::copy(vertices, vertices + count, v);
    std::copy(uv, uv + count, t);
    // Pointers taken from vertices or uv before growth dangle from here on.
    delete[] vertices;
    delete[] uv;
    vertices = v;
    uv = t;
    capacity = n;
}

int32_t KTBOPPolygonIndex::Add(int32_t vertex, const CSVector2D& texture) {
    if (count >= capacity) {
        Reserve(capacity + 5);
    }
    vertices[count] = vertex;
    uv[count] = texture;
    return count++;
}

void KTBOPPolygonIndex::InsertAfter(int32_t position, int32_t vertex, const CSVector2D& texture) {
    if (count + 1 >= capacity) {
        Reserve(capacity + 5);
    }
    // Position -1 inserts before the first corner; with count 3, position 2 gives 3, between last
    // and first in the ring.
    const int32_t at = std::clamp(position + 1, 0, count);
    // Shifts from the end because the ranges overlap.
    std::copy_backward(vertices + at, vertices + count, vertices + count + 1);
    std::copy_backward(uv + at, uv + count, uv + count + 1);
    vertices[at] = vertex;
    uv[at] = texture;
    ++count;
}

// Coefficients are compared unscaled, so one plane written at two scales is unequal; a NaN also
// gives false.
bool KTPlaneEquation::Equals(const KTPlaneEquation& o) const {
    return std::fabs(a - o.a) < 1e-7 && std::fabs(b - o.b) < 1e-7 && std::fabs(c - o.c) < 1e-7 &&
           std::fabs(d - o.d) < 0.001;
}
