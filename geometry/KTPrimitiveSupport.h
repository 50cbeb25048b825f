#pragma once
// Shared steps of the parametric mesh objects (cone, sphere, torus, plane, box, pyramid, polyhedron):
// the default surface, the finish every builder ends with, and parameter clamping.

#include <cstdint>

#include "geometry/KTMeshTriangle.h"

class CMeshObject;
class CTransform;

namespace KTPrimitive {

// String resources of the default surface (its name, and the library material it is bound to).
constexpr uint32_t kSurfaceNameId = 21246;
constexpr uint32_t kMaterialNameId = 21222;
// Change code every builder notifies when it is done.
constexpr int kBuiltChange = 2406;

// Constructor steps: scene-object flags 0x200 and 0x400, mesh flag 0x10000000 cleared, one default
// surface as surface 0. Runs under the undo suppressor.
void InitPrimitive(CMeshObject& mesh);
// The end of every build: lookup tables dropped, normals marked valid, planes, bounds, draw list,
// modeler dirty bits, change 2406.
void FinishBuild(CMeshObject& mesh);
// Empties the arrays and finishes: the mesh of parameters from which nothing sound can be built.
void BuildEmpty(CMeshObject& mesh);

// The template triangle of the builders: Init, the given shading flags, smoothing groups and surface 0.
KTMeshTriangle MakeTriangle(uint16_t shadingFlags, uint32_t groups);
// Appends the triangle with its corners and their normal indices, computes its face normal; its index.
int AddTriangle(CMeshObject& mesh, KTMeshTriangle t, int v0, int v1, int v2, int n0, int n1, int n2);
// Appends a flat triangle: face normal and the three corner normals all the given normal index.
int AddFlatTriangle(CMeshObject& mesh, KTMeshTriangle t, int v0, int v1, int v2, int normal);
// Writes the corners' texture coordinates of a triangle.
void SetCornerUV(KTMeshTriangle& t, float u0, float u1, float u2, float v0, float v1, float v2);

// One quad of a band between an upper ring (UL, UR) and a lower ring (LL, LR), each corner with its
// normal index: (LR, LL, UL) then (UL, UR, LR), u0 at the left and u1 at the right column.
struct BandQuad {
    int ul, ur, ll, lr;
    int nul, nur, nll, nlr;
    float u0, u1, vUp, vLo;
};
void AddBandQuad(CMeshObject& mesh, const KTMeshTriangle& t, const BandQuad& q);

// The old-record conversions of objects that lay along another axis: every scale key's y and z change
// places.
void SwapScaleKeysYZ(CTransform& transform);

int ClampInt(int value, int low, int high);
// A finite value at least low (non-finite values become the fallback).
double ClampDouble(double value, double low, double high, double fallback);

} // namespace KTPrimitive
