#pragma once
// CCameraObject: the scene object through which the scene is seen. It owns the lens (a focal length in
// millimetres on a 36 mm frame), the near and far distances and a target distance; it fills the
// projection of the drawing parameters, frames objects and carries the settings of the raster renderer.
// User cameras are children of the scene; a view camera belongs to the scene without being a child.

#include <cstdint>

#include "foundation/KTIntPoint.h"
#include "foundation/KTTime.h"
#include "foundation/CVector.h"
#include "scene/C3DObject.h"

class CDrawingParameters;
class KTFocalBlur;
class KTSceneRayTracer;

// A pick of a rectangle of the view: the parameters, the rectangle (pixels, y from the top), the least
// size of the pick box and the selection buffer.
struct KTPickRequest {
    CDrawingParameters* parameters = nullptr;
    KTIntRect rect;
    int minimumSize = 1;
    uint32_t* buffer = nullptr;
    int bufferSize = 0;
};

class CRay;
class CScanLine;
class CTraceState;
class KTProjection;
class CCameraObject : public C3DObject {
    KT_DECLARE_SERIAL(CCameraObject)
public:
    static constexpr uint32_t kArchiveVersion = 3;

    // Camera flags (cameraFlags).
    static constexpr uint32_t kDepthOfField = 0x1;
    static constexpr uint32_t kAdaptiveAntialias = 0x2;
    static constexpr uint32_t kPixelJitter = 0x4;
    static constexpr uint32_t kFreeCamera = 0x8;
    static constexpr uint32_t kUserCamera = 0x10;
    static constexpr uint32_t kFrustumRing = 0x40;
    static constexpr uint32_t kFrontBackView = 0x100;
    static constexpr uint32_t kLeftRightView = 0x200;
    static constexpr uint32_t kTopBottomView = 0x400;
    static constexpr uint32_t kRendering = 0x80000000u;
    // Drawing flag of the parameters: render with the camera's own scan-line renderer.
    static constexpr uint32_t kScanlineRender = 0x40000000u;

    // The view-options bit a version-1 record gains.
    static constexpr uint32_t kUpgradedViewOption = 0x40000;

    enum CameraChangeCode : int { changeFocalLength = 1700 };
    static constexpr uint32_t kDefaultNameId = 21523;
    static constexpr uint32_t kPathModeNameId = 21524;
    static constexpr int kMaxLensSamples = 37;
    // Half the size of the camera's glyph box.
    static constexpr double kGlyphHalfSize = 0.05;

    // Per-row report of the raster renderer: (parameters, percent done, first column, last column, row,
    // end row); non-zero cancels.
    using RowCallback = int (*)(CDrawingParameters* parameters, int percent, int firstColumn, int lastColumn,
                                int row, int endRow);

    CCameraObject();
    // The camera's settings and the source's parent pointer (the copy is not a child of that parent);
    // lens tables start zeroed, render statistics and the row callback are not copied.
    CCameraObject(const CCameraObject& other);
    CCameraObject& operator=(const CCameraObject& other);
    ~CCameraObject() override;

    // --- C3DObject overrides.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    // The path keys; then with kFreeCamera the rotation keys, else in path mode the position (target) and
    // rotation keys.
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    // Evaluates only with object flag 0x200; other cameras keep their placement.
    void SetTime(double t) override;
    int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded) override;
    int UpdateBounds() override;
    uint32_t GetDefaultNameId() const override;
    int IsCamera() const override;
    // The glyph seen from other views (second pass only), then the frame of the field of view at the
    // target; the matrix is left at the target for the glyphs that follow.
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;
    // XAML: the camera takes three group numbers (its three animations); its element is a
    // PerspectiveCamera; its animations move look direction, position and up direction per frame when
    // it or an ancestor is animated.
    void PrepareXamlNames(KTXAML3DExportData& record, const char* path) override;
    void WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) override;
    void WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) override;
    // The glyph and the field-of-view frame of the camera in its own view.
    bool CanDraw(CDrawingParameters* parameters, uint32_t option) override;
    // The transform's reset, then a target distance of 15.
    void ResetTransform() override;

    // --- Lens and options.
    // Records (once per step) and notifies 1700, even for the current value.
    void SetFocalLength(double millimetres);
    double GetFocalLength() const { return focalLength; }
    // The horizontal view angle in degrees: 2·atan2(18, focal length).
    double GetViewAngle() const;
    // Level 0…5: the low byte of the view options becomes 1 << level; larger levels are ignored.
    void SetDrawingMode(int level);
    int GetDrawingMode() const;
    void SetDrawingModeBits(uint32_t bits);
    // Seconds since the render began (also kept as the elapsed time).
    int64_t GetElapsedRenderTime();
    // While a render runs the elapsed time, else the duration of the last one.
    int64_t GetRenderTime();

    // --- Placement.
    int SetFrontView();
    int SetBackView();
    int SetLeftView();
    int SetRightView();
    int SetTopView();
    int SetBottomView();
    // Path mode, five units in front of the origin, no roll, top-view bits.
    int SetDefaultView();
    // Moves the eye (and, with moveFirst, the target) so that a box of half-width size fills the view.
    int MoveToFit(const CVector& point, double size, bool moveFirst, bool useDefault);

    // --- Framing, with the drawing parameters and a margin factor.
    void FrameBox(CDrawingParameters* parameters, CVector min, CVector max, double margin);
    void FrameSceneBox(CDrawingParameters* parameters, double margin);
    void FrameAllObjects(CDrawingParameters* parameters, double margin);
    void FrameObjects(CDrawingParameters* parameters, double margin);
    void FrameVisibleObjects(CDrawingParameters* parameters, double margin);
    // Whether the scene holds objects to frame with the bounds option (lights, cameras and this camera
    // left out).
    bool HasObjectsToFrame(int option);

    // --- Projection: fills the projection of the parameters; 0 without parameters, without any size
    // or for a negative one. A width or height of 0 takes the target bitmap's or window's size.
    int SetupProjection(CDrawingParameters* parameters, int width, int height, bool allowNegativeNear);

    // --- Raster render (ray traced). RenderRaster renders the parameters' render region (the whole
    // output for an empty one) into the target bitmap: 1 when finished, 0 when refused, cancelled or
    // stopped by the row callback.
    int RenderRaster(CDrawingParameters* parameters);
    int RenderSingleThreaded(CDrawingParameters* parameters, const int32_t rectangle[4]);
    int RenderBanded(CDrawingParameters* parameters, const int32_t rectangle[4], int workers);
    // Called after each row by the tracers (from their threads): the row callback's answer, 0 without one.
    int ReportRowDone(CDrawingParameters* parameters, int row, int bandEnd, int extra, int firstColumn,
                      int lastColumn);
    int UpdateRenderProgress(CDrawingParameters* parameters);
    // The render's sampling record: focal blur from the lens settings, the supersample jitter.
    void SetupFocalBlur(KTFocalBlur& blur) const;

    // --- The scene model's double-precision renderer (world space, on the calling thread).
    // The primary ray of the pixel position (fractions allowed), through lens sample lensIndex with depth
    // of field, in world space.
    void MakePrimaryRay(const KTProjection& projection, CRay& ray, double row, double column,
                        int lensIndex) const;
    // Moves the camera-space ray onto the lens sample, aimed at the point at the focus distance.
    void ApplyLensSample(CRay& ray, int lensIndex) const;
    // The lens tables and thresholds; depth of field (flag 0x1) on for an aperture and a sample count.
    // A count other than 7, 19 or 37 becomes 4.
    void PrepareLensSamples();
    // The depth-of-field colour of the pixel, traced in groups until its variance settles, left in the
    // trace state's current ray.
    void SampleLens(CTraceState* state, double row, double column);
    // The colour (holding the pixel's first sample) becomes the average over the anti-alias grid; 0
    // when the trace state has no free record.
    int SupersamplePixel(CTraceState* state, CColor& color, double row, double column);
    // Supersamples the pixel and its left and upper neighbours where they differ; 1.
    int RefineAntialias(CTraceState* state, CScanLine& previous, CScanLine& current, int row, int column,
                        int top, int left);
    void GetPixelJitter(int row, int column, double& rowOffset, double& columnOffset) const;
    // 1 when the rectangle was finished, 0 when stopped (row report, cancel) or without a ray record.
    int RenderScanlines(CDrawingParameters* parameters, const int32_t rectangle[4]);

    // --- OpenGL drawing and picking through the camera (the view's context is current and its
    // projection set up). Both drawing entries draw two passes, the second with flag 0x10000000; false
    // (0) when the model-view stack overflows or a pass fails.
    bool DrawSceneThroughCamera(CDrawingParameters* parameters);
    // The views' entry: the scene's Draw in both passes (under flag 0x400); under flag 0x80 the ray-traced
    // raster into the target bitmap instead (RenderRaster's answer).
    int DrawScene(CDrawingParameters* parameters);
    // Selection mode around the point (y from the top of the output), a 1 x 1 box under flag 0x40000000
    // else 5 x 5; the hit count (negative when the buffer overflowed). The names are the context's.
    int PickSceneAt(CDrawingParameters* parameters, int x, int y, uint32_t* buffer, int size);
    int PickScene(const struct KTPickRequest& request);
    virtual bool SetupGLState(CDrawingParameters* parameters);
    int SetupDrawState(CDrawingParameters* parameters);
    // The root of the tree the camera belongs to; null without a parent.
    C3DObject* GetDrawnScene() const;

    // --- Plain values.
    uint32_t GetViewOptions() const { return viewOptions; }
    void SetViewOptions(uint32_t value) { viewOptions = value; }
    uint32_t GetCameraFlags() const { return cameraFlags; }
    void SetCameraFlags(uint32_t value) { cameraFlags = value; }
    double GetFarDistance() const { return farDistance; }
    void SetFarDistance(double value) { farDistance = value; }
    double GetNearDistance() const { return nearDistance; }
    void SetNearDistance(double value) { nearDistance = value; }
    double GetTargetDistance() const { return targetDistance; }
    void SetTargetDistance(double value) { targetDistance = value; }

    // Raster-render settings.
    int32_t antialiasLevel = 2;
    double antialiasThreshold = 0.3;
    double aperture = 0.0;
    double confidence = 0.0;
    double focusDistance = 0.0;
    double lensJitter = 0.0;
    // The built-in table of sample counts per group; null = groups of 4.
    const int32_t* ringSizes = nullptr;
    double lensPoints[kMaxLensSamples][2] = {};
    double varianceThresholds[kMaxLensSamples] = {};
    int32_t lensSampleCount = 0;
    double varianceThreshold = 0.0;
    double pixelJitter = 0.0;
    int32_t threadPriority = 0;
    int32_t bandsPerThread = 8;
    // Render statistics.
    int32_t pixelsDone = 0;
    KTTime renderStart;
    int64_t lastRenderTime = 0;
    int64_t elapsedTime = 0;
    RowCallback rowCallback = nullptr;
    // Seed of the render's random streams (each band's stream starts from it and the band's first row).
    uint32_t renderSeed = 1;
    // Worker threads of a banded render; 0: one per processor. At most 64.
    int32_t workerCount = 0;

private:
    void CopyCameraValues(const CCameraObject& other);
    bool ApplyCameraRecord(KTUndoData* record);
    int SetStandardView(double degrees, const CVector& axis, const CVector& place, uint32_t clear,
                        uint32_t set);
    void FrameBounds(CDrawingParameters* parameters, double margin, const KTObjectBounds& bounds);
    template <class Setup, class Pass> bool DrawPasses(CDrawingParameters* parameters, Setup setup, Pass pass);

    uint32_t viewOptions = 0x00852001;
    double focalLength = 50.0;
    double farDistance = 10000.0;
    double nearDistance = 0.1;
    double targetDistance = 15.0;
    uint32_t cameraFlags = 0x400;
};
