// The engine's steps before the trace: projection, camera-space set-up, clipping against the view
// volume, mapping to screen pixels, depth quantisation, the choice of sampling and the pen sizes.

#include <algorithm>
#include <cmath>

#include "movie/KTMemoryDIB.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

namespace {

// Turns camera-space triangles into screen triangles ready for tracing. SetProjection fixes the
// matrix and the view size; PrepareGeometry has to copy the camera-space points before
// ProjectVertices overwrites m_vertices with clip coordinates. ClipAndMap then replaces triangles
// that cross the view volume by fans of smaller ones, maps the vertices to pixels and collects the
// depth range from which PrepareSampling derives its scale. MeasurePens follows, because it builds
// the pens at the sampling factor chosen there. A polygon that drops out stays in the list with
// kSkip set.
constexpr double kDepthSpan = 4294967294.0;

// Plane k of the clip: coordinate 0 x, 1 y, 2 z; upper (c <= w) or lower (c >= -w).
double Coord(const KTProjectedVertex& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetCoord(KTProjectedVertex& v, int axis, double c) {
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = c;
}

bool Inside(const KTProjectedVertex& v, int axis, bool upper) {
    const double c = Coord(v, axis);
    return upper ? c <= v.w : -v.w <= c;
}

uint32_t LerpColour(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int ca = int((a >> (8 * k)) & 0xFF), cb = int((b >> (8 * k)) & 0xFF);
        // The blend is cut to a whole number toward zero, and the clamp keeps a t outside 0..1
        // from spilling into the neighbouring channel.
        const int c = std::clamp(int(ca + t * (cb - ca)), 0, 255);
        out |= uint32_t(c) << (8 * k);
    }
    return out;
}

// The crossing from a towards b; false when its parameter is not positive.
bool Crossing(const PolmoClipVertex& a, const PolmoClipVertex& b, int axis, bool upper, bool aOutside,
              PolmoClipVertex& out) {
    const double ca = Coord(a.v, axis), cb = Coord(b.v, axis);
    const double dw = b.v.w - a.v.w;
    // Solves c = w (upper) or c = -w (lower) along the edge. With ca = 0, cb = 3 and w = 1 at both
    // ends, the upper plane gives t = -1 / (0 - 3) = 1/3, where c is 1.
    const double t = upper ? (ca - a.v.w) / (dw - (cb - ca)) : -(a.v.w + ca) / (dw + (cb - ca));
    // Written as a negated test so that a NaN parameter is refused too. An inside vertex lying
    // exactly on the plane gives t = 0; ClipTriangle then emits that vertex alone, without a
    // duplicate.
    if (!(t > 0))
        return false;
    out = PolmoClipVertex();
    out.v.w = a.v.w + t * dw;
    for (int k = 0; k < 3; ++k)
        SetCoord(out.v, k, Coord(a.v, k) + t * (Coord(b.v, k) - Coord(a.v, k)));
    // Puts the point exactly on the plane, so rounding in the blend cannot leave it just outside.
    SetCoord(out.v, axis, upper ? out.v.w : -out.v.w);
    out.v.clipFlags = 0;
    out.v.tag = -1;
    out.colour = LerpColour(a.colour, b.colour, t);
    // Normals are indices and cannot be blended, so one end's index is taken whole.
    out.normal = aOutside ? a.normal : b.normal;
    // Marks a point that has no entry in m_vertices yet; ClipAndMap adds it there.
    out.index = -1;
    return true;
}

} // namespace

double KTPolmo::ClampCurveTolerance(double tolerance) {
    // The negated comparison sends NaN to 0 along with zero and negative values.
    if (!(tolerance > 0.0))
        return 0.0;
    return std::min(tolerance, 9.9);
}

int KTPolmo::SamplingLimit(int width, int height) {
    const int w = std::max(width, 1), h = std::max(height, 1);
    // For 1920 x 1080 the three bounds are 34, 34 and 30, so the limit is 30. The final maximum
    // keeps the factor at 1 or more when a division yields 0.
    int limit = 65535 / std::max(w, h);
    limit = std::min(limit, (65535 - 2) / w); // cells per row + 2 in 16 bits
    limit = std::min(limit, 32767 / h);       // rows in a signed 16-bit y
    return std::max(limit, 1);
}

bool KTPolmo::SetProjection(const KTProjection& p, bool orthographic) {
    projection = p;
    PolmoViewVolume v;
    v.left = p.frustumLeft;
    v.top = p.frustumTop;
    v.width = p.frustumWidth;
    v.height = p.frustumHeight;
    v.nearPlane = p.nearPlane;
    v.farPlane = p.farPlane;
    v.viewportWidth = int(p.viewportWidth);
    v.viewportHeight = int(p.viewportHeight);
    return SetProjection(v, orthographic);
}

bool KTPolmo::SetProjection(const PolmoViewVolume& view, bool orthographic) {
    m_view = view;
    m_orthographic = orthographic;
    const double l = view.left, r = view.left + view.width;
    // The view's top is its upper edge with y pointing up, so the bottom is top minus height.
    const double t = view.top, b = view.top - view.height;
    if (orthographic)
        m_projectionMatrix.SetOrtho(l, r, b, t, view.nearPlane, view.farPlane);
    else
        m_projectionMatrix.SetFrustum(l, r, b, t, view.nearPlane, view.farPlane);
    // The transpose comes before the copy, so that the inverse is made from the matrix in the same
    // layout that ProjectVertices uses.
    m_projectionMatrix.Transpose();
    m_inverseProjection = m_projectionMatrix;
    m_inverseProjection.Invert();
    m_viewRect = KTIntRect(0, 0, view.viewportWidth, view.viewportHeight);
    return true;
}

void KTPolmo::PrepareGeometry() {
    m_rayTree.SetSize(0);
    m_rayRoot = nullptr;
    m_cameraVertices.SetSize(0);
    // The tolerance follows each frame's extent; a large frame leaves no large value behind.
    s_rayTolerance = 1e-6;
    const int n = m_vertices.GetSize();
    m_cameraVertices.SetSize(n);
    for (int i = 0; i < n; ++i) {
        const KTProjectedVertex& v = m_vertices[i];
        m_cameraVertices[i] = CVector(v.x, v.y, v.z);
    }
    const bool rays = (flags & (kReflections | kShadows)) != 0;
    // Leaves fill the front of the array and the rest is room for the inner nodes; m_nextNode
    // later marks the first slot behind the leaves.
    if (rays)
        m_rayTree.SetSize(2 * GetPolygonCount());
    int leaves = 0;
    for (KTPolygon* p : m_polygons) {
        if (p->GetVertexCount() != 3)
            continue;
        // SetupPlane stands first in the condition so that planes are computed even when no rays
        // are traced. A triangle it refuses gets no leaf.
        if (p->SetupPlane(m_cameraVertices, m_normals) && rays) {
            KTPolygonTreeNode* leaf = m_rayTree.GetItem(leaves++);
            leaf->childCount = 0;
            leaf->firstChild = 0;
            leaf->polygon = p;
            p->GetBounds(leaf->extent, leaf->minimum);
        }
    }
    if (!rays)
        return;
    m_rayTree.m_nextNode = leaves;
    m_rayRoot = m_rayTree.BuildRoot();
    if (m_rayRoot) {
        // Scenes with an extent up to 10000 keep 1e-6. An extent of 1000000 gives e = 2 and a
        // tolerance of 1e-4, so it grows in step with the size.
        const double e = std::log10(m_rayRoot->extent.Length() / 10000.0);
        if (e > 0)
            s_rayTolerance = std::pow(10.0, e - 6.0);
    }
}

void KTPolmo::ProjectVertices() {
    m_projectionMatrix.TransformClipPoints(m_vertices.GetData(), m_vertices.GetSize());
    m_vertices.PointsChanged();
}

int KTPolmo::ClipTriangle(const PolmoClipVertex in[3], PolmoClipVertex out[9]) {
    // A flag bit common to the three vertices means that they lie beyond the same plane, so
    // nothing can remain.
    if ((in[0].v.clipFlags & in[1].v.clipFlags & in[2].v.clipFlags & 0x3F) != 0)
        return 0;
    // A convex polygon gains at most one vertex per plane, so 3 + 6 = 9 entries are enough.
    PolmoClipVertex a[9], b[9];
    int n = 3;
    for (int i = 0; i < 3; ++i)
        a[i] = in[i];
    PolmoClipVertex* src = a;
    PolmoClipVertex* dst = b;
    for (int plane = 0; plane < 6; ++plane) {
        const int axis = plane / 2;
        const bool upper = plane % 2 == 0;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const PolmoClipVertex& P = src[i];
            const PolmoClipVertex& R = src[i == 0 ? n - 1 : i - 1];
            const bool pIn = Inside(P.v, axis, upper), rIn = Inside(R.v, axis, upper);
            PolmoClipVertex x;
            // Both crossing cases start from the inside vertex, so two triangles that walk a
            // shared edge in opposite directions compute the same point. The crossing goes before
            // P to keep the winding.
            if (pIn && !rIn) {
                if (m < 9 && Crossing(P, R, axis, upper, false, x))
                    dst[m++] = x;
                if (m < 9)
                    dst[m++] = P;
            } else if (!pIn && rIn) {
                if (m < 9 && Crossing(R, P, axis, upper, false, x))
                    dst[m++] = x;
            } else if (pIn) {
                if (m < 9)
                    dst[m++] = P;
            }
        }
        if (m <= 2)
            return 0;
        n = m;
        std::swap(src, dst);
    }
    for (int i = 0; i < n; ++i)
        out[i] = src[i];
    return n;
}

void KTPolmo::ClipAndMap() {
    // The count is taken before the loop because the pieces are appended to the same list and must
    // not be clipped again.
    const int count = GetPolygonCount();
    for (int i = 0; i < count; ++i) {
        KTPolygon* p = m_polygons[size_t(i)];
        if (p->GetVertexCount() != 3) {
            p->m_flags |= KTPolygon::kSkip;
            continue;
        }
        PolmoClipVertex in[3];
        for (int k = 0; k < 3; ++k) {
            in[k].v = p->GetVertex(k);
            in[k].colour = p->m_ring.m_colours[k];
            in[k].normal = p->m_ring.m_normals[k];
            in[k].index = p->m_ring.m_vertices[k];
        }
        if ((in[0].v.clipFlags | in[1].v.clipFlags | in[2].v.clipFlags) == 0)
            continue;
        p->m_flags |= KTPolygon::kSkip;
        PolmoClipVertex out[9];
        const int n = ClipTriangle(in, out);
        for (int k = 0; k < n; ++k) {
            if (out[k].index < 0)
                out[k].index = FindOrAddVertex(out[k].v);
        }
        // Fans the clipped outline from corner 0: five corners give (0,1,2), (0,2,3) and (0,3,4).
        // An empty result adds nothing and leaves just the skipped parent.
        for (int j = 0; j + 2 < n; ++j) {
            KTPolygon* q = NewPolygon();
            p = m_polygons[size_t(i)];
            q->InitFromParent(p);
            for (int k : {0, j + 1, j + 2})
                q->AddVertex(out[k].index, out[k].normal, out[k].colour);
            q->SetupFromParent(m_normals);
            if (p->m_flags & KTPolygon::kCull)
                q->m_flags |= KTPolygon::kCull;
        }
    }
    // The view maps onto width x height pixels, as the GL viewport maps it.
    const double w = m_view.viewportWidth, h = m_view.viewportHeight;
    for (int i = 0; i < m_vertices.GetSize(); ++i) {
        KTProjectedVertex& v = m_vertices[i];
        // A flagged vertex keeps its clip coordinates; the loaded triangles that use it were
        // marked kSkip above.
        if (v.clipFlags != 0)
            continue;
        v.DivideByW();
        v.x = (v.x + 1) * 0.5 * w;
        v.z = (v.z + 1) * 0.5;
        v.w = 1;
        // Screen rows count downward: at height 600, y = 1 maps to 0 and y = -1 to 600.
        v.y = h - h * (v.y + 1) * 0.5;
        m_depthMin = std::min(m_depthMin, v.z);
        m_depthMax = std::max(m_depthMax, v.z);
    }
    m_vertices.PointsChanged();
}

void KTPolmo::PrepareSampling() {
    const int count = GetPolygonCount();
    if (count == 0)
        return;
    const double range = m_depthMax - m_depthMin;
    // Stretches the nearest depth to 0 and the farthest to kDepthSpan. A flat scene would divide
    // by almost zero, so it takes the span itself as its scale.
    m_depthScale = std::fabs(range) < 1e-10 ? kDepthSpan : kDepthSpan / range;
    m_depthUnit = 1.0 / m_depthScale;
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        m_vertices[i].z = m_depthScale * (m_vertices[i].z - m_depthMin);
    m_vertices.PointsChanged();

    const KTVectorStyles& used = m_usedStyles;
    const bool automatic = minimumSampling == 0 || used.HasEdges();
    const bool fine = used.TestBits4Or6Or13() != 0;
    const int cap = fine ? 25 : 8;
    for (KTPolygon* p : m_polygons) {
        p->ResolveStyles();
        if (p->m_flags & KTPolygon::kSkip)
            continue;
        CVector n;
        p->ComputeNormal(n);
        p->ComputeArea();
        if (n.z < 0) {
            p->m_flags |= KTPolygon::kFacingAway;
            if (p->m_flags & KTPolygon::kCull)
                p->m_flags |= KTPolygon::kFacingAway | KTPolygon::kSkip;
        }
    }
    int factor;
    if (automatic) {
        int bins[25] = {};
        for (KTPolygon* p : m_polygons) {
            const double a = std::fabs(p->m_flatArea);
            // Small triangles land in low bins: area 2.5 gives b = 23 and bin 24, area 0.1 gives b
            // = 15 and bin 16. From area 10 up, b reaches 24 and the triangle is not counted.
            const double b = 25 - std::sqrt(40 / a) * 0.5;
            if (b < 24)
                ++bins[b < 0 ? 0 : int(std::floor(b)) + 1];
        }
        // The factor follows the smallest fortieth of the triangles, at least one. If that share
        // is reached at bin 16, r is 9; if it is never reached, r stays 1.
        const int n = std::max(count / 40, 1);
        int r = 1, sum = 0;
        for (int j = 0; j < 25; ++j) {
            sum += bins[j];
            if (sum >= n) {
                r = 25 - j;
                break;
            }
        }
        factor = fine ? r : int(r * 0.5);
        factor = std::min(std::max(factor, 4), cap);
        // A requested minimum may go beyond the cap of 8 or 25, but not beyond SamplingLimit
        // below.
        if (minimumSampling > 0 && minimumSampling > factor)
            factor = minimumSampling;
    } else {
        factor = std::max(minimumSampling, 6);
    }
    // Raised to 4 first, then limited: a view too large for 4 traces at the factor that fits.
    factor = std::min(factor, SamplingLimit(m_view.viewportWidth, m_view.viewportHeight));
    m_samplingFactor = factor;
    m_sampleStep = 1.0 / factor;
    const double f = minimumSampling != 0 ? std::pow(2.718282, (factor - 4) * 0.125 * 3.5 - 2.3) : 1.0;
    // Kept in unscaled depth, so quantised depths must be multiplied by m_depthUnit before they
    // are compared with it, as ChooseEdgeStyles does.
    m_depthTolerance = range * 0.03 / (f * factor);
}

void KTPolmo::MeasurePens() {
    m_penRows = 0;
    auto measure = [&](KTVectorStyles& s) {
        // Styles that yield no bitmap do not count, so m_penRows stays 0 when there are no pens.
        if (s.BuildPenBitmap(m_samplingFactor) && s.GetPenBitmap())
            m_penRows = std::max(m_penRows, int(s.GetPenBitmap()->GetHeight()));
    };
    measure(defaultStyles);
    for (int i = 0; i < m_styles.GetSize(); ++i)
        measure(m_styles[i]);
}
