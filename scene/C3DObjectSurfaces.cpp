/*
 * Keeps an object's numbered surface slots and the materials bound to them, from creation and
 * loading to animation, rebinding and usage queries. The free functions act on a surface array and
 * accept null, while the C3DObject methods address slots by index and often repeat the work on
 * child objects. Most rebinding runs through SetSurfaceMaterial, which decides whether the scene's
 * material is reused, copied or overwritten. Arrays are reference counted and can be shared
 * between objects, so changing a slot through one object can show in another.
 */
#include "scene/C3DObjectSurfaces.h"

#include <algorithm>
#include <cstring>

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObject.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CKeyFrameList.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

namespace {

// Visits occupied slots only; a null array counts as empty. The size is read again on each pass,
// so a callback that resizes the array changes the walk.
template <class F> void EachSurface(const CSurfaceMaterialArray* surfaces, F f) {
    if (!surfaces)
        return;
    for (int i = 0; i < surfaces->GetSize(); ++i)
        if (CSurfaceMaterial* surface = surfaces->GetSurface(i))
            f(surface);
}

// Held as a plain pointer with no reference taken, so whoever sets it must keep the object alive
// until it is replaced or cleared.
CNamedObject* g_defaultMaterial = nullptr;

bool SameText(const KTString& a, const KTString& b) {
    return std::strcmp(a.GetString(), b.GetString()) == 0;
}

// A copy of a material for a scene, in the given animate mode, with a new identity when asked.
CMaterial* SceneCopyOf(const CMaterial* material, bool animate, bool newIdentity) {
    auto* copy = static_cast<CMaterial*>(material->Clone());
    if (animate)
        copy->SetAnimateMode();
    else
        copy->ClearAnimateMode();
    if (newIdentity)
        copy->id.Generate();
    return copy;
}

} // namespace

CNamedObject* GetDefaultMaterial() {
    return g_defaultMaterial;
}

void SetDefaultMaterial(CNamedObject* material) {
    g_defaultMaterial = material;
}

// The reference added here belongs to the caller, who gives it back through ReleaseSurfaceArray.
CSurfaceMaterialArray* NewSurfaceArray() {
    auto* surfaces = new CSurfaceMaterialArray;
    surfaces->EnableUndo();
    surfaces->AddRef();
    return surfaces;
}

void EmptySurfaceArray(CSurfaceMaterialArray* surfaces) {
    if (surfaces)
        surfaces->RemoveAll(false);
}

void ReleaseSurfaceArray(CSurfaceMaterialArray* surfaces) {
    if (surfaces)
        surfaces->Release();
}

// A null source leaves the destination as it was; it does not empty it.
void CopySurfaceArray(CSurfaceMaterialArray* to, const CSurfaceMaterialArray* from) {
    if (to && from)
        *to = *from;
}

bool EvaluateSurfaces(CSurfaceMaterialArray* surfaces, double t) {
    bool changed = false;
    // There is no early exit: each surface must be moved to t even after one has reported a
    // change. The flag is read straight after SetTime so that it reflects this evaluation.
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) {
        surface->SetTime(t);
        if (surface->GetFlags() & CAnimatedObject::kChangedByEvaluation)
            changed = true;
    });
    return changed;
}

void ClearSurfaceAnimation(CSurfaceMaterialArray* surfaces, bool withChildren) {
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) { surface->ClearAnimation(withChildren); });
}

void CollectSurfaceKeyFrameLists(CSurfaceMaterialArray* surfaces, CKeyFrameListArray& lists) {
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) { surface->CollectKeyFrameLists(lists); });
}

// The maximum starts at zero, so a null or empty array gives 0. End times of 1.5 and 4.0 give 4.0.
double SurfaceAnimationEndTime(const CSurfaceMaterialArray* surfaces) {
    double end = 0.0;
    EachSurface(surfaces,
                [&](CSurfaceMaterial* surface) { end = std::max(end, surface->GetAnimationEndTime()); });
    return end;
}

bool SurfacesHaveAnimation(const CSurfaceMaterialArray* surfaces) {
    bool animated = false;
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) { animated = animated || surface->HasAnimation(); });
    return animated;
}

// A missing array is written as a count of zero, which LoadSurfaces reads back as no surfaces.
void StoreSurfaces(CSurfaceMaterialArray* surfaces, KTArchive& ar) {
    if (surfaces)
        surfaces->Serialize(ar);
    else
        ar.WriteCount(0);
}

int C3DObject::GetSurfaceCount() const {
    return surfaces ? surfaces->GetSize() : 0;
}

CSurfaceMaterial* C3DObject::GetSurface(int index) const {
    return surfaces ? surfaces->GetSurface(index) : nullptr;
}

// Adds to the counter without resetting it, so the caller sets the starting value. An object with
// 2 surfaces and two childless children with 3 each adds 8.
void C3DObject::CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const {
    counter.total += GetSurfaceCount();
    if (withChildren)
        for (int i = 0; i < GetChildCount(); ++i)
            GetChildAt(i)->CountSurfaces(counter, true);
}

int C3DObject::GetFaceSurfaceIndex(int face) const {
    return face;
}

// The surfaces are read typed: anything but a surface (or an empty slot) is refused with the archive's
// class cause. The array grows with the surfaces actually read.
void C3DObject::LoadSurfaces(KTArchive& ar) {
    // The array must already exist. Old surfaces go before anything is read, so a load that stops
    // midway leaves just the slots filled so far.
    surfaces->RemoveAll(true);
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        CSurfaceMaterial* surface = CSurfaceMaterial::ReadFromArchive(ar);
        // Created after the read and dropped at the end of each pass, so undo suppression covers
        // only the insertion into the array.
        KTUndoSuppressor suppress;
        surfaces->SetAtGrow(int(i), surface);
    }
}

// --- Binding materials

CMaterial* C3DObject::GetSurfaceMaterial(int index) const {
    const CSurfaceMaterial* surface = GetSurface(index);
    return surface ? surface->GetEffectiveMaterial() : nullptr;
}

int C3DObject::AddSurface(const KTString& name, CMaterial* material) {
    CSurfaceMaterial* surface;
    {
        // Undo is suppressed only while the surface is built; adding it to the array and binding
        // its material happen after this scope ends.
        KTUndoSuppressor suppress;
        surface = new CSurfaceMaterial(name, material);
        surface->EnableUndo();
    }
    const int index = GetSurfaceCount();
    surfaces->SetAtGrow(index, surface);
    // Binds again through the scene-aware path, so that inside a scene the slot ends up with a
    // material registered there and not the caller's own pointer. A null material is refused here,
    // but the new slot and its index remain.
    SetSurfaceMaterial(index, material, false, true);
    return index;
}

// Returns 1 when the material was applied and 0 for a bad index, an empty slot or a null material.
// Without a scene the given pointer is bound directly. Within one it serves as a template, so the
// slot may end up with a different material object.
int C3DObject::SetSurfaceMaterial(int index, CMaterial* material, bool copyInto, bool newIdentity) {
    if (index < 0 || index >= GetSurfaceCount())
        return 0;
    CSurfaceMaterial* binding = GetSurface(index);
    auto* scene = static_cast<CSceneObject*>(GetScene());
    if (!binding || !material)
        return 0;
    if (!scene) {
        binding->SetMaterial(material);
        return 1;
    }
    const bool animate = IsAnimateMode();
    CMaterial* bound = binding->GetEffectiveMaterial();
    CMaterial* chosen = nullptr;
    if (bound) {
        // Changes the bound material in place, so other surfaces sharing it change too. In animate
        // mode only the finish is taken over; otherwise the whole material is assigned and the
        // scene's surfaces then refresh their recorded ids.
        if (copyInto) {
            if (animate) {
                bound->SetFinishAtTime(material->finish, nullptr);
                bound->SetTime(GetTime());
            } else {
                *bound = *material;
                scene->SyncSurfaceMaterialIds(true);
            }
            return 1;
        }
        if (animate) {
            // Copies the bound material, not the incoming one, and takes only the finish from the
            // latter. The fresh identity is forced whatever newIdentity says, and other surfaces
            // keep the original.
            chosen = SceneCopyOf(bound, true, true);
            chosen->SetTime(GetTime());
            chosen->SetFinishAtTime(material->finish, nullptr);
            // Evaluates the copy again, now that its finish has been set for the current time.
            chosen->SetTime(GetTime());
            scene->AddMaterial(chosen);
        } else {
            chosen = scene->FindMaterialById(material->id, true);
            if (!chosen) {
                chosen = SceneCopyOf(material, false, newIdentity);
                scene->AddMaterial(chosen);
            }
        }
        material->ReleaseGLTextures();
    } else {
        chosen = scene->FindMaterialById(material->id, true);
        if (!chosen) {
            chosen = SceneCopyOf(material, animate, newIdentity);
            scene->AddMaterial(chosen);
        }
    }
    binding->SetMaterial(chosen);
    // Must follow the binding: until then the chosen material may have no surface using it, while
    // the replaced one may just have lost its last.
    scene->PurgeUnusedMaterials();
    return 1;
}

// Returns 1 even if some slots were refused.
int C3DObject::ApplyMaterialToAll(CMaterial* material, bool copyInto) {
    for (int i = 0; i < GetSurfaceCount(); ++i)
        SetSurfaceMaterial(i, material, copyInto, true);
    return 1;
}

int C3DObject::ApplyDroppedMaterial(CMaterial* material, int surface) {
    if (surface < 0)
        surface = 0;
    // The step wraps the whole binding, and the result is held so that the step is closed even
    // when nothing was bound.
    BeginUndoStepById(kDropMaterialStepId);
    const int result = SetSurfaceMaterial(surface, material, false, true);
    UndoManager::EndStep();
    return result;
}

// Pairs slots by index up to the shorter array: with 5 and 3 surfaces, the first 3 are set. Both
// objects then refer to the same materials, with no scene lookup or copy.
void C3DObject::CopySurfaceMaterials(const C3DObject& other) {
    const int count = std::min(GetSurfaceCount(), other.GetSurfaceCount());
    for (int i = 0; i < count; ++i)
        if (CSurfaceMaterial* surface = GetSurface(i))
            surface->SetMaterial(other.GetSurfaceMaterial(i));
}

void C3DObject::RelinkMaterialsById(CMaterialList* materials, bool newIdentity) {
    if (!materials)
        return;
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        const CSurfaceMaterial* surface = GetSurface(i);
        if (!surface)
            continue;
        // A surface whose linked id is not in the list keeps its present material.
        if (const KTPosition pos = materials->FindById(surface->GetLinkedUniqueID()))
            SetSurfaceMaterial(i, materials->GetMaterialAt(pos), false, newIdentity);
    }
    c3dobject::EachChild(children,
                         [&](C3DObject* child) { child->RelinkMaterialsById(materials, newIdentity); });
}

void C3DObject::RelinkMaterialsToScene() {
    if (auto* scene = static_cast<CSceneObject*>(GetScene())) {
        const bool sceneAnimate = scene->IsAnimateMode();
        // Animate mode is off during the loop so that the SetSurfaceMaterial fallback looks up or
        // copies the surface's own material instead of taking the finish-only path. Afterwards the
        // mode follows the scene's, not this object's earlier one.
        ClearAnimateMode();
        for (int i = 0; i < GetSurfaceCount(); ++i) {
            CSurfaceMaterial* surface = GetSurface(i);
            if (!surface)
                continue;
            if (CMaterial* found = scene->FindMaterialById(surface->GetLinkedUniqueID(), false))
                surface->SetMaterial(found);
            else
                SetSurfaceMaterial(i, surface->GetEffectiveMaterial(), false, true);
        }
        if (sceneAnimate)
            SetAnimateMode();
    }
    c3dobject::EachChild(children, [](C3DObject* child) { child->RelinkMaterialsToScene(); });
}

// Unlike RelinkMaterialsToScene, hands the surface's own material to the scene without copying it.
// If the scene already has another material under that id, the surface is switched to that one.
// Children are visited even when this object has no scene.
void C3DObject::MergeMaterialsIntoScene() {
    if (auto* scene = static_cast<CSceneObject*>(GetScene())) {
        for (int i = 0; i < GetSurfaceCount(); ++i) {
            CSurfaceMaterial* surface = GetSurface(i);
            CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
            if (!material)
                continue;
            CMaterial* known = scene->FindMaterialById(material->id, false);
            if (!known)
                scene->AddMaterial(material);
            else if (known != material)
                surface->SetMaterial(known);
        }
    }
    c3dobject::EachChild(children, [](C3DObject* child) { child->MergeMaterialsIntoScene(); });
}

void C3DObject::SyncSurfaceMaterialIds(bool withChildren) {
    EachSurface(surfaces, [](CSurfaceMaterial* surface) { surface->RefreshMaterialId(); });
    if (withChildren)
        c3dobject::EachChild(children, [](C3DObject* child) { child->SyncSurfaceMaterialIds(true); });
}

// Re-evaluates only materials whose key list is this very object, compared by pointer. With null
// keys no material is touched, but the transform and scene bounds are still updated.
void C3DObject::ReevaluateMaterial(const CKeyFrameList* finishKeys) {
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) {
        CMaterial* material = surface->GetEffectiveMaterial();
        if (material && finishKeys && static_cast<const CKeyFrameList*>(material->GetKeys()) == finishKeys)
            material->SetTime(GetTime());
    });
    transform->SetTime(GetTime());
    if (C3DObject* scene = GetScene())
        scene->UpdateBounds();
}

// --- Questions about material use

int C3DObject::FindSurfaceByMaterial(const CMaterial* material) const {
    if (!material)
        return -1;
    for (int i = 0; i < GetSurfaceCount(); ++i)
        if (GetSurfaceMaterial(i) == material)
            return i;
    return -1;
}

bool C3DObject::SurfacesUseMaterial(const CMaterial* material, bool withChildren) const {
    if (FindSurfaceByMaterial(material) >= 0)
        return true;
    bool found = false;
    if (withChildren && material)
        c3dobject::EachChild(
            children, [&](C3DObject* child) { found = found || child->SurfacesUseMaterial(material, true); });
    return found;
}

bool C3DObject::AnySurfaceUsesImage(bool withChildren) const {
    bool found = false;
    EachSurface(surfaces, [&](CSurfaceMaterial* surface) {
        const CMaterial* material = surface->GetEffectiveMaterial();
        found = found || (material && material->UsesImage());
    });
    if (withChildren)
        c3dobject::EachChild(children,
                             [&](C3DObject* child) { found = found || child->AnySurfaceUsesImage(true); });
    return found;
}

namespace {

// Matches by description text, so separate materials with equal descriptions count as the same
// one.
int CountDescriptionUses(const C3DObject* object, const KTString& description) {
    int count = 0;
    for (int i = 0; i < object->GetSurfaceCount(); ++i) {
        const CMaterial* material = object->GetSurfaceMaterial(i);
        if (material && SameText(material->GetDescription(), description))
            ++count;
    }
    c3dobject::EachChild(object->GetChildren(),
                         [&](C3DObject* child) { count += CountDescriptionUses(child, description); });
    return count;
}

} // namespace

// The default material adds one use when its description matches. Two matching surfaces here, one
// on a child and a matching default give 4.
int C3DObject::CountMaterialUses(const CMaterial* material) const {
    if (!material)
        return 0;
    const KTString description = material->GetDescription();
    int count = CountDescriptionUses(this, description);
    if (g_defaultMaterial && SameText(g_defaultMaterial->GetDescription(), description))
        ++count;
    return count;
}

// Null gives the object a fresh empty array, so the member is not left null. The replacement is in
// place, with its own reference, before the old array is released.
void C3DObject::ReplaceSurfaceArray(CSurfaceMaterialArray* shared) {
    if (shared == surfaces)
        return;
    CSurfaceMaterialArray* old = surfaces;
    if (shared) {
        shared->AddRef();
        surfaces = shared;
    } else {
        surfaces = NewSurfaceArray();
    }
    ReleaseSurfaceArray(old);
}
