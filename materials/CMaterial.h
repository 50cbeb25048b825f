#pragma once
// CMaterial: what a surface is made of, identified by a CUniqueID by which surfaces, scenes and
// libraries find it again. So far the identity only; finishes, keys and shading come with the rest of
// the class.

#include "materials/CUniqueID.h"
#include "scene/CPreviewObject.h"

class CMaterial : public CPreviewObject {
    KT_DECLARE_DYNAMIC(CMaterial)
public:
    // A new identity.
    CMaterial() = default;
    // The same material for binding purposes: the identity is copied.
    CMaterial(const CMaterial& other) = default;
    CMaterial& operator=(const CMaterial& other);

    CAnimatedObject* Clone() const override;

    CUniqueID GetUniqueID() const { return id; }
    // Gives the key list the material's description as its label.
    void LabelKeys();

    // An object reference that must be a CMaterial (or null).
    static CMaterial* ReadFromArchive(KTArchive& ar);

    CUniqueID id;
};
