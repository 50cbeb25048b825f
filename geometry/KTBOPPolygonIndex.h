#pragma once
// The small records of the boolean operation on meshes: a polygon's corner loop (point indices into
// its set's shared point array, with a texture coordinate each), the plane equation with the
// comparison that decides coplanarity, and the shared plane object of the polygons cut from one
// triangle.

#include "foundation/CVector.h"

#include <cstdint>

class KTBOPPolygonIndex {
public:
    explicit KTBOPPolygonIndex(int32_t capacity);
    KTBOPPolygonIndex(const KTBOPPolygonIndex&) = delete;
    KTBOPPolygonIndex& operator=(const KTBOPPolygonIndex&) = delete;
    virtual ~KTBOPPolygonIndex();

    // Whether one of the corners in use holds this point index.
    bool Contains(int32_t vertex) const;
    void Clear() { count = 0; }
    // Grows both arrays to n entries (new texture coordinates (0, 0)) when they are smaller.
    void Reserve(int32_t n);
    // Appends a corner, growing by five entries when full; returns its position.
    int32_t Add(int32_t vertex, const CSVector2D& uv);
    // Appends a corner with texture coordinate (0, 0); its position.
    int32_t AddIndex(int32_t vertex) { return Add(vertex, CSVector2D()); }
    // Inserts a corner at position + 1, growing by five entries first when count + 1 >= capacity.
    void InsertAfter(int32_t position, int32_t vertex, const CSVector2D& uv);

    // The ring of corners: the position after i (0 after the last) and before i (the last before 0),
    // -1 for a position outside the ring; the point index at that position, 0 outside.
    int32_t NextIndex(int32_t i) const { return Inside(i) ? (i + 1 == count ? 0 : i + 1) : -1; }
    int32_t PrevIndex(int32_t i) const { return Inside(i) ? (i == 0 ? count - 1 : i - 1) : -1; }
    int32_t NextVertex(int32_t i) const { return Inside(i) ? vertices[NextIndex(i)] : 0; }
    int32_t PrevVertex(int32_t i) const { return Inside(i) ? vertices[PrevIndex(i)] : 0; }
    // The point index at a position, -1 outside; setting outside does nothing.
    int32_t GetAt(int32_t i) const { return Inside(i) ? vertices[i] : -1; }
    void SetAt(int32_t i, int32_t vertex) {
        if (Inside(i))
            vertices[i] = vertex;
    }

    bool Inside(int32_t i) const { return i >= 0 && i < count; }

    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* vertices = nullptr;
    CSVector2D* uv = nullptr;
};

struct KTPlaneEquation {
    double a = 0, b = 0, c = 1, d = 0;

    double Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // Normals within 1e-7 per component and d within 0.001; opposite normals are not equal.
    bool Equals(const KTPlaneEquation& other) const;
};

class KTBOPPolygonPlane {
public:
    KTBOPPolygonPlane() = default;
    virtual ~KTBOPPolygonPlane() = default;

    KTPlaneEquation equation; // (0, 0, 1, 0) on construction
};
