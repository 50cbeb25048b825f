// KTPolygon's scan conversion, ray test, grouping and outline test.

#include <cmath>

#include "movie/KTVectorStyles.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTPolygonTree.h"
#include "render/KTScanEdge.h"

namespace {

double Component(const CVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

// Works on GetRoot() throughout, so a hit is recorded under the root and excluded takes effect
// only when it names a root. A hit lowers ray.nearest, which cuts off farther candidates for the
// rest of the tree walk; a miss leaves the ray untouched.
bool KTPolygon::IntersectRay(KTPolmoRay& ray) const {
    const KTPolygon* r = GetRoot();
    if (r == ray.excluded || !r->m_v[0] || !r->m_v[1] || !r->m_v[2])
        return false;
    const double den = r->m_normal.Dot(ray.direction);
    if (std::fabs(den) < 1e-6)
        return false;
    // Solves normal · (origin + t · direction) + m_planeD = 0. t counts lengths of direction, so
    // these limits are true distances only for a unit direction.
    const double t = -(r->m_normal.Dot(ray.origin) + r->m_planeD) / den;
    if (t < KTPolmo::s_rayTolerance || t > 1e7 || t >= ray.nearest)
        return false;
    const CVector p = ray.origin + ray.direction * t;
    const int axis = r->m_dominantAxis;
    // The inside test runs in 2D with the dominant axis dropped: axis 1, for example, leaves c1 =
    // 0 and c2 = 2.
    const int c1 = axis == 0 ? 1 : 0, c2 = axis == 2 ? 1 : 2;
    // Without kWinding the first two corners swap, so that the same sign means outside for both
    // orientations. A point exactly on a side gives zero and counts as a hit.
    const bool winding = (r->m_flags & kWinding) != 0;
    const CVector& a = winding ? *r->m_v[0] : *r->m_v[1];
    const CVector& b = winding ? *r->m_v[1] : *r->m_v[0];
    const CVector& c = *r->m_v[2];
    auto cross = [&](const CVector& x, const CVector& y) {
        return (Component(y, c1) - Component(x, c1)) * (Component(p, c2) - Component(x, c2)) -
               (Component(y, c2) - Component(x, c2)) * (Component(p, c1) - Component(x, c1));
    };
    if (cross(a, b) > 0 || cross(b, c) > 0 || cross(c, a) > 0)
        return false;
    ray.hitPoint = p;
    ray.hitPolygon = r;
    ray.nearest = t;
    return true;
}

void KTPolygon::BuildEdges(KTScanEdgeTable& table) {
    if (m_flatArea == 0.0 || (m_flags & kSkip))
        return;
    const int n = m_ring.GetCount();
    m_edges.reset(new KTScanEdge*[size_t(n)]());
    int first = 65535, last = 0;
    const double h = KTPolmo::s_edgeTolerance;
    for (int i = 0; i < n; ++i) {
        const KTProjectedVertex& s = GetVertex(i);
        const KTProjectedVertex& e = GetVertex(i + 1 == n ? 0 : i + 1);
        // Each vertex starts exactly one edge, so the start rows alone give the first and last row
        // of the whole ring.
        const int r = ScanRowOf(s.y);
        first = std::min(first, r);
        last = std::max(last, r);
        KTScanEdge edge;
        const double d = s.y - e.y;
        if (d < -h) {
            edge.m_top = &s;
            edge.m_bottom = &e;
        } else if (d > h) {
            edge.m_top = &e;
            edge.m_bottom = &s;
        } else {
            // Ends level within the tolerance are ordered by x, the left one as top, so the ring's
            // direction matters only when x is equal too.
            edge.m_flags |= KTScanEdge::kHorizontal;
            const bool startFirst = e.x >= s.x;
            edge.m_top = startFirst ? &s : &e;
            edge.m_bottom = startFirst ? &e : &s;
        }
        edge.ComputeSlope();
        // Polygons that share an edge get the same stored entry, and its m_polygons list links
        // them; Differs compares these pointers and FloodGroup walks the lists.
        KTScanEdge* stored = table.FindOrAdd(edge);
        m_edges[size_t(i)] = stored;
        stored->m_polygons.FindOrAdd(this);
    }
    m_firstRow = uint16_t(first);
    m_lastRow = uint16_t(last);
}

void KTPolygon::PrepareScan(KTPolygonRowTable& rows, KTScanEdgeTable& edges) {
    if (m_flatArea == 0.0 || (m_flags & kSkip))
        return;
    BuildEdges(edges);
    m_scan.Clear();
    m_scan.m_owner = this;
    for (int i = 0; i < m_ring.GetCount(); ++i) {
        // Horizontal edges stay out of the scan state but remain in m_edges for Differs and
        // FloodGroup.
        if (!m_edges[size_t(i)]->IsHorizontal())
            m_scan.AddEdge(m_edges[size_t(i)]);
    }
    rows.Add(this);
}

// False means the row is past m_lastRow; outBanded is then left unwritten.
bool KTPolygon::StepToRow(int row, bool banded, bool& outBanded) {
    if (row > int(m_lastRow))
        return false;
    outBanded = banded && m_styles && (m_styles->TestBit2() || m_styles->TestBit3());
    m_scan.Step(row, outBanded);
    return true;
}

// Ends are matched by vertex address, not position, so an end that is not in this polygon's ring
// keeps level 0.
void KTPolygon::GetEdgeLevels(const KTScanEdge* edge, uint8_t out[2]) const {
    out[0] = out[1] = 0;
    if (!edge)
        return;
    for (int i = 0; i < m_ring.GetCount(); ++i) {
        const KTProjectedVertex* v = &GetVertex(i);
        if (v == edge->m_top)
            out[0] = uint8_t(m_ring.m_magnitudes[i]);
        if (v == edge->m_bottom)
            out[1] = uint8_t(m_ring.m_magnitudes[i]);
    }
}

// The checks run from decisive to weak: material, parent, group, shared edge, then shared corner.
// The first that applies gives the answer, and polygons with nothing in common differ.
int KTPolygon::Differs(const KTPolygon& other) const {
    if (&other == this)
        return 0;
    if (m_material != other.m_material)
        return 1;
    const KTVectorStyles* styles = GetStyles();
    if (styles && styles->TestBit13() && (!m_parent || m_parent != other.m_parent))
        return 1;
    const KTVectorStyles* os = other.GetStyles();
    if (m_groupId != other.m_groupId && ((styles && styles->TestBit12()) || (os && os->TestBit12())))
        return 1;
    if (m_edges && other.m_edges) {
        for (int i = 0; i < m_ring.GetCount(); ++i) {
            for (int j = 0; j < other.m_ring.GetCount(); ++j) {
                if (m_edges[size_t(i)] && m_edges[size_t(i)] == other.m_edges[size_t(j)])
                    return m_edges[size_t(i)]->IsOutline() ? 1 : 0;
            }
        }
    }
    // Without a common edge, one common vertex with the same m_n entry is enough to join them; m_n
    // is read only for ring positions 0 to 2.
    for (int i = 0; i < m_ring.GetCount(); ++i) {
        for (int j = 0; j < other.m_ring.GetCount(); ++j) {
            if (m_ring.m_vertices[i] == other.m_ring.m_vertices[j] && i < 3 && j < 3 && m_n[i] &&
                m_n[i] == other.m_n[j])
                return 0;
        }
    }
    return 1;
}

bool KTPolygon::FloodGroup(int32_t id, KTPolygonList& queue) {
    if (!IsGrouped() || m_groupId >= 0 || !m_edges)
        return false;
    // Set before the neighbours are visited, since each edge's list also holds this polygon and
    // would queue it again.
    m_groupId = id;
    if (m_parent)
        m_parent->m_groupId = id;
    for (int i = 0; i < m_ring.GetCount(); ++i) {
        const KTScanEdge* e = m_edges[size_t(i)];
        if (!e || e->IsOutline())
            continue;
        for (KTPosition pos = e->m_polygons.GetHeadPosition(); pos;) {
            KTPolygon* q = static_cast<KTPolygon*>(e->m_polygons.GetNext(pos));
            // A polygon can be queued by several neighbours before its turn; the later FloodGroup
            // calls then return false at once.
            if (q->m_groupId < 0)
                queue.AddTail(q);
        }
    }
    return true;
}

// Floods breadth first across edges that are not outlines. The id must not be negative, because
// negative means ungrouped and neighbours would requeue each other without end.
bool KTPolygon::AssignGroup(int32_t id) {
    KTPolygonList queue(100);
    if (!FloodGroup(id, queue))
        return false;
    for (KTPosition pos = queue.GetHeadPosition(); pos;) {
        // The flood appends to the list being walked, so the next position is taken only
        // afterwards; otherwise polygons added behind the last node would be missed.
        queue.PolygonAt(pos)->FloodGroup(id, queue);
        KTPosition next = pos;
        queue.GetNext(next);
        pos = next;
    }
    queue.RemoveAll();
    return true;
}
