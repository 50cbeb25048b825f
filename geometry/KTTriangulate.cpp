#include "geometry/KTTriangulate.h"

#include "foundation/KTException.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_criteria_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase =
    CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel, CGAL::Delaunay_mesh_vertex_base_2<Kernel>>;
struct FaceInfo {
    int nesting = -1; // crossings of segments from the outside; above 0 is enclosed
};
using FaceBase = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel, CGAL::Delaunay_mesh_face_base_2<Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Segments of a graph may cross: their crossings become points.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Marks every face with its nesting level, flooding from the infinite face across unconstrained
// edges and stepping one level across each segment.
void MarkDomains(Cdt& cdt) {
    std::deque<std::pair<Cdt::Face_handle, int>> borders;
    borders.emplace_back(cdt.infinite_face(), 0);
    while (!borders.empty()) {
        auto [start, level] = borders.front();
        borders.pop_front();
        if (start->info().nesting != -1) {
            continue;
        }
        std::deque<Cdt::Face_handle> queue{start};
        start->info().nesting = level;
        while (!queue.empty()) {
            Cdt::Face_handle f = queue.front();
            queue.pop_front();
            for (int i = 0; i < 3; ++i) {
                Cdt::Face_handle n = f->neighbor(i);
                if (n->info().nesting != -1) {
                    continue;
                }
                if (cdt.is_constrained(Cdt::Edge(f, i))) {
                    borders.emplace_back(n, level + 1);
                } else {
                    n->info().nesting = level;
                    queue.push_back(n);
                }
            }
        }
    }
}

// Refines the faces enclosed by segments until no angle is below the minimum, with at
// most maxPoints new points.
void Refine(Cdt& cdt, double minimumAngle, size_t maxPoints) {
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) {
        f->set_in_domain(!cdt.is_infinite(f) && f->info().nesting > 0);
    }
    const double s = std::sin(minimumAngle * 3.14159265358979323846 / 180.0);
    CGAL::Delaunay_mesher_2<Cdt, CGAL::Delaunay_mesh_criteria_2<Cdt>> mesher(
        cdt, CGAL::Delaunay_mesh_criteria_2<Cdt>(s * s));
    mesher.init(true);
    const size_t limit = cdt.number_of_vertices() + maxPoints;
    while (!mesher.is_refinement_done() && cdt.number_of_vertices() < limit) {
        mesher.step_by_step_refine_mesh();
    }
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) {
        f->info().nesting = -1;
    }
    MarkDomains(cdt);
}

void Triangulate(bool graph, double quality, const KTTriangulateIO& in, KTTriangulateIO& out);

} // namespace

void KTTriangulate(const char* switches, const KTTriangulateIO& in, KTTriangulateIO& out) {
    bool graph = false;
    double quality = 0.0;
    for (const char* s = switches; s != nullptr && *s != '\0'; ++s) {
        switch (*s) {
        case 'p':
            graph = true;
            break;
        case 'q': {
            // A minimum angle in degrees; 20 when none is given.
            char* end = nullptr;
            const double angle = std::strtod(s + 1, &end);
            quality = end != s + 1 ? angle : 20.0;
            if (!(quality > 0.0 && quality <= 30.0)) {
                ThrowMemoryException();
            }
            if (end != s + 1) {
                s = end - 1;
            }
            break;
        }
        case 'z':
        case 'O':
        case 'X':
        case 'Q':
        case '-':
        case ' ':
            break;
        default:
            ThrowMemoryException();
        }
    }
    const size_t n = in.points.size() / 2;
    if (in.segments.size() % 2 != 0) {
        ThrowMemoryException();
    }
    for (int32_t s : in.segments) {
        if (s < 0 || static_cast<size_t>(s) >= n) {
            ThrowMemoryException();
        }
    }
    for (double v : in.points) {
        if (!std::isfinite(v)) {
            ThrowMemoryException();
        }
    }
    // CGAL's own failures (a precondition, an allocation) end here as the memory exception too.
    bool failed = false;
    try {
        Triangulate(graph, quality, in, out);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        out = KTTriangulateIO{};
        ThrowMemoryException();
    }
}

namespace {

void Triangulate(bool graph, double quality, const KTTriangulateIO& in, KTTriangulateIO& out) {
    const size_t n = in.points.size() / 2;
    out = KTTriangulateIO{};
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles(n);
    for (size_t i = 0; i < n; ++i) {
        handles[i] = cdt.insert(Cdt::Point(in.points[2 * i], in.points[2 * i + 1]));
    }
    if (graph) {
        for (size_t s = 0; s + 1 < in.segments.size(); s += 2) {
            Cdt::Vertex_handle a = handles[static_cast<size_t>(in.segments[s])];
            Cdt::Vertex_handle b = handles[static_cast<size_t>(in.segments[s + 1])];
            if (a != b) {
                cdt.insert_constraint(a, b);
            }
        }
    }
    // Points all on one line (or fewer than three) enclose nothing: no faces to mark or keep.
    const bool flat = cdt.dimension() < 2;
    if (graph && !flat) {
        MarkDomains(cdt);
        if (quality > 0.0) {
            // Bounded so that a graph with tiny features cannot grow without end.
            Refine(cdt, quality, std::max<size_t>(4 * n, 65536));
        }
    }
    // Every vertex learns its first input index; points made by crossing segments or by the
    // refinement get the next ones.
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        v->info() = -1;
    }
    for (size_t i = 0; i < n; ++i) {
        if (handles[i]->info() == -1) {
            handles[i]->info() = static_cast<int32_t>(i);
        }
    }
    out.points = in.points;
    out.pointMarkers = in.pointMarkers;
    out.pointMarkers.resize(n, 0);
    int32_t next = static_cast<int32_t>(n);
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        if (v->info() == -1) {
            v->info() = next++;
            out.points.push_back(v->point().x());
            out.points.push_back(v->point().y());
            out.pointMarkers.push_back(-1);
        }
    }
    for (auto f = cdt.finite_faces_begin(); !flat && f != cdt.finite_faces_end(); ++f) {
        // As the classic triangulator without a holes list: every face enclosed by segments stays.
        if (graph && f->info().nesting < 1) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            out.triangles.push_back(f->vertex(k)->info());
        }
    }
}

} // namespace
