/*
 * Turns a point into a pattern value: the modulators move the point, ValueAt gives the raw value
 * there, and Shape repeats it and bends it into a wave. The base class supplies neutral answers,
 * namely no colour, no normal change and the value 0, which the kinds of pattern override.
 * Placement changes accumulate in a single transform modulator inside the modulator list.
 */
#include "materials/patterns/CPattern.h"

#include <cmath>

#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/PatternForms.h"
#include "movie/CColor.h"

KT_IMPLEMENT_SERIAL(CPattern, KTObject, KT_VERSIONABLE_SCHEMA | 1)

CPattern::CPattern(const CPattern& other)
    : KTObject(other), tag(other.tag), frequency(other.frequency), phase(other.phase), flags(other.flags),
      modulators(other.modulators), waveType(other.waveType), text1(other.text1), text2(other.text2),
      lastWord(other.lastWord) {}

// Flags, text1, text2 and lastWord are not part of the record and keep their values on loading,
// although copying does carry them over.
void CPattern::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar << tag << frequency;
        modulators.Serialize(ar);
        ar << phase << waveType;
        return;
    }
    patternforms::ReadVersion1(ar);
    ar >> tag >> frequency;
    modulators.Serialize(ar);
    ar >> phase >> waveType;
}

void CPattern::SerializeKindHeader(KTArchive& ar) {
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        patternforms::ReadVersion1(ar);
    // The qualified name bypasses virtual dispatch; a virtual call would re-enter the kind's own
    // Serialize, which calls this header, and never end.
    CPattern::Serialize(ar);
}

// A kind must override this, or its clone is cut down to the base part.
CPattern* CPattern::Clone() const {
    return new CPattern(*this);
}

bool CPattern::ColorAtF(void*, const CSVector&, CColor&) {
    return false;
}

bool CPattern::ColorAt(void*, const CVector&, CColor&) {
    return false;
}

bool CPattern::NormalAtF(void*, const CSVector&, float, CSVector&) {
    return false;
}

bool CPattern::NormalAt(void*, const CVector&, double, CVector&) {
    return false;
}

const CColor* CPattern::GetDefaultStops(int& count) const {
    // Built on first use and shared by all patterns, so the pointer stays valid and callers must
    // not delete it. The ramp runs from black to white at position 1.
    static const CColor stops[2] = {CColor(0, 0, 0), [] {
                                        CColor white(1, 1, 1);
                                        white.m_position = 1.0f;
                                        return white;
                                    }()};
    count = 2;
    return stops;
}

void CPattern::AssignBase(const CPattern& other) {
    if (this == &other)
        return;
    tag = other.tag;
    frequency = other.frequency;
    phase = other.phase;
    flags = other.flags;
    // The modulators are cloned, so later edits to either pattern leave the other alone.
    modulators.CopyFrom(other.modulators);
    waveType = other.waveType;
    text1 = other.text1;
    text2 = other.text2;
    lastWord = other.lastWord;
}

CPattern& CPattern::AssignFrom(const CPattern& other) {
    AssignBase(other);
    return *this;
}

float CPattern::ValueAtF(const CSVector&) const {
    return 0.0f;
}

double CPattern::ValueAt(const CVector&) const {
    return 0.0;
}

bool CPattern::IsPlain() const {
    return true;
}

namespace {

template <class Real> Real Shape(Real v, float frequency, float phase, uint32_t waveType) {
    // The divisor is slightly above 1 so that a value of exactly 1 stays 1 instead of wrapping to
    // 0, which would turn the end of a ramp into its start. A frequency of 0 skips the phase as
    // well.
    if (frequency != 0.0f)
        v = std::fmod(v * Real(frequency) + Real(phase), Real(1.00001));
    // The remainder keeps the sign of its input; this lifts negatives into the cycle, so -0.25
    // becomes 0.75.
    if (v < 0)
        v = v - std::floor(v);
    switch (waveType) {
    case 1:
        // Maps a wave of -1..1 onto 0..1.
        return (Real(SineCycle(v)) + Real(1)) * Real(0.5);
    case 2:
        return Real(TriangleWave(v));
    case 3:
        return Real(std::fabs(SineCycle(v * Real(0.5))));
    default:
        return v;
    }
}

} // namespace

// The wave acts on the value and not on the point, so frequency repeats the gradient without
// scaling the pattern in space.
double CPattern::Evaluate(const CVector& point) const {
    CVector q;
    modulators.Apply(q, point);
    return Shape(ValueAt(q), frequency, phase, waveType);
}

float CPattern::EvaluateF(const CSVector& point) const {
    CSVector q;
    modulators.ApplyF(q, point);
    return Shape(ValueAtF(q), frequency, phase, waveType);
}

void CPattern::SetTransform(const CTransform& t) {
    if (CTransformModulator* existing = modulators.GetTransformModulator()) {
        // Composes with the placement already there instead of replacing it, so the order of calls
        // matters.
        existing->transform.PostMultiplyMatrices(t);
        return;
    }
    CTransformModulator* added = new CTransformModulator(t);
    try {
        modulators.AddTransformModulator(added);
    } catch (...) {
        // The list has not taken ownership when the insertion throws.
        delete added;
        throw;
    }
}

// Two calls with 30 degrees about z and nothing in between add up to 60.
void CPattern::SetTransformRotation(double xDeg, double yDeg, double zDeg) {
    CTransform t;
    t.SetMatrixEuler(xDeg, yDeg, zDeg);
    SetTransform(t);
}

void CPattern::SetTransformScale(const CVector& v) {
    CTransform t;
    t.SetMatrixScale(v);
    SetTransform(t);
}

// Builds a pure translation and composes it, so earlier rotations and scales stay in effect.
void CPattern::SetTransformTranslation(const CVector& v) {
    CTransform t;
    t.SetMatrixTranslation(v);
    SetTransform(t);
}
