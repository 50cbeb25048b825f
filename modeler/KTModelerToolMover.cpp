/*
 * Turns mouse drags into moves, rotations and scalings of an object, of mesh vertices or of
 * texture coordinates. Mouse moves keep the hover state, a press either starts a drag or goes to
 * the fallback tool, each drag event applies only the change since the previous one, and the
 * release ends the drag. Pointer positions become world points at the window depth the pivot had
 * at the press. An object drag keeps its undo step open from press to release, while a mesh drag
 * saves a snapshot in a step that is closed at the press, so the two must end differently.
 */
#include "modeler/KTModelerToolMover.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "render/KTGLUTShapes.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_DYNAMIC(KTModelerToolTransform, KTModelerTool)
KT_IMPLEMENT_DYNAMIC(KTModelerToolMover, KTModelerToolTransform)
KT_IMPLEMENT_DYNAMIC(KTModelerToolPivoted, KTModelerToolTransform)
KT_IMPLEMENT_DYNAMIC(KTModelerToolRotator, KTModelerToolPivoted)
KT_IMPLEMENT_DYNAMIC(KTModelerToolScaler, KTModelerToolPivoted)

namespace {

constexpr uint32_t kScaleStepId = 21621;
constexpr uint32_t kRotateStepId = 21622;
constexpr uint32_t kMoveStepId = 21623;
// The kind of a pick hit that makes the mover shift the selected object's pivot instead of the
// object.
constexpr int kPivotHandleKind = 5;
constexpr int kObjectPickMode = 9;
// Lower bound of the scaler's per-axis factors. Each drag event divides by the factors of the one
// before, so a per-axis factor must not reach 0 or turn negative.
constexpr float kMinimumFactor = 0.00001f;

CVector ToDouble(const CSVector& v) {
    return CVector(v.x, v.y, v.z);
}

CSVector ToFloat(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

// The components of the axes that are not free set to 0.
CVector Constrained(const KTModeler* modeler, const CVector& v) {
    // GetConstraintAxes also fills a mask vector, but only the three flags decide here.
    CVector mask;
    bool x, y, z;
    modeler->GetConstraintAxes(mask, x, y, z);
    return CVector(x ? v.x : 0.0, y ? v.y : 0.0, z ? v.z : 0.0);
}

// The pivot marker's scale of the viewport (as the modeler draws it).
double MarkerScale(KTModelerViewportController* viewport) {
    // World size grows with the visible area, so the markers keep a similar size on screen. In
    // perspective a target distance of 30 gives 10, and the press marker then has radius 0.5. That
    // branch dereferences the camera, so the caller checks for one first.
    return viewport->IsOrthographic() ? 25.0 * viewport->GetDrawingParameters().projection.orthoScale
                                      : viewport->GetCamera()->GetTargetDistance() / 3.0;
}

// The edit mesh's selection centre in world coordinates, counted again.
CSVector SelectionCentre(CMeshObject* mesh) {
    // The centre is read only after the flag and the count. The base RecomputePivot reads it
    // without this refresh, so Activate and the rotator come here first.
    mesh->SetModelerFlagBits(CMeshObject::kVerticesChanged);
    mesh->CountVertexSelection();
    return mesh->GetSelectionWorldCentre();
}

// One step of the id holding a snapshot of the mesh, closed at once.
void SnapshotStep(KTModeler* modeler, CMeshObject* mesh, uint32_t id) {
    // Runs before the first drag event changes the mesh, so the snapshot holds the state from
    // before the drag and a single undo step covers all of it.
    BeginUndoStepById(id, modeler);
    mesh->SaveUndoSnapshot(id);
    UndoManager::EndStep();
}

} // namespace

void DrawPressMarker(KTModelerViewportController* viewport, const CSVector& point) {
    if (!viewport || !viewport->GetCamera())
        return;
    const double s = MarkerScale(viewport);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    // Without the depth test the marker stays visible when the pressed point lies inside or behind
    // geometry.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor4f(0.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(point.x, point.y, point.z);
    ktglut::SolidSphere(0.05 * s, 9, 6);
    glPopMatrix();
    glPopAttrib();
}

// --- Shared behaviour

KTModelerToolTransform::KTModelerToolTransform(KTModeler* modeler, KTModelerTool* fallback, int cursorId)
    : KTModelerTool(modeler), m_fallback(fallback), m_cursor(cursorId) {}

int KTModelerToolTransform::GetCursorId() const {
    // There is no event to read here, so Ctrl comes from the modeler's flags. Once a drag runs,
    // Ctrl no longer changes the cursor.
    if (m_dragging || (m_hovering && !(m_modeler->modifierFlags & KTModeler::kCtrl)))
        return m_cursor;
    return m_fallback ? m_fallback->GetCursorId() : 0;
}

void KTModelerToolTransform::OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons,
                                         int modifiers) {
    KTModelerTool::OnMouseMove(viewport, x, y, buttons, modifiers);
    // With Ctrl held the hit test is skipped altogether and the pointer counts as beside the
    // selection.
    const bool over = !(modifiers & KTEvent::kCtrl) && m_modeler->HitTestAt(viewport, x, y);
    // m_hovering gets its nonzero value through this call; the rest of this code only clears it.
    TrackSelectionHover(over, m_hovering, m_fallback, m_cursor, viewport, x, y, buttons, modifiers);
}

// Returns true when the caller must stop, even if there is no fallback to take the press. On false
// nothing has been changed and the tool handles the press itself.
bool KTModelerToolTransform::PassPress(KTModelerViewportController* viewport, int x, int y, int buttons,
                                       int modifiers) {
    if (m_hovering && !(modifiers & KTEvent::kCtrl))
        return false;
    // OnDrag, OnButtonUp and DrawOverlay forward only while m_hovering is 0, so clearing it hands
    // the rest of this gesture to the fallback. Without that, a Ctrl press over the selection
    // would reach the fallback but its drag and release would not.
    m_hovering = 0;
    if (m_fallback)
        m_fallback->OnButtonDown(viewport, x, y, buttons, modifiers);
    return true;
}

bool KTModelerToolTransform::InDrag(KTModelerViewportController* viewport) const {
    // The flag alone is not enough: without the viewport's capture an event does not count as part
    // of the drag.
    return viewport && viewport->HasCapture() && m_dragging;
}

void KTModelerToolTransform::FinishDrag() {
    // Only the object drag has a step open at this point. The mesh drag's step was closed by
    // SnapshotStep at the press, so ending one in the other branch would be unbalanced.
    if (m_objectDrag) {
        UndoManager::EndStep();
        if (CSceneObject* scene = m_modeler->GetScene())
            scene->UpdateBounds();
    } else if (CMeshObject* mesh = m_modeler->editMesh) {
        if (m_modeler->fullRecompute)
            mesh->RecomputeAllNormals();
        // Concerns the normals marked by MarkNormalsAroundSelection when the drag began; the
        // bounds and morph targets follow once the vertices have their final positions.
        mesh->UpdateDirtyNormals(true);
        mesh->UpdateBounds();
        mesh->StoreMorphTargetPositions(false);
    }
    m_dragging = 0;
    m_objectDrag = 0;
    // The pointer has to be found over the selection again by a mouse move before the next press
    // can start a drag.
    m_hovering = 0;
    m_modeler->InvalidateViews();
}

CVector KTModelerToolTransform::Project(KTModelerViewportController* viewport, const CSVector& point) {
    return viewport->WorldToWindow(ToDouble(point));
}

// Callers pass the z that Project returned for the pivot at the press. With the depth fixed, a
// moving pointer sweeps a plane through the pivot, and the dragged thing keeps pace with the
// pointer at that distance.
CSVector KTModelerToolTransform::Unproject(KTModelerViewportController* viewport, int x, int y,
                                           double depth) {
    return ToFloat(viewport->WindowToWorld(CVector(x, y, depth), false));
}

// --- Mover

KTModelerToolMover::KTModelerToolMover(KTModeler* modeler, KTModelerTool* fallback)
    : KTModelerToolTransform(modeler, fallback, 2) {}

void KTModelerToolMover::Activate() {
    m_modeler->SetCurrentTool(this);
    m_dragging = 0;
    m_hovering = 0;
    m_textureScale = 1.0;
    CMeshObject* mesh = m_modeler->editMesh;
    if (m_modeler->textureEditMode && mesh) {
        CSVector min, max;
        if (mesh->GetSelectedWorldVertexBounds(min, max) > 0)
            m_textureScale = ToDouble(max - min).Length() / 2.0;
    }
}

void KTModelerToolMover::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                                      int modifiers) {
    if (PassPress(viewport, x, y, buttons, modifiers))
        return;
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
    m_handleDrag = 0;
    m_lastX = x;
    m_lastY = y;
    CSVector point;
    if (!m_modeler->meshEditMode) {
        m_objectDrag = 1;
        C3DObject* selected = m_modeler->GetSelectedObject();
        // The pick looks for the selected object's pivot handle. Hits on other objects, or of
        // another kind, leave m_handleDrag at 0, and the drag then moves the whole object.
        if (m_modeler->PickWithMode(viewport, x, y, kObjectPickMode, false, 0)) {
            KTHitStructArray& hits = m_modeler->GetHitList();
            for (int i = 0; i < hits.GetSize(); ++i) {
                C3DObject* object = m_modeler->ResolvePickName(hits[i].object);
                if (object && object == selected && object->IsKindOf(KT_RUNTIME_CLASS(CMeshObject)) &&
                    hits[i].kind == kPivotHandleKind)
                    m_handleDrag = 1;
            }
        }
        // Leaves before the undo step is opened and before m_dragging is set, so a press without a
        // selected object has nothing to close at the release.
        if (!selected)
            return;
        point = ToFloat(selected->GetWorldPivot());
        // The pivot is projected first because its z is the depth at which the press point is
        // computed.
        m_pressProjection = Project(viewport, point);
        m_modeler->pivotPoint = point;
        m_pressPoint = Unproject(viewport, x, y, m_pressProjection.z);
        // Stays open until FinishDrag, so all the small moves of the drag fall into one undo step.
        // It belongs together with m_dragging: FinishDrag runs only when that flag is set.
        BeginUndoStepById(kMoveStepId, m_modeler);
        m_dragging = 1;
    } else if (CMeshObject* mesh = m_modeler->editMesh) {
        m_objectDrag = 0;
        point = SelectionCentre(mesh);
        m_pressProjection = Project(viewport, point);
        m_modeler->pivotPoint = point;
        m_pressPoint = Unproject(viewport, x, y, m_pressProjection.z);
        // Half the window's diagonal in pixels: an 800 x 600 viewport gives 500, so dragging 50
        // pixels to the right shifts the texture by 0.1.
        m_textureScale = std::hypot(double(viewport->GetWidth()), double(viewport->GetHeight())) / 2.0;
        SnapshotStep(m_modeler, mesh, kMoveStepId);
        m_dragging = 1;
        mesh->MarkNormalsAroundSelection();
    }
    // The first drag event measures its step from the press point.
    m_previousPoint = m_pressPoint;
}

void KTModelerToolMover::OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons,
                                int modifiers) {
    // A drag event that is not ours goes to the fallback only if the press did too; while hovering
    // it is dropped.
    if (!InDrag(viewport)) {
        if (!m_hovering && m_fallback)
            m_fallback->OnDrag(viewport, x, y, buttons, modifiers);
        return;
    }
    KTModelerTool::OnDrag(viewport, x, y, buttons, modifiers);
    CMeshObject* mesh = m_modeler->editMesh;
    const bool texture = m_modeler->textureEditMode && mesh && !m_objectDrag;
    CVector delta;
    if (texture) {
        const double scale = m_textureScale > 0.0 ? m_textureScale : 1.0;
        // Window y grows downwards, so the y difference is taken the other way round to make an
        // upward drag positive.
        delta = CVector((x - m_lastX) / scale, (m_lastY - y) / scale, 0.0);
        m_lastX = x;
        m_lastY = y;
    } else {
        // The step runs from the previous event's point, not from the press, because the target
        // has already moved by the earlier steps.
        const CSVector current = Unproject(viewport, x, y, m_pressProjection.z);
        delta = ToDouble(current - m_previousPoint);
        m_previousPoint = current;
    }
    if (m_objectDrag && m_modeler->moveAlongNormals) {
        // A whole object "along its normals": the step's length (signed by the sum of its components)
        // replaces its x component; no constraint applies.
        const double length = delta.Length();
        // A step of (1, 2, 2) has length 3 and a positive sum, so x becomes 3 while y and z stay
        // 2.
        delta.x = delta.x + delta.y + delta.z < 0.0 ? -length : length;
    } else {
        delta = Constrained(m_modeler, delta);
    }
    if (m_objectDrag) {
        C3DObject* selected = m_modeler->GetSelectedObject();
        if (!selected)
            return;
        // The same step moves either the pivot alone or the object's origin, as decided at the
        // press.
        if (m_handleDrag)
            selected->SetWorldPivot(selected->GetWorldPivot() + delta);
        else
            selected->SetWorldOrigin(selected->GetWorldOrigin() + delta);
        m_modeler->modified = 1;
        m_modeler->NotifyView(KTModeler::kNotifyObjectMoved);
    } else if (texture) {
        mesh->OffsetSelectedTexture(CSVector2D(float(delta.x), float(delta.y)));
    } else if (mesh) {
        // For vertices the move along normals is left to MoveSelected; the length rule above
        // applies to whole objects only.
        mesh->MoveSelected(delta, m_modeler->moveAlongNormals != 0, m_modeler->smoothNormalsForMoves != 0);
    }
    m_modeler->InvalidateDuringDrag();
}

void KTModelerToolMover::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons,
                                    int modifiers) {
    if (InDrag(viewport)) {
        FinishDrag();
        return;
    }
    if (!m_hovering && m_fallback)
        m_fallback->OnButtonUp(viewport, x, y, buttons, modifiers);
}

void KTModelerToolMover::ApplySettings() {
    m_modeler->InvalidateViews();
}

void KTModelerToolMover::DrawOverlay(KTModelerViewportController* viewport) {
    // The mover shows the pivot marker only during its own drag, whereas the rotator and scaler
    // show it all the time.
    if (m_dragging)
        m_modeler->DrawPivotMarker(viewport);
    else if (!m_hovering && m_fallback)
        m_fallback->DrawOverlay(viewport);
}

// --- Rotator and scaler

KTModelerToolPivoted::KTModelerToolPivoted(KTModeler* modeler, KTModelerTool* fallback, int cursorId,
                                           uint32_t stepId)
    : KTModelerToolTransform(modeler, fallback, cursorId), m_stepId(stepId) {}

void KTModelerToolPivoted::Activate() {
    m_modeler->SetCurrentTool(this);
    m_dragging = 0;
    m_hovering = 0;
    m_objectDrag = 0;
    // The selection is counted before RecomputePivot, which in the base class only reads the
    // stored centre.
    if (m_modeler->meshEditMode && m_modeler->editMesh)
        SelectionCentre(m_modeler->editMesh);
    RecomputePivot(true);
}

void KTModelerToolPivoted::Reset() {
    RecomputePivot(true);
}

void KTModelerToolPivoted::RecomputePivot(bool redraw) {
    // The zero centre is also the result for kPivotOrigin, which matches neither of the mode tests
    // below.
    m_centre = CSVector();
    if (!m_modeler->meshEditMode) {
        // In object mode the pivot mode plays no part: the centre is the selected object's own
        // pivot.
        if (C3DObject* selected = m_modeler->GetSelectedObject()) {
            m_centre = ToFloat(selected->GetWorldPivot());
        } else {
            m_modeler->pivotPoint = CSVector();
            // With no object selected the views are redrawn whatever the redraw argument says.
            m_modeler->Redraw();
            return;
        }
    } else if (CMeshObject* mesh = m_modeler->editMesh) {
        // A virtual call: the rotator also answers true in texture edit mode, which overrides the
        // origin and user modes there.
        if (CentreFollowsSelection())
            m_centre = mesh->GetSelectionWorldCentre();
        else if (m_pivotMode == kPivotUser)
            m_centre = m_userPoint;
    }
    m_modeler->pivotPoint = m_centre;
    if (redraw)
        m_modeler->Redraw();
}

bool KTModelerToolPivoted::BeginDrag(KTModelerViewportController* viewport, int x, int y) {
    m_objectDrag = m_modeler->meshEditMode ? 0 : 1;
    if (!m_objectDrag) {
        if (CMeshObject* mesh = m_modeler->editMesh) {
            m_dragging = 1;
            // The snapshot step is opened and closed here, while the object step below stays open
            // for FinishDrag to end.
            SnapshotStep(m_modeler, mesh, m_stepId);
            mesh->MarkNormalsAroundSelection();
        }
    } else if (m_modeler->GetSelectedObject()) {
        m_dragging = 1;
        BeginUndoStepById(m_stepId, m_modeler);
    }
    // Without an edit mesh or a selected object neither branch has opened an undo step, and the
    // press fields below keep their old values.
    if (!m_dragging)
        return false;
    // m_centre is taken as the last RecomputePivot left it; the press does not refresh it.
    m_pressProjection = Project(viewport, m_centre);
    m_pressPoint = Unproject(viewport, x, y, m_pressProjection.z);
    m_previousPoint = m_pressPoint;
    m_lastX = x;
    m_lastY = y;
    return true;
}

KTModelerToolRotator::KTModelerToolRotator(KTModeler* modeler, KTModelerTool* fallback)
    : KTModelerToolPivoted(modeler, fallback, 3, kRotateStepId) {}

bool KTModelerToolRotator::CentreFollowsSelection() const {
    return m_pivotMode == kPivotSelection || m_modeler->textureEditMode;
}

void KTModelerToolRotator::RecomputePivot(bool redraw) {
    // The base version reads the stored centre, so the count has to be renewed before it runs.
    if (m_modeler->meshEditMode && m_modeler->editMesh && CentreFollowsSelection())
        SelectionCentre(m_modeler->editMesh);
    KTModelerToolPivoted::RecomputePivot(redraw);
}

void KTModelerToolRotator::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                                        int modifiers) {
    if (PassPress(viewport, x, y, buttons, modifiers))
        return;
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
    BeginDrag(viewport, x, y);
}

void KTModelerToolRotator::OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons,
                                  int modifiers) {
    if (!InDrag(viewport)) {
        if (!m_hovering && m_fallback)
            m_fallback->OnDrag(viewport, x, y, buttons, modifiers);
        return;
    }
    KTModelerTool::OnDrag(viewport, x, y, buttons, modifiers);
    CMeshObject* mesh = m_modeler->editMesh;
    const bool texture = m_modeler->textureEditMode && mesh && !m_objectDrag;
    // Directions from the centre to the previous and to the current pointer position. The turn
    // from a to b is this event's rotation.
    CVector a, b;
    if (texture) {
        // Texture rotation works in window pixels around the projected centre, with y flipped so
        // that up is positive.
        a = CVector(m_lastX - m_pressProjection.x, m_pressProjection.y - m_lastY, 0.0);
        b = CVector(x - m_pressProjection.x, m_pressProjection.y - y, 0.0);
        m_lastX = x;
        m_lastY = y;
    } else {
        const CSVector current = Unproject(viewport, x, y, m_pressProjection.z);
        a = ToDouble(m_previousPoint - m_centre);
        b = ToDouble(current - m_centre);
        m_previousPoint = current;
    }
    // A pointer exactly on the centre has no direction, so the event turns nothing. The previous
    // position has already been advanced, and the next event measures from there.
    if (!a.Normalize() || !b.Normalize())
        return;
    CVector e;
    // The cross product gives the axis and the sense of the turn: a = (1, 0, 0) and b = (0, 1, 0)
    // give e = (0, 0, 1) and an angle of 90 degrees. The constraint then removes the components of
    // the axis that are not free, but the angle is still the full one between a and b.
    CVector::CrossProduct(a, b, e);
    e = Constrained(m_modeler, e);
    // Happens when the pointer has not turned around the centre or when the constraint removed the
    // whole axis. In texture mode the axis has only a z component, so nothing turns unless z is
    // free.
    if (e.Length() < 1e-10)
        return;
    e.Normalize();
    // Rounding can put the dot product of two unit vectors just past 1.
    const double angle = std::acos(std::clamp(a.Dot(b), -1.0, 1.0));
    if (m_objectDrag) {
        C3DObject* selected = m_modeler->GetSelectedObject();
        if (!selected)
            return;
        CTransform ancestors;
        selected->GetWorldTransform(ancestors, false, nullptr);
        // The matrix can change the axis' length, hence the second normalisation; an axis that
        // collapses to zero ends the event.
        CVector axis = ancestors.matrix.TransformVector(e);
        if (!axis.Normalize())
            return;
        selected->RotateAboutAxis(angle * 180.0 / M_PI, axis);
        m_modeler->modified = 1;
        m_modeler->NotifyView(KTModeler::kNotifyObjectRotated);
    } else if (texture) {
        // The texture call takes the angle in radians, while the object and mesh calls take
        // degrees.
        mesh->RotateSelectedTexture(float(angle), ToFloat(e));
    } else if (mesh) {
        mesh->RotateSelectedAboutAxis(angle * 180.0 / M_PI, ToDouble(m_centre), e);
    }
    m_modeler->InvalidateDuringDrag();
}

void KTModelerToolRotator::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons,
                                      int modifiers) {
    if (InDrag(viewport)) {
        FinishDrag();
        return;
    }
    if (!m_hovering && m_fallback) {
        m_fallback->OnButtonUp(viewport, x, y, buttons, modifiers);
        // The fallback's release may have changed the selection, so a centre that follows it is
        // computed again. The call goes to the rotator's own version, which counts the selection
        // first.
        if (m_pivotMode == kPivotSelection || m_modeler->textureEditMode)
            RecomputePivot(true);
    }
}

void KTModelerToolRotator::ApplySettings() {
    m_modeler->InvalidateViews();
}

void KTModelerToolRotator::DrawOverlay(KTModelerViewportController* viewport) {
    m_modeler->DrawPivotMarker(viewport);
    if (!m_dragging && !m_hovering && m_fallback)
        m_fallback->DrawOverlay(viewport);
}

KTModelerToolScaler::KTModelerToolScaler(KTModeler* modeler, KTModelerTool* fallback)
    : KTModelerToolPivoted(modeler, fallback, 4, kScaleStepId) {}

void KTModelerToolScaler::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                                       int modifiers) {
    if (PassPress(viewport, x, y, buttons, modifiers))
        return;
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
    BeginDrag(viewport, x, y);
    // The factors of a drag are totals since the press, so each new drag starts again from 1.
    m_runningFactor = CSVector(1.0f, 1.0f, 1.0f);
}

void KTModelerToolScaler::OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons,
                                 int modifiers) {
    if (!InDrag(viewport)) {
        if (!m_hovering && m_fallback)
            m_fallback->OnDrag(viewport, x, y, buttons, modifiers);
        return;
    }
    KTModelerTool::OnDrag(viewport, x, y, buttons, modifiers);
    const CSVector current = Unproject(viewport, x, y, m_pressProjection.z);
    CSVector factors;
    bool uniform = false;
    if (m_modeler->IsUniformScale()) {
        // The uniform factor compares distances from the centre: pressed at distance 2 and now at
        // 3 gives 1.5. The test on r0 avoids dividing by a distance of almost zero.
        const double r0 = ToDouble(m_pressPoint - m_centre).Length();
        const float f = r0 > 0.00001 ? float(ToDouble(current - m_centre).Length() / r0) : kMinimumFactor;
        factors = CSVector(f, f, f);
        uniform = true;
    } else {
        // Here the centre does not matter, only the way from the press point: 5 world units along
        // an axis add 1 to its factor. Moving +5 doubles, -2.5 halves, and from -5 on the lower
        // bound holds.
        const CSVector d = current - m_pressPoint;
        factors =
            CSVector(std::max(d.x / 5.0f + 1.0f, kMinimumFactor), std::max(d.y / 5.0f + 1.0f, kMinimumFactor),
                     std::max(d.z / 5.0f + 1.0f, kMinimumFactor));
    }
    CVector mask;
    bool fx, fy, fz;
    m_modeler->GetConstraintAxes(mask, fx, fy, fz);
    // An axis that is not free keeps factor 1. The factors then need not be equal any more, so the
    // uniform path is given up even if it was chosen above.
    if (!fx || !fy || !fz) {
        if (!fx)
            factors.x = 1.0f;
        if (!fy)
            factors.y = 1.0f;
        if (!fz)
            factors.z = 1.0f;
        uniform = false;
    }
    // The target already carries the previous total, so only the quotient is applied. With totals
    // 1.2 and then 1.5 the second event applies 1.25, and 1.2 x 1.25 = 1.5. The running factor may
    // be replaced only after this division.
    const CVector applied(double(factors.x) / m_runningFactor.x, double(factors.y) / m_runningFactor.y,
                          double(factors.z) / m_runningFactor.z);
    m_runningFactor = factors;
    CMeshObject* mesh = m_modeler->editMesh;
    if (m_objectDrag) {
        C3DObject* selected = m_modeler->GetSelectedObject();
        if (!selected)
            return;
        // Equal factors can multiply the object's own scale directly. Unequal ones were measured
        // along world axes, which need not match the object's, so they go through
        // ScaleAlongWorldAxes.
        if (uniform) {
            const CVector s = selected->GetScale();
            selected->SetScale(CVector(s.x * applied.x, s.y * applied.y, s.z * applied.z));
        } else {
            selected->ScaleAlongWorldAxes(applied);
        }
        m_modeler->modified = 1;
        m_modeler->NotifyView(KTModeler::kNotifyObjectScaled);
    } else if (m_modeler->textureEditMode && mesh) {
        mesh->ScaleSelectedTexture(ToFloat(applied));
    } else if (mesh) {
        // Vertices are scaled about m_centre, while the object calls above take no centre.
        mesh->ScaleSelected(applied, ToDouble(m_centre), uniform);
    }
    m_modeler->InvalidateDuringDrag();
}

void KTModelerToolScaler::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons,
                                     int modifiers) {
    if (InDrag(viewport)) {
        FinishDrag();
        return;
    }
    if (!m_hovering && m_fallback) {
        m_fallback->OnButtonUp(viewport, x, y, buttons, modifiers);
        // Unlike the rotator, the scaler does not treat texture edit mode as a reason to follow
        // the selection.
        if (m_pivotMode == kPivotSelection)
            RecomputePivot(true);
    }
}

void KTModelerToolScaler::ApplySettings() {
    // The mover's and rotator's versions only redraw. This one also renews all normals of the edit
    // mesh when full recomputation is on.
    if (m_modeler->fullRecompute && m_modeler->editMesh)
        m_modeler->editMesh->RecomputeAllNormals();
    m_modeler->InvalidateViews();
}

void KTModelerToolScaler::DrawOverlay(KTModelerViewportController* viewport) {
    m_modeler->DrawPivotMarker(viewport);
    // During a drag the press point is marked too, since both ways of computing the factors
    // measure from it.
    if (m_dragging)
        DrawPressMarker(viewport, m_pressPoint);
    else if (!m_hovering && m_fallback)
        m_fallback->DrawOverlay(viewport);
}
