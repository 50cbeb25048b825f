// CGAL references of the extrusion tests, kept out of the shared test header.

#include "ExtrusionTestSupport.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

namespace extrusiontest {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = Kernel::Point_2;
using Point3 = Kernel::Point_3;
using Polygon2 = CGAL::Polygon_2<Kernel>;
using Mesh = CGAL::Surface_mesh<Point3>;

// Points keep their stored order, so the signed area and the orientation taken from the polygon
// are those of the contour itself. The z coordinate is dropped.
Polygon2 ContourPolygon(const CExtrusionPath& c) {
    Polygon2 polygon;
    for (int i = 0; i < c.GetCount(); ++i) {
        const CSVector p = c.GetPoint(i);
        polygon.push_back(Point2(p.x, p.y));
    }
    return polygon;
}

} // namespace

double ContourArea(const CExtrusionPath& c) {
    return ContourPolygon(c).area();
}

bool ContourClockwise(const CExtrusionPath& c) {
    // CGAL requires a simple polygon for orientation(), while area() has no such precondition.
    return ContourPolygon(c).orientation() == CGAL::CLOCKWISE;
}

int CgalWinding(const std::vector<const CExtrusionPath*>& contours, double x, double y) {
    const Point2 p(x, y);
    int w = 0;
    for (const CExtrusionPath* c : contours) {
        const Polygon2 polygon = ContourPolygon(*c);
        // bounded_side() and orientation() both require a simple polygon, so a contour that
        // crosses itself or has under three points adds nothing to the winding.
        if (polygon.size() < 3 || !polygon.is_simple())
            continue;
        // A point exactly on an edge counts as outside. Inside a clockwise outer contour the sum
        // is 1; inside a counter-clockwise hole within it, 1 - 1 = 0.
        if (polygon.bounded_side(p) == CGAL::ON_BOUNDED_SIDE)
            w += polygon.orientation() == CGAL::CLOCKWISE ? 1 : -1;
    }
    return w;
}

MeshCheck CheckMesh(const CMeshVertexArray& vertices, const CMeshTriangleArray& triangles) {
    std::vector<Point3> points;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        const CSVector& p = vertices.PositionAt(i);
        points.emplace_back(p.x, p.y, p.z);
    }
    std::vector<std::vector<std::size_t>> faces;
    for (int t = 0; t < triangles.GetSize(); ++t) {
        const KTMeshTriangle& tri = triangles[t];
        faces.push_back({tri.vertices[0], tri.vertices[1], tri.vertices[2]});
    }
    MeshCheck check;
    namespace PMP = CGAL::Polygon_mesh_processing;
    // The conversion below has this test as its precondition. Faces are joined by vertex index,
    // not by position, so two vertices at one place stay apart and leave an open border there. The
    // early return leaves every flag false.
    if (!PMP::is_polygon_soup_a_polygon_mesh(faces))
        return check;
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, faces, mesh);
    check.valid = true;
    check.closed = CGAL::is_closed(mesh);
    // Outward orientation and volume are defined only for a closed mesh; otherwise they keep their
    // defaults.
    if (check.closed) {
        check.outward = PMP::is_outward_oriented(mesh);
        check.volume = PMP::volume(mesh);
    }
    return check;
}

} // namespace extrusiontest
