// The triangulation as it was before insertions were located from the last point, kept as the
// reference: every point located from the default start face.
#include "ReferenceTriangulate.h"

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
#include <limits>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase =
    CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel, CGAL::Delaunay_mesh_vertex_base_2<Kernel>>;
struct FaceInfo {
    int nesting = -1; // crossings of segments from the outside; above 0 is enclosed
};
using FaceBase0 = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBaseC = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceBase0>;
using FaceBase1 = CGAL::Constrained_Delaunay_triangulation_face_base_2<Kernel, FaceBaseC>;
using FaceBase = CGAL::Delaunay_mesh_face_base_2<Kernel, FaceBase1>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Segments of a graph may cross: their crossings become points.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Criteria = CGAL::Delaunay_mesh_criteria_2<Cdt>;

// The largest minimum angle the refinement is sure to reach (sin^2 of it is 0.125): asked for more,
// it could run without end.
constexpr double kMaxQualityAngle = 20.7;

// Reads the number after "q": digits with an optional fraction. Without one, 20 degrees.
double ParseAngle(const char*& s) {
    char* end = nullptr;
    const double angle = std::strtod(s + 1, &end);
    if (end == s + 1) {
        return 20.0;
    }
    s = end - 1;
    return angle;
}

// The marker of a point the triangulation added: on a segment, that segment's marker (the nearest
// input segment); inside, 0. Quadratic: only for points whose segment was not found by following it.
int32_t AddedPointMarker(const Cdt& cdt, Cdt::Vertex_handle v, const KTTriangulateIO& in) {
    bool onSegment = false;
    Cdt::Edge_circulator e = cdt.incident_edges(v);
    const Cdt::Edge_circulator first = e;
    if (e != nullptr) {
        do {
            onSegment = onSegment || (!cdt.is_infinite(*e) && cdt.is_constrained(*e));
        } while (++e != first);
    }
    if (!onSegment) {
        return 0;
    }
    const double x = v->point().x();
    const double y = v->point().y();
    double best = std::numeric_limits<double>::max();
    int32_t marker = 0;
    for (size_t s = 0; s + 1 < in.segments.size(); s += 2) {
        const double ax = in.points[2 * static_cast<size_t>(in.segments[s])];
        const double ay = in.points[2 * static_cast<size_t>(in.segments[s]) + 1];
        const double dx = in.points[2 * static_cast<size_t>(in.segments[s + 1])] - ax;
        const double dy = in.points[2 * static_cast<size_t>(in.segments[s + 1]) + 1] - ay;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0;
        t = std::min(1.0, std::max(0.0, t));
        const double d = std::hypot(ax + t * dx - x, ay + t * dy - y);
        if (d < best) {
            best = d;
            marker = s / 2 < in.segmentMarkers.size() ? in.segmentMarkers[s / 2] : 0;
        }
    }
    return marker;
}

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

// The vertices on segment a -> b between its ends, in order: from a, along the constrained edge that
// points most nearly towards b, until b. The refinement's points are constructed (not exactly on the
// line), so the direction is compared rather than tested for collinearity. False when the walk does
// not reach b.
bool FollowSegment(const Cdt& cdt, Cdt::Vertex_handle a, Cdt::Vertex_handle b, size_t limit,
                   std::vector<int32_t>& chain) {
    chain.clear();
    const double dx = b->point().x() - a->point().x(), dy = b->point().y() - a->point().y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0))
        return false;
    Cdt::Vertex_handle at = a, previous;
    for (size_t step = 0; step <= limit; ++step) {
        Cdt::Vertex_handle best;
        double bestCos = 0.5;
        Cdt::Edge_circulator e = cdt.incident_edges(at);
        const Cdt::Edge_circulator first = e;
        if (e != nullptr) {
            do {
                if (cdt.is_infinite(*e) || !cdt.is_constrained(*e))
                    continue;
                const Cdt::Face_handle f = e->first;
                Cdt::Vertex_handle w = f->vertex(Cdt::cw(e->second));
                if (w == at)
                    w = f->vertex(Cdt::ccw(e->second));
                if (w == previous)
                    continue;
                const double ux = w->point().x() - at->point().x(), uy = w->point().y() - at->point().y();
                const double u = std::hypot(ux, uy);
                const double c = u > 0 ? (ux * dx + uy * dy) / (u * length) : 0.0;
                if (c > bestCos) {
                    bestCos = c;
                    best = w;
                }
            } while (++e != first);
        }
        if (best == Cdt::Vertex_handle())
            return false;
        if (best == b)
            return true;
        chain.push_back(best->info());
        previous = at;
        at = best;
    }
    return false;
}

void Build(bool graph, double quality, const KTTriangulateIO& in, KTTriangulateIO& out);

} // namespace

void reference::Triangulate(const char* switches, const KTTriangulateIO& in, KTTriangulateIO& out) {
    bool graph = false;
    double quality = 0;
    for (const char* s = switches; s != nullptr && *s != '\0'; ++s) {
        switch (*s) {
        case 'p':
            graph = true;
            break;
        case 'q':
            quality = ParseAngle(s);
            if (!(quality >= 0)) {
                ThrowMemoryException();
            }
            break;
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
        Build(graph, quality, in, out);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        out = KTTriangulateIO{};
        ThrowMemoryException();
    }
}

namespace {

void Build(bool graph, double quality, const KTTriangulateIO& in, KTTriangulateIO& out) {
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
    // The region, as the classic triangulator keeps it without a holes list: every face enclosed by
    // segments (every finite face without a graph). Holes and the overlaps of crossing outlines stay;
    // callers choose their triangles by winding. Points all on one line enclose nothing.
    const bool flat = cdt.dimension() < 2;
    if (graph && !flat) {
        MarkDomains(cdt);
    }
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) {
        f->set_in_domain(!flat && !cdt.is_infinite(f) && (!graph || f->info().nesting > 0));
    }
    if (quality > 0 && cdt.dimension() == 2) {
        const double angle = std::min(quality, kMaxQualityAngle) * M_PI / 180;
        CGAL::Delaunay_mesher_2<Cdt, Criteria> mesher(cdt, Criteria(std::sin(angle) * std::sin(angle)));
        mesher.init(true);
        mesher.refine_mesh();
    }
    // Every vertex keeps its first input index; points made by crossing segments or by the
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
    std::vector<Cdt::Vertex_handle> added;
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        if (v->info() == -1) {
            v->info() = next++;
            added.push_back(v);
            out.points.push_back(v->point().x());
            out.points.push_back(v->point().y());
        }
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->is_in_domain()) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            out.triangles.push_back(f->vertex(k)->info());
        }
    }
    // The points on each segment: those the refinement or a crossing added, and input points that lie
    // on it.
    const size_t segmentCount = graph ? in.segments.size() / 2 : 0;
    out.segmentSplitStarts.assign(segmentCount + 1, 0);
    std::vector<int32_t> chain;
    for (size_t s = 0; s < segmentCount; ++s) {
        out.segmentSplitStarts[s] = int32_t(out.segmentSplits.size());
        const Cdt::Vertex_handle a = handles[static_cast<size_t>(in.segments[2 * s])];
        const Cdt::Vertex_handle b = handles[static_cast<size_t>(in.segments[2 * s + 1])];
        if (a != b && !flat && FollowSegment(cdt, a, b, size_t(next), chain)) {
            out.segmentSplits.insert(out.segmentSplits.end(), chain.begin(), chain.end());
        }
    }
    out.segmentSplitStarts[segmentCount] = int32_t(out.segmentSplits.size());
    // Added points take the marker of the segment they split; one on a segment that could not be
    // followed, that of the nearest segment; one inside, 0.
    out.pointMarkers.resize(n + added.size(), -1);
    for (size_t s = 0; s < segmentCount; ++s) {
        const int32_t marker = s < in.segmentMarkers.size() ? in.segmentMarkers[s] : 0;
        for (int32_t k = out.segmentSplitStarts[s]; k < out.segmentSplitStarts[s + 1]; ++k) {
            const size_t point = static_cast<size_t>(out.segmentSplits[static_cast<size_t>(k)]);
            if (point >= n && out.pointMarkers[point] == -1) {
                out.pointMarkers[point] = marker;
            }
        }
    }
    for (size_t i = 0; i < added.size(); ++i) {
        if (out.pointMarkers[n + i] == -1) {
            out.pointMarkers[n + i] = AddedPointMarker(cdt, added[i], in);
        }
    }
}

} // namespace
