// CMeshObject: the modeler's selection flags on vertices, edges, faces and surfaces — the setters that
// leave hidden elements alone, clearing, and converting a selection from one mode to another.

#include "geometry/CMeshObject.h"

#include <algorithm>

#include "geometry/KTMeshMorphGroup.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"

namespace {

constexpr uint16_t kHiddenBit = 0x4;
constexpr uint16_t kSelectedBit = 0x2;
constexpr uint32_t kObjectSelected = 0x2;

KTMeshModelerHooks g_modelerHooks;

bool IsFaceMode(int mode) {
    return mode >= 3 && mode <= 5;
}

// Applies a setter's rule to one flag word: a hidden element stays as it is; setting bits that are all
// clear or clearing bits of which any is set changes it. True when it changed.
bool ApplyFlag(uint16_t& flags, bool set, uint16_t bits) {
    if (flags & kHiddenBit)
        return false;
    if (set) {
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

} // namespace

void CMeshObject::SetModelerHooks(const KTMeshModelerHooks& hooks) {
    g_modelerHooks = hooks;
}

int CMeshObject::GetModelerSelectionMode() const {
    return modeler && g_modelerHooks.getSelectionMode ? g_modelerHooks.getSelectionMode(modeler) : 0;
}

void CMeshObject::SetModelerSelectionMode(int mode) {
    if (modeler && g_modelerHooks.setSelectionMode)
        g_modelerHooks.setSelectionMode(modeler, mode);
}

int CMeshObject::NotifyModelerView(int code) {
    return modeler && g_modelerHooks.notifyView ? g_modelerHooks.notifyView(modeler, code) : 0;
}

void CMeshObject::SetVertexFlag(int vertex, bool set, uint16_t bits) {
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
    if (!ApplyFlag(t.modelerFlags, set, bits))
        return;
    modelerFlags |= kFacesChanged;
    // A surface keeps only the selection mark.
    if (!set && (bits & kSelectedBit)) {
        if (CSurfaceMaterial* surface = GetSurface(t.surface))
            surface->SetModelerSelected(false);
    }
}

void CMeshObject::SetSurfaceFlag(int surface, bool set, uint16_t bits) {
    CSurfaceMaterial* s = GetSurface(surface);
    if (!s || !(bits & kSelectedBit) || s->IsModelerSelected() == set)
        return;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (triangles[i].surface == surface)
            SetFaceFlag(i, set, bits);
    }
    s->SetModelerSelected(set);
}

void CMeshObject::ClearSelection() {
    ClearFlagBits(0x3);
    if (!IsSelected())
        modelerFlags &= ~kObjectSelected;
    activeVertex = kNone;
    pickVertex = kNone;
    selectedEdges = 0;
    surfaceCounter = 0;
    selectedFaces = 0;
    selectedVertices = 0;
}

void CMeshObject::ClearEdgeSelection() {
    for (void* pos = edgeMap.GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        edgeMap.GetNextAssoc(pos, key, edge);
        edge->flags &= uint16_t(~kSelectedBit);
    }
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
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        if (CSurfaceMaterial* s = GetSurface(i))
            s->SetModelerSelected(false);
    }
    surfaceCounter = 0;
}

void CMeshObject::ConvertSelection(int from, int to) {
    if (from == to)
        return;
    if (to == 1) {
        ClearSelection();
        return;
    }
    const int count = vertices.GetSize();
    auto selected = [&](uint16_t v) { return v < count && (vertices[v].flags & kSelectedBit) != 0; };
    if (to == 2) {
        for (void* pos = edgeMap.GetStartPosition(); pos;) {
            uint32_t key;
            KTModelerEdge* edge;
            edgeMap.GetNextAssoc(pos, key, edge);
            if (selected(uint16_t(key >> 16)) && selected(uint16_t(key & 0xFFFF)))
                SetEdgeFlag(key, true, kSelectedBit);
        }
    } else if (IsFaceMode(to)) {
        for (int i = 0; i < triangles.GetSize(); ++i) {
            const uint16_t* v = triangles[i].vertices;
            if (selected(v[0]) && selected(v[1]) && selected(v[2]))
                SetFaceFlag(i, true, kSelectedBit);
        }
        if (to == 4) {
            // A surface is selected only when every triangle of it is.
            const int surfaces = GetSurfaceCount();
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
    if (IsFaceMode(from) && !IsFaceMode(to))
        ClearFaceSelection();
    if (from == 4)
        ClearSurfaceSelection();
    if (from == 2)
        ClearEdgeSelection();
    modelerFlags |= kVerticesChanged | kEdgesChanged | kFacesChanged;
}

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
            const int n = std::min(map.GetSize(), base->m_positions.GetSize());
            for (int i = 0; i < n; ++i) {
                if (map[i] < 0 || map[i] >= count)
                    continue;
                KTMeshVertex& v = vertices[map[i]];
                v.weight = base->m_positions[i].weight;
                v.flags = base->m_positions[i].flags;
                if (activeVertex == kNone && v.weight > 65533)
                    activeVertex = uint16_t(map[i]);
            }
        }
        modelerFlags |= kVerticesChanged | kEdgesChanged | kFacesChanged;
        return;
    }
    for (int i = 0; i < map.GetSize(); ++i)
        SetVertexFlag(map[i], select, bits);
    if (kind != 0)
        ConvertSelection(0, kind);
    SetModelerSelectionMode(kind);
}
