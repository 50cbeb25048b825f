// CMeshObject: bounds of the vertices and the small geometry queries.

#include "geometry/CMeshObject.h"

#include "geometry/CMeshObjectInternal.h"
#include "scene/CTransform.h"

using namespace meshobject;

namespace {

// Measures the mesh's vertices as min/max boxes and answers small index and corner queries. The
// box scans share one scheme: StartBox makes an inverted box and Widen pulls it around each point,
// so the first point needs no special case and a scan that meets no vertex leaves the box
// inverted. UpdateBounds caches the vertex box in boundsMin and boundsMax under kBoundsValid; code
// that moves vertices must clear that flag, or the old box is used again. The corner and normal
// getters hand out pointers into the mesh arrays.
void StartBox(CSVector& min, CSVector& max) {
    const float e = CMeshObject::kEmptyMinimum;
    min.Set(e, e, e);
    max.Set(-e, -e, -e);
}

// Ties replace: a coordinate equal to a corner becomes that corner.
void Widen(CSVector& min, CSVector& max, const CSVector& p) {
    if (p.x <= min.x)
        min.x = p.x;
    if (p.x >= max.x)
        max.x = p.x;
    if (p.y <= min.y)
        min.y = p.y;
    if (p.y >= max.y)
        max.y = p.y;
    if (p.z <= min.z)
        min.z = p.z;
    if (p.z >= max.z)
        max.z = p.z;
}

} // namespace

void CMeshObject::ScanVertexBounds(CSVector& min, CSVector& max) const {
    StartBox(min, max);
    for (int i = 0; i < vertices.GetSize(); ++i)
        Widen(min, max, vertices[i].position);
}

// The local record takes the union before the transform is applied, and only the placed record is
// transformed. Swapping the last two steps would store transformed bounds as local ones.
int CMeshObject::UpdateBounds() {
    KTObjectBounds& placed = GetBounds();
    placed.SetEmpty();
    UnionChildrenSpheres();
    // With no vertices the flag stays clear, so vertices added later are still scanned.
    if (!(meshFlags & kBoundsValid) && vertices.GetSize() > 0) {
        ScanVertexBounds(boundsMin, boundsMax);
        meshFlags |= kBoundsValid;
    }
    KTObjectBounds& local = GetLocalBoundsRecord();
    local.SetEmpty();
    if (vertices.GetSize() > 0)
        local.SetFromMinMax(ToDouble(boundsMin), ToDouble(boundsMax));
    if (local.IsValid())
        placed.ExtendBy(local.box.GetMin(), local.box.GetMax(), local.sphere);
    local = placed;
    placed.ApplyTransform(*GetTransform());
    return 1;
}

// Scans into local variables each time, leaving the children, the cached corners and kBoundsValid
// out of it.
int CMeshObject::ComputeOwnBounds() {
    KTObjectBounds& placed = GetBounds();
    placed.SetEmpty();
    KTObjectBounds& local = GetLocalBoundsRecord();
    local.SetEmpty();
    if (vertices.GetSize() > 0) {
        CSVector min, max;
        ScanVertexBounds(min, max);
        local.SetFromMinMax(ToDouble(min), ToDouble(max));
    }
    if (local.IsValid())
        placed.ExtendBy(local.box.GetMin(), local.box.GetMax(), local.sphere);
    local = placed;
    placed.ApplyTransform(*GetTransform());
    return 1;
}

// Extends out without emptying it, so the caller supplies the starting bounds. The children's
// bounds and the mesh's own box are joined first, and this object's transform is then applied once
// to the union. A nonzero option leaves the mesh's own box out unless it or an ancestor is
// selected.
int CMeshObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                       const C3DObject* excluded) {
    KTObjectBounds collected;
    collected.SetEmpty();
    GetChildrenBounds(collected, option, withLights, withCameras, excluded);
    if (!option || IsSelectedOrAncestorSelected()) {
        if (!(meshFlags & kBoundsValid))
            UpdateBounds();
        if (vertices.GetSize() > 0) {
            KTObjectBounds own;
            own.SetFromMinMax(ToDouble(boundsMin), ToDouble(boundsMax));
            collected.ExtendBy(own.box.GetMin(), own.box.GetMax(), own.sphere);
        }
    }
    if (collected.IsValid()) {
        collected.ApplyTransform(*GetTransform());
        out.ExtendBy(collected.box.GetMin(), collected.box.GetMax(), collected.sphere);
    }
    return 1;
}

int CMeshObject::RemoveChild(C3DObject* child, int option) {
    if (!C3DObject::RemoveChild(child, option))
        return 0;
    // Cleared only after the base class has accepted the removal; the next UpdateBounds then scans
    // the vertices again.
    meshFlags &= ~kBoundsValid;
    return 1;
}

uint32_t CMeshObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

void CMeshObject::CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const {
    C3DObject::CountSurfaces(counter, withChildren);
    counter.triangles += triangles.GetSize();
    counter.edges += edgeMap.GetCount();
    counter.vertices += vertices.GetSize();
}

int CMeshObject::ContainsPoint(const CVector&) const {
    return 0;
}

int CMeshObject::GetFaceSurfaceIndex(int face) const {
    if (face < 0 || face >= triangles.GetSize())
        return 0;
    return triangles[face].surface;
}

// A result of 0 means the corners hold the inverted start box and must not be used as bounds.
int CMeshObject::GetVertexBounds(CSVector& min, CSVector& max) const {
    ScanVertexBounds(min, max);
    return vertices.GetSize();
}

int CMeshObject::GetSelectedVertexBounds(CSVector& min, CSVector& max) const {
    // This early return leaves min and max untouched, unlike an empty scan, so callers must test
    // the result first.
    if (selectedVertices == 0)
        return 0;
    StartBox(min, max);
    int n = 0;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (vertices[i].flags & CMeshVertexArray::kSelected) {
            Widen(min, max, vertices[i].position);
            ++n;
        }
    }
    return n;
}

// Transforms each vertex instead of the corners of the local box, which gives a tighter result. A
// line from (0,0) to (1,1) turned by 45 degrees onto an axis gets a box of no width, while its
// turned local box would be about 1.41 wide.
int CMeshObject::GetWorldVertexBounds(CSVector& min, CSVector& max) const {
    const CMatrix world = GetWorldMatrix(true);
    StartBox(min, max);
    for (int i = 0; i < vertices.GetSize(); ++i)
        Widen(min, max, ToFloat(world.TransformPoint(ToDouble(vertices[i].position))));
    return vertices.GetSize();
}

int CMeshObject::GetSelectedWorldVertexBounds(CSVector& min, CSVector& max) const {
    if (selectedVertices == 0)
        return 0;
    const CMatrix world = GetWorldMatrix(true);
    StartBox(min, max);
    int n = 0;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (vertices[i].flags & CMeshVertexArray::kSelected) {
            Widen(min, max, ToFloat(world.TransformPoint(ToDouble(vertices[i].position))));
            ++n;
        }
    }
    return n;
}

void CMeshObject::GetSurfaceBounds(int surface, CSVector& min, CSVector& max) const {
    StartBox(min, max);
    const int count = vertices.GetSize();
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (t.surface != surface)
            continue;
        for (uint16_t v : t.vertices) {
            if (v < count)
                Widen(min, max, vertices[v].position);
        }
    }
}

// Averages over triangle corners, not distinct vertices: a vertex used by three triangles of the
// surface weighs three times.
void CMeshObject::GetSurfaceCentroid(int surface, CSVector& centroid) const {
    CSVector sum;
    int n = 0;
    const int count = vertices.GetSize();
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (t.surface != surface)
            continue;
        for (uint16_t v : t.vertices) {
            if (v < count) {
                sum += vertices[v].position;
                ++n;
            }
        }
    }
    centroid = n ? Scale(sum, 1.0f / float(n)) : CSVector();
}

// Out-of-range corners are sent to vertex 0: with 8 vertices, index 8 becomes 0. In a mesh without
// vertices that 0 is still out of range.
int CMeshObject::ClampVertexIndices() {
    if (triangles.GetSize() == 0)
        return 0;
    const int count = vertices.GetSize();
    for (int i = 0; i < triangles.GetSize(); ++i) {
        for (uint16_t& v : triangles[i].vertices) {
            if (v >= count)
                v = 0;
        }
    }
    return 1;
}

// Returns 0 when the other mesh fits, 1 for too many triangles, 2 for too many vertices. A total
// of exactly kMaxElements fits.
int CMeshObject::CanAppendMesh(const CMeshObject& other) const {
    if (triangles.GetSize() + other.triangles.GetSize() > kMaxElements)
        return 1;
    if (vertices.GetSize() + other.vertices.GetSize() > kMaxElements)
        return 2;
    return 0;
}

namespace {

const CSVector kZero;

} // namespace

// The triangle index itself is not checked. A bad normal index yields the static zero vector, so
// the pointer is never null.
void CMeshObject::GetFaceNormal(int triangle, const CSVector*& normal) const {
    const uint32_t index = triangles[triangle].faceNormal;
    normal = index < uint32_t(normals.GetSize()) ? normals.GetAt(int(index)) : &kZero;
}

void CMeshObject::GetCornerPositions(int triangle, const CSVector*& p0, const CSVector*& p1,
                                     const CSVector*& p2) const {
    const KTMeshTriangle& t = triangles[triangle];
    const int count = vertices.GetSize();
    const CSVector* p[3];
    for (int c = 0; c < 3; ++c)
        p[c] = t.vertices[c] < count ? &vertices[t.vertices[c]].position : &kZero;
    // Swapping the first two corners reverses the winding: (a, b, c) is returned as (b, a, c).
    const bool flipped = (t.shadingFlags & KTMeshTriangle::kFlipped) != 0;
    p0 = flipped ? p[1] : p[0];
    p1 = flipped ? p[0] : p[1];
    p2 = p[2];
}

void CMeshObject::GetCornerNormals(int triangle, const CSVector*& n0, const CSVector*& n1,
                                   const CSVector*& n2) const {
    const KTMeshTriangle& t = triangles[triangle];
    const uint32_t count = uint32_t(normals.GetSize());
    const CSVector* n[3];
    for (int c = 0; c < 3; ++c)
        n[c] = t.cornerNormals[c] < count ? normals.GetAt(int(t.cornerNormals[c])) : &kZero;
    // Must swap exactly as GetCornerPositions does, or normals would be paired with the wrong
    // corners.
    const bool flipped = (t.shadingFlags & KTMeshTriangle::kFlipped) != 0;
    n0 = flipped ? n[1] : n[0];
    n1 = flipped ? n[0] : n[1];
    n2 = n[2];
}
