// The primitive meshes measured by CGAL's polygon-mesh processing.
#include <gtest/gtest.h>

#include "tests/geometry/PrimitiveTestSupport.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <vector>

namespace primitivetest {

Solid Measure(const CMeshObject& mesh) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
    namespace PMP = CGAL::Polygon_mesh_processing;
    Mesh sm;
    std::vector<Mesh::Vertex_index> index;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) {
        const CSVector p = mesh.GetVertices()[i].position;
        index.push_back(sm.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    }
    Solid s;
    s.built = true;
    // add_face returns the null face for a triangle that would break the manifold, such as a third
    // one on the same edge. The loop goes on after a refusal, but built stays false.
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const KTMeshTriangle& tri = mesh.GetTriangle(t);
        if (sm.add_face(index[tri.vertices[0]], index[tri.vertices[1]], index[tri.vertices[2]]) ==
            Mesh::null_face())
            s.built = false;
    }
    // After a refused triangle, or with no triangles at all, closed and outward stay false and
    // area and volume stay 0. An empty mesh still reports built as true.
    if (!s.built || sm.number_of_faces() == 0)
        return s;
    s.closed = CGAL::is_closed(sm);
    s.area = CGAL::to_double(PMP::area(sm));
    // CGAL defines orientation and volume for closed surfaces only, so an open mesh reports just
    // its area.
    if (s.closed) {
        s.outward = PMP::is_outward_oriented(sm);
        s.volume = CGAL::to_double(PMP::volume(sm));
    }
    return s;
}

} // namespace primitivetest
