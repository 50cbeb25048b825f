// CMeshObject under the modeler: the connectivity edits the commands are made of (splitting faces at
// their centroid, subdividing a face into four, splitting an edge, copying the selected faces) and the
// texture transforms of the selected faces.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"

using namespace meshobject;

namespace {

// Turns the modeler's face selection into edits: this bit in a triangle's modelerFlags picks the
// faces to split, copy, reverse or retexture. Splitting at centroids and subdividing set it again
// on the pieces they make, so a command can be repeated on its own result. Splitting at centroids
// and copying test the element limits before they add anything. New vertices and triangles go to
// the end of their arrays, so existing indices stay valid. The texture edits leave the geometry
// alone and write the new coordinates straight into the draw list.
constexpr uint16_t kSelectedBit = 0x2;
// A group of bits set in one go on triangles whose corners have just been replaced.
constexpr uint16_t kNormalsDirty = 0x7200;
constexpr uint32_t kCopiedSurfaceNameId = 21550;

CSVector Midpoint(const CSVector& a, const CSVector& b) {
    return Scale(Add(a, b), 0.5f);
}

} // namespace

// --- Reporting to the modeler

void CMeshObject::ReportModelerError(int command, int reason) {
    // Without a modeler attached the error is dropped, so callers must also signal failure through
    // their return value.
    if (KTMeshModelerLink* link = GetModelerLink())
        link->ReportError(command, reason);
}

void CMeshObject::SetModelerModified() {
    if (KTMeshModelerLink* link = GetModelerLink()) {
        link->modified = 1;
        link->redraw = 1;
    }
}

// False as well when no modeler is attached.
bool CMeshObject::FullRecomputeOption() const {
    const KTMeshModelerLink* link = GetModelerLink();
    return link && link->fullRecompute;
}

// --- Splitting at centroids

bool CMeshObject::SplitSelectedFacesAtCentroid() {
    // Replaces each selected face by three that meet in a new vertex at its centroid. The first
    // part takes over the face's slot and the other two are appended.
    const int count = triangles.GetSize();
    const int n = SelectedTriangleCount();
    // A split adds two triangles and one vertex, and the tests allow three of either, so the
    // totals stay below 0xFFFF and a new vertex index fits the uint16_t corners. Reason 1 reports
    // triangles, reason 2 vertices.
    if (count + 3 * n >= 0xFFFF) {
        ReportModelerError(7, 1);
        return false;
    }
    if (vertices.GetSize() + 3 * n >= 0xFFFF) {
        ReportModelerError(7, 2);
        return false;
    }
    // An empty selection returns false without a report, and no changed flag is set.
    if (n == 0)
        return false;
    triangles.Reserve(count + 2 * n);
    vertices.Reserve(vertices.GetSize() + n);
    normals.Reserve(normals.GetSize() + 3 * n);
    const int vertexCount = vertices.GetSize();
    // The bound is the count from before the loop. The appended parts are selected too, and a
    // bound that grew with the array would split them again without end.
    for (int i = 0; i < count; ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        const KTMeshTriangle source = triangles[i];
        CSVector centre, normal;
        float u = 0.0f, v = 0.0f;
        for (int c = 0; c < 3; ++c) {
            if (source.vertices[c] < vertexCount)
                centre = Add(centre, vertices[source.vertices[c]].position);
            if (source.cornerNormals[c] < uint32_t(normals.GetSize()))
                normal = Add(normal, normals[int(source.cornerNormals[c])]);
            u += source.u[c];
            v += source.v[c];
        }
        centre = Scale(centre, 1.0f / 3.0f);
        normal = Normalised(normal);
        // Corner normals that cancel out: the face's own normal.
        if (Dot(normal, normal) == 0.0f && source.faceNormal < uint32_t(normals.GetSize()))
            normal = normals[int(source.faceNormal)];
        const uint16_t k = uint16_t(AddVertex(centre));
        const uint32_t e = uint32_t(normals.Add(normal));
        // Each part is the source with one corner moved to the centre, which keeps the winding.
        // Face (10, 11, 12) with centre 20 gives (20, 11, 12), (10, 20, 12) and (10, 11, 20).
        KTMeshTriangle parts[3] = {source, source, source};
        for (int p = 0; p < 3; ++p) {
            KTMeshTriangle& t = parts[p];
            // T keeps corner 0 for the centre, A corner 1, B corner 2.
            t.vertices[p] = k;
            t.cornerNormals[p] = e;
            // The centre takes the mean of the corner coordinates: u of 0, 1 and 0.5 gives 0.5.
            t.u[p] = u / 3.0f;
            t.v[p] = v / 3.0f;
            t.modelerFlags |= kSelectedBit | kNormalsDirty;
            // The two added parts must not share the source's normal entry, which the first part
            // keeps.
            if (p > 0)
                t.faceNormal = kNone;
        }
        triangles[i] = parts[0];
        ComputeFaceNormal(i);
        for (int p = 1; p < 3; ++p) {
            const int j = triangles.Add(parts[p]);
            ComputeFaceNormal(j);
        }
    }
    // The old map knows neither the added triangles nor the edges from the corners to the centres,
    // so it is rebuilt once after all the splits.
    BuildEdgeMap();
    modelerFlags |= kGeometryChanged | kFacesChanged;
    meshFlags &= ~kBoundsValid;
    return true;
}

// --- Subdividing

CSVector CMeshObject::LoopEdgePoint(const KTModelerEdge& edge) const {
    // Loop's rule for a new edge vertex: three eighths of each end plus a quarter shared among the
    // opposite corners of the selected neighbours. With ends at 0 and 8 and opposite corners at 4
    // and 12, p is 24 and q is 16, which gives 24/8 + 16/8 = 5.
    const int count = vertices.GetSize();
    if (edge.vertexA >= count || edge.vertexB >= count)
        return CSVector();
    const CSVector a = vertices[edge.vertexA].position, b = vertices[edge.vertexB].position;
    const CSVector p = Scale(Add(a, b), 3.0f);
    // An edge with a single face is a border. Its point is 3(a + b)/6, the plain midpoint.
    if (edge.count <= 1)
        return Scale(p, 1.0f / 6.0f);
    CSVector q;
    int n = 0;
    const uint32_t key = KTMeshTriangle::EdgeKey(edge.vertexA, edge.vertexB);
    for (int k = 0; k < edge.count; ++k) {
        const int ti = edge.triangles[k];
        if (ti >= triangles.GetSize() || !(triangles[ti].modelerFlags & kSelectedBit))
            continue;
        int i0, i1, i2;
        // FindEdge fails for a triangle that no longer has this edge. On success i2 is the corner
        // opposite the edge, the one that is weighed.
        if (!triangles[ti].FindEdge(key, i0, i1, i2) || triangles[ti].vertices[i2] >= count)
            continue;
        q = Add(q, vertices[triangles[ti].vertices[i2]].position);
        ++n;
    }
    // No selected neighbour to weigh: the midpoint.
    if (n == 0)
        return Scale(p, 1.0f / 6.0f);
    return Add(Scale(p, 1.0f / 8.0f), Scale(q, 1.0f / (4.0f * float(n))));
}

// Cuts a triangle into four at its edge vertices. The triangle itself becomes the part at corner
// 0, the other three are appended, and the index of the middle one is returned, or -1 for a bad
// triangle or corner index. The edge map must still describe the mesh before subdivision, with
// opposite1 at kNone on edges not yet split; it is not rebuilt here, so calls for neighbouring
// faces still find their shared edges.
int CMeshObject::SubdivideTriangle(int triangle, bool flat) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return -1;
    KTMeshTriangle& t0 = triangles[triangle];
    t0.modelerFlags &= uint16_t(~KTMeshTriangle::kSubdivided);
    // The rest works from this copy: adding triangles can move the array and leave t0 dangling,
    // and the original corners are needed after the slot is overwritten. The pointer w points into
    // the copy for the same reason.
    const KTMeshTriangle t = t0;
    const uint16_t textured = t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates;
    const uint16_t* w = t.vertices;
    const int vertexCount = vertices.GetSize();
    for (int c = 0; c < 3; ++c) {
        if (w[c] >= vertexCount)
            return -1;
    }
    auto selected = [this](int i) {
        return i < triangles.GetSize() && (triangles[i].modelerFlags & kSelectedBit);
    };
    // Appends one piece with the source's surface, smoothing and own-coordinates bit. The
    // reference n is taken after AddTriangle, when the array has its final place.
    auto newTriangle = [&](const uint16_t(&corners)[3], const float(&u)[3], const float(&v)[3]) {
        const int j = AddTriangle();
        KTMeshTriangle& n = triangles[j];
        n.surface = t.surface;
        n.smoothingGroups = t.smoothingGroups;
        n.smoothingWord = t.smoothingWord;
        n.modelerFlags |= kSelectedBit;
        n.shadingFlags = uint16_t((n.shadingFlags & ~KTMeshTriangle::kOwnTextureCoordinates) | textured);
        for (int c = 0; c < 3; ++c) {
            n.vertices[c] = corners[c];
            n.u[c] = u[c];
            n.v[c] = v[c];
        }
        return j;
    };
    float mu[3], mv[3];
    uint16_t m[3];
    // Edge i runs from corner i to the next one, so m[0] lies between corners 0 and 1, m[1]
    // between 1 and 2, and m[2] between 2 and 0.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        mu[i] = 0.5f * (t.u[i] + t.u[j]);
        mv[i] = 0.5f * (t.v[i] + t.v[j]);
        KTModelerEdge* edge = nullptr;
        edgeMap.Lookup(KTMeshTriangle::EdgeKey(w[i], w[j]), edge);
        // An edge missing from the map has no neighbours to weigh, so it gets the midpoint even
        // when smoothing is asked for.
        auto point = [&]() {
            return flat || !edge ? Midpoint(vertices[w[i]].position, vertices[w[j]].position)
                                 : LoopEdgePoint(*edge);
        };
        bool gap = false;
        // A gap is an edge shared with at least one face that is not selected and so will not be
        // split. A border edge with one face has no gap.
        if (edge && edge->count > 1) {
            for (int k = 0; k < edge->count && !gap; ++k)
                gap = !selected(edge->triangles[k]);
        }
        if (edge && !gap) {
            // The first face to reach a shared edge makes its vertex and leaves the index in the
            // edge. The next face finds it there, so both use one vertex and the surface stays
            // closed.
            if (edge->opposite1 == kNone) {
                const uint16_t made = uint16_t(AddVertex(point()));
                edge->opposite1 = edge->opposite2 = made;
            }
            m[i] = edge->opposite1;
        } else {
            // Beside an unselected face the edge vertex is this face's own, and a thin triangle closes
            // the gap along the unsplit neighbour.
            m[i] = uint16_t(AddVertex(point()));
            if (gap) {
                // The filler runs along the edge from w[i] to w[j], against a consistently wound
                // neighbour, and from m[i] back to w[i], against this face's own half edge. Its
                // winding therefore fits both sides.
                const uint16_t corners[3] = {m[i], w[i], w[j]};
                const float u[3] = {mu[i], t.u[i], t.u[j]}, v[3] = {mv[i], t.v[i], t.v[j]};
                newTriangle(corners, u, v);
            }
        }
    }
    {
        // Fetched anew, because the fillers may have moved the array. Corner 0 keeps its texture
        // coordinates, so just corners 1 and 2 are written.
        KTMeshTriangle& s = triangles[triangle];
        const uint16_t corners[3] = {w[0], m[0], m[2]};
        for (int c = 0; c < 3; ++c)
            s.vertices[c] = corners[c];
        s.u[1] = mu[0], s.v[1] = mv[0];
        s.u[2] = mu[2], s.v[2] = mv[2];
        s.modelerFlags |= kSelectedBit | kNormalsDirty;
    }
    // All pieces keep the winding: corners (1, 2, 3) with edge vertices (10, 11, 12) give (1, 10,
    // 12), (3, 12, 11), (2, 11, 10) and the middle (10, 11, 12).
    const uint16_t c1[3] = {w[2], m[2], m[1]}, c2[3] = {w[1], m[1], m[0]}, c3[3] = {m[0], m[1], m[2]};
    const float u1[3] = {t.u[2], mu[2], mu[1]}, v1[3] = {t.v[2], mv[2], mv[1]};
    const float u2[3] = {t.u[1], mu[1], mu[0]}, v2[3] = {t.v[1], mv[1], mv[0]};
    const float u3[3] = {mu[0], mu[1], mu[2]}, v3[3] = {mv[0], mv[1], mv[2]};
    newTriangle(c1, u1, v1);
    newTriangle(c2, u2, v2);
    const int last = newTriangle(c3, u3, v3);
    modelerFlags |= kFacesChanged;
    return last;
}

// --- Splitting an edge

bool CMeshObject::SplitEdge(uint32_t key) {
    // Puts a vertex at the middle of an edge and cuts each triangle on that edge in two. The old
    // triangle keeps the half at i0, and an appended one takes the half at i1.
    KTModelerEdge* edge = nullptr;
    if (!edgeMap.Lookup(key, edge) || !edge)
        return false;
    // The key packs both vertex indices: 0x00050009 is the edge between 5 and 9.
    const uint16_t a = uint16_t(key >> 16), b = uint16_t(key & 0xFFFF);
    if (a >= vertices.GetSize() || b >= vertices.GetSize())
        return false;
    const bool marked = (edge->flags & KTModelerEdge::kMarked) != 0;
    const uint16_t m = uint16_t(AddVertex(Midpoint(vertices[a].position, vertices[b].position)));
    // A copy, so that adding triangles and rewriting edge entries in the loop cannot disturb the
    // walk.
    const std::vector<uint16_t> list(edge->triangles, edge->triangles + edge->count);
    for (uint16_t ti : list) {
        if (ti >= triangles.GetSize())
            continue;
        int i0, i1, i2;
        // Tested before AddTriangle, so a stale entry leaves no empty triangle behind.
        if (!triangles[ti].FindEdge(key, i0, i1, i2))
            continue;
        const int ni = AddTriangle();
        KTMeshTriangle& t = triangles[ti];
        KTMeshTriangle& n = triangles[ni];
        if (marked)
            t.SetEdgeMarker(0);
        // The edge from i1 to i2 passes to the new triangle. If it is selected or marked, its
        // entry is redirected so that a later split of it finds the right face. This has to come
        // before vertices[i1] is replaced, since the key is built from it.
        KTModelerEdge* next = nullptr;
        if (edgeMap.Lookup(KTMeshTriangle::EdgeKey(t.vertices[i2], t.vertices[i1]), next) && next &&
            (next->flags & (KTModelerEdge::kSelected | KTModelerEdge::kMarked))) {
            for (int k = 0; k < next->count; ++k) {
                if (next->triangles[k] == ti)
                    next->triangles[k] = uint16_t(ni);
            }
        }
        // With i0, i1, i2 at 0, 1, 2, face (1, 2, 3) and new vertex 10 become (1, 10, 3) and (10,
        // 2, 3). Corner i1 is copied to the new triangle before it is overwritten.
        n.vertices[1] = t.vertices[i1];
        n.u[1] = t.u[i1];
        n.v[1] = t.v[i1];
        const float u = 0.5f * (t.u[i0] + t.u[i1]), v = 0.5f * (t.v[i0] + t.v[i1]);
        t.u[i1] = u;
        t.v[i1] = v;
        t.vertices[i1] = m;
        n.vertices[0] = m;
        n.u[0] = u;
        n.v[0] = v;
        n.vertices[2] = t.vertices[i2];
        n.u[2] = t.u[i2];
        n.v[2] = t.v[i2];
        n.shadingFlags |= t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates;
        n.smoothingGroups = t.smoothingGroups;
        n.smoothingWord = t.smoothingWord;
        n.surface = t.surface;
        t.modelerFlags |= kNormalsDirty;
        // The new triangle needs a face normal of its own. The old one still lies in its former
        // plane, as the midpoint is on its edge.
        ComputeFaceNormal(ni);
    }
    if (edgeMap.Lookup(key, edge) && edge)
        edge->flags &= uint16_t(~KTModelerEdge::kSelected);
    vertices[a].flags &= uint16_t(~kSelectedBit);
    vertices[b].flags &= uint16_t(~kSelectedBit);
    modelerFlags |= kAllChanged;
    return true;
}

// --- Copying the selected faces

bool CMeshObject::DuplicateSelectedFaces(std::vector<uint16_t>& surfaceMap) {
    KTUndoSuppressor suppress;
    modelerFlags |= kFacesChanged;
    // Refreshes selectedFaces for the test below. An empty selection counts as success and leaves
    // surfaceMap as the caller passed it.
    CountFaceSelection();
    if (selectedFaces == 0)
        return true;
    const int count = triangles.GetSize(), vertexCount = vertices.GetSize();
    // Room for what the copy adds: one triangle per face, one vertex per distinct corner vertex.
    std::vector<uint16_t> vertexMap(size_t(vertexCount), 0);
    int n = 0, w = 0;
    for (int i = 0; i < count; ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        ++n;
        // In this pass vertexMap just marks corners already counted: two selected faces that share
        // an edge need four vertices, not six.
        for (uint16_t v : t.vertices) {
            if (v < vertexCount && !vertexMap[v]) {
                vertexMap[v] = 1;
                ++w;
            }
        }
    }
    if (count + n > 65533) {
        ReportModelerError(5, 1);
        return false;
    }
    if (vertexCount + w > kMaxElements) {
        ReportModelerError(5, 2);
        return false;
    }
    // From here on the map holds the index of each vertex's copy, with 0 for none yet. Copies are
    // appended behind at least one existing vertex, so 0 can't be the index of a copy.
    std::fill(vertexMap.begin(), vertexMap.end(), uint16_t(0));
    const int surfaceCount = GetSurfaceCount();
    // Indexed by the old surface number; kNone stays where no selected face uses the surface.
    surfaceMap.assign(size_t(std::max(surfaceCount, 0)), kNone);
    for (int i = 0; i < count; ++i) {
        const KTMeshTriangle& t = triangles[i];
        // The first selected face of a surface creates the copied surface, and later ones find the
        // entry filled.
        if (!(t.modelerFlags & kSelectedBit) || t.surface >= surfaceCount || surfaceMap[t.surface] != kNone)
            continue;
        const CSurfaceMaterial* from = GetSurface(t.surface);
        KTString name;
        name.FormatById(kCopiedSurfaceNameId, from ? from->GetDescription().GetString() : "",
                        copySurfaceCounter);
        surfaceMap[t.surface] = uint16_t(AddSurface(name, from ? from->GetMaterial() : nullptr));
    }
    // Raised once per call, so surfaces copied together carry the same number in their names.
    ++copySurfaceCounter;
    triangles.Reserve(count + n);
    vertices.Reserve(vertexCount + w);
    std::vector<int> made;
    made.reserve(size_t(n));
    for (int i = 0; i < count; ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        KTMeshTriangle copy = triangles[i];
        copy.modelerFlags = 0;
        copy.faceNormal = kNone;
        // A surface number out of range is kept as it is, as are corner indices out of range
        // below.
        if (copy.surface < surfaceCount)
            copy.surface = surfaceMap[copy.surface];
        for (uint16_t& v : copy.vertices) {
            if (v >= vertexCount)
                continue;
            if (!vertexMap[v])
                vertexMap[v] = uint16_t(AddVertex(vertices[v].position));
            v = vertexMap[v];
        }
        made.push_back(triangles.Add(copy));
    }
    for (int j : made)
        ComputeFaceNormal(j);
    // The originals lose their selection before the new surfaces, those from the old count on, are
    // flagged as selected.
    ClearFlagBits(0x3);
    for (int s = surfaceCount; s < GetSurfaceCount(); ++s)
        SetSurfaceFlag(s, true, kSelectedBit);
    BuildEdgeMap();
    NotifyModelerView(kNotifyGeometryChanged);
    meshFlags &= ~kBoundsValid;
    return true;
}

void CMeshObject::ReverseSelectedFaces() {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        // Exchanging two corners reverses the winding while the triangle keeps the same three
        // edges and vertices.
        if (triangles[i].modelerFlags & kSelectedBit)
            triangles[i].SwapCorners(1, 3);
    }
    modelerFlags |= kGeometryChanged;
}

// --- Texture transforms of the selected faces

void CMeshObject::WriteDrawTexture(int triangle) {
    // The draw list has three entries per triangle: triangle 4 fills entries 12 to 14 and needs a
    // list of at least 15. A shorter list is left untouched.
    if (triangle < 0 || triangle >= triangles.GetSize() || drawList.GetSize() < 3 * (triangle + 1))
        return;
    CSVector2D uv[3];
    triangles[triangle].ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
    for (int k = 0; k < 3; ++k) {
        drawList[3 * triangle + k].u = uv[k].x;
        drawList[3 * triangle + k].v = uv[k].y;
    }
}

void CMeshObject::RefreshTriangleDrawTexture(int triangle) {
    WriteDrawTexture(triangle);
}

void CMeshObject::ResetSelectedTextureTransform(unsigned parts) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        triangles[i].ResetTextureTransform(parts);
        WriteDrawTexture(i);
    }
    SetModelerRedraw();
}

void CMeshObject::OffsetSelectedTexture(const CSVector2D& delta) {
    // The offset is negated here, and the rotation and scaling below are likewise applied
    // inverted, by subtracting the angle and dividing by the factor.
    const CSVector2D back(-delta.x, -delta.y);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        triangles[i].OffsetTexture(back);
        WriteDrawTexture(i);
    }
    SetModelerRedraw();
}

void CMeshObject::RotateSelectedTexture(float angle, const CSVector& axis) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        // Just the axis's z component counts: (0, 0, 1) lowers the angle by the full amount, (0,
        // 0, -1) raises it, and an axis in the xy plane changes nothing.
        t.textureAngle -= angle * axis.z;
        t.shadingFlags |= KTMeshTriangle::kTextureTransform;
        WriteDrawTexture(i);
    }
    SetModelerRedraw();
}

void CMeshObject::ScaleSelectedTexture(const CSVector& factors) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        // A zero factor would make the scale infinite: that axis keeps its scale.
        if (factors.x != 0.0f)
            t.textureScale.x /= factors.x;
        if (factors.y != 0.0f)
            t.textureScale.y /= factors.y;
        t.shadingFlags |= KTMeshTriangle::kTextureTransform;
        WriteDrawTexture(i);
    }
    SetModelerRedraw();
}
