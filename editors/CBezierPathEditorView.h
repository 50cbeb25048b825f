#pragma once
// CBezierPathEditorView: the two-dimensional editor of a lathe object's profile. It shows one bezier
// path on a grid in a plain window of its own (with both scroll bars) and edits it with the mouse and
// the keys: adding, selecting, moving and reshaping points and handles, a transform box around a whole
// selected sub-path, zoom and scrolling, and a tracing image behind the grid. Every change is an undo
// step of the document.
//
// Units: path units are the points' doubles (y up); model units are path units x 1000 (integers for
// mouse positions; one model unit is one pixel at 100 %); window pixels follow ModelToWindow. The
// editing square is -5 ... 5 path units; points and handles never leave it.

#include <cstdint>
#include <memory>

#include "app/CAppView.h"
#include "foundation/CVector.h"
#include "foundation/KTIntPoint.h"
#include "foundation/KTListCore.h"
#include "foundation/KTString.h"
#include "geometry/CBezierPath.h"
#include "movie/KTMemoryDIB.h"

class C3DObject;
class wxBitmap;
class CBezierControlPoint;
class CPointPropertiesDialog;
class wxContextMenuEvent;
class wxDC;
class wxTimer;
class wxTimerEvent;
class wxWindow;
class wxWindowDestroyEvent;

// Frees an object nobody holds a reference to (made but never added), with recording suppressed.
void FreeUnowned(KTUndoObject* object);
void FreePath(CBezierPath* path);

class CBezierPathEditorView : public CAppView {
public:
    // State flags.
    static constexpr uint32_t kAutoScrollRunning = 0x1;
    static constexpr uint32_t kDrawLatheAxis = 0x2;
    static constexpr uint32_t kPointPropertiesShown = 0x4;
    static constexpr uint32_t kOverInsertTarget = 0x8;
    static constexpr uint32_t kUndoPending = 0x10;
    static constexpr uint32_t kAxisLock = 0x40;
    static constexpr uint32_t kBoxAllowed = 0x80;
    static constexpr uint32_t kBoxShown = 0x100;
    static constexpr uint32_t kBoxDragging = 0x200;
    static constexpr uint32_t kBoxMoveOrScale = 0x1000;
    static constexpr uint32_t kBoxRotate = 0x2000;
    static constexpr uint32_t kBoxSkew = 0x4000;
    static constexpr uint32_t kBoxDragKinds = kBoxMoveOrScale | kBoxRotate | kBoxSkew;

    // Edit modes.
    enum EditMode : int { kSelectMode = 0, kAddMode = 1, kZoomMode = 2, kBoxMode = 3 };
    // What a press hit.
    enum HitKind : int {
        kHitNothing = 0,
        kHitPoint = 1,
        kHitRemoved = 2,
        kHitInHandle = 3,
        kHitOutHandle = 4,
        kHitSegment = 5
    };

    static constexpr int kAutoScrollTimerId = 100;
    static constexpr int kAutoScrollPeriodMs = 100;
    static constexpr int kPlaybackTimerId = 101;
    static constexpr int kSquare = 5000;
    static constexpr double kMinScale = 0.125;
    static constexpr double kMaxScale = 8.0;

    CBezierPathEditorView();
    ~CBezierPathEditorView() override;

    // --- Class library overrides.
    // A plain bordered window with both scroll bars, child of the frame (the id SetWindowId gave).
    bool OnCreate(wxDocument* document, long flags) override;
    wxWindow* GetCanvas() const override { return m_window; }
    // A full redraw, only while the window is shown.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnDraw(wxDC* dc) override;
    void Redraw() override;
    void EnableView(bool enable) override;

    // --- Own virtual operations, in slot order.
    virtual void ReshowPointProperties();
    virtual void ClearEditedPath();
    virtual double GetPathAnimationEndTime() const;
    virtual void ScalePathKeyTimes(double factor);
    virtual void SetEditedObject(C3DObject* object);
    virtual bool AddControlPoint(CBezierControlPoint* point);
    virtual bool AddCornerPoint(int x, int y);
    virtual bool HitTestInsertTarget();
    virtual bool CheckWholeSubpathSelected();
    virtual bool CreateDefaultObject();
    virtual void DeleteSelectedPoints();
    virtual CBezierControlPoint* GetFirstSelectedPoint() const;
    virtual bool HasPath() const { return m_path != nullptr; }
    virtual bool AnyPointSelected();
    virtual void ResetScrollOrigin(int width, int height);
    virtual void OnEditDoubleClick(bool shift);
    virtual void UpdateTimeLineKeys();
    virtual void UpdateCurrentPoint();
    virtual void SelectWholePath(bool shift);
    virtual void EnableTransformBox() { m_state |= kBoxAllowed; }
    virtual int ClickSelect(int x, int y);
    virtual bool RubberBandSelect(const KTIntRect& rect);
    virtual bool DragInHandle(int dx, int dy);
    virtual bool DragOutHandle(int dx, int dy);
    virtual void MoveSelectedPoints(int dx, int dy);
    virtual void MoveSubpathAtSegment(int dx, int dy, bool openStep);
    virtual bool CanMoveAllPoints(int dx, int dy);
    virtual bool CanMoveSelectedPoints(int dx, int dy);
    virtual int HitTestPointOrHandle(int x, int y);
    // Ends the pending edit (the object editor's; nothing here).
    virtual void FinishEditing() {}
    // The commands of the editing menu and the tool bars, and their update handlers.
    virtual void OnEditorCommand(int id);
    virtual void OnUpdateEditorCommand(wxUpdateUIEvent& event);
    // The time line's notifications (1045 marker dragged, 1046 time set, 1047 keys changed).
    virtual void OnTimeLineNotify(int code);
    // Pastes the path on the clipboard into the edited path (the lathe's profile).
    virtual void PastePath(bool centred);

    // --- Non-virtual operations.
    wxPoint ModelToWindow(double x, double y) const;
    wxPoint ModelToWindow(const CVector& p) const { return ModelToWindow(p.x, p.y); }
    KTIntPoint WindowToModel(int px, int py) const;
    static bool IsInsideEditingSquare(int x, int y);
    static bool IsInsideEditingSquare(const CVector& modelPoint);
    void SetEditedPath(CBezierPath* path, const KTString& description);
    void HidePointProperties();
    void RefreshTimeLine();
    // Hands the point-properties window the path and the current point when it is shown.
    void RefreshPointProperties();
    // Command 9102: creates the window on first use, then shows or hides it.
    void TogglePointProperties();
    // The window was hidden by its own Escape or close box.
    void OnPointPropertiesClosed();

    // Mouse and keys.
    void UpdateCursor();
    void CheckAutoScroll(const CVector& modelPosition);
    bool StopAutoScroll();
    void ClampHandles(CBezierControlPoint* point);

    // Transform box.
    int HitTestTransformBox(const wxPoint& window) const;
    virtual void ToggleTransformBox();

    // Zoom and scrolling.
    void UpdateScrollBars();
    void CenterOn(int x, int y);
    void ZoomStep(int x, int y, bool zoomOut);
    void ZoomToRect(const KTIntRect& rect);
    void SetZoomPercent(double percent);

    // Drawing and the tracing image.
    void DrawBackgroundImage(wxDC& dc);
    void DrawGrid(wxDC& dc);
    void DrawPath(wxDC& dc, CBezierPath* path, bool active);
    void DrawSegment(wxDC& dc, CBezierControlPoint* point, CBezierControlPoint* next, const wxColour& colour);
    void DrawControlPoint(wxDC& dc, CBezierControlPoint* point, const wxColour& colour);
    void DrawHandles(wxDC& dc, CBezierControlPoint* point, const wxColour& colour);
    void DrawEllipseMarker(wxDC& dc, const wxPoint& at, int size, bool filled, bool current,
                           const wxColour& colour);
    void DrawSquareMarker(wxDC& dc, const wxPoint& at, int size, bool filled, const wxColour& colour);
    void DrawTransformBox(wxDC& dc);
    // The edited paths (the lathe's profile); whether a point belongs to one of them.
    virtual void DrawPaths(wxDC& dc);
    virtual bool HoldsPoint(const CBezierControlPoint* point) const;
    bool LoadBackgroundImage(const KTString& fileName);
    void SetBackgroundOffset(double x, double y);
    void SetBackgroundScale(double x, double y);
    void SetBackgroundOpacity(double value);
    KTString GetBackgroundFileName() const;
    CVector2D GetBackgroundOffset() const;
    CVector2D GetBackgroundScale() const;
    double GetBackgroundOpacity() const;
    bool ObjectHasBackgroundImage() const;
    void ApplyBackgroundImage();
    const KTMemoryDIB& GetBackgroundImage() const { return m_backgroundImage; }
    // The tracing image as the view and the edited object hold it, kept and put back whole.
    struct BackgroundState {
        KTString fileName;
        KTMemoryDIB image;
        bool hasObject = false;
        KTString objectFileName;
        bool objectHasImage = false;
        KTMemoryDIB objectImage;
        CVector2D offset{0.0, 0.0};
        CVector2D scale{1.0, 1.0};
        double opacity = 0.5;
    };
    BackgroundState SaveBackground() const;
    void RestoreBackground(const BackgroundState& state);

    // --- State, for the commands, the dialogs and the tests.
    CBezierPath* GetEditedPath() const { return m_path; }
    C3DObject* GetEditedObject() const { return m_editedObject; }
    CBezierControlPoint* GetCurrentPoint() const { return m_currentPoint; }
    CBezierPath* GetTransformPath() const { return m_transformPath; }
    CPointPropertiesDialog* GetPointPropertiesWindow() const { return m_pointProperties; }
    uint32_t GetStateFlags() const { return m_state; }
    int GetEditMode() const { return m_editMode; }
    void SetEditMode(int mode) { m_editMode = mode; }
    int GetNewPointKind() const { return m_newPointKind; }
    void SetNewPointKind(int kind) { m_newPointKind = kind; }
    int GetHitKind() const { return m_hitKind; }
    double GetScale() const { return m_scale; }
    double GetZoom() const { return m_zoom; }
    int GetViewScrollX() const { return m_scrollX; }
    int GetViewScrollY() const { return m_scrollY; }
    bool HasViewMoved() const { return m_viewMoved != 0; }
    wxSize GetClientSize() const { return wxSize(m_clientWidth, m_clientHeight); }
    const double* GetBox() const { return m_box; }
    const CVector2D& GetMousePosition() const { return m_mousePosition; }
    const KTString& GetTitle() const { return m_title; }
    // Playback of the path's shape: the current frame, whether timer 101 runs, its period, ticks so far.
    double GetPlaybackFrame() const { return m_playbackFrame; }
    bool IsPlaybackTimerRunning() const;
    int GetPlaybackPeriod() const { return m_playbackPeriod; }
    // One playback step, as timer 101 runs it.
    void OnPlaybackTimer();
    // Opens the background image dialog (modal) for this view.
    void ShowBackgroundImageDialog();
    // Auto-scroll steps taken so far (for tests: counted, not timed).
    int GetAutoScrollTicks() const { return m_autoScrollTicks; }
    // One auto-scroll step, as timer 100 runs it.
    void OnAutoScrollTimer();

    // The drawing pens and colours of the editor.
    static wxColour GridColour() { return wxColour(128, 128, 128); }

protected:
    // Handlers of the window.
    void OnPaintEvent(wxPaintEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnLeftDownEvent(wxMouseEvent& event);
    void OnLeftUpEvent(wxMouseEvent& event);
    void OnLeftDoubleClickEvent(wxMouseEvent& event);
    void OnMotionEvent(wxMouseEvent& event);
    void OnKeyDownEvent(wxKeyEvent& event);
    void OnKeyUpEvent(wxKeyEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnWindowDestroyed(wxWindowDestroyEvent& event);
    void BindCommands();
    void BindEditorCommands();
    // The view's tracing image carries over to an object that has none; the object's is loaded; none.
    void CopyBackgroundToObject(C3DObject* object);
    void LoadObjectBackground(C3DObject* object);
    void ResetBackground();
    // Play, stop and the frame steps of the animation tool bar's buttons.
    void StartPlayback();
    void StopPlayback();
    void StepTime(int id);
    bool CanStepTime(int id) const;
    // The time line's frame follows playback and the frame steps.
    void ShowTimeLineFrame(double frame);
    // Undo and redo, then the time line and the current point follow; the box is hidden.
    void UndoRedo(bool redo);
    void SetTangentModeOfSelection(int id);
    // The tangent mode a tangent command gives, and the new-point kind it sets in add-points mode.
    static int TangentModeOfCommand(int id);
    static int NewPointKindOfCommand(int id);
    // The rubber band of select and zoom mode, ours: tracked from the press until the release.
    void FinishRubberBand(const wxPoint& at);

    // Transform-box steps of the press, move and release.
    bool PressOnTransformBox(const wxPoint& window);
    void DragTransformBox(const wxPoint& window, bool shift, bool ctrl);
    void ReleaseTransformBox();
    // The bounds of the transform path (selected segments only, or all), through 32-bit floats.
    void GetTransformBounds(double box[4], bool selectedOnly) const;
    void BuildBoxPoints(const double box[4], CVector points[8]) const;
    // A new point of the tangent mode at the model position made the current point and added; on
    // failure it is freed and there is no current point.
    bool AddNewPoint(int x, int y, int tangentMode);
    // Draws the rubber band over the picture.
    void DrawRubberBand(wxDC& dc);
    void PaintNow();
    // Model position (x 1000) of a path point, truncated.
    static KTIntPoint ToModel(const CVector& p);
    // The point under the position within the point hit size (3 pixels).
    bool HitsPosition(const CVector& position, int x, int y) const;

    wxWindow* m_window = nullptr;

    // Fields, in the order of the view's record.
    KTIntPoint m_dragAnchor;
    KTIntPoint m_autoScrollStep;
    KTIntPoint m_axisLockAnchor;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_extentX = 10000;
    int m_extentY = 10000;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_lineStepX = 1;
    int m_lineStepY = 1;
    uint8_t m_shiftHeld = 0;
    uint8_t m_ctrlHeld = 0;
    uint8_t m_newSubpathPending = 0;
    CVector2D m_mousePosition;
    uint32_t m_state = kDrawLatheAxis;
    KTPosition m_insertTarget = nullptr;
    int m_editMode = kAddMode;
    int m_newPointKind = 2;
    int m_hitKind = kHitNothing;
    CBezierPath* m_path = nullptr;
    CPointPropertiesDialog* m_pointProperties = nullptr;
    CBezierControlPoint* m_currentPoint = nullptr;
    double m_scale = 1.0;
    C3DObject* m_editedObject = nullptr;
    double m_zoom = 100.0;
    KTString m_title;
    uint8_t m_viewMoved = 0;
    uint8_t m_dragStarted = 0;
    uint8_t m_firstPaintDone = 0;
    uint8_t m_arrowStepOpen = 0;
    uint8_t m_segmentStepOpen = 0;
    uint8_t m_transformStepRecorded = 0;
    CBezierPath* m_transformPath = nullptr;
    CVector m_pasteOffset;
    int m_transformHitCode = 0;
    double m_box[4] = {0, 0, 0, 0};
    double m_boxAtPress[4] = {0, 0, 0, 0};
    CBezierPath m_workPath;
    wxPoint m_pressPosition;
    CVector m_boxPoints[8];
    CVector m_boxPointsAtPress[8];
    double m_rotationAngle = 0.0;
    double m_rotationStep = 5.0;
    double m_playbackFrame = 0.0;
    double m_frameCount = 0.0;
    KTMemoryDIB m_backgroundImage;
    CVector2D m_backgroundOffset{0.0, 0.0};
    CVector2D m_backgroundScale{1.0, 1.0};
    KTString m_backgroundFileName;
    double m_backgroundOpacity = 0.5;

    wxTimer* m_autoScrollTimer = nullptr;
    wxTimer* m_playbackTimer = nullptr;
    int m_playbackPeriod = 0;
    int m_autoScrollTicks = 0;
    // The tracing image as last drawn (blended, the visible part) and what it was drawn for.
    struct TracingPlacement {
        unsigned generation = 0;
        int left = 0, top = 0, width = 0, height = 0, clientWidth = 0, clientHeight = 0, alpha = 0;
        bool operator==(const TracingPlacement&) const = default;
    };
    unsigned m_backgroundGeneration = 0;
    TracingPlacement m_tracingPlacement;
    std::unique_ptr<wxBitmap> m_tracingBitmap;
    wxPoint m_tracingAt;
    // The rubber band: whether one is tracked (1 select, 2 zoom), its press and its moving corner.
    int m_bandKind = 0;
    wxPoint m_bandStart;
    wxPoint m_bandEnd;
    // The client area was sized once (a resize then re-centres the origin until the view moved).
    bool m_sized = false;
};
