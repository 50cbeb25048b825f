#pragma once
// KTPreviewViewportController: the small preview of a primitive tool's settings page. It owns a private
// scene with one perspective camera and shows one object in it; the mouse orbits, rolls and dollies the
// camera (no Alt, no tool), step for step as the modeler's viewports do.

#include <cstdint>

#include "foundation/CVector.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CSceneObject.h"

class C3DObject;
class CCameraObject;
struct KTEvent;

class KTPreviewViewportController {
public:
    // Navigation flags.
    static constexpr uint32_t kPanning = 0x4;
    static constexpr uint32_t kOrbiting = 0x8;
    static constexpr uint32_t kDollying = 0x10;
    static constexpr uint32_t kNavigating = 0x80;
    static constexpr uint32_t kRedrawPending = 0x10000000;
    using RedrawCallback = void (*)(void* user);

    KTPreviewViewportController();
    ~KTPreviewViewportController();
    KTPreviewViewportController(const KTPreviewViewportController&) = delete;
    KTPreviewViewportController& operator=(const KTPreviewViewportController&) = delete;

    // Shows the object (null: none) alone in the scene and frames it.
    void SetMesh(C3DObject* mesh);
    // The shown object regenerated and redrawn; the camera stays.
    void RefreshPreview();
    void FramePreview(bool redraw);
    // Button up (6), down (7), hover (8) and drag (9); others are ignored. True.
    bool HandleEvent(const KTEvent& event);
    void EndNavigation();
    void Draw();
    void Resize(int width, int height);
    bool RedrawIfPending();
    void SetRedrawCallback(RedrawCallback callback, void* user) {
        redrawCallback = callback;
        redrawUser = user;
    }
    void Invalidate() { navigationFlags |= kRedrawPending; }

    C3DObject* GetMesh() const { return mesh; }
    CCameraObject* GetCamera() const { return camera; }
    CSceneObject& GetScene() { return scene; }
    CDrawingParameters& GetDrawingParameters() { return parameters; }
    KTGLRenderingContext& GetContext() { return context; }
    uint32_t GetNavigationFlags() const { return navigationFlags; }
    bool IsNavigating() const { return (navigationFlags & kNavigating) != 0; }

    uint8_t captureFlag = 0;
    int32_t displayMode = 3;
    int32_t viewKind = 0;
    double stepScale = 0.002;

private:
    CVector TrackballPoint(double x, double y) const;
    void StartNavigating();
    void StopNavigating();
    void BeginOrbit(double x, double y);
    void BeginPan(double x, double y);
    void BeginDolly(double x, double y);
    void EndOrbit();
    void EndPan();
    void OrbitStep(double x, double y);
    void PanStep(double x, double y);
    void DollyStep(double fromY, double x, double y);
    void SetCameraBits(uint32_t clear, uint32_t set);

    CDrawingParameters parameters;
    KTGLRenderingContext context;
    CSceneObject scene;
    CCameraObject* camera = nullptr;
    KTProjection* projection = nullptr;
    C3DObject* mesh = nullptr;
    RedrawCallback redrawCallback = nullptr;
    void* redrawUser = nullptr;
    uint8_t option10735 = 1, option10732 = 1, option10733 = 1, option10800 = 1, option10734 = 1;
    double lastX = 0.0, lastY = 0.0;
    CVector trackball;
    CVector dollyAxis;
    uint32_t navigationFlags = 0;
};
