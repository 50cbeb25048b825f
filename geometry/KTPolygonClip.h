#pragma once
// The two-dimensional polygon clipper: difference, intersection, exclusive-or and union of general
// polygons (any number of contours, holes, self-intersections, shared edges) by a scan-beam sweep.
// Each operand is read even-odd; its hole flags are not consulted. Free functions over plain
// records; every array of a result is allocated with new[] and released by the free functions.

#include <cstdint>
#include <cstdio>

struct KTClipVertex {
    double x;
    double y;
};

struct KTClipContour {
    int32_t numVertices;
    KTClipVertex* vertices; // null when numVertices is 0
    int32_t* tags;          // one per vertex; null when numVertices is 0 (and in triangle strips)
};

struct KTClipPolygon {
    int32_t numContours;
    int32_t* holes; // 1 hole, 0 outer contour
    KTClipContour* contours;
    double area; // 0 until KTPolygonArea fills it
};

struct KTClipTristrip {
    int32_t numStrips;
    KTClipContour* strips;
};

enum KTClipOperation : int32_t {
    KTClipDifference = 0, // subject minus clip
    KTClipIntersection = 1,
    KTClipXor = 2,
    KTClipUnion = 3,
};

// Fills result (an empty record distinct from both inputs) with the operation applied to subject
// and clip. The inputs are left as they were.
void KTPolygonClip(KTClipOperation op, const KTClipPolygon* subject, const KTClipPolygon* clip,
                   KTClipPolygon* result);

// Fills result (an empty record) with the area of the operation as triangle strips: each strip's
// vertices alternate between its left and its right side (left first), and its tag array is null.
// The strips are the trapezoids between the result's edges in each band between consecutive vertex
// heights, chained upwards while a trapezoid continues the one below it.
void KTTristripClip(KTClipOperation op, const KTClipPolygon* subject, const KTClipPolygon* clip,
                    KTClipTristrip* result);
// The polygon's own area (even-odd) as triangle strips.
void KTPolygonToTristrip(const KTClipPolygon* polygon, KTClipTristrip* result);

KTClipPolygon* KTNewPolygon();
// Appends a deep copy of contour with its hole flag.
void KTAddContour(KTClipPolygon* polygon, const KTClipContour* contour, int32_t hole);
// Appends one outer contour of the points' x and y (points are triples of doubles), all with tag.
void KTAddPointContour(const double* points, int32_t numPoints, int32_t tag, KTClipPolygon* polygon);
KTClipPolygon* KTNewPointPolygon(const double* points, int32_t numPoints, int32_t tag);
class KTBOPPolygon;
// Appends one outer contour of the x and y of a boolean polygon's corner points, tags 0.
void KTAddBOPPolygonContour(const KTBOPPolygon* polygon, KTClipPolygon* result);
KTClipPolygon* KTNewBOPPolygonPolygon(const KTBOPPolygon* polygon);
// Deep copy; null for null.
KTClipPolygon* KTCopyPolygon(const KTClipPolygon* polygon);
// Frees the contours and arrays; the record stays, with no contours.
void KTFreePolygonContours(KTClipPolygon* polygon);
void KTDeletePolygon(KTClipPolygon* polygon);
void KTFreeTristrip(KTClipTristrip* tristrip);

// Replaces each run of consecutive vertices within 1e-10 of the run's first vertex by the run's
// average, per contour.
void KTMergeCloseVertices(KTClipPolygon* polygon);
// Every coordinate c becomes trunc(c * 20) / 20.
void KTSnapPolygonToGrid(KTClipPolygon* polygon);
// Twice the signed area; positive for counter-clockwise order; 0 for null or fewer than 3 vertices.
double KTContourArea(const KTClipVertex* vertices, int32_t numVertices);
// Sets polygon->area to the sum of KTContourArea over its contours and returns it; 0 for null.
double KTPolygonArea(KTClipPolygon* polygon);

// Reads the text form (contour count; per contour its vertex count, its hole flag when readHoles is
// set, then one "x y" pair per vertex) into an empty polygon; tags read as 0. Every count and value
// is checked: on malformed or truncated input the polygon is left empty and false is returned.
bool KTReadPolygon(FILE* stream, bool readHoles, KTClipPolygon* polygon);
// Writes the text form, one value or pair per line, coordinates with 15 decimals. False when the
// stream reports a write error.
bool KTWritePolygon(FILE* stream, bool writeHoles, const KTClipPolygon* polygon);
