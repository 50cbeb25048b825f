/*
 * Sets up a projected triangle and answers questions about its geometry, material and colours.
 * Vertices enter the ring first; SetupPlane then derives plane, winding and normals, while a split
 * piece takes its face normal from its parent through InitFromParent and SetupFromParent.
 * ResolveStyles needs the parent resolved before its pieces, since a piece reads the styles of its
 * root. For colour levels, GetMagnitudeRange fills the ring's level slots, AssignLevels replaces
 * the magnitudes with levels, and AccumulateLevelColour reads those. Results pass between the
 * steps in m_flags and in pointers to the caller's vectors.
 */
#include "render/KTPolygon.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "movie/KTVectorStyles.h"
#include "render/CVectorArray.h"
#include "render/KTPolmo.h"

namespace {

int Channel(uint32_t colour, int k) { // 0 red, 1 green, 2 blue, 3 alpha
    return int((colour >> (24 - 8 * k)) & 0xFF);
}

// Alpha counts like the other channels, so the result runs from 0 to 4 * 255 * 255 = 260100.
int32_t SquaredMagnitude(uint32_t colour) {
    int32_t s = 0;
    for (int k = 0; k < 4; ++k)
        s += Channel(colour, k) * Channel(colour, k);
    return s;
}

// The two coordinates other than the axis, in increasing order.
void PlaneAxes(int axis, int& c1, int& c2) {
    // Axis 1 gives (0, 2), the reverse of the cyclic order (2, 0), so an in-plane cross product
    // has the opposite sense there from axes 0 and 2.
    c1 = axis == 0 ? 1 : 0;
    c2 = axis == 2 ? 1 : 2;
}

double Component(const CVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

int16_t DominantAxis(const CVector& n) {
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ay < ax)
        return ax > az ? 0 : 2;
    return az < ay ? 1 : 2;
}

// Flags, styles, group id and plane keep their values; only the ring, the edges and the scan state
// start afresh.
void KTPolygon::Reset() {
    m_ring.RemoveAll();
    m_edges.reset();
    m_scan.Clear();
    m_scan.m_owner = this;
}

int KTPolygon::AddVertex(int32_t index, int32_t normal, uint32_t colour) {
    m_ring.AddVertex(index, normal, colour);
    // Alpha is the low byte, so a single vertex below 255 makes the whole polygon translucent.
    if ((colour & 0xFF) != 0xFF)
        MarkTranslucent();
    return m_ring.GetCount() - 1;
}

int KTPolygon::AddVertex(const CVector& point, uint32_t colour) {
    if (!m_engine)
        return -1;
    const int index = m_engine->FindOrAddVertex(point);
    AddVertex(index, colour);
    return index;
}

void KTPolygon::SetVertexColours(uint32_t colour) {
    for (int i = 0; i < m_ring.GetCount(); ++i)
        m_ring.m_colours[i] = colour;
}

void KTPolygon::MarkTranslucent() {
    m_flags |= kTranslucent;
    if (m_engine)
        m_engine->flags |= KTPolmo::kHasTranslucent;
}

const KTProjectedVertex& KTPolygon::GetVertex(int position) const {
    static const KTProjectedVertex kNone;
    if (!m_engine || !m_ring.Valid(position))
        return kNone;
    const int32_t index = m_ring.m_vertices[position];
    const CClipVectorArray& vertices = m_engine->GetVertices();
    return vertices.IsValidIndex(index) ? vertices[index] : kNone;
}

// Keeps pointers into both arrays, so they must neither move nor go away while the polygon is
// used.
bool KTPolygon::SetupPlane(const CVectorArray& positions, const CVectorArray& normals) {
    if (m_ring.GetCount() != 3) {
        m_flags |= kSkip;
        return false;
    }
    const int32_t* vi = m_ring.m_vertices;
    // Repeated vertices span no plane. This case answers false without setting kSkip, unlike the
    // other two failures.
    if (vi[0] == vi[1] || vi[1] == vi[2] || vi[0] == vi[2])
        return false;
    for (int k = 0; k < 3; ++k) {
        if (vi[k] < 0 || vi[k] >= positions.GetSize()) {
            m_flags |= kSkip;
            return false;
        }
        m_v[k] = &positions[vi[k]];
    }
    const CVector& v0 = *m_v[0];
    const CVector& v1 = *m_v[1];
    const CVector& v2 = *m_v[2];
    CVector::CrossProduct(v1 - v0, v2 - v0, m_normal);
    m_normal.Normalize();
    // Chosen so that normal.Dot(p) + m_planeD is 0 on the plane: v0 = (0, 0, 5) with normal (0, 0,
    // 1) gives -5.
    m_planeD = -v0.Dot(m_normal);
    m_dominantAxis = DominantAxis(m_normal);

    int c1, c2;
    PlaneAxes(m_dominantAxis, c1, c2);
    // Dropping the dominant axis leaves the projection in which the triangle is largest. With axis
    // 2, the corners (0,0), (1,0), (0,1) give -1 and leave the flag clear; swapping the last two
    // gives 1 and sets it.
    const CVector a = v1 - v0, b = v1 - v2;
    m_flags &= ~kWinding;
    if (Component(a, c1) * Component(b, c2) - Component(a, c2) * Component(b, c1) > 0)
        m_flags |= kWinding;

    const int32_t* ni = m_ring.m_normals;
    bool own = false;
    // One missing normal index is enough to put the face normal at all three corners. Flat
    // polygons can then be told by comparing pointers.
    for (int k = 0; k < 3; ++k)
        own = own || ni[k] < 0 || ni[k] >= normals.GetSize();
    for (int k = 0; k < 3; ++k)
        m_n[k] = own ? &m_normal : &normals[ni[k]];

    if (!(m_flags & kSmooth) && !(m_n[0] == m_n[1] && m_n[1] == m_n[2]))
        m_flags |= kSmooth;
    if (!(m_flags & kSmooth))
        return true;

    // The longest component of the edge from vertex 1 to vertex 2 becomes the divisor in
    // InterpolateNormal, which keeps it away from zero for a real edge.
    m_edgeAxis = DominantAxis(v2 - v1);
    CVector g = v1 - v2;
    g.Normalize();
    const CVector o = v0 - v2;
    // q points from vertex 0 straight at the opposite edge. Divided by that distance, its dot
    // product with (point - v0) is 0 at vertex 0 and 1 on the edge. For v0 = (0,0,0), v1 =
    // (3,4,0), v2 = (0,4,0) the weight is (0, 0.25, 0).
    CVector q = g * o.Dot(g) - o;
    q.Normalize();
    m_edgeWeight = q * (1.0 / -q.Dot(o));
    return true;
}

void KTPolygon::InitFromParent(KTPolygon* parent) {
    m_parent = parent;
    if (!parent)
        return;
    m_material = parent->m_material;
    m_normal = parent->m_normal;
    m_styleSlot = parent->m_styleSlot;
}

// Leaves the plane distance, the position pointers and the edge weight unset; InterpolateNormal
// goes to the parent instead.
bool KTPolygon::SetupFromParent(const CVectorArray& normals) {
    if (m_ring.GetCount() != 3) {
        m_flags |= kSkip;
        return false;
    }
    if (m_parent)
        m_normal = m_parent->m_normal;
    const int32_t* ni = m_ring.m_normals;
    bool own = false;
    for (int k = 0; k < 3; ++k)
        own = own || ni[k] < 0 || ni[k] >= normals.GetSize();
    for (int k = 0; k < 3; ++k)
        m_n[k] = own ? &m_normal : &normals[ni[k]];
    return true;
}

void KTPolygon::ResolveStyles() {
    const KTVectorStyles* styles = nullptr;
    // A skipped parent is passed over, and the slot copied from it is looked up in the engine.
    if (m_parent && !(m_parent->m_flags & kSkip))
        styles = m_parent->GetRootStyles();
    else if (m_engine)
        styles = m_engine->GetStyles(m_styleSlot);
    m_styles = styles;
    if (styles && styles->TestBits0To3Or5OrNoFill())
        m_flags |= kRegionFill;
    else
        m_flags &= ~kRegionFill;
    if (!styles) {
        m_flags |= kSkip;
        m_outlineId = 0;
        return;
    }
    if (styles->TestBits2To4())
        ComputeFlatColour();
    // The index is shifted by one so that 0 can mean no outline.
    m_outlineId = styles->TestBit13() && !styles->TestBit4() && !styles->TestBit6() ? m_index + 1 : 0;
}

double KTPolygon::ComputeArea() {
    m_flatArea = 0.0;
    m_shortestEdge = 1.7976931348623157e308;
    const int n = m_ring.GetCount();
    if (n < 3)
        return 0.0;
    double area = 0.0, shortest = 1.7976931348623157e308;
    const KTProjectedVertex* prev = &GetVertex(n - 1);
    for (int pos = 0; pos < n; ++pos) {
        const KTProjectedVertex* cur = &GetVertex(pos);
        // Shoelace sum over the closed ring: (0,0), (4,0), (0,3) gives 12, twice the area of 6.
        area += cur->y * prev->x - prev->y * cur->x;
        const double dy = prev->y - cur->y, dx = prev->x - cur->x;
        // Squared lengths are compared and the root is taken once, after the loop.
        shortest = std::min(shortest, dy * dy + dx * dx);
        prev = cur;
    }
    m_shortestEdge = std::sqrt(shortest);
    if (std::fabs(area) < 1e-11)
        area = 0.0;
    if (area > 0)
        m_flags |= kPositiveArea;
    else
        m_flags &= ~kPositiveArea;
    m_flatArea = area;
    return area;
}

// Works on projected vertices and leaves m_normal alone. Its edges leave vertex 1, so for equal
// coordinates the result points opposite to the cross product in SetupPlane.
void KTPolygon::ComputeNormal(CVector& out) const {
    const KTProjectedVertex& p0 = GetVertex(0);
    const KTProjectedVertex& p1 = GetVertex(1);
    const KTProjectedVertex& p2 = GetVertex(2);
    const CVector a(p0.x - p1.x, p0.y - p1.y, p0.z - p1.z);
    const CVector b(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    CVector::CrossProduct(a, b, out);
    out.Normalize();
}

void KTPolygon::GetBounds(CVector& extent, CVector& minimum) const {
    // The corners are known only after SetupPlane; without them both results are zero.
    if (!m_v[0] || !m_v[1] || !m_v[2]) {
        extent = minimum = CVector();
        return;
    }
    CVector lo = *m_v[0], hi = *m_v[0];
    for (int k = 1; k < 3; ++k) {
        lo.Set(std::min(lo.x, m_v[k]->x), std::min(lo.y, m_v[k]->y), std::min(lo.z, m_v[k]->z));
        hi.Set(std::max(hi.x, m_v[k]->x), std::max(hi.y, m_v[k]->y), std::max(hi.z, m_v[k]->z));
    }
    minimum = lo;
    extent = hi - lo;
}

void KTPolygon::InterpolateNormal(const CVector& point, CVector& out) const {
    if (m_parent) {
        m_parent->InterpolateNormal(point, out);
        return;
    }
    if (!m_n[0] || !m_v[0] || ((m_n[0] == m_n[1] && m_n[1] == m_n[2]) && !(m_flags & kSmooth))) {
        out = m_normal;
        return;
    }
    const CVector v = point - *m_v[0];
    const double t = m_edgeWeight.Dot(v);
    // At vertex 0 the division by t below would fail, and the normal there is simply that of the
    // vertex.
    if (t < 1e-10) {
        out = *m_n[0];
        return;
    }
    const int k = m_edgeAxis;
    const double v1k = Component(*m_v[1], k);
    // Extends the line from vertex 0 through the point to the opposite edge; f is how far along
    // that edge it lands. In the triangle described at SetupPlane, point (1,2,0) has t = 0.5 and
    // lands at x = 2, so f = 1/3 and the corner normals weigh 1/2, 1/3 and 1/6.
    const double f = ((Component(v, k) / t + Component(*m_v[0], k)) - v1k) / (Component(*m_v[2], k) - v1k);
    out = *m_n[0] + t * ((*m_n[1] - *m_n[0]) + f * (*m_n[2] - *m_n[1]));
}

const KTPolygon* KTPolygon::GetRoot() const {
    const KTPolygon* p = this;
    // A piece may itself have been split, so the walk goes on to the polygon without a parent.
    while (p->m_parent)
        p = p->m_parent;
    return p;
}

const MaterialRecord* KTPolygon::GetMaterialRecord() const {
    const KTPolygon* root = GetRoot();
    return root->m_engine ? root->m_engine->GetMaterialRecord(root->m_material) : nullptr;
}

void KTPolygon::GetHighlightColour(KTColorRGBA& out) const {
    const MaterialRecord* r = GetMaterialRecord();
    out = r ? r->highlight : KTColorRGBA();
}

float KTPolygon::GetShininess() const {
    const MaterialRecord* r = GetMaterialRecord();
    return r ? r->shininess : 0.0f;
}

bool KTPolygon::HasFill() const {
    return m_styles && m_styles->HasFill();
}

void KTPolygon::ComputeFlatColour() {
    const int n = m_ring.GetCount();
    if (n == 0)
        return;
    uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += Channel(m_ring.m_colours[i], k);
        // The mean is cut, not rounded: 255, 255 and 254 give 254.
        colour |= uint32_t(int(float(sum) / float(n))) << (24 - 8 * k);
    }
    m_flatColour = colour;
}

void KTPolygon::GetMagnitudeRange(int32_t& min, int32_t& max) {
    // An empty ring leaves these inverted bounds, so callers must expect min above max.
    min = INT32_MAX;
    max = -2147483647;
    for (int i = 0; i < m_ring.GetCount(); ++i) {
        const int32_t m = SquaredMagnitude(m_ring.m_colours[i]);
        m_ring.m_magnitudes[i] = m;
        min = std::min(min, m);
        max = std::max(max, m);
    }
}

int32_t KTPolygon::GetFlatMagnitude() const {
    return SquaredMagnitude(m_flatColour);
}

void KTPolygon::AssignLevels(int count, const int32_t* thresholds, bool perVertex) {
    // Finds the first threshold not below the value: with 100, 400, 900 a value of 250 gets level
    // 1 and 100 gets level 0. Thresholds must ascend, and the last should reach the largest
    // magnitude, since a value above it gets -1 and changes nothing.
    auto level = [&](int32_t value) {
        for (int i = 0; i < count; ++i) {
            if (thresholds[i] >= value)
                return i;
        }
        return -1;
    };
    if (perVertex) {
        for (int i = 0; i < m_ring.GetCount(); ++i) {
            const int l = level(m_ring.m_magnitudes[i]);
            if (l >= 0)
                m_ring.m_magnitudes[i] = l;
        }
        // The scan state holds copies of the levels, so they are fetched again once the ring has
        // its new ones.
        GetEdgeLevels(m_scan.m_left, m_scan.m_leftLevels);
        GetEdgeLevels(m_scan.m_right, m_scan.m_rightLevels);
        return;
    }
    const int l = level(GetFlatMagnitude());
    // The level is added to the current group id, so a second call would shift it again.
    if (l >= 0)
        m_groupId += l;
    // With empty slots, AccumulateLevelColour sees every vertex at exactly m_groupId.
    for (int32_t& m : m_ring.m_magnitudes)
        m = 0;
}

int KTPolygon::AccumulateLevelColour(int level, float accumulator[4]) const {
    const int n = m_ring.GetCount();
    if (n == 0)
        return 0;
    int count = 0;
    int prev = n - 1;
    for (int k = 0; k < n; ++k) {
        const int lk = m_ring.m_magnitudes[k] + m_groupId;
        const int lp = m_ring.m_magnitudes[prev] + m_groupId;
        const uint32_t ck = m_ring.m_colours[k], cp = m_ring.m_colours[prev];
        if (lk == level) {
            for (int c = 0; c < 4; ++c)
                accumulator[c] += float(Channel(ck, c));
            // A vertex on the level is counted here once; the strict comparisons below keep its
            // two edges from adding it again and also rule out a zero divisor.
            ++count;
        } else if ((lp < level && level < lk) || (lk < level && level < lp)) {
            for (int c = 0; c < 4; ++c) {
                const int32_t a = Channel(cp, c), b = Channel(ck, c);
                // Integer interpolation, multiplying before dividing: levels 2 to 6 with channel
                // values 100 to 200 give 125 at level 3.
                accumulator[c] += float(a - (a - b) * (lp - level) / (lp - lk));
            }
            ++count;
        }
        prev = k;
    }
    return count;
}
