#pragma once
// CAppView: the base of every OpenGL view of a scene document. Each view owns seven standard cameras,
// shows the scene through one camera (its viewed camera) in a GL canvas of its own with its own
// rendering context, keeps a zoomed canvas the size of the document's extent that scrolls with the
// window's scroll bars, stores its state in the scene file, picks the objects under the mouse and can
// ray-trace its picture in place on a worker thread.
//
// Canvas pixels and window pixels: canvas = window + scroll position - margin, where the margin is half
// the room by which the window exceeds a smaller canvas (else 0), per axis. Drawing, picking, the
// projections between world and window and the render regions all use this one mapping.
//
// Threads: the interface thread, except the render worker (RenderThreadProc), which shares the render
// parameters, the rendered image, the cancel flag and the row hand-over (KTRenderRowHandover) only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <wx/docview.h>

#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"

class C3DObject;
class C3DObjectList;
class CAppDoc;
class CAppViewCanvas;
class CCameraObject;
class CDrawingParameters;
class KTArchive;
class KTGLRenderingContext;
class KTMemoryDIB;
class KTProjection;
class KTRenderRowHandover;
class wxKeyEvent;
class wxMouseEvent;
class wxScrollWinEvent;
class wxSizeEvent;
class wxUpdateUIEvent;
class wxWindow;
namespace platform {
class Event;
}

// One hit of the picking pass as the view keeps it: the object (null when none), the minimum depth, the
// sub-index, the hit kind and the extra value.
struct KTViewHit {
    C3DObject* object = nullptr;
    uint32_t minDepth = 0;
    uint32_t subIndex = 0;
    uint32_t kind = 0;
    uint32_t extra = 0;
};

// The cursor of a view cursor resource (267, 268, 270, 469, 665 to 668); the arrow for 0 and others.
class wxCursor;
const wxCursor& ViewCursor(int id);

class CAppView : public wxView, public KTChangeListener {
    wxDECLARE_DYNAMIC_CLASS(CAppView);

public:
    // View flags.
    static constexpr uint32_t kLeftButton = 0x1;
    static constexpr uint32_t kRightButton = 0x2;
    static constexpr uint32_t kActiveView = 0x100;
    static constexpr uint32_t kActivating = 0x800;
    static constexpr uint32_t kMovePathPoint = 0x4000;
    static constexpr uint32_t kMovePivot = 0x8000;
    static constexpr uint32_t kLeftThreshold = 0x10000;
    static constexpr uint32_t kShiftConstraint = 0x20000;
    static constexpr uint32_t kRingRotation = 0x40000;
    static constexpr uint32_t kWholeViewRender = 0x400000;
    static constexpr uint32_t kRenderRunning = 0x800000;
    static constexpr uint32_t kCameraMode = 0x20000000;
    static constexpr uint32_t kSinglePixelArmed = 0x40000000;
    // Keys: Shift and Ctrl.
    static constexpr uint32_t kShiftKey = 0x1;
    static constexpr uint32_t kCtrlKey = 0x2;
    static constexpr int kSelectBufferSize = 1000;
    static constexpr int kStandardCameraCount = 7;
    // Description strings of the standard cameras in list order: default, front, back, left, right, top
    // and bottom view.
    static constexpr unsigned kStandardCameraNameIds[kStandardCameraCount] = {1741, 1739, 1738, 1735,
                                                                              1734, 1737, 1736};
    static constexpr uint32_t kViewStateVersion = 2;

    CAppView();
    ~CAppView() override;

    // --- Class library overrides.
    // Creates the canvas in the frame the view is placed in (SetFrame first), the standard cameras, the
    // scroll sizes and the rendering context.
    bool OnCreate(wxDocument* document, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The document closes its views; a view never closes the document.
    bool OnClose(bool deleteWindow) override;
    virtual void OnInitialUpdate();
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Own virtual operations.
    // Stores or loads the view-state record.
    virtual void SerializeViewState(KTArchive& ar);
    virtual void EnableView(bool enable);
    // The canvas size: the projection's totals.
    virtual void GetViewSize(int& width, int& height) const;
    virtual void UpdateScrollSizes();
    // Discards a rendered image and repaints at once.
    virtual void Redraw();
    virtual void NotifySceneChanged();
    virtual void SetScrollOrigin(int x, int y);
    virtual uint32_t GetDrawingFlags() const;
    virtual void OnRenderStarted() {}
    virtual void OnRenderFinished() {}

    // --- Camera, zoom and animation.
    // The view's camera; null while it has none.
    virtual C3DObject* GetCamera() const;
    CCameraObject* GetViewedCamera() const { return m_camera; }
    void SetViewedCamera(CCameraObject* camera);
    // One of the view's standard cameras (0 to 6); null while it has none.
    virtual C3DObject* GetStandardCamera(int i) const;
    C3DObjectList* GetStandardCameras() const { return m_standardCameras; }
    virtual void SetZoom(int fit, double factor);
    void SetZoomFactors(double x, double y);
    int GetFit() const { return m_fit; }
    double GetZoomX() const { return m_zoomX; }
    double GetZoomY() const { return m_zoomY; }
    // Lets the viewed camera frame the scene's objects (without lights and cameras); asStep records it as
    // one undo step.
    virtual void FrameScene(int asStep, int margin);
    double GetStandardCamerasEndTime() const;
    void SetStandardCamerasTime(double t);
    void ScaleStandardCameraKeyTimes(double factor);
    // Strips the standard cameras' animation to the first key of each key list.
    void ResetStandardCameraKeyCursors(bool withChildren);
    // The document reads a scene layout older than the view-state record.
    void ConvertOldViewState(int fileVersion, const KTString& description);

    // --- Canvas geometry.
    // The view's window: the GL canvas here; a view that makes a window of its own in OnCreate answers it.
    virtual wxWindow* GetCanvas() const;
    // The interactive projection and drawing parameters.
    KTProjection& GetProjection() const;
    KTProjection& GetRenderProjection() const;
    CDrawingParameters* GetDrawingParameters() const { return m_drawing.get(); }
    CDrawingParameters* GetRenderParameters() const { return m_renderParameters.get(); }
    KTGLRenderingContext* GetRenderingContext() const { return m_context.get(); }
    int GetScrollX() const;
    int GetScrollY() const;
    // The margins of a canvas smaller than the window (0 otherwise).
    int GetMarginX() const;
    int GetMarginY() const;
    // The part of the canvas the window shows: left, top, right, bottom in canvas pixels.
    void GetVisibleCanvas(int rect[4]) const;

    // --- Picking and the mouse.
    void PickAt(int x, int y, bool repeat);
    // The hit of the records in the buffer (complete records only, however many the count says).
    KTViewHit ChooseHit(const uint32_t* buffer, int bufferSize, int hitCount, bool repeat) const;
    void ApplyHit(const KTViewHit& hit);
    CVector WorldToWindow(const CVector& point) const;
    CVector WindowToWorld(const CVector& point) const;
    // The object and surface index under a window point, for drops.
    C3DObject* PickForDrop(int x, int y, int& surfaceIndex);
    virtual bool OnTrackedKeyDown(int key, long flags);
    virtual bool OnTrackedKeyUp(int key, long flags);
    uint32_t GetViewFlags() const { return m_viewFlags; }
    void SetViewFlagBits(uint32_t bits) { m_viewFlags |= bits; }
    void ClearViewFlagBits(uint32_t bits) { m_viewFlags &= ~bits; }
    uint32_t GetKeys() const { return m_keys; }
    void SetKeys(uint32_t keys) { m_keys = keys; }
    C3DObject* GetManipulatedObject() const { return m_manipulated; }
    C3DObject* GetClickedObject() const { return m_clicked; }
    const KTViewHit& GetLastHit() const { return m_lastHit; }
    int GetHitCount() const { return m_hitCount; }
    const uint32_t* GetSelectBuffer() const { return m_selectBuffer; }
    // The cursor resource shown (0: the arrow).
    int GetCursorId() const { return m_cursorId; }
    void SetViewCursor(int id);

    // --- In-place render.
    void StartRenderThread();
    static int RenderThreadProc(CAppView* view);
    static int ScanLineCallback(CDrawingParameters* parameters, int percent, int firstColumn, int lastColumn,
                                int row, int endRow);
    int DrawRenderedLines(int firstColumn, int lastColumn, int row, int endRow);
    // Stops a running render and waits for the worker.
    virtual void CancelRender();
    // Stops a running render and drops the rendered image; true when there was one.
    bool DiscardRenderedImage();
    void EndRender();
    // True while an in-view raster render runs.
    virtual bool IsRenderRunning() const { return (m_viewFlags & kRenderRunning) != 0; }
    KTMemoryDIB* GetRenderedImage() const { return m_renderedImage.get(); }
    // Starts the whole-view render, or cancels a running one without waiting.
    void RenderWholeView();
    // Renders a rectangle given in window pixels (clipped to the visible canvas).
    void RenderWindowRect(int left, int top, int right, int bottom);

    // --- Handlers the canvas forwards (the edit views add their drags to the mouse handlers).
    void Paint();
    void OnSize();
    void OnScroll(wxScrollWinEvent& event);
    virtual void OnLeftDown(wxMouseEvent& event);
    virtual void OnLeftUp(wxMouseEvent& event);
    virtual void OnRightDown(wxMouseEvent& event);
    virtual void OnRightUp(wxMouseEvent& event);
    virtual void OnMouseMove(wxMouseEvent& event);
    virtual void OnKeyDown(wxKeyEvent& event);
    virtual void OnKeyUp(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouseActivate();
    // Whether the rendering context could be created.
    bool HasContext() const;
    // Creates the context once the canvas has its X window; true when it exists.
    bool EnsureContext();
    // The child id the canvas is made with (before OnCreate).
    void SetWindowId(int id) { m_windowId = id; }
    int GetWindowId() const { return m_windowId; }
    // The canvas is being destroyed with its parent.
    void OnCanvasDestroyed();
    // The window's picture as a paint draws it now (read back from the back buffer, rows from the bottom,
    // blue-green-red-alpha); false when nothing can be drawn.
    bool CaptureWindowPicture(std::vector<uint8_t>& pixels, int& width, int& height);
    // Paints done so far (for tests).
    int GetPaintCount() const { return m_paintCount; }
    // While held (counted), the views draw nothing; each view asked to draw meanwhile is drawn again once
    // the last hold is released.
    static void HoldDrawing();
    static void ReleaseDrawing();
    static bool IsDrawingHeld();
    // How often the view asked for its window to be drawn again (the toolkit's own exposes apart).
    int GetRedrawCount() const { return m_redrawCount; }

protected:
    CAppDoc* GetAppDoc() const;
    void CreateStandardCameras();
    void DestroyStandardCameras();
    // Before the view frees its cameras: the trackball and lighting bars let go of the one they show
    // (true when they held one of them); HandCameraToBars then gives them the view's camera.
    bool ReleaseCamerasFromBars();
    void HandCameraToBars();
    // Draws the window's picture into the back buffer: the rendered image when there is one, else the
    // scene, then the overlays. True when drawn; the context is then left current.
    bool DrawPicture();
    bool DrawScene();
    virtual void DrawOverlays();
    // Drawing in window pixels (y down) over the picture, without depth, lighting, texture, blending or
    // line smoothing; End restores the state Begin found.
    void BeginWindowOverlay() const;
    void EndWindowOverlay() const;
    void DrawRenderedImage();
    // The drawing parameters' output sizes and offsets for the window.
    void ApplyWindowGeometry(CDrawingParameters& parameters) const;
    bool PrepareRenderImage();
    void TakeRenderedRows();
    // The interface thread's end of a render: the worker joined, the bars enabled, the beep.
    void FinishRender();
    bool IsRenderRegionMode() const;
    // The press steps shared by both buttons; false when the press started a render instead.
    bool PressButton(wxMouseEvent& event);
    void ReleaseButton();

    // Commands and update handlers.
    void OnResetCamera(wxCommandEvent& event);
    void OnUpdateResetCamera(wxUpdateUIEvent& event);
    void OnScaleMode(wxCommandEvent& event);
    void OnUpdateScaleMode(wxUpdateUIEvent& event);
    void OnArmSinglePixel(wxCommandEvent& event);
    void OnRenderView(wxCommandEvent& event);
    void OnUpdateRenderView(wxUpdateUIEvent& event);
    void OnToggleRenderOption(wxCommandEvent& event);
    void OnUpdateRenderOption(wxUpdateUIEvent& event);
    void OnEmptyCommand(wxCommandEvent& event);
    void OnUpdateEmptyCommand(wxUpdateUIEvent& event);
    void OnToggleOrthographic(wxCommandEvent& event);
    void OnUpdateZoom(wxUpdateUIEvent& event);
    void OnUpdateLights(wxUpdateUIEvent& event);
    void OnUpdateStatusZoom(wxUpdateUIEvent& event);
    void OnUpdateStatusUnits(wxUpdateUIEvent& event);
    void OnUpdateStatusSize(wxUpdateUIEvent& event);
    void OnUpdateStatusFrame(wxUpdateUIEvent& event);
    void OnUpdateStatusTime(wxUpdateUIEvent& event);

    CAppViewCanvas* m_canvas = nullptr;
    int m_windowId = -1;
    int m_cursorId = 0;
    std::thread m_renderThread;
    CCameraObject* m_camera = nullptr;
    int m_fit = 1;
    double m_zoomX = 1.0;
    double m_zoomY = 1.0;
    C3DObjectList* m_standardCameras = nullptr;
    uint32_t m_dragFlags = 0;
    std::unique_ptr<CDrawingParameters> m_drawing;
    std::unique_ptr<KTMemoryDIB> m_renderedImage;
    std::unique_ptr<CDrawingParameters> m_renderParameters;
    std::unique_ptr<platform::Event> m_renderEvent;
    std::unique_ptr<KTGLRenderingContext> m_context;
    std::unique_ptr<KTRenderRowHandover> m_rows;
    std::atomic<int32_t> m_cancelFlag{0};
    // Set by the worker when it is done, so that the interface thread ends the render.
    std::atomic<bool> m_workerDone{false};
    C3DObject* m_dropHighlight = nullptr;
    uint32_t m_viewFlags = 0;
    uint32_t m_restFlags = 0;
    uint32_t m_options = 1;
    C3DObject* m_manipulated = nullptr;
    C3DObject* m_clicked = nullptr;
    uint32_t m_pickFlags = 0x80001400;
    uint32_t m_selectBuffer[kSelectBufferSize] = {};
    int32_t m_hitCount = 0;
    uint32_t m_clickKeys = 0;
    uint32_t m_keys = 0;
    int32_t m_lastClickX = -10;
    int32_t m_lastClickY = 0;
    uint32_t m_addedDrawingFlags = 0x1400;
    int32_t m_anchorX = 0;
    int32_t m_anchorY = 0;
    int32_t m_buttonDownX = 0;
    int32_t m_buttonDownY = 0;
    CVector m_hitWorldPoint;
    CVector m_hitWindowPoint;
    KTViewHit m_lastHit;
    int m_paintCount = 0;
    int m_redrawCount = 0;
    // Asked to draw while the drawing was held.
    bool m_drawPending = false;
    void MarkDrawPending();
    // Whether the camera set the render's projection up (the worker renders only then).
    bool m_renderReady = false;
    // The progress line: the row it goes under (-1 none) and its columns, in canvas pixels.
    int32_t m_lineRow = -1;
    int32_t m_lineFirst = 0;
    int32_t m_lineLast = 0;
    // The window's picture when the render started (GL rows, blue-green-red-alpha), shown around the
    // canvas.
    std::vector<uint8_t> m_windowPicture;
    int m_windowPictureWidth = 0;
    int m_windowPictureHeight = 0;
    // The rubber band of the region mode while it is dragged (window pixels), and whether it is.
    bool m_tracking = false;
    // The up arrow is down (the first key of the hidden sequence is typed while it is held).
    bool m_upArrowHeld = false;
    int m_band[4] = {0, 0, 0, 0};

    wxDECLARE_EVENT_TABLE();
};
