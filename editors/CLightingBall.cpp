/*
 * Draws a scene's lights as glyphs on a ball, picks them with GL selection and turns the selected
 * one with the mouse. A press picks through PickLight, ProcessPickHits and SelectPickedLight and
 * opens an undo step if a light is then selected; moves turn that light, and the release ends the
 * step and notifies the parent. m_pickedLight is what the last pick found, while m_selectedLight
 * can survive a press on empty space. Drawing and picking must apply the same eye offset and
 * viewer rotation, or clicks would miss the glyphs.
 */
#include "editors/CLightingBall.h"

#include "foundation/UndoManager.h"
#include "render/KTGLPickNames.h"
#include "scene/C3DObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>

CLightingBall::CLightingBall(long style, const wxRect& rect, wxWindow* parent)
    : CGLTrackBall(style, rect, parent, kControlId) {
    m_parameters.drawFlags = m_drawFlags;
    m_parameters.glContext = &m_context;
    SetRadius(kBallRadius);
}

CLightingBall::~CLightingBall() {
    // A ball destroyed during a drag gets no button-up, so its open step is ended here.
    if (m_stepOpen)
        UndoManager::EndStep();
}

void CLightingBall::SetViewer(C3DObject* viewer) {
    m_viewer = viewer;
    m_scene = viewer != nullptr ? dynamic_cast<CSceneObject*>(viewer->GetScene()) : nullptr;
    Redraw();
}

void CLightingBall::Clear() {
    m_viewer = nullptr;
    m_scene = nullptr;
    m_selectedLight = nullptr;
    Redraw();
}

void CLightingBall::SetSelectedLight(C3DObject* light) {
    if (m_selectedLight != nullptr)
        m_selectedLight->Deselect(0);
    m_selectedLight = light;
    if (light != nullptr)
        light->Select(0);
    Redraw();
}

void CLightingBall::Redraw() {
    RedrawNow();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CLightingBall::DrawBallSphere() {
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (!lighting)
        glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    if (GLUquadric* quadric = gluNewQuadric()) {
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricDrawStyle(quadric, GLU_FILL);
        glPushMatrix();
        SetSphereMaterial();
        // With the depth test off GL writes no depth either, so the sphere leaves nothing in the
        // depth buffer that could hide a glyph. Its radius here is 2.05 - 0.05 = 2.
        glDisable(GL_DEPTH_TEST);
        gluSphere(quadric, m_radius - kGlyphInset, 32, 32);
        glEnable(GL_DEPTH_TEST);
        glPopMatrix();
        gluDeleteQuadric(quadric);
    }
    if (!lighting)
        glDisable(GL_LIGHTING);
}

void CLightingBall::DrawGlyphs(CDrawingParameters& parameters) {
    if (m_scene != nullptr)
        m_scene->DrawSystemLightGlyphs(&parameters, m_radius - kGlyphInset);
}

void CLightingBall::Render() {
    ClearToEye();
    glDisable(GL_DEPTH_TEST);
    if (m_viewer == nullptr) {
        DrawBallSphere();
        return;
    }
    glMultMatrixd(m_viewer->GetTransform()->GetRotationMatrix().Data());
    // The sphere leaves the depth test on: the glyphs hide each other but never behind the sphere.
    DrawBallSphere();
    m_parameters.drawFlags = m_drawFlags;
    DrawGlyphs(m_parameters);
}

// ---------------------------------------------------------------------------------------------
// Picking

void CLightingBall::PickLight(int x, int y) {
    if (m_viewer == nullptr || !BeginGL())
        return;
    CDrawingParameters parameters;
    parameters.glContext = &m_context;
    m_context.GetPickNames().Clear();
    m_pickBuffer.fill(0);
    glSelectBuffer(GLsizei(kPickBufferSize), m_pickBuffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // GL counts y from the bottom: in a window 200 high, a click at y 30 becomes 170. The pick
    // matrix has to precede the perspective to narrow it to the 3 by 3 pixels round the mouse.
    gluPickMatrix(x, m_viewport[3] - y, 3, 3, m_viewport);
    gluPerspective(m_fieldOfView, m_aspect, kNearPlane, kFarPlane);
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z);
    glMultMatrixd(m_viewer->GetTransform()->GetRotationMatrix().Data());
    parameters.drawFlags = m_idleFlags | kDrawPicking;
    DrawGlyphs(parameters);
    // ClearToEye reloads only the modelview matrix, so a pick projection left on the stack would
    // spoil the next picture.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glFlush();
    m_hitCount = glRenderMode(GL_RENDER);
    ProcessPickHits(m_pickBuffer.data(), m_hitCount);
    EndGL();
}

void CLightingBall::ProcessPickHits(const uint32_t* buffer, int hitCount) {
    if (hitCount == 0) {
        // Nothing under the mouse: the selection stays.
        m_pickedLight = nullptr;
        return;
    }
    // An overflow (-1) still gives the records that fit in the buffer's first words.
    const auto hits = KTGLPickNames::ReadHits(buffer, kPickWords, hitCount < 0 ? INT_MAX : hitCount);
    const KTGLHitRecord* nearest = nullptr;
    // Only records with exactly four names count. The smallest depth wins: of 900 and 400 the
    // second is taken, and on a tie the earlier record stays.
    for (const KTGLHitRecord& hit : hits)
        if (hit.names.size() == 4 && (nearest == nullptr || hit.minDepth < nearest->minDepth))
            nearest = &hit;
    // If there were hits but none leads to a light, this stays null and SelectPickedLight drops
    // the selection, unlike a press with no hits.
    C3DObject* object = nullptr;
    if (nearest != nullptr) {
        auto* named = static_cast<C3DObject*>(m_context.GetPickNames().ObjectOf(nearest->names[0]));
        object = dynamic_cast<CLightObject*>(named);
    }
    m_pickedLight = object;
    SelectPickedLight();
}

void CLightingBall::SelectPickedLight() {
    if (m_pickedLight != m_selectedLight)
        m_selectionChanged = 1;
    if (m_selectedLight != nullptr)
        m_selectedLight->Deselect(0);
    m_selectedLight = m_pickedLight;
    if (m_selectedLight != nullptr)
        m_selectedLight->Select(0);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CLightingBall::HandleButtonDown(int x, int y, int keys) {
    if (m_viewer != nullptr) {
        m_rotated = 0;
        m_selectionChanged = 0;
        PickLight(x, y);
        // The selected light need not be under the mouse: a press beside the glyphs keeps the
        // selection, so a drag can start anywhere on the ball.
        if (m_selectedLight != nullptr) {
            BeginUndoStepById(kUndoStepNameId);
            m_stepOpen = true;
            m_drawFlags = m_dragFlags;
        }
    }
    CGLTrackBall::HandleButtonDown(x, y, keys);
}

void CLightingBall::HandleMouseMove(int x, int y, int keys) {
    CGLTrackBall::HandleMouseMove(x, y, keys);
    // Only a drag that opened its step turns, whatever was selected since.
    if (!m_dragging || !m_stepOpen || !ComputeRotation(keys, x, y, true) || m_selectedLight == nullptr ||
        m_viewer == nullptr)
        return;
    // ComputeRotation was told to advance the anchor, so m_angle covers only the stretch since the
    // last produced step and the turns add up.
    CSVector axis = m_axis;
    axis.Normalize();
    CTransform t;
    m_selectedLight->GetWorldTransform(t, false, m_viewer);
    // From the viewer's space into the light's parent space.
    t.inverseMatrix.TransformSVectors(&axis, 1);
    m_axis = axis;
    m_selectedLight->RotateAboutAxis(m_angle, CVector(axis.x, axis.y, axis.z));
    StepApplied(kTrackballId);
}

void CLightingBall::HandleButtonUp(int x, int y, int keys) {
    CGLTrackBall::HandleButtonUp(x, y, keys);
    // The step is ended before any notification goes out, and before the viewer is tested, so it
    // closes even if the viewer was cleared during the drag.
    const bool opened = m_stepOpen;
    m_stepOpen = false;
    if (opened) {
        UndoManager::EndStep();
        m_drawFlags = m_idleFlags;
    }
    if (m_viewer == nullptr)
        return;
    if (m_selectionChanged)
        NotifyParent(kControlId, kSelectionChanged);
    if (!opened)
        return;
    if (m_rotated) {
        RedrawNow();
        NotifyParent(kTrackballId, kDragEnded);
    } else if (m_pickedLight == nullptr) {
        // A click on the empty sphere lets the light go.
        if (m_selectedLight != nullptr)
            m_selectedLight->Deselect(0);
        // The press hit nothing, so m_selectionChanged was not set and the notice below is the
        // only one about the selection.
        m_selectedLight = nullptr;
        NotifyParent(kControlId, kSelectionChanged);
    } else if (m_selectionChanged) {
        RedrawNow();
    }
}
