#pragma once
// The texture names of one GL context, made with glGenTextures and kept by material identifier, so two
// materials never share a name and none is the default texture 0. The context must be current for
// Acquire and the releases to reach GL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

class CUniqueID;

class KTGLTextureNames {
public:
    using Key = std::array<uint8_t, 24>;
    static Key KeyOf(const CUniqueID& id);

    // The name of the material's texture, made on first use; created is set when it is new.
    uint32_t Acquire(const CUniqueID& id, bool* created = nullptr);
    // The name, or 0 when none was made.
    uint32_t Find(const CUniqueID& id) const;
    // Deletes the material's texture; false when it had none.
    bool Release(const CUniqueID& id);
    // Deletes every texture of the context.
    void ReleaseAll();
    // Forgets every name without deleting (the context itself is gone).
    void Forget() { m_names.clear(); }
    // Forgets the material's name without deleting it (the context cannot be made current).
    void Forget(const CUniqueID& id) { m_names.erase(KeyOf(id)); }
    size_t GetCount() const { return m_names.size(); }

private:
    std::map<Key, uint32_t> m_names;
};
