/*
 * Keeps the edited extrusion in a typed static next to the base class's edited object; SetObject
 * and ClearObject change both, so the two stay in step.
 */
#include "pages/CExtrusionPropertyPage.h"

#include "geometry/CExtrusionObject.h"

CExtrusionPropertyPage::CExtrusionPropertyPage(int templateId) : C3DObjectPropertyPage(templateId) {}

CExtrusionPropertyPage::~CExtrusionPropertyPage() = default;

bool CExtrusionPropertyPage::SetObject(CExtrusionObject* object) {
    C3DObjectPropertyPage::SetObject(object);
    s_extrusion = object;
    return true;
}

bool CExtrusionPropertyPage::ClearObject() {
    C3DObjectPropertyPage::ClearObject();
    s_extrusion = nullptr;
    return true;
}
