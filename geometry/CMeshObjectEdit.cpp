// CMeshObject: undo records, the textured switch, clean-up operations and the listener side.

#include "geometry/CMeshObject.h"

#include <vector>

#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CNamedObject.h"
#include "geometry/KTMeshMorphGroup.h"

// --- Undo

void CMeshObject::FreeUndoRecord(KTUndoData* record) {
    // These records hold a plain int, float or bool, so there is nothing to free.
    const int code = record->GetChangeCode();
    if (code == changeSmoothingMode || code == changeSmoothingAngle || code == changeTextured)
        return;
    // The record owns the heap copy made by SetVectorStyles; the pointer is nulled so that a
    // second call deletes nothing.
    if (code == changeVectorStyles) {
        delete record->GetValue<KTVectorStyles*>();
        record->SetValue<KTVectorStyles*>(nullptr);
        return;
    }
    C3DObject::FreeUndoRecord(record);
}

void CMeshObject::ApplyUndo(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeSmoothingMode:
        SetSmoothingMode(int(record->GetUInt()), true);
        return;
    case changeSmoothingAngle:
        SetSmoothingAngle(record->GetFloat(), true);
        return;
    case changeTextured:
        // The record holds the value switched to, so its opposite is the earlier state.
        // SetTextured records that in turn: switching on records true, undo switches off and
        // records false, and applying that record switches on again.
        SetTextured(!record->GetBool());
        return;
    case changeSnapshot:
        ApplySnapshot(record);
        return;
    case changeVectorStyles:
        // The setter records the current styles for the way back.
        if (const auto* kept = record->GetValue<KTVectorStyles*>())
            SetVectorStyles(KTVectorStyles(*kept));
        return;
    case changeConverted:
        RecordBool(false, changeConverted, nullptr, false);
        SetRuntimeClassWord(nullptr);
        NotifyChange(changeConverted);
        return;
    default:
        C3DObject::ApplyUndo(record);
    }
}

void CMeshObject::ApplyRedo(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeSmoothingMode:
    case changeSmoothingAngle:
    case changeTextured:
    case changeSnapshot:
    case changeVectorStyles:
        ApplyUndo(record);
        return;
    case changeConverted:
        // Undoing a conversion keeps no converted data, so redo runs the conversion again.
        ConvertToMesh(true);
        return;
    default:
        C3DObject::ApplyRedo(record);
    }
}

void CMeshObject::SetVectorStyles(const KTVectorStyles& styles) {
    // A record of its own whose payload is a heap copy of the replaced styles.
    auto* kept = new KTVectorStyles(vectorStyles);
    // When no record takes the copy, it still belongs to this method and is deleted here.
    if (!RecordPointer(kept, changeVectorStyles, nullptr, false))
        delete kept;
    vectorStyles = styles;
    NotifyChange(changeVectorStyles);
}

// --- Texture coordinates

void CMeshObject::SetTextured(bool on) {
    // Setting the state it already has makes no undo record and sends no notification.
    if (((meshFlags & kTextured) != 0) == on)
        return;
    RecordBool(on, changeTextured, nullptr, false);
    if (on)
        meshFlags |= kTextured;
    else
        meshFlags &= ~kTextured;
    NotifyChange(changeTextured);
    // Under a modeler the draw list is only marked stale, and UpdateModelerDrawList rewrites it
    // later.
    if (!modeler)
        RebuildDrawList();
    else
        modelerFlags |= kGeometryChanged;
}

void CMeshObject::ProjectBySurfaceMaterial(int triangle, CSVector2D uv[3]) const {
    // Each early return below leaves zero coordinates for the caller. The triangle index is not
    // checked and must be in range.
    for (int c = 0; c < 3; ++c)
        uv[c].Set(0.0f, 0.0f);
    const KTMeshTriangle& t = triangles[triangle];
    if (t.surface >= GetSurfaceCount())
        return;
    const CSurfaceMaterial* surface = GetSurface(t.surface);
    const CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
    if (!material)
        return;
    CSVector points[3];
    const int count = vertices.GetSize();
    // A corner that points past the vertex array gets a default position instead of an
    // out-of-range read.
    for (int c = 0; c < 3; ++c)
        points[c] = t.vertices[c] < count ? vertices[t.vertices[c]].position : CSVector();
    float mapped[3][2] = {};
    material->GetImageUVs(points, mapped);
    for (int c = 0; c < 3; ++c)
        uv[c].Set(mapped[c][0], mapped[c][1]);
}

// --- Clean-up

void CMeshObject::DeleteTriangle(int triangle) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return;
    // Later triangles move down by one, so a caller deleting several by index must go from the
    // highest to the lowest.
    triangles.RemoveAt(triangle);
    modelerFlags |= kGeometryChanged;
}

void CMeshObject::PurgeLooseVertices() {
    const int n = vertices.GetSize();
    if (n == 0)
        return;
    // Used twice: first as a mark for vertices that a triangle uses, then as the map from old to
    // new index, with -1 for removed ones. Four vertices with only 1 unused end as 0, -1, 1, 2.
    std::vector<int> renumber(size_t(n), 0);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        for (uint16_t v : triangles[i].vertices) {
            if (v < n)
                renumber[v] = 1;
        }
    }
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (renumber[i]) {
            // The write index never passes i, so no vertex is overwritten before it has been
            // moved.
            vertices[used] = vertices[i];
            renumber[i] = used++;
        } else {
            renumber[i] = -1;
        }
    }
    if (used == n)
        return;
    // A group that moves a removed vertex is dropped; the others follow the renumbering.
    std::vector<uint8_t> kept(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        kept[size_t(i)] = renumber[size_t(i)] >= 0;
    bool dropped = false;
    for (KTPosition pos = morphGroups->GetHeadPosition(); pos;) {
        // GetNext advances pos, so the group's own position is kept here for RemoveAt.
        const KTPosition at = pos;
        auto* group = static_cast<KTMeshMorphGroup*>(morphGroups->GetNext(pos));
        if (!group)
            continue;
        if (group->AllMapped(kept.data(), n)) {
            group->RemapVertices(renumber.data());
        } else {
            group->RemoveChangeListener(this);
            morphGroups->RemoveAt(at);
            dropped = true;
        }
    }
    if (dropped)
        NotifyModelerView(kNotifyMorphGroupsDropped);
    vertices.SetSizeBlock(used);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        for (uint16_t& v : triangles[i].vertices) {
            // Every in-range corner was marked as used above, so its new index is never -1.
            if (v < n)
                v = uint16_t(renumber[v]);
        }
    }
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
}

void CMeshObject::RemoveTrianglesWithBadSurface() {
    const int surfaces = GetSurfaceCount();
    int kept = 0;
    const int count = triangles.GetSize();
    for (int i = 0; i < count; ++i) {
        // Compacts in place and keeps the order. With no surfaces at all, every triangle goes.
        if (triangles[i].surface < surfaces)
            triangles[kept++] = triangles[i];
    }
    if (kept == count)
        return;
    triangles.SetSizeBlock(kept);
    modelerFlags |= kGeometryChanged;
    PurgeLooseVertices();
}

void CMeshObject::RemoveDegenerateTriangles() {
    int kept = 0;
    const int count = triangles.GetSize();
    for (int i = 0; i < count; ++i) {
        const uint16_t* v = triangles[i].vertices;
        // Corners are compared by index, not position: (4, 7, 4) goes, but two separate vertices
        // at one place do not count as equal.
        if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2])
            triangles[kept++] = triangles[i];
    }
    if (kept != count) {
        triangles.SetSizeBlock(kept);
        modelerFlags |= kGeometryChanged;
    }
    PurgeLooseVertices();
    // Edge keys are built from vertex indices, which the purge may renumber, so the map is rebuilt
    // after it.
    if (kept != count)
        BuildEdgeMap();
}

void CMeshObject::FlipTriangles(bool selectedOnly) {
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (selectedOnly && !(t.modelerFlags & KTMeshTriangle::kSelected))
            continue;
        // Swapping two corners reverses the winding: (4, 7, 9) becomes (9, 7, 4). The texture
        // coordinates move along so that they stay with their vertices.
        std::swap(t.vertices[0], t.vertices[2]);
        std::swap(t.u[0], t.u[2]);
        std::swap(t.v[0], t.v[2]);
    }
    modelerFlags |= kAllChanged;
}
