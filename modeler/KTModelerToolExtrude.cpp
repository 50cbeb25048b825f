/*
 * Extrudes once on the press and then feeds the pointer's travel to the mesh as small moves of the
 * selection. OnMouseMove sets m_hovering, and OnButtonDown relies on it, so a motion over the
 * selection has to come before the press. The press stores the window depth, the previous point
 * and the up vector that OnDrag reads. While m_extruding is set, drag and release belong to this
 * tool; otherwise they go to the fallback unless m_hovering is set. The release measures the
 * extruded vertex pair and undoes the step if it hardly moved.
 */
#include "modeler/KTModelerToolExtrude.h"

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerViewportController.h"

KT_IMPLEMENT_DYNAMIC(KTModelerToolExtrude, KTModelerTool)

namespace {

constexpr uint32_t kExtrudeStepId = 21624;
constexpr int kCursor = 5;

CSVector ToFloat(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

// The change flag is set before counting, the same order that ResetPivot and OnButtonDown use for
// the vertices.
bool HasSelectedFaces(CMeshObject* mesh) {
    mesh->SetModelerFlagBits(CMeshObject::kFacesChanged);
    mesh->CountFaceSelection();
    return mesh->GetSelectedFaceCount() > 0;
}

} // namespace

KTModelerToolExtrude::KTModelerToolExtrude(KTModeler* modeler, KTModelerTool* fallback)
    : KTModelerTool(modeler), m_fallback(fallback) {}

void KTModelerToolExtrude::Activate() {
    m_modeler->SetCurrentTool(this);
    m_extruding = 0;
    m_hovering = 0;
    ResetPivot();
    m_modeler->InvalidateViews();
    m_modeler->FlushViewRedraws();
}

int KTModelerToolExtrude::GetCursorId() const {
    // Ctrl gives a mere hover to the fallback, but a running extrusion keeps its own cursor.
    if (m_extruding || (m_hovering && !(m_modeler->modifierFlags & KTModeler::kCtrl)))
        return kCursor;
    return m_fallback ? m_fallback->GetCursorId() : 0;
}

void KTModelerToolExtrude::Reset() {
    ResetPivot();
}

void KTModelerToolExtrude::ResetPivot() {
    // Without an edit mesh the pivot falls back to the origin, and the modeler's pivot point
    // follows it.
    m_pivot = CSVector();
    if (CMeshObject* mesh = m_modeler->editMesh) {
        mesh->SetModelerFlagBits(CMeshObject::kVerticesChanged);
        mesh->CountVertexSelection();
        m_pivot = mesh->GetSelectionWorldCentre();
    }
    m_modeler->pivotPoint = m_pivot;
}

void KTModelerToolExtrude::OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons,
                                       int modifiers) {
    KTModelerTool::OnMouseMove(viewport, x, y, buttons, modifiers);
    CMeshObject* mesh = m_modeler->editMesh;
    // The tests run in order of need: the hit test is skipped with Ctrl down, without a mesh or
    // without selected faces.
    const bool over = !(modifiers & KTEvent::kCtrl) && mesh && HasSelectedFaces(mesh) &&
                      m_modeler->HitTestAt(viewport, x, y);
    TrackSelectionHover(over, m_hovering, m_fallback, kCursor, viewport, x, y, buttons, modifiers);
}

void KTModelerToolExtrude::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                                        int modifiers) {
    if (!m_hovering || (modifiers & KTEvent::kCtrl)) {
        // Clearing the flag makes OnDrag and OnButtonUp pass the rest of this press to the
        // fallback, which would otherwise get a press without its release.
        m_hovering = 0;
        if (m_fallback)
            m_fallback->OnButtonDown(viewport, x, y, buttons, modifiers);
        return;
    }
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
    CMeshObject* mesh = m_modeler->editMesh;
    if (!mesh || !viewport)
        return;
    mesh->SetModelerFlagBits(CMeshObject::kVerticesChanged);
    mesh->CountVertexSelection();
    const CSVector c = mesh->GetSelectionWorldCentre();
    // The pointer is projected at the depth of the selection's centre, so the faces travel with it
    // at that distance from the viewer.
    m_pressProjection = viewport->WorldToWindow(CVector(c.x, c.y, c.z));
    m_modeler->pivotPoint = c;
    m_pressPoint = ToFloat(viewport->WindowToWorld(CVector(x, y, m_pressProjection.z), false));
    // Window y grows downwards, so subtracting pixels points up. The difference is the world
    // travel of that many pixels.
    m_upVector = ToFloat(viewport->WindowToWorld(CVector(x, y - kUpPixels, m_pressProjection.z), false)) -
                 m_pressPoint;
    m_extruding = 0;
    const int mode = m_modeler->selectionMode;
    // In these modes nothing is extruded. As m_hovering stays set and m_extruding is 0, the drag
    // and release that follow do not reach the fallback either.
    if (mode == 0 || mode == 1 || mode == 2 || mode == 7)
        return;
    BeginUndoStepById(kExtrudeStepId, m_modeler);
    // The snapshot must precede the extrusion, since the undo of a too short drag in OnButtonUp
    // goes back to it.
    mesh->SaveUndoSnapshot(kExtrudeStepId);
    UndoManager::EndStep();
    // The pair passed here is read on release as two vertex indices whose distance tells how far
    // the extrusion went.
    m_extruding = mesh->ExtrudeSelection(m_extrusionKind != 0, m_extrudedPair[0], m_extrudedPair[1]) ? 1 : 0;
    m_previousPoint = m_pressPoint;
    if (m_extruding)
        mesh->MarkNormalsAroundSelection();
}

void KTModelerToolExtrude::OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons,
                                  int modifiers) {
    CMeshObject* mesh = m_modeler->editMesh;
    if (!viewport || !viewport->HasCapture() || !m_extruding || !mesh) {
        if (!m_hovering && m_fallback)
            m_fallback->OnDrag(viewport, x, y, buttons, modifiers);
        return;
    }
    KTModelerTool::OnDrag(viewport, x, y, buttons, modifiers);
    const CSVector current = ToFloat(viewport->WindowToWorld(CVector(x, y, m_pressProjection.z), false));
    // MoveSelected works on vertices that have already moved, so it gets the travel since the last
    // event: positions 0, 2 and 5 give steps of 2 and 3.
    const CSVector step = current - m_previousPoint;
    m_previousPoint = current;
    CVector delta(step.x, step.y, step.z);
    if (m_modeler->moveAlongNormals) {
        // The pointer's travel along the window's up direction, in scene units.
        const CVector up(m_upVector.x, m_upVector.y, m_upVector.z);
        const double length = up.Length();
        // Projects the step onto the up direction. With up (0, 4, 0) and a step of (1, 2, 0) the
        // result is 8 / 4 = 2, so sideways motion does not count. A zero up vector gives no
        // movement.
        const double t = length > 0.0 ? delta.Dot(up) / length : 0.0;
        delta = CVector(t, t, t);
    } else {
        CVector mask;
        bool fx, fy, fz;
        m_modeler->GetConstraintAxes(mask, fx, fy, fz);
        // Travel on an axis that is not free is dropped: with x alone free, (3, 2, 0) becomes (3,
        // 0, 0).
        delta = CVector(fx ? delta.x : 0.0, fy ? delta.y : 0.0, fz ? delta.z : 0.0);
    }
    mesh->MoveSelected(delta, m_modeler->moveAlongNormals != 0, m_modeler->smoothNormalsForMoves != 0);
    m_modeler->InvalidateDuringDrag();
}

void KTModelerToolExtrude::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons,
                                      int modifiers) {
    CMeshObject* mesh = m_modeler->editMesh;
    if (!viewport || !viewport->HasCapture() || !m_extruding || !mesh) {
        if (!m_hovering && m_fallback)
            m_fallback->OnButtonUp(viewport, x, y, buttons, modifiers);
        // Comes after the fallback, which may have changed the selection that the pivot is centred
        // on.
        ResetPivot();
        return;
    }
    m_extruding = 0;
    double distance = 0.0;
    const int count = mesh->GetVertexCount();
    // The indices start at -1 and are checked against the current vertex count. An invalid pair
    // leaves the distance at 0, which counts as a click.
    if (m_extrudedPair[0] >= 0 && m_extrudedPair[0] < count && m_extrudedPair[1] >= 0 &&
        m_extrudedPair[1] < count) {
        const CSVector d =
            mesh->GetVertices()[m_extrudedPair[1]].position - mesh->GetVertices()[m_extrudedPair[0]].position;
        distance = CVector(d.x, d.y, d.z).Length();
    }
    if (distance > 0.01) {
        if (m_modeler->fullRecompute)
            mesh->RecomputeAllNormals();
        // The mesh is marked as changed before its normals and bounds are brought up to date.
        mesh->SetModelerFlagBits(CMeshObject::kGeometryChanged);
        mesh->UpdateDirtyNormals(true);
        mesh->UpdateBounds();
    } else {
        // A click leaves no zero-length faces.
        m_modeler->Undo();
    }
    ResetPivot();
    // The edit mesh is read from the modeler again instead of using the local pointer, because
    // Undo may have run in between.
    if (m_modeler->fullRecompute && m_modeler->editMesh)
        m_modeler->editMesh->RecomputeAllNormals();
    m_modeler->InvalidateViews();
}

void KTModelerToolExtrude::ApplySettings() {
    CMeshObject* mesh = m_modeler->editMesh;
    if (!mesh)
        return;
    mesh->ExtrudeSelection(m_extrusionKind != 0, m_extrudedPair[0], m_extrudedPair[1]);
    if (m_modeler->fullRecompute)
        mesh->RecomputeAllNormals();
    m_modeler->InvalidateViews();
}

void KTModelerToolExtrude::DrawOverlay(KTModelerViewportController* viewport) {
    CMeshObject* mesh = m_modeler->editMesh;
    if (mesh && mesh->GetSelectedVertexCount() > 0)
        m_modeler->DrawPivotMarker(viewport);
    // The fallback draws under the same condition by which it receives drags, so its overlay does
    // not appear over a hovered selection.
    if (m_extruding)
        DrawPressMarker(viewport, m_pressPoint);
    else if (!m_hovering && m_fallback)
        m_fallback->DrawOverlay(viewport);
}
