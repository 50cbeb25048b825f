#include "scene/C3DObject.h"
#include "scene/CSceneObjectInternal.h"

namespace {

const KTRuntimeClass* ClassNamed(const char* name) {
    return FindRuntimeClass(name);
}

C3DObject* NewNamed(const char* name) {
    const KTRuntimeClass* cls = ClassNamed(name);
    KTObject* object = cls ? cls->CreateObject() : nullptr;
    if (!object)
        return nullptr;
    auto* created = static_cast<C3DObject*>(object);
    created->EnableUndo();
    return created;
}

} // namespace

namespace sceneobject {

bool IsLightObject(const KTObject* object) {
    const KTRuntimeClass* cls = ClassNamed("CLightObject");
    return object && cls && object->IsKindOf(cls);
}

bool IsCameraObject(const KTObject* object) {
    const KTRuntimeClass* cls = ClassNamed("CCameraObject");
    return object && cls && object->IsKindOf(cls);
}

C3DObject* NewLight(bool spot) {
    return NewNamed(spot ? "CSpotLightObject" : "CLightObject");
}

C3DObject* NewCamera() {
    return NewNamed("CCameraObject");
}

uint32_t GetLightFlags(const C3DObject*) {
    return 0;
}
void SetLightFlags(C3DObject*, uint32_t) {}
void SwitchOn(C3DObject*) {}
void MakeDirectional(C3DObject*) {}
uint32_t GetCameraFlags(const C3DObject*) {
    return 0;
}
void SetCameraFlags(C3DObject*, uint32_t) {}

} // namespace sceneobject
