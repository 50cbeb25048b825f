#pragma once
// Objects and materials the scene-root tests build their scenes from.

#include "foundation/KTString.h"
#include "materials/CMaterial.h"
#include "scene/C3DObject.h"

namespace scenetest {

inline KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// An undo-managed group, named, not in animate mode, held by no one.
inline C3DObject* NewObject(const char* name) {
    auto* object = new C3DObject;
    object->EnableUndo();
    object->SetName(name);
    object->SetDescription(name);
    object->ClearAnimateMode();
    return object;
}

// An undo-managed material whose one key has the given diffuse amount.
inline CMaterial* NewMaterial(const char* name, float diffuse = 0.5f) {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->SetDescription(name);
    material->SetName(name);
    material->ClearAnimateMode();
    CFinish finish = material->finish;
    finish.diffuse = diffuse;
    material->SetFinishAtTime(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

} // namespace scenetest
