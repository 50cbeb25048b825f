// The scene's double-precision ray tracing: the walk over the children, missed rays, the light loop with
// area-light samples and transparent shadows, reflected and refracted rays, and the scene's hierarchy.
// Everything works in world space on the trace state's current ray; the scene is only read.

#include <algorithm>
#include <cmath>

#include "geometry/CSVectorArray.h"
#include "materials/CEnvironment.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "render/CBoundingBoxTree.h"
#include "render/CTraceState.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CLightObject.h"
#include "scene/CRay.h"
#include "scene/CSceneObject.h"

using c3dobject::EachChild;

namespace {

// The distance TraceRay gives a ray that hits nothing. TraceReflection compares with it for
// equality, so both must use this same constant.
constexpr double kMissDistance = 1e7;
// Light whose colour channels all lie below this counts as too weak to follow.
constexpr float kVisible = 0.003f;
// Children with this flag get no leaf in the bounds tree, so a search through the tree has to test
// them separately.
constexpr uint32_t kExcludedFromTree = 0x800000;

double DotOf(const CVector& a, const CVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Absolute values are compared, so a strongly negative channel keeps a colour from counting as
// dark.
bool AllBelow(const CColor& c, float t) {
    return std::fabs(c.m_red) < t && std::fabs(c.m_green) < t && std::fabs(c.m_blue) < t;
}

// List entries that are not lights are passed over; CountOf still counts them, so its result is an
// upper bound for the lights visited here.
template <class F> void EachLight(C3DObjectList* list, F f) {
    if (!list)
        return;
    for (KTPosition pos = list->GetHeadPosition(); pos;)
        if (auto* light = dynamic_cast<CLightObject*>(list->GetNext(pos)))
            f(light);
}

int CountOf(C3DObjectList* list) {
    return list ? list->GetCount() : 0;
}

} // namespace

bool CSceneObject::IntersectSceneChildren(CTraceState* stack) {
    bool hit = false;
    if (GetBoundsTree()) {
        hit = IntersectRayChildren(stack, &renderTransform);
        EachChild(GetChildren(), [&](C3DObject* child) {
            // The call stands to the left of the "or" so that it runs even after an earlier hit;
            // otherwise a nearer child later in the list would be missed.
            if (child->GetObjectFlags() & kExcludedFromTree)
                hit = child->IntersectRayChildrenInRenderSpace(stack) || hit;
        });
        return hit;
    }
    EachChild(GetChildren(), [&](C3DObject* child) { hit = child->IntersectRayChildrenInRenderSpace(stack) || hit; });
    return hit;
}

void CSceneObject::TraceRay(CTraceState* stack) {
    CRay* ray = stack ? stack->GetCurrentRay() : nullptr;
    if (!ray)
        return;
    const int i = stack->GetCurrentIndex();
    // Ends the recursion of reflected and refracted rays, either by depth or because the ray would
    // add too little. The ray's colour is left as it was.
    if (i >= maximumTraceDepth || ray->weight < traceThreshold)
        return;
    // The scene itself as hit object means that nothing has been hit; the test after the search
    // relies on this.
    ray->hitObject = this;
    if (!(stack->flags & CTraceState::kHitKnown))
        IntersectSceneChildren(stack);
    if (ray->hitObject == this) {
        ray->distance = kMissDistance;
        // A missed ray at index 0 may leave with only its distance set, for a caller that fills in
        // the background itself. Deeper rays are still shaded, since their colour goes into the
        // surface that sent them.
        if ((stack->flags & CTraceState::kMissUnshaded) && i == 0)
            return;
        ShadeMissedRay(stack, *ray);
        return;
    }
    ShadeRayHit(stack);
}

void CSceneObject::ShadeMissedRay(CTraceState*, CRay& ray) const {
    ray.color = backgroundColor;
    const bool environmentBackground = (sceneFlags & kEnvironmentBackground) != 0;
    // Without an environment background, a refracted ray that leaves the scene returns black with
    // full transparency instead of the background colour.
    if ((ray.flags & CRay::kRefractedRay) && !environmentBackground)
        ray.color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // Reflected rays see the environment even when it is not shown as the background.
    if (environment && ((ray.flags & CRay::kReflectedRay) || environmentBackground))
        environment->ColorAlongRay(&ray, ray.direction, ray.color);
}

void CSceneObject::ShadeRayHit(CTraceState* stack) {
    CRay* ray = stack->GetCurrentRay();
    if (!ray || !ray->hitObject)
        return;
    // Room for the light records is made before the object is shaded, with one place for each
    // entry of both lists.
    ray->SetLightCount(CountOf(systemLights) + CountOf(lights));
    C3DObject* object = ray->hitObject;
    object->ComputeHitSurfaceInRenderSpace(stack);
    object->ShadeHit(stack, 0);
}

void CSceneObject::TraceLights(const CFinish& finish, CTraceState* stack, double weight) {
    if (CountOf(systemLights) + CountOf(lights) == 0 || stack->GetCurrentIndex() > maximumTraceDepth + 10)
        return;
    CRay* hit = stack->GetCurrentRay();
    if (!hit)
        return;
    // One pushed ray serves all lights and samples. It has to stay the current ray during the
    // loop, because TestShadow works on the current ray, and it is popped at the end.
    CRay* lightRay = stack->PushRay();
    if (!lightRay)
        return;
    lightRay->flags |= CRay::kLightRay;
    CVector view;
    if (finish.specular != 0.0f)
        view = -hit->direction;
    int number = 0;
    auto contribute = [&](CLightObject* light) {
        // Only lights that are on take a number, and the numbering runs on from the system lights
        // to the scene's own, so it matches no list position.
        if (light->GetLightFlags() & CLightObject::kOn)
            AddLightContribution(light, *lightRay, *hit, number++, view, finish, stack, weight);
    };
    EachLight(systemLights, contribute);
    EachLight(lights, contribute);
    stack->PopRay();
}

void CSceneObject::AddLightContribution(CLightObject* light, CRay& lightRay, CRay& hitRay, int number,
                                        const CVector& view, const CFinish& finish, CTraceState* stack,
                                        double weight) {
    CSVectorArray& samples = stack->GetSampleArray();
    const CVector toLight = light->GetWorldPosition() - hitRay.hitPoint;
    light->BuildSampleSphere(samples, toLight.Length(), (stack->flags & CTraceState::kCoarse) != 0);
    // A light that yields no samples is still evaluated once.
    const int n = std::max(samples.GetSize(), 1);
    // Many faint samples can add up to visible light, so the limit falls with their number: 16
    // samples give 0.003 / 4 = 0.00075.
    const float threshold = std::min(kVisible, kVisible / std::sqrt(float(n)));
    const uint32_t lightFlags = light->GetLightFlags();
    const bool environmentOnly = (stack->flags & CTraceState::kEnvironmentOnly) != 0;
    for (int i = 0; i < n; ++i) {
        // The shadow test moves the ray's origin and filters its colour, so each sample starts
        // from a fresh ray.
        lightRay.Reset();
        lightRay.SetMedium(stack->GetMedium());
        lightRay.distance = light->IlluminateSample(hitRay.hitPoint, samples, i, lightRay);
        lightRay.flags |= CRay::kLightRay;
        const CColor& c = lightRay.color;
        if (c.m_red <= threshold && c.m_green <= threshold && c.m_blue <= threshold)
            continue;
        if (!environmentOnly) {
            // A sample behind the surface cannot light it, and dropping it here saves the shadow
            // test.
            if (DotOf(lightRay.direction, hitRay.normal) < 1e-10)
                continue;
            lightRay.CopyMedia(hitRay);
        }
        if (!(lightFlags & CLightObject::kPlainLight)) {
            if (!environmentOnly && (lightFlags & CLightObject::kCastsShadows))
                TestShadowWithBias(light, stack);
            // The record takes the colour after the shadow test has filtered it but before the
            // second threshold test, so a blocked sample is recorded too.
            if (CRayLightRecord* record = hitRay.GetLightRecord(number)) {
                record->value = 1.0f;
                record->color = lightRay.color;
            }
        }
        // Tested again because shadows may have darkened the colour since the first test.
        const CColor& lc = lightRay.color;
        if (!(lc.m_red > threshold || lc.m_green > threshold || lc.m_blue > threshold))
            continue;
        const CVector& L = lightRay.direction;
        const CVector& N = hitRay.normal;
        if (finish.IsLit())
            finish.AddDiffuse(L, N, lc, hitRay.thirdColor, weight, hitRay.color);
        if ((lightFlags & CLightObject::kSpecular) && !(lightFlags & CLightObject::kPlainLight)) {
            finish.AddPhong(L, hitRay.direction, N, lc, hitRay.thirdColor, hitRay.color);
            finish.AddSpecular(L, view, N, lc, hitRay.thirdColor, hitRay.color);
        }
        // Takes no light colour, unlike the terms above, but is still reached only by samples that
        // passed both threshold tests.
        finish.AddIridescence(L, N, hitRay.hitPoint, hitRay.color);
    }
}

// Returns true when the light is fully blocked. Otherwise the current ray's colour holds what the
// transparent occluders let through. On entry the ray must start at the lit point, with its
// distance set to that of the light.
bool CSceneObject::TestShadow(CLightObject* light, CTraceState* stack) {
    CRay* ray = stack->GetCurrentRay();
    if (!ray || (GetObjectFlags() & kCastsNoShadow) || (light->GetObjectFlags() & kCastsNoShadow))
        return false;
    ray->flags |= CRay::kLightRay;
    CLightShadowHint& hint = stack->GetShadowHint(light);
    double remaining = ray->distance;
    // Every occluder between the point and the light filters the light, nearest first, until the light
    // is blocked or nothing is left in between.
    for (int guard = 0; guard < 1024; ++guard) {
        // The search range is the stretch still left to the light, so objects behind the light
        // cast no shadow.
        ray->distance = remaining;
        ray->hitObject = nullptr;
        ray->hitItem = nullptr;
        ray->hitMaterial = nullptr;
        bool found = false;
        // The last blocker of this light (for this thread) first: a hit there shortens the search.
        if (hint.object && !(hint.object->GetObjectFlags() & kCastsNoShadow))
            found = hint.object->IntersectRayChildrenInRenderSpace(stack);
        EachChild(GetChildren(), [&](C3DObject* child) {
            if (!(child->GetObjectFlags() & kCastsNoShadow))
                found = child->IntersectRayChildrenInRenderSpace(stack) || found;
        });
        if (!found || !ray->hitObject)
            return false;
        const double travelled = ray->distance;
        if (IsShadowed(stack)) {
            // Remembered so that the next test of this light can begin with the same object.
            hint.object = ray->hitObject;
            CLightObject::StoreShadowHint(*ray, hint);
            return true;
        }
        // The ray goes on from the occluder just passed. With the light 10 away and glass at 4,
        // the next round starts at the glass and searches 6.
        remaining -= travelled;
        ray->origin = ray->hitPoint;
        if (!(remaining > 1e-6))
            return false;
    }
    return false;
}

// Decides whether the occluder just hit stops the light, and filters the ray's colour by it if
// not. The colour is cleared first, so an early return for an opaque object leaves the ray black.
bool CSceneObject::IsShadowed(CTraceState* stack) {
    CRay* ray = stack->GetCurrentRay();
    const CColor saved = ray->color;
    ray->color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    CMaterial* material = ray->hitMaterial;
    // A hit without a material of its own falls back to the object's first surface; if there is
    // none either, the object blocks.
    if (!material && ray->hitObject && ray->hitObject->GetSurfaceCount() > 0)
        material = ray->hitObject->GetSurfaceMaterial(0);
    if (!material || material->IsOpaque())
        return true;
    const double weight = ray->weight;
    const CVector origin = ray->origin, direction = ray->direction;
    const double distance = ray->distance;
    // The occluder is shaded to learn its colour and transparency. Weight 0 passes on to reflected
    // and refracted rays, so TraceRay drops them at once when traceThreshold is positive. The
    // fields saved above are put back because TestShadow still needs them.
    ray->weight = 0.0;
    ShadeRayHit(stack);
    ray->weight = weight;
    ray->origin = origin;
    ray->direction = direction;
    ray->distance = distance;
    const CColor& h = ray->color;
    CColor passing = saved;
    // The coloured share and the clear share both pass light. Red light of 0.8 through a surface
    // with red 0.5, extra 0.6 and transparency 0.2 becomes 0.8 * (0.3 + 0.2) = 0.4.
    passing.m_red = saved.m_red * (h.m_red * h.m_extra + h.m_transparency);
    passing.m_green = saved.m_green * (h.m_green * h.m_extra + h.m_transparency);
    passing.m_blue = saved.m_blue * (h.m_blue * h.m_extra + h.m_transparency);
    ray->color = passing;
    ContinueShadowRay(stack, true);
    return AllBelow(ray->color, kVisible);
}

void CSceneObject::TestShadowWithBias(CLightObject* light, CTraceState* stack) {
    // The return value can be dropped, since the caller reads the outcome from the ray's colour.
    TestShadow(light, stack);
    CRay* ray = stack->GetCurrentRay();
    if (ray && ray->distance > 0.001 && (light->GetLightFlags() & CLightObject::kShadowModeBits))
        ContinueShadowRay(stack, false);
}

void CSceneObject::ContinueShadowRay(CTraceState* stack, bool toggleMedium) {
    CRay* ray = stack->GetCurrentRay();
    if (!ray || AllBelow(ray->color, kVisible))
        return;
    // The light has passed through a surface of this object, so the ray's media must change before
    // the next occluder is shaded.
    if (toggleMedium && ray->hitObject)
        ray->CrossMedium(ray->hitObject);
}

// Adds the mirrored ray's colour, scaled by the factor, to the current ray. The current ray needs
// its hit point, normal and direction set, as TraceRefraction does before calling this for total
// reflection.
void CSceneObject::TraceReflection(const CColor& factor, CTraceState* stack, double weightFactor) {
    if (traceThreshold > weightFactor)
        return;
    CRay* current = stack->GetCurrentRay();
    if (!current)
        return;
    CRay* ray = stack->PushRay();
    if (!ray)
        return;
    ray->flags |= CRay::kReflectedRay;
    const CVector& d = current->direction;
    const CVector& n = current->normal;
    // Mirrors the direction about the normal: (1, -1, 0) at normal (0, 1, 0) becomes (1, 1, 0).
    ray->direction = d - n * (2.0 * DotOf(d, n));
    ray->origin = current->hitPoint;
    ray->normal = current->normal;
    ray->weight = weightFactor * current->weight * current->reflectionFactor;
    if (stack->flags & CTraceState::kEnvironmentOnly) {
        // No objects are searched in this mode; the ray takes its colour as if it had missed
        // everything.
        ShadeMissedRay(stack, *ray);
    } else {
        ray->CopyMedia(*current);
        TraceRay(stack);
    }
    if (ray->distance == kMissDistance)
        ray->color.m_transparency = 0.0f;
    current->color.m_red += ray->color.m_red * factor.m_red;
    current->color.m_green += ray->color.m_green * factor.m_green;
    current->color.m_blue += ray->color.m_blue * factor.m_blue;
    current->filterColor.m_transparency *= ray->filterColor.m_transparency;
    stack->PopRay();
}

void CSceneObject::TraceRefraction(const CFinish& finish, CTraceState* stack) {
    CRay* current = stack->GetCurrentRay();
    if (!current)
        return;
    CRay* ray = stack->PushRay();
    if (!ray)
        return;
    ray->flags |= CRay::kRefractedRay;
    const CColor& filter = current->filterColor;
    const double first = std::fabs(double(filter.m_extra)), second = std::fabs(double(filter.m_transparency));
    // The weight follows the stronger of the two ways light passes. With extra 0.5, largest
    // channel 0.8 and transparency 0.3, the product 0.4 wins over 0.3.
    const double product = first * std::max({filter.m_red, filter.m_green, filter.m_blue});
    ray->weight = current->weight * (second < product ? product : second);
    ray->CopyMedia(*current);
    C3DObject* object = current->hitObject;
    const CVector& d = current->direction;
    if (object && object->GetRefractionFactor() > 0.0) {
        const double c = DotOf(d, current->normal);
        // The normal is turned against the ray, so the same formula serves for entering and
        // leaving the object.
        const CVector N = c <= 0.0 ? current->normal : -current->normal;
        const double cosine = c <= 0.0 ? -c : c;
        const double eta = ray->CrossMedium(object);
        // The squared cosine of the refracted ray by Snell's law. With eta 1.5 and cosine 0.5 it
        // is -0.75 * 2.25 + 1 = -0.6875; below zero there is no refracted direction and the light
        // is totally reflected.
        const double k = (cosine * cosine - 1.0) * eta * eta + 1.0;
        if (k < 0.0) {
            // The second crossing takes back the first, as a totally reflected ray stays in its
            // medium.
            ray->CrossMedium(object);
            // TraceReflection reads the current ray, which is now the pushed one, so the hit is
            // copied into it first.
            ray->direction = current->direction;
            ray->origin = current->origin;
            ray->hitPoint = current->hitPoint;
            ray->hitObject = current->hitObject;
            ray->hitItem = current->hitItem;
            ray->hitMaterial = current->hitMaterial;
            ray->vectorA = current->vectorA;
            ray->vectorB = current->vectorB;
            ray->normal = current->normal;
            const CRGBColor& r = finish.reflection;
            // Only the share that the finish's own reflection leaves is used: a red reflection of
            // 0.2 gives a factor of 0.8.
            TraceReflection(CColor(1.0f - r.m_red, 1.0f - r.m_green, 1.0f - r.m_blue), stack, ray->weight);
        } else {
            // At a head-on hit the cosine and k are both 1, and the sum reduces to the old
            // direction, so the ray goes straight on.
            ray->direction = N * (eta * cosine - std::sqrt(k)) + d * eta;
            ray->direction.Normalize();
            ray->origin = current->hitPoint;
            TraceRay(stack);
            const float a = float(object->GetRefractionFactor());
            ray->color = CColor(ray->color.m_red * a, ray->color.m_green * a, ray->color.m_blue * a,
                                ray->color.m_extra * a, ray->color.m_transparency * a);
        }
    } else {
        ray->direction = d;
        ray->origin = current->hitPoint;
        // Even an unbent ray enters or leaves the object, so its media are updated before tracing
        // on.
        if (object)
            ray->CrossMedium(object);
        TraceRay(stack);
    }
    double a = 1.0;
    if (C3DObject* medium = current->mediumObject) {
        const double p = medium->GetAttenuationExponent(), range = medium->GetAttenuationRange();
        // Light fades with the distance travelled inside the medium: half is left at the range,
        // and with exponent 2 a fifth at twice the range. The range test keeps the division from
        // meeting zero.
        if (ray->IsInside(medium) && p > 0.0 && std::fabs(range) > 1e-10)
            a = 1.0 / (std::pow(ray->distance / range, p) + 1.0);
    }
    const float af = float(a);
    current->color.m_red += ray->color.m_red * af * (filter.m_red * filter.m_extra + filter.m_transparency);
    current->color.m_green += ray->color.m_green * af * (filter.m_green * filter.m_extra + filter.m_transparency);
    current->color.m_blue += ray->color.m_blue * af * (filter.m_blue * filter.m_extra + filter.m_transparency);
    // Has to come before the next line, which changes the same filter transparency through the
    // reference.
    current->color.m_transparency = af * filter.m_transparency * ray->filterColor.m_transparency;
    current->filterColor.m_transparency *= ray->filterColor.m_transparency;
    stack->PopRay();
}

void CSceneObject::BuildBoundsTree() {
    FreeBoundsTree();
    int excluded = 0, others = 0;
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (child->GetObjectFlags() & kExcludedFromTree)
            ++excluded;
        else
            ++others;
    });
    // Without a tree, IntersectSceneChildren walks the children one by one.
    if (others == 0)
        return;
    CBoundingBoxTreeArray& nodes = GetBoundsTreeNodes();
    // The array only grows. The leaves need one node per included child, and the rest is room for
    // joining them: four included children and one excluded ask for 9 nodes.
    if (nodes.GetSize() < excluded + 2 * others)
        nodes.SetSize(excluded + 2 * others);
    int i = 0;
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (child->GetObjectFlags() & kExcludedFromTree)
            return;
        // The child's own tree is built before its bounding box is read for the leaf.
        child->BuildBoundsTree();
        CBoundingBoxTree* leaf = nodes.GetAt(i++);
        leaf->SetLeaf(child);
        leaf->marker = 0;
        leaf->box = child->GetBoundingBox();
    });
    // The leaves fill places 0 to i - 1, and their number is stored before BuildTree joins them
    // under one root.
    nodes.SetNodesInUse(i);
    SetBoundsTreeRoot(nodes.BuildTree());
}
