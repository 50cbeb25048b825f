#pragma once
// The exact ray tests of the primitives with a closed-form surface (sphere, cone and cylinder, torus,
// lathe), shared by the two tracers: the scene ray tracer's single-precision ray (KTTraceRay) and the
// scene model's double-precision ray (CRay). The ray is taken into the object's frame once, the shape
// finds its nearest root there in double precision, and the hit goes back into whichever record asked.

#include "foundation/CMatrix.h"
#include "foundation/CVector.h"

class C3DObject;
class CMaterial;
class CRay;
class KTTraceRay;

// A world ray in an object's frame: origin, unit direction, and the length of the direction before it
// was normalised (a local distance s is the world-ray parameter s / length).
struct KTExactRay {
    CVector o;
    CVector d;
    double length = 0.0;
};

// Takes a world ray (float or double vectors) into the frame of toLocal; false for a direction that
// vanishes there.
template <class V> bool MakeExactRay(const CMatrix& toLocal, const V& origin, const V& direction, KTExactRay& out) {
    out.o = toLocal.TransformPoint(CVector(origin.x, origin.y, origin.z));
    out.d = toLocal.TransformVector(CVector(direction.x, direction.y, direction.z));
    out.length = out.d.Length();
    if (!(out.length > 0.0))
        return false;
    out.d = out.d * (1.0 / out.length);
    return true;
}

// A hit: the world-ray parameter, the local point and the local normal (any length); which part of the
// shape it lies on (the shape's own numbering) and, for a swept profile, the profile record and the
// curve parameter there.
struct KTExactHit {
    double t = 0.0;
    CVector point;
    CVector normal;
    int part = 0;
    int record = -1;
    double parameter = 0.0;
};

// Texture coordinates (u, v) of a hit, when it has them.
struct KTExactTexture {
    double u = 0.0;
    double v = 0.0;
};

// Into the single-precision record: the hit point (origin + direction × t, t in single precision); with
// mode 0 also the distance and the world normal, and the texture coordinates when given. 1.
int StoreExactHit(KTTraceRay& ray, const CMatrix& toLocal, const KTExactHit& hit, int mode,
                  const KTExactTexture* texture = nullptr);
// Into the double-precision record: distance, hit point, hit object (no item: the shape, not a
// triangle), material, local point and unit normal, world normal, and the texture coordinates when
// given (else the record carries none). 1.
int StoreExactHit(CRay& ray, const CMatrix& toLocal, const KTExactHit& hit, C3DObject* object, CMaterial* material,
                  const KTExactTexture* texture = nullptr);

// atan2(y, x) brought into [0, 2π): the angle of the point (x, y) about the origin; 0 at the origin.
double FullTurnAngle(double y, double x);
