#pragma once
// KTPolmoRenderDriver: renders one frame of the animated scene into the vector movie. Each Render builds
// a fresh engine, moves the scene to the frame's time, hands the engine the projection, the lights and
// every renderable mesh in camera space, runs it and lets it append the frame to the movie. The frame's
// engine is kept until the next frame's has reset, so that its memory serves the next frame.

#include <cstdint>
#include <memory>

#include "foundation/CMatrix.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTVectorStyles.h"
#include "render/CDrawingParameters.h"
#include "render/KTPolmo.h"
#include "render/KTProjection.h"

class C3DObject;
class CLightObject;
class CSceneObject;
class CTransform;
class KTCloneObject;
class KTRenderer;
class KTTraceBandStore;

class KTPolmoRenderDriver {
public:
    // String resources: the frame's status line (frame, ordinal, count) and the engine's first step.
    static constexpr uint32_t kFrameStatusId = 4200;
    static constexpr uint32_t kPreparingStatusId = 4201;

    KTPolmoRenderDriver();
    KTPolmoRenderDriver(const KTPolmoRenderDriver&) = delete;
    KTPolmoRenderDriver& operator=(const KTPolmoRenderDriver&) = delete;
    ~KTPolmoRenderDriver();

    // Copies the view projection; an orthographic one gets its extents from the viewport and zoom.
    KTProjection SetProjection(const KTProjection& p);
    // Renders frame `frame`, stepping the scene through previousFrame first (-1: none); ordinal and
    // count feed the status text. False when cancelled, when the scene, camera or document is missing,
    // or when the engine refused the transfer.
    bool Render(int frame, int previousFrame, int ordinal, int count, void* userData);

    // The scene walk Render runs.
    void AddScene(KTPolmo& engine);
    void AddLight(KTPolmo& engine, CLightObject* light, const CMatrix& view);
    // Depth first, parents before children. A clone adds its source at its own place and at its array
    // places; below an array copy (parent set) clones are placed by their own transform times it.
    void AddObjectTree(C3DObject* object, KTPolmo& engine, const CTransform* parent);
    // The clone's source under the transform (the clone's world placement), then at every array place
    // with a spacing; a source that is not a mesh walks the clone's tree once per place.
    void AddArrayDuplicates(KTCloneObject* clone, KTPolmo& engine, CTransform& transform);
    void AddObject(C3DObject* mesh, KTPolmo& engine, const CTransform& transform, C3DObject* owner);

    // ---- Settings, written directly before the first Render.
    double curveTolerance = 0.0;
    double minimumSampling = 0.0;
    uint32_t engineOptions = 1;
    uint32_t renderFlags = 0;
    KTColorRGBA shadowColor{0, 0, 0, 255};
    double shadowOpacity = 1.0;
    uint32_t highlightLevels = 0;
    uint32_t reflectionDepth = 0;
    double creaseAngle = 0.0;
    // Threads of the engine's trace pass (0: one per core); the frame does not depend on them.
    int traceThreads = 0;
    KTVectorStyles defaultStyles;
    // The owning document's export context; must be set for Render to work.
    void* document = nullptr;
    CSceneObject* scene = nullptr;
    C3DObject* camera = nullptr;
    KTProjection projection;
    // Target movie; null renders without output.
    KTRenderer* renderer = nullptr;
    CDrawingParameters drawingParameters;
    bool keepStaticLayers = true;
    bool redrawAll = false;
    void* userData = nullptr;
    PolmoProgressCallback progress = nullptr;
    PolmoStatusCallback frameStatus = nullptr;
    PolmoStatusCallback engineStatus = nullptr;

private:
    // Sets redrawAll and the engine's redraw flag.
    void ForceRedraw(KTPolmo& engine);

    // The last frame's engine, kept until the next frame's engine has reset (see Render), and the trace
    // pass's rows, kept from frame to frame.
    std::unique_ptr<KTPolmo> m_previousEngine;
    std::unique_ptr<KTTraceBandStore> m_traceStore;
};
