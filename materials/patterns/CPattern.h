#pragma once
// CPattern: the base of every procedural pattern. A pattern turns a point of texture space into a
// value, normally 0..1, that a colour map turns into a colour or a normal map into a perturbation of
// the normal. The base holds what every kind shares (frequency, phase, wave shaper), owns the
// modulators that reshape texture space first, and runs the evaluation pipeline; each kind supplies
// the raw value and, where it has them, a bump function and default colour stops.
//
// Threads: evaluation reads only the pattern, its modulators and the read-only noise tables, so render
// threads may evaluate one pattern at once. Nothing in the pipeline allocates.

#include <cstdint>
#include <type_traits>

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"
#include "materials/patterns/CModulatorList.h"

class CColor;
class CTransform;

class CPattern : public KTObject {
    KT_DECLARE_SERIAL(CPattern)
    CPattern() = default;
    // Every field copied; the modulators cloned.
    CPattern(const CPattern& other);
    CPattern& operator=(const CPattern&) = delete;
    ~CPattern() override = default;

    // Version 1, tag, frequency, the modulator list, phase, wave type.
    void Serialize(KTArchive& ar) override;
    virtual CPattern* Clone() const;
    // A colour the pattern gives by itself (only images have one); the base writes nothing.
    virtual bool ColorAtF(void* context, const CSVector& point, CColor& out);
    virtual bool ColorAt(void* context, const CVector& point, CColor& out);
    // Adds the bump perturbation scaled by amount to the normal; the base has none.
    virtual bool NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal);
    virtual bool NormalAt(void* context, const CVector& point, double amount, CVector& normal);
    // The stops an editor puts into a new colour map for this kind (a static array).
    virtual const CColor* GetDefaultStops(int& count) const;
    // Copies the shared parameters (and a kind's own, when other is of that kind); nothing for itself.
    virtual CPattern& AssignFrom(const CPattern& other);
    // The raw value at a point the modulators have already moved.
    virtual float ValueAtF(const CSVector& point) const;
    virtual double ValueAt(const CVector& point) const;
    // Whether the colour the pattern gives by itself is opaque; asked by colour maps only of image
    // patterns. The base: true.
    virtual bool IsPlain() const;

    // Modulators, raw value, frequency and phase (fmod 1.00001), negative values wrapped into 0..1,
    // then the wave shaper. Not clamped.
    double Evaluate(const CVector& point) const;
    float EvaluateF(const CSVector& point) const;

    // Composes a placement into the remembered transform modulator (own forward x given forward; given
    // inverse x own inverse), or adds a new one holding a copy of t at the head of the list.
    void SetTransform(const CTransform& t);
    // SetTransform of a placement that only turns (degrees about x, y and z), scales or moves.
    void SetTransformRotation(double xDeg, double yDeg, double zDeg);
    void SetTransformScale(const CVector& v);
    void SetTransformTranslation(const CVector& v);

    CModulatorList& GetModulators() { return modulators; }
    const CModulatorList& GetModulators() const { return modulators; }

    uint32_t tag = 0;
    float frequency = 1.0f; // 0 switches frequency and phase off
    float phase = 0.0f;
    uint32_t flags = 1; // copied; not stored
    CModulatorList modulators;
    uint32_t waveType = 0; // 0 ramp, 1 sine, 2 triangle, 3 half-sine; others as ramp
    KTString text1;        // copied; not stored
    KTString text2;        // copied; not stored
    uint32_t lastWord = 0; // copied; not stored

protected:
    // The shared parameters only.
    void AssignBase(const CPattern& other);
    // AssignBase, then copyOwn(other as T) when other is of kind T; nothing for itself.
    template <class T, class F> CPattern& AssignKind(const CPattern& other, F copyOwn) {
        if (this != &other) {
            AssignBase(other);
            if (other.IsKindOf(KT_RUNTIME_CLASS(T)))
                copyOwn(static_cast<const T&>(other));
        }
        return *this;
    }
    // Version 1 of the kind, then the base record (a kind's Serialize calls it first).
    void SerializeKindHeader(KTArchive& ar);
};

// Reads a reference to a pattern of kind T (or derived), null allowed; another class raises cause 7.
template <class T>
requires std::is_base_of_v<CPattern, T> KTArchive& operator>>(KTArchive& ar, T*& pattern) {
    pattern = ar.ReadObjectOf<T>();
    return ar;
}
