#include "scene/C3DObjectSurfaces.h"

#include <algorithm>

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObject.h"

namespace {

template <class F> void EachSurface(const CSurfaceMaterialArray* surfaces, F f) {
    if (!surfaces)
        return;
    for (int i = 0; i < surfaces->GetSize(); ++i)
        if (CSurfaceMaterial* surface = surfaces->GetSurface(i))
            f(surface);
}

} // namespace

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

void CopySurfaceArray(CSurfaceMaterialArray* to, const CSurfaceMaterialArray* from) {
    if (to && from)
        *to = *from;
}

bool EvaluateSurfaces(CSurfaceMaterialArray* surfaces, double t) {
    bool changed = false;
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
    surfaces->RemoveAll(true);
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        CSurfaceMaterial* surface = CSurfaceMaterial::ReadFromArchive(ar);
        KTUndoSuppressor suppress;
        surfaces->SetAtGrow(int(i), surface);
    }
}
