#pragma once
// CSpotLightObject: a light that shines into a cone around its direction: full strength inside the
// hotspot cone, a smooth fade out to the fall-off cone, nothing beyond, and a power of the cosine to the
// axis on top. Everything else is the point light's behaviour.

#include "scene/CLightObject.h"

class CSpotLightObject : public CLightObject {
    KT_DECLARE_SERIAL(CSpotLightObject)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    static constexpr double kDefaultAngle = 0.35;

    enum SpotChangeCode : int {
        changeConeAngle = 3300,
        changeFalloffAngle = 3301,
        changeSpotExponent = 3302,
    };
    static constexpr uint32_t kDefaultNameId = 21511;

    CSpotLightObject();
    CSpotLightObject(const CSpotLightObject& other);
    CSpotLightObject& operator=(const CSpotLightObject& other);
    ~CSpotLightObject() override;

    // The light's record, then version 1 and the three values (angles in radians).
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded) override;
    int UpdateBounds() override;
    uint32_t GetDefaultNameId() const override;

    // The spot factor times the light's attenuation: world direction in the double form, view direction
    // in the float form.
    double Attenuation(const CVector& direction, double distance) const override;
    float AttenuationF(const CVector& direction, double distance) const override;

    // The spot light in GL (cut-off and exponent of the hotspot) and its lamp-and-shade glyphs.
    int SetupGLLight(uint32_t lightId) override;
    int DrawLightGlyph(CDrawingParameters* parameters) override;
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;

    // Angles are set in degrees (the undo records hold degrees too) and kept in radians.
    void SetConeAngle(double degrees);
    void SetFalloffAngle(double degrees);
    void SetSpotExponent(double value);
    double GetConeAngle() const { return coneAngle; }
    double GetFalloffAngle() const { return falloffAngle; }
    double GetSpotExponent() const { return spotExponent; }
    double GetCosConeAngle() const { return cosConeAngle; }
    double GetCosFalloffAngle() const { return cosFalloffAngle; }

    // 0 below e0, 1 from e1 on, else t²(3 − 2t) with t = (x − e0) / (e1 − e0).
    static double SmoothStep(double e0, double e1, double x);

private:
    void CopySpotValues(const CSpotLightObject& other);
    bool ApplySpotRecord(KTUndoData* record);
    double SpotFactor(const CVector& axis, const CVector& toLight) const;

    double cosConeAngle;
    double cosFalloffAngle;
    double coneAngle = kDefaultAngle;
    double falloffAngle = kDefaultAngle;
    double spotExponent = 1.0;
};
