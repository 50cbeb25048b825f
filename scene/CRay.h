#pragma once
// CRay: one ray of the scene model's ray queries. This holds the part that the bounding-volume
// hierarchy works with: origin and direction, the prepared slab-test data, the distance of the nearest
// hit found so far (the limit of the search), the object hit, the context that the hierarchy's traversal
// hands to each leaf, and the queue of hierarchy nodes ordered by entry distance.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"

class C3DObject;
class CBoundingBoxTree;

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

// What the hierarchy's traversal leaves in the current ray record for the leaf being intersected.
struct CRayHitContext {
    C3DObject* object = nullptr;
    uint32_t leafData = 0;
    class CRay* ray = nullptr;
    int32_t index = 0;
    double value = 0.0;
    int32_t words[4] = {};
};

class CRay {
public:
    static constexpr double kNoHit = 1e17;
    // Ray kinds (flags).
    static constexpr int32_t kLightRay = 2;
    static constexpr int32_t kReflectedRay = 4;
    static constexpr int32_t kRefractedRay = 8;

    CRay() { Reset(); }
    // A secondary ray: the tracing state of the parent.
    explicit CRay(const CRay& parent);
    CRay& operator=(const CRay& other);
    virtual ~CRay() = default;

    virtual CRay* Clone() const;

    // Every field back to its starting value: distance 1e17, nothing hit.
    void Reset();
    // Flags, direction, origin, distance, hit point, hit object and hit context of the other ray.
    void CopyTraceState(const CRay& other);
    // Fills the slab-test data from origin and direction; true when the z component is positive.
    bool PrepareBoxTest();

    CVector inverseDirection;
    CBVector directionNonZero;
    CVector boxOrigin;
    CBVector directionPositive;
    int32_t flags = 0;
    CVector direction;
    CVector origin;
    double distance = kNoHit;
    CVector hitPoint;
    C3DObject* hitObject = nullptr;
    // Set by the ray queries that push a transformed copy: the length of the direction before it was
    // normalised.
    double scale = 1.0;
    CRayHitContext hitContext;
    CRayNodeQueue queue;
};
