/*
 * Runs a small private scene with its own camera and turns pointer events into camera moves. A
 * button press sets a navigation flag through a Begin method, drags call the matching Step method,
 * and a release goes through EndNavigation. The steps share lastX and lastY, so their order within
 * one drag matters. Changes do not draw at once: Invalidate sets a pending bit, and
 * RedrawIfPending clears it and calls the owner's callback, which is expected to lead to Draw.
 */
#include "modeler/KTPreviewViewportController.h"

#include <GL/gl.h>

#include <algorithm>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/UndoManager.h"
#include "modeler/KTEvent.h"
#include "modeler/KTTrackball.h"
#include "scene/CCameraObject.h"
#include "scene/CTransform.h"

namespace {

constexpr uint32_t kGlyphDrawn = 0x20;
constexpr uint32_t kTrackballDrawn = 0x40;
constexpr uint32_t kGridPlanes = 0x700;

void SetBit(uint32_t& word, uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

} // namespace

KTPreviewViewportController::KTPreviewViewportController() {
    parameters.glContext = &context;
    projection = &parameters.projection;
    // Building the private camera is not a user edit, so undo recording is suppressed until the
    // constructor ends.
    KTUndoSuppressor quiet;
    camera = scene.AddNewCamera(false, false);
    if (camera != nullptr) {
        camera->GetTransform()->RelabelRotationList();
        camera->MoveToFit(CVector(), 150.0, true, false);
        camera->SetRoll(0.0);
        camera->SetPathPosition(CVector(-5, 5, 5));
        // The three plane bits are cleared as one group before 0x400 is set, so exactly one of
        // them remains.
        camera->SetCameraFlags((camera->GetCameraFlags() & ~kGridPlanes) | 0x400);
        parameters.SetCamera(camera);
    }
    parameters.drawFlags |= 0x1400;
    // Shaded display with edges, no culling, world axes, grid and the perspective bit.
    parameters.drawFlags = (parameters.drawFlags & ~0xFFu) | 1u;
    parameters.drawFlags |= kDrawNoCulling | kDrawWorldAxes | kDrawGrid | 0x200000;
}

KTPreviewViewportController::~KTPreviewViewportController() {
    // The mesh leaves the scene while scene, a member, still exists; the parameters then let go of
    // the camera before the context is destroyed.
    SetMesh(nullptr);
    parameters.SetCamera(nullptr);
    context.Destroy();
}

void KTPreviewViewportController::SetMesh(C3DObject* object) {
    KTUndoSuppressor quiet;
    // The previous object is taken out before the pointer is overwritten, so the scene holds at
    // most one shown mesh. Passing null stops after this and requests no redraw.
    if (mesh != nullptr)
        scene.RemoveChild(mesh, 0);
    mesh = object;
    if (mesh == nullptr)
        return;
    mesh->Deselect(0);
    mesh->SetObjectFlagBits(C3DObject::kUnderModelerEdit | 0x2);
    scene.AddChild(mesh);
    FramePreview(true);
}

void KTPreviewViewportController::RefreshPreview() {
    if (mesh == nullptr)
        return;
    {
        // The inner scope ends the undo suppression before the redraw callback runs.
        KTUndoSuppressor quiet;
        mesh->Regenerate();
        scene.UpdateBounds();
    }
    Invalidate();
    RedrawIfPending();
}

void KTPreviewViewportController::FramePreview(bool redraw) {
    if (camera == nullptr)
        return;
    {
        KTUndoSuppressor quiet;
        // The bounds are updated before framing, because the camera is fitted to the scene's box.
        scene.UpdateBounds();
        camera->FrameSceneBox(&parameters, 1);
    }
    if (redraw) {
        Invalidate();
        RedrawIfPending();
    }
}

CVector KTPreviewViewportController::TrackballPoint(double x, double y) const {
    return KTTrackballPoint(x, y, projection->viewportWidth, projection->viewportHeight);
}

void KTPreviewViewportController::SetCameraBits(uint32_t clear, uint32_t set) {
    if (camera != nullptr)
        camera->SetCameraFlags((camera->GetCameraFlags() & ~clear) | set);
}

void KTPreviewViewportController::StartNavigating() {
    navigationFlags |= kNavigating;
    if (viewKind == 0) {
        parameters.drawFlags |= kDrawNoPathHandles;
        SetCameraBits(kTrackballDrawn, kGlyphDrawn);
    }
    Invalidate();
}

void KTPreviewViewportController::StopNavigating() {
    navigationFlags &= ~kNavigating;
    if (viewKind == 0) {
        parameters.drawFlags &= ~kDrawNoPathHandles;
        SetCameraBits(kTrackballDrawn | kGlyphDrawn, 0);
    }
    Invalidate();
}

// Stores both the window point and its unit ball vector; OrbitStep measures the next turn from
// this pair.
void KTPreviewViewportController::BeginOrbit(double x, double y) {
    navigationFlags |= kOrbiting;
    SetCameraBits(0, kGlyphDrawn | kTrackballDrawn);
    lastX = x;
    lastY = y;
    trackball = KTTrackballNormalised(TrackballPoint(x, y));
    Invalidate();
}

void KTPreviewViewportController::BeginPan(double x, double y) {
    navigationFlags |= kPanning;
    lastX = x;
    lastY = y;
}

void KTPreviewViewportController::BeginDolly(double x, double y) {
    navigationFlags |= kDollying;
    lastX = x;
    lastY = y;
    // Its own axis: an orbit running beside it keeps its trackball point.
    if (camera != nullptr)
        dollyAxis = camera->GetWorldMatrix(true).TransformVector(CVector(0, 0, 1));
}

void KTPreviewViewportController::EndOrbit() {
    navigationFlags &= ~kOrbiting;
    if (viewKind == 0)
        SetCameraBits(kTrackballDrawn, kGlyphDrawn);
    Invalidate();
}

void KTPreviewViewportController::EndPan() {
    navigationFlags &= ~kPanning;
    if (viewKind == 0)
        SetCameraBits(kTrackballDrawn, kGlyphDrawn);
    Invalidate();
}

// Compares the last and the new ball point. Both inside the ball gives a turn around the target,
// both outside gives a roll, and a crossing of the rim moves nothing but still becomes the new
// start point.
void KTPreviewViewportController::OrbitStep(double x, double y) {
    if (camera == nullptr || (x == lastX && y == lastY))
        return;
    const CVector raw = TrackballPoint(x, y);
    const CVector q = KTTrackballNormalised(raw);
    const CVector s = trackball;
    // The test for exactly zero works because KTTrackballPoint sets z to 0.0 on and outside the
    // rim, and normalising keeps a zero.
    const bool qInside = raw.z != 0.0, sInside = s.z != 0.0;
    if (qInside && sInside) {
        CVector axis;
        double angle = 0.0;
        if (KTTrackballTurn(s, q, axis, angle)) {
            const CQuaternion turn(angle, axis);
            const CVector target = camera->GetPosition();
            const double d = (camera->GetPathPosition() - target).Length();
            // The eye offset starts as (0, 0, d) in the camera's own frame, is turned there, and
            // is then carried out by the camera's matrix and added to the target.
            const CVector local = CMatrix(turn).TransformVector(CVector(0, 0, d));
            const CVector offset = camera->GetTransform()->matrix.TransformVector(local);
            camera->SetPathPosition(target + offset);
            Invalidate();
        }
    } else if (!qInside && !sInside) {
        const double roll = camera->GetTransform()->GetRotationScalar();
        camera->SetRoll(roll + KTTrackballRoll(s, q));
        Invalidate();
    }
    lastX = x;
    lastY = y;
    trackball = q;
}

void KTPreviewViewportController::PanStep(double x, double y) {
    if (camera == nullptr)
        return;
    // The step grows with the camera's distance. With stepScale 0.002 and an offset of 10, k is
    // 0.02, so 5 pixels to the right move the camera 0.1 to its left.
    const double k = std::max(0.002, stepScale * double(camera->GetCenterOffsetToParent().Length()));
    const CVector d(k * (x - lastX), -k * (y - lastY), 0.0);
    if (d.Length() <= 1e-10)
        return;
    camera->SetPathPosition(camera->GetPathPosition() - camera->GetWorldMatrix(true).TransformVector(d));
    lastX = x;
    lastY = y;
    Invalidate();
}

// Takes the starting y as an argument because orbit and pan have already overwritten lastY. At an
// offset of 10, moving up 20 pixels gives k = 0.02 * 20 = 0.4, taken from the target distance and
// along the stored axis.
void KTPreviewViewportController::DollyStep(double fromY, double x, double y) {
    if (camera == nullptr)
        return;
    const double k =
        std::max(0.002, stepScale * std::max(double(camera->GetCenterOffsetToParent().Length()), 1.0)) *
        (fromY - y);
    camera->SetTargetDistance(camera->GetTargetDistance() - k);
    camera->SetPathPosition(camera->GetPathPosition() - dollyAxis * k);
    camera->SetupProjection(&parameters, 0, 0, false);
    lastX = x;
    lastY = y;
    Invalidate();
}

bool KTPreviewViewportController::HandleEvent(const KTEvent& e) {
    KTUndoSuppressor quiet;
    const bool left = (e.buttons & KTEvent::kLeftButton) != 0;
    const bool right = (e.buttons & KTEvent::kRightButton) != 0;
    const double x = e.x, y = e.y;
    auto startLeft = [&] {
        if (viewKind != 0)
            BeginPan(x, y);
        else
            BeginOrbit(x, y);
    };
    switch (e.kind) {
    case KTEvent::kButtonDown:
        // A second button pressed during navigation starts nothing here; the next drag notices it
        // and begins its mode.
        if ((left || right) && !IsNavigating()) {
            StartNavigating();
            if (right)
                BeginDolly(x, y);
            if (left)
                startLeft();
        }
        break;
    case KTEvent::kDrag:
        if (!IsNavigating()) {
            Invalidate();
            break;
        }
        // Each drag matches the active modes to the buttons held now, so a mode can start or stop
        // in mid-drag without a button event.
        if (!left) {
            if (navigationFlags & kOrbiting)
                EndOrbit();
            if (navigationFlags & kPanning)
                EndPan();
        } else if (!(navigationFlags & (kOrbiting | kPanning))) {
            startLeft();
        }
        if (!right)
            navigationFlags &= ~kDollying;
        else if (!(navigationFlags & kDollying))
            BeginDolly(x, y);
        {
            // The orbit and pan steps move the last point on: the dolly goes from where the pointer was.
            const double fromY = lastY;
            if (navigationFlags & kOrbiting)
                OrbitStep(x, y);
            if (navigationFlags & kPanning)
                PanStep(x, y);
            if (navigationFlags & kDollying)
                DollyStep(fromY, x, y);
        }
        break;
    case KTEvent::kButtonUp:
        // One release ends the whole navigation even if the other button is still down; later
        // drags then only request a redraw.
        if (IsNavigating())
            EndNavigation();
        else
            Invalidate();
        break;
    default:
        break;
    }
    RedrawIfPending();
    return true;
}

void KTPreviewViewportController::EndNavigation() {
    if (!IsNavigating())
        return;
    if (navigationFlags & kOrbiting)
        EndOrbit();
    if (navigationFlags & kPanning)
        EndPan();
    navigationFlags &= ~kDollying;
    // Must come last: in view kind 0 EndOrbit and EndPan turn the glyph bit on, and StopNavigating
    // clears it.
    StopNavigating();
}

void KTPreviewViewportController::Draw() {
    if (camera == nullptr)
        return;
    SetBit(parameters.drawFlags, kDrawModelerEdges, option10734 && displayMode != 0);
    parameters.constraintVector = CVector();
    // Both matrices start from identity, the projection before the drawing parameters are applied
    // and the model view before the scene is drawn.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    context.ApplyDrawingParameters(&parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera->DrawSceneThroughCamera(&parameters);
}

void KTPreviewViewportController::Resize(int width, int height) {
    // A collapsed window keeps the last valid projection, which avoids a zero width or height.
    if (width == 0 || height == 0)
        return;
    projection->outputWidth = width;
    projection->outputHeight = height;
    if (camera != nullptr) {
        KTUndoSuppressor quiet;
        camera->SetupProjection(&parameters, width, height, false);
    }
    Invalidate();
    RedrawIfPending();
}

bool KTPreviewViewportController::RedrawIfPending() {
    if (!(navigationFlags & kRedrawPending))
        return false;
    // Cleared before the callback, so an Invalidate made inside it stays pending for the next
    // call.
    navigationFlags &= ~kRedrawPending;
    if (redrawCallback != nullptr)
        redrawCallback(redrawUser);
    return true;
}
