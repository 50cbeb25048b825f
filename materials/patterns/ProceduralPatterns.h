#pragma once
// The procedural pattern kinds. Each supplies the raw value of a point that its modulators have
// already moved (ValueAt, ValueAtF); some add a bump function (NormalAt, NormalAtF: the modulators run
// first, then the normal gains the kind's perturbation), default colour stops and parameters of their
// own. Five kinds take turbulence from the noise modulator their list remembers (marble, agate, wood,
// the two spirals); without one, marble and agate give 0 and the others drop the turbulence term.
//
// Threads: as CPattern, evaluation only reads; nothing allocates.

#include "materials/patterns/CPattern.h"

// The members every kind has: runtime class, default and copy construction, Clone, Serialize and the
// raw value in both precisions.
#define KT_PATTERN_KIND(cls)                                                                                 \
    KT_DECLARE_SERIAL(cls)                                                                                   \
    cls() = default;                                                                                         \
    cls(const cls&) = default;                                                                               \
    CPattern* Clone() const override {                                                                       \
        return new cls(*this);                                                                               \
    }                                                                                                        \
    void Serialize(KTArchive& ar) override;                                                                  \
    float ValueAtF(const CSVector& p) const override;                                                        \
    double ValueAt(const CVector& p) const override;

#define KT_PATTERN_BUMP                                                                                      \
    bool NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal) override;           \
    bool NormalAt(void* context, const CVector& point, double amount, CVector& normal) override;

#define KT_PATTERN_STOPS const CColor* GetDefaultStops(int& count) const override;

class CAgatePattern : public CPattern {
    KT_PATTERN_KIND(CAgatePattern)
    KT_PATTERN_STOPS
    CPattern& AssignFrom(const CPattern& other) override;
    double turbulenceScale = 1.0;
};

class CBrickPattern : public CPattern {
    KT_PATTERN_KIND(CBrickPattern)
    KT_PATTERN_STOPS
    CPattern& AssignFrom(const CPattern& other) override;
    CVector brickSize{8.0, 3.0, 4.5}; // width x, height y, depth z
    float mortar = 0.498f;
};

class CBumpsPattern : public CPattern {
    KT_PATTERN_KIND(CBumpsPattern)
    KT_PATTERN_BUMP
};

class CCheckerPattern : public CPattern {
    KT_PATTERN_KIND(CCheckerPattern)
    KT_PATTERN_STOPS
};

class CConcentricSpherePattern : public CPattern {
    KT_PATTERN_KIND(CConcentricSpherePattern)
};

class CDentPattern : public CPattern {
    KT_PATTERN_KIND(CDentPattern)
    KT_PATTERN_BUMP
};

class CFracturePattern : public CPattern {
    KT_PATTERN_KIND(CFracturePattern)
};

class CGradientPattern : public CPattern {
    KT_PATTERN_KIND(CGradientPattern)
    CPattern& AssignFrom(const CPattern& other) override;
    CVector axis{0.0, 1.0, 0.0}; // only whether a component is zero matters
};

class CGranitePattern : public CPattern {
    KT_PATTERN_KIND(CGranitePattern)
};

class CHexagonPattern : public CPattern {
    KT_PATTERN_KIND(CHexagonPattern)
    KT_PATTERN_STOPS
};

class CMandelbrotPattern : public CPattern {
    KT_PATTERN_KIND(CMandelbrotPattern)
    KT_PATTERN_STOPS
    CPattern& AssignFrom(const CPattern& other) override;
    // Steps beyond this many are not run (a stored count is a 32-bit number); such points count as
    // never escaping.
    static constexpr int kMaxSteps = 65536;
    int32_t iterations = 1; // 0 or less: every point gives the no-escape value 1
};

class CMarblePattern : public CPattern {
    KT_PATTERN_KIND(CMarblePattern)
    KT_PATTERN_STOPS
};

class CQuiltPattern : public CPattern {
    KT_DECLARE_SERIAL(CQuiltPattern)
    // Frequency 0.
    CQuiltPattern() { frequency = 0.0f; }
    // Frequency stays 1.
    CQuiltPattern(float c0, float c1) : control0(c0), control1(c1) {}
    CQuiltPattern(const CQuiltPattern&) = default;
    CPattern* Clone() const override { return new CQuiltPattern(*this); }
    void Serialize(KTArchive& ar) override;
    float ValueAtF(const CSVector& p) const override;
    double ValueAt(const CVector& p) const override;
    KT_PATTERN_BUMP
    CPattern& AssignFrom(const CPattern& other) override;
    float control0 = 0.0f;
    float control1 = 1.0f;
};

class CRadialPattern : public CPattern {
    KT_PATTERN_KIND(CRadialPattern)
    KT_PATTERN_STOPS
};

class CRipplePattern : public CPattern {
    KT_PATTERN_KIND(CRipplePattern)
    KT_PATTERN_BUMP
};

class CSmoothRandomPattern : public CPattern {
    KT_PATTERN_KIND(CSmoothRandomPattern)
    KT_PATTERN_STOPS
};

class CSpiralPattern : public CPattern {
    KT_PATTERN_KIND(CSpiralPattern)
    explicit CSpiralPattern(int32_t arms) : arms(arms) {}
    CPattern& AssignFrom(const CPattern& other) override;
    int32_t arms = 1;
};

class CSpottedPattern : public CPattern {
    KT_PATTERN_KIND(CSpottedPattern)
};

class CTriangularWaveSpiralPattern : public CSpiralPattern {
    KT_PATTERN_KIND(CTriangularWaveSpiralPattern)
};

class CWavePattern : public CPattern {
    KT_PATTERN_KIND(CWavePattern)
    KT_PATTERN_BUMP
};

class CWoodPattern : public CPattern {
    KT_PATTERN_KIND(CWoodPattern)
    KT_PATTERN_STOPS
};

class CWrinklePattern : public CPattern {
    KT_PATTERN_KIND(CWrinklePattern)
    KT_PATTERN_BUMP
};

#undef KT_PATTERN_KIND
#undef KT_PATTERN_BUMP
#undef KT_PATTERN_STOPS
