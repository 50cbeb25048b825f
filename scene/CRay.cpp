/*
 * Holds the state of one traced ray: its line, nearest hit, colours, light records and the objects
 * it is currently inside. Box testing works from values that PrepareBoxTest derives from origin
 * and direction, so it must run again after either changes. The node queue then hands out bounding
 * box nodes nearest first. When the ray passes a surface, CrossMedium updates the media list and
 * yields the ratio of refraction indices. Copy construction takes over only the trace state, while
 * assignment also carries colours, weights, media and light records.
 */
#include "scene/CRay.h"

#include <algorithm>
#include <new>

#include "scene/C3DObject.h"

// The standard heap keeps its greatest element in front, so "greater" here means "later", which
// brings the nearest node to the front. Equal distances go by insertion order: distances 5, 2, 2
// come out as the first 2, the second 2, then 5.
bool CRayNodeQueue::After(const Entry& a, const Entry& b) {
    if (a.distance != b.distance)
        return a.distance > b.distance;
    return a.order > b.order;
}

void CRayNodeQueue::Insert(double distance, CBoundingBoxTree* node) {
    m_heap.push_back({distance, m_next++, node});
    std::push_heap(m_heap.begin(), m_heap.end(), After);
}

// On an empty queue it returns false and leaves both outputs untouched.
bool CRayNodeQueue::PopNearest(double& distance, CBoundingBoxTree*& node) {
    if (m_heap.empty())
        return false;
    std::pop_heap(m_heap.begin(), m_heap.end(), After);
    distance = m_heap.back().distance;
    node = m_heap.back().node;
    m_heap.pop_back();
    return true;
}

void CRayNodeQueue::Clear() {
    m_heap.clear();
    m_next = 0;
}

// --- Construction and copies

CRay::CRay(const CRay& parent) {
    // Everything outside the trace state starts at its defaults, so a ray made from a parent has
    // weight 1, no media and no light records.
    Reset();
    CopyTraceState(parent);
}

CRay& CRay::operator=(const CRay& other) {
    if (this == &other)
        return *this;
    color = other.color;
    inverseDirection = other.inverseDirection;
    directionNonZero = other.directionNonZero;
    boxOrigin = other.boxOrigin;
    directionPositive = other.directionPositive;
    filterColor = other.filterColor;
    CopyTraceState(other);
    mediumObject = other.mediumObject;
    vectorC = other.vectorC;
    normal = other.normal;
    thirdColor = other.thirdColor;
    reflectionFactor = other.reflectionFactor;
    weight = other.weight;
    scale = other.scale;
    CopyMedia(other);
    // Sizes the records before the copy below, which writes into existing elements.
    SetLightCount(other.lightCount);
    std::copy(other.lightRecords.begin(), other.lightRecords.end(), lightRecords.begin());
    return *this;
}

CRay* CRay::Clone() const {
    // Goes through assignment because copy construction would drop colours, media and lights. The
    // caller owns the result.
    CRay* copy = new CRay;
    *copy = *this;
    return copy;
}

void CRay::Reset() {
    color = CColor();
    inverseDirection = CVector();
    directionNonZero = CBVector();
    boxOrigin = CVector();
    directionPositive = CBVector();
    filterColor = CColor(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    flags = 0;
    direction = CVector();
    origin = CVector();
    distance = kNoHit;
    hitPoint = CVector();
    secondHitPoint = CVector();
    hitObject = nullptr;
    hitItem = nullptr;
    hitMaterial = nullptr;
    // The records are blanked in place; their number does not change.
    std::fill(lightRecords.begin(), lightRecords.end(), CRayLightRecord());
    vectorA = CVector();
    vectorB = CVector();
    mediumObject = nullptr;
    traceValues[0] = traceValues[1] = traceValues[2] = 0;
    vectorC = CVector();
    normal = CVector();
    thirdColor = CColor();
    reflectionFactor = 1.0;
    weight = 1.0;
    valueC = -1.0;
    valueD = -1.0;
    scale = 1.0;
    hitContext = CRayHitContext();
    queue.Clear();
    indexQueue.Clear();
    media.clear();
    currentMedium = nullptr;
}

void CRay::CopyTraceState(const CRay& other) {
    flags = other.flags;
    direction = other.direction;
    origin = other.origin;
    distance = other.distance;
    hitPoint = other.hitPoint;
    secondHitPoint = other.secondHitPoint;
    hitObject = other.hitObject;
    hitItem = other.hitItem;
    hitMaterial = other.hitMaterial;
    vectorA = other.vectorA;
    vectorB = other.vectorB;
    hitContext = other.hitContext;
}

bool CRay::PrepareBoxTest() {
    boxOrigin = origin;
    const double d[3] = {direction.x, direction.y, direction.z};
    int32_t* nonZero[3] = {&directionNonZero.x, &directionNonZero.y, &directionNonZero.z};
    int32_t* positive[3] = {&directionPositive.x, &directionPositive.y, &directionPositive.z};
    double* inverse[3] = {&inverseDirection.x, &inverseDirection.y, &inverseDirection.z};
    for (int i = 0; i < 3; ++i) {
        *nonZero[i] = d[i] != 0.0;
        // For a zero component the inverse and the sign keep their earlier values, so
        // directionNonZero must be checked before using them. Direction (0, -2, 4) gives inverses
        // -0.5 and 0.25 for y and z, and the result is true because z is positive.
        if (d[i] != 0.0) {
            *inverse[i] = 1.0 / d[i];
            *positive[i] = d[i] > 0.0;
        }
    }
    return directionPositive.z != 0 && direction.z != 0.0;
}

// --- Light records

void CRay::SetLightCount(int32_t n) {
    lightRecords.clear();
    lightRecords.shrink_to_fit();
    lightCount = n;
    // Counts from kMaxLightRecords upward are refused before any allocation; zero or less leaves
    // the list empty.
    if (n >= kMaxLightRecords)
        throw std::bad_alloc();
    if (n > 0)
        lightRecords.resize(size_t(n));
}

CRayLightRecord* CRay::GetLightRecord(int index) {
    return index >= 0 && size_t(index) < lightRecords.size() ? &lightRecords[size_t(index)] : nullptr;
}

const CRayLightRecord* CRay::GetLightRecord(int index) const {
    return index >= 0 && size_t(index) < lightRecords.size() ? &lightRecords[size_t(index)] : nullptr;
}

// --- Media

void CRay::SetMedium(C3DObject* object) {
    media.clear();
    currentMedium = nullptr;
    if (!object)
        return;
    media.push_back(object);
    currentMedium = object;
}

bool CRay::IsInside(const C3DObject* object) const {
    return std::find(media.begin(), media.end(), object) != media.end();
}

// Also true when the ray is inside nothing.
bool CRay::AllMediaFlagged() const {
    return std::all_of(media.begin(), media.end(),
                       [](const C3DObject* m) { return (m->GetObjectFlags() & kMediumFlag) != 0; });
}

// Meeting an object already listed means leaving it, otherwise entering it. Entering glass (1.5)
// from water (1.33) gives 1.33 / 1.5, about 0.89; leaving it back into water gives about 1.13.
// Leaving an object other than the current medium gives 1.0 and keeps the current one.
double CRay::CrossMedium(C3DObject* object) {
    const auto found = std::find(media.begin(), media.end(), object);
    if (found != media.end()) {
        media.erase(found);
        if (object == currentMedium && !media.empty()) {
            currentMedium = media.back();
            return object->GetRefractionIndex() / currentMedium->GetRefractionIndex();
        }
        return 1.0;
    }
    media.push_back(object);
    C3DObject* before = currentMedium;
    currentMedium = object;
    return before ? before->GetRefractionIndex() / object->GetRefractionIndex() : 1.0;
}

void CRay::CopyMedia(const CRay& other) {
    if (this == &other)
        return;
    media = other.media;
    currentMedium = other.currentMedium;
}
