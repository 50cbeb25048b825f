#include "scene/CRay.h"

#include <algorithm>

bool CRayNodeQueue::After(const Entry& a, const Entry& b) {
    if (a.distance != b.distance)
        return a.distance > b.distance;
    return a.order > b.order;
}

void CRayNodeQueue::Insert(double distance, CBoundingBoxTree* node) {
    m_heap.push_back({distance, m_next++, node});
    std::push_heap(m_heap.begin(), m_heap.end(), After);
}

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

CRay::CRay(const CRay& parent) {
    Reset();
    CopyTraceState(parent);
}

CRay& CRay::operator=(const CRay& other) {
    if (this == &other)
        return *this;
    inverseDirection = other.inverseDirection;
    directionNonZero = other.directionNonZero;
    boxOrigin = other.boxOrigin;
    directionPositive = other.directionPositive;
    CopyTraceState(other);
    return *this;
}

CRay* CRay::Clone() const {
    CRay* copy = new CRay;
    *copy = *this;
    return copy;
}

void CRay::Reset() {
    inverseDirection = CVector();
    directionNonZero = CBVector();
    boxOrigin = CVector();
    directionPositive = CBVector();
    flags = 0;
    direction = CVector();
    origin = CVector();
    distance = kNoHit;
    hitPoint = CVector();
    hitObject = nullptr;
    scale = 1.0;
    hitContext = CRayHitContext();
    queue.Clear();
}

void CRay::CopyTraceState(const CRay& other) {
    flags = other.flags;
    direction = other.direction;
    origin = other.origin;
    distance = other.distance;
    hitPoint = other.hitPoint;
    hitObject = other.hitObject;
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
        if (d[i] != 0.0) {
            *inverse[i] = 1.0 / d[i];
            *positive[i] = d[i] > 0.0;
        }
    }
    return directionPositive.z != 0 && direction.z != 0.0;
}
