/*
 * Dims a light outside a cone around its direction. The angles are held in radians beside their
 * cosines, which the attenuation methods compare with the cosine towards the lit point; the result
 * multiplies the base light's attenuation. Setters take degrees and record the old value first,
 * and undo and redo go back through those same setters. An angle and its cosine have to change
 * together, so loading from an archive computes the cosines again.
 */
#include "scene/CSpotLightObject.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CSpotLightObject, CLightObject, KT_VERSIONABLE_SCHEMA | CSpotLightObject::kArchiveVersion)

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

CSpotLightObject::CSpotLightObject()
    : cosConeAngle(std::cos(kDefaultAngle)), cosFalloffAngle(std::cos(kDefaultAngle)) {
    // Keeps the bounds set during construction out of the undo history.
    KTUndoSuppressor suppress;
    UpdateBounds();
}

CSpotLightObject::CSpotLightObject(const CSpotLightObject& other) : CLightObject(other) {
    CopySpotValues(other);
    KTUndoSuppressor suppress;
    UpdateBounds();
}

CSpotLightObject& CSpotLightObject::operator=(const CSpotLightObject& other) {
    if (this != &other) {
        CLightObject::operator=(other);
        CopySpotValues(other);
    }
    return *this;
}

CSpotLightObject::~CSpotLightObject() = default;

// Copies angles and cosines as a matching set, bypassing the setters, so no undo records or
// notifications arise here.
void CSpotLightObject::CopySpotValues(const CSpotLightObject& other) {
    cosConeAngle = other.cosConeAngle;
    cosFalloffAngle = other.cosFalloffAngle;
    coneAngle = other.coneAngle;
    falloffAngle = other.falloffAngle;
    spotExponent = other.spotExponent;
}

CAnimatedObject* CSpotLightObject::Clone() const {
    return KTNewManagedCopy(*this);
}

// --- Undo

void CSpotLightObject::FreeUndoRecord(KTUndoData* record) {
    // The range test relies on the spot codes being numbered together. Their records carry a plain
    // double, so there is nothing to free.
    const int code = record->GetChangeCode();
    if (code >= changeConeAngle && code <= changeSpotExponent)
        return;
    CLightObject::FreeUndoRecord(record);
}

// Shared by undo and redo. False means the code is not a spot value and the base class should
// handle it.
bool CSpotLightObject::ApplySpotRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeConeAngle:
        SetConeAngle(record->GetDouble());
        return true;
    case changeFalloffAngle:
        SetFalloffAngle(record->GetDouble());
        return true;
    case changeSpotExponent:
        SetSpotExponent(record->GetDouble());
        return true;
    }
    return false;
}

void CSpotLightObject::ApplyUndo(KTUndoData* record) {
    if (!ApplySpotRecord(record))
        CLightObject::ApplyUndo(record);
}

void CSpotLightObject::ApplyRedo(KTUndoData* record) {
    if (!ApplySpotRecord(record))
        CLightObject::ApplyRedo(record);
}

// --- Properties

void CSpotLightObject::SetConeAngle(double degrees) {
    // Recorded in degrees and before the change, because undo hands the number back to this
    // setter. An argument of 45 is stored as about 0.785, with cosine 0.707.
    RecordDouble(coneAngle * 180.0 / kPi, changeConeAngle, nullptr, false);
    coneAngle = degrees * kPi / 180.0;
    cosConeAngle = std::cos(coneAngle);
    UpdateBounds();
    NotifyChange(changeConeAngle, nullptr);
}

void CSpotLightObject::SetFalloffAngle(double degrees) {
    RecordDouble(falloffAngle * 180.0 / kPi, changeFalloffAngle, nullptr, false);
    falloffAngle = degrees * kPi / 180.0;
    cosFalloffAngle = std::cos(falloffAngle);
    UpdateBounds();
    NotifyChange(changeFalloffAngle, nullptr);
}

void CSpotLightObject::SetSpotExponent(double value) {
    RecordDouble(spotExponent, changeSpotExponent, nullptr, false);
    spotExponent = value;
    NotifyChange(changeSpotExponent, nullptr);
}

// --- Bounds and names

int CSpotLightObject::UpdateBounds() {
    // The box does not depend on the cone angle; AccumulateWorldBounds repeats the same corners,
    // so change both together.
    return SetGlyphBounds(CVector(-0.2, -0.2, -0.5), CVector(0.2, 0.2, 0.8));
}

int CSpotLightObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights,
                                            bool withCameras, const C3DObject* excluded) {
    return AccumulateGlyphBounds(out, option, withLights, withCameras, excluded, CVector(-0.2, -0.2, -0.5),
                                 CVector(0.2, 0.2, 0.8));
}

uint32_t CSpotLightObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

// --- Attenuation

double CSpotLightObject::SmoothStep(double e0, double e1, double x) {
    // With equal edges one of the two tests applies, giving a hard step and no division by zero.
    // For edges 0.5 and 0.9, x = 0.6 gives t = 0.25 and a result of about 0.156.
    if (x < e0)
        return 0.0;
    if (x >= e1)
        return 1.0;
    const double t = (x - e0) / (e1 - e0);
    return t * t * (3.0 - 2.0 * t);
}

double CSpotLightObject::SpotFactor(const CVector& axis, const CVector& toLight) const {
    // For unit vectors this is the cosine of the angle off the axis, 1 straight ahead. Returning 0
    // for negative values also keeps pow from a negative base.
    const double a = -axis.Dot(toLight);
    if (a < 0.0)
        return 0.0;
    double f = std::pow(a, spotExponent);
    // The wider falloff angle has the smaller cosine and so forms the lower edge. At angle 0 the
    // exponent alone shapes the beam.
    if (falloffAngle > 0.0)
        f *= SmoothStep(cosFalloffAngle, cosConeAngle, a);
    return f;
}

double CSpotLightObject::Attenuation(const CVector& direction, double distance) const {
    return SpotFactor(GetWorldDirection(), direction) * CLightObject::Attenuation(direction, distance);
}

float CSpotLightObject::AttenuationF(const CVector& direction, double distance) const {
    // Uses the view direction, so the direction passed in must be in view space, unlike in
    // Attenuation.
    const CVector axis = GetViewDirection();
    const float a = -(float(axis.x) * float(direction.x) + float(axis.y) * float(direction.y) +
                      float(axis.z) * float(direction.z));
    if (a < 0.0f)
        return 0.0f;
    float f = std::pow(a, float(spotExponent));
    if (falloffAngle > 0.0)
        f *= float(SmoothStep(cosFalloffAngle, cosConeAngle, a));
    return f * CLightObject::AttenuationF(direction, distance);
}

// --- Archive record

void CSpotLightObject::Serialize(KTArchive& ar) {
    CLightObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << uint32_t(kArchiveVersion) << coneAngle << falloffAngle << spotExponent;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar >> coneAngle >> falloffAngle >> spotExponent;
    // The cosines are not stored; without this step shading would go on using the old cone.
    cosConeAngle = std::cos(coneAngle);
    cosFalloffAngle = std::cos(falloffAngle);
}
