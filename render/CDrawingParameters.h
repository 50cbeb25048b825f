#pragma once
// CDrawingParameters: everything one drawing of a scene is driven by — the projection, the camera that
// looks, the background, the draw-mode flags every object's draw routine tests, the targets (a window,
// an off-screen GL bitmap, memory bitmaps), the region and progress of a raster render and the event
// that cancels it. Views, preview renderers and render drivers own one each.

#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "foundation/KTUndoObject.h"
#include "movie/CColor.h"
#include "render/KTProjection.h"

#include <cstdint>
#include <unordered_set>

class CGLDrawingDIB;
class KTGLRenderingContext;
class KTGLWindow;
class KTMemoryDIB;

namespace platform {
class Event;
}

// Progress of a raster render, kept by the camera's render driver.
struct KTRenderProgress {
    int32_t pixelTotal = 0;      // pixels to render
    int32_t pixelsDone = 0;      // pixels rendered so far
    int64_t accumulatedTime = 0; // time spent before the current span
    int64_t remainingTime = 0;   // estimated time left
    int64_t elapsedTime = 0;     // time since the render began
};

// Bits of CDrawingParameters::drawFlags that the drawing routines test.
enum KTDrawFlag : uint32_t {
    kDrawTextured = 0x1,
    kDrawFilled = 0x2,
    kDrawFlat = 0x4,
    kDrawWireframe = 0x8,
    kDrawNoSelectionBoxes = 0x10,
    kDrawRaster = 0x80,
    kDrawMotionPaths = 0x100,
    kDrawNoPathHandles = 0x200,
    kDrawChildren = 0x400,
    kDrawLightGlyphsSolid = 0x800,
    kDrawContent = 0x1000,
    kDrawGrid = 0x2000,
    kDrawSelectedOnly = 0x4000,
    kDrawHidden = 0x8000,
    kDrawSelectedAxes = 0x10000,
    kDrawMarkedSeen = 0x20000,
    kDrawNoCulling = 0x40000,
    kDrawModelerEdges = 0x80000,
    kDrawWorldAxes = 0x100000,
    kDrawAllAxes = 0x400000,
    kDrawMarkHiddenLocked = 0x800000,
    // The second pass of a frame: transparent surfaces and the overlays.
    kDrawSecondPass = 0x10000000,
    kDrawViewScaleGlyphs = 0x20000000,
    kDrawSinglePixelPick = 0x40000000,
    kDrawPicking = 0x80000000,
};

class CDrawingParameters : public KTUndoObject {
    KT_DECLARE_DYNAMIC(CDrawingParameters)

    // Change code of a camera change.
    static constexpr int kChangeCamera = 3900;

    CDrawingParameters();
    // The copies take everything but the start rotation, the target distance, the remaining and elapsed
    // times of the progress and the undo state.
    CDrawingParameters(const CDrawingParameters& other);
    CDrawingParameters& operator=(const CDrawingParameters& other);
    ~CDrawingParameters() override;

    // Drawing parameters are never stored.
    void Serialize(KTArchive&) override {}
    void FreeUndoRecord(KTUndoData* record) override { KTUndoObject::FreeUndoRecord(record); }
    // A record of a camera change sets its camera back; any other record is ignored.
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    // The camera that looks (a camera object); undoable when the object records undo.
    void SetCamera(KTUndoObject* newCamera);
    KTUndoObject* GetCamera() const { return camera; }

    // Progress: the pixel count, everything else 0.
    void ResetRenderProgress(int32_t pixelCount);

    // Draw-mode word tested by every object's draw routine.
    uint32_t drawFlags = 0;
    // Render options of the draw routines and raster renders.
    uint32_t renderFlags = 0;
    // A second word of draw options (picking pass, preview pass).
    uint32_t extraDrawFlags = 0;
    KTProjection projection;
    CColor backgroundColor;
    // Manual-reset event a running raster render polls; owned by whoever created it.
    platform::Event* cancelEvent = nullptr;

    // Zoom of the view (world units per pixel of an orthographic view, or the zoom factor).
    double viewScale = 0.0;
    // Factor applied to glyphs (markers of cameras, lights, pivots) so they keep their size on screen.
    double glyphScale = 1.0;
    // Size of the camera and light markers when no camera is set.
    double referenceSize = 0.0;
    // Speed factor of a playback in the view.
    double playbackFactor = 1.0;

    // Interactive transforms: snap angle (degrees), constraint ring or axis kind and vector, the
    // drag's start and current points and the rotation at its start.
    double snapAngle = 0.0;
    int32_t constraintKind = 0;
    CVector constraintVector;
    CVector dragStartPoint;
    CVector dragCurrentPoint;
    CQuaternion startRotation;

    // Distance from the camera to its target, written by the camera while it draws.
    double targetDistance = 0.0;
    // Left, top, right, bottom of the region of a raster render.
    int32_t renderRegion[4] = {0, 0, 0, 0};
    KTRenderProgress renderProgress;

    // Targets: the window whose pixel size serves when no bitmap is set, the off-screen GL bitmap, the
    // bitmap a raster render or an off-screen drawing fills, the bitmap several passes are blended into
    // and the weight of this pass in it.
    KTGLWindow* targetWindow = nullptr;
    CGLDrawingDIB* glTarget = nullptr;
    KTMemoryDIB* targetBitmap = nullptr;
    KTMemoryDIB* compositeBitmap = nullptr;
    double accumulationWeight = 1.0;
    uint32_t targetFlags = 0;
    // The object owning the target (a view); not owned.
    void* targetOwner = nullptr;
    // The GL context the drawing goes through.
    KTGLRenderingContext* glContext = nullptr;
    // The view that receives the per-line callbacks of a running raster render; not owned.
    void* ownerView = nullptr;
    // Whoever shows the progress of a raster render; not owned.
    void* progressTarget = nullptr;

    uint32_t pickMode = 0;
    uint32_t pickData = 0;

    // The objects whose first pass of this frame met a transparent surface, for the second pass. Kept
    // here rather than on the objects, which other threads read while a view draws.
    void MarkTransparentSurfaces(const void* object) { transparentSeen.insert(object); }
    void ClearTransparentSurfaces(const void* object) { transparentSeen.erase(object); }
    bool HasTransparentSurfaces(const void* object) const { return transparentSeen.count(object) != 0; }

private:
    void CopyFrom(const CDrawingParameters& other);

    // A camera object; not owned.
    KTUndoObject* camera = nullptr;
    std::unordered_set<const void*> transparentSeen;
};
