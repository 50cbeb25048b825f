/*
 * Implements a light that can be edited with undo, placed for a viewer, queried for illumination
 * and stored. UpdateForViewer derives the world position and direction from the transform and then
 * their view-space counterparts; it has to run before the queries, since the double-precision ones
 * aim at worldPosition and the single-precision ones at viewPosition. A query fills in the
 * direction from a point to the light and the attenuated colour, and returns the distance. For a
 * light with a radius, BuildSampleSphere supplies offsets that the sample queries add to the
 * position, splitting the colour evenly among them.
 */
#include "scene/CLightObject.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CSVectorArray.h"
#include "movie/RandomNumbers.h"
#include "render/KTTraceRay.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CLightObject, C3DObject, KT_VERSIONABLE_SCHEMA | CLightObject::kArchiveVersion)

namespace {

constexpr double kPi = 3.14159265358979323846;

// The two overloads differ in rounding: this one multiplies in float, the other in double and
// rounds once on storing. The argument's type chooses, so changing a factor's type can change the
// resulting colours slightly.
void ScaleChannels(CColor& c, float k) {
    c.m_red *= k;
    c.m_green *= k;
    c.m_blue *= k;
    c.m_extra *= k;
    c.m_transparency *= k;
}

void ScaleChannels(CColor& c, double k) {
    c.m_red = float(c.m_red * k);
    c.m_green = float(c.m_green * k);
    c.m_blue = float(c.m_blue * k);
    c.m_extra = float(c.m_extra * k);
    c.m_transparency = float(c.m_transparency * k);
}

// The unit vector from point to target and their distance; (0, 0, -1) when they meet.
double UnitToward(const CVector& point, const CVector& target, CVector& out) {
    CVector l = target - point;
    const double d = l.Length();
    if (d > 0.0)
        out = l * (1.0 / d);
    else
        out = CVector(0.0, 0.0, -1.0);
    return d;
}

} // namespace

// --- Construction

CLightObject::CLightObject() {
    // Setters record undo data, and building an object is not an editing step.
    KTUndoSuppressor suppress;
    worldPosition = position;
    worldDirection = direction;
    // Replaces the whole flag word, so it has to precede SetOn, which changes a single flag in it.
    lightFlags = 0xC200;
    SetOn(true);
    SetObjectFlagBits(0x600);
    UpdateBounds();
}

CLightObject::CLightObject(const CLightObject& other) : C3DObject(other) {
    KTUndoSuppressor suppress;
    CopyLightValues(other);
}

CLightObject& CLightObject::operator=(const CLightObject& other) {
    if (this != &other) {
        KTUndoSuppressor suppress;
        C3DObject::operator=(other);
        CopyLightValues(other);
    }
    return *this;
}

CLightObject::~CLightObject() = default;

// viewPosition and viewDirection are left out, so the single-precision queries on a copy need
// UpdateForViewer first. Fields are assigned directly, without the setters' records and
// notifications.
void CLightObject::CopyLightValues(const CLightObject& other) {
    radius = other.radius;
    shadowHint.object = other.shadowHint.object;
    position = other.position;
    color = other.color;
    direction = other.direction;
    worldPosition = other.worldPosition;
    worldDirection = other.worldDirection;
    lightFlags = other.lightFlags;
    range = other.range;
    falloffExponent = other.falloffExponent;
    directionalDistance = other.directionalDistance;
}

CAnimatedObject* CLightObject::Clone() const {
    return KTNewManagedCopy(*this);
}

// --- Undo

void CLightObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // The range test relies on the codes from changeOn to changeColor being numbered together; a
    // base-class code placed between them would no longer reach C3DObject.
    if (code >= changeOn && code <= changeColor)
        return;
    C3DObject::FreeUndoRecord(record);
}

// Flag records hold the value that was set, so reverting means setting the opposite; colour and
// radius records hold the old value itself. Going through the setters records the reverse change
// in turn, which lets undo and redo share this method. False means the code is not one of the
// light's own and goes to the base.
bool CLightObject::ApplyLightRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeOn:
        SetOn(!record->GetBool());
        return true;
    case changeCastShadows:
        SetCastShadows(!record->GetBool());
        return true;
    case changeSpecular:
        SetSpecular(!record->GetBool());
        return true;
    case changeColor:
        SetColor(CColor(record->GetFloat(0), record->GetFloat(1), record->GetFloat(2), record->GetFloat(3),
                        record->GetFloat(4)));
        return true;
    case changeRadius:
        SetRadius(record->GetDouble());
        return true;
    }
    return false;
}

void CLightObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyLightRecord(record))
        C3DObject::ApplyUndo(record);
}

void CLightObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyLightRecord(record))
        C3DObject::ApplyRedo(record);
}

// --- Properties

void CLightObject::SetFlag(uint32_t bit, bool on, int code) {
    // Recorded before the flag changes and announced after it, so listeners find the new state.
    // The record takes the new value, which ApplyLightRecord negates.
    RecordBool(on, code, nullptr, true);
    lightFlags = on ? (lightFlags | bit) : (lightFlags & ~bit);
    NotifyChange(code, nullptr);
}

void CLightObject::SetOn(bool on) {
    SetFlag(kOn, on, changeOn);
}

void CLightObject::SetCastShadows(bool on) {
    SetFlag(kCastsShadows, on, changeCastShadows);
}

void CLightObject::SetSpecular(bool on) {
    SetFlag(kSpecular, on, changeSpecular);
}

void CLightObject::SetColor(const CColor& value) {
    // The order of the five channels has to match the one in which ApplyLightRecord passes them to
    // CColor.
    const float old[5] = {color.m_red, color.m_green, color.m_blue, color.m_extra, color.m_transparency};
    RecordFloats(old, 5, changeColor, nullptr, false);
    color = value;
    NotifyChange(changeColor, nullptr);
}

void CLightObject::SetRadius(double value) {
    // Setting the same radius leaves no undo record and sends no notification.
    if (value == radius)
        return;
    RecordDouble(radius, changeRadius, nullptr, false);
    radius = value;
    NotifyChange(changeRadius, nullptr);
}

// The flag changes first, so that the parent's bounds and OnTransformChanged already work with the
// new kind of light. Unlike the setters above, the method makes no undo record of its own.
void CLightObject::MakeDirectional() {
    lightFlags |= kDirectional;
    if (C3DObject* p = GetParent())
        p->UpdateBounds();
    OnTransformChanged();
}

void CLightObject::MakePoint() {
    lightFlags &= ~kDirectional;
    if (C3DObject* p = GetParent())
        p->UpdateBounds();
    OnTransformChanged();
}

// --- Scene-object behaviour

void CLightObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    CTransform* t = GetTransform();
    lists.Add(t->pathKeys);
    if (t->IsPathMode())
        lists.Add(t->positionKeys);
    lists.Add(t->rotationKeys);
}

void CLightObject::SetTime(double t) {
    // The base goes first, so that the bounds are computed from the state it leaves for time t.
    C3DObject::SetTime(t);
    UpdateBounds();
}

// The bounds are a fixed cube around the light's origin and do not depend on radius or range.
int CLightObject::UpdateBounds() {
    const double h = kGlyphHalfSize;
    return SetGlyphBounds(CVector(-h, -h, -h), CVector(h, h, h));
}

int CLightObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                        const C3DObject* excluded) {
    const double h = kGlyphHalfSize;
    return AccumulateGlyphBounds(out, option, withLights, withCameras, excluded, CVector(-h, -h, -h),
                                 CVector(h, h, h));
}

uint32_t CLightObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

int CLightObject::IsLight() const {
    return 1;
}

// --- Attenuation

double CLightObject::Attenuation(const CVector&, double distance) const {
    if (falloffExponent > 0.0 && std::fabs(range) > 1e-10)
        return 2.0 / (std::pow(distance / range, falloffExponent) + 1.0);
    return 1.0;
}

// Has to keep the same condition and formula as Attenuation, or the two sets of queries would
// light a scene differently. The ratio is still divided in double and rounded afterwards.
float CLightObject::AttenuationF(const CVector&, double distance) const {
    if (falloffExponent > 0.0 && std::fabs(range) > 1e-10)
        return 2.0f / (std::pow(float(distance / range), float(falloffExponent)) + 1.0f);
    return 1.0f;
}

// --- Placement for a viewer

int CLightObject::PlaceDirectional(const CTransform* viewer) {
    if (!IsDirectional())
        return 0;
    C3DObject* p = GetParent();
    double d = directionalDistance;
    // Without a set distance the parent's world bounding radius stands in, which scales the offset
    // with the object; without a parent the offset is zero.
    if (d < 1e-10)
        d = p ? p->GetWorldBoundingRadius() : 0.0;
    const CMatrix& m = GetTransform()->matrix;
    CVector offset = m.TransformVector(CVector(0.0, 0.0, 2.0 * d));
    // The viewer's matrix turns the offset only; worldDirection below is computed without it.
    if (viewer)
        offset = viewer->matrix.TransformVector(offset);
    CVector centre;
    if (p)
        centre = p->GetWorldMatrix(false).TransformPoint(p->GetBoundingSphere().GetCenter());
    worldPosition = centre + offset;
    worldDirection = m.TransformVector(direction);
    return 1;
}

int CLightObject::UpdateForViewer(const CTransform* viewer) {
    // Directional lights are placed relative to their parent, other lights by their full world
    // transform. Passing a null viewer to PlaceDirectional keeps the result in world space, which
    // the conversion below expects.
    if (IsDirectional()) {
        PlaceDirectional(nullptr);
    } else {
        CTransform world;
        GetWorldTransform(world, true, nullptr);
        worldPosition = world.matrix.TransformPoint(position);
        worldDirection = world.matrix.TransformVector(direction);
        // A scaling transform would otherwise change the length of the direction.
        worldDirection.Normalize();
    }
    if (viewer) {
        // The inverse matrix takes world coordinates to the viewer's. The position is transformed
        // as a point, including translation, and the direction as a vector without it.
        viewPosition = viewer->inverseMatrix.TransformPoint(worldPosition);
        viewDirection = viewer->inverseMatrix.TransformVector(worldDirection);
    } else {
        // World space: the view is the world.
        viewPosition = worldPosition;
        viewDirection = worldDirection;
    }
    return 1;
}

// --- Illumination queries

double CLightObject::IlluminateToward(const CVector& point, const CVector& target, CVector& outDirection,
                                      CColor& outColor) const {
    const double d = UnitToward(point, target, outDirection);
    // Works on the caller's copy, so the light's own colour stays unattenuated. The result points
    // from the surface point towards the light.
    outColor = color;
    ScaleChannels(outColor, Attenuation(outDirection, d));
    return d;
}

// A directional light is treated as a point at its placed worldPosition, so directions from
// different points are not exactly parallel. The flag is added with OR, keeping the ray's other
// flags.
double CLightObject::IlluminatePoint(const CVector& point, CRay& ray) const {
    ray.flags |= CRay::kLightRay;
    ray.origin = point;
    return IlluminateToward(point, worldPosition, ray.direction, ray.color);
}

double CLightObject::IlluminateHit(const CRay& hitRay, CRay& lightRay) const {
    return IlluminatePoint(hitRay.hitPoint, lightRay);
}

double CLightObject::IlluminateAt(const CVector& point, CVector& outDirection, CColor& outColor) const {
    return IlluminateToward(point, worldPosition, outDirection, outColor);
}

// Fills samples with offsets from the light's centre: two poles and n - 1 rings of n points, n *
// (n - 1) + 2 together. Radius 1 at distance 100 gives 60 / 10 = 6, hence 32 samples; coarse gives
// 1, raised to 4, hence 14. The upper bound of 30 limits the total to 872.
void CLightObject::BuildSampleSphere(CSVectorArray& samples, double distance, bool coarse) const {
    samples.RemoveAll();
    const double r = radius;
    // One zero offset keeps the sample count at 1, so a point light gives its full colour in a
    // single sample.
    if (r == 0.0) {
        samples.Add(CSVector(0.0f, 0.0f, 0.0f));
        return;
    }
    const double scaled = (coarse ? 10.0 * r : 60.0 * r) / std::sqrt(distance);
    // A NaN or an infinite count (distance 0 or below) takes the nearest bound.
    int n = std::isnan(scaled) ? 4 : int(std::clamp(scaled, 4.0, 30.0));
    n = std::clamp(n, 4, 30);
    // The poles are added once each, outside the loop, because a ring there would have radius 0
    // and repeat one point n times.
    samples.Add(CSVector(0.0f, float(r), 0.0f));
    double jy = 0.0, jxz = 0.0;
    // One pair of offsets serves the whole sphere: the rings shift together, with the same amount
    // in x and z, while the poles stay in place.
    if (lightFlags & kJitteredSamples) {
        jy = RandomUnitFloat() * r / 20.0;
        jxz = RandomUnitFloat() * r / 20.0;
    }
    const double dTheta = kPi / n, dPhi = 2.0 * kPi / n;
    for (int i = 1; i < n; ++i) {
        // The elevation runs from just below the top pole to just above the bottom one; with n = 4
        // the rings lie at 45, 0 and -45 degrees.
        const double h = kPi / 2.0 - i * dTheta;
        const double y = jy + std::sin(h) * r;
        const double ring = std::cos(h) * r;
        for (int j = 0; j < n; ++j) {
            const double phi = j * dPhi;
            samples.Add(
                CSVector(float(jxz + std::cos(phi) * ring), float(y), float(jxz + std::sin(phi) * ring)));
        }
    }
    samples.Add(CSVector(0.0f, float(-r), 0.0f));
}

double CLightObject::IlluminateSample(const CVector& point, const CSVectorArray& samples, int index,
                                      CRay& ray) const {
    ray.origin = point;
    CVector target = worldPosition;
    // An index outside the array aims at the light's centre instead.
    if (index >= 0 && index < samples.GetSize()) {
        const CSVector& s = samples[index];
        target += CVector(s.x, s.y, s.z);
    }
    const double d = UnitToward(point, target, ray.direction);
    ray.color = color;
    // Each sample carries an equal share, 1/32 for 32 samples, so summing them gives the full
    // colour before attenuation. An empty array leaves the colour whole and also avoids dividing
    // by 0.
    if (samples.GetSize() > 0)
        ScaleChannels(ray.color, 1.0f / float(samples.GetSize()));
    ScaleChannels(ray.color, Attenuation(ray.direction, d));
    ray.flags |= CRay::kLightRay;
    return d;
}

// --- Single-precision queries in the viewer's space

float CLightObject::IlluminateTowardF(const CSVector& point, const CSVector& target, float share,
                                      KTTraceRay& ray) const {
    ray.origin = point;
    float lx = target.x - point.x, ly = target.y - point.y, lz = target.z - point.z;
    const float d = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (d > 0.0f) {
        // The three divisions at once, each lane rounded as its own division.
        alignas(16) float q[4];
        // The aligned store requires q to be 16-byte aligned. The fourth lane is filler and is not
        // read back.
        _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(lx, ly, lz, 1.0f), _mm_set1_ps(d)));
        lx = q[0];
        ly = q[1];
        lz = q[2];
    } else {
        // The same fallback as in UnitToward, so a point lying on the light still gets a unit
        // direction.
        lx = ly = 0.0f;
        lz = -1.0f;
    }
    ray.direction = CSVector(lx, ly, lz);
    // Scaled in a local and stored once (not stored, read back and stored again).
    CColor c = color;
    // A share of 1 would leave the channels as they are, so the multiplication is skipped.
    if (share != 1.0f)
        ScaleChannels(c, share);
    ScaleChannels(c, AttenuationF(CVector(lx, ly, lz), d));
    ray.color = c;
    ray.flags |= KTTraceRay::kLightRay;
    return d;
}

// point has to be in viewer space, or in world space if UpdateForViewer was last called without a
// viewer.
float CLightObject::IlluminatePointF(const CSVector& point, KTTraceRay& ray) const {
    const CSVector target(float(viewPosition.x), float(viewPosition.y), float(viewPosition.z));
    return IlluminateTowardF(point, target, 1.0f, ray);
}

float CLightObject::IlluminateHitF(const KTTraceRay& hitRay, KTTraceRay& lightRay) const {
    return IlluminatePointF(hitRay.hitPoint, lightRay);
}

float CLightObject::IlluminateSampleF(const CSVector& point, const CSVectorArray& samples, int index,
                                      KTTraceRay& ray) const {
    CSVector target(float(viewPosition.x), float(viewPosition.y), float(viewPosition.z));
    if (index >= 0 && index < samples.GetSize()) {
        // The offsets are added along the viewer's axes without being rotated from world space, so
        // the same array serves both this query and IlluminateSample.
        target.x += samples[index].x;
        target.y += samples[index].y;
        target.z += samples[index].z;
    }
    const float share = samples.GetSize() > 0 ? 1.0f / float(samples.GetSize()) : 1.0f;
    return IlluminateTowardF(point, target, share, ray);
}

// --- Shadow hints

void CLightObject::StoreShadowHint(const CRay& ray, CLightShadowHint& hint) {
    hint.item = ray.hitItem;
    hint.hitData = ray.hitContext;
}

void CLightObject::RestoreShadowHint(CRay& ray, const CLightShadowHint& hint) {
    ray.hitItem = hint.item;
    ray.hitContext = hint.hitData;
}

// --- Archive record

void CLightObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(kArchiveVersion);
        C3DObject::Serialize(ar);
        ar << radius;
        position.Serialize(ar);
        color.Serialize(ar);
        direction.Serialize(ar);
        worldPosition.Serialize(ar);
        worldDirection.Serialize(ar);
        ar << range << falloffExponent << lightFlags << directionalDistance;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    C3DObject::Serialize(ar);
    CVector ignored;
    if (version == 2) {
        ar >> radius;
        position.Serialize(ar);
        color.Serialize(ar);
        direction.Serialize(ar);
        worldPosition.Serialize(ar);
        worldDirection.Serialize(ar);
        ar >> range >> falloffExponent >> lightFlags >> directionalDistance;
    } else {
        // Version 1 has no radius, so the object keeps the one it already had. The values read
        // into ignored and the discarded words still have to be consumed in this order, or the
        // following fields would be read from the wrong place.
        position.Serialize(ar);
        color.Serialize(ar);
        ignored.Serialize(ar);
        ar.ReadDWord();
        direction.Serialize(ar);
        worldPosition.Serialize(ar);
        ignored.Serialize(ar);
        worldDirection.Serialize(ar);
        ignored.Serialize(ar);
        ar >> range >> falloffExponent >> lightFlags >> directionalDistance;
        ignored.Serialize(ar);
        ar.ReadDWord();
        ar.ReadDWord();
    }
    // Set again after loading, as in the constructor, so these bits hold whatever the base has
    // read.
    SetObjectFlagBits(0x600);
}
