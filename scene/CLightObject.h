#pragma once
// CLightObject: a point or directional light of the scene, with a colour, a distance attenuation, an
// optional radius for soft shadows and switches for on, shadows and highlights. It is a scene object so
// that it can be placed, animated, grouped and selected; the scene keeps its lights in a light list and
// its directional system lights in a system-light list. The renderers ask it for the direction,
// distance and attenuated colour of the light at a point.

#include <cstdint>

#include "foundation/CVector.h"
#include "movie/CColor.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"

class CSVectorArray;
class CTransform;
class KTTraceRay;

// What last blocked a light: the blocking render item and hit data of that shadow ray, and the blocking
// object. Each render worker keeps its own hints (a hint is never shared between threads); a stale
// hint only costs a repeated test.
struct CLightShadowHint {
    void* item = nullptr;
    CRayHitContext hitData;
    C3DObject* object = nullptr;
};

class CDrawingParameters;

class CLightObject : public C3DObject {
    KT_DECLARE_SERIAL(CLightObject)
public:
    static constexpr uint32_t kArchiveVersion = 2;

    // Light flags (lightFlags).
    static constexpr uint32_t kDirectional = 0x1;
    static constexpr uint32_t kOn = 0x2;
    static constexpr uint32_t kSceneLight = 0x4;
    // Read by the scene's shadow test as a pair.
    static constexpr uint32_t kShadowModeBits = 0x300;
    // Lights without a shadow test, highlights or visibility record.
    static constexpr uint32_t kPlainLight = 0x400;
    static constexpr uint32_t kJitteredSamples = 0x800;
    static constexpr uint32_t kCastsShadows = 0x4000;
    static constexpr uint32_t kSpecular = 0x8000;

    enum ChangeCode : int {
        changeOn = 2300,
        changeCastShadows = 2301,
        changeSpecular = 2302,
        changeColor = 2303,
        changeRadius = 2304,
    };
    static constexpr uint32_t kDefaultNameId = 21510;
    // Half the size of the light's glyph box.
    static constexpr double kGlyphHalfSize = 0.2;

    CLightObject();
    // The light's values and the blocking object of the hint; not the view-space values.
    CLightObject(const CLightObject& other);
    CLightObject& operator=(const CLightObject& other);
    ~CLightObject() override;

    // --- C3DObject overrides.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    // The path keys; in path mode the position (target) keys; then the rotation keys.
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    void SetTime(double t) override;
    // Nothing with geometry only (option non-zero); else the children's bounds and the glyph box.
    int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded) override;
    int UpdateBounds() override;
    uint32_t GetDefaultNameId() const override;
    int IsLight() const override;

    // --- OpenGL (the context is current; the model-view matrix holds the view).
    // Enables the GL light (GL_LIGHT0 + n) and sets its colours and its world position, which GL keeps
    // in eye coordinates; 1.
    virtual int SetupGLLight(uint32_t lightId);
    // The solid glyph under the pick names (the object, 0, 18, 0); 1.
    virtual int DrawLightGlyph(CDrawingParameters* parameters);
    // The glyph moved along z by the offset (the lighting trackball's system lights); 1.
    int DrawGlyphOffset(CDrawingParameters* parameters, double offset);
    // The wire-frame glyph seen in the views, drawn in the second pass only; in path mode a line to the
    // target, where the matrix is left for the glyphs that follow.
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;
    // The light's XAML element: a directional light as it is, a point or spot light inside a group that
    // its transform places. A hidden or switched-off light writes nothing.
    void WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) override;

    // --- Attenuation at a distance; direction is the unit vector from the lit point to the light.
    virtual float AttenuationF(const CVector& direction, double distance) const;
    virtual double Attenuation(const CVector& direction, double distance) const;

    // --- Properties (undoable).
    void SetOn(bool on);
    void SetCastShadows(bool on);
    void SetSpecular(bool on);
    void SetColor(const CColor& value);
    void SetRadius(double value);
    CColor GetColor() const { return color; }
    bool IsOn() const { return (lightFlags & kOn) != 0; }
    bool CastsShadows() const { return (lightFlags & kCastsShadows) != 0; }
    bool IsSpecular() const { return (lightFlags & kSpecular) != 0; }
    bool IsDirectional() const { return (lightFlags & kDirectional) != 0; }
    double GetRadius() const { return radius; }
    // The parent's bounds and the light's own change handling follow; nothing recorded.
    void MakeDirectional();
    void MakePoint();

    // --- Plain values (set by the scene, the import and the presets; nothing recorded).
    uint32_t GetLightFlags() const { return lightFlags; }
    void SetLightFlags(uint32_t flags) { lightFlags = flags; }
    CVector GetLightPosition() const { return position; }
    void SetLightPosition(const CVector& v) { position = v; }
    CVector GetDirection() const { return direction; }
    void SetDirection(const CVector& v) { direction = v; }
    double GetRange() const { return range; }
    void SetRange(double value) { range = value; }
    double GetFalloffExponent() const { return falloffExponent; }
    void SetFalloffExponent(double value) { falloffExponent = value; }
    double GetDirectionalDistance() const { return directionalDistance; }
    void SetDirectionalDistance(double value) { directionalDistance = value; }
    CVector GetWorldPosition() const { return worldPosition; }
    CVector GetWorldDirection() const { return worldDirection; }
    CVector GetViewPosition() const { return viewPosition; }
    CVector GetViewDirection() const { return viewDirection; }

    // --- Queries for renderers.
    // World position and direction; with a viewer also their view-space forms. Returns 1.
    int UpdateForViewer(const CTransform* viewer);
    // Places a directional light outside its parent's bounding sphere; 0 for a point light.
    int PlaceDirectional(const CTransform* viewer);
    // Makes lightRay the light ray from the point (world space): the light's attenuated colour, the unit
    // direction to the light, the point as origin and the light-ray flag. Returns the distance.
    double IlluminatePoint(const CVector& point, CRay& lightRay) const;
    // IlluminatePoint for the hit point of the hit ray.
    double IlluminateHit(const CRay& hitRay, CRay& lightRay) const;
    // The same with only a direction and a colour as outputs.
    double IlluminateAt(const CVector& point, CVector& outDirection, CColor& outColor) const;
    // Offsets on the light's sphere (one zero offset for a point source); coarse takes fewer.
    void BuildSampleSphere(CSVectorArray& samples, double distance, bool coarse) const;
    // IlluminatePoint toward one sample of the sphere; the colour is shared among the samples.
    double IlluminateSample(const CVector& point, const CSVectorArray& samples, int index,
                            CRay& lightRay) const;
    // The same in single precision and in the viewer's space (the view position), for the ray tracer.
    float IlluminatePointF(const CSVector& point, KTTraceRay& lightRay) const;
    float IlluminateHitF(const KTTraceRay& hitRay, KTTraceRay& lightRay) const;
    float IlluminateSampleF(const CSVector& point, const CSVectorArray& samples, int index,
                            KTTraceRay& lightRay) const;

    // --- Shadow hints. The forms with a hint write only the caller's (per-worker) record.
    void StoreShadowHint(const CRay& ray) { StoreShadowHint(ray, shadowHint); }
    void RestoreShadowHint(CRay& ray) const { RestoreShadowHint(ray, shadowHint); }
    static void StoreShadowHint(const CRay& ray, CLightShadowHint& hint);
    static void RestoreShadowHint(CRay& ray, const CLightShadowHint& hint);
    CLightShadowHint& GetShadowHint() { return shadowHint; }

private:
    void CopyLightValues(const CLightObject& other);
    bool ApplyLightRecord(KTUndoData* record);
    void SetFlag(uint32_t bit, bool on, int code);
    double IlluminateToward(const CVector& point, const CVector& target, CVector& outDirection,
                            CColor& outColor) const;
    float IlluminateTowardF(const CSVector& point, const CSVector& target, float share,
                            KTTraceRay& ray) const;

    double radius = 0.0;
    CLightShadowHint shadowHint;
    CVector position;
    CColor color{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    CVector direction{0.0, 0.0, -1.0};
    double range = 0.0;
    double falloffExponent = 0.0;
    CVector worldPosition;
    CVector worldDirection;
    uint32_t lightFlags = 0xC202;
    double directionalDistance = 0.0;
    CVector viewPosition;
    CVector viewDirection;
};
