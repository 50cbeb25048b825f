#pragma once
// Modulators reshape texture space before a pattern looks at it: CModulator (the identity) and its
// kinds CNoiseModulator (turbulence), CRepeatModulator (tiling along one axis), CDensityModulator (a
// spherical push or pull around a centre, optionally repeated on a grid) and CSpiralModulator (stored
// and edited, but it leaves the point unchanged). The placement kind is CTransformModulator.
//
// Threads: Transform and Turbulence read only the modulator and the read-only noise tables, so one
// modulator may be applied from several render threads at once; editing must not overlap that.

#include <cstdint>
#include <type_traits>

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTObject.h"

class CModulator : public KTObject {
    KT_DECLARE_SERIAL(CModulator)
    CModulator() = default;
    CModulator(const CModulator&) = default;
    CModulator& operator=(const CModulator&) = delete;
    ~CModulator() override = default;

    // Version 1; loading accepts only 1.
    void Serialize(KTArchive& ar) override;
    virtual CModulator* Clone() const;
    // out = the point moved through the modulator (out may be in); the base copies it.
    virtual CSVector& TransformF(CSVector& out, const CSVector& in) const;
    virtual CVector& Transform(CVector& out, const CVector& in) const;

protected:
    // Version 1 of the subclass, then this class's record; loading checks both versions.
    static void SerializeHeader(KTArchive& ar);
};

class CNoiseModulator : public CModulator {
    KT_DECLARE_SERIAL(CNoiseModulator)
    CNoiseModulator() = default;
    CNoiseModulator(const CNoiseModulator&) = default;
    CNoiseModulator& AssignFrom(const CNoiseModulator& other);

    void Serialize(KTArchive& ar) override;
    CModulator* Clone() const override;
    // The point is replaced by TurbulenceVector(point).
    CSVector& TransformF(CSVector& out, const CSVector& in) const override;
    CVector& Transform(CVector& out, const CVector& in) const override;

    // Noise(p) + sum over k = 1..octaves-1 of omega^k Noise(lambda^k p).
    double Turbulence(const CVector& p) const;
    float TurbulenceF(const CSVector& p) const;
    // The same sum of NoiseVector, multiplied component-wise by scale.
    CVector& TurbulenceVector(CVector& out, const CVector& p) const;
    CSVector& TurbulenceVectorF(CSVector& out, const CSVector& p) const;

    // Octaves beyond this many are not evaluated (a stored count is a 32-bit number).
    static constexpr int kMaxOctaves = 32;

    float lambda = 1.0f;
    int32_t octaves = 2;
    float omega = 1.0f;
    CVector scale{1.0, 1.0, 1.0};
};

class CRepeatModulator : public CModulator {
    KT_DECLARE_SERIAL(CRepeatModulator)
    CRepeatModulator() = default;
    CRepeatModulator(const CRepeatModulator&) = default;
    CRepeatModulator& AssignFrom(const CRepeatModulator& other);

    // An axis beyond 2 read from a file raises cause 6.
    void Serialize(KTArchive& ar) override;
    CModulator* Clone() const override;
    // Brings the coordinate along axis into 0..width, flipping odd tiles by flip and moving each tile
    // by offset. A width of 0 (or an axis beyond 2) leaves the point unchanged.
    CSVector& TransformF(CSVector& out, const CSVector& in) const override;
    CVector& Transform(CVector& out, const CVector& in) const override;

    uint32_t axis = 0; // 0 x, 1 y, 2 z
    float width = 0.0f;
    CVector flip{1.0, 1.0, 1.0};
    CVector offset;
};

class CDensityModulator : public CModulator {
    KT_DECLARE_SERIAL(CDensityModulator)
    CDensityModulator() = default;
    CDensityModulator(const CDensityModulator&) = default;
    CDensityModulator& AssignFrom(const CDensityModulator& other);

    void Serialize(KTArchive& ar) override;
    CModulator* Clone() const override;
    CSVector& TransformF(CSVector& out, const CSVector& in) const override;
    CVector& Transform(CVector& out, const CVector& in) const override;

    uint32_t invert = 0;
    double reserved1 = 1.0; // stored and copied; nothing reads it
    double exponent = 2.0;
    double radius = 1.0;
    double reserved2 = 1.0; // stored and copied; nothing reads it
    uint32_t repeat = 0;
    double strength = 1.0;
    uint32_t offsetOnly = 0;
    uint32_t jitterOn = 0;
    CVector center;
    CVector spacing;
    CVector jitter;
};

class CSpiralModulator : public CModulator {
    KT_DECLARE_SERIAL(CSpiralModulator)
    CSpiralModulator() = default;
    CSpiralModulator(const CSpiralModulator&) = default;
    CSpiralModulator& AssignFrom(const CSpiralModulator& other);

    void Serialize(KTArchive& ar) override;
    CModulator* Clone() const override;

    // Stored, copied and edited; the transform (the identity) reads none of them.
    CVector vector;
    float value1 = 0.0f;
    float value2 = 1.0f;
};

// Reads a reference to a modulator of kind T (or derived), null allowed; another class raises cause 7.
template <class T>
requires std::is_base_of_v<CModulator, T> KTArchive& operator>>(KTArchive& ar, T*& modulator) {
    modulator = ar.ReadObjectOf<T>();
    return ar;
}
