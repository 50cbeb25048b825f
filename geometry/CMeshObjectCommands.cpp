// CMeshObject under the modeler: the commands the modeler runs on the selection of the mesh it edits —
// extrusion, surfaces from the selection, subdivision, tessellation and spherizing, edge turns and
// splits, deletion, welding, mirrored and offset copies, aligning, orienting and smoothing groups.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "foundation/CMatrix.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CNamedObject.h"

using namespace meshobject;

namespace {

// Runs the editing commands on the faces, vertices and edges that carry selection or mark bits,
// changing the mesh arrays in place. The usual path is to check the selection, edit the arrays,
// rebuild the edge map, refresh the normals, then raise change bits in modelerFlags and drop
// kBoundsValid. The order matters because edge keys are pairs of vertex indices, which go stale
// once faces are rewired or vertices renumbered. Vertex indices are 16 bits wide, so extrusion,
// subdivision and edge splitting check the totals before they add triangles or vertices. kNone
// marks an index not yet assigned.
constexpr uint16_t kSelectedBit = 0x2;
constexpr uint16_t kNormalsDirty = 0x7200;
constexpr uint32_t kSideSurfaceNameId = 21551;
constexpr uint32_t kSelectionSurfaceNameId = 21552;
constexpr double kPi = 3.14159265358979323846;

// Gives null when there is no default material or when it is not a CMaterial; the class test has
// to come before the static_cast.
CMaterial* DefaultMaterial() {
    CNamedObject* material = GetDefaultMaterial();
    return material && material->IsKindOf(KT_RUNTIME_CLASS(CMaterial)) ? static_cast<CMaterial*>(material)
                                                                       : nullptr;
}

// Cells of a uniform grid over points, for the searches of nearby vertices.
class PointGrid {
public:
    // A cell of zero or less falls back to size 1, which avoids dividing by zero.
    // WeldSelectedVertices gets there when the box around its vertices has no extent.
    explicit PointGrid(double cell) : m_inverse(cell > 0.0 ? 1.0 / cell : 1.0) {}
    void Insert(const CSVector& p, int index) {
        m_cells[KeyOf(Cell(p.x), Cell(p.y), Cell(p.z))].push_back(index);
    }
    // f(index) for every point in the cells around p.
    template <class F> void Near(const CSVector& p, F f) const {
        // One cell to each side reaches every point within one cell width per axis, so the cell
        // must be at least as large as the search distance. Points nearly two cells away turn up
        // too, so f has to test the distance itself. With a cell of 1, a point at 0.9 sits in cell
        // 0 and searches cells -1 to 1, covering -1 up to 2.
        const int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        for (int64_t x = cx - 1; x <= cx + 1; ++x)
            for (int64_t y = cy - 1; y <= cy + 1; ++y)
                for (int64_t z = cz - 1; z <= cz + 1; ++z) {
                    const auto it = m_cells.find(KeyOf(x, y, z));
                    if (it != m_cells.end())
                        for (int i : it->second)
                            f(i);
                }
    }

private:
    int64_t Cell(float c) const {
        const double q = std::floor(double(c) * m_inverse);
        // Coordinates beyond a million cells share the outermost cell. Neighbours stay neighbours
        // after the clamp, so a search out there sees more candidates but misses none.
        return int64_t(std::clamp(q, -1e6, 1e6));
    }
    static uint64_t KeyOf(int64_t x, int64_t y, int64_t z) {
        // The offset keeps each number positive before the unsigned shift: Near can ask for cell
        // -1000001, which becomes 999999.
        return (uint64_t(x + 2000000) << 42) ^ (uint64_t(y + 2000000) << 21) ^ uint64_t(z + 2000000);
    }
    double m_inverse;
    std::unordered_map<uint64_t, std::vector<int>> m_cells;
};

} // namespace

// --- Extrusion and new surfaces

int CMeshObject::SelectedTriangleCount() const {
    int n = 0;
    for (int i = 0; i < triangles.GetSize(); ++i)
        n += (triangles[i].modelerFlags & kSelectedBit) != 0;
    return n;
}

// Builds a wall of two triangles along each border edge of the selection, then moves the selected
// faces onto copies of the border vertices. The copies still lie exactly on their originals when
// this returns, so the walls have no area until the selection is moved. firstSource and firstNew
// name one original and its copy, and both stay -1 when the result is false. A lone selected face
// gains six triangles and three vertices.
bool CMeshObject::ExtrudeSelection(bool copyGroups, int& firstSource, int& firstNew) {
    firstSource = firstNew = -1;
    int trianglesNeeded = 0, verticesNeeded = 0;
    if (!CanExtrudeSelectedFaces(trianglesNeeded, verticesNeeded)) {
        // The second number tells the reasons apart: 1 when a triangle count came back, 2 when
        // only a vertex count did, 8 when neither did.
        ReportModelerError(6, trianglesNeeded ? 1 : verticesNeeded ? 2 : 8);
        return false;
    }
    KTString name;
    name.FormatById(kSideSurfaceNameId, extrudeSurfaceCounter++);
    const int side = AddSurface(name, DefaultMaterial());
    const int count = triangles.GetSize(), vertexCount = vertices.GetSize();
    // At most three walls (six triangles) and three vertices per selected face.
    const int selected = SelectedTriangleCount();
    triangles.Reserve(count + std::min(6 * selected, kMaxElements - count));
    vertices.Reserve(vertexCount + std::min(3 * selected, kMaxElements - vertexCount));
    std::vector<uint16_t> copyOf(size_t(vertexCount), kNone);
    // Copies a vertex on first use and returns the same copy afterwards, so neighbouring walls
    // share their corners. Only original indices may be passed, because copyOf is sized to the
    // vertex count from before the extrusion.
    auto duplicate = [&](uint16_t v) {
        if (copyOf[v] == kNone) {
            copyOf[v] = uint16_t(AddVertex(vertices[v].position));
            vertices[copyOf[v]].flags = kSelectedBit;
            if (firstSource < 0) {
                firstSource = v;
                firstNew = copyOf[v];
            }
        }
        return copyOf[v];
    };
    bool added = false;
    for (int i = 0; i < count; ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        for (int h = 0; h < 3; ++h) {
            // Taken by value, because AddTriangle below grows the array this face lives in.
            const KTMeshTriangle t = triangles[i];
            const uint16_t a = t.vertices[h], b = t.vertices[(h + 1) % 3];
            if (a >= vertexCount || b >= vertexCount)
                continue;
            const KTModelerEdge* edge = edgeMap.Find(KTMeshTriangle::EdgeKey(a, b));
            bool shared = false;
            for (int k = 0; edge && k < edge->count && !shared; ++k) {
                const int other = edge->triangles[k];
                // An edge with another selected face on it lies inside the selection and gets no
                // wall. The test against count leaves out triangles added by this loop.
                shared = other != i && other < count && (triangles[other].modelerFlags & kSelectedBit);
            }
            if (shared)
                continue;
            // The selection moves from the original border vertices to their copies, so a
            // following move drags the raised faces and leaves the foot of the walls in place.
            vertices[a].flags &= uint16_t(~kSelectedBit);
            vertices[b].flags &= uint16_t(~kSelectedBit);
            const uint16_t a2 = duplicate(a), b2 = duplicate(b);
            // Walls of a face whose group value is 1 get 2, and those of a face with another
            // nonzero value get 1. A face without groups, or a call without copyGroups, gives 0.
            const uint32_t groups = copyGroups && t.smoothingGroups ? (t.smoothingGroups == 1 ? 2u : 1u) : 0u;
            const uint16_t shading = uint16_t(KTMeshTriangle::kEdgeMarkerMask |
                                              (t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates));
            // The walls run against the face on each side. The raised face holds a2 to b2 while
            // the wall holds b2 to a2, and the wall's a to b meets the b to a of a neighbour wound
            // the same way, so the winding stays consistent.
            const uint16_t corners[2][3] = {{b, b2, a2}, {a2, a, b}};
            // Face corner that supplies the texture coordinates for each wall corner. A copy takes
            // the same corner as its original, so the texture does not change along the height of
            // the wall.
            const int from[2][3] = {{(h + 1) % 3, (h + 1) % 3, h}, {h, h, (h + 1) % 3}};
            for (int s = 0; s < 2; ++s) {
                const int j = AddTriangle();
                SetTriangleSurface(side, j);
                KTMeshTriangle& n = triangles[j];
                n.shadingFlags |= shading;
                n.smoothingGroups = groups;
                for (int c = 0; c < 3; ++c) {
                    n.vertices[c] = corners[s][c];
                    n.u[c] = t.u[from[s][c]];
                    n.v[c] = t.v[from[s][c]];
                }
                ComputeFaceNormal(j);
            }
            added = true;
        }
    }
    // Reached when the selection has no border, for instance a whole closed body: each edge is
    // shared by two selected faces and no vertex was copied.
    if (!added)
        return false;
    // Runs after all walls exist, because a face may touch the border with a single corner and own
    // no border edge. Such a face must still follow the copy, or the raised part would tear at
    // that vertex. Unselected faces keep the originals.
    for (int i = 0; i < count; ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        for (uint16_t& v : t.vertices) {
            if (v < vertexCount && copyOf[v] != kNone)
                v = copyOf[v];
        }
    }
    BuildEdgeMap();
    UpdateDirtyNormals(true);
    NotifyModelerView(kNotifyGeometryChanged);
    SetModelerModified();
    return true;
}

// Moves the selected faces to a new surface. With detach they also get their own vertices, copied
// once each, so they stay joined to one another but no longer to the rest of the mesh.
bool CMeshObject::MakeSurfaceFromSelection(bool detach) {
    KTString name;
    name.FormatById(kSelectionSurfaceNameId, selectionSurfaceCounter++);
    const int surface = AddSurface(name, DefaultMaterial());
    // Has to run while the selection bits are set and the faces still share vertices with their
    // neighbours; detaching breaks that link and ClearFlagBits later drops the selection.
    MarkNormalsAroundSelection();
    const int vertexCount = vertices.GetSize();
    std::vector<uint16_t> copyOf(detach ? size_t(vertexCount) : 0, kNone);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (!(triangles[i].modelerFlags & kSelectedBit))
            continue;
        SetTriangleSurface(surface, i);
        if (!detach)
            continue;
        for (uint16_t& v : triangles[i].vertices) {
            if (v >= vertexCount)
                continue;
            if (copyOf[v] == kNone)
                copyOf[v] = uint16_t(AddVertex(vertices[v].position));
            v = copyOf[v];
        }
    }
    if (detach) {
        // Originals used only by the selected faces have no triangle left after the copy. The edge
        // map is rebuilt afterwards, since its keys are made of vertex indices.
        PurgeLooseVertices();
        BuildEdgeMap();
    }
    ClearFlagBits(0x3);
    // Done before empty surfaces are purged, while the number from AddSurface still names the new
    // surface.
    SetSurfaceFlag(surface, true, kSelectedBit);
    PurgeEmptySurfaces();
    UpdateDirtyNormals(true);
    NotifyModelerView(kNotifyGeometryChanged);
    SetModelerModified();
    return true;
}

// --- Subdivision

void CMeshObject::CountSubdivision(int& addedTriangles, int& addedVertices) const {
    // Three more triangles per face, one gap triangle and one vertex of its own per edge beside an
    // unselected face, one shared vertex per other edge.
    addedTriangles = addedVertices = 0;
    // Collects one key per selected face on each edge without a gap, then counts the distinct
    // ones, so an edge between two selected faces adds one vertex and not two. Two selected faces
    // that share an edge and have no other neighbours give 6 triangles and 5 vertices; one
    // selected face with three unselected neighbours gives 3 + 3 triangles and 3 vertices.
    std::vector<uint32_t> shared;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        addedTriangles += 3;
        for (int c = 0; c < 3; ++c) {
            const uint32_t key = KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]);
            const KTModelerEdge* edge = edgeMap.Find(key);
            bool gap = false;
            // A border edge with a single triangle is no gap: nothing on its other side has to be
            // joined to the new midpoint.
            for (int k = 0; edge && edge->count > 1 && k < edge->count && !gap; ++k) {
                const int other = edge->triangles[k];
                gap = other >= triangles.GetSize() || !(triangles[other].modelerFlags & kSelectedBit);
            }
            if (gap)
                ++addedTriangles;
            if (gap || !edge)
                ++addedVertices;
            else
                shared.push_back(key);
        }
    }
    std::sort(shared.begin(), shared.end());
    addedVertices += int(std::unique(shared.begin(), shared.end()) - shared.begin());
}

// Splits the selected faces and leaves the edge map and the normals to the caller. The limits are
// tested on the totals from CountSubdivision before the first split, so a refused command leaves
// the faces and vertices as they were. The command number is used only for the error report.
bool CMeshObject::SubdivideMarked(bool flat, int command) {
    if (edgeMap.IsEmpty())
        BuildEdgeMap();
    int addedTriangles = 0, addedVertices = 0;
    CountSubdivision(addedTriangles, addedVertices);
    if (triangles.GetSize() + addedTriangles >= 0xFFFF) {
        ReportModelerError(command, 1);
        return false;
    }
    if (vertices.GetSize() + addedVertices >= 0xFFFF) {
        ReportModelerError(command, 2);
        return false;
    }
    // Each selected face counts at least three triangles, so zero means that no face is selected.
    if (addedTriangles == 0)
        return false;
    const int count = triangles.GetSize();
    for (int i = 0; i < count; ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        // Marks the faces to split and empties both opposite slots on their edges. This loop has
        // to finish before the first split, because an edge between two selected faces is reset
        // once for each of them, and a late reset would wipe what the first split had stored
        // there.
        t.modelerFlags |= kNormalsDirty | KTMeshTriangle::kSubdivided;
        for (int c = 0; c < 3; ++c) {
            KTModelerEdge* edge = nullptr;
            if (edgeMap.Lookup(KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]), edge) && edge)
                edge->opposite1 = edge->opposite2 = kNone;
        }
    }
    triangles.Reserve(count + addedTriangles);
    vertices.Reserve(vertices.GetSize() + addedVertices);
    // Goes only up to the old count, so triangles added by the splits are not split again. The
    // flags are read afresh for each face, since an earlier split may have changed them.
    for (int i = 0; i < count; ++i) {
        const uint16_t f = triangles[i].modelerFlags;
        if ((f & kSelectedBit) && (f & KTMeshTriangle::kSubdivided))
            SubdivideTriangle(i, flat);
    }
    return true;
}

bool CMeshObject::SubdivideSelection() {
    if (!SubdivideMarked(true, 8))
        return false;
    BuildEdgeMap();
    UpdateDirtyNormals(true);
    modelerFlags |= kFacesChanged | kGeometryChanged;
    meshFlags &= ~kBoundsValid;
    return true;
}

// Splits the selection smoothly and then pulls its old vertices towards their neighbours. Sums,
// valence and border marks are gathered before the split, because afterwards the edges lead to new
// midpoints instead of the old neighbours. Vertices on an open edge stay where they are unless
// moveBorder is set.
bool CMeshObject::SmoothSubdivideSelection(bool moveBorder) {
    const int oldVertices = vertices.GetSize();
    if (edgeMap.IsEmpty())
        BuildEdgeMap();
    // Neighbour sums for the vertex rule, from the positions before the split.
    std::vector<CSVector> sums(static_cast<size_t>(oldVertices));
    std::vector<int> valence(size_t(oldVertices), 0);
    std::vector<uint8_t> border(size_t(oldVertices), 0), affected(size_t(oldVertices), 0);
    EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge& edge) {
        const uint16_t a = uint16_t(key >> 16), b = uint16_t(key & 0xFFFF);
        if (a >= oldVertices || b >= oldVertices)
            return;
        sums[a] = Add(sums[a], vertices[b].position);
        sums[b] = Add(sums[b], vertices[a].position);
        ++valence[a];
        ++valence[b];
        // An edge with a single triangle is an open border of the mesh. An edge between a selected
        // and an unselected face does not count as border here.
        if (edge.count == 1)
            border[a] = border[b] = 1;
    });
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        for (uint16_t v : t.vertices)
            if (v < oldVertices)
                affected[v] = 1;
    }
    if (!SubdivideMarked(false, 9))
        return false;
    for (int v = 0; v < oldVertices; ++v) {
        if (!affected[v] || valence[v] == 0 || (border[v] && !moveBorder))
            continue;
        // Loop subdivision weights: the old position keeps 1 - n * beta and each of the n
        // neighbours adds beta. With six neighbours the cosine is 0.5, c is 0.5 and beta is 0.375
        // / 6 = 0.0625, so the vertex keeps 0.625 of itself. Because the sums were taken earlier,
        // moving one vertex does not affect the next.
        const double n = valence[v];
        const double c = 0.375 + 0.25 * std::cos(2.0 * kPi / n);
        const double beta = (0.625 - c * c) / n;
        const CSVector& p = vertices[v].position;
        vertices[v].position = CSVector(float((1.0 - n * beta) * p.x + beta * sums[v].x),
                                        float((1.0 - n * beta) * p.y + beta * sums[v].y),
                                        float((1.0 - n * beta) * p.z + beta * sums[v].z));
    }
    BuildEdgeMap();
    UpdateDirtyNormals(true);
    modelerFlags |= kAllChanged;
    meshFlags &= ~kBoundsValid;
    return true;
}

bool CMeshObject::TessellateSelection(float amount) {
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(amount > 0.0f))
        return false;
    amount = std::min(amount, 1.0f);
    RecomputeAllNormals();
    const int selected = SelectedTriangleCount();
    if (selected == 0)
        return false;
    const int count = SubdivisionTriangleCount(amount);
    if (count == 0 || triangles.GetSize() + count >= 0xFFFE)
        return false;
    // Integer division by four triangles per selected face: with 2 faces selected, a count of 16
    // gives two passes, while a count of 7 gives none and the command returns false.
    const int passes = count / (4 * selected);
    bool changed = false;
    for (int p = 0; p < passes; ++p) {
        // A pass that is refused, for example at the element limit, ends the loop but keeps the
        // passes already made.
        if (!SubdivideSelection())
            break;
        changed = true;
        // The face modes select the vertices of the new faces too.
        RefreshModelerLists();
        SpherizeSelection(amount, false, false, false);
    }
    if (!changed)
        return false;
    // Scaled about the mesh's own origin.
    const float s = 0.9f * float(passes);
    ScaleSelected(CVector(s, s, s), GetWorldMatrix(true).TransformPoint(CVector()), true);
    RecomputeAllNormals();
    return true;
}

bool CMeshObject::SpherizeSelection(float amount, bool keepX, bool keepY, bool keepZ) {
    CSVector lo(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum),
        hi(-kEmptyMinimum, -kEmptyMinimum, -kEmptyMinimum);
    int n = 0;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        const CSVector& p = vertices[i].position;
        lo = CSVector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = CSVector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        ++n;
    }
    if (n == 0)
        return false;
    const CSVector centre = Scale(Add(lo, hi), 0.5f);
    const CSVector size = Sub(hi, lo);
    // Half the longest side of the box times 1.414213: a box of 2 by 1 by 1 gives a radius of
    // 1.414213.
    const float radius = 0.5f * std::max({size.x, size.y, size.z}) * 1.414213f;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        CSVector& p = vertices[i].position;
        const CSVector offset = Sub(p, centre);
        // The centre itself has no direction to go: it stays.
        if (Dot(offset, offset) == 0.0f)
            continue;
        const CSVector target = Add(centre, Scale(Normalised(offset), radius));
        const CSVector step = Scale(Sub(target, p), amount);
        if (!keepX)
            p.x += step.x;
        if (!keepY)
            p.y += step.y;
        if (!keepZ)
            p.z += step.z;
    }
    modelerFlags |= kGeometryChanged;
    meshFlags &= ~kBoundsValid;
    if (FullRecomputeOption()) {
        RecomputeAllNormals();
    } else {
        MarkNormalsAroundSelection();
        UpdateDirtyNormals(true);
    }
    return true;
}

// --- Edges

bool CMeshObject::FlipSelectedEdge() {
    int selected = 0;
    uint32_t key = 0;
    EachEdge(edgeMap, [&](uint32_t k, KTModelerEdge& edge) {
        if (edge.flags & KTModelerEdge::kSelected) {
            ++selected;
            key = k;
        }
    });
    if (selected != 1)
        return false;
    const KTModelerEdge* edge = edgeMap.Find(key);
    if (!edge || edge->count != 2 || edge->triangles[0] >= triangles.GetSize() ||
        edge->triangles[1] >= triangles.GetSize())
        return false;
    const int first = edge->triangles[0], second = edge->triangles[1];
    KTMeshTriangle& t1 = triangles[first];
    KTMeshTriangle& t2 = triangles[second];
    int i0, i1, i2, j0, j1, j2;
    if (!t1.FindEdge(key, i0, i1, i2) || !t2.FindEdge(key, j0, j1, j2))
        return false;
    const uint16_t a = t1.vertices[i0], b = t1.vertices[i1];
    // With the same third vertex on both sides, the new edge would run from that vertex to itself.
    if (t1.vertices[i2] == t2.vertices[j2])
        return false;
    // The corners of t2 at a and b, whichever way it is wound.
    const int ta = t2.vertices[j0] == a ? j0 : j1;
    // Normal index and texture coordinates travel with the vertex, so each corner keeps the
    // mapping it had in the triangle it came from.
    auto copyCorner = [](KTMeshTriangle& to, int at, const KTMeshTriangle& from, int corner) {
        to.vertices[at] = from.vertices[corner];
        to.cornerNormals[at] = from.cornerNormals[corner];
        to.u[at] = from.u[corner];
        to.v[at] = from.v[corner];
    };
    const KTMeshTriangle before1 = t1, before2 = t2;
    copyCorner(t1, i1, before2, j2);
    copyCorner(t2, ta, before1, i2);
    t1.modelerFlags |= kNormalsDirty;
    t2.modelerFlags |= kNormalsDirty;
    vertices[a].flags &= uint16_t(~kSelectedBit);
    vertices[b].flags &= uint16_t(~kSelectedBit);
    BuildEdgeMap();
    UpdateDirtyNormals(true);
    modelerFlags |= kAllChanged;
    return true;
}

// Splits each edge that carries the given bit. The keys are gathered first, so the map is not
// walked while SplitEdge works on the mesh, and the totals are tested before the first split. Two
// edges with two triangles each add 4 triangles and 2 vertices.
bool CMeshObject::SplitEdgesWith(uint16_t bit, int command) {
    std::vector<uint32_t> keys;
    int added = 0;
    EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge& edge) {
        if (edge.flags & bit) {
            keys.push_back(key);
            added += edge.count;
        }
    });
    if (keys.empty())
        return false;
    // Each edge adds a triangle for every triangle on it.
    if (triangles.GetSize() + added >= 0xFFFF) {
        ReportModelerError(command, 1);
        return false;
    }
    if (vertices.GetSize() + int(keys.size()) >= 0xFFFF) {
        ReportModelerError(command, 2);
        return false;
    }
    triangles.Reserve(triangles.GetSize() + added);
    vertices.Reserve(vertices.GetSize() + int(keys.size()));
    for (uint32_t key : keys)
        SplitEdge(key);
    BuildEdgeMap();
    if (FullRecomputeOption())
        RecomputeAllNormals();
    else
        UpdateDirtyNormals(true);
    meshFlags &= ~kBoundsValid;
    return true;
}

bool CMeshObject::SplitSelectedEdges() {
    return SplitEdgesWith(KTModelerEdge::kSelected, 4);
}

// Works on marked edges, not selected ones, and clears the selection only when something was
// split.
bool CMeshObject::SplitFlaggedEdges() {
    if (!SplitEdgesWith(KTModelerEdge::kMarked, 12))
        return false;
    ClearSelection();
    return true;
}

// --- Deleting and welding

bool CMeshObject::DeleteSelectedFaces() {
    const int count = triangles.GetSize(), vertexCount = vertices.GetSize();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit)) {
            if (kept != i)
                triangles[kept] = t;
            ++kept;
            continue;
        }
        for (uint16_t v : t.vertices)
            if (v < vertexCount)
                vertices[v].flags &= uint16_t(~kSelectedBit);
    }
    if (kept == count)
        return false;
    // Cut first, so that the purges and the edge map see only the remaining faces. The edge map
    // comes after the vertex and surface purges, because its keys hold vertex indices.
    triangles.SetSizeBlock(kept);
    PurgeLooseVertices();
    CompactNormals();
    PurgeEmptySurfaces();
    BuildEdgeMap();
    if (FullRecomputeOption())
        RecomputeAllNormals();
    modelerFlags |= kAllChanged;
    meshFlags &= ~kBoundsValid;
    return true;
}

// Joins selected vertices that differ by at most 0.001 on each axis; the lowest index survives
// with its position unchanged. With 4, 7 and 9 in one place, both others point to 4, and a
// triangle (7, 9, 12) becomes (4, 4, 12), which has to go as degenerate.
bool CMeshObject::MergeCoincidentVertices() {
    constexpr float kClose = 0.001f;
    const int count = vertices.GetSize();
    PointGrid grid(kClose);
    for (int i = 0; i < count; ++i)
        if (vertices[i].flags & kSelectedBit)
            grid.Insert(vertices[i].position, i);
    std::vector<int> target(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        target[size_t(i)] = i;
    bool merged = false;
    for (int i = 0; i < count; ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        const CSVector p = vertices[i].position;
        std::vector<int> close;
        grid.Near(p, [&](int j) {
            if (j <= i || !(vertices[j].flags & kSelectedBit))
                return;
            const CSVector& q = vertices[j].position;
            if (std::fabs(q.x - p.x) <= kClose && std::fabs(q.y - p.y) <= kClose &&
                std::fabs(q.z - p.z) <= kClose)
                close.push_back(j);
        });
        for (int j : close) {
            target[size_t(j)] = i;
            // Clearing the flags takes the vertex out of later searches, so it never becomes a
            // target itself and one lookup in target is enough. At x = 0, 0.0008 and 0.0016 the
            // second joins the first, while the third stays apart.
            vertices[j].flags = 0;
            merged = true;
        }
    }
    if (merged) {
        for (int t = 0; t < triangles.GetSize(); ++t)
            for (uint16_t& v : triangles[t].vertices)
                if (v < count)
                    v = uint16_t(target[v]);
    }
    modelerFlags |= kFacesChanged;
    RemoveDegenerateTriangles();
    BuildEdgeMap();
    RecomputeAllNormals();
    modelerFlags |= kAllChanged;
    meshFlags &= ~kBoundsValid;
    return merged;
}

// Pulls selected vertices that lie close together onto their average, then lets
// MergeCoincidentVertices join them. Only vertices used by a triangle take part, and seen keeps a
// shared vertex from being listed twice.
bool CMeshObject::WeldSelectedVertices() {
    const int count = vertices.GetSize();
    std::vector<int> listed;
    std::vector<uint8_t> seen(size_t(count), 0);
    CSVector lo(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum),
        hi(-kEmptyMinimum, -kEmptyMinimum, -kEmptyMinimum);
    for (int t = 0; t < triangles.GetSize(); ++t) {
        for (uint16_t v : triangles[t].vertices) {
            if (v >= count || seen[v] || !(vertices[v].flags & kSelectedBit))
                continue;
            seen[v] = 1;
            listed.push_back(v);
            const CSVector& p = vertices[v].position;
            lo = CSVector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = CSVector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    // The list already holds the selected vertices, so the bits can go. Only welded vertices get
    // them back below, which keeps the final merge away from the others.
    ClearSelection();
    if (listed.empty()) {
        BuildEdgeMap();
        modelerFlags |= kAllChanged;
        return false;
    }
    const KTMeshModelerLink* link = GetModelerLink();
    const double setting = link ? double(link->weldTolerance) : 0.0;
    const double half = 0.5 * double(Length(Sub(hi, lo)));
    // The tolerance scales with the size of the selection: a setting of 2 and a box diagonal of 10
    // give 2 / 20 * 5 = 0.5. A result close to zero is replaced by 0.0001 of the half diagonal.
    double tolerance = setting / 20.0 * half;
    if (std::fabs(tolerance) < 0.00001)
        tolerance = 0.0001 * half;
    // A vertex welds once: after a weld the earlier entries, which found nobody left to gather, find
    // nobody again, so one pass over the list gives what rescanning it would.
    std::vector<int> order(size_t(count), -1);
    for (size_t k = 0; k < listed.size(); ++k)
        order[size_t(listed[k])] = int(k);
    PointGrid grid(tolerance);
    for (int v : listed)
        grid.Insert(vertices[v].position, v);
    std::vector<uint8_t> welded(size_t(count), 0);
    bool any = false;
    for (size_t k = 0; k < listed.size(); ++k) {
        const int first = listed[k];
        if (welded[size_t(first)])
            continue;
        const CSVector p = vertices[first].position;
        std::vector<int> group{first};
        grid.Near(p, [&](int j) {
            // Only later entries of the list that are still free can join. The grid holds
            // positions from before any weld, which stays correct because moved vertices are
            // marked welded and skipped here.
            if (order[size_t(j)] <= int(k) || welded[size_t(j)])
                return;
            if (double(Length(Sub(vertices[j].position, p))) < tolerance)
                group.push_back(j);
        });
        if (group.size() < 2)
            continue;
        double sum[3] = {0, 0, 0};
        for (int j : group) {
            sum[0] += vertices[j].position.x;
            sum[1] += vertices[j].position.y;
            sum[2] += vertices[j].position.z;
        }
        const double n = double(group.size());
        const CSVector average(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
        for (int j : group) {
            vertices[j].position = average;
            welded[size_t(j)] = 1;
        }
        modelerFlags |= kGeometryChanged;
        any = true;
    }
    for (int v : listed)
        if (welded[size_t(v)])
            SetVertexFlag(v, true, kSelectedBit);
    if (any) {
        // The members of a group now have identical positions, so the fixed 0.001 limit of the
        // merge is enough, whatever tolerance gathered them.
        MergeCoincidentVertices();
    } else {
        BuildEdgeMap();
        modelerFlags |= kAllChanged;
    }
    return any;
}

// --- Copies

void CMeshObject::MoveSelectedLocal(const CVector& step) {
    for (int i = 0; i < vertices.GetSize(); ++i)
        if (vertices[i].flags & kSelectedBit)
            vertices[i].position = ToFloat(ToDouble(vertices[i].position) + step);
    modelerFlags |= kGeometryChanged;
    meshFlags &= ~kBoundsValid;
    StoreSelectionCentroid();
}

// Copies the selected faces, mirrors the copy and, when placement is nonzero, shifts it so that it
// meets the original at one face of the selection's box. The box has to be read before
// MirrorSelected, while the copy still lies on the original.
bool CMeshObject::MirrorCopy(int axis, int placement, bool atMinimum) {
    if (axis < 0 || axis > 2 || SelectedTriangleCount() == 0)
        return false;
    std::vector<uint16_t> map;
    if (!DuplicateSelectedFaces(map))
        return false;
    RefreshModelerLists();
    // The box of the copy, which lies on the selection before the mirror.
    CSVector lo(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum),
        hi(-kEmptyMinimum, -kEmptyMinimum, -kEmptyMinimum);
    bool boxed = false;
    for (int i = 0; placement != 0 && i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        const CSVector& p = vertices[i].position;
        lo = CSVector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = CSVector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        boxed = true;
    }
    MirrorSelected(axis);
    if (boxed) {
        // Mirrored about the box's face: x -> 2 m - x.
        const float m = Component(atMinimum ? lo : hi, axis);
        CVector step;
        (axis == 0 ? step.x : axis == 1 ? step.y : step.z) = 2.0 * double(m);
        MoveSelectedLocal(step);
    }
    MarkNormalsAroundSelection();
    UpdateDirtyNormals(true);
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    modelerFlags |= kFacesChanged;
    return true;
}

bool CMeshObject::MirrorCopySelection(int axis) {
    return MirrorCopy(axis, 0, false);
}

bool CMeshObject::MirrorCopyAtSelectionBox(int axis, bool atMinimum) {
    return MirrorCopy(axis, 1, atMinimum);
}

// Copies the selected faces and shifts the copy by its own extent, so it lands next to the
// original. An axis of 0, 1 or 2 moves along +x, +y or +z, -1 moves along -y, and 3 leaves the
// copy in place.
bool CMeshObject::OffsetCopySelection(int axis) {
    const int surfacesBefore = GetSurfaceCount();
    std::vector<uint16_t> map;
    if (SelectedTriangleCount() == 0 || !DuplicateSelectedFaces(map))
        return false;
    RefreshModelerLists();
    CSVector lo(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum),
        hi(-kEmptyMinimum, -kEmptyMinimum, -kEmptyMinimum);
    // The copy is found by its new surfaces, numbered from the old count upwards. A surface
    // without triangles returns an inverted box from GetSurfaceBounds, which leaves lo and hi
    // unchanged.
    for (int s = surfacesBefore; s < GetSurfaceCount(); ++s) {
        CSVector a, b;
        GetSurfaceBounds(s, a, b);
        lo = CSVector(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = CSVector(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    if (GetSurfaceCount() > surfacesBefore && axis != 3) {
        const CSVector size = Sub(hi, lo);
        CVector step;
        if (axis == 0)
            step.x = size.x;
        else if (axis == 1 || axis == -1)
            step.y = axis * double(size.y);
        else if (axis == 2)
            step.z = size.z;
        // The step is the copy's extent in its own frame, given to the move as a world vector.
        MoveSelected(GetWorldMatrix(true).TransformVector(step), false, false);
    }
    UpdateDirtyNormals(true);
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    return true;
}

// --- Aligning

bool CMeshObject::AlignSelection(const CSVector& axes, float tx, float ty, float tz) {
    CVector c;
    if (!SelectedAverage(c))
        return false;
    const float target[3] = {tx, ty, tz};
    const float use[3] = {axes.x, axes.y, axes.z};
    CVector step;
    if (use[0] != 0.0f && use[1] != 0.0f && use[2] != 0.0f) {
        step = CVector(-c.x, -c.y, -c.z);
    } else {
        const double at[3] = {c.x, c.y, c.z};
        int axis = -1;
        // Takes the first enabled axis that is more than 0.01 off its target and moves along that
        // one alone. With an average of (3, 5, 0), a target of (3, 1, 0) and x and y enabled, x
        // already matches and y moves by -4.
        for (int a = 0; a < 3 && axis < 0; ++a)
            if (use[a] != 0.0f && std::fabs(at[a] - target[a]) > 0.01)
                axis = a;
        if (axis < 0)
            return false;
        (axis == 0 ? step.x : axis == 1 ? step.y : step.z) = -(at[axis] - target[axis]);
    }
    MoveSelectedLocal(step);
    MarkNormalsAroundSelection();
    UpdateDirtyNormals(true);
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    SetModelerRedraw();
    return true;
}

void CMeshObject::SelectSurfaceVertices(int surface) {
    SetSurfaceFlag(surface, true, kSelectedBit);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (triangles[i].surface != surface)
            continue;
        for (uint16_t v : triangles[i].vertices)
            SetVertexFlag(v, true, kSelectedBit);
    }
}

// Aligns each of the other selected surfaces, one at a time, with the centroid of the active
// surface, which stays put. The true result means that the active surface was valid, not that
// something moved.
bool CMeshObject::AlignSelectedSurfaces(const CSVector& axes) {
    const int active = activeSurface;
    if (active < 0 || active >= GetSurfaceCount())
        return false;
    CSVector target;
    GetSurfaceCentroid(active, target);
    // Listed before the loop, because the loop clears and rebuilds the selection for each surface.
    std::vector<int> others;
    for (int s = 0; s < GetSurfaceCount(); ++s) {
        const CSurfaceMaterial* surface = GetSurface(s);
        if (s != active && surface && surface->IsModelerSelected())
            others.push_back(s);
    }
    for (int s : others) {
        ClearSelection();
        SelectSurfaceVertices(s);
        AlignSelection(axes, target.x, target.y, target.z);
    }
    // Restores the selection of the active surface and the others, and sets activeSurface again in
    // case the calls above changed it.
    ClearSelection();
    SelectSurfaceVertices(active);
    for (int s : others)
        SelectSurfaceVertices(s);
    activeSurface = active;
    return true;
}

// Flattens the selected vertices in the mesh's own frame: z alone lays them on the plane z = 0.
// With nothing selected or no axis given it returns false and changes nothing.
bool CMeshObject::ZeroSelectedCoordinates(bool x, bool y, bool z) {
    bool changed = false;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        CSVector& p = vertices[i].position;
        if (x)
            p.x = 0.0f;
        if (y)
            p.y = 0.0f;
        if (z)
            p.z = 0.0f;
        changed = changed || x || y || z;
    }
    if (!changed)
        return false;
    modelerFlags |= kGeometryChanged;
    MarkNormalsAroundSelection();
    UpdateDirtyNormals(true);
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    return true;
}

// --- Orientation and smoothing groups

bool CMeshObject::OrientSelectedFaces(int direction) {
    if (direction < 1 || direction > 6)
        return false;
    bool turned = false;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        // Computed afresh, so the decision rests on the current corners and not on a stored normal
        // that may be out of date.
        ComputeFaceNormal(i);
        const CSVector& n = normals[int(triangles[i].faceNormal)];
        const bool over = direction == 1   ? n.z < 0
                          : direction == 2 ? n.z > 0
                          : direction == 3 ? n.x > 0
                          : direction == 4 ? n.x < 0
                          : direction == 5 ? n.y < 0
                                           : n.y > 0;
        if (!over)
            continue;
        // Exchanging the outer corners turns (a, b, c) into (c, b, a), which reverses the winding.
        // The texture coordinates are exchanged the same way so that each vertex keeps its own.
        std::swap(t.vertices[0], t.vertices[2]);
        std::swap(t.u[0], t.u[2]);
        std::swap(t.v[0], t.v[2]);
        t.modelerFlags |= kNormalsDirty;
        ComputeFaceNormal(i);
        modelerFlags |= kGeometryChanged;
        turned = true;
    }
    if (FullRecomputeOption())
        RecomputeAllNormals();
    return turned;
}

bool CMeshObject::SetSelectionSmoothingGroups(uint32_t bits, bool set) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        // Setting adds the bits and clearing removes just those: with bits 0x5, a face holding 0x6
        // becomes 0x7 when set and 0x2 when cleared.
        t.smoothingGroups = set ? t.smoothingGroups | bits : t.smoothingGroups & ~bits;
    }
    RecomputeAllNormals();
    modelerFlags |= kFacesChanged;
    CountFaceSelection();
    return true;
}

bool CMeshObject::ClearSmoothingGroups(bool selectionOnly) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (selectionOnly && !(t.modelerFlags & kSelectedBit))
            continue;
        t.smoothingGroups = 0;
        t.modelerFlags |= 0x7000;
    }
    RecomputeAllNormals();
    modelerFlags |= kFacesChanged;
    RebuildFaceLists();
    return true;
}

// Puts every triangle on surface 0. The purge has to follow the renumbering, since only then are
// the other surfaces without triangles.
bool CMeshObject::MergeAllSurfaces() {
    SelectAll();
    for (int i = 0; i < triangles.GetSize(); ++i)
        triangles[i].surface = 0;
    RecomputeAllNormals();
    ClearFlagBits(0x3);
    PurgeEmptySurfaces();
    modelerFlags |= kAllChanged;
    return true;
}

// Takes over the selected part of another mesh by appending the source, then deleting what was not
// selected. The transform runs over all vertices here, not just the appended ones, so the mesh
// should be empty beforehand or its own geometry moves too.
bool CMeshObject::ExtractSelectionFrom(const CMeshObject& source) {
    if (AppendMesh(source, true, false, false, true) != 0)
        return false;
    if (vertices.GetSize() > 0) {
        const CMatrix world = source.GetWorldMatrix(true);
        for (int i = 0; i < vertices.GetSize(); ++i)
            vertices[i].position = ToFloat(world.TransformPoint(ToDouble(vertices[i].position)));
        meshFlags &= ~kBoundsValid;
    }
    BuildEdgeMap();
    InvertSelection();
    // Its result is ignored on purpose: false only means that the whole source was selected and
    // nothing had to go.
    DeleteSelectedFaces();
    return true;
}
