#pragma once
// CRay: the state of one ray of the ray tracer and of the scene model's ray queries: origin and
// direction, the prepared slab-test data, the distance of the nearest hit found so far (the limit of the
// search), what was hit and where, the colours gathered, the per-light results, the context that the
// bounding-volume traversal hands to each leaf, the queues of hierarchy nodes ordered by entry distance,
// and the transparent objects the ray is inside (its media) with the current medium.
//
// A ray belongs to one tracing thread. Its media list is a plain list of borrowed pointers: it holds no
// references and records nothing, so worker threads never touch shared counts or the undo state.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "movie/CColor.h"

class C3DObject;
class CBoundingBoxTree;
class CMaterial;

// Bounding-volume nodes by ascending entry distance; equal distances come out in insertion order.
class CRayNodeQueue {
public:
    CRayNodeQueue() = default;
    CRayNodeQueue(const CRayNodeQueue&) = delete;
    CRayNodeQueue& operator=(const CRayNodeQueue&) = delete;

    void Insert(double distance, CBoundingBoxTree* node);
    // False when empty; otherwise the nearest entry, removed.
    bool PopNearest(double& distance, CBoundingBoxTree*& node);
    void Clear();
    bool IsEmpty() const { return m_heap.empty(); }
    int GetCount() const { return int(m_heap.size()); }

private:
    struct Entry {
        double distance;
        uint64_t order;
        CBoundingBoxTree* node;
    };
    static bool After(const Entry& a, const Entry& b);
    std::vector<Entry> m_heap;
    uint64_t m_next = 0;
};

// The packed hierarchy walk's queue: node indexes by ascending entry distance, equal distances in
// insertion order (the order numbers the walk gives), in the same order as CRayNodeQueue. Distances are
// finite: the walk takes this queue only then.
class CRayIndexQueue {
public:
    struct Entry {
        double distance;
        uint32_t order;
        uint32_t node;
    };
    static bool Before(const Entry& a, const Entry& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
    }

    CRayIndexQueue() = default;
    CRayIndexQueue(const CRayIndexQueue&) = delete;
    CRayIndexQueue& operator=(const CRayIndexQueue&) = delete;

    bool IsEmpty() const { return m_heap.empty(); }
    const Entry& Top() const { return m_heap.front(); }
    void Clear() { m_heap.clear(); }
    void Push(const Entry& e) {
        size_t i = m_heap.size();
        m_heap.push_back(e);
        while (i > 0) {
            const size_t parent = (i - 1) / 2;
            if (!Before(e, m_heap[parent]))
                break;
            m_heap[i] = m_heap[parent];
            i = parent;
        }
        m_heap[i] = e;
    }
    // The nearest entry, removed.
    Entry Pop() {
        const Entry top = m_heap.front();
        const Entry last = m_heap.back();
        m_heap.pop_back();
        if (!m_heap.empty())
            SiftDown(last);
        return top;
    }
    // The nearest entry, replaced by e (one sift instead of a pop and a push).
    Entry ReplaceTop(const Entry& e) {
        const Entry top = m_heap.front();
        SiftDown(e);
        return top;
    }

private:
    void SiftDown(const Entry& e) {
        const size_t n = m_heap.size();
        size_t i = 0;
        for (;;) {
            size_t child = 2 * i + 1;
            if (child >= n)
                break;
            if (child + 1 < n && Before(m_heap[child + 1], m_heap[child]))
                ++child;
            if (!Before(m_heap[child], e))
                break;
            m_heap[i] = m_heap[child];
            i = child;
        }
        m_heap[i] = e;
    }
    std::vector<Entry> m_heap;
};

// What the hierarchy's traversal leaves in the current ray record for the leaf being intersected: the
// leaf object, its leaf data (for a mesh's own triangles the triangle index + 1, else 0) and the local
// ray the hierarchy was walked with.
struct CRayHitContext {
    C3DObject* object = nullptr;
    uint32_t leafData = 0;
    class CRay* ray = nullptr;
    int32_t index = 0;
    double value = 0.0;
    int32_t words[4] = {};
};

// The result of one light for a ray: a visibility value and the light's colour at the hit.
struct CRayLightRecord {
    float value = 0.0f;
    CColor color;
};

class CRay {
public:
    static constexpr double kNoHit = 1e17;
    // Ray kinds (flags).
    static constexpr int32_t kLightRay = 2;
    static constexpr int32_t kReflectedRay = 4;
    static constexpr int32_t kRefractedRay = 8;
    // The filter colour was multiplied by a colour map (light filtering).
    static constexpr int32_t kMapFiltered = 1;
    // vectorC holds the texture coordinates of the hit.
    static constexpr int32_t kTextureCoordinates = 0x10;
    // Light records beyond this count would not fit a 32-bit block size.
    static constexpr int32_t kMaxLightRecords = 119304648;
    // The object flag of media that AllMediaFlagged tests.
    static constexpr uint32_t kMediumFlag = 0x20000;

    CRay() { Reset(); }
    // A secondary ray: the tracing state of the parent; everything else as after Reset.
    explicit CRay(const CRay& parent);
    // Everything but the three tracer words, values C and D and the traversal queue.
    CRay& operator=(const CRay& other);
    virtual ~CRay() = default;

    // A new ray assigned from this one.
    virtual CRay* Clone() const;

    // Every field back to its starting value: distance 1e17, nothing hit, no media. The light records
    // keep their count and are cleared.
    void Reset();
    // Flags, direction, origin, distance, hit points, hit object, item and material, vectors A and B and
    // the hit context of the other ray.
    void CopyTraceState(const CRay& other);
    // Fills the slab-test data from origin and direction; true when the z component is positive.
    bool PrepareBoxTest();

    // n fresh records (0, black). A count at or above kMaxLightRecords fails like any allocation.
    void SetLightCount(int32_t n);
    int32_t GetLightCount() const { return lightCount; }
    // Null outside the records.
    CRayLightRecord* GetLightRecord(int index);
    const CRayLightRecord* GetLightRecord(int index) const;

    // Media. The list is emptied, then the object is entered: the only and current medium.
    void SetMedium(C3DObject* object);
    bool IsInside(const C3DObject* object) const;
    // True when every medium has object flag 0x20000 (true for none).
    bool AllMediaFlagged() const;
    // Enters or leaves the object; the ratio of the refraction indexes at the crossing.
    double CrossMedium(C3DObject* object);
    void CopyMedia(const CRay& other);
    const std::vector<C3DObject*>& GetMedia() const { return media; }
    C3DObject* GetCurrentMedium() const { return currentMedium; }

    CColor color;
    CVector inverseDirection;
    CBVector directionNonZero;
    CVector boxOrigin;
    CBVector directionPositive;
    // Its extra channel and transparency are the first and second transmission factors.
    CColor filterColor;
    int32_t flags = 0;
    CVector direction;
    CVector origin;
    double distance = kNoHit;
    CVector hitPoint;
    CVector secondHitPoint;
    C3DObject* hitObject = nullptr;
    // The renderer's item (polygon, or the mesh triangle of the scene model's tracer) hit; not owned.
    void* hitItem = nullptr;
    CMaterial* hitMaterial = nullptr;
    // The hit in the hit object's own frame: vectorA the point, vectorB the normal.
    CVector vectorA;
    CVector vectorB;
    // The medium the last segment ran through (its attenuation applies).
    C3DObject* mediumObject = nullptr;
    // Filled by the tracer; not copied.
    uint64_t traceValues[3] = {};
    // Texture coordinates (u, v, w) of the hit, valid under kTextureCoordinates.
    CVector vectorC;
    // The hit normal in the ray's space.
    CVector normal;
    // The surface colour that the material's maps give at the hit.
    CColor thirdColor;
    double reflectionFactor = 1.0;
    // Product of the reflection and transmission factors along the ray's path.
    double weight = 1.0;
    // The coverage of the shaded hit (0 … 1).
    double valueC = -1.0;
    double valueD = -1.0;
    // Set by the ray queries that push a transformed copy: the length of the direction before it was
    // normalised.
    double scale = 1.0;
    CRayHitContext hitContext;
    CRayNodeQueue queue;
    CRayIndexQueue indexQueue;

private:
    std::vector<CRayLightRecord> lightRecords;
    int32_t lightCount = 0;
    // Borrowed, in the order entered; the tail is the innermost.
    std::vector<C3DObject*> media;
    C3DObject* currentMedium = nullptr;
};
