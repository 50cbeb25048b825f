/*
 * Implements the scene's mesh object: triangle faces and polygons index shared vertex and texture
 * vertex arrays, and their corners point to shade records holding computed normals, colours and
 * screen values. Editing methods rewrite the arrays and the indices together; FlipAll,
 * MakeDoubleSided and a new smoothing angle also call Update when the object is attached, while
 * the other geometry edits leave that to the caller. Update turns change bits into cleared
 * validity bits of objectFlags, then recomputes bounds, sorting or shading as asked. The corner
 * normal, colour and shade getters rely on those bits and answer 0 when the data is not current.
 * PrepareRender validates indices before it links corners to shade records. Polygon index lists
 * made here come from the scene's allocator, so they need a scene.
 */
#include "import/framework/E3Services.h"
#include "import/framework/FrameworkUtil.h"
#include "import/framework/TSCENE3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Replaces the array by a zeroed one of n elements and frees the old one last, so a failed
// allocation answers false with array and count unchanged. With keep, count must be the true size
// of the old array, since min(n, count) elements are copied: growing 3 to 5 keeps 3 and leaves 2
// zeroed. For n = 0 the array becomes null. Elements move, so pointers into the old array end
// here.
template <class T> bool Resize(T*& array, uint32_t& count, uint32_t n, bool keep, bool zeroRest) {
    T* fresh = nullptr;
    if (n > 0) {
        fresh = new (std::nothrow) T[n];
        if (!fresh)
            return false;
        std::memset(static_cast<void*>(fresh), 0, sizeof(T) * n);
        if (keep && array)
            std::memcpy(static_cast<void*>(fresh), array, sizeof(T) * std::min(n, count));
    }
    (void)zeroRest;
    delete[] array;
    array = fresh;
    count = n;
    return true;
}

// Infinities fail as well, as long as the limit itself is finite.
bool Finite(float v, float limit) {
    return v >= -limit && v <= limit; // NaN fails both
}

} // namespace

TOBJ3D::TOBJ3D() {
    node.nodeType = kE3Object;
}

// Copies geometry and settings into an object that is not yet in any scene list; Clone does the
// inserting. The shade arrays are not taken over, so the copy has to be shaded on its own.
TOBJ3D::TOBJ3D(const TOBJ3D& source) : TSPATIAL3D<e3_OBJECT>() {
    node.nodeType = kE3Object;
    node.scene = source.node.scene;
    node.transform.matrix = source.node.transform.matrix;
    // Only the matrix is copied, so the inverse has to be marked for recomputing.
    node.transform.inverseStale = 1;
    renderMode = source.renderMode;
    smoothing = source.smoothing;
    smoothingCosine = source.smoothingCosine;
    smoothingOn = source.smoothingOn;
    // Of the source's flags only the smoothing bit 0x10000 survives; the bits that vouch for
    // computed normals, colours and shades must start cleared, because none of that data is
    // copied.
    objectFlags = 0x8000 | (source.objectFlags & 0x10000);
    keyList = source.keyList;
    SetName(source.node.name);
    // Each Resize gets a count that starts at 0 and stays 0 if the allocation fails, so the member
    // count set from it never exceeds what was allocated.
    uint32_t n = 0;
    if (Resize(vertices, n, source.vertexCount, false, true) && source.vertices)
        std::memcpy(vertices, source.vertices, sizeof(VECTOR3D) * source.vertexCount);
    vertexCount = n;
    n = 0;
    if (Resize(texVertices, n, source.texVertexCount, false, true) && source.texVertices)
        std::memcpy(texVertices, source.texVertices, sizeof(VECTOR2D) * source.texVertexCount);
    texVertexCount = n;
    n = 0;
    if (Resize(faces, n, source.faceCount, false, true) && source.faces)
        std::memcpy(static_cast<void*>(faces), source.faces, sizeof(FACE3D) * source.faceCount);
    faceCount = n;
    n = 0;
    if (Resize(polygons, n, source.polygonCount, false, true) && source.polygons)
        std::memcpy(static_cast<void*>(polygons), source.polygons, sizeof(POLY3D) * source.polygonCount);
    polygonCount = n;
    // The raw copies still hold pointers to the source's shade records, which live and die with
    // the source, so every corner link is cleared.
    for (uint32_t i = 0; i < faceCount; ++i)
        std::fill(faces[i].data.shades, faces[i].data.shades + 3, nullptr);
    for (uint32_t i = 0; i < polygonCount; ++i)
        polygons[i].data.shades = nullptr;
}

// Frees the arrays this object allocates itself. The index, texIndex and shades lists of single
// polygons are not deleted here, because those made by this class come from Allocate, which asks
// the scene for memory.
TOBJ3D::~TOBJ3D() {
    delete[] vertices;
    delete[] texVertices;
    delete[] faces;
    delete[] polygons;
    delete[] vertexShades;
    delete[] cornerShades;
    delete pool;
}

// An object that its scene does not list is deleted directly; a listed one is first taken out as a
// node and then handed to the collection's Free. The lookup uses the e3_GENERIC pointer because
// Clone inserts that same base pointer, and another base of the object could have a different
// address.
void TOBJ3D::Release() noexcept {
    TSCENE3D* s = node.scene;
    if (!s || !s->objects || s->objects->IndexOf(static_cast<e3_GENERIC*>(this)) < 0) {
        delete this;
        return;
    }
    s->RemoveNode(this);
    s->objects->Free(static_cast<e3_GENERIC*>(this));
}

// Needs a scene, as the copy is registered in both its object list and its node list; without one,
// or without memory, the answer is null.
e3_GENERIC* TOBJ3D::Clone() noexcept {
    TSCENE3D* s = node.scene;
    if (!s)
        return nullptr;
    auto* copy = new (std::nothrow) TOBJ3D(*this);
    if (!copy)
        return nullptr;
    s->objects->Insert(static_cast<e3_GENERIC*>(copy));
    s->nodes->Insert(static_cast<e3_GENERIC*>(copy));
    return copy;
}

int32_t TOBJ3D::SetProperty(int32_t code, intptr_t value) noexcept {
    switch (code) {
    // The bit is stored on each face and polygon before the base class handles the same code, so
    // faces added later do not inherit it. MakeDoubleSided clears it again.
    case 223:
        for (uint32_t i = 0; i < faceCount; ++i)
            faces[i].data.faceFlags =
                value ? (faces[i].data.faceFlags | 0x8) : (faces[i].data.faceFlags & ~0x8);
        for (uint32_t i = 0; i < polygonCount; ++i)
            polygons[i].data.polyFlags =
                value ? (polygons[i].data.polyFlags | 0x8) : (polygons[i].data.polyFlags & ~0x8);
        return TSPATIAL3D<e3_OBJECT>::SetProperty(code, value);
    case 300: {
        const float* angle = reinterpret_cast<const float*>(value);
        if (!angle)
            return 0;
        // Written as a negated comparison so that NaN, like a negative angle, switches smoothing
        // off. The stored angle is left alone in that case.
        if (!(*angle >= 0.0f)) {
            smoothingOn = 0;
            objectFlags &= ~0x10000u;
        } else {
            // The angle is in radians and limited to half a turn: 4.0 is stored as 3.1415927, with
            // a cosine of about -1. The cosine is kept beside the angle and must be updated with
            // it.
            smoothing = std::min(*angle, 3.1415927f);
            smoothingCosine = std::cos(smoothing);
            smoothingOn = 1;
            objectFlags |= 0x10000u;
        }
        // Bit 0x2 drops the corner grouping made for the old angle and 0x20 shades again with the
        // new one.
        if (node.attached)
            Update(0x22);
        return 1;
    }
    case 301:
        renderMode = int32_t(value);
        return 1;
    case 302: {
        auto* m = reinterpret_cast<e3_MATERIAL*>(value);
        // A null material leaves faces and polygons as they are, while the shade records below
        // take whatever value was passed.
        if (m) {
            for (uint32_t i = 0; i < faceCount; ++i)
                faces[i].data.material = m;
            for (uint32_t i = 0; i < polygonCount; ++i)
                polygons[i].data.material = m;
            // These bits include the ones that vouch for face colours (0x8) and corner colours
            // (0x20), which were computed with the old material; clearing them makes the colour
            // getters answer 0 until the next shading.
            objectFlags &= ~0x78u;
        }
        if (vertexShades)
            for (uint32_t i = 0; i < vertexCount; ++i)
                vertexShades[i].material = m;
        for (uint32_t i = 0; i < cornerShadeCount; ++i)
            cornerShades[i].material = m;
        return 1;
    }
    case 306:
        objectFlags = value ? (objectFlags | 0x20000u) : (objectFlags & ~0x20000u);
        return 1;
    default:
        return TSPATIAL3D<e3_OBJECT>::SetProperty(code, value);
    }
}

int32_t TOBJ3D::GetProperty(int32_t code, void* out) noexcept {
    switch (code) {
    case 223:
        return 0;
    case 300:
        if (!out)
            return 0;
        *static_cast<float*>(out) = smoothing;
        // The angle is written even when smoothing is off, so the returned 1 or 0 is what tells
        // whether it applies.
        return smoothingOn ? 1 : 0;
    case 301:
        return renderMode;
    case 302: {
        // One material stands for the whole object: the first face's, or the first polygon's when
        // there are no faces. An object with mixed materials needs GetMaterials instead.
        e3_MATERIAL* m = faceCount      ? faces[0].data.material
                         : polygonCount ? polygons[0].data.material
                                        : nullptr;
        if (!out)
            return 0;
        *static_cast<e3_MATERIAL**>(out) = m;
        return m ? 1 : 0;
    }
    case 306:
        return (objectFlags & 0x20000u) ? 1 : 0;
    // Hands out the object's own array, not a copy; the pointer lasts only until the array is
    // resized. The count is returned even when out is null.
    case kObjectVertexArray:
        if (out)
            *static_cast<VECTOR3D**>(out) = vertices;
        return int32_t(vertexCount);
    case kObjectTexVertexArray:
        if (out)
            *static_cast<VECTOR2D**>(out) = texVertices;
        return int32_t(texVertexCount);
    default:
        return TSPATIAL3D<e3_OBJECT>::GetProperty(code, out);
    }
}

// Handles the change bits in a fixed order: stale state is dropped first, then bounds and inverse
// are renewed, then faces are sorted, and shading comes last because it works on the results of
// the others. Several bits may be combined in one call.
void TOBJ3D::Update(int32_t flags) noexcept {
    // Sorting also brings regrouping of corners (0x2) and dropping of colours (0x10), so a call
    // with 0x120 runs as 0x132.
    if (flags & 0x100)
        flags |= 0x12;
    TSCENE3D* s = node.scene;
    auto sceneChanged = [&] {
        if (!s)
            return;
        s->sceneFlags |= kSceneChanged;
        // Only a scene whose objects carry the mark needs the walk: one walk clears them all.
        if (!s->objectMarks)
            return;
        for (int32_t i = 0; i < s->objects->count; ++i)
            static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(s->objects->At(i)))->objectFlags &= ~0x400u;
        s->objectMarks = 0;
    };
    if (flags & 0x1) {
        objectFlags &= ~0x1c82u;
        if (s)
            s->sceneFlags |= kSceneChanged;
        // The 0x4 step below calls sceneChanged itself, so a call with both bits runs it once.
        if (!(flags & 0x4))
            sceneChanged();
    }
    if (flags & 0x2) {
        if (objectFlags & 0x1) {
            // Faces that point into cornerShades are linked back to the record of their vertex
            // before that array is freed; the other order would leave them pointing at freed
            // memory for a while.
            for (uint32_t i = 0; i < faceCount; ++i)
                for (int c = 0; c < 3; ++c)
                    faces[i].data.shades[c] = vertexShades ? &vertexShades[faces[i].data.index[c]] : nullptr;
            delete[] cornerShades;
            cornerShades = nullptr;
            cornerShadeCount = 0;
            if (vertexShades)
                for (uint32_t i = 0; i < vertexCount; ++i)
                    vertexShades[i].state &= ~0x2;
        }
        // Withdraws the corner grouping (0x1), the corner colours (0x20) and the corner normals
        // (0x100) together, since the latter two are read through the grouped records.
        objectFlags &= ~0x121u;
    }
    if (flags & 0x8) {
        ComputeBounds();
        objectFlags &= ~0x1000u;
    }
    if (flags & 0x4) {
        node.transform.GetInverse();
        // A new matrix invalidates nearly all computed state, among it the screen values (0x2),
        // colours and normals. The grouping bit 0x1 is left, as it is handled by the 0x2 step.
        objectFlags &= ~0x5bfeu;
        if (MatrixIsIdentity(node.transform.matrix, 1e-20))
            objectFlags |= 0x2000u;
        sceneChanged();
    }
    if (flags & 0x10)
        objectFlags &= ~0x7cu;
    if (flags & 0x100)
        SortTransparent();
    if (flags & 0x60)
        Shade((flags & 0x40) ? 0x1 : 0);
}

void TOBJ3D::Notify(int32_t changed) noexcept {
    AnnounceChange(uint32_t(changed));
}

// An unchanged count returns at once, even without keep, so the old contents then stay. Without
// keep the old array is freed before the new one is allocated, which lowers peak memory but leaves
// the object with no vertices if that allocation fails; with keep a failure leaves everything in
// place.
int32_t TOBJ3D::SetVertexCount(uint32_t n, int32_t keep) noexcept {
    if (n == vertexCount)
        return 1;
    uint32_t count = keep ? vertexCount : 0;
    if (!keep) {
        delete[] vertices;
        vertices = nullptr;
        vertexCount = 0;
    }
    if (!Resize(vertices, count, n, keep != 0, true))
        return 0;
    vertexCount = n;
    return 1;
}

int32_t TOBJ3D::SetTexVertexCount(uint32_t n, int32_t keep) noexcept {
    if (n == texVertexCount)
        return 1;
    uint32_t count = keep ? texVertexCount : 0;
    if (!keep) {
        delete[] texVertices;
        texVertices = nullptr;
        texVertexCount = 0;
    }
    if (!Resize(texVertices, count, n, keep != 0, true))
        return 0;
    texVertexCount = n;
    return 1;
}

// Unlike the vertex version this reallocates even for an equal count, so pointers from GetFace are
// stale after every successful call. Without keep the result is n zeroed records.
int32_t TOBJ3D::SetFaceCount(uint32_t n, int32_t keep) noexcept {
    return Resize(faces, faceCount, n, keep != 0, true) ? 1 : 0;
}

int32_t TOBJ3D::SetPolygonCount(uint32_t n, int32_t keep) noexcept {
    return Resize(polygons, polygonCount, n, keep != 0, true) ? 1 : 0;
}

FACEDATA3D* TOBJ3D::GetFace(uint32_t i) noexcept {
    return i < faceCount ? &faces[i].data : nullptr;
}

POLYDATA3D* TOBJ3D::GetPolygon(uint32_t i) noexcept {
    return i < polygonCount ? &polygons[i].data : nullptr;
}

// The memory belongs to the scene, and callers must cope with null, which is what an object
// without a scene gets.
void* TOBJ3D::Allocate(int32_t bytes) noexcept {
    return node.scene ? node.scene->Allocate(bytes) : nullptr;
}

void TOBJ3D::FlipFace(uint32_t i) noexcept {
    if (i >= faceCount)
        return;
    FACEDATA3D& f = faces[i].data;
    // Swapping corners 0 and 2 reverses the winding while corner 1 stays; texture indices and
    // shade links move along so that each corner keeps its own data.
    std::swap(f.index[0], f.index[2]);
    std::swap(f.texIndex[0], f.texIndex[2]);
    std::swap(f.shades[0], f.shades[2]);
    // Reversing the corners turns side 0-1 into the former side 1-2 and the other way round, while
    // side 2-0 remains, so bits 0 and 1 trade places and the rest stay. Flags 0x9 become 0xA.
    uint16_t b0 = f.faceFlags & 1, b1 = (f.faceFlags >> 1) & 1;
    f.faceFlags = uint16_t((f.faceFlags & ~3) | (b0 << 1) | b1);
    faces[i].normal.ScaleBy(-1.0f);
}

// The corner lists are reversed in place, so a polygon must have its own lists before it is
// flipped; otherwise every polygon sharing them would turn too. MakeDoubleSided copies them for
// that reason.
void TOBJ3D::FlipPolygon(uint32_t i) noexcept {
    if (i >= polygonCount)
        return;
    POLYDATA3D& p = polygons[i].data;
    if (p.count <= 0)
        return;
    if (p.index)
        std::reverse(p.index, p.index + p.count);
    if (p.texIndex)
        std::reverse(p.texIndex, p.texIndex + p.count);
    if (p.shades)
        std::reverse(p.shades, p.shades + p.count);
    polygons[i].normal.ScaleBy(-1.0f);
}

void TOBJ3D::FlipAll() noexcept {
    for (uint32_t i = 0; i < faceCount; ++i)
        FlipFace(i);
    for (uint32_t i = 0; i < polygonCount; ++i)
        FlipPolygon(i);
    if (node.attached)
        Update(0x22);
}

// Starts the box at the first vertex rather than at zero, so the origin is not drawn into a mesh
// lying away from it. Without vertices the box is zeroed and the answer is 0; the corner points
// are refreshed either way.
int32_t TOBJ3D::ComputeBounds() noexcept {
    if (!vertexCount || !vertices) {
        bounds.Zero();
        bounds.Corners(cornerPoints);
        return 0;
    }
    bounds.minPoint = bounds.maxPoint = vertices[0];
    for (uint32_t i = 1; i < vertexCount; ++i)
        bounds.ExtendByPoint(vertices[i]);
    bounds.Corners(cornerPoints);
    return 1;
}

namespace {

// Renumbers the face and polygon indices of the object through map (old index to new).
void Renumber(TOBJ3D& o, const std::vector<uint32_t>& map) {
    for (uint32_t i = 0; i < o.faceCount; ++i)
        for (uint32_t& index : o.faces[i].data.index)
            if (index < map.size())
                index = map[index];
    for (uint32_t i = 0; i < o.polygonCount; ++i) {
        POLYDATA3D& p = o.polygons[i].data;
        for (int32_t c = 0; c < p.count && p.index; ++c)
            if (p.index[c] < map.size())
                p.index[c] = map[p.index[c]];
    }
}

} // namespace

// Merges each vertex into the first kept one within the tolerance on all three axes, then compacts
// the array and renumbers. Comparison is with kept vertices only, so merging does not chain: for x
// = 0, 0.4, 0.8 and a tolerance of 0.5, the second joins the first, but the third is 0.8 away from
// it and is kept, giving the map 0, 0, 1. Answers 1 only when something merged.
int32_t TOBJ3D::WeldVertices(float tx, float ty, float tz) noexcept {
    if (!vertexCount || (!faceCount && !polygonCount))
        return 0;
    // Cells of the tolerance's size: a match of a vertex lies in its cell or a neighbouring one, and
    // the earliest kept vertex among those cells is the first match of a scan in order.
    auto cellSize = [](float t) { return t > 0 ? double(t) : 0.0; };
    // A tolerance of 0 puts the whole axis into cell 0, and the later comparison then accepts only
    // equal coordinates.
    double cx = cellSize(tx), cy = cellSize(ty), cz = cellSize(tz);
    auto cellOf = [](float v, double size) -> int64_t {
        if (size <= 0)
            return 0;
        double c = std::floor(double(v) / size);
        // The limit keeps the conversion to a 64-bit integer in range and leaves room for the
        // neighbour offsets of one.
        return c > 1e15 ? int64_t(1e15) : c < -1e15 ? int64_t(-1e15) : int64_t(c);
    };
    // Different cells may share a key. That only costs extra comparisons, because a candidate
    // still has to pass the tolerance test on its real coordinates.
    auto key = [](int64_t a, int64_t b, int64_t c) {
        uint64_t h = uint64_t(a) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(b) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(c) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    };
    std::unordered_multimap<uint64_t, uint32_t> cells;
    std::vector<uint32_t> map(vertexCount);
    std::vector<uint32_t> kept;
    kept.reserve(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const VECTOR3D& v = vertices[i];
        int64_t x = cellOf(v.x, cx), y = cellOf(v.y, cy), z = cellOf(v.z, cz);
        uint32_t best = UINT32_MAX;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto range = cells.equal_range(key(x + dx, y + dy, z + dz));
                    for (auto it = range.first; it != range.second; ++it) {
                        // The grid stores positions in kept, which are already the new indices,
                        // not original vertex numbers. Skipping those not below best leaves the
                        // lowest match, whatever order the cells are visited in.
                        uint32_t k = it->second;
                        if (k >= best)
                            continue;
                        const VECTOR3D& w = vertices[kept[k]];
                        if (std::fabs(w.x - v.x) <= tx && std::fabs(w.y - v.y) <= ty &&
                            std::fabs(w.z - v.z) <= tz)
                            best = k;
                    }
                }
        if (best != UINT32_MAX) {
            map[i] = best;
        } else {
            map[i] = uint32_t(kept.size());
            cells.emplace(key(x, y, z), uint32_t(kept.size()));
            kept.push_back(i);
        }
    }
    if (kept.size() == vertexCount)
        return 0;
    // Moving forward in place works because kept[k] is never less than k, so no vertex is
    // overwritten before it has been read.
    for (uint32_t k = 0; k < kept.size(); ++k)
        vertices[k] = vertices[kept[k]];
    Renumber(*this, map);
    // Shrinking comes after the move and the renumbering; should the allocation fail, the longer
    // array remains and the new indices are still within it.
    SetVertexCount(uint32_t(kept.size()), 1);
    return 1;
}

// Appends a flipped copy of every face and polygon, so record i gets its back side at n + i. The
// counts are saved first because the resize changes them, and a failed resize skips that kind of
// record.
void TOBJ3D::MakeDoubleSided() noexcept {
    if (!faceCount && !polygonCount)
        return;
    uint32_t n = faceCount;
    if (n && SetFaceCount(2 * n, 1)) {
        for (uint32_t i = 0; i < n; ++i) {
            faces[n + i] = faces[i];
            FlipFace(n + i);
            faces[n + i].data.faceFlags &= ~0x8;
            faces[i].data.faceFlags &= ~0x8;
        }
    }
    uint32_t m = polygonCount;
    if (m && SetPolygonCount(2 * m, 1)) {
        for (uint32_t i = 0; i < m; ++i) {
            polygons[m + i] = polygons[i];
            POLYDATA3D& p = polygons[m + i].data;
            // The copy reverses its own index arrays.
            if (p.count > 0 && p.index) {
                // Copying the record copied only the pointer, so the copy gets its own list before
                // FlipPolygon reverses it; reversing a shared list would turn the original as
                // well.
                auto* index = static_cast<uint32_t*>(Allocate(int32_t(sizeof(uint32_t) * p.count)));
                if (index) {
                    std::memcpy(index, polygons[i].data.index, sizeof(uint32_t) * p.count);
                    p.index = index;
                }
                if (p.texIndex) {
                    auto* tex = static_cast<uint32_t*>(Allocate(int32_t(sizeof(uint32_t) * p.count)));
                    if (tex) {
                        std::memcpy(tex, polygons[i].data.texIndex, sizeof(uint32_t) * p.count);
                        p.texIndex = tex;
                    }
                }
                // The shade links still belong to the original; with null here FlipPolygon leaves
                // them alone, and PrepareRender makes new ones when there are vertex shades.
                p.shades = nullptr;
            }
            FlipPolygon(m + i);
            p.polyFlags &= ~0x8;
            polygons[i].data.polyFlags &= ~0x8;
        }
    }
    if (node.attached) {
        // The new records need corner links before shading can run, so PrepareRender goes first;
        // Update then regroups, sorts and shades.
        PrepareRender();
        Update(0x120);
    }
}

// Answers the change in count, so it is zero or negative: with vertices 0, 2 and 3 of four in use,
// vertex 2 moves to slot 1 and 3 to slot 2, and the result is -1. Indices beyond the array are
// ignored. If nothing is referenced, the array is emptied without renumbering.
int32_t TOBJ3D::DropUnreferencedVertices() noexcept {
    if (!vertexCount)
        return 0;
    std::vector<uint8_t> used(vertexCount, 0);
    for (uint32_t i = 0; i < faceCount; ++i)
        for (uint32_t index : faces[i].data.index)
            if (index < vertexCount)
                used[index] = 1;
    for (uint32_t i = 0; i < polygonCount; ++i) {
        const POLYDATA3D& p = polygons[i].data;
        for (int32_t c = 0; c < p.count && p.index; ++c)
            if (p.index[c] < vertexCount)
                used[p.index[c]] = 1;
    }
    uint32_t usedCount = uint32_t(std::count(used.begin(), used.end(), 1));
    if (usedCount == vertexCount)
        return 0;
    int32_t old = int32_t(vertexCount);
    if (usedCount) {
        std::vector<uint32_t> map(vertexCount, 0);
        uint32_t next = 0;
        for (uint32_t i = 0; i < vertexCount; ++i)
            if (used[i]) {
                map[i] = next;
                // The write position never passes the read position, so compacting in place loses
                // nothing.
                vertices[next++] = vertices[i];
            }
        Renumber(*this, map);
    }
    SetVertexCount(usedCount, 1);
    return int32_t(usedCount) - old;
}

int32_t TOBJ3D::DropUnreferencedTexVertices() noexcept {
    if (!texVertexCount)
        return 0;
    std::vector<uint8_t> used(texVertexCount, 0);
    for (uint32_t i = 0; i < faceCount; ++i)
        for (uint32_t index : faces[i].data.texIndex)
            if (index < texVertexCount)
                used[index] = 1;
    for (uint32_t i = 0; i < polygonCount; ++i) {
        const POLYDATA3D& p = polygons[i].data;
        for (int32_t c = 0; c < p.count && p.texIndex; ++c)
            if (p.texIndex[c] < texVertexCount)
                used[p.texIndex[c]] = 1;
    }
    uint32_t usedCount = uint32_t(std::count(used.begin(), used.end(), 1));
    if (usedCount == texVertexCount)
        return 0;
    int32_t old = int32_t(texVertexCount);
    if (usedCount) {
        std::vector<uint32_t> map(texVertexCount, 0);
        uint32_t next = 0;
        for (uint32_t i = 0; i < texVertexCount; ++i)
            if (used[i]) {
                map[i] = next;
                texVertices[next++] = texVertices[i];
            }
        // Renumber changes only vertex indices, so the texture indices are mapped here. A polygon
        // without a texIndex list is passed over.
        for (uint32_t i = 0; i < faceCount; ++i)
            for (uint32_t& index : faces[i].data.texIndex)
                if (index < map.size())
                    index = map[index];
        for (uint32_t i = 0; i < polygonCount; ++i) {
            POLYDATA3D& p = polygons[i].data;
            for (int32_t c = 0; c < p.count && p.texIndex; ++c)
                if (p.texIndex[c] < map.size())
                    p.texIndex[c] = map[p.texIndex[c]];
        }
    }
    SetTexVertexCount(usedCount, 1);
    return int32_t(usedCount) - old;
}

namespace {

// Decides whether the normal and colour getters look at a single corner's shade record or at the
// face as a whole; without a scene it is the latter.
bool PerCorner(const TOBJ3D& o) {
    return o.node.scene && (o.node.scene->options & 0x100u);
}

} // namespace

// A negative corner asks for the normal of the face itself, and so does any corner when the scene
// does not work per corner. A corner normal needs validity bit 0x100 and a linked shade record; on
// failure out is left untouched, unlike in GetPolygonNormal, which zeroes it first.
int32_t TOBJ3D::GetFaceNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (i >= faceCount || corner > 2 || !out)
        return 0;
    if (PerCorner(*this) && corner >= 0) {
        SHADE3D* s = faces[i].data.shades[corner];
        if (!(objectFlags & 0x100u) || !s)
            return 0;
        *out = s->normal;
        return 1;
    }
    *out = faces[i].normal;
    return 1;
}

int32_t TOBJ3D::GetPolygonNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (out)
        out->SetAll(0.0f);
    if (i >= polygonCount || !out)
        return 0;
    const POLYDATA3D& p = polygons[i].data;
    // Bit 0x1 marks a line, as CollectMaterials also reads it, and a line is given no normal.
    if ((p.polyFlags & 0x1) || corner >= p.count)
        return 0;
    if (PerCorner(*this) && corner >= 0) {
        SHADE3D* s = p.shades ? p.shades[corner] : nullptr;
        if (!(objectFlags & 0x100u) || !s)
            return 0;
        *out = s->normal;
        return 1;
    }
    *out = polygons[i].normal;
    return 1;
}

int32_t TOBJ3D::GetFaceColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (!out)
        return 0;
    out->SetAll(0.0f);
    if (i >= faceCount || corner > 2)
        return 0;
    const FACEDATA3D& f = faces[i].data;
    if (PerCorner(*this) && corner >= 0) {
        if (!(objectFlags & 0x20u) || !f.shades[corner])
            return 0;
        out->ColorFromRef(f.shades[corner]->color);
        return 1;
    }
    if (objectFlags & 0x8u) {
        out->ColorFromRef(faces[i].color);
        return 1;
    }
    if (objectFlags & 0x20u) {
        for (SHADE3D* s : f.shades) {
            if (!s)
                return 0;
            VECTOR3D c;
            c.ColorFromRef(s->color);
            out->AddVector(c);
        }
        out->DivideBy(3.0f);
        return 1;
    }
    return 0;
}

int32_t TOBJ3D::GetPolygonColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (!out)
        return 0;
    out->SetAll(0.0f);
    if (i >= polygonCount)
        return 0;
    const POLYDATA3D& p = polygons[i].data;
    // A line takes its material's diffuse colour directly, whatever corner is asked for and
    // without needing any shading.
    if (p.polyFlags & 0x1) {
        if (!p.material)
            return 0;
        *out = AsMaterial(p.material)->diffuse;
        return 1;
    }
    if (corner >= p.count)
        return 0;
    if (PerCorner(*this) && corner >= 0) {
        SHADE3D* s = p.shades ? p.shades[corner] : nullptr;
        if (!(objectFlags & 0x20u) || !s)
            return 0;
        out->ColorFromRef(s->color);
        return 1;
    }
    if (objectFlags & 0x8u) {
        out->ColorFromRef(polygons[i].color);
        return 1;
    }
    if ((objectFlags & 0x20u) && p.shades && p.count > 0) {
        for (int32_t c = 0; c < p.count; ++c) {
            if (!p.shades[c])
                return 0;
            VECTOR3D v;
            v.ColorFromRef(p.shades[c]->color);
            out->AddVector(v);
        }
        out->DivideBy(float(p.count));
        return 1;
    }
    return 0;
}

namespace {

// Real values are multiplied by 256, so 10.5 comes out as 2688, while the integer form is passed
// on unscaled. The scene flag tells which form the record holds, and reading the other would give
// meaningless numbers.
void ShadeOut(const TOBJ3D& o, const SHADE3D* s, VECTOR3D* out) {
    if (o.node.scene && (o.node.scene->sceneFlags & kSceneFloatShades))
        out->Set(s->screen.real[0] * 256.0f, s->screen.real[1] * 256.0f, s->screen.real[2] * 256.0f);
    else
        out->Set(float(s->screen.fixed[0]), float(s->screen.fixed[1]), float(s->screen.fixed[2]));
}

} // namespace

// Needs an explicit corner from 0 to 2 and validity bit 0x2, which Update clears for change bits
// 0x1 and 0x4.
int32_t TOBJ3D::GetFaceShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (!out || !(objectFlags & 0x2u) || i >= faceCount || corner < 0 || corner > 2)
        return 0;
    const SHADE3D* s = faces[i].data.shades[corner];
    if (!s)
        return 0;
    ShadeOut(*this, s, out);
    return 1;
}

int32_t TOBJ3D::GetPolygonShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept {
    if (!out || !(objectFlags & 0x2u) || i >= polygonCount || corner < 0 ||
        corner >= polygons[i].data.count || !polygons[i].data.shades)
        return 0;
    const SHADE3D* s = polygons[i].data.shades[corner];
    if (!s)
        return 0;
    ShadeOut(*this, s, out);
    return 1;
}

// Makes texture indices equal to vertex indices, which fits when the texture vertices run parallel
// to the vertices. That is not checked here; ValidateGeometry later resets indices that are too
// large to 0. A polygon without a list gets one from the scene, or stays without if none can be
// allocated.
void TOBJ3D::UseVertexIndicesAsTexIndices() noexcept {
    for (uint32_t i = 0; i < faceCount; ++i)
        std::memcpy(faces[i].data.texIndex, faces[i].data.index, sizeof(faces[i].data.index));
    for (uint32_t i = 0; i < polygonCount; ++i) {
        POLYDATA3D& p = polygons[i].data;
        if (p.count <= 0 || !p.index)
            continue;
        if (!p.texIndex)
            p.texIndex = static_cast<uint32_t*>(Allocate(int32_t(sizeof(uint32_t) * p.count)));
        if (p.texIndex)
            std::memcpy(p.texIndex, p.index, sizeof(uint32_t) * p.count);
    }
}

namespace {

// Remembering the last material saves the list search for runs of equal ones: A, A, B, A searches
// three times and inserts A and B. The caller holds last, so the saving can carry over from one
// object to the next.
void AddDistinct(TCollection& list, e3_MATERIAL*& last, e3_MATERIAL* m) {
    if (!m || m == last)
        return;
    last = m;
    if (list.IndexOf(m) < 0)
        list.Insert(m);
}

} // namespace

// Bit 0x1 of the filter selects faces and filled polygons, bit 0x2 selects lines; 3 takes both.
void CollectMaterials(TOBJ3D& o, int32_t filter, TCollection& list, e3_MATERIAL*& last) {
    if (filter & 0x1)
        for (uint32_t i = 0; i < o.faceCount; ++i)
            AddDistinct(list, last, o.faces[i].data.material);
    for (uint32_t i = 0; i < o.polygonCount; ++i) {
        const POLYDATA3D& p = o.polygons[i].data;
        bool line = p.polyFlags & 0x1;
        if ((line && (filter & 0x2)) || (!line && (filter & 0x1)))
            AddDistinct(list, last, p.material);
    }
}

// Takes the list over: it is deleted when empty or when the view cannot be allocated, and
// otherwise passed to the view, so the caller must not use it afterwards. Null therefore can mean
// no materials as well as no memory.
e3_COLLECTION* MaterialsView(TCollection* list) {
    if (!list)
        return nullptr;
    if (list->count == 0) {
        delete list;
        return nullptr;
    }
    auto* view = new (std::nothrow) E3_COLLECTION(list, true);
    if (!view)
        delete list;
    return view;
}

e3_COLLECTION* TOBJ3D::GetMaterials(int32_t filter) noexcept {
    auto* list = new (std::nothrow) TCollection(10, 10);
    if (!list)
        return nullptr;
    e3_MATERIAL* last = nullptr;
    CollectMaterials(*this, filter, *list, last);
    return MaterialsView(list);
}

// Replaces bad vertex and texture coordinates one by one by 0, so the rest of the mesh keeps its
// shape.
void TOBJ3D::SanitizeNumbers() {
    for (uint32_t i = 0; i < vertexCount && vertices; ++i) {
        VECTOR3D& v = vertices[i];
        if (!Finite(v.x, 1e38f))
            v.x = 0;
        if (!Finite(v.y, 1e38f))
            v.y = 0;
        if (!Finite(v.z, 1e38f))
            v.z = 0;
    }
    for (uint32_t i = 0; i < texVertexCount && texVertices; ++i) {
        if (!Finite(texVertices[i].u, 1e10f))
            texVertices[i].u = 0;
        if (!Finite(texVertices[i].v, 1e10f))
            texVertices[i].v = 0;
    }
    for (auto& row : node.transform.matrix.m)
        for (double e : row)
            if (!(e >= -1e38 && e <= 1e38)) {
                // One bad element gives up the whole matrix, since zeroing it alone could leave a
                // degenerate transform; the inverse then has to be made again.
                MatrixIdentity(node.transform.matrix);
                node.transform.inverseStale = 1;
                return;
            }
}

// Removes faces and polygons with vertex indices out of range, which later code uses without
// checking. Texture indices out of range become 0, and records without a material get the scene's
// default, if there is a scene.
void TOBJ3D::ValidateGeometry() {
    e3_MATERIAL* fallback = node.scene ? node.scene->defaultMaterial : nullptr;
    for (uint32_t i = 0; i < faceCount;) {
        FACEDATA3D& f = faces[i].data;
        if (f.index[0] >= vertexCount || f.index[1] >= vertexCount || f.index[2] >= vertexCount) {
            // The last face fills the gap and i does not advance, so the moved face is checked
            // too: with face 1 of five bad, face 4 lands in slot 1 and is tested next. Face order
            // is not preserved, and the array keeps its allocated size.
            faces[i] = faces[--faceCount];
            continue;
        }
        for (uint32_t& t : f.texIndex)
            if (t >= texVertexCount)
                t = 0;
        if (!f.material)
            f.material = fallback;
        ++i;
    }
    for (uint32_t i = 0; i < polygonCount;) {
        POLYDATA3D& p = polygons[i].data;
        bool bad = p.count <= 0 || !p.index;
        for (int32_t c = 0; !bad && c < p.count; ++c)
            bad = p.index[c] >= vertexCount;
        if (bad) {
            polygons[i] = polygons[--polygonCount];
            continue;
        }
        for (int32_t c = 0; p.texIndex && c < p.count; ++c)
            if (p.texIndex[c] >= texVertexCount)
                p.texIndex[c] = 0;
        if (!p.material)
            p.material = fallback;
        ++i;
    }
}

// Moves transparent records behind the opaque ones and notes where they begin; -1 means there are
// none. Render mode 7 marks the whole object transparent without sorting, so both start positions
// stay -1.
void TOBJ3D::SortTransparent() {
    firstTransparentFace = firstTransparentPolygon = -1;
    hasTransparent = 0;
    if (renderMode == 7) {
        hasTransparent = 1;
        return;
    }
    auto transparent = [](e3_MATERIAL* m) { return m && AsMaterial(m)->transparent; };
    auto partition = [&](auto* records, uint32_t count, int32_t& first) {
        // Front looks for a transparent record and back for an opaque one to exchange it with. For
        // T O T O, slots 0 and 3 are swapped, giving O O T T, and first becomes 2. Records of the
        // same kind may change their relative order.
        int64_t back = int64_t(count) - 1;
        for (int64_t front = 0; front < int64_t(count); ++front) {
            if (!transparent(records[front].data.material))
                continue;
            while (back > front && transparent(records[back].data.material))
                --back;
            if (back > front)
                std::swap(records[front], records[back]);
        }
        for (uint32_t i = 0; i < count; ++i)
            if (transparent(records[i].data.material)) {
                first = int32_t(i);
                hasTransparent = 1;
                break;
            }
    };
    partition(faces, faceCount, firstTransparentFace);
    partition(polygons, polygonCount, firstTransparentPolygon);
}

// With count 0 this is a plain test that stops at the first use and answers 1; otherwise it goes
// through everything and answers the total.
int32_t TOBJ3D::CountMaterialUse(const e3_MATERIAL* material, int32_t count) const {
    int32_t n = 0;
    for (uint32_t i = 0; i < faceCount; ++i)
        if (faces[i].data.material == material) {
            if (!count)
                return 1;
            ++n;
        }
    for (uint32_t i = 0; i < polygonCount; ++i)
        if (polygons[i].data.material == material) {
            if (!count)
                return 1;
            ++n;
        }
    return n;
}

void TOBJ3D::PrepareRender() {
    // Must come first: the loops below index vertexShades with the corner indices unchecked and
    // read every polygon's index list.
    ValidateGeometry();
    // The corner links are made afresh; the next shading regroups them.
    objectFlags &= ~0x1u;
    bool anyTransparent = false;
    for (uint32_t i = 0; i < faceCount; ++i) {
        FACEDATA3D& f = faces[i].data;
        f.faceFlags &= ~0x80;
        for (int c = 0; c < 3; ++c)
            f.shades[c] = vertexShades ? &vertexShades[f.index[c]] : nullptr;
        anyTransparent = anyTransparent || (f.material && AsMaterial(f.material)->transparent);
    }
    for (uint32_t i = 0; i < polygonCount; ++i) {
        POLYDATA3D& p = polygons[i].data;
        p.polyFlags &= ~0x80;
        if (vertexShades) {
            // A new link list is requested on each call, because the count may have changed. If
            // none can be had, the polygon is left without links and the getters answer 0 for its
            // corners.
            p.shades = static_cast<SHADE3D**>(Allocate(int32_t(sizeof(SHADE3D*) * p.count)));
            for (int32_t c = 0; p.shades && c < p.count; ++c)
                p.shades[c] = &vertexShades[p.index[c]];
        }
        anyTransparent = anyTransparent || (p.material && AsMaterial(p.material)->transparent);
    }
    // Sorting waits until all links are set; it swaps whole records, so each carries its corner
    // links along.
    if (anyTransparent)
        SortTransparent();
}
