/*
 * Turns pixels and texels into colours by tracing rays that live on a stack allocated up front,
 * where the top ray is the one being worked on. TraceRay finds the nearest hit of the top ray and
 * ShadeHit hands it to the polygon's Shade together with this tracer. The light, reflection and
 * transmission methods then take the top ray as the surface, push a further ray above it, and add
 * what that ray brings back into the surface ray's colour. Depth and weight limits end the
 * recursion. A push that succeeds must be matched by a pop before the method returns, because the
 * parent is found by its position below the top.
 */
#include "render/KTSceneRayTracer.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "geometry/KTMeshTriangle.h"
#include "materials/CEnvironment.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "movie/CScanLine.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTProjection.h"
#include "render/KTRayTraceScene.h"
#include "scene/CNamedObjectList.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"

namespace {

inline float Dot(const CSVector& a, const CSVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CSVector Scaled(const CSVector& a, float s) {
    return CSVector(a.x * s, a.y * s, a.z * s);
}
// A zero vector comes back unchanged, which avoids a division by zero; callers then hold a
// direction of length 0.
inline CSVector Normalized(const CSVector& a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0.0f ? Scaled(a, 1.0f / l) : a;
}
inline float MaxChannel(const CColor& c) {
    return std::max({c.m_red, c.m_green, c.m_blue});
}

// Where a perspective camera ray crosses the image plane, by column and by row.
inline double PlaneX(const KTProjection& projection, double column) {
    // The viewport width spans frustumWidth, and a viewport width of 0 means the whole output.
    // With W 640, viewport 320 and frustum width 2, column 320 gives 0 and column 480 gives 2 * 2
    // * 0.25 = 1.
    const double W = projection.outputWidth;
    const double rw = projection.viewportWidth != 0.0 ? projection.viewportWidth : W;
    return W != 0.0 ? projection.frustumWidth * (W / rw) * (column / W - 0.5) : 0.0;
}
inline double PlaneY(const KTProjection& projection, double row) {
    const double H = projection.outputHeight;
    const double rh = projection.viewportHeight != 0.0 ? projection.viewportHeight : H;
    // Rows count downwards while y points up, so the row fraction is subtracted from 0.5: row 0
    // gives a positive y and row H a negative one.
    return H != 0.0 ? projection.frustumHeight * (0.5 - row / H) * (H / rh) : 0.0;
}

} // namespace

// --- KTTraceRay

void KTTraceRay::Reset() {
    // Black in color and ones in filterColor are the neutral values for the sums and products made
    // later. Origin, direction and hit point are not assigned here, so whoever reuses a ray has to
    // set them.
    weight = 1.0f;
    surfaceFactor = 1.0f;
    distance = kNoHit;
    flags = 0;
    hitPolygon = nullptr;
    hitObject = nullptr;
    originPolygon = nullptr;
    analyticObject = nullptr;
    analyticInstance = 0;
    exactMissObject = nullptr;
    nextMedium = nullptr;
    color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    surfaceColor = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    filterColor = CColor(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    ClearMedia();
}

// Caches what depends on origin and direction for the intersection tests. It has to run again
// after either changes and before the next search, or the search would use the old ray.
void KTTraceRay::Prepare() {
    slabOrigin = origin;
    const float dx = direction.x, dy = direction.y, dz = direction.z;
    nonZero.x = dx != 0.0f;
    nonZero.y = dy != 0.0f;
    nonZero.z = dz != 0.0f;
    positive.x = dx > 0.0f;
    positive.y = dy > 0.0f;
    positive.z = dz > 0.0f;
    // The three divisions at once (each correctly rounded, as one at a time); 0 where the axis is 0.
    const __m128 d = _mm_set_ps(1.0f, dz, dy, dx);
    // A zero component divides to infinity, and the mask then turns that lane into 0: direction
    // (0, 0.5, -2) gives (0, 2, -0.5). The fourth lane divides by 1 and is not used.
    const __m128 r = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), d), _mm_cmpneq_ps(d, _mm_setzero_ps()));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, r);
    reciprocal = CSVector(lanes[0], lanes[1], lanes[2]);
}

void KTTraceRay::CopyMedia(const KTTraceRay& other) {
    if (this == &other)
        return;
    if (other.media.empty()) {
        media.clear();
        return;
    }
    // Comparing first avoids rewriting a list that is already equal; the current medium is copied
    // either way, since equal lists do not prove it is the same.
    if (media != other.media)
        media.assign(other.media.begin(), other.media.end());
    currentMedium = other.currentMedium;
}

bool KTTraceRay::IsInside(const C3DObject* object) const {
    return std::find(media.begin(), media.end(), object) != media.end();
}

// Enters the object if the ray is outside it and leaves it if inside, returning the old refraction
// index over the new one for Snell's law. Going from index 1 into 1.5 gives 0.667, and toggling
// again gives 1.5. Since a listed object is removed, toggling does not enter it twice.
float KTTraceRay::ToggleMedium(C3DObject* object) {
    const auto found = std::find(media.begin(), media.end(), object);
    if (found != media.end()) {
        media.erase(found);
        // Leaving the current medium falls back to the most recently entered one still listed.
        // Leaving an object that is not current changes no index at the boundary, so the ratio
        // stays 1.
        if (object == currentMedium && !media.empty()) {
            currentMedium = media.back();
            return float(object->GetRefractionIndex() / currentMedium->GetRefractionIndex());
        }
        if (media.empty())
            currentMedium = nullptr;
        return 1.0f;
    }
    media.push_back(object);
    // With no medium before, there is no index to compare with, and the ray goes on unbent with
    // ratio 1.
    C3DObject* before = currentMedium;
    currentMedium = object;
    return before ? float(before->GetRefractionIndex() / object->GetRefractionIndex()) : 1.0f;
}

// --- KTSceneRayTracer

KTSceneRayTracer::KTSceneRayTracer(CDrawingParameters* context, KTRayTraceScene* scene,
                                   const KTFocalBlur* blur, int maximumDepth)
    : m_context(context), m_traceScene(scene), m_blur(blur), m_maximumDepth(maximumDepth) {
    if (scene) {
        m_camera = dynamic_cast<CCameraObject*>(scene->GetReferenceObject());
        m_scene = scene->GetScene();
    }
    if (context)
        m_output = context->targetBitmap;
    if (m_scene) {
        // System lights come first, then the scene's own. The position in m_lights is also the
        // light's slot in m_shadowHints, so the order has to stay fixed while hints are in use.
        for (C3DObjectList* list : {m_scene->GetSystemLightList(), m_scene->GetLightList()}) {
            if (!list)
                continue;
            for (KTPosition pos = list->GetHeadPosition(); pos;) {
                KTObject* object = list->GetNext(pos);
                if (object && object->IsKindOf(KT_RUNTIME_CLASS(CLightObject)))
                    m_lights.push_back(static_cast<CLightObject*>(object));
            }
        }
    }
    m_go = std::make_unique<platform::Event>(false, false);
    m_done = std::make_unique<platform::Event>(true, true);
    // The margin of 100 leaves room above the depth limit for light rays and nested pushes. A
    // maximum depth of 8 reserves 108 rays, and a negative one counts as 0.
    ReserveRays(std::max(maximumDepth, 0) + 100);
}

KTSceneRayTracer::~KTSceneRayTracer() {
    FreeRays();
}

// Grows the stack but does not shrink it. Growing replaces the rays and empties the stack, so it
// must not happen while a trace holds pointers or references into it.
void KTSceneRayTracer::ReserveRays(int n) {
    if (n == 0 || n <= int(m_rays.size()))
        return;
    m_rays.assign(size_t(n), KTTraceRay());
    m_top = -1;
}

void KTSceneRayTracer::FreeRays() {
    m_rays.clear();
    m_top = -1;
}

// Gives null when the stack is full, which callers take as the end of the recursion. The vector is
// not resized here, so references to rays further down stay valid across a push.
KTTraceRay* KTSceneRayTracer::PushRay(C3DObject* context) {
    if (m_rays.empty() || m_top + 1 > int(m_rays.size()) - 1)
        return nullptr;
    KTTraceRay& ray = m_rays[size_t(++m_top)];
    ray.Reset();
    ray.SetMedium(static_cast<C3DObject*>(m_scene));
    ray.hitObject = context;
    return &ray;
}

void KTSceneRayTracer::PopRay() {
    if (m_top >= 0)
        --m_top;
}

const KTProjection* KTSceneRayTracer::GetCameraView() const {
    return m_context ? &m_context->projection : nullptr;
}

// Builds the ray in view space, with the eye at the origin looking along -z. Row and column may be
// fractional. Without a projection the direction is left as it was.
void KTSceneRayTracer::MakeCameraRay(const KTProjection* projection, KTTraceRay& ray, double row,
                                     double column, int lensPoint) const {
    ray.Reset();
    ray.origin = CSVector();
    ray.SetMedium(static_cast<C3DObject*>(m_scene));
    if (!projection)
        return;
    const double W = projection->outputWidth, H = projection->outputHeight;
    const double F = projection->nearPlane;
    if (projection->IsOrthographic()) {
        const double O = projection->orthoScale;
        // Orthographic rays run parallel, so the pixel moves the origin instead of the direction;
        // column W / 2 and row H / 2 lie on the axis.
        ray.direction = CSVector(0.0f, 0.0f, -1.0f);
        ray.origin = CSVector(float((column - W / 2.0) * O), float((H / 2.0 - row) * O), float(-F));
    } else {
        const CSVector p(float(PlaneX(*projection, column)), float(PlaneY(*projection, row)), float(-F));
        ray.origin = p;
        // The eye is at the origin, so the point on the near plane is itself the vector from the
        // eye through the pixel.
        ray.direction = Normalized(p);
    }
    if (m_blur && m_blur->IsFocalBlurOn())
        m_blur->MakeLensRay(ray, lensPoint);
}

void KTSceneRayTracer::TracePixel(double row, double column) {
    KTTraceRay* ray = GetTopRay();
    if (!ray)
        return;
    MakeCameraRay(GetCameraView(), *ray, row, column, 0);
    TraceRay();
}

// Colours the top ray by its nearest hit or by the scene's handling of a miss. When a limit stops
// it, the ray's colour stays as it was, which is black after Reset.
void KTSceneRayTracer::TraceRay() {
    KTTraceRay* ray = GetTopRay();
    if (!ray || !m_scene)
        return;
    // m_top counts from 0, so with the camera ray at the bottom a maximum depth of 5 lets rays 0
    // to 4 trace. The weight test drops rays whose share of the pixel has become too small.
    if (m_top >= m_scene->GetMaximumTraceDepth() || ray->weight < float(m_scene->GetTraceThreshold()))
        return;
    ray->Prepare();
    ray->hitPolygon = nullptr;
    bool hit = false;
    if (m_traceScene)
        hit = m_traceScene->IntersectNearest(*ray);
    if (hit && ray->hitPolygon) {
        ShadeHit();
        return;
    }
    // The mark lets the caller that pushed this ray tell a miss from a hit once TraceRay returns.
    ray->distance = KTTraceRay::kLeftScene;
    m_scene->ShadeMissedTraceRay(this, *ray);
}

// Expects the hit fields of the top ray to be filled in. The normal is worked out before shading,
// and an analytic polygon with a transform has its object intersected again in between, so Shade
// sees the final hit data.
void KTSceneRayTracer::ShadeHit() {
    KTTraceRay* ray = GetTopRay();
    if (!ray || !ray->hitPolygon)
        return;
    KTScenePolygon* polygon = ray->hitPolygon;
    polygon->ComputeHitNormal(*ray);
    if (polygon->IsAnalytic() && polygon->transform)
        ray->hitObject->IntersectAnalytic(*ray, *polygon->transform, 0);
    polygon->Shade(*this, 0);
}

void KTSceneRayTracer::ShadeLights(const CFinish& finish, float weight) {
    // Light rays may sit up to ten levels above the depth limit, so surfaces reached by the
    // deepest traced rays are still lit.
    if (m_lights.empty() || m_top >= m_maximumDepth + 10)
        return;
    // Taken before the push, because afterwards the top ray is the light ray. One light ray serves
    // all the lights in turn.
    KTTraceRay& surface = *GetTopRay();
    KTTraceRay* lightRay = PushRay(static_cast<C3DObject*>(m_scene));
    if (!lightRay)
        return;
    lightRay->flags |= KTTraceRay::kLightRay;
    CSVector view;
    // The direction back to the viewer is needed by the specular term alone, so it is left out for
    // finishes without one.
    if (finish.HasSpecular())
        view = CSVector(-surface.direction.x, -surface.direction.y, -surface.direction.z);
    int index = 0;
    // A changed number of lights makes the slots meaningless, so the remembered blockers are
    // dropped.
    if (m_shadowHints.size() != m_lights.size())
        m_shadowHints.assign(m_lights.size(), nullptr);
    for (size_t k = 0; k < m_lights.size(); ++k) {
        CLightObject* light = m_lights[k];
        // The slot counts lights that are switched off too, which keeps a hint with its light when
        // others are turned on or off.
        m_lightSlot = k;
        if (light->GetLightFlags() & CLightObject::kOn)
            ShadeLight(light, *lightRay, surface, index++, view, finish, weight);
    }
    PopRay();
}

void KTSceneRayTracer::ShadeLight(CLightObject* light, KTTraceRay& lightRay, KTTraceRay& surface, int,
                                  const CSVector& view, const CFinish& finish, float weight) {
    // A point light's one sample is its centre whatever the distance, and only a point light's set has
    // one sample: kept from the last light.
    if (!(light->GetRadius() == 0.0 && m_samples.GetSize() == 1)) {
        const CVector lp = light->GetViewPosition();
        const double dx = lp.x - surface.hitPoint.x, dy = lp.y - surface.hitPoint.y,
                     dz = lp.z - surface.hitPoint.z;
        const bool coarse = m_context && (m_context->renderFlags & 0x8);
        light->BuildSampleSphere(m_samples, std::sqrt(dx * dx + dy * dy + dz * dz), coarse);
    }
    const int n = std::max(m_samples.GetSize(), 1);
    // The darkness limit falls with the sample count, so many faint samples are not all dropped: 1
    // sample gives 0.003 and 9 samples give 0.001.
    const float t = std::min(0.003f, 0.003f / std::sqrt(float(n)));
    const uint32_t lightFlags = light->GetLightFlags();
    for (int i = 0; i < n; ++i) {
        lightRay.Reset();
        lightRay.flags |= KTTraceRay::kLightRay;
        lightRay.distance = light->IlluminateSampleF(surface.hitPoint, m_samples, i, lightRay);
        lightRay.hitPolygon = surface.hitPolygon;
        // The shaded polygon is named as the origin, so TestShadow does not try it as the
        // remembered blocker of its own light.
        lightRay.originPolygon = surface.hitPolygon;
        // A dark sample (outside a spot light's cone) adds nothing; the others still light the point.
        if (lightRay.color.m_red < t && lightRay.color.m_green < t && lightRay.color.m_blue < t)
            continue;
        // A translucent occluder is shaded with this ray, so the ray has to know which objects the
        // surface point lies inside.
        if (!(flags & kNoSecondaryRays))
            lightRay.CopyMedia(surface);
        // TestShadow does more than answer yes or no: when it returns false it may have dimmed or
        // tinted lightRay.color on the way through translucent polygons.
        if (!(lightFlags & CLightObject::kPlainLight) && !(flags & kNoSecondaryRays) &&
            (lightFlags & CLightObject::kCastsShadows) && TestShadow(light, m_shadowHints[m_lightSlot]))
            lightRay.color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        const CColor& lc = lightRay.color;
        // Tested again because the shadow may have taken the colour below the limit since the
        // first test.
        if (!(lc.m_red > t || lc.m_green > t || lc.m_blue > t))
            continue;
        const CSVector& L = lightRay.direction;
        const CSVector& N = surface.shadingNormal;
        if (finish.IsLit())
            finish.AddDiffuse(L, N, lc, surface.surfaceColor, weight, surface.color);
        if (!(lightFlags & CLightObject::kPlainLight) && (lightFlags & CLightObject::kSpecular)) {
            if (finish.HasPhong() && !(flags & kNoPhong))
                finish.AddPhong(L, surface.direction, N, lc, surface.surfaceColor, surface.color);
            if (finish.HasSpecular())
                finish.AddSpecular(L, view, N, lc, surface.surfaceColor, surface.color);
        }
        if (finish.HasIridescence())
            finish.AddIridescence(L, N, CVector(surface.hitPoint.x, surface.hitPoint.y, surface.hitPoint.z),
                                  surface.color);
    }
}

// True when the light is blocked. Otherwise the top ray's colour holds the light that gets
// through. The ray needs its origin at the surface point, its direction towards the light and its
// distance set to the light.
bool KTSceneRayTracer::TestShadow(CLightObject* light, KTScenePolygon*& hint) {
    KTTraceRay& ray = *GetTopRay();
    if ((m_scene->GetObjectFlags() & C3DObject::kCastsNoShadow) ||
        (light->GetObjectFlags() & C3DObject::kCastsNoShadow))
        return false;
    if (!m_traceScene || !m_traceScene->GetRoot())
        return false;
    ray.flags |= KTTraceRay::kLightRay;
    // The shadow tests change neither origin nor direction: prepared once until the ray moves on.
    ray.Prepare();
    // The last opaque blocker of this light first: when it still blocks, the search is over.
    if (hint && hint != ray.originPolygon) {
        ray.hitObject = nullptr;
        ray.hitPolygon = nullptr;
        ray.shadowDistance = KTTraceRay::kNoHit;
        ray.analyticObject = nullptr;
        // Only an opaque hint settles the matter; a translucent one has to go through the loop,
        // where its filtering is combined with that of the other occluders.
        if (hint->IntersectShadow(ray) && ray.hitPolygon == hint && hint->material &&
            hint->material->IsOpaque())
            return true;
    }
    // Every occluder between the point and the light filters the light, nearest first, until the light
    // is blocked or nothing remains.
    for (int guard = 0; guard < 1024; ++guard) {
        ray.hitObject = nullptr;
        ray.shadowDistance = KTTraceRay::kNoHit;
        ray.analyticObject = nullptr;
        // The first pass uses the preparation made above; later passes start from a moved origin.
        if (guard > 0)
            ray.Prepare();
        const bool opaque = m_traceScene->IntersectShadow(ray);
        if (!ray.hitObject)
            return false;
        const float ex = ray.hitPoint.x - ray.origin.x, ey = ray.hitPoint.y - ray.origin.y,
                    ez = ray.hitPoint.z - ray.origin.z;
        const float travelled = std::sqrt(ex * ex + ey * ey + ez * ez);
        // The way to the light is split at the occluder. With the light 10 away and a hit at 4,
        // the ray's distance is 4 while the occluder is shaded, and the search goes on for the
        // remaining 6.
        const float remaining = ray.distance - travelled;
        ray.distance = travelled;
        if (opaque) {
            // Remembered for the next point, which is often shadowed by the same polygon.
            hint = ray.hitPolygon;
            return true;
        }
        if (FilterShadow())
            return true;
        ray.origin = ray.hitPoint;
        // The search restarts on the occluder just passed, so that polygon becomes the origin
        // polygon.
        ray.originPolygon = ray.hitPolygon;
        ray.distance = remaining;
        // What is left is too short to hold another hit, so the light arrives as filtered so far.
        if (!(remaining > m_traceScene->GetMinimumHitDistance()))
            return false;
    }
    return false;
}

// Shades the occluder as if it were seen along the light ray and uses the result as a filter on
// the light. True means that nothing noticeable passes.
bool KTSceneRayTracer::FilterShadow() {
    KTTraceRay& ray = *GetTopRay();
    const CColor saved = ray.color;
    ray.color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    KTScenePolygon* polygon = ray.hitPolygon;
    // No material, or an opaque one, blocks the light outright and leaves the ray black.
    if (!polygon || !polygon->material || polygon->material->IsOpaque())
        return true;
    const float weight = ray.weight;
    const uint32_t kept = ray.flags;
    const CSVector direction = ray.direction;
    // Reflection and transmission multiply their child's weight by this one, so at 0 the children
    // fall below any positive trace threshold and are not followed.
    ray.weight = 0.0f;
    ShadeHit();
    ray.weight = weight;
    // Shading may change flags and direction, but TestShadow goes on along the same line and
    // ShadeLight reads the direction afterwards.
    ray.flags = kept;
    ray.direction = direction;
    const CColor& c = ray.color;
    const float e = c.m_extra, a = c.m_transparency;
    CColor passing = saved;
    // The occluder's colour counts by its m_extra share and its transparency lets light through
    // untinted. With light 0.8, colour 0.5, extra 0.4 and transparency 0.3, 0.8 * (0.2 + 0.3) =
    // 0.4 passes.
    passing.m_red = saved.m_red * (c.m_red * e + a);
    passing.m_green = saved.m_green * (c.m_green * e + a);
    passing.m_blue = saved.m_blue * (c.m_blue * e + a);
    ray.color = passing;
    return std::fabs(passing.m_red) < 0.003f && std::fabs(passing.m_green) < 0.003f &&
           std::fabs(passing.m_blue) < 0.003f;
}

// Adds the mirrored view to the top ray's colour, scaled by color. Nothing is added when the
// weight is under the threshold or the stack is full.
void KTSceneRayTracer::TraceReflection(const CColor& color, float weight) {
    if (!m_scene || weight < float(m_scene->GetTraceThreshold()))
        return;
    KTTraceRay* child = PushRay(static_cast<C3DObject*>(m_scene));
    if (!child)
        return;
    // The push has made the child the top ray, so the reflecting surface is the one just below.
    KTTraceRay& s = m_rays[size_t(m_top - 1)];
    child->flags |= KTTraceRay::kReflectedRay;
    const CSVector& N = s.shadingNormal;
    const CSVector& D = s.direction;
    const float dn = Dot(N, D);
    // Mirrors the direction about the normal: (0.6, -0.8, 0) on a surface facing (0, 1, 0) has dn
    // = -0.8 and becomes (0.6, 0.8, 0).
    child->direction = Normalized(CSVector(D.x - 2 * dn * N.x, D.y - 2 * dn * N.y, D.z - 2 * dn * N.z));
    child->origin = s.hitPoint;
    child->normal = s.shadingNormal;
    child->shadingNormal = s.shadingNormal;
    // Weights multiply down the recursion, so repeated reflections soon fall under the trace
    // threshold.
    child->weight = weight * s.weight * s.surfaceFactor;
    child->CopyMedia(s);
    child->originPolygon = s.hitPolygon;
    TraceRay();
    if (child->distance == KTTraceRay::kLeftScene)
        child->color.m_transparency = 0.0f;
    s.color.m_red += child->color.m_red * color.m_red;
    s.color.m_green += child->color.m_green * color.m_green;
    s.color.m_blue += child->color.m_blue * color.m_blue;
    s.filterColor.m_transparency *= child->filterColor.m_transparency;
    PopRay();
}

// Follows the ray through the surface, bent if the object refracts, and adds the filtered and
// attenuated result to the surface ray.
void KTSceneRayTracer::TraceTransmission(const CFinish& finish) {
    KTTraceRay* child = PushRay(static_cast<C3DObject*>(m_scene));
    if (!child)
        return;
    KTTraceRay& s = m_rays[size_t(m_top - 1)];
    child->flags |= KTTraceRay::kTransmittedRay;
    const float f = std::fabs(s.filterColor.m_extra), t = std::fabs(s.filterColor.m_transparency);
    const float m = MaxChannel(s.filterColor);
    // Takes the larger of the plain transparency and the strongest filtered channel: t = 0.2, f =
    // 0.8 and m = 0.5 give 0.4, so a strongly tinted surface is not cut off too early.
    child->weight = s.weight * (t < m * f ? f * m : t);
    child->CopyMedia(s);
    child->originPolygon = s.hitPolygon;
    C3DObject* object = s.hitObject;
    const CSVector& D = s.direction;
    if (object && object->GetRefractionFactor() > 0.0) {
        CSVector N = s.shadingNormal;
        // The formulas below expect a normal facing against the ray, which is not so when the ray
        // leaves an object.
        if (Dot(N, D) > 0.0f)
            N = CSVector(-N.x, -N.y, -N.z);
        const float c = std::fabs(Dot(N, D));
        const float eta = child->ToggleMedium(object);
        // The squared cosine of the refracted angle; below 0 there is none and the light is
        // totally reflected. With eta 1.5, c = 0.8 gives 0.19 and refracts, while c = 0.6 gives
        // -0.44 and reflects.
        const float k = 1.0f - eta * eta * (1.0f - c * c);
        if (k < 0.0f) {
            // The ray stays on its side of the surface, so the crossing is undone. The child then
            // takes over the surface's hit data, because TraceReflection reads the ray below its
            // own as the surface and adds its result there.
            child->ToggleMedium(object);
            child->flags &= ~KTTraceRay::kTotalReflectionBits;
            child->nextMedium = s.nextMedium;
            child->direction = s.direction;
            child->origin = s.origin;
            child->hitPoint = s.hitPoint;
            child->hitObject = s.hitObject;
            child->hitPolygon = s.hitPolygon;
            child->normal = s.normal;
            child->shadingNormal = s.shadingNormal;
            const CColor r = finish.GetReflectionColor();
            TraceReflection(CColor(1.0f - r.m_red, 1.0f - r.m_green, 1.0f - r.m_blue), child->weight);
        } else {
            // Snell's law in vector form. With equal indices eta is 1 and k is c * c, so g is 0
            // and the direction does not change.
            const float g = eta * c - std::sqrt(k);
            child->direction =
                Normalized(CSVector(eta * D.x + g * N.x, eta * D.y + g * N.y, eta * D.z + g * N.z));
            child->origin = s.hitPoint;
            TraceRay();
            const float a = float(object->GetRefractionFactor());
            child->color = CColor(child->color.m_red * a, child->color.m_green * a, child->color.m_blue * a,
                                  child->color.m_extra * a, child->color.m_transparency * a);
        }
    } else {
        child->origin = s.hitPoint;
        child->direction = D;
        // An object without refraction does not bend the ray, so the ratio is ignored, but the
        // crossing is still recorded for the attenuation below and for later surfaces.
        if (object)
            child->ToggleMedium(object);
        TraceRay();
    }
    float fade = 1.0f;
    if (C3DObject* medium = s.nextMedium) {
        const double power = medium->GetAttenuationExponent(), range = medium->GetAttenuationRange();
        // Halves the light at a distance equal to the range: with range 10 and exponent 2,
        // distance 10 gives 0.5 and distance 20 gives 0.2. A range near 0 is left out because it
        // is the divisor.
        if (child->IsInside(medium) && power > 0.0 && std::fabs(range) > 1e-10)
            fade = float(1.0 / (std::pow(double(child->distance) / range, power) + 1.0));
    }
    const float F = s.filterColor.m_extra, T = s.filterColor.m_transparency;
    const CColor& fc = s.filterColor;
    s.color.m_red += child->color.m_red * fade * (fc.m_red * F + T);
    s.color.m_green += child->color.m_green * fade * (fc.m_green * F + T);
    s.color.m_blue += child->color.m_blue * fade * (fc.m_blue * F + T);
    const float u = child->filterColor.m_transparency;
    // Unlike the three colour channels, which add to the light already gathered, the transparency
    // is replaced. The filter's copy leaves out the attenuation.
    s.color.m_transparency = T * fade * u;
    s.filterColor.m_transparency = T * u;
    PopRay();
}

// Clamps its own copy, so the colours RenderBand keeps for antialiasing stay unclamped.
void KTSceneRayTracer::WritePixel(int row, int column, CColor color) {
    color.Clamp();
    if (m_output)
        m_output->SetPixelColor(row, column, color);
}

// Renders the band's rows from top to bottom; right and bottom are exclusive. False means there
// was no scene, no free ray, or the rendering was stopped.
bool KTSceneRayTracer::RenderBand(const KTTraceBand& band) {
    if (!m_scene)
        return false;
    const CColor background = m_scene->GetBackgroundColor();
    KTColorRGBA word;
    word.SetFromFloats(background.m_red, background.m_green, background.m_blue,
                       1.0 - background.m_transparency);
    const uint32_t rgba = word.GetWord();
    // Moves the lowest byte to the top, as the composite bitmap's fill takes it: 0x11223344
    // becomes 0x44112233.
    const uint32_t argb = (rgba >> 8) | (rgba << 24);
    const int width = std::max(band.right - band.left, 0);
    CScanLine lineA(uint32_t(std::max(width, 1))), lineB(uint32_t(std::max(width, 1)));
    CScanLine* current = &lineA;
    CScanLine* previous = &lineB;
    current->Clear();
    previous->Clear();
    // One ray serves the whole band and is reset for each pixel, with deeper rays stacked above
    // it.
    if (!PushRay(static_cast<C3DObject*>(m_scene)))
        return false;
    const bool antialias = m_camera && (m_camera->GetCameraFlags() & CCameraObject::kAdaptiveAntialias);
    const bool blur = m_blur && m_blur->IsFocalBlurOn();
    // A perspective view's rays through the pixel centres: their image-plane columns worked out once.
    const KTProjection* view = GetCameraView();
    const bool grid = !blur && view && !view->IsOrthographic();
    if (grid) {
        m_planeX.resize(size_t(width));
        for (int i = 0; i < width; ++i)
            m_planeX[size_t(i)] = float(PlaneX(*view, band.left + i));
    }
    bool result = true;
    for (int row = band.top; row < band.bottom && result; ++row) {
        const float planeY = grid ? float(PlaneY(*view, row)) : 0.0f;
        for (int column = band.left; column < band.right; ++column) {
            CColor color;
            if (blur) {
                color = TracePixelFocalBlur(row, column);
            } else if (grid) {
                KTTraceRay& ray = *GetTopRay();
                ray.Reset();
                ray.SetMedium(static_cast<C3DObject*>(m_scene));
                // The same ray MakeCameraRay builds for a perspective view without blur, with the
                // column's part taken from the table and the row's part worked out once per row.
                ray.origin = CSVector(m_planeX[size_t(column - band.left)], planeY, float(-view->nearPlane));
                ray.direction = Normalized(ray.origin);
                TraceRay();
                color = ray.color;
            } else {
                TracePixel(row, column);
                color = GetTopRay()->color;
            }
            const int i = column - band.left;
            current->GetColors()[i] = color;
            current->GetValues()[i] = 0;
            if (antialias) {
                // The pixel has to be stored in the current line first, since antialiasing works
                // on the two lines and may change the entry, which is then read back.
                AntiAliasPixel(*previous, *current, row, column, band.top, band.left);
                color = current->GetColors()[i];
            }
            WritePixel(row, column, color);
        }
        if (antialias) {
            // The finished row becomes the one above for the next row, and the older buffer is
            // cleared for reuse.
            std::swap(current, previous);
            current->Clear();
        }
        // The background goes in once the whole row is written, as these calls work on a span of
        // finished pixels.
        if (m_context && m_output) {
            if (m_context->compositeBitmap) {
                m_context->compositeBitmap->FillRowSpan(argb, row, band.left, band.right);
                m_context->compositeBitmap->BlendRowFrom(*m_output, row, band.left, band.right);
            } else if (m_context->renderFlags & 0x2) {
                m_output->FillRowBehind(rgba, row, band.left, band.right);
            }
        }
        if (m_camera &&
            m_camera->ReportRowDone(m_context, row, band.bottom, 0, band.left, band.right - 1) != 0)
            result = false;
        // Checked once per row, so a stop request lets the current row finish and be reported
        // first.
        if ((m_stop && m_stop->load()) ||
            (m_context && m_context->cancelEvent && m_context->cancelEvent->IsSet()))
            result = false;
    }
    PopRay();
    return result;
}

// Shades one surface point as seen from just outside its triangle. The colour is black when no ray
// is free or the triangle has no polygon in the trace scene.
void KTSceneRayTracer::TraceTexel(KTTexelRequest& request) {
    request.color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    KTTraceRay* ray = PushRay(static_cast<C3DObject*>(m_scene));
    if (!ray)
        return;
    KTScenePolygon* polygon =
        m_traceScene ? m_traceScene->FindPolygon(request.triangle, request.object) : nullptr;
    if (!polygon || !polygon->vertex[0]) {
        PopRay();
        return;
    }
    const CSVector& n = polygon->GetPlaneNormal();
    // Starts a quarter of the plane normal away from the point and looks straight back at it.
    ray->origin =
        CSVector(request.point.x + 0.25f * n.x, request.point.y + 0.25f * n.y, request.point.z + 0.25f * n.z);
    ray->direction = Normalized(CSVector(request.point.x - ray->origin.x, request.point.y - ray->origin.y,
                                         request.point.z - ray->origin.z));
    ray->Prepare();
    bool hit = false;
    hit = m_traceScene->IntersectNearest(*ray);
    // Another object may lie within that short gap, or the search may miss. The hit is then filled
    // in by hand at the requested point.
    if (hit && ray->hitObject == request.object) {
        ShadeHit();
    } else {
        ray->hitPoint = request.point;
        ray->distance = 0.25f;
        ray->hitPolygon = polygon;
        ray->hitObject = polygon->object;
        // The texel's own weights on its triangle.
        const CSVector& a = *polygon->vertex[0];
        const CSVector& b = *polygon->vertex[1];
        const CSVector& c = *polygon->vertex[2];
        const CSVector e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
        const CSVector p(request.point.x - a.x, request.point.y - a.y, request.point.z - a.z);
        const float d00 = Dot(e1, e1), d01 = Dot(e1, e2), d11 = Dot(e2, e2);
        const float d20 = Dot(p, e1), d21 = Dot(p, e2);
        const float den = d00 * d11 - d01 * d01;
        // Solves for the weights of the second and third vertex, the first taking the rest. For
        // corners (0,0,0), (2,0,0), (0,2,0) and offset (0.5,1,0) this gives u = 4/16, v = 8/16 and
        // w = 0.25. A triangle without area falls back to its first vertex.
        ray->u = den != 0.0f ? (d11 * d20 - d01 * d21) / den : 0.0f;
        ray->v = den != 0.0f ? (d00 * d21 - d01 * d20) / den : 0.0f;
        ray->w = 1.0f - ray->u - ray->v;
        polygon->ComputeHitNormal(*ray);
        if (polygon->IsAnalytic() && polygon->transform)
            ray->hitObject->IntersectAnalytic(*ray, *polygon->transform, 0);
        // Set after the normal and before Shade, so that shading finds the texel's own texture
        // coordinates on the ray.
        if (request.triangle && (request.triangle->shadingFlags & KTMeshTriangle::kOwnTextureCoordinates)) {
            ray->flags |= KTTraceRay::kTextureCoordinate;
            ray->texture[0] = request.texture[0];
            ray->texture[1] = request.texture[1];
        }
        polygon->Shade(*this, 0);
    }
    CColor c = ray->color;
    c.Clamp();
    request.color = c;
    PopRay();
}
