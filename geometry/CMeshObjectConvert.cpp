// CMeshObject: copying geometry, snapshots, conversion to a plain mesh, transforms and time.

#include "geometry/CMeshObject.h"

#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "geometry/KTMeshMorphGroup.h"

using namespace meshobject;

namespace {

// String ids that SaveUndoSnapshot loads as the undo step's name; they must not be 0, which there
// means a step without a name.
constexpr uint32_t kConvertStepId = 21654;
constexpr uint32_t kMirrorStepId = 21639;
constexpr uint32_t kSnapshotSelected = 0x2;

} // namespace

// Replaces this mesh's geometry, name, surfaces and modeler state with those of the other. The
// self test matters because the surface array is emptied before it is refilled, so a self-copy
// would lose its own source.
void CMeshObject::CopyGeometryFrom(const CMeshObject& other) {
    if (this == &other)
        return;
    boundsMin = other.boundsMin;
    boundsMax = other.boundsMax;
    meshFlags = other.meshFlags;
    smoothingAngle = other.smoothingAngle;
    vertices.Copy(other.vertices);
    normals.Copy(other.normals);
    triangles.Copy(other.triangles);
    SetName(other.GetName());
    SetDescription(other.GetDescription());
    // This object must stop listening to the old groups before the clones replace them;
    // ListenToMorphGroups then hooks it to the new ones.
    morphGroups->RemoveListenerFromAll(this);
    morphGroups->AssignClones(*other.morphGroups);
    ListenToMorphGroups();
    if (CSurfaceMaterialArray* surfaceArray = GetSurfaces()) {
        EmptySurfaceArray(surfaceArray);
        CopySurfaceArray(surfaceArray, other.GetSurfaces());
    }
    CopyModelerState(other);
    modelerFlags |= kAllChanged;
}

// The new mesh is handed over without an AddRef here; RecordSnapshotUndo shows the pattern of
// taking a reference first and releasing it afterwards.
CMeshObject* CMeshObject::ConvertToPlainMesh() {
    KTUndoSuppressor suppress;
    auto* mesh = new CMeshObject;
    mesh->CopyGeometryFrom(*this);
    mesh->EnableUndo();
    return mesh;
}

// Records a full copy of the present state, so it has to run before the change it is meant to
// undo. Without a modeler it records nothing and returns false.
bool CMeshObject::RecordSnapshotUndo(const char* stepName) {
    if (!modeler)
        return false;
    CMeshObject* copy = ConvertToPlainMesh();
    copy->AddRef();
    const bool recorded = RecordObject(copy, changeSnapshot, stepName, false);
    copy->Release();
    return recorded;
}

bool CMeshObject::SaveUndoSnapshot(uint32_t stringId) {
    KTString name;
    if (stringId)
        name.LoadString(stringId);
    return RecordSnapshotUndo(stringId ? name.GetString() : nullptr);
}

// Turns an object of a derived class into a plain mesh in place by overwriting its runtime class
// word. An object whose class is exactly the plain one is left alone and gives false.
bool CMeshObject::ConvertToMesh(bool record) {
    if (GetRuntimeClass() == &s_runtimeClass)
        return false;
    if (record) {
        // Both records are taken while the object still has its old class and flags; the forced
        // recording ends with this block, before the notification.
        KTUndoForceRecord force;
        RecordBool(true, changeConverted, nullptr, false);
        SaveUndoSnapshot(kConvertStepId);
    }
    if (record)
        NotifyChange(changeConverted);
    meshFlags |= kStoresGeometry | kOwnsGeometry;
    smoothingMode = smoothGroups;
    SetRuntimeClassWord(&s_runtimeClass);
    RemoveDegenerateTriangles();
    // Texture coordinates are projected only if some surface uses an image pattern, and the search
    // stops at the first one. The textured flag is set either way, so a later conversion does not
    // project over existing coordinates.
    if (!(meshFlags & kTextured)) {
        bool imagePattern = false;
        for (int s = 0; s < GetSurfaceCount() && !imagePattern; ++s) {
            const CSurfaceMaterial* surface = GetSurface(s);
            const CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
            imagePattern = material && material->UsesImagePattern();
        }
        if (imagePattern) {
            for (int i = 0; i < triangles.GetSize(); ++i) {
                CSVector2D uv[3];
                ProjectBySurfaceMaterial(i, uv);
                for (int c = 0; c < 3; ++c) {
                    triangles[i].u[c] = uv[c].x;
                    triangles[i].v[c] = uv[c].y;
                }
            }
        }
        SetTextured(true);
    }
    return true;
}

int CMeshObject::Regenerate() {
    KTUndoSuppressor suppress;
    return BuildGeometry();
}

C3DObject* CMeshObject::Duplicate() {
    KTUndoSuppressor suppress;
    C3DObject* copy = C3DObject::Duplicate();
    if (CMeshObject* mesh = copy ? copy->AsMesh() : nullptr) {
        // Geometry is copied by hand only when the source lacks the owning flag.
        if (!(meshFlags & kOwnsGeometry))
            mesh->CopyGeometryFrom(*this);
        mesh->ConvertToMesh(false);
        // ConvertToMesh sets this flag when it converts, so it is cleared after that call.
        mesh->meshFlags &= ~kOwnsGeometry;
    }
    return copy;
}

int CMeshObject::ScaleGeometry(double factor) {
    const int result = C3DObject::ScaleGeometry(factor);
    if (vertices.GetSize() > 0) {
        for (int i = 0; i < vertices.GetSize(); ++i)
            vertices[i].position = Scale(vertices[i].position, float(factor));
        UpdateTrianglePlanes();
        RebuildDrawList();
    }
    meshFlags &= ~kBoundsValid;
    return result;
}

int CMeshObject::TransformKeys(const CMatrix& m) {
    const int result = C3DObject::TransformKeys(m);
    ConvertToMesh(false);
    meshFlags &= ~kOwnsGeometry;
    // Taken before any point moves, so the snapshot holds the untransformed positions.
    SaveUndoSnapshot(kMirrorStepId);
    for (int i = 0; i < vertices.GetSize(); ++i)
        vertices[i].position = ToFloat(m.TransformPoint(ToDouble(vertices[i].position)));
    // Morph targets store positions too and need the same matrix, or the next SetTime would blend
    // towards the old place.
    for (KTPosition pos = morphGroups->GetHeadPosition(); pos;) {
        auto* group = static_cast<KTMeshMorphGroup*>(morphGroups->GetNext(pos));
        for (int k = 0; group && k < group->GetTargetCount(); ++k) {
            CMeshVertexArray& positions = group->GetTarget(k)->m_positions;
            for (int i = 0; i < positions.GetSize(); ++i)
                positions[i].position = ToFloat(m.TransformPoint(ToDouble(positions[i].position)));
        }
    }
    // Mirroring reverses winding: with x negated, the counterclockwise corners (0,0), (1,0), (0,1)
    // become (0,0), (-1,0), (0,1), which run clockwise. The flip comes before the edge map and
    // normals are rebuilt from the triangles.
    FlipTriangles(false);
    modelerFlags |= kGeometryChanged;
    BuildEdgeMap();
    RecomputeAllNormals();
    // The plane data and the draw list follow the moved corners.
    UpdateTrianglePlanes();
    if (!modeler)
        RebuildDrawList();
    meshFlags &= ~kBoundsValid;
    return result;
}

// Negative times count as 0, so -0.5 evaluates as 0. With a modeler attached, or without morph
// groups, only the base class sees the new time and the vertices stay as they are.
void CMeshObject::SetTime(double t) {
    if (t < 0.0)
        t = 0.0;
    C3DObject::SetTime(t);
    if (modeler)
        return;
    if (morphGroups->GetCount() == 0)
        return;
    for (KTPosition pos = morphGroups->GetHeadPosition(); pos;) {
        if (auto* group = static_cast<KTMeshMorphGroup*>(morphGroups->GetNext(pos)))
            group->SetTime(t);
    }
    // Runs once every group has its time, since the draw list is then rebuilt from the blended
    // result.
    ApplyMorphTargets();
    RebuildDrawList();
    NotifyChange(changeMorphed);
    SetFlagBits(kChangedByEvaluation);
}

void CMeshObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    C3DObject::OnChange(sender, changeCode, data);
    if (!(UndoManager::IsUndoing() || UndoManager::IsRedoing()))
        return;
    if (changeCode == KT_CHANGE_UNDONE || changeCode == KT_CHANGE_REDONE ||
        changeCode == KT_CHANGE_UNDONE_OR_REDONE)
        return;
    // An undone or redone morph key changes the shape at the current time, so the same time is
    // evaluated again.
    if (sender && (sender->IsKindOf(KT_RUNTIME_CLASS(KTMeshMorphKeyFrame)) ||
                   sender->IsKindOf(KT_RUNTIME_CLASS(KTMeshMorphKeyFrameList))))
        SetTime(GetTime());
}

void CMeshObject::ApplySnapshot(KTUndoData* record) {
    // The current state is recorded under the same description before it is overwritten, which
    // gives the opposite step something to return to.
    RecordSnapshotUndo(record->GetDescription().GetString());
    auto* snapshot = static_cast<CMeshObject*>(record->GetObject());
    if (snapshot && snapshot->IsKindOf(&s_runtimeClass)) {
        // Keeps the copying itself from adding undo records; the suppression ends with this block.
        KTUndoSuppressor suppress;
        CopyGeometryFrom(*snapshot);
    }
    BuildEdgeMap();
    modelerFlags |= kSnapshotSelected;
}
