// CMeshObject under the polygon modeler: beginning and ending an edit, the modeler's face, edge and
// vertex lists, the draw list kept inside the modeler, pick results turned into selection changes, the
// weighted (soft) selection and the removal of empty surfaces.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "geometry/KTMeshMorphGroup.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/KTHitStruct.h"

using namespace meshobject;

namespace {

// Selected and highlighted use the same bit in the flag words of vertices, edges and triangles.
// The visited bit is a temporary mark, shared by area picking and the ring walk of the weighted
// selection.
constexpr uint16_t kHighlightBit = 0x1;
constexpr uint16_t kSelectedBit = 0x2;
constexpr uint16_t kHiddenBit = 0x4;
constexpr uint16_t kVisitedBit = 0x8;
constexpr uint16_t kLockedBit = 0x100;
// Stands in the weight field of a vertex that the ring walk has not reached; it is replaced by a
// real weight before the walk's method returns.
constexpr uint16_t kRingNone = 0xFFFF;

// Hit kinds: the names under which the elements are drawn for picking.
enum HitKind : uint32_t { hitVertex = 0, hitEdge = 1, hitFace = 2, hitFaceGroup = 3, hitObject = 4 };

// Writes the triangle's three draw list corners, not its vertex indices: triangle 5 gives 15, 16,
// 17. The list does not grow here, so it must already have room for three more entries.
void PushFace(KTArray<uint32_t>& list, int& size, int triangle) {
    for (int c = 0; c < 3; ++c)
        list[size++] = uint32_t(3 * triangle + c);
}

// In the edge and face modes a vertex is selected only as part of a selected element: the vertices
// left out of every one (say after a Ctrl+click took their element out) lose the bit. Hidden and locked
// vertices keep theirs. Answers whether a vertex changed.
bool DeselectVerticesOutside(CMeshVertexArray& vertices, const std::vector<uint8_t>& inSelection) {
    bool changed = false;
    for (int v = 0; v < vertices.GetSize(); ++v) {
        uint16_t& flags = vertices[v].flags;
        // The caller must pass one entry per vertex, since the index is not checked against the
        // size of inSelection.
        if ((flags & kSelectedBit) && !(flags & (kHiddenBit | kLockedBit)) && !inSelection[size_t(v)]) {
            flags &= uint16_t(~kSelectedBit);
            changed = true;
        }
    }
    return changed;
}

} // namespace

// --- Beginning and ending an edit

bool CMeshObject::BeginModelerEdit(KTModeler* m) {
    // The two update calls below return at once unless their changed bits are set, so all of them
    // are raised first to force a full build.
    modelerFlags |= kAllChanged;
    modeler = m;
    UpdateModelerDrawList();
    RefreshModelerLists();
    bool applied = false;
    for (KTPosition pos = morphGroups->GetHeadPosition(); pos;) {
        const auto* group = static_cast<const KTMeshMorphGroup*>(morphGroups->GetNext(pos));
        const KTMeshMorphTarget* target = group ? group->GetCurrentTarget() : nullptr;
        if (!target)
            continue;
        const KTIntArray& map = group->GetVertexMap();
        // The map and the target may differ in length, so only the shared part is used. Map
        // entries outside the vertex array are skipped, and where two groups move the same vertex
        // the later group wins.
        const int n = std::min(map.GetSize(), target->m_positions.GetSize());
        for (int i = 0; i < n; ++i) {
            if (map[i] >= 0 && map[i] < vertices.GetSize())
                vertices[map[i]].position = target->m_positions[i].position;
        }
        applied = true;
    }
    if (applied) {
        FinishGeometry();
        meshFlags &= ~kBoundsValid;
        // The draw list above was written from the positions before the morph targets were
        // applied, so it is marked stale again.
        modelerFlags |= kGeometryChanged;
    }
    return C3DObject::BeginModelerEdit(m);
}

void CMeshObject::EndModelerEdit() {
    C3DObject::EndModelerEdit();
    // Cleared before the clean-up and rebuild below, so that they run with no modeler attached.
    modeler = nullptr;
    if (triangles.GetSize() == 0) {
        C3DSurfaceCounter counter;
        CountSurfaces(counter, true);
        // With no triangles of its own and none counted, the object is marked as having no
        // content. The index lists are still cleared and the end of the edit is still announced,
        // as on the normal path.
        if (counter.triangles == 0) {
            ClearObjectFlagBits(kHasContent);
            ClearIndexLists();
            NotifyChange(changeModelerFinished);
            return;
        }
        meshFlags &= ~kBoundsValid;
        UpdateBounds();
    } else if (AnswersAsPlainMesh()) {
        // Triangles go first because losing them can leave vertices and surfaces unused. This call
        // purges loose vertices only when it removed something, hence the separate call after it.
        RemoveTrianglesWithBadSurface();
        PurgeLooseVertices();
        CompactNormals();
        PurgeEmptySurfaces();
        meshFlags |= kNormalsValid;
        UpdateTrianglePlanes();
        meshFlags &= ~kBoundsValid;
        UpdateBounds();
    }
    RebuildDrawList();
    SetObjectFlagBits(kHasContent);
    ClearIndexLists();
    NotifyChange(changeModelerFinished);
}

// --- Pick results

int CMeshObject::ModelerPick(const KTHitStruct& hit, bool set, bool commit, uint32_t bits) {
    KTMeshModelerLink* link = GetModelerLink();
    // The index is tested as a signed number so that the conversion to int below cannot turn
    // negative.
    if (!link || int32_t(hit.index) < 0 || hit.kind > hitObject)
        return 0;
    const int mode = link->selectionMode;
    if (mode < 0 || mode > 7)
        return 0;
    const uint16_t b = uint16_t(bits);
    const int index = int(hit.index);
    const bool vertexHit = hit.kind == hitVertex && index < vertices.GetSize();
    // Face, face group and object hits all carry a triangle index; the kind says how much of the
    // mesh the hit stands for.
    const bool faceHit = hit.kind >= hitFace && index < triangles.GetSize();
    switch (mode) {
    case 0:
    case 1:
        // An area pick arrives as many hits. Each one only marks a face or a vertex, and the
        // commit turns the marks into one selection change, from which mode 1 then computes its
        // weights.
        if (link->areaPick) {
            if (hit.kind == hitFace && faceHit)
                SetFaceVisited(index, true);
            else if (vertexHit)
                SetVertexVisited(index, true);
            if (commit) {
                const int last = SelectMarkedVertices(set, b);
                if (mode == 1 && last >= 0)
                    ComputeSoftSelectionWeights(last, b);
            }
            return 1;
        }
        if (mode == 0) {
            if (!vertexHit)
                return 0;
            SetVertexFlag(index, set, b);
            return 1;
        }
        // The nearest vertex of the pick (the first of equal depths) is kept until the commit.
        if (vertexHit && hit.depth < pickDepth) {
            pickDepth = hit.depth;
            pickVertex = uint16_t(index);
        }
        if (commit && pickVertex != kNone) {
            // The vertex is copied because the stored pick is reset before the weights are
            // computed. The reset to the largest depth lets the next pick start without a
            // candidate.
            const int vertex = pickVertex;
            SetVertexFlag(vertex, set, b);
            pickDepth = 0xFFFFFFFF;
            pickVertex = kNone;
            ComputeSoftSelectionWeights(vertex, b);
        }
        return 1;
    case 2:
    case 7: {
        KTModelerEdge* edge = nullptr;
        // For an edge hit the index is the key of the edge map, not a position in an array, so it
        // has to be looked up.
        if (hit.kind != hitEdge || !edgeMap.Lookup(hit.index, edge) || !edge)
            return 0;
        SetEdgeFlag(hit.index, set, b);
        // An edge is turned only when the selected bit alone is being changed, so highlighting
        // under the cursor does not alter the mesh.
        if (link->edgeTurnMode && bits == kSelectedBit)
            link->TurnSelectedEdge();
        return 1;
    }
    case 3:
        if (!faceHit)
            return 0;
        SetFaceFlag(index, set, b);
        return 1;
    case 4: {
        if (!faceHit)
            return 0;
        const int surface = triangles[index].surface;
        if (surface >= GetSurfaceCount())
            return 0;
        // Only a face group hit changes the flags of the whole surface. Any valid face hit can
        // still make its surface the active one, but only while none is active.
        if (hit.kind == hitFaceGroup)
            SetSurfaceFlag(surface, set, b);
        if (activeSurface < 0)
            activeSurface = surface;
        return 1;
    }
    case 5:
        if (!faceHit || hit.kind != hitFaceGroup)
            return 0;
        SelectBySmoothingGroup(triangles[index].smoothingGroups, set, b);
        return 1;
    case 6: {
        if (!faceHit || hit.kind != hitObject)
            return 0;
        C3DObject* object = link->ResolvePickName(hit.object);
        // A name that does not resolve to another mesh falls back to this object.
        if (!object || object == this || !object->IsMesh())
            object = this;
        SetObjectSelection(set, b, object);
        return 0;
    }
    default:
        return 0;
    }
}

// Turns the marks of an area pick into a selection change. Returns the highest vertex index
// chosen, which the caller takes as the start of the weighted selection, or -1 when none
// qualified.
int CMeshObject::SelectMarkedVertices(bool set, uint16_t bits) {
    const int count = vertices.GetSize();
    std::vector<uint8_t> noted(size_t(count), 0);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kVisitedBit))
            continue;
        t.modelerFlags &= uint16_t(~kVisitedBit);
        for (uint16_t v : t.vertices) {
            if (v < count)
                noted[v] = 1;
        }
    }
    std::vector<int> listed;
    for (int v = 0; v < count; ++v) {
        // A vertex counts only if it was hit itself and also belongs to a face that was hit. A
        // marked vertex whose faces were all missed is dropped.
        if ((vertices[v].flags & kVisitedBit) && noted[size_t(v)])
            listed.push_back(v);
        vertices[v].flags &= uint16_t(~kVisitedBit);
    }
    // In mode 1 an area pick replaces the selection instead of adding to it.
    if (GetModelerSelectionMode() == 1) {
        for (int v = 0; v < count; ++v)
            vertices[v].flags &= uint16_t(~kSelectedBit);
        modelerFlags |= kVerticesChanged;
    }
    for (int v : listed)
        SetVertexFlag(v, set, bits);
    modelerFlags |= kVerticesChanged;
    return listed.empty() ? -1 : listed.back();
}

// --- Weighted selection

int CMeshObject::ComputeSoftSelectionWeights(int start, uint16_t bits) {
    // Works in two stages: the weight field first holds each vertex's ring, its distance from the
    // start in triangle steps, and is then overwritten with the final weight from 0 to 65535.
    const int count = vertices.GetSize();
    if (start < 0 || start >= count)
        return 1;
    for (int i = 0; i < triangles.GetSize(); ++i)
        triangles[i].modelerFlags &= uint16_t(~kVisitedBit);
    for (int v = 0; v < count; ++v) {
        vertices[v].weight = kRingNone;
        vertices[v].flags = 0;
    }
    activeVertex = uint16_t(start);
    vertices[start].weight = 0;
    vertices[start].flags = bits;

    const KTMeshModelerLink* link = GetModelerLink();
    const int rings = link ? link->falloffRings : 0;
    bool met = true;
    // Each pass reaches one ring further. With triangles (0, 1, 2) and (2, 1, 3) and start 0, the
    // first pass puts 1 and 2 in ring 1 and the second puts 3 in ring 2. New vertices get r + 1,
    // so they cannot extend the same pass. The walk ends early when a pass meets no new triangle.
    for (int r = 0; r < rings && met; ++r) {
        met = false;
        for (int i = 0; i < triangles.GetSize(); ++i) {
            KTMeshTriangle& t = triangles[i];
            if (t.modelerFlags & kVisitedBit)
                continue;
            bool touches = false;
            for (uint16_t v : t.vertices)
                touches = touches || (v < count && vertices[v].weight == r);
            if (!touches)
                continue;
            met = true;
            t.modelerFlags |= kVisitedBit;
            for (uint16_t v : t.vertices) {
                // A vertex that already carries the bits keeps its lower ring number. With bits of
                // 0 the test never holds, so only the start is weighted.
                if (v < count && (vertices[v].flags & bits) != bits) {
                    vertices[v].weight = uint16_t(r + 1);
                    vertices[v].flags |= bits;
                }
            }
        }
    }
    for (int i = 0; i < triangles.GetSize(); ++i)
        triangles[i].modelerFlags &= uint16_t(~kVisitedBit);

    // Falloff by ring: kind 0 (and without a modeler) 65535 / (f + 1.2)^(k^2); kind 1
    // 65535 / ((k + 1)^2 f / 10 + 1) with the start at the average of rings 0 and 1.
    const int kind = link ? link->falloffWeighting : 0;
    const double f = link ? link->falloffStrength : 0.5;
    auto carries = [&](int v) { return v == start || (bits != 0 && (vertices[v].flags & bits) == bits); };
    std::vector<uint32_t> weight(size_t(count), 0);
    int largestRing = -1;
    int farthest = start;
    double sum = 0.0;
    int near = 0;
    for (int v = 0; v < count; ++v) {
        if (!carries(v))
            continue;
        const double k = vertices[v].weight;
        const double w =
            kind == 0 ? 65535.0 / std::pow(f + 1.2, k * k) : 65535.0 / ((k + 1) * (k + 1) * f / 10 + 1);
        // For kind 0 with f = 0.8 the base is 2, which gives 65535 for ring 0, 32767 for ring 1
        // and 4095 for ring 2.
        weight[size_t(v)] = uint32_t(w);
        if (int(k) > largestRing) {
            largestRing = int(k);
            farthest = v;
        }
        if (k <= 1) {
            sum += weight[size_t(v)];
            ++near;
        }
    }
    // The average is taken over vertices, not over rings. For kind 1 with f = 10, a start of 32767
    // and three ring 1 vertices of 13107 give 18022.
    const double average = near ? sum / near : 0.0;
    if (kind != 0)
        weight[size_t(start)] = uint32_t(average);
    // The outermost ring is the zero point and the start the full weight. In the kind 0 example m
    // is 4095 and d is 61440, so rings 0, 1 and 2 end at 65535, 30583 and 0.
    const uint32_t m = weight[size_t(farthest)];
    const int64_t d = kind == 0 ? int64_t(65535.0 - m) : int64_t(average - m);
    for (int v = 0; v < count; ++v) {
        if (!carries(v)) {
            vertices[v].weight = 0;
            continue;
        }
        // A divisor of 0 (only the start reached, or every weight equal) gives the full weight.
        const uint32_t above = weight[size_t(v)] > m ? weight[size_t(v)] - m : 0;
        const uint64_t scaled = d > 0 ? (uint64_t(above) * 65536u) / uint64_t(d) : 65535u;
        // The start scales to exactly 65536, which would wrap to 0 in 16 bits without the limit.
        vertices[v].weight = uint16_t(std::min<uint64_t>(scaled, 65535u));
    }
    modelerFlags |= kVerticesChanged;
    return 1;
}

// --- Surfaces

void CMeshObject::PurgeEmptySurfaces() {
    const int surfaces = GetSurfaceCount();
    if (surfaces == 0)
        return;
    std::vector<int> used(size_t(surfaces), 0);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        // Triangles with an out-of-range surface are neither counted nor renumbered.
        if (triangles[i].surface < surfaces)
            ++used[triangles[i].surface];
    }
    bool removed = false;
    CSurfaceMaterialArray* array = GetSurfaces();
    // Removing from the back keeps the lower indices valid for the rest of the loop.
    for (int s = surfaces - 1; s >= 0; --s) {
        if (used[size_t(s)] == 0) {
            array->RemoveAt(s);
            removed = true;
        }
    }
    if (!removed)
        return;
    // New index: the number of used surfaces before the old one.
    std::vector<int> renumber(size_t(surfaces), 0);
    for (int s = 0, kept = 0; s < surfaces; ++s) {
        // With use counts 3, 0, 2 the new indices are 0, 1, 1, so triangles of surface 2 move to
        // surface 1. The entry of a removed surface is never read, because no triangle refers to
        // it.
        renumber[size_t(s)] = kept;
        kept += used[size_t(s)] != 0;
    }
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (triangles[i].surface < surfaces)
            triangles[i].surface = uint16_t(renumber[triangles[i].surface]);
    }
    modelerFlags |= kGeometryChanged;
    NotifyModelerView(kNotifyGeometryChanged);
}

// --- The modeler's lists

void CMeshObject::ClearIndexLists() {
    for (KTArray<uint32_t>& list : indexLists)
        list.SetSize(0);
}

void CMeshObject::UpdateModelerDrawList() {
    if (!(modelerFlags & kGeometryChanged))
        return;
    const int count = triangles.GetSize();
    // A new length means the triangle count changed, so the face, edge and vertex lists have to be
    // rebuilt too. With the same length only the corners are rewritten.
    if (drawList.GetSize() != 3 * count) {
        drawList.SetSize(3 * count);
        modelerFlags |= kFacesChanged | kEdgesChanged | kVerticesChanged;
    }
    for (int j = 0; j < count; ++j)
        WriteDrawCorners(j);
    modelerFlags &= ~kGeometryChanged;
    NotifyModelerView(kNotifyDrawList);
}

void CMeshObject::RefreshModelerLists() {
    if (!(modelerFlags & (kFacesChanged | kEdgesChanged | kVerticesChanged)))
        return;
    // Faces and edges come before vertices because both can change the selected bits of vertices.
    // They also update the vertex lists themselves, so the last call has work left only if the
    // vertex bit is still set.
    RebuildFaceLists();
    RebuildEdgeLists();
    UpdateVertexLists();
}

void CMeshObject::RebuildFaceLists() {
    if (!(modelerFlags & kFacesChanged))
        return;
    // The counts first: the changed bit that asks for them is cleared below.
    CountFaceSelection();
    const int count = triangles.GetSize();
    KTArray<uint32_t>& selectedList = indexLists[selectedFaceList];
    KTArray<uint32_t>& highlightedList = indexLists[highlightedFaceList];
    if (count == 0 && selectedList.GetSize() == 0) {
        modelerFlags &= ~kFacesChanged;
        return;
    }
    const int surfaceCount = GetSurfaceCount();
    const int vertexCount = vertices.GetSize();
    const KTMeshModelerLink* link = GetModelerLink();
    const int mode = link ? link->selectionMode : -1;
    const bool faceModes = mode >= 3 && mode <= 6;
    // A face mode implies a link, since the mode is -1 without one, so the pointer can be used
    // here.
    const bool swap = faceModes && link->faceListSwap && link->editMesh == this;
    selectionBorder = 0;

    // Where each triangle goes: -1 nowhere, -2 the selected list, -3 the highlighted list, else its
    // surface. The lists are sized once from the counts.
    std::vector<int> target(size_t(count), -1);
    std::vector<int> perSurface(size_t(surfaceCount), 0);
    std::vector<uint8_t> onSelectedFace(faceModes ? size_t(vertexCount) : 0, 0);
    int selectedSize = 0, highlightedSize = 0;
    for (int i = 0; i < count; ++i) {
        KTMeshTriangle& t = triangles[i];
        // A triangle with an out-of-range surface starts as going nowhere, but in the face modes
        // it can still reach the selected or highlighted list.
        int to = t.surface < surfaceCount ? int(t.surface) : -1;
        if (faceModes) {
            if (t.modelerFlags & (kHiddenBit | kLockedBit))
                continue;
            const bool selected = (t.modelerFlags & kSelectedBit) != 0;
            if (selected) {
                // Selecting a face selects its vertices as well. They are noted so that vertices
                // outside every selected face can lose the bit after the loop.
                for (uint16_t v : t.vertices) {
                    if (v >= vertexCount)
                        continue;
                    onSelectedFace[v] = 1;
                    if (!(vertices[v].flags & kSelectedBit)) {
                        vertices[v].flags |= kSelectedBit;
                        modelerFlags |= kVerticesChanged;
                    }
                }
                // A selected face on the border or beside an unselected one.
                for (int c = 0; c < 3 && !selectionBorder; ++c) {
                    const KTModelerEdge* edge =
                        edgeMap.Find(KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]));
                    // An edge missing from the map is treated like a border edge with a single
                    // triangle.
                    if (!edge || edge->count < 2) {
                        selectionBorder = 1;
                        break;
                    }
                    for (int k = 0; k < edge->count; ++k) {
                        const int other = edge->triangles[k];
                        if (other != i && other < count && !(triangles[other].modelerFlags & kSelectedBit))
                            selectionBorder = 1;
                    }
                }
            }
            // When swapped, the selected faces stay with their surfaces and the unselected ones
            // fill the selected list; highlighting is ignored.
            if (swap)
                to = selected ? to : -2;
            else if (selected)
                to = -2;
            else if (t.modelerFlags & kHighlightBit)
                to = -3;
        } else {
            // Outside the face modes a leftover face selection is removed together with that of
            // its vertices. This comes before the hidden test, so hidden faces lose theirs too.
            if (t.modelerFlags & kSelectedBit) {
                t.modelerFlags &= uint16_t(~kSelectedBit);
                for (uint16_t v : t.vertices) {
                    if (v < vertexCount)
                        vertices[v].flags &= uint16_t(~kSelectedBit);
                }
                modelerFlags |= kVerticesChanged;
            }
            if (t.modelerFlags & kHiddenBit)
                continue;
        }
        target[size_t(i)] = to;
        if (to == -2)
            selectedSize += 3;
        else if (to == -3)
            highlightedSize += 3;
        else if (to >= 0)
            perSurface[size_t(to)] += 3;
    }
    if (faceModes && DeselectVerticesOutside(vertices, onSelectedFace))
        modelerFlags |= kVerticesChanged;
    selectedList.SetSize(selectedSize);
    highlightedList.SetSize(highlightedSize);
    for (int s = 0; s < surfaceCount; ++s) {
        if (CSurfaceMaterial* surface = GetSurface(s))
            surface->indices.SetSize(perSurface[size_t(s)]);
        // From here on the counter is the write position within the surface's list, which now has
        // its final size.
        perSurface[size_t(s)] = 0;
    }
    selectedSize = highlightedSize = 0;
    for (int i = 0; i < count; ++i) {
        const int to = target[size_t(i)];
        if (to == -2) {
            PushFace(selectedList, selectedSize, i);
        } else if (to == -3) {
            PushFace(highlightedList, highlightedSize, i);
        } else if (to >= 0) {
            if (CSurfaceMaterial* surface = GetSurface(to))
                PushFace(surface->indices, perSurface[size_t(to)], i);
        }
    }
    modelerFlags &= ~kFacesChanged;
    UpdateVertexLists();
    NotifyModelerView(kNotifyFaceLists);
}

void CMeshObject::RebuildEdgeLists() {
    if (!(modelerFlags & kEdgesChanged))
        return;
    KTArray<uint32_t>& selectedList = indexLists[selectedEdgeList];
    KTArray<uint32_t>& highlightedList = indexLists[highlightedEdgeList];
    KTArray<uint32_t>& otherList = indexLists[otherEdgeList];
    if (edgeMap.IsEmpty() && selectedList.GetSize() == 0) {
        modelerFlags &= ~kEdgesChanged;
        return;
    }
    const KTMeshModelerLink* link = GetModelerLink();
    const bool edgeModes = link && (link->selectionMode == 2 || link->selectionMode == 7);
    const int vertexCount = vertices.GetSize();
    const int count = triangles.GetSize();
    // An edge is shown if at least one of its triangles is not hidden, so the rim of a hidden
    // region remains visible.
    auto visible = [&](const KTModelerEdge& edge) {
        for (int k = 0; k < edge.count; ++k) {
            if (edge.triangles[k] < count && !(triangles[edge.triangles[k]].modelerFlags & kHiddenBit))
                return true;
        }
        return false;
    };
    // Two vertex indices per edge; the lists are sized for all edges and cut to what was found.
    const int most = 2 * edgeMap.GetCount();
    selectedList.SetSize(most);
    highlightedList.SetSize(most);
    otherList.SetSize(most);
    int sizes[3] = {0, 0, 0};
    std::vector<uint8_t> onSelectedEdge(edgeModes ? size_t(vertexCount) : 0, 0);
    EachEdge(edgeMap, [&](uint32_t, KTModelerEdge& edge) {
        // Done before the visibility test so that hidden edges lose their selection too.
        if (!edgeModes)
            edge.flags &= uint16_t(~kSelectedBit);
        if (!visible(edge))
            return;
        int list = 2;
        if (edgeModes && (edge.flags & kSelectedBit)) {
            list = 0;
            // As with faces, both ends of a selected edge become selected vertices, and the
            // vertices on no selected edge lose the bit afterwards.
            for (uint16_t v : {edge.vertexA, edge.vertexB}) {
                if (v >= vertexCount)
                    continue;
                onSelectedEdge[v] = 1;
                if (!(vertices[v].flags & kSelectedBit)) {
                    vertices[v].flags |= kSelectedBit;
                    modelerFlags |= kVerticesChanged;
                }
            }
        } else if (edgeModes && (edge.flags & kHighlightBit)) {
            list = 1;
        }
        KTArray<uint32_t>& to = list == 0 ? selectedList : list == 1 ? highlightedList : otherList;
        to[sizes[list]++] = edge.vertexA;
        to[sizes[list]++] = edge.vertexB;
    });
    if (edgeModes && DeselectVerticesOutside(vertices, onSelectedEdge))
        modelerFlags |= kVerticesChanged;
    if (!edgeModes)
        selectedEdges = 0;
    // Cut to the entries written: five edges reserve ten entries in each list, and one selected
    // edge leaves two in the first.
    selectedList.SetSize(sizes[0]);
    highlightedList.SetSize(sizes[1]);
    otherList.SetSize(sizes[2]);
    modelerFlags &= ~kEdgesChanged;
    UpdateVertexLists();
    NotifyModelerView(kNotifyEdgeLists);
}

void CMeshObject::UpdateVertexLists() {
    const int count = vertices.GetSize();
    KTArray<uint32_t>& selectedList = indexLists[selectedVertexList];
    KTArray<uint32_t>& highlightedList = indexLists[highlightedVertexList];
    if (!(modelerFlags & kVerticesChanged) || (count == 0 && selectedList.GetSize() == 0)) {
        modelerFlags &= ~kVerticesChanged;
        return;
    }
    const int mode = GetModelerSelectionMode();
    CountVertexSelection();
    // Mode 1 keeps its active vertex, the start of the weighted selection, even when nothing is
    // counted as selected.
    if (selectedVertices == 0 && mode != 1)
        activeVertex = kNone;
    if (selectedVertices > 0 || highlightedVertices > 0) {
        selectedList.SetSize(selectedVertices);
        // Room for both counts is needed because the active vertex, when selected and highlighted,
        // goes into this list instead of the selected one.
        highlightedList.SetSize(highlightedVertices + selectedVertices);
        int s = 0, h = 0;
        for (int v = 0; v < count; ++v) {
            const uint16_t flags = vertices[v].flags;
            if (flags & kLockedBit)
                continue;
            if ((flags & kSelectedBit) && v != activeVertex)
                selectedList[s++] = uint32_t(v);
            else if (flags & kHighlightBit)
                highlightedList[h++] = uint32_t(v);
        }
        selectedList.SetSize(s);
        highlightedList.SetSize(h);
        // In the vertex modes a single selected vertex becomes the active one and leaves the
        // selected list, so it is not listed twice.
        if (selectedVertices == 1 && activeVertex == kNone && (mode == 0 || mode == 1) && s == 1) {
            activeVertex = uint16_t(selectedList[0]);
            selectedList.SetSize(0);
        }
        // The active vertex is given up when its index is past the end of the array or it is
        // neither selected nor highlighted any more.
        if (activeVertex != kNone &&
            (activeVertex >= count || !(vertices[activeVertex].flags & (kSelectedBit | kHighlightBit))))
            activeVertex = kNone;
    } else {
        selectedList.SetSize(0);
        highlightedList.SetSize(0);
    }
    modelerFlags &= ~kVerticesChanged;
    NotifyModelerView(kNotifyVertexLists);
}
