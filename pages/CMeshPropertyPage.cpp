/*
 * Keeps the mesh pointer in step with the base class's edited object, which is set or cleared
 * first in both directions.
 */
#include "pages/CMeshPropertyPage.h"

#include "geometry/CMeshObject.h"

CMeshPropertyPage::CMeshPropertyPage(int templateId) : C3DObjectPropertyPage(templateId) {}

CMeshPropertyPage::~CMeshPropertyPage() = default;

bool CMeshPropertyPage::SetObject(CMeshObject* mesh) {
    C3DObjectPropertyPage::SetObject(mesh);
    s_mesh = mesh;
    return true;
}

bool CMeshPropertyPage::ClearObject() {
    C3DObjectPropertyPage::ClearObject();
    s_mesh = nullptr;
    return true;
}
