#include "scene/C3DObjectSurfaces.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "scene/C3DObject.h"

CSurfaceMaterialArray* NewSurfaceArray() {
    return nullptr;
}
void EmptySurfaceArray(CSurfaceMaterialArray*) {}
void ReleaseSurfaceArray(CSurfaceMaterialArray*) {}
void CopySurfaceArray(CSurfaceMaterialArray*, const CSurfaceMaterialArray*) {}
bool EvaluateSurfaces(CSurfaceMaterialArray*, double) {
    return false;
}
void ClearSurfaceAnimation(CSurfaceMaterialArray*, bool) {}
void CollectSurfaceKeyFrameLists(CSurfaceMaterialArray*, CKeyFrameListArray&) {}
double SurfaceAnimationEndTime(const CSurfaceMaterialArray*) {
    return 0.0;
}
bool SurfacesHaveAnimation(const CSurfaceMaterialArray*) {
    return false;
}

int C3DObject::GetSurfaceCount() const {
    return 0;
}
CSurfaceMaterial* C3DObject::GetSurface(int) const {
    return nullptr;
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
void C3DObject::ReevaluateMaterial(CKeyFrameList*) {}
void StoreSurfaces(CSurfaceMaterialArray*, KTArchive& ar) {
    ar.WriteCount(0);
}
void C3DObject::LoadSurfaces(KTArchive& ar) {
    if (ar.ReadCount() != 0)
        ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
}
