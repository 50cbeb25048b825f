#pragma once
// Two-dimensional constrained triangulation of a planar straight-line graph, taking the switches of
// the classic triangulator ("p" the input is a graph of points and segments whose outside is
// removed, "z" numbering from zero, "O" no holes list, "q<angle>" refinement by added points until
// no triangle has an angle below the given degrees (20 without a number; at most 20.7, the bound
// the refinement is sure to reach), "X" and "Q" accepted and ignored). Backed by CGAL's constrained
// Delaunay triangulation and Delaunay mesher; CGAL stays inside the .cpp.

#include <cstdint>
#include <vector>

struct KTTriangulateIO {
    std::vector<double> points;          // x, y per point
    std::vector<int32_t> pointMarkers;   // one per point
    std::vector<int32_t> segments;       // two point indices per segment
    std::vector<int32_t> segmentMarkers; // one per segment
    std::vector<int32_t> triangles;      // three point indices per triangle (output)
    // Output: the points that split each segment, in order from its first point to its second (the
    // points of segment s are segmentSplits[segmentSplitStarts[s]] up to segmentSplitStarts[s + 1]).
    // A segment that could not be followed through the triangulation lists none.
    std::vector<int32_t> segmentSplits;
    std::vector<int32_t> segmentSplitStarts; // one per segment, and one more
};

// Fills out with the points (the input points first, each with its marker, then the points added at
// segment crossings and by refinement, marked with their segment's marker, or 0 inside) and the
// triangles of the region the segments enclose, and which points split each segment. Raises the foundation's
// memory exception where the classic triangulator would stop with an error: bad switches, a segment naming no
// point, a point that is not a number, a failure inside CGAL.
void KTTriangulate(const char* switches, const KTTriangulateIO& in, KTTriangulateIO& out);
