// KTCloneObject: baking the source's mesh at the clone's place and the baked materials.

#include "scene/KTCloneObject.h"

#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

// The source's mesh is told to forget the baker before the delete, since it would otherwise keep a
// pointer to freed memory.
void KTCloneObject::DeleteTextureBaker() {
    if (!textureBaker)
        return;
    if (C3DObject* shown = GetSource(true))
        if (CMeshObject* mesh = shown->AsMesh())
            mesh->ForgetTextureBaker(textureBaker);
    delete textureBaker;
    textureBaker = nullptr;
}

bool KTCloneObject::BakeTextures(const KTTextureBakeSettings* settings) {
    // A hidden clone counts as success, so the walk goes on, and a baker from an earlier bake
    // stays in place.
    if (IsHidden())
        return true;
    // This must come before the new baker is stored, because that assignment overwrites the only
    // pointer through which the old one can be deleted.
    DeleteTextureBaker();
    const KTTextureBakeSettings bake = settings ? *settings : KTTextureBakeSettings();
    textureBaker = new KTTextureBaker(new CDrawingParameters, this, dynamic_cast<CSceneObject*>(GetScene()),
                                      bake.size, bake.size, bake.level, bake.alpha != 0);
    if (IsMesh())
        if (CMeshObject* mesh = AsMesh())
            mesh->SetTextureBaker(textureBaker);
    textureBaker->Bake();
    // A cancelled bake ends the walk.
    if (textureBaker->WasCancelled())
        return false;
    return C3DObject::BakeTextures(settings);
}

bool KTCloneObject::ApplyBakedMaterials(CMaterialList* materials) {
    if (IsHidden())
        return true;
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        CMaterial* material = GetSurfaceMaterial(i);
        // A surface without a material adds nothing but still uses up its index, so i remains the
        // surface's own number.
        if (material && materials)
            materials->GetList().AddTail(
                KTTextureBaker::MakeBakedMaterial(*material, GetIdentifierName(), i, textureBaker));
    }
    C3DObject::ApplyBakedMaterials(materials);
    return true;
}
