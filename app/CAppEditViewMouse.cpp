// The edit view's drags: moving, rotating and scaling objects and panning, orbiting, rolling and
// dollying the viewed camera with the mouse; the releases that select; nudging with the arrow keys.
#include "app/CAppEditView.h"

#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/CMatrix.h"
#include "foundation/UndoManager.h"
#include "pages/KTImageButtons.h"
#include "platform/MessageBox.h"
#include "render/CDrawingParameters.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <wx/event.h>

#include <algorithm>
#include <cmath>

namespace {

// The three step ids are passed to BeginUndoStepById, which opens the undo step that groups one
// drag or one run of nudges.
constexpr unsigned kMoveStep = 6033;
constexpr unsigned kScaleStep = 6054;
constexpr unsigned kNudgeStep = 6032;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;
// The camera's transform flag of an orbiting camera.
constexpr uint32_t kOrbitCamera = 0x1;
// Object flags: follow the pivot when nudged unless the second is set.
constexpr uint32_t kNudgesPivot = 0x80000;
// Wins over kNudgesPivot: an object with both flags set is nudged by its origin.
constexpr uint32_t kNudgesOrigin = 0x100000;
// A camera that updates the other views while it moves.
constexpr uint32_t kLiveCamera = 0x200;

// acos of a dot product of unit vectors that rounding may have pushed past 1.
double SafeAcos(double dot) {
    // Without the clamp a dot product such as 1.0000001 would make acos return NaN, and the NaN
    // would spread into the rotation.
    return std::acos(std::clamp(dot, -1.0, 1.0));
}

CVector ToVector(const CSVector& v) {
    return CVector(v.x, v.y, v.z);
}

double Length(const CSVector& v) {
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

bool IsOrbiting(const C3DObject* camera) {
    return camera != nullptr && (camera->GetTransform()->transformFlags & kOrbitCamera) != 0;
}

// A move of the object (or its pivot) is refused when a child is locked, or without children when the
// object itself is.
bool RefusesMove(const C3DObject* object) {
    // With children present the object's own lock is not consulted, and only the direct children
    // are looked at, not their descendants.
    C3DObjectList* children = object->GetChildren();
    if (children == nullptr || children->IsEmpty())
        return object->IsLocked();
    for (KTPosition pos = children->GetHeadPosition(); pos != nullptr;) {
        const auto* child = dynamic_cast<const C3DObject*>(children->GetNext(pos));
        if (child != nullptr && child->IsLocked())
            return true;
    }
    return false;
}

bool IsCameraOrLight(const C3DObject* object) {
    return object->IsCamera() || object->IsLight();
}

// Carries a direction, not a position, through the object's world transform, so callers add the
// result to a point themselves.
CVector WorldVector(const C3DObject* object, bool includeSelf, const C3DObject* reference, const CVector& v) {
    CTransform world;
    object->GetWorldTransform(world, includeSelf, reference);
    return world.matrix.TransformVector(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

CVector CAppEditView::TrackballPoint(int x, int y) const {
    const KTProjection& p = GetProjection();
    const double W = p.viewportWidth, H = p.viewportHeight;
    const double r = (H != 0.0 && W / H < 1.0 ? W : H) / 2.0;
    const double px = x + p.outputOffsetX - p.outputWidth / 2.0;
    const double py = p.outputHeight / 2.0 - (y + p.outputOffsetY);
    const double squared = r * r - px * px - py * py;
    return CVector(px, py, squared > 0.0 ? std::sqrt(squared) : 0.0);
}

// Measures in world units how far the mouse is from a point. The point is projected to get its
// window depth, x and y are replaced by the mouse's, and the result is projected back, so both
// ends lie at the same window depth.
double CAppEditView::WindowDistance(C3DObject*, const CVector& point, const CVector& windowPoint) const {
    CVector at = WorldToWindow(point);
    at.x = windowPoint.x;
    at.y = windowPoint.y;
    return (WindowToWorld(at) - point).Length();
}

uint32_t CAppEditView::PressDragFlags(uint32_t mask) const {
    // Without a camera only the added flags count. If either of the two lowest bits is set, bit 0
    // is swapped for bit 2: 0x1 becomes 0x4, and 0x3 becomes 0x6.
    uint32_t flags = (m_camera != nullptr ? m_camera->GetViewOptions() & mask : 0) | m_addedDrawingFlags;
    if (flags & 0x3)
        flags = (flags & ~0x1u) | 0x4;
    return flags;
}

// A step still open from an earlier press is ended first, so a second button pressed during a drag
// doesn't leave two steps open. m_dragStepOpen keeps whether the new step really began, and so
// whether CloseDragStep has one to end.
void CAppEditView::OpenDragStep(unsigned stringId) {
    if (m_dragStepOpen)
        UndoManager::EndStep();
    m_dragStepOpen = BeginUndoStepById(stringId);
}

void CAppEditView::CloseDragStep() {
    if (m_dragStepOpen)
        UndoManager::EndStep();
    m_dragStepOpen = false;
}

void CAppEditView::RefreshTimeLine() {
    if (CAppDoc* doc = GetAppDoc())
        if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
            animation->RefreshTimeLine();
}

// ---------------------------------------------------------------------------------------------
// Presses

void CAppEditView::OnLeftDown(wxMouseEvent& event) {
    if (IsRenderRunning()) {
        platform::Beep();
        return;
    }
    const int x = event.GetX(), y = event.GetY();
    // While a view button is held down the press belongs to that button, so the base class doesn't
    // get to handle it.
    if (m_pressedButton == nullptr)
        CAppView::OnLeftDown(event);
    CAppDoc* doc = GetAppDoc();
    C3DObject* object = m_manipulated;
    if (!(m_editFlags & kEditDollyButton) && object != nullptr && doc != nullptr) {
        // Cameras and lights can't be scaled: the mode is switched off for them, and the flags are
        // read again below so that the same press starts a move instead.
        const bool scaleMode = (doc->GetFlags() & CAppDoc::kFlagScaleMode) != 0;
        if (scaleMode && IsCameraOrLight(object))
            doc->ClearFlagBits(CAppDoc::kFlagScaleMode);
        if (!(doc->GetFlags() & CAppDoc::kFlagScaleMode)) {
            if (object == m_camera) {
                if (m_camera->GetCameraFlags() & CCameraObject::kUserCamera)
                    OpenDragStep(kMoveStep);
                if (m_viewFlags & kMovePivot) {
                    // m_lastPoint changes its meaning with the kind of drag: a world position for
                    // a pivot, path point or origin, but a window position for panning and
                    // orbiting. The move handlers must read it the same way.
                    m_lastPoint = m_camera->GetWorldPivot();
                } else {
                    m_lastPoint = CVector(x, y, 0);
                    if (IsOrbiting(m_camera)) {
                        // The ring flag is set only for the length of the drag; EndMoveDrag clears
                        // it again, even if the camera never moved.
                        m_camera->SetCameraFlags(m_camera->GetCameraFlags() | CCameraObject::kFrustumRing);
                        // OrbitCamera measures its first turn from this unit vector and replaces
                        // it on each step it completes.
                        m_direction = TrackballPoint(x, y);
                        m_direction.Normalize();
                    }
                }
            } else {
                OpenDragStep(kMoveStep);
                m_lastPoint = (m_viewFlags & kMovePivot)       ? object->GetWorldPivot()
                              : (m_viewFlags & kMovePathPoint) ? object->GetWorldPathPoint()
                                                               : object->GetWorldOrigin();
            }
        } else {
            OpenDragStep(kScaleStep);
            // Scaling works from the values at the press: ScaleObject multiplies the start scale
            // by a ratio of distances, so rounding doesn't build up over many moves.
            m_startScale = object->GetScale();
            m_scaleCentre = object->GetWorldMatrix(false).TransformPoint(ToVector(object->GetBoundingSphere().center));
            // The lower limit of 0.01 keeps ScaleObject from dividing by zero when the press lands
            // right on the centre.
            m_startDistance = std::max(WindowDistance(object, m_scaleCentre, CVector(x, y, 0)), 0.01);
        }
        // These flags apply while the button is down; the release puts m_restFlags back.
        m_dragFlags = PressDragFlags(0xC5A9FF);
        // Cleared at the press so that the release can tell a drag, which changed something, from
        // a click, which selects.
        m_editFlags &= ~kEditChanged;
    }
    m_viewFlags &= ~kLeftThreshold;
    m_buttonDownX = x;
    m_buttonDownY = y;
}

void CAppEditView::OnRightDown(wxMouseEvent& event) {
    if (IsRenderRunning()) {
        platform::Beep();
        return;
    }
    const int x = event.GetX(), y = event.GetY();
    // The dolly button skips the base class, so the flag that sends moves to the right-button
    // branch is set here by hand.
    if (m_editFlags & kEditDollyButton)
        m_viewFlags |= kRightButton;
    else
        CAppView::OnRightDown(event);
    if (C3DObject* object = m_manipulated) {
        m_editFlags &= ~kEditChanged;
        m_dragFlags = PressDragFlags(0xC5A9FF);
        // A window position here, since DollyCamera and MoveInDepth work from the difference in y.
        m_lastPoint = CVector(x, y, 0);
        if (object != m_camera)
            OpenDragStep(kMoveStep);
        else if (!(m_viewFlags & kMovePivot))
            m_direction = WorldVector(m_camera, true, m_camera, CVector(0, 0, 1));
    }
    m_viewFlags &= ~kLeftThreshold;
    m_buttonDownX = x;
    m_buttonDownY = y;
}

// ---------------------------------------------------------------------------------------------
// Moves

void CAppEditView::OnMouseMove(wxMouseEvent& event) {
    CAppView::OnMouseMove(event);
    if (IsRenderRegionMode())
        return;
    int x = event.GetX(), y = event.GetY();
    if (!(m_viewFlags & kLeftThreshold)) {
        // A press becomes a drag only after the mouse has moved 4 pixels: (3, 2) gives 13 and is
        // ignored, (4, 0) gives 16 and counts. This keeps a slightly shaky click from moving the
        // object. Once passed, the flag holds until the next press.
        const int dx = x - m_buttonDownX, dy = y - m_buttonDownY;
        if (dx * dx + dy * dy < 16)
            return;
        m_viewFlags |= kLeftThreshold;
    }
    // Shift makes camera drags four times finer and Ctrl four times coarser; with both held, Shift
    // wins.
    m_sensitivity = (m_keys & kShiftKey) ? 0.0005 : (m_keys & kCtrlKey) ? 0.008 : 0.002;
    if (m_viewFlags & kShiftConstraint) {
        // Keeps only the axis with the larger distance from the anchor. On a tie x is held, so the
        // movement stays vertical.
        if (std::abs(x - m_anchorX) > std::abs(y - m_anchorY))
            y = m_anchorY;
        else
            x = m_anchorX;
    }
    SetViewCursor(m_cursorId);
    C3DObject* object = m_manipulated;
    CAppDoc* doc = GetAppDoc();
    if (object == nullptr || doc == nullptr)
        return;
    if (m_viewFlags & kLeftButton) {
        // The order of these tests matters: scaling comes before ring rotation, and ring rotation
        // before the camera's own drags, so a camera with a ring held is rotated, not panned.
        if ((doc->GetFlags() & CAppDoc::kFlagScaleMode) && !IsCameraOrLight(object) && object != m_camera)
            ScaleObject(object, x, y);
        else if (m_viewFlags & kRingRotation)
            RotateAboutRing(object, x, y);
        else if (object == m_camera)
            (m_viewFlags & kMovePivot) ? MoveCameraPivot(x, y)
            : IsOrbiting(m_camera)     ? OrbitCamera(x, y)
                                       : PanCamera(x, y);
        else
            MoveObject(object, x, y, (m_viewFlags & kMovePivot) != 0);
    } else if (m_viewFlags & kRightButton) {
        // Only the camera's body is dollied; its pivot goes through MoveInDepth like any other
        // object.
        if (object == m_camera && !(m_viewFlags & kMovePivot))
            DollyCamera(x, y);
        else
            MoveInDepth(object, y, (m_viewFlags & kMovePivot) != 0);
    }
}

// Shared end of most drag steps and of each nudge. It sets kEditChanged, which the releases and
// OnKeyUp test, then redraws. Moving a camera or light can change what other views show, so these
// notify the whole scene; other objects do so only if the document asks for it.
void CAppEditView::AfterDragStep(C3DObject* object, bool refreshTimeLine) {
    m_editFlags |= kEditChanged;
    CAppDoc* doc = GetAppDoc();
    if ((doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagDragRedrawsAll)) || IsCameraOrLight(object))
        NotifySceneChanged();
    else
        Redraw();
    if (refreshTimeLine)
        RefreshTimeLine();
}

bool CAppEditView::MoveObject(C3DObject* object, int x, int y, bool pivot) {
    if (RefusesMove(object))
        return false;
    // The mouse is taken back to the world at the window depth of the original hit, so the object
    // slides at that depth.
    const CVector world = WindowToWorld(CVector(x, y, m_hitWindowPoint.z));
    // Adding the difference keeps the grabbed spot under the mouse: with the hit at x = 5, the
    // origin at x = 2 and the mouse now at x = 6, the origin goes to 3, not to 6.
    const CVector point = m_lastPoint + (world - m_hitWorldPoint);
    if (point == m_lastPoint)
        return false;
    if (pivot)
        object->SetWorldPivot(point);
    else if (m_viewFlags & kMovePathPoint)
        object->SetWorldPathPoint(point);
    else
        object->SetWorldOrigin(point);
    // The next move is measured from here. The depth in m_hitWindowPoint.z is left alone so that
    // it stays the same for the whole drag.
    m_lastPoint = point;
    m_hitWorldPoint = world;
    m_hitWindowPoint.x = x;
    m_hitWindowPoint.y = y;
    AfterDragStep(object, !pivot);
    return true;
}

bool CAppEditView::MoveCameraPivot(int x, int y) {
    if (RefusesMove(m_camera))
        return false;
    // Here the mouse's movement is added in window space: the last pivot is projected, shifted by
    // the pixels moved, given the depth of the hit and projected back.
    CVector window = WorldToWindow(m_lastPoint);
    window.x += x - m_hitWindowPoint.x;
    window.y += y - m_hitWindowPoint.y;
    window.z = m_hitWindowPoint.z;
    const CVector point = WindowToWorld(window);
    if (point == m_lastPoint)
        return false;
    m_camera->SetWorldPivot(point);
    m_lastPoint = point;
    m_hitWindowPoint.x = x;
    m_hitWindowPoint.y = y;
    AfterDragStep(m_camera, false);
    return true;
}

bool CAppEditView::RotateAboutRing(C3DObject* object, int x, int y) {
    // Each step turns from the point where the drag began, not from the previous mouse position.
    const CVector start = m_drawing->dragStartPoint;
    PickAt(x, y, false);
    // No ring under the mouse: the point under it at the depth the rotation started at.
    if (m_lastHit.object == nullptr)
        m_hitWorldPoint = WindowToWorld(CVector(x, y, WorldToWindow(start).z));
    m_drawing->dragCurrentPoint = m_hitWorldPoint;
    const CVector pivot = object->GetWorldPivot();
    CVector s = start - pivot, c = m_hitWorldPoint - pivot;
    CVector axis;
    // The cross product of the two arms from the pivot gives the rotation axis and their dot
    // product the angle. When the arms are parallel or one has no length there is no usable axis,
    // and the step is dropped.
    CVector::CrossProduct(s, c, axis);
    if (axis.Length() < 0.00001 || !s.Normalize() || !c.Normalize())
        return false;
    double angle = SafeAcos(s.Dot(c)) * kRadToDeg;
    axis.Normalize();
    axis = WorldVector(object, true, nullptr, axis);
    // Snapping cuts down to a whole number of snap angles: with 15, an angle of 37 becomes 30.
    const double snap = m_drawing->snapAngle;
    if (snap > 0.0)
        angle = snap * int(angle / snap);
    // Kinds 7, 8 and 9 hold the axis to x, y or z. The angle is never negative, so the sign of the
    // axis carries the direction of the turn: (-0.2, 0.1, 0.9) under kind 7 becomes (-1, 0, 0).
    switch (m_drawing->constraintKind) {
    case 7:
        axis = CVector(axis.x < 0 ? -1 : 1, 0, 0);
        break;
    case 8:
        axis = CVector(0, axis.y < 0 ? -1 : 1, 0);
        break;
    case 9:
        axis = CVector(0, 0, axis.z < 0 ? -1 : 1);
        break;
    default:
        break;
    }
    if (angle <= 0.00001)
        return false;
    // The full angle is applied to the rotation stored at the start, so repeated moves replace
    // each other instead of adding up.
    object->SetQuaternionAndRotate(m_drawing->startRotation, angle, axis);
    AfterDragStep(object, true);
    return true;
}

bool CAppEditView::PanCamera(int x, int y) {
    // Panning speeds up with the length of the centre offset and never falls below the plain
    // sensitivity. At 0.002, a length of 50 gives 0.1 units per pixel, and lengths under 1 all
    // give 0.002.
    const double f = std::max(m_sensitivity * Length(m_camera->GetCenterOffsetToParent()), m_sensitivity);
    // Window y grows downwards, hence the minus sign.
    const double dx = f * (x - m_lastPoint.x), dy = -f * (y - m_lastPoint.y);
    m_lastPoint = CVector(x, y, 0);
    if (std::hypot(dx, dy) <= 1e-10)
        return false;
    const CVector move = WorldVector(m_camera, true, m_camera, CVector(dx, dy, 0));
    // The camera moves against the mouse, so the scene seems to follow it.
    m_camera->SetPathPosition(m_camera->GetPathPosition() - move);
    AfterDragStep(m_camera, false);
    return true;
}

bool CAppEditView::OrbitCamera(int x, int y) {
    if (x == int(m_lastPoint.x) && y == int(m_lastPoint.y))
        return false;
    if (m_camera->IsLocked())
        return false;
    CVector t = TrackballPoint(x, y);
    t.Normalize();
    const CVector previous = m_direction;
    bool changed = false;
    CAppDoc* doc = GetAppDoc();
    const bool fromButton = (m_editFlags & kEditOrbitButton) != 0;
    // Both points on the ball tilt the camera and both outside it roll it. When the mouse crosses
    // the edge nothing turns, but the new point is stored, so the next step starts without a jump.
    // A drag from the orbit button never rolls.
    if (t.z > 0.0 && previous.z > 0.0) {
        CVector axis;
        CVector::CrossProduct(t, previous, axis);
        if (!axis.Normalize())
            return false;
        const double angle = SafeAcos(previous.Dot(t)) * kRadToDeg;
        // The camera's distance from its position to its path position is laid along z, turned by
        // the mouse's rotation, taken through the camera's matrix and added to the position again.
        // Starting from the current distance is what makes this an orbit rather than a zoom.
        const double d = (m_camera->GetPathPosition() - m_camera->GetPosition()).Length();
        CTransform turn;
        turn.RotateAboutAxis(angle, axis.x, axis.y, axis.z);
        const CVector offset = m_camera->GetTransform()->matrix.TransformVector(
            turn.matrix.TransformVector(CVector(0, 0, d)));
        m_camera->SetPathPosition(offset + m_camera->GetPosition());
        changed = true;
    } else if (t.z <= 0.0 && previous.z <= 0.0 && !fromButton) {
        CVector a(previous.x, previous.y, 0), b(t.x, t.y, 0);
        if (a.Normalize() && b.Normalize()) {
            // Unlike the tilt above, this angle stays in radians. Going from (1, 0) to (0, 1) has
            // a positive cross product and adds about 1.571 to the roll; the opposite way
            // subtracts it.
            const double angle = SafeAcos(a.Dot(b));
            CVector cross;
            CVector::CrossProduct(a, b, cross);
            const double roll = m_camera->GetTransform()->GetRotationScalar();
            m_camera->SetRoll(cross.z > 0.0 ? roll + angle : roll - angle);
            if (doc != nullptr)
                if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
                    trackball->UpdateTrackball();
            changed = true;
        }
    }
    // Stored even if nothing turned, so that the next step is measured from the current mouse
    // position.
    m_lastPoint = CVector(x, y, 0);
    m_direction = t;
    if (!changed)
        return false;
    m_editFlags |= kEditChanged;
    if (doc != nullptr)
        doc->SetModified(true, m_camera == doc->GetViewCamera(0));
    // Orbiting does its own notifying instead of calling AfterDragStep: other views follow only a
    // camera flagged as live.
    if (m_camera->GetObjectFlags() & kLiveCamera)
        NotifySceneChanged();
    else
        Redraw();
    return true;
}

bool CAppEditView::DollyCamera(int x, int y) {
    const double f = std::max(m_sensitivity * Length(m_camera->GetCenterOffsetToParent()), m_sensitivity);
    // Moving the mouse up gives a positive h. With f = 0.1 and y going from 200 to 190, h is 1.
    const double h = f * (m_lastPoint.y - y);
    m_lastPoint = CVector(x, y, 0);
    if (h == 0.0)
        return false;
    // The target distance and the position change by the same h, so the two must be kept together.
    m_camera->SetTargetDistance(m_camera->GetTargetDistance() - h);
    m_camera->SetPathPosition(m_camera->GetPathPosition() - m_direction * h);
    m_editFlags |= kEditChanged;
    CAppDoc* doc = GetAppDoc();
    if (doc != nullptr)
        doc->SetModified(true, m_camera == doc->GetViewCamera(0));
    if (m_camera->GetCameraFlags() & CCameraObject::kUserCamera)
        NotifySceneChanged();
    else
        Redraw();
    return true;
}

bool CAppEditView::MoveInDepth(C3DObject* object, int y, bool pivot) {
    if (object->IsLocked())
        return false;
    // The step grows with the object's size: at radius 20, ten pixels give 20 * 0.05 * 10 / 10 = 1
    // unit. An object of radius 0 doesn't move.
    const double r = pivot ? object->GetBounds().sphere.radius : object->GetLocalBounds().sphere.radius;
    const double dz = r * double(0.05f) * (m_lastPoint.y - y) / 10.0;
    m_lastPoint.x = m_lastPoint.x;
    m_lastPoint.y = y;
    if (dz == 0.0)
        return false;
    // The depth step starts as a vector along the camera's z axis and is then taken through the
    // object's transform, before it is added to a world position.
    CVector move = WorldVector(m_camera, false, m_camera, CVector(0, 0, dz));
    move = WorldVector(object, false, nullptr, move);
    if (pivot)
        object->SetWorldPivot(object->GetWorldPivot() + move);
    else
        object->SetWorldOrigin(object->GetWorldOrigin() + move);
    if (CAppDoc* doc = GetAppDoc())
        doc->SetModified(true, true);
    AfterDragStep(object, false);
    return true;
}

bool CAppEditView::ScaleObject(C3DObject* object, int x, int y) {
    if (object->IsLocked())
        return false;
    // The ratio compares the mouse's distance now with that at the press: from 2 to 3 gives 1.5,
    // so a start scale of (1, 1, 2) becomes (1.5, 1.5, 3).
    const double k = WindowDistance(object, m_scaleCentre, CVector(x, y, 0)) / m_startDistance;
    const CVector scale = m_startScale * k;
    if (scale == object->GetScale())
        return false;
    object->SetScale(scale);
    AfterDragStep(object, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Releases

void CAppEditView::EndMoveDrag(C3DObject* object, bool scaled) {
    CAppDoc* doc = GetAppDoc();
    CloseDragStep();
    const bool changed = (m_editFlags & kEditChanged) != 0;
    if (!scaled)
        m_viewFlags &= ~kMovePathPoint;
    if (!changed) {
        // A click on an orbiting camera has already shown the ring, so it must be taken off and
        // redrawn although nothing moved.
        if (!scaled && object == m_camera && (m_camera->GetCameraFlags() & CCameraObject::kFrustumRing)) {
            m_camera->SetCameraFlags(m_camera->GetCameraFlags() & ~CCameraObject::kFrustumRing);
            Redraw();
        }
    } else {
        if (doc != nullptr && doc->GetScene() != nullptr)
            doc->GetScene()->UpdateBounds();
        // With nothing selected, the time line is refreshed for the viewed camera too.
        if (object->IsSelected() || (doc != nullptr && doc->GetSelectedObject() == nullptr && object == m_camera))
            RefreshTimeLine();
        if (object == m_camera) {
            m_camera->SetCameraFlags(m_camera->GetCameraFlags() & ~CCameraObject::kFrustumRing);
            Redraw();
            if (doc != nullptr)
                doc->SetModified(true, m_camera == doc->GetViewCamera(0));
        } else {
            NotifySceneChanged();
            if (doc != nullptr)
                doc->SetModified(true, true);
        }
    }
    // Scale mode lasts for one drag and ends here even if the scale didn't change.
    if (scaled && doc != nullptr)
        doc->ClearFlagBits(CAppDoc::kFlagScaleMode);
}

void CAppEditView::OnLeftUp(wxMouseEvent& event) {
    if (IsRenderRunning())
        return;
    if (m_pressedButton != nullptr) {
        // The base class isn't called for a button's release, so the button state, mouse capture,
        // cursor and mouse flags are all reset here.
        m_editFlags &= ~(kEditPanButton | kEditOrbitButton | kEditDollyButton);
        m_pressedButton->OnSetCheck(0);
        m_pressedButton = nullptr;
        if (m_canvas != nullptr && m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        SetViewCursor(0);
        m_viewFlags &= ~(kLeftButton | kRightButton);
    } else {
        CAppView::OnLeftUp(event);
    }
    CAppDoc* doc = GetAppDoc();
    if (C3DObject* object = m_manipulated) {
        m_dragFlags = m_restFlags;
        // The same test as in OnMouseMove, made before EndMoveDrag clears the scale flag.
        const bool scaled = doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagScaleMode) &&
                            !IsCameraOrLight(object) && object != m_camera;
        EndMoveDrag(object, scaled);
    }
    m_manipulated = nullptr;
    // A drag that changed something ends here and leaves the selection alone; only a plain click
    // goes on to select.
    if (m_editFlags & kEditChanged) {
        m_editFlags &= ~kEditChanged;
        m_viewFlags &= ~kMovePivot;
        return;
    }
    SelectClicked();
}

void CAppEditView::SelectClicked() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    C3DObject* before = doc->GetSelectedObject();
    // Only Shift without Ctrl toggles the clicked object in the selection; a plain click, Ctrl, or
    // Ctrl with Shift goes to SelectObject.
    const int changed = ((m_clickKeys & kCtrlKey) || !(m_clickKeys & kShiftKey))
                            ? doc->SelectObject(m_clicked, 1, 0)
                            : doc->ToggleInSelection(m_clicked);
    if (changed)
        Redraw();
    else if (before != doc->GetSelectedObject() && m_canvas != nullptr)
        m_canvas->Refresh(false);
    // The canvas takes the keyboard focus so that the arrow keys can nudge what was just selected.
    if (m_canvas != nullptr)
        m_canvas->SetFocus();
    m_viewFlags &= ~kMovePivot;
}

void CAppEditView::OnRightUp(wxMouseEvent& event) {
    if (IsRenderRunning())
        return;
    CAppView::OnRightUp(event);
    if (C3DObject* object = m_manipulated) {
        m_dragFlags = m_restFlags;
        CloseDragStep();
        // A right drag redraws at its end but, unlike a left release, never selects.
        if (m_editFlags & kEditChanged) {
            if (object == m_camera)
                Redraw();
            else
                NotifySceneChanged();
        }
    }
    m_manipulated = nullptr;
    m_editFlags &= ~kEditChanged;
}

// ---------------------------------------------------------------------------------------------
// Nudging

void CAppEditView::OnNudge(wxCommandEvent& event) {
    CAppDoc* doc = GetAppDoc();
    const double base = doc != nullptr ? doc->GetNudgeStep() : 0.0;
    // Shift alone gives a tenth of the document's step, all other key states a hundredth: a step
    // of 5 moves by 0.5 or 0.05.
    const bool onlyShift = wxGetKeyState(WXK_SHIFT) && !wxGetKeyState(WXK_CONTROL) && !wxGetKeyState(WXK_ALT);
    const double step = base / (onlyShift ? 10.0 : 100.0);
    switch (event.GetId()) {
    case 10821:
        NudgeSelection(CVector(0, step, 0));
        break;
    case 10822:
        NudgeSelection(CVector(0, -step, 0));
        break;
    case 10823:
        NudgeSelection(CVector(-step, 0, 0));
        break;
    // Takes 10824, which OnKeyDown sends for the right arrow, and any other id.
    default:
        NudgeSelection(CVector(step, 0, 0));
        break;
    }
}

void CAppEditView::NudgeSelection(const CVector& step) {
    CAppDoc* doc = GetAppDoc();
    C3DObject* object = doc != nullptr ? doc->GetSelectedObject() : nullptr;
    // Beeps and changes nothing without a selection or a camera, for an orbiting camera, or for an
    // object whose locks refuse a move.
    if (object == nullptr || m_camera == nullptr || IsOrbiting(object) || RefusesMove(object)) {
        platform::Beep();
        return;
    }
    if (m_canvas != nullptr)
        m_canvas->SetFocus();
    DiscardRenderedImage();
    const bool pivot = (object->GetObjectFlags() & kNudgesPivot) && !(object->GetObjectFlags() & kNudgesOrigin);
    CMatrix toCamera = m_camera->GetWorldMatrix(true);
    toCamera.Invert();
    // Only the first nudge of a run opens the undo step and takes the start point. Repeats while
    // the key is held join that step, which OnKeyUp ends, so one undo takes back the whole run.
    if (!(m_editFlags & kEditNudgeOpen)) {
        if (BeginUndoStepById(kNudgeStep))
            m_editFlags |= kEditNudgeOpen;
        m_nudgeStart = pivot ? object->GetWorldPivot() : object->GetWorldOrigin();
        m_nudgePoint = toCamera.TransformPoint(m_nudgeStart);
    }
    // The point is kept in the camera's space, so steps follow the view's axes, not the world's:
    // three steps of (0, 0.5, 0) put it 1.5 above the start as the camera sees it.
    m_nudgePoint += step;
    const CVector world = m_camera->GetWorldMatrix(true).TransformPoint(m_nudgePoint);
    if (pivot)
        object->SetWorldPivot(world);
    else
        object->SetWorldOrigin(world);
    AfterDragStep(object, true);
}

void CAppEditView::OnKeyDown(wxKeyEvent& event) {
    CAppView::OnKeyDown(event);
    int id = 0;
    switch (event.GetKeyCode()) {
    case WXK_UP:
        id = 10821;
        break;
    case WXK_DOWN:
        id = 10822;
        break;
    case WXK_LEFT:
        id = 10823;
        break;
    case WXK_RIGHT:
        id = 10824;
        break;
    default:
        return;
    }
    // Arrow keys go through the same handler as the nudge commands, called directly, so both use
    // the same step sizes.
    wxCommandEvent command(wxEVT_MENU, id);
    OnNudge(command);
}

void CAppEditView::OnKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool arrow = key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN;
    // Acts only if a nudge changed something. Both flags are cleared, so the next arrow press
    // opens a new undo step, and the step is ended only if one was really opened.
    if (arrow && (m_editFlags & kEditChanged)) {
        if (CAppDoc* doc = GetAppDoc())
            doc->RedrawAllViews();
        const bool open = (m_editFlags & kEditNudgeOpen) != 0;
        m_editFlags &= ~(kEditChanged | kEditNudgeOpen);
        if (open)
            UndoManager::EndStep();
    }
    CAppView::OnKeyUp(event);
}
