/*
 * Serves rays from two stacks whose storage is sized once in the constructor and not resized
 * afterwards, so a pointer from a push stays valid while deeper rays are pushed. Each push must be
 * matched by a pop of the same stack.
 */
#include "render/CTraceState.h"

#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

CTraceState::CTraceState(int firstSize, int secondSize, C3DObject* medium)
    : m_rays(size_t(firstSize > 0 ? firstSize : 0) + 100),
      m_local(size_t(secondSize > 0 ? secondSize : 0) + 100), m_medium(medium) {}

CTraceState::~CTraceState() = default;

CRay* CTraceState::PushRay() {
    if (m_top + 1 >= int(m_rays.size()))
        return nullptr;
    CRay& ray = m_rays[size_t(++m_top)];
    // Slots are reused after a pop, so whatever the last ray left here is reset.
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

CRay* CTraceState::GetRayAt(int index) {
    return index >= 0 && index <= m_top ? &m_rays[size_t(index)] : nullptr;
}

CRay* CTraceState::PushLocalRay() {
    if (m_localTop + 1 >= int(m_local.size()))
        return nullptr;
    CRay& ray = m_local[size_t(++m_localTop)];
    ray.Reset();
    ray.SetMedium(m_medium);
    return &ray;
}

void CTraceState::PopLocalRay() {
    if (m_localTop >= 0)
        --m_localTop;
}

CSceneObject* CTraceState::GetScene() const {
    if (!m_medium)
        return nullptr;
    // The medium may itself be the scene; otherwise its own scene is asked for.
    if (auto* scene = dynamic_cast<CSceneObject*>(m_medium))
        return scene;
    return dynamic_cast<CSceneObject*>(m_medium->GetScene());
}
