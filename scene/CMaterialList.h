#pragma once
// CMaterialList: a named list of materials (a scene's materials, a gallery category). Its record is the
// list part alone: the count and the materials.

#include "materials/CNamedNamedObjectList.h"

class CMaterial;
class CUniqueID;

class CMaterialList : public CNamedNamedObjectList {
public:
    explicit CMaterialList(int blockSize = 32) : CNamedNamedObjectList(blockSize) {}
    CMaterialList(const CMaterialList& other) : CNamedNamedObjectList(other) {}
    ~CMaterialList() override;

    void Serialize(KTArchive& ar) override;
    // The largest end time of the materials' animations; 0 when empty or all negative.
    double GetAnimationEndTime() const override;
    const KTRuntimeClass* GetEntryClass() const override;

    // The first material with that identity; null when none.
    KTPosition FindById(const CUniqueID& id) const;
    // Removes (recorded) every material whose reference count is 0.
    void RemoveUnreferenced();
    CMaterial* GetMaterialAt(KTPosition pos) const;
};
