#include "modeler/KTModeler.h"

#include "geometry/CMeshObject.h"

namespace {

int GetMode(const KTModeler* modeler) {
    return modeler->selectionMode;
}

void SetMode(KTModeler* modeler, int mode) {
    modeler->selectionMode = mode;
}

int Notify(KTModeler* modeler, int code) {
    return modeler->NotifyView(code);
}

} // namespace

KTModeler::KTModeler() {
    KTMeshModelerHooks hooks;
    hooks.getSelectionMode = &GetMode;
    hooks.setSelectionMode = &SetMode;
    hooks.notifyView = &Notify;
    CMeshObject::SetModelerHooks(hooks);
}

KTModeler::~KTModeler() = default;

void KTModeler::SetViewCallback(ViewCallback callback, void* user) {
    viewCallback = callback;
    viewUserData = user;
}

int KTModeler::NotifyView(int code) {
    return viewCallback ? viewCallback(code, viewUserData) : 0;
}
