#pragma once
// KTTraceRay: the single-precision ray record of the scene ray tracer — what the ray brings back, where
// it goes, what it hit and where, the colours the material works with, the slab-test data of the
// hierarchy walk and the transparent objects the ray is inside (its media).
//
// A ray belongs to one tracing thread. Its media list is a plain list of borrowed pointers: it holds no
// references and records nothing.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "movie/CColor.h"

class C3DObject;
class CTransform;
class KTScenePolygon;

class KTTraceRay {
public:
    // Ray kinds (flags).
    static constexpr uint32_t kColorMapFiltered = 0x1;
    static constexpr uint32_t kLightRay = 0x2;
    static constexpr uint32_t kReflectedRay = 0x4;
    static constexpr uint32_t kTextureCoordinate = 0x8;
    static constexpr uint32_t kTransmittedRay = 0x10000;
    static constexpr uint32_t kTotalReflectionBits = 0x60000;
    // Hit distance after a reset and of a ray that left the scene.
    static constexpr float kNoHit = 1e17f;
    static constexpr float kLeftScene = 1e7f;

    KTTraceRay() { Reset(); }
    KTTraceRay(const KTTraceRay&) = default;
    KTTraceRay& operator=(const KTTraceRay&) = default;

    KTTraceRay* Clone() const { return new KTTraceRay(*this); }

    // Weight and surface factor 1, distance 1e17, flags 0, nothing hit, colours black, filter white,
    // no media.
    void Reset();
    // The slab-test data from origin and direction.
    void Prepare();

    void ClearMedia() {
        media.clear();
        currentMedium = nullptr;
    }
    void SetMedium(C3DObject* object) {
        ClearMedia();
        if (object) {
            media.push_back(object);
            currentMedium = object;
        }
    }
    void CopyMedia(const KTTraceRay& other);
    bool IsInside(const C3DObject* object) const;
    // Enters or leaves the object; the ratio of the refractive indices across its surface.
    float ToggleMedium(C3DObject* object);
    const std::vector<C3DObject*>& GetMedia() const { return media; }
    C3DObject* GetCurrentMedium() const { return currentMedium; }

    // The five channels of the result colour squared.
    CColor SquaredColor() const {
        return CColor(color.m_red * color.m_red, color.m_green * color.m_green, color.m_blue * color.m_blue,
                      color.m_extra * color.m_extra, color.m_transparency * color.m_transparency);
    }

    // The result colour.
    CColor color;
    CSVector direction;
    CSVector origin;
    // Barycentric weights of a polygon hit.
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
    float distance = kNoHit;
    CSVector hitPoint;
    CSVector normal;
    KTScenePolygon* hitPolygon = nullptr;
    C3DObject* hitObject = nullptr;
    KTScenePolygon* originPolygon = nullptr;
    // The last analytic primitive that reported a shadow hit, and its instance value.
    C3DObject* analyticObject = nullptr;
    int32_t analyticInstance = 0;
    C3DObject* nextMedium = nullptr;
    float surfaceFactor = 1.0f;
    float weight = 1.0f;
    float texture[2] = {0.0f, 0.0f};
    CSVector localHitPoint;
    CSVector shadingNormal;
    CColor surfaceColor;
    CColor filterColor;
    CSVector reciprocal;
    CBVector nonZero;
    CSVector slabOrigin;
    CBVector positive;
    uint32_t flags = 0;
    // The nearest transparent occluder found by a shadow search so far.
    float shadowDistance = kNoHit;
    // The last exact shape this ray missed (the object and its placement) and the origin, direction and
    // limit it missed with: the same test again gives the same miss. Cleared by Reset.
    const C3DObject* exactMissObject = nullptr;
    const CTransform* exactMissTransform = nullptr;
    CSVector exactMissOrigin;
    CSVector exactMissDirection;
    double exactMissLimit = 0.0;

private:
    std::vector<C3DObject*> media;
    C3DObject* currentMedium = nullptr;
};
