#include "render/CTraceState.h"

CTraceState::CTraceState(int firstSize, int secondSize, C3DObject* medium)
    : m_rays(size_t(firstSize > 0 ? firstSize : 0) + 100), m_secondSize(secondSize), m_medium(medium) {}

CTraceState::~CTraceState() = default;

CRay* CTraceState::PushRay() {
    if (m_top + 1 >= int(m_rays.size()))
        return nullptr;
    CRay& ray = m_rays[size_t(++m_top)];
    ray.Reset();
    ray.SetMedium(m_medium);
    return &ray;
}

void CTraceState::PopRay() {
    if (m_top >= 0)
        --m_top;
}

CRay* CTraceState::GetCurrentRay() {
    return m_top >= 0 ? &m_rays[size_t(m_top)] : nullptr;
}
