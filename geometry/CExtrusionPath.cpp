/*
 * Treats a contour as the range m_first to m_last of a vertex array that several contours can
 * share, and addresses it by contour index from 0, with the neighbours wrapping round. FlattenPath
 * appends a path's points and sets the range; orientation, winding and corner normals are then
 * worked out from it. The nudging methods move apart points that coincide within a contour or
 * between contours. They need ComputeCornerNormals to have run, since a point moves along its
 * stored corner normal. A grid of cells finds the near points without testing every pair.
 */
#include "geometry/CExtrusionPath.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The points of a vertex range in cells of the coincidence tolerance, so that the near points of one
// point are found without comparing every pair. Points that are not finite are never near anything.
class PointGrid {
public:
    PointGrid(KTPathVertexArray& vertices, int first, int last) : m_vertices(vertices) {
        for (int i = first; i <= last; ++i)
            Insert(i);
    }
    // Indices above after, in ascending order, whose point lies within the tolerance of (x, y): by
    // distance, or with box set by each coordinate.
    void Near(float x, float y, int after, bool box, std::vector<int>& out) const {
        out.clear();
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        // A cell is as wide as the tolerance, so a point nearer than that lies in the same cell or
        // in one of the eight around it.
        const int64_t cx = Cell(x), cy = Cell(y);
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = m_cells.find(Key(cx + dx, cy + dy));
                if (it == m_cells.end())
                    continue;
                for (int i : it->second) {
                    // Leaving out the indices up to after makes sure each pair is met once and
                    // that the later point is the one to move.
                    if (i <= after)
                        continue;
                    const CSVector p = Point(i);
                    const bool near = box ? std::fabs(p.x - x) < CExtrusionPath::kCoincident &&
                                                std::fabs(p.y - y) < CExtrusionPath::kCoincident
                                          : p.Distance(CSVector(x, y, 0.0f)) < CExtrusionPath::kCoincident;
                    if (near)
                        out.push_back(i);
                }
            }
        }
        // The hits come out cell by cell; sorting restores index order, so points are nudged in
        // the order a plain loop would use.
        std::sort(out.begin(), out.end());
    }
    // Finds the cell from the point's present position, so it must be called before the point
    // moves, and Insert after.
    void Remove(int i) {
        const CSVector p = Point(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        auto it = m_cells.find(Key(Cell(p.x), Cell(p.y)));
        if (it != m_cells.end())
            std::erase(it->second, i);
    }
    void Insert(int i) {
        const CSVector p = Point(i);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            m_cells[Key(Cell(p.x), Cell(p.y))].push_back(i);
    }
    // Distance comparisons use the contour's z as it stands; the outline lies in z = 0.
    CSVector Point(int i) const {
        const CVector& p = m_vertices.ElementAt(i).GetPosition();
        return CSVector(float(p.x), float(p.y), float(p.z));
    }

private:
    static int64_t Cell(float v) {
        // The clamp bounds the quotient, since casting a value outside the range of int64_t is
        // undefined. Rounding down gives negative values their own cells: a quotient of -0.5 goes
        // to cell -1, not to cell 0.
        return int64_t(std::floor(std::clamp(double(v), -1e12, 1e12) / double(CExtrusionPath::kCoincident)));
    }
    // Different cells may get the same key. That does no harm to the result, because Near still
    // tests each point's real distance.
    static uint64_t Key(int64_t x, int64_t y) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y); }

    KTPathVertexArray& m_vertices;
    std::unordered_map<uint64_t, std::vector<int>> m_cells;
};

} // namespace

// The copy refers to the same vertex array as the original, so moving a point through one moves it
// for both. The base part starts fresh.
CExtrusionPath::CExtrusionPath(const CExtrusionPath& other)
    : KTPath(), m_first(other.m_first), m_flags(other.m_flags), m_last(other.m_last), m_count(other.m_count),
      m_vertices(other.m_vertices) {}

CExtrusionPath& CExtrusionPath::operator=(const CExtrusionPath& other) {
    if (this != &other) {
        m_first = other.m_first;
        m_flags = other.m_flags;
        m_last = other.m_last;
        m_count = other.m_count;
        m_vertices = other.m_vertices;
    }
    return *this;
}

// The vertex array is not deleted here, as other contours may still refer to it.
CExtrusionPath::~CExtrusionPath() {
    KTPath::Reset();
}

// An empty contour returns the inverted box, minimum 2e10 and maximum -2e10, which changes nothing
// when merged into another box by minimum and maximum.
void CExtrusionPath::GetBounds(CVector& minimum, CVector& maximum) {
    minimum.Set(2e10, 2e10, 0);
    maximum.Set(-2e10, -2e10, 0);
    for (int i = 0; i < m_count && m_vertices; ++i) {
        const CSVector p = GetPoint(i);
        minimum.x = std::min(minimum.x, double(p.x));
        minimum.y = std::min(minimum.y, double(p.y));
        maximum.x = std::max(maximum.x, double(p.x));
        maximum.y = std::max(maximum.y, double(p.y));
    }
}

void CExtrusionPath::FlattenPath(KTPath* path, int detail) {
    if (!m_vertices || !path)
        return;
    // The contour is whatever the path adds at the end of the array. If the array holds 5 vertices
    // and the path adds 4, the range is 5 to 8; if it adds none, the last index falls below the
    // first.
    m_first = m_vertices->GetSize();
    path->AppendVertices(*m_vertices, detail);
    SetLast(m_vertices->GetSize() - 1);
}

// Contour indices wrap round: with 4 points, 3 is followed by 0. An index outside the contour
// gives -1, which the callers' lookups turn into no vertex.
int CExtrusionPath::NextIndex(int i) const {
    if (i < 0 || i >= m_count)
        return -1;
    return i + 1 == m_count ? 0 : i + 1;
}

int CExtrusionPath::PrevIndex(int i) const {
    if (i < 0 || i >= m_count)
        return -1;
    return i == 0 ? m_count - 1 : i - 1;
}

KTPathVertex* CExtrusionPath::VertexAt(int i) const {
    // The range is also checked against the array's real size, because the array can change
    // independently of the contour. The pointer returned is good only until the array is resized.
    if (!Inside(i) || m_first + i >= m_vertices->GetSize())
        return nullptr;
    return &m_vertices->ElementAt(m_first + i);
}

KTPathVertex CExtrusionPath::GetVertex(int i) const {
    const KTPathVertex* v = VertexAt(i);
    return v ? *v : KTPathVertex();
}

KTPathVertex CExtrusionPath::GetNextVertex(int i) const {
    const KTPathVertex* v = NextVertexAt(i);
    return v ? *v : KTPathVertex();
}

KTPathVertex CExtrusionPath::GetPrevVertex(int i) const {
    const KTPathVertex* v = PrevVertexAt(i);
    return v ? *v : KTPathVertex();
}

// Writes relative to m_first and may grow the array; the contour's own range and count are not
// updated.
void CExtrusionPath::SetVertex(int i, const KTPathVertex& vertex) {
    if (m_vertices && m_first >= 0 && i >= 0)
        m_vertices->SetAtGrow(m_first + i, vertex);
}

CSVector CExtrusionPath::GetPoint(int i) const {
    const KTPathVertex* v = VertexAt(i);
    if (!v)
        return CSVector();
    const CVector& p = v->GetPosition();
    return CSVector(float(p.x), float(p.y), float(p.z));
}

bool CExtrusionPath::SetPoint(int i, const CSVector& point) {
    KTPathVertex* v = VertexAt(i);
    if (!v)
        return false;
    v->SetPosition(CVector(point.x, point.y, point.z));
    return true;
}

void CExtrusionPath::GetNextPoint(int i, CSVector& point) const {
    // Without a neighbour the caller's point is left as it was.
    if (NextVertexAt(i))
        point = GetPoint(NextIndex(i));
}

void CExtrusionPath::GetPrevPoint(int i, CSVector& point) const {
    if (PrevVertexAt(i))
        point = GetPoint(PrevIndex(i));
}

CSVector CExtrusionPath::GetCornerNormal(int i) const {
    const KTPathVertex* v = VertexAt(i);
    if (!v)
        return CSVector();
    const CVector& n = v->GetNormal(KTPathVertex::kCorner);
    return CSVector(float(n.x), float(n.y), float(n.z));
}

// Edge i runs from point i to the next one, so edge m_count - 1 is the one that closes the
// contour. A missing end gives a default segment.
KTLineSegment CExtrusionPath::GetEdge(int i) const {
    if (!VertexAt(i) || !NextVertexAt(i))
        return KTLineSegment();
    const CSVector a = GetPoint(i);
    const CSVector b = GetPoint(NextIndex(i));
    return KTLineSegment(CVector(a.x, a.y, a.z), CVector(b.x, b.y, b.z));
}

void CExtrusionPath::UpdateOrientation() {
    float s = 0.0f;
    for (int i = 0; i < m_count; ++i) {
        const CSVector p = GetPoint(i);
        const CSVector q = GetPoint(PrevIndex(i));
        // The sum is twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives 2, so it
        // is counter-clockwise. An empty contour or one of zero area counts as clockwise.
        s += p.y * q.x - q.y * p.x;
    }
    if (m_count > 0 && s > 0.0f)
        ClearClockwise();
    else
        SetClockwise();
}

void CExtrusionPath::Reverse() {
    if (m_vertices && m_first >= 0 && m_last < m_vertices->GetSize()) {
        // Swaps inward from both ends, so 5 points take two swaps and the middle one stays. Each
        // vertex carries its stored normals along, and these still describe the old direction
        // until they are computed again.
        for (int k = 0; m_first + k < m_last - k; ++k)
            std::swap(m_vertices->ElementAt(m_first + k), m_vertices->ElementAt(m_last - k));
    }
    m_flags ^= kClockwise;
}

// Tells whether the edge crosses the horizontal through (x, y) to the left of the point: 1 if it
// rises there, -1 if it falls, 0 if there is no such crossing.
int CExtrusionPath::EdgeWinding(const CVector& s, const CVector& e, double x, double y) {
    if (s.y == e.y)
        return 0;
    const bool rising = s.y < e.y;
    const CVector& lo = rising ? s : e;
    const CVector& up = rising ? e : s;
    // The lower end is excluded and the upper included, so a crossing exactly at the joint of two
    // rising edges counts once. Horizontal edges are already gone, so the division below has a
    // nonzero divisor.
    if (!(lo.y < y && y <= up.y))
        return 0;
    // When both ends lie on one side of x the answer is known; otherwise the crossing is
    // interpolated. For the edge (0,0) to (2,2) and the point (1.5, 1) the crossing is at x = 1,
    // left of the point, so the result is 1.
    bool left = lo.x < x && up.x <= x;
    if (!left && !(lo.x > x && up.x > x))
        left = x > up.x - (up.y - y) / (up.y - lo.y) * (up.x - lo.x);
    if (!left)
        return 0;
    return rising ? 1 : -1;
}

// Adds up the crossings to the left of the point. Inside a simple counter-clockwise contour this
// gives -1, since the edge on the left falls; inside a clockwise one it gives 1, and outside 0.
int CExtrusionPath::Winding(double x, double y) const {
    int winding = 0;
    for (int i = 0; i < m_count; ++i) {
        const KTPathVertex* a = VertexAt(i);
        const KTPathVertex* b = NextVertexAt(i);
        if (!a || !b)
            break;
        winding += EdgeWinding(a->GetPosition(), b->GetPosition(), x, y);
    }
    return winding;
}

int CExtrusionPath::ComputeCornerNormals() {
    // If the last vertex exists, so do all before it, which is why the loop uses its pointers
    // unchecked.
    if (m_count < 2 || !VertexAt(m_count - 1))
        return 0;
    // Starting with the closing edge gives vertex 0 its incoming normal. From there each edge's
    // normal serves as the outgoing one of its first point and the incoming one of its second.
    CVector n = GetEdge(m_count - 1).m_normal;
    for (int i = 0; i < m_count; ++i) {
        KTPathVertex* v = VertexAt(i);
        v->SetNormal(n, KTPathVertex::kIncoming);
        const CVector incoming = n;
        n = GetEdge(i).m_normal;
        v->SetNormal(n, KTPathVertex::kOutgoing);
        v->ComputeCorner();
        // 0.7071 is the cosine of 45 degrees: with unit normals, a corner that turns by more than
        // that loses its smooth flag and becomes a hard edge.
        if (v->IsSmooth() && incoming.Dot(n) < 0.7071)
            v->SetFlags(v->GetFlags() & ~KTPathVertex::kSmooth);
    }
    return 1;
}

// Moves a point by 0.001 of its corner normal, towards the side on which the next point lies. For
// p = (0,0), next point (1,0) and normal (-0.6, -0.8), the dot product is -0.6, so p moves to
// (0.0006, 0.0008).
void CExtrusionPath::NudgeVertex(int i) {
    if (!VertexAt(i))
        return;
    const CSVector p = GetPoint(i);
    CSVector d = GetPoint(NextIndex(i)) - p;
    d.Normalize();
    const CSVector n = GetCornerNormal(i);
    const CSVector s = n * 0.001f;
    SetPoint(i, d.Dot(n) > 0.0f ? p + s : p - s);
}

void CExtrusionPath::NudgeDuplicatePoints() {
    // Pair by pair in order (i < j, the later point moves), the near points found through the grid.
    if (m_count < 2 || !VertexAt(m_count - 1))
        return;
    PointGrid grid(*m_vertices, m_first, m_last);
    std::vector<int> near;
    for (int i = 0; i < m_count; ++i) {
        const CSVector p = GetPoint(i);
        grid.Near(p.x, p.y, m_first + i, false, near);
        for (int j : near) {
            // The point is taken out under its old position and put back under its new one, so
            // that later searches find it where it now lies.
            grid.Remove(j);
            NudgeVertex(j - m_first);
            grid.Insert(j);
        }
    }
}

void CExtrusionPath::SeparateContours(const std::vector<CExtrusionPath*>& contours) {
    // For every vertex of every contour, NudgePointsAt on every later contour, in that order.
    std::vector<CExtrusionPath*> live;
    // Contours without points, or whose range runs past the array, take no part.
    for (CExtrusionPath* c : contours) {
        if (c->m_count > 0 && c->VertexAt(c->m_count - 1))
            live.push_back(c);
    }
    if (live.size() < 2)
        return;
    KTPathVertexArray* vertices = live.front()->m_vertices;
    int first = live.front()->m_first, last = live.front()->m_last;
    bool shared = true;
    for (size_t k = 1; k < live.size(); ++k) {
        // One grid can serve all contours only if they share an array and their ranges follow each
        // other without overlap. Then an index above a contour's m_last always belongs to a later
        // position than that contour.
        shared = shared && live[k]->m_vertices == vertices && live[k]->m_first > live[k - 1]->m_last;
        last = std::max(last, live[k]->m_last);
    }
    if (!shared) {
        // Otherwise every point is compared directly with each later contour, which gives the same
        // order of nudges at a higher cost.
        for (size_t c = 0; c < live.size(); ++c)
            for (int i = 0; i < live[c]->m_count; ++i)
                for (size_t d = c + 1; d < live.size(); ++d) {
                    const CSVector p = live[c]->GetPoint(i);
                    live[d]->NudgePointsAt(p.x, p.y);
                }
        return;
    }
    PointGrid grid(*vertices, first, last);
    std::vector<int> near;
    for (size_t c = 0; c + 1 < live.size(); ++c) {
        for (int i = 0; i < live[c]->m_count; ++i) {
            const CSVector p = live[c]->GetPoint(i);
            // The box test matches the comparison by coordinates in NudgePointsAt, so both
            // branches pick points by the same rule. Starting after m_last leaves the contour's
            // own points alone.
            grid.Near(p.x, p.y, live[c]->m_last, true, near);
            for (int j : near) {
                // Only vertices of the contours (not points between them) move.
                auto owner = std::find_if(live.begin() + long(c) + 1, live.end(), [j](CExtrusionPath* d) {
                    return j >= d->m_first && j <= d->m_last;
                });
                if (owner == live.end())
                    continue;
                grid.Remove(j);
                (*owner)->NudgeVertex(j - (*owner)->m_first);
                grid.Insert(j);
            }
        }
    }
}

// Moves every point of this contour that coincides with the given position. The comparison is
// false for a NaN coordinate, so such points stay put.
void CExtrusionPath::NudgePointsAt(float x, float y) {
    for (int i = 0; i < m_count; ++i) {
        const CSVector p = GetPoint(i);
        if (std::fabs(p.x - x) < kCoincident && std::fabs(p.y - y) < kCoincident)
            NudgeVertex(i);
    }
}
