#pragma once
// CSurfaceMaterial: one surface of a scene object (a material group of its geometry), bound to a
// CMaterial directly or through a link to another surface whose material it shares. It keeps the
// material's identity so that a scene read from a file can bind the material again, and forwards time,
// key lists and modes to its material. CSurfaceMaterialArray is the undoable array of an object's
// surfaces.
//
// Threads: render workers share surfaces and only read them; binding, linking and time changes happen
// while no render runs.

#include <cstdint>

#include "foundation/KTArray.h"
#include "foundation/KTUndoObjectUndoArray.h"
#include "materials/CUniqueID.h"
#include "scene/CNamedObject.h"

class CMaterial;

class CSurfaceMaterial : public CNamedObject {
    KT_DECLARE_SERIAL(CSurfaceMaterial)
public:
    // Change code: the material of the surface.
    static constexpr int changeMaterial = 3400;
    // The modeler's marks of the surface (0x1 highlighted, 0x2 selected, 0x10 pending), kept apart
    // from the object flags (whose changed bit keeps its meaning).
    static constexpr uint32_t kModelerSelected = 0x2;

    // Unbound, with an all-zero identity.
    CSurfaceMaterial();
    // The text becomes the description; then SetMaterial.
    CSurfaceMaterial(const KTString& name, CMaterial* material);
    CSurfaceMaterial(const CSurfaceMaterial& other);
    CSurfaceMaterial& operator=(const CSurfaceMaterial& other);
    ~CSurfaceMaterial() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void ClearAnimateMode() override;
    CAnimatedObject* Clone() const override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    void SetAnimateMode() override;
    void SetTime(double t) override;
    // Unbinds and unlinks the surface, clears the value and the description.
    void ReleasePreview() override;

    // Binds the material (recorded, notified); on a linked surface the end of the chain is bound.
    void SetMaterial(CMaterial* material);
    // Links to another surface and drops the own material; not recorded.
    void SetLinkedSurface(CSurfaceMaterial* surface);
    void RefreshMaterialId();

    CMaterial* GetMaterial() const { return material; }
    CSurfaceMaterial* GetLinkedSurface() const { return linkedSurface; }
    // The last surface of the link chain (this one when not linked).
    const CSurfaceMaterial* GetChainEnd() const;
    // The material of the last surface of the link chain.
    CMaterial* GetEffectiveMaterial() const;
    // The identity kept by the last surface of the link chain.
    const CUniqueID& GetLinkedUniqueID() const;

    bool IsModelerSelected() const { return (modelerFlags & kModelerSelected) != 0; }
    void SetModelerSelected(bool selected);

    // An object reference that must be a CSurfaceMaterial (or null).
    static CSurfaceMaterial* ReadFromArchive(KTArchive& ar);

    CMaterial* material = nullptr;             // counted reference; null when linked or unbound
    CUniqueID materialId;                      // kept when the pointer is not (yet) set
    int32_t surfaceValue = 0;                  // stored and copied
    CSurfaceMaterial* linkedSurface = nullptr; // counted reference
    int32_t surfaceValue2 = 0;                 // copied, not stored
    KTArray<uint32_t> indices;                 // neither filled, copied nor stored here
    uint32_t modelerFlags = 0;                 // copied, not stored

private:
    void CopyFrom(const CSurfaceMaterial& other);
    void ApplySurfaceRecord(KTUndoData* record);
};

KTObject* CreateSurfaceMaterial();

// Reports the base array's class record and is stored as the base array is.
class CSurfaceMaterialArray : public KTUndoObjectUndoArray {
public:
    CSurfaceMaterialArray() = default;
    // Releases every surface.
    ~CSurfaceMaterialArray() override;
    // Clones of the other's surfaces, index by index: the two arrays never share a surface.
    CSurfaceMaterialArray& operator=(const CSurfaceMaterialArray& other);

    // Null for an index outside the array.
    CSurfaceMaterial* GetSurface(int index) const;
};
