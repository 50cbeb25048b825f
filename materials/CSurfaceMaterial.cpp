/*
 * Binds a surface either to a material it holds itself or, through a link, to another surface
 * whose material it uses. Setting a link gives up the own material, and SetMaterial on a linked
 * surface goes on to the linked one. Time and most animation calls go the same way. Pointers held
 * here are counted references. Archives of the current version store the material's identifier and
 * not the material, so the pointer has to be set again after reading.
 */
#include "materials/CSurfaceMaterial.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "scene/CKeyFrameList.h"

KT_IMPLEMENT_SERIAL(CSurfaceMaterial, CNamedObject, KT_VERSIONABLE_SCHEMA | 3)

KTObject* CreateSurfaceMaterial() {
    return new CSurfaceMaterial;
}

CSurfaceMaterial::CSurfaceMaterial() {
    ReleasePreview();
}

CSurfaceMaterial::CSurfaceMaterial(const KTString& name, CMaterial* bound) {
    {
        // Naming a new surface is not a change to undo.
        KTUndoSuppressor suppress;
        CNamedObject::SetDescription(name);
    }
    SetMaterial(bound);
}

CSurfaceMaterial::CSurfaceMaterial(const CSurfaceMaterial& other) : CNamedObject(other) {
    CopyFrom(other);
}

CSurfaceMaterial& CSurfaceMaterial::operator=(const CSurfaceMaterial& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// The copy shares the other's material and link, taking its own references, and clones neither.
void CSurfaceMaterial::CopyFrom(const CSurfaceMaterial& other) {
    surfaceValue = other.surfaceValue;
    surfaceValue2 = other.surfaceValue2;
    modelerFlags = other.modelerFlags;
    // The pointers are replaced without releasing what they held, as the copy took no references.
    if (other.material) {
        SetMaterial(other.material);
    } else {
        material = nullptr;
        // The identifier of a material still to be relinked goes with the copy.
        materialId = other.materialId;
    }
    if (other.linkedSurface)
        SetLinkedSurface(other.linkedSurface);
    else
        linkedSurface = nullptr;
}

CSurfaceMaterial::~CSurfaceMaterial() {
    KTUndoSuppressor suppress;
    // The link must go first: while it is set, SetMaterial(nullptr) would pass on and strip the
    // linked surface of its material.
    SetLinkedSurface(nullptr);
    SetMaterial(nullptr);
    ReleasePreview();
}

CAnimatedObject* CSurfaceMaterial::Clone() const {
    return KTNewManagedCopy(*this);
}

CSurfaceMaterial* CSurfaceMaterial::ReadFromArchive(KTArchive& ar) {
    return static_cast<CSurfaceMaterial*>(ar.ReadObject(KT_RUNTIME_CLASS(CSurfaceMaterial)));
}

// Swaps the material with an undo record and a notification, and keeps materialId in step. A
// linked surface changes nothing of its own.
void CSurfaceMaterial::SetMaterial(CMaterial* newMaterial) {
    // Setting the same material again only refreshes the identifier; for null that clears it.
    if (newMaterial == material) {
        RefreshMaterialId();
        return;
    }
    if (linkedSurface) {
        linkedSurface->SetMaterial(newMaterial);
        return;
    }
    // Recorded while the old material is still in place, as that is what undo must bring back.
    RecordObject(material, changeMaterial, nullptr, false);
    CMaterial* old = material;
    material = newMaterial;
    if (material) {
        materialId = material->id;
        material->AddRef();
        // The new material may stand at another time, so it is brought to the surface's.
        material->SetTime(GetTime());
    } else {
        materialId.Clear();
    }
    // Released last, so that anything the new material shares with the old one stays alive during
    // the swap.
    if (old)
        old->Release();
    NotifyChange(changeMaterial, this);
}

void CSurfaceMaterial::SetLinkedSurface(CSurfaceMaterial* surface) {
    if (surface == linkedSurface)
        return;
    // The new link is referenced before the old one is released, because the old one may be all
    // that keeps it alive.
    if (surface)
        surface->AddRef();
    if (linkedSurface)
        linkedSurface->Release();
    // The own material is dropped without an undo record or notification, and materialId is left
    // as it was.
    if (material) {
        CMaterial* old = material;
        material = nullptr;
        old->Release();
    }
    linkedSurface = surface;
}

void CSurfaceMaterial::RefreshMaterialId() {
    if (material)
        materialId = material->id;
    else
        materialId.Clear();
}

const CSurfaceMaterial* CSurfaceMaterial::GetChainEnd() const {
    // A link chain that comes back on itself ends at the surface that closes it.
    const CSurfaceMaterial* end = this;
    // From A in the ring A, B, C the walk stops at C. A ring that does not contain the starting
    // surface never meets it again, so the step limit of 65536 ends that walk.
    for (int steps = 0; end->linkedSurface && end->linkedSurface != this && steps < 1 << 16; ++steps)
        end = end->linkedSurface;
    return end;
}

CMaterial* CSurfaceMaterial::GetEffectiveMaterial() const {
    return GetChainEnd()->material;
}

const CUniqueID& CSurfaceMaterial::GetLinkedUniqueID() const {
    return GetChainEnd()->materialId;
}

void CSurfaceMaterial::SetModelerSelected(bool selected) {
    if (selected)
        modelerFlags |= kModelerSelected;
    else
        modelerFlags &= ~kModelerSelected;
}

// Serves undo and redo alike: SetMaterial records the material it replaces, which gives the step
// in the opposite direction.
void CSurfaceMaterial::ApplySurfaceRecord(KTUndoData* record) {
    if (record && record->GetChangeCode() == changeMaterial)
        SetMaterial(static_cast<CMaterial*>(record->GetObject()));
    else
        CNamedObject::ApplyUndo(record);
}

void CSurfaceMaterial::ApplyUndo(KTUndoData* record) {
    ApplySurfaceRecord(record);
}
void CSurfaceMaterial::ApplyRedo(KTUndoData* record) {
    ApplySurfaceRecord(record);
}

void CSurfaceMaterial::FreeUndoRecord(KTUndoData* record) {
    // Must test the same change code as ApplySurfaceRecord.
    if (record && record->GetChangeCode() == changeMaterial)
        KTUndoObject::FreeUndoRecord(record);
    else
        CNamedObject::FreeUndoRecord(record);
}

// The own material comes first and the link only without one; each linked surface repeats the
// choice, so the call travels down the chain.
void CSurfaceMaterial::ClearAnimation(bool withChildren) {
    if (material)
        material->ClearAnimation(withChildren);
    else if (linkedSurface)
        linkedSurface->ClearAnimation(withChildren);
}

double CSurfaceMaterial::GetAnimationEndTime() const {
    if (material)
        return material->GetAnimationEndTime();
    if (linkedSurface)
        return linkedSurface->GetAnimationEndTime();
    return 0.0;
}

bool CSurfaceMaterial::HasAnimation() const {
    if (material)
        return material->HasAnimation();
    if (linkedSurface)
        return linkedSurface->HasAnimation();
    return false;
}

void CSurfaceMaterial::SetAnimateMode() {
    CNamedObject::SetAnimateMode();
    if (material)
        material->SetAnimateMode();
    else if (linkedSurface)
        linkedSurface->SetAnimateMode();
}

void CSurfaceMaterial::ClearAnimateMode() {
    CNamedObject::ClearAnimateMode();
    if (material)
        material->ClearAnimateMode();
}

void CSurfaceMaterial::ScaleKeyTimes(double factor) {
    if (material)
        material->ScaleKeyTimes(factor);
}

void CSurfaceMaterial::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    if (material) {
        // The keys are labelled before their lists are handed out.
        material->LabelKeys();
        material->CollectKeyFrameLists(lists);
    } else if (linkedSurface) {
        linkedSurface->CollectKeyFrameLists(lists);
    }
}

void CSurfaceMaterial::SetTime(double t) {
    CNamedObject::SetTime(t);
    if (material) {
        // Several surfaces can share a material, so one already at this time is not evaluated
        // again.
        if (material->GetTime() != t)
            material->SetTime(t);
        // Read even when the evaluation was skipped, so each surface sharing the material learns
        // of the change.
        if (material->GetFlags() & kChangedByEvaluation)
            SetFlagBits(kChangedByEvaluation);
    } else if (linkedSurface) {
        linkedSurface->SetTime(t);
    }
}

// Empties the surface without undo records or notification. The constructor uses it to set the
// starting state, so both pointers must be null by then. Each pointer is cleared before its
// release, so nothing run by the release finds it here.
void CSurfaceMaterial::ReleasePreview() {
    if (material) {
        CMaterial* old = material;
        material = nullptr;
        old->Release();
    }
    materialId.Clear();
    surfaceValue = 0;
    if (linkedSurface) {
        CSurfaceMaterial* old = linkedSurface;
        linkedSurface = nullptr;
        old->Release();
    }
    {
        KTUndoSuppressor suppress;
        CNamedObject::SetDescription(KTString());
    }
}

void CSurfaceMaterial::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(3);
        CNamedObject::Serialize(ar);
        // The description is written for its place in the format; reading drops it and relies on
        // the identifier.
        ar << (material ? material->GetDescription() : KTString());
        materialId.Serialize(ar);
        ar << surfaceValue;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version == 1 || version == 3) {
        CNamedObject::Serialize(ar);
        KTString dropped;
        ar >> dropped;
        materialId.Serialize(ar);
        ar >> surfaceValue;
        // Cleared directly, because SetMaterial(nullptr) would also wipe the identifier just read.
        if (material) {
            CMaterial* old = material;
            material = nullptr;
            old->Release();
        }
        return;
    }
    // This version carries the whole material. If one is read, its own id takes the place of the
    // stored one; otherwise the stored one stays.
    if (version == 2) {
        CNamedObject::Serialize(ar);
        CMaterial* read = CMaterial::ReadFromArchive(ar);
        materialId.Serialize(ar);
        ar >> surfaceValue;
        if (read) {
            read->AddRef();
            if (material)
                material->Release();
            material = read;
            materialId = read->id;
        }
        return;
    }
    ThrowArchiveException(KTArchiveException::badSchema);
}

CSurfaceMaterialArray::~CSurfaceMaterialArray() {
    RemoveAll(false);
}

CSurfaceMaterialArray& CSurfaceMaterialArray::operator=(const CSurfaceMaterialArray& other) {
    if (this != &other) {
        KTUndoSuppressor suppress;
        RemoveAll(false);
        SetSize(other.GetSize());
        for (int i = 0; i < other.GetSize(); ++i) {
            const auto* surface = static_cast<const CSurfaceMaterial*>(other.GetAt(i));
            // Surfaces are cloned, so changing one array's surface leaves the other's alone, and
            // empty slots stay empty at the same index.
            SetAt(i, surface ? surface->Clone() : nullptr);
        }
    }
    return *this;
}

// An index out of range gives null, as an empty slot does.
CSurfaceMaterial* CSurfaceMaterialArray::GetSurface(int index) const {
    if (index < 0 || index >= GetSize())
        return nullptr;
    return static_cast<CSurfaceMaterial*>(GetAt(index));
}
