#pragma once
// Helpers of the extrusion tests: a polygon path that flattens into its own corners, a builder that
// owns its mesh arrays, outlines made of polygons, and CGAL references for the cap region (winding
// and area) and for the closedness, orientation and volume of a built mesh.

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "geometry/KTExtrusionBuilder.h"
#include "geometry/KTPath.h"

namespace extrusiontest {

using Ring = std::vector<CVector>;

// A closed polygon that flattens into its corners (smooth when asked).
class PolygonPath : public KTPath {
public:
    explicit PolygonPath(Ring points, bool smooth = false) : m_points(std::move(points)), m_smooth(smooth) {}
    int AppendVertices(KTPathVertexArray& vertices, int) override {
        for (const CVector& p : m_points) {
            KTPathVertex v;
            v.SetPosition(p);
            v.SetFlags(m_smooth ? KTPathVertex::kSmooth : 0);
            vertices.Add(v);
        }
        return m_points.empty() ? 0 : 1;
    }
    bool IsValidOutline(bool) override { return m_points.size() > 2; }

private:
    Ring m_points;
    bool m_smooth;
};

inline Ring Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
}

inline Ring Circle(double cx, double cy, double r, int n) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0});
    }
    return ring;
}

// A builder over arrays of its own.
class TestBuilder : public KTExtrusionBuilder {
public:
    CMeshVertexArray vertices;
    CSVectorArray normals;
    CMeshTriangleArray triangles;

    void SetStyle(uint32_t style, uint32_t sides = 2, float bevel = 0.03f) {
        m_bevelStyle = style;
        m_bevelSides = sides;
        m_bevelDepth = bevel;
    }
    void SetSizeDirect(const CVector& size) { m_size = size; }
    void SetMeshQualityDirect(int q) { m_meshQuality = q; }
    void SetFlagsDirect(uint32_t f) { m_flags = f; }

    // Flattening through separation, as a build prepares its contours.
    void Prepare(KTPathList& outline) {
        FlattenOutline(outline);
        ClassifyContours();
        ComputeCornerNormals();
        m_vertices.FreeExtra();
        SeparateCoincidentPoints();
    }
    // A whole build of the outline's mesh (the scratch storage stays for inspection).
    void Build(KTPathList& outline, bool capsOnly = false) {
        Prepare(outline);
        BuildMeshFromContours(capsOnly);
    }

protected:
    CMeshVertexArray& MeshVertices() override { return vertices; }
    CSVectorArray& MeshNormals() override { return normals; }
    CMeshTriangleArray& MeshTriangles() override { return triangles; }
};

// An outline list of polygon paths (undo-managed, released by the list).
class Outline {
public:
    KTPathList list{10};
    Outline& Add(Ring ring, bool smooth = false) {
        KTUndoSuppressor suppress;
        PolygonPath* path = new PolygonPath(std::move(ring), smooth);
        path->EnableUndo();
        list.AddTail(path);
        return *this;
    }
};

// CGAL's signed area and orientation of a contour's points as the triangulation got them (single
// precision); outer contours run clockwise, so their area is negative.
double ContourArea(const CExtrusionPath& c);
bool ContourClockwise(const CExtrusionPath& c);

// Non-zero winding of the contours around a point, by CGAL's point location in each polygon.
int CgalWinding(const std::vector<const CExtrusionPath*>& contours, double x, double y);

struct MeshCheck {
    bool valid = false;
    bool closed = false;
    bool outward = false;
    double volume = 0.0;
};

// The triangles of the arrays as a CGAL surface mesh: closed, outward, volume.
MeshCheck CheckMesh(const CMeshVertexArray& vertices, const CMeshTriangleArray& triangles);

// The edges that break a closed, consistently oriented surface: a directed edge (a, b) must be used by
// exactly one triangle and (b, a) by exactly one other. Counts the directed edges that fail, and
// the triangles with two corners on one vertex.
struct EdgeCheck {
    int badEdges = 0;
    int degenerate = 0;
    bool Closed() const { return badEdges == 0 && degenerate == 0; }
};
inline EdgeCheck CheckEdges(const CMeshTriangleArray& triangles) {
    EdgeCheck check;
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < triangles.GetSize(); ++t) {
        const KTMeshTriangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int a = tri.vertices[k], b = tri.vertices[(k + 1) % 3];
            if (a == b)
                ++check.degenerate;
            ++uses[{a, b}];
        }
    }
    for (const auto& [edge, count] : uses) {
        const auto back = uses.find({edge.second, edge.first});
        const int reverse = back == uses.end() ? 0 : back->second;
        if (count != 1 || reverse != 1)
            ++check.badEdges;
    }
    return check;
}

} // namespace extrusiontest
