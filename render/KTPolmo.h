#pragma once
// KTPolmo, the vector rendering engine: one engine renders one frame. This part holds the engine's
// data, its inputs (lights, styles, vertices, normals, material records, polygons), its settings
// and flags, and the lookups the polygons and the tracer use.
// Threads: an engine is set up and rendered on one thread. During its trace pass worker threads
// (KTTraceBands) read it, its polygons and its ray tree and call the const effect values with rays of
// their own; the rendering thread writes none of these meanwhile.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CVector.h"
#include "foundation/KTIntPoint.h"
#include "foundation/KTMapDWordToPtr.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTFillStyle.h"
#include "movie/KTVectorStyles.h"
#include "render/CClipVectorArray.h"
#include "render/CVectorArray.h"
#include "render/KTCellStack.h"
#include "render/KTEdgeSegment.h"
#include "render/KTEdgeSegmentMap.h"
#include "render/KTPolygonTree.h"
#include "render/KTProjection.h"
#include "render/KTScanEdge.h"
#include "render/MaterialRecord.h"

class KTFillStyle;
class KTPolygon;
class KTRenderer;
class KTPolmoTracer;
class KTTraceBandStore;

// Progress in percent, a status text; a non-zero reply asks for cancellation.
using PolmoProgressCallback = int (*)(void* userData, int percent);
using PolmoStatusCallback = int (*)(void* userData, const char* text);

struct PolmoLight {
    KTColorRGBA colour;
    CVector position; // camera space
    float brightness = 0.0f;
    bool castsShadows = true;
    bool makesHighlights = true;
};

// The view volume and viewport a projection hands the engine: the near-plane window (left, top,
// extent), the near and far planes and the viewport size in pixels.
struct PolmoViewVolume {
    double left = -1.0, top = 1.0, width = 2.0, height = 2.0;
    double nearPlane = 1.0, farPlane = 100.0;
    int viewportWidth = 0, viewportHeight = 0;
};

// A triangle corner while it is clipped: clip-space position, colour, normal index and the index of
// its projected vertex (-1 for a crossing made by the clip).
struct PolmoClipVertex {
    KTProjectedVertex v;
    uint32_t colour = 0;
    int32_t normal = -1;
    int32_t index = -1;
};

// One traced layer: its outline records and the styles they refer to by 1-based slot.
struct KTPolmoLayer {
    KTEdgeSegmentList segments{32};
    KTEdgeSegmentMap map{64};
    KTFillStyleArray fillStyles;
    KTLineStyleArray lineStyles;

    void Release() {
        map.DeleteFans();
        segments.RemoveAll();
        fillStyles.DeleteAll();
        lineStyles.DeleteAll();
    }
};

class KTPolmo {
public:
    // Flag word.
    static constexpr uint32_t kCreaseEdges = 0x800;
    static constexpr uint32_t kOutlinesInFills = 0x1000;
    static constexpr uint32_t kReflections = 0x2000;
    static constexpr uint32_t kHighlights = 0x4000;
    static constexpr uint32_t kShadows = 0x8000;
    static constexpr uint32_t kRedrawStatic = 0x10000;
    static constexpr uint32_t kHasTranslucent = 0x80000;
    static constexpr int kMaxLights = 32;
    static constexpr double kVertexTolerance = 0.0001;

    // Program-wide values shared by every engine and its polygons (one render runs at a time).
    static inline bool s_memoryError = false;
    static inline double s_rayTolerance = 1e-6;
    static inline double s_edgeTolerance = 1e-8;
    static inline double s_pointTolerance = 1e-8;
    // Whether a static layer alone is traced from run rows (KTTraceRunRow) rather than cells: never,
    // where its spans are long against the view's cells, or always. Both give the same outlines (tests
    // compare them).
    static constexpr int kCellRows = 0, kRunRowsWhereLong = 1, kAlwaysRunRows = 2;
    static inline int s_runRows = kRunRowsWhereLong;

    explicit KTPolmo(int blockSize = 128);
    KTPolmo(const KTPolmo&) = delete;
    KTPolmo& operator=(const KTPolmo&) = delete;
    virtual ~KTPolmo();

    // Empties the frame and restores the per-frame settings.
    void Reset();
    // The releases of Reset without restoring the settings.
    void ReleaseAll();

    // ---- Settings
    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetOptions() const { return m_options; }
    // Copies the styles into the defaults and makes the used styles their flags.
    void SetDefaultStyles(const KTVectorStyles& s);
    const KTVectorStyles& GetUsedStyles() const { return m_usedStyles; }

    // ---- Scene input. Each clears the memory-error flag first; an allocation failure sets it and
    // passes on as a KTMemoryException.
    // The light's index; -1 once 32 lights are held.
    int AddLight(KTColorRGBA colour, const CVector& position, bool castsShadows, bool makesHighlights);
    // -2 for the default styles, -1 for styles without fill or edge bits, else the index of s merged
    // with the defaults in the style list.
    int AddStyles(const KTVectorStyles& s);
    // Appends camera-space points as projected vertices (w 1, no clip flags, index their position);
    // the index of the first.
    int AddVertices(const CVector* points, int n);
    int AddVertices(const float* xyz, int n);
    int AddNormals(const CVector* normals, int count);
    int AddNormal(const CVector& normal);
    // The index of a projected vertex within 0.0001, else appended with w 1.
    int FindOrAddVertex(const CVector& r);
    int AddMaterials(const MaterialRecord* records, int n);
    // n polygons in one new pool block, appended to the polygon list; the first new entry (null for n 0).
    KTPolygon** AddPolygons(int n);
    // One polygon from the pool, appended.
    KTPolygon* NewPolygon();
    // Polygon operations by index; false for an index outside the polygons.
    bool SetPolygonMaterial(int polygon, int material);
    bool SetPolygonStyles(int polygon, int slot);
    bool AddPolygonVertex(int polygon, int vertex, int normal, uint32_t colour);
    bool SetPolygonCull(int polygon) { return SetPolygonFlag(polygon, 0x8); }
    bool SetPolygonSmooth(int polygon) { return SetPolygonFlag(polygon, 0x20); }
    bool SetPolygonMoving(int polygon) { return SetPolygonFlag(polygon, 0x80); }

    // ---- Projection and sampling, in the order Render runs them (ProjectVertices between the first
    // two).
    bool SetProjection(const KTProjection& p, bool orthographic);
    bool SetProjection(const PolmoViewVolume& view, bool orthographic);
    void PrepareGeometry();
    // Every projected vertex into clip coordinates with its clip flags.
    void ProjectVertices();
    void ClipAndMap();
    void PrepareSampling();
    void MeasurePens();
    // Clips a triangle against the view volume in homogeneous coordinates; the vertex count (0 when
    // nothing is left, at most 9).
    static int ClipTriangle(const PolmoClipVertex in[3], PolmoClipVertex out[9]);
    // The curve tolerance as the fitting uses it: within 0 .. 9.9.
    static double ClampCurveTolerance(double tolerance);
    // The largest sampling factor whose rows and cells fit the tracer's working records.
    static int SamplingLimit(int width, int height);
    int FindOrAddVertex(const KTProjectedVertex& v);
    KTPolygonTree& GetRayTree() { return m_rayTree; }
    KTPolygonTreeNode* GetRayRoot() const { return m_rayRoot; }
    KTPolmoRay& GetRay() { return m_ray; }

    // ---- Rendering
    // Projection, clipping, sampling and the trace pass; false when cancelled before the trace.
    bool Render(bool transformVertices);
    // Resolves the layers' styles and appends the frame to the movie (the movie may be null); false
    // when the status callback cancels at the start.
    bool TransferResults(KTRenderer* movie, int frame);

    // ---- The trace pass, in the order Render runs it.
    void TracePass();
    void ScaleVertices(double factor);
    void ScalePoints(double factor);
    // The traced points from sample cell corners to view coordinates (see the definition).
    void MapTracedPoints();
    void BucketPolygons();
    void AssignRegionIds();
    void AverageBandColours();
    void Trace();
    // Effect values of one sample (the polygon's point and its normal facing the eye). The forms
    // without a ray use the engine's own; those with one use only it and read the engine, so that
    // several threads may call them at once, each with its own ray.
    uint32_t ShadowMask(const KTPolygon* polygon, const CVector& point, const CVector& normal) {
        return ShadowMask(polygon, point, normal, m_ray);
    }
    uint32_t ShadowMask(const KTPolygon* polygon, const CVector& point, const CVector& normal,
                        KTPolmoRay& ray) const;
    uint32_t HighlightValue(const KTPolygon* polygon, const CVector& point, const CVector& normal,
                            uint32_t shadowMask) const;
    uint32_t ReflectionKey(const KTPolygon* polygon, const CVector& point, const CVector& direction,
                           const CVector& normal, int depth) {
        return ReflectionKey(polygon, point, direction, normal, depth, m_ray);
    }
    uint32_t ReflectionKey(const KTPolygon* polygon, const CVector& point, const CVector& direction,
                           const CVector& normal, int depth, KTPolmoRay& ray) const;
    // The camera-space point of a sample at sample column c of sample row r, quantised depth d.
    CVector SamplePoint(int column, int row, uint32_t depth) const;
    void AddObjectOutlines();
    // Whether the trace pass was cancelled by the progress callback.
    bool WasCancelled() const { return m_cancelled; }

    // ---- Curve fitting and crossing repair (sample units)
    void FitLayerCurves(KTEdgeSegmentList& list, KTEdgeSegmentMap& map);
    void FitChainRun(KTEdgeSegmentList& list, KTEdgeSegmentMap& map, KTEdgeFan& chain, KTPosition first,
                     KTPosition last);
    bool IsStraightRun(const KTEdgeFan& chain, KTPosition first, KTPosition last) const;
    // False when the centroid lies on the chord (no control point).
    static bool RunControlPoint(const CVector2D& start, const CVector2D& end, const CVector2D& centroid,
                                CVector2D& control);
    bool CurveMatchesRun(const KTEdgeFan& chain, KTPosition first, KTPosition last, const CVector2D& start,
                         const CVector2D& control, const CVector2D& end) const;
    void RepairCrossings(KTEdgeSegmentList& list);
    bool CrossesCurve(const KTEdgeSegment& straight, const KTEdgeSegment& curved) const;
    int BendEdge(KTEdgeSegment& straight);

    // ---- Style resolution
    void ResolveFillStyles();
    void ResolveLineStyles();
    void MakeReflectionFills();
    KTFillStyle* ShadowFill(uint32_t mask) const;
    KTFillStyle* HighlightFill(uint32_t value) const;
    KTFillStyle* StackFill(int key) const;
    KTFillStyle* BandFlatFill(int id) const;
    KTFillStyle* BandMeanFill(int id) const;
    KTFillStyle* BandGradientFill(int id) const;
    const KTVectorStyles* ChooseEdgeStyles(const KTVectorStyles* a, uint32_t depthA, const KTVectorStyles* b,
                                           uint32_t depthB) const;
    // The widest line style of the frame's output in twips (at least the default line width).
    int32_t WidestLineTwips() const;

    // ---- Lookups
    int GetPolygonCount() const { return int(m_polygons.size()); }
    KTPolygon* GetPolygon(int i) const;
    // -2 the default styles, 0 .. n - 1 the style list, anything else none.
    const KTVectorStyles* GetStyles(int slot) const;
    int GetStyleCount() const { return m_styles.GetSize(); }
    int GetLightCount() const { return m_lightCount; }
    const PolmoLight& GetLight(int i) const { return m_lights[i]; }
    const MaterialRecordArray& GetMaterials() const { return m_materials; }
    MaterialRecord* GetMaterialRecord(int index);
    CClipVectorArray& GetVertices() { return m_vertices; }
    const CClipVectorArray& GetVertices() const { return m_vertices; }
    CVectorArray& GetNormals() { return m_normals; }
    CVectorArray& GetCameraVertices() { return m_cameraVertices; }
    CVector2DArray& GetPoints() { return m_points; }
    // Find or add a flat point within the points' tolerance, or exactly.
    int AddPoint2D(const CVector2D& d);
    int AddPoint2DExact(const CVector2D& d);
    // Styles of the extra region ids (the engine does not own them).
    void SetExtraIdStyles(uint32_t id, const KTVectorStyles* styles);

    // ---- Services for the tracer
    // The styles behind a region value of an unstacked layer: -1 none, -2 the defaults, a value
    // below the first extra id the root styles of polygon value - 1 (handed back in polygon), a
    // larger value the styles of that extra id.
    const KTVectorStyles* StylesOfRegion(int value, KTPolygon** polygon = nullptr) const;
    // The translucent surfaces stored under a stack key (null for an unknown key).
    const KTCellStack* GetStack(int key) const;
    // Stores a copy of the stack under the next stack key and answers the key.
    int StoreStack(const KTCellStack& stack);
    // The styles of a stacked region: those of the polygon of its stack's first entry, unless that
    // entry is an opaque seed (then none); the polygon and the stack are handed back.
    const KTVectorStyles* StylesOfStack(int key, KTPolygon** polygon = nullptr,
                                        const KTCellStack** stack = nullptr) const;
    // Sets the outline bit of a converted record unless both its sides belong to one surface.
    void OutlineRule(KTEdgeSegment& record) const;
    // Whether the boundary between two region values is fitted with straight segments only.
    bool StraightRule(int left, int right) const;

    // ---- Public settings, written directly.
    double curveTolerance = 0.0;
    double creaseAngle = 90.0;
    int minimumSampling = 0;
    int reflectionDepth = 1;
    KTColorRGBA shadowColor{0, 0, 0, 255};
    double shadowOpacity = 1.0;
    int highlightLevels = 3;
    uint32_t flags = 0;
    void* userData = nullptr;
    PolmoProgressCallback progress = nullptr;
    PolmoStatusCallback status = nullptr;
    KTVectorStyles defaultStyles;
    double ambientLevel = 0.0;
    bool scanning = false;
    // Threads of the trace pass, the calling one included (0: one per core of the machine). The
    // frame is the same whatever their number.
    int traceThreads = 0;
    // Memory of the trace pass's rows kept by the caller from frame to frame (null: the pass's own).
    KTTraceBandStore* traceStore = nullptr;

    // ---- Frame state the later passes fill in.
    int m_firstExtraId = 0;
    int m_extraIdCount = 0;
    int m_bandCount = 1;
    int m_samplingFactor = 0;
    int m_penRows = 0;
    CMatrix m_projectionMatrix;
    CMatrix m_inverseProjection;
    KTIntRect m_viewRect;
    KTProjection projection;
    PolmoViewVolume m_view;
    bool m_orthographic = false;
    double m_depthMax = -1.7976931348623157e308;
    double m_depthMin = 1.7976931348623157e308;
    double m_depthScale = 0.0, m_depthUnit = 0.0;
    double m_sampleStep = 0.0;
    double m_depthTolerance = 0.0;
    int m_firstStackKey = 1, m_nextStackKey = 1;
    int m_currentCharacterId = 0;

    // Outlines of the three polygon groups, the region and pen layers, the effect layers.
    KTEdgeSegmentList m_movingOutlines{32}, m_staticOutlines{32}, m_translucentOutlines{32};
    KTLineStyleArray m_movingOutlineStyles, m_staticOutlineStyles, m_translucentOutlineStyles;
    KTPolmoLayer m_movingFills, m_movingPens, m_staticFills, m_staticPens, m_translucentFills,
        m_translucentPens;
    KTPolmoLayer m_shadows, m_highlights, m_reflections;
    // Scan edges and polygons by first row of the static, moving and translucent groups.
    KTScanEdgeTable m_staticEdges, m_movingEdges, m_translucentEdges;
    KTPolygonRowTable m_staticRows, m_movingRows, m_translucentRows;
    KTFillStyleArray m_pendingReflectionFills;
    KTLineStyleArray m_highlightLineStyles;

private:
    // Runs an allocating operation with the memory-error flag's bookkeeping.
    template <class F> auto Guard(F&& f) -> decltype(f());
    bool SetPolygonFlag(int polygon, uint32_t flag);
    int AppendVertices(int n, const std::function<CVector(int)>& point);
    KTPolygon* TakePooledPolygon();
    void ApplyRunFit(KTEdgeSegmentList& list, KTEdgeSegmentMap& map, const KTEdgeFan& chain, KTPosition first,
                     KTPosition last, const CVector2D& control);
    void AppendPolygons(KTPolygon* const* polygons, int n);

    uint32_t m_options = 0;
    std::vector<KTPolygon*> m_polygons; // in creation order; index = polygon index
    std::vector<std::unique_ptr<KTPolygon[]>> m_polygonBlocks;
    std::vector<KTPolygon*> m_freePolygons; // handed out from the back
    int m_polygonsAllocated = 0;
    int m_blockSize;

    CClipVectorArray m_vertices;
    CVector2DArray m_points;
    CVectorArray m_cameraVertices;
    CVectorArray m_normals;
    MaterialRecordArray m_materials;
    KTVectorStylesArray m_styles;
    KTVectorStyles m_usedStyles;
    KTMapDWordToPtr m_extraIdStyles;
    KTMapDWordToPtr m_stackMap{10};                      // stack key -> owned KTCellStack
    std::unordered_multimap<uint64_t, int> m_stackIndex; // hash of a stack's regions -> its key
    bool m_cancelled = false;
    KTPolygonTree m_rayTree;
    KTPolygonTreeNode* m_rayRoot = nullptr;
    // The last trace pass's tracer, its rows and pools, freed with the engine or its next reset: an
    // engine kept past the next frame's reset (as the render driver keeps it) leaves that memory to
    // the next frame instead of to the reset's trim.
    std::unique_ptr<KTPolmoTracer> m_spentTracer;
    KTPolmoRay m_ray;
    int m_lightCount = 0;
    PolmoLight m_lights[kMaxLights];
};
