/*
 * Keeps one GL texture name per material identifier in a map, generating it on the first Acquire
 * and dropping it on release.
 */
#include "render/KTGLTextureNames.h"

#include "materials/CUniqueID.h"

#include <GL/gl.h>

#include <cstring>

KTGLTextureNames::Key KTGLTextureNames::KeyOf(const CUniqueID& id) {
    Key key{};
    std::memcpy(key.data(), id.prefix, CUniqueID::kPrefixSize);
    for (int i = 0; i < 4; ++i) {
        // Counters are written low byte first by shifting, so the key does not depend on the
        // machine's byte order: 0x01020304 becomes 04 03 02 01.
        key[16 + i] = uint8_t(id.counterLow >> (8 * i));
        key[20 + i] = uint8_t(id.counterHigh >> (8 * i));
    }
    return key;
}

uint32_t KTGLTextureNames::Acquire(const CUniqueID& id, bool* created) {
    const Key key = KeyOf(id);
    if (created)
        *created = false;
    auto found = m_names.find(key);
    if (found != m_names.end())
        return found->second;
    GLuint name = 0;
    glGenTextures(1, &name);
    // A failed generation is not stored, so the next Acquire tries again.
    if (name == 0)
        return 0;
    m_names.emplace(key, name);
    // The new name has no image yet; created tells the caller so.
    if (created)
        *created = true;
    return name;
}

// Makes no GL call, so no context need be current.
uint32_t KTGLTextureNames::Find(const CUniqueID& id) const {
    auto found = m_names.find(KeyOf(id));
    return found == m_names.end() ? 0 : found->second;
}

bool KTGLTextureNames::Release(const CUniqueID& id) {
    auto found = m_names.find(KeyOf(id));
    if (found == m_names.end())
        return false;
    const GLuint name = found->second;
    glDeleteTextures(1, &name);
    m_names.erase(found);
    return true;
}

void KTGLTextureNames::ReleaseAll() {
    for (const auto& [key, name] : m_names) {
        const GLuint n = name;
        glDeleteTextures(1, &n);
    }
    m_names.clear();
}
