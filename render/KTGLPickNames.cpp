/*
 * Numbers drawn objects for GL selection and unpacks the selection buffer into records of those
 * numbers.
 */
#include "render/KTGLPickNames.h"

#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"

uint32_t KTGLPickNames::NameOf(const void* object) {
    if (!object)
        return 0;
    auto found = m_names.find(object);
    if (found != m_names.end())
        return found->second;
    m_objects.push_back(object);
    // The name is the index plus one, which keeps 0 free for null and lets ObjectOf index the
    // vector directly.
    const uint32_t name = uint32_t(m_objects.size());
    m_names.emplace(object, name);
    return name;
}

void* KTGLPickNames::ObjectOf(uint32_t name) const {
    if (name == 0 || name > m_objects.size())
        return nullptr;
    return const_cast<void*>(m_objects[name - 1]);
}

// Numbering restarts at 1, so names issued earlier must not be looked up afterwards.
void KTGLPickNames::Clear() {
    m_objects.clear();
    m_names.clear();
}

std::vector<KTGLHitRecord> KTGLPickNames::ReadHits(const uint32_t* buffer, size_t bufferSize, int hitCount) {
    std::vector<KTGLHitRecord> hits;
    if (!buffer || hitCount <= 0)
        return hits;
    const size_t wanted = size_t(hitCount);
    size_t at = 0;
    while (hits.size() < wanted && at + 3 <= bufferSize) {
        const uint32_t count = buffer[at];
        // The loop condition ensures at + 3 <= bufferSize, so the subtraction cannot wrap; a
        // record that is cut off ends the walk.
        if (count > bufferSize - at - 3)
            break;
        KTGLHitRecord hit;
        hit.minDepth = buffer[at + 1];
        hit.maxDepth = buffer[at + 2];
        hit.names.assign(buffer + at + 3, buffer + at + 3 + count);
        hits.push_back(std::move(hit));
        // A record is a count, two depths and the names, so one with two names takes 5 words.
        at += 3 + size_t(count);
    }
    return hits;
}

uint32_t KTGLPickNameOf(const CDrawingParameters* parameters, const void* object) {
    KTGLRenderingContext* context = parameters ? parameters->glContext : nullptr;
    if (!context)
        context = KTGLRenderingContext::GetCurrent();
    return context ? context->GetPickNames().NameOf(object) : 0;
}
