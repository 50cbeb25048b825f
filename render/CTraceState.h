#pragma once
// CTraceState: the ray stacks of one tracing thread of the scene model's ray tracer. The first stack holds
// the trace records: its top is the current ray, whose hit every intersection test updates. The second
// stack holds the local copies that an object's ray test takes into its own frame for the time of the
// test (its hierarchy's box tests, its triangles), so the current ray stays where the hit is recorded.
//
// Threads: a trace state belongs to one thread, with its scratch arrays and its shadow hints (the lights'
// last blockers are remembered here, never in the shared light).

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/KTObject.h"
#include "geometry/CSVectorArray.h"
#include "scene/CLightObject.h"
#include "scene/CRay.h"

class C3DObject;
class CSceneObject;

class CTraceState : public KTObject {
public:
    // Flags.
    // The hit is already known: the scene does not intersect its children.
    static constexpr uint32_t kHitKnown = 0x1;
    // A first-level ray that misses is left unshaded.
    static constexpr uint32_t kMissUnshaded = 0x2;
    // Environment-only shading: no shadow rays, reflections take the environment.
    static constexpr uint32_t kEnvironmentOnly = 0x4;
    // Hidden objects are intersected too.
    static constexpr uint32_t kTraceHidden = 0x8;
    // Fewer light samples.
    static constexpr uint32_t kCoarse = 0x10;

    // Room for firstSize + 100 trace records and secondSize + 100 local copies.
    CTraceState(int firstSize, int secondSize, C3DObject* medium);
    CTraceState(const CTraceState&) = delete;
    CTraceState& operator=(const CTraceState&) = delete;
    ~CTraceState() override;

    // The next record, reset and inside the stack's default medium; null when the stack is full.
    CRay* PushRay();
    void PopRay();
    // The top record; null when the stack is empty.
    CRay* GetCurrentRay();
    // The record at a depth (0 is the first); null outside the stack.
    CRay* GetRayAt(int index);
    int GetDepth() const { return m_top + 1; }
    // The index of the current ray (-1 when empty).
    int GetCurrentIndex() const { return m_top; }

    // A reset record of the second stack; null when that stack is full.
    CRay* PushLocalRay();
    void PopLocalRay();
    int GetLocalDepth() const { return m_localTop + 1; }

    C3DObject* GetMedium() const { return m_medium; }
    // The scene of the medium (null when the medium is not in a scene).
    CSceneObject* GetScene() const;

    // This thread's memory of what last blocked the light.
    CLightShadowHint& GetShadowHint(const CLightObject* light) { return m_hints[light]; }
    void ClearShadowHints() { m_hints.clear(); }
    // Scratch for the light samples of one hit.
    CSVectorArray& GetSampleArray() { return m_samples; }

    uint32_t flags = 0;
    // The projection and target of a scan-line render (not owned).
    const class KTProjection* projection = nullptr;
    class KTMemoryDIB* target = nullptr;

private:
    std::vector<CRay> m_rays;
    std::vector<CRay> m_local;
    int m_top = -1;
    int m_localTop = -1;
    C3DObject* m_medium = nullptr;
    std::unordered_map<const CLightObject*, CLightShadowHint> m_hints;
    CSVectorArray m_samples;
};
