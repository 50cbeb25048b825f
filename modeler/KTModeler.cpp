#include "modeler/KTModeler.h"

#include "geometry/CMeshObject.h"
#include "render/KTGLPickNames.h"
#include "scene/C3DObject.h"

namespace {

KTMeshModelerLink* LinkOf(KTModeler* modeler) {
    return modeler;
}

} // namespace

KTModeler::KTModeler() {
    KTMeshModelerHooks hooks;
    hooks.link = &LinkOf;
    CMeshObject::SetModelerHooks(hooks);
}

KTModeler::~KTModeler() = default;

void KTModeler::SetViewCallback(ViewCallback callback, void* user) {
    viewCallback = callback;
    viewUserData = user;
}

void KTModeler::SetErrorCallback(ErrorCallback callback, void* user) {
    errorCallback = callback;
    errorUserData = user;
}

int KTModeler::NotifyView(int code) {
    return viewCallback ? viewCallback(code, viewUserData) : 0;
}

int KTModeler::ReportError(int kind, int code) {
    return errorCallback ? errorCallback(kind, code, errorUserData) : 0;
}

void KTModeler::SetSelectedObject(C3DObject* object, bool notify) {
    if (object == selectedObject)
        return;
    selectedObject = object;
    if (notify)
        NotifyView(kNotifySelectedObject);
}

bool KTModeler::SetSelectionMode(int mode, bool force) {
    if (mode == selectionMode && !force)
        return false;
    selectionMode = mode;
    return true;
}

C3DObject* KTModeler::ResolvePickName(uint32_t name) const {
    return pickNames ? static_cast<C3DObject*>(pickNames->ObjectOf(name)) : nullptr;
}
