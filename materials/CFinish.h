#pragma once
// CFinish: the look of a surface at one moment — an ambient colour, the lighting terms (diffuse with
// brilliance and random grain, phong and specular highlights, a metallic tint, thin-film iridescence), a
// reflection colour, a pigment colour map, a normal map and a texture image. Materials keep one per key
// and one blended from the two keys around the current time.
//
// Every shading term exists in double precision (CVector) and in single precision (CSVector) with the
// same formulas, and adds into the red, green and blue of an accumulating colour.
//
// Threads: the shading terms only read the finish (the grain draws from the calling thread's random
// generator), so render threads may share a finish.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "materials/patterns/CMapObject.h"
#include "movie/CColor.h"
#include "movie/KTMemoryDIB.h"

class CFinish : public KTObject {
    KT_DECLARE_SERIAL(CFinish)
public:
    // Flags. Two-sided is set by importers and kept; nothing here reads it.
    static constexpr uint32_t kTwoSided = 0x1;
    static constexpr uint32_t kTextureReplaced = 0x2;
    // Side of the texture image RenderTexture draws.
    static constexpr int kTextureSize = 256;

    CFinish();
    CFinish(const CFinish& other);
    // Deep copy; raises kTextureReplaced when the texture held an image before or holds one after.
    CFinish& operator=(const CFinish& other);
    ~CFinish() override;

    void Serialize(KTArchive& ar) override;
    // A new copy the caller owns.
    virtual CFinish* Clone() const;
    // An object reference that must be a CFinish (or null).
    static CFinish* ReadFromArchive(KTArchive& ar);

    void SetColorMap(const CColorMap& map) { colorMap = map; }
    void SetNormalMap(const CNormalMap& map) { normalMap = map; }

    CColor GetAmbientColor() const;
    // The colour map's average (or base) colour, all five channels times diffuse.
    CColor GetPigmentColor() const;
    // Grey of the phong amount.
    CColor GetHighlightColor() const;
    CColor GetReflectionColor() const;
    // phongSize × 128 / 30.
    float GetGLShininess() const;

    bool IsLit() const { return diffuse != 0 || specular != 0 || phong != 0; }
    bool HasPhong() const { return phong != 0; }
    bool HasSpecular() const { return specular != 0; }
    bool HasIridescence() const { return irid != 0; }
    bool HasReflection() const;
    bool HasTexture() const { return texture.IsValid(); }
    // The colour map's pattern is an image pattern.
    bool UsesImagePattern() const;

    // The lighting values within 0.00001 and the two colours within 0.00001 per channel; the maps and
    // the texture are not compared.
    static bool IsEqual(const CFinish& a, const CFinish& b);
    // The blend of this finish toward other by f into out (maps untouched); the image blend's result,
    // 0 when neither finish holds an image.
    int Blend(float f, const CFinish& other, CFinish& out) const;

    // L towards the light, N the normal, D the ray direction, V the half-vector direction, all unit.
    void AddDiffuse(const CVector& L, const CVector& N, const CColor& light, const CColor& pigment,
                    double attenuation, CColor& out) const;
    void AddDiffuse(const CSVector& L, const CSVector& N, const CColor& light, const CColor& pigment,
                    float attenuation, CColor& out) const;
    void AddPhong(const CVector& L, const CVector& D, const CVector& N, const CColor& light,
                  const CColor& pigment, CColor& out) const;
    void AddPhong(const CSVector& L, const CSVector& D, const CSVector& N, const CColor& light,
                  const CColor& pigment, CColor& out) const;
    void AddSpecular(const CVector& L, const CVector& V, const CVector& N, const CColor& light,
                     const CColor& pigment, CColor& out) const;
    void AddSpecular(const CSVector& L, const CSVector& V, const CSVector& N, const CColor& light,
                     const CColor& pigment, CColor& out) const;
    // P the surface point; the single-precision form turns it into floats.
    void AddIridescence(const CVector& L, const CVector& N, const CVector& P, CColor& out) const;
    void AddIridescence(const CSVector& L, const CSVector& N, const CVector& P, CColor& out) const;

    // Called after each row of RenderTexture with the percentage done; may be null.
    using ProgressCallback = void (*)(void* context, int percent);
    // Rebuilds the texture image from the maps and the lighting terms.
    void RenderTexture(ProgressCallback progress = nullptr, void* context = nullptr);

    CRGBColor ambient{0.1f, 0.1f, 0.1f};
    float brilliance = 1.0f;
    float diffuse = 0.6f;
    float crand = 0.0f;
    float irid = 0.0f;
    float iridThickness = 0.0f;
    float iridTurbulence = 0.0f;
    float metallic = 0.0f;
    float phong = 1.0f;
    float phongSize = 20.0f;
    CRGBColor reflection;
    float specularSize = 20.0f;
    float specular = 0.0f;
    uint32_t flags = 0;
    CColorMap colorMap;
    CNormalMap normalMap;
    KTMemoryDIB texture;

private:
    void ReadVersion1Body(KTArchive& ar);
    // The texture becomes the image pattern's image scaled to the texture size.
    void CopyPatternImage();
};

KTObject* CreateFinish();
