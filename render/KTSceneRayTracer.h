#pragma once
// KTSceneRayTracer: traces rays through a ray-trace scene and shades what they hit. One tracer serves
// one worker thread: it makes the camera rays of its band (with focal blur when asked), traces them
// recursively (reflection, transmission with refraction, shadow rays towards every light sample),
// supersamples pixels that differ from their neighbours and writes the pixels into the render's bitmap.
// The hit surface's material decides the shading and calls back for light, reflection and transmission.
//
// Threads: tracers of one render share the ray-trace scene, the scene, the focal blur record and the
// output bitmap; they only read shared data and each writes only the pixels of its own band.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KTObject.h"
#include "geometry/CSVectorArray.h"
#include "movie/CColor.h"
#include "render/KTFocalBlur.h"
#include "render/KTTraceRay.h"

class C3DObject;
class CCameraObject;
class CDrawingParameters;
class CFinish;
class CLightObject;
class CScanLine;
class CSceneObject;
class KTMemoryDIB;
class KTProjection;
class KTRayTraceScene;
struct KTMeshTriangle;

namespace platform {
class Event;
}

// A band of rows: first column, first row, column end, row end (ends exclusive).
struct KTTraceBand {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What the texture baker asks of the tracer for one texel.
struct KTTexelRequest {
    CColor color;
    CSVector point;
    const KTMeshTriangle* triangle = nullptr;
    C3DObject* object = nullptr;
    float texture[2] = {0.0f, 0.0f};
};

class KTSceneRayTracer : public KTObject {
public:
    // Tracer flags.
    static constexpr uint32_t kNoSecondaryRays = 0x4;
    static constexpr uint32_t kNoPhong = 0x10;

    KTSceneRayTracer(CDrawingParameters* context, KTRayTraceScene* scene, const KTFocalBlur* blur,
                     int maximumDepth);
    KTSceneRayTracer(const KTSceneRayTracer&) = delete;
    KTSceneRayTracer& operator=(const KTSceneRayTracer&) = delete;
    ~KTSceneRayTracer() override;

    // True when every row was done; false when the row report asked to stop.
    bool RenderBand(const KTTraceBand& band);
    void TraceTexel(KTTexelRequest& request);

    // Called by the material's shading for the ray on top of the stack.
    void TraceReflection(const CColor& color, float weight);
    void TraceTransmission(const CFinish& finish);
    void ShadeLights(const CFinish& finish, float weight);

    // The next record, reset, inside the scene; null when the stack is full.
    KTTraceRay* PushRay(C3DObject* context);
    void PopRay();
    void ReserveRays(int n);
    void FreeRays();
    KTTraceRay* GetTopRay() { return m_top >= 0 ? &m_rays[size_t(m_top)] : nullptr; }
    int GetTopIndex() const { return m_top; }

    const KTProjection* GetCameraView() const;
    void MakeCameraRay(const KTProjection* projection, KTTraceRay& ray, double row, double column,
                       int lensPoint) const;
    void TracePixel(double row, double column);
    void TraceRay();
    void ShadeHit();

    // Pixel sampling.
    CColor TracePixelFocalBlur(double row, double column);
    bool AntiAliasPixel(CScanLine& previous, CScanLine& current, int row, int column, int firstRow,
                        int firstColumn);
    void SupersamplePixel(CColor& color, int row, int column);

    // The band protocol.
    void SetBand(const KTTraceBand& band) { m_band = band; }
    const KTTraceBand& GetBand() const { return m_band; }
    // A flag shared by the tracers of one render: once set, every band stops at its next row.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    platform::Event& GetGoEvent() { return *m_go; }
    platform::Event& GetDoneEvent() { return *m_done; }

    uint32_t flags = 0;

    CSceneObject* GetScene() const { return m_scene; }
    KTRayTraceScene* GetTraceScene() const { return m_traceScene; }
    CDrawingParameters* GetContext() const { return m_context; }

private:
    void ShadeLight(CLightObject* light, KTTraceRay& lightRay, KTTraceRay& surfaceRay, int index,
                    const CSVector& view, const CFinish& finish, float weight);
    // The hint is this tracer's memory of the polygon that last blocked the light: tried first, and
    // replaced by the next opaque blocker.
    bool TestShadow(CLightObject* light, KTScenePolygon*& hint);
    bool FilterShadow();
    void WritePixel(int row, int column, CColor color);

    CCameraObject* m_camera = nullptr;
    KTMemoryDIB* m_output = nullptr;
    CDrawingParameters* m_context = nullptr;
    CSceneObject* m_scene = nullptr;
    KTRayTraceScene* m_traceScene = nullptr;
    const KTFocalBlur* m_blur = nullptr;
    std::vector<KTTraceRay> m_rays;
    int m_top = -1;
    KTTraceBand m_band;
    std::unique_ptr<platform::Event> m_go;
    std::unique_ptr<platform::Event> m_done;
    int m_maximumDepth = 0;
    // The light samples of the light being shaded (one set per tracer).
    CSVectorArray m_samples;
    // The scene's system lights, then its lights.
    std::vector<CLightObject*> m_lights;
    // Per light of m_lights: the polygon that last blocked it for this tracer (never shared).
    std::vector<KTScenePolygon*> m_shadowHints;
    size_t m_lightSlot = 0;
    // The image-plane x of each column of the band being rendered.
    std::vector<float> m_planeX;
    const std::atomic<bool>* m_stop = nullptr;
};
