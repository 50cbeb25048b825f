#pragma once
// KTModelerViewportController: the record behind one of the modeler's four viewports. It holds seven
// cameras (one per view kind: 0 perspective, 1 front, 2 back, 3 left, 4 right, 5 top, 6 bottom), the
// drawing parameters and GL context of the viewport and its display options; it maps between window
// and world points for the tools, navigates the camera, nudges the selection with the arrow keys,
// hands every other event to the modeler's current tool, takes dropped materials and model sets, frames
// the scene or the edited object and stores its cameras in a viewport state.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTIntPoint.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"

class CCameraObject;
class CTransform;
class KTEvent;
class KTModeler;
class KTModelerViewportState;

class KTModelerViewportController {
public:
    static constexpr int kViewKinds = 7;
    // Navigation flags.
    static constexpr uint32_t kPanning = 0x4;
    static constexpr uint32_t kOrbiting = 0x8;
    static constexpr uint32_t kDollying = 0x10;
    static constexpr uint32_t kRedrawPending = 0x10000000;
    // Camera view bits.
    static constexpr uint32_t kGlyphDrawn = 0x20;
    static constexpr uint32_t kTrackballDrawn = 0x40;
    static constexpr uint32_t kFramedOnce = 0x40000000;
    // Second drawing flag word of every modeler viewport, and its hover-pick bit.
    static constexpr uint32_t kModelerViewport = 0x80000000u;
    static constexpr uint32_t kHoverPick = 0x1;
    static constexpr uint32_t kShowOtherSecondPass = 0x4;

    using RedrawCallback = void (*)(void* user);
    using ContextMenuCallback = void (*)(void* user, int x, int y, bool nothingHit);

    KTModelerViewportController(KTModeler* modeler, int viewKind);
    ~KTModelerViewportController();
    KTModelerViewportController(const KTModelerViewportController&) = delete;
    KTModelerViewportController& operator=(const KTModelerViewportController&) = delete;

    // Kinds 6-11 (buttons, pointer, keys); the modeler's redraws are flushed after. Always true.
    bool HandleEvent(const KTEvent& event);
    // Drag and drop: the drop effect (1 accepted, 0 refused); Drop answers false.
    int DragEnter(const KTEvent& event);
    int DragOver(const KTEvent& event);
    void DragLeave();
    bool Drop(const KTEvent& event);

    void SelectCamera(int viewKind, bool redraw);
    void ResetCamera();
    void FrameScene(bool redraw);
    void FrameEditedObject();
    void SetDisplayMode(int mode, bool redraw);
    void SetOption10735(bool on, bool redraw);
    void SetOption10732(bool on, bool redraw);
    void SetOption10966(bool on, bool redraw);
    void SetOption10733(bool on, bool redraw);
    void SetOption10800(bool on, bool redraw);
    void SetOption10734(bool on, bool redraw);
    void ToggleOption10735(bool redraw) { SetOption10735(!m_option10735, redraw); }
    void ToggleOption10732(bool redraw) { SetOption10732(!m_option10732, redraw); }
    void ToggleOption10966(bool redraw) { SetOption10966(!m_option10966, redraw); }
    void ToggleOption10733(bool redraw) { SetOption10733(!m_option10733, redraw); }
    void ToggleOption10800(bool redraw) { SetOption10800(!m_option10800, redraw); }
    void ToggleOption10734(bool redraw) { SetOption10734(!m_option10734, redraw); }
    // The current camera's grid plane (0x100, 0x200, 0x400) or display bit (0x8000, 0x10000,
    // 0x400000) flipped.
    void ToggleGridPlane(uint32_t bit, bool redraw);
    void ToggleCameraDisplayBit(uint32_t bit, bool redraw);
    // Display mode and options of the view kind; no redraw.
    void SetDefaults();

    // A world point to the window (x, y in pixels from the top left, z the depth as a 32-bit fraction)
    // and back; relative: in an orthographic view without the eye's position.
    CVector WorldToWindow(const CVector& world) const;
    CVector WindowToWorld(const CVector& window, bool relative) const;
    // The world point under the pointer in the view plane becomes the modeler's pointer position.
    void UpdatePointerPosition(int x, int y);

    // The selection tool's pick and the hover pick of the modeler's hit test: the hit count (negative
    // when the buffer overflowed).
    int PickInViewport(const KTIntRect& rect, int pickSize, uint32_t* buffer, int capacity);
    int HoverPickInViewport(const KTIntRect& rect, int pickSize, uint32_t* buffer, int capacity);

    // The scene through the current camera (the context current).
    void Draw();
    void Resize(int width, int height);
    // Calls the redraw callback when the pending bit is set; whether it was.
    bool RedrawIfPending();
    void Invalidate() { m_navigationFlags |= kRedrawPending; }
    bool IsRedrawPending() const { return (m_navigationFlags & kRedrawPending) != 0; }
    void AttachCamerasToScene();
    void DetachCamerasFromScene();
    // Pre-multiplies the transform's rotation by the current camera's.
    void AlignToView(CTransform& transform);
    void ShowContextMenu(int x, int y, bool nothingHit);

    void SaveViewportState(KTModelerViewportState& state) const;
    bool RestoreViewportState(const KTModelerViewportState* state, bool frameScene);

    // Access.
    int GetViewKind() const { return m_viewKind; }
    bool IsOrthographic() const { return m_viewKind != 0; }
    int GetWidth() const;
    int GetHeight() const;
    uint32_t GetNavigationFlags() const { return m_navigationFlags; }
    KTModeler* GetModeler() const { return m_modeler; }
    int GetDisplayMode() const { return m_displayMode; }
    bool GetOption10735() const { return m_option10735 != 0; }
    bool GetOption10732() const { return m_option10732 != 0; }
    bool GetOption10966() const { return m_option10966 != 0; }
    bool GetOption10733() const { return m_option10733 != 0; }
    bool GetOption10800() const { return m_option10800 != 0; }
    bool GetOption10734() const { return m_option10734 != 0; }
    bool HasCapture() const { return m_capture != 0; }
    void SetCapture(bool on) { m_capture = on ? 1 : 0; }
    void SetRedrawCallback(RedrawCallback callback, void* user);
    void SetContextMenuCallback(ContextMenuCallback callback, void* user);
    bool MakeCurrent() { return m_context.MakeCurrent(); }
    bool Release() { return m_context.Release(); }
    CCameraObject* GetCamera() const { return m_currentCamera; }
    CCameraObject* GetCamera(int viewKind) const;
    CDrawingParameters& GetDrawingParameters() { return m_parameters; }
    const CDrawingParameters& GetDrawingParameters() const { return m_parameters; }
    KTGLRenderingContext& GetContext() { return m_context; }
    // Which world axes change with the pointer (x, y, z).
    bool GetPlaneAxis(int axis) const { return m_planeAxes[axis] != 0; }
    CVector GetTrackballVector() const { return m_trackball; }
    bool IsNudging() const { return m_nudging != 0; }
    double GetStepScale() const { return m_stepScale; }

private:
    void HandleButtonDown(const KTEvent& e);
    void HandleDrag(const KTEvent& e);
    void HandleHover(const KTEvent& e);
    void HandleButtonUp(const KTEvent& e);
    void HandleKeyDown(const KTEvent& e);
    void HandleKeyUp(const KTEvent& e);
    void RedrawNow();
    // Navigation.
    CVector TrackballPoint(double x, double y) const;
    void BeginPan(double x, double y);
    void BeginOrbit(double x, double y);
    void BeginDolly(double x, double y);
    void EndPan();
    void EndOrbit();
    void PanStep(double x, double y);
    void TargetPanStep(double x, double y);
    void OrbitStep(double x, double y);
    // fromY: the pointer's previous y (an orbit or pan step may have moved the last point on).
    void DollyStep(double fromY, double x, double y);
    bool IsOverTargetHandle(int x, int y);
    CMatrix RelativeMatrix() const;
    // Whether the viewport is too small to map pointer positions.
    bool IsDegenerate() const;
    // The projection matrix of the mapping (column-vector form transposed into rows).
    CMatrix MappingProjection() const;
    int PickScene(const KTIntRect& rect, int pickSize, uint32_t* buffer, int capacity);
    bool DropTargetIsFace(const KTEvent& e, int apply, bool flush);
    void SetOptionBit(uint8_t& option, bool on, uint32_t drawBit, bool redraw);

    CCameraObject* m_currentCamera = nullptr;
    CCameraObject* m_cameras[kViewKinds] = {};
    ContextMenuCallback m_contextMenuCallback = nullptr;
    void* m_contextMenuUser = nullptr;
    uint8_t m_capture = 0;
    uint8_t m_option10735 = 1;
    CDrawingParameters m_parameters;
    KTGLRenderingContext m_context;
    CSVector m_nudgeStart;
    CSVector m_nudgePoint;
    uint8_t m_nudging = 0;
    double m_panStartX = 0.0;
    double m_panStartY = 0.0;
    double m_stepScale = 0.002;
    KTProjection* m_projection = nullptr;
    int32_t m_viewKind = 0;
    KTModeler* m_modeler;
    RedrawCallback m_redrawCallback = nullptr;
    void* m_redrawUser = nullptr;
    int32_t m_displayMode = 0;
    uint8_t m_option10732 = 1;
    uint8_t m_option10966 = 1;
    uint8_t m_option10733 = 1;
    uint8_t m_option10800 = 0;
    uint8_t m_option10734 = 1;
    double m_lastX = 0.0;
    double m_lastY = 0.0;
    CVector m_trackball;
    CVector m_dollyAxis;
    uint32_t m_navigationFlags = 0;
    uint8_t m_planeAxes[3] = {0, 0, 0};
    // The modeler's update-all option while something is dragged over the viewport.
    uint8_t m_savedUpdateAll = 0;
};
