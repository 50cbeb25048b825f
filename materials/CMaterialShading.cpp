// The material's shading of a scene ray tracer hit and its filtering of light through the surface.

#include <algorithm>
#include <cmath>

#include "materials/CMaterial.h"
#include "render/CTraceState.h"
#include "render/KTSceneRayTracer.h"
#include "render/KTTraceRay.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"
#include "scene/CSceneObject.h"

namespace {

void MultiplyChannels(CColor& a, const CColor& b) {
    a.m_red *= b.m_red;
    a.m_green *= b.m_green;
    a.m_blue *= b.m_blue;
    a.m_extra *= b.m_extra;
    a.m_transparency *= b.m_transparency;
}

} // namespace

// A nonzero lightTest asks only how much light the surface lets through; zero asks for its full
// colour.
void CMaterial::Shade(KTSceneRayTracer& tracer, int lightTest) const {
    if (lightTest)
        FilterLight(tracer);
    else
        ShadeSurface(tracer);
}

// Shades the top ray in a fixed order: normal, surface colour, ambient light, lamps, then
// reflected and transmitted rays. The perturbed normal lasts only while this runs, so each return
// after the change puts the saved one back.
void CMaterial::ShadeSurface(KTSceneRayTracer& tracer) const {
    KTTraceRay* ray = tracer.GetTopRay();
    if (!ray)
        return;
    const CSVector saved = ray->shadingNormal;
    PerturbNormal(ray, ray->localHitPoint, ray->shadingNormal);
    const bool lightRay = (ray->flags & KTTraceRay::kLightRay) != 0;
    bool opaque = true;
    // If no colour is reported, filterColor and nextMedium stay as they were and shading goes on
    // with the ray's surfaceColor.
    if (GetColorAt(ray, ray->localHitPoint, ray->surfaceColor, opaque)) {
        // A light ray meeting a map that is not opaque takes the map's colour as its result, with
        // no ambient or lamp light added.
        if (lightRay && !opaque) {
            ray->color = ray->surfaceColor;
            ray->shadingNormal = saved;
            return;
        }
        MultiplyChannels(ray->filterColor, ray->surfaceColor);
        // A null nextMedium also keeps TraceTransmission from being called below.
        ray->nextMedium = (opaque || lightRay) ? nullptr : ray->hitObject;
    }
    // The part of the surface that passes light on gets no ambient or lamp light. With m_extra
    // 0.2, transparency 0.5 and factor 1, w is 0.3. The cap at 1 keeps w from turning negative.
    const float s = std::min(1.0f, ray->surfaceColor.m_extra + ray->surfaceColor.m_transparency);
    const float w = (1.0f - s) * ray->surfaceFactor;
    if (const CSceneObject* scene = tracer.GetScene()) {
        const CColor ambient = scene->GetAmbientColor();
        ray->color.m_red += ray->surfaceColor.m_red * finish.ambient.m_red * ambient.m_red * w;
        ray->color.m_green += ray->surfaceColor.m_green * finish.ambient.m_green * ambient.m_green * w;
        ray->color.m_blue += ray->surfaceColor.m_blue * finish.ambient.m_blue * ambient.m_blue * w;
    }
    if (finish.IsLit())
        tracer.ShadeLights(finish, w);
    // The light loop used the stack above this ray; the ray record itself is where it was.
    ray = tracer.GetTopRay();
    if (!(tracer.flags & KTSceneRayTracer::kNoSecondaryRays) && !lightRay) {
        if (finish.HasReflection()) {
            const CColor r = finish.GetReflectionColor();
            // The strongest channel goes along with the colour: 0.1, 0.4, 0.2 passes 0.4.
            tracer.TraceReflection(r, std::max({r.m_red, r.m_green, r.m_blue}));
        }
        if (ray->nextMedium)
            tracer.TraceTransmission(finish);
    }
    ray->shadingNormal = saved;
}

// Scales the light passing the surface. The factor starts at 1, is replaced by a positive
// refraction factor, and inside the object by the attenuation if that is set.
void CMaterial::FilterLight(KTSceneRayTracer& tracer) const {
    KTTraceRay* ray = tracer.GetTopRay();
    if (!ray)
        return;
    C3DObject* object = ray->hitObject;
    float f = 1.0f;
    if (object && object->GetRefractionFactor() > 0.0)
        f = float(object->GetRefractionFactor());
    if (object && ray->IsInside(object)) {
        const double p = object->GetAttenuationExponent(), d = object->GetAttenuationRange();
        // The factor is one half at distance d and falls beyond it: distance 20 with d 10 and p 2
        // gives 1 / (1 + 4) = 0.2. A range near zero is skipped as it would divide by zero.
        if (p > 0.0 && std::fabs(d) > 1e-10)
            f = float(1.0 / (1.0 + std::pow(double(ray->distance) / d, p)));
    }
    bool opaque = true;
    // A map colour replaces the factor f altogether, and the flag marks that the map did the
    // filtering.
    if (GetColorAt(ray, ray->localHitPoint, ray->surfaceColor, opaque)) {
        ray->nextMedium = opaque ? nullptr : object;
        MultiplyChannels(ray->filterColor, ray->surfaceColor);
        ray->flags |= KTTraceRay::kColorMapFiltered;
    } else {
        ray->filterColor =
            CColor(ray->filterColor.m_red * f, ray->filterColor.m_green * f, ray->filterColor.m_blue * f,
                   ray->filterColor.m_extra * f, ray->filterColor.m_transparency * f);
    }
}

// --- The scene model's double-precision tracer

namespace {

// Flips a normal that points along the ray, so that it looks back at the viewer; one at a right
// angle to the ray is left alone.
void FaceTheRay(CRay& ray) {
    if (ray.direction.x * ray.normal.x + ray.direction.y * ray.normal.y + ray.direction.z * ray.normal.z > 0.0)
        ray.normal = -ray.normal;
}

void AddAmbient(CRay& ray, const CFinish& finish, const CSceneObject* scene, double w) {
    if (!scene)
        return;
    const CColor ambient = scene->GetAmbientColor();
    const CColor& s = ray.thirdColor;
    ray.color.m_red += float(s.m_red * finish.ambient.m_red * ambient.m_red * w);
    ray.color.m_green += float(s.m_green * finish.ambient.m_green * ambient.m_green * w);
    ray.color.m_blue += float(s.m_blue * finish.ambient.m_blue * ambient.m_blue * w);
}

} // namespace

void CMaterial::Shade(CTraceState* context, int lightTest) const {
    if (lightTest)
        FilterLight(context);
    else
        ShadeSurface(context);
}

// Follows the same steps as the KTSceneRayTracer overload, but turns the normal towards the ray
// and needs a scene for ambient light, lamps and secondary rays.
void CMaterial::ShadeSurface(CTraceState* context) const {
    CRay* ray = context ? context->GetCurrentRay() : nullptr;
    if (!ray)
        return;
    CSceneObject* scene = context->GetScene();
    const CVector saved = ray->normal;
    PerturbNormal(ray, ray->vectorA, ray->normal);
    // Comes after the perturbation, which may itself tip the normal away. The saved normal was
    // taken before both steps, so restoring it undoes both.
    FaceTheRay(*ray);
    const bool lightRay = (ray->flags & CRay::kLightRay) != 0;
    bool opaque = true;
    if (GetColorAt(ray, ray->vectorA, ray->thirdColor, opaque)) {
        if (lightRay && !opaque) {
            ray->color = ray->thirdColor;
            ray->normal = saved;
            return;
        }
        MultiplyChannels(ray->filterColor, ray->thirdColor);
        ray->mediumObject = (opaque || lightRay) ? nullptr : ray->hitObject;
    }
    // As in the other tracer, the cap keeps the weight from going below zero.
    const double s = std::min(1.0, double(ray->thirdColor.m_extra) + ray->thirdColor.m_transparency);
    const double w = (1.0 - s) * ray->weight;
    AddAmbient(*ray, finish, scene, w);
    if (scene && finish.IsLit())
        scene->TraceLights(finish, context, w);
    if (scene && !(context->flags & CTraceState::kEnvironmentOnly) && !lightRay) {
        if (finish.HasReflection()) {
            const CColor r = finish.GetReflectionColor();
            scene->TraceReflection(r, context, std::max({r.m_red, r.m_green, r.m_blue}));
        }
        if (ray->mediumObject)
            scene->TraceRefraction(finish, context);
    }
    ray->normal = saved;
}

void CMaterial::FilterLight(CTraceState* context) const {
    CRay* ray = context ? context->GetCurrentRay() : nullptr;
    if (!ray)
        return;
    C3DObject* object = ray->hitObject;
    double f = 1.0;
    if (object && object->GetRefractionFactor() > 0.0)
        f = object->GetRefractionFactor();
    if (object && ray->IsInside(object)) {
        const double p = object->GetAttenuationExponent(), d = object->GetAttenuationRange();
        if (p > 0.0 && std::fabs(d) > 1e-10)
            f = 1.0 / (1.0 + std::pow(ray->distance / d, p));
    }
    bool opaque = true;
    if (GetColorAt(ray, ray->vectorA, ray->thirdColor, opaque)) {
        ray->mediumObject = opaque ? nullptr : object;
        MultiplyChannels(ray->filterColor, ray->thirdColor);
        ray->flags |= CRay::kMapFiltered;
    } else {
        const float ff = float(f);
        CColor& c = ray->filterColor;
        c = CColor(c.m_red * ff, c.m_green * ff, c.m_blue * ff, c.m_extra * ff, c.m_transparency * ff);
    }
    // Caustics: light passing the surface steeply is let through more, by |d · n|^c + 1 on the filter's
    // transmission (c from the object; a factor that is not finite leaves it).
    const double c = object ? object->GetShadingExponent() : 0.0;
    // An exponent of zero must be skipped, because anything to the power 0 is 1 and the factor
    // would become 2. With c 2, a |d · n| of 0.5 gives 1.25 and a head-on hit gives 2.
    if (c != 0.0) {
        // Perturbed in a copy, so the ray's own normal stays as it was.
        CVector n = ray->normal;
        PerturbNormal(ray, ray->vectorA, n);
        const double e = std::pow(std::fabs(ray->direction.Dot(n)), c) + 1.0;
        // A grazing hit with a negative exponent makes the power infinite, which would spoil the
        // filter.
        if (std::isfinite(e)) {
            ray->filterColor.m_extra = float(ray->filterColor.m_extra * e);
            ray->filterColor.m_transparency = float(ray->filterColor.m_transparency * e);
        }
    }
}

// Shades with full weight and the thirdColor already on the ray: no map lookup, no perturbed
// normal and no transmission. Unlike ShadeSurface it leaves the normal turned towards the ray.
void CMaterial::ShadePlainFinish(CTraceState* context) const {
    CRay* ray = context ? context->GetCurrentRay() : nullptr;
    if (!ray)
        return;
    CSceneObject* scene = context->GetScene();
    FaceTheRay(*ray);
    AddAmbient(*ray, finish, scene, 1.0);
    if (!scene)
        return;
    if (finish.IsLit())
        scene->TraceLights(finish, context, 1.0);
    if (finish.HasReflection()) {
        const CColor r = finish.GetReflectionColor();
        const float largest = std::max({r.m_red, r.m_green, r.m_blue});
        // Reflections whose strongest channel is 0.02 or less are not traced, which saves a ray
        // that would hardly show.
        if (largest > 0.02f)
            scene->TraceReflection(r, context, largest);
    }
}

// Stores the perturbed normal in vectorB and the colour in thirdColor without shading, leaving
// ray.normal out of it. The result tells whether a colour was found; the opacity is dropped.
int CMaterial::PrepareTraceHit(CRay& ray) const {
    PerturbNormal(&ray, ray.vectorA, ray.vectorB);
    bool opaque = true;
    return GetColorAt(&ray, ray.vectorA, ray.thirdColor, opaque);
}
