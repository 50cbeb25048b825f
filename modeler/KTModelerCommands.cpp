// KTModeler's edit commands: the mesh commands (one undo step with a snapshot of the edit mesh each),
// the insertion and commit of generated meshes, and the object-level edits of object mode.
#include "modeler/KTModeler.h"

#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CCharacterObject.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModelerViewportController.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

namespace {

// The limit applies to triangles and vertices separately. The checks below use a strict
// comparison, so a total of exactly kLimit still passes.
constexpr int kLimit = CMeshObject::kMaxElements;
constexpr uint16_t kSelectedBits = 0x2;

// Apart from kCopyNameId, which is loaded as a format string for the names of copies, these ids
// name undo steps. Some are shared: kMirrorStep serves both the flip and the mirrored copies,
// kTextureStep both projection and reset, and kDuplicateStep also covers an object dropped by
// AddObject.
enum : uint32_t {
    kCopyNameId = 21555,
    kScaleStep = 21621,
    kRotateStep = 21622,
    kMoveStep = 21623,
    kExtrudeStep = 21624,
    kAlignGroupsStep = 21629,
    kDeleteStep = 21630,
    kSplitEdgesStep = 21631,
    kDuplicateStep = 21632,
    kTurnEdgeStep = 21633,
    kFlattenStep = 21634,
    kFlipFacesStep = 21635,
    kMergeGroupStep = 21636,
    kKeepGroupStep = 21637,
    kNewGroupStep = 21638,
    kMirrorStep = 21639,
    kWeldStep = 21640,
    kSmoothStep = 21641,
    kSubdivideStep = 21642,
    kCenterStep = 21643,
    kInflateStep = 21644,
    kResetGroupsStep = 21645,
    kCollapseStep = 21646,
    kSnapStep = 21647,
    kTextureStep = 21649,
    kAttachStep = 21650,
    kDetachStep = 21651,
    kDegenerateStep = 21652,
    kSplitMarkedStep = 21653,
};

// Counts by letting the object fill a counter. With withChildren false the objects below it are
// left out, which AttachHit relies on for its target.
int TrianglesOf(const C3DObject* object, bool withChildren) {
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, withChildren);
    return counter.triangles;
}

int VerticesOf(const C3DObject* object, bool withChildren) {
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, withChildren);
    return counter.vertices;
}

// Whether a face is selected, counted afresh.
bool HasSelectedFaces(CMeshObject* mesh) {
    mesh->SetModelerFlagBits(CMeshObject::kFacesChanged);
    mesh->CountFaceSelection();
    return mesh->GetSelectedFaceCount() > 0;
}

// The selection counted afresh, for whoever reads the counts before the lists are rebuilt.
void CountSelection(CMeshObject* mesh) {
    mesh->CountVertexSelection();
    mesh->CountEdgeSelection();
    mesh->CountFaceSelection();
}

// The object leaves its parent (nothing recorded).
void DetachSilently(C3DObject* object) {
    // An object without a parent is left as it is. Removing the child may drop the parent's hold
    // on it, so a caller that still needs the object must keep its own reference, as
    // CommitGeneratedMesh does.
    if (C3DObject* parent = object->GetParent()) {
        KTUndoSuppressor quiet;
        parent->RemoveChild(object, 0);
    }
}

} // namespace

// --- Shared steps

CMeshObject* KTModeler::AppendTarget() const {
    // Decides whether a generated mesh joins an existing one. Null means it becomes an object of
    // its own, as it does in object mode. In mesh mode the edit mesh comes first, then the edited
    // root if that is itself a mesh.
    if (!meshEditMode)
        return nullptr;
    if (editMesh)
        return editMesh;
    return editedRoot && editedRoot->IsMesh() ? editedRoot->AsMesh() : nullptr;
}

// Opens a step, stores the edit mesh in it and closes it at once, so the edit itself runs after
// the step has ended. Callers must therefore call this before they touch the mesh, or the snapshot
// would already hold part of the change. It returns false, with no step made, if there is no edit
// mesh.
bool KTModeler::BeginMeshCommand(uint32_t stepId) {
    if (!editMesh)
        return false;
    modified = 1;
    BeginUndoStepById(stepId, this);
    editMesh->SaveUndoSnapshot(stepId);
    UndoManager::EndStep();
    return true;
}

// For commands that refresh normals only when fullRecompute is on. With it off, the normals are
// left as the mesh operation leaves them.
void KTModeler::RecomputeIfFull() {
    if (fullRecompute && editMesh)
        editMesh->RecomputeAllNormals();
}

// Common ending of move, rotate and scale. It runs after the vertices have moved, since the
// normals and bounds are derived from the new positions.
void KTModeler::FinishTransformCommand() {
    if (!editMesh)
        return;
    if (meshEditMode)
        editMesh->StoreMorphTargetPositions(false);
    if (fullRecompute) {
        editMesh->RecomputeAllNormals();
    } else {
        // The cheaper path has two parts: the first call marks the normals touched by the
        // selection, and the second recomputes what is marked. Without the marking, the update
        // would not know of the moved faces.
        editMesh->MarkNormalsAroundSelection();
        editMesh->UpdateDirtyNormals(true);
    }
    editMesh->UpdateBounds();
}

// --- Generated meshes

int KTModeler::CheckMeshCapacity(CMeshObject* mesh) {
    if (!mesh)
        return 0;
    if (!editedRoot) {
        BeginEdit();
        if (!editedRoot)
            return 4;
    }
    int triangles = mesh->GetTriangleCount(), vertices = mesh->GetVertexCount();
    // Only a mesh that will be joined to another shares the limit with it. In object mode the new
    // mesh is counted alone.
    if (CMeshObject* joined = AppendTarget()) {
        triangles += joined->GetTriangleCount();
        vertices += joined->GetVertexCount();
    }
    if (triangles > kLimit)
        return 1;
    if (vertices > kLimit)
        return 2;
    return 0;
}

// Puts a mesh under construction into the scene and leaves an undo step open with recording
// suppressed. CommitGeneratedMesh must follow, since it lifts the suppression and closes the step.
// Null is returned if there is nothing to insert into.
CMeshObject* KTModeler::InsertGeneratedMesh(CMeshObject* mesh) {
    if (!mesh)
        return nullptr;
    if (!editedRoot || !scene) {
        // The method takes ownership even when it fails, so the caller must not use the pointer
        // after a null result.
        delete mesh;
        return nullptr;
    }
    CMeshObject* target = AppendTarget();
    {
        KTUndoSuppressor quiet;
        if (scene->IsAnimateMode())
            mesh->SetAnimateMode();
        else
            mesh->ClearAnimateMode();
        mesh->ConvertToMesh(true);
    }
    // An implicitly begun edit can still have recording suppressed here. One level is lifted
    // first, so that the step opened below can record.
    if (implicitBegin && UndoManager::GetSuppressionCount() > 0)
        UndoManager::SuppressRecording(false);
    if (target) {
        // A mesh that joins the target is only a guest of the scene: its coming and going is not
        // recorded, the step holds the target's snapshot taken at the commit.
        {
            KTUndoSuppressor quiet;
            scene->AddChild(mesh);
        }
        UndoManager::BeginStep("Append Mesh", this);
    } else {
        UndoManager::BeginStep("New Mesh", this);
        // Here the mesh stays as an object of its own, so its arrival is recorded inside the step
        // and undo can take it out again.
        scene->AddChild(mesh);
    }
    // From here to the commit the mesh may be reshaped many times, and those changes are not to be
    // recorded one by one. The commit lifts this level again.
    UndoManager::SuppressRecording(true);
    UndoManager::ForceRecord(true);
    mesh->BeginModelerEdit(this);
    // The commit picks its target and parent from these two, because the selection may have
    // changed by the time the mesh is finished.
    previousSelectedObject = selectedObject;
    previousEditMesh = editMesh;
    for (int s = 0; s < mesh->GetSurfaceCount(); ++s)
        mesh->SetSurfaceFlag(s, true, kSelectedBits);
    for (int t = 0; t < mesh->GetTriangleCount(); ++t)
        mesh->SetFaceFlag(t, true, kSelectedBits);
    generating = 1;
    return mesh;
}

// Ends what InsertGeneratedMesh began. In mesh mode the new triangles are copied into the target
// and the generated mesh is discarded; otherwise it stays as a named, selected object. Returns
// true if the geometry was taken over.
bool KTModeler::CommitGeneratedMesh(CMeshObject* mesh, const KTString& baseName, uint32_t) {
    // An implicitly begun edit calls for a second EndStep after the one for the mesh itself. The
    // flag is read here and cleared at the end, so the next commit closes only its own step.
    const bool twice = implicitBegin != 0;
    bool done = false;
    if (!editedRoot || !mesh) {
        UndoManager::SuppressRecording(false);
        UndoManager::EndStep();
    } else if (CMeshObject* target =
                   meshEditMode ? (previousEditMesh ? previousEditMesh : AppendTarget()) : nullptr) {
        // If the selected object gives the target as its mesh, it is used as the place in the
        // hierarchy, so the appended geometry is taken relative to that object and not to the mesh
        // itself.
        C3DObject* owner = selectedObject && selectedObject->AsMesh() == target ? selectedObject : target;
        // The append works towards an ancestor, so the mesh must hang below the owner first. This
        // runs while recording is still suppressed and leaves no trace in the step.
        mesh->ReparentKeepingAnimation(owner, nullptr, false, false);
        UndoManager::SuppressRecording(false);
        // Unnamed, so that the step keeps its name "Append Mesh".
        target->SaveUndoSnapshot(0);
        UndoManager::EndStep();
        if (twice)
            UndoManager::EndStep();
        KTUndoSuppressor quiet;
        // The snapshot has been taken and the step closed by now, so undo brings back the target
        // without the new triangles. Zero means success; only then are the edge map, normals and
        // bounds rebuilt for the larger mesh.
        if (mesh->AppendToAncestorMesh(target, owner) == 0) {
            target->BuildEdgeMap();
            target->MarkNormalsAroundSelection();
            target->UpdateDirtyNormals(true);
            target->UpdateBounds();
            done = true;
        }
        // The extra reference keeps the mesh alive while it is taken from its parent. The Release
        // afterwards lets it go if nobody else holds it.
        mesh->AddRef();
        DetachSilently(mesh);
        mesh->Release();
        modified = 1;
    } else {
        UndoManager::SuppressRecording(false);
        // The parent is the object being edited before the insertion, reached through the selected
        // object if that one carries the edit mesh. Failing that it is the earlier selection, and
        // last of all the edited root.
        C3DObject* parent = editedRoot;
        if (previousEditMesh)
            parent = previousSelectedObject && previousSelectedObject->AsMesh() == previousEditMesh
                         ? previousSelectedObject
                         : previousEditMesh;
        else if (previousSelectedObject)
            parent = previousSelectedObject;
        // Suppression is already lifted and the step is still open, so the move to the final
        // parent belongs to "New Mesh".
        mesh->ReparentKeepingAnimation(parent, nullptr, false, false);
        UndoManager::EndStep();
        if (twice)
            UndoManager::EndStep();
        {
            KTUndoSuppressor quiet;
            mesh->UpdateBounds();
            mesh->CenterAtOrigin();
            // Its drag-time name would make the base look taken.
            mesh->SetName(KTString());
            mesh->SetDescription(KTString());
            const KTString name = mesh->MakeUniqueName(baseName);
            mesh->SetDescription(name);
            mesh->SetName(name);
        }
        SetSelectedObject(mesh, true);
        previousEditMesh = nullptr;
        previousSelectedObject = nullptr;
        NotifyView(kNotifyContent);
        modified = 1;
        done = true;
    }
    implicitBegin = 0;
    generating = 0;
    InvalidateViews();
    return done;
}

// Tells whether AttachHit has something to work on: a selected mesh and a different mesh under the
// current hit. It does not check ancestry or size; AttachHit does that and reports the error.
bool KTModeler::CanAttachHit() {
    if (!selectedObject || !selectedObject->IsMesh() || !selectedObject->AsMesh() || selectionMode != 6)
        return false;
    KTHitStruct* hit = GetCurrentHit();
    C3DObject* object = hit ? ResolvePickName(hit->object) : nullptr;
    return object && object != selectedObject && object->IsMesh() && object->AsMesh();
}

// --- Selection and visibility

bool KTModeler::DeleteSelection() {
    if (meshEditMode) {
        if (!BeginMeshCommand(kDeleteStep))
            return false;
        editMesh->DeleteSelectedFaces();
        SetSelectionMode(selectionMode, false);
    } else {
        C3DObject* object = selectedObject;
        if (!object || !editedRoot)
            return false;
        if (object == editedRoot) {
            ReportError(10, 5);
            return false;
        }
        if (object->IsKindOf(KT_RUNTIME_CLASS(CCharacterObject))) {
            ReportError(10, 7);
            return false;
        }
        modified = 1;
        // The face and vertex selection is cleared while the mesh is still in place, before its
        // object is removed.
        if (editMesh && object->AsMesh() == editMesh)
            editMesh->ClearSelection();
        // Holds the object from its removal until the selection has let go of it, so that
        // SetSelectedObject does not deal with a freed object.
        object->AddRef();
        BeginUndoStepById(kDeleteStep, this);
        if (C3DObject* parent = object->GetParent())
            parent->RemoveChild(object, 0);
        UndoManager::EndStep();
        SetSelectedObject(nullptr, false);
        object->Release();
        NotifyView(kNotifyContent);
    }
    // Checked in both modes: once the whole scene has no triangles left, the viewports are reset.
    if (scene && TrianglesOf(scene, true) == 0)
        ResetViewports();
    Redraw();
    return true;
}

void KTModeler::HideSelected() {
    if (meshEditMode) {
        if (!editMesh)
            return;
        editMesh->HideSelected();
    } else {
        if (!selectedObject)
            return;
        selectedObject->SetHidden(true);
        NotifyView(kNotifyHidden);
    }
    modified = 1;
    Redraw();
}

void KTModeler::HideAll() {
    if (meshEditMode) {
        if (!editMesh)
            return;
        // Hiding works on the selection, so everything is selected first and the lists are rebuilt
        // to match before HideSelected runs. The selection the user had is lost.
        editMesh->SelectAll();
        editMesh->RefreshModelerLists();
        editMesh->HideSelected();
    } else {
        if (!editedRoot)
            return;
        editedRoot->SetHidden(true);
        NotifyView(kNotifyHidden);
    }
    modified = 1;
    Redraw();
}

void KTModeler::UnhideAll() {
    if (meshEditMode) {
        if (!editMesh)
            return;
        editMesh->UnhideAll();
    } else {
        if (!editedRoot)
            return;
        editedRoot->SetHidden(false);
        NotifyView(kNotifyHidden);
    }
    modified = 1;
    Redraw();
}

void KTModeler::SelectAll() {
    if (!editMesh)
        return;
    editMesh->SelectAll();
    CountSelection(editMesh);
    Redraw();
}

void KTModeler::InvertSelection() {
    if (!editMesh)
        return;
    editMesh->InvertSelection();
    CountSelection(editMesh);
    Redraw();
}

void KTModeler::DeselectAll() {
    if (meshEditMode) {
        if (!editMesh)
            return;
        editMesh->ClearFlagBits(3);
        InvalidateViews();
    } else {
        SetSelectedObject(nullptr, true);
    }
}

// --- Transforms

bool KTModeler::MoveSelection(const CVector& offset, bool alongNormals, bool smoothNormals, bool recordUndo) {
    if (!editMesh)
        return false;
    if (recordUndo)
        BeginMeshCommand(kMoveStep);
    // Set here as well, because BeginMeshCommand, which otherwise sets it, is skipped without
    // recordUndo.
    modified = 1;
    editMesh->MoveSelected(offset, alongNormals, smoothNormals);
    FinishTransformCommand();
    Redraw();
    return true;
}

bool KTModeler::RotateSelection(const CVector& angles, const CVector& centre) {
    if (!BeginMeshCommand(kRotateStep))
        return false;
    editMesh->RotateSelectedEuler(angles, centre);
    FinishTransformCommand();
    Redraw();
    return true;
}

bool KTModeler::ScaleSelection(const CVector& factors, const CVector& centre) {
    if (!BeginMeshCommand(kScaleStep))
        return false;
    editMesh->ScaleSelected(factors, centre, false);
    FinishTransformCommand();
    Redraw();
    return true;
}

bool KTModeler::Extrude(int kind, int& a, int& b) {
    // Set before the first exit, so the caller reads -1 in both even when there is no edit mesh.
    a = b = -1;
    if (!BeginMeshCommand(kExtrudeStep))
        return false;
    const bool done = editMesh->ExtrudeSelection(kind != 0, a, b);
    Redraw();
    return done;
}

bool KTModeler::AlignGroupsToActive(int x, int y, int z) {
    if (!BeginMeshCommand(kAlignGroupsStep))
        return false;
    const bool done = editMesh->AlignSelectedSurfaces(CSVector(float(x), float(y), float(z)));
    Redraw();
    return done;
}

bool KTModeler::CenterSelection(int x, int y, int z) {
    if (meshEditMode) {
        if (!BeginMeshCommand(kCenterStep))
            return false;
        const bool done = editMesh->AlignSelection(CSVector(float(x), float(y), float(z)), 0, 0, 0);
        Redraw();
        return done;
    }
    if (!selectedObject)
        return false;
    modified = 1;
    BeginUndoStepById(kCenterStep, this);
    // Object mode has no mesh snapshot. The pivot change is made between the begin and end of the
    // step, which is why the step is opened by hand and not through BeginMeshCommand.
    selectedObject->SnapPivotToWorldAxes(CVector(x, y, z));
    UndoManager::EndStep();
    Redraw();
    return true;
}

// --- Topology

bool KTModeler::SplitMarkedEdges() {
    if (!BeginMeshCommand(kSplitMarkedStep))
        return false;
    if (!editMesh->SplitFlaggedEdges())
        return false;
    Redraw();
    return true;
}

bool KTModeler::SplitSelectedEdges() {
    if (!BeginMeshCommand(kSplitEdgesStep))
        return false;
    if (!editMesh->SplitSelectedEdges())
        return false;
    Redraw();
    return true;
}

bool KTModeler::RemoveDegenerateFaces() {
    // The mode is tested first, so a refused call makes no undo step. The other combined
    // conditions in these commands depend on the same order.
    if (!meshEditMode || !BeginMeshCommand(kDegenerateStep))
        return false;
    editMesh->RemoveDegenerateTriangles();
    editMesh->RecomputeAllNormals();
    Redraw();
    return true;
}

bool KTModeler::MirrorDuplicateAtSide(int axis, int side) {
    if (!currentTool || !meshEditMode || !BeginMeshCommand(kMirrorStep))
        return false;
    // Side 0 is passed on as true and every other value as false.
    const bool done = editMesh->MirrorCopyAtSelectionBox(axis, side == 0);
    editMesh->RecomputeAllNormals();
    Redraw();
    return done;
}

void KTModeler::TurnSelectedEdge() {
    if (!BeginMeshCommand(kTurnEdgeStep))
        return;
    editMesh->FlipSelectedEdge();
    RecomputeIfFull();
    Redraw();
}

bool KTModeler::FlattenSelection(int axis) {
    if (!currentTool || !BeginMeshCommand(kFlattenStep))
        return false;
    editMesh->AlignSelected(axis);
    RecomputeIfFull();
    Redraw();
    return true;
}

bool KTModeler::FlipSelectedFaces() {
    if (!BeginMeshCommand(kFlipFacesStep))
        return false;
    editMesh->ReverseSelectedFaces();
    editMesh->RecomputeAllNormals();
    Redraw();
    return true;
}

bool KTModeler::MergeIntoNewGroup() {
    if (!BeginMeshCommand(kMergeGroupStep))
        return false;
    // The new group is made from the selection, so the whole mesh is selected and the lists
    // rebuilt first. The selection is cleared afterwards and the earlier one is not restored.
    editMesh->SelectAll();
    editMesh->RefreshModelerLists();
    const bool done = editMesh->MakeSurfaceFromSelection(false);
    editMesh->ClearFlagBits(3);
    Redraw();
    return done;
}

bool KTModeler::NewGroupFromSelection(bool keep) {
    if (!BeginMeshCommand(keep ? kKeepGroupStep : kNewGroupStep))
        return false;
    const bool done = editMesh->MakeSurfaceFromSelection(keep);
    Redraw();
    return done;
}

bool KTModeler::Flip(int axis) {
    if (meshEditMode) {
        if (!BeginMeshCommand(kMirrorStep))
            return false;
        editMesh->MirrorSelected(axis);
        Redraw();
        return true;
    }
    if (!selectedObject)
        return false;
    modified = 1;
    BeginUndoStepById(kMirrorStep, this);
    {
        KTUndoForceRecord force;
        // The mirroring has to happen inside the step, with recording forced for this scope,
        // because object mode has no snapshot to fall back on.
        selectedObject->Mirror(axis);
    }
    UndoManager::EndStep();
    Redraw();
    return true;
}

// --- Texture mapping and groups

bool KTModeler::ProjectTexture(int kind) {
    if (!editMesh)
        return false;
    // The selection is tested before the step is begun, so a call without selected faces leaves
    // nothing in the undo list.
    if (!HasSelectedFaces(editMesh) || !BeginMeshCommand(kTextureStep))
        return false;
    CSVector size(0.5f, 0.5f, 0.0f), offset, centre;
    switch (kind) {
    case 1:
        editMesh->ProjectBox(true, size, offset, centre);
        break;
    case 2:
        editMesh->ProjectCylindrical(true, size, offset, centre);
        break;
    case 3:
        editMesh->ProjectPlanar(true, size, offset, centre);
        break;
    case 4:
        editMesh->ProjectSpherical(true, size, offset, centre);
        break;
    default:
        break;
    }
    Redraw();
    return true;
}

bool KTModeler::ResetTextureMapping(int flags) {
    if (!editMesh)
        return false;
    if (!HasSelectedFaces(editMesh) || !BeginMeshCommand(kTextureStep))
        return false;
    editMesh->ResetSelectedTextureTransform(unsigned(flags));
    Redraw();
    return true;
}

bool KTModeler::ResetGroups() {
    if (!BeginMeshCommand(kResetGroupsStep))
        return false;
    const bool done = editMesh->MergeAllSurfaces();
    Redraw();
    return done;
}

// --- Vertices

bool KTModeler::CollapseToPoint() {
    if (!BeginMeshCommand(kCollapseStep))
        return false;
    // The order matters: collapsing brings the selected vertices to one place, and only then can
    // the merge find them as coincident.
    editMesh->CollapseSelected();
    editMesh->MergeCoincidentVertices();
    Redraw();
    return true;
}

bool KTModeler::SnapToGrid() {
    if (!BeginMeshCommand(kSnapStep))
        return false;
    editMesh->SnapSelectedToGrid();
    Redraw();
    return true;
}

bool KTModeler::WeldNearby() {
    if (!BeginMeshCommand(kWeldStep))
        return false;
    const bool done = editMesh->WeldSelectedVertices();
    Redraw();
    return done;
}

bool KTModeler::Smooth(float amount) {
    if (!BeginMeshCommand(kSmoothStep))
        return false;
    // The selection is tessellated with the given amount, so this adds faces and does not merely
    // adjust normals. The return value is that of the tessellation; the normals are recomputed
    // either way.
    const bool done = editMesh->TessellateSelection(amount);
    editMesh->RecomputeAllNormals();
    Redraw();
    return done;
}

// Kind 0 splits faces at their centroid, 1 subdivides plainly, and 2 and 3 subdivide smoothly with
// the flag on and off. Any other kind counts as a failure.
bool KTModeler::Subdivide(int kind) {
    if (!currentTool || !BeginMeshCommand(kSubdivideStep))
        return false;
    bool done = false;
    switch (kind) {
    case 0:
        done = editMesh->SplitSelectedFacesAtCentroid();
        break;
    case 1:
        done = editMesh->SubdivideSelection();
        break;
    case 2:
        done = editMesh->SmoothSubdivideSelection(true);
        break;
    case 3:
        done = editMesh->SmoothSubdivideSelection(false);
        break;
    default:
        break;
    }
    if (!done) {
        // The snapshot step goes again.
        Undo();
        return false;
    }
    editMesh->RecomputeAllNormals();
    Redraw();
    return true;
}

bool KTModeler::Inflate(bool outwards) {
    if (!currentTool || !BeginMeshCommand(kInflateStep))
        return false;
    // Axes matter only if at least one is set; those left at zero are then flagged. For (1, 0, 0)
    // the flags are false, true, true. For (0, 0, 0) constrained is false and all three flags are
    // false, so the spherizing is free in all directions.
    const bool constrained = constraintAxes.x != 0.0 || constraintAxes.y != 0.0 || constraintAxes.z != 0.0;
    const float amount = outwards ? inflateStep : -inflateStep;
    const bool done = editMesh->SpherizeSelection(amount, constrained && constraintAxes.x == 0.0,
                                                  constrained && constraintAxes.y == 0.0,
                                                  constrained && constraintAxes.z == 0.0);
    Redraw();
    return done;
}

// --- Copies

bool KTModeler::AddCopyOfSelected(C3DObject* copy, uint32_t stepId, bool addBeforeNaming) {
    if (!copy)
        return false;
    C3DObject* parent = selectedObject->GetParent();
    auto name = [&] {
        KTString format, text;
        format.LoadString(kCopyNameId);
        // If the string resource is missing, "%s copy" is used, so a copy of "Box" asks for "Box
        // copy". MakeUniqueName then has the last word on the name.
        text.Format(format.IsEmpty() ? "%s copy" : format.GetString(), copy->GetDescription().GetString());
        const KTString unique = copy->MakeUniqueName(text);
        copy->SetDescription(unique);
        copy->SetName(unique);
    };
    // With addBeforeNaming false the name is set silently before the step. With it true the naming
    // waits until the copy is in the hierarchy and falls inside the step.
    if (!addBeforeNaming) {
        KTUndoSuppressor quiet;
        name();
    }
    // Any parent the copying has already given it is removed silently, so that the AddChild inside
    // the step is the insertion that gets recorded.
    DetachSilently(copy);
    BeginUndoStepById(stepId, this);
    if (parent)
        parent->AddChild(copy);
    // A copy of the root would otherwise stand beside it, outside the edited hierarchy, so it is
    // moved below the root.
    if (selectedObject == editedRoot)
        copy->ReparentKeepingAnimation(editedRoot, nullptr, false, false);
    if (addBeforeNaming)
        name();
    UndoManager::EndStep();
    copy->BeginModelerEdit(this);
    if (scene)
        scene->UpdateBounds();
    SetSelectedObject(copy, false);
    NotifyView(kNotifyContent);
    modified = 1;
    Redraw();
    return true;
}

bool KTModeler::Duplicate(int direction) {
    if (meshEditMode) {
        if (!currentTool || !BeginMeshCommand(kDuplicateStep))
            return false;
        const bool done = editMesh->OffsetCopySelection(direction);
        Redraw();
        return done;
    }
    if (!selectedObject || !editedRoot)
        return false;
    return AddCopyOfSelected(selectedObject->DuplicateOffset(direction), kDuplicateStep, false);
}

bool KTModeler::MirrorDuplicate(int axis) {
    if (meshEditMode) {
        if (!currentTool || !BeginMeshCommand(kMirrorStep))
            return false;
        const bool done = editMesh->MirrorCopySelection(axis);
        editMesh->RecomputeAllNormals();
        Redraw();
        return done;
    }
    if (!selectedObject || !editedRoot)
        return false;
    return AddCopyOfSelected(selectedObject->MirrorCopy(axis), kMirrorStep, true);
}

// --- Detach, attach and drops

bool KTModeler::DetachSelection() {
    if (!meshEditMode || !editMesh || !editedRoot || !scene)
        return false;
    if (!HasSelectedFaces(editMesh))
        return false;
    auto* detached = new CMeshObject;
    detached->EnableUndo();
    // This reference keeps the new mesh alive while it is taken from one parent and given to
    // another. It is released near the end, when the scene holds the object.
    detached->AddRef();
    detached->SetModeler(this);
    {
        KTUndoSuppressor quiet;
        // The faces must be copied out before DeleteSelectedFaces removes them. This changes
        // nothing in the undo list, as the step has not yet begun.
        detached->ExtractSelectionFrom(*editMesh);
    }
    BeginUndoStepById(kDetachStep, this);
    editMesh->SaveUndoSnapshot(kDetachStep);
    {
        KTUndoSuppressor quiet;
        editMesh->DeleteSelectedFaces();
        // The extraction may have given the new mesh a parent. It is taken out unrecorded, so that
        // the insertion below starts from a free object.
        if (C3DObject* parent = detached->GetParent())
            parent->RemoveChild(detached, 0);
    }
    {
        KTUndoForceRecord force;
        scene->AddChild(detached);
        detached->ReparentKeepingAnimation(editedRoot, nullptr, false, false);
    }
    UndoManager::EndStep();
    {
        KTUndoSuppressor quiet;
        detached->EnsureDefaultName(false);
        detached->SetTime(0.0);
    }
    detached->BeginModelerEdit(this);
    if (editedRoot->IsClone())
        if (C3DObject* clone = KTCloneObject::FindCloneOf(editedRoot, detached))
            clone->BeginModelerEdit(this);
    detached->Release();
    scene->UpdateBounds();
    NotifyView(kNotifyContent);
    modified = 1;
    Redraw();
    return true;
}

// Joins the mesh under the current hit to the selected mesh and removes the hit object. All
// refusals come before the attach step, so they leave the hierarchy untouched.
bool KTModeler::AttachHit() {
    if (!selectedObject || !selectedObject->IsMesh() || !selectedObject->AsMesh())
        return false;
    KTHitStruct* hit = GetCurrentHit();
    C3DObject* other = hit ? ResolvePickName(hit->object) : nullptr;
    if (!other || !other->IsMesh() || !other->AsMesh())
        return false;
    CMeshObject* target = selectedObject->AsMesh();
    // The hit object is soon placed below the selected one. If it were the same object or one of
    // its ancestors, the hierarchy would form a loop.
    if (other == selectedObject || other->AsMesh() == target || selectedObject->IsSelfOrDescendantOf(other)) {
        ReportError(11, 6);
        return false;
    }
    // The target counts alone, the other object with its children. A target of 10 triangles and an
    // object of 5 with a child of 3 give 18.
    if (TrianglesOf(target, false) + TrianglesOf(other, true) > kLimit) {
        ReportError(11, 1);
        return false;
    }
    if (VerticesOf(target, false) + VerticesOf(other, true) > kLimit) {
        ReportError(11, 2);
        return false;
    }
    if (target->IsDerivedMesh()) {
        if (!ConfirmMeshConversion())
            return false;
        // The conversion gets a step of its own. One undo takes back the attachment and leaves the
        // target converted; a second takes back the conversion.
        BeginUndoStepById(kConvertStepId, this);
        target->ConvertToMesh(true);
        UndoManager::EndStep();
    }
    other->AddRef();
    C3DObject* oldParent = other->GetParent();
    BeginUndoStepById(kAttachStep, this);
    target->SaveUndoSnapshot(kAttachStep);
    int result = 0;
    {
        KTUndoSuppressor quiet;
        // The object is below the target only for the append, which needs an ancestor. It then
        // returns to its old parent, so that the recorded RemoveChild takes it from its original
        // place.
        other->ReparentKeepingAnimation(selectedObject, nullptr, false, false);
        result = other->AsMesh()->AppendToAncestorMesh(target, selectedObject);
        other->ReparentKeepingAnimation(oldParent, nullptr, false, false);
    }
    if (result != 0)
        ReportError(11, result);
    if (oldParent)
        oldParent->RemoveChild(other, 0);
    UndoManager::EndStep();
    other->Release();
    NotifyView(kNotifyContent);
    target->ClearModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
    target->SetObjectSelection(true, kSelectedBits, selectedObject);
    target->BuildEdgeMap();
    target->RecomputeAllNormals();
    modified = 1;
    Redraw();
    return result == 0;
}

// With geometry already present, the object is scaled to the old scene radius: 10 against an
// object radius of 200 gives 0.05. In an empty scene a radius up to 1000 is kept, and 5000 gives
// 0.2.
double KTModeler::DropScale(bool sceneHadTriangles, double sceneRadiusBefore, double objectRadius,
                            double sceneRadiusAfter) {
    if (sceneHadTriangles)
        return objectRadius > 0.0 ? sceneRadiusBefore / objectRadius : 1.0;
    if (sceneRadiusAfter <= 1000.0)
        return 1.0;
    double s = 1000.0 / sceneRadiusAfter;
    // Very large objects are not shrunk all the way. A radius of 200000 gives 0.005, raised to
    // 0.025; one of 100000000 gives 0.00001, then 0.00005, which is replaced by 0.01.
    if (s < 0.01) {
        s *= 5.0;
        if (s < 0.0001)
            s = 0.01;
    }
    return s;
}

void KTModeler::AddObject(C3DObject* object, CMaterialList* materials) {
    if (!object)
        return;
    bool began = false;
    if (!editedRoot) {
        BeginEdit();
        began = true;
        // An edit begun here leaves recording suppressed, which would keep the insertion out of
        // the undo list. The second EndStep below belongs to the same case.
        UndoManager::SuppressRecording(false);
        if (!editedRoot)
            return;
    }
    if (!scene)
        return;
    object->AddRef();
    // Both values must be taken before the object enters the scene, or its own triangles and size
    // would be counted as the old scene.
    const bool hadTriangles = TrianglesOf(scene, true) != 0;
    double r0 = 0.0;
    if (hadTriangles) {
        scene->UpdateBounds();
        r0 = scene->GetBounds().sphere.radius;
    }
    DetachSilently(object);
    BeginUndoStepById(kDuplicateStep, this);
    {
        KTUndoForceRecord force;
        scene->AddChild(object);
        object->ReparentKeepingAnimation(editedRoot, nullptr, false, false);
    }
    UndoManager::EndStep();
    if (began)
        UndoManager::EndStep();
    {
        KTUndoSuppressor quiet;
        object->EnsureDefaultName(false);
        if (materials)
            object->RelinkMaterialsById(materials, true);
        object->SetTime(0.0);
        // DropScale reads the bounds of both scene and object, so they are refreshed after the
        // insertion and after the time is set to 0, which may change the pose.
        scene->UpdateBounds();
        object->UpdateBounds();
        const double factor =
            DropScale(hadTriangles, r0, object->GetWorldBoundingRadius(), scene->GetBounds().sphere.radius);
        if (factor != 1.0)
            object->ScaleGeometry(factor);
    }
    object->BeginModelerEdit(this);
    scene->UpdateBounds();
    SetSelectedObject(object, true);
    NotifyView(kNotifyContent);
    modified = 1;
    // The views are framed only for the first geometry in the scene. Later drops leave the user's
    // view alone.
    if (!hadTriangles)
        for (KTModelerViewportController* viewport : viewports)
            viewport->FrameScene(false);
    object->Release();
    Redraw();
}
