#pragma once
// What the scene asks of its cameras and lights, kept in one place.

#include <cstdint>

class C3DObject;
class CCameraObject;
class CLightObject;
class KTObject;

namespace sceneobject {

bool IsLightObject(const KTObject* object);
bool IsCameraObject(const KTObject* object);
// New objects with undo enabled and no reference taken.
CLightObject* NewLight(bool spot);
CCameraObject* NewCamera();
uint32_t GetLightFlags(const C3DObject* light);
void SetLightFlags(C3DObject* light, uint32_t flags);
void SwitchOn(C3DObject* light);
void MakeDirectional(C3DObject* light);
uint32_t GetCameraFlags(const C3DObject* camera);
void SetCameraFlags(C3DObject* camera, uint32_t flags);

constexpr uint32_t kDirectionalLight = 0x1;
constexpr uint32_t kSceneLight = 0x4;
constexpr uint32_t kFreeCamera = 0x8;
constexpr uint32_t kUserCamera = 0x10;

} // namespace sceneobject
