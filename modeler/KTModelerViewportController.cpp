/*
 * Keeps a camera for each view kind and turns pointer and key events into camera moves, vertex
 * nudges or calls on the current tool. HandleEvent dispatches; the pointer handlers store the
 * pointer's world position, then choose by modifiers between axis picking, Alt navigation and the
 * tool. Navigation flags carry a pan, orbit or dolly from its Begin call through its steps to its
 * end. Drawing, picking and window mapping share one set of drawing parameters and its projection;
 * picks change the draw flags for their own duration and put them back.
 */
#include "modeler/KTModelerViewportController.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/KTUndoObjectUndoList.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerTextureMapper.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerState.h"
#include "modeler/KTModelerTool.h"
#include "modeler/KTTrackball.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

namespace {

// The three grid plane bits 0x100, 0x200 and 0x400 of a camera's flags. The constructor clears the
// group and sets one bit for each view.
constexpr uint32_t kGridPlanes = 0x700;
constexpr uint32_t kNudgeStepId = 21623;
constexpr uint32_t kMaterialDropStepId = 21625;
// Window depth runs from 0 at the near plane to 2^32 at the far plane, so a normalised depth of 0
// maps to 2147483648. Both mapping directions must use the same scale.
constexpr double kDepthScale = 4294967296.0;

void SetBit(uint32_t& word, uint32_t bit, bool on) {
    if (on)
        word |= bit;
    else
        word &= ~bit;
}

// Guards the framing calls: a null object, or one whose surfaces count to nothing, gives false and
// the camera stays where it is.
bool HoldsTriangles(const C3DObject* object) {
    if (!object)
        return false;
    C3DSurfaceCounter counter;
    object->CountSurfaces(counter, true);
    return counter.total != 0;
}

// A point through a 4 x 4 matrix in the row-vector convention with the homogeneous divide.
CVector Projective(const CMatrix& m, const CVector& p) {
    const double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const double z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    const double w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    // A point with w of 0 has no image, so a default vector is returned instead of a division by
    // zero. Callers cannot tell it from a real result with the same coordinates.
    if (w == 0.0)
        return CVector();
    return CVector(x / w, y / w, z / w);
}

} // namespace

KTModelerViewportController::KTModelerViewportController(KTModeler* modeler, int viewKind)
    : m_modeler(modeler) {
    // These pointers lead into the controller itself, so a memberwise copy would still draw and
    // map through the original object.
    m_parameters.glContext = &m_context;
    m_parameters.extraDrawFlags |= kModelerViewport;
    m_projection = &m_parameters.projection;
    // Lives to the end of the constructor, so it also covers SelectCamera and SetDefaults below,
    // not just the camera loop.
    KTUndoSuppressor quiet;
    for (int k = 0; k < kViewKinds; ++k) {
        auto* camera = new CCameraObject;
        camera->EnableUndo();
        // The controller's own reference, given back by Release in the destructor.
        camera->AddRef();
        camera->SetViewOptions(camera->GetViewOptions() | 0x400000);
        camera->SetObjectFlagBits(C3DObject::kUnderModelerEdit);
        uint32_t planes = 0;
        // Kind 0 is the perspective view; the others look along one axis from 10 units out.
        // Opposite views share a grid plane: front and back 0x100, left and right 0x200, top and
        // bottom 0x400, which the perspective view uses too.
        switch (k) {
        case 0:
            camera->GetTransform()->RelabelRotationList();
            camera->MoveToFit(CVector(), 150.0, true, false);
            camera->SetRoll(0.0);
            camera->SetPathPosition(CVector(-5, 5, 15));
            planes = 0x400;
            break;
        case 1:
            camera->SetFrontView();
            camera->SetPathPosition(CVector(0, 0, 10));
            planes = 0x100;
            break;
        case 2:
            camera->SetBackView();
            camera->SetPathPosition(CVector(0, 0, -10));
            planes = 0x100;
            break;
        case 3:
            camera->SetLeftView();
            camera->SetPathPosition(CVector(-10, 0, 0));
            planes = 0x200;
            break;
        case 4:
            camera->SetRightView();
            camera->SetPathPosition(CVector(10, 0, 0));
            planes = 0x200;
            break;
        case 5:
            camera->SetTopView();
            camera->SetPathPosition(CVector(0, 10, 0));
            planes = 0x400;
            break;
        default:
            camera->SetBottomView();
            camera->SetPathPosition(CVector(0, -10, 0));
            planes = 0x400;
            break;
        }
        camera->SetCameraFlags((camera->GetCameraFlags() & ~kGridPlanes) | planes);
        // Has to follow the placement above, since it stores the transform as it stands at this
        // moment.
        camera->StoreTransformDefaults();
        m_cameras[k] = camera;
    }
    m_parameters.drawFlags |= 0x1400;
    // Must come before SetDefaults, which reads the view kind set here to choose the display mode
    // and one of the options.
    SelectCamera(viewKind, false);
    SetDefaults();
    m_modeler->dragViewport = this;
}

KTModelerViewportController::~KTModelerViewportController() {
    // Another viewport may have taken over as the drag viewport since; its pointer must survive
    // this destructor.
    if (m_modeler->dragViewport == this)
        m_modeler->dragViewport = nullptr;
    // The parameters let go of the current camera before the loop gives up the controller's
    // references to the cameras.
    m_parameters.SetCamera(nullptr);
    for (CCameraObject*& camera : m_cameras) {
        camera->SetParent(nullptr);
        camera->Release();
        camera = nullptr;
    }
    m_context.Destroy();
}

CCameraObject* KTModelerViewportController::GetCamera(int viewKind) const {
    return viewKind >= 0 && viewKind < kViewKinds ? m_cameras[viewKind] : nullptr;
}

void KTModelerViewportController::SetRedrawCallback(RedrawCallback callback, void* user) {
    m_redrawCallback = callback;
    m_redrawUser = user;
}

void KTModelerViewportController::SetContextMenuCallback(ContextMenuCallback callback, void* user) {
    m_contextMenuCallback = callback;
    m_contextMenuUser = user;
}

int KTModelerViewportController::GetWidth() const {
    // The projection holds its sizes as floating point, so they are rounded rather than cut: 799.6
    // gives 800.
    return int(std::lround(m_projection->viewportWidth));
}

int KTModelerViewportController::GetHeight() const {
    return int(std::lround(m_projection->viewportHeight));
}

bool KTModelerViewportController::IsDegenerate() const {
    // The mappings divide by width - 1 and height - 1, so a side of exactly 1 pixel would divide
    // by zero.
    return m_projection->viewportWidth < 2.0 || m_projection->viewportHeight < 2.0;
}

// --- Options

void KTModelerViewportController::SetDefaults() {
    // The perspective view starts in display mode 3 and the axis views in mode 0. Nothing here
    // asks for a redraw; that is left to the caller.
    m_displayMode = m_viewKind == 0 ? 3 : 0;
    SetDisplayMode(m_displayMode, false);
    SetOption10735(true, false);
    SetOption10732(true, false);
    SetOption10966(true, false);
    SetOption10733(true, false);
    SetOption10734(true, false);
    SetOption10800(m_viewKind == 0, false);
}

void KTModelerViewportController::RedrawNow() {
    Invalidate();
    m_modeler->FlushViewRedraws();
}

void KTModelerViewportController::SetDisplayMode(int mode, bool redraw) {
    m_displayMode = mode;
    static const uint32_t styles[4] = {8, 4, 2, 1};
    // Modes 0 to 3 select the bits 8, 4, 2 and 1. Any other mode draws with 2, although
    // m_displayMode keeps the value it was given.
    const uint32_t style = mode >= 0 && mode < 4 ? styles[mode] : 2;
    // The whole low byte is replaced, so exactly one of the style bits is set at a time.
    m_parameters.drawFlags = (m_parameters.drawFlags & ~0xFFu) | style;
    if (redraw)
        RedrawNow();
}

void KTModelerViewportController::SetOptionBit(uint8_t& option, bool on, uint32_t drawBit, bool redraw) {
    option = on ? 1 : 0;
    // A draw bit of 0 means the option is only stored. Draw turns such options, 10966 and 10734,
    // into flags itself.
    if (drawBit)
        SetBit(m_parameters.drawFlags, drawBit, on);
    if (redraw)
        RedrawNow();
}

void KTModelerViewportController::SetOption10735(bool on, bool redraw) {
    SetOptionBit(m_option10735, on, kDrawNoCulling, redraw);
}

void KTModelerViewportController::SetOption10732(bool on, bool redraw) {
    SetOptionBit(m_option10732, on, kDrawWorldAxes, redraw);
}

void KTModelerViewportController::SetOption10966(bool on, bool redraw) {
    SetOptionBit(m_option10966, on, 0, redraw);
}

void KTModelerViewportController::SetOption10733(bool on, bool redraw) {
    SetOptionBit(m_option10733, on, kDrawGrid, redraw);
}

void KTModelerViewportController::SetOption10800(bool on, bool redraw) {
    SetOptionBit(m_option10800, on, 0x200000, redraw);
}

void KTModelerViewportController::SetOption10734(bool on, bool redraw) {
    // In display mode 0 Draw ignores this option, so a redraw would show no change.
    SetOptionBit(m_option10734, on, 0, redraw && m_displayMode != 0);
}

void KTModelerViewportController::ToggleGridPlane(uint32_t bit, bool redraw) {
    // At least one plane bit must be present. The whole mask is then flipped, so callers should
    // pass plane bits and nothing else.
    if (!m_currentCamera || !(bit & kGridPlanes))
        return;
    m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() ^ bit);
    if (redraw)
        RedrawNow();
}

void KTModelerViewportController::ToggleCameraDisplayBit(uint32_t bit, bool redraw) {
    if (!m_currentCamera || !(bit & (0x8000u | 0x10000u | 0x400000u)))
        return;
    m_currentCamera->SetViewOptions(m_currentCamera->GetViewOptions() ^ bit);
    if (redraw)
        RedrawNow();
}

// --- Cameras

void KTModelerViewportController::SelectCamera(int viewKind, bool redraw) {
    // An unknown view kind falls back to the perspective view, so the camera array is never
    // indexed out of range.
    if (viewKind > 6 || viewKind < 0)
        viewKind = 0;
    m_viewKind = viewKind;
    m_currentCamera = m_cameras[viewKind];
    m_parameters.SetCamera(m_currentCamera);
    // Only kind 0 is in perspective. The flag has to be right before SetupProjection and the two
    // mappings below, which depend on the kind of projection.
    if (viewKind == 0) {
        m_projection->flags &= ~KTProjection::kOrthographic;
    } else {
        m_projection->flags |= KTProjection::kOrthographic;
        m_projection->nearPlane = -10000.0;
    }
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    // Both points at one depth: a depth step, however small, moves an orthographic view's far range
    // along its viewing axis.
    const CVector o = WindowToWorld(CVector(0, 0, 0), false);
    const CVector p = WindowToWorld(CVector(10, 10, 0), false);
    // An axis belongs to the view plane if a diagonal step of 10 pixels changes it. In the front
    // view x and y change and z does not, giving 1, 1, 0; UpdatePointerPosition then forces z to
    // 0.
    m_planeAxes[0] = std::fabs(p.x - o.x) > 0.00001 ? 1 : 0;
    m_planeAxes[1] = std::fabs(p.y - o.y) > 0.00001 ? 1 : 0;
    m_planeAxes[2] = std::fabs(p.z - o.z) > 0.00001 ? 1 : 0;
    C3DObject* root = m_modeler->GetEditedRoot();
    // A camera is framed automatically at most once, on its first selection with an edited root
    // that holds triangles. Later selections keep the placement the user has given it.
    if (root && !(m_currentCamera->GetCameraFlags() & kFramedOnce)) {
        if (HoldsTriangles(root))
            FrameScene(false);
    }
    // Set whether or not framing took place, so selecting a view while there is nothing to show
    // also uses up its automatic framing.
    m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() | kFramedOnce);
    if (redraw)
        Invalidate();
}

void KTModelerViewportController::ResetCamera() {
    if (!m_currentCamera)
        return;
    m_currentCamera->ResetTransform();
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    RedrawNow();
}

void KTModelerViewportController::FrameScene(bool redraw) {
    if (!m_currentCamera)
        return;
    // The bounds are brought up to date before the camera is fitted to the scene's box; with stale
    // ones, recent edits could fall outside the view.
    if (CSceneObject* scene = m_modeler->GetScene())
        scene->UpdateBounds();
    m_currentCamera->FrameSceneBox(&m_parameters, 1.0);
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    m_modeler->modified = 1;
    if (redraw)
        RedrawNow();
}

void KTModelerViewportController::FrameEditedObject() {
    if (!m_currentCamera)
        return;
    CMeshObject* mesh = m_modeler->editMesh;
    // In mesh editing the selected vertices are framed, or all of them when none is selected.
    // Object editing needs a selected object. In the remaining cases the method returns without
    // moving the camera or marking the modeler modified.
    if (m_modeler->meshEditMode && mesh && mesh->GetVertexCount() > 0) {
        CSVector min, max;
        if (mesh->GetSelectedVertexCount() > 0)
            mesh->GetSelectedWorldVertexBounds(min, max);
        else
            mesh->GetWorldVertexBounds(min, max);
        m_currentCamera->FrameBox(&m_parameters, CVector(min.x, min.y, min.z), CVector(max.x, max.y, max.z),
                                  1.0);
    } else if (!m_modeler->meshEditMode && m_modeler->GetSelectedObject()) {
        m_currentCamera->FrameVisibleObjects(&m_parameters, 1.0);
    } else {
        return;
    }
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    RedrawNow();
    m_modeler->modified = 1;
}

void KTModelerViewportController::AttachCamerasToScene() {
    C3DObject* scene = m_modeler->GetScene();
    KTUndoSuppressor quiet;
    // Draw does nothing while the current camera has no scene, so a viewport stays blank until
    // this has run. The suppressor keeps the reparenting out of the undo history.
    for (CCameraObject* camera : m_cameras)
        camera->SetParent(scene);
}

void KTModelerViewportController::DetachCamerasFromScene() {
    KTUndoSuppressor quiet;
    for (CCameraObject* camera : m_cameras)
        camera->SetParent(nullptr);
}

void KTModelerViewportController::AlignToView(CTransform& transform) {
    if (m_currentCamera)
        transform.PreMultiplyRotation(m_currentCamera->GetTransform()->GetRotation());
}

void KTModelerViewportController::ShowContextMenu(int x, int y, bool nothingHit) {
    if (m_contextMenuCallback)
        m_contextMenuCallback(m_contextMenuUser, x, y, nothingHit);
}

// --- Mapping

CMatrix KTModelerViewportController::MappingProjection() const {
    CMatrix m;
    const KTProjection& p = *m_projection;
    const double w = p.viewportWidth, h = p.viewportHeight;
    if (IsOrthographic()) {
        const double s = p.orthoScale;
        // Half extents are measured between the centres of the outermost pixels, hence w - 1 and h
        // - 1. A width of 801 at a scale of 0.01 spans -4 to 4, and the mappings below use the
        // same counts.
        const double a = (w - 1) * 0.5 * s, b = (h - 1) * 0.5 * s;
        m.SetOrtho(-a, a, -b, b, 0.0, p.farPlane);
    } else {
        m.SetFrustum(p.frustumLeft, p.frustumLeft + p.frustumWidth, p.frustumTop - p.frustumHeight,
                     p.frustumTop, p.nearPlane, p.farPlane);
    }
    // Projective multiplies points as row vectors, so the matrix is turned to that layout before
    // it is returned.
    m.Transpose();
    return m;
}

CVector KTModelerViewportController::WorldToWindow(const CVector& world) const {
    if (!m_currentCamera)
        return CVector();
    CMatrix view = m_currentCamera->GetWorldMatrix(true);
    view.Invert();
    const CVector eye = view.TransformPoint(world);
    const CVector n = Projective(MappingProjection(), eye);
    const double w = m_projection->viewportWidth, h = m_projection->viewportHeight;
    // The window's y runs downward. With a height of 601, a normalised y of 1 lands on row 0, 0 on
    // row 300 and -1 on row 600.
    return CVector((n.x + 1) * 0.5 * (w - 1), (h - 1) - (h - 1) * (n.y + 1) * 0.5,
                   (n.z + 1) * 0.5 * kDepthScale);
}

CVector KTModelerViewportController::WindowToWorld(const CVector& window, bool relative) const {
    // Undoes WorldToWindow step by step. Without a camera, in a viewport under 2 pixels, or when
    // the projection cannot be inverted, a default vector comes back instead of a point.
    if (!m_currentCamera || IsDegenerate())
        return CVector();
    const double w = m_projection->viewportWidth, h = m_projection->viewportHeight;
    // With a width of 801, x = 400 gives 2 * 400 / 800 - 1 = 0, the middle of the view.
    const CVector n(2 * window.x / (w - 1) - 1, 2 * (h - 1 - window.y) / (h - 1) - 1,
                    2 * window.z / kDepthScale - 1);
    CMatrix inverse = MappingProjection();
    if (!inverse.Invert())
        return CVector();
    const CVector eye = Projective(inverse, n);
    CVector world = m_currentCamera->GetWorldMatrix(true).TransformPoint(eye);
    // Relative results are measured from the camera's position, and only in orthographic views; in
    // perspective the argument changes nothing.
    if (relative && IsOrthographic())
        world = world - m_currentCamera->GetPathPosition();
    return world;
}

void KTModelerViewportController::UpdatePointerPosition(int x, int y) {
    // The pointer has no depth of its own, so it borrows that of the world origin: the result lies
    // on the plane through the origin that faces the camera.
    const double d = WorldToWindow(CVector()).z;
    CVector w = WindowToWorld(CVector(x, y, d), false);
    // In an axis view the coordinate along the viewing axis should be 0 but may keep a rounding
    // residue, so it is cleared. In a slanted view all three axes normally count and nothing is
    // cleared.
    if (!m_planeAxes[0])
        w.x = 0;
    if (!m_planeAxes[1])
        w.y = 0;
    if (!m_planeAxes[2])
        w.z = 0;
    m_modeler->pointerPosition = CSVector(float(w.x), float(w.y), float(w.z));
}

// --- Events

bool KTModelerViewportController::HandleEvent(const KTEvent& e) {
    // Set before dispatch, because code called from the handlers may ask the modeler for the drag
    // viewport; the selection tool does so to redraw its band.
    m_modeler->dragViewport = this;
    // The range test relies on the pointer kinds being numbered together, with kButtonUp lowest
    // and kDrag highest. A new kind placed between them would count as a pointer event.
    const bool pointer = e.kind >= KTEvent::kButtonUp && e.kind <= KTEvent::kDrag;
    // A viewport too small to map the pointer takes no pointer events.
    if (!(pointer && IsDegenerate())) {
        switch (e.kind) {
        case KTEvent::kButtonUp:
            HandleButtonUp(e);
            break;
        case KTEvent::kButtonDown:
            HandleButtonDown(e);
            break;
        case KTEvent::kPointerMove:
            HandleHover(e);
            break;
        case KTEvent::kDrag:
            HandleDrag(e);
            break;
        case KTEvent::kKeyUp:
            HandleKeyUp(e);
            break;
        case KTEvent::kKeyDown:
            HandleKeyDown(e);
            break;
        default:
            break;
        }
    }
    // Runs once after the handler, so several redraw requests made by one event are served
    // together.
    m_modeler->FlushViewRedraws();
    return true;
}

void KTModelerViewportController::HandleButtonDown(const KTEvent& e) {
    if (KTModelerTextureMapper* mapper = m_modeler->GetTextureMapper())
        mapper->ClearUVSelection();
    UpdatePointerPosition(e.x, e.y);
    // An exact comparison: with Alt held as well, the press does not pick an axis.
    if (m_modeler->modifierFlags == (KTModeler::kCtrl | KTModeler::kShift)) {
        m_modeler->PickConstraintAxis(this, e.x, e.y);
        return;
    }
    const bool left = (e.buttons & KTEvent::kLeftButton) != 0;
    const bool right = (e.buttons & KTEvent::kRightButton) != 0;
    if (right && m_modeler->generating)
        return;
    // With Alt alone the press belongs to navigation and returns below, even if no button matches,
    // so the tool never sees it.
    if (m_modeler->modifierFlags == KTModeler::kAlt) {
        if (right && e.IsAlt()) {
            BeginDolly(e.x, e.y);
        } else if (left && e.IsAlt()) {
            // Orthographic views cannot orbit and pan at once. In perspective, pressing on the
            // camera's target handle drags the target, and pressing anywhere else orbits.
            if (IsOrthographic())
                BeginPan(e.x, e.y);
            else if (IsOverTargetHandle(e.x, e.y))
                BeginPan(e.x, e.y);
            else
                BeginOrbit(e.x, e.y);
        }
        return;
    }
    // A right press goes to the selection tool whichever tool is current, as that one opens the
    // context menu.
    if (right) {
        if (KTModelerTool* selector = m_modeler->GetTool(KTModeler::kNamedSelector))
            selector->OnButtonDown(this, e.x, e.y, e.buttons, e.modifiers);
    } else if (KTModelerTool* tool = m_modeler->GetCurrentTool()) {
        tool->OnButtonDown(this, e.x, e.y, e.buttons, e.modifiers);
    }
}

void KTModelerViewportController::HandleDrag(const KTEvent& e) {
    UpdatePointerPosition(e.x, e.y);
    const bool generating = m_modeler->generating != 0;
    if (m_modeler->modifierFlags == (KTModeler::kCtrl | KTModeler::kShift) && !generating)
        return;
    const bool altLeft = (e.buttons & KTEvent::kLeftButton) && e.IsAlt();
    const bool altRight = (e.buttons & KTEvent::kRightButton) && e.IsAlt();
    // While a mesh is being generated, modifiers do not start navigation: the drag passes on to
    // the tool, which may be using those keys itself.
    if (m_modeler->modifierFlags == KTModeler::kAlt && !generating) {
        if (altLeft) {
            m_modeler->UpdateCursor(8);
            // The choice between pan and orbit is made once for a gesture. Otherwise the handle
            // pick would run on every move, and an orbit passing over the handle would turn into a
            // pan.
            if (!(m_navigationFlags & (kPanning | kOrbiting))) {
                if (IsOrthographic() || IsOverTargetHandle(e.x, e.y))
                    BeginPan(e.x, e.y);
                else
                    BeginOrbit(e.x, e.y);
            }
        } else {
            if (altRight)
                m_modeler->UpdateCursor(9);
            if (m_navigationFlags & kOrbiting)
                EndOrbit();
            if (m_navigationFlags & kPanning)
                EndPan();
        }
        // The dolly follows the right button independently of the left one, so with both held the
        // camera can orbit and dolly in the same event.
        if (!altRight)
            m_navigationFlags &= ~kDollying;
        else if (!(m_navigationFlags & kDollying))
            BeginDolly(e.x, e.y);
        // The orbit and pan steps move the last point on: the dolly goes from where the pointer was.
        const double fromY = m_lastY;
        if ((m_navigationFlags & kOrbiting) && !IsOrthographic())
            OrbitStep(e.x, e.y);
        if (m_navigationFlags & kPanning) {
            // An orthographic pan shifts the camera, while in perspective only the target moves
            // and the camera turns to it from where it stands.
            if (IsOrthographic())
                PanStep(e.x, e.y);
            else
                TargetPanStep(e.x, e.y);
        }
        if (m_navigationFlags & kDollying)
            DollyStep(fromY, e.x, e.y);
        return;
    }
    if (m_currentCamera)
        m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() & ~kTrackballDrawn);
    if (KTModelerTool* tool = m_modeler->GetCurrentTool())
        tool->OnDrag(this, e.x, e.y, e.buttons, e.modifiers);
    Invalidate();
}

void KTModelerViewportController::HandleHover(const KTEvent& e) {
    UpdatePointerPosition(e.x, e.y);
    const bool generating = m_modeler->generating != 0;
    if (m_modeler->modifierFlags == (KTModeler::kCtrl | KTModeler::kShift) && !generating)
        return;
    if (!generating) {
        if ((e.buttons & KTEvent::kLeftButton) && e.IsAlt())
            m_modeler->UpdateCursor(8);
        else if ((e.buttons & KTEvent::kRightButton) && e.IsAlt())
            m_modeler->UpdateCursor(9);
        // No hover reaches the tool while Alt is down, so elements are not highlighted during
        // navigation.
        if (m_modeler->modifierFlags == KTModeler::kAlt)
            return;
    }
    if (m_currentCamera)
        m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() & ~kTrackballDrawn);
    if (KTModelerTool* tool = m_modeler->GetCurrentTool())
        tool->OnMouseMove(this, e.x, e.y, e.buttons, e.modifiers);
}

void KTModelerViewportController::HandleButtonUp(const KTEvent& e) {
    UpdatePointerPosition(e.x, e.y);
    // During generation no navigation or nudge is wound up here; the release goes straight to the
    // tool.
    if (!m_modeler->generating) {
        if (m_modeler->modifierFlags == (KTModeler::kCtrl | KTModeler::kShift))
            return;
        if (m_navigationFlags & kOrbiting)
            EndOrbit();
        if (m_navigationFlags & kPanning)
            EndPan();
        if (m_navigationFlags & kDollying) {
            m_navigationFlags &= ~kDollying;
            Invalidate();
        }
        if (m_currentCamera)
            m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() & ~kTrackballDrawn);
        m_nudging = 0;
    }
    // The tool also gets the release that ends a navigation. The selection tool ignores it,
    // because the Alt press never started its tracking.
    if (KTModelerTool* tool = m_modeler->GetCurrentTool())
        tool->OnButtonUp(this, e.x, e.y, e.buttons, e.modifiers);
    Invalidate();
}

void KTModelerViewportController::HandleKeyDown(const KTEvent& e) {
    CMeshObject* mesh = m_modeler->editMesh;
    if (mesh && m_currentCamera && (e.modifiers & KTEvent::kArrows)) {
        const CMatrix& toWorld = m_currentCamera->GetTransform()->matrix;
        const CMatrix& toCamera = m_currentCamera->GetTransform()->inverseMatrix;
        // The first arrow press of a run saves one undo snapshot, and key repeats add none. A key
        // release, or a button release outside generation, ends the run, so the next press begins
        // a new step.
        if (!m_nudging) {
            BeginUndoStepById(kNudgeStepId, m_modeler);
            mesh->SaveUndoSnapshot(kNudgeStepId);
            UndoManager::EndStep();
            mesh->CountVertexSelection();
            m_nudgeStart = mesh->GetSelectionWorldCentre();
            // The centre is kept in camera space, so the arrows move the selection along the
            // view's right and up directions whatever its orientation in the world.
            m_nudgePoint = toCamera.TransformSPoint(m_nudgeStart);
            m_nudging = 1;
        }
        // The modeler's step counts hundredths of a unit: 5 moves by 0.05, or by 0.5 with Shift.
        float step = float(m_modeler->nudgeStep) / 100.0f;
        if (e.IsShift())
            step *= 10.0f;
        if (e.IsRight())
            m_nudgePoint.x += step;
        else if (e.IsLeft())
            m_nudgePoint.x -= step;
        else if (e.IsUp())
            m_nudgePoint.y += step;
        else if (e.IsDown())
            m_nudgePoint.y -= step;
        const CSVector next = toWorld.TransformSPoint(m_nudgePoint);
        // Only the distance since the previous press is passed on, as the vertices have already
        // taken the earlier steps. Hence m_nudgeStart moves along below.
        const CSVector offset = next - m_nudgeStart;
        mesh->MoveSelected(CVector(offset.x, offset.y, offset.z), false, false);
        m_nudgeStart = next;
        // The scaler's centre follows the selection.
        KTModelerTool* scaler = m_modeler->GetTool(KTModeler::kScaler);
        if (scaler && m_modeler->GetCurrentTool() == scaler)
            static_cast<KTModelerToolScaler*>(scaler)->RecomputePivot(false);
        m_modeler->InvalidateViews();
        m_modeler->FlushViewRedraws();
    }
    // The tool receives arrow keys too, after the nudge has been applied.
    if (KTModelerTool* tool = m_modeler->GetCurrentTool())
        tool->OnKeyDown(this, e);
}

void KTModelerViewportController::HandleKeyUp(const KTEvent& e) {
    // Releasing any key, not just an arrow, ends the run. The moved positions go to the morph
    // target once here rather than at each repeat.
    if (m_nudging) {
        m_nudging = 0;
        if (m_modeler->meshEditMode && m_modeler->editMesh)
            m_modeler->editMesh->StoreMorphTargetPositions(false);
    }
    // Letting go of Alt with the button still down ends the orbit at once, and the tool is not
    // told of this key.
    if (e.keyCode == KTEvent::kKeyAlt && (m_navigationFlags & kOrbiting)) {
        EndOrbit();
        return;
    }
    if (KTModelerTool* tool = m_modeler->GetCurrentTool())
        tool->OnKeyUp(this, e);
}

// --- Navigation

CVector KTModelerViewportController::TrackballPoint(double x, double y) const {
    return KTTrackballPoint(x, y, m_projection->viewportWidth, m_projection->viewportHeight);
}

CMatrix KTModelerViewportController::RelativeMatrix() const {
    return m_currentCamera->GetWorldMatrix(true);
}

void KTModelerViewportController::BeginPan(double x, double y) {
    m_navigationFlags |= kPanning;
    m_lastX = x;
    m_lastY = y;
    // Orthographic panning needs nothing but the start point. In perspective the path handles are
    // hidden and the camera's glyph is shown while the target is dragged.
    if (!IsOrthographic() && m_currentCamera) {
        m_parameters.drawFlags |= kDrawNoPathHandles;
        m_currentCamera->SetCameraFlags((m_currentCamera->GetCameraFlags() & ~kTrackballDrawn) | kGlyphDrawn);
        m_trackball = KTTrackballNormalised(TrackballPoint(x, y));
    }
}

void KTModelerViewportController::BeginOrbit(double x, double y) {
    m_navigationFlags |= kOrbiting;
    m_parameters.drawFlags |= kDrawNoPathHandles;
    if (m_currentCamera)
        m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() | kTrackballDrawn | kGlyphDrawn);
    m_lastX = x;
    m_lastY = y;
    // Orbit steps turn from this sphere point to the next, so it must be set before the first
    // OrbitStep.
    m_trackball = KTTrackballNormalised(TrackballPoint(x, y));
    Invalidate();
}

// Fixes the camera's z axis in world space at the start, so the dolly runs along one straight line
// even if the camera turns during the gesture.
void KTModelerViewportController::BeginDolly(double x, double y) {
    m_navigationFlags |= kDollying;
    m_lastX = x;
    m_lastY = y;
    // Its own axis: an orbit running beside it keeps its trackball point.
    if (m_currentCamera)
        m_dollyAxis = RelativeMatrix().TransformVector(CVector(0, 0, 1));
}

void KTModelerViewportController::EndPan() {
    m_navigationFlags &= ~kPanning;
    // Lifts the hiding of path handles that BeginPan set. Orthographic pans never set it, so they
    // have nothing to undo.
    if (!IsOrthographic() && m_currentCamera) {
        m_parameters.drawFlags &= ~kDrawNoPathHandles;
        m_currentCamera->SetCameraFlags((m_currentCamera->GetCameraFlags() & ~kTrackballDrawn) | kGlyphDrawn);
        Invalidate();
    }
}

void KTModelerViewportController::EndOrbit() {
    m_navigationFlags &= ~kOrbiting;
    if (!IsOrthographic() && m_currentCamera) {
        m_parameters.drawFlags &= ~kDrawNoPathHandles;
        m_currentCamera->SetCameraFlags((m_currentCamera->GetCameraFlags() & ~kTrackballDrawn) | kGlyphDrawn);
        Invalidate();
    }
}

void KTModelerViewportController::PanStep(double x, double y) {
    if (!m_currentCamera)
        return;
    // World units per pixel grow with the distance from the target, with a floor of 0.002 so that
    // a camera sitting on its target can still move.
    const double k =
        std::max(0.002, m_stepScale * double(m_currentCamera->GetCenterOffsetToParent().Length()));
    const CVector d(k * (x - m_lastX), -k * (y - m_lastY), 0.0);
    if (d.Length() <= 1e-10)
        return;
    const CVector world = RelativeMatrix().TransformVector(d);
    // The camera moves against the pointer, so the scene appears to follow it. With k at 0.01, a
    // drag of 30 pixels to the right moves the camera 0.3 to its left.
    m_currentCamera->SetPathPosition(m_currentCamera->GetPathPosition() - world);
    m_lastX = x;
    m_lastY = y;
    Invalidate();
}

void KTModelerViewportController::TargetPanStep(double x, double y) {
    if (!m_currentCamera)
        return;
    const CVector target = m_currentCamera->GetPosition();
    // The target is projected, shifted by the pointer's movement and mapped back at the same
    // depth, so it stays under the pointer. The start point comes from IsOverTargetHandle, which
    // must have reported a hit before a perspective pan begins.
    CVector window = WorldToWindow(target);
    window.x += x - m_panStartX;
    window.y += y - m_panStartY;
    const CVector moved = WindowToWorld(window, true);
    if ((moved - target).Length() == 0.0)
        return;
    m_currentCamera->SetPosition(moved);
    m_panStartX = x;
    m_panStartY = y;
    // The next step maps the target through this projection again, so it has to match the camera
    // as just changed.
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    Invalidate();
}

void KTModelerViewportController::OrbitStep(double x, double y) {
    if (!m_currentCamera || (x == m_lastX && y == m_lastY))
        return;
    const CVector raw = TrackballPoint(x, y);
    const CVector q = KTTrackballNormalised(raw);
    const CVector s = m_trackball;
    // A z of 0 marks a pointer position outside the trackball's sphere, a non-zero one a position
    // on it.
    const bool qInside = raw.z != 0.0, sInside = s.z != 0.0;
    CVector axis;
    double angle = 0.0;
    if (qInside && sInside) {
        // Points too close to give an axis turn nothing.
        if (KTTrackballTurn(s, q, axis, angle)) {
            const CQuaternion turn(angle, axis);
            const CVector target = m_currentCamera->GetPosition();
            // The distance to the target is measured first and used as the length of the turned
            // vector, so the camera moves on a sphere around the target and gets neither nearer
            // nor farther.
            const double d = (m_currentCamera->GetPathPosition() - target).Length();
            const CVector local = CMatrix(turn).TransformVector(CVector(0, 0, d));
            const CVector offset = m_currentCamera->GetTransform()->matrix.TransformVector(local);
            m_currentCamera->SetPathPosition(target + offset);
            Invalidate();
        }
    } else if (!qInside && !sInside && !m_modeler->GetViewOption()) {
        const double roll = m_currentCamera->GetTransform()->GetRotationScalar();
        m_currentCamera->SetRoll(roll + KTTrackballRoll(s, q));
        Invalidate();
    }
    m_lastX = x;
    m_lastY = y;
    // The start point moves on even if nothing turned, so after crossing the edge the next step
    // turns by its own movement alone, without a jump.
    m_trackball = q;
}

void KTModelerViewportController::DollyStep(double fromY, double x, double y) {
    if (!m_currentCamera)
        return;
    // The distance counts as at least 1, so the dolly does not stall near the target. With a step
    // scale of 0.01, a distance of 5 and 20 pixels upward, k is 0.05 * 20 = 1.
    const double k =
        std::max(0.002,
                 m_stepScale * std::max(double(m_currentCamera->GetCenterOffsetToParent().Length()), 1.0)) *
        (fromY - y);
    // The target distance shrinks by the same amount as the camera advances, so the target itself
    // stays in place.
    m_currentCamera->SetTargetDistance(m_currentCamera->GetTargetDistance() - k);
    m_currentCamera->SetPathPosition(m_currentCamera->GetPathPosition() - m_dollyAxis * k);
    m_currentCamera->SetupProjection(&m_parameters, 0, 0, true);
    m_lastX = x;
    m_lastY = y;
    Invalidate();
}

bool KTModelerViewportController::IsOverTargetHandle(int x, int y) {
    if (!m_currentCamera)
        return false;
    // The handle can be hit only if the picking pass draws it, so the glyph is switched on
    // beforehand, while path handles are left out so that they do not get in the way.
    m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() | kGlyphDrawn);
    const uint32_t saved = m_parameters.drawFlags;
    m_parameters.drawFlags |= kDrawNoPathHandles;
    const bool hit = m_modeler->PickWithMode(this, x, y, 10, false, 0);
    m_parameters.drawFlags = saved;
    if (!hit)
        return false;
    KTHitStructArray& hits = m_modeler->GetHitList();
    const KTGLPickNames& names = m_context.GetPickNames();
    for (int i = 0; i < hits.GetSize(); ++i) {
        auto* object = static_cast<C3DObject*>(names.ObjectOf(hits[i].object));
        // Other hits may lie over the handle, so the whole list is searched. A name that resolves
        // to no object fails the cast and is passed over.
        if (hits[i].kind == 5 && dynamic_cast<CCameraObject*>(object)) {
            // The anchor from which TargetPanStep measures its first movement.
            m_panStartX = x;
            m_panStartY = y;
            return true;
        }
    }
    return false;
}

// --- Drawing and picking

void KTModelerViewportController::Draw() {
    // A camera not yet attached to a scene has nothing to draw, so the GL state is left untouched.
    if (!m_currentCamera || !m_currentCamera->GetScene())
        return;
    CDrawingParameters& p = m_parameters;
    const uint32_t display = m_currentCamera->GetViewOptions();
    const bool editing = m_modeler->meshEditMode != 0;
    // These flags are derived again from the options and the camera at each draw, so the setters
    // need not keep them in step. Modeler edges depend on the display mode as well.
    SetBit(p.drawFlags, kDrawModelerEdges, m_option10734 && m_displayMode != 0);
    p.constraintVector = m_modeler->constraintAxes;
    SetBit(p.drawFlags, kDrawHidden, (display & 0x8000) != 0);
    // Object axes are left out during mesh editing, whatever the camera's view options say.
    SetBit(p.drawFlags, kDrawSelectedAxes, !editing && (display & 0x10000));
    SetBit(p.drawFlags, kDrawAllAxes, !editing && (display & 0x400000));
    SetBit(p.drawFlags, kDrawNoCulling, m_option10735 != 0);
    SetBit(p.extraDrawFlags, kShowOtherSecondPass, m_option10966 != 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    m_context.ApplyDrawingParameters(&p);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_currentCamera->DrawSceneThroughCamera(&p);
}

int KTModelerViewportController::PickInViewport(const KTIntRect& rect, int pickSize, uint32_t* buffer,
                                                int capacity) {
    CDrawingParameters& p = m_parameters;
    const uint32_t saved = p.drawFlags;
    // Picking draws with style 4 whatever the display mode, so the same elements can be hit in
    // each. The flags are restored after the pass, and the next draw is unaffected.
    p.drawFlags = (p.drawFlags & ~0xFFu) | 4u | kDrawPicking | 0x1400;
    p.drawFlags &= ~kDrawModelerEdges;
    SetBit(p.drawFlags, kDrawWorldAxes, m_option10732 != 0);
    // Culling is lifted only if the option asks for it and neither select-through nor mode 1 is
    // active.
    SetBit(p.drawFlags, kDrawNoCulling,
           m_option10735 && !m_modeler->selectThrough && m_modeler->selectionMode != 1);
    SetBit(p.drawFlags, kDrawSelectedAxes, !m_modeler->meshEditMode || m_modeler->selectionMode == 9);
    p.constraintVector = m_modeler->constraintAxes;
    const int count = PickScene(rect, pickSize, buffer, capacity);
    p.drawFlags = saved;
    return count;
}

int KTModelerViewportController::HoverPickInViewport(const KTIntRect& rect, int pickSize, uint32_t* buffer,
                                                     int capacity) {
    CDrawingParameters& p = m_parameters;
    const uint32_t saved = p.drawFlags, savedExtra = p.extraDrawFlags;
    // Unlike PickInViewport, this ignores the user's options: culling is off and axes are left
    // out, so hovering gives the same hits in any setup.
    p.drawFlags = (p.drawFlags & ~0xFFu) | 4u | kDrawPicking | 0x1400 | kDrawNoCulling;
    p.drawFlags &= ~(kDrawModelerEdges | kDrawSelectedAxes | kDrawWorldAxes);
    p.extraDrawFlags |= kHoverPick;
    const int count = PickScene(rect, pickSize, buffer, capacity);
    p.drawFlags = saved;
    p.extraDrawFlags = savedExtra;
    return count;
}

int KTModelerViewportController::PickScene(const KTIntRect& rect, int pickSize, uint32_t* buffer,
                                           int capacity) {
    if (!m_currentCamera)
        return 0;
    KTPickRequest request;
    request.parameters = &m_parameters;
    request.rect = rect;
    request.minimumSize = pickSize;
    request.buffer = buffer;
    request.bufferSize = capacity;
    return m_currentCamera->PickScene(request);
}

void KTModelerViewportController::Resize(int width, int height) {
    // A side of zero, as a minimised window may report, is ignored and the last usable projection
    // stays in force.
    if (width == 0 || height == 0)
        return;
    m_projection->outputWidth = width;
    m_projection->outputHeight = height;
    if (m_currentCamera)
        m_currentCamera->SetupProjection(&m_parameters, width, height, true);
    RedrawNow();
}

bool KTModelerViewportController::RedrawIfPending() {
    if (!(m_navigationFlags & kRedrawPending))
        return false;
    if (m_redrawCallback)
        m_redrawCallback(m_redrawUser);
    // Cleared after the callback, so a request raised while it draws counts as served and does not
    // lead to another redraw.
    m_navigationFlags &= ~kRedrawPending;
    return true;
}

// --- Drag and drop

bool KTModelerViewportController::DropTargetIsFace(const KTEvent& e, int apply, bool flush) {
    // The pick leaves its result in the modeler's current hit, which Drop reads once this has
    // returned true.
    m_modeler->PickWithMode(this, e.x, e.y, 4, apply != 0, 1);
    if (flush)
        m_modeler->FlushViewRedraws();
    const KTHitStruct* hit = m_modeler->GetCurrentHit();
    if (!hit || hit->kind != 3)
        return false;
    auto* object = static_cast<C3DObject*>(m_context.GetPickNames().ObjectOf(hit->object));
    return object && object->IsMesh();
}

int KTModelerViewportController::DragEnter(const KTEvent& e) {
    m_modeler->dragViewport = this;
    // Redrawing all viewports is switched off while something is dragged over this one; DragLeave
    // puts the saved setting back.
    m_savedUpdateAll = m_modeler->updateAllViewports;
    m_modeler->updateAllViewports = 0;
    if (e.dropKind == KTEvent::kDropMaterial)
        return DropTargetIsFace(e, 1, true) ? 1 : 0;
    if (e.dropKind == KTEvent::kDropModelSet)
        return e.dropObject && e.dropObject->IsKindOf(KT_RUNTIME_CLASS(KTModelSet)) ? 1 : 0;
    return 0;
}

int KTModelerViewportController::DragOver(const KTEvent& e) {
    if (e.dropKind == KTEvent::kDropMaterial)
        return DropTargetIsFace(e, 0, false) ? 1 : 0;
    if (e.dropKind == KTEvent::kDropModelSet)
        return e.dropObject && e.dropObject->IsKindOf(KT_RUNTIME_CLASS(KTModelSet)) ? 1 : 0;
    return 0;
}

void KTModelerViewportController::DragLeave() {
    m_modeler->updateAllViewports = m_savedUpdateAll;
}

bool KTModelerViewportController::Drop(const KTEvent& e) {
    if (!m_currentCamera)
        return false;
    if (e.dropKind == KTEvent::kDropMaterial && e.dropObject &&
        e.dropObject->IsKindOf(KT_RUNTIME_CLASS(CMaterial))) {
        if (!DropTargetIsFace(e, 0, false))
            return false;
        // Taken by value, so it stays usable whatever the calls below do to the modeler's hits.
        // The test above has already made sure that the hit and its object exist.
        const KTHitStruct hit = *m_modeler->GetCurrentHit();
        auto* object = static_cast<C3DObject*>(m_context.GetPickNames().ObjectOf(hit.object));
        auto* material = static_cast<CMaterial*>(e.dropObject);
        BeginUndoStepById(kMaterialDropStepId, m_modeler);
        // A flag of 1 paints the whole object; otherwise only the surface that the hit face
        // belongs to.
        if (e.dropFlag == 1)
            object->ApplyMaterialToAll(material, false);
        else
            object->SetSurfaceMaterial(object->GetFaceSurfaceIndex(int(hit.index)), material, false, true);
        UndoManager::EndStep();
        m_modeler->InvalidateViews();
        m_modeler->FlushViewRedraws();
        m_modeler->NotifyView(KTModeler::kNotifyMaterialDropped);
        m_modeler->modified = 1;
    }
    if (e.dropKind == KTEvent::kDropModelSet && e.dropObject &&
        e.dropObject->IsKindOf(KT_RUNTIME_CLASS(KTModelSet))) {
        C3DObject* model = nullptr;
        CMaterialList* materials = nullptr;
        static_cast<KTModelSet*>(e.dropObject)->TakeModel(model, materials);
        // Either result may be null. The model's reference is released once the modeler has added
        // it, and the material list is emptied and deleted here.
        if (model) {
            m_modeler->AddObject(model, materials);
            model->Release();
        }
        if (materials) {
            materials->GetList().RemoveAllAndFree(false);
            delete materials;
        }
    }
    return false;
}

// --- Viewport state

void KTModelerViewportController::SaveViewportState(KTModelerViewportState& state) const {
    state.option10735 = m_option10735;
    state.viewKind = m_viewKind;
    state.displayMode = m_displayMode;
    state.option10732 = m_option10732;
    state.option10966 = m_option10966;
    state.option10733 = m_option10733;
    state.option10800 = m_option10800;
    state.option10734 = m_option10734;
    // The cameras of all view kinds are saved, not just the current one, so switching views after
    // a restore finds each as it was left.
    for (int k = 0; k < kViewKinds; ++k) {
        state.cameraPlacements[k] = *m_cameras[k]->GetTransform();
        state.viewBits[k] = int32_t(m_cameras[k]->GetCameraFlags());
        state.displayBits[k] = int32_t(m_cameras[k]->GetViewOptions());
        state.viewingDistances[k] = m_cameras[k]->GetTargetDistance();
    }
    state.valid = 1;
}

bool KTModelerViewportController::RestoreViewportState(const KTModelerViewportState* state, bool frameScene) {
    C3DObject* root = m_modeler->GetEditedRoot();
    if (state && state->valid) {
        KTUndoSuppressor quiet;
        for (int k = 0; k < kViewKinds; ++k) {
            m_cameras[k]->SetTransform(state->cameraPlacements[k]);
            m_cameras[k]->SetCameraFlags(uint32_t(state->viewBits[k]));
            // A stored value of 0 keeps the camera's present view options instead of clearing them
            // all.
            if (state->displayBits[k] != 0)
                m_cameras[k]->SetViewOptions(uint32_t(state->displayBits[k]));
            m_cameras[k]->SetTargetDistance(state->viewingDistances[k]);
        }
        SetOption10735(state->option10735 != 0, false);
        // Has to precede SetOption10734 below, which looks at the display mode to decide whether
        // to redraw.
        SetDisplayMode(state->displayMode, false);
        SetOption10732(state->option10732 != 0, false);
        SetOption10966(state->option10966 != 0, false);
        SetOption10733(state->option10733 != 0, false);
        SetOption10800(state->option10800 != 0, false);
        SetOption10734(state->option10734 != 0, true);
        // Comes after the cameras are restored, since it sets up the projection from the placement
        // and uses the restored flags to decide on automatic framing.
        SelectCamera(state->viewKind, true);
        if (frameScene && HoldsTriangles(root))
            FrameScene(false);
        return true;
    }
    // Reached with no state or one that was never filled. Options and cameras return to their
    // defaults.
    SetDefaults();
    {
        KTUndoSuppressor quiet;
        for (CCameraObject* camera : m_cameras) {
            camera->ResetTransform();
            // Clearing the mark on each camera lets the other views frame themselves when they are
            // next selected. The current one is handled below and marked again.
            camera->SetCameraFlags(camera->GetCameraFlags() & ~kFramedOnce);
        }
    }
    ResetCamera();
    if (HoldsTriangles(root))
        FrameScene(false);
    m_currentCamera->SetCameraFlags(m_currentCamera->GetCameraFlags() | kFramedOnce);
    Invalidate();
    return false;
}
