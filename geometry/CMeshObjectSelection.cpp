// CMeshObject: the modeler's selection flags on vertices, edges, faces, surfaces and the whole object —
// the setters that leave hidden elements alone, clearing, inverting, hiding, converting a selection from
// one mode to another, counting it, and the four hooks that commit a rubber-band or hover selection.

#include "geometry/CMeshObject.h"

#include <algorithm>

#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "geometry/KTMeshMorphGroup.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"

using namespace meshobject;

namespace {

// Vertices, edges, triangles and surfaces share these low bits, so the helpers below work on a
// bare flag word and need not know what it belongs to. Highlight is the temporary mark, selected
// the committed one.
constexpr uint16_t kHighlightBit = 0x1;
constexpr uint16_t kSelectedBit = 0x2;
constexpr uint16_t kHiddenBit = 0x4;
constexpr uint16_t kVisitedBit = 0x8;
constexpr uint16_t kPendingBit = 0x10;
constexpr uint16_t kLockedBit = 0x100;
constexpr uint16_t kNormalsDirty = 0x7200;

// One set of hooks for the whole program, not one per mesh. Until it is installed GetModelerLink
// returns null, and the callers treat that as having no modeler.
KTMeshModelerHooks g_modelerHooks;

bool IsFaceMode(int mode) {
    return mode >= 3 && mode <= 5;
}

// Mode 7 counts as an edge mode for the selection hooks, while SelectAll and InvertSelection
// handle mode 2 only.
bool IsEdgeMode(int mode) {
    return mode == 2 || mode == 7;
}

// Applies a setter's rule to one flag word: a hidden element stays as it is; setting bits that are all
// clear or clearing bits of which any is set changes it. True when it changed.
bool ApplyFlag(uint16_t& flags, bool set, uint16_t bits) {
    if (flags & kHiddenBit)
        return false;
    if (set) {
        // With several bits, one that is already set blocks the rest: flags 0x1 and bits 0x3 stay
        // 0x1. Clearing is looser: flags 0x1 and bits 0x3 give 0x0.
        if (flags & bits)
            return false;
        flags |= bits;
        return true;
    }
    if (!(flags & bits))
        return false;
    flags &= uint16_t(~bits);
    return true;
}

// Hidden: selection off, hidden on. True when it changed.
bool Hide(uint16_t& flags) {
    // The whole word is compared, so a second call on a hidden, unselected element returns false
    // and raises no change. The highlight bit is kept: 0x3 becomes 0x5.
    const uint16_t before = flags;
    flags = uint16_t((flags & ~kSelectedBit) | kHiddenBit);
    return flags != before;
}

// Only the hidden bit goes. Hide dropped the selection, so an element comes back unselected.
bool Unhide(uint16_t& flags) {
    if (!(flags & kHiddenBit))
        return false;
    flags &= uint16_t(~kHiddenBit);
    return true;
}

// A highlight remembered as pending: 0x1 becomes 0x10.
template <class Word> bool MarkPending(Word& flags) {
    if (!(flags & kHighlightBit))
        return false;
    flags = Word((flags & ~Word(kHighlightBit)) | kPendingBit);
    return true;
}

// The pending mark cleared; true when the highlight differs from it.
template <class Word> bool TakeChange(Word& flags) {
    // The comparison has to be made before the next line wipes the pending bit. 0x11 was
    // highlighted before and still is, so nothing changed; 0x10 lost its highlight and 0x1 gained
    // one, so both count as changes.
    const bool changed = ((flags & kHighlightBit) != 0) != ((flags & kPendingBit) != 0);
    flags &= Word(~Word(kPendingBit));
    return changed;
}

} // namespace

// --- The modeler's link

void CMeshObject::SetModelerHooks(const KTMeshModelerHooks& hooks) {
    g_modelerHooks = hooks;
}

KTMeshModelerLink* CMeshObject::GetModelerLink() const {
    return modeler && g_modelerHooks.link ? g_modelerHooks.link(modeler) : nullptr;
}

int CMeshObject::GetModelerSelectionMode() const {
    const KTMeshModelerLink* link = GetModelerLink();
    // Without a link the mode reads as 0, which the code below handles as a vertex mode. SelectAll
    // on a mesh that has no modeler therefore selects vertices.
    return link ? link->selectionMode : 0;
}

void CMeshObject::SetModelerSelectionMode(int mode) {
    if (KTMeshModelerLink* link = GetModelerLink())
        link->SetSelectionMode(mode, true);
}

int CMeshObject::NotifyModelerView(int code) {
    KTMeshModelerLink* link = GetModelerLink();
    return link ? link->NotifyView(code) : 0;
}

// --- Setters

void CMeshObject::SetVertexFlag(int vertex, bool set, uint16_t bits) {
    // Callers may pass unchecked indices; SelectMorphGroupVertices relies on this test for the
    // entries of its vertex map.
    if (vertex < 0 || vertex >= vertices.GetSize())
        return;
    if (ApplyFlag(vertices[vertex].flags, set, bits))
        modelerFlags |= kVerticesChanged;
}

void CMeshObject::SetEdgeFlag(uint32_t key, bool set, uint16_t bits) {
    KTModelerEdge* edge = nullptr;
    if (edgeMap.Lookup(key, edge) && edge && ApplyFlag(edge->flags, set, bits))
        modelerFlags |= kEdgesChanged;
}

void CMeshObject::SetFaceFlag(int triangle, bool set, uint16_t bits) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return;
    KTMeshTriangle& t = triangles[triangle];
    // A hidden triangle, or one already in the wanted state, stops here, so neither the changed
    // flag nor the surface is touched.
    if (!ApplyFlag(t.modelerFlags, set, bits))
        return;
    modelerFlags |= kFacesChanged;
    // A surface may not stay marked once one of its triangles loses the mark, so clearing carries
    // over to it. Setting does not: a surface is not promoted when its last triangle is selected
    // here.
    if (!set) {
        if (CSurfaceMaterial* surface = GetSurface(t.surface))
            surface->modelerFlags &= ~uint32_t(bits);
    }
}

void CMeshObject::SetSurfaceFlag(int surface, bool set, uint16_t bits) {
    CSurfaceMaterial* s = GetSurface(surface);
    if (!s || bits == 0)
        return;
    // Setting is done only when all the bits are present, clearing only when none is. This early
    // way out also makes repeated calls for one surface cheap, as SelectBySmoothingGroup makes
    // them.
    const bool agrees = set ? (s->modelerFlags & bits) == bits : (s->modelerFlags & bits) == 0;
    if (agrees)
        return;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (triangles[i].surface == surface)
            SetFaceFlag(i, set, bits);
    }
    // SetFaceFlag never sets surface bits, so the surface's own word has to be written here. It
    // takes the bits even where hidden triangles refused them.
    if (set)
        s->modelerFlags |= bits;
    else
        s->modelerFlags &= ~uint32_t(bits);
}

void CMeshObject::SetObjectSelection(bool set, uint16_t bits, C3DObject* object) {
    const bool agrees = set ? (modelerFlags & bits) == bits : (modelerFlags & bits) == 0;
    if (agrees)
        return;
    // Going through SetFaceFlag leaves hidden triangles alone, and when clearing it also takes the
    // bits off the surfaces of the triangles that change.
    for (int i = 0; i < triangles.GetSize(); ++i)
        SetFaceFlag(i, set, bits);
    // Sampled before the flag word is written, so that the link is told only about a real flip of
    // the object's selection.
    const bool wasSelected = (modelerFlags & kObjectSelectedInModeler) != 0;
    if (set)
        modelerFlags |= bits;
    else
        modelerFlags &= ~uint32_t(bits);
    const bool isSelected = (modelerFlags & kObjectSelectedInModeler) != 0;
    KTMeshModelerLink* link = GetModelerLink();
    // The link hears of it only in mode 6, when the selected bit is among those changed and no
    // mesh is being generated. It gets the object passed in, or this mesh if that is null;
    // deselecting reports null.
    if (link && link->selectionMode == 6 && (bits & kSelectedBit) && !(modelerFlags & kGeneratingMesh) &&
        wasSelected != isSelected)
        link->SetSelectedObject(isSelected ? (object ? object : this) : nullptr, true);
}

// Visited marks bypass ApplyFlag: hidden vertices take them too and no changed flag is raised, so
// marking does not trigger a recount.
void CMeshObject::SetVertexVisited(int vertex, bool set) {
    if (vertex < 0 || vertex >= vertices.GetSize())
        return;
    if (set)
        vertices[vertex].flags |= kVisitedBit;
    else
        vertices[vertex].flags &= uint16_t(~kVisitedBit);
}

void CMeshObject::SetFaceVisited(int triangle, bool set) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return;
    if (set)
        triangles[triangle].modelerFlags |= kVisitedBit;
    else
        triangles[triangle].modelerFlags &= uint16_t(~kVisitedBit);
}

void CMeshObject::SelectBySmoothingGroup(uint32_t groups, bool set, uint16_t bits) {
    const int mode = GetModelerSelectionMode();
    if (!IsFaceMode(mode))
        return;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const uint32_t own = triangles[i].smoothingGroups;
        // A nonzero mask matches a triangle that shares at least one group with it: 0x5 matches
        // 0x4 but not 0x2. A zero mask matches only triangles that belong to no group.
        if (groups ? (own & groups) == 0 : own != 0)
            continue;
        if (mode == 4)
            SetSurfaceFlag(triangles[i].surface, set, bits);
        else
            SetFaceFlag(i, set, bits);
    }
}

// --- Clearing, selecting everything, inverting

void CMeshObject::ClearSelection() {
    // Highlight and selection go together here, whereas the clearing methods for single element
    // kinds below drop the selection and leave the highlight.
    ClearFlagBits(kHighlightBit | kSelectedBit);
    // The object's own mark outlasts the clearing while IsSelected() holds; ModelerRefresh tests
    // for that case afterwards.
    if (!IsSelected())
        modelerFlags &= ~kObjectSelectedInModeler;
    activeVertex = kNone;
    pickVertex = kNone;
    pickDepth = 0xFFFFFFFF;
    activeSurface = -1;
    selectedEdges = 0;
    surfaceCounter = 0;
    selectedFaces = 0;
    selectedVertices = 0;
}

void CMeshObject::ClearVertexSelection() {
    // The bit is cleared directly, not through SetVertexFlag, which would leave it on hidden
    // vertices. The changed flag is then raised whether or not a vertex had been selected.
    for (int i = 0; i < vertices.GetSize(); ++i)
        vertices[i].flags &= uint16_t(~kSelectedBit);
    selectedVertices = 0;
    activeVertex = kNone;
    modelerFlags |= kVerticesChanged;
}

void CMeshObject::ClearEdgeSelection() {
    EachEdge(edgeMap, [](uint32_t, KTModelerEdge& edge) { edge.flags &= uint16_t(~kSelectedBit); });
    selectedEdges = 0;
    modelerFlags |= kEdgesChanged;
}

void CMeshObject::ClearFaceSelection() {
    for (int i = 0; i < triangles.GetSize(); ++i)
        triangles[i].modelerFlags &= uint16_t(~kSelectedBit);
    selectedFaces = 0;
    modelerFlags |= kFacesChanged;
}

void CMeshObject::ClearSurfaceSelection() {
    // Only the surfaces' own marks are dropped. Their triangles keep theirs, which lets
    // ConvertSelection go from surfaces to another face mode without losing the faces.
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        if (CSurfaceMaterial* s = GetSurface(i))
            s->SetModelerSelected(false);
    }
    surfaceCounter = 0;
}

void CMeshObject::SelectAll() {
    // Clearing comes before the mode is looked at, so modes 6 and 7, which match no branch below,
    // end with the selection cleared and nothing selected anew.
    ClearSelection();
    const int mode = GetModelerSelectionMode();
    if (mode == 0 || mode == 1) {
        for (int i = 0; i < vertices.GetSize(); ++i)
            SetVertexFlag(i, true, kSelectedBit);
    } else if (mode == 2) {
        EachEdge(edgeMap, [this](uint32_t key, KTModelerEdge&) { SetEdgeFlag(key, true, kSelectedBit); });
    } else if (mode == 4) {
        for (int s = 0; s < GetSurfaceCount(); ++s)
            SetSurfaceFlag(s, true, kSelectedBit);
    } else if (mode == 3 || mode == 5) {
        for (int i = 0; i < triangles.GetSize(); ++i)
            SetFaceFlag(i, true, kSelectedBit);
    }
}

void CMeshObject::InvertSelection() {
    const int mode = GetModelerSelectionMode();
    if (mode == 0 || mode == 1) {
        // The new state is taken from each vertex's present bit and applied through the setter, so
        // hidden vertices stay out of the inversion.
        for (int i = 0; i < vertices.GetSize(); ++i)
            SetVertexFlag(i, !(vertices[i].flags & kSelectedBit), kSelectedBit);
    } else if (mode == 2) {
        EachEdge(edgeMap, [this](uint32_t key, KTModelerEdge& edge) {
            SetEdgeFlag(key, !(edge.flags & kSelectedBit), kSelectedBit);
        });
    } else if (mode == 4) {
        for (int s = 0; s < GetSurfaceCount(); ++s) {
            // The surface's own mark decides, not its triangles. If 3 of 10 triangles are selected
            // but the surface is unmarked, the visible ones all end up selected.
            if (const CSurfaceMaterial* surface = GetSurface(s))
                SetSurfaceFlag(s, !surface->IsModelerSelected(), kSelectedBit);
        }
    } else if (mode == 3 || mode == 5) {
        for (int i = 0; i < triangles.GetSize(); ++i)
            SetFaceFlag(i, !(triangles[i].modelerFlags & kSelectedBit), kSelectedBit);
    }
}

// --- Hiding

void CMeshObject::HideSelected() {
    const int count = vertices.GetSize();
    // Selected faces first, with their vertices and edges; then what is selected on its own.
    std::vector<uint8_t> selectedVertex(size_t(count), 0);
    // The triangle pass below strips the selection bit from the vertices and edges it hides, so
    // what was selected on its own is recorded first. An element reached by both passes is simply
    // found hidden the second time.
    for (int i = 0; i < count; ++i)
        selectedVertex[size_t(i)] = (vertices[i].flags & kSelectedBit) != 0;
    std::vector<uint32_t> edgeKeys;
    EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge& edge) {
        if (edge.flags & kSelectedBit)
            edgeKeys.push_back(key);
    });
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        Hide(t.modelerFlags);
        modelerFlags |= kFacesChanged;
        for (int c = 0; c < 3; ++c) {
            // A corner is hidden even when a triangle that stays visible shares it, so setters
            // will then skip that vertex. Corner indices beyond the vertex array are passed over.
            if (t.vertices[c] < count && Hide(vertices[t.vertices[c]].flags))
                modelerFlags |= kVerticesChanged;
            KTModelerEdge* edge = nullptr;
            // The three corner pairs are 0-1, 1-2 and 2-0; the remainder closes the loop. An edge
            // missing from the map is skipped.
            if (edgeMap.Lookup(KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]), edge) &&
                edge && Hide(edge->flags))
                modelerFlags |= kEdgesChanged;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (selectedVertex[size_t(i)] && Hide(vertices[i].flags))
            modelerFlags |= kVerticesChanged;
    }
    for (uint32_t key : edgeKeys) {
        KTModelerEdge* edge = nullptr;
        if (edgeMap.Lookup(key, edge) && edge && Hide(edge->flags))
            modelerFlags |= kEdgesChanged;
    }
}

void CMeshObject::UnhideAll() {
    ClearFlagBits(kHiddenBit);
}

void CMeshObject::HideSurface(int surface, bool hide) {
    // Hide and Unhide work on triangles, vertices and edges but not on the surface's own word, so
    // its selected mark is removed here, when unhiding as well. A negative surface means the whole
    // mesh, and then surface marks are left alone.
    if (surface >= 0)
        SetSurfaceFlag(surface, false, kSelectedBit);
    const int count = vertices.GetSize();
    auto apply = [hide](uint16_t& flags) { return hide ? Hide(flags) : Unhide(flags); };
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (surface >= 0 && t.surface != surface)
            continue;
        if (apply(t.modelerFlags))
            modelerFlags |= kFacesChanged;
        for (int c = 0; c < 3; ++c) {
            // Vertices and edges on the border with another surface follow this call too, since
            // they carry one flag word for both sides.
            if (t.vertices[c] < count && apply(vertices[t.vertices[c]].flags))
                modelerFlags |= kVerticesChanged;
            KTModelerEdge* edge = nullptr;
            if (edgeMap.Lookup(KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]), edge) &&
                edge && apply(edge->flags))
                modelerFlags |= kEdgesChanged;
        }
    }
}

// --- Converting

void CMeshObject::ConvertSelection(int from, int to) {
    if (from == to)
        return;
    // Mode 1 takes nothing over from the old selection: everything is cleared and the source mode
    // does not matter.
    if (to == 1) {
        ClearSelection();
        return;
    }
    const int count = vertices.GetSize();
    // Edges and triangles are derived from selected vertices, whatever the source mode says. A
    // caller must therefore have the vertices flagged first, as SelectMorphGroupVertices does.
    auto selected = [&](uint16_t v) { return v < count && (vertices[v].flags & kSelectedBit) != 0; };
    if (to == 2) {
        EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge&) {
            // An edge key packs its two vertex indices into 16 bits each: 0x00030007 joins
            // vertices 3 and 7. The edge is taken only if both ends are selected.
            if (selected(uint16_t(key >> 16)) && selected(uint16_t(key & 0xFFFF)))
                SetEdgeFlag(key, true, kSelectedBit);
        });
    } else if (IsFaceMode(to)) {
        for (int i = 0; i < triangles.GetSize(); ++i) {
            const uint16_t* v = triangles[i].vertices;
            if (selected(v[0]) && selected(v[1]) && selected(v[2]))
                SetFaceFlag(i, true, kSelectedBit);
        }
        if (to == 4) {
            // A surface is selected only when every triangle of it is.
            const int surfaces = GetSurfaceCount();
            // Each surface starts out marked and loses the mark at the first unselected triangle.
            // With 4 of 5 triangles selected it ends unmarked, and a hidden triangle counts as
            // unselected unless it carries the bit. A surface without triangles keeps the mark.
            for (int s = 0; s < surfaces; ++s) {
                if (CSurfaceMaterial* surface = GetSurface(s))
                    surface->SetModelerSelected(true);
            }
            for (int i = 0; i < triangles.GetSize(); ++i) {
                if (triangles[i].modelerFlags & kSelectedBit)
                    continue;
                if (CSurfaceMaterial* surface = GetSurface(triangles[i].surface))
                    surface->SetModelerSelected(false);
            }
        }
    }
    // Modes 3, 4 and 5 share the triangle bits, so these are cleared only on leaving the face
    // modes. Since equal modes returned at the top, none of these clean-ups can wipe the selection
    // just made.
    if (IsFaceMode(from) && !IsFaceMode(to))
        ClearFaceSelection();
    if (from == 4)
        ClearSurfaceSelection();
    if (from == 2)
        ClearEdgeSelection();
    modelerFlags |= kVerticesChanged | kEdgesChanged | kFacesChanged;
}

// --- Counting

void CMeshObject::CountVertexSelection() {
    // Counts are redone only while the changed flag is up. Counting does not lower it;
    // ModelerCollectSelectionChanges does, when a pick changed nothing.
    if (!(modelerFlags & kVerticesChanged))
        return;
    selectedVertices = highlightedVertices = lockedVertices = 0;
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < vertices.GetSize(); ++i) {
        const KTMeshVertex& v = vertices[i];
        // Selected wins over highlighted, so a vertex with 0x3 is counted once, as selected.
        // Locked is counted apart from both.
        if (v.flags & kSelectedBit) {
            ++selectedVertices;
            sum[0] += v.position.x;
            sum[1] += v.position.y;
            sum[2] += v.position.z;
        } else if (v.flags & kHighlightBit) {
            ++highlightedVertices;
        }
        if (v.flags & kLockedBit)
            ++lockedVertices;
    }
    // With nothing selected the old centres stay, which also avoids a division by zero. Vertices
    // at (0,0,0) and (2,4,0) give the centre (1,2,0), which the world matrix then transforms.
    if (selectedVertices > 0) {
        const CVector centre(sum[0] / selectedVertices, sum[1] / selectedVertices, sum[2] / selectedVertices);
        selectionCentre = ToFloat(centre);
        selectionWorldCentre = ToFloat(GetWorldMatrix(true).TransformPoint(centre));
    }
}

void CMeshObject::CountEdgeSelection() {
    if (!(modelerFlags & kEdgesChanged))
        return;
    selectedEdges = highlightedEdges = lockedEdges = 0;
    EachEdge(edgeMap, [this](uint32_t, KTModelerEdge& edge) {
        if (edge.flags & kSelectedBit)
            ++selectedEdges;
        else if (edge.flags & kHighlightBit)
            ++highlightedEdges;
        if (edge.flags & kLockedBit)
            ++lockedEdges;
    });
}

void CMeshObject::CountFaceSelection() {
    if (!(modelerFlags & kFacesChanged))
        return;
    selectedFaces = highlightedFaces = lockedFaces = 0;
    allSmoothingGroups = selectedSmoothingGroups = 0;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        allSmoothingGroups |= t.smoothingGroups;
        // The groups of highlighted triangles are gathered along with those of selected ones, so
        // the result can be nonzero while selectedFaces is 0. Groups 0x1 and 0x4 combine to 0x5.
        if (t.modelerFlags & (kSelectedBit | kHighlightBit))
            selectedSmoothingGroups |= t.smoothingGroups;
        if (t.modelerFlags & kSelectedBit)
            ++selectedFaces;
        else if (t.modelerFlags & kHighlightBit)
            ++highlightedFaces;
        if (t.modelerFlags & kLockedBit)
            ++lockedFaces;
    }
}

void CMeshObject::MarkNormalsAroundSelection() {
    const int count = vertices.GetSize();
    auto flagsOf = [&](uint16_t v) -> uint16_t {
        // An index beyond the vertex array reads as hidden, which makes the test below reject its
        // edge.
        return v < count ? vertices[v].flags : uint16_t(kHiddenBit);
    };
    EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge& edge) {
        const uint16_t a = flagsOf(uint16_t(key >> 16)), b = flagsOf(uint16_t(key & 0xFFFF));
        // An edge counts when at least one end is selected and neither is hidden: ends 0x2 and 0x0
        // pass, 0x2 and 0x4 do not. The triangles on it are then marked, including those with just
        // one selected corner.
        if (!((a | b) & kSelectedBit) || ((a | b) & kHiddenBit))
            return;
        for (int i = 0; i < edge.count; ++i) {
            if (edge.triangles[i] < triangles.GetSize())
                triangles[edge.triangles[i]].modelerFlags |= kNormalsDirty;
        }
    });
}

// --- The selection hooks of a rubber band or hover pick

void CMeshObject::ModelerMarkSelection() {
    // This opens a round: the present highlight moves to the pending bit, leaving the highlight
    // bit free for the next pick. ModelerCollectSelectionChanges later compares the two. The base
    // class is called even without a link.
    if (KTMeshModelerLink* link = GetModelerLink()) {
        const int mode = link->selectionMode;
        if (mode == 0 || mode == 1) {
            for (int i = 0; i < vertices.GetSize(); ++i)
                MarkPending(vertices[i].flags);
        } else if (IsEdgeMode(mode)) {
            EachEdge(edgeMap, [](uint32_t, KTModelerEdge& edge) { MarkPending(edge.flags); });
        } else if (mode >= 3 && mode <= 6) {
            for (int i = 0; i < triangles.GetSize(); ++i)
                MarkPending(triangles[i].modelerFlags);
            if (mode == 4) {
                for (int s = 0; s < GetSurfaceCount(); ++s) {
                    if (CSurfaceMaterial* surface = GetSurface(s))
                        MarkPending(surface->modelerFlags);
                }
            }
            if (mode == 6)
                modelerFlags = (modelerFlags & ~kObjectHighlighted) | kObjectPending;
        }
    }
    C3DObject::ModelerMarkSelection();
}

bool CMeshObject::ModelerCollectSelectionChanges() {
    bool changed = false;
    if (KTMeshModelerLink* link = GetModelerLink()) {
        const int mode = link->selectionMode;
        if (mode == 0 || mode == 1) {
            for (int i = 0; i < vertices.GetSize(); ++i) {
                // The loop must not stop at the first change, because TakeChange also removes the
                // pending mark, and one left behind would show up as a false change in the next
                // round.
                if (TakeChange(vertices[i].flags)) {
                    changed = true;
                    modelerFlags |= kVerticesChanged;
                }
            }
        } else if (IsEdgeMode(mode)) {
            EachEdge(edgeMap, [&](uint32_t, KTModelerEdge& edge) {
                if (TakeChange(edge.flags)) {
                    changed = true;
                    modelerFlags |= kEdgesChanged;
                }
            });
        } else if (mode >= 3 && mode <= 6) {
            for (int i = 0; i < triangles.GetSize(); ++i) {
                if (TakeChange(triangles[i].modelerFlags)) {
                    changed = true;
                    modelerFlags |= kFacesChanged;
                }
            }
            if (mode == 4) {
                for (int s = 0; s < GetSurfaceCount(); ++s) {
                    CSurfaceMaterial* surface = GetSurface(s);
                    if (surface && TakeChange(surface->modelerFlags)) {
                        changed = true;
                        // Surfaces have no changed flag of their own; they report through that of
                        // the faces.
                        modelerFlags |= kFacesChanged;
                    }
                }
            }
            if (mode == 6) {
                // The object-level word keeps its pending mark.
                if (((modelerFlags & kObjectHighlighted) != 0) != ((modelerFlags & kObjectPending) != 0)) {
                    changed = true;
                    modelerFlags |= kFacesChanged;
                }
            }
        }
        // A pick that altered nothing lowers the flags, so the counting methods return at once.
        if (!changed)
            modelerFlags &= ~(kVerticesChanged | kEdgesChanged | kFacesChanged);
    }
    // The base class is called first on purpose: with the operands swapped, a change found here
    // would skip its call.
    return C3DObject::ModelerCollectSelectionChanges() || changed;
}

void CMeshObject::ModelerSetSelectedMark(bool on) {
    if (KTMeshModelerLink* link = GetModelerLink()) {
        const int mode = link->selectionMode;
        if (mode == 0 || mode == 1) {
            for (int i = 0; i < vertices.GetSize(); ++i) {
                if (vertices[i].flags & kHighlightBit)
                    SetVertexFlag(i, on, kSelectedBit);
            }
        } else if (IsEdgeMode(mode)) {
            int changes = 0;
            uint32_t changedKey = 0;
            EachEdge(edgeMap, [&](uint32_t key, KTModelerEdge& edge) {
                // ApplyFlag is used directly instead of SetEdgeFlag because its result is needed
                // to count the edges that really changed.
                if (!(edge.flags & kHighlightBit) || ApplyFlag(edge.flags, on, kSelectedBit) == false)
                    return;
                modelerFlags |= kEdgesChanged;
                ++changes;
                changedKey = key;
            });
            // A loop is extended only from a single changed edge; a band that catches several
            // edges gives no unique start.
            if (mode == 2 && link->edgeLoop && changes == 1)
                link->ExtendEdgeLoop(changedKey);
        } else if (mode == 4) {
            for (int s = 0; s < GetSurfaceCount(); ++s) {
                const CSurfaceMaterial* surface = GetSurface(s);
                if (surface && (surface->modelerFlags & kHighlightBit))
                    SetSurfaceFlag(s, on, kSelectedBit);
            }
        } else if (mode == 3 || mode == 5) {
            for (int i = 0; i < triangles.GetSize(); ++i) {
                if (triangles[i].modelerFlags & kHighlightBit)
                    SetFaceFlag(i, on, kSelectedBit);
            }
        } else if (mode == 6 && (modelerFlags & kObjectHighlighted)) {
            SetObjectSelection(on, kSelectedBit, nullptr);
        }
    }
    C3DObject::ModelerSetSelectedMark(on);
}

void CMeshObject::ModelerRefresh() {
    ClearSelection();
    KTMeshModelerLink* link = GetModelerLink();
    // ClearSelection has already run, so the object's mark is still up only if IsSelected() held.
    // The link is then told that no object is selected.
    if (link && link->selectionMode == 6 && (modelerFlags & kObjectSelectedInModeler)) {
        modelerFlags &= ~(kObjectHighlighted | kObjectSelectedInModeler);
        link->SetSelectedObject(nullptr, true);
    }
    C3DObject::ModelerRefresh();
}

// --- Morph groups as a selection

void CMeshObject::SelectMorphGroupVertices(bool select, uint16_t bits) {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return;
    ClearFlagBits(0x3);
    const KTIntArray& map = group->GetVertexMap();
    const int count = vertices.GetSize();
    const int kind = group->m_groupFlag;
    if (kind == 1) {
        SetModelerSelectionMode(1);
        activeVertex = kNone;
        if (const KTMeshMorphTarget* base = group->GetTarget(0)) {
            // Entry i of the map names the mesh vertex for position i of the target, so the loop
            // stops at the shorter of the two arrays.
            const int n = std::min(map.GetSize(), base->m_positions.GetSize());
            for (int i = 0; i < n; ++i) {
                if (map[i] < 0 || map[i] >= count)
                    continue;
                KTMeshVertex& v = vertices[map[i]];
                v.weight = base->m_positions[i].weight;
                // The stored word replaces the vertex's flags entirely, the hidden bit included.
                // The select and bits arguments play no part for this kind.
                v.flags = base->m_positions[i].flags;
                // The first vertex in map order with a weight of 65534 or more becomes the active
                // one: weights 100, 65535, 65534 pick the second.
                if (activeVertex == kNone && v.weight > 65533)
                    activeVertex = uint16_t(map[i]);
            }
        }
        modelerFlags |= kVerticesChanged | kEdgesChanged | kFacesChanged;
        return;
    }
    for (int i = 0; i < map.GetSize(); ++i)
        SetVertexFlag(map[i], select, bits);
    // The vertices flagged above are the source for the conversion, so it has to follow that loop.
    // It finds them only if bits contains the selected bit.
    if (kind != 0)
        ConvertSelection(0, kind);
    SetModelerSelectionMode(kind);
}
