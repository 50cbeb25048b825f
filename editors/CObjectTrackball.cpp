/*
 * Draws the selected object, or the viewing camera itself, inside a ball and turns it as the mouse
 * drags. SetObjects takes the viewer and the object, and UpdateFromSelection derives the ball's
 * radius from the object's bounds. A press opens an undo step, moves turn the object through the
 * base class's computed axis and angle, and the release closes the step, so m_stepOpen ties the
 * three handlers together. Render picks one of four pictures from the same two pointers. In roll
 * mode the constraint getters report the z axis alone.
 */
#include "editors/CObjectTrackball.h"

#include "foundation/UndoManager.h"
#include "scene/C3DObject.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

// DrawOtherObject clears both bits for its first pass and adds back only kDrawSecondPass for the
// second.
constexpr uint32_t kSecondPassFlags = kDrawSecondPass | kDrawMarkedSeen;

// The display-mode bits of the viewer's drawing flags (the low byte the scene views use too).
uint32_t ViewerDisplayMode(const C3DObject* viewer) {
    // A null viewer, or one that is no camera, fails the cast and yields 0, so no display-mode
    // bits are added.
    const auto* camera = dynamic_cast<const CCameraObject*>(viewer);
    return camera != nullptr ? camera->GetViewOptions() & 0xFFu : 0u;
}

CSceneObject* SceneOf(const C3DObject* object) {
    return object != nullptr ? dynamic_cast<CSceneObject*>(object->GetScene()) : nullptr;
}

void SetMaterial(GLenum what, float r, float g, float b) {
    const float v[4] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

} // namespace

CObjectTrackball::CObjectTrackball(long style, const wxRect& rect, wxWindow* parent)
    : CGLTrackBall(style, rect, parent, kControlId) {
    // The drawing parameters keep the address of this ball's own context, so they are good only as
    // long as the ball lives.
    m_parameters.drawFlags = m_drawFlags;
    m_parameters.glContext = &m_context;
    m_parameters.referenceSize = m_radius;
}

CObjectTrackball::~CObjectTrackball() {
    // A drag cut short by the window's end still closes its step.
    if (m_stepOpen)
        UndoManager::EndStep();
}

bool CObjectTrackball::IsRollMode() const {
    return m_object != nullptr && m_object->GetTransform() != nullptr && m_object->GetTransform()->IsPathMode();
}

bool CObjectTrackball::IsTurningAllowed() const {
    // A null object is refused here, which lets HandleMouseMove use m_object once this has passed.
    if (m_object == nullptr || m_object->IsLocked())
        return false;
    return m_object != m_viewer || (m_viewer->GetObjectFlags() & C3DObject::kUserObject) != 0;
}

// Roll mode overrides whatever constraint is set in the base class without changing it, so the
// user's choice is back as soon as an ordinary object is selected.
int CObjectTrackball::GetConstraintMode() const {
    return IsRollMode() ? kAboutZ : CGLTrackBall::GetConstraintMode();
}

bool CObjectTrackball::IsConstraintMode2() const {
    return IsRollMode() ? false : CGLTrackBall::IsConstraintMode2();
}

bool CObjectTrackball::IsConstraintMode3() const {
    return IsRollMode() ? false : CGLTrackBall::IsConstraintMode3();
}

bool CObjectTrackball::IsConstraintMode4() const {
    return IsRollMode() ? true : CGLTrackBall::IsConstraintMode4();
}

// ---------------------------------------------------------------------------------------------
// Objects

void CObjectTrackball::SetObjects(C3DObject* viewer, C3DObject* object) {
    m_viewer = viewer;
    // The textures are found through the old object's scene, so this must come before m_object is
    // replaced, and the old object must still exist at the call.
    if (m_object != nullptr)
        ReleaseSceneTextures(SceneOf(m_object));
    m_object = object;
    m_drawFlags = m_idleFlags | kDrawChildren;
    UpdateFromSelection();
    RedrawNow();
}

void CObjectTrackball::Clear() {
    if (m_object != nullptr)
        ReleaseSceneTextures(SceneOf(m_object));
    m_viewer = nullptr;
    m_object = nullptr;
    UpdateFromSelection();
    RedrawNow();
}

// Both pointers stay set, so the same object can be drawn again later.
void CObjectTrackball::OnContextGoing() {
    if (m_object != nullptr)
        ReleaseSceneTextures(SceneOf(m_object));
}

void CObjectTrackball::UpdateFromSelection() {
    // The 10 stands when there is no object or viewer, in roll mode, and for a viewer without
    // kFreeCamera, which is drawn as a bare sphere or dial with no size to fit.
    double radius = 10.0;
    if (m_object != nullptr && m_viewer != nullptr && !IsRollMode()) {
        if (m_object == m_viewer) {
            const auto* camera = dynamic_cast<const CCameraObject*>(m_viewer);
            if (camera != nullptr && (camera->GetCameraFlags() & CCameraObject::kFreeCamera))
                radius = m_object->GetBounds().sphere.radius;
        } else if (m_object->IsCamera()) {
            radius = m_object->GetBounds().sphere.radius;
        } else {
            radius = m_object->GetWorldBoundingRadius();
        }
    }
    // Empty or unbounded objects would give a ball of no usable size, so zero, infinity and NaN
    // fall back to 10.
    if (radius == 0.0 || !std::isfinite(radius))
        radius = 10.0;
    SetRadius(float(radius));
    // The reference size is copied after SetRadius so that it follows the new m_radius.
    m_parameters.referenceSize = m_radius;
    RedrawNow();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CObjectTrackball::HandleButtonDown(int x, int y, int keys) {
    // Cleared at each press because HandleButtonUp reads it to tell a real turn from a mere click.
    m_rotated = 0;
    if (IsTurningAllowed()) {
        // The step is opened before any move can change the object, so the whole drag is undone at
        // once.
        BeginUndoStepById(kUndoStepNameId);
        m_stepOpen = true;
        m_drawFlags = m_dragFlags | kDrawChildren;
        NotifyParent(kControlId, kStepApplied);
    }
    CGLTrackBall::HandleButtonDown(x, y, keys);
}

void CObjectTrackball::HandleMouseMove(int x, int y, int keys) {
    // The tests below run left to right, so ComputeRotation is reached only in a drag that may
    // turn the object.
    CGLTrackBall::HandleMouseMove(x, y, keys);
    // Only a drag that opened its step turns, whatever was selected since.
    if (!m_dragging || !m_stepOpen || !IsTurningAllowed() || !ComputeRotation(keys, x, y, true) ||
        m_object == nullptr || m_viewer == nullptr)
        return;
    if (IsRollMode()) {
        // m_angle is in degrees and the roll in radians. With the axis towards +z, an angle of 90
        // lowers the roll by about 1.571; with it towards -z the roll rises by as much.
        const double turn = m_angle * M_PI / 180.0;
        const double roll = m_object->GetTransform()->GetRotationScalar();
        m_object->SetRoll(m_axis.z >= 0.0f ? roll - turn : roll + turn);
    } else {
        CSVector axis = m_axis;
        axis.Normalize();
        CTransform t;
        // When the camera turns itself there is no second space to convert from, and t stays as
        // constructed.
        if (m_object != m_viewer)
            m_object->GetWorldTransform(t, false, m_viewer);
        // From the viewer's space into the object's parent space.
        t.matrix.TransformSVectorsTransposed(&axis, 1);
        m_object->RotateAboutAxis(m_angle, CVector(axis.x, axis.y, axis.z));
    }
    StepApplied(kControlId);
}

void CObjectTrackball::HandleButtonUp(int x, int y, int keys) {
    CGLTrackBall::HandleButtonUp(x, y, keys);
    if (!m_stepOpen)
        return;
    // Cleared along with EndStep so that the destructor does not close the same step twice.
    m_stepOpen = false;
    UndoManager::EndStep();
    m_drawFlags = m_idleFlags | kDrawChildren;
    if (m_rotated) {
        RedrawNow();
        NotifyParent(kControlId, kDragEnded);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CObjectTrackball::Render() {
    // OpenGL clears the depth buffer only while depth writes are on, so they are enabled before
    // ClearToEye.
    glDepthMask(GL_TRUE);
    ClearToEye();
    glDisable(GL_DEPTH_TEST);
    if (m_object == nullptr)
        DrawSphere();
    else if (IsRollMode())
        DrawDial();
    else if (m_object != m_viewer)
        DrawOtherObject();
    else
        DrawViewer();
    glEnable(GL_DEPTH_TEST);
    glFlush();
}

void CObjectTrackball::DrawDial() {
    const double r = m_radius;
    const double roll = m_object->GetTransform()->GetRotationScalar() * 180.0 / M_PI;
    // Turning about -z makes a positive roll run clockwise on the screen, and the sphere turns
    // with the arrow.
    glRotated(roll, 0, 0, -1);
    DrawSphere();
    // This brings the local -z axis to point up, so the arrow built along -z stands upright at
    // roll 0.
    glRotated(90.0, 1, 0, 0);
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    if (GLUquadric* quadric = gluNewQuadric()) {
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricNormals(quadric, GLU_SMOOTH);
        SetMaterial(GL_EMISSION, 0, 0, 0);
        SetMaterial(GL_AMBIENT, 0, 0, 0);
        SetMaterial(GL_DIFFUSE, 0, 1, 0);
        SetMaterial(GL_SPECULAR, 0, 1, 0);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128.0f);
        gluDisk(quadric, 0, 0.035 * r, 16, 1);
        // With r = 10 the shaft runs from 7 back to the centre, and the red head reaches from 7 to
        // its tip at 10, on the sphere's edge.
        glTranslated(0, 0, -0.7 * r);
        gluCylinder(quadric, 0.035 * r, 0.035 * r, 0.7 * r, 16, 1);
        SetMaterial(GL_DIFFUSE, 1, 0, 0);
        SetMaterial(GL_SPECULAR, 1, 0, 0);
        gluDisk(quadric, 0, 0.1 * r, 16, 1);
        glTranslated(0, 0, -0.3 * r);
        gluCylinder(quadric, 0, 0.1 * r, 0.3 * r, 16, 1);
        gluDeleteQuadric(quadric);
    }
    glPopMatrix();
}

void CObjectTrackball::DrawOtherObject() {
    DrawSphere();
    if (m_viewer == nullptr)
        return;
    glDisable(GL_LIGHT1);
    CTransform t;
    m_object->GetWorldTransform(t, false, m_viewer);
    uint32_t mode = ViewerDisplayMode(m_viewer);
    // A filled picture drops to flat during the drag; the whole mode is replaced, not just one
    // bit.
    if (m_dragging && (mode & kDrawFilled))
        mode = kDrawFlat;
    const bool camera = m_object->IsCamera() != 0;
    m_parameters.drawFlags = m_drawFlags | mode | kDrawViewScaleGlyphs | kDrawSelectedAxes;
    if (camera)
        m_parameters.drawFlags |= kDrawNoPathHandles;
    else
        glEnable(GL_LIGHT1);
    if (m_parameters.drawFlags & 0x7u)
        glEnable(GL_DEPTH_TEST);
    const CVector worldPivot = m_object->GetWorldPivot();
    const CSVector pivotF(float(worldPivot.x), float(worldPivot.y), float(worldPivot.z));
    const CSVector pivot = m_viewer->GetTransform()->inverseMatrix.TransformSPoint(pivotF);
    glPushMatrix();
    // OpenGL applies the later matrix first: the object goes into the viewer's space, then is
    // shifted by minus its pivot. A pivot at (0, 0, -50) there is moved by +50 in z and lands in
    // the ball's centre.
    glTranslatef(-pivot.x, -pivot.y, -pivot.z);
    glMultMatrixd(t.matrix.Data());
    if (CSceneObject* scene = SceneOf(m_viewer))
        scene->SetupLightsForViewer(m_viewer);
    m_parameters.SetCamera(m_viewer);
    const uint32_t flags = m_parameters.drawFlags;
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    m_parameters.drawFlags = flags & ~kSecondPassFlags;
    m_object->Draw(&m_parameters);
    // The second pass blends over the first. It leaves the depth buffer alone, so what it draws
    // does not hide what it draws next.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_parameters.drawFlags = flags | kDrawSecondPass;
    m_object->Draw(&m_parameters);
    // Depth writes, blending and culling are put back for whatever is drawn afterwards.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

void CObjectTrackball::DrawViewer() {
    const auto* camera = dynamic_cast<const CCameraObject*>(m_viewer);
    if (camera == nullptr || !(camera->GetCameraFlags() & CCameraObject::kFreeCamera)) {
        DrawSphere();
        return;
    }
    uint32_t mode = ViewerDisplayMode(m_viewer);
    if (mode & kDrawFilled)
        mode = kDrawFlat;
    m_parameters.drawFlags = m_drawFlags | mode | kDrawNoPathHandles;
    DrawSphere();
    if (m_parameters.drawFlags & 0x7u)
        glEnable(GL_DEPTH_TEST);
    // The bounds are refreshed before their centre is read, as the shift below puts that centre in
    // the middle of the ball.
    m_object->UpdateBounds();
    const auto& centre = m_object->GetBounds().sphere.center;
    glPushMatrix();
    glTranslated(-centre.x, -centre.y, -centre.z);
    m_object->Draw(&m_parameters);
    glPopMatrix();
}
