// The scene view's picking pass, the choice of one hit among its records, the projections between the
// world and the window, and the mouse and key handlers every scene view shares.
#include "app/CAppView.h"

#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CKalvo3DApp.h"
#include "app/CTestHarnessDialog.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/CMatrix.h"
#include "foundation/UndoManager.h"
#include "geometry/CCharacterObject.h"
#include "geometry/CMeshObject.h"
#include "platform/MessageBox.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLRenderingContext.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"

#include <wx/utils.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Window depths run from 0 to 2^32, the scale of GL selection depths: 2^31 is halfway, which is 0
// in normalized device coordinates.
constexpr double kDepthScale = 4294967296.0;

// The projection matrix of the drawn part of the canvas, for the row-vector convention.
bool ProjectionMatrix(const KTProjection& p, CMatrix& out) {
    const double w = p.outputWidth, h = p.outputHeight;
    // Sizes below 2 are refused here for the callers too, since they divide by the size minus 1.
    if (w < 2.0 || h < 2.0)
        return false;
    if (p.IsOrthographic()) {
        // The orthographic volume is centred on the view axis: 800 pixels at a scale of 0.01 reach
        // from -4 to 4.
        const double a = w * 0.5 * p.orthoScale, c = h * 0.5 * p.orthoScale;
        out.SetOrtho(-a, a, -c, c, p.nearPlane, p.farPlane);
    } else {
        const double W = p.viewportWidth, H = p.viewportHeight;
        if (W == 0.0 || H == 0.0)
            return false;
        const double FW = p.frustumWidth, FH = p.frustumHeight;
        // The drawn part is cut out of the full frustum, X offsets moving it right and Y offsets
        // down. With a frustum width of 2, a viewport of 800, an output of 400 and an offset of
        // 100, left is 0.25 - 0.5 = -0.25 and right is 0.75.
        const double left = FW * p.outputOffsetX / W - 0.5 * FW * w / W;
        const double right = left + FW * w / W;
        const double top = 0.5 * FH * h / H - FH * p.outputOffsetY / H;
        const double bottom = top - FH * h / H;
        out.SetFrustum(left, right, bottom, top, p.nearPlane, p.farPlane);
    }
    out.Transpose();
    return true;
}

// The program-wide marker of the hidden key sequence.
bool g_harnessArmed = false;

} // namespace

// ---------------------------------------------------------------------------------------------
// Picking

void CAppView::PickAt(int x, int y, bool repeat) {
    // A pick draws the scene in selection mode through the viewed camera, lets ChooseHit take one
    // record and ApplyHit turn it into the view's drag state. Without a camera the earlier state
    // stays as it is.
    if (m_camera == nullptr)
        return;
    // The pick works on a copy, so its flags and camera do not end up in the parameters the view
    // draws with.
    CDrawingParameters parameters(*m_drawing);
    parameters.glContext = m_context.get();
    parameters.SetCamera(m_camera);
    const uint32_t camera = GetDrawingFlags();
    uint32_t flags = m_pickFlags;
    // The low byte of the drawing flags is carried over, except that 0x4 takes its place when it
    // contains 0x2: 0x01 stays 0x01, while 0x03 becomes 0x4.
    flags |= (camera & 0x2) ? 0x4 : (camera & 0xFF);
    flags |= camera & (0x800 | 0x8000 | 0x10000 | 0x40000);
    parameters.drawFlags = flags;
    ApplyWindowGeometry(parameters);
    // Zeroed first, so that when the context or the projection fails, ChooseHit walks no stale
    // records and the click counts as a miss.
    m_hitCount = 0;
    if (EnsureContext() && m_camera->SetupProjection(&parameters, 0, 0, true))
        m_hitCount = m_camera->PickSceneAt(&parameters, x, y, m_selectBuffer, kSelectBufferSize);
    // The depth is not known yet; ApplyHit puts it into z if something was hit.
    m_hitWindowPoint = CVector(x, y, 0);
    ApplyHit(ChooseHit(m_selectBuffer, kSelectBufferSize, m_hitCount, repeat));
}

// Walks the records once. Ordinary hits compete by depth, while kinds 5, 7 to 10 and 14 are taken
// by their own rules whatever their depth. Camera mode admits only kind 5 on the viewed camera,
// and a running ring rotation only kinds 7 to 10. With no match the result has a null object.
KTViewHit CAppView::ChooseHit(const uint32_t* buffer, int bufferSize, int hitCount, bool repeat) const {
    KTViewHit chosen;
    KTViewHit candidate;
    bool haveCandidate = false;
    bool special = false;
    uint32_t smallest = std::numeric_limits<uint32_t>::max();
    const bool ring = (m_viewFlags & kRingRotation) != 0;
    const bool cameraMode = (m_viewFlags & kCameraMode) != 0;
    KTGLPickNames* names = m_context ? &m_context->GetPickNames() : nullptr;
    // An overflowed buffer reports a negative count: the complete records it holds are walked then.
    const size_t size = buffer != nullptr && bufferSize > 0 ? size_t(bufferSize) : 0;
    size_t at = 0;
    // A record is a name count, the minimum and maximum depth, then the names, so at least three
    // words must remain.
    for (int record = 0; at + 3 <= size && (hitCount < 0 || record < hitCount); ++record) {
        const uint32_t count = buffer[at];
        // The subtraction cannot wrap, because the loop has just checked at + 3 <= size. With 1000
        // words and a record at 995, two words remain for names, so a count of 4 ends the walk.
        if (count > size - at - 3)
            break;
        const uint32_t* names4 = buffer + at + 3;
        KTViewHit hit;
        hit.minDepth = buffer[at + 1];
        // Stepping on before the count is tested lets a record without exactly four names be
        // skipped whole.
        at += 3 + size_t(count);
        if (count != 4)
            continue;
        hit.object = names != nullptr ? static_cast<C3DObject*>(names->ObjectOf(names4[0])) : nullptr;
        hit.subIndex = names4[1];
        hit.kind = names4[2];
        hit.extra = names4[3];
        if (hit.kind == 5) {
            // Kind 5 never displaces a kind 14 hit, but it does replace an ordinary one, however
            // near that is.
            if (chosen.kind != 14 && !ring && (!cameraMode || hit.object == m_camera)) {
                chosen = hit;
                special = true;
            }
            continue;
        }
        if (cameraMode)
            continue;
        if (hit.kind == 14) {
            // The first kind 14 hit stays, unless Ctrl is held, its extra value has zero in the
            // low 16 bits and the new one does not: with Ctrl, 0x20000 gives way to 0x20003.
            if (!ring && (chosen.kind != 14 || ((m_keys & kCtrlKey) && (chosen.extra & 0xFFFF) == 0 &&
                                                (hit.extra & 0xFFFF) != 0))) {
                chosen = hit;
                special = true;
            }
            continue;
        }
        if (hit.kind >= 7 && hit.kind <= 10) {
            chosen = hit;
            special = true;
            continue;
        }
        if (special || ring)
            continue;
        // A repeated click looks for the nearest other object that lies deeper than the last hit.
        if (repeat && hit.object != m_lastHit.object && hit.minDepth > m_lastHit.minDepth &&
            (!haveCandidate || hit.minDepth < candidate.minDepth)) {
            candidate = hit;
            haveCandidate = true;
        }
        // The comparison is strict, so of two records at equal depth the earlier one stays.
        if (hit.minDepth < smallest) {
            smallest = hit.minDepth;
            chosen = hit;
        }
    }
    // Repeated clicks thus step through the objects in depth. With A at 100, B at 200 and C at
    // 300, a click takes A, the next ones B and C; behind C there is no candidate, so the nearest
    // hit, A, comes round again.
    if (repeat && haveCandidate)
        chosen = candidate;
    return chosen;
}

void CAppView::ApplyHit(const KTViewHit& hit) {
    if (m_camera == nullptr)
        return;
    const bool ring = (m_viewFlags & kRingRotation) != 0;
    // Stored even for a miss, since the next repeated click compares with it.
    m_lastHit = hit;
    if (!ring)
        m_manipulated = m_clicked = nullptr;
    m_viewFlags &= ~(kMovePathPoint | kMovePivot);
    m_clickKeys = m_keys;
    C3DObject* object = hit.object;
    if (object == nullptr)
        return;
    m_hitWindowPoint.z = double(hit.minDepth);
    // WindowToWorld needs the depth just stored in z; x and y come from PickAt.
    m_hitWorldPoint = WindowToWorld(m_hitWindowPoint);
    // While a ring is being turned, a new hit only moves the world point; the objects being turned
    // stay the same.
    if (ring)
        return;
    m_manipulated = m_clicked = object;
    if (hit.kind == 5)
        m_viewFlags |= kMovePivot;
    CAppDoc* doc = GetAppDoc();
    if (doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagBooleanPick) &&
        dynamic_cast<CMeshObject*>(object)) {
        // In this mode a mesh is recorded as clicked but not as manipulated, so it cannot be
        // dragged.
        m_manipulated = nullptr;
    } else {
        C3DObject* target = object;
        if (dynamic_cast<CCharacterObject*>(target) != nullptr && target->GetParent() != nullptr)
            target = target->GetParent();
        // A plain click climbs to the outermost group of an unbroken chain: a mesh in group B
        // inside group A selects A. With Ctrl, or on a pivot, the object itself is kept.
        if (!(m_clickKeys & kCtrlKey) && !(m_viewFlags & (kMovePathPoint | kMovePivot)))
            while (target->GetParent() != nullptr && target->GetParent()->IsGroup())
                target = target->GetParent();
        m_manipulated = m_clicked = target;
    }
    switch (hit.kind) {
    case 7:
    case 8:
    case 9:
        // Kinds 7 to 9 start a ring rotation. The start rotation is that of the manipulated
        // object, which may be a group above the one hit, and both drag points begin at the same
        // spot. ReleaseButton ends this state.
        m_viewFlags |= kRingRotation;
        object->ClearObjectFlagBits(0x10000000 | 0x20000000);
        if (m_manipulated != nullptr) {
            m_manipulated->ClearObjectFlagBits(0x10000000 | 0x20000000);
            m_drawing->startRotation = m_manipulated->GetRotationQuaternion();
        }
        m_drawing->constraintKind = int32_t(hit.kind);
        m_drawing->dragStartPoint = m_hitWorldPoint;
        m_drawing->dragCurrentPoint = m_hitWorldPoint;
        break;
    case 14:
        m_viewFlags |= kMovePathPoint;
        // The keys are selected on the object that was hit, not on the group that may have
        // replaced it as the target. The selection comes first, so that the edit bar and the
        // listeners see it.
        object->SelectPathKeys(hit.extra);
        if (doc != nullptr)
            doc->RefreshEditBar();
        NotifySceneChanged();
        break;
    default:
        break;
    }
}

// World to eye space through the inverted camera matrix, then through the projection to the
// window. The zero vector is also the answer when there is no camera or a matrix cannot be used.
CVector CAppView::WorldToWindow(const CVector& point) const {
    if (m_camera == nullptr)
        return CVector();
    CMatrix view = m_camera->GetWorldMatrix(true);
    CMatrix projection;
    if (!view.Invert() || !ProjectionMatrix(GetProjection(), projection))
        return CVector();
    CVector ndc;
    projection.TransformPointProjective(view.TransformPoint(point), ndc);
    const KTProjection& p = GetProjection();
    // Scaling by the size minus 1 puts the range on pixel centres, and y is flipped to run down.
    // In a window of 801 by 601, device point (0, 1) becomes pixel (400, 0).
    const double w1 = p.outputWidth - 1.0, h1 = p.outputHeight - 1.0;
    return CVector((ndc.x + 1.0) * 0.5 * w1, h1 - h1 * (ndc.y + 1.0) * 0.5,
                   (ndc.z + 1.0) * 0.5 * kDepthScale);
}

// The exact reverse of WorldToWindow; both must use the same scaling, or a picked point would not
// map back to its pixel. The z of the point is a depth from 0 to 2^32.
CVector CAppView::WindowToWorld(const CVector& point) const {
    if (m_camera == nullptr)
        return CVector();
    CMatrix inverse;
    if (!ProjectionMatrix(GetProjection(), inverse) || !inverse.Invert())
        return CVector();
    const KTProjection& p = GetProjection();
    const double w1 = p.outputWidth - 1.0, h1 = p.outputHeight - 1.0;
    const CVector ndc(2.0 * point.x / w1 - 1.0, 2.0 * (h1 - point.y) / h1 - 1.0,
                      2.0 * point.z / kDepthScale - 1.0);
    CVector eye;
    inverse.TransformPointProjective(ndc, eye);
    return m_camera->GetWorldMatrix(true).TransformPoint(eye);
}

C3DObject* CAppView::PickForDrop(int x, int y, int& surfaceIndex) {
    surfaceIndex = -1;
    if (m_camera == nullptr)
        return nullptr;
    CDrawingParameters parameters(*m_drawing);
    parameters.glContext = m_context.get();
    parameters.SetCamera(m_camera);
    // Surfaces only: filled, without handles, glyphs of lights and cameras.
    parameters.drawFlags = m_pickFlags | kDrawFilled | kDrawNoPathHandles;
    ApplyWindowGeometry(parameters);
    int hits = 0;
    if (EnsureContext() && m_camera->SetupProjection(&parameters, 0, 0, true))
        hits = m_camera->PickSceneAt(&parameters, x, y, m_selectBuffer, kSelectBufferSize);
    // A drop test overwrites the select buffer and the hit count, but leaves the last hit and the
    // manipulated object alone because ApplyHit is not called.
    m_hitCount = hits;
    const uint32_t saved = m_viewFlags;
    // Both modes would make ChooseHit pass over ordinary surfaces, so they are masked for this
    // call and then restored.
    m_viewFlags &= ~(kRingRotation | kCameraMode);
    const KTViewHit hit = ChooseHit(m_selectBuffer, kSelectBufferSize, hits, false);
    m_viewFlags = saved;
    if (hit.object == nullptr || hit.object->IsCamera() || hit.object->IsLight())
        return nullptr;
    // For other kinds the object is still returned, with the surface index left at -1.
    if (hit.kind == 1 || hit.kind == 2)
        surfaceIndex = int(hit.extra);
    return hit.object;
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool CAppView::IsRenderRegionMode() const {
    CAppDoc* doc = GetAppDoc();
    return doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagRegionRender) != 0;
}

void CAppView::SetViewCursor(int id) {
    m_cursorId = id;
    if (m_canvas != nullptr)
        m_canvas->SetCursor(ViewCursor(id));
}

// Steps 2 to 5 of a button press; false when the press started a render instead of a pick.
bool CAppView::PressButton(wxMouseEvent& event) {
    const int x = event.GetX(), y = event.GetY();
    if (m_viewFlags & kSinglePixelArmed) {
        // The arming holds for one press; the rectangle is one pixel wide and high, its right and
        // bottom edges exclusive.
        m_viewFlags &= ~kSinglePixelArmed;
        RenderWindowRect(x, y, x + 1, y + 1);
        return false;
    }
    if (IsRenderRegionMode()) {
        // The region mode ends with the press, even one outside the client area. From here
        // m_tracking carries the drag until OnLeftUp.
        if (CAppDoc* doc = GetAppDoc())
            doc->ClearFlagBits(CAppDoc::kFlagRegionRender);
        if (m_canvas != nullptr && wxRect(m_canvas->GetClientSize()).Contains(x, y)) {
            m_tracking = true;
            m_band[0] = m_band[2] = x;
            m_band[1] = m_band[3] = y;
            if (!m_canvas->HasCapture())
                m_canvas->CaptureMouse();
        }
        return false;
    }
    // A press counts as repeated within 2 pixels of the previous one on each axis: after (100,
    // 50), (102, 48) does and (103, 50) does not. The initial x of -10 keeps the first press from
    // counting.
    const bool repeat = std::abs(x - m_lastClickX) <= 2 && std::abs(y - m_lastClickY) <= 2;
    m_lastClickX = x;
    m_lastClickY = y;
    // Set before the pick, because ChooseHit and ApplyHit read the keys.
    m_keys = (event.ShiftDown() ? kShiftKey : 0) | (event.ControlDown() ? kCtrlKey : 0);
    m_viewFlags |= kLeftButton;
    if (m_canvas != nullptr && !m_canvas->HasCapture())
        m_canvas->CaptureMouse();
    if (m_viewFlags & kCameraMode) {
        // A locked camera is not picked or moved. Otherwise the pick still supplies the hit point,
        // but the camera replaces whatever object it found.
        if (m_camera != nullptr && (m_camera->GetObjectFlags() & C3DObject::kLocked)) {
            m_manipulated = nullptr;
        } else {
            PickAt(x, y, false);
            m_manipulated = m_camera;
        }
    } else {
        PickAt(x, y, repeat);
    }
    CAppDoc* doc = GetAppDoc();
    if (m_manipulated != nullptr && m_manipulated == m_camera) {
        SetViewCursor(267);
    } else if (m_manipulated != nullptr) {
        if (doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagScaleMode) && !m_manipulated->IsCamera() &&
            !m_manipulated->IsLight()) {
            SetViewCursor(667);
        } else if (m_viewFlags & kRingRotation) {
            Redraw();
            SetViewCursor(666);
            const CTrackballToolbar* trackball = doc != nullptr ? doc->GetTrackballToolbar() : nullptr;
            m_drawing->snapAngle = trackball != nullptr ? double(trackball->GetAngleStep()) : 0.0;
        } else {
            SetViewCursor(665);
        }
    } else {
        // Nothing to drag, so the mouse is given back at once; the press still counts as handled.
        if (m_canvas != nullptr && m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        SetViewCursor(0);
    }
    return true;
}

void CAppView::ReleaseButton() {
    if (m_canvas != nullptr && m_canvas->HasCapture())
        m_canvas->ReleaseMouse();
    SetViewCursor(0);
    // Camera mode ends with the button, even if its key is still down.
    m_viewFlags &= ~(kLeftButton | kCameraMode);
    m_keys = 0;
    if (m_viewFlags & kShiftConstraint) {
        // The flag goes before the redraw, so the picture is drawn without the constraint; the
        // ring below follows the same order.
        m_viewFlags &= ~kShiftConstraint;
        Redraw();
    }
    if (m_viewFlags & kRingRotation) {
        m_viewFlags &= ~kRingRotation;
        m_drawing->constraintKind = 0;
        if (m_manipulated != nullptr)
            m_manipulated->ClearObjectFlagBits(0x10000000 | 0x20000000);
        Redraw();
    }
}

void CAppView::OnLeftDown(wxMouseEvent& event) {
    if (IsRenderRunning()) {
        platform::Beep();
        return;
    }
    PressButton(event);
    event.Skip();
}

void CAppView::OnLeftUp(wxMouseEvent& event) {
    // A region drag is finished even if a render is running, or its capture would never be
    // released.
    if (IsRenderRunning() && !m_tracking)
        return;
    if (m_tracking) {
        m_tracking = false;
        if (m_canvas != nullptr && m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        m_band[2] = event.GetX();
        m_band[3] = event.GetY();
        SetViewCursor(0);
        // The band goes before the picture is taken over.
        Redraw();
        // The band may be dragged in any direction: from (200, 150) to (120, 90) gives left 120,
        // top 90, right 200 and bottom 150.
        RenderWindowRect(std::min(m_band[0], m_band[2]), std::min(m_band[1], m_band[3]),
                         std::max(m_band[0], m_band[2]), std::max(m_band[1], m_band[3]));
        return;
    }
    ReleaseButton();
    event.Skip();
}

void CAppView::OnRightDown(wxMouseEvent& event) {
    if (IsRenderRunning()) {
        platform::Beep();
        return;
    }
    if (PressButton(event)) {
        // PressButton marks the left button for either one; the mark is exchanged here, and only
        // when the press was a pick.
        m_viewFlags = (m_viewFlags & ~kLeftButton) | kRightButton;
        SetViewCursor(m_manipulated == nullptr ? 0 : m_manipulated == m_camera ? 268 : 270);
    }
    event.Skip();
}

void CAppView::OnRightUp(wxMouseEvent& event) {
    if (IsRenderRunning())
        return;
    ReleaseButton();
    m_viewFlags &= ~kRightButton;
    event.Skip();
}

void CAppView::OnMouseMove(wxMouseEvent& event) {
    if (IsRenderRegionMode())
        SetViewCursor(469);
    if (m_tracking) {
        m_band[2] = event.GetX();
        m_band[3] = event.GetY();
        if (m_canvas != nullptr)
            m_canvas->Refresh(false);
    }
    m_keys = (event.ShiftDown() ? kShiftKey : 0) | (event.ControlDown() ? kCtrlKey : 0);
    if (m_canvas != nullptr)
        if (wxWindow* parent = m_canvas->GetParent()) {
            // The parent gets a copy with the position converted to its own coordinates, while the
            // original event stays untouched.
            wxMouseEvent passed(event);
            passed.SetPosition(parent->ScreenToClient(m_canvas->ClientToScreen(event.GetPosition())));
            passed.SetEventObject(parent);
            parent->GetEventHandler()->ProcessEvent(passed);
        }
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// Keys

void CAppView::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_UP)
        m_upArrowHeld = true;
    if (event.GetKeyCode() == WXK_SHIFT) {
        // Shift during a left drag fixes the anchor at the mouse. The flag test keeps key repeat
        // from moving the anchor along.
        if ((m_viewFlags & kLeftButton) && !(m_viewFlags & kShiftConstraint) && m_canvas != nullptr) {
            const wxPoint point = m_canvas->ScreenToClient(wxGetMousePosition());
            m_anchorX = point.x;
            m_anchorY = point.y;
            m_viewFlags |= kShiftConstraint;
            Redraw();
        } else {
            m_keys = kShiftKey;
        }
    }
    event.Skip();
}

void CAppView::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_UP)
        m_upArrowHeld = false;
    if (event.GetKeyCode() == WXK_SHIFT) {
        if (m_viewFlags & kShiftConstraint) {
            m_viewFlags &= ~kShiftConstraint;
            Redraw();
        }
        m_keys = 0;
    }
    event.Skip();
}

// The hidden sequence: K typed while the up arrow is held arms the marker (K without it leaves the
// marker as it is); T typed with Shift while it is armed opens the test harness. Any other character
// disarms it.
void CAppView::OnChar(wxKeyEvent& event) {
    const wxChar character = event.GetUnicodeKey();
    if (character == WXK_NONE) {
        // Arrow keys stay with the view: they do not move the focus to another window.
        const int key = event.GetKeyCode();
        if (key != WXK_LEFT && key != WXK_UP && key != WXK_RIGHT && key != WXK_DOWN)
            event.Skip();
        return;
    }
    const int letter = character >= 'a' && character <= 'z' ? int(character) - 'a' + 'A' : int(character);
    if (letter == 'K') {
        // The direct key query also covers an up arrow whose press went to another window.
        if (m_upArrowHeld || wxGetKeyState(WXK_UP))
            g_harnessArmed = true;
    } else if (letter == 'T' && g_harnessArmed && event.ShiftDown()) {
        // Disarmed before the modal dialog runs, so that keys typed meanwhile find the marker
        // cleared.
        g_harnessArmed = false;
        CTestHarnessDialog dialog(m_canvas);
        dialog.DoModal();
        return;
    } else {
        g_harnessArmed = false;
    }
    event.Skip();
}

bool CAppView::OnTrackedKeyDown(int key, long) {
    // The flag test ignores key repeat, so the cursor is set once per press.
    if (key == kVkMenu && !(m_viewFlags & kCameraMode)) {
        m_viewFlags |= kCameraMode;
        SetViewCursor(668);
    }
    return true;
}

bool CAppView::OnTrackedKeyUp(int key, long) {
    if (key == kVkMenu) {
        m_viewFlags &= ~kCameraMode;
        if (m_camera != nullptr)
            m_camera->SetCameraFlags(m_camera->GetCameraFlags() & ~CCameraObject::kFrustumRing);
        SetViewCursor(0);
    } else if (key == kVkLeft || key == kVkUp || key == kVkRight || key == kVkDown) {
        // Letting go of an arrow key closes the current undo step, which keeps later changes out
        // of it.
        UndoManager::EndStep();
    }
    return true;
}
