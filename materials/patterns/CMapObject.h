#pragma once
// The maps that turn a pattern into what a surface shows. CMapObject is their base: a blend list whose
// stops are maps of the same class (so maps nest), an owned pattern and the average switch. CColorMap
// gives a colour at a point (a gradient of colour stops over the pattern's value, the pattern's own
// colour, or a plain colour); CNormalMap perturbs a normal (the pattern's bump function, a slope method
// sampling the pattern around the point, or stops that are normal maps themselves).
//
// Threads: evaluation reads the map, its stops and its pattern only and allocates nothing, except that
// the first IsPlain call of a colour map writes its cache: compute it before render threads start.

#include <cstdint>

#include "geometry/CUVVector.h"
#include "movie/CColor.h"

class CPattern;

class CMapObject : public CBlendListObject {
    KT_DECLARE_SERIAL(CMapObject)
    CMapObject() = default;
    // Stops and pattern cloned.
    CMapObject(const CMapObject& other);
    CMapObject& operator=(const CMapObject& other);
    // Deletes the pattern, then the stops.
    ~CMapObject() override;

    // Version 1, the blend list (stops with their classes), average, the pattern (null allowed).
    // Loading accepts only a pattern (cause 7 otherwise) that is a new object of this record.
    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;
    virtual void DeletePattern();

    // Deletes the own pattern, takes a clone of other's (none when other has none), copies average.
    CMapObject& AssignFrom(const CMapObject& other);
    // Deletes the own pattern and takes ownership of the given one (null allowed).
    void SetPattern(CPattern* newPattern);
    CPattern* GetPattern() const { return pattern; }

    uint32_t average = 0; // blend every stop, weighted by position, instead of bracketing the value
    uint32_t unusedWord = 0;

protected:
    // Loading: every stop must be of cls; otherwise the stops are deleted and cause 7 is raised.
    void CheckStopClass(const KTRuntimeClass* cls);

    CPattern* pattern = nullptr;
};

class CColorMap : public CMapObject {
    KT_DECLARE_SERIAL(CColorMap)
    CColorMap() = default;
    CColorMap(const CColorMap& other);
    CColorMap& operator=(const CColorMap& other);

    // Version 1, the map record, the base colour's record, the cached plainness and its valid flag.
    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;
    // The colour at a point; always true. Without stops or pattern, the base colour; without stops,
    // the pattern's own colour (a procedural pattern leaves out as it was); with stops, the stops
    // bracketing the pattern's value blended, or all stops averaged by position.
    bool ColorAt(void* context, const CVector& point, CColor& out) override;
    bool ColorAtF(void* context, const CSVector& point, CColor& out) override;
    // Cached after the first call: every stop plain, or the image pattern's answer, or the base colour's.
    bool IsPlain() const override;
    // The unweighted mean of the stops' base colours (position 0), or the base colour without stops.
    CColor GetAverageColor() const;

    const CColor& GetColor() const { return baseColor; }
    // Whether the stops are a gradient over a pattern (true with a pattern); a plain colour otherwise.
    bool IsKeyMode() const { return pattern != nullptr; }

    CColor baseColor;
    mutable uint32_t cachedPlain = 0;
    mutable uint32_t cacheValid = 0;
};

class CNormalMap : public CMapObject {
    KT_DECLARE_SERIAL(CNormalMap)
    CNormalMap() = default;
    CNormalMap(const CNormalMap& other);
    CNormalMap& operator=(const CNormalMap& other);

    // Version 1, the map record, amount, useSlopes, the (height, slope) record.
    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;
    // With stops: BlendNormal with the map's own amount (the argument is not used); without stops, the
    // pattern's bump function and its answer; otherwise false and the normal unchanged.
    bool NormalAt(void* context, const CVector& point, double amount, CVector& normal) override;
    bool NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal) override;

    // The perturbed normal, normalised (left alone without a pattern, unless averaging).
    bool BlendNormal(void* context, const CVector& point, CVector& normal) const;
    bool BlendNormalF(void* context, const CSVector& point, CSVector& normal) const;
    // The height the stops give a pattern value (the value itself without stops).
    double SlopeValue(double v) const;

    // The four sample directions of the slope method: a regular tetrahedron.
    static const CVector SlopeDirectionTable[4];

    float amount = 0.5f;
    uint32_t useSlopes = 0;
    CUVVector heightSlope; // (height, slope) of this map as a stop of the slope method

private:
    template <class V> bool Blend(void* context, const V& point, V& normal) const;
    template <class V> void AverageNormals(void* context, const V& point, V& normal) const;
    template <class V> void SlopeMethod(const V& point, V& normal) const;
};

// (2(h0 - h1) + s0 + s1) t^3 - (3(h0 - h1) + 2 s0 + s1) t^2 + s0 t + h0.
double HermiteStep(double t, double h0, double s0, double h1, double s1);
