#pragma once
// The object's use of its surface array, kept in one place.

class CKeyFrameListArray;
class KTArchive;
class CSurfaceMaterialArray;

CSurfaceMaterialArray* NewSurfaceArray();
void EmptySurfaceArray(CSurfaceMaterialArray* surfaces);
void ReleaseSurfaceArray(CSurfaceMaterialArray* surfaces);
void CopySurfaceArray(CSurfaceMaterialArray* to, const CSurfaceMaterialArray* from);
// True when a surface reports a change.
bool EvaluateSurfaces(CSurfaceMaterialArray* surfaces, double t);
void ClearSurfaceAnimation(CSurfaceMaterialArray* surfaces, bool withChildren);
void CollectSurfaceKeyFrameLists(CSurfaceMaterialArray* surfaces, CKeyFrameListArray& lists);
double SurfaceAnimationEndTime(const CSurfaceMaterialArray* surfaces);
bool SurfacesHaveAnimation(const CSurfaceMaterialArray* surfaces);
// The surface array's record (count, then the surfaces).
void StoreSurfaces(CSurfaceMaterialArray* surfaces, KTArchive& ar);

class CNamedObject;

// The program's default material, stored once at start-up; null until then.
CNamedObject* GetDefaultMaterial();
void SetDefaultMaterial(CNamedObject* material);
