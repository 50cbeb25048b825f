/*
 * Moves a point of texture space by noise, tiling or a spherical falloff, and stores, loads and
 * clones the modulators that do so. The arithmetic sits in templates shared by the single and
 * double precision methods, which only pick the vector type. The templates finish reading the
 * input before they write the result, so a point can be transformed in place. The derived records
 * start with the two versions of SerializeHeader, then hold their fields in a fixed order that
 * loading must mirror. Derived clones use the copy constructor, while AssignFrom copies field by
 * field because the base assignment is deleted.
 */
#include "materials/patterns/CModulator.h"

#include <cmath>

#include "materials/patterns/PatternForms.h"

KT_IMPLEMENT_SERIAL(CModulator, KTObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CNoiseModulator, CModulator, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CRepeatModulator, CModulator, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CDensityModulator, CModulator, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CSpiralModulator, CModulator, KT_VERSIONABLE_SCHEMA | 1)

namespace {

using namespace patternforms;

// With omega 0.5, lambda 2 and octaves 3 the result is Noise(p) + 0.5 Noise(2p) + 0.25 Noise(4p).
// Real follows the coordinate type of V, so the float version also accumulates in float.
template <class V> decltype(V::x) TurbulenceOf(const CNoiseModulator& m, const V& p) {
    using Real = decltype(V::x);
    // The first octave is taken outside the loop, so an octave count of 1, 0 or below still yields
    // Noise(p).
    Real sum = NoiseOf(p);
    Real weight = 1, frequency = 1;
    // The cap bounds the cost per point when a record holds a huge count; the member itself keeps
    // its value.
    const int octaves = m.octaves < CNoiseModulator::kMaxOctaves ? m.octaves : CNoiseModulator::kMaxOctaves;
    for (int k = 1; k < octaves; ++k) {
        weight *= Real(m.omega);
        frequency *= Real(m.lambda);
        sum += weight * NoiseOf(Scaled(p, frequency));
    }
    return sum;
}

template <class V> V& TurbulenceVectorOf(const CNoiseModulator& m, V& out, const V& p) {
    using Real = decltype(V::x);
    // Gathered in a local because out may be p: writing out early would shift the point that the
    // later octaves sample.
    V sum = NoiseVectorOf(p);
    Real weight = 1, frequency = 1;
    const int octaves = m.octaves < CNoiseModulator::kMaxOctaves ? m.octaves : CNoiseModulator::kMaxOctaves;
    for (int k = 1; k < octaves; ++k) {
        weight *= Real(m.omega);
        frequency *= Real(m.lambda);
        const V v = NoiseVectorOf(Scaled(p, frequency));
        sum.x += weight * v.x;
        sum.y += weight * v.y;
        sum.z += weight * v.z;
    }
    // Scale acts once on the finished sum, not per octave, so it sets the size of the result
    // without changing the balance between octaves.
    out.x = sum.x * Real(m.scale.x);
    out.y = sum.y * Real(m.scale.y);
    out.z = sum.z * Real(m.scale.z);
    return out;
}

// Returns a reference so that the result can also be assigned to. Every axis other than 0 and 1
// selects z, so callers must reject values above 2 first.
template <class V> auto& Axis(V& v, uint32_t axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// With axis x, width 1 and x = 2.5, the tile is n = 2, x becomes 0.5, and y and z move by twice
// their offset without a flip.
template <class V> V& RepeatOf(const CRepeatModulator& m, V& out, const V& in) {
    using Real = decltype(V::x);
    const Real w = Real(m.width);
    if (m.axis > 2 || w == 0) {
        out = in;
        return out;
    }
    const V source = in;
    const Real along = Axis(source, m.axis);
    // Rounding down rather than towards zero keeps tiles continuous below the origin: with width
    // 1, x = -0.25 falls in tile -1 and ends at 0.75.
    const Real n = std::floor(along / w);
    out = source;
    // The test is against 0 because fmod keeps the sign: tile -1 gives -1, which is odd as well.
    if (std::fmod(n, Real(2)) != 0) { // odd tile (n is whole, so truncating changes nothing)
        out.x *= Real(m.flip.x);
        out.y *= Real(m.flip.y);
        out.z *= Real(m.flip.z);
    }
    out.x += n * Real(m.offset.x);
    out.y += n * Real(m.offset.y);
    out.z += n * Real(m.offset.z);
    // Written last, replacing what flip and offset did to this coordinate; those two therefore
    // affect only the other two axes.
    Axis(out, m.axis) = along - n * w;
    return out;
}

// With center 0, spacing 4, radius 2, exponent 2, strength 1 and no jitter, the point (9, 0, 0)
// lies in cell 2, whose centre is x = 8. The distance is 1, k is (1/2)^2 = 0.25, and x becomes
// 9.25, or 8.75 with invert.
template <class V> V& DensityOf(const CDensityModulator& m, V& out, const V& in) {
    using Real = decltype(V::x);
    const V source = in;
    V c{Real(m.center.x), Real(m.center.y), Real(m.center.z)};
    if (m.repeat) {
        // Cell indices stay whole numbers in floating point: only the hash needs them reduced.
        const V spacing{Real(m.spacing.x), Real(m.spacing.y), Real(m.spacing.z)};
        V cell{0, 0, 0};
        // An axis with a spacing below 0.001 stays in cell 0 and is not repeated, which also keeps
        // zero out of the division.
        if (spacing.x >= Real(0.001))
            cell.x = std::floor(source.x / spacing.x);
        if (spacing.y >= Real(0.001))
            cell.y = std::floor(source.y / spacing.y);
        if (spacing.z >= Real(0.001))
            cell.z = std::floor(source.z / spacing.z);
        if (m.jitterOn) {
            // The jitter depends on the cell indices alone, so all points of a cell agree on one
            // displaced centre and the result is repeatable.
            const int h = Hash3(LatticeIndex(cell.x), LatticeIndex(cell.y), LatticeIndex(cell.z));
            float u[3];
            CellRandomTriple(uint32_t(h), u);
            c.x += Real(u[0]) * Real(m.jitter.x);
            c.y += Real(u[1]) * Real(m.jitter.y);
            c.z += Real(u[2]) * Real(m.jitter.z);
        }
        c.x += cell.x * spacing.x;
        c.y += cell.y * spacing.y;
        c.z += cell.z * spacing.z;
    }
    const V d{source.x - c.x, source.y - c.y, source.z - c.z};
    const Real length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Real radius = Real(m.radius);
    // Points on or outside the sphere stay put. This also catches a radius of 0 or less, since a
    // length is never negative, so the division below has a positive radius.
    if (length >= radius) {
        out = source;
        return out;
    }
    // Gives the position relative to the centre instead of a moved point; exponent, strength and
    // invert play no part.
    if (m.offsetOnly) {
        out = d;
        return out;
    }
    Real k = std::pow((radius - length) / radius, Real(m.exponent)) * Real(m.strength);
    // Capped before the sign is applied, so with invert the strongest pull, k = -1, lands exactly
    // on the centre and cannot overshoot it.
    if (k > 1)
        k = 1;
    if (m.invert)
        k = -k;
    out.x = source.x + k * d.x;
    out.y = source.y + k * d.y;
    out.z = source.z + k * d.z;
    return out;
}

} // namespace

// CModulator

void CModulator::Serialize(KTArchive& ar) {
    if (ar.IsStoring())
        ar.WriteDWord(1);
    else
        ReadVersion1(ar);
}

// Writes both versions directly instead of calling the base Serialize, the second number standing
// for the base record, which has no fields. Derived classes call this before their own fields.
void CModulator::SerializeHeader(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        return;
    }
    ReadVersion1(ar);
    ReadVersion1(ar);
}

// The base has no state to copy. A derived class that does not override this would be cloned as a
// plain identity modulator.
CModulator* CModulator::Clone() const {
    return new CModulator;
}

CSVector& CModulator::TransformF(CSVector& out, const CSVector& in) const {
    out = in;
    return out;
}

CVector& CModulator::Transform(CVector& out, const CVector& in) const {
    out = in;
    return out;
}

// CNoiseModulator

CNoiseModulator& CNoiseModulator::AssignFrom(const CNoiseModulator& other) {
    // A field added to the class must be added here too, or assignment silently drops it, although
    // Clone would still copy it.
    if (this != &other) {
        lambda = other.lambda;
        octaves = other.octaves;
        omega = other.omega;
        scale = other.scale;
    }
    return *this;
}

void CNoiseModulator::Serialize(KTArchive& ar) {
    SerializeHeader(ar);
    ExchangeFields(ar, lambda, octaves, omega);
    scale.Serialize(ar);
}

CModulator* CNoiseModulator::Clone() const {
    return new CNoiseModulator(*this);
}

CSVector& CNoiseModulator::TransformF(CSVector& out, const CSVector& in) const {
    return TurbulenceVectorF(out, in);
}

CVector& CNoiseModulator::Transform(CVector& out, const CVector& in) const {
    return TurbulenceVector(out, in);
}

double CNoiseModulator::Turbulence(const CVector& p) const {
    return TurbulenceOf(*this, p);
}

float CNoiseModulator::TurbulenceF(const CSVector& p) const {
    return TurbulenceOf(*this, p);
}

CVector& CNoiseModulator::TurbulenceVector(CVector& out, const CVector& p) const {
    return TurbulenceVectorOf(*this, out, p);
}

CSVector& CNoiseModulator::TurbulenceVectorF(CSVector& out, const CSVector& p) const {
    return TurbulenceVectorOf(*this, out, p);
}

// CRepeatModulator

CRepeatModulator& CRepeatModulator::AssignFrom(const CRepeatModulator& other) {
    if (this != &other) {
        axis = other.axis;
        width = other.width;
        flip = other.flip;
        offset = other.offset;
    }
    return *this;
}

void CRepeatModulator::Serialize(KTArchive& ar) {
    SerializeHeader(ar);
    if (ar.IsStoring()) {
        ar << axis << width;
    } else {
        // Read into a local so that a bad index raises the exception before axis changes; width
        // has already been replaced by then.
        uint32_t storedAxis;
        ar >> storedAxis >> width;
        if (storedAxis > 2)
            ThrowArchiveException(KTArchiveException::badIndex);
        axis = storedAxis;
    }
    flip.Serialize(ar);
    offset.Serialize(ar);
}

CModulator* CRepeatModulator::Clone() const {
    return new CRepeatModulator(*this);
}

CSVector& CRepeatModulator::TransformF(CSVector& out, const CSVector& in) const {
    return RepeatOf(*this, out, in);
}

CVector& CRepeatModulator::Transform(CVector& out, const CVector& in) const {
    return RepeatOf(*this, out, in);
}

// CDensityModulator

CDensityModulator& CDensityModulator::AssignFrom(const CDensityModulator& other) {
    if (this != &other) {
        invert = other.invert;
        reserved1 = other.reserved1;
        exponent = other.exponent;
        radius = other.radius;
        reserved2 = other.reserved2;
        repeat = other.repeat;
        strength = other.strength;
        offsetOnly = other.offsetOnly;
        jitterOn = other.jitterOn;
        center = other.center;
        spacing = other.spacing;
        jitter = other.jitter;
    }
    return *this;
}

void CDensityModulator::Serialize(KTArchive& ar) {
    SerializeHeader(ar);
    // One call covers storing and loading, so the order of the arguments is the order in the
    // record. The reserved fields must stay to keep the later ones in place.
    ExchangeFields(ar, invert, reserved1, exponent, radius, reserved2, repeat, strength, offsetOnly,
                   jitterOn);
    center.Serialize(ar);
    spacing.Serialize(ar);
    jitter.Serialize(ar);
}

CModulator* CDensityModulator::Clone() const {
    return new CDensityModulator(*this);
}

CSVector& CDensityModulator::TransformF(CSVector& out, const CSVector& in) const {
    return DensityOf(*this, out, in);
}

CVector& CDensityModulator::Transform(CVector& out, const CVector& in) const {
    return DensityOf(*this, out, in);
}

// CSpiralModulator

CSpiralModulator& CSpiralModulator::AssignFrom(const CSpiralModulator& other) {
    if (this != &other) {
        vector = other.vector;
        value1 = other.value1;
        value2 = other.value2;
    }
    return *this;
}

void CSpiralModulator::Serialize(KTArchive& ar) {
    SerializeHeader(ar);
    // The vector precedes the two values in the record; swapping these lines would misread
    // existing records.
    vector.Serialize(ar);
    ExchangeFields(ar, value1, value2);
}

CModulator* CSpiralModulator::Clone() const {
    return new CSpiralModulator(*this);
}
