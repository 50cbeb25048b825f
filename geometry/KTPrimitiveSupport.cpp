// Shared steps of the parametric mesh objects.

#include "geometry/KTPrimitiveSupport.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

namespace KTPrimitive {

void InitPrimitive(CMeshObject& mesh) {
    KTUndoSuppressor suppress;
    mesh.SetObjectFlagBits(C3DObject::kUserObject | C3DObject::kHasContent);
    mesh.ClearMeshFlagBits(CMeshObject::kStoresGeometry);
    KTString surfaceName;
    surfaceName.LoadString(kSurfaceNameId);
    KTString materialName;
    materialName.LoadString(kMaterialNameId);
    CMaterial* material = GetMaterialLibrary().FindMaterial(materialName.GetString());
    auto* surface = new CSurfaceMaterial(surfaceName, material);
    surface->EnableUndo();
    // MakeTriangle gives its template triangles surface 0, so the default surface has to sit at
    // that index.
    mesh.GetSurfaces()->SetAtGrow(0, surface);
}

// The steps work on what the builder has stored, so call this only once the vertices, triangles
// and normals are in. The bounds bit is cleared before UpdateBounds so that bounds left from an
// earlier build do not pass as current, and the notification goes last, when the mesh is complete.
void FinishBuild(CMeshObject& mesh) {
    mesh.DropLookupTables();
    mesh.SetMeshFlagBits(CMeshObject::kNormalsValid);
    mesh.UpdateTrianglePlanes();
    mesh.ClearMeshFlagBits(CMeshObject::kBoundsValid);
    mesh.UpdateBounds();
    mesh.RebuildDrawList();
    mesh.SetModelerFlagBits(CMeshObject::kAllChanged);
    mesh.ClearMeshFlagBits(CMeshObject::kStoresGeometry | CMeshObject::kOwnsGeometry);
    mesh.NotifyChange(kBuiltChange);
}

void BuildEmpty(CMeshObject& mesh) {
    mesh.ResetGeometry();
    FinishBuild(mesh);
}

KTMeshTriangle MakeTriangle(uint16_t shadingFlags, uint32_t groups) {
    KTMeshTriangle t;
    t.Init();
    t.shadingFlags = shadingFlags;
    t.smoothingGroups = groups;
    t.surface = 0;
    return t;
}

// The template comes by value, so one template serves many calls. Vertex numbers are cut to 16
// bits: 65535 is the highest that survives, and 65536 would turn into 0.
int AddTriangle(CMeshObject& mesh, KTMeshTriangle t, int v0, int v1, int v2, int n0, int n1, int n2) {
    t.vertices[0] = uint16_t(v0);
    t.vertices[1] = uint16_t(v1);
    t.vertices[2] = uint16_t(v2);
    t.cornerNormals[0] = uint32_t(n0);
    t.cornerNormals[1] = uint32_t(n1);
    t.cornerNormals[2] = uint32_t(n2);
    const int index = mesh.GetTriangles().Add(t);
    // AddFaceNormal works from the index, so the triangle has to be in the array first.
    mesh.GetTriangle(index).faceNormal = uint32_t(mesh.AddFaceNormal(index));
    return index;
}

int AddFlatTriangle(CMeshObject& mesh, KTMeshTriangle t, int v0, int v1, int v2, int normal) {
    t.vertices[0] = uint16_t(v0);
    t.vertices[1] = uint16_t(v1);
    t.vertices[2] = uint16_t(v2);
    t.faceNormal = uint32_t(normal);
    for (uint32_t& n : t.cornerNormals)
        n = uint32_t(normal);
    return mesh.GetTriangles().Add(t);
}

void SetCornerUV(KTMeshTriangle& t, float u0, float u1, float u2, float v0, float v1, float v2) {
    t.u[0] = u0;
    t.u[1] = u1;
    t.u[2] = u2;
    t.v[0] = v0;
    t.v[1] = v1;
    t.v[2] = v2;
}

// The quad is split along the diagonal from UL to LR. Both triangles give UL (u0, vUp) and LR (u1,
// vLo), so the texture runs on across the split.
void AddBandQuad(CMeshObject& mesh, const KTMeshTriangle& t, const BandQuad& q) {
    int i = AddTriangle(mesh, t, q.lr, q.ll, q.ul, q.nlr, q.nll, q.nul);
    SetCornerUV(mesh.GetTriangle(i), q.u1, q.u0, q.u0, q.vLo, q.vLo, q.vUp);
    i = AddTriangle(mesh, t, q.ul, q.ur, q.lr, q.nul, q.nur, q.nlr);
    SetCornerUV(mesh.GetTriangle(i), q.u0, q.u1, q.u1, q.vUp, q.vUp, q.vLo);
}

void SwapScaleKeysYZ(CTransform& transform) {
    if (!transform.scaleKeys)
        return;
    for (int i = 0; i < transform.scaleKeys->GetKeyCount(); ++i) {
        if (CVectorKeyFrame* key = transform.scaleKeys->GetVectorKey(i)) {
            // A scale of (1, 2, 3) becomes (1, 3, 2); a second call would swap it back, so convert
            // an object once.
            const CVector s = key->GetValue();
            key->SetValue(CVector(s.x, s.z, s.y));
        }
    }
}

int ClampInt(int value, int low, int high) {
    return std::clamp(value, low, high);
}

double ClampDouble(double value, double low, double high, double fallback) {
    // Tested before clamping, since std::clamp would hand a NaN back and turn an infinity into a
    // limit. The fallback is returned as given, not clamped.
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}

} // namespace KTPrimitive
