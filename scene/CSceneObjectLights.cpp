// What the scene asks of its cameras and lights.

#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectInternal.h"
#include "scene/CSpotLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CNamedObjectList.h"
#include "materials/CEnvironment.h"
#include "render/KTTraceRay.h"

namespace sceneobject {

// Gives scene code type-checked access to lights and cameras, and puts the scene's lighting and
// background to use. The flag getters, flag setters and switches test the runtime class before
// they cast, so a null or foreign object reads as flags 0 and a write to it does nothing. The
// scene methods pass the viewer's transform to both light lists and fill in a ray's colour from
// the background and the environment.
bool IsLightObject(const KTObject* object) {
    return object && object->IsKindOf(KT_RUNTIME_CLASS(CLightObject));
}

bool IsCameraObject(const KTObject* object) {
    return object && object->IsKindOf(KT_RUNTIME_CLASS(CCameraObject));
}

CLightObject* NewLight(bool spot) {
    CLightObject* light = spot ? new CSpotLightObject : new CLightObject;
    light->EnableUndo();
    return light;
}

CCameraObject* NewCamera() {
    auto* camera = new CCameraObject;
    camera->EnableUndo();
    return camera;
}

uint32_t GetLightFlags(const C3DObject* light) {
    return IsLightObject(light) ? static_cast<const CLightObject*>(light)->GetLightFlags() : 0;
}

void SetLightFlags(C3DObject* light, uint32_t flags) {
    if (IsLightObject(light))
        static_cast<CLightObject*>(light)->SetLightFlags(flags);
}

void SwitchOn(C3DObject* light) {
    if (IsLightObject(light))
        static_cast<CLightObject*>(light)->SetOn(true);
}

void MakeDirectional(C3DObject* light) {
    if (IsLightObject(light))
        static_cast<CLightObject*>(light)->MakeDirectional();
}

uint32_t GetCameraFlags(const C3DObject* camera) {
    return IsCameraObject(camera) ? static_cast<const CCameraObject*>(camera)->GetCameraFlags() : 0;
}

void SetCameraFlags(C3DObject* camera, uint32_t flags) {
    if (IsCameraObject(camera))
        static_cast<CCameraObject*>(camera)->SetCameraFlags(flags);
}

} // namespace sceneobject

void CSceneObject::SetupLightsForViewer(const C3DObject* viewer) {
    // The transform carries the viewer's world matrix and its inverse; the lights take view-space
    // positions through the inverse.
    CTransform world;
    // Without a viewer the transform is left as constructed, and each light is handed null instead
    // of it.
    if (viewer)
        viewer->GetWorldTransform(world, true, nullptr);
    for (C3DObjectList* list : {systemLights, lights}) {
        if (!list)
            continue;
        for (KTPosition pos = list->GetHeadPosition(); pos;)
            if (auto* light = dynamic_cast<CLightObject*>(list->GetNext(pos)))
                light->UpdateForViewer(viewer ? &world : nullptr);
    }
}

// The colour is settled in layers, each able to replace the one before: background colour, the
// fixed colour for transmitted rays, then the environment. The order matters, because
// ColorAlongRay is given ray.color last.
void CSceneObject::ShadeMissedTraceRay(void*, KTTraceRay& ray) const {
    ray.color = backgroundColor;
    const bool environmentBackground = (sceneFlags & kEnvironmentBackground) != 0;
    if ((ray.flags & KTTraceRay::kTransmittedRay) && !environmentBackground)
        ray.color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // A reflected ray asks the environment even while the background is a plain colour; other rays
    // do so only when the environment is the background.
    if (environment && ((ray.flags & KTTraceRay::kReflectedRay) || environmentBackground))
        environment->ColorAlongRay(&ray, ray.direction, ray.color);
}
