#pragma once
// Two-dimensional constrained triangulation of a planar straight-line graph, taking the switches of
// the classic triangulator ("p" the input is a graph of points and segments whose outside is
// removed, "z" numbering from zero, "O" no holes list, "q<angle>" refinement until no new angle is
// below the minimum angle, "X" and "Q" accepted and ignored). Backed by CGAL's constrained Delaunay
// triangulation and Delaunay mesher; CGAL stays inside the .cpp.

#include <cstdint>
#include <vector>

struct KTTriangulateIO {
    std::vector<double> points;          // x, y per point
    std::vector<int32_t> pointMarkers;   // one per point
    std::vector<int32_t> segments;       // two point indices per segment
    std::vector<int32_t> segmentMarkers; // one per segment
    std::vector<int32_t> triangles;      // three point indices per triangle (output)
};

// Fills out with the points (the input points first, each with its marker) and the triangles of
// the region the segments enclose; points the triangulation adds have marker -1. Raises the
// foundation's memory exception where the classic triangulator would stop with an error: bad
// switches, a segment naming no point, a point that is not a number, a failure inside CGAL.
void KTTriangulate(const char* switches, const KTTriangulateIO& in, KTTriangulateIO& out);
