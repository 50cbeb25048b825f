/*
 * Bakes the shaded look of a mesh object into one bitmap per surface. For each surface, Bake lays
 * the triangles out in the unit UV square, records for each texel which triangle covers it and
 * with what weights, then turns texels back into world points and has ray tracers shade them. The
 * steps share the current group, a private copy of the triangles and the texel table, so they must
 * run in that order. Tracing is spread over worker threads that take bands of rows through go and
 * done events, with one cancel event for all. A baked bitmap can then be wrapped in a copy of the
 * source material.
 */
#include "render/KTTextureBaker.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "export/CExternalFilter.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/CMapObject.h"
#include "movie/CColor.h"
#include "movie/KTMemoryDIB.h"
#include "movie/RandomNumbers.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTRayTraceScene.h"
#include "render/KTSceneRayTracer.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

namespace {

// An axis-aligned rectangle in texture space, index 0 for u and 1 for v. Boxes that merely touch
// count as meeting, so the coarse test errs towards a full comparison.
struct Box {
    double lo[2] = {0.0, 0.0};
    double hi[2] = {0.0, 0.0};
    bool Meets(const Box& o) const {
        return lo[0] <= o.hi[0] && o.lo[0] <= hi[0] && lo[1] <= o.hi[1] && o.lo[1] <= hi[1];
    }
};

Box BoxOf(const KTMeshTriangle& t, double margin) {
    Box b;
    b.lo[0] = std::min({t.u[0], t.u[1], t.u[2]}) - margin;
    b.hi[0] = std::max({t.u[0], t.u[1], t.u[2]}) + margin;
    b.lo[1] = std::min({t.v[0], t.v[1], t.v[2]}) - margin;
    b.hi[1] = std::max({t.v[0], t.v[1], t.v[2]}) + margin;
    return b;
}

// The interval the triangle covers along the axis (ax, ay), which is in UV units only if that axis
// has length 1.
void ProjectTriangle(const KTMeshTriangle& t, double ax, double ay, double& lo, double& hi) {
    lo = hi = t.u[0] * ax + t.v[0] * ay;
    for (int c = 1; c < 3; ++c) {
        const double d = t.u[c] * ax + t.v[c] * ay;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}

// Negative when the intervals overlap, positive when they are apart: 0 to 2 and 1 to 3 give 1 - 2
// = -1, while 0 to 1 and 3 to 4 give 3 - 1 = 2.
double IntervalGap(double loA, double hiA, double loB, double hiB) {
    return loB > loA ? loB - hiA : loA - hiB;
}

bool Finite(const KTMeshTriangle& t) {
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(t.u[c]) || !std::isfinite(t.v[c]))
            return false;
    return true;
}

// Twice the signed area of a, b and p; the sign tells on which side of the edge p lies and 0 means
// on its line. With a (0,0), b (4,0) and p (1,2) it is 4 * 2 - 0 * 1 = 8. The products are taken
// in 64 bits.
int64_t EdgeFunction(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
    return int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
}

// The three edges run round the triangle in one direction, so equal signs mean inside for either
// winding. Points on an edge count as inside, and a triangle shrunk to one pixel accepts every
// point, which is why RasterizeGroup still asks Weights.
bool PointInTriangle(int32_t px, int32_t py, const int32_t x[3], const int32_t y[3]) {
    const int64_t e0 = EdgeFunction(x[0], y[0], x[1], y[1], px, py);
    const int64_t e1 = EdgeFunction(x[2], y[2], x[0], y[0], px, py);
    const int64_t e2 = EdgeFunction(x[1], y[1], x[2], y[2], px, py);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Each texel row draws from its own random stream, whichever band and worker trace it.
void SeedRow(int row) {
    SetRandomSeed(0x2545F491u ^ (uint32_t(row) * 40503u + 0x9E3779B9u));
}

} // namespace

// --- Layout tests

float KTTextureBaker::UVArea(const KTMeshTriangle& t) {
    // Twice the signed area, positive for counter-clockwise corners: (0,0), (1,0), (0,1) give 1.
    return (t.v[0] - t.v[2]) * (t.u[0] - t.u[1]) - (t.v[0] - t.v[1]) * (t.u[0] - t.u[2]);
}

// Separating axis test: two triangles are apart if their projections part along the normal of one
// of their six edges.
bool KTTextureBaker::UVTrianglesOverlap(const KTMeshTriangle& a, const KTMeshTriangle& b) {
    const KTMeshTriangle* sides[2] = {&a, &b};
    for (const KTMeshTriangle* t : sides)
        for (int e = 0; e < 3; ++e) {
            const int f = (e + 1) % 3;
            const double dx = double(t->u[f]) - t->u[e], dy = double(t->v[f]) - t->v[e];
            const double length = std::sqrt(dx * dx + dy * dy);
            // Dividing by the length puts the gap in UV units. An edge of length 0 makes the axis
            // not a number, the comparison below then fails, and that edge cannot separate the
            // pair.
            const double ax = -dy / length, ay = dx / length;
            double loA, hiA, loB, hiB;
            ProjectTriangle(a, ax, ay, loA, hiA);
            ProjectTriangle(b, ax, ay, loB, hiB);
            // Overlaps up to 0.0001 deep pass as contact, so neighbours that share an edge are not
            // reported.
            if (IntervalGap(loA, hiA, loB, hiB) >= -0.0001)
                return false;
        }
    return true;
}

// Sorts the triangles' boxes into a uniform grid and runs the exact test only on pairs that share
// a cell, instead of on all pairs. A result of true makes LayoutGroupUV give up the mesh's own
// layout.
bool KTTextureBaker::LayoutOverlaps(const std::vector<const KTMeshTriangle*>& triangles) {
    const int n = int(triangles.size());
    if (n < 2)
        return false;
    for (int j = 1; j < n; ++j)
        if (UVArea(*triangles[size_t(j)]) == 0.0f)
            return true;
    // Coordinates that are not finite are reported as an overlap, and must not get further: the
    // cell indices below are made by casting doubles to int.
    for (const KTMeshTriangle* t : triangles)
        if (!Finite(*t))
            return true;

    // Overlapping interiors have overlapping boxes; the margin covers the rounding of the projections.
    std::vector<Box> boxes(static_cast<size_t>(n));
    Box all = BoxOf(*triangles[0], 0.0);
    double sumW = 0.0, sumH = 0.0;
    for (int i = 0; i < n; ++i) {
        const Box b = BoxOf(*triangles[size_t(i)], 0.0);
        for (int a = 0; a < 2; ++a) {
            all.lo[a] = std::min(all.lo[a], b.lo[a]);
            all.hi[a] = std::max(all.hi[a], b.hi[a]);
        }
        sumW += b.hi[0] - b.lo[0];
        sumH += b.hi[1] - b.lo[1];
    }
    const double extentU = all.hi[0] - all.lo[0], extentV = all.hi[1] - all.lo[1];
    const double margin = 1e-4 + 1e-4 * std::max({std::fabs(all.lo[0]), std::fabs(all.lo[1]),
                                                  std::fabs(all.hi[0]), std::fabs(all.hi[1])});
    for (int i = 0; i < n; ++i)
        boxes[size_t(i)] = BoxOf(*triangles[size_t(i)], margin);

    // Cells about as large as the average box, at most about n of them; coarser while the boxes would
    // be entered into too many cells.
    const double root = std::ceil(std::sqrt(double(n)));
    // With 100 triangles over a 10 by 10 extent, root is 10 and a cell is at least 1 wide; average
    // boxes 3 wide raise it to 3.
    double cellW = std::max(extentU / root, sumW / n), cellH = std::max(extentV / root, sumH / n);
    int nx = 1, ny = 1;
    const size_t count = static_cast<size_t>(n);
    std::vector<int32_t> x0(count), x1(count), y0(count), y1(count);
    // The margin lets boxes reach past the overall extent, so indices are clamped into the grid.
    // An axis without a positive cell size has the single index 0.
    const auto cellOf = [](double c, double origin, double size, int count) {
        if (!(size > 0.0))
            return 0;
        const double k = std::floor((c - origin) / size);
        return int(std::clamp(k, 0.0, double(count - 1)));
    };
    int64_t entries = 0;
    for (;;) {
        // The added cell takes the far edge: extent 10 with cells of 1 gives 11 columns. The cap
        // holds each axis to 4097.
        nx = cellW > 0.0 ? int(std::min(extentU / cellW, 4096.0)) + 1 : 1;
        ny = cellH > 0.0 ? int(std::min(extentV / cellH, 4096.0)) + 1 : 1;
        entries = 0;
        for (int i = 0; i < n; ++i) {
            const Box& b = boxes[size_t(i)];
            x0[size_t(i)] = cellOf(b.lo[0], all.lo[0], cellW, nx);
            x1[size_t(i)] = cellOf(b.hi[0], all.lo[0], cellW, nx);
            y0[size_t(i)] = cellOf(b.lo[1], all.lo[1], cellH, ny);
            y1[size_t(i)] = cellOf(b.hi[1], all.lo[1], cellH, ny);
            entries += int64_t(x1[size_t(i)] - x0[size_t(i)] + 1) * (y1[size_t(i)] - y0[size_t(i)] + 1);
        }
        // For 100 triangles the limit is 1600 + 4096 = 5696 entries. Doubling the cells ends at
        // the latest with a single cell, which is accepted whatever its count.
        if (entries <= 16 * int64_t(n) + 4096 || (nx == 1 && ny == 1))
            break;
        cellW *= 2.0;
        cellH *= 2.0;
    }

    // Cell lists in table order.
    std::vector<int32_t> start(size_t(nx) * size_t(ny) + 1, 0);
    // Members are counted one slot further on, so that the running sum below turns counts into
    // start positions: counts 2, 0, 3 become 0, 2, 2, 5, and cell c owns the entries from start[c]
    // up to start[c + 1].
    for (int i = 0; i < n; ++i)
        for (int y = y0[size_t(i)]; y <= y1[size_t(i)]; ++y)
            for (int x = x0[size_t(i)]; x <= x1[size_t(i)]; ++x)
                ++start[size_t(y) * size_t(nx) + size_t(x) + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    // A second copy serves as write positions, because start is still needed unchanged to read the
    // lists.
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    std::vector<int32_t> members(static_cast<size_t>(entries));
    for (int i = 0; i < n; ++i)
        for (int y = y0[size_t(i)]; y <= y1[size_t(i)]; ++y)
            for (int x = x0[size_t(i)]; x <= x1[size_t(i)]; ++x)
                members[size_t(fill[size_t(y) * size_t(nx) + size_t(x)]++)] = i;

    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const size_t c = size_t(y) * size_t(nx) + size_t(x);
            for (int32_t p = start[c]; p < start[c + 1]; ++p)
                for (int32_t q = p + 1; q < start[c + 1]; ++q) {
                    // For boxes over columns 1 to 3 and 2 to 5 in the same row, columns 2 and 3
                    // both list the pair, but only column 2 compares it.
                    const int i = members[size_t(p)], j = members[size_t(q)];
                    // A pair is compared in the first cell the two share.
                    if (x != std::max(x0[size_t(i)], x0[size_t(j)]) || y != std::max(y0[size_t(i)], y0[size_t(j)]))
                        continue;
                    if (!boxes[size_t(i)].Meets(boxes[size_t(j)]))
                        continue;
                    if (UVTrianglesOverlap(*triangles[size_t(j)], *triangles[size_t(i)]))
                        return true;
                }
        }
    return false;
}

// Replaces the layout with separate half squares, two triangles to a pair and b pairs to a row,
// where b is the whole root of the triangle count. Ten triangles give b = 3, so a new row starts
// at triangle 6. Rows lie 1.5 apart for squares of height 1, leaving a gap of 0.5.
void KTTextureBaker::LayoutGrid(const std::vector<KTMeshTriangle*>& triangles) {
    const int w = int(triangles.size());
    const int b = int(std::sqrt(double(w)));
    float x = 0.0f, y = 0.0f;
    for (int p = 0; p < w; ++p) {
        KTMeshTriangle& t = *triangles[size_t(p)];
        if (p > 0 && b > 0 && p % (2 * b) == 0) {
            y += 1.5f;
            x = 0.0f;
        }
        // Pair 0: the even triangle gets u from 0.25 to 1.25, the odd one goes back to u from 0 to
        // 1 on the other side of the diagonal, and x moves on to 1.5. The 0.25 shift keeps the two
        // diagonals apart.
        if (p % 2 == 0) {
            x += 0.25f;
            t.u[0] = x + 1.0f, t.v[0] = y;
            t.u[1] = x + 1.0f, t.v[1] = y + 1.0f;
            t.u[2] = x, t.v[2] = y + 1.0f;
        } else {
            const float a = x - 0.25f;
            t.u[0] = a, t.v[0] = y + 1.0f;
            t.u[1] = a, t.v[1] = y;
            t.u[2] = a + 1.0f, t.v[2] = y;
            x = a + 1.5f;
        }
    }
}

// --- Baked materials

CMaterial* KTTextureBaker::MakeBakedMaterial(const CMaterial& material, const KTString& name, int surface,
                                             const KTTextureBaker* baker) {
    auto* baked = static_cast<CMaterial*>(material.Clone());
    // Description, name, identifier and key all get the same text, the name followed by the
    // surface number: "Wall" and 2 give "Wall2".
    KTString text;
    text.Format("%s%d", name.GetString(), surface);
    baked->SetDescription(text);
    baked->SetName(text);
    baked->SetIdentifierName(text);
    baked->xamlKey = text;
    CFinish finish;
    // Without a baker, or when the surface has no bitmap, the clone gets a default finish with no
    // image.
    if (const KTMemoryDIB* bitmap = baker ? baker->GetBitmap(surface) : nullptr) {
        CColorMap map;
        auto* pattern = new CImagePattern;
        pattern->image.bitmap.CopyFrom(*bitmap);
        map.SetPattern(pattern);
        finish.SetColorMap(map);
    }
    baked->SetFinish(finish, nullptr);
    baked->SetTime(baked->GetTime());
    baked->RenderKeyPreviews();
    return baked;
}

// --- Baker

KTTextureBaker::KTTextureBaker(CDrawingParameters* context, C3DObject* object, CSceneObject* scene,
                               int32_t width, int32_t height, int32_t dilation, bool alpha)
    : m_context(context ? context : new CDrawingParameters), m_object(object), m_scene(scene),
      m_width(width), m_height(height), m_dilation(std::clamp(dilation, 0, kMaxSize)), m_alpha(alpha ? 1 : 0) {
    // Leaves early without setting m_mesh or adding bitmaps; Bake then does no work and only
    // returns the surface count.
    if (!object || width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        return;
    CMeshObject* mesh = object->AsMesh();
    const int groups = object->GetSurfaceCount();
    if (!mesh || groups <= 0 || mesh->GetTriangleCount() == 0)
        return;
    m_mesh = mesh;
    // The layout overwrites u, v and the shading flags in this copy. The mesh keeps its own
    // coordinates, which TraceBand needs to look up the materials.
    m_triangles.Copy(mesh->GetTriangles());
    for (int g = 0; g < groups; ++g) {
        auto bitmap = std::make_unique<KTMemoryDIB>();
        // A bitmap that cannot be created stays in the list as null, so that the index still
        // equals the surface number.
        if (!bitmap->Create(width, height, alpha ? 32 : 24))
            bitmap.reset();
        m_bitmaps.push_back(std::move(bitmap));
    }
}

// The context is deleted here even if the caller passed it in, so the baker takes ownership of it.
// Its cancel event is unhooked first when it is the baker's own, which belongs to m_ownCancel.
KTTextureBaker::~KTTextureBaker() {
    m_bitmaps.clear();
    if (m_context && m_context->cancelEvent == m_ownCancel.get())
        m_context->cancelEvent = nullptr;
    delete m_context;
}

KTMemoryDIB* KTTextureBaker::GetBitmap(int i) const {
    return i >= 0 && i < int(m_bitmaps.size()) ? m_bitmaps[size_t(i)].get() : nullptr;
}

// The return value is the number of surfaces, not of finished bitmaps: it is the same after a
// cancel, which shows only in m_cancelled. A cancel leaves the remaining groups undone.
int KTTextureBaker::Bake() {
    m_cancelled = false;
    // The baker's own event is left set by a cancel; a caller's event is the caller's to clear.
    if (m_ownCancel && m_context->cancelEvent == m_ownCancel.get())
        m_ownCancel->Reset();
    if (!m_mesh)
        return m_object ? m_object->GetSurfaceCount() : 0;
    const int groups = int(m_bitmaps.size());
    for (int g = 0; g < groups && !m_cancelled; ++g) {
        m_currentGroup = g;
        LayoutGroupUV();
        RasterizeGroup();
        if (m_bitmaps[size_t(g)] && m_scene)
            TraceGroup();
        // Clearing alone would keep the table's memory; shrinking asks for it back before the next
        // group fills its own.
        m_texels.clear();
        m_texels.shrink_to_fit();
    }
    return groups;
}

// Writes the group's UV layout into m_triangles, scaled to the unit square. True means the mesh's
// own layout was kept; false means the grid was used, or that there was nothing to lay out.
bool KTTextureBaker::LayoutGroupUV() {
    std::vector<KTMeshTriangle*> group;
    std::vector<const KTMeshTriangle*> order;
    // One index addresses both the copy and the mesh's triangles, so the two counts must agree.
    if (!m_mesh || m_triangles.GetSize() != m_mesh->GetTriangleCount())
        return false;
    const bool own = m_mesh->IsTextured();
    float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
    for (int i = 0; i < m_triangles.GetSize(); ++i) {
        KTMeshTriangle& t = m_triangles[i];
        if (t.surface != m_currentGroup)
            continue;
        CSVector2D uv[3];
        if (own)
            m_mesh->GetTriangle(i).ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
        else
            m_mesh->ProjectBySurfaceMaterial(i, uv);
        // With a neutral offset, angle and scale and the transform flag cleared, the u and v
        // stored below stand as they are.
        t.textureOffset.Set(0.0f, 0.0f);
        t.textureAngle = 0.0f;
        t.textureScale.Set(1.0f, 1.0f);
        t.shadingFlags = uint16_t((t.shadingFlags & ~KTMeshTriangle::kTextureTransform) |
                                  KTMeshTriangle::kOwnTextureCoordinates);
        for (int c = 0; c < 3; ++c) {
            t.u[c] = uv[c].x;
            t.v[c] = uv[c].y;
            // The first corner of the first triangle starts the bounds; the group is still empty
            // then, because the triangle is added only after its corners.
            if (group.empty() && c == 0) {
                lo[0] = hi[0] = uv[c].x;
                lo[1] = hi[1] = uv[c].y;
            }
            lo[0] = std::min(lo[0], uv[c].x), hi[0] = std::max(hi[0], uv[c].x);
            lo[1] = std::min(lo[1], uv[c].y), hi[1] = std::max(hi[1], uv[c].y);
        }
        group.push_back(&t);
    }
    if (group.empty())
        return false;
    // The layout is moved to start at 0 before the overlap test, whose box margin grows with the
    // size of the coordinates.
    bool finite = true;
    for (KTMeshTriangle* t : group) {
        for (int c = 0; c < 3; ++c) {
            t->u[c] -= lo[0];
            t->v[c] -= lo[1];
        }
        finite = finite && Finite(*t);
        order.push_back(t);
    }
    bool kept = finite && !LayoutOverlaps(order);
    float extent[2] = {hi[0] - lo[0], hi[1] - lo[1]};
    // A single triangle returns from LayoutOverlaps before the area check, so one with no width or
    // height is caught here. An extent of 0 would divide by zero in the scaling below.
    if (kept && !(std::isfinite(extent[0]) && std::isfinite(extent[1]) && extent[0] > 0.0f && extent[1] > 0.0f))
        kept = false;
    if (!kept) {
        LayoutGrid(group);
        lo[0] = hi[0] = group[0]->u[0];
        lo[1] = hi[1] = group[0]->v[0];
        for (KTMeshTriangle* t : group)
            for (int c = 0; c < 3; ++c) {
                lo[0] = std::min(lo[0], t->u[c]), hi[0] = std::max(hi[0], t->u[c]);
                lo[1] = std::min(lo[1], t->v[c]), hi[1] = std::max(hi[1], t->v[c]);
            }
    } else {
        hi[0] = extent[0], hi[1] = extent[1];
        lo[0] = lo[1] = 0.0f;
        // The shifted coordinates: the extent is taken from them again, so that the scale meets them.
        for (KTMeshTriangle* t : group)
            for (int c = 0; c < 3; ++c) {
                hi[0] = std::max(hi[0], t->u[c]);
                hi[1] = std::max(hi[1], t->v[c]);
                lo[0] = std::min(lo[0], t->u[c]);
                lo[1] = std::min(lo[1], t->v[c]);
            }
    }
    // Each axis is scaled on its own into 0.025 to 0.975, which leaves a border for the dilation
    // to fill. With bounds 0 to 1.25, u = 0.25 becomes 0.95 * 0.2 + 0.025 = 0.215. The clamp
    // catches rounding.
    const float du = hi[0] - lo[0], dv = hi[1] - lo[1];
    for (KTMeshTriangle* t : group)
        for (int c = 0; c < 3; ++c) {
            t->u[c] = std::clamp(0.95f * (t->u[c] - lo[0]) / du + 0.025f, 0.0f, 1.0f);
            t->v[c] = std::clamp(0.95f * (t->v[c] - lo[1]) / dv + 0.025f, 0.0f, 1.0f);
        }
    return kept;
}

// Cuts the corners down to whole pixels: at width 256, u = 0.975 gives 248.6 and so 248. Coverage
// and weights both start from these corners, which keeps them in agreement.
void KTTextureBaker::PixelCorners(const KTMeshTriangle& t, int32_t x[3], int32_t y[3]) const {
    for (int c = 0; c < 3; ++c) {
        const float u = std::clamp(t.u[c], 0.0f, 1.0f), v = std::clamp(t.v[c], 0.0f, 1.0f);
        x[c] = int32_t(float(m_width - 1) * u);
        y[c] = int32_t(float(m_height - 1) * v);
    }
}

// Solves point = corner 0 + s * (corner 1 - corner 0) + t * (corner 2 - corner 0). For corners
// (0,0), (4,0), (0,4) and point (1,2), det is 16, s = 4/16 = 0.25 and t = 8/16 = 0.5. Points
// outside get weights below 0 or a sum above 1, which Dilate relies on. A triangle without pixel
// area returns false and leaves s and t unset.
bool KTTextureBaker::Weights(int triangle, int x, int y, float& s, float& t) const {
    int32_t px[3], py[3];
    PixelCorners(m_triangles[triangle], px, py);
    const int64_t ax = px[1] - px[0], ay = py[1] - py[0], bx = px[2] - px[0], by = py[2] - py[0];
    const int64_t det = ax * by - bx * ay;
    if (det == 0)
        return false;
    const int64_t rx = x - px[0], ry = y - py[0];
    s = float(double(rx * by - bx * ry) / double(det));
    t = float(double(ax * ry - rx * ay) / double(det));
    return true;
}

void KTTextureBaker::RasterizeGroup() {
    m_texels.assign(size_t(m_width) * size_t(m_height), KTBakeTexel());
    if (!m_mesh)
        return;
    for (int i = 0; i < m_triangles.GetSize(); ++i) {
        const KTMeshTriangle& tri = m_triangles[i];
        if (tri.surface != m_currentGroup)
            continue;
        int32_t px[3], py[3];
        PixelCorners(tri, px, py);
        const int32_t xl = std::min({px[0], px[1], px[2]}), xh = std::max({px[0], px[1], px[2]});
        const int32_t yl = std::min({py[0], py[1], py[2]}), yh = std::max({py[0], py[1], py[2]});
        // The upper ends are exclusive, so a triangle squeezed into one pixel row or column covers
        // no texel here.
        for (int32_t y = yl; y < yh; ++y)
            for (int32_t x = xl; x < xh; ++x) {
                KTBakeTexel& texel = m_texels[size_t(y) * size_t(m_width) + size_t(x)];
                // The first triangle to claim a texel keeps it, so where edges are shared the
                // table order decides.
                if (texel.triangle >= 0 || !PointInTriangle(x, y, px, py))
                    continue;
                float s, t;
                if (!Weights(i, x, y, s, t))
                    continue;
                texel.triangle = i;
                texel.s = s;
                texel.t = t;
            }
    }
    // Each direction starts from what the earlier ones filled, so corners are reached too: with a
    // dilation of 2, a lone texel grows to a row of 5 and then to a block of 5 by 5, where there
    // is room.
    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& step : steps)
        for (int r = 0; r < m_dilation; ++r)
            Dilate(step[0], step[1]);
}

// Gives each empty texel the triangle of its neighbour at (dx, dy), so filled areas grow by one
// texel the opposite way.
void KTTextureBaker::Dilate(int dx, int dy) {
    // Texels filled by this run are entered afterwards, so they are no source within it.
    std::vector<std::pair<size_t, KTBakeTexel>> adopted;
    for (int y = 0; y < m_height; ++y) {
        const int sy = y + dy;
        if (sy < 0 || sy >= m_height)
            continue;
        for (int x = 0; x < m_width; ++x) {
            const int sx = x + dx;
            if (sx < 0 || sx >= m_width)
                continue;
            const size_t at = size_t(y) * size_t(m_width) + size_t(x);
            if (m_texels[at].triangle >= 0)
                continue;
            const KTBakeTexel& source = m_texels[size_t(sy) * size_t(m_width) + size_t(sx)];
            if (source.triangle < 0)
                continue;
            KTBakeTexel texel;
            texel.triangle = source.triangle;
            // The weights are worked out anew for this texel, not copied, so the surface point
            // runs on past the triangle's edge. If they cannot be, the texel stays empty.
            if (Weights(source.triangle, x, y, texel.s, texel.t))
                adopted.emplace_back(at, texel);
        }
    }
    for (const auto& [at, texel] : adopted)
        m_texels[at] = texel;
}

// Runs on a worker for the band set in its tracer. Workers share the bitmap and the texel table,
// but the bands TraceGroup hands out have no rows in common. An empty band does nothing.
void KTTextureBaker::TraceBand(KTSceneRayTracer& tracer) {
    KTMemoryDIB* bitmap = GetBitmap(m_currentGroup);
    if (!bitmap || !m_mesh || m_texels.size() != size_t(m_width) * size_t(m_height))
        return;
    const KTTraceBand& band = tracer.GetBand();
    const CMeshVertexArray& vertices = m_mesh->GetVertices();
    const int vertexCount = m_mesh->GetVertexCount(), triangleCount = m_mesh->GetTriangleCount();
    const CColor clear(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    KTTexelRequest request;
    const int top = std::max(band.top, 0), bottom = std::min(band.bottom, m_height);
    const int left = std::max(band.left, 0), right = std::min(band.right, m_width);
    for (int i = top; i < bottom; ++i) {
        SeedRow(i);
        for (int j = left; j < right; ++j) {
            // Texel rows count up the picture, as v does.
            const int row = m_height - 1 - i;
            const KTBakeTexel& texel = GetTexel(i, j);
            if (texel.triangle >= 0 && texel.triangle < triangleCount) {
                // Taken from the mesh, not from the laid-out copy, because its texture coordinates
                // are still the original ones. A vertex index past the end skips the texel and
                // leaves its pixel as it was.
                const KTMeshTriangle& tri = m_mesh->GetTriangle(texel.triangle);
                if (tri.vertices[0] >= vertexCount || tri.vertices[1] >= vertexCount ||
                    tri.vertices[2] >= vertexCount)
                    continue;
                const CSVector& a = vertices.PositionAt(tri.vertices[0]);
                const CSVector& b = vertices.PositionAt(tri.vertices[1]);
                const CSVector& c = vertices.PositionAt(tri.vertices[2]);
                const double s = texel.s, t = texel.t;
                const CVector local(a.x + s * (b.x - a.x) + t * (c.x - a.x), a.y + s * (b.y - a.y) + t * (c.y - a.y),
                                    a.z + s * (b.z - a.z) + t * (c.z - a.z));
                // The weights were applied to the mesh's local positions; m_world, set by
                // TraceGroup before any worker starts, takes the point into the scene.
                const CVector p = m_world.TransformPoint(local);
                request.point = CSVector(float(p.x), float(p.y), float(p.z));
                request.triangle = &tri;
                request.object = m_object;
                // The point's texture coordinate is the mesh's own there, where the materials' images
                // look it up; the texel's place in the laid-out texture may be elsewhere.
                CSVector2D uv[3];
                tri.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
                request.texture[0] = float(uv[0].x + s * (uv[1].x - uv[0].x) + t * (uv[2].x - uv[0].x));
                request.texture[1] = float(uv[0].y + s * (uv[1].y - uv[0].y) + t * (uv[2].y - uv[0].y));
                tracer.TraceTexel(request);
                // At height 256, texel row 0 goes to bitmap row 255. Without alpha, texels that no
                // triangle covers are not written at all.
                bitmap->SetPixelColor(row, j, request.color);
            } else if (m_alpha) {
                bitmap->SetPixelColor(row, j, clear);
            }
        }
    }
}

bool KTTextureBaker::IsCancelSet() const {
    return m_context->cancelEvent && m_context->cancelEvent->IsSet();
}

// Counts bands over all groups: band 4 of 8 in the second of two groups gives 12 * 100 / 16 = 75
// percent. It is reported before the band is traced, so 100 is not reached here. A nonzero answer
// from the callback sets the cancel event.
void KTTextureBaker::ReportProgress(int band, int bands) {
    const int groups = std::max(int(m_bitmaps.size()), 1);
    const int64_t done = int64_t(m_currentGroup) * bands + band;
    const int percent = int(done * 100 / (int64_t(groups) * bands));
    if (ExternalFilterProgress(percent) != 0 && m_context->cancelEvent)
        m_context->cancelEvent->Set();
}

// Traces the current group's texels. The render transforms are updated first, since the object's
// world matrix and the ray-trace scene are taken after that. The calling thread hands out the
// bands and reports progress.
void KTTextureBaker::TraceGroup() {
    m_scene->SetDeepestTraceDepth(0);
    const int depth = m_scene->GetMaximumTraceDepth();
    m_scene->UpdateRenderTransform(nullptr);
    {
        CTransform world;
        m_object->GetWorldTransform(world, true, nullptr);
        m_world = world.matrix;
    }
    KTRayTraceScene traceScene(m_scene, nullptr);
    if (!m_context->cancelEvent) {
        if (!m_ownCancel)
            m_ownCancel = std::make_unique<platform::Event>(true, false);
        m_context->cancelEvent = m_ownCancel.get();
    }
    platform::Event& cancel = *m_context->cancelEvent;

    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into one
    // worker.
    int workers = m_workerCount > 0 ? m_workerCount : int(std::thread::hardware_concurrency());
    workers = std::clamp(workers, 1, kMaxWorkers);
    std::vector<std::unique_ptr<KTSceneRayTracer>> tracers;
    for (int k = 0; k < workers; ++k) {
        tracers.push_back(std::make_unique<KTSceneRayTracer>(m_context, &traceScene, nullptr, depth));
        tracers.back()->flags |= KTSceneRayTracer::kNoPhong;
    }
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k) {
        KTSceneRayTracer* tracer = tracers[size_t(k)].get();
        try {
            // The thread uses this, its tracer and the cancel event by address, so all three must
            // outlive it; the joins below see to that.
            threads.emplace_back([this, tracer, &cancel] {
                for (;;) {
                    // A wait that fails ends the worker like a cancel. A band once given is traced
                    // whole; the shutdown wakes the workers with empty bands.
                    if (!tracer->GetGoEvent().Wait())
                        break;
                    TraceBand(*tracer);
                    if (cancel.IsSet())
                        break;
                    tracer->GetDoneEvent().Set();
                }
                // Also set when the loop is left, as the final wait for all done events would
                // otherwise hang on a worker that has ended.
                tracer->GetDoneEvent().Set();
            });
        } catch (const std::system_error&) {
            // If the system refuses another thread, the bake goes on with those already started.
            break;
        }
    }
    // Thread k uses tracer k, so cutting the list at the end drops only tracers without a thread.
    // One is kept for tracing on the calling thread.
    tracers.resize(std::max(threads.size(), size_t(1)));
    const int bands = kBandsPerWorker * int(tracers.size());
    // The last band takes the remainder: 100 rows in 8 bands give a height of 12, and the last
    // band runs from row 84 to 99. With fewer rows than bands the height is 0 and the last band
    // takes them all.
    const int bandHeight = m_height / bands;

    if (threads.empty()) {
        // No worker could start: the bands are traced here.
        int cursor = -1;
        for (int k = 0; k < bands && !cancel.IsSet(); ++k) {
            const int start = cursor + 1;
            // The cursor is the last row handed out, inclusive, hence the + 1 for the band's
            // exclusive end.
            cursor = k == bands - 1 ? m_height - 1 : cursor + bandHeight;
            tracers[0]->SetBand(KTTraceBand{0, start, m_width, std::min(cursor + 1, m_height)});
            ReportProgress(k, bands);
            if (cancel.IsSet())
                break;
            TraceBand(*tracers[0]);
        }
        m_cancelled = cancel.IsSet();
    } else {
        std::vector<platform::Event*> done;
        for (auto& tracer : tracers)
            done.push_back(&tracer->GetDoneEvent());
        int cursor = -1;
        for (int k = 0; k < bands; ++k) {
            // Waits for a tracer without work. The first round already relies on this, so done
            // events have to start out set.
            const int idle = platform::Event::WaitForAny(done);
            if (idle < 0)
                break;
            const int start = cursor + 1;
            cursor = k == bands - 1 ? m_height - 1 : cursor + bandHeight;
            KTSceneRayTracer& tracer = *tracers[size_t(idle)];
            tracer.SetBand(KTTraceBand{0, start, m_width, std::min(cursor + 1, m_height)});
            ReportProgress(k, bands);
            // The band has not been handed over yet and the done event is still set, so leaving
            // here does not block the wait for all below.
            if (cancel.IsSet())
                break;
            // The done event is reset before go is set; the other way round, a quick worker's done
            // signal could be wiped out. The band was stored earlier, as the worker reads it once
            // go wakes it.
            done[size_t(idle)]->Reset();
            tracer.GetGoEvent().Set();
        }
        platform::Event::WaitForAll(done);
        // Read before the next line sets the same event to end the workers; afterwards a real
        // cancel could not be told from the shutdown.
        const bool cancelled = cancel.IsSet();
        cancel.Set();
        // Each waiting worker wakes, runs through an empty band, sees the cancel event and leaves
        // its loop.
        for (auto& tracer : tracers) {
            tracer->SetBand(KTTraceBand{});
            tracer->GetGoEvent().Set();
        }
        for (std::thread& t : threads)
            t.join();
        // After a normal end the event is cleared, or the next group's workers would stop after
        // their first band. A real cancel stays set for the caller to see.
        if (!cancelled)
            cancel.Reset();
        m_cancelled = cancelled;
    }
    // The tracers refer to the local ray-trace scene, so they go before it does, and only once the
    // threads are joined.
    tracers.clear();
    if (KTMemoryDIB* bitmap = GetBitmap(m_currentGroup))
        bitmap->UpdateAlphaFlag();
}
